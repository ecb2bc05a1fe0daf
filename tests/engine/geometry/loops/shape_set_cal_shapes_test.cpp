// Loop sets made into shapes (a polyline for straight sets, a poly-curve in
// Bezier form otherwise), into selection regions filled against the
// reference raster of loop_raster.h, into polyline loops; and the loop set
// rebuilt after a knot edit, checked against the reference.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/geometry/curves/controlled_cur.h"
#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "support/loop_raster.h"
#include "support/test_shape.h"

namespace {

using namespace loop_raster;

class AntialiasHost : public TEST_GEOMETRY_HOST {
public:
    Boolean viewAntialiasPreference() const override { return antialias; }
    Boolean antialias = FALSE;
};

class ShapeSetCalShapesTest : public ShapeTest {
protected:
    void SetUp() override {
        ShapeTest::SetUp();
        geometryState().host = &aa_host_;
    }
    static Ring rect(double l, double t, double r, double b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }
    static FLOAT_POINT pointOf(const FLOAT_POINT_ARRAY* a, std::int32_t i) {
        FLOAT_POINT p;
        a->viewPointAt(i, p);
        return p;
    }
    static void expectPoint(const FLOAT_POINT& got, float x, float y, const char* what, int i) {
        EXPECT_EQ(got.x, x) << what << " " << i;
        EXPECT_EQ(got.y, y) << what << " " << i;
    }
    // A loop of straight elements between the given ends (not necessarily
    // joined).
    static LOOP* lines(const std::vector<std::pair<FLOAT_POINT, FLOAT_POINT>>& ends) {
        auto* loop = new LOOP;
        for (const auto& [a, b] : ends) loop->addAShapeElmt(a, b);
        loop->update(TRUE);
        return loop;
    }
    static LOOP* polygon(const Ring& r) {
        std::vector<std::pair<FLOAT_POINT, FLOAT_POINT>> ends;
        for (std::size_t i = 0; i < r.size(); ++i) {
            const P& a = r[i];
            const P& b = r[(i + 1) % r.size()];
            ends.push_back({FLOAT_POINT(static_cast<float>(a.x), static_cast<float>(a.y)),
                            FLOAT_POINT(static_cast<float>(b.x), static_cast<float>(b.y))});
        }
        return lines(ends);
    }
    static std::unique_ptr<SHAPE_SET_CAL> setOfLoops(const std::vector<LOOP*>& loops) {
        auto* list = new LOOP_LIST;
        for (LOOP* l : loops) list->addLoop(l);
        return std::unique_ptr<SHAPE_SET_CAL>(new SHAPE_SET_CAL(&list));
    }
    // The region's alphas over the box, row by row.
    static std::vector<std::uint8_t> alphasOf(REGION* region, const BBOX& box) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight(), 0);
        region->initForLoadAlphas(1);
        region->loadAlphas(reinterpret_cast<char*>(bytes.data()), box, box, 1);
        region->endLoadAlphas();
        return bytes;
    }
    // Every pixel of the box against the even-odd reference of the set.
    static void expectFill(const std::vector<std::uint8_t>& bytes, const BBOX& box, const Set& reference) {
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x) {
                const bool in = inside(reference, x + 0.5, y + 0.5);
                const auto at = static_cast<std::size_t>((y - box.top) * box.viewWidth() + (x - box.left));
                ASSERT_EQ(bytes[at], in ? 255 : 0) << x << "," << y;
            }
    }

    AntialiasHost aa_host_;
};

TEST_F(ShapeSetCalShapesTest, AnEmptySetMakesNoShapeRegionOrPolyline) {
    SHAPE_SET_CAL empty;
    GEOM_COMP* shape = reinterpret_cast<GEOM_COMP*>(&empty);
    empty.makeIntoAShape(&shape);
    EXPECT_EQ(shape, nullptr);
    std::unique_ptr<REGION_LIST> regions(REGION_LIST::create("test"));
    empty.makeIntoARegion(regions.get());
    EXPECT_EQ(regions->viewCount(), 0);
    shape = reinterpret_cast<GEOM_COMP*>(&empty);
    empty.generatePolyStr(&shape, 1.0f);
    EXPECT_EQ(shape, nullptr);
    EXPECT_NO_FAILURE();

    // A set with loops but no list to take its region is refused.
    std::unique_ptr<SHAPE_SET_CAL> square(calculatorOf({rect(0, 0, 4, 4)}));
    square->makeIntoARegion(nullptr);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
}

