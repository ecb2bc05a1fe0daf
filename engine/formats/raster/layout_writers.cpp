// Store pixels into file layouts, with the ways through RGB and grey.
#include "engine/formats/raster/layout_writers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/store/foreign_raster_file.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

using u8 = std::uint8_t;

// The file layout is a template argument, so each instance has the plain two-pointer shape that
// layoutWriterFor returns. The pixel's first byte is not read: {128, 90} becomes {255, 90, 90,
// 90}, so a half transparent grey is written with full alpha. The table is indexed without a
// support check, so add an instance only for layouts that have an RGBA8 converter.
template <int Layout>
void greyThroughRgb(const u8* s, u8* p) {
    const u8 rgba[4] = {255, s[1], s[1], s[1]};
    pixToFileTable[pixToFileIndex(RGBA8, static_cast<Otype>(Layout))](rgba, p);
}

// The four inks start at s[1] and the colours go to rgba + 1, which leaves the 255 in front as the
// alpha handed to the RGBA8 converter.
template <int Layout>
void cmykThroughRgb(const u8* s, u8* p) {
    u8 rgba[4] = {255, 0, 0, 0};
    cmykToRgbStraight(s[1], s[2], s[3], s[4], rgba + 1);
    pixToFileTable[pixToFileIndex(RGBA8, static_cast<Otype>(Layout))](rgba, p);
}

void rgbaToGreyFile(const u8* s, u8* p) { rgbaToGray(s, p); }

// The common rows as loops the compiler turns into byte shuffles; on x86-64
// these need SSSE3, so they are built for AVX2 and SSSE3 besides the base
// instruction set, the processor's best chosen when the program loads.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
#define LAYOUT_ROW_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
#else
#define LAYOUT_ROW_CLONES
#endif

// A, R, G, B into B, G, R.
LAYOUT_ROW_CLONES void argbToBgrRow(const u8* __restrict from, u8* __restrict to, std::size_t count) noexcept {
    // __restrict promises that the rows do not overlap, so converting in place is not allowed. At
    // x = 1 the loop reads bytes 4 to 7 and writes bytes 3 to 5.
    for (std::size_t x = 0; x < count; ++x) {
        to[3 * x] = from[4 * x + 3];
        to[3 * x + 1] = from[4 * x + 2];
        to[3 * x + 2] = from[4 * x + 1];
    }
}

// A, R, G, B into R, G, B.
LAYOUT_ROW_CLONES void argbToRgbRow(const u8* __restrict from, u8* __restrict to, std::size_t count) noexcept {
    for (std::size_t x = 0; x < count; ++x) {
        to[3 * x] = from[4 * x + 1];
        to[3 * x + 1] = from[4 * x + 2];
        to[3 * x + 2] = from[4 * x + 3];
    }
}

// A, R, G, B into B, G, R, A, answering whether every pixel was opaque
// (the others are written again through the unpremultiplying writer).
LAYOUT_ROW_CLONES bool argbToBgraRow(const u8* __restrict from, u8* __restrict to, std::size_t count) noexcept {
    // Only 255 has all eight bits set, so one alpha of 254 clears the lowest bit for good and the
    // answer is false. The AND keeps a branch out of the loop; an empty row answers true.
    unsigned all = 255;
    for (std::size_t x = 0; x < count; ++x) {
        to[4 * x] = from[4 * x + 3];
        to[4 * x + 1] = from[4 * x + 2];
        to[4 * x + 2] = from[4 * x + 1];
        to[4 * x + 3] = from[4 * x];
        all &= from[4 * x];
    }
    return all == 255;
}

void cmykaToGreyFile(const u8* s, u8* p) {
    u8 rgba[4] = {255, 0, 0, 0};
    cmykToRgbStraight(s[1], s[2], s[3], s[4], rgba + 1);
    rgbaToGray(rgba, p);
}

}  // namespace

