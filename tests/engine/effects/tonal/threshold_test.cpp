// Threshold: the black-and-white rule on every road (the strict comparison,
// the un-premultiplied grey of the whole-area road and the converter branch
// against the stored grey of the per-pixel branch, half-transparent and
// clear pixels), the whole-area road over stores of every colour kind
// against the rule typed again with the alpha kept, the histograms the
// Threshold command counts over the current picture (the whole frame, or
// every shown region, twice where two overlap) against a plain count of the
// pixels, the effect's parameters and key frames.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/effects/tonal/threshold.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/kernels_convert.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/random_bytes.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

constexpr std::int32_t THRESH_W = 70, THRESH_H = 45;
using ThresholdCounts = std::array<std::array<std::int32_t, THRESHOLD_LEVELS>, THRESHOLD_HISTOGRAMS>;

class ThresholdTest : public SessionScratchTest {
protected:
    // Premultiplied RGBA8 pixels, some clear, some opaque.
    static std::vector<std::uint8_t> thresholdPixels() {
        std::vector<std::uint8_t> out = randomBytes(std::size_t{THRESH_W} * THRESH_H * 4, 31);
        for (std::size_t p = 0; p < out.size(); p += 4) {
            const int pick = out[p] % 4;
            out[p] = pick == 0 ? 255 : pick == 1 ? 0 : out[p];
            for (int k = 1; k < 4; ++k) out[p + k] = static_cast<std::uint8_t>(out[p] ? out[p + k] % (out[p] + 1) : 0);
        }
        return out;
    }
    // The plain count: every covered pixel with alpha adds v x 255 / a of
    // each colour channel to its histogram, once per shape.
    static void countInto(ThresholdCounts& counts, const std::vector<std::uint8_t>& pixels, GEOM_COMP* shape) {
        FILL_INTERP fill;
        fill.setShape(shape);
        std::vector<std::uint8_t> cov(std::size_t{THRESH_W} * THRESH_H, 0);
        std::unique_ptr<PIX_VEC_LIST> list;
        ASSERT_TRUE(
            PICTURE::interpreterCoverage(&fill, BBOX(0, 0, THRESH_W - 1, THRESH_H - 1), cov.data(), list, "test"));
        for (std::size_t i = 0; i < cov.size(); ++i) {
            const std::uint8_t* p = &pixels[i * 4];
            if (cov[i] == 0 || p[0] == 0) continue;
            for (int j = 1; j < 4; ++j) ++counts[j - 1][p[j] * 255 / p[0]];
        }
    }
    static ThresholdCounts countsOf(const CONVERT_TO_BW_EFFECT& effect) {
        ThresholdCounts out{};
        for (int h = 0; h < THRESHOLD_HISTOGRAMS; ++h)
            for (int level = 0; level < THRESHOLD_LEVELS; ++level) out[h][level] = effect.viewCount(h, level);
        return out;
    }
    static ThresholdCounts countsOf(const HISTOGRAM_ARRAY& array) {
        ThresholdCounts out{};
        for (int h = 0; h < THRESHOLD_HISTOGRAMS; ++h)
            for (int level = 0; level < THRESHOLD_LEVELS; ++level) out[h][level] = array.histogram(h).count(level);
        return out;
    }
};

