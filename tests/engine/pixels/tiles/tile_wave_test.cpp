// TILE_WAVE: wave sizes under the page budget; the walk pins, computes and
// keeps every tile once in tile order at 1, 2 and 8 threads and any wave
// size; a failure at tile k reports k's failure (not a later one met
// first), keeps the tiles before k and puts back k and every later tile of
// its wave, the rest never pinned; a failed pin or keep stops the walk the
// same way; a cancel between waves leaves whole waves done. Walked in
// overlapped half waves, a pass keeps the same tiles and reports the same
// failures, every tile it pinned kept or put back once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/tiles/tile_wave.h"
#include "support/engine_test.h"

namespace {

// A grid of tiles, each a number: computing tile t writes 1000 + t into
// the slot's scratch, keeping copies it to the grid, putting back leaves the
// grid's value (as it was) and records it. Failures can be asked for at any
// step of any tile.
class GRID_PASS : public TILE_WAVE_PASS {
public:
    GRID_PASS(std::int32_t rows, std::int32_t columns, std::int32_t slots)
        : rows_(rows), columns_(columns), grid(static_cast<std::size_t>(rows * columns), 0),
          pins(grid.size(), 0), computes(grid.size()), keeps(grid.size(), 0), put_backs(grid.size(), 0),
          slot_tile_(static_cast<std::size_t>(slots), -1), scratch_(static_cast<std::size_t>(slots), 0) {}

    bool pinTile(std::int32_t slot, std::int32_t row, std::int32_t column) override {
        ENGINE_ROUTINE;
        EXPECT_FALSE(ENGINE_THREADS::isWorkerTask());
        const std::int32_t t = row * columns_ + column;
        if (t == fail_pin) {
            reportError(-71, "pin", "GRID_PASS::pinTile( )");
            return false;
        }
        if (t == skip) return false;
        EXPECT_EQ(slot_tile_[static_cast<std::size_t>(slot)], -1) << "a slot is held once";
        slot_tile_[static_cast<std::size_t>(slot)] = t;
        ++pins[static_cast<std::size_t>(t)];
        order.push_back(t);
        return true;
    }
    void computeTile(std::int32_t slot, std::int32_t worker) override {
        ENGINE_ROUTINE;
        EXPECT_TRUE(ENGINE_THREADS::isWorkerTask());
        EXPECT_GE(worker, 0);
        EXPECT_LT(worker, workers);
        const std::int32_t t = slot_tile_[static_cast<std::size_t>(slot)];
        computes[static_cast<std::size_t>(t)].fetch_add(1);
        // A later tile fails at once, an earlier one only after it has
        // spun a little: the first in tile order is reported all the same.
        if (t == fail_compute) {
            for (int i = 0; i < 20000; ++i) spin.fetch_add(1, std::memory_order_relaxed);
            reportError(-72, ("compute " + std::to_string(t)).c_str(), "GRID_PASS::computeTile( )");
            return;
        }
        if (t == also_fail_compute) {
            reportError(-73, "later", "GRID_PASS::computeTile( )");
            return;
        }
        scratch_[static_cast<std::size_t>(slot)] = 1000 + t;
    }
    void keepTile(std::int32_t slot) override {
        ENGINE_ROUTINE;
        EXPECT_FALSE(ENGINE_THREADS::isWorkerTask());
        const std::int32_t t = release(slot);
        ++keeps[static_cast<std::size_t>(t)];
        order.push_back(-1 - t);
        grid[static_cast<std::size_t>(t)] = scratch_[static_cast<std::size_t>(slot)];
        if (t == fail_keep) reportError(-74, "keep", "GRID_PASS::keepTile( )");
    }
    void putBackTile(std::int32_t slot) override {
        EXPECT_FALSE(ENGINE_THREADS::isWorkerTask());
        const std::int32_t t = release(slot);
        ++put_backs[static_cast<std::size_t>(t)];
    }
    bool overlapsWaves() const override { return overlap; }
    void reportProgress(std::int32_t done, std::int32_t total) override {
        totals.push_back(total);
        reports.push_back(done);
        if (static_cast<std::int32_t>(reports.size()) == cancel_at_report)
            reportError(STATUS_SILENT, "", "PROGRESS_BAR::cancel( )");
    }

