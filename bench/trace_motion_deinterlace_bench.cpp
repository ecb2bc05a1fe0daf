// Trace Contours, Motion Blur and De-interlace over the whole 6000 x 4000
// picture (PICTURE::applyEffect, the whole-area road cut into tiles; the
// display store a FAST_RASTER of 128 x 128 tiles, pages in memory) against
// libvips doing the same work, written to memory:
//  - Trace Contours (level 128, tracing above it) against libvips composing
//    the 3 x 3 rank minimum (edges extended by copying) and the comparisons:
//    (centre > level) and (minimum < level) chosen between 0 and 255, every
//    band alike;
//  - Motion Blur at the defaults (11 pixels at 0 degrees, the tent) and at
//    45 degrees over 30 pixels against vips_conv with the same kernel (the
//    16.16 weights as an integer mask over 65536, edges extended by
//    copying), every band alike; ImageMagick's MotionBlurImage over the same
//    picture (radius and sigma of the same length, one thread or every
//    core) is printed beside it from its own process, when its peer program
//    was built;
//  - De-interlace by duplication (the odd field eliminated) against
//    vips_subsample of the even rows (counting from 0: the second, fourth,
//    ... rows) and vips_zoom doubling them; by interpolation against
//    vips_conv with the (0.5, 0, 0.5) column kernel (the mask 1, 0, 1 over
//    2) computed on the rebuilt rows only (vips_subsample of the
//    convolution), the top row from its neighbour below;
//  - two pictures: the opaque photograph, and the cut-out layer (feathered
//    alpha, premultiplied colour) mirrored out to the same size;
//  - one thread on both sides, and every core on both sides.
// Outputs are compared first ("differ", "max_diff", "psnr_db"; for the
// interpolation only the rebuilt rows). On the cut-out picture Trace
// Contours takes the alpha off and leaves clear neighbours out where libvips
// compares the premultiplied bytes: the counters show how far apart they
// are there. libvips rounds its integer convolution where ours truncates
// each 16.16 product (one level apart at most).
// The figures are medians of interleaved rounds; "ratio" is libvips's time
// over ours.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_effect_picture.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/area/de_interlace.h"
#include "engine/effects/area/motion_blur.h"
#include "engine/effects/area/trace_contours.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

extern char** environ;

