// The curtain of the current op layer: the graphics after it leave the
// pixels exactly as if they were skipped, only the boxes that change are
// repainted, clearing it brings every graphic back, Show All starts at it and
// a graphic taken out of the layer takes the curtain with it. Also the
// selection mask's display flag and the clearing of the operation selection.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/ops/skip_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "support/bred_drive.h"

namespace {

struct CURTAIN_PAINT {
    BBOX box;
    std::uint8_t add;
};

// Five lenses side by side, each adding its value inside its box.
const CURTAIN_PAINT CURTAIN_PAINTS[5] = {
    {BBOX(10, 5, 30, 40), 11}, {BBOX(20, 25, 50, 60), 23}, {BBOX(40, 45, 70, 80), 31},
    {BBOX(60, 70, 90, 100), 43}, {BBOX(5, 90, 120, 118), 57},
};

class PictureCurtainTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        display_ = giveDisplay(*picture_);
        for (const CURTAIN_PAINT& paint : CURTAIN_PAINTS) {
            LENS* lens = nullptr;
            picture_->addLens(ownRegion(paint.box.top - 2, paint.box.left - 2, paint.box.right + 2, paint.box.bottom + 2), &lens);
            ASSERT_NE(lens, nullptr);
            SELECTION* selection = picture_->viewSelection();
            selection->clear(FALSE);
            selection->addLens(lens, FALSE);
            TestOpSettings s;
            s.box = paint.box;
            s.add = paint.add;
            s.cacheable = FALSE;
            ProbeOp op(s);
            bred_->perform(&op);
            selection->clear(FALSE);
            lenses_.push_back(lens);
        }
        ASSERT_NO_FAILURE();
        paintAll();
        ASSERT_EQ(displayBytes(display_), expectedWith({0, 1, 2, 3, 4}));
        clearRecords();
    }

    static std::vector<std::uint8_t> expectedWith(const std::vector<int>& shown) {
        std::vector<std::uint8_t> out(DISPLAY_SIDE * DISPLAY_SIDE);
        for (std::int32_t y = 0; y < DISPLAY_SIDE; ++y)
            for (std::int32_t x = 0; x < DISPLAY_SIDE; ++x)
                out[y * DISPLAY_SIDE + x] = static_cast<std::uint8_t>((x + 3 * y) % 200);
        for (int i : shown) {
            const BBOX& b = CURTAIN_PAINTS[i].box;
            for (std::int32_t y = b.top; y <= b.bottom; ++y)
                for (std::int32_t x = b.left; x <= b.right; ++x) out[y * DISPLAY_SIDE + x] += CURTAIN_PAINTS[i].add;
        }
        return out;
    }
    void paintAll() {
        const std::vector<std::uint8_t> base = expectedWith({});
        std::copy(base.begin(), base.end(), display_->pageBytes(0));
        picture_->viewCurrentOpLayer()->replayOn(picture_.get());
    }
    // Inside every updated box the pixels of a full replay, elsewhere what
    // was shown before.
    void showUpdates() {
        const std::vector<std::uint8_t> shown = displayBytes(display_);
        paintAll();
        const std::vector<std::uint8_t> full = displayBytes(display_);
        std::vector<std::uint8_t> out = shown;
        for (const auto& areas : picture_->updated_areas) {
            BBOX box;
            areas.first.intersect(BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1), box);
            for (std::int32_t y = box.top; y <= box.bottom; ++y)
                for (std::int32_t x = box.left; x <= box.right; ++x) out[y * DISPLAY_SIDE + x] = full[y * DISPLAY_SIDE + x];
        }
        std::copy(out.begin(), out.end(), display_->pageBytes(0));
        clearRecords();
    }
    void clearRecords() {
        picture_->noted_areas.clear();
        picture_->updated_areas.clear();
    }
    static BBOX unionOf(const std::vector<int>& members) {
        BBOX out;
        for (int i : members) out.expandToInclude(CURTAIN_PAINTS[i].box);
        return out;
    }

    MEMORY_PIX_STORE* display_ = nullptr;
    std::vector<LENS*> lenses_;
};

