// Despeckle: the worked neighbourhoods of the smoothing test (threshold 0,
// 5 and 7 levels above the row below whatever the row above, the mean of
// nine truncated, the one byte of alpha plus grey, CMYK's first three
// inks); a photograph-like and a cut-out picture over the whole area and an
// opaque one by rows, single pixels and columns against the rules typed
// here (the whole-tile walk and the column hooks alike); 3 x 3 at every scale; the effect and its operation through an
// object file, their copies (the threshold with the size) and the
// session's op.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/area/despeckle.h"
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

using DsBytes = std::vector<std::uint8_t>;
using area_reference::Picture;

StorePtr dsStore(std::int32_t w, std::int32_t h, Otype type, const DsBytes& bytes, std::int32_t scale = 1,
                 std::uint32_t side = 16) {
    StorePtr store(FAST_RASTER::make("test"));
    store->_create(static_cast<std::uint32_t>(w * scale), static_cast<std::uint32_t>(h * scale), type, side, side,
                   72.0f, nullptr, scale, FALSE, 0);
    store->putPixelBuffer(type, BBOX(0, 0, w * scale - 1, h * scale - 1),
                          const_cast<char*>(reinterpret_cast<const char*>(bytes.data())), FALSE);
    store->commit();
    return store;
}

// The whole-area road typed again over an un-premultiplied picture (edges
// repeated): the weighted test on the row below, the mean of nine.
DsBytes despeckleArea(const Picture& p, int threshold) {
    DsBytes out(p.px.size());
    const int tested = std::min(p.b - 1, 3);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * p.w + x) * p.b];
            bool smooth = true;
            for (int k = 1; k <= tested; ++k) {
                const int m = p.repeated(x, y, k);
                const int d = 3 * std::abs(m - p.repeated(x - 1, y + 1, k)) + 2 * std::abs(m - p.repeated(x, y + 1, k)) +
                              3 * std::abs(m - p.repeated(x + 1, y + 1, k));
                if (!(d < threshold)) smooth = false;
            }
            o[0] = static_cast<std::uint8_t>(p.repeated(x, y, 0));
            for (int k = 1; k < p.b; ++k) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) sum += p.repeated(x + dx, y + dy, k);
                o[k] = static_cast<std::uint8_t>(smooth ? sum / 9 : p.repeated(x, y, k));
            }
        }
    return out;
}

// The vector road typed again over an opaque picture (zeros outside it):
// the unweighted differences over the eight neighbours, the mean of nine.
DsBytes despeckleVectors(const Picture& p, int threshold) {
    DsBytes out(p.px.size());
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * p.w + x) * p.b];
            bool smooth = true;
            for (int k = 1; k <= 3; ++k) {
                long d = 0;
                if (k < p.b)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) d += std::abs(p.at(x, y, k) - p.zeroed(x + dx, y + dy, k));
                if (!(d < threshold)) smooth = false;
            }
            o[0] = static_cast<std::uint8_t>(p.at(x, y, 0));
            for (int k = 1; k < p.b; ++k) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) sum += p.zeroed(x + dx, y + dy, k);
                o[k] = static_cast<std::uint8_t>(smooth ? sum / 9 : p.at(x, y, k));
            }
        }
    return out;
}

// The effect with its column hooks only (no whole-tile walk).
class DS_COLUMN_HOOKS : public DESPECKLE_EFFECT {
public:
    bool _filterTile(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t) override { return false; }
};

class DespeckleTest : public SessionScratchTest {};

