// PICTURE: effects applied to the picture (applyEffect and its tile walk
// _applyEffect), the rows an effect writes back by itself (update), and the
// soft commit of the active store.
//
// The three tile walks are tile-parallel passes (TILE_WAVE): the engine
// thread opens the tiles of each wave, runs the interpreter, the region mask
// and the attenuator for them; the workers compute and write, each with its
// own copy of the effect; the engine thread composes for display and gives
// the tiles back in tile order.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/effects/effect.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/render_helpers.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pinned_pix_store.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"
#include "engine/pixels/tiles/tile_wave.h"

using render_helpers::progressBegin;
using render_helpers::progressCount;
using render_helpers::progressEnd;
using render_helpers::progressReport;

namespace {

constexpr const char* LOC_APPLY_TILES =
    "PICTURE::_applyEffect( GEOM_INTERP *, float, EFFECT *, Boolean, Boolean, Boolean, int, int, ATTENUATOR * )";
constexpr const char* LOC_UPDATE = "PICTURE::update( char *, const BBOX&, const int )";
// The session's tool kind of the stroke effect op: a stroke keeps the mask
// list over an overlay.
constexpr std::int16_t STROKE_EFFECT_TOOL_KIND = 56;
// The tiles a thread takes in one wave of the whole-area road (see
// performEffectByTiles).
constexpr std::int32_t AREA_WAVE_TILES_PER_THREAD = 16;
// The waves a pass of the whole-area road keeps at least, when it has tiles
// enough for waves of the common size.
constexpr std::int64_t AREA_WAVES_AT_LEAST = 8;

// Pixels the list's bucket holds.
std::uint32_t bucketPixels(const PIX_VEC_LIST* list) {
    const std::int32_t b = std::max(list->viewPixelBytes(), 1);
    return static_cast<std::uint32_t>(std::max<std::int64_t>(list->viewBucketBytes() / b, 1));
}

// The pixels used in a list's bucket.
std::int64_t usedPixels(const PIX_VEC_LIST* list) {
    const std::int32_t b = std::max(list->viewPixelBytes(), 1);
    return list->viewBucketBytes() / b - list->viewBucketFree();
}

// The attenuator's values multiplied into the first bytes of the GRAY8
// mask list (scratch: a GRAY8 list of the same bucket, for the values).
void attenuateList(ATTENUATOR* attenuator, PIX_VEC_LIST* mask, PIX_VEC_LIST* scratch) {
    ENGINE_ROUTINE;
    scratch->clear();
    Boolean full = FALSE;
    scratch->copyFrom(mask, full);
    if (!statusFailed()) scratch->initAlpha(255);
    if (!statusFailed()) attenuator->loadPixelData(scratch);
    if (statusFailed()) return;
    const std::int64_t n = std::min(usedPixels(mask), usedPixels(scratch));
    std::uint8_t* m = mask->viewBucket();
    const std::uint8_t* a = scratch->viewBucket();
    for (std::int64_t i = 0; i < n; ++i) m[i] = static_cast<std::uint8_t>(pixarith::div255r(m[i] * std::uint32_t{a[i]}));
    scratch->clear();
}

// Asks the interpreter for vectors until it yields some or is done.
void nextBatch(GEOM_INTERP* interp, PIX_VEC_LIST* list, Boolean* done) {
    while (!*done && usedPixels(list) == 0 && !statusFailed()) interp->interpretGeom(list, done, FALSE);
}

// The mask rows written back go through on tile (row, column): 0 over the
// tile, then over the part the shown regions' coverage of the mask store
// (255 - it with invert) or 255 without a mask store, times the
// attenuator's values; bytes and values hold the tile's pixels (one byte
// each), the mask tile is made over bytes.
void buildTileMask(PIX_STORE* mask_store, Boolean invert, ATTENUATOR* attenuator, const BBOX& tile_box,
                   const BBOX& part, std::int32_t row, std::int32_t column, std::int32_t scale, std::uint8_t* bytes,
                   std::uint8_t* values, std::size_t size, std::unique_ptr<TILE>& mask) {
    ENGINE_ROUTINE;
    mask.reset(new (std::nothrow) TILE(bytes, tile_box, GRAY8, row, column, scale));
    if (!mask) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UPDATE);
    if (statusFailed()) return;
    std::fill(bytes, bytes + size, 0);
    TILE_LAYOUT layout;
    mask->viewLayout(&layout);
    const auto rowOf = [&](std::int32_t y) {
        return layout.pixels + static_cast<std::ptrdiff_t>((y - tile_box.top) / scale) * layout.rowBytes +
               (part.left - tile_box.left) / scale;
    };
    const std::int32_t w = (part.right - part.left) / scale + 1;
    if (mask_store) {
        std::int32_t m0 = 0, n0 = 0, m1 = -1, n1 = -1;
        mask_store->viewTileRange(part, &m0, &n0, &m1, &n1);
        for (std::int32_t mr = m0; mr <= m1 && !statusFailed(); ++mr) {
            for (std::int32_t mc = n0; mc <= n1 && !statusFailed(); ++mc) {
                TILE* coverage = nullptr;
                mask_store->viewTile(mr, mc, &coverage);
                if (statusFailed()) break;
                mask->copyOneChanFrom(coverage, 0, 0, LONG_POINT(0, 0), &part);
                if (statusFailed()) {
                    mask_store->releaseTileAfterFailure(coverage);
                    break;
                }
                mask_store->releaseTile(coverage);
            }
        }
        if (statusFailed()) return;
        if (invert) {
            for (std::int32_t y = part.top; y <= part.bottom; y += scale) {
                std::uint8_t* line = rowOf(y);
                for (std::int32_t i = 0; i < w; ++i) line[i] = static_cast<std::uint8_t>(255 - line[i]);
            }
        }
    } else {
        for (std::int32_t y = part.top; y <= part.bottom; y += scale) std::memset(rowOf(y), 255, static_cast<std::size_t>(w));
    }
    if (attenuator) {
        std::fill(values, values + size, 255);
        TILE value_tile(values, tile_box, GRAY8, row, column, scale);
        attenuator->loadPixelData(&value_tile, part);
        if (!statusFailed()) mask->multiplyFirstBytesFrom(&value_tile, LONG_POINT(0, 0), &part);
    }
}

