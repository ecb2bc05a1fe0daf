// The Windows dialog over a real main frame, reached as a person reaches it
// ("&Windows..." at the end of the Window menu's "&Documents" submenu):
// the empty list, the names sorted byte by byte with the active one
// selected, the buttons by the selection, "&Activate", "&Save" on each
// selected document, "Cl&ose Window(s)" and the selection after it, and
// the recent list of ten behind the submenu.
#include "app/dialogs/windows_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/frame/child_frame.h"
#include "app/frame/document_list.h"
#include "app/frame/main_frame.h"
#include "engine/model/session/session.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/documents.h"
#include "support/engine_test.h"
#include "support/ui/ui_test.h"

namespace {

using app::frame::CMainFrame;
using app::frame::FIRST_DOCUMENT_ID;

class WindowsTestDocument : public platform::ui::Document {
public:
    explicit WindowsTestDocument(const std::string& name) {
        setTitle(name);
        addCommand(CWindowsDlg::SAVE_COMMAND, [this] { ++saves; });
    }
    bool onOpenDocument(const std::string&) override { return true; }
    bool onSaveDocument(const std::string&) override { return true; }
    // The save question's answer on close (false: Cancel, the window stays).
    bool saveModified() override { return closes; }
    int saves = 0;
    bool closes = true;
};

class WindowsTestView : public platform::ui::View {};

class WindowsDlgTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        session_ = std::make_unique<SESSION>();
        frame_ = std::make_unique<CMainFrame>(session_.get());
        frame_->setViewFactory([](platform::ui::Document&) { return new WindowsTestView; });
        ASSERT_TRUE(frame_->create());
        frame_->show();
    }
    void TearDown() override {
        frame_.reset();
        documents_.clear();
        session_.reset();
        EngineTest::TearDown();
    }
    // A window opened on each name, recorded as the application records it.
    void open(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            documents_.push_back(std::make_unique<WindowsTestDocument>(name));
            frame_->openChildFrame(*documents_.back());
            frame_->AddDocumentWindow(documents_.back().get(), true);
        }
        QApplication::processEvents();
    }
    // "&Windows..." chosen from the submenu (brought up to date as the Window
    // popup's opening does); act runs in the dialog.
    void chooseWindows(std::function<void(CWindowsDlg*)> act) {
        // Menu 359, which holds the "&Documents" submenu (loaded when full
        // screen is left).
        if (frame_->currentMenuId() != app::frame::MENU_EDITOR) {
            frame_->toggleFullScreen();
            frame_->toggleFullScreen();
        }
        ASSERT_EQ(frame_->currentMenuId(), app::frame::MENU_EDITOR);
        QMenu* submenu = frame_->documentsSubmenu();
        ASSERT_NE(submenu, nullptr);
        Q_EMIT frame_->menuBar()->actions().at(5)->menu()->aboutToShow();
        QAction* last = submenu->actions().last();
        ASSERT_EQ(last->text().toStdString(), "&Windows...");
        bool ran = false;
        uitest::whenModal([&](QWidget* modal) {
            auto* dialog = dynamic_cast<CWindowsDlg*>(modal);
            ran = true;
            if (!dialog) {
                ADD_FAILURE() << "not the Windows dialog: " << modal->windowTitle().toStdString();
                modal->close();
                return;
            }
            act(dialog);
            if (dialog->isVisible()) dialog->command(platform::ui::ID_CANCEL);
        });
        last->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(ran);
    }
    static std::vector<std::string> items(CWindowsDlg* dialog) {
        std::vector<std::string> out;
        auto* list = dialog->controlAs<QListWidget>(CWindowsDlg::ID_LIST);
        for (int row = 0; list && row < list->count(); ++row)
            out.push_back(list->item(row)->text().toStdString() + (list->item(row)->isSelected() ? " *" : ""));
        return out;
    }
    static bool enabled(CWindowsDlg* dialog, int id) { return dialog->control(id)->isEnabled(); }
    // A click on a row, with Ctrl to add it to the selection.
    static void clickRow(CWindowsDlg* dialog, int row, bool add) {
        auto* list = dialog->controlAs<QListWidget>(CWindowsDlg::ID_LIST);
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, add ? Qt::ControlModifier : Qt::NoModifier,
                          rect.center());
    }
    static void click(CWindowsDlg* dialog, int id) {
        auto* button = dialog->controlAs<QAbstractButton>(id);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    platform::ui::Document* activeDocument() const {
        app::frame::CChildFrame* child = frame_->activeChildFrame();
        return child ? child->document() : nullptr;
    }

    std::unique_ptr<SESSION> session_;
    std::unique_ptr<CMainFrame> frame_;
    std::vector<std::unique_ptr<WindowsTestDocument>> documents_;
};

}  // namespace

