// The magic wand: clicks driven through the edit controller on a picture of
// flat colour patches. A click with nothing selected makes one selected lens
// of the contiguous patch under it (a hole kept without smoothing, closed by
// the default radius); Shift adds another patch to the selected lens, the
// combine mode 3 cuts one out, and cutting everything deletes the selection;
// a rectangle lens turns into a mask first; fast mode refuses the click; a
// selection of groups at the release is refused. Random runs of clicks with
// undo and redo give back the stored tree after each step.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/geometry/base/modifier_codes.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/ops/grow_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/color_dist_filt.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "support/bred_drive.h"
#include "support/fake_user_prompt.h"
#include "support/memory_pix_store.h"
#include "support/text_stand_in.h"
#include "support/undo_walk.h"

namespace {

struct GrowRgb {
    std::uint8_t r, g, b;
};
constexpr GrowRgb GROW_GREY{60, 60, 60};
constexpr GrowRgb GROW_RED{200, 30, 30};
constexpr GrowRgb GROW_GREEN{30, 200, 30};
constexpr GrowRgb GROW_BLACK{0, 0, 0};
const BBOX GROW_WHOLE(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1);

// The patches of the picture (top, left, right, bottom).
const BBOX GROW_PATCH_A(20, 20, 59, 49);  // red, with a 2 x 2 black hole
const BBOX GROW_HOLE(34, 39, 40, 35);
const BBOX GROW_PATCH_B(20, 80, 99, 49);  // red, apart from A
const BBOX GROW_PATCH_C(70, 20, 59, 99);  // green

class GrowOpTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        session_->viewGrowOp(&grow_);
        ASSERT_NE(grow_, nullptr);
        grow_->setSmoothingRadius(GROW_OP::DEFAULT_SMOOTHING);
        // The session's op keeps what the last user set: the patches below
        // are told apart at a distance of 0.25 on each GrowRgb channel.
        ASSERT_NE(grow_->viewColorFilter(), nullptr);
        grow_->viewColorFilter()->setColorModelAndDistances(COLOR_MODEL_RGB, 0.25f, 0.25f, 0.25f);
        grow_->selection_mode = 1;
        session_->setCurrentTool(grow_);
        display_ = std::make_unique<MEMORY_PIX_STORE>();
        display_->_create(DISPLAY_SIDE, DISPLAY_SIDE, RGBA8, 32, 32, 72.0f, nullptr, 1, FALSE, 255);
        pixels_.assign(static_cast<std::size_t>(DISPLAY_SIDE) * DISPLAY_SIDE, GROW_GREY);
        paint(GROW_PATCH_A, GROW_RED);
        paint(GROW_HOLE, GROW_BLACK);
        paint(GROW_PATCH_B, GROW_RED);
        paint(GROW_PATCH_C, GROW_GREEN);
        storePixels();
    }
    void TearDown() override {
        session_->setCurrentTool(nullptr);
        picture_->setDisplayStore(nullptr);
        BredTest::TearDown();
        display_.reset();
    }
    void paint(const BBOX& box, GrowRgb colour) {
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x)
                pixels_[static_cast<std::size_t>(y) * DISPLAY_SIDE + x] = colour;
    }
    void storePixels() {
        std::vector<std::uint8_t> bytes;
        for (const GrowRgb& c : pixels_) bytes.insert(bytes.end(), {255, c.r, c.g, c.b});
        display_->putPixelBuffer(RGBA8, GROW_WHOLE, reinterpret_cast<char*>(bytes.data()), FALSE);
        picture_->setDisplayStore(display_.get());
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }
    // A click at (x, y) with the modifier held; false when it failed.
    bool click(std::int32_t x, std::int32_t y, std::int16_t modifier = 0) {
        char script[64];
        std::snprintf(script, sizeof script, "D%d.5,%d.5 U%d.5,%d.5", x, y, x, y);
        return drive(*bred_, script, DRIVE_KEYS{modifier, 0});
    }
    static MaskGrid gridOfBoxes(std::initializer_list<BBOX> set, std::initializer_list<BBOX> cleared = {}) {
        MaskGrid g(GROW_WHOLE);
        for (const BBOX& b : set)
            for (std::int32_t y = b.top; y <= b.bottom; ++y)
                for (std::int32_t x = b.left; x <= b.right; ++x) g.at(x, y) = 1;
        for (const BBOX& b : cleared)
            for (std::int32_t y = b.top; y <= b.bottom; ++y)
                for (std::int32_t x = b.left; x <= b.right; ++x) g.at(x, y) = 0;
        return g;
    }
    // The one selected lens's mask as a grid (empty grid when not a mask).
    MaskGrid selectedMask() {
        LENS* lens = picture_->viewSelection()->viewFirstLens();
        auto* mask = lens ? dynamic_cast<PIX_MAP*>(lens->viewRegion()->viewShape()) : nullptr;
        return mask ? gridOf(mask, GROW_WHOLE) : MaskGrid();
    }
    void selectLens(LENS* lens) {
        picture_->viewSelection()->addLens(lens, FALSE);
        picture_->viewRbandRendLayer()->addShape(lens->viewRegion()->viewShape(), RBAND_KIND_SELECTION, FALSE);
    }

    GROW_OP* grow_ = nullptr;
    std::unique_ptr<MEMORY_PIX_STORE> display_;
    std::vector<GrowRgb> pixels_;
};

