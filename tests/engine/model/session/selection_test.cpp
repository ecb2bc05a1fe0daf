// The selection: its modes and box through adds and removals, the content
// flags, the members' overlap, the rubber-band walk, the ordered inserts;
// its stored bytes in a picture file, the selection rebuilt from its links
// when the file reloads, a selection stored with four links; the RTOP's
// stored bytes and move.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/selection.h"
#include "support/graphic_test.h"
#include "support/mask_test.h"
#include "support/object_round_trip.h"

namespace {

// One chunk of a rubber-band walk.
struct CHUNK {
    // The points of all polylines run on in one list; loops gives the number of points in each, so
    // a closed box of four corners is one entry of 5.
    std::vector<LONG_POINT> points;
    std::vector<unsigned long> loops;
    Boolean interconnected = FALSE;
};

}  // namespace

// Fixture for selections over detached lenses, groups and RTOPs. The helpers return raw pointers
// whose objects stay owned by the fixture's vectors, so a test may use them until TearDown but
// must not delete them.
class SelectionTest : public GraphicTest {
protected:
    void SetUp() override {
        GraphicTest::SetUp();
        // One buffer of 4096 points serves all calls of walk, which copies its contents out before
        // asking for the next chunk.
        points_.reset(POINT_ARRAY::create(4096));
        ASSERT_NE(points_, nullptr);
    }
    void TearDown() override {
        // The picture and the tool a test hands to the session are locals of its body and are gone
        // by now, so the session's pointers to them are dropped before the base class tears down.
        session_->setCurrentPicture(nullptr);
        session_->setCurrentTool(nullptr);
        points_.reset();
        rtops_.clear();
        groups_.clear();  // before their members
        GraphicTest::TearDown();
    }
    // Boxes are given as top, left, right, bottom, while points are given as x, y. Mixing the two
    // orders swaps the axes without any compile error.
    LENS* lensAt(std::int32_t top, std::int32_t left, std::int32_t right, std::int32_t bottom) {
        return lens(region(top, left, right, bottom));
    }
    // A detached RTOP whose first op has a rectangle over the box.
    RTOP* rtopAt(const BBOX& box) {
        // The vector keeps ownership; the pointer stays good when the vector grows, because what
        // moves is the unique_ptr and not the RTOP.
        RTOP* rtop = rtops_.emplace_back(RTOP::create()).get();
        shapes_.emplace_back(RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom)));
        // This op is a local that ends with the function, so what AnRtopMovesItsOperations later
        // reads through viewFirstOp has to be the RTOP's own op and not this one. The rectangle it
        // refers to lives on in shapes_.
        ShapedOp op(boxed(box), shapes_.back().get());
        rtop->addOp(&op, nullptr, nullptr, nullptr);
        return rtop;
    }
    // An empty list is allowed and gives a group without members, which the refusal test needs.
    GROUP* groupOf(std::vector<LENS*> members) {
        GROUP* group = groups_.emplace_back(GROUP::create()).get();
        for (LENS* member : members) group->addMember(member);
        return group;
    }
    // Every chunk of a walk until it reports completion (at most 100).
    std::vector<CHUNK> walk(SELECTION& s, BBOX* fit = nullptr) {
        // Calls loadRubberBand again and again on the same selection, which carries its place in
        // the walk from call to call. The whole point array is taken after each call, so a call
        // has to leave just its own points there.
        std::vector<CHUNK> chunks;
        Boolean complete = FALSE;
        // The limit turns a walk that fails to complete into a failed expectation below instead of
        // a hanging test.
        for (int call = 0; call < 100 && !complete; ++call) {
            CHUNK chunk;
            // Both are filled in by the call. With loops left at 0, counts is not read, so it may
            // stay null for a chunk without polylines.
            unsigned long loops = 0;
            unsigned long* counts = nullptr;
            s.loadRubberBand(points_.get(), &chunk.interconnected, &complete, loops, counts, fit, nullptr);
            EXPECT_NO_FAILURE();
            for (std::int32_t i = 0; i < points_->viewPointCount(); ++i) {
                LONG_POINT p;
                points_->viewPointAt(i, p);
                chunk.points.push_back(p);
            }
            // The counts are copied at once, since the pointer is handed out by the selection and
            // the next call may change what it points to.
            for (unsigned long i = 0; i < loops; ++i) chunk.loops.push_back(counts[i]);
            chunks.push_back(chunk);
        }
        EXPECT_TRUE(complete);
        return chunks;
    }

    std::unique_ptr<POINT_ARRAY> points_;
    std::vector<std::unique_ptr<RTOP>> rtops_;
    std::vector<std::unique_ptr<GROUP>> groups_;
};

