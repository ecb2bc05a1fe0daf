// Outline fitting: the points constructor of the set calculator fits one
// loop of quadratic curves (held as cubic elements) to a closed chain.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "support/engine_test.h"

namespace {

class ShapeSetCalFitTest : public EngineTest {
protected:
    // The outline of a side x side square one unit apart, from (0, 0) along
    // the x axis first.
    static std::vector<FLOAT_POINT> squareChain(int side) {
        std::vector<FLOAT_POINT> p;
        for (int k = 0; k < side; ++k) p.emplace_back(float(k), 0.0f);
        for (int k = 0; k < side; ++k) p.emplace_back(float(side), float(k));
        for (int k = 0; k < side; ++k) p.emplace_back(float(side - k), float(side));
        for (int k = 0; k < side; ++k) p.emplace_back(0.0f, float(side - k));
        return p;
    }
    // A wobbly closed curve sampled densely.
    static std::vector<FLOAT_POINT> blobChain(int n, float radius) {
        std::vector<FLOAT_POINT> p;
        for (int k = 0; k < n; ++k) {
            const double a = 6.283185307179586 * k / n;
            const double r = radius * (1 + 0.25 * std::sin(3 * a));
            p.emplace_back(float(50 + r * std::cos(a)), float(40 + r * std::sin(a)));
        }
        return p;
    }
    static std::unique_ptr<SHAPE_SET_CAL> fit(const std::vector<FLOAT_POINT>& p, float epsilon) {
        return std::make_unique<SHAPE_SET_CAL>(p.data(), static_cast<std::int32_t>(p.size()), epsilon);
    }
    struct CUBIC {
        FLOAT_POINT c[4];
    };
    // The control points of the only loop's elements (none without a loop).
    static std::vector<CUBIC> cubics(SHAPE_SET_CAL& set) {
        std::vector<CUBIC> out;
        if (!set.viewLoops() || set.viewLoops()->viewNumLoops() != 1) return out;
        LOOP* loop = set.viewLoops()->viewLoopAt(0);
        for (std::int32_t i = 0; i < loop->viewNumOfElmts(); ++i) {
            CUBIC k;
            loop->viewElmtAt(i)->viewControlPts(k.c);
            out.push_back(k);
        }
        return out;
    }
    static bool same(const FLOAT_POINT& a, float x, float y) { return a.x == x && a.y == y; }
    static bool near(const FLOAT_POINT& a, float x, float y) {
        return std::fabs(a.x - x) < 1e-5f && std::fabs(a.y - y) < 1e-5f;
    }
    static float dist(const FLOAT_POINT& a, const FLOAT_POINT& b) { return std::hypot(a.x - b.x, a.y - b.y); }
};

// The 20 x 20 square with epsilon 2: the first element from (0, 0) to (7, 0)
// bent through (3.5, 0); the next starts at (10, 0), the first point more
// than 2 beyond (7, 0); nine elements, the last closing from (0, 3) to
// (0, 0) ((0, 2) and (0, 1) are within 2 of the start and dropped). Every
// element starts at the first chain point farther than epsilon from the
// previous end.
TEST_F(ShapeSetCalFitTest, TheSquareExample) {
    const std::vector<FLOAT_POINT> chain = squareChain(20);
    auto set = fit(chain, 2.0f);
    ASSERT_NO_FAILURE();
    const std::vector<CUBIC> e = cubics(*set);
    ASSERT_EQ(e.size(), 9u);
    EXPECT_TRUE(same(e[0].c[0], 0, 0));
    EXPECT_TRUE(near(e[0].c[1], 3.5f * 0.6666667f, 0));
    EXPECT_TRUE(near(e[0].c[2], 7 - 3.5f * 0.6666667f, 0));
    EXPECT_TRUE(same(e[0].c[3], 7, 0));
    EXPECT_TRUE(same(e[1].c[0], 10, 0));
    EXPECT_TRUE(same(e[8].c[0], 0, 3));
    EXPECT_TRUE(near(e[8].c[1], 0, 2));
    EXPECT_TRUE(near(e[8].c[2], 0, 1));
    EXPECT_TRUE(same(e[8].c[3], 0, 0));
    for (std::size_t i = 0; i + 2 < e.size(); ++i) {
        const FLOAT_POINT end = e[i].c[3];
        std::size_t at = 0;
        while (!same(chain[at], end.x, end.y)) ++at;
        while (dist(chain[at], end) <= 2.0f) ++at;
        EXPECT_TRUE(same(e[i + 1].c[0], chain[at].x, chain[at].y)) << "element " << i + 1;
    }
    EXPECT_TRUE(same(e[8].c[0], e[7].c[3].x, e[7].c[3].y));
    LOOP* loop = set->viewLoops()->viewLoopAt(0);
    EXPECT_EQ(loop->viewKind(), LOOP_KIND_CURVE);
    EXPECT_EQ(loop->viewOwner(), set.get());
    // Count and kind are left for _recount; the box is the loop's.
    EXPECT_EQ(set->viewElmtCount(), 0);
    EXPECT_EQ(set->viewKind(), 0);
    const FLOAT_BBOX& box = set->viewCachedBBox();
    EXPECT_FLOAT_EQ(box.left, 0);
    EXPECT_FLOAT_EQ(box.top, 0);
    EXPECT_GT(box.right, 19);
    EXPECT_GT(box.bottom, 19);
}

// A first fit of three elements or fewer is made again with a smaller
// tolerance, down by 1 from 2 up and by 0.618 below, until a fit holds more
// than three: on an 8 x 8 square the fits from 7 down to 3 hold three or
// fewer, so all of them are the fit at 2 (four elements), which the fit at 1
// is not. A chain too small for more keeps its last fit (made at 0.382).
TEST_F(ShapeSetCalFitTest, FewElementsFitAgainWithLessTolerance) {
    const std::vector<FLOAT_POINT> chain = squareChain(8);
    auto sameFit = [](const std::vector<CUBIC>& x, const std::vector<CUBIC>& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            for (int k = 0; k < 4; ++k)
                if (!same(x[i].c[k], y[i].c[k].x, y[i].c[k].y)) return false;
        return true;
    };
    auto at2 = fit(chain, 2.0f);
    ASSERT_NO_FAILURE();
    const std::vector<CUBIC> two = cubics(*at2);
    ASSERT_EQ(two.size(), 4u);
    for (float e : {7.0f, 6.0f, 5.0f, 4.0f, 3.0f}) {
        auto loose = fit(chain, e);
        EXPECT_TRUE(sameFit(cubics(*loose), two)) << e;
    }
    auto at1 = fit(chain, 1.0f);
    EXPECT_FALSE(sameFit(cubics(*at1), two));

    const std::vector<FLOAT_POINT> five = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {-1, 2}};
    auto few = fit(five, 3.0f);
    ASSERT_NO_FAILURE();
    const std::vector<CUBIC> kept = cubics(*few);
    ASSERT_FALSE(kept.empty());
    EXPECT_LE(kept.size(), 3u);
    EXPECT_TRUE(same(kept.back().c[3], 0, 0));
}

