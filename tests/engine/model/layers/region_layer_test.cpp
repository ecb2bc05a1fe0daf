// The region layer: the veil a canvas shows (golden pixels against a
// reference worked out from the regions' own alphas), the pending boxes and
// how they are rebuilt.
#include <cstring>
#include <vector>

#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "support/golden_image.h"
#include "support/region_test.h"

namespace {

// Picture size in pixels, 300 across and 200 down; the regions in the tests below are placed to
// fall inside it.
constexpr std::int32_t W = 300, H = 200;
// BBOX takes top, left, right, bottom with inclusive ends, hence W - 1 and H - 1. The tests give
// rectangles as x0, y0, x1, y1, so rectangleRegion(20, 30, 60, 70) is expected back as BBOX(30,
// 20, 60, 70).
const BBOX WHOLE(0, 0, W - 1, H - 1);

// Each test gets a fresh picture, a region layer at opacity 0.9 and one active canvas layer
// showing it. Tests edit regions through layer_, then compare the buffer of cv_ with a veil worked
// out separately by coverage() and veil(), or look at the boxes left pending in the picture and
// those supplied to cv_.
class RegionLayerTest : public RegionTest {
protected:
    void SetUp() override {
        RegionTest::SetUp();
        picture_ = std::make_unique<PICTURE>(W, H);
        layer_ = std::make_unique<REGION_LAYER>(nullptr, picture_.get(), 0.9f, colour_);
        ASSERT_NO_FAILURE();
        canvas_.setVisibleBBox(WHOLE);
        canvas_.addLayer(layer_.get(), &cv_);
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests use cv_
        // without checking it.
        ASSERT_NE(cv_, nullptr);
        cv_->activate();  // a region layer shows its veil even without regions
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        // The layer was built on a raw pointer to the picture, so it goes first, and both go
        // before the base fixture is taken down.
        layer_.reset();
        picture_.reset();
        RegionTest::TearDown();
    }
    // The coverage of the union of the regions (max of their alphas).
    static std::vector<std::uint8_t> coverage(const std::vector<REGION*>& regions) {
        std::vector<std::uint8_t> cover(static_cast<std::size_t>(W) * H, 0);
        for (REGION* region : regions) {
            // A fresh zeroed buffer for each region, so alphas loaded for the previous one cannot
            // count again.
            std::vector<char> bytes(cover.size(), 0);
            region->initForLoadAlphas(1);
            region->loadAlphas(bytes.data(), WHOLE, WHOLE, 1);
            region->endLoadAlphas();
            // The alphas arrive as char, which may be signed: 255 would read as -1 and lose to 0,
            // hence the cast to an unsigned byte. Where regions overlap the larger alpha stays,
            // not the sum.
            for (std::size_t i = 0; i < cover.size(); ++i)
                cover[i] = std::max(cover[i], static_cast<std::uint8_t>(bytes[i]));
        }
        return cover;
    }
    // The veil over the coverage: every byte of the display colour times
    // (255 - a) / 255 outside (times a / 255 turned around), rounded.
    static std::vector<std::uint8_t> veil(const std::vector<std::uint8_t>& cover, const std::uint8_t display[4],
                                          bool inside) {
        std::vector<std::uint8_t> out(cover.size() * 4);
        for (std::size_t i = 0; i < cover.size(); ++i) {
            const std::uint32_t k = inside ? cover[i] : 255u - cover[i];
            // Adding 127 before dividing rounds to the nearest value: display 229 with a = 128
            // outside gives k = 127 and (29083 + 127) / 255 = 114. With a = 255 outside, k is 0
            // and the byte becomes 0.
            for (int c = 0; c < 4; ++c) out[4 * i + c] = static_cast<std::uint8_t>((display[c] * k + 127) / 255);
        }
        return out;
    }
    ::testing::AssertionResult shows(const std::vector<std::uint8_t>& want, const char* name) {
        // Takes the buffer as it stands and asks for no update, so the display has to be brought
        // up to date before the call.
        return imagesMatch(GOLDEN_VIEW::of(cv_->viewBuffer(), W, H, 4, 0, true),
                           GOLDEN_VIEW::of(want.data(), W, H, 4, 0, true), 1, name);
    }
    // The first of the two boxes the picture keeps for the region layer. The call fills both, so
    // the second is received and dropped.
    BBOX pendingA() const {
        BBOX a, b;
        picture_->viewRegionLayerBoxes(&a, &b);
        return a;
    }

