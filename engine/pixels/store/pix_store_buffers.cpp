// PIX_STORE: flat pixel buffers of a box, and the application of effects.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/core/engine_host.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/page_runs.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/store_effect.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_VIEW_PIXEL = "PIX_STORE::viewPixelBuffer( Otype, const BBOX&, char **, Boolean )";
constexpr const char* LOC_VIEW_COLOR = "PIX_STORE::viewColorBuffer( Otype, const BBOX&, char **, Boolean )";
constexpr const char* LOC_CREATE_BUFFER = "PIX_STORE::createPixelBuffer( Otype, const BBOX&, char ** )";
constexpr const char* LOC_VIEW_CHAN =
    "PIX_STORE::viewChanBuffer( const int chan, const BBOX&  buffer_bbox,                         char  "
    "**buffer_ptr_ptr, Boolean use_current, int chan_size )";
constexpr const char* LOC_EFFECT = "PIX_STORE::effect( const BBOX&, EFFECT *, long )";
constexpr const char* LOC_BIT_COPY = "PIX_STORE::bitCopyFrom( PIX_STORE*, const BBOX&, const BBOX& )";
constexpr std::uint32_t EFFECT_BUCKET = 4096;

std::int32_t bytesOf(Otype type) noexcept { return type >= 0 && type <= HSVA8 ? pixBytesPerPixel[type] : 0; }


}  // namespace

// Buffer pixels of a box at a scale: rows of (right - left + s) / s pixels.
static std::int64_t bufferPixels(const BBOX& box, std::int64_t s) noexcept {
    if (box.isEmpty()) return 0;
    return ((std::int64_t{box.right} - box.left + s) / s) * ((std::int64_t{box.bottom} - box.top + s) / s);
}

void PIX_STORE::openVersion(std::int32_t row, std::int32_t column, Boolean use_current, TILE** tile_ptr) {
    if (use_current) {
        viewTile(row, column, tile_ptr);
    } else {
        viewPreviousTile(row, column, tile_ptr);
    }
}

void expectTileRun(PIX_STORE* store, std::int32_t r, std::int32_t c0, std::int32_t c1) {
    std::uint32_t tile_rows = 0, tile_columns = 0;
    store->viewTileCounts(&tile_rows, &tile_columns);
    const std::int64_t row_first = std::int64_t{r} * tile_columns;
    store->expectPageRun(static_cast<std::int32_t>(row_first + c0), static_cast<std::int32_t>(row_first + c1 + 1));
}

// Each tile of the box writes its part of the buffer.
template <class WRITE>
static void eachTileOf(PIX_STORE* store, const BBOX& box, Boolean use_current, WRITE write) {
    ENGINE_ROUTINE;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(box, &r0, &c0, &r1, &c1);
    // The tiles of a row are pages side by side: a store over a file reads
    // them in one go, and none beyond the box.
    const PAGE_RUN_SCOPE announced{store};
    for (std::int32_t r = r0; r <= r1; ++r) {
        expectTileRun(store, r, c0, c1);
        for (std::int32_t c = c0; c <= c1; ++c) {
            TILE* tile = nullptr;
            if (use_current) {
                store->viewTile(r, c, &tile);
            } else {
                store->viewPreviousTile(r, c, &tile);
            }
            if (statusFailed()) return;
            write(tile);
            if (statusFailed()) return store->releaseTileAfterFailure(tile);
            store->releaseTile(tile);
            if (statusFailed()) return;
        }
    }
}

void PIX_STORE::copyToPixelBuffer(Otype type, const BBOX& box, char* buffer, Boolean use_current) {
    ENGINE_ROUTINE;
    auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
    eachTileOf(this, box, use_current, [&](TILE* tile) { tile->copyToBuffer(type, box, bytes, FALSE); });
}

