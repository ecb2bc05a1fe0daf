// The two roads of a point effect through a picture, for the tests of the
// tonal effects: a picture over a FAST_RASTER store of any tile size holding
// known pixels (committed, as what an effect reads is the committed
// version); the effect applied over the whole picture without a region
// (the whole-area road of an effect that has one), or through a rectangle
// inside a shown feathered region (the vector road, composited by the
// region's coverage); the composite a person expects, typed here; and the
// tile-parallel identity: a pass at 1, 2 and 8 threads over tiles of 64,
// 96, 128 and 256 pixels gives the bytes of one thread over one tile.
//
// Below them, in namespace point_roads, the roads of the table effects.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/framework/point_effect.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/effects/effect.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/golden_image.h"
#include "support/graphic_test.h"
#include "support/memory_pix_store.h"
#include "support/picture_pixels.h"
#include "support/smooth_picture.h"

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
    // The store road over a w x h memory store of the type holding the
    // bytes (tiles of 64): the whole-area road where the type has its
    // converters.
    static Bytes throughMemoryStore(EFFECT& effect, Otype type, const Bytes& bytes, std::int32_t w, std::int32_t h) {
        auto store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(w, h, type, 64, 64, 72.0f, nullptr, 1, FALSE, 255);
        const BBOX box(0, 0, w - 1, h - 1);
        store->putPixelBuffer(type, box, const_cast<char*>(reinterpret_cast<const char*>(bytes.data())), FALSE);
        store->effect(box, &effect, 255);
        EXPECT_NO_FAILURE();
        return pixelsOf(store.get(), type, box);
    }
    // The vector road's computation of a row of pixels: a scan vector of the
    // scan type holding them, the edit vector and the work of the work type.
    static Bytes rowThroughVectors(POINT_EFFECT& effect, Otype scan_type, const Bytes& in, Otype work) {
        const std::int32_t n = static_cast<std::int32_t>(in.size()) / pixBytesPerPixel[scan_type];
        effect.initEffect(nullptr, work);
        Bytes source = in;
        Bytes out(static_cast<std::size_t>(n) * pixBytesPerPixel[work], 0);
        PIX_ROW scan(PIX_VEC_ROW, scan_type, n, source.data());
        PIX_ROW edit(PIX_VEC_ROW, work, n, out.data());
        effect._applyEffect(&scan, &edit, n);
        effect.releaseBuffers();
        EXPECT_NO_FAILURE();
        return out;
    }
    // The same, scan and work of one type.
    static Bytes rowThroughVectors(POINT_EFFECT& effect, Otype type, const Bytes& in) {
        return rowThroughVectors(effect, type, in, type);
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

// The roads of a point effect through a picture and a store, for the tests
// of the table effects (End Points, Tone Cast, Contrast):
//  - WHOLE_AREA: PICTURE::applyEffect without a shape and without a shown
//    region (the whole-area road, the results copied as they are);
//  - WHOLE_AREA_FEATHERED: the same with a feathered region shown (the
//    results laid through the region's coverage);
//  - VECTORS_FEATHERED: through a rectangle shape inside the feathered
//    region (the pixel-vector road, tile by tile);
//  - STORE: PIX_STORE::effect over a box (the store's whole-area road).
// Over two pictures of 300 x 200: an opaque photograph-like one (smooth
// colour with a little grain, every alpha 255) and a cut-out one (the same
// kind of colour under a feathered alpha, premultiplied).
//
// REFERENCE_POINT_EFFECT runs a rule typed in a test on the same roads: on
// the whole-area roads over the raw pixels of the store's type into a
// cleared block, on the vector road over the pixels of the work type in
// place; the rule is told which. A test compares an effect with it road by
// road (the compositing of the picture is then the same on both sides), and
// the whole-area road without a region, where nothing is composited, with
// the rule applied to every pixel directly.
//
// expectThreadAndTileIdentity runs an effect made by a maker on every road
// at 1, 2 and 8 threads over tiles of 64, 96, 128 and 256 and compares each
// result with the one-thread pass over one whole-picture tile.
namespace point_roads {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::int32_t RW = 300, RH = 200;
inline const BBOX ROAD_ALL(0, 0, RW - 1, RH - 1);
inline const BBOX STORE_BOX(3, 5, 290, 196);

enum class Road { WHOLE_AREA, WHOLE_AREA_FEATHERED, VECTORS_FEATHERED, STORE };
inline constexpr Road ROADS[] = {Road::WHOLE_AREA, Road::WHOLE_AREA_FEATHERED, Road::VECTORS_FEATHERED, Road::STORE};

inline const char* roadName(Road road) {
    switch (road) {
        case Road::WHOLE_AREA:
            return "whole_area";
        case Road::WHOLE_AREA_FEATHERED:
            return "whole_area_feathered";
        case Road::VECTORS_FEATHERED:
            return "vectors_feathered";
        case Road::STORE:
            return "store";
    }
    return "";
}
inline bool isVectorRoad(Road road) { return road == Road::VECTORS_FEATHERED; }

// The opaque photograph-like picture: three smooth grey pictures as its
// red, green and blue.
inline Bytes opaquePhoto() {
    const Bytes r = smoothPicture(RW, RH, GRAY8, 3), g = smoothPicture(RW, RH, GRAY8, 41),
                b = smoothPicture(RW, RH, GRAY8, 77);
    Bytes out(static_cast<std::size_t>(RW) * RH * 4);
    for (std::size_t p = 0; p < r.size(); ++p) {
        out[p * 4] = 255;
        out[p * 4 + 1] = r[p];
        out[p * 4 + 2] = g[p];
        out[p * 4 + 3] = b[p];
    }
    return out;
}
inline Bytes cutoutPhoto() { return smoothPicture(RW, RH, RGBA8, 11); }

struct RoadPicture {
    const char* name;
    Bytes pixels;
};
inline std::vector<RoadPicture> roadPictures() { return {{"opaque", opaquePhoto()}, {"cutout", cutoutPhoto()}}; }

// A pixel rule: in (the source pixel) to out, b bytes; out holds zeros on
// the whole-area roads (block TRUE) and a copy of in on the vector road.
using PixelRule = std::function<void(const std::uint8_t* in, std::uint8_t* out, int b, bool block)>;

class REFERENCE_POINT_EFFECT : public POINT_EFFECT {
public:
    // A class id no factory makes: a pass runs on this effect alone.
    static constexpr Otype REFERENCE_CLASS_ID = 316;
    explicit REFERENCE_POINT_EFFECT(PixelRule rule)
        : POINT_EFFECT(ImplConstr::detached(REFERENCE_CLASS_ID, 12, 4)), rule_(std::move(rule)) {}
    Boolean performsWholeArea(Otype) override { return TRUE; }
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override { applyByRuns(scan, edit, count); }
    void _updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) override {
        const std::int32_t b = pixBytesPerPixel[viewSourceType()];
        for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes)
            for (std::int32_t x = box.left; x <= box.right; ++x, dst += b)
                rule_(src + static_cast<std::ptrdiff_t>(x - box.left) * b, dst, b, true);
    }

protected:
    void transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t, std::int32_t) override {
        const std::int32_t b = viewBytesPerPixel();
        std::uint8_t in[8] = {};
        for (std::int32_t i = 0; i < count; ++i) {
            std::memcpy(in, pixels + static_cast<std::ptrdiff_t>(i) * b, static_cast<std::size_t>(b));
            rule_(in, pixels + static_cast<std::ptrdiff_t>(i) * b, b, false);
        }
    }

