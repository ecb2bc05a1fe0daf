// The object file on real files: its header and the kind's header byte by
// byte, objects committed and found again by entity id in a new object file,
// older layouts widened on load, commits that change nothing, newer schemas,
// damaged headers, rollback.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/loaded_objects.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/storage/sm_file.h"
#include "support/file_test.h"
#include "support/stored_bytes.h"
#include "support/test_host.h"

namespace {

// The kind header of an operation-list file: the name in 16 bytes, version 1.
std::string kindHeader() {
    std::string h(20, '\0');
    std::memcpy(h.data(), "OP_LIST_FILE", 12);
    h[16] = 1;
    return h;
}

template <class T, class... A>
T* detached(A... args) {
    return new T(args..., PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, T::CLASS_ID));
}

class PersObjectFileTest : public HostFileTest {
protected:
    struct IDS {
        std::int32_t schema = 0, root = 0, array = 0, shorts = 0;
    };

    // A new file with the kind header, a schema record, and a root link array
    // holding a 10 x 4-byte array and a short array; committed and closed.
    IDS createFile(const std::string& name, PERS_OBJECT_TABLE* schema = nullptr) {
        IDS ids;
        VL_PATH p = pathOf(name);
        PERS_OBJECT_FILE file(&p);
        file.create(20);
        const std::string kind = kindHeader();
        file.writeApplHeader(0, 20, kind.data());
        EXPECT_NO_FAILURE();
        if (!schema) schema = detached<PERS_OBJECT_TABLE>();
        file.addObject(schema);
        auto* array = detached<PERSD_ARRAY>(std::int16_t{4}, std::int32_t{10});
        for (int i = 0; i < 40; ++i) array->viewElements()[i] = static_cast<std::uint8_t>(i + 1);
        auto* shorts = detached<PERS_SHORT_ARRAY>(std::int32_t{3});
        std::int16_t v = -7;
        Boolean added = FALSE;
        shorts->addValue(&v, &added);
        auto* root = detached<PERS_LINK_ARRAY>(std::int32_t{2});
        root->setElementAt(0, array);
        root->setElementAt(1, shorts);
        file.addObject(root);
        file.setRoot(root);
        file.commit();
        EXPECT_NO_FAILURE();
        ids = {schema->viewId(), root->viewId(), array->viewId(), shorts->viewId()};
        file.close(FALSE);
        EXPECT_NO_FAILURE();
        return ids;
    }

    // The file's array object (loaded when it is not).
    static PERSD_ARRAY* arrayOf(PERS_OBJECT_FILE& file, const IDS& ids) {
        PERS_OBJECT* object = nullptr;
        file.viewObject(ids.array, &object);
        EXPECT_NO_FAILURE();
        return static_cast<PERSD_ARRAY*>(object);
    }
};

TEST_F(PersObjectFileTest, HeadersAt142And162ByteByByte) {
    createFile("headers.pof");
    ASSERT_NO_FAILURE();
    const std::string b = readFileBytes(folder_ / "headers.pof");
    ASSERT_GE(b.size(), 1024u);
    EXPECT_EQ(b.substr(0, 8), "Q418FILE");
    EXPECT_EQ(get32(b, 24), 76 + 20 + 20) << "application header: store, object file, kind";
    EXPECT_EQ(b.substr(66, 6), "SMFILE");
    EXPECT_EQ(b.substr(142, 16), std::string("PERSOBJECTFILE\0\0", 16));
    EXPECT_EQ(get32(b, 158), 1);
    EXPECT_EQ(b.substr(162, 20), kindHeader());
    EXPECT_EQ(b.substr(182, 1024 - 182), std::string(1024 - 182, '\0'));

    VL_PATH p = pathOf("headers.pof");
    EXPECT_TRUE(PERS_OBJECT_FILE::isPersObjectFile(&p));
    char kind[20] = {};
    PERS_OBJECT_FILE::readApplHeaderOfPath(PERS_KIND_HEADER_OFFSET, 20, kind, &p);
    EXPECT_EQ(std::string(kind, 20), kindHeader());
    EXPECT_NO_FAILURE();
}

TEST_F(PersObjectFileTest, CommittedObjectsAreFoundByEntityIdInANewObjectFile) {
    const IDS ids = createFile("objects.pof");
    ASSERT_NO_FAILURE();
    VL_PATH p = pathOf("objects.pof");
    PERS_OBJECT_FILE file(&p);
    file.open(FALSE);
    ASSERT_NO_FAILURE();
    char kind[20] = {};
    file.readApplHeader(0, 20, kind);
    EXPECT_EQ(std::string(kind, 20), kindHeader());

    PERS_OBJECT* schema = nullptr;
    file.viewObject(ids.schema, &schema);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.viewSchema(), schema);
    std::int16_t current = 0;
    EXPECT_EQ(file.viewMajorVersion(&current), 3);
    EXPECT_EQ(current, 3);

    PERS_OBJECT* root = nullptr;
    file.viewRoot(&root);
    ASSERT_NO_FAILURE();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->viewId(), ids.root);
    auto* links = dynamic_cast<PERS_LINK_ARRAY*>(root);
    ASSERT_NE(links, nullptr);
    auto* array = dynamic_cast<PERSD_ARRAY*>(links->viewElementAt(0));
    auto* shorts = dynamic_cast<PERS_SHORT_ARRAY*>(links->viewElementAt(1));
    ASSERT_NE(array, nullptr);
    ASSERT_NE(shorts, nullptr);
    EXPECT_EQ(array->viewId(), ids.array);
    EXPECT_EQ(array->viewElementCount(), 10);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(array->viewElements()[i], i + 1);
    std::int16_t value = 0;
    shorts->viewValue(&value, 0);
    EXPECT_EQ(value, -7);
    EXPECT_EQ(shorts->viewFillCount(), 1);

    PERS_OBJECT* again = nullptr;
    file.viewObject(ids.array, &again);
    EXPECT_EQ(again, array) << "a loaded object is found, not built again";

    // Rollback unloads; the object is built again from the file.
    array->viewElements()[0] = 99;
    file.rollback();
    ASSERT_NO_FAILURE();
    file.viewObject(ids.array, &again);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(static_cast<PERSD_ARRAY*>(again)->viewElements()[0], 1);
    file.close(FALSE);
    EXPECT_NO_FAILURE();
}

