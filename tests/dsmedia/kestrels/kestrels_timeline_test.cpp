// The editing timeline as the exports build it, listed through its hook;
// sounds made by ffmpeg.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsmedia/kestrels/kestrels_app.h"
#include "dsmedia/kestrels/kestrels_exports.h"
#include "dsmedia/kestrels/kestrels_timeline.h"
#include "support/media_fixtures.h"

namespace {

namespace mf = media_fixtures;
namespace ks = dsmedia::kestrels;
// The tests build a timeline through the exports and read it back with ks::currentTimeline(),
// without rendering anything. The exports share one timeline and one app object across the
// process, so a test opens with InitDEdit and closes with FreeDEdit, and a timeline pointer is
// good only until the next of either. Items go in as tracks of sources, video into one group and
// sound into another that exists only once a sound has been accepted. All times are whole counts
// of units, of which S makes one second.
constexpr std::int64_t S = ks::UNITS_PER_SECOND;

// The cast drops any fraction, so 40.9 would give the same tone40.wav as 40. The length is part of
// the file name, which keeps sounds of different lengths from sharing a file.
std::string tone(double seconds) {
    const std::string length = std::to_string(static_cast<int>(seconds));
    return mf::make("tone" + length + ".wav",
                    "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=" + length + " -c:a pcm_u8");
}

// The first pair is the place on the timeline, the second the part of the media file played there.
// The two spans may differ in length.
struct Segment {
    std::int64_t start, stop, media_start, media_stop;
};

std::vector<Segment> segments(const ks::TimelineTrack& track) {
    std::vector<Segment> out;
    for (const ks::TimelineSource& source : track.sources)
        out.push_back({source.start, source.stop, source.media_start, source.media_stop});
    return out;
}

// The size check must be fatal because the loop indexes got by want's length. ASSERT_EQ leaves
// only this helper, so the calling test carries on after a mismatch.
void expectSegments(const ks::TimelineTrack& track, const std::vector<Segment>& want) {
    const std::vector<Segment> got = segments(track);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].start, want[i].start) << i;
        EXPECT_EQ(got[i].stop, want[i].stop) << i;
        EXPECT_EQ(got[i].media_start, want[i].media_start) << i;
        EXPECT_EQ(got[i].media_stop, want[i].media_stop) << i;
    }
}

TEST(KestrelsTimelineTest, VideoGroupTypeAndSize) {
    // The odd width makes row padding visible: 641 x 3 is 1923, one short of a multiple of 4, so a
    // size worked out without padding would fail the image_size check.
    ASSERT_EQ(InitDEdit(641, 480, 0), 0);
    const ks::Timeline* timeline = ks::currentTimeline();
    ASSERT_NE(timeline, nullptr);
    const platform::media::MediaType& type = timeline->video.type;
    EXPECT_EQ(type.major, platform::media::mediaTypeVideo());
    EXPECT_EQ(type.subtype, platform::media::guidFromText("{E436EB7D-524F-11CE-9F53-0020AF0BA770}"));
    EXPECT_TRUE(type.fixed_size_samples);
    EXPECT_EQ(type.format_type, platform::media::formatVideoInfo());
    platform::media::VideoInfo info;
    ASSERT_TRUE(platform::media::readVideoInfo(type.format, &info));
    // The block must be exactly the header's length, with no palette or masks behind it.
    ASSERT_EQ(type.format.size(), platform::media::VIDEO_INFO_BYTES);
    // Rows of 641 x 3 bytes rounded to 1924.
    EXPECT_EQ(info.header_size, 40u);
    EXPECT_EQ(info.width, 641);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.planes, 1);
    EXPECT_EQ(info.bit_count, 24);
    EXPECT_EQ(info.compression, 0u);
    EXPECT_EQ(info.image_size, 1924u * 480u);
    EXPECT_EQ(type.sample_size, 1924u * 480u);
    EXPECT_FALSE(timeline->audio.has_value());
    // The size set later is the profile's, not the group's.
    SetOutputSize(320, 240);
    EXPECT_EQ(timeline->width, 641);
    EXPECT_EQ(ks::theKestrelsApp().output_width, 320);
    // ASF: video only, the flag's low byte.
    ASSERT_EQ(InitDEdit(320, 240, 0x101), 0);
    EXPECT_EQ(ks::theKestrelsApp().asf_output, 1);
    EXPECT_EQ(ks::currentTimeline()->video.type.major, platform::media::mediaTypeVideo());
    EXPECT_TRUE(ks::currentTimeline()->video.type.subtype.isNull());
    EXPECT_TRUE(ks::currentTimeline()->video.type.format.empty());
    EXPECT_EQ(FreeDEdit(), 0);
    EXPECT_EQ(ks::currentTimeline(), nullptr);
    // FreeDEdit raises the stopping flag and the next InitDEdit lowers it, as checked below.
    EXPECT_EQ(ks::theKestrelsApp().stopping.load(), 1);
    // Without a timeline nothing is added.
    EXPECT_EQ(SetVideo(mf::mjpegAvi().c_str(), 0, S, 0, S), 0);
    InitDEdit(160, 120, 0);
    EXPECT_EQ(ks::theKestrelsApp().stopping.load(), 0);
    // The app object outlives the test, so the flag is put back by hand for the tests that follow.
    ks::theKestrelsApp().asf_output = 0;
    FreeDEdit();
}

