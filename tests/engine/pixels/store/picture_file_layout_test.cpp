// The picture file's pixel stores: the layout of its three sub-files (R, the
// offsets, the refusals), the thumbnail's size, the bytes of a 100 x 50 ARGB
// picture file written through the stores, and the current store tied to the
// full store (pages read through the tie, written pages its own, commit,
// reopen and undo) over pixel types and tile sizes against a plain buffer.
#include "engine/pixels/store/picture_file_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/storage/q418_file.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/curr_pix_store.h"
#include "engine/pixels/store/vl_raster_file.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/stored_bytes.h"

namespace {

// ---------------------------------------------------------------------------
// Layout and sizes

TEST(PictureFileLayout, SubFilesFollowFromTheSizeAndTheType) {
    struct CASE {
        std::uint32_t w, h;
        Otype type;
        Boolean in_file;
        std::int64_t r, current, objects;
    };
    const CASE cases[] = {
        {100, 50, RGBA8, TRUE, 16024, 16024, 32048},
        {100, 50, RGBA8, FALSE, 16024, -1, 16024},
        {100, 50, GRAYA8, TRUE, 6024, 6024, 12048},
        {100, 50, CMYKA8, TRUE, 21024, 21024, 42048},
        {100, 50, GRAY8, TRUE, 1024, 1024, 2048},
        // 2R beyond the 32-bit offsets: the current store stays a scratch store.
        {20000, 20000, RGBA8, TRUE, 1200001024, -1, 1200001024},
        // 2R just inside the 32-bit offsets, and just beyond them.
        {32767, 10922, RGBA8, TRUE, 1073644546, 1073644546, 2147289092},
        {32767, 10923, RGBA8, TRUE, 1073742847, -1, 1073742847},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " type " + std::to_string(c.type));
        PICTURE_FILE_LAYOUT layout;
        ASSERT_TRUE(planPictureFile(c.w, c.h, c.type, c.in_file, &layout, "test"));
        EXPECT_EQ(layout.sub_file_size, c.r);
        EXPECT_EQ(layout.full_store_offset, 0);
        EXPECT_EQ(layout.current_store_offset, c.current);
        EXPECT_EQ(layout.object_store_offset, c.objects);
        EXPECT_EQ(layout.current_in_file, c.current >= 0 ? TRUE : FALSE);
    }
    EXPECT_FALSE(statusFailed());
}

TEST(PictureFileLayout, SizesTheRootCannotKeepOrTheOffsetsCannotReachAreRefused) {
    struct CASE {
        std::uint32_t w, h;
        Otype type;
    };
    const CASE cases[] = {
        {32768, 1, RGBA8}, {1, 32768, RGBA8}, {0, 10, RGBA8}, {10, 0, RGBA8},
        {32767, 32767, RGBA8},  // R = 3.2 GB
        {100, 100, 0},          {100, 100, 15},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " type " + std::to_string(c.type));
        PICTURE_FILE_LAYOUT layout;
        layout.sub_file_size = 77;
        EXPECT_FALSE(planPictureFile(c.w, c.h, c.type, TRUE, &layout, "here"));
        EXPECT_EQ(statusCode(), PICTURE_FILE_TOO_LARGE);
        EXPECT_STREQ(statusMessage(), MSG_PICTURE_FILE_TOO_LARGE);
        EXPECT_STREQ(statusLocation(), "here");
        EXPECT_EQ(layout.sub_file_size, 77);
        clearError();
    }
    // The largest sides the root keeps are accepted where R fits: a grey
    // picture, current store and all.
    PICTURE_FILE_LAYOUT layout;
    EXPECT_TRUE(planPictureFile(32767, 32767, GRAYA8, TRUE, &layout, "here"));
    EXPECT_EQ(layout.current_in_file, TRUE);
    EXPECT_EQ(layout.object_store_offset, 2 * (std::int64_t{32767} * 32767 + 1024));
}

