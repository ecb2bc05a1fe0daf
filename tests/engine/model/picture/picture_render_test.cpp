// PICTURE::render and its passes: the same pixels whatever the tile size of
// the target (against one whole-picture tile), and the edge cases of a
// render: outside the replay box, opacity 1.0 against 0.999, an unknown
// type, suspended updates and the shown regions.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/test_interp.h"
#include "engine//geometry/base/geom_interp.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/rend_params.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/source_raster.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/region_test.h"
#include "support/session_service_fakes.h"

namespace {

// Neither side is a multiple of a tile size used below, and both are under 512. Tiles of 64 give 5
// columns and 4 rows, the last ones partly filled (300 = 4 x 64 + 44, 220 = 3 x 64 + 28), while a
// 512 tile holds the whole picture.
constexpr std::int32_t RENDER_W = 300, RENDER_H = 220;
// The arguments run top, left, right, bottom, and the edges are inclusive, hence the minus one.
const BBOX WHOLE(0, 0, RENDER_W - 1, RENDER_H - 1);

StorePtr storeWithTiles(std::int32_t tile, const std::vector<std::uint8_t>& pixels) {
    StorePtr store(FAST_RASTER::make("test"));
    store->createWithColor(RENDER_W, RENDER_H, RGBA8, 72.0f, nullptr, tile, tile, 1, 0);
    store->putPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(const_cast<std::uint8_t*>(pixels.data())), FALSE);
    return store;
}

// The copy is laid out row after row whatever the store's tile size, so results from different
// tilings compare byte for byte. Pixel (x, y) starts at (y * 300 + x) * 4.
std::vector<std::uint8_t> bytesOf(PIX_STORE* store) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(RENDER_W) * RENDER_H * 4);
    store->copyToPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(out.data()), TRUE);
    return out;
}

// The first three entries all call PICTURE::render and differ in the interpreter, shape and source
// that painted() passes. ToolPaint goes through the begin, paint and end calls instead.
enum class Entry { Render, InOrder, FillFast, ToolPaint };
const char* nameOf(Entry e) {
    switch (e) {
    case Entry::Render: return "render";
    case Entry::InOrder: return "_renderInOrder";
    case Entry::FillFast: return "_fillFast";
    case Entry::ToolPaint: return "toolPaint";
    }
    return "";
}

// An interpreter laying the rows of a shape's box dab after dab, each row a
// dab of coverage falling off to the right.
class ROW_DABS : public TEST_INTERP {
public:
    ROW_DABS() { onePlopAtATime = TRUE; }
    // Each call lays at most one row and keeps its place in row_, so a shape takes as many calls
    // as it has rows. The call that lays the last row already reports completion: rows 13 to 190
    // with no ROI take 178 calls.
    void interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean) override {
        BBOX box;
        viewOpBBox(box);
        const BBOX& roi = viewROI();
        // An empty ROI means no limit here; intersecting with it would leave nothing to lay.
        if (!roi.isEmpty()) box.intersect(roi, box);
        // Lifts the reset value to the first row on the first call, and skips rows above the ROI.
        if (row_ < box.top) row_ = box.top;
        // Nothing left to lay, or nothing at all: completion is reported before addPixRow could be
        // asked for a row without width.
        if (row_ > box.bottom || box.isEmpty()) {
            *is_complete = TRUE;
            return;
        }
        PIX_ROW* r = nullptr;
        Boolean full = FALSE;
        list->addPixRow(box.left, row_, box.viewWidth(), &r, full);
        std::uint8_t* p = r->viewDataPtr();
        const std::int32_t step = list->viewPixelBytes();
        // Coverage drops by 7 per pixel from 255 and wraps: i = 28 gives 59, i = 29 gives 252. It
        // stays within 56 to 255, so each pixel of the row gets some paint. i counts from the left
        // edge of the clipped box, and step skips the other bytes of a list pixel.
        for (std::int32_t i = 0; i < box.viewWidth(); ++i) p[i * step] = static_cast<std::uint8_t>(255 - (i * 7) % 200);
        ++row_;
        *is_complete = row_ > box.bottom ? TRUE : FALSE;
    }
    // Both this and prepare() rewind the row, so that the next run starts again at the top of its
    // box.
    void endInterpreting() override { row_ = -1000000; }
    void prepare() override { row_ = -1000000; }

private:
    // Far above any box used here, so the first call moves it to box.top.
    std::int32_t row_ = -1000000;
};

