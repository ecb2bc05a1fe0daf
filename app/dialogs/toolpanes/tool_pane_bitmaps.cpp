// The tool panes' drawn button pictures.
#include "app/dialogs/toolpanes/tool_pane_bitmaps.h"

#include <QAbstractButton>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"

namespace app::dialogs::toolpanes {

namespace {

const QColor ACCENT(0x20, 0x50, 0xC0);

// A white face with drawing by draw (aliased, black pen one pixel wide).
QPixmap face(const std::function<void(QPainter&)>& draw) {
    // A new QPixmap holds undefined pixels, so it is filled before draw adds to it.
    QPixmap pixmap(FACE_WIDTH, FACE_HEIGHT);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    // With antialiasing off, lines at whole coordinates stay crisp black pixels; at this size
    // blended edges would blur the picture.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    draw(p);
    return pixmap;
}

// The knot modes: a curve through a knot, with the mode's mark.
QPixmap knot(int mode) {
    return face([mode](QPainter& p) {
        QPainterPath curve(QPointF(1, 14));
        curve.quadTo(QPointF(6, 1), QPointF(16, 6));
        p.drawPath(curve);
        // The fill covers pixels 5 to 8 both ways. The outline below is given a size of 3 because
        // a one-pixel pen adds one, so it covers the same 4 by 4 square and leaves a 2 by 2 accent
        // core.
        p.fillRect(5, 5, 4, 4, ACCENT);
        p.drawRect(5, 5, 3, 3);
        if (mode == 0) {  // moved: a cross of arrows
            p.drawLine(13, 9, 13, 15);
            p.drawLine(10, 12, 16, 12);
            // Each pair of points flanks the cross one or two pixels in from a tip: (12, 10) and
            // (14, 10) sit below the top end (13, 9) and, with (11, 11) and (15, 11), form the
            // slanting sides of the arrow heads.
            p.drawPoint(12, 10), p.drawPoint(14, 10), p.drawPoint(12, 14), p.drawPoint(14, 14);
            p.drawPoint(11, 11), p.drawPoint(11, 13), p.drawPoint(15, 11), p.drawPoint(15, 13);
        } else if (mode == 1) {  // added: a plus
            p.drawLine(13, 9, 13, 15);
            p.drawLine(10, 12, 16, 12);
        } else {  // deleted: a minus
            // Two rows make the bar heavier than the one-row bar of the plus. Any mode other than
            // 0 and 1 ends here.
            p.drawLine(10, 12, 16, 12);
            p.drawLine(10, 13, 16, 13);
        }
    });
}

QPixmap shape(int kind) {
    return face([kind](QPainter& p) {
        // This brush replaces the empty one set by face, so the outlines below are filled as well.
        // The one-pixel pen adds one to each size: the square of 12 covers columns 3 to 15 and
        // rows 1 to 13.
        p.setBrush(QColor(0xC8, 0xD8, 0xF0));
        switch (kind) {
            case 0: p.drawEllipse(1, 3, 15, 9); break;    // free ellipse
            case 1: p.drawEllipse(3, 1, 12, 12); break;   // circle
            case 2: p.drawRect(1, 3, 15, 9); break;       // free rectangle
            default: p.drawRect(3, 1, 12, 12); break;     // square
        }
    });
}

// The magnifier with a plus (in) or a minus (out).
QPixmap zoom(bool in) {
    return face([in](QPainter& p) {
        // The lens is centred on (1 + 10 / 2, 1 + 10 / 2) = (6, 6), where the strokes of the sign
        // cross. The handle is two lines side by side to look thicker.
        p.drawEllipse(1, 1, 10, 10);
        p.drawLine(10, 10, 15, 15);
        p.drawLine(11, 10, 16, 15);
        p.drawLine(4, 6, 8, 6);
        if (in) p.drawLine(6, 4, 6, 8);
    });
}

// A turning arrow; in 45-degree steps with the steps' rays.
QPixmap rotate(bool steps) {
    return face([steps](QPainter& p) {
        // Qt takes arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc runs from 30 through 270 degrees to 300, leaving a gap of 90 at the right, and its
        // centre (9, 8) is where the rays start.
        p.drawArc(2, 1, 14, 14, 30 * 16, 270 * 16);
        // The arrow head at the arc's end (30 degrees, upper right).
        p.drawLine(15, 3, 15, 7);
        p.drawLine(11, 6, 15, 7);
        if (steps) {
            p.setPen(ACCENT);
            p.drawLine(9, 8, 15, 8);   // 0 degrees
            p.drawLine(9, 8, 13, 4);   // 45 degrees
            p.drawLine(9, 8, 9, 2);    // 90 degrees
        } else {
            p.fillRect(8, 7, 2, 2, ACCENT);
        }
    });
}

// A frame stretched one way (free) or along its diagonal (proportional).
QPixmap scale(bool proportional) {
    return face([proportional](QPainter& p) {
        p.drawRect(1, 5, 7, 7);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        if (proportional) {
            p.drawRect(1, 1, 15, 14);
            // Setting a plain colour replaces the dotted pen as a whole, so the arrow is drawn
            // solid.
            p.setPen(ACCENT);
            p.drawLine(8, 8, 14, 2);
            p.drawLine(11, 2, 14, 2);
            p.drawLine(14, 2, 14, 5);
        } else {
            p.drawRect(1, 5, 15, 7);
            p.setPen(ACCENT);
            p.drawLine(9, 8, 15, 8);
            p.drawLine(13, 6, 15, 8);
            p.drawLine(13, 10, 15, 8);
        }
    });
}

// The sampling square: a grid of cells, side cells sampled.
QPixmap sample(int side) {
    return face([side](QPainter& p) {
        constexpr int CELL = 3, ORIGIN_X = 1, ORIGIN_Y = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                // The distance counts square rings around the middle cell (2, 2). For side 3, ring
                // 1 gives 2 * 1 + 1 = 3 and is filled while ring 2 gives 5 and is not, so 3 by 3
                // cells are coloured.
                const int distance = std::max(std::abs(x - 2), std::abs(y - 2));
                const QRect cell(ORIGIN_X + x * CELL, ORIGIN_Y + y * CELL, CELL, CELL);
                if (2 * distance + 1 <= side) p.fillRect(cell, ACCENT);
            }
        p.setPen(QColor(0x90, 0x90, 0x90));
        // Five cells need six lines each way. They come after the fills, which would otherwise
        // cover them, and the last row is 0 + 5 * 3 = 15, the bottom row of the face.
        for (int k = 0; k <= 5; ++k) {
            p.drawLine(ORIGIN_X + k * CELL, ORIGIN_Y, ORIGIN_X + k * CELL, ORIGIN_Y + 5 * CELL);
            p.drawLine(ORIGIN_X, ORIGIN_Y + k * CELL, ORIGIN_X + 5 * CELL, ORIGIN_Y + k * CELL);
        }
    });
}

// The spread types: dark to light along a line, out of a centre, out of a
// centre line by line.
QPixmap spread(int type) {
    return face([type](QPainter& p) {
        const QRect area(1, 1, 16, 14);
        if (type == 0) {
            // QRect::right() is left + width - 1, here 16, so the ramp reaches white on the last
            // column of the area.
            QLinearGradient ramp(area.left(), 0, area.right(), 0);
            ramp.setColorAt(0, Qt::black);
            ramp.setColorAt(1, Qt::white);
            p.fillRect(area, ramp);
        } else if (type == 1) {
            // Beyond the radius of 8 the gradient continues its last colour, so the corners are
            // white.
            QRadialGradient ramp(QPointF(9, 8), 8);
            ramp.setColorAt(0, Qt::black);
            ramp.setColorAt(1, Qt::white);
            p.fillRect(area, ramp);
        } else {
            // The rings are painted from the largest inwards, each covering all but a one-pixel
            // rim of the one before. The grey goes from 0 at the rim to 255 * 6 / 7 = 218 in the
            // middle, where 4 by 2 pixels remain.
            for (int ring = 0; ring < 7; ++ring) {
                const int grey = 255 * ring / 7;
                p.fillRect(area.adjusted(ring, ring, -ring, -ring), QColor(grey, grey, grey));
            }
        }
        p.drawRect(0, 0, FACE_WIDTH - 1, FACE_HEIGHT - 1);
    });
}

}  // namespace

