/*
 * Keeps the picture's record of edited pages: one bit per page, widened on demand, and a changed
 * flag. New bits are allocated and checked before the old ones are deleted, so a failed allocation
 * leaves the earlier record in place. The container's page count sets the starting size.
 */
#include "engine/pixels/store/curr_pix_store.h"

#include <algorithm>
#include <new>

namespace {

// A new array of n clear bits, or null with the failure reported.
BIT_ARRAY* newBits(std::int32_t n, const char* location) {
    ENGINE_ROUTINE;
    // A count of 0 still gets one bit, so an empty store has a record too.
    auto* bits = new (std::nothrow) BIT_ARRAY(std::max(n, 1));
    if (!bits) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    if (statusFailed()) {
        delete bits;
        return nullptr;
    }
    return bits;
}

}  // namespace

void EDITED_PAGES::reset(std::int32_t page_count, const char* location) {
    ENGINE_ROUTINE;
    BIT_ARRAY* bits = newBits(page_count, location);
    if (!bits) return;
    delete bits_;
    bits_ = bits;
}

void EDITED_PAGES::ensure(std::int32_t page_count, const char* location) {
    if (!bits_) reset(page_count, location);
}

void EDITED_PAGES::markPage(std::int32_t n, const char* location) {
    ENGINE_ROUTINE;
    // The flag is set before anything can return, so a negative page number or a failed widening
    // still reports a change.
    changed_ = TRUE;
    if (n < 0) return;
    if (!bits_ || n >= bits_->viewSize()) {
        // Wider bits: at least twice the old size, the set bits carried over.
        const std::int64_t old_size = bits_ ? bits_->viewSize() : 0;
        // With 10 bits, page 12 gives max(13, 20) = 20 bits and page 50 gives max(51, 20) = 51.
        // The 64-bit sum keeps the doubling from overflowing before the cap.
        const std::int64_t size = std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t{n} + 1, 2 * old_size), INT32_MAX);
        BIT_ARRAY* wider = newBits(static_cast<std::int32_t>(size), location);
        if (!wider) return;
        if (bits_) {
            for (std::int32_t i = bits_->viewNextSet(-1); i >= 0; i = bits_->viewNextSet(i)) wider->setBit(i);
        }
        delete bits_;
        bits_ = wider;
    }
    bits_->setBit(n);
}

void EDITED_PAGES::markAll() noexcept {
    if (bits_) bits_->setAll();
    changed_ = TRUE;
}

std::int32_t CURR_PIX_STORE::viewEditablePageCount() {
    Q418_FILE* container = viewContainer();
    // A missing container or one without pages falls back to the tile count of the layer.
    const std::int32_t pages = container ? container->viewPageCount() : 0;
    return pages > 0 ? pages : CURR_PIX_STORE_LAYER<VL_RASTER_FILE>::viewEditablePageCount();
}
