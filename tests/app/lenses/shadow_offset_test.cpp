// The shadow offset picker and the Drop Shadow Preview dialog, offscreen:
// where angle and distance put the bulb and the blob (with golden grabs), a
// blob dragged past the centre towards the bulb, a click refused while an
// edit holds a value it refuses; the dialog's bulb drag reaching the angle
// edit through the spin, 400 typed as distance, OK's range message and
// Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/controls/controls_fixture.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "app/effect_dialogs/drop_shadow_preview_dlg.h"
#include "app/lenses/shadow_offset_ctrl.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "support/ui/ui_test.h"

using app::effect_dialogs::CDropShadowPreviewDlg;
using app::lenses::CShadowOffsetCtrl;

namespace {

// These tests drive the picker with synthetic mouse events at points it reports itself (bulb,
// blob, centre), so they follow its geometry instead of fixed pixels. One fixture hosts the picker
// in a plain window and logs the angle and distance messages it sends there; the other lets each
// test build a dialog and follow a value between picker, spin and edits. In both, SetShadow sets
// the starting state before any event. Box recorders catch the range messages that refused input
// raises.
constexpr int PICKER_EDIT = 77;

// A parent window with a picker of the Lens Setup's size (65 x 65 dialog
// units) and a numeric edit, recording the picker's messages.
class ShadowPickerTest : public ::testing::Test {
protected:
    // The id must be on the line edit before Attach, which is given just the id and the window.
    // Its 0 to 250 range is what later makes "999" a refused value.
    void SetUp() override {
        CVLEdit::installStrings();
        window_ = std::make_unique<QWidget>();
        window_->resize(240, 140);
        auto* line = new QLineEdit(window_.get());
        line->setGeometry(150, 10, 50, 20);
        platform::ui::setControlId(line, PICKER_EDIT);
        edit_ = new CVLIntEdit;
        ASSERT_TRUE(edit_->Attach(PICKER_EDIT, window_.get(), 0, 250, false, false));
        picker_ = new CShadowOffsetCtrl(window_.get());
        picker_->setGeometry(10, 10, 98, 106);
        auto* table = new platform::ui::MessageTable(window_.get());
        for (int message : {CShadowOffsetCtrl::MSG_ANGLE, CShadowOffsetCtrl::MSG_DISTANCE}) {
            // The handler keeps the first message argument, the new angle or distance, and ignores
            // the second. It captures the fixture, so the window must not outlive messages_.
            table->add(message, [this, message](std::intptr_t value, std::intptr_t) {
                messages_.push_back({message, static_cast<int>(value)});
                return std::intptr_t{0};
            });
        }
        window_->show();
        brush_ = QBrush(QColor(255, 128, 0));
    }
    // Members are destroyed in reverse order, so without this reset messages_ and brush_ would go
    // before window_, while the handlers refer to the one and the picker was given the address of
    // the other. The reset also deletes the picker as the window's child.
    void TearDown() override { window_.reset(); }

