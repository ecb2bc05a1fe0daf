// Tile-to-tile compositing: compositeTile against a reference typed again
// (every mode, every pixel size, random pixels), its worked values, clipping
// and offsets, refusals that leave the destination's bytes unchanged; copies
// between tiles of two types; spot colour; colour keys; attenuation; a tile
// masking a pixel-vector list.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/pixels/color/color.h"
#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/tiles/tile.h"
#include "support/engine_test.h"
#include "support/kernel_test_support.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

// BBOX bounds are inclusive and its constructor takes top, left, right, bottom, as the 16-column
// box BBOX(0, 100, 115, 15) shows. Adding scale before dividing rounds each side up to whole
// stored pixels: a side from 0 to 7 gives 8 at scale 1 and (7 + 2) / 2 = 4 at scale 2. Widening to
// 64 bits before the subtraction keeps wide boxes from overflowing.
std::int64_t pixelsOf(const BBOX& box, std::int32_t scale) {
    return ((std::int64_t{box.right} - box.left + scale) / scale) * ((std::int64_t{box.bottom} - box.top + scale) / scale);
}

// A tile over a buffer that the test owns and can read back. The tile works on bytes.data()
// directly, so a result shows up in bytes after a call, and bytes must not be resized once the
// constructor has run. Declared after bytes, the tile is also destroyed before them.
struct BUFFER_TILE {
    BUFFER_TILE(const BBOX& box, Otype type, std::vector<u8> content = {}, std::int32_t scale = 1)
        : bytes(std::move(content)) {
        // Rows are packed with no padding. Content shorter than the tile is filled up with zeros,
        // so an omitted content gives an all-zero tile, and longer content is cut to size.
        bytes.resize(static_cast<std::size_t>(pixelsOf(box, scale) * pixBytesPerPixel[type]));
        tile = std::make_unique<TILE>(bytes.data(), box, type, 0, 0, scale);
    }
    std::vector<u8> bytes;
    std::unique_ptr<TILE> tile;
};

// The reference: one destination pixel of n bytes under one source pixel.
void referenceOver(const u8* s, u8* d, int n, int o, bool premultiplied) {
    // Byte 0 is the alpha and goes through the same formula as the colour bytes. For GRAY8, with n
    // = 1, the single byte is both value and alpha.
    const int a = s[0];
    if (premultiplied) {
        // w is the source's effective weight. A w of 0 must leave the pixel alone, because a
        // premultiplied source may still carry colour bytes under alpha 0, and the sum below would
        // add them in.
        const int w = a * o / 255;
        if (w == 0) return;
        // The two products are truncated separately, then the sum is cut to eight bits without
        // clamping: 255 * 245 / 255 + 250 = 495 is stored as 239. One division over the whole sum
        // would round differently and no longer match.
        for (int i = 0; i < n; ++i) d[i] = static_cast<u8>(d[i] * (255 - w) / 255 + s[i] * o / 255);
    } else {
        const int w = a * o / 255;
        if (w == 0) return;
        // Here the division comes once, after both products are added, so the result stays within
        // 0 to 255. Alpha is mixed too: 128 over 0 gives 128 * 128 / 255 = 64.
        for (int i = 0; i < n; ++i) d[i] = static_cast<u8>((s[i] * w + d[i] * (255 - w)) / 255);
    }
}

class TileCompositeTest : public EngineTest {};

