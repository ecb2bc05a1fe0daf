/*
 * Writes AVI files through FFmpeg and reads the facts of existing ones. create() starts an empty
 * stream, while append() first copies the old samples; both build a State and hand it to the
 * writer only once the header is written. From then on each sample, whether encoded, copied or
 * repeated, passes through State::writePacket, which numbers it and keeps a reference to it. A
 * failure while writing frames is remembered in State::failed, so that finish() removes the
 * temporary file instead of renaming it over the target.
 */
#include "platform/media/avi_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace platform::media {

namespace {

// The encoders, and the muxer tag each stream gets (0: the muxer's own).
const std::vector<AviEncoder> ENCODERS = {
    {fourcc('m', 's', 'v', 'c'), "msvideo1", "Microsoft Video 1"},
    {fourcc('M', 'J', 'P', 'G'), "mjpeg", "Motion JPEG"},
    {fourcc('X', 'V', 'I', 'D'), "mpeg4", "MPEG-4 Visual (XVID)"},
    {fourcc('D', 'I', 'V', 'X'), "mpeg4", "MPEG-4 Visual (DIVX)"},
    {fourcc('F', 'M', 'P', '4'), "mpeg4", "MPEG-4 Visual (FMP4)"},
    {fourcc('M', 'P', '4', '2'), "msmpeg4v2", "Microsoft MPEG-4 V2"},
    {fourcc('M', 'P', '4', '3'), "msmpeg4", "Microsoft MPEG-4 V3"},
    {fourcc('D', 'I', 'V', '3'), "msmpeg4", "Microsoft MPEG-4 V3 (DIV3)"},
    {fourcc('c', 'v', 'i', 'd'), "cinepak", "Cinepak"},
    {fourcc('H', 'F', 'Y', 'U'), "huffyuv", "HuffYUV (lossless)"},
    {fourcc('F', 'F', 'V', '1'), "ffv1", "FFV1 (lossless)"},
    {fourcc('Z', 'M', 'B', 'V'), "zmbv", "Zip Motion Blocks Video"},
    {fourcc('D', 'I', 'B', ' '), "rawvideo", "Full Frames (Uncompressed)"},
};

// FFmpeg's own notes on standard error only for errors.
void quietLogs() {
    // A function-local static is initialised once, even with several threads calling, so the log
    // level is set on the first call and left alone afterwards.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
}

// Null has two causes: the table has no row for the handler, or the installed libavcodec lacks the
// encoder that the row names.
const AVCodec* encoderOf(std::uint32_t handler) {
    quietLogs();
    const AviEncoder* row = findAviEncoder(handler);
    return row ? avcodec_find_encoder_by_name(row->encoder_name) : nullptr;
}

// The encoder's pixel format for 32-bit BGRA input: the layout itself when
// it takes it, else the one that loses least.
AVPixelFormat pixelFormatFor(const AVCodec* codec) {
    // An encoder that publishes no list of formats is simply offered BGRA; avcodec_open2 then has
    // the last word.
    if (!codec->pix_fmts) return AV_PIX_FMT_BGRA;
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == AV_PIX_FMT_BGRA) return AV_PIX_FMT_BGRA;
    }
    // BGR0 has the same byte order with the fourth byte unused, so rows can still be copied
    // without a scaler (see State::direct). It is looked for only after the whole list has been
    // searched for BGRA.
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == AV_PIX_FMT_BGR0) return AV_PIX_FMT_BGR0;
    }
    // The 0 says that the alpha channel does not matter, so losing it does not count against a
    // format.
    return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGRA, 0, nullptr);
}

// ".<name>.XXXXXX" beside the target, made (empty); "" when it cannot be.
std::string makeTemporaryBeside(const std::string& path) {
    // The same folder means the same file system in the ordinary case, which rename() needs.
    // "clips/a.avi" gives "clips/.a.avi.XXXXXX", and a bare "a.avi" gives "./.a.avi.XXXXXX".
    const std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string leaf(".");
    leaf += target.filename().string();
    leaf += ".XXXXXX";
    const std::string pattern = (folder / leaf).string();
    // mkstemp writes the chosen letters over the X's, so it needs a writable array with its own
    // terminating zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The descriptor is not kept: the empty file holds the name until avio_open opens it again by
    // path.
    const int fd = mkstemp(name.data());
    if (fd < 0) return {};
    ::close(fd);
    return std::string(name.data());
}

