// The booleans, complement, polyline versions and border bands of the vector
// shapes, through their loops and the set calculator.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "support/loop_raster.h"
#include "support/offset_reference.h"
#include "support/test_shape.h"

namespace {

class GeomCompBooleansTest : public ShapeTest {
protected:
    static std::unique_ptr<POLYSTR> polygon(std::vector<FLOAT_POINT> points) {
        return std::unique_ptr<POLYSTR>(POLYSTR::create(TRUE, points.data(), static_cast<std::int32_t>(points.size())));
    }
    static std::unique_ptr<POLYSTR> square(float left, float top, float side) {
        return polygon({FLOAT_POINT(left, top), FLOAT_POINT(left + side, top), FLOAT_POINT(left + side, top + side),
                        FLOAT_POINT(left, top + side)});
    }
    static std::vector<std::pair<float, float>> vertices(GEOM_COMP* shape) {
        std::vector<std::pair<float, float>> out;
        auto* vertex_shape = dynamic_cast<ANALYTIC_SHAPE*>(shape);
        if (!vertex_shape || !vertex_shape->viewVertices()) return out;
        FLOAT_POINT_ARRAY* points = vertex_shape->viewVertices();
        for (std::int32_t i = 0; i < points->viewCount(); ++i) {
            FLOAT_POINT p;
            points->viewPointAt(i, p);
            out.emplace_back(p.x, p.y);
        }
        return out;
    }
};

TEST_F(GeomCompBooleansTest, LoopsAreCachedUntilTheGeometryChanges) {
    auto shape = square(0, 0, 10);
    LOOP_LIST* loops = shape->viewLoopListPtr();
    ASSERT_NO_FAILURE();
    ASSERT_NE(loops, nullptr);
    EXPECT_EQ(loops->viewNumLoops(), 1);
    EXPECT_EQ(loops->viewTotalVertexCount(), 4);
    EXPECT_EQ(shape->viewLoopListPtr(), loops);
    shape->dropCachedLoops(TRUE);
    LOOP_LIST* rebuilt = shape->viewLoopListPtr();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->viewTotalVertexCount(), 4);

    // A shape that exports no loops caches an empty list.
    TEST_SHAPE plain;
    ASSERT_NE(plain.viewLoopListPtr(), nullptr);
    EXPECT_EQ(plain.viewLoopListPtr()->viewNumLoops(), 0);
    EXPECT_NO_FAILURE();
}

// A shape combined with itself is a copy of itself for all three operations
// (the difference too: not an empty shape), and the in-place forms change
// nothing.
TEST_F(GeomCompBooleansTest, AShapeWithItselfGivesACopy) {
    auto shape = polygon({FLOAT_POINT(1.5f, 2.25f), FLOAT_POINT(30, 4), FLOAT_POINT(12, 40)});
    shape->setAntiAliased(TRUE);
    using OP = void (GEOM_COMP::*)(const GEOM_COMP&, GEOM_COMP**) const;
    for (OP op : {static_cast<OP>(&GEOM_COMP::plus), static_cast<OP>(&GEOM_COMP::minus),
                  static_cast<OP>(&GEOM_COMP::intersect)}) {
        GEOM_COMP* result = nullptr;
        ((*shape).*op)(*shape, &result);
        ASSERT_NO_FAILURE();
        ASSERT_NE(result, nullptr);
        std::unique_ptr<GEOM_COMP> owned(result);
        EXPECT_NE(result, shape.get());
        EXPECT_EQ(vertices(result), vertices(shape.get()));
        EXPECT_TRUE(result->isAntiAliased());
    }
    const auto before = vertices(shape.get());
    shape->plusInPlace(*shape);
    shape->minusInPlace(*shape);
    shape->intersectInPlace(*shape);
    static_cast<GEOM_COMP&>(*shape) = *shape;
    EXPECT_NO_FAILURE();
    EXPECT_EQ(vertices(shape.get()), before);
}