// On the processor's wide row loops and on the baseline ones.
TEST_F(TileCompositeTest, CompositeTileMatchesTheReferenceInEveryMode) {
    std::mt19937 random(1234);
    const Otype types[] = {GRAY8, GRAYA8, RGBA8, CMYKA8};
    const float opacities[] = {1.0f, 0.999f, 0.5f, 0.0f, 0.2f};
    // The flag is shared by the kernels, so its value is kept for restoring at the end. Pass 0
    // runs with wide loops if the flag was on, pass 1 with them off; where it was off already,
    // both passes use the baseline.
    const bool wide = pixkern::useWideVectors;
    for (int pass = 0; pass < 2; ++pass) {
        pixkern::useWideVectors = pass == 0 && wide;
        for (Otype type : types) {
            const int n = pixBytesPerPixel[type];
            for (float opacity : opacities) {
                for (int premultiplied = 0; premultiplied < 2; ++premultiplied) {
                    // 37 x 19 pixels: rows longer than one vector and a tail.
                    const BBOX box(0, 0, 36, 18);
                    std::vector<u8> src(static_cast<std::size_t>(pixelsOf(box, 1) * n)), dst(src.size());
                    for (std::size_t i = 0; i < src.size(); ++i) {
                        src[i] = static_cast<u8>(random());
                        dst[i] = static_cast<u8>(random());
                    }
                    // Some transparent and some opaque source pixels, alone and in
                    // runs of 8 (which the wide loops take as runs).
                    for (std::size_t p = 0; p < src.size(); p += static_cast<std::size_t>(n) * 5) src[p] = 0;
                    // Every seventh pixel from pixel 1 becomes opaque. This runs after the
                    // transparent ones are set, so where both patterns meet, as at pixel 15,
                    // opaque wins.
                    for (std::size_t p = static_cast<std::size_t>(n); p < src.size(); p += static_cast<std::size_t>(n) * 7)
                        src[p] = 255;
                    for (std::size_t p = 0; p < src.size(); p += static_cast<std::size_t>(n)) {
                        // Out of each 32 pixels, 8 to 15 turn clear, 16 to 23 turn opaque, and the
                        // rest keep their mixed alphas. The count runs through the whole buffer,
                        // and 37 is not a multiple of 8, so the runs begin at different columns
                        // from row to row.
                        const std::size_t run = p / static_cast<std::size_t>(n) / 8 % 4;
                        if (run == 1) src[p] = 0;
                        if (run == 2) src[p] = 255;
                    }
                    std::vector<u8> want = dst;
                    // The opacity is truncated to an integer and not rounded: 0.999 gives 254, 0.5
                    // gives 127 and 0.2 gives 51.
                    const int o = static_cast<int>(opacity * 255.0);
                    // The reference blends in place on a copy of the destination. It can walk the
                    // buffer straight through because the box covers the whole tile and rows have
                    // no padding.
                    for (std::size_t p = 0; p < src.size(); p += static_cast<std::size_t>(n))
                        referenceOver(&src[p], &want[p], n, o, premultiplied != 0);
                    BUFFER_TILE s(box, type, src), d(box, type, dst);
                    d.tile->compositeTile(s.tile.get(), box, LONG_POINT{}, opacity, static_cast<Boolean>(premultiplied));
                    ASSERT_NO_FAILURE();
                    EXPECT_EQ(d.bytes, want) << "type " << type << " opacity " << opacity << " premultiplied "
                                             << premultiplied << " pass " << pass;
                }
            }
        }
    }
    // Puts the shared flag back, so that tests run afterwards get the row loops that were selected
    // before this one.
    pixkern::useWideVectors = wide;
}

