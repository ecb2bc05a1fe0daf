// The knot tool driven through the edit controller with injected keys:
// moving knots at several zoom levels, Shift adding and dragging a knot,
// Alt deleting (a triangle refusing), the last knot of a lens, drags and
// exits that must change nothing, a poly-curve's first press converting it,
// Alt+Shift collapsing and mirroring handles, the handle drag's three ways,
// the cursors with Caps Lock, and random runs of knot gestures with undo and
// redo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/geometry/curves/bezier_cntrl_line.h"
#include "engine/geometry/curves/controlled_cur.h"
#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/model/ops/knot_op.h"
#include "platform/key_state.h"
#include "support/fake_user_prompt.h"
#include "support/transform_test.h"
#include "support/undo_walk.h"

namespace {

// The keyboard as the test sets it. Shift counts as touched while held or
// when told so.
class FakeKeys : public platform::KeyState {
public:
    bool alt = false;
    bool shift = false;
    bool caps = false;
    bool shift_touched = false;
    bool isShiftDown() const override { return shift; }
    bool isAltDown() const override { return alt; }
    bool isCapsLockDown() const override { return caps; }
    bool isShiftUntouched() const override { return !shift && !shift_touched; }
};

// A polyline that does not count as vertex based: the knot tool then lets
// it lose every knot. Stored (and given back by an undo) as the polyline it
// is.
class LooseLine : public CONTROLLED_STR {
public:
    LooseLine(const std::vector<FLOAT_POINT>& points)
        : CONTROLLED_STR(FALSE, points.data(), static_cast<int>(points.size()),
                         ImplConstr::detached(CONTROLLED_STR::CLASS_ID, 72, 16)) {}
    Boolean isVertexBased() override { return FALSE; }
};

class KnotOpTest : public TransformTest {
protected:
    void SetUp() override {
        TransformTest::SetUp();
        session_->setCurrentTool(&knot_);
        platform::setKeyState(&keys_);
    }
    void TearDown() override {
        platform::setKeyState(nullptr);
        session_->setCurrentTool(nullptr);
        TransformTest::TearDown();
    }

    static std::vector<FLOAT_POINT> square() { return {{30, 40}, {90, 40}, {90, 100}, {30, 100}}; }

    // A selected lens over a closed polygon, a closed curve (spline form) or
    // the given shape.
    LENS* lensOf(GEOM_COMP* shape) {
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(shape, "test"), &lens);
        EXPECT_NE(lens, nullptr);
        if (lens) select(lens);
        return lens;
    }
    LENS* polygonLens(const std::vector<FLOAT_POINT>& points) {
        return lensOf(new CONTROLLED_STR(TRUE, points.data(), static_cast<int>(points.size()),
                                         ImplConstr::detached(CONTROLLED_STR::CLASS_ID, 72, 16)));
    }
    LENS* curveLens(const std::vector<FLOAT_POINT>& points) {
        auto* curve = new CONTROLLED_CUR(TRUE, ImplConstr::detached(CONTROLLED_CUR::CLASS_ID, 80, 36));
        curve->setVertices(points.data(), static_cast<std::int32_t>(points.size()), TRUE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return lensOf(curve);
    }
    static ANALYTIC_SHAPE* shapeOf(LENS* lens) { return dynamic_cast<ANALYTIC_SHAPE*>(lens->viewRegion()->viewShape()); }
    static std::vector<FLOAT_POINT> knotsOf(LENS* lens) {
        std::vector<FLOAT_POINT> out;
        ANALYTIC_SHAPE* shape = shapeOf(lens);
        for (std::int32_t i = 0; shape && i < shape->viewNumVertices(); ++i) {
            FLOAT_POINT p;
            shape->viewVertexAt(i, p);
            out.push_back(p);
        }
        return out;
    }
    static void expectKnots(LENS* lens, const std::vector<FLOAT_POINT>& want) {
        const std::vector<FLOAT_POINT> got = knotsOf(lens);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, 1e-3f) << "knot " << i;
            EXPECT_NEAR(got[i].y, want[i].y, 1e-3f) << "knot " << i;
        }
    }
    static FLOAT_POINT handleOf(POLYCUR* curve, bool out, std::int32_t k) {
        FLOAT_POINT p;
        (out ? curve->viewOutCntrlPts() : curve->viewInCntrlPts())->viewPointAt(k, p);
        return p;
    }
    // Drives the script written in picture positions ("D30,40 G20,35 U20,35").
    bool gesture(const std::string& picture_script, DRIVE_KEYS keys = {}) {
        std::string script;
        const char* at = picture_script.c_str();
        while (*at) {
            while (*at == ' ') ++at;
            if (!*at) break;
            const char code = *at++;
            char* end = nullptr;
            const float x = std::strtof(at, &end);
            at = end + 1;
            const float y = std::strtof(at, &end);
            at = end;
            script += stepAt(code, x, y);
        }
        return drive(*bred_, script.c_str(), keys);
    }
    static std::string at(char code, FLOAT_POINT p) {
        return std::string(1, code) + std::to_string(p.x) + "," + std::to_string(p.y) + " ";
    }

    KNOT_OP knot_;
    FakeKeys keys_;
    FakeUserPrompt prompt_;
};

