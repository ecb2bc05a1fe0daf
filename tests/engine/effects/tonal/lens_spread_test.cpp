// A Negative through a region whose lens fades by a linear opacity spread:
// before the start line the full Negative, beyond the end line the picture
// as it was, the ramp between; the bytes of one thread over one tile for 1,
// 2 and 8 threads over tiles of 64, 96, 128 and 256.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/effects/tonal/tonal_effects.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/golden_image.h"
#include "support/graphic_test.h"
#include "support/picture_pixels.h"
#include "support/smooth_picture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t SW = 300, SH = 200;
const BBOX WHOLE(0, 0, SW - 1, SH - 1);

class LensSpreadTest : public GraphicTest {
protected:
    void SetUp() override {
        GraphicTest::SetUp();
        before_ = smoothPicture(SW, SH, RGBA8, 23);
    }
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        dropPicture();
        GraphicTest::TearDown();
    }
    void dropPicture() {
        if (picture_) {
            picture_->viewRegionLayer()->removeAllRegions(FALSE);
            picture_->setDisplayStore(nullptr);
        }
        picture_.reset();
        store_.reset();
    }
    void makePicture(std::uint32_t side) {
        dropPicture();
        store_.reset(FAST_RASTER::make("test"));
        store_->createBlank(SW, SH, RGBA8, side, side, 0);
        store_->putPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(before_.data()), FALSE);
        store_->commit();
        ASSERT_NO_FAILURE();
        picture_ = std::make_unique<PICTURE>(SW, SH);
        ASSERT_NO_FAILURE();
        picture_->setDisplayStore(store_.get());
    }
    // A Negative through a region over (30, 40)-(260, 170), faded by a
    // linear spread from (60, 100) to (240, 100) when with_spread.
    Bytes negativeThroughLens(std::int32_t threads, bool with_spread) {
        ENGINE_THREADS::setThreadCount(threads);
        store_->putPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(before_.data()), FALSE);
        store_->commit();
        REGION* r = region(40, 30, 260, 170);
        if (with_spread) {
            std::unique_ptr<OPACITY_SPREAD> spread(OPACITY_SPREAD::create(OPACITY_SPREAD::LINE_CLASS_ID, "test"));
            spread->setOpacity(1.0f, 0.0f);
            spread->setBaseline(FLOAT_POINT(60, 100), FLOAT_POINT(240, 100));
            // Attached as a stored region holds it (no current picture here).
            r->setLinkAt(REGION::SPREAD_LINK, spread.release());
        }
        picture_->viewRegionLayer()->addRegion(r, TRUE);
        FILL_INTERP fill;
        NEGATIVE_EFFECT negative;
        picture_->softCommitActiveStore();
        picture_->applyEffect(&fill, nullptr, FALSE, 0, &negative, 1.0f, 0, 0, nullptr);
        EXPECT_NO_FAILURE();
        Bytes out = pixelsOf(store_.get(), RGBA8, WHOLE);
        picture_->viewRegionLayer()->removeAllRegions(FALSE);
        return out;
    }

    // The Negative through the shown region r (the picture refilled first).
    Bytes negativeThrough(REGION* r) {
        store_->putPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(before_.data()), FALSE);
        store_->commit();
        picture_->viewRegionLayer()->addRegion(r, TRUE);
        FILL_INTERP fill;
        NEGATIVE_EFFECT negative;
        picture_->softCommitActiveStore();
        picture_->applyEffect(&fill, nullptr, FALSE, 0, &negative, 1.0f, 0, 0, nullptr);
        EXPECT_NO_FAILURE();
        Bytes out = pixelsOf(store_.get(), RGBA8, WHOLE);
        picture_->viewRegionLayer()->removeAllRegions(FALSE);
        return out;
    }
    // The coverage the region gives every pixel.
    static Bytes coverageOf(REGION* r) {
        Bytes coverage(static_cast<std::size_t>(SW) * SH, 0);
        r->initForLoadAlphas(1);
        r->loadAlphas(reinterpret_cast<char*>(coverage.data()), WHOLE, WHOLE, 1);
        r->endLoadAlphas();
        EXPECT_NO_FAILURE();
        return coverage;
    }

    Bytes before_;
    StorePtr store_;
    std::unique_ptr<PICTURE> picture_;
};

