// The scrolling base of the picture view: 32-bit bars, thumb mapping, the
// bar update, the wheel and the scroll offsets.
#include "app/view/scroll_view.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace app::view {

namespace {

int axisIndex(Qt::Orientation axis) { return axis == Qt::Horizontal ? 0 : 1; }

// a * b / c rounded to nearest, as a multiply-divide of 32-bit values.
int mulDiv(int a, int b, int c) {
    // A zero divisor answers -1 instead of dividing.
    if (c == 0) return -1;
    const long long p = static_cast<long long>(a) * b;
    // Half the divisor is added away from zero before the truncating division, so halves round
    // outward for both signs: 60 * 1 / 120 gives (60 + 60) / 120 = 1, and -60 gives -1. The 64-bit
    // product cannot overflow.
    const long long q = (p >= 0 ? p + std::llabs(c) / 2 : p - std::llabs(c) / 2) / c;
    return static_cast<int>(q);
}

}  // namespace

VLScrollView::VLScrollView(QWidget* parent) : QAbstractScrollArea(parent) {
    // Both bars start hidden and Qt is not left to show them as needed; showBar switches the
    // policies as UpdateBars decides.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    for (Qt::Orientation axis : {Qt::Horizontal, Qt::Vertical}) {
        QScrollBar* bar = barOf(axis);
        bar->setRange(0, 0);
        // Qt sends actionTriggered before the bar's value changes, which lets onBarAction replace
        // the bar's own move with one through OnScroll.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, axis](int action) { onBarAction(axis, action); });
        connect(bar, &QAbstractSlider::sliderReleased, this, [this, axis] { onBarReleased(axis); });
    }
}

VLScrollView::~VLScrollView() = default;

QScrollBar* VLScrollView::barOf(Qt::Orientation axis) const {
    return axis == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
}

// ---------------------------------------------------------------------------
// Sizes

void VLScrollView::SetScrollSizes(int map_mode, QSize total, QSize page, QSize line) {
    const int old_mode = m_nMapMode;
    m_nMapMode = map_mode;
    m_totalLog = total;
    // Logical units are display pixels in every mode the view uses.
    m_totalDev = QSize(total.width() % THUMB_PERIOD, total.height() % THUMB_PERIOD);
    m_pageDev = page;
    m_lineDev = line;
    if (m_totalDev.height() < 0) m_totalDev.setHeight(-m_totalDev.height());
    if (m_pageDev.height() < 0) m_pageDev.setHeight(-m_pageDev.height());
    if (m_lineDev.height() < 0) m_lineDev.setHeight(-m_lineDev.height());
    // Zero page and line sizes get defaults, the page first because the line is derived from it: a
    // total of 5000 gives a page of 500 and a line of 50. A very small total can still give 0
    // here; UpdateBars raises the bar's own single step to at least 1.
    if (m_pageDev.width() == 0) m_pageDev.setWidth(m_totalLog.width() / 10);
    if (m_pageDev.height() == 0) m_pageDev.setHeight(m_totalLog.height() / 10);
    if (m_lineDev.width() == 0) m_lineDev.setWidth(m_pageDev.width() / 10);
    if (m_lineDev.height() == 0) m_lineDev.setHeight(m_pageDev.height() / 10);
    UpdateBars();
    if (old_mode != m_nMapMode) viewport()->update();
}

