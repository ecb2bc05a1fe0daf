// The flip op: stored bodies read back, the dialog's angles, gestures driven
// through the edit controller at two zoom levels (the lens's shape and its
// flip record afterwards, the axis line while the gesture runs), Shift
// snapping, the exit, the rubber-band layer after every gesture (failed ones
// included), copies and raster replay; and the pixels a lens captured, read
// from a picture on its own file, registered with the lens after flips about
// whole and half-pixel centres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/geometry/base/transform_object.h"
#include "engine/geometry/shapes/straight_line.h"
#include "engine/model/ops/flip_op.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/stored_bytes.h"
#include "support/transform_test.h"
#include "support/undo_walk.h"

namespace {


using FlipOpFileTest = ObjectRoundTripTest;

// Stored offsets are body offsets less 4: the centre at 44..55, the angle
// at 56. The dialog's degrees keep their sign through the remainder: -90
// is -pi/2 and 270 is 3 pi/2.
TEST_F(FlipOpFileTest, BodiesRoundTripWithTheAngle) {
    auto* fresh = new FLIP_OP;
    auto* down = new FLIP_OP;
    down->setFlipAngle(-90);
    EXPECT_EQ(down->viewFlipAngle(), static_cast<float>(-90 * std::numbers::pi * 0.005555555555555556));
    EXPECT_NEAR(down->viewFlipAngle(), -std::numbers::pi / 2, 1e-6);
    down->setTransformCenterPoint(FLOAT_POINT(10.5f, 3.0f));
    auto* round = new FLIP_OP;
    round->setFlipAngle(270 + 360);
    EXPECT_NEAR(round->viewFlipAngle(), 3 * std::numbers::pi / 2, 1e-6);
    round->setOwnOutline(TRUE);
    const std::vector<std::int32_t> ids = writeObjects("flip.q418", {fresh, down, round});
    const std::vector<std::vector<std::uint8_t>> golden{
        StoredBytes(60).bytes(),
        StoredBytes(60).f32(48, 10.5f).f32(52, 3.0f).f32(56, static_cast<float>(-90 * std::numbers::pi * 0.005555555555555556)).bytes(),
        StoredBytes(60).i32(40, 1).f32(56, static_cast<float>(270 * std::numbers::pi * 0.005555555555555556)).bytes(),
    };
    expectStoredTransformOps<FLIP_OP>(reopen(), ids, golden, OP_KIND_FLIP);
}

class FlipOpTest : public TransformTest {
protected:
    void SetUp() override {
        TransformTest::SetUp();
        session_->setCurrentTool(&flip_);
    }
    // The lens (top 40, left 30, right 90, bottom 70), centroid (60, 55),
    // with a checkpoint after it, selected alone.
    LENS* gestureLens() {
        LENS* lens = checkpointedLensOver(40, 30, 90, 70);
        select(lens);
        return lens;
    }
    // A point 30 pixels from the centroid at the angle (degrees, clockwise
    // on the screen), in window positions of the canvas's zoom.
    std::string at(char code, double degrees) {
        const float f = canvas_.viewZoomFactor();
        const double a = degrees * std::numbers::pi / 180.0;
        char text[64];
        std::snprintf(text, sizeof text, "%c%.5f,%.5f ", code, (60.0 + 30.0 * std::cos(a)) / f,
                      (55.0 + 30.0 * std::sin(a)) / f);
        return text;
    }
    // The rectangle's corners mirrored in the line through c at the angle.
    static std::vector<FLOAT_POINT> mirroredCorners(float top, float left, float right, float bottom, double degrees,
                                                    FLOAT_POINT c) {
        const double a = 2 * degrees * std::numbers::pi / 180.0;
        std::vector<FLOAT_POINT> out;
        for (const auto& [x, y] : {std::pair{left, top}, {right, top}, {right, bottom}, {left, bottom}}) {
            const double dx = x - c.x, dy = y - c.y;
            out.emplace_back(static_cast<float>(c.x + dx * std::cos(a) + dy * std::sin(a)),
                             static_cast<float>(c.y + dx * std::sin(a) - dy * std::cos(a)));
        }
        return out;
    }

