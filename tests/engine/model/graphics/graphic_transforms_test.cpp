// The op walks of graphics and lenses: a transform record carried to the
// region and every op (opposite rotation senses, flips, scale and move), the
// lens walks (rotation of the lens mask against the ops, selected mask
// moves, moveBy), the rescaling walks with replacement ops, the mask
// refresh, the display reduction, and key-frame interpolation through real
// object files.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "support/graphic_test.h"
#include "support/object_round_trip.h"

namespace {

// The calls of the walk ops, in order ("a:rotate(-1.5708 40 20)").
std::vector<std::string>& walkLog() {
    // One log shared by every op and region of the test program, built on first use. It outlives a
    // test, so SetUp and the loops have to clear it.
    static std::vector<std::string> log;
    return log;
}

// Takes at most four values, all as doubles, so integer arguments are printed with %g as well.
// Longer calls are put together from several pieces.
std::string transformText(const char* format, double a = 0, double b = 0, double c = 0, double d = 0) {
    char out[128];
    std::snprintf(out, sizeof out, format, a, b, c, d);
    return out;
}

// An op that logs every slot a walk calls. A test op of a chosen class id
// stands for the ops the walks pick out by class (the lens-transform op).
class WalkOp : public BRED_OP {
public:
    // The name becomes the prefix of each logged call, so ops in one lens need different names to
    // be told apart.
    explicit WalkOp(const char* name, Otype class_id = BRED_OP::CLASS_ID)
        : BRED_OP(ImplConstr::detached(class_id, BODY_SIZE, LINK_SIZE)) {
        setName(name);
    }
    // Used by the class factory when the op is read back from an object file. No name is set here
    // because it comes with the stored object.
    explicit WalkOp(const ImplConstr& ic) : BRED_OP(ic) {}
    // Reports the deletion through a flag of the test, which must still exist when the op dies.
    ~WalkOp() override {
        if (deleted) *deleted = true;
    }

    using BRED_OP::flip;
    using BRED_OP::perspective;
    using BRED_OP::rotate;
    using BRED_OP::scale;
    using BRED_OP::shear;
    // These overrides record a call and transform nothing. Declaring them hides the base class's
    // other overloads of the same names, which the using lines above bring back into view.
    void moveBy(float x, float y) override { log(transformText("move(%g %g)", x, y)); }
    void scale(float x, float y, const FLOAT_POINT& a) override { log(transformText("scale(%g %g %g %g)", x, y, a.x, a.y)); }
    void shear(float x, float y, const FLOAT_POINT& a) override { log(transformText("shear(%g %g %g %g)", x, y, a.x, a.y)); }
    void rotate(float angle, const FLOAT_POINT& a) override { log(transformText("rotate(%.4f %g %g)", angle, a.x, a.y)); }
    void flip(float angle, const FLOAT_POINT& a) override { log(transformText("flip(%.4f %g %g)", angle, a.x, a.y)); }
    // Two entries are enough to show that the matrix arrived untransposed: m[0][2] and m[2][0] are
    // 7 and 9 in the test that uses it.
    void perspective(const float m[3][3]) override { log(transformText("perspective(%g %g)", m[0][2], m[2][0])); }
    void moveMaskBy(std::int32_t x, std::int32_t y) override { log(transformText("moveMask(%g %g)", x, y)); }
    void refreshMask() override { log("refreshMask"); }
    void setScaleFactor(int factor) override { log(transformText("reduce(%g)", factor)); }
    // The answer is set by the test, so it can be traced through to the answer of the lens.
    Boolean interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float t) override {
        log(transformText("interpolate(%g)", t));
        return interpolation_changes;
    }
    // Hands out the replacement, which is null unless a test sets one; on null the walk keeps the
    // op it has. After a call with a replacement the walk owns the new op and deletes this one.
    void scaleAbout(PICTURE*, OP_RASTER_MGR*, float x, float y, const LONG_POINT& a, BRED_OP** out) override {
        log(transformText("scaleAbout(%g %g %g %g)", x, y, a.x, a.y));
        *out = replacement;
    }
    // Logs the area's right edge as well, as a sign that the caller's area was passed on
    // unchanged.
    void scaleBy(PICTURE*, OP_RASTER_MGR*, const BBOX& area, float x, float y, const LONG_POINT& a,
                 BRED_OP** out) override {
        log(transformText("scaleBy(%g %g %g %g)", x, y, a.x, a.y) + transformText(" area %g", area.right));
        *out = replacement;
    }
    // The opening parenthesis of the first piece is closed in the second, because five values do
    // not fit into one transformText call.
    void scaleAndOffset(OP_RASTER_MGR*, const LENS_TRANSFORM_STEP& s, const FLOAT_POINT& a, const FLOAT_POINT& offset,
                        const FLOAT_POINT& source) override {
        log(transformText("scaleAndOffset(%g %g %g %g", s.flip_horizontal, s.flip_vertical, s.x_factor, s.y_factor) +
            transformText(" %.4f) at (%g %g)", s.angle, a.x, a.y) + transformText(" by (%g %g) source (%g %g)", offset.x, offset.y,
                                                                 source.x, source.y));
    }
    Boolean isBrushDriven() override { return brush_driven; }
    // A fixed box without border or margin lets updateBoxes reach a valid result without a real op
    // behind it.
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t*) override {
        box = BBOX(0, 0, 9, 9);
        *border = 0;
        *margin = 0;
    }
    ATTENUATOR* attenuatorPtr() override { return attenuator; }

    Boolean interpolation_changes = FALSE;
    Boolean brush_driven = FALSE;
    ATTENUATOR* attenuator = nullptr;  // not owned
    BRED_OP* replacement = nullptr;    // handed over by the rescaling slots
    bool* deleted = nullptr;
    const char* fail_at = "";  // a call whose name starts so reports -1

