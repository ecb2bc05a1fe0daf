// Round trips of persistent geometry objects through a real object file: the
// objects are written and committed, the file is closed, and a new object file
// on the same path loads them again by entity id through the class-id factory.
// The stored body bytes (the body without its in-memory header) are compared
// with bytes laid out by hand at the documented offsets.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/storage/sm_file.h"
#include "support/session_test.h"
#include "support/stored_bytes.h"

// The stored body of an object: its body from offset 4.
inline std::vector<std::uint8_t> storedBody(const PERS_OBJECT* object) {
    const std::uint8_t* body = object->viewBody();
    return std::vector<std::uint8_t>(body + 4, body + 4 + object->viewBodyLength());
}

// A new object file at the path holding only its object table (kept open).
inline void createObjectFile(PERS_OBJECT_FILE& file) {
    file.create(20);
    file.addObject(new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID)));
}

// A committed object file at the path holding only its object table (closed):
// a key-frame version in which no object of a test exists.
inline void writeEmptyObjectFile(VL_PATH& path) {
    PERS_OBJECT_FILE file(&path);
    createObjectFile(file);
    file.commit();
    file.close(FALSE);
}

// The files of a key-frame test opened for reading, and closed again.
template <class... FILES>
void openKeyFrameFiles(FILES&... files) {
    (files.open(FALSE), ...);
}
template <class... FILES>
void closeKeyFrameFiles(FILES&... files) {
    (files.close(FALSE), ...);
}

// Two key-frame versions of one object: the file at `later` holds the
// object make(file) built, committed; `first` is a copy of it; then `later`
// takes a checkpoint and change(object) is committed there. Answers the
// object's entity id (0 after a failure).
template <class MAKE, class CHANGE>
std::int32_t writeKeyFramePair(VL_PATH& first, VL_PATH& later, MAKE make, CHANGE change) {
    std::int32_t id = 0;
    {
        PERS_OBJECT_FILE file(&later);
        createObjectFile(file);
        PERS_OBJECT* object = make(&file);
        file.addObject(object);
        file.commit();
        id = object->viewId();
        file.close(FALSE);
    }
    std::filesystem::copy_file(later.viewString(), first.viewString());
    PERS_OBJECT_FILE file(&later);
    file.open(FALSE);
    char name[64] = {};
    Boolean created = FALSE;
    file.checkpoint("keyframe 2", name, &created);
    PERS_OBJECT* object = nullptr;
    file.viewObject(id, &object);
    if (object) change(object);
    file.commit();
    file.close(FALSE);
    return statusFailed() || !object ? 0 : id;
}