// The pixels of a box a buffer holds (whole rows; the box's part of the
// store's pixel grid).
std::size_t boxPixels(const BBOX& box) {
    return box.isEmpty() ? 0 : static_cast<std::size_t>(box.viewWidth()) * static_cast<std::size_t>(box.viewHeight());
}

// Formats whose pixels are whole pixels of the target's type (update's
// -2, 0, -3 once turned, and the other negatives but -1).
bool writesWholePixels(int format) { return format <= 0 && format != -1; }

}  // namespace

// ---------------------------------------------------------------------------
// The tile walk of _applyEffect: the interpreter's vectors of each tile, in
// batches, with their masks, made on the engine thread; computed by the
// workers' effects from the tile's previous version and composited into the
// tile; the tile composed for display on the engine thread.

class PICTURE::EFFECT_VECTOR_PASS : public TILE_WAVE_PASS {
public:
    struct SLOT {
        WAVE_EDIT_TILE edit;
        WAVE_BATCHES lists;
        WAVE_BATCHES masks;
        BBOX render;
        PINNED_SOURCES sources;  // an effect with a margin: the neighbours read
        std::int32_t row = 0, column = 0;
    };
    struct SETUP {
        GEOM_INTERP* interp;
        PIX_STORE* target;
        Otype type;
        std::int32_t scale;
        std::uint32_t bucket_bytes;
        bool masked, use_region_mask, through_mask;
        Boolean mask_flag;
        std::int32_t code;
        ATTENUATOR* attenuator;
        PIX_VEC_LIST* values;  // the attenuator's scratch list
        std::int16_t margin;   // the effect's, in store pixels
    };

    EFFECT_VECTOR_PASS(PICTURE& picture, const SETUP& setup, EFFECT_WORKERS<EFFECT>& workers)
        : picture_(picture), p_(setup), workers_(workers) {
        // An effect that reads around its pixels reads its tile's
        // neighbours through a view of their pinned previous pages.
        margin_ = std::max<std::int32_t>(p_.margin, 0) * p_.scale;
        // An effect that moves pixels reads, for each tile, the source box
        // it answers, pinned in the view the same way.
        std::int32_t pages = 1;
        EFFECT* effect = workers_[0];
        sourced_ = effect && effect->viewsSourceBoxes(&pages);
        if (sourced_) {
            margin_ = 0;
            reach_ = std::max(pages, 1);
            view_.viewOf(p_.target);
        } else if (margin_ > 0) {
            reach_ = PINNED_SOURCES::reachOf(p_.target, margin_);
            view_.viewOf(p_.target);
        }
    }
    // The pages one tile pins: its edited page and the previous versions
    // it reads.
    std::int32_t viewPagesPerTile() const noexcept { return pins() ? 1 + reach_ : 2; }
    PIX_STORE* viewPinnedSource() noexcept { return pins() ? &view_ : nullptr; }
    bool allocate(std::int32_t slots) {
        slots_.reset(new (std::nothrow) SLOT[static_cast<std::size_t>(slots)]);
        if (!slots_) return false;
        for (std::int32_t i = 0; i < slots; ++i) {
            slots_[i].lists.setBucketBytes(p_.bucket_bytes);
            // A mask list holds one byte for each pixel of a batch.
            slots_[i].masks.setBucketBytes(p_.bucket_bytes / std::max<std::uint32_t>(pixBytesPerPixel[p_.type], 1));
            if (pins() && !slots_[i].sources.allocate(reach_)) return false;
        }
        return true;
    }

    bool pinTile(std::int32_t slot, std::int32_t row, std::int32_t column) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        BBOX tile_box;
        p_.target->viewTileBBox(row, column, &tile_box);
        tile_box.intersect(picture_.effect_box_, s.render);
        if (s.render.isEmpty()) return false;
        picture_.render_box_ = s.render;
        p_.interp->initForInterpreting(p_.scale);
        p_.interp->setROI(s.render);
        Boolean done = FALSE;
        while (!statusFailed()) {
            PIX_VEC_LIST* list = s.lists.next(p_.type, p_.scale, tile_box.left, tile_box.top);
            if (!list) break;
            nextBatch(p_.interp, list, &done);
            if (statusFailed()) break;
            if (usedPixels(list) == 0) {
                s.lists.dropLast();
                break;
            }
            if (p_.masked) {
                PIX_VEC_LIST* mask = s.masks.next(GRAY8, p_.scale, tile_box.left, tile_box.top);
                if (!mask) break;
                Boolean full = FALSE;
                mask->copyFrom(list, full);
                if (!statusFailed() && p_.use_region_mask) picture_.maskVectorsBy(mask, s.render, p_.mask_flag);
                if (!statusFailed()) list->initAlpha(255);
                if (!statusFailed() && p_.attenuator) attenuateList(p_.attenuator, mask, p_.values);
            }
            if (statusFailed() || done) break;
        }
        // The interpreter ends its tile whatever happened (on a fresh level
        // after a failure).
        {
            ENGINE_ROUTINE;
            if (statusFailed()) openLevel();
            p_.interp->endInterpreting();
        }
        // The tile is opened whole: its worker copies the tile as it was
        // into the page before compositing (the copy is no work of the
        // engine thread's).
        if (!statusFailed() && s.lists.viewCount() > 0) s.edit.open(p_.target, row, column, true);
        if (statusFailed() || s.lists.viewCount() == 0) {
            clearLists(s);
            return false;
        }
        if (sourced_ && !pinSourceBox(s)) {
            s.edit.release();
            clearLists(s);
            return false;
        }
        if (margin_ > 0 && !s.sources.pin(p_.target, view_, s.render, margin_)) {
            s.edit.release();
            clearLists(s);
            return false;
        }
        s.row = row;
        s.column = column;
        return true;
    }
    void computeTile(std::int32_t slot, std::int32_t worker) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        EFFECT* effect = workers_[worker];
        TILE* tile = s.edit.viewEditTile();
        s.edit.restore();
        effect->setTile(s.edit.viewPreviousTile());
        for (std::int32_t i = 0; i < s.lists.viewCount(); ++i) {
            effect->loadPixelData(s.lists[i]);
            if (statusFailed()) return;
            tile->compositePixels(s.lists[i], p_.through_mask ? s.masks[i] : nullptr, 0, 0, p_.code,
                                  p_.through_mask ? TRUE : FALSE);
            if (statusFailed()) return;
        }
    }
    void keepTile(std::int32_t slot) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        picture_.composeTileForDisplay(s.edit.viewEditTile(), s.render);
        if (!statusFailed()) kept_.note(s.row, s.column, s.edit);
        s.edit.release();
        if (pins()) s.sources.unpin(p_.target, view_);
        clearLists(s);
    }
    void putBackTile(std::int32_t slot) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        s.edit.putBack();
        if (pins()) s.sources.unpin(p_.target, view_);
        clearLists(s);
    }
    void reportProgress(std::int32_t done, std::int32_t total) override { progressCount(done, total); }
    // The engine thread builds a tile's vectors, masks and pins while the
    // workers compute the tiles before it: each in its own slot, the
    // sources pinned by count.
    bool overlapsWaves() const override { return true; }
    void putBackKeptTiles() override {
        kept_.putBackAll(p_.target, [&](TILE* tile) {
            BBOX box;
            tile->viewBBox(box);
            picture_.composeTileForDisplay(tile, box.clippedTo(picture_.effect_box_));
        });
    }

