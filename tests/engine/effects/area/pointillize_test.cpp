// Pointillize: the dots against the effect typed again from one state
// (store kinds, point sizes, densities, variances, boxes), the discs of the
// small sizes, a density too low for a dot, the draws of a variance of 0,
// clear pixels, the reach of the output, the same pixels at every thread
// count, the generator carried on by the session's effect and replayed by a
// recorded copy before and after a file, the operation's rules and key
// frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "area_stores.h"
#include "engine/effects/area/pointillize.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/duplicated.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/pointillize_reference.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using PoBytes = std::vector<std::uint8_t>;

constexpr std::int32_t PO_W = 90, PO_H = 70;

PoBytes pointillizedStore(POINTILLIZE_EFFECT& effect, Otype type, const PoBytes& before, const BBOX& box,
                          std::uint32_t side) {
    return area_stores::effectThroughStore(effect, PO_W, PO_H, type, before, box, side);
}

// The effect's background as one pixel of the type (red, new).
pointillize_reference::Settings settingsOf(POINTILLIZE_EFFECT& effect, Otype type, std::uint32_t side) {
    pointillize_reference::Settings s;
    s.point_size = effect.viewPointSize();
    s.density = effect.viewDensity();
    s.variance = effect.viewColorVariance();
    std::uint8_t* value = nullptr;
    effect.viewBackgroundColor()->viewValue(type, &value);
    std::copy(value, value + pixBytesPerPixel[type], s.background);
    s.tile_w = s.tile_h = static_cast<std::int32_t>(side);
    return s;
}

pointillize_reference::Outcome referenceOf(POINTILLIZE_EFFECT& effect, Otype type, const PoBytes& before,
                                           const BBOX& box, std::uint32_t side, std::uint32_t state) {
    const pointillize_reference::Picture picture{PO_W, PO_H, pixBytesPerPixel[type], type != GRAY8, before};
    return pointillize_reference::pointillize(picture, {box.top, box.left, box.right, box.bottom},
                                              settingsOf(effect, type, side), state);
}

testing::AssertionResult sameDots(const PoBytes& got, const PoBytes& want, Otype type, const std::string& name) {
    return area_stores::samePixels(got, want, PO_W, PO_H, type, name);
}

// The state k draws after s.
std::uint32_t drawsAfter(std::uint32_t s, std::uint64_t k) {
    for (std::uint64_t i = 0; i < k; ++i) s = s * 1664525u + 1013904223u;
    return s;
}

class PointillizeTest : public SessionScratchTest {
protected:
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        SessionScratchTest::TearDown();
    }
};

