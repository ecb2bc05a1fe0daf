// The mask move op: gestures driven through the edit controller at two zoom
// levels over lens masks and over the masks of selected ops, the outline
// that stands for them, groups' members, a release without a press, the
// perform, and the rubber-band layer after every gesture (failed ones
// included).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/masks/mask.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/ops/mask_move_op.h"
#include "support/transform_test.h"

namespace {

class MaskMoveOpTest : public TransformTest {
protected:
    void SetUp() override {
        TransformTest::SetUp();
        session_->setCurrentTool(&mover_);
    }
    void TearDown() override {
        if (picture_)
            while (!picture_->viewSelectedOps().empty()) picture_->deselectOp(picture_->viewSelectedOps().front());
        TransformTest::TearDown();
    }
    static FLOAT_BBOX opMaskBox(BRED_OP* op) {
        FLOAT_BBOX box;
        GEOM_COMP* shape = nullptr;
        if (ATTENUATOR* attenuator = op->attenuatorPtr()) attenuator->viewShape(&shape);
        if (shape) shape->viewBBox(box);
        return box;
    }
    static LONG_POINT opMaskOffset(BRED_OP* op) {
        LONG_POINT at;
        if (ATTENUATOR* attenuator = op->attenuatorPtr()) attenuator->viewOffset(at);
        return at;
    }
    static void expectMovedBy(const FLOAT_BBOX& after, const FLOAT_BBOX& before, float dx, float dy) {
        EXPECT_FLOAT_EQ(after.left, before.left + dx);
        EXPECT_FLOAT_EQ(after.top, before.top + dy);
        EXPECT_FLOAT_EQ(after.right, before.right + dx);
        EXPECT_FLOAT_EQ(after.bottom, before.bottom + dy);
    }

    MASK_MOVE_OP mover_;
};

// Two selected lenses with lens masks: the outline is the rectangle round
// both masks' outlines and follows the drags; at the release each mask
// moves once by release minus press (its pixels with it), the lenses stay.
TEST_F(MaskMoveOpTest, TwoLensMasksMoveByOneDelta) {
    for (const std::int32_t zoom : {1, -1}) {
        SCOPED_TRACE(zoom);
        startNewPicture();
        canvas_.setZoom(zoom);
        LENS* a = lensOver(10, 10, 60, 50);
        LENS* b = lensOver(70, 60, 120, 110);
        ASSERT_NO_FATAL_FAILURE(addLensMask(a, 20, 15));
        ASSERT_NO_FATAL_FAILURE(addLensMask(b, 80, 75));
        select(a);
        select(b);
        const FLOAT_BBOX a_before = lensMaskBox(a), b_before = lensMaskBox(b);
        const std::vector<std::int32_t> drawn_before = drawnSet();
        ASSERT_TRUE(drive(*bred_, (stepAt('D', 50, 50) + stepAt('G', 55, 48)).c_str())) << statusMessage();
        EXPECT_EQ(mover_.viewMaskMode(), MASK_MODE_LENS_MASKS);
        EXPECT_EQ(mover_.viewMaskOutlineCount(), 2);
        auto* outline = dynamic_cast<RECTANGLE*>(mover_.viewOutline());
        ASSERT_NE(outline, nullptr);
        EXPECT_TRUE(outline->isDashedOutline());
        FLOAT_BBOX shown;
        outline->viewBBox(shown);
        expectMovedBy(shown, FLOAT_BBOX(a_before.top, a_before.left, b_before.right, b_before.bottom), 5, -2);
        // Nothing moves before the release.
        expectMovedBy(lensMaskBox(a), a_before, 0, 0);
        ASSERT_TRUE(drive(*bred_, (stepAt('G', 58.5f, 53) + stepAt('U', 58.5f, 53)).c_str())) << statusMessage();
        EXPECT_EQ(drawnSet(), drawn_before);
        expectMovedBy(lensMaskBox(a), a_before, 8.5f, 3);
        expectMovedBy(lensMaskBox(b), b_before, 8.5f, 3);
        expectNear(cornersOf(a->viewRegion()->viewShape()), turnedCorners(10, 10, 60, 50, 0, FLOAT_POINT()), 0);
        EXPECT_EQ(mover_.viewStartPoint().x, -1.0f);
        EXPECT_EQ(mover_.viewMaskOutlineCount(), 0);
    }
}

// While ops are selected only the masks of the selected ops move (their
// offsets follow their outlines, truncated), even with a lens mask on the
// selected lens; the other op's mask stays, and a selected op that is not
// brush-driven is passed over.
TEST_F(MaskMoveOpTest, OnlyTheSelectedOpsMasksMove) {
    LENS* lens = lensOver(20, 20, 80, 70);
    RASTER_OP* moved = addMaskedRasterOp(lens);
    RASTER_OP* kept = addMaskedRasterOp(lens);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(kept, nullptr);
    ASSERT_NO_FATAL_FAILURE(addLensMask(lens, 30, 30));
    select(lens);
    picture_->selectOp(moved);
    picture_->selectOp(&probe_);  // no attenuator to ask for
    const FLOAT_BBOX moved_before = opMaskBox(moved), kept_before = opMaskBox(kept), lens_mask_before = lensMaskBox(lens);
    const LONG_POINT offset_before = opMaskOffset(moved);
    const std::vector<std::int32_t> drawn_before = drawnSet();
    ASSERT_TRUE(drive(*bred_, "D30,30 G34,33 U36,34")) << statusMessage();
    EXPECT_EQ(drawnSet(), drawn_before);
    expectMovedBy(opMaskBox(moved), moved_before, 6, 4);
    expectMovedBy(opMaskBox(kept), kept_before, 0, 0);
    expectMovedBy(lensMaskBox(lens), lens_mask_before, 0, 0);
    EXPECT_EQ(opMaskOffset(moved).x, offset_before.x + 6);
    EXPECT_EQ(opMaskOffset(moved).y, offset_before.y + 4);
}

// A selected group's members add their lens masks to the outline but are
// not moved; the selected lens's mask is.
TEST_F(MaskMoveOpTest, GroupMembersShowTheirMasksButStay) {
    LENS* lens = lensOver(10, 10, 40, 40);
    LENS* members[2] = {lensOver(60, 60, 90, 90), lensOver(100, 20, 130, 50)};
    ASSERT_NO_FATAL_FAILURE(addLensMask(lens, 12, 12));
    ASSERT_NO_FATAL_FAILURE(addLensMask(members[0], 62, 62));
    ASSERT_NO_FATAL_FAILURE(addLensMask(members[1], 22, 102));
    GROUP* group = GROUP::create();
    ASSERT_NE(group, nullptr);
    for (LENS* member : members) group->addMember(member);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    picture_->appendGroup(group);
    picture_->viewSelection()->add(group, FALSE);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    select(lens);
    ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_MIXED);
    const FLOAT_BBOX lens_before = lensMaskBox(lens), m0 = lensMaskBox(members[0]), m1 = lensMaskBox(members[1]);
    const std::vector<std::int32_t> drawn_before = drawnSet();
    ASSERT_TRUE(drive(*bred_, "D20,20 G25,27")) << statusMessage();
    EXPECT_EQ(mover_.viewMaskOutlineCount(), 3);
    FLOAT_BBOX shown;
    mover_.viewOutline()->viewBBox(shown);
    expectMovedBy(shown, FLOAT_BBOX(lens_before.top, lens_before.left, m0.right, m1.bottom), 5, 7);
    ASSERT_TRUE(drive(*bred_, "U25,27")) << statusMessage();
    EXPECT_EQ(drawnSet(), drawn_before);
    expectMovedBy(lensMaskBox(lens), lens_before, 5, 7);
    expectMovedBy(lensMaskBox(members[0]), m0, 0, 0);
    expectMovedBy(lensMaskBox(members[1]), m1, 0, 0);
}

