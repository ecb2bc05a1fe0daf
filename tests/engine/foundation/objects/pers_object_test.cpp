#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/objects/loaded_objects.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object.h"
#include "support/engine_test.h"
#include "support/memory_object_file.h"
#include "support/stored_bytes.h"
#include "support/test_host.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Links = std::vector<std::int32_t>;

// A persistent test class: a 32-bit value at body offset 4 and three links.
class TEST_NODE : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 401;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 16;

    explicit TEST_NODE(const ImplConstr& ic) : PERS_OBJECT(ic) {
        ENGINE_ROUTINE;
        if (statusFailed()) return;
        VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    }
    explicit TEST_NODE(std::int32_t value) : TEST_NODE(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {
        setValue(value);
    }
    static void registerWith(MEMORY_OBJECT_FILE& file) {
        file.registerClass(CLASS_ID, [](PERS_OBJECT_FILE* f, std::int32_t id, std::int32_t, std::int16_t) {
            return new TEST_NODE(ImplConstr{f, id, CLASS_ID, BODY_SIZE, LINK_SIZE, -1, -1});
        });
    }

    std::int32_t value() const { return viewBodyInt32(4); }
    void setValue(std::int32_t v) { setBodyInt32(4, v); }
    TEST_NODE* link(int slot) const { return static_cast<TEST_NODE*>(viewLinkSlot(slot).object); }

    // A copy for another file; linked nodes are copied along, each source
    // entity once while a graph copy runs.
    void duplicate(TEST_NODE** out, OP_RASTER_MGR* manager, Boolean* is_new) {
        ENGINE_ROUTINE;
        PERS_OBJECT* found = nullptr;
        if (_findCopy(manager, &found, "TEST_NODE::duplicate( )")) {
            *out = static_cast<TEST_NODE*>(found);
            *is_new = FALSE;
            return;
        }
        if (statusFailed()) return;
        auto* copy = new TEST_NODE(value());
        addToEntityTable(viewId(), copy);
        for (int slot = 1; slot <= viewLinkSlotCount(); ++slot) {
            if (!link(slot)) continue;
            TEST_NODE* linked = nullptr;
            Boolean linked_is_new = FALSE;
            link(slot)->duplicate(&linked, manager, &linked_is_new);
            if (statusFailed()) return;
            copy->setLinkAt(slot, linked);
        }
        *out = copy;
        *is_new = TRUE;
    }
};

class PersObjectTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        TEST_NODE::registerWith(file);
    }
    MEMORY_OBJECT_FILE file;

    static PERS_OBJECT* loadObject(MEMORY_OBJECT_FILE& f, std::int32_t id) {
        PERS_OBJECT* object = nullptr;
        f.viewObject(id, &object);
        return object;
    }
    static TEST_NODE* load(MEMORY_OBJECT_FILE& f, std::int32_t id) { return static_cast<TEST_NODE*>(loadObject(f, id)); }
    static Boolean modified(PERS_OBJECT* object) {
        Boolean m = 2;
        object->isModified(&m);
        return m;
    }
};

// R -> A, B; A -> S; B -> S; S -> R: a shared object and a cycle.
struct Graph {
    TEST_NODE* r = new TEST_NODE(1);
    TEST_NODE* a = new TEST_NODE(2);
    TEST_NODE* b = new TEST_NODE(3);
    TEST_NODE* s = new TEST_NODE(4);
    Graph() {
        r->setLinkAt(1, a);
        r->setLinkAt(2, b);
        a->setLinkAt(1, s);
        b->setLinkAt(3, s);
        s->setLinkAt(1, r);
    }
};

// The graph's entity ids, once written.
struct GRAPH_IDS {
    std::int32_t r = 0, a = 0, b = 0, s = 0;
};

