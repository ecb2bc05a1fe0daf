// A recorded Color Change stroke edited again in its option pane, as a
// person does it in the running program: a lens drawn, the Color Change
// brush picked on the Tools palette and dragged across the lens, the
// picture saved in the native format; the stroke's row double-clicked in
// the Operation List opens Color Change Brush Options on the recorded
// operation. A new stroke opens in RGB with "R" +50 and "G", "B" greyed;
// changes then Cancel leave the file byte-identical; OK without a change
// performs nothing; "G" checked with -40 and "R" typed 20, OK: the picture
// equals, byte for byte, the same amounts set on the operation directly
// and performed again through the lens editor. HSB to RGB turns -150 into
// -100; "R" unchecked and OK stores it disabled with its amount; a stored
// CMYK model opens "C", "M", "Y" with no radio and the K edit in the first
// column; the tabs read "Page1" and "Page2". A tool-mode pane writes each
// change into the tool's operation at once.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <cstdlib>

#include "app/controls/sliders.h"
#include "app/dialogs/toolpanes/color_change_brush_options_dlg.h"
#include "engine/effects/tonal/color_change.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "support/ui/tool_pane_walk.h"

namespace {

using app::dialogs::toolpanes::CColorChangeBrushOptionsDlg;
using app::lenses::CLensEditor;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

constexpr int CCP_TOOL = 138;
const QString CCP_CAPTION = QStringLiteral("Color Change Brush Options");

class ColorChangePaneWalkTest : public uitest::ToolPaneWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startPaneWalk("color_change_pane_picture.png"));
        ASSERT_NO_FATAL_FAILURE(pickTool(CCP_TOOL));
        dragOnView(activeView(), QPoint(20, 25), QPoint(100, 55), 10);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_NE(stroke(), nullptr) << "the stroke recorded in the lens as a colour change";
    }
    COLOR_BRUSH_OP* stroke() { return dynamic_cast<COLOR_BRUSH_OP*>(onlyOpOfTheLens()); }
    COLOR_BRUSH_PARAMS paramsOf(COLOR_BRUSH_OP* op) {
        GEOM_INTERP* interp = nullptr;
        COLOR_BRUSH_PARAMS p;
        op->viewParams(&interp, &p);
        return p;
    }
    void edit(const std::function<void(CColorChangeBrushOptionsDlg*)>& prepare, const QString& button) {
        editInPane<CColorChangeBrushOptionsDlg>(stroke(), CCP_CAPTION, prepare, button);
    }
};

}  // namespace

TEST_F(ColorChangePaneWalkTest, AStrokeEditedInItsPaneEqualsTheSameAmountsSetDirectly) {
    ASSERT_NO_FATAL_FAILURE(saveAs(work_ / "changed"));
    const std::string before = pictureFileBytes();
    const uitest::EffectWalkRgb stroked = effectWalkPixels(activePicture());

    // A new stroke's values; changes, then Cancel: the file byte-identical.
    ASSERT_NO_FATAL_FAILURE(edit(
        [](CColorChangeBrushOptionsDlg* pane) {
            EXPECT_EQ(pane->modeIndex(), 0);
            EXPECT_TRUE(isChecked(pane, CColorChangeBrushOptionsDlg::ID_RGB));
            EXPECT_EQ(textOf(pane, 1034), QStringLiteral("R"));
            EXPECT_EQ(textOf(pane, 1118), QStringLiteral("50"));
            EXPECT_TRUE(isChecked(pane, 1088));
            EXPECT_TRUE(isEnabled(pane, 1118));
            for (int id : {1119, 1120, 1032, 1031}) EXPECT_FALSE(isEnabled(pane, id)) << id << " greyed";
            EXPECT_EQ(textOf(pane, 1119), QStringLiteral("0"));
            EXPECT_FALSE(pane->channelSlider(1)->isEnabled());
            clickControl(pane, CColorChangeBrushOptionsDlg::ID_HSB);
            typeInto(pane, 1118, QStringLiteral("-120"));
            clickControl(pane, 1089);
            typeInto(pane, 1119, QStringLiteral("60"));
        },
        QStringLiteral("Cancel")));
    EXPECT_TRUE(pictureFileBytes() == before) << "Cancel leaves the file byte-identical";
    EXPECT_EQ(paramsOf(stroke()).model, 1);

    // OK without a change: nothing performed.
    ASSERT_NO_FATAL_FAILURE(edit([](CColorChangeBrushOptionsDlg*) {}, QStringLiteral("OK")));
    EXPECT_TRUE(pictureFileBytes() == before) << "OK without a change performs nothing";

    // "G" on at -40, "R" 20, OK.
    ASSERT_NO_FATAL_FAILURE(edit(
        [](CColorChangeBrushOptionsDlg* pane) {
            clickControl(pane, 1089);
            EXPECT_TRUE(isEnabled(pane, 1119));
            typeInto(pane, 1119, QStringLiteral("-40"));
            typeInto(pane, 1118, QStringLiteral("20"));
            EXPECT_LE(std::abs(pane->channelSlider(1)->GetPos() + 40), 2) << "the slider follows";
        },
        QStringLiteral("OK")));
    const uitest::EffectWalkRgb edited = effectWalkPixels(activePicture());
    EXPECT_NE(edited, stroked);
    const COLOR_BRUSH_PARAMS now = paramsOf(stroke());
    EXPECT_EQ(now.amounts[0], 20);
    EXPECT_EQ(now.amounts[1], -40);
    EXPECT_TRUE(now.enabled[1]);
    EXPECT_EQ(effectWalkLens(activePicture())->viewOpList()->viewCount(), 1) << "edited, not recorded again";

    // Undo, then the twin: the same amounts set directly and performed again.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), stroked, "color-change-undone"));
    COLOR_BRUSH_OP* op = stroke();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(paramsOf(op).amounts[0], 50);
    op->setChannel1(20, TRUE);
    op->setChannel2(-40, TRUE);
    CLensEditor::instance().ReapplyOperation(op, effectWalkLens(activePicture()));
    ASSERT_FALSE(statusFailed()) << statusMessage();
    settle();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), edited, "color-change-twin"));
}

