// The render page's road of a 60 s 1280 x 720 project (12 stills of 3.5 s,
// a 10 s clip with its sound, two effect clips already rendered, 4 s each)
// from StartRender to the ASF movie (MS-MPEG4 at 2 Mbit/s, WMA 2), beside
// the ffmpeg command building the same movie from the same temporary files
// (the page's still pictures, the clip, the effect clips: its concat filter,
// the same codec settings, one thread). Outputs are probed first; then
// interleaved repeats, their medians and the ratio.
//
// The fixtures are made by the ffmpeg command under /tmp/glimmora_road_bench
// (kept between runs).
//
//   [GLIMMORA_BENCH_REPEATS=N] ./build/release/bench/glimmora_render_road_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/entry/client_exports.h"
#include "moviemaker/media/kestrels_user.h"
#include "moviemaker/pages/render_view.h"
#include "moviemaker/preferences/zephyra_preferences.h"
#include "moviemaker/records/host_services.h"

namespace {

const std::string DIR = "/tmp/glimmora_road_bench";
// Built from DIR while the program starts, so it has to stay below DIR: strings at this level are
// constructed in the order they are written. The same holds for OURS and PEER.
const std::string TEMP = DIR + "/export";
constexpr int STILLS = 12;

bool make(const std::string& path, const std::string& args) {
    if (std::filesystem::exists(path)) return true;
    const std::string command = "ffmpeg -nostdin -loglevel error -y " + args + " '" + path + "'";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
}
std::string stillPath(int i) { return DIR + "/still" + std::to_string(i) + ".png"; }
std::string clipPath() { return DIR + "/clip.avi"; }
std::string effectPath(int i) { return DIR + "/effect" + std::to_string(i) + ".avi"; }

bool makeFixtures() {
    std::filesystem::create_directories(TEMP);
    // The whole movie is 12 * 3.5 + 10 + 2 * 4 = 60 s, the length that peerCommand cuts its output
    // to.
    for (int i = 0; i < STILLS; ++i)
        if (!make(stillPath(i), "-f lavfi -i testsrc2=size=1280x720:rate=1 -vf hue=h=" + std::to_string(i * 29) +
                                    " -frames:v 1"))
            return false;
    if (!make(clipPath(), "-f lavfi -i testsrc2=size=1280x720:rate=15:duration=10 -f lavfi -i "
                          "sine=frequency=440:sample_rate=22050:duration=10 -c:v mjpeg -q:v 3 -c:a pcm_s16le"))
        return false;
    for (int i = 0; i < 2; ++i)
        if (!make(effectPath(i), "-f lavfi -i testsrc2=size=1280x720:rate=15:duration=4 -vf negate -c:v mjpeg -q:v 3"))
            return false;
    return true;
}

// Host service that tells the page where its temporary files go. The size has to cover the closing
// zero: the 31 characters of TEMP need a buffer of 32, and a smaller one gets HOST_E_FAIL and is
// left untouched.
std::int32_t exportFolder(HOST_SERVICES*, char* buffer, std::int32_t size) {
    if (static_cast<std::size_t>(size) < TEMP.size() + 1) return HOST_E_FAIL;
    std::memcpy(buffer, TEMP.c_str(), TEMP.size() + 1);
    return 0;
}

// A render page with the host, document and preferences it works on. The page is declared last and
// given the others by address, so they are built before it and outlive it. The global g_pBackDoor
// points into this object, so only one Road can be in use at a time.
struct Road {
    HOST_SERVICE_TABLE table{};
    HOST_SERVICES host;
    moviemaker::CZephyraDoc doc;
    moviemaker::ZephyraPreferences prefs;
    std::unique_ptr<CRenderView> page;

