// Whole-store fills, buffer writes over several tiles, tile operations and
// the grey to ARGB copy, checked on the pixels of small simple stores.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/pixels/color/color.h"
#include "engine/pixels/kernels/pix_modify.h"
#include "engine/pixels/color/pix_types.h"
#include "scratch_store_test.h"

namespace {

using u8 = std::uint8_t;

// Fixture whose store() and colour() give each test a one-value background and a colour in one
// call. Stores go on the base's stores_ list; the fixture itself owns one colour at a time.
class PixStoreFillsTest : public ScratchStoreTest {
protected:
    void TearDown() override {
        // A test that asked for no colour leaves this null, and deleting null does nothing.
        delete colour_;
        ScratchStoreTest::TearDown();
    }
    // A store of w x h pixels all of whose bytes are the byte; unset for w 0.
    PIX_STORE* store(int w, int h, Otype type, std::uint32_t tw, std::uint32_t th, u8 byte) {
        // Width 0 gives a store with no size or pixels yet, as createRgbFromGray needs for its
        // target; the other arguments are then ignored.
        if (w == 0) return scratch();
        // This overload hides the base's store(), so the call has to name the base class.
        return ScratchStoreTest::store(w, h, type, tw, th,
                                         std::vector<u8>(static_cast<std::size_t>(w) * h * pixBytesPerPixel[type], byte));
    }
    // The colour returned lives until the next call or TearDown. Two calls inside one argument
    // list would leave the first pointer dangling.
    RGB_COLOR* colour(float r, float g, float b) {
        delete colour_;
        colour_ = new RGB_COLOR();
        colour_->setRGB(r, g, b);
        return colour_;
    }
    RGB_COLOR* colour_ = nullptr;
};

TEST_F(PixStoreFillsTest, FillWritesTheColourAtTheOpacityIntoEveryPixel) {
    // The expected alpha is the opacity times 255, rounded: 0.5 gives 127.5 and so 128.
    struct CASE {
        float opacity;
        u8 alpha;
    };
    for (const CASE& c : {CASE{0.5f, 128}, CASE{1.0f, 255}, CASE{0.0f, 0}}) {
        // 21 x 13 pixels in 8 x 8 tiles leave the last column and the last row of tiles 5 pixels
        // wide or high, so clipped tiles are filled too. A pixel left out would still show 7.
        PIX_STORE* target = store(21, 13, RGBA8, 8, 8, 7);
        target->fillWithColor(colour(1.0f, 0.0f, 1.0f), c.opacity);
        ASSERT_NO_FAILURE();
        const std::vector<u8> got = all(target, RGBA8);
        for (std::size_t i = 0; i < got.size(); i += 4) {
            // Byte 0 is the alpha, then red, green and blue. The colour is expected in full even
            // at opacity 0: the fill stores the opacity and does not blend with the old 7.
            ASSERT_EQ(got[i], c.alpha) << i;
            ASSERT_EQ(got[i + 1], 255);
            ASSERT_EQ(got[i + 2], 0);
            ASSERT_EQ(got[i + 3], 255);
        }
    }
    // Grey without alpha: the one byte takes the opacity.
    PIX_STORE* mask = store(9, 9, GRAY8, 4, 4, 7);
    // Black would give 0, so the 128 can only come from the opacity.
    mask->fillWithColor(colour(0.0f, 0.0f, 0.0f), 0.5f);
    EXPECT_EQ(all(mask, GRAY8), std::vector<u8>(81, 128));
}

TEST_F(PixStoreFillsTest, WriteBufferReplacesOrCompositesOverFourTiles) {
    // The box crosses the tile corner at (8, 8).
    const BBOX box(5, 5, 12, 12);
    // The same 64 pixels twice: four bytes each for the modes that take alpha, three for
    // WRITE_COLORS, which expects a buffer without alpha bytes.
    std::vector<u8> whole, colours;
    for (int i = 0; i < 64; ++i) {
        const u8 px[4] = {255, static_cast<u8>(i), static_cast<u8>(2 * i), 30};
        whole.insert(whole.end(), px, px + 4);
        colours.insert(colours.end(), px + 1, px + 4);
    }
    struct CASE {
        std::uint32_t opacity;
        std::int32_t mode;
    };
    const CASE cases[] = {{255, PIX_STORE::WRITE_WHOLE}, {255, PIX_STORE::WRITE_COLORS},
                          {255, PIX_STORE::WRITE_COMPOSITE}, {128, PIX_STORE::WRITE_WHOLE},
                          {128, PIX_STORE::WRITE_COMPOSITE}};
    for (const CASE& c : cases) {
        PIX_STORE* target = store(20, 20, RGBA8, 8, 8, 100);
        target->setOpacity(c.opacity);
        // The buffer's layout must match the mode, or the colours would be read at the wrong
        // stride.
        std::vector<u8>& buffer = c.mode == PIX_STORE::WRITE_COLORS ? colours : whole;
        target->writeBuffer(reinterpret_cast<char*>(buffer.data()), box, c.mode);
        ASSERT_NO_FAILURE();
        const std::vector<u8> got = all(target, RGBA8);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                const u8* p = &got[(y * 20 + x) * 4];
                const bool inside = y >= 5 && y <= 12 && x >= 5 && x <= 12;
                for (int k = 0; k < 4; ++k) {
                    int want = 100;
                    if (inside) {
                        // The box is 8 pixels wide, so pixel (8, 8) is number 3 * 8 + 3 = 27 of
                        // the block and holds 255, 27, 54, 30.
                        const int v = whole[((y - 5) * 8 + (x - 5)) * 4 + k];
                        if (c.opacity < 255) {
                            // Every source pixel has alpha 255, so its weight is 128 * 255 of
                            // 65025 (255 squared) and the old 100 gets the rest, rounded down. For
                            // v = 30: (979200 + 3238500) / 65025 = 64. The alpha byte blends the
                            // same way. The 128 is fixed here, so another opacity in the table
                            // needs this line changed.
                            want = (v * 128 * 255 + 100 * (65025 - 255 * 128)) / 65025;
                        } else if (c.mode == PIX_STORE::WRITE_COLORS && k == 0) {
                            want = 100;  // the alpha stays
                        } else {
                            // At opacity 255 compositing gives the same bytes as replacing,
                            // because the source pixels are opaque.
                            want = v;
                        }
                    }
                    ASSERT_EQ(p[k], want) << c.opacity << " mode " << c.mode << " at " << x << "," << y << " byte " << k;
                }
            }
        }
    }
    // An empty box writes nothing and reports nothing.
    PIX_STORE* target = store(20, 20, RGBA8, 8, 8, 100);
    // The null buffer holds the call to reading nothing when the box is empty.
    target->writeBuffer(nullptr, BBOX(), PIX_STORE::WRITE_WHOLE);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(all(target, RGBA8), std::vector<u8>(20 * 20 * 4, 100));
}

