// The colour picker controls.
#include "app/controls/color_controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>

#include "app/controls/option_pane_holder.h"
#include "app/dialogs/colors_dlg.h"
#include "app/palettes/tools_palette.h"
#include "engine/pixels/color/color.h"
#include "engine/model/session/session.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"
#include "app/shell/message_services.h"

namespace {

// Paints the colour picker's controls and passes a chosen colour to the rest of the program. The
// field renders the owner's colour model into an image, and the marker blends a ring with a copy
// of those pixels, so the field has to be rendered before the marker is composed. The chip is
// where a colour leaves: a setter stores it and flags a change, and the next paint hands it
// through the process-wide colour links to the session and the linked windows. The sunken edge and
// the colour packing also serve the swatches that open the colour dialog.
inline std::uint32_t pixelOf(int red, int green, int blue) {
    // Bytes blue, green, red, 0xFF in memory (a 32-bit RGB image).
    return 0xFF000000u | static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 |
           static_cast<std::uint32_t>(blue);
}

// The ring's 11-pixel box starts at 2, so its middle is pixel 7 of the 16. CColorMarker::placement
// subtracts the same 7 to lay that middle on the chosen point; change the two together.
QImage markerBitmap(bool dark) {
    // Dark: white with a black ring (kept by AND); light: black with a white
    // ring (added by OR).
    QImage image(CColorMarker::SIZE, CColorMarker::SIZE, QImage::Format_ARGB32_Premultiplied);
    // The fill is the neutral value of its raster operation: AND with white and OR with black both
    // leave the field's pixel as it was, so only the ring shows.
    image.fill(dark ? Qt::white : Qt::black);
    QPainter p(&image);
    p.setPen(QPen(dark ? Qt::black : Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(2, 2, 11, 11));
    return image;
}

}  // namespace

// Truncates and does not round: a component of 0.5 gives 127.5 and is kept as 127.
ColorRef colorRefOf(COLOR* color) {
    if (!color) return 0;
    float r = 0, g = 0, b = 0;
    color->getRGB(&r, &g, &b);
    return makeColorRef(static_cast<int>(r * 255.0f), static_cast<int>(g * 255.0f), static_cast<int>(b * 255.0f));
}

namespace {

// Looks the links up on each call and stores none, so a palette linked or unlinked later is
// honoured. With no palette linked the call does nothing.
class ColorLinksPaletteService : public PaletteColorService {
public:
    void setSwatchColors(std::uint32_t foreground, std::uint32_t background) override {
        if (CToolsPaletteDlg* tools = colorLinks().toolsPalette) tools->setSwatchColors(foreground, background);
    }
    void setCurrentColor(COLOR* colour) override {
        if (CColorsDlg* colours = colorLinks().colorsPalette) colours->SetCurrentColor(colour);
    }
};

}  // namespace

PaletteColorService* colorLinksPaletteService() {
    static ColorLinksPaletteService service;
    return &service;
}

ColorLinks& colorLinks() {
    static ColorLinks links;
    return links;
}

// Draws two nested one-pixel rings. QRect's right() and bottom() are the last pixels inside, so
// the edge stays within r, and the caller gets its pen and brush back.
void drawSunkenEdge(QPainter& painter, const QRect& r) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const QColor outer_dark(128, 128, 128), outer_light(255, 255, 255);
    const QColor inner_dark(64, 64, 64), inner_light(212, 208, 200);
    auto edge = [&painter](const QRect& e, const QColor& dark, const QColor& light) {
        painter.setPen(dark);
        // The dark lines stop one pixel short, which leaves the top-right and bottom-left corners
        // to the light lines: in a 16-pixel cell at 0 the dark top runs from 0 to 14 and the light
        // side fills x = 15.
        painter.drawLine(e.left(), e.top(), e.right() - 1, e.top());
        painter.drawLine(e.left(), e.top(), e.left(), e.bottom() - 1);
        painter.setPen(light);
        painter.drawLine(e.left(), e.bottom(), e.right(), e.bottom());
        painter.drawLine(e.right(), e.top(), e.right(), e.bottom());
    };
    edge(r, outer_dark, outer_light);
    edge(r.adjusted(1, 1, -1, -1), inner_dark, inner_light);
    painter.restore();
}

void registerColorControlBitmaps() {
    platform::ui::registerBitmap(CColorMarker::DARK_BITMAP, [] { return QPixmap::fromImage(markerBitmap(true)); });
    platform::ui::registerBitmap(CColorMarker::LIGHT_BITMAP, [] { return QPixmap::fromImage(markerBitmap(false)); });
    platform::ui::registerBitmap(CCornerSwatch::EMPTY_BITMAP, [] {
        QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(QColor(192, 0, 0));
        p.drawLine(0, 11, 11, 0);
        return QPixmap::fromImage(image);
    });
}