// A press within three window pixels of a knot grabs it at every zoom
// level, one pixel more misses; the drag and release leave the knot where
// the pointer let go, the lens noted and its area updated once.
TEST_F(KnotOpTest, MoveDragsTheKnotWithinThreeWindowPixelsAtEveryZoom) {
    for (const std::int32_t zoom : {-2, 0, 1, 3}) {
        for (const float window_pixels : {3.0f, 4.0f}) {
            SCOPED_TRACE(std::to_string(zoom) + " zoom, " + std::to_string(window_pixels) + " window pixels");
            startNewPicture();
            canvas_.setZoom(zoom);
            LENS* lens = polygonLens(square());
            const float off = window_pixels * canvas_.viewZoomFactor();
            const std::int32_t notes = picture_->lens_notes;
            ASSERT_TRUE(gesture(at('D', {90 - off, 40 + off}) + at('G', {80, 30}) + at('G', {70, 20}) + at('U', {70, 20})))
                << statusMessage();
            std::vector<FLOAT_POINT> want = square();
            if (window_pixels == 3.0f) {
                want[1] = FLOAT_POINT(70, 20);
                EXPECT_EQ(picture_->lens_notes, notes + 1);
            } else {
                EXPECT_EQ(picture_->lens_notes, notes);
            }
            expectKnots(lens, want);
            EXPECT_FALSE(bred_->op_in_progress);
            EXPECT_FALSE(KNOT_OP::isInteractionActive());
            EXPECT_EQ(knot_.viewCurrentMode(), KNOT_MODE_MOVE);
        }
    }
}

// Shift on the outline adds a knot and the same press drags it; the tool
// is back in the Move mode after the release, and a plain press then moves
// the new knot. A release without motion changes nothing.
TEST_F(KnotOpTest, ShiftAddsAndDragsAKnotThenMovesAgain) {
    LENS* lens = polygonLens(square());
    ASSERT_TRUE(gesture("D60,40 G60,30 G60,25 U60,25", DRIVE_KEYS{MODIFIER_SHIFT, 0})) << statusMessage();
    expectKnots(lens, {{30, 40}, {60, 25}, {90, 40}, {90, 100}, {30, 100}});
    EXPECT_EQ(knot_.viewRequestedMode(), KNOT_MODE_MOVE);
    EXPECT_EQ(knot_.viewCurrentMode(), KNOT_MODE_MOVE);
    ASSERT_TRUE(gesture("D61,26 G60,15 G60,10 U60,10")) << statusMessage();
    expectKnots(lens, {{30, 40}, {60, 10}, {90, 40}, {90, 100}, {30, 100}});
    const std::int32_t notes = picture_->lens_notes;
    ASSERT_TRUE(gesture("D60,10 U60,10")) << statusMessage();
    EXPECT_EQ(picture_->lens_notes, notes);
    expectKnots(lens, {{30, 40}, {60, 10}, {90, 40}, {90, 100}, {30, 100}});
}

// Alt (with Shift untouched) deletes the knot under the press and the mode
// falls back to Move; a triangle refuses, and its press still gives the
// mode back; Alt with Shift touched since the last look is no delete.
TEST_F(KnotOpTest, AltDeletesATriangleRefuses) {
    LENS* lens = polygonLens(square());
    keys_.alt = true;
    ASSERT_TRUE(gesture("D91,41 U91,41")) << statusMessage();
    expectKnots(lens, {{30, 40}, {90, 100}, {30, 100}});
    EXPECT_EQ(knot_.viewRequestedMode(), KNOT_MODE_MOVE);
    ASSERT_TRUE(gesture("D30,40 G50,50 U50,50")) << statusMessage();
    expectKnots(lens, {{30, 40}, {90, 100}, {30, 100}});
    EXPECT_EQ(knot_.viewRequestedMode(), KNOT_MODE_MOVE);
    EXPECT_EQ(knot_.viewCurrentMode(), KNOT_MODE_MOVE);
    keys_.shift_touched = true;
    ASSERT_TRUE(gesture("D30,40 G20,40 U20,40")) << statusMessage();
    expectKnots(lens, {{20, 40}, {90, 100}, {30, 100}});
}