TEST_F(LensSpreadTest, ALinearSpreadFadesTheEffectTheSameForEveryTileAndThreadCount) {
    makePicture(SW);
    const Bytes plain = negativeThroughLens(1, false);
    const Bytes faded = negativeThroughLens(1, true);
    ASSERT_NO_FAILURE();
    // Inside the region: before the start line the whole Negative, beyond
    // the end line the picture as it was, between them each channel between
    // the two and falling toward the picture along the baseline.
    const auto at = [](const Bytes& b, int x, int y, int c) { return b[(static_cast<std::size_t>(y) * SW + x) * 4 + c]; };
    for (int y = 45; y <= 165; y += 10) {
        for (int c = 1; c < 4; ++c) {
            for (int x = 35; x < 60; ++x) ASSERT_EQ(at(faded, x, y, c), at(plain, x, y, c)) << x << "," << y;
            for (int x = 241; x < 256; ++x) ASSERT_EQ(at(faded, x, y, c), at(before_, x, y, c)) << x << "," << y;
            for (int x = 60; x <= 240; ++x) {
                const int lo = std::min(at(plain, x, y, c), at(before_, x, y, c));
                const int hi = std::max(at(plain, x, y, c), at(before_, x, y, c));
                ASSERT_GE(at(faded, x, y, c), lo - 1) << x << "," << y;
                ASSERT_LE(at(faded, x, y, c), hi + 1) << x << "," << y;
            }
        }
    }
    EXPECT_NE(faded, plain);
    for (std::uint32_t side : {64u, 96u, 128u, 256u}) {
        makePicture(side);
        for (std::int32_t threads : {1, 2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, tiles of " + std::to_string(side));
            const Bytes got = negativeThroughLens(threads, true);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), SW, SH, 4, 0, true),
                                    GOLDEN_VIEW::of(faded.data(), SW, SH, 4, 0, true), 0,
                                    ("lens_spread_" + std::to_string(threads) + "_" + std::to_string(side)).c_str()));
        }
    }
}

// The ramp of an opacity spread from 1 to 0, summed in extended precision
// with the float step, and the index of a pixel at distance d from the end
// line of a baseline of the given length (typed again here).
std::vector<int> typedRamp() {
    std::vector<int> ramp(256);
    long double a = 1.0L, b = 0.0L;
    const long double step = static_cast<long double>(0.003922f);
    for (int i = 0; i < 256; ++i) {
        const long double v = 255.0L * (a * 0.0L + b * 1.0L);
        ramp[static_cast<std::size_t>(i)] = v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(v);
        a -= step;
        b += step;
    }
    return ramp;
}

int typedIndex(float from_end, float length) {
    if (from_end < 0) return 0;
    if (from_end > length) return 255;
    const float v = from_end * (255.0f / length);
    return v >= 255.0f ? 255 : static_cast<int>(v);
}

// The faded lens exactly: every pixel between the picture and its Negative
// by the region's coverage scaled by the typed ramp, composited as the
// picture composites a region's pixels (truncated); the same after the region
// and its spread are turned by a quarter.
TEST_F(LensSpreadTest, TheFadedNegativeIsTheTypedRampThroughTheLensAndTurnsWithIt) {
    makePicture(128);
    const std::vector<int> ramp = typedRamp();
    const auto expected = [&](const Bytes& full, const Bytes& coverage, auto index_at) {
        Bytes out = before_;
        for (int y = 0; y < SH; ++y) {
            for (int x = 0; x < SW; ++x) {
                const std::size_t p = static_cast<std::size_t>(y) * SW + static_cast<std::size_t>(x);
                const std::uint32_t cov =
                    static_cast<std::uint32_t>(ramp[static_cast<std::size_t>(index_at(x, y))]) * coverage[p] / 255u;
                for (std::size_t k = 0; k < 4; ++k)
                    out[p * 4 + k] = static_cast<std::uint8_t>(
                        (before_[p * 4 + k] * (255 - cov) + full[p * 4 + k] * cov) / 255);
            }
        }
        return out;
    };
    // The Negative everywhere, for the pixels the lens takes fully.
    const Bytes full = negativeThrough(region(0, 0, SW, SH));
    const auto faded = [&](REGION* r) {
        std::unique_ptr<OPACITY_SPREAD> spread(OPACITY_SPREAD::create(OPACITY_SPREAD::LINE_CLASS_ID, "test"));
        spread->setOpacity(1.0f, 0.0f);
        spread->setBaseline(FLOAT_POINT(60, 100), FLOAT_POINT(240, 100));
        r->setLinkAt(REGION::SPREAD_LINK, spread.release());
        return r;
    };
    REGION* plain = region(40, 30, 260, 170);
    REGION* lens = faded(region(40, 30, 260, 170));
    ASSERT_NO_FAILURE();
    const Bytes want = expected(full, coverageOf(plain), [](int x, int) { return typedIndex(240.0f - x, 180.0f); });
    const Bytes got = negativeThrough(lens);
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), SW, SH, 4, 0, true),
                            GOLDEN_VIEW::of(want.data(), SW, SH, 4, 0, true), 0, "lens_spread_typed"));
    // A quarter turn about the baseline's middle: the baseline runs down
    // from (150, 10) to (150, 190).
    const FLOAT_POINT centre(150, 100);
    for (REGION* r : {plain, lens}) {
        r->viewShape()->rotate(1.5707964f, centre);
        r->noteShapeRotate(1.5707964f, centre);
    }
    ASSERT_NO_FAILURE();
    const Bytes turned_want =
        expected(full, coverageOf(plain), [](int, int y) { return typedIndex(190.0f - y, 180.0f); });
    const Bytes turned = negativeThrough(lens);
    EXPECT_NE(turned, got);
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(turned.data(), SW, SH, 4, 0, true),
                            GOLDEN_VIEW::of(turned_want.data(), SW, SH, 4, 0, true), 0, "lens_spread_turned"));
}

}  // namespace
