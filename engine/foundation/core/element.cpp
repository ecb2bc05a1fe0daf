/*
 * Checks and copies an element's name and kind, and turns an element into its file's object
 * through a table of openers shared by all elements. The four views differ only in kind, error and
 * pointer type; open does the common work and reports failures on the status stack.
 */
#include "engine/foundation/core/element.h"

#include <cstring>
#include <new>

#include "engine/foundation/core/os_directory.h"
#include "engine/foundation/core/vl_path.h"

namespace {

constexpr const char* LOC_ELEMENT = "ELEMENT::ELEMENT( char *, int , OS_DIRECTORY * )";

// Indexed by kind minus ELEMENT_FIRST_TYPE, so kind 104 uses slot 4. Slots start null, which open
// treats like a wrong kind.
ELEMENT_OPENER openers[ELEMENT_LAST_TYPE - ELEMENT_FIRST_TYPE + 1] = {};

}  // namespace

// A kind outside the range is ignored without a report; registering a kind again replaces its
// opener.
void registerElementOpener(std::int32_t kind, ELEMENT_OPENER opener) noexcept {
    if (kind < ELEMENT_FIRST_TYPE || kind > ELEMENT_LAST_TYPE) return;
    openers[kind - ELEMENT_FIRST_TYPE] = opener;
}

ELEMENT::ELEMENT(const char* name, std::int32_t type, OS_DIRECTORY* owner) {
    ENGINE_ROUTINE;
    if (!name || name[0] == '\0') {
        reportError(ELEMENT_INVALID_NAME, "Invalid name value", LOC_ELEMENT);
        return;
    }
    if (type < ELEMENT_FIRST_TYPE || type > ELEMENT_LAST_TYPE) {
        reportError(ELEMENT_INVALID_TYPE, "Invalid element type", LOC_ELEMENT);
        return;
    }
    const std::size_t length = std::strlen(name);
    // The nothrow form returns null, so running out of memory becomes a reported status instead of
    // an exception.
    name_ = new (std::nothrow) char[length + 1];
    if (!name_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ELEMENT);
        return;
    }
    std::memcpy(name_, name, length + 1);
    // Set only after every check and the copy have succeeded, so a failed construction keeps the
    // member defaults.
    type_ = type;
    owner_ = owner;
}

ELEMENT::~ELEMENT() {
    delete[] name_;
    name_ = nullptr;
    owner_ = nullptr;
}

ELEMENT_LIST::~ELEMENT_LIST() { removeAll(); }

void ELEMENT::open(std::int32_t kind, Status_Code wrong, const char* message, const char* location, void** out) {
    ENGINE_ROUTINE;
    // The slot is read before the kind is compared, so callers must pass a kind within the table's
    // range, as the four views do with their constants.
    ELEMENT_OPENER opener = openers[kind - ELEMENT_FIRST_TYPE];
    if (type_ != kind || !opener) {
        reportError(wrong, message, location);
        return;
    }
    // The path lives only for this call, so an opener must not keep the pointer.
    VL_PATH path(owner_ ? owner_->viewPath() : nullptr);
    path.setName(viewName());
    void* file = nullptr;
    opener(&path, &file);
    // An opener that gives null without reporting leaves the output untouched and no new failure.
    if (statusFailed() || !file) return;
    *out = file;
}

void ELEMENT::viewPicture(PICTURE** picture_ptr) {
    void* out = nullptr;
    open(ELEMENT_PICTURE, ELEMENT_NOT_PICTURE, "Not a Picture Element", "ELEMENT::viewPicture( PICTURE **picture_ptr_ptr )",
         &out);
    // The cast is valid only if the opener registered for this kind stored a pointer of this same
    // type.
    if (out) *picture_ptr = static_cast<PICTURE*>(out);
}

void ELEMENT::viewBrushLib(BRUSH_LIBRARY** library_ptr) {
    void* out = nullptr;
    open(ELEMENT_BRUSH_LIBRARY, ELEMENT_NOT_BRUSH_LIBRARY, "Not a Brush Library Element",
         "ELEMENT::viewBrushLib( BRUSH_LIBRARY ** )", &out);
    if (out) *library_ptr = static_cast<BRUSH_LIBRARY*>(out);
}

void ELEMENT::viewPatternLib(PATTERN_LIBRARY** library_ptr) {
    void* out = nullptr;
    open(ELEMENT_PATTERN_LIBRARY, ELEMENT_NOT_PATTERN_LIBRARY, "Not a Pattern Library Element",
         "ELEMENT::viewPatternLib( PATTERN_LIBRARY ** )", &out);
    if (out) *library_ptr = static_cast<PATTERN_LIBRARY*>(out);
}

void ELEMENT::viewTextureLib(TEXTURE_LIBRARY** library_ptr) {
    void* out = nullptr;
    open(ELEMENT_TEXTURE_LIBRARY, ELEMENT_NOT_TEXTURE_LIBRARY, "Not a Texture Library Element",
         "ELEMENT::viewTextureLib( TEXTURE_LIBRARY ** )", &out);
    if (out) *library_ptr = static_cast<TEXTURE_LIBRARY*>(out);
}
