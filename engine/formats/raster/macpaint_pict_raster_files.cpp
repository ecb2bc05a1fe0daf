// MACPAINT_RASTER_FILE, PICT_RASTER_FILE and the export refusal.
#include "engine/formats/raster/macpaint_pict_raster_files.h"

#include <cstring>
#include <new>

#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"

namespace {

constexpr const char* LOC_OPEN = "MACPAINT_RASTER_FILE::open(  )";
constexpr const char* LOC_EXPORT = "CUSTOM_FILE_SELECT::export( VL_PATH *, int, PICTURE * )";
constexpr std::int64_t LARGEST_REST = std::int64_t{1} << 20;

}  // namespace

void reportNoWriter() {
    reportError(CUSTOM_FILE_SELECT_UNSUPPORTED_EXPORT, MSG_CUSTOM_FILE_SELECT_UNSUPPORTED_EXPORT, LOC_EXPORT);
}

// The answer starts as FALSE and turns TRUE only at the end, so every early return means not
// valid.
void MACPAINT_RASTER_FILE::validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean, CustomSelectPtr) {
    ENGINE_ROUTINE;
    *is_frgn_file = FALSE;
    std::int64_t size = 0;
    viewFileSize(&size);
    if (statusFailed()) return;
    const std::int64_t rest = size - MACPAINT_HEADER;
    // A file shorter than the header gives a negative rest, caught here too. The upper limit also
    // bounds the allocation below.
    if (rest < 2 || rest > LARGEST_REST) return;
    std::vector<std::uint8_t> data;
    try {
        data.resize(static_cast<std::size_t>(rest));
        bitmap_.assign(MACPAINT_BITMAP_BYTES, 0);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_OPEN);
        return;
    }
    read(MACPAINT_HEADER, rest, reinterpret_cast<char*>(data.data()));
    if (statusFailed()) return;
    // Requires decode to answer the whole rest. Clearing the bitmap on a mismatch makes viewTile's
    // size test fail, so no partly decoded picture is drawn.
    if (packbits_.decode(data.data(), data.size(), bitmap_.data(), MACPAINT_BITMAP_BYTES) != rest) {
        bitmap_.clear();
        return;
    }
    width_ = MACPAINT_WIDTH;
    height_ = MACPAINT_HEIGHT;
    setFileLayout(9);
    *is_frgn_file = TRUE;
}

void MACPAINT_RASTER_FILE::viewTile(char* tile) {
    ENGINE_ROUTINE;
    if (pixel_type_ != GRAYA8 && pixel_type_ != RGBA8) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, "MACPAINT_RASTER_FILE::viewTile( char * )");
        return;
    }
    const std::size_t tile_bytes = static_cast<std::size_t>(tile_width_) * tile_height_ * store_pixel_bytes_;
    // Clears the pad areas and the alpha bytes as well; fillAlpha must therefore run last, even
    // when no bitmap is drawn.
    std::memset(tile, 0, tile_bytes);
    if (current_tile_ >= 1 && tiles_across_ > 0 && bitmap_.size() == MACPAINT_BITMAP_BYTES) {
        // Tiles count from 1. With 3 tiles of 256 across, tile 5 gives n = 4, so left = 256 and
        // top = 256.
        const std::uint32_t n = static_cast<std::uint32_t>(current_tile_ - 1);
        const std::uint32_t left = n % tiles_across_ * tile_width_, top = n / tiles_across_ * tile_height_;
        for (std::uint32_t r = 0; top + r < height_ && r < tile_height_; ++r) {
            const std::uint8_t* row = bitmap_.data() + static_cast<std::size_t>(top + r) * MACPAINT_ROW_BYTES;
            auto* to = reinterpret_cast<std::uint8_t*>(tile) + static_cast<std::size_t>(r) * tile_row_bytes_;
            for (std::uint32_t x = 0; left + x < width_ && x < tile_width_; ++x, to += store_pixel_bytes_) {
                const std::uint32_t bit = left + x;
                // Bit 10 is in byte 1, shifted right by 7 - 2 = 5. The shift binds tighter than
                // the &, so the mask applies to the shifted byte.
                const std::uint8_t grey = (row[bit >> 3] >> (7 - (bit & 7)) & 1) ? 0 : 255;
                // Skips the alpha byte and fills the rest of the pixel: one byte for grey, three
                // for ARGB.
                std::memset(to + 1, grey, store_pixel_bytes_ - 1);
            }
        }
    }
    fillAlpha(tile);
}
