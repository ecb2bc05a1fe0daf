// MASK_MOVE_OP: the gathering of the masks' outlines, the gesture and the
// move of op masks and lens masks (see mask_move_op.h).
#include "engine/model/ops/mask_move_op.h"

#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

// Held in start_, this point means that no press is under way; a release that finds it there only
// cleans up.
const FLOAT_POINT IDLE_POINT(-1.0f, -1.0f);

}  // namespace

MASK_MOVE_OP::MASK_MOVE_OP() : MASK_MOVE_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

MASK_MOVE_OP::MASK_MOVE_OP(const ImplConstr& ic) : TRANSFORM_OP(ic) {
    ENGINE_ROUTINE;
    // Set before the first early return, so that even an op whose construction fails is idle. The
    // outline list may be null after such a failure, which is why the methods below test it.
    start_ = IDLE_POINT;
    if (statusFailed()) return;
    mask_outlines_ = SHAPE_LIST::create(LOC_MASK_MOVE_INIT);
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// The outline goes first because _removeOutline still empties the list that is deleted next.
MASK_MOVE_OP::~MASK_MOVE_OP() {
    MASK_MOVE_OP::_removeOutline();
    delete mask_outlines_;
    mask_outlines_ = nullptr;
}

std::int32_t MASK_MOVE_OP::viewMaskOutlineCount() const {
    return mask_outlines_ ? mask_outlines_->viewCount() : 0;
}

void MASK_MOVE_OP::_removeOutline() {
    ENGINE_ROUTINE;
    if (mask_outlines_) mask_outlines_->removeAll();
    // A delta shown by the outline goes with it.
    move_delta_ = FLOAT_POINT();
    TRANSFORM_OP::_removeOutline();
}

// ---------------------------------------------------------------------------
// The init step

void MASK_MOVE_OP::_initTransformOp() {
    ENGINE_ROUTINE;
    if (!picture_) {
        reportInvalidInvocation(LOC_MASK_MOVE_INIT);
        return;
    }
    rband_layer_ = picture_->viewRbandRendLayer();
    region_layer_ = picture_->viewRegionLayer();
    // An outline already present means the masks are gathered, so repeated calls during one move
    // keep the list, the mode and the delta.
    if (outline_) return;
    _removeOutline();
    if (!mask_outlines_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_MASK_MOVE_INIT);
        return;
    }
    FLOAT_BBOX united;
    // Each shape that exists is listed, even one with an empty box, but an empty box does not
    // widen the union. Two masks spanning 10 to 20 and 40 to 60 across unite to 10 to 60.
    auto gather = [&](GEOM_COMP* shape) {
        if (!shape) return;
        FLOAT_BBOX box;
        shape->viewBBox(box);
        if (united.isEmpty()) united = box;
        else if (!box.isEmpty()) united.expandToInclude(box);
        mask_outlines_->addAtEnd(shape);
    };
    const std::vector<BRED_OP*>& ops = picture_->viewSelectedOps();
    // Selected ops come before the lens selection: as soon as one op is selected the lens masks
    // are not looked at, even if none of the ops turns out to have a mask.
    if (!ops.empty()) {
        mask_mode_ = MASK_MODE_OP_MASKS;
        for (BRED_OP* op : ops) {
            // Only brush-driven ops have an attenuator to ask for.
            if (!op->isBrushDriven()) continue;
            ATTENUATOR* attenuator = op->attenuatorPtr();
            if (statusFailed()) return;
            if (!attenuator || attenuator->viewKind() != ATTENUATOR::KIND_MASK) continue;
            GEOM_COMP* shape = nullptr;
            attenuator->viewShape(&shape);
            if (statusFailed()) return;
            gather(shape);
        }
    } else {
        mask_mode_ = MASK_MODE_LENS_MASKS;
        SELECTION* selection = picture_->viewSelection();
        const std::int16_t mode = selection->viewMode();
        // A lens without a region or without a mask is passed over without error. The callers test
        // the status after each call, because the lambda itself can only skip the gathering.
        auto gatherLensMask = [&](GRAPHIC* graphic) {
            REGION* region = graphic->viewRegion();
            LENS_MASK* mask = region ? region->viewLensMask() : nullptr;
            if (!mask) return;
            GEOM_COMP* shape = nullptr;
            mask->viewShape(&shape);
            if (!statusFailed()) gather(shape);
        };
        // The range test relies on the order of the selection mode constants: every mode from
        // SELECTION_LENSES to SELECTION_MIXED must be one that can hold lenses or groups.
        if (mode >= SELECTION_LENSES && mode <= SELECTION_MIXED) {
            for (LENS* lens : selection->viewLenses()) {
                gatherLensMask(lens);
                if (statusFailed()) return;
            }
            for (GROUP* group : selection->viewGroups())
                for (GRAPHIC* member : group->viewMembers()) {
                    gatherLensMask(member);
                    if (statusFailed()) return;
                }
        }
    }
    const std::int32_t count = mask_outlines_->viewCount();
    // Having nothing to move is no failure. The mode makes the complete step return early, and
    // with no outline the drags change nothing on screen.
    if (count == 0) {
        mask_mode_ = MASK_MODE_NONE;
        return;
    }
    // A single mask is shown by its true shape. A duplicate is needed because the drag moves
    // outline_ at every step, while the mask's own shape has to stay put until the move is
    // completed.
    if (count == 1) {
        GEOM_COMP* only = nullptr;
        mask_outlines_->viewAt(0, &only);
        OP_RASTER_MGR* mgr = nullptr;
        if (theSession) theSession->viewScratchRasterMgr(&mgr);
        GEOM_COMP* copy = nullptr;
        if (!statusFailed() && only) only->duplicate(&copy, mgr, nullptr);
        if (statusFailed()) return failStep();
        if (!copy) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_MASK_MOVE_INIT);
            return failStep();
        }
        // The copy becomes the outline only once it is known to exist and the status is good.
        outline_ = copy;
    } else {
        // Several masks are shown as one rectangle around them all. It is created with placeholder
        // integer corners and then given the union's float corners, so the box is not cut to whole
        // pixels on the way in.
        auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
        if (!rectangle) {
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_MASK_MOVE_INIT);
            return failStep();
        }
        outline_ = rectangle;
        rectangle->setCorners(FLOAT_POINT(united.left, united.top), FLOAT_POINT(united.right, united.bottom));
        if (statusFailed()) return failStep();
    }
    outline_->show(FALSE);
    outline_->setDashedOutline(FALSE);
    showOutline();
    if (statusFailed()) return failStep();
}

