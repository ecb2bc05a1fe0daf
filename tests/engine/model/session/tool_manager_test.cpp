// The tool manager driven through the session's headless tool UI: the tool
// table, the steps of a tool change, temporary tools, the mode setters and
// the hand-over of the brush settings between the painting tools.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/regular_polygon.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/shape_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session_parts.h"
#include "engine/model/session/tool_manager.h"
#include "support/bred_drive.h"
#include "support/canvas_fakes.h"
#include "support/recording_pane.h"

namespace {

// The bytes a pane name goes out as: its length, then its characters.
std::vector<std::uint8_t> paneBytes(const char* name) {
    // The length must fit one byte, so names of up to 255 characters work. "OptionPane_None"
    // becomes 16 bytes: 15, then its 15 characters, with no closing zero.
    const std::size_t length = std::strlen(name);
    std::vector<std::uint8_t> bytes(length + 1);
    bytes[0] = static_cast<std::uint8_t>(length);
    std::memcpy(bytes.data() + 1, name, length);
    return bytes;
}

// A tool UI with a brush sheet: the states it is given are kept.
class SheetToolUi : public HeadlessToolUi {
public:
    // Answering TRUE is what makes a tool change report a sheet state.
    Boolean hasBrushSheet() override { return TRUE; }
    void setBrushSheetState(std::int16_t state) override { states.push_back(state); }
    void refreshBrushSheet() override { ++refreshes; }
    std::vector<std::int16_t> states;
    int refreshes = 0;
};

// An operation of a given kind and nothing else.
class ToolKindOp : public BRED_OP {
public:
    // The manager's choices by kind can be tried with kinds such as 81 without building the real
    // operation.
    explicit ToolKindOp(std::int16_t kind) : kind_(kind) {}
    std::int16_t viewKind() const override { return kind_; }

private:
    std::int16_t kind_;
};

// Puts a TOOL_MANAGER of its own beside the session and picture of BredTest, so that a test can
// destroy it early. The tests steer it by tool codes and read the result from the headless UI,
// which records pane requests and brush settings. Helpers supply a selected lens and a second
// window whose pane logs its drawing calls.
class ToolManagerTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        // The session must exist first: the manager is found through it, and the first pane
        // request goes to its tool UI.
        tools_ = std::make_unique<TOOL_MANAGER>();
        ui_ = session_->viewHeadlessToolUi();
    }
    void TearDown() override {
        // The manager has to go while the session still exists, so it is released before the base
        // class tears down.
        tools_.reset();
        BredTest::TearDown();
    }
    // The first byte is the length, so the range covers 1 + length bytes and compares directly
    // with paneBytes.
    std::vector<std::uint8_t> lastPane() const { return {ui_->last_pane, ui_->last_pane + 1 + ui_->last_pane[0]}; }
    // Changes only what the UI holds, as a user at the palette would; an operation receives the
    // values when its tool is left.
    void setBrushSettings(std::uint8_t a, std::uint8_t b, std::uint8_t c, float opacity, std::int32_t spacing) {
        ui_->selectBrush(a, b, c);
        ui_->setCurrentOpacity(opacity);
        ui_->setCurrentSpacing(spacing);
    }
    struct SETTINGS {
        std::int16_t brush[3];
        float opacity;
        std::int32_t spacing;
        // Exact comparison of the opacity is right here, since the value is only stored and handed
        // back, not calculated.
        bool operator==(const SETTINGS& o) const {
            return brush[0] == o.brush[0] && brush[1] == o.brush[1] && brush[2] == o.brush[2] &&
                   opacity == o.opacity && spacing == o.spacing;
        }
    };
    // What the palette shows now, in contrast to toolSettings, which reads what an operation has
    // kept for its return.
    SETTINGS uiSettings() const {
        return {{ui_->brush[0], ui_->brush[1], ui_->brush[2]}, ui_->opacity, ui_->spacing};
    }
    static SETTINGS toolSettings(BRED_OP* op) {
        // Starts from zeros, so a value the operation does not write reads as 0.
        SETTINGS s{};
        op->viewUserBrush(&s.brush[0], &s.brush[1], &s.brush[2]);
        op->viewUserOpacity(&s.opacity);
        op->viewUserSpacing(&s.spacing);
        return s;
    }
    // A selected lens, the selection in mode 2.
    void selectLens() {
        const FLOAT_POINT points[] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
        auto* shape = new CONTROLLED_STR(TRUE, points, 4, ImplConstr::detached(CONTROLLED_STR::CLASS_ID, 72, 16));
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(shape, "test"), &lens);
        // A failed assertion leaves only this helper; the calling test would go on.
        ASSERT_NE(lens, nullptr);
        picture_->viewSelection()->addLens(lens, FALSE);
    }

    // A window over a recording pane showing the picture, made current.
    struct FIT_DOC : FakeCanvasDoc {
        using FakeCanvasDoc::FakeCanvasDoc;
        // Counts the request instead of zooming, so a test can tell whether the fit action ran.
        void zoomFirstViewToFit() override { ++fits; }
        int fits = 0;
    };
    struct DOC_PANE : RecordingPane {
        explicit DOC_PANE(CanvasDoc* shown) : RecordingPane(64, 64), doc(shown) {}
        CanvasDoc* viewDocument() override { return doc; }
        CanvasDoc* doc;
    };
    struct WINDOW {
        // Members are built in the order of their declaration: the pane takes the document's
        // address and the BRED takes both. Reordering the fields would hand out pointers to
        // members not built yet.
        explicit WINDOW(PICTURE* picture) : doc(picture), pane(&doc), bred(&pane, &doc, FALSE) {}
        FIT_DOC doc;
        DOC_PANE pane;
        BRED bred;
    };
    std::unique_ptr<WINDOW> openWindow() {
        // Kept on the heap because the members point at one another, so the window must not move
        // when it is returned.
        auto window = std::make_unique<WINDOW>(picture_.get());
        EXPECT_FALSE(statusFailed()) << statusMessage();
        // An EXPECT and not an ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_NE(window->bred.viewWindowCanvas(), nullptr);
        session_->setCurrentBred(&window->bred);
        return window;
    }
    // Makes the fixture's own BRED current again. It has to be called while the window is still
    // alive, or the session would be left with a pointer to a destroyed one.
    void closeWindow() { session_->setCurrentBred(bred_.get()); }

    std::unique_ptr<TOOL_MANAGER> tools_;
    // Borrowed, not owned: normally the session's headless UI, but one test points it at its own
    // sheet UI.
    HeadlessToolUi* ui_ = nullptr;
};

