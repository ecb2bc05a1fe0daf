// PICTURE: the outlines of the selection and the lenses on the rubber-band
// layer, taken off and put back around reloads. A minimal form: the
// selection's outline as the picture already draws it.
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"

void PICTURE::hideOverlays(Boolean) {
    hideSelectionShapes();
    hideSelectionOutline();
}

void PICTURE::showOverlays() { showSelectionShapes(); }

void PICTURE::showSelectionOutline(Boolean) {}

void PICTURE::showLensOutlines() {}

void PICTURE::hideLensOutlines() {}

void PICTURE::refreshRubberBand() {}

void PICTURE::removeOp(BRED_OP*) {}

void PICTURE::updateRegionLayerAlpha() {
    if (region_layer_) region_layer_->refresh(TRUE);
}

void PICTURE::propagateLayerDamage(OP_LAYER*, const BBOX& in, BBOX* out, std::int32_t, std::int32_t) { *out = in; }

void PICTURE::accumulateLayerDamage(const BBOX& in, BBOX* out) { *out = in; }
