// The Lens Library page over a folder of 500 lens library files, and the
// Animation Library page on a library of 500 frames, each beside the floor
// of the engine's own reads.
//
// The files: one operation-list file exported from a 320 x 240 picture of
// smooth photographic colour holding a lens (its thumbnail the picture's),
// copied under 500 names. Ours: CLensLibraryPage opened on the folder
// (showModeless, the first row of four cells filled inside the opening, the
// rest in turns of the event loop): the time to the first row painted, to
// all 500, and the longest turn the event loop was held. The
// floor: the same 500 files opened through the object-file layer
// (OP_LIST_FILE::openChecked), their thumbnails' pixels read and the files closed,
// which no page can beat. Goal: the first row within 100 ms, the whole
// strip within 2x of the floor; the ratio printed is ours over the floor.
// The Animation Library page alike: a picture of the same colour with a lens
// and 500 snapshots saved as one library (501 records with the working
// version), the page opened on its folder (the first row inside the
// opening, the rest in turns of the event loop) until the strip painted, beside
// the floor of reading the 500 snapshot thumbnails through the object-file
// layer alone (ANIM_LIBRARY_FILE acquired for browsing).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dialogs/libraries/animation_library_page.h"
#include "app/dialogs/libraries/lens_library_page.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/anim_library_file.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr int LL_COUNT = 500;
constexpr int LL_W = 320;
constexpr int LL_H = 240;

double llMs(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Smooth colour: low waves in each channel, opaque.
std::vector<std::uint8_t> llPhoto() {
    std::vector<std::uint8_t> out(std::size_t(LL_W) * LL_H * 4);
    for (int y = 0; y < LL_H; ++y)
        for (int x = 0; x < LL_W; ++x) {
            std::uint8_t* p = &out[(std::size_t(y) * LL_W + x) * 4];
            p[0] = 255;
            p[1] = std::uint8_t(128 + 100 * (x % 160 - 80) / 80);
            p[2] = std::uint8_t(40 + (y * 180) / LL_H);
            p[3] = std::uint8_t(90 + ((x + y) % 120));
        }
    return out;
}

// The thumbnail's pixels read as ARGB (what any shown thumbnail needs).
bool llReadPixels(PIX_STORE* store) {
    if (!store) return false;
    std::uint32_t w = 0, h = 0;
    store->viewSize(&w, &h);
    if (!w || !h) return false;
    std::vector<char> bytes(std::size_t(w) * h * 4);
    store->copyToPixelBuffer(RGBA8, BBOX(0, 0, std::int32_t(w) - 1, std::int32_t(h) - 1), bytes.data(), FALSE);
    return !statusFailed();
}

bool llMakeFolder(const std::string& folder) {
    ENGINE_ROUTINE;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string picture_path = folder + "../lens-bench-picture";
    std::filesystem::remove(picture_path);
    VL_PATH path(picture_path.c_str());
    PICTURE picture(&path, 0.0);
    picture.create(LL_W, LL_H, RGBA8, 72.0f, nullptr);
    std::vector<std::uint8_t> pixels = llPhoto();
    BBOX whole(0, 0, LL_W - 1, LL_H - 1);
    if (!statusFailed()) picture.viewCurrentStore()->writeBuffer(reinterpret_cast<char*>(pixels.data()), whole, PIX_STORE::WRITE_WHOLE);
    LENS* lens = nullptr;
    if (!statusFailed())
        picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(20, 20), LONG_POINT(200, 150)), "bench"), &lens);
    NEGATIVE_OP negative;
    if (lens && !statusFailed()) lens->addOp(&negative, nullptr, nullptr, &picture);
    if (!statusFailed()) picture.softCommit();
    const std::string first = folder + "lens000.kmd";
    VL_PATH out(first.c_str());
    out.setCompressionMode(2);
    if (!statusFailed()) picture.exportOpListFile(&out);
    if (statusFailed()) return false;
    picture.close(FALSE);
    for (int i = 1; i < LL_COUNT; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "lens%03d.kmd", i);
        std::filesystem::copy_file(first, folder + name);
    }
    return !statusFailed();
}

double llFloor(const std::string& folder, int* read) {
    ENGINE_ROUTINE;
    const auto t0 = std::chrono::steady_clock::now();
    *read = 0;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        VL_PATH path(name.c_str());
        OP_LIST_FILE file(&path);
        file.openChecked(TRUE);
        PIX_STORE* thumbnail = nullptr;
        if (!statusFailed()) file.viewThumbNail(&thumbnail);
        if (llReadPixels(thumbnail)) ++*read;
        file.close(TRUE);
        if (statusFailed()) clearError();
    }
    return llMs(t0, std::chrono::steady_clock::now());
}

