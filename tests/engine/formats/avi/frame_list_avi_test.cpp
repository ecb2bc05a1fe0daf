// The frame list to AVI export against ffprobe and ffmpeg: the frame size
// kept, the compressor refused and chosen again, the byte order, the pause
// frames, the range, appending, and the failures that leave no file.
#include "engine/formats/avi/frame_list_avi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/model/session/avi_compressor_chooser.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store_list.h"
#include "support/avi_truth.h"
#include "support/picture_pixels.h"
#include "support/profile_fake.h"
#include "support/session_test.h"

namespace {

using platform::media::fourcc;

class ListChooser : public AviCompressorChooser {
public:
    bool chooseCompressor(const char*, std::uint32_t* handler, std::int32_t* quality) override {
        ++asked;
        if (!answer) return false;
        *handler = answer;
        *quality = -1;
        return true;
    }
    std::uint32_t answer = 0;
    int asked = 0;
};

// A frame store that reports an engine error once it is open, when armed
// (as a page that cannot be read would).
class FailingRaster : public FAST_RASTER {
public:
    void open(Boolean read_only) override {
        FAST_RASTER::open(read_only);
        if (fail && !statusFailed()) reportError(-4711, "The frame could not be read", "FailingRaster::open");
    }
    bool fail = false;
};

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FrameListAviTest : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        session_->setProfile(&profile_);
        session_->setAviCompressorChooser(&chooser_);
    }
    void TearDown() override {
        list_.removeAll();
        stores_.clear();
        session_->setAviCompressorChooser(nullptr);
        session_->setProfile(nullptr);
        SessionFileTest::TearDown();
    }
    // n frames of w x h A, R, G, B pixels; frame i is filled with the
    // pixel (FF, i, 2i, 3i) unless pixel is given.
    void makeFrames(int n, int w, int h) {
        for (int i = 0; i < n; ++i) {
            std::vector<std::uint8_t> argb(static_cast<std::size_t>(w) * h * 4);
            for (std::size_t p = 0; p < argb.size(); p += 4) {
                argb[p] = 0xFF;
                argb[p + 1] = static_cast<std::uint8_t>(10 * i);
                argb[p + 2] = static_cast<std::uint8_t>(20 * i);
                argb[p + 3] = static_cast<std::uint8_t>(30 * i);
            }
            stores_.push_back(storeOf(w, h, RGBA8, argb));
            list_.addAtEnd(stores_.back().get());
        }
        ASSERT_NO_FAILURE();
    }
    AVI_FRAME_LIST_REQUEST request(std::uint32_t handler) {
        AVI_FRAME_LIST_REQUEST r;
        r.frames_per_second = 10;
        r.compressor.fccHandler = handler;
        r.frame_stores = &list_;
        return r;
    }
    std::string path(const char* name) const { return folder_.path() + name; }

    FakeProfile profile_;
    ListChooser chooser_;
    PIX_STORE_LIST list_{PIX_STORE_LIST::transient()};
    std::vector<StorePtr> stores_;
};

// Rules 1 and 5: 101 x 75 frames, which Microsoft Video 1 refuses, bring
// message 4223 and the choice; raw frames stay 101 x 75 and decode as the
// bytes reversed (A, R, G, B = FF 10 20 30 is blue 30, green 20, red 10).
TEST_F(FrameListAviTest, OddSizeKeptAfterTheChoiceAndBytesReversed) {
    makeFrames(2, 101, 75);
    chooser_.answer = platform::media::HANDLER_RAW;
    const std::string name = path("odd.avi");
    exportFrameListToAvi(name, request(platform::media::HANDLER_MSVC));
    ASSERT_NO_FAILURE();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind("AVI Error.", 0), 0u);
    EXPECT_EQ(chooser_.asked, 1);
    auto info = avi_truth::probe(name);
    EXPECT_EQ(info["width"], "101");
    EXPECT_EQ(info["height"], "75");
    EXPECT_EQ(info["nb_read_frames"], "2");
    const std::vector<std::uint8_t> decoded = avi_truth::decodeBgra(name);
    ASSERT_EQ(decoded.size(), 2u * 101 * 75 * 4);
    const std::size_t second = 101u * 75 * 4;
    for (std::size_t p = 0; p < second; p += 4) {
        ASSERT_EQ(decoded[second + p], 30) << p;
        ASSERT_EQ(decoded[second + p + 1], 20) << p;
        ASSERT_EQ(decoded[second + p + 2], 10) << p;
    }
}