TEST_F(ToolManagerTest, StartsWithTheSelectToolAndIsReachedThroughTheSession) {
    EXPECT_EQ(session_->viewToolManager(), tools_.get());
    ASSERT_NE(tools_->viewCurrentOp(), nullptr);
    EXPECT_EQ(tools_->viewCurrentOp()->viewKind(), 73);
    EXPECT_EQ(lastPane(), paneBytes("OptionPane_Select"));
    // The starting tool is set without a code, so the current code stays 0 although the select
    // operation, kind 73, is in place.
    EXPECT_EQ(tools_->viewCurrentCode(), 0);
    EXPECT_EQ(tools_->viewPreviousOp(), nullptr);
    EXPECT_EQ(tools_->viewAppliedOp(), nullptr);
    EXPECT_EQ(tools_->viewKeptOp(), nullptr);
    EXPECT_EQ(tools_->polygon_sides, 4);
    tools_.reset();
    EXPECT_EQ(session_->viewToolManager(), nullptr) << "null once it is gone";
}

// Every code of 131..181 against the table: its pane (as bytes), its tool's
// kind, the code recorded; + 1000 requests the same pane and records nothing.
TEST_F(ToolManagerTest, EveryCodeRequestsItsPaneAndTakesItsTool) {
    for (const TOOL_ROW& row : viewToolTable()) {
        for (std::int32_t code : {row.code, row.code + TOOL_CODE_EXTRA}) {
            SCOPED_TRACE(code);
            // The start must differ from the code under test, because choosing the current code
            // again does nothing. Row 171 therefore starts from 141, the others from 171.
            const std::int32_t start = row.code == 171 ? 141 : 171;
            tools_->selectTool(start);  // a known start
            BRED_OP* before = tools_->viewCurrentOp();
            const std::int32_t requests = ui_->pane_requests;
            tools_->selectTool(code);
            ASSERT_FALSE(statusFailed()) << statusMessage();
            EXPECT_EQ(ui_->pane_requests, requests + 1);
            EXPECT_EQ(lastPane(), paneBytes(row.pane));
            // A row without an operation only changes the pane: the tool and the recorded code
            // stay those of the start.
            if (row.tool == TOOL_OP::NONE) {
                EXPECT_EQ(tools_->viewCurrentOp(), before);
                EXPECT_EQ(tools_->viewCurrentCode(), start);
                continue;
            }
            ASSERT_NE(tools_->viewCurrentOp(), nullptr);
            EXPECT_EQ(tools_->viewCurrentOp()->viewKind(), viewToolOpSource(row.tool).kind);
            EXPECT_EQ(tools_->viewCurrentOp(), tools_->viewToolOp(row.tool)) << "the session's one operation";
            // For example, 160 is recorded as 160, while 1160 takes the same tool but leaves the
            // start code 171 in place.
            EXPECT_EQ(tools_->viewCurrentCode(), code == row.code ? code : start);
            // Only the panes of 144 and 154 are requested together with their operation; for the
            // other rows the UI receives null.
            const bool with_op = row.code == 144 || row.code == 154;
            EXPECT_EQ(ui_->last_pane_op, with_op ? tools_->viewCurrentOp() : nullptr);
        }
    }
}