// A 3 x 3 picture whose middle pixel is despeckled: its rows of byte values
// (every colour byte alike unless the row gives each byte), the threshold
// and the middle's colour bytes wanted.
TEST_F(DespeckleTest, WorkedNeighbourhoodsOfTheSmoothingTest) {
    struct CASE {
        const char* what;
        Otype type;
        long threshold;
        std::vector<int> values;  // nine values of every colour byte
        int want;                 // every colour byte of the middle
        int alpha = 255;
    };
    const CASE CASES[] = {
        {"5 above the row below: 40, smoothed", RGBA8, 50, {0, 0, 0, 0, 15, 0, 10, 10, 10}, 45 / 9},
        {"5 above, any row above", RGBA8, 50, {250, 3, 90, 0, 15, 0, 10, 10, 10}, (250 + 3 + 90 + 15 + 30) / 9},
        {"7 above the row below: 56, kept", RGBA8, 50, {0, 0, 0, 0, 17, 0, 10, 10, 10}, 17},
        {"7 above, any row above", RGBA8, 50, {17, 17, 17, 17, 17, 17, 10, 10, 10}, 17},
        {"threshold 0 smooths nothing, flat", RGBA8, 0, {60, 60, 60, 60, 60, 60, 60, 60, 60}, 60},
        {"threshold 0 smooths nothing", RGBA8, 0, {0, 0, 0, 0, 15, 0, 10, 10, 10}, 15},
        // Nine values summing to 1150: 127 (127.8 truncated).
        {"the mean of nine truncated", RGBA8, 50, {200, 200, 200, 50, 100, 100, 100, 100, 100}, 127},
        {"a grey with alpha tests its one byte", GRAYA8, 50, {0, 0, 0, 0, 15, 0, 10, 10, 10}, 5},
        {"a grey with alpha, kept", GRAYA8, 50, {0, 0, 0, 0, 17, 0, 10, 10, 10}, 17},
        {"CMYK: the inks smoothed", CMYKA8, 50, {0, 0, 0, 0, 15, 0, 10, 10, 10}, 5},
        {"a threshold above every difference", RGBA8, 2041, {0, 0, 0, 255, 0, 0, 255, 255, 255}, 1020 / 9},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        const int b = pixBytesPerPixel[c.type];
        DsBytes pixels(static_cast<std::size_t>(9) * b, 0);
        for (int i = 0; i < 9; ++i) {
            pixels[static_cast<std::size_t>(i) * b] = static_cast<std::uint8_t>(c.alpha);
            for (int k = 1; k < b; ++k)
                pixels[static_cast<std::size_t>(i) * b + k] = static_cast<std::uint8_t>(c.values[static_cast<std::size_t>(i)]);
        }
        StorePtr store = dsStore(3, 3, c.type, pixels);
        DESPECKLE_EFFECT effect;
        effect.setThreshold(c.threshold);
        store->effect(BBOX(1, 1, 1, 1), &effect, 255);
        ASSERT_NO_FAILURE();
        const DsBytes got = pixelsOf(store.get(), c.type, BBOX(1, 1, 1, 1));
        EXPECT_EQ(got[0], c.alpha);
        for (int k = 1; k < b; ++k) EXPECT_EQ(got[static_cast<std::size_t>(k)], c.want) << "byte " << k;
    }
    // Only C, M and Y are tested: a black 100 levels off does not stop it.
    DsBytes inks(45, 0);
    for (int i = 0; i < 9; ++i) {
        inks[static_cast<std::size_t>(i) * 5] = 255;
        inks[static_cast<std::size_t>(i) * 5 + 4] = static_cast<std::uint8_t>(i == 4 ? 100 : 0);
    }
    StorePtr store = dsStore(3, 3, CMYKA8, inks);
    DESPECKLE_EFFECT effect;
    store->effect(BBOX(1, 1, 1, 1), &effect, 255);
    EXPECT_EQ(pixelsOf(store.get(), CMYKA8, BBOX(1, 1, 1, 1)), (DsBytes{255, 0, 0, 0, 11}));
}

