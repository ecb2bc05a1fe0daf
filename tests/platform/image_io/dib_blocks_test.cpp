// Packed DIBs: the clipboard's 24-bit block byte for byte; every bit count
// read from blocks made here (palettes, masks and padding of random bytes)
// against a reader typed again; short, oversized and unknown blocks refused
// without a byte written.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image_io/dib_blocks.h"
#include "support/random_bytes.h"

namespace {

using image_io::Outcome;

void dibPut32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void dibPut16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A block with a 40-byte header and random bytes after it: palette (or
// masks) and rows, padding included, as the fixed layout places them.
struct DibTestBlock {
    std::vector<std::uint8_t> bytes;
    std::size_t palette_at = 40, rows_at = 0, stride = 0;
};

DibTestBlock dibTestBlock(std::uint32_t width, std::int32_t height, std::uint32_t bits, std::uint32_t colours_used,
                          unsigned seed) {
    DibTestBlock block;
    const std::uint32_t rows = static_cast<std::uint32_t>(height < 0 ? -height : height);
    std::size_t before_rows = 0;
    if (bits <= 8) before_rows = (std::size_t{1} << bits) * 4;
    else if (bits == 24) before_rows = std::size_t{colours_used} * 4;
    else before_rows = 12;
    block.rows_at = 40 + before_rows;
    block.stride = (std::size_t{width} * bits + 31) / 32 * 4;
    block.bytes = randomBytes(block.rows_at + block.stride * rows, seed);
    dibPut32(block.bytes, 0, 40);
    dibPut32(block.bytes, 4, width);
    dibPut32(block.bytes, 8, static_cast<std::uint32_t>(height));
    dibPut16(block.bytes, 12, 1);
    dibPut16(block.bytes, 14, bits);
    dibPut32(block.bytes, 16, bits == 16 || bits == 32 ? 3 : 0);
    for (std::size_t at = 20; at < 32; ++at) block.bytes[at] = 0;
    dibPut32(block.bytes, 32, colours_used);
    dibPut32(block.bytes, 36, 0);
    return block;
}

// The reader typed again: pixel by pixel from the layout above.
std::vector<std::uint8_t> dibReference(const DibTestBlock& block, std::uint32_t width, std::int32_t height,
                                       std::uint32_t bits) {
    const std::uint32_t rows = static_cast<std::uint32_t>(height < 0 ? -height : height);
    std::vector<std::uint8_t> out(std::size_t{width} * rows * 4);
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint32_t memory_row = height < 0 ? y : rows - 1 - y;
        const std::uint8_t* row = block.bytes.data() + block.rows_at + memory_row * block.stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t r, g, b;
            if (bits <= 8) {
                const std::uint32_t bit = x * bits;
                const std::uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                const std::uint8_t* e = block.bytes.data() + block.palette_at + index * 4;
                b = e[0], g = e[1], r = e[2];
            } else if (bits == 16) {
                const std::uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
                r = static_cast<std::uint8_t>(((v >> 10) & 31) * 8);
                g = static_cast<std::uint8_t>(((v >> 5) & 31) * 8);
                b = static_cast<std::uint8_t>((v & 31) * 8);
            } else {
                const std::uint8_t* p = row + x * (bits / 8);
                b = p[0], g = p[1], r = p[2];
            }
            std::uint8_t* o = out.data() + (std::size_t{y} * width + x) * 4;
            o[0] = 255, o[1] = r, o[2] = g, o[3] = b;
        }
    }
    return out;
}

// The clipboard's block of a 3 x 2 box: header, then the bottom row first,
// blue, green, red, three zero bytes after each row; alpha dropped.
TEST(DibBlocksTest, ThreeByTwoBoxGivesTheClipboardBlockByteForByte) {
    const std::vector<std::uint8_t> argb = {0x80, 1,  2,  3,  0x00, 4,  5,  6,  0xFF, 7,  8,  9,
                                            0x10, 10, 11, 12, 0x20, 13, 14, 15, 0x30, 16, 17, 18};
    ASSERT_EQ(image_io::dibBlockSize(3, 2, 24), 40u + 2 * 12);
    std::vector<std::uint8_t> dib(64, 0xEE);
    image_io::WriteArgbAsDib(argb.data(), 3, 2, dib.data());
    const std::vector<std::uint8_t> expected = {
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,  // size, width, height, planes, bits
        0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  // compression, image size, resolutions
        0,  0, 0, 0, 0, 0, 0, 0,                           // colours used, important
        12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0,       // bottom row
        3,  2,  1,  6,  5,  4,  9,  8,  7,  0, 0, 0};      // top row
    EXPECT_EQ(dib, expected);
    // The empty block CreateDibBlock makes has the same header and size.
    const std::vector<std::uint8_t> empty = image_io::CreateDibBlock(3, 2, 24);
    ASSERT_EQ(empty.size(), 64u);
    EXPECT_TRUE(std::equal(empty.begin(), empty.begin() + 40, expected.begin()));
    EXPECT_TRUE(std::all_of(empty.begin() + 40, empty.end(), [](std::uint8_t b) { return b == 0; }));
    // And it reads back to the pixels, alpha 255.
    std::vector<std::uint8_t> back(24);
    ASSERT_TRUE(image_io::ConvertDibToArgb(dib.data(), dib.size(), back.data()).ok());
    for (std::size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], i % 4 ? argb[i] : 255) << i;
}

