// The shade range slider and its bar.
#include "app/dialogs/shade_range_slider.h"

#include <QPainter>

#include "platform/ui/control_ids.h"

namespace app::dialogs {

// Draws a bar of three tonal zones and keeps it in step with a two-thumb slider. Each thumb value
// becomes a pixel division through the bar's divisionOf, and SetPositions stores the pair and
// repaints. Programmed changes arrive through SetValues, mouse changes through followThumbs, which
// also runs the owner's handler.
bool CShadeBar::Attach(QWidget* dialog, int id) {
    QWidget* place = dialog ? platform::ui::findControl(dialog, id) : nullptr;
    if (!place) return false;
    setParent(dialog);
    setGeometry(place->geometry());
    setVisible(place->isVisibleTo(dialog));
    setEnabled(place->isEnabled());
    place->hide();
    platform::ui::setControlId(place, 0);
    platform::ui::setControlId(this, id);
    // The width must be stored before divisionOf runs, which scales by it: at 200 pixels, 80 gives
    // 80 * 200 / 255 = 62 and 180 gives 141.
    width_ = width();
    low_ = divisionOf(CShadeRangeSlider::START_LOW);
    high_ = divisionOf(CShadeRangeSlider::START_HIGH);
    return true;
}

void CShadeBar::SetPositions(int low, int high) {
    low_ = low;
    high_ = high;
    update();
}

void CShadeBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    const auto band = [&](int from, int to, QColor colour) {
        // An empty or reversed band paints nothing, so equal divisions simply drop the middle
        // zone.
        if (to > from) p.fillRect(QRect(from, 0, to - from, h), colour);
    };
    band(0, low_, QColor(64, 64, 64));
    band(low_, high_, QColor(128, 128, 128));
    band(high_, w - 1, QColor(192, 192, 192));
    // The sunken edge: shadow above and left, light below and right.
    const QColor outer_dark(160, 160, 160), inner_dark(105, 105, 105);
    const QColor outer_light(255, 255, 255), inner_light(227, 227, 227);
    p.setPen(outer_dark);
    p.drawLine(0, 0, w - 2, 0);
    p.drawLine(0, 0, 0, h - 2);
    p.setPen(outer_light);
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.setPen(inner_dark);
    p.drawLine(1, 1, w - 3, 1);
    p.drawLine(1, 1, 1, h - 3);
    p.setPen(inner_light);
    p.drawLine(1, h - 2, w - 2, h - 2);
    p.drawLine(w - 2, 1, w - 2, h - 2);
}

bool CShadeRangeSlider::Attach(QWidget* dialog, int slider_id, int bar_id, int low_edit_id, int high_edit_id) {
    bar_ = new CShadeBar(dialog);
    if (!bar_->Attach(dialog, bar_id)) {
        delete bar_;
        // The other methods test bar_ for null, so it must not keep pointing at the deleted bar.
        bar_ = nullptr;
        return false;
    }
    // A track of the placeholder's whole width: 255 pixels hold 0..255 exactly.
    if (!build(static_cast<unsigned>(slider_id), dialog, 255, 0, START_LOW, START_HIGH, 0, true, false)) return false;
    SetBuddyEdits(static_cast<unsigned>(low_edit_id), static_cast<unsigned>(high_edit_id), false, 0, 0);
    return true;
}

void CShadeRangeSlider::SetValues(int* low, int* high) {
    CRangeSlider::SetValues(low, high);
    update();
    // Read after the base call, so values it adjusts through the pointers reach the bar too.
    if (bar_) bar_->SetPositions(bar_->divisionOf(*low), bar_->divisionOf(*high));
}

void CShadeRangeSlider::followThumbs() {
    // The bar moves first, so the handler already finds the new divisions.
    if (bar_) bar_->SetPositions(bar_->divisionOf(GetLow()), bar_->divisionOf(GetHigh()));
    if (moved_) moved_();
}

void CShadeRangeSlider::dragged() { followThumbs(); }

void CShadeRangeSlider::mouseReleaseEvent(QMouseEvent* event) {
    // Taken before the base handler, which may end the drag; a release without a drag does not
    // notify the owner.
    const bool was_dragging = dragState() != 0;
    CRangeSlider::mouseReleaseEvent(event);
    if (was_dragging) followThumbs();
}

}  // namespace app::dialogs
