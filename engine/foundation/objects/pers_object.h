// PERS_OBJECT: the base of every object the engine keeps in its own files.
//
// An object is a body (a fixed-size block of bytes in which the classes of
// its hierarchy keep their fields) and a row of link slots (references to
// other persistent objects). In a file it is one entity: the stored body, the
// links as 32-bit entity ids, and two element values. An object is detached
// (new, in no file: owning file null, entity id -1) or attached (an owning
// file and an entity id).
//
// Body: nPdataSize bytes. Bytes 0 to 3 are an in-memory header, never stored
// and never compared; the stored body is bytes 4 onward. Each class keeps its
// fields after those of its base class and reads and writes them little-endian
// with the body accessors below; PERS_OBJECT only moves body bytes.
//
// Link slots: slot 0 is unused, slots 1 to link count hold a LINK_SLOT: no
// link, a stored link not loaded yet, or the linked object itself.
//
// Change detection: an object keeps the body as last read or written (the
// saved body) beside its body, and counts as modified when the two differ or
// a link's entity id differs from the one last written. A large array (an
// object with elements whose body reaches LARGE_BODY_BYTES, a page body
// aside) keeps no saved body: its body is modified when it was marked
// (markChanged, which every writer calls) since it was last read or written.
// Its block comes zeroed from the heap, its untouched pages never made.
//
// Every persistent constructor takes the ImplConstr values last. A class's
// constructor runs its base constructor, returns at once when that failed
// (statusFailed), then calls VERSION_CONTROL with its own class id and sizes,
// then reads isConverted() if it converts fields of an older layout, and only
// then uses its body.
//
// Failures go on the status stack. Codes of this family: 1 out of memory,
// -4303 "No record of the object exists", -4304 "Object of an unexpected
// class", 10000 "dst_entity_id".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/storage/entity_id_map.h"
#include "engine/foundation/objects/loaded_objects.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/core/status_stack.h"

class OP_RASTER_MGR;

inline constexpr Status_Code PERS_NO_RECORD = -4303;
inline constexpr Status_Code PERS_UNEXPECTED_CLASS = -4304;
inline constexpr const char* MSG_PERS_NO_RECORD = "No record of the object exists";
inline constexpr const char* MSG_PERS_UNEXPECTED_CLASS = "Object of an unexpected class";

// Class ids the base treats specially.
inline constexpr Otype PERS_LINK_CLASS_ID = 1;
inline constexpr Otype PAGE_CLASS_ID = 195;
inline constexpr Otype PAGE_BODY_CLASS_ID = 204;

// The seven trailing arguments of every persistent constructor, in order.
struct ImplConstr {
    PERS_OBJECT_FILE* file;      // owning file; null for a new, detached object
    std::int32_t id;             // entity id in that file; -1 for a new object
    Otype type;                  // class id of the most-derived class
    std::uint32_t nPdataSize;    // body bytes of the most-derived class, header included
    std::uint32_t nPptrsSize;    // (link count + 1) x 4
    std::int32_t element_count;  // elements of an array-like object; -1 when unused
    std::int16_t element_size;   // bytes of one element; -1 when unused

    // The arguments of a new, detached object.
    static constexpr ImplConstr detached(Otype type, std::uint32_t nPdataSize, std::uint32_t nPptrsSize) {
        return ImplConstr{nullptr, -1, type, nPdataSize, nPptrsSize, -1, -1};
    }
    // The same arguments for an array-like object: the element values set and
    // the body grown by count x size bytes. Sizes that cannot be held give a
    // body size of 0, which the object's construction refuses.
    constexpr ImplConstr withElements(std::int16_t size, std::int32_t count) const {
        ImplConstr out = *this;
        out.element_size = size;
        out.element_count = count;
        const std::int64_t grown = size < 0 || count < 0 ? -1
                                                         : static_cast<std::int64_t>(nPdataSize) +
                                                               static_cast<std::int64_t>(size) * count;
        out.nPdataSize = grown < 0 || grown > 0x7FFFFFFF ? 0 : static_cast<std::uint32_t>(grown);
        return out;
    }
};

// One link slot in memory.
struct LINK_SLOT {
    static constexpr std::int32_t NO_LINK = 0;
    static constexpr std::int32_t NOT_LOADED = -2;

    PERS_OBJECT* object = nullptr;  // the linked object, or null
    std::int32_t raw = NO_LINK;     // without an object: NO_LINK or NOT_LOADED

