/*
 * Keeps a tiled image in memory and makes its pages on demand: viewing or editing a page looks it
 * up in the page list and, when it is missing, takes one from the host's page pool and gives it
 * its first bytes. Those can come from a repeated pattern, from a part of a backing store or from
 * a fill pixel, and otherwise stay zero. __create must have set the grid and page size before
 * pages are asked for. Pages are handed out with a reference that the caller gives back through
 * freePage. The page list, pattern, backing and open counts are shared state, which the release
 * and duplicate methods tear down or copy.
 */
#include "engine/pixels/store/simple_raster.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store_image.h"
#include "engine/pixels/store/pixels_host.h"
#include "engine/pixels/store/raster.h"

namespace {

constexpr const char* LOC_CONSTRUCTOR = "SIMPLE_RASTER::SIMPLE_RASTER( SIMPLE_RASTER_PATH *)";
constexpr const char* LOC_DUPLICATE = "SIMPLE_RASTER::duplicate( OP_RASTER_MGR *, PIX_STORE ** )";
constexpr const char* LOC_DUPLICATE_PATTERN = "SIMPLE_RASTER::_duplicatePattern ( )";

// Gives 0 for a type outside the table instead of reading past its end. Callers take 0 as "no
// pixels": setPattern drops such a pattern and createPage skips the fill, which also avoids a
// division by zero there.
std::int32_t bytesOf(Otype type) noexcept {
    return type >= 0 && type <= HSVA8 ? pixBytesPerPixel[type] : 0;
}

}  // namespace

SIMPLE_RASTER::SIMPLE_RASTER(SIMPLE_RASTER_PATH* path)
    : PIX_STORE(ImplConstr::detached(0, 4, 4)), path_(path ? *path : VL_PATH()) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    page_pool_ = engineHostPool();
    page_list_ = new (std::nothrow) PAGE_LIST_MGR(path, page_pool_, TRUE);
    if (!page_list_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        return;
    }
}

SIMPLE_RASTER::~SIMPLE_RASTER() {
    ENGINE_ROUTINE;
    // A failure may already be pending when the store dies; the new level is opened before the
    // pages are released. A failure of the release itself is cleared below, so the destructor does
    // not pass it on.
    if (statusFailed()) openLevel();
    releasePages();
    if (statusFailed()) clearError();
    delete page_list_;
    delete[] pattern_;
}

void SIMPLE_RASTER::releasePages() {
    ENGINE_ROUTINE;
    // The kind of close follows from the counts. With 2 opens of which 1 is for writing, a read
    // open remains, so it closes read-only and the write count stays 1; with 1 and 1 it closes the
    // write open and both reach 0.
    if (open_count_ != 0) close(open_count_ > write_open_count_ ? TRUE : FALSE);
    if (page_list_) page_list_->deleteAll(TRUE);
    if (statusFailed()) return;
    if (PIXELS_HOST* host = pixelsHost()) host->removeScratchStore(this);
}

void SIMPLE_RASTER::removeData() {
    // Cleared along with the pages, since a page made later would otherwise be filled from the old
    // source again.
    backing_ = nullptr;
    releasePages();
}

void SIMPLE_RASTER::freeData() {
    ENGINE_ROUTINE;
    backing_ = nullptr;
    releasePages();
    if (statusFailed()) return;
    PIX_STORE::freeData();
}

void SIMPLE_RASTER::open(Boolean read_only) {
    ++open_count_;
    if (!read_only) ++write_open_count_;
}

// A close without an open is ignored, so neither count goes below 0. The read_only value must
// match the one given to open, or the write count no longer tells how many write opens are left.
void SIMPLE_RASTER::close(Boolean read_only) {
    if (open_count_ <= 0) return;
    if (!read_only && write_open_count_ > 0) --write_open_count_;
    --open_count_;
}

// Counts as an open for writing, the same as open(FALSE), so it is matched by close(FALSE).
void SIMPLE_RASTER::acquire() {
    ++open_count_;
    ++write_open_count_;
}

void SIMPLE_RASTER::__create(std::uint32_t, std::uint32_t, Otype type, std::uint32_t tile_row_bytes,
                             std::uint32_t tile_height, std::uint32_t, BBOX, float resolution,
                             const std::uint8_t* fill_pixel, std::int32_t, Boolean) {
    ENGINE_ROUTINE;
    // The base has set type, scale and grid; the fill pixel is kept there (a
    // creation without one clears the one of an earlier creation).
    setFillPixel(fill_pixel);
    // The backing part was clipped to the former bounds, so it cannot outlive a new geometry;
    // setBacking has to come after this call. A pattern, in contrast, is kept.
    backing_ = nullptr;
    resolution_x_ = resolution_y_ = resolution;
    (void)type;
    // Bytes of one page, used for each later allocation: tile rows of 256 bytes and a height of 64
    // give 16384. Pages made earlier may have another size, so they are deleted next.
    page_bytes_ = tile_row_bytes * tile_height;
    if (page_list_) page_list_->deleteAll(TRUE);
    if (statusFailed()) return;
    // Set to 1 rather than raised: the store starts out open once, for writing, whatever the
    // counts were before.
    write_open_count_ = 1;
    open_count_ = 1;
}

