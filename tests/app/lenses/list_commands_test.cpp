// The Operation List's commands as a person gives them, through the palette
// of a real main frame over a picture of four lenses with recorded
// operations: clicks and Control-clicks in the tree, the Delete button, the
// Show/Hide menu and the frame's commands, the layer menu, the curtain. Each
// case checks what the picture holds afterwards (operation lists, flags,
// selections, the current layer) and what was asked or shown.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_list_resources.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/ops/copy_op.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/ops/transfer_op.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/ops/skip_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/selection.h"
#include "engine/paint/bucket_op.h"
#include "platform/key_state.h"
#include "platform/ui/message_map.h"
#include "support/bred_drive.h"
#include "support/ui/drag_delivery.h"
#include "support/ui/ui_test.h"

using app::frame::CMainFrame;
using app::lenses::CLensEditor;
using app::lenses::COpListDlg;
using app::lenses::COpTreeCtrl;

namespace {

constexpr int LIST_CMD_PALETTE_BUTTON = 1132;

// The Control key as the frame reads it while a click holds it.
class ListCmdKeys : public platform::KeyState {
public:
    bool isShiftDown() const override { return false; }
    bool isControlDown() const override { return control; }
    bool control = false;
};

// The lens boxes (top, left, right, bottom); the third is the magnet's.
// The last starts where the first does: an operation pasted between them
// keeps its place.
const BBOX LIST_CMD_LENSES[4] = {BBOX(4, 4, 30, 30), BBOX(20, 40, 70, 60), BBOX(10, 20, 30, 40),
                                 BBOX(4, 4, 110, 110)};

class ListCommandsTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        display_ = giveDisplay(*picture_);
        session_->setMessageDisplay([this](const std::string& text) { shown_.push_back(text); });
        session_->setPromptDisplay([this](const std::string& text) {
            asked_.push_back(text);
            return answer_;
        });
        platform::setKeyState(&keys_);
        CLensEditor::instance().reset();
        for (const BBOX& box : LIST_CMD_LENSES) {
            LENS* lens = nullptr;
            picture_->addLens(ownRegion(box.top, box.left, box.right, box.bottom), &lens);
            ASSERT_NE(lens, nullptr);
            lenses_.push_back(lens);
            // Two operations on each lens.
            for (int i = 0; i < 2; ++i) performOnLens(lens, static_cast<std::uint8_t>(10 + i));
        }
        ASSERT_NO_FAILURE();
        frame_ = std::make_unique<CMainFrame>(&*session_);
        ASSERT_TRUE(frame_->create());
        list_ = frame_->opListDlg();
        // Made, not shown: the frame lists the picture of its active
        // window when the palette shows, and this picture has none.
        list_->Show();
        list_->resize(300, 600);
        refill();
    }
    void TearDown() override {
        frame_.reset();
        platform::setKeyState(nullptr);
        CLensEditor::instance().reset();
        BredTest::TearDown();
    }

    void refill() {
        CLensEditor::instance().FillOperationTree(false);
        ASSERT_NO_FAILURE();
        list_->tree()->expandAll();
        QApplication::processEvents();
    }
    std::vector<BRED_OP*> ops(GRAPHIC* graphic) { return opsOf(graphic->viewOpList()); }
    COpTreeCtrl* tree() { return list_->tree(); }
    QWidget* viewport() { return tree()->viewport(); }
    // A click on the object's label, Control held when asked.
    void click(INT_OBJECT* object, bool control = false) {
        QStandardItem* item = tree()->itemOf(object);
        ASSERT_NE(item, nullptr);
        tree()->scrollTo(item->index());
        const QRect row = tree()->visualRect(item->index());
        keys_.control = control;
        QTest::mouseClick(viewport(), Qt::LeftButton, control ? Qt::ControlModifier : Qt::NoModifier,
                          row.topLeft() + QPoint(26, row.height() / 2));
        keys_.control = false;
        QApplication::processEvents();
    }
    void pressDelete() {
        QTest::mouseClick(list_->button(app::lenses::ID_DELETE), Qt::LeftButton);
        QApplication::processEvents();
    }
    // What the palette's hidden buttons post.
    void post(int code) { platform::ui::sendMessage(frame_.get(), LIST_CMD_PALETTE_BUTTON, code, 0); }
    bool route(int id) { return frame_->router().route(id); }
    std::vector<BRED_OP*> picked() { return picture_->viewSelectedOps(); }
    int count(CHANGE_CODE code) {
        return static_cast<int>(std::count(session_->broadcast_changes.begin(), session_->broadcast_changes.end(), code));
    }

    MEMORY_PIX_STORE* display_ = nullptr;
    ListCmdKeys keys_;
    std::vector<LENS*> lenses_;
    std::unique_ptr<CMainFrame> frame_;
    COpListDlg* list_ = nullptr;
    std::vector<std::string> shown_;
    std::vector<std::string> asked_;
    bool answer_ = true;
};

