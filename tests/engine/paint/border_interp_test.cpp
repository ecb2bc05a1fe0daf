// The border interpreter: the bands of the shown regions in list order,
// bucket by bucket; its box, widths, copies and refusals; its body through
// an object file.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/paint/border_interp.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/object_round_trip.h"
#include "support/picture_effect_support.h"
#include "support/stored_bytes.h"

namespace {

using BandPixel = std::tuple<std::int32_t, std::int32_t, std::uint8_t>;  // y, x, value

// Every pixel of a list: position and first byte.
void takeBandPixels(PIX_VEC_LIST* list, std::vector<BandPixel>& out) {
    // Appends to the output and leaves earlier entries alone, so one vector gathers the pixels of
    // many lists in the order they came.
    PIX_VEC* v = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&v, &found); found; list->viewNext(&v, &found)) {
        const std::uint8_t* p = v->viewDataPtr();
        // A vector is a horizontal run: y is fixed, x grows by one per pixel, and the data pointer
        // moves by the stride, so only the first byte of each pixel is compared.
        for (std::int32_t i = 0; i < v->viewCount(); ++i) out.emplace_back(v->viewY(), v->viewX() + i, p[i * v->viewStride()]);
    }
}

// The reference typed again: each region's own band, in the layer's order.
std::vector<BandPixel> regionBands(const std::vector<REGION*>& regions, std::int32_t inside, std::int32_t outside,
                                   const BBOX& roi) {
    std::vector<BandPixel> out;
    // Regions are run one after another, each finished before the next starts. The order of the
    // vector is therefore part of the expected result.
    for (REGION* r : regions) {
        r->initForLoadBorder(inside, outside);
        r->setBorderROI(roi);
        PIX_VEC_LIST list(100000, GRAY8);
        Boolean done = FALSE;
        // A failed status also ends the loop; otherwise a call that fails without setting the done
        // flag would keep it spinning.
        while (!done && !statusFailed()) {
            // Emptied before each load, so pixels already taken cannot be gathered a second time.
            list.clear();
            r->loadBorder(&list, &done);
            takeBandPixels(&list, out);
        }
        r->endLoadBorder();
    }
    return out;
}

// A whole pass of the interpreter with a bucket of the given pixels.
std::vector<BandPixel> borderPass(BORDER_INTERP& border, std::uint32_t bucket, const BBOX& roi, int* calls) {
    std::vector<BandPixel> out;
    border.initForInterpreting(1);
    border.setROI(roi);
    // The bucket size is the capacity of this one list, which is reused for every call of the
    // pass.
    PIX_VEC_LIST list(bucket, GRAY8);
    Boolean done = FALSE;
    *calls = 0;
    while (!done && !statusFailed()) {
        // Unlike the reference loop, nothing clears the list here. The interpreter has to start it
        // afresh itself, or the pixels of earlier calls would show up twice in the result.
        border.interpretGeom(&list, &done);
        ++*calls;
        takeBandPixels(&list, out);
    }
    border.endInterpreting();
    return out;
}

class BorderInterpTest : public effect_support::PictureEffectTest {
protected:
    void SetUp() override {
        PictureEffectTest::SetUp();
        makePicture(64, 64);
    }
    void TearDown() override {
        // The layer gives up its regions before the base class tears down. The null check covers a
        // setup that never got as far as a picture.
        if (picture_) picture_->viewRegionLayer()->removeAllRegions(FALSE);
        PictureEffectTest::TearDown();
    }
};

