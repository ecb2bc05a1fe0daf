// Threshold: the black-and-white rule on alpha-and-grey pixels (the strict
// comparison, half-transparent and clear pixels), the histograms the
// Threshold command counts over the current picture (the whole frame, or
// every shown region, twice where two overlap) against a plain count of the
// pixels, and the effect's parameters.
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
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/random_bytes.h"
#include "support/session_test.h"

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
        fill.setGeomComp(shape);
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
};

TEST_F(ThresholdTest, GreyAboveTheThresholdTurnsWhiteAndTheAlphaStays) {
    struct Case {
        std::int32_t threshold;
        std::uint8_t a, g;
        std::uint8_t want;
    };
    const Case cases[] = {
        {125, 255, 125, 0},   {125, 255, 126, 255}, {255, 255, 255, 0}, {-1, 255, 0, 255},
        {126, 128, 64, 128},  {127, 128, 64, 0},    {125, 0, 0, 0},
    };
    CONVERT_TO_BW_EFFECT effect;
    effect.initEffect(nullptr, GRAYA8);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold << " " << int(c.a) << " " << int(c.g));
        effect.setThreshold(c.threshold);
        std::uint8_t pixel[2] = {c.a, c.g};
        effect.applyToPixels(pixel, 1);
        EXPECT_EQ(pixel[0], c.a);
        EXPECT_EQ(pixel[1], c.want);
    }
    // An RGBA8 pixel loses its colour: its luminance is compared.
    effect.initEffect(nullptr, RGBA8);
    effect.setThreshold(100);
    std::uint8_t colours[8] = {255, 250, 10, 10, 200, 200, 200, 200};
    effect.applyToPixels(colours, 2);
    const std::uint8_t want[8] = {255, 0, 0, 0, 200, 200, 200, 200};
    EXPECT_EQ(std::vector<std::uint8_t>(colours, colours + 8), std::vector<std::uint8_t>(want, want + 8));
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
    ASSERT_EQ(op.viewHistogram(), op.viewBwEffect());
    std::unique_ptr<RECTANGLE> frame(
        RECTANGLE::create(LONG_POINT(-1, -1), LONG_POINT(THRESH_W + 1, THRESH_H + 1)));
    ThresholdCounts want{};
    countInto(want, pixels, frame.get());
    EXPECT_EQ(countsOf(*op.viewBwEffect()), want);

    // Two overlapping regions shown: both counted, the overlap twice.
    std::unique_ptr<RECTANGLE> first(RECTANGLE::create(LONG_POINT(4, 3), LONG_POINT(40, 30)));
    std::unique_ptr<RECTANGLE> second(RECTANGLE::create(LONG_POINT(30, 20), LONG_POINT(66, 41)));
    std::unique_ptr<REGION> region_a(REGION::create(first.get(), "test"));
    std::unique_ptr<REGION> region_b(REGION::create(second.get(), "test"));
    picture.viewRegionLayer()->addRegion(region_a.get(), FALSE);
    picture.viewRegionLayer()->addRegion(region_b.get(), FALSE);
    ASSERT_NO_FAILURE();
    op.updateHistogram(TRUE);
    ASSERT_NO_FAILURE();
    ThresholdCounts both{};
    countInto(both, pixels, first.get());
    countInto(both, pixels, second.get());
    EXPECT_EQ(countsOf(*op.viewBwEffect()), both);

    // Without recounting the stored counts are handed out as they are.
    op.updateHistogram(FALSE);
    EXPECT_EQ(countsOf(*op.viewHistogram()), both);
    op.clearHistogram();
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
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<CONVERT_TO_BW_OP*>(object);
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

}  // namespace
