// Taking opacity spreads off the selection.
#include "engine/paint/remove_spread_op.h"

#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"

namespace {

// Clears opacity spreads from the current selection and repaints the area affected. For a single
// selected region, performOn takes the spread off and leaves the redraw to the region layer. For
// lenses and groups it flattens the selection into one list of graphics, notes their rendered
// boxes, strips the spreads, then notes the boxes again into the same two accumulators. The
// closing picture update therefore covers the old and the new look together.
std::vector<GRAPHIC*> selectedGraphicsOf(SELECTION* selection) {
    std::vector<GRAPHIC*> out;
    if (!selection) return out;
    for (LENS* lens : selection->viewLenses()) out.push_back(lens);
    for (GROUP* group : selection->viewGroups())
        for (GRAPHIC* member : group->viewMembers()) out.push_back(member);
    return out;
}

// The graphics' rendered boxes noted as changed, united into the two boxes.
void noteGraphics(PICTURE* picture, const std::vector<GRAPHIC*>& graphics, BBOX* first, BBOX* second) {
    ENGINE_ROUTINE;
    for (GRAPHIC* g : graphics) {
        BBOX rendered, a, b;
        g->viewRenderedBox(picture, &rendered);
        if (statusFailed()) return;
        picture->noteGraphicChange(g, static_cast<BRED_OP*>(nullptr), rendered, &a, &b, FALSE);
        if (statusFailed()) return;
        if (!a.isEmpty()) {
            // The first non-empty box is copied and later ones are united with it, so an empty
            // starting box never takes part in a union.
            if (first->isEmpty()) *first = a;
            else first->expandToInclude(a);
        }
        if (!b.isEmpty()) {
            if (second->isEmpty()) *second = b;
            else second->expandToInclude(b);
        }
    }
}

}  // namespace

REMOVE_SPREAD_OP::REMOVE_SPREAD_OP() = default;

void REMOVE_SPREAD_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    if (!selection) return;
    REGION_LAYER* layer = picture->viewRegionLayer();
    const std::int16_t mode = selection->viewMode();
    if (mode == SELECTION_REGION) {
        REGION* region = selection->viewRegion();
        if (!region || !region->viewOpacitySpread()) return;
        region->removeOpacitySpread();
        // The layer is optional: without one the spread is still removed, only the layer update is
        // skipped.
        if (!statusFailed() && layer) layer->updateRegion(region, TRUE);
        return;
    }
    if (mode != SELECTION_LENSES && mode != SELECTION_GROUPS && mode != SELECTION_MIXED) return;
    const std::vector<GRAPHIC*> graphics = selectedGraphicsOf(selection);
    BBOX first, second;
    // This pass must come before any spread is removed, because afterwards the old rendered extent
    // can no longer be asked for.
    noteGraphics(picture, graphics, &first, &second);
    if (statusFailed()) return;
    for (GRAPHIC* g : graphics) {
        REGION* region = g->viewRegion();
        // A graphic without a region or a spread is passed over before the layer update and the
        // lens invalidation, so it costs no redraw of its own here.
        if (!region || !region->viewOpacitySpread()) continue;
        region->removeOpacitySpread();
        if (!statusFailed() && layer) layer->updateRegion(region, FALSE);
        // Group members that are not lenses fail the cast and have nothing to invalidate.
        if (auto* lens = dynamic_cast<LENS*>(g); lens && !statusFailed()) lens->invalidateOps();
        if (statusFailed()) return;
    }
    if (layer) layer->flushDisplay();
    if (!statusFailed()) noteGraphics(picture, graphics, &first, &second);
    if (!statusFailed()) picture->updateArea(&first, &second);
}
