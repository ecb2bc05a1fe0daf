// CShadowOffsetCtrl: the square picker in which a drop shadow's angle and
// distance are set by dragging. It shows a sphere at its centre, a light bulb
// on a circle around it at the shadow angle and a round shadow blob opposite
// the bulb, further from the centre the longer the distance.
//
// Geometry (integer pixels unless said):
//  1. Centre (cx, cy) = half the client width and height. R, in inches, is
//     the smaller of (cx - 11) / horizontal dpi and (cy - 16) / vertical dpi;
//     Rx = trunc(R x horizontal dpi), Ry = trunc(R x vertical dpi).
//  2. SetAngle(a), pi taken as 3.1415 (degrees x 0.01745277777777778):
//     b = a + 360 below 0, else a; t = -tan(b); x = sqrt(R^2 / (t^2 + 1)),
//     y = x t (x = R, y = 0 when t is 0); both negated when a > 90 or
//     -180 <= a < -89. The bulb sits at (trunc(x dpi + cx), trunc(y dpi + cy)),
//     its 11 x 16 rectangle 5 pixels up and left of it.
//  3. The blob: the bulb mirrored through the centre, moved towards the
//     centre by (250 - d) / 250 of its offset (integer, truncating), radius
//     trunc((250 - d) x 6 / 250) + 4: at the centre with radius 10 for d 0,
//     at the mirror point with radius 4 for d 250.
//  4. Painting: background RGB(211, 205, 148), the blob in the owner's
//     brush without outline, the 12 x 12 sphere at (cx - 6, cy - 6) over it
//     (its corner colour transparent), the bulb over both.
//  5. Mouse: a press is ignored while the focused numeric edit refuses its
//     text (CVLEdit::ClickRefused). A press in the bulb drags the angle: the
//     cursor direction projected onto the circle, atan2 with y up in whole
//     degrees (truncated), MSG_ANGLE to the parent, then SetAngle. A press
//     in the blob drags the distance from the press point; a press in the
//     bulb's quadrant (a point on an axis counts as upper or left) takes the
//     centre moved one pixel into that quadrant as the reference and
//     mirrors the cursor. The cursor's whole-pixel distance from the centre
//     projected onto the reference direction (x cosine, truncated): 0 or
//     less gives 0, below Rx result x 250 / Rx, else 250; MSG_DISTANCE to
//     the parent, the blob placed again. The release ends the drag (the
//     pressed widget keeps the mouse until then).
//
// GUI thread only.
#pragma once

#include <QBrush>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace app::lenses {

class CShadowOffsetCtrl : public QWidget {
public:
    static constexpr int MSG_ANGLE = 1025;     // first: the new angle
    static constexpr int MSG_DISTANCE = 1026;  // first: the new distance
    static constexpr int BACKGROUND = 0xD3CD94;  // RGB(211, 205, 148)
    static constexpr double DEG_TO_RAD = 0.01745277777777778;
    static constexpr double RAD_TO_DEG = 57.297469361769856;

    explicit CShadowOffsetCtrl(QWidget* parent = nullptr);

    // Takes the place and id of the parent's static id (hidden); false
    // without it.
    bool Attach(QWidget* parent, int id);
    // Measures the control, stores the values and places the bulb and blob.
    // The brush stays the caller's.
    void SetShadow(int angle, int distance, const QBrush* brush);
    void SetAngle(int angle);
    void SetDistance(int distance);
    void SetBrush(const QBrush* brush) {
        brush_ = brush;
        update();
    }

    const QBrush* brush() const { return brush_; }
    int angle() const { return angle_; }
    int distance() const { return distance_; }
    QPoint centre() const { return centre_; }
    QPoint bulb() const { return bulb_; }
    QRect bulbRect() const { return QRect(bulb_.x() - 5, bulb_.y() - 5, 11, 16); }
    QPoint blobCentre() const { return blob_centre_; }
    int blobRadius() const { return blob_radius_; }
    QRect blobRect() const;
    int radiusX() const { return rx_; }
    // The control as it paints.
    QImage paint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Drag { None, Bulb, Blob };
    void measure();
    void placeBlob();
    void dragBulb(QPoint at);
    void dragBlob(QPoint at);
    void tellParent(int message, int value);

    int angle_ = 0;
    int distance_ = 0;
    const QBrush* brush_ = nullptr;
    QPoint centre_;
    double dpi_x_ = 96.0;
    double dpi_y_ = 96.0;
    double radius_ = 0.0;  // inches
    int rx_ = 0;
    int ry_ = 0;
    QPoint bulb_;
    QPoint blob_centre_;
    int blob_radius_ = 10;
    Drag drag_ = Drag::None;
    QPoint reference_;
    bool mirror_ = false;
};

}  // namespace app::lenses