// Chains that cannot make a loop give an empty list and no error: fewer
// than four points, one point repeated, a
// tolerance that is not a number. A huge tolerance counts down to one that
// fits.
TEST_F(ShapeSetCalFitTest, ShortChainsAndOddTolerances) {
    const std::vector<FLOAT_POINT> three = {{0, 0}, {40, 0}, {20, 30}};
    const std::vector<FLOAT_POINT> huddle(6, FLOAT_POINT(5, 5));
    const struct {
        const char* name;
        std::vector<FLOAT_POINT> chain;
        float epsilon;
    } cases[] = {
        {"three points", three, 2.0f},
        {"three points, no tolerance", three, 0.0f},
        {"a huddle", huddle, 2.0f},
        {"not a number", squareChain(20), std::numeric_limits<float>::quiet_NaN()},
        {"no points", {}, 2.0f},
    };
    for (const auto& c : cases) {
        auto set = fit(c.chain, c.epsilon);
        ASSERT_NO_FAILURE() << c.name;
        ASSERT_NE(set->viewLoops(), nullptr) << c.name;
        EXPECT_EQ(set->viewLoops()->viewNumLoops(), 0) << c.name;
        EXPECT_TRUE(set->viewCachedBBox().isEmpty()) << c.name;
    }
    for (float huge : {1.0e30f, std::numeric_limits<float>::infinity(), 3000.25f}) {
        auto set = fit(blobChain(400, 30), huge);
        ASSERT_NO_FAILURE() << huge;
        EXPECT_GT(cubics(*set).size(), 3u) << huge;
    }
}

