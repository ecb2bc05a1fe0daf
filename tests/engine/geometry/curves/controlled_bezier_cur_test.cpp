// The interactive Bezier curve driven by its event handlers: cursor ids,
// temporary tools, one-knot and idle cases, the follow rule's degenerate
// handle, deletions below the shown knot, reopening after termination, and
// the stored form of class 317.
#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "engine/geometry/curves/bezier_cntrl_line.h"
#include "engine/geometry/curves/controlled_bezier_cur.h"
#include "support/object_round_trip.h"
#include "platform/key_state.h"
#include "support/bezier_test_host.h"

namespace {

using TRIPLE = CONTROLLED_BEZIER_CUR::TRIPLE;

// Key state with settable fields. A test installs its address once and then flips the fields, so a
// curve that asks the platform for the modifiers sees the new values at its next query.
class HeldKeys : public platform::KeyState {
public:
    bool shift = false;
    bool alt = false;
    bool isShiftDown() const override { return shift; }
    bool isAltDown() const override { return alt; }
};

// Owns one curve and the host it draws through, and feeds events straight to the curve's handlers.
// A test calls make() first, then press, drag and release in the order of a real gesture, since
// the helpers use curve_ without checking it.
class InteractiveBezierTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        geometryState().reset();
        geometryState().host = &host_;
        registerGeometryClasses();
    }
    void TearDown() override {
        // The curve goes while the host is still set, because destroying a curve that is being
        // drawn also takes its control line off the layer. A test that has deleted the curve
        // itself leaves null here, which delete accepts.
        delete curve_;
        platform::setKeyState(nullptr);
        geometryState().host = nullptr;
        geometryState().reset();
        EngineTest::TearDown();
    }
    // The layer is just an address to register shapes under. An int lies behind it, so code
    // reached from these tests must not dereference it as a layer.
    RBAND_REND_LAYER* layer() { return reinterpret_cast<RBAND_REND_LAYER*>(&layer_token_); }

    // A fresh curve as the tool makes it: a duplicate of the closed idle
    // prototype, registered with the layer.
    CONTROLLED_BEZIER_CUR* make() {
        CONTROLLED_BEZIER_CUR prototype(TRUE, ImplConstr::detached(317, 80, 36));
        GEOM_COMP* copy = nullptr;
        prototype.duplicate(&copy, nullptr, nullptr);
        // The cast gives null both when duplicate made nothing and when it made another class;
        // registration is then skipped.
        curve_ = dynamic_cast<CONTROLLED_BEZIER_CUR*>(copy);
        if (curve_) host_.addShape(layer(), curve_, 1);
        return curve_;
    }
    // Builds any of the event types, which share the position and key fields. The modifiers travel
    // in the event itself, unlike those for cursor queries, which come from the installed key
    // state.
    template <class E>
    static E at(float x, float y, std::int16_t first = 0, std::int16_t second = 0) {
        E e;
        e.position = FLOAT_POINT(x, y);
        e.first_key = first;
        e.second_key = second;
        return e;
    }
    // A press must leave done FALSE whatever it does to the curve; ending the drawing is left to
    // the double click.
    void press(float x, float y, std::int16_t first = 0, std::int16_t second = 0) {
        auto e = at<DOWN_EVENT>(x, y, first, second);
        Boolean done = FALSE;
        curve_->handleEvent(e, &done);
        EXPECT_FALSE(done);
    }
    void drag(float x, float y, std::int16_t first = 0) {
        auto e = at<DRAG_EVENT>(x, y, first);
        curve_->handleEvent(e);
    }
    // Starts done at TRUE so that the check proves the handler writes FALSE, where a FALSE start
    // would also pass with a handler that writes nothing. The event lies at (0, 0), so a handler
    // that took the release position for a last drag would spoil the handles the tests check
    // afterwards.
    void release() {
        auto e = at<UP_EVENT>(0, 0);
        Boolean done = TRUE;
        curve_->handleEvent(e, &done);
        EXPECT_FALSE(done);
    }
    // Returns what the handler reports: TRUE when this click terminated the curve, FALSE when it
    // was terminated already.
    Boolean doubleClick() {
        auto e = at<MULTI_CLICK_EVENT>(0, 0);
        Boolean done = FALSE;
        curve_->handleEvent(e, &done);
        return done;
    }
    // Copies the triples out by value, so a snapshot stays as it was while the curve changes. The
    // loop relies on viewTriple returning false at the first index past the last knot.
    std::vector<TRIPLE> triples() {
        std::vector<TRIPLE> out;
        TRIPLE t;
        for (std::int32_t i = 0; curve_->viewTriple(i, t); ++i) out.push_back(t);
        return out;
    }
    static void expectPoint(const FLOAT_POINT& p, float x, float y, const char* what) {
        EXPECT_FLOAT_EQ(p.x, x) << what;
        EXPECT_FLOAT_EQ(p.y, y) << what;
    }

    BEZIER_TEST_HOST host_;
    // Null until make(). The fixture deletes it, so a test that deletes the curve early must set
    // this back to null.
    CONTROLLED_BEZIER_CUR* curve_ = nullptr;
    int layer_token_ = 0;
};