class ObjectRoundTripTest : public SessionFileTest {
protected:
    // Writes the objects (detached, owned by the test until then) into a new
    // object file, commits and closes it; answers their entity ids.
    std::vector<std::int32_t> writeObjects(const std::string& name, const std::vector<PERS_OBJECT*>& objects) {
        return writeObjectsMadeBy(name, [&](PERS_OBJECT_FILE*) { return objects; });
    }
    // The same for objects that make(file) builds once the file exists (a
    // vector of pointers to persistent objects).
    template <class MAKE>
    std::vector<std::int32_t> writeObjectsMadeBy(const std::string& name, MAKE make) {
        std::vector<std::int32_t> ids;
        path_ = std::make_unique<VL_PATH>(pathOf(name));
        PERS_OBJECT_FILE file(path_.get());
        file.create(20);
        EXPECT_NO_FAILURE();
        file.addObject(new PERS_OBJECT_TABLE(
            PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID)));
        const auto objects = make(&file);
        for (PERS_OBJECT* object : objects) file.addObject(object);
        file.commit();
        EXPECT_NO_FAILURE();
        for (PERS_OBJECT* object : objects) ids.push_back(object->viewId());
        file.close(FALSE);
        EXPECT_NO_FAILURE();
        return ids;
    }

    // Opens the file again in a new object file (kept until the test ends).
    PERS_OBJECT_FILE* reopen() {
        reopened_ = std::make_unique<PERS_OBJECT_FILE>(path_.get());
        reopened_->open(FALSE);
        EXPECT_NO_FAILURE();
        return reopened_.get();
    }

    // The entity id of the file opened again, loaded as a T (null, with a
    // test failure, when it cannot be loaded or is another class).
    template <class T>
    T* readBack(std::int32_t id) {
        PERS_OBJECT* object = nullptr;
        reopen()->viewObject(id, &object);
        EXPECT_NO_FAILURE();
        T* loaded = dynamic_cast<T*>(object);
        EXPECT_NE(loaded, nullptr);
        return loaded;
    }

    // A file written by an older, shorter layout of one class: its schema
    // records class_size for the class (the body's header counted), and one
    // entity of the class holds the stored bytes and links 1, 2, ... to the
    // linked objects (added to the file first, owned by it). Answers the
    // entity's id; readOlder loads it.
    std::int32_t writeOlderEntity(const std::string& name, Otype class_id, std::uint16_t class_size,
                                  const std::vector<std::uint8_t>& stored,
                                  const std::vector<PERS_OBJECT*>& linked = {}) {
        std::int32_t id = 0;
        path_ = std::make_unique<VL_PATH>(pathOf(name));
        PERS_OBJECT_FILE file(path_.get());
        file.create(20);
        EXPECT_NO_FAILURE();
        auto* schema =
            new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
        schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (class_id - 1), class_size);
        file.addObject(schema);
        for (PERS_OBJECT* object : linked) file.addObject(object);
        ENTITY_DATA_REF ref;
        file.createEntity(class_id, static_cast<std::int32_t>(stored.size()), static_cast<std::int32_t>(linked.size()),
                          -1, -1, &id, &ref);
        file.viewStore()->setStamp(id, stored.data());
        for (std::size_t i = 0; i < linked.size(); ++i)
            file.viewStore()->setLink(id, static_cast<std::int32_t>(i + 1), linked[i]->viewId());
        file.commit();
        EXPECT_NO_FAILURE();
        older_schema_id_ = schema->viewId();
        file.close(FALSE);
        EXPECT_NO_FAILURE();
        return id;
    }
    // The entity of writeOlderEntity's file, loaded after the file's schema
    // as a T (null, with a test failure, when it cannot be loaded).
    template <class T>
    T* readOlder(std::int32_t id) {
        PERS_OBJECT* object = nullptr;
        PERS_OBJECT_FILE* file = reopen();
        file->viewObject(older_schema_id_, &object);
        EXPECT_NO_FAILURE();
        file->viewObject(id, &object);
        EXPECT_NO_FAILURE();
        T* loaded = dynamic_cast<T*>(object);
        EXPECT_NE(loaded, nullptr);
        return loaded;
    }

    // A later key frame: the file at path is opened, a checkpoint begins,
    // edit(object) changes the entity id, and the file is committed and
    // closed, so the entity's version there is later than in a copy taken
    // before.
    template <class EDIT>
    void writeLaterKeyFrame(VL_PATH& path, std::int32_t id, EDIT edit) {
        PERS_OBJECT_FILE file(&path);
        file.open(FALSE);
        char name[64] = {};
        Boolean created = FALSE;
        file.checkpoint("keyframe 2", name, &created);
        PERS_OBJECT* object = nullptr;
        file.viewObject(id, &object);
        EXPECT_NE(object, nullptr);
        if (object) edit(object);
        file.commit();
        EXPECT_NO_FAILURE();
        file.close(FALSE);
    }

    // A key-frame test of one object: its two versions written
    // (writeKeyFramePair over "first.pof" and "later.pof" of the test's
    // folder), both opened, the object of the first loaded as a T and handed
    // to check(object, from, to). A check that takes a fourth file is given
    // "empty.pof" too, a version without the object (writeEmptyObjectFile).
    // The files are closed after the check; a failure on the way fails the
    // test and skips the check.
    template <class T, class MAKE, class CHANGE, class CHECK>
    void checkKeyFrames(MAKE make, CHANGE change, CHECK check) {
        constexpr bool WITH_EMPTY =
            std::is_invocable_v<CHECK, T*, PERS_OBJECT_FILE&, PERS_OBJECT_FILE&, PERS_OBJECT_FILE&>;
        VL_PATH later_path = pathOf("later.pof");
        VL_PATH first_path = pathOf("first.pof");
        const std::int32_t id = writeKeyFramePair(first_path, later_path, make, change);
        ASSERT_NE(id, 0);
        ASSERT_NO_FAILURE();
        if constexpr (WITH_EMPTY) {
            VL_PATH empty_path = pathOf("empty.pof");
            writeEmptyObjectFile(empty_path);
            PERS_OBJECT_FILE from(&first_path), to(&later_path), empty(&empty_path);
            openKeyFrameFiles(from, to, empty);
            if (T* loaded = loadedKeyFrame<T>(from, id)) check(loaded, from, to, empty);
            closeKeyFrameFiles(empty, to, from);
        } else {
            PERS_OBJECT_FILE from(&first_path), to(&later_path);
            openKeyFrameFiles(from, to);
            if (T* loaded = loadedKeyFrame<T>(from, id)) check(loaded, from, to);
            closeKeyFrameFiles(from, to);
        }
    }
    // The entity id of an opened key-frame file as a T (null, with a test
    // failure, after a failure or for another class).
    template <class T>
    T* loadedKeyFrame(PERS_OBJECT_FILE& file, std::int32_t id) {
        EXPECT_NO_FAILURE();
        if (statusFailed()) return nullptr;
        PERS_OBJECT* object = nullptr;
        file.viewObject(id, &object);
        T* loaded = dynamic_cast<T*>(object);
        EXPECT_NE(loaded, nullptr);
        return loaded;
    }

    void TearDown() override {
        if (reopened_) {
            reopened_->close(FALSE);
            reopened_.reset();
        }
        SessionFileTest::TearDown();
    }

    std::unique_ptr<VL_PATH> path_;
    std::unique_ptr<PERS_OBJECT_FILE> reopened_;
    std::int32_t older_schema_id_ = 0;
};
