// The JPEG-compressed pixel store: its body, the data array's sizes and
// reuse, JPEG only for opaque stores and raw otherwise, stores saved in an
// object file and read back by another process, rollback, and stored
// streams that are damaged in the file.
#include "engine/formats/compressed_raster.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/storage/page.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/pixels/color/pix_types.h"
#include "support/session_test.h"
#include "support/image_tools.h"

namespace {

using u8 = std::uint8_t;
using Bytes = std::vector<u8>;

// Smooth colour with slow waves, alpha 255: a photograph's kind of content.
Bytes photo(int width, int height, u8 alpha = 255) {
    // The cast comes before the multiplication, so the product is computed in size_t and not in
    // int. Each pixel takes four bytes, and rows follow one another without padding.
    Bytes out(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            u8* p = &out[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = alpha;
            for (int c = 0; c < 3; ++c) {
                // The sine product stays within 70 and the ramp within 30, because x - y is
                // smaller in magnitude than width + height. So v lies between 28 and 228 and the
                // clamp below is only a guard. The shifts by c put the three colours out of step,
                // so the picture is not grey.
                const double v = 128 + 70 * std::sin((x + 31 * c) / 23.0) * std::cos((y - 17 * c) / 29.0) +
                                 30.0 * (x - y) / (width + height);
                p[c + 1] = static_cast<u8>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
            }
        }
    }
    return out;
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on each run and
// platform. The cast keeps the low eight bits of each number. Every fourth byte is random too, so
// as RGBA8 the result is not opaque unless the caller sets the alpha bytes.
Bytes noise(std::size_t n, unsigned seed) {
    Bytes out(n);
    std::mt19937 random(seed);
    for (u8& b : out) b = static_cast<u8>(random());
    return out;
}

// Fixture with the helpers that build stores and read them back in two forms: pixelsOf asks the
// store for its image, arrayBytes shows what the last commit left in the data array. Comparing the
// two tells an edit still in memory from one that was stored. The helpers return plain pointers,
// and a test deletes a store that it has not added to an object file.
class CompressedRasterTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
    }
    // The store starts detached, belonging to no object file, with its body and link area sized by
    // the class constants. That lets a test commit into the data array and look at it without any
    // file.
    static COMPRESSED_RASTER* newStore() {
        return new COMPRESSED_RASTER(
            ImplConstr::detached(COMPRESSED_RASTER::CLASS_ID, COMPRESSED_RASTER::BODY_SIZE, COMPRESSED_RASTER::LINK_SIZE));
    }
    // A new store of the type and size, its pixels put in (which marks it
    // for the next commit).
    static COMPRESSED_RASTER* storeWith(Otype type, int width, int height, const Bytes& pixels, int level = 1,
                                        std::uint32_t tile = 64) {
        COMPRESSED_RASTER* store = newStore();
        store->setCompressLevel(level);
        store->createBlank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), type, tile, tile, 0);
        // BBOX includes its right and bottom edges, hence width - 1 and height - 1. The casts are
        // there because the parameter is a plain char pointer. Nothing is compressed yet: the
        // caller has to commit before arrayBytes can show these pixels.
        store->putPixelBuffer(type, BBOX(0, 0, width - 1, height - 1),
                              reinterpret_cast<char*>(const_cast<u8*>(pixels.data())), FALSE);
        return store;
    }
    static Bytes pixelsOf(PIX_STORE* store, Otype type) {
        BBOX box;
        store->viewBBox(&box);
        // The size comes from the store's own box and the type asked for, so the rows are packed
        // with no tile padding and can be compared directly with the source vector. Taking a
        // PIX_STORE lets it read the uncompressed duplicate as well.
        Bytes out(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * pixBytesPerPixel[type]);
        store->copyToPixelBuffer(type, box, reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    // Copies the whole array, not just the used part: for a JPEG store the zeros after the stream
    // are included. A store without an array gives an empty vector.
    static Bytes arrayBytes(COMPRESSED_RASTER* store) {
        PERSD_ARRAY* array = store->viewDataArray();
        if (!array) return {};
        return Bytes(array->viewElements(), array->viewElements() + array->viewElementCount());
    }
    // Rows of a one-tile store written straight into its page (tile width w).
    static void putIntoPage(PIX_STORE* store, const Bytes& pixels, int width, int height, int bytes, int w) {
        // Only page 0 is edited, so the image has to fit in one tile.
        PAGE* page = nullptr;
        store->editPage(0, &page);
        if (statusFailed()) return;
        for (int y = 0; y < height; ++y) {
            // The two strides differ: a page row is w pixels long, a source row only width. With
            // width 30, w 64 and 2 bytes per pixel, row 1 is read at offset 60 and written at
            // offset 128. One memcpy of the whole image would shear it.
            std::memcpy(page->viewBuffer() + y * w * bytes, pixels.data() + y * width * bytes,
                        static_cast<std::size_t>(width * bytes));
        }
        // Gives back the page obtained from editPage, so that the reference does not outlive the
        // helper.
        store->freePage(page);
    }
    // The name is appended with no separator in between.
    std::string filePath(const std::string& name) const { return parent_.path() + name; }
};

TEST_F(CompressedRasterTest, BodyOfANewAndOfACreatedStore) {
    COMPRESSED_RASTER* store = newStore();
    ASSERT_NO_FAILURE();
    // Entry k is the 32-bit value at body offset 4 + 4k, so the sixteen entries cover offsets 4 to
    // 64. Entries 9 to 12 are the inclusive view box: 0, 0, -1, -1 has width -1 - 0 + 1 = 0, which
    // is how an empty store looks.
    const std::int32_t expected_new[] = {1, 0x42900000, 0x42900000, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 1, 0};
    for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(store->viewBodyInt32(4 + 4 * k), expected_new[k]) << 4 + 4 * k;
    EXPECT_EQ(store->viewDataArray(), nullptr);
    EXPECT_FALSE(store->hasPixelData());

    store->createBlank(100, 50, RGBA8, 64, 32, 0);
    ASSERT_NO_FAILURE();
    // Widths are held in bytes: 100 pixels of 4 bytes give 400 for the image, and 64 give 256 for
    // the tile, while the heights 50 and 32 stay in rows. The box now ends at 99, 49.
    const std::int32_t expected[] = {1, 0, 0, 400, 50, 256, 32, 4, RGBA8, 0, 0, 99, 49, 0, 1, 0};
    for (std::size_t k = 0; k < 16; ++k) {
        if (k == 1 || k == 2) continue;  // the resolution the creation chose
        EXPECT_EQ(store->viewBodyInt32(4 + 4 * k), expected[k]) << 4 + 4 * k;
    }
    EXPECT_TRUE(store->hasPixelData());
    // 400 bytes a row times 50 rows. This counts the image alone, not the larger area that its
    // tiles cover.
    EXPECT_EQ(store->viewImageBytes(), 20000);
    EXPECT_EQ(store->viewOpenCount(), 1);
    // One version of each page: every view hands out the same page object.
    PAGE* page = nullptr;
    PAGE* previous = nullptr;
    // Tiles of 64 x 32 over 100 x 50 make a grid of two by two, so page 3 is the last one, ragged
    // on both sides.
    store->viewPage(3, &page);
    store->viewPreviousPage(3, &previous);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(page, previous);
    EXPECT_EQ(page->viewReferenceCount(), 2);
    store->freePage(previous);
    store->freePage(page);
    // The page is still read after its last reference is given back. This relies on the store
    // keeping the object, which the next view confirms by returning the same pointer.
    EXPECT_EQ(page->viewReferenceCount(), 0);
    store->viewPage(3, &previous);
    EXPECT_EQ(previous, page);
    store->freePage(previous);
    // Undo and redo are not a compressed store's.
    PAGES* pages = nullptr;
    Boolean done = TRUE;
    store->undo(&pages, &done);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    delete store;
}

TEST_F(CompressedRasterTest, TheJpegArrayGrowsInWholeKilobytesAndIsReusedWhileTheStreamFits) {
    struct Case {
        std::int64_t stream, array;
    } cases[] = {{3000, 3072}, {3500, 4096}, {2000, 2048}, {2048, 3072}, {2047, 2048}, {1, 1024}};
    // The size is the next multiple of 1024 strictly above the stream length, (n / 1024 + 1) *
    // 1024. So 2047 gives 2048, but 2048 gives 3072: at least one spare byte follows the stream
    // even when it fills whole kilobytes.
    for (const Case& c : cases) EXPECT_EQ(COMPRESSED_RASTER::jpegArraySize(c.stream), c.array) << c.stream;

    // Real streams: noise gives a large one, a flat picture a small one.
    const Bytes busy = [] {
        Bytes b = noise(100 * 50 * 4, 3);
        // Alpha is the first byte of each pixel. With the random values left in, the store would
        // not be opaque and the commit would choose the raw form.
        for (std::size_t i = 0; i < b.size(); i += 4) b[i] = 255;
        return b;
    }();
    COMPRESSED_RASTER* store = storeWith(RGBA8, 100, 50, busy, 0);
    store->commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(store->viewMethod(), COMPRESSED_RASTER::METHOD_JPEG);
    PERSD_ARRAY* first = store->viewDataArray();
    ASSERT_NE(first, nullptr);
    const Bytes stored = arrayBytes(store);
    // The stream ends with EOI; zeros follow up to the capacity.
    std::size_t end = stored.size();
    while (end > 0 && stored[end - 1] == 0) --end;
    // The marker's last byte is not zero, so stripping zeros stops exactly at the end of the
    // stream and end is its length. This check protects the two reads below it, end - 2 and end -
    // 1.
    ASSERT_GE(end, 2u);
    EXPECT_EQ(stored[end - 2], 0xFF);
    EXPECT_EQ(stored[end - 1], 0xD9);
    EXPECT_EQ(static_cast<std::int64_t>(stored.size()), COMPRESSED_RASTER::jpegArraySize(end));
    EXPECT_EQ(store->viewCapacity(), static_cast<std::int32_t>(stored.size()));
    EXPECT_FALSE(store->isDirty());

    // A smaller stream reuses the array.
    const Bytes flat = photo(100, 50);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, 99, 49), reinterpret_cast<char*>(const_cast<u8*>(flat.data())), FALSE);
    EXPECT_TRUE(store->isDirty());
    store->commit();
    ASSERT_NO_FAILURE();
    // The same pointer and an unchanged capacity show that the array is neither replaced nor
    // shrunk. The smooth picture needs less room than the noise, so its stream fits in what is
    // already there.
    EXPECT_EQ(store->viewDataArray(), first);
    EXPECT_EQ(store->viewCapacity(), static_cast<std::int32_t>(stored.size()));
    delete store;
}

