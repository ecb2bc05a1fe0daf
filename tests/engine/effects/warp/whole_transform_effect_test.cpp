// The transform effects over a store: what the base reads and writes
// (regions outside or too small write nothing, the margin, the anchor over a
// box, the background colour of a copy, failed allocations), the anchored
// transforms (identities that write nothing, the mirror through the anchor,
// the matrices of the four classes, a reduce reading beyond its box), the
// shift, the perspective's corners, region and key frames, and each
// class's key-frame interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/effects/warp/anchored_transform_effects.h"
#include "engine/effects/warp/perspective_effect.h"
#include "engine/effects/warp/shift_effect.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"
#include "support/failing_allocation.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using StBytes = std::vector<std::uint8_t>;
constexpr std::int32_t ST_W = 100, ST_H = 80;
constexpr float ST_PI = std::numbers::pi_v<float>;

// Holds one opaque picture of 100 x 80 pixels in before_, the yardstick for nearly every test
// here: an effect that must write nothing has to give these bytes back, and moved pixels are
// looked up in them.
class WholeTransformTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        before_ = opaqueSmoothPicture(ST_W, ST_H, 7);
    }
    // The BBOX arguments are top, left, right, bottom, and the edges are inclusive. BBOX(10, 20,
    // 59, 49) therefore covers rows 10 to 49 and columns 20 to 59, which the numbers in the tests
    // below depend on.
    static BBOX all() { return BBOX(0, 0, ST_W - 1, ST_H - 1); }
    // The effect run by the store over the box; the store's pixels after.
    StBytes run(EFFECT& effect, const BBOX& box) {
        // A fresh store is filled from before_ for every run, so one run never builds on another.
        // The whole store is returned, not just the box, which lets callers see that nothing
        // outside the box changed.
        StorePtr store = storeOf(ST_W, ST_H, RGBA8, before_);
        store->commit();
        store->effect(box, &effect, 255);
        return pixelsOf(store.get(), RGBA8, all());
    }
    static const std::uint8_t* at(const StBytes& b, std::int32_t x, std::int32_t y) {
        // Four bytes a pixel and no padding between rows: pixel (3, 2) starts at (2 x 100 + 3) x 4
        // = 812.
        return &b[(static_cast<std::size_t>(y) * ST_W + x) * 4];
    }
    static bool same(const StBytes& a, std::int32_t ax, std::int32_t ay, const StBytes& b, std::int32_t bx,
                     std::int32_t by) {
        return std::equal(at(a, ax, ay), at(a, ax, ay) + 4, at(b, bx, by));
    }
    StBytes before_;
};

// ---------------------------------------------------------------------------
// The base

TEST_F(WholeTransformTest, RegionsOutsideOrTooSmallWriteNothing) {
    // The first two rows push every source pixel off the 100 x 80 store. The third box has left
    // and right both at 40, so it is a single column wide.
    struct ROW {
        const char* what;
        std::int32_t dx, dy;
        BBOX box;
    } rows[] = {
        {"a shift beyond the width", ST_W + 5, 0, all()},
        {"a shift beyond the height", 0, -(ST_H + 1), all()},
        {"a region one pixel wide", 3, 0, BBOX(10, 40, 40, 60)},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.what);
        SHIFT_EFFECT shift;
        shift.setShift(row.dx, row.dy);
        shift.initEffect(nullptr, RGBA8);
        EXPECT_EQ(run(shift, row.box), before_);
        // Having nothing to do is not an error: the status stays clear and no work store is left
        // behind.
        EXPECT_NO_FAILURE();
        EXPECT_EQ(shift.viewWorkStore(), nullptr);
    }
    // A region under 2 pixels: the store's edge leaves a sliver of one
    // column to read.
    SHIFT_EFFECT sliver;
    // With a shift of 99 over 100 columns, only column 0 still lands inside the store, at column
    // 99. That one column is below the two pixels the transform needs.
    sliver.setShift(ST_W - 1, 0);
    EXPECT_EQ(run(sliver, all()), before_);
    EXPECT_NO_FAILURE();
}

