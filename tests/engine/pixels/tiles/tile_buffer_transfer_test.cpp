// Buffer transfers between tiles and buffers laid out over boxes: whole
// pixels converted both ways (also at scale 2), colour channels alone without
// a byte written outside the buffer (onto the tile's own type as stored, also
// at scale 2), masks spread over opaque pixels, first bytes, a
// full-resolution buffer sampled into a reduced tile, and a buffer with the
// tile's own geometry composited over it.
#include <algorithm>
#include <vector>

#include "support/engine_test.h"
#include "support/session_test.h"
#include "tile_writer_support.h"
#include "support/tile_grid.h"

namespace {

using namespace tiletest;


class TileBufferTransferTest : public SessionPoolTest {};

// A buffer over a box crossing tiles, with guard bytes on both sides.
struct GUARDED {
    static constexpr std::size_t GUARD = 16;
    std::vector<u8> bytes;
    GUARDED(std::size_t size, u8 fill) : bytes(size + 2 * GUARD, fill) {
        std::fill(bytes.begin(), bytes.begin() + GUARD, u8{0xEE});
        std::fill(bytes.end() - GUARD, bytes.end(), u8{0xEE});
    }
    u8* data() { return bytes.data() + GUARD; }
    bool guardsIntact() const {
        return std::all_of(bytes.begin(), bytes.begin() + GUARD, [](u8 b) { return b == 0xEE; }) &&
               std::all_of(bytes.end() - GUARD, bytes.end(), [](u8 b) { return b == 0xEE; });
    }
};

TEST_F(TileBufferTransferTest, WholePixelsBothWays) {
    std::mt19937 random(4);
    const BBOX box(10, 20, 60, 45);  // 41 x 36 pixels over four tiles and the store's edge
    const std::int32_t bw = 41, bh = 36;
    for (Otype type : TYPES) {
        for (Otype buffer_type : TYPES) {
            for (int use_xor = 0; use_xor < 2; ++use_xor) {
                const int op = use_xor ? OP_XOR : OP_COPY;
                MEMORY_PIX_STORE store;
                store.createBlank(WIDTH, HEIGHT, type, TW, TH, 255);
                fillStore(store, random);
                const int bb = pixBytesPerPixel[buffer_type];
                GUARDED buffer(std::size_t(bw) * bh * bb, 0);
                const std::vector<u8> start = randomPixels(random, buffer_type, std::size_t(bw) * bh);
                std::copy(start.begin(), start.end(), buffer.data());
                IMAGE picture = pictureOf(store);
                std::uint32_t rows = 0, columns = 0;
                store.viewTileCounts(&rows, &columns);
                for (std::uint32_t r = 0; r < rows; ++r) {
                    for (std::uint32_t c = 0; c < columns; ++c) {
                        TILE* tile = nullptr;
                        store.viewTile(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &tile);
                        tile->copyToBuffer(buffer_type, box, buffer.data(), use_xor ? TRUE : FALSE);
                        store.releaseTile(tile);
                    }
                }
                ASSERT_NO_FAILURE();
                EXPECT_TRUE(buffer.guardsIntact());
                std::vector<u8> want = start;
                for (std::int32_t y = 0; y < bh; ++y) {
                    for (std::int32_t x = 0; x < bw; ++x) {
                        referencePixel(false, type, buffer_type, op, picture.at(box.left + x, box.top + y),
                                       &want[(std::size_t(y) * bw + x) * bb], 0, nullptr);
                    }
                }
                EXPECT_TRUE(std::equal(want.begin(), want.end(), buffer.data()))
                    << "to buffer " << type << " -> " << buffer_type << " op " << op;

                // And back into the tiles.
                eachEditTile(store, [&](TILE* tile) {
                    tile->copyFromBuffer(buffer_type, box, start.data(), use_xor ? TRUE : FALSE);
                });
                ASSERT_NO_FAILURE();
                for (std::int32_t y = 0; y < bh; ++y) {
                    for (std::int32_t x = 0; x < bw; ++x) {
                        referencePixel(false, buffer_type, type, op, &start[(std::size_t(y) * bw + x) * bb],
                                       picture.at(box.left + x, box.top + y), 0, nullptr);
                    }
                }
                IMAGE got = pictureOf(store);
                EXPECT_EQ(differences(got, picture, "from buffer"), 0) << buffer_type << " -> " << type;
            }
        }
    }
}

// A copy with the alpha set equals a copy whose first bytes are then set in
// the alpha box: in one pass (a buffer of the tile's own 4-byte type whose
// alpha box covers the same pixels) or in two (anything else), over a tile
// of every type, for boxes crossing the tile's edges, smaller alpha boxes
// and a buffer of another type. The tile's other pixels keep their bytes.
TEST_F(TileBufferTransferTest, CopyWithTheAlphaSetEqualsACopyThenTheAlphas) {
    std::mt19937 random(9);
    const BBOX tile_box(8, 16, 47, 23);  // 32 x 16 pixels at (16, 8)
    struct CASE {
        const char* name;
        BBOX box, alpha_box;
        bool same_type;
    };
    const CASE cases[] = {
        {"box inside", BBOX(10, 20, 40, 20), BBOX(10, 20, 40, 20), true},
        {"box over the edges", BBOX(0, 4, 60, 30), BBOX(0, 4, 60, 30), true},
        {"alpha box inside the box", BBOX(0, 4, 60, 30), BBOX(12, 18, 30, 22), true},
        {"alpha box beyond the box", BBOX(12, 18, 30, 22), BBOX(0, 0, 80, 40), true},
        {"box missing the tile", BBOX(30, 0, 10, 31), BBOX(30, 0, 10, 31), true},
        {"buffer of another type", BBOX(0, 4, 60, 30), BBOX(0, 4, 60, 30), false},
    };
    for (Otype type : TYPES) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
            const Otype buffer_type = c.same_type ? type : (type == RGBA8 ? CMYKA8 : RGBA8);
            const int b = pixBytesPerPixel[type], bb = pixBytesPerPixel[buffer_type];
            const int bw = c.box.viewWidth(), bh = std::max(c.box.viewHeight(), 0);
            const std::vector<u8> before = randomPixels(random, type, 32 * 16);
            const std::vector<u8> buffer = randomPixels(random, buffer_type, std::size_t(std::max(bw, 0)) * bh);
            const u8 alpha = static_cast<u8>(random());
            // The reference: the buffer's pixels (converted by the tile's own
            // copy where the types differ), then the alpha bytes.
            std::vector<u8> want = before;
            if (c.same_type) {
                for (int y = c.box.top; y <= c.box.bottom; ++y) {
                    for (int x = c.box.left; x <= c.box.right; ++x) {
                        if (x < 16 || x > 47 || y < 8 || y > 23) continue;
                        std::copy_n(&buffer[(std::size_t(y - c.box.top) * bw + (x - c.box.left)) * bb], b,
                                    &want[(std::size_t(y - 8) * 32 + (x - 16)) * b]);
                    }
                }
            } else {
                TILE plain(want.data(), tile_box, type, 0, 0, 1);
                plain.copyFromBuffer(buffer_type, c.box, buffer.data(), FALSE);
            }
            for (int y = std::max<int>(c.alpha_box.top, 8); y <= std::min<int>(c.alpha_box.bottom, 23); ++y) {
                for (int x = std::max<int>(c.alpha_box.left, 16); x <= std::min<int>(c.alpha_box.right, 47); ++x) {
                    want[(std::size_t(y - 8) * 32 + (x - 16)) * b] = alpha;
                }
            }
            std::vector<u8> pixels = before;
            TILE tile(pixels.data(), tile_box, type, 0, 0, 1);
            tile.copyFromBufferWithAlpha(buffer_type, c.box, buffer.data(), c.alpha_box, alpha);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(pixels, want);
        }
    }
}

