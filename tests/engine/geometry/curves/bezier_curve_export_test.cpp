// The Bezier segment's flattening, its point path and rubber band, and its
// conversion into quadratic curves.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/foundation/core/linked_list.h"
#include "engine/geometry/curves/bezier_curve.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_array.h"
#include "support/delivered_points.h"
#include "support/test_shape.h"

namespace {

// Resets the process-wide geometry state around each case.
class BezierExportTest : public ShapeTest {};

std::unique_ptr<BEZIER_CURVE> ownedCurveOf(FLOAT_POINT p0, FLOAT_POINT p1, FLOAT_POINT p2, FLOAT_POINT p3) {
    const FLOAT_POINT p[4] = {p0, p1, p2, p3};
    return std::make_unique<BEZIER_CURVE>(p, BEZIER_FROM_CONTROL_PTS);
}

// From (0, 0) to (10, 0) with its handles at (3, h) and (7, h).
std::unique_ptr<BEZIER_CURVE> raised(float h) {
    return ownedCurveOf(FLOAT_POINT(0, 0), FLOAT_POINT(3, h), FLOAT_POINT(7, h), FLOAT_POINT(10, 0));
}

struct Element {
    FLOAT_POINT start, end;
    int flag;
};

std::vector<Element> flatten(const BEZIER_CURVE& curve, float scale) {
    LOOP loop;
    LOOP* target = &loop;
    curve.generatePolyStr(&target, scale);
    EXPECT_EQ(target, &loop);
    std::vector<Element> out;
    for (std::int32_t i = 0; i < loop.viewNumOfElmts(); ++i) {
        const SHAPE_ELMT* e = loop.viewElmtAt(i);
        EXPECT_FALSE(e->isCurve());
        out.push_back({e->viewStartPt(), e->viewEndPt(), e->from_curve});
    }
    return out;
}

double bezierDistance(const BEZIER_CURVE& curve, float x, float y) {
    double best = 1e30;
    for (int i = 0; i <= 4000; ++i) {
        FLOAT_POINT p;
        curve.viewPointOnCur(i / 4000.0f, p);
        best = std::min(best, std::hypot(static_cast<double>(p.x) - x, static_cast<double>(p.y) - y));
    }
    return best;
}

// The elements form a chain from P0 to P3.
void expectChain(const std::vector<Element>& elements, const BEZIER_CURVE& curve) {
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements.front().start.x, curve.viewStartPoint().x);
    EXPECT_EQ(elements.front().start.y, curve.viewStartPoint().y);
    EXPECT_EQ(elements.back().end.x, curve.viewEndPoint().x);
    EXPECT_EQ(elements.back().end.y, curve.viewEndPoint().y);
    for (std::size_t i = 1; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i].start.x, elements[i - 1].end.x) << i;
        EXPECT_EQ(elements[i].start.y, elements[i - 1].end.y) << i;
    }
}

