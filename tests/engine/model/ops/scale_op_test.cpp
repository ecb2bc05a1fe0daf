// The scale op and its handle variants: stored bodies read back, gestures by
// the handles driven through the edit controller at two zoom levels (the
// lens's shape and its scale record afterwards), the extent limits, the
// proportional mode, the dialog's target size, the session's centre, the
// rubber-band layer after every gesture (failed ones included), copies and
// raster replay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry/base/transform_object.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/model/ops/scale_op.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"
#include "support/transform_test.h"
#include "support/undo_walk.h"

namespace {

// Stored offsets are body offsets less 4: the centre at 44..55, the x
// factor at 56 and the y factor at 60. The handle variants store as a
// SCALE_OP; a new op holds factors of 1.
using ScaleOpFileTest = ObjectRoundTripTest;

TEST_F(ScaleOpFileTest, BodiesRoundTripAsScaleOps) {
    auto* fresh = new SCALE_OP;
    auto* scale = new SCALE_OP;
    scale->setFactors(0.5f, -2.25f);
    scale->setTransformCenterPoint(FLOAT_POINT(10.5f, 3.0f));
    auto* handle = new MOVE_SCALE_HANDLE_OP;
    handle->setFactors(3.0f, 1.5f);
    handle->setOwnOutline(TRUE);
    const std::vector<std::int32_t> ids = writeObjects("scale.q418", {fresh, scale, handle});
    const std::vector<std::vector<std::uint8_t>> golden{
        StoredBytes(64).f32(56, 1.0f).f32(60, 1.0f).bytes(),
        StoredBytes(64).f32(48, 10.5f).f32(52, 3.0f).f32(56, 0.5f).f32(60, -2.25f).bytes(),
        StoredBytes(64).i32(40, 1).f32(56, 3.0f).f32(60, 1.5f).bytes(),
    };
    expectStoredTransformOps<SCALE_OP>(reopen(), ids, golden, OP_KIND_SCALE);
}

class ScaleOpTest : public TransformTest {
protected:
    void SetUp() override {
        TransformTest::SetUp();
        session_->viewScaleOp(&scale_);
        ASSERT_NE(scale_, nullptr);
        useTool(scale_);
    }
    void useTool(SCALE_OP* op) {
        tool_ = op;
        session_->setCurrentTool(op);
    }
    // A lens over the rectangle with a checkpoint after it, so that its
    // shape records its transforms; selected alone, the op's handle set on
    // its box as the view sets it.
    LENS* gestureLens(float top, float left, float right, float bottom, std::int32_t handle) {
        LENS* lens = checkpointedLensOver(top, left, right, bottom);
        select(lens);
        tool_->setHandle(handle, FLOAT_BBOX(top, left, right, bottom));
        return lens;
    }
    // A selected lens over a polyline without vertices: an outline without
    // extent (its box is empty).
    LENS* emptyLens(std::int32_t handle) {
        auto* empty = POLYSTR::create(FALSE, nullptr, 0);
        EXPECT_NE(empty, nullptr);
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(empty, "test"), &lens);
        EXPECT_NE(lens, nullptr);
        select(lens);
        tool_->setHandle(handle, FLOAT_BBOX());
        return lens;
    }
    // A script in window positions of the canvas's zoom.
    std::string script(const std::vector<std::pair<char, FLOAT_POINT>>& steps) {
        const float f = canvas_.viewZoomFactor();
        std::string out;
        for (const auto& [code, p] : steps) {
            char text[64];
            std::snprintf(text, sizeof text, "%c%.5f,%.5f ", code, p.x / f, p.y / f);
            out += text;
        }
        return out;
    }
    // The corners of the rectangle scaled about a.
    static std::vector<FLOAT_POINT> scaledCorners(float top, float left, float right, float bottom, float x, float y,
                                                  FLOAT_POINT a) {
        auto sx = [&](float v) { return a.x + (v - a.x) * x; };
        auto sy = [&](float v) { return a.y + (v - a.y) * y; };
        return turnedCorners(sy(top), sx(left), sx(right), sy(bottom), 0, a);
    }

    SCALE_OP* scale_ = nullptr;  // the session's
    SCALE_OP* tool_ = nullptr;
};