TEST_F(WholeTransformTest, TheMarginIsTheReachBeyondTheBox) {
    const BBOX box(20, 20, 59, 59);
    StorePtr store = storeOf(ST_W, ST_H, RGBA8, before_);
    struct ROW {
        const char* what;
        float factor;
        std::int16_t margin;
    } rows[] = {
        // Reduced to half about (40, 40): the region read is 0 .. 80 (the
        // outline along the pixels' outer edges), 21 beyond the box's last
        // column and row.
        {"a reduce by half", 0.5f, 21},
        {"an enlargement", 2.0f, 0},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.what);
        SCALE_EFFECT scale;
        // The default anchor is the box's centre, 40, with the box's outer edges at 20 and 60. At
        // factor 0.5 they read from 40 - 20 / 0.5 = 0 and 40 + 20 / 0.5 = 80, and 80 - 59 = 21. At
        // factor 2 the sources are 30 to 50, inside the box, so the margin is 0.
        scale.setFactors(row.factor, row.factor);
        scale.initEffect(store.get(), RGBA8);
        // setAttributes() works out the region, the margin and the work store, so it has to follow
        // initEffect() and come before the views below. No performOn() is needed for them.
        scale.setAttributes(box, BBOX(), FALSE, FALSE);
        ASSERT_NO_FAILURE();
        std::int16_t margin = -1;
        scale.viewMargin(&margin);
        EXPECT_EQ(margin, row.margin);
        ASSERT_NE(scale.viewWorkStore(), nullptr);
        BBOX work;
        scale.viewWorkStore()->viewBBox(&work);
        if (row.factor < 1.0f) {
            EXPECT_GT(work.right - work.left + 1, box.right - box.left + 1) << "a reduce reads beyond its box";
        }
        // The work store ends here, so a pointer taken from viewWorkStore() must not be used after
        // this call.
        scale.releaseBuffers();
        EXPECT_EQ(scale.viewWorkStore(), nullptr);
    }
}

TEST_F(WholeTransformTest, TheAnchorFollowsTheBox) {
    ROTATE_EFFECT rotate;
    rotate.setAnchor(FLOAT_POINT(0.5f, 0.5f));
    // The anchor is a fraction of the box's size measured from its centre, with the box's right
    // and bottom edges taken one pixel further out. Columns 20 to 109 span 20 to 110, centre 65,
    // so x is 65 + 0.5 x 90 = 110. Rows 10 to 59 give 35 + 0.5 x 50 = 60.
    rotate.noteProcessedBBox(BBOX(10, 20, 109, 59));
    EXPECT_EQ(rotate.viewAbsolute().x, 110.0f);
    EXPECT_EQ(rotate.viewAbsolute().y, 60.0f);
    // Back and forth over a float box.
    const FLOAT_BBOX f(0.0f, 0.0f, 100.0f, 50.0f);
    rotate.setAnchor(FLOAT_POINT(0.0f, 0.0f));
    // Here the current anchor is read as an absolute point and turned into a fraction of f: (0 -
    // 50) / 100 = -0.5 across and (0 - 25) / 50 = -0.5 down. viewAbsoluteAnchor() goes the other
    // way and must return to (0, 0). A float box is used as it is, without the extra pixel.
    rotate.setAnchorRelativeTo(f);
    EXPECT_EQ(rotate.viewAnchor().x, -0.5f);
    EXPECT_EQ(rotate.viewAnchor().y, -0.5f);
    FLOAT_POINT p;
    rotate.viewAbsoluteAnchor(f, &p);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    // An empty box changes nothing.
    rotate.setAnchorRelativeTo(FLOAT_BBOX());
    EXPECT_EQ(rotate.viewAnchor().x, -0.5f);
}

TEST_F(WholeTransformTest, ACopyWithoutColourTakesTheSessionsBackground) {
    COLOR* session_colour = nullptr;
    theSession->viewBackgroundColor(&session_colour);
    ASSERT_NE(session_colour, nullptr);
    FLIP_EFFECT flip;
    flip.setAngle(0.25f);
    EXPECT_EQ(flip.viewBackgroundColor(), nullptr);
    EFFECT* copy = nullptr;
    flip.duplicate(&copy);
    ASSERT_NO_FAILURE();
    // duplicate() hands the copy over to the caller, so it is owned here before the first check
    // that could leave the test.
    std::unique_ptr<EFFECT> own(copy);
    auto* made = dynamic_cast<FLIP_EFFECT*>(copy);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->viewBackgroundColor(), nullptr);
    EXPECT_TRUE(made->viewBackgroundColor()->isEqual(session_colour));
    EXPECT_EQ(made->viewAngle(), 0.25f);
    // The colour test: none on both sides holds, one side only does not.
    FLIP_EFFECT plain;
    plain.setAngle(0.25f);
    EXPECT_TRUE(flip.isEquivalent(&plain));
    // It follows that a copy of an effect without a colour is not equivalent to its source,
    // because duplicate() has filled in the session's colour. The comparison has to say so from
    // both sides.
    EXPECT_FALSE(flip.isEquivalent(made));
    EXPECT_FALSE(made->isEquivalent(&flip));
    // A duplicate of an effect with a colour is equivalent to it.
    EFFECT* again = nullptr;
    made->duplicate(&again);
    std::unique_ptr<EFFECT> own_again(again);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(made->isEquivalent(again));
    EXPECT_TRUE(again->isEquivalent(made));
}

