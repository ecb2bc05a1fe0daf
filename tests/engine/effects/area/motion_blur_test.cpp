// Motion Blur: the kernels of the patterns and angles (axis angles, the
// diagonals and their quadrants, angles taken modulo 360, other patterns
// taken as uniform, the store's scale, a blur of no length), the product
// tables, a photograph-like picture of mixed alpha on the whole-area road
// against the sums typed again (with and without the premultiplied input),
// a flat area that never rises, the vector road's integer kernel, the
// operation's scale rules, copies, key frames, and the operation saved and
// read back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/area/motion_blur.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/area_reference.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"
#include "support/trace_motion_reference.h"
#include "area_stores.h"

namespace {

using MbBytes = std::vector<std::uint8_t>;
using trace_motion_reference::MotionKernel;

// A store of w x h store pixels at the scale (its picture w x scale wide).
StorePtr mbStore(std::int32_t w, std::int32_t h, Otype type, const MbBytes& bytes, std::int32_t scale,
                 std::uint32_t side) {
    // The store is made and filled in picture pixels, so both sides and the box's inclusive right
    // and bottom are multiplied by the scale: 8 store pixels at scale 2 make a picture 16 wide and
    // a box from 0 to 15. The bytes themselves hold w x h store pixels.
    StorePtr store(FAST_RASTER::make("test"));
    store->_create(static_cast<std::uint32_t>(w * scale), static_cast<std::uint32_t>(h * scale), type, side, side,
                   72.0f, nullptr, scale, FALSE, 0);
    // With no bytes the store is committed without any pixels put in, which is enough for the
    // tests that look at kernels and tables alone.
    if (!bytes.empty())
        store->putPixelBuffer(type, BBOX(0, 0, w * scale - 1, h * scale - 1),
                              const_cast<char*>(reinterpret_cast<const char*>(bytes.data())), FALSE);
    store->commit();
    return store;
}

// The kernel a pass of the effect builds on a store of the scale.
MotionKernel mbKernelOf(long distance, long angle, Boolean pattern, Boolean centred, std::int32_t scale = 1) {
    // The kernel comes from a real initEffect, so the angle, pattern and scale go through the
    // effect's own code. The store is a small one without picture data, since the expected kernels
    // follow from the parameters and the scale.
    MOTION_BLUR_EFFECT effect;
    effect.setParameters(distance, angle, pattern, centred);
    StorePtr store = mbStore(8, 8, RGBA8, {}, scale, 16);
    effect.initEffect(store.get(), RGBA8);
    // This has to be an EXPECT: the fatal ASSERT macros return without a value and cannot be used
    // in a function that returns a kernel.
    EXPECT_FALSE(statusFailed()) << statusMessage();
    const MOTION_BLUR_KERNEL& k = effect.viewKernel();
    // k is a reference into the effect, so the weights are copied out before the buffers are
    // released and the effect goes out of scope.
    MotionKernel out{k.width, k.height, k.hotspot.x, k.hotspot.y, k.weights};
    effect.releaseBuffers();
    return out;
}

// Pattern values over their sum, as the kernel divides them.
std::vector<float> mbOver(std::vector<float> values) {
    // The sum runs in float from first to last and each value is then divided by it. Keep this
    // order and type, because the axis kernels are compared bit for bit. Values that add up to 0
    // would divide by zero, so the case without values writes its {0.0f} directly.
    float sum = 0.0f;
    for (float v : values) sum += v;
    for (float& v : values) v /= sum;
    return values;
}

class MotionBlurTest : public SessionScratchTest {};

TEST_F(MotionBlurTest, AxisKernelsFromThePatterns) {
    // In want come the width, the height, the hotspot's x and y, then the weights row by row. For
    // the kernels one pixel wide that means from top to bottom.
    struct Case {
        const char* what;
        long distance, angle;
        Boolean pattern, centred;
        std::int32_t scale;
        MotionKernel want;
    };
    // A centred kernel has its hotspot at half the length rounded down (11 gives 5, 4 gives 2).
    // One that is not centred has it at the end with the greatest ramp weight: the last place for
    // angles 0 and 270, the first for 180. The scale divides the distance as integers, so 11 at
    // scale 2 leaves 5 values, and 1 leaves none, which gives a single weight of 0.
    const Case cases[] = {
        {"defaults: the tent over 66.5", 11, 0, FALSE, TRUE, 1,
         {11, 1, 5, 0, mbOver({1.5f, 3.5f, 5.5f, 7.5f, 9.5f, 11.5f, 9.5f, 7.5f, 5.5f, 3.5f, 1.5f})}},
        {"angle 0, not centred: the ramp reversed", 11, 0, FALSE, FALSE, 1,
         {11, 1, 10, 0, mbOver({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})}},
        {"angle 180, not centred: the ramp", 5, 180, FALSE, FALSE, 1, {5, 1, 0, 0, mbOver({5, 4, 3, 2, 1})}},
        {"angle 180, centred", 4, 180, FALSE, TRUE, 1, {4, 1, 2, 0, mbOver({1.5f, 3.5f, 3.5f, 1.5f})}},
        {"angle 90, centred tent of 5", 5, 90, FALSE, TRUE, 1, {1, 5, 0, 2, mbOver({1.5f, 3.5f, 5.5f, 3.5f, 1.5f})}},
        {"angle 270, not centred", 4, 270, FALSE, FALSE, 1, {1, 4, 0, 3, mbOver({1, 2, 3, 4})}},
        {"uniform", 3, 0, TRUE, TRUE, 1, {3, 1, 1, 0, mbOver({1, 1, 1})}},
        {"pattern 7 taken as uniform", 3, 0, 7, FALSE, 1, {3, 1, 2, 0, mbOver({1, 1, 1})}},
        {"angle 360 taken as 0", 3, 360, FALSE, FALSE, 1, {3, 1, 2, 0, mbOver({1, 2, 3})}},
        {"angle -90 taken as 270", 3, -90, TRUE, FALSE, 1, {1, 3, 0, 2, mbOver({1, 1, 1})}},
        {"distance 11 at scale 2: 5 values", 11, 0, FALSE, TRUE, 2,
         {5, 1, 2, 0, mbOver({1.5f, 3.5f, 5.5f, 3.5f, 1.5f})}},
        {"distance 1 at scale 2: no value", 1, 0, FALSE, TRUE, 2, {1, 1, 0, 0, {0.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MotionKernel got = mbKernelOf(c.distance, c.angle, c.pattern, c.centred, c.scale);
        EXPECT_EQ(got.w, c.want.w);
        EXPECT_EQ(got.h, c.want.h);
        EXPECT_EQ(got.hx, c.want.hx);
        EXPECT_EQ(got.hy, c.want.hy);
        // The vectors are compared exactly, without a tolerance, so a change in how the effect
        // adds up or divides its pattern fails here even when it moves just the last bit.
        EXPECT_EQ(got.weights, c.want.weights);
    }
}

// Angle 45, distance 10, uniform, not centred: 9 x 9 (ceil(7.07) + 1); the
// first value wholly at the top-right corner (the line drawn down-right
// from the top-left, rows reversed), hotspot (8, 0); every weight within a
// pixel of the anti-diagonal; the quadrants mirror it.
TEST_F(MotionBlurTest, DiagonalKernelsTurnIntoTheirQuadrants) {
    const MotionKernel k = mbKernelOf(10, 45, TRUE, FALSE);
    // The size is asserted because the loops below index the weights as 9 rows of 9.
    ASSERT_EQ(k.w, 9);
    ASSERT_EQ(k.h, 9);
    EXPECT_EQ(k.hx, 8);
    EXPECT_EQ(k.hy, 0);
    // Value 0 wholly there, value 1 a share (1 - 0.707)^2 of it.
    const float c = std::fabs(std::cos(45.0f * 0.017453292519943295f));
    // Weight 8 is row 0, column 8. Value 1 lies 0.707 of a pixel away from the corner along both
    // axes, so it leaves (1 - 0.707)^2, about 0.086, there. With ten uniform values the divisor is
    // 10 and the weight comes to about 0.1086.
    EXPECT_NEAR(k.weights[8], (1.0f + (1.0f - c) * (1.0f - c)) / 10.0f, 1e-6f);
    float sum = 0.0f;
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) {
            const float w = k.weights[static_cast<std::size_t>(r * 9 + c)];
            sum += w;
            // The anti-diagonal is where row + column is 8. In row 2 it passes through column 6,
            // so columns 5 to 7 may hold weight and the others must be exactly 0.
            if (w != 0.0f) EXPECT_LE(std::abs(r - (8 - c)), 1) << r << "," << c;
        }
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    // The flag rows reverses the values within each row (left to right), and columns reverses the
    // order of the rows (top to bottom). With rows set, the corner weight at row 0, column 8 moves
    // to row 0, column 0, which is where angle 135 has its hotspot.
    const auto mirrored = [](const MotionKernel& m, bool rows, bool columns) {
        std::vector<float> out(m.weights.size());
        for (int r = 0; r < m.h; ++r)
            for (int c = 0; c < m.w; ++c)
                out[static_cast<std::size_t>(r * m.w + c)] =
                    m.weights[static_cast<std::size_t>((columns ? m.h - 1 - r : r) * m.w + (rows ? m.w - 1 - c : c))];
        return out;
    };
    struct Quadrant {
        long angle;
        bool rows, columns;
        int hx, hy;
    };
    // The first three are the other quadrants. 405 and -315 are 45 a full turn up and down, so
    // they must give the unmirrored kernel with its hotspot at (8, 0).
    for (const Quadrant& q : {Quadrant{135, true, false, 0, 0}, Quadrant{225, true, true, 0, 8},
                              Quadrant{315, false, true, 8, 8}, Quadrant{405, false, false, 8, 0},
                              Quadrant{-315, false, false, 8, 0}}) {
        SCOPED_TRACE(q.angle);
        const MotionKernel got = mbKernelOf(10, q.angle, TRUE, FALSE);
        EXPECT_EQ(got.hx, q.hx);
        EXPECT_EQ(got.hy, q.hy);
        // The cosine of another quadrant's angle may differ in its last bit.
        const std::vector<float> want = mirrored(k, q.rows, q.columns);
        ASSERT_EQ(got.weights.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got.weights[i], want[i], 1e-6f) << i;
    }
    // Centring keeps the 9 x 9 size in mind but moves the hotspot to 9 / 2 = 4 on both axes.
    const MotionKernel centred = mbKernelOf(10, 45, TRUE, TRUE);
    EXPECT_EQ(centred.hx, 4);
    EXPECT_EQ(centred.hy, 4);
}

// The tables: one per non-zero element, entry v = trunc(v x w x 65536).
TEST_F(MotionBlurTest, OneProductTablePerNonZeroElement) {
    // Angle 0 gives a kernel of one row, while 45 and 200 give kernels of several rows with zero
    // elements between the others. Those make the skipping of zeros and the row part of the
    // offsets count.
    for (long angle : {0L, 45L, 200L}) {
        SCOPED_TRACE(angle);
        MOTION_BLUR_EFFECT effect;
        effect.setParameters(30, angle, FALSE, TRUE);
        StorePtr store = mbStore(8, 8, RGBA8, {}, 1, 16);
        effect.initEffect(store.get(), RGBA8);
        ASSERT_NO_FAILURE();
        // The kernel, the taps and the products all belong to the running pass, so they are read
        // before releaseBuffers below.
        const MOTION_BLUR_KERNEL& k = effect.viewKernel();
        std::vector<float> non_zero;
        std::vector<std::ptrdiff_t> offsets;
        for (int r = 0; r < k.height; ++r)
            for (int c = 0; c < k.width; ++c)
                if (float w = k.weights[static_cast<std::size_t>(r * k.width + c)]; w != 0.0f) {
                    non_zero.push_back(w);
                    // An offset is in bytes from the window's first tap position: 4 for each RGBA8
                    // column and one window stride for each row. The taps must come in the same
                    // row by row order as this walk, since they are compared by index.
                    offsets.push_back(c * 4 + r * effect.viewWindowStride());
                }
        ASSERT_EQ(effect.viewTaps().size(), non_zero.size());
        for (std::size_t t = 0; t < non_zero.size(); ++t) {
            EXPECT_EQ(effect.viewTaps()[t].offset, offsets[t]);
            // All 256 byte values are checked. The product is formed in double and cut off, not
            // rounded; a weight of 0.5 with v = 3 would give 98304. Doing it in float could change
            // the last unit.
            for (int v = 0; v < 256; ++v)
                ASSERT_EQ(effect.viewProduct(t, v),
                          static_cast<std::int32_t>(static_cast<double>(v) * static_cast<double>(non_zero[t]) * 65536.0))
                    << t << " " << v;
        }
        effect.releaseBuffers();
    }
}

// A smooth picture of mixed alpha through the whole-area road of the
// store, tiles smaller than the picture, against the sums typed again.
TEST_F(MotionBlurTest, APictureFollowsTheTableSumsOnTheWholeAreaRoad) {
    constexpr std::int32_t w = 70, h = 50;
    MbBytes pixels = smoothPicture(w, h, RGBA8, 13);
    for (std::size_t i = 0, k = 0; i < pixels.size(); i += 4, ++k) {
        // The clear case is tested first, so pixel 36, divisible by both 9 and 4, gets alpha 0 and
        // not 90. The rest are opaque.
        const int a = k % 9 == 0 ? 0 : k % 4 == 0 ? 90 : 255;
        pixels[i] = static_cast<std::uint8_t>(a);
        // Colours are held to their alpha, so that the same bytes also make a valid premultiplied
        // picture for the cases that set that flag.
        for (int c = 1; c < 4; ++c) pixels[i + c] = static_cast<std::uint8_t>(std::min<int>(pixels[i + c], a));
    }
    struct Case {
        long distance, angle;
        Boolean pattern, centred, premultiplied;
    };
    const Case cases[] = {{11, 0, FALSE, TRUE, FALSE},  {30, 45, FALSE, TRUE, FALSE}, {7, 200, FALSE, FALSE, FALSE},
                          {9, 300, TRUE, TRUE, FALSE},  {12, 90, FALSE, FALSE, FALSE}, {11, 0, FALSE, TRUE, TRUE},
                          {20, 135, TRUE, FALSE, TRUE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " at " << c.angle << " pattern " << c.pattern << " centred "
                                        << c.centred << " premultiplied " << c.premultiplied);
        // The sums typed again use the effect's own kernel. This test therefore checks the summing
        // alone; a wrong kernel shows up in the kernel tests above.
        const MotionKernel k = mbKernelOf(c.distance, c.angle, c.pattern, c.centred);
        StorePtr store = mbStore(w, h, RGBA8, pixels, 1, 16);
        MOTION_BLUR_EFFECT effect;
        effect.setParameters(c.distance, c.angle, c.pattern, c.centred);
        effect.setPremultiplied(c.premultiplied);
        store->effect(BBOX(0, 0, w - 1, h - 1), &effect, 255);
        ASSERT_NO_FAILURE();
        const MbBytes got = pixelsOf(store.get(), RGBA8, BBOX(0, 0, w - 1, h - 1));
        area_reference::Picture p{w, h, 4, pixels};
        MbBytes want;
        // For premultiplied input the expected picture is divided by its alpha, blurred, and
        // multiplied again. The order matters because each step rounds on its own.
        if (c.premultiplied) {
            p = area_reference::unpremultiplied(p);
            want = area_reference::premultiplied(trace_motion_reference::motionBlurWholeArea(p, k), 4);
        } else {
            want = trace_motion_reference::motionBlurWholeArea(p, k);
        }
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), w, h, 4, 0, true), GOLDEN_VIEW::of(want.data(), w, h, 4, 0, true),
                                0, "motion_" + std::to_string(c.distance) + "_" + std::to_string(c.angle)));
    }
}

