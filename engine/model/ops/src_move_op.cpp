// SRC_MOVE_OP: the drag of a lens-transform op's source (see src_move_op.h).
#include "engine/model/ops/src_move_op.h"

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"

namespace {

// The mark of no gesture under way.
const FLOAT_POINT IDLE(-1.0f, -1.0f);

FLOAT_POINT difference(const FLOAT_POINT& a, const FLOAT_POINT& b) { return FLOAT_POINT(a.x - b.x, a.y - b.y); }

}  // namespace

SRC_MOVE_OP::SRC_MOVE_OP() : SRC_MOVE_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

SRC_MOVE_OP::SRC_MOVE_OP(const ImplConstr& ic) : TRANSFORM_OP(ic) {
    ENGINE_ROUTINE;
    // Set before the first status check, so that isDragging answers FALSE even for an op whose
    // construction stopped early.
    start_ = previous_ = current_ = IDLE;
    if (statusFailed()) return;
    source_list_ = SHAPE_LIST::create(LOC_SRC_MOVE_CONSTRUCT);
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

SRC_MOVE_OP::~SRC_MOVE_OP() {
    // The outline leaves the layer while the op still knows both. The list is emptied before it is
    // deleted because its shape belongs to the target, and it may be null when construction failed
    // before creating it.
    dropSourceOutline();
    if (source_list_) source_list_->removeAll();
    delete source_list_;
    source_list_ = nullptr;
}

void SRC_MOVE_OP::setTarget(BRED_OP* op) {
    // A null op or one of another kind does not clear the target; the earlier one stays.
    if (!op || op->viewKind() != LENS_TRANSFORM_EFFECT_OP::KIND) return;
    if (auto* target = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(op)) target_ = target;
}

// ---------------------------------------------------------------------------
// The outlines

void SRC_MOVE_OP::dropSourceOutline() {
    ENGINE_ROUTINE;
    // The layer is remembered apart from rband_layer_, which each press sets anew for its own
    // picture. The shape must be removed from the layer it was added to.
    if (source_outline_ && source_layer_) source_layer_->removeShape(source_outline_, RBAND_KIND_SELECTION);
    source_outline_ = nullptr;
    source_layer_ = nullptr;
}

void SRC_MOVE_OP::_removeOutline() {
    ENGINE_ROUTINE;
    dropSourceOutline();
    TRANSFORM_OP::_removeOutline();
}

void SRC_MOVE_OP::_beginDrag() {
    ENGINE_ROUTINE;
    dropSourceOutline();
    source_list_->removeAll();
    GEOM_COMP* shape = nullptr;
    if (target_) target_->viewSrcShape(&shape, FALSE);
    if (statusFailed()) return;
    if (shape) {
        source_layer_ = rbandLayer();
        if (source_layer_) source_layer_->addShape(shape, RBAND_KIND_SELECTION, FALSE);
        // Noted before the status is checked, so that _endDrag can still take the shape off when
        // addShape or addAtEnd fails. Without a target there is no shape, and only the selection's
        // outline is prepared.
        source_outline_ = shape;
        if (!statusFailed()) source_list_->addAtEnd(shape);
        if (statusFailed()) return;
    }
    // The base version is named on purpose: this class's own _removeOutline would also drop the
    // source outline just added above.
    TRANSFORM_OP::_removeOutline();
    _initTransformOp();
}

void SRC_MOVE_OP::_endDrag() {
    ENGINE_ROUTINE;
    shape_list_->removeAll();
    source_list_->removeAll();
    _removeOutline();
}

// ---------------------------------------------------------------------------
// The gesture

void SRC_MOVE_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    bind(bred);
    // The layer of this picture (the one known may be another picture's).
    rband_layer_ = picture_ ? picture_->viewRbandRendLayer() : nullptr;
    start_ = previous_ = current_ = event.position;
    move_delta_ = FLOAT_POINT();
    _beginDrag();
    if (statusFailed()) {
        // The press leaves nothing shown and no gesture under way.
        openLevel();
        // Back to idle, so a release that follows the failed press moves nothing and only
        // broadcasts and cleans up.
        start_ = IDLE;
        _endDrag();
        return;
    }
    *is_op_completed = FALSE;
}

void SRC_MOVE_OP::handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    current_ = event.position;
    // Each drag moves the outline by one step only. A press at (10, 10) with drags to (13, 10) and
    // (15, 12) gives steps (3, 0) and (2, 2), together (5, 2).
    move_delta_ = difference(current_, previous_);
    if (source_outline_) source_outline_->moveBy(move_delta_);
    if (statusFailed()) {
        openLevel();
        start_ = IDLE;
        _endDrag();
        return;
    }
    previous_ = current_;
    *is_op_completed = FALSE;
}

void SRC_MOVE_OP::handleEvent(UP_EVENT& event, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    if (isDragging()) {
        current_ = event.position;
        // The outline's last step, so that it has moved by current - start.
        if (source_outline_ && (current_.x != previous_.x || current_.y != previous_.y))
            source_outline_->moveBy(difference(current_, previous_));
        Boolean moved = FALSE;
        if (!statusFailed() && (current_.x != start_.x || current_.y != start_.y)) {
            // The target gets the whole way from the press in one call, unlike the outline, which
            // has already made it step by step.
            move_delta_ = difference(current_, start_);
            if (target_) target_->sourceMovedBy(move_delta_.x, move_delta_.y);
            // Records whether the target accepted the move. If only the repaint in
            // _noteTransformComplete fails, moved stays TRUE and the outline is not moved back,
            // because the source really has moved.
            moved = statusFailed() ? FALSE : TRUE;
            if (moved) _noteTransformComplete();
        }
        if (statusFailed()) {
            openLevel();
            // M stayed as it was: so does the source outline.
            if (!moved && source_outline_) source_outline_->moveBy(difference(start_, current_));
        }
    }
    // Sent after a click without movement and after a failed move as well.
    if (theSession) theSession->broadcastChange(CHANGE_CODE_SELECTION);
    *is_op_completed = TRUE;
    start_ = IDLE;
    _endDrag();
}

void SRC_MOVE_OP::_noteTransformComplete() {
    ENGINE_ROUTINE;
    if (!picture_ || !theSession) {
        reportInvalidInvocation(LOC_SRC_MOVE_COMPLETE);
        return;
    }
    theSession->beginProgressDisplay(1, theSession->viewOpName(this));
    theSession->progressBegin();
    // A begin the user stopped leaves no stretch to close.
    const Boolean begun = statusFailed() ? FALSE : TRUE;
    BBOX changed, affected;
    if (begun) _collectChangedArea(changed, affected);
    // An empty changed area repaints nothing, but the progress display is still closed below.
    if (!statusFailed() && !changed.isEmpty()) picture_->updateArea(&changed, &affected);
    if (statusFailed()) openLevel();
    // The stretch is closed only if it was begun, whereas endProgressDisplay runs in either case
    // to match beginProgressDisplay.
    if (begun) theSession->progressEnd();
    theSession->updateCursors();
    theSession->endProgressDisplay();
}
