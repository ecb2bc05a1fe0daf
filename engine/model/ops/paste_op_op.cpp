// Pasting the op clipboard into a lens (the protocol is in the header).
#include "engine/model/ops/paste_op_op.h"

#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/user_prompt.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/geometry/masks/mask.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/ops/transfer_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/clipboard_services.h"
#include "engine/model/session/brush_services.h"
#include "engine/model/session/session.h"

namespace {

// Copies the clipboard's ops one by one into the target lens, dresses brush-driven copies with a
// picked mask or the session's texture, and then notes and redraws the changed area once.
// setTarget has to come first, because performOn works from target_, anchor_ and after_ and clears
// them when it finishes. addMaskToOperation reads target_ as well, so performOn calls it inside
// the insertion loop, before that clearing. The clipboard's own ops are shifted to the target's
// place while they are copied, so the loop has to shift them back.
constexpr const char* LOC_PASTE_PERFORM = "PASTE_OP_OP::performOn( BRED *bred )";
constexpr std::int16_t ATTENUATOR_KIND_TEXTURE = 1;
constexpr std::int16_t ATTENUATOR_KIND_MASK = 2;

// Only brush-driven ops hold an attenuator.
std::int16_t attenuatorKindOf(BRED_OP* op) {
    // The result -1 covers both an op without a brush and one without an attenuator. It matches
    // neither kind constant, so such ops never raise a question.
    if (!op->isBrushDriven()) return -1;
    ATTENUATOR* attenuator = op->attenuatorPtr();
    return attenuator ? attenuator->viewKind() : -1;
}

}  // namespace

