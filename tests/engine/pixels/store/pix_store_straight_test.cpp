// A picture file's full store made from another store (createConverted) or
// from an image file (create over a FOREIGN_RASTER_FILE) in a file still
// being made: its pages go straight to the file, never held in the page
// cache, and the file is byte for byte the one the page cache's commit
// writes (the same store made in a finished file), over pixel types,
// conversions and sizes with clipped edge tiles; the pixels read back; an
// image file's pages are shown and sampled into the thumbnail as on the
// cache's road.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/storage/page_cache.h"
#include "engine/foundation/storage/page_list_manager.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/vl_raster_file.h"
#include "engine/pixels/tiles/tile.h"
#include "support/fake_foreign_file.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/random_bytes.h"
#include "support/session_test.h"

namespace {

// The pages the container's cache holds, at every level.
std::int32_t straightCachedPages(VL_RASTER_FILE* store) {
    PAGE_CACHE* cache = store->viewContainer()->viewPageCache();
    std::int32_t pages = 0;
    for (std::int32_t level = 0; cache && level < cache->viewLevelCount(); ++level) {
        if (cache->viewLevel(level)) pages += cache->viewLevel(level)->viewPageCount();
    }
    return pages;
}

class PixStoreStraightTest : public SessionScratchTest {
protected:
    // A full store (sub-file 1 at byte 0, fixed) made from the source in a
    // new file, committed; the file provisional (still being made) or not.
    std::unique_ptr<VL_RASTER_FILE> straightMade(const std::string& name, PIX_STORE* source, Otype type,
                                                 bool provisional) {
        VL_PATH path((folder_.path() + name).c_str());
        auto store = std::make_unique<VL_RASTER_FILE>(&path);
        store->setFileId(PICTURE_FULL_STORE_ID);
        store->setFileOffset(0);
        store->fixedFile(TRUE);
        store->viewContainer()->viewDiskFile()->setProvisional(provisional ? TRUE : FALSE);
        store->createConverted(source, type, 255, nullptr);
        return store;
    }

    // The same made from an image file, shown to the display and sampled
    // into the thumbnail.
    std::unique_ptr<VL_RASTER_FILE> straightImported(const std::string& name, FOREIGN_RASTER_FILE* file, Otype type,
                                                     bool provisional, PIX_TILE_SINK* display, PIX_STORE* thumbnail) {
        VL_PATH path((folder_.path() + name).c_str());
        auto store = std::make_unique<VL_RASTER_FILE>(&path);
        store->setFileId(PICTURE_FULL_STORE_ID);
        store->setFileOffset(0);
        store->fixedFile(TRUE);
        store->viewContainer()->viewDiskFile()->setProvisional(provisional ? TRUE : FALSE);
        store->create(file, type, 255, display, thumbnail);
        return store;
    }