TEST_F(WholeTransformTest, TheTwoBooleansChangeNothing) {
    const BBOX box(10, 15, 70, 60);
    StBytes results[4];
    int i = 0;
    // The calls are written out because run() has no way to pass the two Booleans. Each of the
    // four combinations gets its own effect and store, so no result carries over.
    for (Boolean use_alpha : {FALSE, TRUE}) {
        for (Boolean invert : {FALSE, TRUE}) {
            ROTATE_EFFECT rotate;
            rotate.setAngle(0.3f);
            StorePtr store = storeOf(ST_W, ST_H, RGBA8, before_);
            store->commit();
            rotate.initEffect(store.get(), RGBA8);
            rotate.setAttributes(box, BBOX(), use_alpha, invert);
            rotate.performOn(store.get());
            rotate.releaseBuffers();
            ASSERT_NO_FAILURE();
            results[i++] = pixelsOf(store.get(), RGBA8, all());
        }
    }
    // Without this check the test would also pass if the rotate wrote nothing at all, as the four
    // results would still be alike.
    EXPECT_NE(results[0], before_);
    for (const StBytes& r : results) EXPECT_EQ(r, results[0]);
}

TEST_F(WholeTransformTest, FailedAllocationsWriteNothing) {
    if (!allocationFailuresInjected()) GTEST_SKIP() << "no allocation can be made to fail here";
    const BBOX box(10, 15, 70, 60);
    // The region's outline is the first allocation of setAttributes; the
    // tile buffer the first of the write back once the transform is done.
    struct ROW {
        const char* location;
        // Says where the countdown starts: before setAttributes(), or after it has succeeded, so
        // that the allocations counted are those of performOn().
        bool before_perform;
    } rows[] = {{LOC_WHOLE_TRANSFORM_SET_ATTRIBUTES, true}, {LOC_WHOLE_TRANSFORM_UPDATE, false}};
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.location);
        bool reached = false;
        // n grows until a failure is reported at the row's location. Failures that surface
        // elsewhere are cleared and passed over, and 400 bounds the search.
        for (int n = 1; n < 400 && !reached; ++n) {
            SHIFT_EFFECT shift;
            shift.setShift(7, 3);
            StorePtr store = storeOf(ST_W, ST_H, RGBA8, before_);
            store->commit();
            shift.initEffect(store.get(), RGBA8);
            // Armed only now, so that the allocations made for the store and by initEffect() do
            // not count.
            if (row.before_perform) failAllocationIn(n);
            shift.setAttributes(box, BBOX(), FALSE, FALSE);
            if (!row.before_perform && !statusFailed()) failAllocationIn(n);
            // performOn() relies on the region and work store from setAttributes(), so it is
            // skipped once that has failed.
            if (!statusFailed()) shift.performOn(store.get());
            // Turned off before the location string is built and the pixels are read back, since
            // both need memory.
            failAllocationIn(0);
            if (statusFailed()) {
                if (std::string(statusStack.locations[statusStack.current_level]) == row.location) {
                    reached = true;
                    EXPECT_EQ(statusCode(), STATUS_OUT_OF_MEMORY);
                    clearError();
                    // In the second row the transform itself has already run when the buffer is
                    // refused, and still no pixel of the store may have changed.
                    EXPECT_EQ(pixelsOf(store.get(), RGBA8, all()), before_);
                }
                clearError();
            }
            // Called after failed rounds as well, to let go of whatever the effect had set up by
            // then.
            shift.releaseBuffers();
        }
        EXPECT_TRUE(reached);
    }
}

// ---------------------------------------------------------------------------
// The anchored transforms

