// A zoom whose new size makes the window's scroll bars appear or vanish, or
// clamps their position: the canvas lets the window place the view first and
// then draws it once, the whole view at its final size and place, equal to
// the plain reference.
#include <algorithm>
#include <vector>

#include "engine/model/session/q418_canvas.h"
#include "support/canvas_test.h"

namespace {

// A pane with scroll bars like the picture view's: bars (16 pixels each)
// whenever the scroll range exceeds the full client area, the canvas
// resized at once when they come or go. With clamp the bars keep a
// position of their own (0 .. range - client), and a range that shrinks
// below it clamps it and scrolls the canvas by as much first.
class ZoomBarsPane : public RecordingPane {
public:
    ZoomBarsPane(std::int32_t w, std::int32_t h, bool clamp)
        : RecordingPane(w, h), full_width(w), full_height(h), clamps(clamp) {}

    void setScrollRange(std::int32_t w, std::int32_t h) override {
        RecordingPane::setScrollRange(w, h);
        if (!shown_canvas) return;
        const bool need = w > full_width || h > full_height;
        const std::int32_t client_w = full_width - (need ? BAR : 0), client_h = full_height - (need ? BAR : 0);
        limit = LONG_POINT(need ? std::max(w - client_w, 0) : 0, need ? std::max(h - client_h, 0) : 0);
        const LONG_POINT to(std::min(bar.x, limit.x), std::min(bar.y, limit.y));
        if (clamps && (to.x != bar.x || to.y != bar.y)) {
            const LONG_POINT from = bar;
            bar = to;
            shown_canvas->scrollBy(to.x - from.x, to.y - from.y);
        }
        if (need != bars) {
            bars = need;
            shown_canvas->resizeTo(client_w, client_h);
        }
    }
    void setScrollPosition(const LONG_POINT& p) override {
        RecordingPane::setScrollPosition(p);
        bar = LONG_POINT(std::clamp(p.x, 0, limit.x), std::clamp(p.y, 0, limit.y));
    }

    static constexpr std::int32_t BAR = 16;
    const std::int32_t full_width, full_height;
    const bool clamps;
    bool bars = false;
    LONG_POINT bar, limit;
};

struct ZoomBarsWindow {
    ZoomBarsWindow(std::int32_t pw, std::int32_t ph, std::int32_t cw, std::int32_t ch, bool clamp)
        : image(pw, ph, 11), pane(cw, ch, clamp), window(&pane, nullptr) {
        window.showRendLayer(&image, nullptr, FALSE);
    }
    Q418_CANVAS& canvas() { return *window.viewWindowCanvas(); }

    ImageRendLayer image;
    ZoomBarsPane pane;
    QuietWindow window;
};

class CanvasZoomPlacingTest : public EngineTest {};

// 400 x 300 in a 200 x 150 window: at -3 (100 x 75) and -1 (200 x 150, an
// exact fit) no bars, at 0 and 1 bars; scrolled to the far corner at 1, the
// zoom out to 0 makes clamping bars move the view. Every zoom supplies the
// picture under the final view once (nothing when the view misses it) and
// shows the plain reference.
TEST_F(CanvasZoomPlacingTest, BarsComingGoingOrClampingStillDrawTheViewOnce) {
    for (bool clamp : {false, true}) {
        SCOPED_TRACE(clamp ? "clamping bars" : "bars following the canvas");
        ZoomBarsWindow shown(400, 300, 200, 150, clamp);
        shown.canvas().setZoom(-3);
        ASSERT_NO_FAILURE();
        ASSERT_FALSE(shown.pane.bars);
        struct Step {
            std::int32_t level;
            bool bars;
            bool to_corner;  // scrolled as far right and down as the bars go first
        };
        for (const Step& step : {Step{0, true, false}, Step{1, true, false}, Step{0, true, true},
                                 Step{-3, false, false}, Step{1, true, true}, Step{-1, false, true}}) {
            SCOPED_TRACE(step.level);
            if (step.to_corner) {
                shown.canvas().scrollTo(shown.pane.limit.x, shown.pane.limit.y);
                ASSERT_NO_FAILURE();
            }
            shown.image.supplied.clear();
            shown.window.setZoom(step.level);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(shown.pane.bars, step.bars);
            const BBOX& view = shown.canvas().viewZoomedViewBBox();
            EXPECT_EQ(view.viewWidth(), shown.pane.full_width - (step.bars ? ZoomBarsPane::BAR : 0));
            EXPECT_EQ(shown.pane.width, view.viewWidth());
            EXPECT_EQ(shown.pane.position.x, view.left);
            EXPECT_EQ(shown.pane.position.y, view.top);
            const BBOX seen = view.clippedTo(shown.canvas().viewZoomedPictureBBox());
            EXPECT_EQ(shown.image.supplied,
                      seen.isEmpty() ? std::vector<BBOX>{} : std::vector<BBOX>{pictureFromZoomed(seen, step.level)});
            if (!clamp) EXPECT_FALSE(seen.isEmpty());
            EXPECT_EQ(shown.pane.buffer, referenceView(shown.image, shown.canvas()));
        }
    }
}

}  // namespace
