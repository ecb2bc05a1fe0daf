// GIF files read and written: the reader held to giflib's own decode (files
// made by giflib, giflib's tools, GraphicsMagick and ImageMagick), the header
// scan's rules (signatures, the host colour, extensions, first frame,
// interlace, local and missing tables), hostile files refused within the
// memory limit, and the writer's files walked byte by byte and read back by
// giflib, GraphicsMagick and ImageMagick.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/library/cfile_io.h"
#include "engine/formats/raster/gif_raster_file.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/color/palette.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_list.h"
#include "support/file_test.h"
#include "support/hostile_images.h"
#include "support/image_tools.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "gif_support.h"
#include "raster_file_test.h"

namespace {

using gif_test::u8;


Status_Code takeFailure() {
    const Status_Code code = statusCode();
    clearError();
    return code;
}

struct GifRead {
    Status_Code code = 0;
    bool valid = false;
    std::uint32_t width = 0, height = 0;
    std::vector<u8> argb;
};

// Our reader's picture of the file through the tile loop (tiles of the side
// given, so that bands and padded tiles are crossed).
GifRead readOurs(const std::string& file, std::uint32_t tile = 16) {
    GifRead r;
    VL_PATH path(file.c_str());
    GIF_RASTER_FILE gif(&path);
    Boolean ok = FALSE;
    gif.openWithFeedback(&ok);
    if (statusFailed()) {
        r.code = takeFailure();
        return r;
    }
    r.valid = ok == TRUE;
    if (!ok) return r;
    gif.viewSize(&r.width, &r.height);
    gif.setTargetType(RGBA8);
    std::uint32_t across = 0, down = 0;
    gif.setTiling(tile, tile, &across, &down);
    r.argb.assign(std::size_t{r.width} * r.height * 4, 0);
    std::vector<u8> buffer(std::size_t{tile} * tile * 4);
    for (std::uint32_t t = 0; t < across * down; ++t) {
        Boolean last = FALSE;
        if (t == 0) gif.viewFirst(reinterpret_cast<char*>(buffer.data()), &last);
        else gif.viewNext(reinterpret_cast<char*>(buffer.data()), &last);
        if (statusFailed()) {
            r.code = takeFailure();
            r.argb.clear();
            return r;
        }
        const std::uint32_t x0 = (t % across) * tile, y0 = (t / across) * tile;
        for (std::uint32_t y = 0; y < tile && y0 + y < r.height; ++y)
            for (std::uint32_t x = 0; x < tile && x0 + x < r.width; ++x)
                std::memcpy(&r.argb[((y0 + y) * std::size_t{r.width} + x0 + x) * 4], &buffer[(y * tile + x) * 4], 4);
    }
    gif.close();
    return r;
}

std::vector<u8> table(std::initializer_list<std::array<u8, 3>> entries) {
    std::vector<u8> out;
    for (const auto& e : entries) out.insert(out.end(), e.begin(), e.end());
    return out;
}

// A table of n entries, entry i (i, 255 - i, 7 i).
std::vector<u8> rampTable(int n) {
    std::vector<u8> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(u8(i));
        out.push_back(u8(255 - i));
        out.push_back(u8(7 * i));
    }
    return out;
}

std::vector<u8> indexPattern(int w, int h, int colours, unsigned seed) {
    std::vector<u8> out(std::size_t(w) * h);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<u8>((i * 7 + seed + i / w * 3) % colours);
    return out;
}

gif_test::Frame frameOf(int w, int h, int colours, unsigned seed) {
    gif_test::Frame f;
    f.width = w;
    f.height = h;
    f.indices = indexPattern(w, h, colours, seed);
    return f;
}

class GifTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    void TearDown() override {
        GIF_RASTER_FILE::adoptSharedColorTable(nullptr);
        GIF_RASTER_FILE::setAnimationRequest(nullptr);
        GIF_RASTER_FILE::setFixedPalette(FALSE);
        GIF_RASTER_FILE::setTransparentColor(0, 0, 0, 0);
        SessionScratchTest::TearDown();
    }
    std::string pathText(const std::string& name) { return folder_ / name; }
    std::string put(const std::string& name, const std::string& bytes) {
        const std::string p = pathText(name);
        writeFileBytes(p, bytes);
        return p;
    }
    // Our reader equals giflib's decode of the file.
    void expectReadAsGiflib(const std::string& file) {
        const gif_test::Decoded want = gif_test::decode(file);
        ASSERT_TRUE(want.ok);
        const GifRead got = readOurs(file);
        ASSERT_EQ(got.code, 0);
        ASSERT_TRUE(got.valid);
        EXPECT_EQ(got.width, std::uint32_t(want.width));
        EXPECT_EQ(got.height, std::uint32_t(want.height));
        EXPECT_TRUE(got.argb == want.argb);
    }
    // Writes the store as a GIF with the settings.
    std::string writeOurs(const std::string& name, PIX_STORE* store, EXPORT_OPTIONS settings = {}) {
        const std::string p = pathText(name);
        VL_PATH path(p.c_str());
        GIF_RASTER_FILE gif(&path);
        settings.interactive = 1;
        gif.create(store, &settings);
        last_count_ = gif.viewColorCount();
        return p;
    }

    TempFolder folder_;
    std::vector<std::string> messages_;
    std::int32_t last_count_ = 0;
};

