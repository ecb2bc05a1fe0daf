// A recorded bucket fill edited again in the Bucket Fill Tool Options pane,
// as a person does it in the running program: a lens drawn, the Bucket
// Fill picked on the Tools palette by its key F and clicked in the lens,
// the picture saved; the fill's row double-clicked in the Operation List
// opens the pane. The engine's defaults open in RGB with 22, 22, 22, K 9
// and opacity 100; changes then Cancel leave the file byte-identical; OK
// unchanged writes nothing; the condition alone writes every value (0.09
// back as 22/255) without growing the area again; a tolerance of 60, OK:
// the picture equals, byte for byte, the same tolerance set directly with
// the area grown again and performed through the lens editor. HSB to RGB
// lowers 300 to 255; "Subtract" disables the replace group; the second tab
// brings the replace group in, once however often; a stored CMYK model
// opens "C", "M", "Y", "K" with no radio and the K row in the first
// column; 400 typed moves the slider to 255 and OK shows message 4023. A
// tool-mode pane writes each tolerance and the opacity at once.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTabBar>
#include <QTest>

#include "app/controls/sliders.h"
#include "app/dialogs/toolpanes/bucket_fill_options_dlg.h"
#include "app/palettes/effect_brush_palettes.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/bucket_op.h"
#include "engine/paint/tool_settings.h"
#include "support/ui/tool_pane_walk.h"

namespace {

using app::dialogs::toolpanes::CBucketFillOptionsDlg;
using app::lenses::CLensEditor;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

constexpr int BFP_TOOL = 136;
const QString BFP_CAPTION = QStringLiteral("Bucket Fill Tool Options");

// A combo's item chosen with the keys, as a person does (Home, then Down).
void bfpChoose(QWidget* pane, int id, int index) {
    auto* combo = qobject_cast<QComboBox*>(platform::ui::findControl(pane, id));
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
    QCoreApplication::processEvents();
    ASSERT_EQ(combo->currentIndex(), index);
}

class BucketFillPaneWalkTest : public uitest::ToolPaneWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startPaneWalk("bucket_pane_picture.png"));
        ASSERT_NO_FATAL_FAILURE(pickToolByKey(Qt::Key_F, BFP_TOOL));
        dragOnView(activeView(), QPoint(40, 30), QPoint(40, 30), 1);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_NE(bucket(), nullptr) << "the click recorded in the lens as a bucket fill";
        bucket()->setOpacity(1.0f);
    }
    BUCKET_OP* bucket() { return dynamic_cast<BUCKET_OP*>(onlyOpOfTheLens()); }
    void edit(const std::function<void(CBucketFillOptionsDlg*)>& prepare, const QString& button) {
        editInPane<CBucketFillOptionsDlg>(bucket(), BFP_CAPTION, prepare, button);
    }
};

}  // namespace

