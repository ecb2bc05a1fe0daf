// The Color Spread and Opacity Spread tools as a person meets them in the
// running program: the walk picture opened through File Open, a rectangle
// lens dragged, the tool picked on the Tools palette and a line dragged
// across the lens. The Color Spread drag is recorded on the lens as a linear
// spread from white to black along the dragged line: the pixels under the
// lens are the line spread's colours (a spread made alone here), blended
// through the lens's coverage (within 2 levels on its soft outline); Undo
// and Redo take it back and again, and the picture saved, opened again and
// replayed gives the same pixels. The Opacity Spread drag records nothing:
// it gives the lens's region a linear opacity spread along the dragged
// line, and the lens's coverage fades from whole at the start to none past
// the end; Edit > Undo gives the lens back whole, without the spread.
#include <gtest/gtest.h>

#include <QTest>

#include <cstdint>
#include <vector>

#include "app/palettes/tools_palette.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/spreads/line_spread.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/paint/color_spread_op.h"
#include "engine/paint/opacity_spread_op.h"
#include "engine/pixels/color/color.h"
#include "support/bred_drive.h"
#include "support/ui/effect_walk.h"

namespace {

constexpr int STW_COLOR_SPREAD_TOOL = 140;
constexpr int STW_OPACITY_SPREAD_TOOL = 158;

class SpreadToolsWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("spread_picture.png")); }
    // The tool's button on the Tools palette clicked.
    void pickTool(int tool) {
        CToolsPaletteDlg* palette = application()->toolsPalette();
        ASSERT_NE(palette, nullptr);
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(palette->slotTool(slot) == tool && palette->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT) << "no button for tool " << tool;
        QTest::mouseClick(palette->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        ASSERT_EQ(theSession->viewCurrentToolCode(), tool);
    }
};

TEST_F(SpreadToolsWalkTest, AColorSpreadDragFillsTheLensAlongTheLine) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(100, 65)));
    ASSERT_NO_FATAL_FAILURE(pickTool(STW_COLOR_SPREAD_TOOL));
    ASSERT_NE(dynamic_cast<COLOR_SPREAD_OP*>(theSession->viewCurrentTool()), nullptr);
    dragOnView(activeView(), QPoint(30, 40), QPoint(90, 40));
    ASSERT_TRUE(modalsAsExpected());

    PICTURE* picture = activePicture();
    LENS* lens = uitest::effectWalkLens(picture);
    ASSERT_NE(lens, nullptr);
    const std::vector<BRED_OP*> recorded = opsOf(lens->viewOpList());
    ASSERT_EQ(recorded.size(), 1u);
    auto* spread_op = dynamic_cast<COLOR_SPREAD_OP*>(recorded[0]);
    ASSERT_NE(spread_op, nullptr) << "the drag is recorded as a colour spread";
    EXPECT_TRUE(spread_op->viewDrawn());
    EXPECT_EQ(spread_op->viewType(), 701);
    EXPECT_EQ(spread_op->viewAngle(), 0);

    // The dragged line as the op keeps it, within a pixel of the drag.
    auto* line = dynamic_cast<ANALYTIC_SHAPE*>(spread_op->viewSpreadShape());
    ASSERT_NE(line, nullptr);
    FLOAT_POINT a, b;
    line->viewVertices()->viewPointAt(0, a);
    line->viewVertices()->viewPointAt(1, b);
    EXPECT_NEAR(a.x, 30.0f, 1.0f);
    EXPECT_NEAR(b.x, 90.0f, 1.0f);
    EXPECT_NEAR(a.y, 40.0f, 1.0f);
    EXPECT_EQ(a.y, b.y);
    // The spread made alone along that line, white to black.
    LINE_SPREAD reference(SPREAD::COLOR_SOURCE);
    RGB_COLOR white, black;
    white.setRGB(1, 1, 1);
    reference.setColor(&white, &black);
    reference.setBaseline(a, b);
    reference.initForSpread(1);
    uitest::EffectWalkRgb result(fixture_.size());
    for (int y = 0; y < uitest::EFFECT_WALK_HEIGHT; ++y)
        for (int x = 0; x < uitest::EFFECT_WALK_WIDTH; ++x) {
            reference._computeCoeffsFor(x, y);
            const std::uint8_t* e = reference.viewRampEntry(reference.viewRampIndex());
            std::copy(e, e + 3, &result[(std::size_t(y) * uitest::EFFECT_WALK_WIDTH + x) * 3]);
        }
    reference.releaseSpread();
    const uitest::EffectWalkRgb want = effectOverTheLens(result);
    const uitest::EffectWalkRgb painted = uitest::effectWalkPixels(picture);
    // Exact where the lens covers whole; on its soft outline the fill blends
    // the colour through the coverage its own way, within 2 levels.
    const std::vector<std::uint8_t> coverage = uitest::effectWalkCoverage(lens->viewRegion());
    for (std::size_t p = 0; p < coverage.size(); ++p)
        for (std::size_t k = 0; k < 3; ++k) {
            const int got = painted[p * 3 + k], expected = want[p * 3 + k];
            if (coverage[p] == 255 || coverage[p] == 0)
                ASSERT_EQ(got, expected) << "pixel " << p % uitest::EFFECT_WALK_WIDTH << ", " << p / uitest::EFFECT_WALK_WIDTH;
            else
                ASSERT_NEAR(got, expected, 2) << "edge pixel " << p;
        }
    EXPECT_TRUE(uitest::effectWalkSame(shown(), painted, "color-spread-shown"));
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("color-spread"));
    ASSERT_NO_FATAL_FAILURE(redoTo(painted, "color-spread"));
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "spread", painted, "color-spread", 7));
}