// A plain click on an operation clears the operation selection and adds it;
// Control on a marked one takes it out, on another adds it.
TEST_F(ListCommandsTest, ClicksPickAndUnpickOperations) {
    const std::vector<BRED_OP*> a = ops(lenses_[0]);
    const std::vector<BRED_OP*> b = ops(lenses_[1]);
    struct STEP {
        BRED_OP* op;
        bool control;
        std::vector<BRED_OP*> picked;
    };
    const STEP steps[] = {
        {a[0], false, {a[0]}},      {a[1], true, {a[0], a[1]}}, {a[0], true, {a[1]}},
        {b[1], false, {b[1]}},      {b[0], true, {b[1], b[0]}}, {b[1], true, {b[0]}},
    };
    for (const STEP& step : steps) {
        click(step.op, step.control);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picked(), step.picked);
        for (BRED_OP* op : {a[0], a[1], b[0], b[1]})
            EXPECT_EQ(op->isListMarked() != FALSE, std::count(step.picked.begin(), step.picked.end(), op) == 1);
    }
}

// The current layer clicked changes nothing; another layer becomes current
// and the session hears 'PICc'.
TEST_F(ListCommandsTest, ClickingALayerMakesItCurrent) {
    OP_LAYER* background = picture_->viewCurrentOpLayer();
    OP_LAYER* second = nullptr;
    picture_->addOpLayer(&second, picture_->viewPixelType(), nullptr, nullptr);
    ASSERT_NO_FAILURE();
    picture_->setCurrentOpLayer(background, TRUE);
    refill();
    session_->broadcast_changes.clear();
    click(background);
    EXPECT_EQ(picture_->viewCurrentOpLayer(), background);
    EXPECT_EQ(count(CHANGE_PICTURE), 0);
    click(second);
    EXPECT_EQ(picture_->viewCurrentOpLayer(), second);
    EXPECT_EQ(count(CHANGE_PICTURE), 1);
}

// "Delete" with operations marked in two lenses deletes those of the first
// lens only; with nothing selected on a single layer, after the question,
// every lens goes and the tree keeps no item of them.
TEST_F(ListCommandsTest, DeleteTakesTheFirstLensOrEverything) {
    const std::vector<BRED_OP*> a = ops(lenses_[0]);
    const std::vector<BRED_OP*> c = ops(lenses_[2]);
    click(c[1]);
    click(a[0], true);
    ASSERT_EQ(picked(), (std::vector<BRED_OP*>{c[1], a[0]}));
    pressDelete();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(ops(lenses_[0]), std::vector<BRED_OP*>{a[1]}) << "the first lens in layer order";
    EXPECT_EQ(ops(lenses_[2]).size(), 2u) << "the other lens keeps its marked operation";
    ASSERT_NE(tree()->itemOf(lenses_[0]), nullptr);
    EXPECT_EQ(tree()->itemOf(lenses_[0])->rowCount(), 1) << "its item went";
    EXPECT_EQ(tree()->itemOf(lenses_[2])->rowCount(), 2);

    // Nothing selected: the question, then everything.
    frame_->show();
    click(lenses_[1]);
    SELECT_OP none;
    bred_->perform(&none);
    picture_->clearOpSelection();
    ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_NONE);
    answer_ = false;
    pressDelete();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].rfind("Operations\nDelete All?\n", 0), 0u);
    EXPECT_EQ(graphicsOf(*picture_).size(), 4u) << "Cancel keeps them";
    answer_ = true;
    pressDelete();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_TRUE(graphicsOf(*picture_).empty());
    EXPECT_EQ(tree()->itemCount(), 0) << "one layer: the whole tree cleared";
    frame_->hide();
}

