// Buffer compositing against its formulas typed again: copyBuffer and
// compositeBuffer in every layout (whole pixels, colour bytes, one channel),
// with and without a mask tile, inverted, at several opacities, on RGBA8,
// GRAYA8 and CMYKA8 store tiles (the RGBA8 composite on the wide and the
// baseline loops, with bytes above their alpha mixed in); buffers of another
// type converted first; the Part's worked cases; one channel scaled, copied
// out and blended in, never reading past a buffer of exactly its size.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/pixels/kernels/kernel_walk.h"
#include "support/engine_test.h"
#include "support/session_test.h"
#include "tile_writer_support.h"
#include "support/tile_grid.h"

namespace {

using namespace tiletest;


class TileBufferCompositeTest : public SessionPoolTest {};

// One tile pixel d of n bytes under the buffer element v (colour bytes only
// for noAlpha, one byte for a channel), mask byte m (-1 without a mask).
void model(bool composite, int n, int channel, bool no_alpha, int o, int m, bool invert, u8* d, const u8* v) {
    std::uint64_t W = 0;
    if (m >= 0) {
        const int mm = invert ? 255 - m : m;
        if (mm == 0) return;
        W = static_cast<std::uint64_t>(o) * mm;
    }
    const auto blend = [&](u8& t, std::uint64_t x) {
        t = static_cast<u8>(m >= 0 ? (x * W + t * (65025 - W)) / 65025 : (t * (255 - o) + x * o) / 255);
    };
    if (channel) return blend(d[channel], v[0]);
    if (no_alpha) {
        for (int i = 1; i < n; ++i) blend(d[i], v[i - 1]);
        return;
    }
    if (!composite) {
        if (m < 0 && o == 255) return (void)std::copy(v, v + n, d);
        for (int i = 0; i < n; ++i) blend(d[i], v[i]);
        return;
    }
    const std::uint64_t a = v[0];
    if (a == 0) return;
    if (m >= 0) {
        for (int i = 1; i < n; ++i) d[i] = static_cast<u8>((v[i] * W * 255 + d[i] * (16581375 - a * W)) / 16581375);
        return;
    }
    for (int i = 0; i < n; ++i) d[i] = static_cast<u8>((v[i] * o * 255 + d[i] * (65025 - a * o)) / 65025);
}

TEST_F(TileBufferCompositeTest, EveryLayoutAgainstItsFormula) {
    std::mt19937 random(61);
    const BBOX box(5, 3, 66, 47);  // over all six tiles, inside the store
    const std::int32_t bw = 64, bh = 43;
    const bool wide = pixkern::useWideVectors;
    for (int pass = 0; pass < 2; ++pass) {
        pixkern::useWideVectors = pass == 0 && wide;
        for (Otype type : TYPES) {
            const int n = pixBytesPerPixel[type];
            for (int composite = 0; composite < 2; ++composite) {
                for (int layout = 0; layout < 3; ++layout) {  // whole, colour bytes, channel
                    for (int masked = 0; masked < 3; ++masked) {  // none, mask, inverted mask
                        for (std::int32_t opacity : {255, 200, 0, 999}) {
                            const int channel = layout == 2 ? n - 1 : 0;
                            const int step = layout == 0 ? n : layout == 1 ? n - 1 : 1;
                            MEMORY_PIX_STORE store, mask_store;
                            store.createBlank(WIDTH, HEIGHT, type, TW, TH, 255);
                            mask_store.createBlank(WIDTH, HEIGHT, GRAY8, TW, TH, 255);
                            fillStore(store, random);
                            fillStore(mask_store, random);
                            // Premultiplied pixels, and a few bytes above their alpha.
                            std::vector<u8> whole = randomPixels(random, type, std::size_t(bw) * bh);
                            for (std::size_t i = 3; i < whole.size(); i += 97) whole[i] = static_cast<u8>(random());
                            std::vector<u8> buffer;
                            for (std::size_t p = 0; p < std::size_t(bw) * bh; ++p) {
                                buffer.insert(buffer.end(), whole.begin() + p * n + (layout == 0 ? 0 : layout == 1 ? 1 : n - 1),
                                              whole.begin() + (p + 1) * n);
                            }
                            ASSERT_EQ(buffer.size(), std::size_t(bw) * bh * step);
                            IMAGE want = pictureOf(store), mask = pictureOf(mask_store);
                            std::uint32_t rows = 0, columns = 0;
                            store.viewTileCounts(&rows, &columns);
                            eachEditTile(store, [&](TILE* tile) {
                                std::int32_t r = 0, c = 0;
                                tile->viewTileIndex(&r, &c);
                                TILE* m = nullptr;
                                if (masked) mask_store.viewTile(r, c, &m);
                                if (composite) {
                                    tile->compositeBuffer(buffer.data(), type, m, box, opacity, masked == 2 ? TRUE : FALSE,
                                                          layout == 1, channel);
                                } else {
                                    tile->copyBuffer(buffer.data(), type, m, box, opacity, masked == 2 ? TRUE : FALSE,
                                                     layout == 1, channel);
                                }
                                if (m) mask_store.releaseTile(m);
                            });
                            ASSERT_NO_FAILURE();
                            const int o = std::clamp(opacity, 0, 255);
                            for (std::int32_t y = 0; y < bh; ++y) {
                                for (std::int32_t x = 0; x < bw; ++x) {
                                    const std::int32_t X = box.left + x, Y = box.top + y;
                                    model(composite, n, channel, layout == 1, o, masked ? mask.at(X, Y)[0] : -1,
                                          masked == 2, want.at(X, Y), &buffer[(std::size_t(y) * bw + x) * step]);
                                }
                            }
                            IMAGE got = pictureOf(store);
                            EXPECT_EQ(differences(got, want, "buffer"), 0)
                                << "type " << type << " composite " << composite << " layout " << layout << " mask "
                                << masked << " opacity " << opacity << " wide " << pixkern::useWideVectors;
                        }
                    }
                }
            }
        }
    }
    pixkern::useWideVectors = wide;
}

// Opaque pixels under a full mask, in runs (the wide loop's short form),
// beside runs the mask leaves out and mixed runs.
TEST_F(TileBufferCompositeTest, OpaqueRunsUnderAFullMask) {
    std::mt19937 random(65);
    const bool wide = pixkern::useWideVectors;
    for (int pass = 0; pass < 2; ++pass) {
        pixkern::useWideVectors = pass == 0 && wide;
        for (std::int32_t opacity : {255, 200, 1, 0}) {
            for (int invert = 0; invert < 2; ++invert) {
                const BBOX box(0, 0, 63, 15);
                std::vector<u8> pixels = randomPixels(random, RGBA8, 64 * 16);
                std::vector<u8> buffer = randomPixels(random, RGBA8, 64 * 16);
                std::vector<u8> mask_bytes(64 * 16);
                for (int p = 0; p < 64 * 16; ++p) {
                    const int run = p / 8 % 4;  // full and opaque, clear mask, mixed, full mask over mixed alphas
                    if (run == 0 || run == 3) mask_bytes[p] = 255;
                    if (run == 1) mask_bytes[p] = 0;
                    if (run == 2) mask_bytes[p] = static_cast<u8>(random());
                    if (run == 0) buffer[p * 4] = 255;
                    if (invert) mask_bytes[p] = static_cast<u8>(255 - mask_bytes[p]);
                }
                std::vector<u8> want = pixels;
                TILE tile(pixels.data(), box, RGBA8, 0, 0, 1);
                TILE mask(mask_bytes.data(), box, GRAY8, 0, 0, 1);
                tile.compositeBuffer(buffer.data(), RGBA8, &mask, box, opacity, invert ? TRUE : FALSE, 0, 0);
                ASSERT_NO_FAILURE();
                for (int p = 0; p < 64 * 16; ++p) {
                    model(true, 4, 0, false, opacity, mask_bytes[p], invert != 0, &want[p * 4], &buffer[p * 4]);
                }
                EXPECT_EQ(pixels, want) << "opacity " << opacity << " invert " << invert << " wide "
                                        << pixkern::useWideVectors;
            }
        }
    }
    pixkern::useWideVectors = wide;
}

// Many pixels through the wide loop's general form: every opacity from a
// spread, masks full, empty and partial, alphas of every kind and bytes above
// them, so that the estimated quotients fall on both sides of whole numbers.
TEST_F(TileBufferCompositeTest, MaskedCompositeOverManyPixels) {
    std::mt19937 random(66);
    const BBOX box(0, 0, 255, 63);
    for (std::int32_t opacity : {255, 254, 200, 128, 127, 64, 3, 1}) {
        std::vector<u8> pixels(256 * 64 * 4), buffer(256 * 64 * 4), mask_bytes(256 * 64);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<u8>(random());
        for (std::size_t p = 0; p < mask_bytes.size(); ++p) {
            const std::uint32_t r = random();
            mask_bytes[p] = r % 3 == 0 ? 255 : r % 3 == 1 ? static_cast<u8>(r >> 8) : static_cast<u8>(255 - (r >> 8 & 3));
            u8* v = &buffer[p * 4];
            const int a = r >> 16 & 1 ? 255 : static_cast<int>(r >> 20 & 255);
            v[0] = static_cast<u8>(a);
            for (int c = 1; c < 4; ++c) v[c] = static_cast<u8>(r >> 24 & 1 ? random() : random() % (a + 1));
        }
        std::vector<u8> want = pixels;
        TILE tile(pixels.data(), box, RGBA8, 0, 0, 1);
        TILE mask(mask_bytes.data(), box, GRAY8, 0, 0, 1);
        tile.compositeBuffer(buffer.data(), RGBA8, &mask, box, opacity, FALSE, 0, 0);
        for (std::size_t p = 0; p < mask_bytes.size(); ++p) {
            model(true, 4, 0, false, opacity, mask_bytes[p], false, &want[p * 4], &buffer[p * 4]);
        }
        EXPECT_EQ(pixels, want) << "opacity " << opacity;
    }
}

// A buffer of another type is converted into the tile's type first and then
// written as one of the tile's type; only the clip's pixels change.
TEST_F(TileBufferCompositeTest, BuffersOfAnotherTypeConvertedFirst) {
    std::mt19937 random(62);
    for (Otype buffer_type : TYPES) {
        for (Otype type : TYPES) {
            if (type == buffer_type) continue;
            for (int no_alpha = 0; no_alpha < 2; ++no_alpha) {
                for (int composite = 0; composite < 2; ++composite) {
                    const BBOX tile_box(0, 0, 19, 9);
                    std::vector<u8> pixels = randomPixels(random, type, 200);
                    std::vector<u8> mask_bytes = randomPixels(random, GRAY8, 200);
                    TILE tile(pixels.data(), tile_box, type, 0, 0, 1);
                    TILE mask(mask_bytes.data(), tile_box, GRAY8, 0, 0, 1);
                    const BBOX box(2, 3, 30, 6);  // 28 x 5, past the tile's right edge
                    const int bb = pixBytesPerPixel[buffer_type], n = pixBytesPerPixel[type];
                    const int step = no_alpha ? bb - 1 : bb;
                    const std::vector<u8> whole = randomPixels(random, buffer_type, 28 * 5);
                    std::vector<u8> buffer;
                    for (int p = 0; p < 28 * 5; ++p) buffer.insert(buffer.end(), whole.begin() + p * bb + (no_alpha ? 1 : 0), whole.begin() + (p + 1) * bb);
                    std::vector<u8> want = pixels;
                    if (composite) tile.compositeBuffer(buffer.data(), buffer_type, &mask, box, 180, FALSE, no_alpha, 0);
                    else tile.copyBuffer(buffer.data(), buffer_type, nullptr, box, 180, FALSE, no_alpha, 0);
                    ASSERT_NO_FAILURE();
                    for (int y = 2; y <= 6; ++y) {
                        for (int x = 3; x <= 19; ++x) {
                            u8 as_buffer[5] = {255, 0, 0, 0, 0}, converted[5] = {0, 0, 0, 0, 0};
                            const u8* v = &buffer[((y - 2) * 28 + (x - 3)) * step];
                            std::copy(v, v + step, as_buffer + (no_alpha ? 1 : 0));
                            referencePixel(false, buffer_type, type, OP_COPY, as_buffer, converted, 0, nullptr);
                            model(composite, n, 0, no_alpha, 180, composite ? mask_bytes[y * 20 + x] : -1, false,
                                  &want[(y * 20 + x) * n], no_alpha ? converted + 1 : converted);
                        }
                    }
                    EXPECT_EQ(pixels, want) << buffer_type << " into " << type << " noAlpha " << no_alpha
                                            << " composite " << composite;
                }
            }
        }
    }
}

TEST_F(TileBufferCompositeTest, WorkedCases) {
    const BBOX box(0, 0, 3, 0);
    std::vector<u8> pixels = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    const std::vector<u8> before = pixels;
    TILE tile(pixels.data(), box, RGBA8, 0, 0, 1);
    // Same type, no mask, full opacity: byte for byte the buffer, alpha included.
    const std::vector<u8> buffer = {255, 1, 2, 3, 0, 9, 9, 9, 128, 64, 32, 16, 7, 6, 5, 4};
    tile.copyBuffer(buffer.data(), RGBA8, nullptr, box, 255, FALSE, 0, 0);
    EXPECT_EQ(pixels, buffer);
    // compositeBuffer at full opacity: alpha 255 replaces exactly, alpha 0 leaves.
    pixels = before;
    tile.compositeBuffer(buffer.data(), RGBA8, nullptr, box, 255, FALSE, 0, 0);
    EXPECT_EQ(std::vector<u8>(pixels.begin(), pixels.begin() + 4), (std::vector<u8>{255, 1, 2, 3}));
    EXPECT_EQ(std::vector<u8>(pixels.begin() + 4, pixels.begin() + 8), (std::vector<u8>{50, 60, 70, 80}));
    // Channel 2 writes only byte 2, whatever the buffer's type.
    for (Otype buffer_type : {Otype{RGBA8}, Otype{GRAY8}, Otype{CMYKA8}}) {
        pixels = before;
        const std::vector<u8> one = {200, 201, 202, 203};
        tile.copyBuffer(one.data(), buffer_type, nullptr, box, 255, FALSE, 0, 2);
        for (int p = 0; p < 4; ++p) {
            for (int i = 0; i < 4; ++i) EXPECT_EQ(pixels[p * 4 + i], i == 2 ? one[p] : before[p * 4 + i]);
        }
    }
    // Mask byte 0 changes nothing; inverted it is full weight; the masked
    // composite never changes the alpha.
    std::vector<u8> zero(4, 0);
    TILE mask(zero.data(), box, GRAY8, 0, 0, 1);
    pixels = before;
    tile.compositeBuffer(buffer.data(), RGBA8, &mask, box, 255, FALSE, 0, 0);
    EXPECT_EQ(pixels, before);
    tile.copyBuffer(buffer.data(), RGBA8, &mask, box, 255, TRUE, 0, 0);
    EXPECT_EQ(pixels[1], 1);
    pixels = before;
    tile.compositeBuffer(buffer.data(), RGBA8, &mask, box, 255, TRUE, 0, 0);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(pixels[p * 4], before[p * 4]);
    // A box that misses the tile: nothing, and no error.
    pixels = before;
    tile.compositeBuffer(buffer.data(), RGBA8, nullptr, BBOX(5, 5, 9, 9), 255, FALSE, 0, 0);
    EXPECT_EQ(pixels, before);
    ASSERT_NO_FAILURE();
    // The converted path without a mask writes exactly the clip's pixels.
    std::vector<u8> big(10 * 4 * 4, 33);
    TILE wide_tile(big.data(), BBOX(0, 0, 9, 3), RGBA8, 0, 0, 1);
    const std::vector<u8> grey(4 * 2 * 2, 200);
    wide_tile.copyBuffer(grey.data(), GRAYA8, nullptr, BBOX(1, 2, 5, 2), 255, FALSE, 0, 0);
    int changed = 0;
    for (int p = 0; p < 40; ++p) changed += big[p * 4] != 33 || big[p * 4 + 1] != 33;
    EXPECT_EQ(changed, 8);
    // Refusals: a channel outside the pixel, a mask of another box.
    tile.copyBuffer(buffer.data(), RGBA8, nullptr, box, 255, FALSE, 0, 4);
    EXPECT_EQ(takeCode(), TILE_OUTSIDE);
    std::vector<u8> other(8, 0);
    TILE other_mask(other.data(), BBOX(0, 0, 7, 0), GRAY8, 0, 0, 1);
    tile.copyBuffer(buffer.data(), RGBA8, &other_mask, box, 255, FALSE, 0, 0);
    EXPECT_EQ(takeCode(), TILE_GEOMETRIES_DIFFER);
}

TEST_F(TileBufferCompositeTest, FirstChannelScaledByABuffer) {
    std::mt19937 random(63);
    std::vector<u8> pixels = randomPixels(random, GRAYA8, 16 * 8);
    const std::vector<u8> before = pixels;
    TILE tile(pixels.data(), BBOX(10, 10, 25, 17), GRAYA8, 0, 0, 1);  // 16 x 8 at (10, 10)
    // The box reaches outside the tile on three sides; the buffer holds
    // exactly the box (20 x 12 elements of 2 bytes).
    const BBOX box(6, 14, 33, 17);
    const std::unique_ptr<u8[]> buffer(new u8[20 * 12 * 2]);
    for (int i = 0; i < 20 * 12 * 2; ++i) buffer[i] = static_cast<u8>(random() % 3 == 0 ? 0 : random());
    tile.scaleFirstChanByBuffer(buffer.get(), box, 2, 255);
    ASSERT_NO_FAILURE();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int X = 10 + x, Y = 10 + y;
            int want = before[(y * 16 + x) * 2];
            if (X >= 14 && X <= 33 && Y >= 6 && Y <= 17) {
                const int b = buffer[((Y - 6) * 20 + (X - 14)) * 2];
                want = b == 0 ? 255 : want * b / 255;
            }
            EXPECT_EQ(pixels[(y * 16 + x) * 2], want) << x << "," << y;
            EXPECT_EQ(pixels[(y * 16 + x) * 2 + 1], before[(y * 16 + x) * 2 + 1]);
        }
    }
}

