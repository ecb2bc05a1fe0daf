// Text info records byte by byte, their grouping by key and the expansion
// of groups back into one record per list position.
#include "engine/text/text_info_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/model/picture/op_list_records.h"
#include "support/engine_test.h"

namespace {

using L = TEXTINFO_LAYOUT;

class TextInfoListTest : public EngineTest {};

// The length comes from the record itself, so the pointer must lead to a complete record whose
// text length is already filled in.
std::vector<std::uint8_t> bytesOf(const std::uint8_t* record) {
    return {record, record + TEXTINFO_LIST::recordSize(record)};
}

TEST_F(TextInfoListTest, RecordBytesFieldByField) {
    std::uint8_t* r = nullptr;
    // The owner has four different bytes, so a wrong byte order shows, and neighbouring number
    // fields hold different values, so a swap shows. The record comes back through the last
    // argument and is the caller's to free with delete[].
    TEXTINFO_LIST::createATextInfo(0x01020304, "Arial", 2, 36, -15, 4, 3, -2, 1, 1, 1, 0, "Title", &r);
    ASSERT_NE(r, nullptr);
    // A record takes 104 bytes plus its text: 100 up to the start of the text, the text itself and
    // four bytes behind it. "Title" makes 104 + 5 = 109.
    ASSERT_EQ(TEXTINFO_LIST::recordSize(r), 109u);
    // Written again by hand, little-endian.
    std::vector<std::uint8_t> want(109, 0);
    auto put = [&](std::size_t at, std::int32_t v) {
        // The value is made unsigned before shifting, so negative numbers split into plain bytes.
        // -15 becomes F1 FF FF FF, lowest byte first.
        for (int i = 0; i < 4; ++i) want[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    };
    put(0, 0x01020304);
    std::memcpy(&want[4], "Arial", 5);
    put(68, 2);
    put(72, 36);
    put(76, -15);
    put(80, 4);
    put(84, 3);
    put(88, -2);
    want[92] = 1;
    want[93] = 1;
    want[94] = 1;
    want[95] = 0;
    // The length counts the five letters without the terminating NUL. The text begins right behind
    // this field, at byte 100.
    put(96, 5);
    std::memcpy(&want[100], "Title", 5);
    EXPECT_EQ(bytesOf(r), want);

    // The model's record reads the same layout with the same meanings.
    const TEXT_RECORD read = TEXT_RECORD::read(r);
    EXPECT_EQ(read.owner, 0x01020304);
    EXPECT_EQ(read.face_name, "Arial");
    EXPECT_EQ(read.style, 2);
    EXPECT_EQ(read.alignment, 4);
    EXPECT_EQ(read.letter_spacing, 3);
    EXPECT_EQ(read.line_spacing, -2);
    EXPECT_EQ(read.fit, 1);
    EXPECT_EQ(read.vertical, 1);
    EXPECT_EQ(read.text, "Title");
    // Packing the record just read must give the same 109 bytes, so reading and writing agree on
    // the padding as well as on the fields.
    EXPECT_EQ(read.packed(), want);
    delete[] r;

    struct Case {
        const char* face;
        const char* text;
        std::size_t size;
        std::size_t face_kept;
    };
    // The two long names test the cut at 63 characters. The one of exactly 64 is the edge: it
    // would fill the field and leave no room for its NUL.
    const std::string long_face(70, 'F');
    const std::string face_64(64, 'G');
    for (const Case& c : {Case{"Arial", "", 104, 5}, Case{"Arial", nullptr, 104, 5},
                          Case{long_face.c_str(), "x", 105, 63}, Case{face_64.c_str(), "x", 105, 63},
                          Case{nullptr, "ab", 106, 0}}) {
        SCOPED_TRACE(std::string(c.face ? c.face : "(null)") + " / " + (c.text ? c.text : "(null)"));
        // A null face is stored as an empty name and a null text as an empty text, so both short
        // records come to the bare 104 bytes.
        TEXTINFO_LIST::createATextInfo(1, c.face, 0, 10, 0, 0, 0, 0, 1, 0, 0, 0, c.text, &r);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(TEXTINFO_LIST::recordSize(r), c.size);
        EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(r + L::FACE_NAME_OFFSET)), c.face_kept);
        // The field begins at byte 4, so byte 67 is its last. It must be zero even when the name
        // was cut.
        EXPECT_EQ(r[67], 0) << "the face name ends within its 64 bytes";
        // Four bytes end the record and the first of them is the NUL. For "x" the size is 105 and
        // the NUL stands at 101, right behind the letter at 100.
        EXPECT_EQ(r[c.size - 4], 0) << "the text's terminating NUL";
        delete[] r;
    }
    EXPECT_NO_FAILURE();
}

