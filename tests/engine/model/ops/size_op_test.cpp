// The size operations over a 100 x 80 picture: selected lenses (and the
// members of selected groups, after them) become pixel masks grown by the
// amount, compared pixel by pixel with a square dilation of the shape's
// pixels; the rubber-band layer and the picture follow the new shape; one
// update covers before and after; a text lens asks once; modes without
// lenses change nothing.
#include <memory>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/size_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "support/fake_user_prompt.h"
#include "support/mask_test.h"
#include "support/shape_pixels.h"
#include "support/text_stand_in.h"

namespace {

const BBOX SIZE_PICTURE_BOX(0, 0, 99, 79);

class SizeOpTest : public MaskTest {
protected:
    void SetUp() override {
        MaskTest::SetUp();
        session_->setCurrentPicture(&picture_);
        session_->setCurrentBred(&bred_);
    }
    void TearDown() override {
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        groups_.clear();  // before the lenses they hold
        picture_holder_.reset();
        MaskTest::TearDown();
    }
    // A lens of the picture over the rectangle, its outline on the
    // rubber-band layer (the picture owns lens, region and shape).
    LENS* boxLens(std::int32_t top, std::int32_t left, std::int32_t right, std::int32_t bottom) {
        GEOM_COMP* shape = RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom));
        LENS* lens = nullptr;
        picture_.addLens(REGION::create(shape, "test"), &lens);
        picture_.viewRbandRendLayer()->addShape(shape, RBAND_KIND_SELECTION, 0);
        return lens;
    }
    LENS* selectedBoxLens(std::int32_t top, std::int32_t left, std::int32_t right, std::int32_t bottom) {
        LENS* lens = boxLens(top, left, right, bottom);
        picture_.viewSelection()->addLens(lens, TRUE);
        return lens;
    }
    MaskGrid pixelsOf(GEOM_COMP* shape) { return shapePixels(shape, SIZE_PICTURE_BOX); }
    void perform(std::int32_t amount) {
        EXPAND_OP op;
        op.setAmount(amount);
        bred_.perform(&op);
    }

    std::unique_ptr<PICTURE> picture_holder_ = std::make_unique<PICTURE>(100, 80);
    PICTURE& picture_ = *picture_holder_;
    BRED bred_{&picture_};
    std::vector<std::unique_ptr<GROUP>> groups_;
};

TEST_F(SizeOpTest, ATransientModifyingOpOfKindZero) {
    EXPAND_OP op;
    EXPECT_EQ(op.viewClassId(), 0);
    EXPECT_TRUE(op.modifiesPicture());
    EXPECT_FALSE(op.isRecordable());
    EXPECT_EQ(op.viewKind(), 0);
    SIZE_OP plain;
    plain.__perform(nullptr);
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    EXPECT_STREQ(statusLocation(), "SIZE_OP::__perform( PIX_MAP *pix_map_ptr )");
    clearError();
}

// Amounts 0 to 3: the lens's rectangle becomes a mask holding exactly its
// pixels grown by a square of the amount; amount 0 converts all the same.
TEST_F(SizeOpTest, ALensBecomesAMaskGrownByTheAmount) {
    for (std::int32_t amount : {0, 1, 3}) {
        SCOPED_TRACE(amount);
        LENS* lens = selectedBoxLens(20, 30, 50, 40);
        GEOM_COMP* old_shape = lens->viewRegion()->viewShape();
        const MaskGrid before = pixelsOf(old_shape);
        const std::int32_t updates = picture_.area_updates;
        const std::size_t notes = picture_.shape_changed_lenses.size();
        perform(amount);
        ASSERT_NO_FAILURE();
        auto* mask = dynamic_cast<PIX_MAP*>(lens->viewRegion()->viewShape());
        ASSERT_NE(mask, nullptr) << "a vertex shape becomes a pixel mask";
        EXPECT_EQ(gridOf(mask, SIZE_PICTURE_BOX), dilateReference(before, amount, SIZE_PICTURE_BOX));
        EXPECT_TRUE(picture_.viewRbandRendLayer()->isRegistered(mask, RBAND_KIND_SELECTION))
            << "the mask takes the rectangle's place on the rubber-band layer";
        ASSERT_EQ(picture_.shape_changed_lenses.size(), notes + 1);
        EXPECT_EQ(picture_.shape_changed_lenses.back(), lens);
        ASSERT_EQ(picture_.area_updates, updates + 1) << "one update for before and after";
        picture_.dropSelection(TRUE);
    }
}

