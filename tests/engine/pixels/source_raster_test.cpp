// Raster paint sources: a placed store, a store repeated over the plane (also
// at negative positions), a colour sampled under the list, and the refusals.
#include <cstdint>
#include <random>
#include <vector>

#include "engine/pixels/pix_types.h"
#include "engine/pixels/pix_vec.h"
#include "engine/pixels/pix_vec_list.h"
#include "engine/pixels/raster.h"
#include "engine/pixels/source_raster.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

// Checks which store pixel a raster paint source reads for a given list position when it fills the
// colour bytes of pixel rows. SetUp puts random bytes into a 64 x 64 RGBA8 store and keeps the
// same bytes in pixels_, so a test can predict a result without reading the store back. The tests
// give a source its store, add rows to a list, call loadPixelData and then look at the rows or the
// recorded status. Byte 0 of a pixel is its alpha, and boxes are written top, left, right, bottom
// with inclusive edges.
class SourceRasterTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        store_ = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
        store_->createBlank(64, 64, RGBA8, 0, 0, 0);
        pixels_.resize(64 * 64 * 4);
        // A fixed seed gives the same bytes on every run and platform, so a failing pixel can be
        // reproduced.
        std::mt19937 random(5);
        for (u8& b : pixels_) b = static_cast<u8>(random());
        store_->putPixelBuffer(RGBA8, BBOX(0, 0, 63, 63), reinterpret_cast<char*>(pixels_.data()), FALSE);
        store_->commit();
        // A fatal failure in SetUp keeps the test body from running on a half-built store.
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        delete store_;
        SessionScratchTest::TearDown();
    }
    // Rows follow each other without padding, so pixel (8, 20) starts at byte (20 * 64 + 8) * 4 =
    // 5152.
    const u8* storePixel(int x, int y) const { return &pixels_[(static_cast<std::size_t>(y) * 64 + x) * 4]; }
    // A list with one row of transparent pixels.
    static PIX_ROW* addRow(PIX_VEC_LIST& list, std::int32_t x, std::int32_t y, std::int32_t n) {
        // Stays null if the list hands out no row; full is not passed on, so a caller sees only
        // the null.
        PIX_ROW* row = nullptr;
        Boolean full = FALSE;
        list.addPixRow(x, y, n, &row, full);
        return row;
    }

    RASTER* store_ = nullptr;
    std::vector<u8> pixels_;
};

TEST_F(SourceRasterTest, APlacedStoreFillsFromItsEffectiveBox) {
    // The box's corner, column 10 and row 20, is what lands on the source's position. List x 98
    // therefore reads column 98 - 100 + 10 = 8, and list y 50 reads row 50 - 50 + 20 = 20.
    store_->__updateEffectiveBBox(BBOX(20, 10, 63, 63));
    SOURCE_RASTER source;
    EXPECT_EQ(source.sourceType(), SOURCE_TYPE_RASTER);
    source.setPixStore(store_);
    source.positionX = 100;
    source.positionY = 50;
    source.setUseAlpha(FALSE);
    PIX_VEC_LIST list(256, RGBA8);
    PIX_ROW* row = addRow(list, 98, 50, 5);  // from store pixel (8, 20): left of the effective box, in the store
    ASSERT_NE(row, nullptr);
    row->initAlpha(77);
    source.loadPixelData(&list);
    ASSERT_NO_FAILURE();
    for (int i = 0; i < 5; ++i) {
        const u8* p = row->pixelAt(i);
        EXPECT_EQ(p[0], 77) << i;  // the alpha stays
        const u8* want = storePixel(8 + i, 20);
        EXPECT_EQ(p[1], want[1]) << i;
        EXPECT_EQ(p[2], want[2]) << i;
        EXPECT_EQ(p[3], want[3]) << i;
    }
    BBOX box(0, 0, 1000, 1000);
    source.clipToExtent(box);
    // Unlike the fill, the extent stops at the effective box: right is 100 + (63 - 10) = 153 and
    // bottom is 50 + (63 - 20) = 93.
    EXPECT_EQ(box, BBOX(50, 100, 153, 93));
}

