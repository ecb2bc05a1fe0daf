// The ripple, wave and curved wave over the whole 6000 x 4000 picture (the
// whole-area road: PICTURE::applyEffect without a shape; the work store
// copied, the copy's tiles computed in waves on the worker threads, the
// result written back), on the opaque photograph: Ripple (amplitude 10,
// spacing 40, angle 30), Wave (Offset, both profiles rising from 0.3 to
// 0.7) and CWave (Compress/Stretch, handle 1 pulled out), against libvips
// 8.14 doing the same: the map of every pixel's source computed in the
// timed region (the ripple's rule through RIPPLE_EFFECT::wholeAreaSource,
// the waves' through their own mapping, rows shared among the threads as
// libvips shares its work), then vips_mapim, nearest for the ripple and
// bilinear for the waves, written to memory. One thread on both sides
// (vips_concurrency_set(1)), and every core on both sides.
//
// Outputs are compared first ("differ", "max_diff", "psnr_db"): the ripple
// exactly (the same nearest pixels), the waves within libvips' own
// bilinear rounding. The figures are medians of interleaved rounds;
// "ratio" is libvips' time over ours.
//
// The ripple at angle 0 (amplitude 10, spacing stored 40, so the centre
// column 3000 is a whole number of waves from column 0) also against
// ImageMagick's WaveImage, at its default interpolation, in a program of its
// own (glimmora_magick_effect_peer: its Magick++ cannot share a process with
// GraphicsMagick's, which the engine links): the peer's own time of the wave
// and of its pixels read back, the process's start and files outside it; one
// thread, and ImageMagick's default threads (every core). "psnr_db" over the
// rows both sample inside the picture.
//
// The road's floor (RoadFloor): the bytes the whole-area road moves on the
// engine thread alone, without any mapping: the picture's store read into
// one buffer and the buffer written back into it and committed
// ("store_in_out_ms"), and a plain copy of the same bytes from one buffer
// into another shared among every core ("parallel_copy_ms"), medians of the
// rounds.
#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_effect_picture.h"
#include "bench_random_effect.h"
#include "engine/effects/warp/ripple_effect.h"
#include "engine/effects/warp/wave_c_effect.h"
#include "engine/effects/warp/wave_effect.h"
#include "support/image_tools.h"

