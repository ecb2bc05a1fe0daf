// Movie and sound files over FFmpeg (libavformat's muxers, libavcodec's
// encoders, libswscale, libswresample): what the media library's render
// asks of the system.
//
// Protocol of MovieWriter:
//  1. open() -> writeVideo() / writeAudio() in any order -> finish().
//     abandon() (or the destructor) before finish deletes what was written.
//  2. The file is written under a temporary name beside the target
//     (".<name>.XXXXXX") and renamed over it only by a finish() that wrote
//     everything: a target already there stays as it was until then.
//  3. Video frames are bottom-up BGR24 rows padded to 4 (a DIB's order) at
//     the stream's size; frame k stands at k / rate. Sound is interleaved
//     signed 16-bit samples at the stream's rate and channels, cut into the
//     encoder's frames and converted to its sample format.
//  4. Failures: FAILED with error() set; a write refused for a full disk
//     gives DISK_FULL, for want of permission DENIED.
// Not thread-safe: one writer per thread; encoders run on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::media {

struct MovieVideoSettings {
    std::string encoder;        // FFmpeg's encoder name
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rate = 15;     // frames per second
    std::int64_t bit_rate = 0;  // 0: the encoder's default
    std::int32_t qscale = 0;    // fixed quantiser when above 0
    std::int32_t key_interval = 0;  // frames between key frames (0: the encoder's)
};

struct MovieAudioSettings {
    std::string encoder;
    std::int32_t sample_rate = 22050;
    std::int32_t channels = 1;
    std::int64_t bit_rate = 0;
};

enum class MovieWrite { OK, FAILED, DISK_FULL, DENIED };

class MovieWriter {
public:
    MovieWriter();
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // True when the installed FFmpeg has the encoder.
    static bool hasEncoder(const std::string& name);
    // Opens the file with the muxer named (avi, asf, wav) and the streams
    // given (either may be null).
    MovieWrite open(const std::string& path, const std::string& muxer, const MovieVideoSettings* video,
                    const MovieAudioSettings* audio);
    MovieWrite writeVideo(const std::uint8_t* rows, std::int32_t stride);
    MovieWrite writeAudio(const std::int16_t* samples, std::int64_t frames);
    MovieWrite finish();
    void abandon() noexcept;
    const std::string& error() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::media
