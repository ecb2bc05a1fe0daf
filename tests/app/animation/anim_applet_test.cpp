// The animation page: the applet class file the program ships (read as a
// class file), the page's bytes, the JAR archive as unzip lists it and the
// clean-up after it, and the page without an archive when none can be
// written.
#include "app/animation/anim_applet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/animation/anim_file_dialog.h"
#include "engine/model/picture/picture.h"
#include "support/avi_truth.h"
#include "support/file_test.h"
#include "support/session_service_fakes.h"
#include "support/session_test.h"

namespace {

using namespace app::animation;

// A file that cannot be opened gives an empty string, so a missing page shows up as a failed
// comparison. Binary mode keeps the CRLF line ends that expectedPage spells out.
std::string appletBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The UTF-8 constants of a class file's pool by index, and this and super
// class names.
struct ClassFacts {
    std::uint16_t major = 0;
    std::string this_class, super_class;
    // Holds each UTF-8 constant whatever uses it, so finding a name here proves that the class
    // contains the text, not how it is used.
    std::set<std::string> strings;
};

// Walks the constant pool entry by entry, because entries have no common size and the class names
// lie behind the pool. The reads have no bounds check: b must be a complete class file, and the
// caller first asserts more than 10 bytes, which covers the header.
ClassFacts readClass(std::span<const unsigned char> b) {
    ClassFacts facts;
    // Class files are big-endian: the bytes 0x00 0x34 give 52.
    auto u2 = [&b](std::size_t at) { return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]); };
    facts.major = u2(6);
    const std::uint16_t count = u2(8);
    // The stored count is one more than the highest index and index 0 is unused, so the loop
    // starts at 1 and slot 0 stays empty.
    std::vector<std::string> utf8(count);
    std::vector<std::uint16_t> class_name(count);
    // The pool starts after the magic (4 bytes), the minor and major versions (2 each) and the
    // count (2).
    std::size_t at = 10;
    for (std::uint16_t i = 1; i < count; ++i) {
        const unsigned char tag = b[at];
        switch (tag) {
            case 1: {
                const std::uint16_t n = u2(at + 1);
                utf8[i].assign(reinterpret_cast<const char*>(&b[at + 3]), n);
                facts.strings.insert(utf8[i]);
                // One tag byte, two length bytes, then n bytes of text.
                at += 3 + n;
                break;
            }
            // The name's index may point further on in the pool, so it is kept here and resolved
            // after the loop.
            case 7: class_name[i] = u2(at + 1); at += 3; break;
            case 8: case 16: case 19: case 20: at += 3; break;
            case 15: at += 4; break;
            case 3: case 4: case 9: case 10: case 11: case 12: case 17: case 18: at += 5; break;
            // A long or double takes up two indexes, hence the extra step of i; without it each
            // later entry would be filed one slot too low.
            case 5: case 6: at += 9; ++i; break;
            // The length of an unknown entry is unknown too, so the walk cannot go on; the facts
            // go back with empty class names.
            default: ADD_FAILURE() << "tag " << int(tag); return facts;
        }
    }
    at += 2;  // access flags
    // Two steps: the field gives a class entry's index, and that entry gives the index of its
    // name.
    facts.this_class = utf8[class_name[u2(at)]];
    facts.super_class = utf8[class_name[u2(at + 2)]];
    return facts;
}

TEST(AnimAppletClassTest, KeptClassIsTheAppletWithItsParameters) {
    const std::span<const unsigned char> bytes = animPlayerClass();
    ASSERT_GT(bytes.size(), 10u);
    EXPECT_EQ(bytes[0], 0xCA);
    EXPECT_EQ(bytes[1], 0xFE);
    EXPECT_EQ(bytes[2], 0xBA);
    EXPECT_EQ(bytes[3], 0xBE);
    const ClassFacts facts = readClass(bytes);
    // Major version 52 is the Java 8 class format.
    EXPECT_EQ(facts.major, 52);
    EXPECT_EQ(facts.this_class, "AnimPlayer");
    EXPECT_EQ(facts.super_class, "java/applet/Applet");
    // The same eight names stand as param names in expectedPage; a name changed on one side alone
    // would leave the applet without that value.
    for (const char* name : {"ImageName", "ImageType", "Width", "Height", "NumImages", "FPS", "Repeat", "Pause"})
        EXPECT_TRUE(facts.strings.count(name)) << name;
}