// The selection table: modes, box, lists and notices through each change.
TEST_F(SelectionTest, ModesFollowTheAddsAndRemovals) {
    LENS* a = lensAt(10, 10, 30, 30);
    LENS* b = lensAt(20, 40, 60, 50);
    SELECTION s(TRUE);
    // The second argument asks for a notice to the session; the four changes down to the last
    // removal pass TRUE, which makes the 4 notes counted below.
    s.addLens(a, TRUE);
    EXPECT_EQ(s.viewMode(), SELECTION_LENSES);
    EXPECT_EQ(s.viewBox(), FLOAT_BBOX(10, 10, 30, 30));
    s.addLens(b, TRUE);
    // SELECTION_LENSES stands for a single selected lens, so two lenses already count as mixed
    // although no group or RTOP takes part.
    EXPECT_EQ(s.viewMode(), SELECTION_MIXED) << "a second lens";
    // The union of both boxes: top min(10, 20) = 10, left min(10, 40) = 10, right max(30, 60) =
    // 60, bottom max(30, 50) = 50.
    EXPECT_EQ(s.viewBox(), FLOAT_BBOX(10, 10, 60, 50));
    EXPECT_EQ(s.viewGraphics(), (std::vector<GRAPHIC*>{a, b}));
    EXPECT_EQ(a->selected, 1);
    s.removeLens(a, TRUE);
    EXPECT_EQ(s.viewMode(), SELECTION_LENSES);
    // Removing a lens has to work the box out again from what remains; shrinking the old union is
    // not possible without the members.
    EXPECT_EQ(s.viewBox(), FLOAT_BBOX(20, 40, 60, 50));
    EXPECT_EQ(a->selected, 0);
    s.removeLens(b, TRUE);
    EXPECT_EQ(s.viewMode(), SELECTION_NONE);
    EXPECT_TRUE(s.viewBox().isEmpty());
    EXPECT_TRUE(s.viewGraphics().empty());
    EXPECT_EQ(session_->selection_change_notes, 4);

    // A lens while a region is selected: the region goes, the RTOP list stays.
    REGION* r = region(0, 0, 5, 5);
    // Its box lies far from the lens, at 70 to 90, so that it would show in the final box if the
    // kept RTOP list were counted there.
    RTOP* rtop = rtopAt(BBOX(70, 70, 90, 90));
    s.addRtop(rtop, FALSE);
    s.setRegion(r);
    s.addLens(a, FALSE);
    EXPECT_EQ(s.viewMode(), SELECTION_LENSES);
    EXPECT_EQ(s.viewRegion(), nullptr);
    EXPECT_EQ(s.viewRtops(), std::vector<RTOP*>{rtop});
    // An RTOP while lenses are selected: mode 5, the lens list untouched.
    s.addRtop(rtopAt(BBOX(0, 0, 4, 4)), FALSE);
    EXPECT_EQ(s.viewMode(), SELECTION_RTOPS);
    EXPECT_EQ(s.viewLenses(), std::vector<LENS*>{a});
    // Top and left become min(10, 0) = 0, right and bottom max(30, 4) = 30. The first RTOP,
    // reaching to 90, is still listed but has no part in the box.
    EXPECT_EQ(s.viewBox(), FLOAT_BBOX(0, 0, 30, 30)) << "the lens's box widened by the second RTOP's";
    EXPECT_NO_FAILURE();
}

