// Start-up to first paint: the program started headless on a 4096 x 4096
// PNG (process, session, templates, open, paint) until it has written its
// first paint, against a bare Qt 6 program that loads the PNG with QImage
// and paints it (bench/peers/qt_paint_peer.cpp). Both run as processes on
// the offscreen platform, each in a home of its own, on the CPU the bench
// itself is held to. Both first paints must be written before anything is
// timed. The picture is smooth photographic colour, written once.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>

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

void timeProgram(benchmark::State& state, const char* program) {
    if (!setup().ok || !runOnce(program, -1)) {
        state.SkipWithError("the program did not write its first paint");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = runOnce(program, run++);
        const auto end = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_StartupToFirstPaint_Glimmora(benchmark::State& state) { timeProgram(state, GLIMMORA_PROGRAM_PATH); }
void BM_StartupToFirstPaint_BareQt(benchmark::State& state) { timeProgram(state, QT_PAINT_PEER_PATH); }

BENCHMARK(BM_StartupToFirstPaint_Glimmora)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartupToFirstPaint_BareQt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