TEST_F(ShapeSetCalShapesTest, StraightSetsBecomeClosedPolylinesWithTheirLoopCounts) {
    // One square: four vertices, one loop, the identity matrix.
    std::unique_ptr<SHAPE_SET_CAL> square(calculatorOf({rect(10, 20, 30, 40)}));
    GEOM_COMP* made = nullptr;
    square->makeIntoAShape(&made);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> shape(made);
    auto* str = dynamic_cast<CONTROLLED_STR*>(made);
    ASSERT_NE(str, nullptr);
    EXPECT_EQ(str->viewClassId(), CONTROLLED_STR::CLASS_ID);
    EXPECT_TRUE(str->isClosed());
    ASSERT_EQ(str->viewNumVertices(), 4);
    EXPECT_EQ(str->viewLoopCount(), 1);
    const float corners[4][2] = {{10, 20}, {30, 20}, {30, 40}, {10, 40}};
    for (int i = 0; i < 4; ++i) {
        FLOAT_POINT p;
        str->viewVertexAt(i, p);
        expectPoint(p, corners[i][0], corners[i][1], "vertex", i);
    }
    const float(*m)[3] = str->viewTransformMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(m[r][c], r == c ? 1.0f : 0.0f);
    BBOX box;
    str->viewBBox(box);
    EXPECT_EQ(box, BBOX(20, 10, 30, 40));

    // A square and a triangle: seven vertices, loops of 4 and 3, in order.
    std::unique_ptr<SHAPE_SET_CAL> two(calculatorOf({rect(0, 0, 8, 8), {{20, 0}, {30, 0}, {25, 9}}}));
    two->makeIntoAShape(&made);
    ASSERT_NO_FAILURE();
    shape.reset(made);
    str = dynamic_cast<CONTROLLED_STR*>(made);
    ASSERT_NE(str, nullptr);
    ASSERT_EQ(str->viewNumVertices(), 7);
    ASSERT_EQ(str->viewLoopCount(), 2);
    EXPECT_EQ(str->viewNumPtsOfLoop(0), 4);
    EXPECT_EQ(str->viewNumPtsOfLoop(1), 3);
    FLOAT_POINT p;
    str->viewVertexAt(4, p);
    expectPoint(p, 20, 0, "vertex", 4);
}

TEST_F(ShapeSetCalShapesTest, MixedSetsBecomeTheBezierFormWithStraightHandlesOnTheirEnds) {
    // A closed curve loop of two segments, then a straight square.
    const FLOAT_POINT bez[7] = {{0, 0}, {10, -5}, {20, -5}, {30, 0}, {20, 15}, {10, 15}, {0, 0}};
    auto* curve = new LOOP(2, bez);
    curve->update(TRUE);
    auto set = setOfLoops({curve, polygon(rect(40, 0, 50, 10))});
    ASSERT_NO_FAILURE();
    EXPECT_EQ(set->viewKind(), LOOP_KIND_CURVE);
    GEOM_COMP* made = nullptr;
    set->makeIntoAShape(&made);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> shape(made);
    auto* cur = dynamic_cast<CONTROLLED_CUR*>(made);
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(cur->viewClassId(), CONTROLLED_CUR::CLASS_ID);
    EXPECT_TRUE(cur->isBezierCurve());
    EXPECT_EQ(cur->viewBody()[POLYCUR::BEZIER_FORM_OFFSET], 1);
    EXPECT_TRUE(cur->isClosed());
    const FLOAT_POINT_ARRAY* knots = cur->viewVertices();
    const FLOAT_POINT_ARRAY* ins = cur->viewInCntrlPts();
    const FLOAT_POINT_ARRAY* outs = cur->viewOutCntrlPts();
    ASSERT_TRUE(knots && ins && outs);
    ASSERT_EQ(knots->viewCount(), 6);
    ASSERT_EQ(ins->viewCount(), 6);
    ASSERT_EQ(outs->viewCount(), 6);
    ASSERT_EQ(cur->viewLoopCount(), 2);
    EXPECT_EQ(cur->viewNumPtsOfLoop(0), 2);
    EXPECT_EQ(cur->viewNumPtsOfLoop(1), 4);
    // Knots, in-handles (a loop's first knot takes its closing element's
    // second control point) and out-handles; a straight element's handles
    // lie on its own ends.
    const float k[6][2] = {{0, 0}, {30, 0}, {40, 0}, {50, 0}, {50, 10}, {40, 10}};
    const float in[6][2] = {{10, 15}, {20, -5}, {40, 0}, {50, 0}, {50, 10}, {40, 10}};
    const float out[6][2] = {{10, -5}, {20, 15}, {40, 0}, {50, 0}, {50, 10}, {40, 10}};
    for (int i = 0; i < 6; ++i) {
        expectPoint(pointOf(knots, i), k[i][0], k[i][1], "knot", i);
        expectPoint(pointOf(ins, i), in[i][0], in[i][1], "in-handle", i);
        expectPoint(pointOf(outs, i), out[i][0], out[i][1], "out-handle", i);
    }
    // The segments inside a loop are the loop's elements.
    FLOAT_POINT c[4];
    ASSERT_TRUE(cur->viewBezierSegment(0, c));
    for (int i = 0; i < 4; ++i) expectPoint(c[i], bez[i].x, bez[i].y, "segment 0", i);
    ASSERT_TRUE(cur->viewBezierSegment(3, c));
    expectPoint(c[0], 50, 0, "segment 3", 0);
    expectPoint(c[1], 50, 0, "segment 3", 1);
    expectPoint(c[2], 50, 10, "segment 3", 2);
    expectPoint(c[3], 50, 10, "segment 3", 3);
    // The box holds every knot and handle.
    FLOAT_BBOX box;
    cur->viewBBox(box);
    EXPECT_EQ(box.top, -5.0f);
    EXPECT_EQ(box.bottom, 15.0f);
    EXPECT_EQ(box.left, 0.0f);
    EXPECT_EQ(box.right, 50.0f);
}

