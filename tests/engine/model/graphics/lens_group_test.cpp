// Lenses, groups and the typed lists through object files: stored bytes at
// their offsets, duplication inside and outside a duplication pass, group
// copies, boxes and counterparts, and the lens-info list.
#include <functional>
#include <memory>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/masks/lens_mask.h"
#include "support/object_round_trip.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "support/graphic_test.h"

namespace {

// A stored test op: class id 81 loads as a TestOp while the test runs.
constexpr Otype STORED_OP_ID = 81;

// An op that can be written and read back. The default constructor builds one under the stored
// class id 81 with no file behind it, and the ImplConstr constructor is the one the class factory
// calls when a file is read.
class StoredTestOp : public TestOp {
public:
    StoredTestOp() : TestOp(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, STORED_OP_ID)) {}
    explicit StoredTestOp(const ImplConstr& ic) : TestOp(ic) {}
};

// Scope guard around the class factory entry for id 81. A test whose file holds StoredTestOp
// objects declares one before anything is written or loaded, and keeps it to the end of the test
// body so that every load in it can build the op.
class StoredOpClass {
public:
    StoredOpClass() {
        // registerClass hands back the constructor it replaces. It is kept so that the destructor
        // can restore the entry, which would otherwise go on making StoredTestOp objects in later
        // tests.
        previous_ = PERS_CLASS_FACTORY::registerClass(
            STORED_OP_ID,
            [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* { return new StoredTestOp(ic); });
    }
    ~StoredOpClass() { PERS_CLASS_FACTORY::registerClass(STORED_OP_ID, previous_); }

private:
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};

ImplConstr lensConstr() { return ImplConstr::detached(LENS::CLASS_ID, LENS::BODY_SIZE, LENS::LINK_SIZE); }

// Fixture for tests that write objects, reopen the file and look at what was loaded. Lenses made
// by fileLens must end up in a written file, because no test deletes them itself.
class LensFileTest : public ObjectRoundTripTest {
protected:
    // A new lens over a new rectangle region, both left to the file.
    static LENS* fileLens(std::int32_t top, std::int32_t left, std::int32_t right, std::int32_t bottom) {
        // LONG_POINT takes x before y, while this helper and BBOX go top, left, right, bottom.
        // fileLens(10, 20, 30, 40) therefore makes the corners (20, 10) and (30, 40), which read
        // back as BBOX(10, 20, 30, 40).
        GEOM_COMP* shape = RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom));
        return new LENS(REGION::create(shape, "test"), lensConstr());
    }
    // Reads one object by its id in the reopened file. The cast gives null both when nothing was
    // loaded and when the object has another class, so callers assert on the result before using
    // it.
    template <class T>
    T* load(std::int32_t id) {
        PERS_OBJECT* object = nullptr;
        reopened_->viewObject(id, &object);
        EXPECT_NO_FAILURE();
        return dynamic_cast<T*>(object);
    }
};

TEST_F(LensFileTest, LensBodyRoundTripsAtItsOffsets) {
    StoredOpClass op_class;
    LENS* lens = fileLens(10, 20, 30, 40);
    auto* op = new StoredTestOp;
    op->settings = TestOpSettings{};
    // This box and the border of 2 feed both op boxes in the expected bytes below, so changing
    // either means recalculating those numbers.
    op->settings.box = BBOX(11, 21, 25, 35);
    op->settings.border = 2;
    op->setParent(lens);
    lens->viewOpList()->addAtEnd(op);
    lens->setName("Lens one");
    lens->setStoredRasterBox(BBOX(1, 2, 3, 4));
    // The boxes in the body come from the ops, so this runs after the op has its settings and is
    // in the list.
    lens->updateBoxes(nullptr);
    lens->setDisabled(TRUE);
    lens->setCachingAllowed(TRUE);
    lens->setLensByte(0x5A);
    // Taken before writing, so the comparison after loading shows that neither the write nor the
    // load changed a stored byte.
    const std::vector<std::uint8_t> before = storedBody(lens);
    const std::vector<std::int32_t> ids = writeObjects("lens.q418", {lens});
    reopen();
    LENS* loaded = load<LENS>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    const std::vector<std::uint8_t> after = storedBody(loaded);
    EXPECT_EQ(after, before);
    // Stored offsets are the body's less 4.
    StoredBytes expected(92);
    std::memcpy(const_cast<std::uint8_t*>(expected.bytes().data()), "Lens one", 8);
    // Offset 32 is the flag word, 2 for disabled alone. The raster box follows at 36. At 52 comes
    // the op box grown by its border of 2: 11-2=9, 21-2=19, 25+2=27, 35+2=37. At 68 is the same op
    // box without the border.
    expected.i32(32, 2)
        .i32(36, 1).i32(40, 2).i32(44, 3).i32(48, 4)
        .i32(52, 9).i32(56, 19).i32(60, 27).i32(64, 37)
        .i32(68, 11).i32(72, 21).i32(76, 25).i32(80, 35);
    std::vector<std::uint8_t> golden = expected.bytes();
    golden[84] = 2;
    golden[85] = 1;
    // The value given to setLensByte, found at stored offset 88, which is offset 92 in the body.
    golden[88] = 0x5A;
    EXPECT_EQ(after, golden);
    EXPECT_TRUE(loaded->cacheable) << "caching allowed comes back as cacheable";
    ASSERT_NE(loaded->viewRegion(), nullptr);
    EXPECT_EQ(loaded->viewRegionBox(), BBOX(10, 20, 30, 40));
    EXPECT_EQ(loaded->viewOpCount(), 1);
    // The op's parent must be the loaded lens and not the address of the lens that was written, so
    // it has to be set anew on loading.
    EXPECT_EQ(loaded->viewOps().at(0)->viewParent(), loaded);
    ASSERT_NE(loaded->viewOpList(), nullptr);
    EXPECT_EQ(loaded->viewOpList()->viewClassId(), BRED_OP_LIST::CLASS_ID);
    // No hard copy was made for this lens, so its raster slot comes back empty.
    EXPECT_EQ(loaded->viewLinkSlot(GRAPHIC::RASTER_LINK).object, nullptr);
    EXPECT_EQ(loaded->viewLinkSlot(5).object, nullptr);
}

