// The column fill over a rectangle lens of a flat grey picture: a new op
// and its body and side colour through a file, the walls swept along the
// column angle and shaded by the light (full side colour where a wall
// faces the light, black where it faces away), the passes that do not run,
// the angles brought into 0..359, and walls rebuilt on any change of the
// column angle or the distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/shapes/shape_list.h"
#include "engine/paint/column_fill_op.h"
#include "engine/pixels/color/color.h"
#include "support/lens_fill_test.h"
#include "support/stored_bytes.h"

namespace {

class ColumnFillOpTest : public LensFillTest {
protected:
    void SetUp() override {
        LensFillTest::SetUp();
        red_.setRGB(1.0f, 0.0f, 0.0f);
        white_.setRGB(1.0f, 1.0f, 1.0f);
        op_ = std::make_unique<COLUMN_FILL_OP>();
        op_->setSource(&red_);
        op_->setSideColor(&white_);
    }
    void TearDown() override {
        op_->setSource(nullptr);
        op_.reset();
        LensFillTest::TearDown();
    }
    // The pixels of the middle row right of the lens that changed.
    std::vector<int> changedRight(const Bytes& got) const {
        std::vector<int> xs;
        for (int x = FR; x < FW; ++x)
            if (red(got, x, FMY) != 100) xs.push_back(x);
        return xs;
    }
    RGB_COLOR red_, white_;
    std::unique_ptr<COLUMN_FILL_OP> op_;
};

TEST_F(ColumnFillOpTest, ANewOpAndItsStoredFormWithTheSideColour) {
    auto* op = new COLUMN_FILL_OP;
    EXPECT_EQ(op->viewKind(), 109);
    EXPECT_EQ(op->viewColumnAngle(), 135.0f);
    EXPECT_EQ(op->viewLightAngle(), 135.0f);
    EXPECT_EQ(op->viewDistance(), 5.0f);
    float side = 0.0f;
    op->viewSideOpacity(&side);
    EXPECT_EQ(side, 1.0f);
    EXPECT_EQ(op->viewSideColor(), nullptr);
    EXPECT_EQ(op->viewFillStyle(), 2);
    const Bytes fresh = storedBody(op);
    ASSERT_EQ(fresh.size(), 220u);
    EXPECT_EQ(Bytes(fresh.begin() + 200, fresh.end()),
              StoredBytes(20).f32(0, 135.0f).f32(4, 135.0f).f32(8, 5.0f).byte(14, 2).f32(16, 1.0f).bytes());
    op->setLinksOwned(TRUE);
    RGB_COLOR side_colour;
    side_colour.setRGB(0.25f, 0.5f, 0.75f);
    op->setSideColor(&side_colour);
    op->setSideOpacity(0.5f);
    const Bytes written = storedBody(op);
    const Bytes colour_body = storedBody(op->viewSideColor());
    const std::vector<std::int32_t> ids = writeObjects("column.q418", {op});
    auto* read = readBack<COLUMN_FILL_OP>(ids[0]);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->viewClassId(), 327);
    EXPECT_EQ(read->viewLinkSlotCount(), 8);
    EXPECT_EQ(storedBody(read), written);
    ASSERT_NE(read->viewSideColor(), nullptr);
    EXPECT_EQ(storedBody(read->viewSideColor()), colour_body);
}

// Column angle 0 sweeps the outline 5 pixels to the right (by -distance
// along (cos 180, -sin 180)): the wall right of the lens, whose vector the
// facet maker gives along its edge, (0, 1) or (0, -1). A light whose (sin
// L, cos L) is that vector gives the full side colour, the opposite light
// black: lights 0 and 180 give white and black, one way round.
TEST_F(ColumnFillOpTest, WallsAreSweptAndShadedByTheLight) {
    op_->setAngles(0, 0, 5);
    Bytes got = performFresh(*op_);
    EXPECT_EQ(changedRight(got), (std::vector<int>{40, 41, 42, 43, 44}));
    const int at_0 = red(got, FR + 2, FMY);
    EXPECT_EQ(at(got, FR + 2, FMY)[2], at_0) << "grey: the side colour scaled";
    EXPECT_EQ(red(got, FMX, FMY), 255);
    EXPECT_EQ(at(got, FMX, FMY)[2], 0) << "the top red";
    EXPECT_EQ(red(got, FL - 2, FMY), 100) << "nothing swept to the left";
    op_->setAngles(180, 0, 5);
    got = performFresh(*op_);
    EXPECT_EQ(changedRight(got), (std::vector<int>{40, 41, 42, 43, 44}));
    const int at_180 = red(got, FR + 2, FMY);
    EXPECT_EQ(std::min(at_0, at_180), 0);
    EXPECT_EQ(std::max(at_0, at_180), 255);
    // Light 90 is at right angles to the wall: u = 0, black.
    op_->setAngles(90, 0, 5);
    got = performFresh(*op_);
    EXPECT_EQ(red(got, FR + 2, FMY), 0);
    ASSERT_NE(op_->viewAllWalls(), nullptr);
    EXPECT_GT(op_->viewAllWalls()->viewCount(), 0);
}

TEST_F(ColumnFillOpTest, PassesThatDoNotRun) {
    op_->setAngles(90, 0, 0);
    Bytes got = performFresh(*op_);
    EXPECT_TRUE(changedRight(got).empty()) << "distance 0: no walls";
    EXPECT_EQ(red(got, FMX, FMY), 255);
    op_->setAngles(90, 0, 5);
    op_->setSideOpacity(0.0f);
    got = performFresh(*op_);
    EXPECT_TRUE(changedRight(got).empty()) << "side opacity 0: no walls";
    EXPECT_EQ(at(got, FMX, FMY)[2], 0);
    op_->setSideOpacity(1.0f);
    op_->setOpacity(0.0f);
    got = performFresh(*op_);
    EXPECT_EQ(changedRight(got), (std::vector<int>{40, 41, 42, 43, 44}));
    EXPECT_EQ(red(got, FMX, FMY), 100) << "top opacity 0: only the walls";
}

TEST_F(ColumnFillOpTest, AnglesAreMadeWholeAndAnyChangeRebuildsTheWalls) {
    op_->setAngles(-90, 400, 3);
    int light = 0, column = 0, distance = 0;
    op_->viewAngles(&light, &column, &distance);
    EXPECT_EQ(light, 270);
    EXPECT_EQ(column, 40);
    EXPECT_EQ(distance, 3);
    EXPECT_EQ(op_->viewLightAngle(), 270.0f);
    EXPECT_EQ(op_->viewColumnAngle(), 40.0f);
    // Column and distance up by 5, light down by 5: both sums stay, the
    // walls are built again all the same.
    op_->setAngles(90, 0, 2);
    const Bytes first = performFresh(*op_);
    EXPECT_EQ(changedRight(first), (std::vector<int>{40, 41}));
    op_->setAngles(85, 5, 7);
    const Bytes second = performFresh(*op_);
    EXPECT_NE(changedRight(second), changedRight(first));
    EXPECT_GE(changedRight(second).size(), 6u);
}

}  // namespace