TEST_F(ShapeSetCalShapesTest, AVertexAfterANearlyAxisParallelLineTakesItsEndCoordinate) {
    const FLOAT_POINT bez[4] = {{0, 0}, {10, 10}, {20, 10}, {0, 0}};
    auto* curve = new LOOP(1, bez);
    curve->update(TRUE);
    // Ends not quite joined: each start lies a little off the end before it.
    LOOP* square = lines({{{100, 0}, {100.0004f, 10}},
                          {{100.0008f, 10}, {110, 10.0003f}},
                          {{110, 10}, {110.0002f, 0}},
                          {{110.5f, 0.0005f}, {100, 0}}});
    auto set = setOfLoops({curve, square});
    ASSERT_NO_FAILURE();
    GEOM_COMP* made = nullptr;
    set->makeIntoAShape(&made);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> shape(made);
    auto* cur = dynamic_cast<CONTROLLED_CUR*>(made);
    ASSERT_NE(cur, nullptr);
    const FLOAT_POINT_ARRAY* knots = cur->viewVertices();
    const FLOAT_POINT_ARRAY* outs = cur->viewOutCntrlPts();
    ASSERT_EQ(knots->viewCount(), 5);
    // After the nearly vertical first line: x := its end x.
    expectPoint(pointOf(knots, 2), 100.0004f, 10, "knot", 2);
    // After the nearly horizontal second line: y := its end y.
    expectPoint(pointOf(knots, 3), 110, 10.0003f, "knot", 3);
    // After the nearly vertical third line: x := 110.0002; the fourth line
    // runs 10.5 in x and 0.0005 in y: the loop's first vertex takes y 0.
    expectPoint(pointOf(knots, 4), 110.0002f, 0.0005f, "knot", 4);
    expectPoint(pointOf(knots, 1), 100, 0, "knot", 1);
    // A straight element's out-handle is its snapped start.
    expectPoint(pointOf(outs, 2), 100.0004f, 10, "out-handle", 2);
}

TEST_F(ShapeSetCalShapesTest, ARegionOfTheUnionOfTwoSquaresFillsAsTheReference) {
    const Set a = {rect(10, 10, 40, 40)}, b = {rect(30, 20, 60, 50)};
    std::unique_ptr<SHAPE_SET_CAL> ca(calculatorOf(a)), cb(calculatorOf(b));
    std::unique_ptr<SHAPE_SET_CAL> both(ca->plus(cb.get()));
    ASSERT_NO_FAILURE();
    ASSERT_NE(both, nullptr);
    const Set reference = {{{10, 10}, {40, 10}, {40, 20}, {60, 20}, {60, 50}, {30, 50}, {30, 40}, {10, 40}}};
    const BBOX box(0, 0, 69, 69);
    for (const Boolean antialias : {FALSE, TRUE}) {
        SCOPED_TRACE(antialias ? "anti-aliased" : "aliased");
        aa_host_.antialias = antialias;
        std::unique_ptr<REGION_LIST> regions(REGION_LIST::create("test"));
        both->makeIntoARegion(regions.get());
        ASSERT_NO_FAILURE();
        ASSERT_EQ(regions->viewCount(), 1);
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        regions->viewFirst(&member, &found);
        std::unique_ptr<REGION> region(static_cast<REGION*>(member));
        std::unique_ptr<GEOM_COMP> shape(region->viewShape());
        regions->removeAll();
        ASSERT_NE(dynamic_cast<CONTROLLED_STR*>(shape.get()), nullptr);
        EXPECT_EQ(region->isAntiAliased(), antialias);
        BBOX region_box;
        shape->viewBBox(region_box);
        EXPECT_EQ(region_box, BBOX(10, 10, 60, 50));
        // Corners on whole numbers: no pixel centre lies on an edge, so
        // every pixel is fully in or out, anti-aliased or not.
        expectFill(alphasOf(region.get(), box), box, reference);
        ASSERT_NO_FAILURE();
        region.reset();
    }
}

