// The main road through the dispatch: a PNG opened as a picture, a lens
// with the inverting effect, the picture saved and opened again through the
// dispatch, then exported as PNG and JPEG; both exports read back as the
// inverted picture (PNG exactly, JPEG within 40 dB), and a PNG export cut to
// the selection.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/picture/stored_invert_op.h"
#include "platform/image_io/image_io.h"
#include "support/image_tools.h"

namespace {

using namespace image_tools;

using u8 = std::uint8_t;

class DispatchMainRoadTest : public StoredInvertPictureTest {
protected:
    void TearDown() override {
        theCustomFileSelect().reset();
        StoredInvertPictureTest::TearDown();
    }
};

// RGBA (alpha 255) of ARGB pixels.
std::vector<u8> rgbaOf(const std::vector<u8>& argb) {
    std::vector<u8> out;
    for (std::size_t i = 0; i < argb.size(); i += 4) out.insert(out.end(), {argb[i + 1], argb[i + 2], argb[i + 3], 255});
    return out;
}

TEST_F(DispatchMainRoadTest, OpenInvertSaveReopenAndExportAsPngAndJpeg) {
    image_io::Image image;
    image.width = W;
    image.height = H;
    // Smooth shading of low saturation: inverted, its colour differences
    // change sign, so the box's edges stay mild in 4:2:0 chroma.
    image.rgba.resize(std::size_t{W} * H * 4);
    for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 0; x < W; ++x) {
            u8* p = &image.rgba[(std::size_t(y) * W + x) * 4];
            const int v = 30 + x * 2 + y + static_cast<int>(12 * std::sin((x + y) * 0.2));
            p[0] = static_cast<u8>(v + 12);
            p[1] = static_cast<u8>(v);
            p[2] = static_cast<u8>(v - 8 + y / 4);
            p[3] = 255;
        }
    const std::string png = folder_ / "photo.png";
    ASSERT_TRUE(image_io::savePng(png, image).ok());
    CUSTOM_FILE_SELECT& select = theCustomFileSelect();
    PICTURE* picture = nullptr;
    select.open(png.c_str(), &picture, 0.0, FALSE, 0, 0);
    ASSERT_NO_FAILURE();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(select.kind, 19);
    EXPECT_TRUE(picture->isImported());

