// The Bezier tool: event scripts routed through the tool (GEOM_OP) to its
// working curve, checked on knots, handles and what the rubber-band layer
// shows; the one-step undo and redo of each kind of step; completion by a
// tool change; the Edit menu's Undo entry; the session's services.
#include <functional>
#include <memory>
#include <string>

#include "engine/model/ops/zoom_ops.h"
#include "engine/geometry/curves/controlled_bezier_cur.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/ops/bezier_tool_op.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/ops/knot_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"
#include "support/bezier_test_host.h"

namespace {

using TRIPLE = CONTROLLED_BEZIER_CUR::TRIPLE;

// Sets up the one shared tool instance with a test host that records what is drawn as text items,
// so a test can compare curve and display as plain strings. Events enter through route(); press(),
// drag(), release() and knot() build on it and drop its answer. The instance outlives each test,
// so a drawing left open would run into the next one: TearDown abandons it, and tests that draw
// several times abandon it between rounds.
class BezierToolTest : public EngineTest {
public:
    // The host is attached after the reset, so that the state starts empty and then gets this
    // fixture's host. op_in_progress starts TRUE so that a test can see completion turn it off.
    void SetUp() override {
        EngineTest::SetUp();
        geometryState().reset();
        geometryState().host = &host_;
        registerGeometryClasses();
        host_.has_canvas = true;
        bred_.op_in_progress = TRUE;
        tool_ = BEZIER_TOOL_OP::viewInstance();
        ASSERT_NE(tool_, nullptr);
    }
    // The design is abandoned first, while the host is still attached and picture_ and bred_ still
    // exist. Detaching the host earlier would leave the tool nothing to take its drawing off.
    void TearDown() override {
        tool_->abandonDesign();
        geometryState().host = nullptr;
        geometryState().reset();
        EngineTest::TearDown();
    }

    // Routes one event; answers whether the tool reported completion.
    Boolean route(Otype type, float x, float y, std::int16_t first = 0, std::int16_t second = 0) {
        Q418_EVENT e;
        e.position = FLOAT_POINT(x, y);
        e.first_key = first;
        e.second_key = second;
        // Starts FALSE, so a TRUE answer can come only from the tool's handling of this one event.
        Boolean completed = FALSE;
        tool_->_handleEvent(type, e, &bred_, &completed);
        return completed;
    }
    void press(float x, float y, std::int16_t first = 0) { route(EVENT_DOWN, x, y, first); }
    void drag(float x, float y, std::int16_t first = 0) { route(EVENT_DRAG, x, y, first); }
    // The up event carries (0, 0), wherever the last drag ended. The tests rely on the tool not
    // using that position: a knot pressed at (50, 33) and released here is still expected at (50,
    // 33).
    void release() { route(EVENT_UP, 0, 0); }
    // A knot placed at (x, y) with its out-handle pulled to (hx, hy).
    void knot(float x, float y, float hx, float hy) {
        // The press makes a new knot only when it is out of reach of the existing knots and
        // handles; otherwise it grabs one of those. The drag sets the out-handle and the in-handle
        // mirrors it: knot (200, 150) pulled to (220, 150) gets its in-handle at (180, 150).
        press(x, y);
        drag(hx, hy);
        release();
    }
    // Null once the curve is finished or abandoned. Tests that look at a curve after completion
    // therefore keep the pointer beforehand.
    CONTROLLED_BEZIER_CUR* curve() { return tool_->viewWorkingCurve(); }
    // The shape of the selected lens (null: none).
    GEOM_COMP* lensShape() {
        LENS* lens = picture_.viewSelection()->viewFirstLens();
        return lens && lens->viewRegion() ? lens->viewRegion()->viewShape() : nullptr;
    }
    std::vector<TRIPLE> triples() {
        std::vector<TRIPLE> out;
        TRIPLE t;
        // The end is found by viewTriple() answering false for the first index past the last knot,
        // so no count is needed. Without a curve the result is empty.
        for (std::int32_t i = 0; curve() && curve()->viewTriple(i, t); ++i) out.push_back(t);
        return out;
    }
    // What shows the curve itself: its preview pairs (or the closed curve)
    // and the knot dots, without the control line.
    static std::multiset<std::string> drawing(const std::multiset<std::string>& shown) {
        // A multiset keeps repeated items, so a dot or pair drawn twice makes the comparison fail
        // instead of merging into one.
        std::multiset<std::string> out;
        for (const std::string& item : shown)
            if (item.rfind("curve", 0) == 0 || item.rfind("dot", 0) == 0) out.insert(item);
        return out;
    }
    // Compares with the float tolerance of EXPECT_FLOAT_EQ, and goes on after a mismatch so that
    // both coordinates are reported.
    static void expectPoint(const FLOAT_POINT& p, float x, float y, const std::string& what) {
        EXPECT_FLOAT_EQ(p.x, x) << what;
        EXPECT_FLOAT_EQ(p.y, y) << what;
    }