TEST_F(WholeTransformTest, IdentitiesWriteNothing) {
    ROTATE_EFFECT rotate;
    // An angle of 0.001 and factors 0.001 away from 1 count as no change at all; resampling for
    // them could alter pixels without a visible move. The other three effects are identities as
    // constructed.
    rotate.setAngle(0.001f);
    SCALE_EFFECT scale;
    scale.setFactors(1.001f, 0.999f);
    SHEAR_EFFECT shear;
    SHIFT_EFFECT shift;
    PERSPECTIVE_EFFECT perspective;
    EFFECT* effects[] = {&rotate, &scale, &shear, &shift, &perspective};
    for (EFFECT* effect : effects) {
        SCOPED_TRACE(effect->viewClassId());
        EXPECT_EQ(run(*effect, BBOX(5, 6, 80, 70)), before_);
        EXPECT_NO_FAILURE();
    }
}

TEST_F(WholeTransformTest, FlipZeroMirrorsAboutTheHorizontalLineThroughTheAnchor) {
    FLIP_EFFECT flip;
    const StBytes out = run(flip, all());
    ASSERT_NO_FAILURE();
    for (std::int32_t y = 0; y < ST_H; ++y) {
        for (std::int32_t x = 0; x < ST_W; ++x) {
            ASSERT_TRUE(same(out, x, y, before_, x, ST_H - 1 - y)) << x << ", " << y;
        }
    }
    float m[3][3];
    setIdentity3x3(m);
    // buildMatrix() works with the absolute anchor, which noteProcessedBBox() derives from the
    // box, so this call has to come first.
    flip.noteProcessedBBox(all());
    flip.buildMatrix(m);
    EXPECT_EQ(m[0][0], 1.0f);
    EXPECT_EQ(m[1][1], -1.0f);
    // The matrix works on pixel edges, so the offset is 80, twice the anchor's 40, and not 79. The
    // centre of row 0 at 0.5 goes to 79.5, the centre of row 79, which agrees with the pixels
    // checked above.
    EXPECT_FLOAT_EQ(m[1][2], 80.0f);
    // A box of its own: rows 10 .. 49 mirrored within themselves, the rest
    // kept.
    FLIP_EFFECT part;
    part.setAngle(ST_PI / 2.0f);  // the vertical line: left and right change places
    const BBOX box(10, 20, 59, 49);
    const StBytes flipped = run(part, box);
    for (std::int32_t y = 0; y < ST_H; ++y) {
        for (std::int32_t x = 0; x < ST_W; ++x) {
            const bool inside = y >= box.top && y <= box.bottom && x >= box.left && x <= box.right;
            // Columns 20 to 59 change places as 79 - x: column 20 takes the pixel of column 59,
            // and 39 that of 40.
            const std::int32_t sx = inside ? box.left + box.right - x : x;
            ASSERT_TRUE(same(flipped, x, y, before_, sx, y)) << x << ", " << y << " " << (int)at(flipped, x, y)[1] << " " << (int)at(before_, sx, y)[1] << " " << (int)at(before_, sx+1, y)[1] << " " << (int)at(before_, sx-1, y)[1];
        }
    }
}

