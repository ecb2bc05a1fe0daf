// The main frame's palettes and Window menu: the two document lists, the
// "&Documents" submenu of menu 359, Show/Hide Palettes, the "Palettes" bits
// and the tool selection message.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>

#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/keyframe_edit_dlg.h"
#include "app/frame/child_frame.h"
#include "app/frame/document_list.h"
#include "app/frame/main_frame.h"
#include "engine/model/session/change_codes.h"
#include "app/lenses/op_list_dlg.h"
#include "support/profile_fake.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "platform/ui/documents.h"
#include "platform/ui/message_map.h"
#include "support/engine_test.h"

using app::frame::CChildFrame;
using app::frame::CWindowListEntry;
using app::frame::CDocumentLists;
using app::frame::CMainFrame;
using app::frame::FIRST_DOCUMENT_ID;
using app::frame::PaletteKind;

namespace {

class PaletteTestDocument : public platform::ui::Document {
public:
    explicit PaletteTestDocument(const std::string& name) { setTitle(name); }
    bool onOpenDocument(const std::string&) override { return true; }
    bool onSaveDocument(const std::string&) override { return true; }
};

class PaletteTestView : public platform::ui::View {};

// n documents named "pic 1" ... "pic n".
std::vector<std::unique_ptr<PaletteTestDocument>> paletteTestDocuments(int n) {
    std::vector<std::unique_ptr<PaletteTestDocument>> documents;
    for (int i = 1; i <= n; ++i) documents.push_back(std::make_unique<PaletteTestDocument>("pic " + std::to_string(i)));
    return documents;
}

// The menu list as "name:number" strings, head first.
std::vector<std::string> paletteMenuOrder(const CDocumentLists& lists) {
    std::vector<std::string> out;
    for (const auto& entry : lists.menuList()) out.push_back(entry->name + ":" + std::to_string(entry->command_id));
    return out;
}

std::vector<std::string> paletteExpectedOrder(const std::vector<int>& picture_numbers) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < picture_numbers.size(); ++i) {
        out.push_back("pic " + std::to_string(picture_numbers[i]) + ":" +
                      std::to_string(FIRST_DOCUMENT_ID + static_cast<int>(i)));
    }
    return out;
}

std::vector<std::string> paletteItemTexts(const QMenu* menu) {
    std::vector<std::string> out;
    for (const QAction* action : menu->actions()) {
        out.push_back(std::to_string(platform::ui::CommandRouter::commandIdOf(action)) + " " +
                      action->text().toStdString() + (action->isChecked() ? " *" : ""));
    }
    return out;
}

}  // namespace