TEST_F(ShapeSetCalShapesTest, PolylinesOfCurveLoopsFollowTheCurves) {
    // A circle of four Bezier quarters (radius 20 about (50, 50)).
    const float r = 20, kappa = 0.5522847f * r;
    const FLOAT_POINT bez[13] = {{70, 50}, {70, 50 + kappa}, {50 + kappa, 70}, {50, 70}, {50 - kappa, 70},
                                 {30, 50 + kappa}, {30, 50}, {30, 50 - kappa}, {50 - kappa, 30}, {50, 30},
                                 {50 + kappa, 30}, {70, 50 - kappa}, {70, 50}};
    auto* circle = new LOOP(4, bez);
    circle->update(TRUE);
    auto set = setOfLoops({circle, polygon(rect(0, 0, 10, 10))});
    ASSERT_NO_FAILURE();

    LOOP_LIST* flat = nullptr;
    set->viewPolyStrLoops(&flat, 1.0f);
    ASSERT_NO_FAILURE();
    std::unique_ptr<LOOP_LIST> flat_owner(flat);
    ASSERT_NE(flat, nullptr);
    ASSERT_EQ(flat->viewNumLoops(), 2);
    EXPECT_EQ(flat->viewLoopAt(0)->viewKind(), LOOP_KIND_POLYGON);

    GEOM_COMP* made = nullptr;
    set->generatePolyStr(&made, 1.0f);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> shape(made);
    auto* str = dynamic_cast<CONTROLLED_STR*>(made);
    ASSERT_NE(str, nullptr);
    ASSERT_EQ(str->viewLoopCount(), 2);
    const std::int32_t around = str->viewNumPtsOfLoop(0);
    EXPECT_GT(around, 8);
    EXPECT_EQ(str->viewNumPtsOfLoop(1), 4);
    // The circle's polyline keeps within a pixel of the circle (scale 1).
    for (std::int32_t i = 0; i < around; ++i) {
        FLOAT_POINT p;
        str->viewVertexAt(i, p);
        EXPECT_NEAR(std::hypot(p.x - 50.0, p.y - 50.0), 20.0, 1.0) << i << ": " << p.x << ", " << p.y;
    }
    // The set is left as it was.
    EXPECT_EQ(set->viewLoops()->viewLoopAt(0)->viewKind(), LOOP_KIND_CURVE);
}

// ----- Knot edits: the shape's loop was edited (ring edited, its knot at
// moved_from before); the set of the edited shape is rebuilt.

struct KNOT_EDIT {
    const char* name;
    Set before;          // the loops before the edit
    std::size_t loop;    // the edited loop
    std::size_t vertex;  // its moved vertex
    P to;                // where the vertex went
    bool cross;          // whether the loops then meet
    Op op;               // the edited shape: the first loop op the others (even-odd)
};

class ShapeSetCalKnotEditTest : public ShapeSetCalShapesTest {
protected:
    static Set edited(const KNOT_EDIT& c) {
        Set after = c.before;
        after[c.loop][c.vertex] = c.to;
        return after;
    }
    // The set of the edited shape with the knot edit applied (the knot put
    // back where it was before names the edit).
    void apply(const KNOT_EDIT& c, Boolean* cross, LOOP** edited_loop) {
        const Set after = edited(c);
        set_.reset(calculatorOf(after));
        // Knot k of a polygon loop is the end of element k: the vertex's
        // knot is the one before it.
        std::int32_t global = 0;
        for (std::size_t l = 0; l < c.loop; ++l) global += static_cast<std::int32_t>(after[l].size());
        const std::size_t n = after[c.loop].size();
        const std::int32_t knot = global + static_cast<std::int32_t>((c.vertex + n - 1) % n);
        const P from = c.before[c.loop][c.vertex];
        original_ = set_->viewLoops()->viewLoopAt(static_cast<std::int32_t>(c.loop));
        set_->applyKnotEdit(0, static_cast<int>(c.loop), knot,
                            FLOAT_POINT(static_cast<float>(from.x), static_cast<float>(from.y)), 0, FLOAT_POINT(),
                            FLOAT_POINT(), edited_loop, cross);
    }
    static bool holds(SHAPE_SET_CAL* set, LOOP* loop) {
        LOOP_LIST* list = set->viewLoops();
        for (std::int32_t i = 0; list && i < list->viewNumLoops(); ++i)
            if (list->viewLoopAt(i) == loop) return true;
        return false;
    }
    // A circle of four Bezier quarters about (cx, cy), from its rightmost
    // point on, whose first out-handle is out_handle.
    static LOOP* bezierCircle(float cx, float cy, float r, FLOAT_POINT out_handle) {
        const float k = 0.5522847f * r;
        FLOAT_POINT bez[13] = {{cx + r, cy}, out_handle, {cx + k, cy + r}, {cx, cy + r}, {cx - k, cy + r},
                               {cx - r, cy + k}, {cx - r, cy}, {cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r},
                               {cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}};
        auto* loop = new LOOP(4, bez);
        loop->update(TRUE);
        return loop;
    }
    // The set rebuilt after the first out-handle of its first loop was
    // dragged away from handle_before (applyKnotEdit, then
    // changeShapeByKnotEdit); null after a failure. *live and *cross as
    // applyKnotEdit gives them.
    std::unique_ptr<SHAPE_SET_CAL> rebuiltAfterHandleDrag(FLOAT_POINT handle_before, LOOP** live, Boolean* cross) {
        set_->applyKnotEdit(0, 0, 0, handle_before, 2, FLOAT_POINT(), FLOAT_POINT(), live, cross);
        if (statusFailed()) return nullptr;
        set_->_bindLoops();
        SHAPE_SET_CAL* made = nullptr;
        set_->changeShapeByKnotEdit(*live, &made);
        return std::unique_ptr<SHAPE_SET_CAL>(made);
    }
    std::unique_ptr<SHAPE_SET_CAL> set_;
    LOOP* original_ = nullptr;  // the edited loop as the set was made
};

