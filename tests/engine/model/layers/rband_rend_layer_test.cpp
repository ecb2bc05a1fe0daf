// The rubber-band layer on real canvases: every outline reaches a recording
// pane's overlay plane through the canvas's inverting polylines, so drawing
// twice restores the plane, and the plane tells what a window shows.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "support/canvas_test.h"

namespace {

// A host that only answers whether the current picture's updates are
// suspended, and passes the shapes' redraws to their layer.
class SuspendingHost : public GEOMETRY_HOST {
public:
    void updateBeachBall() override {}
    Boolean viewCurrentPictureState(Boolean* importing) override {
        *importing = FALSE;
        return TRUE;
    }
    void redrawShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Boolean draw) override { layer->redrawShape(shape, draw); }
    void redrawKnots(RBAND_REND_LAYER* layer, GEOM_COMP* shape) override { layer->drawKnotsOf(shape); }
    Boolean areUpdatesSuspended() override { return suspended ? TRUE : FALSE; }
    bool suspended = false;
};

// A picture window of w x h over the image, drawing the layer's outlines.
struct Window {
    Window(ImageRendLayer& image, RBAND_REND_LAYER& layer, std::int32_t w, std::int32_t h) : pane(w, h), window(&pane, nullptr) {
        window.showRendLayer(&image, &layer, FALSE);
    }
    Q418_CANVAS& canvas() { return *window.viewWindowCanvas(); }
    void repaintAll() { pane.repaint(canvas(), BBOX(0, 0, pane.width - 1, pane.height - 1)); }

    // The window holds a pointer to the pane, so the pane is declared first: it is built before
    // the window and destroyed after it.
    RecordingPane pane;
    QuietWindow window;
};

// One picture of 120 x 90 with its layer and one window showing it whole at
// level 0; the host is installed for the scene's life.
struct Scene {
    Scene() { geometryState().host = &host; }
    ~Scene() {
        // The shapes are deleted while the host is still installed and the layer and window still
        // exist. The host's pointer is cleared after that, because the host itself is a member and
        // ends with the scene.
        shapes.clear();
        geometryState().host = nullptr;
    }
    RECTANGLE* rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
        // The scene owns the rectangle. The vector may move its unique_ptrs as it grows, but the
        // rectangles stay where they are, so pointers handed out earlier remain valid.
        shapes.emplace_back(RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom)));
        return shapes.back().get();
    }
    std::vector<std::uint8_t>& plane() { return one.pane.overlay; }
    int polylines() const { return one.pane.count("drawPolylines"); }
    // Gives the list's own order, which the tests compare. The list must exist: viewShapeList
    // answers null for a kind that has not been made yet, as kind 2 on a fresh layer.
    std::vector<GEOM_COMP*> members(Ordinal kind) {
        std::vector<GEOM_COMP*> out;
        SHAPE_LIST* list = layer.viewShapeList(kind);
        GEOM_COMP* shape = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&shape, &found); found; list->viewNext(&shape, &found)) out.push_back(shape);
        return out;
    }

    SuspendingHost host;
    // The order of the members counts: the window refers to the image and the layer, so it is
    // built after both and destroyed before them.
    ImageRendLayer image{120, 90, 1};
    RBAND_REND_LAYER layer;
    Window one{image, layer, 120, 90};
    std::vector<std::unique_ptr<RECTANGLE>> shapes;
    const std::vector<std::uint8_t> clear = std::vector<std::uint8_t>(120 * 90, 0);
};

class RbandLayerTest : public EngineTest, public Scene {};