TEST_F(CompressedRasterTest, AStoreThatCannotBeJpegIsRefusedOrKeptRaw) {
    // Alpha plus a red value has no JPEG form: the array keeps what it held.
    // (Conversions do not carry this type: its pixels go straight into the page.)
    const Bytes red = noise(30 * 20 * 2, 5);
    COMPRESSED_RASTER* store = newStore();
    store->setCompressLevel(-1);
    // At 30 x 20 the image lies inside one 64 x 64 tile, as putIntoPage requires.
    store->createBlank(30, 20, 3, 64, 64, 0);
    putIntoPage(store, red, 30, 20, 2, 64);
    store->commit();
    ASSERT_NO_FAILURE();
    const Bytes raw = arrayBytes(store);
    // Raw storage has no spare bytes: 30 * 20 * 2 = 1200, with the unused part of the 64-wide tile
    // left out. These bytes are the reference for the refused commit below.
    EXPECT_EQ(raw, red);
    store->setCompressLevel(1);
    putIntoPage(store, noise(30 * 20 * 2, 6), 30, 20, 2, 64);
    store->commit();
    EXPECT_EQ(statusCode(), COMPRESSED_RASTER_PIXEL_TYPE);
    EXPECT_STREQ(statusMessage(), "pixel type");
    // The expected failure has to be cleared here, or the later no-failure checks would report it.
    clearError();
    EXPECT_EQ(arrayBytes(store), raw);
    // The refused edit is still pending: the array holds the old pixels while the pages hold the
    // new ones.
    EXPECT_TRUE(store->isDirty());
    delete store;

    // Level -1: raw, exactly the image; a new size replaces the array exactly.
    const Bytes argb = noise(30 * 20 * 4, 7);
    store = storeWith(RGBA8, 30, 20, argb, -1);
    store->commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(store->viewMethod(), COMPRESSED_RASTER::METHOD_RAW);
    EXPECT_EQ(store->viewCapacity(), 30 * 20 * 4);
    EXPECT_EQ(arrayBytes(store), argb);
    const Bytes smaller = noise(10 * 20 * 4, 8);
    store->createBlank(10, 20, RGBA8, 64, 64, 0);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, 9, 19), reinterpret_cast<char*>(const_cast<u8*>(smaller.data())), FALSE);
    store->commit();
    ASSERT_NO_FAILURE();
    // The raw image shrinks from 2400 to 800 bytes and the capacity follows it down, unlike a JPEG
    // array, which is kept while the stream fits.
    EXPECT_EQ(store->viewCapacity(), 10 * 20 * 4);
    EXPECT_EQ(arrayBytes(store), smaller);
    delete store;
}

