// Plover reading every frame of a 60 s 1280 x 720 movie (MJPEG AVI and
// MS-MPEG4 ASF) into 24-bit rows, and Kestrels' GetPosterBitmap of 100
// 1280 x 720 movies into the gallery's 100 x 75 box, each beside a bare
// libavformat, libavcodec and libswscale loop making the same BGR24 frames
// (one decoding thread each side). The frames are compared first; then
// interleaved repeats, their medians and the ratio.
//
// The movies are made by the ffmpeg command under /tmp/glimmora_plover_bench
// (kept between runs). The poster set is 20 distinct short movies, each
// named five times (a poster reads only the first frame).
//
//   [GLIMMORA_BENCH_REPEATS=N] ./build/release/bench/glimmora_plover_bench [--benchmark_filter=Poster]
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dsmedia/kestrels/kestrels_exports.h"
#include "dsmedia/plover/plover_exports.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Fixtures are kept and found again by name, so a changed ffmpeg argument takes effect only after
// the old files here are deleted.
const std::string DIR = "/tmp/glimmora_plover_bench";
constexpr int POSTER_FILES = 100, POSTER_DISTINCT = 20;

// Succeeds when the file is there at the end. An existing file is taken as it stands; otherwise
// ffmpeg must exit with zero and leave the file behind. The path goes to the shell in single
// quotes, so it must not contain one.
bool make(const std::string& path, const std::string& args) {
    if (std::filesystem::exists(path)) return true;
    const std::string command = "ffmpeg -nostdin -loglevel error -y " + args + " '" + path + "'";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
}

std::string mjpegMovie() { return DIR + "/movie_mjpeg.avi"; }
std::string asfMovie() { return DIR + "/movie_msmpeg4.asf"; }
std::string posterPath(int i) { return DIR + "/poster_" + std::to_string(i) + ".avi"; }

bool makeFixtures() {
    std::filesystem::create_directories(DIR);
    // Photograph-like moving colour (testsrc2's gradients and shapes).
    const std::string source = "-f lavfi -i testsrc2=size=1280x720:rate=15:duration=60 ";
    if (!make(mjpegMovie(), source + "-c:v mjpeg -q:v 3")) return false;
    if (!make(asfMovie(), source + "-c:v msmpeg4 -b:v 2500k")) return false;
    // Hue steps of 17 degrees reach 19 * 17 = 323, short of the full turn of 360, so no two files
    // share a hue.
    for (int i = 0; i < POSTER_DISTINCT; ++i) {
        if (!make(DIR + "/poster_distinct_" + std::to_string(i) + ".avi",
                  "-f lavfi -i testsrc2=size=1280x720:rate=15:duration=1 -vf hue=h=" + std::to_string(i * 17) +
                      " -c:v mjpeg -q:v 3"))
            return false;
    }
    // Names map to files by remainder: poster 37 links to distinct file 37 % 20 = 17, as do
    // posters 17, 57, 77 and 97.
    for (int i = 0; i < POSTER_FILES; ++i) {
        std::error_code error;
        if (!std::filesystem::exists(posterPath(i)))
            std::filesystem::create_symlink(DIR + "/poster_distinct_" + std::to_string(i % POSTER_DISTINCT) + ".avi",
                                            posterPath(i), error);
    }
    return true;
}

// ---- the peer: a bare loop --------------------------------------------------

