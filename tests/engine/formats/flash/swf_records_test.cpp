// The SWF structures and shape records against bytes typed here from the
// published field layouts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/flash/swf_records.h"
#include "swf_test_tools.h"

namespace {

// with_alpha is set so that the colour writes four bytes; the RGBA case below expects 01 02 03 04.
SWF_COLOR rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    SWF_COLOR c;
    c.red = r, c.green = g, c.blue = b, c.alpha = a, c.with_alpha = TRUE;
    return c;
}

// Bit fields may end inside a byte, so flushBits closes the last one before the bytes are read.
// The first RECT takes 5 + 4 * 12 = 53 bits and comes out as seven bytes with three zero bits at
// the end.
template <class T>
std::string bytesOf(const T& structure) {
    SWF_BUFFER out;
    structure.write(out);
    out.flushBits();
    return hexOf(out);
}

TEST(SwfRecordsTest, StructuresWriteTheirFieldsBitForBit) {
    const std::int32_t multiply[4] = {255, 255, 255, 255};
    // -190 needs nine bits with its sign, the same as a multiply term of 255, so this row alone
    // does not show which terms set the width. add_small does: its 1 would fit in two bits, yet
    // nine are expected.
    const std::int32_t add[4] = {10, -20, 0, -190};
    const std::int32_t add_small[4] = {1, 0, 0, 0};
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;
    };
    // RECT takes its corners as x, y, x, y but writes both x values before both y values. Edge
    // records store their width less two: the general edge (3, -4) is 1, 1, 0010 for four bits, 1
    // for general, 0011, 1100 and a padding bit, which gives CA 78.
    const std::vector<Case> cases = {
        // Nbits 12 (2000 needs 11 bits and a sign).
        {"RECT (0, 0)-(2000, 1000)", bytesOf(SWF_RECT(0, 0, 2000, 1000)), "60 00 3E 80 00 1F 40"},
        {"RECT with negative corners", bytesOf(SWF_RECT(-300, -20, 5000, 700)), "77 DA 89 C4 7F D8 15 E0"},
        // No scale, no rotation, NTranslateBits 1 and two zero bits.
        {"MATRIX of zero translation", bytesOf(SWF_MATRIX(FALSE, 0, 0, FALSE, 0, 0, 0, 0)), "02 00"},
        {"MATRIX with scale 20.0 and a translation",
         bytesOf(SWF_MATRIX(TRUE, 0x140000, 0x140000, FALSE, 0, 0, -1000, -500)), "D9 40 00 05 00 00 0B 83 18 30"},
        {"MATRIX with rotation", bytesOf(SWF_MATRIX(FALSE, 0, 0, TRUE, 65536, -65536, 0, 0)),
         "64 80 00 60 00 01 00"},
        // Nbits 9 from the multiply terms 255, which are not written.
        {"CXFORMWITHALPHA of add terms only", bytesOf(SWF_CXFORM(TRUE, FALSE, multiply, add)), "A4 15 EC 00 50 80"},
        {"CXFORMWITHALPHA sized by its multiply terms", bytesOf(SWF_CXFORM(TRUE, FALSE, multiply, add_small)),
         "A4 02 00 00 00 00"},
        {"RGBA", bytesOf(rgba(1, 2, 3, 4)), "01 02 03 04"},
        {"solid fill", bytesOf(SWF_SOLID_FILL(rgba(255, 0, 16, 128))), "00 FF 00 10 80"},
        {"clipped bitmap fill",
         bytesOf(SWF_BITMAP_FILL(FALSE, 7, std::make_unique<SWF_MATRIX>(FALSE, 0, 0, FALSE, 0, 0, 0, 0))),
         "41 07 00 02 00"},
        {"repeating bitmap fill",
         bytesOf(SWF_BITMAP_FILL(TRUE, 65535, std::make_unique<SWF_MATRIX>(FALSE, 0, 0, FALSE, 0, 0, 0, 0))),
         "40 FF FF 02 00"},
        {"line style", bytesOf(SWF_LINE_STYLE{40, rgba(9, 8, 7, 6)}), "28 00 09 08 07 06"},
        {"vertical edge", bytesOf(SWF_STRAIGHT_EDGE(0, 1000)), "E5 7D 00"},
        {"horizontal edge", bytesOf(SWF_STRAIGHT_EDGE(-2000, 0)), "E8 83 00"},
        {"general edge", bytesOf(SWF_STRAIGHT_EDGE(3, -4)), "CA 78"},
        {"curved edge", bytesOf(SWF_CURVED_EDGE(10, 20, -5, 7)), "90 A5 3B 1C"},
        {"end record", bytesOf(SWF_END_SHAPE()), "00"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.name;
}

TEST(SwfRecordsTest, StyleChangesCarryTheirMoveAndIndicesInTheShapesWidths) {
    struct Case {
        const char* name;
        // Each case writes into the caller's buffer because the end record has to continue in the
        // middle of the byte where the style change stopped.
        std::function<void(SWF_BUFFER&)> write;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // 000101, MoveBits 1, (0, 0), fill style 1 in one bit; then the end.
        {"with move", [](SWF_BUFFER& out) {
             // The line index is 0, so its flag stays clear and no index is written; that is why
             // no line width is set here.
             SWF_STYLE_CHANGE change(TRUE, 0, 0, 0, 1, 0);
             change.setFillBits(1);
             change.write(out);
             SWF_END_SHAPE().write(out);
         }, "14 24 00"},
        // 001100, fill style 2 in two bits, line style 1 in one bit.
        {"without move", [](SWF_BUFFER& out) {
             SWF_STYLE_CHANGE change(FALSE, 0, 0, 0, 2, 1);
             change.setFillBits(2);
             change.setLineBits(1);
             change.write(out);
             SWF_END_SHAPE().write(out);
         }, "32 80"},
    };
    for (const Case& c : cases) {
        SWF_BUFFER out;
        c.write(out);
        EXPECT_EQ(hexOf(out), c.expected) << c.name;
    }
}

TEST(SwfRecordsTest, StyleArraysCountInOneByteBelow255) {
    // The counts lie on both sides of the limit. 254 is written as FE, while 255 already needs the
    // long form FF FF 00, because a first byte of FF announces a 16-bit count; 300 gives FF 2C 01.
    for (std::int32_t count : {0, 1, 254, 255, 300}) {
        SWF_FILL_STYLE_ARRAY fills;
        // add returns the place of the new style counted from 1, which is the index a style change
        // uses; index 0 stands for no style.
        for (std::int32_t i = 0; i < count; ++i)
            EXPECT_EQ(fills.add(std::make_unique<SWF_SOLID_FILL>(rgba(1, 2, 3, 4))), i + 1);
        SWF_BUFFER out;
        fills.write(out);
        const std::vector<std::uint8_t> bytes = out.viewOutput();
        const std::size_t head = count < 255 ? 1 : 3;
        // A solid fill takes five bytes, its type and four of colour. The check is an ASSERT
        // because the lines after it index into the bytes.
        ASSERT_EQ(bytes.size(), head + 5 * std::size_t(count)) << count;
        if (count < 255) EXPECT_EQ(bytes[0], count);
        else EXPECT_EQ(hexOf(bytes, 0, 3), hexOf({0xFF, std::uint8_t(count), std::uint8_t(count >> 8)}));
        if (count) EXPECT_EQ(hexOf(bytes, head, head + 5), "00 01 02 03 04");
        SWF_LINE_STYLE_ARRAY lines;
        for (std::int32_t i = 0; i < count; ++i) lines.add(SWF_LINE_STYLE{20, rgba(5, 6, 7, 8)});
        SWF_BUFFER line_out;
        lines.write(line_out);
        // A line style takes six bytes, two of width and four of colour, after the same short or
        // long count.
        EXPECT_EQ(line_out.totalSize(), head + 6 * std::size_t(count)) << count;
    }
}

TEST(SwfRecordsTest, ShapeWithStyleSizesItsIndicesFromTheStyleCounts) {
    struct Case {
        std::int32_t fills;
        std::int32_t lines;
        std::int32_t fill_bits;
        std::int32_t line_bits;
    };
    // Indices run from 1 to the count, so the width must hold the count itself: 3 fills need two
    // bits, 1 needs one, and 0 needs none.
    for (const Case& c : std::vector<Case>{{0, 0, 0, 0}, {1, 1, 1, 1}, {3, 0, 2, 0}, {2, 3, 2, 2}}) {
        auto fills = std::make_unique<SWF_FILL_STYLE_ARRAY>();
        for (std::int32_t i = 0; i < c.fills; ++i) fills->add(std::make_unique<SWF_SOLID_FILL>(rgba(1, 2, 3, 4)));
        auto lines = std::make_unique<SWF_LINE_STYLE_ARRAY>();
        for (std::int32_t i = 0; i < c.lines; ++i) lines->add(SWF_LINE_STYLE{20, rgba(5, 6, 7, 8)});
        // The arrays are moved into the shape, so the styles have to be added before this line.
        // The widths can be read at once, before a record is added.
        SWF_SHAPE shape(std::move(fills), std::move(lines));
        EXPECT_EQ(shape.viewFillBits(), c.fill_bits);
        EXPECT_EQ(shape.viewLineBits(), c.line_bits);
        shape.addRecord(std::make_unique<SWF_STYLE_CHANGE>(TRUE, 0, 0, 0, c.fills, c.lines));
        shape.addRecord(std::make_unique<SWF_END_SHAPE>());
        SWF_BUFFER out;
        shape.write(out);
        const std::vector<std::uint8_t> bytes = out.viewOutput();
        // Offset of the byte that follows both style arrays, each with a one-byte count. For 2
        // fills and 3 lines it is 1 + 10 + 1 + 18 = 30.
        const std::size_t styles = 1 + 5 * std::size_t(c.fills) + 1 + 6 * std::size_t(c.lines);
        ASSERT_GT(bytes.size(), styles);
        // The fill width sits in the high four bits and the line width in the low four, so 3 fills
        // and no lines give 0x20.
        EXPECT_EQ(bytes[styles], (c.fill_bits << 4) | c.line_bits);
    }
    // No styles: counts 0 and 0, widths 0 and 0, a move of (0, 0), the end.
    SWF_SHAPE bare(std::make_unique<SWF_FILL_STYLE_ARRAY>(), std::make_unique<SWF_LINE_STYLE_ARRAY>());
    // Zero indices leave their flags clear and only the move flag is set: 000001, then 00001 for
    // MoveBits, two zero bits and the six of the end, which fill 04 20 00.
    bare.addRecord(std::make_unique<SWF_STYLE_CHANGE>(TRUE, 0, 0, 0, 0, 0));
    bare.addRecord(std::make_unique<SWF_END_SHAPE>());
    SWF_BUFFER out;
    bare.write(out);
    EXPECT_EQ(hexOf(out), "00 00 00 04 20 00");
}

// The four-bit width field reaches 15 + 2 = 17 signed bits, so one record spans -65536 to 65535.
// An edge of 200,000 is more than three times that and needs four records.
TEST(SwfRecordsTest, LongEdgesAreSplitIntoEdgesThatFitAndEmptyOnesLeftOut) {
    struct Case {
        const char* name;
        bool curved;
        // A straight edge uses a and b only. A curve has its control delta in a and b, and in c
        // and d the anchor delta measured from the control point.
        std::int32_t a, b, c, d;
        std::size_t records;
    };
    const std::vector<Case> cases = {
        {"a zero-length straight edge", false, 0, 0, 0, 0, 0},
        {"a zero-length curve", true, 0, 0, 0, 0, 0},
        {"the longest edge that fits", false, 65535, -65535, 0, 0, 1},
        {"80,000 twips", false, 80000, 0, 0, 0, 2},
        {"a 4,000-pixel diagonal", false, 80000, -80000, 0, 0, 2},
        {"200,000 twips", false, 0, -200000, 0, 0, 4},
        {"a curve that fits", true, 1000, 2000, 3000, -4000, 1},
        {"a long curve", true, 70000, 0, 70000, 10, 2},
    };
    for (const Case& c : cases) {
        SWF_SHAPE shape(std::make_unique<SWF_FILL_STYLE_ARRAY>(), std::make_unique<SWF_LINE_STYLE_ARRAY>());
        if (c.curved) swfAddCurvedEdge(shape, c.a, c.b, c.c, c.d);
        else swfAddStraightEdge(shape, c.a, c.b);
        EXPECT_EQ(shape.viewRecordCount(), c.records) << c.name;
        // Every record fits: decoded back, the deltas add up to the edge.
        SWF_BUFFER out;
        shape.write(out);
        const std::vector<std::uint8_t> bytes = out.viewOutput();
        std::size_t bit = 16;  // after the two empty style counts
        // Takes the next n bits, highest first, and moves the shared position on, so the calls
        // must follow the order of the fields.
        auto read = [&](int n, bool sign) {
            std::int64_t v = 0;
            for (int i = 0; i < n; ++i, ++bit) v = (v << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
            // A set top bit means a negative value: 1100 in four bits reads as 12, and 12 - 16 =
            // -4. The test of n keeps the shift from going negative.
            if (sign && n > 0 && (v >> (n - 1))) v -= std::int64_t(1) << n;
            return v;
        };
        read(8, false);  // NumFillBits, NumLineBits
        std::int64_t x = 0, y = 0;
        for (std::size_t r = 0; r < c.records; ++r) {
            // An edge record starts with 1; a style change or the end would start with 0. The
            // shape was given no end record, so the loop is bounded by the expected count.
            ASSERT_EQ(read(1, false), 1) << c.name;
            const bool straight = read(1, false) == 1;
            const int n = int(read(4, false)) + 2;
            if (straight) {
                // A set first flag means both deltas follow, x before y. Otherwise a second flag
                // tells a vertical edge (1) from a horizontal one (0), and a single delta follows.
                if (read(1, false)) x += read(n, true), y += read(n, true);
                else if (read(1, false)) y += read(n, true);
                else x += read(n, true);
            } else {
                // The control delta and the anchor delta each start from the point before, so the
                // curve's end is the sum of both pairs.
                for (int k = 0; k < 2; ++k) x += read(n, true), y += read(n, true);
            }
        }
        EXPECT_EQ(x, c.curved ? std::int64_t(c.a) + c.c : c.a) << c.name;
        EXPECT_EQ(y, c.curved ? std::int64_t(c.b) + c.d : c.b) << c.name;
    }
}

}  // namespace
