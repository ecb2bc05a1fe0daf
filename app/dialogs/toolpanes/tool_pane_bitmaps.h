// The pictures of the tool panes' bitmap radio buttons, drawn by the
// program and registered once under their bitmap numbers:
//  - the Edit Knot modes (a curve with a knot: moved, added, deleted),
//  - the Ellipse Lens shapes (free ellipse, circle) and the Rectangle Lens
//    pane's hidden pair (free rectangle, square),
//  - the Magnify directions (magnifier with plus, with minus),
//  - the Rotate Lens constraints (a free turn, a turn in 45-degree steps),
//  - the Scale Lens constraints (free stretch, proportional),
//  - the Eyedropper's sampling squares (1, 3 and 5 pixels a side),
//  - the spread types of the Opacity Spread and Color Spread panes (linear,
//    elliptical, rectangular).
// Every picture is FACE_WIDTH x FACE_HEIGHT pixels, black drawing on white.
//
// showBitmapFace is the one road by which a pane puts a bitmap on a button:
// the bitmap as the icon, its size the icon size; a bitmap nobody drew
// leaves the button as it was.
//
// GUI thread only.
#pragma once

#include <initializer_list>
#include <utility>

class QAbstractButton;

namespace platform::ui {
class Dialog;
}

namespace app::dialogs::toolpanes {

inline constexpr int FACE_WIDTH = 18;
inline constexpr int FACE_HEIGHT = 16;

inline constexpr int BITMAP_KNOT_MOVE = 6601;
inline constexpr int BITMAP_KNOT_ADD = 6602;
inline constexpr int BITMAP_KNOT_DELETE = 6603;
inline constexpr int BITMAP_SHAPE_ELLIPSE = 6604;
inline constexpr int BITMAP_SHAPE_CIRCLE = 6605;
inline constexpr int BITMAP_ZOOM_IN = 6606;
inline constexpr int BITMAP_ZOOM_OUT = 6607;
inline constexpr int BITMAP_ROTATE_FREE = 6608;
inline constexpr int BITMAP_ROTATE_45 = 6609;
inline constexpr int BITMAP_SCALE_FREE = 6610;
inline constexpr int BITMAP_SCALE_PROPORTIONAL = 6611;
inline constexpr int BITMAP_SAMPLE_1 = 6612;
inline constexpr int BITMAP_SAMPLE_3 = 6613;
inline constexpr int BITMAP_SAMPLE_5 = 6614;
inline constexpr int BITMAP_SPREAD_LINEAR = 6615;
inline constexpr int BITMAP_SPREAD_ELLIPTICAL = 6616;
inline constexpr int BITMAP_SPREAD_RECTANGULAR = 6617;
inline constexpr int BITMAP_SHAPE_RECTANGLE = 6618;
inline constexpr int BITMAP_SHAPE_SQUARE = 6619;

// Registers the pictures above (once a process; later calls do nothing).
void registerToolPaneBitmaps();

// The bitmap on the button as its face. Null button or no such bitmap:
// nothing.
void showBitmapFace(QAbstractButton* button, int bitmap);
// Each (control id, bitmap) of the pane, the pictures registered first.
void showBitmapFaces(platform::ui::Dialog& pane, std::initializer_list<std::pair<int, int>> faces);

}  // namespace app::dialogs::toolpanes
