// MAGNIFY_OP (the rules are in the header) and the region hand-over both
// operations share.
#include "engine/effects/warp/magnify_op.h"

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"

// Without a picture, region layer, region list or member the shape stays null, and the null is
// still handed over, so a shape from an earlier pass does not linger in the effect.
bool handRegionShapeTo(PICTURE* picture, EFFECT* effect, const char* location) {
    ENGINE_ROUTINE;
    REGION_LAYER* layer = picture ? picture->viewRegionLayer() : nullptr;
    REGION_LIST* regions = layer ? layer->viewRegionList() : nullptr;
    GEOM_COMP* shape = nullptr;
    if (regions) {
        // The walk below moves the list's cursor, so the caller's position is pushed first and
        // popped on each path after this point.
        regions->pushCursor();
        if (statusFailed()) return false;
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        regions->viewFirst(&member, &found);
        bool second = false;
        if (!statusFailed() && found) {
            // A first member that is not a REGION gives no shape, yet a member after it still
            // counts as a second one.
            if (auto* region = dynamic_cast<REGION*>(member)) shape = region->viewShape();
            regions->viewNext(&member, &found);
            second = !statusFailed() && found;
        }
        {
            ENGINE_ROUTINE;
            // The pop has to happen even when the walk failed, so a new status level is opened for
            // it in that case.
            if (statusFailed()) openLevel();
            regions->popCursor();
        }
        if (statusFailed()) return false;
        // Tested before setShape, so the effect keeps the shape it had when the operation is
        // refused.
        if (second) {
            reportError(WARP_OP_TWO_REGIONS, MSG_WARP_OP_TWO_REGIONS, location);
            return false;
        }
    }
    if (effect) effect->setShape(shape);
    return !statusFailed();
}

MAGNIFY_EFFECT* MAGNIFY_OP::viewMagnifyEffect() const noexcept { return dynamic_cast<MAGNIFY_EFFECT*>(viewEffect()); }

std::int32_t MAGNIFY_OP::viewFactor() const noexcept {
    const MAGNIFY_EFFECT* effect = viewMagnifyEffect();
    return effect ? effect->viewFactor() : 0;
}

void MAGNIFY_OP::setFactor(std::int32_t factor) noexcept {
    if (MAGNIFY_EFFECT* effect = viewMagnifyEffect()) effect->setFactor(factor);
}

// A second value outside 16 bits wraps: 40000 is reported as -25536. A null margin is ignored.
void MAGNIFY_OP::viewMargin(std::int16_t* margin) const {
    if (!margin) return;
    const MAGNIFY_EFFECT* effect = viewMagnifyEffect();
    *margin = static_cast<std::int16_t>(effect ? effect->viewSecondValue() : 0);
}

void MAGNIFY_OP::_perform() {
    ENGINE_ROUTINE;
    // The shape must reach the effect before the base applies it; a failure here leaves the
    // picture untouched by this operation.
    if (!handRegionShapeTo(viewPicture(), viewEffect(), PERFORM_LOCATION)) return;
    EFFECT_OP_OF::_perform();
}
