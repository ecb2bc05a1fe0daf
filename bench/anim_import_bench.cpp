// Importing an animation library into a picture, one thread: a library of
// 20 frames holding 50 lenses each (a 1024 x 768 picture file whose frames
// are its snapshots), applied to a picture of the same size. Every frame
// takes the previous frame's 50 lenses out, copies the next 50 in, places
// them and takes a snapshot.
//
// The time of each frame is taken between the frame marks the import gives
// its services (one per frame, when the bevel setting is replaced); the
// counters print frame_<k>_ms and the flatness ratio: the mean of the last
// five frames over the mean of the first five (1.0: flat in the frame
// number), for the wall time (commits and syncs included) and the thread's
// processor time. Outputs first: 20 new snapshots, 50 lenses shown.
//
// The files go to $GLIMMORA_BENCH_DIR (default: the system's temporary
// folder) and are deleted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_session.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/op_list_services.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/pixels/color/pix_types.h"

namespace {

constexpr int PW = 1024, PH = 768, FRAMES = 20, LENSES = 50;

using Clock = std::chrono::steady_clock;

// Marks the time of each frame's settings pass.
class FrameClock : public OP_LIST_SERVICES {
public:
    Boolean viewTextLens(LENS*, TEXT_RECORD*) override { return FALSE; }
    void applyText(PICTURE*, LENS*, const std::uint8_t*) override {}
    void replaceSources(PICTURE*, GRAPHIC*, SOURCE_INFO_LIST*) override {}
    void replaceSettings(PICTURE*, OP_LAYER_LIST*, const OP_LIST_REPLACEMENTS&, Boolean) override {
        marks.push_back(Clock::now());
        cpu_marks.push_back(threadCpuMs());
    }
    static double threadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    std::vector<Clock::time_point> marks;
    std::vector<double> cpu_marks;
};

std::int32_t recordCount(PICTURE& picture) {
    SNAPSHOT_LIST* list = picture.viewPictureRoot() ? picture.viewPictureRoot()->viewSnapshotList() : nullptr;
    return list ? list->viewCount() : -1;
}

// The library: frame k holds 50 lenses on a grid, shifted by k pixels.
bool makeLibrary(const std::string& path) {
    VL_PATH p(path.c_str());
    PICTURE library(&p, 0.0);
    library.create(PW, PH, RGBA8, 72.0f, nullptr);
    if (benchFailed("library create")) return false;
    for (int k = 0; k < FRAMES; ++k) {
        // The previous frame's lenses out (read again: a snapshot reloads).
        std::vector<LENS*> lenses;
        OP_LAYER* layer = nullptr;
        library.viewOpLayerAt(0, &layer);
        if (LENS_LIST* list = layer ? layer->viewLensList() : nullptr) {
            list->pushCursor();
            LENS* member = nullptr;
            Boolean found = FALSE;
            for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) lenses.push_back(member);
            list->popCursor();
        }
        for (LENS* lens : lenses) library.removeLens(lens);
        for (int i = 0; i < LENSES; ++i) {
            const int left = (i % 10) * 100 + k, top = (i / 10) * 150 + k;
            LENS* lens = nullptr;
            library.addLens(REGION::create(RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(left + 80, top + 120)),
                                           "bench"),
                            &lens);
            if (benchFailed("lens")) return false;
        }
        library.softCommit();
        library.revertToCurrent(TRUE);
        char name[16];
        std::snprintf(name, sizeof name, "F%d", k);
        library.snapshot(name);
        library.revertToCurrent(TRUE);
        if (benchFailed("library frame")) return false;
    }
    library.close(FALSE);
    return !benchFailed("library close");
}

void animImportPerFrame(benchmark::State& state) {
    (void)benchSession();
    const std::string folder = benchFilesFolder();
    const std::string library_path = folder + "glimmora-anim-library.vtl";
    const std::string target_path = folder + "glimmora-anim-target.vtl";
    std::filesystem::remove(library_path);
    std::filesystem::remove(target_path);
    if (!makeLibrary(library_path)) return;
    std::vector<double> frame_ms, frame_cpu_ms;
    for (auto _ : state) {
        std::filesystem::remove(target_path);
        VL_PATH p(target_path.c_str());
        PICTURE picture(&p, 0.0);
        picture.create(PW, PH, RGBA8, 72.0f, nullptr);
        if (benchFailed("target create")) return;
        FrameClock clock;
        picture.setOpListServices(&clock);
        const std::int32_t records = recordCount(picture);
        OP_LIST_PLACEMENT placement;
        placement.replace_bevels = 1;
        VL_PATH library(library_path.c_str());
        const auto start = Clock::now();
        picture.importAnimationFile(&library, &placement, nullptr, nullptr, nullptr, nullptr, FALSE);
        const auto end = Clock::now();
        const double end_cpu = FrameClock::threadCpuMs();
        if (benchFailed("import")) return;
        picture.setOpListServices(nullptr);
        // Outputs first.
        OP_LAYER* first = nullptr;
        picture.viewOpLayerAt(0, &first);
        state.counters["snapshots_added"] = recordCount(picture) - records;
        state.counters["lenses_shown"] = first && first->viewLensList() ? first->viewLensList()->viewCount() : -1;
        // Frame k runs from its mark to the next (the last to the end).
        frame_ms.clear();
        frame_cpu_ms.clear();
        clock.marks.push_back(end);
        clock.cpu_marks.push_back(end_cpu);
        for (std::size_t k = 0; k + 1 < clock.marks.size(); ++k) {
            frame_ms.push_back(std::chrono::duration<double, std::milli>(clock.marks[k + 1] - clock.marks[k]).count());
            frame_cpu_ms.push_back(clock.cpu_marks[k + 1] - clock.cpu_marks[k]);
        }
        state.counters["total_ms"] = std::chrono::duration<double, std::milli>(end - start).count();
        picture.close(FALSE);
        benchFailed("close");
    }
    for (std::size_t k = 0; k < frame_ms.size(); ++k) {
        char name[48];
        std::snprintf(name, sizeof name, "frame_%02u_ms", static_cast<unsigned>(k % 100));
        state.counters[name] = frame_ms[k];
        std::snprintf(name, sizeof name, "frame_%02u_cpu_ms", static_cast<unsigned>(k % 100));
        state.counters[name] = frame_cpu_ms[k];
    }
    auto flatness = [](const std::vector<double>& ms) {
        if (ms.size() < 10) return 0.0;
        double head = 0, tail = 0;
        for (std::size_t k = 0; k < 5; ++k) {
            head += ms[k];
            tail += ms[ms.size() - 1 - k];
        }
        return tail / head;
    };
    state.counters["flatness_last5_over_first5"] = flatness(frame_ms);
    state.counters["cpu_flatness_last5_over_first5"] = flatness(frame_cpu_ms);
    std::filesystem::remove(library_path);
    std::filesystem::remove(target_path);
}

BENCHMARK(animImportPerFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
