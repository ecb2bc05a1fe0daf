// PERS_OBJECT_FILE: a file of persistent objects kept in an entity store.
//
// The object file sits on one entity store (SM_FILE), which it owns or shares
// with another object file (a view at a checkpoint), and adds: a 20-byte header
// that marks the file as an object file, room for the header of the file's
// kind, the table of the objects now in memory (the loaded objects), the
// mapping from class ids to the record ids under which entities are created,
// the file's schema record (PERS_OBJECT_TABLE) against which older object
// layouts are widened, and the file's transactions. Objects are looked up by
// entity id and built by the class-id factory when they are not yet loaded.
//
// File layout (absolute offsets, little-endian):
//     0   66  container header ("Q418FILE")
//    66   76  entity-store header ("SMFILE")
//   142   20  object-file header: "PERSOBJECTFILE" and two NUL bytes, then
//             the 32-bit version 1
//   162    .  the kind's header (a kind name padded with NULs, then a 32-bit
//             version 1), read and written by offset and length only
//  1024    .  the store's pages
//
// This header also holds what a persistent object asks of the file that owns
// it: its table of loaded objects, loading an object by entity id, writing and
// unloading objects, deleting an entity, the stored layouts of the file's
// schema record, and the entity reads and the entity creation of its store.
// Those operations are virtual so that a file kept elsewhere (a test's
// in-memory file, built with the protected constructor) can stand in for the
// store. Every entity read goes through the file's version (the current
// version unless the file is a view at a checkpoint).
//
// Stored values are 32-bit: entity ids, link values (an entity id, 0 for no
// link), body lengths, link counts and element counts; element sizes are
// 16-bit.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"

class PERS_OBJECT;
class PERS_OBJECT_TABLE;
class LOADED_OBJECTS;
class OP_RASTER_MGR;
class PAGE_CACHE;
class PAGE_CACHE_LIST;
class PIX_STORE;
class SM_FILE;
class VL_PATH;

inline constexpr Status_Code PERS_NOT_OBJECT_FILE = -5201;
inline constexpr Status_Code PERS_INVALID_FILE_VERSION = -5202;
// A modified object read from a stored layout larger than its own: a write
// would cut the entity and corrupt it.
// An object of no stored class (a transient or in-memory object) asked to
// become an entity: it could be written but never read back.
inline constexpr Status_Code PERS_CLASS_NOT_STORABLE = -5205;
inline constexpr const char* MSG_PERS_CLASS_NOT_STORABLE =
    "An object of no stored class cannot be written to a file";
inline constexpr Status_Code PERS_LAYOUT_NOT_WRITABLE = -5204;
inline constexpr const char* MSG_PERS_LAYOUT_NOT_WRITABLE =
    "An object read from a larger stored layout cannot be written back to this file";

// The object-file header: its length and where it stands in the file, and
// where the kind's header begins.
inline constexpr std::int32_t PERS_FILE_HEADER_SIZE = 20;
inline constexpr std::int32_t PERS_FILE_HEADER_OFFSET = 142;
inline constexpr std::int32_t PERS_KIND_HEADER_OFFSET = 162;
inline constexpr std::int32_t PERS_FILE_VERSION = 1;
// Entries of the record-id tables the kinds install.
inline constexpr std::int32_t PERS_RECORD_ID_TABLE_SIZE = 500;

// Where an entity's data area lies among the container's pages: the page
// number and the offset in 32-bit words within that page.
struct ENTITY_DATA_REF {
    std::uint16_t page = 0;
    std::uint16_t word_offset = 0;
};

class PERS_OBJECT_FILE {
public:
    // A file on its own entity store at path (made, not opened). Out of
    // memory: 1 at "PERS_OBJECT_FILE::PERS_OBJECT_FILE( vchar * )".
    explicit PERS_OBJECT_FILE(VL_PATH* path);
    // A view sharing other's entity store and record-id table; the caller
    // sets its version with viewCkptVersion (until then it reads the viewed
    // version). Out of memory: 1 at "PERS_OBJECT_FILE::PERS_OBJECT_FILE()".
    explicit PERS_OBJECT_FILE(PERS_OBJECT_FILE* other);
    // Unloads every object (nothing is written), releases the kept page
    // caches, and deletes the store when it owns it.
    virtual ~PERS_OBJECT_FILE();
    PERS_OBJECT_FILE(const PERS_OBJECT_FILE&) = delete;
    PERS_OBJECT_FILE& operator=(const PERS_OBJECT_FILE&) = delete;

    // ----- Files

