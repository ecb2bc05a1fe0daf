// The Color Spread and Erase dialogs: the type each stored code opens on and
// the controls it enables, a type chosen again told nothing; the Erase
// modes with and without a selected lens, Cancel leaving the flags and
// ending the partial replay it started, Apply handing the mode over once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/angle_dial.h"
#include "app/document/picture_doc.h"
#include "app/effect_dialogs/spread_erase_dlgs.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/paint/color_spread_op.h"
#include "engine/paint/erase_op.h"
#include "platform/ui/control_ids.h"
#include "support/ui/picture_file_view_test.h"

using namespace app::effect_dialogs;

namespace {

// The dialogs are shown modelessly on operations that belong to the test, which can then press
// controls and read both sides between steps. SetUp puts one lens into the picture, and the Erase
// tests select or deselect it before opening, because the dialog's modes depend on the selection.
// Each operation is declared before its dialog and so outlives it.
class SpreadEraseDlgsTest : public PictureFileViewTest {
protected:
    SpreadEraseDlgsTest() : PictureFileViewTest("erase.vtl", 31) { fail_on_messages_ = true; }
    void SetUp() override {
        PictureFileViewTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is tested here
        // before picture_ is used.
        if (HasFatalFailure()) return;
        picture_->addLens(REGION::create(RECTANGLE::create(LONG_POINT(4, 3), LONG_POINT(30, 25)), "se"), &lens_);
        ASSERT_NO_FAILURE();
    }
    void selectLens(bool on) {
        // Cleared in both cases, so the result does not depend on what was selected before.
        picture_->viewSelection()->clear(FALSE);
        if (on) picture_->viewSelection()->addLens(lens_, FALSE);
        ASSERT_NO_FAILURE();
    }
    template <class DLG>
    std::unique_ptr<DLG> open(BRED_OP* op) {
        auto dialog = std::make_unique<DLG>(op, &main_, true);
        dialog->showModeless();
        return dialog;
    }
    static void choose(platform::ui::Dialog& dialog, int id, int index) {
        auto* combo = dialog.controlAs<QComboBox>(id);
        ASSERT_NE(combo, nullptr) << id;
        combo->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt keeps for choices by the user, so it
        // is raised by hand. This also makes it possible to choose the present item again, where
        // setCurrentIndex alone would signal nothing.
        Q_EMIT combo->activated(index);
    }

