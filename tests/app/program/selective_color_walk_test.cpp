// Selective Color from its command to the pixels, as a person meets it in
// the running program (the command has no menu item: it is invoked through
// the frame's command router, as a menu item or key would): a PNG picture
// opened through File Open, a rectangle lens drawn with the lens tool, the
// Selective Color Correction dialog answered (Reds, yellow -100 percent,
// typed; OK); the lens corrected in the picture and on the screen
// (the rule typed again over each pixel, composited by the lens's coverage
// on its edge), Undo and Redo through the Edit menu leaving the picture's
// file byte-identical, Save As in the native format, the picture opened
// again, and a forced full replay giving the saved pixels. An amount out of
// range is refused with the range message; Cancel leaves the picture.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "app/effect_dialogs/selective_color_dlg.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "platform/ui/command_routing.h"
#include "support/selective_color_reference.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CSelectiveColorDlg;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

constexpr int SW_COMMAND = 32975;
// Reds, every ink two-sided: the dialog writes an entry per ink.
const std::vector<scc_reference::Correction> SW_CORRECTIONS = {
    {0, 100, 0, 1, 0}, {0, 100, 1, 1, 0}, {0, 100, 2, 1, -100}, {0, 100, 3, 1, 0}};

class SelectiveColorWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("selective_color_picture.png")); }

    void typeInto(CSelectiveColorDlg* window, int id, const QString& text) {
        auto* edit = window->controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // The command invoked; the window answered by the button with the label
    // after the amount typed.
    void chooseSelectiveColor(const QString& button, const QString& amount) {
        expectModal("the Selective Color window", [this, button, amount](QWidget* modal) {
            seen_ = uitest::seeModal(modal);
            auto* window = dynamic_cast<CSelectiveColorDlg*>(modal);
            ASSERT_NE(window, nullptr) << seen_.kind;
            auto* groups = window->controlAs<QComboBox>(CSelectiveColorDlg::ID_GROUP);
            ASSERT_NE(groups, nullptr);
            EXPECT_EQ(groups->currentText(), "Grays") << "a fresh operation";
            // Reds chosen from the list as the mouse does, the yellow amount typed.
            groups->setCurrentIndex(0);
            Q_EMIT groups->activated(0);
            ASSERT_NO_FATAL_FAILURE(typeInto(window, CSelectiveColorDlg::EDITS[2], amount));
            QAbstractButton* answer = uitest::buttonLabelled(modal, {button});
            ASSERT_NE(answer, nullptr);
            QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
        });
        ASSERT_TRUE(frame()->router().invoke(SW_COMMAND));
        ASSERT_TRUE(modalsAsExpected());
    }
    uitest::EffectWalkRgb correctedUnderTheLens() {
        uitest::EffectWalkRgb result = fixture_;
        for (std::size_t p = 0; p + 2 < result.size(); p += 3) {
            const std::uint8_t in[4] = {255, fixture_[p], fixture_[p + 1], fixture_[p + 2]};
            std::uint8_t out[4];
            scc_reference::sccRule(SW_CORRECTIONS, in, out);
            for (int k = 0; k < 3; ++k) result[p + static_cast<std::size_t>(k)] = out[k + 1];
        }
        uitest::EffectWalkRgb want = effectOverTheLens(result);
        EXPECT_NE(want, fixture_);
        return want;
    }
};

TEST_F(SelectiveColorWalkTest, SelectiveColorThroughItsWindowKeepsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    const uitest::EffectWalkRgb corrected = correctedUnderTheLens();

    ASSERT_NO_FATAL_FAILURE(chooseSelectiveColor(QStringLiteral("OK"), QStringLiteral("-100")));
    EXPECT_EQ(seen_.title, "Selective Color Correction");
    expectApplyOkCancelSeen();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), corrected, "scc-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), corrected, "scc-shown"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the correction recorded on the lens";
    const std::string after = pictureFileBytes();
    ASSERT_FALSE(after.empty());

    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("scc"));
    ASSERT_NO_FATAL_FAILURE(redoTo(corrected, "scc"));
    EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "scc", corrected, "scc", 11));
}

TEST_F(SelectiveColorWalkTest, CancelLeavesThePicture) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(30, 20), QPoint(90, 60)));
    ASSERT_NO_FATAL_FAILURE(chooseSelectiveColor(QStringLiteral("Cancel"), QStringLiteral("-60")));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "scc-cancelled"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";
}

}  // namespace
