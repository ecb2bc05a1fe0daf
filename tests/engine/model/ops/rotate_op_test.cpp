// The rotate op: gestures driven through the edit controller at two zoom
// levels (the lens's shape, its transform records and its raster op's matrix
// afterwards), Shift snapping, the dialog's angles, the fetch-mode limit,
// the rubber-band layer after every gesture (failed ones included), copies
// and raster replay.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/geometry/base/transform_object.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/model/ops/rotate_op.h"
#include "support/fake_user_prompt.h"
#include "support/object_round_trip.h"
#include "support/transform_test.h"
#include "support/undo_walk.h"

namespace {


// An op of the clip kind that logs its turns.
class TurningClipOp : public TestOp {
public:
    TurningClipOp() { settings.kind = OP_KIND_CLIP; }
    void rotate(float angle, const FLOAT_POINT&) override { turns.push_back(angle); }
    using TestOp::rotate;
    void duplicate(OP_RASTER_MGR*, BRED_OP** out, Boolean* is_new) override {
        *out = new TurningClipOp;
        if (is_new) *is_new = TRUE;
    }
    static inline std::vector<float> turns;
};

class RotateOpTest : public TransformTest {
protected:
    // A press 30 pixels right of the centroid, a drag and a release at the
    // given angle (degrees, clockwise on the screen), in window positions
    // of the canvas's zoom.
    std::string gesture(double degrees, double mid_degrees) {
        const float f = canvas_.viewZoomFactor();
        auto at = [&](double d) {
            const double a = d * std::numbers::pi / 180.0;
            char text[64];
            std::snprintf(text, sizeof text, "%.5f,%.5f", (60.0 + 30.0 * std::cos(a)) / f,
                          (55.0 + 30.0 * std::sin(a)) / f);
            return std::string(text);
        };
        return "D" + at(0) + " G" + at(mid_degrees) + " G" + at(degrees) + " U" + at(degrees);
    }
};

// A table of gestures at zoom levels 1 and -1: the mouse angle rounds to
// whole degrees as trunc(deg + 0.5) (so -1.4 to +0.4 count as 0), Shift
// snaps to 45 degrees (22 gives 0, 23 gives 45, 338 gives 0), and so does
// the op's 45-degree constraint without Shift. The lens turns
// clockwise by the applied angle about its centroid, its shape keeps one
// rotate record of that angle, and its raster op's clip shape turns with it.
TEST_F(RotateOpTest, GesturesTurnTheLensItsRecordAndItsOpByTheRoundedAngle) {
    struct CASE {
        double degrees;
        bool shift;
        int applied;
        bool constrained = false;  // the Rotate Lens pane's 45-degree steps, no Shift
    } cases[] = {{-1.4, false, 0}, {0.4, false, 0},  {0.6, false, 1},  {-1.6, false, 359}, {30, false, 30},
                 {-30, false, 331}, {22, true, 0},   {23, true, 45},   {338, true, 0},     {100, true, 90},
                 {179.7, false, 180}, {23, false, 45, true}, {100, false, 90, true}};
    for (const std::int32_t zoom : {1, -1}) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::to_string(zoom) + " zoom, " + std::to_string(c.degrees) + (c.shift ? " shift" : "") +
                         (c.constrained ? " constrained" : ""));
            startNewPicture();
            canvas_.setZoom(zoom);
            rotate_->setConstraint(c.constrained ? 1 : 0);
            LENS* lens = gestureLens();
            const std::vector<float> matrix_before = opMatrix();
            const std::vector<std::int32_t> drawn_before = drawnSet();
            const DRIVE_KEYS keys{static_cast<std::int16_t>(c.shift ? MODIFIER_SHIFT : 0), 0};
            ASSERT_TRUE(drive(*bred_, gesture(c.degrees, c.degrees / 2).c_str(), keys)) << statusMessage();
            EXPECT_EQ(drawnSet(), drawn_before);
            EXPECT_FALSE(bred_->op_in_progress);
            GEOM_COMP* shape = lens->viewRegion()->viewShape();
            expectNear(cornersOf(shape), turnedCorners(40, 30, 90, 70, c.applied, FLOAT_POINT(60, 55)), 2e-3f);
            TRANSFORM_OBJECT_LIST* records = shape->viewTransformObjectList();
            const std::int32_t count = records ? records->viewCount() : 0;
            if (c.applied == 0) {
                EXPECT_EQ(count, 0);
                EXPECT_EQ(opMatrix(), matrix_before);
                continue;
            }
            ASSERT_EQ(count, 1);
            ROTATE_OBJECT* turn = membersAs<ROTATE_OBJECT>(records).front();
            ASSERT_NE(turn, nullptr);
            const float radians = static_cast<float>(c.applied * std::numbers::pi / 180.0);
            EXPECT_NEAR(std::remainder(turn->viewAngle() - radians, 2 * std::numbers::pi), 0.0, 1e-5);
            // The op was turned by -angle in the ops' sense: its clip shape
            // follows the lens, R(a) x before about the centre.
            const float co = std::cos(radians), si = std::sin(radians);
            const float r[3][3] = {{co, -si, (1 - co) * 60 + si * 55}, {si, co, (1 - co) * 55 - si * 60}, {0, 0, 1}};
            expectOpMatrixIs(r, matrix_before);
        }
    }
}

