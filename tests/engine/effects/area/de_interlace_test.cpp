// De-interlace: regions of one to five rows in both modes and fields (the
// rows each rebuilt row takes, the truncated mean, the last column), a
// region inside a larger picture whose parity and ends are its own, run
// over tiles that cut its pairs at every thread count, the region of a
// store at scale 2, the rows it reads and a pass over it, the parameters in
// their two orders, equivalence, the operation's copies, and the operation saved and
// read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/effects/area/de_interlace.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/area_reference.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"
#include "support/trace_motion_reference.h"
#include "area_stores.h"

namespace {

using DiBytes = std::vector<std::uint8_t>;

class DeInterlaceTest : public SessionScratchTest {
protected:
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        SessionScratchTest::TearDown();
    }
};

// Rows of 3 RGBA8 pixels, byte k of pixel x of row r from the row's base.
DiBytes diRows(const std::vector<int>& bases) {
    DiBytes out;
    for (int base : bases)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>((base + x * 7 + k * 3) & 0xFF));
    return out;
}

// What each row of a region becomes: a copy of row `from` (itself:
// unchanged) or, with `mean_with`, the truncated mean of two rows.
struct DiRow {
    int from;
    int mean_with = -1;
};

TEST_F(DeInterlaceTest, SmallRegionsRebuildTheEliminatedRows) {
    struct Case {
        const char* what;
        std::vector<int> bases;
        Boolean interpolate, even;
        std::vector<DiRow> want;
    };
    const Case cases[] = {
        {"one row, duplication", {40}, FALSE, FALSE, {{0}}},
        {"one row, interpolation", {40}, TRUE, TRUE, {{0}}},
        {"one row, interpolation, odd", {40}, TRUE, FALSE, {{0}}},
        {"two rows, duplication, odd", {40, 90}, FALSE, FALSE, {{1}, {1}}},
        {"two rows, duplication, even", {40, 90}, FALSE, TRUE, {{0}, {0}}},
        {"three rows, interpolation, odd", {10, 120, 200}, TRUE, FALSE, {{1}, {1}, {1}}},
        {"three rows, interpolation, even: 255 over 0", {255 - 14 - 9, 60, -14 - 9 + 256}, TRUE, TRUE,
         {{0}, {0, 2}, {2}}},
        {"four rows, duplication, odd", {10, 20, 30, 40}, FALSE, FALSE, {{1}, {1}, {3}, {3}}},
        {"five rows, duplication, odd", {10, 20, 30, 40, 50}, FALSE, FALSE, {{1}, {1}, {3}, {3}, {4}}},
        {"five rows, duplication, even", {10, 20, 30, 40, 50}, FALSE, TRUE, {{0}, {0}, {2}, {2}, {4}}},
        {"four rows, interpolation, even", {10, 21, 140, 77}, TRUE, TRUE, {{0}, {0, 2}, {2}, {2}}},
        {"five rows, interpolation, odd", {10, 21, 140, 77, 3}, TRUE, FALSE, {{1}, {1}, {1, 3}, {3}, {3}}},
    };
    // The same row bytes as three ARGB pixels, and as twelve grey bytes
    // without alpha, whose means are taken byte by byte alike.
    struct Layout {
        Otype type;
        std::int32_t width;
    };
    for (const Layout& layout : {Layout{RGBA8, 3}, Layout{GRAY8, 12}})
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", pixel type " << layout.type);
        const auto rows = static_cast<std::int32_t>(c.bases.size());
        const DiBytes before = diRows(c.bases);
        StorePtr store = area_stores::committedStore(layout.width, rows, layout.type, before, 16);
        DE_INTERLACE_EFFECT effect;
        effect.setParams(c.even, c.interpolate);
        store->effect(BBOX(0, 0, layout.width - 1, rows - 1), &effect, 255);
        ASSERT_NO_FAILURE();
        const DiBytes got = pixelsOf(store.get(), layout.type, BBOX(0, 0, layout.width - 1, rows - 1));
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < 12; ++i) {
                const DiRow& w = c.want[static_cast<std::size_t>(r)];
                const int a = before[static_cast<std::size_t>(w.from * 12 + i)];
                const int want = w.mean_with < 0 ? a : (a + before[static_cast<std::size_t>(w.mean_with * 12 + i)]) / 2;
                EXPECT_EQ(got[static_cast<std::size_t>(r * 12 + i)], want) << "row " << r << " byte " << i;
            }
    }
    // The first byte of the mean case above: 255 over 0 gives 127.
    const DiBytes mean_case = diRows({255 - 14 - 9, 60, -14 - 9 + 256});
    EXPECT_EQ(mean_case[11], 255);
    EXPECT_EQ(mean_case[35], 0);
}

