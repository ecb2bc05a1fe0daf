// Scitex CT and LW: odd widths, scan directions, separations, the inch
// fields, the tools' reading of our files, refusals.
#include "engine/formats/raster/scitex_raster_file.h"

#include <gtest/gtest.h>

#include "engine/formats/dispatch/export_settings.h"
#include "raster_test_support.h"

namespace {

using namespace raster_test;

// Tests Scitex CT files by writing stores with writeCt, checking header fields and rows at fixed
// offsets, and reading the files back with readCt. Several tests take a valid written file and
// patch single header bytes, so what changes in the reading comes from that patch alone. Refusals
// come in two forms: a message collected in messages_ with a clean status, or an error code that
// must be cleared before the next case. The last test compares outside tools' decodes with the
// pixels that were written.
class ScitexTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    std::vector<u8> writeCt(PIX_STORE* store, const std::string& name) {
        const std::string path = folder_ / name;
        VL_PATH vl(path.c_str());
        SCITEX_CT_RASTER_FILE file(&vl);
        EXPORT_OPTIONS settings;
        file.create(store, &settings);
        return fileBytes(path);
    }
    Read readCt(const std::string& path) {
        VL_PATH vl(path.c_str());
        SCITEX_CT_RASTER_FILE file(&vl, 0.0, 0, 0);
        return readWhole(file, 16, 16);
    }

    TempFolder folder_;
    std::vector<std::string> messages_;
};

// Takes a fixed-width header field as text. There is no range check, so at + count must lie within
// the bytes.
std::string text(const std::vector<u8>& bytes, std::size_t at, std::size_t count) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
}

TEST_F(ScitexTest, InchFieldsAreNormalisedDecimalFractions) {
    EXPECT_EQ(scitexInches(72), "+.10000000E+01");
    // Pixels are turned into inches at 72 to the inch, with the leading digit right after the
    // point: 100 / 72 = 1.3888889 is written as .13888889 with exponent 1.
    EXPECT_EQ(scitexInches(100), "+.13888889E+01");
    EXPECT_EQ(scitexInches(7200), "+.10000000E+03");
    StorePtr store = storeOf(100, 72, GRAYA8, opaqueGrey(7200, 1));
    const std::vector<u8> bytes = writeCt(store.get(), "inches.sct");
    ASSERT_NO_FAILURE();
    EXPECT_EQ(text(bytes, 80, 2), "CT");
    EXPECT_EQ(bytes[1024], 1);
    EXPECT_EQ(text(bytes, 1028, 14), "+.10000000E+01");  // height 72
    EXPECT_EQ(text(bytes, 1042, 14), "+.13888889E+01");  // width 100
    // These fields hold a sign and eleven digits, height before width. They follow the inch fields
    // without a gap: 1028 + 14 + 14 = 1056, then 1068, then the scan direction at 1080.
    EXPECT_EQ(text(bytes, 1056, 12), "+00000000072");
    EXPECT_EQ(text(bytes, 1068, 12), "+00000000100");
    EXPECT_EQ(bytes[1080], 0);
}

TEST_F(ScitexTest, OddWidthsWriteEvenRowsAndReadBackTheirPixels) {
    const int w = 101, h = 9;
    const std::vector<u8> grey = opaqueGrey(w * h, 6);
    const std::vector<u8> argb = opaquePixels(w * h, 7);
    StorePtr grey_store = storeOf(w, h, GRAYA8, grey);
    StorePtr rgb_store = storeOf(w, h, RGBA8, argb);
    struct Case {
        PIX_STORE* store;
        int separations;
        const std::vector<u8>* pixels;
    } cases[] = {{grey_store.get(), 1, &grey}, {rgb_store.get(), 3, &argb}};
    for (const Case& c : cases) {
        const std::vector<u8> bytes = writeCt(c.store, "odd.sct");
        ASSERT_NO_FAILURE();
        // Each separation's row is padded from 101 to 102 bytes. Grey takes 2048 + 102 x 9 = 2966
        // bytes and RGB 2048 + 306 x 9 = 4802.
        ASSERT_EQ(bytes.size(), 2048u + 102u * c.separations * h);
        EXPECT_EQ(bytes[1025], c.separations);
        // The mask has one bit for each separation: 1 for grey, 7 for RGB.
        EXPECT_EQ(bytes[1027], (1 << c.separations) - 1);
        // Row 1, separation k, column 4; the pad byte of every row is 0.
        const std::size_t bpp = c.separations + 1;
        for (int k = 0; k < c.separations; ++k) {
            // Separations alternate by row, not by pixel or whole plane. In RGB, row 1 starts at
            // 2048 + 306 = 2354, its green at 2456, and column 4 of that at 2460.
            EXPECT_EQ(bytes[2048 + (102 * c.separations) + 102 * k + 4], (*c.pixels)[(w + 4) * bpp + 1 + k]);
            EXPECT_EQ(bytes[2048 + 102 * k + 101], 0);
        }
        const Read read = readCt(folder_ / "odd.sct");
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.width, 101u);
        EXPECT_EQ(read.pixels, *c.pixels) << c.separations;
    }
}

