// The bit-level transforms of the mask shape: exact permutations checked
// against a reference typed again pixel by pixel, the scale and shear cases
// whose results are known, rotations composed of them, and perspective.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/matrix3x3.h"
#include "mask_test.h"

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

    // A corner sent to infinity is refused before anything changes.
    const float vanishing[3][3] = {{1, 0, 0}, {0, 1, 0}, {-0.1f, 0, 1}};
    std::unique_ptr<PIX_MAP> third(newMask(g));
    third->perspective(vanishing, nullptr, nullptr, nullptr, nullptr, BBOX());
    EXPECT_EQ(takeCode(), PIX_MAP_NOT_PERSPECTIVE);
    EXPECT_EQ(gridOf(third.get(), g.box), g);
}

}  // namespace
