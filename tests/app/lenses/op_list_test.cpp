// The Operation List over a fixture picture: filling the tree from the
// picture (names, dimmed layers, revealed graphics), the property rows by
// the picture's selection, the tree's insertion rules and gestures (drag,
// skip toggle, curtain, rubber band) as the mouse makes them, and the
// palette window (its place, lever, schemes, profile and look).
#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTest>

#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_list_resources.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/session/selection.h"
#include "platform/ui/message_map.h"
#include "support/profile_fake.h"
#include "support/replay_ops.h"
#include "support/text_stand_in.h"
#include "support/ui/drag_delivery.h"
#include "support/ui/ui_test.h"

using app::lenses::CLensEditor;
using app::lenses::COpListDlg;
using app::lenses::COpTreeCtrl;

namespace {

// An operation of a given kind code.
class ListKindOp : public ReplayTestOp {
public:
    explicit ListKindOp(std::int16_t k = 0) : kind(k) {}
    std::int16_t viewKind() const override { return kind; }
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t*) override {
        box = BBOX();
        *border = 0;
        *margin = 0;
    }
    void replayOn(PICTURE*) override {}
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<ListKindOp>(mgr, out, is_new);
        if (auto* copy = dynamic_cast<ListKindOp*>(*out)) copy->kind = kind;
    }
    std::int16_t kind;
};

// One message the tree sent to its frame.
struct ListMessage {
    int number;
    INT_OBJECT* first;
    INT_OBJECT* second;
    std::intptr_t flag;
};

