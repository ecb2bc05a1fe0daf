// Buffer transfers: the tile halves of the pixel store's buffer routines,
// moving pixels between a tile and a caller's buffer laid out over a box
// (whole pixels, colour channels alone, first bytes, a full-resolution buffer
// sampled into a reduced tile), and a buffer with the tile's own geometry
// composited over it.
#include <algorithm>
#include <cstring>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/packed_pixels.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/tiles/tile.h"

namespace {

using u8 = std::uint8_t;

constexpr const char* LOC_COPY_FROM_BUFFER = "TILE::copyFromBuffer( Otype, const BBOX&, u_char*, Boolean )";
constexpr const char* LOC_COLOUR_FROM_BUFFER = "TILE::copyColorFromBuffer( Otype, const BBOX&, u_char* )";
constexpr const char* LOC_FIRST_BYTES = "TILE::copyFirstBytesFromBuffer( Otype, const BBOX&, const u_char* )";
constexpr const char* LOC_COMPOSITE_FIRST_BYTES =
    "TILE::compositeFirstBytesFromBuffer( Otype, const BBOX&, const u_char* )";
constexpr const char* LOC_MULTIPLY_FIRST_BYTES =
    "TILE::multiplyFirstBytesFromBuffer( Otype, const BBOX&, const u_char* )";
constexpr const char* LOC_SAMPLE = "TILE::sampleFromBuffer( const u_char*, const BBOX&, long )";
constexpr const char* LOC_COMPOSITE_TILE_BUFFER = "TILE::compositeTileBuffer( Otype, const BBOX&, char* )";

// Whole pixels of a colour-only transfer go through a run on the stack.
constexpr std::int32_t RUN = 256;

// The tile bytes a colour transfer onto the tile's own type asks the memory
// for before it starts.
constexpr std::int32_t PREFETCH_BYTES = 8192;
constexpr std::int32_t CACHE_LINE = 64;

// Bytes per pixel of a buffer type, 0 for a code outside the registry.
std::int32_t bytesOf(Otype type) { return type >= 0 && type <= FILE_RGB555 ? pixBytesPerPixel[type] : 0; }

std::int64_t ceilDiv(std::int64_t n, std::int64_t d) { return n >= 0 ? (n + d - 1) / d : -(-n / d); }

// A buffer of the tile's own type takes or gives the bytes as they are, row
// by row, whatever the kernel tables hold for the type (the working types
// outside them included).
void copyRows(const u8* from, std::ptrdiff_t from_row, u8* to, std::ptrdiff_t to_row, std::int32_t rows,
              std::size_t row_bytes) {
    for (std::int32_t r = 0; r < rows; ++r, from += from_row, to += to_row) std::memcpy(to, from, row_bytes);
}

}  // namespace

void TILE::copyToBuffer(Otype buffer_type, const BBOX& buffer_box, u8* buffer, Boolean use_xor) {
    ENGINE_ROUTINE;
    const std::int32_t bytes = bytesOf(buffer_type);
    SPAN span;
    BUFFER_PLACE place;
    if (bytes == 0 || !buffer || !bufferSpanOf(buffer_box, SPANNED, &span, &place)) return;
    kernels_ = kernelPairOf(pixel_type_, buffer_type, use_xor ? OP_XOR : OP_COPY);
    if (buffer_type == pixel_type_ && !use_xor) {
        return copyRows(span.first, row_bytes_, buffer + place.first * bytes, std::ptrdiff_t{place.row_pixels} * bytes,
                        span.rows, static_cast<std::size_t>(span.columns) * static_cast<std::size_t>(bytes));
    }
    runKernelPair(kernels_, span.first, buffer + place.first * bytes, 0, nullptr, span.rows, span.columns,
                  std::ptrdiff_t{place.row_pixels} * bytes, bytes, row_bytes_, pixel_bytes_);
}

