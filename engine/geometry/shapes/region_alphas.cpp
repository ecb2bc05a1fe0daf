// The raster side of REGION: its coverage ("alphas", one byte per pixel: 0
// outside, 255 inside, between on the soft edge) in buffers laid out like a
// store's tiles, combining the shape's interior, the soft edge, the opacity
// spread and the lens mask; and the border band around the outline as pixel
// vectors.
//
// Which loader fills a buffer: a region without a soft edge reads its shape's
// interior (a mask shape at a reduced scale through a copy scaled down); one
// with a soft edge reads the soft-edge loader of a mask, the shape itself
// when it is one, else the shape drawn into a temporary mask at the reduced
// scale.
#include <algorithm>
#include <cstring>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/region.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/tiles/bit_array.h"
#include "engine/pixels/tiles/tile.h"

namespace {

// A soft coverage larger than this (in pixels) is not kept between loads.
constexpr std::int64_t SOFT_MEMO_MOST_PIXELS = std::int64_t{1} << 25;

// These strings are only passed on as the location argument of reportError and newScratchPixMap,
// so nothing checks them against the signatures below.
constexpr const char* LOC_INIT_ALPHAS = "REGION::_initForLoadAlphas( int scale_factor )";
constexpr const char* LOC_WRITE_ALPHAS =
    "REGION::writeAlphas( PIX_STORE *, char *, int, const BBOX&, Boolean, const LONG_POINT * )";
constexpr const char* LOC_MASK_ALPHA =
    "REGION::maskAlpha( PIX_STORE *, char *, int, const BBOX&, Boolean, const LONG_POINT * )";
constexpr const char* LOC_INIT_BORDER =
    "REGION::initForLoadBorder( const long inside_border,\t\t\t       \t            const long outside_border )";
constexpr const char* LOC_LOAD_BORDER =
    "REGION::loadBorder( PIX_VEC_LIST *pix_vec_list_ptr,\t\t\t\t     Boolean *is_complete_ptr )";

}  // namespace

// ---------------------------------------------------------------------------
// Alphas

void REGION::_initForLoadAlphas(int scale_factor) {
    // Prepares one load at one scale: it picks load_shape_, starts its interior loader, then the
    // opacity spread, then the soft memo. _loadAlphas can run any number of times after this, and
    // _endLoadAlphas must close it. With no shape, load_shape_ stays null and _loadAlphas returns
    // without writing.
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShape();
    if (!shape) return;
    // A load still prepared is ended first (its temporary masks would be lost).
    if (load_shape_ || converted_pix_map_) _endLoadAlphas(load_scale_);
    const int s = std::max(scale_factor, 1);
    load_scale_ = s;
    // Every failure below leaves through here. The new status level is opened before the clean-up,
    // and _endLoadAlphas drops whatever has been set up so far, so no half-prepared load stays
    // behind.
    auto fail = [&] {
        openLevel();
        _endLoadAlphas(s);
    };
    if (soft_edge_ > 0 && shape->viewKind() != GEOM_KIND_MASK) {
        converted_pix_map_ = newScratchPixMap(LOC_INIT_ALPHAS);
        if (!converted_pix_map_) return;
        _viewPixMap(converted_pix_map_, s);
        if (statusFailed()) return fail();
        // An alias, not a second owner: load_shape_owned_ stays FALSE because the map is deleted
        // through converted_pix_map_.
        load_shape_ = converted_pix_map_;
    } else {
        // A negative width is stored back as 0, because _loadAlphas chooses the plain interior
        // loader by testing for exactly 0.
        if (soft_edge_ <= 0) soft_edge_ = 0;
        load_shape_ = shape;
        if (shape->viewKind() == GEOM_KIND_MASK && s != 1) {
            GEOM_COMP* copy = nullptr;
            {
                ENTITY_TABLE_SUSPENSION suspended;
                shape->duplicate(&copy, nullptr, nullptr);
            }
            if (statusFailed()) return fail();
            load_shape_ = copy;
            // Set as soon as the copy is held, so that a failure while scaling still deletes it.
            // The region's own shape is never marked as owned.
            load_shape_owned_ = TRUE;
            const float f = 1.0f / static_cast<float>(s);
            copy->setRecordingSuppressed(TRUE);
            // Scaling is about the origin: with s = 4 the factor is 0.25, so a point at 400 lands
            // at 100.
            copy->scale(f, f, LONG_POINT(0, 0));
            if (statusFailed()) return fail();
        }
    }
    load_shape_->initForLoadInterior(s);
    if (statusFailed()) return fail();
    if (OPACITY_SPREAD* spread = viewOpacitySpread()) {
        spread->initForSpread(s);
        if (statusFailed()) return fail();
    }
    // Set only once the spread is initialised, since _endLoadAlphas releases the spread on this
    // flag. It comes before the memo step so that a failure there releases the spread too.
    alphas_ready_ = TRUE;
    if (converted_pix_map_) {
        _prepareSoftMemo();
        if (statusFailed()) return fail();
    }
}

