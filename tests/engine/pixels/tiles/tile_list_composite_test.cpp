// Colour and pixel-list compositing: a colour through a mask tile (inverted,
// conditional, with the mask's own box), lists blended through mask lists,
// the fast composite's kernel and inline paths against their formulas typed
// again, and the constant-opacity strokes that never build up; each on RGBA8,
// GRAYA8 and CMYKA8, with the Parts' worked values; read-only tiles refused.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/kernels/pix_condition.h"
#include "support/engine_test.h"
#include "support/kernel_test_support.h"
#include "support/session_test.h"
#include "tile_writer_support.h"
#include "support/tile_grid.h"

namespace {

using namespace tiletest;


// The larger tests share one scheme: copy the random pixels, apply the expected formula to the
// copy pixel by pixel, then compare the whole buffer with what the tile call wrote. Comparing
// everything means that a write outside the clipped area fails too. The generators have fixed
// seeds, so a failing combination comes back on the next run as long as the order of the random
// draws is kept.
class TileListCompositeTest : public SessionPoolTest {};

TEST_F(TileListCompositeTest, ColourThroughACoverage) {
    std::mt19937 random(41);
    // BBOX takes top, left, right, bottom with inclusive edges, so this tile is 32 pixels wide and
    // 16 high. The mask's rows are 40 + 4 + 1 = 45 bytes long, which is the stride mw below.
    const BBOX tile_box(0, 0, 31, 15);
    const BBOX mask_box(-4, -4, 40, 20);  // the mask's own box, wider than the tile
    const std::int32_t mw = 45;
    const CONDITION_VALUES darker{1, 0, 0, 0}, mix{0, 3, 0x38, 0};
    for (Otype type : TYPES) {
        // Mode 0 still passes the mask but with its use switched off, so the expected coverage is
        // 255 whatever the mask holds.
        for (int mode = 0; mode < 3; ++mode) {  // full coverage, a mask, an inverted mask
            // 300 lies beyond full opacity and must give the same result as 255, as the clamp to o
            // below expects.
            for (std::int32_t opacity : {255, 200, 300}) {
                for (int alpha_in = 0; alpha_in < 2; ++alpha_in) {
                    for (int conditional = 0; conditional < 3; ++conditional) {
                        std::vector<u8> pixels = randomPixels(random, type, 32 * 16);
                        std::vector<u8> want = pixels;
                        TILE tile(pixels.data(), tile_box, type, 0, 0, 1);
                        std::vector<u8> mask_bytes = randomPixels(random, GRAY8, 45 * 25);
                        TILE mask(mask_bytes.data(), mask_box, GRAY8, 0, 0, 1);
                        std::vector<u8> colour(5);
                        randomPixel(random, type, colour.data());
                        // The right edge of 50 runs past the tile's 31, so the call has to clip.
                        // The model walks only columns 5 to 31 and rows 2 to 12, and the other
                        // pixels of want keep their old bytes.
                        const BBOX box(2, 5, 50, 12);
                        const CONDITION_VALUES& cv = conditional == 2 ? mix : darker;
                        // With the mix condition the fourth argument is null and the colour
                        // arrives only through the later pointer. The model mirrors this with the
                        // 0 or 1 it hands the condition routine after &c.
                        tile.compositePixels(box, &mask, GRAY8, conditional == 2 ? nullptr : colour.data(), opacity,
                                             mode > 0 ? TRUE : FALSE, mode == 2 ? TRUE : FALSE,
                                             conditional ? 0 : 1, cv, colour.data(), alpha_in ? TRUE : FALSE);
                        ASSERT_NO_FAILURE();
                        const int o = std::min(opacity, 255);
                        // Full opacity has operations of its own without an opacity factor, so the
                        // choice is made on the clamped value: 300 has to land on OP_BLEND or
                        // OP_BLEND_IN as 255 does.
                        const int op = o == 255 ? (alpha_in ? OP_BLEND_IN : OP_BLEND)
                                                : (alpha_in ? OP_BLEND_OPACITY_IN : OP_BLEND_OPACITY);
                        const int n = pixBytesPerPixel[type];
                        for (int y = 2; y <= 12; ++y) {
                            for (int x = 5; x <= 31; ++x) {
                                // The mask is addressed from its own corner at (-4, -4). Tile
                                // pixel x = 5, y = 2 reads byte 6 * 45 + 9 = 279.
                                const u8 m = mask_bytes[(y + 4) * mw + x + 4];
                                const u8 cov = mode == 0 ? 255 : mode == 1 ? m : static_cast<u8>(255 - m);
                                u8* d = &want[(y * 32 + x) * n];
                                // Coverage and colour are held through pointers because the
                                // condition routine takes their addresses and may point them
                                // elsewhere. The reference call must therefore use s and c as they
                                // stand after the routine, not cov and colour directly.
                                const u8* s = &cov;
                                const u8* c = colour.data();
                                if (conditional) {
                                    conditionRoutineOf(GRAY8, type)(&s, d, d, &c, conditional == 2 ? 0 : 1, cv.c1,
                                                                    cv.c2, cv.c3, cv.cword);
                                }
                                referencePixel(conditional != 0, GRAY8, type, op, s, d, o, c);
                            }
                        }
                        EXPECT_EQ(pixels, want) << "type " << type << " mode " << mode << " opacity " << opacity
                                                << " in " << alpha_in << " conditional " << conditional;
                    }
                }
            }
        }
    }
}

// A colour through a region mask of RGBA8 pixels (the coverage in each
// pixel's first byte), as a plain fill paints it: masks clear, opaque, random
// and soft-edged (runs of 0 and 255 around a ramp), tiles of several sizes,
// full and partial opacity, on every row pass (no condition, as a plain fill
// with no leading values asks); against the blend typed again,
// D + (C - D) m o / 255^2 toward zero.
TEST_F(TileListCompositeTest, ColourThroughARegionMaskOfEveryKind) {
    std::mt19937 random(17);
    // 37 and 5 are odd widths, so a pass that takes several pixels at a time is left with a
    // remainder at the end of each row. The 5 by 3 tile is also the one whose box starts at column
    // 0.
    const std::int32_t sizes[][2] = {{128, 128}, {64, 16}, {37, 19}, {5, 3}};
    for (const auto& size : sizes) {
        const std::int32_t w = size[0], h = size[1];
        const BBOX tile_box(0, 0, w - 1, h - 1);
        for (int kind = 0; kind < 4; ++kind) {  // clear, opaque, random, soft-edged
            std::vector<u8> mask_bytes(std::size_t(w) * h * 4);
            for (std::int32_t y = 0; y < h; ++y) {
                for (std::int32_t x = 0; x < w; ++x) {
                    const double dx = (x - w / 2.0) / (w * 0.4 + 1), dy = (y - h / 2.0) / (h * 0.4 + 1);
                    // The ramp falls with the scaled distance r from the centre: it is clamped to
                    // 255 up to r = 1 - 255 / 600 = 0.575, drops to 0 at r = 1 and stays 0 beyond.
                    // Rows through the middle thus hold opaque runs, clear runs and partial
                    // coverage side by side.
                    const double ramp = (1.0 - std::sqrt(dx * dx + dy * dy)) * 600.0;
                    const u8 m = kind == 0   ? 0
                                 : kind == 1 ? 255
                                 : kind == 2 ? u8(random())
                                             : u8(std::clamp(ramp, 0.0, 255.0));
                    u8* p = &mask_bytes[(std::size_t(y) * w + x) * 4];
                    p[0] = m;
                    p[1] = u8(random());  // bytes beside the coverage count for nothing
                    p[2] = u8(random());
                    p[3] = u8(random());
                }
            }
            TILE mask(mask_bytes.data(), tile_box, RGBA8, 0, 0, 1);
            for (std::int32_t opacity : {255, 128}) {
                // The starting pixels are drawn once, outside the pass loop, because every pass
                // has to begin from the same bytes to be held against the same want.
                const std::vector<u8> before = randomPixels(random, RGBA8, std::size_t(w) * h);
                u8 colour[4];
                randomPixel(random, RGBA8, colour);
                std::vector<u8> want = before;
                // The loop runs over bytes: i & ~3 finds the pixel's first byte, where the
                // coverage lies, and i % 4 picks the matching colour byte, alpha included. With m
                // and opacity both 128, 100 moving to 200 gains 1638400 / 65025 = 25 and gives
                // 125. From 200 to 100 it loses 25 and gives 175, where rounding down would give
                // 174.
                for (std::size_t i = 0; i < want.size(); ++i) {
                    const int m = mask_bytes[i & ~std::size_t{3}], d = want[i], c = colour[i % 4];
                    want[i] = u8(d + (c - d) * m * opacity / 65025);
                }
                // The box one pixel in from the left where the tile is wide
                // enough, so that rows start off a vector's edge.
                const BBOX box(0, w > 8 ? 1 : 0, w - 1, h - 1);
                // Column 0 lies outside the box on the wide tiles, yet the loop above blended it
                // into want. The first four bytes of each row are put back, which also checks that
                // the call leaves that column alone.
                if (w > 8) {
                    for (std::int32_t y = 0; y < h; ++y) std::memcpy(&want[std::size_t(y) * w * 4], &before[std::size_t(y) * w * 4], 4);
                }
                kerneltest::forEachVectorPass([&](const char* pass) {
                    // Compositing works in place, so each pass needs a fresh copy and a tile built
                    // over it.
                    std::vector<u8> pixels = before;
                    TILE tile(pixels.data(), tile_box, RGBA8, 0, 0, 1);
                    tile.compositePixels(box, &mask, RGBA8, colour, opacity, TRUE, FALSE, 1, CONDITION_VALUES{},
                                         nullptr, FALSE);
                    ASSERT_NO_FAILURE();
                    EXPECT_EQ(pixels, want) << w << " x " << h << " mask kind " << kind << " opacity " << opacity
                                            << " " << pass;
                });
            }
        }
    }
}

// At full opacity a mask byte of 0 leaves the pixel; inverted, the same
// pixel takes the colour fully. A coverage type wider than the mask's pixels
// is refused.
TEST_F(TileListCompositeTest, MaskByteZeroAndItsInverse) {
    std::vector<u8> pixels = {255, 10, 20, 30};
    TILE tile(pixels.data(), BBOX(0, 0, 0, 0), RGBA8, 0, 0, 1);
    std::vector<u8> zero = {0};
    TILE mask(zero.data(), BBOX(0, 0, 0, 0), GRAY8, 0, 0, 1);
    const u8 colour[4] = {255, 200, 100, 50};
    const CONDITION_VALUES none{};
    tile.compositePixels(BBOX(0, 0, 0, 0), &mask, GRAY8, colour, 255, TRUE, FALSE, 1, none, nullptr, FALSE);
    EXPECT_EQ(pixels, (std::vector<u8>{255, 10, 20, 30}));
    // This call works on the pixel that the first one left unchanged. Inverting turns the 0 into
    // 255, so all four bytes are replaced, the alpha byte too.
    tile.compositePixels(BBOX(0, 0, 0, 0), &mask, GRAY8, colour, 255, TRUE, TRUE, 1, none, nullptr, FALSE);
    EXPECT_EQ(pixels, (std::vector<u8>{255, 200, 100, 50}));
    // The mask tile holds one byte per pixel while the call names four-byte RGBA8 coverage, so it
    // must be refused rather than read past each mask pixel.
    tile.compositePixels(BBOX(0, 0, 0, 0), &mask, RGBA8, colour, 255, TRUE, FALSE, 1, none, nullptr, FALSE);
    EXPECT_EQ(takeCode(), TILE_TYPES_DIFFER);
}

TEST_F(TileListCompositeTest, ListsThroughMaskLists) {
    std::mt19937 random(42);
    for (Otype type : TYPES) {
        for (int with_mask = 0; with_mask < 2; ++with_mask) {
            for (std::int32_t opacity : {255, 140}) {
                for (int use_alpha = 0; use_alpha < 2; ++use_alpha) {
                    MEMORY_PIX_STORE store;
                    store.createBlank(WIDTH, HEIGHT, type, TW, TH, 255);
                    fillStore(store, random);
                    PIX_VEC_LIST list(512, type);
                    fillList(list, random, WIDTH, HEIGHT, TW, TH);
                    PIX_VEC_LIST mask(512, GRAY8);
                    Boolean full = FALSE;
                    // Copying the list gives the mask the same rows in the same order, so element
                    // k of one belongs to element k of the other. The copied bytes are then
                    // overwritten with random coverage, which has to happen after the copy.
                    mask.copyFrom(&list, full);
                    const std::vector<u8> m = randomPixels(random, GRAY8, 512);
                    std::memcpy(mask.viewBucket(), m.data(), 512);
                    IMAGE want = pictureOf(store);
                    // Every tile gets the whole list and has to pick out the part that falls on
                    // it. The model works on the joined picture instead, so a pixel lost or
                    // painted twice at a tile border shows up as a difference.
                    eachEditTile(store, [&](TILE* tile) {
                        tile->compositePixels(&list, with_mask ? &mask : nullptr, OX, OY, opacity,
                                              use_alpha ? TRUE : FALSE);
                    });
                    ASSERT_NO_FAILURE();
                    const int n = pixBytesPerPixel[type];
                    const int op = !use_alpha ? OP_OVER_OPACITY : opacity == 255 ? OP_BLEND : OP_BLEND_OPACITY;
                    eachListPixel(list, [&](std::int32_t vx, std::int32_t vy, const u8* p) {
                        // The offsets are subtracted: a list position minus (OX, OY) is the
                        // position in the store. Positions that end up outside the store are
                        // skipped in the model, as the tiles must skip them.
                        const std::int32_t x = vx - OX, y = vy - OY;
                        if (!want.contains(x, y)) return;
                        // The callback gets a pointer into the list's bucket, so the element
                        // number comes from the byte distance. At five bytes per CMYKA8 pixel,
                        // byte 35 is element 7, whose coverage is m[7].
                        const std::int64_t k = (p - list.viewBucket()) / n;
                        // The array is as long as the widest pixel, CMYKA8 with five bytes. With a
                        // mask only the first byte carries coverage and the others are cleared, so
                        // a blend that read its coverage elsewhere would show.
                        u8 coverage[5] = {255, 255, 255, 255, 255};
                        if (with_mask) {
                            std::fill(coverage, coverage + 5, u8{0});
                            coverage[0] = m[static_cast<std::size_t>(k)];
                        }
                        // Without use_alpha the list's pixel is itself the source of an over
                        // operation, and the mask changes nothing even when it is passed. With
                        // use_alpha the coverage drives the blend and the list's pixel is only the
                        // colour.
                        if (!use_alpha) referencePixel(false, type, type, op, p, want.at(x, y), opacity, p);
                        else referencePixel(false, type, type, op, coverage, want.at(x, y), opacity, p);
                    });
                    IMAGE got = pictureOf(store);
                    EXPECT_EQ(differences(got, want, "list"), 0)
                        << type << " mask " << with_mask << " opacity " << opacity << " use_alpha " << use_alpha;
                }
            }
        }
    }
    // use_alpha at full opacity without a mask: every covered pixel becomes the list's.
    std::vector<u8> pixels(8 * 4, 9);
    TILE tile(pixels.data(), BBOX(0, 0, 7, 0), RGBA8, 0, 0, 1);
    PIX_VEC_LIST list(8, RGBA8);
    PIX_ROW* row = nullptr;
    Boolean full = FALSE;
    // The row covers pixels 2 to 5, which are bytes 8 to 23 of the tile. It is added before the
    // bucket is filled, so the sixteen bytes written next belong to it.
    list.addPixRow(2, 0, 4, &row, full);
    for (int i = 0; i < 16; ++i) list.viewBucket()[i] = static_cast<u8>(i * 10);
    tile.compositePixels(&list, nullptr, 0, 0, 255, TRUE);
    // The list's alpha bytes are 0, 40, 80 and 120 here, and still each byte arrives unchanged:
    // this path takes the list's pixels as they are and does not weigh them by their own alpha.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pixels[8 + i], i * 10);
    // Bytes 7 and 24 are the direct neighbours of the written range, so a row that is one pixel
    // too long or starts too early is caught.
    EXPECT_EQ(pixels[7], 9);
    EXPECT_EQ(pixels[24], 9);
}

// The inline path, typed again from its table.
void inlineModel(const u8* s, u8* d, int len, int o, bool alpha_in, bool plain) {
    // Opacity is stretched so that the weights f and h add up to 256: 200 gives 201 and 55, while
    // 100 stays 100 and leaves 156. At 255 the weighted formula is not used at all; the source
    // bytes are copied.
    const int f = o > 128 ? o + 1 : o, h = 256 - f;
    // Both alphas are read before any loop, because the general loop overwrites d[0] first and the
    // later bytes still need the old value. The 64-bit type is needed too: v * da * ou * 255 alone
    // can reach 255^4, about 4.2 billion, and the second product is added to it.
    const std::uint64_t sa = s[0], da = d[0], ou = static_cast<std::uint64_t>(o);
    // Plain mode looks at no alpha and treats byte 0 like the others, so the alpha byte is mixed
    // or copied too.
    if (plain) {
        for (int i = 0; i < len; ++i) d[i] = o == 255 ? s[i] : static_cast<u8>((f * s[i] + h * d[i]) / 256);
        return;
    }
    // Opaque over opaque stays opaque, so the loop starts at byte 1 and d[0] keeps its 255. This
    // case comes before the general formulas and applies with alpha_in as well.
    if (sa == 255 && da == 255) {
        for (int i = 1; i < len; ++i) d[i] = o == 255 ? s[i] : static_cast<u8>((f * s[i] + h * d[i]) / 256);
        return;
    }
    for (int i = 0; i < len; ++i) {
        const std::uint64_t v = s[i], t = d[i];
        // The source byte is added without being multiplied by its alpha, and only the destination
        // is reduced. With v = 100, t = 200 and sa = 128 the result is 100 + 200 * 127 / 255 =
        // 199. The branches below bring in opacity and the destination's alpha as further factors,
        // with 65025 = 255^2 and 16581375 = 255^3 as divisors.
        if (!alpha_in && o == 255) d[i] = static_cast<u8>(v + t * (255 - sa) / 255);
        else if (!alpha_in) d[i] = static_cast<u8>((v * ou * 255 + t * (65025 - ou * sa)) / 65025);
        else if (o == 255) d[i] = static_cast<u8>((v * da * 255 + t * (65025 - sa * da)) / 65025);
        else d[i] = static_cast<u8>((v * da * ou * 255 + t * (16581375 - sa * da * ou)) / 16581375);
    }
}

TEST_F(TileListCompositeTest, FastCompositeInlineAndThroughKernels) {
    std::mt19937 random(43);
    const CONDITION_VALUES darker{1, 0, 0, 0};
    for (Otype type : TYPES) {
        for (Otype list_type : {type, Otype{RGBA8}}) {
            for (int fast = 0; fast < 2; ++fast) {
                // 200 and 100 lie on either side of 128, where the inline path changes how it
                // derives its weight from the opacity.
                for (std::int32_t opacity : {255, 200, 100}) {
                    for (int flags = 0; flags < 3; ++flags) {
                        for (int plain = 0; plain < 2; ++plain) {
                            MEMORY_PIX_STORE store;
                            store.createBlank(WIDTH, HEIGHT, type, TW, TH, 255);
                            fillStore(store, random);
                            // The previous version is kept after the random fill and before any
                            // tile is edited, so it holds the starting pixels. The condition is
                            // later given these as its base, not the pixels already composited.
                            store.keepPreviousVersion();
                            PIX_VEC_LIST list(512, list_type);
                            fillList(list, random, WIDTH, HEIGHT, TW, TH);
                            // The flags build on each other: 0 sets neither, 1 sets alpha_in, 2
                            // sets both. The inline model receives only alpha_in, so on that path
                            // flags 1 and 2 must follow the same formula.
                            const Boolean alpha_in = flags > 0 ? TRUE : FALSE, alpha_out = flags == 2 ? TRUE : FALSE;
                            IMAGE want = pictureOf(store), previous = pictureOf(store, true);
                            eachEditTile(store, [&](TILE* tile) {
                                tile->fastCompositePixels(&list, OX, OY, opacity, alpha_in, alpha_out,
                                                          static_cast<u8>(fast), darker, nullptr, plain);
                            });
                            ASSERT_NO_FAILURE();
                            // Asking for fast is not enough: the list must also have the tile's
                            // own type. Otherwise the call is expected to go through the kernels,
                            // and there plain makes no difference to the expected pixels.
                            const bool inline_path = fast && list_type == type;
                            const int op = flags == 0 ? OP_OVER_OPACITY : flags == 1 ? OP_OVER_OPACITY_IN
                                                                                       : OP_OVER_OPACITY_OUT;
                            // The lookup may give no routine for a pair of types, and the model
                            // then composites without a condition. That is why routine is tested
                            // before the call and why the reference is told whether there was one.
                            const ConditionRoutine routine = conditionRoutineOf(list_type, type);
                            eachListPixel(list, [&](std::int32_t vx, std::int32_t vy, const u8* p) {
                                const std::int32_t x = vx - OX, y = vy - OY;
                                if (!want.contains(x, y)) return;
                                u8* d = want.at(x, y);
                                // The inline path applies no condition although the call passes
                                // the darker values, so the model returns before the routine is
                                // reached.
                                if (inline_path) return inlineModel(p, d, pixBytesPerPixel[type], opacity, alpha_in, plain);
                                const u8* s = p;
                                const u8* c = p;
                                if (routine) routine(&s, previous.at(x, y), d, &c, 0, 1, 0, 0, 0);
                                referencePixel(routine != nullptr, list_type, type, op, s, d, opacity, c);
                            });
                            IMAGE got = pictureOf(store);
                            EXPECT_EQ(differences(got, want, "fast"), 0)
                                << type << " from " << list_type << " fast " << fast << " opacity " << opacity
                                << " flags " << flags << " plain " << plain;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(TileListCompositeTest, FastCompositeWorkedValues) {
    const CONDITION_VALUES none{};
    // Plain copy at opacity 200: f = 201, h = 55.
    std::vector<u8> grey = {255, 255, 0, 255, 255, 0};
    TILE tile(grey.data(), BBOX(0, 0, 2, 0), GRAYA8, 0, 0, 1);
    PIX_VEC_LIST list(4, GRAYA8);
    PIX_ROW* row = nullptr;
    Boolean full = FALSE;
    list.addPixRow(0, 0, 3, &row, full);
    // The pairs are alpha and grey. The three grey bytes pose the cases equal over equal, 0 over
    // 255 and 255 over 0.
    const u8 source[6] = {255, 255, 255, 0, 0, 255};
    std::memcpy(list.viewBucket(), source, 6);
    tile.fastCompositePixels(&list, 0, 0, 200, FALSE, FALSE, 1, none, nullptr, 1);
    EXPECT_EQ(grey[1], 255) << "255 over 255 stays";
    // 55 * 255 = 14025, and divided by 256 this drops to 54. The next check is 201 * 255 = 51255,
    // which gives 200, so a full rise lands on the opacity itself.
    EXPECT_EQ(grey[3], 54) << "0 over 255";
    EXPECT_EQ(grey[5], 200) << "255 over 0";
    // Plain copy at full opacity copies every byte, RGBA8 onto RGBA8.
    std::vector<u8> rgba(8, 1);
    TILE t2(rgba.data(), BBOX(0, 0, 1, 0), RGBA8, 0, 0, 1);
    PIX_VEC_LIST l2(2, RGBA8);
    l2.addPixRow(0, 0, 2, &row, full);
    // The second pixel has alpha 0 but colour bytes that are not 0. They must arrive too, since a
    // plain copy does not treat a clear pixel as nothing to paint.
    const u8 pixels[8] = {10, 20, 30, 40, 0, 99, 98, 97};
    std::memcpy(l2.viewBucket(), pixels, 8);
    t2.fastCompositePixels(&l2, 0, 0, 255, FALSE, FALSE, 1, none, nullptr, 1);
    EXPECT_EQ(rgba, std::vector<u8>(pixels, pixels + 8));
    // Not plain, full opacity, opaque over opaque: the colour bytes, alpha 255.
    std::vector<u8> opaque = {255, 1, 2, 3};
    TILE t3(opaque.data(), BBOX(0, 0, 0, 0), RGBA8, 0, 0, 1);
    PIX_VEC_LIST l3(1, RGBA8);
    l3.addPixRow(0, 0, 1, &row, full);
    const u8 paint[4] = {255, 7, 8, 9};
    std::memcpy(l3.viewBucket(), paint, 4);
    t3.fastCompositePixels(&l3, 0, 0, 255, FALSE, FALSE, 1, none, nullptr, 0);
    EXPECT_EQ(opaque, (std::vector<u8>{255, 7, 8, 9}));
}

// The constant-opacity strokes typed again: every element composited onto
// the base pixel, then the tile moved toward it by the element's weight.
void constOpacityModel(u8* t, const u8* b, const u8* v, Otype type, int o, const u8* colour, bool with, bool keep,
                       const ConditionRoutine routine, const CONDITION_VALUES& cv) {
    const int n = pixBytesPerPixel[type];
    u8 s[5];
    // Compositing starts from a copy of the base, never from the tile as painted so far. This is
    // what keeps overlapping elements from building up: each one computes its target from the same
    // pixel.
    std::memcpy(s, b, static_cast<std::size_t>(n));
    u8 paint[5] = {};
    const int op = keep ? OP_OVER_IN : OP_OVER;
    const u8* e = v;
    // With the list's own colours, an element of alpha 0 paints nothing and its condition is not
    // run either.
    bool paints = !(with && v[0] == 0);
    if (paints && routine) {
        const u8* c = colour ? colour : e;
        // The routine may point e and c at other bytes. In the coverage form the paint colour is
        // taken from c afterwards, while in the other form the colours are read through e.
        routine(&e, b, s, &c, colour ? 1 : 0, cv.c1, cv.c2, cv.c3, cv.cword);
        if (!with) colour = c;
    }
    // The alpha is tested again because the condition may have changed it, and the branch below
    // divides by e[0]. When it has become 0, s is still the base pixel, and the tile then moves
    // toward the base by the element's weight.
    if (with && e[0] == 0) paints = false;
    if (paints) {
        if (with) {
            // The list's colour is first divided by its own alpha and then scaled by the opacity,
            // so the paint's alpha is o for every element. The order of the integer steps matters:
            // for a byte of 64 under alpha 128, 64 * 255 / 128 is cut to 127 before it is
            // multiplied by o.
            paint[0] = static_cast<u8>(o);
            for (int i = 1; i < n; ++i) {
                paint[i] = static_cast<u8>(static_cast<long long>((double(e[i] * 255 / e[0] * o) + 127.0) * pixarith::R1));
            }
        } else {
            // Adding 127 rounds to the nearest value: a colour byte of 100 at opacity 170 gives
            // 17127 / 255 = 67, where plain division would give 66.
            for (int i = 0; i < n; ++i) paint[i] = static_cast<u8>((colour[i] * o + 127) / 255);
        }
        // The opacity is already inside paint, so the reference runs an operation without an
        // opacity factor and gets 0 and no colour.
        referencePixel(routine != nullptr || with, type, type, op, paint, s, 0, nullptr);
    }
    if (!with) {
        for (int i = 0; i < n; ++i) t[i] = static_cast<u8>(t[i] + (s[i] - t[i]) * v[0] / 255);
        return;
    }
    // The weight comes from v, the list's own byte, and not from e, which the condition may have
    // replaced. With keep it is also scaled by the tile's alpha, which must be read here, before
    // the loop changes t[0]. A weight of 0 leaves the tile as it is.
    const int weight = (keep ? t[0] : 255) * v[0];
    for (int i = 0; i < n; ++i) t[i] = static_cast<u8>(static_cast<long long>(t[i] + double((s[i] - t[i]) * weight) * pixarith::R2));
}

TEST_F(TileListCompositeTest, ConstantOpacityStrokes) {
    std::mt19937 random(44);
    const CONDITION_VALUES darker{1, 0, 0, 0}, subtract{0, 2, 0, 0};
    for (Otype type : TYPES) {
        for (int with = 0; with < 2; ++with) {
            for (int keep = 0; keep < 2; ++keep) {
                for (int conditional = 0; conditional < 3; ++conditional) {
                    // The form that takes colours from the list needs a list of the tile's type.
                    // The coverage form reads only the first byte as weight, so a GRAY8 list is
                    // tried there as well.
                    const Otype list_type = with ? type : (conditional == 2 ? Otype{GRAY8} : type);
                    const CONDITION_VALUES& cv = conditional == 2 ? subtract : darker;
                    const BBOX box(0, 0, 39, 11);
                    std::vector<u8> pixels = randomPixels(random, type, 40 * 12);
                    std::vector<u8> base_pixels = randomPixels(random, type, 40 * 12);
                    TILE tile(pixels.data(), box, type, 0, 0, 1);
                    TILE base(base_pixels.data(), box, type, 0, 0, 1);
                    PIX_VEC_LIST list(512, list_type);
                    fillList(list, random, 40, 12, 16, 8);
                    std::vector<u8> colour(5);
                    randomPixel(random, type, colour.data());
                    std::vector<u8> want = pixels;
                    const std::int32_t opacity = 170;
                    const u8* c = with ? nullptr : colour.data();
                    if (with) {
                        tile.compositePixelWithConstOpacity(&list, &base, opacity, c, conditional ? 0 : 1, cv,
                                                            nullptr, keep ? TRUE : FALSE);
                    } else {
                        tile.compositePixelForConstOpacity(&list, &base, opacity, c, conditional ? 0 : 1, cv, nullptr,
                                                           keep ? TRUE : FALSE);
                    }
                    ASSERT_NO_FAILURE();
                    const int n = pixBytesPerPixel[type];
                    // The routine is looked up by the list's type, so the GRAY8 case gets a
                    // different one from the lists of the tile's own type. Null tells the model
                    // that no condition applies.
                    const ConditionRoutine routine = conditional ? conditionRoutineOf(list_type, type) : nullptr;
                    eachListPixel(list, [&](std::int32_t x, std::int32_t y, const u8* v) {
                        if (x < 0 || y < 0 || x >= 40 || y >= 12) return;
                        // No offset is involved here: list positions are tile positions, and the
                        // base has the same box, so one index serves both buffers.
                        const std::size_t at = (std::size_t(y) * 40 + x) * n;
                        constOpacityModel(&want[at], &base_pixels[at], v, type, opacity, c, with, keep, routine, cv);
                    });
                    EXPECT_EQ(pixels, want) << type << " with " << with << " keep " << keep << " conditional "
                                            << conditional;
                }
            }
        }
    }
}

TEST_F(TileListCompositeTest, ConstantOpacityWorkedValues) {
    const CONDITION_VALUES none{};
    // Opacity 128 and the colour (255, 255, 0, 0) paint P = (128, 128, 0, 0):
    // over a clear base at full coverage the tile becomes P.
    std::vector<u8> pixels(8, 77), base(8, 0);
    TILE tile(pixels.data(), BBOX(0, 0, 1, 0), RGBA8, 0, 0, 1);
    TILE before(base.data(), BBOX(0, 0, 1, 0), RGBA8, 0, 0, 1);
    PIX_VEC_LIST coverage(8, GRAY8);
    PIX_ROW* row = nullptr;
    Boolean full = FALSE;
    coverage.addPixRow(0, 0, 2, &row, full);
    coverage.addPixRow(0, 0, 2, &row, full);  // overlapping: no build-up
    std::fill(coverage.viewBucket(), coverage.viewBucket() + 4, u8{255});
    const u8 red[4] = {255, 255, 0, 0};
    tile.compositePixelForConstOpacity(&coverage, &before, 128, red, 1, none, nullptr, FALSE);
    ASSERT_NO_FAILURE();
    // The first row brings the tile to P and the second computes P again from the clear base, so
    // nothing moves. Compositing onto the tile instead would have raised the alpha to 128 + 128 *
    // 127 / 255 = 191.
    EXPECT_EQ(pixels, (std::vector<u8>{128, 128, 0, 0, 128, 128, 0, 0}));
    // The colour is required.
    tile.compositePixelForConstOpacity(&coverage, &before, 128, nullptr, 1, none, nullptr, FALSE);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);

    // With the list's colours, at full weight: a byte that rises ends one
    // below the composited value, a byte that falls reaches it.
    std::vector<u8> grey = {255, 0, 255, 200};
    std::vector<u8> grey_base = {0, 0, 0, 0};  // clear: the composite is the paint itself
    TILE g(grey.data(), BBOX(0, 0, 1, 0), GRAYA8, 0, 0, 1);
    TILE gb(grey_base.data(), BBOX(0, 0, 1, 0), GRAYA8, 0, 0, 1);
    PIX_VEC_LIST list(4, GRAYA8);
    list.addPixRow(0, 0, 2, &row, full);
    list.addPixRow(0, 0, 2, &row, full);
    const u8 paint[8] = {255, 100, 255, 100, 255, 100, 255, 100};
    std::memcpy(list.viewBucket(), paint, 8);
    g.compositePixelWithConstOpacity(&list, &gb, 255, nullptr, 1, none, nullptr, FALSE);
    ASSERT_NO_FAILURE();
    // The product with R2 comes out just under 100 and the cast cuts it to 99. The second row adds
    // just under 1 and is cut to 99 again. Falling from 200, slightly less than 100 is taken away,
    // and the cut then lands on 100 exactly.
    EXPECT_EQ(grey[1], 99) << "0 rising to 100";
    EXPECT_EQ(grey[3], 100) << "200 falling to 100";
    // A GRAY8 list carries no colours.
    PIX_VEC_LIST mask(4, GRAY8);
    g.compositePixelWithConstOpacity(&mask, &gb, 255, nullptr, 1, none, nullptr, FALSE);
    EXPECT_EQ(takeCode(), TILE_TYPES_DIFFER);
}

TEST_F(TileListCompositeTest, ReadOnlyTilesRefused) {
    std::mt19937 random(45);
    MEMORY_PIX_STORE store;
    store.createBlank(16, 16, RGBA8, 16, 16, 255);
    fillStore(store, random);
    const std::vector<u8> before(store.pageBytes(0), store.pageBytes(0) + 16 * 16 * 4);
    TILE* view = nullptr;
    // The tile is fetched through viewTile, not editTile, and that is what every writer below must
    // notice.
    store.viewTile(0, 0, &view);
    PIX_VEC_LIST list(64, RGBA8);
    fillList(list, random, 16, 16, 8, 8);
    std::vector<u8> other = randomPixels(random, RGBA8, 256);
    TILE base(other.data(), BBOX(0, 0, 15, 15), RGBA8, 0, 0, 1);
    const u8 colour[4] = {255, 1, 2, 3};
    const CONDITION_VALUES none{};
    // The closures hold references to the tile, the lists and the colour, so these must outlive
    // the loop that runs them. Each call is otherwise filled in as in the tests above, so that the
    // read-only tile is the reason for the refusal.
    const std::vector<std::function<void()>> writers = {
        [&] { view->compositePixels(BBOX(0, 0, 15, 15), nullptr, GRAY8, colour, 255, FALSE, FALSE, 1, none, nullptr, FALSE); },
        [&] { view->compositePixels(&list, nullptr, 0, 0, 255, TRUE); },
        [&] { view->fastCompositePixels(&list, 0, 0, 255, FALSE, FALSE, 1, none, nullptr, 1); },
        [&] { view->compositePixelForConstOpacity(&list, &base, 100, colour, 1, none, nullptr, FALSE); },
        [&] { view->compositePixelWithConstOpacity(&list, &base, 100, nullptr, 1, none, nullptr, FALSE); },
    };
    for (std::size_t i = 0; i < writers.size(); ++i) {
        writers[i]();
        EXPECT_EQ(takeCode(), TILE_NOT_EDITABLE) << "writer " << i;
    }
    // The status code alone would not show a writer that paints first and refuses afterwards, so
    // the page's bytes are compared as well.
    EXPECT_EQ(std::vector<u8>(store.pageBytes(0), store.pageBytes(0) + 16 * 16 * 4), before);
    store.releaseTile(view);
}

}  // namespace