TEST(PictureFileLayout, ThumbnailKeepsAtMost128PixelsASide) {
    struct CASE {
        std::uint32_t w, h, tw, th;
    };
    const CASE cases[] = {
        {1000, 300, 125, 38}, {128, 128, 128, 128}, {129, 1, 65, 1}, {1, 129, 1, 65},
        {1, 1, 1, 1},         {32767, 2, 128, 1},   {256, 255, 128, 128}, {0, 5, 0, 0},
    };
    for (const CASE& c : cases) {
        std::uint32_t tw = 99, th = 99;
        pictureThumbnailSize(c.w, c.h, &tw, &th);
        EXPECT_EQ(tw, c.tw) << c.w << " x " << c.h;
        EXPECT_EQ(th, c.th) << c.w << " x " << c.h;
    }
}

// ---------------------------------------------------------------------------
// Stores in one picture file

// The test's own pixels: opaque (packed stores keep no alpha), byte k of
// pixel (x, y) from a pattern with a seed.
std::vector<std::uint8_t> patternPixels(std::int32_t w, std::int32_t h, std::int32_t b, std::int32_t seed) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * b);
    std::size_t at = 0;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            for (std::int32_t k = 0; k < b; ++k)
                out[at++] = k == 0 ? 255 : static_cast<std::uint8_t>(x * 7 + y * 13 + k * 31 + seed);
    return out;
}

class PictureFileStoresTest : public SessionScratchTest {
protected:
    std::string pathText(const char* name) const { return folder_.path() + name; }

    // The full store made in a new picture file (sub-file 1 at byte 0,
    // fixed), filled with the pattern and committed; open for editing.
    std::unique_ptr<VL_RASTER_FILE> fullStore(const char* name, std::uint32_t w, std::uint32_t h, Otype type,
                                              std::uint32_t tw, std::uint32_t th) {
        VL_PATH path(pathText(name).c_str());
        auto store = std::make_unique<VL_RASTER_FILE>(&path);
        store->setFileId(PICTURE_FULL_STORE_ID);
        store->setFileOffset(0);
        store->fixedFile(TRUE);
        store->createWithColor(w, h, type, 72.0f, nullptr, tw, th, 1, 255);
        if (statusFailed()) return store;
        auto pixels = patternPixels(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h),
                                    pixBytesPerPixel[type], 1);
        store->putPixelBuffer(type, BBOX(0, 0, static_cast<std::int32_t>(w) - 1, static_cast<std::int32_t>(h) - 1),
                              reinterpret_cast<char*>(pixels.data()), FALSE);
        if (!statusFailed()) store->commit();
        return store;
    }
    // A current store at byte offset in the full store's file (sub-file 2,
    // fixed), made as a duplicate of the full store and tied to it.
    std::unique_ptr<CURR_PIX_STORE> tiedCurrent(VL_RASTER_FILE* full, std::int64_t offset) {
        auto store = std::make_unique<CURR_PIX_STORE>(full->viewContainer());
        store->setFileId(PICTURE_CURRENT_STORE_ID);
        store->setFileOffset(static_cast<std::int32_t>(offset));
        store->fixedFile(TRUE);
        full->duplicate(nullptr, store.get());
        if (statusFailed()) return store;
        store->setSrcRasterFile(full);
        if (!statusFailed()) store->updateLinkInfo();
        return store;
    }

    TempFolder folder_;
};

