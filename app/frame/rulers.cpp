// CRulers, CRulerBar, CRulerStrip, CRulerCorner: the rulers of a picture
// window.
#include "app/frame/rulers.h"

#include <QDockWidget>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <cmath>
#include <cstdio>

#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/view/vitrel_view.h"
#include "engine/model/session/q418_canvas.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/documents.h"
#include "platform/ui/resources.h"

namespace app::frame {

namespace {

// Ticks stand at least this many pixels apart: rulerTickSpacing coarsens the step until they do
// and stops dividing before they would not.
constexpr float MIN_TICK_SPACING = 6.5f;
// The greatest distance in pixels between two labels that rulerLabelInterval accepts, unless
// single ticks already stand further apart.
constexpr float MAX_LABEL_REACH = 156.0f;
// The thickness of a tile across its strip.
constexpr int TILE_THICKNESS = 19;

// Indexed by the style id minus RULER_STYLE_FIRST, so the ids must run in order and without gaps.
// TILE_LOOKS runs parallel to it and needs a row at the same place for each style, and
// registerRulerBitmaps counts the eight rows by number.
constexpr RulerStyle STYLES[] = {
    {6150, 6374, 6375, 8, qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(255, 255, 255)},
    {6151, 6362, 6365, 128, qRgb(51, 0, 0), qRgb(102, 51, 0), qRgb(255, 255, 255)},
    {6152, 6367, 6366, 64, qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(34, 34, 34)},
    {6153, 6363, 6364, 128, qRgb(0, 0, 0), qRgb(102, 0, 0), qRgb(255, 255, 255)},
    {6154, 6368, 6369, 128, qRgb(255, 255, 255), qRgb(255, 204, 153), qRgb(51, 0, 0)},
    {6155, 355, 356, 128, qRgb(0, 51, 0), qRgb(85, 85, 85), qRgb(255, 255, 255)},
    {6156, 6372, 6373, 128, qRgb(255, 255, 0), qRgb(255, 255, 102), qRgb(102, 0, 0)},
    {6157, 6370, 6371, 64, qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(255, 255, 255)},
};

// The ground colour of each style's tiles and the depth of its grain (0: a
// plain bevel).
struct TileLook {
    QRgb ground;
    int grain;
};
constexpr TileLook TILE_LOOKS[] = {
    {qRgb(192, 192, 192), 0},  {qRgb(210, 160, 105), 14}, {qRgb(70, 72, 96), 10},  {qRgb(232, 218, 182), 8},
    {qRgb(128, 44, 24), 12},   {qRgb(184, 204, 172), 8},  {qRgb(40, 62, 144), 10}, {qRgb(244, 244, 244), 4},
};

// Indexed by the unit number, so the entries must keep the order of the unit constants.
constexpr int UNIT_STRINGS[] = {1021, 1022, 1023, 1024, 1025, 1026};
constexpr platform::ui::StringEntry RULER_STRINGS[] = {
    {1021, "Pixels"}, {1022, "Inches"}, {1023, "cm"}, {1024, "mm"}, {1025, "Points"}, {1026, "Pica"},
};

// Read by setup when a window's rulers are made; a later change through setRulerDefaults leaves
// existing rulers as they are.
std::int16_t ruler_default_style = RULER_STYLE_FIRST;
std::int16_t ruler_default_unit = RULER_PIXELS;

int clampChannel(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// A tile: the ground shaded across the thickness (light at the top or left
// edge, darker toward the far edge) with a grain along the length.
QPixmap drawRulerTile(const TileLook& look, int length, bool vertical) {
    const int w = vertical ? TILE_THICKNESS : length;
    const int h = vertical ? length : TILE_THICKNESS;
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int across = vertical ? x : y;
            const int along = vertical ? y : x;
            // Runs from 24 at the near edge to 24 - 40 = -16 at the far one (across = 18); the
            // middle, 9, gets 24 - 20 = 4. The next line lifts the first row to 54, a bright edge.
            int shade = 24 - (across * 40) / (TILE_THICKNESS - 1);
            if (across == 0) shade += 30;
            if (look.grain) {
                const double phase = 2.0 * 3.14159265358979 * along / length;
                // Three whole waves fit the length, so the pattern's end joins its start and
                // repeated tiles show no seam; the across term slants the grain.
                shade += static_cast<int>(std::lround(look.grain * std::sin(phase * 3 + across * 0.4)));
            } else if (along % length == length - 1) {
                // Without grain the last pixel along the length is darkened, which draws a faint
                // joint between repeated tiles.
                shade -= 6;
            }
            row[x] = qRgb(clampChannel(qRed(look.ground) + shade), clampChannel(qGreen(look.ground) + shade),
                          clampChannel(qBlue(look.ground) + shade));
        }
    }
    return QPixmap::fromImage(image);
}

// A missing bitmap gives a null image, for which the paint code puts plain grey.
QImage tileImage(int id) {
    return platform::ui::loadBitmap(id).toImage().convertToFormat(QImage::Format_RGB32);
}

// Applied twice it gives the old colour back, 255 - (255 - c) = c; taking the cursor lines off the
// strips rests on this.
inline QRgb inverted(QRgb c) { return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c)); }