// A shape that is not vertex based loses its knots one by one; the last one
// takes the lens with it, in the same undo step as the press.
TEST_F(KnotOpTest, TheLastKnotOfALooseShapeDeletesItsLensInOneUndoLevel) {
    LENS* lens = lensOf(new LooseLine({{30, 40}, {90, 70}}));
    keys_.alt = true;
    ASSERT_TRUE(gesture("D30,40 U30,40")) << statusMessage();
    expectKnots(lens, {{90, 70}});
    const std::vector<std::vector<std::uint8_t>> before = storedTree(*picture_);
    ASSERT_TRUE(gesture("D90,70 U90,70")) << statusMessage();
    EXPECT_TRUE(lensesOf(*picture_).empty());
    EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_NONE);
    EXPECT_FALSE(KNOT_OP::isInteractionActive());
    Boolean done = FALSE;
    picture_->undo(&done);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_TRUE(done);
    EXPECT_EQ(storedTree(*picture_), before);
    ASSERT_EQ(lensesOf(*picture_).size(), 1u);
    expectKnots(lensesOf(*picture_)[0], {{90, 70}});
}

// In the Add and Delete modes a drag changes nothing (an Add press puts its
// knot where it was pressed); an exit or an enter in the Add mode keeps
// every knot, even one lying where the window's edge was crossed.
TEST_F(KnotOpTest, DragsInAddOrDeleteAndExitsInAddChangeNothing) {
    LENS* triangle = polygonLens({{30, 40}, {90, 40}, {60, 90}});
    knot_.setKnotMode(KNOT_MODE_DELETE);
    ASSERT_TRUE(gesture("D90,40 G70,70 G50,20 U50,20")) << statusMessage();
    expectKnots(triangle, {{30, 40}, {90, 40}, {60, 90}});
    EXPECT_EQ(knot_.viewRequestedMode(), KNOT_MODE_DELETE);

    startNewPicture();
    LENS* lens = polygonLens(square());
    knot_.setKnotMode(KNOT_MODE_ADD);
    ASSERT_TRUE(gesture("D60,40 G60,20 U60,20")) << statusMessage();
    expectKnots(lens, {{30, 40}, {60, 40}, {90, 40}, {90, 100}, {30, 100}});
    EXPECT_EQ(knot_.viewRequestedMode(), KNOT_MODE_ADD);

    // The events straight to the op, as a window's edge crossing brings them
    // while a gesture of this mode runs.
    for (const FLOAT_POINT& p : {FLOAT_POINT(90, 40), FLOAT_POINT(60, 40)}) {
        Boolean done = FALSE;
        EXIT_EVENT exit_event;
        exit_event.position = p;
        knot_.handleEvent(exit_event, &done);
        ENTER_EVENT enter_event;
        enter_event.position = p;
        knot_.handleEvent(enter_event, &done);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_FALSE(done);
    }
    expectKnots(lens, {{30, 40}, {60, 40}, {90, 40}, {90, 100}, {30, 100}});
}

// A lens of groups, of none and of a shape without knots: the messages
// and the silent end, nothing changed.
TEST_F(KnotOpTest, PressesThatCannotEditTellWhy) {
    ASSERT_TRUE(gesture("D10,10 U10,10")) << statusMessage();
    EXPECT_TRUE(prompt_.asked.empty());
    LENS* lens = lensOf(new LooseLine({}));
    EXPECT_FALSE(gesture("D10,10 U10,10"));
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    EXPECT_STREQ(statusLocation(), LOC_KNOT_PRESS);
    clearError();
    ASSERT_EQ(prompt_.asked.size(), 1u);
    EXPECT_EQ(prompt_.asked[0].id, STR_KNOTS_NONE);
    EXPECT_EQ(prompt_.asked[0].text, MSG_KNOTS_NONE);
    EXPECT_EQ(lensesOf(*picture_).size(), 1u);
    EXPECT_EQ(lens->viewRegion()->viewShape()->viewNumVertices(), 0);
    EXPECT_FALSE(bred_->op_in_progress);
}

// The first press on a knot of a curve in spline form converts the curve to
// Bezier form (drawn as before) and shows that knot's handles, though the
// press is released without a drag; a press off every knot and handle
// takes them away again.
TEST_F(KnotOpTest, TheFirstPressOnASplineCurveConvertsIt) {
    LENS* lens = curveLens(square());
    auto* curve = dynamic_cast<POLYCUR*>(shapeOf(lens));
    ASSERT_NE(curve, nullptr);
    ASSERT_FALSE(curve->isBezierCurve());
    ASSERT_TRUE(gesture("D90,40 U90,40")) << statusMessage();
    EXPECT_TRUE(curve->isBezierCurve());
    expectKnots(lens, square());
    EXPECT_TRUE(knot_.areHandlesShown());
    EXPECT_EQ(knot_.viewCurrentKnot(), 1);
    ASSERT_NE(curve->cntrl_line, nullptr);
    FLOAT_POINT k;
    curve->cntrl_line->viewPoint(k, 1);
    EXPECT_EQ(k.x, 90.0f);
    EXPECT_EQ(k.y, 40.0f);
    EXPECT_TRUE(picture_->viewRbandRendLayer()->isOutlineDrawn(curve->cntrl_line));
    ASSERT_TRUE(gesture("D60,70 U60,70")) << statusMessage();
    EXPECT_FALSE(knot_.areHandlesShown());
    EXPECT_EQ(curve->cntrl_line, nullptr);
    EXPECT_EQ(knot_.viewCurrentKnot(), -1);
}

