// Kernel behaviour that callers and stored pictures rely on: the one-level
// quirks of the fixed arithmetic, the guarded cases (no colour, overlapping
// rows, strided and reversed walks), the run converters and the registry.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"
#include "support/kernel_test_support.h"
#include "support/kernel_cells.h"

namespace {

using u8 = std::uint8_t;
using Px4 = std::array<u8, 4>;
using Px5 = std::array<u8, 5>;

template <std::size_t N, std::size_t M>
std::array<u8, M> blk(Otype s, Otype d, int op, std::array<u8, N> src, std::array<u8, M> dst, int v = 0,
                      const u8* colour = nullptr) {
    blockOpTable[pixOpIndex(s, d, op)](src.data(), dst.data(), v, colour, 1, 1, 0, M, 0, N, 0);
    return dst;
}

// ---- the fixed arithmetic, one level off where it always was ----------------------------

TEST(KernelCases, OverOfAnOpaqueSourceLosesOneLevelPerPixelButNotInBlocks) {
    EXPECT_EQ(pix(RGBA8, RGBA8, OP_OVER, Px4{255, 128, 128, 128}, Px4{10, 20, 30, 40}), (Px4{254, 127, 127, 127}));
    EXPECT_EQ(pix(RGBA8, RGBA8, OP_OVER, Px4{255, 128, 128, 128}, Px4{0, 0, 0, 0}), (Px4{255, 128, 128, 128}));
    EXPECT_EQ(blk(RGBA8, RGBA8, OP_OVER, Px4{255, 128, 128, 128}, Px4{10, 20, 30, 40}), (Px4{255, 128, 128, 128}));
    // The block form leaves a destination under a source alpha of 1.
    EXPECT_EQ(blk(RGBA8, RGBA8, OP_OVER, Px4{1, 1, 0, 0}, Px4{10, 20, 30, 40}), (Px4{10, 20, 30, 40}));
    EXPECT_EQ(blk(CMYKA8, CMYKA8, OP_OVER, Px5{255, 9, 8, 7, 6}, Px5{10, 20, 30, 40, 50}), (Px5{255, 9, 8, 7, 6}));
}

TEST(KernelCases, OpacityAndBlendFactorsKeptInDoubleOrSingle) {
    EXPECT_EQ(pix(RGBA8, RGBA8, OP_OVER_OPACITY, Px4{255, 255, 0, 0}, Px4{255, 255, 255, 255}, 255),
              (Px4{254, 254, 0, 0}));
    EXPECT_EQ(blk(RGBA8, RGBA8, OP_OVER_OPACITY, Px4{255, 200, 100, 0}, Px4{255, 1, 2, 3}, 255),
              (Px4{255, 200, 100, 0}));
    const Px4 white{255, 255, 255, 255};
    EXPECT_EQ(pix(RGBA8, RGBA8, OP_BLEND_IN, Px4{255, 0, 0, 0}, Px4{255, 0, 0, 0}, 0, white.data())[1], 254);
    EXPECT_EQ(pix(RGBA8, RGBA8, OP_FILL_IN, Px4{255, 0, 0, 0}, Px4{255, 0, 0, 0}, 0, white.data())[1], 255);
    // The same blend in 64 bits: no overflow of the four-byte product.
    EXPECT_EQ(blk(RGBA8, RGBA8, OP_BLEND_OPACITY_IN, Px4{255, 0, 0, 0}, Px4{255, 0, 0, 0}, 255, white.data()),
              (Px4{255, 255, 255, 255}));
    EXPECT_EQ(pix(RGBA8, RGBA8, OP_LOAD_IN_OPACITY, Px4{255, 255, 255, 255}, Px4{255, 0, 0, 0}, 255)[0], 254);
    EXPECT_EQ(blk(RGBA8, RGBA8, OP_LOAD_IN_OPACITY, Px4{255, 255, 255, 255}, Px4{255, 0, 0, 0}, 255)[0], 255);
    for (int v = 0; v < 256; ++v)
        for (int s = 0; s < 256; ++s) {
            const Px4 src{u8(s), u8(s), u8(s), u8(s)};
            ASSERT_EQ(pix(RGBA8, RGBA8, OP_SCALE, src, Px4{}, v)[1], s * v / 255);
            ASSERT_EQ(pix(RGBA8, RGBA8, OP_COPY_OPACITY, src, Px4{}, v)[2], s * v / 255);
            ASSERT_EQ(blk(RGBA8, RGBA8, OP_SCALE, src, Px4{}, v)[3], s * v / 255);
        }
}

TEST(KernelCases, DestinationAlphaIsReadOnce) {
    EXPECT_EQ(pix(RGBA8, RGBA8, OP_COPY_IN, Px4{100, 50, 60, 70}, Px4{128, 1, 1, 1}), (Px4{50, 25, 30, 35}));
    EXPECT_EQ(blk(RGBA8, RGBA8, OP_COPY_IN, Px4{100, 50, 60, 70}, Px4{128, 1, 1, 1}), (Px4{50, 25, 30, 35}));
}

// A source byte above its alpha (not premultiplied) carries an over-type sum
// past 255: every row holds it at 255 instead of wrapping to a dark byte; a
// premultiplied pixel never gets there, so its result is the plain sum.
TEST(KernelCases, OverSumsHoldAt255InEveryRow) {
    // Sa 0, S 200 onto D 100: 100 + 200, whose low eight bits would be 44.
    EXPECT_EQ(pix(RGBA8, RGBA8, OP_OVER, Px4{0, 200, 0, 0}, Px4{255, 100, 100, 100}), (Px4{255, 255, 100, 100}));
    EXPECT_EQ(pix(CMYKA8, CMYKA8, OP_OVER, Px5{0, 200, 0, 0, 0}, Px5{255, 100, 100, 100, 100})[1], 255);
    // The block forms, including the vector rows (a row of 9 RGBA8 pixels).
    EXPECT_EQ(blk(RGBA8, RGBA8, OP_OVER, Px4{2, 250, 0, 0}, Px4{255, 100, 100, 100})[1], 255);
    EXPECT_EQ(blk(CMYKA8, CMYKA8, OP_OVER, Px5{2, 250, 0, 0, 0}, Px5{255, 100, 100, 100, 100})[1], 255);
    EXPECT_EQ(blk(RGBA8, RGBA8, OP_OVER_OPACITY, Px4{2, 255, 0, 0}, Px4{255, 255, 0, 0}, 255)[1], 255);
    EXPECT_EQ(blk(RGBA8, RGBA8, OP_OVER_IN, Px4{0, 255, 0, 0}, Px4{255, 255, 0, 0})[1], 255);
    EXPECT_EQ(blk(RGBA8, RGBA8, OP_OVER_OPACITY_IN, Px4{0, 255, 0, 0}, Px4{255, 255, 0, 0}, 255)[1], 255);
    std::vector<u8> src(9 * 4), dst(9 * 4);
    for (int j = 0; j < 9; ++j) {
        const Px4 s{40, 250, 30, 20}, d{200, 180, 60, 10};
        std::memcpy(&src[j * 4], s.data(), 4);
        std::memcpy(&dst[j * 4], d.data(), 4);
    }
    blockOpTable[pixOpIndex(RGBA8, RGBA8, OP_OVER)](src.data(), dst.data(), 0, nullptr, 1, 9, 0, 4, 0, 4, 0);
    for (int j = 0; j < 9; ++j) {
        // 250 + (180 * 215 + 127) / 255 = 401 is held; 30 + 51 and 20 + 8 are plain sums.
        EXPECT_EQ(dst[j * 4 + 1], 255) << j;
        EXPECT_EQ(dst[j * 4 + 2], 30 + (60 * 215 + 127) / 255) << j;
        EXPECT_EQ(dst[j * 4 + 3], 20 + (10 * 215 + 127) / 255) << j;
    }
}

TEST(KernelCases, XorTwiceRestores) {
    const Px4 d{12, 34, 56, 78}, s{200, 100, 50, 25};
    EXPECT_EQ(pix(RGBA8, RGBA8, OP_XOR, s, pix(RGBA8, RGBA8, OP_XOR, s, d)), d);
    EXPECT_EQ(blk(RGBA8, RGBA8, OP_XOR, s, blk(RGBA8, RGBA8, OP_XOR, s, d)), d);
}

TEST(KernelCases, MaskSources) {
    const Px4 red{255, 255, 0, 0};
    const std::array<u8, 1> full{255}, none{0}, m200{200};
    EXPECT_EQ(blk(GRAY8, RGBA8, OP_FILL, full, Px4{90, 1, 2, 3}, 0, red.data()), (Px4{90, 255, 0, 0}));
    EXPECT_EQ(blk(GRAY8, RGBA8, OP_FILL, none, Px4{90, 1, 2, 3}, 0, red.data()), (Px4{90, 0, 0, 0}));
    EXPECT_EQ(blk(GRAY8, RGBA8, OP_FILL_OUT, full, Px4{0, 1, 2, 3}, 0, red.data()), (Px4{0, 0, 0, 0}));
    EXPECT_EQ(blk(GRAY8, RGBA8, OP_BLEND, full, Px4{9, 1, 2, 3}, 0, red.data()), red);
    EXPECT_EQ(blk(GRAY8, RGBA8, OP_BLEND_OPACITY_IN, full, Px4{255, 0, 0, 0}, 255, red.data()), (Px4{255, 255, 0, 0}));
    EXPECT_EQ(blk(GRAY8, RGBA8, OP_OVER, full, Px4{3, 1, 2, 3})[0], 255);
    EXPECT_EQ(blk(GRAY8, RGBA8, OP_OVER, none, Px4{3, 1, 2, 3})[0], 3);
    EXPECT_EQ(pix(GRAY8, RGBA8, OP_COPY_OPACITY, m200, Px4{9, 1, 2, 3}, 255), (Px4{200, 1, 2, 3}));
    EXPECT_EQ(pix(GRAY8, RGBA8, OP_COPY, m200, Px4{9, 1, 2, 3}), (Px4{200, 1, 2, 3}));
    EXPECT_EQ(blk(RGBA8, RGBA8, OP_LUMINANCE, Px4{255, 255, 255, 255}, Px4{1, 2, 3, 4}), (Px4{255, 255, 255, 255}));
    EXPECT_EQ(blk(RGBA8, RGBA8, OP_LUMINANCE, Px4{255, 0, 0, 0}, Px4{1, 2, 3, 4}), (Px4{0, 0, 0, 0}));
    // The CMYK luminance counts the black: a black source scales to nothing.
    EXPECT_EQ(blk(CMYKA8, CMYKA8, OP_LUMINANCE, Px5{255, 0, 0, 0, 255}, Px5{}), (Px5{0, 0, 0, 0, 255 * 0}));
}

// A caller without a colour passes null or the source; a one-byte mask then
// paints its own grey and nothing past the source pixel is read (the heap
// buffers are exactly one pixel long, so the address checker would see it).
TEST(KernelCases, MaskFillWithoutColourReadsOnlyTheMask) {
    auto src = std::make_unique<u8[]>(1);
    src[0] = 255;
    Px4 d{255, 1, 2, 3};
    for (int op : {OP_FILL, OP_FILL_OPACITY, OP_BLEND}) {
        Px4 a = d, b = d;
        pixOpTable[pixOpIndex(GRAY8, RGBA8, op)](src.get(), a.data(), 255, src.get());
        blockOpTable[pixOpIndex(GRAY8, RGBA8, op)](src.get(), b.data(), 255, nullptr, 1, 1, 0, 4, 0, 1, 1);
        EXPECT_EQ(a[1], a[2]);
        EXPECT_EQ(b[1], b[3]);
    }
    std::vector<u8> row(64, 255);
    auto masks = std::make_unique<u8[]>(16);
    std::memset(masks.get(), 128, 16);
    blockOpTable[pixOpIndex(GRAY8, CMYKA8, OP_FILL)](masks.get(), row.data(), 0, masks.get(), 1, 12, 0, 5, 0, 1, 1);
    EXPECT_EQ(row[0], 255);
}

TEST(KernelCases, GreyMasksOntoGrey) {
    // Lightening lowers the mask by the other mask at the given opacity.
    const std::array<u8, 1> m255{255}, m128{128};
    EXPECT_EQ(pix(GRAY8, GRAY8, OP_LIGHTEN, m255, std::array<u8, 1>{200}, 255)[0], 0);
    EXPECT_EQ(pix(GRAY8, GRAY8, OP_LIGHTEN, m128, std::array<u8, 1>{200}, 255)[0], 99);
    EXPECT_EQ(blk(GRAY8, GRAY8, OP_LIGHTEN, m128, std::array<u8, 1>{200}, 255)[0], 99);
    EXPECT_EQ(pix(GRAY8, GRAY8, OP_LIGHTEN, m255, std::array<u8, 1>{200}, 0)[0], 200);
    EXPECT_EQ(pix(GRAY8, GRAY8, OP_BRIGHTEN, m255, std::array<u8, 1>{200}, 255)[0], 200);
    EXPECT_EQ(blk(GRAY8, GRAY8, OP_OVER, m128, std::array<u8, 1>{100})[0], 128 + 127 * 100 / 255);
}

TEST(KernelCases, ConversionCopies) {
    // RGBA8 onto GRAY8: the block copy gives the largest channel (the HSV
    // value), the per-pixel copy the luminance.
    EXPECT_EQ(blk(RGBA8, GRAY8, OP_COPY, Px4{255, 200, 100, 50}, std::array<u8, 1>{0})[0], 200);
    EXPECT_EQ(blk(RGBA8, GRAY8, OP_COPY, Px4{255, 10, 100, 250}, std::array<u8, 1>{0})[0], 250);
    EXPECT_EQ(blk(RGBA8, GRAY8, OP_COPY, Px4{90, 3, 90, 7}, std::array<u8, 1>{0})[0], 90);
    EXPECT_EQ(pix(RGBA8, GRAY8, OP_COPY, Px4{255, 200, 100, 50}, std::array<u8, 1>{0})[0], 124);
    EXPECT_EQ(blk(RGBA8, GRAY8, OP_XOR, Px4{77, 200, 100, 50}, std::array<u8, 1>{0})[0], 77);
    for (int v = 0; v < 256; ++v) {
        const Px4 grey{255, u8(v), u8(v), u8(v)};
        ASSERT_EQ(blk(RGBA8, GRAYA8, OP_COPY, grey, std::array<u8, 2>{})[1], v);
    }
    // Black to cyan: black generation takes 254 of the 255 in blocks; the run
    // converters invert plainly.
    EXPECT_EQ(blk(RGBA8, CYAN, OP_COPY, Px4{255, 0, 0, 0}, std::array<u8, 2>{}), (std::array<u8, 2>{255, 1}));
    std::array<u8, 2> run{};
    const Px4 black{255, 0, 0, 0};
    runConvertTable[RGBA8 * 15 + CYAN](black.data(), run.data(), 1);
    EXPECT_EQ(run[1], 255);
    // The black of a CMYK pixel reaches its grey.
    EXPECT_EQ(blk(CMYKA8, GRAYA8, OP_COPY, Px5{255, 10, 20, 30, 255}, std::array<u8, 2>{})[1], 0);
    EXPECT_EQ(blk(CMYKA8, GRAYA8, OP_COPY, Px5{255, 0, 0, 0, 0}, std::array<u8, 2>{})[1], 255);
    EXPECT_EQ(blk(RGBA8, CYAN, OP_COPY_IN, Px4{255, 0, 0, 0}, std::array<u8, 2>{0, 77}), (std::array<u8, 2>{0, 0}));
    Px5 ink{};
    rgbaToCmyka(Px4{128, 10, 20, 30}.data(), ink.data());
    const Px5 in = blk(RGBA8, CMYKA8, OP_COPY_IN, Px4{128, 10, 20, 30}, Px5{255, 0, 0, 0, 0});
    EXPECT_EQ(in, ink);
    EXPECT_EQ(blk(GRAYA8, RGBA8, OP_SCALE, std::array<u8, 2>{9, 200}, Px4{}, 128), (Px4{128, 100, 100, 100}));
    // A grey source loaded into ink: the ink of black, nothing lost.
    EXPECT_EQ(pix(GRAYA8, CMYKA8, OP_LOAD_COLOR_OUT, std::array<u8, 2>{255, 0}, Px5{0, 0, 0, 0, 0}),
              (Px5{0, 1, 1, 1, 254}));
}

TEST(KernelCases, RunConvertersAgreeWithTheirPixels) {
    std::mt19937 rng(3);
    std::vector<u8> src(5 * 300), a(5 * 300), b(5 * 300);
    for (int i = 0; i < 300; ++i) {
        const u8 alpha = u8(rng());
        src[i * 5] = alpha;
        for (int k = 1; k < 5; ++k) src[i * 5 + k] = u8(rng() % (alpha + 1));
    }
    // RGBA8 -> HSVA8 is rgba8ToHsva8 per pixel, the alpha only in the alpha table.
    std::fill(a.begin(), a.end(), 7);
    runConvertTable[RGBA8 * 15 + HSVA8](src.data(), a.data(), 300);
    runConvertAlphaTable[RGBA8 * 15 + HSVA8](src.data(), b.data(), 300);
    for (int i = 0; i < 300; ++i) {
        u8 h[4] = {7, 0, 0, 0};
        rgba8ToHsva8(&src[i * 4], h);
        EXPECT_EQ(0, std::memcmp(h, &a[i * 4], 4));
        h[0] = src[i * 4];
        EXPECT_EQ(0, std::memcmp(h, &b[i * 4], 4));
    }
    // CMYKA8 -> RGBA8 runs are cmykaToRgba; GRAYA8 -> CMYKA8 runs grayToCmyka.
    runConvertTable[CMYKA8 * 15 + RGBA8](src.data(), a.data(), 300);
    for (int i = 0; i < 300; ++i) {
        u8 rgb[4];
        cmykaToRgba(&src[i * 5], rgb);
        EXPECT_EQ(0, std::memcmp(rgb, &a[i * 4], 4));
    }
    runConvertAlphaTable[GRAYA8 * 15 + CMYKA8](src.data(), a.data(), 300);
    for (int i = 0; i < 300; ++i) {
        u8 c[5];
        grayToCmyka(&src[i * 2], c);
        EXPECT_EQ(0, std::memcmp(c, &a[i * 5], 5));
    }
    // Counts of 0 or below do nothing; the diagonal cells copy.
    std::fill(a.begin(), a.end(), 9);
    runConvertTable[RGBA8 * 15 + GRAYA8](src.data(), a.data(), 0);
    runConvertTable[RGBA8 * 15 + GRAYA8](src.data(), a.data(), -5);
    EXPECT_EQ(a[0], 9);
    EXPECT_EQ(runConvertTable[RGBA8 * 15 + RGBA8], &copyRun4);
    EXPECT_EQ(runConvertAlphaTable[GRAYA8 * 15 + GRAYA8], &copyRun2);
    EXPECT_EQ(runConvertTable[GRAYA8 * 15 + RED], nullptr);
    EXPECT_EQ(runConvertTable[GRAY8 * 15 + RGBA8], nullptr);
    // Premultiplied inversion: a transparent pixel gives no ink.
    const Px4 clear{0, 0, 0, 0};
    std::array<u8, 2> c{};
    runConvertTable[RGBA8 * 15 + MAGENTA](clear.data(), c.data(), 1);
    EXPECT_EQ(c[1], 0);
}

// ---- the walk -------------------------------------------------------------------------------

// A rectangle walked with strides, reversed steps and a colour run gives, pixel
// for pixel, what one-pixel calls give; rows or columns of 0 change nothing.
TEST(KernelCases, BlockWalksStepsLikeSinglePixels) {
    std::mt19937 rng(11);
    kerneltest::forEachVectorPass([&](const char* pass) {
        for (int op : {OP_OVER, OP_BLEND_OPACITY, OP_FILL_IN, OP_LOAD_IN, OP_MASK}) {
            const BlockKernel k = blockOpTable[pixOpIndex(RGBA8, RGBA8, op)];
            constexpr int rows = 5, cols = 7, sstride = 40, dstride = 36;
            std::vector<u8> src(rows * sstride), dst(rows * dstride), col(cols * 4);
            for (u8& x : src) x = u8(rng());
            for (u8& x : dst) x = u8(rng());
            for (u8& x : col) x = u8(rng());
            std::vector<u8> want = dst;
            // Destination walked bottom-up and right-to-left, source top-down.
            u8* d0 = dst.data() + (rows - 1) * dstride + (cols - 1) * 4;
            k(src.data(), d0, 200, col.data(), rows, cols, -dstride, -4, sstride, 4, 4);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) {
                    u8* w = want.data() + (rows - 1 - r) * dstride + (cols - 1 - c) * 4;
                    k(&src[r * sstride + c * 4], w, 200, &col[c * 4], 1, 1, 0, 4, 0, 4, 0);
                }
            EXPECT_EQ(dst, want) << op << " " << pass;
            const std::vector<u8> before = dst;
            k(src.data(), dst.data(), 200, col.data(), 0, cols, dstride, 4, sstride, 4, 4);
            k(src.data(), dst.data(), 200, col.data(), rows, 0, dstride, 4, sstride, 4, 4);
            k(src.data(), dst.data(), 200, col.data(), -3, cols, dstride, 4, sstride, 4, 4);
            EXPECT_EQ(dst, before);
        }
    });
}

