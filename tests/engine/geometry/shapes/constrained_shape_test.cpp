// Placing templates by events: presses, drags and releases give exact
// vertices; every outline drawn on the way is taken away again.
#include <memory>
#include <vector>

#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/constrained_shape.h"
#include "engine/geometry/shapes/rectangle.h"
#include "support/vertex_shape_test.h"

namespace {

constexpr float EPS = 0.0001f;

class ConstrainedShapeTest : public VertexShapeTest {
protected:
    // Press, drags, release; the release's answer.
    template <class SHAPE>
    Boolean place(SHAPE& shape, FLOAT_POINT press, std::vector<FLOAT_POINT> drags, FLOAT_POINT release,
                  std::int16_t drag_key = 0, std::int16_t release_key = 0) {
        Boolean completed = TRUE;
        auto down = at<DOWN_EVENT>(press.x, press.y);
        shape.handleEvent(down, &completed);
        EXPECT_FALSE(completed);
        EXPECT_TRUE(geometryState().construction_in_progress);
        for (const FLOAT_POINT& p : drags) {
            auto drag = at<DRAG_EVENT>(p.x, p.y, drag_key);
            shape.handleEvent(drag);
        }
        auto up = at<UP_EVENT>(release.x, release.y, release_key);
        shape.handleEvent(up, &completed);
        return completed;
    }
    static FLOAT_BBOX boxOf(GEOM_COMP& shape) {
        FLOAT_BBOX b;
        shape.viewBBox(b);
        return b;
    }
    static void expectBox(GEOM_COMP& shape, float top, float left, float right, float bottom, float tol = 2e-5f) {
        const FLOAT_BBOX b = boxOf(shape);
        EXPECT_NEAR(b.top, top, tol);
        EXPECT_NEAR(b.left, left, tol);
        EXPECT_NEAR(b.right, right, tol);
        EXPECT_NEAR(b.bottom, bottom, tol);
    }
    static std::unique_ptr<RECTANGLE> rectangle() {
        return std::make_unique<RECTANGLE>(ImplConstr::detached(RECTANGLE::CLASS_ID, RECTANGLE::BODY_SIZE, RECTANGLE::LINK_SIZE));
    }
};

TEST_F(ConstrainedShapeTest, AClickCoversThePixelUnderThePress) {
    auto r = rectangle();
    r->setRbandRendLayer(layer());
    EXPECT_TRUE(place(*r, FLOAT_POINT(5.3f, 7.8f), {}, FLOAT_POINT(5.3f, 7.8f)));
    ASSERT_NO_FAILURE();
    // From trunc(x) to trunc(x) + 1 - 0.0001 on each axis, mirrored (the
    // template's top-left corner on the press).
    EXPECT_TRUE(sameVertices(verticesOf(*r), {{6 - EPS, 8 - EPS}, {5, 8 - EPS}, {5, 7}, {6 - EPS, 7}}, 2e-5f));
    expectBox(*r, 7, 5, 6 - EPS, 8 - EPS);
    EXPECT_EQ(r->viewTemplate(), nullptr) << "used up";
    EXPECT_FALSE(r->isInConstruction());
    expectCanvasClearedBy(r.get());

    // A finished polyline is placed again from its outline.
    EXPECT_TRUE(place(*r, FLOAT_POINT(0.5f, 0.5f), {FLOAT_POINT(2.5f, 1.5f)}, FLOAT_POINT(2.5f, 1.5f)));
    // The template's box is just under a pixel, taken as one.
    expectBox(*r, 0, 0, 3 - EPS, 2 - EPS, 5e-4f);
    expectCanvasClearedBy(r.get());
}

TEST_F(ConstrainedShapeTest, ShiftSquaresOnlyTheStepsItIsHeldFor) {
    auto r = rectangle();
    r->setRbandRendLayer(layer());
    Boolean completed = FALSE;
    auto down = at<DOWN_EVENT>(49.5f, 59.5f);  // anchor (50, 60)
    r->handleEvent(down, &completed);
    auto shifted = at<DRAG_EVENT>(79.2f, 69.7f, MODIFIER_SHIFT);  // anchor + (30, 10)
    r->handleEvent(shifted);
    expectBox(*r, 59, 49, 60 - EPS, 70 - EPS);
    auto plain = at<DRAG_EVENT>(79.2f, 69.7f);
    r->handleEvent(plain);
    expectBox(*r, 59, 49, 80 - EPS, 70 - EPS);
    auto up = at<UP_EVENT>(79.2f, 69.7f, MODIFIER_SHIFT);
    r->handleEvent(up, &completed);
    EXPECT_TRUE(completed);
    expectBox(*r, 59, 49, 60 - EPS, 70 - EPS);
    expectCanvasClearedBy(r.get());

    // The constrained flag does the same on every step.
    auto c = rectangle();
    c->setConstrained(TRUE);
    c->setRbandRendLayer(layer());
    EXPECT_TRUE(place(*c, FLOAT_POINT(49.5f, 59.5f), {FLOAT_POINT(79.2f, 69.7f)}, FLOAT_POINT(79.2f, 69.7f)));
    expectBox(*c, 59, 49, 60 - EPS, 70 - EPS);
    expectCanvasClearedBy(c.get());
}

TEST_F(ConstrainedShapeTest, FromTheCentre) {
    auto r = rectangle();  // template (0, 0) to (20, 10)
    r->setFromCenter(TRUE);
    r->setRbandRendLayer(layer());
    EXPECT_TRUE(place(*r, FLOAT_POINT(49.5f, 59.5f), {FLOAT_POINT(59.5f, 64.5f)}, FLOAT_POINT(59.5f, 64.5f)));
    // Anchor (50, 60), pointer anchor + (10, 5): half-extents 11 - 0.0001
    // and 6 - 0.0001 about anchor - (1, 1).
    expectBox(*r, 59 - (6 - EPS), 49 - (11 - EPS), 49 + (11 - EPS), 59 + (6 - EPS), 5e-5f);
    expectCanvasClearedBy(r.get());
}

TEST_F(ConstrainedShapeTest, ConstrainedTwoPointLines) {
    struct CASE {
        float dx, dy;
        float ex, ey;
    };
    const CASE cases[] = {{30, 14, 30, 0}, {14, 30, 0, 30}, {30, 20, 20, 20}, {-30, 20, -20, 20}};
    for (const CASE& k : cases) {
        const LONG_POINT ends[2] = {LONG_POINT(0, 0), LONG_POINT(10, 10)};
        CONSTRAINED_STR line(FALSE, ends, 2, TRUE,
                             ImplConstr::detached(CONSTRAINED_STR::CLASS_ID, CONSTRAINED_STR::BODY_SIZE,
                                                  CONSTRAINED_STR::LINK_SIZE));
        ASSERT_NO_FAILURE();
        line.setRbandRendLayer(layer());
        // Anchor (10, 10); the pointer rounds to anchor + (dx, dy).
        const FLOAT_POINT p(9.5f + k.dx, 9.5f + k.dy);
        EXPECT_TRUE(place(line, FLOAT_POINT(9.5f, 9.5f), {p}, p));
        EXPECT_TRUE(sameVertices(verticesOf(line), {{10, 10}, {10 + k.ex, 10 + k.ey}})) << k.dx << ", " << k.dy;
        expectCanvasClearedBy(&line);
    }
    // A click: both ends on the anchor.
    const LONG_POINT ends[2] = {LONG_POINT(0, 0), LONG_POINT(10, 10)};
    CONSTRAINED_STR line(FALSE, ends, 2, FALSE,
                         ImplConstr::detached(CONSTRAINED_STR::CLASS_ID, CONSTRAINED_STR::BODY_SIZE, CONSTRAINED_STR::LINK_SIZE));
    EXPECT_TRUE(place(line, FLOAT_POINT(3.5f, 4.5f), {}, FLOAT_POINT(3.5f, 4.5f)));
    EXPECT_TRUE(sameVertices(verticesOf(line), {{4, 5}, {4, 5}}));
}

TEST_F(ConstrainedShapeTest, DraggingUpLeft) {
    const FLOAT_POINT tri[3] = {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(0, 5)};
    FLOAT_POINT_ARRAY points(tri, 3, ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));

