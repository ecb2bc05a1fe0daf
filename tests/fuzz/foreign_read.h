// The fuzz targets of our own uncompressed readers: a file read whole
// through a reader (open, every tile of 64 x 64 pixels in the reader's own
// target type), under lowered image limits so that an input stays small.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/foreign_raster_file.h"
#include "platform/image_io/image_io.h"

namespace fuzz {

inline void lowerImageLimits() { image_io::setLimits({std::uint64_t{1} << 20, 4096}); }

// Reads every tile; failures are left for the caller to take.
inline void readAllTiles(FOREIGN_RASTER_FILE& file) {
    ENGINE_ROUTINE;
    Boolean ok = FALSE;
    file.open(TRUE, &ok);
    if (statusFailed() || !ok) return;
    std::uint32_t w = 0, h = 0;
    file.viewSize(&w, &h);
    const Otype type = foreignTargetType(file.viewColorKind());
    file.setTargetType(type);
    std::uint32_t across = 0, down = 0;
    file.setTiling(64, 64, &across, &down);
    std::vector<char> tile(std::size_t{64} * 64 * static_cast<std::size_t>(pixBytesPerPixel[type]));
    Boolean last = FALSE;
    for (std::uint32_t t = 0; t < across * down && !statusFailed(); ++t) {
        if (t == 0) file.viewFirst(tile.data(), &last);
        else file.viewNext(tile.data(), &last);
    }
    if (statusFailed()) openLevel();
    file.close();
}

}  // namespace fuzz
