// The shadow of a lens's region: drawn first in the lens's replay, counted in
// its boxes, its extents and the region-change margin, and visited by both
// damage walks (first after a change below, last walking back).
#include <memory>
#include <vector>

#include "engine/geometry/shapes/region_shadow.h"
#include "support/shadow_stand_in.h"
#include "support/graphic_test.h"

namespace {

class LensShadowTest : public GraphicTest {
protected:
    // A lens over (10, 10, 30, 20) whose region carries a drop shadow 10 to the
    // left with softness 4: shadow box (7, -2, 22, 22), margin 12.
    LENS* shadowedLens() {
        LENS* l = lens(region(10, 10, 30, 20));
        std::unique_ptr<SHADOW_STAND_IN> given(SHADOW_STAND_IN::create("test"));
        given->setBodyFloat(REGION_SHADOW::DISTANCE_OFFSET, 10.0f);
        given->setBodyFloat(REGION_SHADOW::ANGLE_OFFSET, 0.0f);
        given->setBodyFloat(REGION_SHADOW::SOFTNESS_OFFSET, 4.0f);
        l->viewRegion()->setShadowOp(given.get());
        return l;
    }
    static SHADOW_STAND_IN* shadowOf(LENS* l) { return dynamic_cast<SHADOW_STAND_IN*>(l->viewRegion()->viewShadowOp()); }

    PICTURE picture_{100, 100};
};

const BBOX SHADOW_BOX(7, -2, 22, 22);

TEST_F(LensShadowTest, TheShadowCountsInTheBoxesAndExtentsUnlessDisabled) {
    LENS* l = shadowedLens();
    record(l, boxed(BBOX(5, 20, 40, 25), 3), "blur");
    BBOX rendered, extent, box;
    Boolean unbounded = TRUE;
    l->viewRenderedBox(&picture_, &rendered);
    l->viewExtentBox(&picture_, &extent);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(rendered, BBOX(5, -2, 40, 25));
    EXPECT_EQ(extent, BBOX(2, -2, 43, 28)) << "the shadow has no border";
    l->viewExtent(&box, &unbounded);
    EXPECT_EQ(box, BBOX(5, -2, 40, 25));
    EXPECT_FALSE(unbounded);
    l->viewCacheExtent(&box, &unbounded);
    EXPECT_EQ(box, BBOX(5, -2, 40, 25));
    EXPECT_FALSE(l->hasUnboundedOp());

    shadowOf(l)->setShadowDisabled(TRUE);
    l->invalidateBoxes();
    l->updateBoxes(&picture_);
    EXPECT_EQ(l->viewStoredRenderedBox(), BBOX(5, 20, 40, 25));
    EXPECT_EQ(l->viewStoredExtentBox(), BBOX(2, 17, 43, 28));
    l->viewExtent(&box, &unbounded);
    EXPECT_EQ(box, BBOX(5, 10, 40, 25)) << "the region box and the op";
}

TEST_F(LensShadowTest, ARegionChangeGrowsByTheShadowsMargin) {
    LENS* l = shadowedLens();
    TestOpSettings m = boxed(BBOX(5, 20, 40, 25));
    m.margin = 4;
    record(l, m, "m");
    BBOX changed(1, 1, 2, 2);
    l->noteRegionChanged(changed);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(changed, BBOX(-11, -11, 52, 37)) << "the op's box grown by the shadow's margin 12, not the op's 4";
}

TEST_F(LensShadowTest, TheShadowIsDrawnFirstAndCountedInTheProgress) {
    std::vector<double> shown;
    const auto display = [&](double f) {
        shown.push_back(f);
        return true;
    };
    session_->setProgressDisplay(display);
    LENS* l = shadowedLens();
    record(l, boxed(BBOX(12, 12, 14, 14)), "a");
    record(l, boxed(BBOX(12, 12, 14, 14)), "b");
    l->replayOn(&picture_);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shadowOf(l)->replays, 1);
    EXPECT_EQ(shadowOf(l)->replayed_on, &picture_);
    EXPECT_EQ(replayLog(), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(shown.size(), 5u) << "begin, three steps (the shadow and two ops), end";
    // The display is told each mark at the next report: the begin's 1 %, a
    // third, two thirds, then the whole at the end.
    EXPECT_DOUBLE_EQ(shown[1], 655.0 / 65535);
    EXPECT_DOUBLE_EQ(shown[2], 21845.0 / 65535);
    EXPECT_DOUBLE_EQ(shown[3], 43690.0 / 65535);
    EXPECT_DOUBLE_EQ(shown[4], 1.0);
    EXPECT_EQ(session_->viewProgressDepth(), 0);

    // Outside the picture and disabled: reported, not drawn.
    // Each replay in a display of its own.
    PICTURE far(5, 5);
    l->cache_valid = FALSE;
    session_->setProgressDisplay(display);
    l->replayOn(&far);
    shadowOf(l)->setShadowDisabled(TRUE);
    l->cache_valid = FALSE;
    session_->setProgressDisplay(display);
    l->replayOn(&picture_);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shadowOf(l)->replays, 1);
    EXPECT_EQ(shown.size(), 15u);
}

TEST_F(LensShadowTest, DamageMeetsTheShadowFirstAfterAChangeBelowAndLastWalkingBack) {
    LENS* l = shadowedLens();
    BRED_OP* op = record(l, boxed(BBOX(60, 60, 70, 70)), "far");
    RecordingCache::Log& log = newLog();
    l->setCache(new RecordingCache(&log));

    // A change below the lens that only the shadow's box meets.
    l->cache_valid = TRUE;
    BBOX damage(10, 0, 1, 11);
    l->spreadDamageAfter(&picture_, damage, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(l->damaged);
    EXPECT_FALSE(l->cache_valid);
    EXPECT_EQ(damage, BBOX(10, 0, 1, 11)) << "a shadow has no border and redraws only what changed";

    // A change made by the op: the walk starts after it and never sees the
    // shadow.
    l->damaged = FALSE;
    l->cache_valid = TRUE;
    l->spreadDamageAfter(&picture_, damage, nullptr, op);
    EXPECT_FALSE(l->damaged);
    EXPECT_FALSE(l->cache_valid);

    // Walking back over a lens whose cache is stale: the whole shadow box is
    // redrawn; a disabled shadow is not visited.
    for (const Boolean disabled : {FALSE, TRUE}) {
        shadowOf(l)->setShadowDisabled(disabled);
        l->damaged = FALSE;
        l->cache_valid = FALSE;
        damage = BBOX(10, 0, 1, 11);
        l->spreadDamageBack(&picture_, damage);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(damage, disabled ? BBOX(10, 0, 1, 11) : SHADOW_BOX) << int(disabled);
        EXPECT_EQ(l->damaged, !disabled) << int(disabled);
    }
    EXPECT_EQ(log.deleted, 0) << "the lens stays cacheable";
}

}  // namespace
