// The main frame's lens, layer and tool commands over a picture with three
// lenses: each command id and palette message reaches its handler; Skip after
// Hide All and Skip twice; a drop in the same layer reorders the picture's
// graphics and the tree without the lens editor, a drop into another layer
// goes through it; Flatten on another selection than one lens gives 4220;
// a lens being designed is completed, asked about or left; the palette's
// Show/Hide menu reaches the frame's commands.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/controls/layer_tree.h"
#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/lens_props_dlg.h"
#include "app/lenses/op_list_dlg.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bezier_tool_op.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/tool_manager.h"
#include "platform/key_state.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "support/bred_drive.h"
#include "support/replay_ops.h"
#include "support/ui/ui_test.h"

using app::frame::CMainFrame;
using app::lenses::CLensEditor;
using app::lenses::COpListDlg;

namespace {

constexpr int LENS_CMD_WM_USER = 1024;

// The Shift and Control keys as a test holds them.
class LensCmdKeys : public platform::KeyState {
public:
    bool isShiftDown() const override { return shift; }
    bool isControlDown() const override { return control; }
    bool shift = false;
    bool control = false;
};

// A tool whose lens design is in the given state (0 idle, 1 designing, 2
// cannot be completed); completing a design ends it.
class LensCmdDesignOp : public BRED_OP {
public:
    std::int16_t viewKind() const override { return kind; }
    std::int32_t hasPendingConstruction() override { return state; }
    void completeConstruction() override {
        ++completions;
        if (state == 1) state = 0;
    }
    std::int16_t kind = 0;
    std::int32_t state = 0;
    int completions = 0;
};

class LensCommandsTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        session_->setPromptDisplay([this](const std::string& text) {
            questions_.push_back(text);
            return answer_;
        });
        platform::setKeyState(&keys_);
        CLensEditor::instance().reset();
        const std::string name = folder_ / "lenses.vtl";
        VL_PATH path(name.c_str());
        picture_ = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*picture_, TRUE, 5);
        ASSERT_NO_FAILURE();
        session_->setCurrentPicture(picture_.get());
        for (int i = 0; i < 3; ++i) {
            REGION* region = REGION::create(
                RECTANGLE::create(LONG_POINT(4 + 10 * i, 3 + 5 * i), LONG_POINT(30 + 10 * i, 25 + 5 * i)), "test");
            LENS* lens = nullptr;
            picture_->addLens(region, &lens);
            ASSERT_NO_FAILURE();
            lens->addOp(&invert_, nullptr, nullptr, picture_.get());
            ASSERT_NO_FAILURE();
            lens->setName(("Lens " + std::to_string(i)).c_str());
            lenses_.push_back(lens);
        }
        frame_ = std::make_unique<CMainFrame>(session_);
        ASSERT_TRUE(frame_->create());
        list_ = frame_->opListDlg();
        list_->Show();
        // The tree: the layer, its lenses in list order.
        ASSERT_TRUE(list_->AddObject(picture_->viewCurrentOpLayer(), "Layer", nullptr, false));
        layer_item_ = list_->tree()->itemOf(picture_->viewCurrentOpLayer());
        for (std::size_t i = 0; i < lenses_.size(); ++i) {
            ASSERT_TRUE(list_->AddObject(lenses_[i], "Lens " + std::to_string(i), picture_->viewCurrentOpLayer(), true));
            lens_items_.push_back(list_->tree()->itemOf(lenses_[i]));
        }
    }
    void TearDown() override {
        frame_.reset();
        platform::setKeyState(nullptr);
        CLensEditor::instance().reset();
        session_->setCurrentPicture(nullptr);
        if (picture_) picture_->close(FALSE);
        picture_.reset();
        PictureOnFileTest::TearDown();
    }

    // The user clicks item in the tree (the selection notification).
    void pick(QStandardItem* item) {
        {
            const QSignalBlocker quiet(list_->tree()->selectionModel());
            list_->tree()->selectionModel()->clear();
        }
        list_->tree()->selectionModel()->setCurrentIndex(item->index(), QItemSelectionModel::ClearAndSelect);
    }
    bool route(int id) { return frame_->router().route(id); }
    std::intptr_t send(int offset, std::intptr_t first, std::intptr_t second) {
        return platform::ui::sendMessage(frame_.get(), LENS_CMD_WM_USER + offset, first, second);
    }
    const std::vector<std::string>& calls() { return CLensEditor::instance().calls(); }
    static std::intptr_t address(const void* object) { return reinterpret_cast<std::intptr_t>(object); }
    // The lenses of the current layer as indexes into lenses_.
    std::vector<int> lensOrder() {
        std::vector<int> out;
        for (GRAPHIC* graphic : graphicsOf(*picture_))
            out.push_back(static_cast<int>(std::find(lenses_.begin(), lenses_.end(), graphic) - lenses_.begin()));
        return out;
    }
    std::vector<std::string> treeLabels() {
        std::vector<std::string> out;
        for (int i = 0; i < layer_item_->rowCount(); ++i) out.push_back(layer_item_->child(i)->text().toStdString());
        return out;
    }

    LensCmdKeys keys_;
    InvertTestOp invert_;
    std::unique_ptr<PICTURE> picture_;
    std::vector<LENS*> lenses_;
    std::unique_ptr<CMainFrame> frame_;
    COpListDlg* list_ = nullptr;
    QStandardItem* layer_item_ = nullptr;
    std::vector<QStandardItem*> lens_items_;
    std::vector<std::string> messages_;
    std::vector<std::string> questions_;
    bool answer_ = true;
};

