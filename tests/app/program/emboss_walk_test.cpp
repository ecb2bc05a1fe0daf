// Emboss and Enhance Edges from their menu items to the pixels, as a person
// meets them in the running program: a PNG picture opened through File
// Open, a rectangle lens drawn with the lens tool, Effects > Special >
// Emboss chosen and its window answered (a negative angle typed, the depth
// slid, the intensity typed, the grey style clicked), Apply then Cancel
// taking the relief back, the window chosen again (it opens on the values
// the dialog put back) and answered with OK: under the lens the relief
// typed again, blended through the lens's coverage on its edge; Undo and
// Redo through the Edit menu leave the picture's file byte-identical; Save
// As in the native format, the picture opened again and a forced full
// replay give the same relief. Effects > Sharpen > Enhance Edges through
// the shared effect dialog on its generic template sharpens the strong
// edges of a picture with sharp steps under the lens alike.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "app/controls/spin_unit.h"
#include "app/dialogs/angle_dial.h"
#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "platform/ui/control_ids.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "support/golden_image.h"
#include "support/relief_edges_reference.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CEmbossDlg;
using uitest::EFFECT_WALK_HEIGHT;
using uitest::EFFECT_WALK_WIDTH;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

using EwRgb = uitest::EffectWalkRgb;

// The window's values: the angle typed as shown (-30, stored as 330), the
// depth, the intensity and the grey style.
constexpr int EW_ANGLE = -30;
constexpr int EW_DEPTH = 3;
constexpr int EW_INTENSITY = 250;
constexpr int EW_GREY = 1192;

class EmbossWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("emboss_picture.png")); }

    // The fixture as opaque A, R, G, B pixels.
    area_reference::Picture fixtureArgb() const {
        area_reference::Picture p{EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, 4, {}};
        for (std::size_t i = 0; i + 2 < fixture_.size(); i += 3)
            p.px.insert(p.px.end(), {255, fixture_[i], fixture_[i + 1], fixture_[i + 2]});
        return p;
    }
    static EwRgb rgbOf(const std::vector<std::uint8_t>& argb) {
        EwRgb out;
        for (std::size_t i = 0; i + 3 < argb.size(); i += 4) out.insert(out.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
        return out;
    }
    // The window opened on the operation's values (the angle shown from
    // -180 to 180), then the new values typed, slid and clicked.
    static void answerEmboss(QWidget* modal, int shown_angle, int shown_depth, int shown_intensity) {
        auto* dialog = dynamic_cast<CEmbossDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* angle = dialog->controlAs<QLineEdit>(CEmbossDlg::ID_ANGLE);
        auto* depth = dialog->controlAs<QLineEdit>(CEmbossDlg::ID_DEPTH);
        auto* depth_spin = dynamic_cast<CNotifySpinButton*>(platform::ui::findControl(dialog, 1009));
        auto* intensity = dialog->controlAs<QLineEdit>(CEmbossDlg::ID_INTENSITY);
        auto* grey = dialog->controlAs<QRadioButton>(EW_GREY);
        auto* normal = dialog->controlAs<QRadioButton>(CEmbossDlg::ID_NORMAL);
        ASSERT_TRUE(angle && depth && depth_spin && intensity && grey && normal && dialog->dial());
        EXPECT_EQ(angle->text(), QString::number(shown_angle));
        EXPECT_EQ(depth->text(), QString::number(shown_depth));
        EXPECT_EQ(intensity->text(), QString::number(shown_intensity));
        EXPECT_EQ(dialog->dial()->GetAngle(), static_cast<float>(shown_angle)) << "the dial at the angle";
        EXPECT_TRUE(normal->isChecked()) << "the plain style";
        angle->setFocus();
        angle->selectAll();
        QTest::keyClicks(angle, QString::number(EW_ANGLE));
        EXPECT_EQ(dialog->dial()->GetAngle(), static_cast<float>(EW_ANGLE)) << "the dial follows the edit";
        for (int step = shown_depth; step < EW_DEPTH; ++step)
            QTest::mouseClick(depth_spin, Qt::LeftButton, Qt::NoModifier, QPoint(depth_spin->width() / 2, 1));
        EXPECT_EQ(depth->text(), QString::number(EW_DEPTH)) << "the spin writes its edit";
        intensity->setFocus();
        intensity->selectAll();
        QTest::keyClicks(intensity, QString::number(EW_INTENSITY));
        QTest::mouseClick(grey, Qt::LeftButton, Qt::NoModifier, QPoint(4, grey->height() / 2));
        EXPECT_TRUE(grey->isChecked());
    }
    void chooseEmboss(const QString& button, bool apply_first) {
        chooseEffect("the Emboss dialog", {uitest::effectsMenu(), QStringLiteral("S&pecial"), QStringLiteral("&Emboss...")},
                     button, apply_first, [](QWidget* modal) { answerEmboss(modal, 135, 2, 100); });
    }
};

