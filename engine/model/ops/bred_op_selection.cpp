// POLYGON_OP: the selection step that makes a finished shape the picture's
// selection (the protocol is at the shape tools in bred_op.h).
#include <memory>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

// What the step asks of lenses, kept together: a lens made of a region, the
// region and box of a lens.
namespace lens_calls {

LENS* makeLens(PICTURE* picture, REGION* region) {
    LENS* lens = nullptr;
    picture->addLens(region, &lens);
    return lens;
}

REGION* regionOf(LENS* lens) { return lens ? lens->viewRegion() : nullptr; }

BBOX boxOf(LENS* lens) {
    BBOX box;
    lens->viewBBox(box);
    return box;
}

}  // namespace lens_calls

bool isComposite(GEOM_COMP* shape) { return shape->viewKind() == GEOM_KIND_COMPOSITE; }

// Whether a region shape is left without area. A mask is asked for its
// pixels: the float box of an empty mask is not empty (its stored empty box
// widened by a pixel), so the box alone would keep a mask cut to nothing.
bool hasNoArea(GEOM_COMP* shape) {
    if (auto* mask = dynamic_cast<PIX_MAP*>(shape)) return mask->viewPixelCount() == 0;
    FLOAT_BBOX box;
    shape->viewBBox(box);
    return box.isEmpty() || box.width() == 0.0f || box.height() == 0.0f;
}

}  // namespace

void POLYGON_OP::discard(GEOM_COMP* shape) noexcept {
    ENGINE_ROUTINE;
    if (!shape) return;
    // Also after a failure: the drawn outline never stays behind.
    if (statusFailed()) openLevel();
    if (RBAND_REND_LAYER* layer = shape->viewRbandRendLayer()) layer->removeShape(shape, RBAND_KIND_SELECTION);
    delete shape;
}

void SHAPE_OP::noteLensRegionChanged(LENS* lens, BBOX& affected) {
    ENGINE_ROUTINE;
    lens->noteRegionChanged(affected);
    lens->invalidateOps();
    picture_->noteLensAdded(lens);
    BBOX render, show;
    picture_->noteGraphicChange(lens, 0, affected, &render, &show, 0);
    picture_->updateArea(&render, &show);
}

void SHAPE_OP::deleteSelection() {
    ENGINE_ROUTINE;
    if (!theSession) return;
    DELETE_OP op;
    theSession->performOnCurrentBred(&op);
    if (statusFailed()) theSession->recoverFromError();
}

void POLYGON_OP::_selectFinishedShape(GEOM_COMP* finished, const char* location) {
    ENGINE_ROUTINE;
    if (shape_ == finished) shape_ = nullptr;
    GEOM_COMP* left_over = finished;
    if (!statusFailed() && selection_) {
        const std::int16_t mode = selection_->viewMode();
        if (mode == SELECTION_NONE) {
            left_over = makeNewLens(finished, location);
        } else if (mode == SELECTION_REGION || mode == SELECTION_LENSES) {
            left_over = changeRegion(finished, mode, location);
        } else {
            reportError(SHAPE_OP_BAD_SELECTION_MODE, MSG_SHAPE_OP_BAD_SELECTION_MODE, location);
        }
    }
    discard(left_over);
    forgetPictureParts();
}

GEOM_COMP* POLYGON_OP::makeNewLens(GEOM_COMP* finished, const char* location) {
    ENGINE_ROUTINE;
    BBOX box;
    finished->viewBBox(box);
    if (statusFailed()) return finished;
    // A click, a tiny stroke or a straight-edged drawing of one or two
    // vertices (a line) selects nothing. (Two knots of a curve may enclose
    // an area.)
    if (box.isEmpty() || (box.viewWidth() <= 1 && box.viewHeight() <= 1)) return finished;
    if (dynamic_cast<POLYSTR*>(finished) && finished->viewNumVertices() < 3) return finished;

    REGION* region = REGION::create(finished, location);
    if (!region) return finished;
    if (region_layer_) region_layer_->addRegion(region, TRUE);
    region->setAntiAliased(theSession ? theSession->isAntialiasOn() : FALSE);
    LENS* lens = statusFailed() ? nullptr : lens_calls::makeLens(picture_, region);
    if (lens && !statusFailed()) selection_->addLens(lens, TRUE);
    if (lens && !statusFailed() && finished->isKnotsAllowed()) finished->hideKnots();
    if (!statusFailed()) return nullptr;  // the lens owns the region and the shape now

    openLevel();
    selection_->clear(TRUE);
    if (region_layer_) region_layer_->removeAllRegions(TRUE);
    // A lens made already keeps the region (the picture deletes both).
    if (lens) return nullptr;
    delete region;
    return finished;
}

