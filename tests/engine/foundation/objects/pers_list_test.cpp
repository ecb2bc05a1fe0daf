#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/storage/sm_file.h"
#include "support/engine_test.h"
#include "support/memory_object_file.h"
#include "support/stored_bytes.h"
#include "support/test_host.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Links = std::vector<std::int32_t>;
using Values = std::vector<std::int32_t>;

// A list member: a 32-bit value, no links.
class ITEM : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 402;
    explicit ITEM(const ImplConstr& ic) : PERS_OBJECT(ic) {
        ENGINE_ROUTINE;
        if (statusFailed()) return;
        VERSION_CONTROL(CLASS_ID, 8, 4);
    }
    explicit ITEM(std::int32_t value) : ITEM(ImplConstr::detached(CLASS_ID, 8, 4)) { setBodyInt32(4, value); }
    ~ITEM() override { --live; }
    std::int32_t value() const { return viewBodyInt32(4); }
    // Items in memory (counted from construction).
    static inline int live = 0;

private:
    struct COUNT {
        COUNT() { ++live; }
    } count_;
};

// A plain list class.
class TEST_LIST : public PERS_LINKED_LIST {
public:
    static constexpr Otype CLASS_ID = 216;
    explicit TEST_LIST(const ImplConstr& ic) : PERS_LINKED_LIST(ic) {
        ENGINE_ROUTINE;
        if (statusFailed()) return;
        VERSION_CONTROL(CLASS_ID, 8, 12);
    }
    TEST_LIST() : TEST_LIST(ImplConstr::detached(CLASS_ID, 8, 12)) {}
};

class PersListTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        file.registerClass(ITEM::CLASS_ID, [](PERS_OBJECT_FILE* f, std::int32_t id, std::int32_t, std::int16_t) {
            return new ITEM(ImplConstr{f, id, ITEM::CLASS_ID, 8, 4, -1, -1});
        });
        file.registerClass(TEST_LIST::CLASS_ID, [](PERS_OBJECT_FILE* f, std::int32_t id, std::int32_t, std::int16_t) {
            return new TEST_LIST(ImplConstr{f, id, TEST_LIST::CLASS_ID, 8, 12, -1, -1});
        });
    }
    void TearDown() override {
        for (ITEM* item : items) delete item;
        EngineTest::TearDown();
    }

    // Detached items, deleted by the fixture.
    ITEM* item(std::int32_t value) {
        items.push_back(new ITEM(value));
        return items.back();
    }
    // Items 1..n appended to the list; returns them by value (index = value).
    std::vector<ITEM*> fill(PERS_LINKED_LIST& list, int n) {
        std::vector<ITEM*> out{nullptr};
        for (int v = 1; v <= n; ++v) {
            out.push_back(item(v));
            list.addAtEnd(out.back());
        }
        return out;
    }
    // Values first to last, checked against last to first, the count and the
    // last link; no point of reference afterwards.
    static Values contents(PERS_LINKED_LIST& list) {
        Values out, backwards;
        PERS_OBJECT* m = nullptr;
        Boolean found = FALSE;
        for (list.viewFirst(&m, &found); found; list.viewNext(&m, &found)) out.push_back(static_cast<ITEM*>(m)->value());
        for (list.viewLast(&m, &found); found; list.viewPrev(&m, &found))
            backwards.insert(backwards.begin(), static_cast<ITEM*>(m)->value());
        EXPECT_EQ(backwards, out);
        EXPECT_EQ(list.viewCount(), static_cast<std::int32_t>(out.size()));
        auto* last = static_cast<PERS_LINK*>(list.viewLinkSlot(2).object);
        EXPECT_EQ(last ? static_cast<ITEM*>(last->viewMember())->value() : 0, out.empty() ? 0 : out.back());
        EXPECT_FALSE(list.hasPointOfReference());
        return out;
    }
    static std::int32_t next(PERS_LINKED_LIST& list) {
        PERS_OBJECT* m = nullptr;
        Boolean found = FALSE;
        list.viewNext(&m, &found);
        return found ? static_cast<ITEM*>(m)->value() : 0;
    }
    static Boolean modified(PERS_OBJECT* object) {
        Boolean m = 2;
        object->isModified(&m);
        return m;
    }

    MEMORY_OBJECT_FILE file;
    std::vector<ITEM*> items;
};