TEST_F(PointillizeTest, DotsMatchTheEffectTypedAgain) {
    struct Case {
        const char* name;
        Otype type;
        std::int32_t size, density;
        float variance;
        BBOX box;
        std::uint32_t side;
        std::uint32_t state;
    };
    const BBOX all(0, 0, PO_W - 1, PO_H - 1);
    const Case cases[] = {
        {"argb_new", RGBA8, 3, 100, 10.0f, all, 32, 0},
        {"argb_inner_box", RGBA8, 5, 100, 10.0f, BBOX(7, 9, 80, 61), 32, 0x9e3779b9u},
        {"argb_size_one", RGBA8, 1, 60, 4.0f, BBOX(3, 4, 50, 40), 16, 7},
        {"argb_size_two", RGBA8, 2, 100, 0.0f, all, 16, 11},
        {"argb_large_dense", RGBA8, 9, 400, 30.0f, all, 32, 12345},
        {"argb_even_size", RGBA8, 6, 150, 128.0f, BBOX(0, 5, 85, 69), 24, 3},
        {"grey_alpha", GRAYA8, 4, 100, 10.0f, all, 32, 5},
        {"cmyk", CMYKA8, 5, 80, 20.0f, BBOX(10, 0, PO_W - 1, 55), 32, 99},
        {"grey_one_byte", GRAY8, 4, 120, 10.0f, all, 16, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PoBytes before = smoothPicture(PO_W, PO_H, c.type, 13);
        POINTILLIZE_EFFECT effect;
        effect.setPointSize(c.size);
        effect.setDensity(c.density);
        effect.setColorVariance(c.variance);
        effect.setRandomState(c.state);
        const PoBytes got = pointillizedStore(effect, c.type, before, c.box, c.side);
        ASSERT_NO_FAILURE();
        const pointillize_reference::Outcome want = referenceOf(effect, c.type, before, c.box, c.side, c.state);
        EXPECT_TRUE(sameDots(got, want.px, c.type, std::string("pointillize_") + c.name));
        EXPECT_NE(got, before);
        EXPECT_GT(want.dots_painted, 5);
        EXPECT_EQ(effect.viewRandomState(), want.state) << "the draws of the pass";
        EXPECT_EQ(effect.viewRecordedState(), c.state) << "the pass records where it started";
    }
}

// Size 1 is a single cell, size 2 a 2 x 2 square, 3 a plus, 5 and 4 the
// round discs of the rule; a size below 1 after scaling is one cell.
TEST_F(PointillizeTest, TheDiscsOfTheSmallSizes) {
    struct Case {
        std::int32_t size;
        std::vector<std::uint8_t> disc;
    };
    const Case cases[] = {
        {1, {1}},
        {0, {1}},
        {2, {1, 1, 1, 1}},
        {3, {0, 1, 0, 1, 1, 1, 0, 1, 0}},
        {4, {0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0}},
        {5, {0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0}},
    };
    const PoBytes before = smoothPicture(PO_W, PO_H, RGBA8, 2);
    StorePtr store = area_stores::committedStore(PO_W, PO_H, RGBA8, before, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        POINTILLIZE_EFFECT effect;
        effect.setPointSize(c.size);
        effect.initEffect(store.get(), RGBA8);
        effect.setAttributes(BBOX(0, 0, 40, 40), BBOX(), FALSE, FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(effect.viewDisc(), c.disc);
        EXPECT_EQ(effect.viewDotArea(), static_cast<std::uint32_t>(std::count(c.disc.begin(), c.disc.end(), 1)));
        EXPECT_EQ(effect.viewTileRows(), 3);
        EXPECT_EQ(effect.viewTileColumns(), 3);
        effect.releaseBuffers();
    }
}

// Size 8 (a disc of 52 cells) over tiles of 32: density 5 gives 51 / 52 = 0
// dots, so the box shows only the background (no draw made), where the
// source is not clear (its alpha, each colour at most the alpha); density 6
// gives one dot a tile.
TEST_F(PointillizeTest, BelowOneDotATileShowsOnlyTheBackground) {
    const BBOX box(4, 4, 80, 60);
    const PoBytes before = smoothPicture(PO_W, PO_H, RGBA8, 6);
    POINTILLIZE_EFFECT effect;
    effect.setPointSize(8);
    effect.setDensity(5);
    effect.setRandomState(77);
    const PoBytes got = pointillizedStore(effect, RGBA8, before, box, 32);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(effect.viewRandomState(), 77u);
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * PO_W + x) * 4;
            const std::uint8_t a = before[at];
            const std::uint8_t want[4] = {a, a, 0, 0};
            ASSERT_TRUE(std::equal(want, want + 4, got.begin() + static_cast<std::ptrdiff_t>(at))) << x << "," << y;
        }
    POINTILLIZE_EFFECT one;
    one.setPointSize(8);
    one.setDensity(6);
    one.setRandomState(77);
    pointillizedStore(one, RGBA8, before, box, 32);
    ASSERT_NO_FAILURE();
    // Two rows and three columns of tiles hold dots: one centre draw each,
    // and three colour draws for each dot that painted.
    const pointillize_reference::Outcome want = referenceOf(one, RGBA8, before, box, 32, 77);
    EXPECT_EQ(one.viewRandomState(), drawsAfter(77, 6 + 3 * static_cast<std::uint64_t>(want.dots_painted)));
}