// The fixture picture: layer "Background" holding a lens of two
// operations (Selective Color Change, Blur), a lens without operations,
// an RTOP with one operation and a text lens; the palette over it, its
// messages recorded.
class OpListTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        session_->setPromptDisplay([this](const std::string& text) {
            questions_.push_back(text);
            return answer_;
        });
        const std::string name = folder_ / "list.vtl";
        VL_PATH path(name.c_str());
        picture_ = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*picture_, TRUE, 9);
        ASSERT_NO_FAILURE();
        session_->setCurrentPicture(picture_.get());
        background_ = picture_->viewCurrentOpLayer();
        two_ops_ = addLens(4, 4, 30, 20);
        ListKindOp selective(83), blur(2), invert(22);
        two_ops_->addOp(&selective, nullptr, nullptr, picture_.get());
        two_ops_->addOp(&blur, nullptr, nullptr, picture_.get());
        ASSERT_NO_FAILURE();
        empty_ = addLens(10, 10, 40, 30);
        picture_->addRtop(&rtop_);
        ASSERT_NE(rtop_, nullptr);
        rtop_->addOp(&invert, nullptr, nullptr, picture_.get());
        ASSERT_NO_FAILURE();
        text_ = textLens("Hi");

        CLensEditor::instance().reset();
        frame_ = std::make_unique<QWidget>();
        auto* table = new platform::ui::MessageTable(frame_.get());
        for (int number = 1132; number <= 1137; ++number) {
            table->add(number, [this, number](std::intptr_t first, std::intptr_t second) {
                ListMessage message{number, nullptr, nullptr, second};
                if (number == 1134) {
                    const auto* drop = reinterpret_cast<const app::lenses::TreeDrop*>(first);
                    message.first = drop->dragged;
                    message.second = drop->target;
                } else if (number != 1132) {
                    message.first = reinterpret_cast<INT_OBJECT*>(first);
                }
                messages_.push_back(message);
                return std::intptr_t{0};
            });
        }
        list_ = std::make_unique<COpListDlg>(frame_.get(), session_, nullptr, &profile_);
        CLensEditor::instance().setOpList(list_.get());
        list_->Show();
        list_->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        list_.reset();
        frame_.reset();
        CLensEditor::instance().reset();
        session_->setCurrentPicture(nullptr);
        if (picture_) picture_->close(FALSE);
        picture_.reset();
        PictureOnFileTest::TearDown();
    }
    LENS* addLens(int l, int t, int r, int b) {
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(RECTANGLE::create(LONG_POINT(l, t), LONG_POINT(r, b)), "t"), &lens);
        EXPECT_FALSE(statusFailed());
        return lens;
    }
    LENS* textLens(const char* text) {
        POLY_GC* composite = POLY_GC::create("test");
        GEOM_COMP* glyph = RECTANGLE::create(LONG_POINT(30, 20), LONG_POINT(60, 40));
        composite->addShape(&glyph);
        OUTLINE_TEXT* outline = new STAND_IN_TEXT(text);
        composite->setText(&outline);
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(composite, "test"), &lens);
        return lens;
    }
    std::vector<BRED_OP*> opsOf(GRAPHIC* graphic) {
        std::vector<BRED_OP*> out;
        BRED_OP_LIST* ops = graphic->viewOpList();
        for (std::int32_t i = 0; i < ops->viewCount(); ++i) {
            PERS_OBJECT* op = nullptr;
            ops->viewAt(i, &op);
            out.push_back(dynamic_cast<BRED_OP*>(op));
        }
        return out;
    }
    void fill(bool all_marked = false) {
        CLensEditor::instance().FillOperationTree(all_marked);
        ASSERT_NO_FAILURE();
        tree()->expandAll();
        QApplication::processEvents();
    }
    COpTreeCtrl* tree() { return list_->tree(); }
    QStandardItem* itemOf(INT_OBJECT* object) { return tree()->itemOf(object); }
    // The tree's rows as "label" lines indented by two spaces a level.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (QModelIndex at = tree()->treeModel()->index(0, 0); at.isValid(); at = tree()->indexBelow(at)) {
            int depth = 0;
            for (QModelIndex up = at.parent(); up.isValid(); up = up.parent()) ++depth;
            out.push_back(std::string(static_cast<std::size_t>(2 * depth), ' ') + at.data().toString().toStdString());
        }
        return out;
    }
    QRect rectOf(INT_OBJECT* object) { return tree()->visualRect(itemOf(object)->index()); }
    QPoint iconOf(INT_OBJECT* object) { return rectOf(object).topLeft() + QPoint(8, rectOf(object).height() / 2); }
    QPoint toggleOf(INT_OBJECT* object) {
        return QPoint(tree()->viewport()->width() - 30, rectOf(object).center().y());
    }
    QWidget* viewport() { return tree()->viewport(); }

    std::unique_ptr<PICTURE> picture_;
    OP_LAYER* background_ = nullptr;
    LENS* two_ops_ = nullptr;
    LENS* empty_ = nullptr;
    LENS* text_ = nullptr;
    RTOP* rtop_ = nullptr;
    FakeProfile profile_;
    std::unique_ptr<QWidget> frame_;
    std::unique_ptr<COpListDlg> list_;
    std::vector<ListMessage> messages_;
    std::vector<std::string> questions_;
    bool answer_ = true;
};

}  // namespace

