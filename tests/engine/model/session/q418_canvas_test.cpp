// The canvas of a picture window: the first zoom, zooming, display modes,
// composition at every level against a plain per-pixel reference, scrolling
// and resizing (only the new strips supplied, the rest moved), the
// reduced-display stores of fast mode.
#include <vector>

#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_list.h"
#include "support/canvas_test.h"
#include "support/golden_image.h"
#include "support/session_test.h"

namespace {

// Most canvas tests need no session; the reduced stores are listed by the session's scratch
// manager, so their tests use the second fixture.
class CanvasTest : public EngineTest {};
class CanvasStoreTest : public SessionScratchTest {
protected:
    // Gives -1 when there is no manager or no list, which keeps that apart from an empty list. The
    // test compares counts before and after, so stores listed by others do not matter.
    std::int32_t listedStores() {
        SCRATCH_MANAGER* manager = nullptr;
        session_->viewScratchManager(&manager);
        return manager && manager->viewSimpleStores() ? manager->viewSimpleStores()->viewCount() : -1;
    }
};

// Leaving fast mode while zoomed out makes a blank store of the visible
// zoomed box for the canvas (the base layer's too) and each active added
// layer; entering it, or the canvas going, gives them all back.
TEST_F(CanvasStoreTest, LeavingFastModeZoomedOutMakesTheReducedStores) {
    // Only the levels below 0 reduce the picture, so only they need stores; at 0 and 1 the
    // expected count is 0 although a layer is active.
    struct Case {
        std::int32_t level;
        std::int32_t stores;  // canvas + the active added layer
    };
    for (const Case& c : {Case{-2, 2}, Case{-1, 2}, Case{0, 0}, Case{1, 0}}) {
        SCOPED_TRACE(c.level);
        const std::int32_t before = listedStores();
        {
            // The inner block ends the canvas before the final count. The images are declared
            // before the canvas, so they outlive the layers made from them.
            ImageRendLayer active_image(300, 200, 3), idle_image(300, 200, 5);
            ShownImage shown(300, 200, 90, 70, FALSE);
            CANVAS_LAYER *active = nullptr, *idle = nullptr;
            shown.canvas().addLayer(&active_image, &active);
            shown.canvas().addLayer(&idle_image, &idle);
            ASSERT_NE(active, nullptr);
            // Just one of the two added layers is activated; the other must stay without a store.
            active->activate();
            shown.window.setZoom(c.level);
            ASSERT_EQ(shown.canvas().viewZoomLevel(), c.level);
            // Fast mode is left after the zoom, because the level at this moment decides whether
            // stores are made.
            shown.canvas().noteFastMode(FALSE);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(listedStores() - before, c.stores);
            PIX_STORE* store = shown.canvas().viewReducedStore();
            // Base layer and canvas share one store, so together they add 1 to the count and the
            // active layer adds the other.
            EXPECT_EQ(shown.canvas().viewBaseLayer()->viewReducedStore(), store);
            EXPECT_EQ(idle->viewReducedStore(), nullptr);
            if (c.stores == 0) {
                EXPECT_EQ(store, nullptr);
                EXPECT_EQ(active->viewReducedStore(), nullptr);
                continue;
            }
            // The stores cover what is visible, not the window: at level -2 the picture of 300 x
            // 200 is only about 100 x 67 zoomed pixels, less high than the window's 70.
            const BBOX& visible = shown.canvas().viewVisibleZoomedBBox();
            for (PIX_STORE* s : {store, active->viewReducedStore()}) {
                ASSERT_NE(s, nullptr);
                std::uint32_t w = 0, h = 0, tw = 0, th = 0;
                Otype type = 0;
                s->viewSize(&w, &h);
                s->viewPixelType(&type);
                s->viewTileSize(&tw, &th);
                EXPECT_EQ(w, static_cast<std::uint32_t>(visible.viewWidth()));
                EXPECT_EQ(h, static_cast<std::uint32_t>(visible.viewHeight()));
                EXPECT_EQ(type, RGBA8);
                EXPECT_EQ(tw, 128u);
                EXPECT_EQ(th, 128u);
            }
            EXPECT_NE(store, active->viewReducedStore());
            shown.canvas().noteFastMode(TRUE);
            EXPECT_EQ(shown.canvas().viewReducedStore(), nullptr);
            EXPECT_EQ(shown.canvas().viewBaseLayer()->viewReducedStore(), nullptr);
            EXPECT_EQ(active->viewReducedStore(), nullptr);
            EXPECT_EQ(listedStores(), before);
            // Made again, then left to the canvas's end.
            shown.canvas().noteFastMode(FALSE);
            EXPECT_EQ(listedStores() - before, c.stores);
            // Removing the active layer gives back its own store; the canvas's remains until the
            // block ends.
            shown.canvas().removeLayer(active);
            EXPECT_EQ(listedStores() - before, 1);
        }
        EXPECT_EQ(listedStores(), before);
        EXPECT_NO_FAILURE();
    }
}

TEST_F(CanvasTest, TheFirstZoomShowsTheWholePicture) {
    struct Case {
        std::int32_t pw, ph, cw, ch, level;
        const char* what;
    };
    // A negative level n shows the picture at 1 / (1 - n). 250 over 100 is 2.5, giving -2, a
    // third, about 83 pixels wide. Exactly 3 gives -3 and 75 pixels, although a third would just
    // fit. A ratio of 17 stops at -15, the lowest level, and a canvas with an empty side stays at
    // 0.
    for (const Case& c : {Case{250, 50, 100, 100, -2, "2.5 times wider"},
                          Case{100, 150, 100, 100, 0, "as wide, 1.5 times taller"},
                          Case{1700, 10, 100, 100, -15, "a ratio above 15"},
                          Case{250, 50, 100, 0, 0, "a canvas of height 0"},
                          Case{250, 50, 0, 100, 0, "a canvas of width 0"},
                          Case{40, 30, 100, 100, 0, "smaller than the canvas"},
                          Case{300, 100, 100, 100, -3, "exactly 3 times wider"}}) {
        ShownImage shown(c.pw, c.ph, c.cw, c.ch, FALSE);
        EXPECT_NO_FAILURE() << c.what;
        EXPECT_EQ(shown.canvas().viewZoomLevel(), c.level) << c.what;
        // A canvas with an empty side has no pixels to compare.
        if (c.cw > 0 && c.ch > 0) {
            EXPECT_EQ(shown.shown(), shown.reference()) << c.what;
        }
    }
}

TEST_F(CanvasTest, ZoomLevelsAreClampedAndAnUnchangedLevelDrawsNothing) {
    ShownImage shown(200, 150, 80, 60, FALSE);
    shown.window.setZoom(20);
    EXPECT_EQ(shown.canvas().viewZoomLevel(), 15);
    EXPECT_EQ(shown.shown(), shown.reference());
    shown.window.setZoom(-16);
    EXPECT_EQ(shown.canvas().viewZoomLevel(), -15);
    // Counted once the lowest level is reached, so that asking for the same level again must add
    // neither an invalidation nor a supply.
    const std::size_t calls = shown.pane.invalidated.size();
    const std::size_t supplies = shown.image.supplied.size();
    shown.canvas().setZoom(-15);
    EXPECT_EQ(shown.pane.invalidated.size(), calls);
    EXPECT_EQ(shown.image.supplied.size(), supplies);
    // One for each of the two real changes, 15 and -15; the repeated call adds none.
    EXPECT_EQ(shown.pane.count("updateAfterZoom"), 2);
    EXPECT_NO_FAILURE();
}

TEST_F(CanvasTest, ZoomByAFactorRoundsTheScaleToALevel) {
    struct Case {
        std::int32_t from;
        float factor;
        std::int32_t to;
    };
    // Level n has the scale n + 1 from 0 up and 1 / (1 - n) below; a positive factor multiplies
    // the scale and a negative one divides it. From 3, 4 x 0.5 = 2 is level 1; from -3, a quarter
    // divided by 2 is an eighth, level -7.
    for (const Case& c : {Case{0, 2.0f, 1}, Case{0, -2.0f, -1}, Case{-1, 2.0f, 0}, Case{1, -2.0f, 0},
                          Case{3, 0.5f, 1}, Case{-3, -2.0f, -7}}) {
        ShownImage shown(60, 40, 80, 60, FALSE);
        shown.canvas().setZoom(c.from);
        shown.window.zoomByFactor(c.factor);
        EXPECT_EQ(shown.canvas().viewZoomLevel(), c.to) << c.from << " by " << c.factor;
        EXPECT_EQ(shown.shown(), shown.reference()) << c.from << " by " << c.factor;
    }
}

// Composition at every level: the window buffer equals the per-pixel
// reference, byte for byte, on a random picture (the view lands on the
// middle of the picture, part of it outside at the lowest levels).
TEST_F(CanvasTest, CompositionAtEveryLevelMatchesThePlainReference) {
    for (std::int32_t level : {-15, -3, -2, -1, 0, 1, 3, 15}) {
        // The sizes make both kinds of window: at -15 the picture is about 19 x 13 zoomed pixels
        // with border all around, at 15 one picture pixel is 16 wide and fewer than 8 columns fill
        // the window.
        ShownImage shown(300, 200, 120, 90, FALSE, 11);
        shown.window.setZoom(level);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(shown.canvas().viewZoomLevel(), level);
        EXPECT_EQ(shown.shown(), shown.reference()) << "level " << level;
    }
}

// A picture of 4 x 3 centred in a canvas of 10 x 8: the picture sits 3
// pixels from the left, 2 from the top, grey 192 all around.
TEST_F(CanvasTest, ASmallCentredPictureHasGreyBorders) {
    ShownImage shown(4, 3, 10, 8, TRUE);
    ASSERT_NO_FAILURE();
    // The border has 192 in all four bytes, the first one included. The picture is copied over it:
    // its pixel (0, 0) lands at byte 4 * (2 * 10 + 3) = 92. Of the 5 spare rows, 2 are above and 3
    // below.
    std::vector<std::uint8_t> want(10 * 8 * 4, 192);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            std::copy_n(shown.image.at(x, y), 4, want.begin() + 4 * ((y + 2) * 10 + x + 3));
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(shown.pane.buffer.data(), 10, 8, 4, 0, true),
                            GOLDEN_VIEW::of(want.data(), 10, 8, 4, 0, true), 0, "centred"));
    // The scroll range stays the picture's size, and the position is negative because the view
    // starts outside the picture, by the width of the border.
    EXPECT_EQ(shown.pane.range_width, 4);
    EXPECT_EQ(shown.pane.range_height, 3);
    EXPECT_EQ(shown.pane.position.x, -3);
    EXPECT_EQ(shown.pane.position.y, -2);
}

