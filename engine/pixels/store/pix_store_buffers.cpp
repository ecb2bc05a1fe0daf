// PIX_STORE: flat pixel buffers of a box, and the application of effects.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/page_runs.h"
#include "engine/pixels/store/pinned_pix_store.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/store_effect.h"
#include "engine/pixels/tiles/tile.h"
#include "engine/pixels/tiles/tile_wave.h"

namespace {

constexpr const char* LOC_VIEW_PIXEL = "PIX_STORE::viewPixelBuffer( Otype, const BBOX&, char **, Boolean )";
constexpr const char* LOC_VIEW_COLOR = "PIX_STORE::viewColorBuffer( Otype, const BBOX&, char **, Boolean )";
constexpr const char* LOC_CREATE_BUFFER = "PIX_STORE::createPixelBuffer( Otype, const BBOX&, char ** )";
constexpr const char* LOC_VIEW_CHAN =
    "PIX_STORE::viewChanBuffer( const int chan, const BBOX&  buffer_bbox,                         char  "
    "**buffer_ptr_ptr, Boolean use_current, int chan_size )";
constexpr const char* LOC_EFFECT = "PIX_STORE::effect( const BBOX&, EFFECT *, long )";
constexpr const char* LOC_BIT_COPY = "PIX_STORE::bitCopyFrom( PIX_STORE*, const BBOX&, const BBOX& )";
constexpr std::uint32_t EFFECT_BUCKET = 4096;

std::int32_t bytesOf(Otype type) noexcept { return type >= 0 && type <= HSVA8 ? pixBytesPerPixel[type] : 0; }


}  // namespace

// Buffer pixels of a box at a scale: rows of (right - left + s) / s pixels.
static std::int64_t bufferPixels(const BBOX& box, std::int64_t s) noexcept {
    if (box.isEmpty()) return 0;
    return ((std::int64_t{box.right} - box.left + s) / s) * ((std::int64_t{box.bottom} - box.top + s) / s);
}

void PIX_STORE::openVersion(std::int32_t row, std::int32_t column, Boolean use_current, TILE** tile_ptr) {
    if (use_current) {
        viewTile(row, column, tile_ptr);
    } else {
        viewPreviousTile(row, column, tile_ptr);
    }
}

void expectTileRun(PIX_STORE* store, std::int32_t r, std::int32_t c0, std::int32_t c1) {
    std::uint32_t tile_rows = 0, tile_columns = 0;
    store->viewTileCounts(&tile_rows, &tile_columns);
    const std::int64_t row_first = std::int64_t{r} * tile_columns;
    store->expectPageRun(static_cast<std::int32_t>(row_first + c0), static_cast<std::int32_t>(row_first + c1 + 1));
}

// Each tile of the box writes its part of the buffer.
template <class WRITE>
static void eachTileOf(PIX_STORE* store, const BBOX& box, Boolean use_current, WRITE write) {
    ENGINE_ROUTINE;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(box, &r0, &c0, &r1, &c1);
    // The tiles of a row are pages side by side: a store over a file reads
    // them in one go, and none beyond the box.
    const PAGE_RUN_SCOPE announced{store};
    for (std::int32_t r = r0; r <= r1; ++r) {
        expectTileRun(store, r, c0, c1);
        for (std::int32_t c = c0; c <= c1; ++c) {
            TILE* tile = nullptr;
            if (use_current) {
                store->viewTile(r, c, &tile);
            } else {
                store->viewPreviousTile(r, c, &tile);
            }
            if (statusFailed()) return;
            write(tile);
            if (statusFailed()) return store->releaseTileAfterFailure(tile);
            store->releaseTile(tile);
            if (statusFailed()) return;
        }
    }
}

void PIX_STORE::copyToPixelBuffer(Otype type, const BBOX& box, char* buffer, Boolean use_current) {
    ENGINE_ROUTINE;
    auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
    eachTileOf(this, box, use_current, [&](TILE* tile) { tile->copyToBuffer(type, box, bytes, FALSE); });
}