TEST_F(BezierExportTest, FlatteningGoldenCases) {
    struct Point {
        float x, y;
    };
    struct Case {
        float h, scale;
        std::vector<Point> through;  // the joints between the elements
        int flag;
    } cases[] = {
        {0, 1, {}, 0},                             // straight: one element, not an approximation
        {0.8f, 1, {}, 1},                          // within 1: one element, but it approximates a curve
        {2, 1, {{5, 2}}, 1},                       // deviation 2 on a chord of 10: two
        {3.5f, 1, {{2.5f, 1.75f}, {7.5f, 1.75f}}, 1},  // 3.5: three
        {2, 2, {{2.5f, 1}, {7.5f, 1}}, 1},         // scale 2: three, in unscaled coordinates
    };
    for (const Case& c : cases) {
        const auto curve = raised(c.h);
        const std::vector<Element> elements = flatten(*curve, c.scale);
        ASSERT_EQ(elements.size(), c.through.size() + 1) << "h " << c.h << " scale " << c.scale;
        expectChain(elements, *curve);
        for (std::size_t i = 0; i < c.through.size(); ++i) {
            EXPECT_EQ(elements[i].end.x, c.through[i].x) << "h " << c.h;
            EXPECT_EQ(elements[i].end.y, c.through[i].y) << "h " << c.h;
        }
        for (const Element& e : elements) EXPECT_EQ(e.flag, c.flag) << "h " << c.h;
    }
    // Higher handles: split at 0.5 and each half flattened again; the joints
    // stay within the absolute thresholds' reach of the curve, and the curve's
    // middle is one of them.
    for (float h : {8.0f, 40.0f, 400.0f}) {
        const auto curve = raised(h);
        const std::vector<Element> elements = flatten(*curve, 1);
        EXPECT_GE(elements.size(), 2u) << h;
        expectChain(elements, *curve);
        bool middle = false;
        for (const Element& e : elements) {
            EXPECT_LT(bezierDistance(*curve, e.end.x, e.end.y), 1.0) << h;
            middle = middle || (e.end.x == 5.0f && e.end.y == 0.75f * h);
        }
        EXPECT_TRUE(middle) << h;
        EXPECT_GE(flatten(*curve, 4).size(), elements.size()) << h;
    }
    // A larger scale never needs fewer elements.
    for (float h = 0.25f; h < 30; h += 0.25f)
        EXPECT_LE(flatten(*raised(h), 1).size(), flatten(*raised(h), 3).size()) << h;
    EXPECT_NO_FAILURE();
}

// The distance of P from the nearest element.
double polylineDistance(const std::vector<Element>& elements, const FLOAT_POINT& p) {
    double best = 1e30;
    for (const Element& e : elements) {
        const double ex = e.end.x - e.start.x, ey = e.end.y - e.start.y, len2 = ex * ex + ey * ey;
        const double u =
            len2 > 0 ? std::clamp(((p.x - e.start.x) * ex + (p.y - e.start.y) * ey) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(e.start.x + u * ex - p.x, e.start.y + u * ey - p.y));
    }
    return best;
}

TEST_F(BezierExportTest, HandlesPastTheChordEndsAreFollowed) {
    // Handles close to the chord's line but beyond its ends: the first curve
    // runs out to x = -28 and x = 128 along the chord from (0, 0) to
    // (100, 0), which a single element would cut off. Every sample of the
    // curve lies within a pixel of the polyline at the display scale.
    struct Case {
        FLOAT_POINT p[4];
    } cases[] = {
        {{FLOAT_POINT(0, 0), FLOAT_POINT(400, 1), FLOAT_POINT(-300, -1), FLOAT_POINT(100, 0)}},
        {{FLOAT_POINT(0, 0), FLOAT_POINT(-50, 0.5f), FLOAT_POINT(40, 0.5f), FLOAT_POINT(100, 0)}},
        {{FLOAT_POINT(5, 5), FLOAT_POINT(5, 5), FLOAT_POINT(5.5f, 80), FLOAT_POINT(5, 50)}},
    };
    for (const Case& c : cases) {
        const auto curve = ownedCurveOf(c.p[0], c.p[1], c.p[2], c.p[3]);
        for (float scale : {1.0f, 0.5f}) {
            const std::vector<Element> elements = flatten(*curve, scale);
            expectChain(elements, *curve);
            double worst = 0;
            for (int i = 0; i <= 1000; ++i) {
                FLOAT_POINT on;
                curve->viewPointOnCur(i / 1000.0f, on);
                worst = std::max(worst, polylineDistance(elements, on));
            }
            EXPECT_LT(worst * scale, 1.0) << "handle " << c.p[1].x << " at scale " << scale;
        }
    }
    EXPECT_NO_FAILURE();
}

