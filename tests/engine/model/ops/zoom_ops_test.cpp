// The view tools driven as a user drives them: scripted presses, drags and
// releases through the controller of a window on a recording pane.
#include "engine/model/ops/zoom_ops.h"

#include <string>

#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/q418_canvas.h"
#include "support/bred_drive.h"
#include "support/recording_pane.h"

namespace {

class ZoomOpsTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        shown_ = std::make_unique<PICTURE>(400, 300);
        document_ = std::make_unique<FakeCanvasDoc>(shown_.get());
        window_ = std::make_unique<BRED>(&pane_, document_.get(), FALSE);
        ASSERT_NO_FAILURE();
        ASSERT_NE(window_->viewCanvas(), nullptr);
        session_->setCurrentBred(window_.get());
        session_->setCurrentPicture(shown_.get());
        zoom_in_ = viewCachedObjectAs<ZOOM_IN_OP>("ZoomInOp");
        zoom_out_ = viewCachedObjectAs<ZOOM_OUT_OP>("ZoomOutOp");
        pan_ = viewCachedObjectAs<PAN_OP>("PanOp");
        ASSERT_NE(zoom_in_, nullptr);
        ASSERT_NE(zoom_out_, nullptr);
        ASSERT_NE(pan_, nullptr);
    }
    void TearDown() override {
        session_->setMainClientArea(nullptr);
        session_->setCurrentTool(&probe_);
        session_->setCurrentBred(bred_.get());
        session_->setCurrentPicture(picture_.get());
        window_.reset();
        document_.reset();
        shown_.reset();
        BredTest::TearDown();
    }
    std::int32_t level() const { return window_->viewCanvas()->viewZoomLevel(); }
    void useTool(BRED_OP* op) { session_->setCurrentTool(op); }
    // Drives the window with positions given in zoomed coordinates, as the
    // pane gives them (window position plus the scroll position).
    bool driveAt(char code, std::int32_t wx, std::int32_t wy, DRIVE_KEYS keys = {}) {
        const BBOX& view = window_->viewCanvas()->viewZoomedViewBBox();
        const std::string script =
            std::string(1, code) + std::to_string(wx + view.left) + "," + std::to_string(wy + view.top);
        return drive(*window_, script.c_str(), keys);
    }

    RecordingPane pane_{100, 80};
    std::unique_ptr<PICTURE> shown_;
    std::unique_ptr<FakeCanvasDoc> document_;
    std::unique_ptr<BRED> window_;
    ZOOM_IN_OP* zoom_in_ = nullptr;
    ZOOM_OUT_OP* zoom_out_ = nullptr;
    PAN_OP* pan_ = nullptr;
};

TEST(ZoomFactorTest, FactorsAndTheirInverse) {
    EXPECT_EQ(ZOOM_FACTOR(0).viewFactor(), 1.0f);
    EXPECT_EQ(ZOOM_FACTOR(-3).viewFactor(), 4.0f);
    EXPECT_EQ(ZOOM_FACTOR(3).viewFactor(), 0.25f);
    EXPECT_EQ(ZOOM_FACTOR(-1).inverse(), 0.5f);
    EXPECT_EQ(ZOOM_FACTOR(1).inverse(), 2.0f);
    // The canvas's factor at every level is the zoom factor of that level.
    for (std::int32_t n = CANVAS_MIN_ZOOM; n <= CANVAS_MAX_ZOOM; ++n)
        EXPECT_EQ(Q418_CANVAS(n).viewZoomFactor(), static_cast<float>(ZOOM_FACTOR(n))) << n;
}

// The default zoom tool at level 0: a click goes to level 1, a click with Alt
// (the session's zoom-out tool) back to 0; each under its own progress
// display, closed again.
TEST_F(ZoomOpsTest, AClickZoomsInAndAltZoomsBackOut) {
    window_->setZoom(0);
    useTool(zoom_in_);
    ASSERT_TRUE(drive(*window_, "D50,40 U50,40")) << pending();
    EXPECT_EQ(level(), 1);
    EXPECT_EQ(session_->progress_displays_open, 0);
    EXPECT_EQ(session_->progress_display_name, "Zoom in");
    EXPECT_FALSE(window_->op_in_progress);
    EXPECT_EQ(zoom_in_->viewAlternateOp(), zoom_out_);
    EXPECT_EQ(zoom_out_->viewAlternateOp(), zoom_in_);

    ASSERT_TRUE(drive(*window_, "D50,40 U50,40", {MODIFIER_ALT, 0})) << pending();
    EXPECT_EQ(level(), 0);
    EXPECT_TRUE(window_->alternate_taken);
    EXPECT_EQ(session_->progress_display_name, "Zoom out");
    EXPECT_EQ(session_->progress_displays_open, 0);
    EXPECT_GE(pane_.count("updateAfterZoom"), 2);

    // The zoom-out tool itself, and by levels instead of the scale.
    useTool(zoom_out_);
    ASSERT_TRUE(drive(*window_, "D50,40 U50,40")) << pending();
    EXPECT_EQ(level(), -1);
    zoom_out_->setParameters(3, TRUE, FALSE);
    ASSERT_TRUE(drive(*window_, "D20,20")) << pending();
    EXPECT_EQ(level(), -4);
    zoom_out_->setParameters(ZOOM_OP::DEFAULT_STEP, TRUE, TRUE);
    EXPECT_NO_FAILURE();
}

