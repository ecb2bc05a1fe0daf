// The bevel fill over a rectangle lens of a flat grey picture: a new op
// and its body through a file (a stored style 0 read as 2 without colour),
// the strips and which of their directions are negated, the shading of the
// lit and the shaded sides by the light angle, the passes that do not run,
// Fill Inside, the light angle brought into 0..359 and the widths stored
// whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/d2_vector.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/paint/bevel_fill_op.h"
#include "engine/pixels/color/color.h"
#include "support/lens_fill_test.h"
#include "support/stored_bytes.h"

namespace {

class BevelFillOpTest : public LensFillTest {
protected:
    void SetUp() override {
        LensFillTest::SetUp();
        red_.setRGB(1.0f, 0.0f, 0.0f);
        op_ = std::make_unique<BEVEL_FILL_OP>();
        op_->setSource(&red_);
    }
    void TearDown() override {
        op_->setSource(nullptr);
        op_.reset();
        LensFillTest::TearDown();
    }
    RGB_COLOR red_;
    std::unique_ptr<BEVEL_FILL_OP> op_;
};

TEST_F(BevelFillOpTest, ANewOpAndItsStoredForm) {
    auto* op = new BEVEL_FILL_OP;
    EXPECT_EQ(op->viewKind(), 108);
    EXPECT_EQ(op->viewStyle(), 2);
    EXPECT_EQ(op->viewLightAngle(), 135);
    EXPECT_EQ(op->viewShadowDarkness(), 50);
    EXPECT_EQ(op->viewHighlightBrightness(), 50);
    EXPECT_EQ(op->viewBevelOpacity(), 100);
    EXPECT_EQ(op->viewFillStyle(), 1);
    float opacity = -1.0f;
    op->viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.0f) << "no colour pass until a colour opacity is set";
    const Bytes fresh = storedBody(op);
    ASSERT_EQ(fresh.size(), 228u);
    EXPECT_EQ(Bytes(fresh.begin() + 200, fresh.end()),
              StoredBytes(28).f32(4, 3.0f).byte(14, 1).i16(16, 2).i16(18, 135).i16(20, 50).i16(22, 50).i16(24, 100).bytes());
    auto* old = new BEVEL_FILL_OP;
    old->setBevelParameters(1.0f, 2.0f, 0.5f, 4, 1, 0, -30, 20, 70, 60);
    old->setOpacity(0.5f);
    const std::vector<std::int32_t> ids = writeObjects("bevel.q418", {op, old});
    auto* read = readBack<BEVEL_FILL_OP>(ids[0]);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->viewClassId(), 326);
    EXPECT_EQ(storedBody(read), fresh);
    PERS_OBJECT* object = nullptr;
    reopened_->viewObject(ids[1], &object);
    auto* read_old = dynamic_cast<BEVEL_FILL_OP*>(object);
    ASSERT_NE(read_old, nullptr);
    EXPECT_EQ(read_old->viewStyle(), 2) << "a stored style 0 reads as 2";
    read_old->viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.0f);
    EXPECT_EQ(read_old->viewLightAngle(), -30);
    EXPECT_EQ(read_old->viewShadowDarkness(), 20);
    EXPECT_EQ(read_old->viewHighlightBrightness(), 70);
    EXPECT_EQ(read_old->viewBevelOpacity(), 60);
    EXPECT_EQ(read_old->viewSoftEdge(), 4);
}

// The strips, lit from the right (light 0): outside the centre line the
// directions stay (they point away from the lens: the right side lit, the
// left shaded), inside it they are negated (the right side's inner strips
// shaded, the left's lit); with outer width 0 all are negated.
TEST_F(BevelFillOpTest, StripsInsideTheCentreLineAreNegated) {
    op_->setLightAngle(0);
    const Bytes lit_shaded = performFresh(*op_);
    const int lit = red(lit_shaded, FR + 1, FMY), shaded = red(lit_shaded, FL - 2, FMY);
    ASSERT_GT(lit, 200);
    ASSERT_LT(shaded, 10);
    struct CASE {
        float inner, outer;
        std::vector<int> lit_x, shaded_x;  // along the middle row
    };
    for (const CASE& c : {CASE{0, 3, {FR, FR + 1, FR + 2}, {FL - 3, FL - 2, FL - 1}},
                          CASE{3, 0, {FL, FL + 1, FL + 2}, {FR - 3, FR - 2, FR - 1}},
                          CASE{2, 2, {FR, FR + 1, FL, FL + 1}, {FR - 2, FR - 1, FL - 2, FL - 1}}}) {
        SCOPED_TRACE(std::to_string(c.inner) + " " + std::to_string(c.outer));
        op_->setParameters(c.inner, c.outer, 0.0f, 0, 1);
        const Bytes got = performFresh(*op_);
        std::vector<int> lit_got, shaded_got;
        for (int x = 0; x < FW; ++x) {
            if (red(got, x, FMY) == lit) lit_got.push_back(x);
            if (red(got, x, FMY) == shaded) shaded_got.push_back(x);
        }
        std::vector<int> lit_want = c.lit_x, shaded_want = c.shaded_x;
        std::sort(lit_want.begin(), lit_want.end());
        std::sort(shaded_want.begin(), shaded_want.end());
        EXPECT_EQ(lit_got, lit_want);
        EXPECT_EQ(shaded_got, shaded_want);
        ASSERT_NE(op_->viewFacets(0), nullptr) << "the facets stay with the band";
        ASSERT_NE(op_->viewOutline(0), nullptr);
        EXPECT_EQ(op_->viewOutline(0)->viewCount(), 1);
    }
}

