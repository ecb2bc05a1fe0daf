// The Brighten and Darken windows over the session's operations: their
// templates and captions, the amount they open with (the op's brightness,
// the magnitude of its darkness), typing moving the slider and writing the
// op's level (held silently to 1..100), the slider writing the edit, OK
// refused out of range with the range message and the nearer bound, OK
// within range ending with OK, Cancel putting the op's amount back, and the
// program's modal user opening them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/effect_dialogs/brighten_dlg.h"
#include "app/effect_dialogs/brighten_window.h"
#include "app/effect_dialogs/effect_windows.h"
#include "app/shell/message_dlg.h"
#include "app/shell/message_services.h"
#include "engine/effects/tonal/brighten_ops.h"
#include "engine/model/session/cached_objects.h"
#include "platform/ui/dialog_template.h"
#include "support/session_test.h"

using app::effect_dialogs::CAmountEffectDlg;
using app::effect_dialogs::CBrightenDlg;
using app::effect_dialogs::CBrightenWindow;
using app::effect_dialogs::CDarkenDlg;
using app::effect_dialogs::CEffectDlg;

namespace {

// Answers every message box while it lives with its first button, keeping
// the message ids and texts.
class BrwBoxAnswerer {
public:
    BrwBoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }
    std::vector<std::pair<int, std::string>> boxes;

private:
    void poll() {
        auto* box = dynamic_cast<CMessageDlg*>(QApplication::activeModalWidget());
        if (!box || box == answered_.data()) return;
        answered_ = box;
        std::string text;
        for (int i = 0; i < box->viewTextCount(); ++i) text += box->viewText(i);
        boxes.emplace_back(box->viewMessageId(), text);
        box->endDialog(1);
    }
    QTimer timer_;
    QPointer<QWidget> answered_;
};

struct BrwKind {
    const char* name;
    const char* getter;
    int template_id;
    const char* caption;
    const char* label;
    int level_sign;  // the level is 100 + sign x amount
};
const BrwKind BRW_KINDS[] = {
    {"brighten", "BrightenOp", 6217, "Brighten", "&Brightness:", +1},
    {"darken", "DarkenOp", 20500, "Darken", "&Darkness:", -1},
};

class BrightenWindowTest : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        installShellStrings();
    }
    void TearDown() override {
        app::effect_dialogs::installEffectWindows(false);
        SessionFileTest::TearDown();
    }
    // The session's op of the kind and a dialog over it.
    static BRED_OP* opOf(const BrwKind& k) { return dynamic_cast<BRED_OP*>(viewCachedObject(k.getter)); }
    static std::unique_ptr<CAmountEffectDlg> dialogOf(const BrwKind& k) {
        BRED_OP* op = opOf(k);
        if (k.level_sign > 0) return std::make_unique<CBrightenDlg>(op, nullptr, 1, nullptr);
        return std::make_unique<CDarkenDlg>(op, nullptr, 1, nullptr);
    }
    static std::int16_t levelOf(const BrwKind& k) {
        auto* effect = dynamic_cast<BRIGHTEN_EFFECT*>(dynamic_cast<EFFECT_OP*>(opOf(k))->viewEffect());
        return effect ? effect->viewLevel() : -1;
    }
    static QLineEdit* amountEdit(CBrightenWindow& window) {
        return window.controlAs<QLineEdit>(CBrightenWindow::ID_AMOUNT_EDIT);
    }
    static void typeAmount(CBrightenWindow& window, const char* text) {
        QLineEdit* edit = amountEdit(window);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
};