// During a gesture the outline (a copy of the single lens's shape) and the
// fixed radius line are drawn from the press; the moving line joins at the
// first drag that turns by a whole degree. A drag that rounds to 0 leaves
// the first-drag flag set and draws nothing new.
TEST_F(RotateOpTest, OutlineAndRadiusLinesFollowTheGesture) {
    LENS* lens = gestureLens();
    const std::int32_t before = picture_->viewRbandRendLayer()->viewDrawnCount();
    ASSERT_TRUE(drive(*bred_, "D90,55"));
    ASSERT_NE(rotate_->viewOutline(), nullptr);
    EXPECT_TRUE(rotate_->isBoxOutline());
    EXPECT_NE(rotate_->viewOutline(), lens->viewRegion()->viewShape());
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewDrawnCount(), before + 2);
    EXPECT_EQ(rotate_->viewTransformCenter().x, 60.0f);
    EXPECT_EQ(rotate_->viewTransformCenter().y, 55.0f);
    ASSERT_TRUE(drive(*bred_, "G90,55.3"));  // 0.57 degrees: rounds to 1
    EXPECT_FALSE(rotate_->isFirstDrag());
    EXPECT_EQ(rotate_->viewAppliedAngle(), 1);
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewDrawnCount(), before + 3);
    ASSERT_TRUE(drive(*bred_, "G90,55 U90,55"));  // back to the start angle
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewDrawnCount(), before);
    EXPECT_FALSE(bred_->op_in_progress);
    expectNear(cornersOf(lens->viewRegion()->viewShape()), turnedCorners(40, 30, 90, 70, 0, FLOAT_POINT(60, 55)), 0);

    ASSERT_TRUE(drive(*bred_, "D90,55 G90,54.4"));  // -1.15 degrees: rounds to 0
    EXPECT_TRUE(rotate_->isFirstDrag());
    EXPECT_EQ(rotate_->viewMovingLine(), nullptr);
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewDrawnCount(), before + 2);
    ASSERT_TRUE(drive(*bred_, "U90,54.4"));
}

