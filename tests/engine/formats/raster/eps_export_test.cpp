// EPS export through the export dispatch: the comments, the hexadecimal
// lines, carriage returns, and Ghostscript's rendering of the file. Also
// the dispatch's road for the Targa, Scitex and raw kinds.
#include "engine/formats/raster/eps_export.h"

#include <gtest/gtest.h>

#include <cctype>

#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/raster/targa_raster_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "raster_test_support.h"

namespace {

using namespace raster_test;

// Runs each picture through the whole chain: a test store is written as a Targa file, opened by
// the dispatch as a PICTURE, exported, and the written bytes are taken back for comparison.
// pictureOf does the first half and exportEps the second, both inside folder_. Every picture
// opened is listed in pictures_, which TearDown empties of its objects, so tests hold plain
// pointers and must not delete them.
class EpsTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    void TearDown() override {
        // The cache entry goes before the picture itself, or the cache would keep a pointer to a
        // deleted object. There may be no cache, hence the test for null.
        for (PICTURE* picture : pictures_) {
            if (PICTURE_CACHE* cache = pictureCacheOfSession()) cache->remove(picture);
            delete picture;
        }
        session_->setCurrentPicture(nullptr);
        SessionScratchTest::TearDown();
    }
    // A picture opened through the dispatch from a Targa file of the pixels
    // (8 bits for a grey store: a grey picture).
    PICTURE* pictureOf(PIX_STORE* store, std::int16_t bits, const std::string& name) {
        const std::string path = folder_ / name;
        VL_PATH vl(path.c_str());
        {
            // The inner block destroys the Targa writer before the dispatch opens the same path.
            TGA_RASTER_FILE file(&vl);
            EXPORT_OPTIONS settings;
            settings.fShortParam1 = bits;
            file.create(store, &settings);
        }
        PICTURE* picture = nullptr;
        theCustomFileSelect().open(path.c_str(), &picture, 0.0, FALSE, 0, 0);
        // A failed open adds nothing to the list and returns null, so callers check the pointer
        // before using it.
        if (picture) pictures_.push_back(picture);
        return picture;
    }
    std::string exportEps(PICTURE* picture, const std::string& name) {
        const std::string path = folder_ / name;
        VL_PATH vl(path.c_str());
        // No settings are passed, so these tests see what the exporter does when the options are
        // null.
        theCustomFileSelect().exportFile(&vl, FILE_KIND_EPS, picture, nullptr);
        return readFileBytes(path);
    }

    TempFolder folder_;
    std::vector<std::string> messages_;
    // Owned: deleted in TearDown.
    std::vector<PICTURE*> pictures_;
};

// Splits at carriage returns only; a line feed would stay inside its line. Text after the last
// return becomes a line, but a closing return adds no empty one: "a\rb\r" and "a\rb" both give two
// lines. That is why the tests can look for "%%EOF" in the last element.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Compares whole lines, so a longer line that merely contains the text does not count.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The hexadecimal lines between the image keyword and "grestore".
std::vector<std::string> hexLines(const std::vector<std::string>& lines, const std::string& keyword) {
    // The match is on a line holding the keyword alone, so the quoted operator name in the
    // "%ImageData" comment is passed over. A missing keyword gives an empty result.
    auto at = std::find(lines.begin(), lines.end(), keyword);
    std::vector<std::string> out;
    if (at == lines.end()) return out;
    for (++at; at != lines.end() && *at != "grestore"; ++at) out.push_back(*at);
    return out;
}

