// Border bands of loop sets against the Chebyshev reference of
// offset_reference.h, bands as operands of the booleans against the
// reference raster, and the inversion of a set within the picture box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "support/loop_raster.h"
#include "support/offset_reference.h"
#include "support/engine_test.h"
#include "support/test_shape.h"

namespace {

using namespace loop_raster;

class ShapeSetCalBorderTest : public ShapeTest {
protected:
    static std::unique_ptr<SHAPE_SET_CAL> cal(const Set& set) { return std::unique_ptr<SHAPE_SET_CAL>(calculatorOf(set)); }
    static Ring rect(double l, double t, double r, double b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }
    static Ring reversed(Ring r) {
        std::reverse(r.begin(), r.end());
        return r;
    }
    static bool sameSets(const Set& x, const Set& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (x[i].size() != y[i].size()) return false;
            for (std::size_t k = 0; k < x[i].size(); ++k)
                if (x[i][k].x != y[i][k].x || x[i][k].y != y[i][k].y) return false;
        }
        return true;
    }
    // The same ring from any starting vertex.
    static bool sameRing(const Ring& x, const Ring& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t s = 0; s < y.size(); ++s) {
            bool all = true;
            for (std::size_t k = 0; k < x.size() && all; ++k)
                all = x[k].x == y[(k + s) % y.size()].x && x[k].y == y[(k + s) % y.size()].y;
            if (all) return true;
        }
        return false;
    }
    // The ring without the vertices that lie on the line through their
    // neighbours (offset outlines keep the points where their pieces meet).
    static Ring corners(const Ring& r) {
        Ring out;
        for (std::size_t i = 0, n = r.size(); i < n; ++i) {
            const P& a = r[(i + n - 1) % n];
            const P& b = r[i];
            const P& c = r[(i + 1) % n];
            if ((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) != 0) out.push_back(b);
        }
        return out;
    }
    // The loops of a shape's set, as rings.
    static Set ringsOf(GEOM_COMP* shape) {
        SHAPE_SET_CAL set(shape);
        return setOf(&set);
    }
    static Set bandOf(const Set& set, float inner, float outer, Boolean* degenerate) {
        auto c = cal(set);
        SHAPE_SET_CAL* band = nullptr;
        *degenerate = c->viewBorderShapeSetCal(&band, inner, outer);
        std::unique_ptr<SHAPE_SET_CAL> owned(band);
        return setOf(band);
    }
};

// A frame with a notch, a ring, a ring with an island, two squares apart,
// an L, a thin ring and an island in a narrow hole: outer loops grown and
// shrunk, holes shrunk and grown, notches and holes that close, outlines
// that vanish, walls that vanish and gaps that close, at unequal and equal
// widths.
TEST_F(ShapeSetCalBorderTest, BandsMatchTheChebyshevReference) {
    const Ring notched = {{0, 0}, {10, 0}, {10, 8}, {18, 8}, {18, 0}, {40, 0}, {40, 24}, {0, 24}};
    const struct {
        const char* name;
        Set set;
    } sets[] = {
        {"square", {rect(0, 0, 30, 30)}},
        {"notched", {notched}},
        {"ring", {rect(0, 0, 40, 40), rect(12, 12, 28, 28)}},
        {"ring with an island", {rect(0, 0, 60, 60), rect(10, 10, 50, 50), rect(24, 24, 36, 36)}},
        {"apart", {rect(0, 0, 12, 12), rect(30, 4, 44, 20)}},
        {"L", {{{0, 0}, {30, 0}, {30, 10}, {12, 10}, {12, 36}, {0, 36}}}},
        // Offsets of one level pass those of the next: a wall of 2, a gap of
        // 1 round an island.
        {"thin ring", {rect(10, -14, 38, 14), reversed(rect(12, -12, 36, 12))}},
        {"island in a narrow hole", {rect(8, -16, 40, 16), reversed(rect(11, -13, 37, 13)), rect(12, -12, 36, 12)}},
    };
    const struct {
        float inner, outer;
    } widths[] = {{2, 5}, {-3, 2}, {-2, 0}, {0, 3}, {3, 3}, {-4, -4}, {-7, -1}};
    for (const auto& s : sets)
        for (const auto& w : widths) {
            const std::string label = std::string(s.name) + " " + std::to_string(w.inner) + " " + std::to_string(w.outer);
            Boolean degenerate = TRUE;
            const Set band = bandOf(s.set, w.inner, w.outer, &degenerate);
            ASSERT_NO_FAILURE() << label;
            const offset_reference::Verdict v = offset_reference::checkBand(s.set, w.inner, w.outer, band);
            EXPECT_TRUE(v.ok) << label << ": " << v.why;
            EXPECT_GT(v.checked, 100) << label;
        }
}

