// The shape base: its fresh state, body and boxes, display settings, the
// loader protocol with resumable traversals and the multi-loop rubber band,
// transforms recorded as transform records, copies and keyframe matrices.
#include <cmath>
#include <memory>

#include "engine/geometry/base/point_path_iterator.h"
#include "engine/geometry/base/transform_object.h"
#include "support/memory_object_file.h"
#include "support/test_shape.h"
#include "support/matrix_expect.h"

namespace {

RBAND_REND_LAYER* someLayer() {
    static int layer;
    return reinterpret_cast<RBAND_REND_LAYER*>(&layer);
}

// Transforms are recorded while an object graph is copied.
class GraphCopy {
public:
    // The table lives exactly as long as this object, so a test that leaves early through an
    // ASSERT still destroys it on the way out.
    GraphCopy() { ENTITY_TABLE::create(16); }
    ~GraphCopy() { ENTITY_TABLE::destroy(); }
};

class GeomCompTest : public ShapeTest {};

TEST_F(GeomCompTest, AFreshShape) {
    TEST_SHAPE shape;
    FLOAT_BBOX box;
    shape.viewBBox(box);
    EXPECT_TRUE(box.isEmpty());
    EXPECT_TRUE(isIdentity3x3(shape.viewTransformMatrix()));
    for (auto loader : {GEOM_COMP::POINT_PATH_LOADER, GEOM_COMP::INTERIOR_LOADER, GEOM_COMP::RUBBER_BAND_LOADER,
                        GEOM_COMP::KNOT_LOADER}) {
        // A loader that was never made ready counts as finished, which is why loading without the
        // init call fails with GEOM_LOADER_FINISHED in the resumable loader test below.
        EXPECT_TRUE(shape.isLoaderFinished(loader));
        EXPECT_TRUE(shape.viewLoaderBox(loader).isEmpty());
    }
    EXPECT_TRUE(shape.isVisible());
    EXPECT_FALSE(shape.isDashedOutline());
    EXPECT_FALSE(shape.isKnotsShown());
    EXPECT_EQ(shape.viewSubsampleFactor(), 1);
    EXPECT_EQ(shape.viewKind(), GEOM_KIND_PLAIN);
    // The expected count is -1 and not 0, so code that loops over or allocates from it has to
    // check for it first.
    EXPECT_EQ(shape.viewVertexCount(), -1);
    EXPECT_EQ(shape.viewTransformObjectList(), nullptr);
    EXPECT_EQ(shape.viewRubberBandScale(), 1.0f);
    EXPECT_NO_FAILURE();
}

TEST_F(GeomCompTest, AntiAliasingSetsTheSubsampleFactorAlsoOnLoad) {
    MEMORY_OBJECT_FILE file;
    // The factory is registered under the class id of GEOM_COMP but builds a TEST_SHAPE, which is
    // what lets the dynamic_cast after reloading succeed.
    file.registerClass(GEOM_COMP::CLASS_ID, [](PERS_OBJECT_FILE* f, std::int32_t id, std::int32_t, std::int16_t) {
        return new TEST_SHAPE({}, ImplConstr{f, id, GEOM_COMP::CLASS_ID, GEOM_COMP::BODY_SIZE, GEOM_COMP::LINK_SIZE, -1, -1});
    });
    auto* shape = TEST_SHAPE::rectangle(0, 0, 20, 10);
    shape->setAntiAliased(TRUE);
    EXPECT_EQ(shape->viewSubsampleFactor(), 4);
    shape->setAntiAliased(FALSE);
    EXPECT_EQ(shape->viewSubsampleFactor(), 1);
    shape->setAntiAliased(TRUE);
    shape->setStepPercent(250);
    file.addObject(shape);
    file.flushObjects();
    const std::int32_t id = shape->viewId();
    ASSERT_NO_FAILURE();

    // The stored body at its offsets.
    const std::vector<std::uint8_t>& body = file.entities[id].body;
    // This stops the test before the fixed offsets below could read past a shorter body. The size
    // fits the last field: nine four-byte matrix floats from offset 24 end at 24 + 36 = 60.
    ASSERT_EQ(body.size(), 60u);
    float right = 0;
    std::memcpy(&right, &body[8], 4);
    EXPECT_EQ(right, 20.0f) << "box right at stored 8";
    EXPECT_EQ(body[20], 1) << "anti-aliased at stored 20";
    // The shift binds tighter than the or, so this joins a low byte at 18 and a high byte at 19.
    // For 250 the low byte holds the whole value and the high byte is 0.
    EXPECT_EQ(body[18] | body[19] << 8, 250) << "step percent at stored 18";
    float m00 = 0;
    std::memcpy(&m00, &body[24], 4);
    EXPECT_EQ(m00, 1.0f) << "the matrix from stored 24";

    // Unloading comes before viewObject so that the shape is built again from its stored body. The
    // factor of 4 and the step percent must then survive storage, not merely the setter calls
    // above.
    file.unloadObjects();
    PERS_OBJECT* loaded = nullptr;
    file.viewObject(id, &loaded);
    ASSERT_NO_FAILURE();
    auto* again = dynamic_cast<TEST_SHAPE*>(loaded);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->viewSubsampleFactor(), 4);
    EXPECT_EQ(again->viewStepPercent(), 250);
}