    FLIP_OP flip_;
};

// A table of gestures at zoom levels 1 and -1, each written as plain drags
// and then drags with Shift: a press and release without motion mirrors top
// to bottom; without Shift the axis turns by the whole-degree sum of the
// steps (each rounded as trunc(deg + 0.5)); with Shift an axis at 30 degrees snaps to 90 (step 60), and an
// axis at a multiple of 90 turns a further quarter while the mouse is
// within 45 degrees of it, and stays otherwise. The lens keeps one flip
// record of the applied angle.
TEST_F(FlipOpTest, GesturesMirrorTheLensAboutTheTurnedAxis) {
    struct CASE {
        const char* name;
        std::vector<double> plain;    // press, then drags
        std::vector<double> shifted;  // drags with Shift, then the release
        int applied;
    } cases[] = {
        {"no motion", {0}, {}, 0},
        {"a quarter turn", {0, 45, 90}, {}, 90},
        {"backwards, rounded as trunc(deg + 0.5)", {0, -30.4}, {}, -29},
        {"30 snaps to 90", {0, 30}, {40}, 90},
        {"a further quarter, then stays", {0}, {10, 20}, 90},
        {"outside 45 degrees nothing", {0}, {10, 200}, 90},
    };
    for (const std::int32_t zoom : {1, -1}) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::to_string(zoom) + " zoom, " + c.name);
            startNewPicture();
            canvas_.setZoom(zoom);
            LENS* lens = gestureLens();
            const std::vector<std::int32_t> drawn_before = drawnSet();
            std::string plain = at('D', c.plain.front());
            for (std::size_t i = 1; i < c.plain.size(); ++i) plain += at('G', c.plain[i]);
            std::string shifted;
            for (double d : c.shifted) shifted += at('G', d);
            const double last = c.shifted.empty() ? c.plain.back() : c.shifted.back();
            if (c.shifted.empty()) plain += at('U', last);
            else shifted += at('U', last);
            ASSERT_TRUE(drive(*bred_, plain.c_str())) << statusMessage();
            if (!shifted.empty()) {
                ASSERT_TRUE(drive(*bred_, shifted.c_str(), DRIVE_KEYS{MODIFIER_SHIFT, 0})) << statusMessage();
            }
            EXPECT_EQ(drawnSet(), drawn_before);
            EXPECT_FALSE(bred_->op_in_progress);
            EXPECT_EQ(flip_.viewAccumulatedAngle(), c.applied);
            GEOM_COMP* shape = lens->viewRegion()->viewShape();
            expectNear(cornersOf(shape), mirroredCorners(40, 30, 90, 70, c.applied, FLOAT_POINT(60, 55)), 2e-3f);
            TRANSFORM_OBJECT_LIST* records = shape->viewTransformObjectList();
            ASSERT_NE(records, nullptr);
            const std::vector<FLIP_OBJECT*> flips = membersAs<FLIP_OBJECT>(records);
            ASSERT_EQ(flips.size(), 1u);
            ASSERT_NE(flips[0], nullptr);
            // An axis is the same line half a turn on.
            EXPECT_NEAR(std::remainder(flips[0]->viewAngle() - c.applied * std::numbers::pi / 180.0, std::numbers::pi), 0.0, 1e-5);
        }
    }
}