// Undo and redo unload the objects; they are built again from the entities of
// the level reached.
TEST_F(PersObjectFileTest, UndoAndRedoRebuildObjectsFromTheirLevel) {
    const IDS ids = createFile("steps.pof");
    VL_PATH p = pathOf("steps.pof");
    PERS_OBJECT_FILE file(&p);
    file.open(FALSE);
    auto element0 = [&]() -> int {
        PERS_OBJECT* object = nullptr;
        file.viewObject(ids.array, &object);
        EXPECT_NO_FAILURE();
        return object ? static_cast<PERSD_ARRAY*>(object)->viewElements()[0] : -1;
    };
    auto step = [&](std::uint8_t value) {
        PERS_OBJECT* object = nullptr;
        file.viewObject(ids.array, &object);
        ASSERT_NE(object, nullptr);
        static_cast<PERSD_ARRAY*>(object)->viewElements()[0] = value;
        file.flushObjects();
        EXPECT_NO_FAILURE();
    };
    file.softCommit();
    step(50);
    file.softCommit();
    step(60);
    Boolean done = FALSE;
    file.undo(&done);
    EXPECT_TRUE(done);
    EXPECT_EQ(file.viewLoadedObjects()->viewCount(), 0);
    EXPECT_EQ(element0(), 50);
    file.redo(&done);
    EXPECT_TRUE(done);
    EXPECT_EQ(element0(), 60);
    file.close(FALSE);
    EXPECT_NO_FAILURE();
}

// An undo or redo of a step that changed no entity and not the kind's header
// keeps the loaded objects (the same objects, no unload); any other step
// unloads them and the objects read the level reached. A change not written
// when the step is taken is dropped with the objects, as before (and the
// redo of that step, which wrote nothing, keeps them).
TEST_F(PersObjectFileTest, AStepThatChangesNoEntityKeepsTheLoadedObjects) {
    enum class CHANGE { Nothing, KindHeader, Entity, NotWritten, NewEntity };
    const struct CASE {
        const char* name;
        CHANGE change;
        bool kept;       // by the undo
        bool redo_kept;  // by the redo after it
        int redone;      // element 0 after the redo
    } cases[] = {{"nothing", CHANGE::Nothing, true, true, 1},
                 {"kind header", CHANGE::KindHeader, false, false, 1},
                 {"entity", CHANGE::Entity, false, false, 70},
                 {"not written", CHANGE::NotWritten, false, true, 1},
                 {"new entity", CHANGE::NewEntity, false, false, 1}};
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "kept" + std::to_string(n++) + ".pof";
        const IDS ids = createFile(name);
        VL_PATH p = pathOf(name);
        PERS_OBJECT_FILE file(&p);
        file.open(FALSE);
        ASSERT_NO_FAILURE();
        auto array = [&] { return arrayOf(file, ids); };
        auto kind = [&] {
            char bytes[12] = {};
            file.readApplHeader(0, 12, bytes);
            return std::string(bytes, 12);
        };
        PERSD_ARRAY* before = array();
        ASSERT_NE(before, nullptr);
        file.beginUndoLevel();
        ASSERT_NO_FAILURE();
        switch (c.change) {
            case CHANGE::Nothing: break;
            case CHANGE::KindHeader: file.writeApplHeader(0, 12, "HEADER_ONLY!"); break;
            case CHANGE::Entity:
                before->viewElements()[0] = 70;
                file.flushObjects();
                break;
            case CHANGE::NotWritten: before->viewElements()[0] = 80; break;
            case CHANGE::NewEntity: file.addObject(detached<PERS_SHORT_ARRAY>(std::int32_t{2})); break;
        }
        ASSERT_NO_FAILURE();
        const std::uint64_t unloads = file.viewUnloadCount();
        Boolean done = FALSE;
        file.undo(&done);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(done);
        EXPECT_EQ(file.viewUnloadCount() == unloads, c.kept);
        EXPECT_EQ(file.viewLoadedObjects()->viewCount() > 0, c.kept);
        PERSD_ARRAY* undone = array();
        ASSERT_NE(undone, nullptr);
        if (c.kept) {
            EXPECT_EQ(undone, before);
        }
        // Read without a change: a changed object is never kept.
        EXPECT_EQ(std::as_const(*undone).viewElements()[0], 1);
        EXPECT_EQ(kind(), "OP_LIST_FILE");
        const std::uint64_t undone_unloads = file.viewUnloadCount();
        file.redo(&done);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(done);
        EXPECT_EQ(file.viewUnloadCount() == undone_unloads, c.redo_kept);
        EXPECT_EQ(std::as_const(*array()).viewElements()[0], c.redone);
        EXPECT_EQ(kind(), c.change == CHANGE::KindHeader ? "HEADER_ONLY!" : "OP_LIST_FILE");
        file.close(FALSE);
        EXPECT_NO_FAILURE();
    }
}

