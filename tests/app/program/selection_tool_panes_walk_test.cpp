// The selection and lens tools' option panes, opened directly in the
// running program (no command opens them): each writes what its controls
// say into the session's operation of its tool at once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/controls/spin_unit.h"
#include "app/dialogs/toolpanes/color_spread_options_dlg.h"
#include "app/dialogs/toolpanes/selection_tool_panes.h"
#include "app/dialogs/toolpanes/tool_pane_bitmaps.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/model/ops/area_op.h"
#include "engine/model/ops/grow_op.h"
#include "engine/model/ops/knot_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/ops/shape_op.h"
#include "engine/model/session/color_dist_filt.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/opacity_spread_op.h"
#include "engine/paint/pick_color_op.h"
#include "platform/ui/resources.h"
#include "support/ui/ui_test.h"
#include "support/ui/effect_walk.h"

namespace {

using namespace app::dialogs::toolpanes;

// Fixture for walks over the option panes. A test opens a pane with show, drives it through click,
// type and spin, which send Qt mouse and key events, and then reads the result from the tool
// operation that the session's tool manager hands out. Those operations outlive the pane, so a
// value left by one pane is still there when the next opens within the same test. Tests that
// depend on a starting value set it before they make the pane.
class SelectionToolPanesWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        // A fatal ASSERT inside a helper returns from that helper only. The wrapper carries the
        // stop on to SetUp, and gtest then leaves the test body out.
        ASSERT_NO_FATAL_FAILURE(startWalk("selection_panes_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    }
    static TOOL_MANAGER* tools() { return theSession->viewToolManager(); }
    // The ASSERT here ends the helper, not the test. The tests call click and type unwrapped, so
    // after a missing button they run on, and the expectations that follow may fail as well.
    static void click(platform::ui::Dialog& pane, int id) {
        auto* button = pane.controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        // The click lands 4 pixels from the left edge, where a radio or check box has its
        // indicator. Qt ignores clicks on such a button beyond its indicator and label, so the
        // centre of a wide button with a short label could miss.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
        settle();
    }
    // A missing button also gives false. The tests therefore only expect true from this, so that a
    // wrong id fails instead of passing as unchecked.
    static bool checked(platform::ui::Dialog& pane, int id) {
        auto* button = pane.controlAs<QAbstractButton>(id);
        return button && button->isChecked();
    }
    static void type(platform::ui::Dialog& pane, int id, const QString& text) {
        auto* edit = pane.controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setFocus();
        // With the old text selected, the first key replaces it. The keys arrive one by one, so
        // "300" passes through "3" and "30" on the way. No Enter follows and the focus stays, so
        // the pane has to react to the edit itself.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        settle();
    }
    // One arrow half of an up-down pressed and let go.
    static void spin(platform::ui::Dialog& pane, int id, bool up) {
        auto* arrows = pane.controlAs<CNotifySpinButton>(id);
        ASSERT_NE(arrows, nullptr) << id;
        ASSERT_TRUE(arrows->isVisible()) << id;
        // The y coordinate picks the half: 2 is just below the top edge, height - 3 just above the
        // bottom one. In a control 20 pixels high these are rows 2 and 17 of 0 to 19.
        QTest::mouseClick(arrows, Qt::LeftButton, Qt::NoModifier,
                          QPoint(arrows->width() / 2, up ? 2 : arrows->height() - 3));
        settle();
    }
    static QString textOf(platform::ui::Dialog& pane, int id) {
        auto* edit = pane.controlAs<QLineEdit>(id);
        // The marker keeps a missing edit apart from an empty one, and shows up readably when a
        // comparison fails.
        return edit ? edit->text() : QStringLiteral("<none>");
    }
    // Takes the type the caller holds: a concrete pane in most tests, the common base
    // CToolOptionsDlg where the panes come from a table. Visibility is checked after settle, so
    // that a pane which does not appear stops the test before it is clicked.
    template <class Pane>
    static void show(Pane& pane) {
        pane.CreatePane(nullptr, nullptr);
        settle();
        ASSERT_TRUE(pane.isVisible());
    }
};

}  // namespace

// Brush Trace: in HSB the first tolerance runs to 360 and reaches the area
// operation's filter as a fraction of it; 7 as the sample radius stores 5,
// -1 stores 0; back in RGB a hue tolerance of 300 is lowered to 255.
TEST_F(SelectionToolPanesWalkTest, BrushTraceHandsItsFilterFractionsOfEachChannelsMaximum) {
    CBrushTraceOptionsDlg pane(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(pane));
    auto* area = dynamic_cast<AREA_OP*>(tools()->viewToolOp(TOOL_OP::AREA));
    ASSERT_NE(area, nullptr);
    // This has to come before any typing: the tolerance edits are disabled without tolerance, and
    // a disabled edit takes no keys.
    click(pane, CBrushTraceOptionsDlg::ID_WITH_TOLERANCE);
    EXPECT_EQ(pane.toleranceSwitch(), 1);
    EXPECT_EQ(area->viewGrowMode(), 1);
    EXPECT_TRUE(pane.control(CColorSampleOptionsDlg::ID_TOLERANCE[0])->isEnabled());
    click(pane, CColorSampleOptionsDlg::ID_HSB);
    EXPECT_EQ(pane.maximum(0), 360);
    EXPECT_EQ(pane.model(), 903);
    type(pane, CColorSampleOptionsDlg::ID_TOLERANCE[0], QStringLiteral("300"));
    // The model and the distances start at 0, so a call that wrote nothing would fail the
    // comparisons below.
    std::int32_t model = 0;
    float d[3] = {};
    area->viewColorFilter()->viewColorModelAndDistances(&model, &d[0], &d[1], &d[2]);
    EXPECT_EQ(model, 903);
    // The filter holds a fraction of the channel's maximum, not the number typed: 300 of 360 is
    // about 0.833.
    EXPECT_FLOAT_EQ(d[0], 300.0f / 360.0f);
    // A radius outside 0..5 is brought to the nearer end before it is stored: 7 becomes 5 and -1
    // becomes 0.
    type(pane, CColorSampleOptionsDlg::ID_RADIUS, QStringLiteral("7"));
    EXPECT_EQ(area->viewCloseRadius(), 5);
    type(pane, CColorSampleOptionsDlg::ID_RADIUS, QStringLiteral("-1"));
    EXPECT_EQ(area->viewCloseRadius(), 0);
    // The 300 typed under HSB is still in the edit here. RGB allows 255, so the value is lowered
    // first and divided afterwards: 255 / 255 gives 1.0, where 300 / 255 would give about 1.18.
    click(pane, CColorSampleOptionsDlg::ID_RGB);
    EXPECT_EQ(pane.tolerance(0), 255) << "lowered to the channel's maximum";
    area->viewColorFilter()->viewColorModelAndDistances(&model, &d[0], &d[1], &d[2]);
    EXPECT_EQ(model, 901);
    EXPECT_FLOAT_EQ(d[0], 1.0f);
    click(pane, CBrushTraceOptionsDlg::ID_NO_TOLERANCE);
    EXPECT_FALSE(pane.control(CColorSampleOptionsDlg::ID_TOLERANCE[0])->isEnabled());
    pane.cancel();

    CMagicWandOptionsDlg wand(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(wand));
    // The Magic Wand has the same radius control id as Brush Trace but another target: its value
    // goes to the grow operation's smoothing radius, not to the area operation's close radius.
    type(wand, CColorSampleOptionsDlg::ID_RADIUS, QStringLiteral("3"));
    auto* grow = dynamic_cast<GROW_OP*>(tools()->viewToolOp(TOOL_OP::GROW));
    ASSERT_NE(grow, nullptr);
    EXPECT_EQ(grow->viewSmoothingRadius(), 3);
    wand.cancel();
}

// Select/Move: "Move Lens &Mask Only" sets the move target 2 and redraws
// the active view's selection frame; chosen again it changes nothing.
TEST_F(SelectionToolPanesWalkTest, MoveLensMaskOnlySetsTheTargetAndRedrawsTheFrameOnce) {
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(10, 10), QPoint(110, 70)));
    CSelectMoveOptionsDlg pane(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(pane));
    auto* move = dynamic_cast<MOVE_OP*>(tools()->viewToolOp(TOOL_OP::MOVE));
    ASSERT_NE(move, nullptr);
    EXPECT_TRUE(checked(pane, CSelectMoveOptionsDlg::ID_LENS_AND_MASK));
    // Read after the pane is open, so that frame updates caused by drawing the lens or opening the
    // pane are not counted. Only the difference from this number matters.
    const int frames = activeView()->GetSelectionFrameUpdates();
    click(pane, CSelectMoveOptionsDlg::ID_MASK_ONLY);
    EXPECT_EQ(move->viewMoveTarget(), MOVE_TARGET_MASKS);
    EXPECT_EQ(activeView()->GetSelectionFrameUpdates(), frames + 1);
    // A checked radio button still emits clicked when pressed again. A pane that redrew on each
    // click, and not on a change of target, would raise the count to frames + 2.
    click(pane, CSelectMoveOptionsDlg::ID_MASK_ONLY);
    EXPECT_EQ(activeView()->GetSelectionFrameUpdates(), frames + 1) << "again changes nothing";
    // One click is expected to leave snapping off, so the test relies on it being on when the pane
    // opens.
    click(pane, CSelectMoveOptionsDlg::ID_SNAP);
    EXPECT_FALSE(theSession->isSnapToPixel());
    click(pane, CSelectMoveOptionsDlg::ID_LENS_AND_MASK);
    pane.cancel();
}

