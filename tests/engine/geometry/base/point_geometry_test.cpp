// Point and polygon geometry: boxes, sides, straddles, segment intersection,
// projection, areas and the two point-in-polygon tests, on their dead bands.
#include <cmath>
#include <random>
#include <vector>

#include "engine/geometry/base/point_geometry.h"
#include "support/engine_test.h"

namespace {

CONTROL_PT cp(float x, float y) { return CONTROL_PT{x, y}; }

TEST(PointGeometryTest, PointBoxesStartFromAMillion) {
    const FLOAT_POINT pts[3] = {FLOAT_POINT(3, -2), FLOAT_POINT(-1, 5), FLOAT_POINT(7, 1)};
    EXPECT_EQ(calPointsBBox(3, pts), FLOAT_BBOX(-2, -1, 7, 5));
    // Every x beyond the start value: left stays at it.
    const FLOAT_POINT far[2] = {FLOAT_POINT(2000000, 0), FLOAT_POINT(3000000, 1)};
    const FLOAT_BBOX box = calPointsBBox(2, far);
    EXPECT_EQ(box.left, 1000000.0f);
    EXPECT_EQ(box.right, 3000000.0f);
    EXPECT_TRUE(calPointsBBox(0, nullptr).isEmpty());
}

TEST(PointGeometryTest, BoxesOverlapWithinAThousandth) {
    const FLOAT_BBOX a(0, 0, 10, 10);
    struct Case {
        FLOAT_BBOX b;
        std::int16_t want;
    } cases[] = {
        {FLOAT_BBOX(5, 5, 20, 20), 1},           // overlapping
        {FLOAT_BBOX(10, 0, 10, 20), 1},          // touching along the bottom
        {FLOAT_BBOX(10.0005f, 0, 10, 20), 1},    // 0.0005 below
        {FLOAT_BBOX(10.002f, 0, 10, 20), 0},     // 0.002 below
        {FLOAT_BBOX(0, 10.0005f, 20, 10), 1},    // 0.0005 right
        {FLOAT_BBOX(0, 10.002f, 20, 10), 0},     // 0.002 right
        {FLOAT_BBOX(-20, 0, 10, -0.0005f), 1},   // 0.0005 above
        {FLOAT_BBOX(-20, 0, 10, -0.002f), 0},    // 0.002 above
        {FLOAT_BBOX(0, -20, -0.0005f, 10), 1},   // 0.0005 left
        {FLOAT_BBOX(0, -20, -0.002f, 10), 0},    // 0.002 left
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bboxesOverlap(a, c.b), c.want) << c.b.top << " " << c.b.left;
        EXPECT_EQ(bboxesOverlap(c.b, a), c.want) << "symmetric";
    }
}

TEST(PointGeometryTest, SideOfLineHasADeadBandOfTwoTenThousandths) {
    // Lines along x of several lengths; the point at distance d above or
    // below the line's middle. With y up, positive y is left of A->B.
    struct Case {
        float length, d;
        std::int16_t want;
    } cases[] = {
        {1, 0.0001f, 0},   {1000, 0.0001f, 0},  {1, -0.0001f, 0}, {1000, -0.0001f, 0},
        {1, 0.0003f, -1},  {1000, 0.0003f, -1}, {1, -0.0003f, 1}, {1000, -0.0003f, 1},
        {0.001f, 0.0f, 0}, {10, 0.0f, 0},
    };
    for (const Case& c : cases) {
        const float mid = c.length / 2;
        EXPECT_EQ(sideOfLine(FLOAT_POINT(mid, c.d), FLOAT_POINT(0, 0), FLOAT_POINT(c.length, 0)), c.want)
            << c.length << " " << c.d;
        EXPECT_EQ(sideOfLine(cp(mid, c.d), cp(0, 0), cp(c.length, 0)), c.want) << "two-float " << c.length;
    }
    // A slanted line: the band is measured perpendicular to it.
    const float s = 0.70710678f;
    EXPECT_EQ(sideOfLine(FLOAT_POINT(5 - 0.00015f * s, 5 + 0.00015f * s), FLOAT_POINT(0, 0), FLOAT_POINT(10, 10)), 0);
    EXPECT_EQ(sideOfLine(FLOAT_POINT(5 - 0.0003f * s, 5 + 0.0003f * s), FLOAT_POINT(0, 0), FLOAT_POINT(10, 10)), -1);
    // A line of zero length puts every point on side -1.
    for (const FLOAT_POINT& p : {FLOAT_POINT(0, 0), FLOAT_POINT(5, 5), FLOAT_POINT(-5, 1)}) {
        EXPECT_EQ(sideOfLine(p, FLOAT_POINT(1, 1), FLOAT_POINT(1, 1)), -1);
        EXPECT_EQ(sideOfLine(cp(p.x, p.y), cp(1, 1), cp(1, 1)), -1);
    }
}

