// MEMORY_OBJECT_FILE: an object file whose entity store is a map in memory.
//
// It does what the object file does for its persistent objects (loaded
// objects, load by entity id through the class-id factory (or a constructor a
// test registers with the file), write of changed
// bodies and links, unload, entity deletion, schema layouts) so that the
// persistence of PERS_OBJECT and its subclasses can be tested without disk
// files. The entities are open for inspection: bodies are the stored bytes,
// links the stored 32-bit entity ids.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/loaded_objects.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/core/status_stack.h"

class MEMORY_OBJECT_FILE : public PERS_OBJECT_FILE {
public:
    struct ENTITY {
        std::int32_t record_id = 0;
        std::vector<std::uint8_t> body;   // the stored body bytes
        std::vector<std::int32_t> links;  // link i at [i - 1]; 0 for none
        std::int32_t element_count = -1;
        std::int16_t element_size = -1;
        ENTITY_DATA_REF data_ref;
    };
    // Builds the object of an entity (the file's ImplConstr, the entity id and
    // its element values).
    using FACTORY = std::function<PERS_OBJECT*(PERS_OBJECT_FILE* file, std::int32_t id, std::int32_t element_count,
                                               std::int16_t element_size)>;

    static constexpr Status_Code NO_ENTITY = -4303;
    static constexpr Status_Code UNKNOWN_CLASS = -5200;

    MEMORY_OBJECT_FILE() = default;
    ~MEMORY_OBJECT_FILE() override { unloadObjects(); }

    void registerClass(Otype class_id, FACTORY factory) { factories_[class_id] = std::move(factory); }
    // Gives the file a schema record with this layout for a class id.
    void setStoredLayout(Otype class_id, std::uint16_t body_size, std::uint8_t link_count) {
        has_schema_ = true;
        schema_[class_id] = {body_size, link_count};
    }

    std::map<std::int32_t, ENTITY> entities;
    std::int32_t next_id = 1;
    int objects_built = 0;  // objects made by the factory
    int bodies_written = 0;
    int links_written = 0;

    // Entities the store has created (what a graph copy sizes its table by).
    std::int32_t createdEntityCount() const { return next_id - 1; }
    std::int32_t loadedCount() { return viewLoadedObjects()->viewCount(); }
    bool isLoaded(const PERS_OBJECT* object) { return loaded_.contains(object); }

    // ----- The object file's own operations

    void addObject(PERS_OBJECT* object) {
        ENGINE_ROUTINE;
        object->_createEntity(this, object->viewClassId());
        if (statusFailed()) return;
        loaded_.addAtEnd(object);
    }
    // Writes every changed loaded object, as the object file does, also those
    // that writes attach on the way.
    void flushObjects() {
        ENGINE_ROUTINE;
        loaded_.writeChanged([this](PERS_OBJECT* object) { writeObjectOf(object, true); });
    }
    // Deletes every loaded object, keeping the entities.
    void unloadObjects() {
        ENGINE_ROUTINE;
        while (PERS_OBJECT* object = loaded_.viewFirst()) {
            loaded_.removeObject(object);
            object->detachFromFile();
            delete object;
        }
    }

    // ----- PERS_OBJECT_FILE

    LOADED_OBJECTS* viewLoadedObjects() override { return &loaded_; }

    void viewObject(std::int32_t id, PERS_OBJECT** object_ptr) override {
        ENGINE_ROUTINE;
        Boolean found = FALSE;
        loaded_.findById(id, object_ptr, &found);
        if (found) return;
        const ENTITY* entity = find(id, "MEMORY_OBJECT_FILE::viewObject( )");
        if (!entity) return;
        auto factory = factories_.find(entity->record_id);
        if (factory == factories_.end()) {
            PERS_OBJECT* built = nullptr;
            constructPersObject(entity->record_id, &built, id, entity->element_count, entity->element_size);
            if (statusFailed()) return;
            if (built) ++objects_built;
            *object_ptr = built;
            return;
        }
        PERS_OBJECT* object = factory->second(this, id, entity->element_count, entity->element_size);
        ++objects_built;
        if (statusFailed()) {
            delete object;
            return;
        }
        *object_ptr = object;
    }

    void writeObject(PERS_OBJECT* object) override {
        ENGINE_ROUTINE;
        if (!object->isAttached()) {
            addObject(object);
            if (statusFailed()) return;
        }
        writeObjectOf(object, true);
    }

    void unloadObject(PERS_OBJECT* object) override {
        ENGINE_ROUTINE;
        writeObject(object);
        if (statusFailed()) return;
        loaded_.removeObject(object);
        object->detachFromFile();
        delete object;
    }

    void removeEntity(PERS_OBJECT* object) override { entities.erase(object->viewId()); }

    PERS_OBJECT_TABLE* viewSchema() override { return schema_record_; }
    void setSchema(PERS_OBJECT_TABLE* schema_ptr) override { schema_record_ = schema_ptr; }

