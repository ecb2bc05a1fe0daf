// Levels of the Histogram command: the tables of worked level sets, the
// validated parameter copy, the two roads on a half-transparent pixel (and
// the whole-area road on every alpha with every value), and
// the histograms the op counts over the current picture (its frame, the one
// region shown, or the refusal of two).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "engine/effects/tonal/contrast_map.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/picture_pixels.h"
#include "support/random_bytes.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using LevelsTable = std::array<std::int32_t, 256>;

// Builds the table through the static function alone, with no effect object and no initEffect, so
// the entries seen are the raw ones, before the holding to 0..255 that the per-channel tables
// show.
LevelsTable masterOf(const CONTRAST_LEVELS& set) {
    LevelsTable t{};
    CONTRAST_MAP_EFFECT::_computeLevelsTable(set, t.data());
    return t;
}

// The effect with its vector rule reachable.
class LEVELS_PROBE : public CONTRAST_MAP_EFFECT {
public:
    // Rewrites the pixels in place, so a test that needs the input afterwards keeps its own copy.
    // The count is in pixels, not bytes, and initEffect has to run first because the rule looks
    // colours up in the channel tables.
    void vectorRule(std::uint8_t* pixels, std::int32_t count) { transformRun(pixels, count, 0, 0); }
};

class ContrastMapTest : public SessionScratchTest {};

