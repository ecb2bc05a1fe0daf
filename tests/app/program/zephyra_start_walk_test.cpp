// The program's own start as a person meets it: the start dialog over the
// splash, New clicked, the movie maker's frame on its gallery page with the
// editor hidden; File > Exit in the frame ends the program and keeps the
// project; the next start's Reopen (enabled now) opens it again; Quit ends
// the start-up with no window left.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "moviemaker/controls/state_bitmap_button.h"
#include "moviemaker/dialogs/about_dlg.h"
#include "moviemaker/dialogs/splash_dlg.h"
#include "moviemaker/preferences/preference_sheet.h"
#include "moviemaker/entry/client_exports.h"
#include "moviemaker/frame/zephyra_frame.h"
#include "support/ui/program_test.h"

namespace {

class ZephyraStartWalkTest : public uitest::WholeProgramTest {
protected:
    void SetUp() override { ::unsetenv("GLIMMORA_START_ANSWER"); }
    void TearDown() override {
        uitest::WholeProgramTest::TearDown();
        ::setenv("GLIMMORA_START_ANSWER", "editor", 1);
    }
    // The start dialog answered with the mouse on its button id; *reopen:
    // whether its Reopen button was enabled.
    void expectStartDialog(int button, bool* reopen = nullptr) {
        expectModal("the start dialog", [button, reopen](QWidget* modal) {
            auto* dialog = dynamic_cast<CSplashDlg*>(modal);
            ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
            // Over the splash, which shows below it.
            ASSERT_NE(g_pSplashDlg, nullptr);
            EXPECT_TRUE(g_pSplashDlg->isVisible());
            auto* reopen_button = dynamic_cast<CStateBitmapButton*>(dialog->control(CSplashDlg::ID_REOPEN));
            ASSERT_NE(reopen_button, nullptr);
            if (reopen) *reopen = reopen_button->viewState() != 3;
            QWidget* chosen = dialog->control(button);
            ASSERT_NE(chosen, nullptr);
            QTest::mouseClick(chosen, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        });
    }
    CZephyraFrame* zephyraFrame() const { return dynamic_cast<CZephyraFrame*>(GetClientFrmPtr()); }
    std::string interrupted() const { return home_.folderOf("XDG_DATA_HOME") + "/Tallowin/MyMovieProject.zqy"; }
    // The program's loop as main() runs it, act done first inside it.
    int runUntilTheEnd(std::function<void()> act) {
        QTimer::singleShot(0, zephyraFrame(), std::move(act));
        QTimer stuck;
        stuck.setSingleShot(true);
        QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        stuck.start(60000);
        const int code = program()->exec();
        stuck.stop();
        return code;
    }
};

TEST_F(ZephyraStartWalkTest, NewThenExitThenReopenFromTheStartDialog) {
    bool reopen = true;
    expectStartDialog(CSplashDlg::ID_NEW, &reopen);
    ASSERT_TRUE(startProgram());
    EXPECT_FALSE(reopen) << "Reopen is enabled without an interrupted project";
    CZephyraFrame* frame = zephyraFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(g_pSplashDlg, nullptr);
    EXPECT_FALSE(this->frame()->isVisible()) << "the editor's frame shows";
    EXPECT_EQ(frame->GetViewManager()->currentPage(), 0);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("ZEPHYRA!"));
    menu_window_ = frame;
    // The frame's Help > About Zephyra and File > Preference... reach their
    // dialogs over the frame.
    bool about = false, sheet = false;
    expectModal("the about box", [&about](QWidget* modal) {
        auto* box = dynamic_cast<CAboutDlg*>(modal);
        ASSERT_NE(box, nullptr) << modal->metaObject()->className();
        about = true;
        QTest::mouseClick(box->control(CAboutDlg::ID_CLOSE), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    });
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Help"), QStringLiteral("&About Zephyra...")}));
    settle();
    EXPECT_TRUE(about);
    expectModal("the preference sheet", [&sheet](QWidget* modal) {
        auto* dialog = dynamic_cast<moviemaker::CPreferenceSheet*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        sheet = true;
        dialog->reject();
    });
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Preference...")}));
    settle();
    EXPECT_TRUE(sheet);
    bool chosen = false;
    const int code = runUntilTheEnd(
        [this, &chosen] { chosen = static_cast<bool>(chooseMenu({QStringLiteral("&File"), QStringLiteral("E&xit")})); });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(code, 0) << "the program did not end after Exit";
    EXPECT_FALSE(program()->isRunning());
    EXPECT_TRUE(modalsAsExpected());
    EXPECT_TRUE(fileExists(interrupted()));
    EXPECT_EQ(readFileBytes(interrupted()).size(), 15u);
    shutDownProgram();

    expectStartDialog(CSplashDlg::ID_REOPEN, &reopen);
    ASSERT_TRUE(startProgram());
    EXPECT_TRUE(reopen) << "Reopen is greyed with an interrupted project";
    frame = zephyraFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetDocument(), nullptr);
    EXPECT_EQ(frame->GetDocument()->pathName(), interrupted());
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(ZephyraStartWalkTest, QuitEndsTheStartUpWithNoWindowLeft) {
    expectStartDialog(CSplashDlg::ID_QUIT);
    EXPECT_FALSE(startProgram());
    EXPECT_EQ(g_pSplashDlg, nullptr);
    EXPECT_EQ(GetClientFrmPtr(), nullptr);
    EXPECT_TRUE(modalsAsExpected());
    for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
}

}  // namespace