TEST_F(LensFileTest, AReopenedLensRepaintsFromItsStoredRaster) {
    StoredOpClass op_class;
    session_->setScratchParent(folder_.path());
    const BBOX box(10, 20, 60, 50);  // top 10, left 20, right 60, bottom 50
    LENS* lens = fileLens(box.top, box.left, box.right, box.bottom);
    auto* op = new StoredTestOp;
    op->settings = TestOpSettings{};
    op->settings.box = box;
    op->settings.add = 40;
    op->setParent(lens);
    lens->viewOpList()->addAtEnd(op);
    // Permission to cache and the cacheable state are separate settings. Both are set here before
    // the replay that has to fill the cache.
    lens->setCachingAllowed(TRUE);
    lens->cacheable = TRUE;

    // A fresh replay over a display store keeps its pixels in the cache.
    PICTURE picture(DISPLAY_SIDE, DISPLAY_SIDE);
    auto replayed = newDisplayStore();
    picture.setDisplayStore(replayed.get());
    picture.setReplayBBox(BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1));
    // This replay runs the op and leaves its pixels both in the display store, kept for the
    // comparison at the end, and in the lens cache, from which the hard copy is made.
    lens->replayOn(&picture);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(lens->cache_valid);
    // The picture is not a file here: the hard copy goes into the file the
    // lens is written to.
    lens->hard_copy_requested = TRUE;
    // A second lens whose stored box no longer fits its raster (a damaged
    // file) loads without a cache.
    LENS* damaged = fileLens(box.top, box.left, box.right, box.bottom);
    damaged->cacheable = TRUE;
    damaged->setCachingAllowed(TRUE);
    auto* plain = new StoredTestOp;
    plain->settings = TestOpSettings{};
    plain->settings.box = box;
    plain->setParent(damaged);
    damaged->viewOpList()->addAtEnd(plain);
    auto other = newDisplayStore();
    picture.setDisplayStore(other.get());
    damaged->replayOn(&picture);
    ASSERT_TRUE(damaged->cache_valid);
    // The hard copies are made inside the callback because they need the file being written, which
    // exists only there.
    const std::vector<std::int32_t> ids = writeObjectsMadeBy("cached.lens", [&](PERS_OBJECT_FILE* file) {
        lens->makeHardCopyIn(file);
        // Making the copy uses up the request and fills the raster link, so a second write would
        // not find the request still standing.
        EXPECT_FALSE(lens->hard_copy_requested);
        EXPECT_FALSE(lens->viewLinkSlot(GRAPHIC::RASTER_LINK).isEmpty());
        damaged->makeHardCopyIn(file);
        // The raster was taken for right edge 60, and the stored box now claims 300. The box and
        // the raster disagree on width, which is what loading has to notice.
        damaged->setStoredRasterBox(BBOX(10, 20, 300, 50));
        return std::vector<PERS_OBJECT*>{lens, damaged};
    });
    ASSERT_NO_FAILURE();
    reopen();
    LENS* loaded = load<LENS>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewStoredRasterBox(), box);
    // On loading, the raster moves from the link slot into the cache, so the slot is empty
    // although the file held a raster.
    EXPECT_TRUE(loaded->viewLinkSlot(GRAPHIC::RASTER_LINK).isEmpty()) << "the stored raster became the cache";
    ASSERT_NE(loaded->viewCache(), nullptr);
    EXPECT_TRUE(loaded->cache_valid);
    EXPECT_TRUE(loaded->cacheable);
    BBOX cached;
    loaded->viewCache()->viewBBox(&cached);
    EXPECT_EQ(cached, box) << "placed where the pixels were taken";

    auto repainted = newDisplayStore();
    picture.setDisplayStore(repainted.get());
    // Cleared so that the check for an empty log speaks of the next replay alone and not of those
    // that filled the caches.
    replayLog().clear();
    loaded->replayOn(&picture);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(replayLog().empty()) << "painted from the stored raster, no op replayed";
    // The first store was painted by running the op and the second from the loaded raster, so
    // equal bytes show that the pixels survived the file unchanged.
    EXPECT_EQ(displayBytes(repainted.get()), displayBytes(replayed.get()));
    // Guards the comparison above: two untouched stores would be equal too, so the result must
    // also differ from a new store.
    EXPECT_NE(displayBytes(repainted.get()), displayBytes(newDisplayStore().get()));

    LENS* loaded_damaged = load<LENS>(ids[1]);
    ASSERT_NE(loaded_damaged, nullptr);
    // The mismatch costs only the cache. The lens itself loads without a failure, and its raster
    // link is dropped as well, so nothing later can pick up the raster that does not fit.
    EXPECT_EQ(loaded_damaged->viewCache(), nullptr);
    EXPECT_FALSE(loaded_damaged->cache_valid);
    EXPECT_TRUE(loaded_damaged->viewLinkSlot(GRAPHIC::RASTER_LINK).isEmpty());
}

