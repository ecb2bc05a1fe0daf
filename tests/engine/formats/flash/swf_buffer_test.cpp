// The SWF bit writer: bits across bytes, two's complement, cut values,
// padding, little-endian words, record headers and deferred blocks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/formats/flash/swf_buffer.h"
#include "swf_test_tools.h"

namespace {

// Each case is one sequence of writes and the bytes it must leave. 5 in three bits and 31 in five
// are 101 and 11111, together BF. -190 in nine bits is 512 - 190 = 322, or 101000010, which padded
// gives A1 00. Words aren't aligned: after three set bits, FFFF makes 19 ones in a row, FF FF E0.
TEST(SwfBufferTest, BitsFillBytesFromTheTopAndPadWithZeros) {
    struct Case {
        const char* name;
        std::function<void(SWF_BUFFER&)> write;
        const char* bytes;
    };
    const std::vector<Case> cases = {
        {"two fields in one byte", [](SWF_BUFFER& b) { b.writeBits(5, 3), b.writeBits(31, 5); }, "BF"},
        {"nine bits across a boundary", [](SWF_BUFFER& b) { b.writeBits(0x1FF, 9), b.flushBits(); }, "FF 80"},
        {"a field spanning three bytes",
         [](SWF_BUFFER& b) { b.writeBits(5, 3), b.writeBits(0x3FF, 10), b.writeBits(1, 3); }, "BF F9"},
        {"-1 in four bits", [](SWF_BUFFER& b) { b.writeBits(-1, 4), b.flushBits(); }, "F0"},
        {"-2 in three bits", [](SWF_BUFFER& b) { b.writeBits(-2, 3), b.flushBits(); }, "C0"},
        {"-190 in nine bits", [](SWF_BUFFER& b) { b.writeBits(-190, 9), b.flushBits(); }, "A1 00"},
        {"a wide value cut to its low bits", [](SWF_BUFFER& b) { b.writeBits(0x1F3, 4), b.flushBits(); }, "30"},
        {"zero bits write nothing", [](SWF_BUFFER& b) { b.writeBits(7, 0), b.writeByte(0xAB); }, "AB"},
        {"flush without a partial byte", [](SWF_BUFFER& b) { b.writeByte(0xAB), b.flushBits(), b.flushBits(); }, "AB"},
        {"a word low byte first", [](SWF_BUFFER& b) { b.writeWord(0x1234); }, "34 12"},
        {"a double word low byte first", [](SWF_BUFFER& b) { b.writeDWord(0x12345678); }, "78 56 34 12"},
        {"a word after three bits", [](SWF_BUFFER& b) { b.writeBits(7, 3), b.writeWord(0xFFFF), b.flushBits(); },
         "FF FF E0"},
    };
    for (const Case& c : cases) {
        // A fresh buffer for each case, so no partial byte carries over.
        SWF_BUFFER buffer;
        c.write(buffer);
        EXPECT_EQ(hexOf(buffer), c.bytes) << c.name;
    }
}

// The second argument is added to the bits of the magnitude, 1 making room for a sign: 255 takes 8
// + 1 = 9, and 16384 takes 15 + 1 = 16.
TEST(SwfBufferTest, BitsNeededAndLargestMagnitude) {
    EXPECT_EQ(swfBitsNeeded(0, 1), 1);
    EXPECT_EQ(swfBitsNeeded(0, 0), 0);
    EXPECT_EQ(swfBitsNeeded(1, 0), 1);
    EXPECT_EQ(swfBitsNeeded(3, 0), 2);
    EXPECT_EQ(swfBitsNeeded(255, 1), 9);
    EXPECT_EQ(swfBitsNeeded(16383, 1), 15);
    EXPECT_EQ(swfBitsNeeded(16384, 1), 16);
    EXPECT_EQ(swfMaxAbs(3, -7, 5, 0), 7u);
    // The smallest 32-bit integer has a magnitude that only an unsigned result can hold. It is
    // written as a difference because 2147483648 itself doesn't fit an int.
    EXPECT_EQ(swfMaxAbs(-2147483647 - 1, 0, 0, 0), 2147483648u);
}

// The header word is the code shifted left by six with the length in the low six bits: code 9
// gives 0x240. The value 63 there marks the long form, followed by the length in four bytes, so 62
// is the longest short body.
TEST(SwfBufferTest, BodiesOf62BytesTakeTheShortHeaderAndOf63TheLong) {
    for (std::size_t length : {0u, 62u, 63u, 300u}) {
        SWF_BUFFER body;
        for (std::size_t i = 0; i < length; ++i) body.writeByte(std::uint32_t(i));
        SWF_BUFFER out;
        out.writeTagHeader(9, body.totalSize(), &body);
        const std::vector<std::uint8_t> bytes = out.viewOutput();
        if (length <= 62) {
            ASSERT_EQ(bytes.size(), 2 + length);
            EXPECT_EQ(hexOf(bytes, 0, 2), hexOf({std::uint8_t(0x40 | length), 0x02})) << length;
        } else {
            ASSERT_EQ(bytes.size(), 6 + length);
            EXPECT_EQ(hexOf(bytes, 0, 6), hexOf({0x7F, 0x02, std::uint8_t(length), std::uint8_t(length >> 8), 0, 0}))
                << length;
        }
        EXPECT_EQ(hexOf(bytes, bytes.size() - length), hexOf(body)) << length;
    }
    // A tag without a body, such as ShowFrame: 1 shifted by six is 0x0040.
    SWF_BUFFER bare;
    bare.writeTagHeader(1, 0, nullptr);
    EXPECT_EQ(hexOf(bare), "40 00");
}

TEST(SwfBufferTest, DeferredBlocksSurviveNestingAndLandAtTheirPlace) {
    // Must outlive all three buffers, which keep a pointer to these bytes and not a copy.
    const std::vector<std::uint8_t> block = {1, 2, 3};
    SWF_BUFFER inner;
    inner.writeByte(0xAA);
    inner.addDeferred(block.data(), block.size());
    inner.writeByte(0xBB);
    EXPECT_EQ(inner.viewBytes().size(), 2u) << "the block is not copied";
    EXPECT_EQ(inner.totalSize(), 5u);
    SWF_BUFFER middle;
    middle.writeTagHeader(21, inner.totalSize(), &inner);
    SWF_BUFFER outer;
    outer.writeByte(0x11);
    outer.append(middle);
    EXPECT_EQ(hexOf(outer), "11 45 05 AA 01 02 03 BB");
    ASSERT_EQ(outer.viewDeferred().size(), 1u);
    // The place counts stored bytes only and shifts at each level: 1 in inner, 3 behind the two
    // header bytes in middle, 4 behind the 0x11 in outer.
    EXPECT_EQ(outer.viewDeferred()[0].position, 4u);
    EXPECT_EQ(outer.viewDeferred()[0].bytes, block.data());
}

}  // namespace
