// Copying between stores and the whole-store operations, on simple rasters of
// different tile grids, each result compared pixel by pixel with a picture
// worked out directly.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"
#include "engine/pixels/store/simple_raster.h"
#include "scratch_store_test.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

// Adds nothing of its own. The helpers used below, such as store, all and random, and the stores_
// list are inherited, and the class gives these tests their own suite name.
class PixStoreCopyTest : public ScratchStoreTest {};

TEST_F(PixStoreCopyTest, CopyFromMovesTheBoxByTheOffsetAcrossTileGrids) {
    const std::vector<u8> src_bytes = random(70 * 50 * 4, 1);
    // A negative opacity leaves the alpha as copied, and channels of -1 copy whole pixels. When a
    // source channel is given, only that one byte moves, into the target channel.
    struct CASE {
        BBOX box;
        LONG_POINT offset;
        float opacity;
        std::int32_t source_channel, target_channel;
    };
    const CASE cases[] = {
        {BBOX(3, 5, 60, 40), LONG_POINT(-7, -4), -1.0f, -1, -1},  // whole pixels, alpha as copied
        {BBOX(0, 0, 69, 49), LONG_POINT(20, 10), 0.5f, -1, -1},   // alpha 127 over the copied pixels only
        {BBOX(0, 0, 69, 49), LONG_POINT(0, 0), -1.0f, 0, 3},      // channel 0 into channel 3, nothing else
        {BBOX(100, 100, 120, 120), LONG_POINT(0, 0), -1.0f, -1, -1},  // outside the source: nothing
        {BBOX(0, 0, 10, 10), LONG_POINT(-200, 0), -1.0f, -1, -1},     // moved outside this store: nothing
    };
    for (const CASE& c : cases) {
        PIX_STORE* source = store(70, 50, RGBA8, 32, 16, src_bytes);
        // The target is filled with 9 and has another tile size than the source, so untouched
        // pixels are known and source and target tiles do not line up.
        PIX_STORE* target = store(80, 60, RGBA8, 24, 24, std::vector<u8>(80 * 60 * 4, 9));
        // The call gets a copy, so the expected picture is worked out from the case's own offset
        // whatever happens to the argument.
        LONG_POINT offset = c.offset;
        target->copyFrom(source, c.box, offset, c.opacity, c.source_channel, c.target_channel, 0);
        ASSERT_NO_FAILURE();
        std::vector<u8> expected(80 * 60 * 4, 9);
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 80; ++x) {
                // The offset leads from target to source. With (-7, -4) the box of columns 5 to 60
                // and rows 3 to 40 lands on columns 12 to 67 and rows 7 to 44.
                const int sx = x + c.offset.x, sy = y + c.offset.y;
                // The box is first cut to the 70 x 50 source. Target pixels whose source falls
                // outside what is left keep their 9, which also covers the two cases where nothing
                // is copied.
                if (sx < std::max(0, c.box.left) || sx > std::min(69, c.box.right) || sy < std::max(0, c.box.top) ||
                    sy > std::min(49, c.box.bottom)) {
                    continue;
                }
                u8* d = &expected[(y * 80 + x) * 4];
                const u8* s = &src_bytes[(sy * 70 + sx) * 4];
                if (c.source_channel >= 0) {
                    d[c.target_channel] = s[c.source_channel];
                } else {
                    std::memcpy(d, s, 4);
                    // The product is cut, not rounded: 0.5 * 255 = 127.5 gives 127.
                    if (c.opacity >= 0.0f) d[0] = static_cast<u8>(c.opacity * 255.0f);
                }
            }
        }
        EXPECT_EQ(all(target, RGBA8), expected) << c.box.top << "," << c.box.left << " " << c.offset.x;
    }
    PIX_STORE* source = store(8, 8, RGBA8, 0, 0, {});
    PIX_STORE* target = store(8, 8, RGBA8, 0, 0, {});
    LONG_POINT zero;
    // Same sizes and types as a valid copy, but with 3 as the last argument, where the cases above
    // pass 0. That value must be refused with this code and exactly this text.
    target->copyFrom(source, BBOX(0, 0, 7, 7), zero, 1.0f, -1, -1, 3);
    EXPECT_EQ(statusCode(), -30802);
    EXPECT_STREQ(statusMessage(), "unknow tile type");
    clearError();
}