// The values set here reappear in expectedPage, so the two must change together: the 64 x 48
// picture gives the width and height, and the rate 12 gives FPS.
class AnimAppletTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageService(&messages_);
        picture_ = std::make_unique<PICTURE>(64, 48);
        ASSERT_NO_FAILURE();
        params_.html = 1;
        params_.frame_rate = 12;
        // The pause is in seconds here and in milliseconds on the page: 2 becomes 2000.
        params_.loop_pause = 2;
        params_.play_count = 3;
    }
    void TearDown() override {
        picture_.reset();
        // Unhooked before the fixture's members go, so the session does not keep a pointer to
        // messages_.
        session_->setMessageService(nullptr);
        SessionScratchTest::TearDown();
    }
    // Frames base0.jpg.. of a few bytes each.
    std::vector<std::string> frames(const std::string& base, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            out.push_back(base + std::to_string(i) + ".jpg");
            // The temporary stream closes at the end of the statement, so each file is complete on
            // disk before the next step. The content is no real JPEG.
            std::ofstream(out.back(), std::ios::binary) << "frame" << i;
        }
        return out;
    }
    // The whole page, byte for byte. The two forms differ in the archive line and in the spacing
    // before code, name and width, so the blanks count. NumImages is fixed at 3, which ties the
    // callers to three frames.
    std::string expectedPage(bool archived) const {
        std::string page = std::string("<html>\r\n<head>\r\n<title>walk Animation");
        if (archived)
            page += "</title>\r\n</head>\r\n<body>\r\n<applet\r\n    archive=walk.jar\r\n  code= AnimPlayer.class\r\n"
                    "   name=AnimPlayer\r\n   width=64";
        else
            page += "</title>\r\n</head>\r\n<body>\r\n<applet\r\n      code=AnimPlayer.class\r\n     name=AnimPlayer\r\n"
                    "     width=64";
        page += "\r\n    height=48 >\r\n    <param name=ImageName value=\"walk\">\r\n"
                "    <param name=ImageType value=\"jpg\">\r\n    <param name=Width value=64>\r\n"
                "    <param name=Height value=48>\r\n    <param name=NumImages value=3>\r\n"
                "    <param name=FPS value=12>\r\n    <param name=Repeat value=3>\r\n"
                "    <param name=Pause value=2000>\r\n</applet>\r\n</body>\r\n</html>";
        return page;
    }

    FakeMessageService messages_;
    TempFolder folder_;
    std::unique_ptr<PICTURE> picture_;
    AnimExportParams params_;
};

// Rules 1, 3, 4, 5: without the box nothing; with it the page's bytes, the
// archive's entries, and neither the class nor the frames left.
TEST_F(AnimAppletTest, PageAndArchiveThenOnlyTheyRemain) {
    const std::string base = folder_.path() + "walk";
    std::vector<std::string> written = frames(base, 3);
    params_.html = 0;
    // This call must leave the frames alone as well: the second call packs the same files.
    writeAppletPage(params_, base, ".jpg", 3, written, picture_.get());
    EXPECT_FALSE(std::filesystem::exists(base + ".html"));
    EXPECT_FALSE(std::filesystem::exists(folder_.path() + "AnimPlayer.class"));

    params_.html = 1;
    writeAppletPage(params_, base, ".jpg", 3, written, picture_.get());
    EXPECT_TRUE(messages_.shown.empty());
    EXPECT_EQ(appletBytes(base + ".html"), expectedPage(true));
    // Lists one name a line in archive order, so the order of the entries is checked along with
    // their presence.
    const std::string listing = avi_truth::run("unzip -Z1 " + avi_truth::quoted(base + ".jar"));
    EXPECT_EQ(listing, "META-INF/MANIFEST.MF\nAnimPlayer.class\nwalk0.jpg\nwalk1.jpg\nwalk2.jpg\n");
    const std::string unpacked = avi_truth::run("unzip -p " + avi_truth::quoted(base + ".jar") + " AnimPlayer.class");
    const std::span<const unsigned char> kept = animPlayerClass();
    EXPECT_EQ(unpacked, std::string(reinterpret_cast<const char*>(kept.data()), kept.size()));
    // Compares the whole folder, so a leftover of another name would fail the test too.
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder_.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"walk.html", "walk.jar"}));
}

// Rule 3: an archive that cannot be written gives one message, the page
// without it, the class and the frames kept, and no archive.
TEST_F(AnimAppletTest, NoArchiveGivesThePlainPage) {
    const std::string base = folder_.path() + "walk";
    std::vector<std::string> written = frames(base, 3);
    std::vector<std::string> listed = written;
    // This file is never created. The frame count passed on stays 3, so the page still says
    // NumImages 3.
    listed.push_back(base + "9.jpg");  // vanished before the archive
    writeAppletPage(params_, base, ".jpg", 3, listed, picture_.get());
    ASSERT_EQ(messages_.shown.size(), 1u);
    // rfind from position 0 tests for a prefix; the text after the colon is left open.
    EXPECT_EQ(messages_.shown[0].rfind("JAR Archive\n" + base + ".jar: ", 0), 0u) << messages_.shown[0];
    EXPECT_EQ(appletBytes(base + ".html"), expectedPage(false));
    EXPECT_FALSE(std::filesystem::exists(base + ".jar"));
    EXPECT_TRUE(std::filesystem::exists(folder_.path() + "AnimPlayer.class"));
    for (const std::string& f : written) EXPECT_TRUE(std::filesystem::exists(f)) << f;
}

}  // namespace