// "Invert Selection": a group selected gives 4036, the bucket fill tool
// 4096, and while the mask shows a press hides it at once.
TEST_F(ListCommandsTest, InvertSelectionRefusesGroupsAndTheBucketFill) {
    GROUP* group = GROUP::create();
    group->addMember(lenses_[0]);
    group->addMember(lenses_[1]);
    picture_->appendGroup(group);
    picture_->viewSelection()->add(group, FALSE);
    ASSERT_NO_FAILURE();
    Boolean shown = FALSE;
    post(1000);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].rfind("Mask In/Out\nThe operation doesn't support the current selection.", 0), 0u);
    picture_->viewRegionLayerFlag(&shown);
    EXPECT_FALSE(shown);

    picture_->viewSelection()->clear(FALSE);
    picture_->viewSelection()->addLens(lenses_[2], FALSE);
    // The bucket fill tool itself (kind 55): refused, the lens kept inside.
    BUCKET_OP bucket;
    session_->setCurrentTool(&bucket);
    post(1000);
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[1].rfind("Mask In/Out\nThe operation doesn't support the Bucket Fill tool.", 0), 0u);
    picture_->viewRegionLayerFlag(&shown);
    EXPECT_FALSE(shown) << "still inside mode";
    session_->setCurrentTool(&probe_);
    post(1000);
    picture_->viewRegionLayerFlag(&shown);
    EXPECT_TRUE(shown);
    EXPECT_EQ(session_->broadcast_changes.back(), CHANGE_FRAME_REQUEST);

    // Shown: hidden without a test, whatever is selected.
    picture_->viewSelection()->clear(FALSE);
    picture_->viewSelection()->add(group, FALSE);
    post(1000);
    picture_->viewRegionLayerFlag(&shown);
    EXPECT_FALSE(shown);
    EXPECT_EQ(shown_.size(), 2u);
    picture_->viewSelection()->clear(FALSE);
}

// "Not exportable" on three lenses sets flag 4 on each and repaints
// nothing; "Exportable" takes it away.
TEST_F(ListCommandsTest, ExportMarksTouchNoPixel) {
    click(lenses_[0]);
    click(lenses_[1], true);
    click(lenses_[3], true);
    const std::int16_t mode = picture_->viewSelection()->viewMode();
    ASSERT_TRUE(mode == SELECTION_LENSES || mode == SELECTION_MIXED) << mode;
    picture_->updated_areas.clear();
    picture_->noted_areas.clear();
    const std::vector<std::uint8_t> before = displayBytes(display_);
    EXPECT_TRUE(route(33855));
    ASSERT_NO_FAILURE();
    for (int i : {0, 1, 3}) EXPECT_EQ(lenses_[i]->viewFlags() & 4u, 4u) << i;
    EXPECT_EQ(lenses_[2]->viewFlags() & 4u, 0u);
    EXPECT_TRUE(picture_->updated_areas.empty());
    EXPECT_TRUE(picture_->noted_areas.empty());
    EXPECT_EQ(displayBytes(display_), before);
    EXPECT_TRUE(route(33856));
    for (LENS* lens : lenses_) EXPECT_EQ(lens->viewFlags() & 4u, 0u);
}

// "Hide Selection" with operations marked skips those operations, not their
// lenses; "Show All" clears every skip of the layer, also that of an
// operation whose plug-in is missing; "Hide All" skips every lens.
TEST_F(ListCommandsTest, SkipSelectionAndShowAll) {
    const std::vector<BRED_OP*> b = ops(lenses_[1]);
    click(b[1]);
    app::controls::CPopupMenuButton* menu = list_->GetButtonMenu(1);
    ASSERT_NE(menu, nullptr);
    menu->SetMenuTracker([](QMenu* shown, QPoint) { return shown->actions().value(0); });  // Hide Selection
    menu->dropDown();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(b[1]->isDisabled());
    EXPECT_FALSE(b[0]->isDisabled());
    EXPECT_FALSE(lenses_[1]->isDisabled());

    // A lens skipped whole, and an operation of a missing plug-in.
    SKIP_OP skip;
    skip.setTarget(lenses_[3], nullptr, TRUE);
    bred_->perform(&skip);
    TestOpSettings missing;
    missing.box = lenses_[0]->viewRegionBox();
    missing.plug_in_missing = TRUE;
    missing.plug_in_name = "Gone";
    missing.cacheable = FALSE;
    picture_->viewSelection()->addLens(lenses_[0], FALSE);
    ProbeOp plug_in(missing, "plug-in");
    bred_->perform(&plug_in);
    picture_->viewSelection()->clear(FALSE);
    BRED_OP* gone = ops(lenses_[0]).back();
    gone->setDisabled(TRUE);
    ASSERT_NO_FAILURE();

    menu->SetMenuTracker([](QMenu* shown, QPoint) {
        for (QAction* action : shown->actions())
            if (action->text() == "Show All") return action;
        return static_cast<QAction*>(nullptr);
    });
    menu->dropDown();
    ASSERT_NO_FAILURE();
    for (LENS* lens : lenses_) {
        EXPECT_FALSE(lens->isDisabled());
        for (BRED_OP* op : ops(lens)) EXPECT_FALSE(op->isDisabled());
    }
    EXPECT_FALSE(gone->isDisabled());

    // Hide All: every lens of the layer skipped through the selection,
    // which is empty after.
    picture_->clearOpSelection();
    click(lenses_[2]);
    menu->SetMenuTracker([](QMenu* shown, QPoint) {
        for (QAction* action : shown->actions())
            if (action->text() == "Hide All") return action;
        return static_cast<QAction*>(nullptr);
    });
    menu->dropDown();
    ASSERT_NO_FAILURE();
    for (LENS* lens : lenses_) EXPECT_TRUE(lens->isDisabled());
    EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_NONE);
}