TEST_F(GrowOpTest, AClickWithNothingSelectedMakesOneSelectedLensOfThePatch) {
    struct Case {
        std::int16_t radius;
        MaskGrid want;
    };
    const Case cases[] = {
        {0, gridOfBoxes({GROW_PATCH_A}, {GROW_HOLE})},  // no smoothing: the hole stays
        {5, gridOfBoxes({GROW_PATCH_A})},          // closed by the default radius
        {1, gridOfBoxes({GROW_PATCH_A})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        startNewPicture();
        ASSERT_NO_FATAL_FAILURE(storePixels());
        session_->setCurrentTool(grow_);
        grow_->setSmoothingRadius(c.radius);
        ASSERT_TRUE(click(30, 25)) << statusMessage() << " at " << statusLocation();
        ASSERT_EQ(lensesOf(*picture_).size(), 1u);
        SELECTION* selection = picture_->viewSelection();
        EXPECT_EQ(selection->viewMode(), SELECTION_LENSES);
        EXPECT_EQ(selection->viewFirstLens(), lensesOf(*picture_)[0]);
        EXPECT_EQ(selectedMask(), c.want);
        // The outline shown is the lens's mask; the click shape is gone.
        RBAND_REND_LAYER* rband = picture_->viewRbandRendLayer();
        EXPECT_EQ(rband->viewFirstShape(RBAND_KIND_SELECTION), selection->viewFirstLens()->viewRegion()->viewShape());
        EXPECT_EQ(grow_->viewColorFilter()->viewSeedCount(), 0) << "seeds dropped";
    }
}

// A stroke seeds from every pixel under it: from the red patch across the
// grey (whose tolerance takes the black hole too) the area is everything
// but the green patch; a click on the grey alone leaves the red patches out.
TEST_F(GrowOpTest, AStrokeSeedsFromEveryPixelUnderIt) {
    grow_->setSmoothingRadius(0);
    ASSERT_TRUE(drive(*bred_, "D30.5,25.5 G45.5,25.5 G70.5,25.5 U70.5,25.5")) << statusMessage();
    MaskGrid want = gridOfBoxes({GROW_WHOLE}, {GROW_PATCH_C});
    EXPECT_EQ(selectedMask(), want);
    picture_->dropSelection(FALSE);
    startNewPicture();
    ASSERT_NO_FATAL_FAILURE(storePixels());
    session_->setCurrentTool(grow_);
    ASSERT_TRUE(click(5, 5)) << statusMessage();
    EXPECT_EQ(selectedMask(), gridOfBoxes({GROW_WHOLE}, {GROW_PATCH_A, GROW_PATCH_B, GROW_PATCH_C}));
}

TEST_F(GrowOpTest, ShiftAddsModeThreeRemovesAndRemovingEverythingDeletesTheSelection) {
    ASSERT_TRUE(click(30, 25)) << statusMessage();
    ASSERT_EQ(selectedMask(), gridOfBoxes({GROW_PATCH_A}));
    // Shift: the green patch joins the lens (and a red one, which the seeds
    // of that click pick, not the first click's).
    ASSERT_TRUE(click(40, 80, MODIFIER_SHIFT)) << statusMessage();
    EXPECT_EQ(selectedMask(), gridOfBoxes({GROW_PATCH_A, GROW_PATCH_C}));
    ASSERT_TRUE(click(90, 30, MODIFIER_SHIFT)) << statusMessage();
    EXPECT_EQ(selectedMask(), gridOfBoxes({GROW_PATCH_A, GROW_PATCH_B, GROW_PATCH_C}));
    ASSERT_EQ(lensesOf(*picture_).size(), 1u);
    // Combine mode 3 without Shift cuts out.
    grow_->selection_mode = 3;
    ASSERT_TRUE(click(40, 80)) << statusMessage();
    EXPECT_EQ(selectedMask(), gridOfBoxes({GROW_PATCH_A, GROW_PATCH_B}));
    ASSERT_TRUE(click(90, 30)) << statusMessage();
    EXPECT_EQ(selectedMask(), gridOfBoxes({GROW_PATCH_A}));
    // Cutting out the rest leaves an empty mask: the lens is deleted.
    ASSERT_TRUE(click(30, 25)) << statusMessage() << " at " << statusLocation();
    EXPECT_TRUE(lensesOf(*picture_).empty());
    EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_NONE);
}

