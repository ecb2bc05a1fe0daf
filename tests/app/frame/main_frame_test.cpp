// The main frame: menus 6344 and 359 with their accelerators and titles,
// the keys as a person presses them, the command states that follow the
// current picture, full screen (menu 359 after it, refused in lens-mask
// editing) and the placement written on close.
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

#include <algorithm>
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

// Opening and saving both report success without touching a path, so a child frame can be opened
// over this document with no file behind it.
class MenuTestDocument : public platform::ui::Document {
public:
    bool onOpenDocument(const std::string&) override { return true; }
    bool onSaveDocument(const std::string&) override { return true; }
};

// Adds no commands of its own, so in tests that use it a routed command passes on to the targets
// behind the view.
class PlainView : public platform::ui::View {};

// A view that takes every command of ids first, records it and keeps it
// enabled, except those of greyed, which it disables.
class RecordingView : public platform::ui::View {
public:
    // Each command closure keeps the raw pointer ran, so that vector must outlive the view. The
    // two id lists are read only while the constructor runs.
    RecordingView(std::vector<int>* ran, const std::vector<int>& ids, const std::vector<int>& greyed) {
        for (const int id : ids) {
            addCommand(id, [ran, id] { ran->push_back(id); });
            // The enabled state is settled here and captured by value, so greyed need not live on.
            // With ids {32935, 57600} and greyed {32935}, the first gets false and the second
            // true.
            const bool on = std::find(greyed.begin(), greyed.end(), id) == greyed.end();
            addUpdate(id, [on](platform::ui::CommandState& state) { state.enable(on); });
        }
    }
};

// The commands of every entry of an accelerator table.
std::vector<int> tableCommands(int table_id) {
    // Commands keep the order of the table and may repeat: table 6344 gives 57643 for both Ctrl+Z
    // and Alt+Backspace, so it appears twice. When no table is found the result is empty.
    std::vector<int> ids;
    if (const platform::ui::AcceleratorTable* table = platform::ui::findAccelerators(table_id)) {
        for (const platform::ui::Accelerator& entry : table->entries) ids.push_back(entry.command);
    }
    return ids;
}

// The key a menu text shows after its tab ("Ctrl+'Space'" is Ctrl+Space);
// an empty sequence when it shows none.
QKeySequence shownKey(const QString& text) {
    // Traced with "&Full Screen\tCtrl+'Space'": the part after the tab is "Ctrl+'Space'", dropping
    // the quotes leaves "Ctrl+Space", and that parses to one key.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0) return QKeySequence();
    QString key = text.mid(tab + 1);
    key.remove(QLatin1Char('\''));
    // PortableText reads the English key names whatever the locale or platform, as the menu texts
    // are fixed strings.
    return QKeySequence::fromString(key, QKeySequence::PortableText);
}

// Every command item below menu with its id and text.
void commandItems(const QMenu* menu, std::vector<std::pair<int, QString>>& out) {
    // Walks depth first and appends to out without clearing it, so a caller can gather several
    // menus into one list. A popup contributes its items but no entry for itself, and separators
    // are skipped.
    for (const QAction* action : menu->actions()) {
        if (const QMenu* sub = action->menu()) {
            commandItems(sub, out);
        } else if (!action->isSeparator()) {
            out.emplace_back(platform::ui::CommandRouter::commandIdOf(action), action->text());
        }
    }
}

// The items of a menu as "id text" lines, popups as "[text]", separators "-".
void listItems(const QMenu* menu, std::vector<std::string>& out) {
    // The closing "[end]" makes nesting visible in a flat list: an item moved out of its popup
    // changes the sequence even when its id and text stay the same.
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            out.push_back("-");
        } else if (const QMenu* sub = action->menu()) {
            out.push_back(std::string("[") + sub->title().toStdString() + "]");
            listItems(sub, out);
            out.push_back("[end]");
        } else {
            out.push_back(std::to_string(platform::ui::CommandRouter::commandIdOf(action)) + " " +
                          action->text().toStdString());
        }
    }
}

// Titles keep their ampersands, so a changed mnemonic shows up in the comparison as well as a
// changed word.
std::vector<std::string> popupTitles(const QMenuBar* bar) {
    std::vector<std::string> titles;
    for (const QAction* action : bar->actions()) titles.push_back(action->text().toStdString());
    return titles;
}

