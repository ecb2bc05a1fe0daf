#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/geometry/base/point_array.h"
#include "engine/geometry/shapes/cross_hair.h"
#include "engine/model/session/brush_sources.h"
#include "engine/model/session/session.h"
#include "support/cross_hair_points.h"
#include "support/engine_test.h"

namespace {

using XY = CrossHairXY;

class SessionCrossHairTest : public EngineTest {};

// Each session makes its own 20 x 20 cross hair, a constrained shape in its
// stored layout (class 13, body 72, links 16), and the clone tools mark
// their source with it; the next session starts from a fresh one.
TEST_F(SessionCrossHairTest, TheSessionMakesItsCrossHair) {
    for (int run = 0; run < 2; ++run) {
        SESSION session;
        CROSS_HAIR* mark = session.viewCrossHair();
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(viewCloneCrossHair(), mark);
        EXPECT_EQ(mark->viewClassId(), 13);
        EXPECT_EQ(mark->viewBodyLength(), 72 - 4);
        EXPECT_EQ(mark->viewLinkSlotCount(), 16 / 4 - 1);
        EXPECT_EQ(crossHairPoints(*mark), (std::vector<XY>{XY(9, 0), XY(9, 19), XY(19, 9), XY(0, 9)})) << run;
        EXPECT_EQ(mark->viewMoveCount(), 0) << "no move of an earlier session";
        mark->moveCenterTo(LONG_POINT(100, 50));
        EXPECT_EQ(crossHairPoints(*mark), (std::vector<XY>{XY(100, 41), XY(100, 60), XY(110, 50), XY(91, 50)}));

        // A delivered outline is refused until the shape is set up again.
        std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(16));
        Boolean interconnected = FALSE, complete = FALSE;
        mark->initForLoadRubberBand(1.0f);
        mark->loadRubberBand(points.get(), &interconnected, &complete);
        EXPECT_EQ(points->viewPointCount(), 4);
        mark->loadRubberBand(points.get(), &interconnected, &complete);
        EXPECT_EQ(takeCode(), CROSS_HAIR_RUBBER_BAND_NOT_READY);
        EXPECT_EQ(points->viewPointCount(), 0);
    }
    EXPECT_NE(viewCloneCrossHair(), nullptr) << "without a session: the process's own";
}

}  // namespace