TEST_F(GeomCompTest, IntegerBoxAndInsideTest) {
    // The corners are chosen to tell truncation toward zero from other conversions: -0.9 becomes 0
    // where floor would give -1, and 10.7 becomes 10 where rounding would give 11.
    TEST_SHAPE shape({{FLOAT_POINT(-0.9f, 0.9f), FLOAT_POINT(20.2f, 10.7f)}});
    BBOX box;
    shape.viewBBox(box);
    EXPECT_EQ(box, BBOX(0, 0, 20, 10));
    TEST_SHAPE square({{FLOAT_POINT(0, 0), FLOAT_POINT(10, 10)}});
    // The box is half open: points on the left and top edges are inside, points on the right and
    // bottom edges are outside. Two boxes sharing an edge therefore never both claim a point on
    // it.
    EXPECT_TRUE(square.isInsideBBox(LONG_POINT(0, 5)));
    EXPECT_TRUE(square.isInsideBBox(LONG_POINT(5, 0)));
    EXPECT_FALSE(square.isInsideBBox(LONG_POINT(10, 5)));
    EXPECT_FALSE(square.isInsideBBox(LONG_POINT(5, 10)));
}

TEST_F(GeomCompTest, NegativeIntervalAndLengthAreRefused) {
    TEST_SHAPE shape;
    shape.setFrequency(2.5f);
    shape.setFrequency(-1.0f);
    EXPECT_EQ(statusCode(), GEOM_NEGATIVE_VALUE);
    EXPECT_STREQ(statusMessage(), "pt_interval is negative.");
    clearError();
    // A refused value leaves the earlier one in place, so the interval is still 2.5 and not -1.
    // Zero, tried next, is accepted: only values below zero are errors.
    EXPECT_EQ(shape.viewFrequency(), 2.5f);
    shape.setFrequency(0.0f);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(shape.viewFrequency(), 0.0f);
    shape.setBrushShape(-3.0f, 1.0f, 0.0f);
    // The message is read before takeCode, because takeCode also clears the error.
    EXPECT_STREQ(statusMessage(), "vl_mj_length is negative.");
    EXPECT_EQ(takeCode(), GEOM_NEGATIVE_VALUE);
}

