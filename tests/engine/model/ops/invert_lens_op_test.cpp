// The invert-lens operation over a 100 x 80 picture: a rectangular lens
// becomes the frame with a hole, a mask lens the picture rectangle minus the
// mask (both checked pixel by pixel), a line lens is left alone, only the
// first of two selected lenses changes, other selection modes are refused,
// a lens with ops updates the picture area and one without does not, and the
// invert command goes through the session's current window.
#include <memory>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "support/mask_test.h"
#include "support/shape_pixels.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "support/text_stand_in.h"
#include "support/graphic_test.h"
#include "engine/model/ops/invert_lens_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"
#include "support/fake_user_prompt.h"

namespace {

const BBOX INVERT_PICTURE_BOX(0, 0, 99, 79);

class InvertLensOpTest : public MaskTest {
protected:
    void SetUp() override {
        MaskTest::SetUp();
        session_->setCurrentPicture(&picture_);
        session_->setCurrentBred(&bred_);
        canvas_.setVisibleBBox(INVERT_PICTURE_BOX);
        canvas_.addLayer(picture_.viewRegionLayer(), &shown_);
        // Shown from here on; what the activation asked for is not counted.
        if (shown_) {
            shown_->activate();
            shown_->supplies = 0;
            shown_->clears = 0;
        }
    }
    // What the region layer has shown so far (pixels asked for, boxes
    // emptied).
    std::int32_t shows() const { return shown_ ? shown_->supplies + shown_->clears : -1; }
    void TearDown() override {
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        picture_holder_.reset();  // its lenses' masks go before the session
        kept_.clear();
        MaskTest::TearDown();
    }
    Q418_CANVAS canvas_;
    CANVAS_LAYER* shown_ = nullptr;
    // A lens of the picture around the shape, selected (the picture owns both).
    LENS* selectLens(GEOM_COMP* shape) {
        LENS* lens = nullptr;
        picture_.addLens(REGION::create(shape, "test"), &lens);
        picture_.viewSelection()->addLens(lens, TRUE);
        picture_.viewRbandRendLayer()->addShape(shape, RBAND_KIND_SELECTION, 0);
        return lens;
    }
    // The pixels a shape covers inside the picture (a vertex shape through
    // the fill interpreter, a mask as it stands).
    MaskGrid pixelsOf(GEOM_COMP* shape) { return shapePixels(shape, INVERT_PICTURE_BOX); }
    // The picture minus the pixels of the box.
    static MaskGrid frameAround(const BBOX& hole) {
        MaskGrid g(INVERT_PICTURE_BOX);
        for (std::int32_t y = INVERT_PICTURE_BOX.top; y <= INVERT_PICTURE_BOX.bottom; ++y)
            for (std::int32_t x = INVERT_PICTURE_BOX.left; x <= INVERT_PICTURE_BOX.right; ++x)
                g.at(x, y) = (x >= hole.left && x <= hole.right && y >= hole.top && y <= hole.bottom) ? 0 : 1;
        return g;
    }
    // A mask of the grid kept until the test ends.
    PIX_MAP* newMaskKept(const MaskGrid& g) {
        kept_.emplace_back(newMask(g));
        return kept_.back().get();
    }
    void perform() {
        INVERT_LENS_OP op;
        ASSERT_FALSE(statusFailed());
        bred_.perform(&op);
    }