TEST_F(PersListTest, WalksAndPositions) {
    TEST_LIST list;
    PERS_OBJECT* m = nullptr;
    Boolean found = 2;
    list.viewFirst(&m, &found);
    EXPECT_EQ(found, FALSE);
    list.viewLast(&m, &found);
    EXPECT_EQ(found, FALSE);
    EXPECT_FALSE(list.hasPointOfReference());
    list.viewNext(&m, &found);
    EXPECT_EQ(takeCode(), LL_NO_POINT_OF_REFERENCE);

    auto it = fill(list, 4);
    ITEM* zero = item(0);
    list.addAtBeginning(zero);
    EXPECT_EQ(contents(list), (Values{0, 1, 2, 3, 4}));

    list.viewAt(2, &m);
    EXPECT_EQ(m, it[2]);
    EXPECT_EQ(next(list), 3);
    PERS_LINK* node = nullptr;
    list.viewNodeAt(0, &node);
    EXPECT_EQ(node->viewMember(), zero);
    EXPECT_EQ(next(list), 1);

    std::int32_t ordinal = -1;
    list.viewOrdinalOf(it[3], &ordinal);
    EXPECT_EQ(ordinal, 3);
    list.viewOrdinalOf(item(9), &ordinal);
    EXPECT_EQ(ordinal, 5);
    EXPECT_EQ(next(list), 2);  // the cursor did not move

    list.viewAt(5, &m);
    EXPECT_EQ(pending(), "-2202 Ordinal out of bounds @ PERS_LINKED_LIST::viewAt( long ordinal, PERS_OBJECT **member_ptr )");
    clearError();

    // Saved cursors.
    list.viewFirst(&m, &found);
    list.pushCursor();
    EXPECT_EQ(next(list), 1);
    EXPECT_EQ(next(list), 2);
    list.popCursor();
    EXPECT_EQ(next(list), 1);
    list.popCursor();
    EXPECT_EQ(takeCode(), LL_STACK_UNDERFLOW);
    EXPECT_NO_FAILURE();
}

TEST_F(PersListTest, RemoveKeepsTheGapAndInsertsAroundIt) {
    TEST_LIST list;
    auto it = fill(list, 3);
    Boolean found = FALSE;

    // remove twice: the second reports; viewNext goes on with the follower.
    list.find(it[2], &found);
    list.remove();
    list.remove();
    EXPECT_EQ(pending(), "-4803 Already removed @ PERS_LINKED_LIST::remove( )");
    clearError();
    EXPECT_EQ(next(list), 3);
    EXPECT_EQ(contents(list), (Values{1, 3}));

    // addAfter after a remove goes after the removed node's predecessor (here
    // the front of the list).
    list.find(it[1], &found);
    list.remove();
    ITEM* nine = item(9);
    list.addAfter(nine);
    EXPECT_EQ(next(list), 9);
    EXPECT_EQ(contents(list), (Values{9, 3}));

    // Removing the last node makes its predecessor the last; addBefore in the
    // gap it left appends, and the new node is the last one.
    list.find(it[3], &found);
    list.remove();
    list.addBefore(item(8));
    list.addAtEnd(item(10));
    EXPECT_EQ(contents(list), (Values{9, 8, 10}));

    // addBefore in the middle keeps the current member current.
    list.find(nine, &found);
    list.addBefore(item(7));
    EXPECT_EQ(next(list), 8);
    EXPECT_EQ(contents(list), (Values{7, 9, 8, 10}));

    // replace leaves the cursor on the node.
    list.replace(nine, item(6), &found);
    EXPECT_EQ(found, TRUE);
    EXPECT_EQ(next(list), 8);
    list.replace(nine, item(5), &found);
    EXPECT_EQ(found, FALSE);

    // removeMember of the last and of the first member.
    PERS_OBJECT* m = nullptr;
    list.viewLast(&m, &found);
    list.removeMember(m);
    EXPECT_FALSE(list.hasPointOfReference());
    list.viewFirst(&m, &found);
    list.removeMember(m);
    list.addAtEnd(item(11));
    EXPECT_EQ(contents(list), (Values{6, 8, 11}));

    // Removing the only node empties the list; the gap still takes addAfter.
    list.removeAll();
    EXPECT_EQ(contents(list), Values{});
    list.addAtEnd(item(1));
    list.viewFirst(&m, &found);
    list.remove();
    EXPECT_TRUE(list.viewLinkSlot(1).isEmpty());
    EXPECT_TRUE(list.viewLinkSlot(2).isEmpty());
    list.addAfter(item(2));
    EXPECT_EQ(contents(list), (Values{2}));

    // Without a point of reference.
    list.addBefore(item(3));
    EXPECT_EQ(pending(), "-2201 No point of reference @ PERS_LINKED_LIST::addBefore( PERS_OBJECT *member_ptr )");
    clearError();
    EXPECT_EQ(contents(list), (Values{2}));
}

