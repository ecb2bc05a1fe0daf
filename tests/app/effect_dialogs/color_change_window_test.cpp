// The window of the Color Change dialog over a colour-change operation: it
// opens on the operation's model, amounts and flags (a stored amount past
// the range shown held to it, a model other than HSV shown as RGB); typing,
// sliding, the boxes and the model list store the model, the mode word 1
// and the three channels into the operation (an amount held to -100..100
// while its text stays as typed); OK refused with the range message and the
// nearer bound.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <string>
#include <vector>

#include "app/effect_dialogs/color_change_window.h"
#include "app/effect_dialogs/effect_record_dlg.h"
#include "app/effect_dialogs/effect_windows.h"
#include "app/shell/message_services.h"
#include "engine/effects/tonal/color_change.h"
#include "support/session_test.h"

using app::effect_dialogs::CColorChangeDlg;
using app::effect_dialogs::CColorChangeWindow;
using app::effect_dialogs::CEffectRecordDlg;

namespace {

// Puts a CColorChangeWindow over a CColorChangeDlg, which in turn holds the COLOR_BRUSH_OP, and
// follows values through the three layers. Tests act on the window's widgets with real key and
// mouse events, then read the operation through ccwParams and the visible text through ccwText.
// The three objects are declared in the order operation, dialog, window, so that they are
// destroyed in reverse and none outlives what it refers to. Session messages are gathered in
// messages_, where the range refusal is found as text.
class ColorChangeWindowTest : public SessionPoolTest {
protected:
    void SetUp() override {
        SessionPoolTest::SetUp();
        installShellStrings();
        // With this display set, a refusal adds its text to messages_, so the test can send OK and
        // go on at the next line with the text at hand.
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    void TearDown() override {
        app::effect_dialogs::installEffectWindows(false);
        SessionPoolTest::TearDown();
    }
    // A missing edit gives an empty string, so it shows up as a failed comparison and not as a
    // null access.
    static std::string ccwText(CColorChangeWindow& window, int id) {
        auto* edit = window.controlAs<QLineEdit>(id);
        return edit ? edit->text().toStdString() : "";
    }
    // With the old text selected, the first key replaces it, so "-250" does not end up appended to
    // "0". The ASSERT leaves only this helper; the calling test goes on after it.
    static void ccwType(CColorChangeWindow& window, int id, const char* keys) {
        auto* edit = window.controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, keys);
    }
    static COLOR_BRUSH_PARAMS ccwParams(COLOR_BRUSH_OP& op) {
        COLOR_BRUSH_PARAMS p;
        op.viewParams(nullptr, &p);
        return p;
    }
    std::vector<std::string> messages_;
};

TEST_F(ColorChangeWindowTest, ItOpensOnTheOperationsParameters) {
    struct CASE {
        std::int16_t model;
        std::int16_t amounts[3];
        bool enabled[3];
        int index;
        const char* first_label;
        const char* shown[3];
    };
    // The second row stores 120 but shows 100, held to the upper bound. In the third, model 12 has
    // no entry of its own in the list and falls back to index 0 with the label R.
    const CASE CASES[] = {
        {1, {50, 0, 0}, {true, false, false}, 0, "R", {"50", "0", "0"}},
        {14, {-30, 120, 7}, {false, true, true}, 1, "H", {"-30", "100", "7"}},
        {12, {5, 6, 7}, {true, true, false}, 0, "R", {"5", "6", "7"}},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.model);
        COLOR_BRUSH_OP op;
        op.setColorModel(c.model);
        op.setChannel1(c.amounts[0], c.enabled[0] ? TRUE : FALSE);
        op.setChannel2(c.amounts[1], c.enabled[1] ? TRUE : FALSE);
        op.setChannel3(c.amounts[2], c.enabled[2] ? TRUE : FALSE);
        CColorChangeDlg dialog(&op, nullptr, 1, nullptr);
        CColorChangeWindow window(dialog);
        window.showModeless();
        EXPECT_EQ(window.windowTitle().toStdString(), "Color Change");
        EXPECT_EQ(window.controlAs<QComboBox>(CColorChangeWindow::ID_MODEL)->currentIndex(), c.index);
        EXPECT_EQ(window.controlAs<QCheckBox>(CColorChangeWindow::ID_ENABLED[0])->text().toStdString(), c.first_label);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(ccwText(window, CColorChangeWindow::ID_AMOUNTS[k]), c.shown[k]) << k;
            EXPECT_EQ(window.controlAs<QCheckBox>(CColorChangeWindow::ID_ENABLED[k])->isChecked(), c.enabled[k]) << k;
        }
        EXPECT_EQ(ccwParams(op).model, c.model) << "opening changes nothing";
        // In the second row this still reads 120 while the edit shows 100: the clamp applies to
        // the display until a control is used.
        EXPECT_EQ(ccwParams(op).amounts[1], c.amounts[1]);
        window.endDialog(CEffectRecordDlg::IDCANCEL);
    }
}

