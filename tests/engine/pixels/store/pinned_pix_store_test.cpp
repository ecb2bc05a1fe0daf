// PINNED_PIX_STORE: the view has the store's geometry and serves only the
// pages pinned in it, as their previous version: the rows a worker reads
// through it are the store's previous rows, an unpinned page is refused,
// and a task reads through it where it may not open the store itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/storage/page.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pinned_pix_store.h"
#include "engine/pixels/store/raster.h"
#include "engine/pixels/tiles/tile.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

class PinnedPixStoreTest : public SessionScratchTest {
protected:
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        SessionScratchTest::TearDown();
    }
    static std::vector<u8> randomPixels(std::size_t n, unsigned seed) {
        std::mt19937 r(seed);
        std::vector<u8> out(n);
        for (u8& b : out) b = static_cast<u8>(r());
        return out;
    }
};

TEST_F(PinnedPixStoreTest, ServesThePinnedPreviousPagesOnly) {
    RASTER store(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    store.createBlank(50, 40, RGBA8, 16, 16, 0);
    const BBOX all(0, 0, 49, 39);
    const std::vector<u8> before = randomPixels(50 * 40 * 4, 3);
    store.putPixelBuffer(RGBA8, all, reinterpret_cast<char*>(const_cast<u8*>(before.data())), FALSE);
    store.softCommit();
    // The current version moves on; the view shows the previous one.
    const std::vector<u8> after = randomPixels(50 * 40 * 4, 4);
    store.putPixelBuffer(RGBA8, all, reinterpret_cast<char*>(const_cast<u8*>(after.data())), FALSE);
    ASSERT_NO_FAILURE();

    PINNED_PIX_STORE view;
    view.viewOf(&store);
    ASSERT_NO_FAILURE();
    BBOX box;
    view.viewBBox(&box);
    EXPECT_EQ(box, all);
    std::uint32_t tw = 0, th = 0, rows = 0, columns = 0;
    view.viewTileSize(&tw, &th);
    view.viewTileCounts(&rows, &columns);
    EXPECT_EQ(tw, 16u);
    EXPECT_EQ(th, 16u);
    EXPECT_EQ(rows, 3u);
    EXPECT_EQ(columns, 4u);
    EXPECT_EQ(view.pixelType(), RGBA8);
    EXPECT_EQ(view.scaleFactor(), 1u);

    // The previous pages of tiles (1, 1) and (1, 2) pinned, held by the
    // engine thread.
    std::vector<TILE*> held;
    for (std::int32_t c : {1, 2}) {
        TILE* tile = nullptr;
        store.viewPreviousTile(1, c, &tile);
        ASSERT_NO_FAILURE();
        view.pin(4 + c, tile->viewPage());
        held.push_back(tile);
    }
    const BBOX part(18, 20, 45, 30);  // inside tiles (1, 1) and (1, 2)
    std::vector<u8> read(static_cast<std::size_t>(part.viewWidth()) * part.viewHeight() * 4, 0);
    ENGINE_THREADS::setThreadCount(2);
    ENGINE_THREADS::runTasks(
        1,
        [&](std::int32_t) {
            view.copyToPixelBuffer(RGBA8, part, reinterpret_cast<char*>(read.data()), FALSE);
            EXPECT_FALSE(statusFailed());
            // The current kind of tile serves the pinned version too.
            std::vector<u8> current(read.size());
            view.copyToPixelBuffer(RGBA8, part, reinterpret_cast<char*>(current.data()), TRUE);
            EXPECT_EQ(current, read);
        },
        nullptr);
    for (std::int32_t y = part.top; y <= part.bottom; ++y)
        for (std::int32_t x = part.left; x <= part.right; ++x)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(read[((y - part.top) * part.viewWidth() + (x - part.left)) * 4 + k],
                          before[(y * 50 + x) * 4 + k])
                    << x << "," << y;

    // A box reaching an unpinned page is refused.
    std::vector<u8> more(static_cast<std::size_t>(20 * 20 * 4));
    view.copyToPixelBuffer(RGBA8, BBOX(0, 0, 19, 19), reinterpret_cast<char*>(more.data()), FALSE);
    EXPECT_EQ(statusCode(), PIX_STORE_NOT_PINNED);
    EXPECT_STREQ(statusMessage(), "page not pinned for the pass");
    clearError();
    view.unpinAll();
    view.copyToPixelBuffer(RGBA8, part, reinterpret_cast<char*>(read.data()), FALSE);
    EXPECT_EQ(takeCode(), PIX_STORE_NOT_PINNED) << "nothing is served after unpinAll";
    for (TILE* tile : held) store.releaseTile(tile);
    ASSERT_NO_FAILURE();
}

#if defined(GLIMMORA_OWNER_CHECKS) && GLIMMORA_OWNER_CHECKS
TEST_F(PinnedPixStoreTest, ATaskMayNotOpenTheStoreItself) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RASTER store(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    store.createBlank(20, 20, RGBA8, 16, 16, 0);
    ASSERT_NO_FAILURE();
    EXPECT_DEATH(ENGINE_THREADS::runTasks(
                     1,
                     [&](std::int32_t) {
                         TILE* tile = nullptr;
                         store.viewTile(0, 0, &tile);
                     },
                     nullptr),
                 "Engine thread only: PIX_STORE::openTile");
}
#endif

}  // namespace
