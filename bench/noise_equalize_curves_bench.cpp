// Add Noise, Equalize and Color Correction through PICTURE::applyEffect over
// the whole 6000 x 4000 picture (the display store a FAST_RASTER of 128 x
// 128 tiles in memory), side by side with libvips doing the same work, at
// one thread on both sides and at every core on both sides (ENGINE_THREADS
// and vips_concurrency_set pinned to the same count), over the opaque
// photograph and the natural cut-out layer mirrored out to the picture's
// size. Outputs are checked first; the figures are medians of interleaved
// rounds.
//  - Add Noise (amount 20; our vector road): libvips adds a noise image
//    (vips_gaussnoise of the same standard deviation, sqrt((A^2 - 1) / 3),
//    vips_add to the colour bands, cast to bytes, the alpha joined back).
//    The distributions differ, so each output is checked against its own
//    rule: ours every colour byte of an opaque pixel moved by one of 20,
//    18, ..., -18 (or clamped) and clear pixels kept ("ours_rule_breaks", 0
//    expected); libvips' the mean
//    and standard deviation of its moves on the opaque picture
//    ("peer_mean", "peer_sd").
//  - Equalize (our whole-area road): vips_hist_equal. Our table is combined
//    over the bands and libvips equalises each band on its own, so ours is
//    compared with the rule typed again here ("differ" 0 expected).
//  - Color Correction (a new op's lines with the green one bent into a
//    curve; our vector road): vips_maplut of the same three tables (the
//    alpha band's the identity), compared with ours byte for byte on the
//    opaque picture; on the cut-out with the tables typed again over its
//    opaque and clear pixels (the picture lays the vector road's partly
//    transparent results over what lies below them).
//  - Floor: the vector road Color Correction takes, with an effect that only
//    copies its pixels (a negative kept on the vector road, its vectors
//    copied as they come); the peer maps through identity tables. Compared
//    as Color Correction is, with identity tables: what the road itself
//    costs, the least any point effect on it can take.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/tonal/add_noise.h"
#include "engine/effects/tonal/color_correction.h"
#include "engine/effects/tonal/equalize.h"
#include "engine/effects/tonal/tonal_effects.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/curves/graph_line.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/root_lists.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

constexpr std::int32_t NEC_AMOUNT = 20;

enum class NecEffect { NOISE, EQUALIZE, CORRECTION, FLOOR };

const char* necName(NecEffect e) {
    return e == NecEffect::NOISE      ? "AddNoise"
           : e == NecEffect::EQUALIZE ? "Equalize"
           : e == NecEffect::FLOOR    ? "Floor"
                                      : "ColorCorrection";
}

// The floor's effect: a point effect on the vector road whose vectors are
// copied as they come (its worker copies made here, as it has no class of
// its own).
class NecCopyEffect : public NEGATIVE_EFFECT {
public:
    Boolean performsWholeArea(Otype) override { return FALSE; }
    EFFECT* newWorkerCopy() override { return new (std::nothrow) NecCopyEffect; }
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override {
        if (!scan || !edit || count <= 0) return;
        if (scan->viewPixelType() == RGBA8 && edit->viewPixelType() == RGBA8 && scan->viewStride() == 4 &&
            edit->viewStride() == 4) {
            std::memmove(edit->pixelAt(0), scan->pixelAt(0), static_cast<std::size_t>(count) * 4);
        } else {
            applyByRuns(scan, edit, count);
        }
    }

protected:
    void transformRun(std::uint8_t*, std::int32_t, std::int32_t, std::int32_t) override {}
};

// The alpha band and the colour bands of an A, R, G, B image.
void necSplit(VipsImage* in, VipsImage** alpha, VipsImage** colour) {
    vipsEffectCheck(!vips_extract_band(in, alpha, 0, nullptr), "vips");
    vipsEffectCheck(!vips_extract_band(in, colour, 1, "n", 3, nullptr), "vips");
}

VipsImage* vipsNoise(VipsImage* in) {
    VipsImage *alpha = nullptr, *colour = nullptr, *noise = nullptr, *sum = nullptr, *bytes = nullptr, *out = nullptr;
    necSplit(in, &alpha, &colour);
    const double sigma = std::sqrt((double(NEC_AMOUNT) * NEC_AMOUNT - 1.0) / 3.0);
    vipsEffectCheck(!vips_gaussnoise(&noise, PW, PH, "sigma", sigma, "mean", 0.0, nullptr), "vips");
    vipsEffectCheck(!vips_add(colour, noise, &sum, nullptr), "vips");
    vipsEffectCheck(!vips_cast_uchar(sum, &bytes, nullptr), "vips");
    VipsImage* bands[2] = {alpha, bytes};
    vipsEffectCheck(!vips_bandjoin(bands, &out, 2, nullptr), "vips");
    for (VipsImage* image : {alpha, colour, noise, sum, bytes}) g_object_unref(image);
    return out;
}

