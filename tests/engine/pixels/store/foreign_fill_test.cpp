// A store filled from an image file page by page (PIX_STORE::create over a
// FOREIGN_RASTER_FILE, here the in-memory fake): the pixels against the
// image, the thumbnail sampled at the same time against a reference typed
// here, every finished tile handed to the display once in page order, and
// the failures (the file's read, a tiling that does not match) leaving the
// store unset.
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/foreign_raster_file.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/vl_raster_file.h"
#include "engine/pixels/tiles/tile.h"
#include "support/fake_foreign_file.h"
#include "scratch_store_test.h"

namespace {

// A display that records the box of every tile it was handed.
class RECORDING_SINK : public PIX_TILE_SINK {
public:
    void takeTile(TILE* tile) override {
        BBOX box;
        tile->viewBBox(box);
        boxes.push_back(box);
    }
    std::vector<BBOX> boxes;
};

class ForeignFillTest : public ScratchStoreTest {
protected:
    // A thumbnail store for a w x h image of the type: one tile.
    PIX_STORE* thumbnail(std::uint32_t w, std::uint32_t h, Otype type) {
        std::uint32_t tw = 0, th = 0;
        pictureThumbnailSize(w, h, &tw, &th);
        PIX_STORE* made = scratch();
        made->createBlank(tw, th, type, tw, th, 0);
        EXPECT_NO_FAILURE();
        return made;
    }
};

TEST_F(ForeignFillTest, StoreThumbnailAndDisplayAreFilledPageByPage) {
    struct CASE {
        Otype type;
        std::uint32_t w, h;
    };
    // Tiles chosen by the store: 128 x 128, or the image's width for narrow
    // ones; the thumbnail factor 1 (small images) or more.
    const CASE cases[] = {{RGBA8, 300, 200}, {GRAYA8, 129, 1}, {CMYKA8, 40, 700}, {RGBA8, 128, 128}};
    for (const CASE& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " " + std::to_string(c.w) + " x " + std::to_string(c.h));
        const std::int32_t b = pixBytesPerPixel[c.type];
        const std::vector<u8> image = random(std::size_t{c.w} * c.h * b, c.w + c.h);
        FAKE_FOREIGN_FILE file(c.w, c.h, c.type, 1, image);
        PIX_STORE* target = scratch();
        PIX_STORE* thumb = thumbnail(c.w, c.h, c.type);
        RECORDING_SINK display;
        target->create(&file, c.type, 255, &display, thumb);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(all(target, c.type), image);
        float resolution = 0.0f;
        target->viewResolution(&resolution);
        EXPECT_EQ(resolution, 300.0f);

        // Every tile once, in page order.
        std::uint32_t rows = 0, columns = 0;
        target->viewTileCounts(&rows, &columns);
        ASSERT_EQ(display.boxes.size(), std::size_t{rows} * columns);
        EXPECT_EQ(file.pages_given, static_cast<std::int32_t>(rows * columns));
        for (std::uint32_t n = 0; n < display.boxes.size(); ++n) {
            BBOX expected;
            target->viewTileBBox(static_cast<std::int32_t>(n / columns), static_cast<std::int32_t>(n % columns),
                                 &expected);
            EXPECT_EQ(display.boxes[n].top, expected.top) << n;
            EXPECT_EQ(display.boxes[n].left, expected.left) << n;
        }

        // The thumbnail: g = (max(w, h) + 127) / 128; pixel (x, y) is the
        // image's (g x, g y).
        const std::uint32_t g = (std::max(c.w, c.h) + 127) / 128;
        int tw = 0, th = 0;
        const std::vector<u8> small = all(thumb, c.type, &tw, &th);
        ASSERT_EQ(tw, static_cast<int>((c.w + g - 1) / g));
        ASSERT_EQ(th, static_cast<int>((c.h + g - 1) / g));
        for (int y = 0; y < th; ++y) {
            for (int x = 0; x < tw; ++x) {
                const std::size_t from = (std::size_t{g} * y * c.w + std::size_t{g} * x) * b;
                ASSERT_EQ(std::memcmp(&small[(static_cast<std::size_t>(y) * tw + x) * b], &image[from],
                                      static_cast<std::size_t>(b)),
                          0)
                    << x << "," << y;
            }
        }
    }
}

TEST_F(ForeignFillTest, NativeRasterFileFilledFromAFileReadsBackAfterReopening) {
    const std::vector<u8> image = random(std::size_t{200} * 150 * 4, 9);
    FAKE_FOREIGN_FILE file(200, 150, RGBA8, 1, image);
    TempFolder folder;
    const std::string name = folder.path() + "filled.vlr";
    VL_PATH path(name.c_str());
    {
        VL_RASTER_FILE store(&path);
        store.create(&file, RGBA8, 255, nullptr, nullptr);
        ASSERT_NO_FAILURE();
        store.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    VL_RASTER_FILE again(&path);
    again.open(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(all(&again, RGBA8), image);
    again.close(TRUE);
    again.removeData();
    EXPECT_NO_FAILURE();
}

TEST_F(ForeignFillTest, AFailedReadOrAForeignTilingLeavesTheStoreUnset) {
    const std::vector<u8> image = random(std::size_t{300} * 300 * 4, 3);
    {
        // The third page cannot be read: two tiles were shown, none after.
        FAKE_FOREIGN_FILE file(300, 300, RGBA8, 1, image);
        file.fail_at_page = 2;
        PIX_STORE* target = scratch();
        PIX_STORE* thumb = thumbnail(300, 300, RGBA8);
        RECORDING_SINK display;
        target->create(&file, RGBA8, 255, &display, thumb);
        EXPECT_EQ(statusCode(), FAKE_FOREIGN_FILE::FAILURE);
        clearError();
        EXPECT_FALSE(target->isSet());
        EXPECT_EQ(display.boxes.size(), 2u);
    }
    {
        // A file with no pixels: the store refuses the size.
        FAKE_FOREIGN_FILE file(300, 300, RGBA8, 1, image);
        file.zero_size = true;
        PIX_STORE* target = scratch();
        target->create(&file, RGBA8, 255, nullptr, nullptr);
        EXPECT_EQ(statusCode(), PIX_STORE_NOT_SET);
        clearError();
        EXPECT_FALSE(target->isSet());
        EXPECT_EQ(file.pages_given, 0);
    }
}

TEST(ForeignTargetType, ColourKindsGiveTheStoreType) {
    const struct {
        std::int32_t kind;
        Otype type;
    } cases[] = {{0, RGBA8}, {1, RGBA8}, {4, RGBA8}, {5, CMYKA8}, {7, CMYKA8}, {8, GRAYA8}, {9, GRAYA8}, {10, RGBA8}};
    for (const auto& c : cases) EXPECT_EQ(foreignTargetType(c.kind), c.type) << c.kind;
}

}  // namespace
