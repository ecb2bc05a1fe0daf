// Fast mode of a picture on its own file, seen through the current edit
// window's zoom: the reduced stores it works on, edits made while zoomed out
// and replayed exactly at full resolution on leaving (tiles of 64 and 128
// pixels), the factor following the zoom, the stores that follow the factor,
// and a shift to the newest snapshot that enters fast mode again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/pixels/store/fast_raster.h"
#include "stored_invert_op.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

constexpr std::int32_t FW = 300;
constexpr std::int32_t FH = 200;
const BBOX FULL(0, 0, FW - 1, FH - 1);

bool samePixels(const Pixels& got, const Pixels& want, const std::string& name) {
    return imagesMatch(GOLDEN_VIEW::of(got.data(), FW, FH, 4, 0, true), GOLDEN_VIEW::of(want.data(), FW, FH, 4, 0, true),
                       0, name);
}

class PictureFastModeTest : public StoredInvertPictureTest {
protected:
    void SetUp() override {
        StoredInvertPictureTest::SetUp();
        base_ = opaquePixels(std::size_t{FW} * FH, 11);
    }
    void TearDown() override {
        if (session_) session_->setCurrentBred(nullptr);
        bred_.reset();
        if (picture_) picture_->close(FALSE);
        picture_.reset();
        StoredInvertPictureTest::TearDown();
    }
    // A 300 x 200 picture on file from the random base, its stores cut in
    // tiles of the side, shown by the session's current edit window at the
    // zoom level (the whole picture visible).
    void start(std::uint32_t tile, std::int32_t level) {
        const std::string text = folder_ / ("fast" + std::to_string(tile) + ".vtl");
        VL_PATH path(text.c_str());
        picture_ = std::make_unique<PICTURE>(&path, 0.0);
        StorePtr source(FAST_RASTER::make("test"));
        source->createBlank(FW, FH, RGBA8, tile, tile, 0);
        source->putPixelBuffer(RGBA8, FULL, reinterpret_cast<char*>(base_.data()), FALSE);
        picture_->setCurrentStoreInFile(TRUE);
        picture_->_create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        ASSERT_NO_FAILURE();
        canvas_.setVisibleBBox(FULL);
        canvas_.setZoom(level);
        bred_ = std::make_unique<BRED>(picture_.get());
        bred_->setCanvas(&canvas_);
        session_->setCurrentBred(bred_.get());
        ASSERT_NO_FAILURE();
    }
    Pixels current() { return pixelsOf(picture_->viewCurrentStore(), RGBA8, FULL); }

    Pixels base_;
    Q418_CANVAS canvas_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<BRED> bred_;
};

