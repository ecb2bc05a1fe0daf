// The blur and sharpen effects: their worked pixels (a centre among flat
// neighbours, at full resolution and at scale 2), an opaque picture staying
// opaque, both roads against the passes typed again (whole areas of every
// store type and scale, over a part of the picture in one run and by
// tiles, pixel vectors with and without a pass prepared for whole areas,
// and the picture's roads through a feathered region and over the frame), the 5 x 5 effects against their kernels also when loaded from
// a file, and their copies, duplicates and equivalence.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/area_reference.h"
#include "area_stores.h"
#include "engine/effects/area/blur_sharpen.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/golden_image.h"
#include "support/graphic_test.h"
#include "support/object_round_trip.h"
#include "support/smooth_picture.h"

namespace {

using area_reference::Kernel;
using area_reference::Picture;
using area_stores::Bytes;
using area_stores::committedStore;
using area_stores::throughVectors;
using area_stores::VECTORS;

bool sameBlurPixels(const Bytes& got, const Bytes& want, std::int32_t w, std::int32_t h, std::int32_t b,
                    const std::string& name) {
    return imagesMatch(GOLDEN_VIEW::of(got.data(), w, h, b, 0, b == 4),
                       GOLDEN_VIEW::of(want.data(), w, h, b, 0, b == 4), 0, name);
}

// One of the four 3 x 3 effects in one of its modes.
struct Variant {
    const char* name;
    bool sharpen;
    std::int32_t mode;
};
const Variant VARIANTS[] = {{"blur_1", false, 1}, {"blur_2", false, 2}, {"sharpen_1", true, 1}, {"sharpen_2", true, 2}};

std::unique_ptr<EFFECT> makeVariant(const Variant& v) {
    if (v.sharpen) {
        auto effect = std::make_unique<SHARP_3X3_EFFECT>();
        effect->setMode(v.mode);
        return effect;
    }
    auto effect = std::make_unique<BLUR_3X3_EFFECT>();
    effect->setMode(v.mode);
    return effect;
}

// The whole-area pass typed again.
Bytes wholeAreaOf(const Variant& v, const Picture& p, std::int32_t scale) {
    return v.sharpen ? area_reference::sharpen3x3(p, v.mode) : area_reference::blur3x3(p, v.mode, scale);
}

// The vector road typed again: the mode's integer kernel, the sharpen
// keeping the pixels at the edges.
Bytes vectorRoadOf(const Variant& v, const Picture& p) {
    const std::vector<float> weights =
        v.sharpen ? (v.mode == 1 ? area_reference::squareKernel(0.0f, -0.25f, 2.0f)
                                 : area_reference::squareKernel(-0.25f, -0.25f, 3.0f))
                  : (v.mode == 1 ? area_reference::squareKernel(0.0f, 0.125f, 0.5f)
                                 : area_reference::squareKernel(0.08f, 0.13f, 0.16f));
    return area_reference::vectorRoad(p, area_reference::integerKernel(weights), Kernel{}, !v.sharpen);
}

class BlurSharpenTest : public SessionScratchTest {
protected:
    // A committed store of w x h store pixels at the scale, tiles of side.
    static StorePtr scaledStore(std::int32_t w, std::int32_t h, Otype type, const Bytes& bytes, std::int32_t scale,
                                std::uint32_t side) {
        StorePtr store(FAST_RASTER::make("test"));
        store->_create(static_cast<std::uint32_t>(w * scale), static_cast<std::uint32_t>(h * scale), type, side, side,
                       72.0f, nullptr, scale, FALSE, 0);
        const BBOX box(0, 0, w * scale - 1, h * scale - 1);
        store->putPixelBuffer(type, box, const_cast<char*>(reinterpret_cast<const char*>(bytes.data())), FALSE);
        store->commit();
        return store;
    }
    // The w x h store pixels of a store at the scale.
    static Bytes storePixels(PIX_STORE* store, Otype type, std::int32_t w, std::int32_t h, std::int32_t scale) {
        Bytes out(static_cast<std::size_t>(w) * h * pixBytesPerPixel[type]);
        store->copyToPixelBuffer(type, BBOX(0, 0, w * scale - 1, h * scale - 1), reinterpret_cast<char*>(out.data()),
                                 TRUE);
        return out;
    }
};

// A centre pixel among flat neighbours, every byte alike (the alpha is
// filtered like the colours).
TEST_F(BlurSharpenTest, TheWorkedPixelsOfEachMode) {
    struct Case {
        const char* name;
        Variant variant;
        std::int32_t scale;
        std::uint8_t centre, around, expected;
    };
    const Case CASES[] = {
        {"blur 1: (100 x 4) >> 3", {"", false, 1}, 1, 100, 0, 50},
        {"blur 1 at scale 2: (100 x 12) >> 4", {"", false, 1}, 2, 100, 0, 75},
        {"blur 2 keeps flat 100", {"", false, 2}, 1, 100, 100, 100},
        {"blur 2 keeps flat 255", {"", false, 2}, 1, 255, 255, 255},
        {"blur 2 keeps flat 0", {"", false, 2}, 1, 0, 0, 0},
        {"sharpen 1: 400 - 100 is 255", {"", true, 1}, 1, 200, 100, 255},
        {"sharpen 1: 100 - 250 is 0", {"", true, 1}, 1, 50, 250, 0},
        {"sharpen 2 keeps flat 100", {"", true, 2}, 1, 100, 100, 100},
        {"sharpen 2: 3 x 100 - 400 is 0", {"", true, 2}, 1, 100, 200, 0},
    };
    constexpr std::int32_t S = 5;
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        Bytes pixels(static_cast<std::size_t>(S) * S * 4, c.around);
        for (std::size_t k = 0; k < 4; ++k) pixels[(2 * S + 2) * 4 + k] = c.centre;
        StorePtr store = scaledStore(S, S, RGBA8, pixels, c.scale, 16);
        std::unique_ptr<EFFECT> effect = makeVariant(c.variant);
        const BBOX box(0, 0, S * c.scale - 1, S * c.scale - 1);
        store->effect(box, effect.get(), 255);
        ASSERT_NO_FAILURE();
        const Bytes got = storePixels(store.get(), RGBA8, S, S, c.scale);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(got[(2 * S + 2) * 4 + k], c.expected) << "byte " << k;
    }
}

