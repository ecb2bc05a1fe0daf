// The shared bitmap button and label: the image of each state as drawn, a
// disabled button deaf to the mouse, the label's two layouts.
#include "moviemaker/controls/state_bitmap_button.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QtTest/QtTest>

#include "platform/ui/control_ids.h"
#include "platform/ui/resources.h"

namespace {

// At 20 by 10 pixels, the points (3, 3) and (4, 4) used below fall inside the picture and (30, 20)
// falls outside it.
QPixmap solid(QColor colour) {
    QPixmap pixmap(20, 10);
    pixmap.fill(colour);
    return pixmap;
}

TEST(StateBitmapButtonTest, StatesFollowTheMouseAndEnable) {
    const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::gray};
    // Each lambda copies its own colour, so a loader still gives the right one after the loop has
    // moved on. The ids 9100 to 9103 run in the order of the view states 0 to 3.
    for (int i = 0; i < 4; ++i) platform::ui::registerBitmap(9100 + i, [c = colours[i]] { return solid(c); });
    QWidget parent;
    parent.resize(100, 60);
    auto* placeholder = new QWidget(&parent);
    placeholder->setGeometry(5, 5, 40, 30);
    // The id has to be set before SetUp, which gets only the parent and the number 77 to find its
    // place by; afterwards 77 leads to the button.
    platform::ui::setControlId(placeholder, 77);
    auto* button = new CStateBitmapButton;
    ASSERT_TRUE(button->SetUp(&parent, 77, 9100, 9101, 9102, 9103, 30, 20));
    EXPECT_EQ(platform::ui::findControl(&parent, 77), button);
    EXPECT_EQ(button->pos(), QPoint(30, 20));
    int clicks = 0;
    button->setClickHandler([&] { ++clicks; });
    parent.show();

    // Grabbing paints the button afresh, so these checks cover the picture drawn as well as the
    // state number.
    auto pixelOf = [&] { return button->grab().toImage().pixelColor(3, 3); };
    EXPECT_EQ(pixelOf(), QColor(Qt::red));
    QTest::mouseMove(button, QPoint(4, 4));
    EXPECT_EQ(button->viewState(), 1);
    EXPECT_EQ(pixelOf(), QColor(Qt::green));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(button->viewState(), 2);
    EXPECT_EQ(pixelOf(), QColor(Qt::blue));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(clicks, 1);
    // The pointer is still over the button here, yet a release goes back to state 0 and not to the
    // hover state 1.
    EXPECT_EQ(button->viewState(), 0);
    // Outside the normal image's rectangle nothing reacts.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(button->viewState(), 0);

    button->Enable(false);
    EXPECT_EQ(button->viewState(), 3);
    EXPECT_EQ(pixelOf(), QColor(Qt::gray));
    button->click();
    EXPECT_EQ(clicks, 1);
    button->Enable(true);
    EXPECT_EQ(button->viewState(), 0);
    // Hiding leaves the button in the disabled state 3, though it was enabled just before.
    button->Show(false);
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(button->viewState(), 3);
}

TEST(StateBitmapButtonTest, LabelDrawsWrappedOrCentred) {
    QWidget parent;
    parent.resize(200, 80);
    auto* placeholder = new QWidget(&parent);
    placeholder->setGeometry(0, 0, 200, 80);
    platform::ui::setControlId(placeholder, 5);
    auto* label = new CLabelStatic;
    ASSERT_TRUE(label->SetUp(5, &parent));
    label->setText(QStringLiteral("Ab"));
    label->SetFont(14, "DejaVu Sans");
    label->m_TextColor = QColor(Qt::white);
    // White text on black: a pixel counts as ink above half brightness, which drops the faint
    // smoothed edges. The box starts null, and uniting it with a pixel's rectangle gives that
    // rectangle.
    auto inkBox = [&] {
        QImage image(label->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        label->render(&image);
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qRed(image.pixel(x, y)) > 128) box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect centred = inkBox();
    ASSERT_FALSE(centred.isEmpty());
    EXPECT_NEAR(centred.center().x(), 100, 4);
    // The label is 200 by 80, so its centre is (100, 40). The height gets more play because the
    // ink of "Ab" need not sit in the middle of its text line.
    EXPECT_NEAR(centred.center().y(), 40, 6);
    label->m_bWordWrap = true;
    const QRect wrapped = inkBox();
    EXPECT_LT(wrapped.left(), 4);
    EXPECT_LT(wrapped.top(), 6);
}

}  // namespace
