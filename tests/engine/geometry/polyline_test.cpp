// The line family, the polyline and poly-curve that the shape base is built
// with, and the loop-set calculator's constructions.
#include <memory>
#include <string>

#include "engine/foundation/class_factory.h"
#include "engine/geometry/curve_line.h"
#include "engine/geometry/line.h"
#include "engine/geometry/loop.h"
#include "engine/geometry/point_array.h"
#include "engine/geometry/constrained_shape.h"
#include "engine/geometry/polyline.h"
#include "engine/geometry/shape_set_cal.h"
#include "support/test_shape.h"

namespace {

// Several tests provoke a failure on purpose and then take or clear its code, because a code left
// standing would fail the next check for no failure. Shapes and loop lists come back as raw
// pointers, which are put under a unique_ptr once they have been checked.
class PolylineTest : public ShapeTest {};

TEST_F(PolylineTest, AbstractShapeClassesAreNeverStored) {
    for (Otype id : {GEOM_COMP::CLASS_ID, ANALYTIC_SHAPE::CLASS_ID, POLYCUR::CLASS_ID, POLYSTR::CLASS_ID}) {
        // The two answers have to agree: a class that is not concrete must not offer a load
        // constructor either, or a file could still create one.
        EXPECT_FALSE(PERS_CLASS_FACTORY::isConcreteClass(id)) << id;
        EXPECT_EQ(PERS_CLASS_FACTORY::viewLoadConstructor(id), nullptr) << id;
    }
    // The arrays and the transform records are loaded by the factory once the
    // geometry has registered them (the session does it at start-up).
    registerGeometryClasses();
    for (Otype id : {21, 22, 270, 271, 272, 273, 274, 275})
        EXPECT_NE(PERS_CLASS_FACTORY::viewLoadConstructor(id), nullptr) << id;
}

TEST_F(PolylineTest, LineFamily) {
    STRLINE line;
    EXPECT_EQ(line.viewLineKind(), LINE_KIND_STRLINE);
    line.setEnds(LONG_POINT(0, 0), LONG_POINT(10, 5));
    // The line rises 5 over 10, a slope of 0.5. The crossings below follow from it: y = 2.5 is met
    // at x = 2.5 / 0.5 = 5, and x = 3 gives y = 1.5 before rounding.
    EXPECT_FLOAT_EQ(line.viewSlope(), 0.5f);
    float x = -1;
    Boolean in_range = FALSE;
    line.calXIntersect(2.5f, &x, &in_range);
    EXPECT_TRUE(in_range);
    EXPECT_FLOAT_EQ(x, 5.0f);
    x = -1;
    // 6 is beyond the upper end at y = 5. The caller learns this from in_range alone, so x was set
    // to -1 beforehand to show that it is left alone.
    line.calXIntersect(6.0f, &x, &in_range);
    EXPECT_FALSE(in_range);
    EXPECT_EQ(x, -1.0f) << "not written";
    std::int32_t y = -1;
    line.calYIntersect(3, &y);
    EXPECT_EQ(y, 2) << "trunc(1.5 + 0.5)";
    EXPECT_EQ(line.viewDeltaY(), 5.0f);
    EXPECT_EQ(line.viewLeft(), 0.0f);

    STRLINE vertical;
    vertical.setEnds(LONG_POINT(4, 0), LONG_POINT(4, 9));
    vertical.calYIntersect(4, &y);
    // statusCode leaves the failure in place so that its message can still be read; clearError
    // then removes it before the horizontal line is tried.
    EXPECT_EQ(statusCode(), STRLINE_VERTICAL);
    EXPECT_STREQ(statusMessage(), "Vertical Line.");
    clearError();
    STRLINE flat;
    flat.setEnds(LONG_POINT(0, 3), LONG_POINT(8, 3));
    EXPECT_EQ(flat.viewSlope(), 0.0f);
    // With slope 0 the division used for a sloped line is not possible and each x on the line
    // would be a crossing. The first end's x stands for them, and the call counts as in range.
    flat.calXIntersect(3.0f, &x, &in_range);
    EXPECT_TRUE(in_range);
    EXPECT_EQ(x, 0.0f) << "a horizontal line answers its first end";

    // The base answers as an abstract member of the family.
    LINE base;
    EXPECT_EQ(base.viewLineKind(), LINE_KIND_LINE);
    // assign returns the object it was called on, so the address is compared and not the value.
    EXPECT_EQ(base.assign(flat), &base);
    base.viewTop();
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    LINE_CROSSING crossings[3];
    // Starts at 5 so that the 0 checked below can only come from the call, which must set the
    // count even though it fails.
    std::int32_t count = 5;
    base.viewXCrossings(2.0f, crossings, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
}

TEST_F(PolylineTest, PolylineLoopsPointPathAndPostScript) {
    const FLOAT_POINT pts[3] = {FLOAT_POINT(0, 0), FLOAT_POINT(10.5f, 0), FLOAT_POINT(10.5f, 5)};
    std::unique_ptr<POLYSTR> closed(POLYSTR::create(TRUE, pts, 3));
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->viewKind(), GEOM_KIND_POLYSTR);
    EXPECT_EQ(closed->viewVertexCount(), 3);
    EXPECT_FALSE(closed->isOpen());
    FLOAT_BBOX box;
    closed->viewBBox(box);
    EXPECT_EQ(box, FLOAT_BBOX(0, 0, 10.5f, 5));

    LOOP_LIST loops;
    closed->appendLoopsTo(&loops);
    ASSERT_EQ(loops.viewNumLoops(), 1);
    // A closed outline has as many edges as vertices, the last one leading back to the start. The
    // open shape made below from the same three points has no such edge and gives two elements.
    EXPECT_EQ(loops.viewLoopAt(0)->viewNumOfElmts(), 3);
    EXPECT_EQ(loops.viewLoopAt(0)->viewKind(), LOOP_KIND_POLYGON);
    std::unique_ptr<POLYSTR> open(POLYSTR::create(FALSE, pts, 3));
    open->appendLoopsTo(&loops);
    EXPECT_EQ(loops.viewLoopAt(1)->viewNumOfElmts(), 2);
    // Both shapes were appended to one list, so the total is 3 + 2.
    EXPECT_EQ(loops.viewTotalVertexCount(), 5);

    std::string text, line;
    int more = 0;
    closed->viewFirstPathLine(line, &more);
    // more is tested before the line is added, so the call that finds the path exhausted
    // contributes no text.
    while (more) {
        text += line;
        closed->viewNextPathLine(line, &more);
    }
    EXPECT_EQ(text,
              "0.000000 0.000000 moveto\n10.500000 0.000000 lineto\n10.500000 5.000000 lineto\nclosepath\n");

    // Two places cannot hold the three vertices, so the path needs a second call, and complete has
    // to stay false after the first.
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(2));
    Boolean complete = FALSE;
    // Puts the loader at the start of the path; the two loads that follow continue from one
    // another without another init.
    closed->initForLoadPointPath();
    closed->loadPointPath(points.get(), &complete);
    EXPECT_FALSE(complete);
    closed->loadPointPath(points.get(), &complete);
    EXPECT_TRUE(complete);
    LONG_POINT last;
    points->viewPointAt(0, last);
    // The first point of the second portion has x = 10.5 in the shape. Going to integers drops the
    // fraction and does not round up to 11.
    EXPECT_EQ(last.x, 10) << "truncated";
    EXPECT_NO_FAILURE();
}

