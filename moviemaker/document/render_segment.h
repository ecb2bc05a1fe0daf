// CRenderSegment: one stretch of the project on its way into the movie.
// The document makes each one (CZephyraDoc::GetFirstSegment and
// GetNextSegment), the render page owns it from then on.
//
//  1. Times are seconds: mediaStart..mediaEnd on the clip's media axis,
//     outputStart..outputEnd on the movie's timeline.
//  2. flags: SEGMENT_PICTURES (1) its pictures go into the movie,
//     SEGMENT_SOUND (2) the clip's own sound does, SEGMENT_EFFECT (8) an
//     effect is rendered for it.
//  3. An effect's temporary clip starts at 0: its movie media time is 0 to
//     mediaEnd - mediaStart; plain footage keeps its media time.
//  4. A cue is (frame number << 16) | sound number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace moviemaker {

inline constexpr std::uint32_t SEGMENT_PICTURES = 1;
inline constexpr std::uint32_t SEGMENT_SOUND = 2;
inline constexpr std::uint32_t SEGMENT_EFFECT = 8;

class CRenderSegment {
public:
    // The media time the movie takes from renderPath (3).
    double GetMovieMediaStart() const { return slot < 0 ? mediaStart : 0.0; }
    double GetMovieMediaEnd() const { return slot < 0 ? mediaEnd : mediaEnd - mediaStart; }
    bool IsEffect() const { return (flags & SEGMENT_EFFECT) != 0; }
    // Adds the cue of sound number sound at frame (4).
    void AddCue(std::int32_t frame, std::int32_t sound) {
        if (cues.capacity() == cues.size()) cues.reserve(cues.size() + 10);
        cues.push_back(static_cast<std::int32_t>((static_cast<std::uint32_t>(frame) << 16) |
                                                 (static_cast<std::uint32_t>(sound) & 0xFFFFu)));
    }

    std::int32_t clipIndex = 0;
    std::int32_t slot = -1;
    std::int32_t kind = 0;
    double mediaStart = 0.0;
    double mediaEnd = 0.0;
    double outputStart = 0.0;
    double outputEnd = 0.0;
    double extra = 0.0;
    std::int32_t frameCount = 0;
    std::uint32_t flags = 0;
    float effectSoundVolume = 1.0f;
    std::vector<std::int32_t> cues;
    std::string path;
    std::string renderPath;
};

}  // namespace moviemaker