TEST_F(SelectionTest, RemovalsOutsideTheirModesChangeNothing) {
    LENS* a = lensAt(10, 10, 30, 30);
    RTOP* rtop = rtopAt(BBOX(40, 40, 50, 50));
    REGION* mine = region(0, 0, 9, 9);
    REGION* other = region(0, 0, 3, 3);
    SELECTION s(TRUE);
    s.addLens(a, FALSE);
    s.addRtop(rtop, FALSE);
    // The lens is in the list, yet the mode is now SELECTION_RTOPS, so the call leaves both the
    // list and the lens's selected count alone.
    s.removeLens(a, TRUE);  // mode 5
    EXPECT_EQ(s.viewLenses(), std::vector<LENS*>{a});
    EXPECT_EQ(a->selected, 1);
    SELECTION t(TRUE);
    t.addLens(a, FALSE);
    t.removeRtop(rtop, TRUE);  // mode 2
    EXPECT_EQ(t.viewMode(), SELECTION_LENSES);
    // The two refused removals asked for a notice with TRUE and still sent none; the adds before
    // them passed FALSE.
    EXPECT_EQ(session_->selection_change_notes, 0);

    SELECTION u(TRUE);
    u.setRegion(mine, FALSE);
    u.removeRegion(other, TRUE);
    EXPECT_EQ(u.viewMode(), SELECTION_REGION);
    EXPECT_EQ(u.viewRegion(), mine);
    EXPECT_EQ(session_->selection_change_notes, 1) << "mode 1 notifies even for another region";
    // Starts out different from BBOX(), so the comparison proves that viewBBox wrote to it.
    BBOX box(1, 1, 1, 1);
    u.viewBBox(&box);
    EXPECT_EQ(box, BBOX()) << "a region selection affects no object";
    u.removeRegion(mine, TRUE);
    EXPECT_EQ(u.viewMode(), SELECTION_NONE);
    EXPECT_TRUE(u.viewBox().isEmpty());

    // A silent selection never tells the session.
    SELECTION silent(FALSE);
    silent.addLens(a, TRUE);
    silent.clear(TRUE);
    // The count of 2 comes from the two removeRegion calls on u. The silent selection adds nothing
    // to it, even though both of its calls pass TRUE.
    EXPECT_EQ(session_->selection_change_notes, 2);
    EXPECT_NO_FAILURE();
}

TEST_F(SelectionTest, AnEmptyGroupIsRefusedByAddAndTakenByAddGroup) {
    GROUP* empty = groupOf({});
    SELECTION s;
    s.add(empty, FALSE);
    EXPECT_EQ(statusCode(), 10000);
    // The refusal leaves its code pending; without clearing it the EXPECT_NO_FAILURE at the end
    // would trip over an expected error.
    clearError();
    EXPECT_EQ(s.viewMode(), SELECTION_NONE);
    // The same empty group goes in here, because addGroup does not apply the check that add makes.
    s.addGroup(empty, FALSE);
    EXPECT_EQ(s.viewMode(), SELECTION_GROUPS);
    LENS* a = lensAt(10, 10, 20, 20);
    LENS* b = lensAt(30, 30, 40, 40);
    GROUP* g = groupOf({a, b});
    s.add(g, FALSE);
    // Two groups are selected now, the empty one and g, and as with two lenses that makes the mode
    // mixed.
    EXPECT_EQ(s.viewMode(), SELECTION_MIXED);
    EXPECT_EQ(s.viewGraphics(), (std::vector<GRAPHIC*>{a, b})) << "the group's members, flattened";
    EXPECT_EQ(s.isSelected(a), TRUE);
    s.removeGroup(g, FALSE);
    EXPECT_EQ(s.viewMode(), SELECTION_GROUPS) << "one group left";
    // Taking the group out also deselects its members, which were selected through it and not by
    // an addLens of their own.
    EXPECT_EQ(a->selected, 0);
    EXPECT_TRUE(s.viewGraphics().empty());
    EXPECT_NO_FAILURE();
}

TEST_F(SelectionTest, ContentFlagsDescribeTheSelectedShapes) {
    MaskGrid grid(BBOX(0, 0, 7, 7));
    // Two set pixels touching at a corner give a shape made of pixels, in contrast to the
    // rectangle of the other lens.
    grid.at(2, 2) = grid.at(3, 3) = 1;
    auto* mask = new PIX_MAP(nullptr);
    setMask(mask, grid);
    shapes_.emplace_back(mask);
    regions_.emplace_back(REGION::create(mask, "test"));
    LENS* pixel = lens(regions_.back().get());
    LENS* vector = lensAt(10, 10, 20, 20);
    // This mark on the lens is what both the layer mark flag and removeMarked look for, even when
    // the lens is reached through a group.
    vector->layer_flag = TRUE;
    RTOP* rtop = rtopAt(BBOX(0, 0, 9, 9));

    SELECTION s;
    EXPECT_EQ(s.viewContentFlags(), 0);
    s.addLens(pixel, FALSE);
    // The expected edge flag is taken from the mask itself, so the test does not depend on how
    // setMask builds it.
    const std::int32_t aa = mask->isAntiAliased() ? SELECTION_HAS_ANTI_ALIASED : SELECTION_HAS_ALIASED;
    EXPECT_EQ(s.viewContentFlags(), SELECTION_HAS_LENS | SELECTION_HAS_PIXEL_SHAPE | aa);
    s.addGroup(groupOf({vector}), FALSE);
    // The two edge flags are masked out, so this comparison makes no statement about what the
    // rectangle adds to them.
    EXPECT_EQ(s.viewContentFlags() & ~(SELECTION_HAS_ANTI_ALIASED | SELECTION_HAS_ALIASED),
              SELECTION_HAS_LENS | SELECTION_HAS_GROUP | SELECTION_HAS_PIXEL_SHAPE | SELECTION_HAS_VECTOR_SHAPE |
                  SELECTION_HAS_LAYER_MARK);
    // One marked member is enough to remove its whole group. The unmarked pixel lens remains as
    // the single selected lens, hence SELECTION_LENSES.
    s.removeMarked(FALSE);
    EXPECT_EQ(s.viewMode(), SELECTION_LENSES) << "the group with the marked member went";
    s.clear(FALSE);
    s.addRtop(rtop, FALSE);
    EXPECT_EQ(s.viewContentFlags() & (SELECTION_HAS_RTOPS | SELECTION_HAS_VECTOR_SHAPE),
              SELECTION_HAS_RTOPS | SELECTION_HAS_VECTOR_SHAPE);
    EXPECT_NO_FAILURE();
}

