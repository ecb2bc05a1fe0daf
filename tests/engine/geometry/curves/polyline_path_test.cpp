// The polyline as a path: crossings of infinite lines, projections, lengths
// and positions along a loop, chords mapped onto the path, and the extrusion
// direction that closes hairline gaps in the fill, and the column and bevel
// faces made from a shape.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/shape_list.h"
#include "support/test_shape.h"
#include "support/curve_parts.h"

namespace {

class PolylinePathTest : public ShapeTest {};


// The 10 x 10 square, edges of length 10 from (0,0) to (10,0) on.
std::unique_ptr<POLYSTR> square() { return polystr(TRUE, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}); }

TEST_F(PolylinePathTest, CrossingsOfLinesAndProjections) {
    const struct {
        const char* name;
        FLOAT_POINT a0, a1, b0, b1;
        Boolean found;
        float t, u, x, y;
    } cases[] = {
        {"crossing", {0, 0}, {2, 0}, {1, -1}, {1, 1}, TRUE, 0.5f, 0.5f, 1, 0},
        {"beyond the segments", {0, 0}, {1, 0}, {3, -1}, {3, 1}, TRUE, 3, 0.5f, 3, 0},
        {"parallel, touching end to start", {0, 0}, {1, 0}, {1, 0}, {2, 0}, TRUE, 1, 0, 1, 0},
        {"parallel, sharing the start", {0, 0}, {1, 0}, {0.0005f, 0}, {-2, 0}, TRUE, 0, 0, 0, 0},
        {"parallel, apart", {0, 0}, {1, 0}, {0, 1}, {1, 1}, FALSE, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Boolean found = !c.found;
        FLOAT_POINT p;
        float t = -9, u = -9;
        intersectSegmentLines(&found, &p, &t, c.a0, c.a1, &u, c.b0, c.b1);
        EXPECT_EQ(found, c.found);
        if (!c.found) continue;
        EXPECT_FLOAT_EQ(t, c.t);
        EXPECT_FLOAT_EQ(u, c.u);
        EXPECT_FLOAT_EQ(p.x, c.x);
        EXPECT_FLOAT_EQ(p.y, c.y);
    }
    FLOAT_POINT foot;
    float param = -1;
    EXPECT_FLOAT_EQ(projectOnSegment({0, 0}, {2, 0}, {1, 1}, &foot, &param), 1.0f);
    EXPECT_FLOAT_EQ(foot.x, 1);
    EXPECT_FLOAT_EQ(foot.y, 0);
    EXPECT_FLOAT_EQ(param, 0.5f);
    // Vertical: the parameter from y; the left of a downward edge is positive.
    EXPECT_FLOAT_EQ(projectOnSegment({0, 0}, {0, 4}, {-3, 1}, &foot, &param), 3.0f);
    EXPECT_FLOAT_EQ(param, 0.25f);
    EXPECT_FLOAT_EQ(foot.x, 0);
    EXPECT_EQ(projectOnSegment({5, 5}, {5, 5.00001f}, {9, 9}, &foot, &param), 0.0f);
    EXPECT_EQ(foot.x, 5.0f);
    EXPECT_EQ(param, 0.0f);
}

TEST_F(PolylinePathTest, LengthsForwardAlongALoop) {
    auto s = square();
    const struct {
        std::int32_t from_edge;
        float from_param;
        std::int32_t to_edge;
        float to_param;
        float length;
    } cases[] = {
        {0, 0, 0, 0, 40},          // the whole loop
        {0, 0.25f, 0, 0.75f, 5},   // forward on one edge
        {0, 0.75f, 0, 0.25f, 35},  // backwards on one edge: the way around
        {0, 0.5f, 2, 0.5f, 20},
        {3, 0.5f, 1, 0.5f, 20},    // wrapping past the last edge
        {1, 1, 2, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(s->measurePath(0, c.from_edge, c.from_param, c.to_edge, c.to_param), c.length)
            << c.from_edge << " " << c.from_param << " -> " << c.to_edge << " " << c.to_param;
    EXPECT_NO_FAILURE();
}

TEST_F(PolylinePathTest, PathStartOnTheLongestLoopAndTextOrientation) {
    auto two = polystr(TRUE, {{100, 100}, {101, 100}, {101, 101}, {0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const std::int32_t counts[2] = {3, 4};
    two->setNumPtsOfLoops(counts, 2);
    EXPECT_FALSE(two->findPathStart(FLOAT_POINT(5, -1), 0));
    EXPECT_EQ(two->viewPathLoop(), 1) << "the longer loop";
    EXPECT_EQ(two->viewPathEdge(), 0);
    EXPECT_FLOAT_EQ(two->viewPathParam(), 0.5f);
    // Past the corner: the next edge's start (an edge held to its end counts
    // the distance to its first vertex).
    two->findPathStart(FLOAT_POINT(12, 12), 0);
    EXPECT_EQ(two->viewPathEdge(), 2);
    EXPECT_FLOAT_EQ(two->viewPathParam(), 0.0f);

    // Text definition: a point on the non-negative side of its edge turns
    // the loop around, and the position is found on the turned loop.
    auto s = square();
    EXPECT_FALSE(s->findPathStart(FLOAT_POINT(5, -1), 60)) << "outside: the negative side";
    EXPECT_TRUE(s->findPathStart(FLOAT_POINT(5, 1), 60));
    FLOAT_POINT v;
    s->viewVertexAt(0, v);
    EXPECT_EQ(v.y, 10.0f);
    s->viewVertexAt(3, v);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(s->viewPathEdge(), 2);
    EXPECT_FLOAT_EQ(s->viewPathParam(), 0.5f);
    EXPECT_NO_FAILURE();
}

TEST_F(PolylinePathTest, AnOpenPathNeverStartsOnItsClosingEdge) {
    // Two vertices: the closing edge is the first one backwards.
    auto line = polystr(FALSE, {{0, 0}, {10, 0}});
    for (const FLOAT_POINT& at : {FLOAT_POINT(4, -1), FLOAT_POINT(4, 1), FLOAT_POINT(4, 0)}) {
        SCOPED_TRACE(at.y);
        line->findPathStart(at, 0);
        EXPECT_EQ(line->viewPathEdge(), 0);
        EXPECT_FLOAT_EQ(line->viewPathParam(), 0.4f);
        FLOAT_POINT a, b;
        float t = 0.0f;
        line->locateAlongPath(a, b, &t, 3, 0);
        EXPECT_FLOAT_EQ(a.x + t * (b.x - a.x), 7.0f) << "forward from the first vertex to the second";
    }
    // Text definition on the positive side turns the line around: the way
    // runs from (10, 0) to (0, 0) on the line itself.
    EXPECT_TRUE(line->findPathStart(FLOAT_POINT(4, 1), 60));
    EXPECT_EQ(line->viewPathEdge(), 0);
    EXPECT_FLOAT_EQ(line->viewPathParam(), 0.6f);
    FLOAT_POINT v;
    line->viewVertexAt(0, v);
    EXPECT_EQ(v.x, 10.0f);

    // An open corner: a point nearest the undrawn closing edge starts on the
    // nearest drawn one; closed, the closing edge is a place like any other.
    const std::vector<FLOAT_POINT> corner = {{0, 0}, {10, 0}, {10, 10}};
    auto open = polystr(FALSE, corner);
    open->findPathStart(FLOAT_POINT(4, 5), 0);
    EXPECT_EQ(open->viewPathEdge(), 0);
    auto closed = polystr(TRUE, corner);
    closed->findPathStart(FLOAT_POINT(4, 5), 0);
    EXPECT_EQ(closed->viewPathEdge(), 2);
    EXPECT_NO_FAILURE();
}

TEST_F(PolylinePathTest, PointsAtDistancesFromThePathStart) {
    // The same square with a doubled vertex: the zero-length edge is passed
    // over.
    std::vector<std::unique_ptr<POLYSTR>> shapes;
    shapes.push_back(square());
    shapes.push_back(polystr(TRUE, {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}));
    for (auto& s : shapes) {
        s->findPathStart(FLOAT_POINT(5, -2), 0);
        const struct {
            float distance, offset;
            FLOAT_POINT start, end, at;
        } cases[] = {
            {10, 0, {10, 0}, {10, 10}, {10, 5}},
            {0, 0, {10, 0}, {0, 0}, {5, 0}},      // measured from the edge's other end
            {-10, 0, {0, 10}, {0, 0}, {0, 5}},    // counted back from the full length
            {-50, 0, {0, 10}, {0, 0}, {0, 5}},    // wrapped
            {90, 0, {10, 0}, {10, 10}, {10, 5}},  // around twice and on
            {3, 0, {5, 0}, {10, 0}, {8, 0}},
            {10, 2, {8, 0}, {8, 10}, {8, 5}},     // moved to the inside
        };
        for (const auto& c : cases) {
            FLOAT_POINT a, b;
            float t = -1;
            s->locateAlongPath(a, b, &t, c.distance, c.offset);
            ASSERT_NO_FAILURE();
            EXPECT_NEAR(a.x, c.start.x, 1e-4) << c.distance;
            EXPECT_NEAR(a.y, c.start.y, 1e-4) << c.distance;
            EXPECT_NEAR(b.x, c.end.x, 1e-4) << c.distance;
            EXPECT_NEAR(b.y, c.end.y, 1e-4) << c.distance;
            EXPECT_NEAR(a.x + t * (b.x - a.x), c.at.x, 1e-4) << c.distance;
            EXPECT_NEAR(a.y + t * (b.y - a.y), c.at.y, 1e-4) << c.distance;
        }
    }
}

TEST_F(PolylinePathTest, ChordsMapOntoTheShorterWayAround) {
    auto s = square();
    const struct {
        FLOAT_POINT p, q;
        float fraction;
        FLOAT_POINT want;
    } cases[] = {
        {{5, 0}, {10, 5}, 0.5f, {10, 0}},  // forward is shorter
        {{10, 5}, {5, 0}, 0.5f, {10, 0}},  // backward is shorter
        {{5, 0}, {10, 5}, 0, {5, 0}},
        {{5, 0}, {5, 3}, 1, {5, 3}},       // q itself, not its projection
        {{5, 0}, {5.005f, 0}, 0.5f, {5.005f, 0}},
        {{0, 5}, {10, 5}, 0.25f, {0, 0}},  // equal ways: forward
    };
    for (const auto& c : cases) {
        FLOAT_POINT result;
        result.flag = 9;
        s->mapChordToPath(result, c.p, c.q, c.fraction);
        ASSERT_NO_FAILURE();
        EXPECT_NEAR(result.x, c.want.x, 1e-4) << c.p.x << "," << c.p.y << " " << c.fraction;
        EXPECT_NEAR(result.y, c.want.y, 1e-4) << c.p.x << "," << c.p.y << " " << c.fraction;
        EXPECT_EQ(result.flag, 0);
    }
    FLOAT_POINT first, second;
    s->viewFirstEdge(first, second);
    EXPECT_EQ(second.x, 10.0f);
}

TEST_F(PolylinePathTest, ExtrusionDirectionClosesHairlineGapsOfTheFill) {
    // Two faces side by side with a gap of 0.05 inside pixel columns 4-5.
    std::vector<FLOAT_POINT> pts = {{0, 0}, {4.97f, 0}, {4.97f, 4}, {0, 4}, {5.02f, 0}, {10, 0}, {10, 4}, {5.02f, 4}};
    auto faces = polystr(TRUE, pts);
    const std::int32_t counts[2] = {4, 4};
    faces->setNumPtsOfLoops(counts, 2);
    faces->setAntiAliased(TRUE);
    auto fill = [&] {
        std::vector<std::uint8_t> bytes(10, 0);
        const BBOX box(1, 0, 9, 1);
        faces->setInteriorBox(box);
        faces->initForLoadInterior(1);
        faces->loadInterior(0, reinterpret_cast<char*>(bytes.data()), box, 1);
        faces->endLoadInterior();
        return bytes;
    };
    const auto open = fill();
    EXPECT_EQ(open[4], 247);
    EXPECT_EQ(open[5], 249);
    const D2_VECTOR up(0.0f, -1.0f);
    faces->setExtrusionDirection(&up);
    EXPECT_EQ(fill(), std::vector<std::uint8_t>(10, 255));

    faces->reverseExtrusionDirection();
    EXPECT_EQ(faces->viewExtrusionDirection()->viewDy(), 1.0f);
    // A transform turns the direction with the shape.
    faces->rotate(3.14159265f / 2, FLOAT_POINT(0, 0));
    EXPECT_NEAR(faces->viewExtrusionDirection()->viewDx(), -1.0f, 1e-5);
    EXPECT_NEAR(faces->viewExtrusionDirection()->viewDy(), 0.0f, 1e-5);
    faces->setExtrusionDirection(nullptr);
    EXPECT_EQ(faces->viewExtrusionDirection(), nullptr);
    EXPECT_NO_FAILURE();
}

// A face as the test sees it: its corners and its extrusion direction.
struct FACE {
    std::vector<FLOAT_POINT> corners;
    FLOAT_POINT direction;
};

// The faces of the list in order, checked to be closed one-loop controlled
// polylines; the list and its faces are deleted.
std::vector<FACE> takeFaces(SHAPE_LIST* list) {
    std::vector<FACE> out;
    if (!list) return out;
    GEOM_COMP* shape = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&shape, &found); found; list->viewNext(&shape, &found)) {
        auto* face = dynamic_cast<CONTROLLED_STR*>(shape);
        EXPECT_NE(face, nullptr);
        if (!face) continue;
        EXPECT_TRUE(face->isClosed());
        EXPECT_EQ(face->viewLoopCount(), 1);
        FACE f;
        for (std::int32_t i = 0; i < face->viewNumVertices(); ++i) {
            FLOAT_POINT p;
            face->viewVertexAt(i, p);
            EXPECT_EQ(p.flag, 0);
            f.corners.push_back(p);
        }
        const D2_VECTOR* d = face->viewExtrusionDirection();
        EXPECT_NE(d, nullptr);
        if (d) f.direction = FLOAT_POINT(d->viewDx(), d->viewDy());
        out.push_back(f);
    }
    list->deleteAllShapes();
    delete list;
    return out;
}

void expectFaces(const std::vector<FACE>& got, const std::vector<FACE>& want, const char* name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].corners.size(), want[i].corners.size()) << name << " face " << i;
        for (std::size_t k = 0; k < want[i].corners.size(); ++k) {
            EXPECT_NEAR(got[i].corners[k].x, want[i].corners[k].x, 1e-4) << name << " face " << i << " corner " << k;
            EXPECT_NEAR(got[i].corners[k].y, want[i].corners[k].y, 1e-4) << name << " face " << i << " corner " << k;
        }
        EXPECT_NEAR(got[i].direction.x, want[i].direction.x, 1e-5) << name << " face " << i;
        EXPECT_NEAR(got[i].direction.y, want[i].direction.y, 1e-5) << name << " face " << i;
    }
}

TEST_F(PolylinePathTest, ColumnFacesAreTheSidesTurnedAwayFromTheDirection) {
    const float h = 5.0f * std::sqrt(0.5f);
    const struct {
        const char* name;
        std::vector<FLOAT_POINT> loop;
        FLOAT_POINT direction;
        float depth;
        std::vector<FACE> want;
    } cases[] = {
        // Only the edge (0,10)-(0,0) faces away from +x; dot 0 puts it first.
        {"square along +x", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {1, 0}, 5,
         {{{{0, 10.5f}, {0, 0}, {5, 0}, {5, 10.5f}}, {0, -1}}}},
        // A repeated vertex is passed over and the walk goes on.
        {"repeated vertex", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 10}}, {3, 0}, 5,
         {{{{0, 10.5f}, {0, 0}, {5, 0}, {5, 10.5f}}, {0, -1}}}},
        // Diagonal: the bottom edge (dot > 0) goes first, the left one (dot
        // < 0) last, though the walk meets the left one first.
        {"square diagonally", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {1, 1}, 5,
         {{{{-0.5f, 0}, {10, 0}, {10 + h, h}, {-0.5f + h, h}}, {1, 0}},
          {{{0, 10.5f}, {0, 0}, {h, h}, {h, 10.5f + h}}, {0, -1}}}},
        {"zero direction", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 0}, 5, {}},
        {"zero depth", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {1, 0}, 0, {}},
        {"two vertices", {{0, 0}, {0, 10}}, {1, 0}, 5, {}},
    };
    for (const auto& c : cases) {
        auto shape = polystr(TRUE, c.loop);
        SHAPE_LIST* list = nullptr;
        shape->generateExtrusionFaces(&list, c.depth, &c.direction);
        ASSERT_NO_FAILURE();
        if (c.want.empty()) {
            EXPECT_EQ(list, nullptr) << c.name;
        }
        expectFaces(takeFaces(list), c.want, c.name);
    }
}

