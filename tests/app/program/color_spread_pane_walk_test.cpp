// The Color Spread tool's option pane, opened directly in the running
// program (no command opens it): its second type button stores 703 and
// shows "Elliptical" under the tooltip "Circler"; a start colour picked in
// the Colors dialog sets the end colour from the same dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include "app/controls/color_swatches.h"
#include "app/dialogs/colors_dlg.h"
#include "app/dialogs/toolpanes/color_spread_options_dlg.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/color_spread_op.h"
#include "engine/pixels/color/color.h"
#include "support/ui/effect_walk.h"

namespace {

using app::dialogs::toolpanes::CColorSpreadOptionsDlg;

class ColorSpreadPaneWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("color_spread_pane_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    }
    static COLOR_SPREAD_OP* spread() {
        return dynamic_cast<COLOR_SPREAD_OP*>(theSession->viewToolManager()->viewToolOp(TOOL_OP::COLOR_SPREAD));
    }
};

}  // namespace

TEST_F(ColorSpreadPaneWalkTest, TheTypeButtonsAndTheStartSwatchWriteTheOperationAtOnce) {
    ASSERT_NE(spread(), nullptr);
    CColorSpreadOptionsDlg pane(nullptr);
    pane.CreatePane(nullptr, nullptr);
    settle();
    auto* circler = pane.controlAs<QAbstractButton>(CColorSpreadOptionsDlg::ID_TYPE[1]);
    ASSERT_NE(circler, nullptr);
    EXPECT_EQ(circler->toolTip(), QStringLiteral("Circler"));
    QTest::mouseClick(circler, Qt::LeftButton, Qt::NoModifier, QPoint(4, circler->height() / 2));
    settle();
    EXPECT_EQ(spread()->viewType(), 703);
    EXPECT_EQ(pane.controlAs<QLabel>(CColorSpreadOptionsDlg::ID_LABEL)->text(), QStringLiteral("Elliptical"));
    EXPECT_EQ(pane.controlAs<QAbstractButton>(CColorSpreadOptionsDlg::ID_TYPE[2])->toolTip(),
              QStringLiteral("Rectanguler"));

    // The Colors dialog: red as the first colour, blue as the second.
    expectModal("the Colors dialog", [](QWidget* modal) {
        auto* dialog = dynamic_cast<CColorsDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        RGB_COLOR red, blue;
        red.setRGB(1.0f, 0.0f, 0.0f);
        blue.setRGB(0.0f, 0.0f, 1.0f);
        dialog->SetColors(&red, &blue, true);
        QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    CColorSwatch* start = pane.startSwatch();
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    settle();
    ASSERT_TRUE(modalsAsExpected());
    COLOR* first = nullptr;
    COLOR* second = nullptr;
    spread()->viewColors(&first, &second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->viewRGBValue(), 0x0000FFu) << "red starts";
    EXPECT_EQ(second->viewRGBValue(), 0xFF0000u) << "blue ends, from the same dialog";
    EXPECT_EQ(pane.endSwatch()->shownColor(), 0xFF0000u);
    pane.cancel();
}