void PIX_STORE::viewPixelBuffer(Otype type, const BBOX& box, char** buffer, Boolean use_current, Boolean alpha_last) {
    ENGINE_ROUTINE;
    const std::int64_t b = bytesOf(type);
    const std::int64_t size = bufferPixels(box, scale_) * b;
    char* made = new (std::nothrow) char[static_cast<std::size_t>(std::max<std::int64_t>(size, 1))];
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_PIXEL);
        return;
    }
    std::memset(made, 0, static_cast<std::size_t>(std::max<std::int64_t>(size, 1)));
    copyToPixelBuffer(type, box, made, use_current);
    if (statusFailed()) {
        delete[] made;
        return;
    }
    if (alpha_last && b > 1) {
        for (std::int64_t at = 0; at + b <= size; at += b) std::rotate(made + at, made + at + 1, made + at + b);
    }
    *buffer = made;
}

void PIX_STORE::copyToColorBuffer(Otype type, const BBOX& box, char* buffer, Boolean use_current) {
    ENGINE_ROUTINE;
    auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
    eachTileOf(this, box, use_current, [&](TILE* tile) { tile->copyColorToBuffer(type, box, bytes); });
}

void PIX_STORE::viewColorBuffer(Otype type, const BBOX& box, char** buffer, Boolean use_current) {
    ENGINE_ROUTINE;
    const std::int64_t size = bufferPixels(box, scale_) * std::max(bytesOf(type) - 1, 0);
    char* made = new (std::nothrow) char[static_cast<std::size_t>(std::max<std::int64_t>(size, 1))];
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_COLOR);
        return;
    }
    copyToColorBuffer(type, box, made, use_current);
    if (statusFailed()) {
        delete[] made;
        return;
    }
    *buffer = made;
}

void PIX_STORE::createPixelBuffer(Otype type, const BBOX& box, char** buffer) {
    ENGINE_ROUTINE;
    const std::int64_t size = bufferPixels(box, scale_) * bytesOf(type);
    if (size <= 0) {
        *buffer = nullptr;
        return;
    }
    char* made = new (std::nothrow) char[static_cast<std::size_t>(size)];
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE_BUFFER);
        return;
    }
    *buffer = made;
}

void PIX_STORE::freeBuffer(char* buffer) { delete[] buffer; }

void PIX_STORE::putPixelBuffer(Otype type, const BBOX& box, char* buffer, Boolean) {
    ENGINE_ROUTINE;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    viewTileRange(box, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            TILE* tile = nullptr;
            // A tile the copy sets whole needs no zeros in its page.
            if (isTileCoveredBy(r, c, box, type)) {
                editWholeTile(r, c, &tile);
            } else {
                editTile(r, c, &tile);
            }
            if (statusFailed()) return;
            tile->copyFromBuffer(type, box, bytes, FALSE);
            if (statusFailed()) return releaseTileAfterFailure(tile);
            releaseTile(tile);
            if (statusFailed()) return;
        }
    }
}

void PIX_STORE::viewChanBuffer(std::int32_t chan, const BBOX& buffer_bbox, char** buffer, Boolean use_current) {
    ENGINE_ROUTINE;
    const Otype type = pixel_type_;
    const std::int32_t bits = type >= 1 && type <= HSVA8 && chan >= 0 && chan < 5 ? pixChannelBits[type * 5 + chan] : 0;
    const std::int32_t s = (bits + 7) / 8;
    // A channel the type does not have has no samples to hand out.
    if (s == 0) {
        reportError(TILE_OUTSIDE, MSG_TILE_CHANNEL_OUTSIDE, LOC_VIEW_CHAN);
        return;
    }
    const std::int64_t size = bufferPixels(buffer_bbox, scale_) * s;
    char* made = new (std::nothrow) char[static_cast<std::size_t>(std::max<std::int64_t>(size, 1))];
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_CHAN);
        return;
    }
    auto* bytes = reinterpret_cast<std::uint8_t*>(made);
    eachTileOf(this, buffer_bbox, use_current,
               [&](TILE* tile) { tile->copyChanToBuffer(bytes, buffer_bbox, chan, 0, s); });
    if (statusFailed()) {
        delete[] made;
        return;
    }
    *buffer = made;
}

// ---------------------------------------------------------------------------
// Effects