TEST(PointGeometryTest, StraddleWritesTheSidesItComesTo) {
    std::int16_t side[4] = {7, 7, 7, 7};
    // An X: each straddles the other.
    EXPECT_EQ(segmentsStraddle(FLOAT_POINT(0, 0), FLOAT_POINT(10, 10), FLOAT_POINT(0, 10), FLOAT_POINT(10, 0), side), 1);
    EXPECT_EQ(side[0], -side[1]);
    EXPECT_EQ(side[2], -side[3]);
    EXPECT_NE(side[0], 0);
    // A T: the stem ends on the bar, which counts.
    EXPECT_EQ(segmentsStraddle(cp(0, 0), cp(10, 0), cp(5, 0), cp(5, 5), side), 1);
    EXPECT_EQ(side[0], 0);
    // CD wholly on one side of AB: side[2] and side[3] are not written.
    side[2] = side[3] = 7;
    EXPECT_EQ(segmentsStraddle(FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(0, 1), FLOAT_POINT(10, 2), side), 0);
    EXPECT_EQ(side[2], 7);
    EXPECT_EQ(side[3], 7);
    // The lines cross but the segments do not: AB lies on one side of CD.
    EXPECT_EQ(segmentsStraddle(cp(0, 0), cp(1, 1), cp(5, 0), cp(5, 10), side), 0);
    EXPECT_EQ(side[2], side[3]);
    // Collinear: every side 0.
    EXPECT_EQ(segmentsStraddle(cp(0, 0), cp(4, 0), cp(2, 0), cp(8, 0), side), 1);
    EXPECT_EQ(side[0] | side[1] | side[2] | side[3], 0);
}

TEST(PointGeometryTest, SegmentIntersections) {
    std::int16_t code = -1, count = -1;
    FLOAT_POINT pts[2];
    float t_ab[2], t_cd[2];

    intersectSegments(FLOAT_POINT(0, 0), FLOAT_POINT(10, 10), FLOAT_POINT(0, 10), FLOAT_POINT(10, 0), &code, &count,
                      pts, t_ab, t_cd);
    EXPECT_EQ(code, SEGMENTS_CROSS);
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(pts[0].x, 5, 1e-5);
    EXPECT_NEAR(pts[0].y, 5, 1e-5);
    EXPECT_NEAR(t_ab[0], 0.5f, 1e-6);
    EXPECT_NEAR(t_cd[0], 0.5f, 1e-6);

    intersectSegments(FLOAT_POINT(2, -4), FLOAT_POINT(2, 4), FLOAT_POINT(0, 0), FLOAT_POINT(8, 0), &code, &count, pts,
                      t_ab, t_cd);
    EXPECT_EQ(code, SEGMENTS_CROSS);
    EXPECT_NEAR(t_ab[0], 0.5f, 1e-6);
    EXPECT_NEAR(t_cd[0], 0.25f, 1e-6);

    // Collinear cases (status 11): the ends of the common stretch.
    struct Case {
        FLOAT_POINT a, b, c, d;
        std::int16_t code;
        float x0, x1, t_ab0, t_ab1, t_cd0, t_cd1;
    } cases[] = {
        // End to end: two nearly equal points at the joint.
        {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(10, 0), FLOAT_POINT(20, 0), 11, 10, 10, 1, 1, 0, 0},
        // AB inside CD.
        {FLOAT_POINT(2, 0), FLOAT_POINT(4, 0), FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), 11, 2, 4, 0, 1, 0.2f, 0.4f},
        // CD inside AB: clipped to C and D.
        {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(2, 0), FLOAT_POINT(6, 0), 11, 2, 6, 0.2f, 0.6f, 0, 1},
        // Overlapping, opposite directions.
        {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(15, 0), FLOAT_POINT(5, 0), 11, 5, 10, 0.5f, 1, 1, 0.5f},
        // AB 0.0009 off CD's line still counts as collinear.
        {FLOAT_POINT(2, 0.0009f), FLOAT_POINT(4, 0.0009f), FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), 11, 2, 4, 0, 1, 0.2f,
         0.4f},
        // Collinear but apart: nothing.
        {FLOAT_POINT(0, 0), FLOAT_POINT(4, 0), FLOAT_POINT(6, 0), FLOAT_POINT(10, 0), 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        intersectSegments(c.a, c.b, c.c, c.d, &code, &count, pts, t_ab, t_cd);
        EXPECT_EQ(code, c.code) << c.a.x << " " << c.b.x;
        if (c.code == 0) {
            EXPECT_EQ(count, 0);
            continue;
        }
        ASSERT_EQ(count, 2);
        EXPECT_NEAR(pts[0].x, c.x0, 1e-4);
        EXPECT_NEAR(pts[1].x, c.x1, 1e-4);
        EXPECT_NEAR(t_ab[0], c.t_ab0, 1e-5);
        EXPECT_NEAR(t_ab[1], c.t_ab1, 1e-5);
        EXPECT_NEAR(t_cd[0], c.t_cd0, 1e-5);
        EXPECT_NEAR(t_cd[1], c.t_cd1, 1e-5);
    }
    // 0.0011 off the line: no longer collinear.
    intersectSegments(FLOAT_POINT(2, 0.0011f), FLOAT_POINT(4, 0.0011f), FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), &code,
                      &count, pts, t_ab, t_cd);
    EXPECT_EQ(code, SEGMENTS_CROSS);
}

