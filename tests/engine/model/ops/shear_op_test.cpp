// The shear op: gestures driven through the edit controller at two zoom
// levels (the lens's shape, its transform records and its raster op's matrix
// afterwards), the direction chosen by keys or by the first motion, the
// rubber-band layer after every gesture (failed ones included), the dialog's
// factors, the session's centre, copies, raster replay and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry/base/modifier_codes.h"
#include "engine/geometry/base/transform_object.h"
#include "engine/model/ops/shear_op.h"
#include "support/fake_user_prompt.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"
#include "support/transform_test.h"

namespace {

class ShearOpTest : public TransformTest {
protected:
    void SetUp() override {
        TransformTest::SetUp();
        session_->viewShearOp(&shear_);
        ASSERT_NE(shear_, nullptr);
        session_->setCurrentTool(shear_);
    }
    // The corners of (top, left, right, bottom) slanted by (sx, sy) about c.
    static std::vector<FLOAT_POINT> slantedCorners(float top, float left, float right, float bottom, float sx, float sy,
                                                   FLOAT_POINT c) {
        std::vector<FLOAT_POINT> out;
        for (const auto& [x, y] : {std::pair{left, top}, {right, top}, {right, bottom}, {left, bottom}})
            out.emplace_back(x + sx * (y - c.y), y + sy * (x - c.x));
        return out;
    }

    SHEAR_OP* shear_ = nullptr;  // the session's
};

// A table of gestures at zoom levels 1 and -1. Shift shears horizontally and
// Alt vertically whatever the motion; without keys the first motion decides
// ((3, -3) horizontal, ties going there; (0, 5) and (2, 5) vertical). The
// factor is the motion across the direction over the press's distance from
// the centre's line; within one pixel of that line it stays 0. The lens is
// slanted about its centroid, keeps one shear record, and its raster op's
// clip shape is slanted with it.
TEST_F(ShearOpTest, GesturesSlantTheLensItsRecordAndItsOp) {
    struct CASE {
        const char* name;
        DRIVE_KEYS keys;
        FLOAT_POINT press, first, last;
        float sx, sy;
    } cases[] = {
        {"shift", {MODIFIER_SHIFT, 0}, {60, 70}, {60, 80}, {75, 90}, 1.0f, 0.0f},
        {"shift second", {0, MODIFIER_SHIFT}, {60, 70}, {60, 80}, {75, 90}, 1.0f, 0.0f},
        {"alt", {MODIFIER_WITH_ALT, 0}, {80, 55}, {90, 55}, {85, 65}, 0.0f, 0.5f},
        {"tie", {}, {60, 75}, {63, 72}, {70, 75}, 0.5f, 0.0f},
        {"down", {}, {80, 55}, {80, 60}, {80, 65}, 0.0f, 0.5f},
        {"mostly down", {}, {80, 55}, {82, 60}, {80, 45}, 0.0f, -0.5f},
        {"on the line", {MODIFIER_SHIFT, 0}, {60, 56}, {80, 60}, {90, 60}, 0.0f, 0.0f},
        {"back to the start", {}, {60, 75}, {70, 75}, {60, 75}, 0.0f, 0.0f},
    };
    for (const std::int32_t zoom : {1, -1}) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::to_string(zoom) + " zoom, " + c.name);
            startNewPicture();
            canvas_.setZoom(zoom);
            LENS* lens = gestureLens();
            const std::vector<float> matrix_before = opMatrix();
            const std::vector<std::int32_t> drawn_before = drawnSet();
            const std::string script = stepAt('D', c.press.x, c.press.y) + stepAt('G', c.first.x, c.first.y) +
                                       stepAt('G', c.last.x, c.last.y) + stepAt('U', c.last.x, c.last.y);
            ASSERT_TRUE(drive(*bred_, script.c_str(), c.keys)) << statusMessage();
            EXPECT_EQ(drawnSet(), drawn_before);
            EXPECT_FALSE(bred_->op_in_progress);
            GEOM_COMP* shape = lens->viewRegion()->viewShape();
            expectNear(cornersOf(shape), slantedCorners(40, 30, 90, 70, c.sx, c.sy, FLOAT_POINT(60, 55)), 2e-3f);
            TRANSFORM_OBJECT_LIST* records = shape->viewTransformObjectList();
            const std::int32_t count = records ? records->viewCount() : 0;
            if (c.sx == 0 && c.sy == 0) {
                EXPECT_EQ(count, 0);
                EXPECT_EQ(opMatrix(), matrix_before);
                continue;
            }
            ASSERT_EQ(count, 1);
            SHEAR_OBJECT* record = membersAs<SHEAR_OBJECT>(records).front();
            ASSERT_NE(record, nullptr);
            EXPECT_NEAR(record->viewX(), c.sx, 1e-5);
            EXPECT_NEAR(record->viewY(), c.sy, 1e-5);
            // The clip shape follows the lens: S x before, S the shear about
            // the centroid.
            const float s[3][3] = {{1, c.sx, -c.sx * 55}, {c.sy, 1, -c.sy * 60}, {0, 0, 1}};
            expectOpMatrixIs(s, matrix_before);
        }
    }
}