// Performed from a menu: setParameters(4, 0, 0) gives level 3 (zoom in) or
// -3 (zoom out) wherever the window was; the relative forms step from the
// level it is at.
TEST_F(ZoomOpsTest, PerformedZoomsSetOrStepTheLevel) {
    struct ROW {
        bool zoom_in;
        std::int32_t step;
        Boolean by_factor, use_float_factor;
        std::int32_t from, to;
    };
    const ROW rows[] = {
        {true, 4, FALSE, FALSE, -5, 3},  {true, 4, FALSE, FALSE, 0, 3},   {true, 4, FALSE, FALSE, 7, 3},
        {false, 4, FALSE, FALSE, 5, -3}, {false, 4, FALSE, FALSE, 0, -3}, {false, 4, FALSE, FALSE, -8, -3},
        {true, 2, TRUE, TRUE, 0, 1},     {true, 2, TRUE, TRUE, 1, 3},     {true, 2, TRUE, TRUE, -3, -1},
        {false, 2, TRUE, TRUE, 0, -1},   {false, 2, TRUE, TRUE, 3, 1},    {false, 2, TRUE, TRUE, -1, -3},
        {true, 2, TRUE, FALSE, 0, 2},    {false, 2, TRUE, FALSE, 0, -2},  {true, 2, TRUE, FALSE, 14, 15},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(std::to_string(row.zoom_in) + " step " + std::to_string(row.step) + " from " +
                     std::to_string(row.from));
        window_->setZoom(row.from);
        ASSERT_EQ(level(), row.from);
        std::unique_ptr<ZOOM_OP> op;
        if (row.zoom_in) op = std::make_unique<ZOOM_IN_OP>();
        else op = std::make_unique<ZOOM_OUT_OP>();
        op->setParameters(row.step, row.by_factor, row.use_float_factor);
        const std::int32_t cursors = session_->cursor_updates;
        session_->performOnCurrentBred(op.get());
        ASSERT_NO_FAILURE();
        EXPECT_EQ(level(), row.to);
        EXPECT_GT(session_->cursor_updates, cursors);
        EXPECT_EQ(session_->progress_displays_open, 0);
    }
    // The tool manager's reset: level 0 and the cursors updated.
    window_->setZoom(5);
    const std::int32_t cursors = session_->cursor_updates;
    ZOOM_OP::resetZoom();
    EXPECT_EQ(level(), 0);
    EXPECT_EQ(session_->cursor_updates, cursors + 1);
    EXPECT_NO_FAILURE();
}