TEST_F(TileBufferCompositeTest, OneChannelOutAndIn) {
    std::mt19937 random(64);
    std::vector<u8> pixels = randomPixels(random, RGBA8, 16 * 8);
    TILE tile(pixels.data(), BBOX(0, 0, 15, 7), RGBA8, 0, 0, 1);
    // Byte 2 of every pixel of the box, into byte 1 of 3-byte elements.
    const BBOX box(4, 10, 20, 9);  // 11 x 6, past the tile's right edge
    const std::unique_ptr<u8[]> out(new u8[11 * 6 * 3]());
    tile.copyChanToBuffer(out.get(), box, 2, 1, 3);
    ASSERT_NO_FAILURE();
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 11; ++x) {
            const int X = 10 + x, Y = 4 + y;
            EXPECT_EQ(out[(y * 11 + x) * 3 + 1], X <= 15 && Y <= 7 ? pixels[(Y * 16 + X) * 4 + 2] : 0);
            EXPECT_EQ(out[(y * 11 + x) * 3], 0);
        }
    }
    // Within a region: the buffer starts at the region's top-left pixel, its
    // rows as long as the buffer box is wide.
    const BBOX region(2, 3, 8, 5);  // 6 x 4
    const std::unique_ptr<u8[]> within(new u8[10 * 4]());
    tile.copyChanToBufferWithin(within.get(), BBOX(0, 0, 9, 3), region, 0, 0, 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 10; ++x) EXPECT_EQ(within[y * 10 + x], x < 6 ? pixels[((2 + y) * 16 + 3 + x) * 4] : 0);
    }
    tile.copyChanToBuffer(out.get(), box, 4, 0, 3);
    EXPECT_EQ(takeCode(), TILE_OUTSIDE);

    // One channel blended in through a list's coverage; the buffer in store
    // pixels over its box, elements outside it left.
    const std::vector<u8> start = pixels;
    PIX_VEC_LIST coverage(64, GRAY8);
    PIX_ROW* row = nullptr;
    Boolean full = FALSE;
    coverage.addPixRow(-3, 1, 12, &row, full);  // from left of the tile and of the buffer
    coverage.addPixRow(8, 6, 12, &row, full);   // past the tile's right edge
    coverage.addPixRow(2, 7, 4, &row, full);    // below the buffer
    for (int i = 0; i < 28; ++i) coverage.viewBucket()[i] = static_cast<u8>(random());
    const BBOX buffer_box(0, 0, 13, 6);  // 14 x 7
    const std::unique_ptr<u8[]> in(new u8[14 * 7 * 2]);
    for (int i = 0; i < 14 * 7 * 2; ++i) in[i] = static_cast<u8>(random());
    tile.compositeChanFromBuffer(&coverage, 3, 0, 0, 210, in.get(), buffer_box, 0, 1, 2);
    ASSERT_NO_FAILURE();
    std::vector<u8> want = start;
    eachListPixel(coverage, [&](std::int32_t x, std::int32_t y, const u8* c) {
        if (x < 0 || x > 15 || y < 0 || y > 7 || x > 13 || y > 6) return;
        u8& t = want[(y * 16 + x) * 4 + 3];
        const std::uint32_t b = in[(y * 14 + x) * 2 + 1], w = 210u * c[0];
        t = static_cast<u8>(((65025 - w) * t + w * b) / 65025);
    });
    EXPECT_EQ(pixels, want);
}

}  // namespace
