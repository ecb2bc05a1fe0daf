// Rendering the editing timeline to a file (RenderProject), one pass on the
// calling thread.
//  1. The kind comes from the last three characters of the path (ASCII
//     letters without case, paths of at least 5 characters): "avi", "wav",
//     "asf", "wma", "wmv"; a path without "." answers 1 and writes nothing;
//     any other ending E_INVALIDARG, as is a call without a timeline.
//  2. Output frame k stands at k / rate (the stored integer rate). The
//     last-added video item covering that time gives the picture: its media
//     time mapped linearly from its timeline span, fitted with its
//     proportions to the output size and centred on black; gaps are black.
//  3. Sounds are decoded at the output rate and channels, scaled by their
//     "Vol", summed and clipped; the audio group's fade scales the whole mix.
//     ASF timelines without sound get 0.5 s of silence.
//  4. The movie ends where the last item of any group ends.
//  5. AVI: compressor 0 mjpeg (qscale 3), 1 cinepak, 2 msvideo1 (its
//     quality fixed), 3 raw BGR24; cinepak and msvideo1 at sides rounded
//     down to multiples of 4; PCM sound at the stored bits. ASF: msmpeg4
//     (MP43) at the video bit rate, key frames every 8 s, wmav2 at the
//     audio bit rate (at least 24,000); without them wmv2 with wmav2 at
//     24,000, at 320 x 240 above 56,000 bits per second, else 176 x 144;
//     no video encoder 0xC00D0BC4, no wmav2 0xC00D0BC2.
//  6. Progress (position, duration) every 100 ms of the clock, then
//     (duration, duration); a negative answer stops: E_ABORT, no file.
//  7. The file appears only when complete (a temporary name renamed over
//     the path): a failed or stopped render leaves what was at the path.
//     Missing source 0x80070002, unreadable 0x8004022F, disk full
//     0x80070070, no permission 0x80070005.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class IRenderCallback;

extern "C" std::int32_t RenderProject(const char* path, IRenderCallback* callback);

namespace dsmedia::kestrels {

inline constexpr std::int32_t HR_E_ABORT = static_cast<std::int32_t>(0x80004004u);
inline constexpr std::int32_t HR_E_INVALIDARG = static_cast<std::int32_t>(0x80070057u);
inline constexpr std::int32_t HR_NO_AUDIO_FORMAT = static_cast<std::int32_t>(0xC00D0BC2u);
inline constexpr std::int32_t HR_NO_VIDEO_FORMAT = static_cast<std::int32_t>(0xC00D0BC4u);
inline constexpr std::int32_t HR_FILE_MISSING = static_cast<std::int32_t>(0x80070002u);
inline constexpr std::int32_t HR_UNREADABLE = static_cast<std::int32_t>(0x8004022Fu);
inline constexpr std::int32_t HR_DISK_FULL = static_cast<std::int32_t>(0x80070070u);
inline constexpr std::int32_t HR_DENIED = static_cast<std::int32_t>(0x80070005u);

// Test settings: the clock progress is measured by, and encoders treated
// as missing (a comma-separated list of FFmpeg names; "" none).
void setRenderClock(std::function<std::chrono::steady_clock::time_point()> clock);
void setHiddenEncoders(const std::string& names);

}  // namespace dsmedia::kestrels