void PIX_STORE::viewPixelBuffer(Otype type, const BBOX& box, char** buffer, Boolean use_current, Boolean alpha_last) {
    ENGINE_ROUTINE;
    const std::int64_t b = bytesOf(type);
    const std::int64_t size = bufferPixels(box, scale_) * b;
    char* made = new (std::nothrow) char[static_cast<std::size_t>(std::max<std::int64_t>(size, 1))];
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_PIXEL);
        return;
    }
    std::memset(made, 0, static_cast<std::size_t>(std::max<std::int64_t>(size, 1)));
    copyToPixelBuffer(type, box, made, use_current);
    if (statusFailed()) {
        delete[] made;
        return;
    }
    if (alpha_last && b > 1) {
        for (std::int64_t at = 0; at + b <= size; at += b) std::rotate(made + at, made + at + 1, made + at + b);
    }
    *buffer = made;
}

void PIX_STORE::copyToColorBuffer(Otype type, const BBOX& box, char* buffer, Boolean use_current) {
    ENGINE_ROUTINE;
    auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
    eachTileOf(this, box, use_current, [&](TILE* tile) { tile->copyColorToBuffer(type, box, bytes); });
}

void PIX_STORE::viewColorBuffer(Otype type, const BBOX& box, char** buffer, Boolean use_current) {
    ENGINE_ROUTINE;
    const std::int64_t size = bufferPixels(box, scale_) * std::max(bytesOf(type) - 1, 0);
    char* made = new (std::nothrow) char[static_cast<std::size_t>(std::max<std::int64_t>(size, 1))];
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_COLOR);
        return;
    }
    copyToColorBuffer(type, box, made, use_current);
    if (statusFailed()) {
        delete[] made;
        return;
    }
    *buffer = made;
}

void PIX_STORE::createPixelBuffer(Otype type, const BBOX& box, char** buffer) {
    ENGINE_ROUTINE;
    const std::int64_t size = bufferPixels(box, scale_) * bytesOf(type);
    if (size <= 0) {
        *buffer = nullptr;
        return;
    }
    char* made = new (std::nothrow) char[static_cast<std::size_t>(size)];
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE_BUFFER);
        return;
    }
    *buffer = made;
}

void PIX_STORE::freeBuffer(char* buffer) { delete[] buffer; }

void PIX_STORE::putPixelBuffer(Otype type, const BBOX& box, char* buffer, Boolean) {
    ENGINE_ROUTINE;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    viewTileRange(box, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            TILE* tile = nullptr;
            // A tile the copy sets whole needs no zeros in its page.
            if (isTileCoveredBy(r, c, box, type)) {
                editWholeTile(r, c, &tile);
            } else {
                editTile(r, c, &tile);
            }
            if (statusFailed()) return;
            tile->copyFromBuffer(type, box, bytes, FALSE);
            if (statusFailed()) return releaseTileAfterFailure(tile);
            releaseTile(tile);
            if (statusFailed()) return;
        }
    }
}

void PIX_STORE::viewChanBuffer(std::int32_t chan, const BBOX& buffer_bbox, char** buffer, Boolean use_current) {
    ENGINE_ROUTINE;
    const Otype type = pixel_type_;
    const std::int32_t bits = type >= 1 && type <= HSVA8 && chan >= 0 && chan < 5 ? pixChannelBits[type * 5 + chan] : 0;
    const std::int32_t s = (bits + 7) / 8;
    // A channel the type does not have has no samples to hand out.
    if (s == 0) {
        reportError(TILE_OUTSIDE, MSG_TILE_CHANNEL_OUTSIDE, LOC_VIEW_CHAN);
        return;
    }
    const std::int64_t size = bufferPixels(buffer_bbox, scale_) * s;
    char* made = new (std::nothrow) char[static_cast<std::size_t>(std::max<std::int64_t>(size, 1))];
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_CHAN);
        return;
    }
    auto* bytes = reinterpret_cast<std::uint8_t*>(made);
    eachTileOf(this, buffer_bbox, use_current,
               [&](TILE* tile) { tile->copyChanToBuffer(bytes, buffer_bbox, chan, 0, s); });
    if (statusFailed()) {
        delete[] made;
        return;
    }
    *buffer = made;
}