// multiplyAlpha scales the alpha by the other store's alpha; compositeOverFrom
// lays the source over with the alphas united. Both across tile grids and
// offsets, against the formulas typed here; colour bytes and the pixels
// outside the moved box stay.
TEST_F(PixStoreCopyTest, MultiplyAlphaAndCompositeOverMoveTheBoxByTheOffset) {
    const std::vector<u8> src_bytes = random(70 * 50 * 4, 3);
    const std::vector<u8> dst_bytes = random(80 * 60 * 4, 4);
    // The tile sizes are the target's: 32 x 16 matches the source grid, 24 x 24 does not, and 128
    // x 64 holds the whole 80 x 60 target in one tile.
    const struct {
        BBOX box;
        LONG_POINT offset;
        std::uint32_t tile_w, tile_h;
        std::int32_t weight;
    } cases[] = {
        {BBOX(3, 5, 60, 40), LONG_POINT(-7, -4), 32, 16, 255},
        {BBOX(0, 0, 69, 49), LONG_POINT(20, 10), 24, 24, 128},
        {BBOX(10, 12, 30, 44), LONG_POINT(0, 0), 128, 64, 1},
        {BBOX(0, 0, 10, 10), LONG_POINT(-200, 0), 24, 24, 255},  // moved outside: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box.top << "," << c.box.left << " offset " << c.offset.x << ","
                                        << c.offset.y << " weight " << c.weight);
        // Both operations run on fresh stores for each case, so neither sees the other's result.
        // The weight plays a part only in compositing.
        for (const bool over : {false, true}) {
            PIX_STORE* source = store(70, 50, RGBA8, 32, 16, src_bytes);
            PIX_STORE* target = store(80, 60, RGBA8, c.tile_w, c.tile_h, dst_bytes);
            LONG_POINT offset = c.offset;
            if (over) target->compositeOverFrom(source, c.box, offset, c.weight);
            else target->multiplyAlpha(source, c.box, offset);
            ASSERT_NO_FAILURE();
            std::vector<u8> expected = dst_bytes;
            for (int y = 0; y < 60; ++y) {
                for (int x = 0; x < 80; ++x) {
                    const int sx = x + c.offset.x, sy = y + c.offset.y;
                    if (sx < std::max(0, c.box.left) || sx > std::min(69, c.box.right) ||
                        sy < std::max(0, c.box.top) || sy > std::min(49, c.box.bottom)) {
                        continue;
                    }
                    u8* d = &expected[(y * 80 + x) * 4];
                    const u8* v = &src_bytes[(sy * 70 + sx) * 4];
                    if (!over) {
                        // Adding 127 before dividing rounds to the nearest: 128 * 128 = 16384
                        // gives 64. Only the alpha byte changes here.
                        d[0] = static_cast<u8>((d[0] * v[0] + 127) / 255);
                        continue;
                    }
                    // The source's share after weighting. At weight 1 an alpha of 127 gives 0 and
                    // 128 gives 1, so the smallest weight still tells the two halves of the alpha
                    // range apart.
                    const unsigned k = (v[0] * c.weight + 127) / 255;
                    // Mixes the old alpha towards 255 by k. With k = 128 an old alpha of 0 becomes
                    // 128 and 255 stays 255. With k = 0 this line and the next give back the old
                    // bytes.
                    d[0] = static_cast<u8>((255 * k + d[0] * (255 - k) + 127) / 255);
                    for (int b = 1; b < 4; ++b) d[b] = static_cast<u8>((v[b] * k + d[b] * (255 - k) + 127) / 255);
                }
            }
            EXPECT_EQ(all(target, RGBA8), expected) << (over ? "over" : "multiply");
        }
    }
}