// Decodes the first video stream into top-down BGR24 frames of the size
// (0: the stream's); each frame handed to the sink; at most max frames.
template <typename Sink>
int peerDecode(const std::string& path, int width, int height, int max, Sink&& sink) {
    // A null pointer makes avformat_open_input allocate the context itself. It also frees it on
    // failure, so the early return of -1 has nothing to release.
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[index]->codecpar);
    // Has to be set before avcodec_open2, which sets up the decoder's threads from it.
    decoder->thread_count = 1;
    avcodec_open2(decoder, codec, nullptr);
    if (width <= 0) {
        width = decoder->width;
        height = decoder->height;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    // Room after the rows for libswscale's vector stores.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * height * 3 + 64);
    int count = 0;
    bool draining = false;
    // Frames are taken out before packets are put in. A packet need not give exactly one frame, so
    // the decoder is emptied first, and a new packet is read only when it has no frame ready.
    while (count < max) {
        const int got = avcodec_receive_frame(decoder, frame);
        if (got == 0) {
            // The cached context is reused while sizes and format stay the same and rebuilt if a
            // frame changes them, so a movie of constant format pays for the scaler's setup once.
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                          width, height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
            std::uint8_t* planes[4] = {rows.data(), nullptr, nullptr, nullptr};
            // Rows are packed with no padding: 100 pixels take 300 bytes and 101 take 303. The
            // buffer size above and the comparisons rely on this.
            int strides[4] = {width * 3, 0, 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            sink(rows);
            ++count;
            continue;
        }
        // Any other result normally means that the decoder wants input. Once draining there is no
        // input left to give, so the loop ends then too.
        if (got == AVERROR_EOF || draining) break;
        if (av_read_frame(format, packet) < 0) {
            draining = true;
            // The null packet starts draining: the decoder hands out the frames it still holds and
            // then reports AVERROR_EOF. Without it, delayed last frames would be lost.
            avcodec_send_packet(decoder, nullptr);
            continue;
        }
        if (packet->stream_index == index) avcodec_send_packet(decoder, packet);
        // Packets of other streams, such as sound, are released here as well; each av_read_frame
        // hands over a new reference.
        av_packet_unref(packet);
    }
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return count;
}

// ---- ours -------------------------------------------------------------------

template <typename Sink>
int ploverDecode(const std::string& path, Sink&& sink) {
    void* reader = InitPlover(path.c_str());
    if (!reader) return -1;
    dsmedia::BitmapInfoHeader header;
    double rate = 0, duration = 0;
    GetDSVideoFileInfo(reader, &header, &rate, &duration);
    GetDSSampleStart(reader, 0.0, 0.0);
    int count = 0;
    for (;;) {
        // Cleared before each call, because a buffer still null afterwards is what ends the loop.
        std::uint8_t* buffer = nullptr;
        std::int32_t size = 0;
        double time = 0;
        GetDSNextSample(reader, &buffer, &size, &time);
        if (!buffer) break;
        sink(buffer, header.width, header.height);
        // The sink sees the rows only during its call. One that needs them later has to copy them,
        // as compareMovie does through topDown.
        PloverFreeBuffer(buffer);
        ++count;
    }
    FreePlover(reader);
    return count;
}

// Turns bottom-up rows padded to four bytes into the packed top-down layout of peerDecode, so both
// sides can be compared byte by byte. The stride rounds up: 101 pixels are 303 bytes, stored in
// 304, and the last byte is dropped.
std::string topDown(const std::uint8_t* rows, int width, int height) {
    const int stride = (width * 3 + 3) & ~3;
    std::string out;
    for (int y = height - 1; y >= 0; --y) out.append(reinterpret_cast<const char*>(rows) + y * stride, width * 3);
    return out;
}

bool compareMovie(const std::string& path) {
    std::vector<std::string> ours, peer;
    int compared = 0;
    ploverDecode(path, [&](const std::uint8_t* rows, int w, int h) {
        // Only the first 40 frames are stored, though ploverDecode still runs to the end of the
        // movie. At 1280 x 720 a frame is 2,764,800 bytes, so 40 take about 110 MB on each side.
        if (ours.size() < 40) ours.push_back(topDown(rows, w, h));
    });
    peerDecode(path, 0, 0, 40, [&](const std::vector<std::uint8_t>& rows) {
        // The last 64 bytes are the scaler's spare room, not picture, and are cut off.
        peer.emplace_back(reinterpret_cast<const char*>(rows.data()), static_cast<std::size_t>(rows.size() - 64));
    });
    bool same = ours.size() == peer.size();
    // Stops at the first frame that differs, which is counted too: a difference in the third frame
    // prints "first 3 frames DIFFER".
    for (std::size_t i = 0; same && i < ours.size(); ++i, ++compared) same = ours[i] == peer[i];
    std::printf("%s: first %d frames %s\n", path.c_str(), compared, same ? "identical" : "DIFFER");
    return same;
}

bool comparePosters() {
    std::uint8_t* buffer = nullptr;
    // The box goes in and the picture's size comes back in the same variables. The peer then
    // scales to that size, so both pictures have equal dimensions.
    std::int32_t size = 0, w = 100, h = 75;
    if (GetPosterBitmap(posterPath(0).c_str(), &buffer, &size, &w, &h) != 0 || !buffer) return false;
    const std::string ours = topDown(buffer + 40, w, h);
    KestrelFreeBuffer(buffer);
    std::string peer;
    peerDecode(posterPath(0), w, h, 1, [&](const std::vector<std::uint8_t>& rows) {
        peer.assign(reinterpret_cast<const char*>(rows.data()), rows.size() - 64);
    });
    // Scaled rows written bottom-up (ours) and top-down (the peer) may take
    // different vector paths in libswscale: compared by PSNR.
    double sum = 0;
    for (std::size_t i = 0; i < ours.size() && ours.size() == peer.size(); ++i) {
        // Through unsigned char, since plain char may be signed: a byte of 200 would otherwise
        // count as -56.
        const double d = static_cast<unsigned char>(ours[i]) - static_cast<double>(static_cast<unsigned char>(peer[i]));
        sum += d * d;
    }
    // This is 10 * log10(255^2 / mean squared error), the mean being sum / size. Unequal sizes
    // give 0 and so fail; equal pictures give 99 in place of a division by zero. The limit of 40
    // dB below corresponds to a mean squared error of about 6.5.
    const double psnr = ours.size() != peer.size() ? 0.0
                        : sum == 0                 ? 99.0
                                                   : 10.0 * std::log10(255.0 * 255.0 * ours.size() / sum);
    if (std::getenv("PLOVER_BENCH_DUMP")) {
        for (const auto& [name, bytes] : {std::pair<const char*, const std::string*>{"/ours.ppm", &ours}, {"/peer.ppm", &peer}}) {
            FILE* f = std::fopen((DIR + name).c_str(), "wb");
            std::fprintf(f, "P6 %d %d 255\n", w, h);
            for (std::size_t i = 0; i + 2 < bytes->size(); i += 3) {
                // PPM stores red first, while the rows hold blue, green, red.
                const char rgb[3] = {(*bytes)[i + 2], (*bytes)[i + 1], (*bytes)[i]};
                std::fwrite(rgb, 1, 3, f);
            }
            std::fclose(f);
        }
    }
    std::printf("poster %d x %d: %s, PSNR %.1f dB\n", w, h, ours == peer ? "identical" : "differ", psnr);
    return psnr >= 40.0;
}

void BM_PloverOurs(benchmark::State& state, std::string path) {
    for (auto _ : state) {
        std::uint64_t sum = 0;
        // One byte of each frame is read and summed, so the sink costs almost nothing and the time
        // is that of decoding.
        const int n = ploverDecode(path, [&](const std::uint8_t* rows, int, int) { sum += rows[0]; });
        benchmark::DoNotOptimize(sum);
        state.counters["frames"] = n;
    }
}

void BM_PloverPeer(benchmark::State& state, std::string path) {
    for (auto _ : state) {
        std::uint64_t sum = 0;
        // Size 0 keeps the stream's own, and 1 << 30 is no limit in practice: a 60 s movie at 15
        // frames per second has 900 frames.
        const int n = peerDecode(path, 0, 0, 1 << 30, [&](const std::vector<std::uint8_t>& rows) { sum += rows[0]; });
        benchmark::DoNotOptimize(sum);
        state.counters["frames"] = n;
    }
}

void BM_PosterOurs(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < POSTER_FILES; ++i) {
            std::uint8_t* buffer = nullptr;
            std::int32_t size = 0, w = 100, h = 75;
            GetPosterBitmap(posterPath(i).c_str(), &buffer, &size, &w, &h);
            benchmark::DoNotOptimize(buffer);
            KestrelFreeBuffer(buffer);
        }
    }
}