// Each command id and each message of the palette reaches its handler.
TEST_F(LensCommandsTest, CommandsAndMessagesReachTheLensEditor) {
    pick(lens_items_[1]);
    ASSERT_EQ(calls(), (std::vector<std::string>{"SelectObject obj 0 0"}));
    EXPECT_EQ(frame_->treeContext(), 8);
    const struct {
        int id;
        std::string call;
    } commands[] = {
        {34771, "NewLayer"},
        {34772, "DeleteLayer"},
        {34774, "SetOperationMode 0"},
        {34775, "SetOperationMode 1"},
        {34782, "SetOperationMode 2"},
        {34781, "SetOperationMode 3"},
        {34784, "SkipSelection 1"},
        {34785, "SkipSelection 0"},
        {34786, "ShowAll"},
        {33856, "SetSelectionExportable 0"},
        {33855, "SetSelectionExportable 1"},
        {57700, "BuildLayerMenu"},
        {33842, "HideAll"},
    };
    for (const auto& command : commands) {
        CLensEditor::instance().reset();
        EXPECT_TRUE(route(command.id)) << command.id;
        EXPECT_EQ(calls(), std::vector<std::string>{command.call}) << command.id;
    }
    EXPECT_EQ(std::count(session_->broadcast_changes.begin(), session_->broadcast_changes.end(), CHANGE_PICTURE), 2);
    EXPECT_EQ(list_->tree()->currentLayerItem(), layer_item_);  // layer 0 of the popup
    EXPECT_TRUE(route(34777));                                  // Append: taken, nothing done

    // The tree's messages with their objects.
    const std::intptr_t lens = address(lenses_[2]);
    pick(lens_items_[2]);
    CLensEditor::instance().reset();
    EXPECT_EQ(send(109, lens, 1), 0);
    EXPECT_EQ(frame_->visibilityState(), 6);
    LENS* edited = nullptr;
    uitest::whenModal([&edited](QWidget* modal) {
        if (auto* props = dynamic_cast<app::lenses::CLensPropsDlg*>(modal)) {
            edited = props->lens();
            props->command(platform::ui::ID_CANCEL);
        }
    });
    EXPECT_EQ(send(112, lens, 1), 0);
    EXPECT_EQ(send(113, lens, 0), 0);
    EXPECT_EQ(edited, lenses_[2]) << "a lens's edit opens its Lens Setup";
    EXPECT_EQ(send(108, 1001, 0), 1);
    EXPECT_EQ(send(108, 1000, 0), 1);
    // Nothing selected in the picture: everything would go, after the
    // question (asked while the main window shows), which is cancelled here.
    picture_->viewSelection()->clear(FALSE);
    frame_->show();
    answer_ = false;
    EXPECT_EQ(send(108, 1002, 0), 1);
    answer_ = true;
    frame_->hide();
    ASSERT_FALSE(questions_.empty());
    EXPECT_EQ(questions_.back().rfind("Operations\nDelete All?", 0), 0u) << questions_.back();
    EXPECT_EQ(send(111, 0, 0), 0);
    EXPECT_EQ(frame_->treeContext(), 7);
    // The double-clicked lens opens its properties.
    EXPECT_EQ(calls(), (std::vector<std::string>{"SetObjectSkipped obj 1", "MoveCurtain obj 1", "EditObject obj",
                                                 "build CLensPropsDlg (graphic main)", "ShowObject obj",
                                                 "ToggleSelectionMask", "DeleteAllItems", "SelectObject none 0 0"}));
    for (std::size_t call : {0u, 1u, 2u, 3u, 4u}) EXPECT_EQ(CLensEditor::instance().callObjects()[call].front(), lenses_[2]);
    EXPECT_EQ(session_->broadcast_changes.back(), CHANGE_FRAME_REQUEST);

    // The Show/Hide menu's commands reach the frame as its own.
    CLensEditor::instance().reset();
    pick(lens_items_[1]);
    CLensEditor::instance().reset();
    app::controls::CPopupMenuButton* menu = list_->GetButtonMenu(1);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(list_->GetButtonMenu(0), nullptr);
    menu->SetMenuTracker([](QMenu* shown, QPoint) { return shown->actions().value(0); });  // Hide Selection
    menu->dropDown();
    EXPECT_EQ(calls(), std::vector<std::string>{"SkipSelection 1"});

    // The first row's button of a selected lens opens its properties.
    pick(lens_items_[2]);
    ASSERT_TRUE(list_->rowShown(0));
    LENS* shown_lens = nullptr;
    uitest::whenModal([&shown_lens](QWidget* modal) {
        auto* props = dynamic_cast<app::lenses::CLensPropsDlg*>(modal);
        if (!props) return;
        shown_lens = props->lens();
        props->command(platform::ui::ID_CANCEL);
    });
    QTest::mouseClick(list_->button(1006), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(shown_lens, lenses_[2]);
    picture_->viewSelection()->clear(FALSE);

    // A failure in the lens editor is shown and ends the handler.
    CLensEditor::instance().reset();
    CLensEditor::instance().failAt(1);
    send(108, 1001, 0);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("The lens editor refused"), std::string::npos);
    EXPECT_FALSE(statusFailed());
}