private:
    PixelRule rule_;
};

// The rule over every pixel of an A, R, G, B picture, as the whole-area road
// without a region gives it.
inline Bytes ruleOverAll(const Bytes& before, const PixelRule& rule) {
    Bytes out(before.size(), 0);
    for (std::size_t p = 0; p < before.size(); p += 4) rule(&before[p], &out[p], 4, true);
    return out;
}

inline GOLDEN_VIEW roadView(const Bytes& bytes) { return GOLDEN_VIEW::of(bytes.data(), RW, RH, 4, 0, true); }

class PointEffectRoadsTest : public GraphicTest {
protected:
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        dropRoadPicture();
        GraphicTest::TearDown();
    }
    void dropRoadPicture() {
        if (road_picture_) {
            road_picture_->viewRegionLayer()->removeAllRegions(FALSE);
            road_picture_->setDisplayStore(nullptr);
        }
        road_picture_.reset();
        road_store_.reset();
    }
    // The pixels in a committed store of tiles tw x th, shown by a new
    // picture.
    void makeRoadPicture(const Bytes& pixels, std::uint32_t tw, std::uint32_t th) {
        dropRoadPicture();
        road_store_.reset(FAST_RASTER::make("roads"));
        road_store_->createBlank(RW, RH, RGBA8, tw, th, 0);
        road_store_->putPixelBuffer(RGBA8, ROAD_ALL, const_cast<char*>(reinterpret_cast<const char*>(pixels.data())),
                                    FALSE);
        road_store_->commit();
        ASSERT_NO_FAILURE();
        road_picture_ = std::make_unique<PICTURE>(RW, RH);
        ASSERT_NO_FAILURE();
        road_picture_->setDisplayStore(road_store_.get());
    }
    // One pass of the effect on the road over the pixels, in tiles tw x th at
    // the thread count; the pixels afterwards.
    Bytes runRoad(Road road, EFFECT& effect, const Bytes& pixels, std::uint32_t tw, std::uint32_t th,
                  std::int32_t threads) {
        makeRoadPicture(pixels, tw, th);
        if (::testing::Test::HasFatalFailure()) return {};
        ENGINE_THREADS::setThreadCount(threads);
        if (road == Road::STORE) {
            road_store_->effect(STORE_BOX, &effect, 255);
        } else {
            if (road != Road::WHOLE_AREA) {
                REGION* r = region(30, 40, 260, 170);
                r->setSoftEdge(12);
                road_picture_->viewRegionLayer()->addRegion(r, TRUE);
            }
            std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(17, 9), LONG_POINT(281, 187)));
            FILL_INTERP fill;
            road_picture_->softCommitActiveStore();
            road_picture_->applyEffect(&fill, isVectorRoad(road) ? shape.get() : nullptr, FALSE, 0, &effect, 1.0f, 0,
                                       0, nullptr);
        }
        EXPECT_NO_FAILURE();
        Bytes out = pixelsOf(road_store_.get(), RGBA8, ROAD_ALL);
        ENGINE_THREADS::setThreadCount(0);
        dropRoadPicture();
        return out;
    }
    // The effect against the reference rule on every road and picture; the
    // effect made anew for each pass by make. Every road must change the
    // picture when changes is set.
    void expectRoadsMatchRule(const std::function<std::unique_ptr<EFFECT>()>& make, const PixelRule& rule,
                              const std::string& name, bool changes = true) {
        for (const RoadPicture& picture : roadPictures()) {
            for (Road road : ROADS) {
                SCOPED_TRACE(std::string(picture.name) + " " + roadName(road));
                std::unique_ptr<EFFECT> effect = make();
                const Bytes got = runRoad(road, *effect, picture.pixels, 64, 64, 1);
                REFERENCE_POINT_EFFECT reference(rule);
                const Bytes want = runRoad(road, reference, picture.pixels, 64, 64, 1);
                if (changes) {
                    EXPECT_NE(got, picture.pixels) << "the effect changed the picture";
                }
                EXPECT_TRUE(imagesMatch(roadView(got), roadView(want), 0,
                                        (name + "_" + picture.name + "_" + roadName(road)).c_str()));
                if (road == Road::WHOLE_AREA) {
                    const Bytes direct = ruleOverAll(picture.pixels, rule);
                    EXPECT_TRUE(imagesMatch(roadView(got), roadView(direct), 0,
                                            (name + "_" + picture.name + "_direct").c_str()));
                }
            }
        }
    }
    // A fresh effect of the class (its parameters as built) leaves every
    // picture as it was on every road.
    template <class Effect>
    void expectFreshLeavesRoadsAlone(const std::string& what) {
        for (const RoadPicture& picture : roadPictures()) {
            for (Road road : ROADS) {
                SCOPED_TRACE(std::string(picture.name) + " " + roadName(road) + " " + what);
                Effect fresh;
                EXPECT_EQ(runRoad(road, fresh, picture.pixels, 64, 64, 1), picture.pixels);
            }
        }
    }
    // Every road at 1, 2 and 8 threads over tiles of 64, 96, 128 and 256
    // against one thread over one tile.
    void expectThreadAndTileIdentity(const std::function<std::unique_ptr<EFFECT>()>& make, const std::string& name) {
        for (const RoadPicture& picture : roadPictures()) {
            for (Road road : ROADS) {
                SCOPED_TRACE(std::string(picture.name) + " " + roadName(road));
                std::unique_ptr<EFFECT> one = make();
                const Bytes reference = runRoad(road, *one, picture.pixels, RW, RH, 1);
                ASSERT_NE(reference, picture.pixels) << "the effect changed the picture";
                for (std::uint32_t side : effect_roads::TILE_SIDES) {
                    for (std::int32_t threads : effect_roads::THREAD_COUNTS) {
                        SCOPED_TRACE(std::to_string(threads) + " threads, tiles of " + std::to_string(side));
                        std::unique_ptr<EFFECT> effect = make();
                        const Bytes got = runRoad(road, *effect, picture.pixels, side, side, threads);
                        EXPECT_TRUE(imagesMatch(roadView(got), roadView(reference), 0,
                                                (name + "_" + picture.name + "_" + roadName(road) + "_" +
                                                 std::to_string(threads) + "_" + std::to_string(side))
                                                    .c_str()));
                    }
                }
            }
        }
    }

    StorePtr road_store_;
    std::unique_ptr<PICTURE> road_picture_;
};

}  // namespace point_roads