// Without a window the list is empty and only Cancel and "&Help" act (the
// submenu needs a picture window: the dialog is made over the frame here).
TEST_F(WindowsDlgTest, WithoutWindowsOnlyCancelAndHelpAct) {
    CWindowsDlg windows(nullptr, 0, frame_.get());
    CWindowsDlg* dialog = &windows;
    uitest::whenModal([&](QWidget*) {
        EXPECT_EQ(dialog->templateId(), 6321);
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Windows");
        EXPECT_TRUE(items(dialog).empty());
        EXPECT_FALSE(enabled(dialog, platform::ui::ID_OK));
        EXPECT_FALSE(enabled(dialog, CWindowsDlg::ID_SAVE));
        EXPECT_FALSE(enabled(dialog, CWindowsDlg::ID_CLOSE_WINDOWS));
        EXPECT_TRUE(enabled(dialog, platform::ui::ID_CANCEL));
        EXPECT_TRUE(enabled(dialog, CWindowsDlg::ID_HELP));
        click(dialog, CWindowsDlg::ID_HELP);
        EXPECT_TRUE(dialog->isVisible()) << "Help does nothing";
        dialog->command(platform::ui::ID_CANCEL);
    });
    EXPECT_EQ(windows.DoModal(), platform::ui::ID_CANCEL);
    EXPECT_EQ(activeDocument(), nullptr);
}

// The names sorted byte by byte (capitals first), the active window's
// selected; two selected disable "&Activate" and keep "&Save" and
// "Cl&ose Window(s)"; one chosen and activated becomes the active window.
TEST_F(WindowsDlgTest, SortedNamesSelectionAndActivate) {
    open({"b.vtl", "a.vtl", "Zed.vtl", "a b.vtl"});
    ASSERT_EQ(activeDocument(), documents_[3].get());
    ASSERT_NO_FATAL_FAILURE(chooseWindows([&](CWindowsDlg* dialog) {
        EXPECT_EQ(items(dialog), (std::vector<std::string>{"Zed.vtl", "a b.vtl *", "a.vtl", "b.vtl"}));
        EXPECT_TRUE(enabled(dialog, platform::ui::ID_OK));
        clickRow(dialog, 0, true);
        EXPECT_EQ(items(dialog), (std::vector<std::string>{"Zed.vtl *", "a b.vtl *", "a.vtl", "b.vtl"}));
        EXPECT_FALSE(enabled(dialog, platform::ui::ID_OK));
        EXPECT_TRUE(enabled(dialog, CWindowsDlg::ID_SAVE));
        EXPECT_TRUE(enabled(dialog, CWindowsDlg::ID_CLOSE_WINDOWS));
        clickRow(dialog, 3, false);
        EXPECT_EQ(items(dialog), (std::vector<std::string>{"Zed.vtl", "a b.vtl", "a.vtl", "b.vtl *"}));
        EXPECT_TRUE(enabled(dialog, platform::ui::ID_OK));
        click(dialog, platform::ui::ID_OK);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->selectedName(), "b.vtl");
    }));
    EXPECT_EQ(activeDocument(), documents_[0].get());
    // A double click is OK too.
    ASSERT_NO_FATAL_FAILURE(chooseWindows([&](CWindowsDlg* dialog) {
        auto* list = dialog->controlAs<QListWidget>(CWindowsDlg::ID_LIST);
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_FALSE(dialog->isVisible());
    }));
    EXPECT_EQ(activeDocument(), documents_[2].get());
}

// "&Save" runs the Save command of each selected document once, and of no
// other; the dialog stays open.
TEST_F(WindowsDlgTest, SaveRunsEachSelectedDocumentsSave) {
    open({"one", "two", "three"});
    ASSERT_NO_FATAL_FAILURE(chooseWindows([&](CWindowsDlg* dialog) {
        ASSERT_EQ(items(dialog), (std::vector<std::string>{"one", "three *", "two"}));
        clickRow(dialog, 0, true);
        click(dialog, CWindowsDlg::ID_SAVE);
        EXPECT_TRUE(dialog->isVisible());
    }));
    EXPECT_EQ(documents_[0]->saves, 1);
    EXPECT_EQ(documents_[1]->saves, 0);
    EXPECT_EQ(documents_[2]->saves, 1);
}