private:
    // The call is logged before the failure is raised, so a failing call is the last entry of its
    // walk. The test is for a prefix: "rotate" matches "rotate(-1.5708 1 2)", and the empty
    // default matches nothing.
    void log(const std::string& call) {
        walkLog().push_back(std::string(viewName()) + ":" + call);
        if (*fail_at && call.rfind(fail_at, 0) == 0) reportError(-1, "op failed", "WalkOp");
    }
};

// An attenuator of a given kind (2: a mask, 1: a texture).
class KindAttenuator : public ATTENUATOR {
public:
    // The kind is all that the mask walk needs to tell a mask from a texture, so nothing else is
    // filled in.
    explicit KindAttenuator(std::int16_t kind)
        : ATTENUATOR(ImplConstr::detached(ATTENUATOR::CLASS_ID, ATTENUATOR::BODY_SIZE, ATTENUATOR::LINK_SIZE)) {
        setKind(kind);
    }
};

// A brush-driven op whose stroke shape the landed op transforms (turning it
// the other way from the angle it is given, as every op does).
class StrokeOp : public GRAPHIST_GI_OP {
public:
    // The links are owned, so the stroke shape put into SHAPE_LINK is released together with the
    // op.
    StrokeOp() : GRAPHIST_GI_OP(FALSE, ImplConstr::detached(134, BODY_SIZE, 24)) { setLinksOwned(TRUE); }
};

// A region whose lens-mask refresh is seen.
class LoggingRegion : public REGION {
public:
    using REGION::REGION;
    // Replaces the base refresh and does not call it: the test is about when the region is
    // reached, not about the mask it would build.
    void refreshMask() override { walkLog().push_back("region:refreshMask"); }
};

struct Vertex {
    double x;
    double y;
};

// Gives an empty list for a null shape and for one that is not analytic. A comparison with
// expected corners then fails on the count instead of crashing.
std::vector<Vertex> verticesOf(GEOM_COMP* shape) {
    std::vector<Vertex> out;
    auto* a = dynamic_cast<ANALYTIC_SHAPE*>(shape);
    if (!a) return out;
    for (std::int32_t i = 0; i < a->viewNumVertices(); ++i) {
        FLOAT_POINT p;
        a->viewVertexAt(i, p);
        out.push_back({p.x, p.y});
    }
    return out;
}

void expectVertices(GEOM_COMP* shape, const std::vector<Vertex>& expected, const std::string& what) {
    const std::vector<Vertex> got = verticesOf(shape);
    // Must come first and be fatal, since the loop indexes both lists by the same number. The
    // tolerance below allows for float rounding in the rotations.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, expected[i].x, 0.001) << what << " vertex " << i;
        EXPECT_NEAR(got[i].y, expected[i].y, 0.001) << what << " vertex " << i;
    }
}

