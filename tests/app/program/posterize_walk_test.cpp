// Posterize from its menu item to the pixels, as a person meets it in the
// running program: a PNG picture opened through File Open, a rectangle lens
// drawn with the lens tool, Effects > Color Correction > Posterize chosen
// and its window answered (3 red, 5 green and 2 blue levels typed, OK); the
// lens posterized in the picture and on the screen (the level of each
// colour band, as a table over the byte, composited by the lens's coverage
// on its edge), Undo and Redo through the Edit menu leaving the picture's
// file byte-identical, Save As in the native format, the picture opened
// again, and a forced full replay giving the saved pixels. Apply then
// Cancel takes the application back; Grayscale and Video Color open their
// window from the menu too.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "app/effect_dialogs/numeric_effect_dlgs.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CPosterizeDlg;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

const QString PW_POSTERIZE = QStringLiteral("&Posterize...");
// The level counts typed for red, green and blue.
constexpr int PW_LEVELS[3] = {3, 5, 2};

using PwRgb = uitest::EffectWalkRgb;

// The level of an opaque byte among n evenly spaced levels: the table of n
// entries over 0..255 (a float step, its running sum truncated) at the
// byte over the float input step 256 / n, truncated.
std::uint8_t pwLevel(int v, int n) {
    const float step = static_cast<float>(255.0 / (n - 1));
    const auto index = static_cast<int>(static_cast<float>(v) / (256.0f / static_cast<float>(n)));
    double sum = 0.0;
    for (int k = 0; k < index; ++k) sum += step;
    return static_cast<std::uint8_t>(sum);
}

class PosterizeWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("posterize_picture.png")); }

    // Effects > Color Correction > Posterize: the three counts typed into
    // the window, which is answered by the button with the label (Apply
    // first when asked).
    void choosePosterize(const QString& button, bool apply_first = false) {
        chooseEffect("the Posterize window",
                     {uitest::effectsMenu(), uitest::colorCorrectionMenu(), PW_POSTERIZE}, button, apply_first,
                     [this](QWidget* modal) {
                         auto* window = dynamic_cast<CPosterizeDlg*>(modal);
                         ASSERT_NE(window, nullptr) << seen_.kind;
                         const int ids[3] = {CPosterizeDlg::ID_FIRST, CPosterizeDlg::ID_SECOND, CPosterizeDlg::ID_THIRD};
                         for (int k = 0; k < 3; ++k) {
                             auto* edit = window->controlAs<QLineEdit>(ids[k]);
                             ASSERT_NE(edit, nullptr);
                             edit->setFocus();
                             edit->selectAll();
                             QTest::keyClicks(edit, QString::number(PW_LEVELS[k]));
                         }
                     });
    }
    // The fixture with each colour band at its level where the lens covers
    // it, blended through the lens's coverage on its edge.
    PwRgb posterizedUnderTheLens() {
        PwRgb want = effectUnderTheLens([](unsigned v, int k) { return pwLevel(static_cast<int>(v), PW_LEVELS[k]); });
        EXPECT_NE(want, fixture_);
        return want;
    }
};

TEST_F(PosterizeWalkTest, PosterizeThroughItsWindowKeepsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "posterize-opened"));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    const PwRgb posterized = posterizedUnderTheLens();

    ASSERT_NO_FATAL_FAILURE(choosePosterize(QStringLiteral("OK")));
    EXPECT_EQ(seen_.title, "Posterize");
    expectApplyOkCancelSeen();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), posterized, "posterize-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), posterized, "posterize-shown"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the posterize recorded on the lens";
    const std::string after = pictureFileBytes();
    ASSERT_FALSE(after.empty());

    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("posterize"));
    ASSERT_NO_FATAL_FAILURE(redoTo(posterized, "posterize"));
    EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";

    // The recorded op, read from the file, posterizes with the counts typed.
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "posterize", posterized, "posterize", 13));
}

// Apply shows the posterize at once; Cancel takes it back and records
// nothing. Grayscale and Video Color are there to choose: their window
// opens under their names, and Cancel leaves the picture.
TEST_F(PosterizeWalkTest, ApplyThenCancelTakesItBackAndGrayscaleAndVideoColorOpen) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(30, 20), QPoint(90, 60)));
    const PwRgb posterized = posterizedUnderTheLens();
    ASSERT_NO_FATAL_FAILURE(choosePosterize(QStringLiteral("Cancel"), true));
    EXPECT_TRUE(effectWalkSame(applied_, posterized, "posterize-applied"));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "posterize-cancelled"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";

    const struct {
        QString menu, item;
        std::string title;
    } OTHERS[] = {{QStringLiteral("&Convert to"), QStringLiteral("&Grayscale..."), "Grayscale"},
                  {QStringLiteral("&Video"), QStringLiteral("Video &Color..."), "Video Color"}};
    for (const auto& other : OTHERS) {
        SCOPED_TRACE(other.title);
        uitest::SeenModal seen;
        expectModal(other.title, [&seen](QWidget* modal) {
            seen = uitest::seeModal(modal);
            QAbstractButton* cancel = uitest::buttonLabelled(modal, {QStringLiteral("Cancel")});
            ASSERT_NE(cancel, nullptr);
            QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, cancel->rect().center());
        });
        ASSERT_TRUE(chooseMenu({uitest::effectsMenu(), other.menu, other.item}));
        ASSERT_TRUE(modalsAsExpected());
        EXPECT_EQ(seen.title, other.title);
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "posterize-others-cancelled"));
    }
}

}  // namespace