// Which operations are stand-ins for classes not built yet; a stand-in
// reports its line's kind and painting-test answer.
TEST_F(ToolManagerTest, TheOperationTableNamesItsStandIns) {
    std::vector<std::string> stand_ins;
    for (std::size_t i = 1; i < TOOL_OP_COUNT; ++i) {
        const TOOL_OP op = static_cast<TOOL_OP>(i);
        const TOOL_OP_SOURCE& source = viewToolOpSource(op);
        // A row must name the operation it was looked up by, so a shifted or swapped table entry
        // fails here.
        EXPECT_EQ(source.op, op);
        if (source.stand_in) stand_ins.push_back(source.getter);
        BRED_OP* made = tools_->viewToolOp(op);
        ASSERT_NE(made, nullptr) << source.getter;
        EXPECT_EQ(made->viewKind(), source.kind) << source.getter;
        if (dynamic_cast<TOOL_STAND_IN_OP*>(made)) {
            EXPECT_TRUE(source.stand_in) << source.getter << ": a built class has no stand-in";
            EXPECT_EQ(made->isBrushDriven(), source.painting) << source.getter;
        }
    }
    EXPECT_EQ(stand_ins, (std::vector<std::string>{
                             "ColorBrushOp",
                             "DefineTextOp"}));
    // The paint tool is the session's tool paint op, a built class.
    EXPECT_EQ(dynamic_cast<TOOL_STAND_IN_OP*>(tools_->viewPaintOp()), nullptr);
    EXPECT_EQ(tools_->viewPaintOp()->viewKind(), OP_KIND_PAINT);
}