TEST_F(SelectionTest, MembersOverlapOnlyWhenTheyCannotLieSideBySide) {
    struct Case {
        const char* what;
        BBOX first, second;
        Boolean overlap;
    };
    // The first pair covers columns 10 to 20 and 21 to 31 on the same rows, neighbours without a
    // gap that must not count as overlapping. The third pair shares 15 to 20 in both directions.
    const Case cases[] = {
        {"side by side horizontally", BBOX(10, 10, 20, 20), BBOX(10, 21, 31, 20), FALSE},
        {"side by side vertically", BBOX(10, 10, 20, 20), BBOX(21, 10, 20, 31), FALSE},
        {"overlapping both ways", BBOX(10, 10, 20, 20), BBOX(15, 15, 25, 25), TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SELECTION s;
        s.addLens(lensAt(c.first.top, c.first.left, c.first.right, c.first.bottom), FALSE);
        EXPECT_EQ(s.viewMembersOverlap(), FALSE) << "mode 2 is never asked";
        s.addLens(lensAt(c.second.top, c.second.left, c.second.right, c.second.bottom), FALSE);
        EXPECT_EQ(s.viewMembersOverlap(), c.overlap);
    }
    EXPECT_NO_FAILURE();
}

TEST_F(SelectionTest, TheRubberBandWalk) {
    SELECTION s;
    std::vector<CHUNK> chunks = walk(s);
    ASSERT_EQ(chunks.size(), 1u) << "an empty selection completes at once";
    EXPECT_TRUE(chunks[0].points.empty());
    EXPECT_TRUE(chunks[0].loops.empty());

    // Mode 5: one closed polyline around the box, scaled by the zoom (no
    // edit window: factor 1), or fitted into a box twice its size.
    s.addRtop(rtopAt(BBOX(10, 20, 40, 30)), FALSE);
    chunks = walk(s);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].loops, std::vector<unsigned long>{5});
    EXPECT_TRUE(chunks[0].interconnected);
    // Points are x, y, so the box with top 10 and left 20 starts at (20, 10). The first corner is
    // repeated at the end to close the line, which makes five points for four corners.
    const std::vector<LONG_POINT> outline = {{20, 10}, {40, 10}, {40, 30}, {20, 30}, {20, 10}};
    ASSERT_EQ(chunks[0].points.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(chunks[0].points[i].x, outline[i].x) << i;
        EXPECT_EQ(chunks[0].points[i].y, outline[i].y) << i;
    }
    BBOX fit(0, 0, 39, 39);  // 40 x 40 for a 20 x 20 box: factor 2
    chunks = walk(s, &fit);
    ASSERT_EQ(chunks.size(), 1u);
    // Point 2 is the bottom right corner: (40, 30) times 2 gives (80, 60).
    EXPECT_EQ(chunks[0].points[2].x, 80);
    EXPECT_EQ(chunks[0].points[2].y, 60);

    // With the move tool moving lenses and masks: every shape's outline,
    // then every mask's.
    s.clear(FALSE);
    LENS* a = lensAt(10, 10, 30, 30);
    LENS* b = lensAt(50, 50, 70, 70);
    // The masks begin at 12 and 52, two to the right of their lenses at 10 and 50, so a chunk's
    // left edge tells which lens it belongs to and whether it is a shape or a mask.
    a->viewRegion()->addPasteMask(nullptr, region(12, 12, 20, 20), FALSE);
    b->viewRegion()->addPasteMask(nullptr, region(52, 52, 60, 60), FALSE);
    ASSERT_NO_FAILURE();
    s.addLens(a, FALSE);
    s.addLens(b, FALSE);
    MOVE_OP move;
    move.setMoveTarget(MOVE_TARGET_LENSES_AND_MASKS);
    session_->setCurrentTool(&move);
    std::vector<std::int32_t> lefts;  // the left edge of each chunk's points
    for (const CHUNK& chunk : walk(s)) {
        if (chunk.points.empty()) continue;
        std::int32_t left = chunk.points[0].x;
        for (const LONG_POINT& p : chunk.points) left = std::min(left, p.x);
        // Neighbouring chunks with the same left edge are folded into one entry, so an outline
        // delivered in several chunks still counts once.
        if (lefts.empty() || lefts.back() != left) lefts.push_back(left);
    }
    EXPECT_EQ(lefts, (std::vector<std::int32_t>{10, 50, 12, 52})) << "shapes first, then the masks";
    move.setMoveTarget(MOVE_TARGET_MASKS);
    lefts.clear();
    for (const CHUNK& chunk : walk(s)) {
        // Takes a chunk's first point and not its leftmost, so the check below can only give a
        // lower bound: 12 is the left edge of the first mask.
        if (!chunk.points.empty()) lefts.push_back(chunk.points[0].x);
    }
    ASSERT_FALSE(lefts.empty());
    EXPECT_GE(lefts.front(), 12) << "the mask variant alone";
    EXPECT_NO_FAILURE();
}