// The band is worked out on copies: the calculator keeps its loops as they
// were, orientation and order included.
TEST_F(ShapeSetCalBorderTest, TheSetIsLeftAsItWas) {
    const Set set = {reversed(rect(12, 12, 28, 28)), reversed(rect(0, 0, 40, 40))};
    auto c = cal(set);
    const Set before = setOf(c.get());
    SHAPE_SET_CAL* band = nullptr;
    EXPECT_FALSE(c->viewBorderShapeSetCal(&band, 1.0f, 4.0f));
    std::unique_ptr<SHAPE_SET_CAL> owned(band);
    ASSERT_NO_FAILURE();
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(sameSets(setOf(c.get()), before));
    // Four loops: the outline grown by 4 less the outline grown by 1, and
    // the hole shrunk by 1 less the hole shrunk by 4; outer loops positive
    // and listed first, holes negative.
    const Set got = setOf(band);
    ASSERT_EQ(got.size(), 4u);
    const Set want = {rect(-4, -4, 44, 44), rect(13, 13, 27, 27), reversed(rect(-1, -1, 41, 41)),
                      reversed(rect(16, 16, 24, 24))};
    for (const Ring& w : want) {
        std::size_t found = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (sameRing(corners(got[i]), w)) found = i + 1;
        ASSERT_NE(found, 0u) << w[0].x;
        EXPECT_EQ(found <= 2, signedArea(w) > 0) << w[0].x;
    }
    EXPECT_EQ(band->viewElmtCount(), band->viewLoops()->viewTotalVertexCount());
    EXPECT_EQ(band->viewKind(), LOOP_KIND_POLYGON);
    const FLOAT_BBOX& box = band->viewCachedBBox();
    EXPECT_EQ(box, FLOAT_BBOX(-4, -4, 44, 44));
}

// Widths in the wrong order make nothing and leave the loops; widths 0 and
// 0 hand the normalised loops over and leave the calculator without a list.
TEST_F(ShapeSetCalBorderTest, InconsistentAndZeroWidths) {
    const Set set = {reversed(rect(0, 0, 40, 40)), rect(10, 10, 30, 30)};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& w : {std::pair<float, float>{5, 2}, {nan, 2}, {0, nan}}) {
        auto c = cal(set);
        SHAPE_SET_CAL* band = c.get();  // to be nulled
        EXPECT_TRUE(c->viewBorderShapeSetCal(&band, w.first, w.second));
        EXPECT_NO_FAILURE();
        EXPECT_EQ(band, nullptr);
        EXPECT_TRUE(sameSets(setOf(c.get()), floated(set)));
    }

    auto c = cal(set);
    LOOP_LIST* loops = c->viewLoops();
    SHAPE_SET_CAL* band = nullptr;
    EXPECT_FALSE(c->viewBorderShapeSetCal(&band, 0.0f, 0.0f));
    std::unique_ptr<SHAPE_SET_CAL> owned(band);
    ASSERT_NO_FAILURE();
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(c->viewLoops(), nullptr);
    EXPECT_EQ(band->viewLoops(), loops);
    const Set got = setOf(band);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(sameRing(got[0], reversed(set[0])));
    EXPECT_TRUE(sameRing(got[1], reversed(set[1])));
    EXPECT_GT(signedArea(got[0]), 0);
    EXPECT_LT(signedArea(got[1]), 0);
    EXPECT_EQ(band->viewLoops()->viewLoopAt(0)->viewOwner(), band);

    // A calculator without loops has no band, and that is no degenerate one.
    SHAPE_SET_CAL empty;
    EXPECT_FALSE(empty.viewBorderShapeSetCal(&band, 1.0f, 2.0f));
    EXPECT_EQ(band, nullptr);
    EXPECT_NO_FAILURE();
}