// Each undo level begun holds one step: the objects and the kind's header as
// they were before it. Beginning a level keeps the loaded objects.
TEST_F(PersObjectFileTest, UndoLevelsBegunBeforeEachChangeTakeItBackWhole) {
    const IDS ids = createFile("levels.pof");
    VL_PATH p = pathOf("levels.pof");
    PERS_OBJECT_FILE file(&p);
    file.beginUndoLevel();  // not open: the store refuses
    EXPECT_EQ(takeCode(), OS_FILE_NOT_OPEN);
    clearError();
    file.open(FALSE);
    ASSERT_NO_FAILURE();
    auto state = [&]() -> std::string {
        PERS_OBJECT* object = nullptr;
        file.viewObject(ids.array, &object);
        EXPECT_NO_FAILURE();
        char kind[20] = {};
        file.readApplHeader(0, 20, kind);
        if (!object) return "?";
        return std::to_string(static_cast<PERSD_ARRAY*>(object)->viewElements()[0]) + " " + std::string(kind, 12);
    };
    auto change = [&](std::uint8_t value, const char* kind_name) {
        file.beginUndoLevel();
        ASSERT_NO_FAILURE();
        PERS_OBJECT* object = nullptr;
        file.viewObject(ids.array, &object);
        ASSERT_NE(object, nullptr);
        const std::int32_t loaded = file.viewLoadedObjects()->viewCount();
        static_cast<PERSD_ARRAY*>(object)->viewElements()[0] = value;
        file.writeApplHeader(0, 12, kind_name);
        file.flushObjects();
        EXPECT_NO_FAILURE();
        EXPECT_EQ(file.viewLoadedObjects()->viewCount(), loaded);
    };
    const std::string original = state();
    EXPECT_EQ(original, "1 OP_LIST_FILE");
    change(50, "FIRST_CHANGE");
    change(60, "SECONDCHANGE");
    EXPECT_EQ(state(), "60 SECONDCHANGE");

    // One undo level (the default): back one step, then to the file as it
    // was opened; redo from there returns to the newest state.
    Boolean done = FALSE;
    file.undo(&done);
    EXPECT_TRUE(done);
    EXPECT_EQ(state(), "50 FIRST_CHANGE");
    file.undo(&done);
    EXPECT_TRUE(done);
    EXPECT_EQ(state(), original);
    file.redo(&done);
    EXPECT_TRUE(done);
    EXPECT_EQ(state(), "60 SECONDCHANGE");
    file.close(FALSE);
    EXPECT_NO_FAILURE();
}

TEST_F(PersObjectFileTest, ACommitWithNothingChangedLeavesTheBytesAsTheyAre) {
    const IDS ids = createFile("same.pof");
    const std::string first = readFileBytes(folder_ / "same.pof");
    VL_PATH p = pathOf("same.pof");
    PERS_OBJECT_FILE file(&p);
    file.open(FALSE);
    PERS_OBJECT* root = nullptr;
    file.viewObject(ids.schema, &root);
    file.viewRoot(&root);
    ASSERT_NO_FAILURE();
    file.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(folder_ / "same.pof"), first);
    file.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(folder_ / "same.pof"), first);
    file.close(FALSE);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(folder_ / "same.pof"), first);
}

// A file written when a page had no size field: its schema record gives the
// page class 8 bytes; the page is widened on load with the new field zeroed,
// and a change to it is written in the current layout. A page stored larger
// than the current layout is read without moving anything and refused on
// write: cut, it would lose what the larger layout holds.
TEST_F(PersObjectFileTest, AnObjectOfAnOlderLayoutIsWidenedOnLoad) {
    struct CASE {
        const char* name;
        std::uint16_t schema_size;
        std::int32_t stored_length;
    } cases[] = {{"older.pof", 8, 4}, {"larger.pof", 16, 12}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t schema_id = 0, page_id = 0;
        {
            VL_PATH p = pathOf(c.name);
            PERS_OBJECT_FILE file(&p);
            file.create(0);
            auto* schema = detached<PERS_OBJECT_TABLE>();
            schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (PAGE::CLASS_ID - 1), c.schema_size);
            file.addObject(schema);
            ENTITY_DATA_REF ref;
            file.createEntity(PAGE::CLASS_ID, c.stored_length, 1, -1, -1, &page_id, &ref);
            const std::uint8_t stored[12] = {42, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0};
            file.viewStore()->setStamp(page_id, stored);
            file.commit();
            ASSERT_NO_FAILURE();
            schema_id = schema->viewId();
            file.close(FALSE);
        }
        const bool larger = c.stored_length > 8;
        VL_PATH p = pathOf(c.name);
        PERS_OBJECT_FILE file(&p);
        file.open(larger ? TRUE : FALSE);
        PERS_OBJECT* object = nullptr;
        file.viewObject(schema_id, &object);
        file.viewObject(page_id, &object);
        ASSERT_NO_FAILURE();
        auto* page = dynamic_cast<PAGE*>(object);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->viewPageNumber(), 42);
        EXPECT_EQ(page->viewPageSize(), larger ? 7 : 0);
        EXPECT_EQ(page->viewBodyShift(), larger ? 0 : 4);
        const std::string before = readFileBytes(folder_ / c.name);
        page->setBodyInt32(PAGE::SIZE_OFFSET, 4096);
        file.writeObject(page);
        if (larger) {
            EXPECT_EQ(takeCode(), PERS_LAYOUT_NOT_WRITABLE);
            file.close(TRUE);
            EXPECT_EQ(readFileBytes(folder_ / c.name), before);
            EXPECT_NO_FAILURE();
            continue;
        }
        file.commit();
        file.close(FALSE);
        ASSERT_NO_FAILURE();
        // Read again: the entity holds the current layout and is not widened a
        // second time, although the schema record still gives the old size.
        file.open(TRUE);
        file.viewObject(schema_id, &object);
        file.viewObject(page_id, &object);
        ASSERT_NO_FAILURE();
        page = dynamic_cast<PAGE*>(object);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->viewPageNumber(), 42);
        EXPECT_EQ(page->viewPageSize(), 4096);
        EXPECT_EQ(page->viewBodyShift(), 0);
        EXPECT_EQ(page->viewStoredBodyLength(), 8);
        file.close(TRUE);
        EXPECT_NO_FAILURE();
    }
}

