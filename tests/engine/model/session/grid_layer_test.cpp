// The grid over a picture window: steps by unit and level, doubled to at
// least 6.5 pixels, lines XORed on the window (showing twice draws once,
// hiding restores the window), and spacings that cannot make a grid.
#include <set>

#include "engine/model/session/grid_layer.h"
#include "engine/model/session/session.h"
#include "support/canvas_test.h"
#include "support/session_test.h"

namespace {

class GridLayerTest : public EngineTest {};

// 64 picture pixels at level -15 are 4 zoomed pixels, drawn every 8: a
// picture of 1600 shows as 100 pixels centred in a window of 120 (from
// window pixel 10), columns at 10, 18, ..., 106.
TEST_F(GridLayerTest, SixtyFourPixelsAtLevelMinusFifteenAreDrawnEveryEight) {
    ShownImage shown(1600, 1600, 120, 120, FALSE, 1);
    shown.window.setZoom(-15);
    ASSERT_NO_FAILURE();
    GRID_LAYER* grid = nullptr;
    shown.window.viewGridLayer(&grid);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->viewColumnStep(), 4.0f);
    EXPECT_EQ(grid->viewRowStep(), 4.0f);
    shown.window.showGrid();
    ASSERT_NO_FAILURE();
    std::set<std::int32_t> columns, rows;
    for (const auto& [a, b] : shown.pane.lines) {
        if (a.x == b.x) columns.insert(a.x);
        if (a.y == b.y) rows.insert(a.y);
    }
    std::set<std::int32_t> every8;
    for (std::int32_t x = 10; x < 110; x += 8) every8.insert(x);
    EXPECT_EQ(columns, every8);
    EXPECT_EQ(rows, every8);
    EXPECT_TRUE(shown.pane.overlayAt(10, 51));   // on a column
    EXPECT_TRUE(shown.pane.overlayAt(51, 18));   // on a row
    EXPECT_FALSE(shown.pane.overlayAt(10, 50));  // where they cross: XORed twice
    EXPECT_FALSE(shown.pane.overlayAt(11, 51));
}

TEST_F(GridLayerTest, StepsFollowTheUnitAtThreeHundredDotsPerInch) {
    struct Case {
        float spacing;
        std::int32_t unit;
        float step;
    };
    for (const Case& c : {Case{1.0f, GRID_UNIT_INCHES, 300.0f}, Case{10.0f, GRID_UNIT_PIXELS, 10.0f},
                          Case{25.4f, GRID_UNIT_MILLIMETRES, 300.0f}, Case{2.54f, GRID_UNIT_CENTIMETRES, 300.0f}}) {
        GRID_LAYER grid;
        grid.setSpacing(c.spacing, c.spacing, c.unit);
        ASSERT_NO_FAILURE();
        EXPECT_NEAR(grid.viewColumnStep(), c.step, 1e-3) << c.unit;
        EXPECT_NEAR(grid.viewRowStep(), c.step, 1e-3) << c.unit;
    }
    GRID_LAYER grid;
    grid.setSpacing(3.0f, 3.0f, 7);  // an unknown unit keeps the steps
    EXPECT_EQ(grid.viewColumnStep(), 64.0f);
}

TEST_F(GridLayerTest, ShowingTwiceDrawsOnceAndHidingRestoresTheWindow) {
    ShownImage shown(200, 150, 100, 80, FALSE, 1);
    shown.window.setZoom(0);
    shown.window.showGrid();
    ASSERT_NO_FAILURE();
    const int drawn = shown.pane.count("drawLines");
    EXPECT_GT(drawn, 0);
    EXPECT_GT(shown.pane.overlaySet(), 0u);
    shown.window.showGrid();
    EXPECT_EQ(shown.pane.count("drawLines"), drawn);
    Boolean on = FALSE;
    shown.window.viewGridState(&on);
    EXPECT_TRUE(on);
    shown.window.hideGrid();
    EXPECT_EQ(shown.pane.overlaySet(), 0u);
    shown.window.viewGridState(&on);
    EXPECT_FALSE(on);
    // A zoom while shown moves the grid: what is drawn is the new grid only.
    shown.window.showGrid();
    shown.window.setZoom(1);
    const std::size_t at_one = shown.pane.overlaySet();
    shown.window.hideGrid();
    EXPECT_EQ(shown.pane.overlaySet(), 0u);
    EXPECT_GT(at_one, 0u);
    EXPECT_NO_FAILURE();
}

TEST_F(GridLayerTest, ADamageBoxLeftOfTheFirstColumnDrawsNoColumn) {
    ShownImage shown(40, 30, 60, 50, TRUE, 1);
    shown.window.showGrid();
    shown.pane.lines.clear();
    // Columns at zoomed 0 and 64: none in 1..5; the row at 0 is drawn.
    shown.canvas().paintOverlays(BBOX(0, 1, 5, 20));
    ASSERT_EQ(shown.pane.lines.size(), 1u);
    EXPECT_EQ(shown.pane.lines[0].first.y, shown.pane.lines[0].second.y);
    EXPECT_NO_FAILURE();
}

class GridSpacingTest : public SessionPoolTest {};

TEST_F(GridSpacingTest, ASpacingOfZeroIsRefusedAndFromThePreferencesDrawsNothing) {
    GRID_LAYER grid;
    grid.setSpacing(0.0f, 64.0f, GRID_UNIT_PIXELS);
    EXPECT_EQ(takeCode(), GRID_BAD_SPACING);
    grid.setSpacing(64.0f, -1.0f, GRID_UNIT_PIXELS);
    EXPECT_EQ(takeCode(), GRID_BAD_SPACING);
    EXPECT_EQ(grid.viewColumnStep(), 64.0f);

    session_->grid_width = 0.0f;
    ShownImage shown(200, 150, 100, 80, FALSE, 1);
    shown.window.showGrid();
    EXPECT_NO_FAILURE();
    EXPECT_EQ(shown.pane.count("drawLines"), 0);
    shown.window.hideGrid();
    EXPECT_NO_FAILURE();
}

}  // namespace