TEST_F(ShapeSetCalKnotEditTest, TheRebuiltSetCoversTheEditedShape) {
    const Ring outer = rect(0, 0, 100, 100), hole = rect(20, 20, 40, 40);
    const KNOT_EDIT cases[] = {
        // An outer loop dragged over another unites with it.
        {"outer over outer", {rect(0, 0, 40, 40), rect(60, 0, 100, 40)}, 0, 2, {80, 20}, true, Op::UNION},
        // A hole dragged across its outer loop's edge opens it.
        {"hole across the edge", {outer, hole}, 1, 2, {120, 120}, true, Op::DIFFERENCE},
        // An outer loop's corner dragged across its own hole: still a hole.
        {"outer across its own hole", {outer, hole}, 0, 2, {30, 30}, true, Op::DIFFERENCE},
        // An outer loop dragged over another's hole fills what it covers.
        {"outer over another's hole", {rect(0, 0, 30, 30), rect(40, 0, 100, 60), rect(50, 10, 70, 30)}, 0, 2,
         {60, 20}, true, Op::UNION},
        // A hole moved inside its outer loop stays a hole.
        {"hole inside", {outer, hole}, 1, 2, {50, 60}, false, Op::DIFFERENCE},
        // An outer loop pulled away from its hole: the hole is gone (not
        // an island of its own).
        {"outer away from its hole", {outer, rect(60, 60, 80, 80)}, 0, 2, {50, 50}, false, Op::DIFFERENCE},
        // An outer loop pulled over another outer loop, without crossing:
        // the inner one is gone (not a hole).
        {"outer over a whole loop", {rect(0, 0, 40, 40), rect(50, 50, 60, 60)}, 0, 2, {90, 90}, false, Op::UNION},
    };
    for (const KNOT_EDIT& c : cases) {
        SCOPED_TRACE(c.name);
        Boolean cross = FALSE;
        LOOP* live = nullptr;
        apply(c, &cross, &live);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(cross, c.cross ? TRUE : FALSE);
        EXPECT_TRUE(holds(set_.get(), live));
        set_->_bindLoops();
        SHAPE_SET_CAL* made = nullptr;
        set_->changeShapeByKnotEdit(live, &made);
        ASSERT_NO_FAILURE();
        std::unique_ptr<SHAPE_SET_CAL> rebuilt(made);
        ASSERT_NE(rebuilt, nullptr);
        const Set after = edited(c);
        const Set got = setOf(rebuilt.get());
        const Verdict v = compare({after[0]}, Set(after.begin() + 1, after.end()), c.op, got, 1.0);
        std::string loops;
        for (const Ring& r : got) {
            loops += ' ';
            loops += std::to_string(r.size());
            loops += ':';
            loops += std::to_string(signedArea(r));
        }
        EXPECT_TRUE(v.ok) << v.why << loops;
        // A single loop made: the counts are left to the shape conversion.
        if (c.cross && rebuilt->viewLoops()->viewNumLoops() == 1) {
            EXPECT_EQ(rebuilt->viewElmtCount(), 0);
            EXPECT_EQ(rebuilt->viewKind(), 0);
        }
        // And as a shape: a polyline of the rebuilt loops.
        GEOM_COMP* shape = nullptr;
        rebuilt->makeIntoAShape(&shape);
        ASSERT_NO_FAILURE();
        std::unique_ptr<GEOM_COMP> owned(shape);
        EXPECT_NE(dynamic_cast<CONTROLLED_STR*>(shape), nullptr);
    }
}