class PictureRenderTest : public RegionTest {
protected:
    void SetUp() override {
        RegionTest::SetUp();
        session_->setProgressService(&progress_);
        before_ = opaquePixels(static_cast<std::size_t>(RENDER_W) * RENDER_H, 3);
        // All four bytes are random, alpha included, so the source pixels are not opaque like
        // those of before_.
        source_pixels_ = randomBytes(static_cast<std::size_t>(RENDER_W) * RENDER_H * 4, 11);
        source_ = storeOf(RENDER_W, RENDER_H, RGBA8, source_pixels_);
        raster_.setPixStore(source_.get());
        raster_.tileKind = 2;  // the store's current pixels
        colour_.setRGB(0.2f, 0.6f, 0.9f);
    }
    void TearDown() override {
        // The raster holds a bare pointer to source_, so it lets go before the store is freed.
        raster_.setPixStore(nullptr);
        source_.reset();
        RegionTest::TearDown();
    }

    // The pixels one entry paints onto a picture whose target has tiles of
    // the size.
    std::vector<std::uint8_t> painted(Entry entry, std::int32_t tile, GEOM_COMP* shape, bool regions, float opacity) {
        // Picture, target and interpreters are made anew for each call, so no state carries over
        // from one tile size to the next.
        PICTURE picture(RENDER_W, RENDER_H);
        StorePtr target = storeWithTiles(tile, before_);
        picture.setDisplayStore(target.get());
        OwnedRegion region = rectangleRegion(40, 30, 210, 160);
        if (regions) picture.viewRegionLayer()->addRegion(region.get(), TRUE);
        FILL_INTERP fill;
        ROW_DABS dabs;
        switch (entry) {
        case Entry::Render:
            picture.render(1, &fill, shape, FALSE, 0, &raster_, opacity, 0, 0, 0, 0, nullptr, nullptr, nullptr, FALSE,
                           FALSE, 0);
            break;
        case Entry::InOrder:
            picture.render(1, &dabs, shape, FALSE, 0, &colour_, opacity, 0, 0, 0, 0, nullptr, nullptr, nullptr, FALSE,
                           FALSE, 0);
            break;
        case Entry::FillFast:
            // No shape is passed, so this entry paints alike for the rectangle and the polygon;
            // just the regions limit it.
            picture.render(1, &fill, nullptr, FALSE, 0, &colour_, opacity, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           FALSE, FALSE, 0);
            break;
        case Entry::ToolPaint: {
            // The same parameter block goes through all three calls: beginToolPaint fills in
            // p.prepared, and the block has to live until endToolPaint.
            Rend_Params p;
            p.interp = &fill;
            p.shape = shape;
            p.source = &raster_;
            p.opacity = opacity;
            picture.beginToolPaint(p);
            EXPECT_EQ(p.prepared, 1) << "pixels through a shape: plain painting";
            picture.paintPrepared(p);
            picture.endToolPaint(p);
            break;
        }
        }
        EXPECT_NO_FAILURE();
        std::vector<std::uint8_t> out = bytesOf(target.get());
        // Locals die in reverse order, so region and target go before the picture. Both are
        // detached first, after the pixels have been read, or the picture would be left holding
        // freed objects.
        if (regions) picture.viewRegionLayer()->removeRegion(region.get(), TRUE);
        picture.setDisplayStore(nullptr);
        return out;
    }

    FakeProgressService progress_;
    std::vector<std::uint8_t> before_, source_pixels_;
    StorePtr source_;
    SOURCE_RASTER raster_;
    RGB_COLOR colour_;
};

// Every entry paints the same pixels with tiles of 64, 96, 128 and 256 as
// over one whole-picture tile, for rectangles and polygons, with and without
// regions shown, at opacities 1.0, 0.999 and 0.5.
TEST_F(PictureRenderTest, EveryTileSizePaintsThePixelsOfOneWholePictureTile) {
    std::unique_ptr<RECTANGLE> rectangle(RECTANGLE::create(LONG_POINT(17, 13), LONG_POINT(263, 190)));
    // Fractional corners put the slanted edges between pixels. The polygon spans x 5.3 to 281.6
    // and y 3.7 to 209.8, which reaches into every row and column of 64-pixel tiles.
    const std::vector<FLOAT_POINT> corners = {FLOAT_POINT(5.3f, 3.7f), FLOAT_POINT(281.6f, 29.2f),
                                              FLOAT_POINT(241.1f, 209.8f), FLOAT_POINT(13.5f, 133.1f)};
    std::unique_ptr<POLYSTR> polygon(POLYSTR::create(TRUE, corners.data(), static_cast<std::int32_t>(corners.size())));
    ASSERT_TRUE(rectangle && polygon);
    const Entry entries[] = {Entry::Render, Entry::InOrder, Entry::FillFast, Entry::ToolPaint};
    GEOM_COMP* shapes[] = {rectangle.get(), polygon.get()};
    const float opacities[] = {1.0f, 0.999f, 0.5f};
    for (Entry entry : entries) {
        for (GEOM_COMP* shape : shapes) {
            for (bool regions : {false, true}) {
                for (float opacity : opacities) {
                    // The reference: 512 exceeds both sides, so no tile border crosses the
                    // picture.
                    const std::vector<std::uint8_t> want = painted(entry, 512, shape, regions, opacity);
                    // Without this, an entry that painted nothing would match at every tile size.
                    ASSERT_NE(want, before_) << nameOf(entry);
                    // These sizes cut the picture into 20, 12, 6 and 2 tiles. The comparison has
                    // no tolerance, so a single differing byte at a tile border fails.
                    for (std::int32_t tile : {64, 96, 128, 256}) {
                        SCOPED_TRACE(testing::Message() << nameOf(entry) << (shape == polygon.get() ? " polygon" : " rectangle")
                                                        << (regions ? " regions" : "") << " opacity " << opacity
                                                        << " tile " << tile);
                        EXPECT_TRUE(painted(entry, tile, shape, regions, opacity) == want);
                    }
                }
            }
        }
    }
}

