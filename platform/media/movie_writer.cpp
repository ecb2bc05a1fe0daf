/*
 * Encodes pictures and sound through FFmpeg into a temporary file that finish() renames over the
 * target. open() builds a fresh State, sets up an encoder, converter and reusable frame for each
 * stream asked for, then writes the header, which the write methods insist on. Pictures go through
 * the scaler and sound through the pending buffer and the resampler; both then meet in encode(),
 * which sends one frame and drains the packets it yields into the muxer. finish() flushes the
 * encoders before the trailer is written. Errors pass through fail(), which keeps the text and
 * picks the result.
 */
#include "platform/media/movie_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform::media {

// Everything one output file owns. The encoder pointers double as flags: a null video or audio
// means that stream was not asked for, or that release() has run.
struct MovieWriter::State {
    std::string target;
    std::string temporary;
    std::string error;
    AVFormatContext* output = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* video_frame = nullptr;
    AVFrame* audio_frame = nullptr;
    AVPacket* packet = nullptr;
    // Next time stamps, counted in each encoder's time base: frames for video (1/rate), samples
    // per channel for sound (1/sample_rate).
    std::int64_t video_pts = 0;
    std::int64_t audio_pts = 0;
    // Counted in single values, not sample frames: 10 stereo frames are 20 entries.
    std::vector<std::int16_t> pending;  // samples not yet a whole encoder frame
    std::int32_t audio_frame_size = 0;
    std::int32_t channels = 1;
    bool header_written = false;

    ~State() { release(); }

    // May run more than once, as abandon(), finish() and the destructor each lead here: the
    // pointers it frees are left null. The file handle is closed first because
    // avformat_free_context does not close it.
    void release() noexcept {
        if (output) {
            if (output->pb) avio_closep(&output->pb);
            avformat_free_context(output);
            output = nullptr;
        }
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        // sws_freeContext takes the pointer by value, so unlike its neighbours it needs the null
        // set by hand.
        sws_freeContext(scaler);
        scaler = nullptr;
        swr_free(&resampler);
        av_frame_free(&video_frame);
        av_frame_free(&audio_frame);
        av_packet_free(&packet);
    }

    // The code is a negated errno as FFmpeg returns it; the default 0 matches neither special case
    // and gives FAILED.
    MovieWrite fail(const std::string& text, int code = 0) {
        error = text;
        if (code == AVERROR(ENOSPC)) return MovieWrite::DISK_FULL;
        if (code == AVERROR(EACCES) || code == AVERROR(EPERM)) return MovieWrite::DENIED;
        return MovieWrite::FAILED;
    }

    // Moves every packet the encoder has ready into the muxer. EAGAIN means it wants another
    // frame, EOF that it is fully flushed; both end the loop normally, so the same code serves
    // writing and finishing.
    MovieWrite drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return MovieWrite::OK;
            if (got < 0) return fail("encoding failed", got);
            // The muxer may have replaced the stream's time base while writing the header, so
            // stamps are converted here. With an encoder base of 1/15 and a stream base of 1/1000,
            // stamp 3 becomes 200.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, so one packet serves for
            // the whole file. The muxer may hold data back to order the two streams by time.
            const int written = av_interleaved_write_frame(output, packet);
            if (written < 0) return fail("writing failed", written);
            // Output is buffered, so a failed disk write can show in the I/O context although the
            // call above succeeded.
            if (output->pb && output->pb->error < 0) return fail("writing failed", output->pb->error);
        }
    }

    // A null frame tells the encoder that no more input follows. Draining after every send leaves
    // the encoder ready to accept the next one.
    MovieWrite encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        const int sent = avcodec_send_frame(codec, frame);
        if (sent < 0) return fail("encoding failed", sent);
        return drain(codec, stream);
    }

    MovieWrite encodeAudioFrame(const std::int16_t* samples, int frames) {
        // The encoder may still hold a reference to the previous buffer; this gives the frame its
        // own copy then, so that new samples do not overwrite data in use.
        if (av_frame_make_writable(audio_frame) < 0) return fail("no memory");
        audio_frame->nb_samples = frames;
        // Interleaved input is a single plane, whatever the channel count. Input and output rates
        // are equal, so the frame count is the same on both sides.
        const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples)};
        if (swr_convert(resampler, audio_frame->data, frames, in, frames) < 0) return fail("conversion failed");
        audio_frame->pts = audio_pts;
        // The stamp advances by samples per channel: frames of 1152 get 0, 1152, 2304.
        audio_pts += frames;
        return encode(audio, audio_stream, audio_frame);
    }
};

