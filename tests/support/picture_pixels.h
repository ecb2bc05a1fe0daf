// Pictures made from known pixels for the tests of the whole-picture copies
// (picture folder and whole-picture ops): in-memory stores holding given
// bytes, every pixel of a store read back, and the names in a folder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/random_bytes.h"

struct StoreDeleter {
    void operator()(PIX_STORE* store) const {
        store->freeData();
        delete store;
    }
};
using StorePtr = std::unique_ptr<PIX_STORE, StoreDeleter>;

// count random opaque A, R, G, B pixels from the seed (a picture file keeps
// no alpha).
inline std::vector<std::uint8_t> opaquePixels(std::size_t count, unsigned seed) {
    std::vector<std::uint8_t> pixels = randomBytes(count * 4, seed);
    for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 255;
    return pixels;
}

// A w x h store of 16 x 16 tiles (so that small pictures cross tiles)
// holding the bytes.
inline StorePtr storeOf(int w, int h, Otype type, const std::vector<std::uint8_t>& bytes) {
    StorePtr store(FAST_RASTER::make("test"));
    store->createBlank(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), type, 16, 16, 0);
    store->putPixelBuffer(type, BBOX(0, 0, w - 1, h - 1), const_cast<char*>(reinterpret_cast<const char*>(bytes.data())),
                          FALSE);
    return store;
}

// The pixels of the box (rows from the top) in the type.
inline std::vector<std::uint8_t> pixelsOf(PIX_STORE* store, Otype type, const BBOX& box) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(box.viewWidth()) *
                                  static_cast<std::size_t>(box.viewHeight()) * pixBytesPerPixel[type]);
    store->copyToPixelBuffer(type, box, reinterpret_cast<char*>(out.data()), TRUE);
    return out;
}

// Every pixel of the store in the type; its size into w and h.
inline std::vector<std::uint8_t> pixelsOf(PIX_STORE* store, Otype type, int* w, int* h) {
    BBOX box;
    store->viewBBox(&box);
    *w = box.viewWidth();
    *h = box.viewHeight();
    return pixelsOf(store, type, box);
}

// The names in a folder, sorted (none for a folder that is not there).
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