TEST_F(LensFileTest, AStoredNameWithoutItsEndIsCutToThirtyOneCharacters) {
    LENS* lens = fileLens(0, 0, 10, 10);
    // 32 name bytes and no NUL, as a damaged file may hold them.
    std::memset(lens->viewBody() + INT_OBJECT::NAME_OFFSET, 'n', INT_OBJECT::NAME_SIZE);
    const std::vector<std::int32_t> ids = writeObjects("name.q418", {lens});
    reopen();
    LENS* loaded = load<LENS>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    // All 32 bytes were 'n', so the last one must have been turned into the terminator, which
    // leaves 31 characters.
    EXPECT_EQ(std::string(loaded->viewName()), std::string(31, 'n'));
    // The flag word lies directly behind the name, so a terminator written one byte too far, or a
    // name read past its field, would touch it.
    EXPECT_EQ(loaded->viewFlags(), 0u);
}

TEST_F(LensFileTest, GroupKeepsItsMembersInOrder) {
    std::vector<std::int32_t> ids = writeObjectsMadeBy("group.q418", [](PERS_OBJECT_FILE*) {
        GROUP* group = GROUP::create();
        LENS* a = fileLens(0, 0, 10, 10);
        LENS* b = fileLens(5, 5, 20, 20);
        a->setName("a");
        b->setName("b");
        group->addMember(a);
        group->addMember(b);
        group->setName("g");
        return std::vector<PERS_OBJECT*>{group};
    });
    reopen();
    GROUP* group = load<GROUP>(ids[0]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->viewBodyLength(), 88);
    EXPECT_EQ(group->viewLinkSlotCount(), 6);
    ASSERT_NE(group->viewMemberList(), nullptr);
    EXPECT_EQ(group->viewMemberList()->viewClassId(), GRAPHIC_LIST::CLASS_ID);
    const std::vector<GRAPHIC*> members = group->viewMembers();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_STREQ(members[0]->viewName(), "a");
    EXPECT_STREQ(members[1]->viewName(), "b");
    EXPECT_EQ(members[0]->viewGroup(), group) << "a member's group is its parent";
    // A group has no region of its own. Its box is the union of its members' boxes: 0, 0, 10, 10
    // with 5, 5, 20, 20 gives top 0 and right 20.
    EXPECT_EQ(group->viewRegion(), nullptr);
    FLOAT_BBOX box;
    group->viewFloatBBox(&box);
    EXPECT_FLOAT_EQ(box.top, 0.0f);
    EXPECT_FLOAT_EQ(box.right, 20.0f);
}