TEST_F(PictureFileStoresTest, ThreeSubFilesLieAtZeroRAndTwoRWithTheirHeaders) {
    auto full = fullStore("pic.vtl", 100, 50, RGBA8, 0, 0);
    ASSERT_NO_FAILURE();
    PICTURE_FILE_LAYOUT layout;
    ASSERT_TRUE(planPictureFile(100, 50, RGBA8, TRUE, &layout, "test"));
    EXPECT_EQ(full->viewColorDataSize() + Q418_HEADER_AREA, layout.sub_file_size);
    auto current = tiedCurrent(full.get(), layout.current_store_offset);
    ASSERT_NO_FAILURE();
    current->commit();
    ASSERT_NO_FAILURE();
    // The object store's container after them, the last of the file.
    Q418_FILE objects(full->viewContainer(), PICTURE_OBJECT_STORE_ID);
    objects.setBaseOffset(layout.object_store_offset);
    objects.create(272, 512, 0, 0, nullptr);
    ASSERT_NO_FAILURE();
    objects.writeApplHeader(0, 8, "PICTURE", FALSE);
    objects.commit();
    objects.close();
    current->close(FALSE);
    full->close(FALSE);
    ASSERT_NO_FAILURE();

    const std::string bytes = readFileBytes(pathText("pic.vtl"));
    ASSERT_GE(bytes.size(), std::size_t{32048 + 1024});
    struct SUB {
        std::int64_t at;
        std::int16_t id, last;
    };
    for (const SUB& sub : {SUB{0, 1, 0}, SUB{16024, 2, 0}, SUB{32048, 3, 1}}) {
        SCOPED_TRACE("sub-file " + std::to_string(sub.id));
        const auto at = static_cast<std::size_t>(sub.at);
        EXPECT_EQ(bytes.substr(at, 8), "Q418FILE");
        EXPECT_EQ(get16(bytes, at + 54), sub.id);
        EXPECT_EQ(get16(bytes, at + 56), sub.last);
        EXPECT_EQ(get32(bytes, at + 58), sub.at);
    }
    // Sub-file 1's application header.
    EXPECT_EQ(bytes.substr(66, 16), std::string("VLRASTERFILE\0\0\0\0", 16));
    EXPECT_EQ(get32(bytes, 66 + 16), 1);
    EXPECT_EQ(get32(bytes, 66 + 20), 400);
    EXPECT_EQ(get32(bytes, 66 + 24), 50);
    EXPECT_EQ(get32(bytes, 66 + 44), RGBA8);
    // Its colour bytes: tile rows one after the other, three bytes a pixel,
    // so pixel (x, y) of the single tile row lies at 1024 + 3 (y x 100 + x).
    const auto reference = patternPixels(100, 50, 4, 1);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{99, 0}, std::pair{37, 21}, std::pair{99, 49}}) {
        const std::size_t at = 1024 + 3 * static_cast<std::size_t>(y * 100 + x);
        for (int k = 1; k < 4; ++k) {
            EXPECT_EQ(static_cast<std::uint8_t>(bytes[at + k - 1]),
                      reference[4 * static_cast<std::size_t>(y * 100 + x) + k])
                << x << "," << y << " byte " << k;
        }
    }
    // Sub-file 2, committed as a duplicate, holds the same colour bytes.
    EXPECT_EQ(bytes.substr(16024 + 1024, 15000), bytes.substr(1024, 15000));

    // Each sub-file opens again on its own.
    VL_PATH path(pathText("pic.vtl").c_str());
    VL_RASTER_FILE again(&path);
    again.setFileId(PICTURE_FULL_STORE_ID);
    again.open(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixelsOf(&again, RGBA8, BBOX(0, 0, 99, 49)), reference);
    CURR_PIX_STORE current_again(again.viewContainer());
    current_again.setFileId(PICTURE_CURRENT_STORE_ID);
    Boolean found = FALSE;
    current_again.verifyFile(&found);
    EXPECT_TRUE(found);
    current_again.open(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(current_again.viewFileOffset(), 16024);
    EXPECT_EQ(pixelsOf(&current_again, RGBA8, BBOX(0, 0, 99, 49)), reference);
    current_again.close(TRUE);
    again.close(TRUE);
    EXPECT_NO_FAILURE();
}

