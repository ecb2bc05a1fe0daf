/*
 * Keeps persistent objects in an entity store, behind a small header that carries a magic and a
 * format version. Loading goes from an entity id to the list of loaded objects and, when it is not
 * there, to the store, whose record type and sizes drive the construction. Writing goes the other
 * way: modified objects send their changed links and their body to the store, and detached objects
 * they link to get entities on the way. Failures travel through a shared status, so the order of
 * the statusFailed checks decides what is still done. Unloading does not flush, so changes worth
 * keeping must be flushed first.
 */
#include "engine/foundation/objects/pers_object_file.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/objects/loaded_objects.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/storage/page_cache.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"

namespace {

constexpr const char* LOC_PATH_CONSTRUCTOR = "PERS_OBJECT_FILE::PERS_OBJECT_FILE( vchar * )";
constexpr const char* LOC_SHARING_CONSTRUCTOR = "PERS_OBJECT_FILE::PERS_OBJECT_FILE()";
constexpr const char* LOC_VALIDATE = "PERS_OBJECT_FILE::_validate( )";
constexpr const char* LOC_ROLLBACK = "PERS_OBJECT_FILE::rollback(  )";
constexpr const char* LOC_LOAD = "PERS_OBJECT_FILE::_loadObject( long id )";
constexpr const char* LOC_STAMP = "PERS_OBJECT_FILE::viewEntityStamp( )";
constexpr const char* MSG_CORRUPT = "The file is damaged";

constexpr char FILE_MAGIC[] = "PERSOBJECTFILE";  // 14 bytes, then two NULs in the 16-byte field
constexpr std::size_t MAGIC_LENGTH = 14;

// Objects built inside the building of another object, at most: a graph
// deeper than this is a damaged file (the lists of the engine load their
// nodes one at a time, so real graphs stay shallow).
constexpr std::int32_t MAX_LOAD_DEPTH = 2000;

// The table every kind installs: entry i holds i + 1.
struct IDENTITY_TABLE {
    std::int32_t ids[PERS_RECORD_ID_TABLE_SIZE];
    constexpr IDENTITY_TABLE() : ids() {
        for (std::int32_t i = 0; i < PERS_RECORD_ID_TABLE_SIZE; ++i) ids[i] = i + 1;
    }
};
// Has static storage, so files can hold a bare pointer to its ids for as long as they live.
constexpr IDENTITY_TABLE IDENTITY;

void reportInvalid(const char* location) {
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

PERS_OBJECT_FILE::PERS_OBJECT_FILE() {
    ENGINE_ROUTINE;
    // No store is set up here. In that state create and open report an invalid invocation, while
    // close, remove and destroy skip their store calls.
    record_ids_ = IDENTITY.ids;
    record_id_count_ = PERS_RECORD_ID_TABLE_SIZE;
    makeLists(LOC_SHARING_CONSTRUCTOR);
}

// Either leaves a file that owns a working store and both lists, or one with a null store_ and
// owns_store_ FALSE. Callers learn which from the status, and the destructor copes with both.
PERS_OBJECT_FILE::PERS_OBJECT_FILE(VL_PATH* path) {
    ENGINE_ROUTINE;
    record_ids_ = IDENTITY.ids;
    record_id_count_ = PERS_RECORD_ID_TABLE_SIZE;
    store_ = new (std::nothrow) SM_FILE(path);
    if (!store_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PATH_CONSTRUCTOR);
        return;
    }
    owns_store_ = TRUE;
    // The SM_FILE constructor cannot return a result, so its failure shows only in the status. The
    // half-made store is deleted at once and forgotten, which keeps the destructor from deleting
    // it again.
    if (statusFailed()) {
        openLevel();
        delete store_;
        store_ = nullptr;
        owns_store_ = FALSE;
        return;
    }
    if (!makeLists(LOC_PATH_CONSTRUCTOR)) {
        openLevel();
        delete store_;
        store_ = nullptr;
        owns_store_ = FALSE;
    }
}

// Borrows the other file's store without taking ownership, so the other file must outlive this
// one. The record id table is shared by pointer too, but the loaded objects and page caches are
// this file's own, and the other's open counts and version are not taken over.
PERS_OBJECT_FILE::PERS_OBJECT_FILE(PERS_OBJECT_FILE* other) {
    ENGINE_ROUTINE;
    store_ = other->store_;
    record_ids_ = other->record_ids_;
    record_id_count_ = other->record_id_count_;
    makeLists(LOC_SHARING_CONSTRUCTOR);
}

// Gives both lists or neither: if one allocation fails, the other list is deleted as well
// (deleting null does nothing) and both pointers go back to null. Later code can therefore test
// either pointer alone.
bool PERS_OBJECT_FILE::makeLists(const char* location) {
    loaded_ = new (std::nothrow) LOADED_OBJECTS();
    page_caches_ = new (std::nothrow) PAGE_CACHE_LIST();
    if (loaded_ && page_caches_) return true;
    delete loaded_;
    delete page_caches_;
    loaded_ = nullptr;
    page_caches_ = nullptr;
    reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return false;
}

PERS_OBJECT_FILE::~PERS_OBJECT_FILE() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    // The objects go first, while the list that holds them still exists. The page caches are
    // released before their list is deleted, and a borrowed store is left to its owner.
    _unloadAll();
    if (statusFailed()) clearError();
    if (page_caches_) {
        page_caches_->releaseEach();
        if (statusFailed()) clearError();
    }
    delete page_caches_;
    delete loaded_;
    if (owns_store_) delete store_;
}

// ---------------------------------------------------------------------------
// Files