// ---------------------------------------------------------------------------
// Effects
//
// Both roads run as tile-parallel passes (TILE_WAVE): the engine thread pins
// each wave's tiles (the previous version, the page opened for editing, the
// vectors of the vector road), the workers compute with their own copies of
// the effect, the engine thread gives the tiles back in tile order.

void PIX_STORE_EFFECT::performInto(EFFECT_BLOCK_SINK*) {
    reportInvalidInvocation("PIX_STORE_EFFECT::performInto( EFFECT_BLOCK_SINK * )");
}

namespace {

// The whole-area road cut into tiles: every tile of the box is one run of a
// worker's effect over the tile's part of the box, reading the pinned
// previous pages (the tile's, and its neighbours' as far as the margin
// reaches), its blocks written into the tile opened for editing.
class STORE_AREA_PASS : public TILE_WAVE_PASS {
public:
    struct SLOT : EFFECT_BLOCK_SINK {
        STORE_AREA_PASS* pass = nullptr;
        WAVE_EDIT_TILE edit;
        BBOX part;
        bool whole = false;  // the page opened for editing holds nothing yet
        // The previous versions read (the margin's included).
        PINNED_SOURCES sources;

        PIX_STORE* viewSource() override { return &pass->view_; }
        BBOX viewPassBox() override { return pass->box_; }
        // The block written into the tile as writeBuffer writes it: below
        // the pass's opacity 255, and in the composite mode, composited at
        // that opacity; otherwise whole pixels or the colour bytes alone.
        void writeBlock(char* buffer, const BBOX& box, int mode) override {
            ENGINE_ROUTINE;
            BBOX inside;
            box.intersect(part, inside);
            if (!buffer || inside.isEmpty()) return;
            const std::int32_t opacity = pass->opacity_;
            const bool replaces = opacity == 255 && mode == PIX_STORE::WRITE_WHOLE;
            // A whole edit not covered by this one block of whole pixels
            // holds the tile as it was first.
            if (whole && !(inside == part && replaces)) edit.restore();
            whole = false;
            TILE* tile = edit.viewEditTile();
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
            if (opacity < 255 || mode >= 0) {
                tile->compositeBuffer(bytes, pass->type_, nullptr, box, opacity, FALSE,
                                      mode == PIX_STORE::WRITE_COLORS ? 1 : 0, 0);
            } else if (mode == PIX_STORE::WRITE_WHOLE) {
                tile->copyFromBuffer(pass->type_, box, bytes, FALSE);
            } else {
                tile->copyColorFromBuffer(pass->type_, box, bytes);
            }
        }
    };

    STORE_AREA_PASS(PIX_STORE* store, const BBOX& box, EFFECT_WORKERS<PIX_STORE_EFFECT>& workers, std::int16_t margin,
                    std::int32_t opacity)
        : store_(store), box_(box), workers_(workers), opacity_(opacity) {
        type_ = store->pixelType();
        // The margin in image units, and the tiles it reaches on each side.
        margin_ = std::max<std::int32_t>(margin, 0) * static_cast<std::int32_t>(store->scaleFactor());
        reach_ = PINNED_SOURCES::reachOf(store, margin_);
        view_.viewOf(store);
    }
    // The tiles whose previous version one tile pins.
    std::int32_t viewReach() const noexcept { return reach_; }
    bool allocate(std::int32_t slots) {
        slots_.reset(new (std::nothrow) SLOT[static_cast<std::size_t>(slots)]);
        if (!slots_) return false;
        for (std::int32_t i = 0; i < slots; ++i) {
            SLOT& s = slots_[i];
            s.pass = this;
            if (!s.sources.allocate(reach_)) return false;
        }
        return true;
    }
    // The box covers every stored pixel of its tile (a whole edit).
    bool covers(const BBOX& part) const {
        std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
        store_->viewTileRange(part, &r0, &c0, &r1, &c1);
        return r0 == r1 && c0 == c1 && store_->isTileCoveredBy(r0, c0, part, type_);
    }