// At scale 2 a buffer over a box has rows of (right - left + 2) / 2 pixels;
// stored pixel (i, j) of a tile goes to the buffer pixel of its store
// position.
TEST_F(TileBufferTransferTest, ReducedTiles) {
    std::mt19937 random(6);
    const BBOX tile_box(0, 0, 15, 7);  // 8 x 4 stored pixels at scale 2
    std::vector<u8> pixels = randomPixels(random, RGBA8, 32);
    TILE tile(pixels.data(), tile_box, RGBA8, 0, 0, 2);
    const BBOX box(2, 4, 11, 9);  // 4 x 4 buffer pixels, from stored (2, 1)
    GUARDED buffer(4 * 4 * 4, 0);
    tile.copyToBuffer(RGBA8, box, buffer.data(), FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(buffer.guardsIntact());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int stored_y = 1 + y, stored_x = 2 + x;
            if (stored_y >= 4) continue;  // the tile ends before the box does
            EXPECT_TRUE(std::equal(&buffer.data()[(y * 4 + x) * 4], &buffer.data()[(y * 4 + x) * 4 + 4],
                                   &pixels[(stored_y * 8 + stored_x) * 4]))
                << x << "," << y;
        }
    }
}

TEST_F(TileBufferTransferTest, ColourChannelsAlone) {
    std::mt19937 random(12);
    const BBOX tile_box(0, 0, 15, 3);
    for (Otype buffer_type : TYPES) {
        std::vector<u8> pixels = randomPixels(random, RGBA8, 64);
        const std::vector<u8> before = pixels;
        TILE tile(pixels.data(), tile_box, RGBA8, 0, 0, 1);
        const BBOX box(1, 3, 20, 2);  // columns 3..15 of the tile, two rows; the buffer reaches past the tile
        const int cb = pixBytesPerPixel[buffer_type] - 1;
        const std::size_t size = std::size_t(18) * 2 * cb;
        GUARDED buffer(size, 0x55);
        tile.copyColorToBuffer(buffer_type, box, buffer.data());
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(buffer.guardsIntact()) << "no byte outside the buffer, the one before it included";
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 18; ++x) {
                const u8* b = buffer.data() + (y * 18 + x) * cb;
                if (x >= 13) {
                    EXPECT_EQ(b[0], 0x55) << "past the tile";
                    continue;
                }
                const u8* t = &pixels[((1 + y) * 16 + 3 + x) * 4];
                u8 want[5] = {t[0], 0, 0, 0, 0};
                referencePixel(false, RGBA8, buffer_type, OP_COPY_COLOR, t, want, 0, nullptr);
                EXPECT_TRUE(std::equal(b, b + cb, want + 1)) << buffer_type << " at " << x << "," << y;
            }
        }
        // Back: the colour bytes return; the alpha stays.
        std::fill(pixels.begin(), pixels.end(), u8{0});
        for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = before[i];
        tile.copyColorFromBuffer(buffer_type, box, buffer.data());
        ASSERT_NO_FAILURE();
        for (int y = 1; y < 3; ++y) {
            for (int x = 3; x < 16; ++x) {
                const u8* p = &pixels[(y * 16 + x) * 4];
                EXPECT_EQ(p[0], before[(y * 16 + x) * 4]);
                if (buffer_type == RGBA8) {
                    EXPECT_TRUE(std::equal(p + 1, p + 4, &before[(y * 16 + x) * 4 + 1])) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(pixels[1], 0) << "outside the box nothing changes";
    }
}

// Onto the tile's own type the colour bytes come out as stored, alpha left
// out, at scale 1 and 2; the buffer's pixels past the tile and the bytes
// around the buffer stay as they were.
TEST_F(TileBufferTransferTest, ColourBytesOntoTheTilesOwnType) {
    std::mt19937 random(21);
    for (Otype type : {RGBA8, CMYKA8}) {
        for (std::int32_t s : {1, 2}) {
            const int n = pixBytesPerPixel[type], cb = n - 1;
            std::vector<u8> pixels = randomPixels(random, type, 16 * 4);  // 16 x 4 stored pixels
            TILE tile(pixels.data(), BBOX(0, 0, 16 * s - 1, 4 * s - 1), type, 0, 0, s);
            // Stored columns 3..20 (past the tile from 16) of stored rows 1..2.
            const BBOX box(s, 3 * s, 21 * s - 1, 3 * s - 1);
            GUARDED buffer(std::size_t(18) * 2 * cb, 0x55);
            tile.copyColorToBuffer(type, box, buffer.data());
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(buffer.guardsIntact()) << type << " at scale " << s;
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 18; ++x) {
                    const u8* b = buffer.data() + (y * 18 + x) * cb;
                    if (x >= 13) {
                        EXPECT_TRUE(std::all_of(b, b + cb, [](u8 v) { return v == 0x55; })) << "past the tile";
                        continue;
                    }
                    const u8* t = &pixels[std::size_t((1 + y) * 16 + 3 + x) * n];
                    EXPECT_TRUE(std::equal(b, b + cb, t + 1)) << type << " at scale " << s << ", " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(TileBufferTransferTest, MasksSpreadAndFirstBytes) {
    std::vector<u8> mask(16 * 4);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<u8>(i * 3);
    TILE tile(mask.data(), BBOX(0, 0, 15, 3), GRAY8, 0, 0, 1);
    GUARDED buffer(16 * 4 * 4, 0);
    tile.expandToBuffer(RGBA8, BBOX(0, 0, 15, 3), buffer.data());
    EXPECT_TRUE(buffer.guardsIntact());
    for (int i = 0; i < 64; ++i) {
        const u8* b = buffer.data() + i * 4;
        EXPECT_EQ(b[0], 255);
        EXPECT_EQ(b[1], mask[i]);
        EXPECT_EQ(b[3], mask[i]);
    }
    // First bytes from a buffer with the tile's geometry.
    std::vector<u8> pixels(16 * 4 * 4, 9);
    TILE rgba(pixels.data(), BBOX(0, 0, 15, 3), RGBA8, 0, 0, 1);
    rgba.copyFirstBytesFromBuffer(GRAY8, BBOX(1, 4, 7, 2), mask.data());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = y >= 1 && y <= 2 && x >= 4 && x <= 7;
            EXPECT_EQ(pixels[(y * 16 + x) * 4], inside ? mask[y * 16 + x] : 9);
            EXPECT_EQ(pixels[(y * 16 + x) * 4 + 1], 9);
        }
    }
    std::vector<u8> grey(64, 0);
    TILE g(grey.data(), BBOX(0, 0, 15, 3), GRAY8, 0, 0, 1);
    g.copyFirstBytesFromBuffer(GRAY8, BBOX(0, 0, 15, 3), mask.data());
    EXPECT_EQ(grey, mask);
}

// First bytes combined as coverages: the GRAY8 over kernel on a grey tile,
// the same formula on the first byte of wider pixels, the other bytes kept.
TEST_F(TileBufferTransferTest, FirstBytesCombinedAsCoverage) {
    std::mt19937 random(8);
    std::vector<u8> cover(64);
    for (u8& b : cover) b = static_cast<u8>(random());
    cover[0] = 0;
    cover[1] = 255;
    std::vector<u8> grey(64), over(64);
    for (u8& b : grey) b = static_cast<u8>(random());
    grey[0] = grey[1] = 200;
    over = grey;
    TILE g(grey.data(), BBOX(0, 0, 15, 3), GRAY8, 0, 0, 1);
    g.compositeFirstBytesFromBuffer(GRAY8, BBOX(0, 0, 15, 3), cover.data());
    TILE o(over.data(), BBOX(0, 0, 15, 3), GRAY8, 0, 0, 1);
    o.compositeTileBuffer(GRAY8, BBOX(0, 0, 15, 3), cover.data());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(grey, over);
    EXPECT_EQ(grey[0], 200);
    EXPECT_EQ(grey[1], 255);

    std::vector<u8> pixels(16 * 4 * 4, 9);
    TILE rgba(pixels.data(), BBOX(0, 0, 15, 3), RGBA8, 0, 0, 1);
    rgba.compositeFirstBytesFromBuffer(GRAY8, BBOX(1, 4, 7, 2), cover.data());
    ASSERT_NO_FAILURE();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = y >= 1 && y <= 2 && x >= 4 && x <= 7;
            const std::uint32_t v = cover[y * 16 + x];
            EXPECT_EQ(pixels[(y * 16 + x) * 4], inside ? static_cast<u8>(v + (255 - v) * 9 / 255) : 9);
            EXPECT_EQ(pixels[(y * 16 + x) * 4 + 1], 9);
        }
    }
}