// Alt+Shift on the selected knot puts both its handles on it; on a handle
// away from the knot, the other handle becomes its mirror image through the
// knot. Each time the curve changes and the release brings the lens up to
// date.
TEST_F(KnotOpTest, AltShiftCollapsesOrMirrorsTheHandles) {
    for (const int target : {1, 0, 2}) {  // the knot, handle 0, handle 2
        SCOPED_TRACE(target);
        startNewPicture();
        keys_ = FakeKeys();
        LENS* lens = curveLens(square());
        auto* curve = dynamic_cast<POLYCUR*>(shapeOf(lens));
        ASSERT_TRUE(gesture("D90,40 U90,40")) << statusMessage();
        ASSERT_NE(curve->cntrl_line, nullptr);
        FLOAT_POINT h[3];
        for (int i = 0; i < 3; ++i) curve->cntrl_line->viewPoint(h[i], i);
        ASSERT_GT(std::fabs(h[0].x - h[1].x) + std::fabs(h[0].y - h[1].y), 8.0f);
        const std::int32_t notes = picture_->lens_notes;
        keys_.alt = keys_.shift = true;
        ASSERT_TRUE(gesture(at('D', h[target]) + at('U', h[target]))) << statusMessage();
        EXPECT_EQ(picture_->lens_notes, notes + 1);
        const FLOAT_POINT k = h[1];
        FLOAT_POINT in = handleOf(curve, false, 1), out = handleOf(curve, true, 1);
        FLOAT_POINT want_in = target == 1 ? k : target == 0 ? h[0] : FLOAT_POINT(2 * k.x - h[2].x, 2 * k.y - h[2].y);
        FLOAT_POINT want_out = target == 1 ? k : target == 2 ? h[2] : FLOAT_POINT(2 * k.x - h[0].x, 2 * k.y - h[0].y);
        EXPECT_NEAR(in.x, want_in.x, 1e-3f);
        EXPECT_NEAR(in.y, want_in.y, 1e-3f);
        EXPECT_NEAR(out.x, want_out.x, 1e-3f);
        EXPECT_NEAR(out.y, want_out.y, 1e-3f);
        expectKnots(lens, square());
    }
}

// A handle dragged: alone with no key; the other mirrored with Alt and
// Shift held; turned and scaled with it with Alt held and Shift untouched;
// alone with Alt when the grabbed handle lies on the knot.
TEST_F(KnotOpTest, HandleDragsMoveTheOtherHandleByTheKeys) {
    struct CASE {
        const char* name;
        bool alt, shift;
    } cases[] = {{"no key", false, false}, {"alt and shift", true, true}, {"alt", true, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        startNewPicture();
        keys_ = FakeKeys();
        LENS* lens = curveLens(square());
        auto* curve = dynamic_cast<POLYCUR*>(shapeOf(lens));
        ASSERT_TRUE(gesture("D90,40 U90,40")) << statusMessage();
        FLOAT_POINT h[3];
        for (int i = 0; i < 3; ++i) curve->cntrl_line->viewPoint(h[i], i);
        const FLOAT_POINT to(h[2].x + 6, h[2].y - 9);
        ASSERT_TRUE(gesture(at('D', h[2]))) << statusMessage();
        keys_.alt = c.alt;
        keys_.shift = c.shift;
        ASSERT_TRUE(gesture(at('G', to) + at('U', to))) << statusMessage();
        const FLOAT_POINT out = handleOf(curve, true, 1), in = handleOf(curve, false, 1);
        EXPECT_NEAR(out.x, to.x, 1e-3f);
        EXPECT_NEAR(out.y, to.y, 1e-3f);
        // The reference for the other handle, typed apart: mirrored, kept,
        // or (b / a) x c about the knot with a = h2 - k, b = h0 - k, c = to - k.
        const FLOAT_POINT k = h[1];
        std::complex<double> a(h[2].x - k.x, h[2].y - k.y), b(h[0].x - k.x, h[0].y - k.y), cc(to.x - k.x, to.y - k.y);
        FLOAT_POINT want = h[0];
        if (c.alt && c.shift) want = FLOAT_POINT(2 * k.x - to.x, 2 * k.y - to.y);
        if (c.alt && !c.shift) {
            const std::complex<double> w = b * cc / a;
            want = FLOAT_POINT(static_cast<float>(k.x + w.real()), static_cast<float>(k.y + w.imag()));
        }
        EXPECT_NEAR(in.x, want.x, 1e-2f);
        EXPECT_NEAR(in.y, want.y, 1e-2f);
        expectKnots(lens, square());
    }
}

// The cursor over a knot with Caps Lock held: 1031 in the Move mode, 1035
// in the Delete mode, 1033 for adding; off the knots the plain ones; and
// without Caps Lock the table's answers for a polygon.
TEST_F(KnotOpTest, CursorsWithCapsLockAndWithout) {
    canvas_.setZoom(1);
    polygonLens(square());
    const float f = canvas_.viewZoomFactor();
    const FLOAT_POINT on(90 / f, 40 / f), off(60 / f, 70 / f);
    struct CASE {
        std::int32_t mode;
        bool caps;
        FLOAT_POINT where;
        std::int16_t cursor;
    } cases[] = {
        {KNOT_MODE_MOVE, true, on, KNOT_CURSOR_CAPS_MOVE},     {KNOT_MODE_MOVE, true, off, KNOT_CURSOR_CAPS_PLAIN},
        {KNOT_MODE_DELETE, true, on, KNOT_CURSOR_CAPS_DELETE}, {KNOT_MODE_DELETE, true, off, KNOT_CURSOR_CAPS_DELETE_OFF},
        {KNOT_MODE_ADD, true, off, KNOT_CURSOR_CAPS_ADD},      {KNOT_MODE_MOVE, false, on, KNOT_CURSOR_KNOT},
        {KNOT_MODE_MOVE, false, off, KNOT_CURSOR_DEFAULT},     {KNOT_MODE_DELETE, false, on, KNOT_CURSOR_DELETE},
        {KNOT_MODE_ADD, false, off, KNOT_CURSOR_ADD_VERTEX},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.caps ? " caps " : " ") + std::to_string(c.where.x));
        knot_.setKnotMode(c.mode);
        keys_.caps = c.caps;
        EXPECT_EQ(knot_.viewCursor(&c.where), c.cursor);
        EXPECT_EQ(knot_.viewLastCursor(), c.cursor);
    }
    knot_.resetKnotState();
    EXPECT_EQ(knot_.viewLastCursor(), KNOT_CURSOR_RESET);
}