TEST_F(PixStoreCopyTest, InterestBoxIsTheExactBoxOfTheDifferences) {
    const std::vector<u8> base = random(40 * 40 * 2, 2);
    struct CASE {
        std::vector<std::pair<int, int>> changed;  // (x, y)
        BBOX expected;                             // empty: none
    };
    std::vector<std::pair<int, int>> band;
    // Odd rows differ at column 5 and even rows at column 7, so no single row shows the full
    // width. The box must gather its left and right edges over all rows from 10 to 30.
    for (int y = 10; y <= 30; ++y) band.push_back({y % 2 ? 5 : 7, y});
    band.push_back({6, 20});
    const CASE cases[] = {
        {{}, BBOX()},
        {band, BBOX(10, 5, 7, 30)},
        {{{33, 17}}, BBOX(17, 33, 33, 17)},  // one pixel: its own box
        {{{0, 0}, {39, 39}}, BBOX(0, 0, 39, 39)},
    };
    for (const CASE& c : cases) {
        std::vector<u8> changed = base;
        // Flipping one bit of the second byte is sure to make the pixel differ. Each pixel may be
        // listed only once, since a second flip would restore it.
        for (auto [x, y] : c.changed) changed[(y * 40 + x) * 2 + 1] ^= 0x40;
        PIX_STORE* reference = store(40, 40, GRAYA8, 16, 16, base);
        PIX_STORE* edited = store(40, 40, GRAYA8, 16, 16, changed);
        edited->setInterestBBox(reference);
        ASSERT_NO_FAILURE();
        if (c.expected.isEmpty()) {
            // No difference is shown by a null pointer, not by an empty box.
            EXPECT_EQ(edited->viewInterestBBox(), nullptr);
        } else {
            ASSERT_NE(edited->viewInterestBBox(), nullptr);
            EXPECT_EQ(*edited->viewInterestBBox(), c.expected);
        }
    }
    // The two stores have the same type and differ only in height, 41 rows against 40. That alone
    // must be refused with the code and text below.
    PIX_STORE* other = store(40, 41, GRAYA8, 16, 16, {});
    store(40, 40, GRAYA8, 16, 16, base)->setInterestBBox(other);
    EXPECT_EQ(statusCode(), -30801);
    EXPECT_STREQ(statusMessage(), "pix_type not correct");
    clearError();
}

