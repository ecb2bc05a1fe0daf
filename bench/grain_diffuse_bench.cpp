// Photo Grain and Diffuse over the whole 6000 x 4000 picture
// (PICTURE::applyEffect, the whole-area road; the display store a
// FAST_RASTER of 128 x 128 tiles, pages in memory), on the opaque
// photograph and on the cut-out layer, one thread on both sides (both
// effects are one-threaded), against ImageMagick 6 in a process of its own
// (bench/peers/magick_grain_diffuse_peer.cpp, which times its operation
// alone; the picture is handed to it as a file read outside the timing):
//  - Diffuse at distance 3 (size 7, blocks of 1, normal mode) against
//    SpreadImage at radius 3 with nearest-neighbour interpolation. Outputs
//    are checked by their own rule first: "moved" is the share of pixels
//    whose bytes changed; "in_reach" the share of sampled opaque output
//    pixels equal to an input pixel at most 3 away in each direction (both
//    sides should give 1).
//  - Photo Grain (grain 3, 8 levels) against posterize to 8 levels with
//    Floyd-Steinberg dithering (RemapImage onto the 512 colours of the
//    levels). Checked by their own rules first on the opaque pixels:
//    "on_levels" the share of colour values on the side's levels (ours:
//    multiples of the step 31, or 255; theirs: trunc(j x 255 / 7)), and
//    "mean_shift" the mean over the three channels of |mean out - mean in|
//    (a dither keeps the means).
// The figures are medians of interleaved rounds; "ratio" is ImageMagick's
// time over ours. Run each comparison in a process of its own
// (--benchmark_filter): after an earlier comparison's 6000 x 4000 store
// the next one's measured up to three times slower, its time going to page
// faults on the stores' page files.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/area/diffuse.h"
#include "engine/effects/area/photo_grain.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

extern char** environ;

namespace {

using namespace benchpics;

constexpr int GD_RADIUS = 3;
constexpr int GD_GRAIN = 3, GD_LEVELS = 8;

std::vector<u8> gdPicture(DataSet set) { return set == OPAQUE ? lensPicture(OPAQUE) : mirroredCutoutPicture(); }

// The peer run once: its printed seconds (negative when it failed).
double runPeer(const std::string& op, const std::string& in, int amount, const std::string& out = "") {
    std::vector<std::string> command = {GLIMMORA_MAGICK_GRAIN_DIFFUSE_PEER, op, in, std::to_string(PW),
                                        std::to_string(PH), std::to_string(amount)};
    if (!out.empty()) command.push_back(out);
    std::vector<char*> argv;
    for (std::string& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[128];
        ssize_t n = 0;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    double seconds = -1;
    return std::sscanf(text.c_str(), "%lf", &seconds) == 1 ? seconds : -1;
}

// The picture in a scratch file for the peer (removed with the object).
struct PeerFile {
    std::string path;
    explicit PeerFile(const std::vector<u8>& argb, const std::string& name) {
        path = (std::filesystem::temp_directory_path() /
                ("glimmora_gd_" + std::to_string(::getpid()) + "_" + name + ".argb"))
                   .string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(argb.data()), static_cast<std::streamsize>(argb.size()));
    }
    ~PeerFile() { std::remove(path.c_str()); }
    std::vector<u8> read() const {
        std::vector<u8> bytes(PICTURE_PIXELS * 4);
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }
};

// The share of sampled opaque output pixels equal to an input pixel at most
// GD_RADIUS away in each direction.
double inReach(const std::vector<u8>& in, const std::vector<u8>& out) {
    std::size_t sampled = 0, found = 0;
    for (int y = 0; y < PH; y += 7)
        for (int x = (y / 7) % 5; x < PW; x += 5) {
            const u8* o = &out[(std::size_t(y) * PW + x) * 4];
            if (o[0] != 255) continue;
            ++sampled;
            bool hit = false;
            for (int dy = -GD_RADIUS; dy <= GD_RADIUS && !hit; ++dy)
                for (int dx = -GD_RADIUS; dx <= GD_RADIUS && !hit; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= PW || sy >= PH) continue;
                    hit = std::memcmp(&in[(std::size_t(sy) * PW + sx) * 4], o, 4) == 0;
                }
            found += hit;
        }
    return sampled ? double(found) / double(sampled) : 0;
}

double movedShare(const std::vector<u8>& in, const std::vector<u8>& out) {
    std::size_t moved = 0;
    for (std::size_t i = 0; i < PICTURE_PIXELS; ++i) moved += std::memcmp(&in[i * 4], &out[i * 4], 4) != 0;
    return double(moved) / double(PICTURE_PIXELS);
}