private:
    static void clearLists(SLOT& s) {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        s.lists.clear();
        s.masks.clear();
    }
    bool pins() const noexcept { return sourced_ || margin_ > 0; }
    // The previous versions of the tiles under the effect's source box for
    // the tile's part pinned (the slot grown to hold them all).
    bool pinSourceBox(SLOT& s) {
        BBOX box;
        workers_[0]->viewSourceBox(s.render, &box);
        return s.sources.pinBox(p_.target, view_, box, LOC_APPLY_TILES);
    }

    PICTURE& picture_;
    SETUP p_;
    EFFECT_WORKERS<EFFECT>& workers_;
    bool sourced_ = false;
    std::int32_t margin_ = 0;
    std::int32_t reach_ = 1;
    PINNED_PIX_STORE view_;
    std::unique_ptr<SLOT[]> slots_;
    WAVE_KEPT_TILES kept_;
};

// ---------------------------------------------------------------------------
// update's tile loop (without a stroke): the engine thread opens each tile
// and makes its mask, the workers copy the rows into it.

class PICTURE::UPDATE_PASS : public TILE_WAVE_PASS {
public:
    struct SLOT {
        WAVE_EDIT_TILE edit;
        std::unique_ptr<std::uint8_t[]> mask_bytes;
        std::unique_ptr<TILE> mask;
        std::int32_t row = 0, column = 0;
        bool whole = false;  // the rows set every pixel of the tile
    };
    struct SETUP {
        PIX_STORE* target;
        PIX_STORE* mask_store;  // the shown regions' coverage (null: none)
        Boolean invert;
        ATTENUATOR* attenuator;
        bool with_mask;
        const std::uint8_t* data;
        BBOX box;   // the buffer's
        BBOX part;  // clipped to the replay box
        Otype type;
        std::int32_t opacity, format, scale;
        std::size_t tile_pixels;
    };

    UPDATE_PASS(PICTURE& picture, const SETUP& setup) : picture_(picture), p_(setup) {}
    bool allocate(std::int32_t slots) {
        slots_.reset(new (std::nothrow) SLOT[static_cast<std::size_t>(slots)]);
        if (!slots_) return false;
        if (p_.with_mask) {
            values_.reset(new (std::nothrow) std::uint8_t[p_.tile_pixels]);
            if (!values_) return false;
            for (std::int32_t i = 0; i < slots; ++i) {
                slots_[i].mask_bytes.reset(new (std::nothrow) std::uint8_t[p_.tile_pixels]);
                if (!slots_[i].mask_bytes) return false;
            }
        }
        return true;
    }

    bool pinTile(std::int32_t slot, std::int32_t row, std::int32_t column) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        BBOX tile_box, render;
        p_.target->viewTileBBox(row, column, &tile_box);
        tile_box.intersect(p_.part, render);
        if (render.isEmpty()) return false;
        picture_.render_box_ = render;
        // A tile the rows set whole needs neither its pixels nor zeros.
        s.whole = !p_.with_mask && p_.opacity == 255 && writesWholePixels(p_.format) &&
                  p_.target->isTileCoveredBy(row, column, p_.box, p_.type);
        // Opened whole either way: a tile the rows do not set whole gets its
        // pixels as they were from its worker (no copy on the engine thread).
        if (!s.edit.open(p_.target, row, column, true)) return false;
        if (p_.with_mask) {
            buildTileMask(p_.mask_store, p_.invert, p_.attenuator, tile_box, render, row, column, p_.scale,
                          s.mask_bytes.get(), values_.get(), p_.tile_pixels, s.mask);
            if (statusFailed()) {
                s.mask.reset();
                s.edit.release();
                return false;
            }
        }
        s.row = row;
        s.column = column;
        return true;
    }
    void computeTile(std::int32_t slot, std::int32_t) override {
        SLOT& s = slots_[slot];
        if (!s.whole) s.edit.restore();
        s.edit.viewEditTile()->copyBuffer(p_.data, p_.type, s.mask.get(), p_.box, p_.opacity, FALSE,
                                          p_.format == -1 ? 1 : 0, p_.format > 0 ? p_.format : 0);
    }
    void keepTile(std::int32_t slot) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        s.mask.reset();
        kept_.note(s.row, s.column, s.edit);
        s.edit.release();
    }
    void putBackTile(std::int32_t slot) override {
        slots_[slot].mask.reset();
        slots_[slot].edit.putBack();
    }
    // The busy tick, as the rows come back inside the effect's own progress.
    void reportProgress(std::int32_t, std::int32_t) override {
        if (theSession) theSession->updateBeachBall();
    }
    // The engine thread opens a tile and builds its mask while the workers
    // copy the rows into the tiles before it (each in its own slot).
    bool overlapsWaves() const override { return true; }
    void putBackKeptTiles() override {
        kept_.putBackAll(p_.target, [](TILE*) {});
    }

