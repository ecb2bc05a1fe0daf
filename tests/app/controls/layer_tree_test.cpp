// The layer tree: the state icon each engine object draws (and where), and
// the delayed label edit that needs a current picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/controls/layer_tree.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "support/engine_test.h"

using app::controls::CLayerTree;

namespace {

constexpr int LAYER_TREE_IMAGES = 8;  // four normal images, then the four state icons

QColor layerTreeImageColour(int index) { return QColor::fromHsv(index * 40, 255, 200); }

// A picture with two operation layers (the first is the first of the list),
// a marked group holding a second group, and a tree listing all four.
class LayerTreeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        session_ = std::make_unique<SESSION>();
        picture_ = std::make_unique<PICTURE>(32, 24);
        ASSERT_NO_FAILURE();
        first_ = picture_->viewCurrentOpLayer();
        ASSERT_NE(first_, nullptr);
        picture_->addOpLayer(&second_, RGBA8, nullptr, nullptr);
        ASSERT_NO_FAILURE();
        ASSERT_NE(second_, nullptr);
        parent_group_ = GROUP::create();
        child_group_ = GROUP::create();
        ASSERT_NE(parent_group_, nullptr);
        ASSERT_NE(child_group_, nullptr);
        session_->setCurrentPicture(picture_.get());

        tree_ = std::make_unique<CLayerTree>(session_.get());
        std::vector<QPixmap> images;
        for (int i = 0; i < LAYER_TREE_IMAGES; ++i) {
            QPixmap pixmap(16, 16);
            pixmap.fill(layerTreeImageColour(i));
            images.push_back(pixmap);
        }
        tree_->setImageList(std::move(images));
        first_item_ = tree_->addItem(nullptr, "Layer 1", 0, first_);
        second_item_ = tree_->addItem(nullptr, "Layer 2", 0, second_);
        parent_item_ = tree_->addItem(nullptr, "Group", 1, parent_group_);
        child_item_ = tree_->addItem(parent_item_, "Inner", 1, child_group_);
        tree_->expandAll();
        tree_->resize(300, 200);
        tree_->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        tree_.reset();
        session_->setCurrentPicture(nullptr);
        delete child_group_;
        delete parent_group_;
        picture_.reset();
        session_.reset();
        EngineTest::TearDown();
    }
    int stateOf(QStandardItem* item) const { return tree_->stateImageOf(item->index()); }
    // Clicks the middle of an item's label.
    void clickItem(QStandardItem* item) {
        const QRect rect = tree_->visualRect(item->index());
        QTest::mouseClick(tree_->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    std::unique_ptr<SESSION> session_;
    std::unique_ptr<PICTURE> picture_;
    OP_LAYER* first_ = nullptr;
    OP_LAYER* second_ = nullptr;
    GROUP* parent_group_ = nullptr;
    GROUP* child_group_ = nullptr;
    std::unique_ptr<CLayerTree> tree_;
    QStandardItem* first_item_ = nullptr;
    QStandardItem* second_item_ = nullptr;
    QStandardItem* parent_item_ = nullptr;
    QStandardItem* child_item_ = nullptr;
};

}  // namespace

// The icon table: N - 4 enabled and not current or marked, N - 2 enabled,
// current and unmarked, N - 3 disabled and not current or marked, N - 1
// disabled, current and unmarked; the first operation layer shows none.
TEST_F(LayerTreeTest, StateIconFollowsTheObject) {
    const int n = LAYER_TREE_IMAGES;
    picture_->setCurrentOpLayer(second_, FALSE);
    ASSERT_NO_FAILURE();
    CLayerTree::setItemState(parent_item_, app::controls::ITEM_STATE_MARKED);

    EXPECT_EQ(stateOf(second_item_), n - 2);
    EXPECT_EQ(stateOf(first_item_), -1);
    EXPECT_EQ(stateOf(parent_item_), n - 4);
    EXPECT_EQ(stateOf(child_item_), n - 4);

    second_->setDisabled(TRUE);
    child_group_->setDisabled(TRUE);
    EXPECT_EQ(stateOf(second_item_), n - 1);
    EXPECT_EQ(stateOf(child_item_), n - 3);
    first_->setDisabled(TRUE);
    EXPECT_EQ(stateOf(first_item_), -1);

    // Unmarked: the inner group counts as current again.
    CLayerTree::setItemState(parent_item_, 0);
    EXPECT_EQ(stateOf(child_item_), n - 1);
    // Not the current layer any more (the first one is).
    picture_->setCurrentOpLayer(first_, FALSE);
    EXPECT_EQ(stateOf(second_item_), n - 3);
    second_->setDisabled(FALSE);
    EXPECT_EQ(stateOf(second_item_), n - 4);

    // No current picture, no icons.
    session_->setCurrentPicture(nullptr);
    EXPECT_EQ(stateOf(first_item_), -1);
    EXPECT_EQ(stateOf(child_item_), -1);
}

