// The archive's numbers, strings, counts and class tags, written and read
// back byte for byte.
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::Archive;
using platform::ArchiveError;

// These tests drive Archive both ways: values go into a writing archive, its bytes are compared
// with hand-typed ones, and a second archive over those bytes reads them back. Reads must follow
// the order of the writes, since the stream holds no field names and class tags refer to earlier
// ones by number. Failing reads return false, leave their reason in error(), and reset a string or
// number they were filling to empty or zero.
std::vector<std::uint8_t> prefixOf(const std::vector<std::uint8_t>& bytes, std::size_t n) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST(ArchiveTest, StringsTakeTheirLengthPrefixAndReadBack) {
    struct Case {
        std::size_t length;
        std::vector<std::uint8_t> prefix;
    };
    // The lengths sit on the borders of the three prefix forms. 254 is the last to fit one byte;
    // 255 is 0xFF, the escape to a 16-bit length. 65533 (0xFFFD) is the last in that form, because
    // 0xFFFE there marks wide characters, so 65534 already takes the 32-bit form.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        // The letters repeat only after 26 places, so text read back shifted by a byte would not
        // compare equal.
        for (std::size_t i = 0; i < c.length; ++i) text[i] = static_cast<char>('a' + i % 26);
        Archive out;
        out.writeString(text);
        const auto& bytes = out.bytes();
        // Asserted before prefixOf and memcmp, which index the bytes without a check of their own.
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
        EXPECT_EQ(prefixOf(bytes, c.prefix.size()), c.prefix);
        EXPECT_EQ(std::memcmp(bytes.data() + c.prefix.size(), text.data(), c.length), 0);
        Archive in(bytes.data(), bytes.size());
        std::string back;
        ASSERT_TRUE(in.readString(back));
        EXPECT_EQ(back, text);
        EXPECT_EQ(in.bytesLeft(), 0u);
        // Every truncation fails as an end of file and leaves the string empty.
        for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 7) {
            // The cuts run 0 to 7 one by one, then 9, 11, 13, 15, 18 and on in growing steps. Each
            // cut inside even the seven-byte prefix is tried, while the long texts are only
            // sampled.
            Archive part(bytes.data(), cut);
            std::string s = "left";
            EXPECT_FALSE(part.readString(s));
            EXPECT_EQ(part.error(), ArchiveError::EndOfFile);
            EXPECT_TRUE(s.empty());
        }
    }
}

TEST(ArchiveTest, CountsAndNumbersAreLittleEndian) {
    Archive out;
    out.writeCount(0);
    // Counts switch form later than strings do: 65,534 still fits the two-byte form, and only
    // 65,535 (0xFFFF) is the escape to 32 bits.
    out.writeCount(65534);
    out.writeCount(65535);
    out.writeI32(-2);
    out.writeI16(-3);
    out.writeFloat(1.0f);
    out.writeDouble(10.0);
    const std::vector<std::uint8_t> expected = {
        0x00, 0x00,                                      // 0
        0xFE, 0xFF,                                      // 65,534
        0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,              // 65,535
        0xFE, 0xFF, 0xFF, 0xFF,                          // -2
        0xFD, 0xFF,                                      // -3
        0x00, 0x00, 0x80, 0x3F,                          // 1.0f
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0x40,  // 10.0
    };
    EXPECT_EQ(out.bytes(), expected);
    Archive in(out.bytes().data(), out.bytes().size());
    // The first count starts at 1 because 0 is the value expected, so a read that stored nothing
    // would show.
    std::uint32_t a = 1, b = 0, c = 0;
    std::int32_t i32 = 0;
    std::int16_t i16 = 0;
    float f = 0;
    double d = 0;
    // The second argument is the least size of one element. With 0 no room is demanded, so 65,534
    // passes although only 24 bytes follow it.
    EXPECT_TRUE(in.readCount(a, 0));
    EXPECT_TRUE(in.readCount(b, 0));
    EXPECT_TRUE(in.readCount(c, 0));
    EXPECT_TRUE(in.readI32(i32));
    EXPECT_TRUE(in.readI16(i16));
    EXPECT_TRUE(in.readFloat(f));
    EXPECT_TRUE(in.readDouble(d));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 65534u);
    EXPECT_EQ(c, 65535u);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(i16, -3);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(d, 10.0);
    EXPECT_FALSE(in.failed());
    // Past the end: a sticky end of file, zero out.
    std::uint8_t u8 = 7;
    EXPECT_FALSE(in.readU8(u8));
    EXPECT_EQ(u8, 0);
    EXPECT_EQ(in.error(), ArchiveError::EndOfFile);
}