GEOM_COMP* POLYGON_OP::changeRegion(GEOM_COMP* finished, std::int16_t mode, const char* location) {
    ENGINE_ROUTINE;
    LENS* lens = mode == SELECTION_LENSES ? selection_->viewFirstLens() : nullptr;
    REGION* region = mode == SELECTION_LENSES ? lens_calls::regionOf(lens) : selection_->viewRegion();
    if (statusFailed()) return finished;
    if (!region || !region->viewShape()) {
        reportError(SHAPE_OP_BAD_SELECTION_MODE, MSG_SHAPE_OP_BAD_SELECTION_MODE, location);
        return finished;
    }
    const bool add = press_shift || (!press_alt && selection_mode != 3);

    const Boolean is_text = region->isText();
    if (statusFailed()) return finished;
    if (is_text) {
        Boolean proceed = FALSE;
        askTextLensConversion(&proceed);
        if (!proceed) return finished;
        region->setText(nullptr);
        if (statusFailed()) return finished;
    }

    GEOM_COMP* old = region->viewShape();
    BBOX damage;
    if (auto* mask = dynamic_cast<PIX_MAP*>(old)) {
        if (!fill_) {
            reportInvalidInvocation(location);
            return finished;
        }
        if (add) mask->add(fill_, finished, damage);
        else mask->remove(fill_, finished, damage);
        if (!statusFailed()) mask->condense();
        if (statusFailed()) return finished;
    } else {
        const COMBINED combined = combineShapes(region, lens, finished, add, damage, location);
        if (statusFailed() || combined == COMBINED::UNCHANGED) return finished;
        if (combined == COMBINED::NOTHING_LEFT) {
            deleteSelection();
            return finished;
        }
    }

    BBOX affected;
    region->viewAffectedBBox(damage, affected);
    if (statusFailed()) return finished;
    if (region_layer_) region_layer_->addDamage(affected, TRUE);
    if (lens) noteLensRegionChanged(lens, affected);
    if (statusFailed()) return finished;

    if (hasNoArea(region->viewShape())) deleteSelection();
    return finished;
}

POLYGON_OP::COMBINED POLYGON_OP::combineShapes(REGION* region, LENS* lens, GEOM_COMP* finished, bool add,
                                                BBOX& damage, const char* location) {
    ENGINE_ROUTINE;
    GEOM_COMP* old = region->viewShape();
    if ((!isComposite(finished) && finished->viewNumVertices() < 3) ||
        (!isComposite(old) && old->viewNumVertices() < 3))
        return COMBINED::UNCHANGED;

    // The region's loops are the lens's: its shape's (in mode 1 there is no
    // lens and the region's shape is combined directly).
    std::unique_ptr<SHAPE_SET_CAL> before(new (std::nothrow) SHAPE_SET_CAL(old));
    std::unique_ptr<SHAPE_SET_CAL> drawn(new (std::nothrow) SHAPE_SET_CAL(finished));
    if (!before || !drawn) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return COMBINED::UNCHANGED;
    }
    if (statusFailed()) return COMBINED::UNCHANGED;
    before->_bindLoops();
    if (!statusFailed()) drawn->_bindLoops();
    if (statusFailed()) return COMBINED::UNCHANGED;
    BBOX drawn_box, region_box;
    finished->viewBBox(drawn_box);
    if (lens) region_box = lens_calls::boxOf(lens);
    else old->viewBBox(region_box);
    if (statusFailed()) return COMBINED::UNCHANGED;
    std::unique_ptr<SHAPE_SET_CAL> combined(add ? *before + *drawn : *before - *drawn);
    if (statusFailed()) return COMBINED::UNCHANGED;
    if (add) damage = drawn_box;
    else drawn_box.intersect(region_box, damage);

    GEOM_COMP* shape = nullptr;
    if (combined) combined->makeIntoAShape(&shape);
    if (statusFailed()) return COMBINED::UNCHANGED;
    if (!shape) return COMBINED::NOTHING_LEFT;
    shape->copyDisplaySettings(old);
    if (!statusFailed()) region->setShape(shape);
    if (statusFailed()) {
        delete shape;
        return COMBINED::UNCHANGED;
    }
    if (rband_layer_) rband_layer_->replaceShape(old, shape, RBAND_KIND_SELECTION);
    if (lens) picture_->noteLensShapeChanged(lens, old, shape);
    delete old;
    return COMBINED::CHANGED;
}
