// The class-id factory, the built-in schema and the schema record, on an
// object file kept in memory.
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "support/engine_test.h"
#include "support/memory_object_file.h"
#include "support/stored_bytes.h"
#include "support/test_host.h"

namespace {

constexpr const char* LOC_LAST_PART = "PERS_OBJECT_FILE::_constructPersObject3(  )";

// An entity of a class id in the built-in layout, element values given.
std::int32_t addEntity(MEMORY_OBJECT_FILE& file, Otype class_id, std::int32_t extra_bytes = 0,
                       std::int32_t element_count = -1, std::int16_t element_size = -1) {
    std::int32_t id = 0;
    ENTITY_DATA_REF ref;
    file.createEntity(class_id, PERS_CLASS_FACTORY::builtinBodySize(class_id) - 4 + extra_bytes,
                      PERS_CLASS_FACTORY::builtinLinkCount(class_id), element_count, element_size, &id, &ref);
    return id;
}

// The stored body of a schema record with type count n and the given version;
// the layouts are the built-in ones of ids 1 to n.
std::vector<std::uint8_t> storedSchema(std::uint16_t n, std::uint16_t major, std::uint16_t minor) {
    std::vector<std::uint8_t> b(988, 0);
    putU16(b.data(), n);
    for (Otype id = 1; id <= n; ++id) {
        putU16(b.data() + 2 + 2 * (id - 1), PERS_CLASS_FACTORY::builtinBodySize(id));
        b[2 + 2 * n + static_cast<std::size_t>(id - 1)] = PERS_CLASS_FACTORY::builtinLinkCount(id);
    }
    putU16(b.data() + 984, major);
    putU16(b.data() + 986, minor);
    return b;
}

class ClassFactoryTest : public EngineTest {
protected:
    MEMORY_OBJECT_FILE file;