// Fixture with a session, a created but hidden frame and a command target behind the frame in the
// routing chain. Messages, profile writes and recorded commands land in members that the tests
// read back. Several objects know each other only by raw pointer, so TearDown takes them apart in
// a fixed order instead of leaving it to member destruction.
class MainFrameTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        session_ = std::make_unique<SESSION>();
        // Session messages are collected rather than displayed, so a test can check both their
        // text and that none came.
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        frame_ = std::make_unique<CMainFrame>(session_.get());
        // The profile is set before create and stays attached until the frame is destroyed, so
        // every write the frame makes through it can be checked.
        frame_->setProfile(&profile_);
        // The default factory; a test that needs another view must replace it before opening a
        // child frame.
        frame_->setViewFactory([](platform::ui::Document&) { return new PlainView; });
        // startMenu is virtual and is called from SetUp, not from a constructor, so an override in
        // a derived fixture takes effect.
        ASSERT_TRUE(frame_->create(startMenu()));
        // Commands that neither a view nor the frame handles can be caught by adding them to
        // application_.
        frame_->router().setApplication(&application_);
    }
    void TearDown() override {
        // The session was given a raw pointer to picture_, so it must let go before the picture is
        // destroyed. The frame goes before the session because it was built on the session's
        // pointer.
        session_->setCurrentPicture(nullptr);
        frame_.reset();
        picture_.reset();
        session_.reset();
        EngineTest::TearDown();
    }
    // The fixture keeps ownership and the session only gets the pointer. Call it once per test: a
    // second call would destroy the first picture while the session still points to it.
    void makeCurrentPicture() {
        picture_ = std::make_unique<PICTURE>(32, 24);
        session_->setCurrentPicture(picture_.get());
    }
    // Asks the router for the command's state without running the command.
    bool enabled(int id) { return frame_->router().update(id).enabled; }
    // The menu the frame is created with; EditorFrameTest overrides it to run the same set-up with
    // menu 359.
    virtual int startMenu() const { return app::frame::MENU_FRAME; }
    // Shows the frame, active, with a picture window whose view records the
    // commands of ids (greyed ones disabled).
    void showWithRecordingView(const std::vector<int>& ids, const std::vector<int>& greyed) {
        // The lists are captured by value because the factory stays in the frame after this call
        // has returned. It has to be set before openChildFrame, which is where the view is made.
        frame_->setViewFactory([this, ids, greyed](platform::ui::Document&) {
            return new RecordingView(&ran_, ids, greyed);
        });
        frame_->show();
        frame_->openChildFrame(document_);
        // Key clicks trigger shortcuts only in an active window, so the helper waits for
        // activation. The fatal assertion leaves just this helper; the calling test goes on after
        // it.
        QApplication::setActiveWindow(frame_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    }
    // Commands run by the recording view, in order. It is declared ahead of frame_ and so
    // destroyed after it, since the views write into it.
    std::vector<int> ran_;

    std::unique_ptr<SESSION> session_;
    // Holds the frame's writes in order. The session has its own profile setting, which
    // SourceImagesGoBackToTheProfile uses.
    FakeProfile profile_;
    // The router holds a pointer to this target, so it is declared ahead of frame_ and outlives
    // it.
    platform::ui::CommandTarget application_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<PICTURE> picture_;
    // Declared after frame_, so member order alone would destroy it while the child frames over it
    // still exist. TearDown resets the frame first, and that order must stay.
    MenuTestDocument document_;
    // Filled by the session's display callback, which reaches it through this fixture; the session
    // is reset in TearDown, before this vector goes.
    std::vector<std::string> messages_;
};