// Pixels [x0, x1) x [y0, y1) of image set to colour (clipped).
void fillPixels(QImage* image, int x0, int y0, int x1, int y1, QRgb colour) {
    // Clipping lets callers pass edges outside the image, as the corner's frame and the last ticks
    // do; a range that ends up empty writes nothing. The row cast below needs an image of 32 bits
    // per pixel.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image->width());
    y1 = std::min(y1, image->height());
    for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (int x = x0; x < x1; ++x) row[x] = colour;
    }
}

void invertPixels(QImage* image, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image->width());
    y1 = std::min(y1, image->height());
    for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (int x = x0; x < x1; ++x) row[x] = inverted(row[x]);
    }
}

// The ruler font: the sans face at 8 points of the screen's resolution,
// light, drawn without smoothing.
QFont rulerFont(int dpi) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
    // 8 points are 8 / 72 of an inch: at 96 dpi that is 10.67, so 11 pixels.
    font.setPixelSize(platform::ui::mulDivRound(8, dpi, 72));
    font.setWeight(QFont::Light);
    return font;
}

}  // namespace

// ----- Tables and scale

const RulerStyle* rulerStyleOf(int id) noexcept {
    if (id < RULER_STYLE_FIRST || id > RULER_STYLE_LAST) return nullptr;
    // The pointer leads into the static table, so a caller may keep it and must not free it.
    return &STYLES[id - RULER_STYLE_FIRST];
}

void registerRulerBitmaps() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    platform::ui::addStrings(RULER_STRINGS);
    for (int i = 0; i < 8; ++i) {
        const RulerStyle& style = STYLES[i];
        const TileLook look = TILE_LOOKS[i];
        const int length = style.tile_length;
        // The function takes copies of look and length, because it can be called after this turn
        // of the loop has ended.
        platform::ui::registerBitmap(style.horizontal_tile, [look, length] { return drawRulerTile(look, length, false); });
        platform::ui::registerBitmap(style.vertical_tile, [look, length] { return drawRulerTile(look, length, true); });
    }
}

QString rulerUnitName(int unit) {
    // The unit names are added by this registration, so it has to come before loadString.
    registerRulerBitmaps();
    if (unit < 0 || unit > RULER_PICA) return QString();
    return platform::ui::loadString(UNIT_STRINGS[unit]);
}

// Resolution counts pixels per inch: at 72 an inch is 72 pixels, a cm 72 / 2.54 = 28.35 and a
// pica, a sixth of an inch, 12. Zoom is not included; rulerTickSpacing multiplies it in.
double rulerPixelsPerUnit(int unit, float resolution) noexcept {
    switch (unit) {
        case RULER_INCHES: return resolution;
        case RULER_CM: return resolution * 0.39370078740157477;
        case RULER_MM: return resolution * 0.03937007874015748;
        case RULER_PICA: return resolution * 0.16666667;
        default: return 1.0;  // Pixels and Points
    }
}

// Works out the distance of the ticks in screen pixels and how many of them make one step. Inches
// at resolution 72 and zoom 1: p = 72 is halved to 36, 18 and 9 while the half stays above 6.5,
// giving spacing 9 and 8 subdivisions. Pixels at zoom 1: p = 1 is too narrow, so the step grows
// tenfold and p becomes 10; its half, 5, is too narrow again, so nothing is divided.
RulerScale rulerTickSpacing(int unit, float resolution, float zoom) noexcept {
    RulerScale scale;
    float p = static_cast<float>(rulerPixelsPerUnit(unit, resolution) * zoom);
    // Zero would never leave the loop below, since 0 * 10 stays 0. Written this way the test
    // catches a NaN as well.
    if (!(p > 0)) p = 1;  // a scale of nothing still ticks
    while (p < MIN_TICK_SPACING) {
        scale.step_units *= 10;
        p *= 10;
    }
    scale.subdivisions = 1;
    // From this zoom on each tick is one whole unit, and a pixel is not divided further.
    if ((unit == RULER_PIXELS || unit == RULER_POINTS) && zoom >= MIN_TICK_SPACING) {
        scale.spacing = p;
        return scale;
    }
    int c = 2;
    float s = p;
    float t = p * 0.5f;
    while (t > MIN_TICK_SPACING) {
        scale.subdivisions *= c;
        // Inches are halved each time; the other units divide by 2 and 5 in turn and so reach
        // tenths after two rounds. A cm at resolution 72 and zoom 4 goes from 113.4 to 56.7 and
        // 11.34 pixels, which makes 10 subdivisions.
        if (unit != RULER_INCHES) c = c == 2 ? 5 : 2;
        s = t;
        t = s / c;
    }
    scale.spacing = s;
    return scale;
}

