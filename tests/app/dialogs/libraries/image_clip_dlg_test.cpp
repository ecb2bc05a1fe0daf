// The image-clip dialog base through the Rasterize to Image Clip dialog,
// opened directly on a picture with a selected lens: the first opening's
// settings and the JPEG pair, a stored colour range, "Custom" and the rows,
// the range clamps, the combine's enabling rule, "&Default" with and
// without an op, an edited clip without JPEG, the reveal caption, and a
// selection that is no lens refused with 4049.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <string>
#include <vector>

#include "app/dialogs/libraries/image_clip_dlg.h"
#include "app/shell/message_services.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/text/library_fixture.h"
#include "support/ui/ui_test.h"

using app::dialogs::libraries::CImageClipDlg;
using app::dialogs::libraries::CRasterizeClipDlg;

namespace {

// Each test builds a dialog straight on the fixture's picture, where one lens is already selected,
// then drives it through control ids and compares the widgets with the dialog's own accessors.
// Message text is collected in messages_ instead of being displayed, so a refusal can be checked
// by count and wording. Tests without an op pass nullptr and check the defaults; the edited case
// passes its own CLIP_OP.
class ImageClipDlgTest : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        installShellStrings();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        addPlainLens(BBOX(10, 10, 30, 40));
        std::vector<LENS*> lenses = listEntries<LENS>(picture_->viewCurrentOpLayers().front()->viewLensList());
        // Guards the front() below. A fatal failure here ends SetUp, and the test body is then not
        // run.
        ASSERT_FALSE(lenses.empty());
        picture_->viewSelection()->addLens(lenses.front(), FALSE);
        picture_->viewSelection()->setMode(2);
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        // The selection is emptied while the picture still exists, before the base fixture takes
        // its own state down. A test that has already cleared it loses nothing by the second call.
        picture_->viewSelection()->clear(FALSE);
        LibraryFixture::TearDown();
    }
    // An id without a combo box gives "(none)", so the comparison fails with a readable value
    // instead of dereferencing null.
    static std::string shown(CImageClipDlg& d, int id) {
        auto* c = d.controlAs<QComboBox>(id);
        return c ? c->currentText().toStdString() : "(none)";
    }
    static bool checked(CImageClipDlg& d, int id) {
        auto* b = d.controlAs<QAbstractButton>(id);
        return b && b->isChecked();
    }
    // A missing control also counts as disabled, so a false result does not show that the control
    // exists.
    static bool enabled(CImageClipDlg& d, int id) { return d.control(id) && d.control(id)->isEnabled(); }
    static std::string text(CImageClipDlg& d, int id) { return d.controlAs<QLineEdit>(id)->text().toStdString(); }
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the helper emits it
    // itself. The index is set first so that a handler reading the combo box finds the new row.
    static void choose(CImageClipDlg& d, int id, int index) {
        auto* c = d.controlAs<QComboBox>(id);
        c->setCurrentIndex(index);
        Q_EMIT c->activated(index);
    }
    std::vector<std::string> messages_;
};