TEST_F(ScitexTest, ScanDirectionThreeIsDirectionZeroFlippedBothWays) {
    const int w = 35, h = 21;  // padded tiles in both directions
    const std::vector<u8> argb = opaquePixels(w * h, 11);
    StorePtr store = storeOf(w, h, RGBA8, argb);
    std::vector<u8> bytes = writeCt(store.get(), "scan.sct");
    ASSERT_NO_FAILURE();
    std::vector<u8> flipped(argb.size());
    // Builds the picture turned by 180 degrees with its own index arithmetic, as a second check on
    // the expectation computed for direction 3.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::copy_n(argb.begin() + ((h - 1 - y) * w + (w - 1 - x)) * 4, 4, flipped.begin() + (y * w + x) * 4);
    struct Case {
        u8 direction;
        bool flip_rows, flip_columns;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    // Bit 0 of the direction reverses the rows and bit 1 the columns. Only the byte at 1080
    // changes between cases; the stored samples stay as written for direction 0.
    for (const Case& c : cases) {
        bytes[1080] = c.direction;
        writeBytes(folder_ / "scan.sct", bytes);
        // With 16 x 16 tiles, 35 x 21 leaves 3 columns and 5 rows over. Mirroring must use the
        // picture's real size, as mirroring within the padded tiles would shift the pixels.
        const Read read = readCt(folder_ / "scan.sct");
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(read.ok);
        std::vector<u8> expected(argb.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sy = c.flip_rows ? h - 1 - y : y, sx = c.flip_columns ? w - 1 - x : x;
                std::copy_n(argb.begin() + (sy * w + sx) * 4, 4, expected.begin() + (y * w + x) * 4);
            }
        EXPECT_EQ(read.pixels, expected) << int(c.direction);
        if (c.direction == 3) {
            EXPECT_EQ(read.pixels, flipped);
        }
    }
}

TEST_F(ScitexTest, CmykIsWrittenWithFourSeparationsAndNotRecognised) {
    const int w = 6, h = 4;
    std::vector<u8> cmyk = randomBytes(std::size_t{w} * h * 5, 3);
    // Alpha comes first in each five-byte pixel and is not stored in the file, so it is made
    // opaque.
    for (std::size_t i = 0; i < cmyk.size(); i += 5) cmyk[i] = 255;
    StorePtr store = storeOf(w, h, CMYKA8, cmyk);
    const std::vector<u8> bytes = writeCt(store.get(), "cmyk.sct");
    ASSERT_NO_FAILURE();
    EXPECT_EQ(bytes[1025], 4);
    EXPECT_EQ(bytes[1026], 0);
    // The mask is a two-byte field with its low byte last, and four separations set four bits: 15.
    EXPECT_EQ(bytes[1027], 15);
    // A width of 6 is already even, so no pad byte is added: 2048 + 6 x 4 x 4 = 2144.
    ASSERT_EQ(bytes.size(), 2048u + 6u * 4 * h);
    EXPECT_EQ(bytes[2048], 255 - cmyk[1]);  // inverted ink
    VL_PATH vl((folder_ / "cmyk.sct").c_str());
    SCITEX_CT_RASTER_FILE file(&vl, 0.0, 0, 0);
    // Starts as TRUE so that the FALSE below must have been set by open.
    Boolean ok = TRUE;
    file.open(TRUE, &ok);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(ok, FALSE);
    EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(ScitexTest, BadSeparationsHostileSizesAndLineWorkAreRefused) {
    StorePtr store = storeOf(4, 4, GRAYA8, opaqueGrey(16, 1));
    std::vector<u8> bytes = writeCt(store.get(), "base.sct");
    ASSERT_NO_FAILURE();
    // Each patch overwrites one field of a good 4 x 4 grey file of 2048 + 16 = 2064 bytes. The
    // last one states five rows, which would need 2068 bytes.
    struct Case {
        std::size_t at;
        std::string patch;
        Status_Code code;
    } cases[] = {{1025, std::string(1, '\x02'), -5801},
                 {1068, "+00000070000", -3706},
                 {1056, "+00000000000", -3707},
                 {1056, "    bad     ", -3707},
                 {1056, "+00000000005", -3707}};  // a row more than the file holds
    for (const Case& c : cases) {
        // Patching a fresh copy keeps the cases from adding up, and leaves the base bytes intact
        // for the line-work file below.
        std::vector<u8> patched = bytes;
        std::copy(c.patch.begin(), c.patch.end(), patched.begin() + static_cast<std::ptrdiff_t>(c.at));
        writeBytes(folder_ / "bad.sct", patched);
        VL_PATH vl((folder_ / "bad.sct").c_str());
        SCITEX_CT_RASTER_FILE file(&vl, 0.0, 0, 0);
        Boolean ok = TRUE;
        file.open(TRUE, &ok);
        EXPECT_EQ(statusCode(), c.code) << c.patch;
        clearError();
    }
    // A line-work file: recognised by its mark, refused with 4044.
    bytes[80] = 'L';
    bytes[81] = 'W';
    writeBytes(folder_ / "art.scw", bytes);
    VL_PATH vl((folder_ / "art.scw").c_str());
    SCITEX_LW_RASTER_FILE file(&vl, 0.0, 0, 0);
    Boolean valid = FALSE;
    // The mark alone decides this answer; the rest of the file is still the CT one.
    file.test(&valid);
    EXPECT_EQ(valid, TRUE);
    // Drops any texts from the cases above, so that the count below belongs to this open alone.
    messages_.clear();
    Boolean ok = TRUE;
    file.open(TRUE, &ok);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(ok, FALSE);
    EXPECT_EQ(messages_.size(), 1u);
}

// Every colour kind written and read back by the tools. GraphicsMagick's
// reader takes every CT file for four inverted separations (it reads no
// separation count, and its sizes from 14-character fields at 1056 and
// 1070): it reads our CMYK files exactly and runs out of rows in the grey
// and RGB ones, whose rows hold one and three separations. ImageMagick
// reads the count and inverts only four separations.
TEST_F(ScitexTest, ToolsReadOurFilesOfEveryColourKindToTheSamePixels) {
    if (!image_tools::haveTool("convert") || !image_tools::haveTool("gm")) GTEST_SKIP() << "convert or gm missing";
    const int w = 33, h = 17;  // an odd width: every row padded
    const std::vector<u8> argb = opaquePixels(w * h, 12);
    const std::vector<u8> grey = opaqueGrey(w * h, 13);
    // Five bytes a pixel, alpha first, with the four inks random.
    std::vector<u8> cmyk = randomBytes(std::size_t{w} * h * 5, 14);
    for (std::size_t i = 0; i < cmyk.size(); i += 5) cmyk[i] = 255;
    StorePtr rgb_store = storeOf(w, h, RGBA8, argb);
    StorePtr grey_store = storeOf(w, h, GRAYA8, grey);
    StorePtr cmyk_store = storeOf(w, h, CMYKA8, cmyk);
    writeCt(rgb_store.get(), "rgb.sct");
    writeCt(grey_store.get(), "grey.sct");
    writeCt(cmyk_store.get(), "cmyk.sct");
    ASSERT_NO_FAILURE();
    // The expected bytes are the stored samples without alpha; the inks compare in the store's
    // sense because the inversion in the file is undone on reading.
    const struct {
        const char* file;
        const char* map;
        std::vector<u8> expected;
    } kinds[] = {{"rgb.sct", "rgb", dropAlpha(argb, 4)},
                 {"grey.sct", "gray", dropAlpha(grey, 2)},
                 {"cmyk.sct", "cmyk", dropAlpha(cmyk, 5)}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.file);
        EXPECT_EQ(toolDecode("convert", folder_ / k.file, k.map), k.expected);
        // Both tools write to the same output name. When this one fails, toolDecode returns empty
        // without reading the file, so the earlier result cannot be taken for its own.
        const std::vector<u8> gm = toolDecode("gm", folder_ / k.file, k.map);
        if (std::string(k.map) == "cmyk") {
            EXPECT_EQ(gm, k.expected);
        } else if (!gm.empty()) {
            EXPECT_EQ(gm, k.expected) << "GraphicsMagick read it: the same pixels";
        }
    }
}

}  // namespace