    BEZIER_TEST_HOST host_;
    PICTURE picture_{400, 400};
    BRED bred_{&picture_};
    BEZIER_TOOL_OP* tool_ = nullptr;
};

TEST_F(BezierToolTest, PressesNearKnotsSelectTheLowestWithinThreeScreenPixels) {
    host_.zoom = 2.0f;  // 3 screen pixels are 6 picture units
    // The handle is pulled onto the knot itself, so no handle lies apart from its knot to catch
    // the presses that follow.
    knot(100, 100, 100, 100);
    // The undo state is 2 when there is no step to undo, 0 when the last step can be undone and 1
    // when it can be redone.
    EXPECT_EQ(curve()->viewUndoState(), 2) << "the first knot is not undoable";
    // 12 units from the first knot, twice the reach of 6, so this press appends.
    knot(112, 100, 112, 100);
    ASSERT_EQ(curve()->viewKnotCount(), 2);
    // The scale is screen pixels per picture unit, the inverse of the host's zoom: 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(curve()->viewScale(), 0.5f);

    // Both distances are exactly 6, so this checks two rules at once: the limit itself still
    // counts as near, and on a tie the lower index wins.
    press(106, 100);  // 6 units from both knots: the lower one
    EXPECT_EQ(curve()->viewKnotCount(), 2);
    // The press alone already records a move step, before any drag.
    EXPECT_EQ(curve()->viewLastStep(), CONTROLLED_BEZIER_CUR::STEP_KNOT_MOVED);
    EXPECT_EQ(curve()->viewSelectedKnot(), 0);
    release();
    // Knot 0 is now out of reach, so the search must go on to knot 1 instead of stopping at the
    // first knot.
    press(106.5f, 100);  // 6.5 from knot 0, 5.5 from knot 1
    EXPECT_EQ(curve()->viewSelectedKnot(), 1);
    EXPECT_EQ(curve()->viewShownKnot(), 1);
    release();
    press(100, 107);  // 7 units away: a new knot
    EXPECT_EQ(curve()->viewKnotCount(), 3);
    EXPECT_EQ(curve()->viewLastStep(), CONTROLLED_BEZIER_CUR::STEP_APPENDED);
    release();
    // The dots are drawn at screen positions.
    EXPECT_TRUE(host_.has("dot 50,50")) << host_.dump();
    EXPECT_TRUE(host_.has("dot 56,50")) << host_.dump();
    // The third knot at (100, 107) times the scale 0.5.
    EXPECT_TRUE(host_.has("dot 50,53.5")) << host_.dump();
    EXPECT_NO_FAILURE();
}

TEST_F(BezierToolTest, ShiftReachesTheOutlineWithinTwoScreenPixels) {
    // Segment 0 runs (0,0) (0,40) (100,40) (100,0), level at (50, 30); a
    // Shift press 3 units below it is 1.5 screen pixels away at zoom 2 and
    // 3 at zoom 1.
    for (float zoom : {2.0f, 1.0f}) {
        SCOPED_TRACE(zoom);
        // Without this the second round would add its knots to the first round's curve and the
        // expected counts would be wrong.
        tool_->abandonDesign();
        host_.zoom = zoom;
        knot(0, 0, 0, 40);
        // Pulling the out-handle down to (100, -40) puts the mirrored in-handle at (100, 40),
        // which gives segment 0 its last control point. At t = 1/2 its height is (3 * 40 + 3 * 40)
        // / 8 = 30.
        knot(100, 0, 100, -40);
        route(EVENT_DOWN, 50, 33, MODIFIER_SHIFT);
        release();
        ASSERT_NO_FAILURE();
        ASSERT_EQ(curve()->viewKnotCount(), 3);
        const std::vector<TRIPLE> t = triples();
        if (zoom == 2.0f) {
            EXPECT_EQ(curve()->viewLastStep(), CONTROLLED_BEZIER_CUR::STEP_INSERTED);
            // The new knot sits where the press was, at height 33, and not on the outline's height
            // of 30. It takes index 1, between the old knots; an appended knot takes index 2.
            expectPoint(t[1].knot, 50, 33, "inserted between the two");
        } else {
            EXPECT_EQ(curve()->viewLastStep(), CONTROLLED_BEZIER_CUR::STEP_APPENDED);
            expectPoint(t[2].knot, 50, 33, "appended");
        }
    }
    EXPECT_NO_FAILURE();
}

TEST_F(BezierToolTest, DrawingHandlesFollowingAndClosingWithADoubleClick) {
    press(100, 100);
    drag(110, 100);
    release();
    std::vector<TRIPLE> t = triples();
    ASSERT_EQ(t.size(), 1u);
    expectPoint(t[0].out, 110, 100, "out follows the mouse");
    expectPoint(t[0].in, 90, 100, "in mirrored");
    // The control line runs from the out-handle through the knot to the in-handle; only its two
    // ends get marks.
    EXPECT_TRUE(host_.has("line (110,100) (100,100) (90,100)")) << host_.dump();
    EXPECT_TRUE(host_.has("marks (110,100) (90,100)")) << host_.dump();

    // Alt on the out-handle, dragged to (kx, ky + 20): the in-handle turns
    // to (kx, ky - 20).
    press(110, 100, MODIFIER_WITH_ALT);
    drag(100, 120, MODIFIER_WITH_ALT);
    release();
    t = triples();
    expectPoint(t[0].out, 100, 120, "out dragged");
    // The in-handle takes over the length as well as the direction: it was 10 units from the knot
    // and is now 20, like the dragged one.
    expectPoint(t[0].in, 100, 80, "in followed");
    EXPECT_EQ(curve()->viewLastStep(), CONTROLLED_BEZIER_CUR::STEP_HANDLE_FOLLOWED);

    knot(200, 150, 220, 150);
    t = triples();
    ASSERT_EQ(t.size(), 2u);
    expectPoint(t[1].in, 180, 150, "second knot's in-handle");
    EXPECT_EQ(host_.count("dot"), 2u) << host_.dump();
    EXPECT_EQ(host_.count("curve open"), 1u) << "one preview pair" << host_.dump();

    // Kept because the tool gives the curve up on completion, while the same object must turn up
    // again as the lens's shape.
    CONTROLLED_BEZIER_CUR* working = curve();
    EXPECT_TRUE(route(EVENT_MULTI_CLICK, 0, 0));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(tool_->viewWorkingCurve(), nullptr) << "the tool took the finished curve";
    EXPECT_EQ(lensShape(), working) << "the closed curve is the new lens's shape";
    EXPECT_EQ(picture_.lens_count, 1);
    EXPECT_TRUE(working->isClosed());
    EXPECT_FALSE(working->isUnderConstruction());
    // Closing adds the segment from the last knot back to the first, so two knots make two
    // segments where the open curve had one.
    EXPECT_EQ(working->viewNumBezierSegments(), 2);
    // Each group lists out-handle, knot and in-handle. Knot 0 shows the handles left by the Alt
    // drag, (100, 120) and (100, 80).
    const std::string closed = "curve closed (100,120)(100,100)(100,80) (220,150)(200,150)(180,150)";
    // Compares the whole display, so a leftover dot, preview pair, control line or mark fails
    // here.
    EXPECT_EQ(host_.shown, (std::multiset<std::string>{closed})) << host_.dump();
    EXPECT_NO_FAILURE();
}

// Each kind of step undone and redone: the curve and the display come back
// exactly to where they were before and after the step.
TEST_F(BezierToolTest, UndoAndRedoOfEachStep) {
    // One kind of step: setup builds the curve before it, step does exactly one undoable step, and
    // kind is the code the curve must then report.
    struct ROW {
        const char* name;
        std::function<void(BezierToolTest&)> setup;
        std::function<void(BezierToolTest&)> step;
        std::uint32_t kind;
    };
    auto threeKnots = [](BezierToolTest& t) {
        t.knot(0, 0, 10, 0);
        t.knot(100, 0, 100, 20);
        t.knot(50, 80, 30, 80);
    };
    const ROW rows[] = {
        {"append", [](BezierToolTest& t) { t.knot(0, 0, 10, 0); t.knot(100, 0, 100, 20); },
         [](BezierToolTest& t) { t.knot(200, 50, 220, 50); }, CONTROLLED_BEZIER_CUR::STEP_APPENDED},
        {"handle with Alt", [](BezierToolTest& t) { t.knot(0, 0, 10, 0); t.knot(100, 0, 100, 20); },
         [](BezierToolTest& t) {
             // (100, 20) is the out-handle of the knot at (100, 0), not the knot.
             t.press(100, 20, MODIFIER_WITH_ALT);
             t.drag(130, 0, MODIFIER_WITH_ALT);
             // A second drag before the release. Both must fold into one step, since a single undo
             // has to bring back the shape from before the press.
             t.drag(120, 10, MODIFIER_WITH_ALT);
             t.release();
         },
         CONTROLLED_BEZIER_CUR::STEP_HANDLE_FOLLOWED},
        {"handle alone", threeKnots,
         [](BezierToolTest& t) {
             // (70, 80) is the in-handle of the third knot: its out-handle was pulled from (50,
             // 80) to (30, 80), and the mirror image lies 20 units to the other side.
             t.press(70, 80);
             t.drag(60, 95);
             t.release();
         },
         CONTROLLED_BEZIER_CUR::STEP_HANDLE_MOVED},
        {"knot moved", threeKnots,
         [](BezierToolTest& t) {
             t.press(100, 0);
             t.drag(110, 5);
             t.drag(120, -5);
             t.release();
         },
         CONTROLLED_BEZIER_CUR::STEP_KNOT_MOVED},
        {"delete knot 0", threeKnots,
         [](BezierToolTest& t) {
             t.press(0, 0, MODIFIER_WITH_ALT);
             // The knot is gone with the press. The drag that follows must not count as a step of
             // its own, or the last step would no longer be the deletion.
             t.drag(40, 40, MODIFIER_WITH_ALT);
             t.release();
         },
         CONTROLLED_BEZIER_CUR::STEP_DELETED},
        {"delete a middle knot", threeKnots,
         [](BezierToolTest& t) {
             t.press(100, 0, MODIFIER_WITH_ALT);
             t.release();
         },
         CONTROLLED_BEZIER_CUR::STEP_DELETED},
        {"insert on the outline", threeKnots,
         [](BezierToolTest& t) {
             // Segment 0 at t = 1/2: (0,0) (10,0) (100,-20) (100,0).
             t.route(EVENT_DOWN, 51.25f, -7.5f, MODIFIER_SHIFT);
             // Part of the same insertion: the step kind stays STEP_INSERTED, and one undo has to
             // take back the drag together with the knot.
             t.drag(60, 0);
             t.release();
         },
         CONTROLLED_BEZIER_CUR::STEP_INSERTED},
        {"termination", threeKnots, [](BezierToolTest& t) { EXPECT_TRUE(t.curve()->completeConstruction()); },
         CONTROLLED_BEZIER_CUR::STEP_TERMINATED},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.name);
        tool_->abandonDesign();
        // The host's records are emptied too, so nothing from the row before can enter this row's
        // snapshots.
        host_.shown.clear();
        host_.registered.clear();
        row.setup(*this);
        ASSERT_NO_FAILURE();
        // Held for the whole row. The termination row completes the curve directly and not through
        // the tool, so the tool still has it and can toggle that step.
        CONTROLLED_BEZIER_CUR* c = curve();
        ASSERT_NE(c, nullptr);
        const std::string shape_before = BEZIER_TEST_HOST::contentOf(c);
        const std::multiset<std::string> shown_before = host_.shown;
        const std::int32_t count_before = c->viewKnotCount();
        row.step(*this);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(c->viewLastStep(), row.kind);
        EXPECT_EQ(c->viewUndoState(), 0);
        const std::string shape_after = BEZIER_TEST_HOST::contentOf(c);
        const std::multiset<std::string> shown_after = host_.shown;
        // Makes sure the step changed something; otherwise the undo checks below would pass
        // without any undo.
        EXPECT_NE(shape_after, shape_before);

        // One call serves both directions: it undoes when the state is 0 and redoes when it is 1,
        // so the state goes from 0 to 1 here and back to 0 at the next call.
        tool_->toggleBezierLastStep();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(c->viewUndoState(), 1);
        EXPECT_EQ(BEZIER_TEST_HOST::contentOf(c), shape_before);
        EXPECT_EQ(c->viewKnotCount(), count_before);
        // One dot per knot: a dot left over from an undone append, or missing after an undone
        // deletion, shows up here.
        EXPECT_EQ(host_.count("dot"), static_cast<std::size_t>(count_before)) << host_.dump();
        EXPECT_EQ(drawing(host_.shown), drawing(shown_before)) << host_.dump();
        tool_->toggleBezierLastStep();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(c->viewUndoState(), 0);
        EXPECT_EQ(BEZIER_TEST_HOST::contentOf(c), shape_after);
        EXPECT_EQ(drawing(host_.shown), drawing(shown_after)) << host_.dump();
        // Undo then redo once more lands on the same shapes.
        tool_->toggleBezierLastStep();
        tool_->toggleBezierLastStep();
        EXPECT_EQ(BEZIER_TEST_HOST::contentOf(c), shape_after);
        EXPECT_NO_FAILURE();
    }
}

