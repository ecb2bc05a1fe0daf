// MOVE_OP: the move gesture, the nudge, "Return to &Position" and the move of
// regions, lenses, groups' members and RTOPs (see move_op.h).
#include "engine/model/ops/move_op.h"

#include <cmath>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/user_prompt.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/modifier_codes.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/mask_move_op.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

// A null shape leaves the box as its default constructor made it, so callers can pass outline_
// without testing it first.
FLOAT_BBOX boxOf(GEOM_COMP* shape) {
    FLOAT_BBOX box;
    if (shape) shape->viewBBox(box);
    return box;
}

// The selected RTOPs in list order (the list's cursor kept).
std::vector<RTOP*> selectedRtops(SELECTION* selection) {
    // The members are copied out before the caller moves anything, so its loop doesn't depend on
    // the shared list cursor. The push and pop give that cursor back to whoever was walking the
    // list.
    std::vector<RTOP*> out;
    LINKED_LIST* list = selection->viewRtopList();
    list->pushCursor();
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
        out.push_back(static_cast<RTOP*>(member));
    list->popCursor();
    return out;
}

// Empty boxes are handled apart so that their coordinates never stretch the union: an empty target
// takes the part's box as it is, and an empty part changes nothing.
void unite(BBOX& into, const BBOX& part) {
    if (part.isEmpty()) return;
    if (into.isEmpty()) into = part;
    else into.expandToInclude(part);
}

}  // namespace

MOVE_OP::MOVE_OP() : MOVE_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

MOVE_OP::MOVE_OP(const ImplConstr& ic) : TRANSFORM_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // Two failures are told apart: an op that was allocated but failed in its constructor is
    // deleted and its own status kept, while a null from the nothrow new has no status yet and is
    // reported here as out of memory.
    mask_move_ = new (std::nothrow) MASK_MOVE_OP;
    if (mask_move_ && statusFailed()) {
        delete mask_move_;
        mask_move_ = nullptr;
        return;
    }
    if (!mask_move_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_MOVE_CONSTRUCT);
        return;
    }
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

MOVE_OP::~MOVE_OP() {
    // Must come before the delete, because removing the outline also calls into mask_move_.
    MOVE_OP::_removeOutline();
    delete mask_move_;
    mask_move_ = nullptr;
}

// ---------------------------------------------------------------------------
// Body fields and small services

FLOAT_POINT MOVE_OP::viewDisplacement() const noexcept { return viewBodyPoint(DISPLACEMENT_FLAG_OFFSET); }

// The displacement lives in the op's body, where duplicate and replayRaster read it. It holds the
// whole move, while move_delta_ is a working value: the latest step during a drag, the whole move
// when the complete step runs.
void MOVE_OP::setDisplacement(const FLOAT_POINT& d) noexcept { setBodyPoint(DISPLACEMENT_FLAG_OFFSET, d); }

void MOVE_OP::bindBoth(BRED* bred) noexcept {
    bind(bred);
    // Passed on after bind, so that the mask op works with the same controller and picture as this
    // op.
    if (mask_move_) mask_move_->bindTo(controller_, picture_);
}

void MOVE_OP::unbindBoth() noexcept {
    unbind();
    if (mask_move_) mask_move_->bindTo(nullptr, nullptr);
}

// Common cleanup for a move that failed: both outlines go, the step and the stored displacement
// are zeroed so that nothing of the failed move is applied later, and both ops let go of the
// picture. The unbinding comes last.
void MOVE_OP::failMove() {
    ENGINE_ROUTINE;
    openLevel();
    _removeOutline();
    move_delta_ = FLOAT_POINT();
    setDisplacement(FLOAT_POINT());
    unbindBoth();
}

void MOVE_OP::_removeOutline() {
    ENGINE_ROUTINE;
    TRANSFORM_OP::_removeOutline();
    if (mask_move_) mask_move_->removeMaskOutline();
}

void MOVE_OP::setMoveValues(std::int32_t x, std::int32_t y, Boolean is_displacement) {
    move_delta_.x = static_cast<float>(x);
    move_delta_.y = static_cast<float>(y);
    // The stored point is read first and just x and y replaced, so its flag survives.
    FLOAT_POINT d = viewDisplacement();
    d.x = move_delta_.x;
    d.y = move_delta_.y;
    setDisplacement(d);
    // FALSE means that x and y are the wanted top left corner of the outline, not a distance;
    // performOn converts them once the outline exists.
    displacement_given_ = is_displacement;
}