    std::unique_ptr<PICTURE> picture_holder_ = std::make_unique<PICTURE>(100, 80);
    PICTURE& picture_ = *picture_holder_;
    BRED bred_{&picture_};
    std::vector<std::unique_ptr<PIX_MAP>> kept_;
};

TEST_F(InvertLensOpTest, ConstructionAndQueries) {
    INVERT_LENS_OP op;
    EXPECT_FALSE(statusFailed());
    EXPECT_EQ(op.viewClassId(), 0);
    EXPECT_EQ(op.viewKind(), 0);
    EXPECT_TRUE(op.modifiesPicture());
    EXPECT_FALSE(op.isRecordable());
    ASSERT_NE(op.viewFillInterp(), nullptr);
    ASSERT_NE(op.viewRectangle(), nullptr);
    EXPECT_EQ(op.viewRectangle()->viewClassId(), RECTANGLE::CLASS_ID);
}

// The rectangle becomes the frame with a hole where it was; the picture, the
// rubber-band layer and the region layer hear of it; a lens without ops does
// not update the picture area.
TEST_F(InvertLensOpTest, RectangularLensBecomesTheFrameWithAHole) {
    GEOM_COMP* rect = RECTANGLE::create(LONG_POINT(30, 20), LONG_POINT(60, 50));
    LENS* lens = selectLens(rect);
    const MaskGrid frame = frameAround(BBOX(20, 30, 59, 49));
    MaskGrid hole(INVERT_PICTURE_BOX);
    for (std::size_t i = 0; i < hole.bits.size(); ++i) hole.bits[i] = frame.bits[i] ? 0 : 1;
    ASSERT_EQ(pixelsOf(rect), hole) << "the lens's own pixels";
    const std::int32_t shown = shows();

    perform();
    ASSERT_FALSE(statusFailed()) << statusMessage();

    GEOM_COMP* inverted = lens->viewRegion()->viewShape();
    ASSERT_NE(inverted, rect);
    const MaskGrid got = pixelsOf(inverted);
    EXPECT_EQ(got, frame) << "got\n" << got.text() << "want\n" << frame.text();
    EXPECT_EQ(picture_.lens_shape_notes, 1);
    EXPECT_EQ(picture_.lens_notes, 1);
    EXPECT_TRUE(picture_.viewRbandRendLayer()->isRegistered(inverted, RBAND_KIND_SELECTION));
    EXPECT_TRUE(picture_.viewRbandRendLayer()->isOutlineDrawn(inverted));
    BBOX pending_a, pending_b;
    picture_.viewRegionLayerBoxes(&pending_a, &pending_b);
    EXPECT_TRUE(picture_.isRegionLayerPending());
    EXPECT_EQ(pending_b, BBOX(20, 30, 60, 50)) << "the region's old box waits to be rebuilt";
    EXPECT_FALSE(pending_a.isEmpty()) << "and so does its new one";
    EXPECT_GT(shows(), shown) << "the region layer showed the change";
    EXPECT_EQ(picture_.graphic_notes, 0) << "no ops: no area update";
    EXPECT_EQ(picture_.area_updates, 0);
    EXPECT_FALSE(lens->areBoxesValid());
    FLOAT_BBOX box = lens->viewRegion()->viewBBox();
    EXPECT_LE(box.left, 0.0f);
    EXPECT_LE(box.top, 0.0f);
    EXPECT_GE(box.right, 99.0f);
    EXPECT_GE(box.bottom, 79.0f);
    EXPECT_EQ(lens->viewOpCount(), 0) << "never recorded";
}

// A lens that holds ops has the picture update the affected area.
TEST_F(InvertLensOpTest, LensWithOpsUpdatesThePictureArea) {
    LENS* lens = selectLens(RECTANGLE::create(LONG_POINT(10, 10), LONG_POINT(40, 30)));
    TestOp op;
    BRED_OP* added = nullptr;
    lens->addOp(&op, nullptr, &added);
    ASSERT_FALSE(statusFailed());
    ASSERT_FALSE(lens->isEmpty());

    perform();
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(picture_.graphic_notes, 1);
    EXPECT_EQ(picture_.area_updates, 1);
    EXPECT_GT(shows(), 0);
    EXPECT_EQ(pixelsOf(lens->viewRegion()->viewShape()), frameAround(BBOX(10, 10, 39, 29)));
}

// A mask lens becomes the picture rectangle minus the mask, pixel by pixel
// (mask pixels outside the picture change nothing inside it).
TEST_F(InvertLensOpTest, MaskLensBecomesThePictureMinusTheMask) {
    const MaskGrid before = MaskGrid::noise(BBOX(5, 8, 91, 70), 0.4, 7);
    PIX_MAP* mask = newMask(before);
    LENS* lens = selectLens(mask);

    perform();
    ASSERT_FALSE(statusFailed()) << statusMessage();

    GEOM_COMP* shape = lens->viewRegion()->viewShape();
    auto* inverted = dynamic_cast<PIX_MAP*>(shape);
    ASSERT_NE(inverted, nullptr);
    ASSERT_NE(shape, static_cast<GEOM_COMP*>(mask));
    MaskGrid want(INVERT_PICTURE_BOX);
    for (std::int32_t y = INVERT_PICTURE_BOX.top; y <= INVERT_PICTURE_BOX.bottom; ++y)
        for (std::int32_t x = INVERT_PICTURE_BOX.left; x <= INVERT_PICTURE_BOX.right; ++x) want.at(x, y) = before.get(x, y) ? 0 : 1;
    const MaskGrid got = gridOf(inverted, INVERT_PICTURE_BOX);
    EXPECT_EQ(got, want) << "got\n" << got.text() << "want\n" << want.text();
    EXPECT_EQ(gridOf(inverted, BBOX(-3, -3, 102, 82)).count(), want.count()) << "nothing outside the picture";
    EXPECT_EQ(inverted->viewRowBBox(), PIX_MAP::rowBBoxFor(want.tightBox())) << "condensed";
    EXPECT_EQ(picture_.lens_shape_notes, 1);
    EXPECT_TRUE(picture_.viewRbandRendLayer()->isRegistered(shape, RBAND_KIND_SELECTION));
    EXPECT_GT(shows(), 0);
    EXPECT_EQ(picture_.area_updates, 0);
}

// A two-vertex polyline has no inside: nothing changes, no error.
TEST_F(InvertLensOpTest, TwoVertexPolylineIsUnchanged) {
    FLOAT_POINT points[] = {{10.0f, 10.0f}, {50.0f, 40.0f}};
    POLYSTR* line = POLYSTR::create(FALSE, points, 2);
    ASSERT_NE(line, nullptr);
    LENS* lens = selectLens(line);

    perform();
    EXPECT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(lens->viewRegion()->viewShape(), line);
    EXPECT_EQ(line->viewNumVertices(), 2);
    EXPECT_EQ(picture_.lens_shape_notes, 0);
    EXPECT_EQ(shows(), 0);
}

// With two lenses selected only the first is inverted.
TEST_F(InvertLensOpTest, OnlyTheFirstOfTwoLensesChanges) {
    GEOM_COMP* first_rect = RECTANGLE::create(LONG_POINT(10, 10), LONG_POINT(30, 30));
    GEOM_COMP* second_rect = RECTANGLE::create(LONG_POINT(50, 40), LONG_POINT(90, 70));
    LENS* first = selectLens(first_rect);
    LENS* second = selectLens(second_rect);
    ASSERT_EQ(picture_.viewSelection()->viewMode(), SELECTION_MIXED);
    picture_.viewSelection()->setMode(SELECTION_LENSES);  // several lenses, as the op sees them
    const MaskGrid second_before = pixelsOf(second_rect);

    perform();
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(pixelsOf(first->viewRegion()->viewShape()), frameAround(BBOX(10, 10, 29, 29)));
    EXPECT_EQ(second->viewRegion()->viewShape(), second_rect);
    EXPECT_EQ(pixelsOf(second_rect), second_before);
    EXPECT_EQ(picture_.lens_shape_notes, 1);
}

// Any mode but lenses is refused and leaves the picture as it was.
TEST_F(InvertLensOpTest, OtherSelectionModesAreRefused) {
    GEOM_COMP* rect = RECTANGLE::create(LONG_POINT(10, 10), LONG_POINT(30, 30));
    LENS* lens = selectLens(rect);
    for (std::int16_t mode : {SELECTION_NONE, SELECTION_REGION, SELECTION_GROUPS, SELECTION_MIXED, SELECTION_RTOPS}) {
        SCOPED_TRACE(mode);
        picture_.viewSelection()->setMode(mode);
        perform();
        EXPECT_EQ(takeCode(), INVERT_LENS_BAD_SELECTION_MODE);
        EXPECT_EQ(lens->viewRegion()->viewShape(), rect);
        EXPECT_EQ(picture_.lens_shape_notes, 0);
        EXPECT_EQ(shows(), 0);
    }
    // Lens mode with no lens left in the list is refused the same way.
    picture_.viewSelection()->clear(FALSE);
    picture_.viewSelection()->setMode(SELECTION_LENSES);
    perform();
    EXPECT_EQ(takeCode(), INVERT_LENS_BAD_SELECTION_MODE);
    EXPECT_EQ(lens->viewRegion()->viewShape(), rect);
}

// The invert command performs the op on the current window only when lenses
// are selected.
TEST_F(InvertLensOpTest, InvertCommandGoesThroughTheCurrentWindow) {
    INVERT_LENS_OP::invertSelectedLens();
    EXPECT_FALSE(statusFailed());
    EXPECT_EQ(picture_.soft_commits, 0) << "nothing selected: no op";

    LENS* lens = selectLens(RECTANGLE::create(LONG_POINT(20, 20), LONG_POINT(40, 40)));
    INVERT_LENS_OP::invertSelectedLens();
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(picture_.soft_commits, 1) << "one edit, one undo step";
    EXPECT_EQ(lens->viewOpCount(), 0) << "not recorded as an op";
    EXPECT_EQ(pixelsOf(lens->viewRegion()->viewShape()), frameAround(BBOX(20, 20, 39, 39)));
}

}  // namespace