TEST_F(BorderInterpTest, APassLaysEveryShownRegionsBandInOrderAndAFullListGoesOnInTheSameRegion) {
    REGION_LAYER* layer = picture_->viewRegionLayer();
    std::vector<REGION*> shown = {region(20, 20, 70, 60), region(100, 150, 190, 170)};
    for (REGION* r : shown) layer->addRegion(r, FALSE);
    ASSERT_NO_FAILURE();
    const BBOX roi(0, 0, W - 1, H - 1);
    // The widths 2 and 2 are the ones a new BORDER_INTERP starts with; the border below never
    // calls setBorders, so the two sides agree only while those defaults hold.
    const std::vector<BandPixel> expected = regionBands(shown, 2, 2, roi);
    // Keeps the comparison from passing on empty results, and makes sure the small buckets really
    // split the work: more than 400 pixels in lists of 37 need at least 11 calls.
    ASSERT_GT(expected.size(), 400u);

    BORDER_INTERP border;
    border.setRegionLayer(layer);
    // One bucket for all, then buckets that cut rows of the first region.
    for (std::uint32_t bucket : {100000u, 37u, 5u}) {
        SCOPED_TRACE(bucket);
        int calls = 0;
        // Vector equality compares position by position, so the order of the pixels counts as well
        // as their values.
        EXPECT_EQ(borderPass(border, bucket, roi, &calls), expected) << "same pixels, none twice, none skipped";
        ASSERT_NO_FAILURE();
        if (bucket < 100) {
            EXPECT_GT(calls, 2);
        }
    }
    // A pass abandoned in its first region: the next pass starts again from
    // the first region, whatever the old cursor says.
    border.initForInterpreting(1);
    border.setROI(roi);
    // Five pixels cannot hold the first region's band, so the single call below stops partway and
    // leaves a cursor behind.
    PIX_VEC_LIST small(5, GRAY8);
    Boolean done = FALSE;
    border.interpretGeom(&small, &done);
    EXPECT_FALSE(done);
    border.endInterpreting();
    int calls = 0;
    EXPECT_EQ(borderPass(border, 100000u, roi, &calls), expected);
}

TEST_F(BorderInterpTest, ALayerWithoutRegionsGivesAnEmptyCompletePassAndItsBoxGrownByTheOutsideWidth) {
    REGION_LAYER* layer = picture_->viewRegionLayer();
    BORDER_INTERP border;
    border.setBorders(3, 5);
    border.setRegionLayer(layer);
    REGION_LAYER* given = nullptr;
    border.viewRegionLayer(&given);
    EXPECT_EQ(given, layer);
    int calls = 0;
    EXPECT_TRUE(borderPass(border, 1000, BBOX(0, 0, W - 1, H - 1), &calls).empty());
    // Even with nothing to lay, one call is needed to learn that the pass is complete.
    EXPECT_EQ(calls, 1);
    ASSERT_NO_FAILURE();
    BBOX layer_box;
    layer->viewRectangleBBox(&layer_box);
    BBOX box;
    border.viewOpBBox(box);
    // BBOX takes top, left, right, bottom. Only the outside width of 5 moves the edges; the inside
    // width of 3 plays no part.
    EXPECT_EQ(box, BBOX(layer_box.top - 5, layer_box.left - 5, layer_box.right + 5, layer_box.bottom + 5));
    border.viewAffectedBBox(LONG_POINT(10, 20), box);
    // The point is x 10, y 20, grown by 5 each way: top 20 - 5 = 15, left 10 - 5 = 5, right 10 + 5
    // = 15, bottom 20 + 5 = 25.
    EXPECT_EQ(box, BBOX(15, 5, 15, 25));
}