// Variance 0 paints each dot's mean, the generator still advancing once per
// colour and painted dot; clear source pixels stay clear and a dot over
// clear pixels only paints nothing (draws no colour).
TEST_F(PointillizeTest, VarianceZeroAndClearPixels) {
    const BBOX all(0, 0, PO_W - 1, PO_H - 1);
    // Size 3 over tiles of 32: N = 1024 / 5 = 204 draws a dot tile, 3 x 3
    // dot tiles.
    const std::uint64_t centre_draws = 204 * 9;
    const PoBytes before = smoothPicture(PO_W, PO_H, RGBA8, 9);
    POINTILLIZE_EFFECT effect;
    effect.setColorVariance(0.0f);
    const PoBytes got = pointillizedStore(effect, RGBA8, before, all, 32);
    ASSERT_NO_FAILURE();
    const pointillize_reference::Outcome want = referenceOf(effect, RGBA8, before, all, 32, 0);
    EXPECT_TRUE(sameDots(got, want.px, RGBA8, "pointillize_variance_zero"));
    EXPECT_EQ(effect.viewRandomState(), drawsAfter(0, centre_draws + 3 * static_cast<std::uint64_t>(want.dots_painted)));
    std::int32_t clear = 0;
    for (std::size_t p = 0; p < before.size(); p += 4) {
        if (before[p] != 0) continue;
        ++clear;
        EXPECT_EQ(got[p] | got[p + 1] | got[p + 2] | got[p + 3], 0) << "pixel " << p / 4;
    }
    EXPECT_GT(clear, 50);

    // A clear picture: the centres are drawn, no dot paints.
    const PoBytes nothing(before.size(), 0);
    POINTILLIZE_EFFECT over_clear;
    const PoBytes clear_got = pointillizedStore(over_clear, RGBA8, nothing, all, 32);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(clear_got, nothing);
    EXPECT_EQ(over_clear.viewRandomState(), drawsAfter(0, centre_draws));
}

// The output reaches h above and to the left of the box and nothing beyond
// its right and bottom edges (the zeros of the last tiles never land).
TEST_F(PointillizeTest, TheOutputReachesHAboveAndLeftAndNothingBeyond) {
    const BBOX box(20, 25, 61, 50);
    const PoBytes before = smoothPicture(PO_W, PO_H, RGBA8, 31);
    for (std::int32_t size : {2, 5, 9}) {
        SCOPED_TRACE(size);
        const std::int32_t h = size / 2;
        POINTILLIZE_EFFECT effect;
        effect.setPointSize(size);
        const PoBytes got = pointillizedStore(effect, RGBA8, before, box, 16);
        ASSERT_NO_FAILURE();
        bool above = false, left = false;
        for (std::int32_t y = 0; y < PO_H; ++y)
            for (std::int32_t x = 0; x < PO_W; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * PO_W + x) * 4;
                const bool changed = !std::equal(got.begin() + static_cast<std::ptrdiff_t>(at),
                                                 got.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                                                 before.begin() + static_cast<std::ptrdiff_t>(at));
                if (!changed) continue;
                EXPECT_TRUE(y >= box.top - h && y <= box.bottom && x >= box.left - h && x <= box.right) << x << "," << y;
                above = above || y < box.top;
                left = left || x < box.left;
            }
        EXPECT_TRUE(above);
        EXPECT_TRUE(left);
    }
}

// A store at scale 2: point size 7 is a dot of trunc(3.5 + 0.5) = 4 store
// pixels, the box divided by 2.
TEST_F(PointillizeTest, AScaledStoreDividesThePointSizeAndTheBox) {
    const PoBytes before = smoothPicture(PO_W, PO_H, RGBA8, 23);
    StorePtr store(FAST_RASTER::make("test"));
    store->_create(PO_W * 2, PO_H * 2, RGBA8, 16, 16, 72.0f, nullptr, 2, FALSE, 0);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, PO_W * 2 - 1, PO_H * 2 - 1),
                          const_cast<char*>(reinterpret_cast<const char*>(before.data())), FALSE);
    store->commit();
    POINTILLIZE_EFFECT effect;
    effect.setPointSize(7);
    effect.setRandomState(31);
    store->effect(BBOX(12, 20, 171, 131), &effect, 255);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(effect.viewDot(), 4);
    PoBytes got(before.size());
    store->copyToPixelBuffer(RGBA8, BBOX(0, 0, PO_W * 2 - 1, PO_H * 2 - 1), reinterpret_cast<char*>(got.data()), TRUE);
    POINTILLIZE_EFFECT same_dots;
    same_dots.setPointSize(4);
    EXPECT_TRUE(sameDots(got, referenceOf(same_dots, RGBA8, before, BBOX(6, 10, 85, 65), 16, 31).px, RGBA8,
                         "pointillize_scale_2"));
}

