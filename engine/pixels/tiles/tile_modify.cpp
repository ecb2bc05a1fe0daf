// Image calculations: a tile computed pixel by pixel from the pixels at the
// same store positions in one, two or three source stores (pixModifyTable),
// and a tile's pixels composited into a buffer kept at another reduction
// factor.
#include <algorithm>

#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/tiles/tile.h"

namespace {

using u8 = std::uint8_t;

constexpr const char* LOC_MODIFY = "TILE::modifyPixels( long, void*, long, PIX_STORE*, PIX_STORE*, PIX_STORE* )";
constexpr const char* LOC_MODIFY_TO_BUFFER =
    "TILE::_modifyPixelsToBuffer( const BBOX&,long,char*,long,char*,long,const BBOX& )";

std::int64_t floorDiv(std::int64_t n, std::int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
std::int64_t ceilDiv(std::int64_t n, std::int64_t d) { return n >= 0 ? (n + d - 1) / d : -(-n / d); }

bool readsParameters(std::int32_t mode) { return mode == 0 || mode == 1 || mode == 2 || mode == 5 || mode == 9; }

}  // namespace

void TILE::modifyPixels(std::int32_t mode, const void* params, std::intptr_t value, PIX_STORE* first,
                        PIX_STORE* second, PIX_STORE* third) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_MODIFY)) return;
    PIX_STORE* const stores[3] = {first, second, third};
    const int count = third ? 3 : second ? 2 : first ? 1 : 0;
    // Everything the walk needs is checked before any pixel changes.
    const ModifyRoutine routine = modifyRoutineOf(pixel_type_, mode);
    bool supported = routine && count > 0 && modifySourcesOf(mode) <= count && (second || !third) &&
                     (!readsParameters(mode) || params) && (mode != 9 || value != 0);
    for (int k = 0; supported && k < count; ++k) {
        const PIX_STORE* store = stores[k];
        supported = store->isSet() && store->pixelType() == pixel_type_ &&
                    store->scaleFactor() == static_cast<std::uint32_t>(scale_);
        if (supported && pix_store_) {
            BBOX ours, theirs;
            pix_store_->viewBBox(&ours);
            store->viewBBox(&theirs);
            std::uint32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
            pix_store_->viewTileSize(&w1, &h1);
            store->viewTileSize(&w2, &h2);
            // A source on the same grid that covers this store: a larger
            // source gives the pixels at the same positions.
            supported = theirs.left <= ours.left && theirs.top <= ours.top && theirs.right >= ours.right &&
                        theirs.bottom >= ours.bottom && w1 == w2 && h1 == h2;
        }
    }
    if (!supported) {
        reportError(TILE_OUTSIDE, MSG_TILE_MODE_NOT_SUPPORTED, LOC_MODIFY);
        return;
    }
    if (modifyDivides(mode) && static_cast<const MODIFY_PARAMETERS*>(params)->first == 0.0f) {
        reportError(TILE_DIVISION_BY_ZERO, MSG_TILE_DIVISION_BY_ZERO, LOC_MODIFY);
        return;
    }
    modify_routine_ = routine;

    // Every pixel of a clip from the tiles of the sources that cover it.
    TILE* tiles[3] = {nullptr, nullptr, nullptr};
    const auto apply = [&](const BBOX& clip) {
        SPAN mine, theirs[3];
        if (!spanOf(clip, SPANNED, &mine)) return;
        std::int32_t rows = mine.rows, columns = mine.columns;
        for (int k = 0; k < count; ++k) {
            if (!tiles[k]->spanOf(clip, SPANNED, &theirs[k])) return;
            rows = std::min(rows, theirs[k].rows);
            columns = std::min(columns, theirs[k].columns);
        }
        for (std::int32_t r = 0; r < rows; ++r) {
            const u8* s[3] = {nullptr, nullptr, nullptr};
            std::ptrdiff_t step[3] = {0, 0, 0};
            for (int k = 0; k < count; ++k) {
                s[k] = theirs[k].first + r * tiles[k]->row_bytes_;
                step[k] = tiles[k]->pixel_bytes_;
            }
            u8* d = mine.first + r * row_bytes_;
            for (std::int32_t i = 0; i < columns; ++i, d += pixel_bytes_) {
                modify_routine_(s[0], s[1], s[2], d, value, params);
                for (int k = 0; k < count; ++k) s[k] += step[k];
            }
        }
    };
    // The tiles of source k that meet the box, each given to inner with the
    // part of the box it covers, and given back.
    const auto eachTile = [&](int k, const BBOX& box, const auto& inner) {
        std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
        stores[k]->viewTileRange(box, &r0, &c0, &r1, &c1);
        for (std::int32_t r = r0; r <= r1 && !statusFailed(); ++r) {
            for (std::int32_t c = c0; c <= c1; ++c) {
                stores[k]->viewTile(r, c, &tiles[k]);
                if (statusFailed()) return;
                BBOX meet;
                tiles[k]->bbox_.intersect(box, meet);
                inner(meet);
                giveBack(stores[k], tiles[k]);
                tiles[k] = nullptr;
                if (statusFailed()) return;
            }
        }
    };
    eachTile(0, bbox_, [&](const BBOX& one) {
        if (count == 1) return apply(one);
        eachTile(1, one, [&](const BBOX& two) {
            if (count == 2) return apply(two);
            eachTile(2, two, apply);
        });
    });
}