TEST_F(PixStoreFillsTest, WriteBufferWithAlphaSetsThePixelsAndTheirAlphaInOnePass) {
    // Pages freed dirty first, so that a page reused without zeros would show.
    delete store(40, 40, RGBA8, 8, 8, 0xEE);
    // The list still holds the store just deleted as its last entry; left there, it would be
    // deleted a second time at the end of the test.
    stores_.pop_back();
    struct CASE {
        Otype type;
        BBOX box;
        float opacity;
        int background;  // -1: a blank store
        std::uint32_t tile = 8;
    };
    // Whole store with whole tiles and a ragged edge, a box crossing tile
    // corners, a one-pixel box; grey without alpha keeps its bytes. Boxes
    // over rows of many tiles, and boxes past the store's ragged edge (whose
    // edge tiles take the copy and the alpha apart, the others together).
    const CASE cases[] = {{RGBA8, BBOX(0, 0, 20, 16), 1.0f, -1},  {RGBA8, BBOX(0, 0, 20, 16), 0.5f, 100},
                          {RGBA8, BBOX(3, 5, 19, 12), 0.25f, -1}, {RGBA8, BBOX(3, 5, 19, 12), 0.0f, 100},
                          {GRAYA8, BBOX(0, 0, 20, 16), 0.7f, -1}, {GRAYA8, BBOX(8, 8, 8, 8), 1.0f, 60},
                          {CMYKA8, BBOX(1, 0, 16, 15), 0.5f, -1}, {GRAY8, BBOX(0, 0, 20, 16), 0.5f, -1},
                          {GRAY8, BBOX(2, 9, 14, 16), 0.5f, 30},  {RGBA8, BBOX(1, 2, 19, 15), 0.6f, 100, 3},
                          {RGBA8, BBOX(0, 0, 20, 16), 1.0f, -1, 2}, {RGBA8, BBOX(5, 2, 23, 18), 0.5f, 100},
                          {RGBA8, BBOX(4, 3, 22, 17), 1.0f, -1, 3}, {CMYKA8, BBOX(5, 2, 23, 18), 0.5f, 100, 3}};
    for (const CASE& c : cases) {
        const int w = 21, h = 17, b = pixBytesPerPixel[c.type];
        // An empty vector asks for a blank store, whose untouched pixels must read as 0.
        PIX_STORE* target = c.background < 0 ? ScratchStoreTest::store(w, h, c.type, c.tile, c.tile, std::vector<u8>())
                                              : store(w, h, c.type, c.tile, c.tile, static_cast<u8>(c.background));
        // The buffer covers the whole box, even where the box passes the store: with right edge 23
        // and last column 20, three pixels of each row have no place to go, yet still count in the
        // row stride.
        const std::vector<u8> buffer =
            random(static_cast<std::size_t>(c.box.viewWidth()) * c.box.viewHeight() * b, 7 + c.type);
        target->writeBufferWithAlpha(const_cast<char*>(reinterpret_cast<const char*>(buffer.data())), c.box, c.opacity);
        ASSERT_NO_FAILURE();
        const std::vector<u8> got = all(target, c.type);
        // Here the opacity is cut off, not rounded as in fillWithColor: 0.5 gives 127, and 0.25
        // gives 63.
        const int alpha = static_cast<int>(c.opacity * 255.0f);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool inside = y >= c.box.top && y <= c.box.bottom && x >= c.box.left && x <= c.box.right;
                for (int k = 0; k < b; ++k) {
                    // Pixels outside the box show whether a blank store got a reused page: they
                    // would read 0xEE instead of 0.
                    int want = c.background < 0 ? 0 : c.background;
                    if (inside) {
                        want = buffer[((y - c.box.top) * c.box.viewWidth() + (x - c.box.left)) * b + k];
                        // The buffer's own alpha is random and must be replaced. GRAY8 has one
                        // byte, which is its grey, so the opacity leaves it alone.
                        if (k == 0 && c.type != GRAY8) want = alpha;
                    }
                    ASSERT_EQ(got[(y * w + x) * b + k], want)
                        << "type " << c.type << " box left " << c.box.left << " at " << x << "," << y << " byte " << k;
                }
            }
        }
    }
}

