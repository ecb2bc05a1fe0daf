// The area an export writes when the current picture has a selection: the
// store's box cut to the selection (a lens partly outside the store is cut
// to it), an empty area reported with no file left, and the whole store
// with whole image set.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/formats/library/cfile_io.h"
#include "engine/formats/library/export_pixels.h"
#include "engine/formats/raster/png_writer.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "platform/image_io/image_io.h"
#include "support/file_test.h"
#include "support/graphic_test.h"

namespace {

class ExportAreaTest : public GraphicTest {
protected:
    void SetUp() override {
        GraphicTest::SetUp();
        picture_ = std::make_unique<PICTURE>(100, 100);
        bred_ = std::make_unique<BRED>(picture_.get());
        session_->setCurrentPicture(picture_.get());
        session_->setCurrentBred(bred_.get());
        store_ = std::make_unique<FAST_RASTER>();
        store_->createBlank(60, 40, RGBA8, 32, 16, 0);
        std::vector<char> argb(60 * 40 * 4);
        for (int i = 0; i < 60 * 40; ++i) {
            argb[i * 4] = char(200);
            argb[i * 4 + 1] = char(i % 60);  // red: the column
            argb[i * 4 + 2] = char(i / 60);  // green: the row
            argb[i * 4 + 3] = 7;
        }
        store_->putPixelBuffer(RGBA8, BBOX(0, 0, 59, 39), argb.data(), FALSE);
    }
    void TearDown() override {
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        bred_.reset();
        picture_.reset();
        store_.reset();
        GraphicTest::TearDown();
    }
    void selectLens(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
        auto* shape = RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom));
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(shape, "test"), &lens);
        ASSERT_NE(lens, nullptr);
        picture_->viewSelection()->addLens(lens, FALSE);
    }

    TempFolder folder_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<BRED> bred_;
    std::unique_ptr<FAST_RASTER> store_;
};

TEST_F(ExportAreaTest, ASelectionPartlyOutsideIsCutToTheStore) {
    selectLens(45, 10, 80, 25);  // columns 45..80 reach past the store's 59
    BBOX area;
    exportArea(store_.get(), FALSE, &area);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(area.right, 59);
    EXPECT_GE(area.left, 44);
    EXPECT_LE(area.left, 45);
    EXPECT_GE(area.top, 9);
    EXPECT_LE(area.top, 10);
    EXPECT_GE(area.bottom, 24);
    EXPECT_LE(area.bottom, 26);

    const std::string path = folder_ / "cut.png";
    exportPng(store_.get(), path.c_str(), FALSE);
    ASSERT_NO_FAILURE();
    image_io::Image back;
    ASSERT_TRUE(image_io::loadPage(path, 0, &back).ok());
    ASSERT_EQ(back.width, std::uint32_t(area.viewWidth()));
    ASSERT_EQ(back.height, std::uint32_t(area.viewHeight()));
    for (std::uint32_t y = 0; y < back.height; ++y)
        for (std::uint32_t x = 0; x < back.width; ++x) {
            const std::uint8_t* p = back.row(y) + x * 4;
            ASSERT_EQ(p[0], area.left + x);
            ASSERT_EQ(p[1], area.top + y);
            ASSERT_EQ(p[3], 200);  // alpha unchanged
        }

    // Whole image: the selection does not matter.
    exportArea(store_.get(), TRUE, &area);
    EXPECT_EQ(area, BBOX(0, 0, 59, 39));
}

TEST_F(ExportAreaTest, ASelectionWhollyOutsideIsReportedAndWritesNothing) {
    selectLens(70, 50, 90, 60);
    const std::string path = folder_ / "empty.png";
    exportPng(store_.get(), path.c_str(), FALSE);
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    EXPECT_STREQ(statusLocation(), "PNG_RASTER_FILE::create");
    clearError();
    EXPECT_FALSE(fileExists(path));
}