TEST_F(PixStoreCopyTest, WholeStoreCopiesBandsAndConversions) {
    const std::vector<u8> bytes = random(50 * 37 * 4, 3);
    PIX_STORE* source = store(50, 37, RGBA8, 16, 8, bytes);
    // Into an unset store: the source's type, size and tiles.
    PIX_STORE* copy = nullptr;
    session_->newScratchStore(&copy);
    // This store does not come from the store helper, so the test enters it in stores_ itself.
    stores_.push_back(copy);
    copy->copyWholeFrom(source, 0);
    ASSERT_NO_FAILURE();
    std::uint32_t tw = 0, th = 0;
    copy->viewTileSize(&tw, &th);
    EXPECT_EQ(tw, 16u);
    EXPECT_EQ(th, 8u);
    EXPECT_EQ(copy->pixelType(), RGBA8);
    EXPECT_EQ(all(copy, RGBA8), bytes);
    // A band: from the row to the end of its tile row.
    char* band = nullptr;
    std::int32_t last_row = -1;
    // Columns 3 to 40 from row 10 on. Tiles are 8 rows high, so row 10 lies in the tile row of
    // rows 8 to 15 and the band must end at 15.
    source->getOneBandPixels(&band, RGBA8, 3, 40, 10, last_row);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(last_row, 15);
    for (int y = 10; y <= 15; ++y) {
        // The band holds only the 38 columns asked for, packed without gaps, so its rows are 152
        // bytes apart while the source rows are 200.
        EXPECT_EQ(std::memcmp(band + (y - 10) * 38 * 4, &bytes[(y * 50 + 3) * 4], 38 * 4), 0) << y;
    }
    // The band is allocated by the call and belongs to the caller, who frees it as an array. The
    // pointer is then set to null before it is passed again.
    delete[] band;
    band = nullptr;
    // The type asked for is not the store's RGBA8, and the call does not convert: it must fail.
    source->getOneBandPixels(&band, GRAY8, 0, 1, 0, last_row);
    EXPECT_EQ(statusCode(), -30801);
    clearError();
    // Converted to grey on another grid: the same bytes as the store's own
    // conversion into a buffer.
    PIX_STORE* grey = nullptr;
    session_->newScratchStore(&grey);
    stores_.push_back(grey);
    grey->createConverted(source, GRAY8, 255, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(all(grey, GRAY8), all(source, GRAY8));
    // Reduced by 3: pixel (x, y) is the source's (3x, 3y).
    PIX_STORE* raster = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    stores_.push_back(raster);
    raster->copyWholeFrom(source, 0);
    PIX_STORE* reduced = nullptr;
    session_->newScratchStore(&reduced);
    stores_.push_back(reduced);
    raster->reduceInto(3, reduced);
    ASSERT_NO_FAILURE();
    const std::vector<u8> small = all(reduced, RGBA8);
    // The size is divided without rounding up: 50 / 3 = 16 and 37 / 3 = 12. The last column used
    // is 45 and the last row 33, and no pixels are averaged.
    ASSERT_EQ(small.size(), 16u * 12u * 4u);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(std::memcmp(&small[(y * 16 + x) * 4], &bytes[(3 * y * 50 + 3 * x) * 4], 4), 0) << x << "," << y;
        }
    }
}

TEST_F(PixStoreCopyTest, PatternsAlphaMasksAndCompositing) {
    // A 3 x 2 pattern repeated over 10 x 7, every written pixel opaque.
    const std::vector<u8> pattern_bytes = random(3 * 2 * 4, 4);
    PIX_STORE* pattern = store(3, 2, RGBA8, 0, 0, pattern_bytes);
    // Tiles of 4 do not divide evenly by the pattern width of 3, so the pattern must be counted
    // from the store's corner and not from each tile's.
    PIX_STORE* target = store(10, 7, RGBA8, 4, 4, {});
    target->fillWithPattern(pattern);
    ASSERT_NO_FAILURE();
    std::vector<u8> expected(10 * 7 * 4);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Pixel (7, 3) takes row 1 and column 1 of the pattern, which is its pixel 4 at byte
            // 16. The alpha is then set to 255 in place of the pattern's random one.
            std::memcpy(&expected[(y * 10 + x) * 4], &pattern_bytes[((y % 2) * 3 + x % 3) * 4], 4);
            expected[(y * 10 + x) * 4] = 255;
        }
    }
    EXPECT_EQ(all(target, RGBA8), expected);
    target->setUniformAlpha(0.5f);
    for (std::size_t i = 0; i < expected.size(); i += 4) expected[i] = 127;
    EXPECT_EQ(all(target, RGBA8), expected);

    // A grey mask: every byte of each pixel x m / 255 where m is not 255.
    std::vector<u8> mask_bytes(10 * 7);
    // Every third pixel is 255 and must stay as it is. The others take the low byte of i * 7, such
    // as 7 for pixel 1 and 3 for pixel 37.
    for (std::size_t i = 0; i < mask_bytes.size(); ++i) mask_bytes[i] = i % 3 == 0 ? 255 : static_cast<u8>(i * 7);
    PIX_STORE* mask = store(10, 7, GRAY8, 8, 8, mask_bytes);
    target->applyMaskFrom(mask, BBOX(0, 0, 9, 6), nullptr);
    ASSERT_NO_FAILURE();
    for (std::size_t i = 0; i < mask_bytes.size(); ++i) {
        if (mask_bytes[i] == 255) continue;
        // Alpha is scaled like the colours, and the division cuts: alpha 127 under mask 7 is 889 /
        // 255 = 3.
        for (int k = 0; k < 4; ++k) expected[i * 4 + k] = static_cast<u8>(expected[i * 4 + k] * mask_bytes[i] / 255);
    }
    EXPECT_EQ(all(target, RGBA8), expected);

    // Compositing an opaque source with a clear hole at full opacity: the
    // source where opaque, the target kept under the hole.
    std::vector<u8> over(4 * 4 * 4, 0);
    for (int i = 0; i < 16; ++i) {
        // Pixel 5 is column 1, row 1 of the source. It stays all zero, and with the offset it
        // falls on target pixel (3, 2).
        if (i == 5) continue;
        over[i * 4] = 255;
        over[i * 4 + 1] = 200;
    }
    PIX_STORE* source = store(4, 4, RGBA8, 0, 0, over);
    LONG_POINT offset(-2, -1);  // source (0, 0) lands on (2, 1)
    // Read back after masking, so the kept pixels are compared with what the target really held
    // just before compositing.
    const std::vector<u8> before = all(target, RGBA8);
    target->compositeFrom(source, BBOX(0, 0, 3, 3), &offset, 255, 1);
    ASSERT_NO_FAILURE();
    const std::vector<u8> after = all(target, RGBA8);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 10; ++x) {
            const int sx = x - 2, sy = y - 1;
            // The source covers columns 2 to 5 and rows 1 to 4 of the target, without the hole.
            // All other pixels must keep their four bytes.
            const bool covered = sx >= 0 && sx < 4 && sy >= 0 && sy < 4 && sy * 4 + sx != 5;
            const std::size_t at = (y * 10 + x) * 4;
            if (covered) {
                EXPECT_EQ(after[at], 255) << x << "," << y;
                EXPECT_EQ(after[at + 1], 200) << x << "," << y;
            } else {
                EXPECT_EQ(std::memcmp(&after[at], &before[at], 4), 0) << x << "," << y;
            }
        }
    }
}

