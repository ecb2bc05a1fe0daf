#include "engine/geometry/base/geom_interp.h"

#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"

GEOM_INTERP::GEOM_INTERP() : GEOM_INTERP(ImplConstr::detached(0, 4, 4)) {}

GEOM_INTERP::GEOM_INTERP(const ImplConstr& ic) : PERS_OBJECT(ic) {}

void GEOM_INTERP::duplicate(GEOM_INTERP** out, OP_RASTER_MGR*) {
    *out = nullptr;
    reportInvalidInvocation("GEOM_INTERP::duplicate( GEOM_INTERP **, OP_RASTER_MGR * )");
}

Boolean GEOM_INTERP::interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) { return FALSE; }

void GEOM_INTERP::setGeomComp(GEOM_COMP* shape) {
    shape_ = shape;
    prepare();
}

void GEOM_INTERP::viewOpBBox(BBOX& op_bbox) {
    if (shape_) {
        shape_->viewBBox(op_bbox);
    } else {
        op_bbox = BBOX();
    }
}

void GEOM_INTERP::initForInterpreting(std::int32_t value) noexcept {
    start_value_ = value;
    flag_byte = 0;
}

void GEOM_INTERP::interpretGeom(PIX_VEC_LIST*, Boolean* is_complete, Boolean) {
    ENGINE_ROUTINE;
    *is_complete = FALSE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION,
                "GEOM_INTERP::interpretGeom( PIX_VEC_LIST*, Boolean*, Boolean )");
}

OPACITY_LIST::~OPACITY_LIST() {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    Boolean found = FALSE;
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
    if (statusFailed()) delete record;
}

std::int16_t OPACITY_LIST::viewValueAt(Ordinal ordinal) {
    ENGINE_ROUTINE;
    if (ordinal >= static_cast<Ordinal>(viewCount())) return 0;
    LL_Member member = nullptr;
    viewAt(ordinal, &member);
    return member ? *static_cast<std::int16_t*>(member) : 0;
}
