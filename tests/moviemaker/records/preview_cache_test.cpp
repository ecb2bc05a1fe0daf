// The preview cache: files named by key in the export folder, written once,
// read back exactly, removed with their entries; a vanished or spoilt file
// dropped so its place renders again.
#include "moviemaker/records/preview_cache.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own, named by process id and test name so that tests run
// side by side don't share files. A run that ended before TearDown could leave the same name
// behind, hence the removal before the folder is made.
struct PreviewCacheTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("preview_cache_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

// n pictures of 4 x 3, picture i filled with bytes i*10 + channel.
CPreviewRec record(std::int32_t clip, std::int32_t slot, int n) {
    CPreviewRec rec;
    rec.key = CPreviewCache::KeyOf(clip, slot);
    rec.width = 4;
    rec.height = 3;
    rec.imageCount = n;
    rec.frameRate = 25.0;
    rec.name = "Preview Picture";
    // Takes no arguments, so the size and count have to be set before it, and it has to come
    // before the first Add.
    rec.CreatePictures();
    for (int i = 0; i < n; ++i) {
        std::vector<std::uint8_t> px(4 * 3 * 3);
        // Byte b sits in row b / 12 and channel b % 3, so byte 14 of picture 2 is 20 + 2 + 1 = 23.
        // Within a picture the values spread by 4 at most, so no two pictures share one.
        for (std::size_t b = 0; b < px.size(); ++b) px[b] = static_cast<std::uint8_t>(i * 10 + b % 3 + b / 12);
        rec.pictures->Add(px.data());
    }
    rec.soundCues = {(2 << 16) | 7, (5 << 16) | 1};
    return rec;
}

TEST_F(PreviewCacheTest, StoredFileReadsBackExactlyAndASecondStoreWritesNothing) {
    CPreviewCache cache(dir.string());
    EXPECT_EQ(cache.PathOf(CPreviewCache::KeyOf(3, 2)), (dir / "196610.prv").string());
    CPreviewRec rec = record(3, 2, 6);
    ASSERT_EQ(cache.Store(rec), 1);
    const fs::path file = dir / "196610.prv";
    ASSERT_TRUE(fs::exists(file));
    const auto written = fs::last_write_time(file);
    const auto size = fs::file_size(file);
    // Same key again: no write, even of other content.
    CPreviewRec other = record(3, 2, 1);
    // One picture against the stored six: were it written, the size would change even where the
    // file time is too coarse to tell.
    EXPECT_EQ(cache.Store(other), 0);
    EXPECT_EQ(fs::file_size(file), size);
    EXPECT_EQ(fs::last_write_time(file), written);

    auto back = cache.Load(3, 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->key, rec.key);
    EXPECT_EQ(back->width, 4);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(back->name, "Preview Picture");
    EXPECT_EQ(back->frameRate, 10.0);  // a file keeps no rate
    EXPECT_EQ(back->soundCues, rec.soundCues);
    ASSERT_EQ(back->pictures->viewCount(), 6);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(0, std::memcmp(back->pictures->viewPicture(i), rec.pictures->viewPicture(i), 4 * 3 * 3)) << i;
    EXPECT_FALSE(cache.Load(3, 1));
    EXPECT_FALSE(cache.Load(-1, 2));
}

TEST_F(PreviewCacheTest, RemoveDeletesTheFileAndRemoveAllEveryOne) {
    // A trailing slash here and none in the first test: both have to lead to the same file names.
    CPreviewCache cache(dir.string() + "/");
    for (int slot = 0; slot < 3; ++slot) {
        CPreviewRec rec = record(1, slot, 2);
        ASSERT_EQ(cache.Store(rec), 1);
    }
    // Drops key 65536 + 1 = 65537 and its file; the repeat finds no entry and returns 0.
    EXPECT_EQ(cache.Remove(1, 1), 1);
    EXPECT_EQ(cache.Remove(1, 1), 0);
    EXPECT_FALSE(fs::exists(dir / "65537.prv"));
    EXPECT_TRUE(fs::exists(dir / "65536.prv"));
    cache.RemoveAll();
    EXPECT_EQ(cache.viewCount(), 0u);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(PreviewCacheTest, AVanishedOrSpoiltFileIsDroppedSoThePlaceRendersAgain) {
    CPreviewCache cache(dir.string());
    CPreviewRec a = record(0, 1, 2), b = record(0, 2, 2);
    ASSERT_EQ(cache.Store(a), 1);
    ASSERT_EQ(cache.Store(b), 1);
    fs::remove(dir / "1.prv");
    // The file went without the cache being told. Load finds the loss and drops the entry, so Has
    // is asked after it.
    EXPECT_FALSE(cache.Load(0, 1));
    EXPECT_FALSE(cache.Has(0, 1));
    // Cut short: not a record any more.
    fs::resize_file(dir / "2.prv", 40);
    // Unlike the vanished file, this one is still there, and Load deletes it along with the entry.
    EXPECT_FALSE(cache.Load(0, 2));
    EXPECT_FALSE(cache.Has(0, 2));
    EXPECT_FALSE(fs::exists(dir / "2.prv"));
    // Stored again once rendered again.
    EXPECT_EQ(cache.Store(a), 1);
    EXPECT_TRUE(cache.Load(0, 1));
}

TEST_F(PreviewCacheTest, AnUnwritableFolderStoresNothing) {
    CPreviewCache cache((dir / "missing" / "deeper").string());
    CPreviewRec rec = record(0, 0, 1);
    // The missing folder isn't made on demand, so the write fails, and a failed write adds no
    // entry.
    EXPECT_EQ(cache.Store(rec), 0);
    EXPECT_FALSE(cache.Has(0, 0));
}

}  // namespace
