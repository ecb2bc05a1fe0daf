// The picture's side of skipping an op layer (a minimal stand-in: see
// picture.h).
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"

void PICTURE::prepareOpLayerSkip(OP_LAYER* layer) {
    ENGINE_ROUTINE;
    try {
        skip_preparations.emplace_back(layer, layer && layer->isDisabled() ? TRUE : FALSE);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PICTURE::prepareOpLayerSkip( OP_LAYER * )");
    }
}