// Skip right after Hide All does nothing until an item is picked; Skip
// twice runs the lens editor once; Unskip and Skip alternate.
TEST_F(LensCommandsTest, SkipFollowsTheLastSelectionAction) {
    pick(lens_items_[0]);
    route(33842);
    CLensEditor::instance().reset();
    route(34784);
    route(34785);
    EXPECT_TRUE(calls().empty());

    pick(lens_items_[1]);
    CLensEditor::instance().reset();
    route(34784);
    route(34784);
    EXPECT_EQ(calls(), std::vector<std::string>{"SkipSelection 1"});
    EXPECT_EQ(frame_->visibilityState(), 1);
    route(34785);
    route(34784);
    EXPECT_EQ(calls(), (std::vector<std::string>{"SkipSelection 1", "SkipSelection 0", "SkipSelection 1"}));

    // Show All and Hide All do not repeat themselves either.
    CLensEditor::instance().reset();
    route(34786);
    route(34786);
    route(33842);
    route(33842);
    EXPECT_EQ(calls(), (std::vector<std::string>{"ShowAll", "HideAll"}));
}

// A drop onto a lens of the same layer reorders the picture and the tree,
// the lens editor left out; a drop onto another layer goes through it.
TEST_F(LensCommandsTest, DropReordersInTheLayerOrGoesThroughTheLensEditor) {
    ASSERT_EQ(lensOrder(), (std::vector<int>{0, 1, 2}));
    const struct {
        const char* name;
        int target;
        int dragged;
        int position;
        std::vector<int> order;
        std::vector<std::string> labels;
    } cases[] = {
        {"the last before the first", 0, 2, 1, {2, 0, 1}, {"Lens 2", "Lens 0", "Lens 1"}},
        {"one after the last", 1, 0, 0, {2, 1, 0}, {"Lens 2", "Lens 1", "Lens 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLensEditor::instance().reset();
        // The picture's order and the tree's agree before the drop.
        std::vector<std::string> before;
        for (int i : lensOrder()) before.push_back("Lens " + std::to_string(i));
        ASSERT_EQ(treeLabels(), before);
        app::lenses::TreeDrop drop{lenses_[c.dragged], lenses_[c.target], c.position};
        send(110, reinterpret_cast<std::intptr_t>(&drop), c.position);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(lensOrder(), c.order);
        EXPECT_EQ(treeLabels(), c.labels);
        EXPECT_EQ(CLensEditor::instance().count("MoveObject"), 0);
        EXPECT_EQ(frame_->visibilityState(), 5);
    }

    // Another layer: the lens editor moves it, the picture is not touched.
    CLensEditor::instance().reset();
    OP_LAYER* other = OP_LAYER::create(RGBA8, whole());
    ASSERT_NE(other, nullptr);
    const std::vector<int> order = lensOrder();
    app::lenses::TreeDrop drop{lenses_[1], other, 1};
    send(110, reinterpret_cast<std::intptr_t>(&drop), 1);
    EXPECT_EQ(calls(), std::vector<std::string>{"MoveObject obj obj 1 0"});
    EXPECT_EQ(lensOrder(), order);
    EXPECT_EQ(frame_->visibilityState(), 5);
    delete other;

    // A drop without a target item does nothing.
    CLensEditor::instance().reset();
    app::lenses::TreeDrop loose{lenses_[0], nullptr, 1};
    send(110, reinterpret_cast<std::intptr_t>(&loose), 1);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(lensOrder(), order);
}

// Flatten: another selection than one lens gives 4220; a lens with
// operations asks 3036 first, and only OK performs the clip.
TEST_F(LensCommandsTest, FlattenWantsOneLens) {
    const std::string note =
        "Flatten\nThe operation does not support current selection. Please select a single lens.\nOK\t";
    EXPECT_EQ(send(108, 1005, 0), 1);  // nothing selected
    picture_->viewSelection()->addLens(lenses_[0], FALSE);
    picture_->viewSelection()->addLens(lenses_[1], FALSE);  // two lenses: mode 4
    EXPECT_EQ(send(108, 1005, 0), 1);
    EXPECT_EQ(messages_, (std::vector<std::string>{note, note}));
    EXPECT_TRUE(questions_.empty());

    picture_->viewSelection()->clear(FALSE);
    picture_->viewSelection()->addLens(lenses_[2], FALSE);
    ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_LENSES);
    answer_ = false;
    session_->broadcast_changes.clear();
    send(108, 1005, 0);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].rfind("Flatten Lens\n", 0), 0u);
    EXPECT_TRUE(session_->broadcast_changes.empty());
    answer_ = true;
    send(108, 1005, 0);
    EXPECT_EQ(session_->broadcast_changes, std::vector<CHANGE_CODE>{CHANGE_FORCE_REFRESH});
    EXPECT_EQ(messages_.size(), 2u);
    picture_->viewSelection()->clear(FALSE);
}

