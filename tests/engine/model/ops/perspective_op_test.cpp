// The perspective op: gestures driven through the edit controller at two
// zoom levels (the rubber-band rectangle's corners while dragging, the lens's
// shape and its raster op's matrix after the release), the corner and axis
// choice, the clamps, the rubber-band layer after every gesture (failed ones
// included), copies, raster replay and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/base/modifier_codes.h"
#include "engine/geometry/base/transform_object.h"
#include "engine/model/ops/perspective_op.h"
#include "engine/model/session/q418_canvas.h"
#include "support/fake_user_prompt.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"
#include "support/transform_test.h"

namespace {

class PerspectiveOpTest : public TransformTest {
protected:
    void SetUp() override {
        TransformTest::SetUp();
        session_->viewPerspectiveOp(&perspective_);
        ASSERT_NE(perspective_, nullptr);
        session_->setCurrentTool(perspective_);
    }
    std::vector<FLOAT_POINT> rectangleCorners() {
        std::vector<FLOAT_POINT> out;
        for (std::int32_t i = 0; i < 4; ++i) out.push_back(perspective_->viewCorner(i));
        return out;
    }
    static FLOAT_POINT mapped(const float m[3][3], float x, float y) {
        const float w = m[2][0] * x + m[2][1] * y + m[2][2];
        return FLOAT_POINT((m[0][0] * x + m[0][1] * y + m[0][2]) / w, (m[1][0] * x + m[1][1] * y + m[1][2]) / w);
    }

    PERSPECTIVE_OP* perspective_ = nullptr;  // the session's
};

// A table of gestures at zoom levels 1 and -1: the corner nearest to the
// press follows the pointer and its partner moves the opposite way; a mostly
// horizontal first motion (or Alt) pairs the corners of a horizontal edge,
// a mostly vertical one (or Shift) those of a vertical edge. The release
// maps the box onto the trapezoid: the lens's corners land on it, the
// matrix in the body maps the box's corners there, and the lens's raster op
// is put in perspective by the same matrix.
TEST_F(PerspectiveOpTest, GesturesMapTheBoxOntoTheDrawnTrapezoid) {
    struct CASE {
        const char* name;
        DRIVE_KEYS keys;
        FLOAT_POINT press, last;
        std::int32_t corner, partner, mode;
        std::vector<FLOAT_POINT> quad;
    } cases[] = {
        {"top widens", {}, {88, 41}, {98, 41}, 1, 0, 401, {{20, 40}, {100, 40}, {90, 70}, {30, 70}}},
        {"top narrows", {}, {31, 42}, {41, 43}, 0, 1, 401, {{40, 41}, {80, 41}, {90, 70}, {30, 70}}},
        {"right grows", {}, {89, 69}, {89, 79}, 2, 1, 400, {{30, 40}, {90, 30}, {90, 80}, {30, 70}}},
        {"shift", {MODIFIER_SHIFT, 0}, {89, 69}, {99, 71}, 2, 1, 400, {{30, 40}, {100, 38}, {100, 72}, {30, 70}}},
        {"alt", {MODIFIER_WITH_ALT, 0}, {29, 71}, {31, 81}, 3, 2, 401, {{30, 40}, {90, 40}, {88, 80}, {32, 80}}},
        {"bottom pushed up", {}, {30, 70}, {30, 35}, 3, 0, 400, {{30, 55}, {90, 40}, {90, 70}, {30, 55}}},
    };
    for (const std::int32_t zoom : {1, -1}) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::to_string(zoom) + " zoom, " + c.name);
            startNewPicture();
            canvas_.setZoom(zoom);
            LENS* lens = gestureLens();
            const std::vector<float> before = opMatrix();
            const std::vector<std::int32_t> drawn_before = drawnSet();
            const FLOAT_POINT mid((c.press.x + c.last.x) / 2, (c.press.y + c.last.y) / 2);
            const std::string script = stepAt('D', c.press.x, c.press.y) + stepAt('G', mid.x, mid.y) + stepAt('G', c.last.x, c.last.y);
            ASSERT_TRUE(drive(*bred_, script.c_str(), c.keys)) << statusMessage();
            EXPECT_EQ(perspective_->viewDraggedCorner(), c.corner);
            EXPECT_EQ(perspective_->viewPartnerCorner(), c.partner);
            EXPECT_EQ(perspective_->viewAxisMode(), c.mode);
            expectNear(rectangleCorners(), c.quad, 1e-3f);
            ASSERT_TRUE(drive(*bred_, stepAt('U', c.last.x, c.last.y).c_str(), c.keys)) << statusMessage();
            EXPECT_EQ(drawnSet(), drawn_before);
            EXPECT_EQ(perspective_->viewRectangle(), nullptr);
            EXPECT_FALSE(bred_->op_in_progress);
            float m[3][3];
            perspective_->viewMatrix(m);
            const FLOAT_POINT box[4] = {{30, 40}, {90, 40}, {90, 70}, {30, 70}};
            for (int i = 0; i < 4; ++i) {
                const FLOAT_POINT p = mapped(m, box[i].x, box[i].y);
                EXPECT_NEAR(p.x, c.quad[i].x, 0.6f) << "corner " << i;
                EXPECT_NEAR(p.y, c.quad[i].y, 0.6f) << "corner " << i;
            }
            expectNear(cornersOf(lens->viewRegion()->viewShape()), c.quad, 0.6f);
            expectOpMatrixIs(m, before, 2e-3f);
        }
    }
}