// An opaque picture stays opaque through every effect, on both roads.
TEST_F(BlurSharpenTest, AnOpaquePictureStaysOpaque) {
    constexpr std::int32_t W = 37, H = 29;
    Bytes pixels = opaqueSmoothPicture(W, H, 4);
    for (const Variant& v : VARIANTS) {
        for (bool whole : {true, false}) {
            SCOPED_TRACE(std::string(v.name) + (whole ? " whole area" : " vectors"));
            StorePtr store = committedStore(W, H, RGBA8, pixels, 16);
            std::unique_ptr<EFFECT> effect = makeVariant(v);
            Bytes got;
            if (whole) {
                store->effect(BBOX(0, 0, W - 1, H - 1), effect.get(), 255);
                got = pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1));
            } else {
                effect->setOwnTileBuffer(FALSE);
                got = throughVectors(*effect, store.get(), W, H, VECTORS::ROWS);
            }
            ASSERT_NO_FAILURE();
            std::int32_t translucent = 0;
            for (std::size_t i = 0; i < got.size(); i += 4) translucent += got[i] != 255;
            if (whole || v.sharpen) {
                EXPECT_EQ(translucent, 0);
            } else {
                // The vector road reads zeros past the picture's edges: only
                // the pixels along them lose alpha.
                for (std::int32_t y = 1; y < H - 1; ++y)
                    for (std::int32_t x = 1; x < W - 1; ++x)
                        EXPECT_EQ(got[(static_cast<std::size_t>(y) * W + x) * 4], 255) << x << "," << y;
            }
        }
    }
}

// The whole-area road on the store against the pass typed again: every
// variant on a cut-out picture of several tiles, at scales 1 and 2, in the
// store types with and without alpha.
TEST_F(BlurSharpenTest, TheWholeAreaRoadIsThePassTypedAgain) {
    constexpr std::int32_t W = 47, H = 35;
    struct Case {
        Otype type;
        std::int32_t scale;
    };
    for (const Case& c : {Case{RGBA8, 1}, Case{RGBA8, 2}, Case{RGBA8, 4}, Case{GRAYA8, 1}, Case{GRAY8, 1}}) {
        const std::int32_t b = pixBytesPerPixel[c.type];
        const Picture p{W, H, b, smoothPicture(W, H, c.type, 13)};
        for (const Variant& v : VARIANTS) {
            SCOPED_TRACE(testing::Message() << v.name << " type " << c.type << " scale " << c.scale);
            StorePtr store = scaledStore(W, H, c.type, p.px, c.scale, 16);
            std::unique_ptr<EFFECT> effect = makeVariant(v);
            const BBOX box(0, 0, W * c.scale - 1, H * c.scale - 1);
            store->effect(box, effect.get(), 255);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(sameBlurPixels(storePixels(store.get(), c.type, W, H, c.scale), wholeAreaOf(v, p, c.scale), W, H, b,
                                       std::string("whole_") + v.name));
        }
    }
}