// Failed gestures leave the rubber-band layer as it was before the press:
// a press without a selection (13100), a Cancel of the image-clip alert
// (10000), a lens that becomes too small (message 4086, 10000; the lenses
// before it stay turned until the checkpoint is undone).
TEST_F(RotateOpTest, FailedGesturesLeaveTheRubberBandLayerAsBeforeThePress) {
    FakeUserPrompt prompt(USER_PROMPT_ANSWER::Cancel);
    {
        const std::vector<std::int32_t> drawn_before = drawnSet();
        EXPECT_FALSE(drive(*bred_, "D90,55"));
        EXPECT_EQ(statusCode(), ROTATE_NO_SELECTION);
        EXPECT_STREQ(statusLocation(), LOC_ROTATE_DOWN);
        clearError();
        EXPECT_EQ(drawnSet(), drawn_before);
        EXPECT_EQ(rotate_->viewPicture(), nullptr);
    }
    {
        LENS* lens = lensOver(40, 30, 90, 70);
        TurningClipOp clip;
        lens->addOp(&clip, nullptr, nullptr);
        TurningClipOp::turns.clear();
        select(lens);
        const std::vector<std::int32_t> drawn_before = drawnSet();
        EXPECT_FALSE(drive(*bred_, "D90,55 G60,85 U60,85"));
        EXPECT_EQ(statusCode(), STATUS_SILENT);
        EXPECT_STREQ(statusLocation(), LOC_TRANSFORM_COMPLETE);
        clearError();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, STR_IMAGE_CLIP_ALERT);
        EXPECT_EQ(drawnSet(), drawn_before);
        expectNear(cornersOf(lens->viewRegion()->viewShape()), turnedCorners(40, 30, 90, 70, 0, FLOAT_POINT(60, 55)),
                   0);
        // Without the alert's box ticked the session proceeds unasked.
        session_->setImageClipAlertShown(FALSE);
        EXPECT_TRUE(drive(*bred_, "D90,55 G60,85 U60,85")) << statusMessage();
        EXPECT_EQ(prompt.asked.size(), 1u);
        expectNear(cornersOf(lens->viewRegion()->viewShape()),
                   turnedCorners(40, 30, 90, 70, 90, FLOAT_POINT(60, 55)), 2e-3f);
        ASSERT_EQ(TurningClipOp::turns.size(), 1u);
        EXPECT_NEAR(TurningClipOp::turns[0], -std::numbers::pi / 2, 1e-6);
        session_->setImageClipAlertShown(TRUE);
    }
    {
        startNewPicture();
        LENS* first = lensOver(10, 10, 30, 30);
        LENS* thin = lensOver(60, 20, 100, 60.9f);  // 0.9 pixel high
        select(first);
        select(thin);
        ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_MIXED);
        const std::vector<std::int32_t> drawn_before = drawnSet();
        Boolean done = FALSE;
        EXPECT_FALSE(drive(*bred_, "D95,35.45 G15,35.45 U15,35.45"));  // half a turn
        EXPECT_EQ(statusCode(), STATUS_SILENT);
        clearError();
        ASSERT_FALSE(prompt.asked.empty());
        EXPECT_EQ(prompt.asked.back().id, STR_LENS_TOO_SMALL);
        EXPECT_EQ(drawnSet(), drawn_before);
        EXPECT_EQ(session_->progress_displays_open, 0);
        // Turned about the enclosing rectangle's centre.
        const FLOAT_POINT c = rotate_->viewTransformCenter();
        EXPECT_NEAR(c.x, 55.0f, 1.0f);
        EXPECT_NEAR(c.y, 35.45f, 1.0f);
        expectNear(cornersOf(first->viewRegion()->viewShape()), turnedCorners(10, 10, 30, 30, 180, c), 2e-3f);
        picture_->undo(&done);
        EXPECT_TRUE(done);
        std::vector<LENS*> lenses = lensesOf(*picture_);
        ASSERT_EQ(lenses.size(), 2u);
        expectNear(cornersOf(lenses[0]->viewRegion()->viewShape()), turnedCorners(10, 10, 30, 30, 0, c), 0);
    }
}

