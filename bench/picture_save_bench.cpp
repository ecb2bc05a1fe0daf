// Save As and undo of a picture on its own file, one thread, 4096 x 3072
// ARGB, photograph-like pixels and random bytes.
//
// Save As: the open picture saved under a new name (its file copied beside
// the target, synced, moved over it, the picture re-pointed, the thumbnail
// redrawn, the headers synced), against the floor: the same bytes written
// to a new file, synced and renamed into place. Outputs first: the saved
// file's full store read back against the picture's colour bytes, and the
// saved file's bytes against those the floor writes. The targets are
// removed before each round, outside the timed region.
//
// Undo: an edit of 1% of the tiles (spread over the picture) undone,
// against 1% of the time an edit of every tile takes to undo (the
// "undo_all_x0.01" side: each round's full undo scaled by the tiles edited).
// Outputs first: the undone pixels equal those before the edit, for both
// edits. Each round's edit (after a soft commit) is made outside the timed
// region. The session is a session of its own with five undo levels.
// Undo costs a fixed part besides the part that grows with the tiles (the
// outlines and selections put back, the tree's users told); an undo of an
// edit of one tile stands for it ("undo_one_tile_ms"), and
// "ratio_above_one_tile" compares what each side spends above it (the full
// undo's share scaled as before): how the tiles' part scales. The same
// rounds time the 1% undo once more beside those small edits
// ("undo_share_warm_ms"): beside full edits it starts with cold caches.
// "undo_all_per_tile_us": the full undo's time above the one-tile undo, per
// further tile (the full undo steps every tile's page).
//
// The files go to $GLIMMORA_BENCH_DIR (default: the system's temporary
// folder) and are deleted.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/vl_raster_file.h"

namespace {

using namespace benchpics;

constexpr int PW = 4096, PH = 3072, B = 4;
const BBOX WHOLE(0, 0, PW - 1, PH - 1);

void deleteStore(PIX_STORE* store) {
    store->freeData();
    delete store;
}
using StoreHolder = std::unique_ptr<PIX_STORE, void (*)(PIX_STORE*)>;

// The first PW x PH pixels of the data set's picture, as a store.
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

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes to a new file beside path, synced, renamed onto path.
void writeSyncRename(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".new";
    writeAndSync(temporary, bytes.data(), bytes.size());
    std::rename(temporary.c_str(), path.c_str());
}

// The colour bytes of the full store of the picture file at path, as ARGB.
std::vector<u8> fullStoreOf(const std::string& path) {
    std::vector<u8> read(std::size_t(PW) * PH * B);
    VL_PATH p(path.c_str());
    VL_RASTER_FILE full(&p);
    full.setFileId(PICTURE_FULL_STORE_ID);
    full.open(TRUE);
    full.copyToPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(read.data()), TRUE);
    full.close(TRUE);
    return read;
}

void saveAsVsWriteSyncRename(benchmark::State& state, DataSet set) {
    (void)benchSession();
    std::vector<u8> argb = pictureBytes(set);
    StoreHolder source = storeOf(argb);
    if (benchFailed("source")) return;
    const std::string folder = benchFilesFolder();
    const std::string made = folder + "glimmora-save-bench-made.vtl";
    const std::string targets[2] = {folder + "glimmora-save-bench-a.vtl", folder + "glimmora-save-bench-b.vtl"};
    const std::string floor_path = folder + "glimmora-save-bench.floor";
    const auto removeAll = [&] {
        for (const std::string& p : {made, targets[0], targets[1], floor_path, floor_path + ".new"})
            std::filesystem::remove(p);
    };
    removeAll();
    VL_PATH made_path(made.c_str());
    auto picture = std::make_unique<PICTURE>(&made_path, 0.0);
    picture->_create(PW, PH, RGBA8, 72.0f, nullptr, source.get(), nullptr);
    if (benchFailed("create")) return;

    // Outputs first: the saved file holds the picture's colour bytes (alpha
    // reads back opaque), and the floor writes the saved file's bytes.
    int next = 0;
    VL_PATH first(targets[next].c_str());
    picture->saveAs(&first, TRUE);
    if (benchFailed("save as")) return;
    next = 1;
    std::vector<u8> expected = argb;
    for (std::size_t i = 0; i < expected.size(); i += B) expected[i] = 255;
    const std::vector<u8> read = fullStoreOf(targets[0]);
    if (benchFailed("read back")) return;
    compareBytes(state, expected, read.data(), read.size());
    const std::string file_bytes = readWhole(targets[0]);
    writeSyncRename(floor_path, file_bytes);
    state.counters["floor_same_bytes"] = readWhole(floor_path) == file_bytes ? 1 : 0;
    state.counters["file_MB"] = double(file_bytes.size()) / 1048576.0;

    SideBySide t;
    for (auto _ : state) {
        t = interleave(
            rounds(5),
            [&](bool ours) {
                std::filesystem::remove(ours ? targets[next] : floor_path);
                benchFailed("restore");
            },
            [&] {
                VL_PATH target(targets[next].c_str());
                picture->saveAs(&target, TRUE);
                next = 1 - next;
            },
            [&] { writeSyncRename(floor_path, file_bytes); });
    }
    benchFailed("save as");
    report(state, t, "write_fsync_rename", double(PW) * PH);
    picture->close(FALSE);
    benchFailed("close");
    picture.reset();
    removeAll();
}