TEST_F(PersObjectFileTest, ANewerSchemaIsToldBeforeTheSilentFailure) {
    auto* newer = detached<PERS_OBJECT_TABLE>();
    newer->setBodyUInt16(PERS_OBJECT_TABLE::MAJOR_OFFSET, 4);
    const IDS ids = createFile("newer.pof", newer);
    ASSERT_NO_FAILURE();
    VL_PATH p = pathOf("newer.pof");
    PERS_OBJECT_FILE file(&p);
    file.open(TRUE);
    ASSERT_NO_FAILURE();
    host_->messages.clear();
    PERS_OBJECT* object = nullptr;
    file.viewObject(ids.schema, &object);
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    ASSERT_EQ(host_->messages.size(), 1u);
    EXPECT_NE(host_->messages[0].find("newer version"), std::string::npos);
    EXPECT_EQ(object, nullptr);
    file.close(TRUE);
    EXPECT_NO_FAILURE();
}

TEST_F(PersObjectFileTest, DamagedObjectFileHeadersAreRefusedAndTheStoreClosed) {
    createFile("good.pof");
    const std::string good = readFileBytes(folder_ / "good.pof");
    struct CASE {
        const char* name;
        std::size_t at;
        char byte;
        Status_Code code;
        const char* message;
    } cases[] = {
        {"magic.pof", 142, 'X', PERS_NOT_OBJECT_FILE, "The file  is not a pers object file"},
        {"version.pof", 158, 2, PERS_INVALID_FILE_VERSION, "The version of the file  is not a valid one"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = good;
        bad[c.at] = c.byte;
        writeFileBytes(folder_ / c.name, bad);
        VL_PATH p = pathOf(c.name);
        PERS_OBJECT_FILE file(&p);
        file.open(FALSE);
        EXPECT_EQ(statusCode(), c.code);
        EXPECT_STREQ(statusMessage(), c.message);
        EXPECT_STREQ(statusLocation(), "PERS_OBJECT_FILE::_validate( )");
        clearError();
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(file.viewStore()->viewOpenCount(), 0);
    }
}

}  // namespace

namespace {

// Element values that ask for more than the entity stores come from a damaged
// file: refused before anything is allocated for them.
TEST_F(PersObjectFileTest, ElementValuesBeyondTheStoredEntityAreRefused) {
    VL_PATH p = pathOf("elements.pof");
    PERS_OBJECT_FILE file(&p);
    file.create(0);
    ASSERT_NO_FAILURE();
    std::int32_t fits = 0, beyond = 0;
    ENTITY_DATA_REF ref;
    file.createEntity(PERSD_ARRAY::CLASS_ID, 4 + 40, 0, 10, 4, &fits, &ref);
    file.createEntity(PERSD_ARRAY::CLASS_ID, 4 + 40, 0, 40, 4, &beyond, &ref);  // asks for 160 bytes
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    file.viewObject(fits, &object);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(object->viewBodyLength(), 44);
    object = nullptr;
    file.viewObject(beyond, &object);
    EXPECT_EQ(takeCode(), SM_FILE_CORRUPT);
    EXPECT_EQ(object, nullptr);
    file.close(FALSE);
    EXPECT_NO_FAILURE();
}

}  // namespace

namespace {

// A hierarchy whose base gained a field and a link: the base keeps a at 4 and
// now b at 8 and links 1 and 2; the derived class keeps c and d behind it and
// its link 3. The older layout had no b and no link 2. Class ids 3 and 18 are
// registered by no class of the system, so the objects are built here.
class WIDE_BASE : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 3;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 12;
    explicit WIDE_BASE(const ImplConstr& ic) : PERS_OBJECT(ic) {
        ENGINE_ROUTINE;
        if (statusFailed()) return;
        VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    }
};