void expectMatrix(GEOM_COMP* shape, const float (&expected)[3][3], const std::string& what) {
    // The matrix is returned as a pointer to rows of three, so m[r][c] reads row r and column c as
    // in the expected array.
    const float(*m)[3] = shape->viewTransformMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[r][c], expected[r][c], 0.001) << what << " m" << r << c;
}

class GraphicTransformsTest : public GraphicTest {
protected:
    void SetUp() override {
        // The base fixture is set up before anything else; the log is cleared because it may hold
        // entries from the test before.
        GraphicTest::SetUp();
        walkLog().clear();
    }
    // Appends an op to the graphic's list (the graphic owns it).
    template <class OP>
    OP* append(GRAPHIC* g, OP* op) {
        op->setParent(g);
        g->viewOpList()->addAtEnd(op);
        return op;
    }
    // A class id other than the default makes the op one that a walk picks out by class.
    WalkOp* walkOp(GRAPHIC* g, const char* name, Otype class_id = BRED_OP::CLASS_ID) { return append(g, new WalkOp(name, class_id)); }
    // A stroke op holding a copy of the rectangle (top, left, right, bottom).
    StrokeOp* strokeOp(GRAPHIC* g, std::int32_t top, std::int32_t left, std::int32_t right, std::int32_t bottom) {
        auto* op = append(g, new StrokeOp);
        // The arguments of this helper run top, left, right, bottom, but a point takes x first,
        // hence left before top. The op takes over the new rectangle.
        op->setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom)));
        return op;
    }
};