// The pair meets on the box's centre line instead of crossing; in mode 400 a
// right-hand corner dragged far left stops at the box's left edge (the lens
// would then have no width: message 4086, 10000, the rectangle gone from
// the layer).
TEST_F(PerspectiveOpTest, TheCornersMeetOnTheCentreLineAndStopAtTheOppositeEdge) {
    LENS* lens = gestureLens();
    const std::vector<std::int32_t> drawn_before = drawnSet();
    ASSERT_TRUE(drive(*bred_, "D88,41 G48,41"));
    expectNear(rectangleCorners(), {{60, 40}, {60, 40}, {90, 70}, {30, 70}}, 1e-3f);
    ASSERT_TRUE(drive(*bred_, "U48,41")) << statusMessage();
    EXPECT_EQ(drawnSet(), drawn_before);
    std::vector<FLOAT_POINT> shape = cornersOf(lens->viewRegion()->viewShape());
    ASSERT_EQ(shape.size(), 4u);
    EXPECT_NEAR(shape[0].x, shape[1].x, 0.6f);
    EXPECT_NEAR(shape[2].x, 90, 1e-3f);

    startNewPicture();
    lens = gestureLens();
    ASSERT_TRUE(drive(*bred_, "D88,41 G-50,41", {MODIFIER_SHIFT, 0}));
    EXPECT_EQ(perspective_->viewAxisMode(), PERSPECTIVE_MODE_VERTICAL_EDGE);
    expectNear(rectangleCorners(), {{30, 40}, {30, 40}, {30, 70}, {30, 70}}, 1e-3f);
    FakeUserPrompt prompt(USER_PROMPT_ANSWER::Ok);
    EXPECT_FALSE(drive(*bred_, "U-50,41", {MODIFIER_SHIFT, 0}));
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    EXPECT_STREQ(statusLocation(), LOC_TRANSFORM_COMPLETE);
    clearError();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].id, STR_LENS_TOO_SMALL);
    EXPECT_EQ(drawnSet(), drawn_before);
    EXPECT_EQ(perspective_->viewRectangle(), nullptr);
    EXPECT_EQ(perspective_->viewPicture(), nullptr);
}

