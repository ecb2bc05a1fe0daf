// The movie player's seek-and-show (CMediaPlayer2::SetCurrentPosition: seek,
// decode to the position, the frame as a picture) on a 20 s 1280 x 720
// MJPEG clip at 30 positions, beside FFmpeg's own seek and decode of the
// same frame in a bare libavformat, libavcodec and libswscale loop (one
// decoding thread each side). The frames are compared first; then
// interleaved repeats, their medians, the ratio and the positions a second.
//
// The clip is made by the ffmpeg command under /tmp/glimmora_player_bench
// (kept between runs).
//
//   [GLIMMORA_BENCH_REPEATS=N] ./build/release/bench/glimmora_player_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "moviemaker/controls/media_player.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Times random seeks in one generated clip through CMediaPlayer2 and through PeerSeeker, a plain
// FFmpeg loop. main creates the clip if needed, then compareFrames demands byte-identical pictures
// at four positions before anything is timed. Both benchmarks visit the same list from
// positions(), and one iteration covers the whole list. MedianReporter keeps the medians from
// which main prints the ratio and the positions per second.
const std::string DIR = "/tmp/glimmora_player_bench";
// Built from DIR during static initialisation, so it has to stay below it.
const std::string CLIP = DIR + "/clip_mjpeg.avi";
constexpr int POSITIONS = 30;

std::vector<double> positions() {
    // Spread over the clip in an order that jumps back and forth.
    std::vector<double> at;
    // A fixed seed, so both sides and every run seek to the same places.
    unsigned seed = 12345;
    for (int i = 0; i < POSITIONS; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Gives hundredths of a second from 0.00 to 18.99, the first being 11.38. Staying a second
        // short of the 20 s clip's end means there is a frame at or after every position.
        at.push_back(static_cast<double>((seed >> 8) % 1900) / 100.0);
    }
    return at;
}

// FFmpeg's frame at or after t as top-down BGR24 rows.
class PeerSeeker {
public:
    explicit PeerSeeker(const std::string& path) {
        avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
        avformat_find_stream_info(format_, nullptr);
        index_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(format_->streams[index_]->codecpar->codec_id);
        decoder_ = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder_, format_->streams[index_]->codecpar);
        // Has to be set before avcodec_open2, which creates the decoder's threads.
        decoder_->thread_count = 1;
        avcodec_open2(decoder_, codec, nullptr);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        // Room for tightly packed BGR24 rows plus 64 spare bytes. compareFrames counts on exactly
        // this surplus when it checks sizes.
        rows_.resize(static_cast<std::size_t>(decoder_->width) * decoder_->height * 3 + 64);
    }
    ~PeerSeeker() {
        sws_freeContext(scaler_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&decoder_);
        avformat_close_input(&format_);
    }
    // Seeks to a key frame no later than the target, then decodes forward until a frame's time
    // reaches t. At 15 frames a second, 11.38 s falls between frames 170 (11.33 s) and 171 (11.40
    // s), so frame 171 is returned. The result refers to rows_, which the next call overwrites. If
    // the clip ends before t is reached, rows_ keeps its earlier content.
    const std::vector<std::uint8_t>& at(double t) {
        const AVRational base = format_->streams[index_]->time_base;
        const auto target = static_cast<std::int64_t>(std::llround(t * base.den / base.num));
        av_seek_frame(format_, index_, target, AVSEEK_FLAG_BACKWARD);
        // Drops what the decoder holds from before the seek; otherwise a frame from the old
        // position could come out first.
        avcodec_flush_buffers(decoder_);
        while (av_read_frame(format_, packet_) >= 0) {
            if (packet_->stream_index != index_) {
                av_packet_unref(packet_);
                continue;
            }
            avcodec_send_packet(decoder_, packet_);
            av_packet_unref(packet_);
            // A nonzero result usually means the decoder needs another packet before it can give a
            // frame.
            if (avcodec_receive_frame(decoder_, frame_) != 0) continue;
            const double shown = static_cast<double>(frame_->best_effort_timestamp) * base.num / base.den;
            // The small tolerance keeps a frame that lies exactly on t from being rejected through
            // floating-point rounding.
            if (shown + 1e-6 < t) continue;
            scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height,
                                           static_cast<AVPixelFormat>(frame_->format), frame_->width, frame_->height,
                                           AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
            std::uint8_t* planes[4] = {rows_.data(), nullptr, nullptr, nullptr};
            // No padding between rows, to match the layout bgrOf produces.
            int strides[4] = {frame_->width * 3, 0, 0, 0};
            sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides);
            break;
        }
        return rows_;
    }

private:
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int index_ = 0;
    std::vector<std::uint8_t> rows_;
};