// One selected polyline without vertices: the outline is a copy of it
// turning about its own centroid (own-outline flag 1, the centre kept).
// The first turning drag shows that copy again, last on the layer: it is
// taken off first, so that it stays registered once and nothing of it is
// left on the layer after the release deletes it (the release then finds
// the lens too small).
TEST_F(RotateOpTest, AnEmptyPolylineTurnsItsOwnCopyRegisteredOnce) {
    auto* empty = POLYSTR::create(FALSE, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->viewKind(), GEOM_KIND_POLYSTR);
    ASSERT_LE(empty->viewVertexCount(), 0);
    LENS* lens = nullptr;
    picture_->addLens(REGION::create(empty, "test"), &lens);
    ASSERT_NE(lens, nullptr);
    select(lens);
    rotate_->setTransformCenterPoint(FLOAT_POINT(60, 55));
    RBAND_REND_LAYER* layer = picture_->viewRbandRendLayer();
    const std::vector<std::int32_t> drawn_before = drawnSet();
    ASSERT_TRUE(drive(*bred_, "D90,55")) << statusMessage();
    GEOM_COMP* outline = rotate_->viewOutline();
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(rotate_->isOwnOutline());
    EXPECT_FALSE(rotate_->isBoxOutline());
    EXPECT_EQ(rotate_->viewTransformCenter().x, 60.0f);
    ASSERT_TRUE(drive(*bred_, "G60,85")) << statusMessage();
    EXPECT_TRUE(layer->isOutlineDrawn(outline));
    // A lens without an area is too small: message 4086, 10000.
    FakeUserPrompt prompt;
    EXPECT_FALSE(drive(*bred_, "U60,85"));
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    clearError();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].id, STR_LENS_TOO_SMALL);
    EXPECT_FALSE(layer->isRegistered(outline, RBAND_KIND_SELECTION));
    EXPECT_EQ(drawnSet(), drawn_before);
}

// The Rotate Lens dialog: 30 is stored as -30 degrees and turns the lens 30
// degrees anticlockwise; -30 becomes 330, is stored as -330 degrees and
// turns it 30 degrees clockwise. A perform leaves nothing on the layer.
TEST_F(RotateOpTest, DialogAnglesTurnTheSelectedLens) {
    struct CASE {
        std::int32_t field;
        float stored_degrees;
        double turn;
    } cases[] = {{30, -30.0f, -30.0}, {-30, -330.0f, 30.0}, {0, 0.0f, 0.0}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.field);
        startNewPicture();
        LENS* lens = gestureLens();
        const std::vector<std::int32_t> drawn_before = drawnSet();
        ROTATE_OP dialog_op;
        std::int32_t field = c.field % 360;
        if (field < 0) field += 360;
        dialog_op.setAngleDegrees(-field);
        EXPECT_NEAR(dialog_op.viewAngle(), c.stored_degrees * std::numbers::pi / 180.0, 1e-6);
        bred_->perform(&dialog_op);
        ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
        EXPECT_EQ(drawnSet(), drawn_before);
        expectNear(cornersOf(lens->viewRegion()->viewShape()), turnedCorners(40, 30, 90, 70, c.turn, FLOAT_POINT(60, 55)),
                   2e-3f);
    }
}

// In fetch mode a lens near the top border turns to the last whole degree
// at which its outline stays inside the picture, stays there while the
// mouse goes on, and turns again once the mouse comes back past that angle.
TEST_F(RotateOpTest, FetchModeStopsAtTheLastFittingDegree) {
    LENS* lens = lensOver(2, 10, 50, 22);  // centroid (30, 12)
    select(lens);
    const FLOAT_POINT c(30, 12);
    auto fits = [&](int degrees) {
        for (const FLOAT_POINT& p : turnedCorners(2, 10, 50, 22, degrees, c))
            if (p.y < 0 || p.x < 0 || p.x > DISPLAY_SIDE || p.y > DISPLAY_SIDE) return false;
        return true;
    };
    int last = 0;
    while (fits(last + 1)) ++last;
    ASSERT_GT(last, 1);
    ASSERT_LT(last, 20);
    auto event = [&](auto e, double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        e.position = FLOAT_POINT(static_cast<float>(30 + 20 * std::cos(a)), static_cast<float>(12 + 20 * std::sin(a)));
        e.picking_flag = 1;
        bred_->handleEvent(e);
        EXPECT_FALSE(statusFailed()) << statusMessage();
    };
    event(DOWN_EVENT(), 0);
    event(DRAG_EVENT(), 30);
    EXPECT_EQ(rotate_->viewAppliedAngle(), last);
    EXPECT_TRUE(rotate_->isBlocked());
    event(DRAG_EVENT(), 40);
    EXPECT_EQ(rotate_->viewAppliedAngle(), last);
    event(DRAG_EVENT(), last - 2);
    EXPECT_FALSE(rotate_->isBlocked());
    EXPECT_EQ(rotate_->viewAppliedAngle(), last - 2);
    event(UP_EVENT(), last - 2);
    expectNear(cornersOf(lens->viewRegion()->viewShape()), turnedCorners(2, 10, 50, 22, last - 2, c), 2e-3f);
}