TEST_F(BezierToolTest, ChangingToolsCompletesTheLensUnlessPanning) {
    TOOL_MANAGER tools;
    PAN_OP pan;
    DELETE_OP other;
    tools.selectTool(TOOL_BEZIER, tool_);
    knot(10, 10, 20, 10);
    knot(80, 10, 80, 40);
    EXPECT_EQ(tool_->hasPendingConstruction(), 1);
    tools.selectTool(0, &pan);
    // The test host does not ask the tool manager, so the kind of the current tool has to be set
    // by hand beside the selection, and set back below.
    host_.tool_kind = OP_KIND_PAN;
    press(300, 300);
    drag(310, 300);
    release();
    // Press, drag and release were each handed on to the current tool. The curve took none of
    // them, as its count of 2 knots confirms further down.
    EXPECT_EQ(host_.passed.size(), 3u);
    EXPECT_EQ(tool_->hasPendingConstruction(), 1) << "panning leaves the drawing open";
    host_.tool_kind = 0;
    tools.selectTool(TOOL_BEZIER, tool_);
    EXPECT_EQ(curve()->viewKnotCount(), 2);

    CONTROLLED_BEZIER_CUR* working = curve();
    // Any tool but a panning one would do here: leaving for it closes the curve and makes it a
    // lens.
    tools.selectTool(TOOL_LASSO, &other);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(tool_->hasPendingConstruction(), 0);
    EXPECT_EQ(lensShape(), working);
    EXPECT_TRUE(working->isClosed());
    EXPECT_FALSE(bred_.op_in_progress) << "the window ended the operation";
    EXPECT_EQ(tool_->viewBred(), nullptr);

    // Without a drawing, completing changes nothing.
    tool_->completeConstruction();
    // A second completion must not build another lens: the count stays 1 and the shape stays the
    // same curve.
    EXPECT_FALSE(bred_.op_in_progress);
    EXPECT_EQ(picture_.lens_count, 1);
    EXPECT_EQ(lensShape(), working);
    EXPECT_NO_FAILURE();
}

