// Start-up to first paint: the program started headless on a 4096 x 4096
// PNG (process, session, templates, open, paint) until it has written its
// first paint, against a bare Qt 6 program that loads the PNG with QImage
// and paints it (bench/peers/qt_paint_peer.cpp). Both run as processes on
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
        made.ok = image.save(QString::fromStdString(made.picture), "PNG");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(setup().folder, ec);
        });
        return made;
    }();
    return s;
}

// Runs program on the picture with a fresh home; true when it wrote its
// first paint.
bool runOnce(const char* program, int run) {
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
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::string program_text = program, picture = s.picture;
    char* argv[] = {program_text.data(), picture.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program, nullptr, nullptr, argv, env.data()) != 0) return false;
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
double timedRun(const char* program, int run, bool* ok, double* cpu) {
    const double cpu_before = childrenCpu();
    const auto start = std::chrono::steady_clock::now();
    *ok = runOnce(program, run);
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
void BM_StartupToFirstPaint(benchmark::State& state) {
    if (!setup().ok || !runOnce(GLIMMORA_PROGRAM_PATH, -1) || !runOnce(QT_PAINT_PEER_PATH, -2)) {
        state.SkipWithError("a program did not write its first paint");
        return;
    }
    std::vector<double> ours, peer, ours_cpu, peer_cpu;
    int run = 0;
    for (auto _ : state) {
        bool ok_ours = false, ok_peer = false;
        double t_ours = 0, t_peer = 0, c_ours = 0, c_peer = 0;
        if (run % 2 == 0) {
            t_ours = timedRun(GLIMMORA_PROGRAM_PATH, run, &ok_ours, &c_ours);
            t_peer = timedRun(QT_PAINT_PEER_PATH, run + 1000, &ok_peer, &c_peer);
        } else {
            t_peer = timedRun(QT_PAINT_PEER_PATH, run + 1000, &ok_peer, &c_peer);
            t_ours = timedRun(GLIMMORA_PROGRAM_PATH, run, &ok_ours, &c_ours);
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

BENCHMARK(BM_StartupToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
