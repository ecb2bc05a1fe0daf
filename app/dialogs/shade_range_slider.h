// CShadeRangeSlider and CShadeBar: a two-thumb slider over the brightness
// range 0..255 and the bar under it that shows the three tonal zones the
// thumbs divide (the Dodge & Burn pane's zone control, slider 1116, bar
// 1117, buddy edits 1234 and 1235).
//
//  1. CShadeBar takes the place of a static (same id and rectangle) and
//     keeps two divisions in pixels. Attach sets them to 80 and 180 on the
//     0..255 scale: value x client width / 255 (integer division).
//  2. Painting: dark grey (64, 64, 64) from the left edge up to the low
//     division, grey (128, 128, 128) up to the high division, light grey
//     (192, 192, 192) from there to one pixel before the right edge, then
//     a sunken edge (two pixels) round the whole rectangle.
//  3. CShadeRangeSlider::Attach: the bar attached, the slider made in the
//     place of its placeholder with 0..255 and thumbs at 80 and 180, the
//     two buddy edits connected (written while a thumb is dragged and on
//     its release). SetValues moves the thumbs (clamped, low not above
//     high) and the bar's divisions with them; while a thumb is dragged
//     the bar follows and the owner's moved handler runs, once more after
//     the release.
//
// GUI thread only.
#pragma once

#include <functional>

#include <QWidget>

#include "app/controls/sliders.h"

namespace app::dialogs {

class CShadeBar : public QWidget {
public:
    static constexpr int SCALE = 255;

    explicit CShadeBar(QWidget* parent = nullptr) : QWidget(parent) {}

    // Takes the place of dialog's static id; false when there is none.
    bool Attach(QWidget* dialog, int id);
    // The divisions in pixels; repaints.
    void SetPositions(int low, int high);
    // A value of 0..255 as a division of this bar.
    int divisionOf(int value) const { return value * width_ / SCALE; }

    int lowPosition() const { return low_; }
    int highPosition() const { return high_; }
    int clientWidth() const { return width_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int low_ = 0;
    int high_ = 0;
    int width_ = 0;
};

class CShadeRangeSlider : public CRangeSlider {
public:
    static constexpr int START_LOW = 80;
    static constexpr int START_HIGH = 180;

    explicit CShadeRangeSlider(QWidget* parent = nullptr) : CRangeSlider(parent) {}

    bool Attach(QWidget* dialog, int slider_id, int bar_id, int low_edit_id, int high_edit_id);
    void SetValues(int* low, int* high) override;
    // Runs while a thumb moves under the mouse and after its release.
    void setMovedHandler(std::function<void()> moved) { moved_ = std::move(moved); }
    CShadeBar* bar() const { return bar_; }

protected:
    void dragged() override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void followThumbs();

    CShadeBar* bar_ = nullptr;
    std::function<void()> moved_;
};

}  // namespace app::dialogs