// A loop whose offset gives nothing makes the band degenerate while the
// other loops still make theirs; equal widths on one loop give only its
// offset.
TEST_F(ShapeSetCalBorderTest, AVanishingOffsetMakesTheBandDegenerate) {
    const Set set = {rect(0, 0, 40, 40), rect(60, 0, 64, 4)};
    Boolean degenerate = FALSE;
    const Set band = bandOf(set, -3.0f, 2.0f, &degenerate);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(degenerate);
    const offset_reference::Verdict v = offset_reference::checkBand(set, -3.0, 2.0, band);
    EXPECT_TRUE(v.ok) << v.why;
    // The big square's two offsets and the small one's outer offset.
    EXPECT_EQ(band.size(), 3u);

    const Set single = bandOf({rect(0, 0, 40, 40)}, 2.5f, 2.5f, &degenerate);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(degenerate);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_TRUE(sameRing(corners(single[0]), rect(-2.5, -2.5, 42.5, 42.5)));

    // Everything vanishes: degenerate, nothing made.
    SHAPE_SET_CAL* none = nullptr;
    auto small = cal({rect(0, 0, 4, 4)});
    EXPECT_TRUE(small->viewBorderShapeSetCal(&none, -5.0f, -3.0f));
    EXPECT_NO_FAILURE();
    EXPECT_EQ(none, nullptr);
}

// A failure is on the status stack, not in the answer: the answer is FALSE,
// nothing is made and the set is unchanged.
TEST_F(ShapeSetCalBorderTest, AFailureIsReportedOnTheStack) {
    const double far = 3.0e7;
    const Set set = {rect(far, far, far + 40, far + 40), rect(far + 48, far, far + 90, far + 40)};
    auto c = cal(set);
    const Set before = setOf(c.get());
    SHAPE_SET_CAL* band = c.get();  // to be nulled
    EXPECT_FALSE(c->viewBorderShapeSetCal(&band, 2.0f, 6.0f));
    EXPECT_EQ(takeCode(), SHAPE_SET_OUT_OF_RANGE);
    EXPECT_EQ(band, nullptr);
    EXPECT_TRUE(sameSets(setOf(c.get()), before));
}

// The border band as an operand of the three operations, against the
// reference raster.
TEST_F(ShapeSetCalBorderTest, BandsCombineAsTheReferenceRaster) {
    const struct {
        const char* name;
        Set set;
        float inner, outer;
        Set other;
    } cases[] = {
        {"square band and a bar", {rect(0, 0, 30, 30)}, 2, 5, {rect(10, -10, 20, 45)}},
        {"ring band and a square inside", {rect(0, 0, 40, 40), rect(12, 12, 28, 28)}, -2, 3, {rect(8, 8, 32, 32)}},
        {"band and its own outline", {rect(0, 0, 30, 30)}, -3, 3, {rect(0, 0, 30, 30)}},
    };
    for (const auto& c : cases) {
        Boolean degenerate = TRUE;
        const Set band = bandOf(c.set, c.inner, c.outer, &degenerate);
        ASSERT_NO_FAILURE() << c.name;
        ASSERT_FALSE(band.empty()) << c.name;
        for (Op op : {Op::UNION, Op::DIFFERENCE, Op::OVERLAP}) {
            auto a = cal(band);
            auto b = cal(c.other);
            std::unique_ptr<SHAPE_SET_CAL> result(op == Op::UNION ? a->plus(b.get())
                                                  : op == Op::DIFFERENCE ? a->minus(b.get())
                                                                         : *a * *b);
            ASSERT_NO_FAILURE() << c.name << " " << name(op);
            const Verdict v = compare(band, c.other, op, setOf(result.get()), 0.25);
            EXPECT_TRUE(v.ok) << c.name << " " << name(op) << ": " << v.why;
        }
    }
}

