// The AVI writer against FFmpeg's own programs: what ffprobe reads of the
// files and what ffmpeg decodes of them.
#include "engine/formats/avi/avi_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/model/session/avi_compressor_chooser.h"
#include "support/avi_truth.h"
#include "support/profile_fake.h"
#include "support/session_test.h"

namespace {

using platform::media::fourcc;

// Reads the bytes untranslated, so the append test can compare a file before and after a refused
// Open. A file that cannot be opened gives an empty string, not an error.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A chooser that answers what it is set to and counts its questions.
class ScriptedChooser : public AviCompressorChooser {
public:
    // An answer of 0 stands for a cancelled choice: the call returns false and leaves *handler and
    // *quality as they were. A real answer comes with quality -1, the same value options() uses by
    // default. The title is recorded before the answer is looked at, so cancelled questions count
    // too.
    bool chooseCompressor(const char* title, std::uint32_t* handler, std::int32_t* quality) override {
        // A std::string cannot be built from a null pointer, so a missing title is kept as an
        // empty one.
        titles.push_back(title ? title : "");
        if (!answer) return false;
        *handler = answer;
        *quality = -1;
        return true;
    }
    std::uint32_t answer = 0;
    std::vector<std::string> titles;
};

// Gives each test a session whose profile and compressor chooser are fakes held by the fixture. A
// CAviWriter is handed neither of them; the tests steer it by changing the fakes and then look at
// what it stored, what it asked and which messages arrived.
class AviWriterTest : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        session_->setProfile(&profile_);
        session_->setAviCompressorChooser(&chooser_);
    }
    // Undoes SetUp in reverse order. The session was given the addresses of two fixture members,
    // so it lets go of them before the base tears down.
    void TearDown() override {
        session_->setAviCompressorChooser(nullptr);
        session_->setProfile(nullptr);
        SessionFileTest::TearDown();
    }
    // Plain concatenation adds no separator, so folder_.path() has to end with one.
    std::string path(const std::string& name) const { return folder_.path() + name; }
    // Sets the same cbSize of 64 and cbState of 4 that GetOptions is expected to report for its
    // own options.
    COMPVARS options(std::uint32_t handler, std::int32_t quality = -1) const {
        COMPVARS vars;
        vars.cbSize = 64;
        vars.fccHandler = handler;
        vars.lQ = quality;
        vars.cbState = 4;
        return vars;
    }
    // Writes n smooth frames of width x height; the frames, cut to the
    // rounded size, in *written.
    void writeFrames(CAviWriter& writer, int width, int height, int first, int n,
                     std::vector<std::uint8_t>* written = nullptr) {
        for (int i = 0; i < n; ++i) {
            // Numbering from first lets a second call go on with the picture sequence: an append
            // test writes 0 to 2, then 3 and 4.
            const std::vector<std::uint8_t> frame = avi_truth::smoothFrame(width, height, first + i);
            // The writer gets the full, uncut frame. A failed assertion here leaves only this
            // helper, and the calling test goes on.
            ASSERT_TRUE(writer.WriteFrame(frame.data()));
            if (written) {
                // For 642 x 481 the remainders are 2 and 1, which leaves 640 x 480.
                const int rw = width - width % 4, rh = height - height % 4;
                for (int y = 0; y < rh; ++y) {
                    // Rows are stepped by the full width and copied by the rounded one: at width
                    // 642 the step is 2568 bytes, of which the first 2560 are kept. The cut
                    // therefore falls on the right-hand columns and the last rows of the buffer.
                    const auto row = frame.begin() + static_cast<std::ptrdiff_t>(y) * width * 4;
                    written->insert(written->end(), row, row + rw * 4);
                }
            }
        }
    }

    FakeProfile profile_;
    ScriptedChooser chooser_;
};