    // Creates the store with an application area of applHdrLen + 20 bytes and
    // writes the object-file header; counts one open for editing. A kind then
    // writes its header and its root object and commits, and calls destroy
    // when any of that failed.
    void create(std::int32_t applHdrLen);
    // Opens the store and checks the object-file header; on failure the store
    // is closed again.
    void open(Boolean for_browsing_only);
    // The close that leaves at most one open of each kind unloads every object
    // first.
    void close(Boolean for_browsing_only);
    virtual void releaseIfClosed();
    virtual Boolean isOpen();
    virtual Boolean isOpenForEditing();
    // -5201 "The file  is not a pers object file", -5202 "The version of the
    // file  is not a valid one" at "PERS_OBJECT_FILE::_validate( )".
    void _validate();
    // The kind's area: offsets count from file offset 162.
    void readApplHeader(std::int32_t offset, std::int32_t length, void* buffer);
    void writeApplHeader(std::int32_t offset, std::int32_t length, const void* buffer);
    // Bytes at an absolute offset of a file that is not open.
    static void readApplHeaderOfPath(std::int32_t offset, std::int32_t length, void* buffer, VL_PATH* path);
    // TRUE for an entity-store file whose bytes at 142 begin "PERSOBJECTFILE".
    static Boolean isPersObjectFile(VL_PATH* path);
    // Unload every object, delete the store's file (remove: the store should
    // not be open; destroy: it should), both open counts 0.
    void remove();
    void destroy();
    // Deletes the given object file (a view), when one is given.
    static void deleteFile(PERS_OBJECT_FILE* file);

    SM_FILE* viewStore() const noexcept { return store_; }

    // ----- Objects

    void setRecordIdTable(std::int32_t count, const std::int32_t* table) noexcept;
    // Entry class_id - 1 of the record-id table.
    void recordIdOf(Otype class_id, std::int32_t* record_id) const noexcept;
    // The class id whose entry holds record_id, -1 when none does.
    void classIdOf(std::int32_t record_id, std::int32_t* class_id) const noexcept;

    // The objects of this file now in memory, in the order in which they were
    // loaded or added, indexed by entity id, with the changed ones apart; the
    // file owns the set. A persistent object joins it in its constructor
    // (before it reads its entity) and leaves it when it is destroyed.
    virtual LOADED_OBJECTS* viewLoadedObjects();

    // The loaded object with that entity id; otherwise the object is built from
    // its entity by the class-id factory (it joins the loaded objects and loads
    // what it links to in its constructor). Element values that ask for more
    // than the entity stores are refused as a damaged file.
    virtual void viewObject(std::int32_t id, PERS_OBJECT** object_ptr);
    // The store's root entity as an object.
    void viewRoot(PERS_OBJECT** object_ptr);
    // Gives a detached object an entity and adds it to the loaded objects.
    // Out of memory (1 at "PERS_OBJECT_FILE::addObject( )" when the loaded
    // objects cannot take it): the object stays detached, its owner's.
    void addObject(PERS_OBJECT* object_ptr);
    // Makes the object the store's root entity (a detached one gets an entity
    // first, without joining the loaded objects: callers add it before).
    void setRoot(PERS_OBJECT* object_ptr);

    // The class-id factory: builds the object of entity id of this file as an
    // object of class_id, with the entity's two element values. The object
    // joins the loaded objects and loads what it links to in its constructor.
    // Class id 205 yields null and no failure. A class id that no class has
    // reports -5200 "Object type not known"; a class id whose class this
    // program does not build reports -5200 with the id and the class named.
    // Allocation failure reports 1; a failing constructor passes its failure
    // on and the object built so far is deleted. On failure the output is
    // left untouched.
    void constructPersObject(Otype class_id, PERS_OBJECT** object_ptr, std::int32_t id,
                             std::int32_t element_count, std::int16_t element_size);

    // Writes one object of this file. A detached object first gets an entity
    // and joins the loaded objects. Then, when the object is modified: every
    // changed link that holds a detached object gives that object an entity
    // (it joins the loaded objects, so a pass over them writes it too); every
    // changed link is written as the linked object's entity id (0 for none);
    // the stored body is written when the body length is above 0; and
    // PERS_OBJECT::_noteWritten records the new saved state. A modified object
    // widened on load from an older, shorter layout first gives its entity the
    // current body length and link count (SM_FILE::resizeEntity), so it is
    // written in the current layout; one read from a larger stored layout is
    // refused with -5204 and nothing of it is written.
    virtual void writeObject(PERS_OBJECT* object_ptr);
    // The write of a loaded object.
    void flushObject(PERS_OBJECT* object_ptr);
    // writeObject, then the object leaves the loaded objects, is detached
    // (PERS_OBJECT::detachFromFile) and deleted; its entity stays.
    virtual void unloadObject(PERS_OBJECT* object_ptr);
    // Writes every loaded object, also those that writes attach on the way.
    void flushObjects();
    // Deletes every loaded object, keeping the entities; nothing is written.
    void unloadObjects();
    void flushAndUnload();

