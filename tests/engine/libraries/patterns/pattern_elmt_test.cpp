// Patterns in their library: the element's stored body and its two ARGB8
// raster files read back from the library file, the box clipped to the
// source, an empty box, appending and positions, removal, long names.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/libraries/files/library_kinds.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/patterns/pattern_elmt.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster_file.h"
#include "support/picture_pixels.h"
#include "support/random_bytes.h"
#include "support/session_test.h"
#include "support/file_test.h"

namespace {

class PatternElmtTest : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        registerLibraryFiles();
        text_ = folder_ / "Tiles";
        path_ = VL_PATH(text_.c_str());
    }
    // A source of w x h random opaque pixels, committed.
    StorePtr source(int w, int h, unsigned seed) {
        pixels_ = opaquePixels(static_cast<std::size_t>(w) * h, seed);
        StorePtr store = storeOf(w, h, RGBA8, pixels_);
        store->commit();
        return store;
    }
    std::string text_;
    VL_PATH path_;
    std::vector<std::uint8_t> pixels_;
};

// Written and read back: class 129, body 68 with zero at 0 and the name at
// 4, link 1 the pattern and link 2 the thumbnail, both RASTER_FILEs of the
// library file in ARGB8 with the source's pixels; a box larger than the
// source gives the source's size; a new pattern is last.
TEST_F(PatternElmtTest, AddedPatternsReadBackFromTheLibraryFile) {
    StorePtr big = source(20, 12, 1);
    const std::vector<std::uint8_t> big_pixels = pixels_;
    StorePtr small = source(5, 3, 2);
    const std::vector<std::uint8_t> small_pixels = pixels_;
    {
        PATTERN_LIBRARY library(&path_);
        library.create();
        ASSERT_NO_FAILURE();
        library.addPattern(big.get(), BBOX(-5, -5, 100, 100), "Bricks", small.get(), BBOX(0, 0, 4, 2));
        library.addPattern(small.get(), BBOX(1, 1, 2, 3), "Part", small.get(), BBOX(0, 0, 4, 2));
        ASSERT_NO_FAILURE();
        EXPECT_EQ(library.viewElementCount(), 2);
        library.commit();
        library.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    PATTERN_LIBRARY library(&path_);
    library.open(TRUE);
    ASSERT_NO_FAILURE();
    PATTERN_ELMT* first = nullptr;
    PATTERN_ELMT* last = nullptr;
    PATTERN_ELMT* past = reinterpret_cast<PATTERN_ELMT*>(&library);
    library.viewElementAt(0, &first);
    library.viewElementAt(1, &last);
    library.viewElementAt(2, &past);
    ASSERT_NO_FAILURE();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(past, nullptr) << "the position equal to the count answers null";
    EXPECT_EQ(first->viewClassId(), 129);
    EXPECT_EQ(first->viewBodyLength(), 68 - 4) << "the body of 68 with its 4-byte header";
    EXPECT_EQ(first->viewLinkSlotCount(), 2);
    EXPECT_EQ(first->viewBodyInt32(0), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(first->viewBody() + 4), "Bricks");
    EXPECT_STREQ(last->viewName(), "Part");

    PIX_STORE* pattern = nullptr;
    PIX_STORE* thumbnail = nullptr;
    first->viewPixStore(&pattern);
    first->viewThumbnail(&thumbnail);
    ASSERT_NE(dynamic_cast<RASTER_FILE*>(pattern), nullptr);
    ASSERT_NE(dynamic_cast<RASTER_FILE*>(thumbnail), nullptr);
    EXPECT_EQ(pattern->viewFile(), &library);
    EXPECT_EQ(thumbnail->viewFile(), &library);
    EXPECT_EQ(pattern->pixelType(), RGBA8);
    int w = 0, h = 0;
    EXPECT_EQ(pixelsOf(pattern, RGBA8, &w, &h), big_pixels) << "clipped to the source: its whole box";
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(pixelsOf(thumbnail, RGBA8, &w, &h), small_pixels);

    // The second: rows 1..3 of a 3-high source clip to 1..2, columns 1..2.
    last->viewPixStore(&pattern);
    std::vector<std::uint8_t> want;
    for (int y = 1; y <= 2; ++y)
        for (int x = 1; x <= 2; ++x)
            want.insert(want.end(), small_pixels.begin() + (y * 5 + x) * 4, small_pixels.begin() + (y * 5 + x) * 4 + 4);
    EXPECT_EQ(pixelsOf(pattern, RGBA8, &w, &h), want);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    library.close(TRUE);
    ASSERT_NO_FAILURE();
}

// A box outside the source leaves a 0 x 0 store; a name longer than 63
// characters is cut to 63; removing the first makes the second first.
TEST_F(PatternElmtTest, EmptyBoxesLongNamesAndRemoval) {
    StorePtr store = source(8, 8, 3);
    PATTERN_LIBRARY library(&path_);
    library.create();
    const std::string long_name(80, 'n');
    library.addPattern(store.get(), BBOX(20, 20, 30, 30), long_name.c_str(), store.get(), BBOX(0, 0, 7, 7));
    library.addPattern(store.get(), BBOX(0, 0, 7, 7), "Second", store.get(), BBOX(0, 0, 7, 7));
    ASSERT_NO_FAILURE();
    PATTERN_ELMT* first = nullptr;
    library.viewElementAt(0, &first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->viewName()), std::string(63, 'n'));
    EXPECT_EQ(first->viewBody()[4 + 63], 0);
    PIX_STORE* pattern = nullptr;
    first->viewPixStore(&pattern);
    ASSERT_NE(pattern, nullptr);
    EXPECT_FALSE(pattern->isSet()) << "an empty box gives a 0 x 0 store";
    library.removePattern(first);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(library.viewElementCount(), 1);
    library.viewElementAt(0, &first);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->viewName(), "Second");
    library.commit();
    library.close(FALSE);
    ASSERT_NO_FAILURE();
}