// The tile stands for a reduced image at the origin; the buffer holds a box
// of the full-resolution image: stored pixel (i, j) takes the buffer pixel at
// (f i, f j).
TEST_F(TileBufferTransferTest, SampledFromAFullResolutionBuffer) {
    struct CASE {
        BBOX buffer_box;
        std::int32_t factor;
    };
    const CASE cases[] = {{BBOX(0, 0, 19, 9), 2}, {BBOX(3, 5, 30, 14), 2}, {BBOX(1, 1, 40, 40), 3},
                          {BBOX(0, 0, 7, 3), 1},  {BBOX(7, 9, 60, 60), 4}};
    for (const CASE& c : cases) {
        std::vector<u8> pixels(10 * 6 * 2, 7);
        TILE tile(pixels.data(), BBOX(0, 0, 9, 5), GRAYA8, 0, 0, 1);
        const std::int32_t bw = c.buffer_box.viewWidth(), bh = c.buffer_box.viewHeight();
        std::vector<u8> buffer(std::size_t(bw) * bh * 2);
        for (std::int32_t y = 0; y < bh; ++y) {
            for (std::int32_t x = 0; x < bw; ++x) {
                buffer[(std::size_t(y) * bw + x) * 2] = static_cast<u8>(c.buffer_box.left + x);
                buffer[(std::size_t(y) * bw + x) * 2 + 1] = static_cast<u8>(c.buffer_box.top + y);
            }
        }
        tile.sampleFromBuffer(buffer.data(), c.buffer_box, c.factor);
        ASSERT_NO_FAILURE();
        for (int j = 0; j < 6; ++j) {
            for (int i = 0; i < 10; ++i) {
                const std::int32_t x = c.factor * i, y = c.factor * j;
                const bool held = x >= c.buffer_box.left && x <= c.buffer_box.right && y >= c.buffer_box.top &&
                                  y <= c.buffer_box.bottom;
                EXPECT_EQ(pixels[(j * 10 + i) * 2], held ? x : 7) << i << "," << j << " factor " << c.factor;
                EXPECT_EQ(pixels[(j * 10 + i) * 2 + 1], held ? y : 7);
            }
        }
    }
    // Factor 2 with an odd left: the first sample is the buffer's second column.
    std::vector<u8> pixels(4 * 2, 0);
    TILE tile(pixels.data(), BBOX(0, 0, 3, 0), GRAYA8, 0, 0, 1);
    const std::vector<u8> buffer = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    tile.sampleFromBuffer(buffer.data(), BBOX(0, 1, 5, 0), 2);
    EXPECT_EQ(pixels, (std::vector<u8>{0, 0, 2, 2, 4, 4, 0, 0}));
}

TEST_F(TileBufferTransferTest, BufferOfTheTilesGeometryComposited) {
    std::mt19937 random(21);
    for (Otype type : TYPES) {
        std::vector<u8> pixels = randomPixels(random, type, 64);
        const std::vector<u8> buffer = randomPixels(random, type, 64);
        std::vector<u8> want = pixels;
        TILE tile(pixels.data(), BBOX(0, 0, 15, 3), type, 0, 0, 1);
        tile.compositeTileBuffer(type, BBOX(1, 2, 9, 5), buffer.data());
        ASSERT_NO_FAILURE();
        const int n = pixBytesPerPixel[type];
        for (int y = 1; y < 4; ++y) {
            for (int x = 2; x <= 9; ++x) {
                referencePixel(false, type, type, OP_OVER, &buffer[(y * 16 + x) * n], &want[(y * 16 + x) * n], 0,
                               nullptr);
            }
        }
        EXPECT_EQ(pixels, want) << type;
    }
}

}  // namespace
