// Graphic caches: the boxes of rebuilt and reverted generations, swaps that
// undo themselves, pixels copied in and painted back at their picture
// position (and nothing painted outside the clip), the list's lookups, and a
// cache kept as a raster in an object file and rebuilt from it.
#include "engine/model/graphics/graphic_cache.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_list.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster_file.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

// 200 is not a multiple of 128, so the second tile column and row are only partly used: they hold
// pixels 128 to 199, which is 72 of their 128 positions.
constexpr std::uint32_t TILE_SIDE = 128;
constexpr std::int32_t SIDE = 200;  // 2 x 2 tiles
constexpr u8 UNTOUCHED = 7;

// A grey 200 x 200 store in 128 x 128 tiles: pixel (x, y) = pattern(x, y),
// or UNTOUCHED everywhere.
u8 pattern(std::int32_t x, std::int32_t y) { return static_cast<u8>((x * 7 + y * 13) % 251 + 1); }

std::unique_ptr<MEMORY_PIX_STORE> greyStore(bool patterned) {
    auto store = std::make_unique<MEMORY_PIX_STORE>();
    store->_create(SIDE, SIDE, GRAY8, TILE_SIDE, TILE_SIDE, 72.0f, nullptr, 1, FALSE, 255);
    // The bytes go straight into the tiles, which are numbered row by row with two to a row, and a
    // row inside a tile is always 128 bytes long. Pixel (150, 130) is in page 1 * 2 + 1 = 3, at
    // byte 2 * 128 + 22 = 278.
    for (std::int32_t y = 0; y < SIDE; ++y)
        for (std::int32_t x = 0; x < SIDE; ++x)
            store->pageBytes((y / TILE_SIDE) * 2 + x / TILE_SIDE)[(y % TILE_SIDE) * TILE_SIDE + x % TILE_SIDE] =
                patterned ? pattern(x, y) : UNTOUCHED;
    return store;
}

// Uses the same page and offset arithmetic as greyStore, so the two must change together. The
// factor 2 is the number of tiles in a row and holds only while SIDE needs two tiles of TILE_SIDE.
u8 pixelOf(MEMORY_PIX_STORE& store, std::int32_t x, std::int32_t y) {
    return store.pageBytes((y / TILE_SIDE) * 2 + x / TILE_SIDE)[(y % TILE_SIDE) * TILE_SIDE + x % TILE_SIDE];
}

// The first pixel of dst that is not pattern inside box and UNTOUCHED
// outside, or "".
std::string paintedOnlyIn(MEMORY_PIX_STORE& dst, const BBOX& box) {
    for (std::int32_t y = 0; y < SIDE; ++y)
        for (std::int32_t x = 0; x < SIDE; ++x) {
            // A box includes its right and bottom edges, so a box whose right is less than its
            // left contains no pixel and the whole store must then be UNTOUCHED.
            const bool inside = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
            // The pattern is taken at picture coordinates, not relative to the box. Neighbouring
            // pixels differ by 7 across and 13 down modulo 251, so pixels painted one position off
            // give a mismatch.
            const u8 want = inside ? pattern(x, y) : UNTOUCHED;
            if (pixelOf(dst, x, y) != want)
                return "(" + std::to_string(x) + ", " + std::to_string(y) + "): " +
                       std::to_string(pixelOf(dst, x, y)) + " instead of " + std::to_string(want);
        }
    return "";
}

class GraphicCacheTest : public SessionScratchTest {
protected:
    static BBOX boxOf(const GRAPHIC_CACHE& cache) {
        BBOX box;
        cache.viewBBox(&box);
        return box;
    }
    // The stores the scratch manager still lists.
    std::int32_t listedStores() {
        // Stays null when the session has no scratch manager to show, which counts as zero stores.
        SCRATCH_MANAGER* manager = nullptr;
        session_->viewScratchManager(&manager);
        return manager ? manager->viewSimpleStores()->viewCount() : 0;
    }
};

