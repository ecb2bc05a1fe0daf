// The freehand stroke and the controlled poly-curve driven through the shape
// operation's event routing, with the session as their host: its tool code
// (the lasso's drags are not locked by Shift), its continuous setting and
// its pressure input.
#include <memory>
#include <utility>
#include <vector>

#include "engine/geometry/curves/controlled_cur.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "support/engine_test.h"

namespace {

using Pairs = std::vector<std::pair<float, float>>;

// Copies the vertices into plain float pairs, so that a whole stroke is compared with == in one
// expectation, order and count included. The comparison is exact, with no tolerance.
Pairs verticesOf(ANALYTIC_SHAPE& shape) {
    Pairs out;
    for (std::int32_t i = 0; i < shape.viewNumVertices(); ++i) {
        FLOAT_POINT p;
        shape.viewVertexAt(i, p);
        out.emplace_back(p.x, p.y);
    }
    return out;
}

// Makes a fresh shape per interaction on the picture's rubber-band layer and
// keeps the finished one.
template <class SHAPE>
class DRAW_OP : public GEOM_OP {
public:
    explicit DRAW_OP(Boolean closed, RBAND_REND_LAYER* layer) : closed_(closed), layer_(layer) {}
    std::unique_ptr<SHAPE> finished;
    int ended = 0;

    // Construction is ended before the shape changes hands. The unique_ptr then owns it, and
    // shape_ is cleared so that the operation no longer points at a shape the test will delete.
    // The counter lets a test demand exactly one ending.
    void noteConstructionEnd() override {
        ++ended;
        shape_->endConstruction();
        finished.reset(static_cast<SHAPE*>(shape_));
        shape_ = nullptr;  // taken
    }

protected:
    // The rubber-band layer is set before the shape is handed out through shape_ptr, so the shape
    // has it from its first event on.
    void noteConstructionBegin(const LONG_POINT&, GEOM_COMP** shape_ptr) override {
        auto* shape = new SHAPE(closed_, ImplConstr::detached(SHAPE::CLASS_ID, SHAPE::BODY_SIZE, SHAPE::LINK_SIZE));
        shape->setRbandRendLayer(layer_);
        *shape_ptr = shape;
    }

private:
    Boolean closed_;
    RBAND_REND_LAYER* layer_;
};

class StrokeToolsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        geometryState().reset();
        session_ = std::make_unique<SESSION>();
        session_->setToolManager(&tools_);
        session_->setCurrentPicture(&picture_);
    }
    // The session holds pointers to picture_ and tools_, so it lets go of the picture and is
    // destroyed here, while both members still exist.
    void TearDown() override {
        session_->setCurrentPicture(nullptr);
        session_.reset();
        geometryState().reset();
        EngineTest::TearDown();
    }
    // Sends one event of the type at (x, y) with the modifier words.
    Boolean send(GEOM_OP& op, Otype type, float x, float y, std::int16_t first = 0, std::int16_t second = 0) {
        Q418_EVENT e;
        e.position = FLOAT_POINT(x, y);
        e.first_key = first;
        e.second_key = second;
        // Starts FALSE for each event, so the returned value tells whether this very event
        // completed the operation.
        Boolean completed = FALSE;
        op._handleEvent(type, e, &bred_, &completed);
        return completed;
    }

    PICTURE picture_{200, 200};
    BRED bred_{&picture_};
    TOOL_MANAGER tools_;
    std::unique_ptr<SESSION> session_;
};