TEST_F(CanvasTest, DisplayModesRewriteTheColoursAndModeOneRestoresThem) {
    ShownImage shown(20, 10, 20, 10, FALSE, 0);
    for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 20; ++x) shown.image.setPixel(x, y, 255, 200, 100, 50);
    // The pixels were changed behind the canvas's back, after its first drawing, so it has to draw
    // again before the plain copy is taken.
    shown.canvas().refreshDisplay();
    const std::vector<std::uint8_t> plain = shown.shown();
    ASSERT_EQ(plain, shown.reference());
    // The values just outside 1 .. 12: the call fails, and both the mode and the window stay as
    // they were.
    for (std::int32_t bad : {0, 13}) {
        shown.canvas().setDisplayMode(bad);
        EXPECT_EQ(takeCode(), CANVAS_BAD_DISPLAY_MODE) << bad;
        EXPECT_EQ(shown.canvas().viewDisplayMode(), 1);
        EXPECT_EQ(shown.shown(), plain);
    }
    // (200, 100, 50): grey 124; hue 20 degrees, saturation 75 %, value 200.
    struct Case {
        std::int32_t mode;
        std::uint8_t r, g, b;
    };
    // Modes 6 to 8 hold 255 minus one colour in two channels: 255 - 200 = 55, 255 - 100 = 155, 255
    // - 50 = 205. Modes 9 to 11 show hue, saturation and value as greys: 20 / 360 of 255 is 14, 75
    // % of 255 is 191, and the value is 200 as it stands.
    for (const Case& c : {Case{2, 124, 124, 124}, Case{3, 200, 0, 0}, Case{4, 0, 100, 0}, Case{5, 0, 0, 50},
                          Case{6, 0, 55, 55}, Case{7, 155, 0, 155}, Case{8, 205, 205, 0}, Case{9, 14, 14, 14},
                          Case{10, 191, 191, 191}, Case{11, 200, 200, 200}}) {
        shown.canvas().setDisplayMode(c.mode);
        ASSERT_NO_FAILURE();
        // The picture has one colour throughout, so one pixel speaks for the window; its bytes are
        // alpha, red, green, blue.
        const std::uint8_t* p = shown.pane.pixel(7, 4);
        EXPECT_EQ(p[0], 255) << c.mode;
        EXPECT_EQ(p[1], c.r) << c.mode;
        EXPECT_EQ(p[2], c.g) << c.mode;
        EXPECT_EQ(p[3], c.b) << c.mode;
        // Going back after each mode shows that the original colours are found again, not worked
        // out from the rewritten ones.
        shown.canvas().setDisplayMode(1);
        EXPECT_EQ(shown.shown(), plain) << "back from mode " << c.mode;
    }
    // For mode 12 the test asks only that alpha stays 255 and the colour is not black.
    shown.canvas().setDisplayMode(12);
    const std::uint8_t* p = shown.pane.pixel(0, 0);
    EXPECT_EQ(p[0], 255);
    EXPECT_NE(std::vector<std::uint8_t>(p + 1, p + 4), (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_NO_FAILURE();
}

// The strips a move of the view uncovers, in picture coordinates, inside
// the picture.
std::vector<BBOX> uncovered(const BBOX& before, const BBOX& after, const Q418_CANVAS& canvas) {
    BBOX parts[4];
    // Splits what is in the new box but not in the old one into up to four boxes; unused ones come
    // back empty.
    after.viewDifference(before, parts[0], parts[1], parts[2], parts[3]);
    std::vector<BBOX> out;
    // The order of the parts is kept, since callers compare the result with the supplied boxes one
    // by one.
    for (const BBOX& part : parts) {
        BBOX inside;
        part.intersect(canvas.viewZoomedPictureBBox(), inside);
        if (part.isEmpty() || inside.isEmpty()) continue;
        // Clipping is done in zoomed pixels, and only the clipped box is turned into picture
        // coordinates.
        out.push_back(pictureFromZoomed(inside, canvas.viewZoomLevel()));
    }
    return out;
}

TEST_F(CanvasTest, ScrollingKeepsThePixelsAndSuppliesOnlyTheNewStrips) {
    struct Move {
        std::int32_t dx, dy;
    };
    for (std::int32_t level : {0, -1, 2}) {
        ShownImage shown(400, 300, 100, 80, FALSE, 5);
        shown.canvas().setZoom(level);
        ASSERT_NO_FAILURE();
        // The moves add up, each starting where the last one ended. The final 200 is more than the
        // view's width of 100, so nothing survives it and the whole view is new.
        for (const Move& m : {Move{10, 0}, Move{0, -7}, Move{13, 9}, Move{-5, 4}, Move{-40, -30}, Move{200, 0}}) {
            const BBOX before = shown.canvas().viewZoomedViewBBox();
            // Forgets what earlier drawing asked for, so that the list holds this move's supplies
            // alone.
            shown.image.supplied.clear();
            shown.canvas().scrollBy(m.dx, m.dy);
            ASSERT_NO_FAILURE();
            const BBOX after = shown.canvas().viewZoomedViewBBox();
            // The view moves by the full amount asked for; it is not held back at the picture's
            // edge.
            EXPECT_EQ(after.left, before.left + m.dx);
            EXPECT_EQ(shown.shown(), shown.reference()) << level << ": " << m.dx << "," << m.dy;
            EXPECT_EQ(shown.image.supplied, uncovered(before, after, shown.canvas()))
                << level << ": " << m.dx << "," << m.dy;
            EXPECT_EQ(shown.pane.position.x, after.left);
            EXPECT_EQ(shown.pane.position.y, after.top);
        }
    }
}

TEST_F(CanvasTest, ResizingKeepsTheSurvivingRowsAndSuppliesTheRest) {
    ShownImage shown(400, 300, 100, 80, FALSE, 9);
    shown.canvas().setZoom(0);
    shown.canvas().scrollTo(50, 40);
    ASSERT_NO_FAILURE();
    struct Size {
        std::int32_t w, h;
    };
    // Each size starts from the one before: larger, smaller, a single row more, then much larger
    // both ways.
    for (const Size& s : {Size{140, 100}, Size{90, 60}, Size{90, 61}, Size{300, 200}}) {
        const BBOX before = shown.canvas().viewZoomedViewBBox();
        shown.image.supplied.clear();
        shown.canvas().resizeTo(s.w, s.h);
        ASSERT_NO_FAILURE();
        const BBOX after = shown.canvas().viewZoomedViewBBox();
        EXPECT_EQ(after.viewWidth(), s.w);
        EXPECT_EQ(shown.pane.width, s.w);
        EXPECT_EQ(shown.shown(), shown.reference()) << s.w << " x " << s.h;
        BBOX kept;
        // What both views share is what can be kept; the supplies must be the new view less this
        // box, and none where the new view lies wholly inside the old one.
        before.intersect(after, kept);
        EXPECT_EQ(shown.image.supplied, uncovered(kept, after, shown.canvas())) << s.w << " x " << s.h;
    }
}

TEST_F(CanvasTest, ASizeChangeOfThePictureRealignsTheView) {
    ShownImage shown(200, 100, 100, 80, FALSE, 3);
    shown.canvas().setZoom(0);
    // Setting the fields tells the canvas nothing; noteSizeChanged does, so it comes after both
    // are set.
    shown.image.width = 120;
    shown.image.height = 60;
    shown.image.noteSizeChanged();
    ASSERT_NO_FAILURE();
    // Box edges are inclusive, so 120 x 60 ends at 119 and 59. The picture is now lower than the
    // canvas's 80 rows, so the comparison below covers border as well.
    EXPECT_EQ(shown.canvas().viewPictureBBox(), BBOX(0, 0, 119, 59));
    EXPECT_EQ(shown.shown(), shown.reference());
}

}  // namespace
