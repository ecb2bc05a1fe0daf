// The tiling of a store from a pattern store.
#include "engine/pixels/store/pix_store_tiling.h"

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/store/pix_store.h"

namespace {
std::int32_t wrap(std::int32_t v, std::int32_t n) noexcept { return ((v % n) + n) % n; }
}  // namespace

void tileStoreFrom(PIX_STORE* store, PIX_STORE* pattern, const LONG_POINT& phase) {
    ENGINE_ROUTINE;
    if (!store || !pattern || !store->isSet() || !pattern->isSet()) return;
    BBOX target, source;
    store->viewBBox(&target);
    pattern->viewBBox(&source);
    const std::int32_t pw = source.right - source.left + 1;
    const std::int32_t ph = source.bottom - source.top + 1;
    if (pw <= 0 || ph <= 0 || target.isEmpty()) return;
    // The first repetition whose top-left corner lies at or before the
    // store's, then one copy of the whole pattern per repetition; the copy
    // clips each to the store.
    const std::int32_t x0 = target.left - wrap(target.left - phase.x, pw);
    const std::int32_t y0 = target.top - wrap(target.top - phase.y, ph);
    for (std::int32_t y = y0; y <= target.bottom; y += ph) {
        for (std::int32_t x = x0; x <= target.right; x += pw) {
            LONG_POINT offset(source.left - x, source.top - y);
            store->copyFrom(pattern, source, offset, -1.0f, -1, -1, 0);
            if (statusFailed()) return;
        }
    }
}
