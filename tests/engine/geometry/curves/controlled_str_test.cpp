// The controlled polyline built click by click: vertices from event
// scripts, the Shift rule, stroke mode, and a canvas left clean.
#include <memory>
#include <vector>

#include "engine/geometry/curves/controlled_str.h"
#include "support/vertex_shape_test.h"

namespace {

// Builds CONTROLLED_STR polylines from event scripts and checks their vertices, closed flag, box
// and source point, along with the shared geometry state. A double click, Enter or the exit event
// finishes the polyline and sets done, and endConstruction has to follow before the final vertices
// and closed flag are read. The three differ in where a last vertex comes from: the double click
// uses the last motion, Enter and exit their own position. The last test builds its polyline from
// a point array instead.
class ControlledStrTest : public VertexShapeTest {
protected:
    std::unique_ptr<CONTROLLED_STR> fresh(Boolean closed) {
        auto s = std::make_unique<CONTROLLED_STR>(
            closed, ImplConstr::detached(CONTROLLED_STR::CLASS_ID, CONTROLLED_STR::BODY_SIZE, CONTROLLED_STR::LINK_SIZE));
        s->setRbandRendLayer(layer());
        return s;
    }
    void click(CONTROLLED_STR& s, float x, float y, std::int16_t key = 0) {
        Boolean done = TRUE;
        // Only the press carries the modifier; the release is sent without one, so the Shift rule
        // has to act when the vertex is placed.
        auto down = at<DOWN_EVENT>(x, y, key);
        s.handleEvent(down, &done);
        EXPECT_FALSE(done);
        auto up = at<UP_EVENT>(x, y);
        s.handleEvent(up, &done);
        EXPECT_FALSE(done);
    }
    void move(CONTROLLED_STR& s, float x, float y) {
        auto m = at<MOTION_EVENT>(x, y);
        s.handleEvent(m);
    }
    Boolean doubleClick(CONTROLLED_STR& s, float x, float y) {
        Boolean done = FALSE;
        auto e = at<MULTI_CLICK_EVENT>(x, y);
        s.handleEvent(e, &done);
        return done;
    }
    Boolean enter(CONTROLLED_STR& s, float x, float y) {
        Boolean done = FALSE;
        VL_KEY_EVENT e(13);
        // The position is set by hand because Enter takes the last vertex from the key event and
        // not from the last motion.
        e.position = FLOAT_POINT(x, y);
        s.handleEvent(e, &done);
        return done;
    }
};

TEST_F(ControlledStrTest, ThreeClicksAndADoubleClick) {
    for (Boolean closed : {FALSE, TRUE}) {
        auto s = fresh(closed);
        click(*s, 10, 10);
        EXPECT_TRUE(geometryState().construction_in_progress);
        EXPECT_FALSE(s->isClosed()) << "open while it is built";
        move(*s, 30, 12);
        click(*s, 50, 10);
        move(*s, 52, 30);
        move(*s, 50, 40);
        click(*s, 50, 40);
        EXPECT_TRUE(doubleClick(*s, 50, 40));
        ASSERT_NO_FAILURE();
        // The double click alone ends the building state; endConstruction afterwards restores the
        // requested closed flag, which was held back as open.
        EXPECT_FALSE(s->isConstructionStarted());
        s->endConstruction();
        EXPECT_EQ(s->isClosed(), closed);
        EXPECT_TRUE(sameVertices(verticesOf(*s), {{10, 10}, {50, 10}, {50, 40}})) << "closed " << closed;
        EXPECT_EQ(s->viewRubberPoints(), nullptr);
        expectCanvasClearedBy(s.get());
    }
}

TEST_F(ControlledStrTest, RepeatedPositionsAddNothing) {
    auto s = fresh(FALSE);
    click(*s, 0, 0);
    click(*s, 20, 0);
    click(*s, 20, 0);
    EXPECT_EQ(s->viewPlacedCount(), 2);
    EXPECT_TRUE(enter(*s, 20, 0));
    s->endConstruction();
    EXPECT_TRUE(sameVertices(verticesOf(*s), {{0, 0}, {20, 0}})) << "Enter on the last vertex";
    expectCanvasClearedBy(s.get());

    // Enter elsewhere adds its position.
    auto t = fresh(FALSE);
    click(*t, 0, 0);
    move(*t, 5, 5);
    EXPECT_TRUE(enter(*t, 7, 9));
    t->endConstruction();
    EXPECT_TRUE(sameVertices(verticesOf(*t), {{0, 0}, {7, 9}}));
    expectCanvasClearedBy(t.get());

    // A double click adds the pointer only when it moved since the click.
    auto u = fresh(FALSE);
    click(*u, 0, 0);
    click(*u, 10, 0);
    move(*u, 10, 30);
    // The position (99, 99) is ignored: the added vertex is (10, 30), where the last motion left
    // the pointer.
    EXPECT_TRUE(doubleClick(*u, 99, 99));
    u->endConstruction();
    EXPECT_TRUE(sameVertices(verticesOf(*u), {{0, 0}, {10, 0}, {10, 30}}));
    expectCanvasClearedBy(u.get());

    // The exit event finishes with the pointer's position.
    auto v = fresh(FALSE);
    click(*v, 1, 1);
    Boolean done = FALSE;
    // No motion came before, so (4, 4) can only be the exit event's own position.
    auto exit = at<EXIT_EVENT>(4, 4);
    v->handleEvent(exit, &done);
    EXPECT_TRUE(done);
    v->endConstruction();
    EXPECT_TRUE(sameVertices(verticesOf(*v), {{1, 1}, {4, 4}}));
    expectCanvasClearedBy(v.get());
}

TEST_F(ControlledStrTest, ShiftBendsTheNewSegment) {
    struct CASE {
        float x, y, ex, ey;
    };
    // Offsets from (0, 0) as given and as bent. When the smaller offset is at most half the
    // larger, it becomes 0: (30, 10) and the limit case (30, 15) both give (30, 0). Otherwise both
    // take the smaller size and keep their signs, so (-30, -20) gives (-20, -20).
    const CASE cases[] = {{30, 10, 30, 0}, {10, 30, 0, 30}, {30, 20, 20, 20}, {-30, -20, -20, -20}, {30, 15, 30, 0}};
    for (const CASE& k : cases) {
        auto s = fresh(FALSE);
        click(*s, 0, 0);
        click(*s, k.x, k.y, MODIFIER_SHIFT);
        // This is the unbent position, which differs from the vertex just placed. It still adds
        // nothing, because the pointer has not moved since the click.
        EXPECT_TRUE(doubleClick(*s, k.x, k.y));
        s->endConstruction();
        EXPECT_TRUE(sameVertices(verticesOf(*s), {{0, 0}, {k.ex, k.ey}})) << k.x << ", " << k.y;
        expectCanvasClearedBy(s.get());
    }
}

TEST_F(ControlledStrTest, StrokeModeShowsTheNewestSegment) {
    auto s = fresh(FALSE);
    s->setStrokeMode(TRUE);
    click(*s, 0, 0);
    Boolean done = FALSE;
    auto down = at<DOWN_EVENT>(10, 5);
    s->handleEvent(down, &done);
    EXPECT_TRUE(sameVertices(verticesOf(*s), {{0, 0}, {10, 5}})) << "the segment just added";
    auto up = at<UP_EVENT>(10, 5);
    s->handleEvent(up, &done);
    click(*s, 20, 0);
    EXPECT_TRUE(doubleClick(*s, 20, 0));
    s->endConstruction();
    EXPECT_TRUE(sameVertices(verticesOf(*s), {{0, 0}, {10, 5}, {20, 0}}));
    FLOAT_BBOX box;
    s->viewBBox(box);
    // The order is top, left, right, bottom. The right and bottom sides reach almost one unit past
    // the largest vertex coordinates, 20 and 5.
    EXPECT_EQ(box, FLOAT_BBOX(0, 0, 20 + 0.9999999f, 5 + 0.9999999f));
    EXPECT_FALSE(geometryState().construction_in_progress);
    EXPECT_NO_FAILURE();
}

TEST_F(ControlledStrTest, TheSourcePointStepsWithTheVertices) {
    auto s = fresh(FALSE);
    s->setStepPercent(100);
    for (int i = 1; i <= 7; ++i) {
        click(*s, static_cast<float>(10 * i), 0);
        LONG_POINT src;
        s->viewSrcPoint(src);
        // The source point moves on at every third vertex: it stays at x = 10 for vertices 1 and
        // 2, jumps to 30 at vertex 3 and to 60 at vertex 6.
        const int want = i < 3 ? 10 : i < 6 ? 30 : 60;
        EXPECT_EQ(src.x, want) << "after vertex " << i;
    }
    EXPECT_TRUE(doubleClick(*s, 70, 0));
    s->endConstruction();
    EXPECT_NO_FAILURE();
}

TEST_F(ControlledStrTest, PlainPolylinesFromPoints) {
    const FLOAT_POINT pts[3] = {FLOAT_POINT(0, 0), FLOAT_POINT(5, 0), FLOAT_POINT(5, 5)};
    CONTROLLED_STR s(TRUE, pts, 3, ImplConstr::detached(CONTROLLED_STR::CLASS_ID, 72, 16));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(s.viewClassId(), CONTROLLED_STR::CLASS_ID);
    EXPECT_TRUE(s.isClosed());
    EXPECT_TRUE(s.isKnotsAllowed());
    // A stray release or drag leaves the vertices alone.
    Boolean done = FALSE;
    auto up = at<UP_EVENT>(1, 1);
    s.handleEvent(up, &done);
    auto drag = at<DRAG_EVENT>(1, 1);
    s.handleEvent(drag);
    EXPECT_EQ(s.viewNumVertices(), 3);
    GEOM_COMP* copy = nullptr;
    s.duplicate(&copy, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    // The caller owns the duplicate, so it is wrapped here to be deleted even when a later
    // assertion leaves the test.
    std::unique_ptr<GEOM_COMP> owned(copy);
    ASSERT_NE(dynamic_cast<CONTROLLED_STR*>(copy), nullptr);
    EXPECT_EQ(verticesOf(*dynamic_cast<CONTROLLED_STR*>(copy)), verticesOf(s));
}

}  // namespace