// Through the tool codes: a curve under construction survives a detour
// through the pan and zoom tools, with the Bezier tool kept as the tool
// before, and the knot tool finishes it.
TEST_F(BezierToolTest, ToolCodesDetourThroughPanAndZoomKeepsTheCurve) {
    TOOL_MANAGER tools;
    // Only the code is given, so the manager has to find the operation itself; it must come up
    // with the shared instance.
    tools.selectTool(TOOL_BEZIER);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(tools.viewCurrentOp(), tool_);
    knot(10, 10, 20, 10);
    knot(80, 10, 80, 40);
    ASSERT_EQ(tool_->hasPendingConstruction(), 1);
    // The list goes through several detours in a row, back to the Bezier tool and away again,
    // since each change is a chance to close the curve by mistake.
    for (std::int32_t code : {159, 156, 1159, TOOL_BEZIER, 156}) {
        SCOPED_TRACE(code);
        tools.selectTool(code);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(tool_->hasPendingConstruction(), 1) << "the curve stays open";
        // Must hold after a detour that follows another detour too: the manager keeps the Bezier
        // tool here and not the detour tool just left.
        EXPECT_EQ(tools.viewPreviousOp(), tool_);
    }
    CONTROLLED_BEZIER_CUR* working = curve();
    tools.selectTool(TOOL_CODE_EDIT_KNOT);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(tool_->hasPendingConstruction(), 0);
    EXPECT_EQ(lensShape(), working);
    EXPECT_TRUE(working->isClosed());
}

