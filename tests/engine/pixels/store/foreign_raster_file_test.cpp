// The foreign raster file base: uncompressed file pixels of every layout read
// tile by tile (tile sizes as variants, the last column and row padded)
// against a reference typed here, the tile cursor's codes, the uncompressed
// writer's bytes, and the byte-order and palette helpers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/foreign_raster_file.h"
#include "scratch_store_test.h"
#include "support/file_test.h"

namespace {

using u8 = std::uint8_t;

// A file of one layout: a header of HEADER bytes, then rows of file pixels.
class LAYOUT_FILE : public FOREIGN_RASTER_FILE {
public:
    // The odd length keeps the pixels off every even offset. writeImage puts this many 'h' bytes
    // before the pixels and validateWithOrWithoutFeedBack reports the same number as data_offset_,
    // so the two must change together.
    static constexpr std::int64_t HEADER = 7;
    // The VL_PATH is a temporary that is destroyed as soon as the base initializer ends, so its
    // pointer is good only during the base's construction. Size and layout are kept here until
    // validation hands them to the base.
    LAYOUT_FILE(const std::string& path, std::uint32_t w, std::uint32_t h, std::int32_t layout)
        : FOREIGN_RASTER_FILE(std::make_unique<VL_PATH>(path.c_str()).get(), 0.0, 0, 0),
          w_(w),
          h_(h),
          layout_(layout) {}
    // Takes the place of a format's header parse: the geometry comes from the constructor's
    // arguments, never from the bytes in the file, so one file on disk can be opened under
    // different sizes.
    void validateWithOrWithoutFeedBack(Boolean* valid, Boolean, CustomSelectPtr) override {
        width_ = w_;
        height_ = h_;
        data_offset_ = HEADER;
        setFileLayout(layout_);
        // Neither value is usable as a resolution. AStoreIsFilledFromTheFileAtResolution72 relies
        // on this pair and expects 72 for both directions.
        setResolution(0.5f, 0.0f);
        *valid = TRUE;
    }
    // The failure switch is tested before any read, so a failed call leaves the caller's buffer as
    // it was.
    void viewTile(char* tile) override {
        ENGINE_ROUTINE;
        if (fail_tiles) {
            reportError(-999, "read failed", "LAYOUT_FILE::viewTile");
            return;
        }
        readUncompressedTile(tile);
    }
    // Looked at on each viewTile call, so a test can turn failures on and off between two tiles of
    // one open file.
    bool fail_tiles = false;

private:
    std::uint32_t w_, h_;
    std::int32_t layout_;
};

// The store pixel of one file pixel, typed again from the layouts' rules.
std::vector<u8> referencePixel(std::int32_t layout, const u8* p) {
    // Adding 127 before dividing by 255 rounds to the nearest value: x = 200 with a = 128 gives
    // 25727 / 255 = 100. An alpha of 255 returns x unchanged.
    auto premultiply = [](unsigned x, unsigned a) { return static_cast<u8>((x * a + 127u) / 255u); };
    // Widens a 5-bit value: 1 gives 128 / 31 = 4, 16 gives 3953 / 31 = 127 and 31 gives 7778 / 31
    // = 250. Zero needs its own branch because the unsigned subtraction would wrap around.
    auto five = [](unsigned x) { return static_cast<u8>(x == 0 ? 0 : (x * 255 - 127) / 31); };
    // A store pixel starts with its alpha byte, and layouts without alpha get 255 there. Layouts 1
    // and 3 hold their colour bytes in the reverse of the store's order; 7 and 9 hold them
    // inverted.
    switch (layout) {
        case 1: return {p[3], premultiply(p[2], p[3]), premultiply(p[1], p[3]), premultiply(p[0], p[3])};
        case 3: return {255, p[2], p[1], p[0]};
        case 4: return {255, p[0], p[1], p[2]};
        case 6: return {255, p[0], p[1], p[2], p[3]};
        case 7: return {255, u8(255 - p[0]), u8(255 - p[1]), u8(255 - p[2]), u8(255 - p[3])};
        case 8: return {255, p[0]};
        case 9: return {255, u8(255 - p[0])};
        case 10: {
            // The 16-bit word is stored low byte first and its top bit is ignored. Bytes 0x1F 0x7C
            // make 0x7C1F, whose fields are 31, 0 and 31, giving the store pixel 255, 250, 0, 250.
            const unsigned w = p[0] | p[1] << 8;
            return {255, five(w >> 10 & 31), five(w >> 5 & 31), five(w & 31)};
        }
        // Reached by no comparison: the layouts without a case here (0, 2 and 5) leave the test
        // loop as soon as viewFirst has refused them.
        default: return {};
    }
}

class ForeignRasterFileTest : public ScratchStoreTest {
protected:
    // The counter gives each image its own name, so a second image in the same test does not
    // overwrite the first.
    std::string writeImage(const std::vector<u8>& pixels) {
        const std::string path = folder_ / ("image" + std::to_string(count_++));
        std::string bytes(static_cast<std::size_t>(LAYOUT_FILE::HEADER), 'h');
        bytes.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
        writeFileBytes(path, bytes);
        return path;
    }
    // Returns void because the ASSERT macros leave the function with a plain return. A failure
    // here therefore ends only this helper, and the calling test goes on.
    static void open(LAYOUT_FILE* file) {
        Boolean ok = FALSE;
        file->openWithFeedback(&ok);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(ok);
    }
    TempFolder folder_;
    int count_ = 0;
};

TEST_F(ForeignRasterFileTest, EveryLayoutReadsTileByTileAgainstTheReference) {
    // Both sides are prime, so only tiles of side 1 or of the full side fit exactly. With 16 x 16
    // tiles there are 3 across and 2 down, the last column 5 pixels wide and the last row 7 high.
    const std::uint32_t w = 37, h = 23;
    struct TILING {
        std::uint32_t tw, th;
    };
    // Several tiles with padding, exact multiples, one tile larger than the
    // image, one-pixel tiles.
    const TILING tilings[] = {{16, 16}, {37, 23}, {8, 5}, {64, 64}, {1, 1}};
    for (std::int32_t layout = 0; layout < FOREIGN_LAYOUT_COUNT; ++layout) {
        const std::int32_t fb = foreignLayoutBytes(layout);
        // A layout with a byte size of 0 still gets one byte a pixel, so its file is not left
        // without pixel data.
        const std::vector<u8> file_pixels = random(std::size_t{w} * h * (fb ? fb : 1), 100 + layout);
        const std::string path = writeImage(file_pixels);
        const Otype type = foreignTargetType(layout);
        const std::int32_t sb = pixBytesPerPixel[type];
        for (const TILING& t : tilings) {
            SCOPED_TRACE("layout " + std::to_string(layout) + " tiles " + std::to_string(t.tw) + " x " +
                         std::to_string(t.th));
            LAYOUT_FILE file(path, w, h, layout);
            Boolean ok = FALSE;
            file.openWithFeedback(&ok);
            ASSERT_NO_FAILURE();
            ASSERT_TRUE(ok);
            std::uint32_t across = 0, down = 0;
            file.setTargetType(type);
            file.setTiling(t.tw, t.th, &across, &down);
            EXPECT_EQ(across, (w + t.tw - 1) / t.tw);
            EXPECT_EQ(down, (h + t.th - 1) / t.th);
            // No tile has been asked for yet, so the answer is FALSE even for the tilings with a
            // single column.
            EXPECT_EQ(file.isLastTileColumn(), FALSE);
            // The 0xEE fill makes the padding check mean something: zeros beyond the image must
            // have been written by the reader. For later tiles the previous tile's pixels do the
            // same job.
            std::vector<u8> tile(std::size_t{t.tw} * t.th * sb, 0xEE);
            std::vector<u8> image(std::size_t{w} * h * sb);
            Boolean last = FALSE;
            // Opening and tiling succeed for these layouts as well; the refusal comes only when
            // the first tile is asked for.
            if (layout == 0 || layout == 2 || layout == 5) {
                // No converter for these layouts.
                file.viewFirst(reinterpret_cast<char*>(tile.data()), &last);
                EXPECT_EQ(takeCode(), FOREIGN_UNKNOWN_PIXEL_TYPE);
                continue;
            }
            for (std::uint32_t n = 0; n < across * down; ++n) {
                const bool last_column = n % across == across - 1, last_row = n / across == down - 1;
                if (n == 0) {
                    file.viewFirst(reinterpret_cast<char*>(tile.data()), &last);
                } else {
                    // Asked before viewNext, the two flags describe tile n, which is about to be
                    // delivered, not the one just read. They are TRUE only where that tile is cut
                    // by the image's edge: with 16 x 16 tiles, n = 2 is a last column, while the
                    // 37 x 23 tiling never sets either flag.
                    EXPECT_EQ(file.isLastTileColumn(), (last_column && w % t.tw != 0) ? TRUE : FALSE) << n;
                    EXPECT_EQ(file.isLastTileRow(), (last_row && h % t.th != 0) ? TRUE : FALSE) << n;
                    file.viewNext(reinterpret_cast<char*>(tile.data()), &last);
                }
                ASSERT_NO_FAILURE();
                EXPECT_EQ(last, n + 1 == across * down ? TRUE : FALSE) << n;
                // Tiles come row by row from the top left. With 3 across and 16 x 16 tiles, n = 4
                // is column 1 of row 1, so left and top are both 16.
                const std::uint32_t left = n % across * t.tw, top = n / across * t.th;
                for (std::uint32_t y = 0; y < t.th; ++y) {
                    for (std::uint32_t x = 0; x < t.tw; ++x) {
                        const u8* got = tile.data() + (std::size_t{y} * t.tw + x) * sb;
                        if (left + x >= w || top + y >= h) {
                            // Padding is zero.
                            for (std::int32_t b = 0; b < sb; ++b) ASSERT_EQ(got[b], 0) << n << " " << x << " " << y;
                            continue;
                        }
                        std::memcpy(image.data() + ((top + y) * std::size_t{w} + left + x) * sb, got, sb);
                    }
                }
            }
            // Compared only after all tiles are put back together, so a correct tile delivered in
            // the wrong place fails too.
            for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
                const std::vector<u8> want = referencePixel(layout, file_pixels.data() + i * fb);
                ASSERT_EQ(std::vector<u8>(image.begin() + i * sb, image.begin() + (i + 1) * sb), want) << i;
            }
            file.close();
        }
    }
}

