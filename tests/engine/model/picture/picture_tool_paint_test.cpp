// The tool-paint protocol: what beginToolPaint prepares for each case, what
// paintPrepared then paints, and the frame rectangle a fill leaves as saved.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "support/test_interp.h"
#include "engine//geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/rend_params.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/source_raster.h"
#include "support/picture_pixels.h"
#include "support/region_test.h"
#include "support/session_service_fakes.h"

namespace {

constexpr std::int32_t TOOL_W = 160, TOOL_H = 120;
const BBOX TOOL_WHOLE(0, 0, TOOL_W - 1, TOOL_H - 1);

class BORDER_STUB : public TEST_INTERP {
public:
    BORDER_STUB() { interpKind = GEOM_INTERP_KIND_BORDER; }
    void setRegionLayer(REGION_LAYER* layer) override { given = layer; }
    REGION_LAYER* given = nullptr;
};

class PictureToolPaintTest : public RegionTest {
protected:
    void SetUp() override {
        RegionTest::SetUp();
        session_->setProgressService(&progress_);
        before_ = opaquePixels(static_cast<std::size_t>(TOOL_W) * TOOL_H, 5);
        target_.reset(FAST_RASTER::make("test"));
        target_->createWithColor(TOOL_W, TOOL_H, RGBA8, 72.0f, nullptr, 64, 64, 1, 0);
        target_->putPixelBuffer(RGBA8, TOOL_WHOLE, reinterpret_cast<char*>(before_.data()), FALSE);
        picture_ = std::make_unique<PICTURE>(TOOL_W, TOOL_H);
        picture_->setDisplayStore(target_.get());
        colour_.setRGB(1.0f, 0.5f, 0.0f);
        source_ = storeOf(TOOL_W, TOOL_H, RGBA8, randomBytes(static_cast<std::size_t>(TOOL_W) * TOOL_H * 4, 9));
        raster_.setPixStore(source_.get());
        raster_.tileKind = 2;  // the store's current pixels
    }
    void TearDown() override {
        raster_.setPixStore(nullptr);
        picture_->setDisplayStore(nullptr);
        picture_.reset();
        target_.reset();
        source_.reset();
        RegionTest::TearDown();
    }
    std::vector<std::uint8_t> shown() {
        std::vector<std::uint8_t> out(before_.size());
        target_->copyToPixelBuffer(RGBA8, TOOL_WHOLE, reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }

    FakeProgressService progress_;
    std::vector<std::uint8_t> before_;
    StorePtr target_, source_;
    std::unique_ptr<PICTURE> picture_;
    RGB_COLOR colour_;
    SOURCE_RASTER raster_;
};

// What begin prepares and what a paint then does: suspended prepares
// nothing (kind 0 paints nothing); a border interpreter without regions is
// not prepared; a plain colour fill takes the fast fill (kind 2) and paints
// its whole box; pixels through a shape are plain painting (kind 1); a
// shape outside the replay box paints nothing and reports no tile.
TEST_F(PictureToolPaintTest, BeginPreparesByKindAndPaintPaintsByIt) {
    std::unique_ptr<RECTANGLE> box(RECTANGLE::create(LONG_POINT(20, 10), LONG_POINT(90, 70)));
    FILL_INTERP fill;
    BORDER_STUB border;
    struct CASE {
        const char* name;
        GEOM_INTERP* interp;
        GEOM_COMP* shape;
        SOURCE* source;
        bool suspended;
        BBOX replay;
        std::uint8_t prepared;
        bool paints;
    };
    const CASE cases[] = {
        {"suspended", &fill, box.get(), &colour_, true, TOOL_WHOLE, 0, false},
        {"border without regions", &border, nullptr, &colour_, false, TOOL_WHOLE, 0, false},
        {"plain colour fill", &fill, nullptr, &colour_, false, TOOL_WHOLE, 2, true},
        {"pixels through a shape", &fill, box.get(), &raster_, false, TOOL_WHOLE, 1, true},
        {"outside the replay box", &fill, box.get(), &raster_, false, BBOX(100, 100, 150, 110), 1, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        target_->putPixelBuffer(RGBA8, TOOL_WHOLE, reinterpret_cast<char*>(before_.data()), FALSE);
        picture_->setReplayBBox(c.replay);
        picture_->setUpdatesSuspended(c.suspended ? TRUE : FALSE);
        Rend_Params p;
        p.interp = c.interp;
        p.shape = c.shape;
        p.source = c.source;
        picture_->beginToolPaint(p);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(p.prepared, c.prepared);
        progress_.log.clear();
        picture_->paintPrepared(p);
        ASSERT_NO_FAILURE();
        const std::vector<std::uint8_t> got = shown();
        if (!c.paints) {
            EXPECT_EQ(got, before_);
            EXPECT_TRUE(progress_.log.empty());
        } else {
            EXPECT_NE(got, before_);
        }
        if (c.prepared == 2) {
            // The whole picture in the colour: the fill's box is the frame's,
            // its last column and row included.
            std::uint8_t* value = nullptr;
            colour_.viewValue(RGBA8, &value);
            const std::size_t last = (static_cast<std::size_t>(TOOL_W) * TOOL_H - 1) * 4;
            EXPECT_EQ(std::vector<std::uint8_t>(got.begin() + last, got.begin() + last + 4),
                      std::vector<std::uint8_t>(value, value + 4));
            EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.begin() + 4), std::vector<std::uint8_t>(value, value + 4));
        }
        picture_->endToolPaint(p);
        ASSERT_NO_FAILURE();
        picture_->setUpdatesSuspended(FALSE);
        picture_->setReplayBBox(TOOL_WHOLE);
    }
}

// A fill of the whole picture widens a copy of the frame rectangle: the
// root's frame shape keeps its corners.
TEST_F(PictureToolPaintTest, AFillLeavesTheFrameShapeAsSaved) {
    GEOM_COMP* frame = nullptr;
    picture_->viewPictureShape(&frame);
    ASSERT_NE(frame, nullptr);
    BBOX before_box;
    frame->viewBBox(before_box);
    FILL_INTERP fill;
    Rend_Params p;
    p.interp = &fill;
    p.source = &raster_;
    picture_->beginToolPaint(p);
    picture_->paintPrepared(p);
    picture_->endToolPaint(p);
    ASSERT_NO_FAILURE();
    GEOM_COMP* after = nullptr;
    picture_->viewPictureShape(&after);
    EXPECT_EQ(after, frame);
    BBOX after_box;
    frame->viewBBox(after_box);
    EXPECT_EQ(after_box, before_box);
    // The whole picture was painted, the last pixel included.
    const std::vector<std::uint8_t> got = shown();
    const std::size_t last = (static_cast<std::size_t>(TOOL_W) * TOOL_H - 1) * 4;
    const std::vector<std::uint8_t> source = pixelsOf(source_.get(), RGBA8, TOOL_WHOLE);
    EXPECT_NE(std::vector<std::uint8_t>(got.begin() + last, got.begin() + last + 4),
              std::vector<std::uint8_t>(before_.begin() + last, before_.begin() + last + 4));
}

}  // namespace
