/*
 * Paints the small pictures of the preview's controls with QPainter on first request and hands out
 * the same image from then on. A lookup by id goes to a map kept for the life of the program; on a
 * miss, make picks the painting function and its flags, and the result is stored under that id.
 * The button painters share one helper for the filled background and one for the bevel, so the up
 * and pressed states differ in face colour, edge colours and, for the dial and step buttons, a
 * glyph moved by one pixel.
 */
#include "app/animation/anim_preview_bitmaps.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <map>

namespace app::animation {

namespace {

// A new QImage holds undefined pixels, so the fill is needed even when it is transparent; the
// alpha channel of ARGB32 keeps the corners of the knob and thumbs see-through.
QImage blank(int w, int h, QColor fill) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

// A raised or pressed bevel round the whole image.
void bevel(QPainter& p, int w, int h, bool pressed) {
    // The light falls from the top left: a raised button has light top and left edges, and
    // swapping the two pens makes it look sunk. The dark or light second pair is drawn last and so
    // owns the top-right and bottom-left corner pixels.
    p.setPen(pressed ? QColor(90, 90, 90) : QColor(250, 250, 250));
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(pressed ? QColor(250, 250, 250) : QColor(90, 90, 90));
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
}

QImage face() {
    QImage image = blank(50, 50, QColor(206, 206, 206));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(150, 150, 150));
    // The half-pixel inset keeps the one-pixel outline inside the image: 0.5 + 49 / 2 puts the
    // centre at 25, and the inner ring, 8.5 + 33 / 2, shares it.
    p.drawEllipse(QRectF(0.5, 0.5, 49, 49));
    p.setBrush(QColor(120, 120, 120));
    p.drawEllipse(QRectF(8.5, 8.5, 33, 33));
    // Notches every 30 degrees on the rim.
    p.setPen(QPen(QColor(40, 40, 40), 1));
    for (int i = 0; i < 12; ++i) {
        // Saving and restoring per notch keeps the turns from adding up; each notch starts from
        // the unrotated centre and lies 21 to 24 pixels out.
        p.save();
        p.translate(25, 25);
        p.rotate(i * 30);
        p.drawLine(QPointF(0, -24), QPointF(0, -21));
        p.restore();
    }
    return image;
}

QImage dialButton(bool stop, bool pressed) {
    QImage image = blank(24, 24, pressed ? QColor(170, 170, 170) : QColor(206, 206, 206));
    QPainter p(&image);
    bevel(p, 24, 24, pressed);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(stop ? QColor(200, 30, 30) : QColor(20, 140, 20));
    // The glyph moves one pixel right and down with the press: the Stop square spans 7 to 17 when
    // up and 8 to 18 when pressed.
    const double d = pressed ? 1 : 0;
    if (stop) {
        p.drawRect(QRectF(7 + d, 7 + d, 10, 10));
    } else {
        p.drawPolygon(QPolygonF({QPointF(8 + d, 6 + d), QPointF(18 + d, 12 + d), QPointF(8 + d, 18 + d)}));
    }
    return image;
}

QImage knob() {
    QImage image = blank(8, 8, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(20, 20, 20), 1));
    p.setBrush(QColor(240, 220, 60));
    p.drawEllipse(QRectF(0.5, 0.5, 7, 7));
    return image;
}

QImage stepButton(bool forward, bool pressed) {
    QImage image = blank(29, 17, pressed ? QColor(170, 170, 170) : QColor(206, 206, 206));
    QPainter p(&image);
    bevel(p, 29, 17, pressed);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    const double d = pressed ? 1 : 0;
    // The two pictures mirror each other about the 29-pixel width, x becoming 29 - x: Forward's
    // glyph spans 8 to 24 with its bar at the right, Rewind's 5 to 21 with its bar at the left.
    if (forward) {
        p.drawPolygon(QPolygonF({QPointF(8 + d, 4 + d), QPointF(15 + d, 8.5 + d), QPointF(8 + d, 13 + d)}));
        p.drawPolygon(QPolygonF({QPointF(15 + d, 4 + d), QPointF(22 + d, 8.5 + d), QPointF(15 + d, 13 + d)}));
        p.drawRect(QRectF(22 + d, 4 + d, 2, 9));
    } else {
        p.drawRect(QRectF(5 + d, 4 + d, 2, 9));
        p.drawPolygon(QPolygonF({QPointF(14 + d, 4 + d), QPointF(7 + d, 8.5 + d), QPointF(14 + d, 13 + d)}));
        p.drawPolygon(QPolygonF({QPointF(21 + d, 4 + d), QPointF(14 + d, 8.5 + d), QPointF(21 + d, 13 + d)}));
    }
    return image;
}

QImage loopButton(bool on) {
    QImage image = blank(24, 24, on ? QColor(170, 170, 170) : QColor(206, 206, 206));
    QPainter p(&image);
    bevel(p, 24, 24, on);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(on ? QColor(20, 140, 20) : QColor(60, 60, 60), 2));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // runs from 30 to 330 degrees, leaving a gap on the right; the arrowhead below sits at its
    // upper end.
    p.drawArc(QRectF(5, 5, 14, 14), 30 * 16, 300 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(20, 140, 20) : QColor(60, 60, 60));
    p.drawPolygon(QPolygonF({QPointF(16, 3), QPointF(21, 7), QPointF(15, 9)}));
    return image;
}

QImage thumb(bool from) {
    QImage image = blank(5, 7, Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(from ? QColor(20, 120, 20) : QColor(180, 30, 30));
    p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(5, 0), QPoint(5, 4), QPoint(2, 7), QPoint(0, 4)}));
    return image;
}

QImage make(int id) {
    switch (id) {
        case BMP_JOG_FACE: return face();
        case BMP_PLAY: return dialButton(false, false);
        case BMP_PLAY_PRESSED: return dialButton(false, true);
        case BMP_STOP: return dialButton(true, false);
        case BMP_STOP_PRESSED: return dialButton(true, true);
        case ICON_KNOB: return knob();
        case BMP_FORWARD: return stepButton(true, false);
        case BMP_FORWARD_PRESSED: return stepButton(true, true);
        case BMP_REWIND: return stepButton(false, false);
        case BMP_REWIND_PRESSED: return stepButton(false, true);
        case BMP_LOOP_OFF: return loopButton(false);
        case BMP_LOOP_ON: return loopButton(true);
        case BMP_FROM_THUMB: return thumb(true);
        case BMP_TO_THUMB: return thumb(false);
        default: return QImage();
    }
}

}  // namespace

const QImage& animPreviewBitmap(int id) {
    static std::map<int, QImage> made;
    auto it = made.find(id);
    // The reference handed out stays valid while other pictures are added, because std::map never
    // moves its nodes. A null image for an unknown id is stored as well.
    if (it == made.end()) it = made.emplace(id, make(id)).first;
    return it->second;
}

}  // namespace app::animation