TEST_F(AviWriterTest, CompressionOptionsAreSixtyFourBytesAtTheirOffsets) {
    COMPVARS vars;
    vars.cbSize = 64;
    vars.dwFlags = 1;
    vars.hic = 0xDEADBEEF;  // a pointer field: never written
    vars.fccType = fourcc('v', 'i', 'd', 'c');
    vars.fccHandler = fourcc('X', 'V', 'I', 'D');
    // Like hic, expected as zeros in the bytes, whatever the field holds.
    vars.lpState = 0x12345678;
    vars.lFrame = 2;
    vars.lKey = 3;
    vars.lDataRate = 4;
    vars.lQ = 7500;
    vars.lKeyCount = 5;
    vars.cbState = 6;
    std::uint8_t bytes[COMPVARS_SIZE];
    // The filler makes skipped bytes visible: a field left unwritten would show AA where the table
    // wants 0.
    std::memset(bytes, 0xAA, sizeof bytes);
    writeCompVars(vars, bytes);
    // Numbers are stored low byte first: 7500 is 0x1D4C, so 4C 1D stands at offset 48. lFrame is
    // at 36 and cbState at 60.
    const std::uint8_t expected[COMPVARS_SIZE] = {
        64, 0, 0, 0, 1, 0, 0, 0, 0,   0,    0, 0, 'v', 'i', 'd', 'c', 'X', 'V', 'I', 'D', 0, 0,
        0,  0, 0, 0, 0, 0, 0, 0, 0,   0,    0, 0, 0,   0,   2,   0,   0,   0,   3,   0,   0, 0,
        4,  0, 0, 0, 0x4C, 0x1D, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));
    COMPVARS back;
    readCompVars(bytes, &back);
    EXPECT_EQ(back.fccHandler, vars.fccHandler);
    EXPECT_EQ(back.lQ, 7500);
    EXPECT_EQ(back.cbState, 6);
    // The two pointer values were dropped on writing, so they come back as 0 and not as the values
    // set above.
    EXPECT_EQ(back.hic, 0u);
    EXPECT_EQ(back.lpState, 0u);
}

// A stored "0" must count the same as a missing entry, for the handler and for the quality. The
// number 1145656920 is 0x44495658, the letters X, V, I, D from the low byte up.
TEST_F(AviWriterTest, ProfileDefaultsAndStoredZeros) {
    struct Case {
        const char* handler;  // null: missing
        const char* quality;
        std::uint32_t want_handler;
        std::int32_t want_quality;
    };
    const Case cases[] = {
        {nullptr, nullptr, platform::media::HANDLER_MSVC, -1},
        {"0", "0", platform::media::HANDLER_MSVC, -1},
        {"1145656920", "7500", fourcc('X', 'V', 'I', 'D'), 7500},
    };
    for (const Case& c : cases) {
        profile_.values.clear();
        if (c.handler) profile_.values[{"AVI", "fccHandler"}] = c.handler;
        if (c.quality) profile_.values[{"AVI", "lQ"}] = c.quality;
        CAviWriter writer;
        // The options are read before any Open, so the defaults cannot depend on an open file.
        const COMPVARS* vars = writer.GetOptions();
        EXPECT_EQ(vars->cbSize, 64);
        EXPECT_EQ(vars->fccHandler, c.want_handler) << (c.handler ? c.handler : "missing");
        EXPECT_EQ(vars->lQ, c.want_quality);
        EXPECT_EQ(vars->cbState, 4);
    }
    // Close saves the ten values.
    profile_.writes.clear();
    CAviWriter writer;
    // Null options make the writer use the profile, which still holds the values of the last case.
    // That is why XVID is the handler expected back after Close.
    ASSERT_TRUE(writer.Open(path("a.avi").c_str(), nullptr, 16, 16, 10.0f, 0.0f, FALSE));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(profile_.writes.size(), 10u);
    EXPECT_EQ(profile_.values[(std::pair<std::string, std::string>{"AVI", "fccHandler"})], "1145656920");
}

TEST_F(AviWriterTest, EncodersDecodeToTheirFrames) {
    struct Case {
        std::uint32_t handler;
        // True where the codec is lossless and the decoded colours must equal the input; the
        // others only have to come close.
        bool exact;
        const char* codec;
    };
    const Case cases[] = {
        {fourcc('D', 'I', 'B', ' '), true, "rawvideo"},
        {fourcc('H', 'F', 'Y', 'U'), true, "huffyuv"},
        {fourcc('m', 's', 'v', 'c'), false, "msvideo1"},
        {fourcc('X', 'V', 'I', 'D'), false, "mpeg4"},
    };
    for (const Case& c : cases) {
        const std::string name = path("clip_" + platform::media::handlerText(c.handler) + ".avi");
        CAviWriter writer;
        const COMPVARS vars = options(c.handler);
        // Both 160 and 120 divide by four, so nothing is cut and the decoded size equals the input
        // size.
        ASSERT_TRUE(writer.Open(name.c_str(), &vars, 160, 120, 10.0f, 0.0f, FALSE));
        std::vector<std::uint8_t> written;
        writeFrames(writer, 160, 120, 0, 5, &written);
        ASSERT_TRUE(writer.Close());
        std::map<std::string, std::string> info = avi_truth::probe(name);
        EXPECT_EQ(info["codec_name"], c.codec);
        EXPECT_EQ(info["width"], "160");
        EXPECT_EQ(info["height"], "120");
        EXPECT_EQ(info["r_frame_rate"], "10/1");
        EXPECT_EQ(info["nb_read_frames"], "5");
        const std::vector<std::uint8_t> decoded = avi_truth::decodeBgra(name);
        if (c.exact) {
            EXPECT_TRUE(avi_truth::sameColours(decoded, written)) << c.codec;
        } else {
            const double quality = avi_truth::psnr(decoded, written);
            // The limit is in decibels, and a higher figure means a smaller difference from the
            // input.
            EXPECT_GE(quality, 30.0) << c.codec;
            std::printf("%s: %.1f dB\n", c.codec, quality);
        }
    }
    // A refused compressor would have left a message, so an empty list shows that all four
    // handlers were taken as asked.
    EXPECT_TRUE(messages_.empty());
}