// The one-pass composite over the tile below gives the bytes of the copy
// followed by the composite in place: sources clear, opaque, cut-out (runs of
// both with feathered edges) and random, tiles of several sizes, the whole
// tile and a part of it, on every row pass; tiles that do not
// line up (another box below, another scale) take the two passes.
TEST_F(TileCompositeTest, ComposeOverTheTileBelowInOnePass) {
    std::mt19937 random(77);
    const std::int32_t sizes[][2] = {{128, 128}, {64, 32}, {37, 19}, {3, 2}};
    for (const auto& size : sizes) {
        const BBOX tile_box(0, 0, size[0] - 1, size[1] - 1);
        const std::size_t pixels = static_cast<std::size_t>(size[0]) * size[1];
        for (int kind = 0; kind < 4; ++kind) {  // clear, opaque, cut-out, random
            std::vector<u8> src(pixels * 4), below(pixels * 4), upper(pixels * 4);
            for (std::size_t p = 0; p < pixels; ++p) {
                const std::int32_t x = static_cast<std::int32_t>(p) % size[0];
                // The ramp rises by 40 a column from a third of the width. At width 128 it is 0 up
                // to column 42, 40 at column 43, 240 at column 48 and 255 from column 49, so one
                // row holds a clear run, a feathered edge and an opaque run.
                const int ramp = std::clamp((x - size[0] / 3) * 40, 0, 255);  // clear, a feather, opaque
                const u8 a = kind == 0 ? 0 : kind == 1 ? 255 : kind == 2 ? static_cast<u8>(ramp) : static_cast<u8>(random());
                src[p * 4] = a;
                // The modulus keeps each colour byte at or below its alpha, as premultiplied
                // pixels require. Alpha 0 gives modulus 1 and so colour 0, and alpha 255 allows
                // the full byte range.
                for (int i = 1; i < 4; ++i) src[p * 4 + i] = static_cast<u8>(random() % (a + 1u));
                for (int i = 0; i < 4; ++i) {
                    below[p * 4 + i] = static_cast<u8>(random());
                    upper[p * 4 + i] = static_cast<u8>(random());
                }
            }
            // The second box leaves out the first row and the first and last columns; at 3 x 2 it
            // is the single pixel (1, 1). Both results start from the same upper bytes, so
            // comparing whole buffers also shows that pixels outside the box are left as they
            // were.
            const BBOX boxes[] = {tile_box, BBOX(1, 1, size[0] - 2, size[1] - 1)};
            for (const BBOX& box : boxes) {
                kerneltest::forEachVectorPass([&](const char* pass) {
                    BUFFER_TILE s(tile_box, RGBA8, src), b(tile_box, RGBA8, below);
                    BUFFER_TILE want(tile_box, RGBA8, upper), got(tile_box, RGBA8, upper);
                    // The expected bytes come from the two separate steps, in this order: the copy
                    // replaces what the tile held, and the composite then blends over the copied
                    // pixels. Swapping them would lose the source.
                    want.tile->copyFrom(b.tile.get(), LONG_POINT{}, &box);
                    want.tile->compositeTile(s.tile.get(), box, LONG_POINT{}, 1.0f, TRUE);
                    got.tile->composeTileOver(s.tile.get(), b.tile.get(), box);
                    ASSERT_NO_FAILURE();
                    EXPECT_EQ(got.bytes, want.bytes) << size[0] << " x " << size[1] << " kind " << kind << " " << pass;
                    // The tile below is an input, so its bytes must come through unchanged.
                    EXPECT_EQ(b.bytes, below);
                });
            }
        }
    }
    // Tiles that do not line up: a tile below over another box, and a source
    // of another scale (refused, as the composite alone refuses it, after the
    // copy).
    std::vector<u8> src(16 * 4), below(25 * 4);
    // Setting the top bit makes each source alpha at least 128, so each source pixel has a visible
    // effect on the result.
    for (u8& x : src) x = static_cast<u8>(random() | 0x80);
    for (u8& x : below) x = static_cast<u8>(random());
    const BBOX box(0, 0, 3, 3);
    // The tile below is 5 x 5 and starts at (-1, -1), so position (0, 0) is pixel 6 of its buffer
    // but pixel 0 of the others. Pairing the buffers by index alone would pick the wrong pixels.
    BUFFER_TILE s(box, RGBA8, src), b(BBOX(-1, -1, 3, 3), RGBA8, below);
    BUFFER_TILE want(box, RGBA8), got(box, RGBA8);
    want.tile->copyFrom(b.tile.get(), LONG_POINT{}, &box);
    want.tile->compositeTile(s.tile.get(), box, LONG_POINT{}, 1.0f, TRUE);
    got.tile->composeTileOver(s.tile.get(), b.tile.get(), box);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(got.bytes, want.bytes);
    // An 8 x 8 box at scale 2 stores 4 x 4 pixels, so this source has as many bytes as the tiles
    // at scale 1. The refusal therefore has to come from comparing geometry and not buffer sizes.
    BUFFER_TILE half(BBOX(0, 0, 7, 7), RGBA8, std::vector<u8>(64, 200), 2);
    BUFFER_TILE same(box, RGBA8, below);
    got.tile->composeTileOver(half.tile.get(), same.tile.get(), box);
    EXPECT_EQ(statusCode(), TILE_GEOMETRIES_DIFFER);
    clearError();
}

