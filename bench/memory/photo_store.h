// The photograph-like picture of the memory programs of bench/memory: the
// opaque 4096 x 4096 photograph of the benchmarks tiled over the plane, every
// other copy mirrored (no seams), and a store whose pages are made from it on
// first use, so that a picture of any size is made without holding it.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/page.h"
#include "engine/pixels/store/fast_raster.h"
#include "../bench_pictures.h"

// A, R, G, B of the tiled photograph at (x, y).
inline const std::uint8_t* photoPixel(const benchpics::Picture& photo, std::int64_t x, std::int64_t y) {
    constexpr std::int64_t W = benchpics::W, H = benchpics::H;
    const std::int64_t mx = (x / W) % 2 ? W - 1 - x % W : x % W, my = (y / H) % 2 ? H - 1 - y % H : y % H;
    return &photo.argb[std::size_t((my * W + mx) * 4)];
}

// A store whose pages are the tiled photograph, made on first use.
class PhotoStore : public FAST_RASTER {
public:
    explicit PhotoStore(const benchpics::Picture& photo) : photo_(photo) {}
    void readPageBody(PAGE* page) override {
        if (!page->viewBuffer()) {
            if (PAGE_POOL* pool = engineHostPool()) pool->allocate(page, FALSE);
            if (statusFailed()) return;
        }
        std::uint32_t tw = 0, th = 0, rows = 0, columns = 0;
        viewTileSize(&tw, &th);
        viewTileCounts(&rows, &columns);
        const std::int64_t n = page->viewPageNumber(), left = n % columns * tw, top = n / columns * th;
        auto* out = reinterpret_cast<std::uint8_t*>(page->viewBuffer());
        for (std::uint32_t j = 0; j < th; ++j)
            for (std::uint32_t i = 0; i < tw; ++i, out += 4) std::memcpy(out, photoPixel(photo_, left + i, top + j), 4);
        page->setCommitStamp(1);
        page->setBlank(FALSE);
    }

private:
    const benchpics::Picture& photo_;
};
