// The controller as a picture window: with a pane that gives a canvas size
// it shows its picture on a canvas of its own, and presses reach the op in
// picture pixels through that canvas's zoom.
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "support/bred_drive.h"
#include "support/recording_pane.h"

namespace {

TEST_F(BredTest, APressAtLevelMinusOneReachesTheOpAtTwiceTheWindowPoint) {
    RecordingPane pane(50, 40);
    PICTURE picture(100, 80);
    FakeCanvasDoc document(&picture);
    BRED window(&pane, &document, FALSE);
    ASSERT_NO_FAILURE();
    Q418_CANVAS* canvas = window.viewCanvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas, window.viewWindowCanvas());
    EXPECT_EQ(pane.shown_canvas, canvas);
    EXPECT_EQ(canvas->viewZoomLevel(), -2) << "the first zoom shows the whole picture";
    window.setZoom(-1);
    ASSERT_EQ(canvas->viewZoomLevel(), -1);
    ASSERT_EQ(canvas->viewZoomedViewBBox(), BBOX(0, 0, 49, 39));
    session_->setCurrentBred(&window);
    probe_.log.clear();
    ASSERT_TRUE(drive(window, "D10,10 U10,10")) << statusMessage();
    ASSERT_GE(probe_.log.size(), 2u);
    EXPECT_EQ(probe_.log[1], "D20,20");
    session_->setCurrentBred(bred_.get());
}

}  // namespace