private:
    PICTURE& picture_;
    SETUP p_;
    std::unique_ptr<SLOT[]> slots_;
    std::unique_ptr<std::uint8_t[]> values_;  // the attenuator's, engine thread
    WAVE_KEPT_TILES kept_;
};

// ---------------------------------------------------------------------------
// The whole-area road cut into tiles: every tile of the effect box is one
// run of a worker's effect over the tile's part of the box, reading the
// pinned previous pages (its tile's and those its margin reaches), its
// blocks written into the tile as update writes them.

class PICTURE::EFFECT_AREA_PASS : public TILE_WAVE_PASS {
public:
    struct SLOT : EFFECT_BLOCK_SINK {
        EFFECT_AREA_PASS* pass = nullptr;
        WAVE_EDIT_TILE edit;
        BBOX part;
        bool whole = false;  // the page opened for editing holds nothing yet
        std::unique_ptr<std::uint8_t[]> mask_bytes;
        std::unique_ptr<TILE> mask;
        PINNED_SOURCES sources;
        std::int32_t row = 0, column = 0;

        PIX_STORE* viewSource() override { return &pass->view_; }
        BBOX viewPassBox() override { return pass->picture_.effect_box_; }
        void writeBlock(char* buffer, const BBOX& box, int format) override { pass->write(*this, buffer, box, format); }
    };
    struct SETUP {
        PIX_STORE* target;
        PIX_STORE* mask_store;
        Boolean invert;
        ATTENUATOR* attenuator;
        bool with_mask;
        Otype type;
        std::int32_t opacity, scale;
        std::size_t tile_pixels;
        BBOX interp_box;
        Boolean use_alpha, invert_alpha;
        std::int16_t margin;
    };

    EFFECT_AREA_PASS(PICTURE& picture, const SETUP& setup, EFFECT_WORKERS<EFFECT>& workers)
        : picture_(picture), p_(setup), workers_(workers) {
        margin_ = std::max<std::int32_t>(p_.margin, 0) * p_.scale;
        reach_ = PINNED_SOURCES::reachOf(p_.target, margin_);
        view_.viewOf(p_.target);
    }
    std::int32_t viewReach() const noexcept { return reach_; }
    bool allocate(std::int32_t slots) {
        slots_.reset(new (std::nothrow) SLOT[static_cast<std::size_t>(slots)]);
        if (!slots_) return false;
        if (p_.with_mask) {
            values_.reset(new (std::nothrow) std::uint8_t[p_.tile_pixels]);
            if (!values_) return false;
        }
        for (std::int32_t i = 0; i < slots; ++i) {
            SLOT& s = slots_[i];
            s.pass = this;
            if (p_.with_mask) s.mask_bytes.reset(new (std::nothrow) std::uint8_t[p_.tile_pixels]);
            if (!s.sources.allocate(reach_) || (p_.with_mask && !s.mask_bytes)) return false;
        }
        return true;
    }

    bool pinTile(std::int32_t slot, std::int32_t row, std::int32_t column) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        BBOX tile_box;
        p_.target->viewTileBBox(row, column, &tile_box);
        tile_box.intersect(picture_.effect_box_, s.part);
        if (s.part.isEmpty()) return false;
        picture_.render_box_ = s.part;
        if (!s.sources.pin(p_.target, view_, s.part, margin_)) return false;
        s.whole = !p_.with_mask && p_.opacity == 255 && p_.target->isTileCoveredBy(row, column, s.part, p_.type);
        if (!s.edit.open(p_.target, row, column, s.whole)) {
            unpin(s);
            return false;
        }
        if (p_.with_mask) {
            buildTileMask(p_.mask_store, p_.invert, p_.attenuator, tile_box, s.part, row, column, p_.scale,
                          s.mask_bytes.get(), values_.get(), p_.tile_pixels, s.mask);
            if (statusFailed()) {
                s.mask.reset();
                s.edit.release();
                unpin(s);
                return false;
            }
        }
        s.row = row;
        s.column = column;
        return true;
    }
    void computeTile(std::int32_t slot, std::int32_t worker) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        EFFECT* effect = workers_[worker];
        effect->setAttributes(s.part, p_.interp_box, p_.use_alpha, p_.invert_alpha);
        if (!statusFailed()) effect->performInto(&s);
        // A run that wrote nothing leaves the tile as it was.
        if (s.whole) s.edit.restore();
        s.whole = false;
    }
    void keepTile(std::int32_t slot) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        s.mask.reset();
        kept_.note(s.row, s.column, s.edit);
        s.edit.release();
        unpin(s);
    }
    void putBackTile(std::int32_t slot) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        s.mask.reset();
        s.edit.putBack();
        unpin(s);
    }
    void reportProgress(std::int32_t done, std::int32_t total) override { progressCount(done, total); }
    // The engine thread pins a tile's sources and opens it while the
    // workers compute the tiles before it (each in its own slot, the
    // sources pinned by count).
    bool overlapsWaves() const override { return true; }
    // Nothing was composed for display yet (the box is, after the pass).
    void putBackKeptTiles() override {
        kept_.putBackAll(p_.target, [](TILE*) {});
    }

