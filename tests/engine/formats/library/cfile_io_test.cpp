// CFileIO and the PNG export over the image layer: sizes and rectangles of
// files made by the tools, page clamping, the refusals with their codes, and
// stores saved as JPEG, BMP and PNG read back by the tools.
#include "engine/formats/library/cfile_io.h"
#include "engine/formats/library/export_pixels.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/formats/raster/png_raster_file.h"
#include "engine/formats/raster/png_writer.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/foundation/core/os_file.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "platform/image_io/image_io.h"
#include "platform/image_io/image_io_readers.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/image_tools.h"
#include "support/session_test.h"

using namespace image_tools;

namespace {

// Google Test builds a new fixture for each test, so the tests share no folder and fixed file
// names cannot collide.
class CFileIOTest : public SessionScratchTest {
protected:
    TempFolder folder;

    // A store of the given type holding the pixels (RGBA rows; grey stores
    // take the red sample, CMYK stores its inverse).
    std::unique_ptr<FAST_RASTER> storeOf(const Pixels& p, Otype type) {
        auto store = std::make_unique<FAST_RASTER>();
        // The tiles are 32 x 16, smaller than the pictures used here, so saving has to join
        // several tiles and cope with partial ones at the edges.
        store->createBlank(p.width, p.height, type, 32, 16, 0);
        // Bytes a pixel with alpha first: 4 for RGBA8, 2 for GRAYA8. The last value, 5, is meant
        // for CMYKA8; another type would need its own case here and in the loop.
        const int b = type == RGBA8 ? 4 : type == GRAYA8 ? 2 : 5;
        std::vector<char> buffer(std::size_t{p.width} * p.height * b);
        for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i) {
            const std::uint8_t* s = p.rgba.data() + i * 4;
            char* d = buffer.data() + i * b;
            // Alpha leads in the buffer although the source rows end with it. For CMYK a red of
            // 200 becomes a cyan of 55 and black stays 0, so the inverse gives back the exact
            // colour.
            d[0] = char(s[3]);
            if (type == RGBA8) d[1] = char(s[0]), d[2] = char(s[1]), d[3] = char(s[2]);
            if (type == GRAYA8) d[1] = char(s[0]);
            if (type == CMYKA8) d[1] = char(255 - s[0]), d[2] = char(255 - s[1]), d[3] = char(255 - s[2]), d[4] = 0;
        }
        // The box includes both corners, hence the -1: a 70 x 40 picture fills 0..69 by 0..39.
        store->putPixelBuffer(type, BBOX(0, 0, p.width - 1, p.height - 1), buffer.data(), FALSE);
        return store;
    }
};

