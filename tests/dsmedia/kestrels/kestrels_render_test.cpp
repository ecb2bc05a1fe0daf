// RenderProject's files checked by ffprobe and by FFmpeg's decode; stills
// and sounds made by ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dsmedia/kestrels/kestrels_app.h"
#include "dsmedia/kestrels/kestrels_exports.h"
#include "dsmedia/kestrels/kestrels_render.h"
#include "dsmedia/kestrels/kestrels_timeline.h"
#include "engine/model/session/render_callback.h"
#include "support/media_fixtures.h"

namespace kestrels_render_test {
namespace {

namespace mf = media_fixtures;
namespace ks = dsmedia::kestrels;
// Timeline and media positions in these tests are multiples of this unit, so S / 2 is half a
// second and 3 * S is three.
constexpr std::int64_t S = ks::UNITS_PER_SECOND;

// The size goes into the file name, so stills of different sizes never share a file: 320 x 120
// becomes "picture320x120.png".
std::string picture(int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return mf::make("picture" + size + ".png", "-f lavfi -i testsrc2=size=" + size + ":rate=1 -frames:v 1");
}

// Two seconds long on purpose: tests that place it over one second use only part of it, and the
// music test stretches it over three.
std::string tone440() {
    return mf::make("tone440.wav", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=2 -c:a pcm_s16le");
}

std::string output(const std::string& name) { return (mf::folder() / name).string(); }

// The first stream of a kind: "codec_name,width,..." as ffprobe lists it.
std::string probeStream(const std::string& path, const std::string& which, const std::string& entries) {
    // -count_frames makes ffprobe decode the stream, which nb_read_frames needs. The csv writer
    // prints fields in ffprobe's own order, whatever the order asked for, so callers list entries
    // and expected values in that order. A kind of stream the file lacks gives an empty string,
    // which some tests check for.
    std::string out = mf::run("ffprobe -v error -count_frames -select_streams " + which + " -show_entries stream=" +
                              entries + " -of csv=p=0 " + mf::quoted(path));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

void setPreferences(std::int32_t first, std::int32_t rate, std::int32_t sample_rate, std::int32_t channels) {
    // The fixed 75 is the quality. The first value is a compressor index for AVI and a video bit
    // rate after InitDEdit with a last argument of 1, so tests call InitDEdit before this.
    SetDEPreference(first, 75, rate, sample_rate, channels);
}

// Declared first in each test, so its destructor also runs when an ASSERT leaves the test early.
// The app object is shared, and without this a hidden encoder, a test clock or a bit rate would
// leak into the next test.
struct Reset {
    ~Reset() {
        FreeDEdit();
        ks::setHiddenEncoders("");
        ks::setRenderClock(nullptr);
        // Cleared before setPreferences, so that the 0 passed there is taken as a compressor index
        // and not as a bit rate. The video bit rate is then put back directly.
        ks::theKestrelsApp().asf_output = 0;
        setPreferences(0, 15, 22050, 1);
        ks::theKestrelsApp().video_bit_rate = 256000;
        SetOutputSize(160, 120);
    }
};

TEST(KestrelsRenderTest, AviCompressorsSizesAndPictures) {
    Reset reset;
    // The wanted size can differ from the size asked for: Cinepak and Video 1 work on blocks of 4
    // x 4 pixels, so a width of 533 is cut to 532. The PSNR floor falls with the loss each codec
    // brings.
    struct Case {
        std::int32_t index, width, height;
        const char* codec;
        std::int32_t want_width, want_height;
        double min_psnr;
    };
    const Case cases[] = {
        {3, 640, 480, "rawvideo", 640, 480, 99.0}, {0, 640, 480, "mjpeg", 640, 480, 35.0},
        {1, 640, 480, "cinepak", 640, 480, 32.0},  {1, 533, 400, "cinepak", 532, 400, 32.0},
        {2, 640, 480, "msvideo1", 640, 480, 30.0}, {2, 533, 400, "msvideo1", 532, 400, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.width));
        ASSERT_EQ(InitDEdit(c.width, c.height, 0), 0);
        setPreferences(c.index, 10, 22050, 1);
        // Made at the size the file will have, not the size asked for, so the picture needs no
        // scaling and the PSNR below measures the codec's loss alone.
        const std::string still = picture(c.want_width, c.want_height);
        ASSERT_NE(SetVideo(still.c_str(), 0, S, 0, S), 0);
        ASSERT_NE(SetSound(tone440().c_str(), 0, S, 0, -1, 1.0f), 0);
        // Index and width together keep the two Cinepak and the two Video 1 files apart. The
        // capital ".AVI" also checks that the extension is matched without regard to case.
        const std::string path = output("movie" + std::to_string(c.index) + "_" + std::to_string(c.width) + ".AVI");
        ASSERT_EQ(RenderProject(path.c_str(), nullptr), 0);
        EXPECT_EQ(probeStream(path, "v:0", "codec_name,width,height,avg_frame_rate,nb_read_frames"),
                  std::string(c.codec) + "," + std::to_string(c.want_width) + "," + std::to_string(c.want_height) +
                      ",10/1,10");
        // 22,050 Hz goes with 8 bits in SetDEPreference, hence unsigned 8-bit PCM although the
        // tone itself has 16 bits.
        EXPECT_EQ(probeStream(path, "a:0", "codec_name,sample_rate,channels,bits_per_sample"), "pcm_u8,22050,1,8");
        const std::string want = mf::decodeBgr(still);
        const std::string got = mf::decodeBgr(path, 0, 0, 1);
        EXPECT_GE(mf::psnr(got, want), c.min_psnr);
        // Index 3 writes raw video, which loses nothing, so its first frame must equal the still
        // byte for byte.
        if (c.index == 3) EXPECT_EQ(got, want);
        FreeDEdit();
    }
    // A still of other proportions is fitted and centred on black.
    ASSERT_EQ(InitDEdit(640, 480, 0), 0);
    setPreferences(3, 10, 44100, 2);
    // 320 x 120 in 640 x 480 grows by min(640 / 320, 480 / 120) = 2 to 640 x 240, which leaves
    // (480 - 240) / 2 = 120 black rows above and below. Half a second at 10 fps gives 5 frames.
    ASSERT_NE(SetVideo(picture(320, 120).c_str(), 0, S / 2, 0, S), 0);
    const std::string fitted = output("fitted.avi");
    ASSERT_EQ(RenderProject(fitted.c_str(), nullptr), 0);
    EXPECT_EQ(probeStream(fitted, "a:0", "codec_name"), "");  // video only: no sound stream
    EXPECT_EQ(probeStream(fitted, "v:0", "nb_read_frames"), "5");
    const std::string got = mf::decodeBgr(fitted, 0, 0, 1);
    ASSERT_EQ(got.size(), 640u * 480u * 3u);
    // FFmpeg scales the same still to the band's size as the reference. Two scalers need not agree
    // bit for bit, so the band is compared by PSNR while the black bars must match exactly.
    const std::string band = mf::decodeBgr(picture(320, 120), 640, 240);
    EXPECT_EQ(got.substr(0, 640 * 120 * 3), std::string(640 * 120 * 3, '\0'));
    EXPECT_EQ(got.substr(640 * 360 * 3), std::string(640 * 120 * 3, '\0'));
    EXPECT_GE(mf::psnr(got.substr(640 * 120 * 3, 640 * 240 * 3), band), 35.0);
}

TEST(KestrelsRenderTest, AsfWmvAndWav) {
    Reset reset;
    // ".asf" and ".wmv": MS-MPEG4 v3 and WMA 2, 22,050 Hz mono at 24,000.
    for (const char* name : {"movie.asf", "movie.wmv"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(InitDEdit(320, 240, 1), 0);
        // The last argument 1 of InitDEdit chose ASF, so the first value is now a video bit rate
        // of 1,000,000.
        setPreferences(1000000, 15, 22050, 1);
        ASSERT_NE(SetVideo(picture(320, 240).c_str(), 0, S, 0, S), 0);
        ASSERT_NE(SetSound(tone440().c_str(), 0, S, 0, -1, 1.0f), 0);
        const std::string path = output(name);
        ASSERT_EQ(RenderProject(path.c_str(), nullptr), 0);
        EXPECT_EQ(probeStream(path, "v:0", "codec_name,codec_tag_string,width,height,nb_read_frames"),
                  "msmpeg4v3,MP43,320,240,15");
        // The sound is written at 24,000 bits per second, not at the 16,000 that SetDEPreference
        // stores for 22,050 Hz.
        EXPECT_EQ(probeStream(path, "a:0", "codec_name,sample_rate,channels,bit_rate"), "wmav2,22050,1,24000");
        EXPECT_GE(mf::psnr(mf::decodeBgr(path, 0, 0, 1), mf::decodeBgr(picture(320, 240))), 32.0);
        FreeDEdit();
    }
    // Without MS-MPEG4 at 56,000: WMV8 at 176 x 144; only video: 0.5 s of silence.
    ks::setHiddenEncoders("msmpeg4");
    // The timeline is 640 x 480, yet the file comes out at 176 x 144: the size follows the
    // low-rate format, and the still is made at that size.
    ASSERT_EQ(InitDEdit(640, 480, 1), 0);
    setPreferences(56000, 15, 22050, 1);
    ASSERT_NE(SetVideo(picture(176, 144).c_str(), 0, S, 0, S), 0);
    const std::string wmv8 = output("wmv8.wmv");
    ASSERT_EQ(RenderProject(wmv8.c_str(), nullptr), 0);
    EXPECT_EQ(probeStream(wmv8, "v:0", "codec_name,width,height"), "wmv2,176,144");
    EXPECT_EQ(probeStream(wmv8, "a:0", "codec_name"), "wmav2");
    // Each call replaces the list of hidden encoders. With both video encoders hidden the video
    // error is answered; with only wmav2 hidden, video is found again and the audio error shows.
    ks::setHiddenEncoders("msmpeg4,wmv2");
    EXPECT_EQ(RenderProject(output("none.asf").c_str(), nullptr), ks::HR_NO_VIDEO_FORMAT);
    ks::setHiddenEncoders("wmav2");
    EXPECT_EQ(RenderProject(output("none.asf").c_str(), nullptr), ks::HR_NO_AUDIO_FORMAT);
    ks::setHiddenEncoders("");
    // SetOutputSize after InitDEdit sizes the ASF file.
    SetOutputSize(320, 240);
    const std::string resized = output("resized.asf");
    // The bit rate is still 56,000, but MS-MPEG4 is visible again and is taken before WMV8.
    ASSERT_EQ(RenderProject(resized.c_str(), nullptr), 0);
    EXPECT_EQ(probeStream(resized, "v:0", "codec_name,width,height"), "msmpeg4v3,320,240");
    EXPECT_NEAR(mf::probeNumber(resized, "format=duration"), 1.0, 0.15);
    FreeDEdit();
    // ".wav": PCM only, at the stored bits; volume 0.5 halves the RMS.
    double rms[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(InitDEdit(320, 240, 0), 0);
        // 44,100 Hz sets 16 bits, so the tone is resampled from 22,050 Hz and one mono second is
        // 44,100 * 2 = 88,200 bytes.
        setPreferences(0, 15, 44100, 1);
        ASSERT_NE(SetSound(tone440().c_str(), 0, S, 0, -1, i == 0 ? 1.0f : 0.5f), 0);
        const std::string path = output("sound" + std::to_string(i) + ".wav");
        ASSERT_EQ(RenderProject(path.c_str(), nullptr), 0);
        EXPECT_EQ(probeStream(path, "v", "codec_name"), "");
        EXPECT_EQ(probeStream(path, "a:0", "codec_name,sample_rate,channels,bits_per_sample"), "pcm_s16le,44100,1,16");
        const std::string pcm = mf::run("ffmpeg -nostdin -loglevel error -i " + mf::quoted(path) + " -f s16le -");
        ASSERT_EQ(pcm.size(), 44100u * 2u);
        double sum = 0;
        // Samples are low byte first. The unsigned casts stop a low byte of 0x80 or more from
        // spreading its sign into the high byte: 0x18, 0xFC gives 0xFC18, which is -1000.
        for (std::size_t k = 0; k + 1 < pcm.size(); k += 2) {
            const std::int16_t v = static_cast<std::int16_t>(static_cast<unsigned char>(pcm[k]) |
                                                             static_cast<unsigned char>(pcm[k + 1]) << 8);
            sum += static_cast<double>(v) * v;
        }
        rms[i] = std::sqrt(sum / (pcm.size() / 2));
        FreeDEdit();
    }
    // Rules out a silent file, for which the ratio would say nothing. A sine at an eighth of full
    // scale peaks near 4,096 and has an RMS near 2,900.
    EXPECT_GT(rms[0], 1000.0);
    EXPECT_NEAR(rms[1] / rms[0], 0.5, 0.025);
    // Music of 2 s over 0-3 s: the last second falls linearly to silence.
    ASSERT_EQ(InitDEdit(320, 240, 0), 0);
    setPreferences(0, 15, 44100, 1);
    // The music is 2 s long but must still sound at 2.5 s, so it has to start over to fill the 3
    // s.
    ASSERT_NE(SetBGM(tone440().c_str(), 0, 3 * S, 0, -1, 1.0f), 0);
    const std::string music = output("music.wav");
    ASSERT_EQ(RenderProject(music.c_str(), nullptr), 0);
    const std::string pcm = mf::run("ffmpeg -nostdin -loglevel error -i " + mf::quoted(music) + " -f s16le -");
    ASSERT_EQ(pcm.size(), 3u * 44100u * 2u);
    // Largest magnitude between two times in seconds. The time is cut to a whole sample before it
    // is doubled to a byte offset, so reading starts on a sample boundary: 0.5 s is sample 22,050,
    // byte 44,100.
    auto peak = [&pcm](double from, double to) {
        int most = 0;
        for (std::size_t k = static_cast<std::size_t>(from * 44100) * 2; k < static_cast<std::size_t>(to * 44100) * 2; k += 2)
            most = std::max(most, std::abs(static_cast<int>(static_cast<std::int16_t>(
                                      static_cast<unsigned char>(pcm[k]) | static_cast<unsigned char>(pcm[k + 1]) << 8))));
        return most;
    };
    const int full = peak(0.5, 1.5);
    EXPECT_GT(full, 3000);  // ffmpeg's sine is at an eighth of full scale
    // The fade runs from 1 at 2 s to 0 at 3 s, so its gain in this window goes from 0.55 to 0.45.
    // The peak thus stays within a twentieth of the full peak around one half.
    EXPECT_NEAR(peak(2.45, 2.55), full / 2, full / 20);
    // At 2.99 s the gain is down to 0.01, below the 0.02 allowed here.
    EXPECT_LT(peak(2.99, 3.0), full / 50);
    FreeDEdit();
}

TEST(KestrelsRenderTest, ClipFramesAtTheirMediaTimes) {
    Reset reset;
    // Media 1-3 s of a 10 fps clip over 0-2 s: output frame k shows frame 10 + k.
    ASSERT_EQ(InitDEdit(640, 480, 0), 0);
    setPreferences(3, 10, 22050, 1);
    // Raw output at the clip's own 640 x 480 adds no loss or scaling, so frames can be compared
    // byte for byte. The last one checked, k = 19, is source frame 29, the final one of 30.
    ASSERT_NE(SetVideo(mf::mjpegAvi().c_str(), 0, 2 * S, S, 3 * S), 0);
    const std::string path = output("clip.avi");
    ASSERT_EQ(RenderProject(path.c_str(), nullptr), 0);
    const std::string got = mf::decodeBgr(path);
    const std::string source = mf::decodeBgr(mf::mjpegAvi());
    const std::size_t frame = 640u * 480u * 3u;
    ASSERT_EQ(got.size(), 20 * frame);
    ASSERT_EQ(source.size(), 30 * frame);
    for (int k : {0, 5, 19}) EXPECT_EQ(got.substr(k * frame, frame), source.substr((10 + k) * frame, frame)) << k;
}

TEST(KestrelsRenderTest, RefusedPaths) {
    Reset reset;
    EXPECT_EQ(RenderProject(output("early.avi").c_str(), nullptr), ks::HR_E_INVALIDARG);
    ASSERT_EQ(InitDEdit(64, 48, 0), 0);
    ASSERT_NE(SetVideo(picture(64, 48).c_str(), 0, S, 0, S), 0);
    const std::string bare = output("nodot");
    // A path without an extension answers 1, unlike an extension that is not known, which answers
    // HR_E_INVALIDARG. In both cases no file may be left behind.
    EXPECT_EQ(RenderProject(bare.c_str(), nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists(bare));
    EXPECT_EQ(RenderProject(output("movie.mp4").c_str(), nullptr), ks::HR_E_INVALIDARG);
    EXPECT_FALSE(std::filesystem::exists(output("movie.mp4")));
    // SetVideo takes a path that does not exist; the missing file is reported only when the
    // project is rendered.
    ASSERT_NE(SetVideo("/nowhere/at/all.png", 0, S, 0, S), 0);
    EXPECT_EQ(RenderProject(output("missing.avi").c_str(), nullptr), ks::HR_FILE_MISSING);
    EXPECT_FALSE(std::filesystem::exists(output("missing.avi")));
}

// Keeps the arguments of each progress call and returns the chosen answer, where 0 goes on and -1
// stops the rendering.
struct Recorder : CountedRenderCallback {
    std::vector<std::pair<float, float>> calls;
    std::int32_t answer = 0;
    std::int32_t Progress(float done, float total) override {
        calls.emplace_back(done, total);
        return answer;
    }
    std::int32_t Frame(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        return 0;
    }
    std::int32_t GetBitsPerPixel(std::int32_t* bits) override {
        *bits = 24;
        return 0;
    }
};

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(KestrelsRenderTest, ProgressAndStop) {
    Reset reset;
    // The clock moves 50 ms each time it is read: a report every other frame.
    std::chrono::steady_clock::time_point clock{};
    // Time then depends on the number of reads and not on the machine's speed, so the number of
    // reports is exact. The function refers to a local variable, so Reset has to take it out
    // before another test renders.
    ks::setRenderClock([&clock] { return clock += std::chrono::milliseconds(50); });
    ASSERT_EQ(InitDEdit(64, 48, 0), 0);
    setPreferences(3, 10, 22050, 1);
    ASSERT_NE(SetVideo(picture(64, 48).c_str(), 0, S, 0, S), 0);
    const std::string path = output("progress.avi");
    Recorder recorder;
    ASSERT_EQ(RenderProject(path.c_str(), &recorder), 0);
    // Ten frames with a report on every other one give 0.1, 0.3, 0.5, 0.7 and 0.9 s, and a last
    // call reports the full 1.0 s.
    ASSERT_EQ(recorder.calls.size(), 6u);
    for (std::size_t i = 0; i + 1 < recorder.calls.size(); ++i) {
        EXPECT_FLOAT_EQ(recorder.calls[i].first, 0.1f + 0.2f * static_cast<float>(i)) << i;
        EXPECT_FLOAT_EQ(recorder.calls[i].second, 1.0f);
    }
    EXPECT_FLOAT_EQ(recorder.calls.back().first, 1.0f);
    const std::string earlier = bytesOf(path);
    ASSERT_FALSE(earlier.empty());
    // -1 on the first call stops: E_ABORT, the earlier file as it was, no temporary left.
    Recorder stopper;
    stopper.answer = -1;
    ASSERT_EQ(InitDEdit(64, 48, 0), 0);
    // Two seconds instead of one, so a file that was replaced after all would differ from the
    // earlier bytes.
    ASSERT_NE(SetVideo(picture(64, 48).c_str(), 0, 2 * S, 0, S), 0);
    EXPECT_EQ(RenderProject(path.c_str(), &stopper), ks::HR_E_ABORT);
    EXPECT_EQ(stopper.calls.size(), 1u);
    EXPECT_EQ(bytesOf(path), earlier);
    // The pattern has a dot on both sides of the output's name, so it finds a temporary named
    // after the output but not "progress.avi" itself.
    for (const auto& entry : std::filesystem::directory_iterator(mf::folder()))
        EXPECT_EQ(entry.path().filename().string().find(".progress.avi."), std::string::npos);
}

}  // namespace
}  // namespace kestrels_render_test