TEST_F(ShapeSetCalKnotEditTest, AFailedEditLeavesTheLoopsAsTheyCame) {
    const KNOT_EDIT c = {"", {rect(0, 0, 40, 40), rect(60, 0, 100, 40)}, 1, 2, {80, 20}, false, Op::UNION};
    set_.reset(calculatorOf(edited(c)));
    LOOP* first = set_->viewLoops()->viewLoopAt(0);
    LOOP* second = set_->viewLoops()->viewLoopAt(1);
    const Set before = setOf(set_.get());
    struct BAD {
        int edit_type, loop, knot;
        LOOP* live;  // what *edited_loop holds afterwards
    } bad[] = {
        {0, 2, 0, nullptr},     // no third loop
        {1, 0, 8, nullptr},     // no knot 8 in the set
        {0, 1, 9, second},      // loop 1 has no local knot 5
        {0, 0, -1, first},      // nor knot -1
    };
    for (const BAD& b : bad) {
        SCOPED_TRACE(std::to_string(b.loop) + " " + std::to_string(b.knot));
        Boolean cross = TRUE;
        LOOP* live = reinterpret_cast<LOOP*>(&cross);
        set_->applyKnotEdit(b.edit_type, b.loop, b.knot, FLOAT_POINT(1, 1), 0, FLOAT_POINT(), FLOAT_POINT(), &live,
                            &cross);
        EXPECT_EQ(statusCode(), LL_ORDINAL_OUT_OF_BOUNDS);
        clearError();
        EXPECT_EQ(live, b.live);
        EXPECT_EQ(cross, FALSE);
        ASSERT_EQ(set_->viewLoops()->viewNumLoops(), 2);
        EXPECT_EQ(set_->viewLoops()->viewLoopAt(0), first);
        EXPECT_EQ(set_->viewLoops()->viewLoopAt(1), second);
        const Set now = setOf(set_.get());
        ASSERT_EQ(now.size(), before.size());
        for (std::size_t l = 0; l < now.size(); ++l) {
            ASSERT_EQ(now[l].size(), before[l].size());
            for (std::size_t i = 0; i < now[l].size(); ++i) {
                EXPECT_EQ(now[l][i].x, before[l][i].x);
                EXPECT_EQ(now[l][i].y, before[l][i].y);
            }
        }
    }
}

TEST_F(ShapeSetCalKnotEditTest, AnEditedLoopCrossingItselfIsHandedBackRebuilt) {
    // A square's corner dragged across its opposite side: the loop crosses
    // itself (a bow tie), is rebuilt, and the rebuilt loop is handed back.
    const KNOT_EDIT c = {"", {rect(0, 0, 40, 40), rect(60, 60, 80, 80)}, 0, 2, {40, -40}, false, Op::UNION};
    Boolean cross = TRUE;
    LOOP* live = nullptr;
    apply(c, &cross, &live);
    ASSERT_NO_FAILURE();
    ASSERT_NE(live, nullptr);
    EXPECT_NE(live, original_);
    EXPECT_TRUE(holds(set_.get(), live));
    EXPECT_EQ(cross, FALSE);
    set_->_bindLoops();
    SHAPE_SET_CAL* made = nullptr;
    set_->changeShapeByKnotEdit(live, &made);
    ASSERT_NO_FAILURE();
    std::unique_ptr<SHAPE_SET_CAL> rebuilt(made);
    ASSERT_NE(rebuilt, nullptr);
    const Set after = edited(c);
    const Verdict v = compare({after[0]}, {after[1]}, Op::UNION, setOf(rebuilt.get()), 1.0);
    EXPECT_TRUE(v.ok) << v.why;
}

