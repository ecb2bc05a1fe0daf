// SHRINK_OP: the contract step of the size operation.
#include "engine/model/ops/shrink_op.h"

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/masks/pix_map.h"

void SHRINK_OP::__perform(PIX_MAP* map) {
    ENGINE_ROUTINE;
    map->shrinkBy(amount_);
    if (statusFailed()) return;
    map->condense();
}
