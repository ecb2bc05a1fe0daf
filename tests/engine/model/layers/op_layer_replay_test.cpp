// Operation layers over a picture: replay through the picture, the layer's
// box, damage spread forward and the cache box backward, the scale change
// and the held graphics of a replay limit.
#include <memory>
#include <string>
#include <vector>

#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "support/graphic_test.h"
#include "support/object_round_trip.h"

namespace {

using Names = std::vector<std::string>;

class OpLayerReplayTest : public GraphicTest {
protected:
    void TearDown() override {
        layer_.reset();  // lets go of its graphics
        rtops_.clear();
        picture_.reset();
        GraphicTest::TearDown();
    }
    // An RTOP of the test layer with one op over box (its name given).
    RTOP* rtopOver(const BBOX& box, const char* name, std::uint8_t add = 1) {
        RTOP* rtop = rtops_.emplace_back(RTOP::create()).get();
        TestOpSettings s = boxed(box);
        s.add = add;
        record(rtop, s, name);
        layer_->appendGraphic(rtop);
        return rtop;
    }

    std::unique_ptr<PICTURE> picture_ = std::make_unique<PICTURE>(DISPLAY_SIDE, DISPLAY_SIDE);
    std::unique_ptr<OP_LAYER> layer_{OP_LAYER::create(GRAY8, BBOX(0, 0, 99, 99))};
    std::vector<std::unique_ptr<RTOP>> rtops_;
};

// The picture's first layer takes the box the picture gives it (the running
// replay box) and renders its graphics there; afterwards both boxes are
// empty, the layer is rendered and records damage.
TEST_F(OpLayerReplayTest, TheFirstLayerRendersItsGraphicsOverThePicturesBox) {
    MEMORY_PIX_STORE* display = giveDisplay(*picture_);
    OP_LAYER* layer = picture_->viewCurrentOpLayer();
    ASSERT_NE(layer, nullptr);
    std::int32_t position = -1;
    picture_->viewOpLayerPosition(layer, &position);
    EXPECT_EQ(position, 0);
    picture_->viewOpLayerPosition(layer_.get(), &position);
    EXPECT_EQ(position, -1) << "a layer of no list";
    RTOP* rtop = RTOP::create();
    TestOpSettings s = boxed(BBOX(10, 10, 20, 20));
    s.add = 7;
    record(rtop, s, "first");
    picture_->appendGraphic(rtop);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(layer->isRendered());
    const std::uint8_t inside = displayPixel(display, 15, 15), outside = displayPixel(display, 25, 25);
    layer->replayOn(picture_.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(replayLog(), (Names{"first"}));
    EXPECT_EQ(displayPixel(display, 15, 15), static_cast<std::uint8_t>(inside + 7));
    EXPECT_EQ(displayPixel(display, 25, 25), outside);
    EXPECT_TRUE(layer->isRendered());
    EXPECT_TRUE(layer->isRecordingDamage());
    EXPECT_TRUE(layer->viewRenderBBox().isEmpty());
    EXPECT_TRUE(layer->viewRefreshBBox().isEmpty());
    EXPECT_FALSE(layer->isReplaying());

    // Disabled: nothing.
    replayLog().clear();
    layer->setDisabled(TRUE);
    layer->replayOn(picture_.get());
    EXPECT_TRUE(replayLog().empty());
    EXPECT_NO_FAILURE();
}

// Another layer takes the rendered boxes of its graphics; while the
// picture's updates are suspended the box waits as the changed box, and the
// next replay brings it in.
TEST_F(OpLayerReplayTest, ALaterLayerTakesItsGraphicsBoxesAndWaitsWhileSuspended) {
    giveDisplay(*picture_);
    rtopOver(BBOX(10, 10, 20, 20), "a");
    rtopOver(BBOX(30, 40, 50, 120), "b");  // beyond the bounder box
    layer_->updateBBox(picture_.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(layer_->viewRefreshBBox(), BBOX(10, 10, 50, 120));
    EXPECT_EQ(layer_->viewRenderBBox(), BBOX(10, 10, 50, 99)) << "clipped to the bounder box";

    layer_->setRefreshBBox(BBOX());
    OP_LAYER* other = OP_LAYER::create(GRAY8, BBOX(0, 0, 99, 99));
    std::unique_ptr<OP_LAYER> held(other);
    RTOP* c = rtops_.emplace_back(RTOP::create()).get();
    record(c, boxed(BBOX(5, 6, 7, 8)), "c");
    other->appendGraphic(c);
    picture_->setUpdatesSuspended(TRUE);
    other->updateBBox(picture_.get());
    EXPECT_EQ(other->viewChangedBBox(), BBOX(5, 6, 7, 8));
    EXPECT_TRUE(other->viewRenderBBox().isEmpty());
    picture_->setUpdatesSuspended(FALSE);
    other->replayOn(picture_.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(replayLog(), (Names{"c"}));
    EXPECT_TRUE(other->viewChangedBBox().isEmpty());
    held.reset();
}

// Damage from a graphic reaches it and every later one (not those before
// it), is clipped to the bounder box into the render box, and, once the
// layer records damage, is kept in the changed box while suspended and the
// fast-mode box in fast mode. Without a starting graphic a layer made by a
// constructor keeps it.
TEST_F(OpLayerReplayTest, DamageSpreadsFromItsGraphicAndIsKeptByTheLayer) {
    giveDisplay(*picture_);
    LENS* a = lens(region(10, 10, 20, 20));
    LENS* b = lens(region(15, 15, 40, 40));
    record(a, boxed(BBOX(10, 10, 20, 20)), "a");
    record(b, boxed(BBOX(15, 15, 40, 40)), "b");
    LENS* c = lens(region(80, 80, 90, 90));  // never met
    record(c, boxed(BBOX(80, 80, 90, 90)), "c");
    layer_->appendGraphic(a);
    layer_->appendGraphic(b);
    layer_->appendGraphic(c);
    BBOX from_a(12, 12, 14, 14);
    layer_->spreadDamageAfter(picture_.get(), from_a, a, nullptr);
    ASSERT_NO_FAILURE();
    BBOX with_b = from_a;
    with_b.expandToInclude(BBOX(15, 15, 40, 40));
    EXPECT_EQ(from_a, with_b) << "b, after a, meets the damage and widens it";
    EXPECT_EQ(layer_->viewRenderBBox(), from_a);
    BBOX from_b(11, 11, 12, 12);  // meets a alone
    layer_->spreadDamageAfter(picture_.get(), from_b, b, nullptr);
    EXPECT_EQ(from_b, BBOX(11, 11, 12, 12)) << "a, before b, is not reached";
    EXPECT_TRUE(layer_->viewChangedBBox().isEmpty()) << "no damage recorded before a replay";

    // Without a store every graphic counts its steps; with one only those
    // the damage marked for replay. A replay clears the marks.
    EXPECT_EQ(layer_->countReplaySteps(), 3);
    PIX_STORE* store = nullptr;
    Boolean is_new = FALSE;
    layer_->viewCurrPixStore(&store, 1, &is_new);
    EXPECT_TRUE(a->damaged && b->damaged);
    EXPECT_FALSE(c->damaged);
    EXPECT_EQ(layer_->countReplaySteps(), 2);
    layer_->replayOn(picture_.get());
    EXPECT_FALSE(a->damaged || b->damaged);
    EXPECT_EQ(layer_->countReplaySteps(), 0);
    ASSERT_TRUE(layer_->isRecordingDamage());
    picture_->setUpdatesSuspended(TRUE);
    BBOX far(90, 90, 150, 150);
    layer_->spreadDamageAfter(picture_.get(), far, nullptr, nullptr);
    EXPECT_EQ(layer_->viewRenderBBox(), BBOX(90, 90, 99, 99));
    EXPECT_EQ(layer_->viewChangedBBox(), BBOX(90, 90, 99, 99));
    picture_->setUpdatesSuspended(FALSE);
    picture_->setFastModeFactor(2);
    BBOX near(0, 0, 3, 3);
    layer_->spreadDamageAfter(picture_.get(), near, nullptr, nullptr);
    EXPECT_EQ(layer_->viewFastModeBBox(), BBOX(0, 0, 3, 3));
    picture_->setFastModeFactor(0);
    EXPECT_NO_FAILURE();
}

// The cache box: the refresh box starts from the render box, each graphic
// widens it from the last to the first, and it comes back clipped.
TEST_F(OpLayerReplayTest, TheCacheBoxWidensTheRenderBoxBackward) {
    giveDisplay(*picture_);
    rtopOver(BBOX(10, 10, 20, 20), "a");
    rtopOver(BBOX(60, 60, 120, 120), "b");
    BBOX damage(62, 62, 64, 64);
    layer_->spreadDamageAfter(picture_.get(), damage, nullptr, nullptr);  // render box kept
    BBOX box(0, 0, 1, 1);
    layer_->spreadDamageBack(picture_.get(), box);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(box, layer_->viewRefreshBBox());
    EXPECT_FALSE(box.isEmpty());
    EXPECT_LE(box.right, 99);
    EXPECT_LE(box.bottom, 99);
    EXPECT_LE(box.top, 62);
}

// A replay limit holds the graphics up to it (the layer flag the selection
// passes over); clearing it lets them go; a stored layer with a limit holds
// them again when it is loaded. The scale change drops a store made at
// another factor and unrenders the layer.
TEST_F(OpLayerReplayTest, ALimitHoldsTheGraphicsUpToItAndTheScaleDropsTheStore) {
    RTOP* a = rtopOver(BBOX(10, 10, 20, 20), "a");
    RTOP* b = rtopOver(BBOX(10, 10, 20, 20), "b");
    RTOP* c = rtopOver(BBOX(10, 10, 20, 20), "c");
    layer_->setReplayLimit(b, FALSE);
    EXPECT_TRUE(a->layer_flag);
    EXPECT_TRUE(b->layer_flag);
    EXPECT_FALSE(c->layer_flag);
    layer_->clearReplayLimit();
    EXPECT_FALSE(a->layer_flag);
    EXPECT_FALSE(b->layer_flag);

    PIX_STORE* store = nullptr;
    Boolean is_new = FALSE;
    layer_->viewCurrPixStore(&store, 1, &is_new);
    ASSERT_NO_FAILURE();
    layer_->markRendered();
    layer_->noteScaleFactor(1);
    PIX_STORE* again = nullptr;
    layer_->viewCurrPixStore(&again, 1, &is_new);
    EXPECT_FALSE(is_new) << "the same factor keeps the store";
    EXPECT_FALSE(layer_->isRendered());
    layer_->noteScaleFactor(2);
    layer_->viewCurrPixStore(&again, 2, &is_new);
    EXPECT_TRUE(is_new) << "another factor drops it";
    EXPECT_NO_FAILURE();
}

}  // namespace

class OpLayerHeldFileTest : public ObjectRoundTripTest {};

TEST_F(OpLayerHeldFileTest, ALoadedLayerHoldsTheGraphicsUpToItsLimit) {
    const std::vector<std::int32_t> ids = writeObjectsMadeBy("held", [&](PERS_OBJECT_FILE*) {
        OP_LAYER* layer = OP_LAYER::create(RGBA8, BBOX(0, 0, 9, 9));
        RTOP* a = RTOP::create();
        RTOP* b = RTOP::create();
        RTOP* c = RTOP::create();
        layer->appendGraphic(a);
        layer->appendGraphic(b);
        layer->appendGraphic(c);
        layer->setReplayLimit(b, FALSE);
        EXPECT_NO_FAILURE();
        return std::vector<PERS_OBJECT*>{layer, a, b, c};
    });
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* layer = dynamic_cast<OP_LAYER*>(object);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isHeld());
    std::vector<bool> held;
    for (std::size_t i = 1; i < 4; ++i) {
        file->viewObject(ids[i], &object);
        held.push_back(static_cast<GRAPHIC*>(object)->layer_flag != FALSE);
    }
    EXPECT_EQ(held, (std::vector<bool>{true, true, false}));
}

namespace {

class OpLayerGrowthTest : public OpLayerReplayTest {};

// A change grows forward through the graphic and those after it by the
// borders of the ops it meets (the whole box of an op whose pixels all
// depend on its region), clipped to the bounder box and kept as the
// pending change; backward it joins the source box and grows the same way,
// last graphic first, passing over disabled graphics.
TEST_F(OpLayerGrowthTest, ChangesGrowForwardAndBackwardThroughTheGraphics) {
    giveDisplay(*picture_);
    auto settings = [](const BBOX& box, std::int16_t border, Boolean whole) {
        TestOpSettings s = boxed(box, border);
        s.cacheable = FALSE;
        s.whole_region = whole;
        return s;
    };
    LENS* a = lens(region(10, 10, 30, 30));
    LENS* b = lens(region(20, 20, 60, 60));
    LENS* c = lens(region(70, 70, 95, 95));
    record(a, settings(BBOX(10, 10, 30, 30), 0, FALSE), "a");
    record(b, settings(BBOX(20, 20, 60, 60), 3, FALSE), "b");
    record(c, settings(BBOX(70, 70, 95, 95), 4, TRUE), "c");
    for (LENS* l : {a, b, c}) layer_->appendGraphic(l);
    ASSERT_NO_FAILURE();

    struct Row {
        const char* name;
        bool forward;
        GRAPHIC* from;
        BBOX box;
        BBOX grown;
    };
    const std::vector<Row> rows = {
        {"forward from a through b's border", true, a, BBOX(25, 25, 26, 26), BBOX(22, 22, 29, 29)},
        {"forward from c: its whole box, clipped", true, c, BBOX(90, 90, 120, 99), BBOX(70, 70, 99, 99)},
        {"forward from no graphic: all of them", true, nullptr, BBOX(25, 25, 26, 26), BBOX(22, 22, 29, 29)},
        {"forward, meeting nothing", true, b, BBOX(65, 0, 5, 66), BBOX(65, 0, 5, 66)},
        {"backward by b's border", false, nullptr, BBOX(25, 25, 26, 26), BBOX(22, 22, 29, 29)},
        {"backward into c's whole box", false, nullptr, BBOX(80, 80, 81, 81), BBOX(70, 70, 95, 95)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        layer_->clearPendingBoxes();
        BBOX box = row.box;
        if (row.forward) layer_->growForward(picture_.get(), box, row.from, nullptr);
        else layer_->growBackward(picture_.get(), box);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(box, row.grown);
        if (row.forward) EXPECT_EQ(layer_->viewRenderBBox(), row.grown);
        else EXPECT_EQ(layer_->viewRefreshBBox(), row.box) << "the source box takes the box given";
    }
    b->setDisabled(TRUE);
    BBOX box(25, 25, 26, 26);
    layer_->growBackward(picture_.get(), box);
    EXPECT_EQ(box, BBOX(25, 25, 26, 26)) << "a disabled graphic adds no margin";
    box = BBOX(25, 25, 26, 26);
    layer_->growForward(picture_.get(), box, a, nullptr);
    EXPECT_EQ(box, BBOX(25, 25, 26, 26));
    EXPECT_NO_FAILURE();
}

}  // namespace