// "Magnet" at zoom level -1: the lens of (10, 20, 30, 40) is scrolled to at
// (5, 10, 15, 20); an operation without a shape of its own scrolls to its
// lens.
TEST_F(ListCommandsTest, MagnetScrollsToTheScaledBox) {
    canvas_.setZoom(-1);
    std::vector<std::vector<int>> boxes;
    CLensEditor::instance().show_box = [&boxes](int top, int left, int right, int bottom) {
        boxes.push_back({top, left, right, bottom});
    };
    click(lenses_[2]);
    post(1001);
    click(ops(lenses_[2]).front());
    post(1001);
    CLensEditor::instance().show_box = nullptr;
    EXPECT_EQ(boxes, (std::vector<std::vector<int>>{{5, 10, 15, 20}, {5, 10, 15, 20}}));
}


// ----- Moving graphics and operations

// The op clipboard's operations in order.
std::vector<BRED_OP*> listCmdClipboard() {
    OP_CLIPBOARD* clipboard = nullptr;
    theSession->viewOpClipboard(&clipboard);
    BRED_OP_LIST* list = nullptr;
    if (clipboard) clipboard->viewOpList(&list);
    return opsOf(list);
}

class ListMovesTest : public ListCommandsTest {
protected:
    void SetUp() override {
        ListCommandsTest::SetUp();
        // Something of the user's on the clipboard: a copy of the second
        // lens's first operation.
        std::unique_ptr<BRED_OP_LIST> list(BRED_OP_LIST::create("test"));
        list->addAtEnd(ops(lenses_[1]).front());
        COPY_OP_OP copy;
        copy.setTarget(lenses_[1], list.get());
        bred_->perform(&copy);
        ASSERT_NO_FAILURE();
        kept_ = listCmdClipboard();
        ASSERT_EQ(kept_.size(), 1u);
    }
    // The mouse drags the object's row onto the target's row (its lower
    // half unless upper).
    void drag(INT_OBJECT* dragged, INT_OBJECT* target, bool upper) {
        uitest::DragDelivery delivery;
        const QRect to = tree()->visualRect(tree()->itemOf(target)->index());
        delivery.aimAt(viewport(), QPoint(to.left() + 20, upper ? to.top() + 2 : to.bottom() - 2));
        const QRect row = tree()->visualRect(tree()->itemOf(dragged)->index());
        const QPoint from = row.topLeft() + QPoint(8, row.height() / 2);
        QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(viewport(), from + QPoint(0, 12));
        QTest::mouseMove(viewport(), from + QPoint(0, 24));
        QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 24));
        QApplication::processEvents();
    }
    std::vector<INT_OBJECT*> childrenShown(INT_OBJECT* object) {
        std::vector<INT_OBJECT*> out;
        QStandardItem* item = tree()->itemOf(object);
        for (int i = 0; item && i < item->rowCount(); ++i) out.push_back(COpTreeCtrl::objectOf(item->child(i)));
        return out;
    }

    std::vector<BRED_OP*> kept_;
};

