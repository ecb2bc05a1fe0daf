// The trim slider on a test page: values against positions, markers that
// never cross, the range's minimum, the buddy's text and focus, the drag
// messages; and the hint picture's blinking.
#include "moviemaker/controls/trim_slider.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <vector>

#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

namespace {

struct SliderPage {
    QWidget page;
    std::vector<std::intptr_t> moves;
    CTrimSlider* slider = new CTrimSlider;
    QLabel* buddy = new QLabel(&page);
    QLineEdit* other = new QLineEdit(&page);

    SliderPage(double maximum, double minimum, double value, bool markers) {
        page.resize(600, 200);
        auto* item = new QWidget(&page);
        item->setGeometry(40, 60, 10, 10);
        platform::ui::setControlId(item, 4012);
        platform::ui::setControlId(buddy, 4013);
        buddy->setFocusPolicy(Qt::StrongFocus);
        buddy->setGeometry(40, 120, 80, 20);
        other->setGeometry(200, 120, 80, 20);
        auto* table = new platform::ui::MessageTable(&page);
        table->add(TRIM_SLIDER_MOVED, [this](std::intptr_t w, std::intptr_t) {
            moves.push_back(w);
            return 0;
        });
        EXPECT_TRUE(slider->Create(4012, &page, maximum, minimum, value, markers));
        page.show();
        QApplication::setActiveWindow(&page);
        other->setFocus();
    }
    // The pixel x of a track position.
    int at(int position) const { return CTrimSlider::TRACK_INSET + position; }
};

TEST(TrimSliderTest, ValuesSitAlongTheTrack) {
    SliderPage p(10, 0, 0, false);
    CTrimSlider& s = *p.slider;
    EXPECT_EQ(platform::ui::findControl(&p.page, 4012), &s);
    EXPECT_EQ(s.width() - 2 * CTrimSlider::TRACK_INSET, s.TrackLength());
    EXPECT_LT(s.x(), 40);  // moved left by half the thumb
    s.SetThumb(2.5, true);
    EXPECT_NEAR(s.ThumbPosition(), s.TrackLength() / 4.0, 1.0);
    EXPECT_NEAR(s.ValueAt(0), 2.5, 10.0 / s.TrackLength());
    EXPECT_EQ(s.InPosition(), 0);
    EXPECT_EQ(s.OutPosition(), s.TrackLength());
    // Pending: placed when the slider's own message arrives.
    s.SetThumb(5, false);
    EXPECT_NEAR(s.ValueAt(0), 2.5, 10.0 / s.TrackLength());
    QApplication::processEvents();
    EXPECT_NEAR(s.ValueAt(0), 5.0, 10.0 / s.TrackLength());
    s.SetThumbWhole(40, true);  // clamped into the range
    EXPECT_EQ(s.ThumbPosition(), s.TrackLength());
    // A negative minimum acts as 0.
    s.SetRange(8, -4, 2, true);
    EXPECT_EQ(s.Minimum(), 0.0);
    EXPECT_EQ(s.InPosition(), 0);
    EXPECT_NEAR(s.ValueAt(0), 2.0, 8.0 / s.TrackLength());
    EXPECT_NEAR(s.ValueAt(1), 0.0, 1e-9);
    EXPECT_NEAR(s.ValueAt(2), 8.0, 1e-9);
}

TEST(TrimSliderTest, DraggedMarkersNeverCross) {
    SliderPage p(10, 0, 0, true);
    CTrimSlider& s = *p.slider;
    s.SetOut(6);
    const int out = s.OutPosition();
    // The in marker grabbed at its picture and pulled past the out marker.
    const QPoint grab = s.InRect().center();
    QTest::mousePress(&s, Qt::LeftButton, {}, grab);
    QTest::mouseMove(&s, QPoint(p.at(out + 40), grab.y()));
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(p.at(out + 40), grab.y()));
    EXPECT_EQ(s.InPosition(), out);
    EXPECT_EQ(s.OutPosition(), out);
    // The out marker dragged below the in marker stops there too.
    s.SetIn(2);
    const int in = s.InPosition();
    const QPoint out_grab = s.OutRect().center();
    QTest::mousePress(&s, Qt::LeftButton, {}, out_grab);
    QTest::mouseMove(&s, QPoint(p.at(0), out_grab.y()));
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(p.at(0), out_grab.y()));
    EXPECT_EQ(s.OutPosition(), in);
    // Without draggable markers only the thumb moves.
    s.SetMarkersDraggable(false);
    s.SetIn(1);
    const int kept = s.InPosition();
    const QPoint again = s.InRect().center();
    QTest::mousePress(&s, Qt::LeftButton, {}, again);
    QTest::mouseMove(&s, QPoint(p.at(kept + 30), again.y()));
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(p.at(kept + 30), again.y()));
    EXPECT_EQ(s.InPosition(), kept);
    EXPECT_EQ(s.ThumbPosition(), kept + 30);
    QApplication::processEvents();
    // Each drag: a 0 for every move, a 1 at its release.
    EXPECT_EQ(p.moves, (std::vector<std::intptr_t>{0, 1, 0, 1, 0, 1}));
}

