// Preserve transparency: the render's trailing word (and the tool-paint
// record's byte) paints through the keep-alpha kernels, so a clear pixel
// stays clear and an opaque one takes the paint as the keep-alpha cell
// gives it, on every road a colour or pixels reach the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/rend_params.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/source_raster.h"
#include "support/kernel_reference.h"
#include "support/picture_pixels.h"
#include "support/region_test.h"

namespace {

// Paints one mixed-alpha picture along several roads, with transparency preserved and without, and
// checks the pixels that come out. The fixture holds the starting pixels and the sources, and each
// paint starts from those same pixels on a fresh picture and store, so no run sees another's
// result. One test compares the kept and plain results on the clear columns. The other works out
// each pixel the colour roads should give from the reference kernels and demands an exact match.
constexpr std::int32_t KA_W = 48, KA_H = 36;
// The box corners are inclusive, hence the minus one: (0, 0) to (47, 35) covers all 48 x 36
// pixels.
const BBOX KA_WHOLE(0, 0, KA_W - 1, KA_H - 1);

// Clear, opaque and half-clear pixels in columns of three (premultiplied).
std::vector<std::uint8_t> mixedAlphaPixels() {
    // Columns with x % 3 == 1 keep these opaque pixels; the loop changes only the other two kinds.
    std::vector<std::uint8_t> px = opaquePixels(static_cast<std::size_t>(KA_W) * KA_H, 29);
    for (std::int32_t y = 0; y < KA_H; ++y) {
        for (std::int32_t x = 0; x < KA_W; ++x) {
            std::uint8_t* p = &px[static_cast<std::size_t>(y * KA_W + x) * 4];
            if (x % 3 == 0) {
                p[0] = p[1] = p[2] = p[3] = 0;
            } else if (x % 3 == 2) {
                // Byte 0 is alpha. Halving the colour bytes as well keeps them premultiplied: 255
                // becomes 127, which does not exceed the alpha of 128.
                p[0] = 128;
                for (int i = 1; i < 4; ++i) p[i] = static_cast<std::uint8_t>(p[i] / 2);
            }
        }
    }
    return px;
}

// FastFill passes no shape, while the other three go through a rectangle over the whole picture,
// so every road should reach every pixel.
enum class KaRoad { FastFill, ShapeFill, RasterFill, ToolPaint };

struct KaCase {
    KaRoad road;
    float opacity;
    const char* name;
};

class PicturePreserveAlphaTest : public RegionTest {
protected:
    // Runs before each test. The raster only points at the store held by source_, so the store has
    // to stay alive while the raster is in use.
    void SetUp() override {
        RegionTest::SetUp();
        before_ = mixedAlphaPixels();
        source_pixels_ = opaquePixels(static_cast<std::size_t>(KA_W) * KA_H, 31);
        source_ = storeOf(KA_W, KA_H, RGBA8, source_pixels_);
        raster_.setPixStore(source_.get());
        raster_.tileKind = 2;
        colour_.setRGB(0.2f, 0.6f, 0.9f);
    }
    void TearDown() override {
        // The raster lets go of the store before the store is released, since raster_ itself lives
        // on until the fixture is destroyed.
        raster_.setPixStore(nullptr);
        source_.reset();
        RegionTest::TearDown();
    }

    // Paints the case over a copy of before_ and returns the whole result as RGBA8 bytes. Two
    // calls that differ only in keep can therefore be compared byte by byte.
    std::vector<std::uint8_t> painted(const KaCase& c, bool keep) {
        PICTURE picture(KA_W, KA_H);
        StorePtr target(FAST_RASTER::make("test"));
        target->createWithColor(KA_W, KA_H, RGBA8, 72.0f, nullptr, 16, 16, 1, 0);
        target->putPixelBuffer(RGBA8, KA_WHOLE, reinterpret_cast<char*>(before_.data()), FALSE);
        picture.setDisplayStore(target.get());
        picture.setReplayBBox(KA_WHOLE);
        FILL_INTERP fill;
        // Unlike KA_WHOLE, the far corner here is one past the last pixel, so the last column and
        // row are covered too.
        std::unique_ptr<RECTANGLE> rect(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(KA_W, KA_H)));
        const std::uintptr_t word = keep ? 1 : 0;
        switch (c.road) {
        case KaRoad::FastFill:
            picture.render(1, &fill, nullptr, TRUE, 0, &colour_, c.opacity, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           FALSE, FALSE, word);
            break;
        case KaRoad::ShapeFill:
            picture.render(1, &fill, rect.get(), TRUE, 0, &colour_, c.opacity, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           FALSE, FALSE, word);
            break;
        case KaRoad::RasterFill:
            picture.render(1, &fill, rect.get(), TRUE, 0, &raster_, c.opacity, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           FALSE, FALSE, word);
            break;
        case KaRoad::ToolPaint: {
            // One record goes through begin, paint and end in that order, and it carries the
            // preserve setting that the other roads pass to render as an argument.
            Rend_Params p;
            p.interp = &fill;
            p.shape = rect.get();
            p.whole = 1;
            p.source = &colour_;
            p.opacity = c.opacity;
            p.preserve_alpha = keep ? 1 : 0;
            picture.beginToolPaint(p);
            picture.paintPrepared(p);
            picture.endToolPaint(p);
            break;
        }
        }
        // An EXPECT rather than an ASSERT, because a fatal assertion cannot be used in a function
        // that returns a value.
        EXPECT_FALSE(statusFailed()) << c.name;
        std::vector<std::uint8_t> out(before_.size());
        target->copyToPixelBuffer(RGBA8, KA_WHOLE, reinterpret_cast<char*>(out.data()), TRUE);
        // target is declared after picture and so is destroyed first; detaching it here keeps the
        // picture from holding a dead store.
        picture.setDisplayStore(nullptr);
        return out;
    }