    bool pinTile(std::int32_t slot, std::int32_t row, std::int32_t column) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        BBOX tile_box;
        store_->viewTileBBox(row, column, &tile_box);
        tile_box.intersect(box_, s.part);
        if (s.part.isEmpty()) return false;
        // The tile's source and its neighbours' within the margin.
        if (!s.sources.pin(store_, view_, s.part, margin_)) return false;
        // A page for whole writes only where a block may replace its pixels.
        s.whole = opacity_ == 255 && covers(s.part);
        if (!s.edit.open(store_, row, column, s.whole)) {
            unpin(s);
            return false;
        }
        return true;
    }
    void computeTile(std::int32_t slot, std::int32_t worker) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        PIX_STORE_EFFECT* effect = workers_[worker];
        effect->setAttributes(s.part, BBOX(), FALSE, FALSE);
        if (!statusFailed()) effect->performInto(&s);
        // A run that wrote nothing leaves the tile as it was.
        if (s.whole) s.edit.restore();
        s.whole = false;
    }
    void keepTile(std::int32_t slot) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        s.edit.release();
        unpin(s);
    }
    void putBackTile(std::int32_t slot) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        s.edit.putBack();
        unpin(s);
    }
    // The store road reports no progress of its own.
    void reportProgress(std::int32_t, std::int32_t) override {}

private:
    friend struct SLOT;
    void unpin(SLOT& s) { s.sources.unpin(store_, view_); }

    PIX_STORE* store_;
    BBOX box_;
    EFFECT_WORKERS<PIX_STORE_EFFECT>& workers_;
    std::int32_t opacity_ = 255;
    std::int32_t margin_ = 0;
    std::int32_t reach_ = 1;
    Otype type_ = 0;
    PINNED_PIX_STORE view_;
    std::unique_ptr<SLOT[]> slots_;
};

// The vector road: the engine thread builds each tile's vectors (the box's
// rows, region by region), the workers compute their pixels from the tile's
// previous version and replace the tile's pixels with them.
class STORE_VECTOR_PASS : public TILE_WAVE_PASS {
public:
    struct SLOT {
        WAVE_EDIT_TILE edit;
        WAVE_BATCHES batches;
        PINNED_SOURCES sources;  // an effect with a margin: the neighbours read
        BBOX part;
    };

    STORE_VECTOR_PASS(PIX_STORE* store, const BBOX& box, PIX_VEC_SOURCE* interp,
                      EFFECT_WORKERS<PIX_STORE_EFFECT>& workers, std::int16_t margin)
        : store_(store), box_(box), interp_(interp), workers_(workers) {
        // An effect that reads around its pixels reads its tile's
        // neighbours through a view of their pinned previous pages.
        margin_ = std::max<std::int32_t>(margin, 0) * static_cast<std::int32_t>(store->scaleFactor());
        // An effect that moves pixels reads, for each tile, the source box
        // it answers, pinned in the view the same way.
        std::int32_t pages = 1;
        sourced_ = workers_[0] && workers_[0]->viewsSourceBoxes(&pages);
        if (sourced_) {
            margin_ = 0;
            reach_ = std::max(pages, 1);
            view_.viewOf(store);
        } else if (margin_ > 0) {
            reach_ = PINNED_SOURCES::reachOf(store, margin_);
            view_.viewOf(store);
        }
    }
    std::int32_t viewPagesPerTile() const noexcept { return pins() ? 1 + reach_ : 2; }
    PIX_STORE* viewPinnedSource() noexcept { return pins() ? &view_ : nullptr; }
    bool allocate(std::int32_t slots) {
        // Lists of EFFECT_BUCKET pixels of the store's type.
        const std::uint32_t bytes = EFFECT_BUCKET * static_cast<std::uint32_t>(std::max(bytesOf(store_->pixelType()), 1));
        slots_.reset(new (std::nothrow) SLOT[static_cast<std::size_t>(slots)]);
        if (!slots_) return false;
        for (std::int32_t i = 0; i < slots; ++i) {
            slots_[i].batches.setBucketBytes(bytes);
            if (pins() && !slots_[i].sources.allocate(reach_)) return false;
        }
        return true;
    }