void PERS_OBJECT_FILE::create(std::int32_t applHdrLen) {
    ENGINE_ROUTINE;
    if (!store_) {
        reportInvalid("PERS_OBJECT_FILE::create( int applHdrLen )");
        return;
    }
    // This class's header takes the front of the application header, so the store is asked for
    // both together. With applHdrLen 100 it reserves 100 + PERS_FILE_HEADER_SIZE bytes.
    store_->create(applHdrLen + PERS_FILE_HEADER_SIZE);
    if (statusFailed()) return;
    std::uint8_t header[PERS_FILE_HEADER_SIZE] = {};
    std::memcpy(header, FILE_MAGIC, MAGIC_LENGTH);
    // The version sits right after the 16-byte magic field, where _validate reads it back.
    putU32(header + 16, PERS_FILE_VERSION);
    store_->writeApplHeader(0, PERS_FILE_HEADER_SIZE, header);
    if (statusFailed()) return;
    // Creating leaves the file open for editing, so both counts rise and one close(FALSE) balances
    // it.
    ++opens_;
    ++edit_opens_;
}

void PERS_OBJECT_FILE::open(Boolean for_browsing_only) {
    ENGINE_ROUTINE;
    if (!store_) {
        reportInvalid("PERS_OBJECT_FILE::open( Boolean for_browsing_only )");
        return;
    }
    store_->open(for_browsing_only);
    if (statusFailed()) return;
    // The header can be read only through the opened store, so the check comes after the open. If
    // it fails, the store is closed again in the same mode and neither count has moved.
    _validate();
    if (statusFailed()) {
        openLevel();
        store_->close(for_browsing_only);
        return;
    }
    ++opens_;
    if (!for_browsing_only) ++edit_opens_;
}

void PERS_OBJECT_FILE::close(Boolean for_browsing_only) {
    ENGINE_ROUTINE;
    // Objects are dropped only when this may be the last close. With opens_ 2 and edit_opens_ 1
    // they stay for the remaining opener; with 1 and 1 they go, before the store closes beneath
    // them. Changes not yet flushed go with them.
    if (opens_ <= 1 && edit_opens_ <= 1) {
        _unloadAll();
        if (statusFailed()) return;
    }
    if (store_) {
        store_->close(for_browsing_only);
        if (statusFailed()) return;
    }
    // The counts stop at zero, so a surplus close cannot make them negative and upset the test in
    // releaseIfClosed.
    if (opens_ > 0) --opens_;
    if (!for_browsing_only && edit_opens_ > 0) --edit_opens_;
}

void PERS_OBJECT_FILE::releaseIfClosed() {
    ENGINE_ROUTINE;
    if (opens_ == 0 && edit_opens_ == 0) _unloadAll();
}

Boolean PERS_OBJECT_FILE::isOpen() { return opens_ > 0 ? TRUE : FALSE; }
Boolean PERS_OBJECT_FILE::isOpenForEditing() { return edit_opens_ > 0 ? TRUE : FALSE; }

void PERS_OBJECT_FILE::_validate() {
    ENGINE_ROUTINE;
    std::uint8_t header[PERS_FILE_HEADER_SIZE] = {};
    // Asks the store directly, at offset 0. This class's own readApplHeader would skip the very
    // bytes to be checked.
    store_->readApplHeader(0, PERS_FILE_HEADER_SIZE, header);
    if (statusFailed()) return;
    // The messages keep the gap where the original put the file's name.
    if (std::memcmp(header, FILE_MAGIC, MAGIC_LENGTH) != 0) {
        reportError(PERS_NOT_OBJECT_FILE, "The file  is not a pers object file", LOC_VALIDATE);
        return;
    }
    // The version is looked at only once the magic has matched, so a foreign file is reported as
    // not an object file rather than as one of a wrong version.
    if (getI32(header + 16) != PERS_FILE_VERSION) {
        reportError(PERS_INVALID_FILE_VERSION, "The version of the file  is not a valid one", LOC_VALIDATE);
    }
}

void PERS_OBJECT_FILE::readApplHeader(std::int32_t offset, std::int32_t length, void* buffer) {
    ENGINE_ROUTINE;
    // Callers count from the end of this class's header: their offset 0 is store offset
    // PERS_FILE_HEADER_SIZE. Without the shift they would read the magic, and writeApplHeader
    // would overwrite it.
    store_->readApplHeader(PERS_FILE_HEADER_SIZE + offset, length, buffer);
}

void PERS_OBJECT_FILE::writeApplHeader(std::int32_t offset, std::int32_t length, const void* buffer) {
    ENGINE_ROUTINE;
    store_->writeApplHeader(PERS_FILE_HEADER_SIZE + offset, length, buffer);
}

void PERS_OBJECT_FILE::readApplHeaderOfPath(std::int32_t offset, std::int32_t length, void* buffer,
                                            VL_PATH* path) {
    ENGINE_ROUTINE;
    // Unlike readApplHeader, this passes the offset on unshifted and needs no open file, which is
    // why isPersObjectFile adds PERS_FILE_HEADER_OFFSET itself.
    Q418_FILE::readApplHeaderOfPath(offset, length, static_cast<char*>(buffer), path);
}

Boolean PERS_OBJECT_FILE::isPersObjectFile(VL_PATH* path) {
    ENGINE_ROUTINE;
    // A probe that leaves no error of its own from the header read: a header that cannot be read
    // counts as a plain no. Only the magic is compared, so a file that answers TRUE may still be
    // refused by open for its version.
    if (!SM_FILE::isSmFile(path)) return FALSE;
    char header[PERS_FILE_HEADER_SIZE] = {};
    readApplHeaderOfPath(PERS_FILE_HEADER_OFFSET, PERS_FILE_HEADER_SIZE, header, path);
    if (statusFailed()) {
        clearError();
        return FALSE;
    }
    return std::memcmp(header, FILE_MAGIC, MAGIC_LENGTH) == 0 ? TRUE : FALSE;
}

void PERS_OBJECT_FILE::remove() {
    ENGINE_ROUTINE;
    // The objects must be gone before their file is. If unloading fails, the file and the counts
    // stay as they are; destroy follows the same order.
    _unloadAll();
    if (statusFailed()) return;
    if (store_) store_->remove();
    opens_ = edit_opens_ = 0;
}