// A flat area keeps its value up to the truncation of the products, never
// above it; a blur of no length writes nothing.
TEST_F(MotionBlurTest, AFlatAreaNeverRises) {
    constexpr std::int32_t w = 40, h = 40;
    for (int value : {1, 128, 200, 255}) {
        const MbBytes flat(static_cast<std::size_t>(w * h * 4), static_cast<std::uint8_t>(value));
        for (long angle : {0L, 33L, 90L, 181L, 359L}) {
            SCOPED_TRACE(testing::Message() << value << " at " << angle);
            const MotionKernel k = mbKernelOf(25, angle, FALSE, TRUE);
            // The sum is built as the tables build it, each product cut off before it is added.
            // Each cut loses less than one unit of 65536, so a total just short of 200 x 65536
            // shifts down to 199.
            std::int64_t sum = 0;
            for (float weight : k.weights)
                if (weight != 0.0f)
                    sum += static_cast<std::int64_t>(static_cast<double>(value) * static_cast<double>(weight) * 65536.0);
            const int want = static_cast<int>(sum >> 16);
            // These two bounds check the expected value itself: the lost fractions may cost one
            // step at most and must never add one.
            EXPECT_LE(want, value);
            EXPECT_GE(want, value - 1);
            StorePtr store = mbStore(w, h, RGBA8, flat, 1, 16);
            MOTION_BLUR_EFFECT effect;
            effect.setParameters(25, angle, FALSE, TRUE);
            store->effect(BBOX(0, 0, w - 1, h - 1), &effect, 255);
            ASSERT_NO_FAILURE();
            // Every byte is compared, those at the picture's border included, so neighbours beyond
            // the edge must not count as zeros on this road; they would darken the border.
            const MbBytes got = pixelsOf(store.get(), RGBA8, BBOX(0, 0, w - 1, h - 1));
            // An opaque neighbourhood keeps its alpha: the picture stays
            // opaque, its colours as the sums give them.
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], i % 4 == 0 && value == 255 ? 255 : want) << "byte " << i;
        }
    }
    // Distance 1 on a store at scale 2: no table, nothing written.
    const MbBytes picture = smoothPicture(16, 16, RGBA8, 2);
    // The store has 8 x 8 pixels but is addressed as a picture of 16 x 16, so the boxes below run
    // to 15.
    StorePtr store = mbStore(8, 8, RGBA8, {}, 2, 16);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, 15, 15), const_cast<char*>(reinterpret_cast<const char*>(picture.data())), FALSE);
    store->commit();
    // The state before is read back from the store, not taken from the picture, so whatever
    // putting and reading do at scale 2 is the same on both sides of the comparison.
    const MbBytes before = pixelsOf(store.get(), RGBA8, BBOX(0, 0, 15, 15));
    MOTION_BLUR_EFFECT effect;
    effect.setParameters(1, 0, FALSE, TRUE);
    store->effect(BBOX(0, 0, 15, 15), &effect, 255);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, 15, 15)), before);
}