TEST_F(ColorChangePaneWalkTest, ModesChecksTabsAndTheHiddenKRow) {
    ASSERT_NO_FATAL_FAILURE(saveAs(work_ / "modes"));
    // HSB to RGB lowers -150 to -100; the tabs; "R" unchecked, OK.
    ASSERT_NO_FATAL_FAILURE(edit(
        [](CColorChangeBrushOptionsDlg* pane) {
            ASSERT_NE(pane->tabs(), nullptr);
            ASSERT_EQ(pane->tabs()->count(), 2);
            EXPECT_EQ(pane->tabs()->tabText(0), QStringLiteral("Page1"));
            EXPECT_EQ(pane->tabs()->tabText(1), QStringLiteral("Page2"));
            EXPECT_LT(pane->width(), 300) << "one column shows";
            EXPECT_GT(pane->tabs()->height(), 10) << "the tabs show";
            EXPECT_LT(pane->tabs()->geometry().bottom(), pane->control(1087)->y()) << "above the channel rows";
            clickControl(pane, CColorChangeBrushOptionsDlg::ID_HSB);
            EXPECT_EQ(textOf(pane, 1034), QStringLiteral("H"));
            EXPECT_EQ(textOf(pane, 1039), QStringLiteral("%"));
            typeInto(pane, 1118, QStringLiteral("-150"));
            EXPECT_EQ(pane->amount(0), -150);
            clickControl(pane, CColorChangeBrushOptionsDlg::ID_RGB);
            EXPECT_EQ(pane->amount(0), -100);
            EXPECT_EQ(textOf(pane, 1118), QStringLiteral("-100"));
            // The second tab brings the brush group in, the first takes it out.
            QWidget* opacity = pane->control(CColorChangeBrushOptionsDlg::ID_OPACITY);
            QWidget* first = pane->control(1118);
            const int opacity_x = opacity->x(), first_x = first->x();
            EXPECT_GE(opacity_x, 232);
            pane->tabs()->setCurrentIndex(1);
            EXPECT_EQ(opacity->x(), opacity_x - 232);
            EXPECT_EQ(first->x(), first_x + 232);
            pane->tabs()->setCurrentIndex(0);
            EXPECT_EQ(opacity->x(), opacity_x);
            EXPECT_EQ(first->x(), first_x);
            typeInto(pane, 1118, QStringLiteral("35"));
        },
        QStringLiteral("OK")));
    const uitest::EffectWalkRgb reddened = effectWalkPixels(activePicture());
    EXPECT_NE(reddened, fixture_) << "red times 1.35 under the stroke";
    // "R" unchecked, OK: stored disabled with its amount, performed again.
    ASSERT_NO_FATAL_FAILURE(edit(
        [](CColorChangeBrushOptionsDlg* pane) {
            clickControl(pane, 1088);
            EXPECT_FALSE(isEnabled(pane, 1118));
            EXPECT_FALSE(isEnabled(pane, 1034));
        },
        QStringLiteral("OK")));
    COLOR_BRUSH_PARAMS p = paramsOf(stroke());
    EXPECT_EQ(p.model, 1);
    EXPECT_FALSE(p.enabled[0]) << "stored disabled";
    EXPECT_EQ(p.amounts[0], 35) << "with its amount";
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "color-change-unchecked"))
        << "performed again: nothing enabled changes nothing";

    // 400 typed is refused on OK (message 4023), the bound written back.
    uitest::SeenModal refused;
    ASSERT_NO_FATAL_FAILURE(edit(
        [this, &refused](CColorChangeBrushOptionsDlg* pane) {
            clickControl(pane, 1088);
            typeInto(pane, 1119, QStringLiteral("400"));
            EXPECT_EQ(pane->channelSlider(1)->GetPos(), 100) << "clamped silently in the slider";
            EXPECT_EQ(textOf(pane, 1119), QStringLiteral("400"));
            expectBox({QStringLiteral("OK")}, &refused);
            pane->command(platform::ui::ID_OK);
            settle();
            EXPECT_TRUE(pane->isVisible()) << "OK refused";
            EXPECT_EQ(textOf(pane, 1119), QStringLiteral("100"));
        },
        QStringLiteral("Cancel")));
    EXPECT_NE(refused.allText().find("-100"), std::string::npos) << refused.allText();

    // A stored CMYK model: "C", "M", "Y", no radio, the K edit in the
    // first column, its label and check box hidden.
    stroke()->setColorModel(12);
    ASSERT_NO_FATAL_FAILURE(edit(
        [](CColorChangeBrushOptionsDlg* pane) {
            EXPECT_EQ(pane->modeIndex(), 2);
            EXPECT_FALSE(isChecked(pane, CColorChangeBrushOptionsDlg::ID_RGB));
            EXPECT_FALSE(isChecked(pane, CColorChangeBrushOptionsDlg::ID_HSB));
            EXPECT_EQ(textOf(pane, 1034), QStringLiteral("C"));
            EXPECT_EQ(textOf(pane, 1032), QStringLiteral("M"));
            EXPECT_EQ(textOf(pane, 1031), QStringLiteral("Y"));
            QWidget* k = pane->control(1123);
            ASSERT_NE(k, nullptr);
            EXPECT_TRUE(k->isVisible());
            EXPECT_LT(k->x(), 232) << "the K edit in the first column";
            EXPECT_FALSE(pane->control(1033)->isVisible());
            EXPECT_FALSE(pane->control(1093)->isVisible());
        },
        QStringLiteral("Cancel")));
}

