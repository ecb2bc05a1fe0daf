// The tile loop of the picture run over a format reader in a fuzz target:
// open without feedback, the store type of the file's layout, 64 x 64
// tiles read in order. Images above 2^22 pixels are validated only (the
// fuzzer's time goes to parsing). A reader must end with a picture-sized
// answer or a failure, never a read or write outside its buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/pixels/store/foreign_raster_file.h"
#include "fuzz_support.h"

namespace fuzz {

inline void readAllTiles(FOREIGN_RASTER_FILE* reader) {
    Boolean ok = FALSE;
    reader->open(FALSE, &ok);
    if (statusFailed() || !ok) return;
    std::uint32_t w = 0, h = 0;
    reader->viewSize(&w, &h);
    if (w == 0 || h == 0 || std::uint64_t{w} * h > (std::uint64_t{1} << 22)) {
        reader->close();
        return;
    }
    reader->setPixelType(foreignTargetType(reader->viewFileLayout()));
    std::uint32_t across = 0, down = 0;
    reader->setTileSize(64, 64, &across, &down);
    std::vector<char> tile(64 * 64 * 5);
    Boolean last = FALSE;
    reader->viewFirst(tile.data(), &last);
    while (!statusFailed() && !last) reader->viewNext(tile.data(), &last);
    reader->close();
}

}  // namespace fuzz
