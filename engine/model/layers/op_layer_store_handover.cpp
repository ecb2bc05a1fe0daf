// OP_LAYER: the layer's own store kept across a reload of the picture's
// tree (see op_layer.h).
#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

// The flag is worked out before the fields below are reset: TRUE needs a rendered layer with no
// content change waiting.
void OP_LAYER::releaseOwnStore(PIX_STORE** store, Boolean* up_to_date) noexcept {
    *store = current_store_;
    *up_to_date = rendered_ && !content_changed_ ? TRUE : FALSE;
    current_store_ = nullptr;
    rendered_ = FALSE;
    content_changed_ = FALSE;
}

void OP_LAYER::adoptOwnStore(PIX_STORE* store, Boolean up_to_date) noexcept {
    // Adopting the store already held must not drop it, or the layer would keep a deleted store.
    if (store != current_store_) dropStore();
    current_store_ = store;
    rendered_ = store ? up_to_date : FALSE;
}

void OP_LAYER::discardOwnStore(PIX_STORE* store) noexcept {
    if (!store) return;
    ENGINE_ROUTINE;
    const bool failed = statusFailed();
    // A failure pending on entry gets a level above it, so the clearError calls below drop only
    // the cleanup's own errors.
    if (failed) openLevel();
    SCRATCH_MANAGER* scratch = nullptr;
    if (theSession) theSession->viewScratchManager(&scratch);
    if (statusFailed()) clearError();
    // Off the list before the delete, so the manager keeps no pointer to a freed store.
    if (scratch) scratch->removeTmpStore(store);
    if (statusFailed()) clearError();
    store->freeData();
    if (statusFailed()) clearError();
    delete store;
}
