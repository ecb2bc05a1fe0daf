// CAngleDial: a round dial that shows an angle as a handle on a circle and
// lets the user drag it. It takes over a static of a dialog (Attach); its
// owner sets the buddy edit, the decimals and the pie mode directly.
//
// The angle is in degrees, counter-clockwise from the right. The handle of an
// angle t: r = min(width / 2, height / 2) (integers), a = t in radians,
// x = centre x + trunc(r cos a + 0.5), y = centre y - trunc(r sin a - 0.5),
// the centre being the client area's (width / 2, height / 2).
//
// Painting: a circle over the client area, outline colour, filled with the
// face colour; then in pie mode the sector from the right-hand point counter-
// clockwise to the handle filled with the pie colour (none when the handle
// lies on the positive x axis), otherwise the radius to the handle.
//
// Dragging: a left press (refused by the numeric edits' click guard when the
// focused edit other than the buddy holds a text it rejects) sends the parent
// NOTIFY_PRESSED (513), moves the handle to the mouse, takes the angle
// atan2(centre y - y, x - centre x) and writes it with the decimals into the
// buddy edit; every move while held does the same; the release sends
// NOTIFY_RELEASED (514). Notifications travel as the controls' notification
// message (app/controls/control_messages.h). SetAngle is ignored during a
// drag: the buddy's change notifications, caused by the drag's own writing,
// would otherwise turn the dial back to a rounded angle.
//
// GUI thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

namespace app::dialogs {

class CAngleDial : public QObject {
public:
    static constexpr int NOTIFY_PRESSED = 513;
    static constexpr int NOTIFY_RELEASED = 514;

    CAngleDial() = default;
    ~CAngleDial() override;

    // Takes over the parent's static id (its text cleared); false without it.
    bool Attach(QWidget* parent, int id);
    // Turns the dial (see the top); nothing while dragging.
    void SetAngle(float degrees);

    float GetAngle() const { return m_fAngle; }
    QPoint handle() const { return handle_; }
    QPoint centre() const { return centre_; }
    bool isDragging() const { return m_bDragging; }
    QWidget* widget() const { return widget_; }
    // The dial as painted.
    QImage paint() const;

    QColor m_outline = Qt::black;
    QColor m_face = Qt::white;
    QColor m_radius = Qt::black;
    QColor m_pie = Qt::red;
    int m_nDecimals = 0;
    int m_nBuddyId = 0;
    bool m_bPieMode = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeHandle();
    void follow(QPoint point);
    void notifyParent(int code);

    QPointer<QWidget> widget_;
    int control_id_ = 0;
    float m_fAngle = 0.0f;
    QPoint centre_;
    QPoint handle_;
    bool m_bDragging = false;
};

}  // namespace app::dialogs