TEST_F(ContrastMapTest, WorkedLevelSetsGiveTheirTables) {
    struct Entry {
        int index;
        std::int32_t value;
    };
    // Fields of a set in order: black in, white in, midtone, black out, white out, the four levels
    // being fractions of 255. Input 0.2 to 0.6 thus ramps from 51 to 153.
    struct Case {
        const char* what;
        CONTRAST_LEVELS set;
        std::vector<Entry> entries;
    };
    // The entries pin the truncation as well as the curve. In the first set exact arithmetic gives
    // (53 - 51) x 255 / 102 = 5 at entry 53 and 255 at 153, yet the table holds 4 and 254, so
    // rearranging the float steps can break this test. Equal input ends give a step (51 up to 126,
    // 204 from 127) instead of a division by zero, and midtone 0.5 runs past 255 to 257, since the
    // master table is not held to a byte.
    const Case cases[] = {
        {"input 0.2 to 0.6",
         {0.2f, 0.6f, 1.0f, 0.0f, 1.0f},
         {{0, 0}, {51, 0}, {52, 2}, {53, 4}, {153, 254}, {154, 255}, {255, 255}}},
        {"output black = white", {0.1f, 0.7f, 2.0f, 0.4f, 0.4f}, {{0, 102}, {100, 102}, {255, 102}}},
        {"input black = white", {0.5f, 0.5f, 1.0f, 0.2f, 0.8f}, {{0, 51}, {126, 51}, {127, 204}, {255, 204}}},
        {"midtone 1.005 is linear", {0.0f, 1.0f, 1.005f, 0.0f, 1.0f}, {{1, 1}, {21, 21}, {128, 128}, {255, 255}}},
        {"midtone 2.0", {0.0f, 1.0f, 2.0f, 0.0f, 1.0f}, {{1, 2}, {21, 59}, {22, 60}, {254, 254}, {255, 254}}},
        {"midtone 0.5", {0.0f, 1.0f, 0.5f, 0.0f, 1.0f}, {{229, 114}, {230, 119}, {255, 257}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LevelsTable t = masterOf(c.set);
        for (const Entry& e : c.entries) EXPECT_EQ(t[e.index], e.value) << "entry " << e.index;
    }
    // A default set has to be neutral at every entry, or an untouched command would alter the
    // picture.
    const LevelsTable identity = masterOf(CONTRAST_LEVELS{});
    for (int i = 0; i < 256; ++i) ASSERT_EQ(identity[i], i);
}

TEST_F(ContrastMapTest, ChannelTablesAddTheirCurveAndHoldTo255) {
    CONTRAST_MAP_EFFECT effect;
    CONTRAST_MAP_PARAMS p;
    // Starts from the effect's own parameters, so the sets not changed below stay neutral and
    // channel 1 shows the master curve alone.
    effect.viewParams(&p);
    p.sets[0].midtone = 0.5f;   // master entry 255 is 257
    p.sets[2].black_out = 0.2f;  // channel 2 lifted
    effect.setParams(p);
    // The channel tables are built here from the sets, and no store is needed for that.
    effect.initEffect(nullptr, RGBA8);
    ASSERT_NO_FAILURE();
    const LevelsTable master = masterOf(p.sets[0]);
    // The channel's curve is added onto a copy of the master table that is not yet held to 255.
    // Holding comes last, after both curves are combined; doing it earlier would lose the excess
    // of entries such as 257.
    LevelsTable lifted = master;
    CONTRAST_MAP_EFFECT::_addChannelLevels(p.sets[2], lifted.data());
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(effect.viewChannelTable(1)[i], std::min(master[i], 255)) << i;
        EXPECT_EQ(effect.viewChannelTable(2)[i], std::clamp(lifted[i], 0, 255)) << i;
    }
    EXPECT_EQ(effect.viewChannelTable(1)[255], 255);
    EXPECT_EQ(effect.viewChannelTable(2)[255], 255) << "saturates";
    // Master entry 0 is 0, so what remains is the channel's own black output: 0.2 x 255 = 51.
    EXPECT_EQ(effect.viewChannelTable(2)[0], 51);
}

TEST_F(ContrastMapTest, ASetOutOfRangeIsSkippedAndTheRestCopied) {
    CONTRAST_MAP_EFFECT effect;
    CONTRAST_MAP_PARAMS p;
    effect.viewParams(&p);
    p.channel = 3;
    // One field above 1.0 rejects the whole of set 0, while the channel, set 3 and the histograms
    // from the same call are still taken.
    p.sets[0].white_in = 1.5f;
    p.sets[3].midtone = 11.0f;  // the bound itself is in range
    p.histograms.histogram(1).setCount(7, 42);
    effect.setParams(p);
    // A separate record, so the values checked can only have come out of the effect.
    CONTRAST_MAP_PARAMS back;
    effect.viewParams(&back);
    EXPECT_EQ(back.channel, 3);
    EXPECT_EQ(back.sets[0].white_in, 1.0f) << "master set kept";
    EXPECT_EQ(back.sets[3].midtone, 11.0f);
    EXPECT_EQ(back.histograms.histogram(1).count(7), 42);
    // The body holds them at their offsets.
    const std::uint8_t* body = effect.viewBody();
    EXPECT_EQ(effect.viewBodyInt32(12), 3);
    // Sets start at 16 and take 20 bytes each, five floats with the midtone third: 16 + 60 + 8 =
    // 84.
    EXPECT_EQ(effect.viewBodyFloat(16 + 20 * 3 + 8), 11.0f);
    // Five sets end at 116. Then come 4 bytes ahead of the histograms, histogram 0 with 1028 (4
    // and 256 counts of 4), and the 4 leading bytes of histogram 1, which puts its count 7 at
    // 1180.
    EXPECT_EQ(effect.viewBodyInt32(116 + 4 + 1028 + 4 + 4 * 7), 42);
    (void)body;
    effect.setToDefault();
    effect.viewParams(&back);
    EXPECT_EQ(back.channel, 0);
    EXPECT_EQ(back.sets[3].midtone, 1.0f);
    EXPECT_EQ(back.histograms.histogram(1).count(7), 42) << "histograms stay";
}

TEST_F(ContrastMapTest, TheRoadsLookUpTheHalfTransparentPixelDifferently) {
    LEVELS_PROBE effect;
    CONTRAST_MAP_PARAMS p;
    effect.viewParams(&p);
    p.sets[0].midtone = 2.0f;
    effect.setParams(p);
    StorePtr store = storeOf(1, 1, RGBA8, {128, 64, 0, 128});
    effect.initEffect(store.get(), RGBA8);
    ASSERT_NO_FAILURE();
    const std::int32_t* t = effect.viewChannelTable(1);
    std::uint8_t src[4] = {128, 64, 0, 128};
    std::uint8_t dst[4] = {9, 9, 9, 9};
    // The third argument is the row length in bytes, and the box is inclusive, so 0, 0, 0, 0 is
    // one pixel.
    effect._updatePixels(src, dst, 4, BBOX(0, 0, 0, 0));
    EXPECT_EQ(dst[0], 128);
    // The stored 64 is divided by alpha first: 64 x 255 / 128 = 127 in whole numbers.
    EXPECT_EQ(dst[1], t[127] * 128 / 255) << "index 127, premultiplied again";
    EXPECT_EQ(dst[3], t[255] * 128 / 255);
    std::uint8_t pixel[4] = {128, 64, 0, 128};
    effect.vectorRule(pixel, 1);
    EXPECT_EQ(pixel[0], 128);
    EXPECT_EQ(pixel[1], t[64]) << "index 64, as stored";
    // Guards the test itself: with a curve where both results agreed, the checks above could not
    // tell the roads apart.
    EXPECT_NE(t[64], t[127] * 128 / 255);
    // A clear pixel: zero colours on the whole-area road, unchanged on the
    // vector road.
    std::uint8_t clear_src[4] = {0, 0, 0, 0}, clear_dst[4] = {1, 1, 1, 1};
    // The destination starts at ones, so zeros prove that the clear pixel was written and not
    // skipped.
    effect._updatePixels(clear_src, clear_dst, 4, BBOX(0, 0, 0, 0));
    EXPECT_EQ(std::vector<std::uint8_t>(clear_dst, clear_dst + 4), std::vector<std::uint8_t>(4, 0));
    // Every alpha with every value on the whole-area road, as one row:
    // alpha kept, each colour T[min(v x 255 / a, 255)] x a / 255.
    std::vector<std::uint8_t> row, want, got(256 * 256 * 4);
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            // Three different colours per pixel, so a mix-up of channels shows. Many exceed their
            // alpha, which tests the hold at 255: alpha 100 with 200 gives 510, looked up at 255.
            const std::uint8_t px[4] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(v),
                                        static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2)};
            row.insert(row.end(), px, px + 4);
            want.push_back(px[0]);
            for (int c = 1; c < 4; ++c)
                want.push_back(a == 0 ? 0
                                      : static_cast<std::uint8_t>(
                                            effect.viewChannelTable(c)[std::min(px[c] * 255 / a, 255)] * a / 255));
        }
    effect._updatePixels(row.data(), got.data(), 256 * 256 * 4, BBOX(0, 0, 256 * 256 - 1, 0));
    EXPECT_EQ(got, want) << "every alpha and value";
    // The store is declared after the effect and so is destroyed before it; the buffers are
    // released while the store still exists.
    effect.releaseBuffers();
}

