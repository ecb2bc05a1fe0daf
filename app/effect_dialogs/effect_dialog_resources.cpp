// The transform and warp dialogs' drawn bitmaps and cursors.
#include "app/effect_dialogs/effect_dialog_resources.h"

#include <QAbstractButton>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>

#include "app/effect_dialogs/effect_dlg.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"

namespace app::effect_dialogs {

namespace {

const QColor INK(24, 24, 24);
const QColor KNOT(30, 80, 200);
const QColor PIN_RED(206, 40, 40);
const QColor PIN_DARK(120, 18, 18);
const QColor PIN_LIGHT(250, 160, 160);
const QColor STEEL(110, 110, 120);
const QColor STEEL_LIGHT(205, 205, 215);

// A transparent image of w x h drawn by draw without smoothing.
QImage drawn(int w, int h, const std::function<void(QPainter&)>& draw) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    draw(p);
    return image;
}

QPixmap pixmapOf(const QImage& image) { return QPixmap::fromImage(image); }

// A thumbtack seen from the side: the red cap, neck and flange over a steel
// needle, symmetric about the column 10.5.
QImage pinImage() {
    return drawn(22, 22, [](QPainter& p) {
        p.setPen(PIN_DARK);
        p.setBrush(PIN_RED);
        p.drawRect(6, 1, 9, 3);   // cap, x 6..15, y 1..4
        p.drawRect(8, 5, 5, 4);   // neck, x 8..13, y 5..9
        p.drawRect(4, 10, 13, 2); // flange, x 4..17, y 10..12
        p.fillRect(7, 2, 2, 2, PIN_LIGHT);
        p.fillRect(9, 6, 1, 3, PIN_LIGHT);
        p.fillRect(5, 11, 3, 1, PIN_LIGHT);
        p.fillRect(10, 13, 2, 7, STEEL);  // needle
        p.fillRect(10, 13, 1, 6, STEEL_LIGHT);
        p.fillRect(10, 20, 2, 1, INK);    // point
    });
}

// A double arrow along one axis: the horizontal one drawn directly, the
// vertical one as its transpose.
QImage axisImage(bool vertical) {
    return drawn(12, 12, [vertical](QPainter& p) {
        const auto cell = [&p, vertical](int x, int y, int w, int h) {
            if (vertical)
                p.fillRect(y, x, h, w, INK);
            else
                p.fillRect(x, y, w, h, INK);
        };
        for (int i = 0; i < 4; ++i) {
            cell(i, 5 - i, 1, 2 + 2 * i);
            cell(11 - i, 5 - i, 1, 2 + 2 * i);
        }
        cell(4, 5, 4, 2);
    });
}

// One wave through the same three turning points (3, 12), (11, 2) and
// (19, 12), two pixels thick: a cosine with broad rounded crests (smooth) or
// straight lines meeting in sharp corners (straight).
QImage toggleImage(bool smooth) {
    return drawn(22, 14, [smooth](QPainter& p) {
        QPolygon wave;
        if (smooth) {
            for (int x = 0; x <= 21; ++x)
                wave << QPoint(x, static_cast<int>(std::lround(7.0 + 5.0 * std::cos(std::numbers::pi * (x - 3) / 8.0))));
        } else {
            wave << QPoint(0, 9) << QPoint(3, 12) << QPoint(11, 2) << QPoint(19, 12) << QPoint(21, 10);
        }
        p.setPen(INK);
        p.drawPolyline(wave);
        p.drawPolyline(wave.translated(0, 1));
    });
}

// A solid triangle five pixels deep and nine wide, pointing out of the
// middle of an 11 x 11 square (dx, dy: the direction).
QImage padArrow(int dx, int dy) {
    return drawn(11, 11, [dx, dy](QPainter& p) {
        for (int i = 0; i < 5; ++i) {
            if (dx < 0) p.fillRect(3 + i, 5 - i, 1, 2 * i + 1, INK);
            if (dx > 0) p.fillRect(7 - i, 5 - i, 1, 2 * i + 1, INK);
            if (dy < 0) p.fillRect(5 - i, 3 + i, 2 * i + 1, 1, INK);
            if (dy > 0) p.fillRect(5 - i, 7 - i, 2 * i + 1, 1, INK);
        }
    });
}

// The distance of pixel (x, y)'s centre from (cx, cy).
double ringDistance(int x, int y, double cx, double cy) { return std::hypot(x + 0.5 - cx, y + 0.5 - cy); }

// A clockwise turn: three quarters of a ring two pixels thick from the top
// round by the right and the bottom to the left, where the head points up.
QImage clockwiseImage() {
    return drawn(16, 16, [](QPainter& p) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const double d = ringDistance(x, y, 8.0, 8.0);
                if (d < 3.6 || d >= 5.6) continue;
                // The gap: the upper left quarter (left of the centre column, above the centre row).
                if (x + 0.5 < 8.0 && y + 0.5 < 8.0) continue;
                p.fillRect(x, y, 1, 1, INK);
            }
        for (int i = 0; i < 3; ++i) p.fillRect(2 - i, 4 + i, 2 + 2 * i, 1, INK);
        p.fillRect(2, 7, 2, 1, INK);
    });
}