namespace {

using namespace benchpics;

enum class RwWarp { RIPPLE, WAVE, CWAVE };

const char* rwName(RwWarp w) { return w == RwWarp::RIPPLE ? "Ripple" : w == RwWarp::WAVE ? "Wave" : "CWave"; }

std::unique_ptr<FACTOR_EFFECT> makeRw(RwWarp w) {
    switch (w) {
        case RwWarp::RIPPLE: {
            auto e = std::make_unique<RIPPLE_EFFECT>();
            e->setParameters(10, 30, 40, TRUE);
            return e;
        }
        case RwWarp::WAVE: {
            auto e = std::make_unique<WAVE_EFFECT>();
            WAVE_SETTINGS s = e->viewParameters();
            for (std::uint32_t i = 0; i < 7; ++i) s.first.y[i] = s.second.y[i] = 0.3f + 0.4f * i / 6.0f;
            s.mode = 0;
            e->setParameters(s);
            return e;
        }
        case RwWarp::CWAVE: {
            auto e = std::make_unique<WAVE_C_EFFECT>();
            ToneCastChannelSpec shape = WAVE_C_EFFECT::referenceShape();
            shape.x[1] += 0.08f;
            shape.y[1] -= 0.08f;
            e->setParameters(shape, 2);
            return e;
        }
    }
    return nullptr;
}

// The sources of row y under the effect (prepared by a pass of ours).
void rwRow(RwWarp w, FACTOR_EFFECT* effect, const RIPPLE_EFFECT::WAVE& wave, int y, float* xy) {
    for (int x = 0; x < PW; ++x) {
        float fx = static_cast<float>(x), fy = static_cast<float>(y);
        if (w == RwWarp::RIPPLE) {
            std::int32_t sx = x, sy = y;
            RIPPLE_EFFECT::wholeAreaSource(wave, PW, PH, x, y, &sx, &sy);
            fx = static_cast<float>(sx);
            fy = static_cast<float>(sy);
        } else if (w == RwWarp::WAVE) {
            static_cast<WAVE_EFFECT*>(effect)->mapPixelF(x, y, &fx, &fy);
        } else {
            static_cast<WAVE_C_EFFECT*>(effect)->mapSource(x, y, &fx, &fy);
        }
        xy[2 * x] = std::clamp(fx, 0.0f, PW - 1.0f);
        xy[2 * x + 1] = std::clamp(fy, 0.0f, PH - 1.0f);
    }
}

VipsImage* rwMapped(VipsImage* in, RwWarp w, FACTOR_EFFECT* effect, std::int32_t threads, std::vector<float>& xy) {
    xy.resize(std::size_t(PW) * PH * 2);
    const RIPPLE_EFFECT::WAVE wave =
        w == RwWarp::RIPPLE ? static_cast<RIPPLE_EFFECT*>(effect)->viewWave(1) : RIPPLE_EFFECT::WAVE{};
    const auto rows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) rwRow(w, effect, wave, y, &xy[std::size_t(y) * PW * 2]);
    };
    if (threads > 1) {
        tbb::task_arena arena(threads);
        arena.execute([&] {
            tbb::parallel_for(tbb::blocked_range<int>(0, PH, 16),
                              [&](const tbb::blocked_range<int>& r) { rows(r.begin(), r.end()); });
        });
    } else {
        rows(0, PH);
    }
    VipsImage* index = vips_image_new_from_memory(xy.data(), xy.size() * sizeof(float), PW, PH, 2, VIPS_FORMAT_FLOAT);
    vipsEffectCheck(index != nullptr, "index image");
    VipsInterpolate* interpolate = vips_interpolate_new(w == RwWarp::RIPPLE ? "nearest" : "bilinear");
    VipsImage* out = nullptr;
    vipsEffectCheck(!vips_mapim(in, &out, index, "interpolate", interpolate, nullptr), "vips_mapim");
    g_object_unref(interpolate);
    g_object_unref(index);
    VipsImage* bytes = nullptr;
    vipsEffectCheck(!vips_cast_uchar(out, &bytes, nullptr), "vips_cast_uchar");
    g_object_unref(out);
    return bytes;
}

void rwVsVips(benchmark::State& state, RwWarp w, bool every_core) {
    EffectPicture p(state, randomEffectPicture(OPAQUE), every_core);
    std::unique_ptr<FACTOR_EFFECT> effect = makeRw(w);
    std::vector<float> xy;
    auto restore = [&](bool ours) { p.restore(ours); };
    auto ours = [&] { p.apply(effect.get()); };
    auto peer = [&] { p.keepPeerOutput(rwMapped(p.vsrc, w, effect.get(), p.viewThreads(), xy)); };

    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    const std::vector<u8> got = p.ourBytes();
    restore(false);
    peer();
    vipsEffectCheck(p.vips_size == p.argb.size(), "vips size");
    setAgreementCounters(state, agreement(got, PW, PH, p.peerBytes(), PW, PH, 4, false));
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
}

#ifdef GLIMMORA_MAGICK_EFFECT_PEER
constexpr int RW_A = 10;

// ImageMagick's wave of the picture's RGB in its own process: its seconds
// (0 when it could not run), its h + 2A rows in `rgb`.
double rwMagickWave(const std::string& in, std::int32_t threads, std::vector<u8>& rgb) {
    const std::string out = "/tmp/glimmora_ripple_wave_bench_out.rgb";
    const std::string command = std::string(GLIMMORA_MAGICK_EFFECT_PEER) + " wave " + in + " " + std::to_string(PW) +
                                " " + std::to_string(PH) + " " + std::to_string(RW_A) + " 40 " +
                                std::to_string(threads) + " " + out;
    double seconds = 0;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = 0;
        pclose(pipe);
    }
    std::ifstream file(out, std::ios::binary);
    rgb.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    std::remove(out.c_str());
    return seconds;
}