    TempFolder folder_;
};

// A display that keeps the box and the pixels of every tile it is shown.
class STRAIGHT_SHOWN_TILES : public PIX_TILE_SINK {
public:
    explicit STRAIGHT_SHOWN_TILES(Otype type) : type_(type) {}
    void takeTile(TILE* tile) override {
        BBOX box;
        tile->viewBBox(box);
        boxes.push_back(box);
        const std::size_t n =
            static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * pixBytesPerPixel[type_];
        pixels.emplace_back(tile->viewPixels(), tile->viewPixels() + n);
    }
    std::vector<BBOX> boxes;
    std::vector<std::vector<std::uint8_t>> pixels;

private:
    Otype type_;
};

TEST_F(PixStoreStraightTest, PagesMadeStraightGiveTheFileTheCacheWrites) {
    struct CASE {
        Otype source_type, type;
        int w, h;
    };
    const CASE cases[] = {
        {RGBA8, RGBA8, 37, 21},   // edge tiles clipped both ways
        {RGBA8, RGBA8, 64, 32},   // whole tiles only
        {GRAYA8, GRAYA8, 19, 40}, // one stored byte a pixel
        {CMYKA8, CMYKA8, 33, 17}, // four
        {RGBA8, GRAYA8, 29, 23},  // converted on the way
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "types " << c.source_type << " -> " << c.type << ", " << c.w << " x "
                                        << c.h);
        const std::vector<std::uint8_t> bytes = randomBytes(
            static_cast<std::size_t>(c.w) * static_cast<std::size_t>(c.h) * pixBytesPerPixel[c.source_type],
            static_cast<unsigned>(40 + n));
        StorePtr source = storeOf(c.w, c.h, c.source_type, bytes);
        ASSERT_NO_FAILURE();
        const std::string straight_name = "straight" + std::to_string(n) + ".vtl";
        const std::string cached_name = "cached" + std::to_string(n) + ".vtl";
        ++n;

        auto straight = straightMade(straight_name, source.get(), c.type, true);
        ASSERT_NO_FAILURE();
        straight->commit();
        ASSERT_NO_FAILURE();
        // Straight: the cache never held a page.
        EXPECT_EQ(straightCachedPages(straight.get()), 0);
        auto cached = straightMade(cached_name, source.get(), c.type, false);
        ASSERT_NO_FAILURE();
        cached->commit();
        ASSERT_NO_FAILURE();
        EXPECT_GT(straightCachedPages(cached.get()), 0);

        // The straight store reads what its file holds from the start.
        const BBOX all(0, 0, c.w - 1, c.h - 1);
        const std::vector<std::uint8_t> straight_pixels = pixelsOf(straight.get(), c.type, all);
        straight->close(FALSE);
        cached->close(FALSE);
        ASSERT_NO_FAILURE();

        // The same file but for the creation time (bytes 12 to 15 of the
        // container's header).
        std::string straight_bytes = readFileBytes(folder_.path() + straight_name);
        std::string cached_bytes = readFileBytes(folder_.path() + cached_name);
        ASSERT_EQ(straight_bytes.size(), cached_bytes.size());
        ASSERT_GT(straight_bytes.size(), std::size_t{16});
        straight_bytes.replace(12, 4, 4, '\0');
        cached_bytes.replace(12, 4, 4, '\0');
        EXPECT_TRUE(straight_bytes == cached_bytes);

        // Reopened, both read the same pixels: the source's colour bytes,
        // alpha 255 (the file keeps none).
        const auto reopened = [&](const std::string& name) {
            VL_PATH path((folder_.path() + name).c_str());
            VL_RASTER_FILE again(&path);
            again.setFileId(PICTURE_FULL_STORE_ID);
            again.open(TRUE);
            std::vector<std::uint8_t> pixels = pixelsOf(&again, c.type, all);
            again.close(TRUE);
            return pixels;
        };
        const std::vector<std::uint8_t> expected = reopened(cached_name);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(reopened(straight_name), expected);
        EXPECT_EQ(straight_pixels, expected);
        if (c.source_type == c.type) {
            std::vector<std::uint8_t> opaque = bytes;
            for (std::size_t i = 0; i < opaque.size(); i += pixBytesPerPixel[c.type]) opaque[i] = 255;
            EXPECT_EQ(expected, opaque);
        }
    }
}

