// The main frame: menu 6344 and its accelerators, the command states that
// follow the current picture, full screen (menu 359 after it, refused in
// lens-mask editing) and the placement written on close.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <memory>
#include <string>
#include <vector>

#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/clipboard_services.h"
#include "engine/model/session/session.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/documents.h"
#include "platform/ui/menus.h"
#include "support/engine_test.h"
#include "support/profile_fake.h"

using app::frame::CChildFrame;
using app::frame::CMainFrame;

namespace {

class MenuTestDocument : public platform::ui::Document {
public:
    bool onOpenDocument(const std::string&) override { return true; }
    bool onSaveDocument(const std::string&) override { return true; }
};

class PlainView : public platform::ui::View {};

// The items of a menu as "id text" lines, popups as "[text]", separators "-".
void listItems(const QMenu* menu, std::vector<std::string>& out) {
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            out.push_back("-");
        } else if (const QMenu* sub = action->menu()) {
            out.push_back("[" + sub->title().toStdString() + "]");
            listItems(sub, out);
            out.push_back("[end]");
        } else {
            out.push_back(std::to_string(platform::ui::CommandRouter::commandIdOf(action)) + " " +
                          action->text().toStdString());
        }
    }
}

std::vector<std::string> popupTitles(const QMenuBar* bar) {
    std::vector<std::string> titles;
    for (const QAction* action : bar->actions()) titles.push_back(action->text().toStdString());
    return titles;
}

class MainFrameTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        session_ = std::make_unique<SESSION>();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        frame_ = std::make_unique<CMainFrame>(session_.get());
        frame_->setProfile(&profile_);
        frame_->setViewFactory([](platform::ui::Document&) { return new PlainView; });
        ASSERT_TRUE(frame_->create());
        frame_->router().setApplication(&application_);
    }
    void TearDown() override {
        session_->setCurrentPicture(nullptr);
        frame_.reset();
        picture_.reset();
        session_.reset();
        EngineTest::TearDown();
    }
    void makeCurrentPicture() {
        picture_ = std::make_unique<PICTURE>(32, 24);
        session_->setCurrentPicture(picture_.get());
    }
    bool enabled(int id) { return frame_->router().update(id).enabled; }

    std::unique_ptr<SESSION> session_;
    FakeProfile profile_;
    platform::ui::CommandTarget application_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<PICTURE> picture_;
    MenuTestDocument document_;
    std::vector<std::string> messages_;
};