// The box comparison comes first and settles the answer when the boxes differ, here by a bottom of
// 11 against 10. Only equal boxes lead to the shape's own comparison, which the is_same_calls
// counters record.
TEST_F(GeomCompTest, IsSameAsksOnlyWhenTheBoxesAgree) {
    std::unique_ptr<TEST_SHAPE> a(TEST_SHAPE::rectangle(0, 0, 10, 10)), b(TEST_SHAPE::rectangle(0, 0, 10, 11)),
        c(TEST_SHAPE::rectangle(0, 0, 10, 10));
    Boolean same = TRUE;
    a->isSame(b.get(), &same);
    EXPECT_FALSE(same);
    // The counters of both shapes are added because either side could have been the one asked;
    // zero proves that neither was.
    EXPECT_EQ(a->is_same_calls + b->is_same_calls, 0);
    a->isSame(c.get(), &same);
    EXPECT_TRUE(same);
    EXPECT_EQ(a->is_same_calls, 1);
    EXPECT_NO_FAILURE();
}

TEST_F(GeomCompTest, OutlineAndVisibilityRedrawBeforeAndAfter) {
    TEST_SHAPE shape;
    shape.setDashedOutline(TRUE);
    EXPECT_TRUE(shape.isDashedOutline()) << "without a layer only the flag changes";
    EXPECT_TRUE(host_.calls.empty());
    shape.setRbandRendLayer(someLayer());
    shape.setSolidOutline(TRUE);
    EXPECT_FALSE(shape.isDashedOutline());
    // One change of the flag costs two redraws, one with the old outline state and one with the
    // new. The earlier change to dashed logged nothing because the shape had no layer yet.
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"redraw recompute", "redraw recompute"}));
    shape.setSolidOutline(TRUE);
    EXPECT_EQ(host_.calls.size(), 2u) << "no change, no redraw";
    shape.hide(FALSE);
    EXPECT_FALSE(shape.isVisible());
    EXPECT_EQ(host_.calls.size(), 2u) << "redraw FALSE";

    // Two redraws are already logged, so 2 picks out the next one, the redraw that precedes the
    // change of the flag. Adding or dropping a redraw earlier in this test would shift which one
    // fails.
    host_.fail_redraw_at = 2;
    shape.setDashedOutline(TRUE);
    EXPECT_EQ(takeCode(), -1);
    EXPECT_FALSE(shape.isDashedOutline()) << "a failed first redraw leaves the flag";
}

TEST_F(GeomCompTest, KnotsAreShownOnlyWhenAllowedAndHiddenOnce) {
    TEST_SHAPE shape;
    shape.setRbandRendLayer(someLayer());
    shape.showKnots();
    EXPECT_FALSE(shape.isKnotsShown());
    EXPECT_TRUE(host_.calls.empty());
    shape.setKnotsAllowed(TRUE);
    shape.showKnots();
    EXPECT_TRUE(shape.isKnotsShown());
    shape.hideKnots();
    // The second call must find the knots already hidden and draw nothing. Showing and hiding log
    // the same word, so only the length of the list below, two and not three, reveals a repeated
    // hide.
    shape.hideKnots();
    EXPECT_FALSE(shape.isKnotsShown());
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"knots", "knots"})) << "drawn once, taken away once";
    EXPECT_NO_FAILURE();
}

