// The move op: the stored body, gestures driven through the edit controller
// at two zoom levels (the lens's shape, its transform records and its
// raster op's matrix afterwards), Shift and Alt, snap to pixel, the fetch
// limit, nudges, "Return to &Position", the move targets, the rubber-band
// layer after every gesture (failed ones included), copies and raster
// replay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/transform_object.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/model/ops/mask_move_op.h"
#include "engine/model/ops/move_op.h"
#include "support/fake_user_prompt.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"
#include "support/transform_test.h"

namespace {

// Stored offsets are body offsets less 4: the centre at 44..55, the
// displacement's word at 56, dx at 60 and dy at 64; the mask move op stores
// the transform body alone.
using MoveOpFileTest = ObjectRoundTripTest;

TEST_F(MoveOpFileTest, BodiesRoundTripAsMoveOps) {
    auto* fresh = new MOVE_OP;
    auto* moved = new MOVE_OP;
    moved->setMoveValues(12, -7, TRUE);
    moved->setTransformCenterPoint(FLOAT_POINT(10.5f, 3.0f));
    auto* given = new MOVE_OP;
    given->setDisplacement(FLOAT_POINT(-0.25f, 1.5f));
    given->setOwnOutline(TRUE);
    const std::vector<std::int32_t> ids = writeObjects("move.q418", {fresh, moved, given});
    const std::vector<std::vector<std::uint8_t>> golden{
        StoredBytes(68).bytes(),
        StoredBytes(68).f32(48, 10.5f).f32(52, 3.0f).f32(60, 12.0f).f32(64, -7.0f).bytes(),
        StoredBytes(68).i32(40, 1).f32(60, -0.25f).f32(64, 1.5f).bytes(),
    };
    expectStoredTransformOps<MOVE_OP>(reopen(), ids, golden, OP_KIND_MOVE);
}

TEST_F(MoveOpFileTest, BodiesRoundTripAsMaskMoveOps) {
    auto* fresh = new MASK_MOVE_OP;
    auto* own = new MASK_MOVE_OP;
    own->setOwnOutline(TRUE);
    own->setTransformCenterPoint(FLOAT_POINT(-2.0f, 7.25f));
    const std::vector<std::int32_t> ids = writeObjects("mask_move.q418", {fresh, own});
    const std::vector<std::vector<std::uint8_t>> golden{
        StoredBytes(56).bytes(),
        StoredBytes(56).i32(40, 1).f32(48, -2.0f).f32(52, 7.25f).bytes(),
    };
    expectStoredTransformOps<MASK_MOVE_OP>(reopen(), ids, golden, OP_KIND_MASK_MOVE);
}

class MoveOpTest : public TransformTest {
protected:
    void SetUp() override {
        TransformTest::SetUp();
        session_->viewMoveOp(&move_);
        ASSERT_NE(move_, nullptr);
        session_->setCurrentTool(move_);
    }
    void TearDown() override {
        session_->setSnapToPixel(TRUE);
        move_->setMoveTarget(MOVE_TARGET_LENSES_AND_MASKS);
        TransformTest::TearDown();
    }
    // The corners of (top, left, right, bottom) moved by d.
    static std::vector<FLOAT_POINT> movedCorners(float top, float left, float right, float bottom, FLOAT_POINT d) {
        return turnedCorners(top + d.y, left + d.x, right + d.x, bottom + d.y, 0, FLOAT_POINT(0, 0));
    }
    static std::int32_t recordCount(GEOM_COMP* shape) {
        TRANSFORM_OBJECT_LIST* records = shape->viewTransformObjectList();
        return records ? records->viewCount() : 0;
    }
    // A press at p, drags to p + each step, and a release at the last.
    std::string dragFrom(FLOAT_POINT p, const std::vector<FLOAT_POINT>& steps) {
        std::string script = stepAt('D', p.x, p.y);
        for (const FLOAT_POINT& s : steps) script += stepAt('G', p.x + s.x, p.y + s.y);
        const FLOAT_POINT last = steps.empty() ? FLOAT_POINT(0, 0) : steps.back();
        return script + stepAt('U', p.x + last.x, p.y + last.y);
    }
    // raster_'s matrix is a translation of before by d rounded to whole
    // pixels (a raster op moves by whole pixels).
    void expectOpMovedBy(const std::vector<float>& before, FLOAT_POINT d) {
        const float t[3][3] = {{1, 0, std::round(d.x)}, {0, 1, std::round(d.y)}, {0, 0, 1}};
        expectOpMatrixIs(t, before);
    }