TEST_F(TileCompositeTest, WorkedValues) {
    // Pixels are written alpha first, then three colour bytes. The text in what names the case in
    // a failure message.
    struct CASE {
        const char* what;
        Boolean premultiplied;
        float opacity;
        std::vector<u8> src, dst, want;
    };
    // Worked through for two rows: at opacity 0.999 the weight is 254, so 100 over 0 becomes 100 *
    // 254 / 255 = 99. Premultiplied alpha 128 over 200 keeps 200 * 127 / 255 = 99 of the
    // destination and adds the source bytes 100, 50 and 20, giving 199, 149 and 119.
    const std::vector<CASE> cases = {
        {"opacity 0.999 is 254", FALSE, 0.999f, {255, 100, 100, 100}, {255, 0, 0, 0}, {255, 99, 99, 99}},
        {"opacity 1", FALSE, 1.0f, {255, 100, 100, 100}, {255, 0, 0, 0}, {255, 100, 100, 100}},
        {"a 128 over alpha 0", FALSE, 1.0f, {128, 200, 100, 50}, {0, 0, 0, 0}, {64, 100, 50, 25}},
        {"premultiplied a 0 keeps every byte", TRUE, 1.0f, {0, 90, 80, 70}, {12, 34, 56, 78}, {12, 34, 56, 78}},
        {"premultiplied opaque", TRUE, 1.0f, {255, 1, 2, 3}, {9, 9, 9, 9}, {255, 1, 2, 3}},
        {"premultiplied a 128", TRUE, 1.0f, {128, 100, 50, 20}, {255, 200, 200, 200}, {255, 199, 149, 119}},
        {"premultiplied at half opacity", TRUE, 0.5f, {255, 200, 100, 0}, {255, 0, 0, 255}, {255, 99, 49, 128}},
        {"the sum keeps eight bits", TRUE, 1.0f, {10, 250, 0, 0}, {255, 255, 0, 0}, {255, 239, 0, 0}},
        {"opacity 0 changes nothing", FALSE, 0.0f, {255, 1, 2, 3}, {4, 5, 6, 7}, {4, 5, 6, 7}},
    };
    for (const CASE& c : cases) {
        // Since bounds are inclusive, the box (0, 0, 0, 0) holds one pixel and is not empty.
        BUFFER_TILE s(BBOX(0, 0, 0, 0), RGBA8, c.src), d(BBOX(0, 0, 0, 0), RGBA8, c.dst);
        d.tile->compositeTile(s.tile.get(), BBOX(0, 0, 0, 0), LONG_POINT{}, c.opacity, c.premultiplied);
        EXPECT_NO_FAILURE() << c.what;
        EXPECT_EQ(d.bytes, c.want) << c.what;
    }
}

// Destination (X, Y) takes source (X + offset.x, Y + offset.y), inside the box.
TEST_F(TileCompositeTest, OffsetsAndClipping) {
    std::vector<u8> src(16 * 16);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<u8>(i);
    BUFFER_TILE s(BBOX(0, 0, 15, 15), GRAY8, src);  // GRAY8: the byte is its own alpha
    // The destination covers columns 100 to 115 and starts as zeros. Compositing a premultiplied
    // source over zero gives back the source byte, so the result can be compared as if it were a
    // copy.
    BUFFER_TILE d(BBOX(0, 100, 115, 15), GRAY8);
    LONG_POINT offset;
    offset.x = -96;
    offset.y = 2;
    // The box is far larger than both tiles, so the clipping has to come from the tiles. Column
    // 100 reads source column 4, and the last match is column 111; row 13 reads source row 15.
    // Columns 112 to 115 and rows 14 and 15 have no source and stay 0.
    d.tile->compositeTile(s.tile.get(), BBOX(0, 0, 1000, 1000), offset, 1.0f, TRUE);
    ASSERT_NO_FAILURE();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // x and y are positions in the destination buffer, so 100 is added to get the tile's
            // column before the offset applies. The first pixel reads source (4, 2), whose value
            // is 2 * 16 + 4 = 36.
            const int sx = x + 100 - 96, sy = y + 2;
            const u8 want = (sx < 16 && sy < 16) ? static_cast<u8>(sy * 16 + sx) : 0;
            EXPECT_EQ(d.bytes[static_cast<std::size_t>(y * 16 + x)], want) << x << "," << y;
        }
    }
    // A box that misses the tiles writes nothing and succeeds.
    const std::vector<u8> before = d.bytes;
    // This box spans columns 0 to 10 and rows 50 to 60, clear of the destination's columns 100 to
    // 115 and rows 0 to 15.
    d.tile->compositeTile(s.tile.get(), BBOX(50, 0, 10, 60), offset, 1.0f, TRUE);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(d.bytes, before);

    // At scale 2 a box of store pixels covers the stored pixels under it.
    BUFFER_TILE s2(BBOX(0, 0, 19, 19), GRAY8, std::vector<u8>(100, 255), 2);
    BUFFER_TILE d2(BBOX(0, 0, 19, 19), GRAY8, {}, 2);
    // Box edges are in store pixels: 4 / 2 = 2 and 11 / 2 = 5, so stored columns and rows 2 to 5
    // are written, a 4 x 4 block in the 10 x 10 tile.
    d2.tile->compositeTile(s2.tile.get(), BBOX(4, 4, 11, 11), LONG_POINT{}, 1.0f, TRUE);
    ASSERT_NO_FAILURE();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(d2.bytes[static_cast<std::size_t>(y * 10 + x)], (x >= 2 && x <= 5 && y >= 2 && y <= 5) ? 255 : 0)
                << x << "," << y;
}

