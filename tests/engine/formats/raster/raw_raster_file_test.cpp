// Raw pixel files: the size test, channel counts, planar and interleaved
// files written and read back, and GraphicsMagick's reading of the same
// bytes as grey and RGB raw.
#include "engine/formats/raster/raw_raster_file.h"

#include <gtest/gtest.h>

#include "engine/formats/dispatch/export_settings.h"
#include "raster_test_support.h"

namespace {

using namespace raster_test;

// Tests raw pixel files, which say nothing about their own shape: the reader learns layout,
// channel count, header length and size only from setOpenParameters, which must run before open.
// writeRaw exports a store and returns the bytes on disk, readRaw reads a file back tile by tile,
// and opens only asks whether a file is taken. Message boxes are collected in messages_, so tests
// can tell a refusal by message, which leaves the status clean, from one by error code, which the
// test must clear.
class RawTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    Read readRaw(const std::string& path, Boolean interleaved, int channels, int header, int w, int h,
                 std::uint32_t tile = 16) {
        VL_PATH vl(path.c_str());
        RAW_RASTER_FILE file(&vl, 0.0, 0, 0);
        file.setOpenParameters(interleaved, channels, header, w, h);
        return readWhole(file, tile, tile);
    }
    // Opens with feedback: whether the file was taken.
    bool opens(const std::string& path, Boolean interleaved, int channels, int header, int w, int h) {
        VL_PATH vl(path.c_str());
        RAW_RASTER_FILE file(&vl, 0.0, 0, 0);
        file.setOpenParameters(interleaved, channels, header, w, h);
        Boolean ok = FALSE;
        file.open(TRUE, &ok);
        // Both conditions are needed, since a file can be turned down through ok alone or through
        // a pending status. That status is left for the caller to check and clear.
        return ok == TRUE && !statusFailed();
    }
    std::vector<u8> writeRaw(PIX_STORE* store, int header, Boolean interleaved, const std::string& name) {
        const std::string path = folder_ / name;
        VL_PATH vl(path.c_str());
        RAW_RASTER_FILE file(&vl);
        EXPORT_OPTIONS settings;
        // The header length travels in a general 16-bit option, so it must stay below 32768; the
        // largest used here is 1024.
        settings.option_value_1 = static_cast<std::int16_t>(header);
        // For raw files the byte order option carries the layout: 1 for interleaved pixels, 0 for
        // separate planes.
        settings.byte_order = interleaved ? 1 : 0;
        file.create(store, &settings);
        return fileBytes(path);
    }

    TempFolder folder_;
    std::vector<std::string> messages_;
};

TEST_F(RawTest, TheFileMustHoldHeaderPlusChannelsTimesHeightTimesWidth) {
    // Planar RGB 4 x 2 with a 10-byte header: 10 + 3 x 2 x 4 = 34.
    writeBytes(folder_ / "34.raw", std::vector<u8>(34, 7));
    writeBytes(folder_ / "33.raw", std::vector<u8>(33, 7));
    EXPECT_TRUE(opens(folder_ / "34.raw", FALSE, 3, 10, 4, 2));
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(messages_.empty());
    EXPECT_FALSE(opens(folder_ / "33.raw", FALSE, 3, 10, 4, 2));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(messages_.size(), 1u);
    // Stated sizes far beyond a small file are refused, never wrapped; sizes
    // beyond the image limits are -3706.
    messages_.clear();
    // The file would need 1024 + 3 x 4096 x 65535 = 805295104 bytes. This is an ordinary size
    // mismatch, reported by a message with no error code.
    EXPECT_FALSE(opens(folder_ / "34.raw", TRUE, 3, 1024, 65535, 4096));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(messages_.size(), 1u);
    // Three channels of 65535 x 65535 are 12884508675 bytes, more than 32 bits can hold. This
    // refusal is an error code, so it has to be cleared afterwards.
    EXPECT_FALSE(opens(folder_ / "34.raw", TRUE, 3, 0, 65535, 65535));
    EXPECT_EQ(statusCode(), -3706);
    clearError();
}

TEST_F(RawTest, FourChannelsAreNotRecognisedAndOtherCountsAreAnError) {
    // 64 bytes are more than 2 x 2 pixels need at four or five channels, so the channel count, not
    // the file size, is what causes the refusal.
    writeBytes(folder_ / "px.raw", std::vector<u8>(64, 1));
    EXPECT_FALSE(opens(folder_ / "px.raw", TRUE, 4, 0, 2, 2));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(messages_.size(), 1u);
    for (int channels : {0, 5, -1}) {
        EXPECT_FALSE(opens(folder_ / "px.raw", TRUE, channels, 0, 2, 2));
        EXPECT_EQ(statusCode(), -6802) << channels;
        EXPECT_STREQ(statusMessage(), "Invalid channel counts.");
        clearError();
    }
}

