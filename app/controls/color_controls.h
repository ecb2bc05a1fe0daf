// The colour picker controls: the 256 x 256 colour field, the 16 x 16
// position marker on it, the 46 x 46 colour chip, the swatch window and the
// corner swatch that ends its dialog. The Colors dialog is built from them
// and the Tools palette shows its two colours in chips.
//
// 1. Every control paints into an image of its own first (the field's and
//    the chip's images hold bytes blue, green, red and a fourth byte that is
//    shown as opaque), so what it shows can be compared pixel by pixel;
//    then the image is stretched onto the client area inside a two-pixel
//    sunken edge.
// 2. The field and the marker read their owner (ColorPickerOwner): the
//    colour model (0 grey, 1 hue-saturation-brightness, 2 red-green-blue,
//    3 swatch table), the channel pair (0, 1, 2: which two of the model's
//    channels vary across x and y: pair 0 channels 2 and 3, pair 1 channels
//    1 and 3, pair 2 channels 1 and 2), the three channel values (hue in
//    degrees 0..359, saturation and brightness in percent, red, green and
//    blue 0..255; in the table model the column and row), the swatch table
//    and the current colour.
// 3. Field, models 0 to 2: a varying value advances by 255/256 per column or
//    row from 0 (truncated to a byte). Grey: column x is grey x. HSV: the
//    current colour's hue x 255/359, saturation and brightness x 255 keep
//    the fixed channel, and each pixel goes through the engine's byte HSV to
//    RGB conversion. RGB: the current red, green and blue x 255 keep the
//    fixed channel. Model 3: the button face with a 16 x 16 cell per table
//    colour, 16 per row, at most 16 rows, each edged sunken.
// 4. Marker: a light marker combined with what lies under it by OR, or a
//    dark one combined by AND; its place and kind follow the owner (see
//    CColorMarker::placement). It is clipped to the field.
// 5. Chip: SetColor and SetGray mark it changed. A paint with the notify
//    flag and the changed flag set clears the changed flag and hands the
//    colour on (colorLinks): which 1 to the session's foreground colour and
//    the Tools palette's foreground square, which 0 to the background ones;
//    the Colors palette refreshes and the option-pane holder hears of it.
//    Without the notify flag nothing is handed on, however often it paints.
// 6. Corner swatch: 0x99999999 is "no colour" (bitmap 6173 at (1, 1));
//    corner kinds 1 to 4 draw a bump edge on bottom-right, top-right,
//    bottom-left, top-left; a left click runs its dialog's OK step.
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "engine/model/session/palette_colors.h"

class QPainter;
class QRect;
class COLOR;
class RGB_COLOR;
class SESSION;
class CToolsPaletteDlg;
class CColorsDlg;
class COptionPaneHolder;

// A colour as the controls keep it: red | green << 8 | blue << 16.
using ColorRef = std::uint32_t;
inline constexpr ColorRef makeColorRef(int red, int green, int blue) {
    return static_cast<ColorRef>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}