TEST_F(BezierExportTest, FlatteningIsBoundedAndRefusesNonFinitePoints) {
    // A cusp away from every halving point keeps one piece curved at every
    // level; at an enormous scale the absolute tests never pass, so the
    // halving stops at its level limit.
    const CONTROL_PT cusp[4] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    const BEZIER_CURVE moved(0.1f, 1.0f, cusp, BEZIER_SEGMENT_MIDDLE);
    const std::vector<Element> elements = flatten(moved, 1e20f);
    EXPECT_NO_FAILURE();
    EXPECT_LE(elements.size(), 3u << BEZIER_MAX_SPLIT_DEPTH);
    expectChain(elements, moved);

    // Scaled past the float range: refused, nothing appended.
    const auto curve = raised(2);
    LOOP loop;
    LOOP* target = &loop;
    curve->generatePolyStr(&target, 1e38f);
    EXPECT_EQ(takeCode(), BEZIER_NOT_FINITE);
    EXPECT_EQ(loop.viewNumOfElmts(), 0);
    const float nan = std::nanf("");
    curve->generatePolyStr(&target, nan);
    EXPECT_EQ(takeCode(), BEZIER_NOT_FINITE);

    // Without a loop one is made for the caller.
    LOOP* made = nullptr;
    curve->generatePolyStr(&made, 1.0f);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->viewNumOfElmts(), 2);
    delete made;
}

std::vector<LONG_POINT> pointsOf(const POINT_ARRAY& array) { return deliveredOf(array).points; }

TEST_F(BezierExportTest, PointPathResumesAndEndsWithTheEndPoint) {
    // Three elements: four points, (0,0) (2,1) (7,1) (10,0) at scale 1.
    const auto curve = raised(3.5f);
    const BBOX unused;
    Boolean complete = FALSE;

    std::unique_ptr<POINT_ARRAY> exact(POINT_ARRAY::create(4));
    curve->loadPointPath(exact.get(), &complete, 1.0f, unused);
    EXPECT_TRUE(complete);
    const DeliveredPoints delivered = deliveredOf(*exact);
    const std::vector<LONG_POINT>& whole = delivered.points;
    ASSERT_EQ(whole.size(), 4u);
    const int want[4][2] = {{0, 0}, {2, 1}, {7, 1}, {10, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(whole[i].x, want[i][0]);
        EXPECT_EQ(whole[i].y, want[i][1]);
        EXPECT_EQ(delivered.flags[i], 0);
    }
    EXPECT_EQ(geometryState().bezier_path_loop, nullptr) << "back to idle";

    // Smaller arrays: the next call continues where the last stopped; with
    // room for 3 the end point is left over and comes alone.
    for (std::int32_t room : {3, 2, 1}) {
        std::unique_ptr<POINT_ARRAY> small(POINT_ARRAY::create(room));
        std::vector<LONG_POINT> got;
        std::vector<std::size_t> per_call;
        do {
            small->setPointCount(0);
            curve->loadPointPath(small.get(), &complete, 1.0f, unused);
            const std::vector<LONG_POINT> part = pointsOf(*small);
            got.insert(got.end(), part.begin(), part.end());
            per_call.push_back(part.size());
        } while (!complete && per_call.size() < 10);
        EXPECT_TRUE(complete);
        EXPECT_EQ(per_call.size(), static_cast<std::size_t>((4 + room - 1) / room)) << room;
        EXPECT_EQ(per_call.back(), static_cast<std::size_t>(4 - (per_call.size() - 1) * room)) << room;
        ASSERT_EQ(got.size(), 4u) << room;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i].x, want[i][0]) << room;
    }

    // At scale 2 the points are scaled (three elements at this scale too).
    std::unique_ptr<POINT_ARRAY> big(POINT_ARRAY::create(64));
    curve->loadPointPath(big.get(), &complete, 2.0f, unused);
    EXPECT_TRUE(complete);
    const std::vector<LONG_POINT> scaled = pointsOf(*big);
    const int want2[4][2] = {{0, 0}, {5, 3}, {15, 3}, {20, 0}};
    ASSERT_EQ(scaled.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(scaled[i].x, want2[i][0]);
        EXPECT_EQ(scaled[i].y, want2[i][1]);
    }
    EXPECT_NO_FAILURE();
}