void PERS_OBJECT_FILE::destroy() {
    ENGINE_ROUTINE;
    _unloadAll();
    if (statusFailed()) return;
    if (store_) store_->destroy();
    opens_ = edit_opens_ = 0;
}

void PERS_OBJECT_FILE::deleteFile(PERS_OBJECT_FILE* file) { delete file; }

// ---------------------------------------------------------------------------
// Objects

void PERS_OBJECT_FILE::setRecordIdTable(std::int32_t count, const std::int32_t* table) noexcept {
    // The table is kept by pointer, not copied, so it must outlive this file and any file built
    // from it by the sharing constructor. It needs at least count entries.
    record_id_count_ = count;
    record_ids_ = table;
}

void PERS_OBJECT_FILE::recordIdOf(Otype class_id, std::int32_t* record_id) const noexcept {
    // Every class id is at most 327 and the tables hold 500 entries; an id
    // outside the table is its own record id.
    *record_id = class_id >= 1 && class_id <= record_id_count_ ? record_ids_[class_id - 1] : class_id;
}

// The reverse of recordIdOf, found by a linear search. If a record id occurs twice, the lower
// class id wins. One that is not in the table gives -1, although recordIdOf passes ids outside the
// table through unchanged, so the two are inverses only within it.
void PERS_OBJECT_FILE::classIdOf(std::int32_t record_id, std::int32_t* class_id) const noexcept {
    for (std::int32_t i = 0; i < record_id_count_; ++i) {
        if (record_ids_[i] == record_id) {
            *class_id = i + 1;
            return;
        }
    }
    *class_id = -1;
}

LOADED_OBJECTS* PERS_OBJECT_FILE::viewLoadedObjects() { return loaded_; }

void PERS_OBJECT_FILE::viewObject(std::int32_t id, PERS_OBJECT** object_ptr) {
    ENGINE_THREAD_ONLY("PERS_OBJECT_FILE::viewObject");
    ENGINE_ROUTINE;
    _loadObject(id, object_ptr);
}

void PERS_OBJECT_FILE::_loadObject(std::int32_t id, PERS_OBJECT** object_ptr) {
    ENGINE_ROUTINE;
    Boolean found = FALSE;
    // An entity that is already loaded is answered with the same object, so changes made in memory
    // are seen by everyone who asks for that id.
    viewLoadedObjects()->findById(id, object_ptr, &found);
    if (statusFailed() || found) return;
    std::int32_t record_id = 0;
    store_->viewEntityType(id, &record_id);
    if (statusFailed()) return;
    std::int32_t body_length = 0, link_count = 0, element_count = 0;
    std::int16_t element_size = 0;
    // Reads the layout at version_, which viewCkptVersion selects, so sizes and later contents
    // belong to the same version.
    store_->viewEntityAttr(id, version_, &body_length, &link_count, &element_count, &element_size);
    if (statusFailed()) return;
    std::int32_t class_id = -1;
    classIdOf(record_id, &class_id);

    // Element values size the object in memory: they never ask for more than
    // the entity stores (a data block's bytes lie in pages of their own).
    constexpr Otype DATA_BLOCK_CLASS_ID = 255;
    // For example, 10 elements of 8 bytes ask for 80, but a body of 40 bytes with 5 links stores
    // 40 + 4 * 5 = 60, so the entity is refused before anything of that size is allocated. An
    // element size below 1 counts as 1. The 64-bit arithmetic keeps a huge count from wrapping
    // round to a small product.
    if (class_id != DATA_BLOCK_CLASS_ID && element_count > 0) {
        const std::int64_t asked = static_cast<std::int64_t>(element_count) * (element_size > 1 ? element_size : 1);
        const std::int64_t stored = static_cast<std::int64_t>(body_length) + 4 * static_cast<std::int64_t>(link_count);
        if (asked > stored) {
            reportError(SM_FILE_CORRUPT, MSG_CORRUPT, LOC_LOAD);
            return;
        }
    }
    if (load_depth_ >= MAX_LOAD_DEPTH) {
        reportError(SM_FILE_CORRUPT, MSG_CORRUPT, LOC_LOAD);
        return;
    }
    // Constructing an object may load the objects it links to and so re-enter this method. The
    // count goes down again before the status is checked, so a failed construction does not use up
    // depth for later loads.
    ++load_depth_;
    PERS_OBJECT* object = nullptr;
    constructPersObject(class_id, &object, id, element_count, element_size);
    --load_depth_;
    // The caller's pointer receives the new object only when its construction succeeded.
    if (statusFailed()) return;
    *object_ptr = object;
}

void PERS_OBJECT_FILE::viewRoot(PERS_OBJECT** object_ptr) {
    ENGINE_ROUTINE;
    std::int32_t root = 0;
    store_->viewRoot(&root);
    if (statusFailed()) return;
    viewObject(root, object_ptr);
}

namespace {

// An object whose class the file cannot name again on reading: refused with
// the failure reported (TRUE) rather than stored as an entity no load can
// make.
bool refuseUnstorable(const PERS_OBJECT* object_ptr, const char* location) {
    // Class ids from 1 upwards can be stored. The test comes before any entity is created, so a
    // refusal leaves nothing behind in the store.
    if (object_ptr->viewClassId() > 0) return false;
    reportError(PERS_CLASS_NOT_STORABLE, MSG_PERS_CLASS_NOT_STORABLE, location);
    return true;
}

}  // namespace

