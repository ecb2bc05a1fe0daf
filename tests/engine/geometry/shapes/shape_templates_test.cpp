// The template shapes: rectangle and square, circle and ellipse, regular
// polygon and star; their vertices against values worked out by hand.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/regular_polygon.h"
#include "support/vertex_shape_test.h"

namespace {

// Builds the template shapes in memory and compares their vertices, in order, with values worked
// out by hand; coordinates that come from sines and cosines are compared within a tolerance. The
// tests also pin which class a shape answers for: a rectangle keeps its own class id, while
// square, circle and polygon answer with that of a constrained base, which is also the type a
// duplicated square takes. A refused call leaves a status behind, and takeCode has to collect it
// before a later no-failure check can pass.
class ShapeTemplatesTest : public VertexShapeTest {};

using Pairs = std::vector<std::pair<float, float>>;

TEST_F(ShapeTemplatesTest, RectangleCornersRunClockwiseFromUpperLeft) {
    RECTANGLE r(ImplConstr::detached(RECTANGLE::CLASS_ID, RECTANGLE::BODY_SIZE, RECTANGLE::LINK_SIZE));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(r.viewClassId(), RECTANGLE::CLASS_ID);
    EXPECT_TRUE(sameVertices(verticesOf(r), {{0, 0}, {20, 0}, {20, 10}, {0, 10}}));
    EXPECT_TRUE(r.isClosed());
    ASSERT_NE(r.viewTemplate(), nullptr) << "placed by dragging as it is";
    EXPECT_EQ(r.viewTemplate()->viewCount(), 4);

    // Corners used as given; viewCorners answers them ordered.
    r.setCorners(LONG_POINT(10, 5), LONG_POINT(2, 1));
    // The first corner given starts the walk even when it is the lower right one. Then come
    // (second x, first y), the second corner and (first x, second y), so (10, 5) and (2, 1) give
    // (2, 5) and (10, 1) in between.
    EXPECT_TRUE(sameVertices(verticesOf(r), {{10, 5}, {2, 5}, {2, 1}, {10, 1}}));
    FLOAT_POINT ul, lr;
    r.viewCorners(ul, lr);
    // The smaller x and y go to the first point and the larger to the second, whatever order the
    // corners were set in.
    EXPECT_EQ(std::make_pair(ul.x, ul.y), std::make_pair(2.0f, 1.0f));
    EXPECT_EQ(std::make_pair(lr.x, lr.y), std::make_pair(10.0f, 5.0f));
    // Equal corners: one point four times.
    r.setCorners(FLOAT_POINT(3, 3), FLOAT_POINT(3, 3));
    r.viewCorners(ul, lr);
    EXPECT_EQ(ul.x, lr.x);
    EXPECT_EQ(ul.y, lr.y);

    // A duplicate is a rectangle with the same vertices and template.
    r.setCorners(LONG_POINT(1, 2), LONG_POINT(30, 40));
    GEOM_COMP* copy = nullptr;
    Boolean is_new = FALSE;
    r.duplicate(&copy, nullptr, &is_new);
    ASSERT_NO_FAILURE();
    // Owned from here on, so that an assertion that leaves the test early does not leak the copy.
    std::unique_ptr<GEOM_COMP> owned(copy);
    auto* rc = dynamic_cast<RECTANGLE*>(copy);
    ASSERT_NE(rc, nullptr);
    EXPECT_TRUE(is_new);
    EXPECT_EQ(verticesOf(*rc), verticesOf(r));
    ASSERT_NE(rc->viewTemplate(), nullptr);
    // The templates are separate objects; sharing one would tie the copy to the lifetime of its
    // source.
    EXPECT_NE(rc->viewTemplate(), r.viewTemplate());
}

TEST_F(ShapeTemplatesTest, SquareIsConstrainedAndCopiesAsAConstrainedPolyline) {
    SQUARE s;
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameVertices(verticesOf(s), {{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_TRUE(s.isConstrained());
    EXPECT_EQ(s.viewClassId(), CONSTRAINED_STR::CLASS_ID);
    // The constraint is not applied to corners set by code: 30 by 10 stays as it is, although the
    // shape answers that it is constrained.
    s.setCorners(LONG_POINT(0, 0), LONG_POINT(30, 10));
    EXPECT_TRUE(sameVertices(verticesOf(s), {{0, 0}, {30, 0}, {30, 10}, {0, 10}})) << "stored unchanged";
    GEOM_COMP* copy = nullptr;
    // The flag telling whether the copy is new may be left out by passing null.
    s.duplicate(&copy, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> owned(copy);
    EXPECT_EQ(typeid(*copy), typeid(CONSTRAINED_STR));
    auto* c = dynamic_cast<CONSTRAINED_STR*>(copy);
    EXPECT_TRUE(c->isConstrained());
    EXPECT_EQ(verticesOf(*c), verticesOf(s));
}

TEST_F(ShapeTemplatesTest, CircleAndEllipsePoints) {
    CIRCLE circle;
    ASSERT_NO_FAILURE();
    ASSERT_EQ(circle.viewNumVertices(), 12);
    EXPECT_TRUE(circle.isConstrained());
    EXPECT_TRUE(circle.isFromCenter());
    EXPECT_EQ(circle.viewClassId(), CONSTRAINED_CUR::CLASS_ID);
    const Pairs c = verticesOf(circle);
    // Twelve points stand 30 degrees apart, so vertex 0 lies at angle 0 and can be compared
    // exactly. Vertex 3 lies at 90 degrees, where a computed cosine need not be exactly zero,
    // hence the tolerance.
    EXPECT_EQ(c[0], std::make_pair(100.0f, 0.0f));
    EXPECT_NEAR(c[3].first, 0.0f, 1e-4);
    EXPECT_NEAR(c[3].second, 100.0f, 1e-4);
    for (const auto& [x, y] : c) EXPECT_NEAR(std::hypot(x, y), 100.0, 1e-4);

    ELLIPSE ellipse;
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(ellipse.isConstrained());
    EXPECT_TRUE(ellipse.isFromCenter());
    const Pairs placed = verticesOf(ellipse);
    // The first quarter of an ellipse with half axes 100 and 50: at 30 degrees x is 100 cos 30 =
    // 86.6025 and y is 50 sin 30 = 25.
    EXPECT_TRUE(sameVertices(Pairs(placed.begin(), placed.begin() + 4),
                             {{100, 0}, {86.6025f, 25}, {50, 43.3013f}, {0, 50}}, 1e-3f));
    ASSERT_NE(ellipse.viewTemplate(), nullptr) << "an ellipse can be placed itself";

    circle.setCenterRadius(LONG_POINT(50, 40), 10);
    EXPECT_TRUE(sameVertices(Pairs{verticesOf(circle)[0]}, {{60, 40}}, 1e-4f));
    // The size is the full width and height, unlike the circle's radius: 20 by 10 gives half axes
    // 10 and 5, so vertex 0 lands on (50 + 10, 40) and vertex 3 on (50, 40 + 5).
    ellipse.setCenterSize(LONG_POINT(50, 40), 20, 10);
    const Pairs e = verticesOf(ellipse);
    EXPECT_TRUE(sameVertices(Pairs{e[0], e[3]}, {{60, 40}, {50, 45}}, 1e-4f));
    // A second sizing compounds on the placed points.
    ellipse.setCenterSize(LONG_POINT(0, 0), 200, 100);
    // 200 by 100 is the size a new ellipse has, so the factors are 1 and the offset is 0, and (60,
    // 40) stays. Sizing from the untouched template would have given (100, 0) instead.
    EXPECT_TRUE(sameVertices(Pairs{verticesOf(ellipse)[0]}, {{60, 40}}, 1e-4f));

    // Once placed, an ellipse has no template left to size.
    Boolean done = FALSE;
    // A press and a release at the same point are enough to place the ellipse; the done flag is
    // read after the release.
    auto down = at<DOWN_EVENT>(4, 4);
    ellipse.handleEvent(down, &done);
    auto up = at<UP_EVENT>(4, 4);
    ellipse.handleEvent(up, &done);
    EXPECT_TRUE(done);
    ellipse.setCenterSize(LONG_POINT(0, 0), 20, 10);
    EXPECT_EQ(takeCode(), ELLIPSE_NO_TEMPLATE);

    CIRCLE dot;
    dot.setCenterRadius(LONG_POINT(7, 9), 0);
    // With radius 0 the twelve vertices fall together on the centre, exactly and without a
    // tolerance.
    for (const auto& p : verticesOf(dot)) EXPECT_EQ(p, std::make_pair(7.0f, 9.0f));
}

TEST_F(ShapeTemplatesTest, RegularPolygonsAndStars) {
    // Coordinates on a circle of radius 100: s is 100 sin 60, a and b are 100 sin 36 and 100 cos
    // 36, c and d are 100 sin 72 and 100 cos 72.
    const float s = 86.60254f, a = 58.778526f, b = 80.9017f, c = 95.10565f, d = 30.901699f;
    struct CASE {
        int sides;
        Boolean star;
        float ratio;
        Pairs want;
    };
    // Four sides put the corners at 100 along both axes, not on the circle of radius 100. For a
    // positive ratio r the inner point is (0.5 - r) times the sum of its two outer neighbours: at
    // 0.2, 0.3 x (100 + 100) = 60, and at 0.5 it falls on the centre. Ratios of 0 and 0.0005 add
    // no inner points, so the star stays a plain square. A negative ratio follows another rule,
    // whose points here do not lie midway between their neighbours.
    const CASE cases[] = {
        {4, FALSE, 0.0f, {{100, -100}, {100, 100}, {-100, 100}, {-100, -100}}},
        {3, FALSE, 0.0f, {{s, -50}, {0, 100}, {-s, -50}}},
        {5, FALSE, 0.0f, {{a, -b}, {c, d}, {0, 100}, {-c, d}, {-a, -b}}},
        {6, FALSE, 0.0f, {{50, -s}, {100, 0}, {50, s}, {-50, s}, {-100, 0}, {-50, -s}}},
        {4, TRUE, 0.0f, {{100, -100}, {100, 100}, {-100, 100}, {-100, -100}}},
        {4, TRUE, 0.0005f, {{100, -100}, {100, 100}, {-100, 100}, {-100, -100}}},
        {4, TRUE, 0.2f, {{100, -100}, {60, 0}, {100, 100}, {0, 60}, {-100, 100}, {-60, 0}, {-100, -100}, {0, -60}}},
        {4, TRUE, 0.5f, {{100, -100}, {0, 0}, {100, 100}, {0, 0}, {-100, 100}, {0, 0}, {-100, -100}, {0, 0}}},
        {4, TRUE, -1.0f, {{100, -100}, {0, -50}, {100, 100}, {-50, 0}, {-100, 100}, {0, 50}, {-100, -100}, {50, 0}}},
    };
    for (const CASE& k : cases) {
        REGULAR_POLYGON p(k.sides, k.star, k.ratio);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(sameVertices(verticesOf(p), k.want, 2e-3f)) << k.sides << " sides, ratio " << k.ratio;
        EXPECT_TRUE(p.isClosed());
        EXPECT_EQ(p.viewClassId(), CONSTRAINED_STR::CLASS_ID);
    }

    // Ratio 0.4 on five sides: each inner point is 0.1 times the sum of its
    // neighbours.
    REGULAR_POLYGON indented(5, TRUE, 0.4f);
    const Pairs v = verticesOf(indented);
    ASSERT_EQ(v.size(), 10u);
    // Odd indices are the inner points, and the remainder by 10 joins the last of them, 9, to
    // vertex 0.
    for (std::size_t k = 1; k < 10; k += 2) {
        EXPECT_NEAR(v[k].first, 0.1f * (v[k - 1].first + v[(k + 1) % 10].first), 1e-4);
        EXPECT_NEAR(v[k].second, 0.1f * (v[k - 1].second + v[(k + 1) % 10].second), 1e-4);
    }
    // A negative ratio on five sides: the pentagram's inner pentagon, the
    // same whatever the magnitude; its points on the circle of radius
    // 100 cos(72) / cos(36).
    REGULAR_POLYGON star(5, TRUE, -0.3f), other(5, TRUE, -7.0f);
    EXPECT_EQ(verticesOf(star), verticesOf(other));
    // About 38.2, from 100 x 0.3090 / 0.8090.
    const double inner = 100.0 * std::cos(72.0 * M_PI / 180) / std::cos(36.0 * M_PI / 180);
    const Pairs pentagram = verticesOf(star);
    for (std::size_t k = 1; k < 10; k += 2)
        EXPECT_NEAR(std::hypot(pentagram[k].first, pentagram[k].second), inner, 1e-3) << k;
    EXPECT_NEAR(pentagram[9].first, 0.0f, 1e-4) << "between the last outer point and the first";
    EXPECT_NEAR(pentagram[9].second, -inner, 1e-3);

    // Fewer than three sides are refused; the shape keeps its vertices.
    REGULAR_POLYGON kept(3, FALSE, 0.0f);
    // A null buffer aims the generator at the shape itself, so the count of 3 below shows that the
    // refusal comes before the vertices are replaced.
    kept.genRegularPolygon(2, FALSE, 0.0f, 0, nullptr);
    EXPECT_EQ(takeCode(), REGULAR_POLYGON_FEW_SIDES);
    EXPECT_EQ(kept.viewNumVertices(), 3);

    // A caller's buffer is sized by the generator and the shape stays.
    std::vector<FLOAT_POINT> buffer;
    kept.genRegularPolygon(6, TRUE, 0.1f, 0, &buffer);
    // Six outer points and six inner ones, since a ratio of 0.1 is large enough to indent the
    // sides.
    EXPECT_EQ(buffer.size(), 12u);
    EXPECT_EQ(kept.viewNumVertices(), 3);
    // The preview turns y over.
    std::vector<FLOAT_POINT> preview;
    kept.loadPreviewPoints(preview, 1.0f, 0, 0.0f, 0.0f);
    ASSERT_EQ(preview.size(), 3u);
    // Vertex 1 is (0, 100) in the shape and comes out at y = -100; x keeps its sign, as point 0
    // shows.
    EXPECT_NEAR(preview[1].y, -100.0f, 1e-4);
    EXPECT_NEAR(preview[0].x, s, 1e-3);
    EXPECT_NO_FAILURE();
}

}  // namespace