// Two different outlines combine through their loops; the in-place forms
// take the result, and a shape's own outline is left alone by the others.
TEST_F(GeomCompBooleansTest, TwoSquaresCombineThroughTheirLoops) {
    auto a = square(0, 0, 10);
    auto b = square(5, 5, 10);
    a->setAntiAliased(TRUE);
    struct CASE {
        const char* name;
        void (GEOM_COMP::*op)(const GEOM_COMP&, GEOM_COMP**) const;
        std::vector<std::pair<float, float>> corners;
    } cases[] = {
        {"union", &GEOM_COMP::plus, {{0, 0}, {10, 0}, {10, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 10}, {0, 10}}},
        {"difference", &GEOM_COMP::minus, {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}}},
        {"intersection", &GEOM_COMP::intersect, {{5, 5}, {10, 5}, {10, 10}, {5, 10}}},
    };
    const auto before = vertices(b.get());
    for (const CASE& c : cases) {
        GEOM_COMP* result = nullptr;
        ((*a).*c.op)(*b, &result);
        ASSERT_NO_FAILURE() << c.name;
        ASSERT_NE(result, nullptr) << c.name;
        std::unique_ptr<GEOM_COMP> owned(result);
        auto got = vertices(result);
        // The same outline from whichever corner the trace started at.
        ASSERT_EQ(got.size(), c.corners.size()) << c.name;
        auto start = std::find(got.begin(), got.end(), c.corners[0]);
        ASSERT_NE(start, got.end()) << c.name;
        std::rotate(got.begin(), start, got.end());
        EXPECT_EQ(got, c.corners) << c.name;
        EXPECT_TRUE(result->isAntiAliased()) << c.name;
        EXPECT_EQ(vertices(b.get()), before) << c.name;
    }
    a->minusInPlace(*b);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(vertices(a.get()).size(), 6u);

    // Shapes apart: the overlap is nothing, and the caller's result is null.
    auto far = square(100, 100, 5);
    GEOM_COMP* none = a.get();
    a->intersect(*far, &none);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(none, nullptr);
}

TEST_F(GeomCompBooleansTest, AssignmentTakesTheOtherGeometryAndDisplay) {
    auto shape = square(0, 0, 10);
    auto other = polygon({FLOAT_POINT(3, 4), FLOAT_POINT(20, 4), FLOAT_POINT(20, 9), FLOAT_POINT(8, 30)});
    other->setAntiAliased(TRUE);
    static_cast<GEOM_COMP&>(*shape) = *other;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(vertices(shape.get()), vertices(other.get()));
    EXPECT_TRUE(shape->isAntiAliased());
    FLOAT_BBOX a, b;
    shape->viewBBox(a);
    other->viewBBox(b);
    EXPECT_EQ(a, b);
}

// Without a usable outline the complement is the picture box grown by one on
// every side, the picture box first grown to hold the shape.
TEST_F(GeomCompBooleansTest, ComplementWithoutLoopsIsThePictureGrownByOne) {
    struct CASE {
        BBOX picture;
        BBOX grown;
    };
    // The shape's integer box is (top 2, left 3, right 40, bottom 20).
    const CASE cases[] = {
        {BBOX(0, 0, -1, -1), BBOX(2, 3, 40, 20)},
        {BBOX(0, 0, 30, 10), BBOX(0, 0, 40, 20)},
        {BBOX(-5, -6, 50, 60), BBOX(-5, -6, 50, 60)},
    };
    for (const CASE& c : cases) {
        TEST_SHAPE shape({{FLOAT_POINT(3, 2), FLOAT_POINT(40, 20)}});
        BBOX picture = c.picture;
        GEOM_COMP* out = nullptr;
        shape.invertDuplicateIntoGeomCompByBBox(&out, picture);
        ASSERT_NO_FAILURE();
        ASSERT_NE(out, nullptr);
        std::unique_ptr<GEOM_COMP> owned(out);
        EXPECT_EQ(picture, c.grown);
        // The box loop covers its last row and column (0.9375 past them).
        const float right = c.grown.right + 1.9375f, bottom = c.grown.bottom + 1.9375f;
        const std::vector<std::pair<float, float>> corners = {{c.grown.left - 1.0f, c.grown.top - 1.0f},
                                                               {right, c.grown.top - 1.0f},
                                                               {right, bottom},
                                                               {c.grown.left - 1.0f, bottom}};
        EXPECT_EQ(vertices(out), corners);
    }
}