TEST_F(LensFileTest, GraphicAndLensListsDifferOnlyInClassId) {
    std::vector<std::int32_t> ids = writeObjectsMadeBy("lists.q418", [](PERS_OBJECT_FILE*) {
        LENS* a = fileLens(0, 0, 10, 10);
        LENS* b = fileLens(5, 5, 20, 20);
        GRAPHIC_LIST* graphics = GRAPHIC_LIST::create("test");
        LENS_LIST* lenses = LENS_LIST::create("test");
        graphics->addAtEnd(a);
        graphics->addAtEnd(b);
        // The same two lenses go into three lists. Membership sits in the list's own nodes and not
        // in the lens, so one object can be in several lists at once.
        lenses->addAtEnd(a);
        lenses->addAtEnd(b);
        auto* groups = GROUP_LIST::create("test");
        groups->addAtEnd(GROUP::create());
        auto* plain = newDetachedList<PLAIN_PERS_LIST>("test");
        plain->addAtEnd(a);
        plain->addAtEnd(b);
        auto* layers = LIST_OF_OP_LAYER_LIST::create("test");
        layers->addAtEnd(newDetachedList<PLAIN_PERS_LIST>("test"));
        return std::vector<PERS_OBJECT*>{graphics, lenses, groups, layers, plain};
    });
    reopen();
    auto* graphics = load<GRAPHIC_LIST>(ids[0]);
    auto* lenses = load<LENS_LIST>(ids[1]);
    ASSERT_TRUE(graphics && lenses);
    // A list in a file keeps no member copy: the file may reload members.
    EXPECT_EQ(lenses->viewMemberArray(), nullptr);
    EXPECT_FALSE(statusFailed());
    EXPECT_EQ(storedBody(graphics), storedBody(lenses));
    // The stored body of a list is a single 32-bit word, the member count, here 2. The members are
    // reached through the links.
    EXPECT_EQ(storedBody(graphics), le32({2}));
    GRAPHIC* g = nullptr;
    LENS* l = nullptr;
    Boolean gf = FALSE, lf = FALSE;
    int n = 0;
    // Both lists are walked in step, and the loop stops as soon as either runs out. The count of 2
    // and both flags being false afterwards show that they ended together, so neither has a
    // surplus member.
    for (graphics->viewFirst(&g, &gf), lenses->viewFirst(&l, &lf); gf && lf;
         graphics->viewNext(&g, &gf), lenses->viewNext(&l, &lf), ++n)
        EXPECT_EQ(g, l);
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(gf || lf);
    // Every typed list stores its member count, first and last node alike.
    auto* groups = load<GROUP_LIST>(ids[2]);
    auto* layers = load<LIST_OF_OP_LAYER_LIST>(ids[3]);
    auto* plain = load<PLAIN_PERS_LIST>(ids[4]);
    ASSERT_TRUE(groups && layers && plain);
    EXPECT_EQ(storedBody(groups), le32({1}));
    EXPECT_EQ(storedBody(layers), le32({1}));
    EXPECT_EQ(storedBody(plain), storedBody(graphics));
    // The two link slots are the first and the last node, whatever the type of the list or the
    // number of members.
    for (PERS_OBJECT* list : std::vector<PERS_OBJECT*>{graphics, lenses, groups, layers, plain})
        EXPECT_EQ(list->viewLinkSlotCount(), 2) << list->viewClassId();
    EXPECT_EQ(plain->viewClassId(), 216);
    GROUP* group = nullptr;
    Boolean found = FALSE;
    groups->viewFirst(&group, &found);
    ASSERT_TRUE(found && group);
    EXPECT_EQ(group->viewClassId(), GROUP::CLASS_ID);
    PERS_OBJECT* inner = nullptr;
    layers->viewFirst(&inner, &found);
    ASSERT_TRUE(found && inner);
    EXPECT_EQ(inner->viewClassId(), 216);
}

TEST_F(LensFileTest, ALensDuplicatedTwiceInAPassGivesOneCopy) {
    StoredOpClass op_class;
    std::vector<std::int32_t> ids = writeObjectsMadeBy("pass.q418", [](PERS_OBJECT_FILE*) {
        LENS* lens = fileLens(0, 0, 10, 10);
        // These two ops only carry the names. They stay on the stack, and it is the copies made in
        // the loop that go into the file.
        StoredTestOp a, b;
        a.setName("a");
        b.setName("b");
        StoredTestOp* ops[] = {&a, &b};
        for (StoredTestOp* op : ops) {
            // Recorded copies are new ops; store stored-class ops directly.
            auto* stored = new StoredTestOp;
            // The qualified call runs only the base copy, which takes the name and the flags but
            // not the parent. That is why the parent is set on the next line.
            op->INT_OBJECT::_copyTo(stored);
            stored->setParent(lens);
            lens->viewOpList()->addAtEnd(stored);
        }
        return std::vector<PERS_OBJECT*>{lens};
    });
    reopen();
    LENS* lens = load<LENS>(ids[0]);
    ASSERT_NE(lens, nullptr);
    ASSERT_EQ(lens->viewOpCount(), 2);
    OP_RASTER_MGR mgr(nullptr);
    // Opens the duplication pass. Until destroy is called, the table remembers which copy belongs
    // to which original, so a second duplicate call finds the first copy instead of making
    // another.
    ENTITY_TABLE::create(64);
    GRAPHIC* first = nullptr;
    GRAPHIC* second = nullptr;
    // Each flag starts with the opposite of the value expected, so the checks fail if duplicate
    // leaves it unwritten.
    Boolean first_new = FALSE, second_new = TRUE;
    lens->duplicate(&mgr, &first, &first_new);
    lens->duplicate(&mgr, &second, &second_new);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first_new);
    EXPECT_FALSE(second_new);
    ASSERT_NE(first, nullptr);
    std::vector<std::string> names;
    for (BRED_OP* op : first->viewOps()) names.push_back(op->viewName());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"})) << "one copy of each op";
    EXPECT_EQ(static_cast<LENS*>(lens)->viewLastDuplicate(), first);
    const std::vector<BRED_OP*> op_copies = first->viewOps();
    // Ending the pass drops the table but not the copies, which are still used and deleted below.
    ENTITY_TABLE::destroy();
    // The pass's copies are the caller's now.
    REGION* region_copy = first->viewRegion();
    GEOM_COMP* shape_copy = region_copy ? region_copy->viewShape() : nullptr;
    delete first;
    delete region_copy;
    delete shape_copy;
    (void)op_copies;
}

