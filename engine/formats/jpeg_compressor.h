// JPEG_COMPRESSOR: memory-to-memory JFIF compression of a block of pixels,
// over libjpeg-turbo.
//
// The block is given by setParameters: width x height pixels, rows back to
// back without padding, of one of three colour types:
//   1 grey (one component), 2 RGB (three), 5 CMYK (four);
// with the alpha flag every pixel carries a leading alpha byte, which
// compression skips and decompression writes as 255. So an ARGB pixel is
// alpha, red, green, blue, and an alpha-plus-grey pixel alpha, grey.
//
// Failures never leave this class as exceptions: libjpeg's errors (and its
// warnings, which mark corrupt or truncated data) are caught with
// setjmp/longjmp inside the C-style routines of jpeg_compressor.cpp, where no
// C++ object lives between the jump and its target. A failed compress or
// decompress answers FALSE and keeps the reason in viewMessage():
//   - a checked parameter: its name + "'s value is incorect." or
//     " is invalid pointer." ("quality", "compressed_size_ptr",
//     "JPEG_COMPRESSOR::expanded_width", "JPEG_COMPRESSOR::expanded_height",
//     "JPEG_COMPRESSOR::src_buf_ptr", "JPEG_COMPRESSOR::des_buf_ptr",
//     "JPEG_COMPRESSOR::pix_type", "src_buff_ptr", "des_buff_ptr",
//     "src_buf_size");
//   - a stream that is not the expected block: "Failed in get_image_info";
//   - anything libjpeg reports: libjpeg's own text.
//
// A compressed size of 0 means the output did not fit the destination: no
// failure, the caller keeps the block uncompressed.
//
// Concurrency: one process-wide mutex serialises every compression and
// decompression (taken inside compress and decompress); the engine has no
// other lock. Parameters belong to the instance.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_types.h"

class JPEG_COMPRESSOR {
public:
    static constexpr std::int32_t GREY = 1;
    static constexpr std::int32_t RGB = 2;
    static constexpr std::int32_t CMYK = 5;
    // The quality range of compress; libjpeg's own scale ends at 100.
    static constexpr std::int16_t QUALITY_MIN = 2;
    static constexpr std::int16_t QUALITY_MAX = 128;
    // A stream of this many bytes or fewer is refused before libjpeg sees it.
    static constexpr std::int64_t SOURCE_SIZE_MIN = 21;

    JPEG_COMPRESSOR() = default;
    ~JPEG_COMPRESSOR() = default;
    JPEG_COMPRESSOR(const JPEG_COMPRESSOR&) = delete;
    JPEG_COMPRESSOR& operator=(const JPEG_COMPRESSOR&) = delete;

    // The block: its size, the JFIF density (dots per inch, kept in 1..65535),
    // the pixels to compress (or null when decompressing), the destination
    // and its size in bytes, the colour type and the alpha flag.
    void setParameters(std::int32_t width, std::int32_t height, std::int32_t x_density, std::int32_t y_density,
                       const std::uint8_t* source, std::uint8_t* destination, std::int64_t destination_size,
                       std::int32_t pix_type, Boolean alpha) noexcept;

    // Rows through the caller instead of the buffers: with a reader,
    // compress takes row y of the block from reader(context, y, scratch),
    // which answers the row's pixels (in the block's layout), filled into
    // scratch or anywhere else; with a writer, decompress hands each decoded
    // row to writer(context, y, pixels) instead of writing the destination
    // (which may then be null). Nulls: the buffers.
    using ROW_READER = const std::uint8_t* (*)(void* context, std::int32_t y, std::uint8_t* scratch);
    using ROW_WRITER = void (*)(void* context, std::int32_t y, const std::uint8_t* pixels);
    void setRowAccess(ROW_READER reader, ROW_WRITER writer, void* context) noexcept;

    // Compresses the block into the destination at quality 2..128 (above 100
    // taken as 100) with libjpeg's defaults otherwise (4:2:0 chroma for
    // colour). *compressed_size: the JFIF bytes written, 0 when they did not
    // fit, -1 after a failure of the block's parameters or of libjpeg.
    Boolean compress(std::int16_t quality, std::int64_t* compressed_size);

    // Decompresses source_size bytes of JFIF data into the destination. The
    // stream must hold exactly the block of setParameters (width, height and
    // the colour type's component count; the alpha flag is the one given
    // here); its pixels must fit the destination size. Bytes after the end
    // of the stream are ignored.
    Boolean decompress(const std::uint8_t* source, std::uint8_t* destination, std::int64_t source_size,
                       Boolean alpha);

    // The reason of the last failure ("" after a success).
    const char* viewMessage() const noexcept { return message_.c_str(); }
    // Bytes per pixel of a colour type with or without the alpha byte (0 for
    // an unknown type).
    static std::int32_t bytesPerPixel(std::int32_t pix_type, Boolean alpha) noexcept;
    // The process-wide lock that compress and decompress hold.
    static std::mutex& processLock() noexcept;

private:
    Boolean fail(const char* name, const char* what);
    // One row of up to four components for the routines that repack rows.
    Boolean makeRow(std::vector<std::uint8_t>* row);

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t x_density_ = 72;
    std::int32_t y_density_ = 72;
    const std::uint8_t* source_ = nullptr;
    std::uint8_t* destination_ = nullptr;
    std::int64_t destination_size_ = 0;
    std::int32_t pix_type_ = 0;
    Boolean alpha_ = FALSE;
    ROW_READER reader_ = nullptr;
    ROW_WRITER writer_ = nullptr;
    void* context_ = nullptr;
    std::string message_;
};
