// Find Edges: the worked neighbourhoods (a flat area on ARGB and CMYK, a
// step of 100 and of 20, alpha 128 before and after the premultiplication);
// an opaque and a cut-out picture over the whole area and an opaque one by
// rows, single pixels and columns against the gradient typed here; the edge
// convolution against its kernel, the alpha passing through; an edge
// operation of edge type 2 duplicated without an effect and performing
// nothing; the operation through an object file, its copies and the
// session's op.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/area/despeckle.h"
#include "engine/effects/area/find_edges.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "area_stores.h"
#include "support/area_reference.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using FeBytes = std::vector<std::uint8_t>;
using area_reference::Picture;

StorePtr feStore(std::int32_t w, std::int32_t h, Otype type, const FeBytes& bytes, std::uint32_t side = 16) {
    StorePtr store(FAST_RASTER::make("test"));
    store->_create(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), type, side, side, 72.0f, nullptr, 1,
                   FALSE, 0);
    store->putPixelBuffer(type, BBOX(0, 0, w - 1, h - 1), const_cast<char*>(reinterpret_cast<const char*>(bytes.data())),
                          FALSE);
    store->commit();
    return store;
}

// |right column - left column| + |bottom row - top row| of byte k at (x, y),
// reading through the given accessor.
template <class READ>
int feGradient(int x, int y, int k, READ read) {
    int gx = 0, gy = 0;
    for (int d = -1; d <= 1; ++d) {
        gx += read(x + 1, y + d, k) - read(x - 1, y + d, k);
        gy += read(x + d, y + 1, k) - read(x + d, y - 1, k);
    }
    return std::abs(gx) + std::abs(gy);
}

// The whole-area road typed again over an un-premultiplied picture (edges
// repeated): 255 - G, or G on inks, held to the alpha.
FeBytes gradientArea(const Picture& p, bool inks) {
    FeBytes out(p.px.size());
    const auto read = [&](int x, int y, int k) { return p.repeated(x, y, k); };
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * p.w + x) * p.b];
            const int a = p.at(x, y, 0);
            o[0] = static_cast<std::uint8_t>(a);
            for (int k = 1; k < p.b; ++k) {
                const int g = feGradient(x, y, k, read);
                o[k] = static_cast<std::uint8_t>(std::clamp(inks ? g : 255 - g, 0, a));
            }
        }
    return out;
}

// The vector road over an opaque picture (zeros outside it).
FeBytes gradientVectors(const Picture& p) {
    FeBytes out(p.px.size());
    const auto read = [&](int x, int y, int k) { return p.zeroed(x, y, k); };
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * p.w + x) * p.b];
            o[0] = static_cast<std::uint8_t>(p.at(x, y, 0));
            for (int k = 1; k < p.b; ++k) o[k] = static_cast<std::uint8_t>(std::clamp(255 - feGradient(x, y, k, read), 0, 255));
        }
    return out;
}

// The edge convolution over the whole area: -2 1 -2 / 1 4 1 / -2 1 -2 per
// colour byte held to 0 .. 255 and to the source alpha, which stays.
FeBytes edgeConvolution(const Picture& p) {
    static const int K[9] = {-2, 1, -2, 1, 4, 1, -2, 1, -2};
    FeBytes out(p.px.size());
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * p.w + x) * p.b];
            const int a = p.at(x, y, 0);
            o[0] = static_cast<std::uint8_t>(a);
            for (int k = 1; k < p.b; ++k) {
                int sum = 0;
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c) sum += K[r * 3 + c] * p.repeated(x - 1 + c, y - 1 + r, k);
                o[k] = static_cast<std::uint8_t>(std::min(std::clamp(sum, 0, 255), a));
            }
        }
    return out;
}

// The gradient with its tile pass reachable.
class GRADIENT_PROBE : public GRADIENT_EFFECT {
public:
    using GRADIENT_EFFECT::_processTile;
};

class FindEdgesTest : public SessionScratchTest {};

