/*
 * Opens a media file with FFmpeg, describes its streams, and decodes one stream at a time into
 * BGR24 pictures or interleaved 16-bit sound. open fills the stream list; startVideo or startAudio
 * then sets up a road (decoder, frame, packet), which replaces the road before it. The next calls
 * pull frames through State::receive, which reads packets and hands them to the decoder by way of
 * sendPacket. A video stream tagged "jpeg" first passes through a registered media object that
 * turns its samples into "MJPG". seek moves the file near the target, and the next calls then drop
 * or cut what lies before it.
 */
#include "platform/media/media_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/media/media_objects.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform::media {

namespace {

// The first character sits in the low byte, as in FFmpeg's codec_tag: 'j' is 0x6A, the last two
// digits. The tags are compared exactly, so "JPEG" in capitals does not match.
constexpr std::uint32_t TAG_JPEG = 0x6765706Au;  // "jpeg"
constexpr std::uint32_t TAG_MJPG = 0x47504A4Du;  // "MJPG"

// A file of one picture: FFmpeg's image demuxers, and a GIF of one frame
// (by its frame count, else by having no rate); an animated GIF is a movie.
bool isOnePicture(const AVFormatContext* format) {
    // Judged by the demuxer's name. A name must be longer than "_pipe" itself to match the suffix,
    // as "png_pipe" is.
    if (!format->iformat || !format->iformat->name) return false;
    const std::string name = format->iformat->name;
    if (name == "image2" || (name.size() > 5 && name.ends_with("_pipe"))) return true;
    if (name != "gif") return false;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        // A known frame count settles it, so a GIF of 1 frame is a picture and one of 12 is a
        // movie. The rate is looked at when the count is 0, that is, unknown.
        if (stream->nb_frames > 0) return stream->nb_frames <= 1;
        return stream->avg_frame_rate.num <= 0 || stream->avg_frame_rate.den <= 0;
    }
    return true;
}

// The sides are tested before the product, so the stride is worked out for positive sizes within
// MAX_FRAME_SIDE. Used on the container's size, on the size asked for, and again on each decoded
// frame that is to be converted.
bool withinBounds(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0 || width > MAX_FRAME_SIDE || height > MAX_FRAME_SIDE) return false;
    return bgrStride(width) * height <= MAX_FRAME_BYTES;
}

}  // namespace

// Two layers of state: the open file (format, streams, the two indices, still) and the started
// road below it. The FFmpeg pointers are owned here and freed by stopRoad and closeAll. Stopping a
// road leaves the file open, with its read position where it was.
struct MediaReader::State {
    AVFormatContext* format = nullptr;
    std::vector<MediaStream> streams;
    // Indexes both format->streams and the streams list, which open fills one for one; -1 when the
    // file has no such stream.
    int video_index = -1;
    int audio_index = -1;
    bool still = false;

    // The started road.
    int active = -1;
    AVCodecContext* decoder = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::int32_t out_width = 0, out_height = 0;
    std::int32_t out_rate = 0, out_channels = 0;
    // Subtracted from timestamps so that times count from 0: in a stream starting at 1.5 s, a
    // frame stamped 3.5 s is reported at 2.0.
    double start_offset = 0.0;  // the stream's start, seconds
    // Set by seek a microsecond below the target; -1 cuts nothing from times that start at 0.
    double skip_before = -1.0;  // frames before this time are dropped
    // The file gave no more packets and the decoder was told so; frames it still holds are coming
    // out.
    bool draining = false;
    // Set at the end and on failures while decoding or converting. A failure is thus reported once
    // as FAILED and afterwards as END, until a seek or a new start clears the flag.
    bool ended = false;
    bool read_any = false;  // packets were read since the file opened
    std::vector<std::uint8_t> scratch;  // scaled top-down rows before they are turned
    // The relabelling media object of a "jpeg" stream.
    std::unique_ptr<MediaObject> relabel;
    // The output size the object asks for, which sendPacket takes as the least size of its output
    // buffer.
    std::uint32_t relabel_sample = 0;
    // Negative means not yet known; sendPacket then takes it from the packet in hand.
    double relabel_base = -1.0;  // time of the first packet after a seek
    std::vector<double> relabel_times;

    ~State() { closeAll(); }