TEST(KestrelsTimelineTest, SegmentsFadesAndVolumes) {
    // t1 and t2 are the start and stop on the timeline, t3 and t4 those in the media. A t4 of -1
    // makes the sound's own length the media stop.
    struct Case {
        const char* what;
        double seconds;  // the sound's length
        bool music;
        std::int64_t t1, t2, t3, t4;
        std::vector<Segment> want;
    };
    // Music repeats until t2: 40 s over 100 s gives two full passes and 20 s of a third. When the
    // length divides evenly, as 30 s into 90 s, an empty segment at 90 s closes the list. A plain
    // sound plays once, so 10 s placed at 5-20 stops at 15, and it is cut when t2 comes sooner. A
    // media stop given by the caller is kept as it is, even where 2 s of media stand against 28 s
    // of timeline.
    const Case cases[] = {
        {"music 40 s over 0-100", 40, true, 0, 100 * S, 0, -1,
         {{0, 40 * S, 0, 40 * S}, {40 * S, 80 * S, 0, 40 * S}, {80 * S, 100 * S, 0, 20 * S}}},
        {"music 30 s over 0-90", 30, true, 0, 90 * S, 0, -1,
         {{0, 30 * S, 0, 30 * S}, {30 * S, 60 * S, 0, 30 * S}, {60 * S, 90 * S, 0, 30 * S}, {90 * S, 90 * S, 0, 0}}},
        {"sound 10 s at 5-20", 10, false, 5 * S, 20 * S, 0, -1, {{5 * S, 15 * S, 0, 10 * S}}},
        {"sound 10 s at 0-4", 10, false, 0, 4 * S, 0, -1, {{0, 4 * S, 0, 4 * S}}},
        {"sound with its media stop", 10, false, 2 * S, 30 * S, S, 3 * S, {{2 * S, 30 * S, S, 3 * S}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(InitDEdit(320, 240, 0), 0);
        const std::string path = tone(c.seconds);
        // These exports answer nonzero when the item was added, the reverse of InitDEdit, where 0
        // is success.
        const std::int32_t added = c.music ? SetBGM(path.c_str(), c.t1, c.t2, c.t3, c.t4, 0.75f)
                                           : SetSound(path.c_str(), c.t1, c.t2, c.t3, c.t4, 0.75f);
        ASSERT_NE(added, 0);
        const ks::Timeline* timeline = ks::currentTimeline();
        ASSERT_TRUE(timeline->audio.has_value());
        EXPECT_EQ(timeline->audio->type.major, platform::media::guidFromText("{73647561-0000-0010-8000-00AA00389B71}"));
        ASSERT_EQ(timeline->audio->tracks.size(), 1u);
        const ks::TimelineTrack& track = timeline->audio->tracks[0];
        expectSegments(track, c.want);
        EXPECT_EQ(track.sources[0].path, path);
        // The effects end where the last segment ends, not at t2: for the sound at 5-20 that is 15
        // s.
        const std::int64_t last = c.want.back().stop;
        // "Vol" constant over the track.
        ASSERT_EQ(track.effects.size(), 1u);
        // The volume runs from the start of the timeline even when the sound comes in later, as at
        // 5 s.
        EXPECT_EQ(track.effects[0].start, 0);
        EXPECT_EQ(track.effects[0].stop, last);
        ASSERT_EQ(track.effects[0].volume.size(), 2u);
        EXPECT_EQ(track.effects[0].volume[0].time, 0);
        // 0.75 is exact in binary, so the float passed in compares equal as a double.
        EXPECT_EQ(track.effects[0].volume[0].value, 0.75);
        EXPECT_FALSE(track.effects[0].volume[0].linear);
        EXPECT_EQ(track.effects[0].volume[1].time, last);
        EXPECT_EQ(track.effects[0].volume[1].value, 0.75);
        EXPECT_TRUE(track.effects[0].volume[1].linear);
        // Music fades over its last second, on the whole audio group.
        if (c.music) {
            ASSERT_EQ(timeline->audio->effects.size(), 1u);
            const ks::TimelineEffect& fade = timeline->audio->effects[0];
            // For 40 s of music over 100 s the fade runs from 99 s to 100 s. Its points are timed
            // from the effect's own start, which is why the last one lies at S and not at 100 s.
            EXPECT_EQ(fade.start, last - S);
            EXPECT_EQ(fade.stop, last);
            ASSERT_EQ(fade.volume.size(), 2u);
            EXPECT_EQ(fade.volume[0].value, 0.75);
            EXPECT_EQ(fade.volume[1].time, S);
            EXPECT_EQ(fade.volume[1].value, 0.0);
            EXPECT_TRUE(fade.volume[1].linear);
        } else {
            EXPECT_TRUE(timeline->audio->effects.empty());
        }
        FreeDEdit();
    }
}

TEST(KestrelsTimelineTest, ItemsAddedAsLastTracksAndRefused) {
    ASSERT_EQ(InitDEdit(320, 240, 0), 0);
    const ks::Timeline* timeline = ks::currentTimeline();
    // A video item keeps its times: stop -1 is not looked up.
    ASSERT_NE(SetVideo(mf::mjpegAvi().c_str(), 0, 3 * S, 0, -1), 0);
    // Each SetVideo appends a track in call order, even when the items follow one another without
    // a gap.
    ASSERT_NE(SetVideo(mf::still("bmp").c_str(), 3 * S, 5 * S, 0, 2 * S), 0);
    ASSERT_EQ(timeline->video.tracks.size(), 2u);
    expectSegments(timeline->video.tracks[0], {{0, 3 * S, 0, -1}});
    expectSegments(timeline->video.tracks[1], {{3 * S, 5 * S, 0, 2 * S}});
    EXPECT_TRUE(timeline->video.tracks[0].effects.empty());
    // Files without usable sound add nothing and make no audio group.
    const std::string silent_avi = mf::make("silent.avi",
                                            "-f lavfi -i testsrc=size=64x48:rate=5:duration=1 -f lavfi -i "
                                            "anullsrc=r=8000:cl=mono -t 1 -c:v mjpeg -c:a pcm_u8");
    // With -t 0 the file has no samples. A source of length 0 could not fill 10 s however often it
    // repeated, so such music has to be turned down before any looping.
    const std::string zero = mf::make("zero.wav", "-f lavfi -i anullsrc=r=8000:cl=mono -t 0 -c:a pcm_u8");
    EXPECT_EQ(SetSound(mf::still("bmp").c_str(), 0, S, 0, -1, 1.0f), 0);
    EXPECT_EQ(SetSound("/nowhere/at/all.wav", 0, S, 0, -1, 1.0f), 0);
    // This file does have an audio stream, but a silent one, so the refusal rests on the samples
    // and not on a missing stream.
    EXPECT_EQ(SetSound(silent_avi.c_str(), 0, S, 0, -1, 1.0f), 0);
    EXPECT_EQ(SetBGM(zero.c_str(), 0, 10 * S, 0, -1, 1.0f), 0);
    EXPECT_FALSE(timeline->audio.has_value());
    // An AVI with a tone in PCM carries sound; SetMedia's music flag loops.
    ASSERT_NE(SetSound(mf::mjpegAvi().c_str(), 0, S, 0, -1, 1.0f), 0);
    // 10 s of tone over 25 s gives 0-10, 10-20 and 20-25, the three sources counted below.
    ASSERT_NE(SetMedia(tone(10).c_str(), 0, 25 * S, 0, -1, 0, 1), 0);
    ASSERT_EQ(timeline->audio->tracks.size(), 2u);
    EXPECT_FALSE(timeline->audio->tracks[0].music);
    EXPECT_TRUE(timeline->audio->tracks[1].music);
    EXPECT_EQ(timeline->audio->tracks[1].sources.size(), 3u);
    EXPECT_EQ(timeline->audio->tracks[1].effects[0].volume[0].value, 1.0);
    FreeDEdit();
}

TEST(KestrelsTimelineTest, PcmContentTest) {
    struct Case {
        std::vector<std::int16_t> samples;
        bool eight_bit, want;
    };
    // One sample beyond the limit is enough, and its sign does not matter. 16-bit samples must
    // pass 32 in size, so 32 is silence and 33 or -33 is sound. One step of 8-bit sound is 256
    // once widened to 16 bits, and that already counts. No samples means no sound.
    const Case cases[] = {
        {{0, 0, 0}, true, false},      {{0, 256, 0}, true, true},    {{0, 32, -32}, false, false},
        {{0, 33, 0}, false, true},     {{-33}, false, true},         {{}, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ks::pcmCarriesSound(c.samples, c.eight_bit), c.want);
}

}  // namespace