TEST_F(StrokeToolsTest, FreehandStrokesFollowTheSessionsSettings) {
    struct CASE {
        const char* name;
        std::int32_t tool;
        Boolean continuous;
        Pairs want;
    };
    // Each case sends the same events. With Shift the move to (3, 1) goes further in x, so y stays
    // at 0 and (6, 5) becomes (6, 0). The second drag to (6, 5) adds a vertex only under
    // continuous sampling.
    const CASE cases[] = {
        {"Shift locks the first movement's axis", 0, FALSE, {{0, 0}, {3, 0}, {6, 0}}},
        {"the lasso's drags are free", TOOL_LASSO, FALSE, {{0, 0}, {3, 1}, {6, 5}}},
        {"continuous sampling keeps the repeat", TOOL_LASSO, TRUE, {{0, 0}, {3, 1}, {6, 5}, {6, 5}}},
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.name);
        tools_.selectTool(k.tool, nullptr);
        session_->continuous = k.continuous;
        DRAW_OP<FREEHAND_STR> op(TRUE, picture_.viewRbandRendLayer());
        EXPECT_FALSE(send(op, EVENT_DOWN, 0, 0, MODIFIER_SHIFT));
        EXPECT_FALSE(send(op, EVENT_DRAG, 3, 1, MODIFIER_SHIFT));
        EXPECT_FALSE(send(op, EVENT_DRAG, 6, 5, MODIFIER_SHIFT));
        EXPECT_FALSE(send(op, EVENT_DRAG, 6, 5, MODIFIER_SHIFT));
        // The release comes without Shift and adds no vertex: the first case still ends at (6, 0),
        // not at (6, 5).
        EXPECT_TRUE(send(op, EVENT_UP, 6, 5));
        ASSERT_NO_FAILURE();
        ASSERT_NE(op.finished, nullptr);
        EXPECT_EQ(op.ended, 1);
        EXPECT_EQ(verticesOf(*op.finished), k.want);
        EXPECT_TRUE(op.finished->isClosed());
        EXPECT_FALSE(op.finished->hasOpacityLists());
        EXPECT_FALSE(geometryState().construction_in_progress);
    }

    // With the pressure preference and pressure input the type-5 samples
    // carry opacities.
    tools_.selectTool(0, nullptr);
    // Set back by hand, because the last case above left continuous sampling on.
    session_->continuous = FALSE;
    session_->pressure_preference = TRUE;
    session_->pressure_input = 1;
    DRAW_OP<FREEHAND_STR> op(FALSE, picture_.viewRbandRendLayer());
    send(op, EVENT_DOWN, 10, 10);
    send(op, EVENT_TYPE5, 12, 10);
    // Half a pixel from the sample before it, this one leaves no vertex: the list below goes from
    // (12, 10) straight to (14, 12).
    send(op, EVENT_TYPE5, 12.5f, 10);
    send(op, EVENT_TYPE5, 14, 12);
    EXPECT_TRUE(send(op, EVENT_UP, 14, 12));
    ASSERT_NO_FAILURE();
    ASSERT_NE(op.finished, nullptr);
    // The starting point stands twice in the list, which makes four vertices from one press and
    // two kept samples; the opacity list has the matching capacity of 4.
    EXPECT_EQ(verticesOf(*op.finished), (Pairs{{10, 10}, {10, 10}, {12, 10}, {14, 12}}));
    EXPECT_TRUE(op.finished->hasOpacityLists());
    ASSERT_NE(op.finished->viewOpacities(), nullptr);
    EXPECT_EQ(op.finished->viewOpacities()->viewCapacity(), 4);
    EXPECT_NO_FAILURE();
}

// Each press and release places one vertex, and the operation stays open between clicks until a
// multi-click completes it.
TEST_F(StrokeToolsTest, ControlledCurveThroughTheShapeOperation) {
    RBAND_REND_LAYER* layer = picture_.viewRbandRendLayer();
    DRAW_OP<CONTROLLED_CUR> op(FALSE, layer);
    EXPECT_FALSE(send(op, EVENT_DOWN, 0, 0));
    EXPECT_FALSE(send(op, EVENT_UP, 0, 0));
    send(op, EVENT_MOTION, 20, 0);
    EXPECT_FALSE(send(op, EVENT_DOWN, 20, 0));
    EXPECT_FALSE(send(op, EVENT_UP, 20, 0));
    // The modifiers come with the motion only; the press that follows carries none. The segment
    // from vertex 1 at (20, 0) to (40, 20) is still flagged straight, so the state left by the
    // motion decides.
    send(op, EVENT_MOTION, 30, 10, MODIFIER_WITH_ALT, MODIFIER_SHIFT);
    EXPECT_FALSE(send(op, EVENT_DOWN, 40, 20));
    EXPECT_FALSE(send(op, EVENT_UP, 40, 20));
    send(op, EVENT_MOTION, 45, 30);
    // Completes the curve without adding its own position: (45, 30) is missing from the vertices
    // expected below.
    EXPECT_TRUE(send(op, EVENT_MULTI_CLICK, 45, 30));
    ASSERT_NO_FAILURE();
    ASSERT_NE(op.finished, nullptr);
    EXPECT_EQ(verticesOf(*op.finished), (Pairs{{0, 0}, {20, 0}, {40, 20}}));
    EXPECT_TRUE(op.finished->_viewStrlineFlag(1)) << "straight into the Shift+Alt click";
    EXPECT_FALSE(op.finished->_viewStrlineFlag(0));
    EXPECT_FALSE(layer->isOutlineDrawn(op.finished.get())) << "an open curve is taken away at the end";
    EXPECT_NO_FAILURE();
}

}  // namespace