TEST_F(PolylineTest, ConstrainedCopies) {
    const FLOAT_POINT pts[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(4, 0), FLOAT_POINT(4, 4), FLOAT_POINT(0, 4)};
    std::unique_ptr<POLYSTR> shape(POLYSTR::create(TRUE, pts, 4));
    GEOM_COMP* copy = nullptr;
    shape->getConstrainedCopy(&copy, TRUE);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> owned(copy);
    auto* constrained = dynamic_cast<CONSTRAINED_STR*>(copy);
    ASSERT_NE(constrained, nullptr);
    EXPECT_EQ(constrained->viewClassId(), CONSTRAINED_STR::CLASS_ID);
    EXPECT_TRUE(constrained->isKnotsAllowed());
    EXPECT_EQ(constrained->viewNumVertices(), 4);
    // The copy must have its own vertex array, since editing its points would otherwise change the
    // source shape.
    EXPECT_NE(constrained->viewTemplate(), shape->viewVertices()) << "a copy";

    POLYCUR curve(ImplConstr::detached(POLYCUR::CLASS_ID, POLYCUR::BODY_SIZE, POLYCUR::LINK_SIZE));
    EXPECT_EQ(curve.viewKind(), GEOM_KIND_POLYCUR);
    curve.setVertices(pts, 4, FALSE);
    EXPECT_TRUE(curve.isOpen());
    // The curve has four vertices, yet bit 40 is accepted: the flag sets grow by index and are not
    // limited by the vertex count.
    curve._setStrlineFlag(40);
    EXPECT_TRUE(curve.isStrlineFlagged(40));
    EXPECT_FALSE(curve.isStrlineFlagged(39));
    curve.clearStrlineFlags();
    EXPECT_FALSE(curve.isStrlineFlagged(40));
    // Reusing copy loses nothing, because the first result already belongs to owned.
    curve.getConstrainedCopy(&copy, FALSE);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> owned_curve(copy);
    EXPECT_EQ(copy->viewClassId(), CONSTRAINED_CUR::CLASS_ID);
    // The class id tells the constrained curve from a plain one, while the kind stays that of a
    // poly-curve, so code that goes by kind treats both alike.
    EXPECT_EQ(copy->viewKind(), GEOM_KIND_POLYCUR);
}