// A lens being designed: asked (Cancel leaves it), completed without asking;
// an idle tool finishes; a design that cannot be completed answers false.
TEST_F(LensCommandsTest, CompleteLensInProgressByToolState) {
    TOOL_MANAGER tools;
    LensCmdDesignOp op;
    tools.setCurrentTool(&op);
    const struct {
        std::int32_t state;
        bool ask;
        bool answer;
        bool idle;
        int completions;
        std::size_t questions;
    } cases[] = {
        {0, true, true, true, 1, 0},   {1, true, false, false, 0, 1}, {1, true, true, true, 1, 1},
        {1, false, false, true, 1, 0}, {2, true, true, false, 0, 0},
    };
    for (const auto& c : cases) {
        op.state = c.state;
        op.completions = 0;
        questions_.clear();
        answer_ = c.answer;
        EXPECT_EQ(frame_->CompleteLensInProgress(c.ask), c.idle) << c.state << c.ask << c.answer;
        EXPECT_EQ(op.completions, c.completions) << c.state << c.ask << c.answer;
        EXPECT_EQ(questions_.size(), c.questions) << c.state << c.ask << c.answer;
        if (c.questions) {
            EXPECT_EQ(questions_[0], MSG_COMPLETE_LENS);
        }
    }
    tools.setCurrentTool(nullptr);
}