private:
    friend struct SLOT;
    // A block of the run written into the slot's tile as update writes it:
    // its part inside the tile's part of the effect box, through the tile's
    // mask, with the render opacity.
    void write(SLOT& s, char* buffer, const BBOX& box, int format) {
        ENGINE_ROUTINE;
        if (!buffer || box.isEmpty()) return;
        const Otype type = p_.type;
        const std::int32_t bpp = pixBytesPerPixel[type];
        if (format > 4 || (format > 0 && pixChannelBits[type * 5 + format] == 0)) {
            reportInvalidInvocation(LOC_UPDATE);
            return;
        }
        BBOX inside;
        box.intersect(s.part, inside);
        if (inside.isEmpty()) return;
        // Alpha last: each pixel's last byte becomes its first, in place.
        if (format == -3) {
            auto* p = reinterpret_cast<std::uint8_t*>(buffer);
            const std::size_t pixels = boxPixels(box);
            for (std::size_t i = 0; i < pixels; ++i, p += bpp) std::rotate(p, p + bpp - 1, p + bpp);
        }
        // Only the part inside: its rows gathered first.
        const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(buffer);
        std::unique_ptr<std::uint8_t[]> gathered;
        if (!(inside == box)) {
            const std::size_t b = format == -1 ? static_cast<std::size_t>(bpp - 1) : format > 0 ? 1 : static_cast<std::size_t>(bpp);
            const std::size_t row = static_cast<std::size_t>(box.viewWidth()) * b;
            const std::size_t part_row = static_cast<std::size_t>(inside.viewWidth()) * b;
            gathered.reset(new (std::nothrow) std::uint8_t[part_row * static_cast<std::size_t>(inside.viewHeight())]);
            if (!gathered) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UPDATE);
                return;
            }
            for (std::int32_t y = inside.top; y <= inside.bottom; ++y)
                std::memcpy(gathered.get() + static_cast<std::size_t>(y - inside.top) * part_row,
                            data + static_cast<std::size_t>(y - box.top) * row + static_cast<std::size_t>(inside.left - box.left) * b,
                            part_row);
            data = gathered.get();
        }
        // A whole edit takes the tile as it was first unless this block sets
        // every pixel of it.
        if (s.whole && !(inside == s.part && writesWholePixels(format))) s.edit.restore();
        s.whole = false;
        s.edit.viewEditTile()->copyBuffer(data, type, s.mask.get(), inside, p_.opacity, FALSE, format == -1 ? 1 : 0,
                                          format > 0 ? format : 0);
    }
    void unpin(SLOT& s) { s.sources.unpin(p_.target, view_); }

    PICTURE& picture_;
    SETUP p_;
    EFFECT_WORKERS<EFFECT>& workers_;
    std::int32_t margin_ = 0;
    std::int32_t reach_ = 1;
    PINNED_PIX_STORE view_;
    std::unique_ptr<SLOT[]> slots_;
    std::unique_ptr<std::uint8_t[]> values_;  // the attenuator's, engine thread
    WAVE_KEPT_TILES kept_;
};

std::uint32_t PICTURE::opacityByte(float opacity) noexcept {
    const float scaled = opacity * 255.0f + 0.5f;
    return !(scaled > 0.0f) ? 0u : scaled >= 255.0f ? 255u : static_cast<std::uint32_t>(scaled);
}

// An effect reads the rows of its store as last committed: before each
// replayed effect the store it is about to write is committed, so that it
// reads the picture below it as the operations before it left it. During a
// replay that is the replay store, whose steps the end of the replay rolls
// back. Outside a replay, the display store of a picture without a file of
// its own; the current store of a picture on its own file is never
// committed here, its steps being the picture's undo levels.
void PICTURE::softCommitActiveStore() {
    ENGINE_ROUTINE;
    ++active_store_commits;
    PIX_STORE* store = replaying_ ? replay_store_ : on_own_file_ ? nullptr : display_store_;
    if (store) store->softCommit();
}

void PICTURE::applyEffect(GEOM_INTERP* interp, GEOM_COMP* shape, Boolean whole, Otype channel_type, EFFECT* effect,
                          float opacity, std::int32_t value_1, std::int32_t value_2, ATTENUATOR* attenuator) {
    ENGINE_ROUTINE;
    if (!effect) return;
    if (hasOverlay()) effect->setPremultiplied(TRUE);
    PIX_STORE* store = nullptr;
    viewCurrentLayerStore(&store);
    if (statusFailed() || !store) return;
    progressBegin();
    if (statusFailed()) return;
    if (!updates_suspended_) {
        progressReport(0.1f);
        if (!statusFailed() && region_layer_) region_layer_->refresh(TRUE);
        if (statusFailed()) return;
    }
    progressReport(1.0f);
    if (statusFailed()) return;
    setViewChannel(channel_type);
    const Boolean shows_regions = regionsShown();
    // The frame, or the shown regions' rectangle.
    const auto paintArea = [&]() -> GEOM_COMP* {
        if (!shows_regions || whole) {
            GEOM_COMP* frame = nullptr;
            _viewPictureShape(&frame);
            return frame;
        }
        RECTANGLE* rectangle = nullptr;
        region_layer_->viewRectangle(&rectangle);
        return rectangle;
    };
    if (attenuator) {
        if (GEOM_COMP* area = paintArea()) {
            BBOX box;
            area->viewBBox(box);
            if (!statusFailed()) attenuator->setArea(box);
            if (statusFailed()) return;
        }
    }
    // The interpreter's box of the area, clipped into the effect box and
    // added to the root's changed box.
    BBOX interp_box;
    const auto takeArea = [&](GEOM_COMP* area) {
        interp->setShape(area);
        if (!statusFailed()) interp->viewOpBBox(interp_box);
        if (statusFailed()) return false;
        effect_box_ = clipToReplayBox(interp_box);
        addToChangedBBox(effect_box_);
        return true;
    };
    if (shape) {
        if (interp) {
            if (!takeArea(shape)) return;
            effect->setStroke(FALSE);
            if (updates_suspended_) {
                addToLayerPendingBBox(effect_box_);
            } else {
                _applyEffect(interp, opacity, effect, TRUE, shows_regions, whole, value_1, value_2, attenuator);
            }
            if (statusFailed()) return;
        }
        progressEnd();
        return;
    }
    const std::int32_t kind = interp ? interp->interpKind : 0;
    if (kind == GEOM_INTERP_KIND_FILL) {
        GEOM_COMP* area = render_params_.mode ? render_params_.target : paintArea();
        if (area) {
            if (!takeArea(area)) return;
            if (updates_suspended_) {
                addToLayerPendingBBox(effect_box_);
            } else if (effect->performsWholeArea(channel_type)) {
                render_params_.source = interp;
                render_params_.effect = attenuator;
                render_params_.use_alpha = shows_regions;
                render_params_.invert_alpha = whole;
                render_params_.opacity = opacityCode(store->pixelType(), opacity);
                if (!effect_box_.isEmpty()) {
                    effect->initEffect(store, render_pix_type_);
                    effect->setInterp(interp);
                    if (!statusFailed()) effect->setAttributes(effect_box_, interp_box, shows_regions, whole);
                    if (statusFailed()) return;
                    // A stroke's dab writes through the stroke's vectors:
                    // one run over the whole box.
                    if (effect->performsByTiles() && render_params_.mode == 0) {
                        performEffectByTiles(store, effect, interp, interp_box, shows_regions, whole);
                    } else {
                        effect->performOn(this);
                    }
                    if (statusFailed()) {
                        if (theSession) theSession->endAllProgress();
                        return;
                    }
                    composeAreaForDisplay(&effect_box_);
                    if (!statusFailed()) effect->releaseBuffers();
                }
            } else {
                _applyEffect(interp, opacity, effect, TRUE, shows_regions, whole, value_1, value_2, attenuator);
            }
            if (statusFailed()) return;
        }
    } else if (kind == GEOM_INTERP_KIND_BORDER && shows_regions) {
        interp->setRegionLayer(region_layer_);
        if (!statusFailed()) _applyEffect(interp, opacity, effect, FALSE, FALSE, FALSE, value_1, value_2, attenuator);
        if (statusFailed()) return;
    }
    progressEnd();
}

