// The picture document's Edit, colour-mode and zoom commands and the view's
// image and lens transform commands over a real session, edit controller and
// offscreen picture window: the zoom factor and index of a level, Delete All
// asked before anything goes, a foreign clipboard image pasted as a lens,
// colour mode 12 converting though it has no menu item, Crop's suspended
// question and its single error message, the lens dialogs followed by the
// source-edit step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/lens_transform_dlgs.h"
#include "app/dialogs/transform_dialogs.h"
#include "app/document/document_commands.h"
#include "app/document/native_doc.h"
#include "app/document/picture_doc.h"
#include "app/view/view_transform_commands.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/geometry/curves/controlled_bezier_cur.h"
#include "engine/model/ops/bezier_tool_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/tool_manager.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/command_routing.h"
#include "support/clipboard_fakes.h"
#include "support/memory_pix_store.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/ui/picture_window_test.h"
#include "support/ui/ui_test.h"

using app::document::CVitrelDoc;
using app::view::CVitrelView;

namespace {

class DocCommandsTest : public PictureWindowTest {
protected:
    // A w x h picture of random opaque pixels in a 300 x 200 window.
    void open(int w, int h) { openPictureWindow(w, h, 31, 300, 200); }
    int lensCount() {
        GRAPHIC_LIST* list = picture_->_viewGraphicList();
        return list ? static_cast<int>(listEntries<GRAPHIC>(list).size()) : 0;
    }
    // Runs a command as the router does (the user exception absorbed).
    void run(platform::ui::CommandTarget& target, int id) {
        try {
            ASSERT_TRUE(target.runCommand(id)) << id;
        } catch (const platform::ui::UserException&) {
        }
    }
    platform::ui::CommandState state(int id) {
        platform::ui::CommandState s;
        s.id = id;
        document_->runUpdate(s);
        return s;
    }
    PICTURE* current() const {
        PICTURE* picture = nullptr;
        session_->viewCurrentPicture(&picture);
        return picture;
    }

};

// The zoom factor and index of each level; level 2 is no step of the ladder.
TEST_F(DocCommandsTest, GetZoomAnswersTheFactorAndWritesTheIndexOfTheLevel) {
    open(64, 48);
    const struct {
        std::int32_t level;
        std::int16_t index;
        int factor;
    } cases[] = {{2, 8, 3}, {0, 0, 1}, {1, 1, 2}, {15, 4, 16}, {-1, -1, -2}, {-3, -2, -4}, {-15, -4, -16}, {5, 8, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        view_->GetBred()->setZoom(c.level);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(view_->GetCanvas()->viewZoomLevel(), c.level);
        std::int16_t index = 99;
        EXPECT_EQ(document_->GetZoom(&index), c.factor);
        EXPECT_EQ(index, c.index);
    }
    // Without an edit window: 127, the index untouched.
    CVitrelDoc lone;
    std::int16_t index = 99;
    EXPECT_EQ(lone.GetZoom(&index), app::document::NO_ZOOM_FACTOR);
    EXPECT_EQ(index, 99);
}

// The Bezier tool with one step drawn: Undo takes the step back and then
// reads "&Redo\tCtrl+Z", checked; the command puts the step back again.
TEST_F(DocCommandsTest, UndoWithTheBezierToolTogglesItsLastStep) {
    open(64, 48);
    BEZIER_TOOL_OP* bezier = BEZIER_TOOL_OP::viewInstance();
    ASSERT_NE(bezier, nullptr);
    tools_->selectTool(TOOL_BEZIER, bezier);
    ASSERT_NO_FAILURE();
    // Two knots: a press, a drag for the handle, a release each.
    const QPoint knots[][2] = {{{10, 10}, {16, 10}}, {{50, 12}, {56, 30}}};
    const QPoint at = view_->GetCenterOffset();
    for (const auto& k : knots) {
        view_->OnLButtonDown(at + k[0], Qt::NoModifier);
        view_->OnMouseMove(at + k[1], Qt::NoModifier);
        view_->OnLButtonUp(at + k[1], Qt::NoModifier);
    }
    ASSERT_NO_FAILURE();
    ASSERT_NE(bezier->viewWorkingCurve(), nullptr);
    ASSERT_EQ(bezier->viewWorkingCurve()->viewKnotCount(), 2);
    platform::ui::CommandState before = state(app::document::ID_EDIT_UNDO);
    EXPECT_EQ(before.text.value_or(""), "&Undo\tCtrl+Z");
    EXPECT_TRUE(before.enabled);
    EXPECT_FALSE(before.checked);

    run(*document_, app::document::ID_EDIT_UNDO);
    EXPECT_EQ(bezier->viewWorkingCurve()->viewKnotCount(), 1);
    platform::ui::CommandState after = state(app::document::ID_EDIT_UNDO);
    EXPECT_EQ(after.text.value_or(""), "&Redo\tCtrl+Z");
    EXPECT_TRUE(after.enabled);
    EXPECT_TRUE(after.checked);

    run(*document_, app::document::ID_EDIT_UNDO);
    EXPECT_EQ(bezier->viewWorkingCurve()->viewKnotCount(), 2);
    EXPECT_TRUE(messages_.empty());
    bezier->abandonDesign();
    tools_->setCurrentTool(nullptr);
    EXPECT_NO_FAILURE();
}

// Nothing selected: Delete asks 3011 first; Cancel keeps every lens, Delete
// removes them all. With a selection only the selection goes, unasked.
TEST_F(DocCommandsTest, DeleteWithoutSelectionAsksBeforeDeletingAll) {
    open(64, 48);
    addLens(2, 2, 20, 20);
    LENS* second = addLens(30, 10, 50, 40);
    addLens(10, 30, 25, 45);
    ASSERT_EQ(lensCount(), 3);
    EXPECT_EQ(state(app::document::ID_EDIT_DELETE).text.value_or(""), "D&elete All\tDel");

    answer_ = false;
    run(*document_, app::document::ID_EDIT_DELETE);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0], app::document::MSG_DELETE_ALL_QUESTION);
    EXPECT_EQ(lensCount(), 3) << "Cancel deletes nothing";

