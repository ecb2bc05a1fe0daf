// A picture shown by a window canvas (the picture as base layer, its region
// layer added) while op layers are added and removed: the canvas layers stay
// registered with the render layers they show, so that either side can go
// first without the other keeping a dangling pointer.
#include <gtest/gtest.h>

#include <memory>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/pixels/color/pix_types.h"
#include "support/replay_ops.h"
#include "picture_on_file_test.h"

namespace {

// Whether the render layer lists the canvas layer.
bool opCanvasListed(REND_LAYER* layer, CANVAS_LAYER* cv) {
    CANVAS_LAYER_LIST* list = nullptr;
    layer->viewCanvasLayerList(&list);
    if (!list) return false;
    Boolean found = FALSE;
    list->find(cv, &found);
    return found == TRUE;
}

}  // namespace

class PictureOpLayerCanvasTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        path_ = std::make_unique<VL_PATH>((folder_ / "shown.vtl").c_str());
        picture_ = std::make_unique<PICTURE>(path_.get(), 0.0);
        createFromRandom(*picture_, TRUE, 11);
        ASSERT_NO_FAILURE();
        canvas_ = std::make_unique<Q418_CANVAS>(nullptr, picture_.get(), nullptr, nullptr, W, H, FALSE);
        ASSERT_NO_FAILURE();
        canvas_->addLayer(picture_->viewRegionLayer(), &region_cv_);
        ASSERT_NO_FAILURE();
        ASSERT_NE(region_cv_, nullptr);
        // A lens with an op in the base layer, so that its replays have a
        // graphic to go through.
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(RECTANGLE::create(LONG_POINT(10, 12), LONG_POINT(40, 30)), "t"), &lens);
        ASSERT_NO_FAILURE();
        BRED_OP* added = nullptr;
        lens->addOp(&invert_, nullptr, &added, picture_.get());
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        canvas_.reset();
        if (picture_) {
            picture_->close(FALSE);
            clearError();
        }
        picture_.reset();
        PictureOnFileTest::TearDown();
    }
    OP_LAYER* addShownLayer() {
        OP_LAYER* layer = nullptr;
        picture_->addOpLayer(&layer, RGBA8, nullptr, nullptr);
        EXPECT_NO_FAILURE();
        return layer;
    }

    std::unique_ptr<VL_PATH> path_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<Q418_CANVAS> canvas_;
    CANVAS_LAYER* region_cv_ = nullptr;
    InvertTestOp invert_;
};

TEST_F(PictureOpLayerCanvasTest, AddedLayersLeaveTheCanvasLayersWithTheirRenderLayers) {
    ASSERT_NE(addShownLayer(), nullptr);
    ASSERT_NE(addShownLayer(), nullptr);
    EXPECT_EQ(region_cv_->viewRendLayer(), picture_->viewRegionLayer());
    EXPECT_TRUE(opCanvasListed(picture_->viewRegionLayer(), region_cv_));
    EXPECT_EQ(canvas_->viewBaseLayer()->viewRendLayer(), picture_.get());
}

TEST_F(PictureOpLayerCanvasTest, TheCanvasClosesBeforeThePictureGoes) {
    ASSERT_NE(addShownLayer(), nullptr);
    ASSERT_NE(addShownLayer(), nullptr);
    canvas_.reset();
    EXPECT_EQ(picture_->viewRegionLayer()->viewCanvasLayerCount(), 0);
    EXPECT_EQ(picture_->viewCanvasLayerCount(), 0);
    picture_->close(FALSE);
    clearError();
    picture_.reset();
}

TEST_F(PictureOpLayerCanvasTest, ThePictureGoesBeforeTheCanvasCloses) {
    ASSERT_NE(addShownLayer(), nullptr);
    ASSERT_NE(addShownLayer(), nullptr);
    picture_->close(FALSE);
    clearError();
    picture_.reset();
    EXPECT_EQ(region_cv_->viewRendLayer(), nullptr) << "the region layer that went is forgotten";
    EXPECT_EQ(canvas_->viewBaseLayer()->viewRendLayer(), nullptr);
    canvas_.reset();
}