TEST_F(BezierExportTest, RubberBandIsKeptPerScale) {
    // Two elements at scale 1, three at scale 2.
    const auto curve = raised(2);
    const BBOX unused;
    Boolean complete = FALSE;
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(16));
    curve->loadRubberBand(array.get(), &complete, 1.0f, unused);
    EXPECT_TRUE(complete);
    const std::vector<LONG_POINT> first = pointsOf(*array);
    ASSERT_EQ(first.size(), 2u) << "the start points only, not the end point";
    EXPECT_EQ(first[1].x, 5);
    EXPECT_EQ(first[1].y, 2);
    LOOP* kept = curve->viewRubberBandLoop();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(curve->viewRubberBandScale(), 1.0f);

    array->setPointCount(0);
    curve->loadRubberBand(array.get(), &complete, 1.0f, unused);
    EXPECT_EQ(curve->viewRubberBandLoop(), kept) << "the same scale reuses the polyline";
    EXPECT_EQ(array->viewPointCount(), 2);

    array->setPointCount(0);
    curve->loadRubberBand(array.get(), &complete, 2.0f, unused);
    EXPECT_EQ(curve->viewRubberBandScale(), 2.0f);
    const std::vector<LONG_POINT> scaled = pointsOf(*array);
    const int want[3][2] = {{0, 0}, {5, 2}, {15, 2}};
    ASSERT_EQ(scaled.size(), 3u) << "rebuilt at the new scale";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scaled[i].x, want[i][0]);
        EXPECT_EQ(scaled[i].y, want[i][1]);
    }

    // A small array resumes where it stopped.
    std::unique_ptr<POINT_ARRAY> small(POINT_ARRAY::create(2));
    std::vector<LONG_POINT> got;
    int calls = 0;
    do {
        small->setPointCount(0);
        curve->loadRubberBand(small.get(), &complete, 2.0f, unused);
        const std::vector<LONG_POINT> part = pointsOf(*small);
        got.insert(got.end(), part.begin(), part.end());
        ++calls;
    } while (!complete && calls < 50);
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(got.size(), scaled.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].x, scaled[i].x) << i;
    EXPECT_EQ(geometryState().bezier_rband_resume, -1);

    // scaleBy drops the polyline.
    curve->scaleBy(2.0f, nullptr);
    EXPECT_EQ(curve->viewRubberBandLoop(), nullptr);
    EXPECT_NO_FAILURE();
}

// Owns the quadratic curves of a list.
struct Quadratics {
    QUADRATIC_CURVE_LIST list;
    std::vector<QUADRATIC_CURVE*> curves() {
        std::vector<QUADRATIC_CURVE*> out;
        LL_Member m = nullptr;
        Boolean found = FALSE;
        for (list.viewFirst(&m, &found); found; list.viewNext(&m, &found)) out.push_back(static_cast<QUADRATIC_CURVE*>(m));
        return out;
    }
};

// The largest distance of the chain of quadratics from the cubic and of the
// cubic from the chain, both sampled densely.
double chainDeviation(const BEZIER_CURVE& cubic, const std::vector<QUADRATIC_CURVE*>& chain) {
    std::vector<FLOAT_POINT> quad, cube;
    for (const QUADRATIC_CURVE* q : chain) {
        const CONTROL_PT a = q->viewControlPt(0), b = q->viewControlPt(1), c = q->viewControlPt(2);
        for (int i = 0; i <= 40; ++i) {
            const float t = i / 40.0f, u = 1 - t;
            quad.emplace_back(u * u * a.x + 2 * u * t * b.x + t * t * c.x, u * u * a.y + 2 * u * t * b.y + t * t * c.y);
        }
    }
    for (int i = 0; i <= 2000; ++i) {
        FLOAT_POINT p;
        cubic.viewPointOnCur(i / 2000.0f, p);
        cube.push_back(p);
    }
    auto farthest = [](const std::vector<FLOAT_POINT>& from, const std::vector<FLOAT_POINT>& to) {
        double worst = 0;
        for (const FLOAT_POINT& p : from) {
            double best = 1e30;
            for (const FLOAT_POINT& q : to) best = std::min(best, std::hypot(double(q.x) - p.x, double(q.y) - p.y));
            worst = std::max(worst, best);
        }
        return worst;
    };
    return std::max(farthest(quad, cube), farthest(cube, quad));
}

