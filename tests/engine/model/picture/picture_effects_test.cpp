// PICTURE::applyEffect and its tile walk: suspended updates only grow the
// boxes, the frame clipped to the replay box, an empty effect box closing
// its progress range, the render opacity, the border interpreter without
// regions, the formats an effect writes back through update, and the same
// pixels whatever the store's tile size (against one whole-picture tile).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "support/test_interp.h"
#include "engine/geometry/masks/mask.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/effects/effect.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/progress_bar.h"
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

// Runs applyEffect on small pictures and compares the resulting pixels with an expected image.
// Each case starts with makePicture, whose arguments are the tile width and height, and before_
// then serves as the untouched image from which most expectations are computed by hand. The flag
// given to INVERT_EFFECT chooses between the whole-area road and the tile walk, so the same
// expectation can be put to both. The last test computes no expectation itself but takes a run
// with a single W by H tile as its reference.
constexpr std::int32_t W = effect_support::PictureEffectTest::W, H = effect_support::PictureEffectTest::H;

// Counts what the progress bar reports.
class COUNTING_PROGRESS : public HeadlessProgressService {
public:
    // Counts the call and then returns the base service's answer, so that counting does not alter
    // how the work proceeds.
    bool report(double done, double total) override {
        ++reports;
        return HeadlessProgressService::report(done, total);
    }
    int reports = 0;
};

// An interpreter of the border kind: remembers the region layer it is given
// and yields nothing.
class BORDER_TEST_INTERP : public TEST_INTERP {
public:
    BORDER_TEST_INTERP() { interpKind = GEOM_INTERP_KIND_BORDER; }
    // Only the address is kept, without ownership. A null in given means that no layer has been
    // handed over.
    void setRegionLayer(REGION_LAYER* layer) override { given = layer; }
    // The box spans the whole picture, so an empty operation box cannot be the reason when nothing
    // is applied.
    void viewOpBBox(BBOX& box) override { box = BBOX(0, 0, W - 1, H - 1); }
    // Reports completion at once and leaves the vector list untouched, so the effect gets no
    // pixels to work on.
    void interpretGeom(PIX_VEC_LIST*, Boolean* done, Boolean) override { *done = TRUE; }
    REGION_LAYER* given = nullptr;
};

class PictureEffectsTest : public effect_support::PictureEffectTest {
protected:
    BBOX rootChangedBox() const {
        BBOX box;
        picture_->viewChangedBBox(&box);
        return box;
    }
};

// While updates are suspended no pixel changes; the effect box goes to the
// root's changed box and to the current layer's pending box.
TEST_F(PictureEffectsTest, SuspendedUpdatesOnlyGrowTheBoxes) {
    for (bool with_shape : {false, true}) {
        SCOPED_TRACE(with_shape ? "with a shape" : "over the frame");
        makePicture(64, 64);
        picture_->setReplayBBox(BBOX(10, 20, 250, 150));
        OP_LAYER* layer = nullptr;
        picture_->viewCurrentOpLayer(&layer);
        ASSERT_NE(layer, nullptr);
        // The layer may already have a pending box once the picture is made, so the box is
        // recorded here and the check below expects a union, not the effect box alone.
        const BBOX pending_before = layer->viewChangedBBox();
        picture_->setUpdatesSuspended(TRUE);
        std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(5, 30), LONG_POINT(120, 90)));
        INVERT_EFFECT e(true);
        FILL_INTERP fill;
        picture_->applyEffect(&fill, with_shape ? shape.get() : nullptr, FALSE, 0, &e, 1.0f, 0, 0, nullptr);
        ASSERT_NO_FAILURE();
        // Updates resume before the pixels are read, so the comparison also shows that resuming
        // does not apply the held-back effect.
        picture_->setUpdatesSuspended(FALSE);
        EXPECT_EQ(pixels(), before_);
        EXPECT_EQ(e.performed, 0);
        BBOX want;
        if (with_shape) {
            // The expected box is asked of the interpreter itself rather than worked out from the
            // rectangle's corners, and then clipped as applyEffect is expected to clip it.
            fill.setShape(shape.get());
            fill.viewOpBBox(want);
            want = picture_->clipToReplayBox(want);
        } else {
            want = BBOX(10, 20, 250, 150);
        }
        EXPECT_EQ(rootChangedBox(), want);
        BBOX pending = pending_before;
        pending.expandToInclude(want);
        EXPECT_EQ(layer->viewChangedBBox(), pending);
    }
}