// The rectangle (20, 10)-(60, 30) about its centre (40, 20), through the
// records of the transform tools. The region turns by -angle and flips
// vertically at -pi/2 while the ops get +angle and +pi/2; the landed stroke op
// turns its shape the other way from its angle, so its rectangle ends where
// the region's does.
TEST_F(GraphicTransformsTest, ATransformRecordTurnsTheRegionAndTheOpsInOppositeSenses) {
    using TR = GRAPHIC::TRANSFORM_RECORD;
    // A record lists move x and y, scale x and y, the angle in whole degrees, the horizontal and
    // vertical flip, and the source point. The walk sends it as a scale, an empty move, flips, a
    // turn, then a scale by 1 and the real move.
    struct CASE {
        const char* what;
        TR record;
        // The corners keep their order through the transform, so the first entry is where the old
        // upper left went. At -90 degrees (x, y) becomes (60 - y, x - 20), which takes (20, 10) to
        // (50, 0).
        std::vector<Vertex> vertices;  // ul, ur, lr, ll of the rectangle
        // Worked for the last case: x is scaled to 2x - 40 about 40 and then mirrored to 80 - (2x
        // - 40) = 120 - 2x. That is the row -2, 0, 120.
        float matrix[3][3];
        // Turns are reduced to less than a full circle first: 360 degrees sends no rotate at all,
        // and 450 arrives as 90, or 1.5708.
        std::vector<std::string> calls;  // of the walk op
    } cases[] = {
        {"a full turn changes nothing",
         TR{0, 0, 1.0f, 1.0f, 360, 0, 0, 0, 0},
         {{20, 10}, {60, 10}, {60, 30}, {20, 30}},
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         {"w:scale(1 1 40 20)", "w:move(0 0)", "w:scale(1 1 40 20)", "w:move(0 0)"}},
        {"-90 degrees: the region by +pi/2, the ops by -pi/2",
         TR{0, 0, 1.0f, 1.0f, -90, 0, 0, 0, 0},
         {{50, 0}, {50, 40}, {30, 40}, {30, 0}},
         {{0, -1, 60}, {1, 0, -20}, {0, 0, 1}},
         {"w:scale(1 1 40 20)", "w:move(0 0)", "w:rotate(-1.5708 40 20)", "w:scale(1 1 40 20)", "w:move(0 0)"}},
        {"450 degrees is 90",
         TR{0, 0, 1.0f, 1.0f, 450, 0, 0, 0, 0},
         {{30, 40}, {30, 0}, {50, 0}, {50, 40}},
         {{0, 1, 20}, {-1, 0, 60}, {0, 0, 1}},
         {"w:scale(1 1 40 20)", "w:move(0 0)", "w:rotate(1.5708 40 20)", "w:scale(1 1 40 20)", "w:move(0 0)"}},
        {"mirrored: a horizontal flip (angle 0) and a move",
         TR{5, -3, 1.0f, 1.0f, 0, 1, 0, 0, 0},
         {{25, 27}, {65, 27}, {65, 7}, {25, 7}},
         {{1, 0, 5}, {0, -1, 37}, {0, 0, 1}},
         {"w:scale(1 1 40 20)", "w:move(0 0)", "w:flip(0.0000 40 20)", "w:scale(1 1 40 20)", "w:move(5 -3)"}},
        {"a vertical flip and a scale",
         TR{0, 0, 2.0f, 0.5f, 0, 0, 1, 0, 0},
         {{80, 15}, {0, 15}, {0, 25}, {80, 25}},
         {{-2, 0, 120}, {0, 0.5f, 10}, {0, 0, 1}},
         {"w:scale(2 0.5 40 20)", "w:move(0 0)", "w:flip(1.5708 40 20)", "w:scale(1 1 40 20)", "w:move(0 0)"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        walkLog().clear();
        LENS* l = lens(region(10, 20, 60, 30));
        walkOp(l, "w");
        StrokeOp* stroke = strokeOp(l, 10, 20, 60, 30);
        // Makes the boxes valid beforehand; otherwise the check at the end of the loop could not
        // show that the transform made them stale.
        l->updateBoxes(nullptr);
        ASSERT_TRUE(l->areBoxesValid());
        l->transformBy(nullptr, c.record, FLOAT_POINT(40, 20));
        ASSERT_NO_FAILURE();
        GEOM_COMP* shape = l->viewRegion()->viewShape();
        expectVertices(shape, c.vertices, "region");
        expectMatrix(shape, c.matrix, "region");
        // Region and stroke op receive opposite angles, and equal corners here show that the two
        // sign conventions cancel out. Changing the sign on one side alone would pull them apart.
        expectVertices(stroke->viewStrokeShape(), c.vertices, "stroke op");
        EXPECT_EQ(walkLog(), c.calls);
        EXPECT_FALSE(l->areBoxesValid()) << "the boxes are stale";
    }
}

TEST_F(GraphicTransformsTest, ALensTransformOpTakesTheWholeRecordAndAFailureStopsTheWalk) {
    LENS* l = lens(region(10, 20, 60, 30));
    // This class id makes the walk hand over the record in a single scaleAndOffset call instead of
    // the sequence of steps the other ops get.
    walkOp(l, "t", 269);
    WalkOp* failing = walkOp(l, "f");
    walkOp(l, "after");
    failing->fail_at = "rotate";
    // -450 degrees is reduced to -90, hence -1.5708. With both flips set, the horizontal one
    // (angle 0) goes before the vertical one (pi/2), and the turn follows them.
    l->transformBy(nullptr, GRAPHIC::TRANSFORM_RECORD{4, -6, 1.5f, 2.0f, -450, 1, 1, 7, -8}, FLOAT_POINT(1, 2));
    EXPECT_EQ(takeCode(), -1);
    const std::vector<std::string> expected = {
        "t:scaleAndOffset(1 1 1.5 2 -1.5708) at (1 2) by (4 -6) source (7 -8)",
        "f:scale(1.5 2 1 2)",
        "f:move(0 0)",
        "f:flip(0.0000 1 2)",
        "f:flip(1.5708 1 2)",
        "f:rotate(-1.5708 1 2)",
    };
    EXPECT_EQ(walkLog(), expected) << "the op after the failure is not touched";
    // A walk that broke off has already changed some ops, so the boxes must be stale after a
    // failure too.
    EXPECT_FALSE(l->areBoxesValid());

    // A group has neither region nor ops: nothing to do, no failure.
    std::unique_ptr<GROUP> group(GROUP::create());
    // Every field of the record asks for a change, so the quiet result comes from the group having
    // nothing to transform.
    group->transformBy(nullptr, GRAPHIC::TRANSFORM_RECORD{1, 1, 2.0f, 2.0f, 90, 1, 1, 0, 0}, FLOAT_POINT(0, 0));
    EXPECT_NO_FAILURE();
}

// The lens mask turns by the angle, every op by its negation.
TEST_F(GraphicTransformsTest, RotateOpsTurnsTheLensMaskByTheAngleAndTheOpsTheOtherWay) {
    // Writes its steps into the same log as the ops, which shows that a step follows the op it
    // counts.
    struct Steps : GRAPHIC::TRANSFORM_PROGRESS {
        int steps = 0;
        void stepProgress() override {
            ++steps;
            walkLog().push_back("step");
        }
    } steps;
    LENS* l = lens(region(0, 0, 100, 100));
    // The mask is smaller than the lens region and has the same rectangle as the stroke op below,
    // so both can be compared with one list of corners.
    l->viewRegion()->addPasteMask(nullptr, region(10, 20, 60, 30), FALSE);
    ASSERT_NO_FAILURE();
    walkOp(l, "a");
    WalkOp* b = walkOp(l, "b");
    b->setDisabled(TRUE);
    StrokeOp* stroke = strokeOp(l, 10, 20, 60, 30);
    l->rotateOps(nullptr, 1.5707964f, FLOAT_POINT(40, 20), &steps);
    ASSERT_NO_FAILURE();
    // The stroke op writes no log entry of its own, so its step stands alone at the end.
    const std::vector<std::string> expected = {"a:rotate(-1.5708 40 20)", "step", "b:rotate(-1.5708 40 20)", "step",
                                               "step"};
    EXPECT_EQ(walkLog(), expected) << "disabled ops turn too";
    EXPECT_EQ(steps.steps, 3);
    // Plus a quarter turn about (40, 20) takes (x, y) to (60 - y, x - 20): (20, 10) goes to (50,
    // 0) and (60, 10) to (50, 40).
    const std::vector<Vertex> turned = {{50, 0}, {50, 40}, {30, 40}, {30, 0}};
    expectVertices(l->viewRegion()->viewPasteMask()->viewRegion()->viewShape(), turned, "lens mask");
    // The landed op turns its shape against its angle: back where the mask is.
    expectVertices(stroke->viewStrokeShape(), turned, "stroke op");
    expectVertices(l->viewRegion()->viewShape(), {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, "the region stays");
}

TEST_F(GraphicTransformsTest, TheOtherLensWalksReachEveryOpAndACancelStopsThemQuietly) {
    LENS* l = lens(region(0, 0, 100, 100));
    walkOp(l, "a");
    walkOp(l, "b")->setDisabled(TRUE);
    const float m[3][3] = {{1, 0, 7}, {0, 1, 0}, {9, 0, 1}};
    std::vector<BRED_OP*> named;
    // Notes which op the session names at the moment the display is asked. Returning true lets the
    // walk go on.
    session_->setProgressDisplay([&](double) {
        named.push_back(session_->progress_text_op);
        return true;
    });
    // Four walks over two ops make the eight entries. The flip angle reaches the ops negated,
    // while shear, perspective and move values arrive as given, fractions included.
    l->shearOps(0.5f, 0.25f, FLOAT_POINT(3, 4));
    l->flipOps(1.5707964f, FLOAT_POINT(3, 4));
    l->perspectiveOps(m);
    l->moveOpsBy(FLOAT_POINT(2.5f, -1.5f));
    ASSERT_NO_FAILURE();
    const std::vector<std::string> expected = {
        "a:shear(0.5 0.25 3 4)",  "b:shear(0.5 0.25 3 4)",    "a:flip(-1.5708 3 4)",    "b:flip(-1.5708 3 4)",
        "a:perspective(7 9)",     "b:perspective(7 9)",       "a:move(2.5 -1.5)",       "b:move(2.5 -1.5)",
    };
    EXPECT_EQ(walkLog(), expected);
    ASSERT_EQ(named.size(), 8u) << "the display is asked before each op";
    EXPECT_EQ(named[0], l->viewOps()[0]);
    EXPECT_EQ(named[1], l->viewOps()[1]);
    EXPECT_EQ(session_->progress_text_op, nullptr) << "the display names no op of the walk afterwards";

    // A cancel in the display stops the walk before the next op.
    walkLog().clear();
    int asked = 0;
    // The first question is answered with true and the second with false, so "a" is moved and "b"
    // is not.
    session_->setProgressDisplay([&](double) { return ++asked < 2; });
    l->moveOpsBy(FLOAT_POINT(1, 1));
    // A cancel is still a pending status that has to be taken, but a silent one, different from
    // the -1 of a failed op.
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    EXPECT_EQ(walkLog(), std::vector<std::string>{"a:move(1 1)"});
    EXPECT_FALSE(l->areBoxesValid());
    // The display captures locals of this test by reference, so it must be removed before they go
    // out of scope.
    session_->setProgressDisplay(nullptr);
}

TEST_F(GraphicTransformsTest, MoveSelectedMasksMovesOnlySelectedImageMaskedBrushOpsByTruncatedSteps) {
    // Both attenuators are locals that the ops merely point to, and several ops share the same
    // mask.
    KindAttenuator mask(ATTENUATOR::KIND_MASK);
    KindAttenuator texture(ATTENUATOR::KIND_TEXTURE);
    LENS* l = lens(region(0, 0, 100, 100));
    // Each op that stays still fails a single condition: not selected, a texture in place of a
    // mask, no attenuator, or not brush-driven. The two that meet them all stand first and last,
    // so the walk must pass over the others and carry on.
    struct OP_CASE {
        const char* name;
        Boolean brush;
        std::int16_t selected;
        ATTENUATOR* attenuator;
    } ops[] = {
        {"masked", TRUE, 1, &mask},       {"unselected", TRUE, 0, &mask}, {"textured", TRUE, 1, &texture},
        {"plain", TRUE, 1, nullptr},      {"not-brush", FALSE, 1, &mask}, {"masked-too", TRUE, 1, &mask},
    };
    for (const OP_CASE& c : ops) {
        WalkOp* op = walkOp(l, c.name);
        op->brush_driven = c.brush;
        op->selected = c.selected;
        op->attenuator = c.attenuator;
    }
    // Truncation turns 2.7 into 2 and -1.2 into -1, where rounding down would give -2. In the
    // second call -0.9 becomes 0, and the op is still called with that zero step.
    l->moveSelectedMasksBy(FLOAT_POINT(2.7f, -1.2f));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(walkLog(), (std::vector<std::string>{"masked:moveMask(2 -1)", "masked-too:moveMask(2 -1)"}));
    walkLog().clear();
    l->moveSelectedMasksBy(FLOAT_POINT(-0.9f, 3.99f));
    EXPECT_EQ(walkLog(), (std::vector<std::string>{"masked:moveMask(0 3)", "masked-too:moveMask(0 3)"}))
        << "towards zero, no remainder carried";
}

TEST_F(GraphicTransformsTest, MovingALensMovesItsRegionAndItsOps) {
    LENS* l = lens(region(10, 20, 60, 30));
    // In top, left, right, bottom order this is (22, 12)-(40, 28); moved by (3, -4) it becomes
    // (25, 8)-(43, 24), in step with the region.
    l->viewRegion()->addPasteMask(nullptr, region(12, 22, 40, 28), FALSE);
    walkOp(l, "w");
    StrokeOp* stroke = strokeOp(l, 10, 20, 60, 30);
    // A single call moves the region, its lens mask and the ops, so their positions relative to
    // one another are kept.
    l->moveBy(FLOAT_POINT(3, -4));
    ASSERT_NO_FAILURE();
    expectVertices(l->viewRegion()->viewShape(), {{23, 6}, {63, 6}, {63, 26}, {23, 26}}, "region");
    expectVertices(stroke->viewStrokeShape(), {{23, 6}, {63, 6}, {63, 26}, {23, 26}}, "stroke op");
    expectVertices(l->viewRegion()->viewPasteMask()->viewRegion()->viewShape(),
                   {{25, 8}, {43, 8}, {43, 24}, {25, 24}}, "lens mask");
    EXPECT_EQ(walkLog(), std::vector<std::string>{"w:move(3 -4)"});
    EXPECT_FALSE(l->areBoxesValid());
}

TEST_F(GraphicTransformsTest, AReplacementOpKeepsItsPlaceAndTheOpItReplacesIsDeleted) {
    for (const bool transfer : {false, true}) {
        SCOPED_TRACE(transfer ? "scaleForTransfer" : "scaleForCopy");
        walkLog().clear();
        LENS* l = lens(region(10, 20, 60, 30));
        walkOp(l, "a");
        WalkOp* b = walkOp(l, "b");
        walkOp(l, "c");
        // Lives on the stack of one round, which is enough because "b" is deleted inside the walk
        // below.
        bool b_deleted = false;
        b->deleted = &b_deleted;
        auto* replacement = new WalkOp("b2");
        // From here the new op belongs to the walk. It has no parent yet; the walk has to set it,
        // as the viewParent check shows.
        b->replacement = replacement;
        if (transfer) {
            l->scaleForTransfer(2.0f, nullptr, BBOX(0, 0, 99, 49), nullptr);
        } else {
            l->scaleForCopy(2.0f, nullptr, nullptr);
        }
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(b_deleted);
        // Read after the walk, because a list taken earlier would still hold the deleted "b".
        const std::vector<BRED_OP*> ops = l->viewOps();
        ASSERT_EQ(ops.size(), 3u);
        EXPECT_STREQ(ops[0]->viewName(), "a");
        EXPECT_EQ(ops[1], replacement);
        EXPECT_EQ(replacement->viewParent(), l);
        EXPECT_STREQ(ops[2]->viewName(), "c");
        expectVertices(l->viewRegion()->viewShape(), {{40, 20}, {120, 20}, {120, 60}, {40, 60}},
                       "the region about (0, 0)");
        const std::string call = transfer ? ":scaleBy(2 2 0 0) area 99" : ":scaleAbout(2 2 0 0)";
        // One call for each old op and none for "b2": a replacement is taken as already scaled,
        // and scaling it again would double the factor.
        EXPECT_EQ(walkLog(), (std::vector<std::string>{"a" + call, "b" + call, "c" + call}));
    }
}

TEST_F(GraphicTransformsTest, ScaleOpsReportsEachOpAndScalesTheLensMaskFirst) {
    LENS* l = lens(region(0, 0, 100, 100));
    l->viewRegion()->addPasteMask(nullptr, region(10, 20, 60, 30), FALSE);
    walkOp(l, "a");
    walkOp(l, "b")->setDisabled(TRUE);
    // Collects each report of the display; the count matters here, not the values.
    std::vector<double> fractions;
    session_->setProgressDisplay([&](double f) {
        fractions.push_back(f);
        return true;
    });
    l->scaleOps(nullptr, 2.0f, 0.5f, FLOAT_POINT(20, 10));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(walkLog(), (std::vector<std::string>{"a:scale(2 0.5 20 10)", "b:scale(2 0.5 20 10)"}));
    EXPECT_EQ(fractions.size(), 4u) << "begin, 0 of 2, 1 of 2, end";
    // The progress level opened by the walk must be closed again, or later progress would be
    // nested inside it.
    EXPECT_EQ(session_->viewProgressDepth(), 0);
    // About (20, 10) the corner (60, 30) goes to 20 + 40 * 2 = 100 and 10 + 20 * 0.5 = 20, while
    // the anchor corner stays where it is.
    expectVertices(l->viewRegion()->viewPasteMask()->viewRegion()->viewShape(),
                   {{20, 10}, {100, 10}, {100, 20}, {20, 20}}, "lens mask");
    session_->setProgressDisplay(nullptr);
}

TEST_F(GraphicTransformsTest, RefreshAndReductionReachEveryOpThenTheRegion) {
    std::unique_ptr<GEOM_COMP> shape(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(10, 10)));
    // The region is a local that the lens refers to, so the lens has to be dropped before this
    // function ends; the clear on the last line does that.
    LoggingRegion r(shape.get());
    LENS* l = lens(&r);
    walkOp(l, "a");
    walkOp(l, "b")->setDisabled(TRUE);
    l->refreshMasks();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(walkLog(), (std::vector<std::string>{"a:refreshMask", "b:refreshMask", "region:refreshMask"}));

    // The cache goes even when the factor is the one in force.
    walkLog().clear();
    RecordingCache::Log& log = newLog();
    // The second round passes the factor already set. A walk that returned early on an equal
    // factor would keep the cache, and the deletion count would stay at 1.
    for (int round = 1; round <= 2; ++round) {
        l->setCache(new RecordingCache(&log));
        l->cache_valid = TRUE;
        l->noteReductionFactor(4);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(log.deleted, round);
        EXPECT_EQ(l->viewCache(), nullptr);
        // The flag has to fall together with the cache, or the graphic would claim a current store
        // it no longer has.
        EXPECT_FALSE(l->cache_valid);
    }
    EXPECT_EQ(walkLog(), (std::vector<std::string>{"a:reduce(4)", "b:reduce(4)", "a:reduce(4)", "b:reduce(4)"}));
    lenses_.clear();
}

// Key-frame interpolation through two versions of a stored lens, and a file
// that does not hold it.
constexpr Otype STORED_WALK_OP_ID = 81;

TEST_F(GraphicTransformsTest, InterpolationNeedsTheGraphicInBothFilesAndAsksOnlyEnabledOps) {
    // Object files build their objects through this registry, so the test op needs an entry before
    // anything is read back. The registry is shared by the whole program, hence the saved
    // constructor.
    PERS_LOAD_CONSTRUCTOR previous = PERS_CLASS_FACTORY::registerClass(
        STORED_WALK_OP_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            auto* op = new WalkOp(ic);
            // Lets a loaded op report a change, so that a TRUE from the lens can be traced to its
            // enabled op.
            op->interpolation_changes = TRUE;
            return op;
        });
    auto pathAt = [&](const char* name) {
        return VL_PATH((std::filesystem::path(parent_.path()) / name).c_str());
    };
    VL_PATH first_path = pathAt("first.pof");
    VL_PATH later_path = pathAt("later.pof");
    VL_PATH empty_path = pathAt("empty.pof");
    const std::int32_t id = writeKeyFramePair(
        first_path, later_path,
        [](PERS_OBJECT_FILE*) {
            GEOM_COMP* shape = RECTANGLE::create(LONG_POINT(20, 10), LONG_POINT(60, 30));
            auto* l = new LENS(REGION::create(shape, "test"),
                               ImplConstr::detached(LENS::CLASS_ID, LENS::BODY_SIZE, LENS::LINK_SIZE));
            for (const char* name : {"on", "off"}) {
                auto* op = new WalkOp(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, STORED_WALK_OP_ID));
                op->setName(name);
                op->setParent(l);
                // Picks "off" by its second letter; "on" has an n there.
                if (name[1] == 'f') op->setDisabled(TRUE);
                l->viewOpList()->addAtEnd(op);
            }
            return l;
        },
        [](PERS_OBJECT* object) { static_cast<LENS*>(object)->setName("later"); });
    ASSERT_NO_FAILURE();
    ASSERT_NE(id, 0);
    // A valid file without the lens, as opposed to a missing file, which would be a failure and
    // not a quiet FALSE.
    writeEmptyObjectFile(empty_path);
    {
        // The files live in a block of their own, so they are gone before the final failure check
        // and before the op's class is registered back.
        PERS_OBJECT_FILE first(&first_path), later(&later_path), empty(&empty_path);
        openKeyFrameFiles(first, later, empty);
        ASSERT_NO_FAILURE();
        PERS_OBJECT* object = nullptr;
        first.viewObject(id, &object);
        auto* l = dynamic_cast<LENS*>(object);
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(l->viewOps().size(), 2u);

        // The empty file is tried as the later and as the first one, since the lens must be found
        // in both.
        EXPECT_FALSE(l->interpolateObjects(&first, &empty, 0.5f)) << "only in one file";
        EXPECT_FALSE(l->interpolateObjects(&empty, &first, 0.5f));
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(walkLog().empty()) << "nothing asked, nothing changed";

        // Valid boxes are the starting point, so that the check after the interpolation shows they
        // were made stale by it.
        l->updateBoxes(nullptr);
        EXPECT_TRUE(l->interpolateObjects(&first, &later, 0.25f));
        ASSERT_NO_FAILURE();
        EXPECT_EQ(walkLog(), std::vector<std::string>{"on:interpolate(0.25)"}) << "disabled ops are skipped";
        EXPECT_FALSE(l->areBoxesValid());

        walkLog().clear();
        l->setDisabled(TRUE);
        // The same files and the same t gave TRUE a moment ago, so the disabled state alone
        // changes the answer, and no op is asked.
        EXPECT_FALSE(l->interpolateObjects(&first, &later, 0.25f)) << "a disabled graphic";
        EXPECT_TRUE(walkLog().empty());
        closeKeyFrameFiles(empty, later, first);
    }
    EXPECT_NO_FAILURE();
    // Puts back the constructor that was registered before, so tests that run later in the same
    // program do not get a WalkOp for this id.
    PERS_CLASS_FACTORY::registerClass(STORED_WALK_OP_ID, previous);
}

}  // namespace