// Opacity 1.0 composites the colour plainly, 0.999 with the opacity code
// 254 (trunc(0.999 x 255)); a box outside the replay box paints nothing and
// reports no tile; type 2 fails with -5504 after taking the target tile and
// writes nothing.
TEST_F(PictureRenderTest, TheEdgeCasesOfOneRender) {
    std::unique_ptr<RECTANGLE> box(RECTANGLE::create(LONG_POINT(10, 10), LONG_POINT(19, 19)));
    const std::vector<std::uint8_t> grey(static_cast<std::size_t>(RENDER_W) * RENDER_H * 4, 100);
    struct CASE {
        const char* name;
        std::int32_t type;
        float opacity;
        BBOX replay;
        bool paints;
        Status_Code code;
    };
    // Rows 200 to 210 and columns 200 to 250, which share no pixel with the shape at 10 to 19.
    const BBOX far(200, 200, 250, 210);
    const CASE cases[] = {
        {"opaque", 1, 1.0f, WHOLE, true, 0},
        {"0.999", 1, 0.999f, WHOLE, true, 0},
        {"outside the replay box", 1, 1.0f, far, false, 0},
        {"type 2", 2, 1.0f, WHOLE, false, -5504},
    };
    std::vector<std::uint8_t> opaque_pixel, coded_pixel;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        PICTURE picture(RENDER_W, RENDER_H);
        StorePtr target = storeWithTiles(64, grey);
        picture.setDisplayStore(target.get());
        picture.setReplayBBox(c.replay);
        picture.setViewChannel(0);
        FILL_INTERP fill;
        // _render takes no shape argument, so the interpreter must be given its shape beforehand.
        fill.setShape(box.get());
        session_->beginProgressDisplay(0, "render");
        // Cleared after the display has begun, so the log holds just what the render itself
        // reports.
        progress_.log.clear();
        picture._render(c.type, &fill, c.opacity, &colour_, 0, 0, 0, 0, nullptr, TRUE, FALSE, FALSE, nullptr, nullptr,
                        FALSE);
        EXPECT_EQ(statusCode(), c.code);
        if (c.code) {
            EXPECT_STREQ(statusMessage(), "Unknown rendering type");
            EXPECT_STREQ(statusLocation(),
                         "PICTURE::_render( int, GEOM_INTERP *, float,  \t\t\t\t   SOURCE *, u_char, u_char, "
                         "u_char,\t\t\t\t   u_int, SOURCE *, Boolean, Boolean, Boolean,\t\t\t\t   ATTENUATOR *, "
                         "EFFECT *, Boolean )");
            clearError();
            // The tile was taken (counted) before the failure.
            EXPECT_FALSE(progress_.log.empty());
        }
        // Copied before the display ends, so that nothing logged by the ending is counted as a
        // tile.
        const std::vector<std::string> reported = progress_.log;
        session_->endProgressDisplay();
        const std::vector<std::uint8_t> got = bytesOf(target.get());
        if (!c.paints) {
            EXPECT_EQ(got, grey);
            if (!c.code) {
                EXPECT_TRUE(reported.empty()) << "no tile reported";
            }
        } else {
            // Pixel (12, 12) lies inside the 10 to 19 square; byte 0, checked below, belongs to
            // the corner pixel outside it and must stay 100.
            const std::uint8_t* inside = &got[static_cast<std::size_t>(12 * RENDER_W + 12) * 4];
            EXPECT_NE(std::vector<std::uint8_t>(inside, inside + 4), std::vector<std::uint8_t>(4, 100));
            EXPECT_EQ(got[0], 100);
            (c.opacity == 1.0f ? opaque_pixel : coded_pixel).assign(inside, inside + 4);
        }
        picture.setDisplayStore(nullptr);
    }
    // The colour at full coverage: opaque, its channels exactly; at 0.999
    // the kernel's blend with code 254 toward the grey.
    std::uint8_t* value = nullptr;
    colour_.viewValue(RGBA8, &value);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(opaque_pixel, std::vector<std::uint8_t>(value, value + 4));
    ASSERT_EQ(coded_pixel.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        // Adding 127 rounds to nearest. A byte of 255 gives (64770 + 100 + 127) / 255 = 254, while
        // 153 stays 153; by this formula bytes up to 227 are unchanged and higher ones drop by
        // one.
        const int want = (value[k] * 254 + 100 * (255 - 254) + 127) / 255;
        EXPECT_NEAR(coded_pixel[k], want, 1) << "byte " << k;
    }
    // The tolerance of 1 above would also accept the opaque pixel, so this check is what tells the
    // two opacities apart.
    EXPECT_NE(opaque_pixel, coded_pixel);
}

