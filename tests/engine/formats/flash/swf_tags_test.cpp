// SWF files from the tag list: the header, the frame count, the character
// ids of one list, a JPEG block spliced in at its place, frame rectangles
// wider than 15 bits, and the failures: a file that cannot be written, a
// movie out of character ids. Each file is also read by yaswfp.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/flash/swf_tags.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "swf_test_tools.h"

namespace {

// The folder is a member, and the test framework builds a new fixture for each test, so a listing
// of the folder shows only what that test left there.
class SwfTagsTest : public EngineTest {
protected:
    TempFolder folder_;
};

TEST_F(SwfTagsTest, AnEmptyListIsA23ByteFile) {
    SWF_TAG_LIST list;
    const std::string path = folder_ / "empty.swf";
    ASSERT_TRUE(list.save(path.c_str(), 0, 0, 12));
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> bytes = fileBytes(path);
    // Signature and version take 4 bytes, the length 4 (0x17 is 23), the rectangle 9, the rate 2,
    // the frame count 2 and the End tag 2. The rate has its fraction byte first, so 12 is 00 0C.
    EXPECT_EQ(hexOf(bytes), "46 57 53 04 17 00 00 00 78 00 00 00 00 00 00 00 00 00 0C 00 00 00 00");
    EXPECT_EQ(yaswfpSummary(path), (std::vector<std::string>{"header FWS 4 23 0 0 0 0 12 0", "end 0"}));
    EXPECT_EQ(namesIn(folder_.path()), std::vector<std::string>{"empty.swf"}) << "no temporary file left";
}

TEST_F(SwfTagsTest, TheFrameCountCountsShowFramesOnly) {
    SWF_TAG_LIST list;
    SWF_COLOR white;
    white.red = white.green = white.blue = 255;
    list.addTag(std::make_unique<SWF_SET_BACKGROUND_COLOR>(white));
    list.addTag(std::make_unique<SWF_SHOW_FRAME>());
    // The 3 is a depth, not a character id; it is the whole two-byte body of the tag.
    list.addTag(std::make_unique<SWF_REMOVE_OBJECT2>(3));
    list.addTag(std::make_unique<SWF_SHOW_FRAME>());
    // The End tag is not in the list, so the count is 4 although the saved file holds five tags.
    EXPECT_EQ(list.viewTagCount(), 4);
    EXPECT_EQ(list.viewFrameCount(), 2);
    const std::string path = folder_ / "frames.swf";
    ASSERT_TRUE(list.save(path.c_str(), 2000, 1000, 24));
    const std::vector<std::uint8_t> bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), 21u + 5 + 2 + 4 + 2 + 2);
    EXPECT_EQ(hexOf(bytes, 8, 21), "78 00 00 FA 00 00 01 F4 00 00 18 02 00") << "rectangle, rate 24, 2 frames";
    // A short tag header is code * 64 + length, low byte first. Code 9 with three bytes is 0x0243,
    // written 43 02; code 28 with two bytes is 0x0702, written 02 07.
    EXPECT_EQ(hexOf(bytes, 21), "43 02 FF FF FF 40 00 02 07 03 00 40 00 00 00");
    EXPECT_EQ(yaswfpSummary(path),
              (std::vector<std::string>{"header FWS 4 36 0 2000 0 1000 24 2", "SetBackgroundColor 255 255 255",
                                        "ShowFrame", "RemoveObject2 3", "ShowFrame", "end 0"}));
}

TEST_F(SwfTagsTest, AJpegBlockIsSplicedInAtItsPlaceAndCounted) {
    SWF_TAG_LIST list;
    const std::uint16_t first = list.nextCharacterId();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(list.nextCharacterId(), 2);
    SWF_TAG_LIST other;
    EXPECT_EQ(other.nextCharacterId(), 1) << "every list numbers from 1";
    std::vector<std::uint8_t> jpeg(100);
    // Multiples of 7 modulo 256 give 100 different bytes, so a block that is shifted or cut short
    // cannot match.
    for (std::size_t i = 0; i < jpeg.size(); ++i) jpeg[i] = std::uint8_t(i * 7);
    auto tag = std::make_unique<SWF_DEFINE_BITS_JPEG2>(first, jpeg);
    SWF_BUFFER written;
    // Writing the tag on its own must come before it is moved into the list. The buffer then holds
    // the 6-byte long header and 8 bytes of body: the id, four marker bytes before the JPEG and
    // two after it.
    tag->write(written);
    EXPECT_EQ(written.viewBytes().size(), 6u + 8) << "the JPEG is not copied into the buffer";
    list.addTag(std::move(tag));
    list.addTag(std::make_unique<SWF_SHOW_FRAME>());
    const std::string path = folder_ / "jpeg.swf";
    ASSERT_TRUE(list.save(path.c_str(), 200, 200, 12));
    const std::vector<std::uint8_t> bytes = fileBytes(path);
    // The body is 2 + 4 + 100 + 2 = 108 bytes, and the whole file 139, or 0x8B, which the length
    // field must also say.
    ASSERT_EQ(bytes.size(), 21u + 6 + 108 + 2 + 2);
    EXPECT_EQ(hexOf(bytes, 4, 8), "8B 00 00 00") << "FileLength counts the block";
    const std::vector<SWF_TAG_BYTES> tags = tagsOf(bytes);
    // tagsOf returns an empty list when a record runs past the end, so a wrong length stops the
    // test here, before tags[0] is used.
    ASSERT_EQ(codesOf(tags), (std::vector<std::uint32_t>{21, 1, 0}));
    // 0x057F is code 21 * 64 + 63; the 63 says that a four-byte length follows, here 0x6C = 108.
    EXPECT_EQ(hexOf(bytes, 21, 27), "7F 05 6C 00 00 00") << "the long header from 63 bytes";
    EXPECT_EQ(hexOf(tags[0].body, 0, 6), "01 00 FF D9 FF D8");
    EXPECT_EQ(hexOf(tags[0].body, 6, 106), hexOf(jpeg));
    EXPECT_EQ(hexOf(tags[0].body, 106), "FF D9");
    const std::vector<std::string> lines = yaswfpSummary(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "header FWS 4 139 0 200 0 200 12 1");
    EXPECT_EQ(lines[1], "DefineBitsJPEG2 1 framed 108");
}