// One pixel of alpha a and stored grey g on each road: the whole-area road
// (a one-row alpha-plus-grey store) and the converter branch compare g x 255
// / a, the per-pixel branch (a one-channel scan vector, which no run
// converter turns into grey) compares g itself; white is the alpha, black 0, the
// alpha kept, a clear pixel clear.
TEST_F(ThresholdTest, EveryRoadComparesItsGreyStrictly) {
    struct Case {
        std::int32_t threshold;
        std::uint8_t a, g;
        std::uint8_t converted, per_pixel;
    };
    const Case cases[] = {
        {125, 255, 125, 0, 0},   {125, 255, 126, 255, 255}, {255, 255, 255, 0, 0},  {-1, 255, 0, 255, 255},
        {126, 128, 64, 128, 0},  {127, 128, 64, 0, 0},      {63, 128, 64, 128, 128}, {64, 128, 64, 128, 0},
        {125, 0, 0, 0, 0},       {-5, 0, 0, 0, 0},          {209, 40, 33, 40, 0},    {210, 40, 33, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << ", pixel " << int(c.a) << " " << int(c.g));
        CONVERT_TO_BW_EFFECT effect;
        effect.setThreshold(c.threshold);
        effect.initEffect(nullptr, GRAYA8);
        ASSERT_NO_FAILURE();
        // The converter branch.
        std::uint8_t grey[2] = {c.a, c.g};
        std::uint8_t out[2] = {7, 7};
        PIX_ROW scan(PIX_VEC_ROW, GRAYA8, 1, grey);
        PIX_ROW edit(PIX_VEC_ROW, GRAYA8, 1, out);
        effect._applyEffect(&scan, &edit, 1);
        EXPECT_EQ(out[0], c.a);
        EXPECT_EQ(out[1], c.converted) << "converter branch";
        // The per-pixel branch: a one-channel pixel (alpha, value), which no
        // run converter turns into grey, on a pass of that channel.
        effect.initEffect(nullptr, RED);
        std::uint8_t red[2] = {c.a, c.g};
        std::uint8_t red_out[2] = {7, 7};
        PIX_ROW red_scan(PIX_VEC_ROW, RED, 1, red);
        PIX_ROW red_edit(PIX_VEC_ROW, RED, 1, red_out);
        effect._applyEffect(&red_scan, &red_edit, 1);
        EXPECT_EQ(red_out[0], c.a);
        EXPECT_EQ(red_out[1], c.per_pixel) << "per-pixel branch";
        effect.releaseBuffers();
        // The whole-area road of a store.
        StorePtr store = storeOf(1, 1, GRAYA8, {c.a, c.g});
        store->commit();
        store->effect(BBOX(0, 0, 0, 0), &effect, 255);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pixelsOf(store.get(), GRAYA8, BBOX(0, 0, 0, 0)), (std::vector<std::uint8_t>{c.a, c.converted}))
            << "whole-area road";
    }
}

// The grey of a premultiplied pixel of a colour type, by the engine's run
// conversions (ARGB (300 R + 590 G + 110 B) / 1000).
int thresholdGreyOf(Otype type, const std::uint8_t* p) {
    if (type == RGBA8) return (300 * p[1] + 590 * p[2] + 110 * p[3]) / 1000;
    if (type == CMYKA8) return pixkern::cmykaGrayInt(p);
    return p[1];
}

// The rule typed again on a premultiplied pixel: white (grey a) when g x 255
// / a is above the threshold, black otherwise, back in the type with its
// alpha; a clear pixel clear.
std::vector<std::uint8_t> thresholdPixel(Otype type, const std::uint8_t* p, std::int32_t threshold) {
    const int b = pixBytesPerPixel[type];
    std::vector<std::uint8_t> out(static_cast<std::size_t>(b), 0);
    const int a = p[0];
    if (a == 0) return out;
    const int grey = thresholdGreyOf(type, p) * 255 / a > threshold ? a : 0;
    out[0] = static_cast<std::uint8_t>(a);
    if (type == RGBA8) {
        out[1] = out[2] = out[3] = static_cast<std::uint8_t>(grey);
    } else if (type == CMYKA8) {
        const std::uint8_t ga[2] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(grey)};
        grayToCmyka(ga, out.data());
    } else {
        out[1] = static_cast<std::uint8_t>(grey);
    }
    return out;
}

