// Histograms: the counting rule on real pixels (clear pixels, pixels without
// alpha, half-transparent ones un-premultiplied), the scaled cumulative, the
// combined maxima, the memory image byte for byte, the list walk's refusal
// of columns, and the count over an area of a store: a box outside counts
// nothing and opens no page, a shape counts what it covers, the same at 1, 2
// and 8 threads over several tile sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/effects/tonal/histograms.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/tiles/tile.h"
#include "support/memory_pix_store.h"
#include "support/picture_pixels.h"
#include "support/random_bytes.h"
#include "support/session_test.h"

namespace {

using HistBytes = std::vector<std::uint8_t>;

// Puts the word together from its lowest byte up, so the result does not depend on the host's byte
// order. Each byte is widened before its shift, because a byte of 128 or more shifted by 24 would
// not fit a signed int. The caller keeps at + 3 inside the vector.
std::uint32_t histWordAt(const HistBytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

class HistogramsTest : public SessionScratchTest {
protected:
    // The thread count is static state that outlives the fixture. Without this call the 8 threads
    // set last by the worker test would carry over into later tests.
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        SessionScratchTest::TearDown();
    }
    // Premultiplied ARGB pixels: a quarter clear, a quarter opaque.
    static HistBytes histPixels(std::size_t count, unsigned seed) {
        HistBytes out = randomBytes(count * 4, seed);
        for (std::size_t p = 0; p < out.size(); p += 4) {
            // Remainder 0 becomes opaque and remainder 1 clear; the others keep their random
            // alpha, which is then at least 2.
            const int pick = out[p] % 4;
            out[p] = pick == 0 ? 255 : pick == 1 ? 0 : out[p];
            // The remainder by alpha + 1 keeps a colour within 0 to alpha, as premultiplied pixels
            // need. With alpha 130 a raw 200 becomes 200 % 131 = 69.
            for (int k = 1; k < 4; ++k) out[p + k] = static_cast<std::uint8_t>(out[p] ? out[p + k] % (out[p] + 1) : 0);
        }
        return out;
    }
    // The plain count of the pixels of a box of a w-wide ARGB picture.
    static HISTOGRAM_ARRAY plainCount(const HistBytes& pixels, std::int32_t w, const BBOX& box) {
        // Reference count that the tests hold against the engine's own. Both box edges are
        // inclusive, and the box must lie inside the picture since nothing is clipped here.
        HISTOGRAM_ARRAY out;
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x) {
                const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
                if (p[0] == 0) continue;
                // Colour bytes 1 to 3 go to histograms 0 to 2, so histogram 3 stays empty for
                // ARGB. The division truncates: 64 at alpha 128 gives 16320 / 128 = 127. There is
                // no upper limit, so colours must not exceed their alpha, which histPixels
                // ensures.
                for (int j = 1; j < 4; ++j) out.histogram(j - 1).add(p[j] * 255 / p[0]);
            }
        return out;
    }
};

TEST_F(HistogramsTest, PixelsCountAtTheirUnpremultipliedLevel) {
    struct Case {
        const char* what;
        Otype type;
        HistBytes pixel;
        int histogram;  // -1: nothing counted
        int level;
    };
    // Alpha is the first byte where the type has one. Grey 50 at alpha 100 gives 127.5, cut to
    // 127, while 200 at alpha 10 would give 5100 and is held at 255.
    const Case cases[] = {
        {"clear ARGB", RGBA8, {0, 0, 0, 0}, -1, 0},
        {"grey without alpha", GRAY8, {200}, -1, 0},
        {"half-transparent red", RGBA8, {128, 64, 0, 0}, 0, 127},
        {"opaque blue", RGBA8, {255, 0, 0, 77}, 2, 77},
        {"alpha + grey", GRAYA8, {100, 50}, 0, 127},
        {"CMYK black", CMYKA8, {255, 0, 0, 0, 9}, 3, 9},
        {"a value above its alpha", GRAYA8, {10, 200}, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HISTOGRAM_ARRAY array;
        array.countPixels(c.pixel.data(), 1, c.type);
        // Summed over all four histograms, so that a count landing in a wrong histogram or level
        // shows up as well.
        long total = 0;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 256; ++i) total += array.histogram(k).count(i);
        if (c.histogram < 0) {
            EXPECT_EQ(total, 0);
            continue;
        }
        EXPECT_EQ(array.histogram(c.histogram).count(c.level), 1);
        // Alpha is a channel but is not counted. The CMYK pixel therefore gives four counts: three
        // at level 0 and one at level 9.
        const int colours = pixChannelCount[c.type] - 1;
        EXPECT_EQ(total, colours) << "one count for every colour component";
    }
    // Every alpha with every value, as one run of alpha + grey pixels: each
    // counts at min(v x 255 / a, 255), the clear ones nowhere.
    HistBytes every;
    HISTOGRAM want;
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            every.push_back(static_cast<std::uint8_t>(a));
            every.push_back(static_cast<std::uint8_t>(v));
            // Values above their alpha are part of this run, so the limit of 255 is needed here,
            // unlike in plainCount. The 255 visible alphas with 256 values each make 65280 counts.
            if (a != 0) want.add(std::min(v * 255 / a, 255));
        }
    HISTOGRAM_ARRAY array;
    array.countPixels(every.data(), 256 * 256, GRAYA8);
    EXPECT_EQ(array.histogram(0), want) << "every alpha and value";
}

