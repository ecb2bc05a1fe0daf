// Store flips, turns, scaling, rotation and the perspective warp side by side
// with libvips, one thread each, on 4096 x 3072 pictures (the top 3072 rows
// of the pictures of bench_pictures.h: random bytes, a cut-out layer with
// feathered edges, and the opaque photograph) kept in an in-memory raster
// (RASTER, 128 x 128 tiles). The result store is made anew for each round
// (outside the timed region); libvips writes its result to memory.
//
//  flip rows / vips_flip vertical; flip columns / vips_flip horizontal;
//  transpose (flip about the diagonal) / vips_rot 90 then vips_flip
//    horizontal; quarter turn counterclockwise / vips_rot 270; half turn /
//    vips_rot 180: all must be exact;
//  x 0.5 / vips_shrink 2 x 2 (block means; ours averages the columns and
//    then the rows, each rounded, so within 1 of the means);
//  x 0.375 reduction, x 1.5 and x 2 enlargement / vips_resize with the
//    linear kernel; rotate 0.5 rad (fitted) / vips_rotate with the bilinear
//    interpolator; a fixed perspective / vips_mapim (bilinear) over an index
//    image of the same preimages (made outside the timed region).
//
// Outputs are compared first: "differ" is the share of bytes that differ,
// "max_diff" the largest difference, "psnr_db" the peak signal-to-noise
// ratio over the bytes both results hold (their centres aligned when the
// sizes differ; 99 when equal).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_warp.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"