// ---------------------------------------------------------------------------
// Undo

// The share of the tiles an edit touches: every 100th tile, spread over the
// picture (at least one).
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

// The picture's current store edited over the boxes with the pixels of the
// other picture (after a soft commit: the edit is the level undone).
void edit(PICTURE& picture, const std::vector<BBOX>& boxes, const std::vector<u8>& other) {
    picture.softCommit();
    PIX_STORE* current = picture.viewCurrentStore();
    std::vector<u8> bytes;
    for (const BBOX& box : boxes) {
        bytes.clear();
        for (int y = box.viewTop(); y <= box.viewBottom(); ++y) {
            const u8* row = other.data() + (std::size_t(y) * PW + std::size_t(box.viewLeft())) * B;
            bytes.insert(bytes.end(), row, row + std::size_t(box.viewWidth()) * B);
        }
        current->putPixelBuffer(RGBA8, box, reinterpret_cast<char*>(bytes.data()), FALSE);
    }
}

std::vector<u8> currentPixels(PICTURE& picture) {
    std::vector<u8> pixels(std::size_t(PW) * PH * B);
    picture.viewCurrentStore()->copyToPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(pixels.data()), TRUE);
    return pixels;
}

void undoShareVsUndoAll(benchmark::State& state, DataSet set) {
    std::vector<u8> argb = pictureBytes(set);
    const std::vector<u8> other = pictureBytes(set == RANDOM ? LAYER : RANDOM);
    const std::string path = benchFilesFolder() + "glimmora-undo-bench.vtl";
    std::filesystem::remove(path);
    {
        // A session of its own, for its undo levels; the shared one is the
        // engine's host again afterwards.
        const char* argv[] = {"glimmora", "-u", "5"};
        SESSION session(3, argv);
        StoreHolder source = storeOf(argb);
        VL_PATH p(path.c_str());
        PICTURE picture(&p, 0.0);
        picture._create(PW, PH, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        if (benchFailed("create")) return;
        const std::vector<BBOX> all = tileBoxes(picture.viewCurrentStore(), 1);
        const std::vector<BBOX> share = tileBoxes(picture.viewCurrentStore(), 100);
        const double fraction = double(share.size()) / double(all.size());

        // Outputs first: both edits undone give the pixels before them.
        const std::vector<u8> before = currentPixels(picture);
        Boolean done = FALSE;
        // Edits that changed nothing, and undone pixels that differ.
        int unchanged = 0, differ = 0;
        for (const std::vector<BBOX>* boxes : {&share, &all}) {
            edit(picture, *boxes, other);
            if (currentPixels(picture) == before) ++unchanged;
            picture.undo(&done);
            if (benchFailed("undo")) return;
            if (currentPixels(picture) != before) ++differ;
        }
        state.counters["edits_unchanged"] = unchanged;
        state.counters["undone_differ"] = differ;
        state.counters["tiles_edited"] = double(share.size());
        state.counters["tiles_all"] = double(all.size());

        SideBySide t;
        for (auto _ : state) {
            t = interleave(
                rounds(5),
                [&](bool ours) {
                    edit(picture, ours ? share : all, other);
                    benchFailed("edit");
                },
                [&] { picture.undo(&done); }, [&] { picture.undo(&done); });
        }
        benchFailed("undo");
        // The fixed part: an edit of one tile undone, between the same
        // rounds.
        const std::vector<BBOX> one(share.begin(), share.begin() + 1);
        SideBySide empty = interleave(
            rounds(5),
            [&](bool ours) {
                edit(picture, ours ? one : share, other);
                benchFailed("edit");
            },
            [&] { picture.undo(&done); }, [&] { picture.undo(&done); });
        benchFailed("undo");
        const double fixed = median(empty.ours);
        const double above_ours = median(t.ours) - fixed, above_all = (median(t.peer) - fixed) * fraction;
        state.counters["undo_one_tile_ms"] = fixed * 1e3;
        // The 1% undo again, its rounds beside the one-tile edits instead
        // of beside full edits (which leave the processor's caches cold).
        state.counters["undo_share_warm_ms"] = median(empty.peer) * 1e3;
        state.counters["ratio_above_one_tile"] = above_ours > 0 ? above_all / above_ours : 0;
        // What the full undo spends on each tile above the one-tile undo:
        // its share of 1% is what the 1% undo has beside its fixed part.
        state.counters["undo_all_per_tile_us"] =
            all.size() > 1 ? (median(t.peer) - fixed) / double(all.size() - 1) * 1e6 : 0;
        for (double& seconds : t.peer) seconds *= fraction;
        report(state, t, "undo_all_x0.01");
        picture.close(FALSE);
        benchFailed("close");
    }
    std::filesystem::remove(path);
    theSession = &benchSession();
    setEngineHost(theSession);
}

const bool registered = [] {
    for (DataSet set : {LAYER, RANDOM}) {
        const std::string name = set == RANDOM ? "random" : "photograph";
        registerComparison("PictureSaveAsVsWriteFsyncRename/" + name, saveAsVsWriteSyncRename, set);
        registerComparison("PictureUndoOnePercentVsUndoAll/" + name, undoShareVsUndoAll, set);
    }
    return true;
}();

}  // namespace