// The knot gestures of a walk: moves, Shift adds and Alt deletes on the
// polygons and curves of a picture, with undo and redo in between; every
// undo and redo gives back the stored tree (shapes with their knots and
// handles) it went to.
class KnotUndoTest : public KnotOpTest {
protected:
    void startPicture(std::mt19937& random) {
        startNewPicture();
        auto below = [&](std::uint32_t n) { return static_cast<float>(random() % n); };
        for (int i = 0; i < 2; ++i) {
            const float left = 20 + below(40) + 90 * i, top = 20 + below(60);
            const std::vector<FLOAT_POINT> points{
                {left, top}, {left + 40, top + below(10)}, {left + 45, top + 50}, {left + 5, top + 40 + below(10)}, {left - 5, top + 20}};
            LENS* lens = i == 0 ? polygonLens(points) : curveLens(points);
            ASSERT_NE(lens, nullptr);
            if (i == 0) {
                ASSERT_NE(addRasterOp(lens), nullptr);
            }
        }
        // A square with a square hole, rebuilt by the shape calculus after
        // each move and delete.
        const float left = 50 + below(10), top = 55 + below(10);
        const std::vector<FLOAT_POINT> ring{{left, top},           {left + 60, top},      {left + 60, top + 60},
                                            {left, top + 60},      {left + 20, top + 20}, {left + 20, top + 40},
                                            {left + 40, top + 40}, {left + 40, top + 20}};
        auto* holed = new CONTROLLED_STR(TRUE, ring.data(), 8, ImplConstr::detached(CONTROLLED_STR::CLASS_ID, 72, 16));
        const std::int32_t counts[] = {4, 4};
        holed->setNumPtsOfLoops(counts, 2);
        ASSERT_NE(lensOf(holed), nullptr);
        picture_->dropSelection(FALSE);
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }
    template <class BELOW>
    void knotGesture(BELOW& below, UndoWalk& walk) {
        const std::vector<LENS*> lenses = lensesOf(*picture_);
        ASSERT_FALSE(lenses.empty());
        const std::size_t which = below(lenses.size());
        LENS* lens = lenses[which];
        select(lens);
        const std::vector<FLOAT_POINT> knots = knotsOf(lens);
        ASSERT_FALSE(knots.empty());
        const FLOAT_POINT k = knots[below(knots.size())];
        const float dx = static_cast<float>(below(8)) + 3, dy = static_cast<float>(below(21)) - 10;
        const FLOAT_POINT to(k.x + (below(2) ? dx : -dx), k.y + dy);
        const auto before = storedTree(*picture_);
        const std::int32_t shape_notes = picture_->lens_shape_notes;
        std::string name = "lens" + std::to_string(which);
        keys_ = FakeKeys();
        switch (below(3)) {
            case 0:
                name += " move";
                ASSERT_TRUE(gesture(at('D', k) + at('G', to) + at('U', to))) << statusMessage() << walk.history();
                break;
            case 1: {
                name += " add";
                const FLOAT_POINT m((k.x + knots[0].x) / 2, (k.y + knots[0].y) / 2);
                // A miss of the outline ends silently.
                if (!gesture(at('D', m) + at('G', to) + at('U', to), DRIVE_KEYS{MODIFIER_SHIFT, 0})) {
                    ASSERT_EQ(statusCode(), STATUS_SILENT) << statusMessage();
                    clearError();
                }
                break;
            }
            default:
                name += " delete";
                keys_.alt = true;
                ASSERT_TRUE(gesture(at('D', k) + at('U', k))) << statusMessage() << walk.history();
                break;
        }
        keys_ = FakeKeys();
        // The controller takes an undo level at every press of the tool,
        // whether or not the gesture changed anything (a click off every
        // knot, a refused delete): each gesture is one step of the walk.
        if (storedTree(*picture_) == before) name += " (no change)";
        if (picture_->lens_shape_notes > shape_notes) ++rebuilds;
        ASSERT_TRUE(walk.editDone(name));
    }
    int rebuilds = 0;  // gestures that rebuilt an outline of several loops
};

