// The byte-order helpers on bytes with the high bit set (where a char that is
// signed would spread its sign into the value) and at every width.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/foundation/core/byte_order.h"

namespace {

TEST(ByteOrder, FieldsAreLittleEndianWhateverThePointerType) {
    const unsigned char bytes[8] = {0x80, 0xFF, 0x01, 0xFE, 0x7F, 0x00, 0x90, 0xA5};
    char as_char[8];
    std::memcpy(as_char, bytes, sizeof bytes);
    EXPECT_EQ(getU16(bytes), 0xFF80u);
    EXPECT_EQ(getU16(as_char), 0xFF80u);
    EXPECT_EQ(getI16(as_char), -128);
    EXPECT_EQ(getU32(as_char), 0xFE01FF80u);
    EXPECT_EQ(getI32(as_char), static_cast<std::int32_t>(0xFE01FF80u));
    EXPECT_EQ(getU64(as_char), 0xA590007FFE01FF80ull);
    EXPECT_EQ(getI64(bytes), static_cast<std::int64_t>(0xA590007FFE01FF80ull));

    unsigned char out[8] = {};
    putU64(out, 0xA590007FFE01FF80ull);
    EXPECT_EQ(std::memcmp(out, bytes, 8), 0);
    char text[6] = {};
    putU32(text, -2);
    putU16(text + 4, -32768);
    const unsigned char expected[6] = {0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x80};
    EXPECT_EQ(std::memcmp(text, expected, 6), 0);
    EXPECT_EQ(getI32(text), -2);
    EXPECT_EQ(getI16(text + 4), -32768);
}

}  // namespace