// The state icon is painted at the item's right edge - 40, at its top; the
// first layer's row has nothing there.
TEST_F(LayerTreeTest, StateIconDrawnFortyPixelsLeftOfTheRightEdge) {
    picture_->setCurrentOpLayer(second_, FALSE);
    second_->setDisabled(TRUE);
    tree_->viewport()->repaint();
    const QImage shot = tree_->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect first_rect = tree_->visualRect(second_item_->index());
    const QRect second_rect = tree_->visualRect(first_item_->index());
    const int x = first_rect.x() + first_rect.width() - app::controls::STATE_ICON_RIGHT_INSET;
    const QRgb expected = layerTreeImageColour(LAYER_TREE_IMAGES - 1).rgb();
    const int bottom = first_rect.y() + std::min(15, first_rect.height() - 1);
    for (const QPoint at : {QPoint(x, first_rect.y()), QPoint(x + 15, bottom)}) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        EXPECT_EQ(shot.pixel(at), expected);
    }
    EXPECT_NE(shot.pixel(x - 1, first_rect.y()), expected);
    for (int i = 0; i < LAYER_TREE_IMAGES; ++i) {
        EXPECT_NE(shot.pixel(x + 4, second_rect.y() + 4), layerTreeImageColour(i).rgb()) << i;
    }
}

// A second click on the focused item arms the label edit; when the timer
// fires the label is edited while there is a current picture, whatever
// its selection holds. A double click disarms it.
TEST_F(LayerTreeTest, SecondClickEditsWhileThereIsACurrentPicture) {
    SELECTION* selection = picture_->viewSelection();
    ASSERT_NE(selection, nullptr);
    ASSERT_EQ(selection->viewMode(), SELECTION_NONE);

    clickItem(parent_item_);
    EXPECT_FALSE(tree_->labelEditPending());
    clickItem(parent_item_);
    ASSERT_TRUE(tree_->labelEditPending());
    EXPECT_EQ(tree_->labelEditItem(), parent_item_->index());
    tree_->labelEditTimerFired();
    EXPECT_FALSE(tree_->labelEditPending());
    EXPECT_TRUE(tree_->isEditingLabel());
    QWidget* editor = tree_->indexWidget(parent_item_->index());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    ASSERT_FALSE(tree_->isEditingLabel());

    // The focus moved on before the timer fired: nothing is edited.
    clickItem(child_item_);
    clickItem(child_item_);
    ASSERT_TRUE(tree_->labelEditPending());
    tree_->setCurrentIndex(first_item_->index());
    tree_->labelEditTimerFired();
    EXPECT_FALSE(tree_->isEditingLabel());

    // A double click disarms; without a current picture nothing is edited.
    clickItem(first_item_);
    QTest::mouseDClick(tree_->viewport(), Qt::LeftButton, Qt::NoModifier,
                       tree_->visualRect(first_item_->index()).center());
    EXPECT_FALSE(tree_->labelEditPending());
    session_->setCurrentPicture(nullptr);
    clickItem(first_item_);
    clickItem(first_item_);
    tree_->labelEditTimerFired();
    EXPECT_FALSE(tree_->isEditingLabel());
}