// Routines that would address a second tile with this tile's pixel size or
// scale refuse a tile that differs, and write nothing.
TEST_F(TileCompositeTest, MismatchedTilesAreRefused) {
    const BBOX box(0, 0, 3, 3);
    BUFFER_TILE rgba(box, RGBA8, std::vector<u8>(64, 200));
    BUFFER_TILE grey(box, GRAYA8, std::vector<u8>(32, 10));
    BUFFER_TILE half(BBOX(0, 0, 7, 7), RGBA8, std::vector<u8>(64, 200), 2);
    const std::vector<u8> before = grey.bytes;
    struct CASE {
        const char* what;
        std::function<void()> call;
        Status_Code code;
    };
    RGB_COLOR colour;
    // The lambdas hold references to the tiles above. The last two cases also pair tiles of
    // different types, yet expect the geometry code, because replacePixels converts between types
    // and attenuateTile accepts a mask of another type. attenuateTile writes to its argument, so
    // grey is the tile at risk there too.
    const std::vector<CASE> cases = {
        {"composite of another type", [&] { grey.tile->compositeTile(rgba.tile.get(), box, LONG_POINT{}, 1.0f, TRUE); },
         TILE_TYPES_DIFFER},
        {"composite of another scale",
         [&] { rgba.tile->compositeTile(half.tile.get(), box, LONG_POINT{}, 1.0f, TRUE); }, TILE_GEOMETRIES_DIFFER},
        {"spot colour through another type", [&] { grey.tile->compositeTileWithSpotColor(rgba.tile.get(), box, &colour); },
         TILE_TYPES_DIFFER},
        {"installed kernels over another box", [&] { grey.tile->replacePixels(half.tile.get(), box); },
         TILE_GEOMETRIES_DIFFER},
        {"attenuate another scale",
         [&] { half.tile->attenuateTile(grey.tile.get(), box, LONG_POINT{}, FALSE, FALSE); }, TILE_GEOMETRIES_DIFFER},
    };
    for (const CASE& c : cases) {
        c.call();
        EXPECT_EQ(statusCode(), c.code) << c.what;
        // Rules out the colour check as the source of the refusal: the spot-colour case must fail
        // because the tiles differ, before the colour matters.
        EXPECT_STRNE(statusMessage(), "color is not supported") << c.what;
        // Clears the expected error so that the next case is judged on its own status.
        clearError();
        EXPECT_EQ(grey.bytes, before) << c.what;
    }
    EXPECT_EQ(rgba.bytes, std::vector<u8>(64, 200));
}

// A store's read-only view refuses every write, its page untouched.
class StoreTileTest : public SessionPoolTest {};