TEST_F(CFileIOTest, RectangleOfAToolFileIsOpaqueArgbOverTheBackdropWithOpaqueBlackOutside) {
    if (!haveTool("gm")) GTEST_SKIP() << "gm is not installed";
    const Pixels source = smoothPixels(61, 37, true);
    const std::string path = folder / "picture.dat";  // a PNG by its bytes
    // The "png:" prefix tells gm which format to write, since the .dat ending cannot.
    ASSERT_TRUE(encodeWithTool("gm", source, folder.path(), "", "png:" + path));
    std::int32_t width = 0, height = 0, pages = 0;
    // The constructor reports sizes and format. The pixels are decoded by readRect(), which is why
    // viewLoaded() is checked after the read.
    CFileIO file(path.c_str(), &width, &height, 0, &pages);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(width, 61);
    EXPECT_EQ(height, 37);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(file.viewReadable());
    EXPECT_STREQ(file.viewFormatName(), "PNG");
    // Columns -2..62, rows -1..37, two pad pixels.
    const int w = 65, h = 39, pad = 2;
    // The row is 62 - (-2) + 1 = 65 pixels plus 2 of padding, and there are 39 rows, so the buffer
    // takes 67 x 39 x 4 = 10452 bytes. The 0xEE fill exposes any byte that readRect() leaves
    // alone, as the empty areas must hold real zeros.
    std::vector<std::uint8_t> out(std::size_t(w + pad) * h * 4, 0xEE);
    file.readRect(reinterpret_cast<char*>(out.data()), -2, 62, -1, 37, pad);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(file.viewLoaded());
    for (int y = -1; y <= 37; ++y) {
        for (int x = -2; x <= 62 + pad; ++x) {
            // The offsets of 1 and 2 move the rectangle's corner (-2, -1) to byte 0 of the buffer.
            const std::uint8_t* p = out.data() + (std::size_t(y + 1) * (w + pad) + (x + 2)) * 4;
            std::uint8_t want[4] = {255, 0, 0, 0};
            // There are three zones: padding right of column 62 is zero in all four bytes, pixels
            // outside the picture are opaque black, and pixels inside are blended.
            if (x > 62) want[0] = 0;
            else if (x >= 0 && x < 61 && y >= 0 && y < 37) {
                // Opaque: the file's colour over white by its alpha.
                const std::uint8_t* s = source.rgba.data() + (std::size_t(y) * 61 + x) * 4;
                // The 127 rounds to the nearest value before the division. A sample of 100 with
                // alpha 128 over white gives (12800 + 32385 + 127) / 255 = 177.
                const auto over = [a = unsigned{s[3]}](unsigned c) {
                    return std::uint8_t((c * a + 255 * (255 - a) + 127) / 255);
                };
                want[1] = over(s[0]), want[2] = over(s[1]), want[3] = over(s[2]);
            }
            ASSERT_EQ(std::memcmp(p, want, 4), 0) << x << "," << y;
        }
    }
    // Scaled to double size: nearest pixels, over another backdrop.
    file.setBackdrop(10, 20, 30);
    // The new size is exactly twice 61 x 37, so each source pixel covers a 2 x 2 square.
    file.resize(122, 74, 0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.viewWidth(), 122);
    std::uint8_t one[4];
    // Output pixel (41, 31) halves to source pixel (20, 15), the one that s points to below.
    file.readRect(reinterpret_cast<char*>(one), 41, 41, 31, 31, 0);
    const std::uint8_t* s = source.rgba.data() + (std::size_t(15) * 61 + 20) * 4;
    // An opaque pixel would hide the backdrop and make the next checks pass without testing it.
    EXPECT_LT(s[3], 255) << "the case wants a pixel with some transparency";
    EXPECT_EQ(one[0], 255);
    // The expected red and blue use 10 and 30, so a swapped or forgotten backdrop shows. The
    // backdrop was changed after the picture was loaded and must still apply to this read.
    EXPECT_EQ(one[1], (s[0] * s[3] + 10 * (255 - s[3]) + 127) / 255);
    EXPECT_EQ(one[3], (s[2] * s[3] + 30 * (255 - s[3]) + 127) / 255);
}

