// Mosaic and Pointillize from their menu items to the pixels, as a person
// meets them in the running program: a PNG picture opened through File
// Open, a rectangle lens drawn with the lens tool, Effects > Special >
// Mosaic chosen and its window answered (the tile size typed), Apply then
// Cancel taking the cells back, the window chosen again and answered with
// OK: under the lens the cells of the effect typed again, laid from the
// corner of the lens's box; Undo and Redo through the Edit menu leave the
// picture's file byte-identical; Save As in the native format, the picture
// opened again and a forced full replay give the same cells. The recorded
// Mosaic reopened as the lens editor reopens it: Cancel (untouched or after
// a change) leaves the Mosaic's own step to Undo and Redo, byte for byte;
// OK with another tile size is one step of its own. Effects >
// Special > Pointillize through its dialog paints dots on the palette's
// background colour under the lens; its recorded operation reopened keeps
// that colour.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/spin_unit.h"
#include "app/controls/color_swatches.h"
#include "app/effect_dialogs/effect_dialog_table.h"
#include "app/effect_dialogs/numeric_effect_dlgs.h"
#include "platform/ui/control_ids.h"
#include "engine/effects/area/mosaic.h"
#include "engine/effects/area/pointillize.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "support/mosaic_reference.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CMosaicDlg;
using app::effect_dialogs::CPointillizeDlg;
using uitest::EFFECT_WALK_HEIGHT;
using uitest::EFFECT_WALK_WIDTH;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

using MwRgb = uitest::EffectWalkRgb;

constexpr int MW_TILE = 7;

class MosaicWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("mosaic_picture.png")); }

    static void typeTileSize(QWidget* modal, int size) {
        auto* dialog = dynamic_cast<CMosaicDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->controlAs<QLineEdit>(1005);
        auto* spin = dynamic_cast<CNotifySpinButton*>(platform::ui::findControl(dialog, 1004));
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(spin, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(size));
        ASSERT_NE(dialog->field(1005), nullptr);
        EXPECT_EQ(dialog->field(1005)->min, 2);
        EXPECT_EQ(dialog->field(1005)->max, 31);
        EXPECT_EQ(dialog->field(1005)->value, size);
    }
    void chooseMosaic(const QString& button, bool apply_first) {
        chooseEffect("the Mosaic window",
                     {uitest::effectsMenu(), QStringLiteral("S&pecial"), QStringLiteral("&Mosaic...")}, button,
                     apply_first, [](QWidget* modal) { typeTileSize(modal, MW_TILE); });
    }
    // The lens's box through the fill interpreter.
    BBOX lensBox() {
        LENS* lens = effectWalkLens(activePicture());
        EXPECT_NE(lens, nullptr);
        if (!lens) return BBOX();
        FILL_INTERP fill;
        fill.setShape(lens->viewRegion()->viewShape());
        BBOX box;
        fill.viewOpBBox(box);
        return box;
    }
};

TEST_F(MosaicWalkTest, MosaicThroughItsWindowKeepsItsCellsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));
    const BBOX box = lensBox();
    ASSERT_FALSE(box.isEmpty());
    const MwRgb cells = mosaic_reference::mosaic({EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, 3, false, fixture_},
                                                 {box.top, box.left, box.right, box.bottom}, MW_TILE);
    const MwRgb want = effectOverTheLens(cells);
    ASSERT_NE(want, fixture_);

    // Apply shows the cells; Cancel takes them back.
    ASSERT_NO_FATAL_FAILURE(chooseMosaic(QStringLiteral("Cancel"), true));
    EXPECT_EQ(seen_.title, "Mosaic");
    expectApplyOkCancelSeen();
    EXPECT_TRUE(effectWalkSame(applied_, want, "mosaic-applied"));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "mosaic-cancelled"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";

    ASSERT_NO_FATAL_FAILURE(chooseMosaic(QStringLiteral("OK"), false));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, "mosaic-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), want, "mosaic-shown"));
    lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the mosaic recorded on the lens";
    const std::string after = pictureFileBytes();
    ASSERT_FALSE(after.empty());

    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("mosaic"));
    ASSERT_NO_FATAL_FAILURE(redoTo(want, "mosaic"));
    EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";

    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "mosaic", want, "mosaic", 23));
}