    Road() {
        // The one service filled in; the braces on the table leave its other entries null.
        table.GetExportImageDir = exportFolder;
        host.table = &table;
        g_pBackDoor = &host;
        auto add = [&](int kind, const std::string& path, double length, double rate) {
            auto clip = std::make_unique<CMovieRecord>();
            clip->kind = kind;
            clip->path = path;
            clip->width = 1280;
            clip->height = 720;
            clip->length = clip->baseLength = length;
            clip->frameRate = rate;
            doc.project().clips.push_back(std::move(clip));
        };
        // The clip order is fixed, because peerCommand repeats it by number: clips 0-5 are stills,
        // 6 is an effect, 7 the clip with sound, 8 an effect and 9-14 stills.
        for (int i = 0; i < 6; ++i) add(CMovieRecord::STILL, stillPath(i), 3.5, 0.0);
        add(CMovieRecord::MOVIE, effectPath(0), 4.0, 15.0);
        add(CMovieRecord::MOVIE, clipPath(), 10.0, 15.0);
        add(CMovieRecord::MOVIE, effectPath(1), 4.0, 15.0);
        for (int i = 6; i < STILLS; ++i) add(CMovieRecord::STILL, stillPath(i), 3.5, 0.0);
        prefs.bitrate = 2000000;
        prefs.soundBandWidth = 22050;
        page = std::make_unique<CRenderView>();
        page->UsePreferences(&prefs);
        page->setDocument(&doc);
    }
    ~Road() {
        // The page goes first, while g_pBackDoor still points to a live host; the members would
        // otherwise be destroyed only after the pointer is cleared.
        page.reset();
        g_pBackDoor = nullptr;
    }
    bool run(const std::string& movie) {
        page->StartRender(movie);
        // StartRender may return before the movie is done, so events are handled here until the
        // page is neither busy nor in a stage and the views are idle. Each call handles events for
        // at most about 5 ms before the conditions are looked at again. There is no time limit.
        while (page->viewBusy() || page->viewStage() != CRenderView::STAGE_IDLE || !CZephyraView::IsPageIdle())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return page->viewBuildResult() == 0;
    }
};

const std::string OURS = DIR + "/ours.asf";
const std::string PEER = DIR + "/peer.asf";

// The same movie from the page's pictures, the clip and the effect clips.
std::string peerCommand() {
    // Each input adds its video to the chain in order, and n ends at 15 for concat.
    std::string inputs, chain;
    int n = 0;
    auto still = [&](int clip) {
        // The tempN.bmp pictures are not made by makeFixtures but come from the page's own render,
        // so a Road must have run before this command can.
        inputs += "-framerate 15 -loop 1 -t 3.5 -i '" + TEMP + "/temp" + std::to_string(clip) + ".bmp' ";
        chain.append("[").append(std::to_string(n++)).append(":v]");
    };
    for (int i = 0; i < 6; ++i) still(i);
    for (const std::string& movie : {effectPath(0), clipPath(), effectPath(1)}) {
        inputs += "-i '" + movie + "' ";
        chain.append("[").append(std::to_string(n++)).append(":v]");
    }
    // The list position, not the still's number, names the picture: three movies stand before the
    // second half, so still 6 is temp9.bmp.
    for (int i = 6; i < STILLS; ++i) still(i + 3);
    // Input 7 is the clip with the sound. Six stills and one effect come before it, 6 * 3.5 + 4 =
    // 25 s, hence the delay of 25,000 ms, written twice to cover a second channel. apad then adds
    // endless silence, and -t 60 ends the movie.
    return "ffmpeg -nostdin -loglevel error -y -threads 1 " + inputs + "-filter_complex \"" + chain +
           "concat=n=" + std::to_string(n) + ":v=1:a=0,format=yuv420p[v];[7:a]adelay=25000|25000,apad[a]\" "
           "-map [v] -map [a] -t 60 -c:v msmpeg4 -b:v 2000k -g 120 -c:a wmav2 -b:a 24k -ar 22050 -ac 1 "
           "-threads 1 '" + PEER + "'";
}

std::string probe(const std::string& path, const std::string& entries) {
    std::string out;
    const std::string command = "ffprobe -v error -show_entries " + entries + " -of csv=p=0 '" + path + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
        pclose(pipe);
    }
    return out;
}

// The benchmark functions take only the state, so they reach main's Road through this pointer. The
// same page and document serve every repeat.
Road* g_road = nullptr;

void BM_RoadOurs(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_road->run(OURS)) state.SkipWithError("the render failed");
    }
}

void BM_RoadPeer(benchmark::State& state) {
    const std::string command = peerCommand();
    for (auto _ : state) {
        // The time includes starting the ffmpeg process, as the movie is made by a command and not
        // in this process.
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    }
}

// Prints as usual and keeps the medians under the registered names, which main uses to look them
// up.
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

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the QApplication, which picks its platform when it is constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    moviemaker::CKestrelsUser::setLibraryName(GLIMMORA_KESTRELS_LIBRARY);
    if (!makeFixtures()) return 1;
    // Made after the application, and so destroyed before it: run needs the application's event
    // handling.
    Road road;
    g_road = &road;
    // Once each first: the outputs probed side by side.
    if (!road.run(OURS) || std::system(peerCommand().c_str()) != 0) return 1;
    for (const std::string& movie : {OURS, PEER})
        std::printf("%s: %s", movie.c_str(),
                    probe(movie, "stream=codec_name,width,height,avg_frame_rate:format=duration").c_str());
    const char* repeats_text = std::getenv("GLIMMORA_BENCH_REPEATS");
    // Missing, non-numeric, zero or negative text gives 3.
    const int repeats = repeats_text && std::atoi(repeats_text) > 0 ? std::atoi(repeats_text) : 3;
    benchmark::RegisterBenchmark("RenderRoad/ours", BM_RoadOurs)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repeats)->UseRealTime();
    benchmark::RegisterBenchmark("RenderRoad/peer", BM_RoadPeer)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repeats)->UseRealTime();
    std::vector<char*> args(argv, argv + argc);
    // Mixes the repeats of both sides, so a drift in the machine's speed touches both. The string
    // has to live until Initialize has read it, as args holds only a pointer to it.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.medians["RenderRoad/ours"], peer = reporter.medians["RenderRoad/peer"];
    // Both medians are needed for a ratio. A side left out by a filter reads as 0, and the line
    // isn't printed.
    if (ours > 0 && peer > 0)
        std::printf("Render road 60 s 1280 x 720 ASF: median ours %.0f ms, peer %.0f ms, ratio %.3f (goal within 1.3)\n",
                    ours, peer, ours / peer);
    return 0;
}