void MOVE_OP::setMoveTarget(std::int32_t target) {
    // The outlines were made for the old target, so they are dropped before the target changes,
    // and the accumulated displacement goes with them.
    _removeOutline();
    move_target_ = target;
    setDisplacement(FLOAT_POINT());
    move_delta_ = viewDisplacement();
}

// The displacement is a difference of two points, so the factors apply to it without the anchor:
// (10, 20) scaled by 2 and 0.5 becomes (20, 10). The anchor matters to the base class alone.
void MOVE_OP::scale(float x_factor, float y_factor, const LONG_POINT& anchor_point) {
    FLOAT_POINT d = viewDisplacement();
    d.x *= x_factor;
    d.y *= y_factor;
    setDisplacement(d);
    TRANSFORM_OP::scale(x_factor, y_factor, anchor_point);
}

// ---------------------------------------------------------------------------
// The init step

void MOVE_OP::_initTransformOp() {
    ENGINE_ROUTINE;
    // Calls that arrive outside a gesture, such as a nudge, may find the op unbound; the session's
    // current controller is used then.
    if (!controller_ || !picture_) {
        BRED* bred = nullptr;
        if (theSession) theSession->viewCurrentBred(&bred);
        bindBoth(bred);
    }
    if (!picture_) {
        reportInvalidInvocation(LOC_TRANSFORM_INIT);
        return;
    }
    rband_layer_ = picture_->viewRbandRendLayer();
    region_layer_ = picture_->viewRegionLayer();
    // The target decides which outlines are made: masks alone skip the base outline, lenses alone
    // skip the mask outline, and the combined target makes both.
    if (move_target_ != MOVE_TARGET_MASKS) {
        TRANSFORM_OP::_initTransformOp();
        if (statusFailed()) return;
    }
    // A failure here is left in the status; callers test statusFailed after this step.
    if (move_target_ != MOVE_TARGET_LENSES && mask_move_) mask_move_->initMaskOutline();
}

// ---------------------------------------------------------------------------
// The gesture

void MOVE_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    *is_op_completed = FALSE;
    bindBoth(bred);
    // Anything left from an earlier gesture or nudge is removed first, so the init step gathers
    // outlines for the present selection.
    _removeOutline();
    _initTransformOp();
    if (statusFailed()) return failMove();
    current_ = event.position;
    start_ = current_;
    previous_ = current_;
    fetch_ = event.picking_flag ? TRUE : FALSE;
    // _computeDisplacement takes each step as the difference from the stored displacement, so a
    // gesture has to start from zero.
    setDisplacement(FLOAT_POINT());
    // Marks that no snap remainder is known yet; the first snapped drag with an outline works it
    // out.
    snap_remainder_ = FLOAT_POINT(MOVE_NO_SNAP_REMAINDER, 0.0f);
    SELECTION* selection = picture_->viewSelection();
    display_scale_ = theSession ? theSession->viewZoomFactor(bred ? bred->viewCanvas() : nullptr) : 1.0f;
    // Drags divide by this scale. The negated test catches NaN as well as zero and negative
    // values.
    if (!(display_scale_ > 0.0f)) display_scale_ = 1.0f;
    if (selection->viewMode() == SELECTION_NONE) {
        askUser(STR_MOVE_NO_LENS, MSG_MOVE_NO_LENS, USER_PROMPT_BUTTONS::Ok);
        *is_op_completed = TRUE;
        _removeOutline();
        unbindBoth();
        return;
    }
    transform_mode_ = saved_mode_;
    // Masks alone need no outline of this op. For the other targets a missing outline means there
    // is nothing to drag, and the gesture ends at once as completed.
    if (outline_ || move_target_ == MOVE_TARGET_MASKS) return;
    *is_op_completed = TRUE;
    _removeOutline();
    unbindBoth();
}