TEST_F(AviWriterTest, FrameSizeIsRoundedDownToFours) {
    const std::string name = path("round.avi");
    CAviWriter writer;
    const COMPVARS vars = options(platform::media::HANDLER_RAW);
    ASSERT_TRUE(writer.Open(name.c_str(), &vars, 642, 481, 12.5f, 0.0f, FALSE));
    EXPECT_EQ(writer.viewRoundedWidth(), 640);
    EXPECT_EQ(writer.viewRoundedHeight(), 480);
    std::vector<std::uint8_t> written;
    // Frames go in at 642 x 481, while the copy kept for comparison is already cut to 640 x 480.
    writeFrames(writer, 642, 481, 0, 2, &written);
    ASSERT_TRUE(writer.Close());
    std::map<std::string, std::string> info = avi_truth::probe(name);
    EXPECT_EQ(info["width"], "640");
    EXPECT_EQ(info["height"], "480");
    EXPECT_EQ(info["r_frame_rate"], "25/2");  // 12500 / 1000 in lowest terms
    EXPECT_TRUE(avi_truth::sameColours(avi_truth::decodeBgra(name), written));
}

TEST_F(AviWriterTest, AppendingContinuesAfterTheLastFrameAndRefusesAnotherSize) {
    const std::string name = path("append.avi");
    const COMPVARS vars = options(fourcc('H', 'F', 'Y', 'U'));
    std::vector<std::uint8_t> written;
    {
        CAviWriter writer;
        ASSERT_TRUE(writer.Open(name.c_str(), &vars, 640, 480, 10.0f, 0.0f, TRUE));  // no file yet: a new one
        writeFrames(writer, 640, 480, 0, 3, &written);
        ASSERT_TRUE(writer.Close());
    }
    {
        CAviWriter writer;
        const COMPVARS raw = options(platform::media::HANDLER_RAW);  // the stream's codec wins
        // The 25 frames a second asked for here give way as well: the file is still expected to
        // run at 10/1.
        ASSERT_TRUE(writer.Open(name.c_str(), &raw, 640, 480, 25.0f, 0.0f, TRUE));
        // The position starts at the number of frames already in the file, so new ones follow
        // them.
        EXPECT_EQ(writer.viewPosition(), 3);
        writeFrames(writer, 640, 480, 3, 2, &written);
        EXPECT_EQ(writer.viewPosition(), 5);
        ASSERT_TRUE(writer.Close());
    }
    std::map<std::string, std::string> info = avi_truth::probe(name);
    EXPECT_EQ(info["nb_read_frames"], "5");
    EXPECT_EQ(info["codec_name"], "huffyuv");
    EXPECT_EQ(info["r_frame_rate"], "10/1");
    EXPECT_TRUE(avi_truth::sameColours(avi_truth::decodeBgra(name), written));

    const std::string before = fileBytes(name);
    CAviWriter writer;
    messages_.clear();
    // A new file would round 642 down to 640, the width this file already has, yet the append must
    // be refused: the size counts as asked for, not as rounded.
    EXPECT_FALSE(writer.Open(name.c_str(), &vars, 642, 480, 10.0f, 0.0f, TRUE));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], CAviWriter::APPEND_SIZE_MESSAGE);
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(fileBytes(name), before);
    // Nothing but the file in its folder (no temporary left).
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(AviWriterTest, HoldRepeatsTheLastFrame) {
    struct Case {
        float hold;
        int extra;
    };
    // The extra frames are hold times rate, rounded to the nearest whole number. At 10 frames a
    // second, 2.0 s gives 20, 0.04 s gives 0.4 and so none, and 0.05 s gives 0.5, which goes up to
    // 1.
    const Case cases[] = {{2.0f, 20}, {0.04f, 0}, {0.05f, 1}, {0.0f, 0}};
    for (const Case& c : cases) {
        // All cases share one name, so each Open without append must replace the earlier file;
        // otherwise the counts would add up.
        const std::string name = path("hold.avi");
        CAviWriter writer;
        const COMPVARS vars = options(fourcc('M', 'J', 'P', 'G'));
        ASSERT_TRUE(writer.Open(name.c_str(), &vars, 32, 32, 10.0f, c.hold, FALSE));
        writeFrames(writer, 32, 32, 0, 3);
        ASSERT_TRUE(writer.Close());
        EXPECT_EQ(avi_truth::probe(name)["nb_read_frames"], std::to_string(3 + c.extra)) << c.hold;
    }
}