TEST_F(BezierToolTest, EditMenuUndoEntrySwitchesBetweenUndoAndRedo) {
    TOOL_MANAGER tools;
    tools.selectTool(TOOL_BEZIER, tool_);
    EXPECT_EQ(bezierUndoMenuText(&tools, true), nullptr) << "no drawing: the picture's undo";
    knot(10, 10, 10, 10);
    EXPECT_EQ(bezierUndoMenuText(&tools, true), nullptr) << "the first knot is no step";
    // With nothing to undo the call answers false, which leaves the command to the picture's own
    // undo.
    EXPECT_FALSE(performBezierUndo(&tools, true));
    knot(50, 10, 60, 10);
    EXPECT_STREQ(bezierUndoMenuText(&tools, true), "&Undo\tCtrl+Z");
    // A step is available at this point, so the null comes from the flag alone.
    EXPECT_EQ(bezierUndoMenuText(&tools, false), nullptr) << "no picture open";
    EXPECT_TRUE(performBezierUndo(&tools, true));
    EXPECT_EQ(curve()->viewKnotCount(), 1);
    // The shortcut stays Ctrl+Z although the entry now says Redo, because the same command toggles
    // the one step back and forth.
    EXPECT_STREQ(bezierUndoMenuText(&tools, true), "&Redo\tCtrl+Z");
    EXPECT_TRUE(performBezierUndo(&tools, true));
    EXPECT_EQ(curve()->viewKnotCount(), 2);
    EXPECT_STREQ(bezierUndoMenuText(&tools, true), "&Undo\tCtrl+Z");
    EXPECT_NO_FAILURE();
}

