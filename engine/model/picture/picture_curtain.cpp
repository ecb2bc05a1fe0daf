// The curtain of an op layer, the selection mask's display and the clearing
// of the operation selection (see picture.h).
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_SET_CURTAIN = "PICTURE::setCurtain( GRAPHIC * )";

}  // namespace

GRAPHIC* PICTURE::viewCurtain() {
    OP_LAYER* layer = viewCurrentOpLayer();
    return layer ? layer->curtain : nullptr;
}

// The curtain is a place in the layer's graphic list: graphics after `at` lie behind it, `at`
// itself and those before it do not. With A, B, C, D and `at` = B, C and D get TRUE; with null
// nothing matches, so every flag goes back to FALSE.
void PICTURE::placeCurtain(OP_LAYER* layer, GRAPHIC* at) {
    ENGINE_ROUTINE;
    PICTURE* picture = this;
    const std::vector<GRAPHIC*> graphics = graphicsOf(layer->viewGraphicList());
    if (statusFailed()) return;
    BBOX changed;
    GRAPHIC* first_changed = nullptr;
    bool behind = false;
    for (GRAPHIC* graphic : graphics) {
        // Only a flag that really changes adds to the repaint area: moving the curtain from B to C
        // in A, B, C, D flips C alone. A disabled graphic gets its flag but adds no box.
        if (graphic->behind_curtain != (behind ? TRUE : FALSE)) {
            if (!graphic->isDisabled()) {
                BBOX box;
                graphic->viewRenderedBox(picture, &box);
                if (statusFailed()) return;
                changed.expandToInclude(box);
            }
            graphic->behind_curtain = behind ? TRUE : FALSE;
            if (!first_changed) first_changed = graphic;
        }
        if (graphic == at) behind = true;
    }
    layer->curtain = at;
    if (changed.isEmpty()) return;
    BBOX render, shown;
    picture->noteGraphicChange(first_changed, 0, changed, &render, &shown, FALSE);
    if (statusFailed()) return;
    picture->updateArea(&render, &shown);
}

// A null graphic is ignored, not taken as clearing. One of another parent is refused, since
// placeCurtain would never meet it in this layer's list and would store a curtain with nothing
// behind it.
void PICTURE::setCurtain(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    OP_LAYER* layer = viewCurrentOpLayer();
    if (!layer || !graphic) return;
    if (graphic->viewParent() != layer) {
        reportInvalidInvocation(LOC_SET_CURTAIN);
        return;
    }
    placeCurtain(layer, graphic);
}

void PICTURE::clearCurtain() {
    ENGINE_ROUTINE;
    OP_LAYER* layer = viewCurrentOpLayer();
    if (!layer) return;
    placeCurtain(layer, nullptr);
}

// A null layer stands for the current op layer; a graphic that is not the curtain changes nothing.
void PICTURE::dropCurtainOf(OP_LAYER* layer, GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    if (!layer) layer = viewCurrentOpLayer();
    if (!layer || !graphic || layer->curtain != graphic) return;
    placeCurtain(layer, nullptr);
}

void PICTURE::showSelectionMask(Boolean show) {
    ENGINE_ROUTINE;
    REGION_LAYER* layer = viewRegionLayer();
    if (!layer) return;
    if (show) layer->veilInside();
    else layer->veilOutside();
    if (statusFailed()) return;
    if (theSession) {
        PICTURE* current = nullptr;
        theSession->viewCurrentPicture(&current);
        // The session holds one flag, so only its current picture may set it, from the layer's own
        // state.
        if (current == this) theSession->setRegionLayerFlag(layer->isVeilInside());
    }
}

void PICTURE::viewRegionLayerFlag(Boolean* out) const noexcept {
    *out = region_layer_ && region_layer_->isVeilInside() ? TRUE : FALSE;
}

void PICTURE::clearOpSelection() {
    ENGINE_ROUTINE;
    // Copied first, so that the loop below still has the operations whatever the deselection does
    // to selected_ops_.
    const std::vector<BRED_OP*> ops = selected_ops_;
    deselectAllOperations(TRUE);
    for (BRED_OP* op : ops) op->selected = 0;
}
