// Copies of many small stores, each with a page cache of its own in the
// session's cache manager (the clip operations of a lens copy): N rasters of
// 32 x 32 RGBA pixels are made and kept, then each is duplicated for the
// session's scratch raster manager (a raster with a new cache). Every copy
// looks its new cache up among the N + copies already listed, so the time
// per store ("per_store") stays flat only while that lookup does not grow
// with the number of caches; most of what is left is the scratch file each
// new cache names. There is no peer library for the engine's page-cache
// bookkeeping; the copies' bytes are compared with their sources first
// ("differ": stores whose bytes differ, must be 0). Copies are deleted
// outside the timed region.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_session.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"

namespace {

constexpr int SIDE = 32;
constexpr int BYTES = SIDE * SIDE * 4;

RASTER* smallStore(int seed) {
    auto* store = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    store->createBlank(SIDE, SIDE, RGBA8, SIDE, SIDE, 0);
    std::vector<std::uint8_t> bytes(BYTES);
    for (int i = 0; i < BYTES; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed * 13);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, SIDE - 1, SIDE - 1), reinterpret_cast<char*>(bytes.data()), FALSE);
    store->commit();
    return store;
}

std::vector<std::uint8_t> bytesOf(PIX_STORE* store) {
    std::vector<std::uint8_t> out(BYTES);
    store->copyToPixelBuffer(RGBA8, BBOX(0, 0, SIDE - 1, SIDE - 1), reinterpret_cast<char*>(out.data()), TRUE);
    return out;
}

void BM_CopyManyStores(benchmark::State& state) {
    OP_RASTER_MGR* scratch = nullptr;
    benchSession().viewScratchRasterMgr(&scratch);
    const int count = static_cast<int>(state.range(0));
    std::vector<RASTER*> sources;
    for (int i = 0; i < count; ++i) sources.push_back(smallStore(i));
    std::vector<PIX_STORE*> copies(count, nullptr);
    auto dropCopies = [&] {
        for (PIX_STORE*& copy : copies) {
            delete copy;
            copy = nullptr;
        }
    };

    int differ = 0;
    for (int i = 0; i < count; ++i) {
        sources[i]->duplicate(scratch, &copies[i]);
        if (!copies[i] || bytesOf(copies[i]) != bytesOf(sources[i])) ++differ;
    }
    dropCopies();

    for (auto _ : state) {
        for (int i = 0; i < count; ++i) sources[i]->duplicate(scratch, &copies[i]);
        state.PauseTiming();
        dropCopies();
        state.ResumeTiming();
    }
    for (RASTER* source : sources) delete source;
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["per_store"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["differ"] = differ;
}
BENCHMARK(BM_CopyManyStores)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