void PERS_OBJECT_FILE::addObject(PERS_OBJECT* object_ptr) {
    ENGINE_ROUTINE;
    if (refuseUnstorable(object_ptr, "PERS_OBJECT_FILE::addObject( )")) return;
    // The loaded objects' room first: an object is attached and loaded, or
    // left detached (its owner still deletes it with what it holds).
    LOADED_OBJECTS* loaded = viewLoadedObjects();
    // An object already in the list needs no new place, so room is reserved only for a newcomer.
    // With the room secured, no allocation for the list has to succeed after the entity exists.
    if (!loaded->contains(object_ptr) && !loaded->reserveOneMore()) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PERS_OBJECT_FILE::addObject( )");
        return;
    }
    std::int32_t record_id = 0;
    recordIdOf(object_ptr->viewClassId(), &record_id);
    object_ptr->_createEntity(this, record_id);
    if (statusFailed()) return;
    loaded->addAtEnd(object_ptr);
}

void PERS_OBJECT_FILE::setRoot(PERS_OBJECT* object_ptr) {
    ENGINE_ROUTINE;
    // The store remembers its root by entity id, so a detached object must be given an entity
    // before it can be named here.
    if (!object_ptr->isAttached()) {
        if (refuseUnstorable(object_ptr, "PERS_OBJECT_FILE::setRoot( )")) return;
        std::int32_t record_id = 0;
        recordIdOf(object_ptr->viewClassId(), &record_id);
        object_ptr->_createEntity(this, record_id);
        if (statusFailed()) return;
    }
    store_->setRoot(object_ptr->viewId());
}

// Brings one entity up to date in three steps: match the stored layout to the object's, write the
// changed links, write the body. The object must be attached, since its id names the entity. With
// add_new, linked objects that get their entity here also join the loaded objects.
void PERS_OBJECT_FILE::_writeObject(PERS_OBJECT* object_ptr, bool add_new) {
    ENGINE_ROUTINE;
    Boolean modified = FALSE;
    object_ptr->isModified(&modified);
    if (statusFailed() || !modified) return;
    const std::int32_t id = object_ptr->viewId();
    // The entity's layout as the object last read or wrote it; asked of the
    // store only when it is unknown or differs from the object's.
    std::int32_t body_length = object_ptr->viewStoredBodyLength();
    std::int32_t link_count = object_ptr->viewStoredLinkCount();
    std::int32_t element_count = 0;
    std::int16_t element_size = 0;
    if (body_length != object_ptr->viewBodyLength() || link_count != object_ptr->viewLinkSlotCount()) {
        // The resize further down also needs the element count and size, which only this call
        // supplies. It cannot be reached without them: if the remembered lengths match the
        // object's, the second comparison matches as well.
        store_->viewEntityAttr(id, -1, &body_length, &link_count, &element_count, &element_size);
        if (statusFailed()) return;
    }
    // An object knows by how much it was widened. A stored body of 40 bytes, a shift of 8 and a
    // current length of 48 agree, so the entity may grow. A stored body of 56 against 48 with no
    // shift does not, and nothing is written. Links must add up in the same way.
    if (body_length != object_ptr->viewBodyLength() || link_count != object_ptr->viewLinkSlotCount()) {
        // A stored layout larger than the object's was read without moving
        // anything: written back it would be cut, so it is refused whole.
        // So is an object whose widening does not account for the whole
        // difference (one built before its file's schema record was loaded):
        // it does not know where its stored fields belong.
        if (body_length + object_ptr->viewBodyShift() != object_ptr->viewBodyLength() ||
            link_count + object_ptr->viewLinkShift() != object_ptr->viewLinkSlotCount()) {
            reportError(PERS_LAYOUT_NOT_WRITABLE, MSG_PERS_LAYOUT_NOT_WRITABLE, "PERS_OBJECT_FILE::_writeObject( )");
            return;
        }
        // Moved links are written from the slots; a stored link the object has
        // not loaded (a list node's next node, a page's body) is known only at
        // its old place and would be lost there.
        if (link_count != object_ptr->viewLinkSlotCount()) {
            // Pages are refused outright when the number of links differs; for other classes one
            // link slot that is not loaded is enough.
            bool unknown = object_ptr->viewClassId() == PAGE_CLASS_ID;
            for (std::int32_t i = 1; i <= object_ptr->viewLinkSlotCount(); ++i) {
                if (object_ptr->viewLinkSlot(i).isNotLoaded()) unknown = true;
            }
            if (unknown) {
                reportError(PERS_LAYOUT_NOT_WRITABLE, MSG_PERS_LAYOUT_NOT_WRITABLE,
                            "PERS_OBJECT_FILE::_writeObject( )");
                return;
            }
        }
        // An object widened from an older layout: the entity gets the current
        // sizes (its old links and body kept, the rest zero), then the writes
        // below bring every moved link and the whole body to their places.
        store_->resizeEntity(id, object_ptr->viewBodyLength(), object_ptr->viewLinkSlotCount(), element_count,
                             element_size);
        if (statusFailed()) return;
    }
    // The entity's record is found once for all of its writes below.
    SM_FILE::ENTITY_WRITE write;
    write.id = id;
    // Link numbers start at 1 in the slots and in the store, while viewLinkAt counts from 0, hence
    // i - 1.
    for (std::int32_t i = 1; i <= object_ptr->viewLinkSlotCount(); ++i) {
        PERS_OBJECT* linked = nullptr;
        Boolean changed = FALSE;
        object_ptr->viewLinkAt(i - 1, &linked, &changed);
        // Unchanged links are skipped, so the store keeps what it holds for them.
        if (!changed) continue;
        if (linked && !linked->isAttached()) {
            if (refuseUnstorable(linked, "PERS_OBJECT_FILE::_writeObject( )")) return;
            // As addObject: loaded with its entity, or left detached.
            if (add_new && !viewLoadedObjects()->reserveOneMore()) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PERS_OBJECT_FILE::_writeObject( )");
                return;
            }
            std::int32_t record_id = 0;
            recordIdOf(linked->viewClassId(), &record_id);
            // Creates just the entity, so that the link has an id to store. The linked object's
            // own links and body are left to its own write, which flushObjects reaches in the same
            // pass.
            linked->_createEntity(this, record_id);
            if (statusFailed()) return;
            if (add_new) viewLoadedObjects()->addAtEnd(linked);
        }
        // A link to nothing is stored as 0.
        store_->writeEntityLink(write, i, linked ? linked->viewId() : 0);
        if (statusFailed()) return;
    }
    if (object_ptr->viewBodyLength() > 0) {
        // The body in memory begins with four bytes that are not part of the stored body and that
        // viewBodyLength does not count, so writing starts behind them. The cast selects the
        // read-only view of the body.
        store_->writeEntityStamp(write, static_cast<const PERS_OBJECT*>(object_ptr)->viewBody() + 4);
        if (statusFailed()) return;
    }
    // Comes last on purpose: a write that failed part way returns earlier, and the object is not
    // noted as written.
    object_ptr->_noteWritten();
}

