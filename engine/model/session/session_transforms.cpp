// The session's services to the transform ops: its rotate op and the
// transform centre, the image-clip alert (see session.h).
#include <new>

#include "engine/foundation/core/user_prompt.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/session/session.h"

struct SESSION::TransformOps {
    ROTATE_OP* rotate = nullptr;
    ~TransformOps() { delete rotate; }
};

SESSION::TransformOpsHolder::~TransformOpsHolder() { delete ops; }

void SESSION::viewRotateOp(ROTATE_OP** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (!transform_ops_.ops) transform_ops_.ops = new (std::nothrow) TransformOps;
    TransformOps* ops = transform_ops_.ops;
    if (ops && !ops->rotate) {
        ops->rotate = new (std::nothrow) ROTATE_OP;
        if (ops->rotate && statusFailed()) {
            delete ops->rotate;
            ops->rotate = nullptr;
            return;
        }
    }
    if (!ops || !ops->rotate) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SESSION::viewRotateOp( ROTATE_OP ** )");
        return;
    }
    *out = ops->rotate;
}

void SESSION::setTransformCenter(const FLOAT_POINT* centre) {
    ENGINE_ROUTINE;
    if (!centre) {
        if (transform_ops_.ops && transform_ops_.ops->rotate) transform_ops_.ops->rotate->setCenterSet(FALSE);
        return;
    }
    ROTATE_OP* rotate = nullptr;
    viewRotateOp(&rotate);
    if (statusFailed()) return;
    rotate->setTransformCenterPoint(*centre);
    rotate->setCenterSet(TRUE);
}

Boolean SESSION::askImageClipAlert() {
    if (!image_clip_alert_shown_) return TRUE;
    return askUser(STR_IMAGE_CLIP_ALERT, MSG_IMAGE_CLIP_ALERT, USER_PROMPT_BUTTONS::OkCancel) ==
                   USER_PROMPT_ANSWER::Ok
               ? TRUE
               : FALSE;
}