    picture_->viewSelection()->addLens(second, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(state(app::document::ID_EDIT_DELETE).text.value_or(""), "D&elete\tDel");
    run(*document_, app::document::ID_EDIT_DELETE);
    EXPECT_EQ(questions_.size(), 1u) << "a selection is deleted without asking";
    EXPECT_EQ(lensCount(), 2);

    answer_ = true;
    run(*document_, app::document::ID_EDIT_DELETE);
    EXPECT_EQ(questions_.size(), 2u);
    EXPECT_EQ(lensCount(), 0);
    EXPECT_TRUE(messages_.empty());
    EXPECT_NO_FAILURE();
}

// An image another program put on the clipboard: Paste is enabled and
// pastes it as a new lens of its size (the normal form).
TEST_F(DocCommandsTest, ForeignClipboardImagePastesAsANewLens) {
    open(64, 48);
    FakeClipboardService clipboard;
    clipboard.image.assign(8 * 6 * 4, 200);
    clipboard.width = 8;
    clipboard.height = 6;
    clipboard.own = FALSE;
    session_->setClipboardService(&clipboard);
    EXPECT_TRUE(state(app::document::ID_EDIT_PASTE).enabled);
    ASSERT_EQ(lensCount(), 0);
    run(*document_, app::document::ID_EDIT_PASTE);
    EXPECT_TRUE(messages_.empty()) << (messages_.empty() ? "" : messages_[0]);
    EXPECT_EQ(lensCount(), 1);
    EXPECT_NO_FAILURE();
}

// Command 32918 has no menu item, yet converts the picture to type 12.
TEST_F(DocCommandsTest, ColorMode12ConvertsByItsId) {
    open(32, 24);
    // A picture on its own file in the picture folder (a copy of the window's).
    PICTURE_DIRECTORY* folder = nullptr;
    session_->viewCurrentPicDir(&folder);
    ASSERT_NE(folder, nullptr);
    folder->rotatePicture(picture_.get(), 0, app::document::scratchPictureName().c_str());
    ASSERT_NO_FAILURE();
    PICTURE* source = current();
    ASSERT_NE(source, picture_.get());
    document_->m_pPicture = source;
    ASSERT_EQ(source->viewPixelType(), RGBA8);
    EXPECT_TRUE(state(app::document::ID_MODE_GRAYSCALE).enabled);
    EXPECT_FALSE(state(app::document::ID_MODE_RGB).enabled);
    run(*document_, app::document::ID_MODE_CMYK);
    document_->m_pPicture = picture_.get();
    EXPECT_TRUE(messages_.empty()) << (messages_.empty() ? "" : messages_[0]);
    PICTURE* made = current();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, source);
    EXPECT_EQ(made->viewPixelType(), CMYKA8);
    EXPECT_NO_FAILURE();
}