// The BMP's pixels as RGBA rows, top first (32-bit Windows layout: blue,
// green, red, the fourth byte).
std::vector<std::uint8_t> bmp32Pixels(const std::string& bytes, std::int32_t* width, std::int32_t* height) {
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0 || (u32(28) & 0xFFFF) != 32) return {};
    const std::uint32_t offset = u32(10);
    *width = std::int32_t(u32(18));
    const std::int32_t h = std::int32_t(u32(22));
    *height = h < 0 ? -h : h;
    std::vector<std::uint8_t> rgba(std::size_t(*width) * *height * 4);
    if (bytes.size() < offset + rgba.size()) return {};
    for (std::int32_t y = 0; y < *height; ++y) {
        const std::int32_t stored = h > 0 ? *height - 1 - y : y;
        for (std::int32_t x = 0; x < *width; ++x) {
            const char* p = bytes.data() + offset + (std::size_t(stored) * *width + x) * 4;
            std::uint8_t* q = rgba.data() + (std::size_t(y) * *width + x) * 4;
            q[0] = std::uint8_t(p[2]);
            q[1] = std::uint8_t(p[1]);
            q[2] = std::uint8_t(p[0]);
            q[3] = std::uint8_t(p[3]);
        }
    }
    return rgba;
}

TEST_F(ExportAreaTest, A32BitBmpCutToTheSelectionCarriesTheRegionMaskInItsFourthByte) {
    // Two lenses apart: the area is their union's box, which holds pixels
    // outside both. Their regions are shown, the mask not yet made: the save
    // brings the region layer up to date.
    for (const BBOX& box : {BBOX(4, 5, 14, 13), BBOX(25, 40, 54, 34)}) {
        auto* shape = RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom));
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(shape, "test"), &lens);
        ASSERT_NE(lens, nullptr);
        picture_->viewSelection()->addLens(lens, FALSE);
        picture_->viewRegionLayer()->addRegion(lens->viewRegion(), FALSE);
        ASSERT_NO_FAILURE();
    }
    BBOX area;
    exportArea(store_.get(), FALSE, &area);
    ASSERT_NO_FAILURE();
    const std::string path = folder_ / "cut.bmp";
    CFileIO::saveFile(store_.get(), path.c_str(), CFILEIO_FORMAT_BMP, 32, -8, FALSE, nullptr);
    ASSERT_NO_FAILURE();
    std::int32_t width = 0, height = 0;
    const std::vector<std::uint8_t> rgba = bmp32Pixels(readFileBytes(path), &width, &height);
    ASSERT_EQ(width, area.viewWidth());
    ASSERT_EQ(height, area.viewHeight());
    auto at = [&](std::int32_t x, std::int32_t y) { return rgba.data() + (std::size_t(y - area.top) * width + (x - area.left)) * 4; };
    // The colour is the store's.
    EXPECT_EQ(at(30, 20)[0], 30);
    EXPECT_EQ(at(30, 20)[1], 20);
    // Inside a lens the mask covers the pixel: 255 - 255; outside: 255 - 0.
    for (const auto& [x, y] : {std::pair{8, 8}, std::pair{10, 6}, std::pair{45, 30}, std::pair{52, 33}})
        EXPECT_EQ(at(x, y)[3], 0) << x << ", " << y;
    for (const auto& [x, y] : {std::pair{30, 20}, std::pair{20, 8}, std::pair{45, 16}, std::pair{8, 30}})
        EXPECT_EQ(at(x, y)[3], 255) << x << ", " << y;

    // The whole store: the fourth byte is the store's alpha.
    CFileIO::saveFile(store_.get(), path.c_str(), CFILEIO_FORMAT_BMP, 32, -8, TRUE, nullptr);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> whole = bmp32Pixels(readFileBytes(path), &width, &height);
    ASSERT_EQ(width, 60);
    ASSERT_EQ(height, 40);
    for (std::size_t i = 0; i < whole.size(); i += 4) ASSERT_EQ(whole[i + 3], 200) << i / 4;
}

}  // namespace