// The corner choice: a press equidistant from two corners picks the lower
// index; a first drag without motion or keys picks nothing, the next one
// does. A release without a usable drag, or after the corners came back,
// applies nothing; a press without a selection shows no rectangle and its
// gesture changes nothing.
TEST_F(PerspectiveOpTest, CornerChoiceAndGesturesThatApplyNothing) {
    LENS* lens = gestureLens();
    const std::vector<std::int32_t> drawn_before = drawnSet();
    ASSERT_TRUE(drive(*bred_, "D60,40"));
    ASSERT_NE(perspective_->viewRectangle(), nullptr);
    EXPECT_NE(drawnSet(), drawn_before);
    ASSERT_TRUE(drive(*bred_, "G60,40"));
    EXPECT_TRUE(perspective_->isFirstDrag());
    EXPECT_FALSE(perspective_->isDragging());
    ASSERT_TRUE(drive(*bred_, "G60,48"));
    EXPECT_EQ(perspective_->viewDraggedCorner(), 0);
    EXPECT_EQ(perspective_->viewAxisMode(), PERSPECTIVE_MODE_VERTICAL_EDGE);
    ASSERT_TRUE(drive(*bred_, "G60,40 U60,40"));
    EXPECT_EQ(drawnSet(), drawn_before);
    const std::vector<FLOAT_POINT> box{{30, 40}, {90, 40}, {90, 70}, {30, 70}};
    expectNear(cornersOf(lens->viewRegion()->viewShape()), box, 0);
    TRANSFORM_OBJECT_LIST* records = lens->viewRegion()->viewShape()->viewTransformObjectList();
    EXPECT_EQ(records ? records->viewCount() : 0, 0);

    ASSERT_TRUE(drive(*bred_, "D60,40 U60,40"));
    EXPECT_EQ(drawnSet(), drawn_before);
    expectNear(cornersOf(lens->viewRegion()->viewShape()), box, 0);

    picture_->viewSelection()->removeLens(lens, FALSE);
    const std::vector<std::int32_t> unselected = drawnSet();
    ASSERT_TRUE(drive(*bred_, "D88,41 G98,41"));
    EXPECT_EQ(perspective_->viewRectangle(), nullptr);
    ASSERT_TRUE(drive(*bred_, "U98,41"));
    EXPECT_EQ(drawnSet(), unselected);
    expectNear(cornersOf(lens->viewRegion()->viewShape()), box, 0);
}

// Failed presses and releases leave the rubber-band layer as before: a
// selected group (message 4027, 10000 at the press, the gesture ended); a
// flat lens (its box 0.01 high) that the matrix would leave too small
// (message 4086, 10000 at the release).
TEST_F(PerspectiveOpTest, FailedGesturesLeaveTheRubberBandLayerAsBeforeThePress) {
    FakeUserPrompt prompt(USER_PROMPT_ANSWER::Ok);
    {
        LENS* members[2] = {lensOver(40, 30, 90, 70), lensOver(10, 10, 20, 20)};
        GROUP* group = GROUP::create();
        ASSERT_NE(group, nullptr);
        for (LENS* member : members) group->addMember(member);
        picture_->appendGroup(group);
        picture_->viewSelection()->add(group, FALSE);
        ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_GROUPS);
        const std::vector<std::int32_t> drawn_before = drawnSet();
        EXPECT_FALSE(drive(*bred_, "D88,41"));
        EXPECT_EQ(statusCode(), STATUS_SILENT);
        EXPECT_STREQ(statusLocation(), LOC_PERSPECTIVE_INIT);
        clearError();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, STR_MULTIPLE_SELECTION);
        EXPECT_EQ(prompt.asked[0].text, MSG_MULTIPLE_SELECTION);
        EXPECT_FALSE(bred_->op_in_progress);
        EXPECT_EQ(perspective_->viewRectangle(), nullptr);
        EXPECT_EQ(drawnSet(), drawn_before);
    }
    {
        startNewPicture();
        LENS* flat = lensOver(40, 30, 90, 40);
        select(flat);
        const std::vector<std::int32_t> drawn_before = drawnSet();
        ASSERT_TRUE(drive(*bred_, "D88,41 G98,41"));
        EXPECT_FALSE(drive(*bred_, "U98,41"));
        EXPECT_EQ(statusCode(), STATUS_SILENT);
        EXPECT_STREQ(statusLocation(), LOC_TRANSFORM_COMPLETE);
        clearError();
        EXPECT_EQ(prompt.asked.back().id, STR_LENS_TOO_SMALL);
        EXPECT_EQ(perspective_->viewRectangle(), nullptr);
        EXPECT_EQ(perspective_->viewPicture(), nullptr);
        EXPECT_EQ(drawnSet(), drawn_before);
    }
}