    // A polyline template is mirrored: its top-left corner stays on the press.
    CONSTRAINED_STR str(TRUE, &points, ImplConstr::detached(CONSTRAINED_STR::CLASS_ID, 72, 16));
    str.setRbandRendLayer(layer());
    EXPECT_TRUE(place(str, FLOAT_POINT(99.0f, 99.0f), {FLOAT_POINT(79.0f, 89.0f)}, FLOAT_POINT(79.0f, 89.0f)));
    // Anchor (100, 100), pointer (80, 90) less one: delta (-21 + eps, -11 + eps).
    const float w = -(21 - EPS), h = -(11 - EPS);
    EXPECT_TRUE(sameVertices(verticesOf(str), {{100 - EPS, 100 - EPS}, {100 - EPS + w, 100 - EPS}, {100 - EPS, 100 - EPS + h}}, 5e-5f));
    expectCanvasClearedBy(&str);

    // A curve template keeps its orientation; its vertex order is reversed.
    // The template's box is the curve's (which bulges past the vertices), so
    // the placed curve, not its vertex polygon, fills the dragged box.
    CONSTRAINED_CUR cur(TRUE, &points, ImplConstr::detached(CONSTRAINED_CUR::CLASS_ID, 80, 36));
    cur.setRbandRendLayer(layer());
    // The box is read before the release: the release turns the curve into
    // Bezier form, whose box is that of its control polygons (wider).
    Boolean completed = TRUE;
    auto down = at<DOWN_EVENT>(99.0f, 99.0f);
    cur.handleEvent(down, &completed);
    auto drag = at<DRAG_EVENT>(79.0f, 89.0f);
    cur.handleEvent(drag);
    FLOAT_BBOX placed;
    cur.viewBBox(placed);
    EXPECT_NEAR(placed.left, 79.0f, 1e-3f);
    EXPECT_NEAR(placed.top, 89.0f, 1e-3f);
    EXPECT_NEAR(placed.right, 100.0f, 1e-3f);
    EXPECT_NEAR(placed.bottom, 100.0f, 1e-3f);
    auto up = at<UP_EVENT>(79.0f, 89.0f);
    cur.handleEvent(up, &completed);
    EXPECT_TRUE(completed);
    FLOAT_BBOX released;
    cur.viewBBox(released);
    EXPECT_LE(released.left, placed.left);
    EXPECT_LE(released.top, placed.top);
    EXPECT_GE(released.right, placed.right);
    EXPECT_GE(released.bottom, placed.bottom);
    const auto v = verticesOf(cur);
    ASSERT_EQ(v.size(), 3u);
    // Reversed: vertex 2 is the template's (0, 0), vertex 1 its (10, 0),
    // vertex 0 its (0, 5); all within the curve's box, on it only at its
    // right and bottom (the curve bulges left and up).
    EXPECT_FLOAT_EQ(v[0].first, v[2].first);
    EXPECT_FLOAT_EQ(v[1].second, v[2].second);
    EXPECT_GT(v[1].first, v[2].first);
    EXPECT_GT(v[0].second, v[2].second);
    for (const auto& p : v) {
        EXPECT_GT(p.first, 79.0f);
        EXPECT_LE(p.first, 100.0f);
        EXPECT_GT(p.second, 89.0f);
        EXPECT_LE(p.second, 100.0f);
    }
    EXPECT_TRUE(cur.isBezierCurve()) << "turned into Bezier form at the release";
    expectCanvasClearedBy(&cur);
}

