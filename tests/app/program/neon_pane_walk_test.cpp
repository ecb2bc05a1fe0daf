// A recorded neon stroke edited again in the Neon Brush Options pane, as a
// person does it in the running program: a lens drawn, the Neon brush
// picked on the Tools palette and dragged across it, the picture saved;
// the stroke's row double-clicked in the Operation List opens the pane. A
// tube colour picked takes the glow colour from the same Colors dialog and
// shows it on the glow swatch; Cancel after colours, a glow brush and a
// number leaves the file byte-identical and the operation's colours and
// brush choices as they opened; OK without a change performs nothing; a
// glow brush change alone performs the stroke again; 150 typed is refused
// on OK (message 4023); opacity 0.999 opens as 99; colours and opacity 60
// changed, OK: the picture equals, byte for byte, the same values set
// directly and performed again through the lens editor (after the opening
// values set the same way gave the stroke as drawn again).
#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "app/controls/color_swatches.h"
#include "app/dialogs/colors_dlg.h"
#include "app/dialogs/toolpanes/brush_change_dlg.h"
#include "app/dialogs/toolpanes/neon_brush_options_dlg.h"
#include "app/controls/bitmap_buttons.h"
#include "engine/paint/neon_brush_op.h"
#include "engine/pixels/color/color.h"
#include "support/ui/tool_pane_walk.h"

namespace {

using app::dialogs::toolpanes::CBrushChangeDlg;
using app::dialogs::toolpanes::CNeonBrushOptionsDlg;
using app::lenses::CLensEditor;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

constexpr int NPW_TOOL = 157;
const QString NPW_CAPTION = QStringLiteral("Neon Brush Options");

struct NpwParams {
    float opacity = 0, spacing = 0;
    std::uint8_t indices[6] = {};
    std::uint32_t glow = 0, tube = 0;
};

NpwParams npwParamsOf(NEON_BRUSH_OP* op) {
    NpwParams p;
    COLOR* glow = nullptr;
    COLOR* tube = nullptr;
    op->viewNeonParams(&p.opacity, &p.spacing, p.indices, &glow, &tube);
    p.glow = glow ? glow->viewRGBValue() : 0;
    p.tube = tube ? tube->viewRGBValue() : 0;
    return p;
}

bool npwSameIndices(const NpwParams& a, const NpwParams& b) { return std::equal(a.indices, a.indices + 6, b.indices); }

class NeonPaneWalkTest : public uitest::ToolPaneWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startPaneWalk("neon_pane_picture.png"));
        ASSERT_NO_FATAL_FAILURE(pickToolByKey(Qt::Key_N, NPW_TOOL));
        dragOnView(activeView(), QPoint(20, 25), QPoint(100, 55), 10);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_NE(neon(), nullptr) << "the stroke recorded in the lens as a neon stroke";
    }
    NEON_BRUSH_OP* neon() { return dynamic_cast<NEON_BRUSH_OP*>(onlyOpOfTheLens()); }
    void edit(const std::function<void(CNeonBrushOptionsDlg*)>& prepare, const QString& button) {
        editInPane<CNeonBrushOptionsDlg>(neon(), NPW_CAPTION, prepare, button);
    }
    // The tube swatch clicked; the Colors dialog answers red and green.
    void pickRedAndGreen(CNeonBrushOptionsDlg* pane) {
        expectModal("the Colors dialog of the tube swatch", [](QWidget* modal) {
            auto* colors = dynamic_cast<CColorsDlg*>(modal);
            ASSERT_NE(colors, nullptr);
            RGB_COLOR red, green;
            red.setRGB(1.0f, 0.0f, 0.0f);
            green.setRGB(0.0f, 1.0f, 0.0f);
            colors->foregroundResult()->setColor(&red);
            colors->backgroundResult()->setColor(&green);
            colors->command(platform::ui::ID_OK);
        });
        QTest::mouseClick(pane->tubeSwatch(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        settle();
    }
    // The glow brush button clicked; the Brush Change dialog picks size 3.
    void pickGlowSize(CNeonBrushOptionsDlg* pane, int size) {
        expectModal("the Brush Change dialog of the glow", [size](QWidget* modal) {
            auto* dialog = dynamic_cast<CBrushChangeDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->picker()->SetCurSel(size);
            dialog->OnSize();
            dialog->command(platform::ui::ID_OK);
        });
        clickControl(pane, CNeonBrushOptionsDlg::ID_GLOW_BRUSH);
    }
};

}  // namespace

