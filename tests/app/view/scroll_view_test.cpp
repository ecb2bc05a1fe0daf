// The scroll view's 32-bit bars: ranges and steps from the total size, the
// thumb mapping, requests through OnScroll, disabled bars and the wheel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QWidget>

#include <climits>
#include <memory>

#include "app/view/scroll_view.h"

using namespace app::view;

namespace {

class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = std::make_unique<QWidget>();
        host_->resize(320, 240);
        view_ = new VLScrollView(host_.get());
        view_->setGeometry(0, 0, 320, 240);
        host_->show();
        QApplication::processEvents();
    }
    QPoint position() const {
        return QPoint(view_->horizontalScrollBar()->value(), view_->verticalScrollBar()->value());
    }

    std::unique_ptr<QWidget> host_;
    VLScrollView* view_ = nullptr;
};

// The thumb value is the low part of a position of period 65,534: the
// candidate nearest the present position is taken (ties upwards).
TEST(ThumbMapping, NearestCandidate) {
    struct CASE {
        std::int32_t thumb, current, expected;
    };
    const CASE cases[] = {
        {4466, 70000, 70000},    // even quotient, positive thumb
        {100, 200, 100},         // within 32,767: taken as it is
        {32000, 64767, 32000},   // exactly 32,767 away: as it is
        {5000, 50000, 70534},    // odd quotient: the upper candidate is nearer
        {30000, 40000, 30000},   // within range again
        {20000, 60000, 85534},   // odd quotient: 85,534 nearer than 20,000
        {-100, 70000, 65434},    // even quotient, thumb <= 0: the lower candidate
        {-30000, 40000, 35534},  // odd quotient, thumb <= 0
        {0, 131068, 131068},     // quotient 4 (even), thumb 0: lower of 131,068 and 196,602
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "thumb " << c.thumb << " at " << c.current);
        EXPECT_EQ(VLScrollView::ThumbToPosition(c.thumb, c.current), c.expected);
    }
}

// 100,000 x 80,000: the bars' maxima are the totals minus one; a thumb
// drag from 70,000 with thumb 4,466 lands on 70,000 and one of 4,566 on
// 70,100; bottom goes to the last position and top back to 0.
TEST_F(ScrollViewTest, LargeTotalSize) {
    view_->SetScrollSizes(MAP_MODE_PIXELS, QSize(100000, 80000));
    ASSERT_TRUE(view_->HasBar(Qt::Horizontal));
    ASSERT_TRUE(view_->HasBar(Qt::Vertical));
    EXPECT_EQ(view_->GetBarInfo(Qt::Horizontal).maximum, 99999);
    EXPECT_EQ(view_->GetBarInfo(Qt::Vertical).maximum, 79999);
    const QSize client = view_->viewport()->size();
    EXPECT_EQ(view_->GetBarInfo(Qt::Horizontal).page, client.width());
    EXPECT_EQ(view_->GetBarInfo(Qt::Vertical).page, client.height());
    EXPECT_EQ(view_->GetScrollLimit(Qt::Horizontal), 100000 - client.width());

    view_->ScrollToPosition(QPoint(70000, 0));
    ASSERT_EQ(position().x(), 70000);
    EXPECT_FALSE(view_->OnScroll(scrollCode(SCROLL_THUMB_TRACK, SCROLL_NONE), 4466));
    EXPECT_EQ(position().x(), 70000);
    EXPECT_TRUE(view_->OnScroll(scrollCode(SCROLL_THUMB_TRACK, SCROLL_NONE), 4566));
    EXPECT_EQ(position().x(), 70100);

    EXPECT_TRUE(view_->OnScroll(scrollCode(SCROLL_BOTTOM, SCROLL_BOTTOM), 0));
    EXPECT_EQ(position(), QPoint(100000 - client.width(), 80000 - client.height()));
    EXPECT_TRUE(view_->OnScroll(scrollCode(SCROLL_TOP, SCROLL_NONE), 0));
    EXPECT_EQ(position(), QPoint(0, 80000 - client.height()));
    // Thumb position and end-of-scroll keep the position.
    EXPECT_FALSE(view_->OnScroll(scrollCode(SCROLL_THUMB_POSITION, SCROLL_END), 12));
}

// 40,000 wide: the device width is the remainder 7,233; the page step is a
// tenth of the total (not of the remainder) and the line step a tenth of
// the page; line and page requests move by them.
TEST_F(ScrollViewTest, StepsFromTheTotal) {
    view_->SetScrollSizes(MAP_MODE_PIXELS, QSize(40000, 30000));
    EXPECT_EQ(view_->GetTotalDeviceSize(), QSize(7233, 30000 % 32767));
    EXPECT_EQ(view_->GetPageStep(), QSize(4000, 3000));
    EXPECT_EQ(view_->GetLineStep(), QSize(400, 300));
    EXPECT_TRUE(view_->OnScroll(scrollCode(SCROLL_PAGE_DOWN, SCROLL_LINE_DOWN), 0));
    EXPECT_EQ(position(), QPoint(4000, 300));
    EXPECT_TRUE(view_->OnScroll(scrollCode(SCROLL_LINE_UP, SCROLL_PAGE_UP), 0));
    EXPECT_EQ(position(), QPoint(3600, 0));
    // A picture smaller than the client area needs no bar.
    view_->SetScrollSizes(MAP_MODE_PIXELS, QSize(100, 100));
    EXPECT_FALSE(view_->HasBar(Qt::Horizontal));
    EXPECT_FALSE(view_->HasBar(Qt::Vertical));
    EXPECT_EQ(position(), QPoint(0, 0));
}