void PICTURE::_applyEffect(GEOM_INTERP* interp, float opacity, EFFECT* effect, Boolean flag, Boolean use_region_mask,
                           Boolean mask_flag, std::int32_t value_1, std::int32_t value_2, ATTENUATOR* attenuator) {
    ENGINE_ROUTINE;
    if (!interp || !effect) return;
    PIX_STORE* target = nullptr;
    viewCurrentLayerStore(&target);
    if (statusFailed() || !target) return;
    BBOX interp_box;
    interp->viewOpBBox(interp_box);
    if (statusFailed()) return;
    if (effect->handlesWholeStore()) {
        WHOLE_STORE_PASS pass;
        pass.interp = interp;
        pass.opacity = opacity;
        pass.flag = flag;
        pass.use_region_mask = use_region_mask;
        pass.mask_flag = mask_flag;
        pass.value_1 = value_1;
        pass.value_2 = value_2;
        pass.pixel_type = render_pix_type_;
        pass.store = target;
        pass.replay_box = replay_box_;
        pass.effect_box = interp_box;
        pass.region_layer = region_layer_;
        effect->performOnWholeStore(pass);
        return;
    }
    effect_box_ = clipToReplayBox(interp_box);
    if (effect_box_.isEmpty()) return;
    PIX_STORE* mask_store = nullptr;
    if (use_region_mask) {
        viewRegionMaskStore(&mask_store);
        if (statusFailed()) return;
    }
    PIX_VEC_LIST* list = renderVectors(render_pix_type_);
    if (!list) return;
    // Effects work at the scale of the store they write.
    const std::int32_t scale = std::max<std::int32_t>(static_cast<std::int32_t>(target->scaleFactor()), 1);
    // The coverage of a batch (and the attenuator's values) in lists of the
    // batch's layout, one byte a pixel. A stroke's dabs (the render target
    // of strokeEffect) carry their own coverage, 0 between the dabs of a
    // union: it always goes through the mask.
    const bool stroking = render_params_.mode != 0;
    const bool masked = use_region_mask || attenuator || stroking;
    std::unique_ptr<PIX_VEC_LIST> values_list;
    if (attenuator) {
        values_list.reset(new (std::nothrow) PIX_VEC_LIST(bucketPixels(list), GRAY8));
        if (!values_list) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_APPLY_TILES);
        if (statusFailed()) return;
        values_list->setScale(scale);
    }
    // Over an overlay a plain area fill keeps the effect's own alphas,
    // unless a stroke effect is the tool or lays the dabs.
    const bool plain = hasOverlay() && interp->interpKind == GEOM_INTERP_KIND_FILL && !use_region_mask &&
                       !stroking && !(theSession && theSession->viewCurrentToolKind() == STROKE_EFFECT_TOOL_KIND);
    const bool through_mask = masked && !plain;
    // The conversion of the picture's type, which its stores share.
    const std::int32_t code = opacityCode(target->pixelType(), opacity);

    effect->initEffect(target, render_pix_type_);
    effect->setInterp(interp);
    if (statusFailed()) return;
    // The workers' effects: this one and its copies, prepared alike.
    const std::int32_t threads = ENGINE_THREADS::viewThreadCount();
    EFFECT_WORKERS<EFFECT> workers(effect, threads);
    workers.forEach(
        [&](EFFECT* copy) {
            if (statusFailed()) return;
            copy->initEffect(target, render_pix_type_);
            if (!statusFailed()) copy->setInterp(interp);
        },
        true);
    if (statusFailed()) return;
    bool loading = false;
    if (attenuator) {
        attenuator->initForLoad(GRAY8);
        if (!statusFailed()) attenuator->beginLoad();
        if (statusFailed()) return;
        loading = true;
    }
    const auto finish = [&]() {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        list->clear();
        if (loading) attenuator->endLoad();
        workers.forEach([](EFFECT* worker) { worker->releaseBuffers(); });
    };
    progressBegin();
    if (statusFailed()) return finish();
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    target->viewTileRange(effect_box_, &r0, &c0, &r1, &c1);
    std::int16_t margin = 0;
    effect->viewMargin(&margin);
    const EFFECT_VECTOR_PASS::SETUP setup{interp,
                                          target,
                                          render_pix_type_,
                                          scale,
                                          static_cast<std::uint32_t>(list->viewBucketBytes()),
                                          masked,
                                          use_region_mask ? true : false,
                                          through_mask,
                                          mask_flag,
                                          code,
                                          attenuator,
                                          values_list.get(),
                                          margin};
    EFFECT_VECTOR_PASS pass(*this, setup, workers);
    std::uint32_t tile_w = 0, tile_h = 0;
    target->viewTileSize(&tile_w, &tile_h);
    // A tile pins its previous version and its edited page, and the
    // previous versions of the neighbours an effect's margin reaches.
    const std::int64_t page_bytes = std::int64_t{tile_w} * tile_h * pixBytesPerPixel[target->pixelType()];
    const std::int32_t wave =
        TILE_WAVE::waveSize(threads, pass.viewPagesPerTile() * page_bytes, TILE_WAVE::viewPageBudget());
    if (!pass.allocate(wave)) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_APPLY_TILES);
    if (!statusFailed()) {
        workers.forEach([&](EFFECT* worker) { worker->setPinnedSource(pass.viewPinnedSource()); });
        TILE_WAVE::walk(pass, r0, c0, r1, c1, workers.viewCount(), wave);
        workers.forEach([](EFFECT* worker) { worker->setPinnedSource(nullptr); });
    }
    if (statusFailed()) return finish();
    finish();
    if (!statusFailed()) progressEnd();
}