TEST_F(GeomCompBooleansTest, PolylineVersionAtZoomOneIsAFreshDuplicate) {
    auto shape = polygon({FLOAT_POINT(0.5f, 0.25f), FLOAT_POINT(9, 1), FLOAT_POINT(4, 7)});
    GEOM_COMP* out = nullptr;
    shape->generatePolyStr(&out, 1.0f);
    ASSERT_NO_FAILURE();
    ASSERT_NE(out, nullptr);
    std::unique_ptr<GEOM_COMP> owned(out);
    EXPECT_NE(out, shape.get());
    EXPECT_EQ(out->viewKind(), GEOM_KIND_POLYSTR);
    EXPECT_EQ(vertices(out), vertices(shape.get()));

    // Any other zoom goes through the loops: a new polyline of the same
    // corners (its first vertex may be another corner).
    GEOM_COMP* zoomed = nullptr;
    shape->generatePolyStr(&zoomed, 1.0001f);
    ASSERT_NO_FAILURE();
    ASSERT_NE(zoomed, nullptr);
    std::unique_ptr<GEOM_COMP> zoomed_owner(zoomed);
    EXPECT_EQ(zoomed->viewKind(), GEOM_KIND_POLYSTR);
    std::vector<std::pair<float, float>> got = vertices(zoomed), want = vertices(shape.get());
    ASSERT_EQ(got.size(), want.size());
    const auto first = std::find(got.begin(), got.end(), want[0]);
    ASSERT_NE(first, got.end());
    std::rotate(got.begin(), first, got.end());
    EXPECT_EQ(got, want);
}

TEST_F(GeomCompBooleansTest, BorderZoomFollowsTheShapeSize) {
    struct CASE {
        float w, h, zoom, tolerance;
    };
    const CASE cases[] = {
        {40, 400, 2.0f, 1.7f},  {400, 49.9f, 2.0f, 1.7f}, {60, 200, 1.5f, 1.45f},
        {900, 300, 1.0f, 0.16f}, {300, 801, 1.0f, 0.16f}, {100, 800, 1.2f, 0.7f},
        {0, 0, 2.0f, 1.7f},
    };
    for (const CASE& c : cases) {
        float zoom = 0, tolerance = 0;
        GEOM_COMP::_borderZoom(c.w, c.h, &zoom, &tolerance);
        EXPECT_FLOAT_EQ(zoom, c.zoom) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(tolerance, c.tolerance) << c.w << " x " << c.h;
    }
}

// A border whose flattened loops hold fewer than three vertices is
// degenerate with no shape and no error.
TEST_F(GeomCompBooleansTest, BorderOfCollapsedLoopsIsDegenerate) {
    auto flat = polygon({FLOAT_POINT(0, 0), FLOAT_POINT(10, 0)});
    GEOM_COMP* out = flat.get();
    EXPECT_TRUE(flat->_viewBorderShape(&out, 2.0f, 5.0f, 0.0f));
    EXPECT_NO_FAILURE();
    EXPECT_EQ(out, nullptr);
}

