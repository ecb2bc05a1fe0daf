// Mosaic: the cells against the effect typed again (store kinds, boxes not a
// multiple of the cell, cells of one pixel, the premultiplied input), the
// worked examples (a clear cell, half clear and half opaque), two boxes
// placing their cells apart, the pixel-vector pass prepared at its first
// tile with its refusals, the operation's rules, its file and key frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "area_stores.h"
#include "engine/effects/area/mosaic.h"
#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/golden_image.h"
#include "support/mosaic_reference.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using MoBytes = std::vector<std::uint8_t>;

constexpr std::int32_t MO_W = 90, MO_H = 70;

// The store's pixels after the effect ran over the box through the store's
// own road (a committed store of side-pixel tiles).
MoBytes mosaicStore(MOSAIC_EFFECT& effect, Otype type, const MoBytes& before, const BBOX& box,
                    std::uint32_t side = 32) {
    return area_stores::effectThroughStore(effect, MO_W, MO_H, type, before, box, side);
}

mosaic_reference::Picture moPicture(Otype type, const MoBytes& bytes) {
    return {MO_W, MO_H, pixBytesPerPixel[type], type != GRAY8, bytes};
}

testing::AssertionResult sameCells(const MoBytes& got, const MoBytes& want, Otype type, const std::string& name) {
    return area_stores::samePixels(got, want, MO_W, MO_H, type, name);
}

class MosaicTest : public SessionScratchTest {};

TEST_F(MosaicTest, CellsMatchTheEffectTypedAgain) {
    struct Case {
        const char* name;
        Otype type;
        std::int32_t size;
        BBOX box;
        std::int32_t cell;  // the cell the pass lays
        std::uint32_t side;
    };
    const BBOX all(0, 0, MO_W - 1, MO_H - 1);
    const Case cases[] = {
        {"argb_new", RGBA8, 3, all, 3, 32},
        // 90 x 70 by 8: the last column 2 wide, the last row 6 high.
        {"argb_narrow_edges", RGBA8, 8, all, 8, 32},
        {"argb_inner_box", RGBA8, 7, BBOX(5, 9, 80, 61), 7, 32},
        {"argb_big_cells_small_tiles", RGBA8, 31, BBOX(3, 2, 88, 69), 31, 16},
        {"grey_alpha", GRAYA8, 6, BBOX(1, 4, 77, 66), 6, 32},
        {"cmyk", CMYKA8, 5, BBOX(10, 0, MO_W - 1, 55), 5, 32},
        {"grey_one_byte", GRAY8, 9, all, 9, 32},
        // Below 1 a cell is one pixel.
        {"size_zero", RGBA8, 0, all, 1, 32},
        {"size_negative", RGBA8, -4, all, 1, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A cut-out picture: clear and partly clear pixels count in the sums.
        const MoBytes before = smoothPicture(MO_W, MO_H, c.type, 11);
        MOSAIC_EFFECT effect;
        effect.setTileSize(c.size);
        const MoBytes got = mosaicStore(effect, c.type, before, c.box, c.side);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(effect.viewCell(), c.cell);
        const MoBytes want = mosaic_reference::mosaic(moPicture(c.type, before),
                                                      {c.box.top, c.box.left, c.box.right, c.box.bottom}, c.cell);
        EXPECT_TRUE(sameCells(got, want, c.type, std::string("mosaic_") + c.name));
    }
}

// Cells of one pixel change only the partly clear pixels, through the
// premultiplication (with and without the premultiplied input); a clear
// cell stays clear; half clear (all zero) and half opaque of value v gives
// alpha 127 and trunc(127 x trunc(v / 2) x f + 0.5).
TEST_F(MosaicTest, TheWorkedExamples) {
    const BBOX all(0, 0, MO_W - 1, MO_H - 1);
    const MoBytes before = smoothPicture(MO_W, MO_H, RGBA8, 4);
    for (bool premultiplied : {false, true}) {
        SCOPED_TRACE(premultiplied ? "premultiplied input" : "plain input");
        MOSAIC_EFFECT effect;
        effect.setTileSize(1);
        effect.setPremultiplied(premultiplied ? TRUE : FALSE);
        const MoBytes got = mosaicStore(effect, RGBA8, before, all);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(sameCells(got, mosaic_reference::mosaic(moPicture(RGBA8, before), {0, 0, MO_W - 1, MO_H - 1}, 1,
                                                            premultiplied),
                              RGBA8, "mosaic_one_pixel"));
        std::int32_t changed = 0, partly = 0;
        for (std::size_t p = 0; p < got.size(); p += 4) {
            const bool partial = before[p] != 0 && before[p] != 255;
            partly += partial ? 1 : 0;
            if (!std::equal(got.begin() + p, got.begin() + p + 4, before.begin() + p)) {
                ++changed;
                EXPECT_TRUE(partial) << "pixel " << p / 4 << " of alpha " << int(before[p]);
            }
        }
        EXPECT_GT(partly, 100);
        // The plain input is premultiplied again; the premultiplied input
        // comes back through its own rounding.
        if (!premultiplied) EXPECT_GT(changed, 100);
    }

    // 4 x 4 cells: the first clear, the second half clear and half opaque.
    struct Half {
        std::uint8_t v;
        std::uint8_t want;
    };
    for (const Half& h : {Half{200, static_cast<std::uint8_t>(127 * 100 / 255.0f + 0.5f)}, Half{255, 63},
                          Half{1, 0}, Half{99, 24}}) {
        SCOPED_TRACE(int(h.v));
        MoBytes picture(static_cast<std::size_t>(MO_W) * MO_H * 4, 0);
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 4; x < 8; ++x) {
                if ((x + y) % 2) continue;
                std::uint8_t* p = picture.data() + (static_cast<std::size_t>(y) * MO_W + x) * 4;
                p[0] = 255;
                p[1] = p[2] = p[3] = h.v;
            }
        MOSAIC_EFFECT effect;
        effect.setTileSize(4);
        const MoBytes got = mosaicStore(effect, RGBA8, picture, BBOX(0, 0, 7, 3));
        ASSERT_NO_FAILURE();
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 0; x < 8; ++x) {
                const std::uint8_t* p = got.data() + (static_cast<std::size_t>(y) * MO_W + x) * 4;
                const std::uint8_t want_alpha = x < 4 ? 0 : 127;
                const std::uint8_t want_colour = x < 4 ? 0 : h.want;
                EXPECT_EQ(int(p[0]), want_alpha) << x << "," << y;
                EXPECT_EQ(int(p[1]), want_colour) << x << "," << y;
                EXPECT_EQ(int(p[3]), want_colour) << x << "," << y;
            }
    }
}