// The vector road: the kernel as CONVOLUTION's integer kernel (zeros beyond
// the picture's edges), each of the three kinds of vectors.
TEST_F(MotionBlurTest, TheVectorRoadUsesTheKernelAsItsIntegerKernel) {
    constexpr std::int32_t w = 30, h = 22;
    const MbBytes pixels = smoothPicture(w, h, RGBA8, 21);
    for (long angle : {0L, 60L, 270L}) {
        const MotionKernel k = mbKernelOf(9, angle, FALSE, TRUE);
        const area_reference::Picture p{w, h, 4, pixels};
        // The expected picture is worked out once for each angle, and the three kinds of vectors
        // must all reproduce it: how the pixels are handed over may not change the result.
        const MbBytes want = area_reference::vectorRoad(p, area_reference::integerKernel(k.weights),
                                                        area_reference::Kernel{k.w, k.h, k.hx, k.hy}, true);
        for (auto kind : {area_stores::VECTORS::ROWS, area_stores::VECTORS::PIXELS, area_stores::VECTORS::COLUMNS}) {
            SCOPED_TRACE(testing::Message() << angle << " kind " << static_cast<int>(kind));
            StorePtr store = mbStore(w, h, RGBA8, pixels, 1, 16);
            MOTION_BLUR_EFFECT effect;
            effect.setParameters(9, angle, FALSE, TRUE);
            effect.setOwnTileBuffer(FALSE);
            const MbBytes got = area_stores::throughVectors(effect, store.get(), w, h, kind);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), w, h, 4, 0, true),
                                    GOLDEN_VIEW::of(want.data(), w, h, 4, 0, true), 0, "motion_vectors"));
        }
    }
}

