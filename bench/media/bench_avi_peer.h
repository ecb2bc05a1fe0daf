// What the AVI benches share: the 100 photograph-like 1920 x 1080 frames
// (ten cycled), the two encoder settings, the peer (libavcodec and
// libavformat used directly, one thread, every frame a key frame), the
// decoder and PSNR that compare the outputs first, and the reporter that
// keeps each benchmark's median for the ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "platform/media/avi_file.h"

namespace benchavi {

// Generates source pictures, encodes them to AVI through FFmpeg, and checks and times that against
// a writer the caller supplies. Both writers draw on frames(), which builds its pictures on first
// use and keeps them for the life of the process. compareOutputs runs the two writers for each
// Setting, reads both files back through decode and reports the difference with psnrOf. timeWrites
// then times one writer at a time, and MedianReporter collects the medians by benchmark name. W, H
// and FRAMES fix the buffer sizes as well as the frame rate counter, so they must describe what
// both writers produce.
constexpr int W = 1920, H = 1080, FRAMES = 100, DISTINCT = 10;

// One encoding to compare. The name also ends up in output file names and benchmark names, so it
// has to suit both, and the frame list bench tests for "msvc" by text.
struct Setting {
    const char* name;
    // Written by the peer as the stream's codec tag and passed by the frame list bench as its
    // compressor handler, so both files carry the same code.
    std::uint32_t handler;
    const char* encoder;
    // Runs from 0 to 10000, higher being better. A negative value makes the peer leave its
    // quantiser settings alone.
    std::int32_t quality;
};
inline const Setting SETTINGS[] = {
    {"msvc", platform::media::HANDLER_MSVC, "msvideo1", -1},
    {"XVID_lQ7500", platform::media::fourcc('X', 'V', 'I', 'D'), "mpeg4", 7500},
};

// Smooth photographic colour with a soft vignette and a little grain.
inline const std::vector<std::vector<std::uint8_t>>& frames() {
    // A function-local static, so the cost of building falls on the first caller. compareOutputs
    // runs before the timed benchmarks and so keeps it out of their times.
    static const std::vector<std::vector<std::uint8_t>> made = [] {
        std::vector<std::vector<std::uint8_t>> all;
        // The fixed seed gives the same pixels on every run. It is not reset per frame, so the
        // grain carries on from one picture to the next instead of repeating.
        unsigned seed = 12345;
        for (int n = 0; n < DISTINCT; ++n) {
            std::vector<std::uint8_t> f(static_cast<std::size_t>(W) * H * 4);
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    const double fx = double(x) / W, fy = double(y) / H;
                    // The vignette is 1.0 at the centre and falls to 0.7 in the corners: 1 - 0.6 *
                    // (0.25 + 0.25).
                    const double v = 1.0 - 0.6 * ((fx - 0.5) * (fx - 0.5) + (fy - 0.5) * (fy - 0.5));
                    seed = seed * 1103515245u + 12345u;
                    // Gives -3 to 3, and the same value is added to all three colours, so the
                    // grain changes brightness rather than hue. The high bits are used because the
                    // low bits of such a generator repeat quickly.
                    const int grain = int((seed >> 16) % 7) - 3;
                    std::uint8_t* p = &f[(std::size_t(y) * W + x) * 4];
                    p[0] = std::uint8_t(std::clamp(int(v * (110 + 90 * std::sin(3.1 * fx + 0.2 * n))) + grain, 0, 255));
                    p[1] = std::uint8_t(std::clamp(int(v * (120 + 80 * std::cos(2.3 * fy - 0.1 * n))) + grain, 0, 255));
                    p[2] = std::uint8_t(std::clamp(int(v * (130 + 100 * std::sin(1.7 * (fx + fy) + 0.3 * n))) + grain, 0, 255));
                    p[3] = 255;
                }
            }
            all.push_back(std::move(f));
        }
        return all;
    }();
    return made;
}