// Rules 2 and 3: pauses at 10 frames a second, and frames 2-4 of ten in a
// new file (three samples, the first the third frame).
TEST_F(FrameListAviTest, PauseFramesAndRange) {
    makeFrames(10, 32, 16);
    const struct {
        const char* name;
        int pause_ms, first, last, whole, frames, first_colour;
    } cases[] = {
        {"p500.avi", 500, 0, 0, 1, 15, 0},
        {"p40.avi", 40, 0, 0, 1, 10, 0},
        {"range.avi", 0, 2, 4, 0, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AVI_FRAME_LIST_REQUEST r = request(platform::media::HANDLER_RAW);
        r.pause_ms = c.pause_ms;
        r.first_frame = c.first;
        r.last_frame = c.last;
        r.whole_range = c.whole;
        exportFrameListToAvi(path(c.name), r);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(avi_truth::probe(path(c.name))["nb_read_frames"], std::to_string(c.frames));
        const std::vector<std::uint8_t> decoded = avi_truth::decodeBgra(path(c.name));
        ASSERT_FALSE(decoded.empty());
        EXPECT_EQ(decoded[2], 10 * c.first_colour);  // red of the first sample
    }
}

// Rule 4: the same size continues the file; another size is refused with
// the file unchanged.
TEST_F(FrameListAviTest, AppendSameSizeRefuseOther) {
    makeFrames(3, 32, 16);
    const std::string name = path("grow.avi");
    exportFrameListToAvi(name, request(platform::media::HANDLER_RAW));
    exportFrameListToAvi(name, request(platform::media::HANDLER_RAW));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(avi_truth::probe(name)["nb_read_frames"], "6");
    const std::string before = bytesOf(name);
    list_.removeAll();
    stores_.clear();
    makeFrames(2, 48, 16);
    exportFrameListToAvi(name, request(platform::media::HANDLER_RAW));
    ASSERT_NO_FAILURE();
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), CAviWriter::APPEND_SIZE_MESSAGE);
    EXPECT_EQ(bytesOf(name), before);
}