void PERS_OBJECT_FILE::writeObject(PERS_OBJECT* object_ptr) {
    ENGINE_ROUTINE;
    // A detached object gets its entity and its place among the loaded objects first. flushObject
    // skips this step, so it must be given an attached object.
    if (!object_ptr->isAttached()) {
        addObject(object_ptr);
        if (statusFailed()) return;
    }
    _writeObject(object_ptr, true);
}

void PERS_OBJECT_FILE::flushObject(PERS_OBJECT* object_ptr) {
    ENGINE_ROUTINE;
    _writeObject(object_ptr, true);
}

void PERS_OBJECT_FILE::unloadObject(PERS_OBJECT* object_ptr) {
    ENGINE_ROUTINE;
    // Deleted once written: no saved copy of its body is made (a page body's
    // is a whole page).
    object_ptr->_noteLeaving(TRUE);
    // If the write fails, the leaving note is taken back and the object stays loaded with its
    // changes. On success it is deleted, and the caller's pointer must not be used again.
    writeObject(object_ptr);
    if (statusFailed()) {
        object_ptr->_noteLeaving(FALSE);
        return;
    }
    // Taken out of the list before the delete, or a later lookup by id could hand out a dead
    // object.
    viewLoadedObjects()->removeObject(object_ptr);
    object_ptr->detachFromFile();
    delete object_ptr;
}

void PERS_OBJECT_FILE::flushObjects() {
    ENGINE_ROUTINE;
    // Only the changed objects, in load order; objects that the writes attach
    // are written in the same pass.
    // While one object is written the next one's body and entity header are
    // fetched.
    viewLoadedObjects()->writeChanged([this](PERS_OBJECT* object) { _writeObject(object, true); },
                                      [this](PERS_OBJECT* next) noexcept {
                                          // Not every object has a body, so null is checked before
                                          // prefetching. The const view is used because looking
                                          // ahead is not a change to the object.
                                          if (const std::uint8_t* body = std::as_const(*next).viewBody()) {
                                              __builtin_prefetch(body);
                                          }
                                          if (store_) store_->prefetchEntity(next->viewId());
                                      });
}

void PERS_OBJECT_FILE::unloadObjects() {
    ENGINE_ROUTINE;
    _unloadAll();
}

void PERS_OBJECT_FILE::flushAndUnload() {
    ENGINE_ROUTINE;
    // If the flush fails, nothing is unloaded, so the unwritten changes stay in memory.
    flushObjects();
    if (statusFailed()) return;
    _unloadKeepingCaches();
}

// Deletes every loaded object without flushing it, so pointers to them held elsewhere become
// invalid. Callers that want the changes run flushObjects first, as flushAndUnload does.
void PERS_OBJECT_FILE::_unloadAll() {
    ENGINE_ROUTINE;
    ++unloads_;
    LOADED_OBJECTS* loaded = viewLoadedObjects();
    if (!loaded) return;
    // Every object goes: the index is emptied once, not entry by entry.
    loaded->beginRemovingAll();
    // The first object is asked for anew in each round, so no pointer is carried over a delete.
    while (PERS_OBJECT* object = loaded->viewFirst()) {
        // The next object's first bytes and its place in the chains are
        // fetched while this one is deleted.
        if (PERS_OBJECT* next = LOADED_OBJECTS::viewNextOf(object)) {
            // The four hints lie 64 bytes apart and so touch the first 256 bytes of the next
            // object. The argument 1 announces writing, since deleting the object will modify it.
            __builtin_prefetch(next, 1);
            __builtin_prefetch(reinterpret_cast<const char*>(next) + 64, 1);
            __builtin_prefetch(reinterpret_cast<const char*>(next) + 128, 1);
            __builtin_prefetch(reinterpret_cast<const char*>(next) + 192, 1);
        }
        loaded->removeObject(object);
        object->detachFromFileToDelete();
        delete object;
    }
    loaded->endRemovingAll();
}

void PERS_OBJECT_FILE::_unloadKeepingCaches() {
    ENGINE_ROUTINE;
    // Rasters keep their page caches across an unload once the raster class
    // hands them over; until then this is the plain unload.
    _unloadAll();
}

Boolean PERS_OBJECT_FILE::takePageCache(std::int32_t entity_id, PAGE_CACHE** cache_ptr) {
    ENGINE_ROUTINE;
    if (!page_caches_) return FALSE;
    Boolean found = FALSE;
    PAGE_CACHE* cache = nullptr;
    page_caches_->findById(entity_id, &cache, &found);
    if (statusFailed() || !found) return FALSE;
    // Leaving the list hands the cache to the caller, who must give it back through keepPageCache
    // or dispose of it. When the answer is FALSE, the caller's pointer is left as it was.
    page_caches_->removeCache(cache);
    *cache_ptr = cache;
    return TRUE;
}