TEST_F(EpsTest, GreyAndColourPicturesNameTheirChannelsAndOperators) {
    const int w = 10, h = 5;
    StorePtr grey = storeOf(w, h, GRAYA8, opaqueGrey(w * h, 1));
    StorePtr rgb = storeOf(w, h, RGBA8, opaquePixels(w * h, 2));
    PICTURE* grey_picture = pictureOf(grey.get(), 8, "grey.tga");
    PICTURE* rgb_picture = pictureOf(rgb.get(), 24, "rgb.tga");
    ASSERT_NO_FAILURE();
    ASSERT_NE(grey_picture, nullptr);
    ASSERT_NE(rgb_picture, nullptr);
    const std::string grey_eps = exportEps(grey_picture, "grey.eps");
    const std::string rgb_eps = exportEps(rgb_picture, "rgb.eps");
    ASSERT_NO_FAILURE();
    for (const std::string* eps : {&grey_eps, &rgb_eps}) {
        EXPECT_EQ(eps->find('\n'), std::string::npos);  // carriage returns alone
        ASSERT_FALSE(eps->empty());
        EXPECT_EQ(eps->back(), '\r');
    }
    const std::vector<std::string> g = linesOf(grey_eps), c = linesOf(rgb_eps);
    EXPECT_EQ(g[0], "%!PS-Adobe-3.0 EPSF-3.0");
    // colorimage is a Level 2 operator, so only the colour file has to declare the level; the grey
    // one draws with image.
    EXPECT_FALSE(hasLine(g, "%%LanguageLevel: 2"));
    EXPECT_TRUE(hasLine(c, "%%LanguageLevel: 2"));
    EXPECT_TRUE(hasLine(g, "%ImageData: 10 5 8 1 0 1 2 \"image\""));
    EXPECT_TRUE(hasLine(c, "%ImageData: 10 5 8 3 0 1 2 \"colorimage\""));
    EXPECT_TRUE(hasLine(g, "/color_mode 1 def"));
    // A row is 10 pixels of 3 bytes. The division and multiplication round 30 down to a multiple
    // of the channel count: 30 / 3 * 3 = 30.
    EXPECT_TRUE(hasLine(c, "/picstrlen 30 color_mode idiv color_mode mul def /picstr picstrlen string def"));
    EXPECT_TRUE(hasLine(c, "%%Creator: Glimmora"));
    EXPECT_TRUE(hasLine(c, "%%Title: rgb.tga (exported 10 x 5 Q418 raster file)") ||
                std::any_of(c.begin(), c.end(), [](const std::string& l) { return l.rfind("%%Title: ", 0) == 0; }));
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    const auto date = std::find_if(c.begin(), c.end(), [](const std::string& l) {
        return l.rfind("%%CreationDate: ", 0) == 0;
    });
    ASSERT_NE(date, c.end());
    // The prefix takes 16 characters, so a size above 20 means at least five characters of date
    // follow it.
    EXPECT_GT(date->size(), 20u);
    // The 41 prolog lines, first and last.
    const auto prolog = std::find(c.begin(), c.end(), "%%BeginProcSet: Vitrel Development 0.96.242.1");
    ASSERT_NE(prolog, c.end());
    EXPECT_EQ(*(prolog + 40), "%%EndProcSet");
    EXPECT_EQ(c.back(), "%%EOF");

    // 10 RGB pixels a row are 60 characters: lines of 64 cross the rows.
    const std::vector<std::string> hex = hexLines(c, "colorimage");
    ASSERT_EQ(hex.size(), 5u);  // 300 characters
    for (int i = 0; i < 4; ++i) EXPECT_EQ(hex[i].size(), 64u);
    // 50 pixels of 3 bytes at two digits each make 300 characters: four lines of 64 hold 256, and
    // the fifth has the other 44.
    EXPECT_EQ(hex[4].size(), 300u - 256u);
    std::string all;
    for (const std::string& l : hex) all += l;
    const std::vector<u8> pixels = pixelsOf(rgb.get(), RGBA8, BBOX(0, 0, w - 1, h - 1));
    std::string expected;
    char digits[3];
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The store's pixels are four bytes with alpha first; the file carries colour only, so
        // bytes 0, 4, 8 and so on are left out.
        if (i % 4 == 0) continue;
        // Two upper-case digits with a leading zero: 10 must appear as 0A.
        std::snprintf(digits, sizeof digits, "%02X", pixels[i]);
        expected += digits;
    }
    EXPECT_EQ(all, expected);
    const std::vector<std::string> grey_hex = hexLines(g, "image");
    ASSERT_EQ(grey_hex.size(), 2u);  // 100 characters
    EXPECT_EQ(grey_hex[0].size(), 64u);
}

TEST_F(EpsTest, BoundingBoxAndTranslationFollowTheSize) {
    StorePtr rgb = storeOf(100, 50, RGBA8, opaquePixels(5000, 3));
    PICTURE* picture = pictureOf(rgb.get(), 24, "wide.tga");
    ASSERT_NO_FAILURE();
    ASSERT_NE(picture, nullptr);
    const std::vector<std::string> lines = linesOf(exportEps(picture, "wide.eps"));
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(hasLine(lines, "%%BoundingBox: 0 0 100 50"));
    EXPECT_TRUE(hasLine(lines, "%%HiResBoundingBox: 0 0 100 50"));
    // 72 72 div is 1, so a pixel is one point, and the negated copy flips the vertical axis.
    // Moving by -50 in the flipped space puts row y at height 50 - y: row 0 at the top of the box,
    // row 50 at its bottom edge.
    EXPECT_TRUE(hasLine(lines, "72 72 div dup neg scale 0 50 neg translate"));
    EXPECT_TRUE(hasLine(lines, "/cols 100 def /rows 50 def"));
}