// One effect run on a store, the store let go, then run on another store
// (as the session's effect serves one dialog preview after another): the
// second run never asks the gone store anything and gives the pixels of a
// fresh effect.
TEST_F(BlurSharpenTest, AnEffectRunsOnAStoreAfterItsLastStoreWent) {
    constexpr std::int32_t W = 23, H = 17;
    const Picture p{W, H, 4, smoothPicture(W, H, RGBA8, 5)};
    std::unique_ptr<EFFECT> effect = makeVariant(VARIANTS[0]);
    {
        StorePtr first = scaledStore(W, H, RGBA8, p.px, 1, 16);
        first->effect(BBOX(0, 0, W - 1, H - 1), effect.get(), 255);
        ASSERT_NO_FAILURE();
    }
    StorePtr second = scaledStore(W, H, RGBA8, p.px, 1, 16);
    second->effect(BBOX(0, 0, W - 1, H - 1), effect.get(), 255);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameBlurPixels(storePixels(second.get(), RGBA8, W, H, 1), wholeAreaOf(VARIANTS[0], p, 1), W, H, 4,
                               "after_a_gone_store"));
}

// A whole-area pass over a box writes the box's pixels and nothing else,
// whether it runs once over the box or tile by tile: inside, the pass typed
// again over the whole picture (the neighbours outside the box are read);
// outside, the picture as it was.
TEST_F(BlurSharpenTest, AWholeAreaPassChangesOnlyItsBox) {
    constexpr std::int32_t W = 53, H = 41;
    const Picture p{W, H, 4, smoothPicture(W, H, RGBA8, 19)};
    const BBOX BOXES[] = {BBOX(5, 3, 30, 20), BBOX(17, 18, 52, 40), BBOX(0, 0, 15, 15)};
    for (const Variant& v : VARIANTS) {
        const Bytes all = wholeAreaOf(v, p, 1);
        for (const BBOX& box : BOXES) {
            Bytes want = p.px;
            for (std::int32_t y = box.top; y <= box.bottom; ++y)
                for (std::int32_t x = box.left; x <= box.right; ++x)
                    for (std::size_t k = 0; k < 4; ++k) {
                        const std::size_t at = (static_cast<std::size_t>(y) * W + x) * 4 + k;
                        want[at] = all[at];
                    }
            for (bool by_tiles : {false, true}) {
                SCOPED_TRACE(testing::Message() << v.name << " box " << box.left << "," << box.top
                                                << (by_tiles ? " by tiles" : " in one run"));
                StorePtr store = committedStore(W, H, RGBA8, p.px, 16);
                std::unique_ptr<EFFECT> effect = makeVariant(v);
                if (by_tiles) {
                    store->effect(box, effect.get(), 255);
                } else {
                    effect->initEffect(store.get(), RGBA8);
                    effect->setAttributes(box, BBOX(), FALSE, FALSE);
                    effect->performOn(store.get());
                    effect->releaseBuffers();
                }
                ASSERT_NO_FAILURE();
                EXPECT_TRUE(sameBlurPixels(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), want, W, H, 4,
                                           std::string("box_") + v.name));
            }
        }
    }
}

// The vector road against the integer sums typed again, whether the pass
// was prepared for vectors or for whole areas (its vector state is then
// made at its first tile), for rows and single pixels.
TEST_F(BlurSharpenTest, TheVectorRoadIsTheModesIntegerKernel) {
    constexpr std::int32_t W = 41, H = 34;
    const Picture p{W, H, 4, smoothPicture(W, H, RGBA8, 21)};
    StorePtr store = committedStore(W, H, RGBA8, p.px, 16);
    for (const Variant& v : VARIANTS) {
        const Bytes want = vectorRoadOf(v, p);
        for (bool prepared_for_vectors : {true, false}) {
            for (VECTORS kind : {VECTORS::ROWS, VECTORS::PIXELS}) {
                SCOPED_TRACE(std::string(v.name) + (prepared_for_vectors ? " prepared for vectors" : " for areas") +
                             (kind == VECTORS::ROWS ? " rows" : " pixels"));
                std::unique_ptr<EFFECT> effect = makeVariant(v);
                effect->setOwnTileBuffer(prepared_for_vectors ? FALSE : TRUE);
                const Bytes got = throughVectors(*effect, store.get(), W, H, kind);
                ASSERT_NO_FAILURE();
                EXPECT_TRUE(sameBlurPixels(got, want, W, H, 4, std::string("vectors_") + v.name));
            }
        }
    }
}

