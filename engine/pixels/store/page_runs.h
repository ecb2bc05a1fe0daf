// Announcing to a store the tiles about to be viewed in order, so that a
// store over a file reads their pages at once and none beside them
// (PIX_STORE::expectPageRun).
#pragma once

#include <cstdint>

#include "engine/pixels/store/pix_store.h"

// The tiles c0 .. c1 of tile row r of the store: the run of their pages
// (side by side in the store) announced.
void expectTileRun(PIX_STORE* store, std::int32_t r, std::int32_t c0, std::int32_t c1);

// Ends the store's announced run when it goes out of scope.
struct PAGE_RUN_SCOPE {
    PIX_STORE* store;
    ~PAGE_RUN_SCOPE() {
        if (store) store->expectPageRun(0, 0);
    }
};