MovieWriter::MovieWriter() : state_(std::make_unique<State>()) {}

MovieWriter::~MovieWriter() { abandon(); }

bool MovieWriter::hasEncoder(const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()) != nullptr; }

const std::string& MovieWriter::error() const noexcept { return state_->error; }

// Closes the file before deleting it. After a successful finish() the temporary name is empty, so
// the destructor's call here removes nothing.
void MovieWriter::abandon() noexcept {
    State& s = *state_;
    s.release();
    if (!s.temporary.empty()) ::unlink(s.temporary.c_str());
    s.temporary.clear();
}

MovieWrite MovieWriter::open(const std::string& path, const std::string& muxer, const MovieVideoSettings* video,
                             const MovieAudioSettings* audio) {
    abandon();
    // A new State resets the time stamps, pending samples, error text and header flag left by an
    // earlier file.
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.target = path;
    const std::filesystem::path target(path);
    // For "/a/b.avi" the pattern is "/a/.b.avi.XXXXXX". Staying in the target's folder keeps both
    // names on one file system, which rename() requires.
    std::string hidden = ".";
    hidden.append(target.filename().string()).append(".XXXXXX");
    std::string pattern = target.parent_path().empty() ? hidden : (target.parent_path() / hidden).string();
    // Creates the file and fills in the X's in place; the descriptor is not needed, since
    // avio_open opens the file again by name.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        const int code = AVERROR(errno);
        return s.fail("could not create the file", code);
    }
    ::close(fd);
    // Set only once the file exists, so abandon() never unlinks a name that was not created here.
    s.temporary = pattern;
    if (avformat_alloc_output_context2(&s.output, nullptr, muxer.c_str(), s.temporary.c_str()) < 0 || !s.output)
        return s.fail("no muxer " + muxer);
    s.packet = av_packet_alloc();
    if (video) {
        const AVCodec* codec = avcodec_find_encoder_by_name(video->encoder.c_str());
        if (!codec) return s.fail("no encoder " + video->encoder);
        s.video = avcodec_alloc_context3(codec);
        s.video->width = video->width;
        s.video->height = video->height;
        s.video->time_base = AVRational{1, video->rate};
        s.video->framerate = AVRational{video->rate, 1};
        s.video->thread_count = 1;
        // The later choices win: planar 4:2:0 unless the encoder lists formats, then its first
        // one, then the fixed formats for the two named encoders. rawvideo keeps the BGR24 of the
        // incoming rows.
        AVPixelFormat format = AV_PIX_FMT_YUV420P;
        if (codec->pix_fmts) format = codec->pix_fmts[0];
        if (video->encoder == "rawvideo") format = AV_PIX_FMT_BGR24;
        if (video->encoder == "mjpeg") format = AV_PIX_FMT_YUVJ420P;
        s.video->pix_fmt = format;
        if (video->bit_rate > 0) s.video->bit_rate = video->bit_rate;
        if (video->key_interval > 0) s.video->gop_size = video->key_interval;
        if (video->qscale > 0) {
            s.video->flags |= AV_CODEC_FLAG_QSCALE;
            // global_quality is in lambda units, so the quantiser is scaled by FF_QP2LAMBDA; the
            // flag above makes the encoder use it.
            s.video->global_quality = FF_QP2LAMBDA * video->qscale;
        }
        // Such containers keep the codec's setup data in the file header instead of in the
        // packets. The flag must be set before avcodec_open2, and the parameters copied after it,
        // for that data to reach the stream.
        if (s.output->oformat->flags & AVFMT_GLOBALHEADER) s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int opened = avcodec_open2(s.video, codec, nullptr);
        if (opened < 0) return s.fail("encoder " + video->encoder + " refused", opened);
        s.video_stream = avformat_new_stream(s.output, nullptr);
        avcodec_parameters_from_context(s.video_stream->codecpar, s.video);
        s.video_stream->time_base = s.video->time_base;
        s.video_stream->avg_frame_rate = s.video->framerate;
        s.video_frame = av_frame_alloc();
        s.video_frame->format = format;
        s.video_frame->width = video->width;
        s.video_frame->height = video->height;
        if (av_frame_get_buffer(s.video_frame, 0) < 0) return s.fail("no memory");
        s.scaler = sws_getContext(video->width, video->height, AV_PIX_FMT_BGR24, video->width, video->height, format,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!s.scaler) return s.fail("no conversion");
    }
    if (audio) {
        const AVCodec* codec = avcodec_find_encoder_by_name(audio->encoder.c_str());
        if (!codec) return s.fail("no encoder " + audio->encoder);
        s.audio = avcodec_alloc_context3(codec);
        s.audio->sample_rate = audio->sample_rate;
        av_channel_layout_default(&s.audio->ch_layout, audio->channels);
        s.audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        s.audio->time_base = AVRational{1, audio->sample_rate};
        if (audio->bit_rate > 0) s.audio->bit_rate = audio->bit_rate;
        s.audio->thread_count = 1;
        if (s.output->oformat->flags & AVFMT_GLOBALHEADER) s.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int opened = avcodec_open2(s.audio, codec, nullptr);
        if (opened < 0) return s.fail("encoder " + audio->encoder + " refused", opened);
        s.audio_stream = avformat_new_stream(s.output, nullptr);
        avcodec_parameters_from_context(s.audio_stream->codecpar, s.audio);
        s.audio_stream->time_base = s.audio->time_base;
        s.channels = audio->channels;
        // Encoders that take any frame length, or report none (as PCM does), are fed blocks of
        // 1024; the others get exactly the length they demand.
        s.audio_frame_size =
            (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || s.audio->frame_size <= 0 ? 1024
                                                                                                 : s.audio->frame_size;
        AVChannelLayout layout;
        av_channel_layout_default(&layout, audio->channels);
        if (swr_alloc_set_opts2(&s.resampler, &s.audio->ch_layout, s.audio->sample_fmt, audio->sample_rate, &layout,
                                AV_SAMPLE_FMT_S16, audio->sample_rate, 0, nullptr) < 0 ||
            swr_init(s.resampler) < 0)
            return s.fail("no conversion");
        s.audio_frame = av_frame_alloc();
        s.audio_frame->format = s.audio->sample_fmt;
        av_channel_layout_copy(&s.audio_frame->ch_layout, &s.audio->ch_layout);
        s.audio_frame->sample_rate = audio->sample_rate;
        s.audio_frame->nb_samples = s.audio_frame_size;
        if (av_frame_get_buffer(s.audio_frame, 0) < 0) return s.fail("no memory");
    }
    const int io = avio_open(&s.output->pb, s.temporary.c_str(), AVIO_FLAG_WRITE);
    if (io < 0) return s.fail("could not open the file", io);
    const int header = avformat_write_header(s.output, nullptr);
    if (header < 0) return s.fail("could not write the header", header);
    // From here on the write methods and finish() accept calls; a failure anywhere above leaves
    // the flag false.
    s.header_written = true;
    return MovieWrite::OK;
}