void PIX_STORE::effect(const BBOX& box, PIX_STORE_EFFECT* effect, std::int32_t opacity) {
    ENGINE_ROUTINE;
    opacity_ = 255;
    if (effect->isStoreEffect()) {
        opacity_ = static_cast<std::uint32_t>(opacity);
        effect->initEffect(this, pixel_type_);
        if (statusFailed()) return;
        effect->setAttributes(box, BBOX(), FALSE, FALSE);
        if (statusFailed()) return;
        effect->performOn(this);
        if (statusFailed()) return;
        effect->releaseBuffers();
        return;
    }
    // The vector path: the effect computes the pixels of the box's vectors
    // from the previous version of each tile, which then take them as they
    // are.
    PIX_VEC_LIST* list = new (std::nothrow) PIX_VEC_LIST(EFFECT_BUCKET, pixel_type_);
    PIX_VEC_SOURCE* interp = list && !statusFailed() ? effect->newBoxInterpreter() : nullptr;
    if (!list || !interp || statusFailed()) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EFFECT);
        delete list;
        delete interp;
        return;
    }
    TILE* edited = nullptr;
    TILE* previous = nullptr;
    bool begun = false;
    const auto finish = [&]() {
        ENGINE_ROUTINE;
        openLevel();
        releaseTileAfterFailure(previous);
        releaseTileAfterFailure(edited);
        list->clear();
        if (begun) interp->end();
        delete list;
        delete interp;
    };
    interp->setShapeBox(box);
    if (!statusFailed()) effect->initEffect(this, pixel_type_);
    if (!statusFailed()) effect->setVecSource(interp);
    if (!statusFailed()) list->setPixelType(pixel_type_);
    if (!statusFailed()) interp->begin(TRUE);
    if (statusFailed()) return finish();
    begun = true;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    viewTileRange(box, &r0, &c0, &r1, &c1);
    const auto refill = [&](Boolean* done) {
        list->clear();
        *done = FALSE;
        while (!statusFailed() && list->viewCount() == 0 && !*done) interp->nextVectors(list, done);
    };
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            BBOX tb, region;
            viewTileBBox(r, c, &tb);
            tb.intersect(box, region);
            list->setOrigin(tb.left, tb.top);
            interp->setRegion(region);
            if (statusFailed()) return finish();
            Boolean done = FALSE;
            refill(&done);
            if (statusFailed()) return finish();
            if (list->viewCount() == 0) continue;
            _editTile(r, c, &edited);
            if (!statusFailed()) viewPreviousTile(r, c, &previous);
            if (!statusFailed()) effect->setTile(previous);
            if (statusFailed()) return finish();
            while (list->viewCount() > 0) {
                effect->loadPixelData(list);
                if (!statusFailed()) edited->replacePixels(list, 0, 0, FALSE, FALSE);
                if (statusFailed()) return finish();
                if (done) break;
                refill(&done);
                if (statusFailed()) return finish();
            }
            releaseTile(previous);
            previous = nullptr;
            if (statusFailed()) return finish();
            releaseTile(edited);
            edited = nullptr;
            if (statusFailed()) return finish();
        }
    }
    interp->end();
    begun = false;
    if (statusFailed()) return finish();
    effect->releaseBuffers();
    finish();
}

