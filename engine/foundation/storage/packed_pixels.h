// The pixels of a packed container's page: on disk each pixel keeps its last
// bytes only (colour without alpha), in memory it has one byte more, 255
// first. A page holds rows of w pixels; its stored part is c columns of r
// rows of b bytes each, row after row.
#pragma once

#include <cstdint>

// The stored bytes (in) spread into the page's buffer (out, page_size
// bytes): zeros past the stored columns and rows, so that no byte the buffer
// held before is left in it.
void spreadPackedPage(std::int64_t c, std::int64_t r, std::int64_t b, std::int64_t w, const std::uint8_t* in,
                      std::uint8_t* out, std::int64_t page_size) noexcept;

// The page's stored part (in: its buffer) without the first byte of each
// pixel into out, c * r * b bytes.
void packPage(std::int64_t c, std::int64_t r, std::int64_t b, std::int64_t w, const std::uint8_t* in,
              std::uint8_t* out) noexcept;

// The ways a row of three stored bytes a pixel is spread: the loop the
// compiler vectorises, and byte shuffles written out for SSSE3 and AVX2.
// spreadPackedPage takes the fastest the processor runs.
enum class SPREAD_KERNEL { PLAIN, SSSE3, AVX2 };
bool spreadKernelRuns(SPREAD_KERNEL kernel) noexcept;
// spreadPackedPage with that kernel for rows of three bytes (one the
// processor runs).
void spreadPackedPageWith(SPREAD_KERNEL kernel, std::int64_t c, std::int64_t r, std::int64_t b, std::int64_t w,
                          const std::uint8_t* in, std::uint8_t* out, std::int64_t page_size) noexcept;