TEST_F(InteractiveBezierTest, CursorIdsFromPositionsAndKeyStates) {
    make();
    press(100, 100);
    drag(110, 100);
    release();
    press(200, 100);
    // Pulling the new knot's out-handle 20 down mirrors its in-handle 20 up, to (200, 80), which
    // is the third control point of segment 0.
    drag(200, 120);
    release();
    ASSERT_NO_FAILURE();
    ASSERT_EQ(curve_->viewKnotCount(), 2);
    // Segment 0 runs (100,100) (110,100) (200,80) (200,100); its point at
    // t = 1/2 is on the outline.
    const FLOAT_POINT knot0(100, 100), handle(200, 120), outline(153.75f, 92.5f), empty(400, 400);
    struct ROW {
        FLOAT_POINT where;
        bool shift, alt;
        std::int32_t id;
    };
    // The outline point is x = (100 + 3*110 + 3*200 + 200) / 8 = 153.75 and y = (100 + 3*100 +
    // 3*80 + 100) / 8 = 92.5. A handle answers with its own id even without modifiers, whereas a
    // knot needs Alt and the outline needs Shift. Alt with Shift on a knot or a handle gives yet
    // another id, and what remains falls back to 256.
    const ROW rows[] = {
        {knot0, false, true, 272},   {outline, true, false, 270}, {knot0, true, true, 283},
        {handle, true, true, 273},   {handle, false, true, 284},  {handle, false, false, 274},
        {empty, false, false, 256},  {knot0, false, false, 256},  {outline, false, false, 256},
        {empty, true, false, 256},   {empty, false, true, 256},
    };
    HeldKeys keys;
    // viewCursorId is given a position alone, so Shift and Alt must reach it through the
    // platform's key state.
    platform::setKeyState(&keys);
    for (const ROW& row : rows) {
        keys.shift = row.shift;
        keys.alt = row.alt;
        EXPECT_EQ(curve_->viewCursorId(row.where), row.id)
            << "at (" << row.where.x << ", " << row.where.y << ") shift " << row.shift << " alt " << row.alt;
    }
    EXPECT_NO_FAILURE();
}

TEST_F(InteractiveBezierTest, TemporaryToolsTakeTheEventsAndChangeNothing) {
    make();
    press(50, 50);
    release();
    host_.tool_kind = 76;  // zoom in
    // Both presses hit empty space, where the curve would otherwise append a knot each time. The
    // count staying at 1 shows the tool took them before the curve did.
    press(80, 50);
    press(90, 50);
    EXPECT_EQ(host_.performed, 2);
    EXPECT_EQ(curve_->viewKnotCount(), 1);
    host_.tool_kind = 81;  // pan
    press(80, 50);
    drag(85, 55);
    release();
    // The whole gesture reaches the tool in its original order, with one refresh for all three
    // events.
    EXPECT_EQ(host_.passed, (std::vector<Otype>{EVENT_DOWN, EVENT_DRAG, EVENT_UP}));
    EXPECT_EQ(host_.refreshes, 1);
    EXPECT_EQ(curve_->viewKnotCount(), 1);
    // With no temporary tool the same press at (80, 50) appends a knot again, so the pan has left
    // no gesture state behind.
    host_.tool_kind = 0;
    press(80, 50);
    EXPECT_EQ(curve_->viewKnotCount(), 2) << "the drawing goes on after the pan";
    EXPECT_NO_FAILURE();
}