    // On the JPEG's 16-pixel blocks: the edges mix no colours in a block.
    const BBOX box(16, 16, 47, 31);
    LENS* lens = addInvertingLens(*picture, box);
    ASSERT_NE(lens, nullptr);
    std::vector<u8> expected;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4)
        expected.insert(expected.end(), {255, image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]});
    invertReference(expected, box, W);
    ASSERT_EQ(pixels(*picture), expected);

    const std::string saved = folder_ / "photo.vtl";
    VL_PATH saved_path(saved.c_str());
    picture->saveAs(&saved_path, TRUE);
    ASSERT_NO_FAILURE();
    picture->close(FALSE);
    ASSERT_NO_FAILURE();
    // Read again from the disk: the cached object goes.
    PICTURE_CACHE* cache = pictureCacheOfSession();
    cache->remove(picture);
    session_->setCurrentPicture(nullptr);
    delete picture;

    PICTURE* reopened = nullptr;
    select.open(saved.c_str(), &reopened, 0.0, TRUE, 0, 0);
    ASSERT_NO_FAILURE();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(select.kind, 1);
    EXPECT_FALSE(reopened->isImported()) << "a native picture is not imported";
    reopened->open(FALSE, FALSE);
    ASSERT_NO_FAILURE();
    session_->setCurrentPicture(reopened);
    std::int32_t lenses = 0;
    reopened->countLenses(&lenses);
    EXPECT_EQ(lenses, 1);
    ASSERT_EQ(pixels(*reopened), expected);

    EXPORT_OPTIONS settings;
    settings.whole_image = 1;
    ASSERT_TRUE(settings.askFormatOptions(saved.c_str(), reopened, 19));
    const std::string out_png = folder_ / "out.png";
    VL_PATH out_png_path(out_png.c_str());
    select.exportFile(&out_png_path, 19, reopened, &settings);
    ASSERT_NO_FAILURE();
    const std::string out_jpg = folder_ / "out.jpg";
    VL_PATH out_jpg_path(out_jpg.c_str());
    settings.option_value_1 = 2;  // the best quality factor
    select.exportFile(&out_jpg_path, 14, reopened, &settings);
    ASSERT_NO_FAILURE();

    // Both read back, in our reader and in the tool.
    image_io::Image png_back, jpg_back;
    ASSERT_TRUE(image_io::loadPage(out_png, 0, &png_back).ok());
    ASSERT_TRUE(image_io::loadPage(out_jpg, 0, &jpg_back).ok());
    EXPECT_EQ(png_back.rgba, rgbaOf(expected));
    EXPECT_GE(psnr(jpg_back.rgba, rgbaOf(expected)), 40.0);
    PICTURE* from_png = nullptr;
    select.open(out_png.c_str(), &from_png, 0.0, FALSE, 0, 0);
    ASSERT_NO_FAILURE();
    ASSERT_NE(from_png, nullptr);
    EXPECT_EQ(pixels(*from_png), expected);
    if (haveTool("gm")) {
        Pixels tool;
        ASSERT_TRUE(decodeWithTool("gm", out_png, &tool));
        EXPECT_EQ(tool.rgba, rgbaOf(expected));
    }

    // Not the whole image: cut to the selected lens of the current picture.
    session_->setCurrentPicture(reopened);
    BRED bred(reopened);
    session_->setCurrentBred(&bred);
    LENS* first = nullptr;
    GRAPHIC_LIST* graphics = nullptr;
    reopened->viewGraphicList(&graphics);
    GRAPHIC* graphic = nullptr;
    Boolean found = FALSE;
    graphics->viewFirst(&graphic, &found);
    first = dynamic_cast<LENS*>(graphic);
    ASSERT_NE(first, nullptr);
    reopened->viewSelection()->addLens(first, FALSE);
    ASSERT_NO_FAILURE();
    settings.whole_image = 0;
    const std::string cut = folder_ / "cut.png";
    VL_PATH cut_path(cut.c_str());
    select.exportFile(&cut_path, 19, reopened, &settings);
    ASSERT_NO_FAILURE();
    image_io::Image cut_back;
    ASSERT_TRUE(image_io::loadPage(cut, 0, &cut_back).ok());
    ASSERT_EQ(cut_back.width, static_cast<std::uint32_t>(box.viewWidth()));
    ASSERT_EQ(cut_back.height, static_cast<std::uint32_t>(box.viewHeight()));
    const std::vector<u8> whole = rgbaOf(expected);
    for (std::int32_t y = 0; y < box.viewHeight(); ++y)
        for (std::int32_t x = 0; x < box.viewWidth(); ++x)
            for (int b = 0; b < 4; ++b)
                ASSERT_EQ(cut_back.rgba[(std::size_t(y) * box.viewWidth() + x) * 4 + b],
                          whole[(std::size_t(y + box.top) * W + x + box.left) * 4 + b]);
    session_->setCurrentBred(nullptr);
}

// The session's file opener of source pictures is the dispatch's open with
// the fit box.
TEST_F(DispatchMainRoadTest, TheFileOpenerOpensThroughTheDispatchIntoTheFitBox) {
    image_io::Image image;
    image.width = 400;
    image.height = 100;
    image.rgba.assign(std::size_t{400} * 100 * 4, 200);
    const std::string png = folder_ / "wide.dat";
    ASSERT_TRUE(image_io::savePng(png, image).ok());
    DISPATCH_FILE_OPENER opener;
    PICTURE* picture = opener.openPictureFile(png.c_str(), 0.0, 100, 50);
    ASSERT_NO_FAILURE();
    ASSERT_NE(picture, nullptr);
    std::int32_t w = 0, h = 0;
    picture->viewSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
}

}  // namespace