// The peer: libavcodec and libavformat, as a program using them directly
// would write the same file.
inline bool writePeer(const Setting& s, const std::string& path) {
    const AVCodec* codec = avcodec_find_encoder_by_name(s.encoder);
    AVFormatContext* out = nullptr;
    if (!codec || avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return false;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = W;
    c->height = H;
    c->time_base = AVRational{1, 10};
    c->framerate = AVRational{10, 1};
    c->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_BGRA;
    // A group size of 1 or 0 asks for key frames only; the picture type set on each frame below
    // asks for the same.
    c->gop_size = codec->id == AV_CODEC_ID_MSVIDEO1 ? 1 : 0;
    c->keyint_min = 1;
    c->max_b_frames = 0;
    c->thread_count = 1;
    if (s.quality >= 0) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // Maps quality to a quantiser from 31 (worst) to 1 (best), rounding to nearest. For 7500:
        // (225000 + 5000) / 10000 = 23, and 31 - 23 = 8. FFmpeg wants it in lambda units, hence
        // the factor.
        c->global_quality = FF_QP2LAMBDA * (31 - (s.quality * 30 + 5000) / 10000);
    }
    bool ok = avcodec_open2(c, codec, nullptr) >= 0;
    AVStream* st = avformat_new_stream(out, nullptr);
    // Comes after avcodec_open2 so that any header data the encoder made while opening is copied
    // to the stream too.
    avcodec_parameters_from_context(st->codecpar, c);
    st->time_base = c->time_base;
    // Must follow the parameter copy, which would overwrite the tag, and come before the header is
    // written.
    st->codecpar->codec_tag = s.handler;
    ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    SwsContext* sws = sws_getContext(W, H, AV_PIX_FMT_BGRA, W, H, c->pix_fmt, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr,
                                     nullptr, nullptr);
    AVFrame* f = av_frame_alloc();
    f->format = c->pix_fmt;
    f->width = W;
    f->height = H;
    ok = ok && av_frame_get_buffer(f, 0) >= 0;
    AVPacket* p = av_packet_alloc();
    // Takes every packet the encoder has ready; a negative result means it wants more input or is
    // finished. A failed write is remembered in ok while the remaining packets are still taken.
    auto drain = [&] {
        while (avcodec_receive_packet(c, p) >= 0) {
            p->stream_index = 0;
            // The muxer may change the stream's time base when it writes the header, so the
            // timestamps are converted from the encoder's.
            av_packet_rescale_ts(p, c->time_base, st->time_base);
            ok = av_write_frame(out, p) >= 0 && ok;
            av_packet_unref(p);
        }
    };
    for (int i = 0; ok && i < FRAMES; ++i) {
        // The encoder may still hold a reference to the last frame's buffer; this gives f a buffer
        // of its own before sws_scale overwrites it.
        av_frame_make_writable(f);
        const std::uint8_t* src[1] = {frames()[i % DISTINCT].data()};
        const int stride[1] = {W * 4};
        sws_scale(sws, src, stride, 0, H, f->data, f->linesize);
        f->pts = i;
        // With the fixed quantiser flag set, the encoder reads the quality from each frame, so
        // setting it on the context alone is not enough.
        f->quality = c->global_quality;
        f->pict_type = AV_PICTURE_TYPE_I;
        ok = avcodec_send_frame(c, f) >= 0;
        drain();
    }
    // A null frame starts the flush, and the second drain collects packets the encoder was holding
    // back. Both must come before the trailer, which completes the file.
    avcodec_send_frame(c, nullptr);
    drain();
    ok = av_write_trailer(out) >= 0 && ok;
    avio_closep(&out->pb);
    av_packet_free(&p);
    av_frame_free(&f);
    sws_freeContext(sws);
    avcodec_free_context(&c);
    avformat_free_context(out);
    return ok;
}

