// The window of the Posterize dialog over a posterize operation: it opens on
// the operation's model and counts (labels and ranges by model, CMYK shown
// though not offered), typing and sliding store held counts into the
// operation, a model chosen again gets back the counts typed for it, OK
// refused with the range message and the nearer bound, and the modal user
// that opens it for the Posterize dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "app/effect_dialogs/effect_record_dlg.h"
#include "app/effect_dialogs/effect_windows.h"
#include "app/effect_dialogs/posterize_window.h"
#include "app/shell/message_services.h"
#include "engine/effects/tonal/posterize.h"
#include "support/session_test.h"

using app::effect_dialogs::CEffectRecordDlg;
using app::effect_dialogs::CPosterizeDlg;
using app::effect_dialogs::CPosterizeWindow;

namespace {

struct PwLevels {
    std::int32_t model, l1, l2, l3;
    bool operator==(const PwLevels&) const = default;
};

class PosterizeWindowTest : public SessionPoolTest {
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
    static PwLevels levelsOf(POSTERIZE_OP& op) {
        PwLevels l{};
        op.viewColorLevels(nullptr, &l.model, &l.l1, &l.l2, &l.l3);
        return l;
    }
    static std::string text(CPosterizeWindow& window, int id) {
        if (auto* edit = window.controlAs<QLineEdit>(id)) return edit->text().toStdString();
        if (auto* label = window.controlAs<QLabel>(id)) return label->text().toStdString();
        return "";
    }
    static void type(CPosterizeWindow& window, int id, const char* keys) {
        auto* edit = window.controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, keys);
    }
    static void choose(CPosterizeWindow& window, int index) {
        auto* list = window.controlAs<QComboBox>(CPosterizeWindow::ID_MODE);
        ASSERT_NE(list, nullptr);
        list->setFocus();
        QTest::keyClick(list, index == 0 ? Qt::Key_Home : Qt::Key_End);
        ASSERT_EQ(list->currentIndex(), index);
    }
    std::vector<std::string> messages_;
};

// Each model shows its labels, ranges and the operation's counts.
TEST_F(PosterizeWindowTest, ItOpensOnTheOperationsModelAndCounts) {
    struct CASE {
        PwLevels levels;
        int index;
        std::vector<std::string> labels;
        int low, high;  // of the first channel
    };
    const CASE CASES[] = {
        {{1, 4, 4, 4}, 0, {"R", "G", "B"}, 2, 255},
        {{14, 12, 7, 50}, 1, {"H", "S", "B"}, 3, 359},
        {{12, 3, 5, 9}, -1, {"C", "M", "Y"}, 2, 255},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.levels.model);
        POSTERIZE_OP op;
        op.setColorLevels(c.levels.model, c.levels.l1, c.levels.l2, c.levels.l3);
        CPosterizeDlg dialog(&op, nullptr, 1, nullptr);
        CPosterizeWindow window(dialog);
        window.showModeless();
        EXPECT_EQ(window.windowTitle().toStdString(), "Posterize");
        EXPECT_EQ(window.templateId(), 20503);
        EXPECT_EQ(window.controlAs<QComboBox>(CPosterizeWindow::ID_MODE)->count(), 2);
        EXPECT_EQ(window.controlAs<QComboBox>(CPosterizeWindow::ID_MODE)->currentIndex(), c.index);
        EXPECT_EQ(window.shownModel(), c.levels.model);
        const int counts[3] = {c.levels.l1, c.levels.l2, c.levels.l3};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(text(window, CPosterizeWindow::ID_LABELS[k]), c.labels[static_cast<std::size_t>(k)]);
            EXPECT_EQ(text(window, CPosterizeWindow::ID_LEVELS[k]), std::to_string(counts[k]));
            EXPECT_EQ(window.controlAs<QSlider>(CPosterizeWindow::ID_SLIDERS[k])->value(), counts[k]);
        }
        EXPECT_EQ(window.controlAs<QSlider>(CPosterizeWindow::ID_SLIDERS[0])->minimum(), c.low);
        EXPECT_EQ(window.controlAs<QSlider>(CPosterizeWindow::ID_SLIDERS[0])->maximum(), c.high);
        EXPECT_EQ(levelsOf(op), c.levels) << "opening changes nothing";
        EXPECT_EQ(text(window, CPosterizeWindow::ID_OPACITY_EDIT), "100");
        window.endDialog(CEffectRecordDlg::IDCANCEL);
    }
    int low = 0, high = 0;
    CPosterizeWindow::rangeOf(14, 2, &low, &high);
    EXPECT_EQ(low, 2);
    EXPECT_EQ(high, 100);
}

