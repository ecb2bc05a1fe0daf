// AVI files over FFmpeg (libavformat's AVI muxer and demuxer, libavcodec's
// encoders, libswscale): what the program's AVI writer asks of the system.
//
// Protocol of AviFileWriter:
//  1. Closed -> create() or append() -> open -> writeFrame()... -> finish()
//     -> closed. abandon() (or the destructor) from open deletes what was
//     written and leaves the target as it was.
//  2. Every file is written under a temporary name beside the target
//     (".<name>.XXXXXX" in its folder) and renamed over it only by a
//     finish() that wrote the whole file; a target that is extended keeps
//     its bytes until then.
//  3. Every sample is a key frame: the encoders are set intra-only, one
//     thread each, so that a frame encodes the same whatever came before.
//  4. Frames come as rows of 32-bit pixels (blue, green, red, a byte the
//     encoders ignore), top row first, each `width` pixels; they are
//     converted to the encoder's pixel format with libswscale (a raw or
//     lossless encoder that takes the layout takes the bytes as they are).
//  5. Rates are rate / scale frames per second; FFmpeg keeps them in lowest
//     terms (12500 / 1000 reads back as 25 / 2).
//
// The encoders are chosen by a four-character handler, as a Video for
// Windows compressor was (see aviEncoderTable). Not thread-safe: one
// writer per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::media {

// A four-character code: the first character in the low byte.
constexpr std::uint32_t fourcc(char a, char b, char c, char d) noexcept {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

inline constexpr std::uint32_t HANDLER_MSVC = fourcc('m', 's', 'v', 'c');
inline constexpr std::uint32_t HANDLER_RAW = fourcc('D', 'I', 'B', ' ');

// One row of the encoder table: the handler, FFmpeg's encoder and the name
// a person is shown.
struct AviEncoder {
    std::uint32_t handler;
    const char* encoder_name;
    const char* description;
};

// The table, in the order a choice lists it: 'msvc' msvideo1, 'MJPG'
// mjpeg, 'XVID', 'DIVX' and 'FMP4' mpeg4, 'MP42' msmpeg4v2, 'MP43' and
// 'DIV3' msmpeg4, 'cvid' cinepak, 'HFYU' huffyuv, 'FFV1' ffv1, 'ZMBV' zmbv,
// 'DIB ' raw. Handler 0 is raw too (not a row of its own).
const std::vector<AviEncoder>& aviEncoderTable();
// The row of a handler (0 as 'DIB '), or null when the table has none.
const AviEncoder* findAviEncoder(std::uint32_t handler);
// True when the handler has a row whose encoder the installed FFmpeg has.
bool isAviEncoderAvailable(std::uint32_t handler);
// The four characters of a handler as text ("msvc"; 0 gives "").
std::string handlerText(std::uint32_t handler);

// What an AVI file's first video stream says.
struct AviStreamInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rate = 0;   // frames per second = rate / scale
    std::int32_t scale = 0;
    std::int64_t frames = 0;
    std::uint32_t handler = 0;  // the stream's codec tag
};

enum class AviProbe {
    OK,
    UNREADABLE,       // no such file, or not an AVI FFmpeg reads
    NO_VIDEO_STREAM,  // an AVI without a video stream
};
AviProbe probeAviFile(const std::string& path, AviStreamInfo* info);

enum class AviOpen {
    OK,
    NO_ENCODER,       // the handler has no row, or FFmpeg lacks its encoder,
                      // or the encoder refuses the frame size
    CANNOT_CREATE,    // the temporary file cannot be made beside the target
    UNREADABLE,       // append: the target cannot be read as an AVI
    NO_VIDEO_STREAM,  // append: it has no video stream
};

class AviFileWriter {
public:
    AviFileWriter();
    // Abandons an open file.
    ~AviFileWriter();
    AviFileWriter(const AviFileWriter&) = delete;
    AviFileWriter& operator=(const AviFileWriter&) = delete;

    // A new file of width x height frames at rate / scale frames per
    // second, encoded by the handler's encoder. quality is -1 (the
    // encoder's default) or 0..10000, mapped to a fixed quantiser from 31
    // down to 1. Needs the writer closed.
    AviOpen create(const std::string& path, std::uint32_t handler, std::int32_t quality, std::int32_t width,
                   std::int32_t height, std::int32_t rate, std::int32_t scale);
    // An existing file extended: its first video stream's samples are copied
    // into the new file and the frames written after them are encoded with
    // that stream's codec, size and rate (the encoder's default quality).
    AviOpen append(const std::string& path);

    bool isOpen() const noexcept;
    // The frame size, rate and handler of the open file.
    const AviStreamInfo& viewStream() const noexcept;
    // Samples in the file so far (copied ones included).
    std::int64_t viewFrameCount() const noexcept;
    // Encodes one frame (rows `stride` bytes apart, see the protocol) as the
    // next sample. False when the writer is closed or encoding or writing
    // fails (the file stays open; finish then fails too).
    bool writeFrame(const std::uint8_t* pixels, std::ptrdiff_t stride);
    // Writes the last sample written again as the next one; false when none
    // was written by this writer.
    bool repeatLastFrame();
    // Drains the encoder, writes the index and renames the file over the
    // target. False when anything failed: the temporary file is deleted and
    // the target stays as it was. The writer is closed either way.
    bool finish();
    // Deletes what was written; the writer is closed.
    void abandon() noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::media
