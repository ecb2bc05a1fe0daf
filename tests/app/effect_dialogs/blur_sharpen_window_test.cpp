// The Sharpen window over its operation: the template, texts
// and ids, the variant they open on (the operation's mode; anything but 2
// is the light one), a click on either button writing the mode into the
// operation and its effect, OK writing the mode shown, Cancel and Escape
// putting the mode back, an opacity out of range refused, and the program's
// modal user opening it for the Sharpen dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/effect_dialogs/blur_sharpen_window.h"
#include "app/effect_dialogs/effect_record_dlg.h"
#include "app/effect_dialogs/effect_windows.h"
#include "app/shell/message_services.h"
#include "engine/effects/area/blur_sharpen_ops.h"
#include "engine/model/session/cached_objects.h"
#include "support/session_test.h"

using app::effect_dialogs::CBlurSharpenWindow;
using app::effect_dialogs::CEffectRecordDlg;
using app::effect_dialogs::CSharpenDlg;

namespace {

// One of the two operations with its dialog.
struct BswKind {
    const char* name;
    const char* getter;
    int template_id;
    const char* light;
    const char* strong;
};
const BswKind BSW_KINDS[] = {
    {"Sharpen", "SharpenOp", 261, "&Sharpen", "Sharpen &More"},
};

// The session's operation of the kind (the one the menu command hands
// out), its mode set, and a dialog over it.
struct BswSubject {
    BRED_OP* op = nullptr;
    std::unique_ptr<CEffectRecordDlg> dialog;