// A copy keeps the matrix and the transform body; replaying on a raster op
// puts it in perspective by the body's matrix; a perform applies the
// body's matrix to the selection without any rectangle.
TEST_F(PerspectiveOpTest, CopyReplayAndPerform) {
    PERSPECTIVE_OP op;
    const float m[3][3] = {{1.25f, 0.1f, -3}, {0.05f, 0.9f, 2}, {0.001f, -0.002f, 1}};
    op.setMatrix(m);
    op.setTransformCenterPoint(FLOAT_POINT(4.5f, 6.25f));
    BRED_OP* copy = nullptr;
    Boolean is_new = FALSE;
    op.duplicate(nullptr, &copy, &is_new);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(is_new);
    ASSERT_NE(dynamic_cast<PERSPECTIVE_OP*>(copy), nullptr);
    EXPECT_EQ(storedBody(copy), storedBody(&op));
    delete copy;

    std::vector<std::vector<float>> matrices;
    for (int way = 0; way < 2; ++way) {
        LENS* lens = lensOver(40, 30, 90, 70);
        raster_ = addRasterOp(lens);
        ASSERT_NE(raster_, nullptr);
        if (way == 0) op.replayRaster(raster_);
        else static_cast<BRED_OP*>(raster_)->perspective(m);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        matrices.push_back(opMatrix());
    }
    EXPECT_EQ(matrices[0], matrices[1]);

    LENS* lens = gestureLens();
    op.performOn(bred_.get());
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(op.viewPicture(), nullptr);
    std::vector<FLOAT_POINT> want;
    for (const auto& [x, y] : {std::pair{30.0f, 40.0f}, {90.0f, 40.0f}, {90.0f, 70.0f}, {30.0f, 70.0f}})
        want.push_back(mapped(m, x, y));
    expectNear(cornersOf(lens->viewRegion()->viewShape()), want, 2e-3f);
}

// The stored form: class id 63, 96-byte body (the transform body, then the
// nine matrix floats row-major at 60), loaded back through the class
// factory.
class PerspectiveOpFileTest : public ObjectRoundTripTest {};

TEST_F(PerspectiveOpFileTest, APerspectiveRoundTripsThroughANewObjectFile) {
    auto* op = new PERSPECTIVE_OP;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op->viewClassId(), 63);
    EXPECT_EQ(op->viewKind(), 78);
    const float m[3][3] = {{1.5f, -0.25f, 7}, {0.125f, 2, -9}, {0.0625f, -0.5f, 1}};
    op->setMatrix(m);
    const std::vector<std::uint8_t> written = storedBody(op);
    ASSERT_EQ(written.size(), 92u);
    const std::vector<std::int32_t> ids = writeObjects("perspective_op.q418", {op});
    auto* loaded = readBack<PERSPECTIVE_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(storedBody(loaded), written);
    StoredBytes fields(92);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) fields.f32(56 + 4 * (3 * r + c), m[r][c]);
    const std::vector<std::uint8_t> want = fields.bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 56, written.end()),
              std::vector<std::uint8_t>(want.begin() + 56, want.end()));
}

}  // namespace