TEST_F(ToolManagerTest, TheCurrentCodeAgainDoesNothingAndCodePlus1000RunsEveryStep) {
    std::unique_ptr<WINDOW> window = openWindow();
    Q418_CANVAS& canvas = *window->bred.viewWindowCanvas();
    tools_->selectTool(156);
    ASSERT_FALSE(statusFailed());
    // Any level other than 0 would do; it makes the later reset visible.
    window->bred.setZoom(2);
    // The counters are read after the tool is in place, so the differences below belong to the
    // later calls alone.
    const std::int32_t requests = ui_->pane_requests;
    const std::int32_t cursors = session_->cursor_updates;
    ToolKindOp temporary(81);
    tools_->pushTemporaryTool(&temporary);
    // Code 156 is already recorded, so the call returns before any step, including the pop of the
    // temporary tool.
    tools_->selectTool(156);
    EXPECT_EQ(ui_->pane_requests, requests);
    EXPECT_EQ(session_->cursor_updates, cursors);
    EXPECT_EQ(tools_->viewCurrentOp(), &temporary) << "not even the temporary tool is popped";
    EXPECT_EQ(canvas.viewZoomLevel(), 2);

    // Taking off 1000 gives 156 again, but the raised code is not treated as a repeat: the pane,
    // tool and cursor steps run, followed by the extra action.
    tools_->selectTool(1156);
    ASSERT_FALSE(statusFailed());
    EXPECT_EQ(ui_->pane_requests, requests + 1);
    EXPECT_EQ(lastPane(), paneBytes("OptionPane_Magnify"));
    EXPECT_EQ(session_->cursor_updates, cursors + 2) << "one for the tool, one for the zoom reset";
    EXPECT_EQ(tools_->viewCurrentOp(), tools_->viewZoomInOp());
    EXPECT_EQ(tools_->viewKeptOp(), nullptr);
    EXPECT_EQ(canvas.viewZoomLevel(), 0) << "the +1000 action resets the zoom";
    EXPECT_EQ(tools_->viewCurrentCode(), 156);
    // The grabber's +1000 action fits the picture through the document.
    tools_->selectTool(159);
    // The plain code only takes up the tool; fitting belongs to the raised one.
    EXPECT_EQ(window->doc.fits, 0);
    tools_->selectTool(1159);
    ASSERT_FALSE(statusFailed());
    EXPECT_EQ(window->doc.fits, 1);
    EXPECT_EQ(tools_->viewCurrentOp(), tools_->viewToolOp(TOOL_OP::PAN));
    closeWindow();
}

TEST_F(ToolManagerTest, CodesWithoutAToolPopHideAndRequestNone) {
    // By the table's range of 131 to 181, 139 and 1132 (132 + 1000) lie inside but have no tool,
    // while 200, 0 and 1182 (182 + 1000) lie outside.
    for (std::int32_t code : {139, 1132, 200, 0, 1182}) {
        SCOPED_TRACE(code);
        // From the second pass on this does nothing: 160 is still the recorded code, and the pop
        // has brought the paint tool back.
        tools_->selectTool(160);
        ASSERT_FALSE(statusFailed());
        BRED_OP* paint = tools_->viewCurrentOp();
        selectLens();
        GEOM_COMP* knots = picture_->viewSelection()->viewFirstLens()->viewRegion()->viewShape();
        // Knots, outline and a temporary tool are all set up beforehand, so that the removal of
        // each can be seen.
        knots->showKnots();
        bred_->showToolOutline();
        // The manager holds only a pointer to this local, so the pop inside selectTool must come
        // before the pass ends.
        ToolKindOp temporary(81);
        tools_->pushTemporaryTool(&temporary);
        const std::int32_t cursors = session_->cursor_updates;
        tools_->selectTool(code);
        ASSERT_FALSE(statusFailed());
        EXPECT_EQ(tools_->viewCurrentOp(), paint);
        EXPECT_EQ(tools_->viewKeptOp(), nullptr);
        EXPECT_EQ(tools_->viewCurrentCode(), 160);
        EXPECT_FALSE(knots->isKnotsShown());
        EXPECT_FALSE(bred_->isToolOutlineShown());
        EXPECT_EQ(lastPane(), paneBytes("OptionPane_None"));
        EXPECT_EQ(session_->cursor_updates, cursors + 1);
        // Without this the next pass would still find the old lens first in the selection.
        picture_->dropSelection(FALSE);
    }
}