    bool holdsObject() const noexcept { return object != nullptr; }
    bool isNotLoaded() const noexcept { return object == nullptr && raw == NOT_LOADED; }
    bool isEmpty() const noexcept { return object == nullptr && raw == NO_LINK; }
};

// The copy of a source entity during a graph copy: an object in memory, or,
// once the copied graph has been written, its entity id in the destination.
struct ENTITY_COPY {
    PERS_OBJECT* object = nullptr;
    std::int32_t entity_id = -1;
    Boolean is_entity_id = FALSE;
};

class PERS_OBJECT {
public:
    // Builds the object: buffers zeroed; with a file, joins its loaded objects
    // at once (so that a link leading back here finds this object), and with
    // an entity id of 0 or more reads body and links (_readEntity). On failure
    // (1 at "PERS_OBJECT::PERS_OBJECT()" when a buffer cannot be had) the
    // object holds no buffers, has left the loaded objects, and its entity id
    // and class id are -2.
    explicit PERS_OBJECT(const ImplConstr& ic);
    // Returns the buffers. An attached object leaves its file's loaded objects
    // and deletes its entity; an object its file unloads is detached first
    // (detachFromFile) and so keeps its entity.
    virtual ~PERS_OBJECT();
    PERS_OBJECT(const PERS_OBJECT&) = delete;
    PERS_OBJECT& operator=(const PERS_OBJECT&) = delete;

    // The memory of every persistent object comes from the session's page
    // pool, which keeps what objects give back for the next objects of their
    // size (PAGE_POOL::takeSmallBlock); without a pool, from the heap. Any
    // object may be deleted whether or not a pool made it.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* object, std::size_t size) noexcept;
    static void operator delete(void* object, const std::nothrow_t&) noexcept;

    // ----- Virtual operations

    // Registers the calling class's layout and widens a layout stored by an
    // older version of the class: when the file's schema record gives class
    // object_type a shorter body, the bytes behind its old end move to its new
    // end and the gap is zeroed; when it gives fewer links, the later slots
    // move up and the new slots hold no link. isConverted() then answers TRUE
    // (until the next call). A new object, a file without schema record, a
    // class the record does not know and a stored layout larger than the
    // current one take the layout as it is. The schema record describes the
    // layouts the file was first written with; an entity already stored at
    // the object's current body length (or link count) was written back in
    // the current layout and is not widened again.
    virtual void VERSION_CONTROL(Otype object_type, std::uint32_t nPdataSize, std::uint32_t nPptrsSize);
    // Reads the entity's links and loads the linked objects, depth first. The
    // next node of a list node is left not loaded; the last link of a page (its
    // body) is not read.
    virtual void loadLinks();
    // The link count.
    virtual std::int32_t viewLinkCount() const;
    // Called once the object's entity exists, with its data area; empty here.
    virtual void noteEntityCreated(ENTITY_DATA_REF data_ref);
    // Called after its file committed, for each loaded object that asked for
    // it (_askForSaveNotes); empty here.
    virtual void noteSaved(PERS_OBJECT_FILE* file_ptr);
    // TRUE for an object that keeps undo levels of its own (a page cache)
    // that step only when it is unloaded and loaded again: its file's undo
    // and redo then never keep it loaded.
    virtual bool keepsUndoLevels() const noexcept { return false; }

    // ----- Identity

    std::int32_t viewId() const noexcept { return entity_id_; }
    Otype viewClassId() const noexcept { return class_id_; }
    PERS_OBJECT_FILE* viewFile() const noexcept { return file_; }
    bool isAttached() const noexcept { return file_ != nullptr; }
    // Stored body bytes (nPdataSize - 4).
    std::int32_t viewBodyLength() const noexcept { return body_length_; }
    // Link slots of the object (nPptrsSize / 4 - 1), whatever viewLinkCount says.
    std::int32_t viewLinkSlotCount() const noexcept { return link_count_; }
    std::int32_t viewElementCount() const noexcept { return element_count_; }
    std::int16_t viewElementSize() const noexcept { return element_size_; }
    // TRUE when the last VERSION_CONTROL call widened the calling class's part.
    Boolean isConverted() const noexcept { return converted_; }
    // TRUE when the object was detached by its file's unload.
    Boolean isUnloaded() const noexcept { return unloaded_; }
    // Bytes and slots inserted by VERSION_CONTROL so far.
    std::int32_t viewBodyShift() const noexcept { return body_shift_; }
    std::uint8_t viewLinkShift() const noexcept { return link_shift_; }
    // The body length and link count of the entity as last read, written or
    // made by this object; -1 before the object has an entity, and after it
    // took another object's entity. VERSION_CONTROL widens only an entity
    // stored shorter than the current layout, so an object that was written
    // back in the current layout is not widened a second time although the
    // file's schema record still describes the older layout.
    std::int32_t viewStoredBodyLength() const noexcept { return stored_body_length_; }
    std::int32_t viewStoredLinkCount() const noexcept { return stored_link_count_; }

