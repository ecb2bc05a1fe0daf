// Targa: both row orders, the header's fields and offsets, refusals, our
// files read by GraphicsMagick and ImageMagick, theirs read here.
#include "engine/formats/raster/targa_raster_file.h"

#include <gtest/gtest.h>

#include "engine/formats/dispatch/export_settings.h"
#include "raster_test_support.h"

namespace {

using namespace raster_test;

class TargaTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    // Writes the store as Targa at the bits; the file's bytes.
    std::vector<u8> writeTarga(PIX_STORE* store, std::int16_t bits, const std::string& name) {
        const std::string path = folder_ / name;
        VL_PATH vl(path.c_str());
        TGA_RASTER_FILE file(&vl);
        EXPORT_OPTIONS settings;
        settings.fShortParam1 = bits;
        file.create(store, &settings);
        return fileBytes(path);
    }
    Read readTarga(const std::string& path) {
        VL_PATH vl(path.c_str());
        TGA_RASTER_FILE file(&vl, 0.0, 0, 0);
        return readWhole(file, 16, 16);
    }

    TempFolder folder_;
    std::vector<std::string> messages_;
};

// An 18-byte header of a 24-bit true-colour file, w x h, descriptor d.
std::vector<u8> header24(std::uint16_t w, std::uint16_t h, u8 descriptor, u8 id_length = 0, u8 type = 2) {
    std::vector<u8> h18(18, 0);
    h18[0] = id_length;
    h18[2] = type;
    h18[12] = static_cast<u8>(w);
    h18[13] = static_cast<u8>(w >> 8);
    h18[14] = static_cast<u8>(h);
    h18[15] = static_cast<u8>(h >> 8);
    h18[16] = 24;
    h18[17] = descriptor;
    return h18;
}

TEST_F(TargaTest, RowOrderFollowsDescriptorBitFiveAndTheImageIdIsSkipped) {
    // Rows in the file: first B G R (1,2,3)(4,5,6), then (7,8,9)(10,11,12).
    const std::vector<u8> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<u8> top_down = {255, 3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10};
    const std::vector<u8> bottom_up = {255, 9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4};
    struct Case {
        u8 descriptor, id;
        const std::vector<u8>* expected;
    } cases[] = {{0x20, 0, &top_down}, {0, 0, &bottom_up}, {0x20, 5, &top_down}, {0, 5, &bottom_up}};
    for (const Case& c : cases) {
        std::vector<u8> bytes = header24(2, 2, c.descriptor, c.id);
        bytes.insert(bytes.end(), c.id, 0xEE);  // the image ID: its bytes are no pixels
        bytes.insert(bytes.end(), rows.begin(), rows.end());
        const std::string path = folder_ / "rows.tga";
        writeBytes(path, bytes);
        const Read read = readTarga(path);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.pixels, *c.expected) << "descriptor " << int(c.descriptor) << " id " << int(c.id);
    }
    // With the ID, the first pixel sits at 23.
    std::vector<u8> bytes = header24(1, 1, 0x20, 5);
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 30, 20, 10});
    writeBytes(folder_ / "id.tga", bytes);
    const Read read = readTarga(folder_ / "id.tga");
    ASSERT_NO_FAILURE();
    EXPECT_EQ(read.pixels, (std::vector<u8>{255, 10, 20, 30}));
}

TEST_F(TargaTest, RunLengthAndBadDepthsAreRefusedWithMessage4044) {
    struct Case {
        u8 type, depth;
    } cases[] = {{10, 24}, {1, 8}, {2, 40}, {3, 0}};
    for (const Case& c : cases) {
        std::vector<u8> bytes = header24(1, 1, 0, 0, c.type);
        bytes[16] = c.depth;
        bytes.insert(bytes.end(), 16, 0);
        writeBytes(folder_ / "bad.tga", bytes);
        messages_.clear();
        VL_PATH vl((folder_ / "bad.tga").c_str());
        TGA_RASTER_FILE file(&vl, 0.0, 0, 0);
        Boolean ok = TRUE;
        file.open(TRUE, &ok);
        EXPECT_EQ(statusCode(), STATUS_SILENT) << "type " << int(c.type);
        clearError();
        EXPECT_EQ(messages_.size(), 1u);
        EXPECT_EQ(file.isOpen(), FALSE);
    }
}

TEST_F(TargaTest, HostileSizesAndTruncatedPixelsAreRefusedBeforeReading) {
    std::vector<u8> big = header24(65535, 65535, 0);
    writeBytes(folder_ / "big.tga", big);
    VL_PATH vl((folder_ / "big.tga").c_str());
    TGA_RASTER_FILE file(&vl, 0.0, 0, 0);
    Boolean ok = TRUE;
    file.open(FALSE, &ok);
    EXPECT_EQ(statusCode(), -3706);
    clearError();
    std::vector<u8> cut = header24(4, 4, 0);
    cut.insert(cut.end(), 47, 1);  // one byte short of 4 x 4 x 3
    writeBytes(folder_ / "cut.tga", cut);
    VL_PATH cut_path((folder_ / "cut.tga").c_str());
    TGA_RASTER_FILE cut_file(&cut_path, 0.0, 0, 0);
    cut_file.open(FALSE, &ok);
    EXPECT_EQ(statusCode(), -3707);
    clearError();
}

