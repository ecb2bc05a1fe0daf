// The picture views of the running program answer through the main frame:
// the active view, its edit controller, tool shortcut keys typed in a view
// picking the Tools palette's tool, the main toolbar's zoom list following
// a zoom made in the view and zoom clicks made in the view, the dialog bar's
// zoom list reaching the view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application/picture_view_host.h"
#include "app/application/vitrel_app.h"
#include "app/document/document_commands.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_toolbar.h"
#include "app/frame/palette_windows.h"
#include "app/palettes/tools_palette.h"
#include "app/view/view_display_commands.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "platform/ui/control_ids.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/ui/xdg_home.h"
#include "support/undo_walk.h"

namespace {

using app::application::CVitrelApp;

const std::string SURROUNDINGS_SAMPLE = std::string(GLIMMORA_SOURCE_DIR) + "/data/sample.png";

class ViewSurroundingsTest : public ::testing::Test {
protected:
    static app::view::CVitrelView* viewOf(app::frame::CChildFrame* child) {
        auto* host = child ? dynamic_cast<app::application::PictureViewHost*>(child->view()) : nullptr;
        return host ? host->pictureView() : nullptr;
    }

    XdgTestHome home_;
};

TEST_F(ViewSurroundingsTest, ViewsAnswerThroughTheMainFrame) {
    std::vector<std::string> arguments{"glimmora"};
    std::vector<char*> argv{arguments[0].data(), nullptr};
    CVitrelApp app(1, argv.data());
    ASSERT_TRUE(app.InitInstance());
    app.OpenPictureFile(SURROUNDINGS_SAMPLE, FALSE);
    app::frame::CMainFrame* frame = app.mainFrame();
    app::frame::CChildFrame* first = frame->activeChildFrame();
    app::view::CVitrelView* first_view = viewOf(first);
    ASSERT_NE(first_view, nullptr);
    app::view::ViewSurroundings& around = app::view::CVitrelView::Surroundings();
    EXPECT_TRUE(around.IsActiveView(first_view));
    EXPECT_EQ(around.ActiveBred(), first_view->GetBred());
    EXPECT_EQ(around.SourceEditOp(), nullptr);

    // A second window of the picture becomes the active one.
    app.OpenPictureFile(SURROUNDINGS_SAMPLE, FALSE);
    app::view::CVitrelView* second_view = viewOf(frame->activeChildFrame());
    ASSERT_NE(second_view, nullptr);
    ASSERT_NE(second_view, first_view);
    EXPECT_FALSE(around.IsActiveView(first_view));
    EXPECT_TRUE(around.IsActiveView(second_view));
    EXPECT_EQ(around.ActiveBred(), second_view->GetBred());
    EXPECT_EQ(around.ActiveView(), second_view);

    // "b" typed in the view picks the Paint Brush (160) on the Tools palette.
    QTest::keyClick(second_view->viewport(), Qt::Key_B, Qt::NoModifier);
    QTest::qWait(20);
    QApplication::processEvents();
    auto* palette = dynamic_cast<CToolsPaletteDlg*>(
        frame->paletteWindow(app::frame::PaletteKind::Tools));
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->GetCurrentTool(), 160);
    ASSERT_NE(app.session()->viewToolManager(), nullptr);
    EXPECT_EQ(app.session()->viewToolManager()->viewCurrentCode(), 160);

    // Zoom clicks in the view: the toolbar's zoom list follows each one.
    auto* bar = dynamic_cast<app::frame::CMainToolBar*>(frame->mainToolBar());
    ASSERT_NE(bar, nullptr);
    QComboBox* zooms = bar->zoomCombo();
    ASSERT_NE(zooms, nullptr);
    ASSERT_EQ(second_view->GetCanvas()->viewZoomLevel(), 0);
    EXPECT_EQ(zooms->currentText(), QStringLiteral("100%"));
    const struct {
        Qt::KeyboardModifiers keys;
        std::int32_t level;
    } clicks[] = {{Qt::ControlModifier, 1},
                  {Qt::ControlModifier | Qt::AltModifier, 0},
                  {Qt::ControlModifier | Qt::AltModifier, -1}};
    for (const auto& click : clicks) {
        QTest::mouseClick(second_view->viewport(), Qt::LeftButton, click.keys, QPoint(20, 20));
        ASSERT_EQ(second_view->GetCanvas()->viewZoomLevel(), click.level);
        const int row = app::view::zoomRowOfLevel(click.level);
        ASSERT_GE(row, 0);
        EXPECT_EQ(zooms->currentIndex(), row) << click.level;
    }
    EXPECT_EQ(zooms->currentText(), QStringLiteral("50%"));

    // A zoom list 1011 on the frame (a dialog bar's): its row, and its
    // selection change routed to the active view zooms it (row 5: 200 %,
    // whatever the zoom before).
    EXPECT_EQ(around.ZoomListRow(), -1);
    {
        auto* zoom_list = new QComboBox(frame);
        platform::ui::setControlId(zoom_list, 1011);
        for (int row = 0; row < 10; ++row) zoom_list->addItem(QString::number(row));
        zoom_list->setCurrentIndex(5);
        EXPECT_EQ(around.ZoomListRow(), 5);
        EXPECT_TRUE(frame->router().route(1011));
        EXPECT_EQ(second_view->GetCanvas()->viewZoomLevel(), 1);
        delete zoom_list;
    }

    app.ExitInstance();
}

}  // namespace