// Writes the graph, notes its ids, unloads every object and loads the root
// again (and with it what it links to); null when a step failed.
TEST_NODE* writeAndReload(MEMORY_OBJECT_FILE& file, Graph& g, GRAPH_IDS* ids) {
    g.r->writeTree(&file);
    if (statusFailed()) return nullptr;
    *ids = GRAPH_IDS{g.r->viewId(), g.a->viewId(), g.b->viewId(), g.s->viewId()};
    file.unloadObjects();
    PERS_OBJECT* root = nullptr;
    file.viewObject(ids->r, &root);
    return statusFailed() ? nullptr : static_cast<TEST_NODE*>(root);
}

TEST_F(PersObjectTest, GraphIsWrittenOnceLoadedEagerlyAndWrittenBackOnlyWhenChanged) {
    Graph g;
    g.r->writeTree(&file);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(file.entities.size(), 4u);
    EXPECT_EQ(file.loadedCount(), 4);
    const std::int32_t r = g.r->viewId(), a = g.a->viewId(), b = g.b->viewId(), s = g.s->viewId();
    EXPECT_EQ(file.entities[r].body, le32({1}));
    EXPECT_EQ(file.entities[r].links, (Links{a, b, 0}));
    EXPECT_EQ(file.entities[b].links, (Links{0, 0, s}));
    EXPECT_EQ(file.entities[s].links, (Links{r, 0, 0}));
    EXPECT_EQ(file.entities[r].record_id, TEST_NODE::CLASS_ID);

    // Nothing changed: a second walk writes nothing.
    const int bodies = file.bodies_written;
    g.r->writeTree(&file);
    EXPECT_EQ(file.bodies_written, bodies);

    // Unloading keeps the entities; loading the root loads the whole graph,
    // one instance per entity, links as they were.
    file.unloadObjects();
    EXPECT_EQ(file.entities.size(), 4u);
    TEST_NODE* root = load(file, r);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.loadedCount(), 4);
    EXPECT_EQ(file.objects_built, 4);
    ASSERT_NE(root->link(1), nullptr);
    TEST_NODE* shared = root->link(1)->link(1);
    EXPECT_EQ(shared, root->link(2)->link(3));
    EXPECT_EQ(shared->link(1), root);
    EXPECT_EQ(shared->value(), 4);
    EXPECT_TRUE(root->viewLinkSlot(3).isEmpty());
    for (TEST_NODE* n : {root, root->link(1), root->link(2), shared}) EXPECT_EQ(modified(n), FALSE);

    // A changed body is written back; only that object is written.
    shared->setValue(40);
    EXPECT_EQ(modified(shared), TRUE);
    EXPECT_EQ(modified(root), FALSE);
    const int before = file.bodies_written;
    file.flushObjects();
    EXPECT_EQ(file.bodies_written, before + 1);
    EXPECT_EQ(file.entities[s].body, le32({40}));
    EXPECT_EQ(modified(shared), FALSE);

    // Destroying an attached object deletes its entity; the links to it are
    // written as 0.
    root->link(1)->setLinkAt(1, nullptr);
    root->link(2)->setLinkAt(3, nullptr);
    delete shared;
    EXPECT_EQ(file.entities.count(s), 0u);
    EXPECT_EQ(file.loadedCount(), 3);
    file.flushObjects();
    EXPECT_EQ(file.entities[a].links, (Links{0, 0, 0}));
    EXPECT_EQ(file.entities[b].links, (Links{0, 0, 0}));
    EXPECT_NO_FAILURE();
}

