/*
 * Turns the current timeline into one finished media file. RenderProject has planOutput choose the
 * container, encoders and sizes, mixes the whole sound into memory and opens the picture sources;
 * only then does it open the writer, so an unreadable source is found before any output starts.
 * The main loop then steps over output frames, or over blocks of sound when there is no video, and
 * writes picture and sound in turn. The timeline is borrowed for the whole call, so nothing may
 * change or free it before the call returns, and that includes the progress callback.
 */
#include "dsmedia/kestrels/kestrels_render.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "dsmedia/common/frame_grabber.h"
#include "dsmedia/kestrels/kestrels_app.h"
#include "dsmedia/kestrels/kestrels_timeline.h"
#include "engine/model/session/render_callback.h"
#include "platform/media/media_reader.h"
#include "platform/media/movie_writer.h"

namespace dsmedia::kestrels {

namespace media = platform::media;

namespace {

// The static lives inside the function, so it is built on first use and a setter may run at any
// point of program start. Returning a reference lets setRenderClock and now() share one object.
// There is no lock, so set the clock and the hidden list while no render runs.
std::function<std::chrono::steady_clock::time_point()>& clockSlot() {
    static std::function<std::chrono::steady_clock::time_point()> clock;
    return clock;
}

std::string& hiddenSlot() {
    static std::string hidden;
    return hidden;
}

// An empty std::function tests false, so the steady clock serves until a clock is set, and again
// after an empty one is set.
std::chrono::steady_clock::time_point now() {
    return clockSlot() ? clockSlot()() : std::chrono::steady_clock::now();
}

// Commas are put around both the list and the name so that only whole names match: with
// "wmav2,mjpeg" hidden the search text is ",wmav2,mjpeg,", which holds ",mjpeg," but not ",jpeg,".
// A space beside a name in the list would prevent its match.
bool encoderUsable(const std::string& name) {
    const std::string list = "," + hiddenSlot() + ",";
    if (list.find("," + name + ",") != std::string::npos) return false;
    return media::MovieWriter::hasEncoder(name);
}

enum class Kind { AVI, WAV, ASF, NONE };

// Five characters are the shortest useful path, as in "a.avi". Only the last three are compared
// and the dot is not looked at here; RenderProject tests for one beforehand. The cast to unsigned
// char matters because std::tolower is undefined for negative values other than EOF.
Kind kindOf(const std::string& path) {
    if (path.size() < 5) return Kind::NONE;
    std::string tail = path.substr(path.size() - 3);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == "avi") return Kind::AVI;
    if (tail == "wav") return Kind::WAV;
    if (tail == "asf" || tail == "wma" || tail == "wmv") return Kind::ASF;
    return Kind::NONE;
}

// FAILED leaves the switch instead of returning, so it and any value outside the enumeration both
// end at E_FAIL below.
std::int32_t writeResult(media::MovieWrite result) {
    switch (result) {
    case media::MovieWrite::OK: return 0;
    case media::MovieWrite::DISK_FULL: return HR_DISK_FULL;
    case media::MovieWrite::DENIED: return HR_DENIED;
    case media::MovieWrite::FAILED: break;
    }
    return static_cast<std::int32_t>(0x80004005u);
}

// One video source: its reader and the frame shown last, fitted and placed.
struct PictureSource {
    media::MediaReader reader;
    bool still = false;
    std::int32_t fit_width = 0, fit_height = 0;
    media::VideoFrame current;
    media::VideoFrame upcoming;
    bool have_current = false;
    bool have_upcoming = false;
    bool ended = false;