// Rectangle Lens: 5 vertices, concave, depth 20 store (5, TRUE, 0.2) and
// the preview draws the star's 10 outline points; Ellipse "&Circle" makes
// the circle the template; Magnify "&Reduce" makes the zoom-out operation
// current; Edit Knot's bitmap "Add" checks the text "&Add" and sets mode 2;
// Opacity Spread's second type stores 703 and shows "Elliptical"; Rotate
// Lens "&45" sets the 45-degree constraint and "&Free" clears it; Scale
// Lens "&Constrained" sets 402 and "&Free" 403; the Eyedropper's buttons
// sample 5, 3 and 1 pixels; template 149 shows only "No options.".
TEST_F(SelectionToolPanesWalkTest, LensShapeZoomKnotAndSpreadPanesWriteTheirToolsAtOnce) {
    auto* shape = dynamic_cast<TEMPLATE_SHAPE_OP*>(tools()->viewToolOp(TOOL_OP::TEMPLATE_SHAPE));
    ASSERT_NE(shape, nullptr);
    // Kept for its address alone. The pane puts another template in its place, so this pointer is
    // compared later and not read through.
    GEOM_COMP* template_before = shape->viewTemplate();
    CRectangleLensOptionsDlg rectangle(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(rectangle));
    type(rectangle, CRectangleLensOptionsDlg::ID_VERTICES, QStringLiteral("5"));
    click(rectangle, CRectangleLensOptionsDlg::ID_CONCAVE);
    // The depth can be typed only once concave is chosen, since its controls are disabled for a
    // plain polygon. It is entered in percent and stored as a fraction, 20 as 0.2.
    type(rectangle, CRectangleLensOptionsDlg::ID_DEPTH, QStringLiteral("20"));
    EXPECT_EQ(tools()->polygon_sides, 5);
    EXPECT_TRUE(tools()->polygon_star);
    EXPECT_FLOAT_EQ(tools()->polygon_star_depth, 0.2f);
    // A concave polygon has an outer and an inner point for each vertex, so 5 vertices give 10
    // points. The template built from it must have the same number.
    EXPECT_EQ(rectangle.previewPoints().size(), 10u);
    EXPECT_NE(shape->viewTemplate(), template_before) << "the polygon's copy is the template";
    ASSERT_NE(shape->viewTemplate(), nullptr);
    EXPECT_EQ(shape->viewTemplate()->viewVertexCount(), 10);
    rectangle.cancel();

    CEllipseLensOptionsDlg ellipse(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(ellipse));
    // Taken after the ellipse pane has opened, so the difference found below comes from the click
    // on the circle and not from opening the pane.
    GEOM_COMP* polygon_template = shape->viewTemplate();
    // Each choice has a text button and a bitmap button in separate groups. 1016 is the text
    // "&Circle" and 1108 its bitmap; a click on one must check the other as well.
    click(ellipse, 1016);
    EXPECT_TRUE(checked(ellipse, 1108)) << "the bitmap group in step";
    EXPECT_EQ(tools()->viewEllipseMode(), 1);
    EXPECT_NE(shape->viewTemplate(), polygon_template) << "the circle's copy is the template";
    ellipse.cancel();

    CMagnifyOptionsDlg magnify(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(magnify));
    click(magnify, 1010);
    // Unlike the panes that set a field of their operation, this one changes which operation is
    // current.
    EXPECT_EQ(tools()->viewCurrentOp(), tools()->viewToolOp(TOOL_OP::ZOOM_OUT));
    EXPECT_TRUE(checked(magnify, 1110));
    magnify.cancel();

    CEditKnotOptionsDlg knot(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(knot));
    // The other direction: here the bitmap is clicked and the text button has to follow.
    click(knot, 1112);
    EXPECT_TRUE(checked(knot, 1012)) << "the text group in step";
    auto* knot_op = dynamic_cast<KNOT_OP*>(tools()->viewToolOp(TOOL_OP::KNOT));
    ASSERT_NE(knot_op, nullptr);
    EXPECT_EQ(knot_op->viewRequestedMode(), 2);
    knot.cancel();

    COpacitySpreadOptionsDlg spread(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(spread));
    click(spread, COpacitySpreadOptionsDlg::ID_TYPE[1]);
    auto* spread_op = dynamic_cast<OPACITY_SPREAD_OP*>(tools()->viewToolOp(TOOL_OP::OPACITY_SPREAD));
    ASSERT_NE(spread_op, nullptr);
    EXPECT_EQ(spread_op->viewType(), 703);
    EXPECT_EQ(spread.controlAs<QLabel>(COpacitySpreadOptionsDlg::ID_LABEL)->text(), QStringLiteral("Elliptical"));
    spread.cancel();

    CRotateLensOptionsDlg rotate(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(rotate));
    // Ids have a meaning only within their pane. 1048 is the 45-degree bitmap here but the 5-pixel
    // sample in the Eyedropper pane.
    click(rotate, 1048);
    EXPECT_TRUE(checked(rotate, 1047)) << "the text group in step";
    auto* rotate_op = dynamic_cast<ROTATE_OP*>(tools()->viewToolOp(TOOL_OP::ROTATE));
    ASSERT_NE(rotate_op, nullptr);
    EXPECT_EQ(rotate_op->viewConstraint(), 1) << "45-degree steps";
    click(rotate, 1014);
    EXPECT_EQ(rotate_op->viewConstraint(), 0);
    rotate.cancel();

    CScaleLensOptionsDlg scale(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(scale));
    // 1051 is the bitmap for proportional scaling and 1050 its text button. In the Edit Knot pane
    // both numbers belong to bitmaps.
    click(scale, 1051);
    EXPECT_TRUE(checked(scale, 1050)) << "the text group in step";
    auto* scale_op = dynamic_cast<SCALE_OP*>(tools()->viewToolOp(TOOL_OP::SCALE));
    ASSERT_NE(scale_op, nullptr);
    EXPECT_TRUE(scale_op->isProportionalMode()) << "402";
    click(scale, 1014);
    EXPECT_FALSE(scale_op->isProportionalMode()) << "403";
    scale.cancel();

    CEyedropperOptionsDlg dropper(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(dropper));
    // The tip counts the pixels of the whole square: index 1 samples 3 by 3, which makes 9.
    EXPECT_EQ(dropper.control(CEyedropperOptionsDlg::ID_SIZE[1])->toolTip(), QStringLiteral("Sample 9 pixels"));
    auto* pick = dynamic_cast<PICK_COLOR_OP*>(tools()->viewToolOp(TOOL_OP::COLOR_PICK));
    ASSERT_NE(pick, nullptr);
    // The side of the sample is 1 + 2 * k, so the loop expects 5, 3 and 1. Each size differs from
    // the one before, so a value left over from the previous click cannot pass.
    for (int k : {2, 1, 0}) {
        click(dropper, CEyedropperOptionsDlg::ID_SIZE[k]);
        EXPECT_EQ(pick->viewSampleSize(), 1 + 2 * k);
    }
    dropper.cancel();

    CNoOptionsDlg none(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(none));
    EXPECT_EQ(none.windowTitle(), QStringLiteral("Options"));
    // All visible labels with text are gathered and compared as one list, so an extra label fails
    // the test just as a missing one does.
    std::vector<QString> texts;
    for (QLabel* label : none.findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty()) texts.push_back(label->text());
    EXPECT_EQ(texts, std::vector<QString>{QStringLiteral("No options.")});
    none.cancel();
    ASSERT_TRUE(modalsAsExpected());
}

