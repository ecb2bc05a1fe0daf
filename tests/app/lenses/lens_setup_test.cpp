// The Lens Setup dialog offscreen: the spread type's labels and enabling, the
// spread check over every type, the shadow colour through the shadow and
// colour checks, the edge softness raising the shadow softness and OK
// refusing a smaller one, a distance clamped while typing, and the preview
// picture's dialog (Cancel keeps the values, OK brings its offset back).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <string>

#include "app/controls/color_swatches.h"
#include "app/controls/controls_fixture.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "app/dialogs/angle_dial.h"
#include "app/effect_dialogs/drop_shadow_preview_dlg.h"
#include "app/lenses/lens_setup_dlg.h"
#include "app/lenses/shadow_offset_ctrl.h"
#include "platform/ui/control_ids.h"
#include "support/ui/ui_test.h"

using app::lenses::CLensSetupDlg;

namespace {

// The fixture holds no state: its helpers are static and each test builds its own dialog, so no
// value carries over from one test to the next.
class LensSetupTest : public ::testing::Test {
protected:
    // Selecting the old text first makes the first key replace it. The keys then arrive one at a
    // time, so the dialog sees every partial value: "300" passes through 3 and 30, which setText
    // would skip.
    static void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static bool enabled(CLensSetupDlg& dialog, int id) { return dialog.control(id)->isEnabled(); }
    // Goes through the button's own click(), which does nothing on a disabled button and toggles a
    // check box. A second call on the same check box therefore undoes the first.
    static void click(CLensSetupDlg& dialog, int id) { dialog.controlAs<QAbstractButton>(id)->click(); }
};

TEST_F(LensSetupTest, TheSpreadTypeAndCheckEnableTheirFields) {
    CLensSetupDlg dialog;
    // Set before the dialog shows, so the loop starts with the spread checked. Every row below
    // expects an enabled Start field, and the first click on the check has to turn the spread off.
    dialog.m_bSpread = 1;
    dialog.showModeless();
    auto* combo = dialog.controlAs<QComboBox>(CLensSetupDlg::ID_TYPE);
    ASSERT_EQ(combo->count(), 7);
    struct Case {
        int type;
        const char* label;
        bool end, angle, depth;
    };
    // Type 0 is the one that uses Start alone, under the label "Opacity: ". Types 2 and 6 have an
    // end but no angle, and only type 6 has a depth with its unit.
    for (const Case& c : {Case{0, "Opacity: ", false, false, false}, Case{1, "Start: ", true, true, false},
                          Case{2, "Start: ", true, false, false}, Case{3, "Start: ", true, true, false},
                          Case{4, "Start: ", true, true, false}, Case{5, "Start: ", true, true, false},
                          Case{6, "Start: ", true, false, true}}) {
        SCOPED_TRACE(c.type);
        // QComboBox emits no change signal when the index set is already the current one. Going
        // through another index first, 1 for type 0 and 0 for the others, makes the second call a
        // real change in every row.
        combo->setCurrentIndex(c.type == 0 ? 1 : 0);
        combo->setCurrentIndex(c.type);
        EXPECT_EQ(dialog.controlAs<QLabel>(CLensSetupDlg::ID_START_LABEL)->text().toStdString(), c.label);
        EXPECT_TRUE(enabled(dialog, CLensSetupDlg::ID_START));
        EXPECT_EQ(enabled(dialog, CLensSetupDlg::ID_END), c.end);
        EXPECT_EQ(dialog.spin(CLensSetupDlg::ID_END)->isEnabled(), c.end);
        EXPECT_EQ(enabled(dialog, CLensSetupDlg::ID_SPREAD_ANGLE), c.angle);
        EXPECT_EQ(dialog.dial()->widget()->isEnabled(), c.angle);
        // Comparing two bools checks both directions: the face must be grey when the type has no
        // angle and must not be grey when it has one.
        EXPECT_EQ(dialog.dial()->m_face == QColor(164, 164, 164), !c.angle) << "grey while disabled";
        EXPECT_EQ(enabled(dialog, CLensSetupDlg::ID_DEPTH), c.depth);
        EXPECT_EQ(enabled(dialog, CLensSetupDlg::ID_DEPTH_UNIT), c.depth);
        // The spread unchecked disables every spread control, whatever the type.
        click(dialog, CLensSetupDlg::ID_SPREAD);
        for (int id : {CLensSetupDlg::ID_START, CLensSetupDlg::ID_END, CLensSetupDlg::ID_SPREAD_ANGLE,
                       CLensSetupDlg::ID_DEPTH, CLensSetupDlg::ID_TYPE}) {
            EXPECT_FALSE(enabled(dialog, id)) << id;
        }
        EXPECT_FALSE(dialog.dial()->widget()->isEnabled());
        EXPECT_EQ(dialog.dial()->m_outline, QColor(164, 164, 164));
        // Checks the spread again for the next row, whose fields would otherwise all be found
        // disabled.
        click(dialog, CLensSetupDlg::ID_SPREAD);
        EXPECT_TRUE(enabled(dialog, CLensSetupDlg::ID_TYPE));
    }
    dialog.endDialog(2);
}

TEST_F(LensSetupTest, TheShadowColourFollowsTheShadowAndColourChecks) {
    CLensSetupDlg dialog;
    EXPECT_EQ(dialog.m_shadowColor, QColor(255, 128, 0)) << "at construction";
    dialog.m_bShadow = 1;
    dialog.m_bColored = 1;
    dialog.showModeless();
    EXPECT_EQ(dialog.m_shadowColor, QColor(255, 128, 0));
    EXPECT_TRUE(dialog.swatch()->isEnabled());
    click(dialog, CLensSetupDlg::ID_SHADOW);
    EXPECT_EQ(dialog.m_shadowColor, QColor(0, 0, 0)) << "black while the shadow is off";
    EXPECT_FALSE(enabled(dialog, CLensSetupDlg::ID_PICKER));
    EXPECT_FALSE(enabled(dialog, CLensSetupDlg::ID_COLORED));
    click(dialog, CLensSetupDlg::ID_SHADOW);
    EXPECT_EQ(dialog.m_shadowColor, QColor(255, 128, 0)) << "the swatch's colour again";
    // The brush is checked apart from the member, since it has to follow the colour when the
    // shadow comes back.
    EXPECT_EQ(dialog.shadowBrush().color(), QColor(255, 128, 0));
    click(dialog, CLensSetupDlg::ID_COLORED);
    EXPECT_EQ(dialog.m_shadowColor, QColor(0, 0, 0)) << "black without \"&Color:\"";
    EXPECT_FALSE(dialog.swatch()->isEnabled());
    // Off and on again with the colour check still clear: turning the shadow on may bring back the
    // swatch's colour only while both checks are set, so it stays black here.
    click(dialog, CLensSetupDlg::ID_SHADOW);
    click(dialog, CLensSetupDlg::ID_SHADOW);
    EXPECT_EQ(dialog.m_shadowColor, QColor(0, 0, 0));
    dialog.endDialog(2);
}

TEST_F(LensSetupTest, EdgeSofterThanTheShadowRaisesItAndOkRefusesLess) {
    CLensSetupDlg dialog;
    dialog.m_bShadow = 1;
    dialog.m_nShadowSoftness = 10;
    dialog.showModeless();
    QLineEdit* softness = dialog.edit(CLensSetupDlg::ID_SOFTNESS);
    EXPECT_EQ(softness->text().toStdString(), "10");
    typeInto(dialog.edit(CLensSetupDlg::ID_EDGE), "40");
    EXPECT_EQ(softness->text().toStdString(), "40");
    EXPECT_EQ(dialog.m_nShadowSoftness, 40);
    // A value below the edge's 40 can be typed without being corrected at once; it is OK that
    // tests it.
    typeInto(softness, "20");
    // Made after the typing and before OK, so the single box counted below is the one OK raises.
    controlstest::BoxRecorder boxes(&dialog);
    dialog.command(platform::ui::ID_OK);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].id, CVLEdit::STR_RANGE);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.m_bAccepted, 0);
    EXPECT_EQ(softness->text().toStdString(), "40") << "the nearer bound";
    // Nothing is typed in between: the refused OK already replaced 20 with 40, which equals the
    // edge softness and so passes.
    dialog.command(platform::ui::ID_OK);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.m_bAccepted, 1);
    EXPECT_EQ(dialog.m_nEdgeSoftness, 40);
    EXPECT_EQ(dialog.m_nShadowSoftness, 40);
}