struct InputCloser {
    void operator()(AVFormatContext* context) const {
        if (context) avformat_close_input(&context);
    }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// Naming the demuxer turns off format detection, so a file of another container fails here. A
// failed avformat_open_input leaves no context behind to free.
Input openInput(const std::string& path) {
    quietLogs();
    AVFormatContext* context = nullptr;
    const AVInputFormat* avi = av_find_input_format("avi");
    if (avformat_open_input(&context, path.c_str(), avi, nullptr) < 0) return nullptr;
    return Input(context);
}

int findVideoStream(AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return static_cast<int>(i);
    }
    return -1;
}

void describe(AVStream* stream, AviStreamInfo* info) {
    info->width = stream->codecpar->width;
    info->height = stream->codecpar->height;
    // A time base is seconds per frame, the reciprocal of the rate: 1/25 gives rate 25 and scale
    // 1.
    info->rate = stream->time_base.den;
    info->scale = stream->time_base.num;
    // nb_frames is 0 when unknown; the duration, counted in time base units, then stands in for
    // it. An unknown duration is a negative value in FFmpeg and ends as 0.
    info->frames = stream->nb_frames > 0 ? stream->nb_frames : (stream->duration > 0 ? stream->duration : 0);
    info->handler = stream->codecpar->codec_tag;
}

}  // namespace

const std::vector<AviEncoder>& aviEncoderTable() { return ENCODERS; }

const AviEncoder* findAviEncoder(std::uint32_t handler) {
    if (handler == 0) handler = HANDLER_RAW;
    for (const AviEncoder& row : ENCODERS) {
        if (row.handler == handler) return &row;
    }
    return nullptr;
}

bool isAviEncoderAvailable(std::uint32_t handler) { return encoderOf(handler) != nullptr; }

// Reads from the low byte up and stops at the first zero byte: 0x6376736D gives 6D, 73, 76, 63,
// which is "msvc".
std::string handlerText(std::uint32_t handler) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((handler >> (8 * i)) & 0xFF);
        if (c == '\0') break;
        text += c;
    }
    return text;
}

AviProbe probeAviFile(const std::string& path, AviStreamInfo* info) {
    Input input = openInput(path);
    if (!input) return AviProbe::UNREADABLE;
    const int index = findVideoStream(input.get());
    if (index < 0) return AviProbe::NO_VIDEO_STREAM;
    if (info) describe(input->streams[index], info);
    return AviProbe::OK;
}

// What an open file owns. Destroying a State frees the FFmpeg objects but leaves the temporary
// file on disk; whoever drops the State must rename or remove that file.
struct AviFileWriter::State {
    std::string target;
    std::string temporary;
    AVFormatContext* output = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVPacket* last = nullptr;  // the last sample written
    bool have_last = false;
    // Once set it is not cleared, and finish() then skips the trailer and the rename.
    bool failed = false;
    bool header_written = false;
    bool direct = false;  // the encoder takes the input layout as it is
    AviStreamInfo info;
    // Both the timestamp of the next sample and the number of samples so far.
    std::int64_t position = 0;

    ~State() { release(); }

    // May run twice, since the destructor calls it again after finish() or abandon(): each pointer
    // is null after the first pass. The paths are kept, so callers can still rename or remove the
    // file afterwards.
    void release() noexcept {
        if (output) {
            if (output->pb) avio_closep(&output->pb);
            avformat_free_context(output);
            output = nullptr;
        }
        // The stream belongs to the output context and was freed with it.
        stream = nullptr;
        avcodec_free_context(&encoder);
        sws_freeContext(scaler);
        scaler = nullptr;
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_packet_free(&last);
        have_last = false;
    }

