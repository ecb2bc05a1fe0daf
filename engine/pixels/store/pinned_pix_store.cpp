#include "engine/pixels/store/pinned_pix_store.h"

#include <algorithm>
#include <new>

#include "engine/foundation/core/engine_threads.h"
#include "engine/pixels/color/pix_types.h"

namespace {

constexpr const char* LOC_VIEW_OF = "PINNED_PIX_STORE::viewOf( PIX_STORE * )";
constexpr const char* LOC_PREVIOUS = "PINNED_PIX_STORE::viewPreviousPage( long, PAGE ** )";
constexpr const char* LOC_VIEW = "PINNED_PIX_STORE::viewPage( long, PAGE ** )";

}  // namespace

PINNED_PIX_STORE::PINNED_PIX_STORE() : PIX_STORE(ImplConstr::detached(PIX_STORE::CLASS_ID, BODY_SIZE, LINK_SIZE)) {
    tiles_off_engine_thread_ = TRUE;
}

PINNED_PIX_STORE::~PINNED_PIX_STORE() = default;

void PINNED_PIX_STORE::viewOf(PIX_STORE* store) {
    ENGINE_ROUTINE;
    ENGINE_THREAD_ONLY("PINNED_PIX_STORE::viewOf");
    unpinAll();
    BBOX box;
    store->viewBBox(&box);
    const Otype type = store->pixelType();
    std::uint32_t tile_w = 0, tile_h = 0;
    store->viewTileSize(&tile_w, &tile_h);
    const std::uint32_t b = type > 0 && type < PIX_KERNEL_TYPES ? static_cast<std::uint32_t>(pixBytesPerPixel[type]) : 0;
    BBOX effective;
    store->viewEffectiveBBox(&effective);
    if (box.isEmpty() || b == 0) {
        _resetGeometry();
        pages_.clear();
        return;
    }
    _setGeometry(b * static_cast<std::uint32_t>(box.viewWidth()), static_cast<std::uint32_t>(box.viewHeight()),
                 effective, type, b * tile_w, tile_h, store->scaleFactor());
    setFillPixel(store->viewFillPixel());
    std::uint32_t rows = 0, columns = 0;
    viewTileCounts(&rows, &columns);
    try {
        pages_.assign(static_cast<std::size_t>(rows) * columns, nullptr);
    } catch (...) {
        pages_.clear();
        _resetGeometry();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_OF);
    }
}

void PINNED_PIX_STORE::pin(std::int32_t page_number, PAGE* page) noexcept {
    if (page_number < 0 || static_cast<std::size_t>(page_number) >= pages_.size()) return;
    pages_[static_cast<std::size_t>(page_number)] = page;
}

void PINNED_PIX_STORE::unpinAll() noexcept { std::fill(pages_.begin(), pages_.end(), nullptr); }

void PINNED_PIX_STORE::serve(std::int32_t page_number, PAGE** page_ptr, const char* location) {
    PAGE* page = page_number >= 0 && static_cast<std::size_t>(page_number) < pages_.size()
                     ? pages_[static_cast<std::size_t>(page_number)]
                     : nullptr;
    if (!page) {
        reportError(PIX_STORE_NOT_PINNED, MSG_PIX_STORE_NOT_PINNED, location);
        return;
    }
    *page_ptr = page;
}

void PINNED_PIX_STORE::viewPreviousPage(std::int32_t page_number, PAGE** page_ptr) {
    serve(page_number, page_ptr, LOC_PREVIOUS);
}

void PINNED_PIX_STORE::viewPage(std::int32_t page_number, PAGE** page_ptr) { serve(page_number, page_ptr, LOC_VIEW); }