Boolean PERS_OBJECT_FILE::keepPageCache(std::int32_t entity_id, PAGE_CACHE* cache) {
    ENGINE_ROUTINE;
    if (!page_caches_ || !cache) return FALSE;
    // The owner id is the key under which takePageCache looks for the cache later, so it is set
    // before the cache joins the list.
    cache->setOwnerId(entity_id);
    page_caches_->addAtEnd(cache);
    return statusFailed() ? FALSE : TRUE;
}

void PERS_OBJECT_FILE::removeEntity(PERS_OBJECT* object_ptr) {
    ENGINE_ROUTINE;
    // Deletes the entity in the store only; the object itself is neither taken off the loaded list
    // nor deleted here.
    if (store_) store_->deleteEntity(object_ptr->viewId());
}

// ---------------------------------------------------------------------------
// Transactions

void PERS_OBJECT_FILE::commit() {
    ENGINE_ROUTINE;
    flushObjects();
    if (statusFailed()) return;
    store_->commit();
    if (statusFailed()) return;
    // Objects are told of the save only after the first commit has succeeded. Their answers may
    // change them again, so a second flush and commit follow. A failure from here on leaves the
    // first commit in force.
    viewLoadedObjects()->forEachSaveNote([this](PERS_OBJECT* object) { object->noteSaved(this); });
    if (statusFailed()) return;
    flushObjects();
    if (statusFailed()) return;
    store_->commit();
}

void PERS_OBJECT_FILE::softCommit() {
    ENGINE_ROUTINE;
    // Does not flush: objects changed in memory are not part of this step unless the caller has
    // written them before. beginUndoLevel does that for its own step.
    store_->softCommit();
    if (statusFailed()) return;
    if (page_caches_) page_caches_->releaseEach();
}

void PERS_OBJECT_FILE::rollback() {
    ENGINE_ROUTINE;
    // A file not open for editing earns only a warning; the rollback still goes ahead.
    if (edit_opens_ == 0) printWarning(LOC_ROLLBACK, "The file is not acquired");
    store_->rollback();
    if (statusFailed()) return;
    // The loaded objects still show the state that was taken back, so they are dropped and the
    // next request reads them afresh. A failed store rollback leaves them loaded.
    _unloadAll();
}

void PERS_OBJECT_FILE::softRollback() {
    ENGINE_ROUTINE;
    // The objects go before the store steps back, the reverse of rollback. If unloading fails, the
    // store has not been touched.
    _unloadKeepingCaches();
    if (statusFailed()) return;
    store_->softRollback();
}

void PERS_OBJECT_FILE::undo(Boolean* done) { stepLevel(true, done); }

void PERS_OBJECT_FILE::redo(Boolean* done) { stepLevel(false, done); }

// Shared by undo (back is true) and redo. It avoids unloading when the store can tell that the
// step leaves the entities unchanged and no loaded object depends on levels of its own.
void PERS_OBJECT_FILE::stepLevel(bool back, Boolean* done) {
    ENGINE_ROUTINE;
    // The objects may stay only when each is exactly what its entity holds
    // and holds no levels that would have to step with the file's.
    LOADED_OBJECTS* loaded = viewLoadedObjects();
    bool may_keep = loaded && loaded->viewChangedCount() == 0;
    for (PERS_OBJECT* object = loaded ? loaded->viewFirst() : nullptr; may_keep && object;
         object = LOADED_OBJECTS::viewNextOf(object)) {
        if (object->keepsUndoLevels()) may_keep = false;
    }
    Boolean unchanged = FALSE;
    // The store is asked about changes only if the objects could stay. With one changed object,
    // for example, may_keep is false, null is passed, unchanged remains FALSE and everything is
    // unloaded below.
    store_->stepLevel(back, done, may_keep ? &unchanged : nullptr);
    if (statusFailed()) {
        // A failed step leaves no object of either level.
        openLevel();
        _unloadKeepingCaches();
        return;
    }
    if (!unchanged) {
        _unloadKeepingCaches();
        if (statusFailed()) return;
    }
    // The page caches follow only after the store has stepped and any needed unload is done, so
    // they do not move when either fails.
    if (page_caches_) back ? page_caches_->undoEach() : page_caches_->redoEach();
}

void PERS_OBJECT_FILE::undoAll() {
    ENGINE_ROUTINE;
    // Objects first, then page caches, then the store: a failure at any stage keeps the later ones
    // from moving. redoAll keeps the same order.
    _unloadKeepingCaches();
    if (statusFailed()) return;
    if (page_caches_) page_caches_->undoAllEach();
    if (statusFailed()) return;
    store_->undoAll();
}

void PERS_OBJECT_FILE::redoAll() {
    ENGINE_ROUTINE;
    _unloadKeepingCaches();
    if (statusFailed()) return;
    if (page_caches_) page_caches_->redoAllEach();
    if (statusFailed()) return;
    store_->redoAll();
}

// ---------------------------------------------------------------------------
// Checkpoints and versions

void PERS_OBJECT_FILE::checkpoint(const char* name, char* out_name, Boolean* created) {
    ENGINE_ROUTINE;
    // Works on the store alone, so changes held only in loaded objects are not in the checkpoint
    // unless they were flushed before.
    store_->checkpoint(name, out_name, created);
}

void PERS_OBJECT_FILE::shiftToCkpt(const char* name) {
    ENGINE_ROUTINE;
    store_->shiftToCkpt(name);
}

void PERS_OBJECT_FILE::shiftToLatestCkpt() {
    ENGINE_ROUTINE;
    store_->shiftToLatestCkpt();
}

void PERS_OBJECT_FILE::beginUndoLevel() {
    ENGINE_ROUTINE;
    // What changed before the step belongs to the level before it: written
    // after the level began, it would be taken back with the step.
    flushObjects();
    if (statusFailed()) return;
    store_->softCommit();
}