TEST_F(CFileIOTest, PageBeyondTheLastIsClampedAndPhotoCdOffersSixSizes) {
    if (!haveTool("gm")) GTEST_SKIP() << "gm is not installed";
    const std::string path = folder / "frames.gif";
    // The frames have one plain colour each, so a single pixel tells which of them was read.
    ASSERT_TRUE(run("gm convert -size 8x6 xc:red xc:lime xc:blue " + path));
    std::int32_t width = 0, height = 0, pages = 0;
    // Pages count from 0, so 7 lies well past the last frame, 2. The call must not fail and must
    // settle on the blue one.
    CFileIO file(path.c_str(), &width, &height, 7, &pages);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pages, 3);
    std::uint8_t pixel[4];
    // The bounds come as left, right, top, bottom, both ends included: this reads the single pixel
    // in column 3, row 2.
    file.readRect(reinterpret_cast<char*>(pixel), 3, 3, 2, 2, 0);
    ASSERT_NO_FAILURE();
    const std::uint8_t blue[4] = {255, 0, 0, 255};
    EXPECT_EQ(std::memcmp(pixel, blue, 4), 0);

    // Photo CD: six sizes, the page choosing one: 0 is 192 x 128, 2 the base
    // 768 x 512, pixel-exact against GraphicsMagick's decode of that size.
    const std::string pcd = folder / "photo.pcd";
    if (!encodeWithTool("gm", smoothPixels(768, 512, false), folder.path(), "", "pcd:" + pcd))
        GTEST_SKIP() << "gm cannot write Photo CD";
    CFileIO small(pcd.c_str(), &width, &height, 0, &pages);
    ASSERT_NO_FAILURE();
    EXPECT_STREQ(small.viewFormatName(), "PCD");
    EXPECT_EQ(pages, 6);
    // One pixel is read first, so the size is checked on a picture that has really been decoded.
    small.readRect(reinterpret_cast<char*>(pixel), 0, 0, 0, 0, 0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(small.viewWidth(), 192);
    EXPECT_EQ(small.viewHeight(), 128);
    CFileIO base(pcd.c_str(), &width, &height, 2, &pages);
    std::vector<std::uint8_t> argb(768 * 512 * 4);
    base.readRect(reinterpret_cast<char*>(argb.data()), 0, 767, 0, 511, 0);
    ASSERT_NO_FAILURE();
    Pixels truth;
    // The tool's index for this size is 3 where CFileIO's page is 2. The width check below catches
    // a wrong choice before pixels are compared.
    ASSERT_TRUE(decodeWithTool("gm", pcd, &truth, "[3]"));
    ASSERT_EQ(truth.width, 768u);
    std::vector<std::uint8_t> rgba(argb.size());
    // readRect() gives alpha first and the tool's pixels have it last, so the bytes are reordered
    // before the comparison.
    for (std::size_t i = 0; i < argb.size(); i += 4)
        rgba[i] = argb[i + 1], rgba[i + 1] = argb[i + 2], rgba[i + 2] = argb[i + 3], rgba[i + 3] = argb[i];
    EXPECT_EQ(maxDifference(rgba, truth.rgba, false), 0);
}

TEST_F(CFileIOTest, RefusalsCarryTheirCodes) {
    if (!haveTool("gm")) GTEST_SKIP() << "gm is not installed";
    ASSERT_TRUE(encodeWithTool("gm", smoothPixels(64, 48, false), folder.path(), "", folder / "good.png"));
    const std::string good = readFileBytes(folder / "good.png");
    writeFileBytes(folder / "cut.png", good.substr(0, good.size() / 2));
    writeFileBytes(folder / "drawing.png", "push graphic-context\nviewbox 0 0 10 10\npop graphic-context\n");
    // The limits are shared by the whole process, so they are saved here and put back below. The
    // block between uses EXPECT and not ASSERT, so a failed check cannot leave the test before
    // they are restored.
    const image_io::Limits saved = image_io::limits();
    // The first limit is 3071, one below the 64 x 48 = 3072 pixels of the file, which tests the
    // edge of the size check.
    image_io::setLimits({64 * 48 - 1, 65535});
    {
        // Starting from -1 proves that the refusal really writes zeros into the results.
        std::int32_t width = -1, height = -1, pages = -1;
        CFileIO big((folder / "good.png").c_str(), &width, &height, 0, &pages);
        EXPECT_EQ(takeCode(), CFILEIO_TOO_LARGE);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(pages, 0);
    }
    image_io::setLimits(saved);
    {
        // The results may be null when the caller does not want them. The first half of the file
        // still holds its header, so opening succeeds and the damage comes to light in readRect().
        CFileIO cut((folder / "cut.png").c_str(), nullptr, nullptr, 0, nullptr);
        ASSERT_NO_FAILURE();
        std::vector<char> out(64 * 48 * 4);
        cut.readRect(out.data(), 0, 63, 0, 47, 0);
        EXPECT_EQ(statusCode(), CFILEIO_DAMAGED);
        // rfind() from position 0 tests whether the message begins with this text. What follows
        // the colon is left open.
        EXPECT_EQ(std::string(statusMessage()).rfind("The image data is damaged: ", 0), 0u) << statusMessage();
        EXPECT_STREQ(statusLocation(), "CFileIO::readRect( )");
        // The code, message and location were viewed with the failure still standing, so it has to
        // be cleared before the next block checks for none.
        clearError();
        EXPECT_FALSE(cut.viewLoaded());
    }
    {
        std::int32_t width = -1, height = -1, pages = -1;
        CFileIO drawing((folder / "drawing.png").c_str(), &width, &height, 0, &pages);
        // The name ends in .png but the bytes are drawing commands. Unlike the two cases above
        // this raises no failure: viewReadable() and the zero sizes carry the answer.
        ASSERT_NO_FAILURE();  // the caller decides how to tell the user
        EXPECT_FALSE(drawing.viewReadable());
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }
}

