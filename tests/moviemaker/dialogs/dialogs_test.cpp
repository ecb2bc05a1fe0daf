// The movie maker's bubble, start dialog and about box: the bubble's shape
// and pictures over its ticks, the start dialog's buttons and choices, the
// about box's drag and credits, and the grabs of both dialogs.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QtTest/QtTest>

#include <filesystem>
#include <fstream>

#include "moviemaker/controls/state_bitmap_button.h"
#include "moviemaker/dialogs/about_dlg.h"
#include "moviemaker/dialogs/splash_dlg.h"
#include "moviemaker/dialogs/usher_dlg.h"
#include "moviemaker/entry/zephyra_module.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_box.h"
#include "support/ui/ui_test.h"
#include "support/data_home.h"

namespace {

// Clicks the bitmap button id of window as the mouse does.
inline void clickButton(QWidget* window, int id) {
    QWidget* button = platform::ui::findControl(window, id);
    // A failed ASSERT leaves only this helper, so the calling test goes on after it.
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
}

// The resource scope has to be alive while the bitmap is loaded. Both this and grabOf convert to
// RGB32, so images compared with == have the same pixel format.
QImage bitmapOf(int id) {
    ZephyraResources scope;
    return platform::ui::loadBitmap(id).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage grabOf(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A press, moves and a release of the left button at points of window, as
// the mouse gives them (global positions follow the window as it moves).
void dragOn(QWidget* window, QPoint from, QPoint to) {
    // The screen position is taken once, before the press, because a handler may move the window
    // during the drag. Local points are then worked out anew for each event: from (120, 85) to
    // (130, 80) the screen point shifts by (10, -5), and once the window has followed, the release
    // is at local (120, 85) again.
    const QPoint global = window->mapToGlobal(from);
    QMouseEvent press(QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    const QPoint moved = global + (to - from);
    // A move carries no button of its own, only the left one as held; the release below is the
    // reverse, naming the left button with none held any more.
    QMouseEvent move(QEvent::MouseMove, window->mapFromGlobal(moved), moved, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, window->mapFromGlobal(moved), moved, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
}

// A border of one colour around a shape of several colours with a hole of
// the border's colour: the region is every pixel that is not the border's.
TEST(RegionFromBitmapTest, TheRegionOfABorderedBitmapIsItsInside) {
    QImage fixture(14, 9, QImage::Format_RGB32);
    const QRgb border = qRgb(255, 0, 255);
    fixture.fill(border);
    // The edges are uneven on purpose of the check: rows 3 and 6 start at x 3 instead of 2, and
    // row 7 ends at x 10 instead of 11. Odd columns are dark blue-grey and even ones black, so the
    // shape has two colours of its own.
    for (int y = 1; y < 8; ++y)
        for (int x = 2 + (y % 3 == 0); x < 12 - (y == 7); ++x)
            fixture.setPixel(x, y, x % 2 ? qRgb(10, 20, 30) : qRgb(0, 0, 0));
    fixture.setPixel(6, 4, border);
    fixture.setPixel(7, 4, border);
    // The expected region is gathered pixel by pixel, and the exclusive or of two regions is empty
    // exactly when they are equal.
    QRegion inside;
    for (int y = 0; y < fixture.height(); ++y)
        for (int x = 0; x < fixture.width(); ++x)
            if (fixture.pixel(x, y) != border) inside += QRect(x, y, 1, 1);
    const QPixmap bitmap = QPixmap::fromImage(fixture);
    EXPECT_TRUE((RegionFromBitmap(bitmap) ^ inside).isEmpty());
    // The colour given, as 0x00BBGGRR: black is taken out of the shape.
    QRegion without_black;
    // With a colour given, the border and the hole belong to the region, and only the black
    // columns drop out.
    for (int y = 0; y < fixture.height(); ++y)
        for (int x = 0; x < fixture.width(); ++x)
            if (fixture.pixel(x, y) != qRgb(0, 0, 0)) without_black += QRect(x, y, 1, 1);
    EXPECT_TRUE((RegionFromBitmap(bitmap, 0x00000000u) ^ without_black).isEmpty());
    QImage blue(3, 2, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 200));
    blue.setPixel(1, 0, qRgb(1, 2, 3));
    // 0xC8 is 200 and stands in the blue byte, so it matches the fill and leaves the single pixel
    // at (1, 0). Read in the order red, green, blue it would match nothing and all six pixels
    // would stay.
    EXPECT_TRUE((RegionFromBitmap(QPixmap::fromImage(blue), 0x00C80000u) ^ QRegion(1, 0, 1, 1)).isEmpty());
    EXPECT_TRUE(RegionFromBitmap(QPixmap()).isEmpty());
}

TEST(UsherDlgTest, TheBubblesShapePicturesOverNineTicksAndItsFlag) {
    CUsherDlg bubble(QStringLiteral("A tip"));
    bubble.showModeless();
    EXPECT_EQ(bubble.size(), QSize(250, 96));
    {
        ZephyraResources scope;
        const QRegion shape = RegionFromBitmap(platform::ui::loadBitmap(CUsherDlg::IDB_SHAPE));
        EXPECT_TRUE((bubble.mask() ^ shape).isEmpty());
        // Row 95 is the last of the 96, so this is the bottom left corner, cut away by the mask.
        EXPECT_FALSE(shape.contains(QPoint(0, 95)));
        EXPECT_TRUE(shape.contains(QPoint(120, 40)));
    }
    EXPECT_TRUE(bubble.Timer().isActive());
    EXPECT_EQ(bubble.Timer().interval(), 400);
    auto* picture = bubble.controlAs<QLabel>(CUsherDlg::ID_PICTURE);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pos(), QPoint(0, 0));
    EXPECT_EQ(bubble.control(CUsherDlg::ID_FLAG)->pos(), QPoint(59, 75));
    EXPECT_EQ(bubble.control(CUsherDlg::ID_CLOSE)->pos(), QPoint(218, 57));
    EXPECT_EQ(bubble.control(CUsherDlg::ID_TEXT)->geometry(), QRect(60, 15, 160, 65));
    EXPECT_EQ(bubble.ShownPicture(), 4193);
    // Phase 0 keeps the picture; then 1 to 8 show their pictures.
    const int after_tick[9] = {4193, 4193, 4194, 4195, 4203, 4193, 4194, 4195, 4203};
    for (int tick = 0; tick < 9; ++tick) {
        EXPECT_EQ(bubble.Phase(), tick);
        // The tick is called by hand, so the test need not wait 400 ms for each picture.
        bubble.OnTimer(CUsherDlg::TIMER_ID);
        EXPECT_EQ(bubble.ShownPicture(), after_tick[tick]) << "tick " << tick;
        EXPECT_EQ(picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32), bitmapOf(after_tick[tick]));
    }
    // The ninth tick, in phase 8, wraps round to 0. A tick with another timer's number then leaves
    // the phase alone.
    EXPECT_EQ(bubble.Phase(), 0);
    bubble.OnTimer(7);
    EXPECT_EQ(bubble.Phase(), 0);

    QWidget* flag = bubble.control(CUsherDlg::ID_FLAG);
    EXPECT_EQ(bubble.ShownFlag(), CUsherDlg::IDB_FLAG_CLEARED);
    QTest::mouseClick(flag, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(bubble.DontShowAgain());
    EXPECT_EQ(static_cast<QLabel*>(flag)->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
              bitmapOf(CUsherDlg::IDB_FLAG_SET));
    QTest::mouseClick(flag, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(bubble.DontShowAgain());
    // A press elsewhere drags the bubble.
    const QPoint before = bubble.pos();
    // The press is away from the flag and the close button, which take clicks of their own.
    dragOn(&bubble, QPoint(120, 85), QPoint(130, 80));
    EXPECT_EQ(bubble.pos(), before + QPoint(10, -5));
    clickButton(&bubble, CUsherDlg::ID_CLOSE);
    EXPECT_FALSE(bubble.Timer().isActive());
    EXPECT_EQ(bubble.result(), platform::ui::ID_OK);
}

// GoogleTest builds a new fixture for each test, so each starts with its own data home, in place
// before the dialog looks for an interrupted project.
class SplashDlgTest : public ::testing::Test {
protected:
    DataHomeForTest home_;
};

TEST_F(SplashDlgTest, WithoutTheInterruptedProjectReopenShowsItsDisabledImageAndIgnoresTheMouse) {
    CSplashDlg dialog;
    dialog.showModeless();
    EXPECT_EQ(dialog.size(), QSize(500, 430));
    auto* reopen = static_cast<CStateBitmapButton*>(dialog.control(CSplashDlg::ID_REOPEN));
    ASSERT_NE(reopen, nullptr);
    EXPECT_EQ(reopen->pos(), QPoint(255, 297));
    EXPECT_EQ(dialog.control(CSplashDlg::ID_NEW)->pos(), QPoint(104, 297));
    EXPECT_EQ(dialog.control(CSplashDlg::ID_QUIT)->pos(), QPoint(434, 405));
    EXPECT_EQ(dialog.control(CSplashDlg::ID_VERSION)->pos(), QPoint(416, 270));
    EXPECT_EQ(static_cast<CLabelStatic*>(dialog.control(CSplashDlg::ID_VERSION))->text(),
              QStringLiteral("Version 1.01"));
    EXPECT_EQ(reopen->viewState(), 3);
    const QImage disabled = bitmapOf(4106);
    // Only the area of the bitmap is compared, since the widget may be larger than its picture.
    EXPECT_EQ(grabOf(reopen).copy(0, 0, disabled.width(), disabled.height()), disabled);
    QTest::mouseClick(reopen, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(dialog.Choice(), CSplashDlg::CHOICE_NONE);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(&dialog), "start_dialog", 0));
}

TEST_F(SplashDlgTest, EachButtonGivesItsChoiceAndEndCode) {
    const std::string path = CSplashDlg::InterruptedProjectPath();
    EXPECT_EQ(path, home_.path() + "/Tallowin/MyMovieProject.zqy");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the file is on disk before a
    // dialog is built. One byte is enough for Reopen to be enabled.
    std::ofstream(path) << "x";
    struct Case {
        int button, choice, code;
    } cases[] = {{CSplashDlg::ID_REOPEN, 1, platform::ui::ID_OK},
                 {CSplashDlg::ID_NEW, 0, platform::ui::ID_CANCEL},
                 {CSplashDlg::ID_QUIT, 2, platform::ui::ID_CANCEL}};
    for (const Case& c : cases) {
        CSplashDlg dialog;
        // The callback is set before runModal, which does not return until the dialog ends; the
        // click that ends it has to come from inside.
        uitest::whenModal([&](QWidget* modal) {
            EXPECT_EQ(static_cast<CStateBitmapButton*>(platform::ui::findControl(modal, c.button))->viewState(), 0);
            clickButton(modal, c.button);
        });
        EXPECT_EQ(dialog.runModal(), c.code) << c.button;
        EXPECT_EQ(dialog.Choice(), c.choice) << c.button;
    }
    CSplashDlg dialog;
    dialog.showModeless();
    // The project file still exists here, so Reopen would be enabled; EnableButtons(false)
    // overrides that.
    dialog.EnableButtons(false);
    for (int id : {CSplashDlg::ID_NEW, CSplashDlg::ID_REOPEN, CSplashDlg::ID_QUIT})
        EXPECT_EQ(static_cast<CStateBitmapButton*>(dialog.control(id))->viewState(), 3);
}

TEST(AboutDlgTest, TheFirstDragPlaysTheCreditsASecondOnlyDrags) {
    CAboutDlg box(QStringLiteral("A User"));
    box.showModeless();
    EXPECT_EQ(box.size(), QSize(504, 530));
    EXPECT_EQ(static_cast<CLabelStatic*>(box.control(CAboutDlg::ID_USER_NAME))->text(), QStringLiteral("A User"));
    EXPECT_EQ(box.control(CAboutDlg::ID_USER_NAME)->pos(), QPoint(348, 21));
    EXPECT_EQ(box.control(CAboutDlg::ID_CLOSE)->pos(), QPoint(405, 463));
    EXPECT_EQ(box.control(CAboutDlg::ID_LICENCE)->pos(), QPoint(329, 492));
    QWidget* credits = box.control(CAboutDlg::ID_CREDITS);
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(credits->pos(), QPoint(0, 109));
    EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(&box), "about_box", 0));
    const QImage quiet = grabOf(credits);
    EXPECT_EQ(quiet, bitmapOf(CAboutDlg::IDB_CREDITS));

    // Start and end are the same point: a press, a move and a release without any distance are
    // enough to start the credits.
    dragOn(&box, QPoint(20, 60), QPoint(20, 60));
    EXPECT_TRUE(box.CreditsRunning());
    EXPECT_EQ(box.CreditsTimer().interval(), 100);
    EXPECT_EQ(box.CreditsY(), 240);
    // At 240 the lines start below the clip; they come into sight as they rise.
    EXPECT_EQ(grabOf(credits), quiet);
    // Each tick raises the lines by 3 pixels, so 60 ticks bring them from 240 to 60, where they
    // stop. By step 10, at 210, the first of them is in sight.
    for (int step = 1; step <= 60; ++step) {
        box.OnCreditsTimer();
        EXPECT_EQ(box.CreditsY(), 240 - 3 * step);
        if (step == 10) {
            EXPECT_NE(grabOf(credits), quiet);
        }
    }
    EXPECT_FALSE(box.CreditsRunning());
    EXPECT_TRUE(box.CreditsShown());
    EXPECT_EQ(box.CreditsY(), 60);
    const QImage shown = grabOf(credits);
    EXPECT_NE(shown, quiet);
    // Below the clip (5 pixels above the bottom) nothing is drawn.
    EXPECT_EQ(shown.copy(0, shown.height() - 5, shown.width(), 5), quiet.copy(0, quiet.height() - 5, quiet.width(), 5));

    const QPoint before = box.pos();
    // Once the credits have been shown, a drag moves the box by (25, 10) and does not start them
    // again.
    dragOn(&box, QPoint(20, 60), QPoint(45, 70));
    EXPECT_EQ(box.pos(), before + QPoint(25, 10));
    EXPECT_FALSE(box.CreditsRunning());
    EXPECT_EQ(box.CreditsY(), 60);
    // A late tick after the end must not push the lines past their resting place at 60.
    box.OnCreditsTimer();
    EXPECT_EQ(box.CreditsY(), 60);
}

TEST(AboutDlgTest, AMissingLicenceShowsItsMessageAndCloseAnswersOk) {
    std::vector<QString> messages;
    // The hook holds a reference to messages, so it has to be taken out before that vector goes
    // out of scope. It answers at once, which lets the callback below go on from the licence
    // button to the close button.
    platform::ui::setMessageBoxHook([&](const platform::ui::MessageBoxCall& call) {
        messages.push_back(call.text);
        return platform::ui::MESSAGE_ANSWER_OK;
    });
    // The path is set on the class and not on one box, so it outlives this box and is set back at
    // the end.
    CAboutDlg::SetLicencePath("/nonexistent/License.txt");
    CAboutDlg box(QStringLiteral("A User"));
    uitest::whenModal([](QWidget* modal) {
        clickButton(modal, CAboutDlg::ID_LICENCE);
        clickButton(modal, CAboutDlg::ID_CLOSE);
    });
    EXPECT_EQ(box.runModal(), platform::ui::ID_OK);
    platform::ui::setMessageBoxHook(nullptr);
    CAboutDlg::SetLicencePath("");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("The licence text cannot be found."));
}

}  // namespace
