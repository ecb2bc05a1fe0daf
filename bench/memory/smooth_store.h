// The smooth colour the memory programs of bench/memory fill their large
// stores with, tile by tile.
#pragma once

#include <cstdint>

#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

// Every tile of the RGBA8 store (128 x 128 tiles) opened whole and filled:
// opaque, red from x, green from y, blue from x + y. after_row runs after
// each row of tiles. False on a failure, left on the status stack.
template <class AFTER_ROW>
bool fillSmooth(PIX_STORE* store, AFTER_ROW after_row) {
    std::uint32_t rows = 0, columns = 0;
    store->viewTileCounts(&rows, &columns);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            TILE* tile = nullptr;
            store->editWholeTile(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &tile);
            if (statusFailed()) return false;
            std::uint8_t* p = tile->viewPixels();
            for (std::uint32_t j = 0; j < 128; ++j) {
                for (std::uint32_t i = 0; i < 128; ++i, p += 4) {
                    const std::uint32_t x = c * 128 + i, y = r * 128 + j;
                    p[0] = 255;
                    p[1] = static_cast<std::uint8_t>(x >> 6);
                    p[2] = static_cast<std::uint8_t>(y >> 6);
                    p[3] = static_cast<std::uint8_t>((x + y) >> 7);
                }
            }
            store->releaseTile(tile);
            if (statusFailed()) return false;
        }
        after_row();
        if (statusFailed()) return false;
    }
    return true;
}
