// What the medium panes (Paint, Clone, Reveal) share: the picker's eight
// media bitmaps, the preset button's bitmap and menu, the groups the tabs
// move, and the names written into an operation.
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

// The media bitmaps, 194 and menu 204 registered (once).
void registerMediumPaneResources();
// Both names cleared, then each copied when shorter than 64 characters.
void copyOpNames(GRAPHIST_GI_OP* op, const char* medium, const char* preset);
// The brush panes' tooltips: 1060 "Select Brush", 1077 "Select Preset
// Brush Size", 1146 "Select Media" (each control the pane holds).
void setMediumPaneToolTips(platform::ui::Dialog& pane);

}  // namespace app::dialogs::toolpanes