TEST_F(BezierToolTest, EditCommandsAskToCompleteTheLens) {
    TOOL_MANAGER tools;
    tools.selectTool(TOOL_BEZIER, tool_);
    knot(10, 10, 20, 10);
    knot(90, 10, 90, 30);
    std::string asked;
    // Records the question and answers Cancel. The recorded text also tells later whether anything
    // was asked.
    auto cancel = [&asked](const char* text) {
        asked = text;
        return false;
    };
    EXPECT_FALSE(completeLensForCommand(&tools, true, cancel));
    EXPECT_EQ(asked,
              "Lens\nDo you want to complete the lens?\nThis operation requieres the lens you are currently "
              "designing to be completed first.\nComplete\tCancel\t");
    EXPECT_EQ(tool_->hasPendingConstruction(), 1) << "Cancel leaves the drawing";
    EXPECT_EQ(curve()->viewKnotCount(), 2);

    CONTROLLED_BEZIER_CUR* working = curve();
    EXPECT_TRUE(completeLensForCommand(&tools, true, [](const char*) { return true; }));
    EXPECT_EQ(tool_->hasPendingConstruction(), 0);
    EXPECT_EQ(lensShape(), working);
    // Without a design the command goes on at once, asking nothing.
    asked.clear();
    // The callback would answer false, so a true result together with the empty text proves that
    // it was not called.
    EXPECT_TRUE(completeLensForCommand(&tools, true, cancel));
    EXPECT_TRUE(asked.empty());
    EXPECT_NO_FAILURE();
}

TEST_F(BezierToolTest, QueriesWithoutADrawingGiveNeutralAnswers) {
    EXPECT_EQ(tool_->viewKind(), 98);
    EXPECT_EQ(tool_->viewServingOp(), tool_);
    EXPECT_EQ(tool_->hasPendingConstruction(), 0);
    EXPECT_EQ(tool_->viewBezierCursorId(FLOAT_POINT(1, 1)), 256);
    EXPECT_EQ(tool_->viewBezierUndoState(), 2);
    // With no working curve the toggle has to do nothing and leave no failure behind.
    tool_->toggleBezierLastStep();
    EXPECT_NO_FAILURE();
}

