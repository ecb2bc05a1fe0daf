// The point set: construction by events, its point path in portions, its
// knots.
#include <memory>
#include <vector>

#include "support/delivered_points.h"
#include "engine/geometry/shapes/polypoint.h"
#include "support/vertex_shape_test.h"

namespace {

// Construction is driven through handleEvent with synthetic events, while the path and knot tests
// start from ready vertices. press and release seed done with opposite values: a FALSE from press
// and a TRUE from release can only come from the handler, whereas a FALSE from release may just be
// the seed left untouched.
class PolypointTest : public VertexShapeTest {
protected:
    static std::unique_ptr<POLYPOINT> fresh() {
        return std::make_unique<POLYPOINT>(ImplConstr::detached(POLYPOINT::CLASS_ID, POLYPOINT::BODY_SIZE, POLYPOINT::LINK_SIZE));
    }
    static std::unique_ptr<POLYPOINT> of(std::vector<FLOAT_POINT> pts) {
        return std::unique_ptr<POLYPOINT>(POLYPOINT::create(pts.data(), static_cast<int>(pts.size())));
    }
    Boolean press(POLYPOINT& s, float x, float y) {
        Boolean done = TRUE;
        auto e = at<DOWN_EVENT>(x, y);
        s.handleEvent(e, &done);
        return done;
    }
    Boolean release(POLYPOINT& s, float x, float y) {
        Boolean done = FALSE;
        auto e = at<UP_EVENT>(x, y);
        s.handleEvent(e, &done);
        return done;
    }
};

TEST_F(PolypointTest, FlagsOfEveryPointSet) {
    auto s = fresh();
    EXPECT_EQ(s->viewKind(), GEOM_KIND_POINT_SET);
    EXPECT_FALSE(s->isClosed());
    EXPECT_TRUE(s->isKnotsAllowed());
    EXPECT_TRUE(s->isStrokeMode());
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(4));
    points->setPointCount(3);
    // Both flags and the point count of 3 start opposite to the expected results, so a call that
    // wrote nothing would fail the checks below.
    Boolean inter = TRUE, complete = FALSE;
    s->loadRubberBand(points.get(), &inter, &complete);
    EXPECT_TRUE(complete);
    EXPECT_FALSE(inter);
    EXPECT_EQ(points->viewPointCount(), 0) << "no rubber band";
}

TEST_F(PolypointTest, PressAndReleaseGiveOnePoint) {
    auto s = fresh();
    EXPECT_FALSE(press(*s, 3.7f, 4.2f));
    // Coordinates are truncated before they are compared: (3.7, 4.2) and (3.1, 4.9) both become
    // (3, 4), so one vertex results.
    EXPECT_FALSE(press(*s, 3.1f, 4.9f)) << "the same integer point adds nothing";
    EXPECT_TRUE(release(*s, 3.7f, 4.2f));
    s->endConstruction();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameVertices(verticesOf(*s), {{3, 4}}));
    FLOAT_BBOX box;
    s->viewBBox(box);
    // Box arguments run top, left, right, bottom, hence y, x, x, y for the point (3, 4).
    EXPECT_EQ(box, FLOAT_BBOX(4, 3, 3, 4)) << "zero size at the point";
    EXPECT_FALSE(s->isConstructing());
    EXPECT_FALSE(geometryState().construction_in_progress);
}

TEST_F(PolypointTest, ExitPausesUntilAType5Event) {
    auto s = fresh();
    // With this off a release no longer ends the construction; the multi-click below does.
    s->setFinishOnRelease(FALSE);
    press(*s, 1, 1);
    Boolean done = TRUE;
    auto exit = at<EXIT_EVENT>(50, 50);
    s->handleEvent(exit, &done);
    EXPECT_FALSE(done);
    EXPECT_TRUE(s->isPaused());
    // Pressed while paused, so (2, 2) must be missing from the final vertices.
    press(*s, 2, 2);
    TYPE5_EVENT back;
    s->handleEvent(back);
    press(*s, 3, 3);
    // The constructing operation reports where the pointer is (type 9).
    auto motion = at<MOTION_EVENT>(7.5f, 8.5f);
    s->handleEvent(motion);
    TYPE9_EVENT report;
    s->handleEvent(report);
    EXPECT_FALSE(release(*s, 3, 3)) << "not finished by the release";
    // Neither the release nor this multi-click at (3, 3) adds a vertex after (7, 8), which is the
    // motion position (7.5, 8.5) truncated.
    auto twice = at<MULTI_CLICK_EVENT>(3, 3);
    s->handleEvent(twice, &done);
    EXPECT_TRUE(done);
    s->endConstruction();
    EXPECT_TRUE(sameVertices(verticesOf(*s), {{1, 1}, {3, 3}, {7, 8}}));
    EXPECT_NO_FAILURE();
}

TEST_F(PolypointTest, FinishesOnItsLimit) {
    auto s = fresh();
    s->setPointLimit(3);
    for (int i = 0; i < 3; ++i) {
        press(*s, 10.0f * i, 5.0f);
        // Done turns TRUE with the release of the third point, when the count reaches the limit,
        // and not before.
        EXPECT_EQ(release(*s, 10.0f * i, 5.0f), i == 2 ? TRUE : FALSE) << i;
    }
    s->endConstruction();
    EXPECT_TRUE(sameVertices(verticesOf(*s), {{0, 5}, {10, 5}, {20, 5}}));
    // A copy keeps the limit.
    GEOM_COMP* copy = nullptr;
    s->duplicate(&copy, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    // The caller owns the duplicate, so it is wrapped before any later assertion can leave the
    // test.
    std::unique_ptr<GEOM_COMP> owned(copy);
    auto* c = dynamic_cast<POLYPOINT*>(copy);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->viewPointLimit(), 3);
    EXPECT_EQ(verticesOf(*c), verticesOf(*s));
}

