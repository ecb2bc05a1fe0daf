// The images the transform and warp dialogs show, drawn by the program and
// registered under their resource numbers (platform/ui/resources.h):
//   6135 / 6136  the horizontal and vertical axis icons (12 x 12) beside the
//                pivot, factor and angle edits;
//   6186         the push pin (22 x 22) that is dragged onto the picture;
//   6267 / 6268  the smooth and straight faces of the smooth toggle (22 x 14):
//                one wave, rounded or in straight lines;
//   6501 / 6502 / 6500 / 6499  the Wave pad's left, right, up and down arrows
//                (11 x 11);
//   6497 / 6496  the CWave turn buttons' clockwise and counter-clockwise
//                arrows (16 x 16, one the mirror of the other);
//   6485         the CWave Reset face (12 x 12): the rest circle, shown beside
//                the button's text;
// and the cursors 291 (a closed hand: a pin or a knot held, or a knot under
// the pointer) and 261 (an open hand: the pointer over the pin), 32 x 32.
// Everything is drawn without smoothing on a transparent ground, so each
// image is the same pixels on every machine.
//
// Template convention: an icon static whose template text is a number shows
// that bitmap (showTemplateBitmaps), as an icon static of a resource template
// names its image.
//
// GUI thread only.
#pragma once

#include <QString>

class QAbstractButton;

namespace platform::ui {
class Dialog;
}

namespace app::effect_dialogs {

inline constexpr int BITMAP_HORIZONTAL = 6135;
inline constexpr int BITMAP_VERTICAL = 6136;
inline constexpr int BITMAP_PIN = 6186;
inline constexpr int BITMAP_SMOOTH = 6267;
inline constexpr int BITMAP_STRAIGHT = 6268;
inline constexpr int BITMAP_RESET = 6485;
inline constexpr int BITMAP_COUNTER_CLOCKWISE = 6496;
inline constexpr int BITMAP_CLOCKWISE = 6497;
inline constexpr int BITMAP_DOWN = 6499;
inline constexpr int BITMAP_UP = 6500;
inline constexpr int BITMAP_LEFT = 6501;
inline constexpr int BITMAP_RIGHT = 6502;
inline constexpr int CURSOR_HAND_HOLDING = 291;
inline constexpr int CURSOR_HAND_OPEN = 261;

// Registers the bitmaps and cursors above (once per process; later calls do
// nothing).
void registerEffectDialogResources();

// Shows on every icon static of the dialog's template whose text is a
// bitmap number that bitmap, centred (registers the resources first).
void showTemplateBitmaps(platform::ui::Dialog& dialog);

// Puts bitmap on button as its face (its size as the icon size) beside its
// text, if any; a non-empty name becomes the button's accessible name and
// tool tip (faces without text still read out). Null button: nothing.
void setButtonBitmap(QAbstractButton* button, int bitmap, const QString& name);

}  // namespace app::effect_dialogs