TEST_F(MainFrameTest, FrameMenuHoldsTheItemsOfMenu6344) {
    EXPECT_EQ(frame_->currentMenuId(), app::frame::MENU_FRAME);
    EXPECT_EQ(frame_->windowTitle().toStdString(), "Kandor: Glimmora TW (Advanced Editing)");
    const QMenuBar* bar = frame_->menuBar();
    EXPECT_EQ(popupTitles(bar), (std::vector<std::string>{"&File", "&Edit", "&View", "&Lens", "&Window", "&Help"}));
    std::vector<std::string> items;
    // The bar's own popups get their heading here and no "[end]", because listItems closes only
    // the popups nested inside them.
    for (const QAction* action : bar->actions()) {
        items.push_back(std::string("[") + action->text().toStdString() + "]");
        listItems(action->menu(), items);
    }
    // The texts are compared verbatim, with ampersands, tabs and the space in "Ctrl+ J". This menu
    // has neither a Full Screen item nor a "&Documents" popup, which other tests rely on.
    const std::vector<std::string> expected = {
        "[&File]", "34778 Save &As...\tAlt+S", "32908 Re&vert to Original Effect", "33850 &Global Source Images...",
        "-", "33831 &Exit && Return to Effects Gallery\tCtrl+Q",
        "[&Edit]", "57643 &Undo\tCtrl+Z", "-", "57635 Cu&t\tCtrl+X", "57634 &Copy\tCtrl+C", "57637 &Paste\tCtrl+V",
        "32925 Cle&ar\tDel", "57642 Select &All Lenses\tCtrl+A", "32927 Ce&nter Selection",
        "32924 &Duplicate\tCtrl+D", "-", "33776 &Find/Replace...\tCtrl+F",
        "[&View]", "32933 Zoom &In\tCtrl++", "32934 Zoom &Out\tCtrl+-", "33839 &Actual Size\tCtrl+O", "-",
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
    // The counter-check: an item outside the list above has no picture, so a frame that gave every
    // item an icon would fail.
    EXPECT_TRUE(platform::ui::findMenuAction(bar, 32927)->icon().isNull());
    // The bars of the frame: the toolbar and the status bar with its panes.
    EXPECT_NE(platform::ui::findControl(frame_.get(), app::frame::ID_TOOLBAR), nullptr);
    QWidget* status = platform::ui::findControl(frame_.get(), app::frame::ID_STATUS_BAR);
    ASSERT_NE(status, nullptr);
    // The panes are looked up below the status bar, not the whole frame. The cast gives null both
    // for a missing pane and for one that is not a label, so one assertion covers both.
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
    // Qt marks keys of the numeric keypad with their own modifier, so keypad plus and minus are
    // entries separate from Ctrl+= and Ctrl+-, though they give the same commands 32933 and 32934.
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
    // Makes the check work both ways. There are 28 cases with 28 different keys, so an entry added
    // to the table without a case here fails even though every listed key still matches.
    EXPECT_EQ(table->entries.size(), std::size(cases));
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ui::commandForKey(*table, c.key), c.command) << QKeySequence(c.key).toString().toStdString();
    }
    // A key that is not in the table answers 0. Under menu 359 the same Ctrl+W closes, command
    // 57602.
    EXPECT_EQ(platform::ui::commandForKey(*table, QKeyCombination(C, Qt::Key_W)), 0);
}