// A pattern's blank pages wait for its pixels and go to the library file
// once, early, with them. The library file is the same byte for byte (bar
// the container's creation time) whether its pages go early after the
// pixels (the road of addPattern), early as zeros and again in the commit
// (the pool past its budget: no page is held back), or all in the commit (no
// early writes); and its pattern reads back as the source.
TEST_F(PatternElmtTest, TheLibraryFileIsTheSameWhicheverWayItsPagesGoOut) {
    StorePtr big = source(300, 200, 4);
    const std::vector<std::uint8_t> big_pixels = pixels_;
    StorePtr small = source(16, 16, 5);
    CACHE_MANAGER* cache = nullptr;
    session_->viewCacheManager(&cache);
    ASSERT_NE(cache, nullptr);
    PAGE_POOL* pool = cache->viewPool();
    const std::int64_t limit = pool->viewLimit();
    const auto write = [&](const std::string& name, std::int64_t distance, std::int64_t pool_limit) {
        const std::string text = folder_ / name;
        VL_PATH path(text.c_str());
        Q418_FILE::setEarlyWriteDistance(distance);
        pool->setLimit(pool_limit);
        {
            PATTERN_LIBRARY library(&path);
            library.create();
            library.addPattern(big.get(), BBOX(0, 0, 299, 199), "Bricks", small.get(), BBOX(0, 0, 15, 15));
            library.commit();
            library.close(FALSE);
        }
        pool->setLimit(limit);
        Q418_FILE::setEarlyWriteDistance(Q418_FILE::EARLY_WRITE_DISTANCE);
        EXPECT_NO_FAILURE() << name;
        PATTERN_LIBRARY library(&path);
        library.open(TRUE);
        PATTERN_ELMT* element = nullptr;
        library.viewElementAt(0, &element);
        PIX_STORE* pattern = nullptr;
        if (element) element->viewPixStore(&pattern);
        int w = 0, h = 0;
        EXPECT_TRUE(pattern && pixelsOf(pattern, RGBA8, &w, &h) == big_pixels) << name;
        library.close(TRUE);
        EXPECT_NO_FAILURE() << name;
        return readFileBytes(text);
    };
    const std::string held = write("held", 0, limit);
    const std::string twice = write("twice", 0, 1);
    const std::string at_commit = write("at_commit", std::int64_t{1} << 40, limit);
    ASSERT_GT(held.size(), 300u * 200 * 4);
    for (const std::string* other : {&twice, &at_commit}) {
        ASSERT_EQ(other->size(), held.size());
        EXPECT_EQ(other->substr(0, 12), held.substr(0, 12));
        EXPECT_TRUE(other->substr(16) == held.substr(16)) << (other == &twice ? "twice" : "at_commit");
    }
}

}  // namespace
