/*
 * Builds and owns the one timeline that the renderer later reads. InitDEdit installs an empty
 * timeline, the Set functions all pass through addTimelineItem, which appends one track per item,
 * and FreeDEdit destroys it. A sound item is first decoded as a check and, when its media stop is
 * open, cut or repeated to suit its span. Nothing here locks the shared timeline, so these calls
 * and a render must not overlap.
 */
#include "dsmedia/kestrels/kestrels_timeline.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "dsmedia/common/frame_grabber.h"
#include "dsmedia/kestrels/kestrels_app.h"
#include "dsmedia/kestrels/kestrels_exports.h"
#include "platform/media/media_reader.h"

namespace dsmedia::kestrels {

namespace media = platform::media;

namespace {

// Holds the only owning pointer. Pointers from currentTimeline() end their life when InitDEdit
// replaces the timeline or FreeDEdit resets it.
std::unique_ptr<Timeline>& timelineSlot() {
    static std::unique_ptr<Timeline> timeline;
    return timeline;
}

media::Guid mediaTypeAudio() { return media::guidFromText("{73647561-0000-0010-8000-00AA00389B71}"); }
media::Guid subtypeRgb24() { return media::guidFromText("{E436EB7D-524F-11CE-9F53-0020AF0BA770}"); }

// The video group's media type: video only for ASF, else RGB24 at the size.
media::MediaType videoGroupType(std::int32_t width, std::int32_t height, bool asf) {
    media::MediaType type;
    type.major = media::mediaTypeVideo();
    if (asf) return type;
    type.subtype = subtypeRgb24();
    type.fixed_size_samples = true;
    type.format_type = media::formatVideoInfo();
    // Rows are padded to a multiple of 4 bytes: a width of 322 needs 966 bytes and the formula
    // gives 968.
    const std::uint32_t row = static_cast<std::uint32_t>(((width * 24 + 31) / 8) & ~3);
    media::VideoInfo info;
    info.width = width;
    info.height = height;
    info.planes = 1;
    info.bit_count = 24;
    info.compression = 0;  // BI_RGB
    info.image_size = row * static_cast<std::uint32_t>(height);
    type.sample_size = info.image_size;
    media::writeVideoInfo(info, &type.format);
    return type;
}

// Decides whether PCM sound must prove itself by its samples; hasUsableSound accepts other endings
// once the first sound stream can be decoded.
bool endsWithAvi(const std::string& path) {
    if (path.size() < 5) return false;
    std::string tail = path.substr(path.size() - 3);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == "avi";
}

bool isPcm(const std::string& codec) {
    return codec == "pcm_u8" || codec == "pcm_s16le" || codec == "pcm_s24le" || codec == "pcm_s32le";
}

// The AVI sound check: a stream of another format carries sound; PCM is
// decided by its samples.
bool aviStreamCarriesSound(media::MediaReader* reader, const media::MediaStream& stream) {
    if (!isPcm(stream.codec)) return true;
    if (!reader->startAudio(stream.sample_rate, stream.channels)) return false;
    std::vector<std::int16_t> block;
    // Reads until the first block with a loud enough sample, so a file with sound at its start is
    // settled quickly, while a silent one is decoded to its end. A decoding failure counts as
    // silence.
    for (;;) {
        block.clear();
        const media::MediaNext next = reader->nextAudio(&block);
        if (next == media::MediaNext::FAILED) return false;
        if (next == media::MediaNext::END) return false;
        if (pcmCarriesSound(block, stream.codec == "pcm_u8")) return true;
    }
}

// D: the first sound stream's length in 100 ns; 0 without one.
std::int64_t soundDuration(const std::string& path, bool* ok) {
    media::MediaReader reader;
    *ok = reader.open(path) == media::MediaOpen::OK;
    // ok separates a file that cannot be opened from one that merely has no sound stream; both
    // return 0.
    if (!*ok) return 0;
    const media::MediaStream* audio = reader.firstAudio();
    if (!audio) return 0;
    return static_cast<std::int64_t>(audio->duration * static_cast<double>(UNITS_PER_SECOND));
}

}  // namespace

const Timeline* currentTimeline() { return timelineSlot().get(); }
Timeline* currentTimelineForUpdate() { return timelineSlot().get(); }

bool pcmCarriesSound(const std::vector<std::int16_t>& samples, bool eight_bit) {
    // 8-bit samples arrive as (value - 128) x 256: any value but the middle.
    const int limit = eight_bit ? 0 : 32;
    // The value is widened to int before std::abs, so -32768 gives a valid 32768. A limit of 32 is
    // about -60 dB against full scale. An empty block carries no sound.
    return std::any_of(samples.begin(), samples.end(), [limit](std::int16_t v) { return std::abs(int{v}) > limit; });
}

// Opens the file anew and tests in two stages: the first sound stream must start decoding, then an
// AVI file must also pass the content check. 22,050 Hz mono stands in where the stream states no
// rate or channel count.
bool hasUsableSound(const std::string& path) {
    media::MediaReader reader;
    if (reader.open(path) != media::MediaOpen::OK) return false;
    const media::MediaStream* first = reader.firstAudio();
    // The file must render: its first sound stream decodes.
    if (!first || !reader.startAudio(first->sample_rate > 0 ? first->sample_rate : 22050,
                                     first->channels > 0 ? first->channels : 1))
        return false;
    const bool avi = endsWithAvi(path);
    for (const media::MediaStream& stream : reader.streams()) {
        if (stream.kind != media::StreamKind::AUDIO) continue;
        if (!avi) return true;
        if (aviStreamCarriesSound(&reader, stream)) return true;
        return false;  // the reader decodes the first sound stream only
    }
    return false;
}

// Every refusal returns 0 before the timeline is touched, so a failed call leaves no empty track
// or group behind. The times t1 and t2 are the place on the timeline, t3 and t4 the range within
// the file.
std::int32_t addTimelineItem(const char* path, std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4,
                             bool video, bool music, double volume) {
    Timeline* timeline = currentTimelineForUpdate();
    if (!timeline || !path) {
        reportMedia("Could not create empty track");
        return 0;
    }
    const std::string name = path;
    if (!video && !hasUsableSound(name)) return 0;

    // Times: one segment, cut or repeated by the sound's length.
    std::int64_t start = t1, stop = t2, media_start = t3, media_stop = t4;
    std::int64_t count = 1;
    // Only sounds with an open media stop are measured. Pictures keep the negative stop, which the
    // renderer reads as normal playing speed.
    if (t4 < 0 && !video) {
        bool ok = false;
        const std::int64_t length = soundDuration(name, &ok);
        if (!ok) {
            reportMedia("Could not get duration of the file.");
            return 0;
        }
        const std::int64_t span = t2 - t1;
        if (span < length) {
            media_stop = span;
        } else {
            // The guard must precede the division below. A sound without length that is not music
            // passes and gets an empty segment.
            if (music && length <= 0) return 0;  // no repeat count can be formed
            stop = t1 + length;
            media_stop = length;
            // The extra one covers the remainder: a span of 25 s with 10 s of music gives 3
            // segments. A span of 20 s also gives 3, the last of them empty, and mixSound passes
            // over it.
            if (music) count = span / length + 1;
        }
    }

    TimelineGroup* group = &timeline->video;
    if (!video) {
        // The audio group appears with the first accepted sound, and the renderer takes its
        // presence as the sign that there is sound.
        if (!timeline->audio) {
            TimelineGroup audio;
            audio.type.major = mediaTypeAudio();
            timeline->audio = std::move(audio);
        }
        group = &*timeline->audio;
    }
    // A new last track makes a later picture cover earlier ones. The reference stays valid only
    // while no further track is added.
    group->tracks.emplace_back();
    TimelineTrack& track = group->tracks.back();
    track.music = music;

    for (std::int64_t i = 0; i < count; ++i) {
        if (i > 0) {
            const std::int64_t length = stop - start;
            start = stop;
            stop = start + length;
        }
        // Applies to the last repeat. In the example of 25 s the third segment would run from 20
        // to 30 s; it is cut to 25 s and its media stop drops from 10 to 5 s.
        if (stop > t2) {
            media_stop -= stop - t2;
            stop = t2;
        }
        track.sources.push_back(TimelineSource{name, start, stop, media_start, media_stop});
    }
    // back() is allowed because count is at least 1.
    const std::int64_t last_stop = track.sources.back().stop;
    if (!video) {
        // Two equal values make the volume constant over the whole track.
        track.effects.push_back(TimelineEffect{0, last_stop, {{0, volume, false}, {last_stop, volume, true}}});
    }
    if (music) {
        // The fade belongs to the group, so it lowers all sounds playing in that second. Its start
        // is negative when the music ends before one second, which mixSound allows for.
        group->effects.push_back(TimelineEffect{last_stop - UNITS_PER_SECOND, last_stop,
                                                {{0, volume, false}, {UNITS_PER_SECOND, 0.0, true}}});
    }
    return 1;
}

}  // namespace dsmedia::kestrels