TEST_F(RawTest, StoresWrittenPlanarAndInterleavedReadBack) {
    // With 16 x 16 tiles, 37 x 21 leaves 5 columns and 5 rows over, so partly filled tiles at the
    // right and bottom edges are read too.
    const int w = 37, h = 21;
    const std::vector<u8> argb = opaquePixels(w * h, 2);
    const std::vector<u8> grey = opaqueGrey(w * h, 3);
    StorePtr rgb_store = storeOf(w, h, RGBA8, argb);
    StorePtr grey_store = storeOf(w, h, GRAYA8, grey);
    struct Case {
        PIX_STORE* store;
        int channels, header;
        Boolean interleaved;
        const std::vector<u8>* pixels;
    } cases[] = {{rgb_store.get(), 3, 128, FALSE, &argb},
                 {rgb_store.get(), 3, 0, TRUE, &argb},
                 {grey_store.get(), 1, 7, FALSE, &grey},
                 {grey_store.get(), 1, 1024, TRUE, &grey}};
    for (const Case& c : cases) {
        const std::vector<u8> bytes = writeRaw(c.store, c.header, c.interleaved, "out.raw");
        ASSERT_NO_FAILURE();
        // Alpha is not written: three channels with a 128-byte header give 128 + 3 x 777 = 2459
        // bytes.
        ASSERT_EQ(bytes.size(), std::size_t(c.header) + std::size_t(c.channels) * w * h);
        // The header space is filled with zeros.
        EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + c.header), std::vector<u8>(c.header, 0));
        // The layout on disk: planes one after another, or pixels together.
        const std::size_t bpp = c.channels + 1;
        const std::size_t at = 5 * w + 3;  // pixel (3, 5)
        for (int k = 0; k < c.channels; ++k) {
            // Pixel (3, 5) is number 188. Its green sample lies at 777 + 188 = 965 in planes and
            // at 188 x 3 + 1 = 565 when interleaved.
            const std::size_t offset = c.interleaved ? at * c.channels + k : k * std::size_t{w} * h + at;
            EXPECT_EQ(bytes[c.header + offset], (*c.pixels)[at * bpp + 1 + k]);
        }
        const Read read = readRaw(folder_ / "out.raw", c.interleaved, c.channels, c.header, w, h);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(read.ok);
        // The comparison includes alpha, which the file does not hold, so the reader must supply
        // 255 for every pixel.
        EXPECT_EQ(read.pixels, *c.pixels) << c.channels << " " << c.header << " " << int(c.interleaved);
    }
}

TEST_F(RawTest, TwoChannelFilesPutTheFirstChannelInRed) {
    const int w = 5, h = 3;
    const std::vector<u8> bytes = randomBytes(std::size_t{w} * h * 2, 8);
    writeBytes(folder_ / "two.raw", bytes);
    for (Boolean interleaved : {TRUE, FALSE}) {
        const Read read = readRaw(folder_ / "two.raw", interleaved, 2, 0, w, h, 4);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(read.ok);
        for (int i = 0; i < w * h; ++i) {
            // Interleaved, the first channel is every second byte; planar, it is the first 15
            // bytes. The second channel must not appear at all, hence the zero green and blue.
            const u8 first = interleaved ? bytes[2 * i] : bytes[i];
            ASSERT_EQ(read.pixels[4 * i + 1], first);
            ASSERT_EQ(read.pixels[4 * i + 2], 0);
            ASSERT_EQ(read.pixels[4 * i + 3], 0);
        }
    }
}

TEST_F(RawTest, InterleavedFilesReadAsGraphicsMagickReadsGreyAndRgbRaw) {
    if (!image_tools::haveTool("gm")) GTEST_SKIP() << "gm missing";
    const int w = 41, h = 27;
    struct Case {
        int channels;
        const char* map;
    } cases[] = {{1, "gray"}, {3, "rgb"}};
    for (const Case& c : cases) {
        const std::string path = folder_ / (std::string("in.") + c.map);
        writeBytes(path, randomBytes(std::size_t(c.channels) * w * h, c.channels));
        const std::string out = folder_ / "gm.out";
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        // Input and output use the same map, so the tool's output shows how it understood the
        // samples in the form our reader's pixels take once alpha is dropped.
        ASSERT_TRUE(image_tools::run("gm convert -size " + size + " -depth 8 " + c.map + ":" + path + " " + c.map +
                                     ":" + out));
        const Read read = readRaw(path, TRUE, c.channels, 0, w, h);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(dropAlpha(read.pixels, c.channels + 1), fileBytes(out)) << c.map;
    }
}

}  // namespace