TEST_F(SpreadToolsWalkTest, AnOpacitySpreadDragFadesTheLensAndRecordsNothing) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(100, 65)));
    ASSERT_NO_FATAL_FAILURE(pickTool(STW_OPACITY_SPREAD_TOOL));
    ASSERT_NE(dynamic_cast<OPACITY_SPREAD_OP*>(theSession->viewCurrentTool()), nullptr);
    dragOnView(activeView(), QPoint(30, 40), QPoint(90, 40));
    ASSERT_TRUE(modalsAsExpected());
    PICTURE* picture = activePicture();
    LENS* lens = uitest::effectWalkLens(picture);
    ASSERT_NE(lens, nullptr);
    EXPECT_TRUE(opsOf(lens->viewOpList()).empty()) << "the opacity spread is never recorded";
    OPACITY_SPREAD* spread = lens->viewRegion()->viewOpacitySpread();
    ASSERT_NE(spread, nullptr);
    EXPECT_EQ(spread->viewClassId(), 39);
    EXPECT_EQ(spread->viewKindWord(), 701);
    float inside = 0, outside = 0;
    spread->viewOpacities(&inside, &outside);
    EXPECT_EQ(inside, 1.0f);
    EXPECT_EQ(outside, 0.0f);
    // The lens's coverage follows the spread: whole at the start, none past
    // the end.
    const std::vector<std::uint8_t> coverage = uitest::effectWalkCoverage(lens->viewRegion());
    const auto at = [&](int x, int y) { return int(coverage[std::size_t(y) * uitest::EFFECT_WALK_WIDTH + x]); };
    EXPECT_EQ(at(25, 40), 255);
    EXPECT_EQ(at(95, 40), 0);
    EXPECT_GT(at(60, 40), 0);
    EXPECT_LT(at(60, 40), 255);
    // Undo takes the picture back to before the drag: the lens without its
    // spread.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    LENS* undone = uitest::effectWalkLens(activePicture());
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(undone->viewRegion()->viewOpacitySpread(), nullptr);
    const std::vector<std::uint8_t> whole = uitest::effectWalkCoverage(undone->viewRegion());
    EXPECT_EQ(whole[std::size_t(40) * uitest::EFFECT_WALK_WIDTH + 95], 255) << "the lens whole again";
}

}  // namespace