// Ordered inserts follow the picture's lists, whatever the order of the calls.
TEST_F(SelectionTest, InOrderAddsFollowThePicturesOrder) {
    PICTURE picture(100, 100);
    session_->setCurrentPicture(&picture);
    std::vector<LENS*> lenses;
    for (int i = 0; i < 5; ++i) {
        LENS* l = nullptr;
        picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(i * 10, 0), LONG_POINT(i * 10 + 5, 5)), "t"),
                        &l);
        lenses.push_back(l);
    }
    ASSERT_NO_FAILURE();
    SELECTION s;
    // The list grows as 3, then 0 3, then 0 3 4, then 0 1 3 4. Lens 2 is left out on purpose, so
    // the order must hold across a gap too.
    for (int i : {3, 0, 4, 1}) s.addLensInOrder(lenses[static_cast<std::size_t>(i)], FALSE);
    EXPECT_EQ(s.viewLenses(), (std::vector<LENS*>{lenses[0], lenses[1], lenses[3], lenses[4]}));
    EXPECT_EQ(s.viewGraphics(), (std::vector<GRAPHIC*>{lenses[0], lenses[1], lenses[3], lenses[4]}));
    s.clear(FALSE);
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Stored bytes

class SelectionFileTest : public GraphicTest {
protected:
    // Both selections stored into their links, then the file written.
    static void storeBoth(PICTURE& picture) {
        // The links have to be filled from the selections in memory first; storeSelections comes
        // last so that the file gets the current links.
        picture.viewSelection()->storeToLinks();
        picture.viewSecondSelection()->storeToLinks();
        picture.storeSelections();
    }
    void TearDown() override {
        session_->setCurrentPicture(nullptr);
        GraphicTest::TearDown();
    }
    // The stored body of an entity and its links.
    static std::vector<std::uint8_t> bodyOf(PICTURE& p, PERS_OBJECT* o) {
        // Reads the entity's bytes by its id through the picture, not from the object in memory;
        // storedBodyOf gives the memory side for comparison.
        std::vector<std::uint8_t> body(static_cast<std::size_t>(o->viewBodyLength()));
        p.viewEntityStamp(o->viewId(), body.data(), o->viewBodyLength());
        return body;
    }
    static std::vector<std::int32_t> linksOf(PICTURE& p, PERS_OBJECT* o) {
        std::vector<std::int32_t> links;
        // Link slots count from 1, but the returned vector counts from 0, so link 3 is found at
        // index 2. An empty link reads as 0.
        for (std::int32_t i = 1; i <= o->viewLinkSlotCount(); ++i) {
            std::int32_t id = 0;
            p.viewLink(o->viewId(), i, &id);
            links.push_back(id);
        }
        return links;
    }
    static std::vector<std::uint8_t> storedBodyOf(PERS_OBJECT* o) {
        // The first 4 bytes of a body in memory are not stored, and viewBodyLength already leaves
        // them out. An offset of 8 in memory is therefore byte 4 in the file.
        return std::vector<std::uint8_t>(o->viewBody() + 4, o->viewBody() + 4 + o->viewBodyLength());
    }
    static std::int32_t idAt(PERS_OBJECT* o, int slot) {
        PERS_OBJECT* linked = o->viewLinkSlot(slot).object;
        return linked ? linked->viewId() : 0;
    }
};

