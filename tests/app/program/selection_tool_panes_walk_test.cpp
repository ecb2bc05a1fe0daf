// The selection and lens tools' option panes, opened directly in the
// running program (no command opens them): each writes what its controls
// say into the session's operation of its tool at once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <vector>

#include "app/dialogs/toolpanes/selection_tool_panes.h"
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
#include "support/ui/effect_walk.h"

namespace {

using namespace app::dialogs::toolpanes;

class SelectionToolPanesWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("selection_panes_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    }
    static TOOL_MANAGER* tools() { return theSession->viewToolManager(); }
    static void click(platform::ui::Dialog& pane, int id) {
        auto* button = pane.controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
        settle();
    }
    static bool checked(platform::ui::Dialog& pane, int id) {
        auto* button = pane.controlAs<QAbstractButton>(id);
        return button && button->isChecked();
    }
    static void type(platform::ui::Dialog& pane, int id, const QString& text) {
        auto* edit = pane.controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        settle();
    }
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
    click(pane, CBrushTraceOptionsDlg::ID_WITH_TOLERANCE);
    EXPECT_EQ(pane.toleranceSwitch(), 1);
    EXPECT_EQ(area->viewGrowMode(), 1);
    EXPECT_TRUE(pane.control(CColorSampleOptionsDlg::ID_TOLERANCE[0])->isEnabled());
    click(pane, CColorSampleOptionsDlg::ID_HSB);
    EXPECT_EQ(pane.maximum(0), 360);
    EXPECT_EQ(pane.model(), 903);
    type(pane, CColorSampleOptionsDlg::ID_TOLERANCE[0], QStringLiteral("300"));
    std::int32_t model = 0;
    float d[3] = {};
    area->viewColorFilter()->viewColorModelAndDistances(&model, &d[0], &d[1], &d[2]);
    EXPECT_EQ(model, 903);
    EXPECT_FLOAT_EQ(d[0], 300.0f / 360.0f);
    type(pane, CColorSampleOptionsDlg::ID_RADIUS, QStringLiteral("7"));
    EXPECT_EQ(area->viewCloseRadius(), 5);
    type(pane, CColorSampleOptionsDlg::ID_RADIUS, QStringLiteral("-1"));
    EXPECT_EQ(area->viewCloseRadius(), 0);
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
    const int frames = activeView()->GetSelectionFrameUpdates();
    click(pane, CSelectMoveOptionsDlg::ID_MASK_ONLY);
    EXPECT_EQ(move->viewMoveTarget(), MOVE_TARGET_MASKS);
    EXPECT_EQ(activeView()->GetSelectionFrameUpdates(), frames + 1);
    click(pane, CSelectMoveOptionsDlg::ID_MASK_ONLY);
    EXPECT_EQ(activeView()->GetSelectionFrameUpdates(), frames + 1) << "again changes nothing";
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
    GEOM_COMP* template_before = shape->viewTemplate();
    CRectangleLensOptionsDlg rectangle(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(rectangle));
    type(rectangle, CRectangleLensOptionsDlg::ID_VERTICES, QStringLiteral("5"));
    click(rectangle, CRectangleLensOptionsDlg::ID_CONCAVE);
    type(rectangle, CRectangleLensOptionsDlg::ID_DEPTH, QStringLiteral("20"));
    EXPECT_EQ(tools()->polygon_sides, 5);
    EXPECT_TRUE(tools()->polygon_star);
    EXPECT_FLOAT_EQ(tools()->polygon_star_depth, 0.2f);
    EXPECT_EQ(rectangle.previewPoints().size(), 10u);
    EXPECT_NE(shape->viewTemplate(), template_before) << "the polygon's copy is the template";
    ASSERT_NE(shape->viewTemplate(), nullptr);
    EXPECT_EQ(shape->viewTemplate()->viewVertexCount(), 10);
    rectangle.cancel();

    CEllipseLensOptionsDlg ellipse(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(ellipse));
    GEOM_COMP* polygon_template = shape->viewTemplate();
    click(ellipse, 1016);
    EXPECT_TRUE(checked(ellipse, 1108)) << "the bitmap group in step";
    EXPECT_EQ(tools()->viewEllipseMode(), 1);
    EXPECT_NE(shape->viewTemplate(), polygon_template) << "the circle's copy is the template";
    ellipse.cancel();

    CMagnifyOptionsDlg magnify(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(magnify));
    click(magnify, 1010);
    EXPECT_EQ(tools()->viewCurrentOp(), tools()->viewToolOp(TOOL_OP::ZOOM_OUT));
    EXPECT_TRUE(checked(magnify, 1110));
    magnify.cancel();

    CEditKnotOptionsDlg knot(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(knot));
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
    EXPECT_EQ(dropper.control(CEyedropperOptionsDlg::ID_SIZE[1])->toolTip(), QStringLiteral("Sample 9 pixels"));
    auto* pick = dynamic_cast<PICK_COLOR_OP*>(tools()->viewToolOp(TOOL_OP::COLOR_PICK));
    ASSERT_NE(pick, nullptr);
    for (int k : {2, 1, 0}) {
        click(dropper, CEyedropperOptionsDlg::ID_SIZE[k]);
        EXPECT_EQ(pick->viewSampleSize(), 1 + 2 * k);
    }
    dropper.cancel();

    CNoOptionsDlg none(nullptr);
    ASSERT_NO_FATAL_FAILURE(show(none));
    EXPECT_EQ(none.windowTitle(), QStringLiteral("Options"));
    std::vector<QString> texts;
    for (QLabel* label : none.findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty()) texts.push_back(label->text());
    EXPECT_EQ(texts, std::vector<QString>{QStringLiteral("No options.")});
    none.cancel();
    ASSERT_TRUE(modalsAsExpected());
}
