// The refresh operations: a lens's shadow moved from one side to the other
// is redrawn over its old and new boxes in one update; a changed op is
// redrawn over its box even when the box kept its size; a disabled op is
// not redrawn; neither operation modifies the picture.
#include <cmath>
#include <memory>

#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "support/shadow_stand_in.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/refresh_op.h"
#include "support/graphic_test.h"

namespace {

class RefreshOpTest : public GraphicTest {
protected:
    void SetUp() override {
        GraphicTest::SetUp();
        session_->setCurrentPicture(&picture_);
    }
    void TearDown() override {
        session_->setCurrentPicture(nullptr);
        GraphicTest::TearDown();
    }
    PICTURE picture_{128, 128};
    BRED bred_{&picture_};
};

TEST_F(RefreshOpTest, BothAreTransientAndLeaveBrowseOnlyWindowsAlone) {
    MODIFY_OP modify;
    MODIFY_SHADOW_OP shadow;
    for (BRED_OP* op : {static_cast<BRED_OP*>(&modify), static_cast<BRED_OP*>(&shadow)}) {
        EXPECT_EQ(op->viewClassId(), 0);
        EXPECT_FALSE(op->modifiesPicture());
        EXPECT_FALSE(op->isRecordable());
        EXPECT_EQ(op->viewKind(), 0);
    }
    EXPECT_TRUE(modify.viewOldBox().isEmpty());
    EXPECT_TRUE(shadow.viewOldBox().isEmpty());
}

TEST_F(RefreshOpTest, AMovedShadowRedrawsTheOldAndTheNewBoxInOneUpdate) {
    REGION* r = region(40, 40, 60, 60);  // top, left, right, bottom
    LENS* l = lens(r);
    std::unique_ptr<SHADOW_STAND_IN> given(SHADOW_STAND_IN::create("test"));
    given->setBodyFloat(REGION_SHADOW::DISTANCE_OFFSET, 10.0f);
    given->setBodyFloat(REGION_SHADOW::ANGLE_OFFSET, 0.0f);  // to the left
    r->setShadowOp(given.get());
    ASSERT_NO_FAILURE();
    REGION_SHADOW* shadow = r->viewShadowOp();
    ASSERT_NE(shadow, nullptr);
    BBOX left_box;
    shadow->viewShadowBBox(r, &left_box);

    MODIFY_SHADOW_OP op;
    op.setTarget(l);
    EXPECT_EQ(op.viewOldBox(), left_box);
    shadow->viewShadowObject()->setBodyFloat(REGION_SHADOW::ANGLE_OFFSET, static_cast<float>(M_PI));  // to the right
    BBOX right_box;
    shadow->viewShadowBBox(r, &right_box);
    ASSERT_NE(right_box, left_box);
    bred_.perform(&op);
    ASSERT_NO_FAILURE();

    BBOX both = left_box;
    both.expandToInclude(right_box);
    ASSERT_EQ(picture_.area_updates, 1);
    EXPECT_EQ(picture_.noted_areas.back(), both);
    EXPECT_EQ(picture_.updated_areas.back().first, both);
    EXPECT_EQ(op.viewLens(), nullptr) << "the members are cleared";
}

TEST_F(RefreshOpTest, AChangedOpIsRedrawnOverItsBoxAndADisabledOneIsNot) {
    REGION* r = region(10, 10, 50, 50);
    LENS* l = lens(r);
    BRED_OP* op = record(l, boxed(BBOX(20, 20, 30, 30)), "blur", &picture_);
    ASSERT_NE(op, nullptr);
    {
        MODIFY_OP modify;
        modify.setTarget(&picture_, l, op);
        const BBOX old_box = modify.viewOldBox();
        EXPECT_FALSE(old_box.isEmpty());
        // Only the opacity changed: the box keeps its size and is redrawn.
        bred_.perform(&modify);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(picture_.area_updates, 1);
        EXPECT_EQ(picture_.noted_areas.back(), old_box);
        EXPECT_EQ(modify.viewGraphic(), nullptr);
    }
    {
        // The op grows: old and new boxes together.
        MODIFY_OP modify;
        modify.setTarget(&picture_, l, op);
        const BBOX old_box = modify.viewOldBox();
        static_cast<TestOp*>(op)->settings.box = BBOX(25, 25, 45, 45);
        bred_.perform(&modify);
        ASSERT_NO_FAILURE();
        BBOX now;
        l->viewOpBox(&picture_, op, &now);
        BBOX both = old_box;
        both.expandToInclude(now);
        ASSERT_EQ(picture_.area_updates, 2);
        EXPECT_EQ(picture_.noted_areas.back(), both);
    }
    {
        op->setDisabled(TRUE);
        MODIFY_OP modify;
        modify.setTarget(&picture_, l, op);
        bred_.perform(&modify);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picture_.area_updates, 2) << "a disabled op is not redrawn";
    }
}

}  // namespace