TEST_F(BrightenWindowTest, TheTemplateShowsTheOpsAmountAndOpacity) {
    for (const BrwKind& k : BRW_KINDS) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<CAmountEffectDlg> dialog = dialogOf(k);
        EXPECT_EQ(dialog->GetTemplateId(), k.template_id);
        EXPECT_EQ(dialog->GetAmount(), 20) << "a new op's level is 120 (Darken shows its magnitude)";
        const platform::ui::DialogTemplate& t = app::effect_dialogs::brightenTemplate(*dialog);
        EXPECT_EQ(t.id, k.template_id);
        EXPECT_EQ(t.caption, "Dialog");
        std::vector<int> ids;
        std::vector<std::string> texts;
        for (const platform::ui::ControlTemplate& c : t.controls) {
            ids.push_back(c.id);
            texts.push_back(c.text);
        }
        for (int id : {1005, 1006, 1070, 1068, 2192, 1000, 1, 2})
            EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
        EXPECT_NE(std::find(texts.begin(), texts.end(), k.label), texts.end());
        CBrightenWindow window(*dialog);
        window.showModeless();
        EXPECT_EQ(window.windowTitle().toStdString(), k.caption);
        EXPECT_FALSE(window.control(CBrightenWindow::ID_BRUSH)->isVisible());
        EXPECT_EQ(amountEdit(window)->text().toStdString(), "20");
        // The thumb sits on a whole pixel of the track: within one of it.
        EXPECT_NEAR(window.sliderAmount(), 20, 1);
        EXPECT_NE(dynamic_cast<CValueSlider*>(window.control(CBrightenWindow::ID_AMOUNT_SLIDER)), nullptr);
        EXPECT_EQ(window.controlAs<QLineEdit>(CBrightenWindow::ID_OPACITY_EDIT)->text().toStdString(), "100");
        window.endDialog(CEffectDlg::IDCANCEL);
    }
}

// Typing the amount writes the op's level at once and moves the slider; a
// value past the range is held to it silently (the text stays as typed);
// the slider's position written into the edit is the amount too.
TEST_F(BrightenWindowTest, TypingTheAmountWritesTheOpAndMovesTheSlider) {
    struct Typed {
        const char* text;
        int amount;
    } const TYPED[] = {{"35", 35}, {"100", 100}, {"1", 1}, {"250", 100}, {"0", 1}};
    for (const BrwKind& k : BRW_KINDS) {
        std::unique_ptr<CAmountEffectDlg> dialog = dialogOf(k);
        CBrightenWindow window(*dialog);
        window.showModeless();
        for (const Typed& t : TYPED) {
            SCOPED_TRACE(std::string(k.name) + " " + t.text);
            typeAmount(window, t.text);
            EXPECT_EQ(amountEdit(window)->text().toStdString(), t.text);
            EXPECT_EQ(dialog->GetAmount(), t.amount);
            EXPECT_NEAR(window.sliderAmount(), t.amount, 1);
            EXPECT_EQ(levelOf(k), 100 + k.level_sign * t.amount);
        }
        // The slider's buddy: a position written into the edit.
        auto* slider = dynamic_cast<CValueSlider*>(window.control(CBrightenWindow::ID_AMOUNT_SLIDER));
        ASSERT_NE(slider, nullptr);
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 1, slider->height() / 2));
        EXPECT_EQ(amountEdit(window)->text().toStdString(), "100");
        EXPECT_EQ(dialog->GetAmount(), 100);
        EXPECT_EQ(levelOf(k), 100 + k.level_sign * 100);
        window.endDialog(CEffectDlg::IDCANCEL);
    }
}

