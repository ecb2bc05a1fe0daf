// The indexed-colour palette: the fixed cube, pictures of one and of many
// colours, forced black, reserved entries, lookups, very large pictures and
// failed allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <vector>

#include "engine/pixels/color/palette.h"
#include "support/engine_test.h"

// Array allocations of this program, with a switch that makes the n-th
// nothrow array allocation from now fail.
namespace {
std::atomic<int> g_failIn{0};
void* arrayAllocate(std::size_t n, bool nothrow) {
    if (nothrow && g_failIn.load() > 0 && g_failIn.fetch_sub(1) == 1) return nullptr;
    return std::malloc(n ? n : 1);
}
}  // namespace

void* operator new[](std::size_t n) {
    void* p = arrayAllocate(n, false);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return arrayAllocate(n, true); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using u8 = std::uint8_t;
using Entry = std::array<u8, 4>;

Entry entry(const INDEX_COLOR_TABLE& t, int i) { return {t.entries[i][0], t.entries[i][1], t.entries[i][2], t.entries[i][3]}; }

struct Picture {
    int width, height;
    std::vector<u8> pixels;
    PIXEL_BUFFER_INFO info() const { return {width, height, 32, width * 4, pixels.data()}; }
    PIXEL_RECT all() const { return {0, 0, width, height}; }
    void set(int x, int y, u8 r, u8 g, u8 b) {
        u8* p = &pixels[(std::size_t(y) * width + x) * 4];
        p[0] = 255;
        p[1] = r;
        p[2] = g;
        p[3] = b;
    }
};

Picture filled(int w, int h, u8 r, u8 g, u8 b) {
    Picture p{w, h, std::vector<u8>(std::size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.set(x, y, r, g, b);
    return p;
}

// Smooth gradients with noise: many colours.
Picture photo(int w, int h, std::uint32_t seed) {
    Picture p{w, h, std::vector<u8>(std::size_t(w) * h * 4)};
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto ch = [&](int base) { return u8(std::clamp(base + int(rng() % 17) - 8, 0, 255)); };
            p.set(x, y, ch(x * 255 / w), ch(y * 255 / h), ch((x + y) * 127 / (w + h) + 64));
        }
    return p;
}

class PaletteTest : public EngineTest {};

// A table whose counts a test may set directly.
class CountedTable : public INDEX_COLOR_TABLE {
public:
    using INDEX_COLOR_TABLE::INDEX_COLOR_TABLE;
    void setCount(int r, int g, int b, std::uint32_t n) {
        const int cell = r << 10 | g << 5 | b;
        if (histogram[cell] == 0) ++colorCount;
        histogram[cell] = n;
        occupancy[cell >> 5] |= 1u << (cell & 31);
    }
};

TEST_F(PaletteTest, FixedCube) {
    INDEX_COLOR_TABLE t(FALSE);
    t.setColorCube();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(t.colorCount, 216);
    // Black shares its box with (0, 0, 51); an empty box split off white's cell
    // comes last; the other seeds sit at the centres of their cells.
    EXPECT_EQ(entry(t, 0), (Entry{0, 0, 0, 24}));
    EXPECT_EQ(entry(t, 215), (Entry{0, 248, 252, 248}));
    std::map<Entry, int> want, got;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k) {
                if (i == 0 && j == 0 && k <= 1) continue;
                ++want[Entry{0, u8(8 * (51 * i >> 3)), u8(8 * (51 * j >> 3)), u8(8 * (51 * k >> 3))}];
            }
    for (int i = 1; i < 215; ++i) ++got[entry(t, i)];
    EXPECT_EQ(got, want);
    // The levels.
    EXPECT_EQ(want.count(Entry{0, 48, 96, 152}), 1u);
    EXPECT_EQ(want.count(Entry{0, 200, 248, 0}), 1u);
    // Lookups land on the entry of the colour's cell.
    const int white = t.nearestIndex(255, 255, 255, FALSE);
    EXPECT_EQ(entry(t, white), (Entry{0, 248, 248, 248}));
    EXPECT_EQ(entry(t, t.nearestIndex(102, 204, 153, FALSE)), (Entry{0, 96, 200, 152}));
}

// The web palette keeps the colours exactly (unlike the cube above) and its
// lookup answers the nearest entry by full search for every byte triple of
// a stride through the cube, ties included (none: 51 is odd).
TEST_F(PaletteTest, WebPaletteAndItsExactLookup) {
    INDEX_COLOR_TABLE t(FALSE);
    t.setColorCube();
    t.makeWebPalette();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(t.colorCount, 216);
    EXPECT_EQ(t.viewSearchTree(), nullptr);
    EXPECT_EQ(entry(t, 0), (Entry{0, 0, 0, 0}));
    EXPECT_EQ(entry(t, 1), (Entry{0, 0, 0, 51}));
    EXPECT_EQ(entry(t, 36), (Entry{0, 51, 0, 0}));
    EXPECT_EQ(entry(t, 215), (Entry{0, 255, 255, 255}));
    for (int r = 0; r < 256; r += 5)
        for (int g = 1; g < 256; g += 7)
            for (int b = 2; b < 256; b += 3) {
                int best = 0, best_d = 1 << 30;
                for (int i = 0; i < 216; ++i) {
                    const int dr = r - t.entries[i][1], dg = g - t.entries[i][2], db = b - t.entries[i][3];
                    const int d = dr * dr + dg * dg + db * db;
                    if (d < best_d) {
                        best_d = d;
                        best = i;
                    }
                }
                ASSERT_EQ(INDEX_COLOR_TABLE::nearestWebIndex(u8(r), u8(g), u8(b)), best) << r << "," << g << "," << b;
            }
    EXPECT_EQ(INDEX_COLOR_TABLE::nearestWebIndex(127, 127, 127), 86) << "grey 0.5 goes to 102";
}

TEST_F(PaletteTest, OneColourPictureGetsBlackToo) {
    const Picture p = filled(7, 5, 200, 100, 50);
    INDEX_COLOR_TABLE t(FALSE);
    t.reset();
    t.addBufferPixels(p.info(), p.all());
    EXPECT_EQ(t.colorCount, 1);
    const PIXEL_BUFFER_INFO info = p.info();
    t.build(&info, nullptr, 256, 3, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(t.colorCount, 2);
    EXPECT_EQ(entry(t, 0), (Entry{0, 0, 0, 0}));
    EXPECT_EQ(entry(t, 1), (Entry{0, 200, 100, 50}));  // the mean of its pixels
    EXPECT_EQ(t.nearestIndex(200, 100, 50, FALSE), 1);
    EXPECT_EQ(t.nearestIndex(3, 3, 3, FALSE), 0);
    EXPECT_EQ(t.viewHistogram(), nullptr);  // the counters are freed
}

// Entry 0 is the box holding black, which need not be black: black with one
// single pixel counts 0, so every busier box is split before it (here the
// white cell, split into an empty box, before black's box).
TEST_F(PaletteTest, ForcedBlackSharesItsBoxWithALonePixel) {
    Picture p = filled(10, 20, 248, 248, 248);
    for (int x = 0; x < 10; ++x)
        for (int y = 10; y < 20; ++y) p.set(x, y, 248, 0, 0);
    p.set(0, 0, 8, 0, 0);
    INDEX_COLOR_TABLE t(FALSE);
    t.reset();
    t.addBufferPixels(p.info(), p.all());
    EXPECT_EQ(t.colorCount, 3);
    t.build(nullptr, nullptr, 4, 3, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(t.colorCount, 4);
    EXPECT_EQ(entry(t, 0), (Entry{0, 4, 0, 0}));
    EXPECT_EQ(entry(t, 1), (Entry{0, 248, 0, 0}));
    EXPECT_EQ(entry(t, 2), (Entry{0, 248, 248, 248}));
    EXPECT_EQ(entry(t, 3), (Entry{0, 248, 252, 248}));
}

// More colours than occupied cells: the last box in the walk's order is split
// again and again across green, leaving empty boxes at (8 r, 8 g + 4, 8 b).
TEST_F(PaletteTest, MoreColoursThanCells) {
    const Picture p = filled(4, 4, 80, 80, 80);
    INDEX_COLOR_TABLE t(FALSE);
    t.reset();
    t.addBufferPixels(p.info(), p.all());
    t.colorCount += 3;  // a caller may preset the count
    t.build(nullptr, nullptr, 256, 3, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(t.colorCount, 5);
    EXPECT_EQ(entry(t, 0), (Entry{0, 0, 0, 0}));
    EXPECT_EQ(entry(t, 1), (Entry{0, 80, 80, 80}));
    for (int i = 2; i < 5; ++i) EXPECT_EQ(entry(t, i), (Entry{0, 80, 84, 80})) << i;
    EXPECT_EQ(t.nearestIndex(80, 80, 80, FALSE), 1);
}

TEST_F(PaletteTest, ReservedBlackEntry) {
    Picture p = photo(64, 48, 4);
    p.set(1, 1, 0, 0, 0);
    INDEX_COLOR_TABLE t(TRUE);
    t.reset();
    t.addBufferPixels(p.info(), p.all());
    const PIXEL_BUFFER_INFO info = p.info();
    t.build(&info, nullptr, 32, 3, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(t.colorCount, 32);
    EXPECT_EQ(t.reservedIndex, 31);
    EXPECT_EQ(entry(t, 31), (Entry{0, 0, 0, 0}));
    EXPECT_EQ(t.nearestIndex(0, 0, 0, TRUE), 31);
    EXPECT_NE(t.nearestIndex(0, 0, 1, TRUE), 31);
    // No colour of the picture is led to the reserved entry.
    for (std::size_t i = 0; i < p.pixels.size(); i += 4) {
        const u8* px = &p.pixels[i];
        if ((px[1] | px[2] | px[3]) == 0) continue;
        ASSERT_NE(t.nearestIndex(px[1], px[2], px[3], TRUE), 31) << int(px[1]) << " " << int(px[2]) << " " << int(px[3]);
    }
}

TEST_F(PaletteTest, ReservedColourAlreadyPresent) {
    const Picture p = filled(3, 3, 200, 100, 50);
    INDEX_COLOR_TABLE t(TRUE);
    t.reset();
    t.addBufferPixels(p.info(), p.all());
    const PIXEL_BUFFER_INFO info = p.info();
    const u8 colour[4] = {7, 200, 100, 50};
    t.build(&info, nullptr, 256, 3, colour);
    EXPECT_EQ(t.colorCount, 1);
    EXPECT_EQ(t.reservedIndex, 0);
    EXPECT_EQ(entry(t, 0), (Entry{0, 200, 100, 50}));
    // Not present: an entry of its own holding the whole colour.
    INDEX_COLOR_TABLE u(TRUE);
    u.reset();
    u.addBufferPixels(p.info(), p.all());
    const u8 other[4] = {7, 1, 2, 3};
    u.build(&info, nullptr, 256, 3, other);
    EXPECT_EQ(u.colorCount, 2);
    EXPECT_EQ(u.reservedIndex, 1);
    EXPECT_EQ(entry(u, 1), (Entry{7, 1, 2, 3}));
    EXPECT_EQ(u.nearestIndex(1, 2, 3, TRUE), 1);
    EXPECT_EQ(u.nearestIndex(200, 100, 50, TRUE), 0);
}

// Nothing counted (an all-black picture with a reserved entry): the reserved
// entry is entry 0, nothing is written before the table.
TEST_F(PaletteTest, ReservingWithNothingCounted) {
    const Picture p = filled(5, 5, 0, 0, 0);
    INDEX_COLOR_TABLE t(TRUE);
    t.reset();
    t.addBufferPixels(p.info(), p.all());
    EXPECT_EQ(t.colorCount, 0);
    t.build(nullptr, nullptr, 256, 3, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(t.reservedIndex, 0);
    EXPECT_EQ(t.colorCount, 1);
    EXPECT_EQ(entry(t, 0), (Entry{0, 0, 0, 0}));
    EXPECT_EQ(t.reservesIndex, 1);
    EXPECT_EQ(t.nearestIndex(0, 0, 0, TRUE), 0);
}

TEST_F(PaletteTest, LookupsRememberTheirCell) {
    const Picture p = photo(50, 50, 5);
    INDEX_COLOR_TABLE t(FALSE);
    t.reset();
    t.addBufferPixels(p.info(), p.all());
    const PIXEL_BUFFER_INFO info = p.info();
    t.build(&info, nullptr, 64, 3, nullptr);
    const int cell = INDEX_COLOR_TABLE::cellOf(123, 45, 67);
    EXPECT_EQ(t.viewInverseMap()[cell], INDEX_COLOR_TABLE::NOT_MAPPED);
    const u8 first = t.nearestIndex(123, 45, 67, FALSE);
    EXPECT_EQ(t.viewInverseMap()[cell], first);
    EXPECT_EQ(t.nearestIndex(127, 47, 64, FALSE), first);
    // Lookups give entries in use only.
    for (int i = 0; i < 2000; ++i) EXPECT_LT(t.nearestIndex(u8(i * 7), u8(i * 13), u8(i * 29), FALSE), t.colorCount);
    // After releaseSearch the entries stay; lookups are safe and give 0.
    t.releaseSearch();
    EXPECT_EQ(t.colorCount, 64);
    EXPECT_EQ(t.nearestIndex(1, 2, 3, FALSE), 0);
}

// The search finds the nearest entry in cells among the box entries.
TEST_F(PaletteTest, SearchFindsTheNearestBox) {
    const Picture p = photo(80, 60, 6);
    INDEX_COLOR_TABLE t(FALSE);
    t.reset();
    t.addBufferPixels(p.info(), p.all());
    t.build(nullptr, nullptr, 48, 3, nullptr);
    std::mt19937 rng(1);
    for (int n = 0; n < 3000; ++n) {
        const u8 r = u8(rng()), g = u8(rng()), b = u8(rng());
        const int got = t.nearestIndex(r, g, b, FALSE);
        auto dist = [&](int i) {
            const int dr = (t.entries[i][1] >> 3) - (r >> 3), dg = (t.entries[i][2] >> 3) - (g >> 3),
                      db = (t.entries[i][3] >> 3) - (b >> 3);
            return dr * dr + dg * dg + db * db;
        };
        int best = 1 << 30;
        for (int i = 0; i < t.colorCount; ++i) best = std::min(best, dist(i));
        ASSERT_EQ(dist(got), best) << int(r) << " " << int(g) << " " << int(b);
    }
}

// Rectangles are clipped to the buffer: rows from top for |bottom - top| rows.
TEST_F(PaletteTest, RectanglesStayInTheBuffer) {
    Picture p = filled(6, 4, 10, 10, 10);
    p.set(5, 3, 250, 250, 250);
    INDEX_COLOR_TABLE t(TRUE);
    t.reset();
    t.addBufferPixels(p.info(), PIXEL_RECT{-3, 2, 100, 100});
    EXPECT_EQ(t.colorCount, 2);
    t.reset();
    t.addBufferPixels(p.info(), PIXEL_RECT{5, 3, 6, -10});  // 13 rows from row 3: one in the buffer
    EXPECT_EQ(t.colorCount, 1);
    t.reset();
    t.addBufferPixels(p.info(), PIXEL_RECT{0, 0, 5, 3});
    EXPECT_EQ(t.colorCount, 1);
    const PIXEL_BUFFER_INFO narrow{6, 4, 16, 12, p.pixels.data()};  // fewer than four bytes a pixel
    t.addBufferPixels(narrow, p.all());
    EXPECT_EQ(t.colorCount, 1);
}

// The mean colour of an entry over more than 16.8 million pixels: the sums do
// not wrap (every row of the buffer is the same memory).
TEST_F(PaletteTest, MeansOfVeryLargePictures) {
    std::vector<u8> row(4096 * 4);
    for (int x = 0; x < 4096; ++x) {
        row[x * 4] = 255;
        row[x * 4 + 1] = 255;
        row[x * 4 + 2] = 201;
        row[x * 4 + 3] = x & 1 ? 100 : 102;
    }
    const PIXEL_BUFFER_INFO huge{4096, 4200, 32, 0, row.data()};
    INDEX_COLOR_TABLE t(TRUE);
    t.reset();
    const PIXEL_BUFFER_INFO one{4096, 1, 32, 0, row.data()};
    t.addBufferPixels(one, PIXEL_RECT{0, 0, 4096, 1});
    t.build(&huge, nullptr, 8, 3, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(entry(t, 0), (Entry{0, 255, 201, 101}));
}

// A box whose pixel count passes 2^32 (an animation's frames counted into one
// table) is still the busiest box and is split first.
TEST_F(PaletteTest, CountsBeyondThirtyTwoBits) {
    CountedTable t(TRUE);
    t.reset();
    t.setCount(10, 10, 10, 3000000000u);
    t.setCount(20, 10, 10, 3000000000u);
    t.setCount(31, 31, 31, 1000000000u);
    t.setCount(31, 31, 30, 1000000000u);
    t.build(nullptr, nullptr, 4, 3, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(t.colorCount, 4);
    EXPECT_EQ(entry(t, 0), (Entry{0, 80, 80, 80}));
    EXPECT_EQ(entry(t, 1), (Entry{0, 160, 80, 80}));
    EXPECT_EQ(entry(t, 2), (Entry{0, 248, 248, 244}));
    EXPECT_EQ(t.reservedIndex, 3);
}

TEST_F(PaletteTest, FailedAllocationsReportOutOfMemory) {
    for (int n = 1; n <= 3; ++n) {
        INDEX_COLOR_TABLE t(FALSE);
        g_failIn = n;  // the box pool, the histogram, the occupancy
        t.reset();
        g_failIn = 0;
        EXPECT_EQ(pending(), std::string("1 The process has run out of virtual memory @ INDEX_COLOR_TABLE::reset()"));
        clearError();
        EXPECT_EQ(t.viewHistogram(), nullptr);
        const Picture p = filled(2, 2, 9, 9, 9);
        t.addBufferPixels(p.info(), p.all());  // nothing to count into: nothing happens
        EXPECT_EQ(t.nearestIndex(9, 9, 9, FALSE), 0);
    }
    for (int n = 1; n <= 3; ++n) {
        INDEX_COLOR_TABLE t(FALSE);
        t.reset();
        t.releaseSearch();
        g_failIn = n;  // the box pool, the search tree, the inverse map
        t.build(nullptr, nullptr, 16, 3, nullptr);
        g_failIn = 0;
        EXPECT_EQ(takeCode(), STATUS_OUT_OF_MEMORY);
        EXPECT_EQ(t.viewSearchTree(), nullptr);
        EXPECT_EQ(t.nearestIndex(9, 9, 9, FALSE), 0);
        // A later build succeeds.
        t.build(nullptr, nullptr, 16, 3, nullptr);
        EXPECT_NO_FAILURE();
        EXPECT_EQ(t.colorCount, 1);
    }
    INDEX_COLOR_TABLE cube(FALSE);
    g_failIn = 2;
    cube.setColorCube();
    g_failIn = 0;
    EXPECT_EQ(takeCode(), STATUS_OUT_OF_MEMORY);
}

}  // namespace