    std::int32_t open(const std::string& path, std::int32_t width, std::int32_t height) {
        const media::MediaOpen opened = reader.open(path);
        if (opened == media::MediaOpen::MISSING) return HR_FILE_MISSING;
        if (opened != media::MediaOpen::OK || !reader.firstVideo() || !reader.canDecodeVideo()) return HR_UNREADABLE;
        const media::MediaStream& stream = *reader.firstVideo();
        // The smaller ratio makes both sides fit: 640 x 480 into 320 x 180 gives ratios 0.5 and
        // 0.375, so the picture becomes 240 x 180.
        const double scale = std::min(static_cast<double>(width) / stream.width, static_cast<double>(height) / stream.height);
        // Rounding can reach 0 for very thin pictures: 1000 x 1 into 320 x 240 has scale 0.32, and
        // the height of 0.32 rounds to 0 and is raised to 1. The upper bound keeps the picture
        // inside the canvas that RenderProject copies it into.
        fit_width = std::clamp(static_cast<std::int32_t>(std::lround(stream.width * scale)), 1, width);
        fit_height = std::clamp(static_cast<std::int32_t>(std::lround(stream.height * scale)), 1, height);
        if (!reader.startVideo(fit_width, fit_height)) return HR_UNREADABLE;
        still = reader.isStill();
        return 0;
    }

    // End of stream and decoding failure are treated alike: no more frames come, and at() goes on
    // showing the last one it has. A damaged tail therefore freezes the picture and does not stop
    // the render.
    bool readNext(media::VideoFrame* into) {
        const media::MediaNext next = reader.nextVideoFrame(into);
        if (next != media::MediaNext::FRAME) {
            ended = true;
            return false;
        }
        return true;
    }