class WIDE_DERIVED : public WIDE_BASE {
public:
    static constexpr Otype CLASS_ID = 18;
    static constexpr std::uint32_t BODY_SIZE = 20;
    static constexpr std::uint32_t LINK_SIZE = 16;
    WIDE_DERIVED(PERS_OBJECT_FILE* file, std::int32_t id)
        : WIDE_BASE(ImplConstr{file, id, CLASS_ID, BODY_SIZE, LINK_SIZE, -1, -1}) {
        ENGINE_ROUTINE;
        if (statusFailed()) return;
        VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    }
    // a, b, c, d and the entity ids of links 1 to 3, as one text.
    std::string fields() const {
        std::string out;
        for (std::size_t at = 4; at <= 16; at += 4) out += std::to_string(viewBodyInt32(at)) + " ";
        for (int slot = 1; slot <= 3; ++slot) {
            const PERS_OBJECT* linked = viewLinkSlot(slot).object;
            out += std::to_string(linked ? linked->viewId() : 0) + (slot < 3 ? " " : "");
        }
        return out;
    }
};

// Written in the older layout with a checkpoint after it; changed and written
// in the current layout; undo and the checkpoint give the older layout back,
// widened again on load; the file read again gives the current layout as it
// was written, not widened a second time.
TEST_F(PersObjectFileTest, AWidenedObjectIsWrittenInTheCurrentLayout) {
    std::int32_t schema_id = 0, id = 0, first = 0, second = 0;
    {
        VL_PATH p = pathOf("wide.pof");
        PERS_OBJECT_FILE file(&p);
        file.create(0);
        auto* schema = detached<PERS_OBJECT_TABLE>();
        const std::pair<Otype, int> older[] = {{WIDE_BASE::CLASS_ID, 8}, {WIDE_DERIVED::CLASS_ID, 16}};
        for (const auto& [type, size] : older) {
            schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (type - 1), static_cast<std::uint16_t>(size));
            schema->viewBody()[PERS_OBJECT_TABLE::LINKS_OFFSET + static_cast<std::size_t>(type - 1)] =
                static_cast<std::uint8_t>(size / 8);
        }
        file.addObject(schema);
        auto* a1 = detached<PERSD_ARRAY>(std::int16_t{1}, std::int32_t{1});
        auto* a2 = detached<PERSD_ARRAY>(std::int16_t{1}, std::int32_t{2});
        file.addObject(a1);
        file.addObject(a2);
        ENTITY_DATA_REF ref;
        file.createEntity(WIDE_DERIVED::CLASS_ID, 12, 2, -1, -1, &id, &ref);
        const std::uint8_t stored[12] = {11, 0, 0, 0, 33, 0, 0, 0, 44, 0, 0, 0};  // a, c, d
        file.viewStore()->setStamp(id, stored);
        file.viewStore()->setLink(id, 1, a1->viewId());
        file.viewStore()->setLink(id, 2, a2->viewId());
        file.commit();
        char out[64] = {};
        Boolean created = FALSE;
        file.checkpoint("older", out, &created);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(created);
        schema_id = schema->viewId();
        first = a1->viewId();
        second = a2->viewId();
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    const std::string widened = "11 0 33 44 " + std::to_string(first) + " 0 " + std::to_string(second);
    const std::string changed = "11 22 33 45 " + std::to_string(first) + " " + std::to_string(second) + " " +
                                std::to_string(second);
    VL_PATH p = pathOf("wide.pof");
    PERS_OBJECT_FILE file(&p);
    file.open(FALSE);
    // Built before the schema record is loaded, the object does not know where
    // its stored fields belong: it is not widened and may not be written.
    auto* wide = new WIDE_DERIVED(&file, id);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(wide->fields(), "11 33 44 0 " + std::to_string(first) + " " + std::to_string(second) + " 0");
    wide->setBodyInt32(8, 22);
    file.writeObject(wide);
    EXPECT_EQ(takeCode(), PERS_LAYOUT_NOT_WRITABLE);
    file.rollback();
    ASSERT_NO_FAILURE();

    PERS_OBJECT* object = nullptr;
    file.viewObject(schema_id, &object);
    wide = new WIDE_DERIVED(&file, id);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(wide->fields(), widened);
    auto layout = [&](std::int32_t version) {
        std::int32_t length = 0, links = 0, count = 0;
        std::int16_t size = 0;
        file.viewStore()->viewEntityAttr(id, version, &length, &links, &count, &size);
        EXPECT_NO_FAILURE();
        return std::to_string(length) + "/" + std::to_string(links);
    };

    file.softCommit();
    wide->setBodyInt32(8, 22);
    wide->setBodyInt32(16, 45);
    PERS_OBJECT* linked = nullptr;
    file.viewObject(second, &linked);
    wide->setLinkAt(2, linked);
    file.flushObjects();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(layout(-1), "16/3");
    Boolean done = FALSE;
    file.undo(&done);
    ASSERT_TRUE(done);
    EXPECT_EQ(layout(-1), "12/2");
    file.viewObject(schema_id, &object);
    wide = new WIDE_DERIVED(&file, id);
    EXPECT_EQ(wide->fields(), widened);
    file.redo(&done);
    ASSERT_TRUE(done);
    EXPECT_EQ(layout(-1), "16/3");
    file.commit();
    file.close(FALSE);
    ASSERT_NO_FAILURE();

    file.open(TRUE);
    file.viewObject(schema_id, &object);
    wide = new WIDE_DERIVED(&file, id);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(wide->fields(), changed);
    EXPECT_EQ(wide->viewBodyShift(), 0);
    // The checkpoint still holds the older layout.
    std::int32_t older = 0;
    file.viewStore()->viewCkptVersion("older", &older);
    EXPECT_EQ(layout(older), "12/2");
    {
        PERS_OBJECT_FILE view(&file);
        view.viewCkptVersion("older");
        view.viewObject(schema_id, &object);
        auto* then = new WIDE_DERIVED(&view, id);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(then->fields(), widened);
    }
    file.close(TRUE);
    EXPECT_NO_FAILURE();
}