    // Deletes the object's entity from the store. Called by the destructor of
    // an attached object, after the object has left the loaded objects.
    virtual void removeEntity(PERS_OBJECT* object_ptr);

    // ----- Transactions

    // Writes every changed object, commits the store, lets every loaded object
    // note the save and commits what that wrote. A commit with nothing changed
    // leaves the file's bytes as they are.
    virtual void commit();
    virtual void softCommit();
    // Warns "The file is not acquired" when nothing is open for editing, then
    // rolls the store back and unloads every object.
    virtual void rollback();
    void softRollback();
    // Objects are unloaded and built again from the entities of the new level
    // on their next viewObject. An undo or redo that changes no entity (the
    // level reached shows the same pages and header: a step that changed
    // only pixel stores kept elsewhere) keeps the loaded objects, and every
    // pointer to them, when none of them waits for a write and none keeps
    // undo levels of its own (keepsUndoLevels): they already are what the
    // level reached holds.
    virtual void undo(Boolean* done);
    virtual void redo(Boolean* done);
    // Counts the unloads of every loaded object: a holder of pointers into
    // the objects knows from it whether they are still there.
    std::uint64_t viewUnloadCount() const noexcept { return unloads_; }
    virtual void undoAll();
    virtual void redoAll();
    // A page cache kept for that entity's raster while it was unloaded, handed
    // over (and off the list) when there is one.
    Boolean takePageCache(std::int32_t entity_id, PAGE_CACHE** cache_ptr);
    // Keeps a raster's page cache while its object is unloaded (the cache's
    // owner id := the entity id); FALSE when the file keeps no caches.
    Boolean keepPageCache(std::int32_t entity_id, PAGE_CACHE* cache);

    // ----- Checkpoints and versions (forwarded to the store)

    void checkpoint(const char* name, char* out_name, Boolean* created);
    void shiftToCkpt(const char* name);
    void shiftToLatestCkpt();
    // Begins an undo step: the changed loaded objects are written first (a
    // change made before the step belongs to the level before it), then the
    // store's soft commit opens the next page-cache level of its container
    // and copies the application headers into it. Called before each change
    // that one undo takes back; loaded objects and kept page caches stay
    // loaded. The store's failures pass through (a store that is not open
    // for editing refuses).
    void beginUndoLevel();
    // This file's version := the version of the named checkpoint.
    void viewCkptVersion(const char* name);
    Boolean isAtLatestCkpt();
    std::int32_t viewVersionNumber() const noexcept { return version_; }
    std::int32_t viewFileType();
    void setFileType(std::int32_t type);
    // Schema versions: current := 3 (1); answers the stored version, 0 without
    // schema record. viewVersion leaves both untouched without one.
    std::int16_t viewMajorVersion(std::int16_t* current);
    std::int16_t viewMinorVersion(std::int16_t* current);
    void viewVersion(std::int16_t* major, std::int16_t* minor);

    // ----- The root object of pictures and operation-list files

    // Bit 0 of the 32-bit flags at body offset 100 of the root object: the
    // file's last operation layer is an overlay. FALSE when the root has no
    // such field.
    Boolean hasOverlay();
    // Sets the bit when flag is TRUE; once set it stays set.
    virtual void setOverlay(Boolean flag);
    // Link 17 of the root object (the snapshot list).
    void viewSnapshotList(PERS_OBJECT** list_ptr);
    // The last member of the list in link 2 of the root object (the current
    // operation-layer list); null when that list is empty.
    void viewCurrentOpLayerList(PERS_OBJECT** list_ptr);

    // ----- What only some kinds do (-3 "Invalid invocation of the method" here)

    virtual void viewOpRasterDirName(VL_PATH** path_ptr);
    virtual void viewTmpStore(PIX_STORE** store_ptr);
    virtual void viewThumbNail(PIX_STORE** store_ptr);
    virtual void viewClipDataDir(std::int32_t index, char* folder);
    virtual void viewMaskDataDir(std::int32_t index, char* folder);
    // The file's raster manager; null for a plain object file.
    virtual void viewOpRasterMgr(OP_RASTER_MGR** mgr_ptr) { *mgr_ptr = nullptr; }

    // ----- Schema