    std::unique_ptr<QWidget> window_;
    CVLIntEdit* edit_ = nullptr;  // the window's
    CShadowOffsetCtrl* picker_ = nullptr;
    QBrush brush_;
    // Pairs of message id and value in order of arrival, so back() is the latest one.
    std::vector<std::pair<int, int>> messages_;
};

TEST_F(ShadowPickerTest, AngleAndDistancePlaceTheBulbAndTheBlob) {
    struct Case {
        int angle, distance;
        const char* golden;
    };
    for (const Case& c : {Case{0, 250, "shadow_offset_0_250"}, Case{90, 0, "shadow_offset_90_0"},
                          Case{-135, 125, "shadow_offset_m135_125"}}) {
        SCOPED_TRACE(c.golden);
        picker_->SetShadow(c.angle, c.distance, &brush_);
        const QPoint centre = picker_->centre(), bulb = picker_->bulb(), blob = picker_->blobCentre();
        // Point reflection of the bulb through the centre: the shadow falls opposite the light,
        // and this is where the blob sits at distance 250.
        const QPoint mirror = 2 * centre - bulb;
        EXPECT_EQ(centre, QPoint(49, 53));
        if (c.angle == 0) {
            EXPECT_EQ(bulb, QPoint(centre.x() + picker_->radiusX(), centre.y())) << "right of the centre";
            EXPECT_EQ(blob, mirror) << "the blob at the full radius to the left";
            EXPECT_LT(blob.x(), centre.x());
            // The blob shrinks as it moves out: radius 10 at distance 0, 7 at 125 and 4 at 250.
            EXPECT_EQ(picker_->blobRadius(), 4);
        } else if (c.angle == 90) {
            EXPECT_EQ(bulb.x(), centre.x());
            // Widget y grows downwards, so a positive angle subtracts from y.
            EXPECT_EQ(bulb.y(), centre.y() - picker_->radiusX()) << "above the centre";
            EXPECT_EQ(blob, centre) << "distance 0: on the sphere";
            EXPECT_EQ(picker_->blobRadius(), 10);
        } else {
            EXPECT_LT(bulb.x(), centre.x());
            EXPECT_GT(bulb.y(), centre.y()) << "lower left";
            const QPoint offset = mirror - centre;
            // Halfway between mirror and centre, in integer arithmetic. Multiplying first matters,
            // as 125 / 250 alone is 0. An offset of 29 gives 3625 / 250 = 14, leaving the blob 15
            // pixels from the centre.
            EXPECT_EQ(blob, QPoint(mirror.x() - offset.x() * 125 / 250, mirror.y() - offset.y() * 125 / 250));
            EXPECT_EQ(picker_->blobRadius(), 7);
        }
        EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(picker_), c.golden, 0));
    }
}

TEST_F(ShadowPickerTest, TheBlobDraggedPastTheCentreTowardsTheBulbGivesZero) {
    picker_->SetShadow(0, 250, &brush_);
    const QPoint blob = picker_->blobCentre();
    QTest::mousePress(picker_, Qt::LeftButton, Qt::NoModifier, blob);
    const int half = picker_->radiusX() / 2;
    QTest::mouseMove(picker_, picker_->centre() - QPoint(half, 0));
    ASSERT_FALSE(messages_.empty());
    // The division truncates, so an odd radius does not give 125: with a radius of 41, half is 20
    // and the distance 5000 / 41 = 121.
    EXPECT_EQ(messages_.back(), std::make_pair(CShadowOffsetCtrl::MSG_DISTANCE, half * 250 / picker_->radiusX()));
    // At angle 0 the bulb is on the right, so ten pixels right of the centre is the bulb's side.
    // The distance is held at 0 there instead of going negative or growing again.
    QTest::mouseMove(picker_, picker_->centre() + QPoint(10, 0));
    EXPECT_EQ(messages_.back(), std::make_pair(CShadowOffsetCtrl::MSG_DISTANCE, 0));
    EXPECT_EQ(picker_->distance(), 0);
    EXPECT_EQ(picker_->blobCentre(), picker_->centre());
    QTest::mouseRelease(picker_, Qt::LeftButton, Qt::NoModifier, picker_->centre() + QPoint(10, 0));
    // The bulb dragged straight up turns the angle to 90.
    messages_.clear();
    QTest::mousePress(picker_, Qt::LeftButton, Qt::NoModifier, picker_->bulb());
    QTest::mouseMove(picker_, picker_->centre() - QPoint(0, 30));
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), std::make_pair(CShadowOffsetCtrl::MSG_ANGLE, 90));
    EXPECT_EQ(picker_->angle(), 90);
    QTest::mouseRelease(picker_, Qt::LeftButton, Qt::NoModifier, picker_->centre() - QPoint(0, 30));
}

