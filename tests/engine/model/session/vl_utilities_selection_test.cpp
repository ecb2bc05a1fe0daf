// VL_UTILITIES: the box of the current selection by its mode.
#include <gtest/gtest.h>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "support/graphic_test.h"

namespace {

class SelectionBoxTest : public GraphicTest {
protected:
    void TearDown() override {
        // The picture is a local of the test body and is already destroyed when this runs, so the
        // session's pointer to it is dropped before the base class tears down.
        session_->setCurrentPicture(nullptr);
        GraphicTest::TearDown();
    }
    FLOAT_BBOX floatBox(Boolean lens_boxes) {
        // The box starts out as a non-empty one, so an empty result shows that the call wrote it.
        FLOAT_BBOX box(1, 2, 3, 4);
        VL_UTILITIES::viewSelectionFloatBBox(&box, lens_boxes);
        return box;
    }
    BBOX intBox(Boolean lens_boxes) {
        BBOX box(1, 2, 3, 4);
        VL_UTILITIES::viewSelectionBBox(&box, lens_boxes);
        return box;
    }
};

TEST_F(SelectionBoxTest, ByModeOfTheCurrentPicturesSelection) {
    // No current picture: empty.
    EXPECT_TRUE(floatBox(TRUE).isEmpty());
    EXPECT_TRUE(intBox(TRUE).isEmpty());

    PICTURE picture(100, 80);
    session_->setCurrentPicture(&picture);
    LENS* a = nullptr;
    LENS* b = nullptr;
    picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(10, 12), LONG_POINT(30, 34)), "t"), &a);
    picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(50, 52), LONG_POINT(70, 74)), "t"), &b);
    GROUP* group = GROUP::create();
    // The second lens is selected through a group, which is what brings the selection to its mixed
    // mode later.
    group->addMember(b);
    picture.appendGroup(group);
    ASSERT_NO_FAILURE();
    SELECTION* s = picture.viewSelection();
    ASSERT_NE(s, nullptr);

    // Nothing selected: the picture's box, right and bottom grown by 0.9999999.
    BBOX whole;
    picture.viewBBox(&whole);
    // The sum is made in float as the expected value needs: for a right edge of 99, adding
    // 0.9999999f rounds to 100.
    EXPECT_EQ(floatBox(TRUE), FLOAT_BBOX(whole.top, whole.left, whole.right + 0.9999999f, whole.bottom + 0.9999999f));

    // One lens; then the lens and the group of the other: the union.
    s->addLens(a, FALSE);
    for (const Boolean lens_boxes : {TRUE, FALSE}) {
        // Points are given as x, y but boxes as top, left, right, bottom, so the rectangle from
        // (10, 12) to (30, 34) has the box 12, 10, 30, 34.
        EXPECT_EQ(floatBox(lens_boxes), FLOAT_BBOX(12, 10, 30, 34)) << int(lens_boxes);
    }
    s->add(group, FALSE);
    // The mode decides how the box is worked out, so it is pinned before the boxes are checked.
    ASSERT_EQ(s->viewMode(), SELECTION_MIXED);
    for (const Boolean lens_boxes : {TRUE, FALSE}) {
        // The union takes the smaller top and left (12, 10) from the first lens and the larger
        // right and bottom (70, 74) from the grouped one. The whole-number box below is the same,
        // without the growth seen for the whole picture.
        EXPECT_EQ(floatBox(lens_boxes), FLOAT_BBOX(12, 10, 70, 74)) << int(lens_boxes);
        EXPECT_EQ(intBox(lens_boxes), BBOX(12, 10, 70, 74)) << int(lens_boxes);
    }

    // A region: its shape's box.
    s->clear(FALSE);
    s->setRegion(region(5, 6, 40, 41), FALSE);
    ASSERT_EQ(s->viewMode(), SELECTION_REGION);
    EXPECT_EQ(floatBox(FALSE), FLOAT_BBOX(5, 6, 40, 41));
    s->clear(FALSE);
    EXPECT_NO_FAILURE();
}

}  // namespace
