// The tile walks the picture's replay and its layer composition share.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/store/pix_store.h"

namespace picture_tiles {

// fn(row, column, part) for every tile of the store that the area touches,
// rows outer and columns inner, part the area within the tile; stops at
// the first failure.
template <class FN>
void forEachTile(PIX_STORE* store, const BBOX& area, FN fn) {
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(area, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            BBOX tile_box;
            store->viewTileBBox(r, c, &tile_box);
            fn(r, c, area.clippedTo(tile_box));
            if (statusFailed()) return;
        }
    }
}

// A tile opened by open (viewTile, editTile...) of the store, handed to
// use and released, also after a failure.
template <class OPEN, class USE>
void withTile(PIX_STORE* store, OPEN open, std::int32_t row, std::int32_t column, USE use) {
    TILE* tile = nullptr;
    (store->*open)(row, column, &tile);
    if (statusFailed()) return;
    use(tile);
    if (statusFailed()) store->releaseTileAfterFailure(tile);
    else store->releaseTile(tile);
}

}  // namespace picture_tiles
