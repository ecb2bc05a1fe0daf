// The row filter: candidates whose pixel fails the predicate are cleared,
// the rest and the non-candidates are kept, and a filter without its
// preparation changes nothing.
#include <cstdint>
#include <vector>

#include "engine/pixels/tiles/bit_array.h"
#include "engine/pixels/kernels/filter.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"
#include "support/session_test.h"

namespace {

// Passes pixels whose red is above 128 and counts the pixels it was asked about.
class RED_FILTER : public FILTER {
public:
    RED_FILTER() : FILTER(RGBA8) {}
    Boolean passes(const std::int32_t* rgb) override {
        ++asked;
        return rgb[0] > 128 ? TRUE : FALSE;
    }
    void _initForFiltering() override {}
    int asked = 0;
};

class FilterTest : public SessionScratchTest {
protected:
    void TearDown() override {
        if (tile_) store_->releaseTile(tile_);
        delete store_;
        SessionScratchTest::TearDown();
    }
    // A scratch store of one tile, width x 4, opaque; row y holds the red
    // given for each x. Answers the tile, fetched (null after a failure).
    template <class RED>
    TILE* tileWithRow(int width, int y, RED red) {
        session_->newScratchStore(&store_);
        if (!store_) return nullptr;
        store_->createBlank(width, 4, RGBA8, static_cast<std::uint32_t>(width), 4, 255);
        std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * 4);
        for (int x = 0; x < width; ++x) {
            px[x * 4] = 255;
            px[x * 4 + 1] = static_cast<std::uint8_t>(red(x));
        }
        store_->putPixelBuffer(RGBA8, BBOX(y, 0, width - 1, y), reinterpret_cast<char*>(px.data()), FALSE);
        if (statusFailed()) return nullptr;
        store_->viewTile(0, 0, &tile_);
        return statusFailed() ? nullptr : tile_;
    }
    PIX_STORE* store_ = nullptr;
    TILE* tile_ = nullptr;
};

TEST_F(FilterTest, CandidatesWhosePixelFailsAreCleared) {
    // Row 2: red 200 at even x, 50 at odd x.
    TILE* tile = tileWithRow(64, 2, [](int x) { return x % 2 ? 50 : 200; });
    ASSERT_NO_FAILURE();
    ASSERT_NE(tile, nullptr);

    PERS_BIT_ARRAY row(2, ImplConstr::detached(PERS_BIT_ARRAY::CLASS_ID, PERS_BIT_ARRAY::BODY_SIZE,
                                               PERS_BIT_ARRAY::LINK_SIZE));
    row.setRun(0, 64);
    row.clearBit(12);  // not a candidate: never asked about
    RED_FILTER filter;
    EXPECT_EQ(filter.viewColorChannelCount(), 3);
    // Bits 10..20 stand for pixels x0 + i = 0..10 of row 2.
    filter.filterRow(&row, tile, -10, 2, 10, 20);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(filter.asked, 10);
    for (int i = 0; i < 64; ++i) {
        const bool inside = i >= 10 && i <= 20;
        const bool expected = i == 12 ? false : (!inside || (i - 10) % 2 == 0);
        EXPECT_EQ(row.testBit(i) != 0, expected) << i;
    }
    EXPECT_TRUE(tile->isDetached());

    // The base refuses to filter and leaves the bits.
    FILTER plain(RGBA8);
    const std::uint32_t before = row.viewWords()[0];
    plain.filterRow(&row, tile, 0, 2, 0, 31);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_EQ(row.viewWords()[0], before);
}

// The row in pieces: one attachment, the words tested in any order and
// number of calls, gives the whole row's answers and asks about each
// candidate once; bits outside the pieces are left alone.
TEST_F(FilterTest, PiecesOfAnAttachedRowGiveTheWholeRowsAnswers) {
    TILE* tile = tileWithRow(128, 1, [](int x) { return (x * 37) % 256; });
    ASSERT_NO_FAILURE();
    ASSERT_NE(tile, nullptr);
    // Bits 5..120 stand for pixels 0..115 of row 1 (x0 = -5).
    RED_FILTER whole, pieces;
    PERS_BIT_ARRAY row(4, ImplConstr::detached(PERS_BIT_ARRAY::CLASS_ID, PERS_BIT_ARRAY::BODY_SIZE,
                                               PERS_BIT_ARRAY::LINK_SIZE));
    row.setRun(0, 128);
    whole.filterRow(&row, tile, -5, 1, 5, 120);
    ASSERT_NO_FAILURE();
    std::uint32_t words[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    ASSERT_TRUE(pieces.attachRow(tile, -5, 1, 5, 120));
    pieces.filterBits(words, 64, 95);
    pieces.filterBits(words, 5, 31);
    pieces.filterBits(words, 96, 120);
    pieces.filterBits(words, 32, 63);
    pieces.detachRow(tile);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(tile->isDetached());
    EXPECT_EQ(pieces.asked, whole.asked);
    EXPECT_EQ(whole.asked, 116);
    for (int w = 0; w < 4; ++w) EXPECT_EQ(words[w], row.viewWords()[w]) << w;
}

}  // namespace