// A blur that takes the vector road on a store too (the store road's vector
// pass, whose tiles read their neighbours' pinned pages).
class VectorOnlyBlur : public BLUR_3X3_EFFECT {
public:
    explicit VectorOnlyBlur(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : BLUR_3X3_EFFECT(ic) {}
    Boolean performsWholeArea(Otype) override { return FALSE; }
};

// While it lives the factory makes VectorOnlyBlurs for the blur's class id
// (the workers' copies are made that way).
class VectorOnlyBlurClass {
public:
    VectorOnlyBlurClass() {
        previous_ = PERS_CLASS_FACTORY::registerClass(
            BLUR_3X3_EFFECT::CLASS_ID,
            [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* { return new VectorOnlyBlur(ic); });
    }
    ~VectorOnlyBlurClass() { PERS_CLASS_FACTORY::registerClass(BLUR_3X3_EFFECT::CLASS_ID, previous_); }

private:
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};

// The store's vector road with a neighbourhood: at 1, 2 and 8 threads and
// tiles of 16 and 32, the integer sums typed again (the neighbours' bands
// read from the pinned previous pages).
TEST_F(BlurSharpenTest, TheStoresVectorRoadReadsThePinnedNeighbours) {
    VectorOnlyBlurClass vector_only;
    constexpr std::int32_t W = 70, H = 45;
    const Picture p{W, H, 4, smoothPicture(W, H, RGBA8, 27)};
    for (std::int32_t mode : {1, 2}) {
        const Bytes want = vectorRoadOf(Variant{"", false, mode}, p);
        for (std::uint32_t side : {16u, 32u}) {
            for (std::int32_t threads : {1, 2, 8}) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " tiles " << side << " threads " << threads);
                ENGINE_THREADS::setThreadCount(threads);
                StorePtr store = committedStore(W, H, RGBA8, p.px, side);
                VectorOnlyBlur blur;
                blur.setMode(mode);
                blur.setOwnTileBuffer(mode == 1 ? FALSE : TRUE);
                store->effect(BBOX(0, 0, W - 1, H - 1), &blur, 255);
                ASSERT_NO_FAILURE();
                EXPECT_TRUE(sameBlurPixels(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), want, W, H, 4,
                                           "store_vectors"));
            }
        }
    }
    ENGINE_THREADS::setThreadCount(0);
}

// ---------------------------------------------------------------------------
// The picture's roads

// An effect that gives every pixel of its vectors the pixel of a picture
// it holds (the reference of the vector road through a region).
class PlantedPixels : public EFFECT {
public:
    explicit PlantedPixels(const Picture& p) : EFFECT(ImplConstr::detached(EFFECT::CLASS_ID, 4, 4)), p_(p) {}
    void loadPixelData(PIX_VEC_LIST* list) override {
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        list->pushCursor();
        for (list->viewFirst(&v, &found); found && v; list->viewNext(&v, &found))
            for (std::int32_t i = 0; i < v->viewCount(); ++i)
                v->storePixelFrom(i, RGBA8, &p_.px[(static_cast<std::size_t>(v->viewY()) * p_.w + v->viewX() + i) * 4]);
        list->popCursor();
    }

private:
    const Picture& p_;
};