namespace {

using namespace benchpics;

constexpr int PW = 4096, PH = 3072;

RASTER* newRaster() {
    return new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
}

enum class OP {
    FLIP_ROWS,
    FLIP_COLUMNS,
    TRANSPOSE,
    TURN_LEFT,
    TURN_HALF,
    HALVE,
    REDUCE_0375,
    ENLARGE_15,
    ENLARGE_2,
    ROTATE_05,
    PERSPECTIVE
};

// The fixed perspective: source image units to target image units.
constexpr float PERSPECTIVE_MATRIX[3][3] = {{0.9f, 0.12f, 40.0f}, {-0.05f, 0.95f, 60.0f}, {0.00004f, 0.00003f, 1.0f}};

// The target box of the perspective: the images of the source's corners.
FLOAT_BBOX perspectiveRegion() {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (const float x : {0.0f, float(PW - 1)}) {
        for (const float y : {0.0f, float(PH - 1)}) {
            const auto& m = PERSPECTIVE_MATRIX;
            const float w = m[2][0] * x + m[2][1] * y + m[2][2];
            const float tx = (m[0][0] * x + m[0][1] * y + m[0][2]) / w;
            const float ty = (m[1][0] * x + m[1][1] * y + m[1][2]) / w;
            left = std::min(left, tx), right = std::max(right, tx), top = std::min(top, ty), bottom = std::max(bottom, ty);
        }
    }
    FLOAT_BBOX region;
    region.left = std::floor(left), region.top = std::floor(top), region.right = std::ceil(right),
    region.bottom = std::ceil(bottom);
    return region;
}

// The index image of vips_mapim: the preimage of every target pixel.
VipsImage* perspectiveIndex(const FLOAT_BBOX& region, std::vector<float>& xy) {
    return preimageIndex(PERSPECTIVE_MATRIX, region.left, region.top, int(region.right - region.left) + 1,
                         int(region.bottom - region.top) + 1, xy);
}

void transformVsVips(benchmark::State& state, DataSet set, OP op) {
    benchSession();
    const std::vector<u8>& src = sourcePicture(set).argb;  // the top PH rows are used
    RASTER* source = newRaster();
    source->createBlank(PW, PH, RGBA8, 128, 128, 0);
    source->putPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), const_cast<char*>(reinterpret_cast<const char*>(src.data())),
                           FALSE);
    source->commit();
    VipsImage* vsrc = vips_image_new_from_memory(src.data(), std::size_t(PW) * PH * 4, PW, PH, 4, VIPS_FORMAT_UCHAR);
    const FLOAT_BBOX region = perspectiveRegion();
    std::vector<float> index_xy;
    VipsImage* index = op == OP::PERSPECTIVE ? perspectiveIndex(region, index_xy) : nullptr;
    RASTER* result = nullptr;
    void* vips_out = nullptr;
    std::size_t vips_size = 0;
    int vips_w = 0, vips_h = 0;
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
            case OP::TRANSPOSE: source->flip(-PI / 4, result, nullptr); break;
            case OP::TURN_LEFT: source->rotate(PI / 2, result, nullptr, FALSE); break;
            case OP::TURN_HALF: source->rotate(PI, result, nullptr, FALSE); break;
            case OP::HALVE: source->scale(0.5f, 0.5f, result, 0, nullptr); break;
            case OP::REDUCE_0375: source->scale(0.375f, 0.375f, result, 0, nullptr); break;
            case OP::ENLARGE_15: source->scale(1.5f, 1.5f, result, 0, nullptr); break;
            case OP::ENLARGE_2: source->scale(2.0f, 2.0f, result, 0, nullptr); break;
            case OP::ROTATE_05: source->rotate(0.5f, result, nullptr, TRUE); break;
            case OP::PERSPECTIVE: {
                LONG_POINT mapped;
                source->perspectiveFrom(PERSPECTIVE_MATRIX, result, LONG_POINT(), mapped, region, TRUE);
                break;
            }
        }
    };
    auto peer = [&] {
        VipsImage* out = nullptr;
        int failed = 0;
        switch (op) {
            case OP::FLIP_ROWS: failed = vips_flip(vsrc, &out, VIPS_DIRECTION_VERTICAL, nullptr); break;
            case OP::FLIP_COLUMNS: failed = vips_flip(vsrc, &out, VIPS_DIRECTION_HORIZONTAL, nullptr); break;
            case OP::TRANSPOSE: {
                VipsImage* turned = nullptr;
                failed = vips_rot(vsrc, &turned, VIPS_ANGLE_D90, nullptr) ||
                         vips_flip(turned, &out, VIPS_DIRECTION_HORIZONTAL, nullptr);
                if (turned) g_object_unref(turned);
                break;
            }
            case OP::TURN_LEFT: failed = vips_rot(vsrc, &out, VIPS_ANGLE_D270, nullptr); break;
            case OP::TURN_HALF: failed = vips_rot(vsrc, &out, VIPS_ANGLE_D180, nullptr); break;
            case OP::HALVE: failed = vips_shrink(vsrc, &out, 2.0, 2.0, nullptr); break;
            case OP::REDUCE_0375: failed = vips_resize(vsrc, &out, 0.375, "kernel", VIPS_KERNEL_LINEAR, nullptr); break;
            case OP::ENLARGE_15: failed = vips_resize(vsrc, &out, 1.5, "kernel", VIPS_KERNEL_LINEAR, nullptr); break;
            case OP::ENLARGE_2: failed = vips_resize(vsrc, &out, 2.0, "kernel", VIPS_KERNEL_LINEAR, nullptr); break;
            case OP::ROTATE_05: {
                VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
                // Positive angles turn clockwise there, counterclockwise here.
                failed = vips_rotate(vsrc, &out, -0.5 * 180.0 / std::numbers::pi, "interpolate", bilinear, nullptr);
                g_object_unref(bilinear);
                break;
            }
            case OP::PERSPECTIVE: {
                VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
                failed = vips_mapim(vsrc, &out, index, "interpolate", bilinear, nullptr);
                g_object_unref(bilinear);
                break;
            }
        }
        if (failed) {
            std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
            std::abort();
        }
        vips_w = vips_image_get_width(out), vips_h = vips_image_get_height(out);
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
        const Agreement a =
            agreement(got, box.viewWidth(), box.viewHeight(), static_cast<const u8*>(vips_out), vips_w, vips_h, 4, false);
        setAgreementCounters(state, a);
        state.counters["width"] = box.viewWidth();
        state.counters["peer_width"] = vips_w;
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
    g_free(vips_out);
    if (index) g_object_unref(index);
    g_object_unref(vsrc);
    delete result;
    delete source;
}

const bool registered = [] {
    const std::pair<const char*, OP> ops[] = {{"FlipRowsVsVipsFlip", OP::FLIP_ROWS},
                                              {"FlipColumnsVsVipsFlip", OP::FLIP_COLUMNS},
                                              {"TransposeVsVipsRotFlip", OP::TRANSPOSE},
                                              {"QuarterTurnVsVipsRot", OP::TURN_LEFT},
                                              {"HalfTurnVsVipsRot", OP::TURN_HALF},
                                              {"HalveVsVipsShrink", OP::HALVE},
                                              {"Reduce0375VsVipsResize", OP::REDUCE_0375},
                                              {"Enlarge15VsVipsResize", OP::ENLARGE_15},
                                              {"Enlarge2VsVipsResize", OP::ENLARGE_2},
                                              {"Rotate05VsVipsRotate", OP::ROTATE_05},
                                              {"PerspectiveVsVipsMapim", OP::PERSPECTIVE}};
    for (const DataSet set : {OPAQUE, LAYER, RANDOM}) {
        for (const auto& [name, op] : ops) {
            registerComparison(std::string("Store") + name + "/" + dataSetName(set), transformVsVips, set, op);
        }
    }
    return true;
}();

}  // namespace