// One layer: Background, each graphic in list order (names cut to 11), a
// lens's operations under it (cut to 9), nothing for the RTOP's operation;
// nothing dimmed. With all_marked every graphic is revealed.
TEST_F(OpListTest, FillingListsTheLayerItsGraphicsAndTheLensesOperations) {
    fill();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Background", "  Selective ...", "    Selectiv...", "    Blur", "  Lens",
                                                "  Negative", "  Hi"}));
    EXPECT_EQ(COpTreeCtrl::objectOf(itemOf(rtop_)), rtop_);
    EXPECT_EQ(itemOf(rtop_)->rowCount(), 0);
    EXPECT_EQ(itemOf(opsOf(rtop_).front()), nullptr);
    for (INT_OBJECT* object : std::vector<INT_OBJECT*>{background_, two_ops_, empty_, rtop_})
        EXPECT_FALSE(tree()->isDimmed(itemOf(object)->index()));
    EXPECT_EQ(COpTreeCtrl::imageOf(itemOf(two_ops_)), app::lenses::ICON_LENS);
    EXPECT_EQ(COpTreeCtrl::imageOf(itemOf(empty_)), app::lenses::ICON_LENS_EMPTY);
    EXPECT_EQ(COpTreeCtrl::imageOf(itemOf(rtop_)), app::lenses::ICON_GRAPHIC);
    EXPECT_EQ(COpTreeCtrl::imageOf(itemOf(opsOf(two_ops_).front())), app::lenses::ICON_OP);
    // The objects know their items until the tree is cleared.
    EXPECT_EQ(two_ops_->op_list_item, itemOf(two_ops_));
    list_->ClearTree();
    EXPECT_EQ(two_ops_->op_list_item, nullptr);
    EXPECT_EQ(tree()->itemCount(), 0u);

    // Not marked: the layer stays closed; all_marked reveals the graphics.
    CLensEditor::instance().FillOperationTree(false);
    EXPECT_FALSE(tree()->isExpanded(itemOf(background_)->index()));
    CLensEditor::instance().FillOperationTree(true);
    EXPECT_TRUE(tree()->isExpanded(itemOf(background_)->index()));
    EXPECT_FALSE(tree()->isExpanded(itemOf(two_ops_)->index()));

    // Stored names win; a long one is cut to its level.
    two_ops_->setName("A very long lens name");
    empty_->setName("Sky");
    fill();
    EXPECT_EQ(itemOf(two_ops_)->text(), "A very lon...");
    EXPECT_EQ(itemOf(empty_)->text(), "Sky");
}

// Items and handles: lenses named alike show one label text, yet a label
// edited on one item leaves the others; an item deleted with its subtree,
// an object taken by another tree and the palette closed each leave no
// object pointing at an item that is gone or not this tree's.
TEST_F(OpListTest, ItemsKeepTheirOwnLabelsAndHandlesFollowTheItems) {
    LENS* twin = addLens(6, 6, 12, 12);
    ListKindOp selective(83), blur(2);
    twin->addOp(&selective, nullptr, nullptr, picture_.get());
    twin->addOp(&blur, nullptr, nullptr, picture_.get());
    ASSERT_NO_FAILURE();
    fill();
    ASSERT_NE(itemOf(twin), nullptr);
    EXPECT_EQ(itemOf(twin)->text(), itemOf(two_ops_)->text());
    EXPECT_EQ(itemOf(opsOf(twin)[1])->text(), "Blur");
    itemOf(twin)->setData(QString("Renamed"), Qt::EditRole);
    EXPECT_EQ(itemOf(twin)->text(), "Renamed");
    EXPECT_EQ(itemOf(twin)->data(Qt::DisplayRole).toString(), "Renamed");
    EXPECT_EQ(itemOf(two_ops_)->text(), "Selective ...");
    EXPECT_EQ(itemOf(opsOf(two_ops_)[1])->text(), "Blur");

    // A lens deleted with its operations: none of the three keeps a handle.
    const std::size_t had = tree()->itemCount();
    const std::vector<BRED_OP*> twin_ops = opsOf(twin);
    tree()->deleteItem(itemOf(twin));
    EXPECT_EQ(tree()->itemCount(), had - 3);
    EXPECT_EQ(twin->op_list_item, nullptr);
    for (BRED_OP* op : twin_ops) EXPECT_EQ(op->op_list_item, nullptr);
    EXPECT_NE(itemOf(two_ops_), nullptr);

    // Another tree takes an object: this tree no longer answers for it, and
    // the other's item going clears the handle it set.
    {
        COpTreeCtrl other(session_);
        QStandardItem* foreign = other.insertItem(empty_, nullptr, -1, "other", 0, 0);
        EXPECT_EQ(other.itemOf(empty_), foreign);
        EXPECT_EQ(tree()->itemOf(empty_), nullptr);
        EXPECT_EQ(empty_->op_list_item, foreign);
    }
    EXPECT_EQ(empty_->op_list_item, nullptr);
    // This tree's item for it going later leaves the handle alone.
    fill();
    QStandardItem* again = itemOf(empty_);
    ASSERT_NE(again, nullptr);
    {
        COpTreeCtrl other(session_);
        QStandardItem* foreign = other.insertItem(empty_, nullptr, -1, "other", 0, 0);
        tree()->deleteItem(again);
        EXPECT_EQ(empty_->op_list_item, foreign);
        EXPECT_EQ(other.itemOf(empty_), foreign);
    }

    // The palette closed: every object forgets its item.
    fill();
    ASSERT_NE(background_->op_list_item, nullptr);
    CLensEditor::instance().setOpList(nullptr);
    list_.reset();
    for (INT_OBJECT* object : std::vector<INT_OBJECT*>{background_, two_ops_, opsOf(two_ops_).front(), empty_, rtop_, text_})
        EXPECT_EQ(object->op_list_item, nullptr);
}