TEST_F(AviWriterTest, RefusedCompressorAsksForAnother) {
    const std::string name = path("choice.avi");
    const COMPVARS vars = options(fourcc('Q', 'Q', 'Q', 'Q'));
    {
        CAviWriter writer;
        // Open accepts the unknown handler. The refusal comes with the first frame, so a caller
        // must check WriteFrame as well.
        ASSERT_TRUE(writer.Open(name.c_str(), &vars, 32, 32, 10.0f, 0.0f, FALSE));
        const std::vector<std::uint8_t> frame = avi_truth::smoothFrame(32, 32, 0);
        EXPECT_FALSE(writer.WriteFrame(frame.data()));  // cancelled
        ASSERT_EQ(messages_.size(), 1u);
        // Searching backwards from position 0 can only match at the start, so this tests the
        // beginning of the message and leaves the rest open.
        EXPECT_EQ(messages_[0].rfind("AVI Error.\nThe Compression format you have chosen", 0), 0u);
        ASSERT_EQ(chooser_.titles.size(), 1u);
        EXPECT_EQ(chooser_.titles[0], "Save As AVI");
        // Close still reports success after a cancelled choice, though no file results; its return
        // value alone does not tell that a file was saved.
        EXPECT_TRUE(writer.Close());
        EXPECT_FALSE(std::filesystem::exists(name));
        EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
    }
    chooser_.answer = fourcc('H', 'F', 'Y', 'U');
    {
        CAviWriter writer;
        ASSERT_TRUE(writer.Open(name.c_str(), &vars, 32, 32, 10.0f, 0.0f, FALSE));
        const std::vector<std::uint8_t> frame = avi_truth::smoothFrame(32, 32, 0);
        // The frame that raised the question is written with the newly chosen compressor, within
        // the same call.
        EXPECT_TRUE(writer.WriteFrame(frame.data()));
        EXPECT_TRUE(writer.Close());
        EXPECT_EQ(avi_truth::probe(name)["codec_name"], "huffyuv");
        // The choice is kept for the next file.
        EXPECT_EQ(profile_.values[(std::pair<std::string, std::string>{"AVI", "fccHandler"})],
                  std::to_string(fourcc('H', 'F', 'Y', 'U')));
    }
    // Without a chooser the choice is cancelled.
    session_->setAviCompressorChooser(nullptr);
    // The chooser's answer is still HFYU, so the refusal below can only come from the session
    // having no chooser.
    CAviWriter writer;
    ASSERT_TRUE(writer.Open(path("none.avi").c_str(), &vars, 32, 32, 10.0f, 0.0f, FALSE));
    const std::vector<std::uint8_t> frame = avi_truth::smoothFrame(32, 32, 0);
    EXPECT_FALSE(writer.WriteFrame(frame.data()));
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(std::filesystem::exists(path("none.avi")));
}

TEST_F(AviWriterTest, ClosedWriterIgnoresFramesAndReopeningClosesTheEarlierFile) {
    CAviWriter writer;
    const std::vector<std::uint8_t> frame = avi_truth::smoothFrame(32, 32, 0);
    // A frame given to a writer with no open file is dropped and reported as success.
    EXPECT_TRUE(writer.WriteFrame(frame.data()));
    const COMPVARS vars = options(platform::media::HANDLER_RAW);
    ASSERT_TRUE(writer.Open(path("first.avi").c_str(), &vars, 32, 32, 10.0f, 0.0f, FALSE));
    ASSERT_TRUE(writer.WriteFrame(frame.data()));
    // No Close comes before this Open. The first file must be finished by it, since it is probed
    // while the second is still open.
    ASSERT_TRUE(writer.Open(path("second.avi").c_str(), &vars, 32, 32, 10.0f, 0.0f, FALSE));
    EXPECT_EQ(avi_truth::probe(path("first.avi"))["nb_read_frames"], "1");
    EXPECT_TRUE(writer.Close());
    // A folder that does not exist makes Open itself fail, unlike an unknown compressor, which
    // shows only at the first frame.
    EXPECT_FALSE(writer.Open((folder_.path() + "missing/x.avi").c_str(), &vars, 32, 32, 10.0f, 0.0f, FALSE));
}

}  // namespace