TEST_F(ColorChangeWindowTest, EveryControlStoresTheChannelsIntoTheOperation) {
    COLOR_BRUSH_OP op;
    // Starts from 0 so that the mode 1 read below can only have been written by the dialog.
    op.setMode(0);
    CColorChangeDlg dialog(&op, nullptr, 1, nullptr);
    CColorChangeWindow window(dialog);
    window.showModeless();
    // One entry gives three readings: the text stays -250, the slider stops at -100 and the
    // operation gets -100.
    ccwType(window, CColorChangeWindow::ID_AMOUNTS[0], "-250");
    EXPECT_EQ(ccwText(window, CColorChangeWindow::ID_AMOUNTS[0]), "-250");
    EXPECT_EQ(window.controlAs<QSlider>(CColorChangeWindow::ID_SLIDERS[0])->value(), -100);
    COLOR_BRUSH_PARAMS p = ccwParams(op);
    EXPECT_EQ(p.amounts[0], -100) << "held to the range";
    EXPECT_EQ(p.mode, 1) << "the dialog writes mode 1";
    auto* blue = window.controlAs<QCheckBox>(CColorChangeWindow::ID_ENABLED[2]);
    QTest::mouseClick(blue, Qt::LeftButton, Qt::NoModifier, blue->rect().center());
    auto* slider = window.controlAs<QSlider>(CColorChangeWindow::ID_SLIDERS[2]);
    slider->setFocus();
    // End takes a QSlider to its maximum, so the 100 in the edit checks both the top of the range
    // and the link from slider to edit.
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(ccwText(window, CColorChangeWindow::ID_AMOUNTS[2]), "100");
    p = ccwParams(op);
    EXPECT_TRUE(p.enabled[2]);
    EXPECT_EQ(p.amounts[2], 100);
    auto* list = window.controlAs<QComboBox>(CColorChangeWindow::ID_MODEL);
    list->setFocus();
    // End and Home pick the last and first list entries, which store 14 and 1. The label is read
    // in between, because the second box must have changed to S by then.
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(ccwParams(op).model, 14);
    EXPECT_EQ(window.controlAs<QCheckBox>(CColorChangeWindow::ID_ENABLED[1])->text().toStdString(), "S");
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(ccwParams(op).model, 1);
    window.endDialog(CEffectRecordDlg::IDCANCEL);
}

TEST_F(ColorChangeWindowTest, OkRefusesAnAmountOutOfRange) {
    COLOR_BRUSH_OP op;
    CColorChangeDlg dialog(&op, nullptr, 1, nullptr);
    CColorChangeWindow window(dialog);
    window.showModeless();
    ccwType(window, CColorChangeWindow::ID_AMOUNTS[1], "130");
    window.command(platform::ui::ID_OK);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("between '-100' and '100'"), std::string::npos) << messages_[0];
    EXPECT_EQ(ccwText(window, CColorChangeWindow::ID_AMOUNTS[1]), "100");
    // The edit now holds 100 instead of 130, so the same command is accepted this time.
    window.command(platform::ui::ID_OK);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(dialog.GetResult(), CEffectRecordDlg::IDOK);
}

}  // namespace