TEST_F(HistogramsTest, TheCumulativeIsScaledJustBelow255) {
    for (int level : {0, 1, 100, 255}) {
        SCOPED_TRACE(level);
        HISTOGRAM h, out;
        h.setCount(level, 1000);
        h.makeCumulative(out);
        // The end value is 254 whatever the total, here 1000. The step comes at the counted level
        // itself, so that level is already included.
        for (int i = 0; i < 256; ++i) EXPECT_EQ(out.count(i), i < level ? 0 : 254) << i;
    }
    // Half the counts at 0, half at 255: 127 below, 254 at the end.
    HISTOGRAM h, out;
    h.setCount(0, 10);
    h.setCount(255, 10);
    h.makeCumulative(out);
    // Ten of the twenty counts lie at or below levels 0 to 254, which gives half of the end value;
    // only level 255 takes in the rest.
    EXPECT_EQ(out.count(0), 127);
    EXPECT_EQ(out.count(254), 127);
    EXPECT_EQ(out.count(255), 254);
    // An empty histogram: all zeros (also over old counts in out).
    HISTOGRAM empty, filled;
    // The old count makes sure that a total of zero still overwrites the target instead of
    // returning early with stale values in it.
    filled.setCount(3, 7);
    empty.makeCumulative(filled);
    EXPECT_EQ(filled, HISTOGRAM());
    // The combined cumulative adds histograms 1 to 3 into 0 first.
    HISTOGRAM_ARRAY array, target;
    array.histogram(1).setCount(20, 5);
    array.histogram(3).setCount(40, 5);
    array.makeCombinedCumulative(target);
    // The sums are written into the source's own histogram 0, so the call changes the array it is
    // made on. Callers that still need the separate first histogram have to copy it before.
    EXPECT_EQ(array.histogram(0).count(20), 5);
    EXPECT_EQ(array.histogram(0).count(40), 5);
    EXPECT_EQ(target.histogram(0).count(19), 0);
    EXPECT_EQ(target.histogram(0).count(20), 127);
    EXPECT_EQ(target.histogram(0).count(40), 254);
    EXPECT_EQ(target.histogram(1), HISTOGRAM()) << "out's other histograms untouched";
}

TEST_F(HistogramsTest, CombinedMaximaGoToTheLaterLevel) {
    HISTOGRAM_ARRAY array;
    // Starts at a value no level can have, so the check below proves that the call wrote it. With
    // no counts every level ties at 0 and the last one, 255, wins.
    long level = -1;
    EXPECT_EQ(array.viewMaxCombinedCount(&level), 0);
    EXPECT_EQ(level, 255);
    EXPECT_EQ(array.viewMaxCount(), 0);
    // Level 10 holds 3 + 4 = 7 over two histograms and level 20 holds 7 in one, so the combined
    // counts tie and the later level must be given. The plain maximum is 7 only because of
    // histogram 1.
    array.histogram(0).setCount(10, 3);
    array.histogram(2).setCount(10, 4);
    array.histogram(1).setCount(20, 7);
    EXPECT_EQ(array.viewMaxCombinedCount(&level), 7);
    EXPECT_EQ(level, 20);
    EXPECT_EQ(array.viewMaxCount(), 7);
    long count = 0;
    array.viewCombinedCount(10, count);
    EXPECT_EQ(count, 7);
}

