// The image layer against outside truth: files written by the GraphicsMagick
// and ImageMagick tools read pixel-exact against the tools' own decodes; our
// writes read back in both tools; hostile files refused with the right
// outcome and bounded memory.
#include "platform/image_io/image_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/image_io/image_io_readers.h"
#include "support/file_test.h"
#include "support/hostile_images.h"
#include "support/image_tools.h"
#include "image_io_support.h"

using namespace image_tools;
using hostile::peakResidentKiB;
using hostile::pngBomb;
using hostile::pngWithHeader;

namespace {

// GoogleTest builds a new fixture object for each TEST_F, so folder is constructed before a test
// body runs and destroyed after it.
class ImageIoTest : public ::testing::Test {
protected:
    TempFolder folder;
};

// One row says how a tool writes a fixture and what readInfo must then report. A file with a
// prefix, such as bmp3:w24.bmp, forces the tool's output format where the extension alone would
// not pick the wanted variant.
struct ReadCase {
    const char* name;
    const char* tool;
    const char* options;
    const char* file;
    // Picks fewColourPixels over smoothPixels. It is set on the rows stored with a palette; the
    // 4-bit PNG palette, for one, has room for at most 16 colours.
    bool few_colours;
    bool alpha;           // the source has alpha, and alpha is compared
    image_io::Coder coder;
    // This is the colour space of the file as stored, not of the loaded pixels: the CMYK row
    // expects Cmyk here, yet its pixels are compared as RGBA like the others. It is checked for
    // PNG and JPEG rows alone.
    image_io::ColourSpace colour;
};

TEST_F(ImageIoTest, ToolFixturesReadPixelExactAgainstTheToolsDecode) {
    const ReadCase cases[] = {
        {"png rgb", "gm", "+matte", "rgb.png", false, false, image_io::Coder::Png, image_io::ColourSpace::Rgb},
        {"png rgba", "gm", "", "rgba.png", false, true, image_io::Coder::Png, image_io::ColourSpace::Rgb},
        {"png grey", "gm", "-type Grayscale", "grey.png", false, false, image_io::Coder::Png,
         image_io::ColourSpace::Grey},
        {"png palette", "gm", "-type Palette", "palette.png", true, false, image_io::Coder::Png,
         image_io::ColourSpace::Rgb},
        {"png 16-bit", "gm", "-depth 16", "deep.png", false, true, image_io::Coder::Png, image_io::ColourSpace::Rgb},
        {"png interlaced", "gm", "-interlace Line", "adam7.png", false, true, image_io::Coder::Png,
         image_io::ColourSpace::Rgb},
        {"jpeg baseline", "gm", "-quality 90", "base.jpg", false, false, image_io::Coder::Jpeg,
         image_io::ColourSpace::Rgb},
        {"jpeg progressive", "gm", "-quality 90 -interlace Line", "prog.jpg", false, false, image_io::Coder::Jpeg,
         image_io::ColourSpace::Rgb},
        {"jpeg grey", "gm", "-colorspace Gray", "grey.jpg", false, false, image_io::Coder::Jpeg,
         image_io::ColourSpace::Grey},
        {"jpeg cmyk", "convert", "-colorspace CMYK -quality 92", "cmyk.jpg", false, false, image_io::Coder::Jpeg,
         image_io::ColourSpace::Cmyk},
        {"bmp 24", "convert", "", "bmp3:w24.bmp", false, false, image_io::Coder::Bmp, image_io::ColourSpace::Rgb},
        {"bmp 8 rle", "convert", "-type Palette -compress RLE", "bmp3:rle8.bmp", true, false, image_io::Coder::Bmp,
         image_io::ColourSpace::Rgb},
        {"bmp os2", "convert", "-type Palette", "bmp2:os2.bmp", true, false, image_io::Coder::Bmp,
         image_io::ColourSpace::Rgb},
        {"bmp 32 alpha", "convert", "", "bmp:v5.bmp", false, true, image_io::Coder::Bmp, image_io::ColourSpace::Rgb},
        {"sun raster", "gm", "", "sun:picture.ras", false, false, image_io::Coder::Sun, image_io::ColourSpace::Rgb},
        {"sun raster 8", "gm", "-type Palette", "sun:palette.ras", true, false, image_io::Coder::Sun,
         image_io::ColourSpace::Rgb},
        {"gif", "gm", "", "picture.gif", true, false, image_io::Coder::Gif, image_io::ColourSpace::Rgb},
        {"tiff", "gm", "-compress LZW", "picture.tif", false, true, image_io::Coder::Tiff, image_io::ColourSpace::Rgb},
        {"pcx", "gm", "", "picture.pcx", false, false, image_io::Coder::Pcx, image_io::ColourSpace::Rgb},
        {"ppm", "gm", "", "picture.ppm", false, false, image_io::Coder::Pnm, image_io::ColourSpace::Rgb},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // GTEST_SKIP returns from the test body, so the first row whose tool is missing ends the
        // loop and the rows after it do not run.
        if (!haveTool(std::string(c.tool) == "gm" ? "gm" : "convert")) GTEST_SKIP() << c.tool << " is not installed";
        // The odd width exercises row padding: 61 pixels of 24 bits are 183 bytes, which a BMP row
        // pads to 184.
        const Pixels source = c.few_colours ? fewColourPixels(61, 37) : smoothPixels(61, 37, c.alpha);
        // "coder:name" names the tool's coder before the folder.
        const std::string file = c.file;
        // For bmp3:w24.bmp the colon is at 4, so path becomes w24.bmp in the folder and target is
        // bmp3: followed by that path. The prefix serves writing only; both decoders get the bare
        // path.
        const auto colon = file.find(':');
        const std::string path = folder / file.substr(colon == std::string::npos ? 0 : colon + 1);
        const std::string target = colon == std::string::npos ? path : file.substr(0, colon + 1) + path;
        ASSERT_TRUE(encodeWithTool(c.tool, source, folder.path(), c.options, target));
        // The PNG fixtures are what their names say: bit depth, colour type
        // and interlace of their header.
        const std::map<std::string, std::array<int, 3>> headers = {
            {"png rgb", {8, 2, 0}},  {"png rgba", {8, 6, 0}},    {"png grey", {8, 0, 0}},
            {"png palette", {4, 3, 0}}, {"png 16-bit", {16, 6, 0}}, {"png interlaced", {8, 6, 1}}};
        if (const auto h = headers.find(c.name); h != headers.end()) {
            const std::string bytes = readFileBytes(path);
            // A PNG has an 8-byte signature, then 4 bytes of chunk length and 4 of chunk type, so
            // IHDR data starts at byte 16. Width and height fill 16 to 23, depth is byte 24,
            // colour type 25 and interlace 28. The size check keeps those indexes in range.
            ASSERT_GT(bytes.size(), 29u);
            EXPECT_EQ((std::array<int, 3>{std::uint8_t(bytes[24]), std::uint8_t(bytes[25]), std::uint8_t(bytes[28])}),
                      h->second);
        }
        // The truth is the tool's decode of the file, not the source picture, so what JPEG or
        // palette encoding lost does not count against our reader and the difference can be held
        // to 0.
        Pixels truth;
        ASSERT_TRUE(decodeWithTool(c.tool, path, &truth));

        image_io::Info info;
        // readInfo is checked before any pixels are loaded, so a wrong header reading shows up
        // apart from a decoding error.
        const image_io::Result info_result = image_io::readInfo(path, &info);
        ASSERT_TRUE(info_result.ok()) << info_result.reason;
        EXPECT_EQ(info.coder, c.coder);
        EXPECT_EQ(info.width, 61u);
        EXPECT_EQ(info.height, 37u);
        EXPECT_EQ(info.pages, 1u);
        if (c.coder == image_io::Coder::Png || c.coder == image_io::Coder::Jpeg) {
            EXPECT_EQ(info.colour, c.colour);
        }

        image_io::Image ours;
        const image_io::Result load = image_io::loadPage(path, 0, &ours);
        ASSERT_TRUE(load.ok()) << load.reason;
        // These stop the test on a size mismatch, before two buffers of different lengths are
        // compared.
        ASSERT_EQ(ours.width, truth.width);
        ASSERT_EQ(ours.height, truth.height);
        EXPECT_EQ(maxDifference(ours.rgba, truth.rgba, c.alpha), 0);
    }
}

TEST_F(ImageIoTest, OurPngAndJpegWritesReadBackInBothTools) {
    for (const char* tool : {"gm", "convert"}) {
        SCOPED_TRACE(tool);
        // With gm missing, the skip leaves the test before convert is tried.
        if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        const image_io::Image smooth = toImage(smoothPixels(83, 45, true));
        Pixels back;

        const std::string png = folder / "ours.png";
        ASSERT_TRUE(image_io::savePng(png, smooth).ok());
        ASSERT_TRUE(decodeWithTool(tool, png, &back));
        // PNG is lossless, so the difference must be 0, alpha included.
        EXPECT_EQ(maxDifference(back.rgba, smooth.rgba, true), 0);

        const std::string jpg = folder / "ours.jpg";
        ASSERT_TRUE(image_io::saveJpeg(jpg, smooth, {95, false, 300.0}).ok());
        ASSERT_TRUE(decodeWithTool(tool, jpg, &back));
        // JPEG is lossy, so closeness is measured instead of equality. With a peak of 255, 40 dB
        // is a root mean square error of about 2.55 levels.
        EXPECT_GE(psnr(back.rgba, smooth.rgba), 40.0);
    }
}

// Every depth of every BMP layout we write, read back by ImageMagick,
// GraphicsMagick and gdk-pixbuf and by our own reader. ImageMagick and
// GraphicsMagick take the palette entries after a 64-byte (OS/2 2.x) header
// for 3 bytes each, where the layout has 4 (as Qt and gdk-pixbuf read
// them): there gdk-pixbuf is the outside reader. A two-colour picture that
// is not black and white shows a palette read in the wrong steps.
TEST_F(ImageIoTest, OurBmpWritesReadBackInEveryLayoutAndDepth) {
    using image_io::BmpLayout;
    // A row's colours must fit its depth: 2 for 1 bit, 11 for 4 and 8 bits. From 16 bits up there
    // is no palette to fill, and the smooth picture is used.
    struct BmpCase {
        BmpLayout layout;
        int bits;
        int colours;  // of the source; 0 smooth
    } bmps[] = {
        {BmpLayout::Windows, 1, 2},    {BmpLayout::Windows, 4, 11},   {BmpLayout::Windows, 8, 11},
        {BmpLayout::Windows, 16, 0},   {BmpLayout::Windows, 24, 0},   {BmpLayout::Windows, 32, 0},
        {BmpLayout::WindowsRle, 4, 11}, {BmpLayout::WindowsRle, 8, 11}, {BmpLayout::Os2v1, 1, 2},
        {BmpLayout::Os2v1, 4, 11},     {BmpLayout::Os2v1, 8, 11},     {BmpLayout::Os2v1, 24, 0},
        {BmpLayout::Os2v2, 1, 2},      {BmpLayout::Os2v2, 4, 11},     {BmpLayout::Os2v2, 8, 11},
        {BmpLayout::Os2v2, 24, 0},
    };
    // These names serve both as the tools to look for and as the selectors in the loop below. All
    // three must be present before the first case runs, or the whole test is skipped.
    const char* readers[] = {"convert", "gm", "gdk-pixbuf-pixdata"};
    for (const char* reader : readers)
        if (!haveTool(reader)) GTEST_SKIP() << reader << " is not installed";
    for (const BmpCase& b : bmps) {
        SCOPED_TRACE(testing::Message() << "bmp layout " << int(b.layout) << " bits " << b.bits);
        // A width of 83 leaves the uncompressed rows in need of padding at each depth but 32: 11
        // bytes go to 12 at 1 bit, 42 to 44 at 4, 83 to 84 at 8, 166 to 168 at 16 and 249 to 252
        // at 24.
        Pixels pixels = b.colours ? fewColourPixels(83, 45, b.colours) : smoothPixels(83, 45, false);
        // Black and white could hide a wrong step. With white first, the entries are FF FF FF 00
        // 00 00 00 00, and a reader taking 3 bytes each still gets black for the second. The
        // recoloured pair has no such coincidence.
        if (b.colours == 2)
            for (std::size_t i = 0; i < pixels.rgba.size(); i += 4) {
                const bool white = pixels.rgba[i] != 0;
                pixels.rgba[i] = white ? 30 : 200;
                pixels.rgba[i + 1] = white ? 200 : 30;
                pixels.rgba[i + 2] = 40;
            }
        const image_io::Image source = toImage(pixels);
        const std::string path = folder / "ours.bmp";
        // Each case overwrites the same file, so the decodes below must finish before the next
        // case is saved.
        const image_io::Result saved = image_io::saveBmp(path, source, b.layout, b.bits);
        ASSERT_TRUE(saved.ok()) << saved.reason;
        // 16 bits keep the top five bits of a sample; GraphicsMagick widens
        // them by a shift alone (31 reads 247).
        const int tolerance = b.bits == 16 ? 7 : 0;
        // White shows the extra step: 255 is stored as 31 and comes back as 247, which is 8 off.
        // Readers that widen 31 to 255 are off by at most 7, as when 7 is stored as 0.
        const int shifted_tolerance = b.bits == 16 ? 8 : 0;
        // The 24-bit file of this layout has no palette, so it still goes through all three
        // readers. At 1, 4 and 8 bits gdk-pixbuf is the one outside check.
        const bool three_byte_palette_readers = b.layout == BmpLayout::Os2v2 && b.bits <= 8;
        // Kept outside the reader loop for the exact 16-bit comparison further down. The 16-bit
        // case is a Windows layout, for which convert is not passed over, so this is filled when
        // it is needed.
        Pixels imagemagick;
        // The copy into std::string makes the comparisons below compare text; on the const char*
        // elements, == would compare addresses.
        for (const std::string reader : readers) {
            SCOPED_TRACE(reader);
            Pixels back;
            if (reader == "gdk-pixbuf-pixdata") {
                ASSERT_TRUE(decodeWithGdkPixbuf(path, &back));
            } else {
                if (three_byte_palette_readers) continue;
                ASSERT_TRUE(decodeWithTool(reader, path, &back));
            }
            ASSERT_EQ(back.width, source.width);
            ASSERT_EQ(back.height, source.height);
            EXPECT_LE(maxDifference(back.rgba, source.rgba, false), reader == "gm" ? shifted_tolerance : tolerance);
            if (reader == "convert") imagemagick = back;
        }
        image_io::Image ours;
        const image_io::Result load = image_io::loadPage(path, 0, &ours);
        ASSERT_TRUE(load.ok()) << load.reason;
        // Alpha is compared here, unlike with the outside readers, so our reader must give back
        // the alpha of the source even from depths that store none.
        EXPECT_LE(maxDifference(ours.rgba, source.rgba, true), tolerance);
        // 16 bits widen as ImageMagick widens them.
        if (b.bits == 16) {
            // The tolerance of 7 would also accept other ways to widen five bits. Equality with
            // ImageMagick's decode pins down one.
            EXPECT_EQ(maxDifference(ours.rgba, imagemagick.rgba, false), 0);
        }
    }
}

// 16-bit files made by ImageMagick read as ImageMagick decodes them at 16
// bits, rounded to 8 bits, exactly (its own "-depth 8" truncates a deep
// PNM: 9986 gives 38): BMP of 5-5-5 and 5-6-5 bit fields (its own
// 124-byte header), the same rows under a 40-byte header as plain 5-5-5 and
// as 5-6-5 bit fields, and stored top-down; PGM and PPM of 16-bit samples
// that are not multiples of 257 (9986 reads 39).
TEST_F(ImageIoTest, SixteenBitFilesReadAsImageMagickDecodesThemRounded) {
    if (!haveTool("convert")) GTEST_SKIP() << "convert is not installed";
    const std::uint32_t w = 64, h = 48;
    // Every 8-bit level in every channel, white and black among them.
    Pixels source{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255)};
    // The factors 5 and 3 are odd, so 256 pixels in a row take red and green through all 256
    // levels, as the step of 1 does for blue. The i / 256 term moves green by one per block, so
    // the 12 blocks pair the channels differently: pixel 0 has green 0, pixel 256 has green 1.
    for (std::uint32_t i = 0; i < w * h; ++i) {
        std::uint8_t* p = source.rgba.data() + i * 4;
        p[0] = static_cast<std::uint8_t>(i * 5);
        p[1] = static_cast<std::uint8_t>(i * 3 + i / 256);
        p[2] = static_cast<std::uint8_t>(255 - i);
    }
    // Pixel 0 becomes white and pixel 1 black, which the white_first check relies on. Both sit at
    // the start of the top row, so a picture loaded upside down fails that check.
    std::fill_n(source.rgba.begin(), 3, 255);
    std::fill_n(source.rgba.begin() + 4, 3, 0);
    ASSERT_TRUE(encodeWithTool("convert", source, folder.path(), "-type TrueColor -define bmp:subtype=RGB555",
                               "bmp:" + (folder / "rgb555.bmp")));
    ASSERT_TRUE(encodeWithTool("convert", source, folder.path(), "-type TrueColor -define bmp:subtype=RGB565",
                               "bmp:" + (folder / "rgb565.bmp")));
    const std::string v5_555 = readFileBytes(folder / "rgb555.bmp");
    const std::string v5_565 = readFileBytes(folder / "rgb565.bmp");
    // 138 is the 14-byte file header plus the 124-byte information header, so the bytes read next
    // exist and pixels follow. Byte 14 starts the information header with its size, 28 is the bit
    // count and 30 the compression.
    ASSERT_GT(v5_555.size(), 138u);
    ASSERT_EQ(std::uint8_t(v5_555[14]), 124);
    ASSERT_EQ(std::uint8_t(v5_555[28]), 16);
    ASSERT_EQ(std::uint8_t(v5_555[30]), 3);  // bit fields
    // ImageMagick's rows under a 40-byte header of our making.
    const auto le32 = [](std::string& s, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
    };
    // Takes the pixel offset from its two low bytes, enough for an offset below 65536. A row is 64
    // * 2 = 128 bytes, already a multiple of 4, so there is no padding and the pixels are exactly
    // 6144 bytes.
    const auto rowsOf = [&](const std::string& file) {
        const std::size_t at = std::uint8_t(file[10]) | std::uint8_t(file[11]) << 8;
        return file.substr(at, std::size_t{w} * 2 * h);
    };
    // Builds a file from header, optional masks and rows. Compression 0 goes with no masks and
    // means 5-5-5; compression 3 needs the three masks right after the 40-byte header.
    const auto rebuilt = [&](const std::string& rows, std::uint32_t compression, const std::string& masks,
                             bool top_down) {
        std::string file(14 + 40, '\0');
        file[0] = 'B';
        file[1] = 'M';
        file += masks;
        // The pixel offset is the length so far, so this must run after the masks and before the
        // rows are added: 54 without masks, 66 with them. The total size at byte 2 has to wait
        // until the rows are in.
        le32(file, 10, static_cast<std::uint32_t>(file.size()));
        const std::size_t stride = std::size_t{w} * 2;
        if (top_down) {
            // The rows given are stored bottom-up, so the last one is the top of the picture.
            // Taking h - 1 - y puts it first.
            for (std::uint32_t y = 0; y < h; ++y) file += rows.substr((h - 1 - y) * stride, stride);
        } else {
            file += rows;
        }
        le32(file, 2, static_cast<std::uint32_t>(file.size()));
        le32(file, 14, 40);
        le32(file, 18, w);
        // A negative height marks a top-down BMP: 48 is stored as -48, which is FFFFFFD0.
        // Reversing the rows without it would turn the picture upside down.
        le32(file, 22, top_down ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(h)) : h);
        file[26] = 1;
        file[28] = 16;
        le32(file, 30, compression);
        return file;
    };
    std::string masks_565(12, '\0');
    // Red has the top 5 bits, green the middle 6 and blue the low 5, in the order the masks are
    // stored.
    le32(masks_565, 0, 0xF800);
    le32(masks_565, 4, 0x07E0);
    le32(masks_565, 8, 0x001F);
    writeFileBytes(folder / "plain555.bmp", rebuilt(rowsOf(v5_555), 0, "", false));
    writeFileBytes(folder / "fields565.bmp", rebuilt(rowsOf(v5_565), 3, masks_565, false));
    writeFileBytes(folder / "topdown565.bmp", rebuilt(rowsOf(v5_565), 3, masks_565, true));
    writeFileBytes(folder / "topdown555.bmp", rebuilt(rowsOf(v5_555), 0, "", true));

    // 16-bit samples of our own, through ImageMagick's PNM writer.
    std::string deep;
    for (std::uint32_t i = 0; i < w * h * 3; ++i) {
        // The cast keeps the low 16 bits of the product, spreading the samples over the whole
        // range; sample 1 is 40631. Sample 0 is fixed at 9986 because rounding and truncating give
        // different levels for it.
        const std::uint16_t v = i == 0 ? 9986 : static_cast<std::uint16_t>(i * 40503u + 128);
        // High byte first, to match the -endian MSB option passed to convert below.
        deep.push_back(static_cast<char>(v >> 8));
        deep.push_back(static_cast<char>(v & 0xFF));
    }
    writeFileBytes(folder / "deep.rgb", deep);
    const std::string size = " -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 16 -endian MSB";
    ASSERT_TRUE(run("convert" + size + " rgb:'" + (folder / "deep.rgb") + "' ppm:'" + (folder / "deep.ppm") + "'"));
    ASSERT_TRUE(run("convert" + size + " rgb:'" + (folder / "deep.rgb") + "' -colorspace Gray pgm:'" +
                    (folder / "deep.pgm") + "'"));
    // A PNM header states its largest sample value. Finding 65535 shows the tool kept 16 bits; an
    // 8-bit file would make the rounding check below meaningless.
    for (const char* file : {"deep.ppm", "deep.pgm"}) {
        const std::string bytes = readFileBytes(folder / file);
        ASSERT_NE(bytes.find("65535"), std::string::npos) << file;
    }

    const struct {
        const char* file;
        // True for the BMP files, which come from the source picture with its white and black
        // pixels; the deep files come from separate samples.
        bool white_first;
    } cases[] = {{"rgb555.bmp", true},     {"rgb565.bmp", true},     {"plain555.bmp", true},
                 {"fields565.bmp", true},  {"topdown565.bmp", true}, {"topdown555.bmp", true},
                 {"deep.ppm", false},      {"deep.pgm", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder / c.file;
        Pixels truth;
        ASSERT_TRUE(decodeWithToolRounded("convert", path, &truth));
        image_io::Image ours;
        const image_io::Result load = image_io::loadPage(path, 0, &ours);
        ASSERT_TRUE(load.ok()) << load.reason;
        ASSERT_EQ(ours.width, w);
        ASSERT_EQ(ours.height, h);
        EXPECT_EQ(maxDifference(ours.rgba, truth.rgba, true), 0);
        if (c.white_first) {
            // Checks two whole RGBA pixels against fixed values, independent of the tool's decode:
            // full 5-bit or 6-bit samples must widen to 255, not 248 or 252, and alpha must be
            // opaque.
            EXPECT_EQ(std::vector<std::uint8_t>(ours.rgba.begin(), ours.rgba.begin() + 8),
                      (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 0, 0, 255}));
        } else if (std::string(c.file) == "deep.ppm") {
            // Applies to the PPM, whose first sample is the red 9986 itself. In the PGM the first
            // sample is a grey mixed from three channels.
            EXPECT_EQ(ours.rgba[0], 39) << "9986 / 257 = 38.86";
        }
    }
}