TEST_F(PixStoreStraightTest, PagesOfAnImageFileMadeStraightGiveTheFileTheCacheWrites) {
    struct CASE {
        Otype type;
        std::uint32_t w, h;
    };
    const CASE cases[] = {
        {RGBA8, 300, 200},   // edge tiles clipped both ways
        {RGBA8, 256, 128},   // whole tiles only
        {GRAYA8, 129, 40},   // one stored byte a pixel
        {CMYKA8, 40, 300},   // four; the image's width as the tile's
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.w << " x " << c.h);
        const std::vector<std::uint8_t> image =
            randomBytes(std::size_t{c.w} * c.h * pixBytesPerPixel[c.type], static_cast<unsigned>(70 + n));
        const std::string straight_name = "imported_straight" + std::to_string(n) + ".vtl";
        const std::string cached_name = "imported_cached" + std::to_string(n) + ".vtl";
        ++n;
        std::uint32_t thumb_w = 0, thumb_h = 0;
        pictureThumbnailSize(c.w, c.h, &thumb_w, &thumb_h);
        // One-tile thumbnails, as a picture's.
        const auto thumbnail = [&] {
            StorePtr made(FAST_RASTER::make("test"));
            made->createBlank(thumb_w, thumb_h, c.type, thumb_w, thumb_h, 0);
            return made;
        };
        StorePtr straight_thumb = thumbnail(), cached_thumb = thumbnail();
        ASSERT_NO_FAILURE();

        FAKE_FOREIGN_FILE straight_file(c.w, c.h, c.type, 1, image);
        STRAIGHT_SHOWN_TILES straight_shown(c.type);
        auto straight =
            straightImported(straight_name, &straight_file, c.type, true, &straight_shown, straight_thumb.get());
        ASSERT_NO_FAILURE();
        EXPECT_EQ(straightCachedPages(straight.get()), 0);
        FAKE_FOREIGN_FILE cached_file(c.w, c.h, c.type, 1, image);
        STRAIGHT_SHOWN_TILES cached_shown(c.type);
        auto cached = straightImported(cached_name, &cached_file, c.type, false, &cached_shown, cached_thumb.get());
        ASSERT_NO_FAILURE();
        EXPECT_GT(straightCachedPages(cached.get()), 0);

        // Every page asked once, shown once in page order with the same
        // pixels, and the same thumbnail.
        EXPECT_EQ(straight_file.pages_given, cached_file.pages_given);
        ASSERT_EQ(straight_shown.boxes.size(), cached_shown.boxes.size());
        for (std::size_t i = 0; i < cached_shown.boxes.size(); ++i) {
            EXPECT_EQ(straight_shown.boxes[i], cached_shown.boxes[i]) << i;
            EXPECT_TRUE(straight_shown.pixels[i] == cached_shown.pixels[i]) << i;
        }
        const BBOX small(0, 0, static_cast<std::int32_t>(thumb_w) - 1, static_cast<std::int32_t>(thumb_h) - 1);
        EXPECT_EQ(pixelsOf(straight_thumb.get(), c.type, small), pixelsOf(cached_thumb.get(), c.type, small));

        // The pixels, and the same file but for the creation time.
        const BBOX all(0, 0, static_cast<std::int32_t>(c.w) - 1, static_cast<std::int32_t>(c.h) - 1);
        std::vector<std::uint8_t> opaque = image;
        for (std::size_t i = 0; i < opaque.size(); i += pixBytesPerPixel[c.type]) opaque[i] = 255;
        EXPECT_EQ(pixelsOf(straight.get(), c.type, all), opaque);
        straight->close(FALSE);
        cached->close(FALSE);
        ASSERT_NO_FAILURE();
        std::string straight_bytes = readFileBytes(folder_.path() + straight_name);
        std::string cached_bytes = readFileBytes(folder_.path() + cached_name);
        ASSERT_EQ(straight_bytes.size(), cached_bytes.size());
        ASSERT_GT(straight_bytes.size(), std::size_t{16});
        straight_bytes.replace(12, 4, 4, '\0');
        cached_bytes.replace(12, 4, 4, '\0');
        EXPECT_TRUE(straight_bytes == cached_bytes);
    }
}

TEST_F(PixStoreStraightTest, OnlyAPackedStoreInAFileBeingMadeTakesBytesStraight) {
    const std::vector<std::uint8_t> bytes = opaquePixels(20 * 10, 9);
    StorePtr source = storeOf(20, 10, RGBA8, bytes);
    // Made and committed in a finished file: the container holds its pages,
    // takes no bytes straight and refuses them.
    auto store = straightMade("finished.vtl", source.get(), RGBA8, false);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(store->writesStoredBytesStraight());
    const char stored[3] = {1, 2, 3};
    store->writeStoredBytes(0, 3, stored);
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    clearError();
    store->close(FALSE);
    ASSERT_NO_FAILURE();
    // A file being made with a page taken through the cache: no more.
    VL_PATH path((folder_.path() + "making.vtl").c_str());
    VL_RASTER_FILE making(&path);
    making.setFileId(PICTURE_FULL_STORE_ID);
    making.setFileOffset(0);
    making.fixedFile(TRUE);
    making.viewContainer()->viewDiskFile()->setProvisional(TRUE);
    making.createBlank(20, 10, RGBA8, 16, 16, 0);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(making.writesStoredBytesStraight());
    // Bytes past the data area are refused, nothing written.
    making.writeStoredBytes(making.viewColorDataSize() - 2, 3, stored);
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    clearError();
    making.putPixelBuffer(RGBA8, BBOX(0, 0, 19, 9), const_cast<char*>(reinterpret_cast<const char*>(bytes.data())),
                          FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(making.writesStoredBytesStraight());
    making.commit();
    making.close(FALSE);
    ASSERT_NO_FAILURE();
}

}  // namespace
