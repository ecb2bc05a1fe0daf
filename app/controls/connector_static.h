// CConnectorStatic: the static of the fill-condition panel that joins three
// rows of choices on its left to one point on its right.
//
// Each row shows its choice at one of three controls: the state-0 control
// (R4, R5, R6), the state-1 control (R7, R8, R9; all four coordinates 0 when
// the panel has none) and the first control (R1, R2, R3) for any other state.
// simple is 1 when any state-1 rectangle is all zero; then state 1 uses the
// first control too. A row's point is at the vertical middle of its control:
// y = bottom - (bottom - top) / 2. Rectangles are in the static's
// coordinates; only top and bottom count.
//
// Paint (width W, height H): row 1 from (0, y1) to (4, y1) to (W, H / 2);
// row 2 from there to (4, y2) to (0, y2); row 3 from (0, y3) to (4, y3) to
// (W, H / 2). The static's own painting is replaced.
//
// GUI thread only.
#pragma once

#include <QLine>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <vector>

class QWidget;

class CConnectorStatic : public QObject {
public:
    // Watches the parent's control id and stores the rectangles and states;
    // answers state1 (-1 when there is no such control: nothing stored).
    int Attach(QWidget* parent, unsigned id, const QRect& r1, const QRect& r2, const QRect& r3, const QRect& r4,
               const QRect& r5, const QRect& r6, int state1, int state2, int state3, const QRect& r7,
               const QRect& r8, const QRect& r9);
    // Stores the states; the caller repaints.
    void SetStates(int state1, int state2, int state3);

    QWidget* window() const { return static_; }
    bool simple() const { return simple_ != 0; }
    // The y of row (0..2).
    int RowPoint(int row) const;
    // The lines painted, in order (integer end points).
    std::vector<QLine> Lines() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> static_;
    QRect rects_[9];
    int states_[3] = {0, 0, 0};
    int simple_ = 0;
};
