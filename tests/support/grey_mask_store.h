// Grey stores for the tests of the grey mask: scratch stores of the session
// filled from a function of the position, owned by the test and discarded as
// the mask discards its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/masks/mask.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include <gtest/gtest.h>

struct GreyStoreDeleter {
    void operator()(PIX_STORE* store) const { discardMaskStore(store); }
};
using OwnedGreyStore = std::unique_ptr<PIX_STORE, GreyStoreDeleter>;

// A w x h grey scratch store of tiles tile x tile holding value(x, y).
template <class VALUE>
OwnedGreyStore makeGreyStore(SESSION* session, std::int32_t w, std::int32_t h, VALUE value,
                             std::uint32_t tile = 16) {
    PIX_STORE* store = nullptr;
    session->newScratchStore(&store);
    EXPECT_NE(store, nullptr);
    if (!store) return OwnedGreyStore();
    store->createBlank(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), GRAY8, tile, tile, 0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) bytes[static_cast<std::size_t>(y) * w + x] = value(x, y);
    store->putPixelBuffer(GRAY8, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(bytes.data()), FALSE);
    EXPECT_FALSE(statusFailed());
    return OwnedGreyStore(store);
}

// A ramp that differs at every position of a 16-column store.
inline std::uint8_t greyRamp(std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(10 + x + 16 * y); }

// The mask's lens-buffer values over a box (255 outside its outline).
inline std::vector<std::uint8_t> maskBufferValues(MASK* mask, const BBOX& box) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight(), 255);
    mask->loadAlphas(out.data(), box, 1);
    return out;
}

// The integer box of the mask's working outline (empty without one).
inline BBOX maskOutlineBox(MASK* mask) {
    GEOM_COMP* shape = nullptr;
    mask->viewShape(&shape);
    BBOX box;
    if (shape) shape->viewBBox(box);
    return box;
}
