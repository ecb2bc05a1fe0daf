// Snapshots of a picture on its own file, one thread, 4096 x 3072 ARGB,
// photograph-like pixels and random bytes.
//
// A snapshot taken after an edit of 1% of the tiles (spread over the
// picture) was saved, against the floor: the edited tiles' bytes written to
// a new file and synced. Each round's edit and save are made outside the
// timed region; every round names a new snapshot. Outputs first: the
// snapshot adds one record in front of "Current" and one checkpoint, and the
// file is left committed.
//
// Printed beside: a shift to the first snapshot and back to the newest
// version (the snapshot store made from the version's tree, then let go),
// as shift_ms and shift_back_ms.
//
// The files go to $GLIMMORA_BENCH_DIR (default: the system's temporary
// folder) and are deleted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

constexpr int PW = 4096, PH = 3072, B = 4;
const BBOX WHOLE(0, 0, PW - 1, PH - 1);

void deleteStore(PIX_STORE* store) {
    store->freeData();
    delete store;
}
using StoreHolder = std::unique_ptr<PIX_STORE, void (*)(PIX_STORE*)>;

std::vector<u8> pictureBytes(DataSet set) {
    const std::vector<u8>& whole = set == RANDOM ? sourcePicture(RANDOM).argb : opaqueDestination().argb;
    return std::vector<u8>(whole.begin(), whole.begin() + std::ptrdiff_t(PW) * PH * B);
}

StoreHolder storeOf(std::vector<u8>& argb) {
    StoreHolder store(FAST_RASTER::make("bench"), deleteStore);
    store->createBlank(PW, PH, RGBA8, 128, 128, 0);
    store->putPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(argb.data()), FALSE);
    return store;
}

// Every 100th tile of the store, spread over the picture.
std::vector<BBOX> tileBoxes(PIX_STORE* store, int every) {
    std::uint32_t tw = 0, th = 0;
    store->viewTileSize(&tw, &th);
    std::vector<BBOX> boxes;
    const int columns = (PW + int(tw) - 1) / int(tw), rows = (PH + int(th) - 1) / int(th);
    for (int k = 0; k < columns * rows; k += every) {
        const int left = (k % columns) * int(tw), top = (k / columns) * int(th);
        boxes.emplace_back(top, left, std::min(PW, left + int(tw)) - 1, std::min(PH, top + int(th)) - 1);
    }
    return boxes;
}

// The boxes of the current store written with the other picture's pixels;
// answers the bytes written, tile after tile.
std::vector<u8> edit(PICTURE& picture, const std::vector<BBOX>& boxes, const std::vector<u8>& other) {
    PIX_STORE* current = picture.viewCurrentStore();
    std::vector<u8> all, bytes;
    for (const BBOX& box : boxes) {
        bytes.clear();
        for (int y = box.viewTop(); y <= box.viewBottom(); ++y) {
            const u8* row = other.data() + (std::size_t(y) * PW + std::size_t(box.viewLeft())) * B;
            bytes.insert(bytes.end(), row, row + std::size_t(box.viewWidth()) * B);
        }
        current->putPixelBuffer(RGBA8, box, reinterpret_cast<char*>(bytes.data()), FALSE);
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

std::int32_t recordCount(PICTURE& picture) {
    SNAPSHOT_LIST* list = picture.viewPictureRoot() ? picture.viewPictureRoot()->viewSnapshotList() : nullptr;
    return list ? list->viewCount() : -1;
}

// The name of the n-th snapshot ("S0", "S1" ...).
std::string snapshotName(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "S%d", n);
    return name;
}

double secondsOf(const std::function<void()>& fn) {
    const auto a = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

void snapshotVsWriteFsync(benchmark::State& state, DataSet set) {
    (void)benchSession();
    std::vector<u8> argb = pictureBytes(set);
    std::vector<u8> other = pictureBytes(set == RANDOM ? LAYER : RANDOM);
    const std::string folder = benchFilesFolder();
    const std::string path = folder + "glimmora-snapshot-bench.vtl";
    const std::string floor_path = folder + "glimmora-snapshot-bench.floor";
    std::filesystem::remove(path);
    std::filesystem::remove(floor_path);
    {
        StoreHolder source = storeOf(argb);
        VL_PATH p(path.c_str());
        PICTURE picture(&p, 0.0);
        picture._create(PW, PH, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        if (benchFailed("create")) return;
        const std::vector<BBOX> share = tileBoxes(picture.viewCurrentStore(), 100);
        int made = 0;
        std::vector<u8> written;
        auto prepare = [&] {
            written = edit(picture, share, made % 2 ? argb : other);
            picture.revertToCurrent(TRUE);
            benchFailed("save");
        };

        // Outputs first: one record in front of "Current", one checkpoint,
        // nothing left uncommitted.
        prepare();
        const std::int32_t records = recordCount(picture);
        picture.snapshot(snapshotName(made++).c_str());
        if (benchFailed("snapshot")) return;
        Boolean modified = TRUE;
        picture.viewStore()->isModified(&modified);
        SNAPSHOT* last = nullptr;
        picture.viewCurrentSnapshot(&last);
        state.counters["records_added"] = recordCount(picture) - records;
        state.counters["current_stays_last"] = last && last->viewName() == "Current" ? 1 : 0;
        state.counters["left_modified"] = modified ? 1 : 0;
        state.counters["tiles_edited"] = double(share.size());

        SideBySide t;
        for (auto _ : state) {
            t = interleave(
                rounds(7),
                [&](bool ours) {
                    if (ours) prepare();
                    else std::filesystem::remove(floor_path);
                },
                [&] { picture.snapshot(snapshotName(made++).c_str()); },
                [&] { writeAndSync(floor_path, written.data(), written.size()); });
        }
        benchFailed("snapshot");
        report(state, t, "write_fsync");

        // A shift to the first snapshot and back.
        state.counters["shift_ms"] = 1e3 * secondsOf([&] { picture.shiftToSnapshot("S0", FALSE); });
        benchFailed("shift");
        state.counters["shift_back_ms"] = 1e3 * secondsOf([&] { picture.shiftToLatestSnapshot(FALSE); });
        benchFailed("shift back");
        picture.close(FALSE);
        benchFailed("close");
    }
    std::filesystem::remove(path);
    std::filesystem::remove(floor_path);
}

const bool registered = [] {
    for (DataSet set : {LAYER, RANDOM}) {
        const std::string name = set == RANDOM ? "random" : "photograph";
        registerComparison("PictureSnapshotVsWriteFsync/" + name, snapshotVsWriteFsync, set);
    }
    return true;
}();

}  // namespace
