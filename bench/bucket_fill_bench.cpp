// The bucket fill on 6000 x 4000 pictures, one thread: the grow and the
// fill of the session's bucket op (Grow and Fill from a seed, no display
// update) beside
//  - a plain scanline flood typed here (the colour filter's RGB windows:
//    seed value -/+ 255 x tolerance, truncated, held to 0..255; four-
//    connected; the colour written) on a photograph-like picture at the
//    session's tolerance 0.09, and
//  - libvips' vips_draw_flood with "equal" (tolerance 0: the pixels equal
//    to the seed's, four-connected) on a cut-out picture with flat areas
//    (a flat backdrop, discs of another flat colour with feathered edges)
//    at tolerance 0, the same filled set.
// Before timing, the three results must be the same bytes. Times are
// medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 5); ratio =
// peer / ours (above 1 we are faster). The pictures are restored outside
// the timed region.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/paint/bucket_op.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"
#include "support/smooth_picture.h"

namespace {

using benchpics::u8;

constexpr int BW = 6000, BH = 4000;
constexpr u8 INK[4] = {255, 255, 0, 0};  // A, R, G, B: opaque red

// Flat backdrop (200, 180, 160) with discs (30, 60, 90) on a grid, each
// with a feathered edge 3 pixels wide.
std::vector<u8> cutOutPicture() {
    std::vector<u8> out(std::size_t(BW) * BH * 4);
    constexpr int CELL = 250, RADIUS = 90;
    for (int y = 0; y < BH; ++y) {
        for (int x = 0; x < BW; ++x) {
            const float dx = float(x % CELL - CELL / 2), dy = float(y % CELL - CELL / 2);
            const float t = std::clamp((RADIUS - std::sqrt(dx * dx + dy * dy)) / 3.0f, 0.0f, 1.0f);
            u8* p = &out[(std::size_t(y) * BW + x) * 4];
            p[0] = 255;
            p[1] = u8(200 + (30 - 200) * t + 0.5f);
            p[2] = u8(180 + (60 - 180) * t + 0.5f);
            p[3] = u8(160 + (90 - 160) * t + 0.5f);
        }
    }
    return out;
}

// The plain scanline flood: the filter's RGB windows around the seed, runs
// filled left and right, the rows above and below scanned for new runs.
std::int64_t scanlineFlood(std::vector<u8>& argb, int sx, int sy, float tolerance, std::vector<u8>& done,
                           std::vector<std::int32_t>& stack) {
    const u8* seed = &argb[(std::size_t(sy) * BW + sx) * 4];
    int lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::max(0, static_cast<int>(seed[k + 1] - 255 * tolerance));
        hi[k] = std::min(255, static_cast<int>(seed[k + 1] + 255 * tolerance));
    }
    done.assign(std::size_t(BW) * BH, 0);
    auto passes = [&](int x, int y) {
        const std::size_t i = std::size_t(y) * BW + x;
        if (done[i]) return false;
        const u8* p = &argb[i * 4];
        return p[1] >= lo[0] && p[1] <= hi[0] && p[2] >= lo[1] && p[2] <= hi[1] && p[3] >= lo[2] && p[3] <= hi[2];
    };
    std::int64_t count = 0;
    stack.clear();
    stack.push_back(sy * BW + sx);
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        const int y = at / BW;
        int x0 = at % BW;
        if (!passes(x0, y)) continue;
        int x1 = x0;
        while (x0 > 0 && passes(x0 - 1, y)) --x0;
        while (x1 + 1 < BW && passes(x1 + 1, y)) ++x1;
        for (int x = x0; x <= x1; ++x) done[std::size_t(y) * BW + x] = 1;
        count += x1 - x0 + 1;
        for (const int ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= BH) continue;
            bool in_run = false;
            for (int x = x0; x <= x1; ++x) {
                const bool p = passes(x, ny);
                if (p && !in_run) stack.push_back(ny * BW + x);
                in_run = p;
            }
        }
    }
    // The colour written over the filled set.
    for (std::size_t i = 0; i < done.size(); ++i)
        if (done[i]) std::memcpy(&argb[i * 4], INK, 4);
    return count;
}

RASTER* storeOf(const std::vector<u8>& pixels) {
    benchSession();
    auto* store = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    store->createBlank(BW, BH, RGBA8, 128, 128, 0);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, BW - 1, BH - 1), const_cast<char*>(reinterpret_cast<const char*>(pixels.data())),
                          FALSE);
    store->commit();
    return store;
}

std::vector<u8> bytesOf(PIX_STORE* store) {
    std::vector<u8> out(std::size_t(BW) * BH * 4);
    store->copyToPixelBuffer(RGBA8, BBOX(0, 0, BW - 1, BH - 1), reinterpret_cast<char*>(out.data()), TRUE);
    return out;
}

enum Peer { SCANLINE, VIPS };