VipsImage* vipsEqualize(VipsImage* in) {
    VipsImage *alpha = nullptr, *colour = nullptr, *equal = nullptr, *out = nullptr;
    necSplit(in, &alpha, &colour);
    vipsEffectCheck(!vips_hist_equal(colour, &equal, nullptr), "vips");
    VipsImage* bands[2] = {alpha, equal};
    vipsEffectCheck(!vips_bandjoin(bands, &out, 2, nullptr), "vips");
    for (VipsImage* image : {alpha, colour, equal}) g_object_unref(image);
    return out;
}

VipsImage* vipsMapTables(VipsImage* in, VipsImage* table) {
    VipsImage* out = nullptr;
    vipsEffectCheck(!vips_maplut(in, &out, table, nullptr), "vips");
    return out;
}

// Our noise checked against its own rule: the count of colour bytes that no
// draw of 20, 18, ..., -18 explains, over the opaque and the clear pixels
// (the picture lays the vector road's partly transparent results over what
// lies below them, which the effect's rule does not say).
double noiseRuleBreaks(const std::vector<u8>& in, const std::vector<u8>& out) {
    double breaks = 0;
    for (std::size_t p = 0; p < in.size(); p += 4) {
        const int a = in[p];
        if (a != 0 && a != 255) continue;
        if (out[p] != a) {
            ++breaks;
            continue;
        }
        for (std::size_t k = 1; k < 4; ++k) {
            if (a == 0) {
                breaks += out[p + k] != in[p + k];
                continue;
            }
            bool explained = false;
            for (int n = NEC_AMOUNT; n > -NEC_AMOUNT && !explained; n -= 2) {
                if (a == 255) {
                    explained = out[p + k] == std::clamp(in[p + k] + n, 0, 255);
                } else {
                    const int v = std::clamp(in[p + k] * 255 / a + n, 0, 255);
                    explained = out[p + k] == static_cast<int>(static_cast<float>(v * a) * 0.003921569f);
                }
            }
            breaks += !explained;
        }
    }
    return breaks;
}

// The Equalize rule typed again over the whole picture.
std::vector<u8> equalizedByRule(const std::vector<u8>& in) {
    std::vector<long long> counts(256, 0);
    long long total = 0;
    for (std::size_t p = 0; p < in.size(); p += 4) {
        const int a = in[p];
        if (a == 0) continue;
        for (std::size_t k = 1; k < 4; ++k) ++counts[static_cast<std::size_t>(std::min(in[p + k] * 255 / a, 255))];
        total += 3;
    }
    std::vector<int> table(256);
    long long sum = 0;
    for (std::size_t u = 0; u < 256; ++u) {
        sum += counts[u];
        table[u] = static_cast<int>(static_cast<double>(sum) / (static_cast<double>(total) * 0.0039215688593685627f));
    }
    std::vector<u8> out = in;
    for (std::size_t p = 0; p < in.size(); p += 4) {
        const int a = in[p];
        if (a == 0) continue;
        for (std::size_t k = 1; k < 4; ++k)
            out[p + k] = static_cast<u8>(a * table[static_cast<std::size_t>(std::min(in[p + k] * 255 / a, 255))] / 255);
    }
    return out;
}

