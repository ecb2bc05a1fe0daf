// A picture file created and committed from a store, one thread: a 4096 x
// 3072 ARGB picture made from an in-memory store of its pixels (the store
// form of the creation: both pixel stores written into the file, the object
// store, the thumbnail, the first snapshot, every part committed and the
// file moved to its path), against writing the same colour bytes to a file
// and syncing it (the floor: what any durable copy of the pixels costs).
// The format keeps the colour bytes twice (the full store, and the current
// store in the file, which its commit fills by copying the full store's data
// area), so a second floor writes them twice into one file and syncs it: the
// least the format's bytes cost. Both ratios are printed: "ratio" against the
// one copy, "format_ratio" against the format's two (the target is judged on
// the format's bytes).
//
// Outputs are compared first: the file's full store read back against the
// picture's colour bytes ("differ", "max_diff"; alpha is not kept and reads
// back opaque). Photograph-like pixels and random bytes. The files go to
// $GLIMMORA_BENCH_DIR (default: the system's temporary folder) and are
// deleted.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/vl_raster_file.h"

namespace {

using namespace benchpics;

constexpr int PW = 4096, PH = 3072, B = 4;

void deleteStore(PIX_STORE* store) {
    store->freeData();
    delete store;
}

void createFromStoreVsWriteAndSync(benchmark::State& state, DataSet set) {
    (void)benchSession();
    // The photograph-like picture (opaque) or random bytes.
    const std::vector<u8>& whole = set == RANDOM ? sourcePicture(RANDOM).argb : opaqueDestination().argb;
    std::vector<u8> argb(whole.begin(), whole.begin() + std::ptrdiff_t(PW) * PH * B);
    std::unique_ptr<PIX_STORE, void (*)(PIX_STORE*)> source(FAST_RASTER::make("bench"), deleteStore);
    source->createBlank(PW, PH, RGBA8, 128, 128, 0);
    source->putPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(argb.data()), FALSE);
    if (benchFailed("source")) return;
    const std::string path = benchFilesFolder() + "glimmora-picture-file-bench.vtl";
    const std::string floor_path = benchFilesFolder() + "glimmora-picture-file-bench.colour";
    std::filesystem::remove(path);
    std::unique_ptr<PICTURE> picture;
    VL_PATH p(path.c_str());
    const auto create = [&] {
        picture = std::make_unique<PICTURE>(&p, 0.0);
        picture->_create(PW, PH, RGBA8, 72.0f, nullptr, source.get(), nullptr);
    };

    // Outputs first: the full store read back from the file is the picture.
    create();
    if (benchFailed("create")) return;
    picture.reset();
    std::vector<u8> read(argb.size());
    {
        VL_RASTER_FILE full(&p);
        full.setFileId(PICTURE_FULL_STORE_ID);
        full.open(TRUE);
        full.copyToPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(read.data()), TRUE);
        full.close(TRUE);
        if (benchFailed("read back")) return;
    }
    std::vector<u8> expected = argb;
    for (std::size_t i = 0; i < expected.size(); i += B) expected[i] = 255;
    compareBytes(state, expected, read.data(), read.size());
    std::filesystem::remove(path);

    // The floor writes the colour bytes, as the file keeps them.
    std::vector<u8> colour(std::size_t(PW) * PH * (B - 1));
    for (std::size_t i = 0, j = 0; i < argb.size(); i += B, j += B - 1) std::memcpy(&colour[j], &argb[i + 1], B - 1);
    SideBySide t, twice;
    const auto restore = [&](bool) {
        picture.reset();
        std::filesystem::remove(path);
        std::filesystem::remove(floor_path);
        benchFailed("close");
    };
    for (auto _ : state) {
        t = interleave(rounds(5), restore, [&] { create(); },
                       [&] { writeAndSync(floor_path, colour.data(), colour.size()); });
        twice = interleave(rounds(5), restore, [&] { create(); },
                           [&] { writeAndSync(floor_path, colour.data(), colour.size(), 2); });
    }
    benchFailed("create");
    report(state, t, "write_fsync", double(PW) * PH);
    // The format's floor: the colour bytes twice.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < twice.ours.size() && i < twice.peer.size(); ++i)
        ratios.push_back(twice.peer[i] / twice.ours[i]);
    state.counters["format_floor_ms"] = median(twice.peer) * 1e3;
    state.counters["format_glimmora_ms"] = median(twice.ours) * 1e3;
    state.counters["format_ratio"] = median(ratios);
    picture.reset();
    std::filesystem::remove(path);
    std::filesystem::remove(floor_path);
}

const bool registered = [] {
    for (DataSet set : {LAYER, RANDOM}) {
        registerComparison(std::string("PictureCreateFromStoreVsWriteFsync/") + (set == RANDOM ? "random" : "photograph"),
                           createFromStoreVsWriteAndSync, set);
    }
    return true;
}();

}  // namespace