// ---- reading --------------------------------------------------------------------------------------

TEST_F(GifTest, BothSignaturesOpenAndOthersAreRefusedWith4044) {
    gif_test::Layout layout;
    layout.screen_width = 21;
    layout.screen_height = 19;
    layout.global_table = rampTable(16);
    layout.frames.push_back(frameOf(21, 19, 16, 1));
    const std::string file = gif_test::build(layout);
    for (const char* signature : {"GIF87a", "GIF89a", "GIF88a", "GIF89b", "gif89a"}) {
        SCOPED_TRACE(signature);
        std::string bytes = file;
        bytes.replace(0, 6, signature);
        const std::string p = put("sig.gif", bytes);
        const bool known = std::string(signature) == "GIF87a" || std::string(signature) == "GIF89a";
        if (known) {
            // giflib itself is held to its own signature: compare with the file as made.
            const GifRead got = readOurs(p);
            const gif_test::Decoded want = gif_test::decode(put("made.gif", file));
            ASSERT_TRUE(got.valid);
            EXPECT_TRUE(got.argb == want.argb);
            continue;
        }
        messages_.clear();
        const GifRead got = readOurs(p);
        EXPECT_EQ(got.code, 0);
        EXPECT_FALSE(got.valid);
        EXPECT_EQ(messages_, std::vector<std::string>{UNSUPPORTED_TEXT});
    }
    // A trailer before any image: nothing to open either.
    std::string empty = file.substr(0, 13 + 48) + ";";
    messages_.clear();
    EXPECT_FALSE(readOurs(put("empty.gif", empty)).valid);
    EXPECT_EQ(messages_, std::vector<std::string>{UNSUPPORTED_TEXT});
}

// The host colour replaces the transparent entry above 0; index 0 is never
// replaced; a local table drops the replacement.
TEST_F(GifTest, TheTransparentIndexTakesTheHostColourButNeverIndexZero) {
    RGB_COLOR host;
    host.setRGB(1.0f, 0.5f, 0.25f);
    session_->setHostBgColor(&host);
    const std::array<u8, 3> host_rgb = {255, 127, 63};
    const struct {
        int transparent;
        bool local;
        bool replaced;
    } cases[] = {{0, false, false}, {5, false, true}, {5, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transparent);
        gif_test::Layout layout;
        layout.screen_width = 10;
        layout.screen_height = 3;
        layout.global_table = rampTable(8);
        gif_test::Frame f = frameOf(10, 3, 8, 0);
        f.transparent = c.transparent;
        if (c.local) f.local_table = rampTable(8);
        layout.frames.push_back(f);
        const std::string p = put("t.gif", gif_test::build(layout));
        const GifRead got = readOurs(p);
        ASSERT_TRUE(got.valid);
        const std::vector<u8> ramp = rampTable(8);
        for (std::size_t i = 0; i < f.indices.size(); ++i) {
            const int index = f.indices[i];
            std::array<u8, 3> want = {ramp[3 * index], ramp[3 * index + 1], ramp[3 * index + 2]};
            if (c.replaced && index == c.transparent) want = host_rgb;
            ASSERT_EQ(got.argb[4 * i], 255);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), &got.argb[4 * i + 1])) << i;
        }
    }
    session_->setHostBgColor(nullptr);
}

// Extension bytes equal to the block introducers, an animation's later
// frames, interlace, a local table, an image smaller than the screen and a
// file without any table: every picture equals giflib's decode (the
// background entry around the image, black for no table).
TEST_F(GifTest, FilesOfEveryShapeReadAsGiflibDecodesThem) {
    struct Case {
        const char* name;
        gif_test::Layout layout;
        bool strip_table = false;  // giflib writes no file without a table: its table is cut out
    };
    std::vector<Case> cases;
    {
        gif_test::Layout s;
        s.screen_width = 33;
        s.screen_height = 17;
        s.global_table = rampTable(32);
        gif_test::Frame f = frameOf(33, 17, 32, 2);
        f.comments = {",,,;;;!!!", std::string("\x21\x2C\x3B\x00\x2C", 5)};
        f.delay = 0x2C;  // a delay of 44 holds a comma
        f.transparent = 0x3B;
        s.frames.push_back(f);
        cases.push_back({"extension bytes", s});
    }
    {
        gif_test::Layout s;
        s.screen_width = 20;
        s.screen_height = 20;
        s.global_table = rampTable(4);
        s.frames.push_back(frameOf(20, 20, 4, 0));
        s.frames.push_back(frameOf(20, 20, 4, 1));
        s.frames.push_back(frameOf(10, 10, 4, 2));
        cases.push_back({"animation", s});
    }
    for (bool interlace : {false, true}) {
        gif_test::Layout s;
        s.screen_width = 37;
        s.screen_height = 53;  // bands of 16 rows cut every pass
        s.global_table = rampTable(64);
        gif_test::Frame f = frameOf(37, 53, 64, 5);
        f.interlace = interlace;
        s.frames.push_back(f);
        cases.push_back({interlace ? "interlaced" : "its twin", s});
    }
    {
        gif_test::Layout s;
        s.screen_width = 12;
        s.screen_height = 9;
        s.global_table = rampTable(2);
        gif_test::Frame f = frameOf(12, 9, 16, 3);
        f.local_table = table({{9, 9, 9}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9},
                               {10, 11, 12}, {13, 14, 15}, {16, 17, 18}, {19, 20, 21}, {22, 23, 24}, {25, 26, 27},
                               {28, 29, 30}, {31, 32, 33}, {34, 35, 36}});
        s.frames.push_back(f);
        cases.push_back({"local table", s});
    }
    {
        gif_test::Layout s;
        s.screen_width = 40;
        s.screen_height = 30;
        s.global_table = rampTable(8);
        s.background = 6;
        gif_test::Frame f = frameOf(9, 7, 5, 1);
        f.left = 17;
        f.top = 20;
        s.frames.push_back(f);
        cases.push_back({"smaller than the screen", s});
    }
    {
        gif_test::Layout s;
        s.screen_width = 6;
        s.screen_height = 5;
        s.global_table = rampTable(4);
        gif_test::Frame f = frameOf(6, 5, 4, 1);
        s.frames.push_back(f);
        cases.push_back({"no table", s, true});
    }
    std::map<std::string, std::vector<u8>> pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = gif_test::build(c.layout);
        if (c.strip_table) {
            bytes[10] = char(bytes[10] & 0x7F);
            bytes.erase(13, 12);
        }
        const std::string p = put(std::string(c.name) + ".gif", bytes);
        expectReadAsGiflib(p);
        pictures[c.name] = readOurs(p).argb;
    }
    EXPECT_TRUE(pictures["interlaced"] == pictures["its twin"]);
    // No table: black, alpha 255.
    for (std::size_t i = 0; i < pictures["no table"].size(); i += 4)
        EXPECT_TRUE(pictures["no table"][i] == 255 && pictures["no table"][i + 1] == 0) << i;
}