void necVsVips(benchmark::State& state, NecEffect which, bool cutout, bool every_core) {
    benchSession();
    const std::int32_t threads = every_core ? ENGINE_THREADS::coreCount() : 1;
    VipsPinnedThreads pinned(threads);
    state.counters["threads"] = threads;
    const std::vector<u8> argb = cutout ? mirroredCutoutPicture() : lensPicture(OPAQUE);
    const BBOX all(0, 0, PW - 1, PH - 1);
    FastStore display = fastStore(argb);
    vipsEffectCheck(!statusFailed(), "glimmora store");
    auto pic = std::make_unique<PICTURE>(PW, PH);
    pic->setDisplayStore(display.get());
    ADD_NOISE_EFFECT noise;
    noise.setAmount(NEC_AMOUNT);
    noise.setSeed(-2024);
    EQUALIZE_EFFECT equalize;
    NecCopyEffect copy;
    COLOR_CORR_OP correction_op;
    auto* correction = correction_op.viewColorEffect();
    GRAPH_LINE* green = correction->viewChannelList()->viewLineAt(1);
    green->setCurveMode(1);
    green->viewPoints()->setPointAt(3, FLOAT_POINT(64.0f, 30.0f));
    EFFECT* effect = which == NecEffect::NOISE      ? static_cast<EFFECT*>(&noise)
                     : which == NecEffect::EQUALIZE ? static_cast<EFFECT*>(&equalize)
                     : which == NecEffect::FLOOR    ? static_cast<EFFECT*>(&copy)
                                                    : static_cast<EFFECT*>(correction);
    FILL_INTERP fill;

    // The peer's tables: the correction's own (the identity for the
    // floor), alpha first.
    const bool tables = which == NecEffect::CORRECTION || which == NecEffect::FLOOR;
    std::vector<u8> table_storage(256 * 4);
    correction->initEffect(nullptr, RGBA8);
    correction->releaseBuffers();
    for (int v = 0; v < 256; ++v) {
        const bool same = which == NecEffect::FLOOR;
        table_storage[std::size_t(v) * 4] = static_cast<u8>(v);
        table_storage[std::size_t(v) * 4 + 1] = same ? static_cast<u8>(v) : correction->viewTable(2)[v];
        table_storage[std::size_t(v) * 4 + 2] = same ? static_cast<u8>(v) : correction->viewTable(1)[v];
        table_storage[std::size_t(v) * 4 + 3] = same ? static_cast<u8>(v) : correction->viewTable(0)[v];
    }
    VipsImage* table = tables
                           ? vips_image_new_from_memory(table_storage.data(), table_storage.size(), 256, 1, 4,
                                                        VIPS_FORMAT_UCHAR)
                           : nullptr;
    VipsImage* vsrc = vips_image_new_from_memory(argb.data(), argb.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
    void* vips_out = nullptr;
    std::size_t vips_size = 0;

    auto restore = [&](bool ours) {
        if (ours) {
            display->putPixelBuffer(RGBA8, all, const_cast<char*>(reinterpret_cast<const char*>(argb.data())), FALSE);
            display->commit();
        } else {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto ours = [&] { pic->applyEffect(&fill, nullptr, FALSE, 0, effect, 1.0f, 0, 0, nullptr); };
    auto peer = [&] {
        VipsImage* image = which == NecEffect::NOISE      ? vipsNoise(vsrc)
                           : which == NecEffect::EQUALIZE ? vipsEqualize(vsrc)
                                                          : vipsMapTables(vsrc, table);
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
        const u8* theirs = static_cast<const u8*>(vips_out);
        if (which == NecEffect::NOISE) {
            state.counters["ours_rule_breaks"] = noiseRuleBreaks(argb, got);
            double sum = 0, squares = 0, n = 0;
            for (std::size_t p = 0; p < argb.size(); p += 4) {
                if (argb[p] != 255) continue;
                for (std::size_t k = 1; k < 4; ++k) {
                    if (argb[p + k] < 60 || argb[p + k] > 195) continue;  // away from the clamps
                    const double d = double(theirs[p + k]) - argb[p + k];
                    sum += d;
                    squares += d * d;
                    ++n;
                }
            }
            const double mean = n > 0 ? sum / n : 0;
            state.counters["peer_mean"] = mean;
            state.counters["peer_sd"] = n > 0 ? std::sqrt(squares / n - mean * mean) : 0;
        } else if (which == NecEffect::EQUALIZE) {
            setAgreementCounters(state, agreement(got, PW, PH, equalizedByRule(argb).data(), PW, PH, 4, false));
        } else if (!cutout) {
            setAgreementCounters(state, agreement(got, PW, PH, theirs, PW, PH, 4, false));
        } else {
            // Over the opaque and the clear pixels (see noiseRuleBreaks):
            // the tables, and clear pixels kept.
            std::vector<u8> want = argb, seen = got;
            for (std::size_t p = 0; p < want.size(); p += 4) {
                const u8 a = want[p];
                if (a != 0 && a != 255) {
                    std::memcpy(&seen[p], &want[p], 4);
                    continue;
                }
                if (a == 0) continue;
                for (std::size_t k = 1; k < 4; ++k) want[p + k] = table_storage[std::size_t(want[p + k]) * 4 + k];
            }
            setAgreementCounters(state, agreement(seen, PW, PH, want.data(), PW, PH, 4, false));
        }
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(7), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
    g_free(vips_out);
    g_object_unref(vsrc);
    if (table) g_object_unref(table);
    pic->setDisplayStore(nullptr);
    pic.reset();
}

const bool necRegistered = [] {
    for (const NecEffect which : {NecEffect::NOISE, NecEffect::EQUALIZE, NecEffect::CORRECTION, NecEffect::FLOOR}) {
        for (const bool cutout : {false, true}) {
            for (const bool every_core : {false, true}) {
                registerComparison(std::string("ApplyEffect") + necName(which) + "VsVips/" +
                                       (cutout ? "cutout" : "opaque") + (every_core ? "/every_core" : "/one_thread"),
                                   necVsVips, which, cutout, every_core);
            }
        }
    }
    return true;
}();

}  // namespace