// Gives the number of ticks from one label to the next: the full count, halved in whole numbers
// until the labels stand close enough. With spacing 40, 10 ticks span 400 pixels and 5 span 200,
// both over 156, so the result is 2 (80 pixels). It is at least 1, which matters because
// rulerTicks divides by it.
int rulerLabelInterval(int unit, float spacing) noexcept {
    int w = unit == RULER_INCHES ? 8 : 10;
    if (!(w * spacing > MAX_LABEL_REACH)) return w;
    for (;;) {
        const int h = w / 2;
        if (h <= 1) return 1;
        if (spacing * h > MAX_LABEL_REACH) {
            w = h;
            continue;
        }
        return h;
    }
}

std::string rulerLabelText(int unit, int distance, int subdivisions, float step_units) {
    char text[64];
    // Guards the divisions below against a count of 0.
    const int k = subdivisions > 0 ? subdivisions : 1;
    if (unit == RULER_INCHES) {
        const int g = distance / k;
        int r = distance - k * g;
        if (r == 0) {
            std::snprintf(text, sizeof text, "%d", static_cast<int>(step_units * g));
            return text;
        }
        int denominator = k;
        // Tick 12 with 8 subdivisions: g = 1 and r = 4, reduced to 2/4 and then to "1/2"; the
        // whole inch is not part of the text. A negative distance keeps its sign in r, so tick -4
        // reads "-1/2".
        while (r % 2 == 0 && denominator % 2 == 0) {
            r /= 2;
            denominator /= 2;
        }
        std::snprintf(text, sizeof text, "%d/%d", r, denominator);
        return text;
    }
    // %G drops trailing zeros: with 2 subdivisions and a step of 1, tick 5 reads "2.5" and tick 4
    // reads "2".
    std::snprintf(text, sizeof text, "%G", static_cast<double>(static_cast<float>(distance) / k * step_units));
    return text;
}

// Full, half and other ticks get 8, 6 and 3. Only remainders of zero are tested, so ticks before
// the origin, with a negative distance, follow the same pattern.
int rulerTickLength(int unit, int distance) noexcept {
    const int m = unit == RULER_INCHES ? 8 : 10;
    if (distance % m == 0) return 8;
    if (distance % (m / 2) != 0) return 3;
    return 6;
}

// Lays the ticks out from the strip's start, not from zero: offset is the first tick's position,
// and n is the index of the tick at zero. Origin 25 with spacing 10 gives offset 5 and n = 2, so
// the ticks at 5, 15 and 25 have the distances -2, -1 and 0.
std::vector<RulerTick> rulerTicks(int unit, const RulerScale& scale, int origin, int length) {
    std::vector<RulerTick> ticks;
    const float spacing = scale.spacing;
    if (!(spacing > 0)) return ticks;
    const int s = std::max(1, static_cast<int>(spacing));
    int offset = origin % s;
    // The remainder of a negative origin is negative in C++; adding s brings the first tick onto
    // the strip. Origin -25 with spacing 10 gives -5 and then 5, and n = -3 makes that tick's
    // distance 3.
    if (offset < 0) offset += s;
    const int n = static_cast<int>(std::floor(origin / spacing));
    const int w = rulerLabelInterval(unit, spacing);
    const int count = static_cast<int>(length / spacing);
    ticks.reserve(static_cast<std::size_t>(count) + 1);
    // The last tick may lie past the strip's end: length 100, spacing 10 and offset 5 put it at
    // 105, where fillPixels clips it.
    for (int i = 0; i <= count; ++i) {
        const int p = static_cast<int>(i * spacing) + offset;
        if (p < 0) continue;
        const int d = i - n;
        ticks.push_back(RulerTick{p, d, rulerTickLength(unit, d), d % w == 0});
    }
    return ticks;
}

// Neither value is checked here; setup hands them on, and SetStyle ignores a style it does not
// know.
void setRulerDefaults(int style, int unit) {
    ruler_default_style = static_cast<std::int16_t>(style);
    ruler_default_unit = static_cast<std::int16_t>(unit);
}

// ----- CRulerStrip

