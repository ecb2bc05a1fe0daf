#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <string>

#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "controls_fixture.h"

namespace {

using controlstest::BUDDY_EDIT;
using controlstest::HIGH_BUDDY_EDIT;
using controlstest::SECOND_SLIDER;
using controlstest::SLIDER;

class SliderTest : public controlstest::ControlsDialogTest {
protected:
    std::string buddyText(int id) const { return edit(id)->text().toStdString(); }
    int notifiesOf(int id) const {
        int n = 0;
        for (const auto& [from, code] : notifies_) n += from == id && code == NOTIFY_DRAG;
        return n;
    }
};

// The builder: the placeholder goes, the slider takes its id and place; a
// 101-pixel placeholder gives a 100-pixel track; positions map to values.
TEST_F(SliderTest, ValueSliderBuildsOverThePlaceholderAndMapsPositions) {
    place(SLIDER, QRect(20, 100, 101, 10));
    CValueSlider slider;
    ASSERT_TRUE(slider.Create(SLIDER, dialog_.get(), 100, 0, 0, 0, true, true));
    EXPECT_EQ(control(SLIDER), &slider);
    EXPECT_EQ(slider.geometry(), QRect(13, 100, 115, 17));
    EXPECT_EQ(slider.trackLength(), 100);
    slider.SetPos(50);
    EXPECT_EQ(slider.GetPos(), 50);
    EXPECT_EQ(slider.thumbPosition(), 50);
    EXPECT_EQ(slider.SetPos(500), 50);  // the previous position; clamped to max
    EXPECT_EQ(slider.GetPos(), 100);
    EXPECT_TRUE(notifies_.empty());  // SetPos tells nobody

    // A vertical slider reads the maximum at the top.
    place(SECOND_SLIDER, QRect(200, 20, 10, 101));
    CValueSlider vertical;
    ASSERT_TRUE(vertical.Create(SECOND_SLIDER, dialog_.get(), 100, 0, 30, 0, true, false));
    EXPECT_EQ(vertical.trackLength(), 100);
    EXPECT_EQ(vertical.GetPos(), 30);
    const QRect track = vertical.trackRect();
    click(&vertical, QPoint(2, track.top()));
    EXPECT_EQ(vertical.GetPos(), 100);
    click(&vertical, QPoint(2, track.top() + 100));
    EXPECT_EQ(vertical.GetPos(), 0);
    click(&vertical, QPoint(2, track.top() + 25));
    EXPECT_EQ(vertical.GetPos(), 75);

    // Builders fail without the placeholder or the bitmap.
    CValueSlider missing;
    EXPECT_FALSE(missing.Create(999, dialog_.get(), 100, 0, 0, 0, true, true));
}

// A click beyond the track end puts the thumb at the end and the drag keeps
// the distance; moves notify, the release posts the command and writes the
// buddy, focused and selected.
TEST_F(SliderTest, ValueSliderDragKeepsTheOffsetAndWritesTheBuddyOnlyWhenPending) {
    place(SLIDER, QRect(20, 100, 101, 10));
    CValueSlider slider;
    ASSERT_TRUE(slider.Create(SLIDER, dialog_.get(), 200, 0, 100, 0, true, true));
    edit(BUDDY_EDIT)->setText(QStringLiteral("untouched"));
    slider.SetBuddyEdit(BUDDY_EDIT, 0);
    slider.SetBuddyEdit(BUDDY_EDIT, 77);
    EXPECT_EQ(buddyText(BUDDY_EDIT), "untouched");

    const int start = slider.trackRect().left();
    mouse(&slider, QEvent::MouseButtonPress, QPoint(start - 20, 3));
    EXPECT_TRUE(slider.dragging());
    EXPECT_EQ(slider.thumbPosition(), 0);
    EXPECT_EQ(buddyText(BUDDY_EDIT), "0");  // written while dragging
    EXPECT_EQ(notifiesOf(SLIDER), 0);       // no notification on the press
    mouse(&slider, QEvent::MouseMove, QPoint(start + 10, 3));
    EXPECT_EQ(slider.thumbPosition(), 30);
    EXPECT_EQ(slider.GetPos(), 60);
    EXPECT_EQ(notifiesOf(SLIDER), 1);
    mouse(&slider, QEvent::MouseMove, QPoint(start + 500, 3));
    EXPECT_EQ(slider.thumbPosition(), 100);
    EXPECT_EQ(notifiesOf(SLIDER), 2);
    mouse(&slider, QEvent::MouseButtonRelease, QPoint(start + 500, 3));
    EXPECT_FALSE(slider.dragging());
    EXPECT_EQ(buddyText(BUDDY_EDIT), "200");
    EXPECT_EQ(focused(), edit(BUDDY_EDIT));
    EXPECT_EQ(edit(BUDDY_EDIT)->selectedText(), QStringLiteral("200"));
    QApplication::processEvents();
    EXPECT_EQ(commands_, std::vector<int>{SLIDER});
    // The release's write used the pending flag: SetBuddyEdit writes no more.
    edit(BUDDY_EDIT)->setText(QStringLiteral("x"));
    slider.SetBuddyEdit(BUDDY_EDIT, 5);
    EXPECT_EQ(buddyText(BUDDY_EDIT), "x");
}

// Range slider: a click between the thumbs does nothing; the low thumb stops
// at the high one; buddies are written without the focus.
TEST_F(SliderTest, RangeSliderThumbsStayInOrder) {
    place(SLIDER, QRect(20, 100, 100, 10));
    CRangeSlider slider;
    ASSERT_TRUE(slider.Create(SLIDER, dialog_.get(), 100, 0, 20, 60, 0, true));
    EXPECT_EQ(slider.GetLow(), 20);
    EXPECT_EQ(slider.GetHigh(), 60);
    slider.SetBuddyEdits(BUDDY_EDIT, HIGH_BUDDY_EDIT, false, 0, 0);
    EXPECT_EQ(buddyText(BUDDY_EDIT), "");
    const int left = slider.trackRect().left();
    const int y = slider.trackRect().top() + 2;

    click(&slider, QPoint(left + 40, y));
    EXPECT_EQ(slider.GetLow(), 20);
    EXPECT_EQ(slider.GetHigh(), 60);
    QApplication::processEvents();
    EXPECT_TRUE(commands_.empty());
    EXPECT_EQ(buddyText(BUDDY_EDIT), "");

    mouse(&slider, QEvent::MouseButtonPress, QPoint(left + 18, y));  // on the low thumb
    EXPECT_EQ(slider.dragState(), 1);
    EXPECT_EQ(slider.GetLow(), 20);
    mouse(&slider, QEvent::MouseMove, QPoint(left + 90, y));
    EXPECT_EQ(slider.GetLow(), 60);
    mouse(&slider, QEvent::MouseButtonRelease, QPoint(left + 90, y));
    EXPECT_EQ(buddyText(BUDDY_EDIT), "60");
    EXPECT_EQ(buddyText(HIGH_BUDDY_EDIT), "60");
    EXPECT_NE(focused(), edit(BUDDY_EDIT));
    EXPECT_EQ(notifiesOf(SLIDER), 0);
    QApplication::processEvents();
    EXPECT_EQ(commands_, std::vector<int>{SLIDER});

    // A click right of the high thumb moves its middle there; it cannot pass
    // below the low one.
    mouse(&slider, QEvent::MouseButtonPress, QPoint(left + 90, y));
    EXPECT_EQ(slider.dragState(), 2);
    EXPECT_EQ(slider.GetHigh(), 86);
    mouse(&slider, QEvent::MouseMove, QPoint(left + 10, y));
    EXPECT_EQ(slider.GetHigh(), 60);
    mouse(&slider, QEvent::MouseButtonRelease, QPoint(left + 10, y));

    int low = 150, high = 120;
    slider.SetValues(&low, &high);
    EXPECT_EQ(low, 100);
    EXPECT_EQ(high, 100);
    EXPECT_EQ(slider.GetLow(), 100);
}

// The image-clip dialogs' sliders. The dual range slider: grown by 8 each
// way, the values clamped (the thumbs may meet), a drag writes both buddies
// and sets the dragged flag until the owner clears it; a release posts the
// command. The pointer slider: 6 wider each side and 12 taller, its 12 x 12
// thumb, a click on the track moves it and writes the buddy.
TEST_F(SliderTest, DualRangeAndPointerSlidersOfTheImageClipDialogs) {
    place(SLIDER, QRect(20, 100, 128, 8));
    CDualRangeSlider range;
    ASSERT_TRUE(range.Create(SLIDER, dialog_.get(), 255, 0, 300, 300, 0));
    EXPECT_EQ(control(SLIDER), &range);
    EXPECT_EQ(range.geometry(), QRect(12, 92, 144, 24));
    EXPECT_EQ(range.trackLength(), 128);
    EXPECT_EQ(range.GetLow(), 255) << "300 clamped; low and high may meet";
    EXPECT_EQ(range.GetHigh(), 255);
    int low = 0, high = 255;
    range.SetValues(&low, &high);
    range.SetBuddyEdits(BUDDY_EDIT, HIGH_BUDDY_EDIT);
    EXPECT_EQ(buddyText(BUDDY_EDIT), "") << "SetBuddyEdits writes nothing";
    EXPECT_FALSE(range.IsDragged());
    const int left = range.trackRect().left(), y = range.trackRect().top() + 2;
    mouse(&range, QEvent::MouseButtonPress, QPoint(left - 2, y));
    mouse(&range, QEvent::MouseMove, QPoint(left + 62, y));
    EXPECT_TRUE(range.IsDragged());
    EXPECT_EQ(buddyText(BUDDY_EDIT), std::to_string(range.GetLow()));
    EXPECT_EQ(buddyText(HIGH_BUDDY_EDIT), "255");
    range.ClearDragged();
    mouse(&range, QEvent::MouseButtonRelease, QPoint(left + 62, y));
    EXPECT_TRUE(range.IsDragged()) << "the release writes again";
    QApplication::processEvents();
    EXPECT_EQ(commands_, std::vector<int>{SLIDER});
    EXPECT_FALSE(CDualRangeSlider().Create(999, dialog_.get(), 255, 0, 0, 255, 0));

    place(SECOND_SLIDER, QRect(20, 200, 101, 10));
    CPointerSlider pointer;
    EXPECT_FALSE(CPointerSlider().Create(SECOND_SLIDER, nullptr, 100, 0, 50, 0));
    ASSERT_TRUE(pointer.Create(SECOND_SLIDER, dialog_.get(), 100, 0, 40, 0));
    EXPECT_EQ(pointer.geometry(), QRect(14, 200, 113, 22));
    EXPECT_EQ(pointer.GetPos(), 40);
    pointer.SetPos(140);
    EXPECT_EQ(pointer.GetPos(), 100);
    edit(BUDDY_EDIT)->clear();
    pointer.SetBuddyEdit(BUDDY_EDIT, true);
    EXPECT_EQ(buddyText(BUDDY_EDIT), "100");
    click(&pointer, QPoint(pointer.trackRect().left() + 25, 3));
    EXPECT_EQ(pointer.GetPos(), 25);
    EXPECT_EQ(buddyText(BUDDY_EDIT), "25");
}

// The level slider rounds to the nearest value: 0..10 over 52 pixels reads 5
// at position 24.
TEST_F(SliderTest, LevelSliderRoundsToTheNearestValue) {
    place(SLIDER, QRect(20, 100, 52, 10));
    CLevelSlider slider;
    ASSERT_TRUE(slider.Create(SLIDER, dialog_.get(), 10, 0, 0, 0));
    EXPECT_EQ(slider.trackLength(), 50);
    slider.SetBuddyEdit(BUDDY_EDIT, 0);
    EXPECT_EQ(buddyText(BUDDY_EDIT), "0");  // written at once
    const int start = slider.trackRect().left();
    mouse(&slider, QEvent::MouseButtonPress, QPoint(start + 24, 3));
    EXPECT_EQ(slider.thumbPosition(), 24);
    EXPECT_EQ(slider.GetValue(), 5);
    EXPECT_EQ(buddyText(BUDDY_EDIT), "5");
    EXPECT_EQ(notifiesOf(SLIDER), 1);  // on the press too
    mouse(&slider, QEvent::MouseButtonRelease, QPoint(start + 24, 3));
    QApplication::processEvents();
    EXPECT_EQ(commands_, std::vector<int>{SLIDER});

    // The level edit moves the slider as the user types.
    CLevelEdit levelEdit;
    ASSERT_TRUE(levelEdit.Attach(HIGH_BUDDY_EDIT, dialog_.get(), &slider));
    focus(HIGH_BUDDY_EDIT);
    values_.clear();
    QTest::keyClicks(edit(HIGH_BUDDY_EDIT), "8x-");
    EXPECT_EQ(buddyText(HIGH_BUDDY_EDIT), "8");
    EXPECT_EQ(beeps_, 0);
    EXPECT_EQ(slider.GetValue(), 8);
    ASSERT_EQ(values_.size(), 1u);
    EXPECT_EQ(values_[0], (std::pair<int, long>{HIGH_BUDDY_EDIT, 8}));
}

// The horizontal range slider: a low value above max shows the range
// message with min..max and takes max.
TEST_F(SliderTest, HorzRangeSliderReplacesValuesOutsideTheRange) {
    place(SLIDER, QRect(20, 100, 100, 10));
    CHorzRangeSlider slider;
    ASSERT_TRUE(slider.Create(SLIDER, dialog_.get(), 100, 0, 10, 20, 0));
    slider.SetBuddyEdits(BUDDY_EDIT, HIGH_BUDDY_EDIT);
    EXPECT_EQ(buddyText(BUDDY_EDIT), "10");
    EXPECT_EQ(buddyText(HIGH_BUDDY_EDIT), "20");
    const int writes = slider.buddyWrites();
    EXPECT_EQ(writes, 2);

    int low = 150, high = 100;
    slider.SetValues(&low, &high);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].id, -1);
    EXPECT_EQ(boxes()[0].text,
              "The number must be between \"0\" and \"100\".\nThe closest value of \"100\" will be used instead.");
    EXPECT_EQ(low, 100);
    EXPECT_EQ(buddyText(BUDDY_EDIT), "100");
    EXPECT_EQ(slider.GetLow(), 100);
    EXPECT_EQ(slider.GetHigh(), 100);
    EXPECT_EQ(slider.buddyWrites(), writes + 1);

    // Dragging notifies on the press and each move and focuses the dragged
    // thumb's buddy.
    const int left = slider.trackRect().left();
    mouse(&slider, QEvent::MouseButtonPress, QPoint(left + 50, 10));
    EXPECT_EQ(slider.dragState(), 1);
    EXPECT_EQ(notifiesOf(SLIDER), 1);
    EXPECT_EQ(focused(), edit(BUDDY_EDIT));
    mouse(&slider, QEvent::MouseMove, QPoint(left + 30, 10));
    EXPECT_EQ(notifiesOf(SLIDER), 2);
    mouse(&slider, QEvent::MouseButtonRelease, QPoint(left + 30, 10));
    EXPECT_EQ(buddyText(BUDDY_EDIT), std::to_string(slider.GetLow()));
}