    // Works on a road that was partly built, since FFmpeg's free functions accept null. Most of
    // them also null the pointer they are given; sws_freeContext does not, so scaler is cleared by
    // hand to avoid a second free.
    void stopRoad() {
        avcodec_free_context(&decoder);
        sws_freeContext(scaler);
        scaler = nullptr;
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        relabel.reset();
        relabel_times.clear();
        active = -1;
        draining = ended = false;
    }
    // Also the way to clean up after a failed open. Clearing streams invalidates the pointers that
    // firstVideo and firstAudio gave out.
    void closeAll() {
        stopRoad();
        avformat_close_input(&format);
        streams.clear();
        video_index = audio_index = -1;
        still = false;
    }
    // Converts a timestamp in the active stream's time base to seconds from the stream's start. A
    // missing timestamp counts as 0.
    double streamTime(std::int64_t ts) const {
        if (ts == AV_NOPTS_VALUE || active < 0) return 0.0;
        return ts * av_q2d(format->streams[active]->time_base) - start_offset;
    }
    // On false, whatever was allocated so far stays in the members, so the caller must call
    // stopRoad. active is set once all allocations have succeeded, which is what the other methods
    // take as a running road.
    bool openDecoder(int index, AVCodecID id) {
        const AVCodec* codec = avcodec_find_decoder(id);
        if (!codec) return false;
        decoder = avcodec_alloc_context3(codec);
        if (!decoder) return false;
        if (avcodec_parameters_to_context(decoder, format->streams[index]->codecpar) < 0) return false;
        // The copied tag belongs to the codec the container named. When another decoder is chosen,
        // as MJPEG may be for a "jpeg" stream, it is cleared so as not to mislead that decoder.
        if (id != format->streams[index]->codecpar->codec_id) decoder->codec_tag = 0;
        // One thread decodes within the calling thread and avoids the extra frames of delay that
        // frame threading brings.
        decoder->thread_count = 1;
        if (avcodec_open2(decoder, codec, nullptr) < 0) return false;
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!frame || !packet) return false;
        active = index;
        const AVStream* s = format->streams[index];
        start_offset = s->start_time != AV_NOPTS_VALUE ? s->start_time * av_q2d(s->time_base) : 0.0;
        return true;
    }
    // Sets up the media object for a "jpeg" stream; false without one.
    bool openRelabel(int index) {
        // The order below follows the protocol in media_objects.h: input type, output type, then
        // samples. On a later failure the object stays in relabel for startVideo's stopRoad to
        // release.
        relabel = createMediaObject(categoryVideoDecoder(), fourccSubtype(TAG_JPEG), fourccSubtype(TAG_MJPG));
        if (!relabel) return false;
        const AVCodecParameters* par = format->streams[index]->codecpar;
        const AVStream* s = format->streams[index];
        MediaType in;
        in.major = mediaTypeVideo();
        in.subtype = fourccSubtype(TAG_JPEG);
        in.format_type = formatVideoInfo();
        VideoInfo info;
        info.width = par->width;
        info.height = par->height;
        info.bit_count = 24;
        info.compression = TAG_JPEG;
        // An unknown rate of 0/0 becomes NaN, which fails the > 0 test, so r_frame_rate is tried
        // next and then 0 is stored. At 30000/1001 frames a second the frame time is 333666, the
        // fraction cut off.
        const double rate = av_q2d(s->avg_frame_rate) > 0 ? av_q2d(s->avg_frame_rate) : av_q2d(s->r_frame_rate);
        info.frame_time = rate > 0 ? static_cast<std::int64_t>(1e7 / rate) : 0;
        writeVideoInfo(info, &in.format);
        if (relabel->setInputType(0, &in, false) < 0) return false;
        MediaType out;
        // Takes the first output type the object offers. It is asked for after the input type is
        // set, since what an object can give may depend on what it takes.
        if (relabel->outputType(0, 0, &out) < 0 || relabel->setOutputType(0, &out, false) < 0) return false;
        std::uint32_t alignment = 0;
        if (relabel->outputSizeInfo(0, &relabel_sample, &alignment) < 0) return false;
        relabel->allocateStreamingResources();
        relabel_base = -1.0;
        return true;
    }
    // Hands a packet to the decoder (through the media object when set).
    int sendPacket(AVPacket* p) {
        if (!relabel) return avcodec_send_packet(decoder, p);
        // A null packet tells the decoder to drain. It skips the media object, which has no sample
        // to turn.
        if (!p) return avcodec_send_packet(decoder, nullptr);
        if (relabel_base < 0.0) relabel_base = streamTime(p->pts != AV_NOPTS_VALUE ? p->pts : p->dts);
        MediaBuffer* in = MediaBuffer::create(static_cast<std::size_t>(p->size));
        std::memcpy(in->data(), p->data, static_cast<std::size_t>(p->size));
        in->setLength(static_cast<std::size_t>(p->size));
        HResult hr = relabel->processInput(0, in, 0, 0, 0);
        // Gives up this function's own count; an object that keeps the buffer must have added its
        // own.
        in->release();
        if (hr < 0) return AVERROR_INVALIDDATA;
        // The whole frame fits: the object's sample size, or the frame's.
        MediaBuffer* out = MediaBuffer::create(std::max<std::size_t>(relabel_sample, static_cast<std::size_t>(p->size)));
        OutputBuffer desc;
        desc.buffer = out;
        std::uint32_t status = 0;
        hr = relabel->processOutput(0, 1, &desc, &status);
        // MO_S_FALSE counts as a failure here too, because no usable frame came out. receive
        // passes over the resulting AVERROR_INVALIDDATA, so one bad sample does not stop the
        // stream.
        if (hr != MO_S_OK) {
            out->release();
            return AVERROR_INVALIDDATA;
        }
        AVPacket* relabelled = av_packet_alloc();
        int result = AVERROR(ENOMEM);
        // av_new_packet adds the zeroed padding that FFmpeg's decoders may read past the data,
        // which a MediaBuffer does not promise.
        if (relabelled && av_new_packet(relabelled, static_cast<int>(out->length())) == 0) {
            std::memcpy(relabelled->data, out->data(), out->length());
            // The timestamp is an index into relabel_times, not a time: the third packet since a
            // seek gets 2, and frameTime looks up entry 2 when its frame comes out. The entry
            // itself is the base plus the object's time in 100 ns units, so base 2.0 and time
            // 400000 give 2.04 s.
            relabelled->pts = relabelled->dts = static_cast<std::int64_t>(relabel_times.size());
            relabel_times.push_back(relabel_base + desc.time / 1e7);
            relabelled->flags = AV_PKT_FLAG_KEY;
            result = avcodec_send_packet(decoder, relabelled);
        }
        av_packet_free(&relabelled);
        out->release();
        return result;
    }
    double frameTime(const AVFrame* f) const {
        const std::int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        if (relabel) {
            // A missing timestamp is a large negative number in FFmpeg, so this range test catches
            // it as well.
            if (ts < 0 || ts >= static_cast<std::int64_t>(relabel_times.size())) return 0.0;
            return relabel_times[static_cast<std::size_t>(ts)];
        }
        return streamTime(ts);
    }
    // The next decoded frame of the active stream: 1 a frame, 0 the end, -1 a failure.
    int receive() {
        // Asks the decoder first and feeds it a packet when it reports EAGAIN, so packets that
        // yield no frame and those that yield several both work. The frame is left in the frame
        // member, and the caller unrefs it.
        for (;;) {
            const int got = avcodec_receive_frame(decoder, frame);
            if (got == 0) return 1;
            if (got == AVERROR_EOF) return 0;
            if (got != AVERROR(EAGAIN)) return -1;
            if (draining) return 0;
            read_any = true;
            const int read = av_read_frame(format, packet);
            // Read errors are treated like the end of the file: the decoder is drained, so the
            // frames it holds are still delivered.
            if (read < 0) {
                draining = true;
                if (sendPacket(nullptr) < 0) return 0;
                continue;
            }
            // Packets of other streams are thrown away, which is why sound and picture cannot be
            // read side by side from one reader.
            if (packet->stream_index != active) {
                av_packet_unref(packet);
                continue;
            }
            const int sent = sendPacket(packet);
            av_packet_unref(packet);
            // A damaged packet is passed over, as a decoder does.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) return -1;
        }
    }
};

