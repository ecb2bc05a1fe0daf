// The session's services to the transform ops: its rotate, shear and perspective ops and the
// transform centre, the image-clip alert (see session.h).
#include <new>

#include "engine/foundation/core/user_prompt.h"
#include "engine/model/ops/mask_move_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/perspective_op.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/ops/shear_op.h"
#include "engine/model/ops/src_move_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"

// The session's drag op (its own, not a cached object of the tools).
struct SESSION::TransformOps {
    // Each op is null until its getter is first called, and is owned by this struct from then on.
    SRC_MOVE_OP* drag = nullptr;
    MASK_MOVE_OP* mask_move = nullptr;
    SCALE_HANDLE_OP* scale_handle = nullptr;
    MOVE_SCALE_HANDLE_OP* move_scale_handle = nullptr;
    // Ops that were not asked for are still null, and deleting null does nothing.
    ~TransformOps() {
        delete drag;
        delete mask_move;
        delete scale_handle;
        delete move_scale_handle;
    }
};

// Defined here because TransformOps is complete in this file alone; its destructor must be known
// where ops is deleted.
SESSION::TransformOpsHolder::~TransformOpsHolder() { delete ops; }

namespace {

// The op in the slot (none without the session's op table), made on first
// request; out of memory: 1 at location and null.
template <class OP>
OP* madeOnce(OP** slot, const char* location) {
    ENGINE_ROUTINE;
    if (slot && !*slot) {
        *slot = new (std::nothrow) OP;
        // The op was allocated but a failure was reported while it was made. It is deleted and the
        // slot emptied, so the next request tries again instead of returning a half-made op. The
        // failure is already on the status stack, hence no second report.
        if (*slot && statusFailed()) {
            delete *slot;
            *slot = nullptr;
            return nullptr;
        }
    }
    // A missing table and a failed allocation of the op end in the same report.
    if (!slot || !*slot) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    return *slot;
}

}  // namespace

// The tools' transform ops are the cached objects of their getters.
void SESSION::viewRotateOp(ROTATE_OP** out) { viewCachedObjectFor("RotateOp", out, "SESSION::viewRotateOp( ROTATE_OP ** )"); }

// The key "ShearOp" is also what setTransformCenter looks up; the two must stay the same, or
// clearing the centre would miss the op. The same holds for "RotateOp" and "ScaleOp".
void SESSION::viewShearOp(SHEAR_OP** out) { viewCachedObjectFor("ShearOp", out, "SESSION::viewShearOp( SHEAR_OP ** )"); }

void SESSION::viewPerspectiveOp(PERSPECTIVE_OP** out) {
    viewCachedObjectFor("PerspectiveOp", out, "SESSION::viewPerspectiveOp( PERSPECTIVE_OP ** )");
}

void SESSION::viewScaleOp(SCALE_OP** out) { viewCachedObjectFor("ScaleOp", out, "SESSION::viewScaleOp( SCALE_OP ** )"); }

void SESSION::viewMoveOp(MOVE_OP** out) { viewCachedObjectFor("MoveOp", out, "SESSION::viewMoveOp( MOVE_OP ** )"); }

void SESSION::viewDragOp(SRC_MOVE_OP** out) {
    // Whichever of the four getters runs first makes the shared table. If that fails the pointer
    // stays null, madeOnce gets no slot and reports the failure, and a later call tries again.
    if (!transform_ops_.ops) transform_ops_.ops = new (std::nothrow) TransformOps;
    *out = madeOnce(transform_ops_.ops ? &transform_ops_.ops->drag : nullptr, "SESSION::viewDragOp( SRC_MOVE_OP ** )");
}

void SESSION::viewMaskMoveOp(MASK_MOVE_OP** out) {
    if (!transform_ops_.ops) transform_ops_.ops = new (std::nothrow) TransformOps;
    *out = madeOnce(transform_ops_.ops ? &transform_ops_.ops->mask_move : nullptr,
                    "SESSION::viewMaskMoveOp( MASK_MOVE_OP ** )");
}

// Hands out a SCALE_HANDLE_OP as a SCALE_OP. It is a separate object from the one viewScaleOp
// returns, so a centre set by setTransformCenter does not reach it.
void SESSION::viewScaleHandleOp(SCALE_OP** out) {
    if (!transform_ops_.ops) transform_ops_.ops = new (std::nothrow) TransformOps;
    *out = madeOnce(transform_ops_.ops ? &transform_ops_.ops->scale_handle : nullptr,
                    "SESSION::viewScaleHandleOp( SCALE_OP ** )");
}

// This op has a slot of its own too, so its state is not shared with the scale handle op above.
void SESSION::viewMoveScaleHandleOp(SCALE_OP** out) {
    if (!transform_ops_.ops) transform_ops_.ops = new (std::nothrow) TransformOps;
    *out = madeOnce(transform_ops_.ops ? &transform_ops_.ops->move_scale_handle : nullptr,
                    "SESSION::viewMoveScaleHandleOp( SCALE_OP ** )");
}

// A centre is given to the rotate, shear and scale ops, which are made if need be; null withdraws
// it from them. The perspective op is not touched.
void SESSION::setTransformCenter(const FLOAT_POINT* centre) {
    ENGINE_ROUTINE;
    if (!centre) {
        // Only the ops made already; none is made to be cleared.
        if (auto* rotate = static_cast<ROTATE_OP*>(viewMadeCachedObject("RotateOp"))) rotate->setCenterSet(FALSE);
        // The cast is unchecked: the key alone decides the object's type, so key and class must be
        // changed together.
        if (auto* shear = static_cast<SHEAR_OP*>(viewMadeCachedObject("ShearOp"))) shear->setCenterSet(FALSE);
        if (auto* scale = static_cast<SCALE_OP*>(viewMadeCachedObject("ScaleOp"))) scale->setCenterSet(FALSE);
        return;
    }
    ROTATE_OP* rotate = nullptr;
    viewRotateOp(&rotate);
    // The pointer may be null after a failure, so it must not be used before this test. The ops
    // are handled in turn, and a failure at a later one leaves the earlier ones with the new
    // centre set.
    if (statusFailed()) return;
    rotate->setTransformCenterPoint(*centre);
    rotate->setCenterSet(TRUE);
    SHEAR_OP* shear = nullptr;
    viewShearOp(&shear);
    if (statusFailed()) return;
    shear->setTransformCenterPoint(*centre);
    shear->setCenterSet(TRUE);
    SCALE_OP* scale = nullptr;
    viewScaleOp(&scale);
    if (statusFailed()) return;
    scale->setTransformCenterPoint(*centre);
    scale->setCenterSet(TRUE);
}

Boolean SESSION::askImageClipAlert() {
    // With the alert switched off the user is not asked and the answer counts as consent. When it
    // is shown, any answer but Ok gives FALSE.
    if (!image_clip_alert_shown_) return TRUE;
    return ::askUser(STR_IMAGE_CLIP_ALERT, MSG_IMAGE_CLIP_ALERT, USER_PROMPT_BUTTONS::OkCancel) ==
                   USER_PROMPT_ANSWER::Ok
               ? TRUE
               : FALSE;
}