class BlurSharpenPictureTest : public GraphicTest {
protected:
    static constexpr std::int32_t PW = 150, PH = 110;
    void TearDown() override {
        if (picture_) {
            picture_->viewRegionLayer()->removeAllRegions(FALSE);
            picture_->setDisplayStore(nullptr);
        }
        picture_.reset();
        store_.reset();
        GraphicTest::TearDown();
    }
    // A picture showing a committed store of the pixels in tiles of 32.
    void show(const Bytes& pixels) {
        if (picture_) picture_->setDisplayStore(nullptr);
        store_ = committedStore(PW, PH, RGBA8, pixels, 32);
        picture_ = std::make_unique<PICTURE>(PW, PH);
        picture_->setDisplayStore(store_.get());
    }
    void showFeatheredRegion() {
        REGION* r = region(20, 25, 130, 95);
        r->setSoftEdge(10);
        picture_->viewRegionLayer()->addRegion(r, TRUE);
    }
    Bytes apply(EFFECT* effect, GEOM_COMP* shape, float opacity) {
        FILL_INTERP fill;
        picture_->softCommitActiveStore();
        picture_->applyEffect(&fill, shape, FALSE, 0, effect, opacity, 0, 0, nullptr);
        return pixelsOf(store_.get(), RGBA8, BBOX(0, 0, PW - 1, PH - 1));
    }

    StorePtr store_;
    std::unique_ptr<PICTURE> picture_;
};

// Through a shape and a shown feathered region the picture composites the
// effect's vectors through the region's coverage: the result is that of an
// effect handing out the vector road typed again.
TEST_F(BlurSharpenPictureTest, TheVectorRoadThroughAFeatheredRegionIsThePassTypedAgain) {
    const Picture p{PW, PH, 4, smoothPicture(PW, PH, RGBA8, 41)};
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(9, 7), LONG_POINT(141, 103)));
    for (const Variant& v : VARIANTS) {
        const Picture expected{PW, PH, 4, vectorRoadOf(v, p)};
        show(p.px);
        showFeatheredRegion();
        PlantedPixels planted(expected);
        const Bytes want = apply(&planted, shape.get(), 0.8f);
        ASSERT_NO_FAILURE();
        ASSERT_NE(want, p.px);
        for (bool prepared_for_vectors : {true, false}) {
            SCOPED_TRACE(std::string(v.name) + (prepared_for_vectors ? " prepared for vectors" : " for areas"));
            show(p.px);
            showFeatheredRegion();
            std::unique_ptr<EFFECT> effect = makeVariant(v);
            effect->setOwnTileBuffer(prepared_for_vectors ? FALSE : TRUE);
            const Bytes got = apply(effect.get(), shape.get(), 0.8f);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(sameBlurPixels(got, want, PW, PH, 4, std::string("feathered_") + v.name));
        }
    }
}

// Over the frame the whole-area road writes the pass's pixels as they are.
TEST_F(BlurSharpenPictureTest, TheWholeAreaRoadOverTheFrameIsThePassTypedAgain) {
    const Picture p{PW, PH, 4, smoothPicture(PW, PH, RGBA8, 43)};
    for (const Variant& v : VARIANTS) {
        SCOPED_TRACE(v.name);
        show(p.px);
        std::unique_ptr<EFFECT> effect = makeVariant(v);
        const Bytes got = apply(effect.get(), nullptr, 1.0f);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(sameBlurPixels(got, wholeAreaOf(v, p, 1), PW, PH, 4, std::string("frame_") + v.name));
    }
}

// ---------------------------------------------------------------------------
// The 5 x 5 effects

class FiveByFiveTest : public ObjectRoundTripTest {};

// Both 5 x 5 effects on both roads against their kernels, new and loaded
// from an object file (a loaded effect has its kernels too).
TEST_F(FiveByFiveTest, BothRoadsFollowTheKernelsAlsoWhenLoaded) {
    constexpr std::int32_t W = 43, H = 36;
    const Picture p{W, H, 4, smoothPicture(W, H, RGBA8, 33)};
    struct Case {
        const char* name;
        std::vector<float> weights;
        bool border_filter;
        std::function<EFFECT*()> make;
    };
    const Case CASES[] = {
        {"blur", area_reference::ringKernel(0.2f, 0.05f, 0.025f), true, [] { return new BLUR_5X5_EFFECT; }},
        {"sharpen", area_reference::ringKernel(2.6f, -0.1f, -0.05f), false, [] { return new SHARP_5X5_EFFECT; }},
    };
    const Kernel k{5, 5, 2, 2};
    for (const Case& c : CASES) {
        EFFECT* stored = c.make();
        const std::vector<std::int32_t> ids = writeObjects(std::string(c.name) + "_5x5.q418", {stored});
        PERS_OBJECT* object = nullptr;
        reopen()->viewObject(ids[0], &object);
        ASSERT_NO_FAILURE();
        auto* loaded = dynamic_cast<EFFECT*>(object);
        ASSERT_NE(loaded, nullptr);
        std::unique_ptr<EFFECT> fresh(c.make());
        for (EFFECT* effect : {fresh.get(), loaded}) {
            SCOPED_TRACE(std::string(c.name) + (effect == loaded ? " loaded" : " new"));
            // Whole areas, twice: the kernels stay for the next pass.
            for (int pass = 0; pass < 2; ++pass) {
                StorePtr store = committedStore(W, H, RGBA8, p.px, 16);
                effect->setOwnTileBuffer(TRUE);
                store->effect(BBOX(0, 0, W - 1, H - 1), effect, 255);
                ASSERT_NO_FAILURE();
                EXPECT_TRUE(sameBlurPixels(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)),
                                           area_reference::floatWholeArea(p, c.weights, k), W, H, 4, "whole_5x5"));
            }
            StorePtr store = committedStore(W, H, RGBA8, p.px, 16);
            for (bool prepared_for_vectors : {true, false}) {
                effect->setOwnTileBuffer(prepared_for_vectors ? FALSE : TRUE);
                const Bytes got = throughVectors(*effect, store.get(), W, H, VECTORS::ROWS);
                ASSERT_NO_FAILURE();
                EXPECT_TRUE(sameBlurPixels(
                    got, area_reference::vectorRoad(p, area_reference::integerKernel(c.weights), k, c.border_filter),
                    W, H, 4, "vectors_5x5"));
            }
        }
    }
}