// Two layers: the items of the layer that is not current are dimmed, the
// current layer's are not, and the current layer is the tree's.
TEST_F(OpListTest, FillingDimsTheOtherLayer) {
    OP_LAYER* second = nullptr;
    picture_->addOpLayer(&second, RGBA8, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    picture_->setCurrentOpLayer(second, FALSE);
    LENS* upper = addLens(5, 5, 15, 15);
    ListKindOp negative(22);
    upper->addOp(&negative, nullptr, nullptr, picture_.get());
    ASSERT_NO_FAILURE();
    fill();
    EXPECT_EQ(rows().size(), 10u);
    EXPECT_EQ(itemOf(second)->text(), "Layer 1");
    for (INT_OBJECT* dim : std::vector<INT_OBJECT*>{background_, two_ops_, opsOf(two_ops_).front(), empty_, rtop_})
        EXPECT_TRUE(tree()->isDimmed(itemOf(dim)->index()));
    for (INT_OBJECT* lit : std::vector<INT_OBJECT*>{second, upper, opsOf(upper).front()})
        EXPECT_FALSE(tree()->isDimmed(itemOf(lit)->index()));
    EXPECT_EQ(COpTreeCtrl::imageOf(itemOf(background_)), app::lenses::ICON_LAYER_DIM);
    EXPECT_EQ(COpTreeCtrl::imageOf(itemOf(two_ops_)), app::lenses::ICON_LENS_DIM);
    EXPECT_EQ(COpTreeCtrl::imageOf(itemOf(empty_)), app::lenses::ICON_LENS_EMPTY_DIM);
    EXPECT_EQ(COpTreeCtrl::imageOf(itemOf(opsOf(two_ops_).front())), app::lenses::ICON_OTHER_DIM);
    EXPECT_EQ(tree()->currentLayerItem(), itemOf(second));
    // The skip toggles: none on the first layer, grey on the dimmed rows,
    // black on the current layer's.
    const int count = app::lenses::OP_ICON_COUNT;
    EXPECT_EQ(tree()->stateImageOf(itemOf(background_)->index()), -1);
    EXPECT_EQ(tree()->stateImageOf(itemOf(two_ops_)->index()), count - 4);
    EXPECT_EQ(tree()->stateImageOf(itemOf(second)->index()), count - 2);
    upper->setDisabled(TRUE);
    EXPECT_EQ(tree()->stateImageOf(itemOf(upper)->index()), count - 1);
}

// The property rows follow the picture's selection.
TEST_F(OpListTest, PropertyRowsByTheSelection) {
    fill();
    SELECTION* selection = picture_->viewSelection();
    std::vector<BRED_OP*> ops = opsOf(two_ops_);
    RTOP* second_rtop = nullptr;
    const auto rowsShown = [this] {
        std::vector<std::string> out;
        for (int row = 0; row < 3; ++row) out.push_back(list_->rowShown(row) ? list_->rowLabel(row) : "-");
        return out;
    };
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> shown;
    } cases[] = {
        {"a lens", [&] { selection->addLens(two_ops_, FALSE); }, {"Setup", "Mask", "-"}},
        {"a lens with one marked operation", [&] { ops[1]->selected = 1; }, {"-", "-", "Texture"}},
        {"a lens with two marked operations", [&] { ops[0]->selected = 1; }, {"-", "-", "-"}},
        {"a text lens", [&] {
             ops[0]->selected = ops[1]->selected = 0;
             selection->clear(FALSE);
             selection->addLens(text_, FALSE);
         }, {"Setup", "Text", "Mask"}},
        {"one RTOP", [&] {
             selection->clear(FALSE);
             selection->addRtop(rtop_, FALSE);
         }, {"-", "-", "Texture"}},
        {"two RTOPs", [&] {
             picture_->addRtop(&second_rtop);
             selection->addRtop(second_rtop, FALSE);
         }, {"-", "-", "-"}},
        {"a region", [&] {
             selection->clear(FALSE);
             selection->setMode(SELECTION_REGION);
         }, {"-", "-", "-"}},
    };
    for (const auto& c : cases) {
        c.arrange();
        CLensEditor::instance().SyncPropertyRows();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(rowsShown(), c.shown) << c.what;
    }
    selection->setMode(SELECTION_NONE);

    // A shown row closes up to the first row's place; its button posts the
    // action of its row.
    selection->addLens(two_ops_, FALSE);
    tree()->setCurrentIndex(itemOf(ops[0])->index());
    list_->UpdateRows(ops[0]);
    const QWidget* first_frame = list_->control(app::lenses::ROW_FRAME_IDS[0]);
    const QWidget* third_frame = list_->control(app::lenses::ROW_FRAME_IDS[2]);
    ASSERT_TRUE(third_frame->isVisible());
    EXPECT_EQ(third_frame->y(), first_frame->y());
    EXPECT_EQ(list_->rowAction(2), 2003);
    tree()->setCurrentIndex(itemOf(text_)->index());
    list_->UpdateRows(text_);
    EXPECT_EQ(list_->rowAction(0), 2000);
    EXPECT_EQ(list_->rowAction(1), 2004);
    EXPECT_EQ(list_->rowAction(2), 2001);
    tree()->setCurrentIndex(itemOf(two_ops_)->index());
    list_->UpdateRows(two_ops_);
    EXPECT_EQ(list_->rowAction(1), 2001) << "a lens's mask from its second row";
    messages_.clear();
    QTest::mouseClick(list_->button(1008), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].number, 1132);
    selection->clear(FALSE);
}