TEST_F(GeomCompTest, ResumableLoaderAcrossSmallArrays) {
    // Three loops of 4, 3 and 5 vertices through arrays of 5 points.
    std::vector<TEST_SHAPE::Loop> loops = {
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{10, 10}, {11, 10}, {11, 11}}, {{20, 0}, {21, 0}, {22, 0}, {23, 0}, {24, 0}}};
    TEST_SHAPE shape(loops);
    // The capacity of 5 is smaller than the 12 vertices and matches no loop boundary, so the
    // loader has to stop inside the second loop and resume there on the next call.
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(5));
    Boolean complete = FALSE;
    shape.loadPointPath(points.get(), &complete);
    EXPECT_EQ(takeCode(), GEOM_LOADER_FINISHED) << "never made ready";

    shape.initForLoadPointPath();
    shape.setPointPathBox(BBOX(0, 0, 100, 100));
    EXPECT_EQ(host_.beach_balls, 1);
    std::vector<LONG_POINT> got;
    std::vector<std::int16_t> flags;  // copies of a point drop its leading word
    int calls = 0;
    // The limit of 10 calls ends the loop even if the loader never reports completion; the count
    // check after it then fails instead of the test hanging.
    do {
        shape.loadPointPath(points.get(), &complete);
        ASSERT_NO_FAILURE();
        ++calls;
        for (std::int32_t i = 0; i < points->viewPointCount(); ++i) {
            LONG_POINT p;
            points->viewPointAt(i, p);
            got.push_back(p);
            flags.push_back(p.flag);
        }
    } while (!complete && calls < 10);
    EXPECT_EQ(calls, 3);
    ASSERT_EQ(got.size(), 12u);
    // Index 4 is the first vertex of the second loop, after the four of the first, and it is also
    // the last slot of the first array. Its x of 10 shows that the two loops were joined in order
    // within one array.
    EXPECT_EQ(got[4].x, 10);
    EXPECT_EQ(flags[4], 1) << "the second loop";
    EXPECT_EQ(got[11].x, 24);

    // Reporting completion already finishes the loader, so another load is an error even before
    // endLoadPointPath is called. The end call does not make it ready again either; only the init
    // call does.
    shape.loadPointPath(points.get(), &complete);
    EXPECT_EQ(takeCode(), GEOM_LOADER_FINISHED) << "a finished loader called again";
    shape.endLoadPointPath();
    shape.loadPointPath(points.get(), &complete);
    EXPECT_EQ(takeCode(), GEOM_LOADER_FINISHED);

    // Made ready again, the traversal starts afresh.
    shape.initForLoadPointPath();
    shape.loadPointPath(points.get(), &complete);
    ASSERT_NO_FAILURE();
    LONG_POINT first;
    points->viewPointAt(0, first);
    EXPECT_EQ(first.x, 0);
    // A full first array shows that filling runs on across loops. Stopping at each loop's end
    // would also take three calls for loops of 4, 3 and 5, but would leave only 4 points here.
    EXPECT_EQ(points->viewPointCount(), 5);
}

TEST_F(GeomCompTest, MultiLoopRubberBand) {
    TEST_SHAPE shape({{FLOAT_POINT(10, 10), FLOAT_POINT(20, 10), FLOAT_POINT(20, 20)}});
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(16));
    Boolean inter = TRUE, complete = FALSE;
    // The outputs start with values opposite to the expected ones, here 99 against 0, so a result
    // the loader forgets to write shows up. The loop count is passed by reference, and counts is
    // pointed at an array that the test reads but never frees.
    unsigned long loops = 99;
    unsigned long* counts = nullptr;

    // At scale 2 the shape covers (20,20)-(40,40): outside a box at the origin.
    shape.initForLoadRubberBand(2.0f);
    shape.setRubberBandBox(BBOX(0, 0, 10, 10));
    shape.loadRubberBand(points.get(), &inter, &complete, loops, &counts);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(complete);
    EXPECT_FALSE(inter);
    EXPECT_EQ(loops, 0u);
    ASSERT_NE(counts, nullptr);
    // Even with no loops the array is there and its first entry is 0, so a caller can read
    // counts[0] without looking at the loop count first. The shape's three-argument load is not
    // called at all in this case.
    EXPECT_EQ(counts[0], 0u);
    EXPECT_EQ(shape.three_argument_calls, 0);

    shape.initForLoadRubberBand(2.0f);
    shape.setRubberBandBox(BBOX(0, 0, 100, 100));
    shape.loadRubberBand(points.get(), &inter, &complete, loops, &counts);
    ASSERT_NO_FAILURE();
    // With the box overlapping, the multi-loop form gets its points from one call of the
    // three-argument form and reports them as a single loop of three.
    EXPECT_EQ(shape.three_argument_calls, 1);
    EXPECT_EQ(loops, 1u);
    EXPECT_EQ(counts[0], 3u);
    shape.endLoadRubberBand(TRUE);
    EXPECT_TRUE(shape.isLoaderFinished(GEOM_COMP::RUBBER_BAND_LOADER));

    // An empty box on a shape that is not vertex based: the point path over
    // the box grown by 5, scaled by the rubber-band scale.
    shape.initForLoadRubberBand(0.5f);
    shape.setRubberBandBox(BBOX());
    // The box from (10,10) to (20,20) grows to (5,5) to (25,25) and stays in the shape's unscaled
    // coordinates. Only the loaded points are scaled: the second vertex (20,10) comes out as
    // (10,5) at scale 0.5.
    EXPECT_EQ(shape.viewLoaderBox(GEOM_COMP::POINT_PATH_LOADER), BBOX(5, 5, 25, 25));
    EXPECT_TRUE(shape.viewLoaderBox(GEOM_COMP::RUBBER_BAND_LOADER).isEmpty());
    shape.loadRubberBand(points.get(), &inter, &complete, loops, &counts);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(loops, 1u);
    LONG_POINT p;
    points->viewPointAt(1, p);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 5);
    shape.endLoadRubberBand(FALSE);
    EXPECT_TRUE(shape.isLoaderFinished(GEOM_COMP::POINT_PATH_LOADER)) << "ended through the point path";
}

