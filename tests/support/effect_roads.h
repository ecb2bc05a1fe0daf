// The two roads of a point effect through a picture, for the tests of the
// tonal effects: a picture over a FAST_RASTER store of any tile size holding
// known pixels (committed, as what an effect reads is the committed
// version); the effect applied over the whole picture without a region
// (the whole-area road of an effect that has one), or through a rectangle
// inside a shown feathered region (the vector road, composited by the
// region's coverage); the composite a person expects, typed here; and the
// tile-parallel identity: a pass at 1, 2 and 8 threads over tiles of 64,
// 96, 128 and 256 pixels gives the bytes of one thread over one tile.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/effects/effect.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/golden_image.h"
#include "support/graphic_test.h"
#include "support/picture_pixels.h"

namespace effect_roads {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::int32_t THREAD_COUNTS[] = {1, 2, 8};
inline constexpr std::uint32_t TILE_SIDES[] = {64, 96, 128, 256};

// The rectangle the vector road goes through and the feathered region shown
// around it (soft edge 12), in a picture of at least 300 x 200.
inline constexpr std::int32_t SHAPE_LEFT = 17, SHAPE_TOP = 9, SHAPE_RIGHT = 281, SHAPE_BOTTOM = 187;

class EffectRoadsTest : public GraphicTest {
protected:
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
    // A w x h picture of the type over tiles tw x th holding the bytes.
    void makePicture(const Bytes& bytes, std::int32_t w, std::int32_t h, Otype type, std::uint32_t tw,
                     std::uint32_t th) {
        dropPicture();
        w_ = w;
        h_ = h;
        type_ = type;
        store_.reset(FAST_RASTER::make("test"));
        store_->createBlank(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), type, tw, th, 0);
        refill(bytes);
        picture_ = std::make_unique<PICTURE>(w, h);
        ASSERT_NO_FAILURE();
        picture_->setDisplayStore(store_.get());
    }
    // The picture's pixels put back, committed.
    void refill(const Bytes& bytes) {
        store_->putPixelBuffer(type_, all(), const_cast<char*>(reinterpret_cast<const char*>(bytes.data())), FALSE);
        store_->commit();
        ASSERT_NO_FAILURE();
    }
    BBOX all() const { return BBOX(0, 0, w_ - 1, h_ - 1); }
    Bytes pixels() const { return pixelsOf(store_.get(), type_, all()); }
    GOLDEN_VIEW view(const Bytes& bytes) const {
        const std::int32_t b = pixBytesPerPixel[type_];
        return GOLDEN_VIEW::of(bytes.data(), w_, h_, b, 0, b == 4);
    }