// ---------------------------------------------------------------------------
// The gesture

void MASK_MOVE_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    // All three points start at the press: start_ serves the total at the release, previous_ the
    // step of each drag. bind comes before the init step, which reports an invalid invocation when
    // there is no picture.
    current_ = event.position;
    start_ = current_;
    previous_ = current_;
    move_delta_ = FLOAT_POINT();
    bind(bred);
    _initTransformOp();
    if (statusFailed()) {
        // Back to idle, so that a release following the failed press does not complete a move.
        start_ = IDLE_POINT;
        return failStep();
    }
    *is_op_completed = FALSE;
}

void MASK_MOVE_OP::handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    current_ = event.position;
    // During the drag the delta is only the step since the last event. A press at (10, 10) dragged
    // to (14, 10) and then (20, 13) moves the outline by (4, 0) and (6, 3).
    move_delta_ = FLOAT_POINT(current_.x - previous_.x, current_.y - previous_.y);
    if (outline_) {
        outline_->moveBy(move_delta_);
        if (statusFailed()) return failStep();
    }
    previous_ = current_;
    *is_op_completed = FALSE;
}

void MASK_MOVE_OP::handleEvent(UP_EVENT& event, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    if (!isIdle(start_)) {
        current_ = event.position;
        if (current_.x != start_.x || current_.y != start_.y) {
            // The delta still holds the last drag step, so the total is computed again from the
            // press point: (10, 3) for a press at (10, 10) released at (20, 13). A release exactly
            // on the press point completes nothing.
            move_delta_ = FLOAT_POINT(current_.x - start_.x, current_.y - start_.y);
            _noteTransformComplete();
            if (statusFailed()) return;
        }
    }
    *is_op_completed = TRUE;
    start_ = IDLE_POINT;
    // This also covers the releases that moved nothing, where the complete step never ran to
    // remove the outline.
    _removeOutline();
    unbind();
}

// ---------------------------------------------------------------------------
// The complete step

void MASK_MOVE_OP::failComplete(Boolean display_open) {
    ENGINE_ROUTINE;
    openLevel();
    move_delta_ = FLOAT_POINT();
    // display_open tells whether the progress display was begun, so that each begin gets one end.
    // Failures before the begin pass FALSE.
    if (display_open && theSession) theSession->endProgressDisplay();
    _removeOutline();
}