TEST_F(FindEdgesTest, WorkedNeighbourhoods) {
    struct CASE {
        const char* what;
        Otype type;
        int alpha;
        std::vector<int> values;  // nine values of every colour byte
        int want;                 // every colour byte of the middle
    };
    const CASE CASES[] = {
        {"flat, ARGB", RGBA8, 255, {90, 90, 90, 90, 90, 90, 90, 90, 90}, 255},
        {"flat, CMYK", CMYKA8, 255, {90, 90, 90, 90, 90, 90, 90, 90, 90}, 0},
        // Gx = 300: 255 - 300 held to 0.
        {"a step from 0 to 100", RGBA8, 255, {0, 100, 100, 0, 100, 100, 0, 100, 100}, 0},
        {"a step of 20: Gx 60", RGBA8, 255, {0, 20, 20, 0, 20, 20, 0, 20, 20}, 195},
        {"a step of 20 on inks", CMYKA8, 255, {0, 20, 20, 0, 20, 20, 0, 20, 20}, 60},
        {"a grey with alpha", GRAYA8, 255, {10, 10, 10, 10, 10, 10, 30, 30, 30}, 195},
        // 255 held to the alpha 128, then 128 x 128 / 255 + 0.5 = 64.75.
        {"flat, alpha 128", RGBA8, 128, {64, 64, 64, 64, 64, 64, 64, 64, 64}, 64},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        const int b = pixBytesPerPixel[c.type];
        FeBytes pixels(static_cast<std::size_t>(9) * b, 0);
        for (int i = 0; i < 9; ++i) {
            pixels[static_cast<std::size_t>(i) * b] = static_cast<std::uint8_t>(c.alpha);
            for (int k = 1; k < b; ++k)
                pixels[static_cast<std::size_t>(i) * b + k] = static_cast<std::uint8_t>(c.values[static_cast<std::size_t>(i)]);
        }
        StorePtr store = feStore(3, 3, c.type, pixels);
        GRADIENT_EFFECT effect;
        store->effect(BBOX(1, 1, 1, 1), &effect, 255);
        ASSERT_NO_FAILURE();
        const FeBytes got = pixelsOf(store.get(), c.type, BBOX(1, 1, 1, 1));
        EXPECT_EQ(got[0], c.alpha);
        for (int k = 1; k < b; ++k) EXPECT_EQ(got[static_cast<std::size_t>(k)], c.want) << "byte " << k;
    }
}

// Alpha 128 in a flat area: the tile pass gives 128 (255 held to the
// alpha) before the base premultiplies it.
TEST_F(FindEdgesTest, TheTilePassHoldsToTheAlphaBeforeThePremultiplication) {
    StorePtr store = feStore(4, 4, RGBA8, FeBytes(64, 128));
    GRADIENT_PROBE gradient;
    gradient.initEffect(store.get(), RGBA8);
    ASSERT_NO_FAILURE();
    const std::ptrdiff_t stride = gradient.viewWindowStride();
    FeBytes window(static_cast<std::size_t>(stride) * 3, 128);
    std::uint8_t out[4] = {9, 9, 9, 9};
    gradient._processTile(window.data(), out, BBOX(0, 0, 0, 0));
    EXPECT_EQ(FeBytes(out, out + 4), (FeBytes{128, 128, 128, 128}));
    gradient.releaseBuffers();
}

TEST_F(FindEdgesTest, PicturesMatchTheTypedGradient) {
    constexpr std::int32_t W = 61, H = 47;
    FeBytes cutout = smoothPicture(W, H, RGBA8, 19);
    FeBytes opaque = cutout;
    for (std::size_t i = 0; i < opaque.size(); i += 4) opaque[i] = 255;
    for (const FeBytes& before : {opaque, cutout}) {
        const FeBytes want =
            area_reference::premultiplied(gradientArea(area_reference::unpremultiplied(Picture{W, H, 4, before}), false), 4);
        for (std::uint32_t tile : {16u, 64u}) {
            SCOPED_TRACE(testing::Message() << (before == opaque ? "opaque" : "cutout") << " tiles " << tile);
            StorePtr store = feStore(W, H, RGBA8, before, tile);
            GRADIENT_EFFECT effect;
            store->effect(BBOX(0, 0, W - 1, H - 1), &effect, 255);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), want);
        }
    }
    // Inks: the gradient itself.
    FeBytes inks = smoothPicture(W, H, CMYKA8, 7);
    for (std::size_t i = 0; i < inks.size(); i += 5) inks[i] = 255;
    StorePtr store = feStore(W, H, CMYKA8, inks);
    GRADIENT_EFFECT effect;
    store->effect(BBOX(0, 0, W - 1, H - 1), &effect, 255);
    EXPECT_EQ(pixelsOf(store.get(), CMYKA8, BBOX(0, 0, W - 1, H - 1)), gradientArea(Picture{W, H, 5, inks}, true));
}