// OK with an amount outside 1..100: the range message 4023, the nearer bound
// in the edit and the op, the window still open; OK again ends it with OK
// (nothing to apply it to here: no picture). Cancel puts the op's amount
// back as it was when the dialog opened.
TEST_F(BrightenWindowTest, OkRefusesOutOfRangeAndCancelPutsTheAmountBack) {
    struct Refused {
        const char* text;
        const char* bound;
    } const REFUSED[] = {{"400", "100"}, {"0", "1"}};
    for (const BrwKind& k : BRW_KINDS) {
        for (const Refused& r : REFUSED) {
            SCOPED_TRACE(std::string(k.name) + " " + r.text);
            std::unique_ptr<CAmountEffectDlg> dialog = dialogOf(k);
            CBrightenWindow window(*dialog);
            window.showModeless();
            typeAmount(window, r.text);
            BrwBoxAnswerer answerer;
            window.command(platform::ui::ID_OK);
            ASSERT_EQ(answerer.boxes.size(), 1u);
            EXPECT_EQ(answerer.boxes[0].first, CVLEdit::STR_RANGE);
            EXPECT_NE(answerer.boxes[0].second.find("between '1' and '100'"), std::string::npos)
                << answerer.boxes[0].second;
            EXPECT_TRUE(window.isVisible()) << "refused: the window stays";
            EXPECT_EQ(dialog->GetResult(), 0);
            EXPECT_EQ(amountEdit(window)->text().toStdString(), r.bound);
            EXPECT_EQ(dialog->GetAmount(), std::stoi(r.bound));
            EXPECT_EQ(levelOf(k), 100 + k.level_sign * std::stoi(r.bound));
            window.command(platform::ui::ID_OK);
            EXPECT_EQ(answerer.boxes.size(), 1u);
            EXPECT_FALSE(window.isVisible());
            EXPECT_EQ(dialog->GetResult(), CEffectDlg::IDOK);
        }
        // The op's amount back to 20, then changed and cancelled.
        auto* effect = dynamic_cast<BRIGHTEN_EFFECT*>(dynamic_cast<EFFECT_OP*>(opOf(k))->viewEffect());
        effect->setLevel(static_cast<std::int16_t>(100 + k.level_sign * 20));
        for (const bool escape : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (escape ? " escape" : " cancel"));
            std::unique_ptr<CAmountEffectDlg> dialog = dialogOf(k);
            CBrightenWindow window(*dialog);
            window.showModeless();
            typeAmount(window, "77");
            EXPECT_EQ(levelOf(k), 100 + k.level_sign * 77);
            if (escape) {
                QTest::keyClick(&window, Qt::Key_Escape);
            } else {
                window.command(platform::ui::ID_CANCEL);
            }
            EXPECT_FALSE(window.isVisible());
            EXPECT_EQ(dialog->GetResult(), CEffectDlg::IDCANCEL);
            EXPECT_EQ(levelOf(k), 100 + k.level_sign * 20) << "the op's amount as it was";
        }
    }
}

// Installed, the program's windows open for the Brighten and Darken dialogs
// and for the generic template; another template ends at once with Cancel.
TEST_F(BrightenWindowTest, TheProgramsModalUserOpensTheirWindows) {
    app::effect_dialogs::installEffectWindows();
    std::vector<std::string> opened;
    const auto answerWith = [&opened](int button) {
        QTimer::singleShot(0, [&opened, button] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* window = dynamic_cast<platform::ui::Dialog*>(top);
                if (!window || !window->isVisible()) continue;
                opened.push_back(window->windowTitle().toStdString());
                window->command(button);
            }
        });
    };
    for (const BrwKind& k : BRW_KINDS) {
        std::unique_ptr<CAmountEffectDlg> dialog = dialogOf(k);
        answerWith(platform::ui::ID_OK);
        EXPECT_EQ(dialog->DoModal(), CEffectDlg::IDOK);
    }
    CEffectDlg generic(nullptr, CEffectDlg::GENERIC_TEMPLATE, nullptr, 0, 0, 1, nullptr, "Negative");
    answerWith(platform::ui::ID_CANCEL);
    EXPECT_EQ(generic.DoModal(), CEffectDlg::IDCANCEL);
    EXPECT_EQ(opened, (std::vector<std::string>{"Brighten", "Darken", "Negative"}));
    app::effect_dialogs::CRippleDlg own(nullptr, nullptr, 1, nullptr);
    EXPECT_EQ(own.DoModal(), CEffectDlg::IDCANCEL);
    EXPECT_EQ(opened.size(), 3u) << "no window for a template not built";
}

}  // namespace