namespace {

// A mask lens whose inversion cannot make its mask (no current picture to
// take a raster manager from): the failure stays for the caller and the
// region keeps its own mask, never the op's rectangle, which goes with the
// op.
TEST_F(InvertLensOpTest, FailedMaskConversionKeepsTheOldMask) {
    const MaskGrid before = MaskGrid::noise(BBOX(10, 10, 50, 40), 0.5, 3);
    PIX_MAP* mask = newMask(before);
    LENS* lens = selectLens(mask);
    session_->setCurrentPicture(nullptr);

    perform();
    EXPECT_EQ(takeCode(), -24103);
    EXPECT_EQ(lens->viewRegion()->viewShape(), mask);
    EXPECT_EQ(gridOf(mask, INVERT_PICTURE_BOX), gridOf(newMaskKept(before), INVERT_PICTURE_BOX));
    EXPECT_EQ(picture_.lens_shape_notes, 0);
    EXPECT_EQ(shows(), 0);
    FLOAT_BBOX box;
    lens->viewRegion()->viewShape()->viewBBox(box);  // still a live shape
    EXPECT_FALSE(box.isEmpty());
}

}  // namespace

namespace {

// A text lens asks 3001 first: Cancel keeps the lens and its text (no
// error); Proceed drops the text and inverts the outlines.
TEST_F(InvertLensOpTest, TextLensAsksBeforeItIsInverted) {
    POLY_GC* composite = POLY_GC::create("test");
    ASSERT_NE(composite, nullptr);
    GEOM_COMP* glyph = RECTANGLE::create(LONG_POINT(30, 20), LONG_POINT(60, 50));
    composite->addShape(&glyph);
    OUTLINE_TEXT* text = new STAND_IN_TEXT("I");
    composite->setText(&text);
    ASSERT_FALSE(statusFailed());
    LENS* lens = selectLens(composite);
    ASSERT_TRUE(lens->viewRegion()->isText());

    FakeUserPrompt prompt;
    prompt.script = {USER_PROMPT_ANSWER::Cancel, USER_PROMPT_ANSWER::Ok};
    perform();
    EXPECT_FALSE(statusFailed()) << "a cancel is not an error";
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].id, 3001);
    EXPECT_EQ(prompt.asked[0].text,
              "Text\nDo you want to proceed?\nIf so, the lens will be converted and its text will become "
              "uneditable after this operation.\nProceed\tCancel\t");
    EXPECT_EQ(prompt.asked[0].buttons, USER_PROMPT_BUTTONS::OkCancel);
    EXPECT_EQ(lens->viewRegion()->viewShape(), composite);
    EXPECT_TRUE(lens->viewRegion()->isText());
    EXPECT_EQ(picture_.lens_shape_notes, 0);

    perform();
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(prompt.asked.size(), 2u);
    EXPECT_FALSE(lens->viewRegion()->isText());
    EXPECT_EQ(pixelsOf(lens->viewRegion()->viewShape()), frameAround(BBOX(20, 30, 59, 49)));
    EXPECT_EQ(picture_.lens_shape_notes, 1);
}

}  // namespace
