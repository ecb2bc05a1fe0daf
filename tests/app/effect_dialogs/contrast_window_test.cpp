// The window of the Contrast dialog over a dialog built on a contrast
// operation: its template, the amount shown truncated, the edit and the
// slider following each other into the operation (typing past the range
// held silently), OK refused out of range with the nearer bound put in,
// Cancel giving the amount back, and the modal user that opens it for the
// Contrast dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include "app/effect_dialogs/contrast_window.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/effect_windows.h"
#include "app/effect_dialogs/generic_effect_window.h"
#include "app/shell/message_services.h"
#include "engine/effects/tonal/contrast.h"
#include "engine/model/session/cached_objects.h"
#include "platform/ui/dialog_template.h"
#include "support/session_test.h"

using app::effect_dialogs::CContrastDlg;
using app::effect_dialogs::CContrastWindow;
using app::effect_dialogs::CEffectDlg;

namespace {

// Over the session's Contrast operation (the dialog keeps a copy of the
// parameters of an operation a getter handed out), its messages collected.
class ContrastWindowTest : public SessionPoolTest {
protected:
    void SetUp() override {
        SessionPoolTest::SetUp();
        installShellStrings();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        op = dynamic_cast<CONTRAST_OP*>(viewCachedObject("ContrastOp"));
        ASSERT_NE(op, nullptr);
    }
    void TearDown() override {
        app::effect_dialogs::installEffectWindows(false);
        SessionPoolTest::TearDown();
    }
    float amount() const {
        float a = -9.0f;
        op->viewContrast(nullptr, &a);
        return a;
    }
    static void type(QLineEdit* edit, const char* text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    CONTRAST_OP* op = nullptr;
    std::vector<std::string> messages_;
};

TEST_F(ContrastWindowTest, TheTemplateAndTheAmountShownTruncated) {
    const platform::ui::DialogTemplate& t = app::effect_dialogs::contrastTemplate();
    EXPECT_EQ(t.id, 6218);
    std::vector<int> ids;
    for (const platform::ui::ControlTemplate& c : t.controls) ids.push_back(c.id);
    for (int id : {1005, 1006, 1070, 1068, 2192, 1000, 1, 2})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    // An amount of 0.259 shows as 25 (truncated, not rounded); -0.259 as -25.
    for (const auto& [stored, shown] : {std::pair{0.259f, 25}, std::pair{-0.259f, -25}, std::pair{1.0f, 100}}) {
        op->setContrast(stored);
        CContrastDlg dialog(op, nullptr, 1, nullptr);
        CContrastWindow window(dialog);
        window.showModeless();
        EXPECT_EQ(window.windowTitle().toStdString(), "Contrast");
        EXPECT_FALSE(window.control(CContrastWindow::ID_BRUSH)->isVisible()) << "no effect brush";
        EXPECT_EQ(window.controlAs<QLineEdit>(CContrastWindow::ID_CONTRAST_EDIT)->text().toInt(), shown);
        auto* slider = window.controlAs<QSlider>(CContrastWindow::ID_CONTRAST_SLIDER);
        EXPECT_EQ(slider->value(), shown);
        EXPECT_EQ(slider->minimum(), -100);
        EXPECT_EQ(slider->maximum(), 100);
        EXPECT_EQ(amount(), stored) << "opening writes nothing";
        window.endDialog(CEffectDlg::IDCANCEL);
    }
}

// Typing writes the percentage times 0.01 into the operation (held to
// -100..100 without rewriting the text) and moves the slider; the slider
// writes the edit and the amount.
TEST_F(ContrastWindowTest, TheEditAndTheSliderWriteTheAmount) {
    CContrastDlg dialog(op, nullptr, 1, nullptr);
    CContrastWindow window(dialog);
    window.showModeless();
    auto* edit = window.controlAs<QLineEdit>(CContrastWindow::ID_CONTRAST_EDIT);
    auto* slider = window.controlAs<QSlider>(CContrastWindow::ID_CONTRAST_SLIDER);
    type(edit, "-40");
    EXPECT_EQ(amount(), -40.0f * 0.01f);
    EXPECT_EQ(slider->value(), -40);
    type(edit, "300");
    EXPECT_EQ(amount(), 1.0f) << "held to 100";
    EXPECT_EQ(edit->text().toStdString(), "300") << "the text is not rewritten";
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(edit->text().toStdString(), "-100");
    EXPECT_EQ(amount(), -1.0f);
    // The opacity controls reach the dialog.
    type(window.controlAs<QLineEdit>(CContrastWindow::ID_OPACITY_EDIT), "35");
    EXPECT_EQ(dialog.GetOpacity(), 35);
    EXPECT_EQ(window.controlAs<QSlider>(CContrastWindow::ID_OPACITY_SLIDER)->value(), 35);
    window.endDialog(CEffectDlg::IDCANCEL);
}

// OK out of range keeps the window open and puts the nearer bound in (and
// in the amount); in range it ends the window and the dialog with OK.
// Cancel gives back the amount the operation had when the window opened.
TEST_F(ContrastWindowTest, OkRefusedOutOfRangeAndCancelGivesTheAmountBack) {
    {
        op->setContrast(0.1f);
        CContrastDlg dialog(op, nullptr, 1, nullptr);
        CContrastWindow window(dialog);
        window.showModeless();
        auto* edit = window.controlAs<QLineEdit>(CContrastWindow::ID_CONTRAST_EDIT);
        type(edit, "-250");
        window.command(platform::ui::ID_OK);
        EXPECT_TRUE(window.isVisible()) << "out of range: the window stays";
        EXPECT_EQ(dialog.GetResult(), 0);
        EXPECT_EQ(edit->text().toStdString(), "-100");
        EXPECT_EQ(amount(), -1.0f);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_NE(messages_[0].find("between '-100' and '100'. The closest value of '-100'"), std::string::npos)
            << messages_[0];
        type(edit, "55");
        window.command(platform::ui::ID_OK);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(dialog.GetResult(), CEffectDlg::IDOK);
        EXPECT_EQ(amount(), 55.0f * 0.01f);
    }
    for (bool escape : {false, true}) {
        op->setContrast(0.25f);
        CContrastDlg dialog(op, nullptr, 1, nullptr);
        CContrastWindow window(dialog);
        window.showModeless();
        type(window.controlAs<QLineEdit>(CContrastWindow::ID_CONTRAST_EDIT), "-70");
        EXPECT_EQ(amount(), -70.0f * 0.01f);
        if (escape) {
            QTest::keyClick(&window, Qt::Key_Escape);
        } else {
            window.command(platform::ui::ID_CANCEL);
        }
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(dialog.GetResult(), CEffectDlg::IDCANCEL);
        EXPECT_EQ(amount(), 0.25f) << "the amount given back";
    }
}

// Installed with the generic window, the Contrast dialog opens this window.
TEST_F(ContrastWindowTest, TheModalUserOpensItForTheContrastDialog) {
    app::effect_dialogs::installEffectWindows();
    int windows = 0;
    QTimer::singleShot(0, [&windows] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* window = dynamic_cast<CContrastWindow*>(top); window && window->isVisible()) {
                ++windows;
                auto* edit = window->controlAs<QLineEdit>(CContrastWindow::ID_CONTRAST_EDIT);
                edit->selectAll();
                QTest::keyClicks(edit, "20");
                window->command(platform::ui::ID_OK);
            }
        }
    });
    CContrastDlg dialog(op, nullptr, 1, nullptr);
    EXPECT_EQ(dialog.DoModal(), CEffectDlg::IDOK);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(amount(), 20.0f * 0.01f);
}

}  // namespace