    // Parent of the dialogs; as a member it outlives the local pointers that own them.
    QMainWindow main_;
    LENS* lens_ = nullptr;
};

TEST_F(SpreadEraseDlgsTest, EachStoredTypeOpensOnItsItemWithItsControls) {
    using S = CColorSpreadDlg;
    // One stored code with the item it opens on, whether angle and depth are enabled, and whether
    // the dial is shown.
    struct Case {
        int code;
        const char* item;
        bool angle, depth, dial;
    };
    // 650 has no item of its own and opens as Linear, with the same controls as 701. Elliptical is
    // the row where angle, depth and dial are all off.
    for (const Case& c : {Case{706, "Contour Fitted", false, true, false}, Case{701, "Linear", true, false, true},
                          Case{650, "Linear", true, false, true}, Case{705, "Square", true, false, true},
                          Case{703, "Elliptical", false, false, false}}) {
        SCOPED_TRACE(c.code);
        COLOR_SPREAD_OP op;
        // A code the operation refuses to be set is stored as read from a file.
        op.setBodyInt32(COLOR_SPREAD_OP::TYPE_OFFSET, c.code);
        auto dialog = open<S>(&op);
        EXPECT_EQ(dialog->controlAs<QComboBox>(S::ID_TYPE)->currentText().toStdString(), c.item);
        EXPECT_EQ(dialog->control(S::ID_ANGLE)->isEnabled(), c.angle);
        EXPECT_EQ(dialog->control(S::ID_DEPTH)->isEnabled(), c.depth);
        ASSERT_NE(dialog->dial(), nullptr);
        // The dial is hidden, not just disabled. isVisible is true only inside a shown window, so
        // this has to be read before the dialog is cancelled.
        EXPECT_EQ(dialog->dial()->widget()->isVisible(), c.dial);
        dialog->command(platform::ui::ID_CANCEL);
    }
    // The same type again tells the operation nothing; another one once.
    COLOR_SPREAD_OP op;
    op.setType(702);
    auto dialog = open<S>(&op);
    // Item 1 is already the one for 702, so the choice changes nothing; item 5 below stands for
    // 706.
    choose(*dialog, S::ID_TYPE, 1);
    EXPECT_EQ(dialog->typeChangesTold(), 0);
    choose(*dialog, S::ID_TYPE, 5);
    EXPECT_EQ(dialog->typeChangesTold(), 1);
    EXPECT_EQ(op.viewType(), 706);
    // Measured against the type just chosen, not the one the dialog opened with, so the count
    // stays at 1.
    choose(*dialog, S::ID_TYPE, 5);
    EXPECT_EQ(dialog->typeChangesTold(), 1);
    dialog->command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
}

TEST_F(SpreadEraseDlgsTest, WithoutALensTheInsideModeIsDisabledAndNotOpened) {
    selectLens(false);
    ERASE_OP op;
    // With a lens selected this flag would ask for the inside mode; without one the dialog must
    // fall back to mode 0.
    op.setEraseToOriginal(1);
    auto dialog = open<CEraseDlg>(&op);
    EXPECT_FALSE(dialog->lensSelected());
    EXPECT_EQ(dialog->mode(), 0);
    EXPECT_FALSE(dialog->control(CEraseDlg::ID_INSIDE)->isEnabled());
    EXPECT_FALSE(dialog->control(CEraseDlg::ID_INSIDE_BUTTON)->isEnabled());
    EXPECT_TRUE(dialog->controlAs<QAbstractButton>(CEraseDlg::ID_ORIGINAL)->isChecked());
    EXPECT_FALSE(dialog->replaying());
    dialog->command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
}

TEST_F(SpreadEraseDlgsTest, CancelLeavesTheFlagsAndEndsTheReplayApplyHandsTheModeOverOnce) {
    selectLens(true);
    {
        ERASE_OP op;
        auto dialog = open<CEraseDlg>(&op);
        ASSERT_TRUE(dialog->lensSelected());
        EXPECT_EQ(dialog->mode(), 0);
        // The button both chooses the inside mode and starts the replay, so one click covers both
        // effects.
        dialog->controlAs<QAbstractButton>(CEraseDlg::ID_INSIDE_BUTTON)->click();
        EXPECT_EQ(dialog->mode(), 1);
        EXPECT_TRUE(dialog->pending());
        EXPECT_TRUE(dialog->replaying()) << "the lens button starts the partial replay";
        EXPECT_EQ(op.viewEraseToOriginal(), 0) << "nothing handed over before Apply or OK";
        dialog->command(platform::ui::ID_CANCEL);
        // Cancel only hides the dialog; the pointer still owns it, so its state can be read
        // afterwards.
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(dialog->replaying()) << "Cancel ends the replay the dialog started";
        EXPECT_EQ(op.viewEraseToOriginal(), 0);
        EXPECT_EQ(op.viewEraseToBackground(), 0);
        EXPECT_EQ(dialog->handOvers(), 0);
    }
    // A fresh operation and dialog, so the count of hand-overs starts again from 0.
    ERASE_OP op;
    auto dialog = open<CEraseDlg>(&op);
    dialog->controlAs<QAbstractButton>(CEraseDlg::ID_INSIDE)->click();
    dialog->command(CEffectDlg::ID_APPLY);
    EXPECT_EQ(dialog->handOvers(), 1);
    EXPECT_EQ(op.viewEraseToOriginal(), 1);
    EXPECT_EQ(op.viewRestoreMode(), 4);
    EXPECT_FALSE(dialog->pending());
    // Nothing is pending after the first Apply, so this one and the OK below leave the count at 1.
    dialog->command(CEffectDlg::ID_APPLY);
    EXPECT_EQ(dialog->handOvers(), 1) << "handed over once";
    dialog->command(platform::ui::ID_OK);
    EXPECT_EQ(dialog->handOvers(), 1);
    EXPECT_FALSE(dialog->replaying()) << "OK ends the replay";
    EXPECT_NO_FAILURE();
}

}  // namespace