    PERS_OBJECT* load(std::int32_t id) {
        PERS_OBJECT* object = nullptr;
        file.viewObject(id, &object);
        return object;
    }
    std::int32_t addSchema(const std::vector<std::uint8_t>& stored) {
        const std::int32_t id = addEntity(file, PERS_OBJECT_TABLE::CLASS_ID);
        file.entities[id].body = stored;
        return id;
    }
};

// Every class built so far registers with VERSION_CONTROL exactly the layout
// of its id in the built-in schema.
TEST_F(ClassFactoryTest, ClassesRegisterTheBuiltInLayoutsOfTheirIds) {
    struct CASE {
        Otype id;
        std::uint32_t body_size, link_size;
    };
    const CASE cases[] = {
        {PERS_LINK::CLASS_ID, PERS_LINK::BODY_SIZE, PERS_LINK::LINK_SIZE},
        {PERS_COLLECTION::CLASS_ID, PERS_COLLECTION::BODY_SIZE, PERS_COLLECTION::LINK_SIZE},
        {PERS_LINKED_LIST::CLASS_ID, PERS_LINKED_LIST::BODY_SIZE, PERS_LINKED_LIST::LINK_SIZE},
        {PERSD_ARRAY::CLASS_ID, PERSD_ARRAY::BODY_SIZE, PERSD_ARRAY::LINK_SIZE},
        {PERS_LINK_ARRAY::CLASS_ID, PERS_LINK_ARRAY::BODY_SIZE, PERS_LINK_ARRAY::LINK_SIZE},
        {PERS_SHORT_ARRAY::CLASS_ID, PERS_SHORT_ARRAY::BODY_SIZE, PERS_SHORT_ARRAY::LINK_SIZE},
        {PERS_DATA_BLOCK::CLASS_ID, PERS_DATA_BLOCK::BODY_SIZE, PERS_DATA_BLOCK::LINK_SIZE},
        {PAGES::CLASS_ID, PAGES::BODY_SIZE, PAGES::LINK_SIZE},
        {PAGE::CLASS_ID, PAGE::BODY_SIZE, PAGE::LINK_SIZE},
        {PAGE_BODY::CLASS_ID, PAGE_BODY::BODY_SIZE, PAGE_BODY::LINK_SIZE},
        {PERS_OBJECT_TABLE::CLASS_ID, PERS_OBJECT_TABLE::BODY_SIZE, PERS_OBJECT_TABLE::LINK_SIZE},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(PERS_CLASS_FACTORY::builtinBodySize(c.id), c.body_size);
        EXPECT_EQ(PERS_CLASS_FACTORY::builtinLinkCount(c.id) + 1u, c.link_size / 4);
    }
}

// Each registered class is rebuilt from its entity by id, with the built-in
// sizes and the element values in the order its constructor takes them.
TEST_F(ClassFactoryTest, RebuildsEveryRegisteredClassFromItsEntity) {
    const std::int32_t link = addEntity(file, PERS_LINK::CLASS_ID);
    const std::int32_t pages = addEntity(file, PAGES::CLASS_ID);
    const std::int32_t page = addEntity(file, PAGE::CLASS_ID);
    const std::int32_t links = addEntity(file, PERS_LINK_ARRAY::CLASS_ID, 0, 3);
    file.entities[links].links.assign(3, 0);
    const std::int32_t shorts = addEntity(file, PERS_SHORT_ARRAY::CLASS_ID, 2 * 5, 5);
    const std::int32_t doubles = addEntity(file, PERSD_ARRAY::CLASS_ID, 40, 10, 4);
    file.entities[doubles].body[0] = 0x5A;
    file.entities[doubles].body[39] = 0xA5;
    const std::int32_t block = addEntity(file, PERS_DATA_BLOCK::CLASS_ID, 0, 100, 1);
    const std::int32_t body = addEntity(file, PAGE_BODY::CLASS_ID, 64, 64, 1);

    struct CASE {
        std::int32_t id;
        Otype class_id;
        std::int32_t body_length, link_slots;
    };
    const CASE cases[] = {
        {link, 1, 0, 2},   {pages, 194, 4, 2},    {page, 195, 8, 1},  {links, 49, 0, 3},
        {shorts, 236, 22, 0}, {doubles, 48, 44, 0}, {block, 255, 0, 0}, {body, 204, 68, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.class_id);
        PERS_OBJECT* object = load(c.id);
        ASSERT_NO_FAILURE();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->viewClassId(), c.class_id);
        EXPECT_EQ(object->viewId(), c.id);
        EXPECT_EQ(object->viewBodyLength(), c.body_length);
        EXPECT_EQ(object->viewLinkSlotCount(), c.link_slots);
        EXPECT_EQ(load(c.id), object) << "a loaded object is found, not built again";
    }
    // The array of 10 four-byte elements: a body of 8 + 40 bytes read whole.
    auto* array = static_cast<PERSD_ARRAY*>(load(doubles));
    EXPECT_EQ(array->viewElementSize(), 4);
    EXPECT_EQ(array->viewElementCount(), 10);
    EXPECT_EQ(array->viewElements()[0], 0x5A);
    EXPECT_EQ(array->viewElements()[39], 0xA5);
    // The data block knows where its bytes lie, from its entity's data area.
    const ENTITY_DATA_REF ref = file.entities[block].data_ref;
    EXPECT_EQ(static_cast<PERS_DATA_BLOCK*>(load(block))->viewDataPosition(), (ref.page * 4096 + ref.word_offset) * 4);
    EXPECT_NO_FAILURE();
}

TEST_F(ClassFactoryTest, IdsWithoutALoadableClassAreRefusedByName) {
    struct CASE {
        Otype id;
        std::string message;
    };
    const CASE cases[] = {
        {0, "Object type not known"},
        {3, "Object type not known"},
        {53, "Object type not known"},
        {301, "Object type not known"},  // an abstract base
        {328, "Object type not known"},
        {42, "Object type not known: class id 42 (GRAPH_LINE_LIST) cannot be loaded by this program"},
        {327, "Object type not known: class id 327 (COLUMN_FILL_OP) cannot be loaded by this program"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.id);
        PERS_OBJECT* sentinel = reinterpret_cast<PERS_OBJECT*>(&file);
        PERS_OBJECT* object = sentinel;
        file.constructPersObject(c.id, &object, 1, -1, -1);
        EXPECT_EQ(statusCode(), PERS_UNKNOWN_CLASS);
        EXPECT_EQ(std::string(statusMessage()), c.message);
        EXPECT_STREQ(statusLocation(), LOC_LAST_PART);
        clearError();
        EXPECT_EQ(object, sentinel) << "output untouched";
    }
    EXPECT_EQ(file.loadedCount(), 0);

    // 205: no object and no failure.
    PERS_OBJECT* object = reinterpret_cast<PERS_OBJECT*>(&file);
    file.constructPersObject(PERS_NO_CLASS_ID, &object, 1, -1, -1);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(object, nullptr);
}

