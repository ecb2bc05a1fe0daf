// CYLINDER_EFFECT (the rules are in the header).
#include "engine/effects/warp/cylinder_effect.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"

namespace {

// Bends columns towards the edges of a shape and leaves rows alone. setInterp reads the shape's
// box and hands it to setGeometryFrom, which stores the centre and width that mapColumn works
// from; mapPixel and mapRow both go through mapColumn, so they agree on every pixel. The geometry
// has to be set before mapping, because with a width of 0 each column maps to itself.
constexpr double ONE_OVER_PI = 0.3183098861837907;

}  // namespace

CYLINDER_EFFECT::CYLINDER_EFFECT(const ImplConstr& ic) : FACTOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void CYLINDER_EFFECT::setGeometryFrom(const BBOX& box) {
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    if (box.isEmpty()) {
        centre_xf_ = 0.0f;
        width_ = 0;
        return;
    }
    // Widened to double before adding, so large coordinates cannot overflow. A box from 10 to 19
    // at scale 2 gives centre 7.5 and width 5.
    centre_xf_ = static_cast<float>((static_cast<double>(box.left) + box.right + 1.0) * 0.5 / s);
    width_ = static_cast<std::int32_t>((std::int64_t{box.right} - box.left + 1) / s);
}

void CYLINDER_EFFECT::setInterp(GEOM_INTERP* interp) {
    ENGINE_ROUTINE;
    if (!interp) return;
    GEOM_COMP* shape = nullptr;
    interp->viewShape(&shape);
    if (statusFailed()) return;
    BBOX box;
    if (shape) shape->viewBBox(box);
    if (statusFailed()) return;
    // Stored only once the box has been read, so a failure above keeps the previous shape and
    // geometry together.
    setShape(shape);
    setGeometryFrom(box);
}

std::int32_t CYLINDER_EFFECT::mapColumn(std::int32_t x) const noexcept {
    if (width_ <= 0) return x;
    const double h = width_ * 0.5;
    const float u = static_cast<float>((static_cast<double>(x) - centre_xf_) / h);
    // Written as a negated test so that a NaN also keeps its column; past it, the square root
    // below has a positive argument.
    if (!(std::fabs(u) < 1.0f) || u == 0.0f) return x;
    // atan2(u, sqrt(1 - u * u)) is asin(u). With centre 50 and width 100, column 75 has u = 0.5, k
    // = 1/3 and source 66.67, so it reads column 66.
    const double k = 2.0 * std::atan2(static_cast<double>(u), std::sqrt(1.0 - static_cast<double>(u) * u)) * ONE_OVER_PI;
    const double source = centre_xf_ + h * k;
    std::int32_t sx = x, sy = 0;
    keepFinite(source, 0.0, x, 0, &sx, &sy);
    return sx;
}

void CYLINDER_EFFECT::mapPixel(std::int32_t x, std::int32_t y, std::int32_t* src_x, std::int32_t* src_y) {
    *src_x = mapColumn(x);
    *src_y = y;
}

void CYLINDER_EFFECT::mapRow(std::int32_t x, std::int32_t y, std::int32_t count, std::int32_t* src_x,
                             std::int32_t* src_y) {
    for (std::int32_t i = 0; i < count; ++i) {
        src_x[i] = mapColumn(x + i);
        src_y[i] = y;
    }
}

void CYLINDER_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<CYLINDER_EFFECT>(this, copy, DUPLICATE_LOCATION); }

Boolean CYLINDER_EFFECT::isEquivalent(const EFFECT* other) {
    return other && other->viewClassId() == CLASS_ID ? FACTOR_EFFECT::isEquivalent(other) : FALSE;
}

void CYLINDER_EFFECT::copyParametersTo(EFFECT* other) {
    if (other && other->viewClassId() == CLASS_ID) copyFactorsTo(dynamic_cast<FACTOR_EFFECT*>(other));
}

void registerCylinderEffectClass() { PERS_CLASS_FACTORY::registerLoadOf<CYLINDER_EFFECT>(); }