// During a gesture the body holds only the step since the last drag and the
// totals the whole factor; the outline is slanted step by step; the
// direction chosen at the first drag holds to the release.
TEST_F(ShearOpTest, TheBodyHoldsTheStepAndTheTotalsTheWholeFactor) {
    LENS* lens = gestureLens();
    const std::int32_t before = picture_->viewRbandRendLayer()->viewDrawnCount();
    ASSERT_TRUE(drive(*bred_, "D60,75"));
    ASSERT_NE(shear_->viewOutline(), nullptr);
    EXPECT_TRUE(shear_->isFirstDrag());
    EXPECT_EQ(shear_->viewTransformMode(), TRANSFORM_MODE_DEFAULT);
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewDrawnCount(), before + 1);
    ASSERT_TRUE(drive(*bred_, "G65,75"));
    EXPECT_FALSE(shear_->isFirstDrag());
    EXPECT_EQ(shear_->viewTransformMode(), SHEAR_MODE_HORIZONTAL);
    EXPECT_FLOAT_EQ(shear_->viewXFactor(), 0.25f);
    ASSERT_TRUE(drive(*bred_, "G70,95"));  // vertical motion does not change the direction
    EXPECT_EQ(shear_->viewTransformMode(), SHEAR_MODE_HORIZONTAL);
    EXPECT_FLOAT_EQ(shear_->viewXFactor(), 0.25f);
    EXPECT_FLOAT_EQ(shear_->viewTotalX(), 0.5f);
    EXPECT_EQ(shear_->viewTotalY(), 0.0f);
    FLOAT_BBOX box;
    shear_->viewOutline()->viewBBox(box);
    EXPECT_NEAR(box.left, 30 - 0.5f * 15, 1e-3f);
    EXPECT_NEAR(box.right, 90 + 0.5f * 15, 1e-3f);
    ASSERT_TRUE(drive(*bred_, "U70,95"));
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewDrawnCount(), before);
    EXPECT_FLOAT_EQ(shear_->viewXFactor(), 0.5f);
    expectNear(cornersOf(lens->viewRegion()->viewShape()),
               slantedCorners(40, 30, 90, 70, 0.5f, 0, FLOAT_POINT(60, 55)), 2e-3f);
}

// Failed gestures leave the rubber-band layer as it was before the press: a
// press without a selection (14000 at the press's location), a Cancel of
// the image-clip alert (10000, nothing slanted).
TEST_F(ShearOpTest, FailedGesturesLeaveTheRubberBandLayerAsBeforeThePress) {
    FakeUserPrompt prompt(USER_PROMPT_ANSWER::Cancel);
    {
        const std::vector<std::int32_t> drawn_before = drawnSet();
        EXPECT_FALSE(drive(*bred_, "D60,75"));
        EXPECT_EQ(statusCode(), SHEAR_NO_SELECTION);
        EXPECT_STREQ(statusMessage(), MSG_SHEAR_NO_SELECTION);
        EXPECT_STREQ(statusLocation(), LOC_SHEAR_DOWN);
        clearError();
        EXPECT_EQ(drawnSet(), drawn_before);
        EXPECT_EQ(shear_->viewPicture(), nullptr);
    }
    {
        LENS* lens = lensOver(40, 30, 90, 70);
        TestOp clip;
        clip.settings.kind = OP_KIND_CLIP;
        lens->addOp(&clip, nullptr, nullptr);
        select(lens);
        const std::vector<std::int32_t> drawn_before = drawnSet();
        EXPECT_FALSE(drive(*bred_, "D60,75 G70,75 U70,75"));
        EXPECT_EQ(statusCode(), STATUS_SILENT);
        EXPECT_STREQ(statusLocation(), LOC_TRANSFORM_COMPLETE);
        clearError();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, STR_IMAGE_CLIP_ALERT);
        EXPECT_EQ(drawnSet(), drawn_before);
        expectNear(cornersOf(lens->viewRegion()->viewShape()), slantedCorners(40, 30, 90, 70, 0, 0, FLOAT_POINT(60, 55)),
                   0);
        EXPECT_EQ(shear_->viewPicture(), nullptr);
    }
}