void PICTURE::performEffectByTiles(PIX_STORE* store, EFFECT* effect, GEOM_INTERP* interp, const BBOX& interp_box,
                                   Boolean use_alpha, Boolean invert_alpha) {
    ENGINE_ROUTINE;
    const std::int32_t threads = ENGINE_THREADS::viewThreadCount();
    EFFECT_WORKERS<EFFECT> workers(effect, threads);
    workers.forEach(
        [&](EFFECT* copy) {
            if (statusFailed()) return;
            copy->initEffect(store, render_pix_type_);
            copy->setInterp(interp);
            if (!statusFailed()) copy->setAttributes(effect_box_, interp_box, use_alpha, invert_alpha);
        },
        true);
    const RENDER_PARAMS& params = render_params_;
    PIX_STORE* mask_store = nullptr;
    if (!statusFailed() && params.use_alpha) viewRegionMaskStore(&mask_store);
    ATTENUATOR* attenuator = params.effect;
    const bool with_mask = params.use_alpha || attenuator;
    bool loading = false;
    if (!statusFailed() && attenuator) {
        attenuator->initForLoad(GRAY8);
        if (!statusFailed()) attenuator->beginLoad();
        loading = !statusFailed();
    }
    const auto finish = [&]() {
        ENGINE_ROUTINE;
        const bool failed = statusFailed();
        if (failed) openLevel();
        if (loading) attenuator->endLoad();
        // As performOn(PICTURE *): the effect's buffers go after a failed run;
        // the copies' always.
        workers.forEach([](EFFECT* copy) { copy->releaseBuffers(); }, true);
        if (failed) effect->releaseBuffers();
    };
    if (statusFailed()) return finish();
    std::uint32_t tile_w = 0, tile_h = 0;
    store->viewTileSize(&tile_w, &tile_h);
    std::int16_t margin = 0;
    effect->viewMargin(&margin);
    const EFFECT_AREA_PASS::SETUP setup{store,
                                        mask_store,
                                        params.invert_alpha,
                                        attenuator,
                                        with_mask,
                                        store->pixelType(),
                                        static_cast<std::int32_t>(params.opacity),
                                        std::max<std::int32_t>(static_cast<std::int32_t>(store->scaleFactor()), 1),
                                        static_cast<std::size_t>(tile_w) * tile_h,
                                        interp_box,
                                        use_alpha,
                                        invert_alpha,
                                        margin};
    EFFECT_AREA_PASS pass(*this, setup, workers);
    const std::int64_t page_bytes = std::int64_t{tile_w} * tile_h * pixBytesPerPixel[store->pixelType()];
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(effect_box_, &r0, &c0, &r1, &c1);
    // A tile pins its edited page and the previous versions its run reads.
    // A wave ends when its slowest worker does, while the others wait; the
    // tiles of a small neighbourhood are quick, so that wait (a worker
    // descheduled by a busy machine, the last tiles shared unevenly) would
    // be a large share of a short wave: the waves hold more tiles a thread,
    // as long as the pass keeps enough waves for its progress and a cancel
    // between them (never fewer tiles than the common wave).
    const std::int64_t tile_bytes = page_bytes * (1 + pass.viewReach());
    const std::int64_t budget = TILE_WAVE::viewPageBudget();
    const std::int64_t tiles =
        std::max<std::int64_t>(std::int64_t{r1} - r0 + 1, 0) * std::max<std::int64_t>(std::int64_t{c1} - c0 + 1, 0);
    const std::int64_t common = TILE_WAVE::waveSize(threads, tile_bytes, budget);
    const std::int64_t larger = TILE_WAVE::waveSize(threads, tile_bytes, budget, AREA_WAVE_TILES_PER_THREAD);
    const auto wave =
        static_cast<std::int32_t>(std::min(larger, std::max(common, tiles / AREA_WAVES_AT_LEAST)));
    if (!pass.allocate(wave)) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_APPLY_TILES);
    // The waves report in a progress range of their own (a cancel is taken
    // between them); a failure leaves the range to applyEffect, which ends
    // the display.
    if (!statusFailed()) progressBegin();
    if (!statusFailed()) TILE_WAVE::walk(pass, r0, c0, r1, c1, workers.viewCount(), wave);
    finish();
    if (!statusFailed()) progressEnd();
}