// Eleven documents: the menu list keeps the ten most recent, numbered from
// 33805, and the oldest entry's object serves the newest; adding a listed
// document again changes nothing.
TEST(DocumentLists, ElevenDocumentsKeepTenReusingTheOldestEntry) {
    auto documents = paletteTestDocuments(11);
    CDocumentLists lists;
    for (int i = 0; i < 10; ++i) lists.add(documents[i].get(), documents[i]->title(), true);
    ASSERT_EQ(lists.menuList().size(), 10u);
    const CWindowListEntry* oldest = lists.menuList().back().get();
    EXPECT_EQ(oldest->name, "pic 1");

    lists.add(documents[10].get(), "pic 11", true);
    EXPECT_EQ(paletteMenuOrder(lists), paletteExpectedOrder({11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    EXPECT_EQ(lists.menuList().front().get(), oldest);
    EXPECT_EQ(lists.menuList().front()->document, documents[10].get());
    EXPECT_EQ(lists.openList().size(), 11u);
    EXPECT_EQ(lists.openList().front()->command_id, 0);

    lists.add(documents[10].get(), "pic 11", true);
    EXPECT_EQ(paletteMenuOrder(lists), paletteExpectedOrder({11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    EXPECT_EQ(lists.openList().size(), 11u);
}

// A closed document leaves both lists; the entries after it move up one
// number and the first open document the menu lacks takes the freed place.
TEST(DocumentLists, ClosedDocumentFreesItsPlaceForTheNextOpenOne) {
    auto documents = paletteTestDocuments(12);
    CDocumentLists lists;
    for (auto& document : documents) lists.add(document.get(), document->title(), true);
    ASSERT_EQ(paletteMenuOrder(lists), paletteExpectedOrder({12, 11, 10, 9, 8, 7, 6, 5, 4, 3}));

    lists.close("pic 7");
    EXPECT_EQ(paletteMenuOrder(lists), paletteExpectedOrder({12, 11, 10, 9, 8, 6, 5, 4, 3, 2}));
    EXPECT_EQ(lists.openList().size(), 11u);
    for (const auto& entry : lists.openList()) EXPECT_NE(entry->name, "pic 7");

    // Below ten documents nothing is left to take the place.
    CDocumentLists few;
    for (int i = 0; i < 3; ++i) few.add(documents[i].get(), documents[i]->title(), true);
    few.close("pic 3");
    EXPECT_EQ(paletteMenuOrder(few), paletteExpectedOrder({2, 1}));
}

// Activation moves the entry to the head (the ones before it + 1); a
// renamed document keeps its number; without the submenu the order stays.
TEST(DocumentLists, ActivationRenameAndMissingSubmenu) {
    auto documents = paletteTestDocuments(4);
    CDocumentLists lists;
    for (int i = 0; i < 3; ++i) lists.add(documents[i].get(), documents[i]->title(), true);
    EXPECT_EQ(lists.activate(documents[0].get(), "pic 1", false), 0u);
    EXPECT_EQ(paletteMenuOrder(lists), paletteExpectedOrder({3, 2, 1}));
    EXPECT_EQ(lists.activate(documents[0].get(), "pic 1", true), 3u);
    EXPECT_EQ(paletteMenuOrder(lists), paletteExpectedOrder({1, 3, 2}));
    // A document in neither list: nothing.
    EXPECT_EQ(lists.activate(documents[3].get(), "pic 4", true), 0u);
    EXPECT_EQ(lists.menuList().size(), 3u);

    lists.rename(documents[2].get(), "renamed");
    EXPECT_EQ(paletteMenuOrder(lists), (std::vector<std::string>{"pic 1:33805", "renamed:33806", "pic 2:33807"}));
    bool renamed_in_open = false;
    for (const auto& entry : lists.openList()) {
        renamed_in_open |= entry->document == documents[2].get() && entry->name == "renamed";
    }
    EXPECT_TRUE(renamed_in_open);
}

namespace {

// A shown frame with child frames over named documents.
class MainFramePalettesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        session_ = std::make_unique<SESSION>();
        frame_ = std::make_unique<CMainFrame>(session_.get());
        frame_->setViewFactory([](platform::ui::Document&) { return new PaletteTestView; });
        ASSERT_TRUE(frame_->create());
        frame_->show();
    }
    void TearDown() override {
        frame_.reset();
        session_.reset();
        EngineTest::TearDown();
    }
    // Opens a window on each document and records it as the application does.
    void openAll() {
        for (auto& document : documents_) {
            frame_->openChildFrame(*document);
            frame_->AddDocumentWindow(document.get(), true);
        }
    }
    // Menu 359 (loaded when full screen is left).
    void loadEditorMenu() {
        frame_->toggleFullScreen();
        frame_->toggleFullScreen();
        ASSERT_EQ(frame_->currentMenuId(), app::frame::MENU_EDITOR);
    }
    struct CommandStateText {
        bool enabled;
        std::string text;
        bool operator==(const CommandStateText&) const = default;
    };
    CommandStateText state(int id) {
        const platform::ui::CommandState s = frame_->router().update(id);
        return {s.enabled, s.text.value_or(std::string())};
    }

    std::unique_ptr<SESSION> session_;
    std::unique_ptr<CMainFrame> frame_;
    std::vector<std::unique_ptr<PaletteTestDocument>> documents_;
};

}  // namespace

// The submenu of menu 359 follows the lists: one item per entry labelled
// "&<n> name" and "&Windows..." after them; the active document is checked;
// an item reaches its document's window, and an item left over from a
// closed document finds its document by the text after the first space.
TEST_F(MainFramePalettesTest, DocumentsSubmenuFollowsTheLists) {
    documents_ = paletteTestDocuments(3);
    openAll();
    ASSERT_NO_FATAL_FAILURE(loadEditorMenu());
    QMenu* submenu = frame_->documentsSubmenu();
    ASSERT_NE(submenu, nullptr);
    // Opening the Window popup brings the submenu up to date.
    Q_EMIT frame_->menuBar()->actions().at(5)->menu()->aboutToShow();
    EXPECT_EQ(paletteItemTexts(submenu), (std::vector<std::string>{"33805 &1 pic 3 *", "33806 &2 pic 2",
                                                                   "33807 &3 pic 1", "33808 &Windows..."}));

    // Choosing "pic 1" activates its window, which moves it to the head.
    frame_->router().route(33807);
    ASSERT_NE(frame_->activeChildFrame(), nullptr);
    EXPECT_EQ(frame_->activeChildFrame()->document(), documents_[0].get());
    EXPECT_EQ(paletteMenuOrder(frame_->documentLists()), paletteExpectedOrder({1, 3, 2}));
    EXPECT_EQ(submenu->actions().at(0)->text().toStdString(), "&1 pic 1");
    EXPECT_EQ(submenu->actions().at(2)->text().toStdString(), "&3 pic 2");

    // "pic 3" closes; the stale third item still names "pic 2".
    frame_->DocumentClosed("pic 3");
    EXPECT_EQ(paletteMenuOrder(frame_->documentLists()), paletteExpectedOrder({1, 2}));
    frame_->OnDocumentsMenu(33807);
    EXPECT_EQ(frame_->activeChildFrame()->document(), documents_[1].get());
    frame_->UpdateDocumentsMenu(submenu);
    EXPECT_EQ(paletteItemTexts(submenu),
              (std::vector<std::string>{"33805 &1 pic 2 *", "33806 &2 pic 1", "33807 &Windows..."}));

    // The Windows dialog's choice is activated; a cancelled dialog does nothing.
    std::string offered;
    frame_->setWindowsDialog([&](QMenu*, std::string* chosen) {
        *chosen = "pic 1";
        offered = "asked";
        return true;
    });
    frame_->router().route(33807);
    EXPECT_EQ(offered, "asked");
    EXPECT_EQ(frame_->activeChildFrame()->document(), documents_[0].get());
}

// With frame menu 6344 (no "&Documents" submenu) activating a window leaves
// the order as it was.
TEST_F(MainFramePalettesTest, FrameMenuLeavesTheOrderOnActivation) {
    documents_ = paletteTestDocuments(3);
    openAll();
    ASSERT_EQ(frame_->currentMenuId(), app::frame::MENU_FRAME);
    EXPECT_EQ(frame_->documentsSubmenu(), nullptr);
    frame_->mdiArea()->setActiveSubWindow(frame_->childFrames().front());
    QApplication::processEvents();
    EXPECT_EQ(frame_->activeChildFrame()->document(), documents_[0].get());
    EXPECT_EQ(paletteMenuOrder(frame_->documentLists()), paletteExpectedOrder({3, 2, 1}));
}

// Show Palettes is disabled right after start-up; the Operation List's
// command makes, hides and shows it; Hide Palettes hides the open ones and
// Show Palettes brings back exactly those.
TEST_F(MainFramePalettesTest, ShowHidePalettesRemembersWhatItHid) {
    EXPECT_EQ(state(33028), (CommandStateText{false, "Show Palettes"}));
    FakeProfile profile;
    frame_->setProfile(&profile);
    std::vector<bool> told;
    frame_->setOperationListHooks([&](bool shown) { told.push_back(shown); }, nullptr, nullptr);

    frame_->router().route(33020);
    QWidget* list = frame_->paletteWindow(PaletteKind::OperationList);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(frame_->router().update(33020).checked);
    EXPECT_EQ(state(33028), (CommandStateText{true, "Hide &Palettes"}));

    frame_->router().route(33028);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(state(33028), (CommandStateText{true, "Show Palettes"}));
    frame_->router().route(33028);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(frame_->paletteWindow(PaletteKind::KeyframeEdit), nullptr);
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
    auto* op_list = dynamic_cast<app::lenses::COpListDlg*>(list);
    ASSERT_NE(op_list, nullptr);
    // Hiding kept the palette's place in its profile section.
    EXPECT_EQ(std::count(profile.writes.begin(), profile.writes.end(),
                         "OpList/PositionX=" + std::to_string(op_list->pos().x())),
              1);
    frame_->setProfile(nullptr);

    // Keyframes: disabled outside animation-library mode.
    EXPECT_FALSE(frame_->router().update(33791).enabled);
    frame_->setAnimationLibraryMode(true);
    EXPECT_TRUE(frame_->router().update(33791).enabled);
}

// "Palettes": bit 1 while the Operation List is visible, bit 7 while the
// Keyframe Edit dialog is; the other bits keep their value.
TEST_F(MainFramePalettesTest, RecordPaletteStateSetsBitsOneAndSeven) {
    std::int32_t value = 0xFF;
    frame_->setPalettesValue(&value);
    frame_->recordPaletteState();
    EXPECT_EQ(value, 0x7D);
    frame_->router().route(33020);
    frame_->recordPaletteState();
    EXPECT_EQ(value, 0x7F);
    frame_->setAnimationLibraryMode(true);
    frame_->router().route(33791);
    frame_->recordPaletteState();
    EXPECT_EQ(value, 0xFF);
    frame_->ShowPalettesForMode(false);
    frame_->recordPaletteState();
    EXPECT_EQ(value, 0x7D);
}

// Message 1124 selects the tool; lParam non-zero marks the option pane
// shown, selects code + 1000 and refreshes the zoom display. It answers 1.
TEST_F(MainFramePalettesTest, ToolMessageWithFlagSelectsCodePlus1000) {
    std::vector<std::int32_t> selected;
    int zoom_refreshes = 0;
    frame_->setToolSelector([&](std::int32_t code) { selected.push_back(code); });
    frame_->setZoomDisplayRefresh([&] { ++zoom_refreshes; });
    EXPECT_EQ(platform::ui::sendMessage(frame_.get(), 1124, 171, 1), 1);
    EXPECT_TRUE(frame_->optionPaneHolder()->isPaneShown());
    EXPECT_EQ(zoom_refreshes, 1);
    // Without a pane window the mark is refreshed to "not shown" first.
    EXPECT_EQ(platform::ui::sendMessage(frame_.get(), 1124, 153, 0), 1);
    EXPECT_FALSE(frame_->optionPaneHolder()->isPaneShown());
    EXPECT_EQ(selected, (std::vector<std::int32_t>{1171, 153}));
    EXPECT_EQ(zoom_refreshes, 1);

    // Without a selector the session's tool manager selects the tool.
    TOOL_MANAGER tools;
    ASSERT_EQ(session_->viewToolManager(), &tools);
    frame_->setToolSelector(nullptr);
    EXPECT_EQ(platform::ui::sendMessage(frame_.get(), 1124, 153, 0), 1);
    EXPECT_EQ(tools.viewCurrentCode(), 153);
    EXPECT_NO_FAILURE();
}

// Closing a document's last window takes that document out of the lists,
// also when another document shares its name (the lists never keep a
// closed document); DocumentClosed by name takes the first of the name.
TEST_F(MainFramePalettesTest, ClosedWindowLeavesTheListsEvenUnderASharedName) {
    documents_ = paletteTestDocuments(3);
    documents_[1]->setTitle("pic 1");
    openAll();
    ASSERT_NO_FATAL_FAILURE(loadEditorMenu());
    std::vector<CChildFrame*> children = frame_->childFrames();
    ASSERT_EQ(children.size(), 3u);

    // The older "pic 1" closes: the newer one stays listed.
    delete children[0];
    documents_[0].reset();
    QApplication::processEvents();
    ASSERT_EQ(frame_->documentLists().openList().size(), 2u);
    for (const auto& entry : frame_->documentLists().openList()) EXPECT_NE(entry->document, nullptr);
    std::vector<platform::ui::Document*> listed;
    for (const auto& entry : frame_->documentLists().menuList()) listed.push_back(entry->document);
    EXPECT_EQ(listed, (std::vector<platform::ui::Document*>{documents_[2].get(), documents_[1].get()}));
    EXPECT_EQ(paletteMenuOrder(frame_->documentLists()), (std::vector<std::string>{"pic 3:33805", "pic 1:33806"}));
    frame_->router().route(33806);
    EXPECT_EQ(frame_->activeChildFrame()->document(), documents_[1].get());

    frame_->DocumentClosed("pic 1");
    EXPECT_EQ(paletteMenuOrder(frame_->documentLists()), (std::vector<std::string>{"pic 3:33805"}));
}

// The library commands show the sheet on their page (Textures also tells
// the tool windows 'FRCc'); the locator command does nothing without a
// locator and toggles one that exists.
TEST_F(MainFramePalettesTest, LibraryPagesAndLocator) {
    const struct {
        int command;
        int page;
    } cases[] = {{33804, 1}, {33803, 2}, {33026, 3}, {33801, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        frame_->router().route(c.command);
        auto* sheet = dynamic_cast<app::dialogs::CArtsSheet*>(frame_->paletteWindow(PaletteKind::LibrarySheet));
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->activePage(), c.page);
        EXPECT_TRUE(frame_->router().update(c.command).enabled);
    }
    ASSERT_EQ(session_->broadcast_changes.size(), 1u);
    EXPECT_EQ(session_->broadcast_changes[0], change_code("FRCc"));

    EXPECT_TRUE(frame_->router().route(33025));
    EXPECT_EQ(frame_->paletteWindow(PaletteKind::Locator), nullptr);
    QWidget locator(nullptr, Qt::Tool);
    frame_->setPaletteWindow(PaletteKind::Locator, &locator);
    frame_->router().route(33025);
    EXPECT_TRUE(locator.isVisible());
    frame_->router().route(33025);
    EXPECT_FALSE(locator.isVisible());
}

// The palettes of each mode: normal editing shows the Operation List (its
// items kept) and hides the Keyframe Edit dialog; animation-library mode
// shows the dialog, hides the active window and leaves its Close enabled.
TEST_F(MainFramePalettesTest, ShowPalettesForEachMode) {
    documents_ = paletteTestDocuments(1);
    openAll();
    std::vector<std::string> told;
    frame_->setOperationListHooks([&](bool shown) { told.push_back(shown ? "shown" : "hidden"); },
                                  [&](bool keep) { told.push_back(keep ? "refresh keep" : "refresh clear"); },
                                  nullptr);
    frame_->ensurePalette(PaletteKind::OperationList);
    frame_->ShowPalettesForMode(true);
    EXPECT_TRUE(frame_->paletteWindow(PaletteKind::OperationList)->isVisible());
    EXPECT_EQ(frame_->paletteWindow(PaletteKind::KeyframeEdit), nullptr);
    EXPECT_TRUE(frame_->activeChildFrame()->isVisible());

    frame_->setAnimationLibraryMode(true);
    frame_->ShowPalettesForMode(true);
    ASSERT_NE(frame_->paletteWindow(PaletteKind::KeyframeEdit), nullptr);
    EXPECT_TRUE(frame_->paletteWindow(PaletteKind::KeyframeEdit)->isVisible());
    EXPECT_FALSE(frame_->childFrames().front()->isVisible());

    frame_->ShowPalettesForMode(false);
    EXPECT_FALSE(frame_->paletteWindow(PaletteKind::OperationList)->isVisible());
    EXPECT_FALSE(frame_->paletteWindow(PaletteKind::KeyframeEdit)->isVisible());
    EXPECT_EQ(told, (std::vector<std::string>{"shown", "refresh keep", "shown", "refresh clear", "hidden"}));
}
