// The border fill's band: painted in the fill colour along the outline of
// the op's shape (the defaults: 3 pixels just outside it), kept between
// paints, released on request and built again with the same pixels.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/picture/picture.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"

namespace {

class BorderFillBandTest : public ObjectRoundTripTest {
protected:
    static constexpr std::int32_t BW = 60, BH = 50;

    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        before_ = randomBytes(static_cast<std::size_t>(BW) * BH * 4, 21);
        for (std::size_t i = 0; i < before_.size(); i += 4) before_[i] = 255;
        display_ = storeOf(BW, BH, RGBA8, before_);
        picture_ = std::make_unique<PICTURE>(BW, BH);
        picture_->setDisplayStore(display_.get());
        shape_.reset(RECTANGLE::create(LONG_POINT(15, 12), LONG_POINT(40, 32)));
        red_.setRGB(1.0f, 0.0f, 0.0f);
        op_.setSource(&red_);
        op_.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, shape_.get());
        op_.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill_);
    }
    void TearDown() override {
        op_.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, nullptr);
        op_.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
        op_.setSource(nullptr);
        owned_op_.reset();
        picture_.reset();
        display_.reset();
        ObjectRoundTripTest::TearDown();
    }
    // The op painted over the first pixels again; what the display holds.
    std::vector<std::uint8_t> paintFresh() {
        display_->putPixelBuffer(RGBA8, BBOX(0, 0, BW - 1, BH - 1), reinterpret_cast<char*>(before_.data()), FALSE);
        op_.replayOn(picture_.get());
        EXPECT_NO_FAILURE();
        std::vector<std::uint8_t> got(before_.size());
        display_->copyToPixelBuffer(RGBA8, BBOX(0, 0, BW - 1, BH - 1), reinterpret_cast<char*>(got.data()), TRUE);
        return got;
    }
    bool isRed(const std::vector<std::uint8_t>& pixels, int x, int y) {
        const std::uint8_t* p = &pixels[static_cast<std::size_t>(y * BW + x) * 4];
        return p[0] == 255 && p[1] == 255 && p[2] == 0 && p[3] == 0;
    }
    bool untouched(const std::vector<std::uint8_t>& pixels, int x, int y) {
        const std::size_t at = static_cast<std::size_t>(y * BW + x) * 4;
        return std::equal(&pixels[at], &pixels[at] + 4, &before_[at]);
    }

    std::vector<std::uint8_t> before_;
    StorePtr display_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<RECTANGLE> shape_;
    RGB_COLOR red_;
    FILL_INTERP fill_;
    std::unique_ptr<BORDER_FILL_OP> owned_op_ = std::make_unique<BORDER_FILL_OP>();
    BORDER_FILL_OP& op_ = *owned_op_;
};

TEST_F(BorderFillBandTest, TheDefaultBandLiesJustOutsideTheOutline) {
    const std::vector<std::uint8_t> got = paintFresh();
    EXPECT_GT(op_.viewBandCount(), 0) << "the band stays cached";
    // Well inside, well outside: as before; one and two pixels outside each
    // edge: the fill colour.
    for (const auto& [x, y] : {std::pair{27, 22}, std::pair{20, 17}, std::pair{5, 5}, std::pair{50, 40}})
        EXPECT_TRUE(untouched(got, x, y)) << x << ", " << y;
    for (const auto& [x, y] : {std::pair{42, 22}, std::pair{13, 22}, std::pair{27, 10}, std::pair{27, 34}})
        EXPECT_TRUE(isRed(got, x, y)) << x << ", " << y;
    // The outline moved in place: the band follows it.
    shape_->moveBy(6, 0);
    const std::vector<std::uint8_t> moved = paintFresh();
    EXPECT_TRUE(isRed(moved, 48, 22));
    EXPECT_TRUE(untouched(moved, 13, 22));
}

TEST_F(BorderFillBandTest, AReleasedCacheIsBuiltAgainWithTheSamePixels) {
    const std::vector<std::uint8_t> first = paintFresh();
    ASSERT_GT(op_.viewBandCount(), 0);
    op_.releaseCache();
    EXPECT_EQ(op_.viewBandCount(), 0);
    const std::vector<std::uint8_t> again = paintFresh();
    EXPECT_GT(op_.viewBandCount(), 0);
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(again.data(), BW, BH, 4), GOLDEN_VIEW::of(first.data(), BW, BH, 4), 0,
                            "border_fill_again"));
    // Edges that stay where they were (offset 1, inner 1, outer 2) give the
    // same band; an inner edge beyond the outer one paints nothing.
    op_.setBorder(1.0f, 2.0f, 1.0f, 0, 0);
    const std::vector<std::uint8_t> same_edges = paintFresh();
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(same_edges.data(), BW, BH, 4), GOLDEN_VIEW::of(first.data(), BW, BH, 4),
                            0, "border_fill_same_edges"));
    op_.setBorder(5.0f, -6.0f, 0.0f, 0, 0);
    EXPECT_EQ(paintFresh(), before_);
}

}  // namespace
