// The golden-image helper: a match within the tolerance writes nothing; a
// mismatch writes the actual, expected and difference pictures, which read
// back as the buffers they came from.
#include "support/golden_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_test.h"

namespace {

using golden::readPng;

// The fixture points GLIMMORA_TEST_OUTPUT at a temporary folder for one test, so imagesMatch
// writes its files where the test can look for them and they vanish afterwards. GoogleTest builds
// a new fixture for each test, so no test sees another's files. TearDown restores the variable
// before folder_ is destroyed.
class GoldenImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        const char* saved = std::getenv("GLIMMORA_TEST_OUTPUT");
        had_ = saved != nullptr;
        // The value is copied before setenv runs, because changing the variable may invalidate the
        // pointer getenv returned.
        if (saved) saved_ = saved;
        ::setenv("GLIMMORA_TEST_OUTPUT", folder_.path().c_str(), 1);
    }
    void TearDown() override {
        if (had_) {
            ::setenv("GLIMMORA_TEST_OUTPUT", saved_.c_str(), 1);
        } else {
            ::unsetenv("GLIMMORA_TEST_OUTPUT");
        }
    }
    // Repeats the naming of golden::outputFolder without creating the folder. That function also
    // turns '/' into '_', which plain TEST_F names never need.
    std::filesystem::path testFolder() const {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::filesystem::path(folder_.path()) / (std::string(info->test_suite_name()) + "." + info->name());
    }

    TempFolder folder_;
    std::string saved_;
    // Tells an unset variable from one set to an empty string, since saved_ is empty in both
    // cases.
    bool had_ = false;
};

// 5 x 3 pixels in the engine's A,R,G,B order, rows 24 bytes apart (4 bytes
// of padding that must never be read as pixels).
constexpr std::int32_t W = 5, H = 3, STRIDE = 24;

// Red depends only on the column and green only on the row, so a swapped axis or a wrong stride
// changes the values read. Padding keeps 0xEE.
std::vector<std::uint8_t> picture() {
    std::vector<std::uint8_t> p(STRIDE * H, 0xEE);
    for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 0; x < W; ++x) {
            std::uint8_t* px = p.data() + y * STRIDE + 4 * x;
            px[0] = 255;
            px[1] = static_cast<std::uint8_t>(40 * x);
            px[2] = static_cast<std::uint8_t>(60 * y);
            px[3] = static_cast<std::uint8_t>(10 + x + y);
        }
    return p;
}

TEST_F(GoldenImageTest, AMatchWithinTheToleranceWritesNothing) {
    std::vector<std::uint8_t> a = picture(), e = picture();
    // Byte 33 goes from 80 to 82, the only pixel difference between the buffers.
    a[STRIDE + 4 * 2 + 1] += 2;    // (2, 1) red + 2
    a[20] = 0x11;                  // the padding differs: it is never read
    e[20] = 0x55;
    a[2 * STRIDE + 23] = 0x77;
    // With the default tolerance of 0 this call fails and writes its files under the default name
    // "image", so they don't disturb the check for "within" below.
    EXPECT_FALSE(imagesMatch(GOLDEN_VIEW::of(a.data(), W, H, 4, STRIDE), GOLDEN_VIEW::of(e.data(), W, H, 4, STRIDE)));
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(a.data(), W, H, 4, STRIDE), GOLDEN_VIEW::of(e.data(), W, H, 4, STRIDE),
                            2, "within"));
    EXPECT_FALSE(std::filesystem::exists(testFolder() / "within-actual.png"));
}

