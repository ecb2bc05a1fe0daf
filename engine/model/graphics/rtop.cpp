#include "engine/model/graphics/rtop.h"

#include <cmath>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"

namespace {

constexpr const char* LOC_RTOP_NEW = "RTOP::RTOP( )";
constexpr const char* LOC_RTOP_DUPLICATE = "RTOP::duplicate( OP_RASTER_MGR *, GRAPHIC ** )";

ImplConstr newRtopConstr() { return ImplConstr::detached(RTOP::CLASS_ID, RTOP::BODY_SIZE, RTOP::LINK_SIZE); }

std::int32_t truncated(float v) { return static_cast<std::int32_t>(std::trunc(v)); }

}  // namespace

RTOP::RTOP(const ImplConstr& ic) : GRAPHIC(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

RTOP* RTOP::create() {
    ENGINE_ROUTINE;
    RTOP* rtop = new (std::nothrow) RTOP(newRtopConstr());
    if (rtop && statusFailed()) {
        delete rtop;
        rtop = nullptr;
        clearError();
    }
    if (!rtop) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_RTOP_NEW);
    return rtop;
}

BRED_OP* RTOP::viewFirstOp() {
    ENGINE_ROUTINE;
    const std::vector<BRED_OP*> ops = viewOps();
    return ops.empty() ? nullptr : ops.front();
}

void RTOP::viewShape(GEOM_COMP** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    BRED_OP* first = viewFirstOp();
    if (first && !statusFailed()) first->viewOpShape(out);
}

void RTOP::viewFloatBBox(FLOAT_BBOX* out) {
    ENGINE_ROUTINE;
    *out = FLOAT_BBOX();
    GEOM_COMP* shape = nullptr;
    viewShape(&shape);
    if (shape && !statusFailed()) shape->viewBBox(*out);
}

void RTOP::viewBBox(BBOX* out) {
    ENGINE_ROUTINE;
    *out = BBOX();
    FLOAT_BBOX box;
    viewFloatBBox(&box);
    if (statusFailed() || box.isEmpty()) return;
    *out = BBOX(truncated(box.top), truncated(box.left), truncated(box.right), truncated(box.bottom));
}

void RTOP::duplicate(OP_RASTER_MGR* mgr, GRAPHIC** out, Boolean* is_new) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (is_new) *is_new = FALSE;
    Boolean made = FALSE;
    RTOP* copy = _duplicateWith<RTOP>(mgr, &made, LOC_RTOP_DUPLICATE,
                                      []() -> RTOP* { return new (std::nothrow) RTOP(newRtopConstr()); });
    if (!copy) return;
    _copyTo(mgr, copy);
    if (statusFailed()) {
        if (made && !ENTITY_TABLE::viewCurrent()) delete copy;
        return;
    }
    if (is_new) *is_new = made;
    *out = copy;
}

void registerRtopClasses() {
    PERS_CLASS_FACTORY::registerClass(RTOP::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
        return new (std::nothrow) RTOP(ic);
    });
}