// The press shows the outline and a horizontal axis line through the
// centre, about 9 pixels longer than the box's diagonal (the box 61 x 31
// in whole pixels: 68.4); a drag turns the line by its step. An exit takes
// both off and mirrors nothing.
TEST_F(FlipOpTest, TheAxisLineFollowsTheGestureAndAnExitMirrorsNothing) {
    LENS* lens = gestureLens();
    const std::vector<std::int32_t> drawn_before = drawnSet();
    const std::int32_t count = picture_->viewRbandRendLayer()->viewDrawnCount();
    ASSERT_TRUE(drive(*bred_, at('D', 0).c_str())) << statusMessage();
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewDrawnCount(), count + 2);
    STRAIGHT_LINE* line = flip_.viewAxisLine();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(picture_->viewRbandRendLayer()->isOutlineDrawn(line));
    FLOAT_POINT start, end;
    line->viewVertexAt(0, start);
    line->viewVertexAt(1, end);
    EXPECT_EQ(start.x, 21.0f);
    EXPECT_EQ(end.x, 99.0f);
    EXPECT_EQ(start.y, 55.0f);
    EXPECT_EQ(end.y, 55.0f);
    ASSERT_TRUE(drive(*bred_, at('G', 90).c_str())) << statusMessage();
    EXPECT_EQ(flip_.viewStepAngle(), 90);
    line->viewVertexAt(0, start);
    EXPECT_NEAR(start.x, 60.0f, 1e-3f);
    ASSERT_TRUE(drive(*bred_, "X0,0")) << statusMessage();
    EXPECT_EQ(drawnSet(), drawn_before);
    EXPECT_EQ(flip_.viewAxisLine(), nullptr);
    EXPECT_FALSE(bred_->op_in_progress);
    expectNear(cornersOf(lens->viewRegion()->viewShape()), turnedCorners(40, 30, 90, 70, 0, FLOAT_POINT(60, 55)), 0);
}

// A press without a selection reports 14100 and shows nothing.
TEST_F(FlipOpTest, APressWithoutASelectionShowsNothing) {
    const std::vector<std::int32_t> drawn_before = drawnSet();
    EXPECT_FALSE(drive(*bred_, "D90,55"));
    EXPECT_EQ(statusCode(), FLIP_NO_SELECTION);
    EXPECT_STREQ(statusLocation(), LOC_FLIP_DOWN);
    clearError();
    EXPECT_EQ(drawnSet(), drawn_before);
    EXPECT_EQ(flip_.viewPicture(), nullptr);
}

// The Flip Lens dialog: "Horizontal" (90 degrees, passed negated) mirrors
// left to right, "Vertical" (0) top to bottom, about the lens's centroid;
// a perform leaves nothing on the layer.
TEST_F(FlipOpTest, DialogAnglesMirrorTheSelectedLens) {
    for (const std::int32_t degrees : {90, 0, 30}) {
        SCOPED_TRACE(degrees);
        startNewPicture();
        LENS* lens = gestureLens();
        const std::vector<std::int32_t> drawn_before = drawnSet();
        FLIP_OP dialog_op;
        dialog_op.setFlipAngle(-degrees);
        bred_->perform(&dialog_op);
        ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
        EXPECT_EQ(drawnSet(), drawn_before);
        expectNear(cornersOf(lens->viewRegion()->viewShape()),
                   mirroredCorners(40, 30, 90, 70, -degrees, FLOAT_POINT(60, 55)), 2e-3f);
    }
}

// A copy keeps the angle and the transform body; replaying on a raster op
// mirrors it about the centre truncated to whole pixels ((10.7, -3.7)
// reaches it as (10, -3)).
TEST_F(FlipOpTest, CopyAndRasterReplay) {
    FLIP_OP op;
    op.setFlipAngle(0.5f);
    op.setOwnOutline(TRUE);
    op.setTransformCenterPoint(FLOAT_POINT(10.7f, -3.7f));
    BRED_OP* copy = nullptr;
    Boolean is_new = FALSE;
    op.duplicate(nullptr, &copy, &is_new);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(is_new);
    auto* flip = dynamic_cast<FLIP_OP*>(copy);
    ASSERT_NE(flip, nullptr);
    EXPECT_EQ(storedBody(flip), storedBody(&op));
    delete copy;

    const std::vector<float> replayed = matrixAfter([&](RASTER_OP* r) { op.replayRaster(r); });
    EXPECT_EQ(replayed, matrixAfter([](RASTER_OP* r) { static_cast<BRED_OP*>(r)->flip(0.5f, LONG_POINT(10, -3)); }));
    EXPECT_NE(replayed, matrixAfter([](RASTER_OP* r) { static_cast<BRED_OP*>(r)->flip(0.5f, FLOAT_POINT(10.7f, -3.7f)); }));
}

// ----- The captured pixels registered with the lens

// A picture on its own file (its changes replay from its base pixels) under
// the edit controller, its base pixels other than those its lenses capture
// (the fixture's display store); the flip op as the current tool.
class FlipRegistrationTest : public TransformTest {
protected:
    static constexpr std::int32_t SIDE = DISPLAY_SIDE;
    static BBOX wholePicture() { return BBOX(0, 0, SIDE - 1, SIDE - 1); }