// Edits made at factor 4 leave, once fast mode ends, the very pixels the same
// edits make at full resolution; the full-size stores are not written while
// zoomed out.
TEST_F(PictureFastModeTest, EditsInFastModeEqualTheFullResolutionEditAfterLeaving) {
    const BBOX before_box(20, 10, 150, 90), in_fast_a(50, 100, 280, 170), in_fast_b(0, 0, 60, 199);
    for (const std::uint32_t tile : {64u, 128u}) {
        SCOPED_TRACE("tiles of " + std::to_string(tile));
        start(tile, -3);
        ASSERT_NO_FATAL_FAILURE();
        addInvertingLens(*picture_, before_box);
        Pixels want = base_;
        invertReference(want, before_box, FW);
        ASSERT_TRUE(samePixels(current(), want, "before fast mode"));

        picture_->enterFastMode();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picture_->viewFastModeFactor(), 4);
        ASSERT_NE(picture_->viewFastModeStore(), nullptr);
        ASSERT_NE(picture_->viewFastModeCurrentStore(), nullptr);
        EXPECT_EQ(picture_->viewFastModeStore()->scaleFactor(), 4u);
        EXPECT_EQ(picture_->viewFastModeCurrentStore()->scaleFactor(), 4u);
        PIX_STORE* work = nullptr;
        picture_->viewWorkPixStore(&work);
        EXPECT_EQ(work, picture_->viewFastModeCurrentStore());
        addInvertingLens(*picture_, in_fast_a);
        addInvertingLens(*picture_, in_fast_b);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(samePixels(current(), want, "the current store untouched in fast mode"));
        // The reduced work store shows the edits: a pixel inside the first
        // lens only, and one under both.
        const Pixels reduced = pixelsOf(picture_->viewFastModeCurrentStore(), RGBA8, FULL);
        const std::int32_t rw = (FW + 3) / 4;
        auto reducedAt = [&](std::int32_t x, std::int32_t y) {
            return &reduced[(static_cast<std::size_t>(y / 4) * rw + x / 4) * 4];
        };
        Pixels edited = want;
        invertReference(edited, in_fast_a, FW);
        invertReference(edited, in_fast_b, FW);
        for (const auto& [x, y] : {std::pair{200, 120}, std::pair{40, 60}, std::pair{120, 40}}) {
            SCOPED_TRACE(testing::Message() << "reduced pixel over " << x << "," << y);
            EXPECT_EQ(std::memcmp(reducedAt(x, y), &edited[(static_cast<std::size_t>(y) * FW + x) * 4], 4), 0);
        }

        picture_->leaveFastMode();
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(picture_->isFastMode());
        EXPECT_EQ(picture_->viewFastModeStore(), nullptr);
        EXPECT_EQ(picture_->viewFastModeCurrentStore(), nullptr);
        EXPECT_TRUE(samePixels(current(), edited, "left fast mode"));
        EXPECT_TRUE(picture_->viewCurrentOpLayer()->viewFastModeBBox().isEmpty());
        TearDown();
        SetUp();
    }
}

// The zoom steers the factor: level -3 gives 4, the same factor again
// redraws nothing, level -1 gives 2 with stores at 2, and level 0 or above
// gives factor 1 without reduced stores (still in fast mode). Outside fast
// mode the zoom changes nothing.
TEST_F(PictureFastModeTest, TheFactorFollowsTheZoom) {
    start(64, 0);
    ASSERT_NO_FATAL_FAILURE();
    picture_->noteZoomChanged(-3, FULL);
    EXPECT_FALSE(picture_->isFastMode());
    picture_->enterFastMode();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(picture_->isFastMode());
    EXPECT_EQ(picture_->viewFastModeFactor(), 1);
    EXPECT_EQ(picture_->viewFastModeStore(), nullptr);

    struct STEP {
        std::int32_t level, factor;
        bool redraws;
    };
    for (const STEP& s : {STEP{-3, 4, true}, STEP{-3, 4, false}, STEP{-1, 2, true}, STEP{2, 1, true}}) {
        SCOPED_TRACE(testing::Message() << "level " << s.level);
        const std::int32_t notes = picture_->graphic_notes;
        picture_->noteZoomChanged(s.level, FULL);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picture_->viewFastModeFactor(), s.factor);
        EXPECT_EQ(picture_->graphic_notes != notes, s.redraws);
        if (s.factor > 1) {
            ASSERT_NE(picture_->viewFastModeStore(), nullptr);
            EXPECT_EQ(picture_->viewFastModeStore()->scaleFactor(), static_cast<std::uint32_t>(s.factor));
            EXPECT_EQ(picture_->viewFastModeCurrentStore()->scaleFactor(), static_cast<std::uint32_t>(s.factor));
        } else {
            EXPECT_EQ(picture_->viewFastModeStore(), nullptr);
        }
    }
    picture_->leaveFastMode();
    EXPECT_NO_FAILURE();
    EXPECT_FALSE(picture_->isFastMode());
}

