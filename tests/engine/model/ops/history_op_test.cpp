// Redo, revert and the shadow-adding op, performed through the controller
// on a picture whose tree lives in its file.
#include <gtest/gtest.h>

#include <memory>

#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "support/shadow_stand_in.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/history_op.h"
#include "support/bred_drive.h"
#include "support/object_round_trip.h"

namespace {

using HistoryOpTest = BredTest;

// Redo goes one level forward only when a level was undone; at the latest
// level it changes nothing.
TEST_F(HistoryOpTest, RedoMovesForwardOnlyAfterAnUndo) {
    bred_->perform(&probe_);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    REDO_OP redo;
    EXPECT_FALSE(redo.modifiesPicture());
    bred_->perform(&redo);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(graphicsOf(*picture_).size(), 1u) << "nothing to redo";
    EXPECT_EQ(picture_->soft_commits, 1) << "no checkpoint of its own";

    Boolean done = FALSE;
    picture_->undo(&done);
    ASSERT_TRUE(done);
    ASSERT_TRUE(graphicsOf(*picture_).empty());
    bred_->perform(&redo);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(graphicsOf(*picture_).size(), 1u) << "the undone edit is back";
    bred_->perform(&redo);
    EXPECT_EQ(graphicsOf(*picture_).size(), 1u);
    EXPECT_FALSE(statusFailed());
}

// Revert toggles between the opened version and the latest one; on a
// picture without edits it does nothing.
TEST_F(HistoryOpTest, RevertTogglesBetweenTheOpenedAndTheLatestVersion) {
    REVERT_OP revert;
    bred_->perform(&revert);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_TRUE(graphicsOf(*picture_).empty()) << "no edits: nothing";

    bred_->perform(&probe_);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    const std::vector<std::uint8_t> latest = storedBody(graphicsOf(*picture_).at(0));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        bred_->perform(&revert);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_TRUE(graphicsOf(*picture_).empty()) << "the opened version";
        bred_->perform(&revert);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        ASSERT_EQ(graphicsOf(*picture_).size(), 1u) << "the latest version";
        EXPECT_EQ(storedBody(graphicsOf(*picture_)[0]), latest);
    }
    EXPECT_EQ(picture_->soft_commits, 1);
}

// Adding a shadow op changes the stored region: it takes an undo checkpoint,
// replaces an earlier shadow with a copy of the caller's, redraws the
// shadow's box, and is refused in a browse-only window.
TEST_F(HistoryOpTest, AddingAShadowIsOneUndoableEdit) {
    LENS* lens = nullptr;
    picture_->addLens(ownRegion(20, 20, 50, 40), &lens);
    ASSERT_NE(lens, nullptr);
    std::unique_ptr<SHADOW_STAND_IN> first(SHADOW_STAND_IN::create("test"));
    std::unique_ptr<SHADOW_STAND_IN> second(SHADOW_STAND_IN::create("test"));
    ASSERT_TRUE(first && second);

    ADD_OP_OP add;
    EXPECT_TRUE(add.modifiesPicture());
    BRED browser(picture_.get(), TRUE);
    add.setTarget(lens, first.get());
    browser.perform(&add);
    EXPECT_EQ(statusCode(), BRED_BROWSE_ONLY);
    clearError();
    EXPECT_EQ(lens->viewRegion()->viewShadowOp(), nullptr);
    session_->setCurrentBred(bred_.get());

    bred_->perform(&add);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    REGION_SHADOW* kept = lens->viewRegion()->viewShadowOp();
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, first.get()) << "the region holds a copy";
    EXPECT_EQ(add.viewLens(), nullptr) << "the targets are cleared";
    EXPECT_EQ(picture_->soft_commits, 1);

    // One undo takes the shadow away, the redo brings it back.
    Boolean done = FALSE;
    picture_->undo(&done);
    ASSERT_TRUE(done);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    lens = dynamic_cast<LENS*>(graphicsOf(*picture_).at(0));
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewRegion()->viewShadowOp(), nullptr);
    picture_->redo(&done);
    ASSERT_TRUE(done);
    lens = dynamic_cast<LENS*>(graphicsOf(*picture_).at(0));
    ASSERT_NE(lens, nullptr);
    ASSERT_NE(lens->viewRegion()->viewShadowOp(), nullptr);

    add.setTarget(lens, second.get());
    bred_->perform(&add);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    ASSERT_NE(lens->viewRegion()->viewShadowOp(), nullptr);
    BBOX box;
    lens->viewRegion()->viewShadowOp()->viewShadowBBox(lens->viewRegion(), &box);
    ASSERT_FALSE(picture_->noted_areas.empty());
    EXPECT_EQ(picture_->noted_areas.back(), box) << "the redraw covers the new shadow";
    EXPECT_EQ(picture_->soft_commits, 2);
}

}  // namespace
