// The lasso tool's operation so far: its kind and queries, the working
// stroke copied from its closed prototype, and the cleaning of the outline
// at the release (clicks and short strokes give nothing and leave nothing on
// the canvas, short strokes are taken as drawn, longer ones through the
// loop set).
#include <memory>
#include <utility>
#include <vector>

#include "engine/geometry/freehand_str.h"
#include "engine/model/bred_op.h"
#include "engine/model/freehand_region_op.h"
#include "engine/model/picture.h"
#include "engine/model/rband_rend_layer.h"
#include "engine/model/selection.h"
#include "engine/model/session.h"
#include "support/engine_test.h"

namespace {

using Pairs = std::vector<std::pair<float, float>>;

class FreehandRegionOpTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        geometryState().reset();
        session_ = std::make_unique<SESSION>();
        session_->setToolManager(&tools_);
        session_->setCurrentPicture(&picture_);
        tools_.selectTool(TOOL_LASSO, &op_);
        bred_.setCanvas(&canvas_);
    }
    void TearDown() override {
        session_->setCurrentPicture(nullptr);
        session_.reset();
        geometryState().reset();
        EngineTest::TearDown();
    }
    // A stroke through the points: press, drags, release; TRUE when the
    // operation reported completion.
    Boolean stroke(const Pairs& path) {
        Boolean completed = FALSE;
        Q418_EVENT e;
        e.position = FLOAT_POINT(path[0].first, path[0].second);
        op_._handleEvent(EVENT_DOWN, e, &bred_, &completed);
        for (std::size_t i = 1; i < path.size(); ++i) {
            e.position = FLOAT_POINT(path[i].first, path[i].second);
            op_._handleEvent(EVENT_DRAG, e, &bred_, &completed);
        }
        op_._handleEvent(EVENT_UP, e, &bred_, &completed);
        return completed;
    }
    static Pairs verticesOf(GEOM_COMP* shape) {
        Pairs out;
        auto* a = dynamic_cast<ANALYTIC_SHAPE*>(shape);
        for (std::int32_t i = 0; a && i < a->viewNumVertices(); ++i) {
            FLOAT_POINT p;
            a->viewVertexAt(i, p);
            out.emplace_back(p.x, p.y);
        }
        return out;
    }

    PICTURE picture_{300, 300};
    BRED bred_{&picture_};
    Q418_CANVAS canvas_;
    TOOL_MANAGER tools_;
    FREESTR_OP op_;
    std::unique_ptr<SESSION> session_;
};

TEST_F(FreehandRegionOpTest, KindQueriesAndPrototype) {
    EXPECT_EQ(op_.viewKind(), 62);
    EXPECT_TRUE(op_.isRegionTool());
    EXPECT_EQ(op_.viewServingOp(), &op_) << "no knot-editing operation yet";
    PAN_OP knots;
    tools_.setKnotOp(&knots);
    EXPECT_EQ(op_.viewServingOp(), &knots);
    ASSERT_NE(op_.viewPrototype(), nullptr);
    EXPECT_EQ(op_.viewPrototype()->viewClassId(), FREEHAND_STR::CLASS_ID);
    EXPECT_TRUE(op_.viewPrototype()->isClosed());
    EXPECT_EQ(op_.viewPrototype()->viewFile(), nullptr);

    op_.noteConstructionEnd();
    EXPECT_EQ(takeCode(), FREESTR_OP_NO_POLYGON);
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandRegionOpTest, ClicksAndTinyStrokesGiveNothing) {
    RBAND_REND_LAYER* layer = picture_.viewRbandRendLayer();
    for (const Pairs& path : {Pairs{{10, 10}}, Pairs{{10, 10}, {20, 10}}}) {
        EXPECT_TRUE(stroke(path));
        ASSERT_NO_FAILURE();
        EXPECT_EQ(op_.viewOutline(), nullptr);
        EXPECT_EQ(op_.viewShape(), nullptr);
        EXPECT_EQ(layer->viewDrawnCount(), 0) << "nothing left on the canvas";
    }
}

TEST_F(FreehandRegionOpTest, ShortStrokesAreTakenAsDrawnLongOnesAsLoops) {
    // Five samples, Shift ignored by the lasso: the outline is a copy of the
    // stroke, closed, with the stroke's anti-aliasing.
    op_.viewPrototype()->setAntiAliased(TRUE);
    const Pairs square = {{10, 10}, {40, 10}, {40, 40}, {10, 40}, {12, 20}};
    EXPECT_TRUE(stroke(square));
    ASSERT_NO_FAILURE();
    GEOM_COMP* outline = op_.viewOutline();
    ASSERT_NE(outline, nullptr);
    EXPECT_NE(dynamic_cast<FREEHAND_STR*>(outline), nullptr);
    EXPECT_EQ(verticesOf(outline), square);
    EXPECT_TRUE(outline->isClosed());
    EXPECT_TRUE(outline->isAntiAliased());
    EXPECT_EQ(op_.viewEpsilon(), 2.0f);
    EXPECT_EQ(picture_.viewRbandRendLayer()->viewDrawnCount(), 0) << "the stroke left the canvas";

    // Ten samples at a zoom of three picture pixels per screen pixel: the
    // loop set's shape, through the same points; the previous outline goes.
    canvas_.setZoomLevel(-2);
    Pairs ring;
    for (int i = 0; i < 10; ++i) ring.emplace_back(i < 5 ? 10.0f + 10.0f * i : 50.0f - 10.0f * (i - 5), i < 5 ? 10.0f : 40.0f);
    EXPECT_TRUE(stroke(ring));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op_.viewEpsilon(), 6.0f);
    outline = op_.viewOutline();
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(dynamic_cast<FREEHAND_STR*>(outline), nullptr) << "made from the loop set";
    EXPECT_EQ(verticesOf(outline), ring);
    EXPECT_TRUE(outline->isAntiAliased());
    EXPECT_NO_FAILURE();
}

}  // namespace