// The region mask and the layer start store are made at the factor, dropped
// when it changes and made again at the new one.
TEST_F(PictureFastModeTest, TheRegionMaskAndLayerStartStoresFollowTheFactor) {
    start(64, -3);
    ASSERT_NO_FATAL_FAILURE();
    picture_->enterFastMode();
    ASSERT_NO_FAILURE();
    PIX_STORE* mask = nullptr;
    picture_->viewRegionMaskStore(&mask);
    PIX_STORE* start_store = nullptr;
    picture_->genOpLayerStartPixStore(&start_store, nullptr);
    ASSERT_NO_FAILURE();
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(start_store, nullptr);
    EXPECT_EQ(mask->scaleFactor(), 4u);
    EXPECT_EQ(start_store->scaleFactor(), 4u);
    picture_->noteZoomChanged(-1, FULL);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->viewExistingRegionMaskStore(), nullptr);
    picture_->viewRegionMaskStore(&mask);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(mask->scaleFactor(), 2u);
    picture_->leaveFastMode();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->viewExistingRegionMaskStore(), nullptr);
}

// With nothing visible the current layer records no change in fast mode:
// leaving replays nothing and the current store keeps its pixels.
TEST_F(PictureFastModeTest, LeavingReplaysOnlyWhenTheCurrentLayerChanged) {
    start(128, -3);
    ASSERT_NO_FATAL_FAILURE();
    const BBOX lens_box(20, 10, 150, 90);
    addInvertingLens(*picture_, lens_box);
    const Pixels before = current();
    canvas_.setVisibleBBox(BBOX());
    canvas_.setZoom(-3);
    picture_->enterFastMode();
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(picture_->viewCurrentOpLayer()->viewFastModeBBox().isEmpty());
    const std::size_t updates = picture_->updated_areas.size();
    picture_->leaveFastMode();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->updated_areas.size(), updates);
    EXPECT_FALSE(picture_->viewCurrentOpLayer()->isRendered()) << "no replay on leaving";
    EXPECT_TRUE(samePixels(current(), before, "nothing replayed"));
}