// A lens whose region already is a mask is grown in place.
TEST_F(SizeOpTest, AMaskLensIsGrownInPlace) {
    LENS* lens = selectedBoxLens(20, 30, 50, 40);
    perform(0);
    PIX_MAP* mask = dynamic_cast<PIX_MAP*>(lens->viewRegion()->viewShape());
    ASSERT_NE(mask, nullptr);
    const MaskGrid before = gridOf(mask, SIZE_PICTURE_BOX);
    const std::size_t notes = picture_.shape_changed_lenses.size();
    perform(2);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(lens->viewRegion()->viewShape(), static_cast<GEOM_COMP*>(mask)) << "the same shape object";
    EXPECT_EQ(picture_.shape_changed_lenses.size(), notes) << "no shape was replaced";
    EXPECT_EQ(gridOf(mask, SIZE_PICTURE_BOX), dilateReference(before, 2, SIZE_PICTURE_BOX));
}

// Lenses inside a selected group are sized like selected lenses, after them.
TEST_F(SizeOpTest, GroupMembersComeAfterTheSelectedLenses) {
    LENS* member_a = boxLens(5, 5, 15, 15);
    LENS* member_b = boxLens(5, 60, 70, 15);
    GROUP* group = groups_.emplace_back(GROUP::create()).get();
    group->addMember(member_a);
    group->addMember(member_b);
    picture_.viewSelection()->add(group, TRUE);
    LENS* direct = boxLens(50, 30, 50, 70);
    picture_.viewSelection()->addLens(direct, TRUE);
    ASSERT_NO_FAILURE();
    perform(1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_.shape_changed_lenses, (std::vector<LENS*>{direct, member_a, member_b}));
    for (LENS* lens : {direct, member_a, member_b})
        EXPECT_NE(dynamic_cast<PIX_MAP*>(lens->viewRegion()->viewShape()), nullptr);
}

// A selected text lens asks 3001 once: Cancel changes nothing, Proceed
// drops the text and grows the lens.
TEST_F(SizeOpTest, ATextLensAsksOnce) {
    selectedBoxLens(60, 60, 70, 70);
    POLY_GC* composite = POLY_GC::create("test");
    ASSERT_NE(composite, nullptr);
    GEOM_COMP* glyph = RECTANGLE::create(LONG_POINT(30, 20), LONG_POINT(50, 40));
    composite->addShape(&glyph);
    OUTLINE_TEXT* text = new STAND_IN_TEXT("I");
    composite->setText(&text);
    ASSERT_NO_FAILURE();
    LENS* lens = nullptr;
    picture_.addLens(REGION::create(composite, "test"), &lens);
    picture_.viewRbandRendLayer()->addShape(composite, RBAND_KIND_SELECTION, 0);
    picture_.viewSelection()->addLens(lens, TRUE);
    GEOM_COMP* box = composite;
    ASSERT_TRUE(lens->viewRegion()->isText());
    const MaskGrid glyph_pixels = pixelsOf(composite);
    {
        FakeUserPrompt prompt(USER_PROMPT_ANSWER::Cancel);
        perform(2);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, 3001);
        EXPECT_EQ(prompt.asked[0].text,
                  "Text\nDo you want to proceed?\nIf so, the lens will be converted and its text will become "
                  "uneditable after this operation.\nProceed\tCancel\t");
        EXPECT_EQ(lens->viewRegion()->viewShape(), box) << "refused: nothing changes";
        EXPECT_TRUE(lens->viewRegion()->isText());
        EXPECT_EQ(picture_.area_updates, 0);
    }
    {
        FakeUserPrompt prompt(USER_PROMPT_ANSWER::Ok);
        perform(2);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(prompt.asked.size(), 1u) << "one question for the whole selection";
        EXPECT_FALSE(lens->viewRegion()->isText());
        auto* mask = dynamic_cast<PIX_MAP*>(lens->viewRegion()->viewShape());
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(gridOf(mask, SIZE_PICTURE_BOX), dilateReference(glyph_pixels, 2, SIZE_PICTURE_BOX));
    }
}

// Nothing selected, or a region-less mode: no region changes, no error.
TEST_F(SizeOpTest, NothingSelectedChangesNothing) {
    LENS* lens = boxLens(20, 30, 50, 40);
    GEOM_COMP* shape = lens->viewRegion()->viewShape();
    perform(4);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(lens->viewRegion()->viewShape(), shape);
    EXPECT_EQ(picture_.area_updates, 0);
    EXPECT_TRUE(picture_.shape_changed_lenses.empty());
}

}  // namespace