    // The frame at the media time (seconds): the last at or before it.
    const media::VideoFrame* at(double seconds) {
        // A still has one frame for all times, so it is decoded at the first request and kept.
        if (still) {
            if (!have_current) have_current = readNext(&current);
            return have_current ? &current : nullptr;
        }
        // Reading only moves forward, so the first request and any request before the current
        // frame need a seek. The margin of a microsecond keeps rounding in the time calculation
        // from causing a needless seek or holding back a frame that is due.
        if (!have_current || seconds + 1e-6 < current.time) {
            reader.seek(std::max(0.0, seconds));
            ended = false;
            have_current = readNext(&current);
            have_upcoming = have_current && readNext(&upcoming);
        }
        // The upcoming frame is read ahead because only its time tells whether the current one is
        // still the right one. With frames at 0, 0.04 and 0.08, a request for 0.05 ends with 0.04
        // current and 0.08 waiting. Swapping hands the old frame's storage to the next read
        // without copying pixels.
        while (have_upcoming && upcoming.time <= seconds + 1e-6) {
            std::swap(current, upcoming);
            have_upcoming = readNext(&upcoming);
        }
        return have_current ? &current : nullptr;
    }
};

struct RenderPlan {
    Kind kind = Kind::AVI;
    media::MovieVideoSettings video;
    media::MovieAudioSettings audio;
    bool has_video = false;
    bool has_audio = false;
    std::string muxer;
};

// Fills the plan that the rest of the render obeys. On a nonzero result the plan may be half
// filled and must not be used.
std::int32_t planOutput(Kind kind, const CKestrelsApp& app, const Timeline& timeline, RenderPlan* plan) {
    plan->kind = kind;
    const bool sound = timeline.audio.has_value() || kind == Kind::ASF;
    plan->audio.sample_rate = app.sample_rate;
    plan->audio.channels = app.channels;
    // RenderProject divides by this rate, so a stored 0 or negative value becomes 1.
    plan->video.rate = std::max(1, app.frame_rate);
    if (kind == Kind::WAV) {
        plan->muxer = "wav";
        plan->has_audio = true;
        // Any stored sample size other than 8 gives 16-bit sound.
        plan->audio.encoder = app.bits_per_sample == 8 ? "pcm_u8" : "pcm_s16le";
        return 0;
    }
    if (kind == Kind::AVI) {
        plan->muxer = "avi";
        plan->has_video = true;
        plan->video.width = timeline.width;
        plan->video.height = timeline.height;
        static const char* const names[] = {"mjpeg", "cinepak", "msvideo1", "rawvideo"};
        const std::int32_t index = app.compressor_index;
        // The range tests stand first because || stops at the first true operand, so names[index]
        // is read only for 0 to 3.
        if (index < 0 || index > 3 || !encoderUsable(names[index])) {
            reportMedia("Could not add AVI Compressor filter to the graph");
            return static_cast<std::int32_t>(0x80004005u);
        }
        plan->video.encoder = names[index];
        if (index == 0) plan->video.qscale = 3;
        if (index == 1 || index == 2) {
            // Both codecs work in blocks of 4 x 4 pixels. Clearing the two low bits rounds down,
            // 638 to 636 for instance, and since the sources are opened with the plan's size, the
            // pictures are fitted to the reduced one.
            plan->video.width &= ~3;
            plan->video.height &= ~3;
        }
        if (sound) {
            plan->has_audio = true;
            plan->audio.encoder = app.bits_per_sample == 8 ? "pcm_u8" : "pcm_s16le";
        }
        return 0;
    }
    // ASF: the custom profile, else the system profiles' stand-in.
    plan->muxer = "asf";
    plan->has_video = true;
    plan->has_audio = true;
    // Sound is tested first, so when the audio and both video encoders are missing the caller gets
    // the audio code.
    if (!encoderUsable("wmav2")) return HR_NO_AUDIO_FORMAT;
    plan->audio.encoder = "wmav2";
    // The interval is counted in frames: at 25 frames per second it is 200.
    plan->video.key_interval = 8 * plan->video.rate;
    if (encoderUsable("msmpeg4")) {
        plan->video.encoder = "msmpeg4";
        plan->video.bit_rate = app.video_bit_rate;
        plan->video.width = app.output_width;
        plan->video.height = app.output_height;
        plan->audio.bit_rate = std::max(24000, app.audio_bit_rate);
        return 0;
    }
    if (!encoderUsable("wmv2")) return HR_NO_VIDEO_FORMAT;
    plan->video.encoder = "wmv2";
    plan->video.bit_rate = app.video_bit_rate;
    plan->audio.bit_rate = 24000;
    // This branch ignores the stored output size. Exactly 56,000 still counts as low and gives 176
    // x 144.
    plan->video.width = app.video_bit_rate > 56000 ? 320 : 176;
    plan->video.height = app.video_bit_rate > 56000 ? 240 : 144;
    return 0;
}

// The whole sound of the movie, interleaved, at the plan's rate and channels.
std::int32_t mixSound(const Timeline& timeline, const RenderPlan& plan, std::int64_t frames,
                      std::vector<std::int16_t>* out) {
    const std::int32_t channels = plan.audio.channels, rate = plan.audio.sample_rate;
    // Float samples let the sum of several tracks pass the 16-bit range until the clipping at the
    // end. The buffer starts silent and covers the whole movie, so gaps and sources that end early
    // need no handling.
    std::vector<float> mix(static_cast<std::size_t>(frames * channels), 0.0f);
    // Multiplying before dividing keeps the precision: 5,000,000 units at 44,100 Hz give 22,050
    // frames. Fractions are dropped.
    auto toFrame = [rate](std::int64_t time) { return time * rate / UNITS_PER_SECOND; };
    if (timeline.audio) {
        for (const TimelineTrack& track : timeline.audio->tracks) {
            // Only the first value of the first effect is read. That suits addTimelineItem, which
            // gives a sound track one effect whose two values are equal; a volume that changes
            // along the track would not be heard.
            const double volume = track.effects.empty() ? 1.0 : track.effects[0].volume[0].value;
            for (const TimelineSource& source : track.sources) {
                // Empty segments do occur: music whose span is an exact multiple of its length
                // gets a last repeat of zero length. They are passed over before the file is
                // opened.
                if (source.stop <= source.start) continue;
                media::MediaReader reader;
                const media::MediaOpen opened = reader.open(source.path);
                if (opened == media::MediaOpen::MISSING) return HR_FILE_MISSING;
                if (opened != media::MediaOpen::OK || !reader.startAudio(rate, channels)) return HR_UNREADABLE;
                reader.seek(static_cast<double>(source.media_start) / UNITS_PER_SECOND);
                std::int64_t at = toFrame(source.start);
                // The source ends at the earliest of three limits: the movie's end, its timeline
                // stop and, unless media_stop is negative, the length of its media range. Because
                // end never exceeds frames, the writes below stay inside the mix.
                std::int64_t end = std::min(frames, toFrame(source.stop));
                if (source.media_stop >= 0)
                    end = std::min(end, at + toFrame(source.media_stop - source.media_start));
                std::vector<std::int16_t> block;
                while (at < end) {
                    block.clear();
                    // Running out of data, or failing to decode more, ends this source quietly and
                    // leaves silence for the rest of its span.
                    if (reader.nextAudio(&block) != media::MediaNext::FRAME) break;
                    // A block may reach past the end, so only the frames that still fit are taken.
                    // The block size is divided by channels because it counts single samples.
                    const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(block.size()) / channels, end - at);
                    float* to = mix.data() + at * channels;
                    for (std::int64_t i = 0; i < n * channels; ++i) to[i] += static_cast<float>(block[static_cast<std::size_t>(i)] * volume);
                    at += n;
                }
            }
        }
        // The group's fade over the music's last second.
        for (const TimelineEffect& effect : timeline.audio->effects) {
            // For music ending within the first second, first is negative. With a stop at 0.4 s
            // the fade starts at -0.6 s; the loop begins at frame 0, but the factor is still
            // measured from first, so the sound sets in at 0.4 of the starting value.
            const std::int64_t first = toFrame(effect.start), last = std::min(frames, toFrame(effect.stop));
            const double from = effect.volume.empty() ? 1.0 : effect.volume[0].value;
            // The lower limit of 1 avoids a division by zero when the effect is shorter than one
            // sample frame.
            const double span = static_cast<double>(std::max<std::int64_t>(1, toFrame(effect.stop) - first));
            for (std::int64_t f = std::max<std::int64_t>(0, first); f < last; ++f) {
                const float factor = static_cast<float>(from * (1.0 - static_cast<double>(f - first) / span));
                for (std::int32_t c = 0; c < channels; ++c) mix[static_cast<std::size_t>(f * channels + c)] *= factor;
            }
        }
    }
    out->resize(mix.size());
    // std::lround returns long and std::clamp needs equal types, hence the L suffixes. A sum of
    // 40,000 is clipped to 32,767 instead of wrapping to a negative sample.
    for (std::size_t i = 0; i < mix.size(); ++i)
        (*out)[i] = static_cast<std::int16_t>(std::clamp(std::lround(mix[i]), -32768L, 32767L));
    return 0;
}

}  // namespace