// Every frame of a file decoded to BGRA.
inline std::vector<std::uint8_t> decode(const std::string& path, int* count) {
    std::vector<std::uint8_t> all;
    *count = 0;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return all;
    avformat_find_stream_info(in, nullptr);
    const int index = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(in->streams[index]->codecpar->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, in->streams[index]->codecpar);
    c->thread_count = 1;
    avcodec_open2(c, codec, nullptr);
    AVPacket* p = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(W) * H * 4);
    auto take = [&] {
        while (avcodec_receive_frame(c, f) >= 0) {
            // Scales to W x H whatever size the file has, which keeps byte offsets comparable
            // between files. The context is reused while size and format stay the same.
            sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), W, H, AV_PIX_FMT_BGRA,
                                       SWS_POINT, nullptr, nullptr, nullptr);
            std::uint8_t* dst[1] = {row.data()};
            const int stride[1] = {W * 4};
            sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
            all.insert(all.end(), row.begin(), row.end());
            ++*count;
        }
    };
    while (av_read_frame(in, p) >= 0) {
        if (p->stream_index == index) avcodec_send_packet(c, p);
        av_packet_unref(p);
        take();
    }
    // A null packet flushes the decoder, so frames it still holds are counted as well.
    avcodec_send_packet(c, nullptr);
    take();
    sws_freeContext(sws);
    av_frame_free(&f);
    av_packet_free(&p);
    avcodec_free_context(&c);
    avformat_close_input(&in);
    return all;
}

// Peak signal-to-noise ratio in dB over blue, green and red; alpha is skipped. Sizes that differ,
// as when a frame is missing, or empty input give 0, and identical pixels give 99 because the
// formula would divide by zero. If every colour byte is off by 1, the mean square error is 1 and
// the result about 48.1 dB.
inline double psnrOf(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        const double d = double(a[i]) - b[i];
        sum += d * d;
        ++n;
    }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

// Keeps the median of each benchmark for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregates exist only for benchmarks with more than one repetition. The function
            // name leaves out suffixes such as the repeat count, so callers can look up the name
            // they registered; the time is in that benchmark's own unit.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

// Outputs first: the same frames from both sides, written to the paths
// outPath gives and decoded; false when a write failed.
inline bool compareOutputs(const std::function<std::string(const char*, const Setting&)>& outPath,
                           const std::function<bool(const Setting&, const std::string&)>& writeOurs) {
    for (const Setting& s : SETTINGS) {
        const std::string ours = outPath("ours", s), peer = outPath("peer", s);
        std::remove(ours.c_str());
        std::remove(peer.c_str());
        if (!writeOurs(s, ours) || !writePeer(s, peer)) {
            std::fprintf(stderr, "%s: a write failed\n", s.name);
            return false;
        }
        int n_ours = 0, n_peer = 0;
        const std::vector<std::uint8_t> a = decode(ours, &n_ours), b = decode(peer, &n_peer);
        std::vector<std::uint8_t> source;
        // Repeats the ten pictures in the order the peer wrote them, so byte i of the source lines
        // up with byte i of a decoded file.
        for (int i = 0; i < FRAMES; ++i) source.insert(source.end(), frames()[i % DISTINCT].begin(), frames()[i % DISTINCT].end());
        std::printf("%-12s frames ours %d peer %d; decoded ours vs peer: %s (PSNR %.1f dB); PSNR to the source: ours %.2f dB, peer %.2f dB\n",
                    s.name, n_ours, n_peer, a == b ? "identical" : "differ", psnrOf(a, b), psnrOf(a, source),
                    psnrOf(b, source));
    }
    return true;
}
// Times write(path) once per iteration, the file left by the run before
// removed first (it would be appended to); frames per second as a counter.
inline void timeWrites(benchmark::State& state, const std::string& path,
                       const std::function<bool(const std::string&)>& write) {
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(path.c_str());
        state.ResumeTiming();
        if (!write(path)) state.SkipWithError("a write failed");
    }
    // kIsRate divides the total by the elapsed time: one iteration of 2 s gives 100 / 2 = 50
    // frames per second.
    state.counters["frames_per_s"] = benchmark::Counter(double(FRAMES) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}

}  // namespace benchavi