// The loaded objects keep the changed ones apart (a write pass visits only
// them) and follow an object that takes another entity: a look-up by id gives
// the object loaded first, the other one once the first has gone, and the
// objects that link to it are written with its new id.
TEST_F(PersObjectTest, LoadedObjectsKeepChangedOnesApartAndFollowEntityIds) {
    Graph g;
    GRAPH_IDS ids;
    TEST_NODE* root = writeAndReload(file, g, &ids);
    ASSERT_TRUE(root) << pending();
    const std::int32_t r = ids.r, a = ids.a, b = ids.b, s = ids.s;
    LOADED_OBJECTS* loaded = file.viewLoadedObjects();
    EXPECT_EQ(loaded->viewChangedCount(), 0) << "loading changes nothing";

    TEST_NODE* na = load(file, a);
    TEST_NODE* nb = load(file, b);
    na->setValue(20);
    root->setLinkAt(3, nb);
    EXPECT_EQ(loaded->viewChangedCount(), 2);
    const int bodies = file.bodies_written;
    file.flushObjects();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.bodies_written, bodies + 2);
    EXPECT_EQ(file.entities[a].body, le32({20}));
    EXPECT_EQ(file.entities[r].links, (Links{a, b, b}));
    EXPECT_EQ(loaded->viewChangedCount(), 0);

    // b stands for a's entity from now on: a still answers for it; the root,
    // which links to b, is written with b's new id although it was not set.
    nb->adoptEntity(na);
    PERS_OBJECT* found = nullptr;
    Boolean is_found = FALSE;
    loaded->findById(a, &found, &is_found);
    EXPECT_TRUE(is_found && found == na);
    loaded->findById(b, &found, &is_found);
    EXPECT_FALSE(is_found);
    file.flushObjects();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.entities[r].links, (Links{a, a, a}));
    loaded->removeObject(na);
    na->detachFromFile();
    delete na;
    loaded->findById(a, &found, &is_found);
    EXPECT_TRUE(is_found && found == nb);
    EXPECT_EQ(load(file, s)->value(), 4);
    EXPECT_NO_FAILURE();
}

// While every object is being taken out (an unload of the whole file) the
// index is left empty: a look-up finds what is still loaded by walking the
// load order, and the end of the removal indexes what stayed, an entity
// standing for two objects answered by the one loaded first.
TEST_F(PersObjectTest, LoadedObjectsRemovingAllStillAnswerLookUpsAndIndexWhatStays) {
    Graph g;
    GRAPH_IDS ids;
    TEST_NODE* root = writeAndReload(file, g, &ids);
    ASSERT_TRUE(root) << pending();
    const std::int32_t r = ids.r, a = ids.a, b = ids.b, s = ids.s;
    TEST_NODE* na = root->link(1);
    TEST_NODE* nb = root->link(2);
    TEST_NODE* ns = na->link(1);
    LOADED_OBJECTS* loaded = file.viewLoadedObjects();
    ASSERT_EQ(loaded->viewCount(), 4);
    nb->adoptEntity(na);  // a's entity now stands for two objects

    struct EXPECTED {
        std::int32_t id;
        PERS_OBJECT* object;  // null: not found
    };
    auto lookUps = [&](std::initializer_list<EXPECTED> table, const char* when) {
        for (const EXPECTED& e : table) {
            PERS_OBJECT* found = nullptr;
            Boolean is_found = 2;
            loaded->findById(e.id, &found, &is_found);
            EXPECT_EQ(is_found, e.object ? TRUE : FALSE) << when << ", id " << e.id;
            if (e.object) EXPECT_EQ(found, e.object) << when << ", id " << e.id;
        }
    };
    loaded->beginRemovingAll();
    lookUps({{r, root}, {a, na}, {b, nullptr}, {s, ns}}, "removal begun");
    loaded->removeObject(root);
    root->detachFromFile();  // its entity stays
    lookUps({{r, nullptr}, {a, na}, {s, ns}}, "root removed");
    loaded->endRemovingAll();
    EXPECT_EQ(loaded->viewCount(), 3);
    lookUps({{r, nullptr}, {a, na}, {b, nullptr}, {s, ns}}, "removal ended");
    // The shadowed object answers once the first has gone.
    loaded->removeObject(na);
    na->detachFromFile();
    lookUps({{a, nb}, {s, ns}}, "first of a's objects removed");

    // The file's unload of every object leaves nothing loaded and nothing
    // found; the entities stay and load again.
    file.unloadObjects();
    lookUps({{a, nullptr}, {s, nullptr}}, "file unloaded");
    EXPECT_EQ(loaded->viewCount(), 0);
    delete root;
    delete na;
    TEST_NODE* again = load(file, r);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(again->link(1)->link(1)->value(), 4);
    lookUps({{r, again}, {s, again->link(1)->link(1)}}, "loaded again");
    EXPECT_NO_FAILURE();
}