void BM_LensLibraryPageOf500_vs_ObjectFileFloor(benchmark::State& state) {
    SESSION& session = benchSession();
    registerLibraryParts();
    registerLibraryFiles();
    benchQtApplication();
    const std::string folder =
        (std::filesystem::temp_directory_path() / "glimmora-bench-lens-library" / "libraries/").string();
    if (!llMakeFolder(folder)) {
        state.SkipWithError("the library files could not be made");
        return;
    }
    const std::string saved = session.lens_lib_dir;
    session.lens_lib_dir = folder;
    double ours = 0, floor = 0, first_row = 0, block = 0;
    int shown = 0, read = 0;
    for (auto _ : state) {
        floor = llFloor(folder, &read);
        const auto t0 = std::chrono::steady_clock::now();
        app::dialogs::libraries::CLensLibraryPage page;
        page.showModeless();
        (void)page.strip().paint();
        const auto t_first = std::chrono::steady_clock::now();
        first_row = llMs(t0, t_first);
        block = first_row;
        // The rest comes in turns of the event loop: the longest turn timed.
        while (page.IsFilling()) {
            const auto a = std::chrono::steady_clock::now();
            QApplication::processEvents();
            block = std::max(block, llMs(a, std::chrono::steady_clock::now()));
        }
        (void)page.strip().paint();
        ours = llMs(t0, std::chrono::steady_clock::now());
        shown = page.strip().GetCount();
    }
    session.lens_lib_dir = saved;
    if (shown != LL_COUNT || read != LL_COUNT) {
        std::printf("lens library page: shown %d, read %d\n", shown, read);
        state.SkipWithError("outputs differ: not every file shown and read");
        return;
    }
    state.counters["first_row_ms"] = first_row;
    state.counters["all_ms"] = ours;
    state.counters["longest_block_ms"] = block;
    state.counters["floor_ms"] = floor;
    state.counters["ours_over_floor"] = floor > 0 ? ours / floor : 0;
    std::printf("lens library page, 500 files: first row %.1f ms (goal 100), all %.1f ms, floor %.1f ms, "
                "ours/floor %.2f (goal 2), longest block %.1f ms\n",
                first_row, ours, floor, floor > 0 ? ours / floor : 0, block);
}


bool llMakeAnimation(const std::string& folder) {
    ENGINE_ROUTINE;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string library_path = folder + "frames.kmb";
    VL_PATH path(library_path.c_str());
    PICTURE picture(&path, 0.0);
    picture.create(LL_W, LL_H, RGBA8, 72.0f, nullptr);
    std::vector<std::uint8_t> pixels = llPhoto();
    BBOX whole(0, 0, LL_W - 1, LL_H - 1);
    if (!statusFailed()) picture.viewCurrentStore()->writeBuffer(reinterpret_cast<char*>(pixels.data()), whole, PIX_STORE::WRITE_WHOLE);
    LENS* lens = nullptr;
    if (!statusFailed())
        picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(20, 20), LONG_POINT(200, 150)), "bench"), &lens);
    if (!statusFailed()) picture.softCommit();
    for (int i = 0; i < LL_COUNT && !statusFailed(); ++i) {
        picture.revertToCurrent(TRUE);
        char name[16];
        std::snprintf(name, sizeof name, "F%d", i);
        picture.snapshot(name);
    }
    if (statusFailed()) return false;
    picture.close(FALSE);
    return !statusFailed();
}

double llAnimationFloor(const std::string& path_text, int* read) {
    ENGINE_ROUTINE;
    const auto t0 = std::chrono::steady_clock::now();
    *read = 0;
    VL_PATH path(path_text.c_str());
    ANIM_LIBRARY_FILE file(&path);
    file.acquire(TRUE);
    SNAPSHOT_LIST* list = nullptr;
    if (!statusFailed()) file.viewSnapshots(&list);
    std::vector<SNAPSHOT*> records;
    if (list) {
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found))
            if (auto* snapshot = dynamic_cast<SNAPSHOT*>(member)) records.push_back(snapshot);
    }
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        if (llReadPixels(dynamic_cast<PIX_STORE*>(records[i]->viewThumbnail()))) ++*read;
    }
    file.release(TRUE);
    if (statusFailed()) clearError();
    return llMs(t0, std::chrono::steady_clock::now());
}

void BM_AnimationLibraryPageOf500_vs_ObjectFileFloor(benchmark::State& state) {
    SESSION& session = benchSession();
    registerLibraryParts();
    registerLibraryFiles();
    benchQtApplication();
    const std::string folder =
        (std::filesystem::temp_directory_path() / "glimmora-bench-animation-library" / "libraries/").string();
    if (!llMakeAnimation(folder)) {
        state.SkipWithError("the animation library could not be made");
        return;
    }
    const std::string saved = session.animation_lib_dir;
    session.animation_lib_dir = folder;
    double ours = 0, floor = 0, first_row = 0, block = 0;
    int shown = 0, read = 0;
    for (auto _ : state) {
        floor = llAnimationFloor(folder + "frames.kmb", &read);
        const auto t0 = std::chrono::steady_clock::now();
        app::dialogs::libraries::CImportSnapshotDlg page;
        page.showModeless();
        (void)page.strip().paint();
        first_row = llMs(t0, std::chrono::steady_clock::now());
        block = first_row;
        while (page.IsFilling()) {
            const auto a = std::chrono::steady_clock::now();
            QApplication::processEvents();
            block = std::max(block, llMs(a, std::chrono::steady_clock::now()));
        }
        (void)page.strip().paint();
        ours = llMs(t0, std::chrono::steady_clock::now());
        shown = page.strip().GetCount();
    }
    session.animation_lib_dir = saved;
    if (shown != LL_COUNT || read != LL_COUNT) {
        std::printf("animation library page: shown %d, read %d\n", shown, read);
        state.SkipWithError("outputs differ: not every frame shown and read");
        return;
    }
    state.counters["first_row_ms"] = first_row;
    state.counters["all_ms"] = ours;
    state.counters["longest_block_ms"] = block;
    state.counters["floor_ms"] = floor;
    state.counters["ours_over_floor"] = floor > 0 ? ours / floor : 0;
    std::printf("animation library page, 500 frames: first row %.1f ms (goal 100), all %.1f ms, floor %.1f ms, "
                "ours/floor %.2f (goal 2), longest block %.1f ms (goal 50)\n",
                first_row, ours, floor, floor > 0 ? ours / floor : 0, block);
}

}  // namespace

BENCHMARK(BM_AnimationLibraryPageOf500_vs_ObjectFileFloor)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LensLibraryPageOf500_vs_ObjectFileFloor)->Iterations(3)->Unit(benchmark::kMillisecond);
