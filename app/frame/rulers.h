// The ruler pair of a picture window (CRulers): a horizontal ruler bar along
// the top of the image view and a vertical one along its left, each holding
// a strip that paints the scale (CRulerStrip); the vertical bar also holds
// the corner (CRulerCorner) from which the ruler origin is dragged.
//
// Scale. P = pixels per unit (the unit table) x zoom factor. Units per step
// start at 1 and grow tenfold while P < 6.5. Pixels and Points at a zoom of
// 6.5 or more tick once per picture pixel; otherwise the step is halved
// while the half stays above 6.5 pixels (inches: halves, quarters,
// eighths...; the others alternately by 2 and 5). A label falls every w
// ticks (8 for inches, else 10, halved while w x spacing is above 156);
// long ticks every M ticks (8 for inches, else 10), medium at M / 2.
//
// Painting. Each strip paints into an image of its own: the style's tile
// repeated along it, the ticks and labels counted from the origin (view
// client coordinates), then the cursor line. The cursor lines and the
// corner's crosshair over the view invert the pixels under them, so drawing
// the same line twice removes it.
//
// Settings: the style (6150-6157, "RulerID") and the unit (0 Pixels,
// 1 Inches, 2 cm, 3 mm, 4 Points, 5 Pica, "Unit") a new ruler pair starts
// with are process-wide (setRulerDefaults, set by the application).
//
// GUI thread only.
#pragma once

#include <QDockWidget>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRgb>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace app::view {
class CVitrelView;
}

namespace app::frame {

class CChildFrame;
class CRulers;

// Ids of the bars, their templates and controls.
inline constexpr int RULER_TEMPLATE_VERTICAL = 351;
inline constexpr int RULER_TEMPLATE_HORIZONTAL = 349;
inline constexpr int ID_RULER_VERTICAL = 352;
inline constexpr int ID_RULER_HORIZONTAL = 350;
inline constexpr int ID_RULER_STRIP = 357;
inline constexpr int ID_RULER_CORNER = 358;

inline constexpr int RULER_STYLE_FIRST = 6150;
inline constexpr int RULER_STYLE_LAST = 6157;
// The cursor-line position of hidden lines.
inline constexpr int RULER_CURSOR_HIDDEN = -200;

enum RulerUnit : std::int16_t {
    RULER_PIXELS = 0,
    RULER_INCHES = 1,
    RULER_CM = 2,
    RULER_MM = 3,
    RULER_POINTS = 4,
    RULER_PICA = 5,
};

// One row of the style table.
struct RulerStyle {
    int id;
    int horizontal_tile;  // bitmap ids
    int vertical_tile;
    int tile_length;      // L: horizontal tiles are L x 19, vertical 19 x L
    QRgb text, tick, highlight;
};
// The row of style id; null for an id outside 6150-6157.
const RulerStyle* rulerStyleOf(int id) noexcept;
// Registers the tile bitmaps of every style (once; harmless twice).
void registerRulerBitmaps();

// The unit's name (strings 1021-1026) and its pixels per unit at a
// resolution (dots per inch) before zoom.
QString rulerUnitName(int unit);
double rulerPixelsPerUnit(int unit, float resolution) noexcept;

// The scale of one paint.
struct RulerScale {
    float spacing = 0;       // pixels between ticks
    int subdivisions = 1;    // ticks per unit step
    float step_units = 1;    // units per step
};
RulerScale rulerTickSpacing(int unit, float resolution, float zoom) noexcept;
int rulerLabelInterval(int unit, float spacing) noexcept;
// The label of a tick d ticks from the origin.
std::string rulerLabelText(int unit, int distance, int subdivisions, float step_units);
// The length of a tick d ticks from the origin (8, 6 or 3).
int rulerTickLength(int unit, int distance) noexcept;

// One tick of a strip.
struct RulerTick {
    int position;  // strip pixel
    int distance;  // ticks from the origin
    int length;
    bool label;
};
// The ticks of a strip length pixels long whose origin lies at origin.
std::vector<RulerTick> rulerTicks(int unit, const RulerScale& scale, int origin, int length);

// Process-wide style and unit of new ruler pairs.
void setRulerDefaults(int style, int unit);

// The strip of one bar (control 357).
class CRulerStrip : public QWidget {
public:
    CRulerStrip(CRulers* rulers, bool vertical, QWidget* parent);
    bool isVertical() const { return vertical_; }
    int subdivisions() const { return subdivisions_; }
    // The image of the last paint (tiles, ticks, labels, cursor line).
    const QImage& image() const { return image_; }
    // The scale, then the whole strip drawn into image (resized to size).
    void paintStrip(QImage* image, QSize size);
    // Inverts the cursor line at a position (no line off the strip).
    void invertCursorLine(int position);
    // The next paint draws the strip anew.
    void invalidateStrip();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    CRulers* rulers_;
    bool vertical_;
    int subdivisions_ = 1;
    bool dirty_ = true;
    QImage image_;
};

// The corner of the vertical bar (control 358): a click or a drag into the
// view sets the ruler origin.
class CRulerCorner : public QWidget {
public:
    CRulerCorner(CRulers* rulers, QWidget* parent);
    QPoint crosshair() const { return QPoint(last_x_, last_y_); }
    bool dragging() const { return dragging_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CRulers* rulers_;
    int last_x_ = -1, last_y_ = -1;
    bool dragging_ = false;
};

// One ruler bar (350 or 352): a dock of the frame's bar host without title
// or handle.
class CRulerBar : public QDockWidget {
public:
    CRulerBar(CRulers* rulers, bool vertical);
    CRulerStrip* strip() const { return strip_; }
    CRulerCorner* corner() const { return corner_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool vertical_;
    CRulerStrip* strip_ = nullptr;
    CRulerCorner* corner_ = nullptr;
};

class CRulers {
public:
    CRulers() = default;
    ~CRulers() = default;
    CRulers(const CRulers&) = delete;
    CRulers& operator=(const CRulers&) = delete;