// No region and no shape: the whole frame, clipped to the replay box, on
// both roads; an effect box outside the replay box applies nothing and
// still closes its progress range.
TEST_F(PictureEffectsTest, TheFrameClippedToTheReplayBoxAndAnEmptyBox) {
    COUNTING_PROGRESS progress;
    // The service is a local object known to the session by address, so it is taken out again at
    // the end of the test, after the progress display has ended.
    session_->setProgressService(&progress);
    session_->beginProgressDisplay(0, "effects");
    for (bool whole_area : {true, false}) {
        SCOPED_TRACE(whole_area ? "whole-area road" : "tile walk");
        makePicture(64, 96);
        const BBOX replay(30, 40, 210, 170);
        picture_->setReplayBBox(replay);
        INVERT_EFFECT e(whole_area);
        FILL_INTERP fill;
        // The depth is noted just before the call. Finding the same value afterwards shows that
        // each range opened by the effect was closed again.
        const std::int32_t depth = session_->viewProgressDepth();
        picture_->applyEffect(&fill, nullptr, FALSE, 0, &e, 1.0f, 0, 0, nullptr);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(session_->viewProgressDepth(), depth);
        std::vector<u8> want = before_;
        // Both bounds are inclusive. Rows are inverted in a copy of before_, so pixels outside the
        // replay box must come back unchanged.
        for (std::int32_t y = replay.top; y <= replay.bottom; ++y)
            INVERT_EFFECT::invert(&want[(static_cast<std::size_t>(y) * W + replay.left) * 4], replay.viewWidth());
        EXPECT_TRUE(imagesMatch(view(pixels()), view(want), 0, whole_area ? "frame_whole_area" : "frame_tiles"));

        // A shape wholly outside the replay box.
        std::unique_ptr<RECTANGLE> outside(RECTANGLE::create(LONG_POINT(250, 5), LONG_POINT(290, 25)));
        // The baseline is the picture as the first effect left it, not before_, since that effect
        // has already inverted the frame.
        const std::vector<u8> now = pixels();
        // The first effect may have reported too; the reset makes the count below belong to the
        // second call alone.
        progress.reports = 0;
        picture_->applyEffect(&fill, outside.get(), FALSE, 0, &e, 1.0f, 0, 0, nullptr);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pixels(), now);
        EXPECT_EQ(session_->viewProgressDepth(), depth) << "the progress range is closed";
        EXPECT_GT(progress.reports, 0) << "the range was opened and reported";
    }
    session_->endProgressDisplay();
    session_->setProgressService(nullptr);
}

// An opacity of 0.5 stores 127 as the render opacity; the rows come back
// composited with it.
TEST_F(PictureEffectsTest, HalfOpacityStores127) {
    makePicture(96, 96);
    INVERT_EFFECT e(true);
    FILL_INTERP fill;
    picture_->applyEffect(&fill, nullptr, FALSE, 0, &e, 0.5f, 0, 0, nullptr);
    ASSERT_NO_FAILURE();
    // 0.5 * 255 is 127.5, and the fraction is dropped.
    EXPECT_EQ(picture_->viewRenderParams().opacity, 127);
    std::vector<u8> want = before_;
    for (std::size_t p = 0; p < want.size(); p += 4) {
        // The inversion works on a copy because the blend below still needs the old bytes in want.
        u8 inverted[4] = {want[p], want[p + 1], want[p + 2], want[p + 3]};
        INVERT_EFFECT::invert(inverted, 1);
        // The weights 127 and 128 add up to 255 and the division truncates. An inverted value of
        // 55 over an old 200 gives (6985 + 25600) / 255, which is 127. All four bytes of a pixel
        // are blended this way.
        for (int k = 0; k < 4; ++k) want[p + k] = static_cast<u8>((inverted[k] * 127 + want[p + k] * 128) / 255);
    }
    EXPECT_TRUE(imagesMatch(view(pixels()), view(want), 0, "half_opacity"));
}

