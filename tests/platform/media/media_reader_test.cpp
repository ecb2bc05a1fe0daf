// The media reader against FFmpeg's own answers, and its bounds on outside
// bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/media/media_reader.h"
#include "support/media_fixtures.h"

namespace {

namespace mf = media_fixtures;
using namespace platform::media;

// A 24-bit BMP of width x height whose pixel rows are all there.
std::string writeBmp(const std::string& name, std::int32_t width, std::int32_t height) {
    // Rows are padded to a multiple of 4 bytes: a width of 1 takes 3 bytes and is stored in 4,
    // 32769 takes 98307 and is stored in 98308.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t pixels = stride * static_cast<std::uint32_t>(height);
    // The fill covers the 54 header bytes too, so each header field must be written below, the
    // zero ones included, or it would read as 0x40s.
    std::vector<std::uint8_t> b(54 + pixels, 0x40);
    // Writes the low n bytes of v, lowest first, as BMP fields are stored.
    auto put = [&](int at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<std::uint32_t>(b.size()), 4);
    put(6, 0, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(30, 0, 4);
    put(34, pixels, 4);
    put(38, 2835, 4);
    put(42, 2835, 4);
    put(46, 0, 4);
    put(50, 0, 4);
    const std::string path = (mf::folder() / name).string();
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
}

TEST(MediaReaderTest, AFrameSideAbove32768IsRefusedBeforeDecoding) {
    struct Case {
        std::int32_t width, height;
        bool decodes;
    };
    // 32768 is the largest side accepted. One more is refused as a width and as a height, even
    // where the other side is 1 and the picture is small.
    const Case cases[] = {{32768, 1, true}, {32769, 1, false}, {1, 32769, false}, {40000, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string path = writeBmp("wide" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".bmp",
                                          c.width, c.height);
        MediaReader reader;
        // Opening succeeds for the oversized files as well, with their true width reported. The
        // refusal comes from canDecodeVideo and startVideo.
        ASSERT_EQ(reader.open(path), MediaOpen::OK);
        ASSERT_NE(reader.firstVideo(), nullptr);
        EXPECT_EQ(reader.firstVideo()->width, c.width);
        EXPECT_TRUE(reader.isStill());
        EXPECT_EQ(reader.canDecodeVideo(), c.decodes);
        // Zero for both target sides asks for the frame at its own size, as the width check below
        // confirms.
        ASSERT_EQ(reader.startVideo(0, 0), c.decodes);
        if (!c.decodes) continue;
        VideoFrame frame;
        ASSERT_EQ(reader.nextVideoFrame(&frame), MediaNext::FRAME);
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.rows[0], 0x40);
        // A scaled target above the bounds is refused too.
        EXPECT_FALSE(reader.startVideo(40000, 1));
    }
}

TEST(MediaReaderTest, StreamsStillsAndMissingFiles) {
    // One reader is reused for the whole test, so each open must replace what the previous one
    // left, also after a failed open.
    MediaReader reader;
    EXPECT_EQ(reader.open((mf::folder() / "none.avi").string()), MediaOpen::MISSING);
    const std::string notes = (mf::folder() / "notes.txt").string();
    std::ofstream(notes) << "not a movie at all, only some words";
    EXPECT_EQ(reader.open(notes), MediaOpen::UNREADABLE);
    ASSERT_EQ(reader.open(mf::mjpegAvi()), MediaOpen::OK);
    ASSERT_NE(reader.firstVideo(), nullptr);
    ASSERT_NE(reader.firstAudio(), nullptr);
    // The tag holds its characters lowest byte first: 4D 4A 50 47 is MJPG.
    EXPECT_EQ(reader.firstVideo()->codec_tag, 0x47504A4Du);
    EXPECT_DOUBLE_EQ(reader.firstVideo()->frame_rate, 10.0);
    EXPECT_NEAR(reader.firstVideo()->duration, 3.0, 1e-3);
    EXPECT_EQ(reader.firstAudio()->sample_rate, 22050);
    EXPECT_EQ(reader.firstAudio()->channels, 1);
    EXPECT_FALSE(reader.isStill());
    for (const std::string extension : {"jpg", "bmp", "gif"}) {
        ASSERT_EQ(reader.open(mf::still(extension)), MediaOpen::OK) << extension;
        EXPECT_TRUE(reader.isStill()) << extension;
        // A still reports zero for rate and duration, so callers must not divide by the rate
        // before checking isStill.
        EXPECT_EQ(reader.firstVideo()->frame_rate, 0.0) << extension;
        EXPECT_EQ(reader.firstVideo()->duration, 0.0) << extension;
    }
    // An animated GIF is a movie: its rate, its length, its frames.
    ASSERT_EQ(reader.open(mf::animatedGif()), MediaOpen::OK);
    EXPECT_FALSE(reader.isStill());
    EXPECT_DOUBLE_EQ(reader.firstVideo()->frame_rate, 10.0);
    EXPECT_NEAR(reader.firstVideo()->duration, 2.0, 1e-3);
    ASSERT_TRUE(reader.startVideo(0, 0));
    VideoFrame frame;
    int frames = 0;
    while (reader.nextVideoFrame(&frame) == MediaNext::FRAME) ++frames;
    // 10 frames a second for 2 seconds. The loop ends on anything but FRAME, so the count is what
    // shows that decoding did not stop early.
    EXPECT_EQ(frames, 20);
}

// Sound decoded at its own rate gives the file's samples; a seek starts at
// the sample of its time.
TEST(MediaReaderTest, SoundDecodesToTheFilesSamplesAndSeeks) {
    const std::string wav = mf::wav();
    std::ifstream in(wav, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // ffmpeg's WAV: the data chunk's samples at its end.
    MediaReader reader;
    ASSERT_EQ(reader.open(wav), MediaOpen::OK);
    ASSERT_TRUE(reader.startAudio(22050, 1));
    std::vector<std::int16_t> samples;
    // nextAudio appends to the vector, so the loop gathers the whole sound: 13230 samples are 0.6
    // seconds at 22050 a second.
    while (reader.nextAudio(&samples) == MediaNext::FRAME) {
    }
    ASSERT_EQ(samples.size(), 13230u);
    // Finds the samples by counting back from the end of the file, two bytes each, so the header
    // length need not be known.
    const std::size_t data = bytes.size() - samples.size() * 2;
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[data + 2 * i]) |
                                                        static_cast<std::uint8_t>(bytes[data + 2 * i + 1]) << 8))
            << i;
    // 0.5 seconds at 22050 is sample 11025, which leaves 2205. The seek works after the sound was
    // read to its end, without another startAudio.
    ASSERT_TRUE(reader.seek(0.5));
    std::vector<std::int16_t> rest;
    while (reader.nextAudio(&rest) == MediaNext::FRAME) {
    }
    ASSERT_EQ(rest.size(), samples.size() - 11025);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), samples.begin() + 11025));
    // At another rate and in stereo: as many samples per second.
    ASSERT_TRUE(reader.startAudio(44100, 2));
    std::vector<std::int16_t> wide;
    while (reader.nextAudio(&wide) == MediaNext::FRAME) {
    }
    EXPECT_NEAR(static_cast<double>(wide.size()), 13230.0 * 4, 64.0);
}

}  // namespace