TEST_F(BucketFillPaneWalkTest, AFillEditedInItsPaneEqualsTheSameToleranceSetDirectly) {
    ASSERT_NO_FATAL_FAILURE(saveAs(work_ / "filled"));
    const std::string before = pictureFileBytes();
    const uitest::EffectWalkRgb filled = effectWalkPixels(activePicture());
    ASSERT_NE(filled, fixture_);

    // The defaults; changes, then Cancel.
    ASSERT_NO_FATAL_FAILURE(edit(
        [](CBucketFillOptionsDlg* pane) {
            EXPECT_EQ(pane->modeIndex(), 0);
            EXPECT_TRUE(isChecked(pane, CBucketFillOptionsDlg::ID_RGB));
            for (int k = 0; k < 3; ++k) EXPECT_EQ(pane->tolerance(k), 22) << k;
            EXPECT_EQ(textOf(pane, 1118), QStringLiteral("22"));
            EXPECT_EQ(pane->kTolerance(), 9);
            EXPECT_EQ(pane->opacityPercent(), 100);
            ASSERT_NE(pane->tabs(), nullptr);
            EXPECT_EQ(pane->tabs()->count(), 3);
            EXPECT_EQ(pane->tabs()->tabText(2), QStringLiteral("Page3"));
            typeInto(pane, 1119, QStringLiteral("90"));
            bfpChoose(pane, CBucketFillOptionsDlg::ID_CONDITION, 2);
        },
        QStringLiteral("Cancel")));
    EXPECT_TRUE(pictureFileBytes() == before) << "Cancel leaves the file byte-identical";
    EXPECT_FLOAT_EQ(bucket()->viewTolerance(1), 0.09f);

    // OK unchanged: nothing written, nothing performed.
    ASSERT_NO_FATAL_FAILURE(edit([](CBucketFillOptionsDlg*) {}, QStringLiteral("OK")));
    EXPECT_TRUE(pictureFileBytes() == before) << "OK unchanged writes nothing";
    EXPECT_EQ(bucket()->viewTolerance(0), 0.09f) << "not written back at its integer's precision";

    // The condition alone: every value written, 0.09 back as 22/255, the
    // area kept.
    ASSERT_NO_FATAL_FAILURE(edit(
        [](CBucketFillOptionsDlg* pane) {
            bfpChoose(pane, CBucketFillOptionsDlg::ID_CONDITION, 1);
            EXPECT_TRUE(pane->modified());
        },
        QStringLiteral("OK")));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bucket()->viewTolerance(k), 22 * (1.0f / 255.0f)) << k;
    EXPECT_EQ(bucket()->viewTolerance(3), 9 * (1.0f / 255.0f));
    EXPECT_EQ(bucket()->viewModeByte(2), 1) << "If Lighter";
    EXPECT_TRUE(bucket()->isRegionValid()) << "the area not grown again";

    // A red tolerance of 60, OK: the area grown again.
    ASSERT_NO_FATAL_FAILURE(edit([](CBucketFillOptionsDlg* pane) { typeInto(pane, 1118, QStringLiteral("60")); },
                                 QStringLiteral("OK")));
    const uitest::EffectWalkRgb edited = effectWalkPixels(activePicture());
    EXPECT_EQ(bucket()->viewTolerance(0), 60 * (1.0f / 255.0f));

    // The twin: undone, the same values set directly, the area grown again.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    BUCKET_OP* op = bucket();
    ASSERT_NE(op, nullptr);
    op->setTolerances(60 * (1.0f / 255.0f), 22 * (1.0f / 255.0f), 22 * (1.0f / 255.0f), 9 * (1.0f / 255.0f));
    op->invalidateRegion(TRUE);
    CLensEditor::instance().ReapplyOperation(op, effectWalkLens(activePicture()));
    ASSERT_FALSE(statusFailed()) << statusMessage();
    settle();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), edited, "bucket-twin"));
}

