// The controlled poly-curve built click by click: vertices from event
// scripts, straight segments on Shift+Alt, the exit event's stop, the
// preview on the canvas, stroke mode, destruction in the middle of a
// construction, and the stored form.
#include <memory>
#include <vector>

#include "engine/geometry/curves/controlled_cur.h"
#include "support/object_round_trip.h"
#include "support/vertex_shape_test.h"

namespace {

// Drives CONTROLLED_CUR with made-up pointer and key events and reads back its vertices, its
// working arrays and the outlines held in host_.shown. The fixture's click places a vertex, move
// updates the preview, and doubleClick and enter return the done flag, TRUE once the curve is
// finished; endConstruction then follows. While a curve is being built, its visible vertices are
// the preview or the stroke section, so they differ from the final list. Curves of one test share
// the host, so the outline counts cover them together. A second fixture checks the stored bytes
// and a write and reload.
ImplConstr curveConstr() {
    return ImplConstr::detached(CONTROLLED_CUR::CLASS_ID, CONTROLLED_CUR::BODY_SIZE, CONTROLLED_CUR::LINK_SIZE);
}

class ControlledCurTest : public VertexShapeTest {
protected:
    // Passing false for with_layer leaves the curve without a layer to draw on, the case in which
    // no working arrays are built.
    std::unique_ptr<CONTROLLED_CUR> fresh(Boolean closed, bool with_layer = true) {
        auto c = std::make_unique<CONTROLLED_CUR>(closed, curveConstr());
        if (with_layer) c->setRbandRendLayer(layer());
        return c;
    }
    static void click(CONTROLLED_CUR& c, float x, float y) {
        // Starts as TRUE so that the first check proves the handler wrote FALSE itself; the check
        // after the release shows only that it was not set again.
        Boolean done = TRUE;
        auto down = at<DOWN_EVENT>(x, y);
        c.handleEvent(down, &done);
        EXPECT_FALSE(done);
        auto up = at<UP_EVENT>(x, y);
        c.handleEvent(up, &done);
        EXPECT_FALSE(done);
    }
    // Moves with Shift and Alt held when straight.
    static void move(CONTROLLED_CUR& c, float x, float y, bool straight = false) {
        // Alt travels in the event's modifier argument and Shift in second_key. The curve wants
        // both at once, so setting one of them would not make the segment straight.
        auto m = at<MOTION_EVENT>(x, y, straight ? MODIFIER_WITH_ALT : 0);
        if (straight) m.second_key = MODIFIER_SHIFT;
        c.handleEvent(m);
    }
    static Boolean doubleClick(CONTROLLED_CUR& c, float x, float y) {
        // Starts as FALSE, so a TRUE result can only have been written by the handler.
        Boolean done = FALSE;
        auto e = at<MULTI_CLICK_EVENT>(x, y);
        c.handleEvent(e, &done);
        return done;
    }
    static Boolean enter(CONTROLLED_CUR& c) {
        Boolean done = FALSE;
        VL_KEY_EVENT e(13);
        c.handleEvent(e, &done);
        return done;
    }
};

TEST_F(ControlledCurTest, ClicksAndADoubleClickOrEnter) {
    for (Boolean closed : {FALSE, TRUE}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        auto c = fresh(closed);
        click(*c, 10, 10);
        EXPECT_TRUE(c->isConstructionStarted());
        EXPECT_FALSE(geometryState().construction_in_progress) << "the curve does not set it";
        move(*c, 30, 12);
        click(*c, 50, 10);
        move(*c, 52, 30);
        click(*c, 50, 40);
        click(*c, 50, 40);  // on the last vertex: nothing
        EXPECT_EQ(c->viewPlacedCount(), 3);
        EXPECT_TRUE(doubleClick(*c, 50, 40));
        ASSERT_NO_FAILURE();
        // The finished vertices are in place as soon as the double click returns. The same check
        // after endConstruction shows that it does not alter them.
        EXPECT_TRUE(sameVertices(verticesOf(*c), {{10, 10}, {50, 10}, {50, 40}}));
        EXPECT_EQ(host_.shown.size(), 1u) << "only the finished curve is drawn";
        c->endConstruction();
        EXPECT_EQ(c->isClosed(), closed);
        EXPECT_TRUE(sameVertices(verticesOf(*c), {{10, 10}, {50, 10}, {50, 40}}));
        EXPECT_EQ(c->viewPreviewPoints(), nullptr);
        EXPECT_EQ(c->viewFirstPoints(), nullptr);
        if (closed) {
            EXPECT_EQ(host_.shown.size(), 1u) << "a closed curve stays drawn";
            // A closed curve still has its outline shown here and needs this further check, while
            // the open one has already left the set empty.
            expectCanvasClearedBy(c.get());
        } else {
            EXPECT_TRUE(host_.shown.empty()) << "an open curve is taken away by endConstruction";
        }
    }

    // Enter after the pointer moved: its position is a fourth vertex.
    auto c = fresh(FALSE);
    click(*c, 0, 0);
    click(*c, 10, 0);
    click(*c, 10, 10);
    move(*c, 20, 10);
    // The key event is given no position, so the vertex (20, 10) has to come from the last motion.
    EXPECT_TRUE(enter(*c));
    c->endConstruction();
    EXPECT_TRUE(sameVertices(verticesOf(*c), {{0, 0}, {10, 0}, {10, 10}, {20, 10}}));
    EXPECT_TRUE(host_.shown.empty());

    // Enter right after a click adds nothing; other keys do not finish.
    auto d = fresh(FALSE);
    click(*d, 0, 0);
    click(*d, 5, 5);
    // Starts as TRUE, so the check below shows that the handler itself reports the curve as
    // unfinished for this key.
    Boolean done = TRUE;
    VL_KEY_EVENT other(37);
    d->handleEvent(other, &done);
    EXPECT_FALSE(done);
    EXPECT_TRUE(enter(*d));
    d->endConstruction();
    EXPECT_TRUE(sameVertices(verticesOf(*d), {{0, 0}, {5, 5}}));
    EXPECT_NO_FAILURE();
}

TEST_F(ControlledCurTest, ThePreviewFollowsThePointer) {
    auto c = fresh(FALSE);
    click(*c, 0, 0);
    click(*c, 10, 0);
    move(*c, 20, 5);
    ASSERT_NE(c->viewPreviewPoints(), nullptr);
    ASSERT_EQ(host_.shown.size(), 1u);
    // The window: the last three vertices (the oldest repeated) and the
    // pointer twice.
    EXPECT_EQ(*host_.shown.begin(), XOR_GEOMETRY_HOST::outlineOf(c.get()));
    // Two vertices are placed, one short of three, so (0, 0) stands in twice before (10, 0); the
    // doubled pointer makes five points.
    EXPECT_TRUE(sameVertices(verticesOf(*c), {{0, 0}, {0, 0}, {10, 0}, {20, 5}, {20, 5}}));
    move(*c, 25, 5);
    EXPECT_EQ(host_.shown.size(), 1u) << "the previous preview was taken away";
    click(*c, 25, 5);
    click(*c, 30, 0);
    move(*c, 40, 0);
    // With four vertices placed, (0, 0) has dropped out of the window and nothing needs repeating
    // at its front.
    EXPECT_TRUE(sameVertices(verticesOf(*c), {{10, 0}, {25, 5}, {30, 0}, {40, 0}, {40, 0}}));
    EXPECT_EQ(host_.shown.size(), 1u);

    // A closed curve previews all its vertices, the pointer and the first
    // vertices again.
    auto k = fresh(TRUE);
    click(*k, 0, 0);
    move(*k, 5, 5);
    // The loop is the placed vertices plus the pointer, followed by up to three points from its
    // own start. One vertex gives 2 + 2 points, two give 3 + 3, and three give 4 + 3, where the
    // pointer (0, 10) is not repeated.
    EXPECT_TRUE(sameVertices(verticesOf(*k), {{0, 0}, {5, 5}, {0, 0}, {5, 5}}));
    click(*k, 10, 0);
    move(*k, 6, 6);
    EXPECT_TRUE(sameVertices(verticesOf(*k), {{0, 0}, {10, 0}, {6, 6}, {0, 0}, {10, 0}, {6, 6}}));
    click(*k, 10, 10);
    move(*k, 0, 10);
    EXPECT_TRUE(sameVertices(verticesOf(*k), {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}}));
    EXPECT_EQ(host_.shown.size(), 2u) << "one preview of each curve";
    EXPECT_TRUE(doubleClick(*k, 0, 10));
    // endConstruction is not called in this test, so the finished open curve is still shown and
    // counts as one of the two outlines.
    EXPECT_TRUE(doubleClick(*c, 40, 0));
    EXPECT_EQ(host_.shown.size(), 2u) << "the finished curves replace the previews";
    EXPECT_NO_FAILURE();
}