// A file read twice through the same reader (the tile loop run again) gives
// the same pixels; the dispatch opens a GIF through this reader.
TEST_F(GifTest, APictureOpensFromAGifAndTheTileLoopRunsAgain) {
    gif_test::Layout s;
    s.screen_width = 150;
    s.screen_height = 140;
    s.global_table = rampTable(256);
    gif_test::Frame f = frameOf(150, 140, 256, 9);
    s.frames.push_back(f);
    const std::string p = put("big.gif", gif_test::build(s));
    const gif_test::Decoded want = gif_test::decode(p);
    VL_PATH path(p.c_str());
    GIF_RASTER_FILE gif(&path);
    for (int run = 0; run < 2; ++run) {
        VL_PATH vtl(pathText("pic" + std::to_string(run) + ".vtl").c_str());
        PICTURE picture(&vtl, 0.0);
        Boolean ok = FALSE;
        picture.create(&gif, FALSE, &ok);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(ok);
        int w = 0, h = 0;
        EXPECT_TRUE(pixelsOf(picture.viewFullStore(), RGBA8, &w, &h) == want.argb);
        EXPECT_EQ(w, 150);
        EXPECT_EQ(h, 140);
        gif.finish();
    }
}

// The dispatch gives GIF files (kind 15) to this reader: a picture opened
// through it shows the host colour in the transparent entry, which no
// generic reader does.
TEST_F(GifTest, TheDispatchOpensGifFilesThroughThisReader) {
    RGB_COLOR host;
    host.setRGB(0.0f, 1.0f, 0.0f);
    session_->setHostBgColor(&host);
    gif_test::Layout s;
    s.screen_width = 7;
    s.screen_height = 2;
    s.global_table = rampTable(8);
    gif_test::Frame f;
    f.width = 7;
    f.height = 2;
    f.indices = {0, 1, 2, 3, 4, 5, 6, 5, 5, 5, 5, 5, 5, 5};
    f.transparent = 5;
    s.frames.push_back(f);
    const std::string p = put("dispatch.gif", gif_test::build(s));
    VL_PATH path(p.c_str());
    FOREIGN_RASTER_FILE* reader = nullptr;
    theCustomFileSelect().getForeignFile(&path, 15, &reader, 1, 1);
    ASSERT_NO_FAILURE();
    std::unique_ptr<FOREIGN_RASTER_FILE> owned(reader);
    ASSERT_NE(dynamic_cast<GIF_RASTER_FILE*>(reader), nullptr);
    VL_PATH vtl(pathText("dispatch.vtl").c_str());
    PICTURE picture(&vtl, 0.0);
    Boolean ok = FALSE;
    picture.create(reader, FALSE, &ok);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(ok);
    int w = 0, h = 0;
    const std::vector<u8> got = pixelsOf(picture.viewFullStore(), RGBA8, &w, &h);
    const std::vector<u8> ramp = rampTable(8);
    for (std::size_t i = 0; i < f.indices.size(); ++i) {
        const int index = f.indices[i];
        const std::vector<u8> want = index == 5 ? std::vector<u8>{255, 0, 255, 0}
                                                : std::vector<u8>{255, ramp[3 * index], ramp[3 * index + 1],
                                                                  ramp[3 * index + 2]};
        EXPECT_EQ(std::vector<u8>(got.begin() + 4 * i, got.begin() + 4 * i + 4), want) << i;
    }
    session_->setHostBgColor(nullptr);
}

