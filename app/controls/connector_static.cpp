/*
 * Replaces a static control's painting with lines that join three rows to the middle of its right
 * edge. Attach stores the rectangles and states and installs the event filter; each paint event
 * then calls Lines(), which asks RowPoint() for every row's height. Nothing is cached, so new
 * states show at the next paint.
 */
#include "app/controls/connector_static.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include "platform/ui/control_ids.h"

namespace {

// Edges of a rectangle as stored (right and bottom exclusive, Qt's are not).
struct ConnectorEdges {
    int left, top, right, bottom;
};
ConnectorEdges edgesOf(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
// An empty rectangle away from the origin does not count as zero; a default QRect() does.
bool allZero(const QRect& r) {
    const ConnectorEdges e = edgesOf(r);
    return e.left == 0 && e.top == 0 && e.right == 0 && e.bottom == 0;
}

}  // namespace

int CConnectorStatic::Attach(QWidget* parent, unsigned id, const QRect& r1, const QRect& r2, const QRect& r3,
                             const QRect& r4, const QRect& r5, const QRect& r6, int state1, int state2, int state3,
                             const QRect& r7, const QRect& r8, const QRect& r9) {
    QWidget* item = parent ? platform::ui::findControl(parent, static_cast<int>(id)) : nullptr;
    if (!item || item == parent) return -1;
    if (static_ && static_ != item) static_->removeEventFilter(this);
    static_ = item;
    item->installEventFilter(this);
    const QRect all[9] = {r1, r2, r3, r4, r5, r6, r7, r8, r9};
    for (int i = 0; i < 9; ++i) rects_[i] = all[i];
    SetStates(state1, state2, state3);
    simple_ = allZero(r7) || allZero(r8) || allZero(r9) ? 1 : 0;
    item->update();
    return state1;
}

void CConnectorStatic::SetStates(int state1, int state2, int state3) {
    states_[0] = state1;
    states_[1] = state2;
    states_[2] = state3;
}

// The row is not checked and must be 0 to 2, as it indexes both arrays.
int CConnectorStatic::RowPoint(int row) const {
    const int state = states_[row];
    const QRect* r = &rects_[row];  // R1..R3
    if (state == 0) {
        r = &rects_[3 + row];  // R4..R6
    } else if (state == 1 && !simple_) {
        r = &rects_[6 + row];  // R7..R9
    }
    const ConnectorEdges e = edgesOf(*r);
    // The halved height rounds down, so an odd height puts the point on the lower side: top 10 and
    // bottom 31 give 31 - 10 = 21.
    return e.bottom - (e.bottom - e.top) / 2;
}

std::vector<QLine> CConnectorStatic::Lines() const {
    if (!static_) return {};
    const int w = static_->width(), h = static_->height();
    const QPoint meet(w, h / 2);
    const int y1 = RowPoint(0), y2 = RowPoint(1), y3 = RowPoint(2);
    return {QLine(0, y1, 4, y1),  QLine(4, y1, meet.x(), meet.y()), QLine(meet.x(), meet.y(), 4, y2),
            QLine(4, y2, 0, y2),  QLine(0, y3, 4, y3),              QLine(4, y3, meet.x(), meet.y())};
}

bool CConnectorStatic::eventFilter(QObject* watched, QEvent* event) {
    if (watched != static_ || event->type() != QEvent::Paint) return false;
    QPainter painter(static_);
    painter.fillRect(static_->rect(), static_->palette().color(QPalette::Window));
    // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling.
    painter.setPen(QPen(Qt::black, 0));
    for (const QLine& line : Lines()) painter.drawLine(line);
    // Reporting the event as handled stops the control's own painting, which would otherwise
    // follow.
    return true;
}