TEST_F(LensFileTest, AGroupCopiedTwiceInAPassListsEachMemberOnce) {
    std::vector<std::int32_t> ids = writeObjectsMadeBy("group_pass.q418", [](PERS_OBJECT_FILE*) {
        GROUP* group = GROUP::create();
        LENS* a = fileLens(0, 0, 10, 10);
        LENS* b = fileLens(5, 5, 20, 20);
        a->setName("a");
        b->setName("b");
        group->addMember(a);
        group->addMember(b);
        return std::vector<PERS_OBJECT*>{group};
    });
    reopen();
    GROUP* group = load<GROUP>(ids[0]);
    ASSERT_NE(group, nullptr);
    const std::vector<GRAPHIC*> members = group->viewMembers();
    ASSERT_EQ(members.size(), 2u);
    OP_RASTER_MGR mgr(nullptr);
    ENTITY_TABLE::create(64);
    std::vector<GRAPHIC*> member_copies;
    // The members are copied before the group and in the same pass. Duplicating the group must
    // then find these copies and list them instead of making its own.
    for (GRAPHIC* member : members) {
        GRAPHIC* copy = nullptr;
        member->duplicate(&mgr, &copy, nullptr);
        member_copies.push_back(copy);
    }
    GROUP* first = nullptr;
    GROUP* second = nullptr;
    Boolean first_new = FALSE, second_new = TRUE;
    group->duplicate(&mgr, &first, &first_new);
    group->duplicate(&mgr, &second, &second_new);
    ASSERT_NO_FAILURE();
    // Closed before the assertions that can leave the test, so that a failing one does not leave
    // the table open for the next test.
    ENTITY_TABLE::destroy();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first_new);
    EXPECT_FALSE(second_new);
    EXPECT_EQ(first->viewMembers(), member_copies) << "each member copy once, in order";
    for (GRAPHIC* copy : member_copies) EXPECT_EQ(copy->viewGroup(), first);
    // The group goes first. Deleting it leaves the member copies alive and clears their parent,
    // which the loop checks before it deletes each copy with its region and shape.
    delete first;
    for (GRAPHIC* copy : member_copies) {
        EXPECT_EQ(copy->viewParent(), nullptr);
        REGION* region = copy->viewRegion();
        GEOM_COMP* shape = region ? region->viewShape() : nullptr;
        delete copy;
        delete region;
        delete shape;
    }
}

// ----- Outside object files

TEST_F(GraphicTest, LensDuplicateOutsideAPassCopiesRegionOpsAndName) {
    LENS* l = lens(region(10, 10, 20, 20));
    record(l, boxed(BBOX(1, 1, 2, 2)), "a");
    record(l, {}, "b");
    l->setName("original");
    l->setLensByte(7);
    GRAPHIC* copy = nullptr;
    Boolean is_new = FALSE;
    // With no raster manager and no open table the lens has to copy its region and its ops itself.
    l->duplicate(nullptr, &copy, &is_new);
    ASSERT_NO_FAILURE();
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<GRAPHIC> owned(copy);
    auto* lc = static_cast<LENS*>(copy);
    // The copy has a region of its own that it does not free, so the region is handed over
    // separately from the lens held in owned.
    adopt(lc->viewRegion());
    EXPECT_TRUE(is_new);
    EXPECT_NE(lc->viewRegion(), l->viewRegion());
    EXPECT_EQ(lc->viewRegionBox(), l->viewRegionBox());
    EXPECT_STREQ(lc->viewName(), "original");
    EXPECT_EQ(lc->viewLensByte(), 7);
    EXPECT_EQ(lc->viewOpCount(), 2);
    EXPECT_EQ(lc->viewOps()[0]->viewParent(), lc);
    // The original remembers its latest copy outside a pass too.
    EXPECT_EQ(l->viewLastDuplicate(), lc);
}

