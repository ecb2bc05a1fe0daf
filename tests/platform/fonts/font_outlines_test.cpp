// The fonts layer: code pages through iconv, faces through fontconfig and
// the outline records of a glyph.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/fonts/font_outlines.h"

namespace {

namespace fonts = platform::fonts;

// The tests check single characters and whole texts in Windows-1252 and Shift_JIS, then follow a
// face from its match by name through an opened font to its glyphs. Glyph outlines are byte
// records whose little-endian fields are picked out here by offset. The face test needs DejaVu
// Sans installed, with a separate bold file.
std::uint32_t readU32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is widened before its shift, since 0x80 or more shifted by 24 does not fit an
    // int. The caller must make sure that four bytes exist at the offset.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

TEST(FontCodePageTest, CodesAndTextsOfBothCodePages) {
    // A two-byte code holds its lead byte in the high half: 0x839F is 0x83, then 0x9F. The same
    // 0x83 is a whole character in 1252. A lone 0x81 in Shift_JIS is half a character and gives 0.
    const struct {
        std::uint32_t code;
        fonts::CodePage page;
        char32_t unicode;
    } cases[] = {{'A', fonts::CodePage::WINDOWS_1252, U'A'},
                 {0xE9, fonts::CodePage::WINDOWS_1252, U'\u00E9'},
                 {0x80, fonts::CodePage::WINDOWS_1252, U'\u20AC'},
                 {0x83, fonts::CodePage::WINDOWS_1252, U'\u0192'},
                 {0x839F, fonts::CodePage::SHIFT_JIS, U'\u0391'},
                 {0x82A0, fonts::CodePage::SHIFT_JIS, U'\u3042'},
                 {'A', fonts::CodePage::SHIFT_JIS, U'A'},
                 {0x81, fonts::CodePage::SHIFT_JIS, 0}};
    for (const auto& c : cases) EXPECT_EQ(fonts::unicodeOf(c.code, c.page), c.unicode) << std::hex << c.code;

    EXPECT_TRUE(fonts::isLeadByte(0x83, fonts::CodePage::SHIFT_JIS));
    EXPECT_TRUE(fonts::isLeadByte(0xE0, fonts::CodePage::SHIFT_JIS));
    // 0xA0 lies in the gap between the two lead-byte ranges, 0x81 to 0x9F and 0xE0 to 0xFC.
    EXPECT_FALSE(fonts::isLeadByte(0xA0, fonts::CodePage::SHIFT_JIS));
    EXPECT_FALSE(fonts::isLeadByte(0x83, fonts::CodePage::WINDOWS_1252));

    EXPECT_EQ(fonts::toUtf8("Caf\xe9", fonts::CodePage::WINDOWS_1252), "Caf\u00e9");
    EXPECT_EQ(fonts::fromUtf8("Caf\u00e9", fonts::CodePage::WINDOWS_1252), "Caf\xe9");
    EXPECT_EQ(fonts::fromUtf8("\u0391\u3042", fonts::CodePage::SHIFT_JIS), "\x83\x9f\x82\xa0");
    EXPECT_EQ(fonts::toUtf8("\x83\x9f\x82\xa0", fonts::CodePage::SHIFT_JIS), "\u0391\u3042");
    EXPECT_EQ(fonts::fromUtf8("a\u3042b", fonts::CodePage::WINDOWS_1252), "a?b") << "a character 1252 lacks";
}

TEST(FontFaceTest, FacesAreMatchedWithTheirStyleAndOutlinesRecorded) {
    fonts::FACE_MATCH regular, bold;
    ASSERT_TRUE(fonts::matchFace("DejaVu Sans", false, false, &regular));
    ASSERT_TRUE(fonts::matchFace("DejaVu Sans", true, false, &bold));
    EXPECT_EQ(regular.family, "DejaVu Sans");
    EXPECT_TRUE(regular.installed);
    EXPECT_NE(regular.file, bold.file) << "the bold face is its own file";
    auto font = fonts::FONT::open(regular, 40, 0, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(fonts::FONT::open(regular, 40, 0, 0), font) << "fonts are shared";
    const fonts::GLYPH& space = font->glyph(U' ');
    // A space has no outline but does exist, so callers must tell a missing character by found,
    // not by empty records.
    EXPECT_TRUE(space.found);
    EXPECT_TRUE(space.records.empty());
    EXPECT_GT(space.advance, 0);
    EXPECT_FALSE(font->glyph(U'\u3042').found) << "a character the face lacks";
    // 'l' is one polygon of straight lines in DejaVu Sans.
    const fonts::GLYPH& l = font->glyph(U'l');
    ASSERT_TRUE(l.found);
    // Asserted first because the reads below index the records unchecked.
    ASSERT_GE(l.records.size(), fonts::POLYGON_HEADER_SIZE);
    // The first field is the polygon's own length in bytes; when it equals the whole size, no
    // second polygon can follow.
    EXPECT_EQ(readU32(l.records, 0), l.records.size()) << "one polygon";
    EXPECT_EQ(readU32(l.records, 4), fonts::POLYGON_TYPE);
    EXPECT_EQ(l.records[16], fonts::CURVE_LINE);
    // A width stretches the glyphs horizontally.
    auto narrow = fonts::FONT::open(regular, 10, 5, 0);
    auto plain = fonts::FONT::open(regular, 10, 0, 0);
    ASSERT_NE(narrow, nullptr);
    // The average stays that of the unstretched face, so it can serve as the base of the stretch.
    EXPECT_NEAR(narrow->averageWidth(), plain->averageWidth(), 1e-9);
    // Divided by the average width, this says the narrow advance is below plain advance * 5 /
    // average + 1, the 1 leaving room for rounding. With an average of 6 and a plain advance of 12
    // the limit would be 11.
    EXPECT_LT(narrow->glyph(U'W').advance * plain->averageWidth(),
              plain->glyph(U'W').advance * 5.0 + plain->averageWidth());
}