// The factor pair: both above 0.01 in size is refused (-14000, the body
// kept); the dialog's directional form; a perform below 0.002 does nothing,
// above it slants the selection about its centroid.
TEST_F(ShearOpTest, FactorsDirectionsAndPerform) {
    SHEAR_OP op;
    struct PAIR {
        float sx, sy;
        bool accepted;
    } pairs[] = {{0.5f, 0.01f, true}, {0.01f, -0.5f, true}, {0.5f, 0.02f, false}, {-0.02f, -0.011f, false}, {0.0f, 3.0f, true}};
    for (const PAIR& p : pairs) {
        SCOPED_TRACE(std::to_string(p.sx) + ", " + std::to_string(p.sy));
        op.setShearFactors(0.125f, 0.0f);
        op.setShearFactors(p.sx, p.sy);
        const bool accepted = !statusFailed();
        EXPECT_EQ(accepted, p.accepted);
        if (!accepted) {
            EXPECT_EQ(statusCode(), SHEAR_INVALID_FACTORS);
            EXPECT_STREQ(statusMessage(), MSG_SHEAR_INVALID_FACTORS);
            EXPECT_STREQ(statusLocation(), LOC_SHEAR_SET_FACTORS);
            clearError();
        }
        EXPECT_EQ(op.viewXFactor(), accepted ? p.sx : 0.125f);
        EXPECT_EQ(op.viewYFactor(), accepted ? p.sy : 0.0f);
    }
    struct DIRECTION {
        Boolean positive, horizontal;
        float sx, sy;
    } directions[] = {{TRUE, TRUE, 0.3f, 0}, {FALSE, TRUE, -0.3f, 0}, {TRUE, FALSE, 0, -0.3f}, {FALSE, FALSE, 0, 0.3f}};
    for (const DIRECTION& d : directions) {
        op.setDirectionalShear(0.3f, d.positive, d.horizontal);
        EXPECT_EQ(op.viewXFactor(), d.sx);
        EXPECT_EQ(op.viewYFactor(), d.sy);
    }

    LENS* lens = gestureLens();
    op.setShearFactors(0.001f, 0.0f);
    op.performOn(bred_.get());
    ASSERT_FALSE(statusFailed()) << statusMessage();
    expectNear(cornersOf(lens->viewRegion()->viewShape()), slantedCorners(40, 30, 90, 70, 0, 0, FLOAT_POINT(60, 55)), 0);
    op.setDirectionalShear(0.3f, TRUE, FALSE);
    op.performOn(bred_.get());
    ASSERT_FALSE(statusFailed()) << statusMessage();
    expectNear(cornersOf(lens->viewRegion()->viewShape()),
               slantedCorners(40, 30, 90, 70, 0, -0.3f, FLOAT_POINT(60, 55)), 2e-3f);
    EXPECT_EQ(op.viewOutline(), nullptr);
    EXPECT_EQ(op.viewPicture(), nullptr);
}

// The session's transform centre reaches its shear op: a gesture then
// slants about that centre; a press with the pick-centre flag only sets it.
TEST_F(ShearOpTest, TheSessionsCentreIsKeptByTheNextGesture) {
    LENS* lens = gestureLens();
    const std::vector<std::int32_t> drawn_before = drawnSet();
    shear_->setPickCenter(TRUE);
    ASSERT_TRUE(drive(*bred_, "D20,25 U20,25"));
    shear_->setPickCenter(FALSE);
    EXPECT_TRUE(shear_->isCenterSet());
    EXPECT_EQ(shear_->viewTransformCenter().x, 20.0f);
    EXPECT_EQ(shear_->viewTransformCenter().y, 25.0f);
    EXPECT_EQ(drawnSet(), drawn_before);
    ASSERT_TRUE(drive(*bred_, "D60,45 G70,45 U70,45", {MODIFIER_SHIFT, 0}));  // 10 / 20
    expectNear(cornersOf(lens->viewRegion()->viewShape()),
               slantedCorners(40, 30, 90, 70, 0.5f, 0, FLOAT_POINT(20, 25)), 2e-3f);
    shear_->releaseHook();
    EXPECT_FALSE(shear_->isCenterSet());
}

