/*
 * Keeps the parameters of a region's shadow in a persistent body and works out from them the box
 * and margin the shadow needs. viewRenderedBBox is the main path: it derives the margin from
 * distance, angle and softness, has viewShadowBBox compute the box from the linked region's shape,
 * stores it if it changed and answers the stored one. The stored box is therefore only as fresh as
 * the last such call. setShape and replayOn merely record their argument and a count in plain
 * members; the box comes from the region link, not from the recorded shape.
 */
#include "engine/geometry/shapes/shadow_op.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"

namespace {

constexpr const char* LOC_DUPLICATE = "SHADOW_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
constexpr long double PI = 3.141592653589793;

std::int32_t truncated(float v) { return static_cast<std::int32_t>(std::trunc(v)); }

}  // namespace

SHADOW_OP::SHADOW_OP(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    // A failed base construction leaves its failure pending and the layout is not registered; the
    // creator has to delete the object.
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

SHADOW_OP::~SHADOW_OP() = default;

SHADOW_OP* SHADOW_OP::create(const char* location) {
    ENGINE_ROUTINE;
    auto* op = new (std::nothrow) SHADOW_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // The constructor cannot return a failure, so the status is examined after it. The half-built
    // object is deleted and its failure cleared, so that the caller sees one report, out of memory
    // at its own location.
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
    // Without a copy neither *out nor *created is written, so callers should set them beforehand
    // or check the status.
    if (!copy) return;
    std::memcpy(copy->viewBody() + 4, viewBody() + 4, static_cast<std::size_t>(viewBodyLength()));
    if (created) *created = made;
    *out = copy;
}

// The shape is only remembered, not owned: the destructor leaves it alone.
void SHADOW_OP::setShape(GEOM_COMP* region_shape) {
    ++shape_updates;
    shape = region_shape;
}

Boolean SHADOW_OP::interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) { return FALSE; }

Boolean SHADOW_OP::isDisabled() const noexcept {
    return (static_cast<std::uint32_t>(viewBodyInt32(FLAGS_OFFSET)) & FLAG_DISABLED) != 0 ? TRUE : FALSE;
}

void SHADOW_OP::setDisabled(Boolean on) noexcept {
    const auto flags = static_cast<std::uint32_t>(viewBodyInt32(FLAGS_OFFSET));
    // The word is rebuilt from its old value so that the other flags survive.
    setBodyInt32(FLAGS_OFFSET, static_cast<std::int32_t>(on ? flags | FLAG_DISABLED : flags & ~FLAG_DISABLED));
}

BBOX SHADOW_OP::viewStoredShadowBox() const noexcept {
    return viewBodyBBox(SHADOW_BOX_OFFSET);
}

void SHADOW_OP::viewShadowBBox(REGION* region, BBOX* out) const {
    *out = BBOX();
    GEOM_COMP* region_shape = region ? region->viewShape() : nullptr;
    if (!region_shape) return;
    // The starting box is inverted, so it encloses nothing until the shape supplies its own.
    FLOAT_BBOX f(0.0f, 0.0f, -1.0f, -1.0f);
    region_shape->viewBBox(f);
    // No outline, no shadow (a grown empty box would become a real one).
    if (f.isEmpty()) return;
    if (!isInner()) {
        const long double distance = viewBodyFloat(DISTANCE_OFFSET);
        const long double angle = viewBodyFloat(ANGLE_OFFSET);
        const long double dx = std::cos(angle + PI) * distance;
        const long double dy = std::sin(angle) * distance;
        f.top = static_cast<float>(f.top + dy);
        f.bottom = static_cast<float>(f.bottom + dy);
        f.left = static_cast<float>(f.left + dx);
        f.right = static_cast<float>(f.right + dx);
        const float softness = viewBodyFloat(SOFTNESS_OFFSET);
        // Half the soft edge plus half a pixel is added on each side. A box of 0 to 20 both ways
        // with distance 4, angle 0 and softness 2 gets e = 1.5: left -5.5 becomes -5, right 17.5
        // becomes 17, top -1.5 becomes -1 and bottom 21.5 becomes 21.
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

// The three pointers may be null, but box is always written.
void SHADOW_OP::viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t* extra) {
    if (border) *border = 0;
    if (extra) *extra = 0;
    std::int32_t m = 0;
    if (!isInner()) {
        const long double distance = viewBodyFloat(DISTANCE_OFFSET);
        const long double angle = viewBodyFloat(ANGLE_OFFSET);
        const long double reach = std::max(std::ceil(std::fabs(std::sin(angle) * distance)),
                                           std::ceil(std::fabs(std::cos(angle + PI) * distance)));
        m = static_cast<std::int32_t>(std::trunc(reach));
        const float softness = viewBodyFloat(SOFTNESS_OFFSET);
        // The half-pixel term is added before the cut: a reach of 4 with softness 2 gives 5.5 and
        // a margin of 5, and with softness 0 it gives 4.5 and a margin of 4.
        m = static_cast<std::int32_t>(std::trunc((softness + 1.0f) * 0.5f + static_cast<float>(m)));
    }
    if (margin) *margin = m;
    if (auto* region = dynamic_cast<REGION*>(viewLinkSlot(1).object)) {
        BBOX shadow_box;
        viewShadowBBox(region, &shadow_box);
        // An unchanged box is not written again. This must come before the read below, which would
        // otherwise answer the box of an earlier shape or parameter set.
        if (!(shadow_box == viewStoredShadowBox())) {
            setBodyBBox(SHADOW_BOX_OFFSET, shadow_box);
        }
    }
    box = viewStoredShadowBox();
}

void SHADOW_OP::replayOn(PICTURE* picture) {
    ++replays;
    replayed_on = picture;
}

void registerShadowOpClass() {
    PERS_CLASS_FACTORY::registerClass(SHADOW_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // Out of memory comes back as null. Unlike create, a
                                          // failure inside the constructor is neither cleared nor
                                          // reported anew here, so it stays pending for whoever
                                          // loads the object.
                                          return new (std::nothrow) SHADOW_OP(ic);
                                      });
}