// A press with the pick-centre flag hands its point to the session, which
// gives it to its rotate op: the next gesture turns about it and keeps it.
// Letting go of the tool forgets it again.
TEST_F(RotateOpTest, APickedCentreIsKeptByTheNextGesture) {
    LENS* lens = lensOver(40, 30, 90, 70);
    select(lens);
    rotate_->setPickCenter(TRUE);
    ASSERT_TRUE(drive(*bred_, "D20,20 U20,20"));
    rotate_->setPickCenter(FALSE);
    EXPECT_TRUE(rotate_->isCenterSet());
    // Only the selected lens's outline stays drawn.
    EXPECT_TRUE(picture_->viewRbandRendLayer()->isOutlineDrawn(lens->viewRegion()->viewShape()));
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewDrawnCount(), 1);
    ASSERT_TRUE(drive(*bred_, "D50,20 G20,50 U20,50"));  // a quarter turn about (20, 20)
    EXPECT_EQ(rotate_->viewTransformCenter().x, 20.0f);
    expectNear(cornersOf(lens->viewRegion()->viewShape()), turnedCorners(40, 30, 90, 70, 90, FLOAT_POINT(20, 20)),
               2e-3f);
    rotate_->releaseHook();
    EXPECT_FALSE(rotate_->isCenterSet());
}

// A copy keeps the angle and the transform body; replaying on a raster op
// turns it by the angle about the centre, given as floats.
TEST_F(RotateOpTest, CopyAndRasterReplay) {
    ROTATE_OP op;
    op.setAngleRadians(0.25f);
    op.setOwnOutline(TRUE);
    op.setTransformCenterPoint(FLOAT_POINT(12.5f, 7.75f));
    BRED_OP* copy = nullptr;
    Boolean is_new = FALSE;
    op.duplicate(nullptr, &copy, &is_new);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(is_new);
    auto* rotate = dynamic_cast<ROTATE_OP*>(copy);
    ASSERT_NE(rotate, nullptr);
    EXPECT_EQ(storedBody(rotate), storedBody(&op));
    delete copy;

    // Replayed on one raster op, turned directly on a twin about the float
    // centre and on another about the centre truncated to whole pixels.
    std::vector<std::vector<float>> matrices;
    for (int way = 0; way < 3; ++way) {
        LENS* lens = lensOver(40, 30, 90, 70);
        raster_ = addRasterOp(lens);
        ASSERT_NE(raster_, nullptr);
        if (way == 0) op.replayRaster(raster_);
        if (way == 1) static_cast<BRED_OP*>(raster_)->rotate(0.25f, FLOAT_POINT(12.5f, 7.75f));
        if (way == 2) static_cast<BRED_OP*>(raster_)->rotate(0.25f, LONG_POINT(12, 7));
        ASSERT_FALSE(statusFailed()) << statusMessage();
        matrices.push_back(opMatrix());
    }
    EXPECT_EQ(matrices[0], matrices[1]);
    EXPECT_NE(matrices[0], matrices[2]);
}

}  // namespace