void PERS_OBJECT_FILE::viewCkptVersion(const char* name) {
    ENGINE_ROUTINE;
    std::int32_t version = -1;
    store_->viewCkptVersion(name, &version);
    if (statusFailed()) return;
    // From here on, entity sizes, bodies and links are read at this version. Objects already
    // loaded are not replaced, as _loadObject returns them without asking the store. A failed
    // lookup keeps the former version.
    version_ = version;
}

Boolean PERS_OBJECT_FILE::isAtLatestCkpt() {
    if (!store_ || store_->viewOpenCount() == 0) return FALSE;
    return store_->viewViewedVersion() == store_->viewLatestVersion() ? TRUE : FALSE;
}

std::int32_t PERS_OBJECT_FILE::viewFileType() { return store_ ? store_->viewFileType() : 0; }

void PERS_OBJECT_FILE::setFileType(std::int32_t type) {
    if (store_) store_->setFileType(type);
}

std::int16_t PERS_OBJECT_FILE::viewMajorVersion(std::int16_t* current) {
    *current = PERS_SCHEMA_MAJOR;
    // The caller gets two numbers to compare: the program's own through current, the file's as the
    // result. A file without a schema answers 0. The minor version works alike.
    PERS_OBJECT_TABLE* schema = viewSchema();
    return schema ? static_cast<std::int16_t>(schema->viewMajorVersion()) : 0;
}

std::int16_t PERS_OBJECT_FILE::viewMinorVersion(std::int16_t* current) {
    *current = PERS_SCHEMA_MINOR;
    PERS_OBJECT_TABLE* schema = viewSchema();
    return schema ? static_cast<std::int16_t>(schema->viewMinorVersion()) : 0;
}

void PERS_OBJECT_FILE::viewVersion(std::int16_t* major, std::int16_t* minor) {
    PERS_OBJECT_TABLE* schema = viewSchema();
    // Without a schema both outputs keep what the caller put there, so they should be initialised
    // before the call.
    if (!schema) return;
    *major = static_cast<std::int16_t>(schema->viewMajorVersion());
    *minor = static_cast<std::int16_t>(schema->viewMinorVersion());
}

// ---------------------------------------------------------------------------
// The root object

namespace {
// Counted from the start of the body in memory, including its four leading bytes; hence the + 4 in
// the length checks below.
constexpr std::size_t OVERLAY_FLAGS_OFFSET = 100;
constexpr int SNAPSHOT_LIST_LINK = 17;
constexpr int OP_LAYER_LISTS_LINK = 2;
}  // namespace

Boolean PERS_OBJECT_FILE::hasOverlay() {
    ENGINE_ROUTINE;
    PERS_OBJECT* root = nullptr;
    viewRoot(&root);
    // The four flag bytes at offset 100 must lie inside the body. A body length of 96 gives 96 + 4
    // = 100, less than 104, so the answer is FALSE; from 100 on the flags can be read.
    if (statusFailed() || !root || root->viewBodyLength() + 4 < static_cast<std::int32_t>(OVERLAY_FLAGS_OFFSET + 4))
        return FALSE;
    return (root->viewBodyInt32(OVERLAY_FLAGS_OFFSET) & 1) != 0 ? TRUE : FALSE;
}

void PERS_OBJECT_FILE::setOverlay(Boolean flag) {
    ENGINE_ROUTINE;
    // The flag can only be switched on here: FALSE returns without touching the root.
    if (!flag) return;
    PERS_OBJECT* root = nullptr;
    viewRoot(&root);
    if (statusFailed() || !root || root->viewBodyLength() + 4 < static_cast<std::int32_t>(OVERLAY_FLAGS_OFFSET + 4))
        return;
    // OR-ing in the lowest bit keeps the other flags in the same word.
    root->setBodyInt32(OVERLAY_FLAGS_OFFSET, root->viewBodyInt32(OVERLAY_FLAGS_OFFSET) | 1);
}

void PERS_OBJECT_FILE::viewSnapshotList(PERS_OBJECT** list_ptr) {
    ENGINE_ROUTINE;
    PERS_OBJECT* root = nullptr;
    viewRoot(&root);
    // On a failure or a missing root, the caller's pointer is left untouched.
    if (statusFailed() || !root) return;
    *list_ptr = root->viewLinkSlot(SNAPSHOT_LIST_LINK).object;
}

void PERS_OBJECT_FILE::viewCurrentOpLayerList(PERS_OBJECT** list_ptr) {
    ENGINE_ROUTINE;
    PERS_OBJECT* root = nullptr;
    viewRoot(&root);
    if (statusFailed() || !root) return;
    // An empty slot or an object that is not a linked list both give null here. found then stays
    // FALSE and the caller receives null without an error.
    auto* lists = dynamic_cast<PERS_LINKED_LIST*>(root->viewLinkSlot(OP_LAYER_LISTS_LINK).object);
    PERS_OBJECT* last = nullptr;
    Boolean found = FALSE;
    if (lists) lists->viewLast(&last, &found);
    if (statusFailed()) return;
    *list_ptr = found ? last : nullptr;
}

// ---------------------------------------------------------------------------
// What only some kinds do

void PERS_OBJECT_FILE::viewOpRasterDirName(VL_PATH**) {
    ENGINE_ROUTINE;
    // The kinds that support this must override it. The base reports the failure and leaves the
    // output unset, so callers must check the status first. The four methods that follow behave
    // the same.
    reportInvalid("PERS_OBJECT_FILE::viewOpRasterDirName( vfsPath ** )");
}

void PERS_OBJECT_FILE::viewTmpStore(PIX_STORE**) {
    ENGINE_ROUTINE;
    reportInvalid("PERS_OBJECT_FILE::viewTmpStore( PIX_STORE ** )");
}

void PERS_OBJECT_FILE::viewThumbNail(PIX_STORE**) {
    ENGINE_ROUTINE;
    reportInvalid("PERS_OBJECT_FILE::viewThumbNail( PIX_STORE** )");
}

