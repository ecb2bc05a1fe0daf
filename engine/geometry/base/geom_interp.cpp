/*
 * Supplies the behaviour an interpreter has when its subclass does not override an operation: most
 * drawing steps only report an invalid invocation, while keeping the shape, copying the fade flag
 * and testing equivalence have working defaults. The opacity list stores each value in its own
 * heap record, so appending, reading and destruction must agree on the record type.
 */
#include "engine/geometry/base/geom_interp.h"

#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"

// Passes this class's own id and sizes; a subclass must use the other constructor to give its own.
GEOM_INTERP::GEOM_INTERP() : GEOM_INTERP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

GEOM_INTERP::GEOM_INTERP(const ImplConstr& ic) : PERS_OBJECT(ic) {}

void GEOM_INTERP::resizeBy(const float, const float) {
    reportInvalidInvocation("GEOM_INTERP::resizeBy( const float, const float )");
}

void GEOM_INTERP::viewCurrentSrcPoint(LONG_POINT& point) {
    // The point is cleared before the error is reported, so a caller that ignores the status still
    // reads defined coordinates.
    point.x = 0;
    point.y = 0;
    reportInvalidInvocation("GEOM_INTERP::viewCurrentSrcPoint( LONG_POINT& )");
}

void GEOM_INTERP::duplicate(GEOM_INTERP**, OP_RASTER_MGR*, Boolean*) {
    reportInvalidInvocation("GEOM_INTERP::duplicate( GEOM_INTERP **gi_ptr_ptr )");
}

void GEOM_INTERP::viewOpBBox(BBOX&) { reportInvalidInvocation("GEOM_INTERP::viewOpBBox( BBOX& op_bbox )"); }

void GEOM_INTERP::viewAffectedBBox(const LONG_POINT&, BBOX&) const {
    reportInvalidInvocation("GEOM_INTERP::viewAffectedBBox( const LONG_POINT&, BBOX& ) const");
}

void GEOM_INTERP::initForInterpreting(long) { reportInvalidInvocation("GEOM_INTERP::initForInterpreting( long )"); }

void GEOM_INTERP::setROI(const BBOX&) { reportInvalidInvocation("GEOM_INTERP::setROI( const BBOX& roi_bbox )"); }

void GEOM_INTERP::interpretGeom(PIX_VEC_LIST*, Boolean*, Boolean) {
    reportInvalidInvocation("GEOM_INTERP::interpretGeom( PIX_VEC_LIST *pix_vec_list_ptr, Boolean *is_complete_ptr, "
                            "Boolean one_plop_at_a_time = FALSE )");
}

void GEOM_INTERP::setRegionLayer(REGION_LAYER*) {
    reportInvalidInvocation("GEOM_INTERP::setRegionLayer( REGION_LAYER * )");
}

void GEOM_INTERP::viewRegionLayer(REGION_LAYER**) {
    reportInvalidInvocation("GEOM_INTERP::viewRegionLayer( REGION_LAYER **)");
}

// Only the pointer is stored and noteShapeChanged is not called, so the shape must outlive its use
// here.
void GEOM_INTERP::setShape(GEOM_COMP* shape_ptr) { shape_ = shape_ptr; }

void GEOM_INTERP::viewShape(GEOM_COMP** shape_ptr_ptr) { *shape_ptr_ptr = shape_; }

void GEOM_INTERP::viewCurrBrushPoint(LONG_POINT& point) {
    point.x = 0;
    point.y = 0;
    reportInvalidInvocation("GEOM_INTERP::viewCurrBrushPoint( LONG_POINT& )");
}

void GEOM_INTERP::viewOpacityAt(std::int16_t**, Ordinal) {
    reportInvalidInvocation("GEOM_INTERP::viewOpacityAt(short &val, Ordinal ord)");
}

void GEOM_INTERP::copyParamsTo(GEOM_INTERP* target) {
    if (target) target->fadeFlag = fadeFlag;
}

// A subclass with parameters that affect its output must override this, or differing interpreters
// compare as equal.
Boolean GEOM_INTERP::isEquivalent(const GEOM_INTERP*) const { return TRUE; }

Boolean GEOM_INTERP::interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) { return FALSE; }

OPACITY_LIST::~OPACITY_LIST() {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    // Frees the values only; the walk moves on through the list's nodes, not through the deleted
    // records.
    for (viewFirst(&member, &found); found; viewNext(&member, &found)) delete static_cast<std::int16_t*>(member);
}

void OPACITY_LIST::_addAtEnd(std::int16_t value) {
    ENGINE_ROUTINE;
    auto* record = new (std::nothrow) std::int16_t(value);
    if (!record) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "OPACITY_LIST::_addAtEnd( short )");
        return;
    }
    addAtEnd(record);
    // The list did not take the record, so it would leak if it were not freed here.
    if (statusFailed()) delete record;
}

std::int16_t OPACITY_LIST::viewValueAt(Ordinal ordinal) {
    ENGINE_ROUTINE;
    // With three values, ordinals 0 to 2 are read and 3 gives 0. A stored 0 looks the same, so
    // callers that must tell them apart need the count.
    if (ordinal >= static_cast<Ordinal>(viewCount())) return 0;
    LL_Member member = nullptr;
    viewAt(ordinal, &member);
    return member ? *static_cast<std::int16_t*>(member) : 0;
}