// Keeps the softened coverage of the whole drawn mask between loads, so that repeated loads of an
// unchanged shape copy bytes instead of softening each tile again. The key is the mask's bits
// together with its geometry and the edge width n. An early return leaves soft_memo_live_ false,
// and _loadAlphas then uses the soft-edge loader tile by tile.
void REGION::_prepareSoftMemo() {
    ENGINE_ROUTINE;
    soft_memo_live_ = false;
    PIX_MAP* map = converted_pix_map_;
    const std::int32_t n = soft_edge_;
    // Only a full-scale load of a drawn mask is kept; other scales, and regions whose shape is
    // itself a mask, have no memo.
    if (!map || load_scale_ != 1 || n <= 0 || n > PIX_MAP::MAX_MORPHOLOGY_COUNT) return;
    map->_updateBBox();
    if (statusFailed()) return;
    const BBOX stored = map->viewStoredBBox();
    if (stored.isEmpty()) return;
    // The soft loader reaches d = (n + 1) / 2 pixels before the mask and
    // n - d after it; nothing beyond.
    const std::int32_t d = (n + 1) / 2;
    // With n = 5, d is 3, so the box grows by 3 at the top and left and by 2 at the right and
    // bottom. With n = 4 it grows by 2 on each side.
    const BBOX box(stored.top - d, stored.left - d, stored.right + n - d, stored.bottom + n - d);
    // The product is taken in 64 bits, so a large box cannot overflow before it is compared with
    // the limit.
    const std::int64_t pixels = std::int64_t{box.viewWidth()} * box.viewHeight();
    if (pixels > SOFT_MEMO_MOST_PIXELS) {
        soft_memo_.reset();
        return;
    }
    const BBOX row_box = map->viewRowBBox();
    const std::int32_t words = map->viewWordsPerRow(), rows = map->viewRowCount();
    const std::size_t row_words = static_cast<std::size_t>(std::max(words, 0));
    SOFT_MEMO* memo = soft_memo_.get();
    // The sizes are compared before the bits, and the loop below runs only while they match. This
    // keeps the index into memo->bits within what was stored for that many rows and words.
    bool same = memo && memo->width == n && memo->row_box == row_box && memo->words_per_row == words &&
                memo->row_count == rows && memo->box == box;
    for (std::int32_t r = 0; same && r < rows; ++r) {
        PERS_BIT_ARRAY* row = map->viewRowAt(row_box.top + r);
        if (statusFailed()) return;
        const std::uint32_t* kept = memo->bits.data() + row_words * static_cast<std::size_t>(r);
        if (row && row->viewWords() && row->viewWordCount() >= words) {
            same = std::memcmp(kept, row->viewWords(), row_words * 4) == 0;
        } else {
            // A row that is absent or too short counts as all zero, matching how the memo is built
            // below, where such a row keeps its zero fill.
            same = std::all_of(kept, kept + row_words, [](std::uint32_t w) { return w == 0; });
        }
    }
    if (same) {
        soft_memo_live_ = true;
        return;
    }
    // The old memo is freed before the new one is allocated, so two large coverages are not held
    // at once. If a later step fails there is simply no memo.
    soft_memo_.reset();
    std::unique_ptr<SOFT_MEMO> made(new (std::nothrow) SOFT_MEMO);
    if (!made) return;
    try {
        made->bits.assign(row_words * static_cast<std::size_t>(std::max(rows, 0)), 0u);
        made->cover.resize(static_cast<std::size_t>(pixels));
    } catch (...) {
        // No memo: the loads soften each tile as they come.
        return;
    }
    for (std::int32_t r = 0; r < rows; ++r) {
        PERS_BIT_ARRAY* row = map->viewRowAt(row_box.top + r);
        if (statusFailed()) return;
        if (row && row->viewWords() && row->viewWordCount() >= words)
            std::memcpy(made->bits.data() + row_words * static_cast<std::size_t>(r), row->viewWords(),
                        row_words * 4);
    }
    // The entire box is softened in one call at scale 1. It relies on _initForLoadAlphas having
    // already called initForLoadInterior on this map.
    map->loadSoftEdgeInto(ALPHA_TYPE, reinterpret_cast<char*>(made->cover.data()), pixels, box, n, FALSE, 1);
    if (statusFailed()) return;
    made->width = n;
    made->row_box = row_box;
    made->words_per_row = words;
    made->row_count = rows;
    made->box = box;
    // Installed only when fully filled, so a partly built memo is never compared or copied from.
    soft_memo_ = std::move(made);
    soft_memo_live_ = true;
}