TEST_F(ToolManagerTest, TheKnotToolShowsTheShapesAndScaleAndSelectRedrawTheOutline) {
    selectLens();
    GEOM_COMP* knots = picture_->viewSelection()->viewFirstLens()->viewRegion()->viewShape();
    ASSERT_TRUE(knots->isKnotsAllowed());
    for (std::int32_t code : {143, 1143}) {
        SCOPED_TRACE(code);
        tools_->selectTool(171);
        // Hidden explicitly, so that knots seen afterwards can only come from the tool change.
        knots->hideKnots();
        tools_->selectTool(code);
        ASSERT_FALSE(statusFailed());
        EXPECT_EQ(tools_->viewCurrentOp(), tools_->viewKnotOp());
        EXPECT_TRUE(knots->isKnotsShown());
    }
    // The outline stays for 170 and 171 (drawn afresh with a selection);
    // any other code hides it. The move op takes target 0 with 170 only.
    MOVE_OP* move = static_cast<MOVE_OP*>(tools_->viewMoveOp());
    std::unique_ptr<WINDOW> window = openWindow();
    struct CASE {
        std::int32_t code;
        std::vector<std::string> outline_calls;
        std::int32_t target;
    };
    const std::vector<std::string> afresh{"eraseToolOutline", "drawToolOutline"};
    // Code 170 moves the target from masks to lenses and masks; 1171 redraws the outline but
    // leaves the target; 169 only erases.
    for (const CASE& k : {CASE{170, afresh, MOVE_TARGET_LENSES_AND_MASKS}, CASE{1171, afresh, MOVE_TARGET_MASKS},
                          CASE{169, {"eraseToolOutline"}, MOVE_TARGET_MASKS},
                          CASE{1170, afresh, MOVE_TARGET_LENSES_AND_MASKS}}) {
        SCOPED_TRACE(k.code);
        // Starts from a code that is in none of the cases, so every selection below is a real
        // change.
        tools_->selectTool(141);
        move->setMoveTarget(MOVE_TARGET_MASKS);
        window->bred.showToolOutline();
        // Cleared after the outline is shown, so the log holds only what the tool change draws.
        window->pane.calls.clear();
        tools_->selectTool(k.code);
        ASSERT_FALSE(statusFailed());
        std::vector<std::string> outline_calls;
        // The pane logs other calls too; only those about the outline are compared, in their
        // order.
        for (const std::string& call : window->pane.calls)
            if (call.find("ToolOutline") != std::string::npos) outline_calls.push_back(call);
        EXPECT_EQ(outline_calls, k.outline_calls);
        EXPECT_EQ(move->viewMoveTarget(), k.target);
    }
    closeWindow();
    // Without a selection the move target stays.
    picture_->dropSelection(FALSE);
    tools_->selectTool(141);
    move->setMoveTarget(MOVE_TARGET_MASKS);
    tools_->selectTool(170);
    EXPECT_EQ(move->viewMoveTarget(), MOVE_TARGET_MASKS);
}