TEST_F(KnotUndoTest, UndoAndRedoOfKnotGesturesRestoreTheStoredTree) {
    for (const std::uint32_t seed : {2u, 5u, 11u, 17u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        ASSERT_NO_FATAL_FAILURE(startPicture(random));
        UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()));
        for (int step = 0; step < 14; ++step) {
            if (walk.undoOrRedoOn(below(7))) continue;
            ASSERT_NO_FATAL_FAILURE(knotGesture(below, walk));
        }
        walk.backToTheOldestAndForwardToTheEnd();
    }
    EXPECT_GT(rebuilds, 0);
}

}  // namespace

namespace {

// An outline of two loops (a square with a square hole) is rebuilt through
// the shape calculus after a move or a delete: the lens gets a new shape
// (the picture told), whose loops are the edited outline's.
TEST_F(KnotOpTest, AnOutlineOfSeveralLoopsIsRebuiltAfterTheEdit) {
    struct CASE {
        const char* name;
        std::string script;
        bool alt;
        std::vector<std::int32_t> loops;  // vertex counts of the new shape
        FLOAT_BBOX box;                   // its box
    } cases[] = {
        // A hole corner moved inside the outer loop: still a hole.
        {"hole moved inside", "D60,60 G70,75 U70,75", false, {4, 4}, FLOAT_BBOX(20, 20, 100, 100)},
        // An outer corner pulled out: the outline grows, the hole stays.
        {"outer corner out", "D100,100 G120,110 U120,110", false, {4, 4}, FLOAT_BBOX(20, 20, 120, 110)},
        // A hole corner deleted: the hole is a triangle.
        {"hole corner deleted", "D40,60 U40,60", true, {4, 3}, FLOAT_BBOX(20, 20, 100, 100)},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        startNewPicture();
        keys_ = FakeKeys();
        const std::vector<FLOAT_POINT> points{{20, 20},  {100, 20}, {100, 100}, {20, 100},
                                              {40, 40},  {40, 60},  {60, 60},   {60, 40}};
        auto* shape = new CONTROLLED_STR(TRUE, points.data(), 8, ImplConstr::detached(CONTROLLED_STR::CLASS_ID, 72, 16));
        const std::int32_t counts[] = {4, 4};
        shape->setNumPtsOfLoops(counts, 2);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        LENS* lens = lensOf(shape);
        const std::int32_t notes = picture_->lens_shape_notes;
        keys_.alt = c.alt;
        ASSERT_TRUE(gesture(c.script)) << statusMessage();
        EXPECT_EQ(picture_->lens_shape_notes, notes + 1);
        auto* rebuilt = shapeOf(lens);
        ASSERT_NE(rebuilt, nullptr);
        std::vector<std::int32_t> loops;
        for (std::int32_t l = 0; l < rebuilt->viewLoopCount(); ++l) loops.push_back(rebuilt->viewNumPtsOfLoop(l));
        std::sort(loops.begin(), loops.end(), std::greater<>());
        EXPECT_EQ(loops, c.loops);
        FLOAT_BBOX box;
        rebuilt->viewBBox(box);
        EXPECT_NEAR(box.left, c.box.left, 1e-3f);
        EXPECT_NEAR(box.top, c.box.top, 1e-3f);
        EXPECT_NEAR(box.right, c.box.right, 1e-3f);
        EXPECT_NEAR(box.bottom, c.box.bottom, 1e-3f);
        EXPECT_TRUE(picture_->viewRbandRendLayer()->isRegistered(rebuilt, RBAND_KIND_SELECTION));
    }
}

// Groups selected: message 4047, the press ends and nothing changes.
TEST_F(KnotOpTest, AGroupSelectionIsRefusedWithAMessage) {
    LENS* lens = polygonLens(square());
    picture_->dropSelection(FALSE);
    picture_->viewSelection()->add(groupOf({lens}), FALSE);
    ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_GROUPS);
    ASSERT_TRUE(gesture("D90,40 G50,50 U50,50")) << statusMessage();
    ASSERT_EQ(prompt_.asked.size(), 1u);
    EXPECT_EQ(prompt_.asked[0].id, STR_KNOTS_MULTIPLE);
    EXPECT_EQ(prompt_.asked[0].text, MSG_KNOTS_MULTIPLE);
    expectKnots(lens, square());
    EXPECT_FALSE(bred_->op_in_progress);
}

}  // namespace