// A table of gestures on the lens (top 40, left 30, right 90, bottom 70),
// at zoom levels 1 and -1. Each factor is the ratio of the mouse's distance
// from the handle's anchor now to that at the press: a corner scales
// freely, a middle handle one way (with Shift the other factor follows),
// Shift on a corner takes one factor from the quadratic form, no handle
// scales about the box centre, and a drag across the anchor keeps the last
// factors. The lens keeps one scale record of the factors.
TEST_F(ScaleOpTest, HandleGesturesScaleTheLensAboutTheAnchor) {
    const float q = std::sqrt((90.0f * 90 + 30 * 30 + 90 * 30) / (60.0f * 60 + 30 * 30 + 60 * 30));
    struct CASE {
        const char* name;
        std::int32_t handle;
        bool shift;
        std::vector<FLOAT_POINT> path;  // press, drags, release
        float x, y;
        FLOAT_POINT anchor;
    } cases[] = {
        {"corner 4", 4, false, {{90, 70}, {120, 60}, {150, 55}}, 2.0f, 0.5f, {30, 40}},
        {"right middle", 3, false, {{90, 55}, {120, 80}}, 1.5f, 1.0f, {30, 55}},
        {"right middle, Shift", 3, true, {{90, 55}, {120, 80}}, 1.5f, 1.5f, {30, 55}},
        {"bottom middle", 5, false, {{60, 70}, {10, 100}}, 1.0f, 2.0f, {60, 40}},
        {"corner 0, Shift", 0, true, {{30, 40}, {0, 40}}, q, q, {90, 70}},
        {"no handle", 9, false, {{90, 70}, {120, 85}}, 2.0f, 2.0f, {60, 55}},
        {"across the anchor", 4, false, {{90, 70}, {60, 55}, {10, 30}}, 0.5f, 0.5f, {30, 40}},
    };
    for (const std::int32_t zoom : {1, -1}) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::to_string(zoom) + " zoom, " + c.name);
            startNewPicture();
            canvas_.setZoom(zoom);
            LENS* lens = gestureLens(40, 30, 90, 70, c.handle);
            const std::vector<std::int32_t> drawn_before = drawnSet();
            std::vector<std::pair<char, FLOAT_POINT>> steps{{'D', c.path.front()}};
            for (std::size_t i = 1; i < c.path.size(); ++i) steps.emplace_back('G', c.path[i]);
            steps.emplace_back('U', c.path.back());
            const DRIVE_KEYS keys{static_cast<std::int16_t>(c.shift ? MODIFIER_SHIFT : 0), 0};
            ASSERT_TRUE(drive(*bred_, script(steps).c_str(), keys)) << statusMessage();
            EXPECT_EQ(drawnSet(), drawn_before);
            EXPECT_FALSE(bred_->op_in_progress);
            EXPECT_NEAR(scale_->viewXFactor(), c.x, 1e-4f);
            EXPECT_NEAR(scale_->viewYFactor(), c.y, 1e-4f);
            GEOM_COMP* shape = lens->viewRegion()->viewShape();
            expectNear(cornersOf(shape), scaledCorners(40, 30, 90, 70, c.x, c.y, c.anchor), 2e-3f);
            TRANSFORM_OBJECT_LIST* records = shape->viewTransformObjectList();
            ASSERT_NE(records, nullptr);
            const std::vector<SCALE_OBJECT*> scales = membersAs<SCALE_OBJECT>(records);
            ASSERT_EQ(scales.size(), 1u);
            ASSERT_NE(scales[0], nullptr);
            EXPECT_NEAR(scales[0]->viewX(), c.x, 1e-4f);
            EXPECT_NEAR(scales[0]->viewY(), c.y, 1e-4f);
        }
    }
}

// A middle handle keeps the outline between 2 and 32767 pixels: on a lens
// 100 wide the right handle stops x at 32767 / 101 and, dragged nearly onto
// the anchor, sets it to 2.0625 / 100. The release at the same point applies
// that factor (the limit holds for the whole factor, not for the step on the
// outline already scaled by the drag).
TEST_F(ScaleOpTest, MiddleHandlesStopAtTheExtentLimits) {
    struct CASE {
        float to_x;
        float x;
    } cases[] = {{10 + 100 * 400.0f, 32767.0f / 101}, {11, 2.0625f / 100}, {10.5f, 2.0625f / 100}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.to_x);
        startNewPicture();
        LENS* lens = gestureLens(40, 10, 110, 70, 3);
        ASSERT_TRUE(drive(*bred_, script({{'D', {110, 55}}, {'G', {c.to_x, 55}}}).c_str())) << statusMessage();
        EXPECT_FLOAT_EQ(scale_->viewXFactor(), c.x);
        EXPECT_EQ(scale_->viewYFactor(), 1.0f);
        ASSERT_TRUE(drive(*bred_, script({{'U', {c.to_x, 55}}}).c_str())) << statusMessage();
        EXPECT_FLOAT_EQ(scale_->viewXFactor(), c.x);
        expectNear(cornersOf(lens->viewRegion()->viewShape()), scaledCorners(40, 10, 110, 70, c.x, 1, {10, 55}),
                   2e-2f);
    }
}