    std::int32_t rows_, columns_;
    std::vector<std::int32_t> grid;
    std::vector<int> pins;
    std::vector<std::atomic<int>> computes;
    std::vector<int> keeps, put_backs;
    std::vector<std::int32_t> order;  // t pinned, -1 - t kept
    std::vector<std::int32_t> reports, totals;
    std::int32_t workers = 1;
    std::int32_t fail_pin = -1, fail_compute = -1, also_fail_compute = -1, fail_keep = -1, skip = -1;
    std::int32_t cancel_at_report = -1;
    bool overlap = false;
    std::atomic<std::int64_t> spin{0};

private:
    std::int32_t release(std::int32_t slot) {
        const std::int32_t t = slot_tile_[static_cast<std::size_t>(slot)];
        EXPECT_GE(t, 0) << "a slot given back holds a tile";
        slot_tile_[static_cast<std::size_t>(slot)] = -1;
        return t < 0 ? 0 : t;
    }
    std::vector<std::int32_t> slot_tile_;
    std::vector<std::int32_t> scratch_;
};

class TileWaveTest : public EngineTest {
protected:
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        EngineTest::TearDown();
    }
};

TEST_F(TileWaveTest, WavesHoldFourTilesAThreadWithinAQuarterOfTheBudget) {
    struct SizeCase {
        std::int32_t threads;
        std::int64_t tile_bytes, budget;
        std::int32_t want;
    };
    const SizeCase CASES[] = {
        {1, 65536, 0, 4},                    // no budget
        {8, 65536, 0, 32},                   //
        {8, 65536, 256 << 20, 32},           // 2 MB of 64 MB
        {8, 3 * 65536, 4 << 20, 5},          // a quarter is 1 MB: five tiles of 192 KB
        {8, 1 << 20, 1 << 20, 1},            // a tile passes a quarter alone
        {0, 100, 0, 4},                      // no threads counts as one
        {2, 0, 1 << 20, 8},                  // a tile pins nothing
    };
    for (const SizeCase& c : CASES)
        EXPECT_EQ(TILE_WAVE::waveSize(c.threads, c.tile_bytes, c.budget), c.want)
            << c.threads << " threads, " << c.tile_bytes << " bytes, budget " << c.budget;
    // Tiles a thread asked for by the pass, the budget still holding.
    struct PerThreadCase {
        std::int32_t threads, per_thread;
        std::int64_t tile_bytes, budget;
        std::int32_t want;
    };
    const PerThreadCase PER_THREAD[] = {
        {8, 16, 65536, 0, 128},            // no budget
        {8, 16, 1 << 20, 64 << 20, 16},    // a quarter is 16 MB: sixteen tiles of 1 MB
        {3, 0, 65536, 0, 3},               // none asked counts as one
        {0, 16, 65536, 256 << 20, 16},     // no threads counts as one
    };
    for (const PerThreadCase& c : PER_THREAD)
        EXPECT_EQ(TILE_WAVE::waveSize(c.threads, c.tile_bytes, c.budget, c.per_thread), c.want)
            << c.threads << " threads x " << c.per_thread << ", " << c.tile_bytes << " bytes, budget " << c.budget;
}

// Every tile pinned, computed and kept once, in tile order, each wave
// pinned before it is kept; progress before every wave.
TEST_F(TileWaveTest, EveryTileOnceInTileOrder) {
    for (std::int32_t threads : {1, 2, 8}) {
        for (std::int32_t wave : {1, 3, 32}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, waves of " + std::to_string(wave));
            ENGINE_THREADS::setThreadCount(threads);
            GRID_PASS pass(5, 7, wave);
            pass.workers = threads;
            pass.skip = 9;  // nothing to do there
            TILE_WAVE::walk(pass, 0, 0, 4, 6, threads, wave);
            ASSERT_NO_FAILURE();
            for (std::int32_t t = 0; t < 35; ++t) {
                const bool skipped = t == 9;
                EXPECT_EQ(pass.grid[t], skipped ? 0 : 1000 + t) << t;
                EXPECT_EQ(pass.pins[t], skipped ? 0 : 1) << t;
                EXPECT_EQ(pass.computes[t].load(), skipped ? 0 : 1) << t;
                EXPECT_EQ(pass.keeps[t], skipped ? 0 : 1) << t;
                EXPECT_EQ(pass.put_backs[t], 0) << t;
            }
            // The engine thread's order: a wave's pins, then its keeps,
            // both in tile order.
            std::vector<std::int32_t> want;
            for (std::int32_t first = 0; first < 35; first += wave) {
                std::vector<std::int32_t> tiles;
                for (std::int32_t t = first; t < std::min(first + wave, 35); ++t)
                    if (t != 9) tiles.push_back(t);
                for (std::int32_t t : tiles) want.push_back(t);
                for (std::int32_t t : tiles) want.push_back(-1 - t);
            }
            EXPECT_EQ(pass.order, want);
            EXPECT_EQ(pass.reports.size(), static_cast<std::size_t>((35 + wave - 1) / wave));
            for (std::size_t w = 0; w < pass.reports.size(); ++w) {
                EXPECT_EQ(pass.reports[w], static_cast<std::int32_t>(w) * wave);
                EXPECT_EQ(pass.totals[w], 35);
            }
        }
    }
}

