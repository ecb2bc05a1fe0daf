// The session's services to the transform ops: its rotate op and the
// transform centre, the image-clip alert (see session.h).
#include <new>

#include "engine/foundation/core/user_prompt.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/session/session.h"

struct SESSION::TransformOps {
    ROTATE_OP* rotate = nullptr;
    SCALE_OP* scale = nullptr;
    ~TransformOps() {
        delete rotate;
        delete scale;
    }
};

SESSION::TransformOpsHolder::~TransformOpsHolder() { delete ops; }

namespace {

// The op in the slot, made on first request; out of memory: 1 at location
// and null.
template <class OP>
OP* madeOnRequest(OP*& slot, bool have_holder, const char* location) {
    if (have_holder && !slot) {
        slot = new (std::nothrow) OP;
        if (slot && statusFailed()) {
            delete slot;
            slot = nullptr;
            return nullptr;
        }
    }
    if (!have_holder || !slot) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return have_holder ? slot : nullptr;
}

}  // namespace

void SESSION::viewRotateOp(ROTATE_OP** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (!transform_ops_.ops) transform_ops_.ops = new (std::nothrow) TransformOps;
    TransformOps* ops = transform_ops_.ops;
    ROTATE_OP* none = nullptr;
    *out = madeOnRequest(ops ? ops->rotate : none, ops != nullptr, "SESSION::viewRotateOp( ROTATE_OP ** )");
}

void SESSION::viewScaleOp(SCALE_OP** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (!transform_ops_.ops) transform_ops_.ops = new (std::nothrow) TransformOps;
    TransformOps* ops = transform_ops_.ops;
    SCALE_OP* none = nullptr;
    *out = madeOnRequest(ops ? ops->scale : none, ops != nullptr, "SESSION::viewScaleOp( SCALE_OP ** )");
}

void SESSION::setTransformCenter(const FLOAT_POINT* centre) {
    ENGINE_ROUTINE;
    if (!centre) {
        if (transform_ops_.ops && transform_ops_.ops->rotate) transform_ops_.ops->rotate->setCenterSet(FALSE);
        if (transform_ops_.ops && transform_ops_.ops->scale) transform_ops_.ops->scale->setCenterSet(FALSE);
        return;
    }
    ROTATE_OP* rotate = nullptr;
    viewRotateOp(&rotate);
    if (statusFailed()) return;
    rotate->setTransformCenterPoint(*centre);
    rotate->setCenterSet(TRUE);
    SCALE_OP* scale = nullptr;
    viewScaleOp(&scale);
    if (statusFailed()) return;
    scale->setTransformCenterPoint(*centre);
    scale->setCenterSet(TRUE);
}

Boolean SESSION::askImageClipAlert() {
    if (!image_clip_alert_shown_) return TRUE;
    return askUser(STR_IMAGE_CLIP_ALERT, MSG_IMAGE_CLIP_ALERT, USER_PROMPT_BUTTONS::OkCancel) ==
                   USER_PROMPT_ANSWER::Ok
               ? TRUE
               : FALSE;
}