TEST_F(GeomCompTest, BaseKnotsAndIteratorAndAbstractOperations) {
    TEST_SHAPE shape;
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(4));
    // The count of 3 and the auxiliary word of 7 are leftovers planted on purpose, so the zeros
    // expected below prove that loadKnots resets both.
    points->setPointCount(3);
    points->setAuxWord(7);
    Boolean complete = FALSE;
    shape.initForLoadKnots(1.0f);
    shape.setKnotBox(BBOX(0, 0, 5, 5));
    shape.loadKnots(points.get(), &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(points->viewPointCount(), 0);
    EXPECT_EQ(points->viewAuxWord(), 0);

    // The caller owns the new iterator. It is declared after the shape it points back to, so it is
    // destroyed first.
    std::unique_ptr<POINT_PATH_ITERATOR> it(shape.createPointPathIterator(TRUE));
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->viewShape(), &shape);
    EXPECT_FALSE(it->isDone());
    EXPECT_FALSE(it->isContinuousSpray());

    DOWN_EVENT down;
    Boolean done = TRUE;
    shape.handleEvent(down, &done);
    EXPECT_FALSE(done);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    DRAG_EVENT drag;
    shape.handleEvent(drag);
    shape.initForConstruction();
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    // Naming the class in the call bypasses virtual dispatch, so the base version runs even where
    // TEST_SHAPE overrides it.
    shape.GEOM_COMP::scale(2.0f, 2.0f);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    shape.GEOM_COMP::rotate(1.0f, LONG_POINT(0, 0));
    EXPECT_NO_FAILURE() << "the integer-anchor rotation of the base does nothing";
}

TEST_F(GeomCompTest, ClassifyVertexTable) {
    const std::uint32_t a[2] = {0x2u, 0x0u}, b[2] = {0x6u, 0x0u}, c[2] = {0x4u, 0x0u};
    struct Case {
        std::int32_t bit;
        std::int16_t want;
    };
    // bit 1: in a and b, not c -> 1; bit 2: in b and c -> 0; bit 3: nowhere -> kept; bit 33: as bit 1.
    const Case cases[] = {{1, 1}, {2, 0}, {3, 9}, {33, 1}};
    TEST_SHAPE shape;
    for (const Case& k : cases) {
        // The start value 9 is none of the results 0, 1 and 2, so an untouched output can be told
        // from a written one. Bit 33 also shows that the number wraps within the chosen word, 33 -
        // 32 = 1: reading the second word, which is all zero, would leave the 9.
        std::int16_t kind = 9;
        shape._classifyVertex(k.bit, 0, a, 2, 0, b, 2, 0, c, 2, &kind);
        EXPECT_EQ(kind, k.want) << "bit " << k.bit;
    }
    std::int16_t kind = 9;
    // Each array comes with an index and a count. Bit 2 is set in b and c, which gave 0 above;
    // here index 2 equals the count of c, so c is not consulted and the result becomes 2.
    shape._classifyVertex(2, 0, a, 2, 0, b, 2, 2, c, 2, &kind);
    EXPECT_EQ(kind, 2) << "index c beyond count c: b decides";
}

