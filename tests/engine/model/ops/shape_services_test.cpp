// The services the shapes and their tools use above the geometry: the
// session as the shapes' host, the rubber-band layer's drawn set, the event
// routing of the shape operation, the template-shape operation, the tool
// change, the canvas zoom, the selection and the picture.
#include <memory>

#include "engine/geometry/shapes/constrained_shape.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/base/transform_object.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/zoom_ops.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"
#include "support/engine_test.h"
#include "support/test_shape.h"

namespace {

// Each test gets its own SESSION over a freshly reset geometry state, so nothing a test leaves in
// the process-wide state reaches the next one. The tests call the session through session_ and
// otherwise build their pictures, shapes and operations as locals.
class ShapeServicesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The reset has to come before the session is made: constructing the SESSION installs it
        // as geometryState().host, which the first test reads without any further setup.
        geometryState().reset();
        session_ = std::make_unique<SESSION>();
    }
    void TearDown() override {
        // The session goes before the state it is registered in is reset. A test may already have
        // released it, in which case this does nothing.
        session_.reset();
        geometryState().reset();
        EngineTest::TearDown();
    }
    // It outlives the locals of a test body, so a test that makes a local picture current sets the
    // current picture back to null before that picture is destroyed.
    std::unique_ptr<SESSION> session_;
};

TEST_F(ShapeServicesTest, TheSessionIsTheShapesHostWhileItExists) {
    EXPECT_EQ(geometryState().host, session_.get());
    // The picture keeps its tree in a file of the session's: it goes first.
    auto held = std::make_unique<PICTURE>(640, 480);
    PICTURE& picture = *held;
    std::unique_ptr<TEST_SHAPE> shape(TEST_SHAPE::rectangle(0, 0, 20, 10));
    ENTITY_TABLE::create(4);
    shape->recordFlipObj(1.0f);
    EXPECT_EQ(shape->viewTransformObjectList(), nullptr) << "no current picture";
    session_->setCurrentPicture(&picture);
    picture.setImportingAnimation(TRUE);
    shape->recordFlipObj(1.0f);
    EXPECT_EQ(shape->viewTransformObjectList(), nullptr) << "importing an animation";
    picture.setImportingAnimation(FALSE);
    shape->recordFlipObj(1.0f);
    // The table spans all three recordings and is gone before the list is read, so the record must
    // not depend on it.
    ENTITY_TABLE::destroy();
    ASSERT_NE(shape->viewTransformObjectList(), nullptr);
    // Three flips were asked for, but the first two were refused and left nothing behind, hence 1
    // and not 3.
    EXPECT_EQ(shape->viewTransformObjectList()->viewCount(), 1);
    // Suspended updates are the current picture's.
    EXPECT_FALSE(session_->areUpdatesSuspended());
    picture.setUpdatesSuspended(TRUE);
    EXPECT_TRUE(session_->areUpdatesSuspended());
    picture.setUpdatesSuspended(FALSE);
    EXPECT_FALSE(session_->areUpdatesSuspended());
    session_->setCurrentPicture(nullptr);
    // The flag is raised on a picture that is no longer current. The session must still answer
    // FALSE, which shows that it looks through its current picture at the time of the call.
    picture.setUpdatesSuspended(TRUE);
    EXPECT_FALSE(session_->areUpdatesSuspended()) << "no current picture";
    held.reset();
    // Released here, ahead of TearDown, to check that the destructor takes the session out of the
    // host pointer.
    session_.reset();
    EXPECT_EQ(geometryState().host, nullptr);
    EXPECT_NO_FAILURE();
}

