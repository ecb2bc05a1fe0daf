// The render layer's broadcasts to its canvas layers: order, nesting, the
// first failure ending a walk, and what a recording canvas layer shows.
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/rend_layer.h"
#include "engine/model/session/q418_canvas.h"
#include "support/engine_test.h"

namespace {

// A layer of one colour; supplyPixels runs a hook first when one is set.
class PlainLayer : public REND_LAYER {
public:
    // The base class leaves the pixel type at 0, as the test of the abstract operations checks.
    PlainLayer() : REND_LAYER(nullptr) { pixel_type_ = 1; }
    void supplyPixels(CANVAS_LAYER* cv, const BBOX& box) override {
        if (hook) hook(cv, box);
        // The hook may have reported a failure; the layer then returns without painting, and the
        // broadcast finds the status set.
        if (statusFailed()) return;
        // No box is passed on, so fill has to keep to the area being supplied; the pixel test
        // relies on this when it finds (3, 3) still zero after a supply ending at (3, 2).
        cv->fill(colour);
    }
    void viewRefSize(std::int32_t* w, std::int32_t* h) override {
        *w = 40;
        *h = 30;
    }
    Boolean isEmpty() override { return empty; }
    // Hands out the layer's own array and not a copy, so a later change to colour shows in the
    // next fill and tests can compare the pointer.
    void viewDisplayColorArray(char** out) override { *out = colour; }
    Boolean isDisplayed() override { return displayed; }
    void setDisplayed(Boolean on) override { displayed = on; }

    // Receives the canvas layer being asked and the box wanted. Tests use it to record the order,
    // to broadcast again from inside a supply, or to report a failure.
    std::function<void(CANVAS_LAYER*, const BBOX&)> hook;
    char colour[4] = {char(255), 10, 20, 30};
    Boolean empty = FALSE;
    Boolean displayed = FALSE;
};

class RendLayerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Each canvas shows 10 by 10 pixels, ends included, which is the box that supplies are
        // clipped to.
        for (auto& canvas : canvases_) canvas.setVisibleBBox(BBOX(0, 0, 9, 9));
    }
    // An active canvas layer of the canvas for the layer, activated without
    // a supply (an empty layer supplies nothing when it is activated).
    CANVAS_LAYER* addTo(Q418_CANVAS& canvas, PlainLayer& layer) {
        CANVAS_LAYER* cv = nullptr;
        canvas.addLayer(&layer, &cv);
        EXPECT_NO_FAILURE();
        if (!cv) return cv;
        // The layer's own answer is kept and put back after the activation, so the supply counts
        // start at 0 and a layer the test made empty stays empty.
        const Boolean empty = layer.empty;
        layer.empty = TRUE;
        cv->activate();
        layer.empty = empty;
        return cv;
    }
    Q418_CANVAS canvases_[3];
};

TEST_F(RendLayerTest, WithoutCanvasLayersEveryBroadcastSucceeds) {
    PlainLayer layer;
    ASSERT_NO_FAILURE();
    layer.updateDisplay(BBOX(0, 0, 5, 5), FALSE);
    layer.updateDisplay(BBOX(0, 0, 5, 5), TRUE);
    // The cast picks the overload that takes a tile. The null is never handed on here, as there is
    // no canvas layer to tell.
    layer.updateDisplay(static_cast<TILE*>(nullptr), nullptr);
    layer.noteSizeChanged();
    layer.updateDisplayColorArray(nullptr);
    layer.noteFastModeChanged(TRUE);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(layer.viewCanvasLayerCount(), 0);
}

TEST_F(RendLayerTest, NestedBroadcastLetsTheOuterWalkGoOn) {
    PlainLayer layer;
    CANVAS_LAYER* cv[3];
    for (int i = 0; i < 3; ++i) cv[i] = addTo(canvases_[i], layer);
    std::vector<CANVAS_LAYER*> order;
    bool nested = false;
    layer.hook = [&](CANVAS_LAYER* asked, const BBOX&) {
        order.push_back(asked);
        if (nested) return;
        // Set before the inner call, because the inner walk runs this same hook and would
        // otherwise start further walks without end.
        nested = true;
        layer.updateDisplay(BBOX(1, 1, 2, 2), FALSE);  // the same list again
    };
    layer.updateDisplay(BBOX(0, 0, 3, 3), FALSE);
    EXPECT_NO_FAILURE();
    // The outer walk asks cv[0], whose hook runs the whole inner walk over cv[0], cv[1] and cv[2];
    // the outer one then goes on with cv[1] and cv[2]. If the inner walk left the cursor at the
    // end, the last two would be missing.
    const std::vector<CANVAS_LAYER*> expected{cv[0], cv[0], cv[1], cv[2], cv[1], cv[2]};
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(layer.displayed);
}

