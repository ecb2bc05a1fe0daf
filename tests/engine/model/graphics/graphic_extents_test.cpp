// Graphic extents and damage: the stored boxes, their recomputation, the
// cache extent, the region change and the two damage walks.
#include "support/graphic_test.h"

namespace {

// Each test builds its own lenses and measures them against one shared picture. That picture is
// 200 by 100, so the box standing for all of it is (0, 0, 199, 99): box edges are inclusive pixel
// positions.
class ExtentsTest : public GraphicTest {
protected:
    PICTURE picture_{200, 100};
};

TEST_F(ExtentsTest, BlurWithABorderGrowsTheExtentOnly) {
    LENS* l = lens(region(0, 0, 50, 50));
    // The op brings its own box, so the region's 0 to 50 plays no part in the result. The border
    // of 3 is added to the extent alone: 10 - 3 = 7 and 20 + 3 = 23.
    record(l, boxed(BBOX(10, 10, 20, 20), 3), "blur");
    BBOX rendered, extent;
    l->viewRenderedBox(&picture_, &rendered);
    l->viewExtentBox(&picture_, &extent);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(rendered, BBOX(10, 10, 20, 20));
    EXPECT_EQ(extent, BBOX(7, 7, 23, 23));
    EXPECT_TRUE(l->areBoxesValid());
    // The boxes are also read straight from the object's body, so the offsets are held to the same
    // values as the getters. The first integer of the extent box is 7, and the integer 12 bytes
    // into the rendered box is its fourth edge, 20.
    EXPECT_EQ(l->viewBodyInt32(GRAPHIC::EXTENT_BOX_OFFSET), 7);
    EXPECT_EQ(l->viewBodyInt32(GRAPHIC::RENDERED_BOX_OFFSET + 12), 20);
    EXPECT_EQ(l->viewBody()[GRAPHIC::BOXES_VALID_OFFSET], 1);
}

// An op without a box of its own falls back on the region's box, widened by the op's margin: 10 -
// 5 = 5 and 30 + 5 = 35. With no region to fall back on, or with an op that calls itself
// unbounded, the box stays empty and the unbounded flag carries the answer, so callers have to
// test the flag before they use the box.
TEST_F(ExtentsTest, OpExtentCases) {
    struct Case {
        const char* what;
        Boolean with_region;
        TestOpSettings op;
        BBOX box;
        Boolean unbounded;
    };
    TestOpSettings margin5;
    margin5.margin = 5;
    TestOpSettings plain;
    TestOpSettings unbounded;
    unbounded.unbounded = TRUE;
    const Case cases[] = {
        {"margin grows the region box", TRUE, margin5, BBOX(5, 5, 35, 35), FALSE},
        {"no box takes the region box", TRUE, plain, BBOX(10, 10, 30, 30), FALSE},
        {"an unbounded op without a box", TRUE, unbounded, BBOX(), TRUE},
        {"no region and no box", FALSE, plain, BBOX(), TRUE},
        {"margin without a region", FALSE, margin5, BBOX(), TRUE},
    };
    for (const Case& c : cases) {
        LENS* l = lens(c.with_region ? region(10, 10, 30, 30) : nullptr);
        TestOp op(c.op);
        BBOX box;
        std::int16_t border = 0;
        Boolean is_unbounded = FALSE;
        l->viewOpExtent(&picture_, &op, l->viewRegionBox(), &box, &border, &is_unbounded);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(box, c.box) << c.what;
        EXPECT_EQ(is_unbounded, c.unbounded) << c.what;
    }
}

TEST_F(ExtentsTest, AnUnboundedOpGivesTheDisplayStoresBox) {
    LENS* l = lens(nullptr);
    record(l, {}, "anywhere");
    // The display box is set smaller than the 200 by 100 picture on purpose. A result of (0, 0,
    // 199, 99) would mean the picture's size had been used instead of the display's.
    picture_.setDisplayBBox(BBOX(0, 0, 99, 49));
    BBOX extent, rendered;
    l->viewExtentBox(&picture_, &extent);
    l->viewRenderedBox(&picture_, &rendered);
    EXPECT_EQ(extent, BBOX(0, 0, 99, 49));
    EXPECT_EQ(rendered, BBOX(0, 0, 99, 49));
    EXPECT_TRUE(l->hasUnboundedOp()) << "an op without a shape in a graphic without a region";
}

// The first pass disables the lens and the second marks it; either state alone must stop the
// recomputation.
TEST_F(ExtentsTest, DisabledOrMarkedGraphicsKeepTheirBoxes) {
    for (int marked = 0; marked < 2; ++marked) {
        LENS* l = lens(region(0, 0, 50, 50));
        record(l, boxed(BBOX(1, 1, 2, 2)), "a");
        // Stores (1, 1, 2, 2) as a valid box, so there is an old value to keep. Recording the
        // second op then makes it stale.
        l->updateBoxes(&picture_);
        record(l, boxed(BBOX(30, 30, 40, 40)), "b");
        ASSERT_FALSE(l->areBoxesValid());
        if (marked) l->setMarked(TRUE);
        else l->setDisabled(TRUE);
        // Had this call recomputed, the stored box would have taken in the second op's (30, 30,
        // 40, 40). It leaves both the old box and the stale flag, so the work is still pending
        // once the lens is enabled or unmarked.
        l->updateBoxes(&picture_);
        EXPECT_FALSE(l->areBoxesValid());
        EXPECT_EQ(l->viewStoredRenderedBox(), BBOX(1, 1, 2, 2));
    }
}

TEST_F(ExtentsTest, RenderedBoxAfterAChangeCoversOldAndNewUnlessSuspended) {
    LENS* l = lens(region(0, 0, 50, 50));
    auto* op = static_cast<TestOp*>(record(l, boxed(BBOX(10, 10, 20, 20)), "a"));
    BBOX box;
    l->viewRenderedBox(&picture_, &box);
    // Writing to the op's settings tells the lens nothing, so the boxes have to be invalidated by
    // hand before the next read.
    op->settings.box = BBOX(40, 40, 45, 45);
    l->invalidateBoxes();
    // The area to redraw has to include the place the op left as well as the one it moved to: (10,
    // 10, 20, 20) joined with (40, 40, 45, 45) gives (10, 10, 45, 45).
    l->viewRenderedBox(&picture_, &box);
    EXPECT_EQ(box, BBOX(10, 10, 45, 45));
    op->settings.box = BBOX(0, 0, 4, 4);
    l->invalidateBoxes();
    PICTURE suspended(200, 100);
    // With updates suspended the old area is not joined in, so the result is the new box (0, 0, 4,
    // 4) and not (0, 0, 45, 45).
    suspended.setUpdatesSuspended(TRUE);
    l->viewRenderedBox(&suspended, &box);
    EXPECT_EQ(box, BBOX(0, 0, 4, 4));
}

TEST_F(ExtentsTest, CacheExtentStopsAtTheFirstUnboundedOpAndKeepsTheCursor) {
    LENS* l = lens(region(10, 10, 12, 12));
    BRED_OP* first = record(l, boxed(BBOX(0, 0, 5, 5)), "first");
    TestOpSettings wide;
    wide.unbounded = TRUE;
    record(l, wide, "wide");
    record(l, boxed(BBOX(90, 90, 95, 95)), "third");
    Boolean found = FALSE;
    // Puts the list's cursor on the first op, so that the viewNext further down shows whether the
    // walk over the ops put it back.
    l->viewOpList()->find(first, &found);
    BBOX box;
    Boolean unbounded = FALSE;
    // The region's (10, 10, 12, 12) and the first op's (0, 0, 5, 5) join to (0, 0, 12, 12). The
    // walk ends at "wide", so the third op's 90 to 95 is left out.
    l->viewCacheExtent(&box, &unbounded);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(unbounded);
    EXPECT_EQ(box, BBOX(0, 0, 12, 12));
    PERS_OBJECT* next = nullptr;
    l->viewOpList()->viewNext(&next, &found);
    EXPECT_STREQ(static_cast<BRED_OP*>(next)->viewName(), "wide");
    l->viewExtent(&box, &unbounded);
    EXPECT_TRUE(unbounded);
    EXPECT_EQ(box, BBOX(0, 0, 95, 95)) << "viewExtent visits every op";
}

TEST_F(ExtentsTest, OpBoxesAndTheLastOpsBorder) {
    LENS* l = lens(region(0, 0, 50, 50));
    BRED_OP* a = record(l, boxed(BBOX(10, 10, 20, 20), 2), "a");
    BBOX box;
    l->viewOpBox(&picture_, a, &box);
    EXPECT_EQ(box, BBOX(10, 10, 20, 20));
    // Unlike viewOpBox, this adds the op's border: 10 - 2 = 8 and 20 + 2 = 22.
    l->viewLastOpBox(&picture_, &box);
    EXPECT_EQ(box, BBOX(8, 8, 22, 22));
    TestOpSettings wide;
    wide.unbounded = TRUE;
    BRED_OP* w = record(l, wide, "wide");
    l->viewOpBox(&picture_, w, &box);
    EXPECT_EQ(box, BBOX(0, 0, 199, 99));
    ASSERT_NO_FAILURE();
}

TEST_F(ExtentsTest, RegionBoxesTruncateTowardsZero) {
    REGION* r = region(0, 0, 10, 10);
    // The move gives left -1.7, top 2.9, right 8.3 and bottom 12.9. Truncation turns left into -1,
    // where rounding down would give -2. The expected box also shows the order of BBOX's
    // arguments: top, left, right, bottom.
    r->moveBy(FLOAT_POINT(-1.7f, 2.9f));
    LENS* l = lens(r);
    const FLOAT_BBOX& f = r->viewBBox();
    ASSERT_FLOAT_EQ(f.top, 2.9f);
    ASSERT_FLOAT_EQ(f.left, -1.7f);
    EXPECT_EQ(l->viewRegionBox(), BBOX(2, -1, 8, 12));
}

TEST_F(ExtentsTest, RegionChangeWidensByOpsAndTheLargestMargin) {
    LENS* l = lens(region(0, 0, 50, 50));
    TestOpSettings m;
    m.box = BBOX(30, 30, 40, 40);
    m.margin = 4;
    record(l, m, "m");
    l->updateBoxes(&picture_);
    BBOX changed(1, 1, 2, 2);
    // The box is both input and output. The region's 0 to 50 already covers the op's box and the
    // box passed in, and margin 4 widens it to -4 and 54.
    l->noteRegionChanged(changed);
    EXPECT_EQ(changed, BBOX(-4, -4, 54, 54)) << "the op's box, the region box and margin 4";
    EXPECT_FALSE(l->areBoxesValid());
    // The boxes must be valid again here, or the check that another lens's region leaves them
    // alone would prove nothing.
    l->updateBoxes(&picture_);
    REGION* other = region(0, 0, 5, 5);
    l->noteRegionChanged(other);
    EXPECT_TRUE(l->areBoxesValid()) << "another lens's region";
    l->noteRegionChanged(l->viewRegion());
    EXPECT_FALSE(l->areBoxesValid());
}

// ----- Damage

TEST_F(ExtentsTest, DamageMissingEveryOpChangesNothing) {
    LENS* l = lens(region(0, 0, 50, 50));
    record(l, boxed(BBOX(10, 10, 20, 20), 3), "a");
    RecordingCache::Log& log = newLog();
    l->setCache(new RecordingCache(&log));
    l->cache_valid = TRUE;
    // The op reaches to 20 + 3 = 23, well short of 60, so the damage passes it by and the cache
    // stays usable.
    BBOX damage(60, 60, 70, 70);
    l->spreadDamageAfter(&picture_, damage, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(damage, BBOX(60, 60, 70, 70));
    EXPECT_FALSE(l->damaged);
    EXPECT_TRUE(l->cache_valid);
}

TEST_F(ExtentsTest, DamageGrowsByBordersAndWholeRegionOps) {
    LENS* l = lens(region(0, 0, 50, 50));
    record(l, boxed(BBOX(10, 10, 20, 20), 3), "blur");
    TestOpSettings fill = boxed(BBOX(15, 15, 40, 40));
    fill.whole_region = TRUE;
    record(l, fill, "fill");
    // The order of the ops matters: this damage ends at 13 and the fill starts at 15, so the fill
    // is hit only because the blur has widened the damage first.
    BBOX damage(12, 12, 13, 13);
    l->spreadDamageAfter(&picture_, damage, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    // The blur grows the damage by 3 to (9, 9, 16, 16), which meets the fill,
    // whose whole box then changes.
    EXPECT_EQ(damage, BBOX(9, 9, 40, 40));
    EXPECT_TRUE(l->damaged);
}

TEST_F(ExtentsTest, AChangedClipOpDropsTheLensCache) {
    LENS* l = lens(region(0, 0, 50, 50));
    record(l, boxed(BBOX(0, 0, 50, 50)), "blur");
    TestOpSettings clip = boxed(BBOX(5, 5, 10, 10));
    clip.cacheable = FALSE;
    clip.kind = OP_KIND_CLIP;
    BRED_OP* c = record(l, clip, "clip");
    ASSERT_TRUE(l->cacheable) << "cacheable stays the OR of the ops";
    PICTURE picture(100, 100);
    // The replay needs a display to build the cache from, and the test needs that cache to be
    // valid before damage is spread.
    giveDisplay(picture);
    l->replayOn(&picture);
    ASSERT_TRUE(l->cache_valid);
    replayLog().clear();
    // The clip's source changed over its box.
    BBOX damage(6, 6, 7, 7);
    l->spreadDamageAfter(&picture, damage, nullptr, nullptr);
    EXPECT_FALSE(l->cache_valid);
    EXPECT_FALSE(l->viewCache()->isValid());
    l->replayOn(&picture);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(replayLog(), (std::vector<std::string>{"blur", "clip"}));
    EXPECT_TRUE(l->cache_valid) << "rebuilt";
    // A change made by the clip op itself reaches only the ops after it.
    damage = BBOX(0, 0, 1, 1);
    // The last argument names the op that made the change, and the walk starts behind it. No op
    // follows the clip, so the damage box keeps its size, yet the cache still has to go because it
    // holds the clip's old result.
    l->spreadDamageAfter(&picture, damage, nullptr, c);
    EXPECT_FALSE(l->cache_valid);
    EXPECT_EQ(damage, BBOX(0, 0, 1, 1));
}

TEST_F(ExtentsTest, DamageBackOverOnlyClipOpsDeletesTheCache) {
    LENS* l = lens(region(0, 0, 50, 50));
    TestOpSettings clip = boxed(BBOX(5, 5, 10, 10));
    clip.cacheable = FALSE;
    record(l, clip, "clip");
    // Set by hand, because recording a non-cacheable op alone leaves the flag FALSE. The backward
    // walk has to work it out again from the ops and delete the cache that no op can use.
    l->cacheable = TRUE;
    RecordingCache::Log& log = newLog();
    l->setCache(new RecordingCache(&log));
    BBOX damage(6, 6, 7, 7);
    l->spreadDamageBack(&picture_, damage);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(l->cacheable);
    EXPECT_EQ(l->viewCache(), nullptr);
    EXPECT_EQ(log.deleted, 1);
    EXPECT_TRUE(l->damaged);
}

TEST_F(ExtentsTest, AGroupSpreadsDamageThroughItsMembersInOrder) {
    std::unique_ptr<GROUP> group(GROUP::create());
    LENS* a = lens(region(0, 0, 50, 50));
    LENS* b = lens(region(0, 0, 50, 50));
    LENS* c = lens(region(0, 0, 50, 50));
    // Not cacheable: no whole-region rule, only the borders spread.
    auto op = [](BBOX box, std::int16_t border) {
        TestOpSettings s = boxed(box, border);
        s.cacheable = FALSE;
        return s;
    };
    record(a, op(BBOX(10, 10, 20, 20), 5), "a");
    record(b, op(BBOX(20, 20, 30, 30), 2), "b");
    record(c, op(BBOX(40, 40, 45, 45), 0), "c");
    for (LENS* l : {a, b, c}) group->addMember(l);
    BBOX damage(12, 12, 13, 13);
    // Each member receives the damage as the one before it left it. At b the far edge moves from
    // 18 to 18 + 2 = 20, while the near edge stays at 7, because b's reach begins at 18.
    group->spreadDamageAfter(&picture_, damage, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    // a's border 5 grows the damage to (7, 7, 18, 18), which comes within
    // b's border 2 of b's box; c lies beyond.
    EXPECT_EQ(damage, BBOX(7, 7, 20, 20));
    EXPECT_TRUE(a->damaged && b->damaged);
    EXPECT_FALSE(c->damaged);
    // From b on, a is not visited.
    a->damaged = b->damaged = FALSE;
    damage = BBOX(12, 12, 13, 13);
    // Starting at b leaves out a's widening. The damage ends at 13, short of b's reach at 20 - 2 =
    // 18, so nothing is marked.
    group->spreadDamageAfter(&picture_, damage, b, nullptr);
    EXPECT_EQ(damage, BBOX(12, 12, 13, 13));
    EXPECT_FALSE(a->damaged || b->damaged);
    BBOX rendered;
    // The members' boxes are joined without their borders, so a's border of 5 does not show: the
    // result starts at 10, not 5.
    group->viewRenderedBox(&picture_, &rendered);
    EXPECT_EQ(rendered, BBOX(10, 10, 45, 45));
}

TEST_F(ExtentsTest, DamageBackThroughAnUnboundedWholeRegionOpCoversThePicture) {
    LENS* l = lens(region(0, 0, 50, 50));
    TestOpSettings eq;
    eq.unbounded = TRUE;
    eq.whole_region = TRUE;
    LENS* no_region = lens(nullptr);
    record(no_region, eq, "equalize");
    BBOX damage(1, 1, 2, 2);
    // A whole-region op needs all of its input to produce any part of its output. With no region
    // or box to limit it, a one-pixel change asks for the entire picture, 200 by 100.
    no_region->spreadDamageBack(&picture_, damage);
    EXPECT_EQ(damage, BBOX(0, 0, 199, 99));
    (void)l;
}

}  // namespace