    // Can fail after the temporary file has been made; the callers therefore remove it whenever
    // `temporary` is not empty.
    bool openOutput() {
        temporary = makeTemporaryBeside(target);
        if (temporary.empty()) return false;
        if (avformat_alloc_output_context2(&output, nullptr, "avi", temporary.c_str()) < 0 || !output) return false;
        if (avio_open(&output->pb, temporary.c_str(), AVIO_FLAG_WRITE) < 0) return false;
        stream = avformat_new_stream(output, nullptr);
        packet = av_packet_alloc();
        last = av_packet_alloc();
        return stream && packet && last;
    }

    // The encoder for the stream's size and rate; the frame and scaler
    // that feed it.
    bool openEncoder(const AVCodec* codec, std::int32_t quality) {
        encoder = avcodec_alloc_context3(codec);
        frame = av_frame_alloc();
        if (!encoder || !frame) return false;
        encoder->width = info.width;
        encoder->height = info.height;
        encoder->time_base = AVRational{info.scale, info.rate};
        encoder->framerate = AVRational{info.rate, info.scale};
        encoder->pix_fmt = pixelFormatFor(codec);
        encoder->gop_size = 0;  // intra only
        encoder->keyint_min = 1;
        encoder->max_b_frames = 0;
        encoder->thread_count = 1;
        if (quality >= 0) {
            // Maps quality linearly to a quantiser, with 5000 added to round: 0 gives 31, 5000
            // gives 31 - 155000 / 10000 = 16, and 10000 gives 31 - 30 = 1. Larger values are held
            // at 10000, and negative ones leave the encoder's default.
            const int q = 31 - (std::min(quality, 10000) * 30 + 5000) / 10000;
            encoder->flags |= AV_CODEC_FLAG_QSCALE;
            encoder->global_quality = FF_QP2LAMBDA * q;
        }
        if (codec->id == AV_CODEC_ID_MSVIDEO1) encoder->gop_size = 1;
        if (avcodec_open2(encoder, codec, nullptr) < 0) return false;
        // av_frame_get_buffer below sizes the planes from these three fields, so they must be set
        // first. The format is read back from the opened encoder.
        frame->format = encoder->pix_fmt;
        frame->width = info.width;
        frame->height = info.height;
        direct = encoder->pix_fmt == AV_PIX_FMT_BGRA || encoder->pix_fmt == AV_PIX_FMT_BGR0;
        if (!direct) {
            // Source and target have the same size; only the pixel format is converted.
            scaler = sws_getContext(info.width, info.height, AV_PIX_FMT_BGRA, info.width, info.height,
                                    encoder->pix_fmt, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr,
                                    nullptr, nullptr);
            if (!scaler) return false;
        }
        return av_frame_get_buffer(frame, 0) >= 0;
    }

    // Replaces whatever timing the packet came with: one tick per sample, numbered from 0 without
    // gaps. That lets encoded, copied and repeated samples follow one another in one stream.
    bool writePacket(AVPacket* p) {
        p->stream_index = 0;
        p->pts = position;
        p->dts = position;
        p->duration = 1;
        p->flags |= AV_PKT_FLAG_KEY;
        // av_packet_ref overwrites its target without freeing it, so the earlier reference has to
        // be dropped first.
        av_packet_unref(last);
        if (av_packet_ref(last, p) < 0) return false;
        have_last = true;
        ++position;
        return av_write_frame(output, p) >= 0;
    }