// Rings whose weights have no exact 32-bit integers over one power of two
// go pixel by pixel through convolvePixel; both ways give the float sums of
// the kernel.
class OddRings : public CONVOLUTION_5X5 {
public:
    OddRings(float centre, float inner, float outer)
        : CONVOLUTION_5X5(ImplConstr::detached(BLUR_5X5_EFFECT::CLASS_ID, 4, 4), centre, inner, outer) {}
};

TEST_F(FiveByFiveTest, RingsTooFineForDoublePrecisionGoPixelByPixel) {
    struct Case {
        const char* name;
        float centre, inner, outer;
        bool exact;
    };
    const Case CASES[] = {
        {"blur", 0.2f, 0.05f, 0.025f, true},
        {"sharpen", 2.6f, -0.1f, -0.05f, true},
        {"a weight below 2^-40", 0.6f, 0.05f, 1e-12f, false},
        {"a large and a fine weight", 300.0f, 0.001f, -0.5f, false},
        {"whole numbers", 1.0f, 0.0f, -2.0f, true},
        {"thirds", 1.0f / 3.0f, 1.0f / 24.0f, 1.0f / 48.0f, true},
    };
    constexpr std::int32_t W = 29, H = 23;
    const Picture p{W, H, 4, smoothPicture(W, H, RGBA8, 9)};
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        RING_WEIGHTS weights;
        EXPECT_EQ(ringWeightsOf(c.centre, c.inner, c.outer, &weights), c.exact);
        StorePtr store = committedStore(W, H, RGBA8, p.px, 16);
        OddRings rings(c.centre, c.inner, c.outer);
        store->effect(BBOX(0, 0, W - 1, H - 1), &rings, 255);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(sameBlurPixels(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)),
                                   area_reference::floatWholeArea(p, area_reference::ringKernel(c.centre, c.inner, c.outer),
                                                                  Kernel{5, 5, 2, 2}),
                                   W, H, 4, "rings"));
    }
}

// A grey picture without alpha through the 5 x 5 whole-area road: the grey
// is filtered as its colour.
TEST_F(FiveByFiveTest, AGreyPictureIsFilteredAsItsColour) {
    constexpr std::int32_t W = 30, H = 27;
    const Picture p{W, H, 1, smoothPicture(W, H, GRAY8, 7)};
    StorePtr store = committedStore(W, H, GRAY8, p.px, 16);
    BLUR_5X5_EFFECT blur;
    store->effect(BBOX(0, 0, W - 1, H - 1), &blur, 255);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameBlurPixels(pixelsOf(store.get(), GRAY8, BBOX(0, 0, W - 1, H - 1)),
                               area_reference::floatWholeArea(p, area_reference::ringKernel(0.2f, 0.05f, 0.025f),
                                                              Kernel{5, 5, 2, 2}),
                               W, H, 1, "grey_5x5"));
}

// ---------------------------------------------------------------------------
// Copies, duplicates and equivalence