// The up-downs: Brush Trace's and Magic Wand's 1004 step the sample radius
// through 0..5 into the operation, from the value last typed; Rectangle
// Lens's 2364 steps the vertices (3..60) and 1203, enabled only with
// "&With", the depth; each step makes the polygon again. The hidden
// "&Free", "&Square" and their bitmaps answer nothing.
TEST_F(SelectionToolPanesWalkTest, UpDownsStepTheirEditsAndTheHiddenButtonsAnswerNothing) {
    auto* area = dynamic_cast<AREA_OP*>(tools()->viewToolOp(TOOL_OP::AREA));
    ASSERT_NE(area, nullptr);
    // Set before the pane is made, because the pane takes its starting values from the operation.
    // From 4, one step up reaches the limit of 5, and grow mode 1 makes the arrows enabled from
    // the start.
    area->setCloseRadius(4);
    area->setGrowMode(1);
    CBrushTraceOptionsDlg trace(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(trace));
    ASSERT_TRUE(trace.control(CColorSampleOptionsDlg::ID_RADIUS_SPIN)->isEnabled()) << "with tolerance";
    ASSERT_NO_FATAL_FAILURE(spin(trace, CColorSampleOptionsDlg::ID_RADIUS_SPIN, true));
    EXPECT_EQ(textOf(trace, CColorSampleOptionsDlg::ID_RADIUS), QStringLiteral("5"));
    EXPECT_EQ(area->viewCloseRadius(), 5);
    ASSERT_NO_FATAL_FAILURE(spin(trace, CColorSampleOptionsDlg::ID_RADIUS_SPIN, true));
    EXPECT_EQ(area->viewCloseRadius(), 5) << "5 at most";
    // The arrows have last shown 5. After 2 is typed, a step down must give 1; an up-down that
    // kept its own count would give 4.
    type(trace, CColorSampleOptionsDlg::ID_RADIUS, QStringLiteral("2"));
    ASSERT_NO_FATAL_FAILURE(spin(trace, CColorSampleOptionsDlg::ID_RADIUS_SPIN, false));
    EXPECT_EQ(textOf(trace, CColorSampleOptionsDlg::ID_RADIUS), QStringLiteral("1")) << "from the typed value";
    EXPECT_EQ(area->viewCloseRadius(), 1);
    EXPECT_EQ(area->viewGrowMode(), 1);
    click(trace, CBrushTraceOptionsDlg::ID_NO_TOLERANCE);
    EXPECT_FALSE(trace.control(CColorSampleOptionsDlg::ID_RADIUS_SPIN)->isEnabled()) << "off with its edit";
    trace.cancel();

    auto* grow = dynamic_cast<GROW_OP*>(tools()->viewToolOp(TOOL_OP::GROW));
    ASSERT_NE(grow, nullptr);
    // Starting at 1, the first step down reaches 0 and the second tries the lower limit.
    grow->setSmoothingRadius(1);
    CMagicWandOptionsDlg wand(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(wand));
    ASSERT_NO_FATAL_FAILURE(spin(wand, CColorSampleOptionsDlg::ID_RADIUS_SPIN, false));
    EXPECT_EQ(grow->viewSmoothingRadius(), 0);
    ASSERT_NO_FATAL_FAILURE(spin(wand, CColorSampleOptionsDlg::ID_RADIUS_SPIN, false));
    EXPECT_EQ(grow->viewSmoothingRadius(), 0) << "0 at least";
    EXPECT_EQ(textOf(wand, CColorSampleOptionsDlg::ID_RADIUS), QStringLiteral("0"));
    wand.cancel();

    // 59 is one below the maximum, so the first step reaches 60 and the second has to stay there.
    // The star is off, so the depth arrows open disabled, and the depth of 0.2 is what the later
    // step to 21 starts from.
    tools()->polygon_sides = 59;
    tools()->polygon_star = FALSE;
    tools()->polygon_star_depth = 0.2f;
    CRectangleLensOptionsDlg rectangle(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(rectangle));
    EXPECT_FALSE(rectangle.control(CRectangleLensOptionsDlg::ID_DEPTH_SPIN)->isEnabled()) << "not concave";
    ASSERT_NO_FATAL_FAILURE(spin(rectangle, CRectangleLensOptionsDlg::ID_VERTICES_SPIN, true));
    EXPECT_EQ(tools()->polygon_sides, 60);
    // A polygon that is not concave has one outline point for each vertex.
    EXPECT_EQ(rectangle.previewPoints().size(), 60u);
    ASSERT_NO_FATAL_FAILURE(spin(rectangle, CRectangleLensOptionsDlg::ID_VERTICES_SPIN, true));
    EXPECT_EQ(tools()->polygon_sides, 60) << "60 at most";
    // Two steps down from 4: the first gives 3, the second is held at the minimum of 3.
    type(rectangle, CRectangleLensOptionsDlg::ID_VERTICES, QStringLiteral("4"));
    ASSERT_NO_FATAL_FAILURE(spin(rectangle, CRectangleLensOptionsDlg::ID_VERTICES_SPIN, false));
    ASSERT_NO_FATAL_FAILURE(spin(rectangle, CRectangleLensOptionsDlg::ID_VERTICES_SPIN, false));
    EXPECT_EQ(tools()->polygon_sides, 3) << "3 at least";
    EXPECT_EQ(textOf(rectangle, CRectangleLensOptionsDlg::ID_VERTICES), QStringLiteral("3"));
    click(rectangle, CRectangleLensOptionsDlg::ID_CONCAVE);
    ASSERT_TRUE(rectangle.control(CRectangleLensOptionsDlg::ID_DEPTH_SPIN)->isEnabled()) << "with its edit";
    ASSERT_NO_FATAL_FAILURE(spin(rectangle, CRectangleLensOptionsDlg::ID_DEPTH_SPIN, true));
    EXPECT_EQ(textOf(rectangle, CRectangleLensOptionsDlg::ID_DEPTH), QStringLiteral("21"));
    // One step is one percent, so 20 becomes 21 and is stored as 0.21.
    EXPECT_FLOAT_EQ(tools()->polygon_star_depth, 0.21f);
    EXPECT_EQ(rectangle.previewPoints().size(), 6u) << "a concave triangle";

    // The hidden buttons: there, out of sight, and clicked they change
    // nothing.
    auto* shape = dynamic_cast<TEMPLATE_SHAPE_OP*>(tools()->viewToolOp(TOOL_OP::TEMPLATE_SHAPE));
    ASSERT_NE(shape, nullptr);
    // Making the polygon again replaces the template, so an unchanged address afterwards shows
    // that nothing was rebuilt. The preview points are copied by value for the same comparison.
    GEOM_COMP* made = shape->viewTemplate();
    const std::vector<QPointF> drawn = rectangle.previewPoints();
    using R = CRectangleLensOptionsDlg;
    for (int id : {R::ID_HIDDEN_FREE, R::ID_HIDDEN_SQUARE, R::ID_HIDDEN_FREE_BITMAP, R::ID_HIDDEN_SQUARE_BITMAP}) {
        auto* button = rectangle.controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_FALSE(button->isVisible()) << id;
        // The button's own click() is used because the click helper sends mouse events, which are
        // meant for visible widgets. It emits clicked on an enabled button even when that is
        // hidden, so a handler connected to it would run.
        button->click();
        settle();
    }
    EXPECT_EQ(tools()->polygon_sides, 3);
    EXPECT_TRUE(tools()->polygon_star);
    EXPECT_FLOAT_EQ(tools()->polygon_star_depth, 0.21f);
    EXPECT_EQ(shape->viewTemplate(), made);
    EXPECT_EQ(rectangle.previewPoints(), drawn);
    rectangle.cancel();
    ASSERT_TRUE(modalsAsExpected());
}