void registerToolPaneBitmaps() {
    // The initialiser of a local static runs once, at the first call. It registers functions that
    // draw, and each number passed to them must match the case in the drawing function above.
    static const bool registered = [] {
        using platform::ui::registerBitmap;
        registerBitmap(BITMAP_KNOT_MOVE, [] { return knot(0); });
        registerBitmap(BITMAP_KNOT_ADD, [] { return knot(1); });
        registerBitmap(BITMAP_KNOT_DELETE, [] { return knot(2); });
        registerBitmap(BITMAP_SHAPE_ELLIPSE, [] { return shape(0); });
        registerBitmap(BITMAP_SHAPE_CIRCLE, [] { return shape(1); });
        registerBitmap(BITMAP_SHAPE_RECTANGLE, [] { return shape(2); });
        registerBitmap(BITMAP_SHAPE_SQUARE, [] { return shape(3); });
        registerBitmap(BITMAP_ZOOM_IN, [] { return zoom(true); });
        registerBitmap(BITMAP_ZOOM_OUT, [] { return zoom(false); });
        registerBitmap(BITMAP_ROTATE_FREE, [] { return rotate(false); });
        registerBitmap(BITMAP_ROTATE_45, [] { return rotate(true); });
        registerBitmap(BITMAP_SCALE_FREE, [] { return scale(false); });
        registerBitmap(BITMAP_SCALE_PROPORTIONAL, [] { return scale(true); });
        registerBitmap(BITMAP_SAMPLE_1, [] { return sample(1); });
        registerBitmap(BITMAP_SAMPLE_3, [] { return sample(3); });
        registerBitmap(BITMAP_SAMPLE_5, [] { return sample(5); });
        registerBitmap(BITMAP_SPREAD_LINEAR, [] { return spread(0); });
        registerBitmap(BITMAP_SPREAD_ELLIPTICAL, [] { return spread(1); });
        registerBitmap(BITMAP_SPREAD_RECTANGULAR, [] { return spread(2); });
        return true;
    }();
    (void)registered;
}

void showBitmapFace(QAbstractButton* button, int bitmap) {
    if (!button) return;
    const QPixmap picture = platform::ui::loadBitmap(bitmap);
    if (picture.isNull()) return;
    button->setIcon(QIcon(picture));
    // Without this the style's own icon size applies, and QIcon would shrink a larger picture to
    // it.
    button->setIconSize(picture.size());
}

void showBitmapFaces(platform::ui::Dialog& pane, std::initializer_list<std::pair<int, int>> faces) {
    // Registration comes first because showBitmapFace looks the pictures up by number.
    registerToolPaneBitmaps();
    for (const auto& [id, bitmap] : faces) showBitmapFace(pane.controlAs<QAbstractButton>(id), bitmap);
}

}  // namespace app::dialogs::toolpanes