TEST_F(CompressedRasterTest, StoresSavedInAFileAreReadBackByAnotherProcess) {
    const std::string path = filePath("stores.pof");
    struct Case {
        const char* name;
        Otype type;
        int width, height, level;
        Bytes pixels;
        std::int32_t method;
        double min_psnr;  // 99: exact
        std::int32_t id = 0;
    };
    Bytes one_translucent = photo(64, 48);
    // The alpha byte of the pixel at x 20, y 10: (10 * 64 + 20) * 4 = 2640. This single value is
    // enough to turn a level 1 store raw.
    one_translucent[(10 * 64 + 20) * 4] = 128;
    Bytes grey(70 * 30);
    // A ramp of 3 per column and 1 per row. Its largest value is 69 * 3 + 29 = 236, so nothing
    // wraps in the byte and the picture stays smooth enough for a high PSNR.
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<u8>(i % 70 * 3 + i / 70);
    std::vector<Case> cases = {
        {"opaque photograph, level 1", RGBA8, 512, 512, 1, photo(512, 512), COMPRESSED_RASTER::METHOD_JPEG, 30.0},
        {"one pixel of alpha 128", RGBA8, 64, 48, 1, one_translucent, COMPRESSED_RASTER::METHOD_RAW, 99.0},
        {"level -1", RGBA8, 40, 30, -1, noise(40 * 30 * 4, 9), COMPRESSED_RASTER::METHOD_RAW, 99.0},
        {"grey, level 0", GRAY8, 70, 30, 0, grey, COMPRESSED_RASTER::METHOD_JPEG, 35.0},
    };
    {
        // The block ends the life of this file object before the child opens the same path, so the
        // child's stores come from the disk and not from memory shared with this one.
        VL_PATH p(path.c_str());
        PERS_OBJECT_FILE file(&p);
        file.create(20);
        ASSERT_NO_FAILURE();
        std::vector<COMPRESSED_RASTER*> stores;
        for (Case& c : cases) {
            COMPRESSED_RASTER* store = storeWith(c.type, c.width, c.height, c.pixels, c.level, 128);
            // The store joins the file first, then its own commit turns the pages into the data
            // array, and the file's commit comes last. Committing the file before the store would
            // leave the pixels out of what is written.
            file.addObject(store);
            store->commit();
            ASSERT_NO_FAILURE() << c.name;
            EXPECT_EQ(store->viewMethod(), c.method) << c.name;
            stores.push_back(store);
        }
        file.commit();
        ASSERT_NO_FAILURE();
        // The ids are taken after the file's commit and before the close. They are all that the
        // child needs to find the stores again.
        for (std::size_t k = 0; k < cases.size(); ++k) cases[k].id = stores[k]->viewId();
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    const int code = runInChild([&] {
        VL_PATH p(path.c_str());
        auto* file = new PERS_OBJECT_FILE(&p);
        file->open(TRUE);
        int failed = 0;
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const Case& c = cases[k];
            PERS_OBJECT* object = nullptr;
            file->viewObject(c.id, &object);
            // The cast gives null both for an object that was not loaded and for one of another
            // class, so one test covers the two.
            auto* store = dynamic_cast<COMPRESSED_RASTER*>(object);
            if (statusFailed() || !store) return 10 + static_cast<int>(k);
            if (store->viewMethod() != c.method) failed |= 1 << k;
            const Bytes back = pixelsOf(store, c.type);
            if (statusFailed()) return 20 + static_cast<int>(k);
            // Raw cases must match byte for byte. JPEG loses detail, so those cases only need a
            // PSNR at or above their limit.
            if (c.min_psnr >= 99.0 ? back != c.pixels : psnrAllBytes(back, c.pixels) < c.min_psnr) failed |= 1 << k;
        }
        return failed;
    });
    EXPECT_EQ(code, 0) << "bit k: case k read back wrong; 10 + k: not loaded; 20 + k: not read";
}

}  // namespace