// "Cl&ose Window(s)" closes the selected windows and takes their items out;
// the item at the last removed position is selected. Closing the rest
// leaves an empty list and only Cancel and "&Help".
TEST_F(WindowsDlgTest, CloseRemovesTheItemsAndSelectsTheNext) {
    open({"p1", "p2", "p3", "p4", "p5"});
    ASSERT_NO_FATAL_FAILURE(chooseWindows([&](CWindowsDlg* dialog) {
        clickRow(dialog, 1, false);
        clickRow(dialog, 3, true);
        ASSERT_EQ(items(dialog), (std::vector<std::string>{"p1", "p2 *", "p3", "p4 *", "p5"}));
        click(dialog, CWindowsDlg::ID_CLOSE_WINDOWS);
        QApplication::processEvents();
        EXPECT_EQ(items(dialog), (std::vector<std::string>{"p1", "p3 *", "p5"}));
        EXPECT_TRUE(enabled(dialog, platform::ui::ID_OK));
        EXPECT_EQ(frame_->childFrames().size(), 3u);
        for (app::frame::CChildFrame* child : frame_->childFrames()) {
            EXPECT_NE(child->document(), documents_[1].get());
            EXPECT_NE(child->document(), documents_[3].get());
        }
        // The last item selected and closed: the new last one is selected.
        clickRow(dialog, 2, false);
        click(dialog, CWindowsDlg::ID_CLOSE_WINDOWS);
        QApplication::processEvents();
        EXPECT_EQ(items(dialog), (std::vector<std::string>{"p1", "p3 *"}));
        clickRow(dialog, 0, true);
        click(dialog, CWindowsDlg::ID_CLOSE_WINDOWS);
        QApplication::processEvents();
        EXPECT_TRUE(items(dialog).empty());
        EXPECT_FALSE(enabled(dialog, platform::ui::ID_OK));
        EXPECT_FALSE(enabled(dialog, CWindowsDlg::ID_SAVE));
        EXPECT_FALSE(enabled(dialog, CWindowsDlg::ID_CLOSE_WINDOWS));
        EXPECT_TRUE(enabled(dialog, platform::ui::ID_CANCEL));
    }));
    EXPECT_TRUE(frame_->childFrames().empty());
}

// Eleven windows: the recent list keeps ten, the oldest dropped, the newest
// carrying 33805 and the one after it 33806; the Windows dialog still lists
// all eleven.
TEST_F(WindowsDlgTest, EleventhWindowDropsTheOldestRecentEntry) {
    std::vector<std::string> names;
    for (int i = 1; i <= 11; ++i) names.push_back("pic " + std::to_string(i < 10 ? 0 : 1) + std::to_string(i % 10));
    open(names);
    const auto& recent = frame_->documentLists().menuList();
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front()->name, "pic 11");
    EXPECT_EQ(recent.front()->command_id, FIRST_DOCUMENT_ID);
    EXPECT_EQ((*std::next(recent.begin()))->name, "pic 10");
    EXPECT_EQ((*std::next(recent.begin()))->command_id, FIRST_DOCUMENT_ID + 1);
    EXPECT_EQ(recent.back()->name, "pic 02");
    EXPECT_EQ(recent.back()->command_id, FIRST_DOCUMENT_ID + 9);
    ASSERT_NO_FATAL_FAILURE(chooseWindows([&](CWindowsDlg* dialog) {
        const std::vector<std::string> listed = items(dialog);
        ASSERT_EQ(listed.size(), 11u);
        EXPECT_EQ(listed.front(), "pic 01");
        EXPECT_EQ(listed.back(), "pic 11 *");
    }));
}

// The active window's item is found through its document: a picture whose
// own name changed after it was listed (a foreign picture's title becomes
// "?") is still the selected one.
TEST_F(WindowsDlgTest, ActiveItemFollowsTheDocumentNotItsNewName) {
    open({"a.png", "b.png"});
    documents_[1]->setTitle("?");
    CWindowsDlg windows(nullptr, 0, frame_.get());
    uitest::whenModal([&](QWidget*) {
        EXPECT_EQ(items(&windows), (std::vector<std::string>{"a.png", "b.png *"}));
        windows.command(platform::ui::ID_CANCEL);
    });
    EXPECT_EQ(windows.DoModal(), platform::ui::ID_CANCEL);
}

// A window whose close is cancelled (its save question answered Cancel)
// stays open and listed; the others of the selection close.
TEST_F(WindowsDlgTest, AWindowThatStaysOpenStaysListed) {
    open({"keep", "lose"});
    documents_[0]->closes = false;
    ASSERT_NO_FATAL_FAILURE(chooseWindows([&](CWindowsDlg* dialog) {
        clickRow(dialog, 0, false);
        clickRow(dialog, 1, true);
        click(dialog, CWindowsDlg::ID_CLOSE_WINDOWS);
        QApplication::processEvents();
        EXPECT_EQ(items(dialog), (std::vector<std::string>{"keep *"}));
    }));
    ASSERT_EQ(frame_->childFrames().size(), 1u);
    EXPECT_EQ(frame_->childFrames().front()->document(), documents_[0].get());
}
