// The composite's glyph range on a real rubber-band layer of a picture: the
// highlight composite registered as a selection shape and drawn, rebuilt by
// a transform, taken away when the range ends.
#include <memory>

#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/model/picture/picture.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/session.h"
#include "support/engine_test.h"

namespace {

// Two tests put a row of squares on a picture's rubber-band layer, set an index range on it and
// ask the layer whether the highlight is registered and drawn. The fixture gives each test its own
// session, created after a reset of the geometry state. Each test makes a local picture current
// before it uses the layer.
class CompositeLayerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        geometryState().reset();
        session_ = std::make_unique<SESSION>();
    }
    // Undoes the setup in reverse: the session is destroyed before the geometry state is reset.
    void TearDown() override {
        session_.reset();
        geometryState().reset();
        EngineTest::TearDown();
    }
    std::unique_ptr<SESSION> session_;
};

// Square i spans x from 20i to 20i + 10 and y from 0 to 10, so six squares end at x = 110 with
// gaps of 10. The caller owns the result.
POLY_GC* rowOfSquares(int n) {
    POLY_GC* composite = POLY_GC::create("test");
    for (int i = 0; i < n; ++i) {
        const float left = 20.0f * static_cast<float>(i);
        const FLOAT_POINT corners[4] = {FLOAT_POINT(left, 0), FLOAT_POINT(left + 10, 0), FLOAT_POINT(left + 10, 10),
                                        FLOAT_POINT(left, 10)};
        GEOM_COMP* square = POLYSTR::create(TRUE, corners, 4);
        composite->addShape(&square);
    }
    return composite;
}

}  // namespace

TEST_F(CompositeLayerTest, HighlightIsASelectionShapeWhileARangeIsSet) {
    PICTURE picture(640, 480);
    session_->setCurrentPicture(&picture);
    RBAND_REND_LAYER* layer = picture.viewRbandRendLayer();
    std::unique_ptr<POLY_GC> composite(rowOfSquares(6));
    layer->addShape(composite.get(), RBAND_KIND_SELECTION, 0);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(layer->isOutlineDrawn(composite.get()));

    composite->setGCIdx(2, 4);
    ASSERT_NO_FAILURE();
    POLY_GC* highlight = composite->viewHighlight();
    ASSERT_NE(highlight, nullptr);
    EXPECT_TRUE(layer->isRegistered(highlight, RBAND_KIND_SELECTION));
    EXPECT_TRUE(layer->isOutlineDrawn(highlight));
    EXPECT_TRUE(composite->isDashedOutline());
    EXPECT_TRUE(layer->isOutlineDrawn(composite.get()));

    composite->moveBy(FLOAT_POINT(0, 30));
    ASSERT_NO_FAILURE();
    // Fetched again because the move may replace the highlight, leaving the earlier pointer stale.
    POLY_GC* rebuilt = composite->viewHighlight();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_TRUE(layer->isRegistered(rebuilt, RBAND_KIND_SELECTION));
    EXPECT_TRUE(layer->isOutlineDrawn(rebuilt));

    composite->setGCIdx(-1, -1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(composite->viewHighlight(), nullptr);
    EXPECT_FALSE(composite->isDashedOutline());
    EXPECT_TRUE(layer->isOutlineDrawn(composite.get()));
    layer->removeShape(composite.get(), RBAND_KIND_SELECTION);
    // The count covers the whole layer, so a leftover from before the move would show here too.
    EXPECT_EQ(layer->viewDrawnCount(), 0) << "nothing of the highlight is left on the canvas";
    // The picture is a local and dies before the session does, so the session must let go of it
    // first.
    session_->setCurrentPicture(nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(CompositeLayerTest, TakingTheCompositeOffItsLayerTakesTheHighlightOff) {
    PICTURE picture(640, 480);
    session_->setCurrentPicture(&picture);
    RBAND_REND_LAYER* layer = picture.viewRbandRendLayer();
    std::unique_ptr<POLY_GC> composite(rowOfSquares(3));
    layer->addShape(composite.get(), RBAND_KIND_SELECTION, 0);
    // Equal ends still make a range: one square gets a highlight.
    composite->setGCIdx(1, 1);
    ASSERT_NE(composite->viewHighlight(), nullptr);
    // The range is still set here, so the removal alone must take the highlight off.
    layer->removeShape(composite.get(), RBAND_KIND_SELECTION);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(layer->viewDrawnCount(), 0);
    EXPECT_FALSE(layer->isRegistered(composite->viewHighlight(), RBAND_KIND_SELECTION));
    // Destroyed early, while the picture is still current, so that the last check covers it.
    composite.reset();
    session_->setCurrentPicture(nullptr);
    EXPECT_NO_FAILURE();
}
