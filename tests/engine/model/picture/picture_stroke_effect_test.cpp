// PICTURE::strokeEffect: an effect applied dab by dab along a stroke; dabs
// outside the replay box apply nothing and the stroke still cleans up,
// suspended updates only grow the boxes, a dab of full coverage takes the
// effect exactly, and the same pixels whatever the store's tile size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/test_interp.h"
#include "engine//foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/mask.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/effects/effect.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/effect_op.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "support/golden_image.h"
#include "support/graphic_test.h"
#include "support/grey_mask_store.h"
#include "support/memory_pix_store.h"
#include "support/picture_effect_support.h"
#include "support/random_bytes.h"

namespace {

using u8 = std::uint8_t;
using effect_support::INVERT_EFFECT;


// A square dab of one value.
struct DAB {
    // Top left corner in picture pixels, which may lie off the picture, and the side length. The
    // last column is x + size - 1.
    std::int32_t x, y, size;
    // Coverage written to every pixel of the dab; 255 is full coverage.
    u8 value;
};

// Lays one dab per interpretGeom call (onePlopAtATime), or all of them at once.
class DAB_INTERP : public TEST_INTERP {
public:
    std::vector<DAB> dabs;
    // Index of the first dab not laid yet. The tests read it after a stroke to see how far the
    // interpreter got.
    std::size_t next = 0;
    void prepare() override { next = 0; }
    // Sized by the largest dab, and by at least one pixel when there are none. BBOX takes top,
    // left, right, bottom, all inclusive: point (5, 3) with size 10 gives BBOX(3, 5, 14, 12).
    void viewAffectedBBox(const LONG_POINT& point, BBOX& box) const override {
        std::int32_t s = 1;
        for (const DAB& d : dabs) s = std::max(s, d.size);
        box = BBOX(point.y, point.x, point.x + s - 1, point.y + s - 1);
    }
    void viewOpBBox(BBOX& box) override {
        box = BBOX();
        for (const DAB& d : dabs) box.expandToInclude(BBOX(d.y, d.x, d.x + d.size - 1, d.y + d.size - 1));
    }
    void interpretGeom(PIX_VEC_LIST* list, Boolean* done, Boolean) override {
        // One past the last dab of this call. The cap keeps an empty list, or a call after the
        // end, from indexing past the vector; done then comes back TRUE at once.
        const std::size_t last = onePlopAtATime ? std::min(next + 1, dabs.size()) : dabs.size();
        for (; next < last; ++next) {
            const DAB& d = dabs[next];
            for (std::int32_t y = d.y; y < d.y + d.size; ++y) {
                PIX_ROW* row = nullptr;
                Boolean full = FALSE;
                list->addPixRow(d.x, y, d.size, &row, full);
                // A row left null is skipped, and the row's own count bounds the write rather than
                // d.size.
                if (row) std::memset(row->viewDataPtr(), d.value, static_cast<std::size_t>(row->viewCount()));
            }
        }
        *done = next >= dabs.size() ? TRUE : FALSE;
    }
};

// An effect op holding a test effect.
class HOLDER_OP : public EFFECT_OP {
public:
    // The effect is borrowed and not deleted here, so it must outlive the op. The tests declare it
    // before the op, which makes it the later of the two to be destroyed.
    explicit HOLDER_OP(EFFECT* effect)
        : EFFECT_OP(TRUE, ImplConstr::detached(103, EFFECT_OP::BODY_SIZE, EFFECT_OP::LINK_SIZE)), effect_(effect) {}
    EFFECT* viewEffect() const noexcept override { return effect_; }

private:
    EFFECT* effect_;
};

class PictureStrokeEffectTest : public effect_support::PictureEffectTest {
protected:
    // Passes the tile size twice and a constant third argument, so runs that are compared differ
    // in tile size alone.
    void makePicture(std::uint32_t tile) { PictureEffectTest::makePicture(tile, tile, 23); }
};

// Every dab outside the replay box: nothing applied, and the stroke still
// ends with progress switched back on and the render mode byte cleared.
TEST_F(PictureStrokeEffectTest, DabsOutsideTheReplayBoxApplyNothingAndCleanUp) {
    for (bool whole_area : {true, false}) {
        SCOPED_TRACE(whole_area ? "whole-area road" : "tile walk");
        makePicture(64);
        // Ends at column 60 and row 40, while the nearest dab starts at (100, 80), so all three
        // dabs miss it.
        picture_->setReplayBBox(BBOX(0, 0, 60, 40));
        DAB_INTERP interp;
        interp.onePlopAtATime = TRUE;
        interp.dabs = {{100, 80, 10, 255}, {150, 90, 12, 200}, {200, 120, 8, 255}};
        INVERT_EFFECT e(whole_area);
        HOLDER_OP op(&e);
        ASSERT_NO_FAILURE();
        // Baseline for the same check after the stroke, which proves nothing if the display was
        // off to begin with.
        EXPECT_TRUE(session_->isProgressDisplayOn());
        picture_->strokeEffect(&interp, nullptr, FALSE, &op, 1.0f, 0, 0, 0, nullptr);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(interp.next, interp.dabs.size()) << "the stroke ran to its end";
        EXPECT_EQ(pixels(), before_);
        // Equal pixels alone would not reveal an effect that ran and had its result dropped, so
        // the effect's own counters are checked as well.
        EXPECT_EQ(e.performed + e.loads, 0);
        EXPECT_TRUE(session_->isProgressDisplayOn());
        EXPECT_EQ(picture_->viewRenderParams().mode, 0);
        EXPECT_EQ(picture_->viewRenderParams().target, nullptr);
    }
}

// Suspended: only the root's changed box and the layer's pending box widen.
TEST_F(PictureStrokeEffectTest, SuspendedOnlyWidensTheBoxes) {
    makePicture(96);
    // Cuts the second dab, which reaches column 139 and row 99, so the clipping of the stroke's
    // box is exercised.
    picture_->setReplayBBox(BBOX(0, 0, 120, 90));
    OP_LAYER* layer = nullptr;
    picture_->viewCurrentOpLayer(&layer);
    ASSERT_NE(layer, nullptr);
    DAB_INTERP interp;
    interp.onePlopAtATime = TRUE;
    interp.dabs = {{20, 10, 10, 255}, {100, 60, 40, 255}};
    INVERT_EFFECT e(true);
    HOLDER_OP op(&e);
    picture_->setUpdatesSuspended(TRUE);
    picture_->strokeEffect(&interp, nullptr, FALSE, &op, 1.0f, 0, 0, 0, nullptr);
    // Resumed before the pixels are read, so the comparison also covers anything that resuming
    // might paint.
    picture_->setUpdatesSuspended(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixels(), before_);
    BBOX changed;
    picture_->viewChangedBBox(&changed);
    // The dabs span BBOX(10, 20, 29, 19) and BBOX(60, 100, 139, 99). Their union is BBOX(10, 20,
    // 139, 99), and the replay box cuts its right and bottom to 120 and 90.
    EXPECT_EQ(changed, BBOX(10, 20, 120, 90)) << "the stroke's box clipped to the replay box";
    EXPECT_EQ(layer->viewChangedBBox(), changed);
    // Preparing also leaves the index at 0, so this shows only that no interpretGeom call advanced
    // it.
    EXPECT_EQ(interp.next, 0u) << "no dab laid";
}

// A dab of full coverage takes the effect exactly, on both roads; the
// rest stays.
TEST_F(PictureStrokeEffectTest, AFullDabTakesTheEffect) {
    for (bool whole_area : {true, false}) {
        SCOPED_TRACE(whole_area ? "whole-area road" : "tile walk");
        makePicture(64);
        DAB_INTERP interp;
        interp.onePlopAtATime = TRUE;
        interp.dabs = {{50, 40, 20, 255}, {120, 100, 30, 255}};
        INVERT_EFFECT e(whole_area);
        HOLDER_OP op(&e);
        picture_->strokeEffect(&interp, nullptr, FALSE, &op, 1.0f, 0, 0, 0, nullptr);
        ASSERT_NO_FAILURE();
        std::vector<u8> want = before_;
        // The dabs must stay disjoint, here columns 50 to 69 and 120 to 149, because a shared
        // pixel would be inverted twice in the expected image.
        for (const DAB& d : interp.dabs)
            for (std::int32_t y = d.y; y < d.y + d.size; ++y)
                INVERT_EFFECT::invert(&want[(static_cast<std::size_t>(y) * W + d.x) * 4], d.size);
        EXPECT_TRUE(imagesMatch(view(pixels()), view(want), 0, whole_area ? "dabs_whole_area" : "dabs_tiles"));
    }
}

// The same pixels whatever the tile size: random dabs (overlapping,
// partial coverage), regions shown or not, two opacities, with and without
// an attenuator, dab by dab or at once, against one whole-picture tile.
TEST_F(PictureStrokeEffectTest, TileSizesGiveTheSamePixels) {
    const std::uint32_t TILES[] = {64, 96, 128, 256};
    // A fixed seed repeats the same cases on every run. The draws follow loop order, so adding a
    // case or a draw changes all later ones.
    std::mt19937 random(9);
    // Dabs can hang over each edge: one of size 4 at x = -10 misses the picture, and one of size
    // 40 at W - 10 runs 30 pixels past it. Values start at 1 because 0 would cover nothing.
    std::uniform_int_distribution<std::int32_t> xs(-10, W - 10), ys(-10, H - 10), sizes(4, 40), values(1, 255);
    // Declared outside the loops so that it outlives each mask made from it. The grey values wrap
    // at 256: (50, 30) gives 300 & 255 = 44.
    OwnedGreyStore mask_store = makeGreyStore(session_, 200, 150, [](std::int32_t x, std::int32_t y) {
        return static_cast<u8>((x * 3 + y * 5) & 255);
    });
    ASSERT_TRUE(mask_store);
    int case_number = 0;
    for (bool per_dab : {true, false}) {
        for (bool regions : {false, true}) {
            for (float opacity : {1.0f, 0.5f}) {
                for (bool attenuated : {false, true}) {
                    for (bool whole_area : {false, true}) {
                        // The five two-way loops make 32 cases, numbered 0 to 31, so each gets its
                        // own image name.
                        const std::string name = "stroke_case_" + std::to_string(case_number++);
                        SCOPED_TRACE(name);
                        std::vector<DAB> dabs;
                        for (int i = 0; i < 6; ++i)
                            dabs.push_back({xs(random), ys(random), sizes(random), static_cast<u8>(values(random))});
                        // The bit masks also fold negative draws into range, as -3 & 255 is 253.
                        // The sides are drawn independently, so the region need not meet any dab.
                        const BBOX shown(ys(random) & 127, xs(random) & 255, (xs(random) & 255) + 30,
                                         (ys(random) & 127) + 50);
                        std::unique_ptr<MASK> mask;
                        if (attenuated) {
                            mask.reset(MASK::create("test"));
                            // The inclusive box takes in the whole 200 by 150 grey store.
                            mask->create(mask_store.get(), BBOX(0, 0, 199, 149), LONG_POINT(20, 10), nullptr);
                            ASSERT_NO_FAILURE();
                        }
                        // Strokes a fresh picture with the case's dabs, region and mask, which are
                        // drawn once outside, so calls differ only in tile size.
                        const auto run = [&](std::uint32_t tile) {
                            makePicture(tile);
                            if (regions) picture_->viewRegionLayer()->addRegion(
                                region(shown.top, shown.left, shown.right, shown.bottom), TRUE);
                            DAB_INTERP interp;
                            // TRUE lays the six dabs over six interpretGeom calls, FALSE in a
                            // single one.
                            interp.onePlopAtATime = per_dab ? TRUE : FALSE;
                            interp.dabs = dabs;
                            INVERT_EFFECT e(whole_area);
                            HOLDER_OP op(&e);
                            picture_->strokeEffect(&interp, nullptr, FALSE, &op, opacity, 0, 0, 0, mask.get());
                            std::vector<u8> out = pixels();
                            picture_->viewRegionLayer()->removeAllRegions(FALSE);
                            return out;
                        };
                        // A tile as wide as the longer side holds the whole picture, so the
                        // reference has no tile seams.
                        const std::vector<u8> reference = run(std::max(W, H));
                        ASSERT_NO_FAILURE();
                        // A region may leave out every dab, so an unchanged picture is a valid
                        // result in those cases.
                        if (!regions) {
                            EXPECT_NE(reference, before_) << "the stroke changed something";
                        }
                        for (std::uint32_t t : TILES) {
                            SCOPED_TRACE("tile " + std::to_string(t));
                            const std::vector<u8> got = run(t);
                            ASSERT_NO_FAILURE();
                            EXPECT_TRUE(imagesMatch(view(got), view(reference), 0, name.c_str()));
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