// In fetch mode (a dialog taking clicks on the picture) with Ctrl or Shift
// the growth stops at the picture (128 x 128 here), on the lens (top 40,
// left 30, right 90, bottom 70), at zoom levels 1 and -1. A corner handle
// stops where the outline's moving corner meets the picture's edge, with
// both factors the smaller one; a middle handle with Shift limits the other
// way, grown about the anchor's line, and then takes both factors from it
// (so the right handle's own way is not limited); Ctrl and Shift scale
// about the box centre and stop at the nearer edge; Ctrl alone keeps the
// corner's room from the centre. Shrinking, a drag without the fetch flag
// and one without Ctrl or Shift are not limited.
TEST_F(ScaleOpTest, FetchModeStopsTheOutlineAtThePicture) {
    constexpr std::int16_t SHIFT = MODIFIER_SHIFT, CTRL = MODIFIER_CONTROL;
    struct CASE {
        const char* name;
        std::int32_t handle;
        DRIVE_KEYS keys;
        bool fetching;
        FLOAT_POINT press, to;
        float factor_x, factor_y;
        FLOAT_POINT anchor;
    } cases[] = {
        {"corner 4 at the right edge", 4, {SHIFT, 0}, true, {90, 70}, {150, 100}, 98.0f / 60, 98.0f / 60, {30, 40}},
        {"corner 0 at the left edge", 0, {SHIFT, 0}, true, {30, 40}, {-30, 10}, 1.5f, 1.5f, {90, 70}},
        {"corner 2 at the right edge", 2, {SHIFT, 0}, true, {90, 40}, {150, 10}, 98.0f / 60, 98.0f / 60, {30, 70}},
        {"corner 6 at the left edge", 6, {SHIFT, 0}, true, {30, 70}, {-30, 100}, 1.5f, 1.5f, {90, 40}},
        {"top middle, the width at the left edge", 1, {SHIFT, 0}, true, {60, 40}, {60, -20}, 2, 2, {60, 70}},
        {"right middle, the height at the top", 3, {SHIFT, 0}, true, {90, 55}, {270, 55}, 110.0f / 30, 110.0f / 30,
         {30, 55}},
        {"Ctrl and Shift about the centre", 4, {CTRL, SHIFT}, true, {90, 70}, {150, 100}, 2, 2, {60, 55}},
        {"Ctrl alone, the corner's room", 4, {CTRL, 0}, true, {90, 70}, {150, 100}, 68.0f / 60, 68.0f / 60, {60, 55}},
        {"bottom middle inside the picture", 5, {SHIFT, 0}, true, {60, 70}, {60, 100}, 2, 2, {60, 40}},
        {"shrinking", 4, {SHIFT, 0}, true, {90, 70}, {60, 55}, 0.5f, 0.5f, {30, 40}},
        {"not fetching", 4, {SHIFT, 0}, false, {90, 70}, {150, 100}, 2, 2, {30, 40}},
        {"fetching without a key", 4, {0, 0}, true, {90, 70}, {150, 100}, 2, 2, {30, 40}},
    };
    for (const std::int32_t zoom : {1, -1}) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::to_string(zoom) + " zoom, " + c.name);
            startNewPicture();
            canvas_.setZoom(zoom);
            LENS* lens = gestureLens(40, 30, 90, 70, c.handle);
            const std::vector<std::int32_t> drawn_before = drawnSet();
            const float f = canvas_.viewZoomFactor();
            auto send = [&](auto event, FLOAT_POINT p) {
                event.position = FLOAT_POINT(p.x / f, p.y / f);
                event.first_key = c.keys.first;
                event.second_key = c.keys.second;
                event.picking_flag = c.fetching ? 1 : 0;
                bred_->handleEvent(event);
                return !statusFailed();
            };
            ASSERT_TRUE(send(DOWN_EVENT(), c.press)) << statusMessage();
            ASSERT_TRUE(send(DRAG_EVENT(), c.to)) << statusMessage();
            EXPECT_NEAR(scale_->viewXFactor(), c.factor_x, 1e-4f);
            EXPECT_NEAR(scale_->viewYFactor(), c.factor_y, 1e-4f);
            // Where the outline stopped.
            ASSERT_NE(scale_->viewOutline(), nullptr);
            FLOAT_BBOX box;
            scale_->viewOutline()->viewBBox(box);
            const std::vector<FLOAT_POINT> want = scaledCorners(40, 30, 90, 70, c.factor_x, c.factor_y, c.anchor);
            EXPECT_NEAR(box.left, want[0].x, 2e-3f);
            EXPECT_NEAR(box.top, want[0].y, 2e-3f);
            EXPECT_NEAR(box.right, want[2].x, 2e-3f);
            EXPECT_NEAR(box.bottom, want[2].y, 2e-3f);
            ASSERT_TRUE(send(UP_EVENT(), c.to)) << statusMessage();
            EXPECT_EQ(drawnSet(), drawn_before);
            EXPECT_FALSE(scale_->isFetchMode());
            expectNear(cornersOf(lens->viewRegion()->viewShape()), want, 2e-3f);
        }
    }
}

