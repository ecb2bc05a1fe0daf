// DEFINE_CLONE_SRC_OP: the clone source's cross-hair on the source picture;
// DEFINE_REVEAL_SRC_TGT_OP.
#include "engine/model/ops/source_define_ops.h"

#include <algorithm>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/brush_sources.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// The rubber-band layer of the picture a clone source is set on (null: no
// source set, or set without a picture).
RBAND_REND_LAYER* sourceLayer() {
    const BRUSH_SOURCES::CLONE_SOURCE& source = viewBrushSources()->clone_source;
    // The set flag has to be tested as well as the pointer: forgetSourceIn clears only the flag
    // and leaves the old picture pointer in the record, and that pointer must not be followed.
    if (!source.set || !source.picture) return nullptr;
    return source.picture->viewRbandRendLayer();
}

// Does nothing when the mark is already off the layer, as after hideSourceCrossHair. It leaves
// source_mark_shown alone, so each caller clears that flag itself once the status has been
// checked.
void takeMarkOff(RBAND_REND_LAYER* layer) {
    CROSS_HAIR* mark = viewCloneCrossHair();
    if (layer->isRegistered(mark, RBAND_KIND_SELECTION)) layer->removeShape(mark, RBAND_KIND_SELECTION);
}

}  // namespace

PIX_STORE* viewShownStore(PICTURE* picture) noexcept {
    if (!picture) return nullptr;
    PIX_STORE* shown = picture->viewDisplayStore();
    return shown ? shown : picture->viewCurrentStore();
}

DEFINE_CLONE_SRC_OP::DEFINE_CLONE_SRC_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

DEFINE_REVEAL_SRC_TGT_OP::DEFINE_REVEAL_SRC_TGT_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void DEFINE_CLONE_SRC_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture) {
        reportInvalidInvocation(LOC_CLONE_SOURCE_PRESS);
        return;
    }
    setPicture(picture);
    BBOX box;
    if (PIX_STORE* store = viewShownStore(picture)) store->viewBBox(&box);
    if (statusFailed()) return;
    LONG_POINT at = toLongPoint(event.position);
    at.flag = event.position.flag;
    // The four edges count as inside, and the test uses the truncated point. With a box from 0 to
    // 100, a press at 100.7 becomes 100 and is accepted, and one at -0.5 becomes 0 and is accepted
    // too.
    const bool inside =
        !box.isEmpty() && at.x >= box.left && at.x <= box.right && at.y >= box.top && at.y <= box.bottom;
    if (inside) {
        BRUSH_SOURCES* sources = viewBrushSources();
        // The old layer is found through the clone source record, so the mark must come off before
        // the record is overwritten below. One cross-hair serves all sources: when the source
        // moves from one picture to another, a later removal would look on the new picture's layer
        // and leave the mark on the old one.
        if (RBAND_REND_LAYER* old_layer = sourceLayer()) {
            takeMarkOff(old_layer);
            if (statusFailed()) return;
            sources->source_mark_shown = FALSE;
        }
        // This check follows the removal of the old mark, so a refused press leaves the earlier
        // source set but its cross-hair hidden. showSourceCrossHair can put it back, since the
        // record still names the old picture.
        if (picture->isFastMode()) {
            if (theSession) theSession->showMessageBox(STR_CLONE_SOURCE_FAST_MODE, -1, 0);
            reportError(STATUS_SILENT, "", LOC_CLONE_SOURCE_PRESS);
            return;
        }
        CROSS_HAIR* mark = viewCloneCrossHair();
        mark->moveCenterTo(at);
        if (statusFailed()) return;
        RBAND_REND_LAYER* layer = picture->viewRbandRendLayer();
        if (!layer->isRegistered(mark, RBAND_KIND_SELECTION)) layer->addShape(mark, RBAND_KIND_SELECTION, 0);
        if (statusFailed()) return;
        sources->source_mark_shown = TRUE;
        // The record is written only after the mark is on the layer. A failure in any step before
        // this returns early and leaves the previous source in force.
        BRUSH_SOURCES::CLONE_SOURCE& source = sources->clone_source;
        source.set = TRUE;
        source.point = at;
        source.picture = picture;
        source.window = bred;
    }
    // A press outside the shown store also gets here: the record is unchanged, but the session is
    // still told and the press counts as done. Refused and failed presses have returned above
    // without touching is_op_completed.
    if (theSession) theSession->broadcastChange(CHANGE_CODE_SOURCE_DEFINED);
    *is_op_completed = TRUE;
}