TEST(PointGeometryTest, ProjectionAndParameters) {
    float dist = -1, param = -1;
    FLOAT_POINT foot;
    foot.flag = 9;
    projectPointOnLine(FLOAT_POINT(3, 4), FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), &dist, &foot, &param);
    EXPECT_EQ(foot.x, 3.0f);
    EXPECT_EQ(foot.y, 0.0f);
    EXPECT_EQ(foot.flag, 9) << "the leading word is kept";
    EXPECT_FLOAT_EQ(dist, 4.0f);
    EXPECT_FLOAT_EQ(param, 0.3f);

    const float p[2] = {3, 4}, l0[2] = {0, 0}, l1[2] = {10, 0};
    float f[2];
    float dist2 = -1, param2 = -1;
    projectPointOnLine(p, l0, l1, &dist2, f, &param2);
    EXPECT_EQ(dist2, dist);
    EXPECT_EQ(param2, param);
    EXPECT_EQ(f[0], 3.0f);
    projectPointOnLine(p, l0, l1, &dist2, f, nullptr);  // no parameter asked

    // A line shorter than 0.00001: the foot is L0.
    projectPointOnLine(FLOAT_POINT(3, 4), FLOAT_POINT(1, 1), FLOAT_POINT(1.000001f, 1), &dist, &foot, &param);
    EXPECT_EQ(foot.x, 1.0f);
    EXPECT_EQ(foot.y, 1.0f);
    EXPECT_EQ(param, 0.0f);
    EXPECT_FLOAT_EQ(dist, std::sqrt(13.0f));

    EXPECT_FLOAT_EQ(paramAlongSegment(FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(4, 3), FALSE), 0.5f);
    EXPECT_FLOAT_EQ(paramAlongSegment(FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(-2, 0), FALSE), 0.2f);
    EXPECT_FLOAT_EQ(paramAlongSegment(FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(-2, 0), TRUE), -0.2f);
    EXPECT_EQ(paramAlongSegment(FLOAT_POINT(0, 0), FLOAT_POINT(0.0009f, 0), FLOAT_POINT(7, 7), TRUE), 0.5f);
}

TEST(PointGeometryTest, SignedArea) {
    // Counter-clockwise with y up: positive.
    const FLOAT_POINT ccw[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(4, 0), FLOAT_POINT(4, 3), FLOAT_POINT(0, 3)};
    EXPECT_EQ(calPolygonArea(4, ccw), 12.0f);
    const FLOAT_POINT cw[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(0, 3), FLOAT_POINT(4, 3), FLOAT_POINT(4, 0)};
    EXPECT_EQ(calPolygonArea(4, cw), -12.0f);
    EXPECT_EQ(calPolygonArea(2, ccw), 0.0f);
    const FLOAT_POINT triangle[3] = {FLOAT_POINT(1, 1), FLOAT_POINT(5, 1), FLOAT_POINT(1, 4)};
    EXPECT_EQ(calPolygonArea(3, triangle), 6.0f);
}

