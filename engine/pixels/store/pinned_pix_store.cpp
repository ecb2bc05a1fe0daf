/*
 * Lets worker threads read a store's previous pages through a table of page pointers that the
 * engine thread fills before they start. viewOf sizes the table from the source store,
 * PINNED_SOURCES opens the source tiles and enters their pages, and both page readers look them up
 * in serve. The open tiles keep the pages held, while the view only counts pins.
 * PINNED_SOURCES::unpin must therefore run after the workers have finished with those pages.
 */
#include "engine/pixels/store/pinned_pix_store.h"

#include <algorithm>
#include <new>

#include "engine/foundation/core/engine_threads.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/tiles/tile.h"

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
    // Page numbers belong to the old grid, so the old pins go before the geometry changes.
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
        pins_.clear();
        return;
    }
    // Widths are passed in bytes and heights in rows: 300 pixels of 4 bytes give 1200.
    _setGeometry(b * static_cast<std::uint32_t>(box.viewWidth()), static_cast<std::uint32_t>(box.viewHeight()),
                 effective, type, b * tile_w, tile_h, store->scaleFactor());
    setFillPixel(store->viewFillPixel());
    // These counts are the view's own, so they are right only once _setGeometry has run.
    std::uint32_t rows = 0, columns = 0;
    viewTileCounts(&rows, &columns);
    try {
        pages_.assign(static_cast<std::size_t>(rows) * columns, nullptr);
        pins_.assign(pages_.size(), 0);
    } catch (...) {
        // Both vectors are emptied together because pin and unpin check a number against pages_
        // alone and then index pins_ with it.
        pages_.clear();
        pins_.clear();
        _resetGeometry();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_OF);
    }
}

void PINNED_PIX_STORE::pin(std::int32_t page_number, PAGE* page) noexcept {
    if (page_number < 0 || static_cast<std::size_t>(page_number) >= pages_.size()) return;
    const auto n = static_cast<std::size_t>(page_number);
    // Only the first pin writes the entry. If two waves pin page 5, its count goes to 2, the first
    // unpin leaves the pointer in place for the other wave, and the second clears it.
    if (pins_[n]++ == 0) pages_[n] = page;
}

void PINNED_PIX_STORE::unpin(std::int32_t page_number) noexcept {
    if (page_number < 0 || static_cast<std::size_t>(page_number) >= pages_.size()) return;
    const auto n = static_cast<std::size_t>(page_number);
    if (pins_[n] > 0 && --pins_[n] == 0) pages_[n] = nullptr;
}

// Drops the view's entries whatever their counts, but gives no tile back; that remains the task of
// PINNED_SOURCES::unpin.
void PINNED_PIX_STORE::unpinAll() noexcept {
    std::fill(pages_.begin(), pages_.end(), nullptr);
    std::fill(pins_.begin(), pins_.end(), 0);
}

void PINNED_PIX_STORE::serve(std::int32_t page_number, PAGE** page_ptr, const char* location) {
    PAGE* page = page_number >= 0 && static_cast<std::size_t>(page_number) < pages_.size()
                     ? pages_[static_cast<std::size_t>(page_number)]
                     : nullptr;
    // A number outside the grid and a page without a pin end alike, with *page_ptr left unwritten.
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

// ---------------------------------------------------------------------------
// PINNED_SOURCES

std::int32_t PINNED_SOURCES::reachOf(const PIX_STORE* store, std::int32_t margin) noexcept {
    std::uint32_t span_x = 1, span_y = 1;
    store->viewTileExtent(&span_x, &span_y);
    // The shorter tile side gives the larger count, so one figure covers both directions; the
    // floor of 1 keeps the division below valid.
    const std::int64_t span = std::max<std::int64_t>(std::min(span_x, span_y), 1);
    // With a span of 64, margin 0 gives side 2 and 4 tiles; margin 10 rounds up to one more tile
    // at each end, so side 4 and 16 tiles.
    const std::int64_t side = 2 + 2 * ((std::max(margin, 0) + span - 1) / span);
    return static_cast<std::int32_t>(std::min<std::int64_t>(side * side, std::int64_t{1} << 20));
}

// Call it with nothing held: the old arrays are dropped and count_ is zeroed without giving tiles
// back. If either array cannot be had, the room is 0.
bool PINNED_SOURCES::allocate(std::int32_t reach) {
    reach = std::max(reach, 1);
    tiles_.reset(new (std::nothrow) TILE*[static_cast<std::size_t>(reach)]);
    pages_.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(reach)]);
    count_ = 0;
    room_ = tiles_ && pages_ ? reach : 0;
    return room_ > 0;
}

bool PINNED_SOURCES::pin(PIX_STORE* store, PINNED_PIX_STORE& view, const BBOX& part, std::int32_t margin) {
    ENGINE_ROUTINE;
    // An end below its start makes the loops run zero times if the range is left unset.
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    const BBOX reach(part.top - margin, part.left - margin, part.right + margin, part.bottom + margin);
    store->viewTileRange(reach, &r0, &c0, &r1, &c1);
    std::uint32_t rows = 0, columns = 0;
    store->viewTileCounts(&rows, &columns);
    count_ = 0;
    // room_ bounds both arrays, so room for the whole range must be allocated before this call.
    for (std::int32_t r = r0; r <= r1 && count_ < room_; ++r) {
        for (std::int32_t c = c0; c <= c1 && count_ < room_; ++c) {
            TILE* source = nullptr;
            store->viewPreviousTile(r, c, &source);
            if (statusFailed()) {
                // The failing tile is not recorded yet, so this gives back exactly the ones opened
                // before it.
                unpin(store, view);
                return false;
            }
            // Pages are numbered row by row: with 5 columns, row 2, column 3 is page 13. The view
            // must have been set by viewOf to the same grid.
            const auto n = static_cast<std::int32_t>(std::int64_t{r} * columns + c);
            tiles_[count_] = source;
            pages_[count_++] = n;
            view.pin(n, source->viewPage());
        }
    }
    return true;
}

bool PINNED_SOURCES::pinBox(PIX_STORE* store, PINNED_PIX_STORE& view, const BBOX& box, const char* location) {
    ENGINE_ROUTINE;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(box, &r0, &c0, &r1, &c1);
    // Both ends are inclusive: rows 1 to 3 and columns 0 to 4 make 3 x 5 = 15 tiles, and a
    // reversed range makes 0.
    const std::int64_t tiles =
        std::max<std::int64_t>(std::int64_t{r1} - r0 + 1, 0) * std::max<std::int64_t>(std::int64_t{c1} - c0 + 1, 0);
    // The 2^20 limit is tested first, so the cast to 32 bits cannot lose anything. Room that
    // already suffices is reused.
    if (tiles > room_ && (tiles > (std::int64_t{1} << 20) || !allocate(static_cast<std::int32_t>(tiles)))) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return false;
    }
    return pin(store, view, box, 0);
}

void PINNED_SOURCES::unpin(PIX_STORE* store, PINNED_PIX_STORE& view) {
    ENGINE_ROUTINE;
    // Cleanup also runs after a failure, and the new level lets the release calls start from a
    // clear status.
    if (statusFailed()) openLevel();
    for (std::int32_t i = 0; i < count_; ++i) {
        // The view lets go of the page before its tile is released, so it does not serve a page
        // that is no longer held.
        view.unpin(pages_[i]);
        store->releaseTile(tiles_[i]);
        tiles_[i] = nullptr;
    }
    count_ = 0;
}
