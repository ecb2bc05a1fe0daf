// A recorded dodge stroke (and a burn stroke, dragged with Alt) edited again
// in the Dodge & Burn Brush Options pane, as a person does it in the
// running program: a lens drawn, the Dodge/Burn brush picked on the Tools
// palette and dragged across it, the picture saved; the stroke's row
// double-clicked in the Operation List opens the pane. A dodge opens with
// "&Burn" disabled, a burn with "Dod&ge"; 40, 20, 20 shows "Highlight",
// 40, 20, 21 "Custom    "; "Shadow" gives 20, 20, 40; "&Default" shows 80,
// 180 and "Highlight"; 300 typed as the upper bound moves its thumb to 255
// and OK reports the range; a dodge amount 40 is stored 140, a burn 60;
// Cancel after changes leaves the file byte-identical; OK unchanged at
// opacity 50 % and spacing 25 % performs nothing; the edited stroke equals,
// byte for byte, the same zones set directly and performed again; the
// band at thumbs 80 and 180 matches its golden grab; a tip picked in Brush
// Change is the stroke's after OK.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QTabBar>
#include <QTest>

#include "app/controls/sliders.h"
#include "app/dialogs/shade_range_slider.h"
#include "app/controls/bitmap_buttons.h"
#include "app/dialogs/toolpanes/brush_change_dlg.h"
#include "app/dialogs/toolpanes/dodge_burn_options_dlg.h"
#include "engine/effects/tonal/brighten_ops.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/tool_settings.h"
#include "support/golden_image.h"
#include "support/ui/tool_pane_walk.h"

namespace {

using app::dialogs::toolpanes::CBrushChangeDlg;
using app::dialogs::toolpanes::CDodgeBurnOptionsDlg;
using app::lenses::CLensEditor;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

// One tool code serves both strokes. The Alt key held through the drag is what makes stroke()
// record kind 7 instead of kind 6.
constexpr int DBP_TOOL = 142;
const QString DBP_CAPTION = QStringLiteral("Dodge & Burn Brush Options");

// Drops one leading U+00A5 character, if there is one, so that the tests can compare plain labels.
// Trailing spaces are kept, hence "Custom    " in the comparisons. A missing combo box gives an
// empty string, which fails the comparison instead of crashing the test.
QString dbpPresetText(CDodgeBurnOptionsDlg* pane) {
    auto* combo = pane->controlAs<QComboBox>(CDodgeBurnOptionsDlg::ID_PRESET);
    QString text = combo ? combo->currentText() : QString();
    // The emptiness test has to come first, because front() may not be called on an empty QString.
    if (!text.isEmpty() && text.front() == QChar(0x00A5)) text.remove(0, 1);
    return text;
}

// Returns the levels as the operation stores them, offset from 100, and not as the amounts shown
// in the pane: a dodge amount 40 reads 140 here, a burn amount 40 reads 60. A null or unrelated
// operation fails both casts and leaves z as declared, so pass a recorded dodge or burn.
BRIGHTEN_ZONES dbpStoredZones(BRED_OP* op) {
    BRIGHTEN_ZONES z;
    if (auto* dodge = dynamic_cast<BRIGHTEN_OP*>(op)) dodge->viewBrightenEffect()->viewZones(&z);
    if (auto* burn = dynamic_cast<DARKEN_OP*>(op)) burn->viewBrightenEffect()->viewZones(&z);
    return z;
}

// Each test records one stroke with stroke() and then reopens it through edit(), once or several
// times. Both rely on onlyOpOfTheLens(), so a second stroke in the same lens would break the
// fixture's assumption.
class DodgeBurnPaneWalkTest : public uitest::ToolPaneWalkTest {
protected:
    // A fatal assertion inside a helper returns from that helper alone. The wrapper makes the
    // caller stop too, so a test does not go on with a walk that never started.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startPaneWalk("dodge_burn_pane_picture.png")); }
    void stroke(bool burn) {
        ASSERT_NO_FATAL_FAILURE(pickTool(DBP_TOOL));
        // The same modifiers go with the press, every move and the release, so Alt never appears
        // to be let go in the middle of a burn stroke.
        const Qt::KeyboardModifiers keys = burn ? Qt::AltModifier : Qt::NoModifier;
        QWidget* port = activeView()->viewport();
        // Both ends of the stroke are offsets from the point where the view places (0, 0), so the
        // drag follows the view's scroll position instead of fixed widget coordinates.
        const QPoint corner = activeView()->ScrolledToClient(QPoint(0, 0));
        const QPoint from = corner + QPoint(20, 25), to = corner + QPoint(100, 55);
        QTest::mouseMove(port, from);
        QTest::mousePress(port, Qt::LeftButton, keys, from);
        settle();
        for (int i = 1; i <= 10; ++i) {
            // The drag covers (80, 30) in ten steps of (8, 3): i = 1 gives corner + (28, 28), and
            // i = 10 lands exactly on the end point. Multiplying before dividing keeps each step
            // on whole pixels.
            const QPoint p = from + (to - from) * i / 10;
            // QTest::mouseMove has no parameter for held buttons or keys, so the event is built by
            // hand. The button that caused the event is NoButton, as Qt does for moves, while the
            // left button is given as held down.
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(port->mapToGlobal(p)), Qt::NoButton,
                             Qt::LeftButton, keys);
            QApplication::sendEvent(port, &move);
            settle();
        }
        QTest::mouseRelease(port, Qt::LeftButton, keys, to);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        // This check must stay ahead of the next one, which uses the pointer.
        ASSERT_NE(onlyOpOfTheLens(), nullptr) << "the stroke recorded in the lens";
        ASSERT_EQ(onlyOpOfTheLens()->viewKind(), burn ? 7 : 6);
    }
    // Runs prepare on the open pane and then leaves the pane by the named button. The operation is
    // looked up at each call, so a caller cannot hand in a pointer kept from before an Undo.
    void edit(const std::function<void(CDodgeBurnOptionsDlg*)>& prepare, const QString& button) {
        editInPane<CDodgeBurnOptionsDlg>(onlyOpOfTheLens(), DBP_CAPTION, prepare, button);
    }
};

}  // namespace