// Ghostscript's rendering at 72 dpi: every sample within 1 of the
// picture's (the image is drawn one pixel per point, no resampling).
TEST_F(EpsTest, GhostscriptRendersOurFileToThePicturesPixels) {
    if (!image_tools::haveTool("gs")) GTEST_SKIP() << "gs missing";
    const int w = 37, h = 29;
    const std::vector<u8> argb = opaquePixels(w * h, 4);
    const std::vector<u8> grey = opaqueGrey(w * h, 5);
    StorePtr rgb = storeOf(w, h, RGBA8, argb);
    StorePtr grey_store = storeOf(w, h, GRAYA8, grey);
    // The device is chosen so that its samples lie as the expected bytes do: three a pixel for
    // ppmraw (37 x 29 x 3 = 3219), one for pgmraw (1073).
    struct Case {
        PIX_STORE* store;
        std::int16_t bits;
        const char* device;
        std::vector<u8> expected;
    } cases[] = {{rgb.get(), 24, "ppmraw", dropAlpha(argb, 4)}, {grey_store.get(), 8, "pgmraw", dropAlpha(grey, 2)}};
    for (const Case& c : cases) {
        PICTURE* picture = pictureOf(c.store, c.bits, std::string("gs") + c.device + ".tga");
        ASSERT_NO_FAILURE();
        ASSERT_NE(picture, nullptr);
        const std::string eps = folder_ / (std::string(c.device) + ".eps");
        exportEps(picture, std::string(c.device) + ".eps");
        ASSERT_NO_FAILURE();
        const std::string out = folder_ / (std::string(c.device) + ".pnm");
        // Cropping to the bounding box at 72 dpi makes the page exactly w by h pixels, which the
        // header checks below rely on.
        ASSERT_TRUE(image_tools::run("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=" +
                                     std::string(c.device) + " -sOutputFile=" + out + " " + eps));
        const std::string pnm = readFileBytes(out);
        // Magic, width, height and top value, each after blanks and comments.
        std::size_t at = 0;
        std::vector<std::string> fields;
        while (fields.size() < 4 && at < pnm.size()) {
            if (std::isspace(static_cast<unsigned char>(pnm[at]))) {
                ++at;
            } else if (pnm[at] == '#') {
                // Stops on the line feed, which the next pass skips as a blank. An unended comment
                // gives npos, which ends the loop with too few fields.
                at = pnm.find('\n', at);
            } else {
                const std::size_t end = pnm.find_first_of(" \t\r\n", at);
                fields.push_back(pnm.substr(at, end - at));
                at = end;
            }
        }
        ASSERT_EQ(fields.size(), 4u);
        ASSERT_EQ(std::stoi(fields[1]), w);
        ASSERT_EQ(std::stoi(fields[2]), h);
        // After the fourth field, at stands on the single blank that ends the header. Exactly one
        // byte is skipped, because a sample may itself have the value of a blank.
        const std::string body = pnm.substr(at + 1);
        const std::vector<u8> rendered(body.begin(), body.end());
        ASSERT_EQ(rendered.size(), c.expected.size());
        int worst = 0;
        for (std::size_t i = 0; i < rendered.size(); ++i)
            worst = std::max(worst, std::abs(int(rendered[i]) - int(c.expected[i])));
        EXPECT_LE(worst, 1) << c.device;
    }
}

TEST_F(EpsTest, OtherPixelTypesAreRefusedBeforeTheFileIsMade) {
    StorePtr rgb = storeOf(4, 4, RGBA8, opaquePixels(16, 3));
    PICTURE* picture = pictureOf(rgb.get(), 24, "t.tga");
    ASSERT_NE(picture, nullptr);
    StorePtr odd(FAST_RASTER::make("odd"));
    // Grey without alpha, unlike the GRAYA8 and RGBA8 stores the other tests export.
    odd->createBlank(4, 4, GRAY8, 16, 16, 0);
    PIX_STORE* kept = picture->viewDisplayStore();
    picture->setDisplayStore(odd.get());
    const std::string path = folder_ / "odd.eps";
    VL_PATH vl(path.c_str());
    ENCAP_POSTSCRIPT_FILE eps(&vl);
    eps.exportPicture(picture);
    EXPECT_EQ(statusCode(), -5802);
    EXPECT_STREQ(statusMessage(), "Unknown pixel type");
    clearError();
    // odd is destroyed when the test body ends, before TearDown deletes the picture, so the
    // original store is put back first.
    picture->setDisplayStore(kept);
    EXPECT_FALSE(fileExists(path));
}