MediaReader::MediaReader() : state_(std::make_unique<State>()) {
    // FFmpeg's notes on damaged or unusual files stay quiet unless asked for.
    static const bool quiet = [] {
        // Runs once per process, at the first reader. The level is global to FFmpeg, so it affects
        // other users of the library too; messages at error level still appear.
        if (!std::getenv("GLIMMORA_MEDIA_LOG")) av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
}
MediaReader::~MediaReader() = default;

MediaOpen MediaReader::open(const std::string& path) {
    close();
    std::error_code error;
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // missing.
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) return MediaOpen::MISSING;
    State& s = *state_;
    // On failure avformat_open_input frees the context and nulls the pointer, so nothing needs
    // closing here, unlike after the next call.
    if (avformat_open_input(&s.format, path.c_str(), nullptr, nullptr) < 0) return MediaOpen::UNREADABLE;
    if (avformat_find_stream_info(s.format, nullptr) < 0) {
        s.closeAll();
        return MediaOpen::UNREADABLE;
    }
    s.still = isOnePicture(s.format);
    // In seconds, from units of AV_TIME_BASE (1000000 a second): 90500000 gives 90.5. Stands in
    // for streams that carry no duration of their own.
    const double file_duration =
        s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0 ? s.format->duration / double(AV_TIME_BASE) : 0.0;
    for (unsigned i = 0; i < s.format->nb_streams; ++i) {
        const AVStream* stream = s.format->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        MediaStream m;
        m.codec_tag = par->codec_tag;
        if (const AVCodec* codec = avcodec_find_decoder(par->codec_id)) m.codec = codec->name;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            m.kind = StreamKind::VIDEO;
            m.width = par->width;
            m.height = par->height;
            if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) m.frame_rate = av_q2d(stream->avg_frame_rate);
            if (s.video_index < 0) s.video_index = static_cast<int>(i);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            m.kind = StreamKind::AUDIO;
            m.sample_rate = par->sample_rate;
            m.channels = par->ch_layout.nb_channels;
            if (s.audio_index < 0) s.audio_index = static_cast<int>(i);
        }
        m.duration = stream->duration != AV_NOPTS_VALUE && stream->duration > 0 ? stream->duration * av_q2d(stream->time_base)
                                                                                 : file_duration;
        if (s.still) m.frame_rate = m.duration = 0.0;
        // Streams of other kinds are added too; leaving one out would shift the indices against
        // FFmpeg's.
        s.streams.push_back(m);
    }
    return MediaOpen::OK;
}