// A direct converter wins; the detours below serve only pairs without one. Null must be caught by
// the caller, as writeStoreRows does, because writeLayoutRow calls the writer unchecked.
FileConvertFn layoutWriterFor(Otype type, Otype layout) {
    if (pixToFileSupported(type, layout)) return pixToFileConverter(type, layout);
    if (type == GRAYA8) {
        switch (layout) {
            case FILE_RGBA32: return &greyThroughRgb<FILE_RGBA32>;
            case FILE_BGR24: return &greyThroughRgb<FILE_BGR24>;
            case FILE_RGB24: return &greyThroughRgb<FILE_RGB24>;
            case FILE_RGB555: return &greyThroughRgb<FILE_RGB555>;
            default: return nullptr;
        }
    }
    // CMYK has no detour into BGR24 or RGB555: without a direct converter those pairs end in null.
    if (type == CMYKA8) {
        switch (layout) {
            case FILE_RGBA32: return &cmykThroughRgb<FILE_RGBA32>;
            case FILE_RGB24: return &cmykThroughRgb<FILE_RGB24>;
            case FILE_GRAY8: return &cmykaToGreyFile;
            default: return nullptr;
        }
    }
    if (type == RGBA8 && layout == FILE_GRAY8) return &rgbaToGreyFile;
    return nullptr;
}

// The shortcuts copy bytes at fixed steps, so each also requires the matching strides; other
// strides take the general loop at the end.
void writeLayoutRow(Otype type, Otype layout, FileConvertFn writer, const std::uint8_t* from,
                    std::uint32_t store_bytes, std::uint8_t* to, std::uint32_t file_bytes, std::uint32_t count) {
    if (type == RGBA8 && layout == FILE_BGR24 && store_bytes == 4 && file_bytes == 3) {
        argbToBgrRow(from, to, count);
        return;
    }
    if (type == RGBA8 && layout == FILE_RGB24 && store_bytes == 4 && file_bytes == 3) {
        argbToRgbRow(from, to, count);
        return;
    }
    if (type == RGBA8 && layout == FILE_RGBA32 && store_bytes == 4 && file_bytes == 4) {
        // Opaque pixels need no unpremultiplying: B, G, R, A straight.
        if (argbToBgraRow(from, to, count)) return;
        // The row helper advanced only its own copies of the pointers, so both still stand at the
        // row's start. With alphas 255, 128, 255 only the middle pixel is written again, from the
        // unchanged source.
        for (std::uint32_t x = 0; x < count; ++x, from += 4, to += 4) {
            if (from[0] != 255) writer(from, to);
        }
        return;
    }
    if (type == GRAYA8 && layout == FILE_GRAY8 && store_bytes == 2 && file_bytes == 1) {
        for (std::uint32_t x = 0; x < count; ++x, from += 2, ++to) *to = from[1];
        return;
    }
    for (std::uint32_t x = 0; x < count; ++x, from += store_bytes, to += file_bytes) writer(from, to);
}

namespace {

// The band buffer given back by the thread's last writer, kept while it is
// at most BAND_BUFFER_KEPT bytes.
constexpr std::size_t BAND_BUFFER_KEPT = std::size_t{8} << 20;
// One buffer for each thread needs no lock. A second BAND_BUFFER alive on the same thread finds
// this empty and allocates its own.
thread_local std::unique_ptr<std::uint8_t[]> keptBand;
// Means something only while keptBand is set: taking the buffer over leaves the old number here,
// so keptBand is tested first.
thread_local std::size_t keptBandBytes = 0;

}  // namespace

// On reuse bytes_ takes the real capacity, not the size asked for: a kept 6 MiB buffer serving a 2
// MiB request is still counted as 6 MiB when given back.
BAND_BUFFER::BAND_BUFFER(std::size_t bytes) {
    if (keptBand && keptBandBytes >= bytes) {
        buffer_ = std::move(keptBand);
        bytes_ = keptBandBytes;
        return;
    }
    // The buffer that is too small is freed before the new one is requested, so the two never take
    // up memory together.
    keptBand.reset();
    keptBandBytes = 0;
    buffer_.reset(new (std::nothrow) std::uint8_t[bytes]);
    bytes_ = buffer_ ? bytes : 0;
}

// Giving a buffer back frees the one kept before, even if that was larger. Above the limit the
// buffer is simply freed with its owner.
BAND_BUFFER::~BAND_BUFFER() {
    if (buffer_ && bytes_ <= BAND_BUFFER_KEPT) {
        keptBand = std::move(buffer_);
        keptBandBytes = bytes_;
    }
}

