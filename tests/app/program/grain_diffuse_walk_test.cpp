// Photo Grain and Diffuse from their menu items to the pixels, as a person
// meets them in the running program: a PNG picture opened through File
// Open, a rectangle lens drawn with the lens tool, the effect chosen from
// its menu and its window answered (Diffuse's If Lighter clicked, the first
// field typed, the second slid), OK: under the lens the pixels of the effect typed again from the
// state a new operation starts from; Undo and Redo through the Edit menu;
// Save As in the native format, the picture opened again and a forced full
// replay give the same pixels (the recorded operation starts where its pass
// started).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "app/controls/spin_unit.h"
#include "app/effect_dialogs/numeric_effect_dlgs.h"
#include "engine/effects/area/photo_grain.h"
#include "platform/ui/control_ids.h"
#include "engine/effects/area/diffuse.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/store/pix_store.h"
#include "support/diffuse_reference.h"
#include "support/photo_grain_reference.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CDiffuseDlg;
using app::effect_dialogs::CPhotoGrainDlg;
using uitest::EFFECT_WALK_HEIGHT;
using uitest::EFFECT_WALK_WIDTH;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

using GdRgb = uitest::EffectWalkRgb;

constexpr int GD_GRAIN = 5, GD_LEVELS = 6;
constexpr int GD_DISTANCE = 2, GD_BLOCK = 2;

class GrainDiffuseWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("grain_diffuse_picture.png")); }

    // The dialog's grain size typed, its colour levels stepped up with the
    // spin from a new operation's 8.
    static void answerFields(QWidget* modal, int grain, int levels) {
        auto* dialog = dynamic_cast<CPhotoGrainDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->controlAs<QLineEdit>(1010);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(grain));
        auto* levels_edit = dialog->controlAs<QLineEdit>(1005);
        auto* spin = dynamic_cast<CNotifySpinButton*>(platform::ui::findControl(dialog, 1004));
        ASSERT_NE(levels_edit, nullptr);
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(levels_edit->text(), "8") << "a new operation's colour levels";
        for (int step = 8; step > levels; --step)
            QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, QPoint(spin->width() / 2, spin->height() - 2));
        EXPECT_EQ(levels_edit->text(), QString::number(levels)) << "the spin writes its edit";
    }
    // The fixture as opaque A, R, G, B pixels.
    std::vector<std::uint8_t> fixtureArgb() const {
        std::vector<std::uint8_t> argb(static_cast<std::size_t>(EFFECT_WALK_WIDTH) * EFFECT_WALK_HEIGHT * 4);
        for (std::size_t i = 0, j = 0; i < fixture_.size(); i += 3, j += 4) {
            argb[j] = 255;
            argb[j + 1] = fixture_[i];
            argb[j + 2] = fixture_[i + 1];
            argb[j + 3] = fixture_[i + 2];
        }
        return argb;
    }
    static GdRgb rgbOf(const std::vector<std::uint8_t>& argb) {
        GdRgb rgb(argb.size() / 4 * 3);
        for (std::size_t i = 0, j = 0; j < argb.size(); i += 3, j += 4) {
            rgb[i] = argb[j + 1];
            rgb[i + 1] = argb[j + 2];
            rgb[i + 2] = argb[j + 3];
        }
        return rgb;
    }
    // The lens's box and coverage.
    bool lensBox(BBOX* box, std::vector<std::uint8_t>* coverage) {
        LENS* lens = effectWalkLens(activePicture());
        EXPECT_NE(lens, nullptr);
        if (!lens) return false;
        FILL_INTERP fill;
        fill.setShape(lens->viewRegion()->viewShape());
        fill.viewOpBBox(*box);
        *coverage = uitest::effectWalkCoverage(lens->viewRegion());
        return true;
    }
};

