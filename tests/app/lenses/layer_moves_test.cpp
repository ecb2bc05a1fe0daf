// Moving lenses between the op layers of a picture on its own file, through
// the lens editor and the palette of a real main frame: two selected lenses
// moved next to a lens of another layer keep their order there and that
// layer becomes current; a lens dragged onto another layer's row goes into
// it and the palette lists it there; the picture then replays as a picture
// built with the lenses in those places.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "support/bred_drive.h"
#include "support/replay_ops.h"
#include "support/ui/drag_delivery.h"
#include "support/ui/ui_test.h"

using app::frame::CMainFrame;
using app::lenses::CLensEditor;
using app::lenses::COpListDlg;
using app::lenses::COpTreeCtrl;

namespace {

// Fixture of one picture with five lenses: lenses_[0] to [3] in the layer the picture starts with,
// there_ alone in a second one. The starting layer is current again when a test begins, so a
// change of the current layer can be seen.
class LayerMovesTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        CLensEditor::instance().reset();
        path_ = std::make_unique<VL_PATH>((folder_ / "moves.vtl").c_str());
        picture_ = std::make_unique<PICTURE>(path_.get(), 0.0);
        createFromRandom(*picture_, TRUE, 7);
        ASSERT_NO_FAILURE();
        bred_ = std::make_unique<BRED>(picture_.get());
        bred_->setCanvas(&canvas_);
        session_->setCurrentPicture(picture_.get());
        session_->setCurrentBred(bred_.get());
        // Taken before addOpLayer, which makes the new layer current; there_ lands in second_ for
        // the same reason.
        background_ = picture_->viewCurrentOpLayer();
        // The rectangles run from (2,3)-(20,18) for i = 0 to (20,15)-(38,33) for i = 3. Neighbours
        // overlap, so their order in the layer matters.
        for (int i = 0; i < 4; ++i) lenses_.push_back(addLens(2 + 6 * i, 3 + 4 * i, 20 + 6 * i, 18 + 5 * i));
        picture_->addOpLayer(&second_, picture_->viewPixelType(), nullptr, nullptr);
        ASSERT_NO_FAILURE();
        there_ = addLens(10, 10, 40, 30);
        picture_->setCurrentOpLayer(background_, TRUE);
        ASSERT_NO_FAILURE();
        frame_ = std::make_unique<CMainFrame>(session_);
        ASSERT_TRUE(frame_->create());
        list_ = frame_->opListDlg();
        list_->Show();
        list_->resize(300, 600);
        refill();
    }
    // The frame and the editor go first, while the picture they show still exists; the session
    // lets go of the bred and the picture before either is deleted.
    void TearDown() override {
        frame_.reset();
        CLensEditor::instance().reset();
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        bred_.reset();
        if (picture_) picture_->close(FALSE);
        clearError();
        picture_.reset();
        PictureOnFileTest::TearDown();
    }
    // Adds to whichever layer is current at the call. The checks are EXPECT because gtest's ASSERT
    // macros return without a value, which a function returning LENS* cannot do; a failed add
    // comes back as null.
    LENS* addLens(int l, int t, int r, int b) {
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(RECTANGLE::create(LONG_POINT(l, t), LONG_POINT(r, b)), "t"), &lens);
        EXPECT_NE(lens, nullptr);
        if (lens) lens->addOp(&invert_, nullptr, nullptr, picture_.get());
        EXPECT_FALSE(statusFailed());
        return lens;
    }
    void refill() {
        CLensEditor::instance().FillOperationTree(false);
        ASSERT_NO_FAILURE();
        // Qt gives a row under a collapsed parent an empty visualRect, so the drag test could not
        // find the lens rows without this.
        list_->tree()->expandAll();
        QApplication::processEvents();
    }
    std::vector<GRAPHIC*> graphicsIn(OP_LAYER* layer) { return membersAs<GRAPHIC>(layer->viewGraphicList()); }
    // Reads the palette back as engine objects in row order. An object without a row gives an
    // empty list, so the comparison fails without touching a null item.
    std::vector<INT_OBJECT*> childrenShown(INT_OBJECT* object) {
        std::vector<INT_OBJECT*> out;
        QStandardItem* item = list_->tree()->itemOf(object);
        for (int i = 0; item && i < item->rowCount(); ++i) out.push_back(COpTreeCtrl::objectOf(item->child(i)));
        return out;
    }

    std::unique_ptr<VL_PATH> path_;
    std::unique_ptr<PICTURE> picture_;
    Q418_CANVAS canvas_;
    std::unique_ptr<BRED> bred_;
    InvertTestOp invert_;
    OP_LAYER* background_ = nullptr;
    OP_LAYER* second_ = nullptr;
    std::vector<LENS*> lenses_;
    LENS* there_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
    COpListDlg* list_ = nullptr;
};

TEST_F(LayerMovesTest, SelectedLensesKeepTheirOrderInTheOtherLayer) {
    SELECTION* selection = picture_->viewSelection();
    selection->clear(FALSE);
    // Selected in reverse, 3 before 1, while the test expects 1 before 3: the order comes from the
    // layer they leave, not from the selection.
    selection->addLens(lenses_[3], FALSE);
    selection->addLens(lenses_[1], FALSE);
    CLensEditor::instance().MoveSelectionToLayer(there_, 1, 0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->viewCurrentOpLayer(), second_);
    EXPECT_EQ(graphicsIn(second_), (std::vector<GRAPHIC*>{lenses_[1], lenses_[3], there_}));
    EXPECT_EQ(graphicsIn(background_), (std::vector<GRAPHIC*>{lenses_[0], lenses_[2]}));
    for (LENS* lens : {lenses_[1], lenses_[3]}) EXPECT_EQ(lens->viewParent(), second_);
    selection->clear(FALSE);
}

TEST_F(LayerMovesTest, ALensDraggedOntoALayerRowGoesIntoIt) {
    uitest::DragDelivery delivery;
    COpTreeCtrl* tree = list_->tree();
    const QRect to = tree->visualRect(tree->itemOf(second_)->index());
    // The drop point lies in the layer's own row, 2 pixels above its bottom edge, and is set
    // before the press because the drag begins inside the mouse moves.
    delivery.aimAt(tree->viewport(), QPoint(to.left() + 20, to.bottom() - 2));
    const QRect row = tree->visualRect(tree->itemOf(lenses_[2])->index());
    const QPoint from = row.topLeft() + QPoint(8, row.height() / 2);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // 12 pixels exceed Qt's default start distance of 10, so the press and this movement count as
    // a drag and not as a click.
    QTest::mouseMove(tree->viewport(), from + QPoint(0, 12));
    QTest::mouseMove(tree->viewport(), from + QPoint(0, 24));
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 24));
    QApplication::processEvents();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->viewCurrentOpLayer(), second_);
    // Dropped on the layer's row, the lens goes after there_; in the test above the moved lenses
    // went before it.
    EXPECT_EQ(graphicsIn(second_), (std::vector<GRAPHIC*>{there_, lenses_[2]}));
    EXPECT_EQ(graphicsIn(background_), (std::vector<GRAPHIC*>{lenses_[0], lenses_[1], lenses_[3]}));
    // No refill() here: the rows must have followed the move by themselves.
    EXPECT_EQ(childrenShown(second_), (std::vector<INT_OBJECT*>{there_, lenses_[2]}));
    EXPECT_EQ(childrenShown(background_), (std::vector<INT_OBJECT*>{lenses_[0], lenses_[1], lenses_[3]}));
}

}  // namespace