// A rectangle is dragged from (600.5, 400.5) to (900, 900), beyond both far edges of a 640 x 480
// picture. The release corner is pulled back to just inside, about (639.9999, 479.9999). The
// second half gives the same rectangle four corners that bilinear refuses.
TEST_F(ShapeServicesTest, PlacedShapesStayInsideThePictureAndBadFitsAreShown) {
    PICTURE picture(640, 480);
    session_->setCurrentPicture(&picture);
    std::vector<std::string> shown;
    // Messages are collected in a vector, so that both their number and their text can be checked.
    session_->setMessageDisplay([&shown](const std::string& text) { shown.push_back(text); });
    RECTANGLE r(ImplConstr::detached(RECTANGLE::CLASS_ID, RECTANGLE::BODY_SIZE, RECTANGLE::LINK_SIZE));
    Boolean done = FALSE;
    DOWN_EVENT down;
    down.position = FLOAT_POINT(600.5f, 400.5f);
    r.handleEvent(down, &done);
    UP_EVENT up;
    up.position = FLOAT_POINT(900.0f, 900.0f);
    r.handleEvent(up, &done);
    EXPECT_TRUE(done);
    FLOAT_BBOX box;
    r.viewBBox(box);
    EXPECT_NEAR(box.right, 640.0f - 0.0001f, 1e-4);
    EXPECT_NEAR(box.bottom, 480.0f - 0.0001f, 1e-4);

    r.bilinear(LONG_POINT(0, 0), LONG_POINT(20, 5), LONG_POINT(3, 30), LONG_POINT(25, 31));
    // The refusal is reported to the user through the display, so the status left behind is the
    // silent one. Taking the code also clears it, otherwise the closing EXPECT_NO_FAILURE would
    // fail.
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("This is not a valid Transformation."), std::string::npos) << shown[0];
    session_->setCurrentPicture(nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(ShapeServicesTest, RubberBandLayerShowsWhatInvertingDrawingWould) {
    PICTURE picture(100, 100);
    RBAND_REND_LAYER* layer = picture.viewRbandRendLayer();
    std::unique_ptr<TEST_SHAPE> shape(TEST_SHAPE::rectangle(0, 0, 20, 10));
    layer->addShape(shape.get(), RBAND_KIND_SELECTION, 0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shape->viewRbandRendLayer(), layer);
    EXPECT_TRUE(layer->isRegistered(shape.get(), RBAND_KIND_SELECTION));
    EXPECT_TRUE(layer->isOutlineDrawn(shape.get()));

    // A change redraws before and after: erased, then drawn again.
    shape->setDashedOutline(TRUE);
    EXPECT_TRUE(layer->isOutlineDrawn(shape.get()));
    // One call from addShape, then two from the dashed change: 1 + 2 = 3. An odd number of
    // inverting draws leaves the outline visible.
    EXPECT_EQ(layer->viewDrawCalls(), 3);
    shape->setKnotsAllowed(TRUE);
    shape->showKnots();
    EXPECT_TRUE(layer->areKnotsDrawn(shape.get()));
    shape->hideKnots();
    // The repeated call must draw nothing: on an inverting layer a second pass would bring the
    // knots back.
    shape->hideKnots();
    EXPECT_FALSE(layer->areKnotsDrawn(shape.get()));

    FLOAT_POINT dot(3, 4);
    layer->drawKnotMarkAt(dot);
    EXPECT_TRUE(layer->isDotDrawn(dot));
    layer->drawKnotMarkAt(dot);
    EXPECT_FALSE(layer->isDotDrawn(dot)) << "a second dot erases the first";

    layer->removeShape(shape.get(), RBAND_KIND_SELECTION);
    EXPECT_FALSE(layer->isOutlineDrawn(shape.get()));
    // Nothing may remain of the outline, the knots or the dot, so each inverting draw above must
    // have been matched by an erasing one.
    EXPECT_EQ(layer->viewDrawnCount(), 0);
    EXPECT_EQ(shape->viewRbandRendLayer(), nullptr);
    EXPECT_NO_FAILURE();
}

// A shape that finishes at the release.
class CLICK_SHAPE : public TEST_SHAPE {
public:
    void initForConstruction() override {}
    void handleEvent(DOWN_EVENT& e, Boolean* done) override { record('D', e, done); }
    void handleEvent(UP_EVENT& e, Boolean* done) override {
        // record stores FALSE in *done, so it has to run before the TRUE is written.
        record('U', e, done);
        *done = TRUE;
    }
    // Drags and motions have no done flag, so they are logged but cannot finish the shape.
    void handleEvent(DRAG_EVENT&) override { events += 'G'; }
    void handleEvent(MOTION_EVENT&) override { events += 'M'; }
    using TEST_SHAPE::handleEvent;
    // Static because the operation makes the shapes itself and forgets them before the test reads
    // the log. It runs on across shapes, so a test clears it first.
    static inline std::string events;
    static inline std::int16_t last_flag = 0;

private:
    void record(char c, Q418_EVENT& e, Boolean* done) {
        events += c;
        last_flag = e.position.flag;
        *done = FALSE;
    }
};

// Supplies a CLICK_SHAPE as the shape to construct and counts how often a construction begins and
// ends, which lets the test tell a new interaction from a continued one.
class CLICK_OP : public GEOM_OP {
public:
    int constructions_ended = 0;
    int prepared = 0;
    void noteConstructionEnd() override { ++constructions_ended; }

protected:
    // The new shape is handed over through shape_ptr; this class keeps no pointer to it.
    void noteConstructionBegin(const LONG_POINT&, GEOM_COMP** shape_ptr) override {
        ++prepared;
        *shape_ptr = new CLICK_SHAPE;
    }
};

TEST_F(ShapeServicesTest, ShapeOperationRoutesEventsUntilTheShapeIsComplete) {
    CLICK_SHAPE::events.clear();
    PICTURE picture(100, 100);
    BRED bred(&picture);
    CLICK_OP op;
    // Starts as TRUE so that the FALSE expected after the press proves the operation wrote it.
    Boolean completed = TRUE;
    Q418_EVENT press;
    press.first_key = MODIFIER_WITH_ALT;
    press.second_key = MODIFIER_SHIFT;
    press.position.flag = 4;
    op._handleEvent(EVENT_DOWN, press, &bred, &completed);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(completed);
    EXPECT_EQ(op.prepared, 1);
    EXPECT_EQ(op.viewPicture(), &picture);
    EXPECT_TRUE(GEOM_OP::press_shift);
    EXPECT_TRUE(GEOM_OP::press_alt);
    EXPECT_EQ(CLICK_SHAPE::last_flag, 4) << "the event's position goes as it is";
    EXPECT_TRUE(session_->event_handled);

    Q418_EVENT drag, move;
    op._handleEvent(EVENT_DRAG, drag, &bred, &completed);
    op._handleEvent(EVENT_MOTION, move, &bred, &completed);
    EXPECT_FALSE(completed);
    // 12 is not an event code the operation knows. The event fails and the shape begun by the
    // first press is dropped without reaching its release.
    op._handleEvent(12, move, &bred, &completed);
    EXPECT_EQ(takeCode(), GEOM_OP_UNKNOWN_EVENT);
    EXPECT_EQ(op.viewShape(), nullptr) << "a failed event leaves the operation idle";
    EXPECT_EQ(op.viewBred(), nullptr);
    op._handleEvent(EVENT_DOWN, press, &bred, &completed);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.prepared, 2) << "the next press starts over";

    // Earlier events may have updated the cursor too, so the release is measured against a
    // snapshot.
    const std::int32_t cursors = session_->cursor_updates;
    Q418_EVENT release;
    op._handleEvent(EVENT_UP, release, &bred, &completed);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(completed);
    // Two constructions have begun by now, but the one cut short by the unknown event does not
    // count as ended.
    EXPECT_EQ(op.constructions_ended, 1);
    EXPECT_EQ(session_->cursor_updates, cursors + 1);
    EXPECT_EQ(op.viewShape(), nullptr) << "the shape, window and picture are forgotten";
    EXPECT_EQ(op.viewPicture(), nullptr);
    // D, G and M come from the first shape, the unknown event adds nothing, and D and U come from
    // the second.
    EXPECT_EQ(CLICK_SHAPE::events, "DGMDU");

    // The next press starts a new interaction.
    op._handleEvent(EVENT_DOWN, press, &bred, &completed);
    EXPECT_EQ(op.prepared, 3);
    EXPECT_NO_FAILURE();
}