TEST_F(ForeignRasterFileTest, AStoreIsFilledFromTheFileAtResolution72) {
    const std::uint32_t w = 300, h = 130;
    const std::vector<u8> file_pixels = random(std::size_t{w} * h * 3, 7);
    LAYOUT_FILE file(writeImage(file_pixels), w, h, 3);
    Boolean ok = FALSE;
    file.openWithFeedback(&ok);
    ASSERT_NO_FAILURE();
    float resolution = 0.0f;
    file.viewResolution(&resolution);
    // The file said 0.5: rulers would divide by it.
    EXPECT_EQ(resolution, 72.0f);
    EXPECT_EQ(file.viewVerticalResolution(), 72.0f);
    file.setTargetType(RGBA8);
    PIX_STORE* target = scratch();
    // No setTiling call comes before this one: the tiling of the file is left to the store being
    // filled.
    target->create(&file, RGBA8, 255, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    const std::vector<u8> got = all(target, RGBA8);
    ASSERT_EQ(got.size(), std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        ASSERT_EQ(std::vector<u8>(got.begin() + i * 4, got.begin() + i * 4 + 4),
                  referencePixel(3, file_pixels.data() + i * 3))
            << i;
    }
}

TEST_F(ForeignRasterFileTest, TileCursorCodes) {
    // Both image sizes below read this one file. The 10 x 10 image simply uses its first 300 pixel
    // bytes.
    const std::vector<u8> pixels = random(30 * 10 * 3, 3);
    const std::string path = writeImage(pixels);
    std::vector<char> tile(10 * 10 * 4);
    Boolean last = FALSE;
    {
        // One tile: the first is the last, a next one is past the end.
        LAYOUT_FILE file(path, 10, 10, 4);
        open(&file);
        file.setTargetType(RGBA8);
        file.setTiling(16, 16, nullptr, nullptr);
        // A tile is delivered whole, padding included, so the buffer is sized for 16 x 16 pixels
        // although the image has only 10 x 10.
        std::vector<char> big(16 * 16 * 4);
        // Before viewFirst there is no tile to view.
        file.viewNext(big.data(), &last);
        EXPECT_EQ(takeCode(), FOREIGN_INVALID_TILE);
        file.viewFirst(big.data(), &last);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(last, TRUE);
        file.viewNext(big.data(), &last);
        EXPECT_EQ(takeCode(), FOREIGN_END_OF_FILE);
    }
    {
        // Three tiles: after the last, viewNext delivers the last again.
        LAYOUT_FILE file(path, 30, 10, 4);
        open(&file);
        file.setTargetType(RGBA8);
        file.setTiling(10, 10, nullptr, nullptr);
        file.viewFirst(tile.data(), &last);
        EXPECT_EQ(last, FALSE);
        file.viewNext(tile.data(), &last);
        EXPECT_EQ(last, FALSE);
        file.viewNext(tile.data(), &last);
        EXPECT_EQ(last, TRUE);
        const std::vector<char> third = tile;
        // Cleared so that the comparison below can hold only if viewNext really writes the tile
        // again.
        std::fill(tile.begin(), tile.end(), 0);
        file.viewNext(tile.data(), &last);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(last, TRUE);
        EXPECT_EQ(tile, third);
    }
    {
        // A failed first tile leaves no tile to go on from.
        LAYOUT_FILE file(path, 30, 10, 4);
        open(&file);
        file.setTargetType(RGBA8);
        file.setTiling(10, 10, nullptr, nullptr);
        file.fail_tiles = true;
        file.viewFirst(tile.data(), &last);
        EXPECT_EQ(takeCode(), -999);
        // Reads work again from here, so the code that follows can come only from the cursor
        // having no current tile.
        file.fail_tiles = false;
        file.viewNext(tile.data(), &last);
        EXPECT_EQ(takeCode(), FOREIGN_INVALID_TILE);
    }
}

TEST_F(ForeignRasterFileTest, StorePixelsAreWrittenAsRowsOfFilePixels) {
    // Neither side is a multiple of the source's 16 x 8 tiles, so each file row is gathered from
    // three tiles, the last cut to 13 pixels. A row of 45 three-byte pixels takes 135 bytes, not a
    // multiple of 4, so the size check below also shows that rows are not padded.
    const int w = 45, h = 21;
    struct CASE {
        Otype type;
        std::int32_t layout;
        Boolean bottom_up;
    };
    const CASE cases[] = {{RGBA8, 4, FALSE}, {RGBA8, 4, TRUE}, {CMYKA8, 6, TRUE}, {GRAYA8, 8, FALSE}};
    for (const CASE& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " bottom up " + std::to_string(c.bottom_up));
        const std::int32_t sb = pixBytesPerPixel[c.type], fb = foreignLayoutBytes(c.layout);
        std::vector<u8> pixels = random(std::size_t(w) * h * sb, 9 + c.type);
        // Byte 0 of each pixel is alpha. Random alpha would leave the colours without a plain
        // byte-for-byte expectation in the file.
        for (std::size_t i = 0; i < pixels.size(); i += sb) pixels[i] = 255;
        PIX_STORE* source = store(w, h, c.type, 16, 8, pixels);
        // The cases share this name, so the file has to be emptied each time: the 3780 bytes of
        // the CMYKA8 case would otherwise outlast the 945 of the GRAYA8 case after it.
        const std::string path = folder_ / "written";
        // Format writers make the file; the base writes into it.
        writeFileBytes(path, "");
        VL_PATH vl(path.c_str());
        FOREIGN_RASTER_FILE file(&vl, 0.0, 0, 0);
        file.create(source, nullptr);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(file.viewFileLayout(), c.layout);
        file.convert(source, c.bottom_up);
        ASSERT_NO_FAILURE();
        file.close();
        const std::string bytes = readFileBytes(path);
        ASSERT_EQ(bytes.size(), std::size_t(w) * h * fb);
        for (int y = 0; y < h; ++y) {
            // Bottom up, file row 0 is image row 20 and file row 20 is image row 0.
            const int row = c.bottom_up ? h - 1 - y : y;
            for (int x = 0; x < w; ++x) {
                const u8* s = pixels.data() + (std::size_t(row) * w + x) * sb;
                const auto* f = reinterpret_cast<const u8*>(bytes.data()) + (std::size_t(y) * w + x) * fb;
                // Opaque pixels: the colour bytes as they stand, alpha dropped.
                for (int b = 0; b < fb; ++b) ASSERT_EQ(f[b], s[b + 1]) << x << " " << y;
            }
        }
    }
    // No file layout serves this type, and create itself reports that, before convert is ever
    // called.
    PIX_STORE* hsv = store(4, 4, HSVA8, 0, 0, {});
    VL_PATH vl((folder_ / "hsv").c_str());
    FOREIGN_RASTER_FILE file(&vl, 0.0, 0, 0);
    file.create(hsv, nullptr);
    EXPECT_EQ(takeCode(), FOREIGN_UNKNOWN_PIXEL_TYPE);
}

