// PackBits decoding (the worked examples, skipped 0x80 headers, runs that
// would read past the source or write past the row), MacPaint documents
// (576 x 720 against the bitmap they were made from; padded and short
// files refused) and the PICT kinds (nothing
// opened; an export reports -5800 and leaves the target as it was).
#include <string>
#include <vector>

#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/formats/raster/macpaint_pict_raster_files.h"
#include "engine/formats/raster/packbits.h"
#include "raster_file_test.h"
#include "support/golden_image.h"

namespace {

using namespace raster_test;


class PackBitsTest : public RasterFileTest {};

// Each row decodes one source into a buffer and compares the bytes, the status and the message
// list. In the worked example the header 0xFE is 254 and repeats the next byte 257 - 254 = 3
// times, then 0x02 copies the 3 bytes after it, so 6 source bytes fill a row of 6.
TEST_F(PackBitsTest, TheWorkedExamplesAndTheBounds) {
    const struct {
        const char* name;
        // Built with an explicit length, because one source holds a zero byte that would otherwise
        // end the string early.
        std::string source;
        // A row is accepted only when check equals the source bytes used up, skipped 0x80 headers
        // included: 0xFD 0x01 fills a row of 4 and the two 0x80 behind it still count, giving 4. A
        // repeat may be cut at the end of the row, a literal run may not.
        std::uint32_t unpack, check;
        std::string want;  // empty: refused (4044, 10000)
    } cases[] = {
        {"example", std::string("\xFE\xAA\x02\x01\x02\x03", 6), 6, 6, std::string("\xAA\xAA\xAA\x01\x02\x03", 6)},
        {"example, check 7", std::string("\xFE\xAA\x02\x01\x02\x03", 6), 6, 7, ""},
        {"0x80 skipped", std::string("\x80\xFE\xAA\x80\x02\x01\x02\x03", 8), 6, 8, std::string("\xAA\xAA\xAA\x01\x02\x03", 6)},
        {"bytes left over", std::string("\xFE\xAA\x02\x01\x02\x03\x00\x07", 8), 6, 8, ""},
        {"literal past the source", std::string("\x05\x01\x02", 3), 6, 3, ""},
        {"repeat cut at the row", std::string("\x81\x55", 2), 6, 2, std::string(6, '\x55')},
        {"0x80 behind the row", std::string("\xFD\x01\x80\x80", 4), 4, 4, std::string(4, '\x01')},
        {"0x80 inside a cut run", std::string("\x03\x01\x02\x80\x04", 5), 3, 5, ""},
        {"literal past the row", std::string("\x07\x01\x02\x03\x04\x05\x06\x07\x08", 9), 6, 9, ""},
        {"repeat of 128", std::string("\x81\x55", 2), 128, 2, std::string(128, '\x55')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole list is compared below, so a message left by a refused case would fail the
        // next accepted one.
        messages_.clear();
        PACKBITS packbits;
        // Four guard bytes of 0x5A follow the row and show any write beyond it.
        std::vector<char> out(c.unpack + 4, '\x5A');
        packbits.packBitsDecode(c.source.data(), c.source.size(), out.data(), c.unpack, c.check);
        // Never a byte past the row.
        for (std::size_t i = c.unpack; i < out.size(); ++i) EXPECT_EQ(out[i], '\x5A');
        if (c.want.empty()) {
            EXPECT_EQ(takeCode(), STATUS_SILENT);
            EXPECT_EQ(messages_, std::vector<std::string>{UNSUPPORTED_TEXT});
        } else {
            ASSERT_NO_FAILURE();
            // Only the first unpack bytes are the row; the guard bytes stay out of the comparison.
            EXPECT_EQ(std::string(out.data(), c.unpack), c.want);
            EXPECT_TRUE(messages_.empty());
        }
    }
}

// The bitmap of the test document: bands, a checkerboard, diagonals and a
// frame.
std::vector<u8> macPaintBitmap() {
    std::vector<u8> bits(MACPAINT_BITMAP_BYTES, 0);
    for (std::uint32_t y = 0; y < MACPAINT_HEIGHT; ++y)
        for (std::uint32_t x = 0; x < MACPAINT_WIDTH; ++x) {
            // In the diagonals x - y wraps below zero as unsigned, which leaves bit 6 right: x
            // 150, y 300 gives -150, whose low byte is 106, so the bit is set.
            bool set = false;
            if (y < 100) set = (x / 16 + y / 16) % 2 == 0;
            else if (y < 300) set = (x + y) % 23 < 2 || (x * 3 + y) % 41 == 0;
            else if (y < 500) set = x > 100 && x < 400 && ((x - y) & 64);
            else set = x < 3 || x > 572 || y > 716 || ((x * 7919 + y * 104729) % 13 == 0);
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1 of its row.
            if (set) bits[y * MACPAINT_ROW_BYTES + x / 8] |= static_cast<u8>(0x80 >> (x % 8));
        }
    return bits;
}

std::string macPaintFile(const std::vector<u8>& bits) {
    std::string file(MACPAINT_HEADER, '\0');
    // Each row is packed by its own call, so no run crosses from one row into the next.
    for (std::uint32_t y = 0; y < MACPAINT_HEIGHT; ++y) file += packBits(bits.data() + y * MACPAINT_ROW_BYTES, MACPAINT_ROW_BYTES);
    return file;
}

TEST_F(PackBitsTest, AMacPaintDocumentOpensAs576By720) {
    const std::vector<u8> bits = macPaintBitmap();
    const std::string file = macPaintFile(bits);
    writeFileBytes(pathText("paint.mac"), file);
    VL_PATH path(pathText("paint.mac").c_str());
    MACPAINT_RASTER_FILE reader(&path);
    const READ_BACK back = readThrough(&reader);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(back.made);
    EXPECT_EQ(back.width, 576);
    EXPECT_EQ(back.height, 720);
    EXPECT_EQ(back.layout, 9);
    // The golden: black where a bit is set.
    std::vector<u8> golden;
    // A row of 576 pixels fills 72 whole bytes, so i / 8 runs over the entire bitmap without row
    // padding: i = 576 is the first bit of byte 72, the start of row 1.
    for (std::uint32_t i = 0; i < MACPAINT_WIDTH * MACPAINT_HEIGHT; ++i)
        golden.push_back((bits[i / 8] & (0x80 >> (i % 8))) ? 0 : 255);
    std::vector<u8> grey;
    // The pixels read back take two bytes each, and the grey value is the second.
    for (std::size_t i = 1; i < back.grey.size(); i += 2) grey.push_back(back.grey[i]);
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(grey.data(), 576, 720, 1), GOLDEN_VIEW::of(golden.data(), 576, 720, 1),
                                    0, "macpaint"));
}

