// SHEAR_OP: the shear gesture, the dialog's factors and the shear of regions,
// lenses and raster ops (see shear_op.h).
#include "engine/model/ops/shear_op.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/modifier_codes.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

constexpr float MIN_SHEAR = 0.002f;
constexpr float MAX_MINOR_SHEAR = 0.01f;

bool areValidFactors(float sx, float sy) { return !(std::fabs(sx) > MAX_MINOR_SHEAR && std::fabs(sy) > MAX_MINOR_SHEAR); }

}  // namespace

SHEAR_OP::SHEAR_OP() : SHEAR_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

SHEAR_OP::SHEAR_OP(const ImplConstr& ic) : TRANSFORM_OP(ic) {
    ENGINE_ROUTINE;
    transform_mode_ = TRANSFORM_MODE_DEFAULT;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void SHEAR_OP::setShearFactors(float sx, float sy) {
    ENGINE_ROUTINE;
    // Both factors are checked before either is written, so a refused pair leaves the stored ones
    // as they were.
    if (!areValidFactors(sx, sy)) {
        reportError(SHEAR_INVALID_FACTORS, MSG_SHEAR_INVALID_FACTORS, LOC_SHEAR_SET_FACTORS);
        return;
    }
    if (!viewBody()) return;
    setBodyFloat(X_FACTOR_OFFSET, sx);
    setBodyFloat(Y_FACTOR_OFFSET, sy);
}

// The sign runs opposite ways on the two axes: a positive 0.2 is stored as (0.2, 0) when
// horizontal but as (0, -0.2) when vertical. The other factor is 0, so setShearFactors does not
// refuse the pair.
void SHEAR_OP::setDirectionalShear(float factor, Boolean positive, Boolean horizontal) {
    if (horizontal) setShearFactors(positive ? factor : -factor, 0.0f);
    else setShearFactors(0.0f, positive ? -factor : factor);
}

// One factor of at least 0.002 in size is enough. performOn and the region and lens steps test
// this first, so a smaller shear leaves those items untouched.
Boolean SHEAR_OP::isSignificant() const noexcept {
    return std::fabs(viewXFactor()) >= MIN_SHEAR || std::fabs(viewYFactor()) >= MIN_SHEAR ? TRUE : FALSE;
}

void SHEAR_OP::slantShape(GEOM_COMP* shape) {
    if (isOwnOutline()) shape->shear(viewXFactor(), viewYFactor());
    else shape->shear(viewXFactor(), viewYFactor(), viewTransformCenter());
}

// ---------------------------------------------------------------------------
// The gesture

void SHEAR_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    bind(bred);
    SELECTION* selection = picture_ ? picture_->viewSelection() : nullptr;
    if (!selection || selection->viewMode() == SELECTION_NONE) {
        reportError(SHEAR_NO_SELECTION, MSG_SHEAR_NO_SELECTION, LOC_SHEAR_DOWN);
        return failStep();
    }
    current_ = event.position;
    // A press that picks the transform centre starts no gesture, so the start point and totals
    // below are left alone.
    if (_pickTransformCenter(&current_)) return;
    start_ = current_;
    previous_ = current_;
    first_drag_ = TRUE;
    total_x_ = 0.0f;
    total_y_ = 0.0f;
    setShearFactors(0.0f, 0.0f);
    transform_mode_ = TRANSFORM_MODE_DEFAULT;
    _removeOutline();
    _initTransformOp();
    if (statusFailed()) return;
    // Shift is tested first and wins when both keys are held. With neither, the mode stays at the
    // default and the first drag chooses the axis.
    if (hasShiftCode(event)) transform_mode_ = SHEAR_MODE_HORIZONTAL;
    else if (hasAltCode(event)) transform_mode_ = SHEAR_MODE_VERTICAL;
    *is_op_completed = FALSE;
}

// Works out the shear since the press and stores only the step beyond the last total, because the
// outline already carries the earlier steps. With the centre at y 100 and a press at (50, 200),
// moving to x 60 gives t = 10 / 100 = 0.1; moving on to x 70 gives t = 0.2, a step of 0.1 and a
// total of 0.2.
void SHEAR_OP::_computeShear() {
    const FLOAT_POINT c = viewTransformCenter();
    float sx = 0.0f, sy = 0.0f;
    if (transform_mode_ == SHEAR_MODE_VERTICAL) {
        const float px = static_cast<float>(static_cast<std::int32_t>(c.x));
        if (std::fabs(start_.x - px) > 1.0f) {
            const float t = (current_.y - start_.y) / (start_.x - px);
            sy = t - total_y_;
            total_y_ = t;
        }
    } else {
        const float py = static_cast<float>(static_cast<std::int32_t>(c.y));
        // The distance from the centre is the divisor, so a press within one pixel of the centre's
        // height gives no shear, which avoids division by zero and huge factors. The centre's
        // fraction is dropped first: with a centre at y 100.7, a press at y 101 is 1 away and does
        // nothing.
        if (std::fabs(start_.y - py) > 1.0f) {
            const float t = (current_.x - start_.x) / (start_.y - py);
            sx = t - total_x_;
            total_x_ = t;
        }
    }
    // One of the two is 0: never refused.
    setShearFactors(sx, sy);
}