void PERS_OBJECT_FILE::viewClipDataDir(std::int32_t, char*) {
    ENGINE_ROUTINE;
    reportInvalid("PERS_OBJECT_FILE::viewClipDataDir( long, char * )");
}

void PERS_OBJECT_FILE::viewMaskDataDir(std::int32_t, char*) {
    ENGINE_ROUTINE;
    reportInvalid("PERS_OBJECT_FILE::viewMaskDataDir( long, char * )");
}

// ---------------------------------------------------------------------------
// Schema and entities

Boolean PERS_OBJECT_FILE::viewStoredLayout(Otype class_id, std::uint16_t* body_size_ptr,
                                           std::uint8_t* link_count_ptr) {
    // These sizes describe a class as the file's schema records it, not one particular entity;
    // viewEntityAttr gives the latter. With no schema the result is FALSE and both outputs are
    // untouched.
    PERS_OBJECT_TABLE* schema = viewSchema();
    if (!schema) return FALSE;
    *body_size_ptr = schema->viewBodySize(class_id);
    *link_count_ptr = schema->viewLinkCountOf(class_id);
    return TRUE;
}

void PERS_OBJECT_FILE::viewEntityAttr(std::int32_t id, std::int32_t* body_length_ptr, std::int32_t* link_count_ptr,
                                      std::int32_t* element_count_ptr, std::int16_t* element_size_ptr) {
    ENGINE_ROUTINE;
    store_->viewEntityAttr(id, version_, body_length_ptr, link_count_ptr, element_count_ptr, element_size_ptr);
}

// Copies at most capacity bytes of the stored body. A shorter body leaves the rest of the caller's
// buffer as it was, so a caller who needs zeros there must clear it beforehand.
void PERS_OBJECT_FILE::viewEntityStamp(std::int32_t id, void* body_ptr, std::int32_t capacity) {
    ENGINE_ROUTINE;
    std::int32_t body_length = 0, link_count = 0, element_count = 0;
    std::int16_t element_size = 0;
    store_->viewEntityAttr(id, version_, &body_length, &link_count, &element_count, &element_size);
    if (statusFailed() || body_length <= 0 || capacity <= 0) return;
    // The store can write straight into the caller's memory only if the whole body fits and its
    // length is a multiple of 4.
    if (body_length <= capacity && body_length % 4 == 0) {
        store_->viewStamp(id, version_, body_ptr);
        return;
    }
    // A stored body longer than the room given (or not whole words) is read
    // whole and cut.
    const std::size_t whole = (static_cast<std::size_t>(body_length) + 3) & ~std::size_t{3};
    auto* buffer = new (std::nothrow) std::uint8_t[whole];
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_STAMP);
        return;
    }
    store_->viewStamp(id, version_, buffer);
    if (!statusFailed()) {
        std::memcpy(body_ptr, buffer, static_cast<std::size_t>(body_length < capacity ? body_length : capacity));
    }
    delete[] buffer;
}

void PERS_OBJECT_FILE::viewLink(std::int32_t id, std::int32_t i, std::int32_t* link_ptr) {
    ENGINE_ROUTINE;
    store_->viewLink(id, version_, i, link_ptr);
}

void PERS_OBJECT_FILE::viewEntityDataRef(std::int32_t id, ENTITY_DATA_REF* address_ptr) {
    ENGINE_ROUTINE;
    std::int32_t address = 0;
    store_->viewEntityRecordId(id, &address, version_);
    if (statusFailed()) return;
    // The low 16 bits are the page and the high 16 bits the word offset: 0x00050012 gives page 18
    // and offset 5. The unsigned cast comes first so that the shift does not drag a sign bit
    // along.
    const auto bits = static_cast<std::uint32_t>(address);
    address_ptr->page = static_cast<std::uint16_t>(bits & 0xFFFF);
    address_ptr->word_offset = static_cast<std::uint16_t>(bits >> 16);
}

void PERS_OBJECT_FILE::createEntity(std::int32_t record_id, std::int32_t body_length, std::int32_t link_count,
                                    std::int32_t element_count, std::int16_t element_size, std::int32_t* id_ptr,
                                    ENTITY_DATA_REF* address_ptr) {
    ENGINE_ROUTINE;
    std::int32_t address = 0;
    store_->createEntity(record_id, body_length, link_count, element_count, element_size, id_ptr, &address);
    // The address is split as in viewEntityDataRef, and only for an entity that was really
    // created.
    if (statusFailed()) return;
    const auto bits = static_cast<std::uint32_t>(address);
    address_ptr->page = static_cast<std::uint16_t>(bits & 0xFFFF);
    address_ptr->word_offset = static_cast<std::uint16_t>(bits >> 16);
}

Boolean PERS_OBJECT_FILE::viewEntityVersion(std::int32_t id, std::int32_t* written) {
    ENGINE_ROUTINE;
    return store_->viewEntityVersion(id, version_, written);
}

Boolean PERS_OBJECT_FILE::viewEntityVersions(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, std::int32_t id,
                                             std::int32_t* v_from, std::int32_t* v_to) {
    ENGINE_ROUTINE;
    // A failure that already stands is left alone, so the clearing further down cannot swallow an
    // error from earlier work.
    if (statusFailed() || !from || !to || id < 0) return FALSE;
    // The from file is asked first, and the first no ends the search, so v_from may already be
    // filled when the result is FALSE. Both values count only with TRUE.
    for (auto [file, out] : {std::pair{from, v_from}, std::pair{to, v_to}}) {
        const Boolean live = file->viewEntityVersion(id, out);
        if (statusFailed()) {
            // An entity missing from one file is an ordinary answer here and its error is cleared.
            // Other failures also give FALSE but stay in the status for the caller.
            if (statusCode() == SM_FILE_NO_SUCH_ENTITY) clearError();
            return FALSE;
        }
        if (!live) return FALSE;
    }
    return TRUE;
}
