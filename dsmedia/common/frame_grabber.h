// What Kestrels and Plover share: the 40-byte bitmap header of their
// frames, the frame-rate measurement of a stream that states no rate, and
// the inert reporting hook of their diagnostic texts.
#pragma once

#include <cstdint>
#include <string>

namespace platform::media {
class MediaReader;
}

namespace dsmedia {

// BITMAPINFOHEADER, laid out as stored (40 bytes, little-endian fields).
struct BitmapInfoHeader {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bit_count = 0;
    std::uint32_t compression = 0;
    std::uint32_t image_size = 0;
    std::int32_t x_per_meter = 0;
    std::int32_t y_per_meter = 0;
    std::uint32_t colours_used = 0;
    std::uint32_t colours_important = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

inline constexpr std::uint32_t FOURCC_DVSD = 0x64737664u;  // "dvsd"
// The frame format code of a stream that cannot be decoded (the engine's
// MOVIE_FRAME_UNDECODABLE).
inline constexpr std::uint32_t FRAME_UNDECODABLE = 0x85288548u;

inline constexpr std::int32_t HR_S_OK = 0;
inline constexpr std::int32_t HR_S_FALSE = 1;
inline constexpr std::int32_t HR_FILE_MISSING = 2;
inline constexpr std::int32_t HR_E_NOTIMPL = static_cast<std::int32_t>(0x80004001u);
inline constexpr std::int32_t HR_E_POINTER = static_cast<std::int32_t>(0x80004003u);
inline constexpr std::int32_t HR_E_FAIL = static_cast<std::int32_t>(0x80004005u);
inline constexpr std::int32_t HR_E_INVALIDARG = static_cast<std::int32_t>(0x80070057u);
inline constexpr std::int32_t HR_E_FILE_NOT_FOUND = static_cast<std::int32_t>(0x80070002u);
inline constexpr std::int32_t HR_UNKNOWN_FILE_TYPE = static_cast<std::int32_t>(0x80040240u);

// The sample counter of a rate measurement: each sample counts; a sample
// later than the previous one makes the rate count / its time.
class CFrameGrabberCallback {
public:
    void sample(double time) noexcept {
        ++count_;
        if (time > latest_) rate_ = static_cast<float>(count_ / time);
        latest_ = time;
    }
    std::int32_t viewCount() const noexcept { return count_; }
    float viewRate() const noexcept { return rate_; }

private:
    std::int32_t count_ = 0;
    double latest_ = 0.0;
    float rate_ = 0.0f;
};

// The rate measured over the first second of the first video stream's
// frames (decoded from 0 to 1 s); 0 when none decode.
float measureFrameRate(platform::media::MediaReader* reader);

// Passes a diagnostic text to the inert hook: written to standard error
// only when GLIMMORA_MEDIA_LOG is set.
void reportMedia(const std::string& text);

}  // namespace dsmedia
