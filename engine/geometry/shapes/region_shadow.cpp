// What a region asks of its shadow, read from the stored layout (the
// protocol is in the header).
#include "engine/geometry/shapes/region_shadow.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"

namespace {

// Rounding goes toward zero, so 7.9 gives 7 and -7.9 gives -7; the value must fit in 32 bits.
std::int32_t truncated(float v) { return static_cast<std::int32_t>(std::trunc(v)); }

}  // namespace

// A missing shadow object or body counts as not disabled, so callers need no check of their own.
Boolean REGION_SHADOW::isShadowDisabled() const noexcept {
    const PERS_OBJECT* o = viewShadowObject();
    return o && o->viewBody() && (static_cast<std::uint32_t>(o->viewBodyInt32(FLAGS_OFFSET)) & FLAG_DISABLED) != 0
               ? TRUE
               : FALSE;
}

// Only the one bit changes; the other flags in the same word are read first and written back as
// they were.
void REGION_SHADOW::setShadowDisabled(Boolean on) noexcept {
    PERS_OBJECT* o = viewShadowObject();
    if (!o || !o->viewBody()) return;
    const auto flags = static_cast<std::uint32_t>(o->viewBodyInt32(FLAGS_OFFSET));
    o->setBodyInt32(FLAGS_OFFSET, static_cast<std::int32_t>(on ? flags | FLAG_DISABLED : flags & ~FLAG_DISABLED));
}

Boolean REGION_SHADOW::isInner() const noexcept {
    const PERS_OBJECT* o = viewShadowObject();
    return o && o->viewBody() && o->viewBody()[INNER_OFFSET] != 0 ? TRUE : FALSE;
}

// These four readers use the shadow object without a check, so it must exist and have its body;
// the flag readers above accept its absence.
float REGION_SHADOW::viewDistance() const noexcept { return viewShadowObject()->viewBodyFloat(DISTANCE_OFFSET); }
float REGION_SHADOW::viewAngle() const noexcept { return viewShadowObject()->viewBodyFloat(ANGLE_OFFSET); }
float REGION_SHADOW::viewSoftness() const noexcept { return viewShadowObject()->viewBodyFloat(SOFTNESS_OFFSET); }
BBOX REGION_SHADOW::viewStoredShadowBox() const noexcept { return viewShadowObject()->viewBodyBBox(SHADOW_BOX_OFFSET); }

// Either pointer may be null when only one component is wanted. At distance 10 and angle 0 the
// result is dx = cos(pi) x 10 = -10 and dy = 0.
void REGION_SHADOW::viewShadowVector(long double* dx, long double* dy) const noexcept {
    const long double distance = viewDistance();
    const long double angle = viewAngle();
    if (dx) *dx = std::cos(angle + PI) * distance;
    if (dy) *dy = std::sin(angle) * distance;
}

void REGION_SHADOW::viewShadowBBox(REGION* region, BBOX* out) const {
    *out = BBOX();
    GEOM_COMP* region_shape = region ? region->viewShape() : nullptr;
    if (!region_shape) return;
    // The box starts inverted, with right and bottom below left and top, so it holds no area until
    // the shape fills it in.
    FLOAT_BBOX f(0.0f, 0.0f, -1.0f, -1.0f);
    region_shape->viewBBox(f);
    // No outline, no shadow (a grown empty box would become a real one).
    if (f.isEmpty()) return;
    if (!isInner()) {
        long double dx = 0, dy = 0;
        viewShadowVector(&dx, &dy);
        f.top = static_cast<float>(f.top + dy);
        f.bottom = static_cast<float>(f.bottom + dy);
        f.left = static_cast<float>(f.left + dx);
        f.right = static_cast<float>(f.right + dx);
        const float softness = viewSoftness();
        // With softness 0 the box is only moved, not grown. A shape box of 10 to 50 both ways,
        // with distance 10, angle 0 and softness 5, moves left by 10 and grows by e = 3: left -3,
        // right 43, top 7, bottom 53.
        if (softness > 0.0f) {
            const float e = (softness + 1.0f) * 0.5f;
            f.top -= e;
            f.left -= e;
            f.right += e;
            f.bottom += e;
        }
    }
    *out = BBOX(truncated(f.top), truncated(f.left), truncated(f.right), truncated(f.bottom));
}

std::int32_t REGION_SHADOW::viewMargin() const noexcept {
    if (isInner()) return 0;
    long double dx = 0, dy = 0;
    viewShadowVector(&dx, &dy);
    // Each component is rounded up first, so a partly covered pixel counts whole. Distance 10 at
    // 45 degrees gives components near 7.07 and a reach of 8; softness 5 adds 3, for a margin of
    // 11.
    const long double reach = std::max(std::ceil(std::fabs(dy)), std::ceil(std::fabs(dx)));
    const auto m = static_cast<std::int32_t>(std::trunc(reach));
    return static_cast<std::int32_t>(std::trunc((viewSoftness() + 1.0f) * 0.5f + static_cast<float>(m)));
}

void REGION_SHADOW::refreshShadowBox() {
    PERS_OBJECT* o = viewShadowObject();
    auto* region = dynamic_cast<REGION*>(o->viewLinkSlot(1).object);
    if (!region) return;
    BBOX shadow_box;
    viewShadowBBox(region, &shadow_box);
    // The body is written only when the box differs. A region without a shape yields the empty
    // box, which then replaces the stored one; without a region in the link the old box stays.
    if (!(shadow_box == viewStoredShadowBox())) o->setBodyBBox(SHADOW_BOX_OFFSET, shadow_box);
}
