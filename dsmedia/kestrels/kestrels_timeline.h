// The editing timeline of Kestrels: what InitDEdit, SetVideo, SetSound,
// SetBGM and SetMedia build and RenderProject turns into a file.
//  1. One timeline from InitDEdit to FreeDEdit: a video group made by
//     InitDEdit (RGB24 with its 88-byte VIDEOINFOHEADER at the output size,
//     or video only for ASF), an audio group made by the first sound item.
//  2. Every item added is a new last track of its group, holding one
//     source per segment (music may need several) and, for sounds, a
//     constant "Vol" effect; music adds a fade over its last 10,000,000 to
//     the audio group.
//  3. Times are 64-bit counts of 100 ns; a negative media stop means to
//     the end of the file. Video items use their times unchanged.
//  4. Sound items are added only when the file carries usable sound: its
//     first sound stream decodes and, for an AVI file of PCM sound, a
//     sample lies above -60 dBFS (8-bit: any value but the middle; 16-bit:
//     any magnitude above 32).
//  5. A music item whose sound lasts 0 adds nothing and answers 0.
// Failures go to the inert hook (reportMedia); callers see 0 or an HRESULT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/media_objects.h"

namespace dsmedia::kestrels {

inline constexpr std::int64_t UNITS_PER_SECOND = 10'000'000;

// One value of an effect's property: at time (from the effect's start),
// reached by a jump or a linear slide from the value before.
struct PropertyValue {
    std::int64_t time = 0;
    double value = 0.0;
    bool linear = false;
};

// An audio-mixer effect with its "Vol" values.
struct TimelineEffect {
    std::int64_t start = 0;
    std::int64_t stop = 0;
    std::vector<PropertyValue> volume;
};

struct TimelineSource {
    std::string path;
    std::int64_t start = 0;
    std::int64_t stop = 0;
    std::int64_t media_start = 0;
    std::int64_t media_stop = 0;
};

struct TimelineTrack {
    std::vector<TimelineSource> sources;
    std::vector<TimelineEffect> effects;
    bool music = false;
};

struct TimelineGroup {
    platform::media::MediaType type;
    std::vector<TimelineTrack> tracks;
    std::vector<TimelineEffect> effects;
};

struct Timeline {
    std::int32_t width = 0;   // the video group's size, fixed when it was made
    std::int32_t height = 0;
    bool asf = false;
    TimelineGroup video;
    std::optional<TimelineGroup> audio;
};

// The current timeline, null outside InitDEdit .. FreeDEdit (tests list it).
const Timeline* currentTimeline();
Timeline* currentTimelineForUpdate();

// The item's addition (SetMedia's general form): nonzero when added.
std::int32_t addTimelineItem(const char* path, std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4,
                             bool video, bool music, double volume);

// True when the file carries usable sound (4 above).
bool hasUsableSound(const std::string& path);
// The PCM content test: true when a sample lies above -60 dBFS.
bool pcmCarriesSound(const std::vector<std::int16_t>& samples, bool eight_bit);

}  // namespace dsmedia::kestrels