    // ----- Body (offsets count from the start of the body, header included)

    // The body for writing: the object counts as changed (see markChanged). A
    // pointer into the body is good for writing until the object is next
    // written; code that keeps one longer calls markChanged after it writes.
    std::uint8_t* viewBody() noexcept {
        markChanged();
        return body_;
    }
    const std::uint8_t* viewBody() const noexcept { return body_; }
    // The body as last read from or written to the file; null for a large
    // array, which keeps none.
    const std::uint8_t* viewSavedBody() const noexcept { return saved_body_; }
    // Bodies from this size (header included) of objects with elements keep
    // no saved body.
    static constexpr std::uint32_t LARGE_BODY_BYTES = 256u << 10;
    // TRUE for an object whose body change is known by its marks alone.
    Boolean isBodyMarkedOnly() const noexcept { return marks_only_; }

    std::int32_t viewBodyInt32(std::size_t offset) const noexcept { return getI32(body_ + offset); }
    std::int16_t viewBodyInt16(std::size_t offset) const noexcept { return getI16(body_ + offset); }
    std::uint16_t viewBodyUInt16(std::size_t offset) const noexcept { return getU16(body_ + offset); }
    float viewBodyFloat(std::size_t offset) const noexcept {
        const std::uint32_t bits = getU32(body_ + offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    void setBodyInt32(std::size_t offset, std::int32_t value) noexcept {
        markChanged();
        putU32(body_ + offset, value);
    }
    void setBodyInt16(std::size_t offset, std::int16_t value) noexcept {
        markChanged();
        putU16(body_ + offset, value);
    }
    void setBodyUInt16(std::size_t offset, std::uint16_t value) noexcept {
        markChanged();
        putU16(body_ + offset, value);
    }
    // A box stored as four int32: top, left, right, bottom.
    BBOX viewBodyBBox(std::size_t offset) const noexcept {
        return BBOX(viewBodyInt32(offset), viewBodyInt32(offset + 4), viewBodyInt32(offset + 8),
                    viewBodyInt32(offset + 12));
    }
    void setBodyBBox(std::size_t offset, const BBOX& box) noexcept {
        markChanged();
        putU32(body_ + offset, static_cast<std::uint32_t>(box.top));
        putU32(body_ + offset + 4, static_cast<std::uint32_t>(box.left));
        putU32(body_ + offset + 8, static_cast<std::uint32_t>(box.right));
        putU32(body_ + offset + 12, static_cast<std::uint32_t>(box.bottom));
    }
    void setBodyFloat(std::size_t offset, float value) noexcept {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        markChanged();
        putU32(body_ + offset, bits);
    }

    // ----- Links

    // For i from 0: the object in link slot i + 1 (null for no link and for a
    // link not loaded) and whether the slot's entity id (the object's, or 0 or
    // -2 without an object) differs from the id last written for it.
    void viewLinkAt(int i, PERS_OBJECT** object_ptr, Boolean* changed_ptr) const {
        const int slot = i + 1;
        if (!links_ || slot < 1 || slot > link_count_) {
            *object_ptr = nullptr;
            *changed_ptr = FALSE;
            return;
        }
        *object_ptr = links_[slot].object;
        *changed_ptr = slotEntityId(links_[slot]) != ids_written_[i] ? TRUE : FALSE;
    }
    // Link slot 1 to viewLinkSlotCount(). A slot outside that range reads as
    // no link.
    LINK_SLOT viewLinkSlot(int slot) const noexcept {
        if (!links_ || slot < 1 || slot > link_count_) return LINK_SLOT{};
        return links_[slot];
    }
    // The entity id a slot stands for: the object's, else 0 or -2.
    static std::int32_t slotEntityId(const LINK_SLOT& slot) noexcept {
        return slot.object ? slot.object->viewId() : slot.raw;
    }
    // Link slot 1 := object (null: no link).
    void setFirstLink(PERS_OBJECT* object_ptr) noexcept { setLinkAt(1, object_ptr); }
    // Link slot `slot` (1 to viewLinkSlotCount()) := object (null: no link).
    // A slot outside that range is ignored.
    void setLinkAt(int slot, PERS_OBJECT* object_ptr) noexcept;

    // ----- Persistence (used by the object file)

    // The object may now differ from its entity: its file's next write pass
    // visits it. The body setters, the writable viewBody and setLinkAt do it;
    // code that writes the body through a pointer it kept calls it itself.
    void markChanged() noexcept {
        body_marked_ = TRUE;
        if (!changed_) noteChanged();
    }
    // TRUE from a change until the object is next written (a page body always).
    Boolean isMarkedChanged() const noexcept { return changed_; }

    // Gives the object its entity in file under record_id (body length, link
    // count and element values as the object has them), makes file its owner
    // and calls noteEntityCreated. Body and links are written by the file.
    void _createEntity(PERS_OBJECT_FILE* file, std::int32_t record_id);
    // Reads body and links of the object's entity.
    void _readEntity();
    // The saved body := the body; the ids last written := the links' ids.
    // An object marked as leaving (deleted once written) keeps no saved body.
    void _noteWritten();
    void _noteLeaving(Boolean leaving) noexcept { leaving_ = leaving; }
    // TRUE when the stored body or any link's entity id (links 1 to
    // viewLinkCount) differs from the saved state; for a large array, when
    // it was marked since last read or written, or a link's id differs.
    void isModified(Boolean* is_modified_ptr);
    // The unload path of the file: owning file null, unloaded flag set, ids
    // last written zeroed. The object is then deleted and its entity stays.
    void detachFromFile() noexcept;
    // The same for an object deleted right after: the ids last written, which
    // nothing reads again, are left as they are (the unload of a whole file
    // touches no more of each object than its deletion does).
    void detachFromFileToDelete() noexcept;
    // Writes the object through its own file (file when detached), then every
    // object reachable through its loaded link slots, depth first in slot
    // order, each object once.
    void writeTree(PERS_OBJECT_FILE* file);
    // Takes other's owning file and entity id (when other is given): the object
    // then stands for the same entity.
    void adoptEntity(PERS_OBJECT* other) noexcept;
    // Owning file null, entity id 0.
    void forgetEntity() noexcept;

    // ----- The page-body link (the last link slot of a page)

    // Reads the entity's last link and loads that object into the last slot.
    void viewPageBody(PERS_OBJECT** body_ptr);
    // Writes the body object and then this object through the owning file (file
    // when detached), with the body in the last slot.
    void setPageBody(PERS_OBJECT_FILE* file, PERS_OBJECT* body_ptr);
    // Unloads the body object through the owning file; the last slot and its
    // id last written become 0, so the stored link stays.
    void freePageBody();
    // Reads the stored body again (the saved body is not changed).
    void reReadBody();
    // The modified flag of a page body (class id 204): set by isModified when
    // it finds the body changed, cleared when the body is read or written.
    Boolean viewPageBodyModified() const noexcept { return page_body_modified_; }
    void setPageBodyModified(Boolean modified) noexcept { page_body_modified_ = modified; }

    // ----- Raster manager

    // The owning file's raster manager when attached, else the object's own.
    void viewOpRasterMgr(OP_RASTER_MGR** mgr_ptr);
    void setOpRasterMgr(OP_RASTER_MGR* mgr_ptr) noexcept { op_raster_mgr_ = mgr_ptr; }

    // ----- ENTITY_TABLE (see ENTITY_TABLE below)

    // The copy of a source entity. FALSE (copy untouched) when the id is -1,
    // no graph copy runs, or the entity has no copy yet.
    static Boolean findInEntityTable(std::int32_t source_id, ENTITY_COPY* copy_ptr);
    // Records the copy of a source entity. Nothing is recorded for source id
    // -1, without a table, or when the entity already has a copy.
    static void addToEntityTable(std::int32_t source_id, PERS_OBJECT* copy_ptr);
    // After the copied graph has been written: every copy object is replaced by
    // its entity id. A copy that has no entity reports 10000 "dst_entity_id".
    static void updateEntityTable();

protected:
    // The duplicate rule of every persistent class while a graph copy runs.
    // TRUE with the copy when this object's entity already has one (an object
    // of the copy, or its entity loaded from the manager's file); FALSE when
    // the caller builds a new copy and records it with
    // addToEntityTable(viewId(), copy). location is that of the duplicate.
    Boolean _findCopy(OP_RASTER_MGR* manager_ptr, PERS_OBJECT** copy_ptr, const char* location);

    // The whole duplicate rule over _findCopy: the copy of this object as a T.
    // A copy the ENTITY_TABLE holds is answered (*made FALSE; -4304 when it is
    // not a T); otherwise make() builds a new one (null when memory ran out),
    // entered in the table while a graph copy runs (*made TRUE). While a graph
    // copy runs the copy's raster manager becomes manager_ptr. Null after a
    // failure: 1 at location when make() gave nothing or the table could not
    // take the copy (the copy is then deleted).
    template <class T, class MAKE>
    T* _duplicateWith(OP_RASTER_MGR* manager_ptr, Boolean* made, const char* location, MAKE make);

    // Records id as the value last read or written for link slot `slot`
    // (after a link was loaded on demand).
    void _noteLinkRead(int slot, std::int32_t id) noexcept {
        if (ids_written_ && slot >= 1 && slot <= link_count_) ids_written_[slot - 1] = id;
    }
    // The id last read or written for link slot `slot` (0 outside the
    // slots); reads the slot's bookkeeping only, never the linked object.
    std::int32_t viewLinkIdWritten(int slot) const noexcept {
        return ids_written_ && slot >= 1 && slot <= link_count_ ? ids_written_[slot - 1] : LINK_SLOT::NO_LINK;
    }

    // A class that overrides noteSaved calls this in its constructor: only
    // objects that asked are told of their file's commits.
    void _askForSaveNotes() noexcept;

    // Undoes a construction that failed (the failure stays reported): the
    // object leaves its file's loaded objects without touching its entity,
    // returns its buffers and gets entity id and class id -2. A subclass
    // constructor that fails after its base part succeeded calls it, so that
    // deleting the object does not delete the entity it was read from.
    void _failConstruction();

private:
    friend class LOADED_OBJECTS;

    void noteChanged() noexcept;
    // entity_id_ := id, the loaded objects' index kept in step.
    void setEntityId(std::int32_t id) noexcept;
    void readStoredBody();
    void loadLinkInto(std::int32_t i);
    // Link slot i given the stored entity id link (none when 0 or less).
    void loadLinkedObject(std::int32_t i, std::int32_t link);
    void freeBuffers() noexcept;
    void leaveLoadedObjects() noexcept;

    PERS_OBJECT_FILE* file_ = nullptr;
    std::int32_t body_length_ = 0;
    std::int32_t link_count_ = 0;
    std::uint8_t* body_ = nullptr;          // nPdataSize bytes
    LINK_SLOT* links_ = nullptr;            // link count + 1 slots
    std::uint8_t* saved_body_ = nullptr;    // nPdataSize bytes
    std::int32_t* ids_written_ = nullptr;   // link count + 1 ids
    std::size_t block_size_ = 0;            // the one block holding the four buffers
    OP_RASTER_MGR* op_raster_mgr_ = nullptr;
    std::int32_t body_shift_ = 0;
    std::int32_t element_count_ = -1;
    std::int32_t entity_id_ = -1;
    Otype class_id_ = -1;
    std::int16_t element_size_ = -1;
    std::uint8_t link_shift_ = 0;
    std::int32_t stored_body_length_ = -1;  // the entity's, as last known
    std::int32_t stored_link_count_ = -1;
    Boolean unloaded_ = FALSE;
    Boolean converted_ = FALSE;
    Boolean page_body_modified_ = FALSE;
    Boolean block_pooled_ = FALSE;  // the block came from the session's page pool
    Boolean block_zeroed_ = FALSE;  // the block came zeroed from the pool (a large array)
    Boolean marks_only_ = FALSE;    // no saved body: a large array
    Boolean body_marked_ = FALSE;   // marked since last read or written
    std::uint32_t tree_walk_ = 0;  // the last writeTree walk that wrote this object
    Boolean changed_ = FALSE;           // see markChanged
    Boolean wants_save_notes_ = FALSE;  // see _askForSaveNotes
    Boolean leaving_ = FALSE;           // see _noteLeaving
    LOADED_OBJECTS::HOOK loaded_hook_;  // its place in its file's loaded objects
};

// ENTITY_TABLE: the process-wide table (source entity id -> copy) that exists
// only while a graph of persistent objects is copied from one file into
// another, so that an object shared in the source is copied once. The code
// that copies a graph creates it, runs the duplicates, writes the copies,
// calls PERS_OBJECT::updateEntityTable and destroys it; code that copies
// objects outside such a copy suspends it for its duration.
class ENTITY_TABLE {
public:
    // Starts a graph copy with room for entity_count sources (the entities the
    // source file's store has created); the table grows when needed. Reports 1
    // at "ENTITY_TABLE::create( long entity_count )" when it cannot be had. A
    // table already present is replaced.
    static void create(std::int32_t entity_count);
    // Ends the graph copy: the table is deleted.
    static void destroy() noexcept;
    // The present table, null when no graph copy runs.
    static ENTITY_TABLE* viewCurrent() noexcept { return current_; }
    // Installs a table (null: none); used to suspend and restore a table.
    static void setCurrent(ENTITY_TABLE* table) noexcept { current_ = table; }

    // Sources recorded.
    std::int32_t viewCount() const noexcept { return entries_.viewCount(); }

    ~ENTITY_TABLE() = default;
    ENTITY_TABLE(const ENTITY_TABLE&) = delete;
    ENTITY_TABLE& operator=(const ENTITY_TABLE&) = delete;

private:
    friend class PERS_OBJECT;

    struct ENTRY {
        std::int32_t copy_id;  // the copy's entity id once object is null
        PERS_OBJECT* object;   // the copy object; null once converted to its id
    };

    ENTITY_TABLE() = default;

    static ENTITY_TABLE* current_;
    ENTITY_ID_MAP<ENTRY> entries_;  // by source entity id
};

template <class T, class MAKE>
T* PERS_OBJECT::_duplicateWith(OP_RASTER_MGR* manager_ptr, Boolean* made, const char* location, MAKE make) {
    ENGINE_ROUTINE;
    *made = FALSE;
    T* copy = nullptr;
    PERS_OBJECT* found = nullptr;
    if (_findCopy(manager_ptr, &found, location)) {
        copy = dynamic_cast<T*>(found);
        if (!copy) {
            reportError(PERS_UNEXPECTED_CLASS, MSG_PERS_UNEXPECTED_CLASS, location);
            return nullptr;
        }
    } else {
        if (statusFailed()) return nullptr;
        copy = make();
        if (copy && statusFailed()) {
            delete copy;
            copy = nullptr;
            clearError();
        }
        if (!copy) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            return nullptr;
        }
        if (ENTITY_TABLE::viewCurrent()) {
            addToEntityTable(viewId(), copy);
            if (statusFailed()) {
                clearError();
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
                delete copy;
                return nullptr;
            }
        }
        *made = TRUE;
    }
    if (ENTITY_TABLE::viewCurrent()) copy->setOpRasterMgr(manager_ptr);
    return copy;
}

// Suspends the present ENTITY_TABLE for the scope of a copy that is not part
// of the graph copy, and restores it afterwards.
class ENTITY_TABLE_SUSPENSION {
public:
    ENTITY_TABLE_SUSPENSION() noexcept : saved_(ENTITY_TABLE::viewCurrent()) { ENTITY_TABLE::setCurrent(nullptr); }
    ~ENTITY_TABLE_SUSPENSION() { ENTITY_TABLE::setCurrent(saved_); }
    ENTITY_TABLE_SUSPENSION(const ENTITY_TABLE_SUSPENSION&) = delete;
    ENTITY_TABLE_SUSPENSION& operator=(const ENTITY_TABLE_SUSPENSION&) = delete;

private:
    ENTITY_TABLE* saved_;
};

// The change record a key-frame pass hands to the key-frame tests (isNewerIn
// of the operations, effects and shapes): an item word of the caller's and a
// word of change bits, which the objects asked set (bit value 2: the opacity
// changed).
struct CHANGE_RECORD {
    std::int32_t item = 0;
    std::uint32_t change_bits = 0;
};
inline constexpr std::uint32_t CHANGE_BIT_OPACITY = 2;
