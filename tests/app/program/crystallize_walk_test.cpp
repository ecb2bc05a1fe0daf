// Crystallize and Threshold from their menu items to the pixels, as a
// person meets them in the running program: a PNG picture opened through
// File Open, a rectangle lens drawn with the lens tool, Effects > Special >
// Crystallize chosen and its dialog answered (the crystal size and the
// randomness typed), Apply then Cancel taking the facets back, the dialog
// chosen again and answered with OK: under the lens the facets of the
// effect typed again, laid over the lens's box from the state its recorded
// pass started from; Undo and Redo through the Edit menu leave the
// picture's file byte-identical; Save As in the native format, the picture
// opened again and a forced full replay give the same facets (the recorded
// operation starts where its pass started). Effects > Convert to >
// Threshold through its window makes the lens black and white.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "app/controls/sliders.h"
#include "app/effect_dialogs/threshold_dlg.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/effects/area/crystallize.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "support/crystallize_reference.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CCrystallizeDlg;
using app::effect_dialogs::CThresholdDlg;
using uitest::EFFECT_WALK_HEIGHT;
using uitest::EFFECT_WALK_WIDTH;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

using CwRgb = uitest::EffectWalkRgb;

constexpr int CW_CELL = 7;
constexpr int CW_RANDOMNESS = 80;
constexpr int CW_THRESHOLD = 100;
constexpr int CW_CELL_EDIT = 1005;
constexpr int CW_RANDOMNESS_EDIT = 1010;

class CrystallizeWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("crystallize_picture.png")); }

    // The cell size and the randomness typed into the Crystallize dialog.
    static void typeCrystal(QWidget* modal, int cell, int randomness) {
        auto* dialog = dynamic_cast<CCrystallizeDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        for (const auto& [id, value] : {std::pair{CW_CELL_EDIT, cell}, std::pair{CW_RANDOMNESS_EDIT, randomness}}) {
            auto* edit = dialog->controlAs<QLineEdit>(id);
            ASSERT_NE(edit, nullptr) << id;
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::number(value));
            ASSERT_NE(dialog->field(id), nullptr);
            EXPECT_EQ(dialog->field(id)->value, value);
        }
    }
    void chooseCrystallize(const QString& button, bool apply_first) {
        chooseEffect("the Crystallize dialog",
                     {uitest::effectsMenu(), QStringLiteral("S&pecial"), QStringLiteral("&Crystallize...")}, button,
                     apply_first, [](QWidget* modal) { typeCrystal(modal, CW_CELL, CW_RANDOMNESS); });
    }
    // The facets over the lens's box from the generator state, written
    // through the lens's coverage.
    crystal_reference::Outcome facets(std::uint32_t state) {
        crystal_reference::Outcome none;
        LENS* lens = effectWalkLens(activePicture());
        EXPECT_NE(lens, nullptr);
        if (!lens) return none;
        FILL_INTERP fill;
        fill.setShape(lens->viewRegion()->viewShape());
        BBOX box;
        fill.viewOpBBox(box);
        const std::vector<std::uint8_t> coverage = uitest::effectWalkCoverage(lens->viewRegion());
        return crystal_reference::crystallize({EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, 3, fixture_},
                                              {box.top, box.left, box.right, box.bottom}, CW_CELL, CW_RANDOMNESS,
                                              state, &coverage);
    }
};

TEST_F(CrystallizeWalkTest, CrystallizeThroughItsDialogKeepsItsFacetsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));

    // Apply shows facets of the session's operation; Cancel takes them back.
    ASSERT_NO_FATAL_FAILURE(chooseCrystallize(QStringLiteral("Cancel"), true));
    EXPECT_EQ(seen_.title, "Crystallize");
    expectApplyOkCancelSeen();
    EXPECT_NE(applied_, fixture_);
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "crystallize-cancelled"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";

    // OK: facets recorded; the generator carries on from pass to pass (the
    // previews' passes too), and the recorded operation holds the state its
    // pass started from.
    ASSERT_NO_FATAL_FAILURE(chooseCrystallize(QStringLiteral("OK"), false));
    lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the crystallize recorded on the lens";
    PERS_OBJECT* first = nullptr;
    Boolean found = FALSE;
    lens->viewOpList()->viewFirst(&first, &found);
    auto* recorded = dynamic_cast<CRYSTALIZE_OP*>(first);
    ASSERT_NE(recorded, nullptr);
    ASSERT_NE(recorded->viewCrystalizeEffect(), nullptr);
    const crystal_reference::Outcome performed = facets(recorded->viewCrystalizeEffect()->viewRecordedState());
    ASSERT_NE(performed.px, fixture_);
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), performed.px, "crystallize-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), performed.px, "crystallize-shown"));
    const std::string after = pictureFileBytes();
    ASSERT_FALSE(after.empty());

    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("crystallize"));
    ASSERT_NO_FATAL_FAILURE(redoTo(performed.px, "crystallize"));
    EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";

    // The recorded operation, read from the file, replays its facets.
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "crystallize", performed.px, "crystallize", 23));
}

// Threshold: the level typed; under the lens a grey (300 R + 590 G + 110 B)
// / 1000 above it turns white, any other black.
TEST_F(CrystallizeWalkTest, ThresholdThroughItsDialogMakesTheLensBlackAndWhite) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(25, 10), QPoint(100, 70)));
    CwRgb whole = fixture_;
    for (std::size_t p = 0; p + 2 < whole.size(); p += 3) {
        const int grey = (300 * fixture_[p] + 590 * fixture_[p + 1] + 110 * fixture_[p + 2]) / 1000;
        whole[p] = whole[p + 1] = whole[p + 2] = static_cast<std::uint8_t>(grey > CW_THRESHOLD ? 255 : 0);
    }
    const CwRgb want = effectOverTheLens(whole);
    chooseEffect("the Threshold dialog",
                 {uitest::effectsMenu(), QStringLiteral("&Convert to"), QStringLiteral("&Threshold...")},
                 QStringLiteral("OK"), false, [](QWidget* modal) {
                     auto* dialog = dynamic_cast<CThresholdDlg*>(modal);
                     ASSERT_NE(dialog, nullptr);
                     const CThresholdDlg::Field* level = dialog->field(CThresholdDlg::ID_LEVEL);
                     ASSERT_NE(level, nullptr);
                     ASSERT_NE(level->value_slider, nullptr);
                     EXPECT_EQ(level->value, 125) << "a new threshold's level";
                     const int opened_at = level->value_slider->thumbPosition();
                     auto* edit = dialog->controlAs<QLineEdit>(CThresholdDlg::ID_LEVEL);
                     ASSERT_NE(edit, nullptr);
                     edit->setFocus();
                     edit->selectAll();
                     QTest::keyClicks(edit, QString::number(CW_THRESHOLD));
                     EXPECT_EQ(level->value, CW_THRESHOLD);
                     EXPECT_LT(level->value_slider->thumbPosition(), opened_at) << "the thumb follows the edit";
                 });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(seen_.title, "Threshold");
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, "threshold-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), want, "threshold-shown"));
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("threshold"));
    ASSERT_NO_FATAL_FAILURE(redoTo(want, "threshold"));
}

}  // namespace