// A disabled bar does not move: its axis gets no delta, and a request that
// moves nothing answers FALSE.
TEST_F(ScrollViewTest, DisabledBarDoesNotMove) {
    view_->SetScrollSizes(MAP_MODE_PIXELS, QSize(5000, 5000));
    view_->horizontalScrollBar()->setEnabled(false);
    EXPECT_FALSE(view_->OnScrollBy(QSize(50, 0)));
    EXPECT_EQ(position(), QPoint(0, 0));
    EXPECT_TRUE(view_->OnScrollBy(QSize(50, 70)));
    EXPECT_EQ(position(), QPoint(0, 70));
    // Beyond the limit stops at it; before 0 at 0.
    EXPECT_TRUE(view_->OnScrollBy(QSize(0, 1000000)));
    EXPECT_EQ(position().y(), view_->GetScrollLimit(Qt::Vertical));
    EXPECT_TRUE(view_->OnScrollBy(QSize(0, -2000000)));
    EXPECT_EQ(position().y(), 0);
    EXPECT_FALSE(view_->OnScrollBy(QSize(0, -1)));
}

// With only a horizontal bar a wheel notch scrolls horizontally, by the
// wheel's lines times the line step but never more than a page; Control or
// Shift leave the wheel alone.
TEST_F(ScrollViewTest, WheelOnHorizontalOnlyBars) {
    const int lines = VLScrollView::WheelScrollLines();
    view_->SetScrollSizes(MAP_MODE_PIXELS, QSize(20000, 10), QSize(50, 0), QSize(40, 0));
    ASSERT_TRUE(view_->HasBar(Qt::Horizontal));
    ASSERT_FALSE(view_->HasBar(Qt::Vertical));
    EXPECT_TRUE(view_->OnMouseWheel(Qt::NoModifier, -120));
    const int expected = lines == -1 ? 50 : std::min(lines * 40, 50);
    EXPECT_EQ(position(), QPoint(expected, 0));
    EXPECT_TRUE(view_->OnMouseWheel(Qt::NoModifier, 120));
    EXPECT_EQ(position(), QPoint(0, 0));
    EXPECT_FALSE(view_->OnMouseWheel(Qt::ControlModifier, -120));
    EXPECT_FALSE(view_->OnMouseWheel(Qt::ShiftModifier, -120));
    EXPECT_EQ(position(), QPoint(0, 0));
}

// The bars' own actions go through OnScroll: a line is the line step and a
// page the page step (not Qt's), a drag takes the 32-bit position as it is.
TEST_F(ScrollViewTest, BarActionsGoThroughOnScroll) {
    view_->SetScrollSizes(MAP_MODE_PIXELS, QSize(100000, 100000));
    QScrollBar* bar = view_->horizontalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(position().x(), 1000);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(position().x(), 11000);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(position().x(), view_->GetScrollLimit(Qt::Horizontal));
    view_->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(position().y(), 10000);
    EXPECT_TRUE(view_->OnScroll(scrollCode(SCROLL_THUMB_TRACK_32, SCROLL_NONE), 77777));
    EXPECT_EQ(position().x(), 77777);
}

// The scroll offsets move points and rectangles between client and
// scrolled coordinates; an empty array is left alone.
TEST_F(ScrollViewTest, Offsets) {
    view_->SetScrollSizes(MAP_MODE_PIXELS, QSize(5000, 5000));
    view_->ScrollToPosition(QPoint(300, 40));
    QPoint points[2] = {{1, 2}, {3, 4}};
    view_->AddScrollOffset(points, 2);
    EXPECT_EQ(points[0], QPoint(301, 42));
    EXPECT_EQ(points[1], QPoint(303, 44));
    view_->SubtractScrollOffset(points, 0);
    EXPECT_EQ(points[0], QPoint(301, 42));
    view_->SubtractScrollOffset(points, 2);
    EXPECT_EQ(points[1], QPoint(3, 4));
    QRect rect(10, 10, 5, 5);
    view_->AddScrollOffset(&rect);
    EXPECT_EQ(rect, QRect(310, 50, 5, 5));
    view_->SubtractScrollOffset(&rect);
    EXPECT_EQ(rect, QRect(10, 10, 5, 5));
}

}  // namespace