// The tool-mode pane, opened directly on the tool manager's colour change
// operation: the model and each amount reach it at once.
TEST_F(ColorChangePaneWalkTest, AToolModePaneWritesEachChangeAtOnce) {
    TOOL_MANAGER* tools = theSession->viewToolManager();
    ASSERT_NE(tools, nullptr);
    auto* op = dynamic_cast<COLOR_BRUSH_OP*>(tools->viewColorBrushOp());
    ASSERT_NE(op, nullptr);
    CColorChangeBrushOptionsDlg pane(0, nullptr);
    app::dialogs::toolpanes::PanePlacement place{0, 40, 40};
    pane.CreatePane(nullptr, &place);
    settle();
    ASSERT_TRUE(pane.isVisible());
    EXPECT_EQ(pane.tabs(), nullptr) << "no tabs in tool mode";
    clickControl(&pane, CColorChangeBrushOptionsDlg::ID_HSB);
    EXPECT_EQ(paramsOf(op).model, 14);
    clickControl(&pane, 1090);
    typeInto(&pane, 1120, QStringLiteral("-30"));
    const COLOR_BRUSH_PARAMS p = paramsOf(op);
    EXPECT_EQ(p.amounts[2], -30);
    EXPECT_TRUE(p.enabled[2]);
    pane.command(platform::ui::ID_OK);
    settle();
    EXPECT_FALSE(pane.isVisible()) << "OK closes the tool-mode pane";
    EXPECT_EQ(paramsOf(op).amounts[2], -30);
}