namespace {

// Saves two stores in a new file: a JPEG photograph and a raw one. Answers
// their entity ids.
void saveTwoStores(const std::string& path, const Bytes& photo_pixels, const Bytes& raw_pixels, std::int32_t* jpeg_id,
                   std::int32_t* raw_id) {
    VL_PATH p(path.c_str());
    PERS_OBJECT_FILE file(&p);
    file.create(20);
    // The store is built by hand because the fixture's helpers are protected members, out of reach
    // of a free function.
    auto* jpeg = new COMPRESSED_RASTER(
        ImplConstr::detached(COMPRESSED_RASTER::CLASS_ID, COMPRESSED_RASTER::BODY_SIZE, COMPRESSED_RASTER::LINK_SIZE));
    // No level is set here, so the store keeps the one it was constructed with. The photograph is
    // opaque, and the damage test relies on finding a JPEG stream in the file.
    jpeg->createBlank(96, 64, RGBA8, 32, 32, 0);
    jpeg->putPixelBuffer(RGBA8, BBOX(0, 0, 95, 63), reinterpret_cast<char*>(const_cast<u8*>(photo_pixels.data())),
                         FALSE);
    auto* raw = new COMPRESSED_RASTER(
        ImplConstr::detached(COMPRESSED_RASTER::CLASS_ID, COMPRESSED_RASTER::BODY_SIZE, COMPRESSED_RASTER::LINK_SIZE));
    raw->setCompressLevel(-1);
    raw->createBlank(20, 10, RGBA8, 32, 32, 0);
    raw->putPixelBuffer(RGBA8, BBOX(0, 0, 19, 9), reinterpret_cast<char*>(const_cast<u8*>(raw_pixels.data())), FALSE);
    file.addObject(jpeg);
    file.addObject(raw);
    // Both stores fill their data arrays before the file is committed, as the file can only save
    // what the arrays hold by then.
    jpeg->commit();
    raw->commit();
    file.commit();
    *jpeg_id = jpeg->viewId();
    *raw_id = raw->viewId();
    file.close(FALSE);
}

}  // namespace