// A cut-out photograph of each colour kind through the store's whole-area
// road and the vector road's converter branch: every pixel as the rule
// gives it, half-transparent pixels keeping their alpha (128 stays 128).
TEST_F(ThresholdTest, TheWholeAreaRoadKeepsTheAlphaOverEveryColourKind) {
    constexpr std::int32_t w = 60, h = 40;
    for (const Otype type : {RGBA8, CMYKA8, GRAYA8}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        const int b = pixBytesPerPixel[type];
        const std::vector<std::uint8_t> before = smoothPicture(w, h, type, 17);
        for (const std::int32_t threshold : {125, 60, 200}) {
            std::vector<std::uint8_t> want(before.size());
            std::size_t partial = 0;
            for (std::size_t i = 0; i < before.size(); i += static_cast<std::size_t>(b)) {
                const std::vector<std::uint8_t> px = thresholdPixel(type, &before[i], threshold);
                std::copy(px.begin(), px.end(), want.begin() + static_cast<std::ptrdiff_t>(i));
                partial += before[i] != 0 && before[i] != 255 ? 1 : 0;
            }
            EXPECT_GT(partial, 50u);
            CONVERT_TO_BW_EFFECT effect;
            effect.setThreshold(threshold);
            EXPECT_TRUE(effect.performsWholeArea(type));
            StorePtr store = storeOf(w, h, type, before);
            store->commit();
            store->effect(BBOX(0, 0, w - 1, h - 1), &effect, 255);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(pixelsOf(store.get(), type, BBOX(0, 0, w - 1, h - 1)), want) << "whole area, " << threshold;
            // The same rows through the vector road.
            std::vector<std::uint8_t> source = before, out(before.size(), 0);
            effect.initEffect(nullptr, type);
            PIX_ROW scan(PIX_VEC_ROW, type, w * h, source.data());
            PIX_ROW edit(PIX_VEC_ROW, type, w * h, out.data());
            effect._applyEffect(&scan, &edit, w * h);
            effect.releaseBuffers();
            ASSERT_NO_FAILURE();
            EXPECT_EQ(out, want) << "vectors, " << threshold;
        }
    }
    // The other store types take the vector road.
    CONVERT_TO_BW_EFFECT effect;
    EXPECT_TRUE(effect.performsWholeArea(0));
    EXPECT_FALSE(effect.performsWholeArea(GRAY8));
    EXPECT_FALSE(effect.performsWholeArea(HSVA8));
    EXPECT_FALSE(effect.performsWholeArea(RED));
}

TEST_F(ThresholdTest, TheCommandCountsTheWholePictureOrEveryShownRegion) {
    const std::vector<std::uint8_t> pixels = thresholdPixels();
    StorePtr display = storeOf(THRESH_W, THRESH_H, RGBA8, pixels);
    PICTURE picture(THRESH_W, THRESH_H);
    picture.setDisplayStore(display.get());
    CONVERT_TO_BW_OP op;
    ASSERT_NO_FAILURE();
    op.updateHistogram(TRUE);
    EXPECT_EQ(op.viewHistogram(), nullptr) << "no current picture: nothing";
    session_->setCurrentPicture(&picture);

    // Nothing shown: the whole frame.
    op.updateHistogram(TRUE);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(op.viewHistogram(), op.viewBwEffect()->viewHistogram());
    std::unique_ptr<RECTANGLE> frame(
        RECTANGLE::create(LONG_POINT(-1, -1), LONG_POINT(THRESH_W + 1, THRESH_H + 1)));
    ThresholdCounts want{};
    countInto(want, pixels, frame.get());
    EXPECT_EQ(countsOf(*op.viewBwEffect()), want);

    // Three regions shown, two overlapping: all counted together, the
    // overlap twice, none of it the whole picture.
    std::unique_ptr<RECTANGLE> first(RECTANGLE::create(LONG_POINT(4, 3), LONG_POINT(40, 30)));
    std::unique_ptr<RECTANGLE> second(RECTANGLE::create(LONG_POINT(30, 20), LONG_POINT(66, 41)));
    std::unique_ptr<RECTANGLE> third(RECTANGLE::create(LONG_POINT(50, 2), LONG_POINT(62, 12)));
    std::unique_ptr<REGION> region_a(REGION::create(first.get(), "test"));
    std::unique_ptr<REGION> region_b(REGION::create(second.get(), "test"));
    std::unique_ptr<REGION> region_c(REGION::create(third.get(), "test"));
    picture.viewRegionLayer()->addRegion(region_a.get(), FALSE);
    picture.viewRegionLayer()->addRegion(region_b.get(), FALSE);
    picture.viewRegionLayer()->addRegion(region_c.get(), FALSE);
    ASSERT_NO_FAILURE();
    op.updateHistogram(TRUE);
    ASSERT_NO_FAILURE();
    ThresholdCounts all_three{};
    countInto(all_three, pixels, first.get());
    countInto(all_three, pixels, second.get());
    countInto(all_three, pixels, third.get());
    EXPECT_EQ(countsOf(*op.viewBwEffect()), all_three);
    EXPECT_NE(all_three, want);
    const ThresholdCounts both = all_three;

    // Without recounting the stored counts are handed out as they are.
    op.updateHistogram(FALSE);
    EXPECT_EQ(countsOf(*op.viewHistogram()), both);
    op.clearHistogram();
    EXPECT_EQ(countsOf(*op.viewBwEffect()), ThresholdCounts{});
    op.updateHistogram(FALSE);
    EXPECT_EQ(countsOf(*op.viewHistogram()), ThresholdCounts{});

    picture.viewRegionLayer()->removeAllRegions(FALSE);
    session_->setCurrentPicture(nullptr);
    picture.setDisplayStore(nullptr);
}

