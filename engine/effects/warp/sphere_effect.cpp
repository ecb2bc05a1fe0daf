// SPHERE_EFFECT (the rules are in the header).
#include "engine/effects/warp/sphere_effect.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"

namespace {

// Maps each destination pixel inside a circle to a source pixel nearer the centre, which magnifies
// the middle like a bulge. setInterp takes the shape from the interpreter and setGeometryFrom
// turns its box into the centre and radius that mapPixel reads. That must happen before mapping,
// because the radius starts at 0 and a zero radius leaves pixels where they are. mapRow applies
// mapPixel along a row.
constexpr double ONE_OVER_PI = 0.3183098861837907;

}  // namespace

SPHERE_EFFECT::SPHERE_EFFECT(const ImplConstr& ic) : FACTOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void SPHERE_EFFECT::setGeometryFrom(const BBOX& shape_box) {
    const BBOX b = scaledBox(shape_box, viewScaleFactor());
    if (b.isEmpty()) {
        centre_x_ = centre_y_ = 0;
        radius_ = 0.0f;
        return;
    }
    // The sum is taken in 64 bits because two large edges could overflow 32.
    centre_x_ = static_cast<std::int32_t>((std::int64_t{b.left} + b.right) / 2);
    centre_y_ = static_cast<std::int32_t>((std::int64_t{b.top} + b.bottom) / 2);
    // Both edges belong to the box, hence the + 1: left 10 and right 109 make a width of 100, a
    // half width of 50 and a centre of 59.
    const std::int64_t width = std::int64_t{b.right} - b.left + 1, height = std::int64_t{b.bottom} - b.top + 1;
    radius_ = static_cast<float>(std::min(width / 2, height / 2));
}

void SPHERE_EFFECT::setInterp(GEOM_INTERP* interp) {
    ENGINE_ROUTINE;
    if (!interp) return;
    GEOM_COMP* shape = nullptr;
    interp->viewShape(&shape);
    if (statusFailed()) return;
    BBOX box;
    if (shape) shape->viewBBox(box);
    if (statusFailed()) return;
    setShape(shape);
    setGeometryFrom(box);
}

void SPHERE_EFFECT::mapPixel(std::int32_t x, std::int32_t y, std::int32_t* src_x, std::int32_t* src_y) {
    *src_x = x;
    *src_y = y;
    if (!(radius_ > 0.0f)) return;
    const double dx = static_cast<double>(x) - centre_x_, dy = static_cast<double>(y) - centre_y_;
    const float u = static_cast<float>(std::sqrt(dx * dx + dy * dy) / radius_);
    // Written as a negation so that NaN leaves too. The centre must leave here because k / u below
    // would divide by zero.
    if (!(u <= 1.0f) || u == 0.0f) return;
    // At u = 0.5 the angle is pi / 6 and k is 1/3, so with a radius of 100 the pixel 50 to the
    // right of the centre reads from 33 to the right.
    const double k = 2.0 * std::atan2(static_cast<double>(u), std::sqrt(1.0 - static_cast<double>(u) * u)) * ONE_OVER_PI;
    keepFinite(dx * k / u + centre_x_, dy * k / u + centre_y_, x, y, src_x, src_y);
}

void SPHERE_EFFECT::mapRow(std::int32_t x, std::int32_t y, std::int32_t count, std::int32_t* src_x,
                           std::int32_t* src_y) {
    // The qualified name bypasses virtual dispatch, so a subclass that overrides mapPixel must
    // override mapRow as well.
    for (std::int32_t i = 0; i < count; ++i) SPHERE_EFFECT::mapPixel(x + i, y, &src_x[i], &src_y[i]);
}

void SPHERE_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<SPHERE_EFFECT>(this, copy, DUPLICATE_LOCATION); }

Boolean SPHERE_EFFECT::isEquivalent(const EFFECT* other) {
    return other && other->viewClassId() == CLASS_ID ? FACTOR_EFFECT::isEquivalent(other) : FALSE;
}

void SPHERE_EFFECT::copyParametersTo(EFFECT* other) {
    if (other && other->viewClassId() == CLASS_ID) copyFactorsTo(dynamic_cast<FACTOR_EFFECT*>(other));
}

void registerSphereEffectClass() { PERS_CLASS_FACTORY::registerLoadOf<SPHERE_EFFECT>(); }
