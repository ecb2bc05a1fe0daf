// Equalize from its menu item to the pixels, as a person meets it in the
// running program: a PNG picture opened through File Open, a rectangle lens
// drawn with the lens tool, Effects > Color Correction > Equalize chosen and
// its dialog (the shared effect dialog on the generic template) confirmed; under the lens every
// colour band mapped through the cumulative table of the bands the lens
// covers (typed again here from the fixture), in the picture and on the
// screen; Undo and Redo through the Edit menu, Save As in the native format,
// the picture opened again and replayed whole: the same pixels. Apply then
// Cancel takes it back and records nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/effects/tonal/equalize.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "support/ui/effect_walk.h"

namespace {

using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;
using EqRgb = uitest::EffectWalkRgb;

const QString EQ_EQUALIZE = QStringLiteral("E&qualize...");

class EqualizeWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("equalize_picture.png")); }

    void chooseEqualize(const QString& button, bool apply_first = false) {
        chooseGenericEffect("the Equalize dialog",
                            {uitest::effectsMenu(), uitest::colorCorrectionMenu(), EQ_EQUALIZE}, button, apply_first);
    }
    // The table typed again from the fixture's bands under the lens (every
    // pixel its region touches): S_u / (T f), f = 1/255 in single precision.
    std::vector<unsigned> lensTable() {
        LENS* lens = effectWalkLens(activePicture());
        EXPECT_NE(lens, nullptr);
        std::vector<unsigned> table(256, 0);
        if (!lens) return table;
        const std::vector<std::uint8_t> coverage = uitest::effectWalkCoverage(lens->viewRegion());
        std::vector<long long> counts(256, 0);
        long long total = 0;
        for (std::size_t p = 0; p < coverage.size(); ++p) {
            if (coverage[p] == 0) continue;
            for (std::size_t k = 0; k < 3; ++k) ++counts[fixture_[p * 3 + k]];
            total += 3;
        }
        long long sum = 0;
        for (std::size_t u = 0; u < 256; ++u) {
            sum += counts[u];
            table[u] = static_cast<unsigned>(static_cast<double>(sum) /
                                             (static_cast<double>(total) * 0.0039215688593685627f));
        }
        return table;
    }
};

TEST_F(EqualizeWalkTest, EqualizeSpreadsTheLensAndKeepsItThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    const std::vector<unsigned> table = lensTable();
    const EqRgb equalized = effectUnderTheLens([&](unsigned v, int) { return table[v]; });
    ASSERT_NE(equalized, fixture_);

    ASSERT_NO_FATAL_FAILURE(chooseEqualize(QStringLiteral("OK")));
    EXPECT_EQ(seen_.title, "Equalize");
    expectApplyOkCancelSeen();
    // The session's Equalize op counted the lens's bands.
    auto* op = viewCachedObjectAs<EQUALIZE_OP>("EqualizeOp");
    ASSERT_NE(op, nullptr);
    const auto* effect = dynamic_cast<EQUALIZE_EFFECT*>(op->viewEffect());
    ASSERT_NE(effect, nullptr);
    for (int u = 0; u < 256; ++u) EXPECT_EQ(static_cast<unsigned>(effect->viewTable().count(u)), table[u]) << u;
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), equalized, "equalize-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), equalized, "equalize-shown"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "recorded on the lens";

    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("equalize"));
    ASSERT_NO_FATAL_FAILURE(redoTo(equalized, "equalize"));
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "equalize", equalized, "equalize", 7));
}

TEST_F(EqualizeWalkTest, ApplyThenCancelTakesEqualizeBack) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(30, 20), QPoint(90, 60)));
    const std::vector<unsigned> table = lensTable();
    const EqRgb equalized = effectUnderTheLens([&](unsigned v, int) { return table[v]; });
    ASSERT_NO_FATAL_FAILURE(chooseEqualize(QStringLiteral("Cancel"), true));
    EXPECT_TRUE(effectWalkSame(applied_, equalized, "equalize-applied"));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "equalize-cancelled"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";
}

}  // namespace