void SHEAR_OP::handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    current_ = event.position;
    if (!outline_) return;
    if (first_drag_) {
        first_drag_ = FALSE;
        if (!box_outline_ && rbandLayer()) {
            // Shown again last: taken off the layer first, so that it is
            // registered once.
            rband_layer_->removeShape(outline_, RBAND_KIND_SELECTION);
            if (!statusFailed()) rband_layer_->addShape(outline_, RBAND_KIND_SELECTION, 0);
            if (statusFailed()) return failStep();
        }
        if (transform_mode_ == TRANSFORM_MODE_DEFAULT) {
            const std::int32_t dx = std::abs(static_cast<std::int32_t>(current_.x - previous_.x));
            const std::int32_t dy = std::abs(static_cast<std::int32_t>(current_.y - previous_.y));
            // On the first drag previous_ is still the press point. A tie goes to horizontal, so a
            // move of (3, 3) is horizontal, while (2, 5) and a move of (0, 0) are vertical. The
            // choice then holds for the rest of the gesture.
            transform_mode_ = dx != 0 && dx >= dy ? SHEAR_MODE_HORIZONTAL : SHEAR_MODE_VERTICAL;
        }
    }
    _computeShear();
    if (statusFailed()) return failStep();
    // Both are 0 when the pointer moved only along the other axis or the press was too near the
    // centre; the outline then needs no change.
    if (viewXFactor() != 0.0f || viewYFactor() != 0.0f) {
        slantShape(outline_);
        if (statusFailed()) return failStep();
        previous_ = current_;
    }
    *is_op_completed = FALSE;
}

void SHEAR_OP::handleEvent(UP_EVENT&, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    _removeOutline();
    if (statusFailed()) return failStep();
    // A press released without any shear skips the transform but still completes the operation.
    if (total_x_ != 0.0f || total_y_ != 0.0f) {
        if (viewBody()) {
            // The body holds only the last drag step at this point, while the selected items have
            // not been sheared yet, so the totals replace it: steps of 0.1 and 0.1 leave 0.1
            // stored, and 0.2 is what the items need. The mode is settled before the first step,
            // so one total is still 0 and the pair is valid.
            setBodyFloat(X_FACTOR_OFFSET, total_x_);
            setBodyFloat(Y_FACTOR_OFFSET, total_y_);
        }
        _noteTransformComplete();
        if (statusFailed()) {
            unbind();
            return;
        }
    }
    unbind();
    *is_op_completed = TRUE;
}

// Applies factors stored beforehand, without a gesture. Removing the outline and unbinding follow
// on success and failure alike, after a failure on a status level of their own.
void SHEAR_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    if (!isSignificant()) return;
    bind(bred);
    _initTransformOp();
    if (!statusFailed()) _noteTransformComplete();
    if (statusFailed()) openLevel();
    _removeOutline();
    unbind();
}

// ---------------------------------------------------------------------------
// Copies and raster replay

void SHEAR_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    // A pair the copy would refuse fails here, before a copy is made (and
    // perhaps entered in the copy table).
    if (!areValidFactors(viewXFactor(), viewYFactor())) {
        // The outputs are set before the error is reported, so the caller finds no copy rather
        // than an old pointer.
        if (out) *out = nullptr;
        if (is_new) *is_new = FALSE;
        reportError(SHEAR_INVALID_FACTORS, MSG_SHEAR_INVALID_FACTORS, LOC_SHEAR_SET_FACTORS);
        return;
    }
    _duplicateTransform<SHEAR_OP>(mgr, out, is_new, LOC_SHEAR_DUPLICATE, [this](SHEAR_OP* copy) {
        // Cannot be refused here, since the same pair passed the check above.
        copy->setShearFactors(viewXFactor(), viewYFactor());
    });
}

void SHEAR_OP::replayRaster(RASTER_OP* raster_op) {
    const FLOAT_POINT c = viewTransformCenter();
    // The centre is cut to whole numbers towards zero, so 10.9 becomes 10 and -10.9 becomes -10.
    static_cast<BRED_OP*>(raster_op)->shear(
        viewXFactor(), viewYFactor(), LONG_POINT(static_cast<std::int32_t>(c.x), static_cast<std::int32_t>(c.y)));
}

// ---------------------------------------------------------------------------
// The selected items

void SHEAR_OP::__transformRegion(REGION* region) {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = region->viewShape();
    if (!shape || !isSignificant()) return;
    slantShape(shape);
    // The region is told only after its shape was really sheared, with the same factors and
    // centre, so the two stay in step.
    if (!statusFailed()) region->noteShapeShear(viewXFactor(), viewYFactor(), viewTransformCenter());
}

void SHEAR_OP::__transformLens(LENS* lens) {
    ENGINE_ROUTINE;
    REGION* region = lens->viewRegion();
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    if (!shape || !isSignificant()) return;
    slantShape(shape);
    // Only a shape without vertices can need this. The mask is condensed before the region is told
    // of the shear, so the region is notified with the mask in its final form.
    if (!statusFailed() && !shape->isVertexBased())
        if (auto* mask = dynamic_cast<PIX_MAP*>(shape)) mask->condense();
    if (!statusFailed()) region->noteShapeShear(viewXFactor(), viewYFactor(), viewTransformCenter());
    // The lens's ops follow last, so they are not sheared when the shape or its region failed.
    if (!statusFailed()) lens->shearOps(viewXFactor(), viewYFactor(), viewTransformCenter());
    // Runs after a failure as well, because slantShape may already have changed the shape and
    // boxes worked out earlier would no longer fit it.
    lens->invalidateBoxes();
}
