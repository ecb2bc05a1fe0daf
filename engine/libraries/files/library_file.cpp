/*
 * Carries what library files have in common: the lifetime of the raster manager, access to the
 * element list, a test of a file's kind without opening it as a library, and creation with its
 * undo. A subclass hands createKind a kind name, its sizes and a new root. isKind later looks for
 * that name at a fixed file offset, so the header written and the header probed must keep the same
 * layout.
 */
#include "engine/libraries/files/library_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "platform/file_io.h"

LIBRARY_FILE::LIBRARY_FILE(VL_PATH* path, bool with_raster_mgr, const char* location) : PERS_OBJECT_FILE(path) {
    ENGINE_ROUTINE;
    for (std::int32_t i = 0; i < RECORD_ID_COUNT; ++i) record_ids_[i] = i + 1;
    if (statusFailed()) return;
    if (with_raster_mgr) {
        mgr_.reset(new (std::nothrow) OP_RASTER_MGR(this));
        if (!mgr_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            return;
        }
    }
    setRecordIdTable(RECORD_ID_COUNT, record_ids_);
}

LIBRARY_FILE::~LIBRARY_FILE() {
    ENGINE_ROUTINE;
    // Destruction can happen while a failure is pending, so unloading gets its own status level,
    // and an error it raises is dropped. The manager is released only after the objects that may
    // use it are gone.
    if (statusFailed()) openLevel();
    unloadObjects();
    if (statusFailed()) clearError();
    mgr_.reset();
}

void LIBRARY_FILE::viewOpRasterMgr(OP_RASTER_MGR** mgr_ptr) { *mgr_ptr = mgr_.get(); }

void LIBRARY_FILE::viewList(PERS_LINKED_LIST** list) {
    ENGINE_ROUTINE;
    *list = nullptr;
    PERS_OBJECT* root = nullptr;
    viewRoot(&root);
    // Link slots count from 1. The cast gives null when the slot is empty or holds something other
    // than a list.
    if (statusFailed() || !root || root->viewLinkSlotCount() < 1) return;
    *list = dynamic_cast<PERS_LINKED_LIST*>(root->viewLinkSlot(1).object);
}

void LIBRARY_FILE::viewElements(PERS_LINKED_LIST** list) {
    ENGINE_ROUTINE;
    *list = nullptr;
    if (statusFailed()) return;
    viewList(list);
}

Boolean LIBRARY_FILE::isKind(VL_PATH* path, const char* kind, std::int32_t read_length, std::int32_t compare) {
    ENGINE_ROUTINE;
    // A probe answers, it never fails: what cannot be read is no library.
    // The checks of isPersObjectFile (the container's, the entity store's
    // and the object file's magic) and the kind's, on one read of the
    // headers: every header lies in the first 162 + read_length bytes, so a
    // file too short for any of them is too short for this read.
    if (!path || statusFailed() || read_length < compare) return FALSE;
    // With a read_length of 20 this asks for 182 bytes; a file of 181 gives a short read and the
    // answer FALSE.
    const std::size_t want = static_cast<std::size_t>(LIBRARY_KIND_HEADER_FILE_OFFSET + read_length);
    std::vector<char> bytes(want, '\0');
    int error = 0;
    const int fd = platform::openFile(path->viewString(), platform::OpenMode::Read, &error);
    if (fd < 0) return FALSE;
    std::size_t got = 0;
    const bool read = platform::readAt(fd, bytes.data(), want, 0, &got, &error);
    platform::closeFile(fd, &error);
    if (!read || got != want) return FALSE;
    const char* b = bytes.data();
    const bool object_file = std::memcmp(b, "Q418FILE", 8) == 0 &&
                             std::memcmp(b + Q418_OFF_APPL_HEADER, "SMFILE", 6) == 0 &&
                             std::memcmp(b + PERS_FILE_HEADER_OFFSET, "PERSOBJECTFILE", 14) == 0;
    return object_file && std::memcmp(b + LIBRARY_KIND_HEADER_FILE_OFFSET, kind, static_cast<std::size_t>(compare)) == 0
               ? TRUE
               : FALSE;
}

void LIBRARY_FILE::createKind(const char* kind, std::int32_t header_length, std::int32_t name_width,
                              PERS_OBJECT* root, const char* location) {
    ENGINE_ROUTINE;
    // The callers allocate the root without throwing and pass the result straight on, so running
    // out of memory arrives here as null.
    if (!root) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    // Remembered now because the cleanup clears link 1 before it needs the list.
    PERS_OBJECT* list = root->viewLinkSlotCount() >= 1 ? root->viewLinkSlot(1).object : nullptr;
    if (!statusFailed()) create(header_length);
    if (!statusFailed()) {
        // The zero fill supplies the padding. "PATTERN_LIBRARY" has 15 characters, so at width 16
        // byte 15 stays zero and the version takes bytes 16 to 19 of 20. The min keeps a longer
        // name out of the version field; header_length must be at least name_width + 4.
        std::vector<std::uint8_t> header(static_cast<std::size_t>(header_length), 0);
        std::memcpy(header.data(), kind, std::min<std::size_t>(std::strlen(kind), static_cast<std::size_t>(name_width)));
        putU32(header.data() + name_width, static_cast<std::uint32_t>(LIBRARY_KIND_VERSION));
        writeApplHeader(LIBRARY_KIND_HEADER_OFFSET, header_length, header.data());
    }
    // From this step on the file may own the root, which is why the cleanup asks isAttached before
    // deleting anything.
    if (!statusFailed()) addObject(root);
    if (!statusFailed()) setRoot(root);
    if (!statusFailed()) commit();
    if (!statusFailed()) return;
    openLevel();
    if (!root->isAttached()) {
        // Never handed to the file: still ours, with its list.
        if (root->viewLinkSlotCount() >= 1) root->setLinkAt(1, nullptr);
        // A root may carry a second object. It is unlinked first and deleted only if the file has
        // not taken it.
        if (root->viewLinkSlotCount() >= 2) {
            PERS_OBJECT* second = root->viewLinkSlot(2).object;
            root->setLinkAt(2, nullptr);
            if (second && !second->isAttached()) delete second;
        }
        delete root;
        if (list && !list->isAttached()) delete list;
    }
    clearError();
    // A failure of destroy is dropped too, leaving the caller with the one that stopped the
    // creation.
    destroy();
    if (statusFailed()) clearError();
}
