// The picture's side of skipping an op layer (see picture.h): the layer
// levels from the skipped layer up no longer hold valid composites, so the
// valid level count falls to the layer's position and the layers above it
// are replayed when they are next shown.
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"

void PICTURE::prepareOpLayerSkip(OP_LAYER* layer) {
    ENGINE_ROUTINE;
    try {
        skip_preparations.emplace_back(layer, layer && layer->isDisabled() ? TRUE : FALSE);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PICTURE::prepareOpLayerSkip( OP_LAYER * )");
        return;
    }
    if (!layer) return;
    const std::int32_t index = viewOpLayerIndex(layer);
    if (statusFailed() || index < 0) return;
    if (index < valid_level_count_) valid_level_count_ = index;
    const std::vector<OP_LAYER*> layers = currentOpLayers();
    for (std::size_t i = static_cast<std::size_t>(index) + 1; i < layers.size(); ++i) layers[i]->markUnrendered();
}
