// What the benchmarks of whole stores beside libvips share: a picture's rows
// in an in-memory RASTER (128 x 128 tiles, pages in the session's page
// cache), the rows read back, and the same bytes as a libvips image.
#pragma once

#include <vips/vips.h>

#include <cstdint>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"

namespace benchpics {

// A store of width W and the given rows holding the pixels (of the type),
// committed.
inline RASTER* storeOf(const std::vector<u8>& pixels, Otype type = RGBA8, int rows = H) {
    benchSession();
    auto* store = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    store->createBlank(W, rows, type, 128, 128, 0);
    store->putPixelBuffer(type, BBOX(0, 0, W - 1, rows - 1), const_cast<char*>(reinterpret_cast<const char*>(pixels.data())),
                          FALSE);
    store->commit();
    return store;
}

// The store's first rows as bytes of the type.
inline std::vector<u8> bytesOf(PIX_STORE* store, Otype type, int rows = H) {
    std::vector<u8> out(std::size_t(W) * rows * static_cast<std::size_t>(pixBytesPerPixel[type]));
    store->copyToPixelBuffer(type, BBOX(0, 0, W - 1, rows - 1), reinterpret_cast<char*>(out.data()), TRUE);
    return out;
}

// The bytes as an image of the bands (sRGB, so that compositing needs no
// colour conversion; one band: black and white).
inline VipsImage* imageOf(const u8* bytes, int bands, int rows = H) {
    VipsImage* image =
        vips_image_new_from_memory(bytes, std::size_t(W) * rows * bands, W, rows, bands, VIPS_FORMAT_UCHAR);
    if (image) image->Type = bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    return image;
}

}  // namespace benchpics