    bool pinTile(std::int32_t slot, std::int32_t row, std::int32_t column) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        BBOX tb, region;
        store_->viewTileBBox(row, column, &tb);
        tb.intersect(box_, region);
        s.part = region;
        interp_->setRegion(region);
        if (statusFailed()) return false;
        Boolean done = FALSE;
        for (;;) {
            PIX_VEC_LIST* list = s.batches.next(store_->pixelType(), 1, tb.left, tb.top);
            if (!list) break;
            while (!statusFailed() && list->viewCount() == 0 && !done) interp_->nextVectors(list, &done);
            if (statusFailed()) break;
            if (list->viewCount() == 0) {
                s.batches.dropLast();
                break;
            }
            if (done) break;
        }
        if (statusFailed() || s.batches.viewCount() == 0) {
            s.batches.clear();
            return false;
        }
        // Opened whole: the worker copies the tile as it was first.
        if (!s.edit.open(store_, row, column, true)) {
            s.batches.clear();
            return false;
        }
        BBOX source_box;
        if (sourced_) workers_[0]->viewSourceBox(s.part, &source_box);
        if ((sourced_ && !s.sources.pinBox(store_, view_, source_box, LOC_EFFECT)) ||
            (margin_ > 0 && !s.sources.pin(store_, view_, s.part, margin_))) {
            s.edit.release();
            s.batches.clear();
            return false;
        }
        return true;
    }
    void computeTile(std::int32_t slot, std::int32_t worker) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        PIX_STORE_EFFECT* effect = workers_[worker];
        s.edit.restore();
        effect->setTile(s.edit.viewPreviousTile());
        for (std::int32_t i = 0; i < s.batches.viewCount() && !statusFailed(); ++i) {
            effect->loadPixelData(s.batches[i]);
            if (!statusFailed()) s.edit.viewEditTile()->replacePixels(s.batches[i], 0, 0, FALSE, FALSE);
        }
    }
    void keepTile(std::int32_t slot) override {
        ENGINE_ROUTINE;
        slots_[slot].edit.release();
        if (pins()) slots_[slot].sources.unpin(store_, view_);
        if (statusFailed()) openLevel();
        slots_[slot].batches.clear();
    }
    void putBackTile(std::int32_t slot) override {
        ENGINE_ROUTINE;
        slots_[slot].edit.putBack();
        if (pins()) slots_[slot].sources.unpin(store_, view_);
        if (statusFailed()) openLevel();
        slots_[slot].batches.clear();
    }
    void reportProgress(std::int32_t, std::int32_t) override {}

private:
    bool pins() const noexcept { return sourced_ || margin_ > 0; }

    PIX_STORE* store_;
    BBOX box_;
    PIX_VEC_SOURCE* interp_;
    EFFECT_WORKERS<PIX_STORE_EFFECT>& workers_;
    bool sourced_ = false;
    std::int32_t margin_ = 0;
    std::int32_t reach_ = 1;
    PINNED_PIX_STORE view_;
    std::unique_ptr<SLOT[]> slots_;
};

}  // namespace