// ---------------------------------------------------------------------------
// Inversion within the picture box

// The inverse covers the box (with its last row and column) less the set;
// inverting the inverse gives the first outlines back; the set is unchanged.
TEST_F(ShapeSetCalBorderTest, InvertingTwiceGivesTheOriginal) {
    const Set set = {rect(10, 10, 50, 40), rect(20, 20, 30, 30), {{60, 5}, {90, 20}, {70, 45}}};
    const BBOX picture(0, 0, 99, 49);
    auto c = cal(set);
    const Set before = setOf(c.get());
    GEOM_COMP* first = nullptr;
    c->invertDuplicateIntoGeomCompByBBox(&first, picture);
    std::unique_ptr<GEOM_COMP> first_owned(first);
    ASSERT_NO_FAILURE();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(sameSets(setOf(c.get()), before));

    const Set inverse = ringsOf(first);
    ASSERT_EQ(inverse.size(), 4u);
    const Ring frame = rect(0, 0, 99.9375, 49.9375);
    EXPECT_TRUE(sameRing(inverse[3], frame));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(sameRing(inverse[i], reversed(before[i]))) << i;
    const Verdict v = compare({frame}, set, Op::DIFFERENCE, inverse, 0.25, false);
    EXPECT_TRUE(v.ok) << v.why;

    // Again, from the inverse's own loops: the rectangle goes, the loops
    // turn back.
    SHAPE_SET_CAL again(first);
    GEOM_COMP* second = nullptr;
    again.invertDuplicateIntoGeomCompByBBox(&second, picture);
    std::unique_ptr<GEOM_COMP> second_owned(second);
    ASSERT_NO_FAILURE();
    const Set back = ringsOf(second);
    ASSERT_EQ(back.size(), before.size());
    for (std::size_t i = 0; i < back.size(); ++i) EXPECT_TRUE(sameRing(back[i], before[i])) << i;
}

// Only a four-sided polygon loop with exactly the box's rectangle counts as
// an earlier inversion (and only the first); another rectangle is reversed
// like any loop; an empty set inverts to the rectangle.
TEST_F(ShapeSetCalBorderTest, OnlyThePictureRectangleIsRemoved) {
    const Ring frame = rect(0, 0, 20.9375, 10.9375);
    const BBOX picture(0, 0, 20, 10);
    const struct {
        const char* name;
        Set set;
        Set expected;
    } cases[] = {
        {"another box", {rect(0, 0, 21.9375, 10.9375)}, {reversed(rect(0, 0, 21.9375, 10.9375)), frame}},
        {"the box twice", {reversed(frame), reversed(frame)}, {frame}},
        {"the box with a fifth vertex", {{{0, 0}, {10, 0}, {20.9375, 0}, {20.9375, 10.9375}, {0, 10.9375}}},
         {reversed({{0, 0}, {10, 0}, {20.9375, 0}, {20.9375, 10.9375}, {0, 10.9375}}), frame}},
        {"nothing", {}, {frame}},
    };
    for (const auto& c : cases) {
        auto set = c.set.empty() ? std::make_unique<SHAPE_SET_CAL>() : cal(c.set);
        GEOM_COMP* out = nullptr;
        set->invertDuplicateIntoGeomCompByBBox(&out, picture);
        std::unique_ptr<GEOM_COMP> owned(out);
        ASSERT_NO_FAILURE() << c.name;
        ASSERT_NE(out, nullptr) << c.name;
        const Set got = ringsOf(out);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(sameRing(got[i], c.expected[i])) << c.name << " " << i;
    }
}