// An operation dragged onto another lens becomes that lens's last, shown
// there in the palette; the clipboard holds what it held before; the picture
// is not left suspended.
TEST_F(ListMovesTest, AnOperationDraggedIntoAnotherLensBecomesItsLast) {
    const std::vector<BRED_OP*> a = ops(lenses_[0]);
    const std::vector<BRED_OP*> d = ops(lenses_[3]);
    drag(a[0], lenses_[3], false);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(ops(lenses_[0]), std::vector<BRED_OP*>{a[1]});
    const std::vector<BRED_OP*> now = ops(lenses_[3]);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(std::vector<BRED_OP*>(now.begin(), now.begin() + 2), d);
    EXPECT_EQ(childrenShown(lenses_[3]), (std::vector<INT_OBJECT*>{d[0], d[1], now[2]}));
    EXPECT_EQ(childrenShown(lenses_[0]), std::vector<INT_OBJECT*>{a[1]});
    EXPECT_EQ(listCmdClipboard(), kept_);
    EXPECT_FALSE(picture_->isUpdatesSuspended());
}

// A move that fails part way (the operation cannot be copied) puts the
// clipboard back, leaves the picture's updating as it was, shows the
// failure and lists the picture as it stands.
TEST_F(ListMovesTest, AFailedMoveKeepsTheClipboard) {
    const std::vector<BRED_OP*> a = ops(lenses_[0]);
    static_cast<TestOp*>(a[0])->settings.fail_duplicate = TRUE;
    drag(a[0], lenses_[3], false);
    EXPECT_FALSE(statusFailed());
    ASSERT_FALSE(shown_.empty());
    EXPECT_NE(shown_.back().find("copy failed"), std::string::npos);
    EXPECT_EQ(listCmdClipboard(), kept_);
    EXPECT_FALSE(picture_->isUpdatesSuspended());
    for (GRAPHIC* graphic : graphicsOf(*picture_)) {
        const std::vector<BRED_OP*> held = ops(graphic);
        EXPECT_EQ(childrenShown(graphic), std::vector<INT_OBJECT*>(held.begin(), held.end()));
    }
}

// A delete of a marked operation that fails after its item went (the
// picture's window only browses: the delete is refused) shows the failure
// and lists the picture as it stands again, the operation with it.
TEST_F(ListMovesTest, AFailedDeleteListsThePictureAgain) {
    const std::vector<BRED_OP*> a = ops(lenses_[0]);
    click(a[0]);
    ASSERT_TRUE(a[0]->isListMarked());
    BRED browsing(picture_.get(), TRUE);
    session_->setCurrentBred(&browsing);
    pressDelete();
    session_->setCurrentBred(bred_.get());
    EXPECT_FALSE(statusFailed());
    ASSERT_FALSE(shown_.empty());
    EXPECT_NE(shown_.back().find("Cannot edit through a browser"), std::string::npos) << shown_.back();
    EXPECT_EQ(ops(lenses_[0]), a) << "nothing deleted";
    for (GRAPHIC* graphic : graphicsOf(*picture_)) {
        const std::vector<BRED_OP*> held = ops(graphic);
        EXPECT_EQ(childrenShown(graphic), std::vector<INT_OBJECT*>(held.begin(), held.end()));
    }
}

// "Delete" with nothing selected while the main window is hidden asks
// nothing and deletes everything.
TEST_F(ListCommandsTest, DeleteAllWithTheMainWindowHiddenAsksNothing) {
    ASSERT_FALSE(frame_->isVisible());
    click(lenses_[1]);
    SELECT_OP none;
    bred_->perform(&none);
    picture_->clearOpSelection();
    ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_NONE);
    answer_ = false;
    pressDelete();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(asked_.empty());
    EXPECT_TRUE(graphicsOf(*picture_).empty());
    EXPECT_EQ(tree()->itemCount(), 0);
}

