// Writers of store pixels into file layouts for our own image writers:
// the direct converters of the file layouts where a pair has one, and for
// the pairs without, a way through RGB with alpha 255 (a grey or CMYK store
// into a colour layout) or through the luminance (a colour or CMYK store
// into grey).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/file_layouts.h"

// The writer of store type into file layout (an engine layout code, 15 to
// 25); null when the pair has no way at all.
FileConvertFn layoutWriterFor(Otype type, Otype layout);

// count store pixels (store_bytes apart) into file pixels (file_bytes
// apart) with the pair's writer; the common pairs as plain loops.
void writeLayoutRow(Otype type, Otype layout, FileConvertFn writer, const std::uint8_t* from,
                    std::uint32_t store_bytes, std::uint8_t* to, std::uint32_t file_bytes, std::uint32_t count);

class FOREIGN_RASTER_FILE;
class PIX_STORE;

// Walks every pixel row of the store a band of one tile row at a time, the
// last band first with bottom_up (and each band's rows then last first):
// row(pixels, r, left, columns) for each tile's share of the band's r-th row
// (columns store pixels from column left), then band(top, rows) once the
// band is whole (top the band's first image row). The store is opened and
// closed; a failure, of the calls too, ends the walk and leaves the store
// closed on a clean-up level. Answers whether the walk went through.
using StoreRowFn = std::function<void(const std::uint8_t* pixels, std::uint32_t r, std::uint32_t left,
                                      std::uint32_t columns)>;
using StoreBandFn = std::function<void(std::uint32_t top, std::uint32_t rows)>;
bool walkStoreBands(PIX_STORE* store, bool bottom_up, const StoreRowFn& row, const StoreBandFn& band);

// Writes every pixel of the store as rows of file pixels of the layout
// (file_bytes each) into the file from offset on, the last image row first
// with bottom_up: a band of one tile row at a time. The store is opened and
// closed. Returns the offset after the last row written. A pair without a
// writer: -3705 at location; out of memory: 1 at location.
std::int64_t writeStoreRows(FOREIGN_RASTER_FILE* file, PIX_STORE* store, Otype layout, std::uint32_t file_bytes,
                            bool bottom_up, std::int64_t offset, const char* location);

// A buffer for a band of rows, not cleared: the thread's last one when it is
// large enough, else a new one (null data when out of memory). Buffers of up
// to 8 MiB are kept for the thread's next writer: a new buffer costs a page
// fault every 4 KiB, which every write of a large picture would pay again.
class BAND_BUFFER {
public:
    explicit BAND_BUFFER(std::size_t bytes);
    ~BAND_BUFFER();
    BAND_BUFFER(const BAND_BUFFER&) = delete;
    BAND_BUFFER& operator=(const BAND_BUFFER&) = delete;
    std::uint8_t* data() const noexcept { return buffer_.get(); }

private:
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t bytes_ = 0;
};
