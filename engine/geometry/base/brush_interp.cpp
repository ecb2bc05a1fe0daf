// BRUSH: the brush interpreter's stored parameters, and the registration of
// the interpreters' load constructors.
#include <cmath>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_interp.h"

namespace {
constexpr const char* LOC_DUPLICATE = "BRUSH::duplicate( GEOM_INTERP **, OP_RASTER_MGR * )";
}  // namespace

// Delegates to the load constructor with a detached body, so new and loaded brushes share one
// setup. The 1 x 1 size is written only here, so a loaded brush keeps the size in its body.
BRUSH::BRUSH() : BRUSH(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {
    if (statusFailed() || !viewBody()) return;
    setSize(1.0f, 1.0f);
}

BRUSH::BRUSH(const ImplConstr& ic) : GEOM_INTERP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    kind_ = GEOM_INTERP_KIND_BRUSH;
}

void BRUSH::duplicate(GEOM_INTERP** out, OP_RASTER_MGR*) {
    ENGINE_ROUTINE;
    auto* copy = new (std::nothrow) BRUSH;
    *out = nullptr;
    // A null copy means the allocation failed and is reported here. An error left pending by the
    // constructor needs no second report, but the copy must be deleted. Both ways *out stays null.
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DUPLICATE);
        return;
    }
    if (statusFailed()) {
        delete copy;
        return;
    }
    copyInto(copy);
    // copyInto carries the fade rate but not the current fade level, so the level is set
    // separately.
    copy->setFadeLevel(viewFadeLevel());
    *out = copy;
}

// The body holds the complement: 30 is stored as 70. Nothing is clamped, so 120 is stored as -20.
void BRUSH::setSpacing(std::int32_t spacing) { setBodyInt32(SPACING_OFFSET, 100 - spacing); }

void BRUSH::setFade(std::int32_t fade_rate) {
    setFadeRate(static_cast<std::int16_t>(fade_rate));
    setFadeLevel(255);
}

void BRUSH::viewSize(float* width, float* height) const noexcept {
    *width = viewBodyFloat(WIDTH_OFFSET);
    *height = viewBodyFloat(HEIGHT_OFFSET);
}

void BRUSH::setSize(float width, float height) noexcept {
    setBodyFloat(WIDTH_OFFSET, width);
    setBodyFloat(HEIGHT_OFFSET, height);
}

void BRUSH::resizeBy(float x_factor, float y_factor) {
    float width = 0;
    float height = 0;
    viewSize(&width, &height);
    // Absolute factors keep a mirroring resize from making the size negative: 10 x 4 by (-2, 0.5)
    // gives 20 x 2.
    setSize(width * std::fabs(x_factor), height * std::fabs(y_factor));
}

void BRUSH::copyInto(GEOM_INTERP* other) {
    auto* brush = dynamic_cast<BRUSH*>(other);
    // The cast also yields null for a null target, so null, another interpreter kind and the brush
    // itself are all left alone.
    if (!brush || brush == this) return;
    float width = 0;
    float height = 0;
    viewSize(&width, &height);
    brush->setSize(width, height);
    brush->setParameter(viewParameter());
    // Written straight to the body, because setSpacing would store 100 minus the value.
    brush->setBodyInt32(SPACING_OFFSET, viewSpacing());
    brush->setBodyFloat(ANGLE_OFFSET, viewTipAngle());
    brush->setFadeRate(viewFadeRate());
}

Boolean BRUSH::isEquivalent(GEOM_INTERP* other) {
    auto* brush = dynamic_cast<BRUSH*>(other);
    if (!brush) return FALSE;
    float w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    viewSize(&w1, &h1);
    brush->viewSize(&w2, &h2);
    // Floats are compared exactly, without tolerance, and the fade level plays no part, as in
    // copyInto.
    return w1 == w2 && h1 == h2 && viewParameter() == brush->viewParameter() &&
                   viewSpacing() == brush->viewSpacing() && viewTipAngle() == brush->viewTipAngle() &&
                   viewFadeRate() == brush->viewFadeRate()
               ? TRUE
               : FALSE;
}

// Angles add up without wrapping: 350 turned by 20 is stored as 370.
void BRUSH::rotateTip(float angle) { setBodyFloat(ANGLE_OFFSET, viewTipAngle() + angle); }

// Fractions are cut off, not rounded: 2.9 gives 2 and 0.5 gives 0.
void BRUSH::viewTipSize(std::int32_t* width, std::int32_t* height) {
    float w = 0;
    float h = 0;
    viewSize(&w, &h);
    *width = static_cast<std::int32_t>(w);
    *height = static_cast<std::int32_t>(h);
}

void registerInterpClasses() {
    PERS_CLASS_FACTORY::registerClass(FILL_INTERP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) FILL_INTERP(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(BRUSH::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) BRUSH(ic);
                                      });
}