TEST_F(GrowOpTest, ARectangleLensBecomesAMaskBeforeTheAreaIsAdded) {
    auto rectangleAt = [] {
        auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
        rectangle->setCorners(FLOAT_POINT(100, 100), FLOAT_POINT(110, 108));
        return rectangle;
    };
    // The rectangle's pixels by the region's own conversion, and the patch.
    MaskGrid want = gridOfBoxes({GROW_PATCH_B});
    {
        std::unique_ptr<RECTANGLE> reference(rectangleAt());
        std::unique_ptr<REGION> plain(REGION::create(reference.get(), "reference"));
        PIX_MAP converted(nullptr);
        plain->_viewPixMap(&converted, 1);
        const MaskGrid rect_pixels = gridOf(&converted, GROW_WHOLE);
        ASSERT_GT(rect_pixels.count(), 0);
        for (std::size_t i = 0; i < want.bits.size(); ++i) want.bits[i] |= rect_pixels.bits[i];
    }
    LENS* lens = nullptr;
    picture_->addLens(REGION::create(rectangleAt(), "test"), &lens);
    ASSERT_NE(lens, nullptr);
    selectLens(lens);
    grow_->setSmoothingRadius(0);
    ASSERT_TRUE(click(90, 30, MODIFIER_SHIFT)) << statusMessage() << " at " << statusLocation();
    auto* mask = dynamic_cast<PIX_MAP*>(lens->viewRegion()->viewShape());
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(gridOf(mask, GROW_WHOLE), want);
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewFirstShape(RBAND_KIND_SELECTION), mask);
    // Deleted through the delete op, which takes the lens's new shape with
    // it.
    DELETE_OP del;
    bred_->perform(&del);
    EXPECT_FALSE(statusFailed()) << statusMessage();
    EXPECT_TRUE(lensesOf(*picture_).empty());
}

// A text lens asks message 3000 first: Cancel changes nothing (the click
// shape leaves the rubber-band layer).
TEST_F(GrowOpTest, ATextLensAsksBeforeItIsChanged) {
    grow_->setSmoothingRadius(0);
    ASSERT_TRUE(click(30, 25)) << statusMessage();
    LENS* lens = picture_->viewSelection()->viewFirstLens();
    ASSERT_NE(lens, nullptr);
    OUTLINE_TEXT* text = new STAND_IN_TEXT("text");
    lens->viewRegion()->setLinkAt(REGION::TEXT_LINK, text);
    const MaskGrid before = selectedMask();
    {
        FakeUserPrompt prompt(USER_PROMPT_ANSWER::Cancel);
        ASSERT_TRUE(click(90, 30, MODIFIER_SHIFT)) << statusMessage();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, 3000);
    }
    EXPECT_EQ(selectedMask(), before);
    EXPECT_EQ(lens->viewRegion()->viewTextObject(), text);
    EXPECT_EQ(grow_->viewClickShape()->viewRbandRendLayer(), nullptr);
    // With nobody to ask the answer is Cancel.
    ASSERT_TRUE(click(90, 30, MODIFIER_SHIFT)) << statusMessage();
    EXPECT_EQ(selectedMask(), before);
    EXPECT_EQ(lens->viewRegion()->viewTextObject(), text);
}

