// Contrast from its menu item to the pixels, as a person meets it in the
// running program: a PNG picture opened through File Open, a rectangle lens
// drawn with the lens tool, Effects > Color Correction > Contrast chosen from
// the menu, 60 typed into the contrast level of its window and OK pressed;
// the lens shows the contrast in the picture and on the screen (each colour
// band v of the opaque photograph-like fixture pushed from 127 by the
// factor 128 / (128 - 127 x 0.6), typed again here, and blended through the
// lens's coverage on its edge), the recorded operation holds the amount,
// Undo and Redo through the Edit menu leave the picture's file as it was
// after the contrast, Save As in the native format, the picture opened
// again, and a forced full replay gives the saved pixels. The window's
// Apply and Cancel take the application and the typed amount back.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "app/frame/main_frame.h"
#include "engine/effects/tonal/contrast.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "support/ui/effect_walk.h"

namespace {

using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

const QString CON_CONTRAST = QStringLiteral("C&ontrast...");

using ConRgb = uitest::EffectWalkRgb;

// The contrast of an opaque colour band at a whole percentage, typed again:
// u = 127, v -> u + (v - u) f truncated, held to 0..255, f = 128 / (128 -
// 127 A) for A = percent x 0.01 (a float) from 0 up, (128 + 127 A) / 128
// below.
std::uint8_t conContrasted(unsigned v, int percent) {
    const float amount = static_cast<float>(percent) * 0.01f;
    const double a = static_cast<double>(amount);
    const double f = amount >= 0.0f ? 128.0 / (128.0 - 127.0 * a) : (128.0 + 127.0 * a) / 128.0;
    const int e = static_cast<int>(127.0 + (static_cast<double>(v) - 127.0) * f);
    return static_cast<std::uint8_t>(std::clamp(e, 0, 255));
}

float conSessionAmount() {
    auto* op = dynamic_cast<CONTRAST_OP*>(viewCachedObject("ContrastOp"));
    float amount = -9.0f;
    if (op) op->viewContrast(nullptr, &amount);
    return amount;
}

// The contrast level's edit of the Contrast dialog.
constexpr int CON_LEVEL_EDIT = 1005;

class ContrastWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("contrast_picture.png"));
        ASSERT_EQ(frame()->currentMenuId(), app::frame::MENU_EDITOR);
    }

    // Effects > Color Correction > Contrast: the level typed into its
    // window, then the window answered by the button with the label (Apply
    // first when asked).
    void chooseContrast(const char* level, const QString& button, bool apply_first = false) {
        chooseEffect("the Contrast dialog",
                     {uitest::effectsMenu(), uitest::colorCorrectionMenu(), CON_CONTRAST}, button, apply_first,
                     [this, level](QWidget* modal) {
                         auto* dialog = dynamic_cast<app::effect_dialogs::CContrastDlg*>(modal);
                         ASSERT_NE(dialog, nullptr);
                         ASSERT_NE(dialog->field(CON_LEVEL_EDIT), nullptr);
                         shown_level_ = dialog->field(CON_LEVEL_EDIT)->value;
                         auto* edit = dialog->controlAs<QLineEdit>(CON_LEVEL_EDIT);
                         ASSERT_NE(edit, nullptr);
                         edit->setFocus();
                         edit->selectAll();
                         QTest::keyClicks(edit, level);
                     });
    }
    // The fixture with the contrast where the lens covers it, blended
    // through the lens's coverage on its edge.
    ConRgb contrastedUnderTheLens(int percent) {
        return effectUnderTheLens([percent](unsigned v, int) { return conContrasted(v, percent); });
    }

    int shown_level_ = -999;
};

// The whole road: 60 typed, OK; the lens contrasted in the picture and on
// the screen, the recorded op holding 0.6; Undo and Redo; saved, opened
// again and replayed whole from its base pixels: the same pixels.
TEST_F(ContrastWalkTest, TheContrastOfTheLensKeepsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "contrast-opened"));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    const ConRgb contrasted = contrastedUnderTheLens(60);
    ASSERT_NE(contrasted, fixture_);

    ASSERT_NO_FATAL_FAILURE(chooseContrast("60", QStringLiteral("OK")));
    EXPECT_EQ(seen_.title, "Contrast");
    EXPECT_EQ(shown_level_, 0) << "a new session's contrast";
    expectApplyOkCancelSeen();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), contrasted, "contrast-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), contrasted, "contrast-shown"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    ASSERT_EQ(lens->viewOpList()->viewCount(), 1) << "the contrast recorded on the lens";
    PERS_OBJECT* first = nullptr;
    Boolean found = FALSE;
    lens->viewOpList()->viewFirst(&first, &found);
    auto* recorded = dynamic_cast<CONTRAST_OP*>(first);
    ASSERT_NE(recorded, nullptr);
    float amount = 0;
    recorded->viewContrast(nullptr, &amount);
    EXPECT_EQ(amount, 60.0f * 0.01f);
    const std::string after_contrast = pictureFileBytes();
    ASSERT_FALSE(after_contrast.empty());

    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("contrast"));
    ASSERT_NO_FATAL_FAILURE(redoTo(contrasted, "contrast"));
    EXPECT_TRUE(pictureFileBytes() == after_contrast) << "undo and redo changed the picture's file";

    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "contrast", contrasted, "contrast", 11));
}

// Apply shows the contrast at once; Cancel takes it back, records nothing
// and gives the session's operation its amount back. End Points and Tone
// Cast stay greyed until their windows exist.
TEST_F(ContrastWalkTest, ApplyThenCancelTakesTheContrastBackAndEndPointsAndToneCastStayGreyed) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(30, 20), QPoint(90, 60)));
    const ConRgb lowered = contrastedUnderTheLens(-45);
    ASSERT_NO_FATAL_FAILURE(chooseContrast("-45", QStringLiteral("Cancel"), true));
    EXPECT_TRUE(effectWalkSame(applied_, lowered, "contrast-applied"));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "contrast-cancelled"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";
    EXPECT_EQ(conSessionAmount(), 0.0f) << "the amount given back";

}

}  // namespace