// Compositing a row onto itself, or onto a row shifted by one pixel, gives
// what pixel-by-pixel calls give in the same order.
TEST(KernelCases, OverlappingRowsTakeTheGeneralWalk) {
    const BlockKernel k = blockOpTable[pixOpIndex(RGBA8, RGBA8, OP_OVER)];
    std::vector<u8> buf(4 * 40), want;
    for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = u8(i * 37 % 256 | (i % 4 == 0 ? 200 : 0));
    want = buf;
    for (int c = 0; c < 39; ++c) k(&want[c * 4], &want[c * 4 + 4], 0, nullptr, 1, 1, 0, 4, 0, 4, 0);
    k(buf.data(), buf.data() + 4, 0, nullptr, 1, 39, 0, 4, 0, 4, 0);
    EXPECT_EQ(buf, want);
}

// ---- the registry ------------------------------------------------------------------------------

TEST(PixelRegistry, ChannelAccessAndAlphaScaling) {
    u8 p[4] = {0, 0, 0, 0};
    const long in[] = {1, 254, 255, 300, -5};
    const u8 stored[] = {0, 253, 255, 255, 0};
    for (int i = 0; i < 5; ++i) {
        pixSetChanTable[RGBA8](p, in[i], 2);
        EXPECT_EQ(p[2], stored[i]);
    }
    p[1] = 0;
    EXPECT_EQ(pixGetChanTable[RGBA8](p, 1), 0);
    p[1] = 1;
    EXPECT_EQ(pixGetChanTable[RGBA8](p, 1), 2);
    p[1] = 255;
    EXPECT_EQ(pixGetChanTable[RGBA8](p, 1), 256);
    p[0] = 200;
    pixMultiplyAlphaTable[RGBA8](p, 255);
    EXPECT_EQ(p[0], 200);
    pixMultiplyAlphaTable[RGBA8](p, 256);
    EXPECT_EQ(p[0], 0);
    p[0] = 255;
    pixMultiplyAlphaTable[GRAYA8](p, 128);
    EXPECT_EQ(p[0], 128);
    u8 ink[5] = {255, 1, 2, 3, 4};
    pixMultiplyAlphaTable[CMYKA8](ink, 128);
    EXPECT_EQ(ink[0], 128);
    EXPECT_EQ(ink[4], 4);
    EXPECT_EQ(pixFloatScaleTable[RGBA8](0.5f), 127);
    testing::internal::CaptureStdout();
    EXPECT_EQ(pixGetChanTable[UNKNOWN](p, 0), 0);
    pixMultiplyAlphaTable[GRAY8](p, 3);
    EXPECT_EQ(pixFloatScaleTable[UNKNOWN](1.0f), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "\nInvalid Function getChanUnknown( void *, int chan_index ) called in pix_util.\n"
              "\nInvalid Function multiplyAlphaUnknown( void *, long ) called in pix_util.\n" +
                  std::string(MSG_NOT_IMPLEMENTED));
}