TEST_F(MainFrameTest, FrameMenuHoldsTheItemsOfMenu6344) {
    EXPECT_EQ(frame_->currentMenuId(), app::frame::MENU_FRAME);
    EXPECT_EQ(frame_->windowTitle().toStdString(), "Kandor: Glimmora TW (Advanced Editing)");
    const QMenuBar* bar = frame_->menuBar();
    EXPECT_EQ(popupTitles(bar), (std::vector<std::string>{"&File", "&Edit", "&View", "&Lens", "&Window", "&Help"}));
    std::vector<std::string> items;
    for (const QAction* action : bar->actions()) {
        items.push_back("[" + action->text().toStdString() + "]");
        listItems(action->menu(), items);
    }
    const std::vector<std::string> expected = {
        "[&File]", "34778 Save  &As...\tAlt+S", "32908 Re&vert to Original Effect", "33850 &Global Source Images...",
        "-", "33831 &Exit && Return to Effects Gallery\tCtrl+Q",
        "[&Edit]", "57643 &Undo\tCtrl+Z", "-", "57635 Cu&t\tCtrl+X", "57634 &Copy\tCtrl+C", "57637 &Paste\tCtrl+V",
        "32925 Cle&ar\tDel", "57642 Select &All Lenses\tCtrl+A", "32927 Ce&nter Selection",
        "32924 &Duplicate\tCtrl+D", "-", "33776 &Find/Replace...\tCtrl+F",
        "[&View]", "32933 Zoom &In\tCtr++", "32934 Zoom &Out\tCtrl+-", "33839 &Actual Size\tCtrl+O", "-",
        "59392 &ToolBar\tCtrl+T", "59393 &StatusBar\tCtrl+B",
        "[&Lens]", "32890 &Group\tCtrl+G", "32891 &Ungroup\tCtrl+U", "-", "33017 Show Lens &Selection\tCtrl+H", "-",
        "[&Transform]", "33005 &Move...", "33007 &Scale...", "33008 &Flip...", "33009 &Rotate...", "[end]",
        "[&Arrange]", "33012 Bring to &Top", "33013 Jump&Forward\tCtrl+ J", "33014 Send B&ackward\tCtrl+ K",
        "33015 Send to &Bottom", "[end]",
        "[&Window]", "33020 Ope&ration List\tCtrl+1", "33791 &Keyframes\tCtrl+2", "-", "33028 Show &Palettes\tCtrl+Tab",
        "[&Help]", "57667 &Help Topics", "-", "57664 &About Glimmora TW...",
    };
    EXPECT_EQ(items, expected);
    // The items with pictures.
    for (const int id : {34778, 57635, 57634, 57637, 33776, 32925, 57643}) {
        const QAction* action = platform::ui::findMenuAction(bar, id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_FALSE(action->icon().isNull()) << id;
    }
    EXPECT_TRUE(platform::ui::findMenuAction(bar, 32927)->icon().isNull());
    // The bars of the frame: the toolbar and the status bar with its panes.
    EXPECT_NE(platform::ui::findControl(frame_.get(), app::frame::ID_TOOLBAR), nullptr);
    QWidget* status = platform::ui::findControl(frame_.get(), app::frame::ID_STATUS_BAR);
    ASSERT_NE(status, nullptr);
    for (const auto& [id, text] : {std::pair{59137, "CAP"}, std::pair{59138, "NUM"}, std::pair{59139, "SCRL"}}) {
        auto* pane = qobject_cast<QLabel*>(platform::ui::findControl(status, id));
        ASSERT_NE(pane, nullptr) << id;
        EXPECT_EQ(pane->text().toStdString(), text);
    }
}

// Every entry of table 6344: the key gives its command.
TEST_F(MainFrameTest, AcceleratorTable6344GivesEachKeyItsCommand) {
    const platform::ui::AcceleratorTable* table = platform::ui::findAccelerators(app::frame::MENU_FRAME);
    ASSERT_NE(table, nullptr);
    const auto C = Qt::ControlModifier, A = Qt::AltModifier, S = Qt::ShiftModifier;
    const auto P = Qt::ControlModifier | Qt::KeypadModifier;
    const struct {
        QKeyCombination key;
        int command;
    } cases[] = {
        {C | Qt::Key_1, 33020},      {C | Qt::Key_2, 33791},      {C | Qt::Key_Equal, 32933},
        {C | Qt::Key_Minus, 32934},  {C | Qt::Key_A, 57642},      {C | Qt::Key_C, 57634},
        {C | Qt::Key_D, 32924},      {C | Qt::Key_F, 33776},      {C | Qt::Key_G, 32890},
        {C | Qt::Key_H, 33017},      {C | Qt::Key_J, 33013},      {C | Qt::Key_K, 33014},
        {C | Qt::Key_O, 33839},      {C | Qt::Key_Q, 33831},      {A | Qt::Key_S, 34778},
        {C | Qt::Key_T, 59392},      {C | Qt::Key_U, 32891},      {C | Qt::Key_V, 57637},
        {P | Qt::Key_Plus, 32933},   {A | Qt::Key_Backspace, 57643}, {S | Qt::Key_Delete, 57635},
        {C | Qt::Key_F1, 57670},     {C | Qt::Key_Insert, 57634}, {S | Qt::Key_Insert, 57637},
        {P | Qt::Key_Minus, 32934},  {C | Qt::Key_Tab, 33028},    {C | Qt::Key_X, 57635},
        {C | Qt::Key_Z, 57643},
    };
    EXPECT_EQ(table->entries.size(), std::size(cases));
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ui::commandForKey(*table, c.key), c.command) << QKeySequence(c.key).toString().toStdString();
    }
    EXPECT_EQ(platform::ui::commandForKey(*table, QKeyCombination(C, Qt::Key_W)), 0);
}

