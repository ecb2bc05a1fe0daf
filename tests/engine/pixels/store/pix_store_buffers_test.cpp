// Pixel buffers of a store (round trips over several tiles, layouts of the
// buffer kinds, the previous version) and the two ways of applying an effect.
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "engine/foundation/storage/page.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/raster.h"
#include "engine/pixels/store/store_effect.h"
#include "engine/pixels/tiles/tile.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

// A raster that counts the pages opened for editing and in their previous
// version.
class COUNTING_RASTER : public RASTER {
public:
    // The raster is built from the class constants of RASTER itself, so a test can declare it as a
    // local and call the store methods on it directly.
    COUNTING_RASTER() : RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE)) {}
    void editPage(std::int32_t n, PAGE** page) override {
        // The count goes up before the base call, so an open that fails is counted too. The map
        // starts a page it has not seen at 0.
        ++edits[n];
        RASTER::editPage(n, page);
    }
    void viewPreviousPage(std::int32_t n, PAGE** page) override {
        ++previous[n];
        RASTER::viewPreviousPage(n, page);
    }
    // Keyed by page number. Comparing a whole map with an expected one checks both which pages
    // were opened and how often, so a page opened without need fails as well.
    std::map<std::int32_t, int> edits, previous;
};

// Hands out the rows of the region, at most 16 pixels a row a call.
class ROW_SOURCE : public PIX_VEC_SOURCE {
public:
    void setShapeBox(const BBOX& rectangle) override { shape = rectangle; }
    void begin(Boolean) override { ++begun; }
    void setRegion(const BBOX& r) override {
        // Setting a region also puts the cursor back on its top left pixel, so one source can
        // serve several regions in turn. Without the reset the next region would start where the
        // last one ended.
        region = r;
        next_y = r.top;
        next_x = r.left;
    }
    void nextVectors(PIX_VEC_LIST* list, Boolean* done) override {
        // An empty region, or a call after the last row, adds nothing to the list and only reports
        // the end.
        if (region.isEmpty() || next_y > region.bottom) {
            *done = TRUE;
            return;
        }
        // A row wider than 16 is split over several calls: 20 pixels go out as 16 and then 4. The
        // cursor drops to the next row only once it has passed the right edge.
        const std::int32_t width = std::min(16, region.right - next_x + 1);
        PIX_ROW* row = nullptr;
        Boolean full = FALSE;
        list->addPixRow(next_x, next_y, width, &row, full);
        next_x += width;
        if (next_x > region.right) {
            next_x = region.left;
            ++next_y;
        }
        *done = next_y > region.bottom ? TRUE : FALSE;
    }
    void end() override { ++ended; }
    BBOX shape, region;
    std::int32_t next_x = 0, next_y = 0;
    int begun = 0, ended = 0;
};

// An effect that writes each pixel's previous first byte plus 1 (vector
// path), or records that it ran on the store.
class TEST_EFFECT : public PIX_STORE_EFFECT {
public:
    explicit TEST_EFFECT(bool store_effect) : store_effect_(store_effect) {}
    // This answer picks the path: TRUE is expected to lead to performOn with the store, FALSE to
    // setTile and loadPixelData for the tiles.
    Boolean isStoreEffect(Otype) override { return store_effect_ ? TRUE : FALSE; }
    void initEffect(PIX_STORE*, Otype) override {}
    void setAttributes(const BBOX&, const BBOX&, Boolean, Boolean) override {}
    void performOn(PIX_STORE* store) override { performed = store; }
    void releaseBuffers() override { ++released; }
    void setVecSource(PIX_VEC_SOURCE*) override {}
    void setTile(TILE* tile) override { source = tile; }
    // Needs setTile first, as the pixels come from that tile. The result is built from the source
    // bytes and not from what the vector holds, so it does not depend on earlier content of the
    // output.
    void loadPixelData(PIX_VEC_LIST* list) override {
        PIX_VEC* vector = nullptr;
        Boolean found = FALSE;
        BBOX tb;
        source->viewBBox(tb);
        for (list->viewFirst(&vector, &found); found; list->viewNext(&vector, &found)) {
            for (std::int32_t i = 0; i < vector->viewCount(); ++i) {
                const std::int32_t x = vector->viewX() + i, y = vector->viewY();
                // Vector positions are store coordinates, so the tile's top left is taken off
                // before indexing, and rows are stepped by the tile's own row length. Pixels are
                // taken as 4 bytes at scale 1.
                const u8* before = source->viewPixels() + (y - tb.top) * source->viewRowBytes() + (x - tb.left) * 4;
                u8* out = vector->pixelAt(i);
                std::memcpy(out, before, 4);
                // The sum wraps from 255 to 0, which agrees with the byte increment the test uses
                // for its expected picture.
                out[1] = static_cast<u8>(before[1] + 1);
            }
        }
    }
    // A new source is made at each call and the effect never deletes it. The member keeps just the
    // latest pointer.
    PIX_VEC_SOURCE* newBoxInterpreter() override { return interpreter = new ROW_SOURCE; }
    PIX_STORE* performed = nullptr;
    TILE* source = nullptr;
    ROW_SOURCE* interpreter = nullptr;
    int released = 0;

private:
    bool store_effect_;
};