TEST(PixelRegistry, NumberTables) {
    EXPECT_EQ(pixBytesPerPixel[CMYKA8], 5);
    EXPECT_EQ(pixBytesPerPixel[FILE_BGR24], 3);
    EXPECT_EQ(pixBytesPerPixel[FILE_RGB555], 2);
    EXPECT_EQ(pixChannelCount[HSVA8], 4);
    EXPECT_EQ(pixColorChannelCount[CMYKA8], 4);
    EXPECT_EQ(pixChannelBits[RGBA8 * 5 + 3], 8);
    EXPECT_EQ(pixChannelBits[RGBA8 * 5 + 4], 0);
    EXPECT_EQ(pixChannelBits[CMYKA8 * 5 + 4], 8);
    EXPECT_EQ(pixChannelBits[GRAYA8 * 5 + 2], 0);
}

TEST(PixelRegistry, DisplayModes) {
    auto show = [](int mode, Px4 p) {
        pixDisplayTable[RGBA8 * 13 + mode](p.data());
        return p;
    };
    EXPECT_EQ(show(2, {9, 23, 23, 23}), (Px4{9, 22, 22, 22}));
    EXPECT_EQ(show(2, {9, 255, 255, 255}), (Px4{9, 255, 255, 255}));
    EXPECT_EQ(show(6, {200, 40, 90, 10}), (Px4{200, 0, 215, 215}));
    EXPECT_EQ(show(3, {200, 40, 90, 10}), (Px4{200, 40, 0, 0}));
    EXPECT_EQ(show(11, {200, 40, 90, 10}), (Px4{200, 90, 90, 90}));
    EXPECT_EQ(show(1, {200, 40, 90, 10}), (Px4{200, 40, 90, 10}));
    EXPECT_EQ(show(12, {255, 0, 0, 0}), (Px4{255, 33, 24, 15}));
    Px4 p{1, 2, 3, 4};
    pixDisplayTable[CMYKA8 * 13 + 5](p.data());
    EXPECT_EQ(p, (Px4{1, 2, 3, 4}));
    testing::internal::CaptureStdout();
    pixDisplayTable[RGBA8 * 13 + 0](p.data());
    pixDisplayTable[GRAY8 * 13 + 7](p.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(MSG_NOT_IMPLEMENTED) + MSG_NOT_IMPLEMENTED);
    EXPECT_EQ(p, (Px4{1, 2, 3, 4}));
    EXPECT_EQ(pixDisplayTable[RED * 13 + 2], nullptr);
}

TEST(PixelRegistry, ConverterTablesShape) {
    for (int row = 0; row < 15; ++row)
        for (int col = 0; col < 15; ++col) {
            const bool ni = (row == RGBA8 && col >= CYAN && col <= VALUE) || (row == CMYKA8 && col >= RED && col <= BLUE) ||
                            (row == CMYKA8 && col >= HUE && col <= VALUE) || (row == GRAYA8 && col >= RED && col <= VALUE);
            if (ni) {
                EXPECT_NE(floatToPixTable[row * 15 + col], nullptr);
                EXPECT_NE(intToPixTable[row * 15 + col], nullptr);
                EXPECT_NE(alphaIntToPixTable[row * 15 + col], nullptr);
            }
            if (row == 0 || row == GRAY8 || col == 0 || col == GRAY8) {
                EXPECT_EQ(floatToPixTable[row * 15 + col], nullptr);
                EXPECT_EQ(pixToIntTable[row * 15 + col], nullptr);
            }
        }
}

}  // namespace