TEST_F(TargaTest, WrittenHeadersCarryTypeDepthAndBottomUpRows) {
    const int w = 21, h = 19;
    StorePtr store = storeOf(w, h, RGBA8, opaquePixels(w * h, 5));
    struct Case {
        std::int16_t bits;
        u8 type;
    } cases[] = {{8, 3}, {16, 2}, {24, 2}, {32, 2}};
    for (const Case& c : cases) {
        const std::vector<u8> bytes = writeTarga(store.get(), c.bits, "out.tga");
        ASSERT_NO_FAILURE();
        ASSERT_EQ(bytes.size(), 18u + std::size_t{w} * h * (c.bits / 8)) << c.bits;
        const std::vector<u8> expected_header = {0, 0, c.type, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 static_cast<u8>(w), 0, static_cast<u8>(h), 0,
                                                 static_cast<u8>(c.bits), 0};
        EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 18), expected_header) << c.bits;
    }
    // 16 bits: the first word is the last row's first pixel by the 5-5-5 rule.
    const std::vector<u8> bytes = writeTarga(store.get(), 16, "out16.tga");
    const std::vector<u8> last = pixelsOf(store.get(), RGBA8, BBOX(h - 1, 0, 0, h - 1));
    const auto five = [](u8 x) { return x == 0 ? 0u : (x * 31u - 15u) / 255u; };
    const unsigned word = five(last[1]) << 10 | five(last[2]) << 5 | five(last[3]);
    EXPECT_EQ(bytes[18] | bytes[19] << 8, static_cast<int>(word));
}

TEST_F(TargaTest, InvalidBitsEndSilentlyAndWriteNothing) {
    StorePtr store = storeOf(4, 4, RGBA8, opaquePixels(16, 1));
    const std::string path = folder_ / "none.tga";
    VL_PATH vl(path.c_str());
    TGA_RASTER_FILE file(&vl);
    EXPORT_OPTIONS settings;
    settings.fShortParam1 = 12;
    file.create(store.get(), &settings);
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    EXPECT_STREQ(statusMessage(), "Invalid fShortParam1");
    clearError();
    EXPECT_FALSE(fileExists(path));
    EXPECT_TRUE(messages_.empty());
}

// Our files as the outside tools read them, and theirs read here; a grey
// store goes through RGB at the colour depths. ImageMagick 6 keeps a
// bottom-up file's orientation aside (-auto-orient applies it) and writes
// an image of no stated orientation top down under descriptor 0, a file
// every other reader takes upside down: it is told TopLeft.
TEST_F(TargaTest, OurFilesReadInGraphicsMagickAndImageMagickAndTheirsReadHere) {
    const int w = 37, h = 23;
    const std::vector<u8> argb = opaquePixels(w * h, 9);
    StorePtr store = storeOf(w, h, RGBA8, argb);
    const std::vector<u8> rgb = dropAlpha(argb, 4);
    for (const std::string tool : {"gm", "convert"}) {
        if (!image_tools::haveTool(tool == "gm" ? "gm" : "convert")) GTEST_SKIP() << tool << " missing";
        const std::string orient = tool == "gm" ? "" : "-auto-orient";
        for (std::int16_t bits : {24, 32}) {
            writeTarga(store.get(), bits, "ours.tga");
            ASSERT_NO_FAILURE();
            EXPECT_EQ(toolDecode(tool, folder_ / "ours.tga", "rgb", orient), rgb) << tool << " " << bits;
        }
        writeTarga(store.get(), 16, "ours16.tga");
        const std::vector<u8> decoded = toolDecode(tool, folder_ / "ours16.tga", "rgb", orient);
        ASSERT_EQ(decoded.size(), rgb.size()) << tool;
        // Within one level of five bits of what the 5-5-5 rule wrote.
        int worst = 0;
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            const int written = rgb[i] == 0 ? 0 : (rgb[i] * 31 - 15) / 255;
            const int theirs = (decoded[i] * 31 + 127) / 255;
            worst = std::max(worst, std::abs(written - theirs));
        }
        EXPECT_LE(worst, 1) << tool;

        // Their 24- and 32-bit files, read here.
        image_tools::Pixels source{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), {}};
        for (std::size_t i = 0; i < argb.size(); i += 4)
            source.rgba.insert(source.rgba.end(), {argb[i + 1], argb[i + 2], argb[i + 3], 255});
        for (const std::string options : {"-type TrueColor +matte -compress None",
                                          "-type TrueColorMatte -compress None"}) {
            const std::string target = folder_ / "theirs.tga";
            const std::string stated = tool == "gm" ? options : "-orient TopLeft " + options;
            ASSERT_TRUE(image_tools::encodeWithTool(tool, source, folder_.path(), stated, target)) << tool;
            const Read read = readTarga(target);
            ASSERT_NO_FAILURE();
            ASSERT_TRUE(read.ok) << tool << " " << options;
            EXPECT_EQ(read.pixels, argb) << tool << " " << options;
        }
    }
    // Grey and CMYK stores at 24 bits, through RGB.
    const std::vector<u8> grey = opaqueGrey(w * h, 4);
    StorePtr grey_store = storeOf(w, h, GRAYA8, grey);
    writeTarga(grey_store.get(), 24, "grey24.tga");
    ASSERT_NO_FAILURE();
    const Read read = readTarga(folder_ / "grey24.tga");
    ASSERT_TRUE(read.ok);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        ASSERT_EQ(read.pixels[4 * i + 1], grey[2 * i + 1]);
        ASSERT_EQ(read.pixels[4 * i + 3], grey[2 * i + 1]);
    }
    // 8 bits of a grey store: grey pixels back.
    writeTarga(grey_store.get(), 8, "grey8.tga");
    const Read grey_read = readTarga(folder_ / "grey8.tga");
    ASSERT_TRUE(grey_read.ok);
    EXPECT_EQ(grey_read.type, GRAYA8);
    EXPECT_EQ(grey_read.pixels, grey);
}

}  // namespace