// One thread: the same pixels and the same draws at 1, 2 and 8 threads.
TEST_F(PointillizeTest, TheSamePixelsAtEveryThreadCount) {
    const BBOX all(0, 0, PO_W - 1, PO_H - 1);
    const PoBytes before = smoothPicture(PO_W, PO_H, RGBA8, 17);
    PoBytes first;
    for (std::int32_t threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        ENGINE_THREADS::setThreadCount(threads);
        POINTILLIZE_EFFECT effect;
        effect.setPointSize(4);
        effect.setRandomState(0x51ed270bu);
        EXPECT_FALSE(effect.performsByTiles());
        const PoBytes got = pointillizedStore(effect, RGBA8, before, all, 32);
        ASSERT_NO_FAILURE();
        if (first.empty()) {
            first = got;
            EXPECT_TRUE(sameDots(got, referenceOf(effect, RGBA8, before, all, 32, 0x51ed270bu).px, RGBA8,
                                 "pointillize_threads"));
        }
        EXPECT_EQ(got, first);
    }
}

// The session's effect carries its generator on (a second pass differs);
// the recorded copy and a duplicate of it replay the pass they were
// recorded after, every time.
TEST_F(PointillizeTest, TheRecordedCopyReplaysItsPass) {
    const BBOX box(3, 2, 85, 66);
    const PoBytes before = smoothPicture(PO_W, PO_H, RGBA8, 5);
    POINTILLIZE_OP op;
    op.setPointSize(6);
    POINTILLIZE_EFFECT* session_effect = op.viewPointillizeEffect();
    ASSERT_NE(session_effect, nullptr);
    EXPECT_FALSE(session_effect->isReplaying());
    const PoBytes first = pointillizedStore(*session_effect, RGBA8, before, box, 32);
    const std::uint32_t start = session_effect->viewRandomState();
    const PoBytes performed = pointillizedStore(*session_effect, RGBA8, before, box, 32);
    ASSERT_NO_FAILURE();
    EXPECT_NE(first, performed);
    EXPECT_EQ(session_effect->viewRecordedState(), start);

    const std::unique_ptr<POINTILLIZE_OP> copy = duplicatedOp(op);
    ASSERT_NE(copy, nullptr);
    POINTILLIZE_EFFECT* recorded = copy->viewPointillizeEffect();
    ASSERT_NE(recorded, nullptr);
    EXPECT_TRUE(recorded->isReplaying());
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_TRUE(sameDots(pointillizedStore(*recorded, RGBA8, before, box, 32), performed, RGBA8, "pointillize_copy"));
    EXPECT_NE(pointillizedStore(*session_effect, RGBA8, before, box, 32), performed);

    const std::unique_ptr<POINTILLIZE_EFFECT> effect_copy = duplicatedEffect(*recorded);
    ASSERT_NE(effect_copy, nullptr);
    EXPECT_TRUE(sameDots(pointillizedStore(*effect_copy, RGBA8, before, box, 32), performed, RGBA8,
                         "pointillize_effect_copy"));
    EXPECT_TRUE(effect_copy->isEquivalent(recorded));
    RGB_COLOR blue;
    blue.setRGB(0.0f, 0.0f, 1.0f);
    effect_copy->setBackgroundColor(&blue);
    EXPECT_FALSE(effect_copy->isEquivalent(recorded)) << "another background";
    ASSERT_NE(effect_copy->viewBackgroundColor(), &blue) << "the colour is copied";
}