// A part of the store's tile grid: only its rows and columns, in order.
TEST_F(TileWaveTest, ARangeOfTheGrid) {
    ENGINE_THREADS::setThreadCount(2);
    GRID_PASS pass(6, 6, 4);
    pass.workers = 2;
    TILE_WAVE::walk(pass, 2, 1, 3, 4, 2, 4);
    ASSERT_NO_FAILURE();
    for (std::int32_t t = 0; t < 36; ++t) {
        const bool inside = t / 6 >= 2 && t / 6 <= 3 && t % 6 >= 1 && t % 6 <= 4;
        EXPECT_EQ(pass.grid[t], inside ? 1000 + t : 0) << t;
    }
    EXPECT_EQ(pass.totals, (std::vector<std::int32_t>{8, 8})) << "progress counts the range's tiles";
    GRID_PASS none(2, 2, 4);
    TILE_WAVE::walk(none, 1, 0, 0, 1, 2, 4);
    EXPECT_TRUE(none.reports.empty()) << "an empty range reports nothing";
}

// A failure at tile k: k's failure reported, even where a later tile of the
// wave failed first; the tiles before k kept, k and the rest of its wave
// put back, later waves never pinned.
TEST_F(TileWaveTest, TheFirstFailureInTileOrderStopsTheWalk) {
    for (std::int32_t threads : {1, 2, 8}) {
        for (std::int32_t wave : {1, 4, 32}) {
            for (std::int32_t k : {0, 5, 13}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, waves of " + std::to_string(wave) + ", tile " +
                             std::to_string(k));
                ENGINE_THREADS::setThreadCount(threads);
                GRID_PASS pass(4, 5, wave);
                pass.workers = threads;
                pass.fail_compute = k;
                pass.also_fail_compute = k + 1;
                TILE_WAVE::walk(pass, 0, 0, 3, 4, threads, wave);
                EXPECT_EQ(statusCode(), -72);
                EXPECT_EQ(std::string(statusMessage()), "compute " + std::to_string(k));
                EXPECT_STREQ(statusLocation(), "GRID_PASS::computeTile( )");
                clearError();
                const std::int32_t wave_end = std::min((k / wave + 1) * wave, 20);
                for (std::int32_t t = 0; t < 20; ++t) {
                    EXPECT_EQ(pass.grid[t], t < k ? 1000 + t : 0) << t;
                    EXPECT_EQ(pass.keeps[t], t < k ? 1 : 0) << t;
                    EXPECT_EQ(pass.put_backs[t], t >= k && t < wave_end ? 1 : 0) << t;
                    EXPECT_EQ(pass.pins[t], t < wave_end ? 1 : 0) << t;
                }
            }
        }
    }
}

