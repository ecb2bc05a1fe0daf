// PNG_WRITER: a store (whole, or cut to the current picture's selection)
// written as an 8-bit RGBA PNG file, not interlaced, with libpng's default
// compression and filters; and exportPng, the writing step of the PNG
// format's export.
//
// The writer streams the area's rows, band by band, into the encoder (ARGB
// pixels become red, green, blue, alpha; the alpha byte unchanged), writing
// the file under a temporary name and renaming it over the target only when
// complete: a failure never leaves a file, nor a damaged one in place of an
// old file.
//
// exportPng reports, at "PNG_RASTER_FILE::create":
//   -3 "Invalid invocation of the method": an empty area (a selection wholly
//      outside the store) or a store type other than 1, 12 or 13;
//   -1512 "File error: <reason>": the file could not be written, or libpng
//      failed (its message is the reason);
//   the store's own failures while reading.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/core/engine_types.h"
#include "platform/image_io/image_io.h"

class PIX_STORE;

class PNG_WRITER {
public:
    // Writes the file from the store's rows; bits must be 32.
    PNG_WRITER(PIX_STORE* store, const char* path, std::int32_t bits, Boolean whole);

    // 1 until a failure; the reason of a failure of the library or the file.
    Boolean viewOk() const noexcept { return ok_; }
    const std::string& viewReason() const noexcept { return reason_; }
    std::uint32_t viewWidth() const noexcept { return width_; }
    std::uint32_t viewHeight() const noexcept { return height_; }
    // Whether the failure was an empty area.
    Boolean viewEmpty() const noexcept { return empty_; }

    // Compression for the benchmarks' comparisons (zlib level, filter mask).
    static void setCompression(const image_io::PngOptions& options) noexcept;

private:
    Boolean ok_ = TRUE;
    Boolean empty_ = FALSE;
    std::string reason_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

// Writes the store as a PNG file (the PNG format's export after its checks
// of the store). Failures as above.
void exportPng(PIX_STORE* store, const char* path, Boolean whole);
