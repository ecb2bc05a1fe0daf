// The brush-trace selection tool driven through the edit controller with the
// session's stroke shape (a freehand stroke) and a brush of one-pixel tip
// (width 10, so grow steps need 5 pixels of movement) on a picture of flat
// colour patches. Paint mode: a stroke on an empty selection makes a new
// selected lens of the painted pixels, Shift adds, Shift with Alt removes,
// removing everything deletes the selection. Grow mode: steps too close to
// the last grow point or off the picture do nothing, a later step that grows
// nothing adds nothing. A text lens asks 3000 first. SHRINK_OP erodes and
// condenses. Random strokes and shrinks with undo and redo give back the
// picture file's pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/geometry/brushes/seed_brush.h"
#include "engine/geometry/base/modifier_codes.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/area_op.h"
#include "engine/model/ops/shrink_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/color_dist_filt.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "support/bred_drive.h"
#include "support/brush_fakes.h"
#include "support/fake_user_prompt.h"
#include "support/memory_pix_store.h"
#include "support/object_file_pages.h"
#include "support/text_stand_in.h"
#include "support/undo_walk.h"

namespace {

struct RGB {
    std::uint8_t r, g, b;
};
constexpr RGB GREY{60, 60, 60};
constexpr RGB RED{200, 30, 30};
constexpr RGB GREEN{30, 200, 30};
const BBOX WHOLE(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1);
const BBOX PATCH_A(20, 20, 59, 49);  // red
const BBOX PATCH_C(70, 20, 59, 99);  // green
constexpr std::int16_t SHIFT_ALT = MODIFIER_WITH_ALT;

// The set pixels as runs "y:x0-x1", for failure messages.
std::string runsOf(const MaskGrid& g) {
    std::string out;
    for (std::int32_t y = g.box.top; y <= g.box.bottom; ++y)
        for (std::int32_t x = g.box.left; x <= g.box.right; ++x) {
            if (!g.get(x, y) || g.get(x - 1, y)) continue;
            std::int32_t end = x;
            while (g.get(end + 1, y)) ++end;
            out += " " + std::to_string(y) + ":" + std::to_string(x) + "-" + std::to_string(end);
        }
    return out.empty() ? " none" : out;
}

PageBytes pagesOf(PICTURE& picture) { return objectFilePages(picture); }
std::string describePages(const PageBytes& expected, const PageBytes& got) { return pageDifferences(expected, got); }

class AreaOpTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        session_->viewAreaOp(&area_);
        ASSERT_NE(area_, nullptr);
        area_->selection_mode = 1;
        area_->setGrowMode(AREA_OP::PAINT_MODE);
        area_->setCloseRadius(0);
        brush_.setSize(10.0f, 10.0f);
        palette_.brush = &brush_;
        session_->setBrushPaletteService(&palette_);
        stroke_ = std::make_unique<FREEHAND_STR>(
            FALSE, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE, FREEHAND_STR::LINK_SIZE));
        session_->setCurrentStrokeShape(stroke_.get());
        session_->setCurrentTool(area_);
        display_ = std::make_unique<MEMORY_PIX_STORE>();
        display_->_create(DISPLAY_SIDE, DISPLAY_SIDE, RGBA8, 32, 32, 72.0f, nullptr, 1, FALSE, 255);
        pixels_.assign(static_cast<std::size_t>(DISPLAY_SIDE) * DISPLAY_SIDE, GREY);
        paint(PATCH_A, RED);
        paint(PATCH_C, GREEN);
        storePixels();
    }
    void TearDown() override {
        session_->setCurrentTool(nullptr);
        session_->setCurrentStrokeShape(nullptr);
        session_->setBrushPaletteService(nullptr);
        picture_->setDisplayStore(nullptr);
        BredTest::TearDown();
        stroke_.reset();
        display_.reset();
    }
    void paint(const BBOX& box, RGB colour) {
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x)
                pixels_[static_cast<std::size_t>(y) * DISPLAY_SIDE + x] = colour;
    }
    void storePixels() {
        std::vector<std::uint8_t> bytes;
        for (const RGB& c : pixels_) bytes.insert(bytes.end(), {255, c.r, c.g, c.b});
        display_->putPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(bytes.data()), FALSE);
        picture_->setDisplayStore(display_.get());
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }
    // A straight stroke from (x0, y) to (x1, y) in drags of `step` pixels (the
    // last one longer rather than of one pixel, which the stroke drops).
    bool stroke(std::int32_t x0, std::int32_t x1, std::int32_t y, std::int16_t first = 0, std::int16_t second = 0,
                std::int32_t step = 3) {
        std::string script;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "D%d.5,%d.5", x0, y);
        script += buffer;
        const std::int32_t dir = x1 >= x0 ? 1 : -1;
        for (std::int32_t x = x0; x != x1;) {
            x = std::abs(x1 - x) <= step + 1 ? x1 : x + dir * step;
            std::snprintf(buffer, sizeof buffer, " G%d.5,%d.5", x, y);
            script += buffer;
        }
        std::snprintf(buffer, sizeof buffer, " U%d.5,%d.5", x1, y);
        script += buffer;
        return drive(*bred_, script.c_str(), DRIVE_KEYS{first, second});
    }
    static MaskGrid row(std::int32_t x0, std::int32_t x1, std::int32_t y, MaskGrid g = MaskGrid(WHOLE)) {
        for (std::int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) g.at(x, y) = 1;
        return g;
    }
    MaskGrid selectedMask() {
        LENS* lens = picture_->viewSelection()->viewFirstLens();
        auto* mask = lens ? dynamic_cast<PIX_MAP*>(lens->viewRegion()->viewShape()) : nullptr;
        return mask ? gridOf(mask, WHOLE) : MaskGrid();
    }
    void selectLens(LENS* lens) {
        picture_->viewSelection()->addLens(lens, FALSE);
        picture_->viewRbandRendLayer()->addShape(lens->viewRegion()->viewShape(), RBAND_KIND_SELECTION, FALSE);
    }

    AREA_OP* area_ = nullptr;
    ONE_PIXEL_TIP brush_;
    FakeBrushPalette palette_;
    std::unique_ptr<FREEHAND_STR> stroke_;
    std::unique_ptr<MEMORY_PIX_STORE> display_;
    std::vector<RGB> pixels_;
};