// The order of the phases matters. Cancel and the unchanged OK are compared with the saved file
// first, while the stroke is still as saved. The third edit then changes the picture, and its
// pixels become the reference for the same zones set through the setters after Undo.
TEST_F(DodgeBurnPaneWalkTest, ADodgeEditedInItsPaneEqualsTheSameZonesSetDirectly) {
    ASSERT_NO_FATAL_FAILURE(stroke(false));
    auto* op = dynamic_cast<BRIGHTEN_OP*>(onlyOpOfTheLens());
    ASSERT_NE(op, nullptr);
    GEOM_INTERP* interp = nullptr;
    std::int16_t amount = 0;
    // The brush is reached through the stroke's own interpolator, so the spacing set on it below
    // is what the pane later shows as 25. The amount is not used.
    op->viewBrightness(&interp, &amount);
    auto* brush = dynamic_cast<BRUSH*>(interp);
    ASSERT_NE(brush, nullptr) << "a brush stroke";
    // Both values are set before the save, so the file used as the baseline already holds them.
    // 0.5 and 0.25 are exact in a float, so the trip to 50 and 25 percent and back cannot make a
    // small difference that looks like a change.
    op->setOpacity(0.5f);
    brush->setSpacing(0.25f);
    ASSERT_NO_FATAL_FAILURE(saveAs(work_ / "dodged"));
    const std::string before = pictureFileBytes();
    const uitest::EffectWalkRgb dodged = effectWalkPixels(activePicture());

    // Changes, then Cancel: the file byte-identical.
    ASSERT_NO_FATAL_FAILURE(edit(
        [](CDodgeBurnOptionsDlg* pane) {
            EXPECT_TRUE(isChecked(pane, CDodgeBurnOptionsDlg::ID_DODGE));
            EXPECT_FALSE(isEnabled(pane, CDodgeBurnOptionsDlg::ID_BURN)) << "a dodge disables Burn";
            EXPECT_EQ(pane->opacityPercent(), 50);
            EXPECT_EQ(pane->spacingPercent(), 25);
            // Two different fields are changed, an amount and a bound, so that Cancel has
            // something of each sort to discard.
            typeInto(pane, CDodgeBurnOptionsDlg::ID_SHADOW, QStringLiteral("70"));
            typeInto(pane, CDodgeBurnOptionsDlg::ID_LOW, QStringLiteral("10"));
        },
        QStringLiteral("Cancel")));
    // The comparison is wrapped in EXPECT_TRUE because EXPECT_EQ would print both files' bytes on
    // failure.
    EXPECT_TRUE(pictureFileBytes() == before) << "Cancel leaves the file byte-identical";

    // OK without a change at opacity 50 % and spacing 25 %: nothing.
    ASSERT_NO_FATAL_FAILURE(edit([](CDodgeBurnOptionsDlg*) {}, QStringLiteral("OK")));
    EXPECT_TRUE(pictureFileBytes() == before) << "OK without a change performs nothing";

    // "Shadow", the upper bound 300 refused on OK, then 200; highlight 40.
    uitest::SeenModal refused;
    ASSERT_NO_FATAL_FAILURE(edit(
        [this, &refused](CDodgeBurnOptionsDlg* pane) {
            auto* combo = pane->controlAs<QComboBox>(CDodgeBurnOptionsDlg::ID_PRESET);
            ASSERT_NE(combo, nullptr);
            combo->setFocus();
            // Home goes to the first preset whatever was selected before, and two Downs then reach
            // index 2, "Shadow".
            for (Qt::Key key : {Qt::Key_Home, Qt::Key_Down, Qt::Key_Down}) QTest::keyClick(combo, key);
            settle();
            EXPECT_EQ(dbpPresetText(pane), QStringLiteral("Shadow"));
            EXPECT_EQ(pane->highlight(), 20);
            EXPECT_EQ(pane->midtone(), 20);
            EXPECT_EQ(pane->shadow(), 40);
            // The expected thumb position uses whole-number division after the multiplication: a
            // track of 99 would give 3960 / 100 = 39.
            EXPECT_EQ(pane->amountSlider(CDodgeBurnOptionsDlg::ID_SHADOW)->thumbPosition(),
                      pane->amountSlider(CDodgeBurnOptionsDlg::ID_SHADOW)->trackLength() * 40 / 100)
                << "the slider moved";
            typeInto(pane, CDodgeBurnOptionsDlg::ID_HIGH, QStringLiteral("300"));
            // The thumb stops at 255 although 300 was typed. The typed value still counts for OK,
            // which is refused below.
            EXPECT_EQ(pane->zoneControl()->GetHigh(), 255) << "the thumb at the end";
            // The box has to be announced before the command, because it opens and is answered
            // while the command is still running.
            expectBox({QStringLiteral("OK")}, &refused);
            pane->command(platform::ui::ID_OK);
            settle();
            EXPECT_TRUE(pane->isVisible()) << "OK refused";
            typeInto(pane, CDodgeBurnOptionsDlg::ID_HIGH, QStringLiteral("200"));
            // The amounts are now 30, 20 and 40, which fit none of the presets, so the combo box
            // moves to "Custom".
            typeInto(pane, CDodgeBurnOptionsDlg::ID_HIGHLIGHT, QStringLiteral("30"));
            EXPECT_EQ(dbpPresetText(pane), QStringLiteral("Custom    "));
        },
        QStringLiteral("OK")));
    EXPECT_NE(refused.allText().find("255"), std::string::npos) << refused.allText();
    // Read through the pointer taken before the edit: OK changes the recorded operation itself.
    const BRIGHTEN_ZONES stored = dbpStoredZones(op);
    EXPECT_EQ(stored.shadow_level, 140) << "a dodge amount 40 is stored 140";
    // Each dodge amount is stored as 100 plus the amount: the typed 30 gives 130, and the midtone
    // 20 left by the "Shadow" preset gives 120.
    EXPECT_EQ(stored.highlight_level, 130);
    EXPECT_EQ(stored.midtone_level, 120);
    EXPECT_EQ(stored.highlight_threshold, 200);
    const uitest::EffectWalkRgb edited = effectWalkPixels(activePicture());
    // Without this check the twin at the end could match simply because the new zones had no
    // effect on the picture.
    EXPECT_NE(edited, dodged);

    // Undo, then the twin.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), dodged, "dodge-undone"));
    // Looked up again after the Undo instead of trusting the earlier pointer.
    op = dynamic_cast<BRIGHTEN_OP*>(onlyOpOfTheLens());
    ASSERT_NE(op, nullptr);
    // The setters take the pane's amounts, not the stored levels: 30 here corresponds to 130 in
    // the zones. The lower bound is not set because the accepted edit did not touch it either.
    op->setHighlightLevel(30);
    op->setMidtoneLevel(20);
    op->setShadowLevel(40);
    op->setHighlightThreshold(200);
    CLensEditor::instance().ReapplyOperation(op, effectWalkLens(activePicture()));
    ASSERT_FALSE(statusFailed()) << statusMessage();
    settle();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), edited, "dodge-twin"));
}

