// Reading media files over FFmpeg (libavformat, libavcodec, libswscale,
// libswresample): what the media libraries ask of a movie or a sound.
//
// Protocol of MediaReader:
//  1. Closed -> open() -> open: streams() describes every stream.
//  2. One decoding road at a time: startVideo() (the first video stream as
//     24-bit rows) or startAudio() (the first sound stream as 16-bit PCM);
//     then seek() and next...() until END. A road may be started again.
//  3. Video frames are bottom-up rows (a DIB's order) of blue, green,
//     red, each row padded to a multiple of 4 bytes, at the size startVideo
//     was given (0 x 0: the stream's), scaled by libswscale's bicubic
//     filter. Rows are always written in memory order, so that
//     libswscale's vector stores past a row's end land on a row not yet
//     written or in FRAME_SLACK bytes after the last: at the stream's size
//     the decoded picture is read upside down (negative line sizes) and
//     converted straight into place; a scaled frame is made top-down and
//     then turned (a small copy: posters, thumbnails). Times are seconds
//     from the stream's start.
//  4. Outside bytes are bounded: a frame side above 32,768 or a frame of
//     more than 1 GiB is refused (startVideo false) before any decoding; a
//     sound above 384,000 Hz or 64 channels is refused (startAudio false,
//     or a block of such a rate FAILED).
//  5. A file of one picture (FFmpeg's image demuxers: JPEG, BMP, a GIF of
//     one frame) has frame rate 0 and duration 0; an animated GIF is a
//     movie.
//  6. A video stream whose codec tag is "jpeg" (QuickTime JPEG) is passed
//     through the registered media object of best merit that relabels it
//     "MJPG" (media_objects.h), then decoded as Motion JPEG, its times the
//     object's stamps; without such an object it is undecodable.
// Not thread-safe: one reader per thread. Decoders run on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::media {

enum class StreamKind { VIDEO, AUDIO, OTHER };

struct MediaStream {
    StreamKind kind = StreamKind::OTHER;
    std::uint32_t codec_tag = 0;   // the container's four characters (0 when none)
    std::string codec;             // FFmpeg's decoder name ("" when it has none)
    std::int32_t width = 0;
    std::int32_t height = 0;
    double frame_rate = 0.0;       // the stream's average rate; 0 when it states none
    double duration = 0.0;         // seconds (the file's when the stream states none)
    std::int32_t sample_rate = 0;
    std::int32_t channels = 0;
};

enum class MediaOpen { OK, MISSING, UNREADABLE };
enum class MediaNext { FRAME, END, FAILED };

// libswscale's vector code may store a few bytes past the last row it
// writes: the rows of a frame are followed by this much room.
inline constexpr std::size_t FRAME_SLACK = 64;

struct VideoFrame {
    std::vector<std::uint8_t> rows;  // bottom-up BGR24, stride bytes a row, then FRAME_SLACK bytes
    std::size_t bytes() const noexcept { return static_cast<std::size_t>(stride) * static_cast<std::size_t>(height); }
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    double time = 0.0;
};

inline constexpr std::int32_t MAX_FRAME_SIDE = 32768;
inline constexpr std::int32_t MAX_SAMPLE_RATE = 384000;
inline constexpr std::int32_t MAX_CHANNELS = 64;
inline constexpr std::int64_t MAX_FRAME_BYTES = std::int64_t{1} << 30;

// Bytes of a 24-bit row of the width, padded to 4.
constexpr std::int64_t bgrStride(std::int64_t width) noexcept { return (width * 3 + 3) & ~std::int64_t{3}; }

class MediaReader {
public:
    MediaReader();
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    MediaOpen open(const std::string& path);
    void close() noexcept;
    bool isOpen() const noexcept;
    const std::vector<MediaStream>& streams() const noexcept;
    // The first video (sound) stream, or null.
    const MediaStream* firstVideo() const noexcept;
    const MediaStream* firstAudio() const noexcept;
    bool isStill() const noexcept;

    // True when the first video stream can be decoded (a decoder, or the
    // relabelling media object for "jpeg"), within the bounds of 4.
    bool canDecodeVideo() const;
    // Starts decoding the first video stream into width x height frames
    // (0 x 0 the stream's size); false when there is none or it cannot be.
    bool startVideo(std::int32_t width, std::int32_t height);
    // Starts decoding the first sound stream as interleaved signed 16-bit
    // samples at the rate and channel count given.
    bool startAudio(std::int32_t rate, std::int32_t channels);
    // Moves the started road to the time (seconds): the next frame is the
    // first at or after it.
    bool seek(double seconds);
    MediaNext nextVideoFrame(VideoFrame* frame);
    // The same into memory of the caller: rows are written at to, which
    // holds at least bytes + FRAME_SLACK (frame->rows is left empty). The
    // frame's bytes for the next frame are known once startVideo succeeded.
    MediaNext nextVideoFrameInto(VideoFrame* frame, std::uint8_t* to, std::size_t room);
    // stride x height of the frames startVideo set up (0 before).
    std::size_t viewFrameBytes() const noexcept;
    // Appends the next block of samples (frames x channels values).
    MediaNext nextAudio(std::vector<std::int16_t>* samples);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::media