TEST_F(NeonPaneWalkTest, ANeonStrokeEditedInItsPaneEqualsTheSameValuesSetDirectly) {
    ASSERT_NO_FATAL_FAILURE(saveAs(work_ / "neon"));
    const std::string before = pictureFileBytes();
    const uitest::EffectWalkRgb stroked = effectWalkPixels(activePicture());
    const NpwParams opened = npwParamsOf(neon());
    COLOR* tube_open = nullptr;
    COLOR* glow_open = nullptr;
    neon()->viewTubeColor()->duplicate(&tube_open);
    neon()->viewGlowColor()->duplicate(&glow_open);
    std::unique_ptr<COLOR> opened_tube(tube_open), opened_glow(glow_open);
    ASSERT_NE(opened.indices[0], 3) << "the glow's size is not the one picked below";

    // Colours, a glow brush and a number, then Cancel.
    ASSERT_NO_FATAL_FAILURE(edit(
        [this, &opened](CNeonBrushOptionsDlg* pane) {
            EXPECT_EQ(pane->opacityPercent(), 25);
            pickRedAndGreen(pane);
            EXPECT_EQ(npwParamsOf(neon()).tube, 0x0000FFu) << "the tube colour written at once";
            EXPECT_EQ(npwParamsOf(neon()).glow, 0x00FF00u) << "the glow colour from the same dialog";
            EXPECT_EQ(pane->glowSwatch()->shownColor(), 0x00FF00u) << "shown on the glow swatch";
            pickGlowSize(pane, 3);
            EXPECT_EQ(npwParamsOf(neon()).indices[0], 3) << "the glow brush written at once";
            EXPECT_NE(npwParamsOf(neon()).indices[0], opened.indices[0]);
            typeInto(pane, CNeonBrushOptionsDlg::ID_OPACITY, QStringLiteral("70"));
        },
        QStringLiteral("Cancel")));
    EXPECT_TRUE(pictureFileBytes() == before) << "Cancel leaves the file byte-identical";
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), stroked, "neon-cancelled"));
    const NpwParams cancelled = npwParamsOf(neon());
    EXPECT_TRUE(npwSameIndices(cancelled, opened)) << "the opening brushes back";
    EXPECT_EQ(cancelled.tube, opened.tube);
    EXPECT_EQ(cancelled.glow, opened.glow);

    // OK without a change.
    ASSERT_NO_FATAL_FAILURE(edit([](CNeonBrushOptionsDlg*) {}, QStringLiteral("OK")));
    EXPECT_TRUE(pictureFileBytes() == before) << "OK without a change performs nothing";

    // Colours and opacity 60, OK.
    ASSERT_NO_FATAL_FAILURE(edit(
        [this](CNeonBrushOptionsDlg* pane) {
            pickRedAndGreen(pane);
            typeInto(pane, CNeonBrushOptionsDlg::ID_OPACITY, QStringLiteral("60"));
        },
        QStringLiteral("OK")));
    const uitest::EffectWalkRgb edited = effectWalkPixels(activePicture());
    EXPECT_NE(edited, stroked);
    const NpwParams now = npwParamsOf(neon());
    EXPECT_FLOAT_EQ(now.opacity, 0.6f);
    EXPECT_EQ(now.tube, 0x0000FFu);
    // The colours as the pane wrote them, for the twin.
    COLOR* tube_written = nullptr;
    COLOR* glow_written = nullptr;
    neon()->viewTubeColor()->duplicate(&tube_written);
    neon()->viewGlowColor()->duplicate(&glow_written);
    std::unique_ptr<COLOR> tube_kept(tube_written), glow_kept(glow_written);

    // The twin: the opening values set directly and performed again give
    // the stroke as drawn; the pane's values set the same way give what the
    // pane gave.
    NEON_BRUSH_OP* op = neon();
    ASSERT_NE(op, nullptr);
    op->setNeonColor(opened_tube.get(), TRUE);
    op->setNeonColor(opened_glow.get(), FALSE);
    op->setOpacityAndSpacing(opened.opacity, 100 - static_cast<long>(opened.spacing * 100.0f));
    CLensEditor::instance().ReapplyOperation(op, effectWalkLens(activePicture()));
    ASSERT_FALSE(statusFailed()) << statusMessage();
    settle();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), stroked, "neon-opening-again"));
    op->setNeonColor(tube_kept.get(), TRUE);
    op->setNeonColor(glow_kept.get(), FALSE);
    op->setOpacityAndSpacing(60 * 0.01f, 100 - static_cast<long>(opened.spacing * 100.0f));
    CLensEditor::instance().ReapplyOperation(op, effectWalkLens(activePicture()));
    ASSERT_FALSE(statusFailed()) << statusMessage();
    settle();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), edited, "neon-twin"));
}

TEST_F(NeonPaneWalkTest, AGlowBrushAloneReappliesAndNumbersAreChecked) {
    neon()->setOpacity(0.999f);
    ASSERT_NO_FATAL_FAILURE(saveAs(work_ / "neon_glow"));
    const std::string before = pictureFileBytes();
    uitest::SeenModal refused;
    ASSERT_NO_FATAL_FAILURE(edit(
        [this, &refused](CNeonBrushOptionsDlg* pane) {
            EXPECT_EQ(pane->opacityPercent(), 99) << "0.999 opens as 99";
            typeInto(pane, CNeonBrushOptionsDlg::ID_SPACING, QStringLiteral("150"));
            expectBox({QStringLiteral("OK")}, &refused);
            pane->command(platform::ui::ID_OK);
            settle();
            EXPECT_TRUE(pane->isVisible()) << "OK refused";
            EXPECT_EQ(textOf(pane, CNeonBrushOptionsDlg::ID_SPACING), QStringLiteral("100"));
        },
        QStringLiteral("Cancel")));
    EXPECT_NE(refused.allText().find("100"), std::string::npos) << refused.allText();
    EXPECT_TRUE(pictureFileBytes() == before);

    const uitest::EffectWalkRgb stroked = effectWalkPixels(activePicture());
    ASSERT_NO_FATAL_FAILURE(edit([this](CNeonBrushOptionsDlg* pane) { pickGlowSize(pane, 3); }, QStringLiteral("OK")));
    EXPECT_EQ(npwParamsOf(neon()).indices[0], 3);
    EXPECT_NE(effectWalkPixels(activePicture()), stroked) << "the glow brush alone performs the stroke again";
}
