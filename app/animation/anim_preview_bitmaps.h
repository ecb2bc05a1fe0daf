// The pictures of the animation preview's controls, drawn by the program at
// their controls' sizes (no resource files): the jog dial's face (2056,
// 50 x 50), its buttons Play 2057, Play pressed 2059, Stop 2060, Stop
// pressed 2061 (24 x 24) and its knob (icon 2058, 8 x 8); Forward 2063 and
// pressed 2066, Rewind 2064 and pressed 2067 (29 x 17); Loop off 2065 and
// on 2068 (24 x 24); the From thumb 2069 and the To thumb 2070 (5 x 7).
// Each is made once and kept; an unknown id answers a null image.
//
// GUI thread only.
#pragma once

#include <QImage>

namespace app::animation {

inline constexpr int BMP_JOG_FACE = 2056;
inline constexpr int BMP_PLAY = 2057;
inline constexpr int ICON_KNOB = 2058;
inline constexpr int BMP_PLAY_PRESSED = 2059;
inline constexpr int BMP_STOP = 2060;
inline constexpr int BMP_STOP_PRESSED = 2061;
inline constexpr int BMP_FORWARD = 2063;
inline constexpr int BMP_REWIND = 2064;
inline constexpr int BMP_LOOP_OFF = 2065;
inline constexpr int BMP_FORWARD_PRESSED = 2066;
inline constexpr int BMP_REWIND_PRESSED = 2067;
inline constexpr int BMP_LOOP_ON = 2068;
inline constexpr int BMP_FROM_THUMB = 2069;
inline constexpr int BMP_TO_THUMB = 2070;

const QImage& animPreviewBitmap(int id);

}  // namespace app::animation