void TILE::copyFromBuffer(Otype buffer_type, const BBOX& buffer_box, const u8* buffer, Boolean use_xor) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_COPY_FROM_BUFFER)) return;
    const std::int32_t bytes = bytesOf(buffer_type);
    SPAN span;
    BUFFER_PLACE place;
    if (bytes == 0 || !buffer || !bufferSpanOf(buffer_box, MEASURED, &span, &place)) return;
    kernels_ = kernelPairOf(buffer_type, pixel_type_, use_xor ? OP_XOR : OP_COPY);
    if (buffer_type == pixel_type_ && !use_xor) {
        return copyRows(buffer + place.first * bytes, std::ptrdiff_t{place.row_pixels} * bytes, span.first, row_bytes_,
                        span.rows, static_cast<std::size_t>(span.columns) * static_cast<std::size_t>(bytes));
    }
    runKernelPair(kernels_, buffer + place.first * bytes, span.first, 0, nullptr, span.rows, span.columns, row_bytes_,
                  pixel_bytes_, std::ptrdiff_t{place.row_pixels} * bytes, bytes);
}

bool TILE::viewAlphaCopyRows(Otype buffer_type, const BBOX& buffer_box, const u8* buffer, const BBOX& alpha_box,
                             BUFFER_ROWS* rows) const noexcept {
    SPAN span, alpha_span;
    BUFFER_PLACE place;
    BBOX alpha_clip;
    alpha_box.intersect(bbox_, alpha_clip);
    // One pass only where the alpha falls on exactly the pixels copied.
    if (!editable_ || !pixels_ || buffer_type != pixel_type_ || pixel_bytes_ != 4 || bytesOf(buffer_type) != 4 ||
        !buffer || !bufferSpanOf(buffer_box, MEASURED, &span, &place) || !spanOf(alpha_clip, MEASURED, &alpha_span) ||
        alpha_span.first != span.first || alpha_span.rows != span.rows || alpha_span.columns != span.columns) {
        return false;
    }
    rows->from = buffer + place.first * 4;
    rows->to = span.first;
    rows->from_row = std::ptrdiff_t{place.row_pixels} * 4;
    rows->to_row = row_bytes_;
    rows->rows = span.rows;
    rows->columns = span.columns;
    return true;
}

void TILE::copyFromBufferWithAlpha(Otype buffer_type, const BBOX& buffer_box, const u8* buffer, const BBOX& alpha_box,
                                   u8 alpha) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_COPY_FROM_BUFFER)) return;
    BUFFER_ROWS rows;
    if (viewAlphaCopyRows(buffer_type, buffer_box, buffer, alpha_box, &rows)) {
        for (std::int32_t r = 0; r < rows.rows; ++r) {
            copyWordsWithFirstByte(rows.from + r * rows.from_row, rows.to + r * rows.to_row, rows.columns, alpha);
        }
        return;
    }
    copyFromBuffer(buffer_type, buffer_box, buffer, FALSE);
    if (!statusFailed()) setFirstBytes(alpha_box, alpha);
}

// The colour-only transfers run through whole pixels of the buffer's type,
// RUN at a time, each at the alpha of its tile pixel: the kernels never see a
// pixel of the wrong size and no byte outside the buffer is touched.
void TILE::copyColorToBuffer(Otype buffer_type, const BBOX& buffer_box, u8* buffer) {
    ENGINE_ROUTINE;
    const std::int32_t bytes = bytesOf(buffer_type), colour_bytes = bytes - 1;
    SPAN span;
    BUFFER_PLACE place;
    if (colour_bytes <= 0 || !buffer || !bufferSpanOf(buffer_box, SPANNED, &span, &place)) return;
    kernels_ = kernelPairOf(pixel_type_, buffer_type, OP_COPY_COLOR);
    if (buffer_type == pixel_type_ && (pixel_type_ == RGBA8 || pixel_type_ == CMYKA8) && pixel_bytes_ == bytes) {
        // Onto its own type the colour copy moves the colour bytes as they
        // are: packed straight into the buffer, no run.
        // A few rows of a tile are too short a run for the processor to
        // fetch ahead by itself: their lines are asked for together first
        // (up to PREFETCH_BYTES; a longer run the processor follows).
        const std::int32_t line_bytes = span.columns * pixel_bytes_;
        std::int32_t asked = 0;
        for (std::int32_t r = 0; r < span.rows && asked < PREFETCH_BYTES; ++r, asked += line_bytes)
            for (std::int32_t at = 0; at < line_bytes; at += CACHE_LINE)
                __builtin_prefetch(span.first + r * row_bytes_ + at);
        for (std::int32_t r = 0; r < span.rows; ++r) {
            const u8* t = span.first + r * row_bytes_;
            u8* b = buffer + (place.first + std::ptrdiff_t{r} * place.row_pixels) * colour_bytes;
            packPage(span.columns, 1, colour_bytes, span.columns, t, b);
        }
        return;
    }
    u8 run[RUN * 5];
    for (std::int32_t r = 0; r < span.rows; ++r) {
        const u8* t = span.first + r * row_bytes_;
        u8* b = buffer + (place.first + std::ptrdiff_t{r} * place.row_pixels) * colour_bytes;
        for (std::int32_t done = 0; done < span.columns; done += RUN) {
            const std::int32_t n = std::min(RUN, span.columns - done);
            const u8* from = t + std::ptrdiff_t{done} * pixel_bytes_;
            std::memset(run, 0, sizeof run);
            for (std::int32_t i = 0; i < n; ++i) run[i * bytes] = from[i * pixel_bytes_];
            runKernelPair(kernels_, from, run, 0, nullptr, 1, n, 0, bytes, 0, pixel_bytes_);
            u8* to = b + std::ptrdiff_t{done} * colour_bytes;
            for (std::int32_t i = 0; i < n; ++i) std::memcpy(to + i * colour_bytes, run + i * bytes + 1, colour_bytes);
        }
    }
}