TEST_F(WholeTransformTest, TheMatricesOfTheFourClasses) {
    const BBOX box(10, 20, 59, 49);  // absolute anchor (0, 0) -> (40, 30) ... with the grown corners
    const float ax = 40.0f, ay = 30.0f;
    struct ROW {
        const char* what;
        ANCHORED_TRANSFORM_EFFECT* effect;
        float m[3][3];
    };
    FLIP_EFFECT flip;
    flip.setAngle(ST_PI / 4.0f);  // b = -pi/4: c = cos(-pi/2) = 0, s = -1
    ROTATE_EFFECT rotate;
    rotate.setAngle(ST_PI / 2.0f);  // c = cos(-pi/2), s = -1
    SCALE_EFFECT scale;
    scale.setFactors(2.0f, 0.5f);
    SHEAR_EFFECT shear_x, shear_y;
    // The matrix carries just one of the two shears: with 0.25 across, the 0.5 down does not
    // appear in it. In shear_y the x factor of 0.001 counts as zero, so the y factor is used
    // instead.
    shear_x.setFactors(0.25f, 0.5f);  // the x factor wins
    shear_y.setFactors(0.001f, 0.5f);
    // The cosine of a float half pi is tiny but not exactly zero, so the expected matrices carry
    // the computed value.
    const float c = std::cos(-ST_PI / 2.0f);
    // The last column keeps the anchor (40, 30) in place. For the scale, 2 x 40 - 40 = 40 and 0.5
    // x 30 + 15 = 30; for the rotate with c near 0, 30 + (40 - 30) = 40 and -40 + (30 + 40) = 30.
    ROW rows[] = {
        {"flip", &flip, {{c, -1.0f, ax - (-ay + c * ax)}, {-1.0f, -c, ay - (-ax - c * ay)}, {0, 0, 1}}},
        {"rotate", &rotate, {{c, 1.0f, (1 - c) * ax - ay}, {-1.0f, c, (1 - c) * ay + ax}, {0, 0, 1}}},
        {"scale", &scale, {{2.0f, 0, ax - 2.0f * ax}, {0, 0.5f, ay - 0.5f * ay}, {0, 0, 1}}},
        {"shear x", &shear_x, {{1, 0.25f, -0.25f * ay}, {0, 1, 0}, {0, 0, 1}}},
        {"shear y", &shear_y, {{1, 0, 0}, {0.5f, 1, -0.5f * ax}, {0, 0, 1}}},
    };
    for (ROW& row : rows) {
        SCOPED_TRACE(row.what);
        row.effect->noteProcessedBBox(box);
        EXPECT_FLOAT_EQ(row.effect->viewAbsolute().x, ax);
        EXPECT_FLOAT_EQ(row.effect->viewAbsolute().y, ay);
        float m[3][3];
        setIdentity3x3(m);
        row.effect->buildMatrix(m);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[r][k], row.m[r][k], 1e-4) << r << k;
    }
    // A rotate within 0.002 leaves the identity; a flip beyond a half turn
    // mirrors about the same line as within it.
    ROTATE_EFFECT still;
    still.setAngle(0.0015f);
    float m[3][3];
    setIdentity3x3(m);
    still.buildMatrix(m);
    // buildMatrix() leaves the matrix it was given untouched for so small an angle, which is why
    // the caller has to set the identity first.
    EXPECT_TRUE(isIdentity3x3(m));
    FLIP_EFFECT wide, near;
    // Adding a full turn costs the float a few digits of the angle, hence the wider tolerance of
    // 1e-3 in the comparison below.
    wide.setAngle(0.3f + 2.0f * ST_PI);
    near.setAngle(0.3f);
    float mw[3][3], mn[3][3];
    setIdentity3x3(mw);
    setIdentity3x3(mn);
    wide.noteProcessedBBox(box);
    near.noteProcessedBBox(box);
    wide.buildMatrix(mw);
    near.buildMatrix(mn);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(mw[r][k], mn[r][k], 1e-3);
}

TEST_F(WholeTransformTest, AShearWithBothFactorsReadsByTheHorizontalOne) {
    const BBOX box(20, 20, 59, 59);
    StorePtr store = storeOf(ST_W, ST_H, RGBA8, before_);
    store->commit();
    SHEAR_EFFECT both, horizontal;
    both.setFactors(0.2f, 0.3f);
    horizontal.setFactors(0.2f, 0.0f);
    BBOX read[2];
    int i = 0;
    // Both shears are only prepared here, on the same unchanged store, so the two regions read can
    // be compared before a pixel is written.
    for (SHEAR_EFFECT* shear : {&both, &horizontal}) {
        shear->initEffect(store.get(), RGBA8);
        shear->setAttributes(box, BBOX(), FALSE, FALSE);
        ASSERT_NE(shear->viewWorkStore(), nullptr);
        shear->viewWorkStore()->viewBBox(&read[i++]);
    }
    EXPECT_EQ(read[0], read[1]);
    both.performOn(store.get());
    both.releaseBuffers();
    horizontal.releaseBuffers();
    ASSERT_NO_FAILURE();
    // The pixels follow both factors: the vertical shear moves the box's
    // right side down.
    const StBytes out = pixelsOf(store.get(), RGBA8, all());
    EXPECT_NE(out, before_);
    // run() applies the horizontal shear to a fresh store. A result equal to it would mean that
    // the vertical factor had been dropped.
    EXPECT_NE(out, run(horizontal, box));
}