TEST_F(ThresholdTest, ParametersCopyAndCompareByThreshold) {
    CONVERT_TO_BW_OP op;
    GEOM_INTERP* interp = nullptr;
    std::int32_t threshold = 0;
    op.viewThreshold(&interp, &threshold);
    EXPECT_EQ(threshold, 125);
    op.setThreshold(90);
    CONVERT_TO_BW_EFFECT other;
    EXPECT_FALSE(op.viewBwEffect()->isEquivalent(&other));
    op.viewBwEffect()->copyParametersTo(&other);
    EXPECT_EQ(other.viewThreshold(), 90);
    EXPECT_TRUE(op.viewBwEffect()->isEquivalent(&other));
    BRED_OP* made = nullptr;
    op.duplicate(nullptr, &made, nullptr);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> copy(made);
    auto* bw = dynamic_cast<CONVERT_TO_BW_OP*>(made);
    ASSERT_NE(bw, nullptr);
    EXPECT_NE(bw->viewBwEffect(), op.viewBwEffect());
    bw->viewThreshold(nullptr, &threshold);
    EXPECT_EQ(threshold, 90);
    EXPECT_EQ(bw->viewKind(), 12);
}

}  // namespace

namespace {

class ThresholdFileTest : public ObjectRoundTripTest {};

// The op and its effect through an object file: the effect's body at its
// offsets (the float 1.0, the word 0, the threshold, the histograms).
TEST_F(ThresholdFileTest, TheOpAndItsEffectReadBackTheirLayout) {
    auto* op = new CONVERT_TO_BW_OP;
    ASSERT_NO_FAILURE();
    op->setThreshold(77);
    const std::vector<std::int32_t> ids = writeObjects("threshold_op.q418", {op});
    auto* loaded = readBack<CONVERT_TO_BW_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 86);
    EXPECT_EQ(storedBody(loaded).size(), 200u);
    CONVERT_TO_BW_EFFECT* effect = loaded->viewBwEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->viewClassId(), 87);
    std::vector<std::uint8_t> golden(4128, 0);
    const std::uint8_t head[] = {0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 77, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), golden.begin());
    EXPECT_EQ(storedBody(effect), golden);
}

// Key frames: thresholds 100 and 201 give 150 at 0.5 (150.5 truncated).
TEST_F(ThresholdFileTest, KeyFramesBlendTheThresholdTruncated) {
    checkKeyFrames<CONVERT_TO_BW_EFFECT>(
        [](PERS_OBJECT_FILE*) {
            auto* effect = new CONVERT_TO_BW_EFFECT;
            effect->setThreshold(100);
            return effect;
        },
        [](PERS_OBJECT* object) { static_cast<CONVERT_TO_BW_EFFECT*>(object)->setThreshold(201); },
        [&](CONVERT_TO_BW_EFFECT* effect, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            EXPECT_FALSE(effect->interpolateObjects(&to, &from, 0.5f));
            EXPECT_EQ(effect->viewThreshold(), 100);
            EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.5f));
            EXPECT_EQ(effect->viewThreshold(), 150);
        });
}

}  // namespace