TEST_F(BucketFillPaneWalkTest, ModesCombineTabsAndChecks) {
    uitest::SeenModal refused;
    ASSERT_NO_FATAL_FAILURE(edit(
        [this, &refused](CBucketFillOptionsDlg* pane) {
            // HSB to RGB lowers 300 to 255.
            clickControl(pane, CBucketFillOptionsDlg::ID_HSB);
            EXPECT_EQ(pane->maximum(0), 360);
            EXPECT_EQ(textOf(pane, 1034), QStringLiteral("H"));
            typeInto(pane, 1118, QStringLiteral("300"));
            clickControl(pane, CBucketFillOptionsDlg::ID_RGB);
            EXPECT_EQ(pane->tolerance(0), 255);
            EXPECT_EQ(textOf(pane, 1118), QStringLiteral("255"));
            // Subtract disables the replace group.
            bfpChoose(pane, CBucketFillOptionsDlg::ID_COMBINE, 1);
            for (int id : {1124, 1130, 1131, 1132, 1133, 1134, 1135, 1140})
                EXPECT_FALSE(isEnabled(pane, id)) << id << " disabled while Subtract";
            bfpChoose(pane, CBucketFillOptionsDlg::ID_COMBINE, 0);
            EXPECT_TRUE(isEnabled(pane, 1130));
            // The second tab brings the replace group in, once.
            QWidget* what = pane->control(1124);
            QWidget* red = pane->control(1118);
            const int what_x = what->x(), red_x = red->x();
            EXPECT_GE(what_x, 464);
            pane->tabs()->setCurrentIndex(1);
            EXPECT_EQ(what->x(), what_x - 464);
            EXPECT_EQ(red->x(), red_x + 232);
            pane->tabs()->setCurrentIndex(2);
            pane->tabs()->setCurrentIndex(1);
            EXPECT_EQ(what->x(), what_x - 464) << "again moves nothing";
            pane->tabs()->setCurrentIndex(0);
            EXPECT_EQ(red->x(), red_x);
            // 400 typed: the slider at 255, the text as typed; OK refuses it.
            typeInto(pane, 1119, QStringLiteral("400"));
            EXPECT_EQ(pane->slider(1)->GetPos(), 255);
            EXPECT_EQ(textOf(pane, 1119), QStringLiteral("400"));
            expectBox({QStringLiteral("OK")}, &refused);
            pane->command(platform::ui::ID_OK);
            settle();
            EXPECT_TRUE(pane->isVisible()) << "OK refused";
            EXPECT_EQ(textOf(pane, 1119), QStringLiteral("255"));
        },
        QStringLiteral("Cancel")));
    EXPECT_NE(refused.allText().find("'0'"), std::string::npos) << refused.allText();
    EXPECT_NE(refused.allText().find("'255'"), std::string::npos) << refused.allText();

    // A stored CMYK model.
    bucket()->setColorModel(CBucketFillOptionsDlg::MODEL_CMYK);
    ASSERT_NO_FATAL_FAILURE(edit(
        [](CBucketFillOptionsDlg* pane) {
            EXPECT_FALSE(isChecked(pane, CBucketFillOptionsDlg::ID_RGB));
            EXPECT_FALSE(isChecked(pane, CBucketFillOptionsDlg::ID_HSB));
            EXPECT_EQ(textOf(pane, 1034), QStringLiteral("C"));
            EXPECT_EQ(textOf(pane, 1032), QStringLiteral("M"));
            EXPECT_EQ(textOf(pane, 1031), QStringLiteral("Y"));
            EXPECT_EQ(textOf(pane, 1033), QStringLiteral("K"));
            EXPECT_EQ(pane->tolerance(0), 9) << "100 x 0.09";
            EXPECT_LT(pane->control(1092)->x(), 232) << "the K row in the first column";
            EXPECT_LT(pane->control(1033)->x(), 232);
        },
        QStringLiteral("Cancel")));
}

// The tool-mode pane opened directly on the tool manager's bucket: each
// tolerance reaches the operation at once, the opacity the palette (or the
// tool settings without one).
TEST_F(BucketFillPaneWalkTest, AToolModePaneWritesEachChangeAtOnce) {
    auto* op = dynamic_cast<BUCKET_OP*>(theSession->viewToolManager()->viewBucketOp());
    ASSERT_NE(op, nullptr);
    CBucketFillOptionsDlg pane(0, nullptr);
    app::dialogs::toolpanes::PanePlacement place{0, 40, 40};
    pane.CreatePane(nullptr, &place);
    settle();
    ASSERT_TRUE(pane.isVisible());
    EXPECT_FALSE(pane.control(CBucketFillOptionsDlg::ID_OPACITY)->isVisible()) << "no opacity in tool mode";
    typeInto(&pane, 1119, QStringLiteral("51"));
    EXPECT_EQ(op->viewTolerance(1), 51.0f / 255.0f);
    clickControl(&pane, CBucketFillOptionsDlg::ID_HSB);
    EXPECT_EQ(op->viewColorModel(), CBucketFillOptionsDlg::MODEL_HSB);
    typeInto(&pane, 1118, QStringLiteral("180"));
    EXPECT_EQ(op->viewTolerance(0), 0.5f);
    typeInto(&pane, CBucketFillOptionsDlg::ID_OPACITY, QStringLiteral("40"));
    if (auto* palette = app::palettes::CBrushPaletteDlg::instance()) EXPECT_EQ(palette->GetOpacity(), 40);
    else EXPECT_EQ(theToolSettings().viewOpacity(), 40);
    pane.command(platform::ui::ID_CANCEL);
    settle();
    EXPECT_FALSE(pane.isVisible());
}
