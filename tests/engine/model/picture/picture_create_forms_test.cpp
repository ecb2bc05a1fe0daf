// A picture on a file of its own made from a pixel store and from a
// pattern: the pixels of both stores and of the thumbnail, read back, against
// pixels typed here.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/pix_store.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

namespace {

using Pixel = std::vector<std::uint8_t>;

// w x h pixels, pixel (x, y) the palette's entry (x + y) mod its size.
std::vector<std::uint8_t> paletteImage(int w, int h, const std::vector<Pixel>& palette) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Pixel& p = palette[static_cast<std::size_t>(x + y) % palette.size()];
            out.insert(out.end(), p.begin(), p.end());
        }
    return out;
}

// The stores of a picture file keep the colour bytes of each pixel only:
// read back, every alpha is 255 and the colour bytes are those given.
std::vector<std::uint8_t> opaque(std::vector<std::uint8_t> pixels, Otype type) {
    for (std::size_t i = 0; i < pixels.size(); i += static_cast<std::size_t>(pixBytesPerPixel[type])) pixels[i] = 255;
    return pixels;
}

}  // namespace

class PictureFormsTest : public SessionScratchTest {
protected:
    std::string pathText(const std::string& name) { return folder_ / name; }

    TempFolder folder_;
};

// The pixel-store form for each source type and each target (0: the
// source's type): the full and the current store hold the source's pixels
// converted (opaque: the file keeps colour bytes), in the source's size and
// resolution, and the thumbnail (300 x 100 -> 100 x 34, every third pixel of
// every third row, alphas kept) holds them too.
TEST_F(PictureFormsTest, APictureFromAStoreHoldsItsPixelsConverted) {
    // The same four colours in each type: transparent, white, black at half
    // opacity, and a type's own colour with its pinned conversions.
    struct TYPE_PIXELS {
        Otype type;
        std::vector<Pixel> palette;
    };
    const std::vector<TYPE_PIXELS> sources = {
        {RGBA8, {{0, 0, 0, 0}, {255, 255, 255, 255}, {128, 0, 0, 0}, {255, 255, 0, 0}}},
        {GRAYA8, {{0, 0}, {255, 255}, {128, 0}, {255, 128}}},
        {CMYKA8, {{0, 0, 0, 0, 0}, {255, 0, 0, 0, 0}, {255, 0, 0, 0, 255}, {255, 255, 0, 0, 0}}},
    };
    struct CASE {
        Otype from, to;
        std::vector<Pixel> want;  // in the target type
    };
    const std::vector<CASE> cases = {
        {RGBA8, 0, sources[0].palette},
        {RGBA8, RGBA8, sources[0].palette},
        {RGBA8, GRAYA8, {{0, 0}, {255, 255}, {128, 0}, {255, 76}}},
        {RGBA8, CMYKA8, {{0, 0, 0, 0, 0}, {255, 0, 0, 0, 0}, {128, 1, 1, 1, 127}}},
        {GRAYA8, 0, sources[1].palette},
        {GRAYA8, RGBA8, {{0, 0, 0, 0}, {255, 255, 255, 255}, {128, 0, 0, 0}, {255, 128, 128, 128}}},
        {GRAYA8, CMYKA8, {{0, 0, 0, 0, 0}, {255, 0, 0, 0, 0}, {128, 1, 1, 1, 127}}},
        {CMYKA8, 0, sources[2].palette},
        {CMYKA8, RGBA8, {{0, 0, 0, 0}, {255, 254, 254, 254}, {255, 33, 24, 15}, {255, 0, 160, 221}}},
        {CMYKA8, GRAYA8, {{0, 0}, {255, 255}, {255, 0}}},
    };
    const int w = 300, h = 100;
    int n = 0;
    for (const CASE& c : cases) {
        const Otype to = c.to == 0 ? c.from : c.to;
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        const TYPE_PIXELS& source_pixels = c.from == RGBA8 ? sources[0] : c.from == GRAYA8 ? sources[1] : sources[2];
        // Colours the table gives no pinned value for are left out of it:
        // the image uses the first want.size() entries of the palette.
        const std::vector<Pixel> palette(source_pixels.palette.begin(),
                                         source_pixels.palette.begin() + static_cast<long>(c.want.size()));
        StorePtr source = storeOf(w, h, c.from, paletteImage(w, h, palette));
        source->setResolution(150.0f);
        ASSERT_NO_FAILURE();

        const std::string text = pathText("store" + std::to_string(n++) + ".vtl");
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.create(source.get(), c.to);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(picture.isOpen());
        EXPECT_EQ(picture.viewPixelType(), to);
        PIX_STORE* full = picture.viewFullStore();
        PIX_STORE* current = picture.viewCurrentStore();
        ASSERT_NE(full, nullptr);
        ASSERT_NE(current, nullptr);
        float resolution = 0.0f;
        full->viewResolution(&resolution);
        EXPECT_EQ(resolution, 150.0f);
        const std::vector<std::uint8_t> want = opaque(paletteImage(w, h, c.want), to);
        for (PIX_STORE* store : {full, current}) {
            EXPECT_EQ(store->pixelType(), to);
            int sw = 0, sh = 0;
            EXPECT_EQ(pixelsOf(store, to, &sw, &sh), want);
            EXPECT_EQ(sw, w);
            EXPECT_EQ(sh, h);
        }
        PIX_STORE* thumbnail = nullptr;
        picture._viewThumbNail(&thumbnail);
        ASSERT_NE(thumbnail, nullptr);
        int tw = 0, th = 0;
        const std::vector<std::uint8_t> thumb = pixelsOf(thumbnail, to, &tw, &th);
        ASSERT_EQ(tw, 100);
        ASSERT_EQ(th, 34);
        std::vector<std::uint8_t> want_thumb;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                const Pixel& p = c.want[static_cast<std::size_t>(3 * x + 3 * y) % c.want.size()];
                want_thumb.insert(want_thumb.end(), p.begin(), p.end());
            }
        EXPECT_EQ(thumb, want_thumb);
        ASSERT_NO_FAILURE();
    }
}

