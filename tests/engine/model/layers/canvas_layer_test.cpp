// Canvas layers: tiles zoomed into the window buffer (blocks at levels above
// 0, every N-th pixel below, through the block kernel as through the
// per-pixel one), tiles outside the view, added layers that take and give up
// buffers of their own, and the window's grid operations.
#include <random>
#include <vector>

#include "engine/model/layers/canvas_layer.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/pixels/color/pix_types.h"
#include "support/canvas_test.h"

namespace {

class CanvasLayerTest : public EngineTest {};

std::size_t changedPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) n += !std::equal(a.begin() + i, a.begin() + i + 4, b.begin() + i);
    return n;
}

// At level 3 one picture pixel is a 4 x 4 block; the view's left edge (110)
// cuts the block of picture column 27 (zoomed 108..111) to two columns.
TEST_F(CanvasLayerTest, AtLevelThreeAPixelBecomesABlockCutAtTheView) {
    ShownImage shown(64, 64, 30, 30, FALSE, 3);
    shown.window.setZoom(3);
    ASSERT_NO_FAILURE();
    const BBOX view = shown.canvas().viewZoomedViewBBox();
    ASSERT_EQ(view.left % 4, 2) << "the block must straddle the view's edge";
    const std::int32_t px = view.left / 4, py = (view.top + view.bottom) / 8;
    const std::vector<std::uint8_t> before = shown.shown();
    shown.image.setPixel(px, py, 255, 1, 2, 3);
    shown.image.showTile(BBOX(py, px, px, py));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shown.shown(), shown.reference());
    EXPECT_EQ(changedPixels(before, shown.shown()), 2u * 4u);
    // A pixel inside the view: a whole block.
    shown.image.setPixel(px + 2, py, 255, 4, 5, 6);
    shown.image.showTile(BBOX(py, px + 2, px + 2, py));
    EXPECT_EQ(changedPixels(before, shown.shown()), 2u * 4u + 16u);
    EXPECT_EQ(shown.shown(), shown.reference());
}

// At level -1 zoomed (x, y) shows picture (2x, 2y): a change at an odd
// coordinate shows nowhere, one at even coordinates in one window pixel.
TEST_F(CanvasLayerTest, AtLevelMinusOneEverySecondPixelFromEvenCoordinatesShows) {
    ShownImage shown(100, 80, 60, 50, FALSE, 4);
    shown.window.setZoom(-1);
    ASSERT_NO_FAILURE();
    const BBOX visible = shown.canvas().viewVisibleBBox();
    const std::int32_t x = (visible.left + visible.right) / 2 / 2 * 2, y = (visible.top + visible.bottom) / 2 / 2 * 2;
    std::vector<std::uint8_t> before = shown.shown();
    for (const LONG_POINT& odd : {LONG_POINT(x + 1, y), LONG_POINT(x, y + 1), LONG_POINT(x + 1, y + 1)}) {
        shown.image.setPixel(odd.x, odd.y, 255, 9, 9, 9);
        shown.image.showTile(BBOX(odd.y, odd.x, odd.x, odd.y));
    }
    EXPECT_EQ(shown.shown(), before);
    shown.image.setPixel(x, y, 255, 9, 9, 9);
    shown.image.showTile(BBOX(y - 1, x - 1, x + 1, y + 1));
    EXPECT_EQ(changedPixels(before, shown.shown()), 1u);
    EXPECT_EQ(shown.shown(), shown.reference());
    EXPECT_NO_FAILURE();
}

// At levels 0 and below a tile goes through the block kernel (or the plain
// copy) in bands of rows; the window must show what the per-pixel kernel
// gives. The tile has odd sizes at an odd place, so that the sampled rows
// and columns start inside it and the last band is short.
TEST_F(CanvasLayerTest, ReducedTilesThroughTheBlockKernelMatchThePerPixelKernel) {
    struct Case {
        Otype type;
        int op;
        std::int32_t opacity;
        bool with_pixel_kernel;
    };
    const BBOX box(61, 97, 97 + 101 - 1, 61 + 83 - 1);
    for (const Case& c : {Case{GRAY8, OP_COPY, 255, true}, Case{RGBA8, OP_COPY_OPACITY, 128, true},
                          Case{RGBA8, OP_COPY, 255, true}, Case{RGBA8, OP_COPY, 255, false}}) {
        const std::size_t cell = pixOpIndex(c.type, RGBA8, c.op);
        ASSERT_NE(pixOpTable[cell], nullptr);
        ASSERT_NE(blockOpTable[cell], nullptr);
        std::vector<std::uint8_t> data(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() *
                                       pixBytesPerPixel[c.type]);
        std::mt19937 random(5);
        for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(random());
        for (std::int32_t level : {-15, -4, -3, -2, -1, 0}) {
            std::vector<std::uint8_t> before;
            const auto composed = [&](PixKernel pixel, BlockKernel block) {
                ShownImage shown(300, 200, 120, 90, FALSE, 11);
                shown.window.setZoom(level);
                before = shown.shown();
                TILE tile(data.data(), box, c.type, 0, 0, 1);
                shown.canvas().viewBaseLayer()->updatePixels(&tile, LONG_POINT(), pixel, block, c.opacity, nullptr);
                return shown.shown();
            };
            const std::vector<std::uint8_t> ours =
                composed(c.with_pixel_kernel ? pixOpTable[cell] : nullptr, blockOpTable[cell]);
            ASSERT_NO_FAILURE();
            EXPECT_NE(ours, before) << "type " << int(c.type) << " op " << c.op << " level " << level;
            EXPECT_EQ(ours, composed(pixOpTable[cell], nullptr))
                << "type " << int(c.type) << " op " << c.op << " level " << level;
        }
    }
}

