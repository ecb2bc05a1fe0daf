// Filter plug-ins through the host:
//  - InvertPlugInVsVips: the invert filter built in the tree (a C module of
//    tests/engine/effects/plug_ins/fixtures) run by the plug-in effect
//    manager over the whole opaque 6000 x 4000 picture of bench_lens_grid.h
//    (PICTURE::applyEffect, the whole-area road: the host hands the colour
//    bytes out once and takes them back once) against libvips inverting the
//    three colour bands and joining the alpha back, one thread each. The
//    display store is a FAST_RASTER refilled before each of our rounds
//    (outside the timed region). Outputs compared first; medians of
//    interleaved rounds.
//  - PlugInScan50: the scan of a folder of 50 modules (copies of the invert
//    filter): each file's resource table read from its ELF section, the
//    records made; "ms_per_scan" and "records" printed.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/plug_ins/plug_in_effect_manager.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

#ifdef GLIMMORA_PLUG_IN_FIXTURES

namespace {

using namespace benchpics;

// A folder of its own holding count copies of the invert module.
struct ModuleFolder {
    std::string path;
    explicit ModuleFolder(int count) {
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmora-plug-ins-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern + "/";
        const std::string module = std::string(GLIMMORA_PLUG_IN_FIXTURES) + "/invert.so";
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "invert_%02d.so", i);
            std::filesystem::copy_file(module, path + name);
        }
    }
    ~ModuleFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

VipsImage* vipsInvertColourBands(VipsImage* in) {
    VipsImage *alpha = nullptr, *colour = nullptr, *inverted = nullptr, *joined = nullptr;
    vipsEffectCheck(!vips_extract_band(in, &alpha, 0, nullptr), "vips");
    vipsEffectCheck(!vips_extract_band(in, &colour, 1, "n", 3, nullptr), "vips");
    vipsEffectCheck(!vips_invert(colour, &inverted, nullptr), "vips");
    vipsEffectCheck(!vips_bandjoin2(alpha, inverted, &joined, nullptr), "vips");
    g_object_unref(inverted);
    g_object_unref(colour);
    g_object_unref(alpha);
    return joined;
}

void invertPlugInVsVips(benchmark::State& state) {
    benchSession();
    const ModuleFolder folder(1);
    PLUG_IN_EFFECT_MANAGER manager;
    manager.viewPlugInManager()->setUserPlugInDir("");
    const VL_PATH path(folder.path.c_str());
    manager.viewPlugInManager()->setPlugInDir(&path);

    std::vector<u8> argb = lensPicture(OPAQUE);
    const BBOX all(0, 0, PW - 1, PH - 1);
    FastStore display = fastStore(argb);
    vipsEffectCheck(!statusFailed(), "glimmora store");
    auto pic = std::make_unique<PICTURE>(PW, PH);
    pic->setDisplayStore(display.get());
    FILL_INTERP fill;
    VipsImage* vsrc = vips_image_new_from_memory(argb.data(), argb.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
    void* vips_out = nullptr;
    std::size_t vips_size = 0;

    auto restore = [&](bool ours) {
        if (ours) {
            display->putPixelBuffer(RGBA8, all, reinterpret_cast<char*>(argb.data()), FALSE);
            display->commit();
        } else {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto ours = [&] {
        manager.beginPlugIn("Invert");
        pic->applyEffect(&fill, nullptr, FALSE, 0, &manager, 1.0f, 0, 0, nullptr);
        manager.endPlugIn();
    };
    auto peer = [&] {
        VipsImage* image = vipsInvertColourBands(vsrc);
        vips_out = vips_image_write_to_memory(image, &vips_size);
        g_object_unref(image);
    };

    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    restore(false);
    peer();
    {
        std::vector<u8> got(argb.size());
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(got.data()), TRUE);
        setAgreementCounters(state, agreement(got, PW, PH, static_cast<const u8*>(vips_out), PW, PH, 4, false));
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
    g_free(vips_out);
    g_object_unref(vsrc);
    pic->setDisplayStore(nullptr);
    pic.reset();
}

void plugInScan50(benchmark::State& state) {
    benchSession();
    const ModuleFolder folder(50);
    PLUG_IN_MANAGER manager;
    manager.setKind(PLUG_IN_KIND_FILTER);
    manager.setUserPlugInDir("");
    const VL_PATH path(folder.path.c_str());
    std::vector<double> seconds;
    std::size_t records = 0;
    for (auto _ : state) {
        manager.setPlugInDir(&path);
        const auto a = std::chrono::steady_clock::now();
        PLUG_IN_INFO_LIST* list = nullptr;
        manager.viewPlugInInfoList(&list);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
        vipsEffectCheck(!statusFailed() && list, "scan");
        records = list->size();
    }
    state.counters["modules"] = 50;
    state.counters["records"] = static_cast<double>(records);
    state.counters["ms_per_scan"] = median(seconds) * 1e3;
}

const bool plug_in_registered = [] {
    registerComparison("InvertPlugInVsVips/opaque", invertPlugInVsVips);
    benchmark::RegisterBenchmark("PlugInScan50", plugInScan50)->Iterations(20)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

#endif  // GLIMMORA_PLUG_IN_FIXTURES
