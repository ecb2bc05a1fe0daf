// The packed page's spread (3 stored bytes a pixel into 4, 255 first) and
// pack (back), against a plain byte-by-byte reference, over stored widths and
// heights around every vector step (the kernels work 4, 8 or more pixels at a
// time and finish the row one by one), with every spread kernel the
// processor runs. The buffers are exactly as long as the bytes they hold, so
// that a read or write past the stored part or the page shows under the
// address checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/storage/packed_pixels.h"
#include "support/random_bytes.h"

namespace {

struct PACKED_PAGE_CASE {
    std::int64_t columns, rows, width, bytes;
};

// The page's bytes after a spread, as the layout says: each stored pixel
// with 255 before it, zeros past the stored columns and rows.
std::vector<std::uint8_t> packedSpreadReference(const PACKED_PAGE_CASE& k, const std::vector<std::uint8_t>& in,
                                                std::int64_t page_size) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(page_size), 0);
    const std::int64_t p = k.bytes + 1;
    for (std::int64_t r = 0; r < k.rows; ++r) {
        for (std::int64_t c = 0; c < k.columns; ++c) {
            out[static_cast<std::size_t>((r * k.width + c) * p)] = 255;
            for (std::int64_t b = 0; b < k.bytes; ++b) {
                out[static_cast<std::size_t>((r * k.width + c) * p + 1 + b)] =
                    in[static_cast<std::size_t>((r * k.columns + c) * k.bytes + b)];
            }
        }
    }
    return out;
}

TEST(PackedPixelsTest, SpreadAndPackMatchTheLayoutByteForByte) {
    std::vector<PACKED_PAGE_CASE> cases;
    // Three stored bytes (the vector kernels) at every width up to 40 and
    // the tile widths in use; one row, several rows, full and clipped tiles.
    for (std::int64_t c = 0; c <= 40; ++c) cases.push_back({c, 3, 40, 3});
    for (std::int64_t c : {63, 64, 127, 128}) cases.push_back({c, 5, 128, 3});
    for (std::int64_t c : {255, 256}) cases.push_back({c, 2, 256, 3});
    cases.push_back({128, 128, 128, 3});
    cases.push_back({17, 1, 128, 3});
    cases.push_back({0, 0, 64, 3});
    // Other stored widths (grey, two bytes) take the plain loop.
    cases.push_back({13, 4, 16, 1});
    cases.push_back({9, 3, 12, 2});
    cases.push_back({10, 3, 11, 7});
    // The kernels spreadPackedPage may choose among, the plain loop first.
    std::vector<SPREAD_KERNEL> kernels;
    for (SPREAD_KERNEL kernel : {SPREAD_KERNEL::PLAIN, SPREAD_KERNEL::SSSE3, SPREAD_KERNEL::AVX2}) {
        if (spreadKernelRuns(kernel)) kernels.push_back(kernel);
    }
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(kernels.front(), SPREAD_KERNEL::PLAIN);
    unsigned seed = 1;
    for (const PACKED_PAGE_CASE& k : cases) {
        SCOPED_TRACE(testing::Message() << "columns " << k.columns << " rows " << k.rows << " width " << k.width
                                        << " bytes " << k.bytes);
        const std::int64_t stored = k.columns * k.rows * k.bytes;
        const std::int64_t page_size = k.width * (k.rows + 1) * (k.bytes + 1);
        const std::vector<std::uint8_t> in = randomBytes(static_cast<std::size_t>(stored), seed++);
        // Exact-size heap copies: the checker sees any byte beyond them.
        std::unique_ptr<std::uint8_t[]> stored_bytes(new std::uint8_t[static_cast<std::size_t>(stored)]);
        std::copy(in.begin(), in.end(), stored_bytes.get());
        std::unique_ptr<std::uint8_t[]> page(new std::uint8_t[static_cast<std::size_t>(page_size)]);
        std::fill(page.get(), page.get() + page_size, std::uint8_t{0xA5});  // bytes a spread must clear

        spreadPackedPage(k.columns, k.rows, k.bytes, k.width, stored_bytes.get(), page.get(), page_size);
        const std::vector<std::uint8_t> expected = packedSpreadReference(k, in, page_size);
        ASSERT_EQ(std::vector<std::uint8_t>(page.get(), page.get() + page_size), expected);
        for (SPREAD_KERNEL kernel : kernels) {
            SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel));
            std::fill(page.get(), page.get() + page_size, std::uint8_t{0x5A});
            spreadPackedPageWith(kernel, k.columns, k.rows, k.bytes, k.width, stored_bytes.get(), page.get(),
                                 page_size);
            ASSERT_EQ(std::vector<std::uint8_t>(page.get(), page.get() + page_size), expected);
        }

        // Packing the page gives the stored bytes back.
        std::unique_ptr<std::uint8_t[]> packed(new std::uint8_t[static_cast<std::size_t>(stored)]);
        packPage(k.columns, k.rows, k.bytes, k.width, page.get(), packed.get());
        ASSERT_EQ(std::vector<std::uint8_t>(packed.get(), packed.get() + stored), in);
    }
}

}  // namespace