void TILE::modifyPixelsToBuffer(Otype buffer_type, const BBOX& box, u8* buffer, const BBOX& area,
                                std::int32_t value, std::int32_t buffer_scale, Boolean blend) {
    ENGINE_ROUTINE;
    if (buffer_type < 0 || buffer_type > HSVA8) return;
    kernels_ = kernelPairOf(pixel_type_, buffer_type, blend ? OP_BLEND_OPACITY : OP_OVER_OPACITY);
    _modifyPixelsToBuffer(box, pixBytesPerPixel[buffer_type], buffer, area, value, buffer_scale, blend);
}

void TILE::_modifyPixelsToBuffer(const BBOX& box, std::int32_t buffer_pixel_bytes, u8* buffer, const BBOX& area,
                                 std::int32_t value, std::int32_t buffer_scale, Boolean colour_is_source) {
    ENGINE_ROUTINE;
    const std::int64_t d = buffer_scale, s = scale_;
    if (d < 1 || !(d == s || s == 1 || d == 1)) {
        reportError(TILE_OUTSIDE, MSG_TILE_MODE_NOT_SUPPORTED, LOC_MODIFY_TO_BUFFER);
        return;
    }
    BBOX w;
    area.intersect(box, w);
    w.intersect(bbox_, w);
    if (w.isEmpty() || box.isEmpty() || !buffer || !pixels_ || buffer_pixel_bytes <= 0) return;
    // Buffer pixel (j, i) stands for the store position (box.left + j d,
    // box.top + i d) and takes the tile pixel under it.
    const std::int64_t row_pixels = (std::int64_t{box.right} - box.left + d) / d;
    const std::int64_t rows = (std::int64_t{box.bottom} - box.top + d) / d;
    const std::int64_t j0 = std::max<std::int64_t>(0, ceilDiv(std::int64_t{w.left} - box.left, d));
    const std::int64_t j1 = std::min<std::int64_t>(row_pixels - 1, floorDiv(std::int64_t{w.right} - box.left, d));
    const std::int64_t i0 = std::max<std::int64_t>(0, ceilDiv(std::int64_t{w.top} - box.top, d));
    const std::int64_t i1 = std::min<std::int64_t>(rows - 1, floorDiv(std::int64_t{w.bottom} - box.top, d));
    if (j1 < j0 || i1 < i0) return;
    const auto tileColumn = [&](std::int64_t j) { return (box.left + j * d - bbox_.left) / s; };
    const std::int32_t n = static_cast<std::int32_t>(j1 - j0 + 1);
    for (std::int64_t i = i0; i <= i1; ++i) {
        const u8* t = pixels_ + (box.top + i * d - bbox_.top) / s * row_bytes_;
        u8* b = buffer + (i * row_pixels + j0) * buffer_pixel_bytes;
        if (d % s == 0) {
            // Every d / s-th tile pixel: one block call per row.
            const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(d / s) * pixel_bytes_;
            const u8* from = t + tileColumn(j0) * pixel_bytes_;
            runKernelPair(kernels_, from, b, value, colour_is_source ? from : nullptr, 1, n, 0, buffer_pixel_bytes,
                          0, step, colour_is_source ? step : 0);
            continue;
        }
        // Each tile pixel repeated over the s buffer pixels it covers.
        for (std::int64_t j = j0; j <= j1; ++j, b += buffer_pixel_bytes) {
            const u8* from = t + tileColumn(j) * pixel_bytes_;
            runOnePixel(from, b, value, colour_is_source ? from : nullptr);
        }
    }
}