TEST_F(BorderInterpTest, WithoutALayerTheFourPassCallsRefuseAndTheListEndsEmptyAndComplete) {
    BORDER_INTERP border;
    PIX_VEC_LIST list(100, GRAY8);
    // Four different values, so that a refused viewOpBBox writing to any edge would be noticed
    // afterwards.
    BBOX box(1, 2, 3, 4);
    // Starts FALSE, so the TRUE found after the loop must come from interpretGeom. A caller
    // looping until done therefore stops even when the call refuses.
    Boolean done = FALSE;
    const struct {
        const char* location;
        std::function<void()> call;
    } calls[] = {
        {"BORDER_INTERP::initForInterpreting( long )", [&] { border.initForInterpreting(1); }},
        {"BORDER_INTERP::setROI( const BBOX& roi_bbox )", [&] { border.setROI(box); }},
        {"BORDER_INTERP::viewOpBBox( BBOX& op_bbox )", [&] { border.viewOpBBox(box); }},
        {"BORDER_INTERP::interpretGeom( PIX_VEC_LIST *pix_vec_list_ptr, Boolean *is_complete_ptr, Boolean "
         "one_plop_at_a_time = FALSE )",
         [&] { border.interpretGeom(&list, &done); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.location);
        c.call();
        EXPECT_EQ(statusCode(), BORDER_INTERP_NO_LAYER);
        EXPECT_STREQ(statusMessage(), "Region Layer not set");
        EXPECT_STREQ(statusLocation(), c.location);
        // Cleared after each call, so the next one is judged by the error it raises itself.
        clearError();
    }
    EXPECT_EQ(box, BBOX(1, 2, 3, 4)) << "the box untouched";
    EXPECT_TRUE(done);
    EXPECT_EQ(list.viewCount(), 0);
    // The shape calls are not the border's.
    GEOM_COMP* shape = nullptr;
    border.setShape(nullptr);
    EXPECT_STREQ(statusLocation(), "BORDER_INTERP::setShape( GEOM_COMP *shape_ptr )");
    clearError();
    border.viewShape(&shape);
    EXPECT_STREQ(statusLocation(), "BORDER_INTERP::viewShape( GEOM_COMP **shape_ptr_ptr )");
    clearError();
}

TEST_F(BorderInterpTest, NewWidthsCopiesAndEquivalence) {
    BORDER_INTERP border;
    EXPECT_EQ(border.interpKind, GEOM_INTERP_KIND_BORDER);
    EXPECT_EQ(border.viewInsideBorder(), 2);
    EXPECT_EQ(border.viewOutsideBorder(), 2);
    border.setBorders(4, 7);
    border.fadeFlag = 9;
    border.setRegionLayer(picture_->viewRegionLayer());
    GEOM_INTERP* made = nullptr;
    Boolean created = FALSE;
    border.duplicate(&made, nullptr, &created);
    ASSERT_NO_FAILURE();
    // Owns the duplicate to the end of the test; the raw pointer b below is only a view of it.
    std::unique_ptr<GEOM_INTERP> copy(made);
    ASSERT_NE(dynamic_cast<BORDER_INTERP*>(made), nullptr);
    EXPECT_TRUE(created);
    auto* b = static_cast<BORDER_INTERP*>(made);
    EXPECT_EQ(b->viewInsideBorder(), 4);
    EXPECT_EQ(b->viewOutsideBorder(), 7);
    EXPECT_EQ(b->fadeFlag, 9);
    // Starts as a real layer, so reading back null proves that the copy answered and holds none.
    REGION_LAYER* layer = picture_->viewRegionLayer();
    b->viewRegionLayer(&layer);
    EXPECT_EQ(layer, nullptr) << "the new owner sets the layer";
    // The original still has its layer and the copy has none, so the layer takes no part in
    // equivalence.
    EXPECT_TRUE(border.isEquivalent(b));
    // Only the outside width changes, 7 to 6; one differing width is enough to break equivalence.
    b->setBorders(4, 6);
    EXPECT_FALSE(border.isEquivalent(b));
    EXPECT_FALSE(border.isEquivalent(nullptr));
    FILL_INTERP fill;
    EXPECT_FALSE(border.isEquivalent(&fill));
    // A fill's parameters never reach a border.
    fill.fadeFlag = 3;
    fill.copyParamsTo(b);
    EXPECT_EQ(b->fadeFlag, 9);
    EXPECT_EQ(b->viewInsideBorder(), 4);
    EXPECT_EQ(b->viewOutsideBorder(), 6);
    // Brings the outside width of the copy back from 6 to 7, which makes the two equivalent again.
    border.copyParamsTo(b);
    EXPECT_TRUE(border.isEquivalent(b));
    // Scaling by 3 would turn the inside width of 4 into 12 if widths followed the geometry.
    border.resizeBy(3.0f, 3.0f);
    EXPECT_EQ(border.viewInsideBorder(), 4) << "resizing changes nothing";
}

class BorderInterpFileTest : public ObjectRoundTripTest {};

TEST_F(BorderInterpFileTest, TheBodyRoundTripsByteForByteAndKeepsItsWidths) {
    auto* border = new BORDER_INTERP;
    // Neither value is the default of 2, so a width lost on loading would show; the negative one
    // also checks that the sign survives.
    border->setBorders(6, -1);
    registerBorderInterpClass();
    const std::vector<std::int32_t> ids = writeObjects("border.q418", {border});
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<BORDER_INTERP*>(object);
    ASSERT_NE(loaded, nullptr);
    // The body is eight bytes: the inside width as a 32-bit integer at offset 0 and the outside
    // width at offset 4.
    EXPECT_EQ(storedBody(loaded), StoredBytes(8).i32(0, 6).i32(4, -1).bytes());
    EXPECT_EQ(loaded->viewInsideBorder(), 6) << "a stored object keeps its widths";
    EXPECT_EQ(loaded->interpKind, GEOM_INTERP_KIND_BORDER);
}

}  // namespace