// The current store tied to the full store, for pixel types and tile sizes:
// after creation every page reads through the tie and nothing of the pixels
// is in the current sub-file; a written tile is the current store's own and
// the full store keeps its pixels; undo takes the write back; commit and
// reopen read both parts right.
TEST_F(PictureFileStoresTest, TiedCurrentStoreReadsUnwrittenPagesFromTheFullStore) {
    struct CASE {
        Otype type;
        std::uint32_t w, h, tw, th;
    };
    const CASE cases[] = {
        {RGBA8, 100, 50, 0, 0},    {RGBA8, 70, 45, 32, 16}, {GRAYA8, 61, 33, 16, 16},
        {CMYKA8, 40, 30, 8, 32},   {RED, 50, 20, 64, 8},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " " + std::to_string(c.w) + " x " + std::to_string(c.h) +
                     " tiles " + std::to_string(c.tw) + " x " + std::to_string(c.th));
        const std::string name = "tied" + std::to_string(n++) + ".vtl";
        const auto w = static_cast<std::int32_t>(c.w), h = static_cast<std::int32_t>(c.h);
        const std::int32_t b = pixBytesPerPixel[c.type];
        const BBOX all(0, 0, w - 1, h - 1);
        auto full = fullStore(name.c_str(), c.w, c.h, c.type, c.tw, c.th);
        ASSERT_NO_FAILURE();
        const std::int64_t r = full->viewColorDataSize() + Q418_HEADER_AREA;
        ASSERT_EQ(r, pictureSubFileSize(c.w, c.h, c.type));
        auto current = tiedCurrent(full.get(), r);
        ASSERT_NO_FAILURE();

        // Every page reads through the tie; the current sub-file holds no
        // pixel yet (its data area reads as zeros).
        std::vector<std::uint8_t> reference = patternPixels(w, h, b, 1);
        EXPECT_EQ(pixelsOf(current.get(), c.type, all), reference);
        {
            const std::string bytes = readFileBytes(pathText(name.c_str()));
            ASSERT_GE(bytes.size(), static_cast<std::size_t>(2 * r));
            EXPECT_EQ(bytes.substr(static_cast<std::size_t>(r + Q418_HEADER_AREA),
                                   static_cast<std::size_t>(r - Q418_HEADER_AREA)),
                      std::string(static_cast<std::size_t>(r - Q418_HEADER_AREA), '\0'));
        }

        // A box inside the second tile row and column written: only the
        // current store sees it.
        std::uint32_t tw = 0, th = 0;
        current->viewTileSize(&tw, &th);
        const std::int32_t top = std::min<std::int32_t>(static_cast<std::int32_t>(th), h - 1);
        const std::int32_t left = std::min<std::int32_t>(static_cast<std::int32_t>(tw), w - 1);
        const BBOX box(top, left, std::min(top + 3, h - 1), std::min(left + 4, w - 1));
        std::vector<std::uint8_t> ink = patternPixels(box.viewWidth(), box.viewHeight(), b, 77);
        current->softCommit();
        current->putPixelBuffer(c.type, box, reinterpret_cast<char*>(ink.data()), FALSE);
        ASSERT_NO_FAILURE();
        std::vector<std::uint8_t> expected = reference;
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x)
                std::memcpy(&expected[(static_cast<std::size_t>(y) * w + x) * b],
                            &ink[(static_cast<std::size_t>(y - box.top) * box.viewWidth() + (x - box.left)) * b],
                            static_cast<std::size_t>(b));
        EXPECT_EQ(pixelsOf(current.get(), c.type, all), expected);
        EXPECT_EQ(pixelsOf(full.get(), c.type, all), reference);
        // Undo takes the write back to the full store's pixels, redo again.
        Boolean done = FALSE;
        current->undo(nullptr, &done);
        EXPECT_TRUE(done);
        EXPECT_EQ(pixelsOf(current.get(), c.type, all), reference);
        current->redo(nullptr, &done);
        EXPECT_TRUE(done);
        EXPECT_EQ(pixelsOf(current.get(), c.type, all), expected);

        current->commit();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(current->viewSrcRasterFile(), full.get());
        EXPECT_EQ(pixelsOf(current.get(), c.type, all), expected);
        current->close(FALSE);
        full->close(FALSE);
        ASSERT_NO_FAILURE();

        // Reopened with no tie: both parts read right, the full store is
        // as it was.
        VL_PATH path(pathText(name.c_str()).c_str());
        VL_RASTER_FILE full_again(&path);
        full_again.setFileId(PICTURE_FULL_STORE_ID);
        full_again.open(TRUE);
        CURR_PIX_STORE current_again(full_again.viewContainer());
        current_again.setFileId(PICTURE_CURRENT_STORE_ID);
        current_again.open(TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pixelsOf(&current_again, c.type, all), expected);
        EXPECT_EQ(pixelsOf(&full_again, c.type, all), reference);
        current_again.close(TRUE);
        full_again.close(TRUE);
        ASSERT_NO_FAILURE();
    }
}