void TILE::copyColorFromBuffer(Otype buffer_type, const BBOX& buffer_box, const u8* buffer) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_COLOUR_FROM_BUFFER)) return;
    const std::int32_t bytes = bytesOf(buffer_type), colour_bytes = bytes - 1;
    SPAN span;
    BUFFER_PLACE place;
    if (colour_bytes <= 0 || !buffer || !bufferSpanOf(buffer_box, SPANNED, &span, &place)) return;
    kernels_ = kernelPairOf(buffer_type, pixel_type_, OP_COPY_COLOR);
    u8 run[RUN * 5];
    for (std::int32_t r = 0; r < span.rows; ++r) {
        u8* t = span.first + r * row_bytes_;
        const u8* b = buffer + (place.first + std::ptrdiff_t{r} * place.row_pixels) * colour_bytes;
        for (std::int32_t done = 0; done < span.columns; done += RUN) {
            const std::int32_t n = std::min(RUN, span.columns - done);
            u8* to = t + std::ptrdiff_t{done} * pixel_bytes_;
            const u8* from = b + std::ptrdiff_t{done} * colour_bytes;
            for (std::int32_t i = 0; i < n; ++i) {
                run[i * bytes] = to[i * pixel_bytes_];
                std::memcpy(run + i * bytes + 1, from + i * colour_bytes, colour_bytes);
            }
            runKernelPair(kernels_, run, to, 0, nullptr, 1, n, 0, pixel_bytes_, 0, bytes);
        }
    }
}

void TILE::expandToBuffer(Otype buffer_type, const BBOX& buffer_box, u8* buffer) {
    ENGINE_ROUTINE;
    const std::int32_t bytes = bytesOf(buffer_type);
    SPAN span;
    BUFFER_PLACE place;
    if (bytes == 0 || !buffer || !bufferSpanOf(buffer_box, SPANNED, &span, &place)) return;
    for (std::int32_t r = 0; r < span.rows; ++r) {
        const u8* t = span.first + r * row_bytes_;
        u8* b = buffer + (place.first + std::ptrdiff_t{r} * place.row_pixels) * bytes;
        for (std::int32_t i = 0; i < span.columns; ++i, b += bytes) {
            std::memset(b, t[i * pixel_bytes_], static_cast<std::size_t>(bytes));
            b[0] = 255;
        }
    }
}

void TILE::copyFirstBytesFromBuffer(Otype buffer_type, const BBOX& box, const u8* buffer) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_FIRST_BYTES)) return;
    const std::int32_t bytes = bytesOf(buffer_type);
    BBOX clip;
    box.intersect(bbox_, clip);
    SPAN span;
    if (bytes == 0 || !buffer || !spanOf(clip, MEASURED, &span)) return;
    // The buffer has this tile's geometry: rows of width pixels.
    for (std::int32_t r = 0; r < span.rows; ++r) {
        u8* t = span.first + r * row_bytes_;
        const u8* b = buffer + (std::ptrdiff_t{span.row + r} * width_ + span.column) * bytes;
        if (bytes == 1 && pixel_bytes_ == 1) {
            std::memcpy(t, b, static_cast<std::size_t>(span.columns));
            continue;
        }
        for (std::int32_t i = 0; i < span.columns; ++i) t[i * pixel_bytes_] = b[i * bytes];
    }
}