// Crop of a suspended picture: Cancel changes nothing and shows nothing.
TEST_F(DocCommandsTest, CropOfASuspendedPictureCancelledChangesNothing) {
    open(64, 48);
    LENS* lens = addLens(4, 4, 30, 30);
    picture_->viewSelection()->addLens(lens, FALSE);
    picture_->setUpdatesSuspended(TRUE);
    platform::ui::CommandTarget target;
    app::view::addTransformCommands(view_, target);
    answer_ = false;
    run(target, app::view::ID_IMAGE_CROP);
    picture_->setUpdatesSuspended(FALSE);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].rfind("Suspended Image\n", 0), 0u);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(current(), picture_.get());
    EXPECT_NO_FAILURE();
}

// A crop the picture folder refuses (the region lies beside the picture):
// exactly one message, and the picture stays current.
TEST_F(DocCommandsTest, CropEngineErrorShowsExactlyOneMessage) {
    open(64, 48);
    LENS* lens = addLens(100, 100, 140, 130);
    picture_->viewSelection()->addLens(lens, FALSE);
    platform::ui::CommandTarget target;
    app::view::addTransformCommands(view_, target);
    run(target, app::view::ID_IMAGE_CROP);
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(current(), picture_.get());
    EXPECT_NO_FAILURE();

    // A lens inside: the crop makes the new current picture of its box.
    messages_.clear();
    picture_->dropSelection(FALSE);
    LENS* inside = addLens(4, 6, 20, 16);
    picture_->viewSelection()->addLens(inside, FALSE);
    run(target, app::view::ID_IMAGE_CROP);
    EXPECT_TRUE(messages_.empty()) << (messages_.empty() ? "" : messages_[0]);
    PICTURE* made = current();
    ASSERT_NE(made, picture_.get());
    std::uint32_t w = 0, h = 0;
    made->viewCurrentStore()->viewSize(&w, &h);
    EXPECT_EQ(w, 17u);
    EXPECT_EQ(h, 11u);
}

// Every transform command opens its dialog, cancelled as it shows; the
// lens Move, Scale and Rotate then run the source-edit step, which outside
// source-image editing changes nothing.
TEST_F(DocCommandsTest, TransformCommandsOpenTheirDialogs) {
    open(64, 48);
    using namespace app::dialogs;
    platform::ui::CommandTarget target;
    app::view::addTransformCommands(view_, target);
    const struct {
        int id, dialog;
    } dialogs[] = {{32909, IDD_ROTATE_IMAGE}, {32910, IDD_RESIZE_IMAGE}, {32911, IDD_CANVAS_SIZE},
                   {33005, IDD_MOVE_LENS},    {33006, IDD_EXPAND_LENS},  {33007, IDD_SCALE_LENS},
                   {33008, IDD_FLIP_LENS},    {33009, IDD_ROTATE_LENS},  {33010, IDD_SKEW_LENS}};
    for (const auto& c : dialogs) {
        SCOPED_TRACE(c.id);
        int shown = 0;
        uitest::whenModal([&shown](QWidget* modal) {
            auto* dialog = dynamic_cast<platform::ui::Dialog*>(modal);
            if (!dialog) return;
            shown = dialog->templateId();
            dialog->command(platform::ui::ID_CANCEL);
        });
        run(target, c.id);
        EXPECT_EQ(shown, c.dialog);
    }
    EXPECT_EQ(current(), picture_.get());
    EXPECT_EQ(pixelsOf(store_.get(), RGBA8, BBOX(0, 0, 63, 47)), bytes_);
    EXPECT_TRUE(messages_.empty());
    EXPECT_NO_FAILURE();
}