TEST_F(HistogramsTest, TheMemoryImageHoldsTheCountsAtTheirOffsets) {
    HISTOGRAM_ARRAY array;
    const HistBytes pixels = histPixels(500, 3);
    array.countPixels(pixels.data(), 500, RGBA8);
    // The filler makes bytes that writeImage skips recognisable afterwards.
    HistBytes image(HISTOGRAM_ARRAY::IMAGE_BYTES, 0xEE);
    array.writeImage(image.data());
    // Each histogram takes 1028 bytes, one word and then 256 counts of four bytes. Level 0 of
    // histogram 1 is therefore at 1036, and the word at 1032 lies just before it.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(static_cast<std::int32_t>(histWordAt(image, 8 + 1028 * k + 4 * i)), array.histogram(k).count(i)) << k << " " << i;
    // The words are left as the body holds them.
    for (std::size_t at : {0u, 4u, 1032u, 2060u, 3088u}) EXPECT_EQ(histWordAt(image, at), 0xEEEEEEEEu) << at;
    HISTOGRAM_ARRAY back;
    back.readImage(image.data());
    EXPECT_EQ(back, array);
    HISTOGRAM_ARRAY copy;
    copy = array;
    EXPECT_TRUE(copy == array);
    // ARGB pixels never reach histogram 3, so this single count shows that the comparison covers
    // the last histogram too.
    copy.histogram(3).add(0);
    EXPECT_FALSE(copy == array);
}

TEST_F(HistogramsTest, LongVectorsAreCountedInParts) {
    // 1000 ARGB pixels: more than a 1,500-byte block.
    const HistBytes pixels = histPixels(1000, 5);
    HistBytes copy = pixels;
    PIX_ROW row(PIX_VEC_ROW, RGBA8, 1000, copy.data());
    HISTOGRAM_ARRAY array;
    array.updateHistogramArrForPixVec(&row);
    // The 4000 bytes do not fit one block, so a pixel lost or counted twice where two parts meet
    // would make the arrays differ.
    EXPECT_EQ(array, plainCount(pixels, 1000, BBOX(0, 0, 999, 0)));
}

TEST_F(HistogramsTest, AColumnStopsTheListAfterTheEarlierVectors) {
    const HistBytes pixels = histPixels(32 * 4, 7);
    StorePtr store = storeOf(32, 4, RGBA8, pixels);
    TILE* tile = nullptr;
    store->viewTile(0, 0, &tile);
    ASSERT_NO_FAILURE();
    // Static, so the bytes outlive the vectors that point at them.
    static std::uint8_t column_pixels[8] = {};
    for (bool column : {true, false}) {
        SCOPED_TRACE(column ? "column" : "unknown kind");
        PIX_VEC_LIST list(64, RGBA8);
        PIX_ROW* row = nullptr;
        Boolean full = FALSE;
        list.addPixRow(2, 1, 5, &row, full);
        if (column) {
            auto* c = new SCAN_PIX_COLUMN(RGBA8, 2, column_pixels, 0);
            c->setX(1);
            c->setY(1);
            // Called through the base class to append a ready-made vector of a kind the walk
            // refuses. The test does not delete it; the list is cleared at the end of each pass.
            list.LINKED_LIST::addAtEnd(c);
        } else {
            list.LINKED_LIST::addAtEnd(new PIX_VEC(PIX_VEC_PLAIN, RGBA8, 2, column_pixels));
        }
        // Stands behind the refused vector, to show that the walk stops there and does not merely
        // skip it.
        PIXEL* after = nullptr;
        list.addPixel(9, 2, &after, full);
        HISTOGRAM_ARRAY array;
        array.updateHistogramArrForPixVecList(&list, tile);
        EXPECT_EQ(statusCode(), column ? -22600 : -22601);
        EXPECT_STREQ(statusMessage(), column ? "No implementation for pixel columns" : "Unknown Pix_Vec type");
        EXPECT_STREQ(statusLocation(), "HISTOGRAM_ARRAY::updateHistogramArrForPixVecList( )");
        // The status has to be empty again before the second pass, which expects a different code.
        clearError();
        EXPECT_EQ(array, plainCount(pixels, 32, BBOX(1, 2, 6, 1))) << "the row before counted, the pixel after not";
        // The refusal must also leave the tile detached, or the early exit would keep it attached
        // for good.
        EXPECT_EQ(tile->viewAttachCount(), 0);
        list.clear();
    }
    store->releaseTile(tile);
}

// A store that counts the pages it hands out.
class PAGE_COUNTING_STORE : public MEMORY_PIX_STORE {
public:
    void viewPage(std::int32_t n, PAGE** page) override {
        // Counts calls and not distinct pages: the same page viewed twice adds two.
        ++views;
        MEMORY_PIX_STORE::viewPage(n, page);
    }
    std::int32_t views = 0;
};