// A store at scale 2: the tile size of 13 picture pixels is a cell of 6
// store pixels, the box divided by 2.
TEST_F(MosaicTest, AScaledStoreDividesTheTileSizeAndTheBox) {
    const MoBytes before = smoothPicture(MO_W, MO_H, RGBA8, 15);
    StorePtr store(FAST_RASTER::make("test"));
    store->_create(MO_W * 2, MO_H * 2, RGBA8, 32, 32, 72.0f, nullptr, 2, FALSE, 0);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, MO_W * 2 - 1, MO_H * 2 - 1),
                          const_cast<char*>(reinterpret_cast<const char*>(before.data())), FALSE);
    store->commit();
    MOSAIC_EFFECT effect;
    effect.setTileSize(13);
    store->effect(BBOX(10, 21, 171, 131), &effect, 255);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(effect.viewCell(), 6);
    MoBytes got(before.size());
    store->copyToPixelBuffer(RGBA8, BBOX(0, 0, MO_W * 2 - 1, MO_H * 2 - 1), reinterpret_cast<char*>(got.data()), TRUE);
    EXPECT_TRUE(sameCells(got, mosaic_reference::mosaic(moPicture(RGBA8, before), {5, 10, 85, 65}, 6), RGBA8,
                          "mosaic_scale_2"));
}