// Insertions by reference: a lens without one goes last under the first
// row; with an operation it goes after that operation's lens; before a
// first child goes first; an operation as a child of a layer is refused.
TEST_F(OpListTest, InsertionRules) {
    fill();
    LENS* lone = addLens(1, 1, 5, 5);
    LENS* after_op = addLens(2, 2, 6, 6);
    LENS* first = addLens(3, 3, 7, 7);
    ListKindOp extra_kind(22);
    empty_->addOp(&extra_kind, nullptr, nullptr, picture_.get());
    BRED_OP* extra = opsOf(empty_).front();
    BRED_OP* blur = opsOf(two_ops_)[1];
    const auto labels_under = [this](INT_OBJECT* parent) {
        std::vector<std::string> out;
        QStandardItem* item = itemOf(parent);
        for (int r = 0; r < item->rowCount(); ++r) out.push_back(item->child(r)->text().toStdString());
        return out;
    };
    EXPECT_EQ(list_->InsertObject(lone, nullptr, "lone", false, false, true), 1);
    EXPECT_EQ(list_->InsertObject(after_op, blur, "after", false, false, true), 1);
    EXPECT_EQ(list_->InsertObject(first, two_ops_, "first", true, false, true), 1);
    EXPECT_EQ(labels_under(background_),
              (std::vector<std::string>{"first", "Selective ...", "after", "Lens", "Negative", "Hi", "lone"}));
    EXPECT_EQ(list_->InsertObject(extra, background_, "refused", false, true, false), 0);
    EXPECT_EQ(itemOf(extra), nullptr);
    EXPECT_EQ(list_->InsertObject(extra, blur, "op", true, true, false), 1);
    EXPECT_EQ(labels_under(two_ops_), (std::vector<std::string>{"Selectiv...", "op", "Blur"}));
    EXPECT_EQ(list_->RemoveObject(extra), 1);
    EXPECT_EQ(list_->InsertObject(extra, opsOf(two_ops_)[0], "op", true, true, false), 1);
    EXPECT_EQ(labels_under(two_ops_), (std::vector<std::string>{"op", "Selectiv...", "Blur"}));
    // Removing the last operation of a lens gives it the empty look.
    EXPECT_EQ(list_->RemoveObject(extra), 1);
    EXPECT_EQ(list_->GetLayerObject(blur), background_);
    EXPECT_EQ(list_->GetParentObject(blur), two_ops_);
    EXPECT_EQ(list_->GetPrevSiblingObject(blur), opsOf(two_ops_)[0]);
    EXPECT_EQ(list_->GetObjectLabel(blur), "Blur");
    EXPECT_EQ(list_->HasNestedItems(), 1);
}