TEST_F(RbandLayerTest, AnOutlineIsItsRectangleOnThePlaneAndDrawingTwiceRestoresIt) {
    ASSERT_EQ(layer.viewDrawerCount(), 1);
    RECTANGLE* r = rect(10, 20, 40, 30);
    layer.addShape(r, RBAND_KIND_SELECTION, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(r->viewRbandRendLayer(), &layer);
    EXPECT_TRUE(one.pane.overlayAt(10, 20) || one.pane.overlayAt(11, 20));
    EXPECT_TRUE(one.pane.overlayAt(25, 30));
    EXPECT_FALSE(one.pane.overlayAt(25, 25)) << "the inside stays as it was";
    EXPECT_EQ(one.pane.pens.back(), std::make_pair(1, RBAND_PEN_SOLID));
    const std::vector<std::uint8_t> drawn = plane();
    // Drawing inverts, so this second draw takes the outline away, and the layer's own record must
    // turn with the plane: isOutlineDrawn is false now, and a third draw brings back the same
    // pixels.
    layer.redrawShape(r, TRUE);
    EXPECT_EQ(plane(), clear) << "drawn twice: the plane as before, byte for byte";
    EXPECT_FALSE(layer.isOutlineDrawn(r));
    layer.redrawShape(r, TRUE);
    EXPECT_EQ(plane(), drawn);
    layer.redrawShape(r, FALSE);
    EXPECT_EQ(plane(), drawn) << "draw FALSE does nothing";
    // A dashed outline is drawn with the dashed pen; a knot marker is a
    // 5-pixel dot that a second marker takes away.
    r->setDashedOutline(TRUE);
    EXPECT_EQ(one.pane.pens.back(), std::make_pair(1, RBAND_PEN_DASHED));
    EXPECT_EQ(plane(), drawn);
    // The position is cut to whole pixels, (60, 50), and the dot reaches two pixels each way:
    // columns 58 to 62, rows 48 to 52. Rounding 50.7 up to 51 would leave (58, 48) clear.
    layer.drawKnotMarkAt(FLOAT_POINT(60.4f, 50.7f));
    EXPECT_EQ(one.pane.pens.back(), std::make_pair(RBAND_KNOT_PEN_WIDTH, RBAND_PEN_SOLID));
    EXPECT_TRUE(one.pane.overlayAt(58, 48) && one.pane.overlayAt(62, 52) && !one.pane.overlayAt(63, 50));
    EXPECT_TRUE(layer.isDotDrawn(FLOAT_POINT(60.4f, 50.7f)));
    layer.drawKnotMarkAt(FLOAT_POINT(60.4f, 50.7f));
    EXPECT_EQ(plane(), drawn);
    layer.removeShape(r, RBAND_KIND_SELECTION);
    EXPECT_EQ(plane(), clear);
    EXPECT_EQ(r->viewRbandRendLayer(), nullptr);
    EXPECT_EQ(layer.viewDrawnCount(), 0);
    EXPECT_NO_FAILURE();
}

// The layer's edge cases, one scenario each on one window.
TEST_F(RbandLayerTest, EdgeCases) {
    const struct {
        const char* name;
        std::function<void(Scene&)> run;
    } cases[] = {
        {"kind 2 over kind 1 draws nothing; off kind 1 it stays drawn under kind 2",
         [](Scene& t) {
             RECTANGLE* r = t.rect(10, 10, 50, 40);
             t.layer.addShape(r, 1, FALSE);
             const std::vector<std::uint8_t> drawn = t.plane();
             // The calls are counted besides comparing the plane, since two extra draws would
             // cancel out and leave the plane unchanged.
             const int calls = t.polylines();
             t.layer.addShape(r, 2, FALSE);
             EXPECT_EQ(t.polylines(), calls);
             t.layer.removeShape(r, 1);
             EXPECT_EQ(t.plane(), drawn);
             EXPECT_TRUE(t.layer.isRegistered(r, 2));
             EXPECT_EQ(r->viewRbandRendLayer(), &t.layer);
             EXPECT_TRUE(t.layer.isOutlineDrawn(r));
         }},
        {"kind 2 over kind 1 while suspended: off kind 1 it leaves kind 2 and is erased",
         [](Scene& t) {
             RECTANGLE* r = t.rect(10, 10, 50, 40);
             t.layer.addShape(r, 1, FALSE);
             t.layer.addShape(r, 2, FALSE);
             // Suspension covers just the removal. In contrast to the scenario before, the shape
             // then loses its kind 2 entry too, and its outline, which was drawn for kind 1, is
             // erased.
             t.host.suspended = true;
             t.layer.removeShape(r, 1);
             t.host.suspended = false;
             EXPECT_EQ(t.plane(), t.clear);
             EXPECT_FALSE(t.layer.isRegistered(r, 2));
             EXPECT_EQ(r->viewRbandRendLayer(), nullptr);
         }},
        {"adding again under its kind leaves one entry at the end and erases it",
         [](Scene& t) {
             RECTANGLE* a = t.rect(10, 10, 50, 40);
             RECTANGLE* b = t.rect(60, 20, 100, 70);
             t.layer.addShape(b, 1, FALSE);
             const std::vector<std::uint8_t> b_alone = t.plane();
             t.layer.addShape(a, 1, FALSE);
             EXPECT_NE(t.plane(), b_alone);
             // Adding a member again leaves its one entry at the end of the list and draws once
             // more; as a is on the plane already, that draw inverts it away.
             t.layer.addShape(a, 1, FALSE);
             EXPECT_EQ(t.members(1), (std::vector<GEOM_COMP*>{b, a}));
             EXPECT_EQ(t.plane(), b_alone);
             EXPECT_FALSE(t.layer.isOutlineDrawn(a));
         }},
        {"replace_same with a same-shaped member takes its place and draws nothing",
         [](Scene& t) {
             RECTANGLE* member = t.rect(10, 10, 50, 40);
             RECTANGLE* other = t.rect(60, 20, 100, 70);
             t.layer.addShape(member, 1, FALSE);
             t.layer.addShape(other, 1, FALSE);
             const std::vector<std::uint8_t> drawn = t.plane();
             const int calls = t.polylines();
             // Another object with the same corners. With replace_same TRUE it takes over the
             // member's place at the front of the list, its group and its drawn state, so no pixel
             // needs to change.
             RECTANGLE* same = t.rect(10, 10, 50, 40);
             t.layer.addShape(same, 1, TRUE);
             EXPECT_EQ(t.polylines(), calls);
             EXPECT_EQ(t.plane(), drawn);
             EXPECT_EQ(t.members(1), (std::vector<GEOM_COMP*>{same, other}));
             EXPECT_EQ(same->rband_group, member->rband_group);
             EXPECT_TRUE(t.layer.isOutlineDrawn(same)) << "what was shown of the member is the shape's now";
             // Removing the newcomer erases the outline the member had drawn.
             t.layer.removeShape(same, 1);
             t.layer.removeShape(other, 1);
             EXPECT_EQ(t.plane(), t.clear);
         }},
        {"two kind-1 shapes of one group are drawn once by a repaint; removing one erases nothing",
         [](Scene& t) {
             RECTANGLE* a = t.rect(10, 10, 50, 40);
             t.layer.addShape(a, 1, FALSE);
             const std::vector<std::uint8_t> a_alone = t.plane();
             RECTANGLE* b = t.rect(60, 20, 100, 70);
             t.layer.addShape(b, 1, FALSE);
             EXPECT_EQ(a->rband_group, 1);
             EXPECT_EQ(b->rband_group, 2) << "the largest group plus one";
             // The group is set by hand after both were drawn, so b's outline is on the plane
             // until the repaint, which draws one shape for the whole group, here a.
             b->rband_group = a->rband_group;
             const int calls = t.polylines();
             t.one.repaintAll();
             EXPECT_EQ(t.polylines(), calls + 1);
             EXPECT_EQ(t.plane(), a_alone);
             // b is not on the plane after the repaint, so an inverting erase would draw it
             // instead.
             t.layer.removeShape(b, 1);
             EXPECT_EQ(t.polylines(), calls + 1);
             EXPECT_EQ(t.plane(), a_alone);
         }},
        {"hide twice is hide once; show without hide does nothing",
         [](Scene& t) {
             t.layer.show();
             EXPECT_EQ(t.polylines(), 0);
             t.layer.addShape(t.rect(10, 10, 50, 40), 1, FALSE);
             t.layer.addShape(t.rect(60, 20, 100, 70), 2, FALSE);
             const std::vector<std::uint8_t> drawn = t.plane();
             t.layer.hide();
             EXPECT_EQ(t.plane(), t.clear);
             const int calls = t.polylines();
             // A second round of inverting would bring the outlines back, so hide must do nothing
             // while already hidden; the same holds for a second show, which would erase them.
             t.layer.hide();
             EXPECT_EQ(t.polylines(), calls);
             t.one.repaintAll();
             EXPECT_EQ(t.plane(), t.clear) << "a repaint while hidden draws nothing";
             t.layer.show();
             EXPECT_EQ(t.plane(), drawn);
             t.layer.show();
             EXPECT_EQ(t.plane(), drawn);
         }},
        {"a shape drawn always stays through hide, show and a repaint while hidden",
         [](Scene& t) {
             RECTANGLE* r = t.rect(10, 10, 50, 40);
             // The flag exempts the shape from hide; if show did not exempt it as well, it would
             // invert an outline that is still there and so erase it.
             r->rband_always_drawn = TRUE;
             t.layer.addShape(r, 1, FALSE);
             const std::vector<std::uint8_t> drawn = t.plane();
             t.layer.hide();
             EXPECT_EQ(t.plane(), drawn);
             t.one.repaintAll();
             EXPECT_EQ(t.plane(), drawn);
             t.layer.show();
             EXPECT_EQ(t.plane(), drawn);
         }},
        {"addShape with kind 4 on a fresh layer makes lists 2, 3 and 4",
         [](Scene& t) {
             EXPECT_EQ(t.layer.viewShapeListCount(), 1);
             EXPECT_EQ(t.layer.viewShapeList(2), nullptr);
             RECTANGLE* r = t.rect(10, 10, 50, 40);
             t.layer.addShape(r, 4, FALSE);
             EXPECT_EQ(t.layer.viewShapeListCount(), 4);
             // Lists are made up to the kind asked for, so the ones in between exist but are
             // empty. Kinds count from 1; kind 0 has no list.
             for (Ordinal kind : {2u, 3u}) EXPECT_EQ(t.layer.viewShapeList(kind)->viewCount(), 0);
             EXPECT_EQ(t.members(4), std::vector<GEOM_COMP*>{r});
             EXPECT_EQ(r->rband_group, 0) << "groups are kind 1's";
             EXPECT_EQ(t.layer.viewShapeList(0), nullptr);
         }},
        {"a null or unregistered shape is not removed, nor replaced",
         [](Scene& t) {
             RECTANGLE* r = t.rect(10, 10, 50, 40);
             t.layer.removeShape(nullptr, 1);
             t.layer.removeShape(r, 1);
             t.layer.replaceShape(r, t.rect(1, 1, 5, 5), 1);
             EXPECT_EQ(t.polylines(), 0);
             EXPECT_EQ(t.layer.viewDrawCalls(), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scene sets its own host in the shared geometry state and leaves null there when
        // it ends, so the scenarios work on the scene passed to them and not on the fixture's.
        Scene fresh;
        c.run(fresh);
        EXPECT_NO_FAILURE();
    }
}

TEST_F(RbandLayerTest, ReplacingErasesTheOldOutlineAndDrawsTheNew) {
    RECTANGLE* old_shape = rect(10, 10, 50, 40);
    RECTANGLE* fresh = rect(20, 30, 90, 80);
    // The expected plane is made first: the new shape is drawn alone, its plane kept, and the
    // shape removed again, so that the old shape starts on an empty plane and list.
    layer.addShape(fresh, 1, FALSE);
    const std::vector<std::uint8_t> fresh_alone = plane();
    layer.removeShape(fresh, 1);
    layer.addShape(old_shape, 1, FALSE);
    const std::int16_t group = old_shape->rband_group;
    layer.replaceShape(old_shape, fresh, 1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(plane(), fresh_alone);
    EXPECT_EQ(members(1), std::vector<GEOM_COMP*>{fresh});
    EXPECT_EQ(fresh->rband_group, group);
    EXPECT_EQ(old_shape->viewRbandRendLayer(), nullptr);
    EXPECT_EQ(fresh->viewRbandRendLayer(), &layer);
    EXPECT_NO_FAILURE();
}

// With two canvases on one picture every kind-1 shape is drawn once on each;
// a repaint of one window puts back exactly what it showed.
TEST_F(RbandLayerTest, TwoCanvasesShowEveryShapeOnceEach) {
    // The second window joins the same image and layer, so one addShape draws on both panes. Being
    // a local, it is gone before the fixture's layer, which it refers to.
    Window two(image, layer, 120, 90);
    ASSERT_EQ(layer.viewDrawerCount(), 2);
    RECTANGLE* a = rect(10, 10, 50, 40);
    RECTANGLE* b = rect(60, 20, 100, 70);
    layer.addShape(a, 1, FALSE);
    layer.addShape(b, 1, FALSE);
    EXPECT_EQ(one.pane.count("drawPolylines"), 2);
    EXPECT_EQ(two.pane.count("drawPolylines"), 2);
    EXPECT_EQ(one.pane.overlay, two.pane.overlay);
    EXPECT_NE(one.pane.overlay, clear);
    const std::vector<std::uint8_t> shown = two.pane.overlay;
    two.repaintAll();
    EXPECT_EQ(two.pane.overlay, shown);
    EXPECT_EQ(one.pane.count("drawPolylines"), 2) << "a repaint draws on its own window only";
    layer.removeShape(a, 1);
    layer.removeShape(b, 1);
    EXPECT_EQ(one.pane.overlay, clear);
    EXPECT_EQ(two.pane.overlay, clear);
    EXPECT_NO_FAILURE();
}

// The canvas gives its drawer the display scale and the visible zoomed box at
// every zoom and view move; a clipped redraw asks the shape for its outline
// within the picture box as zoomed (the zoom rule typed again) and the
// drawing box.
TEST_F(RbandLayerTest, ClippedRedrawsFollowTheZoomLevel) {
    for (std::int32_t level : {-3, -1, 0, 2}) {
        SCOPED_TRACE(level);
        ImageRendLayer big(200, 150, 1);
        RBAND_REND_LAYER own;
        Window w(big, own, 100, 80);
        w.window.setZoom(level);
        ASSERT_NO_FAILURE();
        RBAND_CANVAS_LAYER* drawer = w.canvas().viewRbandCanvasLayer();
        ASSERT_NE(drawer, nullptr);
        // Level n from 0 up magnifies n + 1 times, a negative level shrinks by 1 - n: the four
        // levels give 1/4, 1/2, 1 and 3.
        const float scale = level >= 0 ? level + 1.0f : 1.0f / (1 - level);
        EXPECT_FLOAT_EQ(drawer->viewScale(), scale);
        EXPECT_EQ(drawer->viewDrawingBox(), w.canvas().viewVisibleZoomedBBox());

        const BBOX picture_box(60, 85, 100, 75);  // top, left, right, bottom
        // Magnified, right and bottom go to the last zoomed pixel of their picture pixel; at level
        // 2 the box becomes (180, 255, 302, 227), with 101 x 3 - 1 = 302. Shrunk, the edges are
        // divided and cut: at level -3 it is (15, 21, 25, 18).
        const BBOX expected = level >= 0 ? BBOX(60 * (level + 1), 85 * (level + 1), 101 * (level + 1) - 1, 76 * (level + 1) - 1)
                                         : BBOX(60 / (1 - level), 85 / (1 - level), 100 / (1 - level), 75 / (1 - level));
        EXPECT_EQ(rbandZoomedClip(picture_box, scale), expected);

        // The rectangle covers columns 90 to 110 and rows 65 to 85, so it crosses the picture box,
        // columns 85 to 100 and rows 60 to 75, without lying inside it. A clipped redraw therefore
        // has to deal with an outline partly outside.
        std::unique_ptr<RECTANGLE> r(RECTANGLE::create(LONG_POINT(90, 65), LONG_POINT(110, 85)));
        own.addShape(r.get(), 1, FALSE);
        const std::vector<std::uint8_t> whole = w.pane.overlay;
        EXPECT_NE(whole, std::vector<std::uint8_t>(whole.size(), 0));
        own.removeShape(r.get(), 1);
        ASSERT_EQ(w.pane.overlay, std::vector<std::uint8_t>(whole.size(), 0));
        own.addShape(r.get(), 1, FALSE);
        // The shape is asked for its outline within the clip box (one past
        // its right and bottom); an outline crossing it is drawn again whole
        // by this shape, erasing it.
        own.redrawShapeIn(r.get(), picture_box, TRUE);
        const BBOX clip = expected.clippedTo(drawer->viewDrawingBox());
        ASSERT_FALSE(clip.isEmpty());
        EXPECT_EQ(r->viewLoaderBox(GEOM_COMP::RUBBER_BAND_LOADER), BBOX(clip.top, clip.left, clip.right + 1, clip.bottom + 1));
        EXPECT_EQ(w.pane.overlay, std::vector<std::uint8_t>(whole.size(), 0));
        // Since the first clipped redraw inverted the whole outline and not just the part in the
        // box, a second one restores it exactly, with no piece left over.
        own.redrawShapeIn(r.get(), picture_box, TRUE);
        EXPECT_EQ(w.pane.overlay, whole);
        // A clip box that misses the shape draws nothing.
        const int calls = w.pane.count("drawPolylines");
        own.redrawShapeIn(r.get(), BBOX(0, 0, 3, 3), TRUE);
        EXPECT_EQ(w.pane.overlay, whole);
        EXPECT_EQ(w.pane.count("drawPolylines"), calls);
        // Scrolling moves the drawing box with the view.
        w.canvas().scrollBy(3, 2);
        EXPECT_EQ(drawer->viewDrawingBox(), w.canvas().viewVisibleZoomedBBox());
        // r is deleted before the layer, so it is taken off the layer's list first.
        own.removeShape(r.get(), 1);
        EXPECT_NO_FAILURE();
    }
}

// The window owns an object for its controller and deletes it after the
// canvas (whose drawer has then left the layer).
TEST_F(RbandLayerTest, TheControllersObjectGoesWithTheWindowAfterTheCanvas) {
    struct Kept : CANVAS_WINDOW::OWNED_OBJECT {
        Kept(RBAND_REND_LAYER* l, std::int32_t* d) : layer(l), drawers(d) {}
        // Runs when the window deletes the object and notes how many drawers the layer has at that
        // moment. The layer and the counter must outlive the window, as they do here.
        ~Kept() override { *drawers = layer->viewDrawerCount(); }
        RBAND_REND_LAYER* layer;
        std::int32_t* drawers;
    };
    // Stays -1 if the object is not deleted at all, which tells that case from a wrong order,
    // where the count would be 2.
    std::int32_t drawers_then = -1;
    {
        Window w(image, layer, 60, 40);
        EXPECT_EQ(layer.viewDrawerCount(), 2);
        w.window.setOwnedObject(std::make_unique<Kept>(&layer, &drawers_then));
        EXPECT_NE(w.window.viewOwnedObject(), nullptr);
    }
    EXPECT_EQ(drawers_then, 1) << "deleted after the canvas and its drawer";
    EXPECT_EQ(layer.viewDrawerCount(), 1);
    EXPECT_NO_FAILURE();
}

}  // namespace