TEST(PointGeometryTest, WindingAngle) {
    const CONTROL_PT square[4] = {cp(-1, -1), cp(1, -1), cp(1, 1), cp(-1, 1)};
    const CONTROL_PT reversed[4] = {cp(-1, 1), cp(1, 1), cp(1, -1), cp(-1, -1)};
    struct Case {
        float x, y;
        std::int16_t want;
    } cases[] = {
        {0, 0, -1},
        {0.5f, -0.3f, -1},
        {3, 0, 1},
        {0, -1, 0},          // middle of the bottom edge
        {0, -1.000004f, 0},  // 4e-6 off it: the angle is within 1e-5 of pi
        {0, -1.00001f, 1},   // 1e-5 off it, outside
        {0, -0.99999f, -1},  // 1e-5 off it, inside
        {1, 1, 0},           // on a vertex
        {0.3f, 1, 0},
    };
    for (const Case& c : cases) {
        const float p[2] = {c.x, c.y};
        EXPECT_EQ(windingAngleTest(p, 4, square), c.want) << c.x << " " << c.y;
        EXPECT_EQ(windingAngleTest(p, 4, reversed), c.want) << "reversed " << c.x << " " << c.y;
    }
}

// The crossing number of P (integer coordinates) against an integer polygon,
// exactly: 0 on the boundary, -1 inside, 1 outside (even-odd).
std::int16_t exactPointInPolygon(long px, long py, const std::vector<FLOAT_POINT>& poly) {
    bool inside = false;
    const std::size_t n = poly.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const long ax = static_cast<long>(poly[j].x), ay = static_cast<long>(poly[j].y);
        const long bx = static_cast<long>(poly[i].x), by = static_cast<long>(poly[i].y);
        const long cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        if (cross == 0 && std::min(ax, bx) <= px && px <= std::max(ax, bx) && std::min(ay, by) <= py &&
            py <= std::max(ay, by))
            return 0;
        if ((ay > py) != (by > py)) {
            // x of the edge at py compared with px, exactly.
            const long lhs = (px - ax) * (by - ay), rhs = (bx - ax) * (py - ay);
            if (by > ay ? lhs < rhs : lhs > rhs) inside = !inside;
        }
    }
    return inside ? -1 : 1;
}

TEST(PointGeometryTest, PointInPolygonOnTheBoundaryAndThroughVertices) {
    const std::vector<FLOAT_POINT> square = {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(10, 10),
                                             FLOAT_POINT(0, 10)};
    const std::vector<FLOAT_POINT> triangle = {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(0, 10)};
    // The ray through the diamond's left and right vertices.
    const std::vector<FLOAT_POINT> diamond = {FLOAT_POINT(5, 0), FLOAT_POINT(10, 5), FLOAT_POINT(5, 10),
                                              FLOAT_POINT(0, 5)};
    // A notch whose tip touches the ray at (6, 5).
    const std::vector<FLOAT_POINT> notched = {FLOAT_POINT(0, 0), FLOAT_POINT(4, 0), FLOAT_POINT(6, 5),
                                              FLOAT_POINT(7, 0), FLOAT_POINT(10, 0), FLOAT_POINT(10, 10),
                                              FLOAT_POINT(0, 10)};
    // A step: the outline crosses the ray along a horizontal edge (3,5)-(7,5),
    // and a bump that runs along the ray and turns back (a touch).
    const std::vector<FLOAT_POINT> step = {FLOAT_POINT(0, 0), FLOAT_POINT(3, 0), FLOAT_POINT(3, 5), FLOAT_POINT(7, 5),
                                           FLOAT_POINT(7, 10), FLOAT_POINT(0, 10)};
    const std::vector<FLOAT_POINT> bump = {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(10, 10),
                                           FLOAT_POINT(7, 10), FLOAT_POINT(7, 5), FLOAT_POINT(5, 5),
                                           FLOAT_POINT(5, 10), FLOAT_POINT(0, 10)};
    // An edge that crosses the ray at x = 60 so slantingly that P and the
    // ray's end both lie within 0.001 of its line: the segment intersection
    // calls it collinear, yet it is one crossing.
    const std::vector<FLOAT_POINT> sliver = {FLOAT_POINT(0, -5), FLOAT_POINT(20, 0.0003f), FLOAT_POINT(100, -0.0003f),
                                             FLOAT_POINT(100, -5)};
    struct Case {
        const std::vector<FLOAT_POINT>* poly;
        float x, y;
        std::int16_t want;
    } cases[] = {
        {&sliver, 10, 0, 1},          {&sliver, 25, 0, -1},         {&sliver, 60, 0, 0},
        {&sliver, 40, 0, 0},  // 0.00015 from the edge's line: on it
        {&sliver, 30, -1, -1},
        {&square, 5, 5, -1},          {&square, 11, 5, 1},          {&square, 0, 0, 0},
        {&square, 10, 10, 0},         {&square, 5, 0, 0},           {&square, 5, 10, 0},
        {&square, 10, 5, 0},          {&square, 5, 0.0001f, 0},     {&square, 10.0005f, 5, 1},
        {&square, 9.9995f, 5, 0},     {&square, 5, 0.0003f, -1},
        {&square, -0.0008f, 5, 1},    {&square, 5, -3, 1},          {&triangle, 5, 5, 0},
        {&triangle, 3, 3, -1},        {&triangle, 6, 6, 1},         {&triangle, 5.0001f, 5, 0},
        {&diamond, 2, 5, -1},         {&diamond, 8, 5, -1},         {&diamond, -1, 5, 1},
        {&diamond, 10, 5, 0},         {&diamond, 0, 5, 0},          {&notched, 2, 5, -1},
        {&notched, 6.5f, 5, -1},       {&notched, 6, 5, 0},          {&notched, 8, 5, -1},
        {&notched, 6.5f, 1, 1},       {&step, 1, 5, -1},            {&step, 5, 5, 0},
        {&step, 2, 4, -1},            {&step, 2, 6, -1},            {&step, 5, 4, 1},
        {&step, 5, 6, -1},            {&bump, 2, 5, -1},            {&bump, 6, 5, 0},
        {&bump, 8, 5, -1},            {&bump, 6, 7, 1},             {&bump, 8.5f, 9.9999f, 0},
        {&bump, 8.5f, 9.999f, -1},
    };
    for (const Case& c : cases) {
        FLOAT_BBOX box;
        EXPECT_EQ(pointInPolygon(FLOAT_POINT(c.x, c.y), static_cast<std::int32_t>(c.poly->size()), c.poly->data(), &box),
                  c.want)
            << "(" << c.x << ", " << c.y << ") in polygon of " << c.poly->size();
        EXPECT_FALSE(box.isEmpty()) << "the box is stored back";
    }
}

