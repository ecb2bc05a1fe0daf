// Tile pixel writes: every list and box writer on RGBA8, GRAYA8 and CMYKA8
// store tiles against the kernel reference pixel by pixel (vectors crossing
// the tiles' borders and the store's edges; the conditional walks against the
// page's previous version), the whole-tile and alpha writers, copies between
// tiles, and every writer refusing a read-only tile with its bytes unchanged.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/pixels/kernels/pix_condition.h"
#include "support/engine_test.h"
#include "support/session_test.h"
#include "tile_writer_support.h"
#include "support/tile_grid.h"

namespace {

using namespace tiletest;


// These tests run the tile writers on real pixels and compare the outcome with a picture computed
// one pixel at a time by the kernel reference. A typical test fills a store with seeded random
// pixels, copies its pages into an expected picture, runs the writer on each tile in turn, applies
// the reference to the copy and counts the pixels that differ. The expected picture must be taken
// before the writer runs, because the reference continues from the old destination bytes. Tests on
// a single tile wrap a plain byte buffer instead and check the buffer directly. The last test
// reverses the aim: each writer must report an error and leave the page alone.
class TileWritesTest : public SessionPoolTest {};

// A writer of a list: the operation it installs, its value, and whether it
// passes the fixed colour or runs the conditional walk.
struct LIST_CASE {
    // The name goes into the failure trace and into the report of differing pixels.
    std::string name;
    // The operation code is what the reference is asked to apply; the writer is never told it, and
    // must arrive at the same kernel from its own flags.
    int op;
    std::int32_t value;
    // With this set, the reference takes the fixed colour for each pixel, even in a case that also
    // has a second pixel.
    bool colour;
    // Asks for the condition routine before each pixel. It takes effect only if the pair of list
    // and tile types has such a routine; otherwise the expected result is that of the plain walk.
    bool conditional;
    CONDITION_VALUES condition;
    bool second;
    // Both ends are inclusive and count vectors, not pixels, from 0 in list order. The default
    // upper end of 1 << 30 lies far beyond the lists used here, so it means the whole list.
    std::int32_t first = 0, last = 1 << 30;  // the vectors treated
    // The arguments after the list are the fixed colour and the second pixel; a writer that needs
    // neither ignores them.
    std::function<void(TILE*, PIX_VEC_LIST*, const u8*, const u8*)> write;
};

// Builds 34 cases: seven writers for each of three flag pairs, seven plain composites with their
// own flag mixes, and six conditional walks. Each entry states the expected operation beside the
// call, so a new case must keep the two in step.
std::vector<LIST_CASE> listCases() {
    const CONDITION_VALUES none{};
    const CONDITION_VALUES darker{1, 0, 0, 0}, subtract{2, 1, 0, 0}, mix{0, 3, 0x09, 0};
    std::vector<LIST_CASE> cases;
    for (int ua = 0; ua < 2; ++ua) {
        for (int inv = 0; inv < 2; ++inv) {
            // The second flag is tried only together with the first, which leaves the pairs 00, 10
            // and 11.
            if (!ua && inv) continue;
            const Boolean u = ua ? TRUE : FALSE, i = inv ? TRUE : FALSE;
            const std::string flags = std::to_string(ua) + std::to_string(inv);
            // Numbers the three pairs: 00 gives 0, 10 gives 1 and 11 gives 2. Adding k to a base
            // operation below relies on the plain, in and out forms having consecutive codes in
            // that order; reordering those codes would break the expectations.
            const int k = ua ? (inv ? 2 : 1) : 0;
            // The copy operations are picked by name instead of by adding k. The writer captures
            // by value, because it runs long after the loop variables are gone.
            cases.push_back({"replace " + flags, k == 0 ? OP_COPY : k == 1 ? OP_COPY_IN : OP_COPY_OUT, 0, false, false,
                             none, false, 0, 1 << 30,
                             [=](TILE* t, PIX_VEC_LIST* l, const u8*, const u8*) { t->replacePixels(l, OX, OY, u, i); }});
            cases.push_back({"replace colour " + flags, OP_FILL + k, 0, true, false, none, false, 0, 1 << 30,
                             [=](TILE* t, PIX_VEC_LIST* l, const u8* c, const u8*) {
                                 t->replacePixels(l, OX, OY, c, u, i);
                             }});
            // The value 137 appears twice, once for the reference and once in the call, and both
            // must change together. The same holds for the values and ranges of the other cases.
            cases.push_back({"replace value " + flags, OP_COPY_OPACITY + k, 137, false, false, none, false, 0, 1 << 30,
                             [=](TILE* t, PIX_VEC_LIST* l, const u8*, const u8*) {
                                 t->replacePixels(l, OX, OY, 137, u, i);
                             }});
            cases.push_back({"replace colour value " + flags, OP_FILL_OPACITY + k, 90, true, false, none, false, 0,
                             1 << 30, [=](TILE* t, PIX_VEC_LIST* l, const u8* c, const u8*) {
                                 t->replacePixels(l, OX, OY, c, 90, u, i);
                             }});
            cases.push_back({"composite value " + flags, OP_OVER_OPACITY + k, 200, false, false, none, false, 0,
                             1 << 30, [=](TILE* t, PIX_VEC_LIST* l, const u8*, const u8*) {
                                 t->compositePixels(l, OX, OY, 200, u, i, TRUE, none, nullptr);
                             }});
            cases.push_back({"composite colour value " + flags, OP_BLEND_OPACITY + k, 77, true, false, none, false, 0,
                             1 << 30, [=](TILE* t, PIX_VEC_LIST* l, const u8* c, const u8*) {
                                 t->compositePixels(l, OX, OY, c, 77, u, i, TRUE, none, nullptr);
                             }});
            // The range 2 to 5 treats four vectors, the third to the sixth; the ones before and
            // after must leave no trace in the picture.
            cases.push_back({"composite range " + flags, OP_OVER + k, 0, false, false, none, false, 2, 5,
                             [=](TILE* t, PIX_VEC_LIST* l, const u8*, const u8*) {
                                 t->compositePixels(l, OX, OY, 2, 5, u, i, TRUE, none, nullptr);
                             }});
        }
    }
    // Makes a writer for the composite form that takes no colour and no value. The condition is
    // copied into the returned writer, so it outlives this function, and the last argument decides
    // whether the writer passes the second pixel on or a null pointer.
    const auto compose = [](Boolean u, Boolean i, Boolean blend, Boolean over_in, const CONDITION_VALUES& c,
                            Boolean plain, bool second) {
        return [=](TILE* t, PIX_VEC_LIST* l, const u8*, const u8* s) {
            t->compositePixels(l, OX, OY, u, i, plain, c, second ? s : nullptr, blend, over_in);
        };
    };
    cases.push_back({"composite", OP_OVER, 0, false, false, none, false, 0, 1 << 30,
                     compose(FALSE, FALSE, FALSE, FALSE, none, TRUE, false)});
    // The in form is reached here by the last flag alone, with the first two off.
    cases.push_back({"composite over in", OP_OVER_IN, 0, false, false, none, false, 0, 1 << 30,
                     compose(FALSE, FALSE, FALSE, TRUE, none, TRUE, false)});
    // The blend flag turns over into blend. With no fixed colour and no second pixel, the
    // reference takes the list pixel itself as the colour.
    cases.push_back({"composite blend in", OP_BLEND_IN, 0, false, false, none, false, 0, 1 << 30,
                     compose(TRUE, FALSE, TRUE, FALSE, none, TRUE, false)});
    cases.push_back({"composite over out", OP_OVER_OUT, 0, false, false, none, false, 0, 1 << 30,
                     compose(TRUE, TRUE, FALSE, FALSE, none, TRUE, false)});
    cases.push_back({"composite blend out", OP_BLEND_OUT, 0, false, false, none, false, 0, 1 << 30,
                     compose(TRUE, TRUE, TRUE, FALSE, none, TRUE, false)});
    cases.push_back({"composite colour", OP_BLEND, 0, true, false, none, false, 0, 1 << 30,
                     [=](TILE* t, PIX_VEC_LIST* l, const u8* c, const u8*) {
                         t->compositePixels(l, OX, OY, c, FALSE, FALSE, TRUE, none, nullptr, FALSE);
                     }});
    cases.push_back({"composite colour in", OP_BLEND_IN, 0, true, false, none, false, 0, 1 << 30,
                     [=](TILE* t, PIX_VEC_LIST* l, const u8* c, const u8*) {
                         t->compositePixels(l, OX, OY, c, FALSE, FALSE, TRUE, none, nullptr, TRUE);
                     }});
    // Conditional walks: the previous version is the reference.
    cases.push_back({"conditional darker", OP_OVER, 0, false, true, darker, false, 0, 1 << 30,
                     compose(FALSE, FALSE, FALSE, FALSE, darker, FALSE, false)});
    // Here the colour comes from the second pixel instead of the list, so the routine starts with
    // different pointers for source and colour.
    cases.push_back({"conditional subtract with second", OP_BLEND_IN, 0, false, true, subtract, true, 0, 1 << 30,
                     compose(TRUE, FALSE, TRUE, FALSE, subtract, FALSE, true)});
    // A fixed colour and a second pixel are both passed. The reference starts from the fixed
    // colour and ignores the second pixel, so the writer must give the colour the same priority.
    cases.push_back({"conditional mix, colour", OP_BLEND, 0, true, true, mix, true, 0, 1 << 30,
                     [=](TILE* t, PIX_VEC_LIST* l, const u8* c, const u8* s) {
                         t->compositePixels(l, OX, OY, c, FALSE, FALSE, FALSE, mix, s, FALSE);
                     }});
    cases.push_back({"conditional value", OP_OVER_OPACITY, 150, false, true, darker, false, 0, 1 << 30,
                     [=](TILE* t, PIX_VEC_LIST* l, const u8*, const u8*) {
                         t->compositePixels(l, OX, OY, 150, FALSE, FALSE, FALSE, darker, nullptr);
                     }});
    cases.push_back({"conditional colour value", OP_BLEND_OPACITY, 210, true, true, subtract, false, 0, 1 << 30,
                     [=](TILE* t, PIX_VEC_LIST* l, const u8* c, const u8*) {
                         t->compositePixels(l, OX, OY, c, 210, FALSE, FALSE, FALSE, subtract, nullptr);
                     }});
    // Vectors 1 to 3 only, which checks that the range also holds in the conditional walk.
    cases.push_back({"conditional range", OP_OVER, 0, false, true, darker, false, 1, 3,
                     [=](TILE* t, PIX_VEC_LIST* l, const u8*, const u8*) {
                         t->compositePixels(l, OX, OY, 1, 3, FALSE, FALSE, FALSE, darker, nullptr);
                     }});
    return cases;
}

// The expected picture: the list's pixels, vector by vector, through the
// reference (after the condition routine for the conditional walks).
void expectList(IMAGE& want, IMAGE& previous, PIX_VEC_LIST& list, Otype tile_type, const LIST_CASE& c,
                const u8* colour, const u8* second) {
    const Otype list_type = list.viewPixelType();
    // Null when the two types have no condition routine; the loop then expects the plain result
    // even for a conditional case.
    const ConditionRoutine routine = conditionRoutineOf(list_type, tile_type);
    std::int32_t index = 0;
    PIX_VEC* vector = nullptr;
    Boolean found = FALSE;
    // Vectors are applied in list order onto the same picture. Where two of them share a pixel,
    // the later one works on the earlier one's result, so the order is part of the expectation.
    // The index advances for skipped vectors too, since the range counts positions in the list.
    for (list.viewFirst(&vector, &found); found; list.viewNext(&vector, &found), ++index) {
        if (index < c.first || index > c.last) continue;
        for (std::int32_t i = 0; i < vector->viewCount(); ++i) {
            // List coordinates minus the offset give picture coordinates, in 64 bits so that the
            // subtraction cannot overflow before the bounds check. The lists reach past the
            // picture on purpose, and those pixels are dropped.
            const std::int64_t x = std::int64_t{vector->viewX()} + i - OX, y = std::int64_t{vector->viewY()} - OY;
            if (!want.contains(x, y)) continue;
            u8* d = want.at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
            const u8* s = vector->pixelAt(i);
            // The fixed colour comes first, then the second pixel of a conditional case, and
            // otherwise the list pixel itself.
            const u8* k = c.colour ? colour : c.conditional && c.second ? second : s;
            if (c.conditional && routine) {
                // The routine receives the addresses of both pointers and may redirect them, so
                // the reference below must use s and k as they stand after the call. It compares
                // against the previous version of the page, while d is the current one.
                routine(&s, previous.at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)), d, &k,
                        c.colour ? 1 : 0, c.condition.c1, c.condition.c2, c.condition.c3, c.condition.cword);
            }
            // When a routine ran, the per-pixel cell is preferred over the block cell, because a
            // walk that decides pixel by pixel cannot hand over whole rows. Without a routine the
            // block cell comes first, as in the plain walk.
            referencePixel(c.conditional && routine, list_type, tile_type, c.op, s, d, c.value, k);
        }
    }
}