// A lens dropped where it already stands changes nothing and repaints
// nothing; a lens moved after the last (Jump Forward's road) goes there.
TEST_F(ListMovesTest, AMoveToTheSamePlaceDoesNothing) {
    picture_->updated_areas.clear();
    picture_->noted_areas.clear();
    session_->broadcast_changes.clear();
    const std::vector<GRAPHIC*> order = graphicsOf(*picture_);
    CLensEditor& editor = CLensEditor::instance();
    editor.MoveObject(lenses_[0], lenses_[1], 0, 0);  // already after the first
    editor.MoveObject(lenses_[3], lenses_[2], 1, 0);  // already before the last
    ASSERT_NO_FAILURE();
    EXPECT_EQ(graphicsOf(*picture_), order);
    EXPECT_TRUE(picture_->updated_areas.empty());
    EXPECT_TRUE(picture_->noted_areas.empty());
    EXPECT_EQ(count(CHANGE_SUSPENDED), 0);
    EXPECT_EQ(listCmdClipboard(), kept_);

    editor.MoveObject(lenses_[3], lenses_[1], 0, 0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(graphicsOf(*picture_),
              (std::vector<GRAPHIC*>{lenses_[0], lenses_[2], lenses_[3], lenses_[1]}));
    EXPECT_FALSE(picture_->isUpdatesSuspended());
    EXPECT_EQ(listCmdClipboard(), kept_);
}

// ----- Op layers and operation modes

class ListLayersTest : public ListCommandsTest {
protected:
    // Chooses the layer menu's item with the text (noting the menu's items
    // as "text" or "text *" when checked, "-" for a separator).
    void chooseInLayerMenu(const QString& text) {
        list_->setLayerMenuChooser([this, text](QMenu* menu, QPoint) -> QAction* {
            menu_items_.clear();
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) {
                    menu_items_.push_back("-");
                    continue;
                }
                menu_items_.push_back(action->text().toStdString() + (action->isChecked() ? " *" : ""));
                if (action->text() == text) chosen = action;
            }
            return chosen;
        });
        QTest::mouseClick(list_->button(app::lenses::ID_LAYER_MENU), Qt::LeftButton);
        QApplication::processEvents();
    }
    std::vector<OP_LAYER*> layers() {
        OP_LAYER_LIST* list = nullptr;
        picture_->viewPictureRoot()->viewCurrentOpLayerList(&list);
        std::vector<OP_LAYER*> out;
        for (PERS_OBJECT* member : membersAs<PERS_OBJECT>(list)) out.push_back(dynamic_cast<OP_LAYER*>(member));
        return out;
    }
    std::vector<std::string> menu_items_;
};

// New Layer from the palette's layer menu adds and lists a layer; deleting
// an empty one asks nothing, a full one asks 3012 and Cancel keeps it;
// deleting the third of three makes the second current, and the menu then
// lists two with the second checked; a layer chosen is scrolled to.
TEST_F(ListLayersTest, LayerMenuAddsAndDeletesLayers) {
    chooseInLayerMenu("New Layer");
    chooseInLayerMenu("New Layer");
    ASSERT_NO_FAILURE();
    ASSERT_EQ(layers().size(), 3u);
    EXPECT_EQ(picture_->viewCurrentOpLayer(), layers()[2]);
    EXPECT_EQ(menu_items_, (std::vector<std::string>{"New Layer", "Delete Layer", "-", "Background", "Layer 1 *"}));
    EXPECT_NE(tree()->itemOf(layers()[2]), nullptr);

    // A lens in the third layer: the question first (a label being edited
    // is dropped before it).
    tree()->edit(tree()->itemOf(layers()[2])->index());
    ASSERT_TRUE(tree()->isEditingLabel());
    LENS* lens = nullptr;
    picture_->addLens(ownRegion(2, 2, 20, 20), &lens);
    ASSERT_NO_FAILURE();
    answer_ = false;
    chooseInLayerMenu("Delete Layer");
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].rfind("Delete Layer\nYou are about to delete the selected layer.", 0), 0u);
    EXPECT_EQ(layers().size(), 3u);
    EXPECT_FALSE(tree()->isEditingLabel());
    EXPECT_STREQ(layers()[2]->viewName(), "");
    answer_ = true;
    chooseInLayerMenu("Delete Layer");
    EXPECT_EQ(asked_.size(), 2u);
    ASSERT_EQ(layers().size(), 2u);
    EXPECT_EQ(picture_->viewCurrentOpLayer(), layers()[1]);
    chooseInLayerMenu("");
    EXPECT_EQ(menu_items_, (std::vector<std::string>{"New Layer", "Delete Layer", "-", "Background", "Layer 1 *"}));

    // The second layer is empty: deleted without a question.
    chooseInLayerMenu("Delete Layer");
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_EQ(layers().size(), 1u);
    // A layer item makes that layer current and scrolls its row into view.
    chooseInLayerMenu("New Layer");
    refill();
    tree()->setFixedHeight(80);
    QApplication::processEvents();
    tree()->scrollToBottom();
    QApplication::processEvents();
    const auto rowShown = [this](OP_LAYER* layer) {
        return tree()->viewport()->rect().contains(tree()->visualRect(tree()->itemOf(layer)->index()));
    };
    ASSERT_FALSE(rowShown(layers()[0]));
    chooseInLayerMenu("Background");
    EXPECT_EQ(picture_->viewCurrentOpLayer(), layers()[0]);
    EXPECT_TRUE(rowShown(layers()[0]));

    // No picture: an empty popup.
    session_->setCurrentPicture(nullptr);
    chooseInLayerMenu("");
    EXPECT_TRUE(menu_items_.empty());
    session_->setCurrentPicture(picture_.get());
}

