// Blur and Sharpen from their menu items to the pixels, as a person meets
// them in the running program, one row each: a PNG picture opened through
// File Open, a rectangle lens drawn with the lens tool, Effects > Smooth >
// Blur (or Effects > Sharpen > Sharpen) chosen and its dialog answered
// (Blur's CBlurDlg, Sharpen's window; a variant clicked, OK); the lens blurred (or sharpened) in the picture and on
// the screen, each pixel from its neighbours in the picture (those just
// outside the lens too), composited by the lens's coverage on its edge; Undo
// and Redo through the Edit menu leaving the picture's file byte-identical;
// Save As in the native format, the picture opened again, and a forced full
// replay giving the saved pixels; the window, opened again, on the variant
// performed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QRadioButton>
#include <QTest>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "app/effect_dialogs/numeric_effect_dlgs.h"
#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "platform/ui/control_ids.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "support/area_reference.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CBlurDlg;
using app::effect_dialogs::CSharpenDlg;

constexpr int BSW_LIGHT = 1009;
constexpr int BSW_STRONG = 1010;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

using BswRgb = uitest::EffectWalkRgb;

// One command walked: its menu path, the window's title, the variant
// clicked (its button, the mode it stands for) and the effect typed again
// over the whole walk picture.
struct BswRow {
    const char* name;
    const char* submenu;
    const char* item;
    const char* title;
    int button;
    std::int32_t mode;
    std::function<area_reference::Bytes(const area_reference::Picture&, std::int32_t)> reference;
    unsigned scramble_step;
    bool blur;  // CBlurDlg (else CSharpenDlg)
};

const BswRow BSW_ROWS[] = {
    {"blur", "S&mooth", "&Blur...", "Blur", BSW_STRONG, 2,
     [](const area_reference::Picture& p, std::int32_t mode) { return area_reference::blur3x3(p, mode, 1); }, 17,
     true},
    {"sharpen", "&Sharpen", "&Sharpen...", "Sharpen", BSW_LIGHT, 1,
     [](const area_reference::Picture& p, std::int32_t mode) { return area_reference::sharpen3x3(p, mode); }, 19,
     false},
};

// The variant a window shows checked: 1 light, 2 strong, 0 none.
std::int32_t bswShownMode(QWidget* modal) {
    for (const auto& [id, mode] : {std::pair{BSW_LIGHT, 1}, std::pair{BSW_STRONG, 2}}) {
        auto* radio = qobject_cast<QRadioButton*>(platform::ui::findControl(modal, id));
        if (radio && radio->isChecked()) return mode;
    }
    return 0;
}

class BlurSharpenWalkTest : public uitest::EffectWalkTest, public ::testing::WithParamInterface<BswRow> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk(std::string(GetParam().name) + "_picture.png")); }

    // The row's menu path chosen; its window answered by the button with
    // the label after the row's variant was clicked (shown_mode_: the
    // variant the window opened on).
    void chooseRow(const QString& answer) {
        const BswRow& row = GetParam();
        chooseEffect(std::string("the ") + row.title + " window",
                     {uitest::effectsMenu(), QString::fromLatin1(row.submenu), QString::fromLatin1(row.item)}, answer,
                     false, [this, &row](QWidget* modal) {
                         // Both dialogs have the light (1009) and strong (1010) radios.
                         if (row.blur) {
                             ASSERT_NE(dynamic_cast<CBlurDlg*>(modal), nullptr) << seen_.kind;
                         } else {
                             ASSERT_NE(dynamic_cast<CSharpenDlg*>(modal), nullptr) << seen_.kind;
                         }
                         shown_mode_ = bswShownMode(modal);
                         if (answer_clicks_variant_) {
                             auto* radio = qobject_cast<QRadioButton*>(platform::ui::findControl(modal, row.button));
                             ASSERT_NE(radio, nullptr);
                             QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(4, radio->height() / 2));
                             ASSERT_EQ(bswShownMode(modal), row.mode);
                         }
                     });
    }

    bool answer_clicks_variant_ = true;
    std::int32_t shown_mode_ = 0;
};

TEST_P(BlurSharpenWalkTest, TheVariantClickedKeepsThroughUndoRedoSaveAndReplay) {
    const BswRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, std::string(row.name) + "-opened"));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    const area_reference::Picture whole{uitest::EFFECT_WALK_WIDTH, uitest::EFFECT_WALK_HEIGHT, 3, fixture_};
    const BswRgb want = effectOverTheLens(row.reference(whole, row.mode));
    ASSERT_NE(want, fixture_);
    // The other variant gives other pixels: the mode clicked is the one seen.
    ASSERT_NE(want, effectOverTheLens(row.reference(whole, 3 - row.mode)));

    ASSERT_NO_FATAL_FAILURE(chooseRow(QStringLiteral("OK")));
    EXPECT_EQ(seen_.title, row.title);
    EXPECT_EQ(shown_mode_, 1) << "a new operation is the light variant";
    expectApplyOkCancelSeen();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, std::string(row.name) + "-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), want, std::string(row.name) + "-shown"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the operation recorded on the lens";
    const std::string after = pictureFileBytes();
    ASSERT_FALSE(after.empty());

    ASSERT_NO_FATAL_FAILURE(undoToTheFixture(row.name));
    ASSERT_NO_FATAL_FAILURE(redoTo(want, row.name));
    EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";

    // The recorded op, read from the file, gives the variant clicked.
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / row.name, want, row.name, row.scramble_step));

    // Opened again, the window shows the variant performed; Cancel leaves
    // the picture as it is.
    answer_clicks_variant_ = false;
    ASSERT_NO_FATAL_FAILURE(chooseRow(QStringLiteral("Cancel")));
    EXPECT_EQ(shown_mode_, row.mode);
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, std::string(row.name) + "-cancelled"));
}

INSTANTIATE_TEST_SUITE_P(Rows, BlurSharpenWalkTest, ::testing::ValuesIn(BSW_ROWS),
                         [](const ::testing::TestParamInfo<BswRow>& info) { return std::string(info.param.name); });

}  // namespace
