// The crop op over a 128 x 160 picture of random pixels: the crop box from
// the selected region's or lens's float box (truncated, clipped to the
// picture), the outline shown in the crop shape's place while the box is
// located, the questions and refusals, and the cropped picture compared
// pixel for pixel with the box of the source.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/os_file.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/crop_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "support/bred_drive.h"
#include "support/fake_user_prompt.h"
#include "support/picture_pixels.h"

namespace {

constexpr int W = 128, H = 160;

class CropOpTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        bytes_ = randomBytes(static_cast<std::size_t>(W) * H * 4, 17);
        for (std::size_t i = 0; i < bytes_.size(); i += 4) bytes_[i] = 255;  // a picture file's pixels are opaque
        store_ = storeOf(W, H, RGBA8, bytes_);
        bred_.reset();
        picture_ = std::make_unique<PICTURE>(W, H);
        picture_->setDisplayStore(store_.get());
        bred_ = std::make_unique<BRED>(picture_.get());
        session_->setCurrentBred(bred_.get());
        makeCurrent();
    }
    void TearDown() override {
        op_.reset();
        if (picture_) {
            picture_->dropSelection(FALSE);
            picture_->setDisplayStore(nullptr);
        }
        store_.reset();  // its pages are the session's
        BredTest::TearDown();
    }
    void makeCurrent() { session_->setCurrentPicture(picture_.get()); }
    PICTURE* current() const {
        PICTURE* picture = nullptr;
        session_->viewCurrentPicture(&picture);
        return picture;
    }
    RBAND_REND_LAYER* rband() { return picture_->viewRbandRendLayer(); }
    // A rectangle over the float box (top, left, right, bottom).
    static RECTANGLE* rectangle(const FLOAT_BBOX& f) {
        RECTANGLE* r = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
        r->setCorners(FLOAT_POINT(f.left, f.top), FLOAT_POINT(f.right, f.bottom));
        return r;
    }
    // A lens of the picture over the shape, selected alone with its outline
    // registered as the selection tool registers it.
    LENS* selectLensOver(GEOM_COMP* shape) {
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(shape, "test"), &lens);
        EXPECT_NE(lens, nullptr);
        picture_->viewSelection()->addLens(lens, FALSE);
        rband()->addShape(shape, RBAND_KIND_SELECTION, FALSE);
        return lens;
    }
    // The selection's own region over the shape (mode 1), registered alike.
    REGION* selectRegionOver(GEOM_COMP* shape) {
        REGION* region = REGION::create(shape, "test");
        picture_->viewSelection()->setRegion(region);
        rband()->addShape(shape, RBAND_KIND_SELECTION, FALSE);
        return region;
    }
    // A new name in the session's picture folder.
    std::string newName() {
        PICTURE_DIRECTORY* dir = nullptr;
        session_->viewCurrentPicDir(&dir);
        EXPECT_NE(dir, nullptr);
        char name[64] = "";
        if (dir) OS_FILE::genUniqueName(dir->viewPath(), name, sizeof name, "pic_");
        return name;
    }
    // The source pixels of the box (within the picture).
    std::vector<std::uint8_t> sourceBox(const BBOX& box) const {
        std::vector<std::uint8_t> out;
        for (int y = box.top; y <= box.bottom; ++y)
            out.insert(out.end(), bytes_.begin() + (static_cast<std::ptrdiff_t>(y) * W + box.left) * 4,
                       bytes_.begin() + (static_cast<std::ptrdiff_t>(y) * W + box.right + 1) * 4);
        return out;
    }
    void expectIdle() {
        EXPECT_EQ(op_->viewOutline(), nullptr);
        EXPECT_EQ(op_->viewCropShape(), nullptr);
        EXPECT_EQ(op_->viewCropBox(), BBOX());
    }

    std::vector<std::uint8_t> bytes_;
    StorePtr store_;
    std::unique_ptr<CROP_OP> op_ = std::make_unique<CROP_OP>();
};