// A region inside a larger picture: parity from its first row, its first
// and last rows rebuilt from inside it only, the rows and columns around
// it untouched; tiles of 4 cut its pairs, at 1, 2 and 8 threads.
TEST_F(DeInterlaceTest, ARegionKeepsItsOwnParityAcrossTilesAndThreads) {
    constexpr std::int32_t w = 13, h = 17;
    const DiBytes before = smoothPicture(w, h, RGBA8, 4);
    const area_reference::Picture p{w, h, 4, before};
    const BBOX region(3, 2, 9, 13);  // rows 3 .. 13, columns 2 .. 9
    for (bool interpolate : {false, true}) {
        for (bool even : {false, true}) {
            const DiBytes want = trace_motion_reference::deInterlace(p, 3, 2, 9, 13, interpolate, even);
            for (std::uint32_t side : {4u, 5u, 64u}) {
                for (std::int32_t threads : {1, 2, 8}) {
                    SCOPED_TRACE(testing::Message() << (interpolate ? "interpolation" : "duplication")
                                                    << (even ? " even" : " odd") << " tiles " << side << " threads "
                                                    << threads);
                    ENGINE_THREADS::setThreadCount(threads);
                    StorePtr store = area_stores::committedStore(w, h, RGBA8, before, side);
                    DE_INTERLACE_EFFECT effect;
                    effect.setParams(even ? TRUE : FALSE, interpolate ? TRUE : FALSE);
                    store->effect(region, &effect, 255);
                    ASSERT_NO_FAILURE();
                    const DiBytes got = pixelsOf(store.get(), RGBA8, BBOX(0, 0, w - 1, h - 1));
                    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), w, h, 4, 0, true),
                                            GOLDEN_VIEW::of(want.data(), w, h, 4, 0, true), 0, "de_interlace"));
                }
            }
        }
    }
}

// At scale 2 the picture box (10, 0, 99, 49) is the region (5, 0, 49, 24)
// of store pixels; its first pair is read from the picture boxes (10, 0,
// 99, 11) and (12, 0, 99, 13); an empty box gives (0, 0, -1, -1); a pass
// rebuilds the store's own rows.
TEST_F(DeInterlaceTest, TheRegionIsTheBoxAtTheStoresScale) {
    StorePtr store(FAST_RASTER::make("test"));
    store->_create(100, 60, RGBA8, 32, 32, 72.0f, nullptr, 2, FALSE, 0);
    store->commit();
    DE_INTERLACE_EFFECT effect;
    effect.initEffect(store.get(), RGBA8);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(effect.viewPixelSize(), 4);
    effect.setAttributes(BBOX(10, 0, 99, 49), BBOX(), FALSE, FALSE);
    EXPECT_EQ(effect.viewRegion(), BBOX(5, 0, 49, 24));
    EXPECT_EQ(effect.viewRowsPictureBox(5, 5), BBOX(10, 0, 99, 11));
    EXPECT_EQ(effect.viewRowsPictureBox(6, 6), BBOX(12, 0, 99, 13));
    effect.releaseBuffers();
    effect.setAttributes(BBOX(10, 0, 99, 9), BBOX(), FALSE, FALSE);
    EXPECT_EQ(effect.viewRegion(), BBOX(0, 0, -1, -1));
    effect.releaseBuffers();

    // Performed over that box: the store's rows 5 .. 24 and columns 0 .. 49
    // (the rows of its own pixels), by interpolation.
    constexpr std::int32_t sw = 50, sh = 30;
    const DiBytes before = smoothPicture(sw, sh, RGBA8, 8);
    StorePtr scaled(FAST_RASTER::make("test"));
    scaled->_create(sw * 2, sh * 2, RGBA8, 16, 16, 72.0f, nullptr, 2, FALSE, 0);
    scaled->putPixelBuffer(RGBA8, BBOX(0, 0, sw * 2 - 1, sh * 2 - 1),
                           const_cast<char*>(reinterpret_cast<const char*>(before.data())), FALSE);
    scaled->commit();
    ASSERT_NO_FAILURE();
    // The store's own pixels (a picture box reads one pixel per 2 x 2).
    const auto storePixels = [&] {
        DiBytes out(before.size());
        scaled->copyToPixelBuffer(RGBA8, BBOX(0, 0, sw * 2 - 1, sh * 2 - 1), reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    };
    ASSERT_EQ(storePixels(), before);
    DE_INTERLACE_EFFECT interpolation;
    interpolation.setParams(FALSE, TRUE);
    scaled->effect(BBOX(10, 0, 99, 49), &interpolation, 255);
    ASSERT_NO_FAILURE();
    const DiBytes got = storePixels();
    const DiBytes want = trace_motion_reference::deInterlace(area_reference::Picture{sw, sh, 4, before}, 5, 0, 49, 24,
                                                             true, false);
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), sw, sh, 4, 0, true), GOLDEN_VIEW::of(want.data(), sw, sh, 4, 0, true),
                            0, "de_interlace_scale_2"));
}