// A range with max = min: every position reads min and min sits at position
// 0, for every slider (no division by zero).
TEST_F(SliderTest, EqualBoundsAreSafe) {
    place(SLIDER, QRect(20, 100, 100, 10));
    place(SECOND_SLIDER, QRect(20, 140, 100, 10));
    CValueSlider value;
    ASSERT_TRUE(value.Create(SLIDER, dialog_.get(), 5, 5, 9, 0, true, true));
    EXPECT_EQ(value.thumbPosition(), 0);
    click(&value, QPoint(value.trackRect().left() + 70, 2));
    EXPECT_EQ(value.GetPos(), 5);
    value.SetPos(5);
    EXPECT_EQ(value.thumbPosition(), 0);
    value.SetRange(3, 3, 1);
    EXPECT_EQ(value.GetPos(), 3);

    CRangeSlider range;
    ASSERT_TRUE(range.Create(SECOND_SLIDER, dialog_.get(), 7, 7, 7, 7, 0, true));
    EXPECT_EQ(range.GetLow(), 7);
    mouse(&range, QEvent::MouseButtonPress, QPoint(range.trackRect().left() + 60, 10));
    mouse(&range, QEvent::MouseMove, QPoint(range.trackRect().left() + 80, 10));
    mouse(&range, QEvent::MouseButtonRelease, QPoint(range.trackRect().left() + 80, 10));
    EXPECT_EQ(range.GetHigh(), 7);
    range.SetRange(2, 2, 0, 9);
    EXPECT_EQ(range.GetLow(), 2);
    EXPECT_EQ(range.lowPosition(), 0);
}