TEST_F(StoreTileTest, ReadOnlyTilesAreNotWritten) {
    MEMORY_PIX_STORE store;
    store.createBlank(4, 4, RGBA8, 0, 0, 255);
    // One page holds the whole 4 x 4 store, 4 * 4 * 4 = 64 bytes. The known fill of 100 differs
    // from the 255 of the other tile, so a stray write would show.
    std::fill(store.pageBytes(0), store.pageBytes(0) + 64, u8{100});
    TILE* view = nullptr;
    store.viewTile(0, 0, &view);
    ASSERT_NE(view, nullptr);
    const BBOX box(0, 0, 3, 3);
    BUFFER_TILE other(box, RGBA8, std::vector<u8>(64, 255));
    RGB_COLOR colour;
    struct CASE {
        const char* location;
        std::function<void()> call;
    };
    // Each location is compared character for character with what the routine reports, spacing
    // included, so the two texts must change together. In the last case the view is the argument,
    // since attenuateTile writes to the tile it is given and not to the one it is called on.
    const std::vector<CASE> cases = {
        {"TILE::compositeTile(TILE *, const BBOX&, const LONG_POINT, Boolean )",
         [&] { view->compositeTile(other.tile.get(), box, LONG_POINT{}, 1.0f, TRUE); }},
        {"TILE::_compositeTile( TILE *src_tile_ptr, const BBOX& roi_bbox )",
         [&] { view->_compositeTile(other.tile.get(), box); }},
        {"TILE::replacePixels( TILE *, const BBOX& )", [&] { view->replacePixels(other.tile.get(), box); }},
        {"TILE::compositeTileWithSpotColor( TILE *, const BBOX&, COLOR * )",
         [&] { view->compositeTileWithSpotColor(other.tile.get(), box, &colour); }},
        {"TILE::setAlphasByColor( SOURCE *, Boolean )", [&] { view->setAlphasByColor(&colour, TRUE); }},
        {"TILE::attenuateTile( TILE *, const BBOX&, const LONG_POINT&, Boolean, Boolean )",
         [&] { other.tile->attenuateTile(view, box, LONG_POINT{}, FALSE, FALSE); }},
    };
    for (const CASE& c : cases) {
        c.call();
        EXPECT_EQ(statusCode(), TILE_NOT_EDITABLE) << c.location;
        EXPECT_STREQ(statusMessage(), "Tile not editable");
        EXPECT_STREQ(statusLocation(), c.location);
        clearError();
    }
    EXPECT_EQ(std::vector<u8>(store.pageBytes(0), store.pageBytes(0) + 64), std::vector<u8>(64, 100));
    // The view has to be handed back before the count is read; zero pages out then shows that the
    // refused calls kept none.
    store.releaseTile(view);
    EXPECT_EQ(store.pagesOut(), 0);
}

// With clipToStore a tile on the store's right edge treats each vector only
// as far as the store reaches, and no more vectors than the list has rows in
// the store.
TEST_F(StoreTileTest, LoadPixVecListClippedToTheStore) {
    MEMORY_PIX_STORE store;
    store.createBlank(6, 4, GRAYA8, 4, 4, 255);  // tile (0, 1) covers x 4..7, the store x 4..5
    TILE* tile = nullptr;
    store.viewTile(0, 1, &tile);
    ASSERT_NE(tile, nullptr);
    PIX_VEC_LIST list(64, GRAYA8);
    PIX_ROW* row = nullptr;
    Boolean full = FALSE;
    // Six rows of four elements start at x 4. They lie one after another in the bucket, 6 * 4 * 2
    // = 48 bytes, so element i of row y begins at byte (y * 4 + i) * 2.
    for (int y = 0; y < 6; ++y) list.addPixRow(4, y, 4, &row, full);
    u8* b = list.viewBucket();
    std::fill(b, b + 48, u8{77});
    tile->loadPixVecList(&list, 0, 0, FALSE, TRUE);  // the tile's bytes are 0
    ASSERT_NO_FAILURE();
    for (int y = 0; y < 6; ++y) {
        for (int i = 0; i < 4; ++i) {
            // Zero mask bytes clear the elements they cover. Columns 4 and 5 are inside the store,
            // hence i < 2, and rows 4 and 5 lie below its four rows. Without the clipping, columns
            // 6 and 7 would be cleared as well, since the tile reaches that far.
            const bool masked = y < 4 && i < 2;
            EXPECT_EQ(b[(y * 4 + i) * 2], masked ? 0 : 77) << y << "," << i;
        }
    }
    store.releaseTile(tile);
}

TEST_F(TileCompositeTest, ReplacePixelsConvertsInsideTheBox) {
    const BBOX box(0, 0, 3, 0);
    BUFFER_TILE src(box, RGBA8, {255, 10, 10, 10, 255, 200, 200, 200, 128, 128, 0, 0, 255, 0, 0, 255});
    BUFFER_TILE dst(box, GRAYA8, {1, 1, 2, 2, 3, 3, 4, 4});
    // The box covers columns 1 and 2. Their old alphas 2 and 3 are replaced by the source's 255
    // and 128 and not blended with them; the converted grey values are not checked here.
    dst.tile->replacePixels(src.tile.get(), BBOX(0, 1, 2, 0));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(dst.bytes[0], 1) << "left of the box";
    EXPECT_EQ(dst.bytes[1], 1);
    EXPECT_EQ(dst.bytes[2], 255);
    EXPECT_EQ(dst.bytes[4], 128);
    EXPECT_EQ(dst.bytes[6], 4) << "right of the box";
    EXPECT_EQ(dst.bytes[7], 4);
}

