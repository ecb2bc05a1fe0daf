/*
 * Keeps the one process-wide shape state, built on first use, and resets the entries of a shape
 * that goes away.
 */
#include "engine/geometry/base/geometry_state.h"

#include <initializer_list>

#include "engine/geometry/curves/bezier_curve.h"
#include "engine/geometry/loops/loop.h"

// Defaulted here, where LOOP and BEZIER_CURVE are complete: the header only declares them, and the
// unique_ptr members need the full types to delete.
GeometryState::GeometryState() noexcept = default;
GeometryState::GeometryState(GeometryState&&) noexcept = default;
GeometryState& GeometryState::operator=(GeometryState&&) noexcept = default;
GeometryState::~GeometryState() = default;

void GeometryState::forget(const GEOM_COMP* shape) noexcept {
    for (LOADER_POSITION* p : {&point_path, &interior, &rubber_band, &knots, &loop_rubber_band})
        if (p->owner == shape) *p = LOADER_POSITION{};
    if (picked_shape == shape) {
        picked_shape = nullptr;
        picked_knot = -1;
        knot_picked = FALSE;
    }
}

GeometryState& geometryState() noexcept {
    static GeometryState state;
    return state;
}