TEST_F(BlurSharpenTest, CopiesGoOnlyToTheSameClassAndEquivalenceNeedsTheSameMode) {
    BLUR_3X3_EFFECT blur;
    blur.setMode(2);
    SHARP_3X3_EFFECT sharpen;
    sharpen.setMode(7);
    BLUR_5X5_EFFECT blur5;
    SHARP_5X5_EFFECT sharpen5;
    // Into the other class: nothing changes.
    blur.copyParametersTo(&sharpen);
    EXPECT_EQ(sharpen.viewMode(), 7);
    sharpen.copyParametersTo(&blur);
    EXPECT_EQ(blur.viewMode(), 2);
    // Duplicates: the class and the mode.
    for (EFFECT* effect : std::vector<EFFECT*>{&blur, &sharpen, &blur5, &sharpen5}) {
        EFFECT* made = nullptr;
        effect->duplicate(&made);
        ASSERT_NO_FAILURE();
        std::unique_ptr<EFFECT> copy(made);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->viewClassId(), effect->viewClassId());
        EXPECT_EQ(storedBody(copy.get()), storedBody(effect));
        EXPECT_TRUE(copy->isEquivalent(effect));
        EXPECT_TRUE(effect->isEquivalent(copy.get()));
        EXPECT_EQ(copy->viewBorderFilter(), effect->viewBorderFilter());
    }
    struct Case {
        const char* name;
        EFFECT* a;
        EFFECT* b;
        Boolean equivalent;
    };
    BLUR_3X3_EFFECT blur_1;
    SHARP_3X3_EFFECT sharpen_7;
    sharpen_7.setMode(7);
    const Case CASES[] = {
        {"blur modes differ", &blur, &blur_1, FALSE},
        {"sharpen modes agree", &sharpen, &sharpen_7, TRUE},
        {"blur and sharpen", &blur_1, &sharpen_7, FALSE},
        {"5x5 blur and sharpen", &blur5, &sharpen5, FALSE},
        {"3x3 and 5x5 blur", &blur_1, &blur5, FALSE},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a->isEquivalent(c.b), c.equivalent);
    }
    // The sharpen effects filter no border; the blurs do.
    EXPECT_FALSE(sharpen.viewBorderFilter());
    EXPECT_FALSE(sharpen5.viewBorderFilter());
    EXPECT_TRUE(blur.viewBorderFilter());
    EXPECT_TRUE(blur5.viewBorderFilter());
}

// The tables of the strong blur hold the worked values at full resolution
// (12.20 fixed point of 0.08 and 0.13) and lose weight on the neighbours at
// lower resolutions.
TEST_F(BlurSharpenTest, TheStrongBlurTablesFollowTheScale) {
    constexpr std::int32_t S = 8;
    const Bytes pixels(static_cast<std::size_t>(S) * S * 4, 9);
    for (std::int32_t scale : {1, 2, 4}) {
        SCOPED_TRACE(scale);
        StorePtr store = scaledStore(S, S, RGBA8, pixels, scale, 16);
        BLUR_3X3_EFFECT blur;
        blur.setMode(2);
        blur.initEffect(store.get(), RGBA8);
        ASSERT_NO_FAILURE();
        ASSERT_NE(blur.viewTableA(), nullptr);
        const float k = std::log(static_cast<float>(scale)) + 1.0f;
        for (std::int32_t i : {0, 1, 2, 500, 1020, 1023}) {
            EXPECT_EQ(blur.viewTableA()[i], static_cast<std::int32_t>(static_cast<float>(i) * (0.08f / k) * 1048576.0f));
            EXPECT_EQ(blur.viewTableB()[i], static_cast<std::int32_t>(static_cast<float>(i) * (0.13f / k) * 1048576.0f));
        }
        if (scale == 1) {
            EXPECT_EQ(blur.viewTableA()[1], 83886);
            EXPECT_EQ(blur.viewTableB()[1], 136314);
            EXPECT_EQ(blur.viewTableC()[1], 167776);
        }
        EXPECT_EQ(blur.viewTableC()[255],
                  255 * ((1 << 20) - 4 * blur.viewTableA()[1] - 4 * blur.viewTableB()[1]));
        // At full resolution the truncated tables still give 255 on 255.
        EXPECT_GE(blur.viewTableA()[1020] + blur.viewTableB()[1020] + blur.viewTableC()[255], scale == 1 ? 255 << 20 : 0);
        blur.releaseBuffers();
        EXPECT_EQ(blur.viewTableA(), nullptr);
    }
}

}  // namespace