TEST_F(CompressedRasterTest, ADamagedStreamInTheFileIsAClearErrorAndTheFileStaysUsable) {
    const std::string original = filePath("original.pof");
    const Bytes picture = photo(96, 64);
    const Bytes raw_pixels = noise(20 * 10 * 4, 11);
    std::int32_t jpeg_id = 0, raw_id = 0;
    saveTwoStores(original, picture, raw_pixels, &jpeg_id, &raw_id);
    ASSERT_NO_FAILURE();
    const std::string bytes = readFileBytes(original);
    // The explicit length of 10 is needed because the pattern contains a zero byte: built from the
    // bare literal, the string would stop after four bytes and match less strictly.
    const std::size_t start = bytes.find(std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10));
    // Within JPEG entropy data an FF byte is followed by 00 or a restart marker, so the FF D9
    // found after the start marks the end of the stream.
    const std::size_t end = bytes.find(std::string("\xFF\xD9", 2), start);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    struct Case {
        const char* name;
        std::size_t from, to;
        char value;
    } cases[] = {
        {"stream cut in the middle", (start + end) / 2, end + 2, '\0'},
        {"entropy data overwritten", (start + end) / 2, (start + end) / 2 + 48, '\xFF'},
        {"frame header gone", start + 2, start + 200, '\0'},
    };
    // Each case begins from the undamaged bytes and overwrites a range in place, with the upper
    // bound excluded. The file length and everything outside the stream stay as they were, so
    // opening the file and finding the object still succeed and the error appears only when pixels
    // are needed.
    for (const Case& c : cases) {
        const std::string path = filePath("damaged.pof");
        std::string damaged = bytes;
        for (std::size_t i = c.from; i < c.to; ++i) damaged[i] = c.value;
        writeFileBytes(path, damaged);
        VL_PATH p(path.c_str());
        PERS_OBJECT_FILE file(&p);
        file.open(FALSE);
        ASSERT_NO_FAILURE() << c.name;
        PERS_OBJECT* object = nullptr;
        file.viewObject(jpeg_id, &object);
        auto* jpeg = dynamic_cast<COMPRESSED_RASTER*>(object);
        ASSERT_NE(jpeg, nullptr) << c.name;
        PAGE* page = nullptr;
        // The second attempt shows that a failed decode leaves no half-filled state behind: the
        // store still reports no pixel data, and asking again gives the same error instead of a
        // blank page.
        for (int attempt = 0; attempt < 2; ++attempt) {
            jpeg->viewPage(0, &page);
            EXPECT_EQ(statusCode(), COMPRESSED_RASTER_LIB_ERROR) << c.name;
            EXPECT_STREQ(statusMessage(), "Lib Error") << c.name;
            clearError();
            EXPECT_FALSE(jpeg->hasPixelData()) << c.name;
        }
        file.viewObject(raw_id, &object);
        auto* raw = dynamic_cast<COMPRESSED_RASTER*>(object);
        ASSERT_NE(raw, nullptr) << c.name;
        // The raw store shares the file with the damaged one and must still read exactly, so the
        // error stays confined to the one stream.
        EXPECT_EQ(pixelsOf(raw, RGBA8), raw_pixels) << c.name;
        ASSERT_NO_FAILURE() << c.name;
        file.close(FALSE);
        ASSERT_NO_FAILURE() << c.name;
    }
}