// Files made by giflib's tools, GraphicsMagick and ImageMagick open
// pixel-exact against giflib's decode.
TEST_F(GifTest, FilesOfOtherMakersReadAsGiflibDecodesThem) {
    const int w = 61, h = 47;
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::string rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const u8 v[3] = {u8(x * 4), u8(y * 5), u8((x * y) % 256)};
            rgb.append(reinterpret_cast<const char*>(v), 3);
        }
    const std::string source_ppm = put("source.ppm", ppm + rgb);
    const std::string source_rgb = put("source.rgb", rgb);
    const std::string dir = folder_.path();
    const struct {
        const char* name;
        std::string command;
    } makers[] = {
        {"gif2rgb", "gif2rgb -c 8 -1 -s " + std::to_string(w) + " " + std::to_string(h) + " " + source_rgb + " > " +
                        dir + "/gif2rgb.gif 2>/dev/null"},
        {"gm", "gm convert " + source_ppm + " " + dir + "/gm.gif"},
        {"gm interlaced", "gm convert -interlace Line " + source_ppm + " " + dir + "/gm_interlaced.gif"},
        {"convert", "convert " + source_ppm + " " + dir + "/convert.gif"},
        {"convert 16 colours", "convert " + source_ppm + " -colors 16 " + dir + "/convert16.gif"},
    };
    const char* files[] = {"gif2rgb.gif", "gm.gif", "gm_interlaced.gif", "convert.gif", "convert16.gif"};
    for (std::size_t i = 0; i < std::size(makers); ++i) {
        SCOPED_TRACE(makers[i].name);
        ASSERT_EQ(std::system(makers[i].command.c_str()), 0);
        expectReadAsGiflib(dir + "/" + files[i]);
    }
}

// Hostile files are refused with -3706, -3707 or 4044, and a refusal takes
// no memory in proportion to what the file claims.
TEST_F(GifTest, HostileFilesAreRefusedWithinTheMemoryLimit) {
    gif_test::Layout s;
    s.screen_width = 64;
    s.screen_height = 64;
    s.global_table = rampTable(256);
    s.frames.push_back(frameOf(64, 64, 256, 4));
    const std::string good = gif_test::build(s);
    const gif_test::Walk w = gif_test::walk(good);
    const std::size_t image_at = w.blocks.back().at;
    const auto withScreen = [&](int sw, int sh) {
        std::string b = good;
        b[6] = char(sw & 0xFF), b[7] = char(sw >> 8), b[8] = char(sh & 0xFF), b[9] = char(sh >> 8);
        return b;
    };
    const auto withImage = [&](int iw, int ih) {
        std::string b = good;
        b[image_at + 5] = char(iw & 0xFF), b[image_at + 6] = char(iw >> 8);
        b[image_at + 7] = char(ih & 0xFF), b[image_at + 8] = char(ih >> 8);
        return b;
    };
    // LZW data (code size 8) that is garbage: a clear, then codes far past
    // the next free code.
    std::string garbage = good.substr(0, image_at + 10);
    garbage += char(8);
    garbage += std::string("\x08\x00\x01\xff\xff\xff\xff\xff\xff", 9) + std::string(1, '\0') + ";";
    // Circular codes: a clear, then the code the next entry would get
    // before any entry exists.
    std::string circular = good.substr(0, image_at + 10);
    circular += char(2);
    circular += std::string("\x02\x34\x06", 3) + std::string(1, '\0') + ";";
    const struct {
        const char* name;
        std::string bytes;
        std::vector<Status_Code> codes;  // 0: refused as unsupported
    } cases[] = {
        {"huge screen", withScreen(65535, 65535), {CFILEIO_TOO_LARGE}},
        {"huge image", withImage(65535, 40000), {CFILEIO_TOO_LARGE}},
        {"truncated header", good.substr(0, 20), {CFILEIO_DAMAGED}},
        {"truncated data", good.substr(0, good.size() / 2), {CFILEIO_DAMAGED}},
        {"lzw garbage", garbage, {CFILEIO_DAMAGED}},
        {"circular codes", circular, {CFILEIO_DAMAGED}},
        {"only a signature", "GIF89a", {0}},
    };
    const long before = hostile::peakResidentKiB();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        const GifRead got = readOurs(put("hostile.gif", c.bytes));
        EXPECT_TRUE(got.argb.empty());
        EXPECT_FALSE(got.code == 0 && got.valid);
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), got.code), c.codes.end()) << got.code;
        if (got.code == 0) {
            EXPECT_EQ(messages_, std::vector<std::string>{UNSUPPORTED_TEXT});
        }
    }
    EXPECT_LT(hostile::peakResidentKiB() - before, 64 * 1024);
}

// ---- writing --------------------------------------------------------------------------------------

std::vector<u8> argbOfRgb(const std::vector<std::array<u8, 3>>& rgb) {
    std::vector<u8> out;
    for (const auto& p : rgb) out.insert(out.end(), {255, p[0], p[1], p[2]});
    return out;
}