TEST_F(TileWritesTest, ListWritersMatchTheKernelReference) {
    std::mt19937 random(2024);
    for (Otype type : TYPES) {
        // Each tile type is tried with a list of its own type and with a GRAY8 list.
        for (Otype list_type : {type, Otype{GRAY8}}) {
            for (const LIST_CASE& c : listCases()) {
                // A GRAY8 list is a coverage: the colour forms and the conditional walks take it.
                if (list_type == GRAY8 && !c.colour && !c.conditional) continue;
                SCOPED_TRACE(c.name + " on type " + std::to_string(type) + " from " + std::to_string(list_type));
                MEMORY_PIX_STORE store;
                store.createBlank(WIDTH, HEIGHT, type, TW, TH, 255);
                ASSERT_NO_FAILURE();
                // Filled twice with different pixels around keepPreviousVersion, so the previous
                // and the current page differ. With equal pages, a conditional walk that read the
                // wrong version would still pass.
                fillStore(store, random);
                store.keepPreviousVersion();
                fillStore(store, random);
                PIX_VEC_LIST list(512, list_type);
                fillList(list, random, WIDTH, HEIGHT, TW, TH);
                // Five bytes hold a pixel of the widest type here, CMYKA8.
                std::vector<u8> colour(5), second(5);
                randomPixel(random, type, colour.data());
                // The second pixel has the tile's layout in both rounds: a GRAY8 list takes the
                // tile's type, and the other list already has it.
                randomPixel(random, list_type == GRAY8 ? type : list_type, second.data());
                // About one random pixel in five is clear. Raising its alpha to 1 keeps the fixed
                // colour from being clear, and the pixel stays premultiplied, since its other
                // bytes are then 0.
                colour[0] = std::max<u8>(colour[0], 1);
                IMAGE want = pictureOf(store), previous = pictureOf(store, true);
                // Every tile is given the whole list and has to cut it to its own area. A row
                // across a border is therefore written in parts by several calls, and a part
                // written twice or left out shows up as a difference.
                eachEditTile(store, [&](TILE* tile) { c.write(tile, &list, colour.data(), second.data()); });
                ASSERT_NO_FAILURE();
                // Confirms that each page opened for editing was given back.
                EXPECT_EQ(store.pagesOut(), 0);
                expectList(want, previous, list, type, c, colour.data(), second.data());
                IMAGE got = pictureOf(store);
                EXPECT_EQ(differences(got, want, c.name.c_str()), 0);
            }
        }
    }
}

