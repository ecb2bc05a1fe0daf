// The resources of the lens editor and the Operation List palette: their
// string-table entries, the palette's dialog template (30732) and its
// Show/Hide menu (6345), and the images the program draws for them.
//
// Strings (registered by registerOpListResources, once per process):
//   5400 "Layer", 5401 "Overlay", 5402 "Background", 5475 "Lens" (object
//   names); the operation kind names 5403..5536, in the palette's own
//   table (opKindText; opKindStringId gives the
//   entry of a kind code: codes 72, 79 and 91 share 5520 "Scale"; kind 6, 7
//   and 39 have a second entry for operations without the fill
//   interpreter: "Dodge" and "Burn" are those of kinds 103 and 104, "Paint"
//   is 5521); 5086 "Setup", 5087 "Text", 5094 "Texture" (property rows);
//   3045 and 3046 (the curtain's questions); the buttons' tool tips and
//   status texts (6040, 6044, 6045, 6159..6163).
//
// Images (all drawn; only their roles are fixed):
//   icon list: OP_ICON_COUNT images of 18 x 18 on a transparent ground, the
//     indices of OpIcon; the skip toggles are the last four;
//   curtain bars: four images of 190 x 9 (schemes 0..3);
//   locks: two images of 14 x 14 (open, closed);
//   the palette's button bitmaps (OP_LIST_BITMAP_*).
//
// GUI thread only.
#pragma once

#include <string>

#include <QPixmap>

#include <vector>

#include "platform/ui/dialog_template.h"

namespace app::lenses {

// Template 30732 and its controls.
inline constexpr int OP_LIST_TEMPLATE = 30732;
inline constexpr int ID_INVERT_SELECTION = 1000;
inline constexpr int ID_MAGNET = 1001;
inline constexpr int ID_DELETE = 1002;
inline constexpr int ID_SHOW_HIDE = 1004;
// The layer menu's button: menu 6045, popup "OpList1" (New Layer, Delete
// Layer, a separator, one item per layer; the lens editor fills it).
inline constexpr int ID_LAYER_MENU = 1003;
inline constexpr int LAYER_MENU = 6045;
inline constexpr int ID_FLATTEN = 1005;
inline constexpr int ID_LEVER = 2000;
inline constexpr int ID_CURTAIN_HEADER = 1017;
inline constexpr int ID_OP_TREE = 1022;
inline constexpr int ID_PREVIEW = 1016;
// The three property rows: label, button, frame.
inline constexpr int ROW_LABEL_IDS[3] = {1013, 1014, 1015};
inline constexpr int ROW_BUTTON_IDS[3] = {1006, 1008, 1009};
inline constexpr int ROW_FRAME_IDS[3] = {1018, 1019, 1020};
// The Show/Hide menu and its commands.
inline constexpr int OP_LIST_MENU = 6345;
inline constexpr int CMD_HIDE_SELECTION = 34784;
inline constexpr int CMD_SHOW_SELECTION = 34785;
inline constexpr int CMD_SHOW_ALL = 34786;
inline constexpr int CMD_HIDE_ALL = 33842;

// Strings.
inline constexpr int STR_LAYER = 5400;
inline constexpr int STR_OVERLAY = 5401;
inline constexpr int STR_BACKGROUND = 5402;
inline constexpr int STR_LENS = 5475;
inline constexpr int STR_PAINT = 5521;
inline constexpr int STR_SETUP = 5086;
inline constexpr int STR_TEXT = 5087;
inline constexpr int STR_TEXTURE = 5094;
inline constexpr int STR_FREEZE = 3045;
inline constexpr int STR_UNFREEZE = 3046;

// The icon list's roles.
enum OpIcon : int {
    ICON_LAYER = 0,
    ICON_LAYER_SEL = 1,
    ICON_OP = 2,
    ICON_OP_SEL = 3,
    ICON_GRAPHIC = 4,
    ICON_GRAPHIC_SEL = 5,
    ICON_LENS_EMPTY = 10,
    ICON_LENS_EMPTY_SEL = 11,
    ICON_LENS = 12,
    ICON_LENS_SEL = 13,
    ICON_DROP_LAYER = 14,
    ICON_DROP_LENS_UP = 15,
    ICON_DROP_LENS_DOWN = 16,
    ICON_DROP_INTO_LENS = 17,
    ICON_DROP_OP_UP = 18,
    ICON_DROP_OP_DOWN = 19,
    ICON_DROP_GRAPHIC_UP = 20,
    ICON_DROP_GRAPHIC_DOWN = 21,
    ICON_LAYER_DIM = 22,
    ICON_DRAG_GRAPHICS = 23,
    ICON_DRAG_LENSES = 24,
    ICON_LENS_DIM = 25,
    ICON_OTHER_DIM = 26,
    ICON_LENS_EMPTY_DIM = 27,
    ICON_DROP_DIM_LENS_DOWN = 28,
    ICON_DROP_DIM_INTO_LENS = 29,
    ICON_DROP_DIM_LENS_UP = 30,
    ICON_DROP_DIM_OTHER_UP = 31,
    ICON_DROP_DIM_OTHER_DOWN = 32,
    ICON_GRAPHIC_NOT_EXPORTABLE = 33,
    ICON_LENS_NOT_EXPORTABLE = 34,
};
inline constexpr int OP_ICON_COUNT = 40;
inline constexpr int OP_ICON_SIZE = 18;
inline constexpr int CURTAIN_BAR_WIDTH = 190;
inline constexpr int CURTAIN_BAR_HEIGHT = 9;
inline constexpr int LOCK_SIZE = 14;

// The palette's button bitmaps.
inline constexpr int OP_LIST_BITMAP_DELETE = 30750;
inline constexpr int OP_LIST_BITMAP_FLATTEN = 30751;
inline constexpr int OP_LIST_BITMAP_SHOW_HIDE = 30752;
inline constexpr int OP_LIST_BITMAP_LEVER_OPEN = 30753;
inline constexpr int OP_LIST_BITMAP_LEVER_SHUT = 30754;
inline constexpr int OP_LIST_BITMAP_SETUP = 30755;
inline constexpr int OP_LIST_BITMAP_TEXT = 30756;
inline constexpr int OP_LIST_BITMAP_TEXTURE = 30757;
inline constexpr int OP_LIST_BITMAP_LAYERS = 30758;

// Registers the strings, the template's menu and the bitmaps (idempotent).
void registerOpListResources();
// The string-table entry of an operation kind code (0 for 0, 48, 56 and
// codes above 109: those have no entry); fill says whether the operation
// works through the fill interpreter (kinds 6, 7 and 39 only).
int opKindStringId(int kind, bool fill);
// The text of an operation kind's entry (empty for another id). The kind
// names are kept in a table of the palette's own, not the program's string
// table: there their ids are other texts' (5501 is the message boxes' "OK",
// 5499 a progress text), which the names would replace.
std::string opKindText(int entry);
// Template 30732.
const platform::ui::DialogTemplate& opListTemplate();

// The drawn image lists.
std::vector<QPixmap> drawOpIcons();
std::vector<QPixmap> drawCurtainBars();
std::vector<QPixmap> drawLocks();

}  // namespace app::lenses