TEST_F(SourceRasterTest, ATiledStoreRepeatsEverywhereAlsoLeftOfTheOrigin) {
    TILED_SOURCE_RASTER source;
    EXPECT_EQ(source.sourceType(), SOURCE_TYPE_TILED_RASTER);
    source.setPixStore(store_);
    source.setUseAlpha(FALSE);
    PIX_VEC_LIST list(256, RGBA8);
    // 130 = 2 * 64 + 2 and 70 = 64 + 6, so this row reads store pixel (2, 6).
    PIX_ROW* far = addRow(list, 130, 70, 1);
    PIX_ROW* left = addRow(list, -10, 5, 20);  // copy columns -1 and 0
    PIX_ROW* up = addRow(list, 3, -1, 1);      // copy row -1
    source.loadPixelData(&list);
    ASSERT_NO_FAILURE();
    auto same = [&](PIX_ROW* row, int i, int x, int y) {
        return row->pixelAt(i)[1] == storePixel(x, y)[1] && row->pixelAt(i)[2] == storePixel(x, y)[2] &&
               row->pixelAt(i)[3] == storePixel(x, y)[3];
    };
    EXPECT_TRUE(same(far, 0, 2, 6));
    for (int i = 0; i < 20; ++i) {
        // % keeps the sign of a negative left side, hence the added 64: -10 gives column 54, -1
        // gives 63, and from i = 10 on the next copy starts at 0.
        const int x = ((-10 + i) % 64 + 64) % 64;
        EXPECT_TRUE(same(left, i, x, 5)) << i;
    }
    EXPECT_TRUE(same(up, 0, 3, 63));
}

TEST_F(SourceRasterTest, SampledColourLeavesTheStoreAndTheVectorsAlpha) {
    const u8 clear_pixel[4] = {0, 10, 20, 30};
    // Only the store gets this pixel; pixels_ keeps the old bytes, so storePixel(32, 32) is out of
    // date from here on.
    store_->putPixelBuffer(RGBA8, BBOX(32, 32, 32, 32), const_cast<char*>(reinterpret_cast<const char*>(clear_pixel)),
                           FALSE);
    store_->commit();
    SOURCE_RASTER source;
    source.setPixStore(store_);
    source.sampleColor = TRUE;
    PIX_VEC_LIST list(64, RGBA8);
    PIX_ROW* row = addRow(list, 31, 32, 3);  // middle at (32, 32)
    row->initAlpha(255);
    source.loadPixelData(&list);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(source.sampleX, 32);
    EXPECT_EQ(source.sampleY, 32);
    // The one sampled pixel fills the whole row: its colour counts although its alpha is 0, and
    // the row keeps its own alpha of 255.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row->pixelAt(i)[0], 255);
        EXPECT_EQ(row->pixelAt(i)[1], 10);
        EXPECT_EQ(row->pixelAt(i)[3], 30);
    }
    std::vector<u8> after(4);
    store_->copyToPixelBuffer(RGBA8, BBOX(32, 32, 32, 32), reinterpret_cast<char*>(after.data()), TRUE);
    EXPECT_EQ(after[0], 0);  // the store keeps its transparent pixel
    // A sample point outside the store leaves the vectors.
    list.clear();
    row = addRow(list, 500, 500, 1);
    row->initAlpha(9);
    // Copied out because the load writes into the row's own memory.
    const std::vector<u8> before(row->pixelAt(0), row->pixelAt(0) + 4);
    source.sampleCounter = 2.0f;
    source.loadPixelData(&list);
    ASSERT_NO_FAILURE();
    // The sample position is recorded even where the store has no pixel to give.
    EXPECT_EQ(source.sampleX, 500);
    EXPECT_EQ(std::vector<u8>(row->pixelAt(0), row->pixelAt(0) + 4), before);
}

TEST_F(SourceRasterTest, UnknownTileKindsAndEmptyStoresAreRefused) {
    SOURCE_RASTER source;
    source.setPixStore(store_);
    source.tileKind = 9;
    PIX_VEC_LIST list(64, RGBA8);
    addRow(list, 0, 0, 4);
    source.loadPixelData(&list);
    EXPECT_EQ(statusCode(), SOURCE_RASTER_UNKNOWN_TILE_KIND);
    // Compared character by character, so the tabs and spaces in the text matter.
    EXPECT_STREQ(statusLocation(), "SOURCE_RASTER::_loadPixelData( \t\t PIX_VEC_LIST *pvl_ptr )");
    // The first refusal must be gone before the second load, or its code could pass for the new
    // one.
    clearError();
    // Never given a size or pixels. It is declared before the source that points to it, so it is
    // destroyed after it.
    RASTER empty(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    TILED_SOURCE_RASTER tiled;
    tiled.setPixStore(&empty);
    tiled.loadPixelData(&list);
    EXPECT_EQ(takeCode(), SOURCE_RASTER_UNKNOWN_TILE_KIND);
}

}  // namespace