// A GRAY8 list lightening and brightening a GRAY8 store (the one pair with
// those kernels).
TEST_F(TileWritesTest, LightenAndBrighten) {
    std::mt19937 random(5);
    for (int op : {OP_LIGHTEN, OP_BRIGHTEN}) {
        MEMORY_PIX_STORE store;
        store.createBlank(WIDTH, HEIGHT, GRAY8, TW, TH, 255);
        fillStore(store, random);
        PIX_VEC_LIST list(512, GRAY8);
        fillList(list, random, WIDTH, HEIGHT, TW, TH);
        IMAGE want = pictureOf(store);
        eachEditTile(store, [&](TILE* tile) {
            if (op == OP_LIGHTEN) tile->lightenPixels(&list, OX, OY, 99);
            else tile->brightenPixels(&list, OX, OY, 99);
        });
        ASSERT_NO_FAILURE();
        eachListPixel(list, [&](std::int32_t x, std::int32_t y, const u8* p) {
            if (want.contains(std::int64_t{x} - OX, std::int64_t{y} - OY)) {
                // The list pixel serves as source and as colour, and 99 must match the value
                // passed to the writers above.
                referencePixel(false, GRAY8, GRAY8, op, p, want.at(x - OX, y - OY), 99, p);
            }
        });
        IMAGE got = pictureOf(store);
        EXPECT_EQ(differences(got, want, op == OP_LIGHTEN ? "lighten" : "brighten"), 0);
    }
}