TEST_F(InteractiveBezierTest, IdleAltAndOneKnotCases) {
    make();
    // Alt before the first knot does nothing, nor does a drag after it.
    press(10, 10, MODIFIER_WITH_ALT);
    drag(30, 10);
    EXPECT_FALSE(curve_->isUnderConstruction());
    EXPECT_TRUE(host_.shown.empty());
    release();

    press(10, 10);
    EXPECT_TRUE(curve_->isUnderConstruction());
    EXPECT_EQ(curve_->viewUndoState(), 2) << "the first knot is no step";
    // Before any drag both handles lie on the knot, so the control line is shown with three equal
    // points. The multiset ignores drawing order but still catches a shape shown twice.
    EXPECT_EQ(host_.shown, (std::multiset<std::string>{"dot 10,10", "line (10,10) (10,10) (10,10)"})) << host_.dump();
    release();
    // Shift on the outline of a one-knot curve does nothing.
    press(11, 11, MODIFIER_SHIFT);
    // The press at (11, 11) is near enough to the knot to count as a hit on the outline, but there
    // is no segment to split. Had it counted as a miss, it would have appended a knot, as the next
    // press does.
    EXPECT_EQ(curve_->viewKnotCount(), 1);
    EXPECT_EQ(curve_->viewLastStep(), CONTROLLED_BEZIER_CUR::STEP_NONE);
    release();
    // A Shift press that misses the outline appends like a plain press.
    press(40, 10, 0, MODIFIER_SHIFT);
    EXPECT_EQ(curve_->viewKnotCount(), 2);
    release();
    // Alt on a knot of ... two knots deletes it; then Alt on the last knot
    // of a one-knot curve does nothing.
    press(40, 10, MODIFIER_WITH_ALT);
    EXPECT_EQ(curve_->viewKnotCount(), 1);
    EXPECT_EQ(curve_->viewControlLine(), nullptr) << "the deleted knot's line was shown";
    release();
    press(10, 10, MODIFIER_WITH_ALT);
    EXPECT_EQ(curve_->viewKnotCount(), 1);
    release();
    // Knot 0 does not take over as the shown knot after the deletion, so its dot stands without a
    // control line.
    EXPECT_EQ(host_.shown, (std::multiset<std::string>{"dot 10,10"})) << host_.dump();

    // Termination with one knot: no arrays, nothing shown.
    EXPECT_TRUE(doubleClick());
    EXPECT_FALSE(doubleClick()) << "a terminated curve is not terminated again";
    EXPECT_EQ(curve_->viewVertices(), nullptr);
    EXPECT_EQ(curve_->viewInCntrlPts(), nullptr);
    EXPECT_TRUE(host_.shown.empty()) << host_.dump();
    // The double click has already terminated the curve, so this call closes the construction;
    // completeConstruction then has nothing to do and reports FALSE.
    curve_->endConstruction();
    EXPECT_FALSE(curve_->isUnderConstruction());
    EXPECT_FALSE(curve_->completeConstruction()) << "nothing left to complete";
    EXPECT_NO_FAILURE();
}

