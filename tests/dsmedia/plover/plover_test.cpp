// Plover read against FFmpeg's own answers: the frames, their count and
// times, each frame's pixels, and the QuickTime JPEG road through Nimbra.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dsmedia/plover/plover_exports.h"
#include "support/media_fixtures.h"

namespace {

namespace mf = media_fixtures;

// Movies are read through Plover's exports and held against what ffmpeg and its probe report. A
// reader from InitPlover is asked for its header, positioned with GetDSSampleStart, drained with
// GetDSNextSample until no buffer comes back, and closed with FreePlover. readAll runs that whole
// course and keeps the outcome in a Read, while tests of errors or of a reader's state make the
// calls themselves. Decoding QuickTime JPEG depends on a registration shared by the process, which
// its test removes and puts back.
struct Read {
    dsmedia::BitmapInfoHeader header;
    double rate = 0, duration = 0;
    std::vector<double> times;
    std::vector<std::string> frames;  // top-down BGR24
};

// A file that does not open records a failure and gives an empty Read, so callers must check the
// counts before they index. A stop of 0 means the end of the file.
Read readAll(const std::string& path, double start = 0.0, double stop = 0.0) {
    Read r;
    void* reader = InitPlover(path.c_str());
    EXPECT_NE(reader, nullptr) << path;
    if (!reader) return r;
    EXPECT_EQ(GetDSVideoFileInfo(reader, &r.header, &r.rate, &r.duration), 0);
    EXPECT_EQ(GetDSSampleStart(reader, start, stop), 0);
    // The limit ends the loop even if the reader never reports its end.
    for (int guard = 0; guard < 10000; ++guard) {
        std::uint8_t* buffer = nullptr;
        // The -1 values would show up in the checks if the call left an output unset.
        std::int32_t size = -1;
        double time = -1;
        const std::int32_t answer = GetDSNextSample(reader, &buffer, &size, &time);
        // The missing buffer marks the end, not the answer.
        if (!buffer) {
            EXPECT_EQ(answer, 0);
            break;
        }
        EXPECT_EQ(answer, size);
        EXPECT_EQ(size, static_cast<std::int32_t>(r.header.image_size));
        r.times.push_back(time);
        // The rows arrive bottom-up and ffmpeg's are top-down, so they are turned before
        // comparing. The result is a copy, which lets the buffer go right after.
        r.frames.push_back(mf::topDown(buffer, r.header.width, r.header.height));
        PloverFreeBuffer(buffer);
    }
    EXPECT_EQ(FreePlover(reader), 0);
    return r;
}

TEST(PloverTest, EveryFrameAndTimeEqualsFfmpegs) {
    for (const std::string& path : {mf::mjpegAvi(), mf::msmpeg4Asf(), mf::mpeg1()}) {
        SCOPED_TRACE(path);
        const Read r = readAll(path);
        EXPECT_EQ(r.header.size, 40u);
        EXPECT_EQ(r.header.width, mf::probeNumber(path, "width"));
        EXPECT_EQ(r.header.height, mf::probeNumber(path, "height"));
        EXPECT_EQ(r.header.bit_count, 24);
        EXPECT_EQ(r.header.compression, 0u);
        const std::vector<double> times = mf::frameTimes(path);
        // Fatal, because the loop below indexes both lists by one count.
        ASSERT_EQ(r.times.size(), times.size());
        for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(r.times[i], times[i], 1e-3) << i;
        const std::string decoded = mf::decodeBgr(path);
        const std::size_t frame_bytes = static_cast<std::size_t>(r.header.width) * r.header.height * 3;
        ASSERT_EQ(decoded.size(), frame_bytes * r.frames.size());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole frames of binary
        // data.
        for (std::size_t i = 0; i < r.frames.size(); ++i)
            EXPECT_TRUE(r.frames[i] == decoded.substr(i * frame_bytes, frame_bytes)) << "frame " << i;
    }
}

TEST(PloverTest, StartAndStopTimes) {
    const std::string path = mf::mjpegAvi();
    // Stop 0 reads to the end; start 1.0 begins there.
    const Read from_one = readAll(path, 1.0, 0.0);
    // Of 30 frames at 0.1 s apart, those from 1.0 s on are numbers 10 to 29, which makes 20, the
    // last at 2.9 s.
    ASSERT_EQ(from_one.times.size(), 20u);
    EXPECT_NEAR(from_one.times.front(), 1.0, 1e-6);
    EXPECT_NEAR(from_one.times.back(), 2.9, 1e-6);
    const std::string decoded = mf::decodeBgr(path);
    const std::size_t frame_bytes = 640 * 480 * 3;
    EXPECT_TRUE(from_one.frames.front() == decoded.substr(10 * frame_bytes, frame_bytes));
    // A stop before the end ends the frames there.
    const Read part = readAll(path, 0.5, 1.5);
    // The stop itself is left out: 0.5 to 1.4 s is ten frames, and one at 1.5 s would make eleven.
    ASSERT_EQ(part.times.size(), 10u);
    EXPECT_NEAR(part.times.front(), 0.5, 1e-6);
}

TEST(PloverTest, NullArgumentsAndMissingFiles) {
    const std::string path = mf::mjpegAvi();
    // The cast gives the negative number that the signed return type carries.
    const std::int32_t E_FAIL_ = static_cast<std::int32_t>(0x80004005u);
    EXPECT_EQ(InitPlover(nullptr), nullptr);
    EXPECT_EQ(InitPlover((mf::folder() / "none.avi").c_str()), nullptr);
    EXPECT_EQ(FreePlover(nullptr), E_FAIL_);
    dsmedia::BitmapInfoHeader header;
    double rate = 0, duration = 0;
    std::uint8_t* buffer = nullptr;
    std::int32_t size = 0;
    double time = 0;
    EXPECT_EQ(GetDSVideoFileInfo(nullptr, &header, &rate, &duration), E_FAIL_);
    EXPECT_EQ(GetDSSampleStart(nullptr, 0, 0), E_FAIL_);
    EXPECT_EQ(GetDSNextSample(nullptr, &buffer, &size, &time), E_FAIL_);
    void* reader = InitPlover(path.c_str());
    ASSERT_NE(reader, nullptr);
    // One pointer is null at a time on a working reader, so each check is tried by itself.
    // FreePlover's 0 afterwards shows that the refusals left the reader intact.
    EXPECT_EQ(GetDSVideoFileInfo(reader, nullptr, &rate, &duration), E_FAIL_);
    EXPECT_EQ(GetDSNextSample(reader, nullptr, &size, &time), E_FAIL_);
    EXPECT_EQ(GetDSNextSample(reader, &buffer, nullptr, &time), E_FAIL_);
    EXPECT_EQ(GetDSNextSample(reader, &buffer, &size, nullptr), E_FAIL_);
    EXPECT_EQ(FreePlover(reader), 0);
    // This export takes a path and needs no reader. It tells a missing file, 2, from a null path,
    // E_FAIL.
    EXPECT_EQ(GetDSVideoFileInfo2((mf::folder() / "none.avi").c_str(), &header, &rate, &duration), 2);
    EXPECT_EQ(GetDSVideoFileInfo2(nullptr, &header, &rate, &duration), E_FAIL_);
    EXPECT_EQ(GetDSVideoFileInfo2(path.c_str(), &header, &rate, &duration), 0);
    EXPECT_EQ(header.width, 640);
    EXPECT_DOUBLE_EQ(rate, 10.0);
    EXPECT_NEAR(duration, 3.0, 1e-3);
    // Buffers: null is ignored, a null pointer gets nothing.
    PloverFreeBuffer(nullptr);
    PloverAlocateBuffer(nullptr, 16);
    void* made = nullptr;
    PloverAlocateBuffer(&made, 16);
    EXPECT_NE(made, nullptr);
    PloverFreeBuffer(made);
}

// A DV stream reads at half size; a rate of 0 set on a reader is measured.
TEST(PloverTest, DvHalfSizeAndMeasuredRate) {
    const std::string path = mf::dvAvi();
    const Read r = readAll(path);
    // Half of 720 x 480 in both directions.
    EXPECT_EQ(r.header.width, 360);
    EXPECT_EQ(r.header.height, 240);
    EXPECT_EQ(r.frames.size(), mf::frameTimes(path).size());
    void* reader = InitPlover(mf::mjpegAvi().c_str());
    ASSERT_NE(reader, nullptr);
    // A rate of 0 asks for a measurement.
    double rate = 0, duration = 3.0;
    SetDSFramerateAndDuration(reader, &rate, &duration);
    // Ten frames from 0 to 0.9 s: 10 / 0.9.
    EXPECT_NEAR(rate, 10 / 0.9, 1e-4);
    // The frames still start at the first after the measurement.
    ASSERT_EQ(GetDSSampleStart(reader, 0.0, 0.0), 0);
    std::uint8_t* buffer = nullptr;
    std::int32_t size = 0;
    double time = -1;
    GetDSNextSample(reader, &buffer, &size, &time);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(time, 0.0);
    PloverFreeBuffer(buffer);
    FreePlover(reader);
}

// QuickTime JPEG reads through the registered media object, and is
// undecodable without it.
TEST(PloverTest, QuickTimeJpegThroughNimbra) {
    const std::string path = mf::quickTimeJpeg();
    // Makes sure the file carries the tag that Nimbra accepts; with another tag the test could
    // pass without it.
    EXPECT_EQ(mf::probe(path, "codec_tag_string"), "jpeg");
    const Read r = readAll(path);
    const std::vector<double> times = mf::frameTimes(path);
    ASSERT_EQ(r.frames.size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(r.times[i], times[i], 1e-3) << i;
    const std::string decoded = mf::decodeBgr(path);
    const std::size_t frame_bytes = 320 * 240 * 3;
    ASSERT_EQ(decoded.size(), frame_bytes * r.frames.size());
    for (std::size_t i = 0; i < r.frames.size(); ++i)
        EXPECT_TRUE(r.frames[i] == decoded.substr(i * frame_bytes, frame_bytes)) << "frame " << i;

    // The readers opened so far are closed, so only the next one meets the missing decoder.
    EXPECT_EQ(DllUnregisterServer(), 0);
    void* reader = InitPlover(path.c_str());
    // Opening still succeeds without a decoder. The header's compression value reports the
    // trouble, and starting fails with a negative code.
    ASSERT_NE(reader, nullptr);
    dsmedia::BitmapInfoHeader header;
    double rate = 0, duration = 0;
    EXPECT_EQ(GetDSVideoFileInfo(reader, &header, &rate, &duration), 0);
    EXPECT_EQ(header.compression, dsmedia::FRAME_UNDECODABLE);
    EXPECT_LT(GetDSSampleStart(reader, 0, 0), 0);
    std::uint8_t* buffer = nullptr;
    std::int32_t size = 0;
    double time = 0;
    // This is the same answer as at the end of a movie, so a caller that skips the two checks
    // above would take the file for an empty one.
    EXPECT_EQ(GetDSNextSample(reader, &buffer, &size, &time), 0);
    EXPECT_EQ(buffer, nullptr);
    FreePlover(reader);
    // Puts the registration back for later tests in the process, and the full read after it shows
    // that it works again.
    EXPECT_EQ(DllRegisterServer(), 0);
    EXPECT_EQ(readAll(path).frames.size(), times.size());
}

}  // namespace