// The recorded Mosaic reopened as the lens editor reopens it (the main
// window as parent, Apply allowed, no stroke operation) and run modally:
// Cancel leaves the picture, and the next Undo takes the Mosaic back and
// Redo brings it again, byte for byte; OK with another tile size re-renders
// the lens, and Undo and Redo step between the two sizes exactly.
TEST_F(MosaicWalkTest, AReopenedMosaicCancelledOrChangedKeepsUndoAndRedoExact) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));
    const BBOX box = lensBox();
    ASSERT_FALSE(box.isEmpty());
    const auto cellsOf = [&](int size) {
        return effectOverTheLens(mosaic_reference::mosaic({EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, 3, false, fixture_},
                                                          {box.top, box.left, box.right, box.bottom}, size));
    };
    const MwRgb want = cellsOf(MW_TILE);
    const MwRgb wider = cellsOf(11);
    ASSERT_NE(want, wider);
    ASSERT_NO_FATAL_FAILURE(chooseMosaic(QStringLiteral("OK"), false));
    ASSERT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, "reopened-mosaic"));
    const std::string recorded_bytes = pictureFileBytes();

    // The lens's recorded operation in its dialog, answered with the button.
    const auto reopen = [this](const QString& button, int tile) {
        LENS* lens = effectWalkLens(activePicture());
        ASSERT_NE(lens, nullptr);
        PERS_OBJECT* first = nullptr;
        Boolean found = FALSE;
        lens->viewOpList()->viewFirst(&first, &found);
        ASSERT_NE(dynamic_cast<MOSAIC_OP*>(first), nullptr);
        const app::effect_dialogs::EffectDialogRow* row = app::effect_dialogs::effectDialogOfKind(MOSAIC_OP::KIND);
        ASSERT_NE(row, nullptr);
        std::unique_ptr<app::effect_dialogs::CEffectDlg> dialog =
            row->make(static_cast<BRED_OP*>(first), frame(), true, nullptr);
        expectModal("the reopened Mosaic window", [button, tile](QWidget* modal) {
            if (tile != 0) {
                typeTileSize(modal, tile);
                if (::testing::Test::HasFatalFailure()) return;
            }
            QAbstractButton* answer = uitest::buttonLabelled(modal, {button});
            ASSERT_NE(answer, nullptr);
            QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
        });
        dialog->DoModal();
        ASSERT_TRUE(modalsAsExpected());
    };
    const auto recordedTile = [this] {
        LENS* lens = effectWalkLens(activePicture());
        PERS_OBJECT* first = nullptr;
        Boolean found = FALSE;
        if (lens) lens->viewOpList()->viewFirst(&first, &found);
        auto* mosaic = dynamic_cast<MOSAIC_OP*>(first);
        return mosaic ? static_cast<int>(mosaic->viewTileSize()) : 0;
    };

    // Cancel, untouched and after a changed value.
    for (const int typed : {0, 11}) {
        SCOPED_TRACE(typed);
        ASSERT_NO_FATAL_FAILURE(reopen(QStringLiteral("Cancel"), typed));
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, "reopened-cancelled"));
        EXPECT_EQ(recordedTile(), MW_TILE);
        ASSERT_NO_FATAL_FAILURE(undoToTheFixture("reopened-cancelled"));
        ASSERT_NO_FATAL_FAILURE(redoTo(want, "reopened-cancelled"));
        EXPECT_EQ(recordedTile(), MW_TILE);
        EXPECT_TRUE(pictureFileBytes() == recorded_bytes) << "the cancelled dialog changed the picture's file";
    }

    // OK with another tile size.
    ASSERT_NO_FATAL_FAILURE(reopen(QStringLiteral("OK"), 11));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), wider, "reopened-changed"));
    EXPECT_TRUE(effectWalkSame(shown(), wider, "reopened-changed-shown"));
    EXPECT_EQ(recordedTile(), 11);
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, "reopened-changed-undone"));
    EXPECT_TRUE(effectWalkSame(shown(), want, "reopened-changed-undone-shown"));
    EXPECT_EQ(recordedTile(), MW_TILE);
    ASSERT_NO_FATAL_FAILURE(redoTo(wider, "reopened-changed"));
    EXPECT_EQ(recordedTile(), 11);
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "reopened", wider, "reopened-changed", 29));
}