void PIX_STORE::bitCopyFrom(PIX_STORE* source, const BBOX& source_box, const BBOX& target_box) {
    ENGINE_ROUTINE;
    if (source_box.isEmpty() || target_box.isEmpty() || !isSet()) return;
    const double rx = static_cast<double>(source_box.viewWidth()) / target_box.viewWidth();
    const double ry = static_cast<double>(source_box.viewHeight()) / target_box.viewHeight();
    BBOX source_clip, target_clip;
    BBOX sb;
    source->viewBBox(&sb);
    source_box.intersect(sb, source_clip);
    target_box.intersect(bbox_, target_clip);
    if (source_clip.isEmpty() || target_clip.isEmpty()) return;
    const Otype stype = source->pixel_type_;
    // Grey and CMYK with alpha are read through ARGB.
    const Otype read_type = stype == GRAYA8 || stype == CMYKA8 ? RGBA8 : stype;
    const std::int32_t rb = bytesOf(read_type), b = bytesPerPixel();
    if (ENGINE_HOST* host = engineHost()) host->progressBegin();
    if (statusFailed()) return;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    viewTileRange(target_clip, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1 && !statusFailed(); ++r) {
        if (ENGINE_HOST* host = engineHost()) host->progressReportCount(r - r0, r1 - r0 + 1);
        for (std::int32_t c = c0; c <= c1 && !statusFailed(); ++c) {
            BBOX tb, part;
            viewTileBBox(r, c, &tb);
            tb.intersect(target_clip, part);
            if (part.isEmpty()) continue;
            // The part relative to the target box's corner, mapped: target
            // x takes source trunc(x x ratio + 0.5) (likewise in y).
            const auto mapX = [&](std::int64_t x) {
                return static_cast<std::int32_t>(static_cast<std::int64_t>(x * rx + 0.5) + source_box.left);
            };
            const auto mapY = [&](std::int64_t y) {
                return static_cast<std::int32_t>(static_cast<std::int64_t>(y * ry + 0.5) + source_box.top);
            };
            BBOX want(mapY(part.top - target_box.top), mapX(part.left - target_box.left),
                      mapX(part.right - target_box.left), mapY(part.bottom - target_box.top));
            want.intersect(source_clip, want);
            if (want.isEmpty()) continue;
            // Read from a corner on the source's pixel grid.
            want.left -= want.left % static_cast<std::int32_t>(source->scale_);
            want.top -= want.top % static_cast<std::int32_t>(source->scale_);
            char* pixels = nullptr;
            source->viewPixelBuffer(read_type, want, &pixels, TRUE, FALSE);
            if (statusFailed()) break;
            if (!pixels) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BIT_COPY);
                break;
            }
            TILE* tile = nullptr;
            _editTile(r, c, &tile);
            if (statusFailed()) {
                delete[] pixels;
                break;
            }
            // Each stored pixel of the target takes the source pixel nearest
            // to the image position it stands for, converted to this store's
            // type through a one-pixel buffer. Both stores may keep fewer
            // pixels than image units: the buffer holds the source's stored
            // pixels of the wanted box, the tile this store's.
            const std::int64_t ts = scale_, ss = source->scale_;
            const std::int64_t ww = (std::int64_t{want.right} - want.left + ss) / ss;
            const std::int64_t i0 = (std::int64_t{part.left} - tb.left) / ts, i1 = (std::int64_t{part.right} - tb.left) / ts;
            const std::int64_t j0 = (std::int64_t{part.top} - tb.top) / ts, j1 = (std::int64_t{part.bottom} - tb.top) / ts;
            for (std::int64_t j = j0; j <= j1 && !statusFailed(); ++j) {
                const std::int64_t y = std::max<std::int64_t>(tb.top + j * ts, part.top);
                const std::int64_t sy = std::clamp<std::int64_t>(mapY(y - target_box.top), want.top, want.bottom);
                for (std::int64_t i = i0; i <= i1; ++i) {
                    const std::int64_t x = std::max<std::int64_t>(tb.left + i * ts, part.left);
                    const std::int64_t sx =
                        std::clamp<std::int64_t>(mapX(x - target_box.left), want.left, want.right);
                    const char* s = pixels + (((sy - want.top) / ss) * ww + (sx - want.left) / ss) * rb;
                    if (read_type == pixel_type_) {
                        std::memcpy(tile->viewPixels() + j * tile->viewRowBytes() + i * b, s,
                                    static_cast<std::size_t>(b));
                    } else {
                        const std::int32_t px = static_cast<std::int32_t>(tb.left + i * ts);
                        const std::int32_t py = static_cast<std::int32_t>(tb.top + j * ts);
                        const BBOX one(py, px, px, py);
                        tile->copyFromBuffer(read_type, one, reinterpret_cast<const std::uint8_t*>(s), FALSE);
                        if (statusFailed()) break;
                    }
                }
            }
            delete[] pixels;
            if (statusFailed()) {
                releaseTileAfterFailure(tile);
                break;
            }
            releaseTile(tile);
        }
    }
    if (statusFailed()) return;
    commit();
    if (statusFailed()) return;
    if (ENGINE_HOST* host = engineHost()) host->progressEnd();
}