// Takes ownership of pixels, which must be a new[] array of bytes holding width x height pixels of
// the type. Passing the array already held keeps it and just changes its shape; null removes the
// pattern. Pages already in the list keep their bytes.
void SIMPLE_RASTER::setPattern(void* pixels, std::uint32_t width, std::uint32_t height, Otype type) {
    if (pattern_ != pixels) delete[] pattern_;
    pattern_ = static_cast<std::uint8_t*>(pixels);
    pattern_width_ = pattern_ ? width : 0;
    pattern_height_ = pattern_ ? height : 0;
    pattern_type_ = pattern_ ? type : 0;
    if (pattern_ && (width == 0 || height == 0 || bytesOf(type) == 0)) {
        // A pattern without pixels fills nothing.
        delete[] pattern_;
        pattern_ = nullptr;
        pattern_width_ = pattern_height_ = 0;
        pattern_type_ = 0;
    }
}

void SIMPLE_RASTER::_duplicatePattern(SIMPLE_RASTER* target) {
    ENGINE_ROUTINE;
    if (!pattern_ || !target || target == this) return;
    // A target pattern of the same size and type keeps its buffer and is overwritten; any other is
    // freed first, since its buffer may be too small. An 8 x 8 pattern of 4-byte pixels copies 256
    // bytes.
    if (target->pattern_ && (target->pattern_width_ != pattern_width_ ||
                             target->pattern_height_ != pattern_height_ || target->pattern_type_ != pattern_type_)) {
        delete[] target->pattern_;
        target->pattern_ = nullptr;
    }
    const std::size_t size = static_cast<std::size_t>(bytesOf(pattern_type_)) * pattern_width_ * pattern_height_;
    if (!target->pattern_) {
        target->pattern_ = new (std::nothrow) std::uint8_t[size];
        if (!target->pattern_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DUPLICATE_PATTERN);
            return;
        }
    }
    std::memcpy(target->pattern_, pattern_, size);
    target->pattern_width_ = pattern_width_;
    target->pattern_height_ = pattern_height_;
    target->pattern_type_ = pattern_type_;
}

// ---------------------------------------------------------------------------
// Pages

void SIMPLE_RASTER::fetch(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_THREAD_ONLY("SIMPLE_RASTER::fetch");
    ENGINE_ROUTINE;
    PAGE* page = nullptr;
    Boolean found = FALSE;
    page_list_->findPage(page_number, &page, &found);
    if (statusFailed()) return;
    if (found) {
        // createPage adds this reference itself for a new page, so either way the caller owes one
        // freePage. On failure *page_ptr is left as it was, and callers must check the status.
        page->addReference();
        *page_ptr = page;
        return;
    }
    createPage(page_number, page_ptr);
    if (statusFailed() || pattern_ || viewFillPixel() || backing_) return;
    // Zeros that were only looked at need no place in the scratch file: the
    // budget drops them and the next view makes them again.
    (*page_ptr)->setBlank(TRUE);
}

void SIMPLE_RASTER::viewPage(std::int32_t page_number, PAGE** page_ptr) { fetch(page_number, page_ptr); }

void SIMPLE_RASTER::editPage(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_THREAD_ONLY("SIMPLE_RASTER::editPage");
    ENGINE_ROUTINE;
    PAGE* page = nullptr;
    fetch(page_number, &page);
    if (statusFailed() || !page) return;
    // The blank mark must go before the caller writes: a page still marked blank could be dropped
    // by the budget and come back as zeros, losing the edit.
    page->setBlank(FALSE);
    page->setPageModified(TRUE);
    page->setDirty(TRUE);
    *page_ptr = page;
}