// A class that joins the program registers its load constructor; only the
// ids of concrete classes take one.
class LOADED_THING : public PERS_OBJECT {
public:
    explicit LOADED_THING(const ImplConstr& ic) : PERS_OBJECT(ic) {
        ENGINE_ROUTINE;
        if (statusFailed()) return;
        VERSION_CONTROL(216, 8, 12);
    }
};

TEST_F(ClassFactoryTest, RegisteredConstructorsBuildTheirIds) {
    auto constructor = [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
        return new (std::nothrow) LOADED_THING(ic);
    };
    EXPECT_EQ(PERS_CLASS_FACTORY::registerClass(301, constructor), nullptr);
    EXPECT_EQ(PERS_CLASS_FACTORY::viewLoadConstructor(301), nullptr) << "an abstract base takes none";
    EXPECT_EQ(PERS_CLASS_FACTORY::registerClass(216, constructor), nullptr);

    const std::int32_t id = addEntity(file, 216);
    file.entities[id].body = {7, 0, 0, 0};
    PERS_OBJECT* object = load(id);
    PERS_CLASS_FACTORY::registerClass(216, nullptr);
    ASSERT_NO_FAILURE();
    ASSERT_NE(dynamic_cast<LOADED_THING*>(object), nullptr);
    EXPECT_EQ(object->viewBodyInt32(4), 7);
    EXPECT_EQ(object->viewLinkSlotCount(), 2);
}

// The new schema record holds the built-in schema of all 327 class ids and
// version 3.1, byte for byte (checked against a digest of the stored body);
// the crystallize effect (176) and the photo grain effect (172) store 16
// bytes, the diffuse effect (173) 20 and the pointillize effect (179) 24,
// their generator states last.
TEST_F(ClassFactoryTest, NewSchemaRecordIsCompleteAndByteExact) {
    PERS_OBJECT_TABLE table(ImplConstr::detached(PERS_OBJECT_TABLE::CLASS_ID, 992, 4));
    ASSERT_NO_FAILURE();
    const std::uint8_t* stored = table.viewBody() + 4;
    EXPECT_EQ(table.viewTypeCount(), 327);
    for (Otype id = 1; id <= 327; ++id) EXPECT_GE(table.viewBodySize(id), 4) << id;
    // Spot checks of the layout: size of id i at 2 + 2(i - 1), links at 656 + i - 1.
    const struct {
        Otype id;
        std::uint16_t size;
        std::uint8_t links;
    } spots[] = {{1, 4, 2},     {2, 116, 19},  {3, 4, 0},     {44, 4148, 2}, {172, 16, 0},
                 {173, 20, 0},  {176, 16, 0},  {179, 24, 1},  {205, 80, 8},  {278, 992, 0},
                 {327, 224, 8}};
    for (const auto& s : spots) {
        const std::size_t at = 2 + 2 * static_cast<std::size_t>(s.id - 1);
        EXPECT_EQ(getU16(stored + at), s.size) << s.id;
        EXPECT_EQ(stored[656 + s.id - 1], s.links) << s.id;
    }
    EXPECT_EQ(stored[983], 0);
    EXPECT_EQ(getU16(stored + 984), 3);
    EXPECT_EQ(getU16(stored + 986), 1);
    std::uint64_t digest = 0xcbf29ce484222325ull;
    for (int i = 0; i < 988; ++i) digest = (digest ^ stored[i]) * 0x100000001b3ull;
    EXPECT_EQ(digest, 0xdb289741dcdab17cull);
}