TEST_F(MotionBlurTest, TheOperationScalesItsDistanceInEightBits) {
    MOTION_BLUR_OP op;
    EXPECT_EQ(op.viewKind(), 14);
    // The outputs start at values the operation should not return: a pointer that is not null,
    // angle -1 and flags of 9. The checks below then prove that viewParameters wrote each of them.
    // The pointer is never followed.
    GEOM_INTERP* interp = reinterpret_cast<GEOM_INTERP*>(1);
    long distance = 0, angle = -1;
    Boolean pattern = 9, centred = 9;
    op.viewParameters(&interp, &distance, &angle, &pattern, &centred);
    EXPECT_EQ(interp, nullptr);
    EXPECT_EQ(distance, 11);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(pattern, 0);
    EXPECT_EQ(centred, 1);
    // scaleBy doubles, kept to 8 bits: 200 gives 144.
    struct ByCase {
        long from, want;
    };
    // 128 doubles to 256, whose low 8 bits are 0, so scaleBy can leave a distance of 0.
    for (const ByCase& c : {ByCase{200, 144}, ByCase{11, 22}, ByCase{128, 0}}) {
        op.setParameters(c.from, 0, FALSE, TRUE);
        BRED_OP* replacement = nullptr;
        // Both factors passed here are 1.0 and the distance still doubles, so the doubling does
        // not come from these arguments.
        op.scaleBy(nullptr, nullptr, BBOX(), 1.0f, 1.0f, LONG_POINT(0, 0), &replacement);
        ASSERT_NO_FAILURE();
        op.viewParameters(nullptr, &distance, nullptr, nullptr, nullptr);
        EXPECT_EQ(distance, c.want) << c.from;
    }
    struct ScaleCase {
        long from;
        float sx, sy;
        long want;
    };
    // The wanted distances follow the mean of the two factors: 1.5 and 0.5 leave 10 as it is, 3.0
    // and 1.0 make it 20. A result below 1 is held at 1 (11 by 0.01), while one above 255 wraps:
    // 400 - 256 = 144.
    for (const ScaleCase& c : {ScaleCase{100, 2.0f, 2.0f, 200}, ScaleCase{200, 2.0f, 2.0f, 144},
                               ScaleCase{11, 0.01f, 0.01f, 1}, ScaleCase{11, 1.0005f, 1.0005f, 11},
                               ScaleCase{10, 1.5f, 0.5f, 10}, ScaleCase{10, 3.0f, 1.0f, 20}}) {
        op.setParameters(c.from, 0, FALSE, TRUE);
        op.scale(c.sx, c.sy, FLOAT_POINT(0.0f, 0.0f));
        ASSERT_NO_FAILURE();
        op.viewParameters(nullptr, &distance, nullptr, nullptr, nullptr);
        EXPECT_EQ(distance, c.want) << c.from << " by " << c.sx << ", " << c.sy;
    }
}