// A copy keeps the factors and the transform body; a body holding two
// significant factors fails the copy with -14000. Replaying on a raster op
// slants it about the centre truncated to whole pixels ((10.7, -3.7) gives
// (10, -3)).
TEST_F(ShearOpTest, CopyAndRasterReplay) {
    SHEAR_OP op;
    op.setShearFactors(0.0f, -0.25f);
    op.setOwnOutline(TRUE);
    op.setTransformCenterPoint(FLOAT_POINT(10.7f, -3.7f));
    BRED_OP* copy = nullptr;
    Boolean is_new = FALSE;
    op.duplicate(nullptr, &copy, &is_new);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(is_new);
    ASSERT_NE(dynamic_cast<SHEAR_OP*>(copy), nullptr);
    EXPECT_EQ(storedBody(copy), storedBody(&op));
    delete copy;

    SHEAR_OP refused;
    refused.setBodyFloat(SHEAR_OP::X_FACTOR_OFFSET, 0.5f);
    refused.setBodyFloat(SHEAR_OP::Y_FACTOR_OFFSET, 0.02f);
    copy = nullptr;
    refused.duplicate(nullptr, &copy, &is_new);
    EXPECT_EQ(copy, nullptr);
    EXPECT_FALSE(is_new);
    EXPECT_EQ(statusCode(), SHEAR_INVALID_FACTORS);
    clearError();

    std::vector<std::vector<float>> matrices;
    for (int way = 0; way < 3; ++way) {
        LENS* lens = lensOver(40, 30, 90, 70);
        raster_ = addRasterOp(lens);
        ASSERT_NE(raster_, nullptr);
        if (way == 0) op.replayRaster(raster_);
        if (way == 1) static_cast<BRED_OP*>(raster_)->shear(0.0f, -0.25f, LONG_POINT(10, -3));
        if (way == 2) static_cast<BRED_OP*>(raster_)->shear(0.0f, -0.25f, FLOAT_POINT(10.7f, -3.7f));
        ASSERT_FALSE(statusFailed()) << statusMessage();
        matrices.push_back(opMatrix());
    }
    EXPECT_EQ(matrices[0], matrices[1]);
    EXPECT_NE(matrices[0], matrices[2]);
}

// The stored form: class id 26, 68-byte body (the transform body, then sx
// and sy as floats at 60 and 64), loaded back through the class factory.
class ShearOpFileTest : public ObjectRoundTripTest {};

TEST_F(ShearOpFileTest, AShearRoundTripsThroughANewObjectFile) {
    auto* op = new SHEAR_OP;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op->viewClassId(), 26);
    EXPECT_EQ(op->viewKind(), 74);
    op->setShearFactors(-0.75f, 0.005f);
    op->setOwnOutline(TRUE);
    op->setTransformCenterPoint(FLOAT_POINT(12.5f, -7.25f));
    const std::vector<std::uint8_t> written = storedBody(op);
    ASSERT_EQ(written.size(), 64u);
    const std::vector<std::int32_t> ids = writeObjects("shear_op.q418", {op});
    auto* loaded = readBack<SHEAR_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(storedBody(loaded), written);
    EXPECT_EQ(loaded->viewXFactor(), -0.75f);
    EXPECT_EQ(loaded->viewYFactor(), 0.005f);
    // Body offset b is stored at b - 4.
    const std::vector<std::uint8_t> fields =
        StoredBytes(64).f32(48, 12.5f).f32(52, -7.25f).f32(56, -0.75f).f32(60, 0.005f).bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 48, written.end()),
              std::vector<std::uint8_t>(fields.begin() + 48, fields.end()));
    EXPECT_EQ(written[40], 1) << "the own-outline flag";
}

}  // namespace
