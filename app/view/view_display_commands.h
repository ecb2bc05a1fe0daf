// The arithmetic of the picture view's display, zoom and position commands
// (view_display_commands.cpp), kept apart from the windows so that it can be
// checked on its own.
//
// Zoom comes in three forms:
// - the canvas zoom level L: display scale L + 1 for L >= 0, 1 / (1 - L)
//   below; the ladder is -15, -7, -3, -1, 0, 1, 3, 7, 15 (6.25 % to 1600 %);
// - the zoom factor F: L + 1 for L >= 0, L - 1 below (1 actual size, 2, 4,
//   8, 16 magnify, -2, -4, -8, -16 reduce);
// - the zoom index: 4, 3, 2, 1, 0, -1, -2, -3, -4 for the ladder levels 15
//   down to -15, 8 for a level off the ladder.
//
// Display modes 1 to 12 each have a command (DISPLAY_MODE_COMMANDS).
#pragma once

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <string>

namespace app::view {

// The commands of the display modes, indexed by mode (index 0 unused).
inline constexpr int DISPLAY_MODE_COMMANDS[13] = {0,     32936, 32938, 32939, 32940, 32941, 32942,
                                                  32943, 32944, 32817, 32818, 32819, 32937};
// The mode of a display-mode command; 0 for any other id.
int displayModeOfCommand(int id) noexcept;

// Commands of the view (display, zoom and position).
inline constexpr int CMD_SHOW_GRID = 33032;
inline constexpr int CMD_SHOW_MASKING = 32930;
inline constexpr int CMD_SHOW_REVEAL_LAYER = 32931;
inline constexpr int CMD_SHOW_RULER_VIEW = 33033;
inline constexpr int CMD_RULER_BUTTON = 1014;
inline constexpr int CMD_GET_INFO = 32935;
inline constexpr int CMD_REVERT = 32908;
inline constexpr int CMD_ZOOM_OUT_BUTTON = 1015;
inline constexpr int CMD_ZOOM_IN_BUTTON = 1016;
inline constexpr int CTRL_ZOOM_LIST = 1011;

// The factor of a zoom level (see the top).
std::int16_t zoomFactorOfLevel(std::int32_t level) noexcept;
// The zoom index of a level (see the top).
int zoomIndexOfLevel(std::int32_t level) noexcept;
// The ladder row (0..8) of a level; -1 for a level off the ladder.
int zoomRowOfLevel(std::int32_t level) noexcept;
// The level of a ladder row (0..8; 0 for any other row).
std::int32_t zoomLevelOfRow(int row) noexcept;
// The zoom of a level as a person reads it: its percentage with at most two
// decimals, trailing zeros dropped ("7.69%", "12.5%", "300%").
std::string zoomPercentText(std::int32_t level);

// One step up (in) or down the ladder from level L: the factor to zoom to,
// or 0 when the step does nothing (at either end).
std::int16_t zoomStepFactor(std::int32_t level, bool in) noexcept;

// A zoom-list row as a zoom: positive n zooms in by n, negative -n zooms out
// by n. Rows 0 to 8 are the ladder (out by 16, 8, 4, 2, 1, in by 2, 4, 8,
// 16); a larger row zooms in by 1; no row (-1) zooms out by 1.
int zoomListRowZoom(int row) noexcept;

// The fit of a picture of w x h picture pixels shown at factor F (index
// index) in a view whose client rectangle is client, inside a main window
// of main_w x main_h: the factor chosen, the index reached by the height
// fit, and the view size belonging to that index.
struct ZoomFit {
    std::int16_t factor = 1;
    int index = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};
ZoomFit fitZoom(std::int16_t factor, int index, std::int32_t w, std::int32_t h, const QRect& client,
                std::int32_t main_w, std::int32_t main_h) noexcept;

// The scroll origin that puts the display point (x, y) of a zoomed picture
// of zoomed_w x zoomed_h display pixels in the middle of a client area of
// cw x ch, never scrolling past the picture's edges; a picture smaller than
// the client area on an axis is centred (negative origin). The zoomed size
// is kept in 32 bits and more: pictures wider than 32,767 display pixels
// scroll like any other.
QPoint centerOnOrigin(std::int32_t x, std::int32_t y, std::int64_t zoomed_w, std::int64_t zoomed_h, int cw,
                      int ch) noexcept;

// The scroll origin that shows a box (display coordinates, inclusive) of a
// zoomed picture: false when the box lies wholly outside the picture.
bool showBoxOrigin(int top, int left, int right, int bottom, std::int64_t zoomed_w, std::int64_t zoomed_h, int cw,
                   int ch, QPoint* origin) noexcept;

// The error rule of the view's commands: a failure on the status stack is
// shown once (unless suppressed or a cancel), cleared, and the command ends
// with the user exception.
void endViewCommandIfFailed();

// The display mode of the session's current edit window's canvas (the
// error rule on a failure); nothing without a current window.
void SetCurrentDisplayMode(int mode);

}  // namespace app::view