TEST_F(PersObjectTest, WritingAnAttachedObjectAttachesTheNewObjectsItLinksTo) {
    auto* root = new TEST_NODE(1);
    file.writeObject(root);
    EXPECT_EQ(file.entities.size(), 1u);
    auto* child = new TEST_NODE(2);
    root->setLinkAt(2, child);
    Boolean changed = FALSE;
    PERS_OBJECT* object = nullptr;
    root->viewLinkAt(1, &object, &changed);
    EXPECT_EQ(object, child);
    EXPECT_EQ(changed, TRUE);

    file.flushObjects();  // the child joins the loaded objects and is written in the same pass
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(child->isAttached());
    EXPECT_TRUE(file.isLoaded(child));
    EXPECT_EQ(file.entities[root->viewId()].links, (Links{0, child->viewId(), 0}));
    EXPECT_EQ(file.entities[child->viewId()].body, le32({2}));
    EXPECT_EQ(modified(root), FALSE);
}

// ---------------------------------------------------------------------------
// Layout widening: an older layout of a base class (body 8, one link) and its
// subclass (body 12, two links) against the current one (base body 12 and two
// links; subclass body 16 and three links).

class CONVERTING_BASE : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 410;
    explicit CONVERTING_BASE(const ImplConstr& ic) : PERS_OBJECT(ic) {
        ENGINE_ROUTINE;
        if (statusFailed()) return;
        VERSION_CONTROL(CLASS_ID, 12, 12);
        base_converted = isConverted();
    }
    Boolean base_converted = FALSE;
};

class CONVERTING_DERIVED : public CONVERTING_BASE {
public:
    static constexpr Otype CLASS_ID = 411;
    explicit CONVERTING_DERIVED(const ImplConstr& ic) : CONVERTING_BASE(ic) {
        ENGINE_ROUTINE;
        if (statusFailed()) return;
        VERSION_CONTROL(CLASS_ID, 16, 16);
        derived_converted = isConverted();
    }
    Boolean derived_converted = FALSE;
};

class WideningTest : public PersObjectTest {
protected:
    void SetUp() override {
        PersObjectTest::SetUp();
        file.registerClass(CONVERTING_DERIVED::CLASS_ID, [](PERS_OBJECT_FILE* f, std::int32_t id, std::int32_t, std::int16_t) {
            return new CONVERTING_DERIVED(ImplConstr{f, id, CONVERTING_DERIVED::CLASS_ID, 16, 16, -1, -1});
        });
        // Two linked nodes and an entity written by the older layout:
        // body (a, d), links (x, y).
        x = new TEST_NODE(7);
        y = new TEST_NODE(8);
        file.writeObject(x);
        file.writeObject(y);
        old_id = file.next_id++;
        auto& e = file.entities[old_id];
        e.record_id = CONVERTING_DERIVED::CLASS_ID;
        e.body = le32({0x11111111, 0x22222222});
        e.links = {x->viewId(), y->viewId()};
    }
    CONVERTING_DERIVED* loadOld() {
        PERS_OBJECT* object = nullptr;
        file.viewObject(old_id, &object);
        return static_cast<CONVERTING_DERIVED*>(object);
    }
    TEST_NODE* x = nullptr;
    TEST_NODE* y = nullptr;
    std::int32_t old_id = 0;
};

