// RenderProject of a 60 s 1280 x 720 movie (12 stills over 0-50 s, a 10 s
// clip with its sound over 50-60 s) to ASF (MS-MPEG4 at 2 Mbit/s, WMA 2)
// and to AVI (MJPEG at qscale 3, PCM), beside the ffmpeg command encoding
// the same files (concat demuxer, the same codec settings, one thread each).
// Sizes and the PSNR of frame 60 against the other side are printed as
// counters.
//
//   ./build/release/bench/glimmora_render_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dsmedia/kestrels/kestrels_exports.h"
#include "dsmedia/kestrels/kestrels_render.h"

namespace {

const std::string DIR = "/tmp/glimmora_render_bench";
// Timeline units per second: the clip's place at 50-60 s is written 50 * S to 60 * S.
constexpr std::int64_t S = 10'000'000;

// Returns what the command wrote to standard output. Its exit status is not passed on, and a pipe
// that can't be opened gives an empty string.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[65536];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

void make(const std::string& path, const std::string& args) {
    if (!std::filesystem::exists(path)) run("ffmpeg -nostdin -loglevel error -y " + args + " '" + path + "'");
}

// Both benchmarks call this, in whichever order or selection they run; the flag keeps the work to
// once per process. The pictures survive between runs, but list.txt is written anew each time.
void fixtures() {
    static bool made = false;
    if (made) return;
    std::filesystem::create_directories(DIR);
    std::ofstream list(DIR + "/list.txt");
    for (int i = 0; i < 12; ++i) {
        const std::string still = DIR + "/still" + std::to_string(i) + ".png";
        make(still, "-f lavfi -i testsrc2=size=1280x720:rate=1 -ss " + std::to_string(i * 3) + " -frames:v 1");
        // The stream prints 50.0 / 12 as 4.16667, so twelve stills last 50.00004 s; the peer's
        // trim=duration=50 cuts the excess.
        list << "file '" << still << "'\nduration " << 50.0 / 12 << "\n";
    }
    make(DIR + "/clip.avi", "-f lavfi -i testsrc2=size=1280x720:rate=15:duration=10 -f lavfi -i "
                            "sine=frequency=440:sample_rate=22050:duration=10 -c:v mjpeg -q:v 3 -c:a pcm_s16le");
    list << "file '" << DIR << "/still11.png'\n";  // the concat demuxer's last duration needs a file after it
    made = true;
}

void buildTimeline(bool asf) {
    InitDEdit(1280, 720, asf ? 1 : 0);
    SetDEPreference(asf ? 2000000 : 0, 75, 15, 22050, 1);
    for (int i = 0; i < 12; ++i) {
        const std::string still = DIR + "/still" + std::to_string(i) + ".png";
        // Multiplying before dividing keeps the joints exact: still 0 ends and still 1 starts at
        // 41,666,666, and the last ends at 12 * 50 * S / 12 = 50 * S, where the clip begins.
        SetVideo(still.c_str(), i * 50 * S / 12, (i + 1) * 50 * S / 12, 0, S);
    }
    const std::string clip = DIR + "/clip.avi";
    SetVideo(clip.c_str(), 50 * S, 60 * S, 0, 10 * S);
    SetSound(clip.c_str(), 50 * S, 60 * S, 0, -1, 1.0f);
}

// The stills are trimmed to 50 s and joined to the 10 s clip, whose sound is delayed by 50,000 ms
// to start with it. apad adds silence without end, so -t 60 is what stops the output. Both concat
// inputs get the same pixel format, and -safe 0 lets the list name absolute paths.
std::string peerCommand(bool asf, const std::string& out) {
    const std::string codecs = asf ? "-c:v msmpeg4 -b:v 2000k -g 120 -c:a wmav2 -b:a 24k"
                                   : "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p -c:a pcm_u8";
    const std::string format = asf ? "yuv420p" : "yuvj420p";
    return "ffmpeg -nostdin -loglevel error -y -filter_threads 1 -filter_complex_threads 1 -f concat -safe 0 -i '" +
           DIR + "/list.txt' -i '" + DIR + "/clip.avi' -filter_complex \"[0:v]fps=15,trim=duration=50,format=" +
           format + "[a];[1:v]fps=15,format=" + format +
           "[b];[a][b]concat=n=2:v=1:a=0[v];[1:a]adelay=50000,apad[s]\" -map '[v]' -map '[s]' -t 60 -ar 22050 -ac 1 " +
           codecs + " -threads 1 '" + out + "'";
}

double psnrAt(const std::string& a, const std::string& b, int frame) {
    // ffmpeg logs the PSNR at level info on stderr, hence the log level and 2>&1. The backslash
    // keeps the comma inside eq() from ending the filter.
    const std::string cmd = "ffmpeg -nostdin -loglevel info -i '" + a + "' -i '" + b +
                            "' -lavfi \"[0:v]select=eq(n\\," + std::to_string(frame) + ")[x];[1:v]select=eq(n\\," +
                            std::to_string(frame) + ")[y];[x][y]psnr\" -frames:v 1 -f null - 2>&1 | grep -o 'average:[0-9.inf]*'";
    const std::string out = run(cmd);
    // Skips the 8 characters of "average:". Equal frames are logged as "inf", which atof reads as
    // infinity; no match gives 0.
    return out.size() > 8 ? std::atof(out.c_str() + 8) : 0.0;
}

void Ours(benchmark::State& state) {
    fixtures();
    const bool asf = state.range(0) != 0;
    const std::string out = DIR + (asf ? "/ours.asf" : "/ours.avi");
    for (auto _ : state) {
        // Only RenderProject is timed; building and freeing the timeline are not. The timer has to
        // run again before the loop ends, since the library stops it there.
        state.PauseTiming();
        buildTimeline(asf);
        state.ResumeTiming();
        if (RenderProject(out.c_str(), nullptr) != 0) state.SkipWithError("render failed");
        state.PauseTiming();
        FreeDEdit();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
}

void Peer(benchmark::State& state) {
    fixtures();
    const bool asf = state.range(0) != 0;
    const std::string out = DIR + (asf ? "/peer.asf" : "/peer.avi");
    for (auto _ : state) run(peerCommand(asf, out));
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
    const std::string ours = DIR + (asf ? "/ours.asf" : "/ours.avi");
    // Compares with the file left by Ours, which is registered first; without that file the PSNR
    // counters are left out. At 15 frames per second, frame 60 is at 4 s, in the first still, and
    // frame 800 at 53.3 s, in the clip.
    if (std::filesystem::exists(ours)) {
        state.counters["psnr_f60"] = psnrAt(ours, out, 60);
        state.counters["psnr_f800"] = psnrAt(ours, out, 800);
    }
}

}  // namespace

// Arg 1 is ASF and 0 is AVI.
BENCHMARK(Ours)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Peer)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
