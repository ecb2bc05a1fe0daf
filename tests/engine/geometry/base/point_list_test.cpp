// Point lists, crossing records, float rows.
#include "engine/geometry/base/point_list.h"
#include "engine/geometry/loops/x_point_list.h"
#include "support/engine_test.h"

namespace {

class PointListTest : public EngineTest {};

TEST_F(PointListTest, RecordsAreCopiesWithoutTheLeadingWord) {
    POINT_LIST list;
    FLOAT_POINT p(1.5f, 2.5f);
    // A nonzero flag on the source makes the clearing visible: the stored copy must read 0 while
    // x, y and value come through unchanged.
    p.flag = 7;
    FLOAT_POINT* member = list._addAtEnd(p);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->flag, 0);
    EXPECT_EQ(member->x, 1.5f);
    OUTLINE_POINT o(FLOAT_POINT(4, 5), 99);
    o.flag = 3;
    OUTLINE_POINT* outline = list._addAtEnd(o);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->flag, 0);
    EXPECT_EQ(outline->value, 99);

    // Before and after the cursor.
    FLOAT_POINT first(0, 0), middle(1, 1);
    // Both inserts work from the cursor, here on the 1.5 record: {1.5, 4} becomes {0, 1.5, 4} and
    // then {0, 1.5, 1, 4}.
    list.viewPointAt(0);
    list.addBefore(first);
    list.addAfter(middle);
    ASSERT_EQ(list.viewCount(), 4);
    const float want[4] = {0, 1.5f, 1, 4};  // the cursor stays on the first record
    for (Ordinal i = 0; i < 4; ++i) EXPECT_EQ(list.viewPointAt(i)->x, want[i]) << i;
    // An index equal to the count gives null and raises no failure, as the closing check confirms.
    EXPECT_EQ(list.viewPointAt(4), nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(PointListTest, AddWithoutAPointOfReferenceIsRefused) {
    POINT_LIST list;
    FLOAT_POINT p(1, 1);
    list.addBefore(p);
    EXPECT_EQ(takeCode(), LL_NO_POINT_OF_REFERENCE);
    EXPECT_EQ(list.viewCount(), 0);  // the record was freed (ASan would see a leak)
}

TEST_F(PointListTest, RemoveLast) {
    POINT_LIST list;
    // Removing from an empty list does nothing and is not a failure.
    list.removeLast();
    EXPECT_EQ(list.viewCount(), 0);
    FLOAT_POINT p(1, 1);
    list._addAtEnd(p);
    list.removeLast();
    EXPECT_EQ(list.viewCount(), 0);
    EXPECT_NO_FAILURE();
}

TEST_F(PointListTest, CrossingRecords) {
    const X_POINT blank;
    EXPECT_EQ(blank.para_value, -1.0f);
    EXPECT_EQ(blank.mark, FALSE);
    EXPECT_EQ(blank.owner_elmt_ptr, nullptr);

    X_POINT_LIST list, other;
    FLOAT_POINT at(3, 4);
    at.flag = 6;
    list.addAtEnd(at, D2_VECTOR(3.0f, 4.0f), 0.25f, nullptr, &other, TRUE);
    ASSERT_NO_FAILURE();
    X_POINT* x = list.viewXPointAt(0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->coordinate.flag, 6) << "built from values, the coordinate keeps its word";
    // The tangent (3, 4) has length sqrt(9 + 16) = 5, which a float holds exactly.
    EXPECT_EQ(x->tangent.viewLength(), 5.0f);
    EXPECT_EQ(x->para_value, 0.25f);
    EXPECT_EQ(x->xpt_list_ptr, &other);
    EXPECT_TRUE(x->parallel_start_pt);
    EXPECT_FALSE(x->mark);

    // The source is the list's own first record. Its coordinate flag goes from 6 to 0 in the copy,
    // while the tangent is carried over.
    list._addAtEnd(*x);
    EXPECT_EQ(list.viewXPointAt(1)->coordinate.flag, 0) << "a copied record clears it";
    EXPECT_EQ(list.viewXPointAt(1)->tangent.viewDx(), 3.0f);
}

TEST_F(PointListTest, FloatRowTakesStepsAsTheCellFills) {
    struct Step {
        float step, share, remaining;
    };
    // The cell holds 1.0 in total. Two steps of 0.4 leave 0.2, so the third is cut to a share of
    // 0.2 and the fourth gets nothing.
    const Step steps[] = {{0.4f, 0.4f, 0.6f}, {0.4f, 0.4f, 0.2f}, {0.4f, 0.2f, 0.0f}, {0.4f, 0.0f, 0.0f}};
    FLOAT_ROW row(8);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(row.viewCount(), 8);
    EXPECT_EQ(row.viewValues()[7], 0.0f);
    for (const Step& s : steps) {
        // Starting at -1 shows that takeStep writes the share even when the answer is 0.
        float share = -1;
        row.takeStep(s.step, &share);
        EXPECT_FLOAT_EQ(share, s.share);
        EXPECT_NEAR(row.viewRemaining(), s.remaining, 1e-6);
    }

    // A step above 1 on a fresh row yields its whole part: 2.5 gives a share of 2 and a step count
    // of 2, and the 0.5 appears in neither the share nor the remainder.
    FLOAT_ROW whole(1);
    float share = 0;
    whole.takeStep(2.5f, &share);
    EXPECT_EQ(share, 2.0f);
    EXPECT_EQ(whole.viewStepCount(), 2);
    EXPECT_EQ(whole.viewRemaining(), 0.0f);
}

TEST_F(PointListTest, RowListRotatesItsFirstRowToTheEnd) {
    // The list links these stack rows by address, so they are declared first and outlive it.
    FLOAT_ROW a(1), b(1), c(1);
    FLOAT_ROW_LIST rows;
    rows.addAtEnd(&a);
    rows.addAtEnd(&b);
    rows.addAtEnd(&c);
    rows.rotate();
    LL_Member m = nullptr;
    // Comparing addresses shows that rotate reorders the same members and does not copy them.
    const FLOAT_ROW* want[3] = {&b, &c, &a};
    for (Ordinal i = 0; i < 3; ++i) {
        rows.viewAt(i, &m);
        EXPECT_EQ(m, want[i]) << i;
    }
    EXPECT_NO_FAILURE();
}

}  // namespace
