// A 4096 x 3072 store rendered into a 128 x 96 thumbnail cell
// (CThumbnailBitmap: the store scaled into a scratch store by 1/32, its
// pixels copied out and converted for display), side by side with libvips'
// vips_thumbnail_image of the same pixels (R, G, B, A bands) to the same
// size, written to memory. One thread each. The store is the top 3072 rows
// of each data set's source picture (bench_pictures.h).
//
// Outputs compared first, colour bytes only ("differ" and "max_diff" as in
// bench_pictures.h): they agree on the opaque set; on the others libvips
// takes the bytes as unpremultiplied colour and weights by alpha, the
// thumbnail shows the stored bytes as they are. The opaque set goes to
// libvips as three bands (no alpha: its fastest path). Processor time of
// each side is reported beside the wall-clock medians.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/thumbnail_bitmap.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_stores.h"
#include "engine/foundation/core/status_stack.h"

namespace {

using namespace benchpics;

constexpr int THUMB_ROWS = 3072;
constexpr int CELL_W = 128, CELL_H = 96;

void thumbFail(const char* who) {
    std::fprintf(stderr, "%s: %s\n", who, who[0] == 'v' ? vips_error_buffer() : statusMessage());
    std::abort();
}

// The process's processor time (every thread), in seconds.
double thumbCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_ThumbnailCell(benchmark::State& state, DataSet d) {
    benchSession();
    const Picture& picture = sourcePicture(d);
    std::vector<u8> rows(picture.argb.begin(), picture.argb.begin() + std::size_t(W) * THUMB_ROWS * 4);
    std::unique_ptr<RASTER> store(storeOf(rows, RGBA8, THUMB_ROWS));
    if (statusFailed()) thumbFail("store");
    // libvips premultiplies an image with alpha in floating point; the opaque
    // set goes to it as R, G, B (its fastest path, the same pixels).
    const int bands = d == OPAQUE ? 3 : 4;
    std::vector<u8> rgba = toRgba(rows);
    if (bands == 3) {
        std::size_t o = 0;
        for (std::size_t i = 0; i < rgba.size(); i += 4, o += 3) {
            rgba[o] = rgba[i];
            rgba[o + 1] = rgba[i + 1];
            rgba[o + 2] = rgba[i + 2];
        }
        rgba.resize(o);
    }
    VipsImage* in = imageOf(rgba.data(), bands, THUMB_ROWS);
    if (!in) thumbFail("vips_image_new_from_memory");

    std::unique_ptr<app::controls::CThumbnailBitmap> ours;
    std::vector<u8> theirs;
    auto runOurs = [&] {
        ours = std::make_unique<app::controls::CThumbnailBitmap>(store.get(), CELL_W, CELL_H, 0xFFFFFF, false, true);
        if (statusFailed()) thumbFail("thumbnail");
    };
    auto runPeer = [&] {
        VipsImage* out = nullptr;
        if (vips_thumbnail_image(in, &out, CELL_W, "height", CELL_H, nullptr)) thumbFail("vips_thumbnail_image");
        std::size_t size = 0;
        void* bytes = vips_image_write_to_memory(out, &size);
        if (!bytes) thumbFail("vips_image_write_to_memory");
        theirs.assign(static_cast<u8*>(bytes), static_cast<u8*>(bytes) + size);
        g_free(bytes);
        g_object_unref(out);
    };
    runOurs();
    runPeer();
    if (ours->placement() != QRect(0, 0, CELL_W, CELL_H) || theirs.size() != std::size_t(CELL_W) * CELL_H * bands) {
        std::fprintf(stderr, "thumbnail sizes differ\n");
        std::abort();
    }
    // Colour bytes, R, G, B from both sides.
    std::vector<u8> mine, peer;
    for (int y = 0; y < CELL_H; ++y) {
        for (int x = 0; x < CELL_W; ++x) {
            const QRgb p = ours->image().pixel(x, y);
            mine.insert(mine.end(), {u8(qRed(p)), u8(qGreen(p)), u8(qBlue(p))});
            const u8* q = &theirs[(std::size_t(y) * CELL_W + x) * bands];
            peer.insert(peer.end(), {q[0], q[1], q[2]});
        }
    }
    compareBytes(state, mine, peer.data(), mine.size());

    // Processor time of each side beside the wall-clock time (a loaded
    // machine stretches the wall-clock time of libvips' worker hand-offs).
    std::vector<double> ours_cpu, peer_cpu;
    auto cpuOf = [](std::vector<double>& into, auto& run) {
        return [&into, &run] {
            const double a = thumbCpuSeconds();
            run();
            into.push_back(thumbCpuSeconds() - a);
        };
    };
    auto oursTimed = cpuOf(ours_cpu, runOurs);
    auto peerTimed = cpuOf(peer_cpu, runPeer);
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(7), [](bool) {}, oursTimed, peerTimed);
    report(state, t, "vips", double(W) * THUMB_ROWS);
    state.counters["glimmora_cpu_ms"] = median(ours_cpu) * 1e3;
    state.counters["vips_cpu_ms"] = median(peer_cpu) * 1e3;
    g_object_unref(in);
}

[[maybe_unused]] const bool registered = [] {
    for (DataSet d : DATA_SETS) {
        registerComparison(std::string("Thumbnail/4096x3072_to_128x96/") + dataSetName(d), BM_ThumbnailCell, d);
    }
    return true;
}();

}  // namespace