// Widths that need each padding (an 8-bit row 5 wide has 3 padding bytes, a
// 16-bit one 2), both row orders, every bit count, against the reference.
TEST(DibBlocksTest, EveryBitCountReadsLikeTheReference) {
    EXPECT_EQ(image_io::dibStride(5, 8), 8u);
    EXPECT_EQ(image_io::dibStride(5, 16), 12u);
    unsigned seed = 1;
    for (std::uint32_t bits : {1u, 4u, 8u, 16u, 24u, 32u})
        for (std::uint32_t width : {1u, 3u, 5u, 7u, 13u, 33u})
            for (std::int32_t height : {3, -3, 1})
                for (std::uint32_t colours_used : {0u, 3u}) {
                    SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(width) + " x " +
                                 std::to_string(height) + ", colours used " + std::to_string(colours_used));
                    const DibTestBlock block = dibTestBlock(width, height, bits, colours_used, ++seed);
                    image_io::DibShape shape;
                    ASSERT_TRUE(image_io::MeasureDib(block.bytes.data(), block.bytes.size(), &shape).ok());
                    EXPECT_EQ(shape.width, width);
                    EXPECT_EQ(shape.height, static_cast<std::uint32_t>(height < 0 ? -height : height));
                    EXPECT_EQ(shape.top_down, height < 0);
                    std::vector<std::uint8_t> out(std::size_t{width} * shape.height * 4, 0xEE);
                    ASSERT_TRUE(image_io::ConvertDibToArgb(block.bytes.data(), block.bytes.size(), out.data()).ok());
                    EXPECT_EQ(out, dibReference(block, width, height, bits));
                    // One byte less and the last row is not all there.
                    std::vector<std::uint8_t> untouched(out.size(), 0xEE);
                    const image_io::Result short_one =
                        image_io::ConvertDibToArgb(block.bytes.data(), block.bytes.size() - 1, untouched.data());
                    EXPECT_EQ(short_one.outcome, Outcome::Damaged);
                    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](std::uint8_t b) { return b == 0xEE; }));
                }
}

// Blue 10, green 20, red 30 read as 255, 30, 20, 10 at 32 bits as at 24; a
// top-down block reads right side up.
TEST(DibBlocksTest, ChannelOrderAndTopDownRows) {
    for (std::uint32_t bits : {24u, 32u}) {
        DibTestBlock block = dibTestBlock(1, 1, bits, 0, 7);
        std::copy_n(std::vector<std::uint8_t>{10, 20, 30}.begin(), 3, block.bytes.begin() + block.rows_at);
        std::vector<std::uint8_t> out(4);
        ASSERT_TRUE(image_io::ConvertDibToArgb(block.bytes.data(), block.bytes.size(), out.data()).ok());
        EXPECT_EQ(out, (std::vector<std::uint8_t>{255, 30, 20, 10})) << bits;
    }
    // Two rows, the first in memory red, the second blue: top-down shows red
    // on top, bottom-up blue.
    for (std::int32_t height : {2, -2}) {
        DibTestBlock block = dibTestBlock(1, height, 24, 0, 9);
        std::uint8_t* rows = block.bytes.data() + block.rows_at;
        rows[0] = 0, rows[1] = 0, rows[2] = 255;
        rows[4] = 255, rows[5] = 0, rows[6] = 0;
        std::vector<std::uint8_t> out(8);
        ASSERT_TRUE(image_io::ConvertDibToArgb(block.bytes.data(), block.bytes.size(), out.data()).ok());
        const std::uint8_t top_red = height < 0 ? 255 : 0;
        EXPECT_EQ(out[1], top_red) << height;
        EXPECT_EQ(out[3], 255 - top_red) << height;
    }
}