TEST_F(ShapeSetCalKnotEditTest, AHandleEditOfACurveLoopKeepsTheCurvesAndTheHole) {
    // A circle of four Bezier quarters (radius 40 about (50, 50)) whose
    // first out-handle was dragged, with a square hole inside.
    const float r = 40, kappa = 0.5522847f * r;
    const FLOAT_POINT handle_before(90, 50 + kappa), handle_after(95, 60);
    LOOP* circle = bezierCircle(50, 50, r, handle_after);
    set_ = setOfLoops({circle, polygon(rect(40, 40, 60, 60))});
    ASSERT_NO_FAILURE();
    Boolean cross = TRUE;
    LOOP* live = nullptr;
    std::unique_ptr<SHAPE_SET_CAL> rebuilt = rebuiltAfterHandleDrag(handle_before, &live, &cross);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(live, circle);
    EXPECT_EQ(cross, FALSE);
    ASSERT_NE(rebuilt, nullptr);
    ASSERT_EQ(rebuilt->viewLoops()->viewNumLoops(), 2);
    EXPECT_GT(rebuilt->viewLoops()->viewLoopAt(0)->viewArea(), 0.0f);
    EXPECT_LT(rebuilt->viewLoops()->viewLoopAt(1)->viewArea(), 0.0f);
    EXPECT_EQ(rebuilt->viewKind(), LOOP_KIND_CURVE);

    // The shape: a poly-curve whose handles include the dragged one.
    GEOM_COMP* shape = nullptr;
    rebuilt->makeIntoAShape(&shape);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> owned(shape);
    auto* cur = dynamic_cast<CONTROLLED_CUR*>(shape);
    ASSERT_NE(cur, nullptr);
    ASSERT_EQ(cur->viewLoopCount(), 2);
    EXPECT_EQ(cur->viewNumPtsOfLoop(0), 4);
    EXPECT_EQ(cur->viewNumPtsOfLoop(1), 4);
    bool found = false;
    for (const FLOAT_POINT_ARRAY* handles : {cur->viewInCntrlPts(), cur->viewOutCntrlPts()})
        for (std::int32_t i = 0; i < 4; ++i) {
            const FLOAT_POINT p = pointOf(handles, i);
            found = found || (p.x == handle_after.x && p.y == handle_after.y);
        }
    EXPECT_TRUE(found);
}

// A handle of a circle dragged so that the circle now overlaps another
// circle of the same shape: the rebuilt set unites them and keeps both
// circles' curves: one loop of curve pieces (no more than the eight quarters
// and the two crossings), each point of every piece on one of the two
// outlines.
TEST_F(ShapeSetCalKnotEditTest, AKnotEditThatJoinsTwoCurveLoopsKeepsBothCurves) {
    const float kappa = 0.5522847f * 40;
    const FLOAT_POINT handle_before(90, 50 + kappa), handle_after(100, 60);
    set_ = setOfLoops({bezierCircle(50, 50, 40, handle_after),
                       bezierCircle(120, 50, 30, FLOAT_POINT(150, 50 + 0.5522847f * 30))});
    ASSERT_NO_FAILURE();
    // The outlines as they are after the edit.
    const Set outlines = referenceOf(set_.get());
    Boolean cross = FALSE;
    LOOP* live = nullptr;
    std::unique_ptr<SHAPE_SET_CAL> rebuilt = rebuiltAfterHandleDrag(handle_before, &live, &cross);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(cross, TRUE);
    ASSERT_NE(rebuilt, nullptr);
    ASSERT_EQ(rebuilt->viewLoops()->viewNumLoops(), 1);
    LOOP* joined = rebuilt->viewLoops()->viewLoopAt(0);
    EXPECT_EQ(joined->viewKind(), LOOP_KIND_CURVE);
    EXPECT_LE(joined->viewNumOfElmts(), 4 + 4 + 2);
    int curves = 0, off = 0;
    for (std::int32_t e = 0; e < joined->viewNumOfElmts(); ++e) {
        BEZIER_CURVE* curve = joined->viewElmtAt(e)->viewCurve();
        if (!curve) continue;
        ++curves;
        FLOAT_POINT c[4];
        curve->viewControlPts(c);
        for (int k = 0; k <= 16; ++k) {
            const double t = k / 16.0, u = 1 - t;
            const double x = u * u * u * c[0].x + 3 * u * u * t * c[1].x + 3 * u * t * t * c[2].x + t * t * t * c[3].x;
            const double y = u * u * u * c[0].y + 3 * u * u * t * c[1].y + 3 * u * t * t * c[2].y + t * t * t * c[3].y;
            if (!nearEdge(outlines, x, y, 0.05) && off++ == 0) ADD_FAILURE() << "off both outlines: " << x << ", " << y;
        }
    }
    EXPECT_EQ(curves, joined->viewNumOfElmts()) << "every piece a curve";
    EXPECT_EQ(off, 0);
}