TEST_F(DodgeBurnPaneWalkTest, PresetsDefaultTabsAndTheBandGolden) {
    ASSERT_NO_FATAL_FAILURE(stroke(false));
    auto* op = dynamic_cast<BRIGHTEN_OP*>(onlyOpOfTheLens());
    // Set before the pane opens, so the pane has to work out the preset from the amounts 40, 20,
    // 20 instead of from a choice made in the combo box.
    op->setHighlightLevel(40);
    op->setMidtoneLevel(20);
    op->setShadowLevel(20);
    ASSERT_NO_FATAL_FAILURE(edit(
        [](CDodgeBurnOptionsDlg* pane) {
            EXPECT_EQ(pane->presetIndex(), 0);
            EXPECT_EQ(dbpPresetText(pane), QStringLiteral("Highlight"));
            // One step away from the preset's 20 is enough to leave it. Index 3 is "Custom", after
            // the three presets at 0 to 2.
            typeInto(pane, CDodgeBurnOptionsDlg::ID_SHADOW, QStringLiteral("21"));
            EXPECT_EQ(dbpPresetText(pane), QStringLiteral("Custom    "));
            EXPECT_EQ(pane->presetIndex(), 3);
            typeInto(pane, CDodgeBurnOptionsDlg::ID_LOW, QStringLiteral("30"));
            // The bar has its own units, so the expected position is converted with divisionOf()
            // instead of being compared with 30 directly.
            EXPECT_EQ(pane->zoneControl()->bar()->lowPosition(), pane->zoneControl()->bar()->divisionOf(30));
            // By now the shadow amount is 21 and the lower bound 30, so Default has to restore
            // both the amounts and the bounds for the checks below to hold.
            clickControl(pane, CDodgeBurnOptionsDlg::ID_DEFAULT);
            EXPECT_EQ(textOf(pane, CDodgeBurnOptionsDlg::ID_LOW), QStringLiteral("80"));
            EXPECT_EQ(textOf(pane, CDodgeBurnOptionsDlg::ID_HIGH), QStringLiteral("180"));
            EXPECT_EQ(dbpPresetText(pane), QStringLiteral("Highlight"));
            EXPECT_EQ(pane->zoneControl()->bar()->lowPosition(), pane->zoneControl()->bar()->divisionOf(80));
            EXPECT_EQ(pane->zoneControl()->bar()->highPosition(), pane->zoneControl()->bar()->divisionOf(180));
            // The tabs.
            ASSERT_NE(pane->tabs(), nullptr);
            EXPECT_EQ(pane->tabs()->tabText(1), QStringLiteral("Page2"));
            QWidget* opacity = pane->control(CDodgeBurnOptionsDlg::ID_OPACITY);
            // Taken on the first page, as the base for both shift checks.
            const int x = opacity->x();
            pane->tabs()->setCurrentIndex(1);
            EXPECT_EQ(opacity->x(), x - 232);
            // Choosing the page that is already current must not shift the controls a second time,
            // which would put them at x - 464.
            pane->tabs()->setCurrentIndex(1);
            EXPECT_EQ(opacity->x(), x - 232) << "once however often";
            pane->tabs()->setCurrentIndex(0);
            // The band at 80 and 180.
            settle();
            app::dialogs::CShadeBar* bar = pane->zoneControl()->bar();
            const QImage shown = bar->grab().toImage().convertToFormat(QImage::Format_RGB888);
            std::vector<std::uint8_t> actual;
            // Rows are copied one at a time because QImage pads each scan line to a multiple of
            // four bytes: a width of 101 has 303 bytes of pixels in a line of 304. The golden view
            // expects the pixels without padding.
            for (int y = 0; y < shown.height(); ++y)
                actual.insert(actual.end(), shown.constScanLine(y), shown.constScanLine(y) + 3 * shown.width());
            const std::string path = std::string(GLIMMORA_TEST_DATA) + "/dodge_burn_band_80_180.png";
            std::int32_t w = 0, h = 0;
            const std::vector<std::uint8_t> expected = golden::readPng(path, PNG_FORMAT_RGB, &w, &h);
            const GOLDEN_VIEW a = GOLDEN_VIEW::of(actual.data(), shown.width(), shown.height(), 3);
            // An empty result means that no golden could be read. The grabbed band is then written
            // to the output folder and the test fails, so a missing golden cannot pass unnoticed.
            if (expected.empty()) {
                golden::writeView(golden::outputFolder() / "dodge_burn_band_80_180-actual.png", a);
                ADD_FAILURE() << "no golden " << path;
            } else {
                EXPECT_TRUE(imagesMatch(a, GOLDEN_VIEW::of(expected.data(), w, h, 3), 0, "dodge_burn_band_80_180"));
            }
        },
        QStringLiteral("Cancel")));
}