// A commit writes the changed objects in load order whatever order they were
// changed in: after a checkpoint every write copies its entity's area, so the
// places of the copies show the order of the writes. Objects changed in load
// order, in reverse, in a shuffled order with repeats, and with some changed
// again after an object loaded later, end with the same areas.
TEST_F(PersObjectFileTest, ChangedObjectsAreWrittenInLoadOrderWhateverTheOrderOfChange) {
    constexpr std::int32_t COUNT = 24;
    auto areasAfter = [&](const std::string& name, const std::vector<int>& order) {
        VL_PATH p = pathOf(name);
        PERS_OBJECT_FILE file(&p);
        file.create(20);
        std::vector<PERSD_ARRAY*> objects;
        for (std::int32_t k = 0; k < COUNT; ++k) {
            auto* a = detached<PERSD_ARRAY>(std::int16_t{1}, std::int32_t{36 + 8 * (k % 3)});
            a->viewElements()[0] = static_cast<std::uint8_t>(k);
            file.addObject(a);
            objects.push_back(a);
        }
        file.commit();
        char out[64] = {};
        Boolean created = FALSE;
        file.checkpoint("before the changes", out, &created);
        EXPECT_TRUE(created);
        for (int k : order) objects[static_cast<std::size_t>(k)]->viewElements()[1] = 0xA5;
        file.commit();
        EXPECT_NO_FAILURE();
        std::vector<std::uint32_t> areas;
        for (PERSD_ARRAY* a : objects) {
            ENTITY_DATA_REF at;
            file.viewEntityDataRef(a->viewId(), &at);
            areas.push_back(static_cast<std::uint32_t>(at.page) << 16 | at.word_offset);
        }
        EXPECT_NO_FAILURE();
        file.close(FALSE);
        return areas;
    };
    std::vector<int> in_order(COUNT);
    for (int k = 0; k < COUNT; ++k) in_order[static_cast<std::size_t>(k)] = k;
    const std::vector<int> reversed(in_order.rbegin(), in_order.rend());
    std::vector<int> shuffled = in_order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    shuffled.insert(shuffled.end(), {5, 3, 20, 3});
    std::vector<int> again = in_order;
    again.insert(again.begin() + 10, {2, 0});
    const std::vector<std::uint32_t> want = areasAfter("in_order.pof", in_order);
    ASSERT_EQ(want.size(), static_cast<std::size_t>(COUNT));
    EXPECT_EQ(areasAfter("reversed.pof", reversed), want);
    EXPECT_EQ(areasAfter("shuffled.pof", shuffled), want);
    EXPECT_EQ(areasAfter("again.pof", again), want);
}