TEST_F(PersListTest, ListIsWrittenAndItsNodesLoadOneAtATime) {
    auto* list = new TEST_LIST;
    auto it = fill(*list, 5);
    items.clear();  // the file owns the items once they are written
    list->writeTree(&file);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(file.entities.size(), 11u);  // the list, 5 nodes, 5 items
    const std::int32_t list_id = list->viewId();
    const auto& stored = file.entities[list_id];
    EXPECT_EQ(stored.body, le32({5}));
    auto* first = static_cast<PERS_LINK*>(list->viewLinkSlot(1).object);
    auto* last = static_cast<PERS_LINK*>(list->viewLinkSlot(2).object);
    EXPECT_EQ(stored.links, (Links{first->viewId(), last->viewId()}));
    const auto& first_node = file.entities[first->viewId()];
    EXPECT_TRUE(first_node.body.empty());
    EXPECT_EQ(first_node.record_id, PERS_LINK::CLASS_ID);
    EXPECT_EQ(first_node.links[1], it[1]->viewId());
    EXPECT_EQ(file.entities[last->viewId()].links, (Links{0, it[5]->viewId()}));

    // Loaded again: the list, its first and last nodes and their members.
    file.unloadObjects();
    PERS_OBJECT* object = nullptr;
    file.viewObject(list_id, &object);
    ASSERT_NO_FAILURE();
    list = static_cast<TEST_LIST*>(object);
    EXPECT_EQ(file.loadedCount(), 5);
    first = static_cast<PERS_LINK*>(list->viewLinkSlot(1).object);
    EXPECT_TRUE(first->viewLinkSlot(1).isNotLoaded());
    EXPECT_EQ(modified(first), FALSE);
    EXPECT_EQ(modified(list), FALSE);

    // A walk loads the rest, reaching the same last node.
    EXPECT_EQ(contents(*list), (Values{1, 2, 3, 4, 5}));
    EXPECT_EQ(file.loadedCount(), 11);
    EXPECT_EQ(modified(first), FALSE);

    // Edited and written back: the removed node's entity goes.
    ITEM* three = nullptr;
    PERS_OBJECT* m = nullptr;
    list->viewAt(2, &m);
    three = static_cast<ITEM*>(m);
    list->removeMember(three);
    EXPECT_EQ(file.entities.size(), 10u);
    list->addAtEnd(new ITEM(6));
    file.flushObjects();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.entities.size(), 12u);
    EXPECT_EQ(file.entities[list_id].body, le32({5}));

    file.unloadObjects();
    file.viewObject(list_id, &object);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(contents(*static_cast<TEST_LIST*>(object)), (Values{1, 2, 4, 5, 6}));
}

TEST_F(PersListTest, AnEditedListItsFileUnloadsUnwrittenFreesWhatItAdded) {
    auto* list = new TEST_LIST;
    fill(*list, 3);
    items.clear();  // the file's once written
    list->writeTree(&file);
    ASSERT_NO_FAILURE();
    const std::int32_t list_id = list->viewId();
    const std::size_t stored_entities = file.entities.size();
    file.unloadObjects();
    ASSERT_EQ(ITEM::live, 0);

    PERS_OBJECT* object = nullptr;
    file.viewObject(list_id, &object);
    ASSERT_NO_FAILURE();
    list = static_cast<TEST_LIST*>(object);
    PERS_OBJECT* two = nullptr;
    list->viewAt(1, &two);  // loads a stored member
    ASSERT_NO_FAILURE();
    // New nodes at every place, one new item twice, a stored item again, a
    // new node removed, and a new node's member replaced.
    auto* shared = new ITEM(7);
    list->addAtEnd(shared);
    list->addAtBeginning(new ITEM(0));
    list->addAtEnd(shared);
    list->addAtEnd(two);
    Boolean found = FALSE;
    list->find(two, &found);
    ASSERT_TRUE(found);
    list->addAfter(new ITEM(8));
    auto* removed = new ITEM(9);
    list->addAtEnd(removed);
    list->removeMember(removed);
    delete removed;
    auto* replaced = new ITEM(10);
    list->addAtEnd(replaced);
    list->replace(replaced, new ITEM(11), nullptr);
    delete replaced;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(contents(*list), (Values{0, 1, 2, 8, 3, 7, 7, 2, 11}));

    // Closed without writing: the file frees what it loaded, the list what it
    // added (ASan reports any node left behind); nothing was stored.
    file.unloadObjects();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(ITEM::live, 0);
    EXPECT_EQ(file.entities.size(), stored_entities);
    file.viewObject(list_id, &object);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(contents(*static_cast<TEST_LIST*>(object)), (Values{1, 2, 3}));

    // The same edits written: the file holds and frees them, the stored list
    // reads back with them.
    list = static_cast<TEST_LIST*>(object);
    list->addAtEnd(new ITEM(4));
    list->addAtBeginning(new ITEM(0));
    file.flushObjects();
    ASSERT_NO_FAILURE();
    file.unloadObjects();
    EXPECT_EQ(ITEM::live, 0);
    file.viewObject(list_id, &object);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(contents(*static_cast<TEST_LIST*>(object)), (Values{0, 1, 2, 3, 4}));
    file.unloadObjects();
    EXPECT_EQ(ITEM::live, 0);
}