// A press and release at one place moves nothing; a release without a
// press (a nudge showed the outline) only removes the outline; a perform
// applies the nudges; dropMaskOutline takes a mask's own outline off the
// layer and resets the op; a perform without a selection reports 6800.
TEST_F(MaskMoveOpTest, ReleasesWithoutAMoveAndTheOwnersServices) {
    LENS* lens = lensOver(10, 10, 60, 50);
    ASSERT_NO_FATAL_FAILURE(addLensMask(lens, 20, 15));
    select(lens);
    const FLOAT_BBOX before = lensMaskBox(lens);
    const std::vector<std::int32_t> drawn_before = drawnSet();
    ASSERT_TRUE(drive(*bred_, "D30,30 U30,30")) << statusMessage();
    EXPECT_EQ(drawnSet(), drawn_before);
    expectMovedBy(lensMaskBox(lens), before, 0, 0);

    mover_.bindTo(bred_.get(), picture_.get());
    mover_.moveRbandBy(0, 0);
    EXPECT_EQ(mover_.viewOutline(), nullptr);
    mover_.moveRbandBy(4, -3);
    ASSERT_NE(mover_.viewOutline(), nullptr);
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewDrawnCount(), drawn_before[0] + 1);
    EXPECT_EQ(mover_.viewMoveDelta().x, 4.0f);
    // The controller hands an up to an op only after a down: the view's
    // release reaches the op directly.
    UP_EVENT up;
    up.position = FLOAT_POINT(50, 50);
    Boolean done = FALSE;
    mover_.handleEvent(up, &done);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_TRUE(done);
    EXPECT_EQ(mover_.viewMoveDelta().x, 0.0f);
    EXPECT_EQ(drawnSet(), drawn_before);
    expectMovedBy(lensMaskBox(lens), before, 0, 0);

    mover_.moveRbandBy(4, -3);
    mover_.moveRbandBy(1, 1);
    bred_->perform(&mover_);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(drawnSet(), drawn_before);
    expectMovedBy(lensMaskBox(lens), before, 5, -2);

    // A mask's own outline shown by the picture goes with the op's.
    GEOM_COMP* own = nullptr;
    lens->viewRegion()->viewLensMask()->viewShape(&own);
    ASSERT_NE(own, nullptr);
    RBAND_REND_LAYER* layer = picture_->viewRbandRendLayer();
    layer->addShape(own, RBAND_KIND_SELECTION, FALSE);
    mover_.bindTo(bred_.get(), picture_.get());
    mover_.moveRbandBy(1, 0);
    mover_.dropMaskOutline(own);
    EXPECT_FALSE(layer->isRegistered(own, RBAND_KIND_SELECTION));
    EXPECT_EQ(mover_.viewOutline(), nullptr);
    EXPECT_EQ(drawnSet(), drawn_before);

    picture_->dropSelection(FALSE);
    mover_.completeMove(0, 0, 0);
    bred_->perform(&mover_);
    EXPECT_EQ(statusCode(), MOVE_NO_SELECTION);
    EXPECT_STREQ(statusLocation(), LOC_MASK_MOVE_PERFORM);
    clearError();
}

}  // namespace