void MediaReader::close() noexcept { state_->closeAll(); }
bool MediaReader::isOpen() const noexcept { return state_->format != nullptr; }
const std::vector<MediaStream>& MediaReader::streams() const noexcept { return state_->streams; }
const MediaStream* MediaReader::firstVideo() const noexcept {
    return state_->video_index < 0 ? nullptr : &state_->streams[static_cast<std::size_t>(state_->video_index)];
}
const MediaStream* MediaReader::firstAudio() const noexcept {
    return state_->audio_index < 0 ? nullptr : &state_->streams[static_cast<std::size_t>(state_->audio_index)];
}
bool MediaReader::isStill() const noexcept { return state_->still; }

// Looks for the parts startVideo needs without opening a decoder or touching the road, so it can
// be called while reading. startVideo can still fail when the decoder refuses the stream's
// parameters.
bool MediaReader::canDecodeVideo() const {
    const State& s = *state_;
    if (s.video_index < 0) return false;
    const AVCodecParameters* par = s.format->streams[s.video_index]->codecpar;
    if (!withinBounds(par->width, par->height)) return false;
    if (par->codec_tag == TAG_JPEG) {
        std::unique_ptr<MediaObject> probe =
            createMediaObject(categoryVideoDecoder(), fourccSubtype(TAG_JPEG), fourccSubtype(TAG_MJPG));
        return probe != nullptr && avcodec_find_decoder(AV_CODEC_ID_MJPEG) != nullptr;
    }
    return avcodec_find_decoder(par->codec_id) != nullptr;
}