TEST_F(TileCompositeTest, SpotColourThroughCoverage) {
    const BBOX box(0, 0, 3, 0);
    RGB_COLOR colour;
    colour.setRGB(1.0f, 0.5f, 0.0f);  // bytes 255, 127, 0
    BUFFER_TILE dst(box, RGBA8, {200, 10, 20, 30, 200, 10, 20, 30, 200, 10, 20, 30, 200, 10, 20, 30});
    // The coverage is the first byte of each pixel; the 9s after it must have no influence. The
    // last pixel has full coverage but lies outside the box, so it must stay as it was.
    BUFFER_TILE coverage(box, RGBA8, {0, 9, 9, 9, 255, 9, 9, 9, 128, 9, 9, 9, 255, 9, 9, 9});
    dst.tile->compositeTileWithSpotColor(coverage.tile.get(), BBOX(0, 0, 2, 0), &colour);
    ASSERT_NO_FAILURE();
    // At half coverage the red byte is (255 * 128 + 10 * 127) / 255 = 132, with a single
    // truncation after the sum. The destination's alpha stays 200 throughout, so the colour is
    // laid into the pixels without changing their opacity.
    EXPECT_EQ(dst.bytes, (std::vector<u8>{200, 10, 20, 30,                                    // no coverage
                                          200, 255, 127, 0,                                   // full coverage
                                          200, (255 * 128 + 10 * 127) / 255, (127 * 128 + 20 * 127) / 255,
                                          (30 * 127) / 255,                                   // half
                                          200, 10, 20, 30}));                                 // outside the box

    GRAY_COLOR grey;
    grey.setGray(0.5f);
    BUFFER_TILE g(box, GRAYA8, {255, 0, 255, 0, 255, 0, 255, 0});
    BUFFER_TILE full(box, GRAYA8, std::vector<u8>(8, 255));
    g.tile->compositeTileWithSpotColor(full.tile.get(), box, &grey);
    EXPECT_EQ(g.bytes, (std::vector<u8>{255, 127, 255, 127, 255, 127, 255, 127}));

    // Both tiles have the same type and box, so the tile checks pass and the refusal comes from
    // the colour not being supported for HSVA8. The destination started as zeros and must still be
    // zeros.
    BUFFER_TILE hsv(box, HSVA8), hsv_cover(box, HSVA8, std::vector<u8>(16, 255));
    hsv.tile->compositeTileWithSpotColor(hsv_cover.tile.get(), box, &colour);
    EXPECT_EQ(takeCode(), TILE_COLOR_NOT_SUPPORTED);
    EXPECT_EQ(hsv.bytes, std::vector<u8>(16, 0));
}