void SIMPLE_RASTER::createPage(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_ROUTINE;
    if (!page_pool_) {
        // No session: no page pool to take pages from.
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "SIMPLE_RASTER::createPage( long, PAGE** )");
        return;
    }
    PAGE* page = nullptr;
    page_pool_->allocate(static_cast<std::int32_t>(page_bytes_), &page, whole_writes_ ? FALSE : TRUE);
    if (statusFailed()) return;
    page->addReference();
    page->setPageNumber(page_number);
    // A page its writer sets whole needs neither zeros nor the fill.
    if (pattern_ && !whole_writes_) fillFromPattern(page);
    if (backing_ && !whole_writes_) fillFromBacking(page);
    if (const std::uint8_t* fill = whole_writes_ ? nullptr : viewFillPixel()) {
        const std::int32_t b = bytesOf(pixelType());
        if (b > 0) {
            fillPixels(reinterpret_cast<std::uint8_t*>(page->viewBuffer()), fill, b,
                       page_bytes_ / static_cast<std::uint32_t>(b));
        }
    }
    // The page holds real bytes now: it may go to the scratch file.
    page->setBlank(FALSE);
    // Listed after the filling, so a page that failed to fill is never found by a later fetch.
    if (!statusFailed()) page_list_->addPage(page);
    if (statusFailed()) {
        // The page is not handed out, so its buffer, its reference and the page itself are given
        // up here, after a new level is opened over the pending failure.
        openLevel();
        page_pool_->freeBuffer(page);
        PAGE::releaseReference(page);
        PAGE::discard(page);
        return;
    }
    *page_ptr = page;
}

// The source is not owned and must stay alive while it is the backing, because pages read it when
// they are first made; pages already listed are not refilled. False means the stores do not match
// in type or scale, or are not set, and the earlier backing stays.
bool SIMPLE_RASTER::setBacking(PIX_STORE* source, const BBOX& part) noexcept {
    if (!source) {
        backing_ = nullptr;
        return true;
    }
    if (source == this || !source->isSet() || !isSet() || source->pixelType() != pixelType() ||
        source->scaleFactor() != 1 || scaleFactor() != 1)
        return false;
    BBOX own, theirs, in_own;
    viewBBox(&own);
    source->viewBBox(&theirs);
    part.intersect(own, in_own);
    // Clipped to both stores, so later copies never ask for pixels outside either. A part spanning
    // columns 50 to 120, in a store of width 100 with a source of width 80, becomes 50 to 80. An
    // empty result leaves no backing but still counts as success.
    in_own.intersect(theirs, backing_part_);
    backing_ = backing_part_.isEmpty() ? nullptr : source;
    return true;
}

void SIMPLE_RASTER::fillFromBacking(PAGE* page) {
    ENGINE_ROUTINE;
    BBOX page_box, box;
    viewPageBBox(static_cast<std::uint32_t>(page->viewPageNumber()), &page_box);
    page_box.intersect(backing_part_, box);
    if (box.isEmpty()) return;
    std::uint32_t w = 0, h = 0;
    viewTileSize(&w, &h);
    const std::size_t b = static_cast<std::size_t>(bytesOf(pixelType()));
    const std::size_t row = std::size_t{w} * b;
    const std::size_t width = static_cast<std::size_t>(box.viewWidth()) * b;
    // First byte of the box inside the page. With 4-byte pixels, tiles 64 wide and a box starting
    // 2 rows down and 16 pixels in, that is 2 x 256 + 64 = 576.
    auto* out = reinterpret_cast<std::uint8_t*>(page->viewBuffer()) +
                static_cast<std::size_t>(box.top - page_box.top) * row +
                static_cast<std::size_t>(box.left - page_box.left) * b;
    if (width == row) {
        // Whole tile rows: straight into the page.
        backing_->copyToPixelBuffer(pixelType(), box, reinterpret_cast<char*>(out), TRUE);
        return;
    }
    // The box is narrower than the tile, so its rows lie closer together than the page's. They are
    // read packed and then spread out one by one; pixels of the page outside the box keep their
    // bytes.
    std::vector<std::uint8_t> rows(width * static_cast<std::size_t>(box.viewHeight()));
    backing_->copyToPixelBuffer(pixelType(), box, reinterpret_cast<char*>(rows.data()), TRUE);
    if (statusFailed()) return;
    for (std::int32_t y = 0; y < box.viewHeight(); ++y)
        std::memcpy(out + static_cast<std::size_t>(y) * row, rows.data() + static_cast<std::size_t>(y) * width, width);
}

void SIMPLE_RASTER::freePage(PAGE* page_ptr) {
    PAGE::releaseReference(page_ptr);
    // Done after the reference is dropped, so the pool balances with this page's lowered count.
    if (page_pool_) page_pool_->balance();
}