TEST_F(FindEdgesTest, TheVectorRoadMatchesTheTypedGradient) {
    constexpr std::int32_t W = 37, H = 29;
    FeBytes opaque = smoothPicture(W, H, RGBA8, 23);
    for (std::size_t i = 0; i < opaque.size(); i += 4) opaque[i] = 255;
    const FeBytes want = gradientVectors(Picture{W, H, 4, opaque});
    for (const auto kind : {area_stores::VECTORS::ROWS, area_stores::VECTORS::PIXELS, area_stores::VECTORS::COLUMNS}) {
        SCOPED_TRACE(static_cast<int>(kind));
        StorePtr store = feStore(W, H, RGBA8, opaque);
        GRADIENT_EFFECT effect;
        EXPECT_EQ(area_stores::throughVectors(effect, store.get(), W, H, kind), want);
        ASSERT_NO_FAILURE();
    }
}

TEST_F(FindEdgesTest, TheEdgeConvolutionAppliesItsKernelTheAlphaPassingThrough) {
    constexpr std::int32_t W = 41, H = 33;
    const FeBytes cutout = smoothPicture(W, H, RGBA8, 29);
    EDGE_EFFECT edge;
    EXPECT_FALSE(edge.viewAlphaFilter());
    EXPECT_EQ(edge.viewMatrixWidth(), 3);
    // The whole area: the premultiplied colours are un-premultiplied first
    // when the caller asks for it; the store road leaves them as they are.
    StorePtr store = feStore(W, H, RGBA8, cutout);
    store->effect(BBOX(0, 0, W - 1, H - 1), &edge, 255);
    ASSERT_NO_FAILURE();
    const FeBytes want = edge.isPremultiplied()
                             ? area_reference::premultiplied(edgeConvolution(area_reference::unpremultiplied(Picture{W, H, 4, cutout})), 4)
                             : edgeConvolution(Picture{W, H, 4, cutout});
    EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), want);
    EFFECT* copy = nullptr;
    edge.duplicate(&copy);
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<EFFECT> own(copy);
    EXPECT_EQ(copy->viewClassId(), 149);
    EXPECT_TRUE(copy->isEquivalent(&edge));
    GRADIENT_EFFECT gradient;
    EXPECT_FALSE(edge.isEquivalent(&gradient));
}

// ---------------------------------------------------------------------------
// The operation

class FindEdgesFileTest : public ObjectRoundTripTest {};

TEST_F(FindEdgesFileTest, TheOperationRoundTripsByteExact) {
    auto* op = new EDGE_OP;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op->viewKind(), 27);
    EXPECT_EQ(op->viewEdgeType(), 1);
    op->setLinksOwned(TRUE);
    GRADIENT_EFFECT* gradient = op->viewGradientEffect();
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(storedBody(gradient), StoredBytes(8).i32(0, 3).i32(4, 50).bytes());
    EXPECT_TRUE(gradient->viewWholeTileMode());
    EXPECT_FALSE(gradient->viewSizeFollowsScale());
    const std::vector<std::int32_t> ids = writeObjects("edge_op.q418", {op});
    auto* loaded = readBack<EDGE_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 120);
    EXPECT_EQ(loaded->viewBodyLength() + 4, 208);
    EXPECT_EQ(loaded->viewEdgeType(), 1);
    ASSERT_NE(loaded->viewEffect(), nullptr);
    EXPECT_EQ(loaded->viewEffect()->viewClassId(), 251);
    EXPECT_NE(dynamic_cast<EDGE_OP*>(viewCachedObject("EdgeOp")), nullptr);
}