MovieWrite MovieWriter::writeVideo(const std::uint8_t* rows, std::int32_t stride) {
    State& s = *state_;
    if (!s.video || !s.header_written) return s.fail("no video stream");
    if (av_frame_make_writable(s.video_frame) < 0) return s.fail("no memory");
    // Bottom-up rows read from the last with a negative stride.
    const std::uint8_t* source[1] = {rows + static_cast<std::ptrdiff_t>(stride) * (s.video->height - 1)};
    const int strides[1] = {-stride};
    sws_scale(s.scaler, source, strides, 0, s.video->height, s.video_frame->data, s.video_frame->linesize);
    s.video_frame->pts = s.video_pts++;
    return s.encode(s.video, s.video_stream, s.video_frame);
}

MovieWrite MovieWriter::writeAudio(const std::int16_t* samples, std::int64_t frames) {
    State& s = *state_;
    if (!s.audio || !s.header_written) return s.fail("no sound stream");
    // Any block length is accepted. With 1024-frame stereo, 2500 frames are 5000 values: two
    // encoder frames use 4096, and 904 values (452 frames) wait for the next call.
    s.pending.insert(s.pending.end(), samples, samples + frames * s.channels);
    const std::size_t whole = static_cast<std::size_t>(s.audio_frame_size) * static_cast<std::size_t>(s.channels);
    std::size_t at = 0;
    while (s.pending.size() - at >= whole) {
        const MovieWrite done = s.encodeAudioFrame(s.pending.data() + at, s.audio_frame_size);
        if (done != MovieWrite::OK) return done;
        at += whole;
    }
    // Erased once after the loop rather than per frame, so the remainder is moved only once.
    s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(at));
    return MovieWrite::OK;
}

