// Kestrels against FFmpeg's own answers (media information, posters) and
// through the file output of platform/audio (playback).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dsmedia/common/frame_grabber.h"
#include "dsmedia/kestrels/kestrels_app.h"
#include "dsmedia/kestrels/kestrels_exports.h"
#include "dsmedia/kestrels/kestrels_player.h"
#include "support/media_fixtures.h"

namespace {

namespace mf = media_fixtures;
using dsmedia::kestrels::theKestrelsApp;

// The values checked are those before any setter has run, so this test must come before the others
// in the file: SetDEPreferenceTable, for one, leaves a quality of 60 and a frame rate of 12 behind
// in the shared app object.
TEST(KestrelsTest, LibraryStateAndExports) {
    auto& app = theKestrelsApp();
    EXPECT_EQ(app.volume_gain, 1.0f);
    EXPECT_EQ(app.asf_output, 0);
    EXPECT_EQ(app.video_bit_rate, 256000);
    EXPECT_EQ(app.quality, 75);
    EXPECT_EQ(app.frame_rate, 15);
    EXPECT_EQ(app.audio_bit_rate, 16000);
    EXPECT_EQ(app.bits_per_sample, 8);
    EXPECT_EQ(app.sample_rate, 22050);
    EXPECT_EQ(app.channels, 1);
    EXPECT_EQ(app.output_width, 160);
    EXPECT_EQ(app.output_height, 120);
    // The library opened by name answers its exports.
    void* library = dlopen(GLIMMORA_KESTRELS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"InitDS", "FreeDS", "SetDSFile", "RunDS", "StopDS", "SetDSVolume", "CheckDSStatus",
                             "SetDEPreference", "SetOutputSize", "GetPosterBitmap", "GetVideoFileInfo",
                             "KestrelFreeBuffer", "KestrelAlocateBuffer", "DllRegisterServer", "DllUnregisterServer",
                             "DllGetClassObject", "DllCanUnloadNow", "InitDEdit", "FreeDEdit", "SetMedia",
                             "SetVideo", "SetSound", "SetBGM", "RenderProject"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // The names were only looked up. The calls below go to the functions linked into the test, not
    // to addresses from this handle.
    dlclose(library);
    // Without a player every player call answers 0 and does nothing.
    EXPECT_EQ(SetDSFile("/nowhere/at/all.wav"), 0);
    EXPECT_EQ(SetDSVolume(0.5f), 0);
    EXPECT_EQ(StopDS(), 0);
    EXPECT_EQ(CheckDSStatus(), 0);
    EXPECT_EQ(RunDS(1), 0);
    // The media object module's entry points as the library exports them.
    const std::uint8_t nimbra[16] = {0x5B, 0xB1, 0x19, 0x8D, 0xC8, 0x51, 0x13, 0x49,
                                     0xA8, 0xBE, 0x8F, 0x3B, 0x16, 0xFD, 0xBF, 0x81};
    const std::uint8_t other[16] = {1};
    // Starts as a non-null value, so the null found after the refused call shows that the call
    // cleared it.
    void* factory = reinterpret_cast<void*>(1);
    // A null result pointer is refused even when the class id is the known one.
    EXPECT_EQ(DllGetClassObject(nimbra, nullptr, nullptr), dsmedia::HR_E_POINTER);
    EXPECT_EQ(DllGetClassObject(other, nullptr, &factory), static_cast<std::int32_t>(0x80040111u));
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(DllGetClassObject(nimbra, nullptr, &factory), 0);
    EXPECT_NE(factory, nullptr);
    EXPECT_EQ(DllCanUnloadNow(), 0);
}

TEST(KestrelsTest, SetDEPreferenceTable) {
    auto& app = theKestrelsApp();
    // Rows run in order on the same app object without a reset between them, and the last row
    // relies on it: 11025 keeps the 16 bits and 64000 that the 44100 row before it stored. At
    // 22050 and 8000 a request for two channels is stored as one.
    struct Case {
        std::int32_t first, sample_rate, channels;
        std::int32_t want_index, want_bits, want_audio_rate, want_channels;
    };
    // Before any InitDEdit the first value is the compressor index.
    const Case cases[] = {
        {2, 22050, 2, 2, 8, 16000, 1},
        {1, 44100, 2, 1, 16, 64000, 2},
        {3, 8000, 2, 3, 8, 8000, 1},
        {0, 44100, 1, 0, 16, 64000, 1},
        // 11025 leaves the bit rate and the bits as they were.
        {2, 11025, 2, 2, 16, 64000, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetDEPreference(c.first, 60, 12, c.sample_rate, c.channels), 1);
        EXPECT_EQ(app.compressor_index, c.want_index);
        // The first value went to the compressor index, so the video bit rate keeps its starting
        // value.
        EXPECT_EQ(app.video_bit_rate, 256000);
        EXPECT_EQ(app.bits_per_sample, c.want_bits) << c.sample_rate;
        EXPECT_EQ(app.audio_bit_rate, c.want_audio_rate) << c.sample_rate;
        EXPECT_EQ(app.channels, c.want_channels) << c.sample_rate;
        EXPECT_EQ(app.sample_rate, c.sample_rate);
        EXPECT_EQ(app.quality, 60);
        EXPECT_EQ(app.frame_rate, 12);
    }
    // The answer is the width that was set; the size is put back right after because other tests
    // share it.
    EXPECT_EQ(SetOutputSize(320, 240), 320);
    EXPECT_EQ(app.output_height, 240);
    SetOutputSize(160, 120);
    // Null is accepted by both buffer functions: nothing to free, and nowhere to store a new
    // buffer.
    KestrelFreeBuffer(nullptr);
    KestrelAlocateBuffer(nullptr, 16);
    void* made = nullptr;
    KestrelAlocateBuffer(&made, 16);
    EXPECT_NE(made, nullptr);
    KestrelFreeBuffer(made);
}

TEST(KestrelsTest, VideoFileInfoEqualsFfprobe) {
    struct Case {
        std::string path;
        // Divides ffprobe's width and height before the comparison. The DV clip is reported at
        // half its size in both directions, so a width of 720 would be answered as 360.
        int divide;
    };
    const Case cases[] = {{mf::mjpegAvi(), 1}, {mf::msmpeg4Asf(), 1}, {mf::mpeg1(), 1},
                          {mf::dvAvi(), 2},    {mf::quickTimeJpeg(), 1}, {mf::animatedGif(), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starting at -1 makes an output that the call never writes fail the comparisons below.
        std::int32_t w = -1, h = -1;
        float rate = -1, duration = -1;
        EXPECT_EQ(GetVideoFileInfo(c.path.c_str(), &w, &h, &rate, &duration), 0);
        EXPECT_EQ(w, mf::probeNumber(c.path, "width") / c.divide);
        EXPECT_EQ(h, mf::probeNumber(c.path, "height") / c.divide);
        EXPECT_NEAR(rate, mf::probeNumber(c.path, "avg_frame_rate"), 1e-3);
        double want = mf::probeNumber(c.path, "duration");
        // Some streams carry no duration of their own; the container's is the reference then.
        if (want == 0) want = mf::probeNumber(c.path, "format=duration");
        EXPECT_NEAR(duration, want, 1e-3);
    }
    // Confirms that the halved case really is a DV stream of this type, as the divisor of 2
    // depends on it.
    EXPECT_EQ(mf::probe(mf::dvAvi(), "codec_tag_string"), "dvsd");
    // A stream without a rate (a GIF of two frames): the rate measured over
    // its first second, count / latest later time, from ffprobe's times.
    {
        const std::string gif = mf::twoFrameGif();
        // If ffprobe gave this GIF a rate, the measured rate would not be put to the test, so the
        // fixture is checked first.
        ASSERT_EQ(mf::probe(gif, "avg_frame_rate"), "0/0");
        // The same counter is fed with ffprobe's frame times below one second, which gives the
        // rate to expect. Frames at 0 and 0.5 s, for example, would give 2 / 0.5 = 4.
        dsmedia::CFrameGrabberCallback counter;
        for (double t : mf::frameTimes(gif))
            if (t < 1.0) counter.sample(t);
        std::int32_t w = 0, h = 0;
        float rate = 0, duration = 0;
        EXPECT_EQ(GetVideoFileInfo(gif.c_str(), &w, &h, &rate, &duration), 0);
        EXPECT_EQ(w, 160);
        // A rate above 0 needs a later frame within the first second; without this check two zeros
        // could agree below.
        EXPECT_GT(counter.viewRate(), 0.0f);
        EXPECT_FLOAT_EQ(rate, counter.viewRate());
        EXPECT_NEAR(duration, mf::probeNumber(gif, "duration"), 1e-3);
    }
    // A missing file: 2, every output 0.
    std::int32_t w = -1, h = -1;
    float rate = -1, duration = -1;
    EXPECT_EQ(GetVideoFileInfo((mf::folder() / "none.avi").c_str(), &w, &h, &rate, &duration), 2);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(rate, 0.0f);
    EXPECT_EQ(duration, 0.0f);
    // Stills: their size, rate 0 and duration 0; sounds: no picture.
    for (const std::string extension : {"jpg", "bmp", "gif"}) {
        // A GIF of one picture counts as a still with rate 0, unlike the animated ones above.
        EXPECT_EQ(GetVideoFileInfo(mf::still(extension).c_str(), &w, &h, &rate, &duration), 0) << extension;
        EXPECT_EQ(w, 200) << extension;
        EXPECT_EQ(h, 150) << extension;
        EXPECT_EQ(rate, 0.0f) << extension;
        EXPECT_EQ(duration, 0.0f) << extension;
    }
    for (const std::string& sound : {mf::wav(), mf::mp3(), mf::au()}) {
        EXPECT_EQ(GetVideoFileInfo(sound.c_str(), &w, &h, &rate, &duration), 0) << sound;
        // The width still holds 200 from the last still, so 0 here shows that the call wrote it.
        EXPECT_EQ(w, 0);
        EXPECT_EQ(rate, 0.0f);
    }
}

// The frame-rate measurement: count / latest sample time.
TEST(KestrelsTest, FrameGrabberCallbackMeasuresTheRate) {
    dsmedia::CFrameGrabberCallback counter;
    // Ten samples at 0, 0.1 and so on up to 0.9 s give 10 / 0.9, about 11.1, because the divisor
    // is the latest time and not the whole second.
    for (int i = 0; i < 10; ++i) counter.sample(i / 10.0);
    EXPECT_EQ(counter.viewCount(), 10);
    EXPECT_FLOAT_EQ(counter.viewRate(), static_cast<float>(10 / 0.9));
    // A sample no later than the previous one leaves the rate.
    counter.sample(0.9);
    // Counting the repeated time into the rate would have given 11 / 0.9, about 12.2.
    EXPECT_FLOAT_EQ(counter.viewRate(), static_cast<float>(10 / 0.9));
}

TEST(KestrelsTest, PosterBitmapTable) {
    struct Case {
        std::string path;
        // The picture is shrunk to fit the box with its proportions kept, is never enlarged, and
        // the other side is cut to a whole number. 500 x 450 in 320 x 240 is bound by the height:
        // 500 * 240 / 450 = 266.7, so 266. 1280 x 720 in 100 x 75 is bound by the width: 720 * 100
        // / 1280 = 56.25, so 56. 300 x 200 already fits 320 x 240 and stays.
        std::int32_t box_w, box_h, want_w, want_h;
    };
    const Case cases[] = {
        {mf::mjpegAvi(), 0, 0, 98, 74},
        // A negative box is no box: the default.
        {mf::mjpegAvi(), -5, 10, 98, 74},
        {mf::sized(500, 450), 320, 240, 266, 240},
        {mf::sized(300, 200), 320, 240, 300, 200},
        {mf::sized(150, 160), 100, 200, 100, 106},
        {mf::still("jpg"), 100, 100, 100, 75},
        {mf::quickTimeJpeg(), 160, 120, 160, 120},
        // The gallery's box.
        {mf::sized(1280, 720), 100, 75, 100, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::uint8_t* buffer = nullptr;
        // Width and height go both ways: the box on the way in, the poster's real size on the way
        // out.
        std::int32_t size = 0, w = c.box_w, h = c.box_h;
        ASSERT_EQ(GetPosterBitmap(c.path.c_str(), &buffer, &size, &w, &h), 0);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(w, c.want_w);
        EXPECT_EQ(h, c.want_h);
        // DIB rows are padded to a multiple of 4 bytes. For a width of 98, 294 bytes become 296,
        // and with 74 rows the whole buffer is 40 + 296 * 74 = 21,944 bytes.
        const std::int32_t stride = (w * 3 + 3) & ~3;
        ASSERT_EQ(size, 40 + stride * h);
        // A packed DIB: the 40-byte header, field by field, then the rows.
        auto u32 = [&](int at) {
            // The top byte is made unsigned before the shift by 24, since a value of 128 or more
            // would not fit in a signed int.
            return static_cast<std::uint32_t>(buffer[at] | buffer[at + 1] << 8 | buffer[at + 2] << 16 |
                                              static_cast<std::uint32_t>(buffer[at + 3]) << 24);
        };
        EXPECT_EQ(u32(0), 40u);
        EXPECT_EQ(static_cast<std::int32_t>(u32(4)), w);
        // A positive height means that the rows are stored bottom row first, so topDown turns them
        // over before they are compared with FFmpeg's picture.
        EXPECT_EQ(static_cast<std::int32_t>(u32(8)), h);
        // The remaining header fields are one plane, 24 bits per pixel, no compression and the
        // size of the rows without the header.
        EXPECT_EQ(buffer[12] | buffer[13] << 8, 1);
        EXPECT_EQ(buffer[14] | buffer[15] << 8, 24);
        EXPECT_EQ(u32(16), 0u);
        EXPECT_EQ(u32(20), static_cast<std::uint32_t>(stride * h));
        const std::string ours = mf::topDown(buffer + 40, w, h);
        const std::string theirs = mf::decodeBgr(c.path, w, h, 1);
        EXPECT_GE(mf::psnr(ours, theirs), 40.0);
        // Every pixel close, the left edge too (a row's vector stores once
        // spilt over the start of the row before it).
        int worst = 0;
        // The PSNR averages over the whole picture and can hide a few wrong pixels, so the largest
        // single difference is checked too. The size test in the condition keeps the index inside
        // both strings.
        for (std::size_t i = 0; i < ours.size() && ours.size() == theirs.size(); ++i)
            worst = std::max(worst, std::abs(static_cast<unsigned char>(ours[i]) - static_cast<unsigned char>(theirs[i])));
        EXPECT_LE(worst, 24);
        // The buffer belongs to the caller and goes back through the library's own free function.
        KestrelFreeBuffer(buffer);
    }
    // A sound has no poster; a missing file answers 2.
    std::uint8_t* buffer = reinterpret_cast<std::uint8_t*>(1);
    std::int32_t size = 5, w = 0, h = 0;
    // The answer is 0 although there is no picture, so a caller has to look at the buffer and not
    // only at the result. Buffer and size start as non-zero values to show that both are cleared.
    EXPECT_EQ(GetPosterBitmap(mf::wav().c_str(), &buffer, &size, &w, &h), 0);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(GetPosterBitmap((mf::folder() / "none.avi").c_str(), &buffer, &size, &w, &h), 2);
    EXPECT_EQ(buffer, nullptr);
}

// ---- playback through the file output ----------------------------------

std::vector<std::int16_t> wavSamples(const std::string& path) {
    // A file that does not exist yet gives no bytes and so no samples, which lets playedOnce poll
    // before the player has created its output.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples;
    // Our writer's and ffmpeg's PCM WAV: the data chunk found by its name.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        // Each chunk is a 4-byte name, a 4-byte length with the low byte first, then the data. The
        // walk starts at 12, past the RIFF header, so a 16-byte format chunk leads to 12 + 8 + 16
        // = 36.
        const std::uint32_t length = static_cast<std::uint8_t>(bytes[at + 4]) | static_cast<std::uint8_t>(bytes[at + 5]) << 8 |
                                     static_cast<std::uint8_t>(bytes[at + 6]) << 16 |
                                     static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 7])) << 24;
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            // Cut to the bytes at hand, because the file may be read while the player is still
            // writing it and the stated length can then reach past its end.
            const std::size_t end = std::min(bytes.size(), at + 8 + length);
            for (std::size_t i = at + 8; i + 1 < end; i += 2)
                samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                            static_cast<std::uint8_t>(bytes[i + 1]) << 8));
            break;
        }
        // Chunks of odd length are followed by one padding byte that the length does not count: 27
        // bytes of data move the position by 36.
        at += 8 + length + (length & 1);
    }
    return samples;
}