    void SetUp() override {
        TransformTest::SetUp();
        // The fixture's picture in memory goes; each case makes its file.
        picture_->setDisplayStore(nullptr);
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        bred_.reset();
        picture_.reset();
        base_ = opaquePixels(static_cast<std::size_t>(SIDE) * SIDE, 31);
        captured_ = pixelsOf(display_.get(), RGBA8, wholePicture());
    }
    void TearDown() override {
        closePicture();
        TransformTest::TearDown();
    }
    void closePicture() {
        if (!picture_) return;
        session_->setCurrentTool(nullptr);
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        bred_.reset();
        picture_->close(FALSE);
        picture_.reset();
    }
    // The picture of the file, made from the base pixels or opened again,
    // current with its controller.
    void usePicture(const std::string& name, bool create) {
        closePicture();
        ASSERT_NO_FAILURE();
        VL_PATH path((folder_ / name).c_str());
        picture_ = std::make_unique<PICTURE>(&path, 0.0);
        if (create) {
            picture_->setCurrentStoreInFile(TRUE);
            StorePtr source = storeOf(SIDE, SIDE, RGBA8, base_);
            picture_->_create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        } else {
            picture_->open(FALSE, FALSE);
        }
        ASSERT_NO_FAILURE();
        bred_ = std::make_unique<BRED>(picture_.get());
        bred_->setCanvas(&canvas_);
        session_->setCurrentPicture(picture_.get());
        session_->setCurrentBred(bred_.get());
        session_->setCurrentTool(&gesture_);
    }
    // A lens over the pixels of the box (its rectangle runs to the far edges
    // of the last column and row) holding a raster op that captured the
    // display store's pixels under it; its mode bytes clear, the recorded
    // copy paints them as they are.
    LENS* capturingLens(const BBOX& pixels) {
        LENS* lens = lensOver(static_cast<float>(pixels.top), static_cast<float>(pixels.left),
                              static_cast<float>(pixels.right + 1), static_cast<float>(pixels.bottom + 1));
        if (!lens) return nullptr;
        SELECTION* selection = picture_->viewSelection();
        selection->addLens(lens, FALSE);
        TestRasterOp capture;
        capture.source = display_.get();
        capture.limit = wholePicture();
        bred_->perform(&capture);
        selection->removeLens(lens, FALSE);
        EXPECT_NO_FAILURE();
        EXPECT_EQ(opsOf(lens->viewOpList()).size(), 1u);
        return lens;
    }
    std::vector<std::uint8_t> shown() { return pixelsOf(picture_->viewCurrentStore(), RGBA8, wholePicture()); }
    // The whole picture replayed from its base pixels.
    void replayWhole() {
        const std::vector<GRAPHIC*> graphics = graphicsOf(*picture_);
        ASSERT_FALSE(graphics.empty());
        BBOX changed, replay;
        picture_->noteGraphicChange(graphics.front(), static_cast<BRED_OP*>(nullptr), wholePicture(), &changed,
                                    &replay, TRUE);
        picture_->updateArea(&changed, &replay);
        ASSERT_NO_FAILURE();
    }
    // The picture with a lens over the pixels of the box: the base pixels
    // outside it; inside, the captured pixels reflected across the lens's
    // centre line ('x' left to right, 'y' top to bottom, 0 in place). The
    // raster op reflects pixel coordinates as points, about the centre c
    // its lens turns about: pixel x shows the captured pixel at 2c - x, c =
    // (left + right + 1) / 2 (so the first column shows the column captured
    // beyond the last, which the capture keeps).
    std::vector<std::uint8_t> expected(const BBOX& pixels, char reflected) const {
        std::vector<std::uint8_t> out = base_;
        for (std::int32_t y = pixels.top; y <= pixels.bottom; ++y)
            for (std::int32_t x = pixels.left; x <= pixels.right; ++x) {
                const std::int32_t sx = reflected == 'x' ? pixels.left + pixels.right + 1 - x : x;
                const std::int32_t sy = reflected == 'y' ? pixels.top + pixels.bottom + 1 - y : y;
                std::copy_n(&captured_[(static_cast<std::size_t>(sy) * SIDE + sx) * 4], 4,
                            &out[(static_cast<std::size_t>(y) * SIDE + x) * 4]);
            }
        return out;
    }
    static ::testing::AssertionResult same(const std::vector<std::uint8_t>& got,
                                           const std::vector<std::uint8_t>& want, int tolerance,
                                           const std::string& name) {
        return imagesMatch(GOLDEN_VIEW::of(got.data(), SIDE, SIDE, 4, 0, true),
                           GOLDEN_VIEW::of(want.data(), SIDE, SIDE, 4, 0, true), tolerance, name);
    }