// Drags of the mouse: a drag back onto its own row sends nothing; an
// operation dropped on its own lens is refused, on another lens offered as
// a drop into it; a lens dropped on a lens is offered before or after it.
TEST_F(OpListTest, ItemDragsAndTheirTargets) {
    fill();
    uitest::DragDelivery delivery;
    BRED_OP* selective = opsOf(two_ops_)[0];
    const struct {
        const char* what;
        INT_OBJECT* dragged;
        INT_OBJECT* target;
        bool upper;
        bool sent;
    } cases[] = {
        {"back onto itself", selective, selective, true, false},
        {"an operation onto its own lens", selective, two_ops_, true, false},
        {"an operation into another lens", selective, empty_, false, true},
        {"an operation after another", selective, opsOf(two_ops_)[1], false, true},
        {"a lens before another", empty_, two_ops_, true, true},
        {"a lens onto an operation", empty_, opsOf(two_ops_)[1], true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        const QRect target = rectOf(c.target);
        delivery.aimAt(viewport(), QPoint(target.left() + 20, c.upper ? target.top() + 2 : target.bottom() - 2));
        const QPoint from = iconOf(c.dragged);
        QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(viewport(), from + QPoint(0, 12));
        QTest::mouseMove(viewport(), from + QPoint(0, 24));
        QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 24));
        EXPECT_EQ(delivery.drags, &c - cases + 1);
        if (!c.sent) {
            EXPECT_TRUE(messages_.empty() || messages_.back().number != 1134);
            continue;
        }
        ASSERT_FALSE(messages_.empty());
        const ListMessage& drop = messages_.back();
        EXPECT_EQ(drop.number, 1134);
        EXPECT_EQ(drop.first, c.dragged);
        EXPECT_EQ(drop.second, c.target);
        EXPECT_EQ(drop.flag, c.upper ? 1 : 0);
        // The drop highlight went again.
        EXPECT_NE(COpTreeCtrl::imageOf(itemOf(c.target)), app::lenses::ICON_DROP_INTO_LENS);
    }
}