TEST_F(MotionBlurTest, CopiesAndEquivalence) {
    MOTION_BLUR_EFFECT effect, other;
    EXPECT_TRUE(effect.isEquivalent(&other));
    // 0x1FF is 511, whose low 8 bits are 255. The angle of 300 does not fit in 8 bits either, but
    // is kept whole.
    effect.setParameters(0x1FF, 300, TRUE, FALSE);
    long distance = 0, angle = 0;
    Boolean pattern = 0, centred = 0;
    effect.viewParameters(&distance, &angle, &pattern, &centred);
    EXPECT_EQ(distance, 255) << "kept to 8 bits";
    EXPECT_EQ(angle, 300);
    EXPECT_EQ(pattern, 1);
    EXPECT_EQ(centred, 0);
    EXPECT_FALSE(effect.isEquivalent(&other));
    effect.copyParametersTo(&other);
    EXPECT_TRUE(effect.isEquivalent(&other));
    // The distance is given as the 255 that was kept, so centred is the one parameter that differs
    // and the comparison has to notice it.
    other.setParameters(255, 300, TRUE, TRUE);
    EXPECT_FALSE(effect.isEquivalent(&other));
    EFFECT* copy = nullptr;
    effect.duplicate(&copy);
    ASSERT_NO_FAILURE();
    // The duplicate belongs to the caller; the pointer is taken over at once so that a failing
    // ASSERT below does not leak it.
    std::unique_ptr<EFFECT> owned(copy);
    ASSERT_NE(dynamic_cast<MOTION_BLUR_EFFECT*>(copy), nullptr);
    EXPECT_TRUE(effect.isEquivalent(copy));
}