void setRenderClock(std::function<std::chrono::steady_clock::time_point()> clock) { clockSlot() = std::move(clock); }
void setHiddenEncoders(const std::string& names) { hiddenSlot() = names; }

}  // namespace dsmedia::kestrels

using namespace dsmedia::kestrels;
using dsmedia::reportMedia;

// Runs all steps in order and returns at the first failure with that step's code. finish() is
// reached only when every write has succeeded and no callback answer was negative.
extern "C" std::int32_t RenderProject(const char* path, IRenderCallback* callback) {
    const Timeline* timeline = currentTimeline();
    if (!timeline || !path) return HR_E_INVALIDARG;
    const std::string target = path;
    // This test comes before kindOf so that a path without a dot gets its own answer of 1 and not
    // the invalid-argument code.
    if (target.find('.') == std::string::npos) {
        reportMedia("could not get output file extension");
        return 1;
    }
    const Kind kind = kindOf(target);
    if (kind == Kind::NONE) return HR_E_INVALIDARG;
    const CKestrelsApp& app = theKestrelsApp();
    RenderPlan plan;
    if (const std::int32_t hr = planOutput(kind, app, *timeline, &plan); hr != 0) return hr;

    // The movie's end: the last stop of any group (ASF sound at least 0.5 s).
    std::int64_t end = 0;
    // Video items count for a WAV file too, so its sound is padded with silence when the pictures
    // last longer.
    for (const TimelineTrack& track : timeline->video.tracks)
        for (const TimelineSource& source : track.sources) end = std::max(end, source.stop);
    if (timeline->audio)
        for (const TimelineTrack& track : timeline->audio->tracks)
            for (const TimelineSource& source : track.sources) end = std::max(end, source.stop);
    if (kind == Kind::ASF && !timeline->audio) end = std::max<std::int64_t>(end, UNITS_PER_SECOND / 2);
    if (kind == Kind::WAV && !timeline->audio) return HR_E_INVALIDARG;

    const std::int32_t rate = plan.video.rate;
    // Rounds up so that a started frame is still written: at 25 frames per second an end of
    // 10,000,000 gives 25 frames and an end of 10,000,001 gives 26. Sound frames are rounded down.
    const std::int64_t frame_count = plan.has_video ? (end * rate + UNITS_PER_SECOND - 1) / UNITS_PER_SECOND : 0;
    const std::int64_t sound_frames = end * plan.audio.sample_rate / UNITS_PER_SECOND;
    std::vector<std::int16_t> sound;
    if (plan.has_audio)
        if (const std::int32_t hr = mixSound(*timeline, plan, sound_frames, &sound); hr != 0) return hr;

    // The pictures' sources, opened once.
    std::map<const TimelineSource*, std::unique_ptr<PictureSource>> pictures;
    // The keys are the addresses of the timeline's own sources, which is one more reason why no
    // track may be added during the render: a growing vector would move them. Items that later
    // tracks cover completely are opened as well, so they too must be readable.
    for (const TimelineTrack& track : timeline->video.tracks)
        for (const TimelineSource& source : track.sources) {
            auto picture = std::make_unique<PictureSource>();
            if (const std::int32_t hr = picture->open(source.path, plan.video.width, plan.video.height); hr != 0)
                return hr;
            pictures[&source] = std::move(picture);
        }

    platform::media::MovieWriter writer;
    const platform::media::MovieWrite opened =
        writer.open(target, plan.muxer, plan.has_video ? &plan.video : nullptr, plan.has_audio ? &plan.audio : nullptr);
    if (opened != platform::media::MovieWrite::OK) {
        reportMedia(writer.error());
        return writeResult(opened);
    }
    const float duration = static_cast<float>(static_cast<double>(end) / UNITS_PER_SECOND);
    auto last_report = now();
    const std::int32_t width = plan.video.width, height = plan.video.height;
    const std::int32_t stride = static_cast<std::int32_t>(platform::media::bgrStride(width));
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    std::int64_t sound_written = 0;
    const std::int32_t channels = plan.audio.channels;
    // Writes the sound between what is already written and the given frame, so callers pass a
    // running total and cannot write a sample twice. Positions count sample frames, hence the
    // factor channels for the interleaved data. A request past the end is cut, and one that adds
    // nothing succeeds.
    auto writeSoundUpTo = [&](std::int64_t upto) {
        upto = std::min(upto, sound_frames);
        if (upto <= sound_written) return platform::media::MovieWrite::OK;
        const auto done = writer.writeAudio(sound.data() + sound_written * channels, upto - sound_written);
        sound_written = upto;
        return done;
    };
    // Without video the work is cut into blocks of 4096 sample frames so that progress can be
    // reported between them: 10,000 frames take 3 steps.
    const std::int64_t steps = plan.has_video ? frame_count : (sound_frames + 4095) / 4096;
    for (std::int64_t k = 0; k < steps; ++k) {
        double position = 0.0;
        if (plan.has_video) {
            // The time is computed from k each time and not added up, so rounding does not build
            // up: at 30 frames per second frame 1 stands at 333,333 and frame 3 at exactly
            // 1,000,000.
            const std::int64_t t = k * UNITS_PER_SECOND / rate;
            position = static_cast<double>(t) / UNITS_PER_SECOND;
            // A fitted picture may leave borders uncovered, so the canvas is cleared for every
            // frame; otherwise an earlier picture would show through.
            std::fill(canvas.begin(), canvas.end(), std::uint8_t{0});
            const TimelineSource* shown = nullptr;
            // The loops deliberately run to the end so that the last match wins. The stop is
            // exclusive, so at a cut between two touching items the frame belongs to the second.
            for (const TimelineTrack& track : timeline->video.tracks)
                for (const TimelineSource& source : track.sources)
                    if (source.start <= t && t < source.stop) shown = &source;
            if (shown) {
                PictureSource& picture = *pictures[shown];
                // With an open media stop the source plays at normal speed. Otherwise its media
                // range is stretched over the timeline span: 4 s of media on a 2 s span puts t = 1
                // s at media second 2. The division is sound because start <= t < stop was just
                // tested, so the span is above zero.
                double media_time = static_cast<double>(shown->media_start + (t - shown->start));
                if (shown->media_stop >= 0)
                    media_time = static_cast<double>(shown->media_start) +
                                 static_cast<double>(t - shown->start) *
                                     static_cast<double>(shown->media_stop - shown->media_start) /
                                     static_cast<double>(shown->stop - shown->start);
                if (const platform::media::VideoFrame* frame = picture.at(media_time / UNITS_PER_SECOND)) {
                    // An odd remainder goes to the right and to the bottom: 180 rows in a height
                    // of 241 leave 30 above and 31 below.
                    const std::int32_t left = (width - frame->width) / 2;
                    const std::int32_t top = (height - frame->height) / 2;
                    const std::int32_t bottom = height - frame->height - top;  // rows below, in a bottom-up frame
                    // Rows are copied singly because the canvas and the frame each have their own
                    // stride. One pixel takes 3 bytes.
                    for (std::int32_t row = 0; row < frame->height; ++row)
                        std::memcpy(canvas.data() + static_cast<std::size_t>(bottom + row) * stride + left * 3,
                                    frame->rows.data() + static_cast<std::size_t>(row) * frame->stride,
                                    static_cast<std::size_t>(frame->width) * 3);
                }
            }
            if (const auto done = writer.writeVideo(canvas.data(), stride); done != platform::media::MovieWrite::OK)
                return writeResult(done);
            if (plan.has_audio) {
                // Sound follows each picture up to that frame's end, which keeps the two streams
                // interleaved. At 44,100 Hz and 25 frames per second each step adds 1764 sample
                // frames.
                const auto done = writeSoundUpTo((k + 1) * plan.audio.sample_rate / rate);
                if (done != platform::media::MovieWrite::OK) return writeResult(done);
            }
        } else {
            position = static_cast<double>(k * 4096) / plan.audio.sample_rate;
            if (const auto done = writeSoundUpTo((k + 1) * 4096); done != platform::media::MovieWrite::OK)
                return writeResult(done);
        }
        const auto moment = now();
        // last_report is set before the call, so time spent in the callback counts towards the
        // next interval.
        if (callback && moment - last_report >= std::chrono::milliseconds(100)) {
            last_report = moment;
            if (callback->Progress(static_cast<float>(position), duration) < 0) return HR_E_ABORT;
        }
    }
    if (plan.has_audio)
        if (const auto done = writeSoundUpTo(sound_frames); done != platform::media::MovieWrite::OK)
            return writeResult(done);
    // This report comes before finish(), so a negative answer can still cancel the file at the
    // very end.
    if (callback && callback->Progress(duration, duration) < 0) return HR_E_ABORT;
    const platform::media::MovieWrite finished = writer.finish();
    if (finished != platform::media::MovieWrite::OK) reportMedia(writer.error());
    return writeResult(finished);
}