// A current store of another type than the display store's is written in
// the display store's type (its rows converted a tile row at a time).
TEST_F(EpsTest, ACurrentStoreOfAnotherTypeIsWrittenInTheDisplayType) {
    const int w = 21, h = 19;  // rows across two tile rows, lines across rows
    StorePtr rgb = storeOf(w, h, RGBA8, opaquePixels(w * h, 8));
    PICTURE* picture = pictureOf(rgb.get(), 24, "colour.tga");
    ASSERT_NE(picture, nullptr);
    StorePtr grey(FAST_RASTER::make("grey"));
    // Left blank on purpose: only its type should reach the file. The pixels must come from the
    // current store, so an export of this store's own zeros would fail the comparison below.
    grey->createBlank(w, h, GRAYA8, 16, 16, 0);
    PIX_STORE* kept = picture->viewDisplayStore();
    picture->setDisplayStore(grey.get());
    const std::vector<std::string> lines = linesOf(exportEps(picture, "grey_view.eps"));
    // Restored before the assertion, since a failing ASSERT leaves the test at once and the
    // picture would still refer to the local store.
    picture->setDisplayStore(kept);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(hasLine(lines, "/color_mode 1 def"));
    PIX_STORE* current = nullptr;
    picture->viewCurrPixStore(&current);
    // The current store is read as grey with alpha and the alpha dropped, leaving 21 x 19 = 399
    // bytes, or 798 digits. A row is 42 digits, so the 64-character lines do not end where rows
    // do.
    const std::vector<u8> expected = dropAlpha(pixelsOf(current, GRAYA8, BBOX(0, 0, w - 1, h - 1)), 2);
    std::string all, want;
    for (const std::string& l : hexLines(lines, "image")) all += l;
    char digits[3];
    for (const u8 b : expected) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        want += digits;
    }
    EXPECT_EQ(all, want);
}

// The dispatch reads and writes the kinds with their own classes: Targa,
// Scitex CT and raw export without -5800 and read back through the open.
TEST_F(EpsTest, DispatchWritesAndOpensTargaScitexAndRaw) {
    const int w = 19, h = 13;
    const std::vector<u8> argb = opaquePixels(w * h, 6);
    StorePtr rgb = storeOf(w, h, RGBA8, argb);
    PICTURE* picture = pictureOf(rgb.get(), 24, "source.tga");
    ASSERT_NO_FAILURE();
    ASSERT_NE(picture, nullptr);
    struct Case {
        const char* name;
        std::int32_t kind;
    } cases[] = {{"out.tga", 12}, {"out.sct", 7}, {"out.raw", 16}};
    for (const Case& c : cases) {
        const std::string path = folder_ / c.name;
        VL_PATH vl(path.c_str());
        EXPORT_OPTIONS settings;
        settings.byte_order = 1;  // raw: interleaved
        theCustomFileSelect().exportFile(&vl, c.kind, picture, &settings);
        ASSERT_NO_FAILURE() << c.name;
        ASSERT_TRUE(fileExists(path)) << c.name;
        // Raw output is compared as bytes rather than opened: it must be just the colour samples,
        // 19 x 13 x 3 = 741 bytes, with nothing before or after them.
        if (c.kind == 16) {
            EXPECT_EQ(fileBytes(path), dropAlpha(argb, 4));
            continue;
        }
        PICTURE* back = nullptr;
        theCustomFileSelect().open(path.c_str(), &back, 0.0, FALSE, 0, 0);
        ASSERT_NO_FAILURE() << c.name;
        ASSERT_NE(back, nullptr) << c.name;
        // Handed to TearDown, as pictureOf does with its own pictures.
        pictures_.push_back(back);
        PIX_STORE* store = nullptr;
        back->viewCurrPixStore(&store);
        ASSERT_NE(store, nullptr);
        // Alpha is compared too, so the reopened picture must be opaque like the source.
        EXPECT_EQ(pixelsOf(store, RGBA8, BBOX(0, 0, w - 1, h - 1)), argb) << c.name;
    }
}

}  // namespace