// Suspended: the render only grows the root's changed box and the current
// op layer's pending box; no pixel changes.
TEST_F(PictureRenderTest, SuspendedOnlyGrowsTheBoxes) {
    PICTURE picture(RENDER_W, RENDER_H);
    StorePtr target = storeWithTiles(64, before_);
    picture.setDisplayStore(target.get());
    OP_LAYER* layer = nullptr;
    picture.viewCurrentOpLayer(&layer);
    ASSERT_NE(layer, nullptr);
    picture.setUpdatesSuspended(TRUE);
    std::unique_ptr<RECTANGLE> box(RECTANGLE::create(LONG_POINT(30, 20), LONG_POINT(80, 60)));
    FILL_INTERP fill;
    picture.render(1, &fill, box.get(), FALSE, 0, &raster_, 1.0f, 0, 0, 0, 0, nullptr, nullptr, nullptr, FALSE,
                   FALSE, 0);
    ASSERT_NO_FAILURE();
    BBOX changed;
    picture.viewChangedBBox(&changed);
    BBOX shape_box;
    // The box is read back from the interpreter, which got its shape through render and not from
    // this test.
    fill.viewOpBBox(shape_box);
    EXPECT_EQ(changed, shape_box);
    EXPECT_EQ(layer->viewChangedBBox(), shape_box);
    EXPECT_EQ(bytesOf(target.get()), before_);
    picture.setUpdatesSuspended(FALSE);
    picture.setDisplayStore(nullptr);
}

// Shown regions limit a fill to their mask: inside the region the colour,
// outside the picture as it was (golden against the region's coverage).
TEST_F(PictureRenderTest, ShownRegionsLimitThePaintToTheirMask) {
    PICTURE picture(RENDER_W, RENDER_H);
    StorePtr target = storeWithTiles(96, before_);
    picture.setDisplayStore(target.get());
    OwnedRegion region = rectangleRegion(40, 30, 210, 160);
    picture.viewRegionLayer()->addRegion(region.get(), TRUE);
    FILL_INTERP fill;
    picture.render(1, &fill, nullptr, FALSE, 0, &colour_, 1.0f, 0, 0, 0, 0, nullptr, nullptr, nullptr, FALSE, FALSE,
                   0);
    ASSERT_NO_FAILURE();
    std::vector<char> alphas(static_cast<std::size_t>(RENDER_W) * RENDER_H, 0);
    // The alphas are loaded between the init and end calls, one byte per pixel, into a buffer that
    // starts at zero.
    region->initForLoadAlphas(1);
    region->loadAlphas(alphas.data(), WHOLE, WHOLE, 1);
    region->endLoadAlphas();
    std::uint8_t* value = nullptr;
    colour_.viewValue(RGBA8, &value);
    std::vector<std::uint8_t> want = before_;
    for (std::size_t i = 0; i < alphas.size(); ++i) {
        // The cast matters where char is signed: a stored 255 would read as -1 and never match.
        // Pixels with any lower coverage are expected unchanged, so the exact comparison relies on
        // a mask without partial coverage.
        if (static_cast<std::uint8_t>(alphas[i]) == 255) std::copy(value, value + 4, &want[i * 4]);
    }
    const std::vector<std::uint8_t> got = bytesOf(target.get());
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), RENDER_W, RENDER_H, 4), GOLDEN_VIEW::of(want.data(), RENDER_W, RENDER_H, 4), 0,
                            "picture_render_regions"));
    // The layer lets go of the region and the picture of its target before these locals are
    // destroyed, which happens ahead of the picture.
    picture.viewRegionLayer()->removeRegion(region.get(), TRUE);
    picture.setDisplayStore(nullptr);
}

}  // namespace