// The whole area of an opaque and a cut-out picture (un-premultiplied
// first, premultiplied after), at tiles cutting through it.
TEST_F(DespeckleTest, PicturesMatchTheTypedRules) {
    constexpr std::int32_t W = 61, H = 47;
    DsBytes cutout = smoothPicture(W, H, RGBA8, 13);
    DsBytes opaque = cutout;
    for (std::size_t i = 0; i < opaque.size(); i += 4) opaque[i] = 255;
    for (const DsBytes& before : {opaque, cutout}) {
        for (long threshold : {50L, 200L, 0L}) {
            const Picture p = area_reference::unpremultiplied(Picture{W, H, 4, before});
            const DsBytes want = area_reference::premultiplied(despeckleArea(p, static_cast<int>(threshold)), 4);
            for (std::uint32_t tile : {16u, 64u}) {
                SCOPED_TRACE(testing::Message() << (before == opaque ? "opaque" : "cutout") << " threshold "
                                                << threshold << " tiles " << tile);
                StorePtr store = dsStore(W, H, RGBA8, before, 1, tile);
                DESPECKLE_EFFECT effect;
                effect.setThreshold(threshold);
                store->effect(BBOX(0, 0, W - 1, H - 1), &effect, 255);
                ASSERT_NO_FAILURE();
                EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), want);
                // The column hooks give the same bytes.
                area_stores::resetStore(store.get(), W, H, RGBA8, before);
                DS_COLUMN_HOOKS hooks;
                hooks.setThreshold(threshold);
                store->effect(BBOX(0, 0, W - 1, H - 1), &hooks, 255);
                ASSERT_NO_FAILURE();
                EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), want) << "column hooks";
            }
        }
    }
    // A grey with alpha, opaque.
    DsBytes grey = smoothPicture(W, H, GRAYA8, 5);
    for (std::size_t i = 0; i < grey.size(); i += 2) grey[i] = 255;
    StorePtr store = dsStore(W, H, GRAYA8, grey, 1, 16);
    DESPECKLE_EFFECT effect;
    effect.setThreshold(120);
    store->effect(BBOX(0, 0, W - 1, H - 1), &effect, 255);
    EXPECT_EQ(pixelsOf(store.get(), GRAYA8, BBOX(0, 0, W - 1, H - 1)), despeckleArea(Picture{W, H, 2, grey}, 120));
}

TEST_F(DespeckleTest, TheVectorRoadMatchesItsTypedRule) {
    constexpr std::int32_t W = 37, H = 29;
    DsBytes opaque = smoothPicture(W, H, RGBA8, 17);
    for (std::size_t i = 0; i < opaque.size(); i += 4) opaque[i] = 255;
    const DsBytes want = despeckleVectors(Picture{W, H, 4, opaque}, 300);
    for (const auto kind : {area_stores::VECTORS::ROWS, area_stores::VECTORS::PIXELS, area_stores::VECTORS::COLUMNS}) {
        SCOPED_TRACE(static_cast<int>(kind));
        StorePtr store = dsStore(W, H, RGBA8, opaque, 1, 16);
        DESPECKLE_EFFECT effect;
        effect.setThreshold(300);
        EXPECT_EQ(area_stores::throughVectors(effect, store.get(), W, H, kind), want);
        ASSERT_NO_FAILURE();
    }
}

// Wild stored thresholds run on both roads: the highest smooths every
// pixel, the lowest none, as the rules typed again with those thresholds
// give (the whole-area walk holds its threshold to -1..4096, past every
// weighted difference).
TEST_F(DespeckleTest, WildStoredThresholdsRunOnBothRoads) {
    constexpr std::int32_t W = 37, H = 29;
    DsBytes opaque = smoothPicture(W, H, RGBA8, 19);
    for (std::size_t i = 0; i < opaque.size(); i += 4) opaque[i] = 255;
    for (const std::int32_t threshold : {INT_MAX, INT_MIN}) {
        SCOPED_TRACE(threshold);
        StorePtr store = dsStore(W, H, RGBA8, opaque, 1, 16);
        DESPECKLE_EFFECT effect;
        effect.setThreshold(threshold);
        store->effect(BBOX(0, 0, W - 1, H - 1), &effect, 255);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)),
                  despeckleArea(Picture{W, H, 4, opaque}, threshold));
        area_stores::resetStore(store.get(), W, H, RGBA8, opaque);
        EXPECT_EQ(area_stores::throughVectors(effect, store.get(), W, H, area_stores::VECTORS::ROWS),
                  despeckleVectors(Picture{W, H, 4, opaque}, threshold));
        ASSERT_NO_FAILURE();
    }
}

TEST_F(DespeckleTest, TheNeighbourhoodIsThreeByThreeAtEveryScale) {
    for (std::int32_t scale : {1, 2, 4}) {
        StorePtr store = dsStore(8, 8, RGBA8, DsBytes(256, 255), scale);
        DESPECKLE_EFFECT effect;
        effect.initEffect(store.get(), RGBA8);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(effect.viewMatrixWidth(), 3) << scale;
        EXPECT_EQ(effect.viewMatrixHeight(), 3) << scale;
        EXPECT_FALSE(effect.viewSizeFollowsScale());
        effect.releaseBuffers();
    }
}

// ---------------------------------------------------------------------------
// The effect and its operation

class DespeckleFileTest : public ObjectRoundTripTest {};

