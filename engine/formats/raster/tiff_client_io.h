// The client I/O that libtiff reads and writes a TIFF_RASTER_FILE through:
// positioned OS_FILE reads and writes at a position of its own, the file's
// size, and the per-handle error handler's state. For the TIFF class's
// sources only.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/formats/raster/tiff_raster_file.h"
#include "engine/foundation/core/os_file.h"

// libtiff allocates at most this much at once for one file.
inline constexpr tmsize_t TIFF_LARGEST_ALLOCATION = tmsize_t{256} << 20;

struct TIFF_RASTER_FILE::IO {
    OS_FILE* file = nullptr;
    std::int64_t position = 0;
    std::int64_t size = 0;
    // Errors name this routine; writing reports -1512, reading -3707.
    const char* location = nullptr;
    bool writing = false;
    // An error was reported (or the file failed): the operation fails.
    bool failed = false;
    // Errors are not reported (closing, and the empty path entry).
    bool quiet = false;
    // While the directory is read: libtiff's errors are kept, not reported;
    // the open fails only when libtiff gives up (with the first reason).
    bool opening = false;
    std::string open_reason;
    // Writes that follow one another are gathered here (from pending_at on)
    // and go to the file in blocks: libtiff writes a strip of a few
    // kilobytes at a time.
    std::vector<char> pending;
    std::int64_t pending_at = 0;
    // Bytes libtiff writes from inside [borrow_begin, borrow_end) stay
    // where they are until the next flush (the caller keeps them) and go
    // out as pieces of one gathered write.
    const char* borrow_begin = nullptr;
    const char* borrow_end = nullptr;
    std::vector<platform::WritePiece> pieces;
    std::int64_t pieces_at = 0, pieces_bytes = 0;
    // The gathered bytes to the file (failed on a write failure).
    void flush();
};

inline constexpr std::size_t TIFF_WRITE_BLOCK = std::size_t{1} << 20;

namespace tiff_io {
// A libtiff handle over the I/O in the mode ("rm", "wl", "wb"); null when
// libtiff refused (its error reported).
TIFF* open(TIFF_RASTER_FILE::IO* io, const char* mode);
}  // namespace tiff_io