void rippleVsMagickWave(benchmark::State& state, bool every_core) {
    EffectPicture p(state, randomEffectPicture(OPAQUE), every_core);
    RIPPLE_EFFECT effect;
    effect.setParameters(RW_A, 0, 39.5f, TRUE);
    const std::string in = "/tmp/glimmora_ripple_wave_bench_in.rgb";
    {
        std::vector<u8> rgb;
        rgb.reserve(p.argb.size() / 4 * 3);
        for (std::size_t i = 0; i < p.argb.size(); i += 4)
            rgb.insert(rgb.end(), {p.argb[i + 1], p.argb[i + 2], p.argb[i + 3]});
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(rgb.data()),
                                                  static_cast<std::streamsize>(rgb.size()));
    }
    const std::int32_t threads = every_core ? 0 : 1;
    p.restore(true);
    p.apply(&effect);
    vipsEffectCheck(!statusFailed(), "glimmora");
    const std::vector<u8> got = p.ourBytes();
    std::vector<u8> waved;
    rwMagickWave(in, threads, waved);
    vipsEffectCheck(waved.size() == std::size_t(PW) * (PH + 2 * RW_A) * 3, "magick wave size");
    std::vector<u8> ours, theirs;
    for (std::int32_t y = RW_A + 1; y < PH - RW_A - 1; ++y) {
        const std::size_t o = std::size_t(y) * PW * 4, t = std::size_t(y + RW_A) * PW * 3;
        ours.insert(ours.end(), got.begin() + static_cast<std::ptrdiff_t>(o),
                    got.begin() + static_cast<std::ptrdiff_t>(o + std::size_t(PW) * 4));
        for (std::int32_t x = 0; x < PW; ++x)
            theirs.insert(theirs.end(), {got[o + 4 * std::size_t(x)], waved[t + 3 * std::size_t(x)],
                                         waved[t + 3 * std::size_t(x) + 1], waved[t + 3 * std::size_t(x) + 2]});
    }
    state.counters["psnr_db"] = image_tools::psnr(ours, theirs, 0);
    SideBySide t;
    for (auto _ : state)
        for (int r = 0; r < rounds(5); ++r) {
            p.restore(true);
            const auto a = std::chrono::steady_clock::now();
            p.apply(&effect);
            t.ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
            t.peer.push_back(rwMagickWave(in, threads, waved));
        }
    std::remove(in.c_str());
    report(state, t, "magick", double(PW) * PH);
}
#endif

void rwRoadFloor(benchmark::State& state) {
    EffectPicture p(state, randomEffectPicture(OPAQUE), true);
    std::vector<double> in_out, copy;
    std::vector<u8> from(p.argb), to(p.argb.size());
    for (auto _ : state)
        for (int r = 0; r < rounds(5); ++r) {
            p.restore(true);
            auto a = std::chrono::steady_clock::now();
            char* buffer = nullptr;
            p.display->viewPixelBuffer(RGBA8, p.all, &buffer, TRUE, FALSE);
            vipsEffectCheck(!statusFailed() && buffer, "store read");
            p.display->putPixelBuffer(RGBA8, p.all, buffer, FALSE);
            p.display->commit();
            p.display->freeBuffer(buffer);
            in_out.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
            a = std::chrono::steady_clock::now();
            tbb::task_arena arena(p.viewThreads());
            arena.execute([&] {
                tbb::parallel_for(tbb::blocked_range<std::size_t>(0, from.size(), std::size_t(1) << 20),
                                  [&](const tbb::blocked_range<std::size_t>& b) {
                                      std::memcpy(to.data() + b.begin(), from.data() + b.begin(), b.size());
                                  });
            });
            benchmark::DoNotOptimize(to.data());
            copy.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
        }
    state.counters["store_in_out_ms"] = median(in_out) * 1e3;
    state.counters["parallel_copy_ms"] = median(copy) * 1e3;
}

const bool rwRegistered = [] {
    for (const RwWarp w : {RwWarp::RIPPLE, RwWarp::WAVE, RwWarp::CWAVE})
        for (const bool every_core : {false, true})
            registerComparison(std::string("ApplyWholeArea") + rwName(w) + "VsVipsMapim/opaque" +
                                   (every_core ? "/every_core" : "/one_thread"),
                               rwVsVips, w, every_core);
    registerComparison("ApplyWholeAreaRoadFloor/opaque/every_core", rwRoadFloor);
#ifdef GLIMMORA_MAGICK_EFFECT_PEER
    for (const bool every_core : {false, true})
        registerComparison(std::string("ApplyWholeAreaRippleAngle0VsMagickWave/opaque") +
                               (every_core ? "/every_core" : "/one_thread"),
                           rippleVsMagickWave, every_core);
#endif
    return true;
}();

}  // namespace