// The pattern form repeats the pattern over the picture from its top-left
// corner whatever the two sizes (smaller, the same, larger: cut), in the
// pattern's type at 72 dots per inch (colour bytes as they are); the current
// store and the thumbnail (alphas kept) hold the same pixels.
TEST_F(PictureFormsTest, APictureFromAPatternRepeatsIt) {
    struct CASE {
        int pattern_w, pattern_h;
        Otype type;
    };
    const int w = 40, h = 24;
    int n = 0;
    for (const CASE& c : {CASE{7, 5, RGBA8}, CASE{40, 24, RGBA8}, CASE{50, 30, GRAYA8}, CASE{1, 1, CMYKA8},
                          CASE{16, 3, GRAYA8}}) {
        SCOPED_TRACE(std::to_string(c.pattern_w) + " x " + std::to_string(c.pattern_h));
        const int b = pixBytesPerPixel[c.type];
        // Premultiplied pixels: every colour byte at most the alpha.
        std::vector<std::uint8_t> pattern_bytes = randomBytes(static_cast<std::size_t>(c.pattern_w * c.pattern_h * b),
                                                              static_cast<unsigned>(11 + n));
        for (std::size_t i = 0; i < pattern_bytes.size(); i += static_cast<std::size_t>(b))
            for (int k = 1; k < b; ++k)
                pattern_bytes[i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(
                    pattern_bytes[i + static_cast<std::size_t>(k)] % (pattern_bytes[i] + 1));
        StorePtr pattern = storeOf(c.pattern_w, c.pattern_h, c.type, pattern_bytes);
        pattern->setResolution(300.0f);
        ASSERT_NO_FAILURE();
        std::vector<std::uint8_t> want;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto at = pattern_bytes.begin() + ((y % c.pattern_h) * c.pattern_w + x % c.pattern_w) * b;
                want.insert(want.end(), at, at + b);
            }

        const std::string text = pathText("pattern" + std::to_string(n++) + ".vtl");
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.create(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), pattern.get());
        ASSERT_NO_FAILURE();
        PIX_STORE* thumbnail = nullptr;
        picture._viewThumbNail(&thumbnail);
        for (PIX_STORE* store : {picture.viewFullStore(), picture.viewCurrentStore(), thumbnail}) {
            ASSERT_NE(store, nullptr);
            EXPECT_EQ(store->pixelType(), c.type);
            int sw = 0, sh = 0;
            // The thumbnail is no store of the file: it keeps the alphas.
            EXPECT_EQ(pixelsOf(store, c.type, &sw, &sh), store == thumbnail ? want : opaque(want, c.type));
            EXPECT_EQ(sw, w);
            EXPECT_EQ(sh, h);
        }
        float resolution = 0.0f;
        picture.viewFullStore()->viewResolution(&resolution);
        EXPECT_EQ(resolution, 72.0f);
        ASSERT_NO_FAILURE();
    }
}

// A picture too large for its file is refused before a byte is written,
// from a pattern as from a store.
TEST_F(PictureFormsTest, AStoreOrPatternTooLargeIsRefused) {
    StorePtr pattern = storeOf(4, 4, RGBA8, std::vector<std::uint8_t>(64, 255));
    const std::string text = pathText("large.vtl");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    picture.create(32768, 4, pattern.get());
    EXPECT_EQ(takeCode(), PICTURE_FILE_TOO_LARGE);
    EXPECT_FALSE(std::filesystem::exists(text));
    EXPECT_EQ(picture.viewFullStore(), nullptr);
}