TEST_F(CanvasLayerTest, ATileOutsideTheViewChangesAndRefreshesNothing) {
    ShownImage shown(400, 300, 50, 40, FALSE, 2);
    shown.window.setZoom(1);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> before = shown.shown();
    const std::size_t invalidations = shown.pane.invalidated.size();
    for (std::int32_t x = 0; x < 400; ++x) shown.image.setPixel(x, 0, 255, 1, 1, 1);
    shown.image.showTile(BBOX(0, 0, 399, 0));
    EXPECT_EQ(shown.shown(), before);
    EXPECT_EQ(shown.pane.invalidated.size(), invalidations);
    EXPECT_NO_FAILURE();
}

// An added overlay takes a buffer of its own (and the base one), the window
// shows it over the picture; deactivated, the base draws straight into the
// window again, and a second deactivation tells the canvas nothing.
TEST_F(CanvasLayerTest, AnAddedLayerComposesOverThePictureUntilItIsDeactivated) {
    ShownImage shown(120, 90, 120, 90, FALSE, 6);
    ImageRendLayer overlay(120, 90, 0);
    overlay.overlay = true;
    for (std::int32_t y = 10; y < 20; ++y)
        for (std::int32_t x = 30; x < 50; ++x) overlay.setPixel(x, y, 255, 40, 50, 60);
    Q418_CANVAS& canvas = shown.canvas();
    CANVAS_LAYER* added = nullptr;
    canvas.addLayer(&overlay, &added);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->viewBuffer(), nullptr);
    added->activate();
    ASSERT_NO_FAILURE();
    ASSERT_NE(added->viewBuffer(), nullptr);
    EXPECT_TRUE(canvas.layersOwnBuffers());
    std::vector<std::uint8_t> want = shown.reference();
    for (std::int32_t y = 10; y < 20; ++y)
        for (std::int32_t x = 30; x < 50; ++x) std::copy_n(overlay.at(x, y), 4, want.begin() + 4 * (y * 120 + x));
    EXPECT_EQ(shown.shown(), want);
    // The picture changes under the overlay: the overlay stays on top.
    shown.image.setPixel(35, 15, 255, 1, 1, 1);
    shown.image.setPixel(5, 5, 255, 1, 1, 1);
    shown.image.showTile(BBOX(5, 5, 35, 15));
    std::copy_n(shown.image.at(5, 5), 4, want.begin() + 4 * (5 * 120 + 5));
    EXPECT_EQ(shown.shown(), want);

    added->deactivate();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(added->viewBuffer(), nullptr);
    EXPECT_FALSE(canvas.layersOwnBuffers());
    EXPECT_EQ(shown.shown(), shown.reference());
    const std::size_t calls = shown.pane.calls.size();
    added->deactivate();
    EXPECT_NO_FAILURE();
    EXPECT_EQ(shown.pane.calls.size(), calls);
    canvas.removeLayer(added);
    EXPECT_TRUE(canvas.viewLayers().empty());
}

TEST_F(CanvasLayerTest, RemovingTheLastLayerWithABufferGivesTheWindowBufferBack) {
    ShownImage shown(64, 48, 64, 48, FALSE, 8);
    ImageRendLayer overlay(64, 48, 0);
    overlay.overlay = true;
    CANVAS_LAYER* added = nullptr;
    shown.canvas().addLayer(&overlay, &added);
    added->activate();
    ASSERT_TRUE(shown.canvas().layersOwnBuffers());
    shown.canvas().removeLayer(added);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(shown.canvas().layersOwnBuffers());
    EXPECT_EQ(shown.canvas().viewBaseLayer()->viewBuffer(), shown.pane.buffer.data());
    EXPECT_EQ(shown.shown(), shown.reference());
}

TEST_F(CanvasLayerTest, ALayerWithoutABufferIsNotFoundWhenItGivesOneUp) {
    ShownImage shown(64, 48, 64, 48, FALSE, 8);
    ImageRendLayer overlay(64, 48, 0);
    CANVAS_LAYER stranger(&shown.canvas(), &overlay);
    shown.canvas().noteInactiveLayer(&stranger, BBOX(0, 0, 3, 3));
    EXPECT_EQ(takeCode(), CANVAS_LAYER_NOT_FOUND);
}

TEST_F(CanvasLayerTest, GridOperationsWithoutAGridLayerReportIt) {
    RecordingPane pane(10, 10);
    QuietWindow window(&pane, nullptr);
    window.showGrid();
    EXPECT_EQ(takeCode(), CANVAS_WINDOW_NO_GRID);
    window.hideGrid();
    EXPECT_EQ(takeCode(), CANVAS_WINDOW_NO_GRID);
    GRID_LAYER* grid = nullptr;
    window.viewGridLayer(&grid);
    EXPECT_EQ(takeCode(), CANVAS_WINDOW_NO_GRID);
    EXPECT_EQ(grid, nullptr);
    Boolean on = TRUE;
    window.viewGridState(&on);
    EXPECT_FALSE(on);
    EXPECT_TRUE(pane.calls.empty());
}

}  // namespace