TEST(ArchiveTest, CountsBeyondTheBytesLeftFailBeforeAnythingIsMade) {
    // 65,535 elements of at least 4 bytes in 10 bytes.
    const std::uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 1, 2, 3, 4};
    Archive in(bytes, sizeof bytes);
    std::uint32_t n = 9;
    // After the six-byte count 4 bytes are left, while 65,535 elements of 4 bytes would need
    // 262,140. The count comes back as 0, so a caller that sizes a container by it makes nothing.
    EXPECT_FALSE(in.readCount(n, 4));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(in.error(), ArchiveError::EndOfFile);
    // A string claiming more than is left.
    const std::uint8_t string_bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'};
    // The 32-bit length here is 0x7FFFFFFF, over two thousand million characters, with a single
    // byte after it.
    Archive s(string_bytes, sizeof string_bytes);
    std::string text;
    EXPECT_FALSE(s.readString(text));
    EXPECT_EQ(s.error(), ArchiveError::EndOfFile);
    // The wide-character marker is no string of ours.
    const std::uint8_t wide[] = {0xFF, 0xFE, 0xFF, 0x01, 'a', 0};
    // Taken as a plain 16-bit length, 0xFFFE would be 65,534 and end as EndOfFile. BadFormat shows
    // that the marker is recognised before the length is used.
    Archive w(wide, sizeof wide);
    EXPECT_FALSE(w.readString(text));
    EXPECT_EQ(w.error(), ArchiveError::BadFormat);
}

TEST(ArchiveTest, AClassIsNamedOnceThenTaggedByItsIndex) {
    Archive out;
    out.writeClassTag("CMovieRecord", 1);
    out.writeU8(0xAA);
    out.writeClassTag("CMovieRecord", 1);
    out.writeClassTag("CPreviewRec", 1);
    out.writeClassTag("CMovieRecord", 1);
    out.writeClassTag("CPreviewRec", 1);
    // A new class is written as 0xFFFF, the schema, the name's length in 16 bits (12 here) and the
    // name without a terminator.
    std::vector<std::uint8_t> expected = {0xFF, 0xFF, 0x01, 0x00, 0x0C, 0x00};
    for (char ch : std::string("CMovieRecord")) expected.push_back(static_cast<std::uint8_t>(ch));
    expected.push_back(0xAA);
    expected.insert(expected.end(), {0x01, 0x80});  // class 1 (its first object was 2)
    // CPreviewRec: class 4 (objects 1 class, 2, 3), its object 5.
    expected.insert(expected.end(), {0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00});
    for (char ch : std::string("CPreviewRec")) expected.push_back(static_cast<std::uint8_t>(ch));
    // Classes and objects share one numbering, and a known class is written as 0x8000 plus its
    // index: 0x8001 for CMovieRecord and 0x8004 for CPreviewRec. Numbering the classes alone would
    // give 0x8002 for the second.
    expected.insert(expected.end(), {0x01, 0x80, 0x04, 0x80});
    EXPECT_EQ(out.bytes(), expected);

    Archive in(expected.data(), expected.size());
    std::uint8_t mark = 0;
    // The reader rebuilds the same numbering as it goes, so each tag has to be read, in the order
    // written, for the later indices to match.
    EXPECT_TRUE(in.readClassTag("CMovieRecord", 1));
    EXPECT_TRUE(in.readU8(mark));
    EXPECT_TRUE(in.readClassTag("CMovieRecord", 1));
    EXPECT_TRUE(in.readClassTag("CPreviewRec", 1));
    EXPECT_TRUE(in.readClassTag("CMovieRecord", 1));
    EXPECT_TRUE(in.readClassTag("CPreviewRec", 1));
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(in.bytesLeft(), 0u);
}

TEST(ArchiveTest, ForeignTagsFailAsTheirKind) {
    std::vector<std::uint8_t> movie = {0xFF, 0xFF, 0x01, 0x00, 0x0C, 0x00};
    for (char ch : std::string("CMovieRecord")) movie.push_back(static_cast<std::uint8_t>(ch));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* name;
        std::uint16_t schema;
        ArchiveError error;
    };
    std::vector<std::uint8_t> schema2 = movie;
    // Byte 2 is the low byte of the schema, just after the 0xFFFF mark; the name stays right, so
    // only the schema can be refused.
    schema2[2] = 2;
    // The long name claims 32,767 characters with none following, yet expects BadClass: the length
    // is judged before the missing bytes count. The cut name keeps the six leading bytes and
    // "CMov", a believable length, and so ends as EndOfFile.
    const Case cases[] = {
        {"another class", movie, "CPreviewRec", 1, ArchiveError::BadClass},
        {"another schema", schema2, "CMovieRecord", 1, ArchiveError::BadSchema},
        {"an index never written", {0x01, 0x80}, "CMovieRecord", 1, ArchiveError::BadClass},
        {"a null object", {0x00, 0x00}, "CMovieRecord", 1, ArchiveError::BadClass},
        {"an object reference", {0x02, 0x00}, "CMovieRecord", 1, ArchiveError::BadClass},
        {"a long name", {0xFF, 0xFF, 0x01, 0x00, 0xFF, 0x7F}, "CMovieRecord", 1, ArchiveError::BadClass},
        {"a cut name", prefixOf(movie, 10), "CMovieRecord", 1, ArchiveError::EndOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Archive in(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(in.readClassTag(c.name, c.schema));
        EXPECT_EQ(in.error(), c.error);
    }
}

}  // namespace