// Objects made, changed, unloaded, deleted and made again in random order,
// with commits, rollbacks, checkpoints and reopens between: every object reads
// back as last committed (or as last set, before a commit), a deleted one
// reads as deleted, each checkpoint keeps what it held, and a look-up by id
// gives the one loaded object. After each commit nothing waits to be written.
TEST_F(PersObjectFileTest, RandomEditsAcrossCommitsCheckpointsAndReopen) {
    constexpr std::int32_t ELEMENTS = 36;
    using CONTENT = std::map<std::int32_t, std::string>;  // entity id -> element bytes
    std::mt19937 rng(14);
    VL_PATH p = pathOf("random.pof");
    auto file = std::make_unique<PERS_OBJECT_FILE>(&p);
    file->create(20);
    ASSERT_NO_FAILURE();
    CONTENT current, committed;
    std::map<std::string, CONTENT> checkpoints;
    std::set<std::int32_t> made;  // every id ever handed out

    auto elementsOf = [](PERS_OBJECT* o) {
        auto* a = dynamic_cast<PERSD_ARRAY*>(o);
        return a ? std::string(reinterpret_cast<const char*>(std::as_const(*a).viewElements()), ELEMENTS)
                 : std::string("not an array");
    };
    auto pick = [&rng](const CONTENT& c) {
        return std::next(c.begin(), static_cast<long>(rng() % c.size()))->first;
    };
    auto load = [&](PERS_OBJECT_FILE& f, std::int32_t id) {
        PERS_OBJECT* o = nullptr;
        f.viewObject(id, &o);
        PERS_OBJECT* again = nullptr;
        f.viewObject(id, &again);
        EXPECT_EQ(o, again) << "one loaded object per entity";
        return o;
    };
    // Every object of content reads back; every other id made so far reads as
    // deleted (or as no entity, once its id was given up).
    auto check = [&](PERS_OBJECT_FILE& f, const CONTENT& content, const std::string& where) {
        SCOPED_TRACE(where);
        for (const auto& [id, bytes] : content) {
            ASSERT_EQ(elementsOf(load(f, id)), bytes) << "entity " << id;
            ASSERT_NO_FAILURE();
        }
        for (std::int32_t id : made) {
            if (content.count(id)) continue;
            std::int32_t written = 0;
            const Boolean live = f.viewEntityVersion(id, &written);
            if (statusFailed()) {
                EXPECT_EQ(takeCode(), SM_FILE_NO_SUCH_ENTITY) << "entity " << id;
            } else {
                EXPECT_EQ(live, FALSE) << "entity " << id << " was deleted";
            }
        }
    };

    for (int step = 0; step < 160; ++step) {
        const unsigned op = rng() % 100;
        if (op < 30 || current.empty()) {
            auto* a = detached<PERSD_ARRAY>(std::int16_t{1}, ELEMENTS);
            for (std::int32_t i = 0; i < ELEMENTS; ++i) a->viewElements()[i] = static_cast<std::uint8_t>(rng());
            file->addObject(a);
            ASSERT_NO_FAILURE();
            current[a->viewId()] = elementsOf(a);
            made.insert(a->viewId());
        } else if (op < 55) {
            const std::int32_t id = pick(current);
            auto* a = dynamic_cast<PERSD_ARRAY*>(load(*file, id));
            ASSERT_NE(a, nullptr);
            a->viewElements()[rng() % ELEMENTS] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            current[id] = elementsOf(a);
        } else if (op < 70) {
            const std::int32_t id = pick(current);
            delete load(*file, id);  // an attached object takes its entity with it
            current.erase(id);
        } else if (op < 75) {
            file->unloadObject(load(*file, pick(current)));  // written, then let go
        } else if (op < 85) {
            file->commit();
            committed = current;
            EXPECT_EQ(file->viewLoadedObjects()->viewChangedCount(), 0);
        } else if (op < 90) {
            file->rollback();
            current = committed;
        } else if (op < 95) {
            file->commit();
            committed = current;
            char name[64];
            std::snprintf(name, sizeof name, "step %d", step);
            char out[64] = {};
            Boolean created = FALSE;
            file->checkpoint(name, out, &created);
            if (created) checkpoints[name] = current;  // none when nothing changed since the last
        } else {
            file->commit();
            committed = current;
            file->close(FALSE);
            file = std::make_unique<PERS_OBJECT_FILE>(&p);
            file->open(FALSE);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(file->viewLoadedObjects()->viewCount(), 0);
            check(*file, current, "reopened at step " + std::to_string(step));
        }
        ASSERT_NO_FAILURE() << "step " << step;
    }
    check(*file, current, "before the last commit");
    file->commit();
    file->close(FALSE);
    file = std::make_unique<PERS_OBJECT_FILE>(&p);
    file->open(TRUE);
    ASSERT_NO_FAILURE();
    check(*file, current, "reopened at the end");
    EXPECT_GE(checkpoints.size(), 3u);
    for (const auto& [name, content] : checkpoints) {
        SCOPED_TRACE(name);
        PERS_OBJECT_FILE view(file.get());
        view.viewCkptVersion(name.c_str());
        for (const auto& [id, bytes] : content) {
            ASSERT_EQ(elementsOf(load(view, id)), bytes) << "entity " << id << " " << pending();
        }
        ASSERT_NO_FAILURE();
    }
    file->close(TRUE);
    EXPECT_NO_FAILURE();
}

}  // namespace

// A change not yet written when a level begins belongs to the level before
// it: the undo of the next step keeps it.
TEST_F(PersObjectFileTest, AChangeNotWrittenWhenALevelBeginsStaysWithTheLevelBefore) {
    const IDS ids = createFile("unwritten.pof");
    VL_PATH p = pathOf("unwritten.pof");
    PERS_OBJECT_FILE file(&p);
    file.open(FALSE);
    ASSERT_NO_FAILURE();
    auto array = [&] { return arrayOf(file, ids); };
    file.beginUndoLevel();
    array()->viewElements()[0] = 50;  // not written
    file.beginUndoLevel();
    ASSERT_NO_FAILURE();
    array()->viewElements()[1] = 60;
    file.flushObjects();
    Boolean done = FALSE;
    file.undo(&done);
    ASSERT_TRUE(done);
    EXPECT_EQ(array()->viewElements()[0], 50);
    EXPECT_EQ(array()->viewElements()[1], 2);
    file.close(FALSE);
    EXPECT_NO_FAILURE();
}

// An object of no stored class (a transient object, an in-memory store) would
// be stored as an entity that no load can build again, so every later undo or
// reopen over it would fail: it is refused when added, set as the root, or
// reached through a link, and the file keeps what it held.
TEST_F(PersObjectFileTest, AnObjectOfNoStoredClassIsRefusedAndTheFileKeepsItsObjects) {
    const IDS ids = createFile("classless.pof");
    ASSERT_NO_FAILURE();
    VL_PATH p = pathOf("classless.pof");
    PERS_OBJECT_FILE file(&p);
    file.open(FALSE);
    ASSERT_NO_FAILURE();
    auto classless = [] {
        return new PERSD_ARRAY(std::int16_t{4}, std::int32_t{2}, PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, 0));
    };
    struct CASE {
        const char* how;
        const char* location;
    };
    const CASE cases[] = {
        {"added", "PERS_OBJECT_FILE::addObject( )"},
        {"root", "PERS_OBJECT_FILE::setRoot( )"},
        {"linked", "PERS_OBJECT_FILE::_writeObject( )"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.how);
        std::unique_ptr<PERSD_ARRAY> object(classless());
        PERS_OBJECT* root = nullptr;
        file.viewRoot(&root);
        ASSERT_NO_FAILURE();
        auto* links = dynamic_cast<PERS_LINK_ARRAY*>(root);
        ASSERT_NE(links, nullptr);
        if (std::string(c.how) == "added") {
            file.addObject(object.get());
        } else if (std::string(c.how) == "root") {
            file.setRoot(object.get());
        } else {
            links->setElementAt(1, object.get());
            file.commit();
        }
        EXPECT_EQ(statusCode(), PERS_CLASS_NOT_STORABLE);
        EXPECT_STREQ(statusLocation(), c.location);
        EXPECT_FALSE(object->isAttached());
        clearError();
        if (std::string(c.how) == "linked") links->setElementAt(1, nullptr);
        file.rollback();
        ASSERT_NO_FAILURE();
        // The file still reads back whole.
        file.viewRoot(&root);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(root->viewId(), ids.root);
        auto* shorts = dynamic_cast<PERS_SHORT_ARRAY*>(dynamic_cast<PERS_LINK_ARRAY*>(root)->viewElementAt(1));
        ASSERT_NE(shorts, nullptr);
        EXPECT_EQ(shorts->viewId(), ids.shorts);
    }
    file.close(FALSE);
    EXPECT_NO_FAILURE();
}