CRulerStrip::CRulerStrip(CRulers* rulers, bool vertical, QWidget* parent)
    : QWidget(parent), rulers_(rulers), vertical_(vertical) {
    platform::ui::setControlId(this, ID_RULER_STRIP);
    // Moves must arrive without a pressed button too: mouseMoveEvent uses them to take the cursor
    // lines away once the pointer is over a ruler.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CRulerStrip::paintStrip(QImage* image, QSize size) {
    CRulers* r = rulers_;
    // The cursor lines are inverted pixels in the strips' own images, so they come off before the
    // redraw. With their positions kept, the next MoveCursorLines would try to erase a line that
    // the fresh image no longer has, and so would draw one.
    r->HideCursorLines(false);
    const RulerScale scale = rulerTickSpacing(r->unit_, r->resolution_, r->zoom_);
    subdivisions_ = scale.subdivisions;
    r->RecomputeScale();

    if (image->size() != size || image->format() != QImage::Format_RGB32) {
        *image = QImage(size, QImage::Format_RGB32);
    }
    const int width = size.width();
    const int height = size.height();
    // The tiles along the strip.
    const QImage& tile = vertical_ ? r->vertical_tile_ : r->horizontal_tile_;
    QPainter painter(image);
    if (tile.isNull()) {
        painter.fillRect(QRect(QPoint(0, 0), size), QColor(192, 192, 192));
    } else {
        const int step = vertical_ ? tile.height() : tile.width();
        const int reach = vertical_ ? height : width;
        for (int at = 0; at < reach; at += step) {
            painter.drawImage(vertical_ ? QPoint(0, at) : QPoint(at, 0), tile);
        }
    }

    const RulerStyle& colours = r->colours_;
    const QFont& font = vertical_ ? r->vertical_label_font_ : r->label_font_;
    painter.setFont(font);
    painter.setPen(QColor(colours.text));
    const QFontMetrics metrics(font);
    const int text_height = metrics.height();
    const int s = std::max(1, static_cast<int>(scale.spacing));
    const int w = rulerLabelInterval(r->unit_, scale.spacing);
    const int origin = vertical_ ? r->origin_y_ : r->origin_x_;
    bool named = false;
    const std::vector<RulerTick> ticks = rulerTicks(r->unit_, scale, origin, vertical_ ? height : width);
    for (const RulerTick& tick : ticks) {
        const int p = tick.position;
        if (tick.label) {
            const QString text =
                QString::fromStdString(rulerLabelText(r->unit_, tick.distance, scale.subdivisions, scale.step_units));
            const int text_width = metrics.horizontalAdvance(text);
            if (vertical_) {
                // The box ends at the tick, so a vertical strip's label stands above its mark,
                // while a horizontal one is centred on it.
                painter.drawText(QRect(1, p - text_height, width - 1, text_height), Qt::AlignCenter, text);
            } else {
                painter.drawText(QRect(p - text_width / 2, -2, text_width, text_height + 2), Qt::AlignCenter, text);
                // The unit's name stands halfway between the zero label and the next: zero at 25,
                // spacing 10 and an interval of 10 put its centre at 25 + 50 = 75. When the ticks
                // do not include zero, no name is drawn.
                if (tick.distance == 0 && !named) {
                    named = true;
                    const QString name = rulerUnitName(r->unit_);
                    const int name_width = metrics.horizontalAdvance(name);
                    const int cx = p + s * w / 2;
                    const int cy = height / 2;
                    painter.drawText(QRect(cx - name_width / 2, cy - text_height / 2 - 2, name_width, text_height),
                                     Qt::AlignCenter, name);
                }
            }
        }
    }
    // Ended before fillPixels writes to the image's rows directly, so that painter and raw access
    // do not overlap.
    painter.end();
    // The ticks: a line of the tick colour and a highlight beside it. A line
    // from the edge over a length L covers the L - 1 pixels inside.
    for (const RulerTick& tick : ticks) {
        const int p = tick.position;
        // Lengths of 8, 6 and 3 thus become 7, 5 and 2 pixels, measured inward from the right edge
        // of the vertical strip or the lower edge of the horizontal one.
        const int inside = tick.length - 1;
        if (vertical_) {
            fillPixels(image, width - inside, p, width, p + 1, colours.tick);
            fillPixels(image, width - inside, p + 1, width, p + 2, colours.highlight);
        } else {
            fillPixels(image, p, height - inside, p + 1, height, colours.tick);
            fillPixels(image, p + 1, height - inside, p + 2, height, colours.highlight);
        }
    }
}