TEST_F(ForeignRasterFileTest, ByteOrderAndPaletteHelpers) {
    const char be[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(FOREIGN_RASTER_FILE::readInteger(be, 4, FALSE), 0x12345678u);
    // The last argument TRUE means least significant byte first, in writeInteger as well.
    EXPECT_EQ(FOREIGN_RASTER_FILE::readInteger(be, 4, TRUE), 0x78563412u);
    EXPECT_EQ(FOREIGN_RASTER_FILE::readInteger(be, 2, FALSE), 0x1234u);
    char out[4] = {};
    FOREIGN_RASTER_FILE::writeInteger(0xA1B2C3u, out, 3, FALSE);
    EXPECT_EQ(std::string(out, 3), std::string("\xA1\xB2\xC3", 3));
    FOREIGN_RASTER_FILE::writeInteger(0xA1B2C3u, out, 3, TRUE);
    EXPECT_EQ(std::string(out, 3), std::string("\xC3\xB2\xA1", 3));
    char v[4] = {1, 2, 3, 4};
    FOREIGN_RASTER_FILE::swap4(v);
    EXPECT_EQ(std::string(v, 4), std::string("\4\3\2\1", 4));
    // Works on what swap4 left, 4 3 2 1, and exchanges only the first two bytes.
    FOREIGN_RASTER_FILE::swap2(v);
    EXPECT_EQ(std::string(v, 2), std::string("\3\4", 2));
    const char digits[] = "09AFafgG/";
    // 16 marks a character that is no hex digit; '/' is tried because it stands directly before
    // '0' in ASCII.
    const std::int32_t values[] = {0, 9, 10, 15, 10, 15, 16, 16, 16};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(FOREIGN_RASTER_FILE::hexDigitValue(digits[i]), values[i]) << digits[i];

    // Three planes of 16-bit entries: the first byte of each entry.
    FOREIGN_RASTER_FILE file;
    char* planes = new char[768 * 2];
    // Even bytes carry the entry's number modulo 251, odd bytes a constant 0x7F that would show if
    // the wrong half were taken. Since 251 does not divide 256, the planes differ: entry 0 is 0, 5
    // and 10 in the three planes.
    for (int i = 0; i < 768 * 2; ++i) planes[i] = static_cast<char>(i % 2 ? 0x7F : i / 2 % 251);
    file.readRgbPlanarMap(0, nullptr, 2, planes);
    ASSERT_NO_FAILURE();
    const std::uint8_t* table = file.viewColorTable();
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 256; ++i) {
        // The planes come out interleaved, three bytes an entry. Entry 10 of plane 2 was number
        // 522 in the input, so table[32] must be 522 % 251 = 20.
        for (int c = 0; c < 3; ++c) ASSERT_EQ(table[3 * i + c], (c * 256 + i) % 251) << i << " " << c;
    }
}

}  // namespace