void DEFINE_CLONE_SRC_OP::refreshRegionLayer() {
    ENGINE_ROUTINE;
    showSourceCrossHair();
    if (statusFailed()) return;
    BRED_OP::refreshRegionLayer();
}

void DEFINE_CLONE_SRC_OP::showSourceCrossHair() {
    ENGINE_ROUTINE;
    RBAND_REND_LAYER* layer = sourceLayer();
    if (!layer) return;
    CROSS_HAIR* mark = viewCloneCrossHair();
    if (!layer->isRegistered(mark, RBAND_KIND_SELECTION)) layer->addShape(mark, RBAND_KIND_SELECTION, 0);
    // The flag is also set when the mark was registered already; only a failed addShape leaves it
    // as it was.
    if (!statusFailed()) viewBrushSources()->source_mark_shown = TRUE;
}

void DEFINE_CLONE_SRC_OP::hideSourceCrossHair() {
    ENGINE_ROUTINE;
    RBAND_REND_LAYER* layer = sourceLayer();
    if (!layer) return;
    takeMarkOff(layer);
    if (!statusFailed()) viewBrushSources()->source_mark_shown = FALSE;
}

void DEFINE_CLONE_SRC_OP::forgetSourceIn(BRED* window) {
    ENGINE_ROUTINE;
    BRUSH_SOURCES* sources = viewBrushSources();
    BRUSH_SOURCES::CLONE_SOURCE& source = sources->clone_source;
    // The window is compared, not the picture, so closing a second window on the same picture does
    // not drop a source that was set in the first.
    if (!source.set || source.window != window) return;
    // Must run while the set flag is still TRUE, because sourceLayer answers null for an unset
    // source and the mark would then stay on the layer. If the removal fails, the source stays
    // set.
    if (RBAND_REND_LAYER* layer = sourceLayer()) takeMarkOff(layer);
    if (statusFailed()) return;
    source.set = FALSE;
    sources->source_mark_shown = FALSE;
}

namespace {

// A silent refusal of a reveal press after its message.
void refuseReveal(std::int32_t message) {
    if (theSession) theSession->showMessageBox(message, -1, 0);
    reportError(STATUS_SILENT, "", LOC_REVEAL_DEFINE);
}

// Whether a window of the session shows the picture, or its picture cache
// holds it.
bool isPictureOpen(PICTURE* picture) {
    // The picture pointer is only compared, never followed. That lets the reveal code ask about a
    // pointer kept in its record even when the picture behind it may have been closed since.
    if (!theSession || !picture) return false;
    bool open = false;
    if (BRED_LIST* list = theSession->viewBredList()) {
        // The walk uses the list's own cursor, so the push and pop keep the place of a caller that
        // is going through the same list. The loop ends through its condition and not by a return,
        // so that the pop is always reached.
        list->pushCursor();
        LL_Member member = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&member, &found); found && !open; list->viewNext(&member, &found))
            open = static_cast<BRED*>(member)->viewPicture() == picture;
        list->popCursor();
    }
    if (open) return true;
    PICTURE_CACHE* cache = nullptr;
    theSession->viewPictureCache(&cache);
    PICTURE_CACHE_LIST* pictures = cache ? cache->viewList() : nullptr;
    if (!pictures) return false;
    PICTURE* held = nullptr;
    Boolean found = FALSE;
    pictures->pushCursor();
    for (pictures->viewFirst(&held, &found); found && !open; pictures->viewNext(&held, &found)) open = held == picture;
    pictures->popCursor();
    return open;
}

}  // namespace

