// Copy and cut: the object clipboard's lists after a copy of lenses and a
// group, the export of the selection's pixels to the system clipboard,
// copies scaled up from a reduced working copy, a copy with nothing
// selected, cuts that take items out (a disabled one without any display
// update), and the lens-editor pair that fills the op clipboard.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/model/graphics/rtop.h"
#include "engine/model/ops/copy_op.h"
#include "support/clipboard_test.h"

namespace {

class CopyOpTest : public ClipboardTest {
protected:
    // Three lenses; the second is the member of a group.
    void makeThree() {
        a_ = lensOver(10, 10, 30, 30);
        b_ = lensOver(20, 40, 60, 50);
        c_ = lensOver(70, 5, 25, 90);
        group_ = groupOf({b_});
    }
    LENS* a_ = nullptr;
    LENS* b_ = nullptr;
    LENS* c_ = nullptr;
    GROUP* group_ = nullptr;
};

TEST_F(CopyOpTest, CopyWithNothingSelectedEmptiesTheClipboardBeforeItsRefusal) {
    makeThree();
    select(a_);
    COPY_OP first;
    bred_->perform(&first);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    ASSERT_EQ(objectClipboard()->viewMode(), SELECTION_LENSES);
    const std::int32_t puts = clipboard_.puts;
    picture_->dropSelection(FALSE);

    COPY_OP copy;
    copy.performOn(bred_.get());
    EXPECT_EQ(statusCode(), COPY_INVALID_SELECTION_MODE);
    EXPECT_STREQ(statusMessage(), "Invalid Selection Mode");
    EXPECT_STREQ(statusLocation(), "COPY_OP::performOn( BRED *curr_bred_ptr )");
    clearError();
    EXPECT_EQ(objectClipboard()->viewMode(), SELECTION_NONE);
    EXPECT_TRUE(objectClipboard()->viewGraphics().empty());
    EXPECT_TRUE(objectClipboard()->viewLenses().empty());
    EXPECT_EQ(clipboard_.puts, puts) << "the empty box reaches no clipboard";
}

// Lenses a and c selected and b selected through its group: three copies
// in stacking order, the two standalone ones in the lens list, one new
// group holding the copy of b; the picture is not changed; the system
// clipboard holds the selection's box as it is in the display, under the
// private type; the op clipboard is emptied.
TEST_F(CopyOpTest, CopyOfLensesAndAGroupKeepsStackingOrderAndExportsTheBox) {
    makeThree();
    BRED_OP* stale = nullptr;
    probe_.duplicate(nullptr, &stale, nullptr);
    BRED_OP_LIST* ops = nullptr;
    opClipboard()->viewOpList(&ops);
    ops->addAtEnd(stale);
    select(c_);
    select(a_);
    picture_->viewSelection()->add(group_, FALSE);
    ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_MIXED);
    const auto tree_before = storedTree(*picture_);

    COPY_OP copy;
    bred_->perform(&copy);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();

    SELECTION* c = objectClipboard();
    EXPECT_EQ(c->viewMode(), SELECTION_MIXED);
    const std::vector<GRAPHIC*> copies = c->viewGraphics();
    ASSERT_EQ(copies.size(), 3u);
    const LENS* originals[] = {a_, b_, c_};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(copies[i], originals[i]);
        EXPECT_EQ(regionBox(copies[i]), regionBox(const_cast<LENS*>(originals[i]))) << i;
    }
    // The lens list in the order of the picture's selection (c, then a).
    EXPECT_EQ(c->viewLenses(), (std::vector<LENS*>{static_cast<LENS*>(copies[2]), static_cast<LENS*>(copies[0])}));
    const std::vector<GROUP*> groups = c->viewGroups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_NE(groups[0], group_);
    EXPECT_EQ(groups[0]->viewMembers(), (std::vector<GRAPHIC*>{copies[1]}));
    EXPECT_EQ(copies[1]->viewGroup(), groups[0]);
    EXPECT_TRUE(opClipboardOps().empty()) << "an object copy empties the op clipboard";
    EXPECT_EQ(storedTree(*picture_), tree_before) << "copy changes nothing";

    // The export: the union of the selection's boxes (10, 5) - (60, 90).
    const BBOX box(10, 5, 60, 90);
    EXPECT_EQ(clipboard_.puts, 1);
    EXPECT_EQ(clipboard_.width, box.viewWidth());
    EXPECT_EQ(clipboard_.height, box.viewHeight());
    EXPECT_EQ(clipboard_.mime, CLIPBOARD_OWN_MIME_TYPE);
    EXPECT_EQ(clipboard_.image, displayPixels(box));
    EXPECT_TRUE(session_->hasExportedImage());
}