// A list on a buffer tile: the conditional walk takes each pixel as its own
// reference; compositePixels with a GRAYA8 list on a CMYKA8 tile has no
// routine and runs the plain walk.
TEST_F(TileWritesTest, ConditionalWalkOnABufferTileAndWithoutARoutine) {
    std::mt19937 random(8);
    // The corners are given as top, left, right, bottom, all inclusive: 16 columns by 4 rows,
    // hence 64 pixels.
    const BBOX box(0, 0, 15, 3);
    std::vector<u8> pixels = randomPixels(random, RGBA8, 64);
    const std::vector<u8> before = pixels;
    TILE tile(pixels.data(), box, RGBA8, 0, 0, 1);
    PIX_VEC_LIST list(64, RGBA8);
    PIX_ROW* row = nullptr;
    Boolean full = FALSE;
    list.addPixRow(2, 1, 10, &row, full);
    const std::vector<u8> paint = randomPixels(random, RGBA8, 10);
    std::memcpy(list.viewBucket(), paint.data(), paint.size());
    const CONDITION_VALUES darker{1, 0, 0, 0};
    tile.compositePixels(&list, 0, 0, FALSE, FALSE, FALSE, darker, nullptr, FALSE, FALSE);
    ASSERT_NO_FAILURE();
    std::vector<u8> want = before;
    for (int i = 0; i < 10; ++i) {
        // The row starts at column 2 of row 1, so its first pixel is number 16 + 2 = 18, at byte
        // 72.
        u8* d = &want[(16 + 2 + i) * 4];
        const u8* s = &paint[i * 4];
        const u8* k = s;
        // d is passed both as the reference pixel and as the destination, which is the rule for a
        // tile with no previous version.
        conditionArgb8(&s, d, d, &k, 0, 1, 0, 0, 0);
        referencePixel(true, RGBA8, RGBA8, OP_OVER, s, d, 0, k);
    }
    EXPECT_EQ(pixels, want);

    std::vector<u8> ink = randomPixels(random, CMYKA8, 16);
    const std::vector<u8> ink_before = ink;
    TILE cmyk(ink.data(), BBOX(0, 0, 15, 0), CMYKA8, 0, 0, 1);
    PIX_VEC_LIST grey(16, GRAYA8);
    grey.addPixRow(0, 0, 16, &row, full);
    const std::vector<u8> g = randomPixels(random, GRAYA8, 16);
    std::memcpy(grey.viewBucket(), g.data(), g.size());
    cmyk.compositePixels(&grey, 0, 0, FALSE, FALSE, FALSE, darker, nullptr, FALSE, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(cmyk.viewConditionRoutine(), nullptr);
    std::vector<u8> ink_want = ink_before;
    // The grey pixels are 2 bytes apart and the ink pixels 5. The first argument is false because
    // the plain walk is expected.
    for (int i = 0; i < 16; ++i) referencePixel(false, GRAYA8, CMYKA8, OP_OVER, &g[i * 2], &ink_want[i * 5], 0, &g[i * 2]);
    EXPECT_EQ(ink, ink_want);
}

// The buffer-guided list walk: each vector pixel blends toward the buffer
// pixel at its own position; pixels outside the buffer are left.
TEST_F(TileWritesTest, ListThroughABuffer) {
    std::mt19937 random(77);
    for (Otype type : TYPES) {
        for (Otype list_type : {type, Otype{GRAY8}}) {
            MEMORY_PIX_STORE store;
            store.createBlank(WIDTH, HEIGHT, type, TW, TH, 255);
            fillStore(store, random);
            PIX_VEC_LIST list(512, list_type);
            fillList(list, random, WIDTH, HEIGHT, TW, TH);
            // Top 4, left 10, right 60, bottom 40: 51 columns by 37 rows, which is where the 51 in
            // the index below comes from.
            const BBOX buffer_box(4, 10, 60, 40);  // the buffer covers part of the store
            const std::vector<u8> buffer = randomPixels(random, type, 51 * 37);
            IMAGE want = pictureOf(store);
            eachEditTile(store, [&](TILE* tile) {
                tile->compositePixels(&list, OX, OY, 180, buffer.data(), buffer_box, type, TRUE, FALSE);
            });
            ASSERT_NO_FAILURE();
            const int n = pixBytesPerPixel[type];
            eachListPixel(list, [&](std::int32_t vx, std::int32_t vy, const u8* p) {
                const std::int32_t x = vx - OX, y = vy - OY;
                if (!want.contains(x, y) || x < buffer_box.left || x > buffer_box.right || y < buffer_box.top ||
                    y > buffer_box.bottom) {
                    return;
                }
                // The buffer has its own origin. Picture pixel (10, 4) is buffer pixel 0, and (10,
                // 5) is pixel 51.
                const u8* colour = &buffer[((y - buffer_box.top) * 51 + (x - buffer_box.left)) * n];
                referencePixel(false, list_type, type, OP_BLEND_OPACITY_IN, p, want.at(x, y), 180, colour);
            });
            IMAGE got = pictureOf(store);
            EXPECT_EQ(differences(got, want, "through a buffer"), 0) << type << " from " << list_type;
        }
    }
    // A buffer in a layout the kernels do not read is refused.
    std::vector<u8> pixels(16 * 4, 7);
    TILE tile(pixels.data(), BBOX(0, 0, 15, 0), RGBA8, 0, 0, 1);
    PIX_VEC_LIST list(16, RGBA8);
    std::vector<u8> buffer(16 * 5, 1);
    // The list is empty, so the error must come from the check of the types and not from any
    // pixel.
    tile.compositePixels(&list, 0, 0, 255, buffer.data(), BBOX(0, 0, 15, 0), CMYKA8, FALSE, FALSE);
    EXPECT_EQ(takeCode(), TILE_TYPES_DIFFER);
}

TEST_F(TileWritesTest, BoxWritersFillTheClip) {
    std::mt19937 random(99);
    // In top, left, right, bottom order: an ordinary box, one that starts outside the store, one
    // of 2 x 2 pixels, and one whose left edge 90 lies right of its right edge 80. The last is
    // empty, so the store must stay unchanged.
    const BBOX boxes[] = {BBOX(10, 20, 60, 45), BBOX(-5, -5, 200, 200), BBOX(31, 31, 32, 32), BBOX(40, 90, 80, 100)};
    for (Otype type : TYPES) {
        for (const BBOX& box : boxes) {
            for (int k = 0; k < 3; ++k) {
                for (int with_value = 0; with_value < 2; ++with_value) {
                    MEMORY_PIX_STORE store;
                    store.createBlank(WIDTH, HEIGHT, type, TW, TH, 255);
                    fillStore(store, random);
                    std::vector<u8> colour(5);
                    randomPixel(random, type, colour.data());
                    const Boolean u = k > 0 ? TRUE : FALSE, i = k == 2 ? TRUE : FALSE;
                    IMAGE want = pictureOf(store);
                    eachEditTile(store, [&](TILE* tile) {
                        if (with_value) tile->replacePixels(box, colour.data(), 111, u, i);
                        else tile->replacePixels(box, colour.data(), u, i);
                    });
                    ASSERT_NO_FAILURE();
                    // A box has no source pixels, so the reference gets full coverage as its
                    // source and takes the colour separately.
                    const u8 full[5] = {255, 255, 255, 255, 255};
                    const int op = (with_value ? OP_FILL_OPACITY : OP_FILL) + k;
                    // The expected area is the box cut to the picture; an empty box makes the
                    // inner loop run zero times.
                    for (std::int32_t y = std::max(box.top, 0); y <= std::min(box.bottom, want.height - 1); ++y) {
                        for (std::int32_t x = std::max(box.left, 0); x <= std::min(box.right, want.width - 1); ++x) {
                            referencePixel(false, type, type, op, full, want.at(x, y), with_value ? 111 : 0,
                                           colour.data());
                        }
                    }
                    IMAGE got = pictureOf(store);
                    EXPECT_EQ(differences(got, want, "box"), 0) << type << " op " << op;
                }
            }
        }
    }
}

// The whole tile from one pixel: an explicitly sized 256 x 256 tile takes
// all 65,536 pixels (a 16-bit count would have written none).
TEST_F(TileWritesTest, WholeTileFromOnePixel) {
    std::vector<u8> pixels(256 * 256 * 5, 1);
    TILE tile(pixels.data(), BBOX(0, 0, 255, 255), CMYKA8, 0, 0, 1);
    u8 rgba[4] = {255, 255, 0, 0};
    PIXEL pixel(PIX_VEC_PIXEL, RGBA8, 1, rgba);
    tile.replacePixels(pixel);
    ASSERT_NO_FAILURE();
    u8 want[5] = {1, 1, 1, 1, 1};
    // One converted pixel is enough, as the same pixel must appear everywhere in the tile.
    referencePixel(false, RGBA8, CMYKA8, OP_COPY, rgba, want, 0, nullptr);
    int same = 0;
    // Matches are counted so that a failure gives one report instead of thousands.
    for (int i = 0; i < 65536; ++i) same += std::memcmp(&pixels[i * 5], want, 5) == 0;
    EXPECT_EQ(same, 65536);
    // The tile and the expected pixel both start as ones. If the reference had written nothing, an
    // untouched tile would match it; this line rules that out.
    EXPECT_NE(want[2], 1);

    tile.refreshPixels();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), u8{0}), static_cast<long>(pixels.size()));
}

