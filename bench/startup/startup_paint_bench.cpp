// Start-up to first paint: the program started headless on a 4096 x 4096
// PNG (process, session, templates, open, paint) until it has written its
// first paint, against a bare Qt 6 program that loads the PNG with QImage
// and paints it (bench/startup/qt_paint_peer.cpp); and the program's own
// start to its movie maker's frame (the start answered New by the test
// setting) against the bare program showing an 820 x 640 window with one
// picture. Both run as processes on
// the offscreen platform, each in a home of its own, on the CPU the bench
// itself is held to. Both first paints must be written before anything is
// timed. The picture is smooth photographic colour, written once. The two
// run in turn and their medians and ratio are printed.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int SIDE = 4096;

struct Setup {
    std::string folder;
    std::string picture;
    std::string small_picture;  // the one picture of the peer's window
    bool ok = false;
};

const Setup& setup() {
    static Setup s = [] {
        Setup made;
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmora-startup-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return made;
        made.folder = pattern;
        made.picture = made.folder + "/photo.png";
        QImage image(SIDE, SIDE, QImage::Format_RGB32);
        for (int y = 0; y < SIDE; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < SIDE; ++x) {
                const double u = x / double(SIDE), v = y / double(SIDE);
                const int r = int(127 + 100 * std::sin(6.0 * u + 2.0 * v));
                const int g = int(127 + 90 * std::cos(4.0 * v - 3.0 * u));
                const int b = int(127 + 80 * std::sin(5.0 * (u + v)));
                row[x] = qRgb(r, g, b);
            }
        }
        made.small_picture = made.folder + "/small.png";
        made.ok = image.save(QString::fromStdString(made.picture), "PNG") &&
                  image.copy(0, 0, 800, 578).save(QString::fromStdString(made.small_picture), "PNG");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(setup().folder, ec);
        });
        return made;
    }();
    return s;
}

// What is started: the editor on the 4096 x 4096 picture (the peer
// painting it maximized), or the movie maker's frame with the start
// answered New by the test setting (the peer showing an 820 x 640 window
// with one picture).
enum class Road { Picture, Frame };

// Runs program with a fresh home; true when it wrote its first paint.
bool runOnce(const char* program, int run, Road road = Road::Picture) {
    const Setup& s = setup();
    const std::string home = s.folder + "/home" + std::to_string(run);
    std::filesystem::create_directories(home + "/run");
    ::chmod((home + "/run").c_str(), 0700);
    const std::string painted = home + "/first.png";
    std::vector<std::string> env_text = {
        "QT_QPA_PLATFORM=offscreen",      "HOME=" + home,
        "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
        "XDG_RUNTIME_DIR=" + home + "/run", "GLIMMORA_FIRST_PAINT=" + painted,
        "PATH=/usr/bin:/bin"};
    const bool peer = std::string(program) == QT_PAINT_PEER_PATH;
    env_text.push_back(road == Road::Frame ? "GLIMMORA_START_ANSWER=0" : "GLIMMORA_START_ANSWER=editor");
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::string program_text = program, picture = s.picture, window = "--window", small = s.small_picture;
    char* argv[] = {program_text.data(), picture.data(), nullptr};
    char* frame_argv[] = {program_text.data(), peer ? small.data() : nullptr, peer ? window.data() : nullptr, nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program, nullptr, nullptr, road == Road::Frame ? frame_argv : argv, env.data()) != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(painted);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return ok;
}

// The children's processor time so far (user and system), in seconds.
double childrenCpu() {
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The wall time of one run; its processor time in *cpu.
double timedRun(const char* program, int run, bool* ok, double* cpu, Road road = Road::Picture) {
    const double cpu_before = childrenCpu();
    const auto start = std::chrono::steady_clock::now();
    *ok = runOnce(program, run, road);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *cpu = childrenCpu() - cpu_before;
    return wall;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Both programs in turn each iteration (the peer first every other time),
// so a busy machine weighs on both alike; the iteration's time is the
// program's, the medians and their ratio are printed as counters.
void startupToFirstPaint(benchmark::State& state, Road road) {
    if (!setup().ok || !runOnce(GLIMMORA_PROGRAM_PATH, -1, road) || !runOnce(QT_PAINT_PEER_PATH, -2, road)) {
        state.SkipWithError("a program did not write its first paint");
        return;
    }
    std::vector<double> ours, peer, ours_cpu, peer_cpu;
    int run = 0;
    for (auto _ : state) {
        bool ok_ours = false, ok_peer = false;
        double t_ours = 0, t_peer = 0, c_ours = 0, c_peer = 0;
        if (run % 2 == 0) {
            t_ours = timedRun(GLIMMORA_PROGRAM_PATH, run, &ok_ours, &c_ours, road);
            t_peer = timedRun(QT_PAINT_PEER_PATH, run + 1000, &ok_peer, &c_peer, road);
        } else {
            t_peer = timedRun(QT_PAINT_PEER_PATH, run + 1000, &ok_peer, &c_peer, road);
            t_ours = timedRun(GLIMMORA_PROGRAM_PATH, run, &ok_ours, &c_ours, road);
        }
        ++run;
        if (!ok_ours || !ok_peer) {
            state.SkipWithError("a run failed");
            return;
        }
        ours.push_back(t_ours);
        peer.push_back(t_peer);
        ours_cpu.push_back(c_ours);
        peer_cpu.push_back(c_peer);
        state.SetIterationTime(t_ours);
    }
    const double m_ours = median(ours), m_peer = median(peer);
    state.counters["glimmora_ms"] = m_ours * 1000.0;
    state.counters["bare_qt_ms"] = m_peer * 1000.0;
    state.counters["ratio"] = m_ours / m_peer;
    // Processor time: what a machine shared with other work does not inflate.
    state.counters["glimmora_cpu_ms"] = median(ours_cpu) * 1000.0;
    state.counters["bare_qt_cpu_ms"] = median(peer_cpu) * 1000.0;
}

void BM_StartupToFirstPaint(benchmark::State& state) { startupToFirstPaint(state, Road::Picture); }
// The program's own start: process, session, library, the start answered,
// the frame and its gallery page, painted.
void BM_StartupToFramePaint(benchmark::State& state) { startupToFirstPaint(state, Road::Frame); }

BENCHMARK(BM_StartupToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_StartupToFramePaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