TEST_F(InteractiveBezierTest, HandleDragsAloneAndThroughTheKnot) {
    make();
    press(100, 100);
    release();
    press(200, 100);
    drag(230, 100);  // knot 1: out (230, 100), in (170, 100)
    release();
    ASSERT_NO_FAILURE();
    // Without Alt the opposite handle stays.
    press(230, 100);
    drag(200, 140);
    release();
    EXPECT_EQ(curve_->viewLastStep(), CONTROLLED_BEZIER_CUR::STEP_HANDLE_MOVED);
    // Index 1 is the knot at (200, 100), and t is a copy that must be fetched again after each
    // drag.
    TRIPLE t = triples()[1];
    expectPoint(t.out, 200, 140, "out dragged");
    expectPoint(t.in, 170, 100, "in stays without Alt");
    // With Alt through the knot: the opposite collapses onto the knot with
    // it, and both on the knot stay there when the drag goes on.
    press(200, 140, MODIFIER_WITH_ALT);
    drag(200, 100, MODIFIER_WITH_ALT);
    // The dragged handle shrinks from length 40 to 0, so the opposite one is scaled by 0 from its
    // length of 30 and lands on the knot too.
    t = triples()[1];
    expectPoint(t.out, 200, 100, "out on the knot");
    expectPoint(t.in, 200, 100, "in follows onto the knot");
    drag(200, 60, MODIFIER_WITH_ALT);
    release();
    // Each drag starts from what the previous one left, not from the press. Measured from the
    // press, (200, 140) to (200, 60) would be a half turn and carry the in-handle from (170, 100)
    // to (230, 100); here its length is already 0 and stays so.
    t = triples()[1];
    expectPoint(t.out, 200, 60, "out dragged on");
    expectPoint(t.in, 200, 100, "in left on the knot");
    EXPECT_EQ(curve_->viewLastStep(), CONTROLLED_BEZIER_CUR::STEP_HANDLE_FOLLOWED);
    EXPECT_NO_FAILURE();
}

TEST_F(InteractiveBezierTest, FollowRuleWithADegenerateHandle) {
    make();
    press(0, 0);
    release();
    press(100, 0);
    drag(130, 0);  // knot 1: out (130, 0), in (70, 0)
    release();
    // Knot 1 is the shown knot. A dragged out-handle that lay on the knot:
    // the in-handle keeps its length 30 and points away from the new one.
    FLOAT_POINT in = curve_->_followOppositeIn(FLOAT_POINT(100, 0), FLOAT_POINT(100, 10));
    // The arguments are the old and new place of the dragged handle. The old one has no direction
    // or length to compare with, so the new one at (100, 10) supplies the direction alone: 30 the
    // other way from (100, 0) is (100, -30).
    expectPoint(in, 100, -30, "away from the new handle");
    in = curve_->_followOppositeIn(FLOAT_POINT(100, 0), FLOAT_POINT(100, 0));
    // The result still starts from (70, 0), so the call before it computed a point without storing
    // it in the curve.
    expectPoint(in, 70, 0, "new handle on the knot: unchanged");
    // The ordinary rule: a quarter turn and a doubling of the dragged handle
    // turn and double the opposite.
    in = curve_->_followOppositeIn(FLOAT_POINT(130, 0), FLOAT_POINT(100, 60));
    // The dragged handle goes from offset (30, 0) to (0, 60), a quarter turn and a factor of 2.
    // The same applied to the in-handle's offset (-30, 0) gives (0, -60), hence (100, -60).
    expectPoint(in, 100, -60, "turned and scaled with it");
    EXPECT_NO_FAILURE();
}

TEST_F(InteractiveBezierTest, DeletingBelowTheShownKnotKeepsItsLine) {
    make();
    press(0, 0);
    release();
    press(100, 0);
    release();
    press(200, 0);
    drag(220, 0);  // knot 2 shown: out (220, 0), in (180, 0)
    release();
    press(100, 0, MODIFIER_WITH_ALT);  // delete knot 1
    release();
    ASSERT_EQ(curve_->viewKnotCount(), 2);
    // Removing knot 1 moves the later knots down by one, so the shown index must drop from 2 to 1
    // to keep naming the same knot.
    EXPECT_EQ(curve_->viewShownKnot(), 1) << "still the knot at (200, 0)";
    ASSERT_NE(curve_->viewControlLine(), nullptr);
    // This hits a handle only if the control line still belongs to the knot at (200, 0); a press
    // that misses would append a third knot.
    press(220, 0);  // its out-handle
    drag(200, 30);
    release();
    const std::vector<TRIPLE> t = triples();
    expectPoint(t[1].out, 200, 30, "the shown knot's handle moved");
    expectPoint(t[1].in, 180, 0, "alone");
    expectPoint(t[0].knot, 0, 0, "knot 0 stays");
    // Dots: one per knot, none for the deleted one.
    EXPECT_EQ(host_.count("dot"), 2u) << host_.dump();
    EXPECT_TRUE(host_.has("dot 0,0"));
    EXPECT_TRUE(host_.has("dot 200,0"));
    EXPECT_NO_FAILURE();
}

