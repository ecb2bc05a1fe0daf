// The memory of a commit of the JPEG-compressed store: an opaque RGBA8 store
// (4096 x 3072 by default) is filled tile by tile with smooth colour and
// committed at level 1. The program prints the resident memory before the
// store is made (the constant), after its pages are filled, and the peak
// (getrusage) after the commit, each against the raw image's bytes; the
// bound is a peak under three raw images plus the constant.
//
//   glimmora_compressed_memory [width height]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "resident_memory.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/formats/compressed_raster.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"

int main(int argc, char** argv) {
    const int width = argc > 2 ? std::atoi(argv[1]) : 4096;
    const int height = argc > 2 ? std::atoi(argv[2]) : 3072;
    SESSION session;
    registerCompressedRasterClass();
    const double constant = currentMegabytes();
    const double raw = double(width) * height * 4 / 1048576.0;
    auto* store = new COMPRESSED_RASTER(
        ImplConstr::detached(COMPRESSED_RASTER::CLASS_ID, COMPRESSED_RASTER::BODY_SIZE, COMPRESSED_RASTER::LINK_SIZE));
    store->setCompressLevel(1);
    const int tile = 128;
    store->createBlank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), RGBA8, tile, tile, 255);
    const int columns = (width + tile - 1) / tile, rows = (height + tile - 1) / tile;
    for (int n = 0; n < rows * columns && !statusFailed(); ++n) {
        PAGE* page = nullptr;
        store->editPage(n, &page);
        if (statusFailed()) break;
        auto* p = reinterpret_cast<std::uint8_t*>(page->viewBuffer());
        const int x0 = (n % columns) * tile, y0 = (n / columns) * tile;
        for (int y = 0; y < tile; ++y) {
            for (int x = 0; x < tile; ++x, p += 4) {
                const double gx = x0 + x, gy = y0 + y;
                p[0] = 255;
                p[1] = static_cast<std::uint8_t>(128 + 100 * std::sin(gx / 300.0) * std::cos(gy / 410.0));
                p[2] = static_cast<std::uint8_t>(128 + 90 * std::sin((gx + gy) / 530.0));
                p[3] = static_cast<std::uint8_t>(128 + 80 * std::cos((gx - gy) / 370.0));
            }
        }
        store->freePage(page);
    }
    const double filled = currentMegabytes();
    store->commit();
    if (statusFailed()) {
        std::printf("commit failed: %d %s\n", statusCode(), statusMessage());
        return 1;
    }
    const double peak = peakMegabytes();
    std::printf("raw image %.1f MB; constant %.1f MB; filled store %.1f MB (%.2f raw)\n", raw, constant, filled,
                (filled - constant) / raw);
    std::printf("peak after commit %.1f MB: (peak - constant) / raw = %.2f (bound 3.00); array %d bytes\n", peak,
                (peak - constant) / raw, store->viewCapacity());
    delete store;
    return (peak - constant) / raw < 3.0 ? 0 : 2;
}