TEST_F(SwfTagsTest, FrameRectanglesKeep15BitsUntilTheyNeedMore) {
    // Sizes are in pixels; save takes twips, 20 to a pixel. 819 pixels are 16380, under the signed
    // 15-bit limit of 16383, while 2000 are 40000, over the 16-bit limit of 32767.
    struct Case {
        std::int32_t width, height;
        const char* rectangle;
    };
    // 819 x 819 pixels is the largest frame of 15-bit fields; 900 x 600 and
    // 1280 x 720 need 16, still nine bytes; 2000 x 2000 needs 17: ten.
    const std::vector<Case> cases = {{819, 819, "78 00 07 FF 80 00 1F FE 00"},
                                     {900, 600, "80 00 02 32 80 00 01 77 00"},
                                     {1280, 720, "80 00 03 20 00 00 01 C2 00"},
                                     {2000, 2000, "88 00 01 38 80 00 00 4E 20 00"}};
    for (const Case& c : cases) {
        SWF_TAG_LIST list;
        // The name is the same in each round, so the later saves also have to replace a file that
        // is already there.
        const std::string path = folder_ / "frame.swf";
        ASSERT_TRUE(list.save(path.c_str(), c.width * 20, c.height * 20, 12));
        const std::vector<std::uint8_t> bytes = fileBytes(path);
        // Each byte takes three characters except the last, which has no space after it: 26
        // characters give 26 / 3 + 1 = 9 bytes.
        const std::size_t rect_size = std::string(c.rectangle).size() / 3 + 1;
        ASSERT_EQ(bytes.size(), 8 + rect_size + 4 + 2);
        EXPECT_EQ(hexOf(bytes, 8, 8 + rect_size), c.rectangle) << c.width;
        const std::vector<std::string> lines = yaswfpSummary(path);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "header FWS 4 " + std::to_string(bytes.size()) + " 0 " + std::to_string(c.width * 20) +
                                " 0 " + std::to_string(c.height * 20) + " 12 0");
    }
}

TEST_F(SwfTagsTest, AFileThatCannotBeWrittenReportsAndLeavesNothing) {
    SWF_TAG_LIST list;
    list.addTag(std::make_unique<SWF_SHOW_FRAME>());
    const std::string missing = folder_ / "no such folder/movie.swf";
    EXPECT_FALSE(list.save(missing.c_str(), 2000, 2000, 12));
    EXPECT_EQ(statusCode(), SWF_WRITE_FAILED);
    EXPECT_STREQ(statusMessage(), "Cannot write the Flash file");
    EXPECT_NE(std::string(statusLocation()).find(missing), std::string::npos) << statusLocation();
    // Cleared so that the code checked after the second save can only come from that save.
    clearError();
    // A folder in the way: written, then refused by the rename; the
    // temporary file goes.
    const std::string taken = folder_ / "taken";
    std::filesystem::create_directory(taken);
    EXPECT_FALSE(list.save(taken.c_str(), 2000, 2000, 12));
    EXPECT_EQ(takeCode(), SWF_WRITE_FAILED);
    EXPECT_EQ(namesIn(folder_.path()), std::vector<std::string>{"taken"});
}

TEST_F(SwfTagsTest, TheLastCharacterIdIs65535AndTheNextRefusesTheFile) {
    SWF_TAG_LIST list;
    std::uint16_t id = 0;
    // Ids are 16 bits wide and start at 1, so exactly 65535 calls succeed and the last of them
    // returns 65535.
    for (int i = 0; i < 65535; ++i) id = list.nextCharacterId();
    EXPECT_EQ(id, 65535);
    ASSERT_NO_FAILURE();
    // 0 is not a usable id; it is returned together with the error.
    EXPECT_EQ(list.nextCharacterId(), 0);
    EXPECT_EQ(statusCode(), SWF_TOO_MANY_CHARACTERS);
    EXPECT_STREQ(statusMessage(), "Too many shapes for one Flash movie");
    clearError();
    const std::string path = folder_ / "many.swf";
    // The error was cleared above, yet save fails with the same code: the list itself remembers
    // that its ids ran out.
    EXPECT_FALSE(list.save(path.c_str(), 2000, 2000, 12));
    EXPECT_EQ(takeCode(), SWF_TOO_MANY_CHARACTERS);
    EXPECT_TRUE(namesIn(folder_.path()).empty()) << "nothing written";
}

}  // namespace
