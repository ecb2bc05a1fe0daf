// The gallery's folder scan (CGalleryView::ChooseFolder until the last
// thumbnail stands in the media grid) on a folder of 200 media files (100
// MJPEG clips and 100 JPEG stills of 1280 x 720), beside Kestrels'
// GetPosterBitmap of the same files in a bare loop (the floor). The counts
// are compared first; then interleaved repeats, their medians, the ratio
// and the time until the first thumbnail stood in the grid.
//
// Then the trim slider dragged over a 12 s 1280 x 720 MJPEG clip at 30
// moves a second for 10 s: the time from each move to its frame shown
// (the posted slider message handled, the player's seek done), median and
// 95th percentile (goal: within 33 ms).
//
// The files are made by the ffmpeg command under /tmp/glimmora_gallery_bench
// (kept between runs).
//
//   [GLIMMORA_BENCH_REPEATS=N] ./build/release/bench/glimmora_gallery_scan_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "moviemaker/controls/thumb_grid.h"
#include "moviemaker/controls/trim_slider.h"
#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/media/kestrels_user.h"
#include "moviemaker/pages/gallery_view.h"
#include "moviemaker/preferences/zephyra_preferences.h"

namespace {

const std::string DIR = "/tmp/glimmora_gallery_bench";
constexpr int EACH = 100;

std::vector<std::string> mediaFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(DIR)) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

using PosterFn = std::int32_t (*)(const char*, std::uint8_t**, std::int32_t*, std::int32_t*, std::int32_t*);
using FreeFn = void (*)(void*);
PosterFn g_poster = nullptr;
FreeFn g_free = nullptr;

int floorPass() {
    int made = 0;
    for (const std::string& file : mediaFiles()) {
        std::uint8_t* buffer = nullptr;
        std::int32_t size = 0, width = 100, height = 75;
        g_poster(file.c_str(), &buffer, &size, &width, &height);
        if (buffer) ++made;
        if (buffer && g_free) g_free(buffer);
    }
    return made;
}

moviemaker::ZephyraPreferences g_prefs;
double g_first_ms = 0;

// One scan of the folder until every thumbnail stands; answers the count.
int scanPass(CGalleryView& page) {
    page.ChooseFolder(std::string());
    QElapsedTimer clock;
    clock.start();
    page.ChooseFolder(DIR);
    bool first = false;
    const int wanted = 2 * EACH;
    while (page.MediaGrid()->GetItemCount() < wanted && clock.elapsed() < 120000) {
        // Sleeps until the scan posts (a spinning loop would take the
        // scan's core).
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!first && page.MediaGrid()->GetItemCount() > 0) {
            first = true;
            g_first_ms = clock.nsecsElapsed() / 1e6;
        }
        if (!page.IsScanning() && page.BusyCount() == 0) QCoreApplication::processEvents();
    }
    return page.MediaGrid()->GetItemCount();
}

CGalleryView* g_page = nullptr;
std::vector<double> g_firsts;

void BM_ScanOurs(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(scanPass(*g_page));
    g_firsts.push_back(g_first_ms);
}

void BM_ScanFloor(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(floorPass());
}

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