    Boolean viewStoredLayout(Otype class_id, std::uint16_t* body_size_ptr, std::uint8_t* link_count_ptr) override {
        if (schema_record_) {
            *body_size_ptr = schema_record_->viewBodySize(class_id);
            *link_count_ptr = schema_record_->viewLinkCountOf(class_id);
            return TRUE;
        }
        if (!has_schema_) return FALSE;
        auto it = schema_.find(class_id);
        *body_size_ptr = it == schema_.end() ? 0 : it->second.first;
        *link_count_ptr = it == schema_.end() ? 0 : it->second.second;
        return TRUE;
    }

    void viewEntityAttr(std::int32_t id, std::int32_t* body_length_ptr, std::int32_t* link_count_ptr,
                        std::int32_t* element_count_ptr, std::int16_t* element_size_ptr) override {
        ENGINE_ROUTINE;
        const ENTITY* entity = find(id, "MEMORY_OBJECT_FILE::viewEntityAttr( )");
        if (!entity) return;
        *body_length_ptr = static_cast<std::int32_t>(entity->body.size());
        *link_count_ptr = static_cast<std::int32_t>(entity->links.size());
        *element_count_ptr = entity->element_count;
        *element_size_ptr = entity->element_size;
    }

    void viewEntityStamp(std::int32_t id, void* body_ptr, std::int32_t capacity) override {
        ENGINE_ROUTINE;
        const ENTITY* entity = find(id, "MEMORY_OBJECT_FILE::viewEntityStamp( )");
        if (!entity) return;
        const std::size_t n = std::min(entity->body.size(), static_cast<std::size_t>(capacity < 0 ? 0 : capacity));
        if (n) std::memcpy(body_ptr, entity->body.data(), n);
    }

    void viewLink(std::int32_t id, std::int32_t i, std::int32_t* link_ptr) override {
        ENGINE_ROUTINE;
        const ENTITY* entity = find(id, "MEMORY_OBJECT_FILE::viewLink( )");
        if (!entity) return;
        *link_ptr = i >= 1 && static_cast<std::size_t>(i) <= entity->links.size() ? entity->links[i - 1] : 0;
    }

    void viewEntityDataRef(std::int32_t id, ENTITY_DATA_REF* address_ptr) override {
        ENGINE_ROUTINE;
        const ENTITY* entity = find(id, "MEMORY_OBJECT_FILE::viewEntityDataRef( )");
        if (entity) *address_ptr = entity->data_ref;
    }

    void createEntity(std::int32_t record_id, std::int32_t body_length, std::int32_t link_count,
                      std::int32_t element_count, std::int16_t element_size, std::int32_t* id_ptr,
                      ENTITY_DATA_REF* address_ptr) override {
        const std::int32_t id = next_id++;
        ENTITY& entity = entities[id];
        entity.record_id = record_id;
        entity.body.assign(static_cast<std::size_t>(body_length), 0);
        entity.links.assign(static_cast<std::size_t>(link_count), 0);
        entity.element_count = element_count;
        entity.element_size = element_size;
        // Data areas stand one page apart, each 3 words into its page.
        entity.data_ref = ENTITY_DATA_REF{static_cast<std::uint16_t>(3 + id), 3};
        *id_ptr = id;
        *address_ptr = entity.data_ref;
    }

private:
    const ENTITY* find(std::int32_t id, const char* location) {
        auto it = entities.find(id);
        if (it != entities.end()) return &it->second;
        reportError(NO_ENTITY, "No record of the object exists", location);
        return nullptr;
    }

    // The write of one object: changed links first attach the detached objects
    // they hold, then links and body go to the entity in the object's current
    // layout.
    void writeObjectOf(PERS_OBJECT* object, bool add_new) {
        ENGINE_ROUTINE;
        Boolean modified = FALSE;
        object->isModified(&modified);
        if (!modified) return;
        auto it = entities.find(object->viewId());
        if (it == entities.end()) {
            reportError(NO_ENTITY, "No record of the object exists", "MEMORY_OBJECT_FILE::writeObject( )");
            return;
        }
        ENTITY& entity = it->second;
        entity.links.resize(static_cast<std::size_t>(object->viewLinkSlotCount()), 0);
        for (int i = 0; i < object->viewLinkSlotCount(); ++i) {
            PERS_OBJECT* linked = nullptr;
            Boolean changed = FALSE;
            object->viewLinkAt(i, &linked, &changed);
            if (!changed) continue;
            if (linked && !linked->isAttached()) {
                linked->_createEntity(this, linked->viewClassId());
                if (statusFailed()) return;
                if (add_new) loaded_.addAtEnd(linked);
            }
            entity.links[static_cast<std::size_t>(i)] = linked ? linked->viewId() : 0;
            ++links_written;
        }
        if (object->viewBodyLength() > 0) {
            const std::uint8_t* body = static_cast<const PERS_OBJECT*>(object)->viewBody() + 4;
            entity.body.assign(body, body + object->viewBodyLength());
            ++bodies_written;
        }
        object->_noteWritten();
    }

    LOADED_OBJECTS loaded_;
    std::map<Otype, FACTORY> factories_;
    bool has_schema_ = false;
    PERS_OBJECT_TABLE* schema_record_ = nullptr;
    std::map<Otype, std::pair<std::uint16_t, std::uint8_t>> schema_;
};