TEST_F(TileCompositeTest, ColourKeysSetAlphas) {
    RGB_COLOR key;
    key.setRGB(0.0f, 1.0f, 0.0f);
    const BBOX box(0, 0, 2, 0);
    // The key is the bytes 0, 255, 0 after the alpha. Pixels 0 and 2 match and pixel 1 misses by
    // one in red, which shows the comparison is exact. With FALSE a match gets alpha 0 and a miss
    // 255, with TRUE the reverse; the old alphas 255, 9 and 0 play no part.
    BUFFER_TILE t(box, RGBA8, {255, 0, 255, 0, 9, 1, 255, 0, 0, 0, 255, 0});
    t.tile->setAlphasByColor(&key, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(t.bytes, (std::vector<u8>{0, 0, 255, 0, 255, 1, 255, 0, 0, 0, 255, 0}));
    t.tile->setAlphasByColor(&key, TRUE);
    EXPECT_EQ(t.bytes[0], 255);
    EXPECT_EQ(t.bytes[4], 0);

    // One byte a pixel: nothing to compare, every pixel matches.
    BUFFER_TILE mask(box, GRAY8, {1, 2, 3});
    mask.tile->setAlphasByColor(&key, TRUE);
    EXPECT_EQ(mask.bytes, (std::vector<u8>{255, 255, 255}));
    mask.tile->setAlphasByColor(&key, FALSE);
    EXPECT_EQ(mask.bytes, (std::vector<u8>{0, 0, 0}));
    EXPECT_NO_FAILURE();
}

TEST_F(TileCompositeTest, AttenuateByTheMasksFirstBytes) {
    struct CASE {
        Boolean invert, skip_opaque;
        std::vector<u8> want;  // pixels under masks 0, 128, 255
    };
    // Mask 128 scales 200 to 200 * 128 / 255 = 100; inverted, the weight is 127 and gives 99. With
    // both flags set, only the alpha byte is scaled and the colours stay 100, 50, 25. With
    // skip_opaque alone these values equal the plain case.
    const std::vector<CASE> cases = {
        {FALSE, FALSE, {0, 0, 0, 0, 100, 50, 25, 12, 200, 100, 50, 25}},
        {TRUE, FALSE, {200, 100, 50, 25, 99, 49, 24, 12, 0, 0, 0, 0}},
        {FALSE, TRUE, {0, 0, 0, 0, 100, 50, 25, 12, 200, 100, 50, 25}},
        {TRUE, TRUE, {200, 100, 50, 25, 99, 100, 50, 25, 0, 100, 50, 25}},
    };
    const BBOX box(0, 0, 2, 0);
    for (const CASE& c : cases) {
        BUFFER_TILE mask(box, GRAYA8, {0, 7, 128, 7, 255, 7});
        BUFFER_TILE target(box, RGBA8, {200, 100, 50, 25, 200, 100, 50, 25, 200, 100, 50, 25});
        mask.tile->attenuateTile(target.tile.get(), box, LONG_POINT{}, c.invert, c.skip_opaque);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(target.bytes, c.want) << int(c.invert) << int(c.skip_opaque);
    }

    // The mask's (X, Y) pairs with the target's (X + offset.x, Y + offset.y).
    BUFFER_TILE mask(BBOX(0, 0, 1, 0), GRAY8, {0, 255});
    // The target's columns are 5 to 7. With offset 6, mask column 0 clears column 6 and mask
    // column 1, at 255, keeps column 7. Column 5 has no mask pixel and stays 90.
    BUFFER_TILE target(BBOX(0, 5, 7, 0), GRAY8, std::vector<u8>(3, 90));
    LONG_POINT offset;
    offset.x = 6;
    mask.tile->attenuateTile(target.tile.get(), BBOX(0, 0, 10, 10), offset, FALSE, FALSE);
    EXPECT_EQ(target.bytes, (std::vector<u8>{90, 0, 90}));
    EXPECT_NO_FAILURE();
}

TEST_F(TileCompositeTest, LoadPixVecListMasksTheCoveredElements) {
    PIX_VEC_LIST list(16, RGBA8);
    PIX_ROW* row = nullptr;
    Boolean full = FALSE;
    // The row covers columns -2 to 1, so the first two elements, 8 bytes of the bucket, have no
    // tile pixel over them and must keep their 77s.
    list.addPixRow(-2, 0, 4, &row, full);  // two elements left of the tile
    u8* b = list.viewBucket();
    std::fill(b, b + 16, u8{77});
    BUFFER_TILE zeros(BBOX(0, 0, 3, 3), GRAYA8);
    zeros.tile->loadPixVecList(&list, 0, 0, FALSE, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(std::vector<u8>(b, b + 16), (std::vector<u8>{77, 77, 77, 77, 77, 77, 77, 77, 0, 0, 0, 0, 0, 0, 0, 0}));

    // The load changes the bucket in place, so it is refilled before each call.
    std::fill(b, b + 16, u8{77});
    BUFFER_TILE half(BBOX(0, 0, 3, 3), GRAYA8, {128, 0, 255, 0});
    // TRUE inverts the weights: 128 becomes 127 and gives 77 * 127 / 255 = 38, and 255 becomes 0.
    // Without inversion 77 * 128 / 255 is also 38, so it is the second element, 0 against 77, that
    // tells the two modes apart.
    half.tile->loadPixVecList(&list, 0, 0, TRUE, FALSE);
    EXPECT_EQ(std::vector<u8>(b + 8, b + 16), (std::vector<u8>{38, 38, 38, 38, 0, 0, 0, 0}));
    std::fill(b, b + 16, u8{77});
    half.tile->loadPixVecList(&list, 0, 0, FALSE, FALSE);
    EXPECT_EQ(std::vector<u8>(b + 8, b + 16), (std::vector<u8>{38, 38, 38, 38, 77, 77, 77, 77}))
        << "a full weight keeps the element";

    // A list whose box misses the tile is left alone.
    std::fill(b, b + 16, u8{77});
    zeros.tile->loadPixVecList(&list, 100, 0, FALSE, FALSE);
    EXPECT_EQ(std::vector<u8>(b, b + 16), std::vector<u8>(16, 77));
    EXPECT_NO_FAILURE();
}

}  // namespace