void VLScrollView::SetScaleToFitSize(QSize size) {
    m_nMapMode = MAP_MODE_SCALE_TO_FIT;
    m_totalLog = size;
    if (m_bHorzBar || m_bVertBar) {
        // While this flag is set onBarAction ignores the bars, so moves made by the program are
        // not taken for the user's.
        m_bSettingBars = true;
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
        m_bSettingBars = false;
        // The bars go before the viewport is measured below, so that the size includes the room
        // they took.
        showBar(Qt::Horizontal, false);
        showBar(Qt::Vertical, false);
    }
    m_totalDev = viewport()->size();
    UpdateBars();
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Positions

QPoint VLScrollView::GetDeviceScrollPosition() const {
    QPoint pt(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (m_bCenter) {
        const QSize client = viewport()->size();
        // A picture smaller than the viewport gets a negative position: 300 wide in a client of
        // 500 gives -100, so subtracting the offset moves the picture 100 pixels right, to the
        // middle.
        if (m_totalDev.width() < client.width()) pt.setX(-((client.width() - m_totalDev.width()) / 2));
        if (m_totalDev.height() < client.height()) pt.setY(-((client.height() - m_totalDev.height()) / 2));
    }
    return pt;
}

// The stored entry holds the range and page; the position is read from the bar itself at the time
// of the call.
VLScrollView::BarInfo VLScrollView::GetBarInfo(Qt::Orientation axis) const {
    BarInfo info = m_bar[axisIndex(axis)];
    info.position = barOf(axis)->value();
    return info;
}

std::int32_t VLScrollView::GetScrollLimit(Qt::Orientation axis) const {
    const BarInfo& info = m_bar[axisIndex(axis)];
    // The last position still shows a full page: a total of 1000 with a page of 400 has maximum
    // 999, and 999 - 399 = 600, so pixels 600 to 999 are visible. A page larger than the content
    // would give a negative limit, which becomes 0.
    const long long limit = static_cast<long long>(info.maximum) - std::max(info.page - 1, 0);
    return static_cast<std::int32_t>(std::clamp<long long>(limit, 0, INT_MAX));
}

void VLScrollView::ScrollToPosition(QPoint point) {
    // Logical units are device units in every mode the view uses.
    point.setX(std::clamp(point.x(), 0, GetScrollLimit(Qt::Horizontal)));
    point.setY(std::clamp(point.y(), 0, GetScrollLimit(Qt::Vertical)));
    ScrollToDevicePosition(point);
}

void VLScrollView::ScrollToDevicePosition(QPoint point) {
    moveBarsTo(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), point);
}

// Sets both bars, then scrolls the contents once for the two axes together. The distance is taken
// from the requested target, not from the value a bar settles on, so the target should lie within
// the bars' ranges. Going from 100 to 60 gives +40: the contents move right or down.
void VLScrollView::moveBarsTo(QPoint from, QPoint to) {
    m_bSettingBars = true;
    horizontalScrollBar()->setValue(to.x());
    verticalScrollBar()->setValue(to.y());
    m_bSettingBars = false;
    const int dx = from.x() - to.x(), dy = from.y() - to.y();
    if (dx != 0 || dy != 0) ScrollWindowContents(dx, dy);
}

// ---------------------------------------------------------------------------
// Bars

void VLScrollView::GetScrollBarSizes(QSize* bar_sizes) const {
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    *bar_sizes = QSize(extent, extent);
}

bool VLScrollView::GetTrueClientSize(QSize* client, QSize* bar_sizes) const {
    GetScrollBarSizes(bar_sizes);
    // The viewport with the room of the shown bars given back.
    *client = maximumViewportSize();
    // Both directions must exceed the bar thickness; otherwise UpdateBars works out no ranges.
    return client->width() > bar_sizes->width() && client->height() > bar_sizes->height();
}

// Works out which bars are needed, how far each axis can scroll and where the position must move
// to stay inside. With inside_client, a bar takes its thickness from the other axis. Example with
// bars of 17: a total of 1000 x 395 in a client of 500 x 400 starts with ranges 500 and -5; the
// horizontal bar raises -5 to 12, so the vertical bar is needed too and the width range becomes
// 517.
void VLScrollView::GetScrollBarState(QSize client, QSize* need_bars, QSize* range, QPoint* move_to,
                                     bool inside_client) const {
    QSize bars;
    GetScrollBarSizes(&bars);
    QSize r(m_totalLog.width() - client.width(), m_totalLog.height() - client.height());
    QPoint move = GetDeviceScrollPosition();
    bool need_h = r.width() > 0;
    if (!need_h) move.setX(0);
    else if (inside_client) r.setHeight(r.height() + bars.height());
    const bool need_v = r.height() > 0;
    if (!need_v) move.setY(0);
    else if (inside_client) r.setWidth(r.width() + bars.width());
    // The reverse case: the vertical bar has just taken enough width to make a horizontal one
    // necessary. A total of 495 in a client of 500 goes from -5 to 12 with a bar of 17. The height
    // needs no new test, as the vertical bar is already there.
    if (need_v && !need_h && r.width() > 0) {
        need_h = true;
        r.setHeight(r.height() + bars.height());
    }
    if (r.width() > 0 && move.x() >= r.width()) move.setX(r.width());
    if (r.height() > 0 && move.y() >= r.height()) move.setY(r.height());
    *need_bars = QSize(need_h ? 1 : 0, need_v ? 1 : 0);
    *range = r;
    *move_to = move;
}

void VLScrollView::showBar(Qt::Orientation axis, bool shown) {
    bool& flag = axis == Qt::Horizontal ? m_bHorzBar : m_bVertBar;
    if (flag == shown) return;
    // The flag changes before the policy, because the policy change can resize the viewport and
    // come back through resizeEvent, which must then see the new state.
    flag = shown;
    const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (axis == Qt::Horizontal) setHorizontalScrollBarPolicy(policy);
    else setVerticalScrollBarPolicy(policy);
}

void VLScrollView::UpdateBars() {
    // Showing or hiding a bar below can resize the viewport, and resizeEvent leads back here. The
    // nested call can be dropped because the client size used already allows for the bars. Each
    // way out has to clear the flag, or the bars would stop updating.
    if (m_bInsideUpdate) return;
    m_bInsideUpdate = true;
    QSize client, bars;
    if (!GetTrueClientSize(&client, &bars)) {
        // A client that is too small loses its bars; an empty one leaves them as they are.
        if (!client.isEmpty()) {
            showBar(Qt::Horizontal, false);
            showBar(Qt::Vertical, false);
        }
        m_bInsideUpdate = false;
        return;
    }
    QSize need, range;
    QPoint move;
    GetScrollBarState(client, &need, &range, &move, true);
    if (need.width()) client.setHeight(client.height() - bars.height());
    if (need.height()) client.setWidth(client.width() - bars.width());
    // Read before setRange, which may clamp the values; moveBarsTo needs the position that is
    // really on screen to get the scroll distance right.
    const QPoint from(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The ranges first (a bar clamps its value to its range), then the move.
    const bool needs[2] = {need.width() != 0, need.height() != 0};
    const int clients[2] = {client.width(), client.height()};
    const int totals[2] = {m_totalLog.width(), m_totalLog.height()};
    const int lines[2] = {m_lineDev.width(), m_lineDev.height()};
    m_bSettingBars = true;
    for (Qt::Orientation axis : {Qt::Horizontal, Qt::Vertical}) {
        const int i = axisIndex(axis);
        QScrollBar* bar = barOf(axis);
        BarInfo& info = m_bar[i];
        if (needs[i]) {
            info.minimum = 0;
            // The maximum is the last pixel, not the size, which is why GetScrollLimit subtracts
            // page - 1.
            info.maximum = totals[i] - 1;
            info.page = clients[i];
        } else {
            info = BarInfo{};
        }
        // Must follow the update of info, since GetScrollLimit reads the same m_bar entry.
        bar->setRange(0, GetScrollLimit(axis));
        // This step gives the thumb its proportion; the distance of a page scroll comes from
        // m_pageDev in OnScroll.
        bar->setPageStep(std::max(info.page, 1));
        bar->setSingleStep(std::max(lines[i], 1));
    }
    m_bSettingBars = false;
    moveBarsTo(from, move);
    showBar(Qt::Horizontal, needs[0]);
    showBar(Qt::Vertical, needs[1]);
    m_bInsideUpdate = false;
}

// Resizes the parent by the difference between content and viewport, so whatever else the parent
// holds around the viewport keeps its room. With shrink_only no side grows: content of 300 x 200
// in a viewport of 400 x 150 changes the parent by -100 and 0.
void VLScrollView::ResizeParentToFit(bool shrink_only) {
    QWidget* frame = parentWidget();
    if (!frame) return;
    const QSize client = viewport()->size();
    QSize fit = m_totalDev;
    if (shrink_only) fit = fit.boundedTo(client);
    const QSize grow = fit - client;
    frame->resize(frame->size() + grow);
}

// ---------------------------------------------------------------------------
// Scrolling

std::int32_t VLScrollView::ThumbToPosition(std::int32_t thumb, std::int32_t current) noexcept {
    // Rebuilds a full position from a thumb value that covers only a limited span. A thumb within
    // one THUMB_PERIOD of the current position is taken as it is; otherwise the result is an even
    // multiple of the period plus the thumb, chosen close to the current position.
    const long long diff = static_cast<long long>(current) - thumb;
    if (std::llabs(diff) <= THUMB_PERIOD) return thumb;
    const long long q = current / THUMB_PERIOD;
    const long long k = q % 65536;
    auto nearer = [current](long long low, long long high) {
        const long long dl = std::llabs(current - low), dh = std::llabs(current - high);
        return static_cast<std::int32_t>(dl < dh ? low : high);
    };
    if (thumb > 0) {
        if (q % 2 == 0) return static_cast<std::int32_t>(k * THUMB_PERIOD + thumb);
        // In an odd period both even neighbours are possible. With P for the period, current = 5P
        // + 10 and thumb = 100, the candidates 4P + 100 and 6P + 100 lie P - 90 and P + 90 away,
        // so the lower one wins. A tie goes to the higher.
        return nearer((k - 1) * THUMB_PERIOD + thumb, (k + 1) * THUMB_PERIOD + thumb);
    }
    if (q % 2 != 0) return static_cast<std::int32_t>((k + 1) * THUMB_PERIOD + thumb);
    return nearer(k * THUMB_PERIOD + thumb, (k + 2) * THUMB_PERIOD + thumb);
}

// One code carries both axes: the low byte is the horizontal request, the next byte the vertical.
// Each is turned into a target position, and OnScrollBy gets the difference and does the limiting.
// A request the switch does not list leaves its axis where it is.
bool VLScrollView::OnScroll(unsigned code, std::int32_t pos, bool do_scroll) {
    const QPoint old(horizontalScrollBar()->value(), verticalScrollBar()->value());
    auto step = [pos](unsigned request, std::int32_t at, std::int32_t line, std::int32_t page) -> std::int32_t {
        switch (request) {
        case SCROLL_LINE_UP: return at - line;
        case SCROLL_LINE_DOWN: return at + line;
        case SCROLL_PAGE_UP: return at - page;
        case SCROLL_PAGE_DOWN: return at + page;
        case SCROLL_THUMB_TRACK: return ThumbToPosition(pos, at);
        case SCROLL_THUMB_TRACK_32: return pos;
        case SCROLL_TOP: return 0;
        // Deliberately past the end; OnScrollBy cuts it to the scroll limit.
        case SCROLL_BOTTOM: return INT_MAX;
        default: return at;
        }
    };
    const long long x = step(code & 0xFFu, old.x(), m_lineDev.width(), m_pageDev.width());
    const long long y = step((code >> 8) & 0xFFu, old.y(), m_lineDev.height(), m_pageDev.height());
    const auto clampDelta = [](long long d) { return static_cast<int>(std::clamp<long long>(d, INT_MIN, INT_MAX)); };
    const bool result = OnScrollBy(QSize(clampDelta(x - old.x()), clampDelta(y - old.y())), do_scroll);
    // Repaints at once instead of waiting for the event loop, so the picture keeps up with a
    // dragged thumb.
    if (result && do_scroll) viewport()->repaint();
    return result;
}

// Answers whether the position would change; with do_scroll false it only asks. An axis whose bar
// is hidden or disabled does not move. With a limit of 600, a delta of 50 from 580 stops at 600,
// and a further one answers false.
bool VLScrollView::OnScrollBy(QSize delta, bool do_scroll) {
    int dx = delta.width(), dy = delta.height();
    if (!m_bHorzBar || !horizontalScrollBar()->isEnabled()) dx = 0;
    if (!m_bVertBar || !verticalScrollBar()->isEnabled()) dy = 0;
    const QPoint old(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // Added in 64 bits, because a delta may be near INT_MAX and would overflow an int before the
    // clamp.
    const long long nx = std::clamp<long long>(static_cast<long long>(old.x()) + dx, 0, GetScrollLimit(Qt::Horizontal));
    const long long ny = std::clamp<long long>(static_cast<long long>(old.y()) + dy, 0, GetScrollLimit(Qt::Vertical));
    if (nx == old.x() && ny == old.y()) return false;
    if (do_scroll) moveBarsTo(old, QPoint(static_cast<int>(nx), static_cast<int>(ny)));
    return true;
}

void VLScrollView::onBarAction(Qt::Orientation axis, int action) {
    if (m_bSettingBars) return;
    QScrollBar* bar = barOf(axis);
    // The slider position already holds where the action would take the bar, while the value is
    // still the old one. It has to be read before the reset below, as it is the target of a drag.
    const int wanted = bar->sliderPosition();
    // The bar does not move by itself: the request goes through OnScroll.
    bar->setSliderPosition(bar->value());
    unsigned request = SCROLL_NONE;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: request = SCROLL_LINE_UP; break;
    case QAbstractSlider::SliderSingleStepAdd: request = SCROLL_LINE_DOWN; break;
    case QAbstractSlider::SliderPageStepSub: request = SCROLL_PAGE_UP; break;
    case QAbstractSlider::SliderPageStepAdd: request = SCROLL_PAGE_DOWN; break;
    case QAbstractSlider::SliderToMinimum: request = SCROLL_TOP; break;
    case QAbstractSlider::SliderToMaximum: request = SCROLL_BOTTOM; break;
    // Qt gives the full position of a drag, so it is used directly and needs no ThumbToPosition.
    case QAbstractSlider::SliderMove: request = SCROLL_THUMB_TRACK_32; break;
    default: return;
    }
    const unsigned code = axis == Qt::Horizontal ? scrollCode(request, SCROLL_NONE) : scrollCode(SCROLL_NONE, request);
    OnScroll(code, wanted, true);
    // A click ends its scroll at once; a drag ends when the thumb is let go.
    if (request != SCROLL_THUMB_TRACK_32) onBarReleased(axis);
}

void VLScrollView::onBarReleased(Qt::Orientation axis) {
    const unsigned code =
        axis == Qt::Horizontal ? scrollCode(SCROLL_END, SCROLL_NONE) : scrollCode(SCROLL_NONE, SCROLL_END);
    // The switch in OnScroll does not list SCROLL_END, so this call moves nothing; it only reports
    // that the scroll is over.
    OnScroll(code, 0, true);
}

int VLScrollView::WheelScrollLines() {
    // Read once and kept: a setting changed after the first call is not seen. A setting of 0
    // counts as 3 lines.
    static const int lines = [] {
        const int n = QApplication::wheelScrollLines();
        return n == 0 ? 3 : n;
    }();
    return lines;
}

// False means the wheel was not used, and wheelEvent then ignores the event so that Qt can offer
// it to the parent. Vertical scrolling has priority; the wheel moves the horizontal axis only when
// the vertical one cannot take it.
bool VLScrollView::OnMouseWheel(Qt::KeyboardModifiers modifiers, int delta) {
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) return false;
    if (qobject_cast<QSplitter*>(parentWidget())) return false;
    const bool vertical = (m_bVertBar && verticalScrollBar()->isEnabled()) ||
                          verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    const bool horizontal = !vertical && ((m_bHorzBar && horizontalScrollBar()->isEnabled()) ||
                                          horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn);
    if (!vertical && !horizontal) return false;
    const int wheel_lines = WheelScrollLines();
    // A standard wheel notch is 120, and a negative delta scrolls forward: -120 at 3 lines per
    // notch gives +3 lines.
    const int lines = mulDiv(-delta, wheel_lines, 120);
    const int page = vertical ? m_pageDev.height() : m_pageDev.width();
    const int line = vertical ? m_lineDev.height() : m_lineDev.width();
    int displacement = 0;
    if (lines == -1 || wheel_lines == -1) {
        displacement = delta > 0 ? -page : page;
    } else {
        // One event moves at most a page: 3 lines of 50 make 150, but a page of 100 limits the
        // move to 100.
        displacement = std::clamp(lines * line, -page, page);
    }
    const QSize move = vertical ? QSize(0, displacement) : QSize(displacement, 0);
    const bool moved = OnScrollBy(move, true);
    if (moved) viewport()->update();
    // Counts as used even when the view is already at its end, so the parent does not start
    // scrolling there.
    return true;
}

// ---------------------------------------------------------------------------
// Offsets

void VLScrollView::AddScrollOffset(QPoint* point) const { *point += GetDeviceScrollPosition(); }

// Turns viewport points into content points. The offset is read once for the whole array, and a
// count of zero or less leaves the pointer untouched.
void VLScrollView::AddScrollOffset(QPoint* points, int count) const {
    if (count <= 0) return;
    const QPoint offset = GetDeviceScrollPosition();
    for (int i = 0; i < count; ++i) points[i] += offset;
}

void VLScrollView::AddScrollOffset(QRect* rect) const { rect->translate(GetDeviceScrollPosition()); }

// The inverse of AddScrollOffset, from content to viewport. Both take the centred position, so
// with an offset of -100 content point 20 lands at viewport 120.
void VLScrollView::SubtractScrollOffset(QPoint* points, int count) const {
    if (count <= 0) return;
    const QPoint offset = GetDeviceScrollPosition();
    for (int i = 0; i < count; ++i) points[i] -= offset;
}

void VLScrollView::SubtractScrollOffset(QRect* rect) const { rect->translate(-GetDeviceScrollPosition()); }

// ---------------------------------------------------------------------------
// Events

void VLScrollView::ScrollWindowContents(int dx, int dy) {
    (void)dx;
    (void)dy;
    // Redraws the whole viewport, so the distance is not needed here.
    viewport()->update();
}

void VLScrollView::OnSize(int cx, int cy) {
    (void)cx;
    (void)cy;
    // In scale-to-fit mode the device size follows the viewport, so it is set again from the
    // stored total on each resize.
    if (m_nMapMode == MAP_MODE_SCALE_TO_FIT) SetScaleToFitSize(m_totalLog);
    else UpdateBars();
}

void VLScrollView::resizeEvent(QResizeEvent* event) {
    // The client area is the viewport, whichever of the two was resized.
    (void)event;
    OnSize(viewport()->width(), viewport()->height());
}

void VLScrollView::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    // The vertical angle comes first; a wheel that turns only sideways still scrolls through its
    // horizontal angle.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta != 0 && OnMouseWheel(event->modifiers(), delta)) event->accept();
    else event->ignore();
}

// Qt calls this when a bar's value changes. It stays empty because moveBarsTo calls
// ScrollWindowContents itself, once for both axes.
void VLScrollView::scrollContentsBy(int dx, int dy) {
    // Every move of the bars goes through OnScrollBy, which scrolls.
    (void)dx;
    (void)dy;
}

}  // namespace app::view