TEST_F(CFileIOTest, JpegQualityFactorFollowsTheStraightLines) {
    // The corners lie at 2, 10, 64, 128 and 255, with lines between them and flat ends beyond.
    // Factor 37 is halfway from 10 to 64, so 85 and 50 give 67.5, rounded up to 68; 96 is halfway
    // from 64 to 128 and gives 37.5, so 38.
    const std::pair<int, int> points[] = {{-5, 95}, {2, 95}, {6, 90}, {10, 85}, {37, 68}, {64, 50},
                                          {96, 38}, {128, 25}, {255, 5}, {400, 5}};
    for (const auto& [factor, quality] : points) EXPECT_EQ(CFileIO::jpegQualityFor(factor), quality) << factor;
}

TEST_F(CFileIOTest, SavedStoresReadBackInTheTools) {
    if (!haveTool("gm")) GTEST_SKIP() << "gm is not installed";
    // The smooth picture suits lossy JPEG, judged by closeness. The one of few colours fits a
    // palette, so the BMP files can be held to exact equality.
    const Pixels smooth = smoothPixels(70, 40, false);
    const Pixels few = fewColourPixels(70, 40);
    Pixels back;
    {
        auto store = storeOf(smooth, RGBA8);
        const std::string path = folder / "photo.jpg";
        // For JPEG the 2 is the quality factor, which jpegQualityFor() turns into 95, the top of
        // its range.
        CFileIO::saveFile(store.get(), path.c_str(), CFILEIO_FORMAT_JPEG, 24, 2, TRUE, nullptr);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(decodeWithTool("gm", path, &back));
        EXPECT_GE(psnr(back.rgba, smooth.rgba), 40.0);
    }
    {
        // A grey store writes a one-component JPEG although 24 bits were asked.
        auto store = storeOf(smooth, GRAYA8);
        const std::string path = folder / "grey.jpg";
        CFileIO::saveFile(store.get(), path.c_str(), CFILEIO_FORMAT_JPEG, 24, 2, TRUE, nullptr);
        ASSERT_NO_FAILURE();
        image_io::Info info;
        // Only the file's description is needed here: it tells whether one component or three were
        // written, which decoded pixels could not show.
        ASSERT_TRUE(image_io::readInfo(path, &info).ok());
        EXPECT_EQ(info.colour, image_io::ColourSpace::Grey);
    }
    struct Bmp {
        std::int32_t format, bits;
    } bmps[] = {{CFILEIO_FORMAT_BMP, 24}, {CFILEIO_FORMAT_BMP, 8}, {CFILEIO_FORMAT_BMP_RLE, 8},
                {CFILEIO_FORMAT_BMP_RLE, 4}, {CFILEIO_FORMAT_OS2_1, 4}, {CFILEIO_FORMAT_OS2_2, 24}};
    // All rows write to the same few.bmp, so a save must also replace a file that is already
    // there.
    for (const Bmp& b : bmps) {
        SCOPED_TRACE(testing::Message() << b.format << " " << b.bits);
        auto store = storeOf(few, RGBA8);
        const std::string path = folder / "few.bmp";
        CFileIO::saveFile(store.get(), path.c_str(), b.format, b.bits, -8, TRUE, nullptr);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(decodeWithTool("gm", path, &back));
        // No difference is allowed even at 4 bits, which holds as long as the picture has no more
        // than 16 colours.
        EXPECT_EQ(maxDifference(back.rgba, few.rgba, false), 0);
    }
    auto store = storeOf(few, RGBA8);
    // Run-length BMP exists for 8 and 4 bits a pixel, so 24 is refused as a wrong call, and no
    // file may appear.
    CFileIO::saveFile(store.get(), (folder / "x.bmp").c_str(), CFILEIO_FORMAT_BMP_RLE, 24, -8, TRUE, nullptr);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_FALSE(fileExists(folder / "x.bmp"));
}