TEST_F(WideningTest, OlderShorterLayoutIsWidenedOnLoadAndWrittenBackInTheCurrentOne) {
    file.setStoredLayout(CONVERTING_BASE::CLASS_ID, 8, 1);
    file.setStoredLayout(CONVERTING_DERIVED::CLASS_ID, 12, 2);
    CONVERTING_DERIVED* object = loadOld();
    ASSERT_NO_FAILURE();
    // The base's new field is zero; the subclass's field lies behind it.
    EXPECT_EQ(Bytes(object->viewBody() + 4, object->viewBody() + 16), le32({0x11111111, 0, 0x22222222}));
    EXPECT_EQ(object->viewBodyShift(), 4);
    // The base's new link holds nothing; the subclass's link moved up.
    EXPECT_EQ(object->viewLinkSlot(1).object, x);
    EXPECT_TRUE(object->viewLinkSlot(2).isEmpty());
    EXPECT_EQ(object->viewLinkSlot(3).object, y);
    EXPECT_EQ(object->viewLinkShift(), 1);
    // The flag speaks of the calling level only.
    EXPECT_EQ(object->base_converted, TRUE);
    EXPECT_EQ(object->derived_converted, FALSE);

    // Widened reads as modified; the next write stores the current layout.
    EXPECT_EQ(modified(object), TRUE);
    file.flushObjects();
    EXPECT_EQ(file.entities[old_id].body, le32({0x11111111, 0, 0x22222222}));
    EXPECT_EQ(file.entities[old_id].links, (Links{x->viewId(), 0, y->viewId()}));

    // Read again under the current schema: nothing moves.
    file.setStoredLayout(CONVERTING_BASE::CLASS_ID, 12, 2);
    file.setStoredLayout(CONVERTING_DERIVED::CLASS_ID, 16, 3);
    file.unloadObjects();
    object = loadOld();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(object->base_converted, FALSE);
    EXPECT_EQ(object->viewBodyShift(), 0);
    EXPECT_EQ(modified(object), FALSE);
    EXPECT_EQ(static_cast<TEST_NODE*>(object->viewLinkSlot(3).object)->value(), 8);
}

TEST_F(WideningTest, LayoutsTakenAsTheyAre) {
    struct Case {
        const char* name;
        bool schema;
        std::uint16_t base_size;  // stored size of the base class (0: unknown to the record)
        std::uint8_t base_links;
    };
    for (const Case& c : {Case{"no schema record", false, 0, 0}, Case{"class unknown to the record", true, 0, 0},
                          Case{"stored layout larger than the current one", true, 20, 3}}) {
        SCOPED_TRACE(c.name);
        MEMORY_OBJECT_FILE f;
        TEST_NODE::registerWith(f);
        f.registerClass(CONVERTING_DERIVED::CLASS_ID, [](PERS_OBJECT_FILE* pf, std::int32_t id, std::int32_t, std::int16_t) {
            return new CONVERTING_DERIVED(ImplConstr{pf, id, CONVERTING_DERIVED::CLASS_ID, 16, 16, -1, -1});
        });
        if (c.schema) f.setStoredLayout(CONVERTING_BASE::CLASS_ID, c.base_size, c.base_links);
        // A stored body and link row longer than the object's: read up to what fits.
        auto& e = f.entities[1];
        e.record_id = CONVERTING_DERIVED::CLASS_ID;
        e.body = le32({1, 2, 3, 4, 5, 6});
        e.links = {0, 0, 0, 0, 0};
        f.next_id = 2;
        PERS_OBJECT* object = nullptr;
        f.viewObject(1, &object);
        ASSERT_NO_FAILURE();
        auto* wide = static_cast<CONVERTING_DERIVED*>(object);
        EXPECT_EQ(Bytes(wide->viewBody() + 4, wide->viewBody() + 16), le32({1, 2, 3}));
        EXPECT_EQ(wide->base_converted, FALSE);
        EXPECT_EQ(wide->viewBodyShift(), 0);
    }
}

// ---------------------------------------------------------------------------