// Tests here that expect records open a GraphCopy first, because a new shape records nothing
// outside one. The interpolation test needs none, as it builds its records by hand.
class TransformRecordingTest : public ShapeTest {};

TEST_F(TransformRecordingTest, ScaleAboutAnAnchorGivesItsMatrixAndOneRecord) {
    GraphCopy copying;
    std::unique_ptr<TEST_SHAPE> shape(TEST_SHAPE::rectangle(0, 0, 20, 10));
    shape->scale(2.0f, 3.0f, FLOAT_POINT(10, 5));
    ASSERT_NO_FAILURE();
    // Scaling about the anchor gives x' = 2(x - 10) + 10 = 2x - 10 and y' = 3(y - 5) + 5 = 3y -
    // 10, with the shift in the last column. The corners (0,0) and (20,10) thus move to (-10,-10)
    // and (30,20).
    const float want[3][3] = {{2, 0, -10}, {0, 3, -10}, {0, 0, 1}};
    expectMatrix(shape->viewTransformMatrix(), want);
    FLOAT_BBOX box;
    shape->viewBBox(box);
    EXPECT_EQ(box, FLOAT_BBOX(-10, -10, 30, 20));
    TRANSFORM_OBJECT_LIST* records = shape->viewTransformObjectList();
    ASSERT_NE(records, nullptr);
    // The shift that keeps the anchor fixed must not leave a record of its own: the whole
    // operation counts as one scale.
    ASSERT_EQ(records->viewCount(), 1);
    EXPECT_EQ(records->viewRecordAt(0)->viewClassId(), SCALE_OBJECT::CLASS_ID);
}

TEST_F(TransformRecordingTest, Thresholds) {
    GraphCopy copying;
    std::unique_ptr<TEST_SHAPE> shape(TEST_SHAPE::rectangle(0, 0, 20, 10));
    // A shape has no list until something is recorded, so a null list counts as zero records.
    auto count = [&] { return shape->viewTransformObjectList() ? shape->viewTransformObjectList()->viewCount() : 0; };
    shape->rotate(0.01f, FLOAT_POINT(0, 0));
    EXPECT_EQ(count(), 0);
    shape->rotate(0.02f, FLOAT_POINT(0, 0));
    EXPECT_EQ(count(), 1);
    // The size of the angle decides, not its sign, so -0.02 is recorded like 0.02. Scales are
    // judged by their distance from 1, which skips 1.005 and keeps 1.02, while a flip is recorded
    // even at angle 0.
    shape->recordRotateObj(-0.02f);
    EXPECT_EQ(count(), 2);
    shape->recordScaleObj(1.005f, 1.0f);
    EXPECT_EQ(count(), 2);
    shape->recordScaleObj(1.02f, 1.0f);
    EXPECT_EQ(count(), 3);
    shape->recordShearObj(0.0f, 0.005f);
    EXPECT_EQ(count(), 3);
    shape->recordShearObj(0.0f, -0.02f);
    EXPECT_EQ(count(), 4);
    shape->recordFlipObj(0.0f);
    EXPECT_EQ(count(), 5);
    EXPECT_NO_FAILURE();
}