    std::vector<std::uint8_t> before_, source_pixels_;
    StorePtr source_;
    SOURCE_RASTER raster_;
    RGB_COLOR colour_;
};

// Each road runs at full and at half opacity, because the two go through different blend
// operations.
const KaCase KA_CASES[] = {
    {KaRoad::FastFill, 1.0f, "fast colour fill, full"},     {KaRoad::FastFill, 0.5f, "fast colour fill, half"},
    {KaRoad::ShapeFill, 1.0f, "colour through a shape, full"}, {KaRoad::ShapeFill, 0.5f, "colour through a shape, half"},
    {KaRoad::RasterFill, 1.0f, "pixels through a shape, full"}, {KaRoad::RasterFill, 0.5f, "pixels through a shape, half"},
    {KaRoad::ToolPaint, 1.0f, "tool paint record, full"},   {KaRoad::ToolPaint, 0.5f, "tool paint record, half"},
};

TEST_F(PicturePreserveAlphaTest, ClearPixelsStayClearOnlyWhenTransparencyIsPreserved) {
    for (const KaCase& c : KA_CASES) {
        const std::vector<std::uint8_t> kept = painted(c, true);
        const std::vector<std::uint8_t> plain = painted(c, false);
        std::int32_t clear_painted = 0;
        // i steps over bytes, four to a pixel, so i / 4 is the pixel index and its remainder by
        // the width is the column.
        for (std::size_t i = 0; i < before_.size(); i += 4) {
            const std::size_t x = (i / 4) % KA_W;
            if (x % 3 != 0) continue;
            ASSERT_EQ(std::vector<std::uint8_t>(kept.begin() + i, kept.begin() + i + 4),
                      std::vector<std::uint8_t>(4, 0))
                << c.name << " pixel " << i / 4;
            if (plain[i] != 0) ++clear_painted;
        }
        // The width of 48 divides evenly by 3, giving 16 clear columns of 36 rows, 576 pixels; a
        // width that does not would need another count.
        EXPECT_EQ(clear_painted, KA_H * (KA_W / 3)) << c.name << ": without the word every clear pixel is painted";
        // The clear pixels were just shown to be unchanged, so a difference can only come from the
        // other columns. This catches a road that paints nothing at all.
        EXPECT_NE(kept, before_) << c.name << ": the opaque pixels are painted";
    }
}

// The colour roads against the keep-alpha cell typed again: full coverage of
// a grey coverage over RGBA8, OP_BLEND_IN at full opacity, else
// OP_BLEND_OPACITY_IN with the picture's opacity code.
TEST_F(PicturePreserveAlphaTest, ColourRoadsPaintThroughTheKeepAlphaCell) {
    std::uint8_t* value = nullptr;
    colour_.viewValue(RGBA8, &value);
    ASSERT_NE(value, nullptr);
    for (const KaCase& k : KA_CASES) {
        // The reference below takes one colour for the whole picture, while the raster's source
        // changes from pixel to pixel.
        if (k.road == KaRoad::RasterFill) continue;
        const std::vector<std::uint8_t> kept = painted(k, true);
        // The picture's opacity code: trunc(opacity x 255).
        const std::int32_t code = static_cast<std::int32_t>(k.opacity * 255.0f);
        // Comparing floats exactly is sound here, as the table holds only 1.0 and 0.5. Half
        // opacity gives the code 127, from 127.5 cut down.
        const int op = k.opacity == 1.0f ? OP_BLEND_IN : OP_BLEND_OPACITY_IN;
        for (std::size_t i = 0; i < before_.size(); i += 4) {
            std::uint8_t colour[4] = {value[0], value[1], value[2], value[3]};
            std::uint8_t d[4] = {before_[i], before_[i + 1], before_[i + 2], before_[i + 3]};
            const std::uint8_t cov = 255;
            // The block and the single-pixel reference each get their own copy of the destination,
            // so the first call cannot alter the second one's input.
            std::uint8_t d_block[4] = {d[0], d[1], d[2], d[3]};
            const bool block = kernelReference(true, GRAY8, RGBA8, op, &cov, d_block, code, colour);
            const bool pixel = kernelReference(false, GRAY8, RGBA8, op, &cov, d, code, colour);
            ASSERT_TRUE(block || pixel) << k.name;
            // The block form's result wins where there is one, else the single-pixel form's; the
            // assertion above ensures at least one of them answered.
            const std::uint8_t* want = block ? d_block : d;
            ASSERT_EQ(std::vector<std::uint8_t>(kept.begin() + i, kept.begin() + i + 4),
                      std::vector<std::uint8_t>(want, want + 4))
                << k.name << " pixel " << i / 4;
        }
    }
}

}  // namespace
