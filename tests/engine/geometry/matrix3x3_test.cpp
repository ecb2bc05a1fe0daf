/*
 * Checks the 3x3 matrix routines against small hand-worked results: identity, product, adjoint and
 * perspective mapping of points. The constant factors A and B are shared and never written, so
 * in-place calls work on local copies. The later tests build on the earlier routines, since the
 * adjoint is confirmed by multiplying it back and then used to undo a perspective mapping.
 */
#include <gtest/gtest.h>

#include "engine/geometry/matrix3x3.h"

namespace {

void expectMatrix(const float got[3][3], const float want[3][3]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(got[r][c], want[r][c]) << "entry " << r << "," << c;
}

const float A[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
const float B[3][3] = {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}};

TEST(Matrix3x3Test, IdentityAndProduct) {
    // Filled with 9 so that an entry setIdentity3x3 failed to write, zeros included, would show.
    float m[3][3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    setIdentity3x3(m);
    const float I[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    expectMatrix(m, I);

    const float AB[3][3] = {{4, 9, 13}, {13, 21, 28}, {22, 34, 47}};  // worked by hand
    const float BA[3][3] = {{9, 12, 16}, {13, 17, 21}, {32, 37, 46}};
    float out[3][3];
    multiply3x3(A, B, out);
    expectMatrix(out, AB);
    multiply3x3(B, A, out);
    expectMatrix(out, BA);
    multiply3x3(A, I, out);
    expectMatrix(out, A);

    // The product may be written over either factor.
    float a[3][3], b[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r][c] = A[r][c], b[r][c] = B[r][c];
    // Needs the old row kept until the new one is complete: with a[0][0] and a[0][1] already 4 and
    // 9, entry (0,2) would come out 4*1 + 9*0 + 3*4 = 16, not 13.
    multiply3x3(a, B, a);
    expectMatrix(a, AB);
    multiply3x3(A, b, b);
    expectMatrix(b, AB);
}

TEST(Matrix3x3Test, AdjointIsInverseUpToDeterminant) {
    const float adjA[3][3] = {{2, 4, -3}, {2, -11, 6}, {-3, 6, -3}};  // cofactors, transposed
    float adj[3][3];
    adjoint3x3(A, adj);
    expectMatrix(adj, adjA);

    float prod[3][3];
    multiply3x3(A, adj, prod);  // det A = -3
    const float detI[3][3] = {{-3, 0, 0}, {0, -3, 0}, {0, 0, -3}};
    expectMatrix(prod, detI);

    float m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = A[r][c];
    adjoint3x3(m, m);  // in place
    expectMatrix(m, adjA);
}

TEST(Matrix3x3Test, PerspectiveMapping) {
    const float m[3][3] = {{2, 0, 1}, {0, 3, -2}, {0.5f, 0, 1}};
    struct Case {
        float x, y, want_x, want_y;
    };
    // w = 0.5 x + 1; x' = (2x + 1) / w; y' = (3y - 2) / w.
    const Case cases[] = {{2, 4, 2.5f, 5.0f}, {0, 0, 1.0f, -2.0f}, {-4, 2, 7.0f, -4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        FLOAT_POINT fp(c.x, c.y);
        // Non-zero, so the zero expected below proves the input's flag is not carried into the
        // result.
        fp.flag = 5;
        const FLOAT_POINT f = perspectiveMapPoint(m, fp);
        EXPECT_FLOAT_EQ(f.x, c.want_x);
        EXPECT_FLOAT_EQ(f.y, c.want_y);
        EXPECT_EQ(f.flag, 0);
        // The casts lose nothing because every case has whole coordinates.
        LONG_POINT lp(static_cast<std::int32_t>(c.x), static_cast<std::int32_t>(c.y));
        lp.flag = 7;
        const FLOAT_POINT l = perspectiveMapPoint(m, lp);
        EXPECT_FLOAT_EQ(l.x, c.want_x);
        EXPECT_FLOAT_EQ(l.y, c.want_y);
        EXPECT_EQ(l.flag, 0);
    }

    // The adjugate maps the images back.
    float inv[3][3];
    // The adjoint is the inverse times det m = 4.5, and the divide by w cancels that factor: (2.5,
    // 5) gives (4.5, 9) over w = 2.25, which is (2, 4).
    adjoint3x3(m, inv);
    const FLOAT_POINT back = perspectiveMapPoint(inv, FLOAT_POINT(2.5f, 5.0f));
    EXPECT_FLOAT_EQ(back.x, 2.0f);
    EXPECT_FLOAT_EQ(back.y, 4.0f);

    float id[3][3];
    setIdentity3x3(id);
    const FLOAT_POINT same = perspectiveMapPoint(id, FLOAT_POINT(-3.25f, 8.5f));
    // Exact comparison holds because w is 1.
    EXPECT_EQ(same.x, -3.25f);
    EXPECT_EQ(same.y, 8.5f);
}

}  // namespace