// The session's side: one instance for everyone; the curve takes its zoom
// from the current window's canvas and hands pan events to the tool
// manager's current tool.
class BezierToolSessionTest : public EngineTest {
protected:
    // Unlike the other fixture, this one sets no host of its own: scale, layer and current tool
    // have to reach the curve through the session.
    void SetUp() override {
        EngineTest::SetUp();
        geometryState().reset();
        session_ = std::make_unique<SESSION>();
    }
    // The shared tool outlives the session, so its drawing is dropped while the session still
    // exists.
    void TearDown() override {
        BEZIER_TOOL_OP::viewInstance()->abandonDesign();
        session_.reset();
        geometryState().reset();
        EngineTest::TearDown();
    }
    std::unique_ptr<SESSION> session_;
};

TEST_F(BezierToolSessionTest, OneInstanceDrawsThroughTheSession) {
    BEZIER_TOOL_OP* tool = BEZIER_TOOL_OP::viewInstance();
    EXPECT_EQ(session_->viewBezierToolOp(), tool);
    EXPECT_EQ(tool->viewServingOp(), tool);

    PICTURE picture(200, 200);
    Q418_CANVAS canvas(-1);  // 2 picture pixels per screen pixel
    BRED bred(&picture);
    // The chain the curve depends on: the canvas belongs to the window, the window is the
    // session's current one, and the tool manager is known to the session. A missing link would
    // cost the zoom or the hand-over to other tools.
    bred.setCanvas(&canvas);
    session_->setCurrentBred(&bred);
    TOOL_MANAGER tools;
    session_->setToolManager(&tools);
    tools.selectTool(TOOL_BEZIER, tool);
    Boolean completed = FALSE;
    Q418_EVENT e;
    e.position = FLOAT_POINT(40, 40);
    tool->_handleEvent(EVENT_DOWN, e, &bred, &completed);
    ASSERT_NO_FAILURE();
    CONTROLLED_BEZIER_CUR* curve = tool->viewWorkingCurve();
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->viewEditWindow(), &bred);
    EXPECT_FLOAT_EQ(curve->viewScale(), 0.5f);
    RBAND_REND_LAYER* layer = picture.viewRbandRendLayer();
    EXPECT_TRUE(layer->isRegistered(curve, RBAND_KIND_SELECTION));
    // The press at (40, 40) times the scale 0.5.
    EXPECT_TRUE(layer->isDotDrawn(FLOAT_POINT(20, 20)));
    ASSERT_NE(curve->viewControlLine(), nullptr);
    EXPECT_TRUE(layer->isRegistered(reinterpret_cast<GEOM_COMP*>(curve->viewControlLine()), RBAND_KIND_SELECTION));

    PAN_OP pan;
    tools.selectTool(0, &pan);
    // The event still goes to the Bezier tool although the pan tool is current; the tool itself
    // has to pass it on.
    tool->_handleEvent(EVENT_DOWN, e, &bred, &completed);
    EXPECT_EQ(PAN_OP::viewPanState().window, &bred) << "the press reached the hand";
    tool->_handleEvent(EVENT_DRAG, e, &bred, &completed);
    tool->_handleEvent(EVENT_UP, e, &bred, &completed);
    EXPECT_EQ(PAN_OP::viewPanState().window, nullptr) << "the release reached the hand";
    EXPECT_EQ(canvas.viewRefreshCount(), 1);
    ZOOM_IN_OP zoom;
    tools.selectTool(0, &zoom);
    // The counter has been running since the session began, so only its growth over the next press
    // says anything.
    const std::int32_t cursor_updates = session_->cursor_updates;
    tool->_handleEvent(EVENT_DOWN, e, &bred, &completed);
    EXPECT_GT(session_->cursor_updates, cursor_updates) << "the zoom was performed through the window";
    EXPECT_EQ(session_->progress_displays_open, 0) << "a zoom opens no progress display";
    // None of the pan and zoom presses was taken as a drawing press, although they hit the same
    // tool at the first knot's position.
    EXPECT_EQ(curve->viewKnotCount(), 1);
    tools.selectTool(TOOL_BEZIER, tool);
    e.position = FLOAT_POINT(100, 40);
    tool->_handleEvent(EVENT_DOWN, e, &bred, &completed);
    EXPECT_EQ(curve->viewKnotCount(), 2);
    Q418_EVENT click;
    tool->_handleEvent(EVENT_MULTI_CLICK, click, &bred, &completed);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(completed);
    // The closed curve is the new lens's shape and stays as the selection's
    // outline; dots, pairs and the control line are gone.
    EXPECT_EQ(picture.lens_count, 1);
    EXPECT_EQ(picture.viewSelection()->viewMode(), SELECTION_LENSES);
    EXPECT_TRUE(layer->isRegistered(curve, RBAND_KIND_SELECTION));
    EXPECT_TRUE(layer->isOutlineDrawn(curve));
    // Just the closed outline is left; any dot, preview pair or control line would raise the
    // count.
    EXPECT_EQ(layer->viewDrawnCount(), 1);
    // The manager and the window are locals that end with this test, while the session lives on
    // until TearDown, so it must let go of both first.
    session_->setToolManager(nullptr);
    session_->setCurrentBred(nullptr);
    EXPECT_NO_FAILURE();
}