    // Makes both bars in frame's bar host and sets them up; 0, or -1 when
    // they could not be made.
    int Create(CChildFrame* frame);
    void Show(bool show);
    void SetStyle(int style);
    void SetUnits(int unit);
    // Zoom factor and resolution from the frame's image view (none: kept).
    void RecomputeScale();
    // The picture's rectangle in the view's client area; scrolled: a
    // scroll moved it (the origin follows the scroll position).
    void SetPictureRect(const QRect& rect, bool scrolled);
    void Invalidate();
    void MoveCursorLines(int x, int y);
    // Does nothing when keep is true; otherwise removes the lines.
    void HideCursorLines(bool keep);
    void SetOrigin(int x, int y);
    // The rulers stop following the image view (before the view goes).
    void DetachView();

    // ----- State
    CChildFrame* frame() const { return frame_; }
    CRulerBar* horizontalBar() const { return horizontal_; }
    CRulerBar* verticalBar() const { return vertical_; }
    CRulerStrip* horizontalStrip() const;
    CRulerStrip* verticalStrip() const;
    CRulerCorner* corner() const;
    int style() const { return style_; }
    int unit() const { return unit_; }
    QPoint origin() const { return QPoint(origin_x_, origin_y_); }
    QPoint cursor() const { return QPoint(cursor_x_, cursor_y_); }
    const QRect& pictureRect() const { return picture_rect_; }
    float resolution() const { return resolution_; }
    float zoomFactor() const { return zoom_; }
    const RulerStyle& colours() const { return colours_; }
    const QImage& horizontalTile() const { return horizontal_tile_; }
    const QImage& verticalTile() const { return vertical_tile_; }
    const QFont& labelFont() const { return label_font_; }
    const QFont& verticalLabelFont() const { return vertical_label_font_; }
    // The image view (the frame's view or its child); null when none.
    app::view::CVitrelView* imageView() const;
    // The view's client area (its viewport); null when none.
    QWidget* viewClient() const;
    // Inverts the crosshair over the view's client area at a point.
    void invertCrosshair(QPoint point);
    QPoint crosshairShown() const { return crosshair_; }

private:
    friend class CRulerStrip;
    void setup();

    CChildFrame* frame_ = nullptr;
    CRulerBar* horizontal_ = nullptr;
    CRulerBar* vertical_ = nullptr;
    QFont label_font_;
    QFont vertical_label_font_;
    RulerStyle colours_{-1, 0, 0, 8, qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(255, 255, 255)};
    QImage horizontal_tile_;
    QImage vertical_tile_;
    int style_ = -1;
    int cursor_x_ = 0, cursor_y_ = 0;
    int origin_x_ = 0, origin_y_ = 0;
    QRect picture_rect_;
    std::int16_t unit_ = RULER_PIXELS;
    float resolution_ = 72.0f;
    float zoom_ = 1.0f;
    // The crosshair over the view (-1, -1: none); an overlay widget paints it.
    QPoint crosshair_{-1, -1};
    QPointer<QWidget> crosshair_overlay_;
    QPointer<QObject> view_watch_;
};

}  // namespace app::frame
