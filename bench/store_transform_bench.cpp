// Store flips, turns and halving side by side with libvips, one thread each,
// on the 4096 x 4096 pictures of bench_pictures.h kept in an in-memory raster
// (RASTER, 128 x 128 tiles). The result store is made anew for each round
// (outside the timed region); libvips writes its result to memory.
//
// 1. flip about the horizontal axis (rows reversed) / vips_flip vertical;
// 2. flip about the vertical axis / vips_flip horizontal;
// 3. quarter turn counterclockwise / vips_rot 270;
// 4. half turn / vips_rot 180;
// 5. x 0.5 reduction / vips_shrink 2 x 2 (block means; ours averages the
//    columns and then the rows, each rounded, so within 1 of the means).
//
// Outputs are compared first: "differ" is the share of bytes that differ,
// "max_diff" the largest difference (flips and turns must be exact).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/model/session.h"
#include "engine/pixels/pix_types.h"
#include "engine/pixels/raster.h"

namespace {

using namespace benchpics;

RASTER* newRaster() {
    return new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
}

enum class OP { FLIP_ROWS, FLIP_COLUMNS, TURN_LEFT, TURN_HALF, HALVE };

void transformVsVips(benchmark::State& state, DataSet set, OP op) {
    benchSession();
    const std::vector<u8>& src = sourcePicture(set).argb;
    RASTER* source = newRaster();
    source->createBlank(W, H, RGBA8, 128, 128, 0);
    source->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), const_cast<char*>(reinterpret_cast<const char*>(src.data())),
                           FALSE);
    source->commit();
    VipsImage* vsrc = vips_image_new_from_memory(src.data(), PIXELS * 4, W, H, 4, VIPS_FORMAT_UCHAR);
    RASTER* result = nullptr;
    void* vips_out = nullptr;
    std::size_t vips_size = 0;
    auto restore = [&](bool ours) {
        if (ours) {
            delete result;
            result = newRaster();
        } else {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto ours = [&] {
        constexpr float PI = std::numbers::pi_v<float>;
        switch (op) {
            case OP::FLIP_ROWS: source->flip(0.0f, result, nullptr); break;
            case OP::FLIP_COLUMNS: source->flip(PI / 2, result, nullptr); break;
            case OP::TURN_LEFT: source->rotate(PI / 2, result, nullptr, FALSE); break;
            case OP::TURN_HALF: source->rotate(PI, result, nullptr, FALSE); break;
            case OP::HALVE: source->scale(0.5f, 0.5f, result, 0, nullptr); break;
        }
    };
    auto peer = [&] {
        VipsImage* out = nullptr;
        int failed = 0;
        switch (op) {
            case OP::FLIP_ROWS: failed = vips_flip(vsrc, &out, VIPS_DIRECTION_VERTICAL, nullptr); break;
            case OP::FLIP_COLUMNS: failed = vips_flip(vsrc, &out, VIPS_DIRECTION_HORIZONTAL, nullptr); break;
            case OP::TURN_LEFT: failed = vips_rot(vsrc, &out, VIPS_ANGLE_D270, nullptr); break;
            case OP::TURN_HALF: failed = vips_rot(vsrc, &out, VIPS_ANGLE_D180, nullptr); break;
            case OP::HALVE: failed = vips_shrink(vsrc, &out, 2.0, 2.0, nullptr); break;
        }
        if (failed) {
            std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
            std::abort();
        }
        vips_out = vips_image_write_to_memory(out, &vips_size);
        g_object_unref(out);
    };
    restore(true);
    ours();
    if (statusFailed()) {
        std::fprintf(stderr, "glimmora: %s\n", statusMessage());
        std::abort();
    }
    restore(false);
    peer();
    {
        BBOX box;
        result->viewBBox(&box);
        std::vector<u8> got(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * 4);
        result->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(got.data()), TRUE);
        const std::size_t n = std::min(got.size(), vips_size);
        std::size_t differ = got.size() == vips_size ? 0 : n;
        int largest = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int d = std::abs(int(got[i]) - int(static_cast<const u8*>(vips_out)[i]));
            differ += d != 0;
            largest = std::max(largest, d);
        }
        state.counters["differ"] = double(differ) / double(std::max<std::size_t>(n, 1));
        state.counters["max_diff"] = largest;
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(PIXELS));
    g_free(vips_out);
    g_object_unref(vsrc);
    delete result;
    delete source;
}

const bool registered = [] {
    const std::pair<const char*, OP> ops[] = {{"FlipRowsVsVipsFlip", OP::FLIP_ROWS},
                                              {"FlipColumnsVsVipsFlip", OP::FLIP_COLUMNS},
                                              {"QuarterTurnVsVipsRot", OP::TURN_LEFT},
                                              {"HalfTurnVsVipsRot", OP::TURN_HALF},
                                              {"HalveVsVipsShrink", OP::HALVE}};
    for (const auto& [name, op] : ops) {
        const DataSet set = OPAQUE;
        registerComparison(std::string("Store") + name + "/" + dataSetName(set), transformVsVips, set, op);
    }
    return true;
}();

}  // namespace
