// Effects > Fill > Color Fill as a person meets it in the running program:
// a PNG picture opened through File Open, a rectangle lens drawn with the
// lens tool, the Color Fill window answered ("Hue Only" chosen, a green
// picked through the colour swatch's Colors dialog, OK): the picture equals
// the same fill performed directly (a PAINT_OP with the fields the dialog
// wrote and the same colour), byte for byte; Undo and Redo through the Edit
// menu leave the picture's file byte-identical; Save As in the native
// format, the picture opened again and a forced full replay give the same
// pixels.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "app/controls/color_controls.h"
#include "app/controls/color_swatches.h"
#include "app/dialogs/colors_dlg.h"
#include "app/effect_dialogs/color_fill_dlgs.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/session/session.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/control_ids.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CColorFillDlg;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

class ColorFillWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("color_fill_picture.png")); }

    // The fill as the dialog leaves it performed directly on the lens.
    uitest::EffectWalkRgb performedDirectly(int combine, int mask, COLOR* colour) {
        PAINT_OP op;
        op.setModeByte(0, 0);
        op.setModeByte(1, static_cast<std::uint8_t>(combine));
        op.setModeByte(2, 0);
        op.setModeByte(3, static_cast<std::uint8_t>(mask));
        op.setSource(colour);
        op.setOpacity(1.0f);
        theSession->performOnCurrentBred(&op);
        EXPECT_FALSE(statusFailed());
        uitest::EffectWalkRgb out = effectWalkPixels(activePicture());
        op.setSource(nullptr);
        UNDO_OP undo;
        theSession->performOnCurrentBred(&undo);
        EXPECT_FALSE(statusFailed());
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "direct-undone"));
        return out;
    }
};

TEST_F(ColorFillWalkTest, HueOnlyWithAPickedColourEqualsTheFillPerformedDirectly) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));
    RGB_COLOR green;
    green.setRGB(0.2f, 0.8f, 0.3f);
    const uitest::EffectWalkRgb want = performedDirectly(3, 0x09, &green);
    ASSERT_NE(want, fixture_);

    int combine = -1, mask = -1;
    expectModal("the Color Fill window", [&](QWidget* modal) {
        seen_ = uitest::seeModal(modal);
        auto* dialog = dynamic_cast<CColorFillDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* what = dialog->controlAs<QComboBox>(CColorFillDlg::ID_REPLACE_WHAT);
        ASSERT_NE(what, nullptr);
        // "Hue Only" picked from the list with the keys.
        what->setFocus();
        QTest::keyClick(what, Qt::Key_Down);
        QTest::keyClick(what, Qt::Key_Down);
        ASSERT_EQ(what->currentIndex(), CColorFillDlg::HUE_ONLY);
        Q_EMIT what->activated(what->currentIndex());
        // The swatch opens the Colors dialog (answered below).
        QWidget* swatch = platform::ui::findControl(dialog, CColorFillDlg::ID_COLOR);
        ASSERT_NE(swatch, nullptr);
        QTest::mouseClick(swatch, Qt::LeftButton, Qt::NoModifier, swatch->rect().center());
        EXPECT_EQ(colorRefOf(dialog->fillColor()), colorRefOf(&green));
        PAINT_OP* op = dialog->paintOp();
        ASSERT_NE(op, nullptr);
        combine = op->viewModeByte(1);
        mask = op->viewModeByte(3);
        QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    expectModal("the Colors dialog", [&](QWidget* modal) {
        auto* colors = dynamic_cast<CColorsDlg*>(modal);
        ASSERT_NE(colors, nullptr);
        colors->foregroundResult()->setColor(&green);
        colors->command(platform::ui::ID_OK);
    });
    ASSERT_TRUE(chooseMenu({uitest::effectsMenu(), QStringLiteral("&Fill"), QStringLiteral("&Color Fill...")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(seen_.title, "Color Fill");
    expectApplyOkCancelSeen();
    EXPECT_EQ(combine, 3);
    EXPECT_EQ(mask, 0x09);
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, "color-fill-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), want, "color-fill-shown"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the fill recorded on the lens";
    const std::string after = pictureFileBytes();
    ASSERT_FALSE(after.empty());

    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("color-fill"));
    ASSERT_NO_FATAL_FAILURE(redoTo(want, "color-fill"));
    EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";

    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "color_fill", want, "color-fill", 29));
}

}  // namespace