// A dragged box: shown as a rectangle while dragged, gone after; one less
// than 5 pixels wide zooms as a click at its centre, a wide one zooms by
// the largest power of two that still shows it in the main window.
TEST_F(ZoomOpsTest, DraggedBoxesZoomToFitTheMainWindow) {
    useTool(zoom_in_);
    RBAND_REND_LAYER* layer = shown_->viewRbandRendLayer();
    window_->setZoom(0);
    ASSERT_TRUE(drive(*window_, "D10,10 G14,60")) << pending();
    EXPECT_TRUE(layer->isRegistered(zoom_in_->viewRectangle(), RBAND_KIND_SELECTION));
    ASSERT_TRUE(drive(*window_, "G14,110 U14,110")) << pending();
    EXPECT_FALSE(layer->isRegistered(zoom_in_->viewRectangle(), RBAND_KIND_SELECTION));
    EXPECT_EQ(zoom_in_->viewLastBox(), BBOX(10, 10, 14, 110));
    EXPECT_EQ(level(), 1) << "4 x 100 zooms as a click";
    EXPECT_FALSE(window_->op_in_progress);

    // 40 x 100 in 1024 x 768: scale 4 shows it, 8 does not.
    window_->setZoom(0);
    ASSERT_TRUE(drive(*window_, "D10,10 G50,110 U50,110")) << pending();
    EXPECT_EQ(zoom_in_->viewLastBox(), BBOX(10, 10, 50, 110));
    EXPECT_EQ(level(), 3);

    // A box cut by the picture's edge is measured inside the picture.
    window_->setZoom(0);
    ASSERT_TRUE(drive(*window_, "D397,10 G420,110 U420,110")) << pending();
    EXPECT_EQ(zoom_in_->viewLastBox(), BBOX(10, 397, 399, 110));
    EXPECT_EQ(level(), 1) << "2 pixels of it lie in the picture: a click";

    // At scale 8 a box that fits at 16 zooms by 2 and stops at 16 (window
    // positions are 8 times the picture's).
    struct ROW {
        std::int32_t right, client_width, to;
    };
    for (const ROW row : {ROW{140, 1024, 15}, ROW{200, 1024, 7}, ROW{200, 2000, 15}}) {
        SCOPED_TRACE(row.right);
        session_->setMainClientArea([row](std::int32_t* w, std::int32_t*) { *w = row.client_width; });
        window_->setZoom(7);
        const std::string script = "D800,800 G" + std::to_string(8 * row.right) + ",1040 U" +
                                   std::to_string(8 * row.right) + ",1040";
        ASSERT_TRUE(drive(*window_, script.c_str())) << pending();
        EXPECT_EQ(zoom_in_->viewLastBox(), BBOX(100, 100, row.right, 130));
        EXPECT_EQ(level(), row.to);
    }
    EXPECT_EQ(session_->progress_displays_open, 0);
    EXPECT_NO_FAILURE();
}

// A box given up (the construction's failure step) leaves no rectangle.
TEST_F(ZoomOpsTest, AnAbandonedBoxLeavesNoOutline) {
    useTool(zoom_in_);
    window_->setZoom(0);
    ASSERT_TRUE(drive(*window_, "D10,10 G60,60")) << pending();
    ASSERT_TRUE(shown_->viewRbandRendLayer()->isRegistered(zoom_in_->viewRectangle(), RBAND_KIND_SELECTION));
    zoom_in_->noteConstructionFailure();
    EXPECT_FALSE(shown_->viewRbandRendLayer()->isRegistered(zoom_in_->viewRectangle(), RBAND_KIND_SELECTION));
    EXPECT_EQ(zoom_in_->viewShape(), nullptr);
    window_->_endOp();
    EXPECT_EQ(level(), 0);
    EXPECT_NO_FAILURE();
}

// The hand: moving the pointer 10 window pixels scrolls by 10 at level -1
// and by 5 at level 1; a second move of 10 at level -1 scrolls 10 again (the
// picture keeps following the hand).
TEST_F(ZoomOpsTest, PanningScrollsByTheScaledMove) {
    useTool(pan_);
    struct ROW {
        std::int32_t level;
        std::int32_t first, second;
    };
    for (const ROW row : {ROW{-1, 10, 10}, ROW{0, 10, 10}, ROW{1, 5, 5}}) {
        SCOPED_TRACE(row.level);
        window_->setZoom(row.level);
        const BBOX start = window_->viewCanvas()->viewZoomedViewBBox();
        ASSERT_TRUE(driveAt('D', 60, 40)) << pending();
        EXPECT_EQ(PAN_OP::viewPanState().window, window_.get());
        EXPECT_FLOAT_EQ(pan_->viewScale(), row.level < 0 ? 0.5f : 1.0f);
        ASSERT_TRUE(driveAt('G', 50, 40)) << pending();
        const BBOX moved = window_->viewCanvas()->viewZoomedViewBBox();
        EXPECT_EQ(moved.left - start.left, row.first);
        EXPECT_EQ(moved.top, start.top);
        EXPECT_EQ(pane_.position.x, moved.left) << "the pane was told the scroll position";
        ASSERT_TRUE(driveAt('G', 40, 40)) << pending();
        const BBOX again = window_->viewCanvas()->viewZoomedViewBBox();
        if (row.level <= 0) {
            EXPECT_EQ(again.left - moved.left, row.second);
        } else {
            EXPECT_GT(again.left - moved.left, 0);
        }
        EXPECT_TRUE(window_->op_in_progress);
        ASSERT_TRUE(driveAt('U', 40, 40)) << pending();
        EXPECT_FALSE(window_->op_in_progress) << "the release completes the pan";
        EXPECT_EQ(PAN_OP::viewPanState().window, nullptr);
    }
    EXPECT_NO_FAILURE();
}

}  // namespace
