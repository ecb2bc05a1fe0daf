// PICTURE: an effect op's effect applied along a brush stroke, dab by dab.
#include <algorithm>
#include <memory>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/base/plop_shape.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/effects/effect.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/effect_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"

namespace {

// Runs an effect along a stroke by laying dabs into a shape and applying the effect through that
// shape. The affected box is worked out and recorded first, so while updates are suspended the
// call only leaves a pending box behind. Otherwise a fill interpreter is pointed at the dab shape,
// and for each step the shape's box is clipped to the replay box and handed to applyEffect. The
// render parameters and the session's progress flag are changed for the duration, and cleanUp puts
// them back.
constexpr const char* LOC_STROKE =
    "PICTURE::strokeEffect( GEOM_INTERP *, GEOM_COMP *,\t\t\t\t  Boolean, EFFECT *, float, u_char,\t\t\t\t  u_char, "
    "ATTENUATE * )";
// The dab list's bucket (one byte a pixel).
constexpr std::uint32_t DAB_BUCKET = 16384;

// The dab shape of painting (class id 224) through the class factory.
PERS_OBJECT* newPlopShape() {
    ENGINE_ROUTINE;
    PERS_LOAD_CONSTRUCTOR make = PERS_CLASS_FACTORY::viewLoadConstructor(PLOP_SHAPE::CLASS_ID);
    PERS_OBJECT* made =
        make ? make(ImplConstr::detached(PLOP_SHAPE::CLASS_ID, PLOP_SHAPE::BODY_SIZE, PLOP_SHAPE::LINK_SIZE), 0, 0)
             : nullptr;
    // An object made by a constructor that failed is not handed out. The new status level lets the
    // delete run while the failure stays for the caller.
    if (made && statusFailed()) {
        openLevel();
        delete made;
        made = nullptr;
    }
    // A missing constructor and a null result both end here, as out of memory, unless an error is
    // already set.
    if (!made && !statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_STROKE);
    return made;
}

}  // namespace

void PICTURE::strokeEffect(GEOM_INTERP* interp, GEOM_COMP* stroke, Boolean whole_picture, EFFECT_OP* effect_op,
                           float amount, std::uint8_t value_1, std::uint8_t value_2, std::int32_t value_3,
                           ATTENUATOR* attenuator) {
    ENGINE_ROUTINE;
    if (!interp || !effect_op) return;
    if (region_layer_) region_layer_->refresh(TRUE);
    if (statusFailed()) return;
    if (attenuator) {
        GEOM_COMP* area = nullptr;
        // The attenuator spans the whole picture, unless regions are shown and the caller did not
        // ask for the whole picture; then it spans the region layer's rectangle.
        if (!regionsShown() || whole_picture) {
            _viewPictureShape(&area);
        } else {
            RECTANGLE* rectangle = nullptr;
            region_layer_->viewRectangle(&rectangle);
            area = rectangle;
        }
        if (area) {
            BBOX box;
            area->viewBBox(box);
            if (!statusFailed()) attenuator->setArea(box);
            if (statusFailed()) return;
        }
    }
    interp->setShape(stroke);
    BBOX affected;
    if (!statusFailed()) interp->viewOpBBox(affected);
    if (statusFailed()) return;
    // Recorded before the suspension test, so the changed box grows even when nothing is drawn
    // now.
    effect_box_ = clipToReplayBox(affected);
    addToChangedBBox(effect_box_);
    if (updates_suspended_) {
        addToLayerPendingBBox(effect_box_);
        return;
    }

    std::unique_ptr<FILL_INTERP> fill(new (std::nothrow) FILL_INTERP);
    if (!fill) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_STROKE);
    if (statusFailed()) return;
    // Progress calls made inside the effect report nothing meanwhile.
    const Boolean progress_was_on = theSession ? theSession->isProgressDisplayOn() : FALSE;
    // From here on each return has to go through cleanUp, or the session would keep its progress
    // display off.
    if (theSession) theSession->setProgressDisplayOn(FALSE);
    std::unique_ptr<PERS_OBJECT> shape_object;
    PLOP_SHAPE* plops = nullptr;
    bool plotting = false;
    std::unique_ptr<PIX_VEC_LIST> dab_list;
    // The order matters: plotting ends while the shape still exists, and the shape goes before the
    // function's exit frees the dab list it was given.
    const auto cleanUp = [&]() {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        if (plotting) plops->endPlops();
        shape_object.reset();
        render_params_.mode = 0;
        render_params_.target = nullptr;
        if (theSession) theSession->setProgressDisplayOn(progress_was_on);
        fill.reset();
    };
    EFFECT* effect = effect_op->viewEffect();
    // An effect op without an effect is no error: the stroke then draws nothing.
    if (!effect) return cleanUp();
    render_params_.mode = 1;
    shape_object.reset(newPlopShape());
    if (statusFailed()) return cleanUp();
    plops = dynamic_cast<PLOP_SHAPE*>(shape_object.get());
    auto* shape = dynamic_cast<GEOM_COMP*>(shape_object.get());
    if (!plops || !shape) {
        reportInvalidInvocation(LOC_STROKE);
        return cleanUp();
    }
    // The dabs go into a list of their own: the effect's render takes the
    // session's list between two dabs.
    dab_list.reset(new (std::nothrow) PIX_VEC_LIST(DAB_BUCKET, GRAY8));
    if (!dab_list) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_STROKE);
    if (statusFailed()) return cleanUp();
    plops->setPixVecList(dab_list.get());
    // Set before initForPlops, so that a failure inside it still gets its endPlops.
    plotting = true;
    // A fast mode factor of 0 means off and is raised to 1; a factor of 4 is passed on as 4.
    plops->initForPlops(interp, stroke, std::max(fast_mode_factor_, 1));
    if (statusFailed()) return cleanUp();
    fill->setShape(shape);
    if (statusFailed()) return cleanUp();
    // Applies the effect through the shape as it stands now, when its box
    // meets the active replay box.
    const auto applyThroughShape = [&]() {
        BBOX box;
        shape->viewBBox(box);
        if (statusFailed()) return;
        effect_box_ = clipToReplayBox(box);
        // A dab outside the replay box is skipped without an error, and the walk goes on to the
        // next one.
        if (effect_box_.isEmpty()) return;
        render_params_.target = shape;
        applyEffect(fill.get(), nullptr, whole_picture, value_3, effect, amount, value_1, value_2, attenuator);
    };
    if (interp->onePlopAtATime) {
        // Every dab laid is applied, the last one included.
        for (Boolean done = FALSE; !done;) {
            plops->addForOnePlop(&done);
            if (statusFailed()) return cleanUp();
            applyThroughShape();
            if (statusFailed()) return cleanUp();
        }
    } else {
        // Without single dabs one call lays the shape and the effect is applied once; done is not
        // looked at. A failure needs no return of its own, since cleanUp follows directly.
        Boolean done = FALSE;
        plops->addForOnePlop(&done);
        if (!statusFailed()) applyThroughShape();
    }
    cleanUp();
}