TEST_F(GraphicTest, GroupCopyOutsideAPassKeepsMemberOrder) {
    std::unique_ptr<GROUP> group(GROUP::create());
    LENS* a = lens(region(0, 0, 10, 10));
    LENS* b = lens(region(20, 20, 30, 30));
    a->setName("a");
    b->setName("b");
    group->addMember(a);
    group->addMember(b);
    GROUP* copy = nullptr;
    Boolean is_new = FALSE;
    group->duplicate(nullptr, &copy, &is_new);
    ASSERT_NO_FAILURE();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(is_new);
    const std::vector<GRAPHIC*> members = copy->viewMembers();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_STREQ(members[0]->viewName(), "a");
    EXPECT_STREQ(members[1]->viewName(), "b");
    EXPECT_NE(members[0], a);
    for (GRAPHIC* m : members) EXPECT_EQ(m->viewParent(), copy);
    // The member pointers were taken beforehand and stay good, since deleting the group copy does
    // not delete its members. Each is then released by hand.
    delete copy;
    for (GRAPHIC* m : members) {
        adopt(m->viewRegion());
        delete m;
    }
    group.reset();
    EXPECT_EQ(a->viewParent(), nullptr) << "a deleted group lets go of its members";

    std::unique_ptr<GROUP> empty(GROUP::create());
    // Address 1 is a marker that is never read through. Finding null afterwards proves that
    // duplicate wrote the result: an empty group gives no copy, and that is not a failure.
    GROUP* none = reinterpret_cast<GROUP*>(1);
    empty->duplicate(nullptr, &none, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(none, nullptr);
}

// The member array of a lens list follows every edit, also those made
// through the plain list it is, which keep the count: a member moved to the
// end, a member replaced, each against a walk of the list.
TEST_F(GraphicTest, TheMemberArrayFollowsEditsThroughThePlainList) {
    std::unique_ptr<LENS_LIST> lenses(LENS_LIST::create("test"));
    LENS* a = lens(region(0, 0, 10, 10));
    LENS* b = lens(region(20, 20, 30, 30));
    LENS* c = lens(region(40, 40, 50, 50));
    lenses->addAtEnd(a);
    lenses->addAtEnd(b);
    // Walks the list through its base class, so the expected order comes from the nodes and does
    // not depend on the member array being tested.
    auto walked = [&] {
        std::vector<PERS_OBJECT*> out;
        PERS_OBJECT* m = nullptr;
        Boolean found = FALSE;
        PERS_LINKED_LIST* plain = lenses.get();
        for (plain->viewFirst(&m, &found); found; plain->viewNext(&m, &found)) out.push_back(m);
        return out;
    };
    const std::vector<PERS_OBJECT*>* members = lenses->viewMemberArray();
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(*members, (std::vector<PERS_OBJECT*>{a, b}));

    struct EDIT {
        const char* name;
        std::function<void(PERS_LINKED_LIST*)> apply;
    };
    // The edits build on each other: {a, b} becomes {b, a}, then {c, a}, then {a, c}. The count is
    // 2 after each one, so an array refreshed only when the count changes would be caught.
    const std::vector<EDIT> edits = {
        {"A moved to the end", [&](PERS_LINKED_LIST* l) { l->removeMember(a); l->addAtEnd(a); }},
        {"B replaced by C", [&](PERS_LINKED_LIST* l) { l->replace(b, c, nullptr); }},
        {"A put first again", [&](PERS_LINKED_LIST* l) { l->removeMember(a); l->addAtBeginning(a); }},
    };
    for (const EDIT& edit : edits) {
        SCOPED_TRACE(edit.name);
        edit.apply(lenses.get());
        ASSERT_NO_FAILURE();
        // Fetched again after each edit, because the array seen earlier need not be the current
        // one.
        members = lenses->viewMemberArray();
        ASSERT_NE(members, nullptr);
        EXPECT_EQ(*members, walked());
    }
    EXPECT_EQ(*members, (std::vector<PERS_OBJECT*>{a, c}));
}

// A copy that fails outside a pass leaves nothing behind: the lens copies,
// their region copies and shapes, nested group copies (the leak checker of
// the sanitizer run sees any left), and no progress range open.
TEST_F(GraphicTest, ACopyFailingOutsideAPassFreesWhatItMade) {
    // A display is installed so that progress is really in use during the copies, which gives the
    // depth check at the end something to find.
    session_->setProgressDisplay([](double) { return true; });
    TestOpSettings failing;
    failing.fail_duplicate = TRUE;

    LENS* lone = lens(region(0, 0, 10, 10));
    record(lone, {}, "fine");
    // The failing op comes second, so one op has already been copied when the failure strikes and
    // there is something to clean up.
    BRED_OP* bad = record(lone, {}, "bad");
    static_cast<TestOp*>(bad)->settings = failing;
    GRAPHIC* copy = reinterpret_cast<GRAPHIC*>(1);
    lone->duplicate(nullptr, &copy, nullptr);
    EXPECT_EQ(takeCode(), -1);
    EXPECT_EQ(copy, nullptr);
    // The copy was freed, so the original must not keep pointing at it as its last duplicate.
    EXPECT_EQ(lone->viewLastDuplicate(), nullptr);

    std::unique_ptr<GROUP> group(GROUP::create());
    std::unique_ptr<GROUP> inner(GROUP::create());
    LENS* a = lens(region(0, 0, 10, 10));
    LENS* b = lens(region(20, 20, 30, 30));
    record(a, {}, "a");
    record(b, {}, "b");
    inner->addMember(b);
    group->addMember(a);
    group->addMember(inner.get());
    // The lens that fails is added last. By then the copies of a and of the nested group with b
    // have been made, and all of them must be undone.
    group->addMember(lone);
    GROUP* group_copy = reinterpret_cast<GROUP*>(1);
    group->duplicate(nullptr, &group_copy, nullptr);
    EXPECT_EQ(takeCode(), -1);
    EXPECT_EQ(group_copy, nullptr);
    EXPECT_EQ(session_->viewProgressDepth(), 0);
    // The failure must not disturb the originals: members, order and parents are as they were
    // before the call.
    EXPECT_EQ(group->viewMembers(), (std::vector<GRAPHIC*>{a, inner.get(), lone}));
    EXPECT_EQ(a->viewParent(), group.get());
    EXPECT_EQ(b->viewParent(), inner.get());
    group.reset();
    inner.reset();
}

TEST_F(GraphicTest, NestedGroupBoxesAndCounterparts) {
    std::unique_ptr<GROUP> outer(GROUP::create());
    std::unique_ptr<GROUP> inner(GROUP::create());
    inner->addMember(lens(region(50, 60, 70, 80)));
    outer->addMember(lens(region(0, 0, 10, 10)));
    outer->addMember(inner.get());
    FLOAT_BBOX box;
    outer->viewFloatBBox(&box);
    // The nested group counts with its own members: the box 0, 0, 10, 10 joined with 50, 60, 70,
    // 80 gives 0, 0, 70, 80.
    EXPECT_FLOAT_EQ(box.top, 0.0f);
    EXPECT_FLOAT_EQ(box.left, 0.0f);
    EXPECT_FLOAT_EQ(box.right, 70.0f);
    EXPECT_FLOAT_EQ(box.bottom, 80.0f);
    Boolean found = FALSE;
    outer->contains(inner.get(), &found);
    EXPECT_TRUE(found);
    // A group does not contain itself.
    outer->contains(outer.get(), &found);
    EXPECT_FALSE(found);
    std::unique_ptr<GROUP> empty(GROUP::create());
    empty->viewFloatBBox(&box);
    EXPECT_TRUE(box.isEmpty());

    const ImplConstr ic = ImplConstr::detached(GROUP::CLASS_ID, GROUP::BODY_SIZE, GROUP::LINK_SIZE);
    // Building a group from another ties the two as counterparts in both directions. Building a
    // second one from the same group moves the outer group's side to the newer one.
    GROUP first(outer.get(), ic);
    EXPECT_EQ(first.viewCounterpart(), outer.get());
    EXPECT_EQ(outer->viewCounterpart(), &first);
    GROUP second(outer.get(), ic);
    EXPECT_EQ(outer->viewCounterpart(), &second) << "the newest group";
    outer.reset();
    EXPECT_EQ(second.viewCounterpart(), nullptr) << "a deleted counterpart is never read";
    inner.reset();
}

TEST_F(GraphicTest, PictureLensesKeepTheCallsOfTheRegionTools) {
    PICTURE picture(100, 100);
    // The picture keeps the region given with its lens, and the region's shape.
    REGION* r = REGION::create(RECTANGLE::create(LONG_POINT(20, 10), LONG_POINT(30, 40)), "test");
    LENS* made = nullptr;
    picture.addLens(r, &made);
    ASSERT_NO_FAILURE();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(picture.lens_count, 1);
    EXPECT_EQ(made->viewRegion(), r);
    EXPECT_EQ(made->viewShape(), r->viewShape());
    BBOX box;
    made->viewBBox(box);
    EXPECT_EQ(box, BBOX(10, 20, 30, 40));
    // A lens whose outline is a shape of its own.
    std::unique_ptr<GEOM_COMP> outline(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(5, 6)));
    // The lens gets both a region and an outline. The outline wins for the shape and the box, so
    // the box is 0, 0, 5, 6 and not the region's.
    LENS own(r, outline.get());
    EXPECT_EQ(own.viewShape(), outline.get());
    own.viewBBox(box);
    EXPECT_EQ(box, BBOX(0, 0, 5, 6));
    // Binding to nothing removes the region and the outline, after which the box is empty instead
    // of keeping the last one.
    own.bind(nullptr, nullptr);
    EXPECT_EQ(own.viewShape(), nullptr);
    own.viewBBox(box);
    EXPECT_TRUE(box.isEmpty());
    own.invalidateOps();
    EXPECT_EQ(own.invalidations, 1);
}

