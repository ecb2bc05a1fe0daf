// The bit-mask shape: its boxes, moves, copies and the row copy the
// morphology builds on (its stored form: tests/engine/model).
#include <vector>

#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/shapes/rectangle.h"
#include "support/mask_test.h"
#include "support/object_round_trip.h"

namespace {

class PixMapTest : public MaskTest {};

const MaskGrid kShape = MaskGrid::fromPicture({"##.", ".##", "#.#"}, 10, 20);

TEST_F(PixMapTest, BoxesFollowTheirConventions) {
    PIX_MAP fresh(nullptr);
    BBOX b;
    fresh.viewBBox(b);
    EXPECT_EQ(b, BBOX(0, 0, 0, 0));
    LONG_POINT c(5, 5);
    c.flag = 7;
    fresh.viewCentroid(c);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.flag, 7);
    EXPECT_TRUE(fresh.isClosed());

    // setBBox(b) then viewBBox gives b back, empty and reversed boxes too.
    for (const BBOX& given : {BBOX(3, 4, 9, 12), BBOX(0, 0, 0, 0), BBOX(-5, -8, -2, -1), BBOX(10, 10, 2, 2)}) {
        fresh.setBBox(given);
        fresh.viewBBox(b);
        EXPECT_EQ(b, given);
    }

    std::unique_ptr<PIX_MAP> mask(newMask(kShape));
    mask->viewBBox(b);
    EXPECT_EQ(b, BBOX(20, 10, 13, 23));
    FLOAT_BBOX f;
    mask->viewBBox(f);
    EXPECT_EQ(f, FLOAT_BBOX(20.0f, 10.0f, 12.0f + 0.99999988f + 1.0f, 22.0f + 0.99999988f + 1.0f));
    mask->viewCentroid(c);
    EXPECT_EQ(c.x, 11);
    EXPECT_EQ(c.y, 21);

    // A stale box is recomputed from the rows; a mask whose bits are all
    // clear has an empty box.
    mask->_setShapeBBox(BBOX(0, 0, 500, 500), FALSE);
    mask->viewBBox(b);
    EXPECT_EQ(b, BBOX(20, 10, 13, 23));
    mask->viewRowAt(20)->clearWords(0, 1);
    mask->viewRowAt(21)->clearWords(0, 1);
    mask->_setBBoxExact(FALSE);
    mask->viewBBox(b);
    EXPECT_EQ(b, BBOX(22, 10, 13, 23));
    mask->viewRowAt(22)->clearWords(0, 1);
    mask->_setBBoxExact(FALSE);
    mask->viewBBox(b);
    EXPECT_EQ(b, BBOX(0, 0, 0, 0));
    // Rows freed: the next update empties every box.
    mask->_freeRows();
    EXPECT_FALSE(mask->isBBoxExact());
    mask->_updateBBox();
    EXPECT_EQ(mask->viewRowBBox(), BBOX());
    EXPECT_EQ(mask->viewStoredBBox(), BBOX());
    EXPECT_TRUE(mask->isBBoxExact());
    EXPECT_NO_FAILURE();
}

TEST_F(PixMapTest, MovesShiftTheBoxesAndNotTheBits) {
    std::unique_ptr<PIX_MAP> mask(newMask(kShape));
    BIT_ROW_ARRAY* rows = mask->viewRows();
    mask->moveBy(FLOAT_POINT(5.9f, -3.7f));  // truncated: (5, -3)
    EXPECT_EQ(mask->viewStoredBBox(), BBOX(17, 15, 17, 19));
    EXPECT_EQ(mask->viewRowBBox(), BBOX(17, 14, 45, 19));
    EXPECT_EQ(mask->viewRows(), rows);
    MaskGrid moved(BBOX(17, 15, 17, 19));
    for (std::int32_t y = 20; y <= 22; ++y)
        for (std::int32_t x = 10; x <= 12; ++x) moved.at(x + 5, y - 3) = kShape.get(x, y);
    EXPECT_EQ(gridOf(mask.get(), moved.box), moved);
    const float(*m)[3] = mask->viewTransformMatrix();
    EXPECT_EQ(m[0][2], 5.0f);
    EXPECT_EQ(m[1][2], -3.0f);

    mask->moveTo(LONG_POINT(100, 200));
    EXPECT_EQ(mask->viewStoredBBox(), BBOX(200, 100, 102, 202));
    mask->moveTo(-4, -6);
    EXPECT_EQ(mask->viewStoredBBox(), BBOX(-6, -4, -2, -4));
    mask->moveBy(LONG_POINT(1, 1));
    EXPECT_EQ(mask->viewStoredBBox(), BBOX(-5, -3, -1, -3));

    // Vertices frozen: only the matrix moves.
    mask->setVerticesFrozen(TRUE);
    mask->moveBy(10, 10);
    EXPECT_EQ(mask->viewStoredBBox(), BBOX(-5, -3, -1, -3));
    EXPECT_EQ(mask->viewTransformMatrix()[0][2], 5.0f + 85 - 104 + 1 + 10);
    mask->setVerticesFrozen(FALSE);

    // Beyond the exact float range: refused, nothing moves.
    mask->moveBy(PIX_MAP::MAX_COORDINATE, 0);
    EXPECT_EQ(statusCode(), PIX_MAP_NUMBER_TOO_LARGE);
    clearError();
    EXPECT_EQ(mask->viewStoredBBox(), BBOX(-5, -3, -1, -3));
}