// A schema record of an older program with fewer types: the link counts move
// behind the full row of sizes, the ids it did not know read 0 (taken as they
// are), and objects of the ids it knows are widened against it on load.
TEST_F(ClassFactoryTest, OlderSchemaRecordIsWidenedAndWidensObjects) {
    std::vector<std::uint8_t> stored = storedSchema(240, 3, 0);
    // This file's pages were written when a page had no size field (8/1).
    stored[2 + 2 * (195 - 1)] = 8;
    const std::int32_t schema_id = addSchema(stored);
    auto* table = static_cast<PERS_OBJECT_TABLE*>(load(schema_id));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.viewSchema(), table);
    EXPECT_EQ(table->viewTypeCount(), 327);
    EXPECT_EQ(table->viewMinorVersion(), 0);
    EXPECT_EQ(table->viewBodySize(2), 116);
    EXPECT_EQ(table->viewLinkCountOf(2), 19);
    EXPECT_EQ(table->viewLinkCountOf(204), 0);
    EXPECT_EQ(table->viewBodySize(241), 0);
    EXPECT_EQ(table->viewLinkCountOf(327), 0);

    std::int32_t page_id = 0;
    ENTITY_DATA_REF ref;
    file.createEntity(PAGE::CLASS_ID, 4, 1, -1, -1, &page_id, &ref);
    file.entities[page_id].body = {9, 0, 0, 0};
    auto* page = static_cast<PAGE*>(load(page_id));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(page->viewPageNumber(), 9);
    EXPECT_EQ(page->viewPageSize(), 0) << "the new field is zeroed";
    // Written back in the current layout.
    page->setBodyInt32(PAGE::SIZE_OFFSET, 4096);
    file.writeObject(page);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.entities[page_id].body.size(), 8u);

    file.unloadObjects();
    EXPECT_EQ(file.viewSchema(), nullptr) << "an unloaded record is no longer the schema";
}

// A file written by a newer schema tells the user so, then fails silently;
// the record is not the file's schema and its entity stays.
TEST_F(ClassFactoryTest, NewerSchemaIsToldToTheUserBeforeTheSilentStatus) {
    TEST_HOST host;
    std::vector<std::string>& shown = host.messages;
    const struct {
        std::uint16_t major, minor;
        const char* version;
    } cases[] = {{4, 0, "4.0"}, {3, 2, "3.2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        shown.clear();
        const std::int32_t id = addSchema(storedSchema(327, c.major, c.minor));
        PERS_OBJECT* object = nullptr;
        file.viewObject(id, &object);
        ASSERT_EQ(statusCode(), STATUS_SILENT);
        EXPECT_STREQ(statusMessage(), "");
        EXPECT_STREQ(statusLocation(), "PERS_OBJECT_TABLE::PERS_OBJECT_TABLE( ImplConstr )");
        clearError();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("newer version"), std::string::npos) << shown[0];
        EXPECT_NE(shown[0].find(c.version), std::string::npos) << shown[0];
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(file.viewSchema(), nullptr);
        EXPECT_EQ(file.loadedCount(), 0);
        EXPECT_EQ(file.entities.count(id), 1u);
    }
    // While the host suppresses error display the failure stays, untold.
    host.suppress_errors = true;
    shown.clear();
    load(addSchema(storedSchema(327, 4, 0)));
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    EXPECT_TRUE(shown.empty());
    host.suppress_errors = false;

    // An empty record and a damaged one (more types than known at an older
    // version) are refused without a message.
    shown.clear();
    const std::int32_t empty = addSchema(storedSchema(0, 3, 1));
    load(empty);
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    std::vector<std::uint8_t> damaged = storedSchema(327, 3, 1);
    damaged[0] = 0xFF;
    load(addSchema(damaged));
    EXPECT_EQ(takeCode(), PERS_SCHEMA_DAMAGED);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(file.viewSchema(), nullptr);
}

}  // namespace