// The rest circle with its four axis knots.
QImage resetImage() {
    return drawn(12, 12, [](QPainter& p) {
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const double d = ringDistance(x, y, 6.0, 6.0);
                if (d >= 3.5 && d < 4.5) p.fillRect(x, y, 1, 1, INK);
            }
        p.fillRect(5, 1, 2, 2, KNOT);
        p.fillRect(5, 9, 2, 2, KNOT);
        p.fillRect(1, 5, 2, 2, KNOT);
        p.fillRect(9, 5, 2, 2, KNOT);
    });
}

// A hand, white with a black outline, on 32 x 32: open (fingers up, the
// thumb out) or holding (the fingers curled short, the thumb against them).
QImage handImage(bool open) {
    return drawn(32, 32, [open](QPainter& p) {
        const int tops[4] = {open ? 6 : 12, open ? 4 : 11, open ? 5 : 12, open ? 8 : 13};
        QPainterPath hand;
        hand.addRoundedRect(QRectF(8, 14, 16, 13), 3, 3);
        for (int f = 0; f < 4; ++f) hand.addRoundedRect(QRectF(8 + 4 * f, tops[f], 4, 18 - tops[f]), 1.5, 1.5);
        if (open)
            hand.addPolygon(QPolygonF({QPointF(9, 24), QPointF(3, 17), QPointF(5, 15), QPointF(10, 19)}));
        else
            hand.addPolygon(QPolygonF({QPointF(9, 24), QPointF(6, 19), QPointF(8, 17), QPointF(11, 20)}));
        hand.closeSubpath();
        hand.setFillRule(Qt::WindingFill);
        p.setPen(INK);
        p.setBrush(Qt::white);
        p.drawPath(hand.simplified());
        // The fingers' parting lines down to the palm.
        for (int f = 1; f < 4; ++f) {
            const int from = std::max(tops[f - 1], tops[f]) + 2;
            p.drawLine(8 + 4 * f, from, 8 + 4 * f, open ? 15 : 14);
        }
        if (!open) p.drawLine(10, 14, 22, 14);  // the knuckles
    });
}

}  // namespace

void registerEffectDialogResources() {
    static bool done = false;
    if (done) return;
    done = true;
    using platform::ui::registerBitmap;
    registerBitmap(BITMAP_HORIZONTAL, [] { return pixmapOf(axisImage(false)); });
    registerBitmap(BITMAP_VERTICAL, [] { return pixmapOf(axisImage(true)); });
    registerBitmap(BITMAP_PIN, [] { return pixmapOf(pinImage()); });
    registerBitmap(BITMAP_SMOOTH, [] { return pixmapOf(toggleImage(true)); });
    registerBitmap(BITMAP_STRAIGHT, [] { return pixmapOf(toggleImage(false)); });
    registerBitmap(BITMAP_LEFT, [] { return pixmapOf(padArrow(-1, 0)); });
    registerBitmap(BITMAP_RIGHT, [] { return pixmapOf(padArrow(1, 0)); });
    registerBitmap(BITMAP_UP, [] { return pixmapOf(padArrow(0, -1)); });
    registerBitmap(BITMAP_DOWN, [] { return pixmapOf(padArrow(0, 1)); });
    registerBitmap(BITMAP_CLOCKWISE, [] { return pixmapOf(clockwiseImage()); });
    registerBitmap(BITMAP_COUNTER_CLOCKWISE, [] { return pixmapOf(clockwiseImage().mirrored(true, false)); });
    registerBitmap(BITMAP_RESET, [] { return pixmapOf(resetImage()); });
    platform::ui::registerCursor(CURSOR_HAND_HOLDING, [] { return QCursor(pixmapOf(handImage(false)), 15, 15); });
    platform::ui::registerCursor(CURSOR_HAND_OPEN, [] { return QCursor(pixmapOf(handImage(true)), 15, 15); });
}

void showTemplateBitmaps(platform::ui::Dialog& dialog) {
    registerEffectDialogResources();
    for (const platform::ui::ControlTemplate& c : effectDialogTemplate(dialog.templateId()).controls) {
        if (c.kind != platform::ui::ControlKind::Icon || c.text.empty()) continue;
        const int bitmap = std::atoi(c.text.c_str());
        if (bitmap <= 0) continue;
        const platform::ui::DialogRect r = platform::ui::toPixels(c.rect);
        const QRect place(r.x, r.y, r.width, r.height);
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->parentWidget() != &dialog || label->geometry() != place ||
                platform::ui::controlId(label) != c.id)
                continue;
            label->setPixmap(platform::ui::loadBitmap(bitmap));
            label->setAlignment(Qt::AlignCenter);
        }
    }
}

void setButtonBitmap(QAbstractButton* button, int bitmap, const QString& name) {
    if (!button) return;
    registerEffectDialogResources();
    const QPixmap face = platform::ui::loadBitmap(bitmap);
    button->setIcon(QIcon(face));
    button->setIconSize(face.size());
    if (name.isEmpty()) return;
    button->setAccessibleName(name);
    button->setToolTip(name);
}

}  // namespace app::effect_dialogs