TEST_F(ConstrainedShapeTest, CurveClickDragsAndReleases) {
    CIRCLE prototype;
    GEOM_COMP* copy = nullptr;
    prototype.getConstrainedCopy(&copy, TRUE);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> owned(copy);
    auto* circle = dynamic_cast<CONSTRAINED_CUR*>(copy);
    ASSERT_NE(circle, nullptr);
    EXPECT_TRUE(circle->isConstrained());
    EXPECT_TRUE(circle->isFromCenter());
    circle->setRbandRendLayer(layer());

    // A click: two units across, centred on the anchor (21, 31).
    Boolean completed = FALSE;
    auto down = at<DOWN_EVENT>(20.3f, 30.6f);
    circle->handleEvent(down, &completed);
    expectBox(*circle, 30, 20, 22, 32, 1e-4f);
    // A drag that does not move the rounded point does nothing.
    const int redraws = host_.redraws;
    auto same = at<DRAG_EVENT>(20.9f, 30.1f);
    circle->handleEvent(same);
    EXPECT_EQ(host_.redraws, redraws);
    // The radius follows the smaller distance: pointer at anchor + (10, 4).
    auto drag = at<DRAG_EVENT>(30.3f, 34.2f);
    circle->handleEvent(drag);
    // Square rule: m = 4, the box 5 units each way about anchor - (1, 1).
    expectBox(*circle, 25, 15, 25, 35, 1e-4f);
    auto up = at<UP_EVENT>(90.0f, 90.0f);
    circle->handleEvent(up, &completed);
    EXPECT_TRUE(completed);
    expectBox(*circle, 25, 15, 25, 35, 1e-4f);  // the release itself is not placed
    expectCanvasClearedBy(circle);

    // A press after the release has no template to map: the outline stays.
    const auto kept = verticesOf(*circle);
    auto again = at<DOWN_EVENT>(5.0f, 5.0f);
    circle->handleEvent(again, &completed);
    EXPECT_FALSE(completed);
    EXPECT_EQ(verticesOf(*circle), kept);
    EXPECT_FALSE(geometryState().construction_in_progress);
    EXPECT_NO_FAILURE();
}