TEST_F(ShapeServicesTest, TemplateShapeOperationKeepsAConstrainedCopy) {
    const FLOAT_POINT corners[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(4, 0), FLOAT_POINT(4, 4), FLOAT_POINT(0, 4)};
    std::unique_ptr<POLYSTR> prototype(POLYSTR::create(TRUE, corners, 4));
    TEMPLATE_SHAPE_OP op;
    EXPECT_EQ(op.viewKind(), OP_KIND_TEMPLATE_SHAPE);
    op.setTemplateShape(prototype.get());
    ASSERT_NO_FAILURE();
    // A polyline goes in and a CONSTRAINED_STR comes out, so the cast would give null if the
    // operation kept the prototype itself.
    auto* copy = dynamic_cast<CONSTRAINED_STR*>(op.viewTemplate());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isKnotsAllowed());
    DOWN_EVENT press;
    // Alt is given in the second key here and in the first key further down; either place must
    // count.
    press.second_key = MODIFIER_ALT;
    Boolean completed = FALSE;
    op.handleEvent(press, nullptr, &completed);
    EXPECT_TRUE(copy->isFromCenter());
    ASSERT_NO_FAILURE();
    // The working shape is a duplicate of the template, placed from the
    // press: the pixel under it, about its centre.
    auto* working = dynamic_cast<CONSTRAINED_STR*>(op.viewShape());
    ASSERT_NE(working, nullptr);
    EXPECT_NE(working, copy);
    // The from-centre setting the press put on the template must be found in the duplicate as
    // well.
    EXPECT_TRUE(working->isFromCenter());
    EXPECT_TRUE(working->isUnderConstruction());
    EXPECT_EQ(working->viewNumVertices(), 4);

    // Every press rewrites the template's byte 67 from Alt, also one that
    // goes on with the shape under construction.
    DOWN_EVENT plain_press;
    op.handleEvent(plain_press, nullptr, &completed);
    // The same pointer shows that the press went on with the existing shape and made no second
    // duplicate, while the template's byte still falls from 1 to 0.
    EXPECT_EQ(op.viewShape(), working);
    EXPECT_EQ(copy->viewBody()[TEMPLATE_SHAPE_OP::ALT_BYTE_OFFSET], 0);
    DOWN_EVENT alt_press;
    alt_press.first_key = MODIFIER_ALT;
    op.handleEvent(alt_press, nullptr, &completed);
    EXPECT_EQ(copy->viewBody()[TEMPLATE_SHAPE_OP::ALT_BYTE_OFFSET], 1);
}

