// Dialog templates as data: a dialog is described by its template id, its
// caption, its size in dialog units and its controls (each with its id, kind,
// text, styles and rectangle in dialog units). platform/ui/dialog.h turns a
// template into widgets that keep the ids.
//
// Dialog units are turned into pixels with fixed base units (not measured from
// the font), so that every layout and every grab is the same on every machine:
//   x pixels = round(x units * BASE_UNIT_X / 4)
//   y pixels = round(y units * BASE_UNIT_Y / 8)
// rounded half away from zero. The dialog font is DejaVu Sans at 8 points
// (DIALOG_FONT_PIXELS pixels: 8 points at 96 dots per inch).
//
// This header has no toolkit in it: templates can be written and checked
// anywhere; only the builder needs Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui {

inline constexpr int BASE_UNIT_X = 6;
inline constexpr int BASE_UNIT_Y = 13;
inline constexpr const char* DIALOG_FONT_FAMILY = "DejaVu Sans";
inline constexpr int DIALOG_FONT_PIXELS = 11;

// The ids the buttons that end a dialog carry.
inline constexpr int ID_OK = 1;
inline constexpr int ID_CANCEL = 2;

// a * b / c rounded half away from zero (c > 0).
constexpr int mulDivRound(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>(p >= 0 ? (p * 2 + c) / (2 * c) : -((-p * 2 + c) / (2 * c)));
}
constexpr int unitsToPixelsX(int units) { return mulDivRound(units, BASE_UNIT_X, 4); }
constexpr int unitsToPixelsY(int units) { return mulDivRound(units, BASE_UNIT_Y, 8); }

enum class ControlKind {
    Text,           // a static text (left aligned, word-wrapped unless NoWrap)
    Icon,           // a static that shows an icon or a bitmap
    Frame,          // an etched or sunken static rectangle
    PushButton,     // a push button; Default makes it the default one
    CheckBox,
    RadioButton,    // radio buttons that follow one another form a group
    GroupBox,
    Edit,           // a one-line edit; Multiline for several lines
    ComboBox,       // a drop-down list (Editable: with an edit)
    ListBox,
    Progress,       // a progress bar (range and position set by the owner)
    Slider,         // a horizontal track bar
};

// Style bits of a control.
enum ControlStyle : std::uint32_t {
    Hidden = 1u << 0,       // created hidden
    Disabled = 1u << 1,     // created disabled
    Default = 1u << 2,      // the default push button (Enter)
    BitmapButton = 1u << 3, // a push button that shows a bitmap rather than text
    AlignCenter = 1u << 4,  // text centred
    AlignRight = 1u << 5,   // text right aligned
    NoWrap = 1u << 6,       // text on one line, cut at the right
    Multiline = 1u << 7,    // several lines of edit
    ReadOnly = 1u << 8,     // edit that cannot be changed
    Editable = 1u << 9,     // combo box with an edit
    Sunken = 1u << 10,      // a sunken border
    NoTabStop = 1u << 11,   // not reached with Tab
};

struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::Text;
    std::string text;
    DialogRect rect;      // dialog units, from the client area's top-left corner
    std::uint32_t style = 0;
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int width = 0;        // client area, dialog units
    int height = 0;
    std::vector<ControlTemplate> controls;
};

// A rectangle in dialog units as pixels.
constexpr DialogRect toPixels(const DialogRect& r) {
    return DialogRect{unitsToPixelsX(r.x), unitsToPixelsY(r.y), unitsToPixelsX(r.width), unitsToPixelsY(r.height)};
}

}  // namespace platform::ui