TEST_F(PictureFileStoresTest, TieToAStoreLaidOutOtherwiseIsRefused) {
    auto full = fullStore("a.vtl", 40, 20, RGBA8, 0, 0);
    ASSERT_NO_FAILURE();
    VL_PATH other_path(pathText("b.vtl").c_str());
    VL_RASTER_FILE other(&other_path);
    other.setFileId(PICTURE_CURRENT_STORE_ID);
    other.createWithColor(41, 20, RGBA8, 72.0f, nullptr, 0, 0, 1, 255);
    ASSERT_NO_FAILURE();
    other.setSrcRasterFile(full.get());
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    clearError();
    EXPECT_EQ(other.viewSrcRasterFile(), nullptr);
    EXPECT_EQ(other.viewContainer()->viewSource(), nullptr);
    other.close(FALSE);
    full->close(FALSE);
    EXPECT_NO_FAILURE();
}

// The full store closed while the current store still reads through it: the
// tie is cut, nothing is read from the store that went, the written tile
// stays, and the current store refuses to commit zeros in place of the pages
// it never had.
TEST_F(PictureFileStoresTest, FullStoreClosedFirstCutsTheTieAndStopsTheCommit) {
    auto full = fullStore("gone.vtl", 64, 40, RGBA8, 32, 32);
    ASSERT_NO_FAILURE();
    auto current = tiedCurrent(full.get(), pictureSubFileSize(64, 40, RGBA8));
    ASSERT_NO_FAILURE();
    std::vector<std::uint8_t> ink = patternPixels(4, 4, 4, 9);
    current->putPixelBuffer(RGBA8, BBOX(2, 2, 5, 5), reinterpret_cast<char*>(ink.data()), FALSE);
    ASSERT_NO_FAILURE();
    full->close(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixelsOf(current.get(), RGBA8, BBOX(2, 2, 5, 5)), ink);
    EXPECT_EQ(pixelsOf(current.get(), RGBA8, BBOX(39, 63, 63, 39)), std::vector<std::uint8_t>({255, 0, 0, 0}));
    current->commit();
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    clearError();
    current->close(FALSE);
    EXPECT_NO_FAILURE();
}

// A block copy of whole pages does not fit a packed sub-file: refused
// before a byte is written, so sub-file 3 after it is untouched.
TEST_F(PictureFileStoresTest, BlockCopyIntoOrOutOfAPackedSubFileIsRefused) {
    auto full = fullStore("copy.vtl", 40, 30, RGBA8, 16, 16);
    ASSERT_NO_FAILURE();
    const std::int64_t r = pictureSubFileSize(40, 30, RGBA8);
    Q418_FILE objects(full->viewContainer(), PICTURE_OBJECT_STORE_ID);
    objects.setBaseOffset(2 * r);
    objects.create(8, 512, 0, 0, nullptr);
    objects.writeApplHeader(0, 8, "objects!", FALSE);
    objects.commit();
    objects.close();
    ASSERT_NO_FAILURE();
    const std::string before = readFileBytes(pathText("copy.vtl"));

    CURR_PIX_STORE current(full->viewContainer());
    current.setFileId(PICTURE_CURRENT_STORE_ID);
    current.setFileOffset(static_cast<std::int32_t>(r));
    current._createFrom(full.get());
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    clearError();
    VL_PATH plain_path(pathText("plain.vlr").c_str());
    VL_RASTER_FILE plain(&plain_path);
    plain._createFrom(full.get());
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    clearError();
    full->close(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(pathText("copy.vtl")), before);
}

}  // namespace