TEST_F(TileWritesTest, AlphaWriters) {
    std::vector<u8> pixels(8 * 6 * 2);
    // Alpha comes first in each pixel, so the alphas are 100 and the greys 101, and a write to the
    // wrong byte shows.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<u8>(100 + i % 2);
    TILE tile(pixels.data(), BBOX(10, 20, 27, 15), GRAYA8, 0, 0, 1);  // 8 x 6 pixels at (20, 10)
    // Half the tile: its alpha bytes cleared, every grey kept.
    tile.refreshAlphas(BBOX(10, 20, 23, 15));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(pixels[(y * 8 + x) * 2], x < 4 ? 0 : 100);
            EXPECT_EQ(pixels[(y * 8 + x) * 2 + 1], 101);
        }
    }
    // The box reaches beyond the tile and is cut to it. All alphas must be 0 afterwards, which the
    // next step relies on.
    tile.refreshPixels(RGBA8, BBOX(0, 0, 100, 100));
    for (int i = 0; i < 48; ++i) EXPECT_EQ(pixels[i * 2], 0);
    // setAlphas: the box moved by minus the offset; 0x1FF writes 0xFF.
    tile.setAlphas(BBOX(0, 0, 1, 1), LONG_POINT(-20, -10), 0x1FF);
    ASSERT_NO_FAILURE();
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(pixels[(y * 8 + x) * 2], x < 2 && y < 2 ? 0xFF : 0) << x << "," << y;
    }
}

