#include "app/effect_dialogs/transform_previews.h"

#include <QPainter>
#include <QPalette>
#include <QPolygon>

#include <cmath>

#include "platform/ui/control_ids.h"

namespace app::effect_dialogs {

namespace {

constexpr double DEGREE = 0.017453292519943295;
// Enough for any family of lines across the square; a guard, not a limit
// the diagram meets.
constexpr int MOST_LINES = 4096;

void line(QPainter& painter, double x1, double y1, double x2, double y2) {
    painter.drawLine(QPoint(static_cast<int>(x1), static_cast<int>(y1)),
                     QPoint(static_cast<int>(x2), static_cast<int>(y2)));
}

// The slanted lines of one shear mode: s apart along an axis `length` long,
// slanted by `degrees` (neither 0 nor 90) across a `breadth`; draw(first,
// second) gets each line's places on the axis at the two sides of the
// breadth (second = first - breadth x tan); the first line wholly past the
// axis's end ends the family.
template <class Draw>
void slantedLines(int degrees, double s, double length, double breadth, Draw draw) {
    const double t = std::tan(degrees * DEGREE), c = std::cos(degrees * DEGREE);
    for (int k = 1; k < MOST_LINES; ++k) {
        double first, second;
        if (degrees > 0) {
            first = k * s / c;
            second = first - breadth * t;
        } else {
            const double middle = k * s / c + (length / 2) * t;
            first = middle + (breadth / 2) * t;
            second = middle - (breadth / 2) * t;
        }
        if (std::fmin(first, second) >= length) break;
        draw(first, second);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// CTransformPreviewStatic

bool CTransformPreviewStatic::Create(QWidget* parent, const QRect& rect) {
    if (!parent) return false;
    setParent(parent);
    platform::ui::setControlId(this, CONTROL_ID);
    width_ = rect.width();
    height_ = rect.height();
    setGeometry(rect.adjusted(-1, -1, 1, 1));
    created();
    show();
    return true;
}

void CTransformPreviewStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Button));
    painter.save();
    painter.translate(1, 1);
    painter.setClipRect(diagramRect());
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    drawDiagram(painter);
    painter.restore();
    // The bump edge: a raised outer ring, a sunken inner one.
    const int w = width() - 1, h = height() - 1;
    const auto ring = [&painter, w, h](int inset, const QColor& top_left, const QColor& bottom_right) {
        painter.setPen(top_left);
        painter.drawLine(inset, inset, w - inset, inset);
        painter.drawLine(inset, inset, inset, h - inset);
        painter.setPen(bottom_right);
        painter.drawLine(inset, h - inset, w - inset, h - inset);
        painter.drawLine(w - inset, inset, w - inset, h - inset);
    };
    ring(0, pal.color(QPalette::Light), pal.color(QPalette::Shadow));
    ring(1, pal.color(QPalette::Dark), pal.color(QPalette::Light));
}

// ---------------------------------------------------------------------------
// CShearPreview

void CShearPreview::drawDiagram(QPainter& painter) {
    if (!owner_ || spacing_ <= 0) return;
    const double W = width_, H = height_, s = spacing_;
    if (owner_->previewHorizontalMode()) {
        const int a = static_cast<int>(owner_->previewHorizontalAngle());
        if (a == 0) {
            for (int k = 1; k <= 10; ++k) line(painter, k * s, 0, k * s, H);
            return;
        }
        if (a == 90 || a == -90) return;
        // x at the bottom and at the top of each line.
        slantedLines(a, s, W, H, [&](double bottom, double top) { line(painter, bottom, H, top, 0); });
        return;
    }
    const int b = static_cast<int>(owner_->previewVerticalAngle());
    if (b == 0) {
        for (int k = 1; k <= 10; ++k) line(painter, 0, k * s, W, k * s);
        return;
    }
    if (b == 90 || b == -90) return;
    // y at the left and at the right edge of each line (rising b degrees
    // towards the right: dy/dx = -tan b).
    slantedLines(b, s, H, W, [&](double left, double right) { line(painter, 0, left, W, right); });
}

// ---------------------------------------------------------------------------
// CPerspectivePreview

void CPerspectivePreview::drawDiagram(QPainter& painter) {
    if (!owner_) return;
    const int S = width_;
    const double q = step_;
    const double h = owner_->previewHorizontalValue();
    const double v = owner_->previewVerticalValue();
    const auto outline = [&painter](std::initializer_list<QPointF> corners) {
        QPolygon polygon;
        for (const QPointF& p : corners) polygon << QPoint(static_cast<int>(p.x()), static_cast<int>(p.y()));
        polygon << polygon.front();
        painter.drawPolyline(polygon);
    };
    if (h > 0 || (h == 0 && v == 0)) {
        outline({{0, double(S)}, {h, 0}, {S - h, 0}, {double(S), double(S)}});
        const double l = (S - 2 * h) / 10;
        for (int k = 1; k <= 9; ++k) line(painter, h + k * l, 0, k * q, S);
        for (int i = 1; i <= 9; ++i) {
            const double y = i * q - 0.04 * h;
            const double t = h * y / S;
            line(painter, h - t, y, S - h + t, y);
        }
    } else if (h < 0) {
        const double r = -h;
        outline({{0, 0}, {r, double(S)}, {S - r, double(S)}, {double(S), 0}});
        const double l = (S - 2 * r) / 10;
        for (int k = 1; k <= 9; ++k) line(painter, r + k * l, S, k * q, 0);
        for (int i = 1; i <= 9; ++i) {
            const double m = i * q - 0.04 * r;
            const double t = r * m / S;
            line(painter, r - t, S - m, S - r + t, S - m);
        }
    }
    if (v == 0) return;
    const double d = -v;
    const double e = std::fabs(d);
    const double l = (S - 2 * e) / 10;
    // The left edge narrowed (d > 0), or its mirror image, the right edge.
    const auto x = [S, d](double at) { return d > 0 ? at : S - at; };
    outline({{x(0), e}, {x(S), 0}, {x(S), double(S)}, {x(0), S - e}});
    for (int k = 1; k <= 9; ++k) line(painter, x(0), e + k * l, x(S), k * q);
    for (int i = 1; i <= 9; ++i) {
        const double m = i * q - 0.04 * e;
        line(painter, x(S - m), e * m / S, x(S - m), S - e * m / S);
    }
}

// ---------------------------------------------------------------------------
// CTwirlPreview

void CTwirlPreview::SetPoints(const QPoint* points, int count) {
    points_ = points;
    count_ = count;
    update();
}

void CTwirlPreview::drawDiagram(QPainter& painter) {
    const int n = count_ / 2;
    if (!points_ || n <= 0) return;
    painter.drawPolyline(points_, n);
    painter.drawPolyline(points_ + n, n);
}

}  // namespace app::effect_dialogs