TEST_F(RendLayerTest, AFailingCanvasLayerEndsTheWalkAndTheCursorComesBack) {
    PlainLayer layer;
    CANVAS_LAYER* cv[3];
    for (int i = 0; i < 3; ++i) cv[i] = addTo(canvases_[i], layer);
    layer.hook = [&](CANVAS_LAYER* asked, const BBOX&) {
        if (asked == cv[1]) reportError(-77, "refused", "test");
    };
    // Saved inside an outer walk, so a lost cursor would show in it.
    CANVAS_LAYER_LIST* list = nullptr;
    layer.viewCanvasLayerList(&list);
    LL_Member first = nullptr;
    Boolean found = FALSE;
    // Puts the list's cursor on cv[0]. The failing broadcast walks the same list and has to
    // restore it: left at the failure, the next member would be cv[2].
    list->viewFirst(&first, &found);
    layer.updateDisplay(BBOX(0, 0, 3, 3), FALSE);
    EXPECT_EQ(takeCode(), -77);
    EXPECT_EQ(cv[0]->supplies, 1);
    // The refusing canvas layer was asked, so its supply counts although it ended in a failure.
    EXPECT_EQ(cv[1]->supplies, 1);
    EXPECT_EQ(cv[2]->supplies, 0) << "the canvas layers after the failure are not told";
    LL_Member next = nullptr;
    list->viewNext(&next, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(next, cv[1]) << "the caller's cursor is where it was";
}

TEST_F(RendLayerTest, CanvasLayersRegisterAndLeave) {
    PlainLayer layer;
    CANVAS_LAYER* a = addTo(canvases_[0], layer);
    CANVAS_LAYER* b = addTo(canvases_[1], layer);
    EXPECT_EQ(layer.viewCanvasLayerCount(), 2);
    PlainLayer other;
    CANVAS_LAYER* stranger = addTo(canvases_[2], other);
    // stranger is registered with the other layer, so taking it from this one must leave both the
    // list and the status as they were.
    layer.removeCanvasLayer(stranger);
    EXPECT_EQ(layer.viewCanvasLayerCount(), 2) << "a pointer not in the list changes nothing";
    // Taking the canvas layer off its canvas also has to take it off the render layer's list, or
    // the broadcast below would still reach it.
    canvases_[0].removeLayer(a);
    EXPECT_EQ(layer.viewCanvasLayerCount(), 1);
    layer.updateDisplay(BBOX(0, 0, 1, 1), FALSE);
    EXPECT_EQ(b->supplies, 1);
    EXPECT_NO_FAILURE();
}

TEST_F(RendLayerTest, ColourArrayUpdateKeepsArraysAndResuppliesNonEmptyLayers) {
    PlainLayer full, empty;
    empty.empty = TRUE;
    CANVAS_LAYER* on_full = addTo(canvases_[0], full);
    CANVAS_LAYER* on_empty = addTo(canvases_[1], empty);
    EXPECT_EQ(on_full->viewColorArray(), full.colour);
    full.updateDisplayColorArray(nullptr);
    empty.updateDisplayColorArray(nullptr);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(on_full->viewColorArray(), full.colour) << "a null array keeps the one held";
    EXPECT_EQ(on_full->supplies, 1);
    // The resupply covers the whole visible box, since a new colour touches each pixel shown.
    EXPECT_EQ(on_full->supplied_boxes.at(0), BBOX(0, 0, 9, 9));
    EXPECT_EQ(on_empty->supplies, 0);
    char other[4] = {1, 2, 3, 4};
    full.updateDisplayColorArray(other);
    // Compares pointers, not bytes: the canvas layer holds the caller's array itself, so that
    // array has to last as long as it is held.
    EXPECT_EQ(on_full->viewColorArray(), other);
}

TEST_F(RendLayerTest, CanvasLayerPixelsFollowSuppliesAndEmptying) {
    PlainLayer layer;
    CANVAS_LAYER* cv = addTo(canvases_[0], layer);
    layer.updateDisplay(BBOX(-5, -5, 3, 2), FALSE);  // clipped to the visible box
    ASSERT_NO_FAILURE();
    ASSERT_EQ(cv->supplied_boxes.at(0), BBOX(0, 0, 3, 2));
    const std::uint8_t filled[4] = {255, 10, 20, 30}, zero[4] = {};
    EXPECT_EQ(std::memcmp(cv->viewPixel(3, 2), filled, 4), 0);
    // One row below the supplied box, whose last row is 2, so it has never been painted.
    EXPECT_EQ(std::memcmp(cv->viewPixel(3, 3), zero, 4), 0);
    // Emptying an added layer has the canvas recompose the box, which asks
    // the layer for it again.
    layer.colour[1] = 99;
    layer.updateDisplay(BBOX(1, 1, 1, 1), TRUE);
    EXPECT_EQ(cv->supplies, 2);
    EXPECT_EQ(cv->supplied_boxes.at(1), BBOX(1, 1, 1, 1));
    const std::uint8_t refilled[4] = {255, 99, 20, 30};
    EXPECT_EQ(std::memcmp(cv->viewPixel(1, 1), refilled, 4), 0);
    // Outside the emptied box, so it keeps the old colour: the recomposition must not spread
    // beyond BBOX(1, 1, 1, 1).
    EXPECT_EQ(std::memcmp(cv->viewPixel(0, 0), filled, 4), 0);
    layer.noteSizeChanged();
    layer.noteFastModeChanged(TRUE);
    // The width comes from the layer's viewRefSize, fetched again after the size notice, and the
    // fast mode is passed through to the canvas.
    EXPECT_EQ(cv->viewRefWidth(), 40);
    EXPECT_TRUE(canvases_[0].isFastModeDisplay());
    EXPECT_NO_FAILURE();
}

TEST_F(RendLayerTest, AbstractOperationsReportInvalidInvocation) {
    // The base class can be created directly; its unimplemented operations report a failure when
    // called instead of being pure virtual.
    REND_LAYER layer(nullptr);
    std::int32_t w = 0, h = 0;
    layer.viewRefSize(&w, &h);
    // The text is compared exactly, tabs and spacing included, and is read before takeCode takes
    // the status.
    EXPECT_EQ(std::string(statusLocation()), "REND_LAYER::viewRefSize( long *width_ptr, \t\t\t\t\t  long *height_ptr )");
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    layer.supplyPixels(nullptr, BBOX());
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_EQ(layer.viewPixelType(), 0);
    EXPECT_FALSE(layer.isRegionLayer());
}

}  // namespace