TEST_F(GrowOpTest, FastModeRefusesTheClickBeforeAnythingIsShown) {
    std::string shown;
    session_->setMessageDisplay([&shown](const std::string& text) { shown = text; });
    picture_->setFastModeFactor(2);
    EXPECT_FALSE(click(30, 25));
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    EXPECT_STREQ(statusMessage(), "");
    clearError();
    picture_->setFastModeFactor(0);
    session_->setMessageDisplay(nullptr);
    EXPECT_EQ(shown,
              "Magic Wand\nMagic Wand can not be use while in Fast Mode.\nThis operation can only be performed in Real "
              "mode.\nOK\t");
    EXPECT_TRUE(lensesOf(*picture_).empty());
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewFirstShape(RBAND_KIND_SELECTION), nullptr);
}

TEST_F(GrowOpTest, ASelectionOfGroupsAtTheReleaseIsRefused) {
    ASSERT_TRUE(click(30, 25)) << statusMessage();
    SELECTION* selection = picture_->viewSelection();
    ASSERT_TRUE(drive(*bred_, "D90.5,30.5", DRIVE_KEYS{MODIFIER_SHIFT, 0})) << statusMessage();
    selection->setMode(SELECTION_GROUPS);
    EXPECT_FALSE(drive(*bred_, "U90.5,30.5"));
    EXPECT_EQ(statusCode(), GROW_OP_BAD_SELECTION_MODE);
    EXPECT_STREQ(statusMessage(), "Invalid selection mode");
    EXPECT_STREQ(statusLocation(), "GROW_OP::noteConstructionEnd( )");
    clearError();
    selection->setMode(SELECTION_LENSES);
    // Nothing changed; the click shape left the rubber-band layer.
    EXPECT_EQ(selectedMask(), gridOfBoxes({GROW_PATCH_A}));
    EXPECT_EQ(grow_->viewClickShape()->viewRbandRendLayer(), nullptr);
}

// Runs of clicks on a picture of 16 x 16 blocks of four colours: a new lens
// (nothing selected), Shift adding to or mode 3 cutting from a random lens,
// with undo and redo at random points; each undo and redo must give back
// the stored tree of the state it goes to.
TEST_F(GrowOpTest, UndoAndRedoOfClicksRestoreTheStoredTree) {
    const GrowRgb palette[] = {GROW_RED, GROW_GREEN, GROW_GREY, GrowRgb{30, 30, 200}};
    for (const std::uint32_t seed : {3u, 8u, 21u, 40u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto below = [&](std::uint32_t n) { return static_cast<std::int32_t>(random() % n); };
        startNewPicture();
        for (std::int32_t by = 0; by < DISPLAY_SIDE; by += 16)
            for (std::int32_t bx = 0; bx < DISPLAY_SIDE; bx += 16)
                paint(BBOX(by, bx, bx + 15, by + 15), palette[below(4)]);
        ASSERT_NO_FATAL_FAILURE(storePixels());
        session_->setCurrentTool(grow_);
        UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()));
        for (int step = 0; step < 10; ++step) {
            if (walk.undoOrRedoOn(static_cast<std::size_t>(below(6)))) continue;
            const std::vector<LENS*> lenses = lensesOf(*picture_);
            const std::int32_t kind = lenses.empty() ? 0 : below(3);
            std::string name = "new";
            std::int16_t modifier = 0;
            grow_->selection_mode = 1;
            if (kind > 0) {
                const std::size_t pick = static_cast<std::size_t>(below(static_cast<std::uint32_t>(lenses.size())));
                selectLens(lenses[pick]);
                name = (kind == 1 ? "add" : "cut") + std::to_string(pick);
                if (kind == 1) modifier = MODIFIER_SHIFT;
                else grow_->selection_mode = 3;
            }
            // Every click is an edit (the mask is rebuilt even when the
            // area adds nothing).
            ASSERT_TRUE(click(below(DISPLAY_SIDE), below(DISPLAY_SIDE), modifier))
                << statusMessage() << " at " << statusLocation() << walk.history() << " " << name;
            ASSERT_TRUE(walk.editDone(name));
        }
        walk.backToTheOldestAndForwardToTheEnd();
        grow_->selection_mode = 1;
    }
}

}  // namespace