// A count typed is held to its range for the operation while the text stays
// as typed; the slider writes the edit; HSB and back restores the counts
// typed under RGB, and HSB starts at 3, 2, 2.
TEST_F(PosterizeWindowTest, TypingSlidingAndSwitchingModelsStoreIntoTheOperation) {
    POSTERIZE_OP op;
    CPosterizeDlg dialog(&op, nullptr, 1, nullptr);
    CPosterizeWindow window(dialog);
    window.showModeless();
    type(window, CPosterizeWindow::ID_LEVELS[0], "400");
    EXPECT_EQ(text(window, CPosterizeWindow::ID_LEVELS[0]), "400");
    EXPECT_EQ(window.controlAs<QSlider>(CPosterizeWindow::ID_SLIDERS[0])->value(), 255);
    EXPECT_EQ(levelsOf(op), (PwLevels{1, 255, 4, 4}));
    type(window, CPosterizeWindow::ID_LEVELS[0], "5");
    type(window, CPosterizeWindow::ID_LEVELS[1], "6");
    auto* slider = window.controlAs<QSlider>(CPosterizeWindow::ID_SLIDERS[2]);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(text(window, CPosterizeWindow::ID_LEVELS[2]), "2");
    EXPECT_EQ(levelsOf(op), (PwLevels{1, 5, 6, 2}));

    choose(window, 1);
    EXPECT_EQ(window.shownModel(), 14);
    EXPECT_EQ(text(window, CPosterizeWindow::ID_LABELS[0]), "H");
    EXPECT_EQ(levelsOf(op), (PwLevels{14, 3, 2, 2}));
    type(window, CPosterizeWindow::ID_LEVELS[1], "150");
    EXPECT_EQ(levelsOf(op), (PwLevels{14, 3, 100, 2})) << "saturation held to 100";
    choose(window, 0);
    EXPECT_EQ(levelsOf(op), (PwLevels{1, 5, 6, 2}));
    const char* const typed[3] = {"5", "6", "2"};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(text(window, CPosterizeWindow::ID_LEVELS[k]), typed[k]);
    choose(window, 1);
    EXPECT_EQ(text(window, CPosterizeWindow::ID_LEVELS[1]), "150") << "as typed under HSB";
    window.endDialog(CEffectRecordDlg::IDCANCEL);
}

// OK with a count out of range shows the range message with the nearer
// bound, which replaces it; the window stays. Then OK ends it.
TEST_F(PosterizeWindowTest, OkRefusesACountOutOfRange) {
    POSTERIZE_OP op;
    op.setColorLevels(14, 10, 10, 10);
    CPosterizeDlg dialog(&op, nullptr, 1, nullptr);
    CPosterizeWindow window(dialog);
    window.showModeless();
    type(window, CPosterizeWindow::ID_LEVELS[0], "1");
    window.command(platform::ui::ID_OK);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("between '3' and '359'"), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find("value of '3'"), std::string::npos) << messages_[0];
    EXPECT_EQ(text(window, CPosterizeWindow::ID_LEVELS[0]), "3");
    EXPECT_EQ(levelsOf(op), (PwLevels{14, 3, 10, 10}));
    window.command(platform::ui::ID_OK);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(dialog.GetResult(), CEffectRecordDlg::IDOK);
    EXPECT_EQ(messages_.size(), 1u);
}

// Installed, the effect windows' modal user opens this window for the
// Posterize dialog.
TEST_F(PosterizeWindowTest, TheModalUserOpensItForThePosterizeDialog) {
    app::effect_dialogs::installEffectWindows();
    int windows = 0;
    QTimer::singleShot(0, [&windows] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* window = dynamic_cast<CPosterizeWindow*>(top); window && window->isVisible()) {
                ++windows;
                window->command(platform::ui::ID_OK);
            }
        }
    });
    POSTERIZE_OP op;
    CPosterizeDlg dialog(&op, nullptr, 1, nullptr);
    EXPECT_EQ(dialog.DoModal(), CEffectRecordDlg::IDOK);
    EXPECT_EQ(windows, 1);
}

}  // namespace