// One pixel: code size 2, a global table of 4 entries, the stream clear,
// pixel, end; the entry used by the one white pixel is white (the mean of
// its pixels).
TEST_F(GifTest, OnePixelWritesCodeSizeTwoAndClearPixelEnd) {
    StorePtr store = storeOf(1, 1, RGBA8, argbOfRgb({{255, 255, 255}}));
    const std::string file = readFileBytes(writeOurs("one.gif", store.get()));
    const gif_test::Walk w = gif_test::walk(file);
    ASSERT_EQ(w.header.substr(0, 6), "GIF87a");
    EXPECT_EQ(gif_test::le16(w.header, 6), 1);
    EXPECT_EQ(gif_test::le16(w.header, 8), 1);
    EXPECT_EQ(u8(w.header[10]), 0x80 | (1 << 4) | 1);
    EXPECT_EQ(u8(w.header[11]), 0);
    EXPECT_EQ(u8(w.header[12]), 0);
    ASSERT_EQ(w.global_table.size(), 12u);
    ASSERT_EQ(w.blocks.size(), 1u);
    const gif_test::Block& image = w.blocks[0];
    EXPECT_EQ(image.kind, 0x2C);
    EXPECT_EQ(image.descriptor, std::string("\0\0\0\0\x01\0\x01\0\0", 9));
    EXPECT_EQ(image.code_size, 2);
    const std::vector<int> codes = gif_test::lzwCodes(image);
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[0], 4);
    EXPECT_EQ(codes[2], 5);
    const int index = codes[1];
    ASSERT_LT(index, 4);
    EXPECT_EQ(w.global_table.substr(3 * index, 3), "\xff\xff\xff");
    EXPECT_TRUE(w.trailer);
    EXPECT_EQ(file.back(), ';');
}

// A store of a type the foreign-file base does not write (plain grey
// without alpha) is refused and leaves no file.
TEST_F(GifTest, AStoreOfAnotherTypeIsRefusedAndWritesNothing) {
    StorePtr grey = storeOf(4, 3, GRAY8, std::vector<u8>(12, 200));
    const std::string p = pathText("grey.gif");
    VL_PATH path(p.c_str());
    GIF_RASTER_FILE gif(&path);
    EXPORT_OPTIONS settings;
    gif.create(grey.get(), &settings);
    EXPECT_EQ(takeCode(), FOREIGN_UNKNOWN_PIXEL_TYPE);
    EXPECT_FALSE(fileExists(p));
}

// Grey, grey with alpha and CMYK stores are written through RGB as the
// foreign-file base writes them (the grey byte three times, CMYK by its RGB
// conversion; alpha dropped): with at most 200 colours the table holds them
// exactly, and giflib, ImageMagick and our reader read each pixel's colour.
TEST_F(GifTest, GreyAndCmykStoresWriteTheirColoursThroughRgb) {
    const int w = 40, h = 30, n = w * h;
    std::vector<u8> grey, grey_alpha, cmyk;
    std::vector<u8> grey_rgb, cmyk_rgb;
    for (int i = 0; i < n; ++i) {
        // 30 greys 8 levels apart (the palette builder tells them apart).
        const u8 level = static_cast<u8>((i * 7 + i / w) % 30 * 8 + 10);
        grey.insert(grey.end(), {255, level});
        grey_rgb.insert(grey_rgb.end(), {255, level, level, level});
        // The same greys under alphas at least as high (premultiplied).
        const u8 alpha = static_cast<u8>(i % 3 == 0 ? 255 : std::max<int>(level, 160 + i % 90));
        grey_alpha.insert(grey_alpha.end(), {alpha, level});
        const int c = (i * 11 + i / w) % 150;
        const u8 ink[4] = {u8(c % 5 * 60), u8(c / 5 % 5 * 55), u8(c / 25 % 3 * 100), u8(c / 75 * 90)};
        cmyk.insert(cmyk.end(), {255, ink[0], ink[1], ink[2], ink[3]});
        u8 rgb[3];
        cmykToRgbStraight(ink[0], ink[1], ink[2], ink[3], rgb);
        cmyk_rgb.insert(cmyk_rgb.end(), {255, rgb[0], rgb[1], rgb[2]});
    }
    const struct {
        const char* name;
        Otype type;
        const std::vector<u8>* pixels;
        const std::vector<u8>* expected;
    } cases[] = {{"grey", GRAYA8, &grey, &grey_rgb},
                 {"grey_alpha", GRAYA8, &grey_alpha, &grey_rgb},
                 {"cmyk", CMYKA8, &cmyk, &cmyk_rgb}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorePtr store = storeOf(w, h, c.type, *c.pixels);
        const std::string p = writeOurs(std::string(c.name) + ".gif", store.get());
        ASSERT_NO_FAILURE();
        const gif_test::Decoded giflib = gif_test::decode(p);
        ASSERT_TRUE(giflib.ok);
        EXPECT_TRUE(giflib.argb == *c.expected);
        EXPECT_TRUE(readOurs(p).argb == *c.expected);
        if (!image_tools::haveTool("convert")) continue;
        const std::string ppm = p + ".ppm";
        ASSERT_EQ(std::system(("convert " + p + " " + ppm).c_str()), 0);
        const std::string bytes = readFileBytes(ppm);
        const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        ASSERT_EQ(bytes.substr(0, head.size()), head);
        std::vector<u8> back;
        for (std::size_t i = head.size(); i + 2 < bytes.size(); i += 3)
            back.insert(back.end(), {255, u8(bytes[i]), u8(bytes[i + 1]), u8(bytes[i + 2])});
        EXPECT_TRUE(back == *c.expected);
    }
}