// Shifts between snapshots: with fast TRUE the picture enters fast mode
// again at the window's factor (from an older version and to the newest);
// without it fast mode ends and the newest pixels are exact.
TEST_F(PictureFastModeTest, SnapshotShiftsWithFastEnterFastModeAgain) {
    start(64, -3);
    ASSERT_NO_FATAL_FAILURE();
    const BBOX first(20, 10, 150, 90), second(60, 120, 290, 180);
    addInvertingLens(*picture_, first);
    picture_->revertToCurrent(TRUE);
    picture_->snapshot("A");
    ASSERT_NO_FAILURE();
    addInvertingLens(*picture_, second);
    picture_->revertToCurrent(TRUE);
    ASSERT_NO_FAILURE();
    Pixels newest = base_;
    invertReference(newest, first, FW);
    invertReference(newest, second, FW);

    picture_->shiftToSnapshot("A", TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(picture_->isAtLatestCkpt());
    EXPECT_EQ(picture_->viewFastModeFactor(), 4) << "an older version in fast mode";
    ASSERT_NE(picture_->viewFastModeStore(), nullptr);

    picture_->shiftToLatestSnapshot(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(picture_->isAtLatestCkpt());
    EXPECT_EQ(picture_->viewFastModeFactor(), 4) << "the newest version in fast mode again";
    ASSERT_NE(picture_->viewFastModeStore(), nullptr);
    EXPECT_EQ(picture_->viewFastModeStore()->scaleFactor(), 4u);
    PIX_STORE* work = nullptr;
    picture_->viewWorkPixStore(&work);
    EXPECT_EQ(work, picture_->viewFastModeCurrentStore());

    picture_->shiftToSnapshot("A", FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(picture_->isFastMode()) << "fast FALSE leaves fast mode";
    picture_->shiftToLatestSnapshot(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(picture_->isFastMode());
    EXPECT_EQ(picture_->viewFastModeStore(), nullptr);
    EXPECT_TRUE(samePixels(current(), newest, "the newest version"));
}

}  // namespace

namespace {

// The show-all reset of the base layer: the work store steps back through
// its levels and takes the full store's pixels over the op layers' box, so
// a committed lens no longer shows; the valid level count becomes the
// layer's index. Above the base nothing is copied.
TEST_F(PictureFastModeTest, ResettingTheWorkStoreForTheBaseShowsThePictureWithoutItsLenses) {
    start(64, 0);
    ASSERT_NO_FATAL_FAILURE();
    const BBOX lens_box(30, 20, 170, 110);
    addInvertingLens(*picture_, lens_box);
    picture_->commit();
    ASSERT_NO_FAILURE();
    Pixels inverted = base_;
    invertReference(inverted, lens_box, FW);
    ASSERT_TRUE(samePixels(current(), inverted, "the lens shows"));
    ASSERT_TRUE(samePixels(pixelsOf(picture_->viewFullStore(), RGBA8, FULL), base_, "the full store"));

    OP_LAYER* base_layer = picture_->viewCurrentOpLayer();
    ASSERT_EQ(picture_->viewOpLayerIndex(base_layer), 0);
    picture_->resetWorkStoreForLayer(base_layer);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(samePixels(current(), base_, "the lens no longer shows"));
    EXPECT_EQ(picture_->viewValidLevelCount(), 0);

    // An upper layer: the work store keeps its pixels.
    OP_LAYER* upper = nullptr;
    picture_->addOpLayer(&upper, RGBA8, nullptr, &FULL);
    ASSERT_NO_FAILURE();
    ASSERT_NE(upper, nullptr);
    const std::int32_t index = picture_->viewOpLayerIndex(upper);
    ASSERT_GT(index, 0);
    PIX_STORE* work = nullptr;
    picture_->viewWorkPixStore(&work);
    ASSERT_NE(work, nullptr);
    Pixels marked = pixelsOf(work, RGBA8, FULL);
    for (std::size_t i = 0; i < 4 * 64; i += 4) marked[i + 1] = static_cast<std::uint8_t>(~marked[i + 1]);
    work->putPixelBuffer(RGBA8, BBOX(0, 0, 63, 0), reinterpret_cast<char*>(marked.data()), FALSE);
    work->commit();
    ASSERT_NO_FAILURE();
    picture_->resetWorkStoreForLayer(upper);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixelsOf(work, RGBA8, BBOX(0, 0, 63, 0)), Pixels(marked.begin(), marked.begin() + 4 * 64));
    EXPECT_EQ(picture_->viewValidLevelCount(), index);
}

// The pending-layer queries: the first and the last op layer of the current
// list whose pending (changed) box is not empty; nothing is written when no
// layer has one.
TEST_F(PictureFastModeTest, ThePendingLayerQueriesFindTheFirstAndLastChangedLayers) {
    start(64, 0);
    ASSERT_NO_FATAL_FAILURE();
    std::vector<OP_LAYER*> layers = {picture_->viewCurrentOpLayer()};
    for (int k = 0; k < 3; ++k) {
        OP_LAYER* added = nullptr;
        picture_->addOpLayer(&added, RGBA8, nullptr, &FULL);
        ASSERT_NO_FAILURE();
        layers.push_back(added);
    }
    ASSERT_EQ(picture_->viewOpLayerCount(), 4);
    for (OP_LAYER* layer : layers) layer->clearChangedBBox();
    OP_LAYER* const untouched = reinterpret_cast<OP_LAYER*>(&layers);
    OP_LAYER* first = untouched;
    OP_LAYER* last = untouched;
    picture_->viewFirstPendingOpLayer(&first);
    picture_->viewLastPendingOpLayer(&last);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(first, untouched);
    EXPECT_EQ(last, untouched);

    const struct {
        std::vector<int> changed;
        int first, last;
    } cases[] = {{{2}, 2, 2}, {{1, 3}, 1, 3}, {{0, 2}, 0, 2}, {{0, 1, 2, 3}, 0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.first << ", last " << c.last);
        for (OP_LAYER* layer : layers) layer->clearChangedBBox();
        for (int k : c.changed) layers[static_cast<std::size_t>(k)]->addToChangedBBox(BBOX(5, 5, 9, 9));
        first = last = untouched;
        picture_->viewFirstPendingOpLayer(&first);
        picture_->viewLastPendingOpLayer(&last);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(first, layers[static_cast<std::size_t>(c.first)]);
        EXPECT_EQ(last, layers[static_cast<std::size_t>(c.last)]);
    }
}

}  // namespace