TEST_F(CFileIOTest, JpegStreamsTheStoreInBandsToTheBytesOfTheWholeImage) {
    // 16-row tiles and 37 rows: the last band is short; 70 columns: three
    // tile columns, the last one partial.
    const Pixels smooth = smoothPixels(70, 37, true);
    const BBOX all(0, 0, 69, 36);
    // The three types take different ways to RGB: as stored, grey spread over three channels, and
    // inks inverted.
    for (const Otype type : {RGBA8, GRAYA8, CMYKA8}) {
        SCOPED_TRACE(type);
        auto store = storeOf(smooth, type);
        // The whole-image road: the pixels collected, then encoded.
        image_io::Image image;
        collectRgba(store.get(), all, &image);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(image.width, 70u);
        ASSERT_EQ(image.height, 37u);
        // The reference pixels are checked against the source first; otherwise an error shared by
        // both ways of saving would go unseen. A grey store kept the red sample, so all three
        // channels must equal it.
        for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
            const std::uint8_t* want = smooth.rgba.data() + i;
            for (int c = 0; c < 3; ++c) ASSERT_EQ(image.rgba[i + c], type == GRAYA8 ? want[0] : want[c]) << i / 4;
            ASSERT_EQ(image.rgba[i + 3], want[3]) << i / 4;
        }
        image_io::JpegOptions options;
        // These options have to repeat what saveFile() derives from its arguments and the store,
        // or the bytes would differ for reasons unrelated to the bands.
        options.quality = CFileIO::jpegQualityFor(2);
        options.grey = type == GRAYA8;
        float resolution = 0.0f;
        store->viewResolution(&resolution);
        // Drops any status the resolution query leaves, so the later check speaks for saveFile()
        // alone.
        clearError();
        options.resolution = resolution;
        std::vector<std::uint8_t> expected;
        ASSERT_TRUE(image_io::detail::encodeJpeg(image, options, &expected).ok());

        const std::string path = folder / "streamed.jpg";
        CFileIO::saveFile(store.get(), path.c_str(), CFILEIO_FORMAT_JPEG, 24, 2, TRUE, nullptr);
        ASSERT_NO_FAILURE();
        const std::string bytes = readFileBytes(path);
        // Whole files are compared, so a seam between bands, a wrong short last band or a changed
        // header all fail.
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
    }
}