TEST_F(ImageIoTest, HostileFilesAreRefusedBeforeMemoryIsTaken) {
    if (!haveTool("gm")) GTEST_SKIP() << "gm is not installed";
    const Pixels source = smoothPixels(64, 48, false);
    ASSERT_TRUE(encodeWithTool("gm", source, folder.path(), "", folder / "good.png"));
    ASSERT_TRUE(encodeWithTool("gm", source, folder.path(), "-quality 90", folder / "good.jpg"));
    const std::string png = readFileBytes(folder / "good.png");
    const std::string jpg = readFileBytes(folder / "good.jpg");
    const std::string sof = hostile::jpegClaiming65500(jpg);
    // BMP files of our own writer, cut or made to claim too much.
    const auto bmpOf = [&](image_io::BmpLayout layout, int bits) {
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(image_io::encodeBmp(toImage(fewColourPixels(64, 48)), layout, bits, &bytes).ok());
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string bmp24 = bmpOf(image_io::BmpLayout::Windows, 24);
    const std::string rle8 = bmpOf(image_io::BmpLayout::WindowsRle, 8);
    std::string huge_bmp = bmp24;
    // Bytes 18 and 22 hold width and height, low byte first: A0 86 01 00 is 000186A0, or 100000.
    // The length argument keeps the final zero byte, at which a plain literal would end.
    for (const std::size_t at : {18u, 22u}) huge_bmp.replace(at, 4, std::string("\xA0\x86\x01\x00", 4));  // 100000
    // The two outcomes differ where the header is whole but the pixels are cut: readInfo succeeds
    // and loadPage reports Damaged. palette.bmp keeps 6 bytes of its palette and header.bmp 30 of
    // its 54 header bytes, so both calls fail. Text under a .png name must be judged by its bytes.
    struct Hostile {
        const char* name;
        std::string bytes;
        image_io::Outcome info;   // of readInfo
        image_io::Outcome load;   // of loadPage
    } cases[] = {
        {"truncated.png", png.substr(0, png.size() / 2), image_io::Outcome::Ok, image_io::Outcome::Damaged},
        {"truncated.jpg", jpg.substr(0, jpg.size() / 2), image_io::Outcome::Ok, image_io::Outcome::Damaged},
        {"huge.png", pngWithHeader(100000, 100000, 2, ""), image_io::Outcome::TooLarge,
         image_io::Outcome::TooLarge},
        {"bomb.png", pngBomb(), image_io::Outcome::TooLarge, image_io::Outcome::TooLarge},
        {"sof.jpg", sof, image_io::Outcome::TooLarge, image_io::Outcome::TooLarge},
        {"truncated.bmp", bmp24.substr(0, bmp24.size() * 2 / 3), image_io::Outcome::Ok, image_io::Outcome::Damaged},
        {"runs.bmp", rle8.substr(0, rle8.size() / 2), image_io::Outcome::Ok, image_io::Outcome::Damaged},
        {"palette.bmp", rle8.substr(0, 14 + 40 + 6), image_io::Outcome::Damaged, image_io::Outcome::Damaged},
        {"header.bmp", bmp24.substr(0, 30), image_io::Outcome::Damaged, image_io::Outcome::Damaged},
        {"huge.bmp", huge_bmp, image_io::Outcome::TooLarge, image_io::Outcome::TooLarge},
        {"drawing.png", "push graphic-context\nviewbox 0 0 10 10\ncircle 5,5 5,9\npop graphic-context\n",
         image_io::Outcome::NotImage, image_io::Outcome::NotImage},
        {"vector.png",
         "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"90000\" height=\"90000\">"
         "<image href=\"file:///etc/passwd\"/></svg>",
         image_io::Outcome::NotImage, image_io::Outcome::NotImage},
        {"empty.png", "", image_io::Outcome::NotImage, image_io::Outcome::NotImage},
    };
    // Measured after the fixtures are made, so the memory spent building them is not charged to
    // the reader.
    const long before = peakResidentKiB();
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.name);
        const std::string path = folder / h.name;
        writeFileBytes(path, h.bytes);
        image_io::Info info;
        EXPECT_EQ(image_io::readInfo(path, &info).outcome, h.info);
        image_io::Image image;
        const image_io::Result load = image_io::loadPage(path, 0, &image);
        EXPECT_EQ(load.outcome, h.load);
        if (h.load == image_io::Outcome::Damaged) {
            EXPECT_FALSE(load.reason.empty());
        }
        // Each case here fails to load, and a failed load must leave no partly decoded pixels
        // behind.
        EXPECT_TRUE(image.rgba.empty());
    }
    // The bomb alone would take 1 GiB, its header 40 GB.
    EXPECT_LT(peakResidentKiB() - before, 200L * 1024);
}