TEST_F(PersObjectTest, GraphCopyCopiesASharedObjectOnce) {
    Graph g;
    g.r->writeTree(&file);
    const std::int32_t root_id = g.r->viewId();
    file.unloadObjects();
    TEST_NODE* root = load(file, root_id);
    ASSERT_NO_FAILURE();
    const std::int32_t shared_id = root->link(1)->link(1)->viewId();
    const std::int32_t a_id = root->link(1)->viewId();

    MEMORY_OBJECT_FILE destination;
    TEST_NODE::registerWith(destination);
    // The host answers the destination for the raster manager the copy is
    // made through (without a cache manager: the objects loaded here keep
    // heap buffers and outlive the host).
    TEST_HOST host(1, false);
    OP_RASTER_MGR* manager = host.rasterManagerFor(&destination);

    ENTITY_TABLE::create(file.createdEntityCount());
    ASSERT_NO_FAILURE();
    TEST_NODE* copy = nullptr;
    Boolean is_new = FALSE;
    root->duplicate(&copy, manager, &is_new);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(is_new, TRUE);
    EXPECT_EQ(ENTITY_TABLE::viewCurrent()->viewCount(), 4);
    TEST_NODE* shared_copy = copy->link(1)->link(1);
    EXPECT_EQ(shared_copy, copy->link(2)->link(3));
    EXPECT_EQ(shared_copy->link(1), copy);
    EXPECT_NE(shared_copy, root->link(1)->link(1));

    // Found as an object while the copy runs.
    TEST_NODE* again = nullptr;
    root->link(1)->link(1)->duplicate(&again, manager, &is_new);
    EXPECT_EQ(again, shared_copy);
    EXPECT_EQ(is_new, FALSE);

    // Written into the destination, the table then holds entity ids.
    copy->writeTree(&destination);
    PERS_OBJECT::updateEntityTable();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(destination.entities.size(), 4u);
    ENTITY_COPY found;
    ASSERT_EQ(PERS_OBJECT::findInEntityTable(shared_id, &found), TRUE);
    EXPECT_EQ(found.is_entity_id, TRUE);
    EXPECT_EQ(found.entity_id, shared_copy->viewId());
    EXPECT_EQ(PERS_OBJECT::findInEntityTable(-1, &found), FALSE);

    // A second pass into the same destination loads the first pass's copies.
    const std::int32_t a_copy_id = copy->link(1)->viewId();
    destination.unloadObjects();
    TEST_NODE* a_again = nullptr;
    root->link(1)->duplicate(&a_again, manager, &is_new);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(is_new, FALSE);
    EXPECT_EQ(a_again->viewId(), a_copy_id);
    EXPECT_EQ(a_again->value(), 2);
    EXPECT_EQ(a_again->link(1)->value(), 4);
    EXPECT_EQ(destination.entities.size(), 4u);

    // Suspended, the table is not seen; restored afterwards.
    {
        ENTITY_TABLE_SUSPENSION suspension;
        EXPECT_EQ(PERS_OBJECT::findInEntityTable(a_id, &found), FALSE);
    }
    EXPECT_EQ(PERS_OBJECT::findInEntityTable(a_id, &found), TRUE);
    ENTITY_TABLE::destroy();

    // Without a table every duplicate builds new copies: the shared object
    // twice (and a cycle would never end, so it is cut first).
    root->link(1)->link(1)->setLinkAt(1, nullptr);
    TEST_NODE* plain = nullptr;
    root->link(1)->duplicate(&plain, manager, &is_new);
    TEST_NODE* plain2 = nullptr;
    root->link(2)->duplicate(&plain2, manager, &is_new);
    EXPECT_NE(plain->link(1), plain2->link(3));
    for (TEST_NODE* n : {plain->link(1), plain, plain2->link(3), plain2}) delete n;
    EXPECT_NO_FAILURE();
}

TEST_F(PersObjectTest, UpdatingTheTableWithACopyWithoutEntityIsReportedSilently) {
    ENTITY_TABLE::create(4);
    TEST_NODE copy(5);
    PERS_OBJECT::addToEntityTable(3, &copy);
    PERS_OBJECT::addToEntityTable(3, nullptr);  // a second add keeps the first copy
    ENTITY_COPY found;
    ASSERT_EQ(PERS_OBJECT::findInEntityTable(3, &found), TRUE);
    EXPECT_EQ(found.object, &copy);
    PERS_OBJECT::updateEntityTable();
    EXPECT_EQ(pending(), "10000 dst_entity_id @ PERS_OBJECT::updateEntityTable( )");
    clearError();
    ENTITY_TABLE::destroy();
}