inline constexpr int colorRefRed(ColorRef c) { return static_cast<int>(c & 0xFF); }
inline constexpr int colorRefGreen(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
inline constexpr int colorRefBlue(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }
// Each of red, green and blue x 255, truncated, low eight bits (black for null).
ColorRef colorRefOf(COLOR* color);

// Where chosen colours go: the session and the windows that show its colour
// pair (each may be null; not owned). One per process, set by the program.
struct ColorLinks {
    SESSION* session = nullptr;
    CToolsPaletteDlg* toolsPalette = nullptr;
    CColorsDlg* colorsPalette = nullptr;
    COptionPaneHolder* holder = nullptr;
};
ColorLinks& colorLinks();
// The session's palette-colour service over the colour links: a colour the
// engine picks goes to the Tools palette's swatch (setSwatchColors) and to
// the Colors palette (SetCurrentColor), each when linked. The program hands
// it to the session with the links.
PaletteColorService* colorLinksPaletteService();

// The values of their Colors dialog that the field and the marker read.
class ColorPickerOwner {
public:
    virtual ~ColorPickerOwner() = default;
    virtual int colorModel() const = 0;
    virtual int channelPair() const = 0;
    // Channel value i = 1, 2, 3 of the model (protocol 2).
    virtual int channelValue(int i) const = 0;
    // The current colour (not null).
    virtual COLOR* currentColor() const = 0;
    // The swatch table: its entries as ColorRef and the cell size.
    virtual int tableCount() const { return 0; }
    virtual ColorRef tableEntry(int index) const { (void)index; return 0; }
    virtual int cellWidth() const { return 16; }
    virtual int cellHeight() const { return 16; }
};

// Draws a sunken two-pixel edge on the border of rect.
void drawSunkenEdge(QPainter& painter, const QRect& rect);

class CColorField : public QWidget {
public:
    static constexpr int ID = 1114;
    static constexpr int SIZE = 256;

    explicit CColorField(ColorPickerOwner* owner);
    ~CColorField() override;
    // The visible child of parent with id 1114 at rect (the edge lies inside
    // rect, two pixels wide).
    void Create(QWidget* parent, const QRect& rect);

    // Fills the 256 x 256 pixels for the owner's model (protocol 3).
    void renderField();
    // The pixels as last rendered (blue, green, red, 0xFF in memory).
    const QImage& fieldImage() const { return image_; }
    // The field as shown (the image stretched onto the area inside the edge).
    QImage shownImage() const;
    // The area the pixels are stretched onto, in the field's coordinates.
    QRect pixelArea() const;

    // The fills of protocol 3 on a 256 x 256 RGB32 image (also used alone).
    static void fillGrey(QImage& image);
    static void fillHsv(QImage& image, int pair, int hue, int saturation, int value);
    static void fillRgb(QImage& image, int pair, int red, int green, int blue);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawTable(QImage& target) const;
    ColorPickerOwner* owner_;
    QImage image_;
    std::unique_ptr<RGB_COLOR> color_;
};

class CColorMarker : public QWidget {
public:
    static constexpr int ID = 1121;
    static constexpr int SIZE = 16;
    static constexpr int DARK_BITMAP = 6164;
    static constexpr int LIGHT_BITMAP = 6128;

    CColorMarker(ColorPickerOwner* owner, CColorField* field);
    // The 16 x 16 child (id 1121) at (x, y), moving on the field's rectangle
    // (fieldRect, in the parent's coordinates).
    bool Create(QWidget* parent, const QRect& fieldRect, int x, int y);

    struct Placement {
        QPoint topLeft;   // in the field's pixels
        bool dark = false;
    };
    // Where the owner's values put the marker and which marker it is.
    Placement placement() const;
    // Moves the marker to the owner's values (previous position kept).
    void follow();
    // The 16 x 16 marker combined with the field's shown pixels beneath it
    // (AND for the dark one, OR for the light one); pixels off the field are
    // transparent.
    QImage composed() const;
    QPoint previousPosition() const { return previous_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorPickerOwner* owner_;
    CColorField* field_;
    QRect field_rect_;
    QPoint previous_;
};

class CColorChip : public QWidget {
public:
    static constexpr int ID = 1126;
    static constexpr int SIZE = 46;

    CColorChip();
    ~CColorChip() override;
    // The child of parent (id 1126) at rect; which 1 foreground, 0
    // background; notify: whether a paint hands a changed colour on.
    void Create(QWidget* parent, const QRect& rect, int which, int notify);

    // Protocol 5. Null: black.
    void SetColor(const COLOR* color);
    void SetGray(std::uint8_t level);
    ColorRef colorRef() const;
    bool isChanged() const { return changed_; }
    int which() const { return which_; }
    // The 46 x 46 pixels as last painted.
    const QImage& chipImage() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void handOn();
    QImage image_;
    std::unique_ptr<RGB_COLOR> color_;
    bool changed_ = false;
    int which_ = 1;
    int notify_ = 0;
};

class CSwatchWindow : public QWidget {
public:
    explicit CSwatchWindow(QWidget* parent = nullptr);
    // The memory image the owner draws into (made at the client's size).
    QImage& memoryImage();
    // The next paint fills white once instead of showing the memory image.
    void clearOnce() { clear_once_ = true; }
    bool isClearOnce() const { return clear_once_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage memory_;
    bool clear_once_ = true;
};

class CCornerSwatch : public QWidget {
public:
    static constexpr ColorRef NO_COLOR = 0x99999999u;
    static constexpr int EMPTY_BITMAP = 6173;

    explicit CCornerSwatch(QWidget* parent = nullptr);
    void setColor(ColorRef color) { color_ = color; update(); }
    ColorRef color() const { return color_; }
    void setCornerKind(int kind) { kind_ = kind; update(); }
    int cornerKind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ColorRef color_ = NO_COLOR;
    int kind_ = 0;
};

// Registers the controls' bitmaps (6128, 6164, 6173); harmless twice.
void registerColorControlBitmaps();