TEST_F(ImageIoTest, GraphicsMagickDecodesOnlyWithTheCoderWeChose) {
    if (!haveTool("gm")) GTEST_SKIP() << "gm is not installed";
    const Pixels source = smoothPixels(20, 10, false);
    ASSERT_TRUE(encodeWithTool("gm", source, folder.path(), "", folder / "x.png"));
    const std::vector<std::uint8_t> png = fileBytes(folder / "x.png");
    image_io::Image image;
    // PNG bytes handed to GraphicsMagick as BMP are not decoded as PNG.
    EXPECT_FALSE(image_io::detail::magickLoad({png.data(), png.size()}, image_io::Coder::Bmp, 0, &image).ok());
    // A Sun raster named .png is read as what its bytes are.
    ASSERT_TRUE(encodeWithTool("gm", source, folder.path(), "", "sun:" + (folder / "sun.png")));
    image_io::Info info;
    // The sun: prefix made the tool write a Sun raster despite the extension, so reporting Sun
    // here means the name did not decide.
    ASSERT_TRUE(image_io::readInfo(folder / "sun.png", &info).ok());
    EXPECT_EQ(info.coder, image_io::Coder::Sun);
}

TEST_F(ImageIoTest, LimitsAreSettableAndCheckedOnTheHeader) {
    if (!haveTool("gm")) GTEST_SKIP() << "gm is not installed";
    const Pixels source = smoothPixels(61, 37, false);
    for (const char* file : {"a.png", "a.jpg", "a.gif", "a.ras"}) {
        SCOPED_TRACE(file);
        const std::string path = folder / file;
        ASSERT_TRUE(encodeWithTool("gm", source, folder.path(), "", path));
        // The limits outlive a call, so they are saved and put back for the tests that follow.
        // Between the two only EXPECT checks are used: a failing ASSERT would return and leave the
        // tight limits in force.
        const image_io::Limits saved = image_io::limits();
        // 61 * 37 is 2257 pixels, so this limit is one too small, while 65535 leaves the side
        // limit out of play.
        image_io::setLimits({61 * 37 - 1, 65535});
        image_io::Info info;
        EXPECT_EQ(image_io::readInfo(path, &info).outcome, image_io::Outcome::TooLarge);
        // The reverse: the pixel limit is ample and the side limit of 60 is one less than the
        // width of 61.
        image_io::setLimits({1u << 28, 60});
        image_io::Image image;
        EXPECT_EQ(image_io::loadPage(path, 0, &image).outcome, image_io::Outcome::TooLarge);
        image_io::setLimits(saved);
        // The same file loads once the limits are back, so the refusals came from the limits and
        // not from the file.
        EXPECT_TRUE(image_io::loadPage(path, 0, &image).ok());
    }
}