// The cells start at the box's corner: the same picture over two boxes
// gives differently placed cells, each its own box's mosaic.
TEST_F(MosaicTest, TwoBoxesPlaceTheirCellsApart) {
    const MoBytes before = smoothPicture(MO_W, MO_H, RGBA8, 21);
    const BBOX first(20, 30, 79, 64), second(23, 32, 82, 66);
    MOSAIC_EFFECT effect;
    effect.setTileSize(6);
    const MoBytes a = mosaicStore(effect, RGBA8, before, first);
    const MoBytes b = mosaicStore(effect, RGBA8, before, second);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameCells(a, mosaic_reference::mosaic(moPicture(RGBA8, before), {20, 30, 79, 64}, 6), RGBA8, "mosaic_box_1"));
    EXPECT_TRUE(sameCells(b, mosaic_reference::mosaic(moPicture(RGBA8, before), {23, 32, 82, 66}, 6), RGBA8, "mosaic_box_2"));
    // Pixel (40, 28) shares its cell with (36, 26) in the first box and
    // with (43, 23) in the second.
    const auto px = [](const MoBytes& bytes, int x, int y) {
        return MoBytes(bytes.begin() + (y * MO_W + x) * 4, bytes.begin() + (y * MO_W + x) * 4 + 4);
    };
    EXPECT_EQ(px(a, 40, 28), px(a, 36, 26));
    EXPECT_NE(px(a, 40, 28), px(a, 42, 28));
    EXPECT_EQ(px(b, 40, 28), px(b, 43, 23));
    EXPECT_NE(px(a, 40, 28), px(b, 40, 28));
}