TEST_F(InteractiveBezierTest, ReopeningATerminatedCurveRestoresItsDrawing) {
    make();
    press(0, 0);
    drag(10, 0);
    release();
    press(100, 0);
    drag(100, 20);
    release();
    press(50, 80);
    drag(30, 80);
    release();
    // Both snapshots are taken before the double click, because termination replaces the drawing
    // they are compared with.
    const std::vector<TRIPLE> before = triples();
    const std::multiset<std::string> drawing = host_.shown;
    EXPECT_EQ(host_.count("dot"), 3u) << host_.dump();
    EXPECT_EQ(host_.count("curve open"), 2u) << "one preview pair per segment";
    EXPECT_TRUE(doubleClick());
    // The dots, the control line and the open previews are all gone, leaving the closed curve as
    // the single shape.
    ASSERT_EQ(host_.shown.size(), 1u) << host_.dump();
    EXPECT_EQ(host_.count("curve closed"), 1u);
    EXPECT_EQ(curve_->viewLastStep(), CONTROLLED_BEZIER_CUR::STEP_TERMINATED);

    // One call serves both ways: the first toggle undoes the last step, the next one redoes it.
    curve_->toggleLastStep();  // undo the termination
    EXPECT_TRUE(curve_->isUnderConstruction());
    EXPECT_FALSE(curve_->isClosed());
    const std::vector<TRIPLE> reopened = triples();
    ASSERT_EQ(reopened.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        expectPoint(reopened[i].out, before[i].out.x, before[i].out.y, "out");
        expectPoint(reopened[i].knot, before[i].knot.x, before[i].knot.y, "knot");
        expectPoint(reopened[i].in, before[i].in.x, before[i].in.y, "in");
    }
    // The drawing must match as a whole, so a dot, preview or control line that is missing or left
    // over fails here.
    EXPECT_EQ(host_.shown, drawing) << host_.dump();
    curve_->toggleLastStep();  // redo: terminated again
    EXPECT_TRUE(curve_->isClosed());
    ASSERT_EQ(host_.shown.size(), 1u) << host_.dump();
    EXPECT_NO_FAILURE();
}

TEST_F(InteractiveBezierTest, ShiftOnATwoKnotOutlineInsertsBetweenTheTwo) {
    make();
    press(0, 0);
    drag(10, 0);
    release();
    press(100, 0);
    drag(100, 20);
    release();
    // The preview's way back from knot 1 to knot 0 (segment 1) at t = 1/2.
    press(46.25f, 7.5f, MODIFIER_SHIFT);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve_->viewLastStep(), CONTROLLED_BEZIER_CUR::STEP_INSERTED);
    // Segment 1 runs (100,0) (100,20) (-10,0) (0,0), where (-10,0) is knot 0's mirrored in-handle.
    // At t = 1/2 that is x = (100 + 300 - 30 + 0) / 8 = 46.25 and y = 60 / 8 = 7.5.
    EXPECT_EQ(curve_->hit_segment, 1);
    drag(56.25f, 7.5f);
    release();
    const std::vector<TRIPLE> t = triples();
    ASSERT_EQ(t.size(), 3u);
    // Although the hit was on the closing segment, the new knot goes between the two at index 1,
    // not at the end of the list.
    expectPoint(t[1].knot, 46.25f, 7.5f, "the new knot is knot 1");
    expectPoint(t[1].out, 56.25f, 7.5f, "its out-handle follows the drag");
    // The drag went 10 to the right of the new knot, so the mirrored handle lies 10 to its left,
    // at 46.25 - 10 = 36.25.
    expectPoint(t[1].in, 36.25f, 7.5f, "its in-handle mirrored");
    expectPoint(t[2].knot, 100, 0, "knot 1 became knot 2");
    EXPECT_EQ(host_.count("dot"), 3u) << host_.dump();
    EXPECT_EQ(host_.count("curve open"), 2u) << host_.dump();
    EXPECT_NO_FAILURE();
}

