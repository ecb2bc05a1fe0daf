// PASTE_OP_OP: pastes the op clipboard (engine/model/ops/transfer_op.h) into
// the op list of one lens. A transient op (class id 0, never stored, kind 0,
// not recordable) that modifies the picture. The Paste command builds it
// with the document's current lens, its first selected op as anchor and
// after TRUE; the lens-editor Duplicate copies the selected ops and pastes
// them after the first of them; the lens editor pastes before or after one
// of its ops, or at the end of a lens without an anchor.
//
// performOn (BRED*): nothing but the final clearing when the op clipboard is
// empty. Otherwise:
//  1. A picked mask: while the Operation Mask dialog's pick toggle is on and
//     it holds a mask clip, the first clipboard op that already has a MASK
//     (attenuator kind 2) asks question 3020; Cancel switches the dialog's
//     pick buttons off and ends the op without pasting. Without a picked mask,
//     while the Texture page's switch is on, the session's current texture
//     is taken; each op with a texture (kind 1) asks question 3022, whose
//     Cancel only goes on with the next op (the texture is still applied).
//  2. d := the target's region box corner - the clipboard's origin. Each
//     clipboard op in turn is moved by d, marked for re-rendering (toolHook),
//     copied into the target next to the anchor (after it when after, else
//     before it; at the end without an anchor) and moved back, so that the
//     clipboard's ops end as they were. Each later copy goes next to the one
//     before it: with after TRUE the copies keep the clipboard order behind
//     the anchor, with after FALSE each goes before the previous one.
//  3. A copy gets the picked mask (then the dialog's pick buttons go off), or
//     a brush-driven copy the texture. The boxes of the copies that are not
//     disabled are united and, when not empty, noted on the target (with the
//     op before the first copy) and the display updated once.
//  4. Target, anchor and after are cleared.
//
// addMaskToOperation (pixels of a mask clip, op, manager): a MASK over the
// store for the target's region box given to the op as its attenuator.
//
// Failures: 1 "The process has run out of virtual memory" at
// "PASTE_OP_OP::addMaskToOperation( IMAGE_CLIP* , BRED_OP*, OP_RASTER_MGR* )";
// every step stops at the first error a call leaves on the status stack
// (copies already inserted stay; the members are not cleared).
#pragma once

#include <cstdint>

#include "engine/model/ops/bred_op.h"

class GRAPHIC;
class OP_RASTER_MGR;
class PIX_STORE;

inline constexpr std::int32_t STR_PASTE_WITH_MASK = 3020;
inline constexpr const char* MSG_PASTE_WITH_MASK =
    "Paste With Mask\nOne or more operations already have mask.\nDo you want to replace them with the selected "
    "mask?\nOK\tCancel\t";
inline constexpr std::int32_t STR_PASTE_WITH_TEXTURE = 3022;
inline constexpr const char* MSG_PASTE_WITH_TEXTURE =
    "Paste With Texture\nOne or more operations already have texture.\nDo you want to replace them with the "
    "selected texture?\nOK\tCancel\t";
inline constexpr const char* LOC_PASTE_ADD_MASK =
    "PASTE_OP_OP::addMaskToOperation( IMAGE_CLIP* , BRED_OP*, OP_RASTER_MGR* )";

class PASTE_OP_OP : public BRED_OP {
public:
    PASTE_OP_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}
    Boolean modifiesPicture() override { return TRUE; }
    void setTarget(GRAPHIC* target, Boolean after, BRED_OP* anchor) noexcept {
        target_ = target;
        after_ = after;
        anchor_ = anchor;
    }
    void performOn(BRED* bred) override;
    void addMaskToOperation(PIX_STORE* clip, BRED_OP* op, OP_RASTER_MGR* mgr);

    GRAPHIC* viewTarget() const noexcept { return target_; }
    BRED_OP* viewAnchor() const noexcept { return anchor_; }
    Boolean viewAfter() const noexcept { return after_; }

private:
    GRAPHIC* target_ = nullptr;
    BRED_OP* anchor_ = nullptr;
    Boolean after_ = FALSE;
};
