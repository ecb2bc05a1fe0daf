// The host's AVI road (slots 33 to 35 of the host-service table over the AVI
// writer) beside libavcodec and libavformat used directly: 100 frames of
// 1920 x 1080, photograph-like, in memory (ten frames cycled), encoded with
// the same encoder and settings (one thread each side, every frame a key
// frame), muxed into AVI. The outputs are decoded and compared first; then
// interleaved repeats, their medians and the ratio.
//
//   ./build/release/bench/glimmora_avi_bench [--benchmark_repetitions=N]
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
#include "app/automation/back_door.h"
#include "engine/formats/avi/avi_writer.h"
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
    return std::string("/tmp/glimmora_avi_bench_") + who + "_" + s.name + ".avi";
}

// Ours: the host-service table's slots 33, 34 x 100, 35.
bool writeOurs(const Setting& s, const std::string& path) {
    static app::automation::CBackDoor door;
    HOST_SERVICES* object = &door;
    COMPVARS vars;
    vars.cbSize = 64;
    vars.fccHandler = s.handler;
    vars.lQ = s.quality;
    vars.cbState = 4;
    if (object->table->OpenAviFile(object, path.c_str(), &vars, W, H, 10.0f, 0.0f) != 0) return false;
    bool ok = true;
    for (int i = 0; i < FRAMES; ++i)
        ok = object->table->WriteAviFrame(object, frames()[i % DISTINCT].data()) == 0 && ok;
    ok = object->table->CloseAviFile(object) == 0 && ok;
    return ok;
}

void BM_Ours(benchmark::State& state, Setting s) {
    benchavi::timeWrites(state, outPath("ours", s), [&s](const std::string& path) { return writeOurs(s, path); });
}

void BM_Peer(benchmark::State& state, Setting s) {
    benchavi::timeWrites(state, outPath("peer", s),
                         [&s](const std::string& path) { return benchavi::writePeer(s, path); });
}


}  // namespace

int main(int argc, char** argv) {
    // Outputs first: the same frames from both sides.
    if (!benchavi::compareOutputs(outPath, writeOurs)) return 1;
    for (const Setting& s : SETTINGS) {
        benchmark::RegisterBenchmark((std::string("AviWrite/ours/") + s.name).c_str(), BM_Ours, s)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("AviWrite/peer/") + s.name).c_str(), BM_Peer, s)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
    }
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchavi::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Setting& s : SETTINGS) {
        const double ours = reporter.medians[std::string("AviWrite/ours/") + s.name];
        const double peer = reporter.medians[std::string("AviWrite/peer/") + s.name];
        if (peer > 0) std::printf("%-12s median ours %.1f ms, peer %.1f ms, ratio %.3f (goal within 1.3)\n", s.name, ours, peer, ours / peer);
    }
    for (const Setting& s : SETTINGS) {
        std::remove(outPath("ours", s).c_str());
        std::remove(outPath("peer", s).c_str());
    }
    return 0;
}
