// The window of the generic effect dialog over a dialog that applies
// nothing: its template, its caption, the opacity edit and slider following
// each other into the dialog, OK refused out of range and ending in range,
// Cancel and Escape ending with Cancel, and the modal user that opens it
// only for the generic template.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "app/effect_dialogs/effect_record_dlg.h"
#include "app/effect_dialogs/effect_windows.h"
#include "app/effect_dialogs/generic_effect_window.h"
#include "platform/ui/dialog_template.h"

using app::effect_dialogs::CEffectRecordDlg;
using app::effect_dialogs::CGenericEffectWindow;

namespace {

class GenericEffectWindowTest : public ::testing::Test {
protected:
    void TearDown() override { app::effect_dialogs::installEffectWindows(false); }
};

TEST_F(GenericEffectWindowTest, TheTemplateHoldsTheOpacityApplyOkAndCancel) {
    const platform::ui::DialogTemplate& t = app::effect_dialogs::genericEffectTemplate();
    EXPECT_EQ(t.id, 6361);
    EXPECT_EQ(t.caption, "Dialog");
    std::vector<int> ids;
    for (const platform::ui::ControlTemplate& c : t.controls) ids.push_back(c.id);
    for (int id : {1070, 1068, 2192, 1000, 1, 2})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    CEffectRecordDlg dialog(nullptr, CEffectRecordDlg::GENERIC_TEMPLATE, nullptr, 0, 0, 1, nullptr, "Negative");
    CGenericEffectWindow window(dialog);
    window.showModeless();
    EXPECT_EQ(window.windowTitle().toStdString(), "Negative");
    EXPECT_FALSE(window.control(CGenericEffectWindow::ID_BRUSH)->isVisible()) << "no effect brush";
    EXPECT_EQ(window.controlAs<QPushButton>(CGenericEffectWindow::ID_APPLY)->text().toStdString(), "&Apply");
    EXPECT_EQ(window.controlAs<QLineEdit>(CGenericEffectWindow::ID_OPACITY_EDIT)->text().toStdString(), "100");
    EXPECT_EQ(window.controlAs<QSlider>(CGenericEffectWindow::ID_OPACITY_SLIDER)->value(), 100);
    window.endDialog(CEffectRecordDlg::IDCANCEL);
}

// Typing into the edit moves the slider, moving the slider writes the edit;
// both reach the dialog's opacity.
TEST_F(GenericEffectWindowTest, TheEditAndTheSliderFollowEachOtherIntoTheDialog) {
    CEffectRecordDlg dialog(nullptr, CEffectRecordDlg::GENERIC_TEMPLATE, nullptr, 0, 0, 1, nullptr, "Negative");
    CGenericEffectWindow window(dialog);
    window.showModeless();
    auto* edit = window.controlAs<QLineEdit>(CGenericEffectWindow::ID_OPACITY_EDIT);
    auto* slider = window.controlAs<QSlider>(CGenericEffectWindow::ID_OPACITY_SLIDER);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(slider, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "40");
    EXPECT_EQ(slider->value(), 40);
    EXPECT_EQ(dialog.GetOpacity(), 40);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(edit->text().toStdString(), "100");
    EXPECT_EQ(dialog.GetOpacity(), 100);
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(edit->text().toStdString(), "0");
    EXPECT_EQ(dialog.GetOpacity(), 0);
    window.endDialog(CEffectRecordDlg::IDCANCEL);
}

// OK with a value out of range keeps the window open (the dialog refuses
// it); within range it ends the window and the dialog with OK. Cancel and
// Escape end both with Cancel.
TEST_F(GenericEffectWindowTest, OkRefusedOutOfRangeCancelAndEscapeCancel) {
    {
        CEffectRecordDlg dialog(nullptr, CEffectRecordDlg::GENERIC_TEMPLATE, nullptr, 0, 0, 1, nullptr, "Negative");
        CGenericEffectWindow window(dialog);
        window.showModeless();
        auto* edit = window.controlAs<QLineEdit>(CGenericEffectWindow::ID_OPACITY_EDIT);
        edit->selectAll();
        QTest::keyClicks(edit, "150");
        window.command(platform::ui::ID_OK);
        EXPECT_TRUE(window.isVisible()) << "out of range: the window stays";
        EXPECT_EQ(dialog.GetResult(), 0);
        edit->selectAll();
        QTest::keyClicks(edit, "60");
        window.command(platform::ui::ID_OK);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(dialog.GetResult(), CEffectRecordDlg::IDOK);
        EXPECT_EQ(dialog.GetOpacity(), 60);
    }
    for (bool escape : {false, true}) {
        CEffectRecordDlg dialog(nullptr, CEffectRecordDlg::GENERIC_TEMPLATE, nullptr, 0, 0, 1, nullptr, "Negative");
        CGenericEffectWindow window(dialog);
        window.showModeless();
        if (escape) {
            QTest::keyClick(&window, Qt::Key_Escape);
        } else {
            window.command(platform::ui::ID_CANCEL);
        }
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(dialog.GetResult(), CEffectRecordDlg::IDCANCEL);
    }
}

// Installed, the window is the modal user of the generic dialogs only: a
// dialog of its own template still ends at once with Cancel.
TEST_F(GenericEffectWindowTest, TheModalUserOpensTheWindowForTheGenericTemplateOnly) {
    app::effect_dialogs::installEffectWindows();
    int windows = 0;
    QTimer::singleShot(0, [&windows] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* window = dynamic_cast<CGenericEffectWindow*>(top); window && window->isVisible()) {
                ++windows;
                window->command(platform::ui::ID_OK);
            }
        }
    });
    CEffectRecordDlg generic(nullptr, CEffectRecordDlg::GENERIC_TEMPLATE, nullptr, 0, 0, 1, nullptr, "Negative");
    EXPECT_EQ(generic.DoModal(), CEffectRecordDlg::IDOK);
    EXPECT_EQ(windows, 1);
    app::effect_dialogs::CRippleDlg own(nullptr, nullptr, 1, nullptr);
    EXPECT_EQ(own.DoModal(), CEffectRecordDlg::IDCANCEL);
    EXPECT_EQ(windows, 1) << "no window for a template of its own";
}

}  // namespace