void PIX_STORE::effect(const BBOX& box, PIX_STORE_EFFECT* effect, std::int32_t opacity) {
    ENGINE_ROUTINE;
    opacity_ = 255;
    const std::int32_t threads = ENGINE_THREADS::viewThreadCount();
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    viewTileRange(box, &r0, &c0, &r1, &c1);
    const std::int64_t page_bytes = std::int64_t{tile_width_} * tile_height_ * bytesPerPixel();
    if (effect->isStoreEffect(pixel_type_)) {
        opacity_ = static_cast<std::uint32_t>(opacity);
        effect->initEffect(this, pixel_type_);
        if (statusFailed()) return;
        effect->setAttributes(box, BBOX(), FALSE, FALSE);
        if (statusFailed()) return;
        // An effect whose run is not cut into tiles runs once over the
        // whole box.
        if (!effect->performsByTiles()) {
            effect->performOn(this);
            if (statusFailed()) return;
            effect->releaseBuffers();
            return;
        }
        EFFECT_WORKERS<PIX_STORE_EFFECT> workers(effect, threads);
        workers.forEach([&](PIX_STORE_EFFECT* copy) { copy->initEffect(this, pixel_type_); }, true);
        std::int16_t margin = 0;
        effect->viewMargin(&margin);
        STORE_AREA_PASS pass(this, box, workers, margin, static_cast<std::int32_t>(opacity_));
        // A tile pins its edited page, its previous version and those of
        // the neighbours its margin reaches.
        const std::int32_t wave =
            TILE_WAVE::waveSize(threads, page_bytes * (1 + pass.viewReach()), TILE_WAVE::viewPageBudget());
        if (!statusFailed() && !pass.allocate(wave)) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EFFECT);
        if (!statusFailed()) TILE_WAVE::walk(pass, r0, c0, r1, c1, workers.viewCount(), wave);
        const bool failed = statusFailed();
        {
            ENGINE_ROUTINE;
            if (failed) openLevel();
            workers.forEach([](PIX_STORE_EFFECT* copy) { copy->releaseBuffers(); }, true);
        }
        if (!failed) effect->releaseBuffers();
        return;
    }
    // The vector path: the effect computes the pixels of the box's vectors
    // from the previous version of each tile, which then take them as they
    // are.
    PIX_VEC_SOURCE* interp = effect->newBoxInterpreter();
    if (!interp || statusFailed()) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EFFECT);
        delete interp;
        return;
    }
    bool begun = false;
    std::unique_ptr<EFFECT_WORKERS<PIX_STORE_EFFECT>> workers;
    const auto finish = [&]() {
        ENGINE_ROUTINE;
        openLevel();
        if (begun) interp->end();
        if (workers) workers->forEach([](PIX_STORE_EFFECT* copy) { copy->releaseBuffers(); }, true);
        workers.reset();
        delete interp;
    };
    interp->setShapeBox(box);
    if (!statusFailed()) effect->initEffect(this, pixel_type_);
    if (!statusFailed()) effect->setVecSource(interp);
    if (statusFailed()) return finish();
    workers.reset(new (std::nothrow) EFFECT_WORKERS<PIX_STORE_EFFECT>(effect, threads));
    if (!workers) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EFFECT);
    if (statusFailed()) return finish();
    workers->forEach(
        [&](PIX_STORE_EFFECT* copy) {
            if (statusFailed()) return;
            copy->initEffect(this, pixel_type_);
            if (!statusFailed()) copy->setVecSource(interp);
        },
        true);
    if (!statusFailed()) interp->begin(TRUE);
    if (statusFailed()) return finish();
    begun = true;
    std::int16_t margin = 0;
    effect->viewMargin(&margin);
    STORE_VECTOR_PASS pass(this, box, interp, *workers, margin);
    // A tile pins its previous version and its edited page, and the
    // previous versions of the neighbours an effect's margin reaches.
    const std::int32_t wave =
        TILE_WAVE::waveSize(threads, pass.viewPagesPerTile() * page_bytes, TILE_WAVE::viewPageBudget());
    if (!pass.allocate(wave)) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EFFECT);
    if (!statusFailed()) {
        workers->forEach([&](PIX_STORE_EFFECT* worker) { worker->setPinnedSource(pass.viewPinnedSource()); });
        TILE_WAVE::walk(pass, r0, c0, r1, c1, workers->viewCount(), wave);
        workers->forEach([](PIX_STORE_EFFECT* worker) { worker->setPinnedSource(nullptr); });
    }
    if (statusFailed()) return finish();
    interp->end();
    begun = false;
    if (statusFailed()) return finish();
    effect->releaseBuffers();
    finish();
}