TEST_F(PersObjectTest, EntityTableGrowsPastItsFirstSize) {
    ENTITY_TABLE::create(2);
    std::vector<TEST_NODE*> copies;
    for (int i = 0; i < 200; ++i) {
        copies.push_back(new TEST_NODE(i));
        PERS_OBJECT::addToEntityTable(1000 + 7 * i, copies.back());
    }
    ASSERT_NO_FAILURE();
    EXPECT_EQ(ENTITY_TABLE::viewCurrent()->viewCount(), 200);
    for (int i = 0; i < 200; ++i) {
        ENTITY_COPY found;
        ASSERT_EQ(PERS_OBJECT::findInEntityTable(1000 + 7 * i, &found), TRUE);
        EXPECT_EQ(found.object, copies[static_cast<std::size_t>(i)]);
    }
    ENTITY_COPY found;
    EXPECT_EQ(PERS_OBJECT::findInEntityTable(1001, &found), FALSE);
    ENTITY_TABLE::destroy();
    for (TEST_NODE* n : copies) delete n;
}

// ---------------------------------------------------------------------------
// Page-body link: a page (class id 195) whose last link is its body, a page
// body (class id 204) kept out of the page's link count.

class TEST_PAGE : public PERS_OBJECT {
public:
    explicit TEST_PAGE(const ImplConstr& ic) : PERS_OBJECT(ic) {
        ENGINE_ROUTINE;
        if (statusFailed()) return;
        VERSION_CONTROL(PAGE_CLASS_ID, 12, 8);
    }
    std::int32_t viewLinkCount() const override { return PERS_OBJECT::viewLinkCount() - 1; }
};

class TEST_PAGE_BODY : public PERSD_ARRAY {
public:
    TEST_PAGE_BODY(std::int32_t size, const ImplConstr& ic) : PERSD_ARRAY(1, size, ic) {
        ENGINE_ROUTINE;
        if (statusFailed()) return;
        VERSION_CONTROL(PAGE_BODY_CLASS_ID, 8, 4);
    }
};

TEST_F(PersObjectTest, PageBodyIsLoadedOnDemandAndUnloadedKeepingItsEntity) {
    file.registerClass(PAGE_CLASS_ID, [](PERS_OBJECT_FILE* f, std::int32_t id, std::int32_t, std::int16_t) {
        return new TEST_PAGE(ImplConstr{f, id, PAGE_CLASS_ID, 12, 8, -1, -1});
    });
    file.registerClass(PAGE_BODY_CLASS_ID, [](PERS_OBJECT_FILE* f, std::int32_t id, std::int32_t n, std::int16_t) {
        return new TEST_PAGE_BODY(n, ImplConstr{f, id, PAGE_BODY_CLASS_ID, 8, 4, -1, -1});
    });
    auto* page = new TEST_PAGE(ImplConstr::detached(PAGE_CLASS_ID, 12, 8));
    page->setBodyInt32(4, 17);  // the page number
    auto* body = new TEST_PAGE_BODY(16, ImplConstr::detached(PAGE_BODY_CLASS_ID, 8, 4));
    std::memcpy(body->viewElements(), "sixteen bytes!!!", 16);
    page->setPageBody(&file, body);
    ASSERT_NO_FAILURE();
    const std::int32_t page_id = page->viewId(), body_id = body->viewId();
    EXPECT_EQ(file.entities[page_id].links, (Links{body_id}));
    EXPECT_EQ(file.entities[body_id].body.size(), 20u);
    EXPECT_EQ(file.entities[body_id].element_count, 16);

    file.unloadObjects();
    page = static_cast<TEST_PAGE*>(loadObject(file, page_id));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.loadedCount(), 1);  // the body is not loaded with the page
    EXPECT_TRUE(page->viewLinkSlot(1).isEmpty());
    PERS_OBJECT* loaded = nullptr;
    page->viewPageBody(&loaded);
    ASSERT_NO_FAILURE();
    body = static_cast<TEST_PAGE_BODY*>(loaded);
    EXPECT_EQ(std::memcmp(body->viewElements(), "sixteen bytes!!!", 16), 0);
    EXPECT_EQ(modified(page), FALSE);

    // A changed body sets the page body's flag; writing clears it.
    body->viewElements()[0] = 'S';
    EXPECT_EQ(modified(body), TRUE);
    EXPECT_EQ(body->viewPageBodyModified(), TRUE);

    // Freeing writes the body and unloads it; the entity and the page's stored
    // link stay.
    page->freePageBody();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.loadedCount(), 1);
    EXPECT_EQ(file.entities[body_id].body[0], 'S');
    EXPECT_EQ(modified(page), FALSE);
    file.flushObjects();
    EXPECT_EQ(file.entities[page_id].links, (Links{body_id}));

    // The stored body read again over a changed one.
    page->setBodyInt32(4, 99);
    page->reReadBody();
    EXPECT_EQ(page->viewBodyInt32(4), 17);
    EXPECT_NO_FAILURE();
}

