// The application's connections, checked on the real program objects
// started offscreen: the Tools palette and the session's tool manager, the
// colour links and the option-pane holder, the child frame's placement
// beside the Tools palette, the keyboard state and the document lists.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/controls/color_controls.h"
#include "app/controls/option_pane_holder.h"
#include "app/dialogs/colors_dlg.h"
#include "app/document/document_services.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/palettes/tools_palette.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "platform/profile.h"
#include "platform/ui/documents.h"
#include "support/file_test.h"
#include "support/ui/xdg_home.h"

namespace {

using app::application::CVitrelApp;
using app::frame::PaletteKind;

const std::string WIRE_SAMPLE_PICTURE = std::string(GLIMMORA_SOURCE_DIR) + "/data/sample.png";
constexpr int WIRE_CMD_TOOLS = 33019;
constexpr int WIRE_CMD_OPTIONS = 33034;


// The program started offscreen in its own home, with no file named.
class WiredAppTest : public AppInHomeTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startApp());
        ASSERT_NE(app_->mainFrame(), nullptr);
    }
    TOOL_MANAGER* toolManager() const { return app_->session()->viewToolManager(); }
    // Shows the Tools palette through the frame's command.
    CToolsPaletteDlg* showToolsPalette() {
        frame()->router().route(WIRE_CMD_TOOLS);
        QCoreApplication::processEvents();
        return app_->toolsPalette();
    }
    // A slot holding a tool other than the current one, the empty slot and
    // Bucket Fill.
    static int otherToolSlot(const CToolsPaletteDlg& palette) {
        for (int slot = 0; slot < CToolsPaletteDlg::SLOT_COUNT; ++slot) {
            const int code = palette.slotTool(slot);
            if (code != palette.GetCurrentTool() && code != CToolsPaletteDlg::EMPTY_TOOL &&
                code != CToolsPaletteDlg::BUCKET_FILL && palette.slotButton(slot)->isVisible()) {
                return slot;
            }
        }
        return -1;
    }
};