    MOVE_OP* move_ = nullptr;  // the session's
};

// A table of drags at zoom levels 1 and -1 (a display pixel is half a
// picture pixel at 1, two at -1). Shift holds the move to the axis the
// first drag takes until the other distance exceeds it by more than 2
// display pixels; Alt moves along a diagonal; a drag back to the start
// moves nothing. The lens, its raster op's clip shape and nothing else
// move by the displacement; moves leave no transform record.
TEST_F(MoveOpTest, GesturesMoveTheLensAndItsOpByTheDisplacement) {
    const std::int16_t SHIFT = MODIFIER_SHIFT, ALT = MODIFIER_WITH_ALT;
    struct CASE {
        const char* name;
        std::vector<FLOAT_POINT> steps;
        std::int16_t key;
        bool snap;
        FLOAT_POINT at_zoom_in;   // zoom level 1
        FLOAT_POINT at_zoom_out;  // zoom level -1
    } cases[] = {
        {"free", {{6, -3}, {12.5f, -7.25f}}, 0, false, {12.5f, -7.25f}, {12.5f, -7.25f}},
        {"free snapped", {{12.7f, -7.6f}}, 0, true, {12, -8}, {12, -8}},
        // 1.5 picture pixels more down than across: 3 display pixels at 1,
        // 0.75 at -1.
        {"shift turns", {{20, 5}, {20, 21.5f}}, SHIFT, false, {0, 21.5f}, {20, 0}},
        {"shift stays", {{20, 5}, {20, 21}}, SHIFT, false, {20, 0}, {20, 0}},
        {"shift down", {{1, 8}, {4, 9}}, SHIFT, false, {0, 9}, {0, 9}},
        {"alt", {{10, 3}}, ALT, false, {10, 10}, {10, 10}},
        {"alt up", {{3, -10}}, ALT, false, {10, -10}, {10, -10}},
        {"back to start", {{15, 8}, {0, 0}}, 0, false, {0, 0}, {0, 0}},
    };
    for (const std::int32_t zoom : {1, -1}) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at zoom " + std::to_string(zoom));
            startNewPicture();
            canvas_.setZoom(zoom);
            session_->setSnapToPixel(c.snap ? TRUE : FALSE);
            LENS* lens = gestureLens();
            GEOM_COMP* shape = lens->viewRegion()->viewShape();
            const std::int32_t records_before = recordCount(shape);
            const std::vector<float> matrix_before = opMatrix();
            const std::vector<std::int32_t> drawn_before = drawnSet();
            ASSERT_TRUE(drive(*bred_, dragFrom(FLOAT_POINT(60, 55), c.steps).c_str(), DRIVE_KEYS{c.key, 0}))
                << statusMessage();
            EXPECT_EQ(drawnSet(), drawn_before);
            EXPECT_FALSE(bred_->op_in_progress);
            const FLOAT_POINT d = zoom == 1 ? c.at_zoom_in : c.at_zoom_out;
            expectNear(cornersOf(lens->viewRegion()->viewShape()), movedCorners(40, 30, 90, 70, d), 1e-4f);
            EXPECT_EQ(recordCount(lens->viewRegion()->viewShape()), records_before);
            if (d.x == 0 && d.y == 0) {
                EXPECT_EQ(opMatrix(), matrix_before);
            } else {
                expectOpMovedBy(matrix_before, d);
            }
            // The op is ready for the next gesture.
            EXPECT_EQ(move_->viewDisplacement().x, 0.0f);
            EXPECT_EQ(move_->viewOutline(), nullptr);
        }
    }
}