TEST_F(EmbossWalkTest, EmbossThroughItsWindowKeepsItsReliefThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));
    const std::uint8_t base[8] = {0, 127, 127, 127};
    const relief_reference::EmParams q{EW_ANGLE + 360, EW_DEPTH, EW_INTENSITY, 1};
    const EwRgb want = effectOverTheLens(rgbOf(relief_reference::emReference(fixtureArgb(), q, base, false)));
    ASSERT_NE(want, fixture_);

    // Apply shows the relief; Cancel takes it back and the operation's
    // values with it.
    ASSERT_NO_FATAL_FAILURE(chooseEmboss(QStringLiteral("Cancel"), true));
    EXPECT_EQ(seen_.title, "Emboss");
    expectApplyOkCancelSeen();
    EXPECT_TRUE(effectWalkSame(applied_, want, "emboss-applied"));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "emboss-cancelled"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";

    // OK: the relief recorded on the lens.
    ASSERT_NO_FATAL_FAILURE(chooseEmboss(QStringLiteral("OK"), false));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, "emboss-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), want, "emboss-shown"));
    lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the emboss recorded on the lens";
    const std::string after = pictureFileBytes();
    ASSERT_FALSE(after.empty());

    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("emboss"));
    ASSERT_NO_FATAL_FAILURE(redoTo(want, "emboss"));
    EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";

    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "emboss", want, "emboss", 29));
}

// Enhance Edges has no parameters: the generic effect dialog's OK sharpens
// the strong edges under the lens.
TEST_F(EmbossWalkTest, EnhanceEdgesThroughTheGenericDialogSharpensTheLensesEdges) {
    // The walk picture is smooth: bands of three columns in seven turned
    // over and lone bright pixels give it the strong edges the effect works
    // on; that picture is the one opened.
    for (std::size_t p = 0; p + 2 < fixture_.size(); p += 3) {
        const int x = static_cast<int>(p / 3) % EFFECT_WALK_WIDTH, y = static_cast<int>(p / 3) / EFFECT_WALK_WIDTH;
        const bool band = x % 7 < 3, lone = (x * 5 + y * 3) % 17 == 0;
        for (std::size_t k = 0; k < 3; ++k)
            fixture_[p + k] = lone ? 250 : band ? static_cast<std::uint8_t>(255 - fixture_[p + k]) : fixture_[p + k];
    }
    ASSERT_TRUE(golden::writePng(picture_, fixture_, EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, 3));
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(10, 8), QPoint(110, 72)));
    const EwRgb want = effectOverTheLens(rgbOf(relief_reference::eeLaplaceReference(fixtureArgb())));
    ASSERT_NE(want, fixture_) << "the picture has edges to sharpen";
    chooseGenericEffect("the Enhance Edges dialog",
                        {uitest::effectsMenu(), QStringLiteral("&Sharpen"), QStringLiteral("&Enhance Edges...")},
                        QStringLiteral("OK"), false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(seen_.title, "Enhance Edges");
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, "enhance-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), want, "enhance-shown"));
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("enhance"));
    ASSERT_NO_FATAL_FAILURE(redoTo(want, "enhance"));
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "enhance", want, "enhance", 31));
}

}  // namespace