void expectQuadraticChain(const BEZIER_CURVE& cubic, const std::vector<QUADRATIC_CURVE*>& chain) {
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain.front()->viewControlPt(0).x, cubic.viewStartPoint().x);
    EXPECT_EQ(chain.back()->viewControlPt(2).x, cubic.viewEndPoint().x);
    EXPECT_EQ(chain.back()->viewControlPt(2).y, cubic.viewEndPoint().y);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        EXPECT_EQ(chain[i]->viewControlPt(0).x, chain[i - 1]->viewControlPt(2).x);
        EXPECT_EQ(chain[i]->viewControlPt(0).y, chain[i - 1]->viewControlPt(2).y);
    }
}

TEST_F(BezierExportTest, QuadraticConversion) {
    struct Case {
        FLOAT_POINT p[4];
        std::uint16_t tolerance;  // also the bound of the chain's deviation from the cubic
    } cases[] = {
        {{FLOAT_POINT(0, 0), FLOAT_POINT(30, 60), FLOAT_POINT(70, 60), FLOAT_POINT(100, 0)}, 1},
        {{FLOAT_POINT(0, 0), FLOAT_POINT(30, 60), FLOAT_POINT(70, -50), FLOAT_POINT(100, 20)}, 1},
        // One handle of zero length: the sample parameter is 1.
        {{FLOAT_POINT(0, 0), FLOAT_POINT(0, 0), FLOAT_POINT(50, 100), FLOAT_POINT(100, 0)}, 1},
        {{FLOAT_POINT(0, 0), FLOAT_POINT(50, 100), FLOAT_POINT(100, 0), FLOAT_POINT(100, 0)}, 2},
    };
    for (const Case& c : cases) {
        const auto cubic = ownedCurveOf(c.p[0], c.p[1], c.p[2], c.p[3]);
        Quadratics out;
        cubic->appendQuadraticCurves(&out.list, c.tolerance);
        ASSERT_NO_FAILURE();
        const std::vector<QUADRATIC_CURVE*> chain = out.curves();
        expectQuadraticChain(*cubic, chain);
        EXPECT_LE(chainDeviation(*cubic, chain), c.tolerance) << chain.size() << " quadratics";
        EXPECT_LE(chain.size(), 1u << BEZIER_MAX_SPLIT_DEPTH);
    }

    // A tolerance of 0 is never met: the halving stops at its level limit.
    const auto tight = ownedCurveOf(FLOAT_POINT(0, 0), FLOAT_POINT(0, 0), FLOAT_POINT(50, 100), FLOAT_POINT(100, 0));
    Quadratics many;
    tight->appendQuadraticCurves(&many.list, 0);
    ASSERT_NO_FAILURE();
    EXPECT_LE(many.list.viewCount(), 1 << BEZIER_MAX_SPLIT_DEPTH);
    expectQuadraticChain(*tight, many.curves());

    // Both handles on their ends: a straight line, one quadratic.
    const auto straight = ownedCurveOf(FLOAT_POINT(0, 0), FLOAT_POINT(0, 0), FLOAT_POINT(100, 50), FLOAT_POINT(100, 50));
    Quadratics one;
    straight->appendQuadraticCurves(&one.list, 1);
    ASSERT_EQ(one.curves().size(), 1u);
    EXPECT_EQ(one.curves()[0]->viewControlPt(1).x, 50.0f);
    EXPECT_EQ(one.curves()[0]->viewControlPt(1).y, 25.0f);

    // A curve with an odd point is split there first.
    const auto odd = ownedCurveOf(FLOAT_POINT(0, 0), FLOAT_POINT(80.0f / 3, -10.0f / 3), FLOAT_POINT(-20.0f / 3, -110.0f / 3),
                             FLOAT_POINT(100, 0));
    PARAMETER t = 0;
    odd->_viewOddPointPara(t);
    FLOAT_POINT at;
    odd->viewPointOnCur(t, at);
    Quadratics split;
    odd->appendQuadraticCurves(&split.list, 1);
    bool joint = false;
    for (const QUADRATIC_CURVE* q : split.curves())
        joint = joint || (std::fabs(q->viewControlPt(2).x - at.x) < 1e-3 && std::fabs(q->viewControlPt(2).y - at.y) < 1e-3);
    EXPECT_TRUE(joint) << "a joint at the odd point";
    EXPECT_NO_FAILURE();
}

}  // namespace