// Fills a whole tile buffer from the memo: zeros first, then the rows where tile and memo overlap.
// Callers must have checked soft_memo_live_, as soft_memo_ is dereferenced without a test. The
// buffer must hold the tile's width times its height.
void REGION::_copySoftMemo(char* buffer, const BBOX& tile_box) const {
    const std::int64_t width = tile_box.viewWidth();
    std::memset(buffer, 0, static_cast<std::size_t>(width * tile_box.viewHeight()));
    const SOFT_MEMO& memo = *soft_memo_;
    BBOX common;
    tile_box.intersect(memo.box, common);
    if (common.isEmpty()) return;
    const std::int64_t memo_width = memo.box.viewWidth();
    const auto count = static_cast<std::size_t>(common.viewWidth());
    // Box edges are inclusive, hence <=. Each side is offset from its own box: if the tile starts
    // at left 0 and the memo at left -3, column 0 is byte 0 of the tile row and byte 3 of the memo
    // row.
    for (std::int32_t y = common.top; y <= common.bottom; ++y) {
        std::memcpy(buffer + (std::int64_t{y} - tile_box.top) * width + (common.left - tile_box.left),
                    memo.cover.data() + (std::int64_t{y} - memo.box.top) * memo_width + (common.left - memo.box.left),
                    count);
    }
}

void REGION::_loadAlphas(char* buffer, const BBOX& tile_box, const BBOX& part_box, int scale_factor) {
    ENGINE_ROUTINE;
    if (!load_shape_) return;
    // The part box is set on each call, so one prepared load can serve many tiles in turn.
    load_shape_->setInteriorBox(part_box);
    if (statusFailed()) return;
    if (soft_edge_ == 0) {
        load_shape_->loadInterior(ALPHA_TYPE, buffer, tile_box, scale_factor);
    } else if (soft_memo_live_ && scale_factor == 1) {
        _copySoftMemo(buffer, tile_box);
    } else {
        load_shape_->loadInteriorWithSoftEdge(ALPHA_TYPE, buffer, tile_box, soft_edge_, FALSE, scale_factor);
    }
    if (statusFailed()) return;
    // The spread is applied last, on the finished coverage in the buffer, so it scales the soft
    // edge along with the interior.
    if (OPACITY_SPREAD* spread = viewOpacitySpread()) {
        unsigned step = scale_factor < 1 ? 1u : static_cast<unsigned>(scale_factor);
        spread->applySpreadOnMask(ALPHA_TYPE, reinterpret_cast<std::uint8_t*>(buffer), tile_box, &step);
    }
}

// Clips the part to the region's box and to the tile before loading. When nothing is left the
// buffer is not touched, so a caller that needs zeros there must clear it beforehand.
void REGION::loadAlphas(char* buffer, const BBOX& tile_box, const BBOX& part_box, int scale_factor) {
    BBOX r;
    r.setFromFloatBBox(bbox_);
    BBOX p;
    r.intersect(part_box, p);
    if (p.isEmpty()) return;
    BBOX q;
    tile_box.intersect(p, q);
    if (q.isEmpty()) return;
    _loadAlphas(buffer, tile_box, q, scale_factor);
}

void REGION::_endLoadAlphas(int) {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    if (load_shape_) {
        // The loader is ended before anything is deleted, because load_shape_ may be the same
        // object as converted_pix_map_, which is deleted further down.
        load_shape_->endLoadInterior();
        if (load_shape_owned_) delete load_shape_;
        load_shape_ = nullptr;
        load_shape_owned_ = FALSE;
    }
    if (alphas_ready_) {
        if (OPACITY_SPREAD* spread = viewOpacitySpread()) spread->releaseSpread();
    }
    delete converted_pix_map_;
    converted_pix_map_ = nullptr;
    alphas_ready_ = FALSE;
    soft_memo_live_ = false;
}