TEST_F(PixStoreCopyTest, DeviceIndependentRows) {
    std::vector<u8> bytes(5 * 2 * 4);
    // The bytes run from 1 to 40: none is zero, none equals the 0xCC fill and no two are alike, so
    // swapped, missing or padding bytes all show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(i + 1);
    PIX_STORE* s = store(5, 2, RGBA8, 0, 0, bytes);
    // Five pixels of 3 bytes take 15, and rows are filled up to a multiple of 4, hence 16. At 4
    // bytes a pixel the 20 bytes need no padding.
    std::vector<u8> three(16 * 2, 0xCC);
    s->copyToDIBBuffer(3, reinterpret_cast<char*>(three.data()), 0);
    ASSERT_NO_FAILURE();
    std::vector<u8> four(5 * 2 * 4, 0xCC);
    s->copyToDIBBuffer(4, reinterpret_cast<char*>(four.data()), 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) {
            const u8* p = &bytes[(y * 5 + x) * 4];  // A, R, G, B
            const u8* d3 = &three[y * 16 + x * 3];
            // Blue comes first in the output. Pixel (1, 0) is stored as 5, 6, 7, 8 and comes out
            // as 8, 7, 6, with the alpha 5 added last in the 4 byte form. Row 0 of the store is
            // the first row of the buffer.
            EXPECT_EQ(d3[0], p[3]);
            EXPECT_EQ(d3[1], p[2]);
            EXPECT_EQ(d3[2], p[1]);
            const u8* d4 = &four[(y * 5 + x) * 4];
            EXPECT_EQ(d4[0], p[3]);
            EXPECT_EQ(d4[1], p[2]);
            EXPECT_EQ(d4[2], p[1]);
            EXPECT_EQ(d4[3], p[0]);
        }
        // The buffer was filled with 0xCC, so a zero here proves that the call writes the padding
        // byte and does not skip it.
        EXPECT_EQ(three[y * 16 + 15], 0) << "row " << y << " padding";
    }
}

}  // namespace