TEST(TrimSliderTest, TheBuddyShowsTheValueOnlyWhenThereIsOne) {
    {
        SliderPage p(10, 0, 0, false);
        p.slider->SetBuddy(0, 3);
        QTest::mouseClick(p.slider, Qt::LeftButton, {}, QPoint(p.at(p.slider->TrackLength() / 2), 10));
        EXPECT_TRUE(p.buddy->text().isEmpty());
        EXPECT_TRUE(p.other->hasFocus());
    }
    SliderPage p(10, 0, 0, false);
    p.slider->SetBuddy(4013, 3);
    EXPECT_TRUE(p.buddy->text().isEmpty());  // not moved yet
    const int half = p.slider->TrackLength() / 2;
    QTest::mouseClick(p.slider, Qt::LeftButton, {}, QPoint(p.at(half), 10));
    EXPECT_EQ(p.buddy->text(), QString::asprintf("%.2f", p.slider->ValueAt(0)));
    EXPECT_EQ(p.buddy->text(), QStringLiteral("5.00"));
    EXPECT_TRUE(p.buddy->hasFocus());
    p.slider->SetBuddy(4013, 7.126);
    EXPECT_EQ(p.buddy->text(), QStringLiteral("7.13"));
}

TEST(BlinkBitmapTest, BlinksAsOftenAsAskedAndEndsNormal) {
    QWidget page;
    auto* item = new QWidget(&page);
    platform::ui::setControlId(item, 4047);
    QPixmap normal(20, 10);
    normal.fill(Qt::gray);
    QPixmap lit(20, 10);
    lit.fill(Qt::yellow);
    auto* hint = new CBlinkBitmap;
    ASSERT_TRUE(hint->Create(4047, &page, normal, lit));
    page.show();
    hint->Blink(3);
    // Ticks of 300 ms: lit, normal, lit, normal, lit, then normal and done.
    std::vector<bool> shown{hint->IsLit()};
    while (hint->IsBlinking()) {
        hint->OnTimer();
        shown.push_back(hint->IsLit());
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->grab().toImage().pixelColor(5, 5), QColor(Qt::gray));
    // A second ask restarts the count; without end it runs until Stop.
    hint->Blink(1);
    hint->OnTimer();
    EXPECT_FALSE(hint->IsBlinking());
    hint->Blink(-1);
    for (int i = 0; i < 20; ++i) hint->OnTimer();
    EXPECT_TRUE(hint->IsBlinking());
    hint->Stop();
    EXPECT_FALSE(hint->IsBlinking());
    EXPECT_FALSE(hint->isVisible());
}

}  // namespace
