// Add Noise from its menu item to the pixels, as a person meets it in the
// running program: a PNG picture opened through File Open, a rectangle lens
// drawn with the lens tool, Effects > Special > Add Noise chosen, the colour
// variance typed into its window and OK clicked; under the lens every band
// moved by the draws of its tile's sequence (typed again here with the
// generator, the picture's tiles and the recorded seed), in the picture and
// on the screen; Undo and Redo, Save As, the picture opened again and
// replayed whole: the same noise.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "engine/effects/tonal/add_noise.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/control_ids.h"
#include "support/ui/effect_walk.h"

namespace {

using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;
using NoiseRgb = uitest::EffectWalkRgb;

const QString NOISE_SPECIAL = QStringLiteral("S&pecial");
const QString NOISE_ADD = QStringLiteral("Add &Noise...");
// The colour variance's edit of the Add Noise dialog.
constexpr int NOISE_VARIANCE_EDIT = 1005;

class AddNoiseWalkTest : public uitest::EffectWalkTest {
protected:
    // Exact where the lens covers a pixel whole or not at all; within 1 on
    // its edge, where the vector road's compositing rounds once more than
    // the blend typed in effectOverTheLens.
    ::testing::AssertionResult noiseSame(const NoiseRgb& actual, const NoiseRgb& expected, const std::string& name) {
        LENS* lens = effectWalkLens(activePicture());
        if (!lens || actual.size() != expected.size()) return effectWalkSame(actual, expected, name);
        const std::vector<std::uint8_t> coverage = uitest::effectWalkCoverage(lens->viewRegion());
        NoiseRgb near = actual;
        for (std::size_t p = 0; p < coverage.size(); ++p) {
            if (coverage[p] == 0 || coverage[p] == 255) continue;
            for (std::size_t k = 0; k < 3; ++k) {
                const int d = int(actual[p * 3 + k]) - int(expected[p * 3 + k]);
                if (d == 1 || d == -1) near[p * 3 + k] = expected[p * 3 + k];
            }
        }
        return effectWalkSame(near, expected, name);
    }
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("noise_picture.png")); }

    // Add Noise chosen, the variance typed into its window, the button.
    void chooseAddNoise(const char* variance, const QString& button) {
        chooseEffect("the Add Noise dialog", {uitest::effectsMenu(), NOISE_SPECIAL, NOISE_ADD}, button, false,
                     [variance](QWidget* modal) {
                         ASSERT_NE(dynamic_cast<app::effect_dialogs::CAddNoiseDlg*>(modal), nullptr);
                         auto* edit = qobject_cast<QLineEdit*>(platform::ui::findControl(modal, NOISE_VARIANCE_EDIT));
                         ASSERT_NE(edit, nullptr);
                         EXPECT_EQ(edit->text().toStdString(), "3") << "a new op's variance";
                         edit->setFocus();
                         edit->selectAll();
                         QTest::keyClick(edit, Qt::Key_Backspace);
                         QTest::keyClicks(edit, variance);
                     });
    }
    // The fixture with each band moved by its draw: the picture's tiles,
    // each from the seed of its row and column, three draws a pixel in
    // row-major order.
    NoiseRgb noised(std::int32_t seed, std::int32_t amount, std::uint32_t tw, std::uint32_t th) {
        NoiseRgb result = fixture_;
        const auto w = static_cast<std::uint32_t>(uitest::EFFECT_WALK_WIDTH);
        for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(uitest::EFFECT_WALK_HEIGHT); ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                RANDOM_STATE draws;
                draws.seed(ADD_NOISE_EFFECT::tileSeed(seed, static_cast<std::int32_t>(y / th),
                                                      static_cast<std::int32_t>(x / tw)));
                const std::uint32_t place = (y % th) * tw + x % tw;
                for (std::uint32_t i = 0; i < place * 3; ++i) draws.next();
                for (std::size_t k = 0; k < 3; ++k) {
                    std::uint8_t& band = result[(static_cast<std::size_t>(y) * w + x) * 3 + k];
                    band = static_cast<std::uint8_t>(std::clamp(band + amount - 2 * (draws.next() % amount), 0, 255));
                }
            }
        return effectOverTheLens(result);
    }
};

TEST_F(AddNoiseWalkTest, TheNoiseOfTheLensKeepsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    ASSERT_NO_FATAL_FAILURE(chooseAddNoise("24", QStringLiteral("OK")));
    EXPECT_EQ(seen_.title, "Add Noise");
    expectApplyOkCancelSeen();
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    ASSERT_EQ(lens->viewOpList()->viewCount(), 1) << "recorded on the lens";
    PERS_OBJECT* first = nullptr;
    Boolean found = FALSE;
    lens->viewOpList()->viewFirst(&first, &found);
    auto* recorded = dynamic_cast<ADD_NOISE_OP*>(first);
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->viewAmount(), 24);
    std::uint32_t tw = 0, th = 0;
    activePicture()->viewCurrentStore()->viewTileSize(&tw, &th);
    ASSERT_GT(tw, 0u);
    const NoiseRgb noised = this->noised(recorded->viewNoiseEffect()->viewSeed(), 24, tw, th);
    ASSERT_NE(noised, fixture_);
    const NoiseRgb performed = effectWalkPixels(activePicture());
    EXPECT_TRUE(noiseSame(performed, noised, "noise-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), performed, "noise-shown"));

    // Undo, Redo, Save As and a replay give the performed pixels back byte
    // for byte.
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("noise"));
    ASSERT_NO_FATAL_FAILURE(redoTo(performed, "noise"));
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "noise", performed, "noise", 11));
}

}  // namespace