// During a drag the outline (a copy of the single lens's shape) follows the
// mouse; the body holds the displacement so far, the lens stays put.
TEST_F(MoveOpTest, TheOutlineFollowsTheDragAndTheLensMovesAtTheRelease) {
    session_->setSnapToPixel(FALSE);
    LENS* lens = gestureLens();
    const std::int32_t before = picture_->viewRbandRendLayer()->viewDrawnCount();
    ASSERT_TRUE(drive(*bred_, "D60,55 G64.5,52"));
    GEOM_COMP* outline = move_->viewOutline();
    ASSERT_NE(outline, nullptr);
    EXPECT_NE(outline, lens->viewRegion()->viewShape());
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewDrawnCount(), before + 1);
    expectNear(cornersOf(outline), movedCorners(40, 30, 90, 70, FLOAT_POINT(4.5f, -3)), 1e-4f);
    expectNear(cornersOf(lens->viewRegion()->viewShape()), movedCorners(40, 30, 90, 70, FLOAT_POINT(0, 0)), 0);
    EXPECT_EQ(move_->viewDisplacement().x, 4.5f);
    EXPECT_EQ(move_->viewDisplacement().y, -3.0f);
    EXPECT_EQ(move_->viewSnapRemainder().x, MOVE_NO_SNAP_REMAINDER);
    ASSERT_TRUE(drive(*bred_, "U64.5,52"));
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewDrawnCount(), before);
    expectNear(cornersOf(lens->viewRegion()->viewShape()), movedCorners(40, 30, 90, 70, FLOAT_POINT(4.5f, -3)), 1e-4f);
}

// Snap to pixel: an outline whose left edge is at 10.4 (top at 20.75) ends
// with its top-left corner on whole pixels after every drag step, whatever
// the mouse's fraction; the fraction is taken at the first step.
TEST_F(MoveOpTest, SnapPutsTheOutlinesCornerOnWholePixels) {
    const std::vector<std::vector<FLOAT_POINT>> drags = {
        {{5.3f, 2.2f}, {7.9f, 3.35f}}, {{-3.7f, -6.1f}, {-12.2f, 0.4f}}, {{0.3f, 0.3f}}, {{25.55f, -1.95f}, {-2.5f, 8.5f}}};
    for (std::size_t i = 0; i < drags.size(); ++i) {
        SCOPED_TRACE(i);
        startNewPicture();
        LENS* lens = lensOver(20.75f, 10.4f, 60, 70);
        select(lens);
        std::string script = stepAt('D', 30, 40);
        ASSERT_TRUE(drive(*bred_, script.c_str()));
        FLOAT_POINT last;
        for (const FLOAT_POINT& s : drags[i]) {
            ASSERT_TRUE(drive(*bred_, stepAt('G', 30 + s.x, 40 + s.y).c_str()));
            FLOAT_BBOX box;
            move_->viewOutline()->viewBBox(box);
            EXPECT_EQ(box.left, std::trunc(box.left)) << box.left;
            EXPECT_EQ(box.top, std::trunc(box.top)) << box.top;
            last = s;
        }
        ASSERT_TRUE(drive(*bred_, stepAt('U', 30 + last.x, 40 + last.y).c_str()));
        const FLOAT_BBOX& moved = lens->viewRegion()->viewBBox();
        EXPECT_EQ(moved.left, std::trunc(moved.left));
        EXPECT_EQ(moved.top, std::trunc(moved.top));
        EXPECT_NEAR(moved.right - moved.left, 60 - 10.4f, 1e-4f);
    }
}

// With the fetch flag set (a dialog that takes clicks on the picture is
// open) a drag cannot push the outline past the picture's edges.
TEST_F(MoveOpTest, TheFetchFlagKeepsTheOutlineInsideThePicture) {
    session_->setSnapToPixel(FALSE);
    LENS* lens = lensOver(10, 12, 50, 30);
    select(lens);
    std::int32_t w = 0, h = 0;
    picture_->viewRefSize(&w, &h);
    auto event = [&](auto e, float x, float y) {
        e.position = FLOAT_POINT(x, y);
        e.picking_flag = 1;
        bred_->handleEvent(e);
        EXPECT_FALSE(statusFailed()) << statusMessage();
    };
    const std::vector<std::int32_t> drawn_before = drawnSet();
    event(DOWN_EVENT(), 30, 20);
    event(DRAG_EVENT(), 0, 5);
    event(DRAG_EVENT(), -30, -20);
    event(UP_EVENT(), -30, -20);
    EXPECT_EQ(drawnSet(), drawn_before);
    expectNear(cornersOf(lens->viewRegion()->viewShape()), movedCorners(10, 12, 50, 30, FLOAT_POINT(-12, -10)), 1e-4f);
    event(DOWN_EVENT(), 20, 10);
    event(DRAG_EVENT(), 20.0f + static_cast<float>(w), 10.0f + static_cast<float>(h));
    event(UP_EVENT(), 20.0f + static_cast<float>(w), 10.0f + static_cast<float>(h));
    const FLOAT_BBOX& box = lens->viewRegion()->viewBBox();
    EXPECT_NEAR(box.right, static_cast<float>(w), 1e-4f);
    EXPECT_NEAR(box.bottom, static_cast<float>(h), 1e-4f);
    EXPECT_NEAR(box.left, static_cast<float>(w) - 38, 1e-4f);
}