TEST_F(ToolManagerTest, TemplateShapesFollowTheEllipseModeAndThePolygonMembers) {
    auto* shapes = static_cast<TEMPLATE_SHAPE_OP*>(tools_->viewToolOp(TOOL_OP::TEMPLATE_SHAPE));
    // Answers 0 when no template is set, so the comparison fails plainly instead of following a
    // null pointer.
    auto templateClass = [&]() { return shapes->viewTemplate() ? shapes->viewTemplate()->viewClassId() : Otype(0); };
    // These two objects serve only to supply the class ids to compare with.
    CIRCLE circle_class;
    ELLIPSE ellipse_class;
    tools_->setEllipseMode(1);
    EXPECT_EQ(templateClass(), circle_class.viewClassId());
    EXPECT_EQ(tools_->viewCurrentOp()->viewKind(), 73) << "the ellipse mode changes no tool";
    tools_->setEllipseMode(2);
    EXPECT_EQ(templateClass(), ellipse_class.viewClassId()) << "any mode but 1 picks the ellipse";
    tools_->setEllipseMode(1);
    tools_->setEllipseMode(2);
    GEOM_COMP* circle = nullptr;
    viewCachedObjectFor("Circle", &circle, "test");
    // Puts a circle in by hand while the mode is 2. If selecting 145 applied the mode again, an
    // ellipse would replace it.
    shapes->setTemplateShape(circle);
    tools_->selectTool(145);
    ASSERT_FALSE(statusFailed());
    EXPECT_EQ(templateClass(), circle_class.viewClassId()) << "mode 2 leaves the template shape";

    // The three members are plain settings that take effect when 166 is selected, so they must be
    // set before it.
    tools_->polygon_sides = 6;
    tools_->polygon_star = TRUE;
    tools_->polygon_star_depth = 0.25f;
    tools_->selectTool(166);
    ASSERT_FALSE(statusFailed());
    REGULAR_POLYGON* square = nullptr;
    viewCachedObjectFor("Square", &square, "test");
    // Built from the same sides, star flag and depth, so the vertex count need not be written out
    // as a number. The cached square is expected to have been reshaped to match.
    REGULAR_POLYGON expected(6, TRUE, 0.25f);
    EXPECT_EQ(square->viewNumVertices(), expected.viewNumVertices());
    EXPECT_EQ(templateClass(), square->viewClassId());

    // A polygon that cannot be made: the failure stays, no pane, the code
    // not recorded, the cursors refreshed and the tool flag cleared.
    tools_->selectTool(171);
    // Raised beforehand, so that the 0 at the end proves the flag is cleared on the failing path
    // too.
    session_->setToolFlag(TRUE);
    tools_->polygon_sides = 2;
    const std::int32_t requests = ui_->pane_requests;
    const std::int32_t cursors = session_->cursor_updates;
    tools_->selectTool(166);
    EXPECT_EQ(statusCode(), REGULAR_POLYGON_FEW_SIDES);
    clearError();
    EXPECT_EQ(ui_->pane_requests, requests);
    EXPECT_EQ(tools_->viewCurrentOp(), shapes) << "the tool is current when the failure comes";
    // The tool has changed but the code has not, so choosing 166 again is not taken for a repeat
    // and runs once more.
    EXPECT_EQ(tools_->viewCurrentCode(), 171);
    EXPECT_EQ(session_->cursor_updates, cursors + 1);
    EXPECT_EQ(session_->viewToolFlag(), 0);
}

TEST_F(ToolManagerTest, ModeSettersChangeTheToolAtOnce) {
    struct CASE {
        // A pointer to the setter lets one loop cover all three modes with the same checks.
        void (TOOL_MANAGER::*set)(std::int16_t);
        std::int16_t mode;
        std::int16_t kind;
    };
    // Blur mode 5 gives kind 2, just as mode 1 does below, and 0 gives kind 3.
    for (const CASE& k : {CASE{&TOOL_MANAGER::setDarkenMode, 1, 7}, CASE{&TOOL_MANAGER::setDarkenMode, 0, 6},
                          CASE{&TOOL_MANAGER::setBlurMode, 5, 2}, CASE{&TOOL_MANAGER::setBlurMode, 0, 3},
                          CASE{&TOOL_MANAGER::setZoomOutMode, 1, 77}, CASE{&TOOL_MANAGER::setZoomOutMode, 0, 76}}) {
        const std::int32_t requests = ui_->pane_requests;
        (tools_.get()->*k.set)(k.mode);
        EXPECT_EQ(tools_->viewCurrentOp()->viewKind(), k.kind);
        EXPECT_EQ(ui_->pane_requests, requests);
    }
    // The rows with a mode choose by it.
    tools_->setDarkenMode(1);
    // The mode was set first, so the row for 142 takes kind 7 rather than the kind 6 that mode 0
    // gives.
    tools_->selectTool(142);
    EXPECT_EQ(tools_->viewCurrentOp()->viewKind(), 7);
    tools_->setBlurMode(1);
    tools_->selectTool(172);
    EXPECT_EQ(tools_->viewCurrentOp()->viewKind(), 2);
    tools_->setZoomOutMode(1);
    tools_->selectTool(156);
    EXPECT_EQ(tools_->viewCurrentOp()->viewKind(), 77);
}