TEST_F(LensSetupTest, ADistanceOf300BecomesTheRangesEnd) {
    CLensSetupDlg dialog;
    dialog.m_bShadow = 1;
    dialog.m_nPreviewDistance = dialog.m_nDistance = 10;
    dialog.showModeless();
    typeInto(dialog.edit(CLensSetupDlg::ID_DISTANCE), "300");
    // The member and the picker hold the clamped 250 before OK is pressed. The box that OK still
    // raises concerns the text in the field, which becomes 250 only then.
    EXPECT_EQ(dialog.m_nDistance, 250);
    EXPECT_EQ(dialog.picker()->distance(), 250);
    controlstest::BoxRecorder boxes(&dialog);
    dialog.command(platform::ui::ID_OK);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(dialog.edit(CLensSetupDlg::ID_DISTANCE)->text().toStdString(), "250");
    dialog.endDialog(2);
}

TEST_F(LensSetupTest, ThePreviewPictureOpensTheOffsetDialog) {
    CLensSetupDlg dialog;
    dialog.m_bShadow = 1;
    dialog.m_nPreviewAngle = dialog.m_nShadowAngle = 135;
    dialog.m_nPreviewDistance = dialog.m_nDistance = 10;
    dialog.showModeless();
    QWidget* preview = dialog.control(CLensSetupDlg::ID_PREVIEW);
    ASSERT_NE(preview, nullptr);
    // Cancel: nothing changes.
    uitest::whenModal([](QWidget* modal) {
        auto* offsets = dynamic_cast<app::effect_dialogs::CDropShadowPreviewDlg*>(modal);
        ASSERT_NE(offsets, nullptr);
        EXPECT_EQ(offsets->windowTitle().toStdString(), "Drop Shadow Preview");
        EXPECT_EQ(offsets->angleEdit()->text().toStdString(), "135");
        EXPECT_EQ(offsets->distanceEdit()->text().toStdString(), "10");
        // Changed before Cancel, so finding 135 afterwards proves that the edit was dropped and
        // not merely that none was made.
        offsets->angleEdit()->setText("-45");
        offsets->command(platform::ui::ID_CANCEL);
    });
    // The callback must be registered before this click, because the click opens a modal dialog
    // and the callback is what closes it. The checks that follow rely on it having ended.
    QTest::mouseClick(preview, Qt::LeftButton);
    EXPECT_EQ(dialog.m_nShadowAngle, 135);
    EXPECT_EQ(dialog.m_nDistance, 10);
    EXPECT_EQ(dialog.edit(CLensSetupDlg::ID_SHADOW_ANGLE)->text().toStdString(), "135");
    // OK: the offset comes back into the spins and the picker.
    uitest::whenModal([](QWidget* modal) {
        auto* offsets = dynamic_cast<app::effect_dialogs::CDropShadowPreviewDlg*>(modal);
        ASSERT_NE(offsets, nullptr);
        offsets->angleEdit()->setText("-45");
        offsets->distanceEdit()->setText("60");
        offsets->command(platform::ui::ID_OK);
    });
    QTest::mouseClick(preview, Qt::LeftButton);
    // OK has to update the preview pair and the shadow pair alike, and the picker, which is asked
    // for its own angle and distance.
    EXPECT_EQ(dialog.m_nPreviewAngle, -45);
    EXPECT_EQ(dialog.m_nPreviewDistance, 60);
    EXPECT_EQ(dialog.m_nShadowAngle, -45);
    EXPECT_EQ(dialog.m_nDistance, 60);
    EXPECT_EQ(dialog.picker()->angle(), -45);
    EXPECT_EQ(dialog.picker()->distance(), 60);
    dialog.endDialog(2);
}

// The dialog as a person first sees it on a lens with a linear spread and a
// coloured shadow (offset 135 degrees, distance 10), grabbed whole: exact.
TEST_F(LensSetupTest, TheDialogMatchesItsGoldenGrab) {
    CLensSetupDlg dialog;
    dialog.m_bSpread = 1;
    // Type 1 enables the end and the angle but not the depth, so the grab covers both enabled and
    // disabled fields.
    dialog.m_nSpreadType = 1;
    dialog.m_nStart = 100;
    dialog.m_nEnd = 20;
    dialog.m_nSpreadAngle = 45;
    dialog.m_bShadow = 1;
    dialog.m_bColored = 1;
    dialog.m_nShadowAngle = dialog.m_nPreviewAngle = 135;
    dialog.m_nDistance = dialog.m_nPreviewDistance = 10;
    // Equal to the edge softness, the smallest shadow softness that OK accepts beside an edge of
    // 8.
    dialog.m_nShadowSoftness = 8;
    dialog.m_nEdgeSoftness = 8;
    dialog.showModeless();
    // Lets pending layout and paint events run before the grab, which is compared exactly.
    QApplication::processEvents();
    EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(&dialog), "lens_setup_5085", 0));
    dialog.endDialog(2);
}

}  // namespace