// The tree's selection: Control toggles the one item and selects the graphic
// that holds it in the picture; several selected items are selected in the
// lens editor one by one (Shift adds), without refreshing meanwhile.
TEST_F(LensCommandsTest, TreeSelectionOneToggledOrSeveralInTurn) {
    BRED_OP* op = opsOf(lenses_[1]->viewOpList()).front();
    ASSERT_TRUE(list_->AddObject(op, "Invert", lenses_[1], true));
    QStandardItem* op_item = list_->tree()->itemOf(op);
    keys_.control = true;
    pick(op_item);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(calls(), std::vector<std::string>{"SelectObject obj 1 1"});
    EXPECT_EQ(list_->rowLabel(2), "Texture");
    EXPECT_TRUE(picture_->viewSelection()->isSelected(lenses_[1]));

    keys_.control = false;
    for (const bool shift : {false, true}) {
        keys_.shift = shift;
        CLensEditor::instance().reset();
        {
            QItemSelectionModel* selection = list_->tree()->selectionModel();
            const QSignalBlocker quiet(selection);
            selection->clear();
            selection->select(lens_items_[0]->index(), QItemSelectionModel::Select);
            selection->select(lens_items_[2]->index(), QItemSelectionModel::Select);
            selection->setCurrentIndex(lens_items_[2]->index(), QItemSelectionModel::NoUpdate);
        }
        // Notified at the last one: forward gives it alone, backward both.
        frame_->OnTreeSelection(lenses_[2]);
        const std::string a = shift ? "1" : "0";
        EXPECT_EQ(calls(), (std::vector<std::string>{"SelectObject obj " + a + " 0", "SelectObject obj 1 0"}));
        EXPECT_EQ(CLensEditor::instance().callObjects()[0].front(), lenses_[2]);
        EXPECT_EQ(CLensEditor::instance().callObjects()[1].front(), lenses_[0]);
        EXPECT_TRUE(CLensEditor::instance().refresh_while_selecting);
        EXPECT_FALSE(list_->rowShown(0) || list_->rowShown(1) || list_->rowShown(2));
    }
}

// The tool buttons are checked by the current tool's kind; Suspend/Update
// suspends and resumes the picture, and the mode commands show it.
TEST_F(LensCommandsTest, ToolAndUpdateStates) {
    TOOL_MANAGER tools;
    LensCmdDesignOp op;
    tools.setCurrentTool(&op);
    const struct {
        std::int16_t kind;
        int checked;  // the command checked (0: none)
    } kinds[] = {{71, 33820}, {72, 33821}, {79, 33821}, {76, 33822}, {77, 33822},
                 {65, 33823}, {73, 33823}, {91, 33823}, {98, 0}};
    for (const auto& k : kinds) {
        op.kind = k.kind;
        for (const int id : {33820, 33821, 33822, 33823}) {
            const platform::ui::CommandState state = frame_->router().update(id);
            EXPECT_TRUE(state.enabled) << id;
            EXPECT_EQ(state.checked, id == k.checked) << k.kind << " " << id;
        }
    }
    // The buttons pick their tools.
    const struct {
        int command;
        std::int16_t kind;
    } picks[] = {{33820, 71}, {33822, 76}, {33823, 73}};
    for (const auto& p : picks) {
        frame_->optionPaneHolder()->setPaneShown(true);
        EXPECT_TRUE(route(p.command));
        EXPECT_FALSE(frame_->optionPaneHolder()->isPaneShown());
        ASSERT_NO_FAILURE();
        ASSERT_NE(tools.viewCurrentOp(), nullptr);
        EXPECT_EQ(tools.viewCurrentOp()->viewKind(), p.kind) << p.command;
    }
    tools.setCurrentTool(nullptr);

    EXPECT_FALSE(frame_->router().update(34772).enabled);  // the first layer is current
    EXPECT_EQ(calls(), std::vector<std::string>{"BuildLayerMenu"});
    const auto checked = [this](int id) { return frame_->router().update(id).checked; };
    EXPECT_TRUE(checked(34775));
    EXPECT_TRUE(checked(34781));
    route(33836);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(picture_->isUpdatesSuspended());
    EXPECT_EQ(frame_->updateButtonState(), 1);
    EXPECT_TRUE(checked(33836));
    EXPECT_TRUE(checked(34774));
    EXPECT_FALSE(checked(34775));
    route(33836);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(picture_->isUpdatesSuspended());
    EXPECT_EQ(frame_->updateButtonState(), 0);
    EXPECT_FALSE(checked(33836));

    // Without a current picture the picture's commands are disabled.
    session_->setCurrentPicture(nullptr);
    for (const int id : {33836, 34774, 34775, 34781, 34782}) EXPECT_FALSE(frame_->router().update(id).enabled) << id;
    EXPECT_FALSE(frame_->router().update(33827).enabled);  // the animation preview: animation libraries only
}