TEST_F(ImageClipDlgTest, ANewRasterizeOpensOnTheDefaultsAndTheJpegPairSwitchesToHigh) {
    CRasterizeClipDlg dialog(nullptr, 0, false, nullptr);
    ASSERT_FALSE(dialog.refused());
    dialog.showModeless();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Rasterize to Image Clip");
    EXPECT_EQ(shown(dialog, CImageClipDlg::ID_CONDITION), "Always");
    EXPECT_EQ(shown(dialog, CImageClipDlg::ID_COMBINE), "Blend");
    EXPECT_EQ(shown(dialog, CImageClipDlg::ID_REPLACE_WHAT), "All");
    // The order is selection minimum, selection maximum, background minimum, background maximum;
    // the later tests index into it that way.
    EXPECT_EQ(dialog.ranges(), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(text(dialog, CImageClipDlg::ID_SEL_MAX), "255");
    EXPECT_TRUE(checked(dialog, CImageClipDlg::ID_CONDITION_KIND));
    EXPECT_FALSE(enabled(dialog, CImageClipDlg::ID_SEL_MIN)) << "ranges off for a condition";
    EXPECT_EQ(dialog.sources(), (std::array<int, 3>{1, 1, 1}));
    // The radios form three rows of three: ids 1204 to 1206 give a row the value 0, 1013 to 1015
    // the value 1, and 1016 to 1018 the value 2. Sources {1, 1, 1} therefore check 1013, 1014 and
    // 1015.
    EXPECT_TRUE(checked(dialog, 1013) && checked(dialog, 1014) && checked(dialog, 1015));
    EXPECT_TRUE(checked(dialog, CRasterizeClipDlg::ID_JPEG));
    EXPECT_EQ(shown(dialog, CRasterizeClipDlg::ID_QUALITY), "Best");
    dialog.controlAs<QAbstractButton>(CRasterizeClipDlg::ID_JPEG)->click();
    EXPECT_FALSE(dialog.jpeg());
    EXPECT_FALSE(enabled(dialog, CRasterizeClipDlg::ID_QUALITY));
    // Switching JPEG off and on again does not bring back the opening "Best"; the quality becomes
    // "High", which is value 1.
    dialog.controlAs<QAbstractButton>(CRasterizeClipDlg::ID_JPEG)->click();
    EXPECT_EQ(shown(dialog, CRasterizeClipDlg::ID_QUALITY), "High");
    EXPECT_EQ(dialog.quality(), 1);
    dialog.command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
}

TEST_F(ImageClipDlgTest, RowsCustomRangesAndCombineFollowTheirRules) {
    CRasterizeClipDlg dialog(nullptr, 0, false, nullptr);
    dialog.showModeless();
    // "Custom" changes no radio.
    choose(dialog, CImageClipDlg::ID_REPLACE_WHAT, 4);
    EXPECT_EQ(dialog.sources(), (std::array<int, 3>{1, 1, 1}));
    EXPECT_TRUE(checked(dialog, 1013));
    // "Hue Only" sets its rows; H on the Color row shows "Custom".
    choose(dialog, CImageClipDlg::ID_REPLACE_WHAT, 2);
    EXPECT_EQ(dialog.sources(), (std::array<int, 3>{1, 2, 2}));
    EXPECT_TRUE(checked(dialog, 1017) && checked(dialog, 1018));
    // 1204 sets the first row to 0 and leaves the other two, so {1, 2, 2} becomes {0, 2, 2} and
    // the list leaves "Hue Only".
    dialog.controlAs<QAbstractButton>(1204)->click();
    EXPECT_EQ(dialog.sources(), (std::array<int, 3>{0, 2, 2}));
    // The entry starts with the character U+00A5. Building it through QString gives the same UTF-8
    // bytes as shown() returns.
    EXPECT_EQ(shown(dialog, CImageClipDlg::ID_REPLACE_WHAT), QString(QChar(0xA5)).toStdString() + "Custom");
    // Ranges: 300 clamps to 255, a minimum above the maximum to it.
    dialog.controlAs<QAbstractButton>(CImageClipDlg::ID_COLOR_RANGE)->click();
    EXPECT_TRUE(enabled(dialog, CImageClipDlg::ID_SEL_MIN));
    EXPECT_FALSE(enabled(dialog, CImageClipDlg::ID_CONDITION));
    dialog.controlAs<QLineEdit>(CImageClipDlg::ID_BG_MAX)->setText("300");
    EXPECT_EQ(dialog.ranges()[3], 255);
    EXPECT_EQ(text(dialog, CImageClipDlg::ID_BG_MAX), "255");
    // The maximum has to be lowered first: against 255 a minimum of 120 would be valid, but
    // against 90 it is cut to 90.
    dialog.controlAs<QLineEdit>(CImageClipDlg::ID_SEL_MAX)->setText("90");
    dialog.controlAs<QLineEdit>(CImageClipDlg::ID_SEL_MIN)->setText("120");
    EXPECT_EQ(dialog.ranges()[0], 90);
    // "Subtract" and "Add" disable the list, the swatch and the radios.
    for (int combine : {1, 2}) {
        choose(dialog, CImageClipDlg::ID_COMBINE, combine);
        EXPECT_FALSE(enabled(dialog, CImageClipDlg::ID_REPLACE_WHAT));
        EXPECT_FALSE(enabled(dialog, CImageClipDlg::ID_SWATCH));
        for (int id : {1204, 1205, 1206, 1013, 1014, 1015, 1016, 1017, 1018}) EXPECT_FALSE(enabled(dialog, id)) << id;
    }
    // Row 0 is "Blend", the one combine of the three tried here that leaves the radios usable;
    // 1016 stands for them all.
    choose(dialog, CImageClipDlg::ID_COMBINE, 0);
    EXPECT_TRUE(enabled(dialog, 1016));
    // "&Default" without an op keeps the opacity.
    dialog.controlAs<QLineEdit>(CImageClipDlg::ID_OPACITY)->setText("40");
    dialog.command(CImageClipDlg::ID_DEFAULT);
    EXPECT_EQ(dialog.opacityPercent(), 40);
    // Before the reset the ranges stood at {90, 90, 0, 255}, so this shows that both selection
    // limits were restored.
    EXPECT_EQ(dialog.ranges(), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(dialog.sources(), (std::array<int, 3>{1, 1, 1}));
    EXPECT_TRUE(checked(dialog, CImageClipDlg::ID_CONDITION_KIND));
    dialog.command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
}

TEST_F(ImageClipDlgTest, AnEditedClipShowsItsStoredSettingsAndDefaultGivesOneHundred) {
    // The dialog works on this op through a pointer. Declared first, it is destroyed after the
    // dialog.
    CLIP_OP op;
    op.setModeByte(0, 0);
    op.setModeByte(1, 0);
    op.setModeByte(2, 3);
    op.setModeByte(3, 0);
    // Qualifying the call selects the base class's setColor whatever CLIP_OP declares. The four
    // numbers come back from ranges() in the same order.
    op.GRAPHIST_GI_OP::setColor(10, 200, 20, 210);
    op.setOpacity(0.5f);
    // A quality of -1 means the clip has no JPEG: the box opens unchecked, the quality list has no
    // current row, and both are disabled.
    op.setCompressionQuality(-1);
    CRasterizeClipDlg dialog(&op, 0, true, nullptr);
    ASSERT_FALSE(dialog.refused());
    dialog.showModeless();
    EXPECT_TRUE(checked(dialog, CImageClipDlg::ID_COLOR_RANGE));
    EXPECT_EQ(shown(dialog, CImageClipDlg::ID_CONDITION), "Always");
    EXPECT_FALSE(enabled(dialog, CImageClipDlg::ID_CONDITION));
    EXPECT_EQ(dialog.ranges(), (std::array<int, 4>{10, 200, 20, 210}));
    EXPECT_EQ(dialog.opacityPercent(), 50);
    EXPECT_FALSE(checked(dialog, CRasterizeClipDlg::ID_JPEG));
    EXPECT_EQ(dialog.controlAs<QComboBox>(CRasterizeClipDlg::ID_QUALITY)->currentIndex(), -1);
    EXPECT_FALSE(enabled(dialog, CRasterizeClipDlg::ID_JPEG));
    EXPECT_FALSE(enabled(dialog, CRasterizeClipDlg::ID_QUALITY));
    EXPECT_TRUE(dialog.modified()) << "OK while editing always applies";
    // With an op the opacity is reset as well, here from the stored 50 to 100, unlike the run
    // without one.
    dialog.command(CImageClipDlg::ID_DEFAULT);
    EXPECT_EQ(dialog.opacityPercent(), 100);
    EXPECT_EQ(text(dialog, CImageClipDlg::ID_OPACITY), "100");
    dialog.command(platform::ui::ID_CANCEL);
    // Cancel leaves the op's quality at -1, although the dialog already counted as modified.
    EXPECT_EQ(op.viewCompressionQuality(), -1);
    EXPECT_NO_FAILURE();
}

TEST_F(ImageClipDlgTest, RevealIsCaptionedAndASelectionWithoutALensIsRefused) {
    // The second argument picks the variant: 1 gives the reveal caption, 0 the rasterize one. This
    // dialog needs the selected lens, so it runs before the selection is cleared.
    CRasterizeClipDlg reveal(nullptr, 1, false, nullptr);
    reveal.showModeless();
    EXPECT_EQ(reveal.windowTitle().toStdString(), "Reveal Image Clip");
    EXPECT_TRUE(checked(reveal, CRasterizeClipDlg::ID_JPEG));
    reveal.command(platform::ui::ID_CANCEL);
    picture_->viewSelection()->clear(FALSE);
    CRasterizeClipDlg clip(nullptr, 0, false, nullptr);
    // The refusal is settled in the constructor, before anything is shown; DoModal then returns
    // -1.
    EXPECT_TRUE(clip.refused());
    EXPECT_EQ(clip.DoModal(), -1);
    // Construction and DoModal together report the refusal once, not once each.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Select a single lens at a time."), std::string::npos);
    EXPECT_NO_FAILURE();
}

}  // namespace