// Gives each test a player whose sound goes to a WAV file of its own. SetUp names the file in the
// environment before InitDS, and TearDown expects FreeDS to answer 1, so a test must leave a
// player in place when it ends.
class KestrelsPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        output_ = (mf::folder() / ("played-" + std::to_string(++count_) + ".wav")).string();
        setenv("GLIMMORA_AUDIO_OUTPUT", ("file:" + output_).c_str(), 1);
        ASSERT_EQ(InitDS(), 0);
    }
    void TearDown() override {
        EXPECT_EQ(FreeDS(), 1);
        unsetenv("GLIMMORA_AUDIO_OUTPUT");
        // The hook can hold references to variables of a finished test body, so it must not stay
        // for the next one. It is cleared after FreeDS, which waits for a start sequence that
        // could be using it.
        theKestrelsApp().on_start_sequence = nullptr;
    }
    // Waits until the player runs (or the time passes).
    static bool waitFor(std::int32_t state, int ms = 5000) {
        // RunDS returns before the player runs, as the start sequence goes on in the background,
        // so the state has to be polled. The default allows 1000 polls 5 ms apart.
        for (int i = 0; i < ms / 5; ++i) {
            if (CheckDSStatus() == state) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Waits until the output holds the count of samples (or the time passes).
    std::vector<std::int16_t> playedOnce(std::size_t count) const {
        std::vector<std::int16_t> played;
        for (int i = 0; i < 2000; ++i) {
            // The whole file is read again on each poll, for about ten seconds at least. When time
            // runs out the shorter result is returned, so callers compare its size before its
            // samples.
            played = wavSamples(output_);
            if (played.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return played;
    }
    std::string output_;
    // Shared by all tests of the class, so the number in the file name goes up from test to test.
    static inline int count_ = 0;
};

TEST_F(KestrelsPlaybackTest, PlaysTheSamplesAndStops) {
    const std::string wav = mf::wav();
    const std::vector<std::int16_t> source = wavSamples(wav);
    ASSERT_GT(source.size(), 10000u);
    // Without a rendered file the volume has no renderer.
    EXPECT_EQ(SetDSVolume(0.5f), dsmedia::HR_E_NOTIMPL);
    EXPECT_EQ(SetDSFile(wav.c_str()), 0);
    // Setting a file does not start it; the state stays 0 until RunDS.
    EXPECT_EQ(CheckDSStatus(), 0);
    EXPECT_EQ(RunDS(7), 0);
    ASSERT_TRUE(waitFor(2));
    // The sound plays to its end at its pace; the state stays running.
    const std::vector<std::int16_t> played = playedOnce(source.size());
    // State 2 means started and not stopped. Reaching the end of the sound does not change it;
    // StopDS does.
    EXPECT_EQ(CheckDSStatus(), 2);
    ASSERT_EQ(played.size(), source.size());
    // One step of difference is allowed for rounding on the way through the player.
    for (std::size_t i = 0; i < played.size(); ++i) ASSERT_LE(std::abs(played[i] - source[i]), 1) << i;
    EXPECT_EQ(StopDS(), 0);
    EXPECT_EQ(CheckDSStatus(), 0);
    // Stopping a player that is already stopped is allowed and answers 0 as well.
    EXPECT_EQ(StopDS(), 0);
}

TEST_F(KestrelsPlaybackTest, VolumeScalesWhatPlays) {
    const std::string wav = mf::wav();
    const std::vector<std::int16_t> source = wavSamples(wav);
    ASSERT_EQ(SetDSFile(wav.c_str()), 0);
    RunDS(0);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(SetDSVolume(0.1f), 0);
    // The gain is kept in hundredths of a decibel, 2000 * log10(gain): 0.1 gives -2000 and 0.01
    // gives -4000. Zero has no logarithm and is stored as the floor of -10000.
    EXPECT_EQ(theKestrelsApp().player->volume.load(), -2000);
    // Above 1: refused, the volume stays.
    EXPECT_EQ(SetDSVolume(2.0f), dsmedia::HR_E_INVALIDARG);
    EXPECT_EQ(theKestrelsApp().player->volume.load(), -2000);
    EXPECT_EQ(SetDSVolume(0.01f), 0);
    EXPECT_EQ(theKestrelsApp().player->volume.load(), -4000);
    EXPECT_EQ(SetDSVolume(0.0f), 0);
    EXPECT_EQ(theKestrelsApp().player->volume.load(), -10000);
    // Set back to 0.1 early in the sound, so that the tail compared below plays at one steady
    // volume.
    EXPECT_EQ(SetDSVolume(0.1f), 0);
    const std::vector<std::int16_t> played = playedOnce(source.size());
    ASSERT_EQ(played.size(), source.size());
    // The last tenth of a second played at a tenth of the amplitude.
    for (std::size_t i = played.size() - 2205; i < played.size(); ++i)
        ASSERT_LE(std::abs(played[i] - std::lround(source[i] * 0.1)), 1) << i;
    // The stored gain is not changed by the volume.
    EXPECT_EQ(theKestrelsApp().volume_gain, 1.0f);
    StopDS();
}

TEST_F(KestrelsPlaybackTest, TheSameFileRestartsWithoutReopening) {
    const std::string wav = mf::wav();
    // The counter runs on across tests, so only its growth from here can be checked.
    const std::int32_t opened = theKestrelsApp().sources_opened;
    ASSERT_EQ(SetDSFile(wav.c_str()), 0);
    RunDS(0);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(StopDS(), 0);
    std::string other_case = wav;
    // toupper needs a value in the range of unsigned char; a plain char can be negative. The
    // changed path shows that file names are compared without regard to case.
    for (char& c : other_case) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(SetDSFile(other_case.c_str()), 0);
    RunDS(0);
    ASSERT_TRUE(waitFor(2));
    // Two starts, one opening: the second SetDSFile recognised the path and kept the source that
    // was already open.
    EXPECT_EQ(theKestrelsApp().sources_opened, opened + 1);
    // Played again from the start, whole.
    const std::size_t whole = wavSamples(wav).size();
    EXPECT_EQ(playedOnce(whole).size(), whole);
    StopDS();
}

TEST_F(KestrelsPlaybackTest, FreeDSWaitsForAStartSequence) {
    std::mutex lock;
    std::condition_variable changed;
    // Both flags are guarded by the mutex and signalled through the condition variable. finished
    // is atomic because the main thread reads it without the lock.
    bool entered = false, release = false;
    std::atomic<bool> finished{false};
    // Runs inside the start sequence and holds it there until release is set, which gives FreeDS
    // something to wait for.
    theKestrelsApp().on_start_sequence = [&] {
        std::unique_lock<std::mutex> hold(lock);
        entered = true;
        changed.notify_all();
        changed.wait(hold, [&] { return release; });
    };
    ASSERT_EQ(SetDSFile(mf::wav().c_str()), 0);
    RunDS(0);
    {
        std::unique_lock<std::mutex> hold(lock);
        // FreeDS may only be called once the hook has been entered; otherwise it could finish
        // before the sequence began and prove nothing.
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(5), [&] { return entered; }));
    }
    // FreeDS blocks until the sequence ends, and this test is what lets it end, so the call needs
    // a thread of its own.
    std::thread freeing([&] {
        FreeDS();
        finished = true;
    });
    // Time enough for a FreeDS that does not wait to return and set the flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(finished);
    {
        std::lock_guard<std::mutex> hold(lock);
        // Changed under the mutex, so the waiting hook cannot miss it between testing the flag and
        // going to sleep.
        release = true;
    }
    changed.notify_all();
    freeing.join();
    EXPECT_TRUE(finished);
    // FreeDS set the stopping flag first: the sequence did not play.
    EXPECT_EQ(CheckDSStatus(), 0);
    // TearDown frees a player once more and expects 1, so a new one has to be made here.
    EXPECT_EQ(InitDS(), 0);
}

}  // namespace