    // The file's schema record once loaded; null when the file has none. A
    // schema record sets itself here when it is loaded (before it widens its
    // own layout) and clears itself when it goes.
    virtual PERS_OBJECT_TABLE* viewSchema() { return schema_; }
    virtual void setSchema(PERS_OBJECT_TABLE* schema_ptr) { schema_ = schema_ptr; }

    // The layout that the file's schema record gives for a class id: its body
    // size (the 4-byte in-memory header included) and its link count, both 0
    // for a class the record does not know. Answers FALSE, leaving the outputs
    // untouched, when the file has no schema record.
    virtual Boolean viewStoredLayout(Otype class_id, std::uint16_t* body_size_ptr, std::uint8_t* link_count_ptr);

    // ----- Entities, at this file's version

    // The stored body length, link count and element values of an entity.
    virtual void viewEntityAttr(std::int32_t id, std::int32_t* body_length_ptr, std::int32_t* link_count_ptr,
                                std::int32_t* element_count_ptr, std::int16_t* element_size_ptr);
    // Copies the stored body of an entity into body_ptr: its body length in
    // bytes, but never more than capacity bytes.
    virtual void viewEntityStamp(std::int32_t id, void* body_ptr, std::int32_t capacity);
    // Stored link i (from 1) of an entity: an entity id, 0 for none.
    virtual void viewLink(std::int32_t id, std::int32_t i, std::int32_t* link_ptr);
    // Stored links first to first + count - 1 of an entity, read at once
    // (through viewLink, one by one, for a file kept elsewhere).
    void viewLinks(std::int32_t id, std::int32_t first, std::int32_t count, std::int32_t* links_ptr);
    // The reference of an entity's data area.
    virtual void viewEntityDataRef(std::int32_t id, ENTITY_DATA_REF* address_ptr);
    // A new entity under the record id with these sizes and element values;
    // hands back its id and the reference of its data area.
    virtual void createEntity(std::int32_t record_id, std::int32_t body_length, std::int32_t link_count,
                              std::int32_t element_count, std::int16_t element_size, std::int32_t* id_ptr,
                              ENTITY_DATA_REF* address_ptr);
    // The version at which an entity was last written; answers whether that
    // record is not deleted.
    Boolean viewEntityVersion(std::int32_t id, std::int32_t* written);
    // The versions at which an entity was last written as two files (the
    // key frames of an interpolation) see it. FALSE, with nothing reported,
    // when a file is missing or does not hold the entity (or holds it
    // deleted); any other failure stays reported.
    static Boolean viewEntityVersions(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, std::int32_t id,
                                      std::int32_t* v_from, std::int32_t* v_to);
    // The two key frames an interpolation goes between: the objects of the
    // entity in both files, when the first file's version of it comes before
    // the second's and both are of class T. FALSE otherwise (a failure of
    // reading them stays reported).
    template <class T>
    static bool viewKeyFrames(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, std::int32_t id, const T** a,
                              const T** b) {
        *a = nullptr;
        *b = nullptr;
        if (!first || !second) return false;
        std::int32_t v_first = 0, v_second = 0;
        if (!viewEntityVersions(first, second, id, &v_first, &v_second) || v_first >= v_second) return false;
        PERS_OBJECT* one = nullptr;
        PERS_OBJECT* two = nullptr;
        first->viewObject(id, &one);
        if (!statusFailed()) second->viewObject(id, &two);
        if (statusFailed()) return false;
        *a = dynamic_cast<const T*>(one);
        *b = dynamic_cast<const T*>(two);
        return *a && *b;
    }

protected:
    // A file without an entity store, for files that keep their entities
    // elsewhere and override the entity operations.
    PERS_OBJECT_FILE();

private:
    bool makeLists(const char* location);
    void _writeObject(PERS_OBJECT* object_ptr, bool add_new);
    void _loadObject(std::int32_t id, PERS_OBJECT** object_ptr);
    void _unloadAll();
    void _unloadKeepingCaches();
    void stepLevel(bool back, Boolean* done);

    LOADED_OBJECTS* loaded_ = nullptr;
    const std::int32_t* record_ids_ = nullptr;
    PAGE_CACHE_LIST* page_caches_ = nullptr;
    std::int32_t record_id_count_ = 0;
    std::int32_t version_ = -1;
    std::int32_t edit_opens_ = 0;
    std::int32_t opens_ = 0;
    SM_FILE* store_ = nullptr;
    Boolean owns_store_ = FALSE;
    PERS_OBJECT_TABLE* schema_ = nullptr;
    std::int32_t load_depth_ = 0;  // nested loads under way
    std::uint64_t unloads_ = 0;
};
