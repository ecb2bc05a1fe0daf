// The Neon Brush tool as a person meets it in the running program: the walk
// picture opened through File Open, the tool picked on the Tools palette by
// its key N, a stroke dragged across the picture window. The stroke is
// recorded as a neon operation whose glow (the brush box's wide soft tip, in
// the background colour) is wider than its tube (the narrow tip, in the
// foreground colour), at the tool's opacity of 0.25; the tube's full
// coverage holds the foreground colour laid over the picture at that
// opacity, the glow beside it moved the picture toward the background
// colour, and outside the op's box nothing changed; the view shows it, and
// Undo and Redo through the Edit menu take both passes back and again.
#include <gtest/gtest.h>

#include <QTest>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/palettes/tools_palette.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/paint/neon_brush_op.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "support/bred_drive.h"
#include "support/ui/effect_walk.h"

namespace {

using NbwRgb = uitest::EffectWalkRgb;
constexpr int NBW_W = uitest::EFFECT_WALK_WIDTH, NBW_H = uitest::EFFECT_WALK_HEIGHT;
constexpr int NBW_NEON_TOOL = 157;

class NeonBrushWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("neon_picture.png")); }
};

TEST_F(NeonBrushWalkTest, TheNeonBrushKeyAndADragPaintTheGlowUnderTheTube) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    CToolsPaletteDlg* palette = application()->toolsPalette();
    ASSERT_NE(palette, nullptr);
    if (!palette->isVisible()) {
        ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")}));
    }
    QTest::keyClick(palette, Qt::Key_N);
    settle();
    ASSERT_EQ(theSession->viewCurrentToolCode(), NBW_NEON_TOOL) << "N picks the Neon Brush";
    ASSERT_NE(dynamic_cast<NEON_BRUSH_OP*>(theSession->viewCurrentTool()), nullptr);

    dragOnView(activeView(), QPoint(15, 20), QPoint(100, 58), 8);
    ASSERT_TRUE(modalsAsExpected());
    PICTURE* picture = activePicture();
    ASSERT_NE(picture, nullptr);
    const std::vector<GRAPHIC*> graphics = graphicsOf(*picture);
    ASSERT_EQ(graphics.size(), 1u);
    const std::vector<BRED_OP*> recorded = opsOf(graphics[0]->viewOpList());
    ASSERT_EQ(recorded.size(), 1u);
    auto* neon = dynamic_cast<NEON_BRUSH_OP*>(recorded[0]);
    ASSERT_NE(neon, nullptr) << "the stroke is recorded as a neon operation";
    ASSERT_NE(neon->viewGlowBrush(), nullptr);
    ASSERT_NE(neon->viewTubeBrush(), nullptr);
    ASSERT_NE(neon->viewStrokeShape(), nullptr);
    COLOR* fore = nullptr;
    COLOR* back = nullptr;
    theSession->viewForegroundColor(&fore);
    theSession->viewBackgroundColor(&back);
    ASSERT_TRUE(neon->viewGlowColor()->isEqual(back)) << "the glow in the background colour";
    ASSERT_TRUE(neon->viewTubeColor()->isEqual(fore)) << "the tube in the foreground colour";
    auto* glow = dynamic_cast<BRUSH*>(neon->viewGlowBrush());
    auto* tube = dynamic_cast<BRUSH*>(neon->viewTubeBrush());
    ASSERT_NE(glow, nullptr);
    ASSERT_NE(tube, nullptr);
    EXPECT_GT(glow->viewTipSize(), tube->viewTipSize()) << "a wide glow, a narrow tube";
    float opacity = 0;
    neon->viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.25f) << "the tool's own opacity, handed to the tool settings when it is picked";

    // Where the tube covers the stroke fully (its start), the pixel is the
    // foreground colour laid over the picture at the opacity (the glow under
    // it, the tube's consistent opacity reading the pixels from before the
    // stroke); beside the stroke, outside the tube, the glow moved the
    // picture toward the background colour; far from it nothing changed.
    const NbwRgb painted = uitest::effectWalkPixels(picture);
    ASSERT_NE(painted, fixture_);
    EXPECT_TRUE(uitest::effectWalkSame(shown(), painted, "neon-shown"));
    std::uint8_t* f = nullptr;
    std::uint8_t* b = nullptr;
    fore->viewValue(RGBA8, &f);
    back->viewValue(RGBA8, &b);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(b, nullptr);
    const auto at = [](int x, int y) { return (static_cast<std::size_t>(y) * NBW_W + x) * 3; };
    for (int k = 0; k < 3; ++k) {
        const double laid = fixture_[at(15, 20) + k] * (1.0 - opacity) + f[k + 1] * opacity;
        EXPECT_NEAR(painted[at(15, 20) + k], laid, 2.0) << "channel " << k;
    }
    int before = 0, after = 0;
    for (int k = 0; k < 3; ++k) {
        before += std::abs(fixture_[at(10, 31) + k] - b[k + 1]);
        after += std::abs(painted[at(10, 31) + k] - b[k + 1]);
    }
    EXPECT_LT(after, before) << "the glow beside the stroke";
    BBOX box;
    neon->viewRenderedBBox(box, nullptr, nullptr, nullptr);
    ASSERT_FALSE(box.isEmpty());
    for (int y = 0; y < NBW_H; ++y)
        for (int x = 0; x < NBW_W; ++x) {
            if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) continue;
            for (int k = 0; k < 3; ++k) ASSERT_EQ(painted[at(x, y) + k], fixture_[at(x, y) + k]) << x << "," << y;
        }
    // Undo gives the picture back, Redo both passes again.
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("neon"));
    ASSERT_NO_FATAL_FAILURE(redoTo(painted, "neon"));
}

}  // namespace