MovieWrite MovieWriter::finish() {
    State& s = *state_;
    if (!s.header_written) return s.fail("not open");
    if (s.audio) {
        if (!s.pending.empty()) {
            const int frames = static_cast<int>(s.pending.size() / static_cast<std::size_t>(s.channels));
            // A short last frame is allowed only where the encoder takes one.
            if (s.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME ||
                s.audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) {
                const MovieWrite done = s.encodeAudioFrame(s.pending.data(), frames);
                if (done != MovieWrite::OK) return done;
            } else {
                // Fills the rest with zeros, which is silence: 452 waiting frames are padded with
                // 572 more to reach 1024.
                s.pending.resize(static_cast<std::size_t>(s.audio_frame_size) * static_cast<std::size_t>(s.channels), 0);
                const MovieWrite done = s.encodeAudioFrame(s.pending.data(), s.audio_frame_size);
                if (done != MovieWrite::OK) return done;
            }
            s.pending.clear();
        }
        // Flushes packets the encoder still holds back. This must follow the last samples, as an
        // encoder takes no frames once flushing has begun.
        const MovieWrite done = s.encode(s.audio, s.audio_stream, nullptr);
        if (done != MovieWrite::OK) return done;
    }
    if (s.video) {
        const MovieWrite done = s.encode(s.video, s.video_stream, nullptr);
        if (done != MovieWrite::OK) return done;
    }
    const int trailer = av_write_trailer(s.output);
    if (trailer < 0) return s.fail("could not finish the file", trailer);
    // Pushes buffered bytes out now, so that a full disk is noticed before the rename replaces the
    // target.
    avio_flush(s.output->pb);
    if (s.output->pb->error < 0) return s.fail("writing failed", s.output->pb->error);
    const int closed = avio_closep(&s.output->pb);
    if (closed < 0) return s.fail("writing failed", closed);
    if (std::rename(s.temporary.c_str(), s.target.c_str()) != 0) return s.fail("could not rename", AVERROR(errno));
    // The temporary name no longer exists after the rename; clearing it keeps abandon() from
    // unlinking it.
    s.temporary.clear();
    s.release();
    return MovieWrite::OK;
}

}  // namespace platform::media