TEST_F(ShadowPickerTest, AClickWhileAnEditRefusesItsTextDoesNothing) {
    picker_->SetShadow(0, 250, &brush_);
    // The application reports a focus widget just for its active window, so the window is
    // activated before the edit takes focus; the assertion below stops the test if that failed.
    QApplication::setActiveWindow(window_.get());
    edit_->setFocus();
    edit_->setText("999");
    ASSERT_EQ(QApplication::focusWidget(), edit_);
    // Set up before the press, since the press is what makes the focused edit check its text.
    controlstest::BoxRecorder boxes(window_.get());
    QTest::mousePress(picker_, Qt::LeftButton, Qt::NoModifier, picker_->bulb());
    QTest::mouseMove(picker_, picker_->centre() - QPoint(0, 30));
    QTest::mouseRelease(picker_, Qt::LeftButton, Qt::NoModifier, picker_->centre() - QPoint(0, 30));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(picker_->angle(), 0);
    // One box for the whole gesture: the refused press starts no drag, so the move and release
    // neither turn the bulb nor raise the message again.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].id, CVLEdit::STR_RANGE);
}

class DropShadowPreviewTest : public ::testing::Test {
protected:
    void SetUp() override { CVLEdit::installStrings(); }
    // Sends real key events, so the edit reacts after each character as it would to a person.
    // Selecting everything first makes the first key replace the old text.
    static void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    QBrush brush_{QColor(0, 0, 0)};
};

TEST_F(DropShadowPreviewTest, DraggingTheBulbWritesTheAngleThroughTheSpin) {
    CDropShadowPreviewDlg dialog;
    // Set before the dialog is shown; the edits then take their first texts, 45 and 100, from the
    // picker.
    dialog.picker().SetShadow(45, 100, &brush_);
    dialog.showModeless();
    EXPECT_EQ(dialog.angleEdit()->text().toStdString(), "45");
    EXPECT_EQ(dialog.distanceEdit()->text().toStdString(), "100");
    CShadowOffsetCtrl& picker = dialog.picker();
    EXPECT_EQ(platform::ui::controlId(&picker), CDropShadowPreviewDlg::ID_PICKER);
    QTest::mousePress(&picker, Qt::LeftButton, Qt::NoModifier, picker.bulb());
    // Equal steps left and down: with y pointing down this is the lower left diagonal, an angle of
    // -135.
    const QPoint left_below = picker.centre() + QPoint(-40, 40);
    QTest::mouseMove(&picker, left_below);
    QTest::mouseRelease(&picker, Qt::LeftButton, Qt::NoModifier, left_below);
    EXPECT_EQ(dialog.angleSpin()->GetPos(), -135);
    EXPECT_EQ(dialog.angleEdit()->text().toStdString(), "-135");
    EXPECT_EQ(dialog.angle(), -135);
    EXPECT_EQ(picker.angle(), -135) << "the edit turned the picker to the same angle";
    // The angle goes out to the edit and comes back to the picker. Setting the same angle once
    // more must leave the bulb in place, or it would jump during a drag.
    const QPoint bulb = picker.bulb();
    picker.SetAngle(-135);
    EXPECT_EQ(picker.bulb(), bulb) << "no jump";
    dialog.endDialog(2);
}

TEST_F(DropShadowPreviewTest, FourHundredTypedMovesThePickerTo250AndOkShowsTheRange) {
    CDropShadowPreviewDlg dialog;
    dialog.picker().SetShadow(0, 10, &brush_);
    dialog.showModeless();
    typeInto(dialog.distanceEdit(), "400");
    // The picker is held to the top of the range while the edit still has 400, which is what the
    // first OK finds out of range.
    EXPECT_EQ(dialog.picker().distance(), 250);
    EXPECT_EQ(dialog.distance(), 250u);
    // Made after the typing, so the count below covers the OK commands alone.
    controlstest::BoxRecorder boxes(&dialog);
    dialog.command(platform::ui::ID_OK);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].id, CVLEdit::STR_RANGE);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.distanceEdit()->text().toStdString(), "250");
    // The first OK replaced 400 with 250, so the second finds a value in range and closes the
    // dialog.
    dialog.command(platform::ui::ID_OK);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.picker().distance(), 250);
}

}  // namespace