// The packed rows must end exactly where the file does, so one extra zero byte is refused just
// like a missing last byte.
TEST_F(PackBitsTest, PaddedAndShortMacPaintFilesAreRefused) {
    const std::string file = macPaintFile(macPaintBitmap());
    for (const std::string& bytes : {file + std::string(1, '\0'), file + std::string(512, '\0'), file.substr(0, file.size() - 1),
                                     file.substr(0, 600), std::string(512, '\0')}) {
        SCOPED_TRACE(bytes.size());
        messages_.clear();
        writeFileBytes(pathText("bad.mac"), bytes);
        VL_PATH path(pathText("bad.mac").c_str());
        MACPAINT_RASTER_FILE reader(&path);
        EXPECT_FALSE(readThrough(&reader).made);
        // The refusal shows only as a message and an unmade picture; no failure is left pending,
        // unlike in the direct decoder cases.
        ASSERT_NO_FAILURE();
        EXPECT_EQ(messages_, std::vector<std::string>{UNSUPPORTED_TEXT});
    }
}

// PICT and the PICT variant open nothing; an export to PICT (and to the
// other writers without a codec) reports -5800 and leaves the target.
TEST_F(PackBitsTest, PictOpensNothingAndItsExportLeavesTheTarget) {
    writeFileBytes(pathText("any.pic"), std::string(600, '\x22'));
    VL_PATH path(pathText("any.pic").c_str());
    for (int variant = 0; variant < 2; ++variant) {
        messages_.clear();
        // The cast gives both branches of the conditional one pointer type, as the two classes are
        // otherwise unrelated to it.
        std::unique_ptr<FOREIGN_RASTER_FILE> reader(variant ? static_cast<FOREIGN_RASTER_FILE*>(new PICT_VARIANT_RASTER_FILE(&path))
                                                            : new PICT_RASTER_FILE(&path));
        EXPECT_FALSE(readThrough(reader.get()).made);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(messages_, std::vector<std::string>{UNSUPPORTED_TEXT});
    }
    StorePtr store = storeWith(4, 4, RGBA8, opaquePixels(16, 3));
    // The target exists with known text beforehand, so an export that truncated or replaced it
    // before failing would be noticed.
    writeFileBytes(pathText("target.pic"), "what was there");
    VL_PATH target(pathText("target.pic").c_str());
    for (int kind = 0; kind < 2; ++kind) {
        std::unique_ptr<FOREIGN_RASTER_FILE> writer(kind ? static_cast<FOREIGN_RASTER_FILE*>(new MACPAINT_RASTER_FILE(&target))
                                                         : new PICT_RASTER_FILE(&target));
        EXPORT_OPTIONS settings;
        writer->create(store.get(), &settings);
        EXPECT_EQ(takeCode(), CUSTOM_FILE_SELECT_UNSUPPORTED_EXPORT);
        EXPECT_EQ(readFileBytes(pathText("target.pic")), "what was there");
    }
}

}  // namespace