// Arrow-key nudges add up and are applied by the next perform; a nudge of
// (0, 0) does nothing at all; without an outline a nudge shows message 4055
// and stops with 10000, leaving the layer as it was.
TEST_F(MoveOpTest, NudgesAddUpAndAreAppliedByThePerform) {
    LENS* lens = gestureLens();
    const std::vector<float> matrix_before = opMatrix();
    const std::vector<std::int32_t> drawn_before = drawnSet();
    move_->moveRbandBy(0, 0);
    EXPECT_EQ(move_->viewOutline(), nullptr);
    EXPECT_EQ(drawnSet(), drawn_before);
    move_->moveRbandBy(3, -2);
    move_->moveRbandBy(3, -2);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    ASSERT_NE(move_->viewOutline(), nullptr);
    expectNear(cornersOf(move_->viewOutline()), movedCorners(40, 30, 90, 70, FLOAT_POINT(6, -4)), 0);
    EXPECT_EQ(move_->viewDisplacement().x, 6.0f);
    bred_->perform(move_);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(drawnSet(), drawn_before);
    expectNear(cornersOf(lens->viewRegion()->viewShape()), movedCorners(40, 30, 90, 70, FLOAT_POINT(6, -4)), 0);
    expectOpMovedBy(matrix_before, FLOAT_POINT(6, -4));

    picture_->dropSelection(FALSE);
    FakeUserPrompt prompt;
    const std::vector<std::int32_t> drawn_empty = drawnSet();
    move_->moveRbandBy(1, 0);
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    EXPECT_STREQ(statusLocation(), LOC_MOVE_NUDGE);
    clearError();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].id, STR_MOVE_UNSUPPORTED);
    EXPECT_EQ(drawnSet(), drawn_empty);
    EXPECT_EQ(move_->viewDisplacement().x, 0.0f);
}

// A press without a selection shows message 4048 and ends the gesture; a
// perform reports 6800. Neither leaves anything on the layer.
TEST_F(MoveOpTest, NothingSelectedEndsThePressAndFailsThePerform) {
    lensOver(40, 30, 90, 70);
    FakeUserPrompt prompt;
    const std::vector<std::int32_t> drawn_before = drawnSet();
    EXPECT_TRUE(drive(*bred_, "D60,55 G70,60 U70,60")) << statusMessage();
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked[0].id, STR_MOVE_NO_LENS);
    EXPECT_EQ(drawnSet(), drawn_before);
    EXPECT_FALSE(bred_->op_in_progress);
    MOVE_OP dialog_op;
    dialog_op.setMoveValues(5, 5, TRUE);
    bred_->perform(&dialog_op);
    EXPECT_EQ(statusCode(), MOVE_NO_SELECTION);
    EXPECT_STREQ(statusLocation(), LOC_MOVE_PERFORM);
    clearError();
    EXPECT_EQ(drawnSet(), drawn_before);
}

// The Move dialog: a displacement, or the place of the outline's top-left
// corner.
TEST_F(MoveOpTest, DialogValuesMoveByOrTo) {
    LENS* lens = gestureLens();
    MOVE_OP by;
    by.setMoveValues(-5, 7, TRUE);
    bred_->perform(&by);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    expectNear(cornersOf(lens->viewRegion()->viewShape()), movedCorners(40, 30, 90, 70, FLOAT_POINT(-5, 7)), 0);
    MOVE_OP to;
    to.setMoveValues(100, 10, FALSE);
    bred_->perform(&to);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    expectNear(cornersOf(lens->viewRegion()->viewShape()), movedCorners(10, 100, 160, 40, FLOAT_POINT(0, 0)), 0);
}

