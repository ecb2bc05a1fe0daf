// Helpers of the tile writer tests: a store's pages seen as one picture over
// its tile grid, random premultiplied pixels, lists of rows and single pixels
// that cross the tiles' borders, and the kernel reference applied one pixel at
// a time as the walkers apply the cells.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/tiles/tile.h"
#include "support/kernel_reference.h"
#include "support/memory_pix_store.h"

namespace tiletest {

using u8 = std::uint8_t;

// A random premultiplied pixel of the type: some clear, some opaque.
inline void randomPixel(std::mt19937& random, Otype type, u8* p) {
    const int n = pixBytesPerPixel[type];
    if (type == GRAY8) {
        p[0] = static_cast<u8>(random());
        return;
    }
    const std::uint32_t r = random();
    const int a = r % 5 == 0 ? 0 : r % 5 == 1 ? 255 : static_cast<int>(r >> 8 & 255);
    p[0] = static_cast<u8>(a);
    for (int i = 1; i < n; ++i) p[i] = static_cast<u8>(random() % (a + 1));
}

inline std::vector<u8> randomPixels(std::mt19937& random, Otype type, std::size_t count) {
    std::vector<u8> out(count * static_cast<std::size_t>(pixBytesPerPixel[type]));
    for (std::size_t i = 0; i < count; ++i) randomPixel(random, type, &out[i * pixBytesPerPixel[type]]);
    return out;
}

// The pages of a store as one picture covering its whole tile grid.
struct IMAGE {
    std::int32_t width = 0, height = 0, bytes = 0;
    std::vector<u8> pixels;
    u8* at(std::int32_t x, std::int32_t y) { return &pixels[(std::size_t(y) * width + x) * bytes]; }
    bool contains(std::int64_t x, std::int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// The store's current pages, or their previous versions.
inline IMAGE pictureOf(MEMORY_PIX_STORE& store, bool previous = false) {
    std::uint32_t tw = 0, th = 0, rows = 0, columns = 0;
    store.viewTileSize(&tw, &th);
    store.viewTileCounts(&rows, &columns);
    IMAGE p;
    p.bytes = pixBytesPerPixel[store.pixelType()];
    p.width = static_cast<std::int32_t>(tw * columns);
    p.height = static_cast<std::int32_t>(th * rows);
    p.pixels.resize(std::size_t(p.width) * p.height * p.bytes);
    for (std::uint32_t n = 0; n < rows * columns; ++n) {
        const u8* page = previous ? store.previousBytes(static_cast<std::int32_t>(n))
                                  : store.pageBytes(static_cast<std::int32_t>(n));
        const std::int32_t x0 = static_cast<std::int32_t>(n % columns * tw), y0 = static_cast<std::int32_t>(n / columns * th);
        for (std::uint32_t y = 0; y < th; ++y) {
            std::memcpy(p.at(x0, y0 + static_cast<std::int32_t>(y)), page + std::size_t(y) * tw * p.bytes,
                        std::size_t(tw) * p.bytes);
        }
    }
    return p;
}

// Every page filled with random pixels.
inline void fillStore(MEMORY_PIX_STORE& store, std::mt19937& random) {
    const Otype type = store.pixelType();
    for (std::int32_t n = 0; n < store.pageCount(); ++n) {
        std::uint32_t tw = 0, th = 0;
        store.viewTileSize(&tw, &th);
        const std::vector<u8> bytes = randomPixels(random, type, std::size_t(tw) * th);
        std::memcpy(store.pageBytes(n), bytes.data(), bytes.size());
    }
}

// fn on every tile of the store, opened for editing and given back.
inline void eachEditTile(MEMORY_PIX_STORE& store, const std::function<void(TILE*)>& fn) {
    std::uint32_t rows = 0, columns = 0;
    store.viewTileCounts(&rows, &columns);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            TILE* tile = nullptr;
            store.editTile(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &tile);
            ASSERT_NE(tile, nullptr);
            fn(tile);
            store.releaseTile(tile);
        }
    }
}

// One pixel through the cell the walkers use: the block cell when the table
// has one (unless per_pixel, where the per-pixel cell comes first), by the
// reference typed again; a cell the reference does not cover runs itself.
inline void referencePixel(bool per_pixel, Otype s, Otype d, int op, const u8* S, u8* D, int v, const u8* C) {
    const std::size_t i = pixOpIndex(s, d, op);
    if (C == nullptr) C = S;  // no colour: the source itself, as the kernels take it
    const bool block = per_pixel ? pixOpTable[i] == nullptr && blockOpTable[i] != nullptr : blockOpTable[i] != nullptr;
    if (!block && pixOpTable[i] == nullptr) return;
    if (kernelReference(block, s, d, op, S, D, v, C)) return;
    if (block) {
        blockOpTable[i](S, D, v, C, 1, 1, 0, 0, 0, 0, 0);
    } else {
        pixOpTable[i](S, D, v, C);
    }
}

// A list of the type whose rows and single pixels cross the borders of tiles
// of tile_width x tile_height and reach past the picture (width x height) on
// every side; the pixels random.
inline void fillList(PIX_VEC_LIST& list, std::mt19937& random, std::int32_t width, std::int32_t height,
                     std::int32_t tile_width, std::int32_t tile_height) {
    list.clear();
    Boolean full = FALSE;
    PIX_ROW* row = nullptr;
    PIXEL* pixel = nullptr;
    const std::int32_t tw = tile_width, th = tile_height;
    list.addPixRow(-7, 3, tw + 20, &row, full);              // from left of the picture across a border
    list.addPixRow(tw - 5, th - 1, 2 * tw, &row, full);      // the last row of a tile, across two borders
    list.addPixRow(tw - 5, th, 9, &row, full);               // the first row of the next tile row
    list.addPixRow(width - 10, height - 2, 40, &row, full);  // out past the right edge
    list.addPixRow(5, -3, 12, &row, full);                   // above the picture
    list.addPixRow(3, height + 4, 12, &row, full);           // below it
    list.addPixRow(2, 6, 30, &row, full);                    // overlapping the first row
    list.addPixel(tw, th, &pixel, full);
    list.addPixel(tw - 1, th - 1, &pixel, full);
    list.addPixel(-1, 5, &pixel, full);
    list.addPixel(0, 0, &pixel, full);
    const Otype type = list.viewPixelType();
    const std::size_t used = static_cast<std::size_t>(list.viewBucketBytes()) / pixBytesPerPixel[type] -
                             static_cast<std::size_t>(list.viewBucketFree());
    const std::vector<u8> bytes = randomPixels(random, type, used);
    std::memcpy(list.viewBucket(), bytes.data(), bytes.size());
}

// The list's vectors in order: position, pixel count, data.
inline void eachListPixel(PIX_VEC_LIST& list,
                          const std::function<void(std::int32_t x, std::int32_t y, const u8* pixel)>& fn) {
    PIX_VEC* vector = nullptr;
    Boolean found = FALSE;
    list.viewFirst(&vector, &found);
    while (found) {
        for (std::int32_t i = 0; i < vector->viewCount(); ++i) {
            fn(vector->viewX() + i, vector->viewY(), vector->pixelAt(i));
        }
        list.viewNext(&vector, &found);
    }
}

// Counts and reports the pixels where two pictures differ.
inline int differences(IMAGE& got, IMAGE& want, const char* what) {
    int bad = 0;
    for (std::int32_t y = 0; y < got.height; ++y) {
        for (std::int32_t x = 0; x < got.width; ++x) {
            if (std::memcmp(got.at(x, y), want.at(x, y), static_cast<std::size_t>(got.bytes)) != 0 && ++bad <= 3) {
                std::string g, w;
                for (int i = 0; i < got.bytes; ++i) {
                    g += std::to_string(got.at(x, y)[i]) + " ";
                    w += std::to_string(want.at(x, y)[i]) + " ";
                }
                ADD_FAILURE() << what << " at (" << x << ", " << y << "): got " << g << "want " << w;
            }
        }
    }
    return bad;
}

}  // namespace tiletest