// A click in the skip column toggles: 1133 with the object and the new
// state; leaving the column before the release sends nothing; the first
// layer has no toggle.
TEST_F(OpListTest, SkipToggleClicks) {
    fill();
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, toggleOf(two_ops_));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].number, 1133);
    EXPECT_EQ(messages_[0].first, two_ops_);
    EXPECT_EQ(messages_[0].flag, 1);
    empty_->setDisabled(TRUE);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, toggleOf(empty_));
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[1].first, empty_);
    EXPECT_EQ(messages_[1].flag, 0);
    // Pressed, moved out of the column, released: nothing.
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, toggleOf(rtop_));
    EXPECT_EQ(tree()->gestureMode(), 3);
    QTest::mouseMove(viewport(), toggleOf(rtop_) - QPoint(60, 0));
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, toggleOf(rtop_) - QPoint(60, 0));
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_EQ(tree()->gestureMode(), 0);
    // The first layer: no toggle, the click is a click on empty space.
    messages_.clear();
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, toggleOf(background_));
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0].number, 1135);
    EXPECT_EQ(messages_[1].number, 1135);
}

// The curtain: dropped on an operation it lands below the lens's last
// operation (after the question); dropped on the last row nothing is
// asked; locked or with two layers it stays.
TEST_F(OpListTest, CurtainDrags) {
    fill();
    const int last = tree()->visibleRowCount() - 1;
    const auto dragCurtainTo = [this](QPoint at) {
        tree()->beginCurtainDrag();
        tree()->curtainDragMove(at);
        tree()->curtainDragEnd(at);
    };
    dragCurtainTo(rectOf(opsOf(two_ops_)[0]).center());
    EXPECT_EQ(tree()->curtainItem(), itemOf(opsOf(two_ops_)[1]));
    EXPECT_EQ(tree()->curtainIndex(), 3);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].rfind("Operation List\nThis will Freeze Operation.", 0), 0u);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].number, 1136);
    EXPECT_EQ(messages_[0].first, opsOf(two_ops_)[1]);
    EXPECT_EQ(messages_[0].flag, 1);
    EXPECT_TRUE(tree()->isFrozen(3));
    EXPECT_FALSE(tree()->isFrozen(4));

    // The last row: no question.
    dragCurtainTo(rectOf(text_).center());
    EXPECT_EQ(tree()->curtainIndex(), last);
    EXPECT_EQ(questions_.size(), 1u);

    // Cancel keeps it; the row above the top removes it.
    answer_ = false;
    dragCurtainTo(rectOf(empty_).center());
    EXPECT_EQ(tree()->curtainIndex(), last);
    answer_ = true;
    dragCurtainTo(QPoint(5, -5));
    EXPECT_EQ(tree()->curtainItem(), nullptr);
    EXPECT_EQ(questions_.back().rfind("Operation List\nThis will UnFreeze Operation.", 0), 0u);

    // Locked, or two layers: it does not move.
    dragCurtainTo(rectOf(empty_).center());
    ASSERT_NE(tree()->curtainItem(), nullptr);
    tree()->setCurtainLocked(true);
    const std::size_t sent = messages_.size();
    dragCurtainTo(rectOf(text_).center());
    EXPECT_EQ(tree()->curtainItem(), itemOf(empty_));
    tree()->setCurtainLocked(false);
    OP_LAYER* second = nullptr;
    picture_->addOpLayer(&second, RGBA8, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    dragCurtainTo(rectOf(text_).center());
    EXPECT_EQ(tree()->curtainItem(), itemOf(empty_));
    EXPECT_EQ(messages_.size(), sent);
}

// A rubber band from a lens selects the lenses up to the next layer row.
TEST_F(OpListTest, RubberBandStopsAtTheNextLayer) {
    OP_LAYER* second = nullptr;
    picture_->addOpLayer(&second, RGBA8, nullptr, nullptr);
    picture_->setCurrentOpLayer(second, FALSE);
    LENS* upper = addLens(5, 5, 15, 15);
    picture_->setCurrentOpLayer(background_, FALSE);
    fill();
    for (INT_OBJECT* object : std::vector<INT_OBJECT*>{second, upper}) list_->SetObjectEnabledLook(object, true);
    const QPoint from(tree()->viewport()->width() - 50, rectOf(empty_).center().y());
    const QPoint to(tree()->viewport()->width() - 70, rectOf(upper).center().y());
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(viewport(), to);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, to);
    std::vector<INT_OBJECT*> selected;
    for (INT_OBJECT* at = list_->GetNextSelectedObject(nullptr, true); at; at = list_->GetNextSelectedObject(at, true))
        selected.push_back(at);
    EXPECT_EQ(selected, (std::vector<INT_OBJECT*>{empty_, text_}));
}