// The band of a shape end to end, at the zooms of a small and a large
// shape: flattened, banded by the calculator, scaled back and put where the
// shape is; for axis-parallel outlines it is the band of the Chebyshev
// reference. The shape is left where it was and records nothing (it is
// measured on a moved copy).
TEST_F(GeomCompBooleansTest, BorderBandsEndToEnd) {
    const struct {
        const char* name;
        std::vector<FLOAT_POINT> outline;
        float inner, outer;
    } cases[] = {
        {"notched frame", {{3, 7}, {13, 7}, {13, 15}, {21, 15}, {21, 7}, {43, 7}, {43, 31}, {3, 31}}, 2, 5},
        {"notched frame inwards", {{3, 7}, {13, 7}, {13, 15}, {21, 15}, {21, 7}, {43, 7}, {43, 31}, {3, 31}}, -3, 1},
        {"large L", {{100, 50}, {1000, 50}, {1000, 350}, {400, 350}, {400, 950}, {100, 950}}, -20, 12},
    };
    for (const auto& c : cases) {
        auto shape = polygon(c.outline);
        const auto before = vertices(shape.get());
        GEOM_COMP* out = nullptr;
        EXPECT_FALSE(shape->_viewBorderShape(&out, c.inner, c.outer, 0.0f)) << c.name;
        std::unique_ptr<GEOM_COMP> owned(out);
        ASSERT_NO_FAILURE() << c.name;
        ASSERT_NE(out, nullptr) << c.name;
        loop_raster::Ring ring;
        for (const FLOAT_POINT& p : c.outline) ring.push_back({p.x, p.y});
        SHAPE_SET_CAL band(out);
        const double step = c.outline[1].x > 500 ? 8.0 : 0.5;
        const offset_reference::Verdict v =
            offset_reference::checkBand({ring}, c.inner, c.outer, loop_raster::setOf(&band), step, 0.3);
        EXPECT_TRUE(v.ok) << c.name << ": " << v.why;
        EXPECT_EQ(vertices(shape.get()), before) << c.name;
        EXPECT_EQ(shape->viewTransformObjectList(), nullptr) << c.name;
    }
}

// With equal widths a band that falls apart into more than one loop beyond
// the shape's own is degenerate, but it is still returned: three squares on
// thin bars shrink into three loops.
TEST_F(GeomCompBooleansTest, EqualWidthsThatSplitTheOutlineAreDegenerate) {
    auto beads = polygon({{0, 0}, {20, 0}, {20, 9}, {40, 9}, {40, 0}, {60, 0}, {60, 9}, {80, 9}, {80, 0}, {100, 0},
                          {100, 20}, {80, 20}, {80, 11}, {60, 11}, {60, 20}, {40, 20}, {40, 11}, {20, 11}, {20, 20},
                          {0, 20}});
    GEOM_COMP* out = nullptr;
    EXPECT_TRUE(beads->_viewBorderShape(&out, -3.0f, -3.0f, 0.0f));
    std::unique_ptr<GEOM_COMP> owned(out);
    ASSERT_NO_FAILURE();
    ASSERT_NE(out, nullptr);
    SHAPE_SET_CAL band(out);
    EXPECT_EQ(band.viewLoops()->viewNumLoops(), 3);

    // Shrunk by 0.5 it stays one loop: no degenerate band.
    GEOM_COMP* thin = nullptr;
    EXPECT_FALSE(beads->_viewBorderShape(&thin, -0.5f, -0.5f, 0.0f));
    std::unique_ptr<GEOM_COMP> thin_owned(thin);
    ASSERT_NO_FAILURE();
    ASSERT_NE(thin, nullptr);
}

// The complement of a complement by the same picture box is the shape's
// outline again.
TEST_F(GeomCompBooleansTest, ComplementOfTheComplement) {
    auto shape = polygon({FLOAT_POINT(10, 10), FLOAT_POINT(50, 12), FLOAT_POINT(30, 40)});
    BBOX picture(0, 0, 99, 59);
    GEOM_COMP* inverse = nullptr;
    shape->invertDuplicateIntoGeomCompByBBox(&inverse, picture);
    std::unique_ptr<GEOM_COMP> inverse_owned(inverse);
    ASSERT_NO_FAILURE();
    ASSERT_NE(inverse, nullptr);
    EXPECT_EQ(picture, BBOX(0, 0, 99, 59));
    GEOM_COMP* back = nullptr;
    inverse->invertDuplicateIntoGeomCompByBBox(&back, picture);
    std::unique_ptr<GEOM_COMP> back_owned(back);
    ASSERT_NO_FAILURE();
    ASSERT_NE(back, nullptr);
    auto got = vertices(back);
    const auto want = vertices(shape.get());
    ASSERT_EQ(got.size(), want.size());
    auto start = std::find(got.begin(), got.end(), want[0]);
    ASSERT_NE(start, got.end());
    std::rotate(got.begin(), start, got.end());
    EXPECT_EQ(got, want);
}

}  // namespace