void MOVE_OP::handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    *is_op_completed = FALSE;
    if (!picture_) return;
    current_ = event.position;
    const float ax = std::fabs(current_.x - start_.x) / display_scale_;
    const float ay = std::fabs(current_.y - start_.y) / display_scale_;
    // Once masks travel with the lenses the move is free, whatever modifier keys are held.
    if (move_target_ == MOVE_TARGET_LENSES_AND_MASKS && mask_move_ && mask_move_->viewMaskOutlineCount() > 0) {
        transform_mode_ = MOVE_MODE_FREE;
    } else if (hasShiftCode(event)) {
        // A locked axis changes only when the other one leads by more than 2 scaled units, so the
        // outline doesn't flicker between axes near the diagonal. Locked horizontally with ax 10,
        // ay 11.5 keeps the lock and ay 12.5 switches it. From another mode the larger distance
        // picks the axis, and a tie leaves the mode alone.
        if (transform_mode_ == MOVE_MODE_HORIZONTAL) {
            if (ay - ax > 2.0f) transform_mode_ = MOVE_MODE_VERTICAL;
        } else if (transform_mode_ == MOVE_MODE_VERTICAL) {
            if (ax - ay > 2.0f) transform_mode_ = MOVE_MODE_HORIZONTAL;
        } else if (ay > ax) {
            transform_mode_ = MOVE_MODE_VERTICAL;
        } else if (ay < ax) {
            transform_mode_ = MOVE_MODE_HORIZONTAL;
        }
    } else {
        transform_mode_ = event.first_key == MODIFIER_WITH_ALT ? MOVE_MODE_DIAGONAL : MOVE_MODE_FREE;
    }
    _computeDisplacement();
    // The outline already stands where the last drag put it, so it gets the step since then, not
    // the distance from the press.
    if (outline_) outline_->moveBy(move_delta_);
    // The masks' outline follows as well.
    if (!statusFailed() && mask_move_ && mask_move_->viewOutline()) mask_move_->viewOutline()->moveBy(move_delta_);
    if (statusFailed()) return failMove();
}

// Works out the whole displacement from the press, then the step that leads to it from the
// previous one. With the press at (10, 10), the pointer at (25, 18) and (12, 5) stored, a free
// move gives a displacement of (15, 8) and a step of (3, 3).
void MOVE_OP::_computeDisplacement() {
    const FLOAT_POINT old = viewDisplacement();
    const float dx0 = current_.x - start_.x, dy0 = current_.y - start_.y;
    FLOAT_POINT d;
    switch (transform_mode_) {
        case MOVE_MODE_HORIZONTAL: d = FLOAT_POINT(dx0, 0.0f); break;
        case MOVE_MODE_VERTICAL: d = FLOAT_POINT(0.0f, dy0); break;
        case MOVE_MODE_DIAGONAL: {
            // The longer leg, compared in whole units, sets the length of both, and the sign of
            // the product picks the diagonal: (10, -4) becomes (10, -10), and (3, -8) becomes (8,
            // -8).
            const bool along_x = std::fabs(std::trunc(dx0)) > std::fabs(std::trunc(dy0));
            if (dx0 * dy0 > 0) d = along_x ? FLOAT_POINT(dx0, dx0) : FLOAT_POINT(dy0, dy0);
            else d = along_x ? FLOAT_POINT(dx0, -dx0) : FLOAT_POINT(-dy0, dy0);
            break;
        }
        default: d = FLOAT_POINT(dx0, dy0); break;
    }
    if (theSession && theSession->isSnapToPixel()) {
        // The first snapped drag puts the outline's left and top edges on whole pixels and
        // remembers the fraction this takes; later drags reuse it. With left at 10.3, a move of
        // 5.5 becomes 4.7 (edge at 15) and leaves 0.7; a later 8.2 becomes 8.7 (edge at 19).
        if (snap_remainder_.x == MOVE_NO_SNAP_REMAINDER) {
            if (outline_) {
                const FLOAT_BBOX box = boxOf(outline_);
                d.x = std::trunc(d.x + box.left) - box.left;
                d.y = std::trunc(d.y + box.top) - box.top;
                snap_remainder_ = FLOAT_POINT(d.x - std::trunc(d.x), d.y - std::trunc(d.y));
            }
        } else {
            d.x = std::trunc(d.x) + snap_remainder_.x;
            d.y = std::trunc(d.y) + snap_remainder_.y;
        }
    }
    move_delta_ = FLOAT_POINT(d.x - old.x, d.y - old.y);
    if (fetch_) {
        _keepInPicture();
        // The limit may have shortened the step, so the total is rebuilt from it; otherwise the
        // stored displacement would run ahead of the outline.
        d = FLOAT_POINT(old.x + move_delta_.x, old.y + move_delta_.y);
    }
    d.flag = 0;
    setDisplacement(d);
}