TEST_F(ControlledCurTest, ShiftAndAltMakeTheNextSegmentStraight) {
    auto c = fresh(FALSE);
    click(*c, 0, 0);
    move(*c, 10, 0);
    click(*c, 10, 0);
    // The motion sets the flag and the next press uses it up, so the order of move and click
    // matters here.
    move(*c, 15, 5, true);
    EXPECT_TRUE(c->isStraightNext());
    click(*c, 20, 10);
    EXPECT_FALSE(c->isStraightNext()) << "used by the click";
    move(*c, 25, 5);
    click(*c, 30, 0);
    EXPECT_TRUE(doubleClick(*c, 30, 0));
    c->endConstruction();
    ASSERT_EQ(c->viewNumVertices(), 4);
    // Flag i belongs to the segment from vertex i to vertex i + 1. The vertices are (0, 0), (10,
    // 0), (20, 10) and (30, 0), so flag 1 is the segment from (10, 0) to (20, 10).
    EXPECT_FALSE(c->_viewStrlineFlag(0));
    EXPECT_TRUE(c->_viewStrlineFlag(1)) << "the segment into the click after Shift+Alt";
    EXPECT_FALSE(c->_viewStrlineFlag(2)) << "a later click without them is smooth";

    // Shift alone, or Alt alone, bends nothing.
    auto d = fresh(FALSE);
    click(*d, 0, 0);
    // Each of these two events carries a single modifier and leaves second_key as it was built,
    // unlike move with straight set.
    auto m = at<MOTION_EVENT>(5, 5, MODIFIER_SHIFT);
    d->handleEvent(m);
    EXPECT_FALSE(d->isStraightNext());
    auto a = at<MOTION_EVENT>(6, 6, MODIFIER_WITH_ALT);
    d->handleEvent(a);
    EXPECT_FALSE(d->isStraightNext());
    EXPECT_NO_FAILURE();
}