// ----- CColorField -----

CColorField::CColorField(ColorPickerOwner* owner)
    : owner_(owner), image_(SIZE, SIZE, QImage::Format_RGB32), color_(std::make_unique<RGB_COLOR>()) {
    // A new QImage has uninitialised pixels; the fill gives fieldImage a defined content before
    // the first render.
    image_.fill(Qt::black);
    platform::ui::setControlId(this, ID);
}

// Defined here because the header only forward-declares RGB_COLOR, and unique_ptr cannot delete an
// incomplete type.
CColorField::~CColorField() = default;

// setParent hides the widget as it moves it, so show has to come last.
void CColorField::Create(QWidget* parent, const QRect& rect) {
    setParent(parent);
    setGeometry(rect);
    show();
}

QRect CColorField::pixelArea() const { return rect().adjusted(2, 2, -2, -2); }

// Entry 17 lands in column 1, row 1, at (16, 16). The cap of 256 is what 16 rows of 16 cells hold;
// after a shorter table the button face stays visible.
void CColorField::drawTable(QImage& target) const {
    QPainter p(&target);
    p.fillRect(target.rect(), palette().color(QPalette::Button));
    const int count = std::min(owner_->tableCount(), 256);
    for (int i = 0; i < count; ++i) {
        const ColorRef c = owner_->tableEntry(i);
        const QRect cell((i % 16) * 16, (i / 16) * 16, 16, 16);
        p.fillRect(cell, QColor(colorRefRed(c), colorRefGreen(c), colorRefBlue(c)));
        drawSunkenEdge(p, cell);
    }
}

// Caches nothing: each paint works the pixels out again from the owner's present values. Without
// an owner the image keeps its last content.
void CColorField::renderField() {
    if (!owner_) return;
    const int model = owner_->colorModel();
    const int pair = std::clamp(owner_->channelPair(), 0, 2);
    // Table cells come from the owner's entries alone, so this leaves before the current colour is
    // read.
    if (model == 3) {
        drawTable(image_);
        return;
    }
    color_->setColor(owner_->currentColor());
    if (model == 0) {
        fillGrey(image_);
    } else if (model == 1) {
        int hue = 0;
        float s = 0, v = 0;
        color_->getHSV(&hue, &s, &v);
        // The factor is 255/359 and brings degrees to a byte: hue 180 gives 127.85, kept as 127.
        // The fill overwrites the two channels that vary, so just the third argument's worth of
        // colour, the fixed channel, affects the result.
        fillHsv(image_, pair, static_cast<int>(static_cast<float>(hue) * 0.7103064f) & 0xFF,
                static_cast<int>(s * 255.0f) & 0xFF, static_cast<int>(v * 255.0f) & 0xFF);
    } else {
        float r = 0, g = 0, b = 0;
        color_->getRGB(&r, &g, &b);
        fillRgb(image_, pair, static_cast<int>(r * 255.0f) & 0xFF, static_cast<int>(g * 255.0f) & 0xFF,
                static_cast<int>(b * 255.0f) & 0xFF);
    }
}

// Does not render. It shows the last rendered pixels, so call renderField first when the owner's
// values have changed.
QImage CColorField::shownImage() const {
    QImage shown(size(), QImage::Format_RGB32);
    shown.fill(palette().color(QPalette::Window));
    QPainter p(&shown);
    p.drawImage(pixelArea(), image_);
    drawSunkenEdge(p, rect());
    return shown;
}

void CColorField::paintEvent(QPaintEvent*) {
    renderField();
    QPainter p(this);
    p.drawImage(pixelArea(), image_);
    drawSunkenEdge(p, rect());
}

// ----- CColorMarker -----