TEST_F(DodgeBurnPaneWalkTest, ABurnDisablesDodgeAndStoresOneHundredLessTheAmount) {
    ASSERT_NO_FATAL_FAILURE(stroke(true));
    ASSERT_NO_FATAL_FAILURE(edit(
        [](CDodgeBurnOptionsDlg* pane) {
            EXPECT_TRUE(isChecked(pane, CDodgeBurnOptionsDlg::ID_BURN));
            EXPECT_FALSE(isEnabled(pane, CDodgeBurnOptionsDlg::ID_DODGE)) << "a burn disables Dodge";
            typeInto(pane, CDodgeBurnOptionsDlg::ID_MIDTONE, QStringLiteral("40"));
        },
        QStringLiteral("OK")));
    // A burn is stored the other way round from a dodge, as 100 minus the amount.
    EXPECT_EQ(dbpStoredZones(onlyOpOfTheLens()).midtone_level, 60) << "a burn amount 40 is stored 60";

    // A tip picked in Brush Change from the brush button: the stroke's
    // brush after OK, and the stroke performed again with it.
    const uitest::EffectWalkRgb burnt = effectWalkPixels(activePicture());
    // The pixels in burnt were taken after the midtone edit, so a difference at the end comes from
    // the new tip and not from the zones.
    ASSERT_NO_FATAL_FAILURE(edit(
        [this](CDodgeBurnOptionsDlg* pane) {
            // Registered before the click, because the dialog runs inside clickControl() and has
            // to be answered there.
            expectModal("the Brush Change dialog", [](QWidget* modal) {
                auto* dialog = dynamic_cast<CBrushChangeDlg*>(modal);
                ASSERT_NE(dialog, nullptr);
                dialog->picker()->SetCurSel(9);
                dialog->OnSize();
                dialog->command(platform::ui::ID_OK);
            });
            clickControl(pane, CDodgeBurnOptionsDlg::ID_BRUSH);
            // Checked once the dialog has closed but before the pane's own OK: the choice is held
            // in the pane until then.
            EXPECT_TRUE(pane->m_bBrushChosen);
            EXPECT_EQ(pane->m_nChosenSlot, 9);
        },
        QStringLiteral("OK")));
    // Fetched again after the edit, so that the brush examined is the one now recorded in the
    // lens.
    auto* burn = dynamic_cast<DARKEN_OP*>(onlyOpOfTheLens());
    ASSERT_NE(burn, nullptr);
    GEOM_INTERP* interp = nullptr;
    std::int16_t amount = 0;
    burn->viewDarkness(&interp, &amount);
    auto* tip = dynamic_cast<BRUSH*>(interp);
    ASSERT_NE(tip, nullptr);
    std::uint8_t slot = 0, family = 0, row = 0;
    // The lookup fails for a brush that is not in the table. The family and row are filled in as
    // well, but the slot is what was picked.
    ASSERT_TRUE(theToolSettings().viewBrushBox()->findBrush(tip, &slot, &family, &row)) << "a table tip";
    EXPECT_EQ(slot, 9) << "the size picked";
    EXPECT_NE(effectWalkPixels(activePicture()), burnt) << "performed again with the wider tip";
}