TEST_F(ControlledCurTest, AnExitStopsUntilAType5Event) {
    auto c = fresh(FALSE);
    click(*c, 0, 0);
    click(*c, 10, 0);
    Boolean done = TRUE;
    auto exit = at<EXIT_EVENT>(99, 99);
    c->handleEvent(exit, &done);
    EXPECT_FALSE(done);
    EXPECT_TRUE(c->isStopped());
    click(*c, 20, 20);
    EXPECT_EQ(c->viewPlacedCount(), 2) << "clicks add nothing";
    // While stopped, neither way of finishing reports done, so the construction stays open with
    // its two vertices.
    EXPECT_FALSE(doubleClick(*c, 20, 20));
    EXPECT_FALSE(enter(*c));
    auto drag = at<DRAG_EVENT>(30, 30);
    c->handleEvent(drag);
    EXPECT_TRUE(c->isStopped()) << "a drag does not lift it";
    auto back = at<TYPE5_EVENT>(40, 40);
    c->handleEvent(back);
    EXPECT_FALSE(c->isStopped());
    click(*c, 40, 40);
    EXPECT_TRUE(doubleClick(*c, 40, 40));
    c->endConstruction();
    // Neither the exit position (99, 99) nor the click at (20, 20) nor the drag to (30, 30) has
    // left a vertex behind.
    EXPECT_TRUE(sameVertices(verticesOf(*c), {{0, 0}, {10, 0}, {40, 40}}));
    EXPECT_TRUE(host_.shown.empty());
    EXPECT_NO_FAILURE();
}