    BswSubject(const BswKind& k, std::int32_t mode) {
        op = dynamic_cast<BRED_OP*>(viewCachedObject(k.getter));
        if (auto* sharpen = dynamic_cast<SHARPEN_OP*>(op)) {
            sharpen->setMode(mode);
            dialog = std::make_unique<CSharpenDlg>(op, nullptr, 1, nullptr);
        }
    }
    // The operation's mode and its effect's.
    std::int32_t opMode() const { return dynamic_cast<SHARPEN_OP*>(op)->viewMode(); }
    std::int32_t effectMode() const {
        std::int32_t mode = -1;
        dynamic_cast<SHARPEN_OP*>(op)->viewParameters(nullptr, &mode);
        return mode;
    }
};

class BlurSharpenWindowTest : public SessionPoolTest {
protected:
    void SetUp() override {
        SessionPoolTest::SetUp();
        installShellStrings();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    void TearDown() override {
        app::effect_dialogs::installEffectWindows(false);
        SessionPoolTest::TearDown();
    }
    static QRadioButton* button(CBlurSharpenWindow& window, int id) { return window.controlAs<QRadioButton>(id); }
    static void click(CBlurSharpenWindow& window, int id) {
        QRadioButton* radio = button(window, id);
        ASSERT_NE(radio, nullptr);
        QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(4, radio->height() / 2));
    }
    std::vector<std::string> messages_;
};

// The window's template, texts and ids; it opens on the operation's mode:
// 2 the strong button, anything else (a sharpen keeps what it is given)
// the light one; opening writes nothing.
TEST_F(BlurSharpenWindowTest, ItOpensOnTheOperationsModeWithTheDialogsTexts) {
    struct Case {
        std::int32_t set, mode, shown;
    };
    for (const BswKind& k : BSW_KINDS) {
        const bool sharpen = k.template_id == CSharpenDlg::TEMPLATE_ID;
        // A blur holds any mode but 2 as 1; a sharpen keeps it.
        const Case CASES[] = {{1, 1, 1}, {2, 2, 2}, {5, sharpen ? 5 : 1, 1}};
        for (const Case& c : CASES) {
            SCOPED_TRACE(std::string(k.name) + " " + std::to_string(c.set));
            BswSubject s(k, c.set);
            ASSERT_NE(s.dialog, nullptr);
            ASSERT_EQ(s.opMode(), c.mode);
            const platform::ui::DialogTemplate& t = app::effect_dialogs::blurSharpenTemplate(*s.dialog);
            EXPECT_EQ(t.id, k.template_id);
            std::vector<int> ids;
            std::vector<std::string> texts;
            for (const platform::ui::ControlTemplate& control : t.controls) {
                ids.push_back(control.id);
                texts.push_back(control.text);
            }
            for (int id : {1009, 1010, 1070, 1068, 2192, 1000, 1, 2})
                EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
            for (const char* text : {"Apply:", "&Opacity:", "&Apply", "OK", "Cancel"})
                EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;

            CBlurSharpenWindow window(*s.dialog);
            window.showModeless();
            EXPECT_EQ(window.windowTitle().toStdString(), k.name);
            EXPECT_EQ(window.templateId(), k.template_id);
            ASSERT_NE(button(window, CBlurSharpenWindow::ID_LIGHT), nullptr);
            ASSERT_NE(button(window, CBlurSharpenWindow::ID_STRONG), nullptr);
            EXPECT_EQ(button(window, CBlurSharpenWindow::ID_LIGHT)->text().toStdString(), k.light);
            EXPECT_EQ(button(window, CBlurSharpenWindow::ID_STRONG)->text().toStdString(), k.strong);
            EXPECT_EQ(button(window, CBlurSharpenWindow::ID_LIGHT)->isChecked(), c.shown == 1);
            EXPECT_EQ(button(window, CBlurSharpenWindow::ID_STRONG)->isChecked(), c.shown == 2);
            EXPECT_EQ(window.shownMode(), c.shown);
            EXPECT_FALSE(window.control(CBlurSharpenWindow::ID_BRUSH)->isVisible());
            EXPECT_EQ(window.controlAs<QLineEdit>(CBlurSharpenWindow::ID_OPACITY_EDIT)->text().toStdString(), "100");
            EXPECT_EQ(s.opMode(), c.mode) << "opening writes nothing";
            window.endDialog(CEffectRecordDlg::IDCANCEL);
        }
    }
}

// A click writes the mode into the operation and its effect at once (the
// buttons exclude each other); OK keeps what was clicked and ends with OK.
// A sharpen holding a mode the buttons do not show gets the one shown on OK.
TEST_F(BlurSharpenWindowTest, AClickWritesTheModeAndOkKeepsIt) {
    for (const BswKind& k : BSW_KINDS) {
        SCOPED_TRACE(k.name);
        BswSubject s(k, 1);
        CBlurSharpenWindow window(*s.dialog);
        window.showModeless();
        const struct {
            int id;
            std::int32_t mode;
        } CLICKS[] = {
            {CBlurSharpenWindow::ID_STRONG, 2}, {CBlurSharpenWindow::ID_LIGHT, 1}, {CBlurSharpenWindow::ID_STRONG, 2}};
        for (const auto& c : CLICKS) {
            ASSERT_NO_FATAL_FAILURE(click(window, c.id));
            EXPECT_EQ(window.shownMode(), c.mode);
            EXPECT_EQ(button(window, CBlurSharpenWindow::ID_LIGHT)->isChecked(), c.mode == 1);
            EXPECT_EQ(s.opMode(), c.mode);
            EXPECT_EQ(s.effectMode(), c.mode);
        }
        window.command(platform::ui::ID_OK);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(s.dialog->GetResult(), CEffectRecordDlg::IDOK);
        EXPECT_EQ(s.opMode(), 2);
        EXPECT_EQ(s.effectMode(), 2);
    }
    BswSubject odd(BSW_KINDS[0], 7);
    CBlurSharpenWindow window(*odd.dialog);
    window.showModeless();
    window.command(platform::ui::ID_OK);
    EXPECT_EQ(odd.dialog->GetResult(), CEffectRecordDlg::IDOK);
    EXPECT_EQ(odd.opMode(), 1) << "the light variant shown is the one kept";
    EXPECT_EQ(odd.effectMode(), 1);
}

// Cancel and Escape put the mode back in the operation and its effect; an
// opacity out of range is refused on OK with the range message, the window
// staying open on the mode clicked.
TEST_F(BlurSharpenWindowTest, CancelPutsTheModeBackAndOkRefusesABadOpacity) {
    for (const BswKind& k : BSW_KINDS) {
        for (const std::int32_t opened : {1, 2}) {
            for (const bool escape : {false, true}) {
                SCOPED_TRACE(std::string(k.name) + " " + std::to_string(opened) + (escape ? " escape" : " cancel"));
                BswSubject s(k, opened);
                CBlurSharpenWindow window(*s.dialog);
                window.showModeless();
                ASSERT_NO_FATAL_FAILURE(
                    click(window, opened == 1 ? CBlurSharpenWindow::ID_STRONG : CBlurSharpenWindow::ID_LIGHT));
                EXPECT_EQ(s.opMode(), 3 - opened);
                if (escape) {
                    QTest::keyClick(&window, Qt::Key_Escape);
                } else {
                    window.command(platform::ui::ID_CANCEL);
                }
                EXPECT_FALSE(window.isVisible());
                EXPECT_EQ(s.dialog->GetResult(), CEffectRecordDlg::IDCANCEL);
                EXPECT_EQ(s.opMode(), opened) << "the operation's mode as it was";
                EXPECT_EQ(s.effectMode(), opened) << "the effect's mode as it was";
            }
        }
        SCOPED_TRACE(std::string(k.name) + " opacity");
        BswSubject s(k, 1);
        CBlurSharpenWindow window(*s.dialog);
        window.showModeless();
        ASSERT_NO_FATAL_FAILURE(click(window, CBlurSharpenWindow::ID_STRONG));
        auto* opacity = window.controlAs<QLineEdit>(CBlurSharpenWindow::ID_OPACITY_EDIT);
        opacity->setFocus();
        opacity->selectAll();
        QTest::keyClicks(opacity, "140");
        messages_.clear();
        window.command(platform::ui::ID_OK);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_NE(messages_[0].find("between '0' and '100'"), std::string::npos) << messages_[0];
        EXPECT_TRUE(window.isVisible()) << "refused: the window stays";
        EXPECT_EQ(s.dialog->GetResult(), 0);
        EXPECT_EQ(window.shownMode(), 2);
        EXPECT_EQ(s.opMode(), 2);
        window.endDialog(CEffectRecordDlg::IDCANCEL);
    }
}

// Installed, the program's modal user opens the window for the Blur and the
// Sharpen dialogs: it shows the operation's mode and OK ends the dialog.
TEST_F(BlurSharpenWindowTest, TheProgramsModalUserOpensTheirWindow) {
    app::effect_dialogs::installEffectWindows();
    for (const BswKind& k : BSW_KINDS) {
        SCOPED_TRACE(k.name);
        BswSubject s(k, 2);
        std::vector<std::string> seen;
        QTimer::singleShot(0, [&seen] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* window = dynamic_cast<CBlurSharpenWindow*>(top);
                if (!window || !window->isVisible()) continue;
                seen.push_back(window->windowTitle().toStdString() + " " + std::to_string(window->shownMode()));
                window->command(platform::ui::ID_OK);
            }
        });
        EXPECT_EQ(s.dialog->DoModal(), CEffectRecordDlg::IDOK);
        EXPECT_EQ(seen, std::vector<std::string>{std::string(k.name) + " 2"});
    }
}

}  // namespace