TEST_F(CFileIOTest, PngExportKeepsAlphaAndLeavesNoFileOnFailure) {
    if (!haveTool("gm")) GTEST_SKIP() << "gm is not installed";
    const Pixels source = smoothPixels(77, 33, true);
    for (const Otype type : {RGBA8, GRAYA8}) {
        SCOPED_TRACE(type);
        auto store = storeOf(source, type);
        const std::string path = folder / "export.png";
        exportPng(store.get(), path.c_str(), FALSE);  // no selection: the whole store
        ASSERT_NO_FAILURE();
        Pixels back;
        ASSERT_TRUE(decodeWithTool("gm", path, &back));
        ASSERT_EQ(back.width, 77u);
        // PNG is lossless, so the samples must be equal. From the grey store blue comes back as
        // the source's red, the one sample it kept.
        for (std::size_t i = 0; i < back.rgba.size(); i += 4) {
            const std::uint8_t* s = source.rgba.data() + i;
            const std::uint8_t* r = back.rgba.data() + i;
            ASSERT_EQ(r[3], s[3]) << i;  // alpha unchanged
            ASSERT_EQ(r[0], s[0]) << i;
            ASSERT_EQ(r[2], type == RGBA8 ? s[2] : s[0]) << i;
        }
    }
    auto store = storeOf(source, RGBA8);
    // A folder that does not exist: reported at the export, nothing left.
    const std::string missing = folder / "no-such-folder/export.png";
    exportPng(store.get(), missing.c_str(), TRUE);
    EXPECT_EQ(statusCode(), OS_FILE_ERROR);
    // The location shows that exportPng() works through PNG_RASTER_FILE, the class tested on its
    // own below.
    EXPECT_STREQ(statusLocation(), "PNG_RASTER_FILE::create");
    clearError();
    // An old file stays as it was when the export fails.
    const std::string old = folder / "old.png";
    writeFileBytes(old, "old bytes");
    auto grey_only = std::make_unique<FAST_RASTER>();
    // GRAY8 has no alpha sample and is not accepted for export, which makes it a simple way to
    // cause a failure while the target file exists.
    grey_only->createBlank(4, 4, GRAY8, 4, 4, 0);
    exportPng(grey_only.get(), old.c_str(), TRUE);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_EQ(readFileBytes(old), "old bytes");
}

// The PNG format class: an export of the store, then the file reopened
// through the same class as a picture, pixel-exact; a store type it does not
// write is refused by the base and leaves no file.
TEST_F(CFileIOTest, PngRasterFileExportsAndReopensPixelExact) {
    const Pixels source = smoothPixels(150, 70, false);
    auto store = storeOf(source, RGBA8);
    const std::string png = folder / "out.png";
    VL_PATH path(png.c_str());
    {
        // The inner block destroys the writer before the file is opened again, so the reader
        // depends on what is on disk and not on an object still open.
        PNG_RASTER_FILE file(&path);
        EXPECT_EQ(file.viewWholeImage(), FALSE);
        file.create(store.get(), nullptr);
        ASSERT_NO_FAILURE();
    }
    auto reader = std::make_unique<PNG_RASTER_FILE>(&path);
    VL_PATH vtl((folder / "out.vtl").c_str());
    PICTURE picture(&vtl, 0.0);
    Boolean ok = FALSE;
    // The reader serves as the source of a new picture at out.vtl. ok starts as FALSE, so create()
    // must set it, and the error status is checked apart from it.
    picture.create(reader.get(), FALSE, &ok);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(ok);
    std::vector<std::uint8_t> argb(std::size_t{150} * 70 * 4);
    // The picture is copied out as alpha, red, green, blue, hence the shift by one in the loop.
    // The source was made opaque and alpha is not compared here.
    picture.viewFullStore()->copyToPixelBuffer(RGBA8, BBOX(0, 0, 149, 69), reinterpret_cast<char*>(argb.data()),
                                               TRUE);
    ASSERT_NO_FAILURE();
    for (std::size_t i = 0; i < argb.size(); i += 4) {
        ASSERT_EQ(argb[i + 1], source.rgba[i]) << i;
        ASSERT_EQ(argb[i + 2], source.rgba[i + 1]) << i;
        ASSERT_EQ(argb[i + 3], source.rgba[i + 2]) << i;
    }

    const std::string grey = folder / "grey.png";
    VL_PATH grey_path(grey.c_str());
    PNG_RASTER_FILE refused(&grey_path);
    auto grey_store = std::make_unique<FAST_RASTER>();
    grey_store->createBlank(8, 8, GRAY8, 8, 8, 0);
    // The refusal has to come before a file is left behind, so both the code and the absence of
    // grey.png are checked.
    refused.create(grey_store.get(), nullptr);
    EXPECT_EQ(takeCode(), -3705);
    EXPECT_FALSE(fileExists(grey));
}

}  // namespace