// The drag row: answers false when the clip cannot be made or read.
bool dragRow() {
    const std::string clip = "/tmp/glimmora_gallery_drag/clip.avi";
    std::filesystem::create_directories("/tmp/glimmora_gallery_drag");
    if (!std::filesystem::exists(clip)) {
        const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=15:duration=12 "
                                    "-c:v mjpeg -q:v 3 '" + clip + "'";
        if (std::system(command.c_str()) != 0) return false;
    }
    moviemaker::CZephyraDoc doc;
    CGalleryView page;
    page.UsePreferences(&g_prefs);
    page.setDocument(&doc);
    page.OnInitialUpdate();
    moviemaker::CMediaItem item(nullptr, 0, clip);
    doc.AddClip(0, &item);
    page.ClipList()->Select(0);
    page.PreviewClip(0);
    page.OnStop();
    CTrimSlider* slider = page.Slider();
    if (!slider->isEnabled()) return false;
    const int length = slider->TrackLength();
    auto send = [&](QEvent::Type type, int x, Qt::MouseButton button) {
        QMouseEvent event(type, QPointF(x, 10), QPointF(x, 10), button, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &event);
    };
    send(QEvent::MouseButtonPress, CTrimSlider::TRACK_INSET, Qt::LeftButton);
    QCoreApplication::processEvents();
    std::vector<double> waits;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 300; ++i) {
        const qint64 due = static_cast<qint64>(i * 1000.0 / 30.0 * 1e6);
        while (clock.nsecsElapsed() < due) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // Back and forth along the track, about a fifth of it a second.
        const int step = (i * 3) % (2 * length);
        const int x = CTrimSlider::TRACK_INSET + (step < length ? step : 2 * length - step);
        const qint64 start = clock.nsecsElapsed();
        send(QEvent::MouseMove, x, Qt::NoButton);
        QCoreApplication::processEvents();  // the posted slider message: the seek and its frame
        waits.push_back((clock.nsecsElapsed() - start) / 1e6);
    }
    send(QEvent::MouseButtonRelease, CTrimSlider::TRACK_INSET, Qt::LeftButton);
    QCoreApplication::processEvents();
    std::sort(waits.begin(), waits.end());
    std::printf("trim drag: %zu moves, median %.1f ms, 95th percentile %.1f ms, worst %.1f ms (goal 33)\n", waits.size(),
                waits[waits.size() / 2], waits[waits.size() * 95 / 100], waits.back());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::filesystem::create_directories(DIR);
    for (int i = 0; i < EACH; ++i) {
        char clip[64], still[64];
        std::snprintf(clip, sizeof clip, "/clip%03d.avi", i);
        std::snprintf(still, sizeof still, "/still%03d.jpg", i);
        if (!std::filesystem::exists(DIR + clip)) {
            const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=15:duration=1 "
                                        "-c:v mjpeg -q:v 3 '" + DIR + clip + "'";
            if (std::system(command.c_str()) != 0) return 1;
        }
        if (!std::filesystem::exists(DIR + still)) {
            const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1280x720 -frames:v 1 "
                                        "-q:v 3 '" + DIR + still + "'";
            if (std::system(command.c_str()) != 0) return 1;
        }
    }
    moviemaker::CKestrelsUser::setLibraryName(GLIMMORA_KESTRELS_LIBRARY);
    void* library = dlopen(GLIMMORA_KESTRELS_LIBRARY, RTLD_NOW);
    g_poster = library ? reinterpret_cast<PosterFn>(dlsym(library, "GetPosterBitmap")) : nullptr;
    g_free = library ? reinterpret_cast<FreeFn>(dlsym(library, "KestrelFreeBuffer")) : nullptr;
    if (!g_poster) return 1;
    g_prefs.movieFormats = {"AVI"};
    g_prefs.stillFormats = {"JPG"};
    moviemaker::CZephyraDoc doc;
    CGalleryView page;
    page.UsePreferences(&g_prefs);
    page.setDocument(&doc);
    page.OnInitialUpdate();
    g_page = &page;
    const int ours = scanPass(page);
    const int floor = floorPass();
    std::printf("thumbnails: ours %d, floor %d posters (of %d files)\n", ours, floor, 2 * EACH);
    if (ours != 2 * EACH || floor != 2 * EACH) return 1;
    const char* repeats_text = std::getenv("GLIMMORA_BENCH_REPEATS");
    const int repeats = repeats_text && std::atoi(repeats_text) > 0 ? std::atoi(repeats_text) : 5;
    benchmark::RegisterBenchmark("GalleryScan/ours", BM_ScanOurs)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repeats)->UseRealTime();
    benchmark::RegisterBenchmark("GalleryScan/floor", BM_ScanFloor)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repeats)->UseRealTime();
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double a = reporter.medians["GalleryScan/ours"];
    const double b = reporter.medians["GalleryScan/floor"];
    std::sort(g_firsts.begin(), g_firsts.end());
    const double first = g_firsts.empty() ? 0.0 : g_firsts[g_firsts.size() / 2];
    std::printf("median: ours %.1f ms, floor %.1f ms, ratio %.2f (goal 1.2); first thumbnail %.1f ms (goal 200)\n",
                a, b, b > 0 ? a / b : 0.0, first);
    return dragRow() ? 0 : 1;
}