// With mode 402 chosen every gesture keeps proportions, also on a middle
// handle, and the mode comes back after the release; 403 ends that.
TEST_F(ScaleOpTest, ProportionalModeHoldsUntilAnotherModeIsChosen) {
    scale_->setScaleMode(SCALE_MODE_PROPORTIONAL);
    LENS* lens = gestureLens(40, 30, 90, 70, 3);
    ASSERT_TRUE(drive(*bred_, "D90,55 G120,80 U120,80")) << statusMessage();
    EXPECT_EQ(scale_->viewTransformMode(), SCALE_MODE_PROPORTIONAL);
    expectNear(cornersOf(lens->viewRegion()->viewShape()), scaledCorners(40, 30, 90, 70, 1.5f, 1.5f, {30, 55}), 2e-3f);
    scale_->setScaleMode(SCALE_MODE_FREE);
    EXPECT_FALSE(scale_->isProportionalMode());
    startNewPicture();
    lens = gestureLens(40, 30, 90, 70, 3);
    ASSERT_TRUE(drive(*bred_, "D90,55 G120,80 U120,80")) << statusMessage();
    EXPECT_EQ(scale_->viewTransformMode(), SCALE_MODE_X);
    expectNear(cornersOf(lens->viewRegion()->viewShape()), scaledCorners(40, 30, 90, 70, 1.5f, 1, {30, 55}), 2e-3f);
}

// The dialog's target size of 50 x 20 on a box 100 x 40 gives 0.499375 and
// 0.4984375 about the box centre; factors set afterwards replace it. A box
// without height reports an error instead of dividing by zero, and changes
// nothing (a rectangle's box always has some extent; a polyline without
// vertices has none).
TEST_F(ScaleOpTest, TargetSizeTurnsIntoFactorsOnTheOutlineBox) {
    LENS* lens = gestureLens(20, 10, 110, 60, 9);
    const std::vector<std::int32_t> drawn_before = drawnSet();
    SCALE_OP dialog_op;
    dialog_op.setTargetSize(50, 20);
    bred_->perform(&dialog_op);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(dialog_op.viewXFactor(), 0.499375f);
    EXPECT_EQ(dialog_op.viewYFactor(), 0.4984375f);
    EXPECT_EQ(drawnSet(), drawn_before);
    expectNear(cornersOf(lens->viewRegion()->viewShape()),
               scaledCorners(20, 10, 110, 60, 0.499375f, 0.4984375f, {60, 40}), 2e-3f);
    dialog_op.setFactors(2.0f, 2.0f);
    EXPECT_FALSE(dialog_op.isTargetSize());

    startNewPicture();
    LENS* empty = emptyLens(9);
    const std::vector<std::int32_t> empty_drawn = drawnSet();
    dialog_op.setTargetSize(50, 20);
    bred_->perform(&dialog_op);
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    EXPECT_STREQ(statusLocation(), LOC_SCALE_PERFORM);
    clearError();
    EXPECT_EQ(drawnSet(), empty_drawn);
    EXPECT_EQ(empty->viewRegion()->viewShape()->viewTransformObjectList(), nullptr);
}