bool walkStoreBands(PIX_STORE* store, bool bottom_up, const StoreRowFn& row, const StoreBandFn& band) {
    ENGINE_ROUTINE;
    store->open(TRUE);
    if (statusFailed()) return false;
    std::uint32_t width = 0, height = 0, tile_width = 0, tile_height = 0;
    store->viewSize(&width, &height);
    store->viewTileSize(&tile_width, &tile_height);
    // Rounds up, so a partial tile counts: width 1000 with tiles of 256 gives 4 columns, the last
    // 232 wide. A tile size of zero gives no tiles instead of a division by zero.
    const std::uint32_t across = tile_width ? (width + tile_width - 1) / tile_width : 0;
    const std::uint32_t down = tile_height ? (height + tile_height - 1) / tile_height : 0;
    for (std::uint32_t k = 0; k < down && !statusFailed(); ++k) {
        // With height 600, tiles of 256 and bottom_up, the first band is tile row 2: top 512, 88
        // rows. Its r = 0 is then source row 87, image row 599.
        const std::uint32_t tile_row = bottom_up ? down - 1 - k : k;
        const std::uint32_t top = tile_row * tile_height;
        const std::uint32_t rows = std::min(tile_height, height - top);
        for (std::uint32_t column = 0; column < across; ++column) {
            const std::uint32_t left = column * tile_width;
            const std::uint32_t columns = std::min(tile_width, width - left);
            TILE* tile = nullptr;
            store->viewTile(static_cast<std::int32_t>(tile_row), static_cast<std::int32_t>(column), &tile);
            if (statusFailed()) break;
            const std::uint8_t* pixels = tile->viewPixels();
            const std::ptrdiff_t row_bytes = tile->viewRowBytes();
            for (std::uint32_t r = 0; r < rows && !statusFailed(); ++r) {
                const std::uint32_t source_row = bottom_up ? rows - 1 - r : r;
                row(pixels + row_bytes * source_row, r, left, columns);
            }
            // The tile is released before the status is looked at, so a failure in the row
            // callback does not leave it held. The pixels are not valid for the callback to keep.
            store->releaseTile(tile);
            if (statusFailed()) break;
        }
        // A band with a tile missing is never handed to the band callback.
        if (statusFailed()) break;
        band(top, rows);
    }
    // Taken before the clean-up level is opened and the store closed, so the answer speaks of the
    // walk alone.
    const bool failed = statusFailed();
    if (failed) openLevel();
    store->close(TRUE);
    return !failed;
}

std::int64_t writeStoreRows(FOREIGN_RASTER_FILE* file, PIX_STORE* store, Otype layout, std::uint32_t file_bytes,
                            bool bottom_up, std::int64_t offset, const char* location) {
    ENGINE_ROUTINE;
    std::uint32_t width = 0, height = 0, tile_width = 0, tile_height = 0;
    store->viewSize(&width, &height);
    store->viewTileSize(&tile_width, &tile_height);
    const Otype type = store->pixelType();
    const FileConvertFn writer = layoutWriterFor(type, layout);
    // Types from 26 on are not looked up in the table; their size of 0 is refused just below.
    const std::uint32_t store_bytes = type < 26 ? static_cast<std::uint32_t>(pixBytesPerPixel[type]) : 0;
    if (!writer || tile_width == 0 || tile_height == 0 || store_bytes == 0) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, location);
        return offset;
    }
    const std::size_t band_row = std::size_t{width} * file_bytes;
    // Sized for a full tile row; the extra byte keeps the request above zero for an empty width.
    // Width 1000, 3 file bytes and tiles 256 high ask for 768,001 bytes.
    BAND_BUFFER band(band_row * tile_height + 1);
    if (!band.data()) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return offset;
    }
    std::int64_t at = offset;
    walkStoreBands(
        store, bottom_up,
        [&](const std::uint8_t* pixels, std::uint32_t r, std::uint32_t left, std::uint32_t columns) {
            // Tiles arrive one after another, so each share goes to its own place in the band:
            // with rows of 3000 bytes and 3 file bytes, r = 2 and left = 256 start at byte 6768.
            writeLayoutRow(type, layout, writer, pixels, store_bytes, band.data() + band_row * r + std::size_t{left} * file_bytes,
                           file_bytes, columns);
        },
        [&](std::uint32_t, std::uint32_t rows) {
            // Only the rows filled are written, so a short band adds nothing left over from an
            // earlier one. Each write starts at the offset the one before returned, which makes
            // the walk's order the file's order.
            at = file->write(reinterpret_cast<const char*>(band.data()), static_cast<std::int64_t>(band_row * rows), at);
        });
    return at;
}
