// What PIX_STORE::effect asks of an effect and of the interpreter that hands
// it the pixels of a region.
//
// The effects and the painting interpreters live in higher layers; they
// implement these interfaces (the effects' EFFECT derives from
// PIX_STORE_EFFECT, the geometry interpreters from PIX_VEC_SOURCE).
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/bbox.h"

class PIX_STORE;
class PIX_VEC_LIST;
class TILE;

// Hands out the pixel vectors of a shape, region by region.
class PIX_VEC_SOURCE {
public:
    virtual ~PIX_VEC_SOURCE() = default;
    // The shape to cover: the effect's box. Regions and the vectors handed
    // out are in image units (a vector at (x, y) covers store pixels from
    // (x, y) on).
    virtual void setShapeBox(const BBOX& rectangle) = 0;
    virtual void begin(Boolean flag) = 0;
    // Limits the next vectors to a region (image units).
    virtual void setRegion(const BBOX& region) = 0;
    // Appends the next vectors to the list; *done TRUE once the region is
    // covered.
    virtual void nextVectors(PIX_VEC_LIST* list, Boolean* done) = 0;
    virtual void end() = 0;
};

// Where a worker's whole-area run of a tile-parallel pass writes its blocks:
// the pinned tile of the worker's slot (see PIX_STORE_EFFECT::performInto),
// and the source the run reads instead of its source store: a pinned view of
// that store's previous pages (PINNED_PIX_STORE).
class EFFECT_BLOCK_SINK {
public:
    virtual ~EFFECT_BLOCK_SINK() = default;
    virtual PIX_STORE* viewSource() = 0;
    // A block of the run's work type over the box (rows top first,
    // unpadded), in the write mode the effect gives (as writeResult).
    virtual void writeBlock(char* buffer, const BBOX& box, int mode) = 0;
    // The box of the whole pass the run is one tile's part of (image
    // units); empty: the run's own box.
    virtual BBOX viewPassBox() { return BBOX(); }
};

class PIX_STORE_EFFECT {
public:
    virtual ~PIX_STORE_EFFECT() = default;
    // TRUE when the effect processes a whole store of this pixel type by
    // itself (asked before the effect is set up on the store, so that the
    // answer never rests on a store of an earlier run).
    virtual Boolean isStoreEffect(Otype type) = 0;
    virtual void initEffect(PIX_STORE* store, Otype type) = 0;
    virtual void setAttributes(const BBOX& box, const BBOX& second, Boolean a, Boolean b) = 0;
    // Runs the effect with the store as its target.
    virtual void performOn(PIX_STORE* store) = 0;
    virtual void releaseBuffers() = 0;
    // The vector path: the vector source, the previous version of the tile
    // being written, and the pixels of the vectors to compute.
    virtual void setVecSource(PIX_VEC_SOURCE* source) = 0;
    virtual void setTile(TILE* tile) = 0;
    virtual void loadPixelData(PIX_VEC_LIST* list) = 0;
    // The interpreter of the vector path (the fill interpreter of the box,
    // made by the effect's layer); null: the effect cannot run that way.
    virtual PIX_VEC_SOURCE* newBoxInterpreter() = 0;

    // ----- Tile-parallel passes (see ENGINE_THREADS and TILE_WAVE)
    //
    // A pass over many tiles runs on the effect itself (worker 0) and on
    // working copies of it, one for each other worker thread, each prepared
    // as the effect is (initEffect, setAttributes, setInterp...) on the
    // engine thread; a worker computes its tiles with its own copy only.

    // A new working copy with this effect's parameters, deleted by the
    // caller; null when the effect has none (the pass then runs on the
    // effect alone, on its whole box where it performs whole areas). No
    // failure is left.
    virtual PIX_STORE_EFFECT* newWorkerCopy() { return nullptr; }
    // TRUE when a whole-area run may be cut into one run a tile, each over
    // the tile's part of the box, each through performInto (FALSE here: one
    // run over the whole box).
    virtual Boolean performsByTiles() { return FALSE; }
    // The whole-area run with every block going to the sink instead of the
    // output target (the effect's source store is then a pinned view of the
    // store's previous pages); -3 where the effect has no such run.
    virtual void performInto(EFFECT_BLOCK_SINK* sink);
    // The pixels around each pixel the effect reads (0: none); a pass pins
    // the source pages that far around each tile.
    virtual void viewMargin(std::int16_t* margin) { *margin = 0; }
    // The vector road of an effect with a margin: the store the effect reads
    // the neighbours of a tile from instead of its source store, a pinned
    // view of the source's previous pages (null: the source store again).
    // The pass sets it on every worker's effect before its walk and clears
    // it after. Nothing here.
    virtual void setPinnedSource(PIX_STORE* view) { (void)view; }
    // The vector road of an effect that moves pixels (the warps): TRUE when
    // the effect reads, for the pixels of a part of a tile, the source
    // pixels of the box viewSourceBox answers instead of a margin around
    // the part; *pages: about how many source tiles one tile's box meets
    // (the wave's page budget). FALSE here.
    virtual Boolean viewsSourceBoxes(std::int32_t* pages) {
        (void)pages;
        return FALSE;
    }
    // The box (image units) of the source pixels the effect reads for the
    // part's pixels, given on the engine thread while workers may compute
    // with the effect (reads only). The part itself here.
    virtual void viewSourceBox(const BBOX& part, BBOX* box) { *box = part; }
};

// The effects of the workers of one pass: worker 0 is the effect itself,
// workers 1 .. n - 1 copies of it (PIX_STORE_EFFECT::newWorkerCopy); as many
// as asked for (at most 256), fewer when copies cannot be made (one for an
// effect without copies). The copies go with the holder. Engine thread.
template <class E>
class EFFECT_WORKERS {
public:
    EFFECT_WORKERS(E* effect, std::int32_t wanted) {
        effects_[0] = effect;
        count_ = effect ? 1 : 0;
        while (effect && count_ < wanted && count_ < MAX) {
            E* copy = effect->newWorkerCopy();
            if (!copy) break;
            effects_[count_++] = copy;
        }
    }
    ~EFFECT_WORKERS() {
        for (std::int32_t i = 1; i < count_; ++i) delete effects_[i];
    }
    EFFECT_WORKERS(const EFFECT_WORKERS&) = delete;
    EFFECT_WORKERS& operator=(const EFFECT_WORKERS&) = delete;

    std::int32_t viewCount() const noexcept { return count_; }
    E* operator[](std::int32_t worker) const noexcept { return effects_[worker]; }
    // Each worker's effect in turn (the copies only with copies_only).
    template <class F>
    void forEach(F f, bool copies_only = false) {
        for (std::int32_t i = copies_only ? 1 : 0; i < count_; ++i) f(effects_[i]);
    }

private:
    static constexpr std::int32_t MAX = 256;
    E* effects_[MAX] = {};
    std::int32_t count_ = 0;
};