// A large array keeps no saved body: its edits are known by their marks. An
// edit after a commit is written by the next commit (and only then: a commit
// without an edit leaves the bytes), taken back by a rollback, and reads back
// after a reopen; the last word, which the body ends inside, keeps its bytes.
// A small array beside it keeps its saved body.
TEST_F(PersObjectFileTest, ALargeArrayKeepsNoSavedBodyAndItsEditsAreStillWritten) {
    constexpr std::int32_t COUNT = (1 << 20) + 3;  // a body ending inside its last word
    auto patternAt = [](std::int32_t i) { return static_cast<std::uint8_t>((i * 7 + 3) % 251); };
    std::int32_t large_id = 0;
    {
        VL_PATH p = pathOf("large.pof");
        PERS_OBJECT_FILE file(&p);
        file.create(20);
        file.addObject(detached<PERS_OBJECT_TABLE>());
        auto* large = detached<PERSD_ARRAY>(std::int16_t{1}, COUNT);
        auto* small = detached<PERSD_ARRAY>(std::int16_t{4}, std::int32_t{10});
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(large->isBodyMarkedOnly());
        EXPECT_EQ(large->viewSavedBody(), nullptr);
        EXPECT_FALSE(small->isBodyMarkedOnly());
        EXPECT_NE(small->viewSavedBody(), nullptr);
        // The block comes zeroed; only a part is written.
        const std::uint8_t* elements = std::as_const(*large).viewElements();
        EXPECT_EQ(std::count(elements, elements + COUNT, 0), COUNT);
        std::uint8_t* e = large->viewElements();
        for (std::int32_t i = 0; i < COUNT; i += 3) e[i] = patternAt(i);
        auto* root = detached<PERS_LINK_ARRAY>(std::int32_t{2});
        root->setElementAt(0, large);
        root->setElementAt(1, small);
        file.addObject(root);
        file.setRoot(root);
        file.commit();
        ASSERT_NO_FAILURE();
        large_id = large->viewId();
        Boolean modified = TRUE;
        large->isModified(&modified);
        EXPECT_FALSE(modified) << "written";
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    auto expected = [&](std::int32_t i) -> std::uint8_t { return i % 3 == 0 ? patternAt(i) : 0; };
    auto reads = [&](PERS_OBJECT_FILE& file, std::int32_t changed_at, std::uint8_t changed_to) {
        PERS_OBJECT* object = nullptr;
        file.viewObject(large_id, &object);
        auto* large = dynamic_cast<PERSD_ARRAY*>(object);
        EXPECT_NE(large, nullptr);
        if (!large) return static_cast<PERSD_ARRAY*>(nullptr);
        EXPECT_TRUE(large->isBodyMarkedOnly());
        const std::uint8_t* e = std::as_const(*large).viewElements();
        std::int32_t wrong = 0;
        for (std::int32_t i = 0; i < COUNT; ++i) wrong += e[i] != (i == changed_at ? changed_to : expected(i));
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(e[COUNT - 1], expected(COUNT - 1)) << "the padded last word";
        return large;
    };
    VL_PATH p = pathOf("large.pof");
    const std::int32_t at = COUNT / 2 + 1;
    {
        PERS_OBJECT_FILE file(&p);
        file.open(FALSE);
        ASSERT_NO_FAILURE();
        PERSD_ARRAY* large = reads(file, -1, 0);
        ASSERT_NE(large, nullptr);
        Boolean modified = TRUE;
        large->isModified(&modified);
        EXPECT_FALSE(modified) << "as read";
        // An edit taken back by a rollback.
        large->viewElements()[at] = 0xAB;
        large->isModified(&modified);
        EXPECT_TRUE(modified);
        file.rollback();
        ASSERT_NO_FAILURE();
        large = reads(file, -1, 0);
        ASSERT_NE(large, nullptr);
        // An edit committed; a commit with nothing changed leaves the bytes.
        large->viewElements()[at] = 0xCD;
        file.commit();
        ASSERT_NO_FAILURE();
        const std::string committed = readFileBytes(folder_ / "large.pof");
        file.commit();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(readFileBytes(folder_ / "large.pof"), committed);
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    PERS_OBJECT_FILE file(&p);
    file.open(FALSE);
    ASSERT_NO_FAILURE();
    reads(file, at, 0xCD);
    file.close(FALSE);
    EXPECT_NO_FAILURE();
}