void REGION::writeAlphas(PIX_STORE* store, char* buffer, std::int64_t length, const BBOX& box, Boolean combine,
                         const LONG_POINT* offset) {
    // Coverage is composited on request, and also when the region has both a soft edge and an
    // opacity spread; otherwise it replaces the alphas already in the store.
    const bool composite = combine || (viewStoredSoftEdge() != 0 && viewOpacitySpread());
    alphaPass(store, buffer, length, box, offset, composite ? ALPHA_COMPOSITE : ALPHA_COPY, LOC_WRITE_ALPHAS);
}

void REGION::maskAlpha(PIX_STORE* store, char* buffer, std::int64_t length, const BBOX& box, Boolean whole_box,
                       const LONG_POINT* origin) {
    alphaPass(store, buffer, length, box, origin, whole_box ? ALPHA_MULTIPLY_BOX : ALPHA_MULTIPLY, LOC_MASK_ALPHA);
}

// The walk shared by writeAlphas and maskAlpha: load one tile's coverage into the buffer, apply it
// to the store's tile as the pass says, release the tile. The box is in the region's coordinates;
// the store's coordinates are those minus the offset.
void REGION::alphaPass(PIX_STORE* store, char* buffer, std::int64_t length, const BBOX& box,
                       const LONG_POINT* offset, ALPHA_PASS pass, const char* location) {
    ENGINE_ROUTINE;
    const std::int32_t s = static_cast<std::int32_t>(std::max<std::uint32_t>(store->scaleFactor(), 1));
    BBOX t0;
    store->viewTileBBox(0, 0, &t0);
    BBOX d;
    d.setFromFloatBBox(bbox_);
    d.intersect(box, d);
    // The multiply over the whole box walks the box; the others only where
    // the region is.
    const bool whole = pass == ALPHA_MULTIPLY_BOX;
    if (d.isEmpty() && !whole) return;
    std::uint32_t tile_width = 0, tile_height = 0;
    store->viewTileSize(&tile_width, &tile_height);
    // The buffer holds one full tile at one byte per pixel, so 256 by 256 tiles need 65536 bytes,
    // however small the region is.
    const std::int64_t needed = std::int64_t{tile_width} * tile_height;
    if (!buffer || length < needed) {
        reportError(REGION_SHORT_BUFFER, MSG_REGION_SHORT_BUFFER, location);
        return;
    }

    // False only for a whole-box multiply that misses the region. No loader is then started, and
    // each tile walked just has its part of the box cleared.
    const bool loads = !d.isEmpty();
    if (loads) _initForLoadAlphas(s);
    if (statusFailed()) return;
    LENS_MASK* lens = viewLensMask();
    // Passed by address to both lens calls, so the lens may change its own reduction while s stays
    // the same for the region's loader.
    int reduction = s;
    if (lens && loads) {
        lens->initForLoad(t0, &reduction);
        if (statusFailed()) {
            openLevel();
            _endLoadAlphas(s);
            return;
        }
    }
    const std::int32_t dx = offset ? offset->x : 0, dy = offset ? offset->y : 0;
    BBOX walked = whole ? box : d;
    if (offset) {
        // With an offset of 10 in x, region columns 10 to 19 become store columns 0 to 9. The tile
        // and part boxes are moved back by +10 before loading, since the shape knows only its own
        // coordinates.
        d = d.movedBy(-dx, -dy);
        walked = walked.movedBy(-dx, -dy);
    }
    auto end = [&]() {
        if (!loads) return;
        _endLoadAlphas(s);
        if (lens) lens->endLoad();
    };

    // The ranges are inclusive, and the starting values describe an empty range.
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(walked, &r0, &c0, &r1, &c1);
    TILE* tile = nullptr;
    for (std::int32_t row = r0; row <= r1; ++row) {
        for (std::int32_t column = c0; column <= c1; ++column) {
            BBOX t;
            store->viewTileBBox(row, column, &t);
            BBOX w, u;
            walked.intersect(t, w);
            d.intersect(w, u);
            if (w.isEmpty()) continue;
            if (!u.isEmpty()) {
                // Cleared for every tile because the buffer is reused and the loader may not write
                // all of it; the whole-box multiply reads pixels outside u and needs zeros there.
                std::memset(buffer, 0, static_cast<std::size_t>(needed));
                const BBOX load_tile = offset ? t.movedBy(dx, dy) : t;
                const BBOX load_part = offset ? u.movedBy(dx, dy) : u;
                _loadAlphas(buffer, load_tile, load_part, s);
                if (!statusFailed() && lens) lens->load(ALPHA_TYPE, buffer, load_tile, load_part, &reduction);
            }
            if (!statusFailed()) store->editTile(row, column, &tile);
            if (!statusFailed()) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
                switch (pass) {
                    case ALPHA_COPY: tile->copyFirstBytesFromBuffer(ALPHA_TYPE, u, bytes); break;
                    case ALPHA_COMPOSITE: tile->compositeFirstBytesFromBuffer(ALPHA_TYPE, u, bytes); break;
                    case ALPHA_MULTIPLY: tile->multiplyFirstBytesFromBuffer(ALPHA_TYPE, u, bytes); break;
                    case ALPHA_MULTIPLY_BOX:
                        // Outside the region the coverage is 0.
                        if (u.isEmpty()) tile->refreshAlphas(w);
                        else tile->multiplyFirstBytesFromBuffer(ALPHA_TYPE, w, bytes);
                        break;
                }
            }
            if (statusFailed()) {
                openLevel();
                end();
                // tile is non-null only while an edited tile is still held. It is reset to null
                // after each normal release, so a tile is not released twice.
                if (tile) store->releaseTile(tile);
                return;
            }
            store->releaseTile(tile);
            tile = nullptr;
            if (statusFailed()) {
                openLevel();
                end();
                return;
            }
        }
    }
    end();
}