TEST_F(PixStoreFillsTest, TileOperationRunsOverEveryTileWithTheColour) {
    // The three stores share size and tiling. 19 x 11 in 8 x 4 tiles clips the last column to 3
    // pixels and the last row to 3.
    PIX_STORE* target = store(19, 11, RGBA8, 8, 4, 90);
    PIX_STORE* first = store(19, 11, RGBA8, 8, 4, 40);
    PIX_STORE* second = store(19, 11, RGBA8, 8, 4, 60);
    // Mode 4: |x1 - x2| in the colour bytes, the alpha kept.
    target->applyTileOperation(4, nullptr, nullptr, first, second, nullptr);
    ASSERT_NO_FAILURE();
    std::vector<u8> got = all(target, RGBA8);
    for (std::size_t i = 0; i < got.size(); i += 4) {
        ASSERT_EQ(got[i], 90);
        // |40 - 60| = 20, while the alpha stays at the target's own 90, not that of either source.
        ASSERT_EQ(got[i + 1], 20);
        ASSERT_EQ(got[i + 3], 20);
    }
    // Mode 9 at weight 0 takes the colour.
    const MODIFY_PARAMETERS weight{0.0f, 0};
    // The result can be told from its inputs: neither the 40 of the first store nor the 20 left by
    // mode 4 may remain.
    target->applyTileOperation(9, const_cast<MODIFY_PARAMETERS*>(&weight), colour(0.0f, 1.0f, 0.0f), first,
                               nullptr, nullptr);
    ASSERT_NO_FAILURE();
    got = all(target, RGBA8);
    for (std::size_t i = 0; i < got.size(); i += 4) {
        ASSERT_EQ(got[i + 1], 0);
        ASSERT_EQ(got[i + 2], 255);
        ASSERT_EQ(got[i + 3], 0);
    }
}

TEST_F(PixStoreFillsTest, GreyBecomesOpaqueArgb) {
    PIX_STORE* grey = store(30, 17, GRAY8, 16, 8, 77);
    // The effective box is smaller than the store, to show that it is carried over without
    // limiting which pixels are converted.
    grey->setEffectiveBBox(BBOX(2, 3, 20, 15));
    ASSERT_NO_FAILURE();
    PIX_STORE* rgb = store(0, 0, RGBA8, 0, 0, 0);
    rgb->createRgbFromGray(grey);
    ASSERT_NO_FAILURE();
    const std::vector<u8> got = all(rgb, RGBA8);
    // The size comes first, since the loop below would pass on an empty result. It also shows that
    // the unset target took the source's 30 x 17.
    ASSERT_EQ(got.size(), 30u * 17 * 4);
    for (std::size_t i = 0; i < got.size(); i += 4) {
        ASSERT_EQ(got[i], 255);
        ASSERT_EQ(got[i + 1], 77);
        ASSERT_EQ(got[i + 2], 77);
        ASSERT_EQ(got[i + 3], 77);
    }
    BBOX effective;
    rgb->viewEffectiveBBox(&effective);
    EXPECT_EQ(effective, BBOX(2, 3, 20, 15));
    // Any other source: nothing happens.
    PIX_STORE* other = store(0, 0, RGBA8, 0, 0, 0);
    other->createRgbFromGray(store(4, 4, RGBA8, 0, 0, 5));
    EXPECT_NO_FAILURE();
    // The target must stay unset, so a refused source leaves no half-made store behind.
    EXPECT_FALSE(other->isSet());
}

}  // namespace