TEST_F(TileWritesTest, CopiesBetweenTiles) {
    std::mt19937 random(3);
    const BBOX box(0, 0, 15, 7);
    std::vector<u8> source = randomPixels(random, RGBA8, 128);
    TILE from(source.data(), box, RGBA8, 0, 0, 1);
    for (Otype type : TYPES) {
        std::vector<u8> pixels = randomPixels(random, type, 128);
        const std::vector<u8> before = pixels;
        TILE to(pixels.data(), box, type, 0, 0, 1);
        const int n = pixBytesPerPixel[type];
        // Offset (10, 0): source column 10 lands on column 0.
        to.copyFrom(&from, LONG_POINT(10, 0), nullptr);
        ASSERT_NO_FAILURE();
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                std::vector<u8> want(before.begin() + (y * 16 + x) * n, before.begin() + (y * 16 + x + 1) * n);
                // Columns 0 to 5 come from source columns 10 to 15. From column 6 on the source
                // has ended, so the old bytes are expected.
                if (x < 6) referencePixel(false, RGBA8, type, OP_COPY, &source[(y * 16 + x + 10) * 4], want.data(), 0, nullptr);
                EXPECT_EQ(std::vector<u8>(pixels.begin() + (y * 16 + x) * n, pixels.begin() + (y * 16 + x + 1) * n), want)
                    << type << " at " << x << "," << y;
            }
        }
        // A limit that misses the source writes nothing.
        const std::vector<u8> after = pixels;
        const BBOX away(100, 100, 120, 120);
        to.copyFrom(&from, LONG_POINT(0, 0), &away);
        EXPECT_EQ(pixels, after);
        // A limit inside the source: only its pixels, moved.
        const BBOX part(2, 3, 4, 5);
        to.copyFrom(&from, LONG_POINT(-1, 1), &part);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                // The limit is rows 2 to 5 and columns 3 to 4 of the source. Minus the offset (-1,
                // 1) moves them to columns 4 to 5 and rows 1 to 4.
                const bool inside = x >= 4 && x <= 5 && y >= 1 && y <= 4;
                if (!inside) {
                    EXPECT_EQ(pixels[(y * 16 + x) * n], after[(y * 16 + x) * n]);
                }
            }
        }
    }
    // One channel: alpha onto alpha only.
    std::vector<u8> target(128 * 4, 9);
    TILE to(target.data(), box, RGBA8, 0, 0, 1);
    to.copyOneChanFrom(&from, 0, 0, LONG_POINT(0, 0), nullptr);
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(target[i * 4], source[i * 4]);
        // The other three bytes keep their 9, and 3 x 9 = 27.
        EXPECT_EQ(target[i * 4 + 1] + target[i * 4 + 2] + target[i * 4 + 3], 27);
    }
    // The source channel comes first, then the target's. This must follow the sum check above, as
    // it overwrites one of those bytes.
    to.copyOneChanFrom(&from, 3, 1, LONG_POINT(0, 0), nullptr);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(target[i * 4 + 1], source[i * 4 + 3]);
    // RGBA8 has channels 0 to 3, so source channel 4 is refused.
    to.copyOneChanFrom(&from, 4, 0, LONG_POINT(0, 0), nullptr);
    EXPECT_EQ(takeCode(), TILE_OUTSIDE);
    // replaceColor keeps the alpha.
    std::vector<u8> coloured(128 * 4, 50);
    TILE c(coloured.data(), box, RGBA8, 0, 0, 1);
    c.replaceColor(&from, BBOX(0, 0, 15, 0));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(coloured[i * 4], 50);
        EXPECT_EQ(coloured[i * 4 + 2], source[i * 4 + 2]);
    }
    // The first pixel of row 1 lies just below the box and keeps its old colour.
    EXPECT_EQ(coloured[16 * 4 + 1], 50);
}