void PICTURE::update(char* buffer, const BBOX& box, int format) {
    ENGINE_ROUTINE;
    if (!buffer || box.isEmpty()) return;
    PIX_STORE* target = nullptr;
    viewCurrentLayerStore(&target);
    if (statusFailed() || !target) return;
    const RENDER_PARAMS& params = render_params_;
    PIX_STORE* mask_store = nullptr;
    if (params.use_alpha) {
        viewRegionMaskStore(&mask_store);
        if (statusFailed()) return;
    }
    const Otype type = target->pixelType();
    if (type <= 0 || type >= PIX_KERNEL_TYPES) return;
    const std::int32_t bpp = pixBytesPerPixel[type];
    if (format > 4 || (format > 0 && pixChannelBits[type * 5 + format] == 0)) {
        reportInvalidInvocation(LOC_UPDATE);
        return;
    }
    const BBOX part = clipToReplayBox(box);
    if (part.isEmpty()) return;
    const bool stroke = params.mode != 0 && params.source;
    const std::size_t pixels = static_cast<std::size_t>(box.viewWidth()) * static_cast<std::size_t>(box.viewHeight());
    // Alpha last: each pixel's last byte becomes its first, in place.
    if (format == -3) {
        auto* p = reinterpret_cast<std::uint8_t*>(buffer);
        for (std::size_t i = 0; i < pixels; ++i, p += bpp) std::rotate(p, p + bpp - 1, p + bpp);
    }
    // Through a dab's vectors: pixels without alpha made opaque pixels.
    std::unique_ptr<std::uint8_t[]> expanded;
    const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(buffer);
    if (stroke && format == -1) {
        expanded.reset(new (std::nothrow) std::uint8_t[pixels * static_cast<std::size_t>(bpp)]);
        if (!expanded) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UPDATE);
            return;
        }
        const std::size_t colour = static_cast<std::size_t>(bpp - 1);
        for (std::size_t i = 0; i < pixels; ++i) {
            expanded[i * bpp] = 255;
            std::memcpy(&expanded[i * bpp + 1], data + i * colour, colour);
        }
        data = expanded.get();
    }
    std::uint32_t tile_w = 0, tile_h = 0;
    target->viewTileSize(&tile_w, &tile_h);
    const std::int32_t scale = std::max<std::int32_t>(static_cast<std::int32_t>(target->scaleFactor()), 1);
    ATTENUATOR* attenuator = stroke ? nullptr : params.effect;
    // The mask a copy goes through: the shown regions' coverage (or 255),
    // times the attenuator, 0 outside the clipped box; none when all of it
    // would be 255.
    const bool with_mask = !stroke && (params.use_alpha || attenuator || !(part == box));
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    target->viewTileRange(part, &r0, &c0, &r1, &c1);
    if (!stroke) {
        if (with_mask && attenuator) {
            attenuator->initForLoad(GRAY8);
            if (!statusFailed()) attenuator->beginLoad();
            if (statusFailed()) return;
        }
        const UPDATE_PASS::SETUP setup{target,   mask_store, params.invert_alpha, attenuator, with_mask, data, box,
                                       part,     type,       static_cast<std::int32_t>(params.opacity), format, scale,
                                       static_cast<std::size_t>(tile_w) * tile_h};
        UPDATE_PASS pass(*this, setup);
        const std::int32_t threads = ENGINE_THREADS::viewThreadCount();
        const std::int64_t page_bytes = std::int64_t{tile_w} * tile_h * bpp;
        // A tile pins its previous version and its edited page.
        const std::int32_t wave = TILE_WAVE::waveSize(threads, 2 * page_bytes, TILE_WAVE::viewPageBudget());
        if (!pass.allocate(wave)) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UPDATE);
        if (!statusFailed()) TILE_WAVE::walk(pass, r0, c0, r1, c1, threads, wave);
        if (with_mask && attenuator) {
            ENGINE_ROUTINE;
            if (statusFailed()) openLevel();
            attenuator->endLoad();
        }
        return;
    }
    // Through a stroke's dab: the dab's vectors tile by tile.
    PIX_VEC_LIST* list = renderVectors(GRAY8);
    if (!list) return;
    list->setScale(scale);
    TILE* tile = nullptr;
    bool walking = false;
    const auto finish = [&]() {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        target->releaseTileAfterFailure(tile);
        list->clear();
        if (walking) params.source->endInterpreting();
    };
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            if (theSession) theSession->updateBeachBall();
            if (statusFailed()) return finish();
            BBOX tile_box;
            target->viewTileBBox(r, c, &tile_box);
            tile_box.intersect(part, render_box_);
            if (render_box_.isEmpty()) continue;
            list->clear();
            list->setOrigin(tile_box.left, tile_box.top);
            params.source->initForInterpreting(scale);
            params.source->setROI(render_box_);
            walking = true;
            Boolean done = FALSE;
            nextBatch(params.source, list, &done);
            if (statusFailed()) return finish();
            if (usedPixels(list) > 0) {
                target->_editTile(r, c, &tile);
                if (statusFailed()) return finish();
                while (usedPixels(list) > 0) {
                    if (params.use_alpha) maskVectorsBy(list, render_box_, params.invert_alpha);
                    if (statusFailed()) return finish();
                    if (format > 0) {
                        tile->compositeChanFromBuffer(list, format, 0, 0, static_cast<std::uint32_t>(params.opacity),
                                                      data, box, 0, 0, 1);
                    } else {
                        tile->compositePixels(list, 0, 0, params.opacity, data, box, type, FALSE, FALSE);
                    }
                    if (statusFailed()) return finish();
                    list->clear();
                    nextBatch(params.source, list, &done);
                    if (statusFailed()) return finish();
                }
                target->releaseTile(tile);
                tile = nullptr;
                if (statusFailed()) return finish();
            }
            params.source->endInterpreting();
            walking = false;
            if (statusFailed()) return finish();
        }
    }
    finish();
}