// Copies pixel by pixel because QImage may use another byte order and pads its rows. The result is
// packed blue, green, red from the top row down, like PeerSeeker's. This is slow, but only the
// untimed comparison uses it.
std::string bgrOf(const QImage& image) {
    std::string out;
    out.reserve(static_cast<std::size_t>(image.width()) * image.height() * 3);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            out.push_back(static_cast<char>(qBlue(p)));
            out.push_back(static_cast<char>(qGreen(p)));
            out.push_back(static_cast<char>(qRed(p)));
        }
    return out;
}

bool compareFrames() {
    CMediaPlayer2 player;
    player.SetProperty23(false);
    player.SetFileName(CLIP);
    PeerSeeker peer(CLIP);
    int same = 0;
    // Covers the start, a backward jump (7.3 to 2.0) and times between frames: 7.3 s is 109.5
    // frames in, so both sides must settle on frame 110.
    for (double t : {0.0, 7.3, 2.0, 18.5}) {
        player.SetCurrentPosition(t);
        const std::string ours = bgrOf(player.viewFrame());
        const std::vector<std::uint8_t>& theirs = peer.at(t);
        double sum = 0.0;
        for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
            const double d = static_cast<unsigned char>(ours[i]) - static_cast<double>(theirs[i]);
            sum += d * d;
        }
        // The same as 255 squared over the mean square error, with the byte count moved to the
        // top. Identical data would divide by zero and gets 99.
        const double psnr = sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * ours.size() / sum);
        // The peer's buffer is 64 bytes longer than the picture, so matching sizes differ by
        // exactly that.
        if (ours.size() + 64 == theirs.size() && sum == 0.0) ++same;
        else std::printf("frame at %.1f s differs: %zu / %zu bytes, PSNR %.1f dB\n", t, ours.size(), theirs.size(), psnr);
    }
    std::printf("frames compared: %d of 4 identical\n", same);
    return same == 4;
}

void BM_SeekOurs(benchmark::State& state) {
    // Opened outside the timed loop, so only seeking, decoding and producing the picture are
    // measured; BM_SeekPeer does the same.
    CMediaPlayer2 player;
    player.SetProperty23(false);
    player.SetFileName(CLIP);
    const std::vector<double> at = positions();
    for (auto _ : state) {
        for (double t : at) {
            player.SetCurrentPosition(t);
            // Uses the picture's bytes so that fetching the frame counts as part of the measured
            // work.
            benchmark::DoNotOptimize(player.viewFrame().constBits());
        }
    }
}

void BM_SeekPeer(benchmark::State& state) {
    PeerSeeker peer(CLIP);
    const std::vector<double> at = positions();
    for (auto _ : state) {
        for (double t : at) benchmark::DoNotOptimize(peer.at(t).data());
    }
}

// Stores each median under its registered name and still passes every run on for the usual console
// output.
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
    // Must come before QApplication, which picks its platform plugin while being constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    std::filesystem::create_directories(DIR);
    // Only existence is checked, so after changing the ffmpeg options the old clip must be deleted
    // by hand.
    if (!std::filesystem::exists(CLIP)) {
        const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                                    "testsrc2=size=1280x720:rate=15:duration=20 -c:v mjpeg -q:v 3 '" + CLIP + "'";
        if (std::system(command.c_str()) != 0) return 1;
    }
    if (!compareFrames()) return 1;
    const char* repeats_text = std::getenv("GLIMMORA_BENCH_REPEATS");
    // Unset, non-numeric, zero or negative text falls back to 7. With 1 there is no median, and
    // the summary line at the end is not printed.
    const int repeats = repeats_text && std::atoi(repeats_text) > 0 ? std::atoi(repeats_text) : 7;
    benchmark::RegisterBenchmark("PlayerSeek/ours", BM_SeekOurs)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repeats)->UseRealTime();
    benchmark::RegisterBenchmark("PlayerSeek/peer", BM_SeekPeer)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repeats)->UseRealTime();
    std::vector<char*> args(argv, argv + argc);
    // Mixes the repetitions of both benchmarks, so a drift in machine speed falls on both and not
    // on one side of the ratio. Being last, it overrides the same flag given by the user.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A name with no stored median reads as 0, which the check below catches before dividing. The
    // medians are milliseconds for all 30 positions, so 600 ms means 30 * 1000 / 600 = 50
    // positions a second.
    const double ours = reporter.medians["PlayerSeek/ours"], peer = reporter.medians["PlayerSeek/peer"];
    if (peer > 0 && ours > 0)
        std::printf("Seek-and-show x%d: median ours %.1f ms, peer %.1f ms, ratio %.3f (goal within 1.3); "
                    "%.0f positions a second (goal 30)\n",
                    POSITIONS, ours, peer, ours / peer, POSITIONS * 1000.0 / ours);
    return 0;
}
