// Pixel-vector lists: bucket sizes, adds and their bounding box, the full
// bucket (refused without a write, which AddressSanitizer would see: the
// bucket is exactly its size), clear, the type change, copies between lists.
#include <cstdint>
#include <vector>

#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/engine_test.h"

namespace {

using u8 = std::uint8_t;

// Tests a list that places pixel vectors one after another in a single fixed bucket of bytes.
// Adding a pixel or row takes the next free pixels, hands the vector back through a pointer,
// extends the bounding box and sets a flag when the bucket is full. Errors are recorded as a
// status code, which the tests fetch with takeCode, whereas a full bucket is reported only through
// the flag and a null vector. The pixel type fixes how many pixels the bucket holds, so it can
// change only while the list is empty.
class PixVecListTest : public EngineTest {};

TEST_F(PixVecListTest, BucketSizesByType) {
    struct CASE {
        Otype type;
        std::int64_t bytes;
        std::int32_t free;
    };
    // Bytes are the pixel count times the pixel size, so 100 CMYKA8 pixels take 500, while the
    // free count is in pixels and stays 100.
    const CASE cases[] = {{RGBA8, 400, 100}, {GRAY8, 100, 100}, {CMYKA8, 500, 100}, {GRAYA8, 200, 100}};
    for (const CASE& c : cases) {
        PIX_VEC_LIST list(100, c.type);
        EXPECT_NO_FAILURE();
        EXPECT_EQ(list.viewBucketBytes(), c.bytes) << c.type;
        EXPECT_EQ(list.viewBucketFree(), c.free) << c.type;
        EXPECT_EQ(list.viewScale(), 1);
        EXPECT_TRUE(list.viewBBox().isEmpty());
    }
    // A type of 0, a count of 0 and HSVA8 are each refused; the constructor records the error and
    // leaves a list without a bucket.
    for (const auto& bad : {std::pair<std::uint32_t, Otype>{100u, 0}, {0u, RGBA8}, {10u, HSVA8}}) {
        PIX_VEC_LIST list(bad.first, bad.second);
        EXPECT_EQ(takeCode(), PIX_VEC_LIST_INVALID_BUCKET);
        EXPECT_STREQ(statusMessage(), "invalid bucket size");
        PIXEL* pixel = nullptr;
        Boolean full = FALSE;
        list.addPixel(1, 1, &pixel, full);
        EXPECT_EQ(pixel, nullptr) << "a list without a bucket refuses";
        EXPECT_TRUE(full);
    }
}

TEST_F(PixVecListTest, AddsGrowTheBoundingBox) {
    PIX_VEC_LIST list(100, RGBA8);
    PIXEL* pixel = nullptr;
    // Starts as TRUE so that the successful add has to clear it.
    Boolean full = TRUE;
    list.addPixel(5, 7, &pixel, full);
    ASSERT_NE(pixel, nullptr);
    EXPECT_FALSE(full);
    // The arguments run top, left, right, bottom, and the bounds are inclusive, so one pixel at x
    // 5, y 7 has equal opposite edges.
    EXPECT_EQ(list.viewBBox(), BBOX(7, 5, 5, 7));
    EXPECT_EQ(pixel->viewDataPtr(), list.viewBucket());
    EXPECT_EQ(pixel->viewCount(), 1);
    EXPECT_TRUE(pixel->isEditable());

    PIX_ROW* row = nullptr;
    list.addPixRow(0, 9, 10, &row, full);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(list.viewBBox(), BBOX(7, 0, 9, 9));
    // The row starts 4 bytes in, straight after the single RGBA8 pixel.
    EXPECT_EQ(row->viewDataPtr(), list.viewBucket() + 4);
    EXPECT_EQ(row->viewX(), 0);
    EXPECT_EQ(row->viewY(), 9);
    // 100 - 1 - 10 = 89 pixels remain.
    EXPECT_EQ(list.viewBucketFree(), 89);
    // The last position is where the newest vector starts, not where it ends.
    EXPECT_EQ(list.viewLastX(), 0);
    EXPECT_EQ(list.viewLastY(), 9);
    // Counts vectors, not the 11 pixels they hold.
    EXPECT_EQ(list.viewCount(), 2);

    PIX_VEC_LIST scaled(100, RGBA8);
    scaled.setScale(2);
    scaled.addPixRow(100, 3, 10, &row, full);
    // At scale 2 ten pixels cover 20 units, so the row from 100 reaches at least 100 + 20 - 1 =
    // 119.
    EXPECT_GE(scaled.viewBBox().right, 119);
    EXPECT_NO_FAILURE();
}

TEST_F(PixVecListTest, ARowIsShortenedAndAFullBucketRefuses) {
    PIX_VEC_LIST list(20, GRAY8);
    PIX_ROW* row = nullptr;
    Boolean full = FALSE;
    list.addPixRow(0, 0, 30, &row, full);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->viewCount(), 20);
    // Full is set even though a shortened row was returned, so callers must test the pointer to
    // tell a cut from a refusal.
    EXPECT_TRUE(full);
    row->fillBytes(0x5A);

