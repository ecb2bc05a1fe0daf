// The row writers of the common pairs (shuffled in blocks) against the
// pair's pixel-by-pixel writer: every length around the block sizes, from
// an odd start, opaque and translucent pixels, and no byte written past the
// row.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/formats/raster/layout_writers.h"
#include "engine/pixels/color/pix_types.h"

namespace {

struct LayoutRowCase {
    Otype type;
    Otype layout;
    std::uint32_t store_bytes, file_bytes;
};

TEST(LayoutRowWriters, EveryLengthWritesWhatThePixelWriterWrites) {
    const LayoutRowCase cases[] = {
        {RGBA8, FILE_BGR24, 4, 3}, {RGBA8, FILE_RGB24, 4, 3}, {RGBA8, FILE_RGBA32, 4, 4}, {GRAYA8, FILE_GRAY8, 2, 1}};
    std::mt19937 random(12);
    for (const LayoutRowCase& c : cases) {
        const FileConvertFn writer = layoutWriterFor(c.type, c.layout);
        ASSERT_NE(writer, nullptr);
        for (const bool opaque : {true, false}) {
            for (std::uint32_t count : {0u, 1u, 2u, 5u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 128u, 200u}) {
                SCOPED_TRACE(testing::Message() << int(c.layout) << " opaque " << opaque << " count " << count);
                // Premultiplied store pixels from byte 1 of the buffer.
                std::vector<std::uint8_t> from(1 + std::size_t{count} * c.store_bytes);
                for (std::uint32_t x = 0; x < count; ++x) {
                    std::uint8_t* p = from.data() + 1 + std::size_t{x} * c.store_bytes;
                    const std::uint8_t alpha = opaque || x % 3 ? 255 : std::uint8_t(random() % 256);
                    p[0] = alpha;
                    for (std::uint32_t k = 1; k < c.store_bytes; ++k) p[k] = std::uint8_t(random() % (alpha + 1));
                }
                std::vector<std::uint8_t> want(std::size_t{count} * c.file_bytes + 8, 0xA5);
                for (std::uint32_t x = 0; x < count; ++x)
                    writer(from.data() + 1 + std::size_t{x} * c.store_bytes, want.data() + std::size_t{x} * c.file_bytes);
                std::vector<std::uint8_t> got(want.size(), 0xA5);
                writeLayoutRow(c.type, c.layout, writer, from.data() + 1, c.store_bytes, got.data(), c.file_bytes, count);
                ASSERT_EQ(got, want);
            }
        }
    }
}

}  // namespace