void TILE::compositeFirstBytesFromBuffer(Otype buffer_type, const BBOX& box, const u8* buffer) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_COMPOSITE_FIRST_BYTES)) return;
    const std::int32_t bytes = bytesOf(buffer_type);
    BBOX clip;
    box.intersect(bbox_, clip);
    SPAN span;
    if (bytes == 0 || !buffer || !spanOf(clip, MEASURED, &span)) return;
    for (std::int32_t r = 0; r < span.rows; ++r) {
        u8* t = span.first + r * row_bytes_;
        const u8* b = buffer + (std::ptrdiff_t{span.row + r} * width_ + span.column) * bytes;
        for (std::int32_t i = 0; i < span.columns; ++i) {
            const std::uint32_t v = b[i * bytes], d = t[i * pixel_bytes_];
            t[i * pixel_bytes_] = static_cast<u8>(v + pixarith::div255((255 - v) * d));
        }
    }
}

void TILE::multiplyFirstBytesFromBuffer(Otype buffer_type, const BBOX& box, const u8* buffer) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_MULTIPLY_FIRST_BYTES)) return;
    const std::int32_t bytes = bytesOf(buffer_type);
    BBOX clip;
    box.intersect(bbox_, clip);
    SPAN span;
    if (bytes == 0 || !buffer || !spanOf(clip, MEASURED, &span)) return;
    const std::int32_t pb = pixel_bytes_;
    for (std::int32_t r = 0; r < span.rows; ++r) {
        u8* t = span.first + r * row_bytes_;
        const u8* b = buffer + (std::ptrdiff_t{span.row + r} * width_ + span.column) * bytes;
        for (std::int32_t i = 0; i < span.columns; ++i) {
            t[i * pb] = static_cast<u8>(pixarith::div255r(std::uint32_t{t[i * pb]} * b[i * bytes]));
        }
    }
}

void TILE::sampleFromBuffer(const u8* buffer, const BBOX& buffer_box, std::int32_t factor) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_SAMPLE)) return;
    if (!buffer || !pixels_ || factor < 1 || buffer_box.isEmpty()) return;
    // Stored pixel (i, j) stands for the full-resolution pixel (f (left + i),
    // f (top + j)); the part of that extent the buffer holds is sampled at
    // the multiples of f.
    const std::int64_t f = factor;
    const std::int64_t left = std::max<std::int64_t>(f * bbox_.left, buffer_box.left);
    const std::int64_t top = std::max<std::int64_t>(f * bbox_.top, buffer_box.top);
    const std::int64_t right = std::min<std::int64_t>(f * (std::int64_t{bbox_.left} + width_) - 1, buffer_box.right);
    const std::int64_t bottom =
        std::min<std::int64_t>(f * (std::int64_t{bbox_.top} + height_) - 1, buffer_box.bottom);
    if (right < left || bottom < top) return;
    const std::int64_t buffer_row = (std::int64_t{buffer_box.right} - buffer_box.left + 1) * pixel_bytes_;
    const std::int64_t first_x = ceilDiv(left, f) * f, first_y = ceilDiv(top, f) * f;
    for (std::int64_t y = first_y; y <= bottom; y += f) {
        u8* d = pixels_ + (y / f - bbox_.top) * row_bytes_;
        const u8* s = buffer + (y - buffer_box.top) * buffer_row;
        for (std::int64_t x = first_x; x <= right; x += f) {
            std::memcpy(d + (x / f - bbox_.left) * pixel_bytes_, s + (x - buffer_box.left) * pixel_bytes_,
                        static_cast<std::size_t>(pixel_bytes_));
        }
    }
}

void TILE::compositeTileBuffer(Otype buffer_type, const BBOX& box, const u8* buffer) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_COMPOSITE_TILE_BUFFER)) return;
    const std::int32_t bytes = bytesOf(buffer_type);
    BBOX clip;
    box.intersect(bbox_, clip);
    SPAN span;
    if (bytes == 0 || !buffer || !spanOf(clip, MEASURED, &span)) return;
    kernels_ = kernelPairOf(buffer_type, pixel_type_, OP_OVER);
    const u8* b = buffer + (std::ptrdiff_t{span.row} * width_ + span.column) * bytes;
    runKernelPair(kernels_, b, span.first, 0, nullptr, span.rows, span.columns, row_bytes_, pixel_bytes_,
                  std::ptrdiff_t{width_} * bytes, bytes);
}