namespace {

using namespace benchpics;

enum class TmdCase { TRACE, MOTION_DEFAULT, MOTION_45_30, DUPLICATION, INTERPOLATION };

const char* tmdName(TmdCase c) {
    switch (c) {
    case TmdCase::TRACE: return "TraceContours";
    case TmdCase::MOTION_DEFAULT: return "MotionBlurDefaults";
    case TmdCase::MOTION_45_30: return "MotionBlur45Distance30";
    case TmdCase::DUPLICATION: return "DeInterlaceDuplication";
    case TmdCase::INTERPOLATION: return "DeInterlaceInterpolation";
    }
    return "";
}

constexpr int TMD_LEVEL = 128;

std::unique_ptr<EFFECT> tmdEffect(TmdCase c) {
    switch (c) {
    case TmdCase::TRACE: {
        auto e = std::make_unique<TRACE_CONTOURS_EFFECT>();
        e->setParams(TMD_LEVEL, TRUE);
        return e;
    }
    case TmdCase::MOTION_DEFAULT: return std::make_unique<MOTION_BLUR_EFFECT>();
    case TmdCase::MOTION_45_30: {
        auto e = std::make_unique<MOTION_BLUR_EFFECT>();
        e->setParameters(30, 45, FALSE, TRUE);
        return e;
    }
    case TmdCase::DUPLICATION: {
        auto e = std::make_unique<DE_INTERLACE_EFFECT>();
        e->setParams(FALSE, FALSE);
        return e;
    }
    case TmdCase::INTERPOLATION: {
        auto e = std::make_unique<DE_INTERLACE_EFFECT>();
        e->setParams(FALSE, TRUE);
        return e;
    }
    }
    return nullptr;
}

MOTION_BLUR_KERNEL tmdKernel(TmdCase c) {
    const bool diagonal = c == TmdCase::MOTION_45_30;
    const int n = diagonal ? 30 : 11;
    return MOTION_BLUR_EFFECT::makeKernel(MOTION_BLUR_EFFECT::makePattern(n, 0, true), diagonal ? 45 : 0, true);
}

void tmdCheck(int failed) { vipsEffectCheck(failed == 0, "vips"); }

// The picture embedded by the reach on each side (edges copied).
VipsImage* tmdEmbedded(VipsImage* in, int left, int top, int right, int bottom) {
    VipsImage* out = nullptr;
    tmdCheck(vips_embed(in, &out, left, top, PW + left + right, PH + top + bottom, "extend", VIPS_EXTEND_COPY,
                        nullptr));
    return out;
}

// libvips's side of a case (a new image the caller writes to memory).
VipsImage* tmdVips(VipsImage* in, TmdCase c, VipsImage* mask) {
    VipsImage* out = nullptr;
    switch (c) {
    case TmdCase::TRACE: {
        VipsImage* embedded = tmdEmbedded(in, 1, 1, 1, 1);
        VipsImage *minimum = nullptr, *min_crop = nullptr, *above = nullptr, *below = nullptr, *both = nullptr;
        tmdCheck(vips_rank(embedded, &minimum, 3, 3, 0, nullptr));
        tmdCheck(vips_crop(minimum, &min_crop, 1, 1, PW, PH, nullptr));
        tmdCheck(vips_relational_const1(in, &above, VIPS_OPERATION_RELATIONAL_MORE, TMD_LEVEL, nullptr));
        tmdCheck(vips_relational_const1(min_crop, &below, VIPS_OPERATION_RELATIONAL_LESS, TMD_LEVEL, nullptr));
        tmdCheck(vips_boolean(above, below, &both, VIPS_OPERATION_BOOLEAN_AND, nullptr));
        VipsImage *zero = nullptr, *full = nullptr;
        tmdCheck(vips_black(&zero, PW, PH, "bands", 4, nullptr));
        VipsImage* zero_u = nullptr;
        tmdCheck(vips_cast_uchar(zero, &zero_u, nullptr));
        tmdCheck(vips_linear1(zero_u, &full, 0.0, 255.0, "uchar", TRUE, nullptr));
        tmdCheck(vips_ifthenelse(both, zero_u, full, &out, nullptr));
        for (VipsImage* i : {embedded, minimum, min_crop, above, below, both, zero, zero_u, full}) g_object_unref(i);
        return out;
    }
    case TmdCase::MOTION_DEFAULT:
    case TmdCase::MOTION_45_30: {
        const MOTION_BLUR_KERNEL k = tmdKernel(c);
        const int left = k.hotspot.x, top = k.hotspot.y;
        const int right = k.width - 1 - k.hotspot.x, bottom = k.height - 1 - k.hotspot.y;
        VipsImage* embedded = tmdEmbedded(in, left, top, right, bottom);
        VipsImage* conv = nullptr;
        tmdCheck(vips_conv(embedded, &conv, mask, "precision", VIPS_PRECISION_INTEGER, nullptr));
        // vips_conv keeps the size, the mask's centre (width / 2, height /
        // 2) on each pixel: picture pixel (x, y) is at (x + centre) there.
        tmdCheck(vips_crop(conv, &out, k.width / 2, k.height / 2, PW, PH, nullptr));
        g_object_unref(conv);
        g_object_unref(embedded);
        return out;
    }
    case TmdCase::DUPLICATION: {
        // Rows 1, 3, ..., PH - 1 (the picture shifted up a row, its last row
        // copied below), each twice.
        VipsImage *odd = nullptr, *shifted = nullptr, *sub = nullptr;
        tmdCheck(vips_crop(in, &odd, 0, 1, PW, PH - 1, nullptr));
        tmdCheck(vips_embed(odd, &shifted, 0, 0, PW, PH, "extend", VIPS_EXTEND_COPY, nullptr));
        tmdCheck(vips_subsample(shifted, &sub, 1, 2, nullptr));
        tmdCheck(vips_zoom(sub, &out, 1, 2, nullptr));
        for (VipsImage* i : {odd, shifted, sub}) g_object_unref(i);
        return out;
    }
    case TmdCase::INTERPOLATION: {
        // Rows 0, 2, 4, ...: the mean of the rows around; the top row from
        // row 1 alone (the picture extended upwards by a copy of row 1).
        VipsImage *top = nullptr, *joined = nullptr, *conv = nullptr, *rows = nullptr;
        tmdCheck(vips_crop(in, &top, 0, 1, PW, 1, nullptr));
        tmdCheck(vips_join(top, in, &joined, VIPS_DIRECTION_VERTICAL, nullptr));
        tmdCheck(vips_conv(joined, &conv, mask, "precision", VIPS_PRECISION_INTEGER, nullptr));
        // conv row r + 1 is the mean of joined rows r and r + 2, that is of
        // picture rows r - 1 and r + 1.
        tmdCheck(vips_crop(conv, &rows, 0, 1, PW, PH, nullptr));
        tmdCheck(vips_subsample(rows, &out, 1, 2, nullptr));
        for (VipsImage* i : {top, joined, conv, rows}) g_object_unref(i);
        return out;
    }
    }
    return out;
}

// The mask of a case: the motion kernel's 16.16 weights over 65536, or the
// column 1, 0, 1 over 2.
VipsImage* tmdMask(TmdCase c) {
    if (c == TmdCase::INTERPOLATION) {
        const double column[3] = {1, 0, 1};
        VipsImage* m = vips_image_new_matrix_from_array(1, 3, column, 3);
        vips_image_set_double(m, "scale", 2);
        vips_image_set_double(m, "offset", 0);
        return m;
    }
    if (c != TmdCase::MOTION_DEFAULT && c != TmdCase::MOTION_45_30) return nullptr;
    const MOTION_BLUR_KERNEL k = tmdKernel(c);
    std::vector<double> weights;
    double sum = 0;
    for (float w : k.weights) {
        weights.push_back(std::floor(static_cast<double>(w) * 65536.0 + 0.5));
        sum += weights.back();
    }
    VipsImage* m = vips_image_new_matrix_from_array(k.width, k.height, weights.data(), static_cast<int>(weights.size()));
    vips_image_set_double(m, "scale", sum);
    vips_image_set_double(m, "offset", 0);
    return m;
}

// ImageMagick's MotionBlurImage over the picture in a process of its own
// (seconds; -1 without the peer program or on its failure).
double tmdMagickSeconds(const std::string& ppm, int length, int angle, int threads) {
#ifdef GLIMMORA_MAGICK_MOTION_PEER
    const std::string t = std::to_string(threads), r = std::to_string(length), a = std::to_string(angle);
    std::vector<std::string> args = {GLIMMORA_MAGICK_MOTION_PEER, t, ppm, r, a};
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return -1;
    }
    char text[64] = {};
    const ssize_t got = read(fds[0], text, sizeof(text) - 1);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::atof(text);
#else
    (void)ppm;
    (void)length;
    (void)angle;
    (void)threads;
    return -1;
#endif
}