// 300 x 300 random pixels at 256 colours: giflib reads the file back; every
// entry is the mean colour of the pixels mapped to it; our reader reads what
// giflib reads; the data's sub-blocks are giflib's 255 bytes.
TEST_F(GifTest, RandomPixelsReadBackToTheirTableColours) {
    const int w = 300, h = 300;
    const std::vector<u8> pixels = opaquePixels(std::size_t(w) * h, 11);
    StorePtr store = storeOf(w, h, RGBA8, pixels);
    const std::string p = writeOurs("random.gif", store.get());
    const std::string file = readFileBytes(p);
    const gif_test::Walk walk = gif_test::walk(file);
    ASSERT_EQ(walk.blocks.size(), 1u);
    const auto& blocks = walk.blocks[0].sub_blocks;
    ASSERT_GT(blocks.size(), 2u);
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) ASSERT_EQ(blocks[i].size(), 255u) << i;
    EXPECT_EQ(walk.blocks[0].code_size, 8);
    EXPECT_EQ(walk.global_table.size(), 768u);

    int error = 0;
    GifFileType* gif = DGifOpenFileName(p.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 1);
    std::vector<std::array<std::uint64_t, 4>> sums(256, {0, 0, 0, 0});
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        const int index = gif->SavedImages[0].RasterBits[i];
        for (int c = 0; c < 3; ++c) sums[index][c] += pixels[4 * i + 1 + c];
        ++sums[index][3];
    }
    int used = 0;
    for (int j = 0; j < 256; ++j) {
        const GifColorType& e = gif->SColorMap->Colors[j];
        if (!sums[j][3]) {
            EXPECT_TRUE(e.Red == 0 && e.Green == 0 && e.Blue == 0) << j;
            continue;
        }
        ++used;
        EXPECT_EQ(e.Red, sums[j][0] / sums[j][3]) << j;
        EXPECT_EQ(e.Green, sums[j][1] / sums[j][3]) << j;
        EXPECT_EQ(e.Blue, sums[j][2] / sums[j][3]) << j;
    }
    EXPECT_GT(used, 200);
    DGifCloseFile(gif, &error);
    expectReadAsGiflib(p);
}

// Pictures of at most 256 exact colours come back exact through giflib,
// GraphicsMagick and ImageMagick, interlaced or not.
TEST_F(GifTest, OtherReadersReadOurFilesToTheSameColours) {
    const int w = 45, h = 38;
    std::vector<std::array<u8, 3>> rgb;
    for (int i = 0; i < w * h; ++i) {
        const int c = (i * 13 + i / w) % 200;  // 200 colours, each in a cell of its own
        rgb.push_back({u8((c % 8) * 32 + 4), u8((c / 8 % 8) * 32 + 9), u8((c / 64) * 32 + 17)});
    }
    const std::vector<u8> pixels = argbOfRgb(rgb);
    StorePtr store = storeOf(w, h, RGBA8, pixels);
    for (const std::uint8_t interlace : {0, 1}) {
        SCOPED_TRACE(int(interlace));
        EXPORT_OPTIONS settings;
        settings.interlace = interlace;
        const std::string p = writeOurs("exact" + std::to_string(interlace) + ".gif", store.get(), settings);
        ASSERT_NO_FAILURE();
        const gif_test::Decoded giflib = gif_test::decode(p);
        ASSERT_TRUE(giflib.ok);
        EXPECT_TRUE(giflib.argb == pixels);
        EXPECT_TRUE(readOurs(p).argb == pixels);
        for (const char* tool : {"gm convert", "convert"}) {
            SCOPED_TRACE(tool);
            const std::string ppm = p + ".ppm";
            ASSERT_EQ(std::system((std::string(tool) + " " + p + " " + ppm).c_str()), 0);
            const std::string bytes = readFileBytes(ppm);
            const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
            ASSERT_EQ(bytes.substr(0, head.size()), head);
            std::vector<u8> back;
            for (std::size_t i = head.size(); i + 2 < bytes.size(); i += 3)
                back.insert(back.end(), {255, u8(bytes[i]), u8(bytes[i + 1]), u8(bytes[i + 2])});
            EXPECT_TRUE(back == pixels);
        }
    }
}