class PixStoreBuffersTest : public SessionScratchTest {
protected:
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. Each byte is
    // the low 8 bits of one draw.
    static std::vector<u8> random(std::size_t n, unsigned seed) {
        std::mt19937 r(seed);
        std::vector<u8> out(n);
        for (u8& b : out) b = static_cast<u8>(r());
        return out;
    }
};

TEST_F(PixStoreBuffersTest, BuffersRoundTripAndTheirLayouts) {
    COUNTING_RASTER store;
    store.createBlank(40, 30, RGBA8, 16, 16, 0);
    // A box over parts of four tiles.
    const BBOX box(10, 12, 20, 19);
    // BBOX takes top, left, right, bottom: this box covers columns 12 to 20 and rows 10 to 19,
    // which is 9 x 10 pixels of 4 bytes.
    std::vector<u8> bytes = random(9 * 10 * 4, 5);
    store.putPixelBuffer(RGBA8, box, reinterpret_cast<char*>(bytes.data()), FALSE);
    ASSERT_NO_FAILURE();
    char* back = nullptr;
    store.viewPixelBuffer(RGBA8, box, &back, TRUE, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(std::memcmp(back, bytes.data(), bytes.size()), 0);
    store.freeBuffer(back);

    // 3 x 2 of type 1: 24 bytes; alpha last gives R, G, B, A.
    const BBOX small(10, 12, 14, 11);
    char* argb = nullptr;
    store.viewPixelBuffer(RGBA8, small, &argb, TRUE, FALSE);
    char* rgba = nullptr;
    store.viewPixelBuffer(RGBA8, small, &rgba, TRUE, TRUE);
    char* colour = nullptr;
    store.viewColorBuffer(RGBA8, small, &colour, TRUE);
    char* alpha = nullptr;
    store.viewChanBuffer(0, small, &alpha, TRUE);
    ASSERT_NO_FAILURE();
    for (int i = 0; i < 6; ++i) {
        const u8* p = reinterpret_cast<const u8*>(argb) + 4 * i;
        // The small box shares its top left with the big one, whose rows are 9 pixels long. For i
        // = 4, row 1 and column 1, the pixel is number 10 of the big buffer and starts at byte 40.
        EXPECT_EQ(p[0], bytes[(i / 3 * 9 + i % 3) * 4]);
        EXPECT_EQ(static_cast<u8>(rgba[4 * i]), p[1]);
        EXPECT_EQ(static_cast<u8>(rgba[4 * i + 1]), p[2]);
        EXPECT_EQ(static_cast<u8>(rgba[4 * i + 2]), p[3]);
        EXPECT_EQ(static_cast<u8>(rgba[4 * i + 3]), p[0]);
        // The colour buffer has 3 bytes a pixel, without the alpha that comes first in the store's
        // order. The channel buffer has 1, and channel 0 is that alpha.
        EXPECT_EQ(std::memcmp(colour + 3 * i, p + 1, 3), 0);
        EXPECT_EQ(static_cast<u8>(alpha[i]), p[0]);
    }
    store.freeBuffer(argb);
    store.freeBuffer(rgba);
    store.freeBuffer(colour);
    store.freeBuffer(alpha);
    // Starts as a pointer that is not null, so the check passes only if the call itself writes
    // null for the empty box.
    char* none = reinterpret_cast<char*>(&store);
    store.createPixelBuffer(RGBA8, BBOX(), &none);
    EXPECT_EQ(none, nullptr);

    // The previous version: what the store held before this step.
    store.softCommit();
    // The commit has to come before this second put: it makes the random bytes the previous
    // version, while 0x33 goes into the current one. Reading with the current flag FALSE must then
    // give the random bytes.
    std::vector<u8> later(bytes.size(), 0x33);
    store.putPixelBuffer(RGBA8, box, reinterpret_cast<char*>(later.data()), FALSE);
    char* previous = nullptr;
    store.viewPixelBuffer(RGBA8, box, &previous, FALSE, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(std::memcmp(previous, bytes.data(), bytes.size()), 0);
    store.freeBuffer(previous);
}

TEST_F(PixStoreBuffersTest, PutOverWholeTilesLeavesNoByteOfTheirPagesUnwritten) {
    // Pages that a put covers whole are made without zeros: every byte of
    // every page must still be the buffer's or zero, at scale 1 and 2, for a
    // box crossing tiles and a box over the whole store (edge tiles reach
    // past the store). Under the address sanitizer fresh heap bytes are not
    // zero, so a byte left unwritten shows.
    struct CASE {
        std::int32_t scale;
        BBOX box;
    };
    const CASE cases[] = {{1, BBOX(5, 3, 90, 60)}, {1, BBOX(0, 0, 99, 69)}, {2, BBOX(4, 2, 91, 61)},
                          {2, BBOX(0, 0, 99, 69)}};
    for (const CASE& c : cases) {
        RASTER store(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
        store.createWithColor(100, 70, RGBA8, 72.0f, nullptr, 16, 16, c.scale, 0);
        ASSERT_NO_FAILURE();
        const std::int32_t s = c.scale;
        // Buffer size in stored pixels, one for each s store pixels. At scale 2 the box with
        // columns 2 to 91 and rows 4 to 61 gives 45 x 29, and the whole store gives 50 x 35.
        const std::int32_t bw = (c.box.right - c.box.left + s) / s, bh = (c.box.bottom - c.box.top + s) / s;
        std::vector<u8> bytes = random(static_cast<std::size_t>(bw) * bh * 4, 11 + s);
        // With the lowest bit set in each byte, a zero in a page can only mean "not covered by the
        // put", so a lost pixel cannot pass as background.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] |= 1;  // no zero byte
        store.putPixelBuffer(RGBA8, c.box, reinterpret_cast<char*>(bytes.data()), FALSE);
        ASSERT_NO_FAILURE();
        // The range is inclusive at both ends. Starting the ends at -1 leaves the loops with
        // nothing to do if the call sets nothing.
        std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
        store.viewTileRange(BBOX(0, 0, 99, 69), &r0, &c0, &r1, &c1);
        for (std::int32_t r = r0; r <= r1; ++r) {
            for (std::int32_t k = c0; k <= c1; ++k) {
                TILE* tile = nullptr;
                store.viewTile(r, k, &tile);
                ASSERT_NO_FAILURE();
                BBOX tb;
                tile->viewBBox(tb);
                const u8* page = reinterpret_cast<const u8*>(tile->viewPage()->viewBuffer());
                const std::int32_t size = tile->viewPage()->viewPageSize();
                // Walks the whole page and not just the part inside the store, so the bytes of
                // edge tiles past column 99 or row 69 are checked for zero too.
                for (std::int32_t at = 0; at < size; ++at) {
                    // The store pixel of stored pixel (i, j) (the boxes start
                    // on stored pixels), and its place in the buffer.
                    const std::int32_t pixel = at / 4, j = pixel / 16, i = pixel % 16;
                    // At scale 2 in tile (0, 0), byte 132 is stored pixel 33, so i = 1 and j = 2.
                    // That is store pixel (2, 4), the first pixel of the box that starts at row 4
                    // and column 2, and its place is 0.
                    const std::int32_t x = tb.left + i * s, y = tb.top + j * s;
                    const bool inside =
                        j < 16 && x >= c.box.left && x <= c.box.right && y >= c.box.top && y <= c.box.bottom;
                    // Outside the box this value means nothing. It is used as an index only when
                    // inside is true.
                    const std::size_t place = static_cast<std::size_t>((y - c.box.top) / s) * bw + (x - c.box.left) / s;
                    ASSERT_EQ(page[at], inside ? bytes[place * 4 + at % 4] : 0)
                        << s << " tile " << r << "," << k << " byte " << at;
                }
                // Each tile viewed is released before the next is opened.
                store.releaseTile(tile);
            }
        }
    }
}

TEST_F(PixStoreBuffersTest, EffectsRunOnTheStoreOrThroughVectorsTileByTile) {
    COUNTING_RASTER store;
    store.createBlank(40, 30, RGBA8, 16, 16, 0);
    std::vector<u8> bytes = random(40 * 30 * 4, 6);
    store.putPixelBuffer(RGBA8, BBOX(0, 0, 39, 29), reinterpret_cast<char*>(bytes.data()), FALSE);
    store.softCommit();
    ASSERT_NO_FAILURE();

    TEST_EFFECT on_store(true);
    // The effect object only records the call, so this part checks the choice of path and the
    // opacity left on the store: 100 as passed. The vector path below is passed 100 as well but
    // must end at 255.
    store.effect(BBOX(0, 0, 9, 9), &on_store, 100);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(on_store.performed, &store);
    EXPECT_EQ(store.viewOpacity(), 100u);

    // The vector path over parts of four tiles: each opened once for editing
    // and once in its previous version.
    store.edits.clear();
    store.previous.clear();
    TEST_EFFECT vectors(false);
    const BBOX box(10, 12, 20, 19);
    store.effect(box, &vectors, 100);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(store.viewOpacity(), 255u);
    EXPECT_EQ(vectors.released, 1);
    // The store is 3 tiles wide, so page = row * 3 + column. Rows 10 to 19 and columns 12 to 20
    // touch tile rows 0 and 1 and tile columns 0 and 1: pages 0, 1, 3 and 4.
    EXPECT_EQ(store.edits, (std::map<std::int32_t, int>{{0, 1}, {1, 1}, {3, 1}, {4, 1}}));
    EXPECT_EQ(store.previous, (std::map<std::int32_t, int>{{0, 1}, {1, 1}, {3, 1}, {4, 1}}));
    std::vector<u8> after(bytes.size());
    store.copyToPixelBuffer(RGBA8, BBOX(0, 0, 39, 29), reinterpret_cast<char*>(after.data()), TRUE);
    std::vector<u8> expected = bytes;
    for (int y = box.top; y <= box.bottom; ++y) {
        // Only the second byte of pixels inside the box changes. The comparison covers the whole
        // store, so a write outside the box fails as well.
        for (int x = box.left; x <= box.right; ++x) ++expected[(y * 40 + x) * 4 + 1];
    }
    for (std::size_t i = 0; i < after.size(); ++i) {
        ASSERT_EQ(after[i], expected[i]) << "pixel " << i / 4 % 40 << "," << i / 160 << " byte " << i % 4;
    }
}

TEST_F(PixStoreBuffersTest, BitCopyShowsTheSourceBoxScaled) {
    COUNTING_RASTER source;
    source.createBlank(4, 4, RGBA8, 0, 0, 0);
    std::vector<u8> bytes(4 * 4 * 4);
    // All 64 bytes differ, so each target pixel shows exactly which source pixel it came from.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(i);
    source.putPixelBuffer(RGBA8, BBOX(0, 0, 3, 3), reinterpret_cast<char*>(bytes.data()), FALSE);
    COUNTING_RASTER target;
    // Tiles of 4 x 4 make the target box, 2 to 5 both ways, cross a tile edge in each direction.
    target.createBlank(10, 10, RGBA8, 4, 4, 0);
    // Source (1, 1) .. (2, 2) doubled into target (2, 2) .. (5, 5).
    target.bitCopyFrom(&source, BBOX(1, 1, 2, 2), BBOX(2, 2, 5, 5));
    ASSERT_NO_FAILURE();
    std::vector<u8> out(10 * 10 * 4);
    target.copyToPixelBuffer(RGBA8, BBOX(0, 0, 9, 9), reinterpret_cast<char*>(out.data()), TRUE);
    for (int y = 2; y <= 5; ++y) {
        for (int x = 2; x <= 5; ++x) {
            // Steps of half a source pixel, rounded to the nearest with halves going up: target
            // columns 2, 3, 4, 5 give source 1, 2, 2, 3. The last lies past the source box and is
            // held at 2 by the min below.
            const int sx = static_cast<int>((x - 2) * 0.5 + 0.5) + 1, sy = static_cast<int>((y - 2) * 0.5 + 0.5) + 1;
            EXPECT_EQ(std::memcmp(&out[(y * 10 + x) * 4], &bytes[(std::min(sy, 2) * 4 + std::min(sx, 2)) * 4], 4), 0)
                << x << "," << y;
        }
    }
    EXPECT_EQ(out[0], 0);
}

}  // namespace
