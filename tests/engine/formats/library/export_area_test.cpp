// The area an export writes when the current picture has a selection: the
// store's box cut to the selection (a lens partly outside the store is cut
// to it), an empty area reported with no file left, and the whole store
// with whole image set.
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/library/export_pixels.h"
#include "engine/formats/raster/png_writer.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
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

}  // namespace