// Rule 6: a cancelled choice and a Stop fail the save and leave no file.
TEST_F(FrameListAviTest, FailuresLeaveNoFile) {
    makeFrames(6, 101, 75);
    const std::string cancelled = path("cancel.avi");
    exportFrameListToAvi(cancelled, request(platform::media::HANDLER_MSVC));
    EXPECT_TRUE(statusFailed());
    clearError();
    EXPECT_FALSE(std::filesystem::exists(cancelled));
    // A Stop at the progress display's fifth frame.
    int reports = 0;
    session_->setProgressDisplay([&reports](float) { return ++reports < 5; });
    const std::string stopped = path("stopped.avi");
    exportFrameListToAvi(stopped, request(platform::media::HANDLER_RAW));
    session_->setProgressDisplay(nullptr);
    EXPECT_TRUE(statusFailed());
    clearError();
    EXPECT_GE(reports, 5);
    EXPECT_FALSE(std::filesystem::exists(stopped));
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

// Rule 1: a frame of another box is read in the first frame's box: the
// top left 32 x 16 of a larger frame; a smaller one where it has pixels,
// black elsewhere (not what the frame before left there).
TEST_F(FrameListAviTest, AFrameOfAnotherBoxIsReadInTheFirstFramesBox) {
    makeFrames(1, 32, 16);
    std::vector<std::uint8_t> argb(48u * 24 * 4);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x) {
            std::uint8_t* p = &argb[(static_cast<std::size_t>(y) * 48 + x) * 4];
            p[0] = 0xFF;
            p[1] = static_cast<std::uint8_t>(x);
            p[2] = static_cast<std::uint8_t>(y);
            p[3] = static_cast<std::uint8_t>(x + y >= 32 ? 0xEE : 0x11);
        }
    stores_.push_back(storeOf(48, 24, RGBA8, argb));
    list_.addAtEnd(stores_.back().get());
    std::vector<std::uint8_t> small(16u * 8 * 4);
    for (std::size_t p = 0; p < small.size(); p += 4) {
        small[p] = 0xFF;
        small[p + 1] = 0x40;
        small[p + 2] = 0x50;
        small[p + 3] = 0x60;
    }
    stores_.push_back(storeOf(16, 8, RGBA8, small));
    list_.addAtEnd(stores_.back().get());
    const std::string name = path("boxes.avi");
    exportFrameListToAvi(name, request(platform::media::HANDLER_RAW));
    ASSERT_NO_FAILURE();
    auto info = avi_truth::probe(name);
    EXPECT_EQ(info["width"], "32");
    EXPECT_EQ(info["height"], "16");
    const std::vector<std::uint8_t> decoded = avi_truth::decodeBgra(name);
    ASSERT_EQ(decoded.size(), 3u * 32 * 16 * 4);
    const std::size_t second = 32u * 16 * 4, third = 2 * second;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const std::size_t o = second + (static_cast<std::size_t>(y) * 32 + x) * 4;
            ASSERT_EQ(decoded[o + 2], x) << x << "," << y;
            ASSERT_EQ(decoded[o + 1], y) << x << "," << y;
            ASSERT_EQ(decoded[o], x + y >= 32 ? 0xEE : 0x11) << x << "," << y;
            const std::size_t t = third + (static_cast<std::size_t>(y) * 32 + x) * 4;
            const bool inside = x < 16 && y < 8;
            ASSERT_EQ(decoded[t], inside ? 0x60 : 0) << x << "," << y;
            ASSERT_EQ(decoded[t + 1], inside ? 0x50 : 0) << x << "," << y;
            ASSERT_EQ(decoded[t + 2], inside ? 0x40 : 0) << x << "," << y;
        }
}

// Rule 6: an engine error reading the fifth frame fails the save with its
// own message and leaves no file (nor an appended file changed).
TEST_F(FrameListAviTest, AnEngineErrorReadingAFrameFailsTheSave) {
    makeFrames(4, 32, 16);
    auto* failing = new FailingRaster;
    StorePtr owned(failing);
    std::vector<std::uint8_t> argb(32u * 16 * 4, 0xFF);
    failing->createBlank(32, 16, RGBA8, 16, 16, 0);
    failing->putPixelBuffer(RGBA8, BBOX(0, 0, 31, 15), reinterpret_cast<char*>(argb.data()), FALSE);
    stores_.push_back(std::move(owned));
    list_.addAtEnd(failing);
    makeFrames(2, 32, 16);
    ASSERT_NO_FAILURE();
    failing->fail = true;
    const std::string fresh = path("fresh.avi");
    exportFrameListToAvi(fresh, request(platform::media::HANDLER_RAW));
    ASSERT_TRUE(statusFailed());
    EXPECT_EQ(statusCode(), -4711);
    EXPECT_STREQ(statusMessage(), "The frame could not be read");
    clearError();
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
    // Appended: the file stays as it was.
    failing->fail = false;
    const std::string grown = path("grown.avi");
    exportFrameListToAvi(grown, request(platform::media::HANDLER_RAW));
    ASSERT_NO_FAILURE();
    const std::string before = bytesOf(grown);
    failing->fail = true;
    exportFrameListToAvi(grown, request(platform::media::HANDLER_RAW));
    EXPECT_TRUE(statusFailed());
    clearError();
    EXPECT_TRUE(bytesOf(grown) == before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), std::filesystem::directory_iterator()), 1);
}

}  // namespace