// A recorded rotate keeps its anchor relative to the box: replayed on a box
// moved by (17, 9) it turns the moved pixels about the moved box's centre,
// the result the first one moved.
TEST_F(WholeTransformTest, AMovedBoxTurnsAboutItsOwnAnchor) {
    StBytes flat(static_cast<std::size_t>(ST_W) * ST_H * 4);
    // A picture that repeats every 17 columns and 9 rows, so that the moved
    // box holds the same pixels as the first.
    for (std::int32_t y = 0; y < ST_H; ++y)
        for (std::int32_t x = 0; x < ST_W; ++x) {
            std::uint8_t* p = &flat[(static_cast<std::size_t>(y) * ST_W + x) * 4];
            p[0] = 255;
            p[1] = static_cast<std::uint8_t>((x % 17) * 15);
            p[2] = static_cast<std::uint8_t>((y % 9) * 28);
            // The product reaches 16 x 8 x 3 = 384 and wraps in the cast to a byte. That does no
            // harm here, as the value still depends on x % 17 and y % 9 alone.
            p[3] = static_cast<std::uint8_t>(((x % 17) * (y % 9)) * 3);
        }
    before_ = flat;
    ROTATE_EFFECT rotate;
    rotate.setAngle(0.4f);
    rotate.setAnchor(FLOAT_POINT(0.1f, -0.2f));
    // In the order top, left, right, bottom, the move adds 9 to the first and last numbers and 17
    // to the two between. The steps must equal the picture's periods, or the two boxes would start
    // from different pixels.
    const BBOX first(10, 8, 47, 39), moved(19, 25, 64, 48);
    const StBytes a = run(rotate, first), b = run(rotate, moved);
    // Guards the comparison below, which would also hold for a rotate that did nothing, since the
    // picture repeats by the same step.
    ASSERT_NE(a, before_);
    for (std::int32_t y = first.top; y <= first.bottom; ++y)
        for (std::int32_t x = first.left; x <= first.right; ++x)
            ASSERT_TRUE(same(b, x + 17, y + 9, a, x, y)) << x << ", " << y;
}

// ---------------------------------------------------------------------------
// The shift

TEST_F(WholeTransformTest, AShiftFromTheLeftEdge) {
    SHIFT_EFFECT shift;
    shift.setShift(5, 0);
    const BBOX box(10, 0, 59, 49);
    StorePtr store = storeOf(ST_W, ST_H, RGBA8, before_);
    store->commit();
    shift.initEffect(store.get(), RGBA8);
    shift.setAttributes(box, BBOX(), FALSE, FALSE);
    std::int16_t margin = -1;
    shift.viewMargin(&margin);
    // The box starts at column 0, and its sources, columns 0 to 54, all lie within it, so nothing
    // beyond the box is read.
    EXPECT_EQ(margin, 0);
    shift.performOn(store.get());
    shift.releaseBuffers();
    ASSERT_NO_FAILURE();
    const StBytes out = pixelsOf(store.get(), RGBA8, all());
    for (std::int32_t y = 0; y < ST_H; ++y) {
        for (std::int32_t x = 0; x < ST_W; ++x) {
            // Columns 0 to 4 would need sources at -5 to -1, outside the store, so they keep their
            // pixels. From column 5 on each pixel comes from five columns to the left.
            const bool moved = y >= box.top && y <= box.bottom && x >= 5 && x <= box.right;
            ASSERT_TRUE(same(out, x, y, before_, moved ? x - 5 : x, y)) << x << ", " << y;
        }
    }
}

class TransformKeyFrameTest : public ObjectRoundTripTest {};