void PIX_STORE::bitCopyFrom(PIX_STORE* source, const BBOX& source_box, const BBOX& target_box) {
    ENGINE_ROUTINE;
    if (source_box.isEmpty() || target_box.isEmpty() || !isSet()) return;
    const double rx = static_cast<double>(source_box.viewWidth()) / target_box.viewWidth();
    const double ry = static_cast<double>(source_box.viewHeight()) / target_box.viewHeight();
    BBOX source_clip, target_clip;
    BBOX sb;
    source->viewBBox(&sb);
    source_box.intersect(sb, source_clip);
    target_box.intersect(bbox_, target_clip);
    if (source_clip.isEmpty() || target_clip.isEmpty()) return;
    const Otype stype = source->pixel_type_;
    // Grey and CMYK with alpha are read through ARGB.
    const Otype read_type = stype == GRAYA8 || stype == CMYKA8 ? RGBA8 : stype;
    const std::int32_t rb = bytesOf(read_type), b = bytesPerPixel();
    if (ENGINE_HOST* host = engineHost()) host->progressBegin();
    if (statusFailed()) return;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    viewTileRange(target_clip, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1 && !statusFailed(); ++r) {
        if (ENGINE_HOST* host = engineHost()) host->progressReportCount(r - r0, r1 - r0 + 1);
        for (std::int32_t c = c0; c <= c1 && !statusFailed(); ++c) {
            BBOX tb, part;
            viewTileBBox(r, c, &tb);
            tb.intersect(target_clip, part);
            if (part.isEmpty()) continue;
            // The part relative to the target box's corner, mapped: target
            // x takes source trunc(x x ratio + 0.5) (likewise in y).
            const auto mapX = [&](std::int64_t x) {
                return static_cast<std::int32_t>(static_cast<std::int64_t>(x * rx + 0.5) + source_box.left);
            };
            const auto mapY = [&](std::int64_t y) {
                return static_cast<std::int32_t>(static_cast<std::int64_t>(y * ry + 0.5) + source_box.top);
            };
            BBOX want(mapY(part.top - target_box.top), mapX(part.left - target_box.left),
                      mapX(part.right - target_box.left), mapY(part.bottom - target_box.top));
            want.intersect(source_clip, want);
            if (want.isEmpty()) continue;
            // Read from a corner on the source's pixel grid.
            want.left -= want.left % static_cast<std::int32_t>(source->scale_);
            want.top -= want.top % static_cast<std::int32_t>(source->scale_);
            char* pixels = nullptr;
            source->viewPixelBuffer(read_type, want, &pixels, TRUE, FALSE);
            if (statusFailed()) break;
            if (!pixels) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BIT_COPY);
                break;
            }
            TILE* tile = nullptr;
            _editTile(r, c, &tile);
            if (statusFailed()) {
                delete[] pixels;
                break;
            }
            // Each stored pixel of the target takes the source pixel nearest
            // to the image position it stands for, converted to this store's
            // type through a one-pixel buffer. Both stores may keep fewer
            // pixels than image units: the buffer holds the source's stored
            // pixels of the wanted box, the tile this store's.
            const std::int64_t ts = scale_, ss = source->scale_;
            const std::int64_t ww = (std::int64_t{want.right} - want.left + ss) / ss;
            const std::int64_t i0 = (std::int64_t{part.left} - tb.left) / ts, i1 = (std::int64_t{part.right} - tb.left) / ts;
            const std::int64_t j0 = (std::int64_t{part.top} - tb.top) / ts, j1 = (std::int64_t{part.bottom} - tb.top) / ts;
            for (std::int64_t j = j0; j <= j1 && !statusFailed(); ++j) {
                const std::int64_t y = std::max<std::int64_t>(tb.top + j * ts, part.top);
                const std::int64_t sy = std::clamp<std::int64_t>(mapY(y - target_box.top), want.top, want.bottom);
                for (std::int64_t i = i0; i <= i1; ++i) {
                    const std::int64_t x = std::max<std::int64_t>(tb.left + i * ts, part.left);
                    const std::int64_t sx =
                        std::clamp<std::int64_t>(mapX(x - target_box.left), want.left, want.right);
                    const char* s = pixels + (((sy - want.top) / ss) * ww + (sx - want.left) / ss) * rb;
                    if (read_type == pixel_type_) {
                        std::memcpy(tile->viewPixels() + j * tile->viewRowBytes() + i * b, s,
                                    static_cast<std::size_t>(b));
                    } else {
                        const std::int32_t px = static_cast<std::int32_t>(tb.left + i * ts);
                        const std::int32_t py = static_cast<std::int32_t>(tb.top + j * ts);
                        const BBOX one(py, px, px, py);
                        tile->copyFromBuffer(read_type, one, reinterpret_cast<const std::uint8_t*>(s), FALSE);
                        if (statusFailed()) break;
                    }
                }
            }
            delete[] pixels;
            if (statusFailed()) {
                releaseTileAfterFailure(tile);
                break;
            }
            releaseTile(tile);
        }
    }
    if (statusFailed()) return;
    commit();
    if (statusFailed()) return;
    if (ENGINE_HOST* host = engineHost()) host->progressEnd();
}
