// The pixels of a dab box, read from a store with its outside part repeated.
#include "engine/paint/dab_buffer.h"

#include <cstring>
#include <new>

#include "engine/effects/area/area_effect.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/store/pix_store.h"

bool DAB_BUFFER::read(PIX_STORE* store, Otype type, std::int32_t bpp, std::int32_t s, const BBOX& box,
                      Boolean repeat_edges, const char* location) {
    ENGINE_ROUTINE;
    inside_ = BBOX();
    if (!store || box.isEmpty() || bpp <= 0) return false;
    BBOX whole;
    store->viewBBox(&whole);
    if (statusFailed()) return false;
    // Only the overlap of box and store is read; viewInside reports it, and a box that misses the
    // store ends here.
    box.intersect(storeBoxOf(whole, s), inside_);
    if (inside_.isEmpty()) return false;
    const std::size_t w = static_cast<std::size_t>(box.viewWidth()), h = static_cast<std::size_t>(box.viewHeight());
    const std::size_t iw = static_cast<std::size_t>(inside_.viewWidth());
    const std::size_t ih = static_cast<std::size_t>(inside_.viewHeight());
    const std::size_t pixel = static_cast<std::size_t>(bpp);
    std::vector<std::uint8_t> part;
    try {
        // The whole box starts at zero, which is what the outside part keeps when edges are not
        // repeated.
        pixels_.assign(w * h * pixel, 0);
        part.resize(iw * ih * pixel);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return false;
    }
    store->copyToPixelBuffer(type, pictureBoxOf(inside_, s), reinterpret_cast<char*>(part.data()), TRUE);
    if (statusFailed()) return false;
    // Offset of the inside part within the box: a box starting at -3 over a store starting at 0
    // gives x0 = 3, so each packed row of part lands three pixels in.
    const std::size_t x0 = static_cast<std::size_t>(inside_.left - box.left);
    const std::size_t y0 = static_cast<std::size_t>(inside_.top - box.top);
    const std::size_t row = w * pixel;
    for (std::size_t y = 0; y < ih; ++y)
        std::memcpy(&pixels_[(y0 + y) * row + x0 * pixel], &part[y * iw * pixel], iw * pixel);
    if (!repeat_edges) return true;
    // Whole rows are repeated first, though only their inside columns hold pixels yet. The column
    // loop then runs over all rows, the repeated ones included, so the corners get the nearest
    // corner pixel. The overlap is not empty, so there is a row and a column to repeat.
    for (std::size_t y = 0; y < y0; ++y) std::memcpy(&pixels_[y * row], &pixels_[y0 * row], row);
    for (std::size_t y = y0 + ih; y < h; ++y) std::memcpy(&pixels_[y * row], &pixels_[(y0 + ih - 1) * row], row);
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* line = &pixels_[y * row];
        for (std::size_t x = 0; x < x0; ++x) std::memcpy(line + x * pixel, line + x0 * pixel, pixel);
        for (std::size_t x = x0 + iw; x < w; ++x) std::memcpy(line + x * pixel, line + (x0 + iw - 1) * pixel, pixel);
    }
    return true;
}
