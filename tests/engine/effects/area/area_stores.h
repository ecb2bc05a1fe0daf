// Stores for the area effect tests, and the pixel-vector road driven by
// hand: every pixel of a store handed to an effect as rows, single pixels or
// columns, tile by tile, as a pass hands them, the vectors' pixels read
// back into a picture.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/effects/effect.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/tiles/tile.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"

namespace area_stores {

using Bytes = std::vector<std::uint8_t>;

// A committed store of w x h pixels of the type in tiles of side x side
// holding the bytes (what an effect reads is the committed version).
inline StorePtr committedStore(std::int32_t w, std::int32_t h, Otype type, const Bytes& bytes, std::uint32_t side) {
    StorePtr store(FAST_RASTER::make("test"));
    store->createBlank(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), type, side, side, 0);
    store->putPixelBuffer(type, BBOX(0, 0, w - 1, h - 1), const_cast<char*>(reinterpret_cast<const char*>(bytes.data())),
                          FALSE);
    store->commit();
    return store;
}

// All w x h pixels of a committed store of the bytes (tiles of side x side)
// after the effect ran over the box through the store's own road.
inline Bytes effectThroughStore(EFFECT& effect, std::int32_t w, std::int32_t h, Otype type, const Bytes& before,
                                const BBOX& box, std::uint32_t side) {
    StorePtr store = committedStore(w, h, type, before, side);
    store->effect(box, &effect, 255);
    return pixelsOf(store.get(), type, BBOX(0, 0, w - 1, h - 1));
}

// Two pictures of w x h pixels of the type, byte for byte (the pictures
// written as the golden images do on a mismatch, under the name).
inline testing::AssertionResult samePixels(const Bytes& got, const Bytes& want, std::int32_t w, std::int32_t h,
                                           Otype type, const std::string& name) {
    const int b = pixBytesPerPixel[type];
    return imagesMatch(GOLDEN_VIEW::of(got.data(), w * b, h, 1), GOLDEN_VIEW::of(want.data(), w * b, h, 1), 0, name);
}

// The store's pixels put back and committed.
inline void resetStore(PIX_STORE* store, std::int32_t w, std::int32_t h, Otype type, const Bytes& bytes) {
    store->putPixelBuffer(type, BBOX(0, 0, w - 1, h - 1), const_cast<char*>(reinterpret_cast<const char*>(bytes.data())),
                          FALSE);
    store->commit();
}

enum class VECTORS { ROWS, PIXELS, COLUMNS };

// The vector road over every pixel of the store (of scale 1, w x h): the
// effect prepared for the store's type, then tile by tile the tile's
// previous version set and its vectors computed (rows of the tile, its
// single pixels, or its columns), their pixels gathered. A failure stops
// the walk (left reported). With source_first the vectors hold the store's
// pixels before the effect computes them (as the picture's road hands
// them), so that pixels an effect leaves keep their source.
inline Bytes throughVectors(EFFECT& effect, PIX_STORE* store, std::int32_t w, std::int32_t h, VECTORS kind,
                            bool source_first = false) {
    const Otype type = store->pixelType();
    const std::int32_t b = pixBytesPerPixel[type];
    Bytes out(static_cast<std::size_t>(w) * h * b, 0);
    effect.initEffect(store, type);
    if (statusFailed()) return out;
    std::uint32_t rows = 0, columns = 0;
    store->viewTileCounts(&rows, &columns);
    PIX_VEC_LIST list(4096, type);
    for (std::int32_t r = 0; r < static_cast<std::int32_t>(rows) && !statusFailed(); ++r) {
        for (std::int32_t c = 0; c < static_cast<std::int32_t>(columns) && !statusFailed(); ++c) {
            BBOX box;
            store->viewTileBBox(r, c, &box);
            box = box.clippedTo(BBOX(0, 0, w - 1, h - 1));
            TILE* tile = nullptr;
            store->viewPreviousTile(r, c, &tile);
            if (statusFailed()) return out;
            effect.setTile(tile);
            list.clear();
            Boolean full = FALSE;
            if (kind == VECTORS::ROWS) {
                for (std::int32_t y = box.top; y <= box.bottom; ++y) {
                    PIX_ROW* row = nullptr;
                    list.addPixRow(box.left, y, box.viewWidth(), &row, full);
                }
            } else if (kind == VECTORS::PIXELS) {
                for (std::int32_t y = box.top; y <= box.bottom; ++y)
                    for (std::int32_t x = box.left; x <= box.right; ++x) {
                        PIXEL* pixel = nullptr;
                        list.addPixel(x, y, &pixel, full);
                    }
            } else {
                for (std::int32_t x = box.left; x <= box.right; ++x) {
                    auto* column = new PIX_COLUMN(PIX_VEC_COLUMN_COPY, type, box.viewHeight(), nullptr, 0);
                    column->setX(x);
                    column->setY(box.top);
                    list.addAtEnd(column);
                }
            }
            PIX_VEC* v = nullptr;
            Boolean found = FALSE;
            if (source_first) {
                const Bytes source = pixelsOf(store, type, BBOX(0, 0, w - 1, h - 1));
                for (list.viewFirst(&v, &found); found && v; list.viewNext(&v, &found)) {
                    const bool column = v->viewKind() == PIX_VEC_COLUMN || v->viewKind() == PIX_VEC_COLUMN_COPY;
                    for (std::int32_t i = 0; i < v->viewCount(); ++i) {
                        const std::int32_t x = v->viewX() + (column ? 0 : i), y = v->viewY() + (column ? i : 0);
                        std::copy_n(source.begin() + (static_cast<std::ptrdiff_t>(y) * w + x) * b, b, v->pixelAt(i));
                    }
                }
            }
            if (!statusFailed()) effect.loadPixelData(&list);
            for (list.viewFirst(&v, &found); found && v && !statusFailed(); list.viewNext(&v, &found)) {
                const bool column = v->viewKind() == PIX_VEC_COLUMN || v->viewKind() == PIX_VEC_COLUMN_COPY;
                for (std::int32_t i = 0; i < v->viewCount(); ++i) {
                    const std::int32_t x = v->viewX() + (column ? 0 : i), y = v->viewY() + (column ? i : 0);
                    std::copy(v->pixelAt(i), v->pixelAt(i) + b, out.begin() + (static_cast<std::ptrdiff_t>(y) * w + x) * b);
                }
            }
            store->releaseTile(tile);
        }
    }
    list.clear();
    effect.releaseBuffers();
    return out;
}

}  // namespace area_stores
