/*
 * Builds, copies and registers a persistent drop shadow object, with fresh, copied and loaded
 * instances all passing through the one constructor and its version check.
 */
#include "engine/geometry/shadow_op.h"

#include <cstring>
#include <new>

#include "engine/foundation/class_factory.h"
#include "engine/foundation/status_stack.h"

namespace {

constexpr const char* LOC_DUPLICATE = "SHADOW_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

}  // namespace

SHADOW_OP::SHADOW_OP(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    // A failure from the base constructor stays as reported, and the version check is skipped.
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

SHADOW_OP::~SHADOW_OP() = default;

SHADOW_OP* SHADOW_OP::create(const char* location) {
    ENGINE_ROUTINE;
    auto* op = new (std::nothrow) SHADOW_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // The constructor can't return a failure, so the status is read instead. Whatever it reported
    // is cleared and replaced by out of memory at the caller's location.
    if (op && statusFailed()) {
        delete op;
        op = nullptr;
        clearError();
    }
    if (!op) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return op;
}

void SHADOW_OP::duplicate(OP_RASTER_MGR* mgr, SHADOW_OP** out, Boolean* created) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    SHADOW_OP* copy = _duplicateWith<SHADOW_OP>(mgr, &made, LOC_DUPLICATE, [] {
        return new (std::nothrow) SHADOW_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
    // On failure neither out nor created is written, so callers must initialise both.
    if (!copy) return;
    std::memcpy(copy->viewBody() + 4, viewBody() + 4, static_cast<std::size_t>(viewBodyLength()));
    if (created) *created = made;
    *out = copy;
}

void SHADOW_OP::setShape(GEOM_COMP* region_shape) {
    ++shape_updates;
    // The pointer is borrowed: the destructor doesn't delete it.
    shape = region_shape;
}

Boolean SHADOW_OP::interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) { return FALSE; }

void registerShadowOpClass() {
    PERS_CLASS_FACTORY::registerClass(SHADOW_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // Nothing is checked here, so a failed load shows only
                                          // in the status.
                                          return new (std::nothrow) SHADOW_OP(ic);
                                      });
}