TEST_F(DeInterlaceTest, ParametersInTheirTwoOrdersAndEquivalence) {
    DE_INTERLACE_EFFECT effect;
    Boolean interpolate = 7, even = 7;
    effect.viewParams(&interpolate, &even);
    EXPECT_EQ(interpolate, 0);
    EXPECT_EQ(even, 0);
    effect.setParams(TRUE, FALSE);
    effect.viewParams(&interpolate, &even);
    EXPECT_EQ(interpolate, 0);
    EXPECT_EQ(even, 1);
    DE_INTERLACE_EFFECT other;
    other.setParams(TRUE, TRUE);
    EXPECT_FALSE(effect.isEquivalent(&other)) << "only interpolate differs";
    EXPECT_FALSE(effect.isEquivalent(nullptr));
    other.setParams(TRUE, FALSE);
    EXPECT_TRUE(effect.isEquivalent(&other));
    std::int16_t margin = 0;
    effect.viewMargin(&margin);
    EXPECT_EQ(margin, 1) << "the rows next to a rebuilt row";
    // Copies of the effect go through the operation only.
    EFFECT* copy = nullptr;
    effect.duplicate(&copy);
    EXPECT_EQ(statusCode(), -3);
    EXPECT_EQ(copy, nullptr);
    clearError();

    DE_INTERLACE_OP op;
    EXPECT_EQ(op.viewKind(), 50);
    op.viewMargin(&margin);
    EXPECT_EQ(margin, 0);
    op.setParams(TRUE, TRUE);
    Boolean op_even = 0, op_interpolate = 0;
    op.viewParams(&op_even, &op_interpolate);
    EXPECT_EQ(op_even, 1);
    EXPECT_EQ(op_interpolate, 1);
    DE_INTERLACE_OP target;
    op.copyTo(&target);
    ASSERT_NO_FAILURE();
    target.viewParams(&op_even, &op_interpolate);
    EXPECT_EQ(op_even, 1);
    EXPECT_EQ(op_interpolate, 1);
    EXPECT_TRUE(op.isEquivalent(&target));
    target.setParams(FALSE, TRUE);
    EXPECT_FALSE(op.isEquivalent(&target));
}

class DeInterlaceFileTest : public ObjectRoundTripTest {};

TEST_F(DeInterlaceFileTest, TheOperationIsStoredAtItsOffsetsAndReadBack) {
    auto* op = new DE_INTERLACE_OP;
    op->setParams(TRUE, FALSE);
    const std::vector<std::int32_t> ids = writeObjects("de_interlace_op.q418", {op});
    auto* loaded = readBack<DE_INTERLACE_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 207);
    EXPECT_EQ(storedBody(loaded).size(), 200u);
    DE_INTERLACE_EFFECT* effect = loaded->viewDeInterlaceEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->viewClassId(), 208);
    const DiBytes golden = {0, 1, 0, 0};
    EXPECT_EQ(storedBody(effect), golden);
    // The loaded effect copies row 1 over row 2.
    const DiBytes before = diRows({10, 99});
    StorePtr store = area_stores::committedStore(3, 2, RGBA8, before, 16);
    store->effect(BBOX(0, 0, 2, 1), effect, 255);
    ASSERT_NO_FAILURE();
    const DiBytes got = pixelsOf(store.get(), RGBA8, BBOX(0, 0, 2, 1));
    EXPECT_EQ(DiBytes(got.begin() + 12, got.end()), DiBytes(before.begin(), before.begin() + 12));
}

}  // namespace