// The border interpreter is handed the region layer only when it shows
// regions; without, nothing is applied.
TEST_F(PictureEffectsTest, TheBorderKindNeedsShownRegions) {
    makePicture(64, 64);
    INVERT_EFFECT e(false);
    BORDER_TEST_INTERP border;
    picture_->applyEffect(&border, nullptr, FALSE, 0, &e, 1.0f, 0, 0, nullptr);
    ASSERT_NO_FAILURE();
    // No region has been added yet, so the layer must not be handed over, and the effect must not
    // load anything either.
    EXPECT_EQ(border.given, nullptr);
    EXPECT_EQ(e.loads, 0);
    EXPECT_EQ(pixels(), before_);
    picture_->viewRegionLayer()->addRegion(region(20, 20, 60, 60), TRUE);
    picture_->applyEffect(&border, nullptr, FALSE, 0, &e, 1.0f, 0, 0, nullptr);
    ASSERT_NO_FAILURE();
    // With a region added the layer does arrive. As this interpreter yields nothing, the handover
    // is tested separately from any drawing.
    EXPECT_EQ(border.given, picture_->viewRegionLayer());
    EXPECT_EQ(pixels(), before_) << "the interpreter yields no vector";
    picture_->viewRegionLayer()->removeAllRegions(FALSE);
}

// An effect that performs whole areas writes its rows through update in
// each format: exact bytes over the area.
TEST_F(PictureEffectsTest, UpdateWritesEveryFormat) {
    struct FormatCase {
        int format;
        const char* name;
    };
    const FormatCase FORMATS[] = {{-1, "no_alpha"}, {-3, "alpha_last"}, {-2, "own_layout"}, {0, "packed_0"},
                                  {2, "channel_2"}};
    const BBOX area(12, 30, 200, 150);
    for (const FormatCase& f : FORMATS) {
        SCOPED_TRACE(f.name);
        makePicture(64, 96);
        // With neither shape nor region the effect covers the frame, so the replay box alone
        // limits it to the area; everything outside must still equal before_.
        picture_->setReplayBBox(area);
        effect_support::ROWS_EFFECT e(f.format);
        FILL_INTERP fill;
        picture_->applyEffect(&fill, nullptr, FALSE, 0, &e, 1.0f, 0, 0, nullptr);
        ASSERT_NO_FAILURE();
        // The area is larger than one 64 by 96 tile, so a single perform shows that it was handled
        // as a whole and not once per tile.
        ASSERT_EQ(e.performed, 1);
        std::vector<u8> want = before_;
        for (std::int32_t y = area.top; y <= area.bottom; ++y) {
            for (std::int32_t x = area.left; x <= area.right; ++x) {
                u8* p = &want[(static_cast<std::size_t>(y) * W + x) * 4];
                const u8 v = effect_support::ROWS_EFFECT::valueAt(x, y);
                // The effect's values start at v and wrap at 256. For v = 10, format -3 leaves 13,
                // 10, 11, 12 in the pixel, because the fourth value goes to the first byte. Format
                // -1 leaves the first byte alone and format 2 writes only the third. Formats -2
                // and 0 share the default and store the values in order, so v = 254 gives 254,
                // 255, 0, 1.
                switch (f.format) {
                    case -1: p[1] = v, p[2] = static_cast<u8>(v + 1), p[3] = static_cast<u8>(v + 2); break;
                    case -3: p[0] = static_cast<u8>(v + 3), p[1] = v, p[2] = static_cast<u8>(v + 1), p[3] = static_cast<u8>(v + 2); break;
                    case 2: p[2] = v; break;
                    default: p[0] = v, p[1] = static_cast<u8>(v + 1), p[2] = static_cast<u8>(v + 2), p[3] = static_cast<u8>(v + 3);
                }
            }
        }
        EXPECT_TRUE(imagesMatch(view(pixels()), view(want), 0, f.name));
    }
}