// Follows one cache through its generations. A rebuild makes the current generation the previous
// one, revert drops the current one and brings the previous back, and commit gives up the previous
// one. The number of listed stores shows whether the dropped generations really let go of their
// pixels.
TEST_F(GraphicCacheTest, RebuildPlacesTheStoreAtTheBoxAndRevertGoesBackOneGeneration) {
    GRAPHIC_CACHE cache(42);
    EXPECT_EQ(boxOf(cache), BBOX(0, 0, -1, -1));
    EXPECT_FALSE(cache.isValid());
    const BBOX first(20, 10, 59, 49);  // top, left, right, bottom
    const BBOX second(-5, -3, 8, 4);
    cache.rebuild(first, GRAY8, 1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(boxOf(cache), first);
    EXPECT_TRUE(cache.isValid());
    // The generation before the first rebuild is the empty one. It counts as a previous generation
    // although it has no store, so hasPrevious and viewPreviousStore must be asked separately.
    EXPECT_TRUE(cache.hasPrevious());
    EXPECT_EQ(cache.viewPreviousStore(), nullptr);
    cache.rebuild(second, GRAY8, 1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(boxOf(cache), second);
    // Only the stores of first and second are listed, since a cache keeps one generation back and
    // the empty one had no store to add.
    EXPECT_EQ(listedStores(), 2);

    cache.revert();
    EXPECT_EQ(boxOf(cache), first);
    EXPECT_EQ(cache.viewPreviousStore(), nullptr);
    EXPECT_FALSE(cache.hasPrevious());
    EXPECT_EQ(listedStores(), 1);
    // No previous generation: revert keeps the current one.
    PIX_STORE* kept = nullptr;
    // The store pointers are compared as well as the boxes, because a store rebuilt at the same
    // box would pass a check of the box alone.
    cache.viewStore(&kept);
    cache.revert();
    PIX_STORE* still = nullptr;
    cache.viewStore(&still);
    EXPECT_EQ(still, kept);
    EXPECT_EQ(boxOf(cache), first);

    // A third generation committed: nothing to go back to.
    cache.rebuild(second, GRAY8, 1);
    cache.commit();
    cache.revert();
    EXPECT_EQ(boxOf(cache), second);
    EXPECT_EQ(listedStores(), 1);
    cache.clear();
    EXPECT_EQ(boxOf(cache), BBOX(0, 0, -1, -1));
    EXPECT_FALSE(cache.isValid());
    EXPECT_EQ(listedStores(), 0);
    EXPECT_NO_FAILURE();
}

TEST_F(GraphicCacheTest, AnEmptyBoxLeavesNoStore) {
    GRAPHIC_CACHE cache(1);
    cache.rebuild(BBOX(0, 0, 9, 9), GRAY8, 1);
    cache.rebuild(BBOX(), GRAY8, 1);
    ASSERT_NO_FAILURE();
    // A non-null marker that is never dereferenced: it shows that viewStore writes null for a
    // cache without a store instead of leaving the output as it was.
    PIX_STORE* store = reinterpret_cast<PIX_STORE*>(0x8);
    cache.viewStore(&store);
    EXPECT_EQ(store, nullptr);
    EXPECT_EQ(boxOf(cache), BBOX(0, 0, -1, -1));
    // The rebuild with an empty box still began a new generation, so the 10 x 10 one before it can
    // be brought back.
    cache.revert();
    EXPECT_EQ(boxOf(cache), BBOX(0, 0, 9, 9));
}

TEST_F(GraphicCacheTest, PixelsCopiedInArePaintedBackAtTheirPicturePositionWithinTheClip) {
    auto picture = greyStore(true);
    GRAPHIC_CACHE cache(3);
    const BBOX extent(40, 30, 129, 99);
    cache.rebuild(extent, GRAY8, 1);
    // The extent has top 40, left 30, right 129 and bottom 99, while a LONG_POINT takes x first,
    // so the corner passed here is (30, 40).
    cache.copyIn(picture.get(), extent, LONG_POINT(extent.left, extent.top));
    ASSERT_NO_FAILURE();

    // Each painted box is the clip cut to the extent. For "part", right is the smaller of 300 and
    // 129 and bottom the smaller of 70 and 99. The last clip starts at top 99 and left 129, so it
    // shares just the corner pixel (129, 99) with the extent.
    const struct {
        const char* name;
        BBOX clip;
        BBOX painted;
    } cases[] = {
        {"whole", BBOX(0, 0, 199, 199), extent},
        {"part", BBOX(60, 50, 300, 70), BBOX(60, 50, 129, 70)},
        {"misses", BBOX(0, 0, 199, 20), BBOX()},
        {"touches one pixel", BBOX(99, 129, 150, 150), BBOX(99, 129, 129, 99)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh target for each clip, since pixels painted by an earlier case would look like
        // painting outside the present box.
        auto dst = greyStore(false);
        cache.paintInto(dst.get(), c.clip);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(paintedOnlyIn(*dst, c.painted), "");
    }
}

TEST_F(GraphicCacheTest, TrimDropsThePreviousGeneration) {
    GRAPHIC_CACHE cache(3);
    cache.rebuild(BBOX(0, 0, 9, 9), GRAY8, 1);
    cache.rebuild(BBOX(0, 0, 19, 19), GRAY8, 1);
    cache.trim(0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(cache.viewPreviousStore(), nullptr);
    EXPECT_EQ(boxOf(cache), BBOX(0, 0, 19, 19));
    EXPECT_EQ(listedStores(), 1);
}

// What a swap may change in a cache. Stores are compared by address, so equality means the very
// same stores in the same roles, not just equal pixels.
struct CacheState {
    PIX_STORE* current;
    PIX_STORE* previous;
    BBOX box;
    bool operator==(const CacheState&) const = default;
};

CacheState stateOf(const GRAPHIC_CACHE& cache) {
    CacheState s{};
    cache.viewStore(&s.current);
    s.previous = cache.viewPreviousStore();
    cache.viewBBox(&s.box);
    return s;
}

// Covers the three states a swap can meet: two generations, which trade places, one committed
// generation, which has nothing to trade with and must stay current, and a cache that was never
// rebuilt.
TEST_F(GraphicCacheTest, SwapAllTwiceLeavesEveryCacheAsItWas) {
    GRAPHIC_CACHE_LIST list;
    auto* two_generations = new GRAPHIC_CACHE(1);
    two_generations->rebuild(BBOX(0, 0, 9, 9), GRAY8, 1);
    two_generations->rebuild(BBOX(5, 5, 30, 40), GRAY8, 1);
    auto* committed = new GRAPHIC_CACHE(2);
    committed->rebuild(BBOX(1, 1, 2, 2), GRAY8, 1);
    committed->commit();
    auto* empty = new GRAPHIC_CACHE(3);
    list.add(two_generations);
    list.add(committed);
    list.add(empty);
    ASSERT_NO_FAILURE();
    const std::vector<CacheState> before = {stateOf(*two_generations), stateOf(*committed), stateOf(*empty)};

    list.swapAll();
    EXPECT_EQ(boxOf(*two_generations), BBOX(0, 0, 9, 9));
    EXPECT_EQ(stateOf(*committed), before[1]);
    list.swapAll();
    const std::vector<CacheState> after = {stateOf(*two_generations), stateOf(*committed), stateOf(*empty)};
    EXPECT_EQ(after, before);

    // The two swaps cancelled out, so the older 10 x 10 generation is the previous one again and
    // is what revert brings back.
    list.revertAll();
    EXPECT_EQ(boxOf(*two_generations), BBOX(0, 0, 9, 9));
    EXPECT_EQ(two_generations->viewPreviousStore(), nullptr);
    EXPECT_EQ(stateOf(*committed), before[1]);
    EXPECT_NO_FAILURE();
}

TEST_F(GraphicCacheTest, FindAnswersTheFirstCacheOfAKeyForRemoval) {
    GRAPHIC_CACHE_LIST list;
    for (std::int32_t key : {5, 9, 9}) list.add(new GRAPHIC_CACHE(key));
    GRAPHIC_CACHE* found = nullptr;
    // Starts as TRUE so that the failed lookup has to write FALSE itself.
    Boolean is_found = TRUE;
    list.find(7, &found, &is_found);
    EXPECT_FALSE(is_found);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(list.viewCount(), 3);

    list.find(9, &found, &is_found);
    ASSERT_TRUE(is_found);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->viewKey(), 9);
    // remove takes no argument: it acts on the entry where the last find stopped, so no other
    // lookup may come between the two calls. It does not delete the cache, which from here on
    // belongs to the caller.
    list.remove();
    std::unique_ptr<GRAPHIC_CACHE> taken(found);
    EXPECT_EQ(list.viewCount(), 2);
    GRAPHIC_CACHE* other = nullptr;
    list.find(9, &other, &is_found);
    ASSERT_TRUE(is_found);
    EXPECT_NE(other, found);
    list.deleteAll();
    EXPECT_EQ(list.viewCount(), 0);
}

TEST_F(GraphicCacheTest, AHardCopyReadBackFromItsFileRepaintsTheSamePixels) {
    auto picture = greyStore(true);
    GRAPHIC_CACHE cache(11);
    const BBOX extent(40, 30, 160, 150);  // across four tiles of the store
    cache.rebuild(extent, GRAY8, 1);
    cache.copyIn(picture.get(), extent, LONG_POINT(extent.left, extent.top));
    ASSERT_NO_FAILURE();

    // Declared before the path and the files so that it is destroyed after them.
    TempFolder folder;
    VL_PATH path((folder.path() + "cache.pof").c_str());
    BBOX stored_box;
    {
        // The writing file lives in its own scope, closed and destroyed before the same path is
        // opened again, so the cache below is built from what was committed and not from objects
        // still in memory.
        PERS_OBJECT_FILE file(&path);
        file.create(20);
        ASSERT_NO_FAILURE();
        RASTER_FILE* raster = nullptr;
        makeCacheHardCopy(cache, &file, &raster, &stored_box);
        ASSERT_NO_FAILURE();
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(stored_box, extent);
        file.addObject(raster);
        // The root is how the raster is found again after reopening, so it has to be set before
        // the commit.
        file.setRoot(raster);
        file.commit();
        ASSERT_NO_FAILURE();
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    PERS_OBJECT_FILE file(&path);
    file.open(FALSE);
    PERS_OBJECT* root = nullptr;
    file.viewRoot(&root);
    ASSERT_NO_FAILURE();
    auto* raster = dynamic_cast<RASTER_FILE*>(root);
    ASSERT_NE(raster, nullptr);
    // The box is handed over beside the raster, so whoever stores a hard copy must keep the box
    // from makeCacheHardCopy with it to get the picture position back.
    std::unique_ptr<GRAPHIC_CACHE> loaded(cacheFromStoredRaster(nullptr, raster, stored_box));
    ASSERT_NO_FAILURE();
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->isValid());
    EXPECT_EQ(boxOf(*loaded), extent);
    auto dst = greyStore(false);
    loaded->paintInto(dst.get(), BBOX(0, 0, 199, 199));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(paintedOnlyIn(*dst, extent), "");
    file.close(FALSE);
    EXPECT_NO_FAILURE();
}

TEST_F(GraphicCacheTest, UpdateKeepsTheReplayedPixelsOfTheClippedExtentOrDropsTheCache) {
    auto display = greyStore(true);
    const BBOX whole(0, 0, SIDE - 1, SIDE - 1);
    const BBOX none;
    // Boxes are written top, left, right, bottom. The extent is cut to the picture, and in fast
    // mode also to the replay box or, without use_replay, to the damage. "fast, damage" gives top
    // max(20 - 10, 60) = 60, left 60, right min(80, 120) = 80 and bottom min(90, 120) = 90.
    const struct {
        const char* name;
        BBOX extent;
        Boolean unbounded, fast, use_replay;
        BBOX replay, damage;
        bool kept;
        BBOX box, stored;
    } cases[] = {
        {"inside", BBOX(10, 20, 80, 90), FALSE, FALSE, FALSE, none, none, true, BBOX(10, 20, 80, 90),
         BBOX(10, 20, 80, 90)},
        {"over the edge", BBOX(150, 170, 260, 240), FALSE, FALSE, FALSE, none, none, true,
         BBOX(150, 170, 199, 199), BBOX(150, 170, 199, 199)},
        {"outside", BBOX(300, 300, 310, 310), FALSE, FALSE, FALSE, none, none, false, none, BBOX(1, 1, 1, 1)},
        {"unbounded", BBOX(10, 20, 80, 90), TRUE, FALSE, FALSE, none, none, false, none, BBOX(1, 1, 1, 1)},
        {"fast, replay box", BBOX(10, 20, 80, 90), FALSE, TRUE, TRUE, BBOX(0, 0, 50, 50), none, true,
         BBOX(10, 20, 50, 50), BBOX(10, 20, 50, 50)},
        {"fast, damage", BBOX(10, 20, 80, 90), FALSE, TRUE, FALSE, none, BBOX(60, 60, 120, 120), true,
         BBOX(60, 60, 80, 90), BBOX(60, 60, 80, 90)},
        {"fast, damage missing", BBOX(10, 20, 80, 90), FALSE, TRUE, FALSE, none, BBOX(100, 100, 120, 120), false,
         none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a cache of an earlier replay.
        auto* cache = new GRAPHIC_CACHE(5);
        cache->rebuild(BBOX(0, 0, 3, 3), GRAY8, 1);
        // A marker box: the outside and unbounded cases must leave it alone, whereas a damage box
        // that misses the extent must overwrite it with the empty box.
        BBOX stored(1, 1, 1, 1);
        CACHE_PICTURE_VIEW picture;
        picture.fast_mode = c.fast;
        picture.replay_box = c.replay;
        picture.picture_box = whole;
        picture.display_store = display.get();
        const Boolean valid =
            updateGraphicCache(&cache, nullptr, c.extent, c.unbounded, picture, c.use_replay, c.damage, &stored);
        ASSERT_NO_FAILURE();
        // Ownership is taken only after the update, because the call may set the pointer to null
        // when it drops the cache.
        std::unique_ptr<GRAPHIC_CACHE> owned(cache);
        EXPECT_EQ(valid != FALSE, c.kept);
        EXPECT_EQ(cache != nullptr, c.kept);
        EXPECT_EQ(stored, c.stored);
        if (!cache) continue;
        EXPECT_EQ(boxOf(*cache), c.box);
        EXPECT_EQ(cache->viewKey(), 5);
        auto dst = greyStore(false);
        cache->paintInto(dst.get(), whole);
        EXPECT_EQ(paintedOnlyIn(*dst, c.box), "");
    }
    // Also covers the dropped cases: there the test has no pointer left to delete, so the update
    // itself must have released the store of the earlier replay.
    EXPECT_EQ(listedStores(), 0);
}

TEST_F(GraphicCacheTest, UpdateWithoutADisplayStoreKeepsNoBlankCache) {
    GRAPHIC_CACHE* cache = nullptr;
    BBOX stored;
    CACHE_PICTURE_VIEW picture;
    picture.picture_box = BBOX(0, 0, 99, 99);
    // With no display store there are no pixels to copy, so the answer is FALSE and the pointer
    // stays null, without an error being reported.
    EXPECT_FALSE(updateGraphicCache(&cache, nullptr, BBOX(0, 0, 9, 9), FALSE, picture, FALSE, BBOX(), &stored));
    EXPECT_NO_FAILURE();
    EXPECT_EQ(cache, nullptr);
}

TEST_F(GraphicCacheTest, ACacheWithoutAStoreMakesNoHardCopy) {
    GRAPHIC_CACHE cache(1);
    RASTER_FILE* raster = reinterpret_cast<RASTER_FILE*>(0x8);
    BBOX box(1, 2, 3, 4);
    // A null file is acceptable here because there is nothing to write. The raster output is set
    // to null, while the box keeps its old value, so callers must test the raster before using the
    // box.
    makeCacheHardCopy(cache, nullptr, &raster, &box);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(raster, nullptr);
    EXPECT_EQ(box, BBOX(1, 2, 3, 4));
}

}  // namespace