// Shortens the step, not the total, because the outline's box already includes the earlier steps.
// In a picture 100 wide, an outline whose right edge is at 90 turns a step of 25 into 10. Without
// an outline nothing is limited.
void MOVE_OP::_keepInPicture() {
    if (!picture_ || !outline_) return;
    std::int32_t w = 0, h = 0;
    picture_->viewRefSize(&w, &h);
    const FLOAT_BBOX f = boxOf(outline_);
    if (move_delta_.x + f.left < 0) move_delta_.x = -f.left;
    else if (move_delta_.x + f.right > static_cast<float>(w)) move_delta_.x = static_cast<float>(w) - f.right;
    if (move_delta_.y + f.top < 0) move_delta_.y = -f.top;
    else if (move_delta_.y + f.bottom > static_cast<float>(h)) move_delta_.y = static_cast<float>(h) - f.bottom;
}

void MOVE_OP::handleEvent(UP_EVENT&, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    // The last drag left just its own step in move_delta_; the complete step needs the whole
    // distance from the press.
    move_delta_ = viewDisplacement();
    _noteTransformComplete();
    // The complete step has already cleaned up by way of failMove; the completed flag is left as
    // the caller set it.
    if (statusFailed()) return;
    _removeOutline();
    unbindBoth();
    *is_op_completed = TRUE;
}

void MOVE_OP::handleEvent(VL_KEY_EVENT& event, Boolean* is_op_completed) {
    // A key pressed or released during the gesture changes the limiting to the picture from the
    // next drag on.
    fetch_ = event.picking_flag ? TRUE : FALSE;
    *is_op_completed = FALSE;
}

// ---------------------------------------------------------------------------
// The nudge, "Return to &Position" and the perform

void MOVE_OP::moveRbandBy(std::int32_t dx, std::int32_t dy) {
    ENGINE_ROUTINE;
    if (dx == 0 && dy == 0) return;
    _initTransformOp();
    if (statusFailed()) return failMove();
    move_delta_ = FLOAT_POINT(static_cast<float>(dx), static_cast<float>(dy));
    if (fetch_) {
        _keepInPicture();
        // The limited step is cut to whole units so that the outlines and the displacement move by
        // the same amount: with 3.7 units of room, a nudge of 10 becomes 3. If nothing remains,
        // the displacement stays as it was.
        dx = static_cast<std::int32_t>(move_delta_.x);
        dy = static_cast<std::int32_t>(move_delta_.y);
        if (dx == 0 && dy == 0) return;
    }
    // Nudges add up: three of (1, 0) leave a displacement of (3, 0), to be applied in one move by
    // performOn.
    FLOAT_POINT d = viewDisplacement();
    d.x += static_cast<float>(dx);
    d.y += static_cast<float>(dy);
    setDisplacement(d);
    if (move_target_ != MOVE_TARGET_LENSES && mask_move_) {
        mask_move_->moveRbandBy(dx, dy);
        if (statusFailed()) return failMove();
    }
    if (move_target_ != MOVE_TARGET_MASKS) {
        if (!outline_) {
            askUser(STR_MOVE_UNSUPPORTED, MSG_MOVE_UNSUPPORTED, USER_PROMPT_BUTTONS::Ok);
            // The user has already been told by the prompt, so the failure is reported with a
            // silent status and no text.
            reportError(STATUS_SILENT, "", LOC_MOVE_NUDGE);
            return failMove();
        }
        outline_->moveBy(dx, dy);
        if (statusFailed()) return failMove();
        displacement_given_ = TRUE;
    }
    // move_delta_ held this nudge alone; from here it is the sum of all of them, which is what
    // performOn has to apply.
    move_delta_ = viewDisplacement();
}

