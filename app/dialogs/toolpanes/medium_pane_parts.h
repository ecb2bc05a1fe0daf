// What the medium panes (Paint, Clone, Reveal) share: the picker's eight
// media bitmaps, the preset button's bitmap and menu, the groups the tabs
// move, the media that take a texture, and the names written into an
// operation.
#pragma once

#include <array>

#include "app/dialogs/toolpanes/medium_chooser.h"

class GRAPHIST_GI_OP;

namespace platform::ui {
class Dialog;
}

namespace app::dialogs::toolpanes {

inline constexpr std::array<int, MEDIUM_COUNT> MEDIUM_BITMAPS = {201, 203, 197, 196, 202, 198, 199, 200};
inline constexpr int BITMAP_MEDIUM_PRESETS = 194;
inline constexpr int MENU_MEDIUM_PRESETS = 204;  // popup "Paint": 32812, 32813, 32814, 32815
inline constexpr int CMD_MEDIUM_PRESET_FIRST = 32812;
inline constexpr int STR_MEDIUM_PAGE = 5497;
// The brush group the tabs bring into the first column.
inline constexpr int MEDIUM_BRUSH_GROUP[] = {1069, 1068, 1060, 1071, 1009, 246, 245, 1043, 1041};

// The media that turn Texture on: Pencil, Chalk, Crayon.
constexpr bool mediumTakesTexture(int index) { return index == 1 || index == 2 || index == 5; }

// The media bitmaps, 194 and menu 204 registered (once).
void registerMediumPaneResources();
// Both names cleared, then each copied when shorter than 64 characters.
void copyOpNames(GRAPHIST_GI_OP* op, const char* medium, const char* preset);
// The brush panes' tooltips: 1060 "Select Brush", 1077 "Select Preset
// Brush Size", 1146 "Select Media" (each control the pane holds).
void setMediumPaneToolTips(platform::ui::Dialog& pane);

}  // namespace app::dialogs::toolpanes