TEST_F(CompressedRasterTest, RollbackDropsTheEditsSoThatTheFileKeepsThePreEditPixels) {
    const std::string path = filePath("rollback.pof");
    std::int32_t jpeg_id = 0, raw_id = 0;
    saveTwoStores(path, photo(96, 64), noise(20 * 10 * 4, 12), &jpeg_id, &raw_id);
    ASSERT_NO_FAILURE();
    Bytes before;
    {
        VL_PATH p(path.c_str());
        PERS_OBJECT_FILE file(&p);
        file.open(FALSE);
        PERS_OBJECT* object = nullptr;
        file.viewObject(jpeg_id, &object);
        auto* store = dynamic_cast<COMPRESSED_RASTER*>(object);
        ASSERT_NE(store, nullptr);
        // The reference is what the store decodes, not the output of photo: compression has
        // already changed the pixels, and a comparison with the source would fail.
        before = pixelsOf(store, RGBA8);
        const Bytes black(40 * 40 * 4, 0);
        // With 32-pixel tiles the box from 0 to 39 reaches into four pages, so the rollback has to
        // undo more than one. The black pixels have alpha 0 as well.
        store->putPixelBuffer(RGBA8, BBOX(0, 0, 39, 39), reinterpret_cast<char*>(const_cast<u8*>(black.data())),
                              FALSE);
        EXPECT_TRUE(store->isDirty());
        EXPECT_NE(pixelsOf(store, RGBA8), before);
        store->rollback();
        EXPECT_FALSE(store->isDirty());
        EXPECT_EQ(pixelsOf(store, RGBA8), before);
        // Committing with nothing pending must leave the stored stream as it is. The file is then
        // opened again to check that neither the dropped edit nor a second lossy compression
        // reached the disk.
        store->commit();
        file.commit();
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    VL_PATH p(path.c_str());
    PERS_OBJECT_FILE file(&p);
    file.open(TRUE);
    PERS_OBJECT* object = nullptr;
    file.viewObject(jpeg_id, &object);
    auto* store = dynamic_cast<COMPRESSED_RASTER*>(object);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(pixelsOf(store, RGBA8), before);
    file.close(TRUE);
    ASSERT_NO_FAILURE();
}

TEST_F(CompressedRasterTest, PendingEditsAndFillsReachTheNextCommit) {
    // A fill colour given at creation is stored by the first commit.
    COMPRESSED_RASTER* store = newStore();
    store->setCompressLevel(-1);
    const u8 fill[4] = {255, 10, 20, 30};
    store->createBlank(8, 4, RGBA8, 8, 4, 0);
    // Widths are in bytes here: 8 pixels of 4 bytes make 32 for both the image and the tile, so
    // one page holds everything. No pixels are put afterwards, so the commit has only the fill
    // colour to store.
    store->__create(32, 4, RGBA8, 32, 4, 4, BBOX(0, 0, 7, 3), 72.0f, fill, 1, FALSE);
    store->commit();
    ASSERT_NO_FAILURE();
    Bytes expected;
    for (int k = 0; k < 32; ++k) expected.insert(expected.end(), fill, fill + 4);
    EXPECT_EQ(arrayBytes(store), expected);
    // Closing to 0 and opening again keeps an edit pending.
    const Bytes grey(8 * 4 * 4, 90);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, 7, 3), reinterpret_cast<char*>(const_cast<u8*>(grey.data())), FALSE);
    store->close(FALSE);
    EXPECT_EQ(store->viewOpenCount(), 0);
    store->open(FALSE);
    EXPECT_TRUE(store->isDirty());
    store->commit();
    EXPECT_EQ(arrayBytes(store), grey);
    // A copy without a manager is a plain in-memory store with the pixels.
    PIX_STORE* copy = nullptr;
    store->duplicate(nullptr, &copy);
    ASSERT_NO_FAILURE();
    ASSERT_NE(copy, nullptr);
    // The null cast proves that the copy is of another class. It is a separate object, so both it
    // and the original are deleted.
    EXPECT_EQ(dynamic_cast<COMPRESSED_RASTER*>(copy), nullptr);
    EXPECT_EQ(pixelsOf(copy, RGBA8), grey);
    delete copy;
    delete store;
}

