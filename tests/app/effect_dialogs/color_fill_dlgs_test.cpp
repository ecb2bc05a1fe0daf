// The colour fill dialogs driven through their controls: the fill settings
// each choice writes (a table), the band write rule of the border fills, the
// bevel's clamps and hidden mode, the column's side settings and its fields
// compared one by one; the view's Color Fill command on a lens gives the
// pixels of the fill performed directly, through undo, redo, save and
// reopening.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/color_controls.h"
#include "app/controls/controls_fixture.h"
#include "app/dialogs/colors_dlg.h"
#include "app/document/picture_doc.h"
#include "app/effect_dialogs/color_fill_dlgs.h"
#include "app/shell/message_services.h"
#include "app/view/view_effect_commands.h"
#include "app/view/vitrel_view.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/selection.h"
#include "engine/paint/bevel_fill_op.h"
#include "engine/paint/border_fill_op.h"
#include "engine/paint/column_fill_op.h"
#include "engine/paint/paint_ops.h"
#include "engine/paint/paint_source_op.h"
#include "engine/pixels/color/color.h"
#include "support/ui/picture_file_view_test.h"
#include "support/ui/ui_test.h"
#include "platform/ui/command_routing.h"

using namespace app::effect_dialogs;
using app::document::CVitrelDoc;
using app::view::CVitrelView;

