// Colours between two keyframes: a picture file with a colour written at two
// checkpoints, seen through two views of the file; interpolation, the change
// test, and the colour handed to an exported shape.
#include <cstdint>
#include <vector>

#include "engine/foundation/objects/pers_object_file.h"
#include "engine/pixels/color/color.h"
#include "support/session_test.h"

namespace {

struct SHAPE_RECORD : FLASH_SHAPE {
    std::vector<float> rgb;
    void setColor(float red, float green, float blue) override { rgb = {red, green, blue}; }
};

class ColorKeyframeTest : public SessionFileTest {
protected:
    // A file whose RGB colour is red at checkpoint "k1" and blue at "k2", and
    // a CMYK colour written at both.
    void SetUp() override {
        SessionFileTest::SetUp();
        path_ = pathOf("keys.pof");
        file_ = std::make_unique<PERS_OBJECT_FILE>(&path_);
        file_->create(0);
        rgb_ = new RGB_COLOR();
        rgb_->setRGB(1.0f, 0.0f, 0.0f);
        cmyk_ = new CMYK_COLOR();
        cmyk_->setCMYK(0.1f, 0.2f, 0.3f, 0.4f);
        file_->addObject(rgb_);
        file_->addObject(cmyk_);
        checkpoint("k1");
        rgb_->setRGB(0.0f, 0.0f, 1.0f);
        cmyk_->setCMYK(0.5f, 0.2f, 0.3f, 0.4f);
        checkpoint("k2");
        ASSERT_NO_FAILURE();
        k1_ = std::make_unique<PERS_OBJECT_FILE>(file_.get());
        k1_->viewCkptVersion("k1");
        k2_ = std::make_unique<PERS_OBJECT_FILE>(file_.get());
        k2_->viewCkptVersion("k2");
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        k1_.reset();
        k2_.reset();
        if (file_) file_->close(FALSE);
        file_.reset();
        SessionFileTest::TearDown();
    }
    void checkpoint(const char* name) {
        file_->commit();
        char out[64] = {};
        Boolean created = FALSE;
        file_->checkpoint(name, out, &created);
        EXPECT_TRUE(created) << name;
    }
    std::vector<float> rgbOf(COLOR* c) {
        float r = 0, g = 0, b = 0;
        c->getRGB(&r, &g, &b);
        return {r, g, b};
    }

    VL_PATH path_{""};
    std::unique_ptr<PERS_OBJECT_FILE> file_, k1_, k2_;
    RGB_COLOR* rgb_ = nullptr;
    CMYK_COLOR* cmyk_ = nullptr;
};

TEST_F(ColorKeyframeTest, InterpolatesBetweenTheTwoVersions) {
    EXPECT_TRUE(rgb_->hasChangedBetween(nullptr, k1_.get(), k2_.get()));
    EXPECT_FALSE(rgb_->hasChangedBetween(nullptr, k2_.get(), k1_.get()));

    EXPECT_TRUE(rgb_->interpolateObjects(k1_.get(), k2_.get(), 0.5f));
    EXPECT_EQ(rgbOf(rgb_), (std::vector<float>{0.5f, 0.0f, 0.5f}));
    EXPECT_TRUE(rgb_->interpolateObjects(k1_.get(), k2_.get(), 0.0f));
    EXPECT_EQ(rgbOf(rgb_), (std::vector<float>{1.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(rgb_->interpolateObjects(k2_.get(), k1_.get(), 0.5f)) << "not later in the second file";
    EXPECT_EQ(rgbOf(rgb_), (std::vector<float>{1.0f, 0.0f, 0.0f}));

    // CMYK and grey colours never interpolate, but tell their change.
    const std::vector<float> before = rgbOf(cmyk_);
    EXPECT_FALSE(cmyk_->interpolateObjects(k1_.get(), k2_.get(), 0.5f));
    EXPECT_EQ(rgbOf(cmyk_), before);
    EXPECT_TRUE(cmyk_->hasChangedBetween(nullptr, k1_.get(), k2_.get()));
    EXPECT_NO_FAILURE();
}

TEST_F(ColorKeyframeTest, UpdateScriptHandsTheShapeTheInterpolatedColour) {
    SHAPE_RECORD shape;
    rgb_->updateScript(&shape, k1_.get(), k2_.get(), 0.25f);
    EXPECT_EQ(shape.rgb, (std::vector<float>{0.75f, 0.0f, 0.25f}));
    SHAPE_RECORD untouched;
    rgb_->updateScript(&untouched, k2_.get(), k1_.get(), 0.25f);
    EXPECT_TRUE(untouched.rgb.empty());
    // A colour with no entity has no versions.
    RGB_COLOR loose;
    EXPECT_FALSE(loose.hasChangedBetween(nullptr, k1_.get(), k2_.get()));
    EXPECT_NO_FAILURE();
}

}  // namespace
