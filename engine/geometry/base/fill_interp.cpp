// FILL_INTERP: the interior of a closed shape, through the shape's own
// interior loader.
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/pixels/kernels/pix_vec_list.h"

FILL_INTERP::FILL_INTERP() : FILL_INTERP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

FILL_INTERP::FILL_INTERP(const ImplConstr& ic) : GEOM_INTERP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    interpKind = GEOM_INTERP_KIND_FILL;
}

// A fill has no size of its own to scale; its extent comes from the shape.
void FILL_INTERP::resizeBy(const float, const float) {}

void FILL_INTERP::duplicate(GEOM_INTERP** out, OP_RASTER_MGR* mgr, Boolean* created) {
    ENGINE_ROUTINE;
    _duplicateInterp<FILL_INTERP>(out, mgr, created, "FILL_INTERP::duplicate( GEOM_INTERP **geom_fill_ptr_ptr )",
                                  [] { return new (std::nothrow) FILL_INTERP; });
}

void FILL_INTERP::viewOpBBox(BBOX& op_bbox) {
    ENGINE_ROUTINE;
    if (!shape_) {
        op_bbox = BBOX();
        return;
    }
    shape_->viewBBox(op_bbox);
}

void FILL_INTERP::viewAffectedBBox(const LONG_POINT& point, BBOX& box) const {
    // Box edges are inclusive and given as top, left, right, bottom, so the point (7, 3) becomes
    // BBOX(3, 7, 7, 3), a single pixel.
    box = BBOX(point.y, point.x, point.x, point.y);
}

void FILL_INTERP::initForInterpreting(long reduce_fact) {
    ENGINE_ROUTINE;
    // Without a shape this does nothing, and neither do setROI and endInterpreting, so a caller
    // can run the whole sequence on an empty fill.
    if (shape_) shape_->initForLoadInterior(static_cast<int>(reduce_fact));
}

void FILL_INTERP::setROI(const BBOX& roi_bbox) {
    ENGINE_ROUTINE;
    if (shape_) shape_->setInteriorBox(roi_bbox);
}

void FILL_INTERP::endInterpreting() {
    ENGINE_ROUTINE;
    if (shape_) shape_->endLoadInterior();
}

void FILL_INTERP::interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean) {
    ENGINE_ROUTINE;
    list->clear();
    *is_complete = TRUE;
    // Completion is already TRUE here, so a missing or open shape ends the caller's loop after one
    // call with an empty list.
    if (!shape_ || !shape_->isClosed()) return;
    shape_->loadInterior(list, is_complete);
    // A failed load may have left some vectors and a FALSE completion flag. Both are reset, so no
    // partial run is used and a loop that watches only the flag still ends.
    if (statusFailed()) {
        list->clear();
        *is_complete = TRUE;
    }
}

void FILL_INTERP::copyParamsTo(GEOM_INTERP* target) {
    // The class id must match exactly, and the fade flag is the only parameter carried over.
    if (target && target->viewClassId() == CLASS_ID) target->fadeFlag = fadeFlag;
}

// Ties the class id to the load constructor, so the factory can build a fill from stored data. The
// two integers passed to the maker are not used, and a failed allocation returns null.
void registerInterpClasses() {
    PERS_CLASS_FACTORY::registerClass(FILL_INTERP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) FILL_INTERP(ic);
                                      });
}