TEST_F(PolylinePathTest, ColumnFacesTakeTheShapesDisplaySettingsAndJoinAGivenList) {
    auto shape = square();
    shape->setAntiAliased(TRUE);
    SHAPE_LIST* list = SHAPE_LIST::create("test");
    ASSERT_NE(list, nullptr);
    auto kept = polystr(TRUE, {{0, 0}, {1, 0}, {1, 1}});
    list->addAtEnd(kept.get());
    const FLOAT_POINT right(1, 0), left(-1, 0);
    shape->generateExtrusionFaces(&list, 5, &right);  // first, before the kept member
    shape->generateExtrusionFaces(&list, 5, &left);   // the edge (10,0)-(10,10), dot 0: first again
    ASSERT_NO_FAILURE();
    GEOM_COMP* member = nullptr;
    list->viewAt(2, &member);
    EXPECT_EQ(member, kept.get());
    list->removeMember(kept.get());
    const auto faces = takeFaces(list);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].corners[1].x, 10.0f);
    EXPECT_EQ(faces[0].corners[1].y, 10.0f);
    EXPECT_EQ(faces[1].corners[1].y, 0.0f);
}

TEST_F(PolylinePathTest, BevelFacesBandTheOutlineAndItsInset) {
    const std::vector<FLOAT_POINT> sq = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The walk starts with the edge that ends at the last vertex.
    const std::vector<FACE> inset2 = {
        {{{10, 10}, {0, 10}, {2, 8}, {8, 8}}, {0, 1}},
        {{{0, 10}, {0, 0}, {2, 2}, {2, 8}}, {-1, 0}},
        {{{0, 0}, {10, 0}, {8, 2}, {2, 2}}, {0, -1}},
        {{{10, 0}, {10, 10}, {8, 8}, {8, 2}}, {1, 0}},
    };
    // Insets that cross over (depth beyond the half width) fall back to the
    // quad of the edge and its neighbours: here the whole square each time.
    const std::vector<FACE> too_deep = {
        {{{10, 10}, {0, 10}, {0, 0}, {10, 0}}, {0, 1}},
        {{{0, 10}, {0, 0}, {10, 0}, {10, 10}}, {-1, 0}},
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, -1}},
        {{{10, 0}, {10, 10}, {0, 10}, {0, 0}}, {1, 0}},
    };
    const struct {
        const char* name;
        std::vector<FLOAT_POINT> loop;
        float depth;
        std::vector<FACE> want;
    } cases[] = {
        {"square inset 2", sq, 2, inset2},
        // Vertices closer than 0.01 are one corner: still one face per edge.
        {"near-duplicate corner", {{0, 0}, {0.005f, 0}, {10, 0}, {10, 10}, {0, 10.004f}, {0, 10}}, 2, inset2},
        {"too deep", sq, 6, too_deep},
        {"all within 0.01", {{0, 0}, {0.004f, 0}, {0.004f, 0.004f}}, 2, {}},
        {"zero depth", sq, 0, {}},
    };
    for (const auto& c : cases) {
        auto shape = polystr(TRUE, c.loop);
        shape->setAntiAliased(TRUE);
        SHAPE_LIST* list = nullptr;
        shape->generateExtrusionFaces(&list, c.depth, nullptr);
        ASSERT_NO_FAILURE();
        if (list) {
            GEOM_COMP* member = nullptr;
            Boolean found = FALSE;
            for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
                EXPECT_FALSE(member->isAntiAliased()) << c.name;
        }
        expectFaces(takeFaces(list), c.want, c.name);
    }
    // A short edge whose inset would turn over: its face is the triangle up
    // to where its neighbours' insets meet, on the axis of the trapezoid at
    // 3 sqrt(2) below their crossing (5, 5).
    auto trapezoid = polystr(TRUE, {{0, 0}, {10, 0}, {6, 4}, {4, 4}});
    SHAPE_LIST* list = nullptr;
    trapezoid->generateExtrusionFaces(&list, 3, nullptr);
    ASSERT_NO_FAILURE();
    const auto faces = takeFaces(list);
    ASSERT_EQ(faces.size(), 4u);
    expectFaces({faces[0]}, {{{{6, 4}, {4, 4}, {5, 5 - 3 * std::sqrt(2.0f)}}, {0, 1}}}, "trapezoid top");
}

}  // namespace