TEST(PointGeometryTest, PointInPolygonAgreesWithAnExactCount) {
    // Random integer polygons (self-crossing allowed, even-odd rule) and
    // integer points: rays run through vertices and along edges all the time,
    // and every point off the boundary is at least 1/15 from it.
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> coord(0, 10), size(3, 9);
    int disagreements = 0, boundary = 0, inside = 0;
    for (int k = 0; k < 400; ++k) {
        std::vector<FLOAT_POINT> poly(static_cast<std::size_t>(size(rng)));
        for (FLOAT_POINT& v : poly) v = FLOAT_POINT(static_cast<float>(coord(rng)), static_cast<float>(coord(rng)));
        FLOAT_BBOX box;
        for (int py = -1; py <= 11; ++py) {
            for (int px = -1; px <= 11; ++px) {
                const std::int16_t want = exactPointInPolygon(px, py, poly);
                const std::int16_t got = pointInPolygon(FLOAT_POINT(static_cast<float>(px), static_cast<float>(py)),
                                                        static_cast<std::int32_t>(poly.size()), poly.data(), &box);
                if (got != want) {
                    ++disagreements;
                    ADD_FAILURE() << "polygon " << k << " point (" << px << ", " << py << "): " << got << " want "
                                  << want;
                    if (disagreements > 5) return;
                }
                boundary += want == 0;
                inside += want == -1;
            }
        }
    }
    EXPECT_GT(boundary, 1000);
    EXPECT_GT(inside, 1000);
}

TEST(PointGeometryTest, ClassifyPointsBySide) {
    const CONTROL_PT a = cp(0, 0), b = cp(10, 0);
    const CONTROL_PT above[2] = {cp(1, 1), cp(2, 3)}, below[2] = {cp(1, -1), cp(5, -0.001f)};
    const CONTROL_PT both[3] = {cp(1, 1), cp(2, 0), cp(3, -1)}, touching[2] = {cp(1, 1), cp(4, 0.0001f)};
    EXPECT_EQ(classifyPointsBySide(2, above, a, b), -1);
    EXPECT_EQ(classifyPointsBySide(2, below, a, b), 1);
    EXPECT_EQ(classifyPointsBySide(3, both, a, b), POINTS_ON_BOTH_SIDES);
    EXPECT_EQ(classifyPointsBySide(2, touching, a, b), 0);
    EXPECT_EQ(classifyPointsBySide(0, above, a, b), POINTS_NONE);
    EXPECT_EQ(classifyPointsBySide(2, nullptr, a, b), POINTS_NONE);
}

}  // namespace