TEST_F(TransformKeyFrameTest, EachClassInterpolatesItsValues) {
    // The checks in this test use the same file names in turn, so the files are removed before the
    // next class writes its own. Removing a file that does not exist is not an error.
    const auto fresh = [this] {
        std::filesystem::remove(pathOf("first.pof").viewString());
        std::filesystem::remove(pathOf("later.pof").viewString());
        std::filesystem::remove(pathOf("empty.pof").viewString());
    };
    checkKeyFrames<SHIFT_EFFECT>(
        [](PERS_OBJECT_FILE*) {
            auto* shift = new SHIFT_EFFECT;
            shift->setShift(0, 0);
            return shift;
        },
        [](PERS_OBJECT* object) { dynamic_cast<SHIFT_EFFECT*>(object)->setShift(10, -10); },
        [](SHIFT_EFFECT* shift, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to, PERS_OBJECT_FILE& empty) {
            EXPECT_TRUE(shift->interpolateObjects(&from, &to, 0.55f));
            std::int32_t dx = 0, dy = 0;
            shift->viewShift(&dx, &dy);
            // 0.55 of the way gives 5.5 and -5.5. The results 5 and -5 show that the fraction is
            // cut off towards zero: rounding down would give -6 for dy.
            EXPECT_EQ(dx, 5);
            EXPECT_EQ(dy, -5);
            EXPECT_FALSE(shift->interpolateObjects(&to, &from, 0.55f)) << "the versions in the other order";
            // A file without the object gives FALSE, just as the swapped versions do.
            EXPECT_FALSE(shift->interpolateObjects(&from, &empty, 0.55f));
        });
    fresh();
    checkKeyFrames<ROTATE_EFFECT>(
        [](PERS_OBJECT_FILE*) { return new ROTATE_EFFECT; },
        [](PERS_OBJECT* object) {
            auto* rotate = dynamic_cast<ROTATE_EFFECT*>(object);
            rotate->setAngle(1.0f);
            rotate->setAnchor(FLOAT_POINT(0.5f, -0.5f));
        },
        [](ROTATE_EFFECT* rotate, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            EXPECT_TRUE(rotate->interpolateObjects(&from, &to, 0.25f));
            // The first version is a rotate as constructed, angle 0 and anchor (0, 0), so a
            // quarter of the way gives 0.25 x 1 = 0.25 and 0.25 x 0.5 = 0.125.
            EXPECT_FLOAT_EQ(rotate->viewAngle(), 0.25f);
            EXPECT_FLOAT_EQ(rotate->viewAnchor().x, 0.125f);
            EXPECT_FLOAT_EQ(rotate->viewAnchor().y, -0.125f);
        });
    fresh();
    checkKeyFrames<SCALE_EFFECT>(
        [](PERS_OBJECT_FILE*) { return new SCALE_EFFECT; },
        [](PERS_OBJECT* object) { dynamic_cast<SCALE_EFFECT*>(object)->setFactors(3.0f, 0.5f); },
        [](SCALE_EFFECT* scale, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            EXPECT_TRUE(scale->interpolateObjects(&from, &to, 0.5f));
            // Both factors start at 1, so halfway they are (1 + 3) / 2 = 2 and (1 + 0.5) / 2 =
            // 0.75.
            EXPECT_FLOAT_EQ(scale->viewXFactor(), 2.0f);
            EXPECT_FLOAT_EQ(scale->viewYFactor(), 0.75f);
        });
}

// ---------------------------------------------------------------------------
// The perspective