// Passes for the Bezier tool by its kind and counts the requests to complete its construction. It
// reports one pending even after completing, so the count depends purely on when the tool manager
// asks.
class DESIGNING_TOOL : public BRED_OP {
public:
    std::int16_t viewKind() const override { return OP_KIND_BEZIER_TOOL; }
    std::int32_t hasPendingConstruction() override { return 1; }
    void completeConstruction() override { ++completed; }
    int completed = 0;
};

TEST_F(ShapeServicesTest, LeavingTheBezierToolCompletesItsLensUnlessPanningOrZooming) {
    TOOL_MANAGER tools;
    DESIGNING_TOOL bezier;
    PAN_OP pan;
    DELETE_OP other;
    tools.selectTool(TOOL_BEZIER, &bezier);
    // Panning is a passing interruption: the construction must still be pending when the Bezier
    // tool is chosen again.
    tools.selectTool(0, &pan);
    EXPECT_EQ(bezier.completed, 0);
    tools.selectTool(TOOL_BEZIER, &bezier);
    // Any operation that neither pans nor zooms would do here. The manager reports the code it was
    // given, TOOL_LASSO, whatever operation comes with it.
    tools.selectTool(TOOL_LASSO, &other);
    EXPECT_EQ(bezier.completed, 1);
    EXPECT_EQ(tools.viewCurrentCode(), TOOL_LASSO);
    EXPECT_NO_FAILURE();
}

TEST_F(ShapeServicesTest, CanvasSelectionAndPicture) {
    struct Zoom {
        std::int32_t level;
        float factor;
    };
    // Level 0 is actual size. The negative case enlarges by 1 - level, so -2 gives 3; the positive
    // ones reduce by 1 / (1 + level), so 3 gives 0.25. These factors are exact in binary, which
    // allows the comparison with EXPECT_EQ.
    for (const Zoom z : {Zoom{-2, 3.0f}, Zoom{0, 1.0f}, Zoom{1, 0.5f}, Zoom{3, 0.25f}})
        EXPECT_EQ(Q418_CANVAS(z.level).viewZoomFactor(), z.factor) << z.level;

    // 70000 does not fit in 16 bits: cut down to them it would come back as 4464.
    PICTURE picture(70000, 3);
    std::int32_t w = 0, h = 0;
    picture.viewSize(&w, &h);
    EXPECT_EQ(w, 70000) << "sizes are 32-bit";
    LENS* lens = nullptr;
    picture.addLens(nullptr, &lens);
    ASSERT_NE(lens, nullptr);
    picture.noteLensAdded(lens);
    EXPECT_EQ(picture.lens_notes, 1);

    SELECTION selection;
    selection.addLens(lens, TRUE);
    EXPECT_EQ(selection.viewMode(), SELECTION_LENSES);
    EXPECT_EQ(selection.viewLensList()->viewCount(), 1);
    selection.clear(FALSE);
    EXPECT_EQ(selection.viewMode(), SELECTION_NONE);

    BRED bred(&picture);
    DELETE_OP del;
    // The fields are set by hand to the state of a finished operation, so that _endOp can be
    // checked without driving events.
    bred.current_op = &del;
    bred.op_in_progress = TRUE;
    bred.op_completed = TRUE;
    bred._endOp();
    EXPECT_FALSE(bred.op_in_progress);
    // The operation is a local and is performed again below, so _endOp may drop the pointer but
    // must not delete the object.
    EXPECT_EQ(bred.current_op, nullptr);
    session_->setCurrentBred(&bred);
    const std::int32_t displays = session_->progress_displays_begun;
    session_->performOnCurrentBred(&del);
    EXPECT_EQ(session_->progress_displays_begun, displays + 1) << "performed through the window";
    // The display begun for the operation must also have been closed by the time the call returns.
    EXPECT_EQ(session_->progress_displays_open, 0);
    EXPECT_NO_FAILURE();
}

}  // namespace