// Paint, eraser, paint: the brush settings come back as they were when the
// paint tool was left; what was changed meanwhile stays with the eraser.
TEST_F(ToolManagerTest, EachPaintingToolKeepsItsBrushOpacityAndSpacing) {
    tools_->selectTool(160);
    ASSERT_FALSE(statusFailed());
    BRED_OP* paint = tools_->viewCurrentOp();
    // At this point only the UI knows the new values; the paint operation gets them when 146
    // replaces it.
    setBrushSettings(1, 2, 3, 0.4f, 60);
    tools_->selectTool(146);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    BRED_OP* eraser = tools_->viewCurrentOp();
    EXPECT_EQ(toolSettings(paint), (SETTINGS{{1, 2, 3}, 0.4f, 60}));
    EXPECT_EQ(uiSettings(), (SETTINGS{{4, 0, 2}, 1.0f, 25})) << "the eraser's own start values";
    setBrushSettings(5, 1, 1, 0.7f, 10);
    tools_->selectTool(160);
    ASSERT_FALSE(statusFailed());
    EXPECT_EQ(uiSettings(), (SETTINGS{{1, 2, 3}, 0.4f, 60}));
    // The eraser was handed the palette's values on leaving, just before the paint tool's own were
    // put back.
    EXPECT_EQ(toolSettings(eraser), (SETTINGS{{5, 1, 1}, 0.7f, 10}));
    EXPECT_EQ(tools_->viewAppliedOp(), paint);
    // The brush-driven operations read the same settings.
    EXPECT_FLOAT_EQ(session_->viewPaletteOpacity(), 0.4f);
    EXPECT_EQ(session_->viewPaletteSpacing(), 60);

    // The brush-trace tool (kind 57) never takes or gives opacity.
    tools_->selectTool(135);
    BRED_OP* area = tools_->viewCurrentOp();
    // Brush 5, 0, 0 and spacing 25 are this tool's own, while the 0.4 is simply what the paint
    // tool left in the UI.
    EXPECT_EQ(uiSettings(), (SETTINGS{{5, 0, 0}, 0.4f, 25})) << "brush and spacing only";
    setBrushSettings(2, 2, 2, 0.9f, 33);
    // Leaving hands the operation brush 2, 2, 2 and spacing 33, but the palette's 0.9 is not
    // stored.
    tools_->selectTool(171);
    EXPECT_EQ(toolSettings(area), (SETTINGS{{2, 2, 2}, 0.0f, 33})) << "it keeps no opacity";
    EXPECT_EQ(toolSettings(paint), (SETTINGS{{1, 2, 3}, 0.4f, 60})) << "paint was not the tool left";
}

// The brush sheet's state by the kind of the tool taken up, set only where
// the sheet exists.
TEST_F(ToolManagerTest, TheBrushSheetStateFollowsTheKind) {
    SheetToolUi sheet;
    session_->setBrushPaletteService(&sheet);
    // Keeps the fixture's helpers on the UI that the session now uses.
    ui_ = &sheet;
    struct CASE {
        std::int32_t code;
        std::int16_t state;
    };
    // Neighbouring codes differ, so each selection is a real tool change and sets the state
    // exactly once.
    for (const CASE& k : {CASE{172, 0}, CASE{179, 0}, CASE{140, 3}, CASE{154, 3}, CASE{157, 4}, CASE{135, 2},
                          CASE{160, 0}, CASE{146, 0}, CASE{171, 1}, CASE{159, 1}}) {
        SCOPED_TRACE(k.code);
        sheet.states.clear();
        tools_->selectTool(k.code);
        ASSERT_FALSE(statusFailed());
        ASSERT_EQ(sheet.states.size(), 1u);
        EXPECT_EQ(sheet.states[0], k.state);
    }
    // For kind 40 the second argument decides, so both answers are checked directly instead of
    // through a tool change.
    EXPECT_EQ(viewSheetState(40, FALSE).state, 1);
    EXPECT_EQ(viewSheetState(40, TRUE).state, 0);
    // The sheet UI is a local, so the session must let go of it before the test ends.
    session_->setBrushPaletteService(nullptr);
}