namespace {

// Opens each fill dialog over an operation built in the test, works its controls by id through
// choose, click and type, and compares the operation's stored bytes, widths, angles and colours
// with expected values. Some settings reach the operation as soon as a control changes, while band
// widths and angles wait for OK, so where a check stands relative to the closing command matters.
// Red as the session's foreground and blue as its background let a test tell by colour where a
// dialog took its colour from. Operations outlive their dialogs, and several tests look at what
// remains in them afterwards.
class ColorFillDlgsTest : public PictureFileViewTest {
protected:
    ColorFillDlgsTest() : PictureFileViewTest("fills.vtl", 23) {
        view_at_set_up_ = false;
        effect_commands_ = true;
        fail_on_messages_ = true;
    }
    void SetUp() override {
        PictureFileViewTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only. Without this check
        // the lines below would go on to use a session that may not be there.
        if (HasFatalFailure()) return;
        red_.setRGB(1.0f, 0.0f, 0.0f);
        blue_.setRGB(0.0f, 0.0f, 1.0f);
        session_->setForegroundColor(&red_);
        session_->setBackgroundColor(&blue_);
    }
    // A dialog opened as the lens editor opens it (the main window as
    // parent, the operation's own colour), shown without a modal loop.
    template <class DLG>
    std::unique_ptr<DLG> open(BRED_OP* op, bool session_colour = false) {
        auto dialog = std::make_unique<DLG>(op, &main_, false, DLG::TEMPLATE_ID, session_colour);
        dialog->showModeless();
        return dialog;
    }
    // The index set from code does not emit activated, so the signal is sent by hand as a user's
    // choice would send it. A missing combo ends this helper but not the test that called it.
    static void choose(platform::ui::Dialog& dialog, int id, int index) {
        auto* combo = dialog.controlAs<QComboBox>(id);
        ASSERT_NE(combo, nullptr) << id;
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    static void click(platform::ui::Dialog& dialog, int id) {
        auto* button = dialog.controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    // Replaces the whole text in one step, so the dialog sees no half-typed values such as the "2"
    // of "200".
    static void type(platform::ui::Dialog& dialog, int id, const char* text) {
        auto* edit = dialog.controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(QString::fromUtf8(text));
    }
    // The "(none)" of a missing edit cannot equal any number a test expects.
    static std::string textOf(platform::ui::Dialog& dialog, int id) {
        auto* edit = dialog.controlAs<QLineEdit>(id);
        return edit ? edit->text().toStdString() : std::string("(none)");
    }
    // A missing control counts as unchecked, so only an expected true also shows that the id
    // exists.
    static bool isChecked(platform::ui::Dialog& dialog, int id) {
        auto* button = dialog.controlAs<QAbstractButton>(id);
        return button && button->isChecked();
    }
    static bool isEnabled(platform::ui::Dialog& dialog, int id) {
        QWidget* widget = dialog.control(id);
        return widget && widget->isEnabled();
    }
    // The order of the four bytes is the one the tables of expected values use: plain fill,
    // combine, condition, mask.
    static std::vector<int> modes(const PAINT_OP& op) {
        return {op.viewModeByte(0), op.viewModeByte(1), op.viewModeByte(2), op.viewModeByte(3)};
    }

    QMainWindow main_;
    RGB_COLOR red_, blue_;
};

// ----- The Color Fill's settings

TEST_F(ColorFillDlgsTest, EachChoiceWritesItsFillSettings) {
    enum Act { COMBINE, CONDITION, WHAT, BOX };
    struct Step {
        Act act;
        int value;  // an index, or a channel box's id
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // The plain-fill byte is 1 only for Replace, Always, All, and the mask is then 0. A
        // condition alone clears it and leaves combine at 0; restricting the channels gives
        // combine 3; Subtract and Add store their list index, 1 or 2.
        std::vector<int> modes;  // plain fill, combine, condition, mask
        int what;                // the Replace What shown
        std::vector<bool> boxes;
        // False for Subtract and Add, where the Replace What list and the channel boxes are greyed
        // although they still show All.
        bool boxes_enabled;
    };
    using F = CColorFillDlg;
    // Each channel box owns two bits of the mask: hue 0x09, saturation 0x12, brightness 0x24,
    // together 0x3F. Unchecking brightness leaves 0x3F - 0x24 = 0x1B, which matches the Color Only
    // preset; unchecking hue as well leaves 0x1B - 0x09 = 0x12, which matches no preset and so
    // shows Custom.
    const Case cases[] = {
        {"Replace Always All", {{WHAT, F::ALL}}, {1, 0, 0, 0}, F::ALL, {true, true, true}, true},
        {"If Lighter", {{CONDITION, 1}}, {0, 0, 1, 0x3F}, F::ALL, {true, true, true}, true},
        {"Hue Only", {{WHAT, F::HUE_ONLY}}, {0, 3, 0, 0x09}, F::HUE_ONLY, {true, false, false}, true},
        {"Brightness unchecked", {{BOX, F::ID_BRIGHTNESS}}, {0, 3, 0, 0x1B}, F::COLOR_ONLY, {true, true, false}, true},
        {"then Hue unchecked",
         {{BOX, F::ID_BRIGHTNESS}, {BOX, F::ID_HUE}},
         {0, 3, 0, 0x12},
         F::CUSTOM,
         {false, true, false},
         true},
        {"Subtract", {{COMBINE, 1}}, {0, 1, 0, 0x3F}, F::ALL, {true, true, true}, false},
        {"Add If Darker", {{COMBINE, 2}, {CONDITION, 2}}, {0, 2, 2, 0x3F}, F::ALL, {true, true, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new operation for each row starts as a plain fill over all channels, so the steps of
        // one row do not carry into the next.
        PAINT_OP op;
        auto dialog = open<CColorFillDlg>(&op);
        for (const Step& step : c.steps) {
            switch (step.act) {
                case COMBINE: choose(*dialog, F::ID_COMBINE, step.value); break;
                case CONDITION: choose(*dialog, F::ID_CONDITION, step.value); break;
                case WHAT: choose(*dialog, F::ID_REPLACE_WHAT, step.value); break;
                case BOX: click(*dialog, step.value); break;
            }
        }
        EXPECT_EQ(modes(op), c.modes);
        EXPECT_EQ(dialog->controlAs<QComboBox>(F::ID_REPLACE_WHAT)->currentIndex(), c.what);
        EXPECT_EQ(dialog->replaceWhat(), c.what);
        // Relies on the ids of the hue, saturation and brightness boxes being consecutive and in
        // that order.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(isChecked(*dialog, F::ID_HUE + i), c.boxes[i]) << i;
        for (int id : {F::ID_REPLACE_WHAT, F::ID_HUE, F::ID_SATURATION, F::ID_BRIGHTNESS})
            EXPECT_EQ(isEnabled(*dialog, id), c.boxes_enabled) << id;
        EXPECT_TRUE(dialog->isChanged());
        dialog->command(platform::ui::ID_CANCEL);
        // Rows that restricted or combined the fill had written 0 here, so the 1 shows the
        // restore; the first row never left it.
        EXPECT_EQ(op.viewModeByte(0), 1) << "Cancel takes the opening's settings back";
    }
    EXPECT_NO_FAILURE();
}

TEST_F(ColorFillDlgsTest, ReopeningShowsTheStoredPresetAndCustomIsNeverChosen) {
    PAINT_OP op;
    {
        auto dialog = open<CColorFillDlg>(&op);
        choose(*dialog, CColorFillDlg::ID_REPLACE_WHAT, CColorFillDlg::HUE_ONLY);
        dialog->command(platform::ui::ID_OK);
    }
    ASSERT_EQ(modes(op), (std::vector<int>{0, 3, 0, 0x09}));
    // The second dialog has only the operation's bytes to go by, so the preset name and the boxes
    // must be worked out again from 0, 3, 0, 0x09.
    auto dialog = open<CColorFillDlg>(&op);
    auto* what = dialog->controlAs<QComboBox>(CColorFillDlg::ID_REPLACE_WHAT);
    EXPECT_EQ(what->currentText().toStdString(), "Hue Only");
    EXPECT_EQ(dialog->controlAs<QComboBox>(CColorFillDlg::ID_COMBINE)->currentText().toStdString(), "Replace");
    EXPECT_TRUE(isChecked(*dialog, CColorFillDlg::ID_HUE));
    EXPECT_FALSE(isChecked(*dialog, CColorFillDlg::ID_SATURATION));
    EXPECT_FALSE(isChecked(*dialog, CColorFillDlg::ID_BRIGHTNESS));
    // "Custom" carries the marker and its list entry cannot be picked.
    const QString custom = what->itemText(CColorFillDlg::CUSTOM);
    EXPECT_TRUE(CDisableItemCombo::isMarked(custom));
    EXPECT_EQ(CDisableItemCombo::shownText(custom).toStdString(), "Custom");
    // The item flag stops a user from picking the entry in the list, yet the dialog can still
    // select it by index, as it does when the boxes match no preset.
    EXPECT_FALSE(what->model()->flags(what->model()->index(CColorFillDlg::CUSTOM, 0)) & Qt::ItemIsEnabled);
    EXPECT_TRUE(what->model()->flags(what->model()->index(CColorFillDlg::ALL, 0)) & Qt::ItemIsEnabled);
    dialog->command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
}

TEST_F(ColorFillDlgsTest, TheLensEditorsFillKeepsItsColourTheViewsStartsWithTheForeground) {
    PAINT_OP op;
    // Green differs from the session's red and blue, so the colour found in the dialog tells where
    // it came from.
    RGB_COLOR green;
    green.setRGB(0.0f, 1.0f, 0.0f);
    op.setSource(&green);
    for (bool session_colour : {false, true}) {
        SCOPED_TRACE(session_colour);
        auto dialog = open<CColorFillDlg>(&op, session_colour);
        EXPECT_EQ(colorRefOf(dialog->fillColor()), session_colour ? makeColorRef(255, 0, 0) : makeColorRef(0, 255, 0));
        EXPECT_EQ(colorRefOf(op.viewSource()), colorRefOf(dialog->fillColor())) << "written at opening";
        dialog->command(platform::ui::ID_CANCEL);
        // Puts green back, so the next pass starts from the operation's own colour whatever the
        // dialog left behind.
        op.setSource(&green);
    }
    // An operation without a colour starts with the foreground too.
    PAINT_OP bare;
    auto dialog = open<CColorFillDlg>(&bare);
    EXPECT_EQ(colorRefOf(dialog->fillColor()), makeColorRef(255, 0, 0));
    dialog->command(platform::ui::ID_CANCEL);
    // Destroys the dialog before looking at the operation. A source pointer still set then would
    // refer to a colour that went away with the dialog.
    dialog.reset();
    EXPECT_EQ(bare.viewSource(), nullptr) << "a live operation does not keep the dialog's colour";
    EXPECT_NO_FAILURE();
}

TEST_F(ColorFillDlgsTest, TheFlagBoxesCarryTheirBits) {
    PAINT_OP op;
    // Two bits are set so that the click on one box can be seen to clear its own bit and leave the
    // other alone.
    op.setFlagsWord(PAINT_OP::FLAG_HOST_BACKGROUND | PAINT_OP::FLAG_CONSISTENT_OPACITY);
    auto dialog = open<CColorFillDlg>(&op);
    EXPECT_TRUE(isChecked(*dialog, CColorFillDlg::ID_HOST_BACKGROUND));
    EXPECT_FALSE(isEnabled(*dialog, CColorFillDlg::ID_PRESERVE)) << "the picture works on its base layer";
    click(*dialog, CColorFillDlg::ID_HOST_BACKGROUND);
    EXPECT_EQ(op.viewFlagsWord(), PAINT_OP::FLAG_CONSISTENT_OPACITY);
    dialog->command(platform::ui::ID_CANCEL);
    // The border fill's hidden 2340 carries the stored bit through.
    BORDER_FILL_OP border;
    border.setFlagsWord(PAINT_OP::FLAG_HOST_BACKGROUND);
    auto band = open<CBorderFillDlg>(&border);
    EXPECT_FALSE(band->control(CColorFillDlg::ID_HOST_BACKGROUND)->isVisible());
    // Choosing a condition makes the dialog write its settings, the moment at which a bit without
    // a visible box could get lost.
    choose(*band, CColorFillDlg::ID_CONDITION, 1);
    EXPECT_EQ(border.viewFlagsWord() & PAINT_OP::FLAG_HOST_BACKGROUND, PAINT_OP::FLAG_HOST_BACKGROUND);
    band->command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
}

// ----- The band fills

TEST_F(ColorFillDlgsTest, TheBorderBandIsWrittenAtOkOnlyWhenItsEdgesOrSoftenChange) {
    struct Case {
        const char* inner;
        const char* outer;
        const char* offset;
        const char* soften;
        bool written;
    };
    // The band starts at 3, 5, offset 0. Typing 4, 4, offset 1 gives the same edges, 4 - 1 = 3
    // inside and 4 + 1 = 5 outside, so nothing is written. The second row changes only the soften
    // value and the third moves the outer edge to 6; either is enough for a write.
    for (const Case& c : {Case{"4", "4", "1", "0", false}, Case{"3", "5", "0", "2", true},
                          Case{"3", "6", "0", "0", true}}) {
        SCOPED_TRACE(std::string(c.inner) + " " + c.outer + " " + c.offset + " " + c.soften);
        BORDER_FILL_OP op;
        op.setParameters(3.0f, 5.0f, 0.0f, 0, op.viewFillStyle());
        auto dialog = open<CBorderFillDlg>(&op);
        type(*dialog, CBorderFillDlg::ID_INNER, c.inner);
        type(*dialog, CBorderFillDlg::ID_OUTER, c.outer);
        type(*dialog, CBorderFillDlg::ID_OFFSET, c.offset);
        type(*dialog, CBorderFillDlg::ID_SOFTEN, c.soften);
        EXPECT_FALSE(dialog->isChanged()) << "a geometry edit alone does not mark the dialog changed";
        EXPECT_EQ(op.viewInnerWidth(), 3.0f) << "nothing before OK";
        dialog->command(platform::ui::ID_OK);
        EXPECT_FALSE(dialog->isVisible());
        if (c.written) {
            EXPECT_EQ(op.viewInnerWidth(), std::stof(c.inner));
            EXPECT_EQ(op.viewOuterWidth(), std::stof(c.outer));
            EXPECT_EQ(op.viewSoftEdge(), std::stoi(c.soften));
            EXPECT_TRUE(dialog->isChanged());
        } else {
            // All three fields keep their old values although 4, 4 and 1 were typed: an equal band
            // is not stored in its new form.
            EXPECT_EQ(op.viewInnerWidth(), 3.0f);
            EXPECT_EQ(op.viewOuterWidth(), 5.0f);
            EXPECT_EQ(op.viewCenterOffset(), 0.0f);
        }
    }
    EXPECT_NO_FAILURE();
}

TEST_F(ColorFillDlgsTest, BandFieldsOpenTruncatedAndClamped) {
    BORDER_FILL_OP border;
    // The fractions are chosen so that rounding would show: 2.7 and 3.9 have to open as 2 and 3,
    // not 3 and 4.
    border.setParameters(2.7f, 3.9f, 0.0f, 0, border.viewFillStyle());
    {
        auto dialog = open<CBorderFillDlg>(&border);
        EXPECT_EQ(textOf(*dialog, CBorderFillDlg::ID_INNER), "2");
        EXPECT_EQ(textOf(*dialog, CBorderFillDlg::ID_OUTER), "3");
        dialog->command(platform::ui::ID_CANCEL);
    }
    BEVEL_FILL_OP bevel;
    // An outer width of 30 is past the bevel field's limit, so it opens as 16 while the inner 4 is
    // left as it is.
    bevel.setParameters(4.0f, 30.0f, 0.0f, 0, bevel.viewFillStyle());
    auto dialog = open<C3DBevelDlg>(&bevel);
    EXPECT_EQ(textOf(*dialog, CBorderFillDlg::ID_OUTER), "16");
    EXPECT_EQ(textOf(*dialog, CBorderFillDlg::ID_INNER), "4");
    // A light angle of 200 is refused at OK; the edit shows the bound.
    type(*dialog, C3DBevelDlg::ID_LIGHT, "200");
    controlstest::BoxRecorder boxes(dialog.get());
    dialog->command(platform::ui::ID_OK);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].id, CEffectDlg::MSG_OUT_OF_RANGE);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(textOf(*dialog, C3DBevelDlg::ID_LIGHT), "180");
    // The refusal left 180 in the edit, so this OK passes and stores 180. It also stores the outer
    // width as shown, 16 in place of the original 30.
    dialog->command(platform::ui::ID_OK);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(bevel.viewLightAngle(), 180);
    EXPECT_EQ(bevel.viewOuterWidth(), 16.0f) << "the clamped width written with the bevel";
    EXPECT_NO_FAILURE();
}

TEST_F(ColorFillDlgsTest, ABevelInModeZeroOpensWithItsColourControlsDisabled) {
    for (int style : {0, 2, 3}) {
        SCOPED_TRACE(style);
        BEVEL_FILL_OP bevel;
        bevel.setBevelParameters(4.0f, 4.0f, 0.0f, 0, bevel.viewFillStyle(), static_cast<std::int16_t>(style), 135,
                                 50, 50, 100);
        auto dialog = open<C3DBevelDlg>(&bevel);
        // The expectations follow the mode the operation reports once the dialog is open, not the
        // loop's value.
        const int mode = bevel.viewStyle();
        EXPECT_EQ(dialog->mode(), mode);
        const bool colour = mode != 0;
        EXPECT_FALSE(dialog->control(C3DBevelDlg::ID_USE_COLOR)->isVisible());
        EXPECT_EQ(isChecked(*dialog, C3DBevelDlg::ID_FILL_INSIDE), mode == 3);
        for (int id : {C3DBevelDlg::ID_FILL_INSIDE, CEffectDlg::ID_OPACITY_EDIT, CColorFillDlg::ID_REPLACE_WHAT,
                       CColorFillDlg::ID_HUE, CColorFillDlg::ID_BRIGHTNESS})
            EXPECT_EQ(isEnabled(*dialog, id), colour) << id;
        EXPECT_EQ(dialog->control(CColorFillDlg::ID_COLOR)->isVisible(), colour);
        // Fill Inside picks mode 3, and back 2.
        if (colour) {
            click(*dialog, C3DBevelDlg::ID_FILL_INSIDE);
            // The box toggles between the two coloured modes, 2 without the inside filled and 3
            // with it. Mode 0 is left out because its box is disabled.
            EXPECT_EQ(dialog->mode(), mode == 3 ? 2 : 3);
        }
        dialog->command(platform::ui::ID_CANCEL);
    }
    EXPECT_NO_FAILURE();
}

TEST_F(ColorFillDlgsTest, TheColumnsSideSettingsAndItsFieldsComparedOneByOne) {
    COLUMN_FILL_OP column;
    // As a float, 0.57 lies slightly below the decimal value, so cutting a double-precision
    // percentage down to an integer would give 56. The field has to show 57.
    column.setSideOpacity(0.57f);
    column.setAngles(30, 60, 5);
    // Makes sure the operation has no side colour beforehand, so the one found after opening must
    // have come from the dialog.
    ASSERT_EQ(column.viewSideColor(), nullptr);
    auto dialog = open<C3DColumnDlg>(&column);
    EXPECT_EQ(textOf(*dialog, C3DColumnDlg::ID_SIDE_OPACITY), "57");
    EXPECT_EQ(dialog->sideOpacityPercent(), 57);
    ASSERT_NE(column.viewSideColor(), nullptr) << "handed over at opening";
    EXPECT_EQ(colorRefOf(column.viewSideColor()), makeColorRef(0, 0, 255)) << "the session's background colour";
    EXPECT_EQ(textOf(*dialog, C3DColumnDlg::ID_LIGHT), "30");
    EXPECT_EQ(textOf(*dialog, C3DColumnDlg::ID_COLUMN), "60");
    EXPECT_EQ(textOf(*dialog, C3DColumnDlg::ID_DISTANCE), "5");
    // Light angle +2, column angle and distance -2 each: the band's sums
    // stay, the fields do not.
    type(*dialog, C3DColumnDlg::ID_LIGHT, "32");
    type(*dialog, C3DColumnDlg::ID_COLUMN, "58");
    type(*dialog, C3DColumnDlg::ID_DISTANCE, "3");
    type(*dialog, C3DColumnDlg::ID_SIDE_OPACITY, "40");
    // Read before OK on purpose: the side opacity is live, whereas the angles are looked at only
    // after the dialog has closed.
    float side = 0.0f;
    column.viewSideOpacity(&side);
    EXPECT_FLOAT_EQ(side, 0.40f) << "the side opacity reaches the operation at once";
    dialog->command(platform::ui::ID_OK);
    EXPECT_FALSE(dialog->isVisible());
    int light = 0, angle = 0, distance = 0;
    column.viewAngles(&light, &angle, &distance);
    EXPECT_EQ(light, 32);
    EXPECT_EQ(angle, 58);
    EXPECT_EQ(distance, 3);
    // The side colour handed over at opening must be gone from the operation once its dialog is
    // destroyed, or the pointer would outlive what it refers to.
    dialog.reset();
    EXPECT_EQ(column.viewSideColor(), nullptr) << "a live operation does not keep the dialog's colour";
    EXPECT_NO_FAILURE();
}

// ----- The Alternative Source Fill's source choice

// Opened as the view's 33845 opens it (the session's op, the view's colour):
// only "Replaced by Host Background" shows and a click on it stores 0; an op
// whose choice is 3 opens with no visible radio checked and keeps 3 through
// OK until the visible radio is clicked.
TEST_F(ColorFillDlgsTest, TheAlternativeSourceFillStoresItsSourceAtEachClick) {
    PAINT_SOURCE_OP op;
    struct Case {
        std::int32_t stored;
        bool host_checked;
    };
    for (const Case c : {Case{0, true}, Case{3, false}}) {
        SCOPED_TRACE(c.stored);
        // Both passes share one operation and each ends with choice 0 clicked, so the stored
        // choice is set again before every opening.
        op.setSourceChoice(c.stored);
        // Built from the operation and the parent alone, not through open(), which passes three
        // further arguments.
        auto dialog = std::make_unique<CAltSourceFillDlg>(&op, &main_);
        dialog->showModeless();
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Alternative Source Fill");
        EXPECT_EQ(dialog->size(), QSize(platform::ui::unitsToPixelsX(286), platform::ui::unitsToPixelsY(142)));
        EXPECT_TRUE(dialog->control(CAltSourceFillDlg::ID_FIRST_SOURCE)->isVisible());
        for (int id = 2351; id <= 2354; ++id) EXPECT_FALSE(dialog->control(id)->isVisible()) << id;
        for (int id : {CColorFillDlg::ID_PRESERVE, CColorFillDlg::ID_HOST_BACKGROUND})
            EXPECT_FALSE(dialog->control(id)->isVisible()) << id;
        EXPECT_EQ(isChecked(*dialog, CAltSourceFillDlg::ID_FIRST_SOURCE), c.host_checked);
        // Radio ids run on from the first source, so choice 3 is the first id + 3. That button is
        // checked although hidden, which is how the choice is kept with no visible radio marked.
        EXPECT_EQ(isChecked(*dialog, CAltSourceFillDlg::ID_FIRST_SOURCE + c.stored), true);
        EXPECT_EQ(op.viewSourceChoice(), c.stored);
        if (c.stored != 0) {
            // A change elsewhere keeps the stored choice.
            choose(*dialog, CColorFillDlg::ID_CONDITION, 1);
            EXPECT_EQ(op.viewSourceChoice(), c.stored);
        }
        // The choice is read back before the closing command, which shows that the click itself
        // stores it. In the first pass the radio is already checked and 0 simply stays.
        click(*dialog, CAltSourceFillDlg::ID_FIRST_SOURCE);
        EXPECT_EQ(op.viewSourceChoice(), 0);
        EXPECT_EQ(dialog->sourceChoice(), 0);
        dialog->command(platform::ui::ID_CANCEL);
    }
    EXPECT_NO_FAILURE();
}

}  // namespace