// The default thumbs and the grab of a bar slider: the bar filled up to the
// thumb, white after it.
TEST_F(SliderTest, BarSliderPaintsItsFillUpToTheThumb) {
    place(SLIDER, QRect(20, 100, 101, 10));
    CValueSlider slider;
    ASSERT_TRUE(slider.Create(SLIDER, dialog_.get(), 100, 0, 40, 0, true, true));
    slider.m_nFillColor = 0x0000FF;  // red
    const QImage image = uitest::grabRgba(&slider);
    const int y = slider.trackRect().top() + 5;
    const int left = slider.trackRect().left();
    EXPECT_EQ(image.pixelColor(left + 20, y), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(left + 60, y), QColor(255, 255, 255));
    // The thumb's apex sits at the position, below the bar.
    EXPECT_EQ(image.pixelColor(left + 40, slider.trackRect().bottom() + 1), QColor(0, 0, 0));
}

}  // namespace

namespace {

// A colour-ramp owner of fixed colour.
class RampTestOwner : public CColorRampOwner {
public:
    int model = 0;
    float colour[3] = {0, 0, 0};
    std::vector<int> changes;
    int RampColorModel() const override { return model; }
    void RampColor(float* a, float* b, float* c) const override {
        *a = colour[0];
        *b = colour[1];
        *c = colour[2];
    }
    void OnRampChanged(int channel) override { changes.push_back(channel); }
};

// The ramp's columns run through the channel; the owner hears the press
// and each move, and nothing is posted on release.
TEST_F(SliderTest, ColorRampRunsThroughItsChannel) {
    place(SLIDER, QRect(20, 100, 51, 8));
    RampTestOwner owner;
    CColorRampSlider ramp;
    ASSERT_TRUE(ramp.Create(2, SLIDER, dialog_.get(), &owner, 255, 0, 0, 0));
    EXPECT_EQ(ramp.trackLength(), 50);
    ramp.RenderRamp();
    const double step = 255.0 / 50;
    EXPECT_EQ(ramp.ramp().pixelColor(0, 3), QColor(int(step), int(step), int(step)));  // grey: (i + 1) x step
    const int last = int(50 * step);
    EXPECT_EQ(ramp.ramp().pixelColor(49, 7), QColor(last, last, last));
    owner.model = 2;
    owner.colour[0] = 1.0f;
    ramp.RenderRamp();
    EXPECT_EQ(ramp.ramp().pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(ramp.ramp().pixelColor(25, 0), QColor(255, int(25 * step), 0));
    owner.model = 1;
    owner.colour[0] = 0;  // red hue, full value, the slider on saturation
    owner.colour[2] = 1.0f;
    ramp.RenderRamp();
    EXPECT_EQ(ramp.ramp().pixelColor(0, 0), QColor(255, 255, 255));
    EXPECT_EQ(ramp.ramp().pixelColor(49, 0).red(), 255);
    EXPECT_LT(ramp.ramp().pixelColor(49, 0).green(), 10);

    ramp.SetBuddyEdit(BUDDY_EDIT);
    const int start = ramp.trackRect().left();
    mouse(&ramp, QEvent::MouseButtonPress, QPoint(start + 10, 2));
    mouse(&ramp, QEvent::MouseMove, QPoint(start + 20, 2));
    mouse(&ramp, QEvent::MouseButtonRelease, QPoint(start + 20, 2));
    EXPECT_EQ(owner.changes, (std::vector<int>{2, 2}));
    EXPECT_EQ(ramp.GetValue(), 20 * 255 / 50);
    EXPECT_EQ(buddyText(BUDDY_EDIT), std::to_string(20 * 255 / 50));
    QApplication::processEvents();
    EXPECT_TRUE(commands_.empty());
    EXPECT_EQ(ramp.SetValue(0), 20);
    EXPECT_EQ(ramp.GetValue(), 0);
}

}  // namespace
