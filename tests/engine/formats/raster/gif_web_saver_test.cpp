// The Web Saver's GIF export (interactive flag 0 with transparency): the
// file holds the selection's area, transparent outside the selected lenses
// (and their drop shadows), the pixels kept inside; read back through
// giflib.
#include <gif_lib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/library/export_pixels.h"
#include "engine/formats/raster/gif_raster_file.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "support/shadow_stand_in.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/pixels/color/pix_types.h"
#include "support/file_test.h"
#include "support/graphic_test.h"
#include "support/picture_pixels.h"

namespace {

std::uint8_t webRed(int x) { return std::uint8_t(x / 8 * 30); }
std::uint8_t webGreen(int y) { return std::uint8_t(y / 8 * 40); }

class GifWebSaverTest : public GraphicTest {
protected:
    void SetUp() override {
        GraphicTest::SetUp();
        picture_ = std::make_unique<PICTURE>(100, 100);
        bred_ = std::make_unique<BRED>(picture_.get());
        session_->setCurrentPicture(picture_.get());
        session_->setCurrentBred(bred_.get());
        // Blocks of 8 x 8 pixels: red from the column, green from the row,
        // blue 7 (40 colours, none the transparent one).
        std::vector<std::uint8_t> argb(60 * 40 * 4);
        for (int i = 0; i < 60 * 40; ++i) {
            argb[i * 4] = 255;
            argb[i * 4 + 1] = webRed(i % 60);
            argb[i * 4 + 2] = webGreen(i / 60);
            argb[i * 4 + 3] = 7;
        }
        store_ = storeOf(60, 40, RGBA8, argb);
        GIF_RASTER_FILE::setTransparentColor(1, 254, 3, 255);
    }
    void TearDown() override {
        GIF_RASTER_FILE::setTransparentColor(0, 0, 0, 0);
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        bred_.reset();
        picture_.reset();
        store_.reset();
        GraphicTest::TearDown();
    }
    LENS* selectShownLens(const BBOX& box) {
        auto* shape = RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom));
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(shape, "test"), &lens);
        if (!lens) return nullptr;
        picture_->viewSelection()->addLens(lens, FALSE);
        picture_->viewRegionLayer()->addRegion(lens->viewRegion(), FALSE);
        return lens;
    }
    std::string writeWeb(const std::string& name, Boolean transparency) {
        const std::string p = folder_ / name;
        VL_PATH path(p.c_str());
        GIF_RASTER_FILE gif(&path);
        EXPORT_OPTIONS settings;
        settings.interactive = 0;
        settings.transparency = transparency;
        gif.create(store_.get(), &settings);
        return p;
    }

    TempFolder folder_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<BRED> bred_;
    StorePtr store_;
};

// giflib's decode of the file's first image: its size, the transparent
// index (-1 none) and for each pixel its index and RGB.
struct WebDecoded {
    int width = 0, height = 0, transparent = -1;
    std::vector<int> index;
    std::vector<std::uint8_t> rgb;
};

WebDecoded webDecode(const std::string& path) {
    WebDecoded d;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return d;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        DGifCloseFile(gif, &error);
        return d;
    }
    GraphicsControlBlock control;
    if (DGifSavedExtensionToGCB(gif, 0, &control) == GIF_OK) d.transparent = control.TransparentColor;
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    d.width = image.ImageDesc.Width;
    d.height = image.ImageDesc.Height;
    for (int i = 0; i < d.width * d.height; ++i) {
        const int k = image.RasterBits[i];
        d.index.push_back(k);
        d.rgb.insert(d.rgb.end(), {map->Colors[k].Red, map->Colors[k].Green, map->Colors[k].Blue});
    }
    DGifCloseFile(gif, &error);
    return d;
}