    char colour_[4] = {char(255), char(255), 0, 0};
    // The bytes of colour_ at opacity 0.9: 255 * 0.9 = 229.5, held as 229, while the zero bytes
    // stay zero.
    const std::uint8_t display_[4] = {229, 229, 0, 0};
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<REGION_LAYER> layer_;
    Q418_CANVAS canvas_;
    CANVAS_LAYER* cv_ = nullptr;
};

TEST_F(RegionLayerTest, WithoutRegionsTheCanvasShowsTheDisplayColourOnly) {
    EXPECT_EQ(layer_->viewOpacity(), 229);
    char* colours = nullptr;
    layer_->viewDisplayColorArray(&colours);
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(std::memcmp(colours, display_, 4), 0);
    EXPECT_TRUE(layer_->isEmpty());
    // The layer counts as empty, yet this update must still paint: with coverage 0 everywhere, the
    // wanted veil is the full display colour.
    layer_->updateDisplay(WHOLE, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(shows(veil(std::vector<std::uint8_t>(W * H, 0), display_, false), "no-region"));
    EXPECT_TRUE(layer_->isDisplayed());
}

TEST_F(RegionLayerTest, TheVeilIsCutAroundTheRegionsAndTurnsAround) {
    // The two rectangles share x 100 to 120 and y 60 to 90, so the union has to treat a doubly
    // covered part as covered once.
    OwnedRegion a = rectangleRegion(20, 30, 120, 90), b = rectangleRegion(100, 60, 180, 150);
    OwnedRegion far = around(newMask(MaskGrid::fromPicture({"##.", "###", ".##"}, 250, 20)));
    layer_->addRegion(a.get(), FALSE);
    layer_->addRegion(b.get(), FALSE);
    layer_->addRegion(far.get(), FALSE);
    // The refresh works the edits into the mask and ends the pending state; the updateDisplay
    // after it has the canvas layer supplied over the whole picture.
    layer_->refresh(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(picture_->isRegionLayerPending());
    layer_->updateDisplay(WHOLE, FALSE);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> cover = coverage({a.get(), b.get(), far.get()});
    EXPECT_TRUE(shows(veil(cover, display_, false), "outside"));
    // Other summary bits may be set too, so the value is masked before it is compared.
    EXPECT_EQ(layer_->viewMaskSummary() & REGION_LAYER::SUMMARY_SEVERAL, REGION_LAYER::SUMMARY_SEVERAL);
    FLOAT_BBOX regions_box;
    // The boxes are joined in floating point and turned into whole pixels once, at the end;
    // converting each region's box first could give a different union.
    for (REGION* r : {a.get(), b.get(), far.get()}) regions_box.expandToInclude(r->viewBBox());
    BBOX union_box, want_box;
    want_box.setFromFloatBBox(regions_box);
    layer_->viewRectangleBBox(&union_box);
    EXPECT_EQ(union_box, want_box);

    // No updateDisplay follows, so veilInside has to redisplay by itself. Turned around, k is the
    // coverage: the colour lies on the regions and the rest is zero.
    layer_->veilInside();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(layer_->isVeilInside());
    EXPECT_TRUE(shows(veil(cover, display_, true), "inside"));

    // A region added while turned around turns the veil back.
    OwnedRegion c = rectangleRegion(200, 160, 220, 180);
    layer_->addRegion(c.get(), TRUE);
    // Both answers are read before the refresh, so they must change with the edit itself and not
    // with the rebuild.
    EXPECT_FALSE(layer_->isVeilInside());
    EXPECT_TRUE(layer_->isModeChanged());
    layer_->refresh(TRUE);
    layer_->updateDisplay(WHOLE, FALSE);
    EXPECT_TRUE(shows(veil(coverage({a.get(), b.get(), far.get(), c.get()}), display_, false), "back"));
    EXPECT_NO_FAILURE();
}

TEST_F(RegionLayerTest, ARegionAddedTwiceIsShownOnceAndStillPending) {
    OwnedRegion a = rectangleRegion(20, 30, 60, 70);
    layer_->addRegion(a.get(), FALSE);
    // Empties the pending box, so what it holds later comes from the second add alone.
    layer_->refresh(FALSE);
    EXPECT_TRUE(pendingA().isEmpty());
    layer_->addRegion(a.get(), FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(layer_->viewRegionCount(), 1);
    EXPECT_TRUE(picture_->isRegionLayerPending());
    EXPECT_EQ(pendingA(), BBOX(30, 20, 60, 70));
    // One removal is enough after two adds, because the region is listed once.
    layer_->removeRegion(a.get(), FALSE);
    EXPECT_EQ(layer_->viewRegionCount(), 0);
    EXPECT_NO_FAILURE();
}

TEST_F(RegionLayerTest, RefreshWaitsWhileSuspendedThenRebuildsEverything) {
    OwnedRegion a = rectangleRegion(10, 10, 50, 40), b = rectangleRegion(200, 120, 260, 190);
    // Activating the canvas layer in SetUp may already have caused supplies, so the test compares
    // with this count and not with 0.
    const std::int32_t supplied = cv_->supplies;
    picture_->setUpdatesSuspended(TRUE);
    layer_->addRegion(a.get(), FALSE);
    layer_->addRegion(b.get(), FALSE);
    // The adds still gather their boxes while updates are suspended; it is the rebuild that waits.
    // The copy shows later that the refused refresh left the box alone.
    const BBOX gathered = pendingA();
    layer_->refresh(TRUE);
    EXPECT_TRUE(picture_->isRegionLayerPending()) << "nothing happens while suspended";
    EXPECT_EQ(pendingA(), gathered);
    EXPECT_EQ(cv_->supplies, supplied);
    picture_->setUpdatesSuspended(FALSE);
    // This refresh works from what was kept during the suspension; if the earlier one had dropped
    // it, the two regions could be missing from the veil.
    layer_->refresh(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(picture_->isRegionLayerPending());
    EXPECT_TRUE(pendingA().isEmpty());
    EXPECT_TRUE(shows(veil(coverage({a.get(), b.get()}), display_, false), "resumed"));
}

TEST_F(RegionLayerTest, FarPendingBoxesAreRebuiltApartAndOverlappingOnesTogether) {
    // left and right lie far apart, while near overlaps left from 30 to 40 on both axes. keep
    // stays shown throughout, outside the first two rebuilt boxes but inside the large union
    // formed later.
    OwnedRegion left = rectangleRegion(10, 10, 40, 40), right = rectangleRegion(250, 150, 290, 190);
    OwnedRegion keep = rectangleRegion(130, 80, 150, 100), near = rectangleRegion(30, 30, 60, 60);
    layer_->addRegion(left.get(), FALSE);
    layer_->addRegion(keep.get(), FALSE);
    layer_->refresh(FALSE);
    // One region goes, another comes far away: two areas, the removed first.
    layer_->removeRegion(left.get(), FALSE);
    layer_->addRegion(right.get(), FALSE);
    // Emptied after the edits, so that the list holds the supplies made by the refresh.
    cv_->supplied_boxes.clear();
    layer_->refresh(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(cv_->supplied_boxes, (std::vector<BBOX>{BBOX(10, 10, 40, 40), BBOX(150, 250, 290, 190)}));
    // Overlapping boxes are rebuilt as their union.
    layer_->removeRegion(right.get(), FALSE);
    layer_->addRegion(left.get(), FALSE);
    // left is shown and taken away again before the refresh: it is absent from the final veil, yet
    // its box still counts towards the area to rebuild.
    layer_->removeRegion(left.get(), FALSE);
    layer_->addRegion(near.get(), FALSE);
    cv_->supplied_boxes.clear();
    layer_->refresh(TRUE);
    ASSERT_EQ(cv_->supplied_boxes.size(), 1u);
    // The union of right (x 250 to 290, y 150 to 190), left (10 to 40 both ways) and near (30 to
    // 60 both ways): smallest start 10, 10 and largest end 290, 190.
    EXPECT_EQ(cv_->supplied_boxes[0], BBOX(10, 10, 290, 190));
    // keep was not edited in this step but lies within the rebuilt union, so its hole in the veil
    // must survive the rebuild.
    EXPECT_TRUE(shows(veil(coverage({keep.get(), near.get()}), display_, false), "after"));
    EXPECT_NO_FAILURE();
}

TEST_F(RegionLayerTest, OpacityChangesTheValueAndRedisplaysTheMask) {
    OwnedRegion a = rectangleRegion(10, 10, 40, 40);
    layer_->addRegion(a.get(), FALSE);
    layer_->refresh(FALSE);
    cv_->supplied_boxes.clear();
    layer_->setOpacity(0.2f);
    ASSERT_NO_FAILURE();
    // 0.2 * 255 = 51. The supply covers the whole visible box and not just the region's, since the
    // veil lies everywhere outside the region.
    EXPECT_EQ(layer_->viewOpacity(), 51);
    ASSERT_EQ(cv_->supplied_boxes.size(), 1u);
    EXPECT_EQ(cv_->supplied_boxes[0], WHOLE);
    const std::uint8_t display[4] = {51, 51, 0, 0};
    EXPECT_TRUE(shows(veil(coverage({a.get()}), display, false), "opacity"));
}

}  // namespace

namespace {

// The rectangle over the shown regions follows every edit, the same box
// set again included: empty without regions, each region's box, the union,
// and a region whose box changed in place.
TEST_F(RegionLayerTest, TheRectangleFollowsTheRegionsThroughRepeatedEdits) {
    OwnedRegion a = rectangleRegion(20, 30, 120, 90), b = rectangleRegion(100, 60, 180, 150);
    auto rectangle = [&] {
        BBOX box;
        layer_->viewRectangleBBox(&box);
        return box;
    };
    auto boxOf = [](std::initializer_list<REGION*> regions) {
        FLOAT_BBOX total;
        for (REGION* r : regions) total.expandToInclude(r->viewBBox());
        BBOX box;
        box.setFromFloatBBox(total);
        return box;
    };
    // The answer for no regions is taken from the layer itself, so the test asks that it come back
    // unchanged, whatever its numbers are.
    const BBOX empty = rectangle();
    // The second round starts with b still shown from the end of the first, so the same edits run
    // from a different state. No refresh is called: the rectangle has to follow the edits alone.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        layer_->removeAllRegions(FALSE);
        EXPECT_EQ(rectangle(), empty);
        layer_->addRegion(a.get(), FALSE);
        EXPECT_EQ(rectangle(), boxOf({a.get()}));
        layer_->addRegion(b.get(), FALSE);
        EXPECT_EQ(rectangle(), boxOf({a.get(), b.get()}));
        layer_->removeRegion(a.get(), FALSE);
        // Removing a must shrink the box, from x 20 to 180 down to x 100 to 180; a union that
        // could just grow would fail here.
        EXPECT_EQ(rectangle(), boxOf({b.get()}));
        layer_->removeAllRegions(FALSE);
        // Clearing a layer that already has no regions must change nothing and report no failure.
        layer_->removeAllRegions(FALSE);
        EXPECT_EQ(rectangle(), empty);
        layer_->addRegion(b.get(), FALSE);
        EXPECT_EQ(rectangle(), boxOf({b.get()}));
        ASSERT_NO_FAILURE();
    }
    layer_->removeAllRegions(FALSE);
    EXPECT_NO_FAILURE();
}

}  // namespace

namespace {

// Edits of the shown regions run twice, once as they come and once with the
// mask's clears held back over the whole run (as a drop shadow holds them):
// every read of the mask (the store asked for through the layer, after a
// refresh, and at the end after the release) gives the same bytes both ways.
enum HELD_CLEAR_STEP { HC_ADD, HC_REMOVE, HC_RESHAPE, HC_SOFTEN, HC_REFRESH, HC_READ };
// One step of a run. HC_RESHAPE uses the four coordinates and HC_SOFTEN uses w, so {HC_SOFTEN, 0,
// 0, 0, 0, 0, 8} is a soft edge of 8 on region 0, with four unused zeros before the width.
struct HeldClearEdit {
    HeldClearEdit(HELD_CLEAR_STEP s, int r, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0,
                  std::int32_t d = 0, std::int32_t width = 0)
        : step(s), region(r), x0(a), y0(b), x1(c), y1(d), w(width) {}
    HELD_CLEAR_STEP step;
    int region;                      // 0 or 1
    std::int32_t x0, y0, x1, y1, w;  // the new rectangle, or the soft edge w
};

// Plays the edits on a picture, layer and regions of its own, so two calls start alike and differ
// just in held. Returns one copy of the mask per read, the first taken before the edits and the
// last after them.
std::vector<std::vector<std::uint8_t>> heldClearReads(const std::vector<HeldClearEdit>& edits, bool held) {
    auto picture = std::make_unique<PICTURE>(W, H);
    char colour[4] = {char(255), char(255), 0, 0};
    auto layer = std::make_unique<REGION_LAYER>(nullptr, picture.get(), 0.9f, colour);
    // Keeps each shape until the function returns, including those a region has since exchanged.
    // Growth of the vector moves the owning pointers, not the shapes, so raw pointers to them stay
    // good.
    std::vector<std::unique_ptr<GEOM_COMP>> shapes;
    shapes.emplace_back(RECTANGLE::create(LONG_POINT(20, 20), LONG_POINT(120, 90)));
    shapes.emplace_back(RECTANGLE::create(LONG_POINT(90, 60), LONG_POINT(200, 150)));
    std::unique_ptr<REGION> regions[2] = {std::unique_ptr<REGION>(REGION::create(shapes[0].get(), "a")),
                                          std::unique_ptr<REGION>(REGION::create(shapes[1].get(), "b"))};
    std::vector<std::vector<std::uint8_t>> reads;
    auto read = [&] {
        PIX_STORE* store = nullptr;
        layer->viewDisplayStore(&store);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(W) * H * 4);
        // Without a store the bytes stay zero but are recorded all the same, so the number of
        // reads depends on the edits alone.
        if (store) store->copyToPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(bytes.data()), TRUE);
        reads.push_back(bytes);
    };
    read();  // the mask made, clear
    if (held) layer->holdClears();
    for (const HeldClearEdit& e : edits) {
        // Looked up for each step, so HC_REFRESH and HC_READ need a region of 0 or 1 as well,
        // though they do not use it.
        REGION* r = regions[e.region].get();
        switch (e.step) {
            case HC_ADD: layer->addRegion(r, FALSE); break;
            case HC_REMOVE: layer->removeRegion(r, FALSE); break;
            case HC_RESHAPE:
                shapes.emplace_back(RECTANGLE::create(LONG_POINT(e.x0, e.y0), LONG_POINT(e.x1, e.y1)));
                // The region changes first and the layer is told afterwards, so updateRegion
                // already meets the new shape.
                r->setShape(shapes.back().get());
                layer->updateRegion(r, FALSE);
                break;
            case HC_SOFTEN:
                // This is the shape made last, whichever region it belongs to, so HC_SOFTEN has to
                // follow an HC_RESHAPE of the same region, as it does in the cases below.
                shapes.back()->setAntiAliased(FALSE);
                r->setCurrentSoftEdge(e.w);
                layer->updateRegion(r, FALSE);
                break;
            case HC_REFRESH:
                layer->refresh(FALSE);
                read();
                break;
            // Reads with the edits not yet refreshed, so the layer has to give a correct mask on
            // being asked for its store.
            case HC_READ: read(); break;
        }
    }
    // Released before the last read, so that read shows the mask after the held clears have been
    // settled.
    if (held) layer->releaseClears();
    read();
    // The layer lets go of the regions, then is destroyed, and the regions go last, so it is never
    // left pointing at a deleted one.
    layer->removeAllRegions(FALSE);
    layer.reset();
    for (auto& r : regions) r.reset();
    return reads;
}

TEST_F(RegionLayerTest, HeldClearsGiveTheMaskOfClearsMadeAtOnce) {
    const struct {
        const char* name;
        std::vector<HeldClearEdit> edits;
    } cases[] = {
        {"moved, softened, drawn, put back",
         {{HC_ADD, 0},
          {HC_REFRESH, 0},
          {HC_RESHAPE, 0, 40, 35, 140, 105},
          {HC_SOFTEN, 0, 0, 0, 0, 0, 8},
          {HC_REFRESH, 0},
          {HC_SOFTEN, 0, 0, 0, 0, 0, 0},
          {HC_RESHAPE, 0, 20, 20, 120, 90},
          {HC_RESHAPE, 0, 20, 20, 120, 90}}},
        {"moved far: two areas rebuilt apart",
         {{HC_ADD, 0},
          {HC_REFRESH, 0},
          {HC_RESHAPE, 0, 200, 120, 290, 190},
          {HC_SOFTEN, 0, 0, 0, 0, 0, 5},
          {HC_REFRESH, 0},
          {HC_RESHAPE, 0, 20, 20, 120, 90},
          {HC_SOFTEN, 0, 0, 0, 0, 0, 0}}},
        {"two regions, the first moved over the second",
         {{HC_ADD, 0},
          {HC_ADD, 1},
          {HC_REFRESH, 0},
          {HC_RESHAPE, 0, 70, 50, 170, 120},
          {HC_SOFTEN, 0, 0, 0, 0, 0, 6},
          {HC_REFRESH, 0},
          {HC_RESHAPE, 0, 20, 20, 120, 90},
          {HC_SOFTEN, 0, 0, 0, 0, 0, 0},
          {HC_REFRESH, 0}}},
        {"the second moved while the first stays",
         {{HC_ADD, 0},
          {HC_ADD, 1},
          {HC_REFRESH, 0},
          {HC_RESHAPE, 1, 150, 100, 260, 180},
          {HC_REFRESH, 0},
          {HC_RESHAPE, 1, 90, 60, 200, 150}}},
        {"read without a refresh, then removed",
         {{HC_ADD, 0},
          {HC_REFRESH, 0},
          {HC_RESHAPE, 0, 60, 40, 160, 110},
          {HC_READ, 0},
          {HC_REMOVE, 0},
          {HC_READ, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plain = heldClearReads(c.edits, false);
        ASSERT_NO_FAILURE();
        const auto held = heldClearReads(c.edits, true);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(plain.size(), held.size());
        // Two blank runs would also be equal, so at least one read in each case must hold a
        // nonzero first byte of a pixel.
        bool some_alpha = false;
        for (std::size_t k = 0; k < plain.size(); ++k) {
            SCOPED_TRACE("read " + std::to_string(k));
            for (std::size_t i = 0; i < plain[k].size(); i += 4) some_alpha |= plain[k][i] != 0;
            ASSERT_TRUE(plain[k] == held[k]);
        }
        EXPECT_TRUE(some_alpha);
    }
}

}  // namespace
