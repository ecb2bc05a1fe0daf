/*
 * Clears the candidate bits of a row whose pixels fail the subclass's test. attachRow runs the
 * subclass's preparation and takes the pixels from the tile, filterBits tests them, and detachRow
 * gives them back; filterRow chains the three. They share row_cursor_ and attached_start_, so one
 * row is attached at a time and filterBits needs a successful attachRow before it. RGBA8 pixels
 * are read in place, and other types are converted one by one.
 */
#include "engine/pixels/kernels/filter.h"

#include <new>

#include "engine/pixels/tiles/bit_array.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_FILTER = "FILTER::FILTER( Otype pixel_type )";

}  // namespace

FILTER::FILTER(Otype pixel_type) : PERS_OBJECT(ImplConstr::detached(0, 4, 4)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    pixel_type_ = pixel_type;
    // An unlisted type code gets 0 channels instead of reading past the table.
    const bool known = pixel_type >= 0 && pixel_type < static_cast<Otype>(std::size(pixChannelCount));
    const std::int32_t channels = known ? pixChannelCount[pixel_type] : 0;
    // The colour channels: all but the alpha in front (a grey pixel has none).
    color_channels_ = pixel_type == GRAY8 ? channels : (channels > 0 ? channels - 1 : 0);
    pixel_cursor_ = new (std::nothrow) SCAN_PIXEL(pixel_type, nullptr);
    row_cursor_ = new (std::nothrow) SCAN_PIX_ROW(pixel_type, 0, nullptr);
    if (!pixel_cursor_ || !row_cursor_ || statusFailed()) {
        // Any earlier error is dropped first, so a failure of either cursor is reported as out of
        // memory. Both pointers end up null, which makes attachRow refuse later.
        if (statusFailed()) clearError();
        delete pixel_cursor_;
        delete row_cursor_;
        pixel_cursor_ = nullptr;
        row_cursor_ = nullptr;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FILTER);
    }
}

FILTER::~FILTER() {
    delete pixel_cursor_;
    delete row_cursor_;
}

// Refuses every pixel, so a subclass has to override it to keep any candidate.
Boolean FILTER::passes(const std::int32_t*) { return FALSE; }

void FILTER::_initForFiltering() { reportInvalidInvocation("FILTER::_initForFiltering( )"); }

void FILTER::filterRow(PERS_BIT_ARRAY* row, TILE* tile, std::int32_t x0, std::int32_t y, std::int32_t start,
                       std::int32_t end) {
    ENGINE_ROUTINE;
    if (!row || end < start) {
        // An empty range still runs the preparation, so its effects and errors do not depend on
        // the range.
        _initForFiltering();
        return;
    }
    if (!attachRow(tile, x0, y, start, end)) return;
    filterBits(row->viewWords(), start, end);
    detachRow(tile);
}

bool FILTER::attachRow(TILE* tile, std::int32_t x0, std::int32_t y, std::int32_t start, std::int32_t end) {
    ENGINE_ROUTINE;
    _initForFiltering();
    if (statusFailed()) return false;
    if (!tile || !row_cursor_ || end < start) return false;
    tile->viewOrigin(&origin_x_, &origin_y_);
    const std::int32_t s = tile->viewScale();
    // Picture coordinates are scaled first and then made relative to the tile: with scale 1, x0
    // 100, start 5 and origin 64, the column is 41. Both ends count, hence the + 1.
    tile->attach(s * (x0 + start) - origin_x_, s * y - origin_y_, static_cast<std::uint32_t>(end - start + 1),
                 row_cursor_);
    if (statusFailed()) return false;
    attached_start_ = start;
    return true;
}

void FILTER::filterBits(std::uint32_t* words, std::int32_t first, std::int32_t last) {
    if (last < first) return;
    if (pixel_type_ == RGBA8) {
        // The tile's bytes as they lie, without a conversion per pixel.
        const std::ptrdiff_t stride = row_cursor_->viewStride();
        // Moves the pointer to bit first: if bits 5..20 are attached, a call from bit 8 starts 3
        // strides in.
        filterRGBA8(words, row_cursor_->pixelAt(0) + (first - attached_start_) * stride, stride, first, last);
        return;
    }
    ENGINE_ROUTINE;
    std::int32_t rgb[4] = {0, 0, 0, 0};
    for (std::int32_t i = first; i <= last; ++i) {
        std::uint32_t& w = words[i >> 5];
        // Bit 0 is the highest bit of a word, so bit 37 is 0x04000000 in word 1.
        const std::uint32_t bit = 0x80000000u >> (i & 31);
        if (!(w & bit)) continue;
        row_cursor_->viewPixelAs(i - attached_start_, RGBA8, rgb);
        // Stops at the first failed read; bits already refused stay cleared and the rest remain
        // candidates.
        if (statusFailed()) {
            openLevel();
            return;
        }
        if (!passes(rgb)) w &= ~bit;
    }
}

void FILTER::detachRow(TILE* tile) {
    if (tile && row_cursor_) tile->detach(row_cursor_);
}

void FILTER::filterRGBA8(std::uint32_t* words, const std::uint8_t* px, std::ptrdiff_t stride, std::int32_t start,
                         std::int32_t end) {
    std::int32_t rgb[4] = {0, 0, 0, 0};
    for (std::int32_t i = start; i <= end; ++i) {
        std::uint32_t& w = words[i >> 5];
        const std::uint32_t bit = 0x80000000u >> (i & 31);
        // Bits already clear are skipped, so the filter can remove candidates but not add them.
        if (!(w & bit)) continue;
        const std::uint8_t* p = px + (i - start) * stride;
        // Byte 0 is the alpha and is not passed on; the test sees the colour bytes as stored.
        rgb[0] = p[1];
        rgb[1] = p[2];
        rgb[2] = p[3];
        if (!passes(rgb)) w &= ~bit;
    }
}