CColorMarker::CColorMarker(ColorPickerOwner* owner, CColorField* field) : owner_(owner), field_(field) {
    platform::ui::setControlId(this, ID);
    // The marker lies over the field; with this attribute mouse events pass to the widget beneath
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool CColorMarker::Create(QWidget* parent, const QRect& fieldRect, int x, int y) {
    setParent(parent);
    field_rect_ = fieldRect;
    setGeometry(x, y, SIZE, SIZE);
    previous_ = QPoint(x, y);
    show();
    return true;
}

// Finds the chosen point in the 256 x 256 pixels, then steps back by 7 to get the marker's corner.
// The corner can be negative (value 0 gives -7), and composed cuts off what overhangs. Without an
// owner the result is the light marker at (0, 0).
CColorMarker::Placement CColorMarker::placement() const {
    Placement at;
    if (!owner_) return at;
    const int v1 = owner_->channelValue(1), v2 = owner_->channelValue(2), v3 = owner_->channelValue(3);
    const int pair = owner_->channelPair();
    int x = 0, y = 0;
    switch (owner_->colorModel()) {
        case 0:
            // Grey varies across x only, so the marker stays at mid-height: 121 + 7 = 128.
            at.topLeft = QPoint(v1 - 7, 121);
            at.dark = v1 >= 128;
            return at;
        case 1:
            if (pair == 0) {
                // Integer scaling to 0..255: saturation 50 gives 12750 / 100 = 127, and in the
                // other pairs hue 180 gives 45900 / 359 = 127.
                x = v2 * 255 / 100;
                y = v3 * 255 / 100;
            } else if (pair == 1) {
                x = v1 * 255 / 359;
                y = v3 * 255 / 100;
            } else {
                x = v1 * 255 / 359;
                y = v2 * 255 / 100;
            }
            // The row decides the kind: y carries brightness in pairs 0 and 1 and saturation in
            // pair 2.
            at.dark = y >= 128;
            break;
        case 2:
            if (pair == 0) {
                x = v2;
                y = v3;
            } else if (pair == 1) {
                x = v1;
                y = v3;
            } else {
                x = v1;
                y = v2;
            }
            // The largest channel decides, the fixed one included: 200, 0, 0 takes the dark
            // marker.
            at.dark = std::max({v1, v2, v3}) >= 128;
            break;
        default: {
            // Adding 0.5 aims at the middle of the cell: column 3 with 16-pixel cells gives 56, so
            // the marker starts at 49.
            x = static_cast<int>((v1 + 0.5) * owner_->cellWidth());
            y = static_cast<int>((v2 + 0.5) * owner_->cellHeight());
            const int index = v2 * 16 + v1;
            // Column 3 of row 2 is entry 35. An index outside the table counts as black and so
            // takes the light marker.
            const ColorRef c = index >= 0 && index < owner_->tableCount() ? owner_->tableEntry(index) : 0;
            at.dark = std::max({colorRefRed(c), colorRefGreen(c), colorRefBlue(c)}) >= 128;
            break;
        }
    }
    at.topLeft = QPoint(x - 7, y - 7);
    return at;
}

void CColorMarker::follow() {
    previous_ = pos();
    const Placement at = placement();
    // The marker is positioned in the same parent as the field, so the field's position and its
    // two-pixel edge are added: a field at (10, 10) and a placement of (49, 41) give (61, 53).
    const QPoint origin = field_ ? field_->geometry().topLeft() + field_->pixelArea().topLeft() : field_rect_.topLeft();
    move(origin + at.topLeft);
    update();
}

QImage CColorMarker::composed() const {
    const Placement at = placement();
    QImage out(SIZE, SIZE, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (!field_) return out;
    const QImage& pixels = field_->fieldImage();
    // The part of the marker that lies on the field.
    const QRect on_field = QRect(at.topLeft, QSize(SIZE, SIZE)).intersected(QRect(0, 0, CColorField::SIZE, CColorField::SIZE));
    if (on_field.isEmpty()) return out;
    // The overlap in the marker's own coordinates: a corner at x = -7 covers field columns 0 to 8,
    // which become marker columns 7 to 15.
    const QRect local = on_field.translated(-at.topLeft);
    QPainter p(&out);
    p.drawImage(local.topLeft(), pixels.copy(on_field).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // Without the clip the raster operation would also reach the pixels off the field, which have
    // to stay transparent.
    p.setClipRect(local);
    p.setCompositionMode(at.dark ? QPainter::RasterOp_SourceAndDestination : QPainter::RasterOp_SourceOrDestination);
    const QPixmap marker = platform::ui::loadBitmap(at.dark ? DARK_BITMAP : LIGHT_BITMAP);
    p.drawImage(0, 0, marker.isNull() ? markerBitmap(at.dark) : marker.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return out;
}

void CColorMarker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, composed());
}

// ----- CColorChip -----

CColorChip::CColorChip() : image_(SIZE, SIZE, QImage::Format_RGB32), color_(std::make_unique<RGB_COLOR>()) {
    image_.fill(Qt::black);
    platform::ui::setControlId(this, ID);
}

CColorChip::~CColorChip() = default;

void CColorChip::Create(QWidget* parent, const QRect& rect, int which, int notify) {
    setParent(parent);
    setGeometry(rect);
    which_ = which;
    notify_ = notify;
    show();
}

// Flags a change even when the colour equals the old one, so a notifying chip hands it on again at
// its next paint.
void CColorChip::SetColor(const COLOR* color) {
    if (color) {
        color_->setColor(const_cast<COLOR*>(color));
    } else {
        color_->setRGB(0, 0, 0);
    }
    changed_ = true;
    update();
}

void CColorChip::SetGray(std::uint8_t level) {
    const float g = static_cast<float>(level) / 255.0f;
    color_->setRGB(g, g, g);
    changed_ = true;
    update();
}

ColorRef CColorChip::colorRef() const { return colorRefOf(color_.get()); }

void CColorChip::paintEvent(QPaintEvent*) {
    const ColorRef c = colorRef();
    image_.fill(pixelOf(colorRefRed(c), colorRefGreen(c), colorRefBlue(c)));
    {
        // The painter ends with this block, so no painter is open on the chip while handOn updates
        // other windows.
        QPainter p(this);
        p.drawImage(rect().adjusted(2, 2, -2, -2), image_);
        drawSunkenEdge(p, rect());
    }
    if (notify_ && changed_) {
        // Cleared before the hand-on, so a SetColor that arrives during handOn raises the flag
        // again and is not lost.
        changed_ = false;
        handOn();
    }
}

void CColorChip::handOn() {
    ColorLinks& links = colorLinks();
    // This runs inside a paint event, and Qt does not support exceptions that leave an event
    // handler. The session comes first, so windows told afterwards can read the new colour from
    // it; an exception on the way skips the remaining steps.
    platform::ui::runAbsorbingUserException([this, &links] {
        if (links.session) {
            if (which_ == 1) {
                links.session->setForegroundColor(color_.get());
            } else {
                links.session->setBackgroundColor(color_.get());
            }
            endCommandIfEngineFailed();
        }
        if (links.toolsPalette) {
            if (which_ == 1) {
                links.toolsPalette->SetForegroundFromColor(color_.get());
            } else {
                links.toolsPalette->SetBackgroundFromColor(color_.get());
            }
            links.toolsPalette->InvalidateSquare(which_ == 1);
        }
        if (links.colorsPalette) links.colorsPalette->refreshReadouts();
        if (links.holder) links.holder->ColorsChanged();
    });
}

// ----- CSwatchWindow -----

CSwatchWindow::CSwatchWindow(QWidget* parent) : QWidget(parent) {}

// A change of size replaces the image with a white one, so the owner has to draw again after a
// resize. The 1 x 1 minimum keeps the image valid, and paintable, for an empty widget.
QImage& CSwatchWindow::memoryImage() {
    if (memory_.size() != size()) {
        memory_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        memory_.fill(Qt::white);
    }
    return memory_;
}

void CSwatchWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The flag starts set, so the first paint is white even if the owner has already drawn into
    // the memory image.
    if (clear_once_) {
        clear_once_ = false;
        p.fillRect(rect(), Qt::white);
    } else {
        p.drawImage(0, 0, memoryImage());
    }
    drawSunkenEdge(p, rect());
}

// ----- CCornerSwatch -----

CCornerSwatch::CCornerSwatch(QWidget* parent) : QWidget(parent) {}

void CCornerSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (color_ == NO_COLOR) {
        p.drawPixmap(1, 1, platform::ui::loadBitmap(EMPTY_BITMAP));
    } else {
        p.fillRect(rect(), QColor(colorRefRed(color_), colorRefGreen(color_), colorRefBlue(color_)));
    }
    // A bump edge (raised outside, sunken inside) on the two sides of the kind.
    const QRect r = rect();
    const bool bottom = kind_ == 1 || kind_ == 3;
    const bool right = kind_ == 1 || kind_ == 2;
    // Kind 0, the starting value, shows the colour without an edge.
    if (kind_ < 1 || kind_ > 4) return;
    // On either side the grey line lies one pixel above or to the left of the white one: at the
    // bottom they take the last two rows, at the top the first two.
    p.setPen(QColor(128, 128, 128));
    if (bottom) {
        p.drawLine(r.left(), r.bottom() - 1, r.right(), r.bottom() - 1);
    } else {
        p.drawLine(r.left(), r.top(), r.right(), r.top());
    }
    if (right) {
        p.drawLine(r.right() - 1, r.top(), r.right() - 1, r.bottom());
    } else {
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    }
    p.setPen(Qt::white);
    if (bottom) {
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    } else {
        p.drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
    }
    if (right) {
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    } else {
        p.drawLine(r.left() + 1, r.top(), r.left() + 1, r.bottom());
    }
}

void CCornerSwatch::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Climbs to the nearest enclosing Dialog, however deep the swatch is nested; with none, the
    // click does nothing.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* dialog = dynamic_cast<platform::ui::Dialog*>(w)) {
            dialog->command(platform::ui::ID_OK);
            return;
        }
    }
}