// ---------------------------------------------------------------------------
// Border band

void REGION::initForLoadBorder(const long inside_border, const long outside_border) {
    // Builds the band once as a mask in border_pix_map_, which loadBorder then reads out as pixel
    // vectors. A band still prepared is ended first. On failure border_pix_map_ is null again, so
    // a later loadBorder reports that the border is not ready.
    ENGINE_ROUTINE;
    endLoadBorder();
    GEOM_COMP* shape = viewShape();
    if (!shape) return;
    border_pix_map_ = newScratchPixMap(LOC_INIT_BORDER);
    if (!border_pix_map_) return;
    PIX_MAP* drawn = nullptr;
    PIX_MAP* source = nullptr;
    if (shape->viewKind() == GEOM_KIND_MASK) {
        // The region's own mask is read directly. drawn stays null in this case, so deleting it
        // below does nothing and the shape is left alone.
        source = static_cast<PIX_MAP*>(shape);
    } else {
        drawn = newScratchPixMap(LOC_INIT_BORDER);
        if (drawn) _viewPixMap(drawn, 1);
        source = drawn;
    }
    if (source && !statusFailed()) {
        source->viewBorderShape(static_cast<std::int32_t>(inside_border), static_cast<std::int32_t>(outside_border),
                                border_pix_map_);
    }
    if (!statusFailed() && source) border_pix_map_->initForLoadInterior(1);
    if (statusFailed() || !source) {
        openLevel();
        delete drawn;
        delete border_pix_map_;
        border_pix_map_ = nullptr;
        return;
    }
    // The drawn shape was only input for viewBorderShape; from here on the load needs the band map
    // alone.
    delete drawn;
}

void REGION::setBorderROI(const BBOX& box) {
    if (border_pix_map_) border_pix_map_->setInteriorBox(box);
}

void REGION::loadBorder(PIX_VEC_LIST* pix_vec_list_ptr, Boolean* is_complete_ptr) {
    ENGINE_ROUTINE;
    if (border_pix_map_) {
        border_pix_map_->loadInterior(pix_vec_list_ptr, is_complete_ptr);
    } else {
        reportError(REGION_BORDER_NOT_READY, MSG_REGION_BORDER_NOT_READY, LOC_LOAD_BORDER);
    }
    if (statusFailed()) {
        // On failure the caller gets an empty list marked complete, so a loop that runs until
        // completion ends instead of asking again.
        pix_vec_list_ptr->clear();
        *is_complete_ptr = TRUE;
    }
}

void REGION::endLoadBorder() {
    ENGINE_ROUTINE;
    if (!border_pix_map_) return;
    // The error state is given its own level before the clean-up calls, as in _endLoadAlphas.
    // Calling this with no band prepared is harmless.
    if (statusFailed()) openLevel();
    border_pix_map_->endLoadInterior();
    delete border_pix_map_;
    border_pix_map_ = nullptr;
}