namespace {

// Tool code 143 makes the process-wide knot op the current tool with its
// option pane, shows the selected outlines, and a press goes to it; with
// Shift and Alt held over the selected knot of a curve the cursor is the
// knot tool's own.
TEST_F(KnotOpTest, ToolCode143SelectsTheKnotToolAndShowsTheOutlines) {
    TOOL_MANAGER tools;
    session_->setToolManager(&tools);
    LENS* lens = curveLens(square());
    RBAND_REND_LAYER* layer = picture_->viewRbandRendLayer();
    GEOM_COMP* outline = lens->viewRegion()->viewShape();
    EXPECT_TRUE(layer->isOutlineDrawn(outline)) << "a selected outline is drawn when registered";
    EXPECT_FALSE(layer->areKnotsDrawn(outline));
    tools.selectTool(TOOL_CODE_EDIT_KNOT);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    KNOT_OP* knot = KNOT_OP::viewInstance();
    EXPECT_EQ(tools.viewCurrentOp(), knot);
    EXPECT_EQ(tools.viewKnotOp(), knot);
    EXPECT_EQ(tools.viewCurrentCode(), TOOL_CODE_EDIT_KNOT);
    const std::uint8_t* pane = session_->viewHeadlessToolUi()->last_pane;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pane + 1), pane[0]), KNOT_OPTION_PANE);
    EXPECT_TRUE(layer->isOutlineDrawn(outline));
    EXPECT_EQ(layer->areKnotsDrawn(outline) != FALSE, outline->isKnotsAllowed() != FALSE) << "the knot tool shows its knots";
    ASSERT_TRUE(gesture("D90,40 U90,40")) << statusMessage();
    EXPECT_TRUE(knot->areHandlesShown());
    keys_.alt = keys_.shift = true;
    const FLOAT_POINT on_knot(90, 40);
    EXPECT_EQ(knot->viewCursor(&on_knot), KNOT_CURSOR_SHIFT_ALT_KNOT);
    keys_ = FakeKeys();
    EXPECT_EQ(knot->viewCursor(&on_knot), KNOT_CURSOR_BEZIER);
    knot->resetKnotState();
    EXPECT_EQ(lens->viewRegion()->viewShape() ? dynamic_cast<POLYCUR*>(shapeOf(lens))->cntrl_line : nullptr, nullptr);
    session_->setToolManager(nullptr);
}

}  // namespace

namespace {

// A selected curve knot dragged carries its handles along; a knot whose
// handles lie on it: a click arms the handles, the next press and drag
// pulls both out symmetrically, and its release disarms them.
TEST_F(KnotOpTest, CurveKnotsDragTheirHandlesAndArmedHandlesPullOutTogether) {
    LENS* lens = curveLens(square());
    auto* curve = dynamic_cast<POLYCUR*>(shapeOf(lens));
    ASSERT_TRUE(gesture("D90,40 U90,40")) << statusMessage();
    const FLOAT_POINT in = handleOf(curve, false, 1), out = handleOf(curve, true, 1);
    ASSERT_TRUE(gesture("D90,40 G93,36 G95,33 U95,33")) << statusMessage();
    expectKnots(lens, {{30, 40}, {95, 33}, {90, 100}, {30, 100}});
    EXPECT_NEAR(handleOf(curve, false, 1).x, in.x + 5, 1e-3f);
    EXPECT_NEAR(handleOf(curve, false, 1).y, in.y - 7, 1e-3f);
    EXPECT_NEAR(handleOf(curve, true, 1).x, out.x + 5, 1e-3f);
    EXPECT_NEAR(handleOf(curve, true, 1).y, out.y - 7, 1e-3f);

    // Both handles onto the knot, then a click that arms them.
    keys_.alt = keys_.shift = true;
    ASSERT_TRUE(gesture("D95,33 U95,33")) << statusMessage();
    keys_ = FakeKeys();
    EXPECT_FALSE(knot_.isHandleGrab());
    ASSERT_TRUE(gesture("D95,33 U95,33")) << statusMessage();
    EXPECT_TRUE(knot_.isHandleGrab());
    ASSERT_TRUE(gesture("D95,33")) << statusMessage();
    EXPECT_TRUE(knot_.isHandleSticky());
    EXPECT_EQ(knot_.viewPointerState(), KNOT_POINTER_HANDLE);
    ASSERT_TRUE(gesture("G90,30 G85,28 U85,28")) << statusMessage();
    EXPECT_NEAR(handleOf(curve, false, 1).x, 85, 1e-3f);
    EXPECT_NEAR(handleOf(curve, false, 1).y, 28, 1e-3f);
    EXPECT_NEAR(handleOf(curve, true, 1).x, 105, 1e-3f);
    EXPECT_NEAR(handleOf(curve, true, 1).y, 38, 1e-3f);
    expectKnots(lens, {{30, 40}, {95, 33}, {90, 100}, {30, 100}});
    EXPECT_FALSE(knot_.isHandleGrab());
    EXPECT_FALSE(knot_.isHandleSticky());
    EXPECT_EQ(knot_.viewPointerState(), KNOT_POINTER_FREE);
}

// Two lenses selected are several objects (mode 4) here: the press shows
// message 4047 and edits neither.
TEST_F(KnotOpTest, TwoLensesSelectedAreRefusedAsSeveralObjects) {
    LENS* first = polygonLens(square());
    LENS* second = polygonLens({{100, 10}, {120, 10}, {120, 30}, {100, 30}});
    ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_MIXED);
    for (const char* script : {"D120,30 G110,40 U110,40", "D30,100 G25,110 U25,110"})
        ASSERT_TRUE(gesture(script)) << statusMessage();
    expectKnots(first, square());
    expectKnots(second, {{100, 10}, {120, 10}, {120, 30}, {100, 30}});
    ASSERT_EQ(prompt_.asked.size(), 2u);
    EXPECT_EQ(prompt_.asked[1].id, STR_KNOTS_MULTIPLE);
}

}  // namespace

