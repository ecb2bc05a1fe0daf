/*
 * Checks the 3 by 3 float matrix routines against values worked by hand. Matrices are indexed by
 * row, then column, and act on column vectors, so the translation sits in the last column and the
 * perspective terms in the last row. The tests go from product and adjugate to point mapping, then
 * to the tolerant and exact predicates, and end with the matrix that carries a box onto a
 * quadrilateral. That last routine reports failures through the engine's status, so its tests use
 * the engine fixture while the others are plain tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/foundation/core/bbox.h"
#include "engine/geometry/base/matrix3x3.h"
#include "support/engine_test.h"

namespace {

// Compares entry by entry within four units in the last place. The slack shrinks with the wanted
// value, so an entry wanted as 0 has to be 0 for all practical purposes.
void expectMatrixUlps(const float got[3][3], const float want[3][3]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(got[r][c], want[r][c]) << "entry " << r << "," << c;
}

// The 10 keeps A invertible: its determinant is -3, while a 9 in that place would make it 0. Small
// whole numbers also keep the products exact in floats.
const float A[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
const float B[3][3] = {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}};

TEST(Matrix3x3Test, IdentityAndProduct) {
    // Filled with nines so that an entry the call fails to write shows up.
    float m[3][3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    setIdentity3x3(m);
    const float I[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    expectMatrixUlps(m, I);

    // Entry (0, 0) is 1*2 + 2*1 + 3*0 = 4. BA differs from AB, so swapped factors are caught.
    const float AB[3][3] = {{4, 9, 13}, {13, 21, 28}, {22, 34, 47}};  // worked by hand
    const float BA[3][3] = {{9, 12, 16}, {13, 17, 21}, {32, 37, 46}};
    float out[3][3];
    multiply3x3(A, B, out);
    expectMatrixUlps(out, AB);
    multiply3x3(B, A, out);
    expectMatrixUlps(out, BA);
    multiply3x3(A, I, out);
    expectMatrixUlps(out, A);

    // The product may be written over either factor.
    float a[3][3], b[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r][c] = A[r][c], b[r][c] = B[r][c];
    // The result must be gathered before it is stored. Written straight into a, the first row
    // would begin 4, 9, and its third entry would come out as 4*1 + 9*0 + 3*4 = 16 instead of 13.
    multiply3x3(a, B, a);
    expectMatrixUlps(a, AB);
    multiply3x3(A, b, b);
    expectMatrixUlps(b, AB);
}

TEST(Matrix3x3Test, AdjointIsInverseUpToDeterminant) {
    // The transposition shows in entry (0, 1), which is the cofactor of row 1, column 0: -(2*10 -
    // 3*8) = 4.
    const float adjA[3][3] = {{2, 4, -3}, {2, -11, 6}, {-3, 6, -3}};  // cofactors, transposed
    float adj[3][3];
    adjoint3x3(A, adj);
    expectMatrixUlps(adj, adjA);

    float prod[3][3];
    // The adjugate is not divided by the determinant, so the product is det A times the identity.
    // Its first entry is 1*2 + 2*2 + 3*(-3) = -3.
    multiply3x3(A, adj, prod);  // det A = -3
    const float detI[3][3] = {{-3, 0, 0}, {0, -3, 0}, {0, 0, -3}};
    expectMatrixUlps(prod, detI);

    float m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = A[r][c];
    adjoint3x3(m, m);  // in place
    expectMatrixUlps(m, adjA);
}

TEST(Matrix3x3Test, PerspectiveMapping) {
    const float m[3][3] = {{2, 0, 1}, {0, 3, -2}, {0.5f, 0, 1}};
    struct Case {
        float x, y, want_x, want_y;
    };
    // w = 0.5 x + 1; x' = (2x + 1) / w; y' = (3y - 2) / w.
    const Case cases[] = {{2, 4, 2.5f, 5.0f}, {0, 0, 1.0f, -2.0f}, {-4, 2, 7.0f, -4.0f}};
    // For (2, 4), w is 2 and the image is (5/2, 10/2) = (2.5, 5). For (-4, 2), w is -1 and the
    // signs turn: -7/-1 = 7 and 4/-1 = -4.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        FLOAT_POINT fp(c.x, c.y);
        // Set to something other than 0, because the mapped point must have a flag of 0 and not
        // take over that of its source.
        fp.flag = 5;
        const FLOAT_POINT f = perspectiveMapPoint(m, fp);
        EXPECT_FLOAT_EQ(f.x, c.want_x);
        EXPECT_FLOAT_EQ(f.y, c.want_y);
        EXPECT_EQ(f.flag, 0);
        // The coordinates in the table are whole numbers, so the cast loses nothing and both
        // overloads must give the same image.
        LONG_POINT lp(static_cast<std::int32_t>(c.x), static_cast<std::int32_t>(c.y));
        lp.flag = 7;
        const FLOAT_POINT l = perspectiveMapPoint(m, lp);
        EXPECT_FLOAT_EQ(l.x, c.want_x);
        EXPECT_FLOAT_EQ(l.y, c.want_y);
        EXPECT_EQ(l.flag, 0);
    }

    // The adjugate maps the images back.
    float inv[3][3];
    // The adjugate serves as an inverse here because its extra factor, the determinant 4.5,
    // multiplies x, y and w alike and cancels in the division. For (2.5, 5), x is 4.5 and w is
    // 2.25, which gives back 2.
    adjoint3x3(m, inv);
    const FLOAT_POINT back = perspectiveMapPoint(inv, FLOAT_POINT(2.5f, 5.0f));
    EXPECT_FLOAT_EQ(back.x, 2.0f);
    EXPECT_FLOAT_EQ(back.y, 4.0f);

    float id[3][3];
    setIdentity3x3(id);
    const FLOAT_POINT same = perspectiveMapPoint(id, FLOAT_POINT(-3.25f, 8.5f));
    // Compared exactly: with the identity w is 1, so no rounding may creep in.
    EXPECT_EQ(same.x, -3.25f);
    EXPECT_EQ(same.y, 8.5f);
}

TEST(Matrix3x3Test, ToleranceTests) {
    struct Case {
        int r, c;
        float value;
        bool identity;  // isIdentity3x3 and isEqual3x3 against the identity
    };
    // The limit is absolute and lies between 0.0009 and 0.0011 on either side, for entries on and
    // off the diagonal.
    const Case cases[] = {{0, 0, 1.0009f, true}, {0, 0, 1.002f, false}, {1, 2, 0.0009f, true},
                          {2, 1, -0.0011f, false}, {2, 2, 0.9991f, true}};
    float id[3][3];
    setIdentity3x3(id);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.r << "," << k.c << " = " << k.value);
        float m[3][3];
        // The destination comes first. Starting from the identity each time leaves exactly one
        // changed entry per case.
        copy3x3(m, id);
        m[k.r][k.c] = k.value;
        EXPECT_EQ(isIdentity3x3(m), k.identity ? TRUE : FALSE);
        EXPECT_EQ(isEqual3x3(m, id), k.identity ? TRUE : FALSE);
        EXPECT_EQ(isEqual3x3(id, m), k.identity ? TRUE : FALSE);
    }
}

TEST(Matrix3x3Test, IsTranslationTable) {
    struct Case {
        const char* what;
        float m02, m12;  // the translation
        int r, c;        // one more entry changed (-1: none)
        float value;
        Boolean want;
    };
    // No movement at all does not count as a translation. The other entries must match the
    // identity exactly: 0.0001 in m01 is refused, although isIdentity3x3 accepts a deviation of
    // 0.0009.
    const Case cases[] = {
        {"identity", 0, 0, -1, -1, 0, FALSE},
        {"m02 = 3", 3, 0, -1, -1, 0, TRUE},
        {"m12 = -0.5", 0, -0.5f, -1, -1, 0, TRUE},
        {"m02 = 3, m00 = 1.0001", 3, 0, 0, 0, 1.0001f, FALSE},
        {"m02 = 3, m01 = 0.0001", 3, 0, 0, 1, 0.0001f, FALSE},
        {"m02 = 3, m20 = 0.5", 3, 0, 2, 0, 0.5f, FALSE},
        {"m12 = 1, m22 = 2", 0, 1, 2, 2, 2.0f, FALSE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        float m[3][3];
        setIdentity3x3(m);
        m[0][2] = k.m02;
        m[1][2] = k.m12;
        if (k.r >= 0) m[k.r][k.c] = k.value;
        EXPECT_EQ(isTranslation3x3(m), k.want);
    }
}

class RectToQuadTest : public EngineTest {
protected:
    // Maps one source point and compares it with an absolute tolerance, chosen by each test for
    // the size of its coordinates.
    static void map(const float m[3][3], float x, float y, float want_x, float want_y, float tolerance) {
        const FLOAT_POINT p = perspectiveMapPoint(m, FLOAT_POINT(x, y));
        EXPECT_NEAR(p.x, want_x, tolerance) << "(" << x << ", " << y << ")";
        EXPECT_NEAR(p.y, want_y, tolerance) << "(" << x << ", " << y << ")";
    }
};

TEST_F(RectToQuadTest, OwnCornersGiveTheIdentity) {
    // The box takes top, left, right, bottom: x runs from 5 to 45 and y from 10 to 30. The corners
    // below are passed as top-left, top-right, bottom-left, bottom-right, not around the outline.
    const FLOAT_BBOX box(10.0f, 5.0f, 45.0f, 30.0f);
    float m[3][3];
    rectToQuad3x3(FLOAT_POINT(5, 10), FLOAT_POINT(45, 10), FLOAT_POINT(5, 30), FLOAT_POINT(45, 30), box, m);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(isIdentity3x3(m));
}

TEST_F(RectToQuadTest, ParallelogramIsAffineWithExactLastRow) {
    const FLOAT_BBOX box(0.0f, 0.0f, 10.0f, 20.0f);
    // Both horizontal edges are the vector (10, 3), so opposite sides are parallel and no
    // perspective is needed.
    const FLOAT_POINT tl(3.25f, 1.75f), tr(13.25f, 4.75f), bl(1.25f, 21.75f), br(11.25f, 24.75f);
    float m[3][3];
    rectToQuad3x3(tl, tr, bl, br, box, m);
    ASSERT_NO_FAILURE();
    // Compared exactly, since a last row of 0, 0, 1 is what keeps w at 1 for every point.
    EXPECT_EQ(m[2][0], 0.0f);
    EXPECT_EQ(m[2][1], 0.0f);
    EXPECT_EQ(m[2][2], 1.0f);
    map(m, 0, 0, tl.x, tl.y, 1e-4f);
    map(m, 10, 0, tr.x, tr.y, 1e-4f);
    map(m, 0, 20, bl.x, bl.y, 1e-4f);
    map(m, 10, 20, br.x, br.y, 1e-4f);
}

TEST_F(RectToQuadTest, GeneralQuadrilateralMapsEveryCorner) {
    const FLOAT_BBOX box(0.0f, 0.0f, 100.0f, 50.0f);
    // Not a parallelogram: tl + br is (120, 50) but tr + bl is (80, 60), so the mapping needs
    // perspective terms.
    const FLOAT_POINT tl(10, 5), tr(80, 0), bl(0, 60), br(110, 45);
    float m[3][3];
    rectToQuad3x3(tl, tr, bl, br, box, m);
    ASSERT_NO_FAILURE();
    map(m, 0, 0, tl.x, tl.y, 1e-3f);
    map(m, 100, 0, tr.x, tr.y, 1e-3f);
    map(m, 0, 50, bl.x, bl.y, 1e-3f);
    map(m, 100, 50, br.x, br.y, 1e-3f);
}

TEST_F(RectToQuadTest, CoincidentAdjacentCornersStayFinite) {
    const FLOAT_BBOX box(0.0f, 0.0f, 10.0f, 10.0f);
    float m[3][3];
    // Top edge shrunk to one point: top-left equals top-right.
    rectToQuad3x3(FLOAT_POINT(5, 0), FLOAT_POINT(5, 0), FLOAT_POINT(0, 10), FLOAT_POINT(10, 10), box, m);
    ASSERT_NO_FAILURE();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(m[r][c])) << r << "," << c;
    // The bottom-left corner is not part of the collapsed edge and must still land on its target.
    map(m, 0, 10, 0, 10, 1e-3f);
}

TEST_F(RectToQuadTest, DegenerateInputsReportAndLeaveTheOutputAlone) {
    float m[3][3];
    // A marker value, so that the check at the end can tell whether a refused call wrote anything.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = 7.0f;
    // A source box of no width.
    rectToQuad3x3(FLOAT_POINT(0, 0), FLOAT_POINT(1, 0), FLOAT_POINT(0, 1), FLOAT_POINT(1, 1),
                  FLOAT_BBOX(0.0f, 3.0f, 3.0f, 10.0f), m);
    EXPECT_EQ(takeCode(), MATRIX_DEGENERATE_QUAD);
    // Every corner on one line: D stays 0 after the half-unit move.
    rectToQuad3x3(FLOAT_POINT(0, 0), FLOAT_POINT(1, 0), FLOAT_POINT(3, 0), FLOAT_POINT(7, 0),
                  FLOAT_BBOX(0.0f, 0.0f, 10.0f, 10.0f), m);
    EXPECT_EQ(takeCode(), MATRIX_DEGENERATE_QUAD);
    // Both refusals leave the caller's matrix as it was, without a partly computed result.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(m[r][c], 7.0f);
}

}  // namespace
