// Pixel vectors: kinds and types as constructed, owned storage (its size is
// checked by writing every byte under AddressSanitizer), the count rules,
// columns, alpha operations, kernel-driven stores, and the accumulators used
// to average pixels.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/pixels/kernels/pix_vec.h"
#include "support/engine_test.h"

namespace {

using u8 = std::uint8_t;

class PixVecTest : public EngineTest {};

TEST_F(PixVecTest, ConstructorNormalisesKindAndType) {
    struct CASE {
        Otype kind, type;
        Otype want_kind, want_type;
        std::ptrdiff_t want_stride;
        std::int32_t want_channels;
    };
    const CASE cases[] = {
        {9, RGBA8, 1, RGBA8, 4, 4},     {-2, RGBA8, 0, RGBA8, 4, 4},  {4, 14, 4, 0, 0, 0},
        {4, -1, 4, 0, 0, 0},            {6, CMYKA8, 6, CMYKA8, 5, 5}, {2, GRAY8, 2, GRAY8, 1, 1},
        {4, BLUE, 4, BLUE, 2, 2},       {7, GRAYA8, 7, GRAYA8, 2, 2},
    };
    for (const CASE& c : cases) {
        u8 byte = 0;
        PIX_VEC v(c.kind, c.type, (c.kind & 1) ? 0 : 1, &byte);
        EXPECT_EQ(v.viewKind(), c.want_kind) << c.kind;
        EXPECT_EQ(v.viewPixelType(), c.want_type) << c.type;
        EXPECT_EQ(v.viewStride(), c.want_stride) << c.type;
        EXPECT_EQ(v.viewChannelCount(), c.want_channels) << c.type;
        EXPECT_TRUE(v.isEditable());
        EXPECT_FALSE(v.isIndirect());
    }
    EXPECT_NO_FAILURE();
}

// Owned storage is count x pixel size rounded up to 4 bytes: every byte of it
// is written (AddressSanitizer would see a short allocation).
TEST_F(PixVecTest, OwnedStorageIsRoundedToFourBytes) {
    PIX_ROW cmyk(PIX_VEC_ROW_COPY, CMYKA8, 3, nullptr);
    ASSERT_NE(cmyk.viewDataPtr(), nullptr);
    EXPECT_EQ(cmyk.viewCount(), 3);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(cmyk.viewDataPtr()[i], 0) << "zeroed";
    std::memset(cmyk.viewDataPtr(), 7, 16);

    PIX_ROW rgba(PIX_VEC_ROW_COPY, RGBA8, 0, nullptr);
    EXPECT_EQ(rgba.viewDataPtr(), nullptr);
    EXPECT_EQ(rgba.viewCount(), 0);
    rgba.setPixCount(10);
    ASSERT_NO_FAILURE();
    ASSERT_NE(rgba.viewDataPtr(), nullptr);
    EXPECT_EQ(rgba.viewCount(), 10);
    std::memset(rgba.viewDataPtr(), 1, 40);
    rgba.setPixCount(12);
    EXPECT_EQ(takeCode(), PIX_VEC_CANNOT_RESET_COUNT);
    EXPECT_EQ(rgba.viewCount(), 10);

    // An owning kind ignores the pointer it is given.
    u8 outside[4] = {9, 9, 9, 9};
    PIX_VEC plain(9, RGBA8, 1, outside);
    EXPECT_NE(plain.viewDataPtr(), outside);
    EXPECT_TRUE(plain.ownsPixels());
}

TEST_F(PixVecTest, CountRulesOfOnePixelKinds) {
    u8 pixel[4] = {};
    PIXEL pointing(PIX_VEC_PIXEL, RGBA8, 0, pixel);
    pointing.setPixCount(2);
    EXPECT_EQ(takeCode(), PIX_VEC_COUNT_TOO_BIG);
    EXPECT_EQ(pointing.viewCount(), 0);
    pointing.setPixCount(1);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(pointing.viewCount(), 1);

    COPY_PIXEL copy(RGBA8);
    EXPECT_EQ(copy.viewKind(), PIX_VEC_PIXEL_COPY);
    EXPECT_EQ(copy.viewCount(), 1);
    copy.setPixCount(2);
    EXPECT_EQ(takeCode(), PIX_VEC_COUNT_TOO_BIG) << "the one-pixel rule comes first";
    copy.setPixCount(1);
    EXPECT_EQ(takeCode(), PIX_VEC_CANNOT_RESET_COUNT);
    EXPECT_STREQ(statusMessage(), MSG_PIX_VEC_CANNOT_RESET_COUNT);
}

TEST_F(PixVecTest, ColumnsStepByTheirStride) {
    std::vector<u8> buffer(4 * 512);
    PIX_COLUMN packed(PIX_VEC_COLUMN, RGBA8, 4, buffer.data(), 0);
    EXPECT_EQ(packed.viewStride(), 4);
    PIX_COLUMN strided(PIX_VEC_COLUMN, RGBA8, 4, buffer.data(), 512);
    void* p0 = nullptr;
    void* p3 = nullptr;
    strided.viewPixelPtr(&p0, 0);
    strided.viewPixelPtr(&p3, 3);
    EXPECT_EQ(static_cast<u8*>(p3) - static_cast<u8*>(p0), 1536);

    // fillBytes touches the column's pixels only, never the gap between them
    // nor anything past the last pixel of the buffer.
    std::vector<u8> exact(3 * 16);
    PIX_COLUMN last(PIX_VEC_COLUMN, RGBA8, 3, exact.data() + 12, 16);
    last.fillBytes(0xAB);
    for (std::size_t i = 0; i < exact.size(); ++i) EXPECT_EQ(exact[i], (i % 16) >= 12 ? 0xAB : 0) << i;
}

TEST_F(PixVecTest, AlphaOperationsOfEachClass) {
    u8 row[12] = {10, 1, 2, 3, 20, 4, 5, 6, 255, 7, 8, 9};
    const std::array<u8, 12> before = std::to_array(row);
    PIX_ROW r(PIX_VEC_ROW, RGBA8, 3, row);
    r.invertAlpha();
    EXPECT_EQ(row[0], 245);
    EXPECT_EQ(row[4], 235);
    EXPECT_EQ(row[8], 0);
    EXPECT_EQ(row[1], 1);
    r.invertAlpha();
    EXPECT_EQ(std::to_array(row), before);
    r.initAlpha(0x1C7);
    EXPECT_EQ(row[0], 0xC7);
    EXPECT_EQ(row[8], 0xC7);

    u8 column[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    PIX_COLUMN c(PIX_VEC_COLUMN, GRAYA8, 2, column, 4);
    c.initAlpha(99);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_STREQ(statusLocation(), "PIX_VEC::initAlpha( long alpha )");
    c.invertAlpha();
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_EQ(column[0], 1);
    EXPECT_EQ(column[4], 5);

    u8 one[2] = {40, 50};
    PIXEL p(PIX_VEC_PIXEL, GRAYA8, 1, one);
    p.invertAlpha();
    EXPECT_EQ(one[0], 215);
    p.initAlpha(7);
    EXPECT_EQ(one[0], 7);
    SCAN_PIXEL detached(GRAYA8, nullptr);
    EXPECT_EQ(detached.viewCount(), 0);
    detached.initAlpha(7);  // no pixel: nothing to write
    EXPECT_NO_FAILURE();
}

TEST_F(PixVecTest, IsWithinIncludesBothBounds) {
    u8 buffer[16] = {};
    PIX_ROW r(PIX_VEC_ROW, RGBA8, 1, buffer + 8);
    EXPECT_TRUE(r.isWithin(buffer + 8, buffer + 12));
    EXPECT_TRUE(r.isWithin(buffer, buffer + 8));
    EXPECT_FALSE(r.isWithin(buffer + 9, buffer + 12));
    EXPECT_FALSE(r.isWithin(buffer, buffer + 7));
}

TEST_F(PixVecTest, StoresThroughTheKernelTables) {
    // storePixelsFrom with a source step of 0 repeats one pixel, weighted by
    // each vector pixel's alpha (OP_LOAD_IN).
    std::vector<u8> row = {255, 0, 0, 0, 255, 9, 9, 9, 0, 9, 9, 9, 255, 1, 1, 1};
    PIX_ROW r(PIX_VEC_ROW, RGBA8, 4, row.data());
    const u8 colour[4] = {255, 200, 100, 50};
    r.storePixelsFrom(RGBA8, colour, 0, 0);
    EXPECT_EQ(row, (std::vector<u8>{255, 200, 100, 50, 255, 200, 100, 50, 0, 0, 0, 0, 255, 200, 100, 50}));

    // fillWithColor copies the colour channels and keeps every alpha.
    std::vector<u8> keep = {10, 0, 0, 0, 0, 0, 0, 0};
    PIX_ROW k(PIX_VEC_ROW, RGBA8, 2, keep.data());
    k.fillWithColor(RGBA8, colour);
    EXPECT_EQ(keep, (std::vector<u8>{10, 200, 100, 50, 0, 200, 100, 50}));

    // A run of source pixels from a start index to the end of the vector.
    std::vector<u8> grey = {255, 0, 255, 0, 255, 0};
    PIX_ROW g(PIX_VEC_ROW, GRAYA8, 3, grey.data());
    const u8 sources[4] = {255, 11, 255, 22};
    g.storePixelsFrom(GRAYA8, sources, 2, 1);
    EXPECT_EQ(grey, (std::vector<u8>{255, 0, 255, 11, 255, 22}));

    // storePixelFrom converts between types.
    std::vector<u8> cmyk(5, 0);
    cmyk[0] = 255;
    PIX_ROW c(PIX_VEC_ROW, CMYKA8, 1, cmyk.data());
    const u8 white[4] = {255, 255, 255, 255};
    c.storePixelFrom(0, RGBA8, white);
    EXPECT_EQ(cmyk, (std::vector<u8>{255, 0, 0, 0, 0}));

    // Mask bytes go into the alpha byte of each pixel.
    std::vector<u8> masked(12, 77);
    PIX_ROW m(PIX_VEC_ROW, RGBA8, 3, masked.data());
    const u8 mask[2] = {5, 6};
    m.storeMaskBytes(1, 2, mask);
    EXPECT_EQ(masked[0], 77);
    EXPECT_EQ(masked[4], 5);
    EXPECT_EQ(masked[8], 6);
    EXPECT_NO_FAILURE();
}

TEST_F(PixVecTest, ChannelAlphaAndConversions) {
    u8 pixel[4] = {255, 10, 20, 30};
    PIXEL p(PIX_VEC_PIXEL, RGBA8, 1, pixel);
    std::int32_t v = 0;
    p.viewChannel(0, 2, &v);
    EXPECT_EQ(v, 21) << "the registry's channel scale reads b as b + 1";
    p.setChannel(0, 2, 100);
    EXPECT_EQ(pixel[2], 99);
    p.viewAlpha(0, &v);
    EXPECT_EQ(v, 255);
    p.multiplyAlpha(0, 128);
    EXPECT_EQ(pixel[0], 128);
    p.setAlpha(0, 0x1FF);
    EXPECT_EQ(pixel[0], 255);

    u8 blue[2] = {200, 90};
    PIXEL b(PIX_VEC_PIXEL, BLUE, 1, blue);
    std::int32_t values[4] = {};
    b.viewPixelAs(0, BLUE, values);
    EXPECT_EQ(values[0], 90);
    b.viewPixelValues(0, BLUE, values);
    EXPECT_EQ(values[0], 200);
    EXPECT_EQ(values[1], 90);
    EXPECT_NO_FAILURE();
}

TEST_F(PixVecTest, AccumulatorsAverageRows) {
    COMPIXEL_LIST none(4, GRAYA8);
    none.setCount(0);
    std::int32_t* group = nullptr;
    Boolean found = TRUE;
    none.viewFirst(&group, &found);
    EXPECT_FALSE(found);

    COMPIXEL_LIST list(4, GRAYA8);
    ASSERT_NO_FAILURE();
    list.setCount(2);
    int walked = 0;
    for (list.viewFirst(&group, &found); found; list.viewNext(&group, &found)) ++walked;
    EXPECT_EQ(walked, 2);

    // The average of two rows of two pixels, each channel on the registry's
    // 0..256 scale: (a + b) / 2.
    u8 first[4] = {255, 100, 255, 10};
    u8 second[4] = {255, 200, 55, 30};
    u8 out[4] = {};
    PIX_ROW r1(PIX_VEC_ROW, GRAYA8, 2, first);
    PIX_ROW r2(PIX_VEC_ROW, GRAYA8, 2, second);
    PIX_ROW r3(PIX_VEC_ROW, GRAYA8, 2, out);
    list.clear();
    list.setCount(2);
    r1.accumulateInto(1, &list);
    list.setCount(2);
    r2.accumulateInto(1, &list);
    list.setCount(2);
    r3.storeQuotientFrom(2, &list);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 150);
    EXPECT_EQ(out[2], 155);
    EXPECT_EQ(out[3], 20);

    // A negative sum divides toward zero: -7 / 2 = -3, which the channel
    // scale stores as 0; 7 / 2 = 3 stores 2.
    list.clear();
    list.setCount(1);
    list.viewFirst(&group, &found);
    ASSERT_TRUE(found);
    group[0] = -7;
    group[1] = 7;
    u8 q[2] = {99, 99};
    PIXEL qp(PIX_VEC_PIXEL, GRAYA8, 1, q);
    list.setCount(1);
    qp.storeQuotientFrom(2, &list);
    EXPECT_EQ(q[0], 0);
    EXPECT_EQ(q[1], 2);
    EXPECT_NO_FAILURE();
}

}  // namespace