namespace {

// A lens with an op made smaller by a knot drag: the area noted and
// updated (once) covers where the lens rendered before as well as now.
TEST_F(KnotOpTest, ALensMadeSmallerIsRedrawnWhereItWas) {
    LENS* lens = polygonLens(square());
    ASSERT_NE(addRasterOp(lens), nullptr);
    BBOX before;
    lens->viewRenderedBox(picture_.get(), &before);
    ASSERT_FALSE(before.isEmpty());
    const std::size_t noted = picture_->noted_areas.size();
    const std::int32_t updates = picture_->area_updates;
    ASSERT_TRUE(gesture("D90,100 G70,80 G60,70 U60,70")) << statusMessage();
    expectKnots(lens, {{30, 40}, {90, 40}, {60, 70}, {30, 100}});
    EXPECT_EQ(picture_->area_updates, updates + 1);
    ASSERT_GT(picture_->noted_areas.size(), noted);
    const BBOX& area = picture_->noted_areas.back();
    EXPECT_LE(area.left, before.left);
    EXPECT_LE(area.top, before.top);
    EXPECT_GE(area.right, before.right);
    EXPECT_GE(area.bottom, before.bottom);
}

// On a curve in Bezier form Shift inserts a knot on the curve (the drawn
// curve unchanged) and Alt deletes one with its handles; an exit during a
// Move drag takes the knot to where the pointer left the window.
TEST_F(KnotOpTest, BezierKnotsAreAddedAndDeletedAndAnExitEndsAMoveDrag) {
    LENS* lens = curveLens(square());
    auto* curve = dynamic_cast<POLYCUR*>(shapeOf(lens));
    ASSERT_TRUE(gesture("D90,40 U90,40")) << statusMessage();
    ASSERT_TRUE(curve->isBezierCurve());
    // The segment from knot 2 through its out-handle and knot 3's in-handle.
    FLOAT_POINT segment[4];
    curve->viewVertexAt(2, segment[0]);
    segment[1] = handleOf(curve, true, 2);
    segment[2] = handleOf(curve, false, 3);
    curve->viewVertexAt(3, segment[3]);
    // Its point at t = 0.4 (inside the segment's box; the middle is its
    // extreme, on the box's open edge).
    auto bezierAt = [&](float t, float FLOAT_POINT::*axis) {
        const float u = 1 - t;
        return u * u * u * (segment[0].*axis) + 3 * u * u * t * (segment[1].*axis) + 3 * u * t * t * (segment[2].*axis) +
               t * t * t * (segment[3].*axis);
    };
    const FLOAT_POINT mid(bezierAt(0.4f, &FLOAT_POINT::x), bezierAt(0.4f, &FLOAT_POINT::y));
    knot_.setKnotMode(KNOT_MODE_ADD);
    ASSERT_TRUE(gesture(at('D', mid) + at('U', mid))) << statusMessage();
    ASSERT_EQ(knotsOf(lens).size(), 5u);
    FLOAT_POINT added;
    curve->viewVertexAt(3, added);
    EXPECT_NEAR(added.x, mid.x, 0.5f);
    EXPECT_NEAR(added.y, mid.y, 0.5f);
    knot_.setKnotMode(KNOT_MODE_MOVE);
    keys_.alt = true;
    ASSERT_TRUE(gesture(at('D', added) + at('U', added))) << statusMessage();
    keys_.alt = false;
    expectKnots(lens, square());
    EXPECT_EQ(knot_.viewRequestedMode(), KNOT_MODE_MOVE);
    ASSERT_TRUE(gesture("D30,40 G25,35 X20,30 U20,30")) << statusMessage();
    expectKnots(lens, {{20, 30}, {90, 40}, {90, 100}, {30, 100}});
}

}  // namespace