TEST_F(ShapeSetCalKnotEditTest, AKnotDeletedFromAnOuterLoopLeavesItsHoleOutside) {
    // The square's corner (100, 100) was deleted: the triangle left no
    // longer holds the hole, which goes (it does not become an island).
    const Ring triangle = {{0, 0}, {100, 0}, {0, 100}}, hole = rect(60, 60, 80, 80);
    set_.reset(calculatorOf({triangle, hole}));
    Boolean cross = TRUE;
    LOOP* live = nullptr;
    // The corner goes back before knot 1 (the end of the element from
    // (100, 0)) to give the loop as it was.
    set_->applyKnotEdit(3, 0, 1, FLOAT_POINT(100, 100), 0, FLOAT_POINT(), FLOAT_POINT(), &live, &cross);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(cross, FALSE);
    ASSERT_TRUE(holds(set_.get(), live));
    EXPECT_EQ(live->viewDepth(), 0);
    // The hole was the square's.
    LOOP* other = set_->viewLoops()->viewLoopAt(0) == live ? set_->viewLoops()->viewLoopAt(1)
                                                          : set_->viewLoops()->viewLoopAt(0);
    EXPECT_EQ(other->viewDepth(), 1);
    EXPECT_LT(other->viewArea(), 0.0f);
    set_->_bindLoops();
    SHAPE_SET_CAL* made = nullptr;
    set_->changeShapeByKnotEdit(live, &made);
    ASSERT_NO_FAILURE();
    std::unique_ptr<SHAPE_SET_CAL> rebuilt(made);
    ASSERT_NE(rebuilt, nullptr);
    ASSERT_EQ(rebuilt->viewLoops()->viewNumLoops(), 1);
    const Verdict v = compare({triangle}, {}, Op::UNION, setOf(rebuilt.get()), 1.0);
    EXPECT_TRUE(v.ok) << v.why;
}

// Random single-knot moves on an outer loop with a hole and on two outer
// loops, against a reference of the roles around each point: a pixel centre
// is inside when the loops around it (outer loops +1, holes -1, the edited
// loop in its new place) add up to more than 0. Checked at every centre
// farther than one from any outline.
TEST_F(ShapeSetCalKnotEditTest, RandomKnotMovesFollowTheRolesAroundEachPoint) {
    auto crossesItself = [](const Ring& r) {
        const std::size_t n = r.size();
        auto sideOf = [](const P& a, const P& b, const P& c) {
            return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        };
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) {
                if (j == i + 1 || (i == 0 && j == n - 1)) continue;
                const P &a = r[i], &b = r[(i + 1) % n], &c = r[j], &d = r[(j + 1) % n];
                const double d1 = sideOf(c, d, a), d2 = sideOf(c, d, b), d3 = sideOf(a, b, c), d4 = sideOf(a, b, d);
                if (d1 * d2 <= 0 && d3 * d4 <= 0) return true;
            }
        return false;
    };
    int made = 0;
    for (std::uint32_t seed = 1; made < 40 && seed < 400; ++seed) {
        Rng rng(seed);
        const bool nested = seed % 2 == 1;
        Set before = nested ? Set{star(rng, uniformInt(rng, 3, 7), 32, 32, 20, 30), star(rng, 4, 32, 32, 4, 8)}
                            : Set{star(rng, uniformInt(rng, 3, 6), 16, 32, 6, 12),
                                  star(rng, uniformInt(rng, 3, 6), 48, 32, 6, 12)};
        before = floated(before);
        const std::size_t loop = static_cast<std::size_t>(uniformInt(rng, 0, 1));
        const std::size_t vertex = static_cast<std::size_t>(uniformInt(rng, 0, static_cast<int>(before[loop].size()) - 1));
        const P to = {std::floor(uniform(rng, 0, 64) * 8) / 8, std::floor(uniform(rng, 0, 64) * 8) / 8};
        KNOT_EDIT c = {"", before, loop, vertex, to, false, Op::UNION};
        const Set after = edited(c);
        if (crossesItself(after[loop])) continue;
        ++made;
        SCOPED_TRACE(seed);
        Boolean cross = FALSE;
        LOOP* live = nullptr;
        apply(c, &cross, &live);
        ASSERT_NO_FAILURE();
        set_->_bindLoops();
        SHAPE_SET_CAL* rebuilt_ptr = nullptr;
        set_->changeShapeByKnotEdit(live, &rebuilt_ptr);
        ASSERT_NO_FAILURE();
        std::unique_ptr<SHAPE_SET_CAL> rebuilt(rebuilt_ptr);
        const Set got = setOf(rebuilt.get());
        // Roles before the edit: the nested case's second loop is a hole.
        const int role[2] = {1, nested ? -1 : 1};
        for (double y = 0.5; y < 64; y += 1)
            for (double x = 0.5; x < 64; x += 1) {
                if (nearEdge(after, x, y, 1.0) || nearEdge(got, x, y, 1.0)) continue;
                int sum = 0;
                for (std::size_t l = 0; l < 2; ++l) sum += inside({after[l]}, x, y) ? role[l] : 0;
                ASSERT_EQ(inside(got, x, y), sum > 0) << x << "," << y << " loop " << loop;
            }
    }
    EXPECT_EQ(made, 40);
}

}  // namespace