// Transparency: 255 colours become 256 (256 stays), the header says
// "GIF89a", pixels of the transparent colour take the transparent index,
// which is the background index and the graphic control extension's.
TEST_F(GifTest, TransparencyReservesTheIndexAndMarksTheBackground) {
    GIF_RASTER_FILE::setTransparentColor(10, 250, 20, 255);
    const int w = 20, h = 10;
    std::vector<std::array<u8, 3>> rgb;
    for (int i = 0; i < w * h; ++i)
        rgb.push_back(i % 3 == 0 ? std::array<u8, 3>{10, 250, 20} : std::array<u8, 3>{u8(i), u8(100 + i % 50), 77});
    StorePtr store = storeOf(w, h, RGBA8, argbOfRgb(rgb));
    for (const int count : {255, 256}) {
        SCOPED_TRACE(count);
        EXPORT_OPTIONS settings;
        settings.transparency = 1;
        settings.colour_count = count;
        const std::string p = writeOurs("transparent.gif", store.get(), settings);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(last_count_, 256);
        const std::string file = readFileBytes(p);
        const gif_test::Walk walk = gif_test::walk(file);
        EXPECT_EQ(walk.header.substr(0, 6), "GIF89a");
        ASSERT_EQ(walk.blocks.size(), 2u);
        const gif_test::Block& control = walk.blocks[0];
        ASSERT_EQ(control.label, 0xF9);
        ASSERT_EQ(control.sub_blocks.size(), 1u);
        const std::string& c = control.sub_blocks[0];
        EXPECT_EQ(u8(c[0]), (1 << 2) | 1);
        const int transparent = u8(c[3]);
        EXPECT_EQ(u8(walk.header[11]), transparent);
        int error = 0;
        GifFileType* gif = DGifOpenFileName(p.c_str(), &error);
        ASSERT_NE(gif, nullptr);
        ASSERT_EQ(DGifSlurp(gif), GIF_OK);
        for (int i = 0; i < w * h; ++i)
            EXPECT_EQ(gif->SavedImages[0].RasterBits[i] == transparent, i % 3 == 0) << i;
        DGifCloseFile(gif, &error);
    }
}

// ---- animation ------------------------------------------------------------------------------------

struct FrameList {
    std::vector<StorePtr> stores;
    std::unique_ptr<PIX_STORE_LIST> list;
};

// Frames of w x h; frame n differs from frame n - 1 where changed[n] says so
// (a 3 x 2 block at a place of its own).
FrameList frameList(int w, int h, const std::vector<bool>& changed) {
    FrameList out;
    out.list = std::make_unique<PIX_STORE_LIST>(PIX_STORE_LIST::transient());
    std::vector<std::array<u8, 3>> rgb(std::size_t(w) * h, {40, 80, 120});
    for (std::size_t n = 0; n < changed.size(); ++n) {
        if (changed[n])
            for (int y = 1; y < 3; ++y)
                for (int x = 0; x < 3; ++x) rgb[std::size_t(y) * w + (2 * n + x) % w] = {u8(200 - 20 * n), 10, u8(n * 30)};
        out.stores.push_back(storeOf(w, h, RGBA8, argbOfRgb(rgb)));
        out.list->addAtEnd(out.stores.back().get());
    }
    return out;
}

struct WrittenFrame {
    int delay = 0;
    int disposal = 0;
    std::string descriptor;
};

std::vector<WrittenFrame> framesOf(const gif_test::Walk& walk) {
    std::vector<WrittenFrame> out;
    int delay = -1, disposal = 0;
    for (const gif_test::Block& b : walk.blocks) {
        if (b.kind == 0x21 && b.label == 0xF9) {
            delay = gif_test::le16(b.sub_blocks[0], 1);
            disposal = (u8(b.sub_blocks[0][0]) >> 2) & 7;
        } else if (b.kind == 0x2C) {
            out.push_back({delay, disposal, b.descriptor});
            delay = -1;
        }
    }
    return out;
}

TEST_F(GifTest, PlayCountsWriteTheLoopExtension) {
    FrameList frames = frameList(12, 6, {true, true});
    const struct {
        int play_count;
        const char* identifier;
        int count;
    } cases[] = {{1, "NETSCAPE2.1", 1}, {3, "NETSCAPE2.0", 2}, {0, "NETSCAPE2.0", 65535}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.play_count);
        GIF_ANIMATION_REQUEST request;
        request.play_count = c.play_count;
        request.frame_stores = frames.list.get();
        GIF_RASTER_FILE::setAnimationRequest(&request);
        const std::string file = readFileBytes(writeOurs("loop.gif", frames.stores[0].get()));
        ASSERT_NO_FAILURE();
        const gif_test::Walk walk = gif_test::walk(file);
        EXPECT_EQ(walk.header.substr(0, 6), "GIF89a");
        ASSERT_FALSE(walk.blocks.empty());
        const gif_test::Block& loop = walk.blocks[0];
        EXPECT_EQ(loop.kind, 0x21);
        EXPECT_EQ(loop.label, 0xFF);
        ASSERT_EQ(loop.sub_blocks.size(), 2u);
        EXPECT_EQ(loop.sub_blocks[0], c.identifier);
        EXPECT_EQ(loop.sub_blocks[1].size(), 3u);
        EXPECT_EQ(loop.sub_blocks[1][0], 1);
        EXPECT_EQ(gif_test::le16(loop.sub_blocks[1], 1), c.count);
        // 19 bytes in all.
        EXPECT_EQ(walk.blocks[1].at - loop.at, 19u);
    }
}

