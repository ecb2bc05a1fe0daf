/*
 * Loads, checks or fills in the record that gives the stored body size and link count of class
 * ids. The constructor makes the record its file's schema first, then checks version and type
 * count, widens a shorter table in place, and fills an empty one from the class factory. Each
 * rejection goes through one helper that withdraws the record from the file. The two layout
 * lookups read straight from the body, so they depend on the widening having put the link counts
 * at their fixed offset.
 */
#include "engine/foundation/objects/pers_object_table.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/core/engine_host.h"

namespace {

constexpr const char* LOC_CONSTRUCTOR = "PERS_OBJECT_TABLE::PERS_OBJECT_TABLE( ImplConstr )";

// Tells the user why a file of a newer schema does not open; the failure that
// follows is silent.
void tellNewerSchema(std::uint16_t major, std::uint16_t minor) {
    char text[STATUS_UI_TEXT_SIZE * 2];
    std::snprintf(text, sizeof text,
                  "This file was written by a newer version of the program (file format %u.%u; this version "
                  "reads %u.%u and older).",
                  static_cast<unsigned>(major), static_cast<unsigned>(minor),
                  static_cast<unsigned>(PERS_SCHEMA_MAJOR), static_cast<unsigned>(PERS_SCHEMA_MINOR));
    if (ENGINE_HOST* host = engineHost()) {
        if (!host->isErrorDisplaySuppressed()) host->showMessage(text);
    } else {
        std::fprintf(stderr, "%s\n", text);
    }
}

}  // namespace

PERS_OBJECT_TABLE::PERS_OBJECT_TABLE(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // The file's schema at once, so that this record's own layout and every
    // object loaded afterwards are widened against it.
    if (PERS_OBJECT_FILE* file = viewFile()) {
        file->setSchema(this);
        // Remembered so that a failure or the destructor can withdraw this record from the file.
        schema_of_ = file;
    }
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);

    major_ = viewBodyUInt16(MAJOR_OFFSET);
    minor_ = viewBodyUInt16(MINOR_OFFSET);
    // Checked before the type count, so a newer file with more types gets the newer-version
    // message, not the damage report. With 3.1 built in, 3.2 and 4.0 are refused while 2.9 passes.
    if (major_ > PERS_SCHEMA_MAJOR || (major_ == PERS_SCHEMA_MAJOR && minor_ > PERS_SCHEMA_MINOR)) {
        tellNewerSchema(major_, minor_);
        failAsSchema(STATUS_SILENT, "");
        return;
    }

    constexpr std::size_t types = PERS_CLASS_ID_COUNT;
    if (viewFile() && viewId() >= 0) {
        const std::size_t n = viewTypeCount();
        if (n == 0) {
            failAsSchema(STATUS_SILENT, "");
            return;
        }
        if (n > types) {
            failAsSchema(PERS_SCHEMA_DAMAGED, MSG_PERS_SCHEMA_DAMAGED);
            return;
        }
        if (n < types) {
            // An older program's table: its link counts move behind the full
            // row of sizes, and the sizes of the ids it did not know read 0.
            std::uint8_t* body = viewBody();
            // With n = 300, the link counts at 606 to 905 move to 660 to 959; the ranges overlap,
            // hence memmove. Clearing 606 to 659 must come second, or it would erase counts not
            // yet moved.
            std::memmove(body + LINKS_OFFSET, body + SIZES_OFFSET + 2 * n, n);
            std::memset(body + SIZES_OFFSET + 2 * n, 0, 2 * (types - n));
            setBodyUInt16(COUNT_OFFSET, static_cast<std::uint16_t>(types));
        }
    }

    // The body size of class id 1 decides this, whether or not the record belongs to a file.
    if (viewBodyUInt16(SIZES_OFFSET) == 0) {
        // A new record: the built-in schema, complete.
        setBodyUInt16(COUNT_OFFSET, static_cast<std::uint16_t>(types));
        for (Otype id = 1; id <= PERS_CLASS_ID_COUNT; ++id) {
            setBodyUInt16(SIZES_OFFSET + 2 * static_cast<std::size_t>(id - 1), PERS_CLASS_FACTORY::builtinBodySize(id));
            viewBody()[LINKS_OFFSET + static_cast<std::size_t>(id - 1)] = PERS_CLASS_FACTORY::builtinLinkCount(id);
        }
        viewBody()[LINKS_OFFSET + types] = 0;
        setBodyUInt16(MAJOR_OFFSET, PERS_SCHEMA_MAJOR);
        setBodyUInt16(MINOR_OFFSET, PERS_SCHEMA_MINOR);
        // The members were read before the fill, so they must be set again here.
        major_ = PERS_SCHEMA_MAJOR;
        minor_ = PERS_SCHEMA_MINOR;
    }
}

PERS_OBJECT_TABLE::~PERS_OBJECT_TABLE() {
    // The file may hold another schema record by now, and that one must stay.
    if (schema_of_ && schema_of_->viewSchema() == this) schema_of_->setSchema(nullptr);
}

void PERS_OBJECT_TABLE::failAsSchema(Status_Code code, const char* message) {
    ENGINE_ROUTINE;
    reportError(code, message, LOC_CONSTRUCTOR);
    if (schema_of_ && schema_of_->viewSchema() == this) schema_of_->setSchema(nullptr);
    schema_of_ = nullptr;
    _failConstruction();
}

std::uint16_t PERS_OBJECT_TABLE::viewBodySize(Otype class_id) const noexcept {
    if (class_id < 1 || class_id > viewTypeCount() || class_id > PERS_CLASS_ID_COUNT) return 0;
    return viewBodyUInt16(SIZES_OFFSET + 2 * static_cast<std::size_t>(class_id - 1));
}

std::uint8_t PERS_OBJECT_TABLE::viewLinkCountOf(Otype class_id) const noexcept {
    // Ids start at 1, so id 278 reads offset 660 + 277 = 937.
    if (class_id < 1 || class_id > viewTypeCount() || class_id > PERS_CLASS_ID_COUNT) return 0;
    return viewBody()[LINKS_OFFSET + static_cast<std::size_t>(class_id - 1)];
}

// ---------------------------------------------------------------------------
// Load constructor

void registerPersObjectTable() {
    PERS_CLASS_FACTORY::registerClass(
        PERS_OBJECT_TABLE::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            // Yields null instead of throwing when memory runs out.
            return new (std::nothrow) PERS_OBJECT_TABLE(ic);
        });
}