// Failed gestures leave the rubber-band layer as it was before the press: a
// press without a selection (12900), a middle handle on an outline without
// height (the drag reports -3 instead of dividing by zero and ends the
// gesture, nothing applied).
TEST_F(ScaleOpTest, FailedGesturesLeaveTheRubberBandLayerAsBeforeThePress) {
    {
        const std::vector<std::int32_t> drawn_before = drawnSet();
        EXPECT_FALSE(drive(*bred_, "D90,55"));
        EXPECT_EQ(statusCode(), SCALE_NO_SELECTION);
        EXPECT_STREQ(statusLocation(), LOC_SCALE_DOWN);
        clearError();
        EXPECT_EQ(drawnSet(), drawn_before);
        EXPECT_EQ(scale_->viewPicture(), nullptr);
    }
    {
        LENS* empty = emptyLens(5);
        const std::vector<std::int32_t> drawn_before = drawnSet();
        EXPECT_FALSE(drive(*bred_, "D60,40 G60,80 U60,80"));
        EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
        EXPECT_STREQ(statusLocation(), LOC_SCALE_FACTORS);
        clearError();
        EXPECT_EQ(drawnSet(), drawn_before);
        EXPECT_EQ(scale_->viewOutline(), nullptr);
        EXPECT_FALSE(bred_->op_in_progress);
        EXPECT_EQ(empty->viewRegion()->viewShape()->viewTransformObjectList(), nullptr);
    }
}

// The session's centre reaches its scale op, which scales about it whatever
// handle is grabbed; the handle variants scale about the grabbed handle's
// anchor even with a centre set. Letting go of the tool forgets the centre.
TEST_F(ScaleOpTest, TheSessionCentreServesTheScaleOpOnly) {
    const FLOAT_POINT centre(20, 20);
    session_->setTransformCenter(&centre);
    EXPECT_TRUE(scale_->isCenterSet());
    LENS* lens = gestureLens(40, 30, 90, 70, 4);
    ASSERT_TRUE(drive(*bred_, "D90,70 G160,120 U160,120")) << statusMessage();  // (70, 50) to (140, 100)
    expectNear(cornersOf(lens->viewRegion()->viewShape()), scaledCorners(40, 30, 90, 70, 2, 2, centre), 2e-3f);

    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        SCALE_HANDLE_OP handle_op;
        MOVE_SCALE_HANDLE_OP move_op;
        SCALE_OP* op = variant == 0 ? static_cast<SCALE_OP*>(&handle_op) : &move_op;
        EXPECT_EQ(op->viewKind(), variant == 0 ? OP_KIND_SCALE_HANDLE : OP_KIND_MOVE_SCALE_HANDLE);
        op->setTransformCenterPoint(centre);
        op->setCenterSet(TRUE);
        useTool(op);
        startNewPicture();
        lens = gestureLens(40, 30, 90, 70, 4);
        ASSERT_TRUE(drive(*bred_, "D90,70 G150,100 U150,100")) << statusMessage();
        expectNear(cornersOf(lens->viewRegion()->viewShape()), scaledCorners(40, 30, 90, 70, 2, 2, {30, 40}), 2e-3f);
        // Shift alone keeps proportions for the variants.
        EXPECT_FALSE(op->keepsProportions());
        session_->setCurrentTool(nullptr);
    }
    useTool(scale_);
    scale_->releaseHook();
    EXPECT_FALSE(scale_->isCenterSet());
}

// A copy of any variant is a SCALE_OP with the same stored body; replaying
// on a raster op scales it about the centre truncated to whole pixels
// ((10.7, -3.7) reaches it as (10, -3)).
TEST_F(ScaleOpTest, CopyAndRasterReplay) {
    SCALE_HANDLE_OP op;
    op.setFactors(1.5f, 0.75f);
    op.setOwnOutline(TRUE);
    op.setTransformCenterPoint(FLOAT_POINT(10.7f, -3.7f));
    BRED_OP* copy = nullptr;
    Boolean is_new = FALSE;
    op.duplicate(nullptr, &copy, &is_new);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(is_new);
    auto* scale = dynamic_cast<SCALE_OP*>(copy);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->viewKind(), OP_KIND_SCALE);
    EXPECT_EQ(storedBody(scale), storedBody(&op));
    delete copy;

    const std::vector<float> replayed = matrixAfter([&](RASTER_OP* r) { op.replayRaster(r); });
    EXPECT_EQ(replayed, matrixAfter([](RASTER_OP* r) { static_cast<BRED_OP*>(r)->scale(1.5f, 0.75f, LONG_POINT(10, -3)); }));
    EXPECT_NE(replayed,
              matrixAfter([](RASTER_OP* r) { static_cast<BRED_OP*>(r)->scale(1.5f, 0.75f, FLOAT_POINT(10.7f, -3.7f)); }));
}

}  // namespace