void bucketFill(benchmark::State& state, bool photo, float tolerance, Peer peer, int sx, int sy) {
    SESSION& session = benchSession();
    const std::vector<u8> argb = photo ? opaqueSmoothPicture(BW, BH, 11) : cutOutPicture();
    std::unique_ptr<RASTER> display(storeOf(argb));
    auto picture = std::make_unique<PICTURE>(BW, BH);
    picture->setDisplayStore(display.get());
    PICTURE* previous_picture = nullptr;
    session.viewCurrentPicture(&previous_picture);
    session.setCurrentPicture(picture.get());
    RGB_COLOR red;
    red.setRGB(1.0f, 0.0f, 0.0f);
    COLOR* previous_colour = nullptr;
    session.viewForegroundColor(&previous_colour);
    session.setForegroundColor(&red);
    auto op = std::make_unique<BUCKET_OP>();
    op->setTolerances(tolerance, tolerance, tolerance, tolerance);
    op->setSeedPoint(LONG_POINT(sx, sy));
    auto finish = [&] {
        op.reset();
        if (previous_colour) session.setForegroundColor(previous_colour);
        session.setCurrentPicture(previous_picture);
        picture.reset();
        display.reset();
    };
    auto restoreOurs = [&] {
        display->putPixelBuffer(RGBA8, BBOX(0, 0, BW - 1, BH - 1),
                                const_cast<char*>(reinterpret_cast<const char*>(argb.data())), FALSE);
        display->commit();
    };
    auto ours = [&] {
        op->setSeedPoint(LONG_POINT(sx, sy));
        op->growAndFill(FALSE);
    };

    // The peers' pictures.
    std::vector<u8> floor_pixels = argb, done;
    std::vector<std::int32_t> stack;
    VipsImage* image = nullptr;
    if (peer == VIPS) {
        image = vips_image_new_from_memory_copy(argb.data(), argb.size(), BW, BH, 4, VIPS_FORMAT_UCHAR);
        if (!image) {
            state.SkipWithError("vips_image_new_from_memory_copy failed");
            finish();
            return;
        }
    }
    double ink[4] = {INK[0], INK[1], INK[2], INK[3]};
    auto restorePeer = [&] {
        if (peer == VIPS) std::memcpy(VIPS_IMAGE_ADDR(image, 0, 0), argb.data(), argb.size());
        else floor_pixels = argb;
    };
    std::int64_t filled = 0;
    auto theirs = [&] {
        if (peer == VIPS) vips_draw_flood(image, ink, 4, sx, sy, "equal", TRUE, nullptr);
        else filled = scanlineFlood(floor_pixels, sx, sy, tolerance, done, stack);
    };

    // Outputs compared first.
    restoreOurs();
    ours();
    const bool failed = statusFailed();
    if (failed) {
        std::fprintf(stderr, "%s\n", statusMessage());
        clearError();
    }
    const std::vector<u8> got = bytesOf(display.get());
    restorePeer();
    theirs();
    const u8* expected = peer == VIPS ? static_cast<const u8*>(VIPS_IMAGE_ADDR(image, 0, 0)) : floor_pixels.data();
    std::int64_t differing = 0, painted = 0;
    for (std::size_t i = 0; i < got.size(); i += 4) {
        if (std::memcmp(&got[i], expected + i, 4) != 0) ++differing;
        if (std::memcmp(&got[i], INK, 4) == 0 && std::memcmp(&argb[i], INK, 4) != 0) ++painted;
    }
    if (failed || differing != 0 || painted == 0) {
        std::fprintf(stderr, "bucket fill: %lld pixels differ, %lld painted\n", static_cast<long long>(differing),
                     static_cast<long long>(painted));
        state.SkipWithError("the bucket fill differs from the peer");
        if (image) g_object_unref(image);
        finish();
        return;
    }

    benchpics::SideBySide t;
    for (auto _ : state)
        t = benchpics::interleave(
            benchpics::rounds(5),
            [&](bool our_turn) {
                if (our_turn) restoreOurs();
                else restorePeer();
            },
            ours, theirs);
    benchmark::DoNotOptimize(filled);
    benchpics::report(state, t, peer == VIPS ? "vips_draw_flood" : "scanline_floor", double(painted));
    state.counters["filled_pixels"] = double(painted);
    if (image) g_object_unref(image);
    finish();
}

const bool registered = [] {
    benchpics::registerComparison("BucketFill/Photo6000x4000Tolerance0.09/ScanlineFloor", bucketFill, true, 0.09f,
                                  SCANLINE, 3000, 2000);
    benchpics::registerComparison("BucketFill/CutOut6000x4000Tolerance0/VipsDrawFlood", bucketFill, false, 0.0f,
                                  VIPS, 5, 5);
    benchpics::registerComparison("BucketFill/CutOut6000x4000Tolerance0/ScanlineFloor", bucketFill, false, 0.0f,
                                  SCANLINE, 5, 5);
    return true;
}();

}  // namespace
