// TILE_WAVE: the walk of a tile-parallel pass, in waves of pinned tiles.
//
// A pass (an effect over a picture or a store, the rows an effect writes
// back, ...) hands its tiles to the walk through TILE_WAVE_PASS. The engine
// thread walks the tiles of a range in row-major order, in waves of at most
// waveSize tiles:
//  1. Before a wave: progress (done, total) is reported; a failure there (a
//     cancel) ends the walk, nothing of the wave touched. Then pinTile for
//     each tile of the wave in order, each into the slot of its place in the
//     wave (0 ..): the pass opens and pins every page the tile needs (the
//     previous versions its source reads, margins included; the page opened
//     for editing; the region mask) and builds every vector list, mask and
//     value the computation reads. A tile the pass has nothing to do for
//     answers false and takes no slot's work.
//  2. The workers (ENGINE_THREADS; at most `workers` of them, each with a
//     copy of the pass's effect of its own, numbered 0 ..) take the wave's
//     pinned tiles in tile order and computeTile each: they read and write
//     only what the slot pinned and their own scratch.
//  3. After the wave, on the engine thread, in tile order: keepTile for
//     every tile before the first that failed (composed for display,
//     released), then that failure is reported on the engine thread's stack
//     (the first in tile order, whichever worker met it and whenever) and
//     putBackTile for the failing tile and every later tile of the wave:
//     their pages are given back holding what they held before the pass.
//     The walk stops there.
// A failure of pinTile or keepTile (the engine thread's own) stops the walk
// the same way: the tiles of the wave not yet kept are put back (on a fresh
// level; the failure stays). So a failed pass leaves every tile before the
// failing one written and the failing tile and every later one as before,
// whatever the thread count and the wave size, and a cancel leaves whole
// waves written.
//
// Wave sizes: 4 x the thread count, fewer when the pages a wave pins would
// pass a quarter of the page budget; never fewer than one tile.
#pragma once

#include <cstdint>

// What a pass does with its tiles; see above for who calls what when.
class TILE_WAVE_PASS {
public:
    virtual ~TILE_WAVE_PASS() = default;
    // Engine thread. TRUE: the slot holds the tile's pinned pages and
    // lists. FALSE: nothing to do there (or a failure, left reported, with
    // the slot holding nothing).
    virtual bool pinTile(std::int32_t slot, std::int32_t row, std::int32_t column) = 0;
    // A worker. Failures are left on the worker's stack.
    virtual void computeTile(std::int32_t slot, std::int32_t worker) = 0;
    // Engine thread: the computed tile handed on; the slot is given back,
    // also when this fails.
    virtual void keepTile(std::int32_t slot) = 0;
    // Engine thread: the tile as it was before the pass, the slot given
    // back.
    virtual void putBackTile(std::int32_t slot) = 0;
    // Engine thread, before each wave: done of total tiles (the engine
    // host's progress count here); a failure (a cancel) stops the walk.
    virtual void reportProgress(std::int32_t done, std::int32_t total);
};

class TILE_WAVE {
public:
    // Tiles in a wave for that many threads, when pinning one tile costs
    // tile_bytes of a page budget of budget bytes (0 or less: no budget).
    static std::int32_t waveSize(std::int32_t threads, std::int64_t tile_bytes, std::int64_t budget) noexcept;
    // The page budget the passes hold their waves to (the engine host's
    // page pool's limit; 0 without one).
    static std::int64_t viewPageBudget() noexcept;
    // Walks the tiles of rows first_row .. last_row and columns
    // first_column .. last_column (none when either range is empty) as
    // above, in waves of wave_size tiles (the slots the pass holds), with
    // at most `workers` workers.
    static void walk(TILE_WAVE_PASS& pass, std::int32_t first_row, std::int32_t first_column, std::int32_t last_row,
                     std::int32_t last_column, std::int32_t workers, std::int32_t wave_size);
};