TEST_F(AreaOpTest, PaintingMakesANewLensShiftAddsShiftAltRemovesAndRemovingAllDeletes) {
    ASSERT_TRUE(stroke(10, 30, 10)) << statusMessage() << " at " << statusLocation();
    ASSERT_EQ(lensesOf(*picture_).size(), 1u);
    SELECTION* selection = picture_->viewSelection();
    EXPECT_EQ(selection->viewMode(), SELECTION_LENSES);
    EXPECT_EQ(selection->viewFirstLens(), lensesOf(*picture_)[0]);
    EXPECT_EQ(runsOf(selectedMask()), runsOf(row(10, 30, 10)));
    EXPECT_EQ(stroke_->viewRbandRendLayer(), nullptr) << "the stroke left the rubber-band layer";
    EXPECT_EQ(area_->viewMask(), nullptr);
    EXPECT_EQ(area_->viewColorFilter()->viewSeedCount(), 0) << "seeds dropped";

    // Shift adds to the selected lens.
    ASSERT_TRUE(stroke(40, 20, 12, MODIFIER_SHIFT)) << statusMessage() << " at " << statusLocation();
    ASSERT_EQ(lensesOf(*picture_).size(), 1u);
    EXPECT_EQ(runsOf(selectedMask()), runsOf(row(20, 40, 12, row(10, 30, 10))));
    // Shift with Alt (-1, no plain Shift) removes.
    ASSERT_TRUE(stroke(5, 25, 10, SHIFT_ALT)) << statusMessage() << " at " << statusLocation();
    EXPECT_EQ(runsOf(selectedMask()), runsOf(row(20, 40, 12, row(26, 30, 10))));
    // Removing the rest performs a delete: no lens, nothing selected.
    ASSERT_TRUE(stroke(20, 45, 12, SHIFT_ALT)) << statusMessage();
    ASSERT_TRUE(stroke(26, 30, 10, SHIFT_ALT)) << statusMessage() << " at " << statusLocation();
    EXPECT_TRUE(lensesOf(*picture_).empty());
    EXPECT_EQ(selection->viewMode(), SELECTION_NONE);

    // Without a modifier a stroke replaces the selection by a new lens.
    ASSERT_TRUE(stroke(50, 60, 50)) << statusMessage();
    ASSERT_TRUE(stroke(70, 80, 60)) << statusMessage();
    EXPECT_EQ(lensesOf(*picture_).size(), 2u);
    EXPECT_EQ(runsOf(selectedMask()), runsOf(row(70, 80, 60)));
}

TEST_F(AreaOpTest, WithoutABrushThePressShowsMessage4030AndFailsSilently) {
    std::string shown;
    session_->setMessageDisplay([&shown](const std::string& text) { shown = text; });
    palette_.brush = nullptr;
    EXPECT_FALSE(stroke(10, 20, 10));
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    EXPECT_STREQ(statusMessage(), "");
    EXPECT_STREQ(statusLocation(), "AREA_OP::acquireData( )");
    clearError();
    session_->setMessageDisplay(nullptr);
    EXPECT_EQ(shown, "Brush\nInvalid Brush.\nPlease select a brush from brush palette.\nOK\t");
    EXPECT_TRUE(lensesOf(*picture_).empty());
}