    // Every further add is refused: no vector, no byte written past the
    // 20-byte bucket, the list unchanged.
    PIXEL* pixel = reinterpret_cast<PIXEL*>(1);
    // The pointer starts as a non-null dummy and the flag as FALSE, so both results must come from
    // the refused call.
    full = FALSE;
    list.addPixel(3, 3, &pixel, full);
    EXPECT_EQ(pixel, nullptr);
    EXPECT_TRUE(full);
    row = reinterpret_cast<PIX_ROW*>(1);
    list.addPixRow(0, 1, 5, &row, full);
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(list.viewCount(), 1);
    EXPECT_EQ(list.viewBucketFree(), 0);
    // The right edge follows the 20 pixels stored, 0 + 20 - 1 = 19, not the 30 requested.
    EXPECT_EQ(list.viewBBox(), BBOX(0, 0, 19, 0));
    EXPECT_NO_FAILURE();
}

TEST_F(PixVecListTest, ClearRewindsAndTheTypeChangesOnlyWhenEmpty) {
    PIX_VEC_LIST list(100, RGBA8);
    list.clear();  // empty: nothing changes
    EXPECT_EQ(list.viewBucketFree(), 100);

    PIXEL* pixel = nullptr;
    Boolean full = FALSE;
    list.addPixel(1, 2, &pixel, full);
    // Refused because the stored pixel still occupies the bucket at the old pixel size.
    list.setPixelType(GRAY8);
    EXPECT_EQ(takeCode(), PIX_VEC_LIST_INVALID_BUCKET);
    EXPECT_EQ(list.viewPixelType(), RGBA8);

    list.clear();
    EXPECT_EQ(list.viewCount(), 0);
    EXPECT_EQ(list.viewBucketFree(), 100);
    EXPECT_TRUE(list.viewBBox().isEmpty());

    list.setPixelType(GRAY8);
    ASSERT_NO_FAILURE();
    // The bucket keeps its 400 bytes, which hold 400 pixels of one byte each.
    EXPECT_EQ(list.viewBucketFree(), 400);
    EXPECT_EQ(list.viewPixelBytes(), 1);
    list.setPixelType(0);
    EXPECT_EQ(takeCode(), PIX_VEC_LIST_INVALID_BUCKET);
    // A refused type leaves the previous one in place, even on an empty list.
    EXPECT_EQ(list.viewPixelType(), GRAY8);
}

TEST_F(PixVecListTest, CopyFromTakesPositionsAndFirstBytes) {
    PIX_VEC_LIST source(16, RGBA8);
    PIX_ROW* row = nullptr;
    PIXEL* pixel = nullptr;
    Boolean full = FALSE;
    source.addPixRow(4, 6, 3, &row, full);
    // The first bytes of the three pixels, 10, 20 and 30, are the ones the grey copy should hold.
    const u8 bytes[12] = {10, 1, 2, 3, 20, 4, 5, 6, 30, 7, 8, 9};
    for (int i = 0; i < 12; ++i) row->viewDataPtr()[i] = bytes[i];
    source.addPixel(9, 9, &pixel, full);
    pixel->viewDataPtr()[0] = 40;

    PIX_VEC_LIST grey(16, GRAY8);
    grey.copyFrom(&source, full);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(full);
    // The row and the pixel stay separate vectors and are walked in the order they were added.
    ASSERT_EQ(grey.viewCount(), 2);
    PIX_VEC* v = nullptr;
    Boolean found = FALSE;
    grey.viewFirst(&v, &found);
    EXPECT_EQ(v->viewX(), 4);
    EXPECT_EQ(v->viewY(), 6);
    EXPECT_EQ(std::vector<u8>(v->viewDataPtr(), v->viewDataPtr() + 3), (std::vector<u8>{10, 20, 30}));
    grey.viewNext(&v, &found);
    EXPECT_EQ(v->viewKind(), PIX_VEC_PIXEL);
    EXPECT_EQ(v->viewDataPtr()[0], 40);

    // A smaller bucket takes what fits and reports it full.
    PIX_VEC_LIST small(2, GRAY8);
    // The three-pixel row is cut to two and fills the bucket, so the single pixel after it is
    // dropped. This is not recorded as an error.
    small.copyFrom(&source, full);
    EXPECT_TRUE(full);
    EXPECT_EQ(small.viewCount(), 1);
    EXPECT_NO_FAILURE();
}

TEST_F(PixVecListTest, InitAlphaOfEveryVectorAndColumnsRefuse) {
    PIX_VEC_LIST list(10, GRAYA8);
    PIX_ROW* row = nullptr;
    PIXEL* pixel = nullptr;
    Boolean full = FALSE;
    list.addPixRow(0, 0, 3, &row, full);
    list.addPixel(5, 5, &pixel, full);
    list.initAlpha(200);
    ASSERT_NO_FAILURE();
    // Three row pixels and one single pixel lie back to back, so the alphas are at bytes 0, 2, 4
    // and 6 of the bucket.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list.viewBucket()[2 * i], 200) << i;

    u8 column[4] = {};
    // A column does not support alpha operations: the call records an error instead of changing
    // bytes.
    SCAN_PIX_COLUMN c(GRAYA8, 2, column, 0);
    c.invertAlpha();
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_STREQ(statusMessage(), "Invalid invocation of the method");
}

TEST_F(PixVecListTest, SetOriginMovesTheOriginBox) {
    PIX_VEC_LIST list(4, RGBA8);
    list.setOrigin(10, 20);
    EXPECT_EQ(list.viewLastX(), 10);
    EXPECT_EQ(list.viewLastY(), 20);
    // With inclusive bounds, a right of 9 below a left of 10 and a bottom of 19 below a top of 20
    // make an empty box at the origin.
    EXPECT_EQ(list.viewOriginBox(), BBOX(20, 10, 9, 19));
}

}  // namespace