// Light 0 lights the facets of vector (1, 0) fully (the right side: grey
// 0.5 added) and shades (-1, 0) fully (the left side: 0.5 taken away); the
// top and bottom (at right angles) stay. Light 90 lights (0, -1), the top.
TEST_F(BevelFillOpTest, TheLightAngleLightsOneSideAndShadesTheOther) {
    op_->setLightAngle(0);
    Bytes got = performFresh(*op_);
    const int lit = red(got, FR + 1, FMY), shaded = red(got, FL - 2, FMY);
    EXPECT_GT(lit, 200) << "100 with a half grey added";
    EXPECT_LT(shaded, 10) << "100 less a half grey";
    EXPECT_EQ(red(got, FMX, FT - 2), 100);
    EXPECT_EQ(red(got, FMX, FB + 1), 100);
    EXPECT_EQ(red(got, FMX, FMY), 100) << "the inside is not touched";
    EXPECT_EQ(red(got, 2, 2), 100);
    op_->setLightAngle(90);
    got = performFresh(*op_);
    EXPECT_EQ(red(got, FMX, FT - 2), lit);
    EXPECT_EQ(red(got, FMX, FB + 1), shaded);
    EXPECT_EQ(red(got, FR + 1, FMY), 100);
}

TEST_F(BevelFillOpTest, PassesThatDoNotRunAndFillInside) {
    op_->setLightAngle(0);
    // No shading at all: shadow and highlight 0, or bevel opacity 0.
    op_->setBevelParameters(0, 3, 0, 0, 1, 2, 0, 0, 0, 100);
    EXPECT_EQ(performFresh(*op_), before_);
    op_->setBevelParameters(0, 3, 0, 0, 1, 2, 0, 50, 50, 0);
    EXPECT_EQ(performFresh(*op_), before_);
    // Colour opacity 1 and style 2: the band red, then shaded (the
    // perpendicular top stays red).
    op_->setBevelParameters(0, 3, 0, 0, 1, 2, 0, 50, 50, 100);
    op_->setOpacity(1.0f);
    Bytes got = performFresh(*op_);
    EXPECT_EQ(red(got, FMX, FT - 2), 255);
    EXPECT_EQ(at(got, FMX, FT - 2)[2], 0);
    EXPECT_EQ(red(got, FMX, FMY), 100);
    // Style 3: the whole inside of the outer edge filled, then shaded.
    op_->setBevelParameters(0, 3, 0, 0, 1, 3, 0, 50, 50, 100);
    got = performFresh(*op_);
    EXPECT_EQ(red(got, FMX, FMY), 255);
    EXPECT_EQ(at(got, FMX, FMY)[2], 0);
    EXPECT_EQ(at(got, FMX, FT - 2)[2], 0);
}

TEST_F(BevelFillOpTest, TheLightAngleAndTheWidthsAreMadeWhole) {
    for (const auto& [given, stored] : {std::pair{-90, 270}, std::pair{725, 5}, std::pair{360, 0}, std::pair{-1, 359}}) {
        op_->setLightAngle(given);
        EXPECT_EQ(op_->viewLightAngle(), stored) << given;
    }
    op_->setParameters(2.7f, 1.2f, 0.0f, 0, 1);
    performFresh(*op_);
    EXPECT_EQ(op_->viewInnerWidth(), 2.0f);
    EXPECT_EQ(op_->viewOuterWidth(), 1.0f);
}

}  // namespace