TEST_F(ToolManagerTest, TemporaryTools) {
    BRED_OP* select = tools_->viewCurrentOp();
    tools_->pushTemporaryTool(select);
    EXPECT_EQ(tools_->viewKeptOp(), nullptr) << "the current tool is no temporary tool";
    tools_->popTemporaryTool();
    EXPECT_EQ(tools_->viewCurrentOp(), select) << "a pop without a kept tool changes nothing";
    tools_->pushTemporaryTool(nullptr);
    EXPECT_EQ(tools_->viewCurrentOp(), select) << "the current tool is never cleared";
    EXPECT_EQ(tools_->viewKeptOp(), nullptr);
    ToolKindOp first(81), second(76);
    tools_->pushTemporaryTool(&first);
    // There is one place for a kept tool: the first push keeps the select tool, and this one
    // overwrites it with the first temporary tool. That is why a second pop cannot get back to the
    // select tool.
    tools_->pushTemporaryTool(&second);
    EXPECT_EQ(tools_->viewCurrentOp(), &second);
    tools_->popTemporaryTool();
    EXPECT_EQ(tools_->viewCurrentOp(), &first) << "two pushes and one pop";
    tools_->popTemporaryTool();
    EXPECT_EQ(tools_->viewCurrentOp(), &first);
}

TEST_F(ToolManagerTest, TheCurrentPictureAndAClosedWindow) {
    // Has the clone kind but is not the session's own clone operation; the two are told apart by
    // address.
    ToolKindOp low_res_clone(OP_KIND_CLONE);
    tools_->setCurrentTool(&low_res_clone);
    // Setting the picture makes the manager look at the current tool; one of the clone kind is
    // exchanged for the session's clone operation.
    session_->setCurrentPicture(picture_.get());
    EXPECT_EQ(tools_->viewCurrentOp(), tools_->viewCloneOp());
    EXPECT_NE(tools_->viewCurrentOp(), &low_res_clone);
    ToolKindOp other(OP_KIND_REVEAL);
    tools_->setCurrentTool(&other);
    // The reveal kind is not exchanged, so the same notice leaves this tool alone.
    tools_->noteCurrentPicture();
    EXPECT_EQ(tools_->viewCurrentOp(), &other);

    const std::int32_t requests = ui_->pane_requests;
    // A null BRED is accepted and changes neither the tool nor the pane.
    tools_->noteBredClosed(nullptr);
    EXPECT_FALSE(statusFailed());
    EXPECT_EQ(tools_->viewCurrentOp(), &other);
    EXPECT_EQ(ui_->pane_requests, requests);
    tools_->noteBredClosed(bred_.get());
    EXPECT_FALSE(statusFailed());
}

TEST_F(ToolManagerTest, SetCurrentToolRequestsThePaintOrSelectPane) {
    tools_->setCurrentTool(tools_->viewPaintOp());
    EXPECT_EQ(lastPane(), paneBytes("OptionPane_Paint"));
    // The pane depends only on whether the operation is the paint one, so the eraser gets the
    // select pane here.
    tools_->setCurrentTool(tools_->viewToolOp(TOOL_OP::ERASE));
    EXPECT_EQ(lastPane(), paneBytes("OptionPane_Select"));
    // Unlike selectTool, this path neither saves nor loads brush settings, so no operation counts
    // as applied.
    EXPECT_EQ(tools_->viewAppliedOp(), nullptr) << "no exchange";
}

}  // namespace

// The session makes the tool manager when its maker is registered (as the
// program's start-up does) and forgets it with its end.
TEST(ToolManagerPartTest, TheSessionMakesOneWhenRegistered) {
    // The maker must be registered before the session is built, because the session makes its
    // parts during construction.
    registerToolManagerPart();
    {
        SESSION session;
        ASSERT_FALSE(statusFailed()) << statusMessage();
        TOOL_MANAGER* tools = session.viewToolManager();
        ASSERT_NE(tools, nullptr);
        // The accessor and the general part lookup must lead to the same object, not to two
        // managers.
        EXPECT_EQ(tools, viewSessionPart(&session, SessionPart::TOOL_MANAGER));
        EXPECT_EQ(tools->viewCurrentOp()->viewKind(), 73);
    }
    // The registration outlasts the session, so an empty maker is put in its place to keep later
    // sessions from making a manager by themselves.
    registerSessionPart(SessionPart::TOOL_MANAGER, {});
    EXPECT_FALSE(statusFailed());
}