using dsmedia::kestrels::addTimelineItem;
using dsmedia::kestrels::theKestrelsApp;

extern "C" {

// The new timeline is completed before it replaces the old one, and the assignment frees the old
// one with all its items. Only the low byte of asf counts, so 256 means no ASF. The size is stored
// in both the app and the timeline because planOutput reads the app's for msmpeg4 and the
// timeline's for AVI.
std::int32_t InitDEdit(std::int32_t width, std::int32_t height, std::int32_t asf) {
    auto& app = theKestrelsApp();
    auto timeline = std::make_unique<dsmedia::kestrels::Timeline>();
    app.output_width = width;
    app.output_height = height;
    app.asf_output = static_cast<std::uint8_t>(asf & 0xFF);
    timeline->width = width;
    timeline->height = height;
    timeline->asf = app.asf_output != 0;
    timeline->video.type = dsmedia::kestrels::videoGroupType(width, height, timeline->asf);
    dsmedia::kestrels::timelineSlot() = std::move(timeline);
    app.stopping = 0;
    return 0;
}

// The stopping flag is raised before the timeline goes away. A second call finds an empty slot and
// does no harm.
std::int32_t FreeDEdit() {
    auto& app = theKestrelsApp();
    app.stopping = 1;
    dsmedia::kestrels::timelineSlot().reset();
    return 0;
}

// The general form: flags choose the group and the repeating, and the volume is fixed at 1.0.
std::int32_t SetMedia(const char* path, std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4,
                      std::int32_t video, std::int32_t music) {
    return addTimelineItem(path, t1, t2, t3, t4, video != 0, music != 0, 1.0);
}

std::int32_t SetVideo(const char* path, std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4) {
    return addTimelineItem(path, t1, t2, t3, t4, true, false, 1.0);
}

// Plays the sound once; when it is shorter than its span, the rest stays silent.
std::int32_t SetSound(const char* path, std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4,
                      float volume) {
    return addTimelineItem(path, t1, t2, t3, t4, false, false, volume);
}

// Differs from SetSound in the music flag, which brings repeats for an open media stop and the
// closing fade.
std::int32_t SetBGM(const char* path, std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4,
                    float volume) {
    return addTimelineItem(path, t1, t2, t3, t4, false, true, volume);
}

}  // extern "C"