TEST_F(InteractiveBezierTest, HoveringDoesNotChangeWhatUndoRestores) {
    make();
    press(0, 0);
    drag(10, 0);
    release();
    press(100, 0);
    drag(100, 20);
    release();
    press(200, 0);
    release();
    // Move knot 0, then hover with Alt over knot 2 and with nothing over
    // knot 1's in-handle.
    press(0, 0);
    drag(0, 30);
    release();
    HeldKeys keys;
    keys.alt = true;
    platform::setKeyState(&keys);
    // A cursor query must find what is under the pointer without overwriting what the last step
    // recorded; otherwise the toggle below would restore knot 2 instead of knot 0.
    EXPECT_EQ(curve_->viewCursorId(FLOAT_POINT(200, 0)), 272);
    keys.alt = false;
    // The id does not matter here; the call is made for the side effects it must not have. Knot
    // 1's in-handle is at (100, -20) because its out-handle was dragged to (100, 20).
    curve_->viewCursorId(FLOAT_POINT(100, -20));
    curve_->toggleLastStep();
    const std::vector<TRIPLE> t = triples();
    ASSERT_EQ(t.size(), 3u);
    expectPoint(t[0].knot, 0, 0, "the moved knot is back");
    expectPoint(t[0].out, 10, 0, "with its handle");
    expectPoint(t[2].knot, 200, 0, "the hovered knot is untouched");
    EXPECT_NO_FAILURE();
}

TEST_F(InteractiveBezierTest, AnIdleCurveHasNoHandlesToHit) {
    make();
    HeldKeys keys;
    // With Alt held, a knot or handle wrongly found at the origin would show up as an id other
    // than 256.
    keys.alt = true;
    platform::setKeyState(&keys);
    // Its triple is all zero, but no knot means no handle there.
    EXPECT_EQ(curve_->viewCursorId(FLOAT_POINT(0, 0)), 256);
    keys.alt = false;
    EXPECT_EQ(curve_->viewCursorId(FLOAT_POINT(1, 1)), 256);
    EXPECT_NO_FAILURE();
}

TEST_F(InteractiveBezierTest, ACurveDestroyedWhileDrawingTakesItsControlLineAlong) {
    make();
    press(10, 10);
    drag(20, 10);
    release();
    // There is no release, so the curve is destroyed in the middle of a gesture, with the control
    // line of knot 1 on show.
    press(60, 10);
    BEZIER_CNTRL_LINE* line = curve_->viewControlLine();
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(host_.registered.count(line), 1u);
    // The curve was registered by make(), so it is taken off here by the test. Whatever is still
    // registered after the delete can then be blamed on the control line.
    host_.removeShape(layer(), curve_, 1);
    delete curve_;
    // Keeps TearDown from deleting the curve a second time.
    curve_ = nullptr;
    EXPECT_EQ(host_.registered.size(), 0u) << "the layer keeps no pointer to the deleted line";
    EXPECT_EQ(host_.count("line"), 0u) << host_.dump();
    EXPECT_EQ(host_.count("marks"), 0u) << host_.dump();
    EXPECT_NO_FAILURE();
}

class InteractiveBezierFileTest : public ObjectRoundTripTest {};

