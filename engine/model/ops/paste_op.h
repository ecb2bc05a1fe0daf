// PASTE_OP: the Paste command of a picture and the drop of another picture's
// selection. A transient TRANSFER_OP (class id 0, never stored, kind 0, not
// recordable) that modifies the picture; it adds copies of objects to the
// picture of the controller it is performed on and leaves its sources as
// they were, so the same content can be pasted again.
//
// Sources, by performOn:
//  - a drag selection (set by a drop): its items are copied directly with
//    the drop point as the top-left corner of their common box; neither
//    clipboard is touched and no change is broadcast. A selection without a
//    graphic list of its own (a picture's selection) pastes its lenses and
//    the members of its groups: in the stacking order of its picture when
//    the drop names the picture (setDragSource), else the lenses in
//    selection order, then each group's members;
//  - the system clipboard, when it offers a foreign image or text that this
//    process may take (hasSystemClipboardImage) or the system-clipboard
//    flag is set: an image becomes a lens over a rectangle of its size
//    holding a recorded CLIP_OP with its pixels, which replaces the object
//    clipboard's content and is then pasted from there; a text becomes a
//    text object through the text layer's DEFINE_TEXT_OP, the paste's text
//    placer (font "Times New Roman", size 48, at (0, 48));
//  - the object clipboard (the session's SELECTION) otherwise.
// After a paste from a clipboard the change code 'NOTc' is broadcast when
// no error is pending.
//
// pasteSelection puts copies of a selection into the picture: a region
// becomes the picture's selected region, centred in the window; RTOPs and
// lenses and groups are duplicated with the picture's raster manager,
// scaled down about (0, 0) by the reduction factor of a reduced working
// copy, all moved by one offset (the box centred in the window's visible
// picture area, or its top-left corner at the given position when the
// position's x and y are both below NO_POSITION), inserted by the
// insertion mode and selected; groups are rebuilt over the copies. With a
// mask mode other than MASK_NONE each pasted lens gets a paste mask from
// the picture's selected region (which is taken off the picture and
// deleted) or from its one selected lens; any other selection refuses the
// paste with -21300 before anything is pasted.
//
// The op's members (raster manager, picture, layers) are cleared and a
// region taken as mask target is freed on every way out, failures
// included; items already placed when a failure stops the paste stay in
// the picture.
//
// Failures: -21300 "Cannot attach paste mask with the current selection"
// at "PASTE_OP::pasteSelection( BRED*, SELECTION*, LONG_POINT&)"; 1 "The
// process has run out of virtual memory" at "PASTE_OP::SetInternalClipboard(
// int nWidth, int nHeight, char *pTarget )" for every allocation there.
#pragma once

#include <cstdint>

#include "engine/model/session/change_codes.h"
#include "engine/foundation/core/points.h"
#include "engine/model/ops/transfer_op.h"

class OP_RASTER_MGR;

inline constexpr Status_Code PASTE_MASK_REFUSED = -21300;
inline constexpr const char* MSG_PASTE_MASK_REFUSED = "Cannot attach paste mask with the current selection";
inline constexpr const char* LOC_PASTE_SELECTION = "PASTE_OP::pasteSelection( BRED*, SELECTION*, LONG_POINT&)";
inline constexpr const char* LOC_PASTE_INTERNAL_CLIPBOARD =
    "PASTE_OP::SetInternalClipboard( int nWidth, int nHeight, char *pTarget )";
// The change code a clipboard paste broadcasts: 'NOTc'.
inline constexpr std::uint32_t CHANGE_CODE_PASTE = CHANGE_NOTICE;
// A coordinate at or above this stands for no position.
inline constexpr std::int32_t PASTE_NO_POSITION = 32767;
// The text a text paste is set in.
inline constexpr const char* PASTE_TEXT_FACE = "Times New Roman";
inline constexpr const char* PASTE_TEXT_STYLE = "\"";
inline constexpr std::int32_t PASTE_TEXT_SIZE = 48;

// How a paste places a text of the system clipboard: the text layer's define
// text op given the text, face, style name, size and origin and performed
// through the current edit controller. The text layer installs it with its
// classes; without one a pasted text places nothing.
using PASTE_TEXT_PLACER = void (*)(const char* text, const char* face, const char* style_name, std::int32_t size,
                                   const LONG_POINT& origin);
void setPasteTextPlacer(PASTE_TEXT_PLACER placer) noexcept;
PASTE_TEXT_PLACER viewPasteTextPlacer() noexcept;

class PASTE_OP : public TRANSFER_OP {
public:
    PASTE_OP() = default;
    Boolean modifiesPicture() override { return TRUE; }
    void setParams(std::int32_t insertion, std::int32_t mask, Boolean use_system_clipboard) noexcept {
        insertion_mode = insertion;
        mask_mode = mask;
        use_system_clipboard_ = use_system_clipboard;
    }
    // A drop: the source picture's selection (not owned) and where the
    // top-left corner of its box goes, in picture pixels.
    void setDragSelection(SELECTION* selection, const LONG_POINT& drop_point) noexcept {
        drag_selection_ = selection;
        drag_picture_ = nullptr;
        drop_point_ = drop_point;
    }
    // A drop of another picture's selection: its selected lenses and the
    // members of its selected groups are pasted in that picture's stacking
    // order (a picture's selection keeps no graphic list of its own).
    void setDragSource(PICTURE* source, const LONG_POINT& drop_point);
    void performOn(BRED* bred) override;

    // TRUE when the system clipboard offers an image or a text and this
    // process has never exported an image there.
    static Boolean hasSystemClipboardImage();

    void _pasteSystemClipboard(BRED* bred);
    // A lens over (0, 0)-(width, height) holding a recorded CLIP_OP of the
    // ARGB pixels becomes the object clipboard's content and is pasted.
    void SetInternalClipboard(BRED* bred, int nWidth, int nHeight, char* pTarget);
    // The first half of a paste of the system clipboard's image: its pixels
    // read through the service and made the object clipboard's content as
    // SetInternalClipboard makes them, without pasting. FALSE when nothing
    // was imported (no service or image, or a failure, reported).
    static Boolean _importSystemClipboardImage();
    // The object clipboard's content made of the ARGB pixels (the lens over
    // (0, 0)-(width, height) holding the recorded CLIP_OP); FALSE when it
    // failed (reported).
    static Boolean _setClipboardImage(int nWidth, int nHeight, char* pTarget);
    void _pasteEngineClipboard(BRED* bred);
    void pasteSelection(BRED* bred, SELECTION* selection, LONG_POINT& where);

    OP_RASTER_MGR* viewRasterMgr() const noexcept { return raster_mgr_; }
    SELECTION* viewDragSelection() const noexcept { return drag_selection_; }
    Boolean viewUseSystemClipboard() const noexcept { return use_system_clipboard_; }

private:
    OP_RASTER_MGR* raster_mgr_ = nullptr;
    SELECTION* drag_selection_ = nullptr;
    PICTURE* drag_picture_ = nullptr;  // the picture whose selection is dropped, when known
    LONG_POINT drop_point_;
    Boolean use_system_clipboard_ = FALSE;
};