TEST_F(SelectionFileTest, TheStoredSelectionAndRtopBytesAndTheReloadOfEveryMode) {
    PICTURE picture(100, 100);
    session_->setCurrentPicture(&picture);
    ASSERT_TRUE(picture.hasObjectFile());
    LENS* a = nullptr;
    LENS* b = nullptr;
    picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(10, 10), LONG_POINT(30, 30)), "t"), &a);
    picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(50, 50), LONG_POINT(70, 70)), "t"), &b);
    RTOP* rtop = RTOP::create();  // no op: the file reloads only the factory's classes
    picture.appendGraphic(rtop);
    GROUP* group = GROUP::create();
    group->addMember(b);
    picture.appendGroup(group);
    ASSERT_NO_FAILURE();

    // Mode 2 stored: mode at 4, notify at 8, the five links.
    SELECTION* s = picture.viewSelection();
    ASSERT_NE(s, nullptr);
    s->addLens(a, FALSE);
    storeBoth(picture);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(s->viewClassId(), SELECTION::CLASS_ID);
    // The first four bytes hold mode 2, a single lens; the byte after them is the notify flag, at
    // offset 8 in memory and so 4 here.
    EXPECT_EQ(bodyOf(picture, s), (std::vector<std::uint8_t>{2, 0, 0, 0, 1, 0, 0, 0}));
    const std::vector<std::int32_t> links = linksOf(picture, s);
    ASSERT_EQ(links.size(), 5u);
    EXPECT_EQ(links[0], 0) << "no region";
    const Otype lists[] = {LENS_LIST::CLASS_ID, RTOP_LIST::CLASS_ID, GROUP_LIST::CLASS_ID, GRAPHIC_LIST::CLASS_ID};
    for (int k = 0; k < 4; ++k) {
        PERS_OBJECT* list = s->viewLinkSlot(SELECTION::LENS_LIST_LINK + k).object;
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->viewClassId(), lists[k]);
        // Index 0 is the region's link, so list k stands at k + 1. The lens and graphic lists, k =
        // 0 and 3, count one entry; the other two are empty.
        EXPECT_EQ(links[static_cast<std::size_t>(k + 1)], list->viewId());
        // A list's stored body: its count.
        EXPECT_EQ(bodyOf(picture, list), (std::vector<std::uint8_t>{k == 0 || k == 3 ? std::uint8_t{1} : std::uint8_t{0}, 0, 0, 0}));
    }
    EXPECT_EQ(bodyOf(picture, picture.viewSecondSelection()), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));

    // The RTOP: GRAPHIC's 88 stored bytes and five links, its op list in link
    // 3, its layer as parent in link 1.
    EXPECT_EQ(rtop->viewBodyLength(), 88);
    const std::vector<std::int32_t> rtop_links = linksOf(picture, rtop);
    ASSERT_EQ(rtop_links.size(), 5u);
    EXPECT_EQ(rtop_links[0], picture.viewCurrentOpLayer()->viewId());
    EXPECT_EQ(rtop_links[2], idAt(rtop, GRAPHIC::OPS_LINK));
    EXPECT_NE(rtop_links[2], 0);
    EXPECT_EQ(bodyOf(picture, rtop), storedBodyOf(rtop));
    EXPECT_EQ((std::vector<std::int32_t>{rtop_links[1], rtop_links[3], rtop_links[4]}), (std::vector<std::int32_t>{0, 0, 0}));

    // Every mode stored, then changed, then the level undone: the selection
    // the file reloads is the stored one.
    // (The objects are taken again after each reload.)
    struct Case {
        std::int16_t mode;
        std::size_t lenses, rtops, groups;
    };
    const Case cases[] = {
        {SELECTION_NONE, 0, 0, 0},   {SELECTION_REGION, 0, 0, 0}, {SELECTION_LENSES, 1, 0, 0},
        {SELECTION_GROUPS, 0, 0, 1}, {SELECTION_MIXED, 1, 0, 1},  {SELECTION_RTOPS, 0, 1, 0},
    };
    // Each round ends with a, rtop and group looked up again, because the next round selects them
    // and the undo and redo may have replaced the objects.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        s = picture.viewSelection();
        s->clear(FALSE);
        // The region is the one lens a already has in the file, so the selection's region link can
        // be found again on reload.
        if (c.mode == SELECTION_REGION) s->setRegion(a->viewRegion(), FALSE);  // a region of the file
        if (c.lenses) s->addLens(a, FALSE);
        if (c.groups) s->addGroup(group, FALSE);
        if (c.rtops) s->addRtop(rtop, FALSE);
        ASSERT_EQ(s->viewMode(), c.mode);
        storeBoth(picture);
        if (c.mode == SELECTION_RTOPS) {
            // RTOP_LIST 146: the count, then one node as first and last.
            PERS_OBJECT* list = s->viewLinkSlot(SELECTION::RTOP_LIST_LINK).object;
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->viewClassId(), RTOP_LIST::CLASS_ID);
            EXPECT_EQ(bodyOf(picture, list), (std::vector<std::uint8_t>{1, 0, 0, 0}));
            const std::vector<std::int32_t> nodes = linksOf(picture, list);
            ASSERT_EQ(nodes.size(), 2u);
            EXPECT_NE(nodes[0], 0);
            EXPECT_EQ(nodes[0], nodes[1]);
        }
        // The level begins after the selection under test is stored, and the cleared one is stored
        // inside it. Undoing the level thus brings back exactly the state to be checked.
        picture.beginUndoLevel();
        s->clear(FALSE);
        storeBoth(picture);
        Boolean done = FALSE;
        picture.undo(&done);
        ASSERT_TRUE(done);
        ASSERT_NO_FAILURE();
        s = picture.viewSelection();
        EXPECT_EQ(s->viewMode(), c.mode);
        EXPECT_EQ(s->viewLenses().size(), c.lenses);
        EXPECT_EQ(s->viewGroups().size(), c.groups);
        EXPECT_EQ(s->viewRtops().size(), c.rtops);
        if (c.mode == SELECTION_REGION) {
            EXPECT_NE(s->viewRegion(), nullptr);
        }
        // The file holds just the lists; the selected counts of the members have to be set again
        // when the selection is rebuilt from its links.
        for (LENS* l : s->viewLenses()) EXPECT_EQ(l->selected, 1);
        for (RTOP* r : s->viewRtops()) EXPECT_EQ(r->selected, 1);
        EXPECT_EQ(s->viewNotify(), TRUE);
        s->clear(FALSE);  // a region of the file is not the selection's own to drop
        picture.redo(&done);
        ASSERT_NO_FAILURE();
        // Redo brings back the cleared selection that was stored inside the level.
        EXPECT_EQ(picture.viewSelection()->viewMode(), SELECTION_NONE);
        // Objects reloaded: take the current ones again.
        LENS_LIST* all = picture._viewLensList();
        PERS_OBJECT* first = nullptr;
        Boolean found = FALSE;
        // The base class call hands out a plain PERS_OBJECT, hence the cast. The first lens is a,
        // since it was added to the picture before b.
        all->PERS_LINKED_LIST::viewFirst(&first, &found);
        a = dynamic_cast<LENS*>(first);
        ASSERT_NE(a, nullptr);
        GRAPHIC_LIST* graphics = picture._viewGraphicList();
        rtop = nullptr;
        // The graphic list holds other kinds of graphics as well, so the walk picks out the RTOP
        // by its type; the picture has just one.
        for (graphics->PERS_LINKED_LIST::viewFirst(&first, &found); found; graphics->PERS_LINKED_LIST::viewNext(&first, &found))
            if (auto* r = dynamic_cast<RTOP*>(first)) rtop = r;
        ASSERT_NE(rtop, nullptr);
        picture.viewGroupList()->PERS_LINKED_LIST::viewFirst(&first, &found);
        group = dynamic_cast<GROUP*>(first);
        ASSERT_NE(group, nullptr);
    }
    picture.viewSelection()->clear(FALSE);
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// A selection stored before the graphic list: four links.