// Runs step in a child process and answers its exit code, or -1 when it has
// not ended within the seconds given (it is then killed).
int runBounded(const std::function<int()>& step, int seconds) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(step());
    if (pid < 0) return -2;
    for (int waited = 0; waited < seconds * 100; ++waited) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// A list read from a damaged file whose next links lead back to a node
// already passed: every walk along it ends and reports the file damaged
// (-315), none goes round for ever or follows a node it deleted. (Each walk
// runs in a child process, so that one that never ends fails the test.)
TEST_F(PersListTest, AListWhoseLinksLeadBackIsReportedDamaged) {
    auto* list = new TEST_LIST;
    fill(*list, 4);
    items.clear();  // the file owns the items once they are written
    list->writeTree(&file);
    ASSERT_NO_FAILURE();
    const std::int32_t list_id = list->viewId();
    std::vector<std::int32_t> nodes{file.entities[list_id].links[0]};
    while (nodes.size() < 4) nodes.push_back(file.entities[nodes.back()].links[0]);
    // Node 3 leads back to node 2; node 4, the last, is cut off.
    file.entities[nodes[2]].links[0] = nodes[1];
    ITEM outsider(99);  // a member no node holds

    PERS_OBJECT* m = nullptr;
    Boolean found = FALSE;
    struct WALK {
        const char* name;
        std::function<void(TEST_LIST&)> run;
    };
    const WALK walks[] = {
        {"viewOrdinalOf", [&](TEST_LIST& l) { std::int32_t o = 0; l.viewOrdinalOf(&outsider, &o); }},
        {"find", [&](TEST_LIST& l) { l.find(&outsider, &found); }},
        {"replace", [&](TEST_LIST& l) { l.replace(&outsider, &outsider, &found); }},
        {"removeMember", [&](TEST_LIST& l) { l.removeMember(&outsider); }},
        {"viewLast", [&](TEST_LIST& l) { l.viewLast(&m, &found); }},
        {"removeAll", [&](TEST_LIST& l) { l.removeAll(); }},
        {"viewNext", [&](TEST_LIST& l) {
             for (l.viewFirst(&m, &found); found; l.viewNext(&m, &found)) {
             }
         }},
    };
    for (const WALK& w : walks) {
        SCOPED_TRACE(w.name);
        const int result = runBounded(
            [&]() {
                file.unloadObjects();
                PERS_OBJECT* object = nullptr;
                file.viewObject(list_id, &object);
                if (statusFailed()) return 2;
                w.run(*static_cast<TEST_LIST*>(object));
                if (statusCode() != SM_FILE_CORRUPT || std::string(statusMessage()) != "The file is damaged") return 1;
                clearError();
                return 0;
            },
            10);
        EXPECT_NE(result, -1) << "the walk never ended";
        EXPECT_EQ(result, 0);
    }
    // A whole list walks to its end as before, with the count as its bound.
    file.entities[nodes[2]].links[0] = nodes[3];
    file.unloadObjects();
    PERS_OBJECT* object = nullptr;
    file.viewObject(list_id, &object);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(contents(*static_cast<TEST_LIST*>(object)), (Values{1, 2, 3, 4}));
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Arrays

TEST_F(PersListTest, ElementArrayRoundTripsAndIsDuplicatedOncePerGraphCopy) {
    auto* array = new PERSD_ARRAY(4, 3, ImplConstr::detached(PERSD_ARRAY::CLASS_ID, 8, 4));
    const Bytes elements = le32({10, -20, 30});
    std::memcpy(array->viewElements(), elements.data(), elements.size());
    file.writeObject(array);
    ASSERT_NO_FAILURE();
    const std::int32_t id = array->viewId();
    EXPECT_EQ(file.entities[id].body, le32({10, -20, 30, 0}));
    EXPECT_EQ(file.entities[id].element_count, 3);
    EXPECT_EQ(file.entities[id].element_size, 4);

    file.unloadObjects();
    PERS_OBJECT* object = nullptr;
    file.viewObject(id, &object);
    ASSERT_NO_FAILURE();
    array = static_cast<PERSD_ARRAY*>(object);
    EXPECT_EQ(array->viewBodyLength(), 16);
    EXPECT_EQ(Bytes(array->viewElements(), array->viewElements() + 12), elements);

    MEMORY_OBJECT_FILE destination;
    TEST_HOST host(1, false);  // heap buffers: the objects outlive the host
    OP_RASTER_MGR* manager = host.rasterManagerFor(&destination);
    ENTITY_TABLE::create(file.createdEntityCount());
    PERSD_ARRAY* copy = nullptr;
    PERSD_ARRAY* again = nullptr;
    Boolean is_new = FALSE;
    array->duplicate(&copy, manager, &is_new);
    EXPECT_EQ(is_new, TRUE);
    array->duplicate(&again, manager, &is_new);
    EXPECT_EQ(is_new, FALSE);
    EXPECT_EQ(again, copy);
    EXPECT_EQ(Bytes(copy->viewElements(), copy->viewElements() + 12), elements);
    OP_RASTER_MGR* copy_manager = nullptr;
    copy->viewOpRasterMgr(&copy_manager);
    EXPECT_EQ(copy_manager, manager);
    ENTITY_TABLE::destroy();

    // Without a graph copy, every duplicate is a new array.
    array->duplicate(&again, manager, &is_new);
    EXPECT_EQ(is_new, TRUE);
    EXPECT_NE(again, copy);
    delete copy;
    delete again;

    // Element values that cannot make a body are refused.
    PERSD_ARRAY bad(-1, 5, ImplConstr::detached(PERSD_ARRAY::CLASS_ID, 8, 4));
    EXPECT_EQ(takeCode(), STATUS_OUT_OF_MEMORY);
    EXPECT_EQ(bad.viewClassId(), -2);
}

TEST_F(PersListTest, LinkArrayKeepsItsElementsInLinks) {
    auto* array = new PERS_LINK_ARRAY(3, ImplConstr::detached(PERS_LINK_ARRAY::CLASS_ID, 4, 8));
    EXPECT_EQ(array->viewLinkSlotCount(), 3);
    auto* a = new ITEM(1);
    auto* b = new ITEM(2);
    array->setElementAt(0, a);
    array->setElementAt(2, b);
    array->setElementAt(3, a);  // outside: ignored
    array->writeTree(&file);
    ASSERT_NO_FAILURE();
    const std::int32_t id = array->viewId();
    EXPECT_EQ(file.entities[id].links, (Links{a->viewId(), 0, b->viewId()}));
    EXPECT_TRUE(file.entities[id].body.empty());
    EXPECT_EQ(file.entities[id].element_count, 3);

    file.unloadObjects();
    PERS_OBJECT* object = nullptr;
    file.viewObject(id, &object);
    ASSERT_NO_FAILURE();
    array = static_cast<PERS_LINK_ARRAY*>(object);
    EXPECT_EQ(static_cast<ITEM*>(array->viewElementAt(0))->value(), 1);
    EXPECT_EQ(array->viewElementAt(1), nullptr);
    EXPECT_EQ(static_cast<ITEM*>(array->viewElementAt(2))->value(), 2);
}

TEST_F(PersListTest, ShortArrayFillsUpToItsCapacity) {
    auto* array = new PERS_SHORT_ARRAY(3, ImplConstr::detached(PERS_SHORT_ARRAY::CLASS_ID, 16, 4));
    Boolean added = FALSE;
    for (std::int16_t v : {5, -2, 300}) {
        array->addValue(&v, &added);
        EXPECT_EQ(added, TRUE);
    }
    const std::int16_t extra = 7;
    array->addValue(&extra, &added);
    EXPECT_EQ(added, FALSE);
    EXPECT_EQ(array->viewFillCount(), 3);

    file.writeObject(array);
    const std::int32_t id = array->viewId();
    Bytes expected = le32({3, 3});
    for (std::uint8_t b : {5, 0, 0xFE, 0xFF, 0x2C, 0x01, 0, 0, 0, 0}) expected.push_back(b);
    EXPECT_EQ(file.entities[id].body, expected);
    EXPECT_EQ(file.entities[id].element_count, 3);
    EXPECT_EQ(file.entities[id].element_size, 2);

    file.unloadObjects();
    PERS_OBJECT* object = nullptr;
    file.viewObject(id, &object);
    ASSERT_NO_FAILURE();
    array = static_cast<PERS_SHORT_ARRAY*>(object);
    std::int16_t value = 0;
    array->viewValue(&value, 1);
    EXPECT_EQ(value, -2);
    EXPECT_EQ(array->viewFillCount(), 3);

    // Copies of a list of values and of another array; fill counts stay 0.
    std::int16_t raw[2] = {11, -12};
    LINKED_LIST values;
    values.addAtEnd(&raw[0]);
    values.addAtEnd(&raw[1]);
    PERS_SHORT_ARRAY from_list(&values, ImplConstr::detached(PERS_SHORT_ARRAY::CLASS_ID, 16, 4));
    PERS_SHORT_ARRAY from_array(array, ImplConstr::detached(PERS_SHORT_ARRAY::CLASS_ID, 16, 4));
    EXPECT_EQ(from_list.viewCapacity(), 2);
    EXPECT_EQ(from_list.viewFillCount(), 0);
    from_list.viewValue(&value, 1);
    EXPECT_EQ(value, -12);
    from_array.viewValue(&value, 2);
    EXPECT_EQ(value, 300);
    EXPECT_EQ(from_array.viewFillCount(), 0);

    // Positions outside the array.
    from_list.viewValue(&value, 2);
    EXPECT_EQ(pending(), "-2202 Ordinal out of bounds @ PERS_SHORT_ARRAY::viewValue( short *value_ptr, long index )");
    clearError();
    from_list.setValue(&value, -1);
    EXPECT_EQ(takeCode(), LL_ORDINAL_OUT_OF_BOUNDS);
    EXPECT_EQ(from_list.viewValueAddress(5), nullptr);
    EXPECT_EQ(takeCode(), LL_ORDINAL_OUT_OF_BOUNDS);

    // A stored capacity larger than the array's room adds no more than fits.
    auto& e = file.entities[file.next_id];
    e.record_id = PERS_SHORT_ARRAY::CLASS_ID;
    e.body = le32({2, 1000});
    e.body.resize(e.body.size() + 4 + 4, 0);
    e.element_count = 2;
    e.element_size = 2;
    file.viewObject(file.next_id++, &object);
    ASSERT_NO_FAILURE();
    static_cast<PERS_SHORT_ARRAY*>(object)->addValue(&extra, &added);
    EXPECT_EQ(added, FALSE);
}

TEST_F(PersListTest, DataBlockKnowsWhereItsBytesLie) {
    auto* block = new PERS_DATA_BLOCK(100000, ImplConstr::detached(PERS_DATA_BLOCK::CLASS_ID, 4, 4));
    EXPECT_EQ(block->viewDataPosition(), 0);
    file.writeObject(block);
    ASSERT_NO_FAILURE();
    const auto& e = file.entities[block->viewId()];
    EXPECT_EQ(e.element_count, 100000);
    EXPECT_EQ(e.element_size, 1);
    EXPECT_TRUE(e.body.empty());
    EXPECT_EQ(block->viewDataPosition(), (e.data_ref.page * 4096 + e.data_ref.word_offset) * 4);
}

TEST_F(PersListTest, LoadedObjectsAreFoundById) {
    LOADED_OBJECT_LIST loaded;
    ITEM* a = item(1);
    ITEM* b = item(2);
    file.writeObject(a);
    file.writeObject(b);
    loaded.addAtEnd(a);
    loaded.addAtEnd(b);
    PERS_OBJECT* object = nullptr;
    Boolean found = FALSE;
    loaded.findById(b->viewId(), &object, &found);
    EXPECT_EQ(found, TRUE);
    EXPECT_EQ(object, b);
    loaded.removeCurrent();
    loaded.findById(b->viewId(), &object, &found);
    EXPECT_EQ(found, FALSE);
    EXPECT_EQ(loaded.viewCount(), 1);
    // The items belong to the fixture, not to the file.
    for (ITEM* item : {a, b}) {
        file.viewLoadedObjects()->removeObject(item);
        item->detachFromFile();
    }
    EXPECT_NO_FAILURE();
}

}  // namespace