void SIMPLE_RASTER::fillFromPattern(PAGE* page) const noexcept {
    std::uint32_t w = 0, h = 0, rows = 0, columns = 0;
    viewTileSize(&w, &h);
    viewTileCounts(&rows, &columns);
    if (columns == 0 || w == 0 || h == 0) return;
    const std::size_t bs = static_cast<std::size_t>(bytesOf(pixelType()));
    const std::size_t bp = static_cast<std::size_t>(bytesOf(pattern_type_));
    // Pixel sizes may differ, so just the shared leading bytes are copied. A 3-byte pattern in a
    // 4-byte store leaves the fourth byte of each pixel as allocated.
    const std::size_t k = std::min(bs, bp);
    const std::uint32_t n = static_cast<std::uint32_t>(page->viewPageNumber());
    // The pattern is anchored at the image's origin, not at each tile, so it runs on across tile
    // edges. With 4 columns of 64 x 64 tiles and a 24 x 24 pattern, page 6 lies in tile row 1,
    // column 2, and starts at pattern row 64 % 24 = 16 and column 128 % 24 = 8.
    const std::uint64_t r0 = (std::uint64_t{n / columns} * h) % pattern_height_;
    const std::uint64_t c0 = (std::uint64_t{n % columns} * w) % pattern_width_;
    auto* out = reinterpret_cast<std::uint8_t*>(page->viewBuffer());
    const std::size_t page_size = static_cast<std::size_t>(page->viewPageSize());
    for (std::uint32_t j = 0; j < h; ++j) {
        const std::uint8_t* prow = pattern_ + ((r0 + j) % pattern_height_) * pattern_width_ * bp;
        std::uint8_t* row = out + std::size_t{j} * w * bs;
        // Stops before a row that would run past the end of the page's buffer.
        if (std::size_t{j + 1} * w * bs > page_size) return;
        std::uint64_t c = c0;
        for (std::uint32_t i = 0; i < w; ++i) {
            std::memcpy(row + std::size_t{i} * bs, prow + c * bp, k);
            if (++c == pattern_width_) c = 0;
        }
    }
}

// Removal goes by page number, so it affects the listed page of that number even when the pointer
// is to another page.
void SIMPLE_RASTER::discardPage(PAGE* page) {
    ENGINE_ROUTINE;
    if (!page || !page_list_) return;
    page_list_->removePage(page->viewPageNumber());
}

void SIMPLE_RASTER::cleanup(std::int32_t priority) {
    ENGINE_ROUTINE;
    if (page_list_) page_list_->evict(priority);
}

void SIMPLE_RASTER::viewCachedPageMinMax(std::uint32_t tile_row_count, std::uint32_t tile_col_count,
                                         BBOX& tile_minmax) {
    ENGINE_ROUTINE;
    page_list_->viewPageRange(static_cast<std::int32_t>(tile_row_count), static_cast<std::int32_t>(tile_col_count),
                              &tile_minmax);
}

// Copies this store's bytes into the caller's page of the same number, making the own page first
// if needed. The smaller of the two sizes is copied, and the reference taken by fetch is given
// back at the end.
void SIMPLE_RASTER::readPageBody(PAGE* page_ptr) {
    ENGINE_ROUTINE;
    PAGE* own = nullptr;
    fetch(page_ptr->viewPageNumber(), &own);
    if (statusFailed() || !own) return;
    if (page_ptr->viewBuffer() && own->viewBuffer()) {
        const std::int32_t size = std::min(page_ptr->viewPageSize(), own->viewPageSize());
        std::memcpy(page_ptr->viewBuffer(), own->viewBuffer(), static_cast<std::size_t>(std::max(size, 0)));
    }
    freePage(own);
}

// ---------------------------------------------------------------------------
// Copies

void SIMPLE_RASTER::duplicate(PIX_STORE** store_ptr) { _duplicateToScratch(store_ptr); }

// A copy of another class fails the cast and is left unchanged.
void SIMPLE_RASTER::_prepareScratchCopy(PIX_STORE* copy) {
    if (auto* simple = dynamic_cast<SIMPLE_RASTER*>(copy)) _duplicatePattern(simple);
}

void SIMPLE_RASTER::duplicateWithPattern(PIX_STORE** store_ptr) { duplicate(store_ptr); }

void SIMPLE_RASTER::duplicate(OP_RASTER_MGR*, PIX_STORE* store) { _createShapeOf(store, resolution_x_); }

void SIMPLE_RASTER::duplicate(OP_RASTER_MGR* manager, PIX_STORE** store_ptr) {
    ENGINE_ROUTINE;
    // Without a manager the copy goes to a scratch store instead of a raster.
    if (!manager) {
        duplicate(store_ptr);
        return;
    }
    duplicateIntoRaster(this, store_ptr, LOC_DUPLICATE);
}