// A point that is not a finite number is refused; the calculator is left
// without a list.
TEST_F(ShapeSetCalFitTest, NonFinitePointsAreRefused) {
    std::vector<FLOAT_POINT> chain = squareChain(10);
    chain[17].y = std::numeric_limits<float>::infinity();
    auto set = fit(chain, 1.0f);
    EXPECT_EQ(takeCode(), SHAPE_NOT_FINITE);
    EXPECT_EQ(set->viewLoops(), nullptr);
    EXPECT_TRUE(set->viewCachedBBox().isEmpty());
}

// A dense smooth chain fits within a few tolerances everywhere: every
// chain point lies near the fitted outline.
TEST_F(ShapeSetCalFitTest, TheFitFollowsTheChain) {
    const std::vector<FLOAT_POINT> chain = blobChain(720, 60);
    auto set = fit(chain, 1.5f);
    ASSERT_NO_FAILURE();
    const std::vector<CUBIC> e = cubics(*set);
    ASSERT_GT(e.size(), 20u);
    std::vector<FLOAT_POINT> outline;
    for (const CUBIC& k : e)
        for (int s = 0; s <= 16; ++s) {
            const float t = s / 16.0f, u = 1 - t;
            const float x = u * u * u * k.c[0].x + 3 * u * u * t * k.c[1].x + 3 * u * t * t * k.c[2].x + t * t * t * k.c[3].x;
            const float y = u * u * u * k.c[0].y + 3 * u * u * t * k.c[1].y + 3 * u * t * t * k.c[2].y + t * t * t * k.c[3].y;
            outline.emplace_back(x, y);
        }
    float worst = 0;
    for (const FLOAT_POINT& p : chain) {
        float best = 1e30f;
        for (const FLOAT_POINT& q : outline) best = std::min(best, dist(p, q));
        worst = std::max(worst, best);
    }
    EXPECT_LT(worst, 3 * 1.5f);
}


// Random closed chains (random walks of 0 to 80 points, repeated points
// among them) at random tolerances, zero and negative ones too: each fit is
// one closed loop or none, every element runs between points of the chain,
// the last back to the first point.
TEST_F(ShapeSetCalFitTest, RandomChainsFitClosedLoopsOfTheirPoints) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 300; ++round) {
        std::uniform_int_distribution<int> count(0, 80), step(-3, 3);
        const int n = count(rng);
        std::vector<FLOAT_POINT> chain;
        float x = 0, y = 0;
        for (int k = 0; k < n; ++k) {
            chain.emplace_back(x, y);
            x += static_cast<float>(step(rng));
            y += static_cast<float>(step(rng));
        }
        const float epsilon = std::uniform_real_distribution<float>(-1.0f, 6.0f)(rng);
        auto set = fit(chain, epsilon);
        ASSERT_NO_FAILURE() << round;
        ASSERT_NE(set->viewLoops(), nullptr) << round;
        ASSERT_LE(set->viewLoops()->viewNumLoops(), 1) << round;
        const std::vector<CUBIC> e = cubics(*set);
        if (e.empty()) continue;
        ASSERT_GE(e.size(), 2u) << round << ": an element and the closing one at least";
        auto onChain = [&](const FLOAT_POINT& p) {
            for (const FLOAT_POINT& q : chain)
                if (q.x == p.x && q.y == p.y) return true;
            return false;
        };
        for (std::size_t i = 0; i < e.size(); ++i) {
            EXPECT_TRUE(onChain(e[i].c[0]) && onChain(e[i].c[3])) << round << " element " << i;
        }
        EXPECT_TRUE(same(e.back().c[3], chain[0].x, chain[0].y)) << round;
        EXPECT_TRUE(same(e.back().c[0], e[e.size() - 2].c[3].x, e[e.size() - 2].c[3].y)) << round;
    }
}

}  // namespace