// The pixel-vector pass, prepared at the first tile of a pass: each pixel
// its cell's mean over the cell's non-clear pixels, cells from the store's
// origin, as rows or single pixels; a cell of one pixel hands the pixels
// back; columns and vectors of other kinds are refused.
TEST_F(MosaicTest, ThePixelVectorPassIsPreparedAtItsFirstTile) {
    struct Case {
        const char* name;
        Otype type;
        std::int32_t size;
        area_stores::VECTORS kind;
    };
    const Case cases[] = {{"argb_rows", RGBA8, 7, area_stores::VECTORS::ROWS},
                          {"argb_pixels", RGBA8, 5, area_stores::VECTORS::PIXELS},
                          {"cmyk_rows", CMYKA8, 9, area_stores::VECTORS::ROWS},
                          {"grey_one_byte_rows", GRAY8, 4, area_stores::VECTORS::ROWS},
                          {"cell_one", RGBA8, 1, area_stores::VECTORS::ROWS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MoBytes before = smoothPicture(MO_W, MO_H, c.type, 8);
        StorePtr store = area_stores::committedStore(MO_W, MO_H, c.type, before, 32);
        MOSAIC_EFFECT effect;
        effect.setTileSize(c.size);
        const MoBytes got = area_stores::throughVectors(effect, store.get(), MO_W, MO_H, c.kind);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(effect.viewVectorCell(), c.size);
        EXPECT_TRUE(sameCells(got, mosaic_reference::vectorMeans(moPicture(c.type, before), c.size), c.type,
                              std::string("mosaic_vectors_") + c.name));
    }
    // A column is refused, at a pass's first tile as later.
    const MoBytes before = smoothPicture(MO_W, MO_H, RGBA8, 8);
    StorePtr store = area_stores::committedStore(MO_W, MO_H, RGBA8, before, 32);
    MOSAIC_EFFECT effect;
    effect.setTileSize(6);
    effect.initEffect(store.get(), RGBA8);
    TILE* tile = nullptr;
    store->viewPreviousTile(0, 0, &tile);
    ASSERT_NO_FAILURE();
    effect.setTile(tile);
    PIX_VEC_LIST list(4096, RGBA8);
    auto* column = new PIX_COLUMN(PIX_VEC_COLUMN_COPY, RGBA8, 8, nullptr, 0);
    list.addAtEnd(column);
    effect.loadPixelData(&list);
    EXPECT_EQ(statusCode(), MOSAIC_NO_COLUMNS);
    clearError();
    list.clear();
    // A vector of a kind of its own is not known.
    list.addAtEnd(new PIX_VEC(1, RGBA8, 4, nullptr));
    effect.loadPixelData(&list);
    EXPECT_EQ(statusCode(), MOSAIC_UNKNOWN_VECTOR);
    clearError();
    list.clear();
    store->releaseTile(tile);
    effect.releaseBuffers();
}

TEST_F(MosaicTest, TheOperationHoldsItsTileSizeAndScalesIt) {
    MOSAIC_OP op;
    EXPECT_EQ(op.viewKind(), 15);
    EXPECT_EQ(op.viewTileSize(), 3);
    std::int16_t margin = 0;
    op.viewMargin(&margin);
    EXPECT_EQ(margin, 3);
    op.setTileSize(200);
    EXPECT_EQ(op.viewTileSize(), 200) << "the setter does not clamp";
    EXPECT_TRUE(op.dependsOnWholeRegion());
    struct ScaleCase {
        std::int32_t size;
        float sx, sy;
        std::int32_t want;
    };
    const ScaleCase scales[] = {{10, 2.0f, 2.0f, 20}, {10, 1.0005f, 0.9995f, 10}, {10, 10.0f, 10.0f, 31},
                                {3, 0.1f, 0.1f, 1},   {10, 1.5f, 2.5f, 20},        {40, 1.0f, 1.0f, 40}};
    for (const ScaleCase& c : scales) {
        SCOPED_TRACE(testing::Message() << c.size << " by " << c.sx << ", " << c.sy);
        op.setTileSize(c.size);
        op.scale(c.sx, c.sy, FLOAT_POINT(0.0f, 0.0f));
        ASSERT_NO_FAILURE();
        EXPECT_EQ(op.viewTileSize(), c.want);
    }
    MOSAIC_OP other;
    op.setTileSize(17);
    EXPECT_FALSE(op.isEquivalent(&other));
    op.copyTo(&other);
    EXPECT_EQ(other.viewTileSize(), 17);
    EXPECT_TRUE(op.isEquivalent(&other));
    EFFECT* copy = nullptr;
    op.viewMosaicEffect()->duplicate(&copy);
    ASSERT_NO_FAILURE();
    std::unique_ptr<EFFECT> owned(copy);
    EXPECT_TRUE(copy->isEquivalent(op.viewMosaicEffect()));
    EXPECT_EQ(copy->viewClassId(), 97);
}

// Wild stored tile sizes are held: the cell to 1..32767 and the margin to
// 0..32767; the highest gives one cell over the whole box, the lowest cells
// of one pixel (every opaque pixel kept).
TEST_F(MosaicTest, WildStoredTileSizesRunAsTheHeldCell) {
    const MoBytes before = smoothPicture(MO_W, MO_H, RGBA8, 25);
    const BBOX all(0, 0, MO_W - 1, MO_H - 1);
    struct Wild {
        const char* name;
        std::int32_t size, cell;
        std::int16_t margin;
    } const CASES[] = {{"highest", INT_MAX, 32767, 32767}, {"lowest", INT_MIN, 1, 0}};
    for (const Wild& c : CASES) {
        SCOPED_TRACE(c.name);
        MOSAIC_EFFECT effect;
        effect.setTileSize(c.size);
        std::int16_t margin = -1;
        effect.viewMargin(&margin);
        EXPECT_EQ(margin, c.margin);
        const MoBytes got = mosaicStore(effect, RGBA8, before, all);
        ASSERT_NO_FAILURE();
        const std::int32_t reference_cell = std::min(c.cell, MO_W);
        EXPECT_TRUE(sameCells(got, mosaic_reference::mosaic(moPicture(RGBA8, before), {0, 0, MO_W - 1, MO_H - 1},
                                                            reference_cell),
                              RGBA8, std::string("mosaic_wild_") + c.name));
    }
}

class MosaicFileTest : public ObjectRoundTripTest {};

TEST_F(MosaicFileTest, TheStoredBodyHoldsTheTileSize) {
    auto* op = new MOSAIC_OP;
    op->setTileSize(0x0102);
    const std::vector<std::int32_t> ids = writeObjects("mosaic_op.q418", {op});
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<MOSAIC_OP*>(object);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->viewMosaicEffect(), nullptr);
    EXPECT_EQ(storedBody(loaded->viewMosaicEffect()), (std::vector<std::uint8_t>{0x02, 0x01, 0, 0}));
    EXPECT_EQ(loaded->viewTileSize(), 0x0102);
}

// Key frames: tile sizes 4 and 15 give 9 at 0.5 (9.5 truncated).
TEST_F(MosaicFileTest, KeyFramesBlendTheTileSizeTruncated) {
    checkKeyFrames<MOSAIC_EFFECT>(
        [](PERS_OBJECT_FILE*) {
            auto* effect = new MOSAIC_EFFECT;
            effect->setTileSize(4);
            return effect;
        },
        [](PERS_OBJECT* object) { static_cast<MOSAIC_EFFECT*>(object)->setTileSize(15); },
        [&](MOSAIC_EFFECT* effect, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.5f));
            EXPECT_EQ(effect->viewTileSize(), 9);
            EXPECT_FALSE(effect->interpolateObjects(&to, &from, 0.5f)) << "the second version must be newer";
        });
}

}  // namespace