class MotionBlurFileTest : public ObjectRoundTripTest {};

TEST_F(MotionBlurFileTest, TheOperationIsStoredAtItsOffsetsAndReadBack) {
    auto* op = new MOTION_BLUR_OP;
    op->setParameters(30, 300, TRUE, FALSE);
    const std::vector<std::int32_t> ids = writeObjects("motion_blur_op.q418", {op});
    auto* loaded = readBack<MOTION_BLUR_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 96);
    // These 200 bytes are the operation's own body. The effect is reached through the operation
    // and has a separate body, checked below.
    EXPECT_EQ(storedBody(loaded).size(), 200u);
    MOTION_BLUR_EFFECT* effect = loaded->viewMotionBlurEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->viewClassId(), 123);
    // 0x2C, 0x01 is the angle with its low byte first: 0x012C = 300. The distance 30 follows in a
    // single byte, which is why it is kept to 8 bits, and then pattern 1 and centred 0.
    const MbBytes golden = {0x2C, 0x01, 0, 0, 30, 1, 0, 0};
    EXPECT_EQ(storedBody(effect), golden);
    long distance = 0, angle = 0;
    effect->viewParameters(&distance, &angle, nullptr, nullptr);
    EXPECT_EQ(distance, 30);
    EXPECT_EQ(angle, 300);
}