TEST_F(WholeTransformTest, ThePerspectivesCornersAndRegion) {
    PERSPECTIVE_EFFECT perspective;
    perspective.setAmount(20, true);
    // Corners are fractions of the box, in the order top left, top right, bottom right, bottom
    // left. An amount of 20 across draws both ends of the top edge in by 0.2 and leaves the bottom
    // at full width.
    const float expect[4][2] = {{0.2f, 0.0f}, {0.8f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(perspective.viewCorner(i).x, expect[i][0]);
        EXPECT_FLOAT_EQ(perspective.viewCorner(i).y, expect[i][1]);
    }
    EXPECT_EQ(perspective.viewMode(), 1);
    const BBOX box(20, 30, 69, 59);
    StorePtr store = storeOf(ST_W, ST_H, RGBA8, before_);
    store->commit();
    perspective.initEffect(store.get(), RGBA8);
    perspective.setAttributes(box, BBOX(), FALSE, FALSE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(perspective.viewWorkStore(), nullptr);
    BBOX work;
    perspective.viewWorkStore()->viewBBox(&work);
    // Wider than the box at the top (the top edge was shortened), clamped
    // to the store's 100 columns, two rows more than the box at the bottom.
    EXPECT_GT(work.right - work.left + 1, box.right - box.left + 1);
    EXPECT_NEAR(perspective.viewWorkOrigin().y, 20.0f, 1e-4);
    // (The region runs from the box's top to its bottom plus 0.001.)
    EXPECT_EQ(work.bottom - work.top + 1, box.bottom - box.top + 2);
    perspective.performOn(store.get());
    perspective.releaseBuffers();
    ASSERT_NO_FAILURE();
    const StBytes out = pixelsOf(store.get(), RGBA8, all());
    EXPECT_NE(out, before_);
    // Outside the box nothing moved; the bottom row is the source's.
    for (std::int32_t y = 0; y < ST_H; ++y) {
        for (std::int32_t x = 0; x < ST_W; ++x) {
            if (y >= box.top && y <= box.bottom && x >= box.left && x <= box.right) continue;
            ASSERT_TRUE(same(out, x, y, before_, x, y)) << x << ", " << y;
        }
    }
    // Vertical -10: the left edge is shortened, two columns more at the right.
    PERSPECTIVE_EFFECT vertical;
    vertical.setAmount(-10, false);
    // The direction and the sign choose the edge: a negative amount down the box shortens the left
    // one, from 0.1 to 0.9 of the height.
    EXPECT_FLOAT_EQ(vertical.viewCorner(0).y, 0.1f);
    EXPECT_FLOAT_EQ(vertical.viewCorner(3).y, 0.9f);
    // The store already holds the first perspective's result. That does not matter here, since the
    // region depends on the box and corners and no pixels are compared.
    vertical.initEffect(store.get(), RGBA8);
    vertical.setAttributes(box, BBOX(), FALSE, FALSE);
    ASSERT_NE(vertical.viewWorkStore(), nullptr);
    vertical.viewWorkStore()->viewBBox(&work);
    EXPECT_EQ(work.right - work.left + 1, box.right - box.left + 2);
    vertical.releaseBuffers();
}

TEST_F(WholeTransformTest, ADegenerateReferenceBoxWritesNothing) {
    // The reference boxes have no extent in one direction, none in the other, and a NaN edge. The
    // NaN needs a case of its own because comparisons such as "less than" are false for it, so a
    // plain size test can let it through.
    for (const FLOAT_BBOX& ref : {FLOAT_BBOX(0.0f, 0.0f, 0.0f, 1.0f), FLOAT_BBOX(0.0f, 0.0f, 1.0f, 0.0f),
                                  FLOAT_BBOX(0.0f, 0.0f, NAN, 1.0f)}) {
        PERSPECTIVE_EFFECT perspective;
        perspective.setAmount(20, true);
        perspective.setReferenceBox(ref);
        EXPECT_EQ(run(perspective, BBOX(10, 10, 60, 60)), before_);
        EXPECT_NO_FAILURE();
    }
    // A non-finite corner or anchor moves nothing either.
    PERSPECTIVE_EFFECT wild;
    wild.setCorner(1, FLOAT_POINT(INFINITY, 0.0f));
    EXPECT_EQ(run(wild, BBOX(10, 10, 60, 60)), before_);
    ROTATE_EFFECT spin;
    spin.setAngle(0.5f);
    // 1e30 is a finite number but far outside the range of pixel coordinates, so it is tried
    // together with the NaN.
    spin.setAnchor(FLOAT_POINT(NAN, 1e30f));
    EXPECT_EQ(run(spin, BBOX(10, 10, 60, 60)), before_);
    EXPECT_NO_FAILURE();
}

TEST_F(TransformKeyFrameTest, ThePerspectiveSwingsThroughTheFullBox) {
    // One time on each side of the middle, because the path has two halves: the top edge opens to
    // the full box by 0.5, and then the bottom edge closes.
    for (const float t : {0.25f, 0.75f}) {
        SCOPED_TRACE(t);
        checkKeyFrames<PERSPECTIVE_EFFECT>(
            [](PERS_OBJECT_FILE*) {
                auto* p = new PERSPECTIVE_EFFECT;
                p->setAmount(20, true);
                return p;
            },
            [](PERS_OBJECT* object) { dynamic_cast<PERSPECTIVE_EFFECT*>(object)->setAmount(-20, true); },
            [t](PERSPECTIVE_EFFECT* p, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
                EXPECT_TRUE(p->interpolateObjects(&from, &to, t));
                if (t < 0.5f) {
                    // At 0.25 the first half is half done, so the top inset of 0.2 has shrunk to
                    // 0.1. Mixing the two versions directly would give 0.15 here and would already
                    // have drawn in the bottom corners.
                    EXPECT_NEAR(p->viewCorner(0).x, 0.1f, 1e-6);
                    EXPECT_NEAR(p->viewCorner(1).x, 0.9f, 1e-6);
                    EXPECT_EQ(p->viewCorner(2).x, 1.0f) << "the bottom as it was";
                    EXPECT_EQ(p->viewCorner(3).x, 0.0f);
                } else {
                    EXPECT_EQ(p->viewCorner(0).x, 0.0f);
                    EXPECT_EQ(p->viewCorner(1).x, 1.0f);
                    // At 0.75 the second half is half done: the bottom inset has grown from 0 to
                    // 0.1 of its final 0.2, while the top stays at full width.
                    EXPECT_NEAR(p->viewCorner(3).x, 0.1f, 1e-6);
                    EXPECT_NEAR(p->viewCorner(2).x, 0.9f, 1e-6);
                }
            });
        // The next pass writes files of the same names, so this pass removes its own.
        std::filesystem::remove(pathOf("first.pof").viewString());
        std::filesystem::remove(pathOf("later.pof").viewString());
    }
}

}  // namespace