TEST_F(PolylineTest, LoopSetsBecomeShapes) {
    SHAPE_SET_CAL box(BBOX(0, 0, 10, 5));
    GEOM_COMP* shape = nullptr;
    box.makeIntoAShape(&shape);
    ASSERT_NO_FAILURE();
    ASSERT_NE(shape, nullptr);
    std::unique_ptr<GEOM_COMP> owned(shape);
    BBOX b;
    shape->viewBBox(b);
    EXPECT_EQ(b, BBOX(0, 0, 10, 5));
    EXPECT_EQ(shape->viewVertexCount(), 4);

    // Two loops through a shape and back.
    LOOP_LIST* list = new LOOP_LIST;
    // The temporary vector ends with this statement and the shape is used afterwards, so create
    // must have copied the points.
    std::unique_ptr<POLYSTR> a(POLYSTR::create(TRUE, std::vector<FLOAT_POINT>{{0, 0}, {1, 0}, {1, 1}}.data(), 3));
    std::unique_ptr<POLYSTR> c(POLYSTR::create(TRUE, std::vector<FLOAT_POINT>{{5, 5}, {6, 5}, {6, 6}, {5, 6}}.data(), 4));
    a->appendLoopsTo(list);
    c->appendLoopsTo(list);
    // The list is passed by the address of its pointer so that the calculator can take it over and
    // set the caller's pointer to null.
    SHAPE_SET_CAL two(&list);
    EXPECT_EQ(list, nullptr) << "taken over";
    two.makeIntoAShape(&shape);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> owned_two(shape);
    auto* poly = dynamic_cast<POLYSTR*>(shape);
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->viewLoopCount(), 2);
    // Loop 1 is the square, so the loops keep the order in which they were appended.
    EXPECT_EQ(poly->viewNumPtsOfLoop(1), 4);

    LOOP_LIST* empty = new LOOP_LIST;
    SHAPE_SET_CAL none(&empty);
    // An empty list fails in the constructor already. The code is taken here so that the next call
    // is judged by its own result.
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    none.makeIntoAShape(&shape);
    // shape still pointed at the two-loop polyline, so null here shows that the call writes its
    // result even when there is nothing to build.
    EXPECT_EQ(shape, nullptr);
    SHAPE_SET_CAL* sum = box + none;
    EXPECT_EQ(sum, nullptr);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION) << "the booleans arrive with the loop calculus";
}

}  // namespace