    // Takes out all packets that are ready. EAGAIN (the encoder wants another frame) and EOF (it
    // has been flushed) both mean there is nothing left for now and count as success.
    bool drain() {
        for (;;) {
            const int got = avcodec_receive_packet(encoder, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return false;
            const bool ok = writePacket(packet);
            av_packet_unref(packet);
            if (!ok) return false;
        }
    }
};

AviFileWriter::AviFileWriter() = default;

AviFileWriter::~AviFileWriter() { abandon(); }

bool AviFileWriter::isOpen() const noexcept { return state_ != nullptr; }

const AviStreamInfo& AviFileWriter::viewStream() const noexcept {
    static const AviStreamInfo none;
    return state_ ? state_->info : none;
}

std::int64_t AviFileWriter::viewFrameCount() const noexcept { return state_ ? state_->position : 0; }

AviOpen AviFileWriter::create(const std::string& path, std::uint32_t handler, std::int32_t quality,
                              std::int32_t width, std::int32_t height, std::int32_t rate, std::int32_t scale) {
    abandon();
    const AVCodec* codec = encoderOf(handler);
    if (!codec || width <= 0 || height <= 0 || rate <= 0 || scale <= 0) return AviOpen::NO_ENCODER;
    auto state = std::make_unique<State>();
    state->target = path;
    int num = scale, den = rate;
    // Reduces scale / rate to lowest terms: rate 50 and scale 2 become num 1 and den 25, stored as
    // rate 25, scale 1.
    av_reduce(&num, &den, scale, rate, INT32_MAX);
    state->info = AviStreamInfo{width, height, den, num, 0, handler};
    // The encoder is opened before the output, so a size it refuses leaves no file to clean up.
    if (!state->openEncoder(codec, quality)) {
        return AviOpen::NO_ENCODER;
    }
    if (!state->openOutput()) {
        if (!state->temporary.empty()) std::remove(state->temporary.c_str());
        return AviOpen::CANNOT_CREATE;
    }
    AVStream* stream = state->stream;
    // Must follow the opening of the encoder, which is when the codec's extra header data is
    // filled in.
    avcodec_parameters_from_context(stream->codecpar, state->encoder);
    stream->time_base = state->encoder->time_base;
    stream->avg_frame_rate = state->encoder->framerate;
    const std::uint32_t tag = handler == HANDLER_RAW ? 0 : handler;
    // The handler becomes the tag only if the muxer's own table maps it to this codec; otherwise
    // the tag stays 0 and the muxer picks one.
    stream->codecpar->codec_tag = 0;
    if (tag != 0 && av_codec_get_id(state->output->oformat->codec_tag, tag) == codec->id) {
        stream->codecpar->codec_tag = tag;
    }
    if (avformat_write_header(state->output, nullptr) < 0) {
        state->release();
        std::remove(state->temporary.c_str());
        return AviOpen::CANNOT_CREATE;
    }
    state->header_written = true;
    // The writer takes the State only after every step has succeeded, so isOpen() implies a
    // written header.
    state_ = std::move(state);
    return AviOpen::OK;
}

AviOpen AviFileWriter::append(const std::string& path) {
    abandon();
    Input input = openInput(path);
    if (!input) return AviOpen::UNREADABLE;
    const int index = findVideoStream(input.get());
    if (index < 0) return AviOpen::NO_VIDEO_STREAM;
    AVStream* source = input->streams[index];
    // The encoder is found by the stream's codec id, not through the handler table, so a file
    // whose tag has no row can still be extended.
    const AVCodec* codec = avcodec_find_encoder(source->codecpar->codec_id);
    if (!codec) return AviOpen::NO_ENCODER;
    auto state = std::make_unique<State>();
    state->target = path;
    describe(source, &state->info);
    // Both become parts of the encoder's time base and frame rate, where zero would be
    // meaningless.
    if (state->info.rate <= 0 || state->info.scale <= 0) return AviOpen::UNREADABLE;
    if (!state->openEncoder(codec, -1)) return AviOpen::NO_ENCODER;
    if (!state->openOutput()) {
        if (!state->temporary.empty()) std::remove(state->temporary.c_str());
        return AviOpen::CANNOT_CREATE;
    }
    AVStream* stream = state->stream;
    // Copied from the source rather than from the new encoder, so the tag and extra data still
    // describe the old samples.
    avcodec_parameters_copy(stream->codecpar, source->codecpar);
    stream->time_base = source->time_base;
    stream->avg_frame_rate = AVRational{state->info.rate, state->info.scale};
    bool ok = avformat_write_header(state->output, nullptr) >= 0;
    state->header_written = ok;
    // The existing samples, in order, as they are.
    while (ok) {
        const int got = av_read_frame(input.get(), state->packet);
        if (got == AVERROR_EOF) break;
        if (got < 0) {
            ok = false;
            break;
        }
        // Packets of other streams, such as sound, are left out. Copied samples count in
        // `position` and set `last`, so repeatLastFrame() works right after append().
        if (state->packet->stream_index == index) ok = state->writePacket(state->packet);
        av_packet_unref(state->packet);
    }
    if (!ok) {
        state->release();
        std::remove(state->temporary.c_str());
        return AviOpen::UNREADABLE;
    }
    state_ = std::move(state);
    return AviOpen::OK;
}

bool AviFileWriter::writeFrame(const std::uint8_t* pixels, std::ptrdiff_t stride) {
    if (!state_ || !pixels) return false;
    State& s = *state_;
    // The encoder may still hold a reference to the buffers of the frame sent before; this gives
    // the frame fresh ones in that case, so the earlier picture is not overwritten.
    if (av_frame_make_writable(s.frame) < 0) {
        s.failed = true;
        return false;
    }
    if (s.direct) {
        // Copied row by row because the frame's rows may be padded and the caller's stride may
        // differ: a width of 101 copies 404 bytes, whatever the two row distances are.
        const std::size_t row = static_cast<std::size_t>(s.info.width) * 4;
        for (std::int32_t y = 0; y < s.info.height; ++y) {
            std::memcpy(s.frame->data[0] + y * static_cast<std::ptrdiff_t>(s.frame->linesize[0]), pixels + y * stride,
                        row);
        }
    } else {
        const std::uint8_t* planes[1] = {pixels};
        const int strides[1] = {static_cast<int>(stride)};
        sws_scale(s.scaler, planes, strides, 0, s.info.height, s.frame->data, s.frame->linesize);
    }
    s.frame->pts = s.position;
    s.frame->quality = s.encoder->global_quality;
    s.frame->pict_type = AV_PICTURE_TYPE_I;
    s.frame->key_frame = 1;
    // Draining after each frame leaves the encoder ready to accept the next one.
    const bool ok = avcodec_send_frame(s.encoder, s.frame) >= 0 && s.drain();
    if (!ok) s.failed = true;
    return ok;
}

bool AviFileWriter::repeatLastFrame() {
    if (!state_ || !state_->have_last) return false;
    State& s = *state_;
    // writePacket empties `last` before taking its new reference, so passing `last` itself would
    // lose the sample; the clone keeps the data alive.
    AVPacket* copy = av_packet_clone(s.last);
    if (!copy) return false;
    const bool ok = s.writePacket(copy);
    av_packet_free(&copy);
    if (!ok) s.failed = true;
    return ok;
}

bool AviFileWriter::finish() {
    if (!state_) return false;
    State& s = *state_;
    bool ok = !s.failed;
    // A null frame tells the encoder that no more follow, and drain() then collects what it still
    // holds before the trailer is written.
    if (ok && s.encoder) ok = avcodec_send_frame(s.encoder, nullptr) >= 0 && s.drain();
    if (ok) ok = av_write_trailer(s.output) >= 0;
    // The file is closed even after an earlier failure, and a failed close counts too, since
    // buffered bytes may be written only then.
    if (s.output && s.output->pb) ok = avio_closep(&s.output->pb) >= 0 && ok;
    s.release();
    // The rename comes after the close, so the target is replaced only by a complete file.
    if (ok) ok = std::rename(s.temporary.c_str(), s.target.c_str()) == 0;
    if (!ok) std::remove(s.temporary.c_str());
    state_.reset();
    return ok;
}

void AviFileWriter::abandon() noexcept {
    if (!state_) return;
    state_->release();
    std::remove(state_->temporary.c_str());
    state_.reset();
}

}  // namespace platform::media