TEST_F(ControlledCurTest, WithoutALayerOnlyTheVertexListGrows) {
    auto c = fresh(FALSE, false);
    click(*c, 0, 0);
    move(*c, 5, 5);
    click(*c, 5, 5);
    EXPECT_EQ(c->viewPreviewPoints(), nullptr);
    EXPECT_EQ(c->viewFirstPoints(), nullptr);
    // With no preview there is no vertex array yet. Until the curve is finished, the two positions
    // show up only in the placed count.
    EXPECT_EQ(c->viewVertices(), nullptr);
    EXPECT_EQ(c->viewPlacedCount(), 2);
    EXPECT_TRUE(doubleClick(*c, 5, 5));
    c->endConstruction();
    EXPECT_TRUE(sameVertices(verticesOf(*c), {{0, 0}, {5, 5}}));
    EXPECT_EQ(host_.redraws, 0);
    EXPECT_NO_FAILURE();
}

TEST_F(ControlledCurTest, StrokeModeExposesTheNewSection) {
    auto c = fresh(FALSE);
    c->setStrokeMode(TRUE);
    click(*c, 0, 0);
    click(*c, 10, 0);
    click(*c, 20, 5);
    Boolean done = FALSE;
    // The press is sent without its release because the new section has to be readable right after
    // the press.
    auto down = at<DOWN_EVENT>(30, 0);
    c->handleEvent(down, &done);
    EXPECT_TRUE(sameVertices(verticesOf(*c), {{0, 0}, {10, 0}, {20, 5}, {30, 0}})) << "the last four vertices";
    auto up = at<UP_EVENT>(30, 0);
    c->handleEvent(up, &done);
    move(*c, 35, 5);
    // Motion does not lengthen the section: it still holds the four points from the last press.
    EXPECT_EQ(c->viewStrokePoints()->viewCount(), 4);
    move(*c, 40, 5);
    EXPECT_TRUE(enter(*c));
    // Enter adds the pointer (40, 5) as the fifth vertex. The section keeps the last four, which
    // drops (0, 0), and repeats (40, 5), so it has five points.
    EXPECT_TRUE(sameVertices(verticesOf(*c), {{10, 0}, {20, 5}, {30, 0}, {40, 5}, {40, 5}}))
        << "with the pointer added: the last four and the last doubled";
    c->endConstruction();
    EXPECT_TRUE(sameVertices(verticesOf(*c), {{0, 0}, {10, 0}, {20, 5}, {30, 0}, {40, 5}}));
    EXPECT_EQ(c->viewStrokePoints(), nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(ControlledCurTest, DestroyedOrRestartedInTheMiddle) {
    // Destroyed with its working arrays shown: each is freed once (the
    // sanitizers watch).
    for (Boolean closed : {FALSE, TRUE}) {
        auto c = fresh(closed);
        click(*c, 0, 0);
        move(*c, 5, 5);
        auto drag = at<DRAG_EVENT>(6, 6);
        c->handleEvent(drag);
        EXPECT_NE(c->viewVertices(), nullptr);
        // Destroys the curve with its preview still in place and no endConstruction before it, so
        // the destructor alone has to release the arrays.
        c.reset();
    }
    // A stroke-mode curve destroyed while its section is shown.
    auto s = fresh(FALSE);
    s->setStrokeMode(TRUE);
    click(*s, 0, 0);
    Boolean done = FALSE;
    auto down = at<DOWN_EVENT>(9, 9);
    s->handleEvent(down, &done);
    // Both pointers name the same array at this moment. A destructor that freed each of them
    // without comparing would free it twice.
    EXPECT_EQ(s->viewVertices(), s->viewStrokePoints());
    s.reset();

    // A finished curve drawn again: the new press discards the old curve.
    auto c = fresh(FALSE);
    click(*c, 0, 0);
    click(*c, 9, 0);
    EXPECT_TRUE(doubleClick(*c, 9, 0));
    c->endConstruction();
    click(*c, 1, 1);
    click(*c, 2, 8);
    EXPECT_TRUE(doubleClick(*c, 2, 8));
    c->endConstruction();
    EXPECT_TRUE(sameVertices(verticesOf(*c), {{1, 1}, {2, 8}}));

    // Stray events on a plain curve leave its vertices alone.
    const FLOAT_POINT pts[3] = {FLOAT_POINT(0, 0), FLOAT_POINT(5, 0), FLOAT_POINT(5, 5)};
    auto plain = fresh(TRUE);
    plain->setVertices(pts, 3, TRUE);
    auto up = at<UP_EVENT>(1, 1);
    plain->handleEvent(up, &done);
    auto exit = at<EXIT_EVENT>(1, 1);
    plain->handleEvent(exit, &done);
    // No press started a construction on this curve, so there is nothing to finish and done stays
    // FALSE.
    EXPECT_TRUE(doubleClick(*plain, 1, 1) == FALSE);
    plain->endConstruction();
    EXPECT_EQ(plain->viewNumVertices(), 3);
    EXPECT_NO_FAILURE();
}

// A separate fixture, because this test needs the object file helpers storedBody, writeObjects and
// reopen instead of the event helpers.
class ControlledCurFileTest : public ObjectRoundTripTest {};

TEST_F(ControlledCurFileTest, CurveRoundTrip) {
    const FLOAT_POINT pts[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(10.5f, 0), FLOAT_POINT(10.5f, 8), FLOAT_POINT(2, 8)};
    auto* curve = new CONTROLLED_CUR(TRUE, curveConstr());
    curve->setVertices(pts, 4, TRUE);
    auto* open = new CONTROLLED_CUR(FALSE, curveConstr());
    open->setVertices(pts, 3, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(curve->isKnotsAllowed());
    const std::vector<std::uint8_t> body = storedBody(curve);
    ASSERT_EQ(body.size(), 76u);
    // By hand: box (the curve's, which bulges past its vertices on every
    // side), knots allowed, identity matrix, closed, a one-word straight-line
    // set, the rest 0.
    FLOAT_BBOX box;
    // The expected box comes from the curve itself, so the four inequalities give it an
    // independent check: it must be larger than the vertices' own extent of 0 to 10.5 by 0 to 8.
    curve->viewBBox(box);
    EXPECT_LT(box.top, 0.0f);
    EXPECT_LT(box.left, 0.0f);
    EXPECT_GT(box.right, 10.5f);
    EXPECT_GT(box.bottom, 8.0f);
    StoredBytes want(76);
    want.f32(0, box.top).f32(4, box.left).f32(8, box.right).f32(12, box.bottom);
    want.i16(16, 1);
    // The matrix is nine floats from offset 24, so its diagonal lies 16 bytes apart, at 24, 40 and
    // 56, and it ends at 60, where the closed flag follows.
    want.f32(24, 1).f32(40, 1).f32(56, 1);
    want.i16(60, 1);
    want.i16(68, 1);
    EXPECT_EQ(body, want.bytes());

    // The ids are used in the order of this list: index 0 is the closed curve with four vertices
    // and index 1 the open one with three.
    const std::vector<std::int32_t> ids = writeObjects("curve.pof", {curve, open});
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        PERS_OBJECT* object = nullptr;
        file->viewObject(ids[i], &object);
        ASSERT_NO_FAILURE();
        auto* loaded = dynamic_cast<CONTROLLED_CUR*>(object);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->viewClassId(), CONTROLLED_CUR::CLASS_ID);
        EXPECT_EQ(loaded->isClosed(), i == 0 ? TRUE : FALSE);
        EXPECT_EQ(loaded->viewNumVertices(), i == 0 ? 4 : 3);
        if (i == 0) {
            // Storing the reloaded curve again must give the same 76 bytes, which covers the box,
            // the flags and the matrix at once.
            EXPECT_EQ(storedBody(loaded), body);
            FLOAT_POINT p;
            loaded->viewVertexAt(1, p);
            EXPECT_EQ(p.x, 10.5f);
        }
    }
    EXPECT_NO_FAILURE();
}

}  // namespace