// Save Library in animation-library mode hands the save to the animation
// side and refreshes the Operation List; in lens-library mode a design that
// cannot be completed saves nothing. A failed column change clears the
// column list's state flag and answers 0.
TEST_F(LensCommandsTest, SaveLibraryAndAFailedColumnChange) {
    int animation_saves = 0;
    platform::ui::MessageTable::of(frame_.get())->add(LENS_CMD_WM_USER + 123, [&](std::intptr_t, std::intptr_t) {
        ++animation_saves;
        return std::intptr_t{0};
    });
    int events = 0;
    frame_->setAutomationEvent([&](int, int, const std::string&) { ++events; });
    frame_->setAnimationLibraryMode(true);
    route(34778);
    EXPECT_EQ(animation_saves, 1);
    EXPECT_FALSE(list_->buttonsEnabled());  // refreshed empty
    frame_->setAnimationLibraryMode(false);
    TOOL_MANAGER tools;
    LensCmdDesignOp op;
    op.state = 2;
    tools.setCurrentTool(&op);
    route(34778);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(op.completions, 0);
    tools.setCurrentTool(nullptr);

    // A failing lens editor call is shown once and cleared.
    CLensEditor::instance().failAt(1);
    EXPECT_EQ(send(109, reinterpret_cast<std::intptr_t>(lenses_[0]), 1), 0);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("The lens editor refused"), std::string::npos);
    EXPECT_FALSE(statusFailed());
}

// The animation preview runs with the frame hidden, which comes back also
// when the preview fails; Delete in the tree deletes as button 1002 does.
TEST_F(LensCommandsTest, AnimationPreviewAndTheTreesDeleteKey) {
    frame_->show();
    bool hidden_meanwhile = false;
    frame_->setAnimationPreview([&] { hidden_meanwhile = !frame_->isVisible(); });
    frame_->setAnimationLibraryMode(true);
    EXPECT_TRUE(frame_->router().update(33827).enabled);
    route(33827);
    EXPECT_TRUE(hidden_meanwhile);
    EXPECT_TRUE(frame_->isVisible());
    frame_->setAnimationPreview([] { throw platform::ui::UserException{}; });
    route(33827);
    EXPECT_TRUE(frame_->isVisible());

    // The picked lens is selected in the picture: its deletion.
    CLensEditor::instance().reset();
    pick(lens_items_[0]);
    CLensEditor::instance().reset();
    QTest::keyClick(list_->tree(), Qt::Key_Delete);
    QApplication::processEvents();
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls().front(), "DeleteMarkedItems");
    EXPECT_EQ(CLensEditor::instance().count("DeleteAllItems"), 0);
    // Nothing selected in the picture: everything, after the question.
    pick(lens_items_[1]);
    picture_->viewSelection()->clear(FALSE);
    CLensEditor::instance().reset();
    answer_ = false;
    QTest::keyClick(list_->tree(), Qt::Key_Backspace);
    QApplication::processEvents();
    answer_ = true;
    EXPECT_EQ(calls(), std::vector<std::string>{"DeleteAllItems"});
    ASSERT_FALSE(questions_.empty());
    EXPECT_EQ(questions_.back().rfind("Operations\nDelete All?", 0), 0u);
}

}  // namespace
