// The mask window's bars on their own: the lens bar (id 354) on template
// 353 with its "Update" and "Cancel" at their places, both running the
// window's closer when there is no scene to write; a bar that may not be
// made; the caption bar (id 361) whose static 2080 a caption control takes
// over, showing "Mask" in a 13-point font in the active caption's colours;
// a drag on the caption moving the window it was given by the mouse's
// movement, and a drag with the other button moving nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "app/lenses/lens_bar.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"

namespace {

using app::lenses::CCaptionStatic;
using app::lenses::CLensBar;
using app::lenses::CMaskCaptionBar;

QRect pixelsOf(int x, int y, int w, int h) {
    const platform::ui::DialogRect r = platform::ui::toPixels(platform::ui::DialogRect{x, y, w, h});
    return QRect(r.x, r.y, r.width, r.height);
}

// A mouse event of the button at the global point, sent to the widget.
void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint global) {
    const QPoint local = widget->mapFromGlobal(global);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(local), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(LensBarTest, TheLensBarHoldsUpdateAndCancelOnTemplate353) {
    QMainWindow window;
    auto* bar = new CLensBar;
    ASSERT_TRUE(bar->Create(&window));
    window.addDockWidget(Qt::BottomDockWidgetArea, bar);
    EXPECT_EQ(platform::ui::controlId(bar), app::lenses::ID_LENS_BAR);
    EXPECT_EQ(app::lenses::ID_LENS_BAR, 354);
    EXPECT_EQ(bar->height(), platform::ui::unitsToPixelsY(12));
    ASSERT_NE(bar->widget(), nullptr);
    EXPECT_EQ(bar->widget()->minimumWidth(), platform::ui::unitsToPixelsX(155));
    QPushButton* update = bar->button(2126);
    QPushButton* cancel = bar->button(2);
    ASSERT_NE(update, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(update->text(), "Update");
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_TRUE(update->isDefault());
    EXPECT_FALSE(cancel->isDefault());
    EXPECT_EQ(update->geometry(), pixelsOf(78, 1, 36, 10));
    EXPECT_EQ(cancel->geometry(), pixelsOf(117, 1, 36, 10));

    // Without a scene both buttons only close the window.
    int closed = 0;
    bar->setCloser([&closed] { ++closed; });
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    QTest::mouseClick(update, Qt::LeftButton);
    EXPECT_EQ(closed, 2);

    // A bar that may not be made makes nothing.
    CLensBar::refuseCreation(true);
    CLensBar refused;
    EXPECT_FALSE(refused.Create(nullptr));
    CLensBar::refuseCreation(false);
    EXPECT_EQ(refused.widget(), nullptr);
    EXPECT_EQ(refused.button(2126), nullptr);
}

TEST(LensBarTest, TheCaptionShowsMaskAndItsDragMovesTheWindow) {
    QWidget target;
    target.setGeometry(100, 80, 200, 150);
    QMainWindow window;
    auto* bar = new CMaskCaptionBar;
    ASSERT_TRUE(bar->Create(&window, &target));
    window.addDockWidget(Qt::TopDockWidgetArea, bar);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(platform::ui::controlId(bar), 361);
    CCaptionStatic* caption = bar->caption();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(platform::ui::findControl(bar->widget(), 2080), caption) << "the caption took the static's id";
    EXPECT_EQ(caption->text(), "Mask");
    EXPECT_EQ(caption->font().pointSize(), 13);
    EXPECT_EQ(caption->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(caption->palette().color(QPalette::WindowText),
              QApplication::palette().color(QPalette::Active, QPalette::HighlightedText));
    EXPECT_EQ(caption->width(), platform::ui::unitsToPixelsX(155));
    EXPECT_GE(bar->height(), platform::ui::unitsToPixelsY(8));
    EXPECT_EQ(caption->target(), &target);

    // A left drag moves the window by the mouse's movement, step by step.
    const QPoint start = caption->mapToGlobal(caption->rect().center());
    sendMouse(caption, QEvent::MouseButtonPress, Qt::LeftButton, start);
    sendMouse(caption, QEvent::MouseMove, Qt::LeftButton, start + QPoint(15, 4));
    EXPECT_EQ(target.pos(), QPoint(115, 84));
    sendMouse(caption, QEvent::MouseMove, Qt::LeftButton, start + QPoint(-5, 24));
    EXPECT_EQ(target.pos(), QPoint(95, 104));
    sendMouse(caption, QEvent::MouseButtonRelease, Qt::LeftButton, start + QPoint(-5, 24));
    // Released, the mouse moves nothing; a right drag moves nothing.
    sendMouse(caption, QEvent::MouseMove, Qt::LeftButton, start + QPoint(40, 40));
    EXPECT_EQ(target.pos(), QPoint(95, 104));
    sendMouse(caption, QEvent::MouseButtonPress, Qt::RightButton, start);
    sendMouse(caption, QEvent::MouseMove, Qt::RightButton, start + QPoint(30, 30));
    sendMouse(caption, QEvent::MouseButtonRelease, Qt::RightButton, start + QPoint(30, 30));
    EXPECT_EQ(target.pos(), QPoint(95, 104));
}

}  // namespace