// "Return to &Position" brings the centre of a moved lens's box back to the
// remembered point; with a group selected it reports -6800.
TEST_F(MoveOpTest, ReturnToPositionBringsTheLensBack) {
    LENS* lens = gestureLens();
    lens->viewRegion()->rememberPosition();
    ASSERT_TRUE(drive(*bred_, "D60,55 G80,65 U80,65"));
    expectNear(cornersOf(lens->viewRegion()->viewShape()), movedCorners(40, 30, 90, 70, FLOAT_POINT(20, 10)), 0);
    move_->moveToOriginalPosition();
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(move_->viewSavedMode(), MOVE_MODE_FREE);
    bred_->perform(move_);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    expectNear(cornersOf(lens->viewRegion()->viewShape()), movedCorners(40, 30, 90, 70, FLOAT_POINT(0, 0)), 1e-4f);

    picture_->dropSelection(FALSE);
    GROUP* group = GROUP::create();
    ASSERT_NE(group, nullptr);
    group->addMember(lens);
    picture_->appendGroup(group);
    picture_->viewSelection()->add(group, FALSE);
    move_->moveToOriginalPosition();
    EXPECT_EQ(statusCode(), MOVE_BAD_SELECTION_MODE);
    EXPECT_STREQ(statusLocation(), LOC_MOVE_TO_ORIGINAL);
    clearError();
}

// The move targets on a lens with a lens mask: 0 moves both, 1 the lens
// only, 2 the mask only (the press keeps going without the lens outline).
TEST_F(MoveOpTest, TheMoveTargetChoosesLensesMasksOrBoth) {
    struct CASE {
        std::int32_t target;
        bool lens_moves, mask_moves;
    } cases[] = {{MOVE_TARGET_LENSES_AND_MASKS, true, true}, {MOVE_TARGET_LENSES, true, false},
                 {MOVE_TARGET_MASKS, false, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.target);
        startNewPicture();
        LENS* lens = gestureLens();
        ASSERT_NO_FATAL_FAILURE(addLensMask(lens, 40, 45));
        const FLOAT_BBOX mask_before = lensMaskBox(lens);
        ASSERT_FALSE(mask_before.isEmpty());
        move_->setMoveTarget(c.target);
        const std::vector<std::int32_t> drawn_before = drawnSet();
        ASSERT_TRUE(drive(*bred_, "D60,55 G65,58")) << statusMessage();
        EXPECT_EQ(move_->viewOutline() != nullptr, c.target != MOVE_TARGET_MASKS);
        EXPECT_EQ(move_->viewMaskMoveOp()->viewOutline() != nullptr, c.target != MOVE_TARGET_LENSES);
        ASSERT_TRUE(drive(*bred_, "G70,61 U70,61")) << statusMessage();
        EXPECT_EQ(drawnSet(), drawn_before);
        const FLOAT_POINT lens_d = c.lens_moves ? FLOAT_POINT(10, 6) : FLOAT_POINT(0, 0);
        expectNear(cornersOf(lens->viewRegion()->viewShape()), movedCorners(40, 30, 90, 70, lens_d), 0);
        const FLOAT_BBOX mask_after = lensMaskBox(lens);
        const float mx = c.mask_moves ? 10.0f : 0.0f, my = c.mask_moves ? 6.0f : 0.0f;
        EXPECT_EQ(mask_after.left, mask_before.left + mx);
        EXPECT_EQ(mask_after.top, mask_before.top + my);
        EXPECT_EQ(mask_after.right, mask_before.right + mx);
    }
}

// A selection region (mode 1) moves with its shape by the displacement of
// the last drag (the release's place is not used); the region's box follows.
TEST_F(MoveOpTest, ASelectionRegionMoves) {
    session_->setSnapToPixel(FALSE);
    auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
    rectangle->setCorners(FLOAT_POINT(30, 40), FLOAT_POINT(90, 70));
    REGION* region = REGION::create(rectangle, "selection");
    ASSERT_NE(region, nullptr);
    picture_->viewSelection()->setRegion(region);
    const std::vector<std::int32_t> drawn_before = drawnSet();
    ASSERT_TRUE(drive(*bred_, "D60,55 G64,50 U66.5,51")) << statusMessage() << " at " << statusLocation();
    EXPECT_EQ(drawnSet(), drawn_before);
    expectNear(cornersOf(rectangle), movedCorners(40, 30, 90, 70, FLOAT_POINT(4, -5)), 1e-4f);
    EXPECT_FLOAT_EQ(region->viewBBox().left, 34.0f);
    EXPECT_FLOAT_EQ(region->viewBBox().top, 35.0f);
    picture_->dropSelection(FALSE);  // deletes the region with its shape
}