// A skipped layer that a deletion makes current stays skipped.
TEST_F(ListLayersTest, ALayerMadeCurrentByADeletionKeepsItsSkip) {
    chooseInLayerMenu("New Layer");
    ASSERT_EQ(layers().size(), 2u);
    OP_LAYER* first = layers()[1];
    SKIP_OP skip;
    skip.setTarget(first, nullptr, TRUE);
    bred_->perform(&skip);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(first->isDisabled());
    chooseInLayerMenu("New Layer");
    ASSERT_EQ(layers().size(), 3u);
    chooseInLayerMenu("Delete Layer");
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(asked_.empty()) << "an empty layer goes without a question";
    ASSERT_EQ(layers().size(), 2u);
    EXPECT_EQ(picture_->viewCurrentOpLayer(), first);
    EXPECT_TRUE(first->isDisabled());
}

// Suspend twice suspends once, Resume without a suspension does nothing;
// Fast Mode asks 3026 and, with the picture in two windows, refuses with
// 4095; Real Mode asks again and leaves it.
TEST_F(ListLayersTest, OperationModes) {
    session_->broadcast_changes.clear();
    route(34775);
    EXPECT_FALSE(picture_->isUpdatesSuspended());
    route(34774);
    route(34774);
    EXPECT_TRUE(picture_->isUpdatesSuspended());
    EXPECT_EQ(count(CHANGE_SUSPENDED), 1);
    route(34775);
    EXPECT_FALSE(picture_->isUpdatesSuspended());
    route(34775);
    EXPECT_FALSE(picture_->isUpdatesSuspended());

    {
        // The picture shown in two windows.
        Q418_CANVAS first_canvas, second_canvas;
        CANVAS_LAYER first(&first_canvas, picture_.get()), second(&second_canvas, picture_.get());
        CANVAS_LAYER_LIST* canvases = nullptr;
        picture_->viewCanvasLayerList(&canvases);
        ASSERT_NE(canvases, nullptr);
        ASSERT_EQ(canvases->viewCount(), 2);
        route(34782);
        ASSERT_EQ(asked_.size(), 1u);
        EXPECT_EQ(asked_[0].rfind("Operation Mode\nMode Change\n", 0), 0u);
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].rfind("Operation Mode\nCannot change Operation Mode.", 0), 0u);
        EXPECT_FALSE(picture_->isFastMode());
    }
    route(34782);
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_TRUE(picture_->isFastMode());
    route(34782);
    EXPECT_EQ(asked_.size(), 2u) << "already in fast mode: nothing asked";
    route(34781);
    EXPECT_EQ(asked_.size(), 3u);
    EXPECT_FALSE(picture_->isFastMode());
}

// The curtain dragged in the palette below the second lens holds the rest
// back; dragged above the first row, it goes.
TEST_F(ListCommandsTest, CurtainDraggedInThePalette) {
    const auto dragCurtainTo = [this](QPoint at) {
        tree()->beginCurtainDrag();
        tree()->curtainDragMove(at);
        tree()->curtainDragEnd(at);
        QApplication::processEvents();
    };
    tree()->collapseAll();
    tree()->expand(tree()->itemOf(picture_->viewCurrentOpLayer())->index());
    dragCurtainTo(tree()->visualRect(tree()->itemOf(lenses_[1])->index()).center());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->viewCurrentOpLayer()->curtain, lenses_[1]);
    EXPECT_FALSE(lenses_[1]->behind_curtain);
    EXPECT_TRUE(lenses_[2]->behind_curtain);
    EXPECT_TRUE(lenses_[3]->behind_curtain);
    dragCurtainTo(QPoint(5, -5));
    EXPECT_EQ(picture_->viewCurrentOpLayer()->curtain, nullptr);
    for (LENS* lens : lenses_) EXPECT_FALSE(lens->behind_curtain);
}

}  // namespace