// Prepares the move back but doesn't make it: the displacement is set for a later performOn. It
// leads from the centre of the region's box to the remembered position, so a box from (10, 20) to
// (30, 40) with (50, 40) remembered gives (30, 10). With several lenses selected, the first one
// sets the distance for all.
void MOVE_OP::moveToOriginalPosition() {
    ENGINE_ROUTINE;
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    bindBoth(bred);
    SELECTION* selection = picture_ ? picture_->viewSelection() : nullptr;
    const std::int16_t mode = selection ? selection->viewMode() : SELECTION_NONE;
    REGION* region = nullptr;
    if (mode == SELECTION_REGION) {
        region = selection->viewRegion();
    } else if (mode == SELECTION_LENSES) {
        LENS* lens = selection->viewFirstLens();
        region = lens ? lens->viewRegion() : nullptr;
    } else {
        reportError(MOVE_BAD_SELECTION_MODE, MSG_MOVE_BAD_SELECTION_MODE, LOC_MOVE_TO_ORIGINAL);
        return;
    }
    if (!region) return;
    FLOAT_POINT p;
    region->viewRememberedPosition(p);
    const FLOAT_BBOX& b = region->viewBBox();
    move_delta_ = FLOAT_POINT(p.x - (b.left + b.right) * 0.5f, p.y - (b.top + b.bottom) * 0.5f);
    setDisplacement(move_delta_);
    displacement_given_ = TRUE;
    saved_mode_ = MOVE_MODE_FREE;
}

void MOVE_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    bindBoth(bred);
    SELECTION* selection = picture_ ? picture_->viewSelection() : nullptr;
    if (!selection || selection->viewMode() == SELECTION_NONE) {
        reportError(MOVE_NO_SELECTION, MSG_MOVE_NO_SELECTION, LOC_MOVE_PERFORM);
        ENGINE_ROUTINE;
        openLevel();
        _removeOutline();
        unbindBoth();
        return;
    }
    _initTransformOp();
    if (statusFailed()) return failMove();
    // move_delta_ still holds a target position here, so the outline's corner is subtracted: a
    // target x of 100 with the left edge at 30 gives 70. Setting the flag keeps the corner from
    // being subtracted a second time.
    if (!displacement_given_) {
        const FLOAT_BBOX box = boxOf(outline_);
        move_delta_ = FLOAT_POINT(move_delta_.x - box.left, move_delta_.y - box.top);
        setDisplacement(move_delta_);
        displacement_given_ = TRUE;
    }
    if (fetch_) move_delta_ = viewDisplacement();
    _noteTransformComplete();
    if (statusFailed()) return failMove();
    _removeOutline();
    unbindBoth();
}

// ---------------------------------------------------------------------------
// The complete step