namespace {

// Writes an entity under SELECTION's class id but with the smaller link block: 20 / 4 - 1 = 4
// links, and 12 - 4 = 8 stored body bytes.
class FOUR_LINK_SELECTION : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = SELECTION::CLASS_ID;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 20;
    explicit FOUR_LINK_SELECTION(const ImplConstr& ic) : PERS_OBJECT(ic) {
        ENGINE_ROUTINE;
        if (statusFailed()) return;
        PERS_OBJECT::VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    }
};

}  // namespace

class FourLinkSelectionTest : public ObjectRoundTripTest {};

TEST_F(FourLinkSelectionTest, OpensWithAnEmptyGraphicListInLinkFive) {
    // A file of that time: schema version 1.0 giving class 58 four links,
    // and a selection written with four links.
    std::vector<std::int32_t> ids;
    std::int32_t schema_id = 0;
    path_ = std::make_unique<VL_PATH>(pathOf("old.pof"));
    {
        PERS_OBJECT_FILE file(path_.get());
        file.create(20);
        auto* table =
            new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
        table->setBodyUInt16(PERS_OBJECT_TABLE::MAJOR_OFFSET, 1);
        table->setBodyUInt16(PERS_OBJECT_TABLE::MINOR_OFFSET, 0);
        // The table keeps one byte of link count per class, and class ids start at 1, so class 58
        // sits at index 57.
        table->viewBody()[PERS_OBJECT_TABLE::LINKS_OFFSET + SELECTION::CLASS_ID - 1] = 4;
        file.addObject(table);
        auto* old = new FOUR_LINK_SELECTION(ImplConstr::detached(
            FOUR_LINK_SELECTION::CLASS_ID, FOUR_LINK_SELECTION::BODY_SIZE, FOUR_LINK_SELECTION::LINK_SIZE));
        old->setBodyInt32(SELECTION::MODE_OFFSET, 0);
        old->viewBody()[SELECTION::NOTIFY_OFFSET] = 1;
        // Link 1, the region, stays empty, and links 2 to 4 take the three lists. There is no slot
        // for a graphic list.
        old->setLinkAt(2, LENS_LIST::create("test"));
        old->setLinkAt(3, RTOP_LIST::create("test"));
        old->setLinkAt(4, GROUP_LIST::create("test"));
        const std::vector<PERS_OBJECT*> objects = {old, old->viewLinkSlot(2).object, old->viewLinkSlot(3).object,
                                                   old->viewLinkSlot(4).object};
        for (PERS_OBJECT* object : objects) file.addObject(object);
        file.commit();
        // The ids are noted before the file closes, as the pointers are of no use after reopening.
        // Their order is selection, lenses, RTOPs, groups, which the checks below rely on.
        for (PERS_OBJECT* object : objects) ids.push_back(object->viewId());
        schema_id = table->viewId();
        file.close(FALSE);
    }
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* schema = nullptr;
    // The schema is fetched ahead of the selection, and the layout check between the two shows
    // that the class still has four stored links when the selection is loaded.
    file->viewObject(schema_id, &schema);
    ASSERT_NO_FAILURE();
    std::uint16_t body = 0;
    std::uint8_t link_count = 0;
    ASSERT_TRUE(file->viewStoredLayout(SELECTION::CLASS_ID, &body, &link_count));
    ASSERT_EQ(link_count, 4) << "the file's schema keeps four links";
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<SELECTION*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewNotify(), TRUE);
    EXPECT_EQ(loaded->viewMode(), SELECTION_NONE);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(loaded->viewLinkSlot(SELECTION::LENS_LIST_LINK + k).object->viewId(), ids[static_cast<std::size_t>(k + 1)]);
    // The file has nothing for link 5, so this list must have been made while the selection was
    // loaded.
    auto* graphics = dynamic_cast<GRAPHIC_LIST*>(loaded->viewLinkSlot(SELECTION::GRAPHIC_LIST_LINK).object);
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->viewCount(), 0);
}

// The RTOP's move moves its operations (GRAPHIC's own move does nothing).
TEST_F(SelectionTest, AnRtopMovesItsOperations) {
    RTOP* rtop = rtopAt(BBOX(10, 10, 20, 20));
    rtop->moveBy(FLOAT_POINT(3, -2));
    ASSERT_NO_FAILURE();
    // ShapedOp records the offset it is moved by, which shows that the RTOP passed the move on
    // with both signs kept.
    auto* op = dynamic_cast<ShapedOp*>(rtop->viewFirstOp());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->moved.x, 3);
    EXPECT_EQ(op->moved.y, -2);
}
