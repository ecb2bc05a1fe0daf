// The bit-level transforms of the mask shape: exact permutations checked
// against a reference typed again pixel by pixel, the scale and shear cases
// whose results are known, rotations composed of them, and perspective.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/base/matrix3x3.h"
#include "support/mask_test.h"

namespace {

// The mask's pixels over its box (made tight first unless told not to),
// moved to the origin.
MaskGrid shapeOf(PIX_MAP* mask, bool tight = true) {
    if (tight) mask->_setBBoxExact(FALSE);
    BBOX b;
    mask->viewBBox(b);  // right and bottom one greater
    if (b.isEmpty() || b.right == b.left) return MaskGrid(BBOX(0, 0, -1, -1));
    const BBOX box(b.top, b.left, b.right - 1, b.bottom - 1);
    MaskGrid g = gridOf(mask, box);
    g.box = BBOX(0, 0, box.right - box.left, box.bottom - box.top);
    return g;
}

// Every row of the mask keeps column 0 of its rows clear.
bool columnZeroClear(PIX_MAP* mask) {
    BIT_ROW_ARRAY* rows = mask->viewRows();
    if (!rows) return true;
    for (std::int32_t r = 0; r < rows->viewRowCount(); ++r)
        if (rows->viewRow(static_cast<std::uint32_t>(r))->testBit(0)) return false;
    return true;
}

// A reference permutation of a grid anchored at the origin: result (X, Y) of
// the source pixel (x, y), result size given.
MaskGrid permuted(const MaskGrid& g, bool swaps,
                  const std::function<std::pair<int, int>(int x, int y, int w, int h)>& to) {
    const int w = g.box.right - g.box.left + 1, h = g.box.bottom - g.box.top + 1;
    MaskGrid out(BBOX(0, 0, (swaps ? h : w) - 1, (swaps ? w : h) - 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (g.get(x, y)) {
                auto [X, Y] = to(x, y, w, h);
                out.at(X, Y) = 1;
            }
    return out;
}

// A noise picture whose tight box is the whole grid (corners set).
MaskGrid tightNoise(int w, int h, std::uint32_t seed, std::int32_t x0 = 0, std::int32_t y0 = 0) {
    MaskGrid g = MaskGrid::noise(BBOX(y0, x0, x0 + w - 1, y0 + h - 1), 0.45, seed);
    g.at(x0, y0) = 1;
    g.at(x0 + w - 1, y0 + h - 1) = 1;
    return g;
}

MaskGrid atOrigin(MaskGrid g) {
    g.box = BBOX(0, 0, g.box.right - g.box.left, g.box.bottom - g.box.top);
    return g;
}

class PixMapTransformsTest : public MaskTest {};

TEST_F(PixMapTransformsTest, QuarterTurnsAndCanonicalFlipsPermuteExactly) {
    struct CASE {
        const char* name;
        void (PIX_MAP::*routine)();
        bool swaps;
        std::function<std::pair<int, int>(int, int, int, int)> to;
    };
    const CASE cases[] = {
        {"rotate 90", &PIX_MAP::__rotateBy90, true, [](int x, int y, int, int h) { return std::pair(h - 1 - y, x); }},
        {"rotate 180", &PIX_MAP::__rotateBy180, false,
         [](int x, int y, int w, int h) { return std::pair(w - 1 - x, h - 1 - y); }},
        {"rotate 270", &PIX_MAP::__rotateBy270, true, [](int x, int y, int w, int) { return std::pair(y, w - 1 - x); }},
        {"flip x", &PIX_MAP::__flipX, false, [](int x, int y, int, int h) { return std::pair(x, h - 1 - y); }},
        {"flip y", &PIX_MAP::__flipY, false, [](int x, int y, int w, int) { return std::pair(w - 1 - x, y); }},
        {"transpose", &PIX_MAP::__flipMinus45, true, [](int x, int y, int, int) { return std::pair(y, x); }},
        {"anti-transpose", &PIX_MAP::__flipPlus45, true,
         [](int x, int y, int w, int h) { return std::pair(h - 1 - y, w - 1 - x); }},
    };
    // Sizes across word boundaries, boxes away from the origin.
    const std::pair<int, int> sizes[] = {{1, 1}, {5, 3}, {33, 7}, {64, 40}, {70, 95}};
    std::uint32_t seed = 11;
    for (const CASE& c : cases) {
        for (auto [w, h] : sizes) {
            const MaskGrid g = tightNoise(w, h, ++seed, 37, -12);
            std::unique_ptr<PIX_MAP> mask(newMask(g));
            ((*mask).*c.routine)();
            ASSERT_NO_FAILURE() << c.name;
            mask->_setBBoxExact(FALSE);
            EXPECT_EQ(shapeOf(mask.get()), permuted(atOrigin(g), c.swaps, c.to)) << c.name << " " << w << "x" << h;
            EXPECT_TRUE(columnZeroClear(mask.get())) << c.name;
        }
    }
}

TEST_F(PixMapTransformsTest, FourQuarterTurnsAndTwoFlipsRestoreTheBits) {
    using ROUTINE = void (PIX_MAP::*)();
    const struct {
        ROUTINE routine;
        int times;
    } cases[] = {{&PIX_MAP::__rotateBy90, 4}, {&PIX_MAP::__rotateBy270, 4}, {&PIX_MAP::__rotateBy180, 2},
                 {&PIX_MAP::__flipX, 2},      {&PIX_MAP::__flipY, 2},      {&PIX_MAP::__flipMinus45, 2},
                 {&PIX_MAP::__flipPlus45, 2}};
    const MaskGrid g = tightNoise(45, 29, 7, 100, 200);
    for (const auto& c : cases) {
        std::unique_ptr<PIX_MAP> mask(newMask(g));
        for (int i = 0; i < c.times; ++i) ((*mask).*c.routine)();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(shapeOf(mask.get()), atOrigin(g));
    }
}

TEST_F(PixMapTransformsTest, ScaleCases) {
    // Halving a 2 x 2 mask whose top-left pixel alone is set: coverage 0.25
    // is written in the final flush.
    MaskGrid two(BBOX(0, 0, 1, 1));
    two.at(0, 0) = 1;
    std::unique_ptr<PIX_MAP> mask(newMask(two));
    // newMask keeps the tight box (one pixel): give it the 2 x 2 box.
    mask->_expandToInclude(BBOX(0, 0, 1, 1));
    mask->_setShapeBBox(BBOX(0, 0, 1, 1), TRUE);
    mask->___scale(0.5f, 0.5f);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(mask->viewPixelCount(), 1);
    EXPECT_EQ(shapeOf(mask.get()).text(), "#\n");

    // Factors are quantised to thousandths.
    const MaskGrid g = tightNoise(20, 12, 3);
    mask.reset(newMask(g));
    BIT_ROW_ARRAY* before = mask->viewRows();
    mask->___scale(1.0009f, 1.0f);
    EXPECT_EQ(mask->viewRows(), before);
    mask->___scale(1.0004f, 0.9999f);
    ASSERT_NO_FAILURE();
    EXPECT_NE(mask->viewRows(), before);

    // Doubling sets every pixel of each set pixel's 2 x 2 block and nothing
    // else.
    mask.reset(newMask(g));
    mask->___scale(2.0f, 2.0f);
    ASSERT_NO_FAILURE();
    MaskGrid doubled(BBOX(0, 0, 39, 23));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) doubled.at(x, y) = g.get(x / 2, y / 2);
    EXPECT_EQ(shapeOf(mask.get()), doubled);
    EXPECT_TRUE(columnZeroClear(mask.get()));

    // A full mask scaled by 0.3 stays full (ceil(w 0.3) x ceil(h 0.3)).
    MaskGrid full(BBOX(0, 0, 29, 19));
    for (auto& v : full.bits) v = 1;
    mask.reset(newMask(full));
    mask->___scale(0.3f, 0.3f);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(mask->viewPixelCount(), 9 * 6);

    mask->___scale(0.0005f, 1.0f);
    EXPECT_EQ(takeCode(), PIX_MAP_NEGATIVE_NUMBER);
}

TEST_F(PixMapTransformsTest, ShearCases) {
    struct CASE {
        const char* name;
        std::vector<std::string> in;
        bool in_x;
        float factor;
        std::vector<std::string> out;
    };
    const CASE cases[] = {
        {"x 0.0015 does nothing", {"####", "####", "####"}, true, 0.0015f, {"####", "####", "####"}},
        {"x 0.5: shifts 0, 1, 1", {"####", "####", "####"}, true, 0.5f, {"####..", ".####.", ".####."}},
        {"x -0.5: upper rows further right", {"#..#", "#..#", "#..#"}, true, -0.5f, {".#..#.", ".#..#.", "#..#.."}},
        {"y -0.5: left column down 1, right 0", {"##", "##"}, false, -0.5f, {".#", "##", "#."}},
        {"y 0.5", {"##", "##"}, false, 0.5f, {"#.", "##", ".#"}},
    };
    for (const CASE& c : cases) {
        std::unique_ptr<PIX_MAP> mask(newMask(MaskGrid::fromPicture(c.in, 3, 4)));
        if (c.in_x) mask->___shearInX(c.factor, FALSE);
        else mask->___shearInY(c.factor);
        ASSERT_NO_FAILURE() << c.name;
        // The result box is the width the shear makes room for.
        EXPECT_EQ(shapeOf(mask.get(), false).text(), atOrigin(MaskGrid::fromPicture(c.out, 0, 0)).text()) << c.name;
        EXPECT_TRUE(columnZeroClear(mask.get()));
    }

    // The anchored shear shears in x only when both factors are given.
    const MaskGrid g = tightNoise(17, 13, 5);
    std::unique_ptr<PIX_MAP> both(newMask(g)), x_only(newMask(g));
    both->__shear(0.3f, 0.2f, FLOAT_POINT(8, 6));
    x_only->___shearInX(0.3f, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shapeOf(both.get()), shapeOf(x_only.get()));
}

TEST_F(PixMapTransformsTest, RotationsChooseQuarterTurnsAndShears) {
    const MaskGrid g = tightNoise(23, 14, 9, 50, 60);
    auto run = [&](const std::function<void(PIX_MAP&)>& step) {
        std::unique_ptr<PIX_MAP> mask(newMask(g));
        step(*mask);
        EXPECT_NO_FAILURE();
        return shapeOf(mask.get());
    };
    EXPECT_EQ(run([](PIX_MAP& m) { m.__rotate(1.5712f); }), run([](PIX_MAP& m) { m.__rotateBy90(); }));
    EXPECT_EQ(run([](PIX_MAP& m) { m.__rotate(-1.5712f); }), run([](PIX_MAP& m) { m.__rotateBy270(); }));
    EXPECT_EQ(run([](PIX_MAP& m) { m.__rotate(3.1405f); }), run([](PIX_MAP& m) { m.__rotateBy180(); }));
    EXPECT_EQ(run([](PIX_MAP& m) { m.__rotate(-3.1405f); }), run([](PIX_MAP& m) { m.__rotateBy180(); }));
    EXPECT_EQ(run([](PIX_MAP& m) { m.__rotate(0.786f); }), run([](PIX_MAP& m) { m.__rotateBySmallAngle(0.786f); }));
    EXPECT_EQ(run([](PIX_MAP& m) { m.__rotate(2.0f); }), run([](PIX_MAP& m) {
                  m.__rotateBy90();
                  m.__rotateBySmallAngle(2.0f - 1.5707964f);
              }));

    // Three shears move whole rows and columns: no pixel is lost or made.
    for (float a : {0.3f, -0.7f, 1.0f, 2.5f, -2.9f}) {
        std::unique_ptr<PIX_MAP> mask(newMask(g));
        mask->__rotate(a);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(mask->viewPixelCount(), g.count()) << a;
        EXPECT_TRUE(columnZeroClear(mask.get()));
    }
}

TEST_F(PixMapTransformsTest, FlipsChooseTheNearestCanonicalFlip) {
    const MaskGrid g = tightNoise(19, 11, 21);
    auto run = [&](const std::function<void(PIX_MAP&)>& step) {
        std::unique_ptr<PIX_MAP> mask(newMask(g));
        step(*mask);
        EXPECT_NO_FAILURE();
        return shapeOf(mask.get());
    };
    EXPECT_EQ(run([](PIX_MAP& m) { m.__flip(0.0f); }), run([](PIX_MAP& m) { m.__flipX(); }));
    EXPECT_EQ(run([](PIX_MAP& m) { m.__flip(1.5707964f); }), run([](PIX_MAP& m) { m.__flipY(); }));
    EXPECT_EQ(run([](PIX_MAP& m) { m.__flip(0.7853982f); }), run([](PIX_MAP& m) { m.__flipMinus45(); }));
    EXPECT_EQ(run([](PIX_MAP& m) { m.__flip(-0.7853982f); }), run([](PIX_MAP& m) { m.__flipPlus45(); }));
    EXPECT_EQ(run([](PIX_MAP& m) { m.__flip(0.5f); }), run([](PIX_MAP& m) {
                  m.__flipMinus45();
                  m.__rotate(2.0f * (0.5f - 0.7853982f));
              }));
}

TEST_F(PixMapTransformsTest, PerspectiveMapsEveryPixelBack) {
    const MaskGrid g = tightNoise(21, 9, 31, 4, 6);
    const float identity_ish[3][3] = {{1.0005f, 0, 0.0004f}, {0, 0.9995f, 0}, {0, 0, 1}};
    std::unique_ptr<PIX_MAP> mask(newMask(g));
    BIT_ROW_ARRAY* before = mask->viewRows();
    LONG_POINT c(0, 0);
    mask->perspective(identity_ish, &c, &c, &c, &c, BBOX(0, 0, 10, 10));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(mask->viewRows(), before);
    EXPECT_EQ(mask->viewTransformObjectList(), nullptr);

    // A translation by (10, 5) moves every pixel by (10, 5).
    const float shift[3][3] = {{1, 0, 10}, {0, 1, 5}, {0, 0, 1}};
    mask->perspective(shift, nullptr, nullptr, nullptr, nullptr, BBOX());
    ASSERT_NO_FAILURE();
    MaskGrid moved(BBOX(g.box.top + 5, g.box.left + 10, g.box.right + 10, g.box.bottom + 5));
    for (std::int32_t y = g.box.top; y <= g.box.bottom; ++y)
        for (std::int32_t x = g.box.left; x <= g.box.right; ++x) moved.at(x + 10, y + 5) = g.get(x, y);
    EXPECT_EQ(gridOf(mask.get(), moved.box), moved);
    EXPECT_EQ(mask->viewPixelCount(), g.count());
    EXPECT_TRUE(columnZeroClear(mask.get()));
    // The matrix took the translation.
    EXPECT_FLOAT_EQ(mask->viewTransformMatrix()[0][2], 10.0f);

    // transform () maps by the shape's own matrix and leaves it as it was.
    std::unique_ptr<PIX_MAP> other(newMask(g));
    other->setMatrixFrozen(FALSE);
    other->composeTransformMatrix(shift);
    other->transform();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(gridOf(other.get(), moved.box), moved);
    EXPECT_FLOAT_EQ(other->viewTransformMatrix()[1][2], 5.0f);

    // A corner sent to infinity is refused before anything changes: the
    // bits, and the matrix that would have taken it.
    const float vanishing[3][3] = {{1, 0, 0}, {0, 1, 0}, {-0.1f, 0, 1}};
    std::unique_ptr<PIX_MAP> third(newMask(g));
    third->setMatrixFrozen(FALSE);
    third->perspective(vanishing, nullptr, nullptr, nullptr, nullptr, BBOX());
    EXPECT_EQ(takeCode(), PIX_MAP_NOT_PERSPECTIVE);
    EXPECT_EQ(gridOf(third.get(), g.box), g);
    EXPECT_TRUE(isIdentity3x3(third->viewTransformMatrix()));
}

// The slots: matrix composed unless frozen, bits changed unless the vertices
// are frozen, the anchored forms re-centred on the transformed box.
TEST_F(PixMapTransformsTest, SlotsComposeTransformAndRecentre) {
    MaskGrid block(BBOX(30, 20, 29, 33));
    for (auto& v : block.bits) v = 1;
    std::unique_ptr<PIX_MAP> mask(newMask(block));
    mask->rotate(1.5707964f, FLOAT_POINT(24.5f, 31.5f));
    ASSERT_NO_FAILURE();
    BBOX b;
    mask->viewBBox(b);
    // The rectangle (20, 30)-(29, 33) turned about its centre spans x 23..26
    // and y 27..36, but in single precision its corners land a hair below
    // (22.99998...) and its integer box is truncated: the 4 x 10 result starts
    // at (22, 26).
    EXPECT_EQ(b, BBOX(26, 22, 26, 36));
    EXPECT_EQ(mask->viewPixelCount(), 40);
    EXPECT_NEAR(mask->viewTransformMatrix()[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(mask->viewTransformMatrix()[1][0], 1.0f, 1e-6f);

    // Below the threshold nothing moves, but the anchored form composes.
    const MaskGrid g = tightNoise(13, 9, 41, 5, 5);
    mask.reset(newMask(g));
    mask->rotate(0.001f, FLOAT_POINT(10, 10));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(gridOf(mask.get(), g.box), g);
    EXPECT_NEAR(mask->viewTransformMatrix()[0][1], -0.001f, 1e-6f);

    // Frozen vertices: the matrix changes, the bits do not.
    mask.reset(newMask(g));
    mask->setVerticesFrozen(TRUE);
    mask->rotate(1.0f);
    mask->flip(0.3f);
    mask->scale(2.0f, 2.0f);
    mask->shear(0.5f, 0.0f);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(gridOf(mask.get(), g.box), g);
    EXPECT_NE(mask->viewTransformMatrix()[0][0], 1.0f);

    // A frozen matrix: the bits change, the matrix does not.
    mask.reset(newMask(g));
    mask->setMatrixFrozen(TRUE);
    mask->shear(0.5f, 0.0f);
    mask->flip(0.0f);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(mask->viewPixelCount(), g.count());
    EXPECT_NE(gridOf(mask.get(), mask->viewStoredBBox()), g);
    EXPECT_TRUE(isIdentity3x3(mask->viewTransformMatrix()));

    // The unanchored scale resamples without moving the top-left corner.
    mask.reset(newMask(block));
    mask->scale(0.5f, 2.0f);
    ASSERT_NO_FAILURE();
    mask->viewBBox(b);
    EXPECT_EQ(b, BBOX(b.top, b.left, b.left + 5, b.top + 8));
    EXPECT_EQ(mask->viewPixelCount(), 40);
}

// Scaling about a point puts each pixel where the matrix takes it: by an
// integer k about (ax, ay), pixel x covers ax + k (x - ax) to the next k - 1;
// by 1 / k, a mask of aligned k x k blocks shrinks back to one pixel a block
// (pixel x on floor(x / k) about the origin, as reduced pictures read it).
TEST_F(PixMapTransformsTest, AnchoredScaleLandsWhereTheMatrixPutsThePixels) {
    auto floorDiv = [](std::int32_t a, std::int32_t k) { return a >= 0 ? a / k : -((-a + k - 1) / k); };
    // Each pixel of g as a k x k block whose corner goes to at + k (x - at).
    auto blown = [&](const MaskGrid& g, std::int32_t k, LONG_POINT at) {
        const BBOX& b = g.box;
        MaskGrid out(BBOX(at.y + k * (b.top - at.y), at.x + k * (b.left - at.x), at.x + k * (b.right + 1 - at.x) - 1,
                          at.y + k * (b.bottom + 1 - at.y) - 1));
        for (std::int32_t y = out.box.top; y <= out.box.bottom; ++y)
            for (std::int32_t x = out.box.left; x <= out.box.right; ++x)
                out.at(x, y) = g.get(at.x + floorDiv(x - at.x, k), at.y + floorDiv(y - at.y, k));
        return out;
    };
    struct Case {
        std::int32_t x0, y0, k;
        LONG_POINT anchor;
        bool shrink;  // scale by 1 / k a mask of k x k blocks
    };
    const Case cases[] = {
        {8, 4, 2, LONG_POINT(0, 0), false},     {8, 4, 2, LONG_POINT(0, 0), true},
        {8, 4, 3, LONG_POINT(0, 0), false},     {5, 9, 4, LONG_POINT(-3, 2), true},
        {-13, -7, 2, LONG_POINT(0, 0), true},   {-13, -7, 2, LONG_POINT(0, 0), false},
        {8, 4, 4, LONG_POINT(0, 0), true},      {8, 4, 2, LONG_POINT(8, 4), false},
        {8, 4, 2, LONG_POINT(20, -3), false},   {11, 6, 2, LONG_POINT(21, 7), true},
    };
    for (const Case& c : cases) {
        const MaskGrid g = tightNoise(7, 5, 17, c.x0, c.y0);
        const MaskGrid big = blown(g, c.k, c.anchor);
        std::unique_ptr<PIX_MAP> mask(newMask(c.shrink ? big : g));
        const float f = c.shrink ? 1.0f / static_cast<float>(c.k) : static_cast<float>(c.k);
        mask->scale(f, f, c.anchor);
        ASSERT_NO_FAILURE();
        const MaskGrid& want = c.shrink ? g : big;
        const BBOX area(want.box.top - 6, want.box.left - 6, want.box.right + 6, want.box.bottom + 6);
        MaskGrid expected(area);
        for (std::int32_t y = area.top; y <= area.bottom; ++y)
            for (std::int32_t x = area.left; x <= area.right; ++x) expected.at(x, y) = want.get(x, y);
        EXPECT_EQ(gridOf(mask.get(), area).text(), expected.text())
            << "from (" << c.x0 << ", " << c.y0 << ") by " << (c.shrink ? "1/" : "") << c.k << " about ("
            << c.anchor.x << ", " << c.anchor.y << ")";
        EXPECT_EQ(mask->viewPixelCount(), want.count());
        EXPECT_TRUE(columnZeroClear(mask.get()));
    }

    // The reported case: columns 8 to 11 halved about the origin cover 4 and 5;
    // doubled, 16 to 23.
    MaskGrid solid(BBOX(0, 8, 11, 3));
    for (auto& v : solid.bits) v = 1;
    std::unique_ptr<PIX_MAP> bar(newMask(solid));
    bar->scale(0.5f, 0.5f, LONG_POINT(0, 0));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(bar->viewStoredBBox(), BBOX(0, 4, 5, 1));
    bar.reset(newMask(solid));
    bar->scale(2.0f, 2.0f, LONG_POINT(0, 0));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(bar->viewStoredBBox(), BBOX(0, 16, 23, 7));
}

// A mirror image about a line through a point puts each pixel (x, y) on the
// pixel its coordinates are reflected to, as the flip matrix and the vector
// shapes' boxes take them: columns 8 to 11 mirrored in x = 0 land on -11 to
// -8. Lines through anchors on either side of the origin, whole and half
// pixels, along the axes and the diagonals (whose anchors keep the image on
// whole pixels).
TEST_F(PixMapTransformsTest, AnchoredFlipsPutEachPixelOnItsMirrorImage) {
    struct Line {
        float angle;
        int c, s;  // the reflection [[c, s], [s, -c]]
    };
    const Line lines[] = {{0.0f, 1, 0},         {1.5707964f, -1, 0}, {3.1415927f, 1, 0}, {-1.5707964f, -1, 0},
                          {0.7853982f, 0, 1},   {-0.7853982f, 0, -1}, {2.3561945f, 0, -1}, {4.712389f, -1, 0}};
    const FLOAT_POINT anchors[] = {FLOAT_POINT(0, 0),       FLOAT_POINT(10, 7),    FLOAT_POINT(-6, -9),
                                   FLOAT_POINT(0.5f, 0.5f), FLOAT_POINT(-3.5f, 2.5f), FLOAT_POINT(9.5f, -20.5f),
                                   FLOAT_POINT(0.5f, 0),    FLOAT_POINT(-7, 3.5f)};
    struct Place {
        std::int32_t x0, y0, w, h;
    };
    const Place places[] = {{8, 3, 4, 5}, {-13, -7, 9, 6}, {-4, 2, 11, 7}, {30, -40, 37, 3}};
    std::uint32_t seed = 5;
    for (const Line& line : lines)
        for (const FLOAT_POINT& at : anchors) {
            const double dx = at.x - at.y;
            if (line.s != 0 && dx != std::floor(dx)) continue;  // the diagonal image falls between pixels
            for (const Place& p : places) {
                const MaskGrid g = tightNoise(p.w, p.h, ++seed, p.x0, p.y0);
                auto image = [&](std::int32_t x, std::int32_t y) {
                    const double u = x - double{at.x}, v = y - double{at.y};
                    return std::pair(static_cast<std::int32_t>(std::lround(at.x + line.c * u + line.s * v)),
                                     static_cast<std::int32_t>(std::lround(at.y + line.s * u - line.c * v)));
                };
                BBOX area;
                for (std::int32_t y = g.box.top; y <= g.box.bottom; ++y)
                    for (std::int32_t x = g.box.left; x <= g.box.right; ++x) {
                        auto [X, Y] = image(x, y);
                        area.expandToInclude(BBOX(Y, X, X, Y));
                    }
                area = BBOX(area.top - 3, area.left - 3, area.right + 3, area.bottom + 3);
                MaskGrid expected(area);
                for (std::int32_t y = g.box.top; y <= g.box.bottom; ++y)
                    for (std::int32_t x = g.box.left; x <= g.box.right; ++x)
                        if (g.get(x, y)) {
                            auto [X, Y] = image(x, y);
                            expected.at(X, Y) = 1;
                        }
                std::unique_ptr<PIX_MAP> mask(newMask(g));
                mask->flip(line.angle, at);
                ASSERT_NO_FAILURE();
                EXPECT_EQ(gridOf(mask.get(), area).text(), expected.text())
                    << "flip " << line.angle << " about (" << at.x << ", " << at.y << ") of the box from (" << p.x0
                    << ", " << p.y0 << ")";
                EXPECT_EQ(mask->viewPixelCount(), g.count());
                EXPECT_TRUE(columnZeroClear(mask.get()));
            }
        }

    // Off the axes the mirror is an exact flip and a three-shear rotation,
    // which moves each pixel by up to a pixel or so: every result pixel lies
    // within two of some pixel's image, and every image within two of a
    // result pixel.
    const MaskGrid g = tightNoise(23, 17, 77, -30, 12);
    for (const float angle : {0.5f, 2.0f, -1.2f})
        for (const FLOAT_POINT& at : {FLOAT_POINT(-7, 3), FLOAT_POINT(12.5f, -5)}) {
            std::unique_ptr<PIX_MAP> mask(newMask(g));
            mask->flip(angle, at);
            ASSERT_NO_FAILURE();
            const auto& m = mask->viewTransformMatrix();  // the reflection, composed on the identity
            MaskGrid images(BBOX(-200, -200, 200, 200));
            for (std::int32_t y = g.box.top; y <= g.box.bottom; ++y)
                for (std::int32_t x = g.box.left; x <= g.box.right; ++x)
                    if (g.get(x, y))
                        images.at(static_cast<std::int32_t>(std::lround(m[0][0] * x + m[0][1] * y + m[0][2])),
                                  static_cast<std::int32_t>(std::lround(m[1][0] * x + m[1][1] * y + m[1][2]))) = 1;
            const MaskGrid got = gridOf(mask.get(), images.box);
            EXPECT_EQ(got.count(), g.count());
            auto near = [](const MaskGrid& in, std::int32_t x, std::int32_t y) {
                for (std::int32_t v = -2; v <= 2; ++v)
                    for (std::int32_t u = -2; u <= 2; ++u)
                        if (in.get(x + u, y + v)) return true;
                return false;
            };
            std::int32_t strays = 0;
            for (std::int32_t y = -190; y <= 190; ++y)
                for (std::int32_t x = -190; x <= 190; ++x)
                    if ((got.get(x, y) && !near(images, x, y)) || (images.get(x, y) && !near(got, x, y))) ++strays;
            EXPECT_EQ(strays, 0) << "flip " << angle << " about (" << at.x << ", " << at.y << ")";
        }

    // The reported case, and the same bar mirrored back.
    MaskGrid solid(BBOX(0, 8, 11, 3));
    for (auto& v : solid.bits) v = 1;
    std::unique_ptr<PIX_MAP> bar(newMask(solid));
    bar->flip(1.5707964f, LONG_POINT(0, 0));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(bar->viewStoredBBox(), BBOX(0, -11, -8, 3));
    bar->flip(1.5707964f, LONG_POINT(0, 0));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(bar->viewStoredBBox(), BBOX(0, 8, 11, 3));
}

}  // namespace

// ----- Bilinear warps

namespace {

MaskGrid transposed(const MaskGrid& g) {
    MaskGrid t(BBOX(g.box.left, g.box.top, g.box.bottom, g.box.right));
    for (std::int32_t y = g.box.top; y <= g.box.bottom; ++y)
        for (std::int32_t x = g.box.left; x <= g.box.right; ++x) t.at(y, x) = g.get(x, y);
    return t;
}

MaskGrid filled(const BBOX& box) {
    MaskGrid g(box);
    for (auto& v : g.bits) v = 1;
    return g;
}

}  // namespace

TEST_F(PixMapTransformsTest, BilinearNarrowsRowsTowardTheShorterEdge) {
    // Dragging the bottom corners of a full 10 x 10 mask inward: the height
    // already fits, so each row is scaled to the span between the slanted
    // sides; the last partly covered pixel of a row is kept.
    std::unique_ptr<PIX_MAP> mask(newMask(filled(BBOX(0, 0, 9, 9))));
    mask->bilinear(LONG_POINT(0, 0), LONG_POINT(9, 0), LONG_POINT(2, 9), LONG_POINT(7, 9));
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(columnZeroClear(mask.get()));
    EXPECT_EQ(gridOf(mask.get(), BBOX(0, 0, 11, 9)).text(),
              "##########..\n"
              "##########..\n"
              "##########..\n"
              ".#########..\n"
              ".#########..\n"
              ".#########..\n"
              ".#########..\n"
              "..#######...\n"
              "..#######...\n"
              "..#######...\n");

    // Both pairs of opposite sides unequal: refused, nothing changes.
    const MaskGrid g = tightNoise(10, 10, 7);
    mask.reset(newMask(g));
    BIT_ROW_ARRAY* before = mask->viewRows();
    mask->bilinear(LONG_POINT(0, 0), LONG_POINT(9, 0), LONG_POINT(2, 8), LONG_POINT(7, 9));
    EXPECT_EQ(takeCode(), PIX_MAP_NOT_PERSPECTIVE);
    EXPECT_EQ(mask->viewRows(), before);
    EXPECT_EQ(gridOf(mask.get(), g.box), g);
}

TEST_F(PixMapTransformsTest, BilinearByColumnsMirrorsTheRowWarp) {
    // Slanting the top and bottom sides warps the columns exactly as the
    // transposed quadrilateral warps the rows of the transposed mask.
    const MaskGrid g = tightNoise(10, 10, 11);
    std::unique_ptr<PIX_MAP> rows(newMask(g)), columns(newMask(transposed(g)));
    rows->bilinear(LONG_POINT(0, 0), LONG_POINT(9, 0), LONG_POINT(2, 9), LONG_POINT(7, 9));
    columns->bilinear(LONG_POINT(0, 0), LONG_POINT(9, 2), LONG_POINT(0, 9), LONG_POINT(9, 7));
    ASSERT_NO_FAILURE();
    const BBOX area(0, 0, 12, 12);
    EXPECT_GT(rows->viewPixelCount(), 30);
    EXPECT_EQ(gridOf(columns.get(), area), transposed(gridOf(rows.get(), area)));
    EXPECT_TRUE(columnZeroClear(columns.get()));

    // A side that needs a different height first scales the mask uniformly.
    std::unique_ptr<PIX_MAP> tall(newMask(filled(BBOX(0, 0, 9, 4))));
    tall->bilinear(LONG_POINT(0, 0), LONG_POINT(9, 0), LONG_POINT(2, 9), LONG_POINT(7, 9));
    ASSERT_NO_FAILURE();
    std::unique_ptr<PIX_MAP> square(newMask(filled(BBOX(0, 0, 9, 9))));
    square->bilinear(LONG_POINT(0, 0), LONG_POINT(9, 0), LONG_POINT(2, 9), LONG_POINT(7, 9));
    EXPECT_EQ(gridOf(tall.get(), area), gridOf(square.get(), area));

    // Sides that span other rows than the mask: rows outside a side are left
    // clear and nothing is written beyond the new rows.
    std::unique_ptr<PIX_MAP> skew(newMask(filled(BBOX(0, 0, 9, 9))));
    skew->bilinear(LONG_POINT(0, 0), LONG_POINT(40, 3), LONG_POINT(-30, 9), LONG_POINT(7, 12));
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(columnZeroClear(skew.get()));
}

TEST_F(PixMapTransformsTest, BilinearWithEqualOppositeSidesScalesAsABox) {
    // The same as the anchored scale by (width / 10, height / 10) of a twin,
    // about p1 when p1 is the top-left of bbox, otherwise about p4; a slant
    // between equal sides is not applied.
    struct Case {
        LONG_POINT p1, p2, p3, p4, anchor;
    };
    const Case cases[] = {
        {LONG_POINT(0, 0), LONG_POINT(19, 0), LONG_POINT(0, 4), LONG_POINT(19, 4), LONG_POINT(0, 0)},
        {LONG_POINT(0, 0), LONG_POINT(19, 0), LONG_POINT(3, 4), LONG_POINT(22, 4), LONG_POINT(0, 0)},
        {LONG_POINT(-10, 5), LONG_POINT(9, 5), LONG_POINT(-10, 9), LONG_POINT(9, 9), LONG_POINT(9, 9)},
        {LONG_POINT(30, 40), LONG_POINT(34, 40), LONG_POINT(30, 69), LONG_POINT(34, 69), LONG_POINT(34, 69)},
    };
    const MaskGrid g = tightNoise(10, 10, 5);
    const BBOX area(-40, -40, 80, 80);
    for (const Case& c : cases) {
        std::unique_ptr<PIX_MAP> mask(newMask(g)), twin(newMask(g));
        mask->bilinear(c.p1, c.p2, c.p3, c.p4);
        twin->scale(static_cast<float>(c.p2.x - c.p1.x + 1) / 10.0f, static_cast<float>(c.p3.y - c.p1.y + 1) / 10.0f,
                    c.anchor);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(gridOf(mask.get(), area), gridOf(twin.get(), area)) << c.p1.x << "," << c.p1.y;
    }
    // A width that quantises to nothing is refused.
    std::unique_ptr<PIX_MAP> wide(newMask(filled(BBOX(0, 0, 1999, 1))));
    wide->bilinear(LONG_POINT(0, 0), LONG_POINT(0, 0), LONG_POINT(0, 1), LONG_POINT(0, 1));
    EXPECT_EQ(takeCode(), PIX_MAP_NEGATIVE_NUMBER);
    EXPECT_EQ(wide->viewPixelCount(), 2000 * 2);
}