// The same pixels whatever the tile size: random shapes, regions shown or
// not, two opacities, with and without an attenuator, on both roads,
// against the picture kept in one tile.
TEST_F(PictureEffectsTest, TileSizesGiveTheSamePixels) {
    const std::uint32_t TILES[] = {64, 96, 128, 256};
    // The fixed seed repeats the same cases from run to run with the same standard library, so a
    // failing case number can be found again.
    std::mt19937 random(5);
    // The range goes 20 beyond the picture on each side, so shapes may cross its edges.
    std::uniform_int_distribution<std::int32_t> xs(-20, W + 20), ys(-20, H + 20);
    OwnedGreyStore mask_store = makeGreyStore(session_, 160, 120, [](std::int32_t x, std::int32_t y) {
        // d is the distance to the nearest edge of the 160 by 120 mask. The value climbs from 0 at
        // the edge to 255 at distance 30, with 85 at distance 10, and the min holds it at 255
        // further in.
        const std::int32_t d = std::min(std::min(x, 159 - x), std::min(y, 119 - y));
        return static_cast<u8>(std::min(255, d * 255 / 30));
    });
    ASSERT_TRUE(mask_store);
    // The loops below make 48 cases, and each runs five times: once for the reference and once for
    // each tile size.
    int case_number = 0;
    for (int shape_kind = 0; shape_kind < 3; ++shape_kind) {
        for (bool regions : {false, true}) {
            for (float opacity : {1.0f, 0.5f}) {
                for (bool attenuated : {false, true}) {
                    for (bool whole_area : {false, true}) {
                        const std::string name = "case_" + std::to_string(case_number++);
                        SCOPED_TRACE(name + " shape " + std::to_string(shape_kind) + (regions ? " regions" : "") +
                                     " opacity " + std::to_string(opacity) + (attenuated ? " attenuated" : "") +
                                     (whole_area ? " whole area" : ""));
                        // Shape 0: none; 1 and 2: random rectangles.
                        std::unique_ptr<RECTANGLE> shape;
                        // Kinds 1 and 2 take the same path and differ only in the numbers drawn.
                        if (shape_kind > 0)
                            shape.reset(RECTANGLE::create(LONG_POINT(xs(random), ys(random)),
                                                          LONG_POINT(xs(random), ys(random))));
                        // The masks turn negative draws into usable coordinates: -20 & 127 is 108.
                        // The box is drawn even when no region is shown.
                        const BBOX shown(ys(random) & 127, xs(random) & 255, (xs(random) & 255) + 40,
                                         (ys(random) & 127) + 60);
                        std::unique_ptr<MASK> mask;
                        if (attenuated) {
                            mask.reset(MASK::create("test"));
                            mask->create(mask_store.get(), BBOX(0, 0, 159, 119), LONG_POINT(xs(random) / 2, ys(random) / 2),
                                         nullptr);
                            ASSERT_NO_FAILURE();
                        }
                        // Everything random is drawn before this point and captured by reference,
                        // so the runs of one case differ only in tile size. The picture must be
                        // made before the region is added, because the region goes to that
                        // picture's layer. Effect and interpreter are new in each run and carry
                        // nothing over.
                        const auto run = [&](std::uint32_t tw, std::uint32_t th) {
                            makePicture(tw, th);
                            if (regions) {
                                REGION* r = region(shown.top, shown.left, shown.right, shown.bottom);
                                r->setSoftEdge(6);
                                picture_->viewRegionLayer()->addRegion(r, TRUE);
                            }
                            INVERT_EFFECT e(whole_area);
                            FILL_INTERP fill;
                            picture_->applyEffect(&fill, shape.get(), FALSE, 0, &e, opacity, 0, 0, mask.get());
                            std::vector<u8> out = pixels();
                            picture_->viewRegionLayer()->removeAllRegions(FALSE);
                            return out;
                        };
                        const std::vector<u8> reference = run(W, H);
                        // The check stands outside the lambda because a fatal Google Test
                        // assertion returns without a value, which a function returning a vector
                        // does not allow.
                        ASSERT_NO_FAILURE();
                        // Guards against images that agree only because nothing happened. Regions
                        // or the attenuator could hide the whole effect, so those cases are left
                        // out; a random rectangle in the others has to touch the picture. The
                        // check comes before the tile loop, while before_ still belongs to the
                        // reference run.
                        if (!regions && !attenuated) {
                            EXPECT_NE(reference, before_) << "the effect changed something";
                        }
                        for (std::uint32_t t : TILES) {
                            SCOPED_TRACE("tile " + std::to_string(t));
                            const std::vector<u8> got = run(t, t);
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