// The share of opaque colour values on the levels, and the mean shift of
// the three channels.
void levelCounters(benchmark::State& state, const std::string& side, const std::vector<u8>& in,
                   const std::vector<u8>& out, bool ours) {
    std::size_t values = 0, on = 0;
    double sum_in[3] = {}, sum_out[3] = {};
    const int step = 255 / GD_LEVELS;
    for (std::size_t i = 0; i < PICTURE_PIXELS; ++i) {
        if (in[i * 4] != 255) continue;
        for (int k = 0; k < 3; ++k) {
            const int v = out[i * 4 + 1 + k];
            ++values;
            if (ours) {
                on += v == 255 || v % step == 0;
            } else {
                bool level = false;
                for (int j = 0; j < GD_LEVELS && !level; ++j) level = v == j * 255 / (GD_LEVELS - 1);
                on += level;
            }
            sum_in[k] += in[i * 4 + 1 + k];
            sum_out[k] += v;
        }
    }
    const double n = double(values) / 3.0;
    double shift = 0;
    for (int k = 0; k < 3; ++k) shift += std::fabs(sum_out[k] - sum_in[k]) / std::max(n, 1.0);
    state.counters[side + "_on_levels"] = values ? double(on) / double(values) : 0;
    state.counters[side + "_mean_shift"] = shift / 3.0;
}

enum class GdEffect { DIFFUSE, GRAIN };

void versusMagick(benchmark::State& state, DataSet set, GdEffect which) {
    benchSession();
    VipsPinnedThreads pinned(1);
    state.counters["threads"] = 1;
    const std::vector<u8> argb = gdPicture(set);
    const BBOX all(0, 0, PW - 1, PH - 1);
    FastStore display = fastStore(argb);
    vipsEffectCheck(!statusFailed(), "glimmora store");
    auto pic = std::make_unique<PICTURE>(PW, PH);
    pic->setDisplayStore(display.get());
    DIFFUSE_EFFECT diffuse;
    diffuse.setSize(2 * GD_RADIUS + 1);
    PHOTOGRAIN_EFFECT grain;
    grain.setGrainSize(GD_GRAIN);
    grain.setLevels(GD_LEVELS);
    EFFECT* effect = which == GdEffect::DIFFUSE ? static_cast<EFFECT*>(&diffuse) : static_cast<EFFECT*>(&grain);
    FILL_INTERP fill;
    const std::string op = which == GdEffect::DIFFUSE ? "spread" : "posterize";
    const int amount = which == GdEffect::DIFFUSE ? GD_RADIUS : GD_LEVELS;
    const PeerFile input(argb, set == OPAQUE ? "opaque" : "cutout");

    auto restore = [&] {
        display->putPixelBuffer(RGBA8, all, const_cast<char*>(reinterpret_cast<const char*>(argb.data())), FALSE);
        display->commit();
    };
    auto ours = [&] {
        // Every round draws the same sequence.
        effect->setRandomState(0);
        pic->applyEffect(&fill, nullptr, FALSE, 0, effect, 1.0f, 0, 0, nullptr);
    };

    // Outputs first, each by its own rule.
    restore();
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    {
        std::vector<u8> got(argb.size());
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(got.data()), TRUE);
        const PeerFile output(argb, "out");
        vipsEffectCheck(runPeer(op, input.path, amount, output.path) >= 0, "the ImageMagick peer");
        const std::vector<u8> theirs = output.read();
        if (which == GdEffect::DIFFUSE) {
            state.counters["glimmora_moved"] = movedShare(argb, got);
            state.counters["magick_moved"] = movedShare(argb, theirs);
            state.counters["glimmora_in_reach"] = inReach(argb, got);
            state.counters["magick_in_reach"] = inReach(argb, theirs);
        } else {
            levelCounters(state, "glimmora", argb, got, true);
            levelCounters(state, "magick", argb, theirs, false);
        }
    }
    SideBySide t;
    for (auto _ : state) {
        t = SideBySide{};
        const int count = rounds(5);
        for (int r = 0; r < count; ++r) {
            const auto timeOurs = [&] {
                restore();
                const auto a = std::chrono::steady_clock::now();
                ours();
                benchmark::ClobberMemory();
                t.ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
            };
            const auto timePeer = [&] {
                const double seconds = runPeer(op, input.path, amount);
                vipsEffectCheck(seconds >= 0, "the ImageMagick peer");
                t.peer.push_back(seconds);
            };
            if (r % 2 == 0) {
                timeOurs();
                timePeer();
            } else {
                timePeer();
                timeOurs();
            }
        }
    }
    report(state, t, "magick", double(PW) * PH);
    pic->setDisplayStore(nullptr);
    pic.reset();
}

const bool grainDiffuseRegistered = [] {
    for (const DataSet set : {OPAQUE, LAYER}) {
        const std::string data = set == OPAQUE ? "opaque" : "cutout";
        registerComparison("ApplyEffectDiffuseVsMagickSpread/" + data + "/one_thread", versusMagick, set,
                           GdEffect::DIFFUSE);
        registerComparison("ApplyEffectPhotoGrainVsMagickPosterize/" + data + "/one_thread", versusMagick, set,
                           GdEffect::GRAIN);
    }
    return true;
}();

}  // namespace