// A lens whose raster op holds a mask: the op and its mask move by the
// displacement rounded to whole pixels, with the lens.
TEST_F(MoveOpTest, AnOpsMaskMovesWithItsOp) {
    session_->setSnapToPixel(FALSE);
    LENS* lens = lensOver(40, 30, 90, 70);
    RASTER_OP* op = addMaskedRasterOp(lens);
    ASSERT_NE(op, nullptr);
    select(lens);
    GEOM_COMP* mask_outline = nullptr;
    op->attenuatorPtr()->viewShape(&mask_outline);
    ASSERT_NE(mask_outline, nullptr);
    FLOAT_BBOX before;
    mask_outline->viewBBox(before);
    const std::vector<std::int32_t> drawn_before = drawnSet();
    ASSERT_TRUE(drive(*bred_, "D60,55 G72.5,47.75 U72.5,47.75")) << statusMessage() << " at " << statusLocation();
    EXPECT_EQ(drawnSet(), drawn_before);
    expectNear(cornersOf(lens->viewRegion()->viewShape()), movedCorners(40, 30, 90, 70, FLOAT_POINT(12.5f, -7.25f)),
               1e-4f);
    op->attenuatorPtr()->viewShape(&mask_outline);
    FLOAT_BBOX after;
    mask_outline->viewBBox(after);
    EXPECT_EQ(after.left, before.left + 13);
    EXPECT_EQ(after.top, before.top - 7);
}

// While a lens's mask moves along (target 0 with a mask outline) Shift and
// Alt do not hold the move to an axis or a diagonal.
TEST_F(MoveOpTest, MasksMovingAlongKeepTheMoveFree) {
    session_->setSnapToPixel(FALSE);
    for (const std::int16_t key : {MODIFIER_SHIFT, MODIFIER_WITH_ALT}) {
        SCOPED_TRACE(key);
        startNewPicture();
        LENS* lens = gestureLens();
        ASSERT_NO_FATAL_FAILURE(addLensMask(lens, 40, 45));
        ASSERT_TRUE(drive(*bred_, "D60,55 G80,60 G80,76.5 U80,76.5", DRIVE_KEYS{key, 0})) << statusMessage();
        EXPECT_EQ(move_->viewTransformMode(), MOVE_MODE_FREE);
        expectNear(cornersOf(lens->viewRegion()->viewShape()), movedCorners(40, 30, 90, 70, FLOAT_POINT(20, 21.5f)),
                   1e-4f);
    }
}

// A copy keeps the displacement and the transform body; replaying on a
// raster op moves it by the stored displacement. The scale with a whole
// anchor scales the displacement, the float form leaves it.
TEST_F(MoveOpTest, CopyScaleAndRasterReplay) {
    MOVE_OP op;
    op.setDisplacement(FLOAT_POINT(7.5f, -2.25f));
    op.setTransformCenterPoint(FLOAT_POINT(12.5f, 7.75f));
    BRED_OP* copy = nullptr;
    Boolean is_new = FALSE;
    op.duplicate(nullptr, &copy, &is_new);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(is_new);
    auto* move = dynamic_cast<MOVE_OP*>(copy);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(storedBody(move), storedBody(&op));
    move->scale(2.0f, 0.5f, LONG_POINT(0, 0));
    EXPECT_EQ(move->viewDisplacement().x, 15.0f);
    EXPECT_EQ(move->viewDisplacement().y, -1.125f);
    move->scale(2.0f, 2.0f, FLOAT_POINT(0, 0));
    EXPECT_EQ(move->viewDisplacement().x, 15.0f);
    delete copy;

    const std::vector<float> replayed = matrixAfter([&](RASTER_OP* raster) { op.replayRaster(raster); });
    const std::vector<float> direct =
        matrixAfter([&](RASTER_OP* raster) { static_cast<BRED_OP*>(raster)->moveBy(7.5f, -2.25f); });
    EXPECT_EQ(replayed, direct);
    EXPECT_NEAR(replayed[2] - matrixAfter([](RASTER_OP*) {})[2], 8.0f, 1e-4f);  // whole pixels
}

}  // namespace