// Frame rates give delays of trunc(100 / rate); the last frame of the range
// stays for the loop pause.
TEST_F(GifTest, FrameRatesGiveDelaysAndTheLastFrameTheLoopPause) {
    FrameList frames = frameList(12, 6, {true, true, true});
    const struct {
        int rate;
        int delay;
    } cases[] = {{10, 10}, {3, 33}, {0, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        GIF_ANIMATION_REQUEST request;
        request.frames_per_second = c.rate;
        request.loop_pause = 2;
        request.frame_stores = frames.list.get();
        GIF_RASTER_FILE::setAnimationRequest(&request);
        const std::string p = writeOurs("rate.gif", frames.stores[0].get());
        ASSERT_NO_FAILURE();
        const std::vector<WrittenFrame> written = framesOf(gif_test::walk(readFileBytes(p)));
        ASSERT_EQ(written.size(), 3u);
        EXPECT_EQ(written[0].delay, c.delay);
        EXPECT_EQ(written[1].delay, c.delay);
        EXPECT_EQ(written[2].delay, 200);
    }
}

// Six frames, 1 to 3 equal to frame 0, 4 and 5 each changed: frame 0 stays
// for d + 3 (d + 4), frames 1 to 3 are not written, frame 4 gets d and frame
// 5 the loop pause. Each frame written covers only what changed, and giflib
// reads every frame's pixels.
TEST_F(GifTest, TheSixFrameExample) {
    FrameList frames = frameList(16, 8, {true, false, false, false, true, true});
    GIF_ANIMATION_REQUEST request;
    request.frames_per_second = 10;
    request.loop_pause = 3;
    request.first_frame = 0;
    request.last_frame = 5;
    request.frame_stores = frames.list.get();
    GIF_RASTER_FILE::setAnimationRequest(&request);
    const std::string p = writeOurs("six.gif", frames.stores[0].get());
    ASSERT_NO_FAILURE();
    const std::vector<WrittenFrame> written = framesOf(gif_test::walk(readFileBytes(p)));
    ASSERT_EQ(written.size(), 3u);
    const int d = 10;
    EXPECT_EQ(written[0].delay, d + 3 * (d + 4));
    EXPECT_EQ(written[1].delay, d);
    EXPECT_EQ(written[2].delay, 300);
    // Frame 0 whole; frame 4 the box of its block (columns 8 to 10, rows 1
    // and 2), frame 5 its own (10 to 12).
    EXPECT_EQ(written[0].descriptor.substr(0, 8), std::string("\0\0\0\0\x10\0\x08\0", 8));
    EXPECT_EQ(written[1].descriptor.substr(0, 8), std::string("\x08\0\x01\0\x03\0\x02\0", 8));
    EXPECT_EQ(written[2].descriptor.substr(0, 8), std::string("\x0a\0\x01\0\x03\0\x02\0", 8));
    for (const WrittenFrame& f : written) EXPECT_EQ(u8(f.descriptor[8]) & 0x80, 0x80);  // local tables
    // giflib composes the frames back into the last one.
    int error = 0;
    GifFileType* gif = DGifOpenFileName(p.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 3);
    std::vector<u8> screen(16 * 8 * 4, 0);
    for (int n = 0; n < gif->ImageCount; ++n) {
        const SavedImage& image = gif->SavedImages[n];
        const ColorMapObject* map = image.ImageDesc.ColorMap;
        for (int y = 0; y < image.ImageDesc.Height; ++y)
            for (int x = 0; x < image.ImageDesc.Width; ++x) {
                const GifColorType& e = map->Colors[image.RasterBits[y * image.ImageDesc.Width + x]];
                u8* out = &screen[((image.ImageDesc.Top + y) * 16 + image.ImageDesc.Left + x) * 4];
                out[0] = 255, out[1] = e.Red, out[2] = e.Green, out[3] = e.Blue;
            }
    }
    DGifCloseFile(gif, &error);
    int sw = 0, sh = 0;
    EXPECT_TRUE(screen == pixelsOf(frames.stores[5].get(), RGBA8, &sw, &sh));
    // The table built for the list stays shared.
    EXPECT_NE(GIF_RASTER_FILE::viewSharedColorTable(), nullptr);
}

// A shared table is used as given; the fixed palette is the 6 x 6 x 6 cube.
TEST_F(GifTest, TheSharedTableAndTheFixedPaletteAreUsed) {
    StorePtr store = storeOf(8, 4, RGBA8, opaquePixels(32, 3));
    auto* shared = new INDEX_COLOR_TABLE(FALSE);
    GIF_RASTER_FILE::setIndexColorTable(store.get(), &shared, 4, nullptr, FALSE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(shared, nullptr);
    GIF_RASTER_FILE::adoptSharedColorTable(shared);
    const gif_test::Walk walk = gif_test::walk(readFileBytes(writeOurs("shared.gif", store.get())));
    // Four colours and the first trailing black entry: 8 entries.
    EXPECT_EQ(u8(walk.header[10]) & 7, 2);
    GIF_RASTER_FILE::adoptSharedColorTable(nullptr);
    GIF_RASTER_FILE::setFixedPalette(TRUE);
    StorePtr cube_store = storeOf(6, 1, RGBA8, argbOfRgb({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0},
                                                        {0, 0, 255}, {51, 102, 153}}));
    const std::string p = writeOurs("cube.gif", cube_store.get());
    ASSERT_NO_FAILURE();
    const gif_test::Decoded back = gif_test::decode(p);
    ASSERT_TRUE(back.ok);
    int w = 0, h = 0;
    EXPECT_TRUE(back.argb == pixelsOf(cube_store.get(), RGBA8, &w, &h));
}

}  // namespace