// A new lens draws its region's shape with a solid outline, also when the
// shape was dashed before, whichever way the lens is made over the region.
TEST_F(GraphicTest, ANewLensDrawsItsRegionsShapeSolid) {
    const struct {
        const char* name;
        std::function<LENS*(REGION*)> make;
    } cases[] = {
        {"over a region", [&](REGION* r) { return lens(r); }},
        {"over a region, its own outline", [&](REGION* r) {
             // The cast picks the constructor that takes an outline. With a null outline the lens
             // falls back to its region's shape, so both cases must end with the same shape.
             lenses_.emplace_back(new LENS(r, static_cast<GEOM_COMP*>(nullptr)));
             return lenses_.back().get();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        REGION* r = region(10, 10, 30, 30);
        // The argument is not the dashed state: after a call with FALSE the shape reports a dashed
        // outline. The assertion on the next line confirms that starting point, without which the
        // final check would prove nothing.
        r->viewShape()->setDashedOutline(FALSE);
        ASSERT_TRUE(r->viewShape()->isDashedOutline());
        LENS* made = c.make(r);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(made->viewShape(), r->viewShape());
        EXPECT_FALSE(r->viewShape()->isDashedOutline());
    }
}

TEST_F(GraphicTest, ALensShowsAndMovesItsRegionsMask) {
    LENS* l = lens(region(10, 10, 30, 30));
    GEOM_COMP* shape = reinterpret_cast<GEOM_COMP*>(1);
    l->viewMaskShape(&shape);
    EXPECT_EQ(shape, nullptr) << "no lens mask";
    // Moving the mask of a lens that has none does nothing and reports no failure.
    l->moveMaskBy(FLOAT_POINT(3, 3));
    ASSERT_NO_FAILURE();

    // A paste mask: its region copy's shape, switched to a dashed outline.
    l->viewRegion()->addPasteMask(nullptr, region(12, 12, 20, 20), FALSE);
    ASSERT_NO_FAILURE();
    GEOM_COMP* pasted = l->viewRegion()->viewPasteMask()->viewRegion()->viewShape();
    pasted->setDashedOutline(FALSE);
    l->viewMaskShape(&shape);
    EXPECT_EQ(shape, pasted);
    EXPECT_TRUE(pasted->isDashedOutline());

    // A gray mask's outline moves by the displacement; its offset stays.
    l->viewRegion()->addGrayMask(nullptr, nullptr, std::make_unique<FLOAT_POINT>(10, 20).get());
    ASSERT_NO_FAILURE();
    MASK* gray = l->viewRegion()->viewGrayMask();
    ASSERT_NE(gray, nullptr);
    // Only the outline takes this displacement, so the position read back is still 10, 20 and not
    // 8.5, 22.5.
    l->moveMaskBy(FLOAT_POINT(-1.5f, 2.5f));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(gray->viewPosition().x, 10);
    EXPECT_EQ(gray->viewPosition().y, 20);

    // A lens without a region. The variable still holds the paste mask's shape, so null afterwards
    // shows that the call wrote it.
    LENS bare;
    bare.viewMaskShape(&shape);
    bare.moveMaskBy(FLOAT_POINT(1, 1));
    EXPECT_EQ(shape, nullptr);
    EXPECT_NO_FAILURE();
}

TEST(LensInfoListTest, NumbersBySourceAndSetsFrames) {
    LENS_INFO_LIST list;
    // Only the source differs between the entries. Groups are numbered by the first appearance of
    // a source: 3 gets 1, 1 gets 2 and 2 gets 3, so 3, 1, 3, 2, 1 becomes 1, 2, 1, 3, 2.
    for (std::int32_t source : {3, 1, 3, 2, 1}) list.addAtEnd(0, 0, 1, 1, -1, -1, source);
    list.numberBySource();
    std::vector<int> groups;
    for (int i = 0; i < list.viewCount(); ++i) groups.push_back(list.viewAt(i).group);
    EXPECT_EQ(groups, (std::vector<int>{1, 2, 1, 3, 2}));
    list.numberBySource();
    EXPECT_EQ(list.viewAt(3).group, 3) << "a second call changes nothing";

    LENS_INFO_LIST four;
    for (int i = 0; i < 4; ++i) four.addAtEnd(0, 0, 1, 1, -1, -1, 1);
    // Sets frame 4 on entries 2 to 5 of a list that has only 0 to 3. The range is cut at the end
    // of the list, so entries 2 and 3 change and the first two keep the -1 they were added with.
    four.setFrame(2, 5, 4);
    EXPECT_EQ(four.viewAt(0).frame, -1);
    EXPECT_EQ(four.viewAt(1).frame, -1);
    EXPECT_EQ(four.viewAt(2).frame, 4);
    EXPECT_EQ(four.viewAt(3).frame, 4);
    LENS_INFO_LIST empty;
    // Numbering an empty list is allowed and adds nothing.
    empty.numberBySource();
    EXPECT_EQ(empty.viewCount(), 0);
}

}  // namespace