TEST_F(GrainDiffuseWalkTest, PhotoGrainThroughItsWindowReplaysItsGrainAfterSaveAndReopen) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));
    BBOX box;
    std::vector<std::uint8_t> coverage;
    ASSERT_TRUE(lensBox(&box, &coverage));
    chooseEffect("the Photo Grain window",
                 {uitest::effectsMenu(), QStringLiteral("S&pecial"), QStringLiteral("Photo &Grain...")},
                 QStringLiteral("OK"), false, [](QWidget* modal) { answerFields(modal, GD_GRAIN, GD_LEVELS); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(seen_.title, "Photo Grain");
    // The previews ran passes of the session's grain: the recorded one
    // starts from the state its pass began at.
    PERS_OBJECT* first = nullptr;
    Boolean found = FALSE;
    LENS* recorded_on = effectWalkLens(activePicture());
    ASSERT_NE(recorded_on, nullptr);
    recorded_on->viewOpList()->viewFirst(&first, &found);
    auto* recorded = dynamic_cast<PHOTOGRAIN_OP*>(first);
    ASSERT_NE(recorded, nullptr);
    const auto state = static_cast<std::uint32_t>(
        recorded->viewPhotoGrainEffect()->viewBodyInt32(PHOTOGRAIN_EFFECT::STATE_OFFSET));
    const GdRgb want = rgbOf(grain_reference::grain({EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, 4, 3, fixtureArgb()},
                                                    box.top, box.left, box.right, box.bottom, GD_GRAIN, GD_LEVELS,
                                                    state, &coverage)
                                 .px);
    ASSERT_NE(want, fixture_);
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, "photo-grain-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), want, "photo-grain-shown"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the grain recorded on the lens";
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("photo-grain"));
    ASSERT_NO_FATAL_FAILURE(redoTo(want, "photo-grain"));
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "photo_grain", want, "photo-grain", 29));
}

TEST_F(GrainDiffuseWalkTest, DiffuseThroughItsDialogReplaysItsBlocksAfterSaveAndReopen) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(25, 10), QPoint(100, 70)));
    BBOX box;
    std::vector<std::uint8_t> coverage;
    ASSERT_TRUE(lensBox(&box, &coverage));
    std::uint32_t tw = 0, th = 0;
    activePicture()->viewCurrentStore()->viewTileSize(&tw, &th);
    const BBOX region = box.clippedTo(BBOX(0, 0, EFFECT_WALK_WIDTH - 1, EFFECT_WALK_HEIGHT - 1));
    chooseEffect("the Diffuse dialog",
                 {uitest::effectsMenu(), QStringLiteral("S&mooth"), QStringLiteral("Di&ffuse...")},
                 QStringLiteral("OK"), false, [](QWidget* modal) {
                     auto* dialog = dynamic_cast<CDiffuseDlg*>(modal);
                     ASSERT_NE(dialog, nullptr);
                     auto* normal = dialog->controlAs<QRadioButton>(CDiffuseDlg::ID_NORMAL);
                     auto* lighter = dialog->controlAs<QRadioButton>(CDiffuseDlg::ID_LIGHTER);
                     ASSERT_NE(normal, nullptr);
                     ASSERT_NE(lighter, nullptr);
                     EXPECT_TRUE(normal->isChecked()) << "a new diffuse is normal";
                     EXPECT_EQ(lighter->text(), QStringLiteral("If &Lighter"));
                     QTest::mouseClick(lighter, Qt::LeftButton, Qt::NoModifier, QPoint(4, lighter->height() / 2));
                     EXPECT_TRUE(lighter->isChecked());
                     EXPECT_EQ(dialog->mode(), 1);
                     for (const auto& [id, value] :
                          {std::pair{CDiffuseDlg::ID_DISTANCE, GD_DISTANCE}, std::pair{CDiffuseDlg::ID_SIZE, GD_BLOCK}}) {
                         auto* edit = dialog->controlAs<QLineEdit>(id);
                         ASSERT_NE(edit, nullptr) << id;
                         edit->setFocus();
                         edit->selectAll();
                         QTest::keyClicks(edit, QString::number(value));
                     }
                 });
    ASSERT_FALSE(HasFatalFailure());
    // If lighter: a block's pixel is taken only where no byte of it is
    // darker; the generator from the state the recorded pass started from
    // (the previews' passes carry it on).
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    PERS_OBJECT* first = nullptr;
    Boolean found = FALSE;
    lens->viewOpList()->viewFirst(&first, &found);
    auto* recorded = dynamic_cast<DIFFUSE_OP*>(first);
    ASSERT_NE(recorded, nullptr);
    ASSERT_NE(recorded->viewDiffuseEffect(), nullptr);
    const GdRgb want = rgbOf(diffuse_reference::diffuse(
        fixtureArgb(), EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, {region.top, region.left, region.right, region.bottom},
        (2 * GD_DISTANCE + 1) * GD_BLOCK, 1, GD_BLOCK, recorded->viewDiffuseEffect()->viewRecordedState(),
        static_cast<std::int32_t>(tw), static_cast<std::int32_t>(th), &coverage));
    ASSERT_NE(want, fixture_);
    EXPECT_EQ(seen_.title, "Diffuse");
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, "diffuse-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), want, "diffuse-shown"));
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("diffuse"));
    ASSERT_NO_FATAL_FAILURE(redoTo(want, "diffuse"));
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "diffuse", want, "diffuse", 31));
}

}  // namespace