// Refusals, nothing written: every length short of the 3 x 2 block; sides
// and pixel counts beyond the limits (checked on the header alone); a
// colours-used count that puts the rows past the end; what is not a plain
// uncompressed DIB.
TEST(DibBlocksTest, ShortOversizedAndUnknownBlocksAreRefused) {
    const DibTestBlock good = dibTestBlock(3, 2, 24, 0, 3);
    ASSERT_EQ(good.bytes.size(), 64u);
    std::vector<std::uint8_t> out(24, 0xEE);
    for (std::size_t n = 0; n < good.bytes.size(); ++n)
        EXPECT_EQ(image_io::ConvertDibToArgb(good.bytes.data(), n, out.data()).outcome, Outcome::Damaged) << n;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xEE; }));

    struct Case {
        const char* name;
        std::int64_t width, height;
        std::uint32_t bits, compression, colours_used, header;
        Outcome expected;
    } cases[] = {
        {"side above 65,535", 65536, 1, 24, 0, 0, 40, Outcome::TooLarge},
        {"top-down side above 65,535", 1, -65536, 24, 0, 0, 40, Outcome::TooLarge},
        {"more than 2^28 pixels", 16385, 16385, 24, 0, 0, 40, Outcome::TooLarge},
        {"smallest height", 1, INT32_MIN, 24, 0, 0, 40, Outcome::TooLarge},
        {"negative width", -3, 2, 24, 0, 0, 40, Outcome::Damaged},
        {"no pixels", 0, 2, 24, 0, 0, 40, Outcome::Damaged},
        {"colours used past the end", 3, 2, 24, 0, 0x40000000, 40, Outcome::Damaged},
        {"2 bits", 3, 2, 2, 0, 0, 40, Outcome::NotImage},
        {"run-length rows", 3, 2, 8, 1, 0, 40, Outcome::NotImage},
        {"version 5 header", 3, 2, 24, 0, 0, 124, Outcome::NotImage},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> block(4096, 0);
        dibPut32(block, 0, c.header);
        dibPut32(block, 4, static_cast<std::uint32_t>(c.width));
        dibPut32(block, 8, static_cast<std::uint32_t>(c.height));
        dibPut16(block, 14, c.bits);
        dibPut32(block, 16, c.compression);
        dibPut32(block, 32, c.colours_used);
        std::vector<std::uint8_t> sink(16, 0xEE);
        const image_io::Result result = image_io::ConvertDibToArgb(block.data(), block.size(), sink.data());
        EXPECT_EQ(result.outcome, c.expected) << c.name;
        EXPECT_FALSE(result.reason.empty()) << c.name;
        EXPECT_TRUE(std::all_of(sink.begin(), sink.end(), [](std::uint8_t b) { return b == 0xEE; })) << c.name;
    }
}

// The header's colour count, palette size and first row, for both header
// sizes; the blocks CreateDibBlock makes for each bit count asked.
TEST(DibBlocksTest, ColourCountsPaletteSizesAndNewBlocks) {
    struct Case {
        std::uint32_t header, bits, colours_used;
        std::int16_t colours;
        std::uint32_t palette;
    } cases[] = {
        {40, 1, 0, 2, 8},    {40, 4, 0, 16, 64},  {40, 8, 0, 256, 1024}, {40, 24, 0, 0, 0},
        {40, 16, 0, 0, 0},   {40, 24, 5, 5, 20},  {40, 8, 17, 17, 68},   {12, 1, 0, 2, 6},
        {12, 8, 0, 256, 768}, {12, 24, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> block(2048, 0);
        dibPut32(block, 0, c.header);
        if (c.header == 40) {
            dibPut16(block, 14, c.bits);
            dibPut32(block, 32, c.colours_used);
        } else {
            dibPut16(block, 10, c.bits);
        }
        EXPECT_EQ(image_io::DibNumColors(block.data(), block.size()), c.colours) << c.header << "/" << c.bits;
        EXPECT_EQ(image_io::DibPaletteSize(block.data(), block.size()), c.palette) << c.header << "/" << c.bits;
        EXPECT_EQ(image_io::DibBits(block.data(), block.size()), block.data() + c.header + c.palette);
    }
    std::vector<std::uint8_t> tiny = {40, 0, 0, 0, 3, 0};
    EXPECT_EQ(image_io::DibNumColors(tiny.data(), tiny.size()), 0);
    EXPECT_EQ(image_io::DibBits(tiny.data(), tiny.size()), nullptr);

    struct Made {
        std::int32_t width, height, bits;
        std::uint32_t made_bits;
        std::size_t size;
    } made[] = {
        {5, 2, 8, 8, 40 + 1024 + 2 * 8}, {5, 2, 2, 4, 40 + 64 + 2 * 4}, {5, 2, 1, 1, 40 + 8 + 2 * 4},
        {5, 2, 16, 24, 40 + 2 * 16},     {0, 2, 24, 0, 0},              {3, -1, 24, 0, 0},
    };
    for (const Made& m : made) {
        const std::vector<std::uint8_t> block = image_io::CreateDibBlock(m.width, m.height, m.bits);
        ASSERT_EQ(block.size(), m.size) << m.bits;
        if (block.empty()) continue;
        EXPECT_EQ(block[14], m.made_bits);
        EXPECT_EQ(image_io::DibBits(block.data(), block.size()) - block.data(),
                  static_cast<std::ptrdiff_t>(m.size - image_io::dibStride(5, m.made_bits) * 2));
    }
}

}  // namespace