// A circle with its anchor set, as a placement sets it.
struct ANCHORED_CIRCLE : CIRCLE {
    void setAnchor(const FLOAT_POINT& p) { anchor_point = p; }
};

TEST_F(ConstrainedShapeTest, TheCircleSquaresByDistance) {
    ANCHORED_CIRCLE circle;
    circle.setAnchor(FLOAT_POINT(10, 10));
    FLOAT_POINT r;
    circle.constrainPoint(FLOAT_POINT(13, 14), r);
    EXPECT_EQ(std::make_pair(r.x, r.y), std::make_pair(16.0f, 16.0f));
    circle.constrainPoint(FLOAT_POINT(10, 10), r);
    EXPECT_EQ(std::make_pair(r.x, r.y), std::make_pair(10.0f, 10.0f));

    // The circle keeps its points apart from a template: a press on it has
    // nothing to map and leaves its vertices.
    const auto kept = verticesOf(circle);
    Boolean completed = TRUE;
    auto down = at<DOWN_EVENT>(9.0f, 9.0f);
    circle.handleEvent(down, &completed);
    EXPECT_FALSE(completed);
    EXPECT_EQ(verticesOf(circle), kept);
    EXPECT_FALSE(geometryState().construction_in_progress);
    EXPECT_NO_FAILURE();
}

TEST_F(ConstrainedShapeTest, TheReleaseIsHeldToThePictureRightAndBottom) {
    host_.has_size = true;
    host_.width = 100;
    host_.height = 80;
    auto r = rectangle();
    r->setRbandRendLayer(layer());
    EXPECT_TRUE(place(*r, FLOAT_POINT(90.5f, 70.5f), {FLOAT_POINT(150.2f, 120.7f)}, FLOAT_POINT(150.2f, 120.7f)));
    expectBox(*r, 70, 90, 100 - EPS, 80 - EPS);
    expectCanvasClearedBy(r.get());

    auto l = rectangle();
    l->setRbandRendLayer(layer());
    EXPECT_TRUE(place(*l, FLOAT_POINT(10.5f, 10.5f), {}, FLOAT_POINT(-30.5f, -10.5f)));
    expectBox(*l, -10, -30, 11 - EPS, 11 - EPS, 5e-5f);  // the left and top are not held
    expectCanvasClearedBy(l.get());
}

TEST_F(ConstrainedShapeTest, DuplicatesCarryTemplateAndFlags) {
    ELLIPSE ellipse;
    GEOM_COMP* copy = nullptr;
    Boolean is_new = FALSE;
    ellipse.duplicate(&copy, nullptr, &is_new);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> owned(copy);
    EXPECT_EQ(typeid(*copy), typeid(CONSTRAINED_CUR)) << "an ellipse copies as its base";
    auto* c = dynamic_cast<CONSTRAINED_CUR*>(copy);
    EXPECT_TRUE(c->isFromCenter());
    ASSERT_NE(c->viewTemplate(), nullptr);
    EXPECT_EQ(c->viewTemplate()->viewCount(), 12);
    EXPECT_EQ(verticesOf(*c), verticesOf(ellipse));
    EXPECT_TRUE(c->isKnotsAllowed());
    EXPECT_FALSE(c->isOpen());
}

}  // namespace