// A list over (text, size, face) rows; the rest of the fields fixed.
struct Row {
    const char* text;
    std::int32_t size;
    const char* face;
    std::int32_t angle;
};

void fill(TEXTINFO_LIST& list, const std::vector<Row>& rows) {
    // Each row gets its own owner number, so no two records of a list are equal in every byte,
    // even where text, face, size and angle agree.
    std::int32_t owner = 100;
    for (const Row& row : rows)
        list.addATextInfo(owner++, row.face, 0, row.size, row.angle, 1, 0, 0, 1, 0, 0, 0, row.text);
}

// Size is not part of the key: "Hello" at 20 and at 30 falls into one group. Text, face and angle
// are, so "A" in Times and "A" at 90 degrees stand apart from the plain "A".
TEST_F(TextInfoListTest, GroupsByKeyAndExpandsInListOrder) {
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::int32_t distinct;
        // Groups come in the order their key first appears in the list, and the positions inside a
        // group rise. In the interleaved case "A" gives {0, 2} and "B" gives {1, 5}.
        std::vector<std::vector<std::int32_t>> positions;  // per group
        // Tells whether the members of a group are equal in full, not just in their key. A group
        // of one has 1; a group of several has 0 here, since its owners or sizes differ.
        std::vector<std::uint8_t> identical;
    };
    const std::vector<Case> cases = {
        {"two lenses, one text, two sizes",
         {{"Hello", 20, "Arial", 0}, {"Hello", 30, "Arial", 0}},
         1,
         {{0, 1}},
         {0}},
        {"empty list", {}, 0, {}, {}},
        {"texts interleaved, the key's face and angle count",
         {{"A", 10, "Arial", 0}, {"B", 10, "Arial", 0}, {"A", 10, "Arial", 0}, {"A", 10, "Times", 0},
          {"A", 10, "Arial", 90}, {"B", 10, "Arial", 0}},
         4,
         {{0, 2}, {1, 5}, {3}, {4}},
         {0, 0, 1, 1}},  // the owners differ
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEXTINFO_LIST list;
        fill(list, c.rows);
        std::int32_t distinct = -1;
        list.countDistinct(&distinct);
        EXPECT_EQ(distinct, c.distinct);
        std::vector<TEXT_GROUP> groups(c.positions.size());
        std::vector<TEXT_GROUP*> pointers;
        // The pointers lead into the vector of groups, so that vector gets its final size first
        // and must not grow while they are in use.
        for (TEXT_GROUP& g : groups) pointers.push_back(&g);
        list.groupInto(pointers.data(), pointers.size());
        ASSERT_NO_FAILURE();
        for (std::size_t g = 0; g < groups.size(); ++g) {
            SCOPED_TRACE("group " + std::to_string(g));
            EXPECT_EQ(std::vector<std::int32_t>(groups[g].positions, groups[g].positions + groups[g].count),
                      c.positions[g]);
            EXPECT_EQ(groups[g].identical, c.identical[g]);
            EXPECT_EQ(bytesOf(groups[g].record), bytesOf(list.viewRecordAt(c.positions[g][0])))
                << "a copy of the group's first record";
        }
        // Expanded: one record per list position, in list order, each its
        // group's record (an edit of the group reaches every member).
        std::size_t need = 0;
        for (std::size_t p = 0; p < c.rows.size(); ++p) {
            for (std::size_t g = 0; g < groups.size(); ++g)
                for (std::int32_t q : c.positions[g])
                    if (q == static_cast<std::int32_t>(p)) need += TEXTINFO_LIST::recordSize(groups[g].record);
        }
        // Eight marker bytes follow the space that is reported as available. The first of them is
        // read at the end to catch a write past the limit.
        std::vector<std::uint8_t> buffer(need + 8, 0xEE);
        list.expandGroups(static_cast<std::int32_t>(groups.size()), pointers.data(), buffer.data(), need);
        ASSERT_NO_FAILURE();
        std::size_t at = 0, records = 0;
        // Records differ in length and lie back to back, so the start of the next one is known
        // just from the size of the one before.
        for (std::size_t p = 0; p < c.rows.size(); ++p, ++records) {
            const std::uint8_t* r = buffer.data() + at;
            EXPECT_EQ(TEXT_RECORD::read(r).text, c.rows[p].text);
            at += TEXTINFO_LIST::recordSize(r);
        }
        EXPECT_EQ(records, c.rows.size());
        EXPECT_EQ(at, need);
        EXPECT_EQ(buffer[need], 0xEE) << "nothing written past the records";
    }
}