// After the second of five lenses the pixels are those of the picture with
// the last three skipped directly; moving it repaints only the lenses that
// cross it; cleared, all five show again.
TEST_F(PictureCurtainTest, GraphicsAfterTheCurtainLeaveThePixelsAsIfSkipped) {
    picture_->setCurtain(lenses_[1]);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->viewCurtain(), lenses_[1]);
    ASSERT_EQ(picture_->updated_areas.size(), 1u) << "one update";
    EXPECT_EQ(picture_->noted_areas, std::vector<BBOX>{unionOf({2, 3, 4})});
    showUpdates();
    const std::vector<std::uint8_t> curtained = displayBytes(display_);
    EXPECT_EQ(curtained, expectedWith({0, 1}));
    for (const LENS* lens : lenses_) EXPECT_FALSE(lens->isDisabled()) << "the stored skip flags stay";

    // The same picture with the three lenses skipped and no curtain.
    picture_->clearCurtain();
    ASSERT_NO_FAILURE();
    for (int i : {2, 3, 4}) {
        SKIP_OP skip;
        skip.setTarget(lenses_[static_cast<std::size_t>(i)], nullptr, TRUE);
        bred_->perform(&skip);
    }
    ASSERT_NO_FAILURE();
    paintAll();
    EXPECT_EQ(displayBytes(display_), curtained) << "curtain and skip paint the same";
    for (int i : {2, 3, 4}) {
        SKIP_OP show;
        show.setTarget(lenses_[static_cast<std::size_t>(i)], nullptr, FALSE);
        bred_->perform(&show);
    }
    ASSERT_NO_FAILURE();

    struct STEP {
        GRAPHIC* at;  // null: cleared
        std::vector<int> shown;
        std::vector<int> repainted;
    };
    paintAll();
    picture_->setCurtain(lenses_[1]);
    showUpdates();
    const STEP steps[] = {
        {lenses_[3], {0, 1, 2, 3}, {2, 3}},
        {lenses_[0], {0}, {1, 2, 3}},
        {lenses_[0], {0}, {}},
        {nullptr, {0, 1, 2, 3, 4}, {1, 2, 3, 4}},
        {lenses_[4], {0, 1, 2, 3, 4}, {}},
    };
    for (const STEP& step : steps) {
        if (step.at) picture_->setCurtain(step.at);
        else picture_->clearCurtain();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picture_->viewCurtain(), step.at);
        if (step.repainted.empty()) {
            EXPECT_TRUE(picture_->updated_areas.empty());
        } else {
            EXPECT_EQ(picture_->noted_areas, std::vector<BBOX>{unionOf(step.repainted)});
        }
        showUpdates();
        EXPECT_EQ(displayBytes(display_), expectedWith(step.shown));
    }
}

// Show All clears the skips from the curtain on and leaves those before it.
TEST_F(PictureCurtainTest, ShowAllStartsAtTheCurtain) {
    for (int i : {0, 3}) {
        SKIP_OP skip;
        skip.setTarget(lenses_[static_cast<std::size_t>(i)], nullptr, TRUE);
        bred_->perform(&skip);
    }
    picture_->setCurtain(lenses_[2]);
    ASSERT_NO_FAILURE();
    SKIP_OP all;
    all.showAll(bred_.get());
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(lenses_[0]->isDisabled()) << "before the curtain: kept";
    EXPECT_FALSE(lenses_[3]->isDisabled());
    picture_->clearCurtain();
    paintAll();
    EXPECT_EQ(displayBytes(display_), expectedWith({1, 2, 3, 4}));
}

// The curtain deleted: the graphics behind it come back, nothing dangles.
TEST_F(PictureCurtainTest, ADeletedCurtainTakesTheCurtainAlong) {
    picture_->setCurtain(lenses_[2]);
    ASSERT_NO_FAILURE();
    picture_->viewSelection()->addLens(lenses_[2], FALSE);
    DELETE_OP remove;
    bred_->perform(&remove);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->viewCurtain(), nullptr);
    paintAll();
    EXPECT_EQ(displayBytes(display_), expectedWith({0, 1, 3, 4}));
}

TEST_F(PictureCurtainTest, SelectionMaskFlagAndOperationSelection) {
    Boolean flag = TRUE;
    picture_->viewRegionLayerFlag(&flag);
    EXPECT_FALSE(flag);
    for (Boolean show : {TRUE, TRUE, FALSE, TRUE, FALSE}) {
        picture_->showSelectionMask(show);
        ASSERT_NO_FAILURE();
        picture_->viewRegionLayerFlag(&flag);
        EXPECT_EQ(flag, show);
        EXPECT_EQ(picture_->viewRegionLayer()->isVeilInside(), show);
    }

    std::vector<BRED_OP*> ops;
    for (LENS* lens : {lenses_[0], lenses_[3]}) {
        const std::vector<BRED_OP*> of = opsOf(lens->viewOpList());
        ASSERT_FALSE(of.empty());
        picture_->selectOperation(of.front());
        ops.push_back(of.front());
    }
    ASSERT_NO_FAILURE();
    for (BRED_OP* op : ops) EXPECT_TRUE(op->isListMarked());
    picture_->clearOpSelection();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(picture_->viewSelectedOps().empty());
    for (BRED_OP* op : ops) EXPECT_FALSE(op->isListMarked());
}

}  // namespace
