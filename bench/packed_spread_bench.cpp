// Spreading packed pages (three stored bytes a pixel, as a picture file keeps
// them) into page buffers of four, one thread: the 144 pages of 128 x 128
// that a 1920 x 1080 box of a picture meets, read as a picture file reads
// them (the stored bytes of a row of 16 pages side by side in one buffer,
// spread page after page into 64 KiB buffers kept from round to round).
// Against memcpy of the same pages already four bytes a pixel into the same
// buffers: the least that writing those buffers costs. The plain loop (the
// compiler's vectorised form) is timed beside them: plain_ms.
//
// Outputs are compared first: every kernel the processor runs against the
// plain loop ("differ", "max_diff").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_pictures.h"
#include "engine/foundation/storage/packed_pixels.h"

namespace {

using namespace benchpics;

constexpr int SPREAD_SIDE = 128, SPREAD_ROW_PAGES = 16, SPREAD_PAGE_ROWS = 9;
constexpr std::size_t SPREAD_PAGE = std::size_t(SPREAD_SIDE) * SPREAD_SIDE * 4;
constexpr std::size_t SPREAD_STORED = std::size_t(SPREAD_SIDE) * SPREAD_SIDE * 3;
constexpr int SPREAD_PAGES = SPREAD_ROW_PAGES * SPREAD_PAGE_ROWS;

// The stored bytes of the pages, page after page (the picture's top left
// 2048 x 1152 cut into pages, alpha dropped).
std::vector<u8> storedPages(const Picture& p) {
    std::vector<u8> out(SPREAD_STORED * SPREAD_PAGES);
    u8* to = out.data();
    for (int page = 0; page < SPREAD_PAGES; ++page) {
        const int left = (page % SPREAD_ROW_PAGES) * SPREAD_SIDE, top = (page / SPREAD_ROW_PAGES) * SPREAD_SIDE;
        for (int y = 0; y < SPREAD_SIDE; ++y) {
            const u8* from = p.argb.data() + (std::size_t(top + y) * W + left) * 4;
            for (int x = 0; x < SPREAD_SIDE; ++x, to += 3) std::memcpy(to, from + x * 4 + 1, 3);
        }
    }
    return out;
}

void spreadAll(SPREAD_KERNEL kernel, const std::vector<u8>& stored, std::vector<std::vector<u8>>& pages) {
    for (int page = 0; page < SPREAD_PAGES; ++page) {
        spreadPackedPageWith(kernel, SPREAD_SIDE, SPREAD_SIDE, 3, SPREAD_SIDE, stored.data() + page * SPREAD_STORED,
                             pages[std::size_t(page)].data(), SPREAD_PAGE);
    }
}

void spreadVsMemcpy(benchmark::State& state, DataSet set) {
    const std::vector<u8> stored = storedPages(set == RANDOM ? sourcePicture(RANDOM) : opaqueDestination());
    std::vector<std::vector<u8>> pages(SPREAD_PAGES, std::vector<u8>(SPREAD_PAGE));
    SPREAD_KERNEL best = SPREAD_KERNEL::PLAIN;
    for (SPREAD_KERNEL k : {SPREAD_KERNEL::SSSE3, SPREAD_KERNEL::AVX2}) {
        if (spreadKernelRuns(k)) best = k;
    }
    // Outputs first: each kernel against the plain loop, page by page.
    std::vector<std::vector<u8>> plain(SPREAD_PAGES, std::vector<u8>(SPREAD_PAGE));
    spreadAll(SPREAD_KERNEL::PLAIN, stored, plain);
    std::vector<u8> expected, supplied;
    for (SPREAD_KERNEL k : {SPREAD_KERNEL::SSSE3, SPREAD_KERNEL::AVX2}) {
        if (!spreadKernelRuns(k)) continue;
        spreadAll(k, stored, pages);
        for (int page = 0; page < SPREAD_PAGES; ++page) {
            expected.insert(expected.end(), plain[std::size_t(page)].begin(), plain[std::size_t(page)].end());
            supplied.insert(supplied.end(), pages[std::size_t(page)].begin(), pages[std::size_t(page)].end());
        }
    }
    compareBytes(state, expected, supplied.data(), supplied.size());
    // The peer's source: the pages spread already.
    std::vector<u8> spread(SPREAD_PAGE * SPREAD_PAGES);
    for (int page = 0; page < SPREAD_PAGES; ++page) {
        std::memcpy(spread.data() + page * SPREAD_PAGE, plain[std::size_t(page)].data(), SPREAD_PAGE);
    }

    std::vector<double> plain_times;
    SideBySide t;
    for (auto _ : state) {
        t = interleave(
            rounds(301), [](bool) {}, [&] { spreadAll(best, stored, pages); },
            [&] {
                for (int page = 0; page < SPREAD_PAGES; ++page) {
                    std::memcpy(pages[std::size_t(page)].data(), spread.data() + page * SPREAD_PAGE, SPREAD_PAGE);
                }
            });
        for (int r = 0; r < rounds(301); ++r) {
            const auto a = std::chrono::steady_clock::now();
            spreadAll(SPREAD_KERNEL::PLAIN, stored, pages);
            benchmark::ClobberMemory();
            plain_times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
        }
    }
    report(state, t, "memcpy", double(SPREAD_PAGES) * SPREAD_SIDE * SPREAD_SIDE);
    state.counters["plain_ms"] = median(plain_times) * 1e3;
    state.counters["kernel"] = double(static_cast<int>(best));
}

const bool registered = [] {
    registerComparison("PackedSpreadVsMemcpy/photograph", spreadVsMemcpy, OPAQUE);
    registerComparison("PackedSpreadVsMemcpy/random", spreadVsMemcpy, RANDOM);
    return true;
}();

}  // namespace