TEST_F(GoldenImageTest, AMismatchWritesThreePicturesThatReadBackRight) {
    std::vector<std::uint8_t> a = picture(), e = picture();
    // Byte 67 goes from 16 to 66. The difference of 50 is the largest, so it also sets the scale
    // of the red in the difference picture.
    a[STRIDE * 2 + 4 * 4 + 3] += 50;  // (4, 2) blue + 50: beyond the tolerance
    a[4 * 1 + 2] += 1;                // (1, 0) green + 1: within it
    const ::testing::AssertionResult result =
        imagesMatch(GOLDEN_VIEW::of(a.data(), W, H, 4, STRIDE, true), GOLDEN_VIEW::of(e.data(), W, H, 4, STRIDE, true),
                    1, "blend");
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("1 of 15 pixels differ by more than 1 (largest difference 50)"), std::string::npos)
        << message;
    EXPECT_NE(message.find("the first at (4, 2)"), std::string::npos) << message;

    const std::filesystem::path folder = testFolder();
    for (const char* kind : {"actual", "expected", "difference"}) {
        const std::filesystem::path path = folder / (std::string("blend-") + kind + ".png");
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        // The search works because testFolder builds the path from the same pieces, in the same
        // spelling, as the helper does.
        EXPECT_NE(message.find(path.string()), std::string::npos) << "the path is printed: " << path;
    }

    // Actual and expected: every pixel as R,G,B,A.
    for (const auto& [kind, source] : {std::pair{"actual", &a}, std::pair{"expected", &e}}) {
        std::int32_t w = 0, h = 0;
        const std::vector<std::uint8_t> back = readPng(folder / (std::string("blend-") + kind + ".png"),
                                                       PNG_FORMAT_RGBA, &w, &h);
        // When the file can't be read, w stays 0 and the buffer is empty, so stopping here keeps
        // the loop from indexing it.
        ASSERT_EQ(w, W) << kind;
        ASSERT_EQ(h, H) << kind;
        for (std::int32_t y = 0; y < H; ++y)
            for (std::int32_t x = 0; x < W; ++x) {
                const std::uint8_t* px = source->data() + y * STRIDE + 4 * x;
                const std::uint8_t* got = back.data() + 4 * (y * W + x);
                // alpha_first moved the leading alpha to the end: actual pixel (4, 2) is
                // 255,160,120,66 in the buffer and 160,120,66,255 in the file.
                EXPECT_EQ((std::vector<int>{got[0], got[1], got[2], got[3]}),
                          (std::vector<int>{px[1], px[2], px[3], px[0]}))
                    << kind << " at " << x << ", " << y;
            }
    }

    // The difference: black where equal, grey within the tolerance, full red
    // at the largest difference.
    std::int32_t w = 0, h = 0;
    const std::vector<std::uint8_t> diff = readPng(folder / "blend-difference.png", PNG_FORMAT_RGB, &w, &h);
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 0; x < W; ++x) {
            const std::uint8_t* px = diff.data() + 3 * (y * W + x);
            const std::vector<int> got{px[0], px[1], px[2]};
            if (x == 4 && y == 2) {
                // 128 + 127 * 50 / 50 = 255, with green and blue left at 0.
                EXPECT_EQ(got, (std::vector<int>{255, 0, 0}));
            } else if (x == 1 && y == 0) {
                // The difference of 1 equals the tolerance, which still counts as within it.
                EXPECT_EQ(got, (std::vector<int>{96, 96, 96}));
            } else {
                EXPECT_EQ(got, (std::vector<int>{0, 0, 0})) << x << ", " << y;
            }
        }
}

TEST_F(GoldenImageTest, DifferentSizesFailWithoutADifferencePicture) {
    // Every byte is 1 in both buffers, so only the widths can cause the failure.
    const std::vector<std::uint8_t> a(6, 1), e(8, 1);
    const ::testing::AssertionResult result =
        imagesMatch(GOLDEN_VIEW::of(a.data(), 3, 2, 1), GOLDEN_VIEW::of(e.data(), 4, 2, 1), 0, "sizes");
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("the sizes differ: 3x2x1 against the expected 4x2x1"),
              std::string::npos);
    std::int32_t w = 0, h = 0;
    // An unreadable file comes back empty, so comparing with the six source bytes also proves the
    // file was written.
    EXPECT_EQ(readPng(testFolder() / "sizes-actual.png", PNG_FORMAT_GRAY, &w, &h), a);
    EXPECT_EQ(readPng(testFolder() / "sizes-expected.png", PNG_FORMAT_GRAY, &w, &h), e);
    EXPECT_FALSE(std::filesystem::exists(testFolder() / "sizes-difference.png"));
}

}  // namespace
