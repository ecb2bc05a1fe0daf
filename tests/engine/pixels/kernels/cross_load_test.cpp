// Cross-type block loads and the plate previews of the display canvas: the
// cases worth pinning, the preview routines against the per-pixel display
// routines and against the conversions, and padding between rows untouched.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <tuple>
#include <random>
#include <vector>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"
#include "support/kernel_test_support.h"

namespace {

using u8 = std::uint8_t;

BlockKernel blockCell(Otype s, Otype d, int op) { return blockOpTable[pixOpIndex(s, d, op)]; }

void runRow(Otype s, Otype d, int op, const u8* src, u8* dst, int columns, int v) {
    blockCell(s, d, op)(src, dst, v, nullptr, 1, columns, 0, pixBytesPerPixel[d], 0, pixBytesPerPixel[s], 0);
}

TEST(CrossLoad, LoadsIntoInkWeighBetweenZeroAndFull) {
    const u8 src[4] = {200, 150, 90, 30};
    u8 ink[5];
    rgbaToCmyka(src, ink);
    // Da = 255: the inks exactly, the alpha becomes Sa.
    u8 d[5] = {255, 9, 9, 9, 9};
    runRow(RGBA8, CMYKA8, OP_LOAD_IN, src, d, 1, 0);
    EXPECT_EQ(std::memcmp(d, ink, 5), 0);
    // Into alpha 255, the OUT load leaves no colour and keeps the alpha.
    u8 e[5] = {255, 9, 9, 9, 9};
    runRow(RGBA8, CMYKA8, OP_LOAD_COLOR_OUT, src, e, 1, 0);
    EXPECT_EQ((std::array<u8, 5>{e[0], e[1], e[2], e[3], e[4]}), (std::array<u8, 5>{255, 0, 0, 0, 0}));
    // v = Sa = Da = 255: alpha 255 and every colour channel c[i].
    const u8 opaque[4] = {255, 150, 90, 30};
    rgbaToCmyka(opaque, ink);
    u8 f[5] = {255, 0, 0, 0, 0};
    runRow(RGBA8, CMYKA8, OP_LOAD_IN_OPACITY, opaque, f, 1, 255);
    EXPECT_EQ(std::memcmp(f, ink, 5), 0);
}

TEST(CrossLoad, OverAndOpacityOfInkOntoColour) {
    // Opaque cyan ink over anything gives the cube's cyan.
    const u8 cyan[5] = {255, 255, 0, 0, 0};
    u8 d[4] = {255, 1, 2, 3};
    runRow(CMYKA8, RGBA8, OP_OVER, cyan, d, 1, 0);
    EXPECT_EQ((std::array<u8, 4>{d[0], d[1], d[2], d[3]}), (std::array<u8, 4>{255, 0, 160, 221}));
    // A transparent source leaves the destination.
    const u8 none[5] = {0, 0, 0, 0, 0};
    u8 e[4] = {100, 50, 60, 70};
    runRow(CMYKA8, RGBA8, OP_OVER, none, e, 1, 0);
    EXPECT_EQ((std::array<u8, 4>{e[0], e[1], e[2], e[3]}), (std::array<u8, 4>{100, 50, 60, 70}));
    // Opacity 128 of the converted pixel, alpha included.
    u8 g[4] = {0, 0, 0, 0};
    runRow(CMYKA8, RGBA8, OP_COPY_OPACITY, cyan, g, 1, 128 + 256);
    EXPECT_EQ((std::array<u8, 4>{g[0], g[1], g[2], g[3]}), (std::array<u8, 4>{128, 0, 80, 110}));
}

// A long row gives the same pixels as the same pixels loaded one at a time,
// through strided and reversed walks too.
TEST(CrossLoad, LongRowsEqualSinglePixels) {
    std::mt19937 rng(8);
    const int n = 300;
    for (auto [s, d] : {std::pair{RGBA8, CMYKA8}, {CMYKA8, RGBA8}, {RGBA8, GRAYA8}, {CMYKA8, GRAYA8}, {GRAYA8, CMYKA8}})
        for (int op : {8, 14, 26, 27, 28, 29, 30, 31}) {
            const BlockKernel k = blockCell(s, d, op);
            if (k == nullptr) continue;
            const int sb = pixBytesPerPixel[s], db = pixBytesPerPixel[d];
            std::vector<u8> src(n * sb), dst(n * db);
            for (int i = 0; i < n; ++i) {
                src[i * sb] = u8(rng());
                for (int j = 1; j < sb; ++j) src[i * sb + j] = u8(rng() % (src[i * sb] + 1));
                dst[i * db] = u8(rng());
                for (int j = 1; j < db; ++j) dst[i * db + j] = u8(rng() % (dst[i * db] + 1));
            }
            std::vector<u8> whole = dst, single = dst, reversed = dst;
            k(src.data(), whole.data(), 200, nullptr, 1, n, 0, db, 0, sb, 0);
            for (int i = 0; i < n; ++i) k(&src[i * sb], &single[i * db], 200, nullptr, 1, 1, 0, db, 0, sb, 0);
            k(&src[(n - 1) * sb], &reversed[(n - 1) * db], 200, nullptr, 3, n / 3, -(n / 3) * db, -db, -(n / 3) * sb,
              -sb, 0);
            EXPECT_EQ(whole, single) << s << " " << d << " " << op;
            EXPECT_EQ(whole, reversed) << s << " " << d << " " << op;
        }
}

// ---- plate previews ----------------------------------------------------------------------

std::vector<u8> randomPixels(int count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<u8> px(count * 4);
    for (int i = 0; i < count; ++i) {
        px[i * 4] = i % 3 == 0 ? 255 : u8(rng());
        for (int j = 1; j < 4; ++j) px[i * 4 + j] = u8(rng() % (px[i * 4] + 1));
    }
    return px;
}

TEST(PlatePreview, PlatesShowOneInk) {
    u8 red[4] = {255, 255, 0, 0};
    blockrgba8ToCyanOnly(red, 1, 1, 4, 0);
    EXPECT_EQ((std::array<u8, 4>{red[0], red[1], red[2], red[3]}), (std::array<u8, 4>{255, 254, 254, 254}));
    u8 cyan[4] = {255, 0, 255, 255};
    blockrgba8ToCyanOnly(cyan, 1, 1, 4, 0);
    EXPECT_EQ((std::array<u8, 4>{cyan[0], cyan[1], cyan[2], cyan[3]}), (std::array<u8, 4>{255, 0, 160, 221}));
    u8 grey[4] = {77, 255, 0, 0};
    blockrgba8ToGray(grey, 1, 1, 4, 0);
    EXPECT_EQ((std::array<u8, 4>{grey[0], grey[1], grey[2], grey[3]}), (std::array<u8, 4>{77, 76, 76, 76}));
    // Black is never shown on a single plate.
    u8 black[4] = {255, 0, 0, 0};
    u8 ink[5], want[4];
    rgbaToCmyka(black, ink);
    blockrgba8ToMagentaOnly(black, 1, 1, 4, 0);
    const u8 magenta[5] = {255, 0, ink[2], 0, 0};
    cmykaToRgba(magenta, want);
    EXPECT_EQ(std::memcmp(black, want, 4), 0);
}

// Each preview over a buffer equals its per-pixel form pixel by pixel, for
// contiguous buffers and for rows with padding, which stays untouched.
TEST(PlatePreview, BuffersEqualPixelByPixel) {
    auto inkOnly = [](int keep) {
        return [keep](u8* p) {
            u8 ink[5];
            rgbaToCmyka(p, ink);
            for (int i = 1; i <= 4; ++i)
                if (i != keep) ink[i] = 0;
            cmykaToRgba(ink, p);
        };
    };
    const struct {
        BlockDisplayFn block;
        std::function<void(u8*)> pixel;
    } previews[] = {{&blockrgba8ToCmyk, &rgba8ToCmyk},     {&blockrgba8ToGray, &rgba8ToGray},
                    {&blockrgba8ToCyanOnly, inkOnly(1)},    {&blockrgba8ToMagentaOnly, inkOnly(2)},
                    {&blockrgba8ToYellowOnly, inkOnly(3)}};
    for (const auto& pv : previews)
        kerneltest::forEachVectorPass([&](const char* pass) {
            for (auto [rows, columns, step] : {std::tuple{3, 129, 129 * 4}, {5, 128, 128 * 4 + 12}, {2, 7, 40}}) {
                std::vector<u8> buf = randomPixels(rows * step / 4 + 4, 5);
                std::vector<u8> want = buf;
                pv.block(buf.data(), rows, columns, step, 12345);
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < columns; ++c) pv.pixel(&want[r * step + c * 4]);
                ASSERT_EQ(buf, want) << rows << " x " << columns << " " << pass;
            }
        });
    std::vector<u8> buf = randomPixels(16, 6), keep = buf;
    for (const auto& pv : previews) {
        pv.block(buf.data(), 0, 16, 64, 0);
        pv.block(buf.data(), 4, 0, 64, 0);
        pv.block(buf.data(), -1, 4, 16, 0);
    }
    EXPECT_EQ(buf, keep);
}

// The display table's block cells of the colour canvas.
TEST(PlatePreview, DisplayTableCells) {
    EXPECT_EQ(blockDisplayTable[RGBA8 * 13 + 2], &blockrgba8ToGray);
    EXPECT_EQ(blockDisplayTable[RGBA8 * 13 + 6], &blockrgba8ToCyanOnly);
    EXPECT_EQ(blockDisplayTable[RGBA8 * 13 + 7], &blockrgba8ToMagentaOnly);
    EXPECT_EQ(blockDisplayTable[RGBA8 * 13 + 8], &blockrgba8ToYellowOnly);
    EXPECT_EQ(blockDisplayTable[RGBA8 * 13 + 12], &blockrgba8ToCmyk);
    for (int mode : {3, 4, 5, 9, 10, 11}) EXPECT_EQ(blockDisplayTable[RGBA8 * 13 + mode], nullptr);
}

}  // namespace
