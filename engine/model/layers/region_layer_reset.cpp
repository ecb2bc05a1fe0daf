// REGION_LAYER: the display state set back to that of a new layer (see
// region_layer.h).
#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/region_layer.h"

void REGION_LAYER::resetDisplayState() {
    ENGINE_ROUTINE;
    if (turned_around_) {
        selectRoutines(pixel_type_, OP_MASK_OUT);
        if (statusFailed()) return;
        turned_around_ = FALSE;
    }
    mode_changed_ = FALSE;
    batch_a_ = BBOX();
    batch_b_ = BBOX();
}