// Random sets of axis-parallel loops (a notched rectangle, or a square with
// a hole and an island, or both apart) at random widths, against the
// Chebyshev reference; the seed of a failing case is printed.
TEST_F(ShapeSetCalBorderTest, RandomBandsMatchTheChebyshevReference) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Rng rng(seed);
        Set set;
        const int kind = uniformInt(rng, 0, 2);
        if (kind != 1) set.push_back(orthogonal(rng));
        if (kind != 0) {
            const int c = uniformInt(rng, 2, 6) * 4 + (kind == 2 ? 80 : 0), h = uniformInt(rng, 4, 8) * 2;
            const int hole = uniformInt(rng, 1, h - 2), island = uniformInt(rng, 0, hole - 1);
            set.push_back(rect(c - h, -h, c + h, h));
            set.push_back(reversed(rect(c - hole, -hole, c + hole, hole)));
            if (island > 0) set.push_back(rect(c - island, -island, c + island, island));
        }
        float inner = uniformInt(rng, -12, 8) / 2.0f, outer = uniformInt(rng, -12, 8) / 2.0f;
        if (inner > outer) std::swap(inner, outer);
        if (uniformInt(rng, 0, 4) == 0) inner = outer;
        Boolean degenerate = FALSE;
        const Set band = bandOf(set, inner, outer, &degenerate);
        ASSERT_NO_FAILURE() << "seed " << seed;
        const offset_reference::Verdict v = offset_reference::checkBand(set, inner, outer, band, 0.5, 0.3);
        EXPECT_TRUE(v.ok) << "seed " << seed << " widths " << inner << ", " << outer << ": " << v.why;
    }
}


// A loop of Bezier elements is banded through its flattened outline: about
// a smooth closed curve the band holds the points whose distance to the
// curve (sampled finely here) lies between the widths, within the
// flattening.
TEST_F(ShapeSetCalBorderTest, CurveLoopsBandByTheirOutline) {
    std::vector<FLOAT_POINT> knots;
    for (int i = 0; i < 12; ++i) {
        const double a = 6.283185307179586 * i / 12;
        const double r = 20 * (1 + 0.2 * std::cos(2 * a));
        knots.emplace_back(float(30 + r * std::cos(a)), float(25 + r * std::sin(a)));
    }
    auto* list = new LOOP_LIST;
    list->addLoop(new LOOP(knots.data(), static_cast<std::int32_t>(knots.size())));
    SHAPE_SET_CAL curve(&list);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(curve.viewKind(), LOOP_KIND_CURVE);
    Ring outline;
    LOOP* loop = curve.viewLoops()->viewLoopAt(0);
    for (std::int32_t e = 0; e < loop->viewNumOfElmts(); ++e)
        for (int s = 0; s < 24; ++s) {
            FLOAT_POINT p;
            loop->viewElmtAt(e)->viewPointOnCur(s / 24.0f, p);
            outline.push_back({p.x, p.y});
        }
    for (const auto& w : {std::pair<float, float>{-3, 4}, {2, 2}, {-6, -1}}) {
        SHAPE_SET_CAL* made = nullptr;
        curve.viewBorderShapeSetCal(&made, w.first, w.second);
        std::unique_ptr<SHAPE_SET_CAL> band(made);
        ASSERT_NO_FAILURE();
        ASSERT_NE(made, nullptr);
        const Set got = setOf(made);
        std::int64_t checked = 0, wrong = 0;
        for (double y = -10.25; y < 60; y += 1)
            for (double x = -10.25; x < 70; x += 1) {
                double d = 1e300;
                for (std::size_t i = 0; i < outline.size(); ++i)
                    d = std::min(d, segmentDistance(outline[i], outline[(i + 1) % outline.size()], x, y));
                if (inside({outline}, x, y)) d = -d;
                if (std::fabs(d - w.first) < 0.5 || std::fabs(d - w.second) < 0.5) continue;
                ++checked;
                const bool want = w.first == w.second ? d <= w.second : (w.first < d && d <= w.second);
                if (inside(got, x, y) != want) ++wrong;
            }
        EXPECT_GT(checked, 400) << w.first << ", " << w.second;
        EXPECT_EQ(wrong, 0) << w.first << ", " << w.second;
    }
}

}  // namespace