TEST_F(DespeckleFileTest, TheEffectAndItsOpRoundTripByteExact) {
    auto* op = new DESPECKLE_OP;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op->viewKind(), 24);
    EXPECT_EQ(op->viewPerformForm(), EFFECT_PERFORM_FORM::STANDARD);
    EXPECT_EQ(op->viewConstructorFlags(), EFFECT_OP_FLAGS::ONE);
    op->setLinksOwned(TRUE);
    EXPECT_EQ(storedBody(op->viewDespeckleEffect()), StoredBytes(8).i32(0, 3).i32(4, 50).bytes());
    op->setThreshold(77);
    const std::vector<std::int32_t> ids = writeObjects("despeckle_op.q418", {op});
    auto* loaded = readBack<DESPECKLE_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 112);
    EXPECT_EQ(loaded->viewBodyLength() + 4, 204);
    EFFECT* back = loaded->viewEffect();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->viewClassId(), 113);
    EXPECT_EQ(storedBody(back), StoredBytes(8).i32(0, 3).i32(4, 77).bytes());
    GEOM_INTERP* brush = nullptr;
    long threshold = 0;
    loaded->viewParameters(&brush, &threshold);
    EXPECT_EQ(brush, loaded->viewBrush());
    EXPECT_EQ(threshold, 77);
}

TEST_F(DespeckleFileTest, CopiesCarryTheThresholdWithTheSize) {
    DESPECKLE_OP op, other;
    AVERAGE_OP average;
    op.setThreshold(9);
    op.viewDespeckleEffect()->setSize(4);
    op.setOpacity(0.5f);
    EXPECT_FALSE(other.isEquivalent(&op));
    op.copyTo(&other);
    EXPECT_EQ(other.viewDespeckleEffect()->viewThreshold(), 9);
    EXPECT_EQ(other.viewDespeckleEffect()->viewSize(), 4);
    float opacity = 0;
    other.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.5f);
    EXPECT_TRUE(other.isEquivalent(&op));
    op.copyTo(&average);
    EXPECT_EQ(average.viewNeighborEffect()->viewSize(), 3) << "another kind: left alone";
    EXPECT_FALSE(op.isEquivalent(&average));

    DESPECKLE_EFFECT a, b;
    EXPECT_TRUE(a.isEquivalent(&b));
    b.setThreshold(51);
    EXPECT_FALSE(a.isEquivalent(&b));
    b.copyParametersTo(&a);
    EXPECT_TRUE(a.isEquivalent(&b));
    a.setSize(5);
    EXPECT_FALSE(a.isEquivalent(&b));
    EFFECT* copy = nullptr;
    a.duplicate(&copy);
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<EFFECT> own(copy);
    auto* duplicated = dynamic_cast<DESPECKLE_EFFECT*>(copy);
    ASSERT_NE(duplicated, nullptr);
    EXPECT_EQ(duplicated->viewThreshold(), 51);
    EXPECT_EQ(duplicated->viewSize(), 5);
    // A worker of a parallel pass is made as the class factory makes it and
    // given the parameters: the threshold goes with them.
    std::unique_ptr<EFFECT> worker(a.newWorkerCopy());
    ASSERT_NE(worker, nullptr);
    EXPECT_TRUE(worker->isEquivalent(&a));
    EXPECT_FALSE(a.isEquivalent(average.viewEffect()));
    EXPECT_NE(dynamic_cast<DESPECKLE_OP*>(viewCachedObject("DespeckleOp")), nullptr);
}

// Key frames: the threshold between the two versions, truncated; the size
// stays the first's.
TEST_F(DespeckleFileTest, KeyFramesBlendTheThresholdOnly) {
    checkKeyFrames<DESPECKLE_EFFECT>(
        [](PERS_OBJECT_FILE*) {
            auto* effect = new DESPECKLE_EFFECT;
            effect->setThreshold(10);
            return effect;
        },
        [](PERS_OBJECT* object) {
            auto* effect = static_cast<DESPECKLE_EFFECT*>(object);
            effect->setThreshold(90);
            effect->setSize(5);
        },
        [&](DESPECKLE_EFFECT* effect, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            // 10 + 80 x 0.33 = 36.4.
            EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.33f));
            EXPECT_EQ(effect->viewThreshold(), 36);
            EXPECT_EQ(effect->viewSize(), 3);
            EXPECT_FALSE(effect->interpolateObjects(&to, &from, 0.5f)) << "not newer in the second";
        });
}

}  // namespace