void MASK_MOVE_OP::_noteTransformComplete() {
    ENGINE_ROUTINE;
    // Nothing to move counts as success: the outline goes and no error is reported.
    if (mask_mode_ == MASK_MODE_NONE || (move_delta_.x == 0.0f && move_delta_.y == 0.0f) || !picture_) {
        _removeOutline();
        return;
    }
    // The op masks' outlines move here, and each op then takes its offset
    // from its outline. A lens mask moves its outline itself, once, with
    // its pixels (__transformLens); group members keep theirs.
    if (mask_mode_ == MASK_MODE_OP_MASKS) {
        GEOM_COMP* shape = nullptr;
        Boolean found = FALSE;
        // The cursor is saved around the walk so that another walk of the same list keeps its
        // place. It is restored before the status is tested, which keeps push and pop paired on
        // failure.
        mask_outlines_->pushCursor();
        for (mask_outlines_->viewFirst(&shape, &found); found && !statusFailed();
             mask_outlines_->viewNext(&shape, &found))
            shape->moveBy(move_delta_);
        mask_outlines_->popCursor();
        if (statusFailed()) return failComplete(FALSE);
    }
    Boolean display_open = FALSE;
    if (theSession) {
        theSession->beginProgressDisplay(1, theSession->viewOpName(this));
        display_open = TRUE;
    }
    if (statusFailed()) return failComplete(display_open);
    SELECTION* selection = picture_->viewSelection();
    if (!region_layer_) region_layer_ = picture_->viewRegionLayer();
    // The same two boxes are passed before the lenses move and again afterwards, and only then
    // handed to updateArea.
    BBOX changed, affected;
    _collectChangedArea(changed, affected);
    if (statusFailed()) return failComplete(display_open);
    // The first failure ends the walk; lenses already moved are not moved back. A lens without a
    // region is still transformed, but the region layer has nothing to update for it.
    for (LENS* lens : selection->viewLenses()) {
        current_region_ = lens->viewRegion();
        __transformLens(lens);
        if (!statusFailed()) picture_->noteLensAdded(lens);
        if (!statusFailed() && region_layer_ && current_region_) region_layer_->updateRegion(current_region_, FALSE);
        if (statusFailed()) return failComplete(display_open);
    }
    _collectChangedArea(changed, affected);
    if (statusFailed()) return failComplete(display_open);
    if (!isDisabled() && !changed.isEmpty()) picture_->updateArea(&changed, &affected);
    if (statusFailed()) return failComplete(display_open);
    if (theSession) {
        theSession->updateCursors();
        if (display_open) theSession->endProgressDisplay();
    }
    // This has to stay last, because it zeroes the delta that __transformLens reads for each lens.
    _removeOutline();
}

// For op masks the shapes have already been moved by the complete step, and the lens brings its
// selected masks into line. For a lens mask the mask moves itself, and the lens's boxes are
// invalidated since they may depend on it. Any other mode does nothing.
void MASK_MOVE_OP::__transformLens(LENS* lens) {
    ENGINE_ROUTINE;
    if (mask_mode_ == MASK_MODE_OP_MASKS) {
        lens->moveSelectedMasksBy(move_delta_);
    } else if (mask_mode_ == MASK_MODE_LENS_MASKS) {
        REGION* region = lens->viewRegion();
        if (LENS_MASK* mask = region ? region->viewLensMask() : nullptr) mask->moveBy(move_delta_);
        lens->invalidateBoxes();
    }
}

// ---------------------------------------------------------------------------
// The owner's and the view's services

void MASK_MOVE_OP::moveRbandBy(std::int32_t dx, std::int32_t dy) {
    ENGINE_ROUTINE;
    // This can be called without a press, so an unbound op first binds to the session's current
    // controller.
    if (!controller_ || !picture_) {
        BRED* bred = nullptr;
        if (theSession) theSession->viewCurrentBred(&bred);
        bind(bred);
    }
    if (dx == 0 && dy == 0) return;
    _initTransformOp();
    if (statusFailed()) return;
    if (outline_) {
        outline_->moveBy(dx, dy);
        if (statusFailed()) return failStep();
        // The delta adds up over calls, and only after the outline has really moved: (5, 0)
        // followed by (3, -2) leaves (8, -2) for performOn to apply.
        move_delta_.x += static_cast<float>(dx);
        move_delta_.y += static_cast<float>(dy);
    }
}

// No masks are gathered here, so an earlier init step must have filled the list and set the mode.
// The delta given replaces any accumulated one.
void MASK_MOVE_OP::completeMove(std::int16_t word, float dx, float dy) {
    move_delta_ = FLOAT_POINT(dx, dy);
    // The flag is set after the assignment, which replaces the whole point and would overwrite it.
    move_delta_.flag = word;
    _noteTransformComplete();
}

void MASK_MOVE_OP::dropMaskOutline(GEOM_COMP* outline) {
    ENGINE_ROUTINE;
    // The current controller's picture is only looked up as a fallback; the op is not bound to it.
    // Besides the outline given, the op's own outline and its pending delta go as well.
    PICTURE* picture = picture_;
    if (!picture && theSession) {
        BRED* bred = nullptr;
        theSession->viewCurrentBred(&bred);
        picture = bred ? bred->viewPicture() : nullptr;
    }
    RBAND_REND_LAYER* layer = picture ? picture->viewRbandRendLayer() : nullptr;
    if (outline && layer) layer->removeShape(outline, RBAND_KIND_SELECTION);
    _removeOutline();
}

void MASK_MOVE_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    bind(bred);
    SELECTION* selection = picture_ ? picture_->viewSelection() : nullptr;
    // Without a selection the pending delta is discarded along with the outline, so it cannot be
    // applied to a later selection.
    if (!selection || selection->viewMode() == SELECTION_NONE) {
        reportError(MOVE_NO_SELECTION, MSG_MOVE_NO_SELECTION, LOC_MASK_MOVE_PERFORM);
        ENGINE_ROUTINE;
        openLevel();
        _removeOutline();
        unbind();
        return;
    }
    // Applies what moveRbandBy has accumulated; a zero delta goes straight to the cleanup.
    if (move_delta_.x != 0.0f || move_delta_.y != 0.0f) _noteTransformComplete();
    {
        // The outline is removed here whether or not the move succeeded, and the op is unbound
        // only after that.
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        _removeOutline();
    }
    unbind();
}