// Every bitmap radio of the panes shows its picture (the registered
// bitmap, at its size), each different from its neighbours'; the Edit Knot
// pane as it paints is the golden grab.
TEST_F(SelectionToolPanesWalkTest, BitmapRadiosShowTheirPictures) {
    using Maker = std::function<std::unique_ptr<CToolOptionsDlg>()>;
    // Each row names a pane, says how to make it, and pairs its bitmap buttons with the bitmap
    // each must show. The panes are made by functions so that each exists only during its own turn
    // in the loop.
    const struct {
        const char* name;
        Maker make;
        std::vector<std::pair<int, int>> faces;
    } panes[] = {
        {"edit knot", [] { return std::make_unique<CEditKnotOptionsDlg>(nullptr); },
         {{1050, BITMAP_KNOT_MOVE}, {1112, BITMAP_KNOT_ADD}, {1051, BITMAP_KNOT_DELETE}}},
        {"ellipse", [] { return std::make_unique<CEllipseLensOptionsDlg>(nullptr); },
         {{1049, BITMAP_SHAPE_ELLIPSE}, {1108, BITMAP_SHAPE_CIRCLE}}},
        {"rectangle", [] { return std::make_unique<CRectangleLensOptionsDlg>(nullptr); },
         {{1049, BITMAP_SHAPE_RECTANGLE}, {1111, BITMAP_SHAPE_SQUARE}}},
        {"magnify", [] { return std::make_unique<CMagnifyOptionsDlg>(nullptr); },
         {{1109, BITMAP_ZOOM_IN}, {1110, BITMAP_ZOOM_OUT}}},
        {"rotate", [] { return std::make_unique<CRotateLensOptionsDlg>(nullptr); },
         {{1049, BITMAP_ROTATE_FREE}, {1048, BITMAP_ROTATE_45}}},
        {"scale", [] { return std::make_unique<CScaleLensOptionsDlg>(nullptr); },
         {{1049, BITMAP_SCALE_FREE}, {1051, BITMAP_SCALE_PROPORTIONAL}}},
        {"eyedropper", [] { return std::make_unique<CEyedropperOptionsDlg>(nullptr); },
         {{1046, BITMAP_SAMPLE_1}, {1047, BITMAP_SAMPLE_3}, {1048, BITMAP_SAMPLE_5}}},
        {"opacity spread", [] { return std::make_unique<COpacitySpreadOptionsDlg>(nullptr); },
         {{1045, BITMAP_SPREAD_LINEAR}, {1046, BITMAP_SPREAD_ELLIPTICAL}, {1047, BITMAP_SPREAD_RECTANGULAR}}},
        {"color spread", [] { return std::make_unique<CColorSpreadOptionsDlg>(nullptr); },
         {{1045, BITMAP_SPREAD_LINEAR}, {1046, BITMAP_SPREAD_ELLIPTICAL}, {1047, BITMAP_SPREAD_RECTANGULAR}}},
    };
    for (const auto& c : panes) {
        // Puts the pane's name into failure messages. The id alone would not tell, as 1049 and
        // others occur in several panes.
        SCOPED_TRACE(c.name);
        std::unique_ptr<CToolOptionsDlg> pane = c.make();
        ASSERT_NO_FATAL_FAILURE(show(*pane));
        // Begins empty for each pane, since only neighbours must differ. The opacity spread and
        // color spread panes show the same three bitmaps.
        std::vector<QImage> seen;
        for (const auto& [id, bitmap] : c.faces) {
            auto* button = pane->controlAs<QAbstractButton>(id);
            ASSERT_NE(button, nullptr) << id;
            const QPixmap picture = platform::ui::loadBitmap(bitmap);
            ASSERT_FALSE(picture.isNull()) << bitmap;
            EXPECT_EQ(picture.size(), QSize(FACE_WIDTH, FACE_HEIGHT));
            EXPECT_EQ(button->iconSize(), picture.size()) << id;
            // Both sides are brought to RGB32 because QImage calls images of different formats
            // unequal, and in this format the alpha byte does not count.
            const QImage face = button->icon().pixmap(picture.size()).toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(face, picture.toImage().convertToFormat(QImage::Format_RGB32)) << id;
            // Compares with the faces already seen, so each pair is checked once: three buttons
            // make three comparisons.
            for (const QImage& other : seen) EXPECT_NE(face, other) << id << " looks like a neighbour";
            seen.push_back(face);
        }
        // The name is a char pointer. Wrapping it in std::string compares the text and not the
        // address.
        if (std::string(c.name) == "edit knot") {
            settle();
            EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(pane.get()), "edit_knot_pane", 0));
        }
        // Closes the pane before its unique_ptr destroys it at the end of the turn, so the next
        // one opens with no other pane of the table showing.
        pane->cancel();
    }
    ASSERT_TRUE(modalsAsExpected());
}