void MOVE_OP::_noteTransformComplete() {
    ENGINE_ROUTINE;
    _initTransformOp();
    if (statusFailed()) return failMove();
    const FLOAT_POINT d = viewDisplacement();
    if (d.x == 0.0f && d.y == 0.0f) {
        _removeOutline();
        return;
    }
    // Masks go first, and for the masks target they are the whole job, which ends before a
    // progress display is opened.
    if (move_target_ != MOVE_TARGET_LENSES && mask_move_) {
        mask_move_->completeMove(0, d.x, d.y);
        if (statusFailed()) return failMove();
    }
    if (move_target_ == MOVE_TARGET_MASKS) {
        move_delta_ = FLOAT_POINT();
        setDisplacement(FLOAT_POINT());
        _removeOutline();
        return;
    }
    theSession->beginProgressDisplay(1, theSession->viewOpName(this));
    Boolean display_open = TRUE;
    // From here on failures must go through this helper instead of failMove, or the progress
    // display would stay open.
    auto fail = [&]() {
        ENGINE_ROUTINE;
        openLevel();
        if (display_open) theSession->endProgressDisplay();
        theSession->updateCursors();
        failMove();
    };
    theSession->progressBegin();
    if (statusFailed()) return fail();
    SELECTION* selection = picture_->viewSelection();
    selection_ = selection;
    BBOX before_changed, before_affected, after_changed, after_affected;
    const std::int16_t mode = selection->viewMode();
    if (mode == SELECTION_REGION) {
        transformSelectionRegion(selection);
    } else if (mode >= SELECTION_LENSES && mode <= SELECTION_MIXED) {
        // Returns false on failure alone, which stops both loops below; a graphic without a region
        // is skipped and counts as success.
        auto moveOne = [&](GRAPHIC* graphic) {
            current_region_ = graphic->viewRegion();
            if (!current_region_) return true;
            auto* lens = dynamic_cast<LENS*>(graphic);
            if (lens) __transformLens(lens);
            else moveGraphic(graphic);
            if (!statusFailed() && lens) picture_->noteLensAdded(lens);
            if (!statusFailed() && region_layer_) region_layer_->updateRegion(current_region_, FALSE);
            return !statusFailed();
        };
        bool going = true;
        for (LENS* lens : selection->viewLenses())
            if (!(going = moveOne(lens))) break;
        if (going)
            for (GROUP* group : selection->viewGroups()) {
                for (GRAPHIC* member : group->viewMembers())
                    if (!(going = moveOne(member))) break;
                if (!going) break;
            }
        if (statusFailed()) return fail();
        theSession->progressReport(0.1f);
        if (!statusFailed() && !before_changed.isEmpty()) picture_->updateArea(&before_changed, &before_affected);
        if (!statusFailed()) _collectChangedArea(after_changed, after_affected);
        if (!statusFailed()) theSession->progressReport(1.0f);
        if (!statusFailed() && !after_changed.isEmpty()) picture_->updateArea(&after_changed, &after_affected);
    } else if (mode == SELECTION_RTOPS) {
        // Taken before the RTOPs move, since their old place can't be collected afterwards and has
        // to be redrawn too.
        _collectChangedArea(before_changed, before_affected);
        BBOX rendered;
        for (RTOP* rtop : selectedRtops(selection)) {
            rtop->moveOpsBy(move_delta_);
            if (statusFailed()) break;
            BBOX box;
            rtop->viewRenderedBox(picture_, &box);
            if (statusFailed()) break;
            unite(rendered, box);
        }
        if (statusFailed()) return fail();
        BBOX common;
        rendered.intersect(before_changed, common);
        // Old and new areas that don't meet are updated one after the other, which spares the
        // space between them. When they overlap, a single update of their union avoids drawing the
        // shared part twice: 0 to 10 and 5 to 15 become 0 to 15.
        if (rendered.isEmpty() || before_changed.isEmpty() || common.isEmpty()) {
            theSession->progressReport(0.1f);
            if (!statusFailed() && !before_changed.isEmpty()) picture_->updateArea(&before_changed, &before_affected);
            if (!statusFailed()) _collectChangedArea(after_changed, after_affected);
            if (!statusFailed()) theSession->progressReport(1.0f);
            if (!statusFailed() && !after_changed.isEmpty()) picture_->updateArea(&after_changed, &after_affected);
        } else {
            _collectChangedArea(after_changed, after_affected);
            unite(after_changed, before_changed);
            unite(after_affected, before_affected);
            if (!statusFailed()) theSession->progressReport(1.0f);
            if (!statusFailed() && !after_changed.isEmpty()) picture_->updateArea(&after_changed, &after_affected);
        }
    }
    if (statusFailed()) return fail();
    theSession->setTransformCenter(nullptr);
    theSession->progressEnd();
    if (region_layer_) region_layer_->flushDisplay();
    if (statusFailed()) return fail();
    theSession->updateCursors();
    shape_list_->removeAll();
    display_open = FALSE;
    theSession->endProgressDisplay();
    _removeOutline();
    // Zeroed so that running the complete step again doesn't move the items a second time.
    move_delta_ = FLOAT_POINT();
    setDisplacement(FLOAT_POINT());
}

// ---------------------------------------------------------------------------
// The selected items

void MOVE_OP::moveGraphic(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    if (REGION* region = graphic->viewRegion()) __transformRegion(region);
    if (!statusFailed()) graphic->moveOpsBy(move_delta_);
    // Done after a failure as well, because the shape may have moved before the ops failed.
    graphic->invalidateBoxes();
}

void MOVE_OP::__transformRegion(REGION* region) {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = region->viewShape();
    if (!shape) return;
    shape->moveBy(move_delta_);
    // The region is told of the move after its shape has really moved, so a failed moveBy leaves
    // its records alone.
    if (!statusFailed()) region->_noteMoved(move_delta_);
}

void MOVE_OP::__transformLens(LENS* lens) { moveGraphic(lens); }

// ---------------------------------------------------------------------------
// Copies and raster replay

void MOVE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    // The shared template makes the copy; the lambda adds the one value this class keeps in the
    // body, the displacement.
    _duplicateTransform<MOVE_OP>(mgr, out, is_new, LOC_MOVE_DUPLICATE,
                                 [this](MOVE_OP* copy) { copy->setDisplacement(viewDisplacement()); });
}

void MOVE_OP::replayRaster(RASTER_OP* raster_op) {
    // Replay uses the stored displacement, since move_delta_ is a working value of the live
    // gesture.
    const FLOAT_POINT d = viewDisplacement();
    static_cast<BRED_OP*>(raster_op)->moveBy(d.x, d.y);
}