// The engine thread's own failures: a pin that fails puts back what the
// wave pinned; a keep that fails keeps what came before it and puts back
// the rest of the wave. A cancel at a wave's progress report leaves the
// waves before it kept and pins nothing more.
TEST_F(TileWaveTest, AFailedPinOrKeepAndACancelStopBetweenTiles) {
    for (std::int32_t threads : {1, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ENGINE_THREADS::setThreadCount(threads);
        {
            GRID_PASS pass(3, 4, 4);
            pass.workers = threads;
            pass.fail_pin = 6;  // the third tile of the second wave
            TILE_WAVE::walk(pass, 0, 0, 2, 3, threads, 4);
            EXPECT_EQ(takeCode(), -71);
            for (std::int32_t t = 0; t < 12; ++t) {
                EXPECT_EQ(pass.keeps[t], t < 4 ? 1 : 0) << t;
                EXPECT_EQ(pass.put_backs[t], t == 4 || t == 5 ? 1 : 0) << t;
                EXPECT_EQ(pass.computes[t].load(), t < 4 ? 1 : 0) << t;
            }
        }
        {
            GRID_PASS pass(3, 4, 4);
            pass.workers = threads;
            pass.fail_keep = 5;
            TILE_WAVE::walk(pass, 0, 0, 2, 3, threads, 4);
            EXPECT_EQ(takeCode(), -74);
            for (std::int32_t t = 0; t < 12; ++t) {
                EXPECT_EQ(pass.keeps[t], t <= 5 ? 1 : 0) << t;
                EXPECT_EQ(pass.put_backs[t], t == 6 || t == 7 ? 1 : 0) << t;
            }
        }
        {
            GRID_PASS pass(3, 4, 4);
            pass.workers = threads;
            pass.cancel_at_report = 2;
            TILE_WAVE::walk(pass, 0, 0, 2, 3, threads, 4);
            EXPECT_EQ(takeCode(), STATUS_SILENT);
            for (std::int32_t t = 0; t < 12; ++t) {
                EXPECT_EQ(pass.grid[t], t < 4 ? 1000 + t : 0) << t;
                EXPECT_EQ(pass.pins[t], t < 4 ? 1 : 0) << t;
                EXPECT_EQ(pass.put_backs[t], 0) << t;
            }
        }
    }
}

// Overlapped half waves: the tiles kept are those of whole waves, in tile
// order, and after a failure or a cancel the grid holds exactly the tiles
// before it; every tile pinned is kept or put back once, none kept before
// it was pinned.
TEST_F(TileWaveTest, OverlappedHalfWavesKeepWhatWholeWavesKeep) {
    struct OverlapCase {
        const char* name;
        std::int32_t fail_pin, fail_compute, fail_keep, cancel_at_report;
        Status_Code code;
        std::int32_t written;  // tiles written, from the first (-2: up to the failing pin's half)
    };
    const OverlapCase cases[] = {
        {"every tile", -1, -1, -1, -1, STATUS_OK, 20},
        {"compute fails at 0", -1, 0, -1, -1, -72, 0},
        {"compute fails at 5", -1, 5, -1, -1, -72, 5},
        {"compute fails at 13", -1, 13, -1, -1, -72, 13},
        {"pin fails at 9", 9, -1, -1, -1, -71, -2},
        {"keep fails at 6", -1, -1, 6, -1, -74, 7},
        {"cancel at the second report", -1, -1, -1, 2, STATUS_SILENT, -1},
    };
    for (std::int32_t threads : {2, 8}) {
        for (std::int32_t wave : {2, 5, 32}) {
            for (const OverlapCase& c : cases) {
                SCOPED_TRACE(std::to_string(threads) + " threads, waves of " + std::to_string(wave) + ", " + c.name);
                ENGINE_THREADS::setThreadCount(threads);
                GRID_PASS pass(4, 5, wave);
                pass.overlap = true;
                pass.workers = threads;
                pass.fail_pin = c.fail_pin;
                pass.fail_compute = c.fail_compute;
                pass.also_fail_compute = c.fail_compute >= 0 ? c.fail_compute + 1 : -1;
                pass.fail_keep = c.fail_keep;
                pass.cancel_at_report = c.cancel_at_report;
                TILE_WAVE::walk(pass, 0, 0, 3, 4, threads, wave);
                EXPECT_EQ(statusCode(), c.code);
                if (c.code == -72) EXPECT_EQ(std::string(statusMessage()), "compute " + std::to_string(c.fail_compute));
                clearError();
                // A cancel leaves whole halves kept, then puts them back
                // in the pass's own way (nothing here): the keeps are a
                // leading run of tiles.
                std::int32_t written = c.written;
                // A failed pin puts back what its half pinned before it.
                if (written == -2) written = c.fail_pin / (wave / 2) * (wave / 2);
                if (written < 0) {
                    written = 0;
                    while (written < 20 && pass.keeps[written] == 1) ++written;
                    EXPECT_GT(written, 0);
                    EXPECT_LT(written, 20);
                }
                for (std::int32_t t = 0; t < 20; ++t) {
                    EXPECT_EQ(pass.grid[t], t < written ? 1000 + t : 0) << t;
                    EXPECT_EQ(pass.keeps[t], t < written ? 1 : 0) << t;
                    EXPECT_LE(pass.pins[t], 1) << t;
                    EXPECT_EQ(pass.pins[t], pass.keeps[t] + pass.put_backs[t]) << t;
                }
                // Keeps in tile order, each after its tile's pin.
                std::int32_t last_kept = -1;
                std::vector<bool> pinned(20, false);
                for (std::int32_t e : pass.order) {
                    if (e >= 0) {
                        pinned[e] = true;
                        continue;
                    }
                    const std::int32_t t = -1 - e;
                    EXPECT_TRUE(pinned[t]) << t;
                    EXPECT_EQ(t, last_kept + 1);
                    last_kept = t;
                }
            }
        }
    }
}

}  // namespace