TEST_F(HistogramsTest, AnAreaOutsideTheStoreOpensNoTile) {
    PAGE_COUNTING_STORE store;
    store.createBlank(64, 64, RGBA8, 16, 16, 0);
    ASSERT_NO_FAILURE();
    // The shapes are declared before the interpreter that gets their raw pointers, so they are
    // destroyed after it.
    std::unique_ptr<RECTANGLE> outside(RECTANGLE::create(LONG_POINT(100, 100), LONG_POINT(140, 130)));
    std::unique_ptr<RECTANGLE> inside(RECTANGLE::create(LONG_POINT(3, 4), LONG_POINT(20, 9)));
    FILL_INTERP fill;
    HISTOGRAM_ARRAY array;
    // An old count, to show that the array is cleared even when the area covers no pixel.
    array.histogram(0).setCount(5, 5);
    Otype type = RGBA8;
    PIX_STORE* target = &store;
    fill.setShape(outside.get());
    array.updateHistogramArr(&fill, FALSE, TRUE, type, target);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(array, HISTOGRAM_ARRAY()) << "cleared, nothing counted";
    EXPECT_EQ(store.views, 0);
    // A shape over two tiles of the top row opens just those two.
    fill.setShape(inside.get());
    array.updateHistogramArr(&fill, FALSE, TRUE, type, target);
    ASSERT_NO_FAILURE();
    // With tiles of 16, x from 3 to 20 crosses the edge at 16 while y from 4 to 9 stays in the
    // first row. The first call left the counter at 0, so both views belong to this one.
    EXPECT_EQ(store.views, 2);
    EXPECT_EQ(store.pagesOut(), 0);
}

TEST_F(HistogramsTest, PartialCountsOfTheWorkersEqualOneThread) {
    constexpr std::int32_t W = 300, H = 200;
    const HistBytes pixels = histPixels(static_cast<std::size_t>(W) * H, 11);
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(17, 9), LONG_POINT(281, 187)));
    FILL_INTERP fill;
    fill.setShape(shape.get());
    HISTOGRAM_ARRAY reference;
    bool first = true;
    // The store is cut into 20, 12, 6 and 2 tiles by these sides, so the last one has fewer tiles
    // than the 8 threads.
    for (std::uint32_t side : {64u, 96u, 128u, 256u}) {
        StorePtr store(FAST_RASTER::make("test"));
        store->createBlank(W, H, RGBA8, side, side, 0);
        store->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1),
                              const_cast<char*>(reinterpret_cast<const char*>(pixels.data())), FALSE);
        for (std::int32_t threads : {1, 2, 8}) {
            SCOPED_TRACE(testing::Message() << side << " tiles, " << threads << " threads");
            ENGINE_THREADS::setThreadCount(threads);
            HISTOGRAM_ARRAY array;
            Otype type = RGBA8;
            PIX_STORE* target = store.get();
            array.updateHistogramArr(&fill, FALSE, TRUE, type, target);
            ASSERT_NO_FAILURE();
            // The first pass, one thread over tiles of 64, becomes the reference. It is itself
            // checked against a count made without the histogram code, so the later passes only
            // need to equal it.
            if (first) {
                reference = array;
                first = false;
                // The plain count of the pixels the shape covers.
                std::vector<std::uint8_t> cov(static_cast<std::size_t>(W) * H, 0);
                std::unique_ptr<PIX_VEC_LIST> list;
                // A separate interpreter, so that the coverage does not depend on state left by
                // the count.
                FILL_INTERP other;
                other.setShape(shape.get());
                ASSERT_TRUE(PICTURE::interpreterCoverage(&other, BBOX(0, 0, W - 1, H - 1), cov.data(), list, "test"));
                HISTOGRAM_ARRAY plain;
                for (std::size_t i = 0; i < cov.size(); ++i) {
                    const std::uint8_t* p = &pixels[i * 4];
                    // Coverage only decides whether a pixel counts: a partly covered edge pixel
                    // adds one full count, not a share.
                    if (cov[i] == 0 || p[0] == 0) continue;
                    for (int j = 1; j < 4; ++j) plain.histogram(j - 1).add(p[j] * 255 / p[0]);
                }
                EXPECT_EQ(reference, plain);
                // Rules out that both counts agree only because they are empty.
                EXPECT_GT(reference.viewMaxCount(), 0);
            }
            EXPECT_EQ(array, reference);
        }
    }
}

}  // namespace