// A key pressed in the frame routes its command along the chain.
TEST_F(MainFrameTest, PressedAcceleratorRoutesItsCommand) {
    std::vector<int> ran;
    for (const int id : {57642, 32924, 57643}) application_.addCommand(id, [&ran, id] { ran.push_back(id); });
    frame_->show();
    QApplication::setActiveWindow(frame_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    QTest::keyClick(frame_.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(frame_.get(), Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(frame_.get(), Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(ran, (std::vector<int>{57642, 32924, 57643}));
}

// Save, Save As, Page Setup, Print, Print Preview and Full Screen follow the
// session's current picture, with or without a picture window.
TEST_F(MainFrameTest, FileCommandsFollowTheCurrentPicture) {
    const int ids[] = {57603, 57604, 57605, 57607, 57609, 32906};
    for (const int id : ids) EXPECT_FALSE(enabled(id)) << id;
    makeCurrentPicture();
    for (const int id : ids) EXPECT_TRUE(enabled(id)) << id;
    frame_->openChildFrame(document_);
    for (const int id : ids) EXPECT_TRUE(enabled(id)) << id;
    session_->setCurrentPicture(nullptr);
    for (const int id : ids) EXPECT_FALSE(enabled(id)) << id;
    for (const int id : {1014, 1015, 1016, 34778, 34784, 34785, 33855, 33856}) EXPECT_TRUE(enabled(id)) << id;
}

TEST_F(MainFrameTest, StatusBarAndToolBarCommandsToggleAndCheck) {
    frame_->show();
    for (const int id : {app::frame::CMD_STATUS_BAR, app::frame::CMD_TOOLBAR}) {
        QWidget* bar = id == app::frame::CMD_STATUS_BAR ? static_cast<QWidget*>(frame_->frameStatusBar())
                                                        : static_cast<QWidget*>(frame_->mainToolBar());
        EXPECT_TRUE(frame_->router().update(id).checked);
        EXPECT_TRUE(frame_->router().route(id));
        EXPECT_FALSE(bar->isVisible());
        EXPECT_FALSE(frame_->router().update(id).checked);
        EXPECT_TRUE(frame_->router().route(id));
        EXPECT_TRUE(bar->isVisible());
    }
}

// Entering full screen hides the menu and the bars and the child's caption;
// leaving shows the full editor menu 359, not 6344.
TEST_F(MainFrameTest, LeavingFullScreenShowsMenu359) {
    makeCurrentPicture();
    frame_->show();
    CChildFrame* child = frame_->openChildFrame(document_);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(frame_->activeChildFrame(), child);

    EXPECT_TRUE(frame_->router().route(app::frame::CMD_FULL_SCREEN));
    EXPECT_TRUE(frame_->isFullScreen());
    EXPECT_FALSE(frame_->menuBar()->isVisible());
    EXPECT_FALSE(frame_->mainToolBar()->isVisible());
    EXPECT_FALSE(frame_->frameStatusBar()->isVisible());
    EXPECT_TRUE(child->captionRemoved());
    EXPECT_TRUE(child->isMaximized());

    EXPECT_TRUE(frame_->router().route(app::frame::CMD_FULL_SCREEN));
    EXPECT_FALSE(frame_->isFullScreen());
    EXPECT_EQ(frame_->currentMenuId(), app::frame::MENU_EDITOR);
    EXPECT_TRUE(frame_->menuBar()->isVisible());
    EXPECT_EQ(popupTitles(frame_->menuBar()),
              (std::vector<std::string>{"&File", "&Edit", "&View", "Effec&ts", "&Lens", "&Window", "&Help"}));
    // The Window popup holds "&Documents" at position 16.
    const QMenu* window = frame_->menuBar()->actions().at(5)->menu();
    ASSERT_GT(window->actions().size(), 16);
    ASSERT_NE(window->actions().at(16)->menu(), nullptr);
    EXPECT_EQ(window->actions().at(16)->menu()->title().toStdString(), "&Documents");
    EXPECT_NE(platform::ui::findMenuAction(frame_->menuBar(), app::frame::CMD_FULL_SCREEN), nullptr);
    EXPECT_TRUE(frame_->mainToolBar()->isVisible());
    EXPECT_TRUE(frame_->frameStatusBar()->isVisible());
    EXPECT_FALSE(child->captionRemoved());
    EXPECT_FALSE(child->isMaximized());
    EXPECT_TRUE(messages_.empty());
}

// In lens-mask editing full screen shows message 4233 and changes nothing;
// without a picture window it does nothing.
TEST_F(MainFrameTest, FullScreenRefusedInMaskEdit) {
    makeCurrentPicture();
    frame_->router().route(app::frame::CMD_FULL_SCREEN);
    EXPECT_FALSE(frame_->isFullScreen());
    EXPECT_TRUE(messages_.empty());

    int mode = 1;
    frame_->setViewModeQuery([&mode](platform::ui::View* view) { return view ? mode : -1; });
    frame_->show();
    frame_->openChildFrame(document_);
    frame_->router().route(app::frame::CMD_FULL_SCREEN);
    EXPECT_FALSE(frame_->isFullScreen());
    EXPECT_EQ(frame_->currentMenuId(), app::frame::MENU_FRAME);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "Full Screen\n Full Screen can not be used in Lens Mask edit mode.\nOK\t");
    mode = 0;
    frame_->router().route(app::frame::CMD_FULL_SCREEN);
    EXPECT_TRUE(frame_->isFullScreen());
    EXPECT_EQ(messages_.size(), 1u);
}

// A command goes to the active picture window's view before the frame.
TEST_F(MainFrameTest, CommandsReachTheActiveViewFirst) {
    std::vector<std::string> ran;
    PlainView* made = nullptr;
    frame_->setViewFactory([&](platform::ui::Document&) {
        made = new PlainView;
        made->addCommand(59393, [&ran] { ran.push_back("view"); });
        return made;
    });
    frame_->show();
    CChildFrame* child = frame_->openChildFrame(document_);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(child->view(), made);
    EXPECT_EQ(made->document(), &document_);
    EXPECT_TRUE(frame_->router().route(59393));
    EXPECT_EQ(ran, std::vector<std::string>{"view"});
    EXPECT_TRUE(frame_->frameStatusBar()->isVisible());
}

// Closing writes the placement to "Apps" in its order and drops the
// program's own clipboard content.
TEST_F(MainFrameTest, CloseWritesThePlacementInOrder) {
    bool hook = false;
    frame_->setCloseHook([&hook] { hook = true; });
    frame_->setGeometry(10, 20, 300, 200);
    frame_->show();
    const QRect normal = frame_->normalGeometry();
    auto* own = new QMimeData;
    own->setData(QString::fromLatin1(CLIPBOARD_OWN_MIME_TYPE), QByteArray("argb"));
    QGuiApplication::clipboard()->setMimeData(own);
    EXPECT_TRUE(frame_->router().route(app::frame::CMD_EXIT_TO_GALLERY));
    // The program's own clipboard content went with it.
    const QMimeData* left = QGuiApplication::clipboard()->mimeData();
    EXPECT_FALSE(left && left->hasFormat(QString::fromLatin1(CLIPBOARD_OWN_MIME_TYPE)));
    EXPECT_TRUE(hook);
    EXPECT_FALSE(frame_->isVisible());
    const std::vector<std::string> expected = {
        "Apps/WPLength=44",
        "Apps/WPFlags=0",
        "Apps/WPShowCmd=1",
        "Apps/WPptMinPositionX=-1",
        "Apps/WPptMinPositionY=-1",
        "Apps/WPptMaxPositionX=-1",
        "Apps/WPptMaxPositionY=-1",
        "Apps/WPrcNormalPositionT=" + std::to_string(normal.top()),
        "Apps/WPrcNormalPositionB=" + std::to_string(normal.top() + normal.height()),
        "Apps/WPrcNormalPositionL=" + std::to_string(normal.left()),
        "Apps/WPrcNormalPositionR=" + std::to_string(normal.left() + normal.width()),
    };
    std::vector<std::string> apps;
    for (const std::string& write : profile_.writes) {
        if (write.rfind("Apps/", 0) == 0) apps.push_back(write);
    }
    EXPECT_EQ(apps, expected);
}

// The ten global source images: read at creation (none stored: every slot
// empty, update method -1) and written back when the frame goes.
TEST_F(MainFrameTest, SourceImagesGoBackToTheProfile) {
    FakeProfile general;
    session_->setProfile(&general);
    {
        CMainFrame frame(session_.get());
        ASSERT_TRUE(frame.create());
    }
    session_->setProfile(nullptr);
    std::vector<std::string> expected;
    for (int n = 0; n < 10; ++n) {
        expected.push_back("General/SourceImage" + std::to_string(n) + "=");
        expected.push_back("General/SrcUpdateMethod" + std::to_string(n) + "=-1");
    }
    std::vector<std::string> sources;
    for (const std::string& write : general.writes) {
        if (write.rfind("General/S", 0) == 0) sources.push_back(write);
    }
    EXPECT_EQ(sources, expected);
}

}  // namespace
