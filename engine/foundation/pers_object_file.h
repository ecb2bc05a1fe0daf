// PERS_OBJECT_FILE: a file of persistent objects kept in an entity store.
//
// This header holds what a persistent object asks of the file that owns it:
// its table of loaded objects, loading an object by entity id, writing and
// unloading objects, deleting an entity, the stored layouts of the file's
// schema record, and the entity reads and the entity creation of its store.
// The object file implements these over its entity store; every entity read
// goes through the file's version (the current version unless the file is a
// view at a checkpoint).
//
// Stored values are 32-bit: entity ids, link values (an entity id, 0 for no
// link), body lengths, link counts and element counts; element sizes are
// 16-bit.
#pragma once

#include <cstdint>

#include "engine/foundation/engine_types.h"

class PERS_OBJECT;
class PERS_OBJECT_TABLE;
class LOADED_OBJECT_LIST;
class OP_RASTER_MGR;

// Where an entity's data area lies among the container's pages: the page
// number and the offset in 32-bit words within that page.
struct ENTITY_DATA_REF {
    std::uint16_t page = 0;
    std::uint16_t word_offset = 0;
};

class PERS_OBJECT_FILE {
public:
    PERS_OBJECT_FILE() = default;
    virtual ~PERS_OBJECT_FILE() = default;
    PERS_OBJECT_FILE(const PERS_OBJECT_FILE&) = delete;
    PERS_OBJECT_FILE& operator=(const PERS_OBJECT_FILE&) = delete;

    // ----- Objects

    // The objects of this file now in memory, in the order in which they were
    // loaded or added; the file owns the list. A persistent object joins it in
    // its constructor (before it reads its entity) and leaves it when it is
    // destroyed.
    virtual LOADED_OBJECT_LIST* viewLoadedObjects() = 0;

    // The loaded object with that entity id; otherwise the object is built from
    // its entity by the class-id factory (it joins the loaded objects and loads
    // what it links to in its constructor).
    virtual void viewObject(std::int32_t id, PERS_OBJECT** object_ptr) = 0;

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
    // PERS_OBJECT::_noteWritten records the new saved state. The entity takes
    // the object's current body length and link count, so an object widened on
    // load is written back in the current layout.
    virtual void writeObject(PERS_OBJECT* object_ptr) = 0;

    // writeObject, then the object leaves the loaded objects, is detached
    // (PERS_OBJECT::detachFromFile) and deleted; its entity stays.
    virtual void unloadObject(PERS_OBJECT* object_ptr) = 0;

    // Deletes the object's entity from the store. Called by the destructor of
    // an attached object, after the object has left the loaded objects.
    virtual void removeEntity(PERS_OBJECT* object_ptr) = 0;

    // The file's raster manager; null for a plain object file.
    virtual void viewOpRasterMgr(OP_RASTER_MGR** mgr_ptr) { *mgr_ptr = nullptr; }

    // ----- Schema

    // The file's schema record once loaded; null when the file has none. A
    // schema record sets itself here when it is loaded (before it widens its
    // own layout) and clears itself when it goes.
    virtual PERS_OBJECT_TABLE* viewSchema() = 0;
    virtual void setSchema(PERS_OBJECT_TABLE* schema_ptr) = 0;

    // The layout that the file's schema record gives for a class id: its body
    // size (the 4-byte in-memory header included) and its link count, both 0
    // for a class the record does not know. Answers FALSE, leaving the outputs
    // untouched, when the file has no schema record.
    virtual Boolean viewStoredLayout(Otype class_id, std::uint16_t* body_size_ptr,
                                     std::uint8_t* link_count_ptr) = 0;

    // ----- Entities, at this file's version

    // The stored body length, link count and element values of an entity.
    virtual void viewEntityAttr(std::int32_t id, std::int32_t* body_length_ptr, std::int32_t* link_count_ptr,
                                std::int32_t* element_count_ptr, std::int16_t* element_size_ptr) = 0;

    // Copies the stored body of an entity into body_ptr: its body length in
    // bytes, but never more than capacity bytes.
    virtual void viewEntityStamp(std::int32_t id, void* body_ptr, std::int32_t capacity) = 0;

    // Stored link i (from 1) of an entity: an entity id, 0 for none.
    virtual void viewLink(std::int32_t id, std::int32_t i, std::int32_t* link_ptr) = 0;

    // The reference of an entity's data area.
    virtual void viewEntityDataRef(std::int32_t id, ENTITY_DATA_REF* address_ptr) = 0;

    // A new entity under the record id with these sizes and element values;
    // hands back its id and the reference of its data area.
    virtual void createEntity(std::int32_t record_id, std::int32_t body_length, std::int32_t link_count,
                              std::int32_t element_count, std::int16_t element_size, std::int32_t* id_ptr,
                              ENTITY_DATA_REF* address_ptr) = 0;
};
