// Image calculations on real stores: the ten modes computed tile by tile from
// three source stores against the modes typed again, the checks made before
// any pixel changes (a divisor of 0, missing sources, stores of another type
// or grid), every source tile given back; and a tile composited into a buffer
// kept at another reduction factor.
#include <vector>

#include "engine/pixels/kernels/pix_modify.h"
#include "support/modify_reference.h"
#include "support/engine_test.h"
#include "support/session_test.h"
#include "tile_writer_support.h"
#include "support/tile_grid.h"

namespace {

using namespace tiletest;
using modifytest::modifyReference;


// The tests work on whole stores: pictures are taken before the edit, the reference is applied to
// them at each position, and the result is compared with the store read back. Stores are also
// asked for their pages still out, since a calculation borrows tiles from its sources and must
// return them even when it refuses.
class TileModifyTest : public SessionPoolTest {};

TEST_F(TileModifyTest, EveryModeOnThreeStores) {
    std::mt19937 random(90);
    // Both arrays are indexed by mode. Modes 0 and 1 divide by their first value and refuse 0, so
    // theirs are 2 and 0.5; the fractions in 100.7 and 30.2 test how a value that is not whole is
    // handled.
    const float firsts[10] = {2.0f, 0.5f, 0.0f, 0.0f, 0.0f, 100.7f, 0.0f, 0.0f, 0.0f, 30.2f};
    const std::int32_t offsets[10] = {0, 128, -40, 0, 0, 0, 0, 0, 0, 0};
    for (Otype type : {Otype{RGBA8}, Otype{CMYKA8}, Otype{GRAYA8}}) {
        for (int mode = 0; mode < PIX_MODIFY_MODES; ++mode) {
            MEMORY_PIX_STORE destination, first, second, third;
            for (MEMORY_PIX_STORE* store : {&destination, &first, &second, &third}) {
                store->createBlank(WIDTH, HEIGHT, type, TW, TH, 255);
                ASSERT_NO_FAILURE();
                fillStore(*store, random);
            }
            std::vector<u8> colour(5);
            randomPixel(random, type, colour.data());
            const MODIFY_PARAMETERS p{firsts[mode], offsets[mode]};
            // The pictures are taken before the edit, and want starts as the destination's old
            // pixels, which the reference receives and overwrites.
            IMAGE want = pictureOf(destination), a = pictureOf(first), b = pictureOf(second), c = pictureOf(third);
            eachEditTile(destination, [&](TILE* tile) {
                // The colour travels as an integer holding the address of its bytes, so the vector
                // must stay alive and unmoved during the call. All three sources are passed
                // whatever the mode needs.
                tile->modifyPixels(mode, &p, reinterpret_cast<std::intptr_t>(colour.data()), &first, &second,
                                   &third);
            });
            ASSERT_NO_FAILURE() << "mode " << mode;
            // Counting here, before the picture of the result is taken, ties a page left out to
            // the calculation itself or to the edit loop.
            for (MEMORY_PIX_STORE* store : {&destination, &first, &second, &third}) EXPECT_EQ(store->pagesOut(), 0);
            for (std::int32_t y = 0; y < want.height; ++y) {
                for (std::int32_t x = 0; x < want.width; ++x) {
                    modifyReference(type, mode, a.at(x, y), b.at(x, y), c.at(x, y), want.at(x, y), colour.data(),
                                    p.first, p.offset);
                }
            }
            IMAGE got = pictureOf(destination);
            EXPECT_EQ(differences(got, want, "modify"), 0) << "type " << type << " mode " << mode;
        }
    }
}

// One store: the second and third sources are null for the routine (mode 2
// reads only the first).
TEST_F(TileModifyTest, OneSourceStore) {
    std::mt19937 random(91);
    MEMORY_PIX_STORE destination, source;
    // 20 by 20 pixels on a grid of 16 makes four tiles, three of them cut short at the right or
    // bottom edge, so partial tiles are computed as well.
    destination.createBlank(20, 20, RGBA8, 16, 16, 255);
    source.createBlank(20, 20, RGBA8, 16, 16, 255);
    fillStore(destination, random);
    fillStore(source, random);
    IMAGE want = pictureOf(destination), s = pictureOf(source);
    const MODIFY_PARAMETERS p{0.0f, 30};
    eachEditTile(destination, [&](TILE* tile) { tile->modifyPixels(2, &p, 0, &source, nullptr, nullptr); });
    ASSERT_NO_FAILURE();
    for (std::int32_t y = 0; y < want.height; ++y) {
        for (std::int32_t x = 0; x < want.width; ++x) {
            // The reference gets null for the missing sources just as the call did, and no colour,
            // since the call passed 0 for it.
            modifyReference(RGBA8, 2, s.at(x, y), nullptr, nullptr, want.at(x, y), nullptr, 0.0f, 30);
        }
    }
    IMAGE got = pictureOf(destination);
    EXPECT_EQ(differences(got, want, "one source"), 0);
}

// Sources larger than the destination on the same grid give the pixels at
// the same positions (the Compute dialog's smallest common size); a smaller
// one is refused.
TEST_F(TileModifyTest, LargerSourcesCoverTheDestination) {
    std::mt19937 random(93);
    MEMORY_PIX_STORE destination, wide, low, small;
    destination.createBlank(20, 20, RGBA8, 16, 16, 255);
    // At 40 pixels this store has three tiles in a row where the destination has two. The tile at
    // row 1, column 0 therefore has a different index in the two stores, and a source tile has to
    // be found by position.
    wide.createBlank(40, 20, RGBA8, 16, 16, 255);
    low.createBlank(20, 37, RGBA8, 16, 16, 255);
    // Twelve rows do not fill even the first tile of 16, so the destination's tile at (0, 0)
    // already reaches past this source.
    small.createBlank(20, 12, RGBA8, 16, 16, 255);
    for (MEMORY_PIX_STORE* store : {&destination, &wide, &low, &small}) fillStore(*store, random);
    IMAGE want = pictureOf(destination), a = pictureOf(wide), b = pictureOf(low);
    const MODIFY_PARAMETERS p{1.0f, 0};
    eachEditTile(destination, [&](TILE* tile) { tile->modifyPixels(0, &p, 0, &wide, &low, nullptr); });
    ASSERT_NO_FAILURE();
    for (std::int32_t y = 0; y < want.height; ++y) {
        for (std::int32_t x = 0; x < want.width; ++x) {
            modifyReference(RGBA8, 0, a.at(x, y), b.at(x, y), nullptr, want.at(x, y), nullptr, 1.0f, 0);
        }
    }
    IMAGE got = pictureOf(destination);
    EXPECT_EQ(differences(got, want, "larger sources"), 0);
    TILE* tile = nullptr;
    destination.editTile(0, 0, &tile);
    tile->modifyPixels(0, &p, 0, &wide, &small, nullptr);
    EXPECT_EQ(statusCode(), TILE_OUTSIDE) << "a source smaller than the destination";
    clearError();
    destination.releaseTile(tile);
    // The refused call is included in this count: any source tile it had taken before finding the
    // small store must have been returned.
    for (MEMORY_PIX_STORE* store : {&destination, &wide, &low, &small}) EXPECT_EQ(store->pagesOut(), 0);
}

TEST_F(TileModifyTest, RefusedBeforeAnyPixelChanges) {
    std::mt19937 random(92);
    MEMORY_PIX_STORE destination, source, grey, other_grid;
    destination.createBlank(20, 20, RGBA8, 16, 16, 255);
    source.createBlank(20, 20, RGBA8, 16, 16, 255);
    grey.createBlank(20, 20, GRAYA8, 16, 16, 255);
    other_grid.createBlank(20, 20, RGBA8, 8, 8, 255);
    fillStore(destination, random);
    // Only page 0 is copied, 16 * 16 * 4 bytes, because every refused call below is made on the
    // tile at (0, 0).
    const std::vector<u8> before(destination.pageBytes(0), destination.pageBytes(0) + 16 * 16 * 4);
    const MODIFY_PARAMETERS zero{0.0f, 0}, one{1.0f, 0};
    struct CASE {
        const char* what;
        std::int32_t mode;
        const MODIFY_PARAMETERS* params;
        PIX_STORE *first, *second, *third;
        Status_Code code;
    };
    // Each row names the fault it poses. The colour is passed as 0 for all of them, which only the
    // last row is about: mode 9 needs one. Mode 10 is the first number past the valid range of 0
    // to 9.
    const CASE cases[] = {
        {"divisor 0, mode 0", 0, &zero, &source, &source, nullptr, TILE_DIVISION_BY_ZERO},
        {"divisor 0, mode 1", 1, &zero, &source, &source, nullptr, TILE_DIVISION_BY_ZERO},
        {"no parameters", 0, nullptr, &source, &source, nullptr, TILE_OUTSIDE},
        {"a mode of two sources with one", 3, &one, &source, nullptr, nullptr, TILE_OUTSIDE},
        {"mode 6 with two", 6, &one, &source, &source, nullptr, TILE_OUTSIDE},
        {"a third without a second", 4, &one, &source, nullptr, &source, TILE_OUTSIDE},
        {"no store", 2, &one, nullptr, nullptr, nullptr, TILE_OUTSIDE},
        {"another type", 4, &one, &source, &grey, nullptr, TILE_OUTSIDE},
        {"another grid", 4, &one, &other_grid, &source, nullptr, TILE_OUTSIDE},
        {"mode 10", 10, &one, &source, &source, &source, TILE_OUTSIDE},
        {"mode 9 without its colour", 9, &one, &source, nullptr, nullptr, TILE_OUTSIDE},
    };
    for (const CASE& c : cases) {
        TILE* tile = nullptr;
        // The tile is taken and released anew for every case, and the error is cleared in between,
        // so one refusal cannot be mistaken for the next.
        destination.editTile(0, 0, &tile);
        tile->modifyPixels(c.mode, c.params, 0, c.first, c.second, c.third);
        EXPECT_EQ(statusCode(), c.code) << c.what;
        clearError();
        destination.releaseTile(tile);
        EXPECT_EQ(std::vector<u8>(destination.pageBytes(0), destination.pageBytes(0) + 16 * 16 * 4), before) << c.what;
    }
    for (MEMORY_PIX_STORE* store : {&destination, &source, &grey, &other_grid}) EXPECT_EQ(store->pagesOut(), 0);
    // A tile of a type without a row in the table.
    MEMORY_PIX_STORE g8, g8_source;
    g8.createBlank(8, 8, GRAY8, 8, 8, 255);
    g8_source.createBlank(8, 8, GRAY8, 8, 8, 255);
    TILE* tile = nullptr;
    g8.editTile(0, 0, &tile);
    tile->modifyPixels(4, &one, 0, &g8_source, &g8_source, nullptr);
    EXPECT_EQ(takeCode(), TILE_OUTSIDE);
    g8.releaseTile(tile);
}

// A tile composited into a buffer kept at reduction d: each buffer pixel
// takes the tile pixel under its top-left store position.
TEST_F(TileModifyTest, IntoABufferAtAnotherReduction) {
    std::mt19937 random(93);
    struct CASE {
        std::int32_t tile_scale, buffer_scale;
        bool supported;
    };
    // The supported pairs are equal scales and those where one side is 1. A multiple is not
    // enough: 2 into 4 is refused just as 3 into 2 is.
    const CASE cases[] = {{1, 1, true}, {2, 2, true}, {1, 2, true}, {1, 3, true},
                          {2, 1, true}, {3, 1, true}, {3, 2, false}, {2, 4, false}};
    for (const CASE& c : cases) {
        for (int blend = 0; blend < 2; ++blend) {
            const std::int32_t s = c.tile_scale, d = c.buffer_scale;
            // The box is in full-size store positions although the tile stores fewer pixels: at
            // scale 3 it spans 36 by 18 positions for the same 12 by 6 stored pixels.
            const BBOX tile_box(0, 0, 12 * s - 1, 6 * s - 1);  // 12 x 6 stored pixels
            std::vector<u8> pixels = randomPixels(random, RGBA8, 72);
            TILE tile(pixels.data(), tile_box, RGBA8, 0, 0, s);
            const BBOX box(-2, 3, 40, 30);  // the buffer's box at reduction d
            // The size counts the positions from edge to edge in steps of d. For d = 3 the columns
            // 3, 6, up to 39 make 40 / 3 = 13, and the rows -2, 1, up to 28 make 35 / 3 = 11.
            const std::int32_t bw = (40 - 3 + d) / d, bh = (30 + 2 + d) / d;
            std::vector<u8> buffer = randomPixels(random, RGBA8, std::size_t(bw) * bh);
            std::vector<u8> want = buffer;
            const BBOX area(1, 5, 20, 9);
            tile.modifyPixelsToBuffer(RGBA8, box, buffer.data(), area, 170, d, blend ? TRUE : FALSE);
            if (!c.supported) {
                EXPECT_EQ(statusCode(), TILE_OUTSIDE) << s << " " << d;
                EXPECT_STREQ(statusMessage(), "Mode not supported");
                clearError();
                // A refused pair must leave the buffer untouched, and want is still the plain copy
                // at this point.
                EXPECT_EQ(buffer, want);
                continue;
            }
            ASSERT_NO_FAILURE();
            const int op = blend ? OP_BLEND_OPACITY : OP_OVER_OPACITY;
            for (std::int32_t i = 0; i < bh; ++i) {
                for (std::int32_t j = 0; j < bw; ++j) {
                    const std::int32_t x = box.left + j * d, y = box.top + i * d;
                    // A buffer pixel is painted only where its top-left position lies in both the
                    // area and the tile. This also keeps x and y from being negative, which the
                    // divisions by s below rely on.
                    if (x < std::max(area.left, tile_box.left) || x > std::min(area.right, tile_box.right) ||
                        y < std::max(area.top, tile_box.top) || y > std::min(area.bottom, tile_box.bottom)) {
                        continue;
                    }
                    // Dividing by the tile's scale finds the stored pixel that covers the
                    // position. At s = 2, position x = 7, y = 5 is stored pixel (3, 2), which
                    // starts at byte (2 * 12 + 3) * 4 = 108.
                    const u8* t = &pixels[((y / s) * 12 + x / s) * 4];
                    // Among the supported pairs the first argument is true only for 2 into 1 and 3
                    // into 1, where one stored pixel serves several buffer pixels. When blending,
                    // the tile's pixel is passed twice, as the coverage and as the colour.
                    referencePixel(d % s != 0, RGBA8, RGBA8, op, t, &want[(std::size_t(i) * bw + j) * 4], 170,
                                   blend ? t : nullptr);
                }
            }
            EXPECT_EQ(buffer, want) << "tile scale " << s << " buffer scale " << d << " blend " << blend;
        }
    }
}

}  // namespace