TEST_F(WiredAppTest, ToolsCommandShowsThePaletteWhoseButtonsSelectTheSessionsTool) {
    app_->OpenPictureFile(WIRE_SAMPLE_PICTURE, FALSE);
    // The palette object exists from start-up; its window is made by the
    // first Tools command.
    CToolsPaletteDlg* palette = app_->toolsPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(frame()->paletteWindow(PaletteKind::Tools), nullptr);
    EXPECT_FALSE(frame()->router().update(WIRE_CMD_TOOLS).checked);
    ASSERT_EQ(showToolsPalette(), palette);
    EXPECT_EQ(frame()->paletteWindow(PaletteKind::Tools), palette);
    EXPECT_TRUE(palette->isCreated());
    EXPECT_TRUE(palette->isVisible());
    EXPECT_TRUE(frame()->router().update(WIRE_CMD_TOOLS).checked);

    const int slot = otherToolSlot(*palette);
    ASSERT_GE(slot, 0);
    const int code = palette->slotTool(slot);
    const int requests_before = theOptionPaneHolder()->pane_requests;
    QTest::mouseClick(palette->slotButton(slot), Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    // The press reached the frame's tool selection and the tool manager.
    EXPECT_EQ(palette->GetCurrentTool(), code);
    EXPECT_EQ(toolManager()->viewCurrentCode(), code);
    EXPECT_GT(theOptionPaneHolder()->pane_requests, requests_before);
    // The source-edit bar asks the palette for its tool.
    ASSERT_TRUE(frame()->sourceEditCalls().current_tool);
    EXPECT_EQ(frame()->sourceEditCalls().current_tool(), code);

    // Hiding through the command writes the palette's profile section.
    frame()->router().route(WIRE_CMD_TOOLS);
    EXPECT_FALSE(palette->isVisible());
    EXPECT_FALSE(frame()->router().update(WIRE_CMD_TOOLS).checked);
    EXPECT_EQ(app_->profile()->readInt("Tools", "CurrentTool", -1), code);
    // Shown again: the same window, the tool kept.
    EXPECT_EQ(showToolsPalette(), palette);
    EXPECT_TRUE(palette->isVisible());
    EXPECT_EQ(palette->GetCurrentTool(), code);
}

TEST_F(WiredAppTest, ColourLinksAndTheOptionPaneHolderAreTheProgramsObjects) {
    COptionPaneHolder* holder = theOptionPaneHolder();
    const ColorLinks& links = colorLinks();
    EXPECT_EQ(links.session, app_->session());
    EXPECT_EQ(links.toolsPalette, app_->toolsPalette());
    ASSERT_NE(links.colorsPalette, nullptr);
    EXPECT_EQ(links.colorsPalette, app_->colorsPalette());
    EXPECT_EQ(links.holder, holder);
    EXPECT_EQ(app_->session()->viewToolUi(), holder);

    // The frame's Options command and the tool message with lParam 1 work
    // on the holder's own flag.
    holder->shown = 0;
    frame()->router().route(WIRE_CMD_OPTIONS);
    EXPECT_EQ(holder->shown, 1);
    // Without a pane window the holder counts as not shown again.
    EXPECT_FALSE(frame()->router().update(WIRE_CMD_OPTIONS).checked);
    EXPECT_EQ(holder->shown, 0);
    app_->OpenPictureFile(WIRE_SAMPLE_PICTURE, FALSE);
    CToolsPaletteDlg* palette = showToolsPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(palette->RequestTool(palette->GetCurrentTool(), 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(holder->shown, 1);

    // The Colors command shows the linked Colors palette.
    frame()->router().route(33021);
    EXPECT_EQ(frame()->paletteWindow(PaletteKind::Colors), app_->colorsPalette());
    EXPECT_TRUE(app_->colorsPalette()->isVisible());

    app_->ExitInstance();
    EXPECT_EQ(links.session, nullptr);
    EXPECT_EQ(links.toolsPalette, nullptr);
    EXPECT_EQ(links.colorsPalette, nullptr);
    EXPECT_EQ(links.holder, nullptr);
    app_.reset();
}

// A child frame that is not maximized moves clear of a visible Tools palette
// only when the palette reaches 1 to 129 pixels into the client area.
TEST_F(WiredAppTest, ChildFrameMovesBesideAToolsPaletteThatOverlapsLessThan130) {
    app_->OpenPictureFile(WIRE_SAMPLE_PICTURE, FALSE);
    app::frame::CChildFrame* child = frame()->activeChildFrame();
    ASSERT_NE(child, nullptr);
    child->showNormal();
    CToolsPaletteDlg* palette = showToolsPalette();
    ASSERT_NE(palette, nullptr);
    const int client_left = frame()->mdiArea()->viewport()->mapToGlobal(QPoint(0, 0)).x();
    const auto overlapBy = [&](int overlap) {
        // The window system may place the frame a little off: settle it.
        for (int i = 0; i < 4 && palette->frameGeometry().right() + 1 - client_left != overlap; ++i) {
            const int right = palette->frameGeometry().right() + 1;
            palette->move(palette->x() + client_left + overlap - right, palette->y());
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(palette->frameGeometry().right() + 1 - client_left, overlap);
    };
    const QPoint start(200, 40);
    struct Case {
        int overlap;
        bool moves;
    };
    for (const Case c : {Case{-5, false}, Case{0, false}, Case{50, true}, Case{129, true}, Case{130, false}}) {
        overlapBy(c.overlap);
        child->move(start);
        const QSize size = child->size();
        app_->avoidToolsPalette();
        EXPECT_EQ(child->pos(), c.moves ? QPoint(c.overlap - 2, 0) : start) << c.overlap;
        EXPECT_EQ(child->size(), size) << c.overlap;
    }
    // A hidden palette or a maximized child: nothing moves.
    overlapBy(50);
    child->move(start);
    palette->hide();
    app_->avoidToolsPalette();
    EXPECT_EQ(child->pos(), start);
    palette->show();
    child->showMaximized();
    const QPoint maximized = child->pos();
    app_->avoidToolsPalette();
    EXPECT_EQ(child->pos(), maximized);
    // Opening a picture applies the rule to its new window.
    overlapBy(50);
    app_->OpenPictureFile(WIRE_SAMPLE_PICTURE, FALSE);
    app::frame::CChildFrame* second = frame()->activeChildFrame();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, child);
    if (!second->isMaximized()) {
        EXPECT_EQ(second->pos(), QPoint(48, 0));
    }
}

TEST_F(WiredAppTest, KeyEventsFeedTheEnginesKeyQuestions) {
    QWidget* target = frame();
    EXPECT_FALSE(VL_UTILITIES::isKeyDown('A'));
    QTest::keyPress(target, Qt::Key_A);
    EXPECT_TRUE(VL_UTILITIES::isKeyDown('A'));
    EXPECT_FALSE(VL_UTILITIES::isKeyDown('B'));
    EXPECT_TRUE(VL_UTILITIES::isEitherKeyDown('B', 'A'));
    EXPECT_TRUE(VL_UTILITIES::isEitherKeyDown('A', 'B'));
    EXPECT_FALSE(VL_UTILITIES::isEitherKeyDown('B', 'C'));
    QTest::keyPress(target, Qt::Key_Shift);
    EXPECT_TRUE(VL_UTILITIES::isKeyDown(16));
    EXPECT_TRUE(VL_UTILITIES::isShiftDown());
    QTest::keyRelease(target, Qt::Key_Shift);
    QTest::keyRelease(target, Qt::Key_A);
    EXPECT_FALSE(VL_UTILITIES::isKeyDown('A'));
    EXPECT_FALSE(VL_UTILITIES::isKeyDown(16));
    EXPECT_FALSE(VL_UTILITIES::isEitherKeyDown('A', 16));
}

TEST_F(WiredAppTest, DocumentListsFollowSaveAsAndClose) {
    app_->OpenPictureFile(WIRE_SAMPLE_PICTURE, FALSE);
    ASSERT_EQ(app_->documentManager()->documents().size(), 1u);
    auto* doc = dynamic_cast<app::document::CVitrelDoc*>(app_->documentManager()->documents()[0].get());
    ASSERT_NE(doc, nullptr);
    const app::frame::CDocumentLists& lists = frame()->documentLists();
    ASSERT_EQ(lists.openList().size(), 1u);
    ASSERT_EQ(lists.menuList().size(), 1u);
    EXPECT_EQ(lists.openList().front()->name, "sample.png");

    const std::string target = home_.folder_ / "renamed.vtl";
    app::document::setSaveFileChooser([&](const std::vector<std::string>&, const std::string&, const std::string&,
                                          std::string* path, int* index) {
        *path = target;
        *index = 0;
        return true;
    });
    doc->OnFileSaveAs();
    ASSERT_TRUE(fileExists(target));
    ASSERT_EQ(lists.openList().size(), 1u);
    EXPECT_EQ(lists.openList().front()->name, "renamed.vtl");
    EXPECT_EQ(lists.openList().front()->document, doc);
    ASSERT_EQ(lists.menuList().size(), 1u);
    EXPECT_EQ(lists.menuList().front()->name, "renamed.vtl");
    EXPECT_EQ(lists.menuList().front()->command_id, app::frame::FIRST_DOCUMENT_ID);

    // File Close: after the save check the document leaves both lists,
    // its window and the document manager.
    frame()->router().route(CVitrelApp::ID_FILE_CLOSE);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame()->childFrames().empty());
    EXPECT_TRUE(app_->documentManager()->documents().empty());
    EXPECT_TRUE(lists.openList().empty());
    EXPECT_TRUE(lists.menuList().empty());
}

}  // namespace
