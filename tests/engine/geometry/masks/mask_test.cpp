// The grey mask: its store and outline made from a source, its stored bytes
// and the store it keeps in the object file, its values on tiles and in the
// lens buffer, its copies under a picture copy, and its geometry: moves that
// touch no pixel, transforms deferred while updates are suspended, the
// reduced pair of fast mode and the coverage weighting after a projective
// transform.
#include "engine/geometry/masks/mask.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"
#include "support/grey_mask_store.h"
#include "support/object_round_trip.h"
#include "support/region_test.h"

namespace {

class MaskHost : public RegionTestHost {
public:
    Boolean viewCurrentFastModeFactor(std::int32_t* f) override {
        *f = factor;
        return picture;
    }
    Boolean areUpdatesSuspended() override { return suspended; }
    std::int32_t factor = 1;
    Boolean suspended = FALSE;
};

using OwnedStore = OwnedGreyStore;

class GreyMaskTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        geometryState().reset();
        saved_ = geometryState().host;
        geometryState().host = &host_;
    }
    void TearDown() override {
        geometryState().host = saved_;
        geometryState().reset();
        ObjectRoundTripTest::TearDown();
    }

    template <class VALUE>
    OwnedStore greyStore(std::int32_t w, std::int32_t h, VALUE value, std::uint32_t tile = 16) {
        return makeGreyStore(session_.get(), w, h, value, tile);
    }
    static std::uint8_t ramp(std::int32_t x, std::int32_t y) { return greyRamp(x, y); }

    // A mask made from a source store placed with its top-left at (x, y).
    std::unique_ptr<MASK> maskAt(PIX_STORE* source, std::int32_t x, std::int32_t y) {
        std::unique_ptr<MASK> mask(MASK::create("test"));
        BBOX bounds;
        source->viewBBox(&bounds);
        mask->create(source, bounds, LONG_POINT(x, y), nullptr);
        EXPECT_NO_FAILURE();
        return mask;
    }

    // What loadPixelData writes into a grey picture tile over the box.
    std::vector<std::uint8_t> tileValues(MASK* mask, const BBOX& box) {
        // One tile over the whole box.
        OwnedStore target =
            greyStore(box.right + 1, box.bottom + 1, [](std::int32_t, std::int32_t) { return 77; }, 64);
        TILE* tile = nullptr;
        target->editTile(0, 0, &tile);
        EXPECT_NE(tile, nullptr);
        mask->loadPixelData(tile, box);
        target->releaseTile(tile);
        EXPECT_NO_FAILURE();
        std::vector<std::uint8_t> out(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight());
        target->copyToPixelBuffer(GRAY8, box, reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    static std::vector<std::uint8_t> bufferValues(MASK* mask, const BBOX& box) { return maskBufferValues(mask, box); }
    static BBOX outlineBox(MASK* mask) { return maskOutlineBox(mask); }

    MaskHost host_;
    GEOMETRY_HOST* saved_ = nullptr;
};

TEST_F(GreyMaskTest, CreatePlacesTheOutlineAtOffsetPlusBoxAndTheDataAtTheEffectiveBox) {
    OwnedStore source = greyStore(8, 6, ramp);
    source->setEffectiveBBox(BBOX(1, 2, 5, 4));  // 4 x 4 of data
    std::unique_ptr<MASK> mask(MASK::create("test"));
    mask->create(source.get(), BBOX(3, 1, 8, 6), LONG_POINT(10, 20), nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(mask->viewKind(), ATTENUATOR::KIND_MASK);
    // left = 10 + 1, top = 20 + 3; the effective box's size.
    EXPECT_EQ(outlineBox(mask.get()), BBOX(23, 11, 14, 26));
    GEOM_COMP* outline = mask->viewOutline();
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(outline->isDashedOutline());
    PIX_STORE* store = mask->viewStore();
    ASSERT_NE(store, nullptr);
    BBOX bounds;
    store->viewBBox(&bounds);
    EXPECT_EQ(bounds, BBOX(0, 0, 7, 5)) << "the source's whole size";
    BBOX effective;
    store->viewEffectiveBBox(&effective);
    EXPECT_EQ(effective, BBOX(1, 2, 5, 4));

    // The mask area is the effective box at the outline's top-left (23, 11):
    // picture (13, 24) reads store (2, 1); outside it every tile value is 0.
    const std::vector<std::uint8_t> values = tileValues(mask.get(), BBOX(0, 0, 31, 31));
    for (std::int32_t y = 0; y < 32; ++y) {
        for (std::int32_t x = 0; x < 32; ++x) {
            const bool inside = x >= 13 && x <= 16 && y >= 24 && y <= 27;
            const std::uint8_t want = inside ? ramp(x - 11, y - 23) : 0;
            ASSERT_EQ(values[static_cast<std::size_t>(y) * 32 + x], want) << x << "," << y;
        }
    }
}

// Pixel vectors: rows, single pixels, and rows at a sampling step, wholly
// outside, wholly inside and across the mask area.
TEST_F(GreyMaskTest, PixelVectorsReadTheMaskInsideItsAreaAndZeroOutside) {
    OwnedStore source = greyStore(10, 8, ramp);
    std::unique_ptr<MASK> mask = maskAt(source.get(), 20, 30);  // area (20..29, 30..37)
    auto expected = [](std::int32_t x, std::int32_t y) -> std::uint8_t {
        return x >= 20 && x <= 29 && y >= 30 && y <= 37 ? ramp(x - 20, y - 30) : 0;
    };
    const struct {
        std::int32_t step;
        std::vector<std::array<std::int32_t, 3>> rows;  // x, y, width (width 0: a single pixel)
    } cases[] = {
        {1, {{0, 0, 8}, {2, 5, 0}}},                     // wholly outside
        {1, {{21, 31, 5}, {22, 33, 0}}},                 // wholly inside
        {1, {{15, 32, 20}, {18, 37, 4}, {29, 36, 0}, {30, 36, 0}}},  // across the edges
        {2, {{14, 34, 10}, {20, 30, 1}}},                // sampled every second pixel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        PIX_VEC_LIST list(4096, GRAY8);
        list.setScale(c.step);
        for (const auto& r : c.rows) {
            Boolean full = FALSE;
            if (r[2] == 0) {
                PIXEL* pixel = nullptr;
                list.addPixel(r[0], r[1], &pixel, full);
            } else {
                PIX_ROW* row = nullptr;
                list.addPixRow(r[0], r[1], r[2], &row, full);
            }
        }
        PIX_VEC* v = nullptr;
        Boolean more = FALSE;
        for (list.viewFirst(&v, &more); more && v; list.viewNext(&v, &more))
            for (std::int32_t i = 0; i < v->viewCount(); ++i) v->setAlpha(i, 99);
        mask->loadPixelData(&list);
        ASSERT_NO_FAILURE();
        PIX_VEC* vector = nullptr;
        Boolean found = FALSE;
        for (list.viewFirst(&vector, &found); found && vector; list.viewNext(&vector, &found)) {
            for (std::int32_t i = 0; i < vector->viewCount(); ++i) {
                std::int32_t value = -1;
                vector->viewAlpha(i, &value);
                const std::int32_t x = vector->viewX() + i * c.step;
                ASSERT_EQ(value, expected(x, vector->viewY())) << x << "," << vector->viewY();
            }
        }
    }
}

TEST_F(GreyMaskTest, AnEmptySourceGivesAnEmptyStoreAndAnOutlineOneShortOfItsCorner) {
    PIX_STORE* unset = nullptr;
    session_->newScratchStore(&unset);  // never created: no pixels at all
    OwnedStore source(unset);
    std::unique_ptr<MASK> mask(MASK::create("test"));
    mask->create(source.get(), BBOX(), LONG_POINT(5, 7), nullptr);
    ASSERT_NO_FAILURE();
    // Corners (5, 7), (4, 7), (4, 6), (5, 6): right and bottom one short.
    FLOAT_BBOX box;
    mask->viewOutline()->viewBBox(box);
    EXPECT_EQ(box, FLOAT_BBOX(6.0f, 4.0f, 5.0f, 7.0f));
    BBOX bounds;
    mask->viewStore()->viewBBox(&bounds);
    EXPECT_TRUE(bounds.isEmpty());
    EXPECT_EQ(bufferValues(mask.get(), BBOX(0, 0, 9, 9)), std::vector<std::uint8_t>(100, 255));
    EXPECT_NO_FAILURE();
}

TEST_F(GreyMaskTest, MoveByShiftsTheSameBytesAndTouchesNoPixel) {
    OwnedStore source = greyStore(12, 9, ramp);
    std::unique_ptr<MASK> mask = maskAt(source.get(), 4, 3);
    PIX_STORE* store = mask->viewStore();
    const BBOX view(0, 0, 39, 29);
    const std::vector<std::uint8_t> before = tileValues(mask.get(), view);
    mask->moveBy(10, 5, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(mask->viewStore(), store) << "no resampling";
    const std::vector<std::uint8_t> after = tileValues(mask.get(), view);
    for (std::int32_t y = 0; y < 30; ++y) {
        for (std::int32_t x = 0; x < 40; ++x) {
            const std::uint8_t want = x >= 10 && y >= 5 ? before[static_cast<std::size_t>(y - 5) * 40 + x - 10] : 0;
            ASSERT_EQ(after[static_cast<std::size_t>(y) * 40 + x], want) << x << "," << y;
        }
    }
    GEOM_COMP* outline = mask->viewOutline();
    EXPECT_TRUE(isIdentity3x3(outline->viewTransformMatrix()));
}

TEST_F(GreyMaskTest, SuspendedTransformsWaitAndAreAppliedOnce) {
    OwnedStore source = greyStore(16, 16, ramp);
    {
        // Moves alone: the store stays, the outline ends where the moves say.
        std::unique_ptr<MASK> mask = maskAt(source.get(), 0, 0);
        PIX_STORE* store = mask->viewStore();
        host_.suspended = TRUE;
        mask->moveBy(3, 4, FALSE);
        mask->moveBy(2, 1, FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(mask->isDeferred());
        EXPECT_EQ(outlineBox(mask.get()), BBOX(0, 0, 15, 15)) << "only the matrix changed";
        host_.suspended = FALSE;
        mask->refreshMask();
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(mask->isDeferred());
        EXPECT_EQ(mask->viewStore(), store) << "a translation resamples nothing";
        EXPECT_EQ(outlineBox(mask.get()), BBOX(5, 5, 20, 20));
        EXPECT_TRUE(isIdentity3x3(mask->viewOutline()->viewTransformMatrix()));
    }
    {
        // A rotation among them: one resampling, after the edit.
        std::unique_ptr<MASK> mask = maskAt(source.get(), 0, 0);
        PIX_STORE* store = mask->viewStore();
        host_.suspended = TRUE;
        mask->moveBy(3, 0, FALSE);
        mask->rotate(0.3f, FLOAT_POINT(8, 8), nullptr, FALSE);
        mask->resizeBy(1.5f, 1.5f, FLOAT_POINT(8, 8), nullptr, FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(mask->viewStore(), store);
        const std::vector<std::uint8_t> untouched = bufferValues(mask.get(), BBOX(0, 0, 15, 15));
        for (std::int32_t i = 0; i < 256; ++i) ASSERT_EQ(untouched[i], ramp(i % 16, i / 16));
        host_.suspended = FALSE;
        mask->refreshMask();
        ASSERT_NO_FAILURE();
        EXPECT_NE(mask->viewStore(), store);
        EXPECT_FALSE(mask->isDeferred());
        EXPECT_TRUE(isIdentity3x3(mask->viewOutline()->viewTransformMatrix()));
    }
}

// After a projective transform the store holds 255 wherever the outline's
// interior does not reach (the corners of the turned square's box).
TEST_F(GreyMaskTest, PerspectiveLeavesTwoFiftyFiveWhereTheOutlineDoesNotCover) {
    OwnedStore source = greyStore(32, 32, [](std::int32_t, std::int32_t) { return 100; });
    std::unique_ptr<MASK> mask = maskAt(source.get(), 0, 0);
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // A turn by 0.5 rad about (16, 16).
    const float m[3][3] = {{c, -s, 16 - 16 * c + 16 * s}, {s, c, 16 - 16 * s - 16 * c}, {0, 0, 1}};
    mask->perspective(m, nullptr, FALSE);
    ASSERT_NO_FAILURE();
    PIX_STORE* store = mask->viewStore();
    ASSERT_NE(store, nullptr);
    BBOX bounds;
    store->viewBBox(&bounds);
    ASSERT_FALSE(bounds.isEmpty());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(bounds.viewWidth()) * bounds.viewHeight());
    store->copyToPixelBuffer(GRAY8, bounds, reinterpret_cast<char*>(bytes.data()), TRUE);
    const std::int32_t w = bounds.viewWidth(), h = bounds.viewHeight();
    EXPECT_EQ(bytes[0], 255) << "top-left corner";
    EXPECT_EQ(bytes[static_cast<std::size_t>(w - 1)], 255) << "top-right corner";
    EXPECT_EQ(bytes[static_cast<std::size_t>(h - 1) * w], 255) << "bottom-left corner";
    EXPECT_EQ(bytes[bytes.size() - 1], 255) << "bottom-right corner";
    EXPECT_EQ(bytes[static_cast<std::size_t>(h / 2) * w + w / 2], 100) << "the middle keeps its value";
    bool weighted = false;
    for (std::uint8_t b : bytes) weighted = weighted || (b > 0 && b < 100);
    EXPECT_TRUE(weighted) << "the edge is weighted by coverage";
}

TEST_F(GreyMaskTest, FastModeBuildsTheReducedPairAndDropsIt) {
    OwnedStore source = greyStore(32, 32, ramp);
    std::unique_ptr<MASK> mask = maskAt(source.get(), 0, 0);
    host_.factor = 2;
    GEOM_COMP* shape = nullptr;
    mask->viewShape(&shape);
    ASSERT_NO_FAILURE();
    ASSERT_NE(mask->viewReducedOutline(), nullptr);
    ASSERT_NE(mask->viewReducedStore(), nullptr);
    EXPECT_EQ(shape, mask->viewReducedOutline());
    EXPECT_NE(shape, mask->viewOutline());
    PIX_STORE* working = nullptr;
    mask->viewMaskPixStore(&working);
    EXPECT_EQ(working, mask->viewReducedStore());

    // A move of the reduced outline is replayed once on the full outline.
    mask->moveBy(4, 6, FALSE);
    ASSERT_NO_FAILURE();
    FLOAT_BBOX full_box;
    mask->viewOutline()->viewBBox(full_box);
    EXPECT_EQ(full_box.left, 4.0f);
    EXPECT_EQ(full_box.top, 6.0f);
    EXPECT_TRUE(isIdentity3x3(mask->viewOutline()->viewTransformMatrix()));

    host_.factor = 1;
    mask->makeLowResStore(1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(mask->viewReducedOutline(), nullptr);
    EXPECT_EQ(mask->viewReducedStore(), nullptr);
    mask->viewShape(&shape);
    EXPECT_EQ(shape, mask->viewOutline());
    // No current picture: factor 0, the full pair.
    host_.picture = FALSE;
    host_.factor = 4;
    mask->viewShape(&shape);
    EXPECT_EQ(shape, mask->viewOutline());
    EXPECT_EQ(mask->viewReducedStore(), nullptr);
}

TEST_F(GreyMaskTest, DuplicateGivesAStoreAndOutlineOfItsOwnWithTheSameValues) {
    OwnedStore source = greyStore(10, 10, ramp);
    std::unique_ptr<MASK> mask = maskAt(source.get(), 2, 3);
    mask->setOffset(LONG_POINT(7, 8));
    ATTENUATOR* first = nullptr;
    Boolean first_new = FALSE;
    mask->duplicate(nullptr, &first, &first_new);
    ASSERT_NO_FAILURE();
    std::unique_ptr<ATTENUATOR> owned(first);
    EXPECT_TRUE(first_new);
    auto* copy = dynamic_cast<MASK*>(first);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->viewStore(), mask->viewStore()) << "a store of its own";
    EXPECT_NE(copy->viewOutline(), mask->viewOutline());
    EXPECT_EQ(copy->viewPosition().x, 7);
    EXPECT_EQ(copy->viewPosition().y, 8);
    EXPECT_EQ(outlineBox(copy), outlineBox(mask.get()));
    const BBOX view(0, 0, 15, 15);
    EXPECT_EQ(tileValues(copy, view), tileValues(mask.get(), view));
    // Without a table every call makes a new copy; is_new may be null.
    ATTENUATOR* second = nullptr;
    mask->duplicate(nullptr, &second, nullptr);
    ASSERT_NO_FAILURE();
    std::unique_ptr<ATTENUATOR> owned_second(second);
    EXPECT_NE(second, first);
}

// A copy made with the session's scratch raster manager keeps its store in no
// object file; deleting the copy gives back every page of that store (the
// leak checker of the sanitizer build reports them otherwise), and the
// source keeps its values.
TEST_F(GreyMaskTest, CopyWithTheScratchRasterManagerGivesItsPagesBackWhenDeleted) {
    OwnedStore source = greyStore(40, 40, ramp);
    std::unique_ptr<MASK> mask = maskAt(source.get(), 2, 3);
    OP_RASTER_MGR* scratch = nullptr;
    session_->viewScratchRasterMgr(&scratch);
    ASSERT_NE(scratch, nullptr);
    const BBOX view(0, 0, 47, 47);
    const std::vector<std::uint8_t> before = tileValues(mask.get(), view);
    for (int round = 0; round < 2; ++round) {
        ATTENUATOR* copy = nullptr;
        mask->duplicate(scratch, &copy, nullptr);
        ASSERT_NO_FAILURE();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(dynamic_cast<MASK*>(copy)->viewStore(), mask->viewStore());
        EXPECT_EQ(tileValues(dynamic_cast<MASK*>(copy), view), before);
        delete copy;
        EXPECT_NO_FAILURE();
    }
    EXPECT_EQ(tileValues(mask.get(), view), before);
}

// The lens buffer: 255 outside the outline; a region of interest outside it
// leaves every byte at 255, and one reaching past the buffer's box is
// clipped to it instead of writing beyond the buffer.
TEST_F(GreyMaskTest, MaskBufferKeepsTwoFiftyFiveOutsideTheOutlineAndClipsToTheBuffer) {
    OwnedStore source = greyStore(10, 10, ramp);
    std::unique_ptr<MASK> mask = maskAt(source.get(), 20, 20);
    const struct {
        BBOX buffer_box;
        BBOX roi;
        int step;
    } cases[] = {
        {BBOX(0, 0, 9, 9), BBOX(0, 0, 9, 9), 1},          // the roi misses the outline
        {BBOX(20, 20, 29, 29), BBOX(0, 0, 9, 9), 1},      // the roi misses, the buffer does not
        {BBOX(22, 22, 25, 25), BBOX(0, 0, 99, 99), 1},    // roi beyond the buffer on every side
        {BBOX(18, 18, 33, 33), BBOX(10, 10, 40, 40), 2},  // with a step
        {BBOX(25, 25, 40, 40), BBOX(25, 25, 40, 40), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buffer_box.left);
        mask->allocMaskBuffer(c.buffer_box, c.step);
        ASSERT_NO_FAILURE();
        const std::int32_t s = c.step;
        const std::int32_t columns = (c.buffer_box.right + s - c.buffer_box.left) / s;
        const std::int32_t rows = (c.buffer_box.bottom + s - c.buffer_box.top) / s;
        ASSERT_EQ(mask->viewMaskBufferSize(), static_cast<std::uint32_t>(columns * rows));
        std::memset(mask->viewMaskBuffer(), 0xFF, mask->viewMaskBufferSize());
        mask->loadMaskValues(mask->viewMaskBuffer(), c.buffer_box, c.roi, c.step);
        ASSERT_NO_FAILURE();
        for (std::int32_t r = 0; r < rows; ++r) {
            for (std::int32_t k = 0; k < columns; ++k) {
                const std::int32_t x = c.buffer_box.left + k * s, y = c.buffer_box.top + r * s;
                const bool in = x >= 20 && x <= 29 && y >= 20 && y <= 29 && x >= c.roi.left && x <= c.roi.right &&
                                y >= c.roi.top && y <= c.roi.bottom;
                const std::uint8_t want = in ? ramp(x - 20, y - 20) : 255;
                ASSERT_EQ(static_cast<std::uint8_t>(mask->viewMaskBuffer()[r * columns + k]), want) << x << "," << y;
            }
        }
        mask->freeMaskBuffer();
        EXPECT_EQ(mask->viewMaskBuffer(), nullptr);
        EXPECT_EQ(mask->viewMaskBufferSize(), 0u);
    }
}

TEST_F(GreyMaskTest, ShearAndFlipAreNotAMasksTransforms) {
    OwnedStore source = greyStore(4, 4, ramp);
    std::unique_ptr<MASK> mask = maskAt(source.get(), 0, 0);
    mask->shear(0.5f, 0.0f, LONG_POINT(0, 0), nullptr);
    EXPECT_EQ(takeCode(), ATTENUATOR_INVALID_CALL);
    mask->flip(0.0f, LONG_POINT(0, 0), nullptr);
    EXPECT_EQ(takeCode(), ATTENUATOR_INVALID_CALL);
}

}  // namespace
