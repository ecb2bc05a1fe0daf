// The rendered frame list's AVI export (the animation save's AVI) beside
// libavcodec and libavformat used directly: 100 frames of
// 1920 x 1080, photograph-like, in memory (ten frames cycled), encoded with
// the same encoder and settings (one thread each side, every frame a key
// frame), muxed into AVI. The outputs are decoded and compared first; then
// interleaved repeats, their medians and the ratio.
//
// Ours reads each frame from its pixel store (ten stores, each listed ten
// times), as the export does.
//
//   ./build/release/bench/glimmora_frame_list_avi_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_avi_peer.h"
#include "bench_session.h"
#include "engine/formats/avi/frame_list_avi.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_list.h"
#include "platform/media/avi_file.h"

namespace {

using benchavi::DISTINCT;
using benchavi::FRAMES;
using benchavi::frames;
using benchavi::H;
using benchavi::Setting;
using benchavi::SETTINGS;
using benchavi::W;

std::string outPath(const char* who, const Setting& s) {
    return std::string("/tmp/glimmora_frame_list_avi_bench_") + who + "_" + s.name + ".avi";
}

// Ours: the frame list, ten stores of the frames' pixels listed ten times.
PIX_STORE_LIST& frameList() {
    static PIX_STORE_LIST* list = [] {
        (void)benchSession();
        auto* made = new PIX_STORE_LIST(PIX_STORE_LIST::transient());
        static std::vector<PIX_STORE*> stores;
        for (int n = 0; n < DISTINCT; ++n) {
            const std::vector<std::uint8_t>& bgra = frames()[n];
            std::vector<std::uint8_t> argb(bgra.size());
            for (std::size_t i = 0; i < bgra.size(); i += 4) {
                argb[i] = bgra[i + 3];
                argb[i + 1] = bgra[i + 2];
                argb[i + 2] = bgra[i + 1];
                argb[i + 3] = bgra[i];
            }
            PIX_STORE* store = FAST_RASTER::make("bench");
            store->createBlank(W, H, RGBA8, 256, 256, 0);
            store->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(argb.data()), FALSE);
            stores.push_back(store);
        }
        for (int i = 0; i < FRAMES; ++i) made->addAtEnd(stores[static_cast<std::size_t>(i % DISTINCT)]);
        return made;
    }();
    return *list;
}

bool writeOurs(const Setting& s, const std::string& path) {
    AVI_FRAME_LIST_REQUEST request;
    request.frames_per_second = 10;
    request.compressor.fccHandler = s.handler;
    request.compressor.lQ = s.quality;
    request.frame_stores = &frameList();
    exportFrameListToAvi(path, request);
    if (statusFailed()) {
        clearError();
        return false;
    }
    return true;
}

void BM_Ours(benchmark::State& state, Setting s) {
    benchavi::timeWrites(state, outPath("ours", s), [&s](const std::string& path) { return writeOurs(s, path); });
}

void BM_Peer(benchmark::State& state, Setting s) {
    benchavi::timeWrites(state, outPath("peer", s),
                         [&s](const std::string& path) { return benchavi::writePeer(s, path); });
}

// The floor of ours: the 100 frames read out of their stores as B, G, R, A
// rows, nothing encoded.
void BM_StoreRead(benchmark::State& state) {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(W) * H * 4);
    for (auto _ : state) {
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        for (frameList().viewFirst(&member, &found); found; frameList().viewNext(&member, &found)) {
            auto* store = static_cast<PIX_STORE*>(member);
            store->open(TRUE);
            store->copyToDIBBuffer(4, reinterpret_cast<char*>(rows.data()), 0);
            store->close(TRUE);
        }
        benchmark::DoNotOptimize(rows.data());
    }
}

// The same without the byte reversal: the rows as the stores hold them
// (A, R, G, B), what a media layer taking that layout would be given.
void BM_StoreReadArgb(benchmark::State& state) {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(W) * H * 4);
    for (auto _ : state) {
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        for (frameList().viewFirst(&member, &found); found; frameList().viewNext(&member, &found)) {
            auto* store = static_cast<PIX_STORE*>(member);
            store->open(TRUE);
            store->copyToPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(rows.data()), TRUE);
            store->close(TRUE);
        }
        benchmark::DoNotOptimize(rows.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Outputs first: the same frames from both sides.
    if (!benchavi::compareOutputs(outPath, writeOurs)) return 1;
    for (const Setting& s : SETTINGS) {
        benchmark::RegisterBenchmark((std::string("FrameListAvi/ours/") + s.name).c_str(), BM_Ours, s)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("FrameListAvi/peer/") + s.name).c_str(), BM_Peer, s)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
    }
    benchmark::RegisterBenchmark("FrameListAvi/floor/store_read", BM_StoreRead)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
    benchmark::RegisterBenchmark("FrameListAvi/floor/store_read_argb", BM_StoreReadArgb)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchavi::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Setting& s : SETTINGS) {
        const double ours = reporter.medians[std::string("FrameListAvi/ours/") + s.name];
        const double peer = reporter.medians[std::string("FrameListAvi/peer/") + s.name];
        if (peer > 0 && std::string(s.name) != "msvc")
            std::printf("%-12s floor (store read) %.1f ms; peer + floor %.1f ms, ours / (peer + floor) %.3f\n", s.name,
                        reporter.medians["FrameListAvi/floor/store_read"], peer + reporter.medians["FrameListAvi/floor/store_read"],
                        ours / (peer + reporter.medians["FrameListAvi/floor/store_read"]));
        if (peer > 0) std::printf("%-12s median ours %.1f ms, peer %.1f ms, ratio %.3f (goal within 1.3)\n", s.name, ours, peer, ours / peer);
    }
    std::printf("floor: the store read as B, G, R, A %.1f ms, as the stores hold it (A, R, G, B) %.1f ms\n",
                reporter.medians["FrameListAvi/floor/store_read"], reporter.medians["FrameListAvi/floor/store_read_argb"]);
    for (const Setting& s : SETTINGS) {
        std::remove(outPath("ours", s).c_str());
        std::remove(outPath("peer", s).c_str());
    }
    return 0;
}