TEST_F(InteractiveBezierFileTest, AClosedCurveTravelsAsClass317) {
    auto* curve = new CONTROLLED_BEZIER_CUR(TRUE, ImplConstr::detached(317, 80, 36));
    // Places knot 0 directly, in place of a first press; both its handles stay on (10, 20) since
    // no drag follows.
    curve->_startConstruction(FLOAT_POINT(10, 20));
    DOWN_EVENT press;
    press.position = FLOAT_POINT(60, 20);
    Boolean done = FALSE;
    curve->handleEvent(press, &done);
    DRAG_EVENT drag;
    // Pulls knot 1's out-handle 25 down from (60, 20), which mirrors the in-handle to (60, -5).
    drag.position = FLOAT_POINT(60, 45);
    curve->handleEvent(drag);
    // The arrays that get stored come from completing the curve, so this must precede both
    // endConstruction and the write.
    ASSERT_TRUE(curve->completeConstruction());
    curve->endConstruction();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve->viewLinkSlotCount(), 8);

    // The stored body: box, knots allowed, identity, closed, a one-word
    // straight-line set, Bezier form.
    StoredBytes want(76);
    // The box is stored as least y, least x, greatest x, greatest y. It spans the handles as well
    // as the knots: -5 and 45 are the y values of knot 1's two handles, while both knots lie at y
    // = 20.
    want.f32(0, -5).f32(4, 10).f32(8, 60).f32(12, 45);
    want.i16(16, 1);
    // The diagonal of a 3 by 3 matrix of four-byte floats, whose entries lie 16 bytes apart.
    want.f32(24, 1).f32(40, 1).f32(56, 1);
    want.i16(60, 1);
    want.i16(68, 1);
    want.i16(74, 1);
    EXPECT_EQ(storedBody(curve), want.bytes());

    const std::vector<std::int32_t> ids = writeObjects("bezier.pof", {curve});
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<CONTROLLED_BEZIER_CUR*>(object);
    ASSERT_NE(loaded, nullptr);
    // The cast above would also accept a derived class; this demands the exact one.
    EXPECT_EQ(typeid(*loaded), typeid(CONTROLLED_BEZIER_CUR));
    EXPECT_EQ(loaded->viewClassId(), 317);
    EXPECT_EQ(loaded->viewBodyLength(), 76);
    EXPECT_EQ(storedBody(loaded), want.bytes());
    EXPECT_TRUE(loaded->isClosed());
    EXPECT_TRUE(loaded->isBezierCurve());
    EXPECT_FALSE(loaded->isUnderConstruction());
    FLOAT_POINT_ARRAY* k = loaded->viewVertices();
    FLOAT_POINT_ARRAY* in = loaded->viewInCntrlPts();
    FLOAT_POINT_ARRAY* out = loaded->viewOutCntrlPts();
    ASSERT_TRUE(k && in && out);
    ASSERT_EQ(k->viewCount(), 2);
    // Indexed by array (knots, in, out), then knot, then x and y, in the same order as the
    // pointers below.
    const float expected[3][2][2] = {{{10, 20}, {60, 20}}, {{10, 20}, {60, -5}}, {{10, 20}, {60, 45}}};
    FLOAT_POINT_ARRAY* arrays[3] = {k, in, out};
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < 2; ++i) {
            FLOAT_POINT p;
            arrays[a]->viewPointAt(i, p);
            EXPECT_FLOAT_EQ(p.x, expected[a][i][0]) << a << " " << i;
            EXPECT_FLOAT_EQ(p.y, expected[a][i][1]) << a << " " << i;
        }
    // A duplicate is an idle curve of the same shape.
    GEOM_COMP* copy = nullptr;
    loaded->duplicate(&copy, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    auto* twin = dynamic_cast<CONTROLLED_BEZIER_CUR*>(copy);
    ASSERT_NE(twin, nullptr);
    EXPECT_TRUE(twin->isBezierCurve());
    ASSERT_NE(twin->viewOutCntrlPts(), nullptr);
    // The twin needs arrays of its own, since it is deleted below while the loaded curve still has
    // its own.
    EXPECT_NE(twin->viewOutCntrlPts(), out);
    // The shape lives in the point arrays; the knot count belongs to a drawing in progress, so it
    // is 0 even though two vertices were copied.
    EXPECT_EQ(twin->viewKnotCount(), 0);
    delete twin;
    EXPECT_NO_FAILURE();
}

}  // namespace