TEST_F(PointillizeTest, TheOperationHoldsItsParametersAndScalesThePointSize) {
    POINTILLIZE_OP op;
    EXPECT_EQ(op.viewKind(), 47);
    GEOM_INTERP* interp = nullptr;
    std::int32_t size = 0, density = 0;
    float variance = 0.0f;
    COLOR* background = nullptr;
    std::uint8_t overlap = 9;
    op.viewParameters(&interp, &size, &density, &variance, &background, &overlap);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(density, 100);
    EXPECT_EQ(variance, 10.0f);
    EXPECT_EQ(overlap, 0);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->viewClassId(), RGB_COLOR::CLASS_ID);
    float r = 0, g = 0, b = 0;
    background->getRGB(&r, &g, &b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 0.0f);
    std::int16_t margin = 7;
    op.viewEffect()->viewMargin(&margin);
    EXPECT_EQ(margin, 0);
    EXPECT_TRUE(op.dependsOnWholeRegion());
    op.setPointSize(500);
    op.viewParameters(nullptr, &size, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(size, 500) << "the setter does not clamp";
    struct ScaleCase {
        std::int32_t size;
        float sx, sy;
        std::int32_t want;
    };
    const ScaleCase scales[] = {{10, 2.0f, 2.0f, 20}, {10, 1.0005f, 0.9995f, 10}, {10, 10.0f, 10.0f, 64},
                                {3, 0.1f, 0.1f, 2},   {9, 1.5f, 2.5f, 18},         {90, 1.0f, 1.0f, 90}};
    for (const ScaleCase& c : scales) {
        SCOPED_TRACE(testing::Message() << c.size << " by " << c.sx << ", " << c.sy);
        op.setPointSize(c.size);
        op.scale(c.sx, c.sy, FLOAT_POINT(0.0f, 0.0f));
        ASSERT_NO_FAILURE();
        op.viewParameters(nullptr, &size, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(size, c.want);
    }
    // copyTo into another pointillize op: every parameter and the colour.
    POINTILLIZE_OP other;
    RGB_COLOR green;
    green.setRGB(0.0f, 1.0f, 0.0f);
    op.setBackgroundColor(&green);
    op.setDensity(300);
    op.setColorVariance(42.0f);
    op.setPointOverlap(1);
    EXPECT_FALSE(op.isEquivalent(&other));
    op.copyTo(&other);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(op.isEquivalent(&other));
    other.viewParameters(nullptr, &size, &density, &variance, &background, &overlap);
    EXPECT_EQ(density, 300);
    EXPECT_EQ(variance, 42.0f);
    EXPECT_EQ(overlap, 1);
    background->getRGB(&r, &g, &b);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(r, 0.0f);
}

// Wild stored values are held: the dot to 1024, the density to 0..1000,
// the variance to 0..10^6 (one that is no number as 0); the pixels those of
// the held values typed again.
TEST_F(PointillizeTest, WildStoredValuesRunAsTheHeldPass) {
    struct Wild {
        const char* name;
        std::int32_t size, density;
        float variance;
        std::int32_t held_size, held_density;
        float held_variance;
    } const CASES[] = {
        {"highest_density", 3, INT_MAX, 10.0f, 3, POINTILLIZE_EFFECT::DENSITY_HIGHEST, 10.0f},
        {"negative_density", 3, INT_MIN, 10.0f, 3, 0, 10.0f},
        {"highest_variance", 4, 100, 1.0e30f, 4, 100, 1.0e6f},
        {"negative_variance", 4, 100, -5.0f, 4, 100, 0.0f},
        {"variance_no_number", 4, 100, std::numeric_limits<float>::quiet_NaN(), 4, 100, 0.0f},
        {"lowest_size", INT_MIN, 100, 10.0f, 1, 100, 10.0f},
    };
    const BBOX all(0, 0, PO_W - 1, PO_H - 1);
    const PoBytes before = smoothPicture(PO_W, PO_H, RGBA8, 29);
    for (const Wild& c : CASES) {
        SCOPED_TRACE(c.name);
        POINTILLIZE_EFFECT effect;
        effect.setPointSize(c.size);
        effect.setDensity(c.density);
        effect.setColorVariance(c.variance);
        effect.setRandomState(0x5bd1e995u);
        const PoBytes got = pointillizedStore(effect, RGBA8, before, all, 32);
        ASSERT_NO_FAILURE();
        POINTILLIZE_EFFECT held;
        held.setPointSize(c.held_size);
        held.setDensity(c.held_density);
        held.setColorVariance(c.held_variance);
        const pointillize_reference::Outcome want = referenceOf(held, RGBA8, before, all, 32, 0x5bd1e995u);
        EXPECT_TRUE(sameDots(got, want.px, RGBA8, std::string("pointillize_wild_") + c.name));
        EXPECT_EQ(effect.viewRandomState(), want.state) << "the draws of the held pass";
    }
    // The highest stored size: dots of 1024 over the few tiles.
    POINTILLIZE_EFFECT huge;
    huge.setPointSize(INT_MAX);
    pointillizedStore(huge, RGBA8, before, all, 32);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(huge.viewDot(), POINTILLIZE_EFFECT::DOT_HIGHEST);
}

class PointillizeFileTest : public ObjectRoundTripTest {};

// The stored body: size, density, variance, overlap and the recorded state
// at their offsets; the background comes back with it; a loaded effect
// replays its recorded pass.
TEST_F(PointillizeFileTest, ALoadedEffectKeepsItsBodyAndBackgroundAndReplays) {
    const BBOX box(0, 0, PO_W - 1, PO_H - 1);
    const PoBytes before = smoothPicture(PO_W, PO_H, RGBA8, 19);
    auto* op = new POINTILLIZE_OP;
    op->setPointSize(5);
    op->setDensity(0x0203);
    op->setColorVariance(2.0f);
    op->setPointOverlap(1);
    RGB_COLOR colour;
    colour.setRGB(0.0f, 0.5f, 1.0f);
    op->setBackgroundColor(&colour);
    POINTILLIZE_EFFECT* effect = op->viewPointillizeEffect();
    ASSERT_NE(effect, nullptr);
    effect->setRandomState(0x01020304u);
    const PoBytes performed = pointillizedStore(*effect, RGBA8, before, box, 32);
    ASSERT_NO_FAILURE();
    const std::vector<std::int32_t> ids = writeObjects("pointillize_op.q418", {op});
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<POINTILLIZE_OP*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 178);
    POINTILLIZE_EFFECT* stored = loaded->viewPointillizeEffect();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->viewClassId(), 179);
    const std::vector<std::uint8_t> golden = {5, 0, 0, 0, 0x03, 0x02, 0, 0, 0, 0, 0, 0x40, 1, 0, 0, 0,
                                              0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(storedBody(stored), golden);
    COLOR* background = stored->viewBackgroundColor();
    ASSERT_NE(background, nullptr);
    float r = 9, g = 9, b = 9;
    background->getRGB(&r, &g, &b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_TRUE(stored->isReplaying());
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_TRUE(sameDots(pointillizedStore(*stored, RGBA8, before, box, 32), performed, RGBA8,
                             "pointillize_loaded"));
}

// A body of the older 20-byte layout (size, density, variance, overlap, no
// recorded state) with its background widens with zeros: the loaded effect
// replays from state 0, the dots typed again from state 0 at every pass.
TEST_F(PointillizeFileTest, AnOlderBodyWidensWithZerosAndReplaysFromStateZero) {
    const BBOX box(0, 0, PO_W - 1, PO_H - 1);
    const PoBytes before = smoothPicture(PO_W, PO_H, RGBA8, 19);
    auto* colour = new RGB_COLOR;
    colour->setRGB(0.0f, 0.5f, 1.0f);
    const std::int32_t id =
        writeOlderEntity("pointillize_older.q418", POINTILLIZE_EFFECT::CLASS_ID, 20,
                         StoredBytes(16).i32(0, 4).i32(4, 150).f32(8, 6.0f).byte(12, 1).bytes(), {colour});
    auto* older = readOlder<POINTILLIZE_EFFECT>(id);
    ASSERT_NE(older, nullptr);
    const std::vector<std::uint8_t> body = storedBody(older);
    ASSERT_EQ(body.size(), 20u);
    EXPECT_EQ(std::vector<std::uint8_t>(body.begin() + 16, body.end()), std::vector<std::uint8_t>(4, 0));
    EXPECT_EQ(older->viewPointSize(), 4);
    EXPECT_EQ(older->viewDensity(), 150);
    EXPECT_EQ(older->viewColorVariance(), 6.0f);
    EXPECT_EQ(older->viewPointOverlap(), 1);
    ASSERT_NE(older->viewBackgroundColor(), nullptr);
    EXPECT_TRUE(older->isReplaying());
    const pointillize_reference::Outcome want = referenceOf(*older, RGBA8, before, box, 32, 0);
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_TRUE(sameDots(pointillizedStore(*older, RGBA8, before, box, 32), want.px, RGBA8, "pointillize_older"));
}

// Key frames: size 3 and 14 give 8 at 0.5 (8.5 truncated), density 100 and
// 301 give 200, variance 10.0 and 15.0 give 12.0 (whole levels).
TEST_F(PointillizeFileTest, KeyFramesBlendTheParametersTruncated) {
    checkKeyFrames<POINTILLIZE_EFFECT>(
        [](PERS_OBJECT_FILE*) { return new POINTILLIZE_EFFECT; },
        [](PERS_OBJECT* object) {
            auto* effect = static_cast<POINTILLIZE_EFFECT*>(object);
            effect->setPointSize(14);
            effect->setDensity(301);
            effect->setColorVariance(15.0f);
        },
        [&](POINTILLIZE_EFFECT* effect, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.5f));
            EXPECT_EQ(effect->viewPointSize(), 8);
            EXPECT_EQ(effect->viewDensity(), 200);
            EXPECT_EQ(effect->viewColorVariance(), 12.0f);
        });
}

}  // namespace
