// Help > About as a person meets it in the running program: the movie
// maker's about box over the editor with the user's name; the first drag
// of the box plays the credits, a second only moves it; Close ends it.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "moviemaker/controls/state_bitmap_button.h"
#include "moviemaker/dialogs/about_dlg.h"
#include "support/ui/program_test.h"

namespace {

class ZephyraAboutWalkTest : public uitest::WholeProgramTest {
protected:
    // A left-button drag on the box's background, as the mouse gives it.
    static void dragBox(QWidget* box, QPoint from, QPoint by) {
        const QPoint global = box->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &press);
        QMouseEvent move(QEvent::MouseMove, from + by, global + by, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, box->mapFromGlobal(global + by), global + by,
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &release);
    }
};

TEST_F(ZephyraAboutWalkTest, HelpAboutShowsTheMovieMakersBoxAndOnlyItsFirstDragPlaysTheCredits) {
    ASSERT_TRUE(startProgram());
    bool answered = false;
    expectModal("the about box", [&](QWidget* modal) {
        auto* box = dynamic_cast<CAboutDlg*>(modal);
        ASSERT_NE(box, nullptr) << modal->metaObject()->className();
        EXPECT_EQ(box->size(), QSize(504, 530));
        EXPECT_FALSE(box->CreditsRunning());
        const QPoint start = box->pos();
        dragBox(box, QPoint(20, 60), QPoint(0, 0));
        EXPECT_TRUE(box->CreditsRunning());
        for (int step = 0; step < CAboutDlg::CREDITS_STEPS; ++step) box->OnCreditsTimer();
        EXPECT_TRUE(box->CreditsShown());
        dragBox(box, QPoint(20, 60), QPoint(30, 15));
        EXPECT_EQ(box->pos(), start + QPoint(30, 15));
        EXPECT_FALSE(box->CreditsRunning());
        EXPECT_EQ(box->CreditsY(), 60);
        QWidget* close = box->control(CAboutDlg::ID_CLOSE);
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        answered = true;
    });
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Help"), QStringLiteral("&About Glimmora TW...")}));
    settle();
    EXPECT_TRUE(answered);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