TEST_F(TransformRecordingTest, WhenNothingIsRecorded) {
    std::unique_ptr<TEST_SHAPE> fresh(TEST_SHAPE::rectangle(0, 0, 20, 10));
    fresh->recordFlipObj(1.0f);
    EXPECT_EQ(fresh->viewTransformObjectList(), nullptr) << "a new shape outside a graph copy";

    GraphCopy copying;
    std::unique_ptr<TEST_SHAPE> suppressed(TEST_SHAPE::rectangle(0, 0, 20, 10));
    suppressed->setRecordingSuppressed(TRUE);
    suppressed->recordFlipObj(1.0f);
    EXPECT_EQ(suppressed->viewTransformObjectList(), nullptr);

    host_.importing = TRUE;
    fresh->recordFlipObj(1.0f);
    EXPECT_EQ(fresh->viewTransformObjectList(), nullptr) << "while an animation is imported";
    host_.importing = FALSE;
    host_.has_picture = false;
    fresh->recordFlipObj(1.0f);
    EXPECT_EQ(fresh->viewTransformObjectList(), nullptr) << "without a current picture";
    host_.has_picture = true;
    // This is the same shape and the same call as in the refused cases, now with every obstacle
    // removed. It shows that those cases failed for the stated reason alone, so each flag has to
    // be reset before the next one is tried.
    fresh->recordFlipObj(1.0f);
    EXPECT_NE(fresh->viewTransformObjectList(), nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(TransformRecordingTest, FlipBeyondPiUsesTheMirroredAngleInGeometryAndRecord) {
    GraphCopy copying;
    std::unique_ptr<TEST_SHAPE> a(TEST_SHAPE::rectangle(0, 0, 20, 10)), b(TEST_SHAPE::rectangle(0, 0, 20, 10));
    const FLOAT_POINT anchor(7, 3);
    a->flip(4.0f, anchor);
    // The mirrored angle is 2π - 4, about 2.283. It is worked out in double and narrowed once,
    // because the vertices below are compared for exact equality.
    b->flip(static_cast<float>(6.283185307179586 - 4.0), anchor);
    ASSERT_NO_FAILURE();
    expectMatrix(a->viewTransformMatrix(), b->viewTransformMatrix());
    for (std::size_t i = 0; i < a->loops()[0].size(); ++i) {
        EXPECT_EQ(a->loops()[0][i].x, b->loops()[0][i].x) << i;
        EXPECT_EQ(a->loops()[0][i].y, b->loops()[0][i].y) << i;
    }

    // The record's matrix at t = 1 is the linear part of the flip.
    TRANSFORM_OBJECT_LIST* records = a->viewTransformObjectList();
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->viewCount(), 1);
    float m[3][3];
    const float one = 1.0f;
    records->viewRecordAt(0)->viewMatrix(&one, m);
    const float (*shape_m)[3] = a->viewTransformMatrix();
    // Only the upper left 2 by 2 part is compared, since the record knows nothing of the anchor,
    // while the shape's matrix also carries the shift that it causes.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_NEAR(m[r][c], shape_m[r][c], 1e-6f) << r << "," << c;
}

TEST_F(TransformRecordingTest, CopyToDuplicatesRecordsOrKeepsTheTargets) {
    GraphCopy copying;
    std::unique_ptr<TEST_SHAPE> source(TEST_SHAPE::rectangle(0, 0, 20, 10));
    std::unique_ptr<TEST_SHAPE> target(TEST_SHAPE::rectangle(5, 5, 6, 6));
    target->recordFlipObj(0.5f);
    TRANSFORM_OBJECT_LIST* own = target->viewTransformObjectList();
    ASSERT_NE(own, nullptr);
    source->setFrequency(3.0f);
    source->setDashedOutline(FALSE);
    source->copyTo(target.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(target->viewTransformObjectList(), own) << "a source without records leaves the target's";
    EXPECT_EQ(target->viewFrequency(), 3.0f);
    // The source's outline is not dashed, so this TRUE is not a value copied from it.
    EXPECT_TRUE(target->isDashedOutline());
    FLOAT_BBOX box;
    target->viewBBox(box);
    EXPECT_EQ(box, FLOAT_BBOX(0, 0, 20, 10));

    source->scale(2.0f, 2.0f, FLOAT_POINT(0, 0));
    source->copyTo(target.get());
    ASSERT_NO_FAILURE();
    TRANSFORM_OBJECT_LIST* copied = target->viewTransformObjectList();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, source->viewTransformObjectList());
    // The target held a flip record before this copy. A count of 1 shows that the source's records
    // replace the target's and are not appended, and the differing list pointers show that they
    // are duplicates, not shared.
    ASSERT_EQ(copied->viewCount(), 1);
    EXPECT_TRUE(copied->viewRecordAt(0)->isSameAs(source->viewTransformObjectList()->viewRecordAt(0)));
    expectMatrix(target->viewTransformMatrix(), source->viewTransformMatrix());
}

TEST_F(TransformRecordingTest, InterpolatedMatrices) {
    TEST_SHAPE shape;
    auto list = [](std::vector<TRANSFORM_OBJECT*> records) {
        TRANSFORM_OBJECT_LIST* l = TRANSFORM_OBJECT_LIST::create("test");
        for (TRANSFORM_OBJECT* r : records) l->addAtEnd(r);
        // Lists are released through their static destroy function, so the smart pointer carries
        // it as its deleter. The records go in as raw pointers, and the test does not delete them
        // itself.
        return std::unique_ptr<TRANSFORM_OBJECT_LIST, void (*)(TRANSFORM_OBJECT_LIST*)>(l, &TRANSFORM_OBJECT_LIST::destroy);
    };
    auto scale = [](float x, float y) {
        return new SCALE_OBJECT(x, y, ImplConstr::detached(SCALE_OBJECT::CLASS_ID, SCALE_OBJECT::BODY_SIZE, 4));
    };
    auto rotate = [](float a) {
        return new ROTATE_OBJECT(a, ImplConstr::detached(ROTATE_OBJECT::CLASS_ID, ROTATE_OBJECT::BODY_SIZE, 4));
    };
    auto from = list({scale(2, 2), rotate(0.5f)});
    auto to = list({scale(2, 2), rotate(0.5f)});
    float m[3][3];
    for (float t : {0.0f, 0.3f, 1.0f}) {
        // The matrix undoes the from list and applies the to list, so equal lists must cancel to
        // the identity at every t, not just at the ends.
        shape.composeInterpolatedMatrix(&t, from.get(), to.get(), m);
        EXPECT_TRUE(isIdentity3x3(m)) << t;
    }
    auto one = list({scale(3, 5)});
    const float t = 0.5f;
    shape.composeInterpolatedMatrix(&t, nullptr, one.get(), m);
    // Each factor runs linearly from 1 to its full value: 1 + (3 - 1) * 0.5 = 2 and 1 + (5 - 1) *
    // 0.5 = 3. The null from list contributes nothing to undo.
    const float half[3][3] = {{2, 0, 0}, {0, 3, 0}, {0, 0, 1}};
    expectMatrix(m, half);
    // Undoing a rotation that the to list does not have.
    auto rotated = list({rotate(0.5f)});
    const float t1 = 1.0f;
    shape.composeInterpolatedMatrix(&t1, rotated.get(), nullptr, m);
    // At t = 1 the rotation by 0.5 is fully undone, so the expected matrix is the rotation by
    // -0.5, with the sines' signs swapped.
    const float back[3][3] = {{std::cos(0.5f), std::sin(0.5f), 0}, {-std::sin(0.5f), std::cos(0.5f), 0}, {0, 0, 1}};
    expectMatrix(m, back, 1e-6f);
    EXPECT_NO_FAILURE();
}

}  // namespace