namespace {

TEST_F(CompressedRasterTest, ABlankStoreMakesItsPagesAsTheyAreWrittenAndStoresZerosForTheRest) {
    // Pages of a filled store freed first, so that a page reused without
    // zeros would show.
    delete storeWith(RGBA8, 150, 70, Bytes(150 * 70 * 4, 0xEE), -1);
    struct CASE {
        Otype type;
        std::uint32_t tile;
        BBOX box;  // written; the rest of the store stays zero
    };
    // 150 x 70: ragged right and bottom tiles. Boxes covering whole tiles
    // and parts of others, the whole store, one pixel.
    const CASE cases[] = {{RGBA8, 64, BBOX(0, 0, 130, 63)}, {RGBA8, 64, BBOX(0, 0, 149, 69)},
                          {RGBA8, 32, BBOX(5, 30, 101, 66)}, {GRAY8, 64, BBOX(0, 64, 127, 69)},
                          {GRAYA8, 32, BBOX(33, 33, 33, 33)}, {CMYKA8, 64, BBOX(0, 0, 127, 69)}};
    for (const CASE& c : cases) {
        // For either tile size the last column is 22 pixels wide and the last row 6 high, since
        // 150 - 128 = 22 and 70 - 64 = 6.
        const int w = 150, h = 70, b = pixBytesPerPixel[c.type];
        COMPRESSED_RASTER* store = newStore();
        store->setCompressLevel(-1);
        store->createBlank(w, h, c.type, c.tile, c.tile, 0);
        const Bytes written = noise(static_cast<std::size_t>(c.box.viewWidth()) * c.box.viewHeight() * b, c.tile);
        store->putPixelBuffer(c.type, c.box, reinterpret_cast<char*>(const_cast<u8*>(written.data())), FALSE);
        ASSERT_NO_FAILURE();
        Bytes expected(static_cast<std::size_t>(w) * h * b, 0);
        for (int y = c.box.top; y <= c.box.bottom; ++y) {
            // The expected image is built row by row, from a source packed to the width of the
            // box. For the box starting at 5, 30 with 4 bytes per pixel, the first row lands at
            // (30 * 150 + 5) * 4 = 18020.
            std::memcpy(&expected[(static_cast<std::size_t>(y) * w + c.box.left) * b],
                        &written[static_cast<std::size_t>(y - c.box.top) * c.box.viewWidth() * b],
                        static_cast<std::size_t>(c.box.viewWidth()) * b);
        }
        EXPECT_EQ(pixelsOf(store, c.type), expected) << "type " << c.type << " tile " << c.tile;
        // The commit stores every page, the ones never taken as zeros.
        store->commit();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(arrayBytes(store), expected) << "type " << c.type << " tile " << c.tile;
        // A store created again over its stored image starts blank; its
        // commit, no page taken, clears the array it reuses.
        store->createBlank(w, h, c.type, c.tile, c.tile, 0);
        store->commit();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(arrayBytes(store), Bytes(expected.size(), 0)) << "type " << c.type << " tile " << c.tile;
        EXPECT_EQ(pixelsOf(store, c.type), Bytes(expected.size(), 0));
        delete store;
    }
    // Asked for JPEG: a store with clear pages never taken is stored raw
    // with zeros there; one without alpha compresses its untaken pages as
    // zeros.
    for (const Otype type : {RGBA8, GRAY8}) {
        const int w = 150, h = 70, b = pixBytesPerPixel[type];
        COMPRESSED_RASTER* store = newStore();
        store->setCompressLevel(0);
        store->createBlank(w, h, type, 64, 64, 0);
        // The box lies wholly within page 0, so the other five pages of the 3 x 2 grid are not
        // written. For RGBA8 the box itself is opaque, and it is the zero alpha around it that
        // rules out JPEG.
        const BBOX box(10, 10, 40, 30);
        const Bytes written(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * b, 0xFF);
        store->putPixelBuffer(type, box, reinterpret_cast<char*>(const_cast<u8*>(written.data())), FALSE);
        store->commit();
        ASSERT_NO_FAILURE();
        Bytes expected(static_cast<std::size_t>(w) * h * b, 0);
        for (int y = box.top; y <= box.bottom; ++y) {
            std::memset(&expected[(static_cast<std::size_t>(y) * w + box.left) * b], 0xFF,
                        static_cast<std::size_t>(box.viewWidth()) * b);
        }
        if (type == RGBA8) {
            EXPECT_EQ(store->viewMethod(), COMPRESSED_RASTER::METHOD_RAW);
            EXPECT_EQ(arrayBytes(store), expected);
        } else {
            EXPECT_EQ(store->viewMethod(), COMPRESSED_RASTER::METHOD_JPEG);
            // Read back from the stream: the untaken pages dark, the box light.
            store->rollback();
            const Bytes back = pixelsOf(store, type);
            ASSERT_NO_FAILURE();
            // The first sample, at x 140, y 60, is in page 2, which nothing wrote. The second, at
            // 25, 20, is in an 8 x 8 block (x 24 to 31, y 16 to 23) that lies entirely inside the
            // box, away from its edges. The limits 16 and 240 leave room for JPEG loss.
            EXPECT_LT(back[(static_cast<std::size_t>(60) * w + 140) * b], 16);
            EXPECT_GT(back[(static_cast<std::size_t>(20) * w + 25) * b], 240);
        }
        delete store;
    }
}

}  // namespace
