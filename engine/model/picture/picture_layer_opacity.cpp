// The opacities of the picture's overlay layers (see picture.h).
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"

// Forwards an opacity to one of three overlay layers, reveal, lens preview or region; a layer that
// does not exist is skipped and its value dropped.
void PICTURE::setRevealLayerOpacity(float opacity) {
    if (reveal_layer_) reveal_layer_->setOpacity(opacity);
}

void PICTURE::setLensPreviewLayerOpacity(float opacity) {
    if (lens_preview_layer_) lens_preview_layer_->setOpacity(opacity);
}

void PICTURE::setRegionLayerOpacity(float opacity) {
    if (region_layer_) region_layer_->setOpacity(opacity);
}