void BM_PosterPeer(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < POSTER_FILES; ++i) {
            std::uint8_t first = 0;
            // A 1280 x 720 picture fitted into 100 x 75 is 100 wide and 720 * 100 / 1280 = 56.25
            // high, taken as 56.
            peerDecode(posterPath(i), 100, 56, 1, [&](const std::vector<std::uint8_t>& rows) { first = rows[0]; });
            benchmark::DoNotOptimize(first);
        }
    }
}

// Prints as the console reporter does and also keeps each benchmark's median, for the ratios main
// prints at the end.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Single repetitions arrive here as well and are passed over. The key is the name as
            // registered, without the suffixes for iterations and repeats, so main can look it up
            // by the same string.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    if (!makeFixtures()) return 1;
    // Nothing is timed unless both sides give matching pictures; the first mismatch ends the
    // program with 1.
    if (!compareMovie(mjpegMovie()) || !compareMovie(asfMovie()) || !comparePosters()) return 1;
    const std::pair<const char*, std::string> movies[] = {{"mjpeg", mjpegMovie()}, {"msmpeg4", asfMovie()}};
    // Repeats of each (GLIMMORA_BENCH_REPEATS, 5 unless set).
    const char* repeats_text = std::getenv("GLIMMORA_BENCH_REPEATS");
    // atoi gives 0 for text that is no number, so "abc", "0" and "-2" all fall back to 5.
    const int repeats = repeats_text && std::atoi(repeats_text) > 0 ? std::atoi(repeats_text) : 5;
    for (const auto& [name, path] : movies) {
        // One iteration is one whole movie, and the repeats supply the samples for the median.
        // Wall time is used on both sides.
        benchmark::RegisterBenchmark((std::string("Plover/ours/") + name).c_str(), BM_PloverOurs, path)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repeats)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("Plover/peer/") + name).c_str(), BM_PloverPeer, path)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repeats)->UseRealTime();
    }
    benchmark::RegisterBenchmark("Poster/ours", BM_PosterOurs)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repeats)->UseRealTime();
    benchmark::RegisterBenchmark("Poster/peer", BM_PosterPeer)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repeats)->UseRealTime();
    std::vector<char*> args(argv, argv + argc);
    // Repeats of the different benchmarks are mixed, so a slow spell of the machine doesn't fall
    // on one side alone. Being last, the flag overrides the same flag given by the user.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [name, path] : movies) {
        // A name without a median, such as one left out by --benchmark_filter, reads as 0 from the
        // map, and the test on peer then skips its line.
        const double ours = reporter.medians[std::string("Plover/ours/") + name];
        const double peer = reporter.medians[std::string("Plover/peer/") + name];
        if (peer > 0) std::printf("Plover %-8s median ours %.1f ms, peer %.1f ms, ratio %.3f (goal within 1.2)\n", name, ours, peer, ours / peer);
    }
    const double ours = reporter.medians["Poster/ours"], peer = reporter.medians["Poster/peer"];
    if (peer > 0) std::printf("Posters x100     median ours %.1f ms, peer %.1f ms, ratio %.3f (goal within 1.3)\n", ours, peer, ours / peer);
    return 0;
}