void tmdVsVips(benchmark::State& state, TmdCase c, bool cutout, bool every_core) {
    EffectPicture p(state, cutout ? mirroredCutoutPicture() : lensPicture(OPAQUE), every_core);
    const std::int32_t threads = p.viewThreads();
    const std::vector<u8>& argb = p.argb;
    VipsImage* vsrc = p.vsrc;
    std::unique_ptr<EFFECT> effect = tmdEffect(c);
    VipsImage* mask = tmdMask(c);
    auto restore = [&](bool ours) { p.restore(ours); };
    auto ours = [&] { p.apply(effect.get()); };
    auto peer = [&] {
        VipsImage* image = tmdVips(vsrc, c, mask);
        const int rows = c == TmdCase::INTERPOLATION ? PH / 2 : PH;
        vipsEffectCheck(vips_image_get_width(image) == PW && vips_image_get_height(image) == rows, "vips size");
        p.keepPeerOutput(image);
    };

    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    restore(false);
    peer();
    {
        const std::vector<u8> got = p.ourBytes();
        Agreement a;
        if (c == TmdCase::INTERPOLATION) {
            // The rebuilt rows only: 0, 2, 4, ...
            std::vector<u8> rows;
            rows.reserve(got.size() / 2);
            for (int y = 0; y < PH; y += 2)
                rows.insert(rows.end(), got.begin() + std::ptrdiff_t(y) * PW * 4, got.begin() + std::ptrdiff_t(y + 1) * PW * 4);
            a = agreement(rows, PW, PH / 2, p.peerBytes(), PW, PH / 2, 4, false);
        } else {
            a = agreement(got, PW, PH, p.peerBytes(), PW, PH, 4, false);
        }
        setAgreementCounters(state, a);
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
    if ((c == TmdCase::MOTION_DEFAULT || c == TmdCase::MOTION_45_30) && !cutout) {
        // ImageMagick's motion blur of the same length (its own kernel).
        const std::string ppm = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                "/glimmora_motion_bench.ppm";
        if (FILE* f = std::fopen(ppm.c_str(), "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", PW, PH);
            std::vector<u8> rgb;
            rgb.reserve(PICTURE_PIXELS * 3);
            for (std::size_t i = 0; i < argb.size(); i += 4) rgb.insert(rgb.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
            std::fwrite(rgb.data(), 1, rgb.size(), f);
            std::fclose(f);
            const bool diagonal = c == TmdCase::MOTION_45_30;
            const double s = tmdMagickSeconds(ppm, diagonal ? 30 : 11, diagonal ? 45 : 0, threads);
            if (s > 0) state.counters["magick_s"] = s;
            std::remove(ppm.c_str());
        }
    }
    if (mask) g_object_unref(mask);
}

const bool tmdRegistered = [] {
    for (TmdCase c : {TmdCase::TRACE, TmdCase::MOTION_DEFAULT, TmdCase::MOTION_45_30, TmdCase::DUPLICATION,
                      TmdCase::INTERPOLATION})
        for (const bool cutout : {false, true})
            for (const bool every_core : {false, true})
                registerComparison(std::string("ApplyEffect") + tmdName(c) + "VsVips/" + (cutout ? "cutout" : "opaque") +
                                       (every_core ? "/every_core" : "/one_thread"),
                                   tmdVsVips, c, cutout, every_core);
    return true;
}();

}  // namespace