// The palette's place, lever, schemes and profile.
TEST_F(OpListTest, PalettePlaceLeverSchemeAndProfile) {
    // A stored place beyond the screen opens at the default beside the main
    // window: its right edge - the client width - 17, its top + 74.
    QWidget main;
    main.setGeometry(100, 80, 600, 400);
    profile_.writeInt("OpList", "PositionX", 100000);
    profile_.writeInt("OpList", "PositionY", 100000);
    COpListDlg beyond(frame_.get(), session_, nullptr, &profile_);
    beyond.setMainWindow(&main);
    beyond.Show();
    EXPECT_EQ(beyond.positionX(), main.frameGeometry().right() + 1 - beyond.width() - 17);
    EXPECT_EQ(beyond.positionY(), main.frameGeometry().top() + 74);
    EXPECT_EQ(beyond.pos(), QPoint(beyond.positionX(), beyond.positionY()));

    // Collapsing shrinks to the button row and empties the tree; expanding
    // restores the height.
    fill();
    const int full = list_->height();
    ASSERT_GT(tree()->itemCount(), 0u);
    QTest::mouseClick(list_->button(2000), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(list_->leverState(), 1);
    EXPECT_EQ(list_->height(), list_->control(1000)->geometry().bottom() + 1 + 6);
    EXPECT_EQ(tree()->itemCount(), 0u);
    QTest::mouseClick(list_->button(2000), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(list_->leverState(), 0);
    EXPECT_GE(list_->height(), full);
    EXPECT_EQ(list_->height(), list_->control(1016)->geometry().bottom() + 1 + 8);

    // Schemes by the ruler texture.
    const struct {
        int texture;
        int bar;
        QColor frozen;
    } schemes[] = {{6150, 0, QColor(193, 193, 193)}, {6151, 1, QColor(225, 199, 158)},
                   {6154, 2, QColor(202, 187, 140)}, {6157, 3, QColor(139, 190, 172)},
                   {6149, 0, QColor(193, 193, 193)}, {6158, 0, QColor(193, 193, 193)}};
    for (const auto& s : schemes) {
        list_->ApplyColorScheme(s.texture);
        EXPECT_EQ(tree()->schemeBar(), s.bar) << s.texture;
        EXPECT_EQ(tree()->frozenColour(), s.frozen) << s.texture;
    }

    // "OpList" round-trips.
    list_->move(40, 50);
    list_->resize(list_->width(), 320);
    list_->SaveProfile();
    COpListDlg again(frame_.get(), session_, nullptr, &profile_);
    again.LoadProfile();
    EXPECT_EQ(again.positionX(), 40);
    EXPECT_EQ(again.positionY(), 50);
    EXPECT_EQ(again.profileHeight(), 320);
    EXPECT_EQ(again.leverState(), 0);
}

// The palette as it paints, in the grey scheme and in scheme 6154, with
// frozen rows and the current layer's strip.
TEST_F(OpListTest, PaletteLooks) {
    OP_LAYER* second = nullptr;
    picture_->addOpLayer(&second, RGBA8, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    fill();
    tree()->setCurtainItem(itemOf(opsOf(two_ops_)[1]));
    list_->DrawCurtainHeader();
    for (const auto& [texture, name] : {std::pair{6150, "op_list_6150"}, std::pair{6154, "op_list_6154"}}) {
        list_->ApplyColorScheme(texture);
        QApplication::processEvents();
        EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(list_.get()), name, 0));
    }
}