    FLIP_OP gesture_;
    TempFolder folder_;
    std::vector<std::uint8_t> base_;      // the picture's file
    std::vector<std::uint8_t> captured_;  // the display store the lenses capture
};

// Lenses whose centre lies on a whole pixel or between two, on each axis,
// mirrored left to right (the Flip Lens dialog's "Horizontal") and top to
// bottom (a press and release of the flip tool): the lens keeps its place
// (the flip's axis runs through its centre), and its raster op's captured
// pixels cover exactly the lens, reflected about the same centre: nothing
// of the picture below shows inside the lens, nothing captured outside it.
// So the picture shows after the flip, after a replay of the whole picture,
// and after the file is saved, closed and opened again. (A left to right
// reflection is built from a float pi, whose sine is not 0: part of the
// first row takes in a hair of the row above, at most 2 levels.)
TEST_F(FlipRegistrationTest, TheCapturedPixelsStayRegisteredWithTheFlippedLens) {
    struct REGISTRATION_CASE {
        const char* name;
        BBOX pixels;  // top, left, right, bottom
        char axis;
    };
    const BBOX half_half(40, 30, 60, 70), whole_half(40, 30, 59, 70), half_whole(40, 30, 60, 69),
        whole_whole(40, 30, 59, 69);
    const REGISTRATION_CASE cases[] = {
        {"centre (45.5, 55.5), left to right", half_half, 'x'},
        {"centre (45, 55.5), left to right", whole_half, 'x'},
        {"centre (45.5, 55), left to right", half_whole, 'x'},
        {"centre (45, 55), left to right", whole_whole, 'x'},
        {"centre (45.5, 55.5), top to bottom", half_half, 'y'},
        {"centre (45, 55.5), top to bottom", whole_half, 'y'},
        {"centre (45.5, 55), top to bottom", half_whole, 'y'},
        {"centre (45, 55), top to bottom", whole_whole, 'y'},
    };
    int n = 0;
    for (const REGISTRATION_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = "registered" + std::to_string(n) + ".vtl";
        const std::string name = "case" + std::to_string(n++);
        usePicture(file, true);
        LENS* lens = capturingLens(c.pixels);
        ASSERT_NE(lens, nullptr);
        replayWhole();
        ASSERT_TRUE(same(shown(), expected(c.pixels, 0), 0, name + "_captured"));
        const BBOX box_before = lens->viewRegionBox();
        select(lens);
        if (c.axis == 'x') {
            FLIP_OP dialog_op;
            dialog_op.setFlipAngle(-90);
            bred_->perform(&dialog_op);
            ASSERT_NO_FAILURE();
        } else {
            ASSERT_TRUE(drive(*bred_, "D5,5 U5,5")) << statusMessage();
        }
        EXPECT_EQ(lens->viewRegionBox(), box_before);
        const int tolerance = c.axis == 'x' ? 2 : 0;
        const std::vector<std::uint8_t> want = expected(c.pixels, c.axis);
        EXPECT_TRUE(same(shown(), want, tolerance, name + "_flipped"));
        replayWhole();
        EXPECT_TRUE(same(shown(), want, tolerance, name + "_replayed"));
        picture_->revertToCurrent(TRUE);
        ASSERT_NO_FAILURE();
        usePicture(file, false);
        replayWhole();
        EXPECT_TRUE(same(shown(), want, tolerance, name + "_reopened"));
    }
}

}  // namespace