// Two lenses apart (the area their union's box, holding pixels outside
// both), one with a drop shadow to the left: outside the lenses and the
// shadow every pixel is transparent, inside each keeps its colour; the
// shadow regions are gone from the region layer afterwards. A disabled
// shadow, which is not drawn, keeps nothing outside its lens.
TEST_F(GifWebSaverTest, OutsideTheSelectedLensesIsTransparentInsideKeepsItsPixels) {
    ASSERT_NE(selectShownLens(BBOX(4, 5, 14, 13)), nullptr);  // top, left, right, bottom
    LENS* shadowed = selectShownLens(BBOX(25, 40, 54, 34));
    ASSERT_NE(shadowed, nullptr);
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "disabled shadow" : "drop shadow");
        std::unique_ptr<SHADOW_STAND_IN> shadow(SHADOW_STAND_IN::create("test"));
        shadow->viewShadowObject()->setBodyFloat(REGION_SHADOW::DISTANCE_OFFSET, 3.5f);      // 3 pixels
        shadow->viewShadowObject()->setBodyFloat(REGION_SHADOW::ANGLE_OFFSET, 0.0f);         // to the left, inside the area
        shadow->setShadowDisabled(disabled ? TRUE : FALSE);
        shadowed->viewRegion()->setShadowOp(shadow.get());
        ASSERT_NO_FAILURE();
        const std::int32_t shown = picture_->viewRegionLayer()->viewRegionCount();
        BBOX area;
        exportArea(store_.get(), FALSE, &area);
        ASSERT_NO_FAILURE();

        const std::string p = writeWeb("web.gif", TRUE);
        shadowed->viewRegion()->removeShadowOp();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picture_->viewRegionLayer()->viewRegionCount(), shown);
        const WebDecoded d = webDecode(p);
        ASSERT_EQ(d.width, area.viewWidth());
        ASSERT_EQ(d.height, area.viewHeight());
        ASSERT_GE(d.transparent, 0);
        auto inLens = [](int x, int y) {
            return (x >= 5 && x <= 14 && y >= 4 && y <= 13) || (x >= 40 && x <= 54 && y >= 25 && y <= 34);
        };
        auto inShadow = [disabled](int x, int y) { return !disabled && x >= 37 && x <= 51 && y >= 25 && y <= 34; };
        int inside = 0, outside = 0;
        for (int y = area.top; y <= area.bottom; ++y)
            for (int x = area.left; x <= area.right; ++x) {
                const std::size_t i = std::size_t(y - area.top) * d.width + (x - area.left);
                // The edges of the rectangles may be half covered: only
                // pixels clearly inside or outside are held to a result.
                const bool near_edge = inLens(x - 1, y) != inLens(x + 1, y) || inLens(x, y - 1) != inLens(x, y + 1) ||
                                       inShadow(x - 1, y) != inShadow(x + 1, y) ||
                                       inShadow(x, y - 1) != inShadow(x, y + 1);
                if (near_edge) continue;
                if (inLens(x, y) || inShadow(x, y)) {
                    ++inside;
                    ASSERT_NE(d.index[i], d.transparent) << x << ", " << y;
                    ASSERT_EQ(d.rgb[i * 3], webRed(x)) << x << ", " << y;
                    ASSERT_EQ(d.rgb[i * 3 + 1], webGreen(y)) << x << ", " << y;
                    ASSERT_EQ(d.rgb[i * 3 + 2], 7) << x << ", " << y;
                } else {
                    ++outside;
                    ASSERT_EQ(d.index[i], d.transparent) << x << ", " << y;
                }
            }
        EXPECT_GT(inside, 100);
        EXPECT_GT(outside, 200);
    }
}

// Without transparency, or with the whole store (interactive 1), nothing is
// painted: every pixel of the area keeps its colour.
TEST_F(GifWebSaverTest, WithoutTransparencyTheAreaKeepsEveryPixel) {
    ASSERT_NE(selectShownLens(BBOX(4, 5, 14, 13)), nullptr);
    ASSERT_NE(selectShownLens(BBOX(25, 40, 54, 34)), nullptr);
    BBOX area;
    exportArea(store_.get(), FALSE, &area);
    const std::string p = writeWeb("plain.gif", FALSE);
    ASSERT_NO_FAILURE();
    const WebDecoded d = webDecode(p);
    ASSERT_EQ(d.width, area.viewWidth());
    ASSERT_EQ(d.height, area.viewHeight());
    EXPECT_EQ(d.transparent, -1);
    for (int y = area.top; y <= area.bottom; ++y)
        for (int x = area.left; x <= area.right; ++x) {
            const std::size_t i = std::size_t(y - area.top) * d.width + (x - area.left);
            ASSERT_EQ(d.rgb[i * 3], webRed(x)) << x << ", " << y;
            ASSERT_EQ(d.rgb[i * 3 + 1], webGreen(y)) << x << ", " << y;
        }
}

}  // namespace