bool MediaReader::startVideo(std::int32_t width, std::int32_t height) {
    State& s = *state_;
    s.stopRoad();
    if (s.video_index < 0) return false;
    const AVCodecParameters* par = s.format->streams[s.video_index]->codecpar;
    if (!withinBounds(par->width, par->height)) return false;
    // If either side is missing, both are replaced: 640 by 0 gives the stream's own size, not a
    // height in proportion.
    if (width <= 0 || height <= 0) {
        width = par->width;
        height = par->height;
    }
    if (!withinBounds(width, height)) return false;
    const bool jpeg = par->codec_tag == TAG_JPEG;
    if (jpeg && !s.openRelabel(s.video_index)) {
        s.stopRoad();
        return false;
    }
    // Held aside while the decoder opens; if that fails, keep destroys the object on return.
    std::unique_ptr<MediaObject> keep = std::move(s.relabel);
    if (!s.openDecoder(s.video_index, jpeg ? AV_CODEC_ID_MJPEG : par->codec_id)) {
        s.stopRoad();
        return false;
    }
    s.relabel = std::move(keep);
    s.out_width = width;
    s.out_height = height;
    s.skip_before = -1.0;
    // A road started again reads from the start.
    return !s.read_any || seek(0.0);
}

// Appended sound will have this rate and channel count whatever the file holds. The file's own
// rate and channels are checked here and again on each block, because the decoder may report
// others.
bool MediaReader::startAudio(std::int32_t rate, std::int32_t channels) {
    State& s = *state_;
    s.stopRoad();
    if (s.audio_index < 0 || rate <= 0 || rate > MAX_SAMPLE_RATE || channels <= 0 || channels > 8) return false;
    const AVCodecParameters* par = s.format->streams[s.audio_index]->codecpar;
    if (par->sample_rate < 1 || par->sample_rate > MAX_SAMPLE_RATE || par->ch_layout.nb_channels > MAX_CHANNELS)
        return false;
    if (!s.openDecoder(s.audio_index, s.format->streams[s.audio_index]->codecpar->codec_id)) {
        s.stopRoad();
        return false;
    }
    s.out_rate = rate;
    s.out_channels = channels;
    s.skip_before = -1.0;
    return !s.read_any || seek(0.0);
}