// The edge convolution as older files hold it: read back, it filters the
// whole area as a new one does, and on the vector road alike, its alpha
// passing through.
TEST_F(FindEdgesFileTest, TheEdgeConvolutionReadBackFiltersBothRoadsAsANewOne) {
    constexpr std::int32_t W = 37, H = 26;
    const FeBytes cutout = smoothPicture(W, H, RGBA8, 31);
    const std::vector<std::int32_t> ids = writeObjects("edge_effect.q418", {new EDGE_EFFECT});
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<EDGE_EFFECT*>(object);
    ASSERT_NE(loaded, nullptr);
    EDGE_EFFECT fresh;
    EXPECT_TRUE(fresh.isEquivalent(loaded));
    const FeBytes whole = fresh.isPremultiplied()
                              ? area_reference::premultiplied(edgeConvolution(area_reference::unpremultiplied(Picture{W, H, 4, cutout})), 4)
                              : edgeConvolution(Picture{W, H, 4, cutout});
    FeBytes vectors[2];
    int k = 0;
    for (EFFECT* effect : {static_cast<EFFECT*>(&fresh), static_cast<EFFECT*>(loaded)}) {
        SCOPED_TRACE(effect == loaded ? "loaded" : "new");
        StorePtr store = feStore(W, H, RGBA8, cutout);
        effect->setOwnTileBuffer(TRUE);
        store->effect(BBOX(0, 0, W - 1, H - 1), effect, 255);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), whole);
        StorePtr second = feStore(W, H, RGBA8, cutout);
        effect->setOwnTileBuffer(FALSE);
        vectors[k] = area_stores::throughVectors(*effect, second.get(), W, H, area_stores::VECTORS::ROWS);
        ASSERT_NO_FAILURE();
        ++k;
    }
    EXPECT_EQ(vectors[1], vectors[0]);
    EXPECT_NE(vectors[0], cutout);
    for (std::size_t i = 0; i < cutout.size(); i += 4) ASSERT_EQ(vectors[0][i], cutout[i]) << "alpha of pixel " << i / 4;
}

TEST_F(FindEdgesFileTest, AnEdgeTypeOtherThanOneMakesNoEffectAndPerformsNothing) {
    EDGE_OP two(2, ImplConstr::detached(EDGE_OP::CLASS_ID, EDGE_OP::BODY_SIZE, EDGE_OP::LINK_SIZE));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(two.viewEffect(), nullptr);
    two._perform();
    EXPECT_NO_FAILURE();
    BRED_OP* copy = nullptr;
    Boolean is_new = FALSE;
    two.duplicate(nullptr, &copy, &is_new);
    ASSERT_NO_FAILURE();
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<BRED_OP> own(copy);
    EXPECT_TRUE(is_new);
    EXPECT_EQ(static_cast<EDGE_OP*>(copy)->viewEffect(), nullptr);

    // Edge type 1 duplicates with its gradient, word and size copied.
    EDGE_OP one;
    one.viewGradientEffect()->setWord(7);
    BRED_OP* copy_one = nullptr;
    one.duplicate(nullptr, &copy_one, &is_new);
    ASSERT_NE(copy_one, nullptr);
    std::unique_ptr<BRED_OP> own_one(copy_one);
    auto* gradient = static_cast<EDGE_OP*>(copy_one)->viewGradientEffect();
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->viewWord(), 7);
    EXPECT_TRUE(copy_one->isEquivalent(&one));
}

TEST_F(FindEdgesFileTest, TheCopyIsTheDespeckleOperationsCopy) {
    EDGE_OP from, to;
    DESPECKLE_OP despeckle;
    from.viewGradientEffect()->setWord(61);
    from.setOpacity(0.75f);
    EXPECT_FALSE(to.isEquivalent(&from));
    from.copyTo(&to);
    EXPECT_EQ(to.viewGradientEffect()->viewWord(), 61);
    float opacity = 0;
    to.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.75f);
    EXPECT_TRUE(to.isEquivalent(&from));
    from.copyTo(&despeckle);
    EXPECT_EQ(despeckle.viewDespeckleEffect()->viewThreshold(), 50) << "another kind: left alone";
    EXPECT_FALSE(from.isEquivalent(&despeckle));
    // The gradient's own copy is the neighbourhood base's: the size only.
    GRADIENT_EFFECT a, b;
    a.setWord(3);
    a.copyParametersTo(&b);
    EXPECT_EQ(b.viewWord(), 50);
    EXPECT_FALSE(a.isEquivalent(&b));
}

}  // namespace