void PASTE_OP_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    setController(bred);
    PICTURE* p = bred ? bred->viewPicture() : nullptr;
    OP_CLIPBOARD* clipboard = nullptr;
    if (theSession) theSession->viewOpClipboard(&clipboard);
    if (statusFailed()) return;
    BRED_OP_LIST* list = nullptr;
    if (clipboard) clipboard->viewOpList(&list);
    const std::vector<BRED_OP*> ops = listEntries<BRED_OP>(list);
    if (statusFailed()) return;
    BBOX changed;
    BRED_OP* start = nullptr;
    if (!ops.empty()) {
        auto* lens = dynamic_cast<LENS*>(target_);
        if (!p || !lens) {
            reportInvalidInvocation(LOC_PASTE_PERFORM);
            return;
        }
        setPicture(p);
        OP_RASTER_MGR* m = nullptr;
        p->viewOpRasterMgr(&m);
        // A picked mask, else a picked texture.
        OpMaskPickService* pick = theSession->viewOpMaskPickService();
        // theSession needs no null test from here on: ops can only hold entries when the session
        // supplied the clipboard they came from.
        PIX_STORE* mask_clip = pick && pick->isPickOn() ? pick->viewPickedMaskStore() : nullptr;
        ATTENUATOR* texture = nullptr;
        // Asks about each op already holding an attenuator of the kind until
        // OK; TRUE when an answer was Cancel.
        auto cancelledFor = [&ops](std::int16_t kind, std::int32_t id, const char* text, bool stop_at_cancel) {
            // A later OK ends the questions but does not reset this flag, so Cancel followed by OK
            // still returns TRUE when stop_at_cancel is off.
            bool cancelled = false;
            for (BRED_OP* op : ops) {
                if (attenuatorKindOf(op) != kind) continue;
                if (askUser(id, text, USER_PROMPT_BUTTONS::OkCancel) == USER_PROMPT_ANSWER::Ok) break;
                cancelled = true;
                if (stop_at_cancel) break;
            }
            return cancelled;
        };
        if (mask_clip) {
            if (cancelledFor(ATTENUATOR_KIND_MASK, STR_PASTE_WITH_MASK, MSG_PASTE_WITH_MASK, true)) {
                pick->switchPickOff();
                target_ = nullptr;
                anchor_ = nullptr;
                after_ = FALSE;
                return;
            }
        } else if (theSession->isTextureOn()) {
            theSession->viewCurrentTexture(&texture);
            // Cancel goes on with the next op; the texture is applied all
            // the same.
            if (texture) (void)cancelledFor(ATTENUATOR_KIND_TEXTURE, STR_PASTE_WITH_TEXTURE, MSG_PASTE_WITH_TEXTURE, false);
            if (TexturePickService* texture_pick = theSession->viewTexturePickService()) texture_pick->resetPick();
        }
        // Read before anything is inserted, so start is an op that was in the lens before the
        // paste.
        const std::vector<BRED_OP*> target_ops = lens->viewOps();
        if (statusFailed()) return;
        // The op after which the display update starts.
        if (after_) {
            start = anchor_ ? anchor_ : (target_ops.empty() ? nullptr : target_ops.back());
        } else if (anchor_) {
            // With ops A, B, C and anchor C, start becomes B. The loop begins at 1 because the
            // first op has no predecessor; for anchor A start stays null.
            for (std::size_t i = 1; i < target_ops.size(); ++i)
                if (target_ops[i] == anchor_) start = target_ops[i - 1];
        }
        BBOX box;
        lens->viewRegionBBox(&box);
        // A target corner at (120, 80) and a clipboard origin of (100, 100) give dx = 20 and dy =
        // -20.
        const float dx = static_cast<float>(box.left - clipboard->origin.x);
        const float dy = static_cast<float>(box.top - clipboard->origin.y);
        // Between lenses at the same corner nothing moves (ops without a
        // place of their own refuse any move).
        const bool moves = dx != 0.0f || dy != 0.0f;
        BRED_OP* anchor = anchor_;
        for (BRED_OP* op : ops) {
            if (moves) op->moveBy(dx, dy);
            if (statusFailed()) return;
            op->toolHook();
            BRED_OP* copy = nullptr;
            lens->insertOp(op, m, anchor, after_, &copy);
            if (statusFailed()) {
                openLevel();
                // The clipboard op is still displaced here, so the failure path must undo the move
                // too; otherwise the next paste would start from a shifted op.
                if (moves) op->moveBy(-dx, -dy);
                return;
            }
            if (moves) op->moveBy(-dx, -dy);
            if (statusFailed() || !copy) return;
            if (mask_clip && copy->isBrushDriven()) {
                addMaskToOperation(mask_clip, copy, m);
                if (statusFailed()) return;
                // mask_clip was fetched before the loop, so later copies still get the mask after
                // this switch-off. If no copy is brush-driven, the pick stays on.
                pick->switchPickOff();
            } else if (texture && copy->isBrushDriven()) {
                if (auto* brush_op = dynamic_cast<GRAPHIST_GI_OP*>(copy)) brush_op->setTexture(texture);
                if (statusFailed()) return;
            }
            // A disabled copy adds nothing to the redraw area, but it still becomes the anchor for
            // the next copy.
            if (!copy->isDisabled()) {
                BBOX op_box;
                lens->viewOpBox(p, copy, &op_box);
                if (statusFailed()) return;
                if (!op_box.isEmpty()) {
                    // The first box is assigned rather than united, which keeps the coordinates of
                    // the empty start box out of the result.
                    if (changed.isEmpty()) changed = op_box;
                    else changed.expandToInclude(op_box);
                }
            }
            // Pasting X, Y at anchor A gives A, X, Y with after_ TRUE, and Y, X, A with it FALSE.
            anchor = copy;
        }
    }
    // p may be null when the clipboard was empty, but changed is only filled in the loop, which
    // runs after p was checked.
    if (!changed.isEmpty()) {
        BBOX out_a, out_b;
        p->noteGraphicChange(target_, start, changed, &out_a, &out_b, 0);
        p->updateArea(&out_a, &out_b);
    }
    target_ = nullptr;
    anchor_ = nullptr;
    after_ = FALSE;
}

void PASTE_OP_OP::addMaskToOperation(PIX_STORE* clip, BRED_OP* op, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    auto* lens = dynamic_cast<LENS*>(target_);
    if (!clip || !op || !lens) return;
    BBOX box;
    lens->viewRegionBBox(&box);
    MASK* mask = MASK::create(LOC_PASTE_ADD_MASK);
    if (!mask) return;
    mask->create(clip, box, LONG_POINT(0, 0), mgr);
    // No op holds the mask yet at this point, so it is deleted here; once setAttenuator has been
    // called, this method no longer touches it.
    if (statusFailed()) {
        openLevel();
        delete mask;
        return;
    }
    op->setAttenuator(mask);
}