TEST_F(ContrastMapTest, TheOpCountsTheFrameOrTheOneRegionShown) {
    constexpr std::int32_t W = 60, H = 40;
    std::vector<std::uint8_t> pixels = opaqueArgb(randomBytes(std::size_t{W} * H * 4, 19));
    StorePtr display = storeOf(W, H, RGBA8, pixels);
    PICTURE picture(W, H);
    picture.setDisplayStore(display.get());
    CONTRAST_MAP_OP op;
    ASSERT_NO_FAILURE();
    const HISTOGRAM_ARRAY* shown = nullptr;
    op.view(&shown, TRUE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(shown, nullptr) << "no current picture: the stored histograms";
    EXPECT_EQ(*shown, HISTOGRAM_ARRAY());
    session_->setCurrentPicture(&picture);

    const auto countBox = [&](const BBOX& box) {
        HISTOGRAM_ARRAY out;
        // Box edges are inclusive, hence W - 1 and H - 1 for the whole frame.
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x)
                out.countPixels(&pixels[(static_cast<std::size_t>(y) * W + x) * 4], 1, RGBA8);
        return out;
    };
    op.view(&shown, TRUE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(*shown, countBox(BBOX(0, 0, W - 1, H - 1))) << "the whole picture";

    std::unique_ptr<RECTANGLE> first(RECTANGLE::create(LONG_POINT(4, 3), LONG_POINT(40, 30)));
    std::unique_ptr<RECTANGLE> second(RECTANGLE::create(LONG_POINT(30, 20), LONG_POINT(56, 38)));
    std::unique_ptr<REGION> region_a(REGION::create(first.get(), "test"));
    std::unique_ptr<REGION> region_b(REGION::create(second.get(), "test"));
    picture.viewRegionLayer()->addRegion(region_a.get(), FALSE);
    ASSERT_NO_FAILURE();
    op.view(&shown, TRUE);
    ASSERT_NO_FAILURE();
    // Copied by value, because the pointer is passed to view again below and these counts are
    // compared at the end.
    const HISTOGRAM_ARRAY one = *shown;
    long total = 0;
    for (int i = 0; i < 256; ++i) total += one.histogram(0).count(i);
    EXPECT_LT(total, W * H);
    EXPECT_GT(total, 0);
    // The region's pixels: those the frame count and the region count share.
    HISTOGRAM_ARRAY inside;
    for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 0; x < W; ++x) {
            // Both edges included, this is 37 x 28 = 1036 pixels, the upper bound. The lower bound
            // of 36 x 27 = 972 leaves the region free to omit one column and one row at its
            // border.
            const bool in = x >= 4 && x <= 40 && y >= 3 && y <= 30;
            if (in) inside.countPixels(&pixels[(static_cast<std::size_t>(y) * W + x) * 4], 1, RGBA8);
        }
    long inside_total = 0;
    for (int i = 0; i < 256; ++i) inside_total += inside.histogram(0).count(i);
    EXPECT_LE(total, inside_total);
    EXPECT_GE(total, 36 * 27) << "the region's interior";

    picture.viewRegionLayer()->addRegion(region_b.get(), FALSE);
    // The refusal is expected here, so the status is read and then cleared before the next call.
    op.view(&shown, TRUE);
    EXPECT_EQ(statusCode(), -37201);
    EXPECT_STREQ(statusMessage(), "Two regions in region layer.");
    EXPECT_STREQ(statusLocation(), "CONTRAST_MAP_OP::view( HISTOGRAM *histogram_ptr )");
    clearError();
    // With FALSE the op returns what it holds without counting, so it succeeds although both
    // regions are still in the layer.
    op.view(&shown, FALSE);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(*shown, one) << "the stored histograms unchanged";

    // Locals are destroyed in reverse order, the regions before the picture, so the layer is
    // emptied first. The session outlives this picture and must not keep pointing at it.
    picture.viewRegionLayer()->removeAllRegions(FALSE);
    session_->setCurrentPicture(nullptr);
    picture.setDisplayStore(nullptr);
}

}  // namespace