// The crop box is the float box truncated toward zero and clipped to the
// picture; while it is located a copy of the shape stands in the shape's
// place on the rubber-band layer; the crop gives the pixels of the box as
// the new current picture and puts the selection's outline back.
TEST_F(CropOpTest, TheCroppedPictureHoldsThePixelsOfTheTruncatedBox) {
    struct ROW {
        FLOAT_BBOX shape;  // top, left, right, bottom
        bool lens;
        BBOX crop;
    };
    const ROW rows[] = {
        {FLOAT_BBOX(10.9f, 20.2f, 99.7f, 149.5f), true, BBOX(10, 20, 99, 149)},
        {FLOAT_BBOX(10.9f, 20.2f, 99.7f, 149.5f), false, BBOX(10, 20, 99, 149)},
        {FLOAT_BBOX(0.5f, 0.4f, 30.9f, 40.2f), true, BBOX(0, 0, 30, 40)},
        {FLOAT_BBOX(-5.5f, 100.2f, 140.7f, 170.9f), false, BBOX(0, 100, 127, 159)},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(testing::Message() << row.crop.top << "," << row.crop.left << " " << (row.lens ? "lens" : "region"));
        makeCurrent();
        picture_->dropSelection(FALSE);
        FakeUserPrompt prompt;
        RECTANGLE* shape = rectangle(row.shape);
        if (row.lens) selectLensOver(shape);
        else selectRegionOver(shape);
        op_->locateShape();
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_TRUE(prompt.asked.empty()) << "a rectangle asks nothing";
        EXPECT_EQ(op_->viewCropBox(), row.crop);
        EXPECT_EQ(op_->viewCropShape(), static_cast<GEOM_COMP*>(shape));
        ASSERT_NE(op_->viewOutline(), nullptr);
        EXPECT_NE(op_->viewOutline(), static_cast<GEOM_COMP*>(shape));
        EXPECT_EQ(rband()->viewFirstShape(RBAND_KIND_SELECTION), op_->viewOutline()) << "the outline in its place";

        op_->crop(newName().c_str());
        ASSERT_FALSE(statusFailed()) << statusMessage();
        PICTURE* made = current();
        ASSERT_NE(made, picture_.get());
        int w = 0, h = 0;
        EXPECT_EQ(pixelsOf(made->viewCurrentStore(), RGBA8, &w, &h), sourceBox(row.crop));
        EXPECT_EQ(w, row.crop.viewWidth());
        EXPECT_EQ(h, row.crop.viewHeight());
        EXPECT_EQ(rband()->viewFirstShape(RBAND_KIND_SELECTION), static_cast<GEOM_COMP*>(shape));
        expectIdle();
    }
}

// A shape that is not an upright rectangle asks 3008: refused, the crop
// stops silently with nothing shown; accepted, the enclosing rectangle of
// the region's float box is used.
TEST_F(CropOpTest, AnEllipseAsksBeforeItsEnclosingRectangleIsUsed) {
    auto* ellipse = new ELLIPSE();
    ellipse->setCenterSize(LONG_POINT(60, 70), 41, 31);
    LENS* lens = selectLensOver(ellipse);
    FLOAT_BBOX f;
    lens->viewRegionFloatBBox(&f);
    const BBOX enclosing(static_cast<std::int32_t>(f.top), static_cast<std::int32_t>(f.left),
                         static_cast<std::int32_t>(f.right), static_cast<std::int32_t>(f.bottom));
    ASSERT_FALSE(enclosing.isEmpty());
    {
        FakeUserPrompt prompt(USER_PROMPT_ANSWER::Cancel);
        op_->locateShape();
        EXPECT_EQ(statusCode(), STATUS_SILENT);
        EXPECT_STREQ(statusLocation(), "CROP_OP::locateShape()");
        clearError();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, STR_CROP_NOT_RECTANGLE);
        EXPECT_EQ(prompt.asked[0].text, MSG_CROP_NOT_RECTANGLE);
        EXPECT_EQ(prompt.asked[0].buttons, USER_PROMPT_BUTTONS::OkCancel);
        expectIdle();
        EXPECT_EQ(rband()->viewFirstShape(RBAND_KIND_SELECTION), static_cast<GEOM_COMP*>(ellipse));
    }
    FakeUserPrompt prompt(USER_PROMPT_ANSWER::Ok);
    op_->locateShape();
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(op_->viewCropBox(), enclosing);
    op_->crop(newName().c_str());
    ASSERT_FALSE(statusFailed()) << statusMessage();
    int w = 0, h = 0;
    EXPECT_EQ(pixelsOf(current()->viewCurrentStore(), RGBA8, &w, &h), sourceBox(enclosing));
}

// Anything but one region or one lens is refused with message 4020 and the
// silent status; a box wholly beside the picture shows no outline and its
// crop is refused before anything is written, the outline state cleared.
TEST_F(CropOpTest, UnsupportedSelectionsAndEmptyBoxesAreRefused) {
    FakeUserPrompt prompt;
    // Nothing selected, then two lenses (mode 4).
    for (int lenses = 0; lenses <= 2; lenses += 2) {
        SCOPED_TRACE(lenses);
        for (int i = 0; i < lenses; ++i) selectLensOver(rectangle(FLOAT_BBOX(10.0f * i, 5, 30, 10.0f * i + 20)));
        prompt.asked.clear();
        op_->locateShape();
        EXPECT_EQ(statusCode(), STATUS_SILENT);
        EXPECT_STREQ(statusLocation(), "CROP_OP::locateShape()");
        clearError();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, STR_CROP_SELECTION);
        EXPECT_EQ(prompt.asked[0].text, MSG_CROP_SELECTION);
        expectIdle();
    }
    picture_->dropSelection(FALSE);
    RECTANGLE* beside = rectangle(FLOAT_BBOX(10, W + 5.0f, W + 40.0f, 50));
    selectLensOver(beside);
    op_->locateShape();
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_TRUE(op_->viewCropBox().isEmpty());
    EXPECT_EQ(op_->viewOutline(), nullptr) << "no outline for an empty box";
    EXPECT_EQ(rband()->viewFirstShape(RBAND_KIND_SELECTION), static_cast<GEOM_COMP*>(beside));
    op_->crop(newName().c_str());
    EXPECT_EQ(statusCode(), PICTURE_BAD_NEW_SIZE);
    clearError();
    EXPECT_EQ(current(), picture_.get());
    expectIdle();
}

}  // namespace
