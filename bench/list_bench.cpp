// The list-node allocator against the general heap, nodes of the same size.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/foundation/core/linked_list.h"

namespace {

struct PLAIN_NODE {
    PLAIN_NODE* next;
    LL_Member member;
};
static_assert(sizeof(PLAIN_NODE) == sizeof(LL_Node));

// Allocate N nodes from LL_NODE_POOL, then free them oldest first.
void BM_NodePoolAllocFree(benchmark::State& state) {
    std::vector<LL_Node*> nodes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (auto& n : nodes) n = new LL_Node;
        benchmark::DoNotOptimize(nodes.data());
        for (LL_Node* n : nodes) delete n;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NodePoolAllocFree)->Arg(64)->Arg(1024)->Arg(16384);

// The same with plain new/delete.
void BM_HeapAllocFree(benchmark::State& state) {
    std::vector<PLAIN_NODE*> nodes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (auto& n : nodes) n = new PLAIN_NODE;
        benchmark::DoNotOptimize(nodes.data());
        for (PLAIN_NODE* n : nodes) delete n;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HeapAllocFree)->Arg(64)->Arg(1024)->Arg(16384);

// A whole list: N appends, one walk, removeAll.
void BM_LinkedListFillWalkClear(benchmark::State& state) {
    LINKED_LIST list;
    const auto n = state.range(0);
    for (auto _ : state) {
        for (std::int64_t i = 0; i < n; ++i) list.addAtEnd(&list);
        LL_Member m = nullptr;
        Boolean found = FALSE;
        for (list.viewFirst(&m, &found); found; list.viewNext(&m, &found)) benchmark::DoNotOptimize(m);
        list.removeAll();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LinkedListFillWalkClear)->Arg(1024)->Arg(16384);

}  // namespace