TEST_F(TextInfoListTest, ShortArraysAndBuffersAreRefusedUnwritten) {
    TEXTINFO_LIST list;
    // The two "One" rows differ in size alone and share a group, which gives the groups {0, 2} and
    // {1}.
    fill(list, {{"One", 10, "Arial", 0}, {"Two", 10, "Arial", 0}, {"One", 12, "Arial", 0}});
    // One group where two are needed.
    TEXT_GROUP only;
    TEXT_GROUP* one[] = {&only};
    list.groupInto(one, 1);
    EXPECT_EQ(takeCode(), TEXTINFO_SPACE_TOO_SMALL);
    EXPECT_EQ(only.record, nullptr);
    // The refusal comes before the first group is filled, so a caller never has to clean up half a
    // grouping.
    EXPECT_EQ(only.count, 0);

    TEXT_GROUP a, b;
    TEXT_GROUP* two[] = {&a, &b};
    list.groupInto(two, 2);
    ASSERT_NO_FAILURE();
    // The edited group record (a longer text) reaches both of its members.
    delete[] a.record;
    TEXTINFO_LIST::createATextInfo(7, "Arial", 0, 10, 0, 1, 0, 0, 1, 0, 0, 1, "Eleven!", &a.record);
    // "Eleven!" needs 104 + 7 = 111 bytes and is written twice, "Two" needs 107, so 329 in total.
    // One byte less must be refused.
    const std::size_t need = 2 * (104 + 7) + (104 + 3);
    std::vector<std::uint8_t> buffer(need, 0xEE);
    list.expandGroups(2, two, buffer.data(), need - 1);
    EXPECT_EQ(takeCode(), TEXTINFO_SPACE_TOO_SMALL);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(need, 0xEE)) << "nothing written";
    list.expandGroups(2, two, buffer.data(), need);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(TEXT_RECORD::read(buffer.data()).text, "Eleven!");
    // List order puts "Two" between the two members of the first group: the records start at 0, at
    // 111 and at 111 + 107 = 218.
    EXPECT_EQ(TEXT_RECORD::read(buffer.data() + 111).text, "Two");
    EXPECT_EQ(TEXT_RECORD::read(buffer.data() + 218).text, "Eleven!");

    // Positions that do not cover 0..n-1 once each.
    b.positions[0] = 0;
    list.expandGroups(2, two, buffer.data(), need);
    EXPECT_NE(takeCode(), 0);
}

}  // namespace