// From a working copy reduced by 4, the clipboard holds items four times
// larger, scaled about the origin; a region copy likewise.
TEST_F(CopyOpTest, CopyAndCutFromAReducedCopyScaleTheClipboardUp) {
    picture_->setReductionFactor(4);
    LENS* lens = lensOver(10, 20, 30, 25);
    select(lens);
    COPY_OP copy;
    bred_->perform(&copy);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    std::vector<LENS*> lenses = objectClipboard()->viewLenses();
    ASSERT_EQ(lenses.size(), 1u);
    EXPECT_EQ(regionBox(lenses[0]), FLOAT_BBOX(40, 80, 120, 100));
    EXPECT_EQ(regionBox(lens), FLOAT_BBOX(10, 20, 30, 25)) << "the picture's lens stays";

    CUT_OP cut;
    bred_->perform(&cut);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    lenses = objectClipboard()->viewLenses();
    ASSERT_EQ(lenses.size(), 1u);
    EXPECT_EQ(regionBox(lenses[0]), FLOAT_BBOX(40, 80, 120, 100));
    EXPECT_TRUE(lensesOf(*picture_).empty());
}

// Cut takes the selected lenses out in one pass and updates the display
// once over what they rendered; cutting a disabled lens removes it without
// any update for its area.
TEST_F(CopyOpTest, CutTakesItemsOutAndADisabledLensUpdatesNothing) {
    makeThree();
    for (LENS* lens : {a_, b_, c_}) ASSERT_NE(addRasterOp(lens), nullptr);
    select(a_);
    select(c_);
    picture_->viewSelection()->add(group_, FALSE);
    const std::int32_t updates = picture_->area_updates;
    CUT_OP cut;
    bred_->perform(&cut);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    EXPECT_TRUE(lensesOf(*picture_).empty());
    EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_NONE);
    SELECTION* c = objectClipboard();
    const std::vector<GRAPHIC*> copies = c->viewGraphics();
    ASSERT_EQ(copies.size(), 3u);
    // The lenses in stacking order, then the group's member.
    EXPECT_EQ(regionBox(copies[0]), FLOAT_BBOX(10, 10, 30, 30));
    EXPECT_EQ(regionBox(copies[1]), FLOAT_BBOX(70, 5, 25, 90));
    EXPECT_EQ(regionBox(copies[2]), FLOAT_BBOX(20, 40, 60, 50));
    ASSERT_EQ(c->viewGroups().size(), 1u);
    EXPECT_EQ(c->viewGroups()[0]->viewMembers(), (std::vector<GRAPHIC*>{copies[2]}));
    EXPECT_EQ(picture_->viewGroupList()->viewCount(), 0);
    EXPECT_EQ(picture_->area_updates, updates + 1) << "one update at the end";

    // A disabled lens.
    LENS* off = lensOver(40, 40, 80, 80);
    ASSERT_NE(addRasterOp(off), nullptr);
    off->setDisabled(TRUE);
    select(off);
    const std::int32_t notes = picture_->graphic_notes, updates_before = picture_->area_updates;
    CUT_OP cut_off;
    bred_->perform(&cut_off);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    EXPECT_TRUE(lensesOf(*picture_).empty());
    EXPECT_EQ(c->viewLenses().size(), 1u);
    EXPECT_EQ(picture_->graphic_notes, notes);
    EXPECT_EQ(picture_->area_updates, updates_before);
}