TEST_F(PersObjectTest, PageBodyOperationsOnADetachedObjectAreRefused) {
    TEST_PAGE page(ImplConstr::detached(PAGE_CLASS_ID, 12, 8));
    PERS_OBJECT* body = nullptr;
    struct Case {
        std::function<void()> run;
        const char* location;
    };
    for (const Case& c : {Case{[&] { page.viewPageBody(&body); }, "PERS_OBJECT::viewPageBody( )"},
                          Case{[&] { page.freePageBody(); }, "PERS_OBJECT::freePageBody( )"},
                          Case{[&] { page.reReadBody(); }, "PERS_OBJECT::reReadBody( )"}}) {
        c.run();
        EXPECT_EQ(pending(), std::string("-4303 No record of the object exists @ ") + c.location);
        clearError();
    }
}

TEST_F(PersObjectTest, FailedConstructionLeavesNoBuffersAndNoLoadedObject) {
    // A buffer that cannot be had.
    TEST_NODE huge(ImplConstr{&file, -1, TEST_NODE::CLASS_ID, 0x7FFFFFF0u, 16, -1, -1});
    EXPECT_EQ(pending(), "1 The process has run out of virtual memory @ PERS_OBJECT::PERS_OBJECT()");
    clearError();
    EXPECT_EQ(huge.viewId(), -2);
    EXPECT_EQ(huge.viewClassId(), -2);
    EXPECT_EQ(huge.viewBody(), nullptr);
    EXPECT_EQ(file.loadedCount(), 0);

    // A load that fails while reading its links leaves the loaded objects again
    // and keeps the entity.
    auto& e = file.entities[1];
    e.record_id = TEST_NODE::CLASS_ID;
    e.body = le32({5});
    e.links = {42, 0, 0};  // no entity 42
    file.next_id = 2;
    PERS_OBJECT* object = nullptr;
    file.viewObject(1, &object);
    EXPECT_EQ(takeCode(), -4303);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(file.loadedCount(), 0);
    EXPECT_EQ(file.entities.count(1), 1u);
}

TEST_F(PersObjectTest, RasterManagerComesFromTheFileOnceAttached) {
    MEMORY_OBJECT_FILE other;
    TEST_HOST host(1, false);
    OP_RASTER_MGR* own = host.rasterManagerFor(&other);
    TEST_NODE node(1);
    node.setOpRasterMgr(own);
    OP_RASTER_MGR* mgr = nullptr;
    node.viewOpRasterMgr(&mgr);
    EXPECT_EQ(mgr, own);
    file.writeObject(&node);
    node.viewOpRasterMgr(&mgr);
    EXPECT_EQ(mgr, nullptr);  // a plain object file has none
    file.viewLoadedObjects()->removeObject(&node);
    node.detachFromFile();
    EXPECT_NO_FAILURE();
}

}  // namespace
