// The Color Change dialog over a picture on file: the labels and values a
// mode opens with, the value triple kept per mode, a channel unchecked
// disabling its edit and slider and reaching the operation and the after
// preview at once; the CMYK operation that opens with no list selection;
// OK's range check.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/controls_fixture.h"
#include "app/controls/sliders.h"
#include "app/document/picture_doc.h"
#include "app/effect_dialogs/color_change_dlg.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/effects/tonal/color_change.h"
#include "engine/model/session/session.h"
#include "support/ui/picture_file_view_test.h"

using namespace app::effect_dialogs;

namespace {

// Runs the dialog modelessly over a COLOR_BRUSH_OP that each test builds itself, and compares two
// sides: what the controls show, and what paramsOf reads back from the operation. The open helper
// parents the dialog to main_; label, textOf and chooseMode reach its controls by id and channel
// index. The operation is declared before its dialog, because the dialog works on it by pointer
// until Cancel or OK and has to be destroyed first. Changes reach the operation while the dialog
// is still open, so most checks come before the closing command.
class ColorChangeDlgTest : public PictureFileViewTest {
protected:
    ColorChangeDlgTest() : PictureFileViewTest("change.vtl", 17) { fail_on_messages_ = true; }
    std::unique_ptr<CColorChangeDlg> open(COLOR_BRUSH_OP* op) {
        auto dialog = std::make_unique<CColorChangeDlg>(op, &main_, false);
        dialog->showModeless();
        return dialog;
    }
    static std::string label(CColorChangeDlg& dialog, int k) {
        return dialog.controlAs<QAbstractButton>(CColorChangeDlg::ID_ENABLED[k])->text().toStdString();
    }
    static std::string textOf(CColorChangeDlg& dialog, int k) {
        return dialog.controlAs<QLineEdit>(CColorChangeDlg::ID_VALUES[k])->text().toStdString();
    }
    // Setting a QComboBox's index from code does not emit activated, which Qt keeps for a user's
    // choice. The signal is therefore emitted by hand, so that a handler connected to it runs as
    // it would after a click.
    static void chooseMode(CColorChangeDlg& dialog, int index) {
        auto* combo = dialog.controlAs<QComboBox>(CColorChangeDlg::ID_MODE);
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    // Returns a copy, so each call is a fresh snapshot and a result taken earlier does not follow
    // later edits. The interpolation pointer is received and dropped.
    static COLOR_BRUSH_PARAMS paramsOf(COLOR_BRUSH_OP& op) {
        COLOR_BRUSH_PARAMS params;
        GEOM_INTERP* interp = nullptr;
        op.viewParams(&interp, &params);
        return params;
    }

    QMainWindow main_;
};

TEST_F(ColorChangeDlgTest, EachModeOpensWithItsLabelsAndKeepsItsOwnValues) {
    COLOR_BRUSH_OP op;
    op.setColorModel(CColorChangeDlg::MODE_HSB);
    op.setChannel1(30, TRUE);
    op.setChannel2(-20, TRUE);
    op.setChannel3(10, TRUE);
    auto dialog = open(&op);
    EXPECT_EQ(dialog->mode(), CColorChangeDlg::MODE_HSB);
    EXPECT_EQ(dialog->controlAs<QComboBox>(CColorChangeDlg::ID_MODE)->currentText().toStdString(), "HSB");
    EXPECT_EQ(label(*dialog, 0) + label(*dialog, 1) + label(*dialog, 2), "HSB");
    EXPECT_EQ(textOf(*dialog, 0) + " " + textOf(*dialog, 1) + " " + textOf(*dialog, 2), "30 -20 10");
    // RGB the first time shows 0, 0, 0; values typed there come back after
    // HSB and back.
    chooseMode(*dialog, 0);
    EXPECT_EQ(label(*dialog, 0) + label(*dialog, 1) + label(*dialog, 2), "RGB");
    EXPECT_EQ(textOf(*dialog, 0) + " " + textOf(*dialog, 1) + " " + textOf(*dialog, 2), "0 0 0");
    // setText emits textChanged but not textEdited, so the checks below hold for edits made from
    // code as well as for keys.
    dialog->controlAs<QLineEdit>(CColorChangeDlg::ID_VALUES[0])->setText("45");
    EXPECT_EQ(paramsOf(op).model, CColorChangeDlg::MODE_RGB);
    EXPECT_EQ(paramsOf(op).amounts[0], 45);
    EXPECT_EQ(dialog->slider(0)->GetPos(), 45) << "the slider follows the edit";
    // Index 1 is HSB. Its 30 -20 10 has to return although 45 was stored under RGB in between,
    // which fails if the two modes share one triple.
    chooseMode(*dialog, 1);
    EXPECT_EQ(textOf(*dialog, 0) + " " + textOf(*dialog, 1) + " " + textOf(*dialog, 2), "30 -20 10");
    chooseMode(*dialog, 0);
    EXPECT_EQ(textOf(*dialog, 0), "45");
    EXPECT_EQ(paramsOf(op).mode, 1) << "the flag word written as 1";
    // The operation stands at RGB with 45 here, so the HSB read afterwards can only come from
    // Cancel.
    dialog->command(platform::ui::ID_CANCEL);
    EXPECT_EQ(paramsOf(op).model, CColorChangeDlg::MODE_HSB) << "Cancel takes the opening's values back";
    EXPECT_NO_FAILURE();
}

TEST_F(ColorChangeDlgTest, UncheckingAChannelDisablesItAndRefreshesThePreview) {
    COLOR_BRUSH_OP op;
    op.setColorModel(CColorChangeDlg::MODE_RGB);
    op.setChannel1(50, TRUE);
    op.setChannel2(0, FALSE);
    // Channel 3 carries 80 so that switching it off has a visible effect; with an amount of 0 the
    // two previews compared below could be equal.
    op.setChannel3(80, TRUE);
    auto dialog = open(&op);
    EXPECT_TRUE(dialog->control(CColorChangeDlg::ID_VALUES[2])->isEnabled());
    EXPECT_FALSE(dialog->control(CColorChangeDlg::ID_VALUES[1])->isEnabled()) << "a disabled channel";
    // The deep copy keeps the pixels of this moment, whatever the preview later does with its own
    // image.
    const QImage before = dialog->previewPair().after().image().copy();
    ASSERT_FALSE(before.isNull());
    dialog->controlAs<QAbstractButton>(CColorChangeDlg::ID_ENABLED[2])->click();
    EXPECT_FALSE(dialog->enabled(2));
    EXPECT_FALSE(dialog->control(CColorChangeDlg::ID_VALUES[2])->isEnabled());
    ASSERT_NE(dialog->slider(2), nullptr);
    EXPECT_FALSE(dialog->slider(2)->isEnabled());
    EXPECT_FALSE(paramsOf(op).enabled[2]) << "handed to the operation at once";
    EXPECT_NE(dialog->previewPair().after().image(), before) << "the after preview rendered again";
    EXPECT_TRUE(dialog->isChanged());
    dialog->command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
}

TEST_F(ColorChangeDlgTest, ACmykOperationOpensWithoutASelectionAndOkChecksTheRange) {
    {
        COLOR_BRUSH_OP op;
        op.setColorModel(CColorChangeDlg::MODE_CMYK);
        auto dialog = open(&op);
        // An index of -1 is Qt's "nothing selected". The labels still follow the operation's
        // model, not the list.
        EXPECT_EQ(dialog->controlAs<QComboBox>(CColorChangeDlg::ID_MODE)->currentIndex(), -1);
        EXPECT_EQ(label(*dialog, 0) + label(*dialog, 1) + label(*dialog, 2), "CMY");
        dialog->command(platform::ui::ID_CANCEL);
    }
    COLOR_BRUSH_OP op;
    auto dialog = open(&op);
    dialog->controlAs<QLineEdit>(CColorChangeDlg::ID_VALUES[0])->setText("150");
    EXPECT_EQ(dialog->value(0), 100) << "clamped while typing";
    // The recorder has to exist before OK is sent, since the message box comes up inside that
    // command.
    controlstest::BoxRecorder boxes(dialog.get());
    dialog->command(platform::ui::ID_OK);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].id, CEffectDlg::MSG_OUT_OF_RANGE);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(textOf(*dialog, 0), "100");
    // The first OK replaced 150 by the nearer bound, 100, so the second passes without any
    // retyping.
    dialog->command(platform::ui::ID_OK);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_NO_FAILURE();
}

}  // namespace