// Grow mode, seed red under the press at (30, 25) in patch A (x 20 to 59).
// The limit is the stroke's painted pixels; half the brush width is 5.
TEST_F(AreaOpTest, GrowStepsNeedHalfABrushOfMovementAndAPointOnThePicture) {
    area_->setGrowMode(AREA_OP::GROW_MODE);
    struct Case {
        const char* name;
        const char* script;
        MaskGrid want;
    };
    const Case cases[] = {
        // The first step's dab is used as it is.
        {"a click", "D30.5,25.5 U30.5,25.5", row(30, 30, 25)},
        {"a drag closer than half the brush", "D30.5,25.5 G33.5,25.5 G34.5,25.5 U34.5,25.5", row(30, 30, 25)},
        {"far enough in x", "D30.5,25.5 G33.5,25.5 G35.5,25.5 U35.5,25.5", row(30, 35, 25)},
        {"far enough in y", "D30.5,25.5 G30.5,30.5 U30.5,30.5",
         [] {
             MaskGrid g(WHOLE);
             for (std::int32_t y = 25; y <= 30; ++y) g.at(30, y) = 1;
             return g;
         }()},
        // Off the picture on the left and below: nothing.
        {"off the left", "D30.5,25.5 G10.5,25.5 G-4.5,25.5 U-4.5,25.5", row(30, 30, 25)},
        {"off the right", "D50.5,25.5 G130.5,25.5 U130.5,25.5", row(50, 50, 25)},
        // A later step on grey grows nothing from its dab: dropped.
        {"a step that grows nothing", "D50.5,25.5 G62.5,25.5 U62.5,25.5", row(50, 50, 25)},
        {"a step back into red grows along the stroke", "D50.5,25.5 G62.5,25.5 G57.5,25.5 U57.5,25.5",
         row(50, 59, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picture_->dropSelection(FALSE);
        ASSERT_TRUE(drive(*bred_, c.script)) << statusMessage() << " at " << statusLocation();
        EXPECT_EQ(runsOf(selectedMask()), runsOf(c.want));
    }
}

// Closing: a grown mask with a gap of two pixels is expanded and shrunk by
// the close radius.
TEST_F(AreaOpTest, TheCloseRadiusClosesGapsOfTheGrownMask) {
    paint(BBOX(25, 40, 41, 25), GREY);  // a 2-pixel grey gap in patch A's row 25
    ASSERT_NO_FATAL_FAILURE(storePixels());
    area_->setGrowMode(AREA_OP::GROW_MODE);
    ASSERT_TRUE(drive(*bred_, "D30.5,25.5 G36.5,25.5 U36.5,25.5 D55.5,25.5 G48.5,25.5 U48.5,25.5",
                      DRIVE_KEYS{MODIFIER_SHIFT, 0}))
        << statusMessage();
    EXPECT_EQ(runsOf(selectedMask()), runsOf(row(48, 55, 25, row(30, 36, 25))));
    picture_->dropSelection(FALSE);
    area_->setCloseRadius(2);
    ASSERT_TRUE(drive(*bred_, "D30.5,25.5 G39.5,25.5 U39.5,25.5")) << statusMessage();
    ASSERT_TRUE(drive(*bred_, "D50.5,25.5 G42.5,25.5 U42.5,25.5", DRIVE_KEYS{MODIFIER_SHIFT, 0})) << statusMessage();
    EXPECT_EQ(runsOf(selectedMask()), runsOf(row(30, 50, 25))) << "the gap at 40 and 41 closed";
}

TEST_F(AreaOpTest, ATextLensAsksBeforeItsStrokeProceedConvertsCancelRestores) {
    ASSERT_TRUE(stroke(10, 30, 10)) << statusMessage();
    LENS* lens = picture_->viewSelection()->viewFirstLens();
    ASSERT_NE(lens, nullptr);
    OUTLINE_TEXT* text = new STAND_IN_TEXT("text");
    lens->viewRegion()->setLinkAt(REGION::TEXT_LINK, text);
    const MaskGrid before = selectedMask();
    {
        FakeUserPrompt prompt(USER_PROMPT_ANSWER::Cancel);
        ASSERT_TRUE(stroke(10, 30, 14, MODIFIER_SHIFT)) << statusMessage() << " at " << statusLocation();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, 3000);
    }
    EXPECT_EQ(runsOf(selectedMask()), runsOf(before)) << "Cancel restores the old shape";
    EXPECT_EQ(lens->viewRegion()->viewTextObject(), text);
    EXPECT_EQ(stroke_->viewRbandRendLayer(), nullptr);
    {
        FakeUserPrompt prompt(USER_PROMPT_ANSWER::Ok);
        ASSERT_TRUE(stroke(10, 30, 14, MODIFIER_SHIFT)) << statusMessage() << " at " << statusLocation();
        ASSERT_EQ(prompt.asked.size(), 1u);
    }
    EXPECT_EQ(runsOf(selectedMask()), runsOf(row(10, 30, 14, before)));
    EXPECT_EQ(lens->viewRegion()->viewTextObject(), nullptr) << "Proceed converts";
}

TEST_F(AreaOpTest, ShrinkOpShrinksTheSelectedMaskAndCondensesIt) {
    // A 20 x 20 square painted as 20 strokes.
    for (std::int32_t y = 40; y < 60; ++y)
        ASSERT_TRUE(stroke(30, 49, y, y == 40 ? 0 : MODIFIER_SHIFT)) << statusMessage();
    MaskGrid square(WHOLE);
    for (std::int32_t y = 40; y < 60; ++y) square = row(30, 49, y, square);
    ASSERT_EQ(runsOf(selectedMask()), runsOf(square));
    SHRINK_OP shrink;
    shrink.setAmount(3);
    bred_->perform(&shrink);
    ASSERT_NO_FAILURE();
    MaskGrid want(WHOLE);
    for (std::int32_t y = 43; y < 57; ++y) want = row(33, 46, y, want);
    EXPECT_EQ(runsOf(selectedMask()), runsOf(want));
    auto* mask = dynamic_cast<PIX_MAP*>(picture_->viewSelection()->viewFirstLens()->viewRegion()->viewShape());
    ASSERT_NE(mask, nullptr);
    const BBOX rows = mask->viewRowBBox();
    EXPECT_LE(rows.bottom - rows.top, 14 + 2) << "condensed to the pixels left";
    // A count out of range changes nothing.
    shrink.setAmount(-1);
    bred_->perform(&shrink);
    EXPECT_TRUE(statusFailed());
    clearError();
    EXPECT_EQ(runsOf(selectedMask()), runsOf(want));
}

// Random strokes (paint or grow; new, added or removed) and shrinks, with
// undo and redo at random points: each undo and redo gives back the object
// file's pages of the state it goes to.
TEST_F(AreaOpTest, UndoAndRedoOfStrokesAndShrinksGiveBackTheFilesPages) {
    const RGB palette[] = {RED, GREEN, GREY, RGB{30, 30, 200}};
    for (const std::uint32_t seed : {2u, 9u, 33u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto below = [&](std::uint32_t n) { return static_cast<std::int32_t>(random() % n); };
        startNewPicture();
        for (std::int32_t by = 0; by < DISPLAY_SIDE; by += 16)
            for (std::int32_t bx = 0; bx < DISPLAY_SIDE; bx += 16)
                paint(BBOX(by, bx, bx + 15, by + 15), palette[below(4)]);
        ASSERT_NO_FATAL_FAILURE(storePixels());
        session_->setCurrentTool(area_);
        UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()), pagesOf, describePages);
        for (int step = 0; step < 12; ++step) {
            if (walk.undoOrRedoOn(static_cast<std::size_t>(below(6)))) continue;
            picture_->dropSelection(FALSE);
            const std::vector<LENS*> lenses = lensesOf(*picture_);
            const std::int32_t kind = lenses.empty() ? 0 : below(4);
            std::string name = "new";
            std::int16_t modifier = 0;
            if (kind > 0) {
                const std::size_t pick = static_cast<std::size_t>(below(static_cast<std::uint32_t>(lenses.size())));
                selectLens(lenses[pick]);
                name = (kind == 1 ? "add" : kind == 2 ? "cut" : "shrink") + std::to_string(pick);
                modifier = kind == 1 ? MODIFIER_SHIFT : SHIFT_ALT;
            }
            picture_->storeSelections();
            ASSERT_NO_FAILURE();
            walk.restate();
            if (kind == 3) {
                SHRINK_OP shrink;
                shrink.setAmount(1 + below(3));
                bred_->perform(&shrink);
            } else {
                area_->setGrowMode(below(2) ? AREA_OP::GROW_MODE : AREA_OP::PAINT_MODE);
                name += area_->viewGrowMode() ? " grow" : " paint";
                const std::int32_t y = below(DISPLAY_SIDE), x0 = below(DISPLAY_SIDE), x1 = below(DISPLAY_SIDE);
                ASSERT_TRUE(stroke(x0, x1, y, modifier, 0, 4))
                    << statusMessage() << " at " << statusLocation() << walk.history() << " " << name;
            }
            ASSERT_TRUE(walk.editDone(name));
            picture_->storeSelections();
            ASSERT_NO_FAILURE();
            walk.restate();
        }
        walk.backToTheOldestAndForwardToTheEnd();
    }
}

}  // namespace
