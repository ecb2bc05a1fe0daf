// The picture's selected operations as a pick in the operation list shows
// them: the op's shape on the rubber-band layer under kind 1 (once), the op
// listed and marked, the session told; taken back one by one or all at once.
#include <gtest/gtest.h>

#include <memory>

#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/ops/src_move_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "support/session_test.h"

namespace {

// A shape op holding a rectangle as its shape.
class ShapedOp : public GEOM_OP {
public:
    explicit ShapedOp(std::int32_t at = 5) { shape_ = RECTANGLE::create(LONG_POINT(at, at), LONG_POINT(at + 20, at + 15)); }
    ~ShapedOp() override {
        delete shape_;
        shape_ = nullptr;
    }
};

class PictureSelectedOpsTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        picture_ = std::make_unique<PICTURE>(60, 40);
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        picture_.reset();
        SessionScratchTest::TearDown();
    }
    std::int32_t shapesOfKindOne() {
        SHAPE_LIST* list = picture_->viewRbandRendLayer()->viewShapeList(RBAND_KIND_SELECTION);
        return list ? list->viewCount() : 0;
    }
    std::unique_ptr<PICTURE> picture_;
};

TEST_F(PictureSelectedOpsTest, SelectingShowsTheShapeOnceAndDeselectingTakesItBack) {
    ShapedOp shaped;
    BRED_OP bare;
    RBAND_REND_LAYER* rband = picture_->viewRbandRendLayer();
    const std::int32_t notes = session_->selection_change_notes;
    picture_->selectOperation(&shaped);
    picture_->selectOperation(&shaped);
    picture_->selectOperation(&bare);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(rband->isRegistered(shaped.viewShape(), RBAND_KIND_SELECTION));
    EXPECT_EQ(shapesOfKindOne(), 1) << "an equal shape is replaced";
    EXPECT_EQ(picture_->viewSelectedOps(), (std::vector<BRED_OP*>{&shaped, &bare}));
    EXPECT_EQ(shaped.selected, 1);
    EXPECT_EQ(bare.selected, 1);
    EXPECT_EQ(session_->selection_change_notes, notes + 3);

    picture_->deselectOperation(&shaped);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(rband->isRegistered(shaped.viewShape(), RBAND_KIND_SELECTION));
    EXPECT_EQ(shaped.selected, 0);
    EXPECT_EQ(picture_->viewSelectedOps(), std::vector<BRED_OP*>{&bare});
    EXPECT_EQ(session_->selection_change_notes, notes + 4);
    // An op not in the list: nothing, and nothing told.
    picture_->deselectOperation(&shaped);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(session_->selection_change_notes, notes + 4);

    // Marks cleared elsewhere come back for every listed op.
    bare.selected = 0;
    picture_->markSelectedOperations();
    EXPECT_EQ(bare.selected, 1);
    EXPECT_EQ(shaped.selected, 0);
}

TEST_F(PictureSelectedOpsTest, DeselectingAllEmptiesTheListAndKindOne) {
    ShapedOp one(5), two(12);
    picture_->selectOperation(&one);
    picture_->selectOperation(&two);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(shapesOfKindOne(), 2);
    picture_->deselectAllOperations(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(picture_->viewSelectedOps().empty());
    EXPECT_EQ(shapesOfKindOne(), 0);
    EXPECT_EQ(one.selected, 0);
    EXPECT_EQ(two.selected, 0);
}

// Selecting a lens-transform op makes it the drag op's target and pushes the
// drag op as a temporary tool over the current one; another op leaves both
// alone; deselecting all pops the drag op and the tool before comes back.
TEST_F(PictureSelectedOpsTest, ALensTransformOpIsDraggedThroughATemporaryTool) {
    TOOL_MANAGER tools;
    ASSERT_NO_FAILURE();
    ASSERT_EQ(session_->viewToolManager(), &tools);
    BRED_OP* tool = tools.viewCurrentOp();
    ASSERT_NE(tool, nullptr);
    SRC_MOVE_OP* drag = nullptr;
    session_->viewDragOp(&drag);
    ASSERT_NE(drag, nullptr);
    ASSERT_EQ(drag->viewTarget(), nullptr);

    ShapedOp shaped;
    picture_->selectOperation(&shaped);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(drag->viewTarget(), nullptr);
    EXPECT_EQ(tools.viewCurrentOp(), tool);
    EXPECT_EQ(tools.viewKeptOp(), nullptr);

    LENS_TRANSFORM_EFFECT_OP lens_transform;
    ASSERT_EQ(lens_transform.viewKind(), OP_KIND_LENS_TRANSFORM);
    picture_->selectOperation(&lens_transform);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(drag->viewTarget(), &lens_transform);
    EXPECT_EQ(tools.viewCurrentOp(), drag);
    EXPECT_EQ(tools.viewKeptOp(), tool);
    EXPECT_EQ(picture_->viewSelectedOps(), (std::vector<BRED_OP*>{&shaped, &lens_transform}));
    EXPECT_EQ(lens_transform.selected, 1);

    picture_->deselectAllOperations(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(tools.viewCurrentOp(), tool);
    EXPECT_EQ(tools.viewKeptOp(), nullptr);
    EXPECT_EQ(lens_transform.selected, 0);
    EXPECT_TRUE(picture_->viewSelectedOps().empty());
}

}  // namespace
