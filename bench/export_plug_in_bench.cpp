// The export of the opaque 6000 x 4000 picture (a FAST_RASTER of 128 x 128
// tiles, pages in memory, as a picture's display store) through the export
// plug-in manager to the export probe built in the tree (a module of
// tests/engine/effects/plug_ins/fixtures), which writes the colour bytes it
// receives to a file, against writing the same bytes (R, G, B of every pixel,
// 72,000,000 of them) to a file of the same folder once (fopen, one fwrite,
// fclose). The module asks for the picture:
//  - MaxDataBands: in bands of as many rows as the record's maxData holds
//    (98,304 bytes: 5 rows of 18,000), the way a module that honours it
//    asks;
//  - Whole: in one rectangle.
// Each round starts without the file (removed outside the timed region). The
// module's file is compared with the bytes first ("differ", "max_diff";
// "bytes" the size written, "rectangles" the continue calls). The figures
// are medians of interleaved rounds; "ratio" is the plain write's time over
// the export's. "host_only_ms" is the median of as many exports afterwards
// with the module writing nowhere: the host's share of the export;
// "host_faults" the minor page faults of one of them (a whole-picture
// rectangle is handed in a fresh 72,000,000-byte buffer, a band in one the
// heap gives back each time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/plug_ins/fixtures/export_probe.h"
#include "engine/effects/plug_ins/plug_in_export_manager.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "platform/modules.h"

#ifdef GLIMMORA_PLUG_IN_FIXTURES

namespace {

using namespace benchpics;

// A folder of its own holding the export probe, and the files written.
struct ExportBenchFolder {
    std::string path;
    ExportBenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmora-export-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern + "/";
        vipsEffectCheck(!path.empty(), "temporary folder");
        std::filesystem::create_directory(path + "modules");
        std::filesystem::copy_file(std::string(GLIMMORA_PLUG_IN_FIXTURES) + "/export_probe.so",
                                   path + "modules/export_probe.so");
    }
    ~ExportBenchFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    ExportBenchFolder(const ExportBenchFolder&) = delete;
    ExportBenchFolder& operator=(const ExportBenchFolder&) = delete;
};

std::vector<u8> exportBenchFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void exportPlugInVsWrite(benchmark::State& state, bool max_data_bands) {
    benchSession();
    const ExportBenchFolder folder;
    const std::string module_path = folder.path + "modules/export_probe.so";
    const std::string ours_path = folder.path + "exported";
    const std::string peer_path = folder.path + "written";

    PLUG_IN_EXPORT_MANAGER manager;
    manager.setUserPlugInDir("");
    const VL_PATH modules((folder.path + "modules/").c_str());
    manager.setPlugInDir(&modules);
    // The module's settings and log, reached through the module the manager
    // loads (the same object: opened by the same path).
    platform::Module module;
    std::string error;
    if (!module.open(module_path, &error)) {
        std::fprintf(stderr, "export probe: %s\n", error.c_str());
        std::abort();
    }
    auto* config = static_cast<ExportProbeConfig*>(module.symbol("export_probe_config"));
    auto* log = static_cast<ExportProbeLog*>(module.symbol("export_probe_log"));
    vipsEffectCheck(config && log, "export probe symbols");
    *config = ExportProbeConfig{};
    config->band = max_data_bands ? PLUG_IN_EXPORT_MAX_DATA / (PW * 3) : 0;
    std::strncpy(config->out_path, ours_path.c_str(), sizeof config->out_path - 1);

    const std::vector<u8> argb = lensPicture(OPAQUE);
    FastStore store = fastStore(argb);
    vipsEffectCheck(!statusFailed(), "glimmora store");
    // The bytes the module is handed: R, G, B of every pixel.
    std::vector<u8> rgb(PICTURE_PIXELS * 3);
    for (std::size_t i = 0; i < PICTURE_PIXELS; ++i) std::memcpy(&rgb[i * 3], &argb[i * 4 + 1], 3);

    auto restore = [&](bool ours) {
        std::error_code ec;
        std::filesystem::remove(ours ? ours_path : peer_path, ec);
        if (ours) std::memset(log, 0, sizeof *log);
    };
    auto exported = [&] {
        manager.initForExecute("Probe Export");
        manager.exportStore(store.get());
        manager.endExecute();
    };
    auto written = [&] {
        std::FILE* out = std::fopen(peer_path.c_str(), "wb");
        vipsEffectCheck(out && std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size(), "write");
        std::fclose(out);
    };

    // Outputs first: the module's file against the bytes.
    restore(true);
    exported();
    vipsEffectCheck(!statusFailed(), "glimmora export");
    restore(false);
    written();
    {
        const std::vector<u8> got = exportBenchFileBytes(ours_path);
        // A file of another size differs everywhere.
        std::size_t differ = got.size() == rgb.size() ? 0 : rgb.size();
        int largest = got.size() == rgb.size() ? 0 : 255;
        if (differ == 0)
            for (std::size_t i = 0; i < got.size(); ++i) {
                differ += got[i] != rgb[i];
                largest = std::max(largest, std::abs(int(got[i]) - int(rgb[i])));
            }
        state.counters["differ"] = double(differ) / double(rgb.size());
        state.counters["max_diff"] = largest;
        state.counters["bytes"] = double(got.size());
        state.counters["rectangles"] = log->rectangles;
        state.counters["rows_per_rectangle"] = config->band > 0 ? config->band : PH;
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(7), restore, exported, written);
    vipsEffectCheck(!statusFailed(), "glimmora export");
    report(state, t, "write", double(PW) * PH);
    // The host's share: the same export with the module writing nowhere.
    config->out_path[0] = '\0';
    std::vector<double> host;
    struct rusage before {}, after {};
    ::getrusage(RUSAGE_SELF, &before);
    for (int r = 0; r < rounds(7); ++r) {
        const auto a = std::chrono::steady_clock::now();
        exported();
        host.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
    }
    vipsEffectCheck(!statusFailed(), "glimmora export");
    state.counters["host_only_ms"] = median(host) * 1e3;
    ::getrusage(RUSAGE_SELF, &after);
    state.counters["host_faults"] = double(after.ru_minflt - before.ru_minflt) / rounds(7);
    std::error_code ec;
    std::filesystem::remove(ours_path, ec);
    std::filesystem::remove(peer_path, ec);
}

const bool export_plug_in_registered = [] {
    registerComparison("ExportPlugInVsWrite/opaque/MaxDataBands", exportPlugInVsWrite, true);
    registerComparison("ExportPlugInVsWrite/opaque/Whole", exportPlugInVsWrite, false);
    return true;
}();

}  // namespace

#endif  // GLIMMORA_PLUG_IN_FIXTURES