namespace {

// Two different pictures open in their windows: the program ends cleanly,
// windows and pictures going in whatever order the frame closes them.
TEST_F(ViewSurroundingsTest, TwoPicturesOpenEndCleanly) {
    const std::string second = home_.folder_ / "second.png";
    std::filesystem::copy_file(SURROUNDINGS_SAMPLE, second);
    std::vector<std::string> arguments{"glimmora"};
    std::vector<char*> argv{arguments[0].data(), nullptr};
    CVitrelApp app(1, argv.data());
    ASSERT_TRUE(app.InitInstance());
    app.OpenPictureFile(SURROUNDINGS_SAMPLE, FALSE);
    app.OpenPictureFile(second, FALSE);
    app::frame::CMainFrame* frame = app.mainFrame();
    ASSERT_NE(viewOf(frame->activeChildFrame()), nullptr);
    QApplication::processEvents();
    app.ExitInstance();
}

}  // namespace


namespace {

// Every pixel of the picture's work store (A, R, G, B).
std::vector<std::uint8_t> crossMovePixels(PICTURE* picture) {
    PIX_STORE* store = nullptr;
    picture->viewWorkPixStore(&store);
    if (!store) return {};
    int w = 0, h = 0;
    return pixelsOf(store, RGBA8, &w, &h);
}

// A lens moved from one picture's window into another's, then Undo in the
// target: the source gets its lens back, the target loses the pasted one,
// both pictures show their pixels of before; the program then ends, with
// the documents closed first in either order or left to the shut-down, and
// Undo in a window whose partner of the move has closed touches only its
// own picture.
TEST_F(ViewSurroundingsTest, MoveBetweenWindowsUndoneThenTheProgramEnds) {
    enum class Ending { EXIT, SOURCE_FIRST, TARGET_FIRST };
    const struct {
        const char* name;
        Ending ending;
    } endings[] = {{"exit", Ending::EXIT}, {"source first", Ending::SOURCE_FIRST},
                   {"target first", Ending::TARGET_FIRST}};
    const std::string second = home_.folder_ / "second.png";
    std::filesystem::copy_file(SURROUNDINGS_SAMPLE, second);
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        std::vector<std::string> arguments{"glimmora"};
        std::vector<char*> argv{arguments[0].data(), nullptr};
        CVitrelApp app(1, argv.data());
        ASSERT_TRUE(app.InitInstance());
        // Messages are kept, not shown in boxes.
        std::vector<std::string> messages;
        MessageService* shown = theSession->viewMessageService();
        theSession->setMessageService(nullptr);
        theSession->setMessageDisplay([&messages](const std::string& text) { messages.push_back(text); });
        app.OpenPictureFile(SURROUNDINGS_SAMPLE, FALSE);
        app::frame::CMainFrame* frame = app.mainFrame();
        app::view::CVitrelView* source = viewOf(frame->activeChildFrame());
        app.OpenPictureFile(second, FALSE);
        app::view::CVitrelView* target = viewOf(frame->activeChildFrame());
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);
        ASSERT_NE(source, target);
        PICTURE* from = source->GetDocument()->viewPicture();
        PICTURE* to = target->GetDocument()->viewPicture();
        ASSERT_NE(from, to);

        // One selected lens in the source (without operations: a test op
        // has no class the picture's file could restore on Undo).
        auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
        rectangle->setCorners(FLOAT_POINT(4, 3), FLOAT_POINT(20, 14));
        LENS* lens = nullptr;
        from->addLens(REGION::create(rectangle, "moved"), &lens);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        ASSERT_NE(lens, nullptr);
        from->viewSelection()->addLens(lens, FALSE);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        QApplication::processEvents();
        const std::vector<std::uint8_t> from_before = crossMovePixels(from);
        const std::vector<std::uint8_t> to_before = crossMovePixels(to);
        ASSERT_FALSE(from_before.empty());
        ASSERT_FALSE(to_before.empty());

        app::view::CVitrelView::TransferSelection(source, target, 8, 6, true, true);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        QApplication::processEvents();
        ASSERT_EQ(lensesOf(*from).size(), 0u);
        ASSERT_EQ(lensesOf(*to).size(), 1u);
        ASSERT_EQ(theSession->viewLinkedPicture(), from);
        EXPECT_TRUE(app::view::CVitrelView::Surroundings().IsActiveView(target));

        ASSERT_TRUE(frame->router().route(app::document::ID_EDIT_UNDO));
        ASSERT_FALSE(statusFailed()) << statusMessage();
        QApplication::processEvents();
        EXPECT_EQ(lensesOf(*from).size(), 1u) << "the source's lens is back";
        EXPECT_EQ(lensesOf(*to).size(), 0u) << "the pasted lens is gone";
        EXPECT_EQ(crossMovePixels(from), from_before);
        EXPECT_EQ(crossMovePixels(to), to_before);

        // A window's closing closes its document (its last window).
        const auto close_window = [frame](app::view::CVitrelView* view) {
            for (app::frame::CChildFrame* child : frame->childFrames())
                if (viewOf(child) == view) delete child;
            QApplication::processEvents();
        };
        if (ending.ending == Ending::SOURCE_FIRST) {
            close_window(source);
            EXPECT_EQ(theSession->viewLinkedPicture(), nullptr) << "the closed picture is forgotten";
            // Undo (now Redo) in the target: its own picture only.
            ASSERT_TRUE(frame->router().route(app::document::ID_EDIT_UNDO));
            EXPECT_FALSE(statusFailed()) << statusMessage();
            QApplication::processEvents();
            EXPECT_EQ(lensesOf(*to).size(), 1u) << "the paste is redone";
            close_window(target);
        } else if (ending.ending == Ending::TARGET_FIRST) {
            close_window(target);
            close_window(source);
        }
        QApplication::processEvents();
        EXPECT_TRUE(messages.empty()) << messages.front();
        theSession->setMessageDisplay(nullptr);
        theSession->setMessageService(shown);
        app.ExitInstance();
    }
}

}  // namespace