// The windows around the document as a test sets them, with the calls the
// ruler hook makes.
class DocCommandsAround : public app::document::DocumentCommandSurroundings {
public:
    bool SourceEditing() override { return source_editing; }
    bool ActiveChildHidden() override { return child_hidden; }
    bool RulersShown(CVitrelDoc*) override { return rulers; }
    void RulerRecomputeScale(CVitrelDoc*) override { calls.push_back("scale"); }
    void RulerTakeKind(CVitrelDoc*) override { calls.push_back("kind"); }
    void RulerTakeUnit(CVitrelDoc*) override { calls.push_back("unit"); }
    void ToggleBar(CVitrelDoc*, int bar) override { calls.push_back(std::to_string(bar)); }
    bool source_editing = false, child_hidden = false, rulers = false;
    std::vector<std::string> calls;
};

// The ruler hook by change code; shown rulers are laid out anew and stay
// shown (each bar toggled off and on again).
TEST_F(DocCommandsTest, ChangeNoticesReachTheRulerBar) {
    DocCommandsAround around;
    app::document::setDocumentCommandSurroundings(&around);
    CVitrelDoc document;
    using V = std::vector<std::string>;
    const struct {
        std::uint32_t code;
        bool rulers;
        V calls;
    } cases[] = {
        {app::document::NOTICE_RESOLUTION, false, V{"scale"}},
        {app::document::NOTICE_RULER, false, V{"kind", "unit"}},
        {app::document::NOTICE_UNIT, false, V{"unit"}},
        {0x4E4F5463 /* NOTc */, false, V{}},
        {0x4E4F5463, true, V{"352", "350", "352", "350"}},
        {app::document::NOTICE_UNIT, true, V{"unit", "352", "350", "352", "350"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        around.calls.clear();
        around.rulers = c.rulers;
        document.OnChangeNotice(c.code);
        EXPECT_EQ(around.calls, c.calls);
        int margins[2] = {-1, -1};
        document.GetRulerMargins(margins);
        EXPECT_EQ(margins[0], c.rulers ? 19 : 0);
        EXPECT_EQ(margins[1], c.rulers ? 19 : 0);
    }
    app::document::setDocumentCommandSurroundings(nullptr);
}

// The selection rule (source editing, mode) and the frame rule (a hidden
// active child) against the commands they govern.
TEST_F(DocCommandsTest, SelectionAndFrameRulesEnableTheCommands) {
    open(64, 48);
    DocCommandsAround around;
    app::document::setDocumentCommandSurroundings(&around);
    LENS* lens = addLens(4, 4, 20, 20);
    using namespace app::document;
    const struct {
        bool selected, source_editing, child_hidden;
        bool cut, center, zoom_in, select_all;
    } cases[] = {
        {false, false, false, false, false, true, true},
        {true, false, false, true, true, true, true},
        {true, true, false, false, true, true, true},
        {true, false, true, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << c.source_editing << c.child_hidden);
        picture_->dropSelection(FALSE);
        if (c.selected) picture_->viewSelection()->addLens(lens, FALSE);
        ASSERT_NO_FAILURE();
        around.source_editing = c.source_editing;
        around.child_hidden = c.child_hidden;
        for (int id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_DUPLICATE, ID_EDIT_SELECT_NONE})
            EXPECT_EQ(state(id).enabled, c.cut) << id;
        EXPECT_EQ(state(ID_EDIT_CENTER).enabled, c.center);
        EXPECT_EQ(state(ID_ZOOM_IN).enabled, c.zoom_in);
        EXPECT_EQ(state(ID_ZOOM_OUT).enabled, c.zoom_in);
        EXPECT_FALSE(state(ID_ACTUAL_SIZE).enabled) << "at actual size";
        EXPECT_EQ(state(ID_EDIT_SELECT_ALL).enabled, c.select_all);
        EXPECT_EQ(state(ID_EDIT_DELETE).enabled, !c.source_editing && !c.child_hidden);
    }
    app::document::setDocumentCommandSurroundings(nullptr);
    EXPECT_NO_FAILURE();
}

}  // namespace