TEST_F(PixMapTest, CopiesHaveTheirOwnRowsWithTheSameBits) {
    std::unique_ptr<PIX_MAP> mask(newMask(kShape));
    mask->moveBy(3, 4);
    GEOM_COMP* out = nullptr;
    Boolean is_new = FALSE;
    mask->duplicate(&out, nullptr, &is_new);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> copy_owner(out);
    auto* copy = dynamic_cast<PIX_MAP*>(out);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(is_new);
    EXPECT_EQ(storedBody(copy), storedBody(mask.get()));
    EXPECT_NE(copy->viewRows(), mask->viewRows());
    const BBOX box(20, 10, 20, 30);
    EXPECT_EQ(gridOf(copy, box), gridOf(mask.get(), box));
    // The copy's rows are its own: clearing them leaves the source.
    copy->viewRows()->reset();
    EXPECT_EQ(gridOf(mask.get(), box).count(), kShape.count());

    // Copying onto a mask that has rows replaces them; an empty source
    // empties the target.
    PIX_MAP empty(nullptr);
    empty.copyTo(copy);
    EXPECT_EQ(copy->viewRows(), nullptr);
    EXPECT_EQ(storedBody(copy).size(), 104u);
    BBOX b;
    copy->viewBBox(b);
    EXPECT_EQ(b, BBOX(0, 0, 0, 0));
    EXPECT_NO_FAILURE();
}

TEST_F(PixMapTest, AMaskIsTheSameAsAnyShapeWithTheSameBox) {
    std::unique_ptr<PIX_MAP> mask(newMask(kShape));
    std::unique_ptr<RECTANGLE> same(RECTANGLE::create(LONG_POINT(10, 20), LONG_POINT(13, 23)));
    std::unique_ptr<RECTANGLE> other(RECTANGLE::create(LONG_POINT(10, 20), LONG_POINT(14, 23)));
    Boolean is_same = FALSE;
    mask->isSame(same.get(), &is_same);
    EXPECT_TRUE(is_same);
    same->isSame(mask.get(), &is_same);
    EXPECT_TRUE(is_same);
    mask->isSame(other.get(), &is_same);
    EXPECT_FALSE(is_same);
    EXPECT_NO_FAILURE();
}

TEST_F(PixMapTest, RowCopiesKeepAbsoluteColumnsAndTheSourceBox) {
    // A picture reaching across a word edge, copied into rows whose columns
    // are aligned with the source's and into rows offset by 5 columns.
    const MaskGrid g = MaskGrid::fromPicture({"#..##########################.####", ".#.....................#.........#"},
                                             3, 7);
    std::unique_ptr<PIX_MAP> mask(newMask(g));
    const BBOX before = mask->viewStoredBBox();
    for (std::int32_t shift : {0, 32, 5, -27}) {
        SCOPED_TRACE(shift);
        const BBOX row_box(5, mask->viewRowBBox().left - shift, mask->viewRowBBox().left - shift + 32 * 3 - 1, 12);
        BIT_ROW_ARRAY* target = PIX_MAP::newRows(3, 8, nullptr, "test");
        ASSERT_NE(target, nullptr);
        target->viewRow(3)->setBit(0);  // cleared by the copy
        mask->_copyRowsInto(target, row_box, row_box);
        ASSERT_NO_FAILURE();
        PIX_MAP copy(nullptr);
        copy._setRows(target, row_box, BBOX(), FALSE);
        EXPECT_EQ(gridOf(&copy, row_box), gridOf(mask.get(), row_box));
        EXPECT_EQ(mask->viewStoredBBox(), before);
    }
}

}  // namespace