// A key pressed in the frame routes its command along the chain.
TEST_F(MainFrameTest, PressedAcceleratorRoutesItsCommand) {
    std::vector<int> ran;
    // The handlers sit on the application target, the end of the chain, and no child window is
    // open, so a press must get from the table through the frame to reach them.
    for (const int id : {57642, 32924, 57643}) application_.addCommand(id, [&ran, id] { ran.push_back(id); });
    frame_->show();
    QApplication::setActiveWindow(frame_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    QTest::keyClick(frame_.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(frame_.get(), Qt::Key_D, Qt::ControlModifier);
    // The second key for Undo, which the menu text does not show; it proves that keys come from
    // the table and not from the item texts.
    QTest::keyClick(frame_.get(), Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(ran, (std::vector<int>{57642, 32924, 57643}));
}

// Save, Save As, Page Setup, Print, Print Preview and Full Screen follow the
// session's current picture, with or without a picture window.
TEST_F(MainFrameTest, FileCommandsFollowTheCurrentPicture) {
    // Each round asks the same six commands: no picture, picture without a window, picture with a
    // window, and window without a picture. Only the picture changes the answer.
    const int ids[] = {57603, 57604, 57605, 57607, 57609, 32906};
    for (const int id : ids) EXPECT_FALSE(enabled(id)) << id;
    makeCurrentPicture();
    for (const int id : ids) EXPECT_TRUE(enabled(id)) << id;
    frame_->openChildFrame(document_);
    for (const int id : ids) EXPECT_TRUE(enabled(id)) << id;
    // The picture window stays open here, so a state that followed the window instead of the
    // picture would fail the next line.
    session_->setCurrentPicture(nullptr);
    for (const int id : ids) EXPECT_FALSE(enabled(id)) << id;
    // These commands stay enabled although the current picture has just been cleared, so they must
    // not be tied to it.
    for (const int id : {1014, 1015, 1016, 34778, 34784, 34785, 33855, 33856}) EXPECT_TRUE(enabled(id)) << id;
}

TEST_F(MainFrameTest, StatusBarAndToolBarCommandsToggleAndCheck) {
    // isVisible answers true only when the parents are shown too, so the checks on the bars need a
    // shown frame.
    frame_->show();
    for (const int id : {app::frame::CMD_STATUS_BAR, app::frame::CMD_TOOLBAR}) {
        // Both branches are cast because the conditional operator needs one common pointer type.
        QWidget* bar = id == app::frame::CMD_STATUS_BAR ? static_cast<QWidget*>(frame_->frameStatusBar())
                                                        : static_cast<QWidget*>(frame_->mainToolBar());
        // A full round trip: checked and visible, then unchecked and hidden, then visible again.
        // Check mark and bar are tested together so that they cannot drift apart.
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
    // Full Screen is disabled without a current picture, so one is set before the command is
    // routed.
    makeCurrentPicture();
    frame_->show();
    CChildFrame* child = frame_->openChildFrame(document_);
    ASSERT_NE(child, nullptr);
    // Opening a child frame makes it the active one with no further step.
    EXPECT_EQ(frame_->activeChildFrame(), child);

    EXPECT_TRUE(frame_->router().route(app::frame::CMD_FULL_SCREEN));
    EXPECT_TRUE(frame_->isFullScreen());
    EXPECT_FALSE(frame_->menuBar()->isVisible());
    EXPECT_FALSE(frame_->mainToolBar()->isVisible());
    EXPECT_FALSE(frame_->frameStatusBar()->isVisible());
    // Both changes to the child are temporary: the checks after the second route expect its
    // caption back and the child no longer maximized.
    EXPECT_TRUE(child->captionRemoved());
    EXPECT_TRUE(child->isMaximized());

    EXPECT_TRUE(frame_->router().route(app::frame::CMD_FULL_SCREEN));
    EXPECT_FALSE(frame_->isFullScreen());
    // The frame was created with MENU_FRAME, so leaving full screen does not restore the former
    // menu but loads the other one.
    EXPECT_EQ(frame_->currentMenuId(), app::frame::MENU_EDITOR);
    EXPECT_TRUE(frame_->menuBar()->isVisible());
    EXPECT_EQ(popupTitles(frame_->menuBar()),
              (std::vector<std::string>{"&File", "&Edit", "&View", "Effec&ts", "&Lens", "&Window", "&Help"}));
    // The Window popup holds "&Documents" at position 16.
    const QMenu* window = frame_->menuBar()->actions().at(5)->menu();
    // Guards the index before it is used. Separators count as positions: thirteen commands and
    // three separators fill 0 to 15, with Show Palettes at 15, which puts the popup at 16.
    ASSERT_GT(window->actions().size(), 16);
    ASSERT_NE(window->actions().at(16)->menu(), nullptr);
    EXPECT_EQ(window->actions().at(16)->menu()->title().toStdString(), "&Documents");
    EXPECT_NE(platform::ui::findMenuAction(frame_->menuBar(), app::frame::CMD_FULL_SCREEN), nullptr);
    EXPECT_TRUE(frame_->mainToolBar()->isVisible());
    EXPECT_TRUE(frame_->frameStatusBar()->isVisible());
    EXPECT_FALSE(child->captionRemoved());
    EXPECT_FALSE(child->isMaximized());
    // Neither entering nor leaving reported anything to the user.
    EXPECT_TRUE(messages_.empty());
}

// In lens-mask editing full screen shows message 4233 and changes nothing;
// without a picture window it does nothing.
TEST_F(MainFrameTest, FullScreenRefusedInMaskEdit) {
    makeCurrentPicture();
    // First case: a picture but no window. The command does nothing and, unlike the refusal below,
    // shows no message.
    frame_->router().route(app::frame::CMD_FULL_SCREEN);
    EXPECT_FALSE(frame_->isFullScreen());
    EXPECT_TRUE(messages_.empty());

    int mode = 1;
    // mode is captured by reference so that the test can switch it later. The query answers -1 for
    // no view; here 1 leads to the refusal and 0 lets full screen through.
    frame_->setViewModeQuery([&mode](platform::ui::View* view) { return view ? mode : -1; });
    frame_->show();
    frame_->openChildFrame(document_);
    frame_->router().route(app::frame::CMD_FULL_SCREEN);
    EXPECT_FALSE(frame_->isFullScreen());
    // The refusal comes before anything is switched: menu 6344 is still in place, whereas a trip
    // through full screen would have brought menu 359.
    EXPECT_EQ(frame_->currentMenuId(), app::frame::MENU_FRAME);
    ASSERT_EQ(messages_.size(), 1u);
    // Title, text and button arrive as one string on separate lines, and the space that begins the
    // second line is part of it.
    EXPECT_EQ(messages_[0], "Full Screen\n Full Screen can not be used in Lens Mask edit mode.\nOK\t");
    mode = 0;
    frame_->router().route(app::frame::CMD_FULL_SCREEN);
    EXPECT_TRUE(frame_->isFullScreen());
    // Still the single message from the refusal; entering full screen adds none.
    EXPECT_EQ(messages_.size(), 1u);
}

// A command goes to the active picture window's view before the frame.
TEST_F(MainFrameTest, CommandsReachTheActiveViewFirst) {
    std::vector<std::string> ran;
    // Only observes the view the factory handed over; the test never deletes it.
    PlainView* made = nullptr;
    frame_->setViewFactory([&](platform::ui::Document&) {
        made = new PlainView;
        // 59393 is the status bar command that the frame handles itself, so both view and frame
        // could answer and the order decides.
        made->addCommand(59393, [&ran] { ran.push_back("view"); });
        return made;
    });
    frame_->show();
    CChildFrame* child = frame_->openChildFrame(document_);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(child->view(), made);
    // Opening the child frame has tied the new view to its document.
    EXPECT_EQ(made->document(), &document_);
    EXPECT_TRUE(frame_->router().route(59393));
    EXPECT_EQ(ran, std::vector<std::string>{"view"});
    // The bar would be hidden if the command had also gone on to the frame after the view took it.
    EXPECT_TRUE(frame_->frameStatusBar()->isVisible());
}

// Closing writes the placement to "Apps" in its order and drops the
// program's own clipboard content.
TEST_F(MainFrameTest, CloseWritesThePlacementInOrder) {
    bool hook = false;
    frame_->setCloseHook([&hook] { hook = true; });
    // The normal geometry is read back after show, and the expected values are built from it,
    // because the window system may place the frame elsewhere than asked.
    frame_->setGeometry(10, 20, 300, 200);
    frame_->show();
    const QRect normal = frame_->normalGeometry();
    // The clipboard takes ownership of the object in setMimeData, so the test must not delete it.
    auto* own = new QMimeData;
    own->setData(QString::fromLatin1(CLIPBOARD_OWN_MIME_TYPE), QByteArray("argb"));
    QGuiApplication::clipboard()->setMimeData(own);
    EXPECT_TRUE(frame_->router().route(app::frame::CMD_EXIT_TO_GALLERY));
    // The program's own clipboard content went with it.
    const QMimeData* left = QGuiApplication::clipboard()->mimeData();
    // The clipboard may be empty or hold something else; only the program's own format has to be
    // gone.
    EXPECT_FALSE(left && left->hasFormat(QString::fromLatin1(CLIPBOARD_OWN_MIME_TYPE)));
    EXPECT_TRUE(hook);
    EXPECT_FALSE(frame_->isVisible());
    // Bottom and right are top plus height and left plus width. QRect::bottom() would give one
    // less: a top of 20 and a height of 200 make 220 here, not 219.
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
        // rfind with position 0 is a test for the prefix. Writes to other sections are left out,
        // while the order within "Apps" is kept and compared.
        if (write.rfind("Apps/", 0) == 0) apps.push_back(write);
    }
    EXPECT_EQ(apps, expected);
}

// The ten global source images: read at creation (none stored: every slot
// empty, update method -1) and written back when the frame goes.
TEST_F(MainFrameTest, SourceImagesGoBackToTheProfile) {
    // Given to the session and not to the frame, since the source images are kept through the
    // session's profile.
    FakeProfile general;
    session_->setProfile(&general);
    {
        // A second frame beside the fixture's. The inner scope ends its life at a known point,
        // because the writes under test happen when it is destroyed.
        CMainFrame frame(session_.get());
        ASSERT_TRUE(frame.create());
    }
    // Detached before general goes out of scope, as the session holds only a pointer and lives on
    // until TearDown.
    session_->setProfile(nullptr);
    std::vector<std::string> expected;
    // The two keys alternate per slot: "SourceImage0=" then "SrcUpdateMethod0=-1", and so on to
    // slot 9, twenty writes in all.
    for (int n = 0; n < 10; ++n) {
        expected.push_back("General/SourceImage" + std::to_string(n) + "=");
        expected.push_back("General/SrcUpdateMethod" + std::to_string(n) + "=-1");
    }
    std::vector<std::string> sources;
    for (const std::string& write : general.writes) {
        // The short prefix catches both "SourceImage" and "SrcUpdateMethod" in one pass and so
        // keeps their relative order. A new "General" key that starts with S would be caught as
        // well.
        if (write.rfind("General/S", 0) == 0) sources.push_back(write);
    }
    EXPECT_EQ(sources, expected);
}

// Under menu 6344 Ctrl+O is Actual Size; leaving full screen brings menu
// 359 with its own table (Ctrl+O opens) and its title.
TEST_F(MainFrameTest, LeavingFullScreenSwitchesTheKeysAndTheTitle) {
    makeCurrentPicture();
    // The view takes the commands of both tables but Full Screen, which the
    // frame keeps.
    std::vector<int> ids = tableCommands(app::frame::MENU_EDITOR);
    // Both tables are joined so that the same view can answer under either menu. Which command is
    // recorded then depends only on the table in force.
    for (const int id : tableCommands(app::frame::MENU_FRAME)) ids.push_back(id);
    // The view is asked before the frame, so if it took Full Screen it would only record the
    // command and the frame would never switch.
    ids.erase(std::remove(ids.begin(), ids.end(), app::frame::CMD_FULL_SCREEN), ids.end());
    showWithRecordingView(ids, {});
    QTest::keyClick(frame_.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(ran_, std::vector<int>{33839});
    ran_.clear();
    // Routed rather than pressed, because table 6344 has no key for this command.
    frame_->router().route(app::frame::CMD_FULL_SCREEN);
    ASSERT_TRUE(frame_->isFullScreen());
    // The keys stay while the menu is away: Ctrl+Space comes back.
    QApplication::setActiveWindow(frame_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    QTest::keyClick(frame_.get(), Qt::Key_Space, Qt::ControlModifier);
    // Ctrl+Space is a key of table 359 only. An empty record together with the frame still in full
    // screen shows that the old table is in force until the editor menu is loaded.
    EXPECT_EQ(ran_, std::vector<int>{});  // not a key of table 6344
    frame_->router().route(app::frame::CMD_FULL_SCREEN);
    ASSERT_FALSE(frame_->isFullScreen());
    EXPECT_EQ(frame_->currentMenuId(), app::frame::MENU_EDITOR);
    EXPECT_EQ(frame_->windowTitle().toStdString(), "Kandor: Glimmora TW (Image Editor)");
    QApplication::setActiveWindow(frame_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    QTest::keyClick(frame_.get(), Qt::Key_O, Qt::ControlModifier);
    // The same key gave 33839 before. Nothing has been recorded since the clear, so one entry
    // means one run.
    EXPECT_EQ(ran_, std::vector<int>{57601});
}

// The frame started as the full editor: menu 359, its table and its title.
class EditorFrameTest : public MainFrameTest {
protected:
    // SetUp of the base fixture passes this to create, so these tests start in menu 359 without
    // going through full screen.
    int startMenu() const override { return app::frame::MENU_EDITOR; }
};

TEST_F(EditorFrameTest, EditorMenuHoldsTheItemsOfMenu359) {
    EXPECT_EQ(frame_->currentMenuId(), app::frame::MENU_EDITOR);
    EXPECT_EQ(frame_->windowTitle().toStdString(), "Kandor: Glimmora TW (Image Editor)");
    const QMenuBar* bar = frame_->menuBar();
    std::vector<std::string> items;
    for (const QAction* action : bar->actions()) {
        items.push_back(std::string("[") + action->text().toStdString() + "]");
        listItems(action->menu(), items);
    }
    // The "&Documents" popup is listed as the menu loads it, 33805 to 33815, because no document
    // is open and no update has run. Once it follows the document lists its items are numbered
    // from 1. "0 Empty" is an item without a command id.
    const std::vector<std::string> expected = {
        "[&File]", "57600 &New\tCtrl+N", "57601 &Open...\tCtrl+O", "57602 &Close\tCtrl+W", "57603 &Save\tCtrl+S",
        "57604 Save &As...", "-",
        "[&Image]", "32909 &Rotate...", "32910 Re&size...", "32911 Can&vas...", "32912 &Crop", "[end]",
        "32908 Re&vert", "-", "32914 &Batch...",
        "[Pre&ferences]", "32915 &General...", "32916 &Measurements...", "[end]", "-",
        "57605 Pa&ge Setup...", "57609 Print Pre&view", "57607 &Print...\tCtrl+P", "-", "57616 Recent File", "-",
        "32922 E&xit\tAlt+X",
        "[&Edit]", "57643 &Undo\tCtrl+Z", "-", "57635 Cu&t\tCtrl+X", "57634 &Copy\tCtrl+C", "57637 &Paste\tCtrl+V",
        "32925 D&elete\tDel", "32924 &Duplicate\tCtrl+D", "-", "32926 &Select None",
        "57642 Select &All Lenses\tCtrl+A", "32927 Ce&nter Selection", "-", "33776 &Find/Replace...\tCtrl+F", "-",
        "32917 &RGB Mode", "32919 &Grayscale",
        "[&View]", "32933 Zoom &In\tCtrl++", "32934 Zoom &Out\tCtrl+-", "33839 &Actual Size",
        "32906 &Full Screen\tCtrl+'Space'", "-", "59392 &ToolBar", "59393 &StatusBar", "33033 Show &Ruler\tCtrl+R",
        "33032 Show &Grid", "32930 Show &Masking", "32931 Show Reveal &Layer", "-",
        "[&Color Channels]", "32936 &Normal", "32938 Gr&ay", "32939 &Red", "32940 &Green", "32941 &Blue",
        "32817 &Hue", "32818 &Saturation", "32819 Br&ightness", "[end]", "-", "32935 Get &Info...\tCtrl+I",
        "[Effec&ts]",
        "[Plug-&ins]", "0 Empty", "[end]",
        "[Co&lor Correction]", "32966 &Brighten...", "32967 &Darken...", "32968 C&ontrast...",
        "32969 Co&lor Change...", "32970 E&qualize...", "32971 &Posterize...", "32972 &Negative...",
        "32973 &End Points...", "32974 &Histogram...", "32976 &Tone Cast...", "[end]",
        "[S&mooth]", "32977 &Blur...", "32978 &Despeckle...", "32979 Di&ffuse...", "32980 &Gaussian Blur...", "[end]",
        "[&Sharpen]", "32981 &Sharpen...", "32982 &Find Edges...", "32983 &Enhance Edges...",
        "32984 &Trace Contours...", "32985 &Unsharp Mask...", "[end]",
        "[S&pecial]", "32952 Add &Noise...", "32953 &Average...", "32954 &Crystallize...", "32955 &Emboss...",
        "32956 Photo &Grain...", "32957 &Pointillize...", "32959 Ma&ximum...", "32960 Me&dian...",
        "32961 M&inimum...", "32962 &Mosaic...", "32963 Motion &Blur...", "[end]",
        "[&Transform]", "32986 Ripp&le...", "32987 &Cylinder...", "32988 Sph&ere...", "32989 &Twirl...",
        "32990 S&hift...", "32991 She&ar...", "32992 &Rotate...", "32993 &Scale...", "32994 &Perspective...",
        "32995 &Flip...", "32996 Fetch &Image...", "33846 &Wave", "33847 CWave", "[end]",
        "[&Convert to]", "32997 &Grayscale...", "32998 &Threshold...", "[end]",
        "[&Video]", "32999 &De-interlace...", "33000 Video &Color...", "[end]",
        "[&Fill]", "32945 &Color Fill...", "32946 &Border Fill...", "33848 &3D Bevel...", "33857 3&D Column...",
        "32947 &Pattern Fill...", "33845 &Alt Source Fill...", "32948 &Erase...", "32949 Color &Spread...",
        "32950 &Highlighted Texture...", "32951 &Reveal...", "[end]", "-", "32913 Compu&te...",
        "[&Lens]", "33001 &Rasterize to Image Clip...", "33004 &Duplicate Shape", "33011 &Inverse", "-",
        "[&Transform]", "33005 &Move...", "33006 &Expand/Contract...", "33007 &Scale...", "33008 &Flip...",
        "33009 &Rotate...", "33010 S&kew...", "[end]",
        "[&Arrange]", "33012 Bring to &Top", "33013 Jump &Forward\tCtrl+J", "33014 Send B&ackward\tCtrl+K",
        "33015 Send to &Bottom", "-", "32890 &Group\tCtrl+G", "32891 &Ungroup\tCtrl+U", "[end]", "-",
        "33771 Re&member Position", "33016 Return to &Position", "-", "33017 Show Lens &Selection\tCtrl+H",
        "33018 Re&gister Stencil", "-", "34790 In&vert Selection", "34791 Mag&net", "-", "33856 E&xportable",
        "33855 N&ot exportable",
        "[Op&eration Mode]", "34774 &Suspend", "34775 &Resume", "-", "34782 &Fast Mode", "34781 Rea&l Mode", "[end]",
        "-", "33816 &Web Saver",
        "[&Window]", "33019 &Tools\tCtrl+1", "33020 Ope&ration List\tCtrl+2", "33021 &Colors\tCtrl+3",
        "33022 &Brushes\tCtrl+4", "33034 &Options\tCtrl+7", "-", "33023 D&ensitometer\tCtrl+5",
        "33025 &Locator\tCtrl+6", "-", "33791 &Keyframes\tCtrl+8", "33804 &Animation Library\tCtrl+9",
        "33803 Len&s Library\tCtrl+0", "33026 Te&xtures", "33801 Patter&n", "-",
        "33028 Show &Palettes\tCtrl+'Tab'",
        "[&Documents]", "33805 &0 Document", "33806 &1 Document", "33807 &2 Document", "33808 &3 Document",
        "33809 &4 Document", "33810 &5 Document", "33811 &6 Document", "33812 &7 Document", "33813 &8 Document",
        "33814 &9 Document", "33815 &Windows...", "[end]", "-", "33802 Operation &Mask...",
        "[&Help]", "57667 &Help Topics", "-", "57664 &About Glimmora TW...",
    };
    EXPECT_EQ(items, expected);
    // Delete stands at position 5 of Edit, where its update renames it.
    EXPECT_EQ(platform::ui::CommandRouter::commandIdOf(bar->actions().at(1)->menu()->actions().at(5)), 32925);
}

// Every shortcut a text of menu 359 shows is the key table 359 gives that
// item's command.
TEST_F(EditorFrameTest, EveryShownShortcutIsAKeyOfTable359) {
    const platform::ui::AcceleratorTable* table = platform::ui::findAccelerators(app::frame::MENU_EDITOR);
    ASSERT_NE(table, nullptr);
    std::vector<std::pair<int, QString>> items;
    // commandItems appends, so the items of all popups end up in one list.
    for (const QAction* action : frame_->menuBar()->actions()) commandItems(action->menu(), items);
    int shown = 0;
    for (const auto& [id, text] : items) {
        const QKeySequence key = shownKey(text);
        // Items without a tab show no key and are not part of the check.
        if (key.isEmpty()) continue;
        ++shown;
        // The next line looks at key[0] alone, so a text with several keys in a row must not get
        // that far.
        ASSERT_EQ(key.count(), 1) << text.toStdString();
        // Checks from text to table and not back: the table may hold keys that no text shows, such
        // as Ctrl+= for 32933.
        EXPECT_EQ(platform::ui::commandForKey(*table, key[0]), id) << text.toStdString();
    }
    // Guards the loop itself: if shownKey found no key in any text, every item would be skipped
    // and the test would pass empty. File shows 6 keys, Edit 8, View 5, Lens 5 and Window 11,
    // which makes 35.
    EXPECT_EQ(shown, 35);
}

// Each shortcut pressed on the frame runs its command; a greyed command's
// key (Get Info here) runs nothing.
TEST_F(EditorFrameTest, PressedKeysRunTheirCommandsAndGreyedKeysNothing) {
    // The view takes the Full Screen command too, so Ctrl+Space is only recorded and the frame
    // stays as it is for the cases after it.
    showWithRecordingView(tableCommands(app::frame::MENU_EDITOR), {32935});
    const auto C = Qt::ControlModifier, A = Qt::AltModifier, N = Qt::NoModifier;
    // The 35 keys that the menu texts show, plus Ctrl+= as a second key for Zoom In.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int command;  // 0: nothing runs
    } cases[] = {
        {Qt::Key_N, C, 57600},     {Qt::Key_O, C, 57601},     {Qt::Key_W, C, 57602},     {Qt::Key_S, C, 57603},
        {Qt::Key_P, C, 57607},     {Qt::Key_X, A, 32922},     {Qt::Key_Z, C, 57643},     {Qt::Key_X, C, 57635},
        {Qt::Key_C, C, 57634},     {Qt::Key_V, C, 57637},     {Qt::Key_Delete, N, 32925}, {Qt::Key_D, C, 32924},
        {Qt::Key_A, C, 57642},     {Qt::Key_F, C, 33776},     {Qt::Key_Equal, C, 32933}, {Qt::Key_Plus, C, 32933},
        {Qt::Key_Minus, C, 32934}, {Qt::Key_Space, C, 32906}, {Qt::Key_R, C, 33033},     {Qt::Key_I, C, 0},
        {Qt::Key_J, C, 33013},     {Qt::Key_K, C, 33014},     {Qt::Key_G, C, 32890},     {Qt::Key_U, C, 32891},
        {Qt::Key_H, C, 33017},     {Qt::Key_1, C, 33019},     {Qt::Key_2, C, 33020},     {Qt::Key_3, C, 33021},
        {Qt::Key_4, C, 33022},     {Qt::Key_5, C, 33023},     {Qt::Key_6, C, 33025},     {Qt::Key_7, C, 33034},
        {Qt::Key_8, C, 33791},     {Qt::Key_9, C, 33804},     {Qt::Key_0, C, 33803},     {Qt::Key_Tab, C, 33028},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so a command run twice or left over from the previous key cannot
        // pass.
        ran_.clear();
        QTest::keyClick(frame_.get(), c.key, c.modifiers);
        // A case with command 0, Ctrl+I, expects an empty record: its key is in the table, but the
        // view has disabled 32935.
        const std::vector<int> expected = c.command ? std::vector<int>{c.command} : std::vector<int>{};
        EXPECT_EQ(ran_, expected) << QKeySequence(QKeyCombination(c.modifiers, c.key)).toString().toStdString();
    }
}

}  // namespace