// Key frames: distance 10 to 30 and angle 0 to 90 at 0.5 give 20 and 45;
// the flags round: pattern 0 to 1 gives 1, centred 1 to 0 gives 1.
TEST_F(MotionBlurFileTest, KeyFramesBlendDistanceAngleAndTheFlags) {
    // The first function makes the object with its early values, the second changes it for the
    // later version, and the third checks the blend between the two files.
    checkKeyFrames<MOTION_BLUR_EFFECT>(
        [](PERS_OBJECT_FILE*) {
            auto* effect = new MOTION_BLUR_EFFECT;
            effect->setParameters(10, 0, FALSE, TRUE);
            return effect;
        },
        [](PERS_OBJECT* object) { static_cast<MOTION_BLUR_EFFECT*>(object)->setParameters(30, 90, TRUE, FALSE); },
        [&](MOTION_BLUR_EFFECT* effect, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.5f));
            long distance = 0, angle = 0;
            Boolean pattern = 0, centred = 0;
            effect->viewParameters(&distance, &angle, &pattern, &centred);
            EXPECT_EQ(distance, 20);
            EXPECT_EQ(angle, 45);
            // Both flags lie at 0.5 between their frames, one rising and one falling, and both
            // give 1. The half is thus rounded up, not taken from the earlier or the later frame.
            EXPECT_EQ(pattern, 1);
            EXPECT_EQ(centred, 1);
            EXPECT_FALSE(effect->interpolateObjects(&to, &from, 0.5f)) << "the second version must be newer";
        });
}

}  // namespace