void DEFINE_REVEAL_SRC_TGT_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture) {
        reportInvalidInvocation(LOC_REVEAL_DEFINE);
        return;
    }
    setPicture(picture);
    BRUSH_SOURCES::REVEAL_DEFINITION& record = viewBrushSources()->reveal;
    LONG_POINT at = toLongPoint(event.position);
    at.flag = event.position.flag;
    const bool shift = event.first_key == MODIFIER_SHIFT || event.second_key == MODIFIER_SHIFT;
    if (!shift) {
        if (record.defined) {
            // A target closed since is no longer asked (its windows' closing
            // kept the record).
            if (record.target && isPictureOpen(record.target) && record.target->viewRevealLayer())
                record.target->viewRevealLayer()->clearSource();
            // If clearing the old target fails, the old definition stays complete, since the
            // target and the defined flag are reset only after this check.
            if (statusFailed()) return;
            record.target = nullptr;
            record.defined = FALSE;
        }
        if (picture->isOffline()) return refuseReveal(STR_REVEAL_SOURCE_OFFLINE);
        if (picture->isFastMode()) return refuseReveal(STR_REVEAL_SOURCE_FAST_MODE);
        record.defined = TRUE;
        record.source_point = at;
        record.offset = LONG_POINT();
        record.source = picture;
        record.window = bred;
        // With no target noted, both forgetTargetIn and the clearing step of the next click have
        // nothing to clear until a Shift click names one.
        record.target = nullptr;
        if (theSession) theSession->broadcastChange(CHANGE_CODE_SOURCE_DEFINED);
        *is_op_completed = TRUE;
        return;
    }
    if (!record.defined) return refuseReveal(STR_REVEAL_SOURCE_UNSET);
    PICTURE* source = record.source;
    // Checked before the source is used, because the steps below call into it and the record may
    // outlive the picture.
    if (!isPictureOpen(source)) {
        record.defined = FALSE;
        return refuseReveal(STR_REVEAL_SOURCE_UNSET);
    }
    {
        ENGINE_ROUTINE;
        LONG_POINT s = record.source_point;
        if (record.target && isPictureOpen(record.target) && record.target->viewRevealLayer())
            record.target->viewRevealLayer()->clearSource();
        if (!statusFailed() && picture->isReducedCopy()) {
            long factor = 1;
            picture->viewReductionFactor(&factor);
            // The factor is kept at 1 or more, so the divisions below cannot divide by zero.
            const auto f = static_cast<std::int32_t>(std::max(factor, 1L));
            PIX_STORE* reduced = nullptr;
            source->makeReducedCopy(f, &reduced);
            s = LONG_POINT(s.x / f, s.y / f);
        }
        // Both points are now in the target's scale. For a source point (101, 50) and factor 4, s
        // is (25, 12) by whole-number division; a click at (30, 20) then gives the offset (5, 8).
        LONG_POINT offset(at.x - s.x, at.y - s.y);
        offset.flag = 0;
        // The layer takes the source before the session and the record hear of the new target, so
        // a failure here skips both updates.
        if (!statusFailed() && picture->viewRevealLayer()) picture->viewRevealLayer()->setSource(source, offset);
        if (!statusFailed()) {
            if (theSession) {
                theSession->setRevealSrcTgt(s, at, source, record.mode, picture);
            } else {
                record.source_point = s;
                record.target = picture;
            }
        }
        if (!statusFailed()) {
            record.source_point = s;
            record.offset = offset;
            record.source = source;
            record.target = picture;
        }
        // The cursors are refreshed after a failed definition as well. The check that follows this
        // block then decides whether the change is broadcast and the press is done.
        if (statusFailed()) openLevel();
        if (theSession) theSession->updateCursors();
    }
    if (statusFailed()) return;
    if (theSession) theSession->broadcastChange(CHANGE_CODE_SOURCE_DEFINED);
    *is_op_completed = TRUE;
}

void DEFINE_REVEAL_SRC_TGT_OP::forgetTargetIn(BRED* window) {
    ENGINE_ROUTINE;
    const BRUSH_SOURCES::REVEAL_DEFINITION& record = viewBrushSources()->reveal;
    // The comparison with the window's own picture comes before the target is followed, so a
    // target pointer left over from a closed picture is not used here.
    if (!record.defined || !window || !record.target || window->viewPicture() != record.target) return;
    if (record.target->viewRevealLayer()) record.target->viewRevealLayer()->clearSource();
}