// An event whose handling fails ends the drawing: the working curve, its
// dots, preview pairs and control line leave the rubber-band layer, the
// failure stays for the caller, and the next press starts a new curve.
TEST_F(BezierToolSessionTest, AFailedEventDropsTheDrawing) {
    BEZIER_TOOL_OP* tool = BEZIER_TOOL_OP::viewInstance();
    PICTURE picture(200, 200);
    BRED bred(&picture);
    session_->setCurrentBred(&bred);
    RBAND_REND_LAYER* layer = picture.viewRbandRendLayer();
    Boolean completed = FALSE;
    Q418_EVENT e;
    for (const FLOAT_POINT& p : {FLOAT_POINT(40, 40), FLOAT_POINT(120, 60), FLOAT_POINT(90, 150)}) {
        e.position = p;
        tool->_handleEvent(EVENT_DOWN, e, &bred, &completed);
        // Ten units to the right, which gives each knot handles of its own, so that there is a
        // control line to clean up later.
        e.position = FLOAT_POINT(p.x + 10, p.y);
        tool->_handleEvent(EVENT_DRAG, e, &bred, &completed);
        tool->_handleEvent(EVENT_UP, e, &bred, &completed);
    }
    ASSERT_NO_FAILURE();
    ASSERT_NE(tool->viewWorkingCurve(), nullptr);
    ASSERT_EQ(tool->viewWorkingCurve()->viewKnotCount(), 3);
    ASSERT_TRUE(layer->isDotDrawn(FLOAT_POINT(40, 40)));
    // Three dots alone would make 3; the excess shows that more than dots is drawn, so the later
    // check for 0 covers it.
    ASSERT_GT(layer->viewDrawnCount(), 3);

    // An event type the tool does not know, used to make the handling fail in the middle of a
    // drawing.
    tool->_handleEvent(42, e, &bred, &completed);
    // The code is taken here, before the check for no failure after the next press.
    EXPECT_EQ(takeCode(), GEOM_OP_UNKNOWN_EVENT);
    EXPECT_FALSE(completed);
    EXPECT_EQ(tool->viewWorkingCurve(), nullptr);
    EXPECT_EQ(tool->hasPendingConstruction(), 0);
    EXPECT_EQ(layer->viewDrawnCount(), 0) << "no dot, pair, control line or outline left";
    EXPECT_EQ(layer->viewFirstShape(RBAND_KIND_SELECTION), nullptr);
    // The drawing is dropped and not completed: no lens is made from its three knots.
    EXPECT_EQ(picture.lens_count, 0);
    EXPECT_EQ(picture.viewSelection()->viewMode(), SELECTION_NONE);

    e.position = FLOAT_POINT(10, 10);
    tool->_handleEvent(EVENT_DOWN, e, &bred, &completed);
    tool->_handleEvent(EVENT_UP, e, &bred, &completed);
    ASSERT_NO_FAILURE();
    ASSERT_NE(tool->viewWorkingCurve(), nullptr);
    // A count of 1 and not 4 shows that the earlier knots did not come back.
    EXPECT_EQ(tool->viewWorkingCurve()->viewKnotCount(), 1) << "a fresh curve";
    EXPECT_TRUE(layer->isDotDrawn(FLOAT_POINT(10, 10)));
    tool->abandonDesign();  // before the picture goes
    session_->setCurrentBred(nullptr);
    EXPECT_NO_FAILURE();
}

}  // namespace
