// Page look-ups in a page cache: every page of a store viewed once, in page
// order, with the pages in the working level above an unchanged level (the
// access pattern of a tile loop over an edited store).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/storage/page_cache.h"
#include "engine/model/session/session.h"

namespace {

void BM_ViewEveryPage(benchmark::State& state) {
    SESSION session;
    CACHE_MANAGER* manager = nullptr;
    session.viewCacheManager(&manager);
    Q418_FILE_KEY key;
    const auto pages = static_cast<std::int32_t>(state.range(0));
    PAGE_CACHE cache(256, &key, 1, manager->viewPool());
    for (std::int32_t n = 0; n < pages; ++n) {
        PAGE* page = nullptr;
        cache.viewPage(n, &page);  // made in the unchanged level
        cache.freePage(page);
    }
    Boolean full = FALSE;
    cache.softCommit(&full);
    for (std::int32_t n = 0; n < pages; n += 2) {
        PAGE* page = nullptr;
        cache.editPage(n, &page);  // every second page edited
        cache.freePage(page);
    }
    for (auto _ : state) {
        for (std::int32_t n = 0; n < pages; ++n) {
            PAGE* page = nullptr;
            cache.viewPage(n, &page);
            benchmark::DoNotOptimize(page->viewBuffer());
            cache.freePage(page);
        }
    }
    state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_ViewEveryPage)->Arg(256)->Arg(4096)->Arg(16384);

}  // namespace