TEST_F(PolypointTest, PointPathInPortions) {
    std::vector<FLOAT_POINT> pts;
    for (int i = 0; i < 10; ++i) pts.emplace_back(static_cast<float>(i), static_cast<float>(2 * i));
    // Nine of the ten points remain, and portions of four deliver 0 to 3, then 4, 6, 7, 8, then 9.
    // The sixth delivered point therefore has x = 6.
    pts[5] = FLOAT_POINT(500, 500);  // outside the box, skipped
    auto s = of(pts);
    s->initForLoadPointPath();
    s->setPointPathBox(BBOX(0, 0, 100, 100));
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(4));
    std::vector<int> counts;
    std::vector<Boolean> completes;
    DeliveredPoints all;
    for (int call = 0; call < 3; ++call) {
        Boolean complete = TRUE;
        s->loadPointPath(points.get(), &complete);
        ASSERT_NO_FAILURE();
        counts.push_back(points->viewPointCount());
        completes.push_back(complete);
        all.take(*points);
    }
    EXPECT_EQ(counts, (std::vector<int>{4, 4, 1}));
    EXPECT_EQ(completes, (std::vector<Boolean>{FALSE, FALSE, TRUE}));
    EXPECT_EQ(all.points[5].x, 6) << "the skipped point does not end the pass";
    Boolean complete = FALSE;
    // A completed pass uses up the preparation; another load fails until initForLoadPointPath runs
    // again.
    s->loadPointPath(points.get(), &complete);
    EXPECT_EQ(takeCode(), POINT_SET_PATH_NOT_READY);
    s->initForLoadPointPath();
    s->loadPointPath(points.get(), &complete);
    EXPECT_EQ(points->viewPointCount(), 4) << "made ready again";
    EXPECT_NO_FAILURE();
}

TEST_F(PolypointTest, KnotsAndTheirDamage) {
    auto s = of({{10, 10}, {20, 20}, {30, 10}});
    FLOAT_POINT pick(20, 21);
    int index = -1;
    // The hit also selects the knot: the damage and move calls below take no index and act on knot
    // 1.
    ASSERT_TRUE(s->isNearPoint(pick, &index));
    EXPECT_EQ(index, 1);
    BBOX damage;
    s->initForLoadRubberBand(0.5f);
    // This only computes damage, so all three calls start from (20, 20). The box spans the old and
    // new positions plus a margin that depends on the scale: 6 at 0.5 and 1 at 4. Scale 0 gives an
    // empty box.
    s->compKnotMoveDamage(FLOAT_POINT(25, 40), damage);
    EXPECT_EQ(damage, BBOX(20 - 6, 20 - 6, 25 + 6, 40 + 6));
    s->initForLoadRubberBand(4.0f);
    s->compKnotMoveDamage(FLOAT_POINT(25, 40), damage);
    EXPECT_EQ(damage, BBOX(19, 19, 26, 41));
    s->initForLoadRubberBand(0.0f);
    s->compKnotMoveDamage(FLOAT_POINT(25, 40), damage);
    EXPECT_TRUE(damage.isEmpty());

    s->moveKnotTo(FLOAT_POINT(25.5f, 40.5f), damage);
    // No margin here, and the new position (25.5, 40.5) is truncated to (25, 40).
    EXPECT_EQ(damage, BBOX(20, 20, 25, 40));
    BBOX box;
    s->viewBBox(box);
    EXPECT_EQ(box, BBOX(10, 10, 30, 40));

    // Both neighbours equal the last vertex (30, 10), which makes the new knot (40, 0) go to the
    // end.
    s->addKnotBetween(LONG_POINT(30, 10), LONG_POINT(30, 10), LONG_POINT(40, 0), damage);
    EXPECT_TRUE(sameVertices(verticesOf(*s), {{10, 10}, {25.5f, 40.5f}, {30, 10}, {40, 0}})) << "appended";
    EXPECT_EQ(damage, BBOX(0, 30, 40, 10));

    // A picked knot that went away is not moved.
    FLOAT_POINT last(40, 0);
    s->isNearPoint(last, &index);
    EXPECT_EQ(index, 3);
    s->deleteKnot(FLOAT_POINT(40, 0), damage, FALSE);
    EXPECT_EQ(damage, BBOX(0, 40, 40, 0));
    // The selection still holds index 3, but only indices 0 to 2 remain after the deletion, so the
    // move is refused.
    s->moveKnotTo(FLOAT_POINT(1, 1), damage);
    EXPECT_EQ(takeCode(), ANALYTIC_BAD_INDEX);

    auto one = of({{5, 6}});
    // Deleting the last remaining knot is allowed and leaves a shape with no vertices and an empty
    // box.
    one->deleteKnot(FLOAT_POINT(5, 6), damage, FALSE);
    EXPECT_EQ(one->viewNumVertices(), 0);
    FLOAT_BBOX fb;
    one->viewBBox(fb);
    EXPECT_TRUE(fb.isEmpty());
    EXPECT_NO_FAILURE();
}

}  // namespace