bool MediaReader::seek(double seconds) {
    State& s = *state_;
    if (s.active < 0) return false;
    // Written as a negated test so that NaN becomes 0 along with negative values.
    if (!(seconds >= 0)) seconds = 0;
    seconds = std::min(seconds, 1e9);
    const AVStream* stream = s.format->streams[s.active];
    const double base = av_q2d(stream->time_base);
    // Adds back the start offset, since the file's timestamps include it: 2.0 s in a stream
    // starting at 0.5 s with a time base of 1/16384 gives 40960. The limits on the next line keep
    // the conversion to an integer within range.
    const double units = base > 0 ? std::floor((seconds + s.start_offset) / base) : 0.0;
    const std::int64_t ts = units >= 4e18 ? std::int64_t{4000000000000000000} : units <= 0 ? 0 : static_cast<std::int64_t>(units);
    // BACKWARD lands on a key frame at or before the target, from which decoding can start; the
    // second try accepts a frame of any kind.
    if (av_seek_frame(s.format, s.active, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(s.format, s.active, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
        // A file that cannot seek is read again from its start.
        if (avformat_seek_file(s.format, -1, INT64_MIN, 0, 0, 0) < 0) return false;
    }
    s.read_any = false;
    // Drops frames and reference pictures from the old position, and lets a drained decoder take
    // packets again.
    avcodec_flush_buffers(s.decoder);
    // The resampler may hold samples from before the seek; nextAudio builds a new one from the
    // next block.
    if (s.resampler) swr_free(&s.resampler);
    if (s.relabel) {
        s.relabel->discontinuity(0);
        s.relabel_base = -1.0;
        s.relabel_times.clear();
    }
    s.draining = s.ended = false;
    // The microsecond absorbs rounding in the conversion to seconds, so the frame exactly at the
    // target is kept. For seek(0) the limit is -0.000001 and a frame at 0 passes.
    s.skip_before = seconds - 1e-6;
    return true;
}

MediaNext MediaReader::nextVideoFrame(VideoFrame* out) {
    // rows stays longer than the picture by FRAME_SLACK, so its size must not be taken as stride
    // times height.
    out->rows.resize(viewFrameBytes() + FRAME_SLACK);
    const MediaNext next = nextVideoFrameInto(out, out->rows.data(), out->rows.size());
    return next;
}

std::size_t MediaReader::viewFrameBytes() const noexcept {
    const State& s = *state_;
    if (s.active < 0 || s.active != s.video_index) return 0;
    return static_cast<std::size_t>(bgrStride(s.out_width)) * static_cast<std::size_t>(s.out_height);
}

MediaNext MediaReader::nextVideoFrameInto(VideoFrame* out, std::uint8_t* to, std::size_t room) {
    State& s = *state_;
    // Checked before anything is read, so a call with too little room loses no frame and can be
    // repeated with a larger buffer.
    if (!to || room < viewFrameBytes() + FRAME_SLACK) return MediaNext::FAILED;
    if (s.active < 0 || s.active != s.video_index || s.ended) return s.ended ? MediaNext::END : MediaNext::FAILED;
    for (;;) {
        const int got = s.receive();
        if (got <= 0) {
            s.ended = true;
            return got == 0 ? MediaNext::END : MediaNext::FAILED;
        }
        const AVFrame* f = s.frame;
        const double time = s.frameTime(f);
        if (time < s.skip_before) {
            av_frame_unref(s.frame);
            continue;
        }
        // The real size is known once a frame is decoded, and it can differ from what the
        // container said or change midway.
        if (!withinBounds(f->width, f->height)) {
            av_frame_unref(s.frame);
            s.ended = true;
            return MediaNext::FAILED;
        }
        // Reuses the scaler while size and format stay the same and replaces it when a frame
        // differs.
        s.scaler = sws_getCachedContext(s.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), s.out_width,
                                        s.out_height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!s.scaler) {
            av_frame_unref(s.frame);
            s.ended = true;
            return MediaNext::FAILED;
        }
        const std::int64_t stride = bgrStride(s.out_width);
        out->width = s.out_width;
        out->height = s.out_height;
        out->stride = static_cast<std::int32_t>(stride);
        out->time = time;
        if (f->width != s.out_width || f->height != s.out_height) {
            // Scaled: top-down into the scratch rows, then turned (see 3).
            s.scratch.resize(static_cast<std::size_t>(stride * s.out_height) + FRAME_SLACK);
            std::uint8_t* planes[4] = {s.scratch.data(), nullptr, nullptr, nullptr};
            int strides[4] = {static_cast<int>(stride), 0, 0, 0};
            sws_scale(s.scaler, f->data, f->linesize, 0, f->height, planes, strides);
            // The top row goes last in memory: with 4 rows, row 0 is copied to place 3. The
            // unscaled route below gives the same bottom-up order.
            for (std::int32_t y = 0; y < s.out_height; ++y)
                std::memcpy(to + static_cast<std::size_t>(s.out_height - 1 - y) * static_cast<std::size_t>(stride),
                            s.scratch.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                            static_cast<std::size_t>(stride));
            av_frame_unref(s.frame);
            return MediaNext::FRAME;
        }
        // The picture read upside down, the rows written in memory order
        // (see 3).
        const AVPixFmtDescriptor* described = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
        const std::uint8_t* planes_in[4] = {nullptr, nullptr, nullptr, nullptr};
        int strides_in[4] = {0, 0, 0, 0};
        // Each plane starts at its last row and is walked with a negative stride, which turns the
        // picture without a second copy. Chroma planes have fewer rows: in 4:2:0 a height of 480
        // gives 240 and 481 gives 241, rounded up. Using the luma height there would point past
        // the plane.
        for (int p = 0; p < 4 && f->data[p]; ++p) {
            const bool chroma = described && (p == 1 || p == 2) && !(described->flags & AV_PIX_FMT_FLAG_PAL);
            const int rows = chroma ? AV_CEIL_RSHIFT(f->height, described->log2_chroma_h) : f->height;
            planes_in[p] = f->data[p] + static_cast<std::ptrdiff_t>(rows - 1) * f->linesize[p];
            strides_in[p] = -f->linesize[p];
            // A palette is a table, not rows.
            if (described && (described->flags & AV_PIX_FMT_FLAG_PAL) && p == 1) {
                planes_in[p] = f->data[p];
                strides_in[p] = f->linesize[p];
            }
        }
        std::uint8_t* planes[4] = {to, nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(stride), 0, 0, 0};
        sws_scale(s.scaler, planes_in, strides_in, 0, f->height, planes, strides);
        av_frame_unref(s.frame);
        return MediaNext::FRAME;
    }
}

// Adds to the end of samples and leaves what is there. FRAME may come with nothing added, as the
// resampler can hold samples back.
MediaNext MediaReader::nextAudio(std::vector<std::int16_t>* samples) {
    State& s = *state_;
    if (s.active < 0 || s.active != s.audio_index) return MediaNext::FAILED;
    if (s.ended) return MediaNext::END;
    for (;;) {
        const int got = s.receive();
        if (got <= 0) {
            s.ended = true;
            return got == 0 ? MediaNext::END : MediaNext::FAILED;
        }
        AVFrame* f = s.frame;
        const double time = s.frameTime(f);
        const double length = f->sample_rate > 0 ? f->nb_samples / double(f->sample_rate) : 0.0;
        // Skips blocks that end before the target; the block that spans it goes on and is cut
        // below.
        if (time + length < s.skip_before) {
            av_frame_unref(f);
            continue;
        }
        // Rates outside what a sound has would make the resampler build a
        // filter for ages: the file is taken as damaged.
        if (f->sample_rate < 1 || f->sample_rate > MAX_SAMPLE_RATE || f->ch_layout.nb_channels > MAX_CHANNELS) {
            av_frame_unref(f);
            s.ended = true;
            return MediaNext::FAILED;
        }
        // Built from the first block rather than in startAudio, as the decoder's sample format and
        // layout are certain by then.
        if (!s.resampler) {
            AVChannelLayout layout;
            av_channel_layout_default(&layout, s.out_channels);
            AVChannelLayout in_layout;
            // swresample needs a valid layout, so an unspecified or broken one is replaced by the
            // default for its channel count, taken as at least 1.
            if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&f->ch_layout) == 0)
                av_channel_layout_default(&in_layout, std::max(1, f->ch_layout.nb_channels));
            else
                av_channel_layout_copy(&in_layout, &f->ch_layout);
            const int made = swr_alloc_set_opts2(&s.resampler, &layout, AV_SAMPLE_FMT_S16, s.out_rate, &in_layout,
                                                 static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
            // The resampler keeps its own copies of both layouts, so these can be released even
            // when making it failed.
            av_channel_layout_uninit(&in_layout);
            av_channel_layout_uninit(&layout);
            if (made < 0 || swr_init(s.resampler) < 0) {
                av_frame_unref(f);
                s.ended = true;
                return MediaNext::FAILED;
            }
        }
        // Samples before the seek time are cut from the first block.
        int skip = 0;
        if (time < s.skip_before && f->sample_rate > 0) {
            // For a seek to 2.0 s and a block of 1024 samples at 48000 a second starting at 1.98
            // s, this gives 959.952, rounded to 960, so 64 samples are kept. The rounding undoes
            // seek's microsecond.
            const double samples_before = std::min((s.skip_before - time) * f->sample_rate, double(f->nb_samples));
            skip = static_cast<int>(std::lround(samples_before));
        }
        skip = std::clamp(skip, 0, f->nb_samples);
        // An upper bound in samples per channel, counting those held in the resampler. The vector
        // grows by this much and is cut back to the converted count afterwards.
        const int room = swr_get_out_samples(s.resampler, f->nb_samples - skip) + 16;
        const std::size_t before = samples->size();
        samples->resize(before + static_cast<std::size_t>(room) * static_cast<std::size_t>(s.out_channels));
        std::uint8_t* to[1] = {reinterpret_cast<std::uint8_t*>(samples->data() + before)};
        const int bytes_per_sample = av_get_bytes_per_sample(static_cast<AVSampleFormat>(f->format));
        const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format));
        const std::uint8_t* from[AV_NUM_DATA_POINTERS] = {};
        for (int c = 0; c < AV_NUM_DATA_POINTERS && f->extended_data && (planar ? c < f->ch_layout.nb_channels : c < 1); ++c)
            from[c] = f->extended_data[c] + static_cast<std::size_t>(skip) * bytes_per_sample *
                                                (planar ? 1 : static_cast<std::size_t>(f->ch_layout.nb_channels));
        const int converted = swr_convert(s.resampler, to, room, from, f->nb_samples - skip);
        // Not before the conversion, since from points into the frame's data.
        av_frame_unref(f);
        // The cut is made once; later blocks are passed on whole.
        s.skip_before = -1.0;
        if (converted < 0) {
            samples->resize(before);
            s.ended = true;
            return MediaNext::FAILED;
        }
        samples->resize(before + static_cast<std::size_t>(converted) * static_cast<std::size_t>(s.out_channels));
        return MediaNext::FRAME;
    }
}

}  // namespace platform::media
