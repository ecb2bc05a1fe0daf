#include <gtest/gtest.h>

#include <QtTest/QtTest>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "moviemaker/controls/state_bitmap_button.h"
#include "moviemaker/dialogs/about_dlg.h"
#include "moviemaker/dialogs/splash_dlg.h"
#include "moviemaker/entry/client_exports.h"
#include "moviemaker/entry/zephyra_module.h"
#include "moviemaker/records/host_services.h"
#include "platform/ui/documents.h"
#include "platform/ui/message_box.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/resources.h"
#include "support/ui/ui_test.h"
#include "support/data_home.h"

namespace {

// Clicks the bitmap button id of window as the mouse does.
inline void clickButton(QWidget* window, int id) {
    QWidget* button = platform::ui::findControl(window, id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
}

const char* const BUSY_TEXT =
    "ZEPHYRA! has already been launched.\nTo open an exist ZEPHYRA! project, please use Open Project command in File "
    "menu.";

// The library's strings are its own, whatever the program's table holds
// under the same numbers; a bare file name for the interrupted project.
TEST(ClientExportsTest, LibraryStringsStayTheLibrarysBesideTheProgramsOwn) {
    ASSERT_NE(g_hLibResource, platform::ui::PROGRAM_MODULE);
    platform::ui::addStrings({{603, "the program's 603"}, {621, "the program's 621"}});
    EXPECT_STREQ(GetInterruptedFileName(), "MyMovieProject.zqy");
    EXPECT_EQ(std::strchr(GetInterruptedFileName(), '/'), nullptr);
    EXPECT_STREQ(GetClientHelpFileName(), "ZEPHYRAHELP.HLP");
    EXPECT_STREQ(platform::ui::findString(603), "the program's 603");
    EXPECT_EQ(platform::ui::currentModule(), platform::ui::PROGRAM_MODULE);
    {
        ZephyraResources scope;
        EXPECT_EQ(platform::ui::loadString(1010), QString::fromUtf8(BUSY_TEXT));
    }
    platform::ui::addStrings({{603, ""}, {621, ""}});
}

// The host's object goes in and comes back unchanged, then is forgotten;
// the start's answers given unseen, the template and the splash.
TEST(ClientExportsTest, BackDoorAndTheUnseenAnswers) {
    HOST_SERVICES host{};
    EXPECT_EQ(OpenBackDoor(&host), &host);
    EXPECT_EQ(g_pBackDoor, &host);
    EXPECT_EQ(CloseBackDoor(), &host);
    EXPECT_EQ(g_pBackDoor, nullptr);
    EXPECT_EQ(CloseBackDoor(), nullptr);

    EXPECT_EQ(g_pSplashDlg, nullptr);
    EXPECT_EQ(DestroyClientSplashDlg(), -1);
    SetClientSplashAnswer(CLIENT_START_NEW);
    EXPECT_EQ(RunClientSplashDialog(0), CLIENT_START_NEW);
    EXPECT_EQ(RunClientSplashDialog(1), 1);
    SetClientSplashAnswer(CLIENT_START_QUIT);
    EXPECT_EQ(RunClientSplashDialog(0), CLIENT_START_QUIT);
    ResetClientSplashAnswer();
    EXPECT_EQ(DestroyClientSplashDlg(), -1);
    // The project template: one document at a time, ".zqy".
    std::unique_ptr<platform::ui::DocumentTemplate> made(CreateClientDocTemplate());
    ASSERT_NE(dynamic_cast<platform::ui::SingleDocumentTemplate*>(made.get()), nullptr);
    EXPECT_TRUE(made->matches("a/B.ZQY"));
    EXPECT_FALSE(made->matches("a/b.png"));
    WriteClientPreference();
}

// The about box is the movie maker's own, over the frame, with the user
// name; its close answers OK.
TEST(ClientExportsTest, AboutBoxShowsTheUserName) {
    for (const char* user : {"A User", ""}) {
        QString shown;
        uitest::whenModal([&](QWidget* modal) {
            EXPECT_NE(dynamic_cast<CAboutDlg*>(modal), nullptr);
            shown = static_cast<CLabelStatic*>(platform::ui::findControl(modal, CAboutDlg::ID_USER_NAME))->text();
            clickButton(modal, CAboutDlg::ID_CLOSE);
        });
        EXPECT_EQ(ShowClientAboutDlg("Ver 2", user, "A Company"), platform::ui::ID_OK);
        EXPECT_EQ(shown, QString::fromUtf8(user));
    }
}

// Asked with the start dialog: the splash shows with its buttons disabled
// under the question; Quit answers 2 and leaves no splash, New answers 0
// and leaves the splash until it is destroyed; flag 1 shows the splash
// alone and answers 1.
TEST(ClientExportsTest, TheStartDialogOverTheSplash) {
    DataHomeForTest home;
    SetClientSplashAnswer(CLIENT_START_ASK);
    struct Case {
        int button, answer;
        bool splash_left;
    } cases[] = {{CSplashDlg::ID_QUIT, CLIENT_START_QUIT, false}, {CSplashDlg::ID_NEW, CLIENT_START_NEW, true}};
    for (const Case& c : cases) {
        bool covered = false;
        uitest::whenModal([&](QWidget* modal) {
            auto* splash = dynamic_cast<CSplashDlg*>(g_pSplashDlg);
            ASSERT_NE(splash, nullptr);
            EXPECT_TRUE(splash->isVisible());
            EXPECT_EQ(static_cast<CStateBitmapButton*>(splash->control(CSplashDlg::ID_NEW))->viewState(), 3);
            covered = modal != splash && modal->geometry() == splash->geometry();
            clickButton(modal, c.button);
        });
        EXPECT_EQ(RunClientSplashDialog(0), c.answer);
        EXPECT_TRUE(covered);
        EXPECT_EQ(g_pSplashDlg != nullptr, c.splash_left) << c.button;
    }
    EXPECT_EQ(DestroyClientSplashDlg(), -1);
    EXPECT_EQ(g_pSplashDlg, nullptr);
    EXPECT_EQ(RunClientSplashDialog(1), 1);
    ASSERT_NE(g_pSplashDlg, nullptr);
    EXPECT_TRUE(g_pSplashDlg->isVisible());
    EXPECT_EQ(DestroyClientSplashDlg(), -1);
    ResetClientSplashAnswer();
}

// The frame the program sets is the movie maker's; Quit closes it, and a
// frame that is gone is no longer answered.
TEST(ClientExportsTest, FrameIsTheProgramsUntilItGoes) {
    EXPECT_EQ(GetClientFrmPtr(), nullptr);
    QuitFromClient();
    SetIsOpenedViaClientMenu(1);
    auto frame = std::make_unique<QWidget>();
    frame->show();
    SetClientFrame(frame.get());
    EXPECT_EQ(GetClientFrmPtr(), frame.get());
    SetIsOpenedViaClientMenu(1);
    QuitFromClient();
    EXPECT_FALSE(frame->isVisible());
    frame.reset();
    EXPECT_EQ(GetClientFrmPtr(), nullptr);
    EXPECT_EQ(g_pClientFrame, nullptr);
}

// Message 1010 once per call, in an OK box, with the library's text; the
// answer is always 1. Once through the hook, once as a real box answered.
TEST(ClientExportsTest, SiteBusyShowsTheBusyMessageOncePerCall) {
    std::vector<platform::ui::MessageBoxCall> calls;
    platform::ui::setMessageBoxHook([&](const platform::ui::MessageBoxCall& call) {
        calls.push_back(call);
        return platform::ui::MESSAGE_ANSWER_OK;
    });
    platform::ui::addStrings({{1010, "the program's 1010"}});
    EXPECT_EQ(IsClientSiteBusy(), 1);
    EXPECT_EQ(IsClientSiteBusy(), 1);
    platform::ui::setMessageBoxHook(nullptr);
    platform::ui::addStrings({{1010, ""}});
    ASSERT_EQ(calls.size(), 2u);
    for (const platform::ui::MessageBoxCall& call : calls) {
        EXPECT_EQ(call.text, QString::fromUtf8(BUSY_TEXT));
        EXPECT_EQ(call.buttons, platform::ui::MessageButtons::Ok);
        EXPECT_EQ(call.module, g_hLibResource);
    }
    EXPECT_EQ(platform::ui::currentModule(), platform::ui::PROGRAM_MODULE);

    int boxes = 0;
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        ++boxes;
        shown = box->text();
        ASSERT_EQ(box->buttons().size(), 1);
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(IsClientSiteBusy(), 1);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(shown, QString::fromUtf8(BUSY_TEXT));
}

}  // namespace