// Every writer on a tile made by the store's viewTile reports -3903 and
// leaves every byte of the page as it was.
TEST_F(TileWritesTest, ReadOnlyTilesRefuseEveryWriter) {
    std::mt19937 random(1);
    MEMORY_PIX_STORE store;
    store.createBlank(16, 16, RGBA8, 16, 16, 255);
    fillStore(store, random);
    store.keepPreviousVersion();
    const std::vector<u8> before(store.pageBytes(0), store.pageBytes(0) + 16 * 16 * 4);
    TILE* view = nullptr;
    store.viewTile(0, 0, &view);
    ASSERT_NE(view, nullptr);
    PIX_VEC_LIST list(64, RGBA8);
    // The tile size of 8 only places the vectors. Many of them fall inside the 16 x 16 page, so a
    // writer that failed to refuse would have pixels to change.
    fillList(list, random, 16, 16, 8, 8);
    const BBOX box(0, 0, 15, 15);
    std::vector<u8> other_bytes = randomPixels(random, RGBA8, 256);
    TILE other(other_bytes.data(), box, RGBA8, 0, 0, 1);
    std::vector<u8> buffer = randomPixels(random, RGBA8, 256);
    const u8 colour[4] = {255, 1, 2, 3};
    u8 one[4] = {255, 255, 255, 255};
    PIXEL pixel(PIX_VEC_PIXEL, RGBA8, 1, one);
    const CONDITION_VALUES none{};
    const MODIFY_PARAMETERS p{1.0f, 0};
    // The writers capture by reference and share one view, which stays open until all of them have
    // run.
    const std::vector<std::function<void()>> writers = {
        [&] { view->replacePixels(&list, 0, 0, FALSE, FALSE); },
        [&] { view->replacePixels(&list, 0, 0, colour, TRUE, FALSE); },
        [&] { view->replacePixels(&list, 0, 0, 100, FALSE, FALSE); },
        [&] { view->replacePixels(&list, 0, 0, colour, 100, FALSE, FALSE); },
        [&] { view->lightenPixels(&list, 0, 0, 10); },
        [&] { view->brightenPixels(&list, 0, 0, 10); },
        [&] { view->compositePixels(&list, 0, 0, FALSE, FALSE, FALSE, none, nullptr, FALSE, FALSE); },
        [&] { view->compositePixels(&list, 0, 0, 0, 9, FALSE, FALSE, FALSE, none, nullptr); },
        [&] { view->compositePixels(&list, 0, 0, colour, FALSE, FALSE, FALSE, none, nullptr, FALSE); },
        [&] { view->compositePixels(&list, 0, 0, 100, FALSE, FALSE, FALSE, none, nullptr); },
        [&] { view->compositePixels(&list, 0, 0, colour, 100, FALSE, FALSE, FALSE, none, nullptr); },
        [&] { view->compositePixels(&list, 0, 0, 100, buffer.data(), box, RGBA8, FALSE, FALSE); },
        [&] { view->replacePixels(box, colour, FALSE, FALSE); },
        [&] { view->replacePixels(box, colour, 100, FALSE, FALSE); },
        [&] { view->replacePixels(pixel); },
        [&] { view->refreshPixels(); },
        [&] { view->refreshPixels(RGBA8, box); },
        [&] { view->refreshAlphas(box); },
        [&] { view->setAlphas(box, LONG_POINT(0, 0), 0); },
        [&] { view->copyFrom(&other, LONG_POINT(0, 0), nullptr); },
        [&] { view->copyOneChanFrom(&other, 0, 0, LONG_POINT(0, 0), nullptr); },
        [&] { view->replaceColor(&other, box); },
        [&] { view->copyFromBuffer(RGBA8, box, buffer.data(), FALSE); },
        [&] { view->copyColorFromBuffer(RGBA8, box, buffer.data()); },
        [&] { view->copyFirstBytesFromBuffer(RGBA8, box, buffer.data()); },
        [&] { view->sampleFromBuffer(buffer.data(), box, 1); },
        [&] { view->compositeTileBuffer(RGBA8, box, buffer.data()); },
        [&] { view->modifyPixels(0, &p, 0, &store, &store, nullptr); },
        [&] { view->copyBuffer(buffer.data(), RGBA8, nullptr, box, 255, FALSE, 0, 0); },
        [&] { view->compositeBuffer(buffer.data(), RGBA8, nullptr, box, 255, FALSE, 0, 0); },
        [&] { view->scaleFirstChanByBuffer(buffer.data(), box, 4, 255); },
        [&] { view->compositeChanFromBuffer(&list, 1, 0, 0, 255, buffer.data(), box, 0, 0, 4); },
    };
    for (std::size_t i = 0; i < writers.size(); ++i) {
        writers[i]();
        EXPECT_EQ(statusCode(), TILE_NOT_EDITABLE) << "writer " << i;
        EXPECT_STREQ(statusMessage(), "Tile not editable") << "writer " << i;
        // The error must be cleared after each writer, or the next one could pass on the error
        // left by its predecessor.
        clearError();
    }
    // Compared once after all the writers, so a change here does not tell which of them made it.
    EXPECT_EQ(std::vector<u8>(store.pageBytes(0), store.pageBytes(0) + 16 * 16 * 4), before);
    // The transfers into a buffer read the tile and serve read-only tiles.
    std::vector<u8> out(256 * 4, 0);
    view->copyToBuffer(RGBA8, box, out.data(), FALSE);
    view->copyColorToBuffer(RGBA8, box, out.data());
    view->expandToBuffer(RGBA8, box, out.data());
    EXPECT_NO_FAILURE();
    store.releaseTile(view);
    EXPECT_EQ(store.pagesOut(), 0);
}

}  // namespace