TEST(ImageIoPixels, RectangleOutsideIsOpaqueBlackAndNearestResize) {
    image_io::Image image;
    image.width = 3;
    image.height = 2;
    // Red runs 0, 10, 20 in the top row and 30, 40, 50 below, so each pixel tells its position.
    // Alpha is 3, which tells copied pixels from the opaque fill of 255.
    for (int i = 0; i < 6; ++i) image.rgba.insert(image.rgba.end(), {std::uint8_t(10 * i), 1, 2, 3});
    // Columns -1..3, rows -1..0, one pad pixel.
    std::vector<std::uint8_t> out(2 * 6 * 4, 0xEE);
    // The buffer starts as 0xEE, so a byte left unwritten shows. Row -1 is wholly outside and
    // opaque black; row 0 has black at columns -1 and 3. The pad pixel must be written as four
    // zeros, unlike the outside pixels with their alpha of 255.
    image_io::copyRect(image, -1, 3, -1, 0, 1, out.data());
    const std::vector<std::uint8_t> expected = {
        0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0,
        0, 0, 0, 255, 0, 1, 2, 3,   10, 1, 2, 3,  20, 1, 2, 3,  0, 0, 0, 255, 0, 0, 0, 0};
    EXPECT_EQ(out, expected);
    image_io::Image scaled;
    // Three columns become six, so each is used twice, and two rows become one. The reds expected
    // are those of the top row; the lower row would give 30 to 50.
    image_io::resizeNearest(image, 6, 1, &scaled);
    ASSERT_EQ(scaled.rgba.size(), 24u);
    const std::uint8_t reds[] = {0, 0, 10, 10, 20, 20};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(scaled.rgba[x * 4], reds[x]);
}

}  // namespace