// Pointillize: the session's operation takes the palette's background
// colour when its window opens; OK paints dots on it under the lens and
// records the operation.
TEST_F(MosaicWalkTest, PointillizeThroughItsWindowTakesThePalettesBackground) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(25, 10), QPoint(100, 70)));
    RGB_COLOR blue;
    blue.setRGB(0.0f, 0.0f, 1.0f);
    theSession->setBackgroundColor(&blue);
    chooseEffect("the Pointillize window",
                 {uitest::effectsMenu(), QStringLiteral("S&pecial"), QStringLiteral("&Pointillize...")},
                 QStringLiteral("OK"), false, [](QWidget* modal) {
                     auto* dialog = dynamic_cast<CPointillizeDlg*>(modal);
                     ASSERT_NE(dialog, nullptr);
                     auto* size = dialog->controlAs<QLineEdit>(CPointillizeDlg::ID_SIZE);
                     auto* density = dialog->controlAs<QLineEdit>(CPointillizeDlg::ID_DENSITY);
                     ASSERT_NE(size, nullptr);
                     ASSERT_NE(density, nullptr);
                     EXPECT_EQ(size->text(), "3") << "a new operation's point size";
                     EXPECT_EQ(density->text(), "100");
                     size->setFocus();
                     size->selectAll();
                     QTest::keyClicks(size, "6");
                 });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(seen_.title, "Pointillize");
    auto* op = dynamic_cast<POINTILLIZE_OP*>(viewCachedObject("PointillizeOp"));
    ASSERT_NE(op, nullptr);
    std::int32_t point = 0;
    COLOR* background = nullptr;
    op->viewParameters(nullptr, &point, nullptr, nullptr, &background, nullptr);
    EXPECT_EQ(point, 6);
    ASSERT_NE(background, nullptr);
    float r = 9, g = 9, b = 9;
    background->getRGB(&r, &g, &b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(b, 1.0f);
    const MwRgb got = effectWalkPixels(activePicture());
    EXPECT_NE(got, fixture_);
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the pointillize recorded on the lens";
    // Outside the lens nothing changed.
    const std::vector<std::uint8_t> coverage = uitest::effectWalkCoverage(lens->viewRegion());
    for (std::size_t p = 0; p < coverage.size(); ++p)
        if (coverage[p] == 0) {
            ASSERT_EQ(got[p * 3], fixture_[p * 3]) << "pixel " << p;
            ASSERT_EQ(got[p * 3 + 2], fixture_[p * 3 + 2]) << "pixel " << p;
        }
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("pointillize"));
    ASSERT_NO_FATAL_FAILURE(redoTo(got, "pointillize"));
    // The recorded operation opened as the lens editor opens it keeps its
    // own colour whatever the palette's is now.
    {
        PERS_OBJECT* first = nullptr;
        Boolean found = FALSE;
        effectWalkLens(activePicture())->viewOpList()->viewFirst(&first, &found);
        auto* recorded = dynamic_cast<POINTILLIZE_OP*>(first);
        ASSERT_NE(recorded, nullptr);
        RGB_COLOR green;
        green.setRGB(0.0f, 1.0f, 0.0f);
        theSession->setBackgroundColor(&green);
        const app::effect_dialogs::EffectDialogRow* row = app::effect_dialogs::effectDialogOfKind(POINTILLIZE_OP::KIND);
        ASSERT_NE(row, nullptr);
        std::unique_ptr<app::effect_dialogs::CEffectDlg> dialog = row->make(recorded, frame(), false, nullptr);
        dialog->showModeless();
        auto* pointillize = dynamic_cast<CPointillizeDlg*>(dialog.get());
        ASSERT_NE(pointillize, nullptr);
        ASSERT_NE(pointillize->backgroundSwatch(), nullptr);
        EXPECT_EQ(pointillize->backgroundSwatch()->shownColor(), 0xFF0000u) << "the stored blue (0x00BBGGRR)";
        COLOR* kept = nullptr;
        recorded->viewParameters(nullptr, nullptr, nullptr, nullptr, &kept, nullptr);
        ASSERT_NE(kept, nullptr);
        float kr = 9, kg = 9, kb = 9;
        kept->getRGB(&kr, &kg, &kb);
        EXPECT_EQ(kg, 0.0f);
        EXPECT_EQ(kb, 1.0f);
        dialog->endDialog(app::effect_dialogs::CEffectDlg::IDCANCEL);
    }
}

}  // namespace