    // The effect over the whole picture, no region shown.
    void applyWhole(EFFECT* effect) {
        FILL_INTERP fill;
        picture_->softCommitActiveStore();
        picture_->applyEffect(&fill, nullptr, FALSE, 0, effect, 1.0f, 0, 0, nullptr);
    }
    // The effect through the rectangle inside the shown feathered region;
    // answers the region's coverage of every pixel inside the rectangle (0
    // outside it).
    Bytes applyThroughFeatheredRegion(EFFECT* effect) {
        REGION* r = region(SHAPE_TOP - 5, SHAPE_LEFT - 5, SHAPE_RIGHT - 30, SHAPE_BOTTOM - 20);
        r->setSoftEdge(12);
        picture_->viewRegionLayer()->addRegion(r, TRUE);
        Bytes coverage(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_), 0);
        r->initForLoadAlphas(1);
        r->loadAlphas(reinterpret_cast<char*>(coverage.data()), all(), all(), 1);
        r->endLoadAlphas();
        for (std::int32_t y = 0; y < h_; ++y)
            for (std::int32_t x = 0; x < w_; ++x)
                if (x < SHAPE_LEFT || x >= SHAPE_RIGHT || y < SHAPE_TOP || y >= SHAPE_BOTTOM)
                    coverage[static_cast<std::size_t>(y) * w_ + x] = 0;
        std::unique_ptr<RECTANGLE> shape(
            RECTANGLE::create(LONG_POINT(SHAPE_LEFT, SHAPE_TOP), LONG_POINT(SHAPE_RIGHT, SHAPE_BOTTOM)));
        FILL_INTERP fill;
        picture_->softCommitActiveStore();
        picture_->applyEffect(&fill, shape.get(), FALSE, 0, effect, 1.0f, 0, 0, nullptr);
        picture_->viewRegionLayer()->removeAllRegions(FALSE);
        return coverage;
    }

    // Every byte of each pixel between the source and the effect's pixel by
    // the coverage (rounded), as the picture composites a region's pixels.
    Bytes composited(const Bytes& before, const Bytes& effected, const Bytes& coverage) const {
        const std::size_t b = static_cast<std::size_t>(pixBytesPerPixel[type_]);
        Bytes out = before;
        for (std::size_t p = 0; p < coverage.size(); ++p) {
            const std::uint32_t cov = coverage[p];
            for (std::size_t k = 0; k < b; ++k)
                out[p * b + k] = static_cast<std::uint8_t>((before[p * b + k] * (255 - cov) + effected[p * b + k] * cov + 127) / 255);
        }
        return out;
    }
    // The pixels the vector road gave against the effect's own pixels: equal
    // where the coverage is full or none, within 3 (the kernels' rounding)
    // where it is between.
    void expectComposite(const Bytes& got, const Bytes& before, const Bytes& effected, const Bytes& coverage,
                         const std::string& name) {
        const std::size_t b = static_cast<std::size_t>(pixBytesPerPixel[type_]);
        EXPECT_TRUE(imagesMatch(view(got), view(composited(before, effected, coverage)), 3, name + "_composite"));
        std::size_t full = 0, between = 0;
        for (std::size_t p = 0; p < coverage.size(); ++p) {
            if (coverage[p] != 255 && coverage[p] != 0) {
                ++between;
                continue;
            }
            full += coverage[p] == 255 ? 1 : 0;
            const Bytes& want = coverage[p] == 255 ? effected : before;
            for (std::size_t k = 0; k < b; ++k) {
                if (got[p * b + k] != want[p * b + k]) {
                    ADD_FAILURE() << name << ": pixel " << p % static_cast<std::size_t>(w_) << ", "
                                  << p / static_cast<std::size_t>(w_) << " byte " << k << " is "
                                  << int(got[p * b + k]) << ", not " << int(want[p * b + k]);
                    return;
                }
            }
        }
        EXPECT_GT(full, 1000u) << name << ": the region covers pixels fully";
        EXPECT_GT(between, 500u) << name << ": the region is feathered";
    }

    // The pass at every thread count and tile size against one thread over
    // one tile, on a picture of the bytes (each pass from them again).
    void expectEveryTilingAlike(const Bytes& before, std::int32_t w, std::int32_t h, Otype type,
                                const std::string& name, const std::function<void()>& pass) {
        const auto runAt = [&](std::int32_t threads) {
            ENGINE_THREADS::setThreadCount(threads);
            refill(before);
            pass();
            EXPECT_NO_FAILURE();
            picture_->viewRegionLayer()->removeAllRegions(FALSE);
            return pixels();
        };
        makePicture(before, w, h, type, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        const Bytes reference = runAt(1);
        EXPECT_NE(reference, before) << name << ": the pass changed the picture";
        for (std::uint32_t side : TILE_SIDES) {
            makePicture(before, w, h, type, side, side);
            for (std::int32_t threads : THREAD_COUNTS) {
                SCOPED_TRACE(name + ", " + std::to_string(threads) + " threads, tiles of " + std::to_string(side));
                const Bytes got = runAt(threads);
                EXPECT_TRUE(imagesMatch(view(got), view(reference), 0,
                                        name + "_" + std::to_string(threads) + "_" + std::to_string(side)));
            }
        }
    }

    StorePtr store_;
    std::unique_ptr<PICTURE> picture_;
    std::int32_t w_ = 0, h_ = 0;
    Otype type_ = RGBA8;
};

}  // namespace effect_roads