// Toggles the line: a second call with the same position removes it, so callers must pair their
// calls and the image must not be redrawn in between. It changes the cached image and then asks
// for a repaint. A position off the strip is ignored.
void CRulerStrip::invertCursorLine(int position) {
    if (image_.isNull()) return;
    if (vertical_) {
        if (position < 0 || position >= image_.height()) return;
        // The line stops one pixel short of both long edges.
        invertPixels(&image_, 1, position, image_.width() - 1, position + 1);
    } else {
        if (position < 0 || position >= image_.width()) return;
        invertPixels(&image_, position, 1, position + 1, image_.height() - 1);
    }
    update();
}

void CRulerStrip::invalidateStrip() {
    // Only marks the image as stale; the redraw waits for the next paint event, so several changes
    // in a row can share one pass.
    dirty_ = true;
    update();
}

void CRulerStrip::paintEvent(QPaintEvent* event) {
    (void)event;
    if (dirty_ || image_.size() != size()) {
        // Cleared before painting, so a mark set while paintStrip runs is not lost.
        dirty_ = false;
        paintStrip(&image_, size());
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

void CRulerStrip::mouseMoveEvent(QMouseEvent* event) {
    rulers_->HideCursorLines(false);
    QWidget::mouseMoveEvent(event);
}

// ----- CRulerCorner

CRulerCorner::CRulerCorner(CRulers* rulers, QWidget* parent) : QWidget(parent), rulers_(rulers) {
    platform::ui::setControlId(this, ID_RULER_CORNER);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CRulerCorner::paintEvent(QPaintEvent* event) {
    (void)event;
    QImage image(size(), QImage::Format_RGB32);
    const int w = width();
    const int h = height();
    QPainter painter(&image);
    const QImage& tile = rulers_->horizontalTile();
    if (tile.isNull()) {
        painter.fillRect(image.rect(), QColor(192, 192, 192));
    } else {
        // The tile over the client area and a pixel beyond on every side.
        for (int y = -1; y < h + 1; y += tile.height()) {
            for (int x = -1; x < w + 1; x += tile.width()) painter.drawImage(QPoint(x, y), tile);
        }
    }
    painter.end();
    // The frame around the client rectangle widened by 2 to the left and 1
    // up and down: white top and left, light grey bottom and right.
    const int left = -2, top = -1, right = w, bottom = h + 1;
    const QRgb white = qRgb(255, 255, 255);
    const QRgb grey = qRgb(192, 192, 192);
    // Only the grey line at x = w - 1 falls inside the image: the top line lies at y = -1, the
    // left one at x = -2 and the bottom one at y = h, and fillPixels clips those away.
    fillPixels(&image, left, top, right - 1, top + 1, white);
    fillPixels(&image, left, top, left + 1, bottom - 1, white);
    fillPixels(&image, right - 1, top, right, bottom, grey);
    fillPixels(&image, left, bottom - 1, right, bottom, grey);
    // The cross at the middle of that rectangle.
    const int mx = (right - left) / 2;
    const int my = (bottom - top) / 2;
    const RulerStyle& colours = rulers_->colours();
    fillPixels(&image, mx - 5, my - 1, mx + 5, my, colours.tick);
    fillPixels(&image, mx - 1, my - 5, mx, my + 5, colours.tick);
    // The highlights lie one pixel above and one pixel to the right of the cross's lines. They are
    // drawn last and so cover the tick colour where they meet it.
    fillPixels(&image, mx - 5, my - 2, mx + 5, my - 1, colours.highlight);
    fillPixels(&image, mx, my - 5, mx + 1, my + 5, colours.highlight);
    QPainter out(this);
    out.drawImage(0, 0, image);
}

void CRulerCorner::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    rulers_->HideCursorLines(false);
    // -1 means that no crosshair has been drawn in this drag yet.
    last_x_ = last_y_ = -1;
    dragging_ = true;
    // Keeps the moves and the release coming to this small widget while the pointer is over the
    // view; mouseReleaseEvent gives the mouse back.
    grabMouse();
}

void CRulerCorner::mouseMoveEvent(QMouseEvent* event) {
    rulers_->HideCursorLines(false);
    if (!dragging_) return;
    QWidget* client = rulers_->viewClient();
    if (!client) return;
    const QPoint global = event->globalPosition().toPoint();
    const QRect client_screen(client->mapToGlobal(QPoint(0, 0)), client->size());
    // Outside the view the crosshair stays at its last place, and that place counts on release.
    if (!client_screen.contains(global)) return;
    // The old crosshair is toggled off before the new one is toggled on; this order also keeps it
    // visible when two moves report the same pixel.
    if (last_x_ != -1) rulers_->invertCrosshair(QPoint(last_x_, last_y_));
    const QPoint p = client->mapFromGlobal(global);
    rulers_->invertCrosshair(p);
    last_x_ = p.x();
    last_y_ = p.y();
}

void CRulerCorner::mouseReleaseEvent(QMouseEvent* event) {
    (void)event;
    if (!dragging_) return;
    if (last_x_ != -1) rulers_->invertCrosshair(QPoint(last_x_, last_y_));
    releaseMouse();
    dragging_ = false;
    // Into the picture's rectangle (right and bottom included), never below 0.
    const QRect& r = rulers_->pictureRect();
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    // A click without a drag into the view leaves -1 here, and the clamps turn that into the
    // picture's corner: a rectangle at (20, 10) gives (20, 10). One that starts at -50 gives 0, as
    // the clamp to 0 comes last.
    int x = last_x_, y = last_y_;
    if (x < r.x()) x = r.x();
    if (x > right) x = right;
    if (y < r.y()) y = r.y();
    if (y > bottom) y = bottom;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    rulers_->SetOrigin(x, y);
    last_x_ = last_y_ = -1;
}

// ----- CRulerBar

CRulerBar::CRulerBar(CRulers* rulers, bool vertical) : vertical_(vertical) {
    platform::ui::setControlId(this, vertical ? ID_RULER_VERTICAL : ID_RULER_HORIZONTAL);
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    // An empty widget replaces the dock's title bar, so no caption takes up room.
    setTitleBarWidget(new QWidget(this));
    auto* body = new QWidget(this);
    body->setContentsMargins(0, 0, 0, 0);
    strip_ = new CRulerStrip(rulers, vertical, body);
    // Only the vertical bar has a corner, which is why CRulers::corner asks that bar alone.
    if (vertical) corner_ = new CRulerCorner(rulers, body);
    // The templates' sizes: 10 x 200 and 326 x 10 dialog units.
    // The strip and corner are placed by hand: the body's least length is
    // given, not derived.
    if (vertical) {
        body->setFixedWidth(platform::ui::unitsToPixelsX(10));
        body->setMinimumHeight(1);
    } else {
        body->setFixedHeight(platform::ui::unitsToPixelsY(10));
        body->setMinimumWidth(1);
    }
    setWidget(body);
}

void CRulerBar::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    // The strip runs the bar's whole length; the vertical one starts below
    // the corner, whose height is the horizontal strip's.
    const int strip_height = platform::ui::unitsToPixelsY(9);
    const int strip_width = platform::ui::unitsToPixelsX(10);
    const QSize body = widget()->size();
    if (vertical_) {
        corner_->setGeometry(0, 0, strip_width, strip_height);
        // A bar shorter than the corner gives the strip no height instead of a negative one.
        strip_->setGeometry(0, strip_height, strip_width, std::max(0, body.height() - strip_height));
    } else {
        strip_->setGeometry(0, 0, body.width(), strip_height);
    }
}

// ----- CRulers

namespace {

// Follows the image view for the rulers: a size change of its client area
// moves the picture rectangle (and the origin with it), a scroll moves the
// origin, the mouse moves the cursor lines.
class RulerViewWatch : public QObject {
public:
    // view_ is a plain pointer that is not cleared when the view dies, so DetachView has to delete
    // the watch before that. Deleting it also ends the event filter, the scroll bar connections
    // and a resize call still queued, as all of them are tied to this object.
    RulerViewWatch(CRulers* rulers, app::view::CVitrelView* view, QObject* parent)
        : QObject(parent), rulers_(rulers), view_(view) {
        view->viewport()->installEventFilter(this);
        for (QScrollBar* bar : {view->horizontalScrollBar(), view->verticalScrollBar()}) {
            QObject::connect(bar, &QScrollBar::valueChanged, this, [this] {
                if (view_) rulers_->SetPictureRect(pictureRect(), true);
            });
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (view_ && watched == view_->viewport()) {
            if (event->type() == QEvent::Resize) {
                // After the view has taken its new size.
                QMetaObject::invokeMethod(
                    this, [this] { rulers_->SetPictureRect(pictureRect(), false); }, Qt::QueuedConnection);
            } else if (event->type() == QEvent::MouseMove) {
                const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
                // Client coordinates serve as strip positions unchanged, without shift or scale.
                rulers_->MoveCursorLines(p.x(), p.y());
            }
        }
        // The watch only listens; the view must still get its events.
        return false;
    }

private:
    // The picture's display rectangle in the view's client coordinates.
    QRect pictureRect() const {
        const QRect scrolled = view_->PictureDisplayRect();
        return QRect(view_->ScrolledToClient(scrolled.topLeft()), scrolled.size());
    }

    CRulers* rulers_;
    app::view::CVitrelView* view_;
};

}  // namespace

// Returns 0, or -1 with nothing made when there is no frame or no host for the bars. The bars are
// made without a parent; addDockWidget hands them to the host, which then owns them.
int CRulers::Create(CChildFrame* frame) {
    if (!frame || !frame->barHost()) return -1;
    frame_ = frame;
    QMainWindow* host = frame->barHost();
    vertical_ = new CRulerBar(this, true);
    horizontal_ = new CRulerBar(this, false);
    // Gives the top left corner to the left area, so the vertical bar reaches up to the top and
    // its corner widget sits where the rulers meet.
    host->setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    host->addDockWidget(Qt::LeftDockWidgetArea, vertical_);
    host->addDockWidget(Qt::TopDockWidgetArea, horizontal_);
    // Runs once both bars exist, since it reads the screen's resolution from one of them and marks
    // both strips as stale.
    setup();
    // Hidden until "Show Ruler" shows them (the view's first update hides
    // them, and the view is there from the start).
    Show(false);
    if (app::view::CVitrelView* view = imageView()) view_watch_ = new RulerViewWatch(this, view, horizontal_);
    return 0;
}

// To be called while the view still exists. When no watch was made there is nothing to delete, and
// the call has no effect.
void CRulers::DetachView() { delete view_watch_.data(); }

void CRulers::setup() {
    // These values hold until RecomputeScale finds a view with a canvas and a document to take
    // them from.
    resolution_ = 72.0f;
    zoom_ = 1.0f;
    RecomputeScale();
    const int dpi = vertical_ ? vertical_->logicalDpiY() : 96;
    label_font_ = rulerFont(dpi);
    vertical_label_font_ = rulerFont(dpi);
    // Set before SetStyle, so that the rulers have usable colours even if the default style is
    // unknown and SetStyle returns early.
    colours_.text = qRgb(0, 0, 0);
    colours_.tick = qRgb(0, 0, 0);
    colours_.highlight = qRgb(255, 255, 255);
    SetStyle(ruler_default_style);
    origin_x_ = origin_y_ = 0;
    picture_rect_ = QRect();
    SetUnits(ruler_default_unit);
}

CRulerStrip* CRulers::horizontalStrip() const { return horizontal_ ? horizontal_->strip() : nullptr; }
CRulerStrip* CRulers::verticalStrip() const { return vertical_ ? vertical_->strip() : nullptr; }
CRulerCorner* CRulers::corner() const { return vertical_ ? vertical_->corner() : nullptr; }

void CRulers::Show(bool show) {
    for (CRulerBar* bar : {vertical_, horizontal_}) {
        if (bar) bar->setVisible(show);
    }
}

void CRulers::SetStyle(int style) {
    if (style == style_) return;
    // The tiles have to be registered before tileImage can load them.
    registerRulerBitmaps();
    const RulerStyle* row = rulerStyleOf(style);
    // An unknown style keeps the tiles and colours it had.
    if (!row) return;
    colours_ = *row;
    horizontal_tile_ = tileImage(row->horizontal_tile);
    vertical_tile_ = tileImage(row->vertical_tile);
    style_ = style;
    Invalidate();
    // The corner keeps no cached image, so a plain repaint is enough; the strips need Invalidate.
    if (CRulerCorner* c = corner()) c->update();
}

// The number is not checked: one outside the unit constants is measured like pixels by
// rulerPixelsPerUnit and gets an empty name from rulerUnitName.
void CRulers::SetUnits(int unit) {
    unit_ = static_cast<std::int16_t>(unit);
    Invalidate();
}

app::view::CVitrelView* CRulers::imageView() const {
    if (!frame_ || !frame_->view()) return nullptr;
    QWidget* top = frame_->view();
    if (auto* view = dynamic_cast<app::view::CVitrelView*>(top)) return view;
    // Only the direct children are searched, not deeper descendants.
    for (QObject* child : top->children()) {
        if (auto* view = dynamic_cast<app::view::CVitrelView*>(child)) return view;
    }
    return nullptr;
}

QWidget* CRulers::viewClient() const {
    if (app::view::CVitrelView* view = imageView()) return view->viewport();
    return frame_ ? frame_->view() : nullptr;
}

void CRulers::RecomputeScale() {
    app::view::CVitrelView* view = imageView();
    if (!view) return;
    if (Q418_CANVAS* canvas = view->GetCanvas()) {
        const int n = canvas->viewZoomLevel();
        // Level 3 means zoom 4, level 0 zoom 1 and level -3 zoom 1 / 4; a negative n makes the
        // divisor at least 2. Without a canvas the earlier zoom stays.
        zoom_ = n >= 0 ? static_cast<float>(n + 1) : 1.0f / static_cast<float>(1 - n);
    }
    if (app::document::CVitrelDoc* document = view->GetDocument()) resolution_ = document->GetResolution();
}

void CRulers::SetPictureRect(const QRect& rect, bool scrolled) {
    picture_rect_ = rect;
    QPoint scroll(0, 0);
    if (app::view::CVitrelView* view = imageView()) scroll = view->GetDeviceScrollPosition();
    if (scrolled) {
        origin_x_ = -scroll.x();
        origin_y_ = -scroll.y();
    } else {
        // Each axis is decided alone: a picture that starts inside the view puts zero at its edge
        // (x = 40 gives 40), while one that starts before it follows the scroll position (a scroll
        // of 25 gives -25). Either branch replaces an origin set by dragging the corner.
        origin_x_ = rect.x() >= 0 ? rect.x() : -scroll.x();
        origin_y_ = rect.y() >= 0 ? rect.y() : -scroll.y();
    }
    Invalidate();
    if (CRulerCorner* c = corner()) c->update();
}

void CRulers::Invalidate() {
    for (CRulerStrip* strip : {horizontalStrip(), verticalStrip()}) {
        if (!strip) continue;
        strip->invalidateStrip();
    }
}

// cursor_x_ and cursor_y_ name the lines now drawn. The order matters: invert at the old place to
// erase, store the new place, then invert there to draw.
void CRulers::MoveCursorLines(int x, int y) {
    if (CRulerStrip* strip = horizontalStrip()) strip->invertCursorLine(cursor_x_);
    if (CRulerStrip* strip = verticalStrip()) strip->invertCursorLine(cursor_y_);
    cursor_x_ = x;
    cursor_y_ = y;
    if (CRulerStrip* strip = horizontalStrip()) strip->invertCursorLine(cursor_x_);
    if (CRulerStrip* strip = verticalStrip()) strip->invertCursorLine(cursor_y_);
}

void CRulers::HideCursorLines(bool keep) {
    if (keep) return;
    if (CRulerStrip* strip = horizontalStrip()) strip->invertCursorLine(cursor_x_);
    if (CRulerStrip* strip = verticalStrip()) strip->invertCursorLine(cursor_y_);
    // Records that no line is drawn, so that the next MoveCursorLines does not try to erase the
    // old ones.
    cursor_x_ = cursor_y_ = RULER_CURSOR_HIDDEN;
}

void CRulers::SetOrigin(int x, int y) {
    origin_x_ = x;
    origin_y_ = y;
    // Without a picture rectangle the view's whole client area takes its place, and later drags of
    // the corner are clamped to that.
    if (picture_rect_.isEmpty()) {
        if (QWidget* client = viewClient()) picture_rect_ = client->rect();
    }
    Invalidate();
    if (CRulerCorner* c = corner()) c->update();
}

namespace {

// The crosshair over the view: a line across the client area at y and one
// at x, inverting what lies under them.
class RulerCrosshair : public QWidget {
public:
    RulerCrosshair(CRulers* rulers, QWidget* client) : QWidget(client), rulers_(rulers) {
        // The overlay covers the whole view, so mouse events have to pass through it to what lies
        // below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // With no background of its own, the view's pixels stay beneath the overlay, ready to be
        // inverted.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QPoint p = rulers_->crosshairShown();
        if (p.x() < 0 && p.y() < 0) return;
        QPainter painter(this);
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.fillRect(QRect(0, p.y(), width(), 1), Qt::black);
        // The upright line is drawn in two pieces that leave out row y: the pixel at the crossing
        // would otherwise be inverted twice and show as a hole. With y = 50 and a height of 200
        // they cover rows 0 to 49 and 51 to 199.
        painter.fillRect(QRect(p.x(), 0, 1, p.y()), Qt::black);
        painter.fillRect(QRect(p.x(), p.y() + 1, 1, height() - p.y() - 1), Qt::black);
    }

private:
    CRulers* rulers_;
};

}  // namespace

void CRulers::invertCrosshair(QPoint point) {
    // Drawn twice at one place, the crosshair is gone.
    crosshair_ = crosshair_ == point ? QPoint(-1, -1) : point;
    QWidget* client = viewClient();
    if (!client) return;
    // The overlay is a child of the client area it covers, so another client needs a new one.
    if (!crosshair_overlay_ || crosshair_overlay_->parentWidget() != client) {
        crosshair_overlay_ = new RulerCrosshair(this, client);
    }
    // Fitted at each call, because the client may have changed its size since the last one.
    crosshair_overlay_->setGeometry(client->rect());
    crosshair_overlay_->raise();
    crosshair_overlay_->show();
    crosshair_overlay_->update();
}

}  // namespace app::frame