// The lens-editor copy fills the op clipboard with copies of the selected
// ops in order and the lens box's corner as origin, leaving the object
// clipboard as it was; the cut also takes the ops out of the lens.
TEST_F(CopyOpTest, LensEditorCopyAndCutFillTheOpClipboard) {
    LENS* kept = lensOver(5, 5, 9, 9);
    select(kept);
    COPY_OP objects;
    bred_->perform(&objects);
    picture_->dropSelection(FALSE);
    ASSERT_EQ(objectClipboard()->viewLenses().size(), 1u);

    LENS* lens = lensOver(20, 10, 50, 60);
    ASSERT_NE(addRasterOp(lens), nullptr);
    ASSERT_NE(addRasterOp(lens), nullptr);
    ASSERT_NE(addRasterOp(lens), nullptr);
    std::vector<BRED_OP*> ops = lens->viewOps();
    ops[0]->setName("first");
    ops[2]->setName("third");
    std::unique_ptr<BRED_OP_LIST> selected(BRED_OP_LIST::create("test"));
    selected->addAtEnd(ops[2]);
    selected->addAtEnd(ops[0]);
    COPY_OP_OP copy;
    copy.setTarget(lens, selected.get());
    bred_->perform(&copy);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    std::vector<BRED_OP*> held = opClipboardOps();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_STREQ(held[0]->viewName(), "third");
    EXPECT_STREQ(held[1]->viewName(), "first");
    EXPECT_EQ(storedBody(held[1]), storedBody(ops[0]));
    EXPECT_EQ(opClipboard()->origin.x, 10);
    EXPECT_EQ(opClipboard()->origin.y, 20);
    EXPECT_EQ(copy.viewTarget(), nullptr);
    EXPECT_EQ(objectClipboard()->viewLenses().size(), 1u) << "the object clipboard stays";
    EXPECT_EQ(lens->viewOps().size(), 3u);

    const std::int32_t updates = picture_->area_updates;
    CUT_OP_OP cut;
    cut.setTarget(lens, selected.get());
    bred_->perform(&cut);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    held = opClipboardOps();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_STREQ(held[0]->viewName(), "third");
    EXPECT_EQ(lens->viewOps(), (std::vector<BRED_OP*>{ops[1]}));
    EXPECT_EQ(selected->viewCount(), 0) << "no pointer to a deleted op stays selected";
    EXPECT_EQ(picture_->area_updates, updates + 1);
}

}  // namespace

namespace {

// RTOPs selected against their stacking order are copied and cut in
// stacking order; a selected region is copied, and cut out of the
// selection into the clipboard.
TEST_F(CopyOpTest, RtopsGoInStackingOrderAndARegionMovesToTheClipboard) {
    RTOP* rtops[3] = {};
    for (RTOP*& rtop : rtops) {
        picture_->addRtop(&rtop);
        ASSERT_NE(rtop, nullptr);
    }
    rtops[0]->setName("bottom");
    rtops[1]->setName("middle");
    rtops[2]->setName("top");
    SELECTION* s = picture_->viewSelection();
    s->addRtop(rtops[2], FALSE);
    s->addRtop(rtops[0], FALSE);
    auto names = [](const std::vector<RTOP*>& list) {
        std::string out;
        for (RTOP* rtop : list) out += std::string(rtop->viewName()) + " ";
        return out;
    };
    COPY_OP copy;
    bred_->perform(&copy);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    EXPECT_EQ(objectClipboard()->viewMode(), SELECTION_RTOPS);
    EXPECT_EQ(names(objectClipboard()->viewRtops()), "bottom top ");
    EXPECT_EQ(graphicsOf(*picture_).size(), 3u);

    CUT_OP cut;
    bred_->perform(&cut);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    EXPECT_EQ(names(objectClipboard()->viewRtops()), "bottom top ");
    EXPECT_EQ(graphicsOf(*picture_), (std::vector<GRAPHIC*>{rtops[1]}));
    EXPECT_EQ(s->viewMode(), SELECTION_NONE);

    // A region: copied, then cut out of the selection.
    s->setRegion(ownRegion(10, 20, 40, 30));
    COPY_OP copy_region;
    bred_->perform(&copy_region);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    ASSERT_EQ(objectClipboard()->viewMode(), SELECTION_REGION);
    REGION* copied = objectClipboard()->viewRegion();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, s->viewRegion());
    EXPECT_EQ(copied->viewBBox(), s->viewRegion()->viewBBox());
    EXPECT_TRUE(objectClipboard()->viewRtops().empty()) << "the RTOP copies went";
    const FLOAT_BBOX box = s->viewRegion()->viewBBox();
    CUT_OP cut_region;
    bred_->perform(&cut_region);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(s->viewMode(), SELECTION_NONE);
    ASSERT_EQ(objectClipboard()->viewMode(), SELECTION_REGION);
    EXPECT_EQ(objectClipboard()->viewRegion()->viewBBox(), box);
}

}  // namespace
