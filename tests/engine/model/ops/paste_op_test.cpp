// Paste of objects: repeated pastes of the object clipboard at the window
// centre, a drop of another selection at a position, an image from the
// system clipboard pasted as a lens holding its pixels (and when such an
// image is offered at all), text placed through the text op, a region
// centred whatever the position, the refusal of a masked paste, and undo
// and redo over random copies and pastes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/geometry/masks/lens_mask.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/ops/copy_op.h"
#include "engine/model/ops/paste_op.h"
#include "support/clipboard_test.h"
#include "support/golden_image.h"
#include "support/random_bytes.h"

namespace {

// The window shows (20, 30)-(180, 130): its centre is (100, 80).
const BBOX kVisible(30, 20, 180, 130);
const LONG_POINT kCentre(100, 80);

class PasteOpTest : public ClipboardTest {
protected:
    void SetUp() override {
        ClipboardTest::SetUp();
        canvas_.setVisibleBBox(kVisible);
    }
    // The union of the graphics' region boxes.
    static FLOAT_BBOX unionBox(const std::vector<LENS*>& lenses) {
        FLOAT_BBOX total;
        for (LENS* lens : lenses) {
            const FLOAT_BBOX b = regionBox(lens);
            if (total.isEmpty()) total = b;
            else {
                total.left = std::min(total.left, b.left);
                total.top = std::min(total.top, b.top);
                total.right = std::max(total.right, b.right);
                total.bottom = std::max(total.bottom, b.bottom);
            }
        }
        return total;
    }
    static LONG_POINT centreOf(const FLOAT_BBOX& b) {
        return LONG_POINT((static_cast<std::int32_t>(b.left) + static_cast<std::int32_t>(b.right)) / 2,
                          (static_cast<std::int32_t>(b.top) + static_cast<std::int32_t>(b.bottom)) / 2);
    }
    // Copies the two lenses to the object clipboard and drops the selection.
    void copyTwo() {
        a_ = lensOver(10, 10, 30, 30);
        b_ = lensOver(20, 40, 60, 50);
        ASSERT_NE(addRasterOp(a_), nullptr);
        select(a_);
        select(b_);
        COPY_OP copy;
        bred_->perform(&copy);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        picture_->dropSelection(FALSE);
    }
    std::vector<LENS*> newLenses(const std::vector<LENS*>& before) {
        std::vector<LENS*> out;
        for (LENS* lens : lensesOf(*picture_))
            if (std::find(before.begin(), before.end(), lens) == before.end()) out.push_back(lens);
        return out;
    }
    std::int32_t pasteBroadcasts() const {
        return static_cast<std::int32_t>(
            std::count(session_->broadcast_changes.begin(), session_->broadcast_changes.end(), CHANGE_CODE_PASTE));
    }
    // A foreign ARGB image of w x h (alpha 255) on the fake system clipboard.
    std::vector<std::uint8_t> offerImage(std::int32_t w, std::int32_t h) {
        std::vector<std::uint8_t> pixels = randomBytes(static_cast<std::size_t>(w) * h * 4, 11);
        for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 255;
        clipboard_.image = pixels;
        clipboard_.width = w;
        clipboard_.height = h;
        clipboard_.own = FALSE;
        return pixels;
    }
    LENS* a_ = nullptr;
    LENS* b_ = nullptr;
};

// Two pastes add two sets of copies, each with its box centred in the
// window; the clipboard keeps its content; each paste broadcasts 'NOTc'.
TEST_F(PasteOpTest, TwoPastesLandTwiceAtTheWindowCentre) {
    ASSERT_NO_FATAL_FAILURE(copyTwo());
    const FLOAT_BBOX copied = unionBox({a_, b_});
    std::vector<LENS*> seen = lensesOf(*picture_);
    std::vector<std::vector<LENS*>> sets;
    for (int round = 0; round < 2; ++round) {
        PASTE_OP paste;
        paste.setParams(1, 2, FALSE);
        bred_->perform(&paste);
        ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
        const std::vector<LENS*> added = newLenses(seen);
        ASSERT_EQ(added.size(), 2u) << round;
        EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_MIXED) << "two lenses";
        EXPECT_EQ(picture_->viewSelection()->viewLenses().size(), 2u);
        const FLOAT_BBOX box = unionBox(added);
        EXPECT_NEAR(box.width(), copied.width(), 0.01f);
        EXPECT_NEAR(box.height(), copied.height(), 0.01f);
        const LONG_POINT centre = centreOf(box);
        EXPECT_NEAR(centre.x, kCentre.x, 1);
        EXPECT_NEAR(centre.y, kCentre.y, 1);
        // The copies keep the clipboard's stacking order at the end.
        const std::vector<LENS*> all = lensesOf(*picture_);
        EXPECT_EQ(all[all.size() - 2], added[0]);
        EXPECT_EQ(added[0]->viewOps().size(), 1u) << "the copy of a carries its raster op";
        sets.push_back(added);
        seen = lensesOf(*picture_);
        EXPECT_EQ(paste.viewPicture(), nullptr) << "members cleared";
        EXPECT_EQ(paste.viewRasterMgr(), nullptr);
    }
    for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(regionBox(sets[0][k]), regionBox(sets[1][k])) << k;
    EXPECT_EQ(objectClipboard()->viewLenses().size(), 2u) << "the clipboard keeps its content";
    EXPECT_EQ(pasteBroadcasts(), 2);
}

// A drop of a selection of two lenses at (100, 50): their box's top-left
// corner lands there (up to the halving of the box size); no clipboard is
// read or written and nothing is broadcast.
TEST_F(PasteOpTest, DragPasteOfTwoLensesPutsTheBoxCornerAtTheDropPoint) {
    LENS* a = lensOver(10, 10, 30, 30);
    LENS* b = lensOver(20, 40, 61, 50);
    ASSERT_NE(addRasterOp(b), nullptr);
    // The source: another selection holding copies of the two.
    SELECTION source;
    std::vector<GRAPHIC*> copies;
    for (LENS* lens : {a, b}) {
        GRAPHIC* copy = nullptr;
        lens->duplicate(nullptr, &copy, nullptr);
        ASSERT_NE(copy, nullptr);
        source.addGraphic(copy, FALSE);
        source.addLens(static_cast<LENS*>(copy), FALSE);
        copies.push_back(copy);
    }
    const std::vector<LENS*> before = lensesOf(*picture_);
    const std::int32_t puts = clipboard_.puts;
    PASTE_OP paste;
    paste.setDragSelection(&source, LONG_POINT(100, 50));
    bred_->perform(&paste);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    const std::vector<LENS*> added = newLenses(before);
    ASSERT_EQ(added.size(), 2u);
    const FLOAT_BBOX box = unionBox(added);
    EXPECT_NEAR(box.left, 100.0f, 1.0f);
    EXPECT_NEAR(box.top, 50.0f, 1.0f);
    EXPECT_NEAR(box.width(), unionBox({a, b}).width(), 0.01f);
    EXPECT_EQ(added[1]->viewOps().size(), 1u);
    EXPECT_EQ(clipboard_.puts, puts);
    EXPECT_EQ(objectClipboard()->viewMode(), SELECTION_NONE);
    EXPECT_EQ(pasteBroadcasts(), 0);
    EXPECT_EQ(source.viewLenses().size(), 2u) << "the source keeps its items";
    PICTURE::deleteSelectionContents(&source);
}

// A foreign image pastes as one lens over its size holding a recorded
// CLIP_OP whose raster holds the image's pixels; the lens is centred in the
// window and the object clipboard now holds the source lens.
TEST_F(PasteOpTest, SystemClipboardImagePastesAsAClipOpWithItsPixels) {
    const std::int32_t w = 24, h = 16;
    const std::vector<std::uint8_t> pixels = offerImage(w, h);
    ASSERT_TRUE(PASTE_OP::hasSystemClipboardImage());
    PASTE_OP paste;
    paste.setParams(1, 2, FALSE);
    bred_->perform(&paste);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    const std::vector<LENS*> lenses = lensesOf(*picture_);
    ASSERT_EQ(lenses.size(), 1u);
    const FLOAT_BBOX box = regionBox(lenses[0]);
    EXPECT_NEAR(box.width(), w - 0.0625f, 0.01f);
    EXPECT_NEAR(box.height(), h - 0.0625f, 0.01f);
    const LONG_POINT centre = centreOf(box);
    EXPECT_NEAR(centre.x, kCentre.x, 1);
    EXPECT_NEAR(centre.y, kCentre.y, 1);
    const std::vector<BRED_OP*> ops = lenses[0]->viewOps();
    ASSERT_EQ(ops.size(), 1u);
    auto* clip = dynamic_cast<CLIP_OP*>(ops[0]);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->viewLinksOwned());
    ASSERT_NE(clip->viewRaster(), nullptr);
    BBOX raster_box;
    clip->viewRaster()->viewBBox(&raster_box);
    ASSERT_EQ(raster_box, BBOX(0, 0, w - 1, h - 1));
    std::vector<std::uint8_t> got(pixels.size());
    clip->viewRaster()->copyToPixelBuffer(RGBA8, raster_box, reinterpret_cast<char*>(got.data()), TRUE);
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), w, h, 4), GOLDEN_VIEW::of(pixels.data(), w, h, 4), 0,
                            "paste_system_image"));
    EXPECT_EQ(objectClipboard()->viewLenses().size(), 1u);
    EXPECT_EQ(pasteBroadcasts(), 1);
}

// Which clipboard a paste takes: a foreign image is offered until this
// process has exported one; after that only the system-clipboard flag
// takes it. The object clipboard holds two lenses throughout.
TEST_F(PasteOpTest, ForeignImageIsOfferedOnlyBeforeAnExportOrWithTheFlag) {
    ASSERT_NO_FATAL_FAILURE(copyTwo());  // the copy exports an image
    ASSERT_TRUE(session_->hasExportedImage());
    struct Case {
        Boolean flag;
        std::size_t added;  // 2: the object clipboard, 1: the image
    };
    for (const Case& c : {Case{FALSE, 2}, Case{TRUE, 1}}) {
        SCOPED_TRACE(c.flag);
        offerImage(8, 6);
        EXPECT_FALSE(PASTE_OP::hasSystemClipboardImage());
        const std::vector<LENS*> before = lensesOf(*picture_);
        PASTE_OP paste;
        paste.setParams(1, 2, c.flag);
        bred_->perform(&paste);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        const std::vector<LENS*> added = newLenses(before);
        ASSERT_EQ(added.size(), c.added);
        if (c.added == 1) {
            EXPECT_NE(dynamic_cast<CLIP_OP*>(added[0]->viewOps().front()), nullptr);
        }
        picture_->dropSelection(FALSE);
    }
}

// What the paste handed the text placer.
struct PastedText {
    int placed = 0;
    std::string text, face, style;
    std::int32_t size = 0;
    LONG_POINT position;
};
PastedText pasted_text;

void recordPastedText(const char* text, const char* face, const char* style, std::int32_t size,
                      const LONG_POINT& position) {
    ++pasted_text.placed;
    pasted_text.text = text;
    pasted_text.face = face;
    pasted_text.style = style;
    pasted_text.size = size;
    pasted_text.position = position;
}

// Text on the system clipboard goes to the text op in Times New Roman 48 at
// (0, 48), whatever the window shows.
TEST_F(PasteOpTest, TextIsPlacedInTimesNewRoman48AtTheTopLeft) {
    const PASTE_TEXT_PLACER kept = viewPasteTextPlacer();
    setPasteTextPlacer(&recordPastedText);
    pasted_text = PastedText();
    PastedText& placer = pasted_text;
    clipboard_.text = "Hello";
    PASTE_OP paste;
    paste.setParams(1, 2, FALSE);
    bred_->perform(&paste);
    setPasteTextPlacer(kept);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(placer.placed, 1);
    EXPECT_EQ(placer.text, "Hello");
    EXPECT_EQ(placer.face, "Times New Roman");
    EXPECT_EQ(placer.style, "\"");
    EXPECT_EQ(placer.size, 48);
    EXPECT_EQ(placer.position.x, 0);
    EXPECT_EQ(placer.position.y, 48);
    EXPECT_TRUE(lensesOf(*picture_).empty());
}

// A region clipboard becomes the picture's selected region centred in the
// window, also when a position is given.
TEST_F(PasteOpTest, RegionIsCentredEvenWithAPosition) {
    SELECTION source;
    REGION* region = ownRegion(10, 10, 41, 31);
    source.setRegion(region, FALSE);
    for (const LONG_POINT& where : {LONG_POINT(PASTE_NO_POSITION, PASTE_NO_POSITION), LONG_POINT(5, 5)}) {
        PASTE_OP paste;
        paste.setDragSelection(&source, where);
        bred_->perform(&paste);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        SELECTION* s = picture_->viewSelection();
        ASSERT_EQ(s->viewMode(), SELECTION_REGION);
        ASSERT_NE(s->viewRegion(), region);
        const LONG_POINT centre = centreOf(s->viewRegion()->viewBBox());
        EXPECT_EQ(centre.x, kCentre.x) << where.x;
        EXPECT_EQ(centre.y, kCentre.y) << where.x;
        picture_->dropSelection(FALSE);
    }
    PICTURE::deleteSelectionContents(&source);
}

// A masked paste with nothing selected in the picture is refused before
// anything is pasted; the op's members are cleared all the same.
TEST_F(PasteOpTest, MaskedPasteWithoutARegionOrOneLensIsRefused) {
    ASSERT_NO_FATAL_FAILURE(copyTwo());
    const std::size_t before = lensesOf(*picture_).size();
    PASTE_OP paste;
    paste.setParams(1, 1, FALSE);
    paste.performOn(bred_.get());
    EXPECT_EQ(statusCode(), PASTE_MASK_REFUSED);
    EXPECT_STREQ(statusMessage(), "Cannot attach paste mask with the current selection");
    EXPECT_STREQ(statusLocation(), "PASTE_OP::pasteSelection( BRED*, SELECTION*, LONG_POINT&)");
    clearError();
    EXPECT_EQ(lensesOf(*picture_).size(), before);
    EXPECT_EQ(paste.viewPicture(), nullptr);
    EXPECT_EQ(pasteBroadcasts(), 0);
}

// A group in the clipboard comes back as a new group of the picture over
// the copies of its members, selected; a lens pasted after an anchor goes
// right after it, the following copies behind it in clipboard order.
TEST_F(PasteOpTest, GroupsAreRebuiltOverTheCopiesAndAnchorsKeepTheOrder) {
    LENS* a = lensOver(10, 10, 30, 30);
    LENS* b = lensOver(20, 40, 60, 50);
    LENS* c = lensOver(5, 70, 90, 25);
    GROUP* group = groupOf({b, c});
    select(a);
    picture_->viewSelection()->add(group, FALSE);
    COPY_OP copy;
    bred_->perform(&copy);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    picture_->dropSelection(FALSE);
    const std::size_t groups_before = listEntries<GROUP>(picture_->viewGroupList()).size();

    select(a);  // the anchor
    PASTE_OP paste;
    paste.setParams(TRANSFER_OP::INSERT_AFTER_ANCHOR, TRANSFER_OP::MASK_NONE, FALSE);
    bred_->perform(&paste);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    const std::vector<LENS*> all = lensesOf(*picture_);
    ASSERT_EQ(all.size(), 6u);
    // a, its three copies, then b and c.
    EXPECT_EQ(all[0], a);
    EXPECT_EQ(all[4], b);
    EXPECT_EQ(all[5], c);
    const std::vector<GROUP*> groups = listEntries<GROUP>(picture_->viewGroupList());
    ASSERT_EQ(groups.size(), groups_before + 1);
    GROUP* made = groups.back();
    const std::vector<GRAPHIC*> members = made->viewMembers();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0], all[2]);
    EXPECT_EQ(members[1], all[3]);
    EXPECT_EQ(regionBox(members[0]).width(), regionBox(b).width());
    SELECTION* s = picture_->viewSelection();
    EXPECT_TRUE(s->isGroupSelected(made));
    EXPECT_TRUE(s->isLensSelected(all[1]));
}

// A masked paste over the picture's selected region: each copy gets a paste
// mask, the region leaves the picture's selection and is freed (the
// sanitizer sees a leak otherwise).
TEST_F(PasteOpTest, MaskedPasteOverTheSelectedRegionGivesEachCopyAMask) {
    ASSERT_NO_FATAL_FAILURE(copyTwo());
    picture_->viewSelection()->setRegion(ownRegion(60, 60, 140, 110), FALSE);
    const std::vector<LENS*> before = lensesOf(*picture_);
    PASTE_OP paste;
    paste.setParams(1, TRANSFER_OP::MASK_SENSE_CLEAR, FALSE);
    bred_->perform(&paste);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    const std::vector<LENS*> added = newLenses(before);
    ASSERT_EQ(added.size(), 2u);
    for (LENS* lens : added) EXPECT_TRUE(lens->viewRegion()->hasPasteMask());
    EXPECT_EQ(picture_->viewSelection()->viewRegion(), nullptr);
}

// A masked paste is undone and redone like any other: the file keeps the
// copy's paste mask with its region, which an undo's unload of the
// picture's objects must leave in the file.
TEST_F(PasteOpTest, MaskedPasteUndoesAndRedoesWithItsMasks) {
    ASSERT_NO_FATAL_FAILURE(copyTwo());
    const auto before = storedTreeWithGroups(*picture_);
    select(a_);
    PASTE_OP paste;
    paste.setParams(1, TRANSFER_OP::MASK_SENSE_SET, FALSE);
    bred_->perform(&paste);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    picture_->dropSelection(FALSE);
    const auto after = storedTreeWithGroups(*picture_);
    for (int round = 0; round < 2; ++round) {
        Boolean done = FALSE;
        picture_->undo(&done);
        ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
        ASSERT_TRUE(done);
        EXPECT_EQ(storedTreeWithGroups(*picture_), before) << round;
        picture_->redo(&done);
        ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
        ASSERT_TRUE(done);
        EXPECT_EQ(storedTreeWithGroups(*picture_), after) << round;
        const std::vector<LENS*> lenses = lensesOf(*picture_);
        ASSERT_EQ(lenses.size(), 4u);
        for (std::size_t k = 2; k < 4; ++k) {
            LENS_MASK* mask = lenses[k]->viewRegion()->viewLensMask();
            ASSERT_NE(mask, nullptr) << k;
            ASSERT_NE(mask->viewPasteMask(), nullptr) << k;
            EXPECT_NE(mask->viewPasteMask()->viewRegion(), nullptr) << k;
        }
    }
}

// The drop of another picture's selection as the selection tool leaves it
// (lenses and groups, no graphic list): every selected lens and group
// member is pasted, in that picture's stacking order when the drop names
// the picture, else the lenses first; the copies are selected as the
// originals were, the group rebuilt over its members' copies.
TEST_F(PasteOpTest, DropOfAPictureSelectionPastesItsLensesAndGroupMembers) {
    PICTURE source(DISPLAY_SIDE, DISPLAY_SIDE);
    // Three lenses of widths 20, 40 and 30 in stacking order; the first and
    // last grouped, the middle one selected with the group.
    std::vector<LENS*> lenses;
    float top = 10.0f;
    for (const float right : {30.0f, 50.0f, 40.0f}) {
        auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
        rectangle->setCorners(FLOAT_POINT(10.0f, top), FLOAT_POINT(right, top + 20.0f));
        top += 30.0f;
        LENS* lens = nullptr;
        source.addLens(REGION::create(rectangle, "test"), &lens);
        ASSERT_NE(lens, nullptr);
        lenses.push_back(lens);
    }
    GROUP* group = GROUP::create();
    group->addMember(lenses[0]);
    group->addMember(lenses[2]);
    source.appendGroup(group);
    source.viewSelection()->addLens(lenses[1], FALSE);
    source.viewSelection()->add(group, FALSE);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    struct CASE {
        bool name_picture;
        std::vector<float> widths;  // of the copies in stacking order
    };
    for (const CASE& c : {CASE{true, {20, 40, 30}}, CASE{false, {40, 20, 30}}}) {
        SCOPED_TRACE(c.name_picture ? "picture named" : "selection only");
        const std::vector<LENS*> before = lensesOf(*picture_);
        const std::size_t groups = membersAs<GROUP>(picture_->viewGroupList()).size();
        PASTE_OP paste;
        if (c.name_picture) paste.setDragSource(&source, LONG_POINT(100, 50));
        else paste.setDragSelection(source.viewSelection(), LONG_POINT(100, 50));
        bred_->perform(&paste);
        ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
        const std::vector<LENS*> added = newLenses(before);
        ASSERT_EQ(added.size(), 3u);
        std::vector<float> widths;
        for (LENS* lens : added) widths.push_back(regionBox(lens).width());
        EXPECT_EQ(widths, c.widths);
        const FLOAT_BBOX box = unionBox(added);
        EXPECT_NEAR(box.left, 100.0f, 1.0f);
        EXPECT_NEAR(box.top, 50.0f, 1.0f);
        SELECTION* s = picture_->viewSelection();
        ASSERT_EQ(s->viewLenses().size(), 1u);
        EXPECT_EQ(regionBox(s->viewLenses()[0]).width(), 40.0f);
        ASSERT_EQ(s->viewGroups().size(), 1u);
        EXPECT_EQ(s->viewGroups()[0]->viewMembers().size(), 2u);
        EXPECT_EQ(membersAs<GROUP>(picture_->viewGroupList()).size(), groups + 1);
        EXPECT_EQ(source.viewSelection()->viewLenses().size(), 1u) << "the source keeps its selection";
        picture_->dropSelection(FALSE);
    }
}

// Into a working copy reduced by 2 the copies come at half size (scaled
// about the origin), then centred in the window like any paste: the offset
// is taken from the scaled box, not from the clipboard's.
TEST_F(PasteOpTest, PasteIntoAReducedCopyHalvesTheItems) {
    ASSERT_NO_FATAL_FAILURE(copyTwo());
    const FLOAT_BBOX copied = unionBox({a_, b_});
    picture_->setReductionFactor(2);
    const std::vector<LENS*> before = lensesOf(*picture_);
    PASTE_OP paste;
    paste.setParams(1, 2, FALSE);
    bred_->perform(&paste);
    picture_->setReductionFactor(1);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    const std::vector<LENS*> added = newLenses(before);
    ASSERT_EQ(added.size(), 2u);
    const FLOAT_BBOX box = unionBox(added);
    EXPECT_NEAR(box.width(), copied.width() / 2, 0.5f);
    EXPECT_NEAR(box.height(), copied.height() / 2, 0.5f);
    EXPECT_NEAR(regionBox(added[0]).width(), regionBox(a_).width() / 2, 0.5f);
    const LONG_POINT centre = centreOf(box);
    EXPECT_NEAR(centre.x, kCentre.x, 1);
    EXPECT_NEAR(centre.y, kCentre.y, 1);
}

// RTOPs come back at the end of the layer in the clipboard's order and
// become the picture's selection; the clipboard keeps its copies.
TEST_F(PasteOpTest, RtopsAreAppendedInClipboardOrderAndSelected) {
    RTOP* rtops[2] = {};
    for (RTOP*& rtop : rtops) {
        picture_->addRtop(&rtop);
        ASSERT_NE(rtop, nullptr);
    }
    rtops[0]->setName("bottom");
    rtops[1]->setName("top");
    picture_->viewSelection()->addRtop(rtops[1], FALSE);
    picture_->viewSelection()->addRtop(rtops[0], FALSE);
    COPY_OP copy;
    bred_->perform(&copy);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    picture_->dropSelection(FALSE);
    PASTE_OP paste;
    paste.setParams(1, 2, FALSE);
    bred_->perform(&paste);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    std::string names;
    for (GRAPHIC* graphic : graphicsOf(*picture_)) names += std::string(graphic->viewName()) + " ";
    EXPECT_EQ(names, "bottom top bottom top ");
    SELECTION* s = picture_->viewSelection();
    EXPECT_EQ(s->viewMode(), SELECTION_RTOPS);
    const std::vector<RTOP*> selected = s->viewRtops();
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_NE(selected[0], rtops[0]);
    EXPECT_NE(selected[1], rtops[1]);
    EXPECT_EQ(objectClipboard()->viewRtops().size(), 2u);
}

// Undo and redo over random copies and pastes (plain and at the anchor):
// every undo gives back the stored tree before the paste, every redo the
// tree after it.
TEST_F(PasteOpTest, UndoAndRedoOfPastesRestoreTheStoredTree) {
    for (std::uint32_t seed : {2u, 9u, 33u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        startNewPicture();
        picture_->setDisplayStore(display_.get());
        for (int i = 0; i < 3; ++i) {
            const float left = 10.0f + static_cast<float>(below(60)), top = 10.0f + static_cast<float>(below(60));
            LENS* lens = lensOver(top, left, left + 12.0f + static_cast<float>(below(20)), top + 15.0f);
            ASSERT_NE(lens, nullptr);
            ASSERT_NE(addRasterOp(lens), nullptr);
        }
        UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()));
        for (int s = 0; s < 16; ++s) {
            if (walk.undoOrRedoOn(below(7))) continue;
            const std::vector<LENS*> lenses = lensesOf(*picture_);
            if (below(3) == 0 || objectClipboard()->viewMode() == SELECTION_NONE) {
                if (lenses.empty()) continue;
                select(lenses[below(lenses.size())]);
                COPY_OP copy;
                bred_->perform(&copy);
                ASSERT_FALSE(statusFailed()) << statusMessage() << walk.history();
                picture_->dropSelection(FALSE);
                continue;
            }
            const std::int32_t insertion = static_cast<std::int32_t>(below(4));
            if (insertion >= 2 && !lenses.empty()) select(lenses[below(lenses.size())]);
            PASTE_OP paste;
            paste.setParams(insertion, 2, FALSE);
            bred_->perform(&paste);
            EXPECT_GT(lensesOf(*picture_).size(), lenses.size()) << walk.history();
            ASSERT_TRUE(walk.editDone("paste(" + std::to_string(insertion) + ")"));
        }
        walk.backToTheOldestAndForwardToTheEnd();
        session_->emptyObjectClipboard();
    }
}

// A drop of the picture's own selection into the picture (a copy within one
// window): the copy's corner lands at the drop point, though the selection
// is dropped before the copies are placed; the original stays.
TEST_F(PasteOpTest, DropOfThePicturesOwnSelectionLandsAtTheDropPoint) {
    LENS* original = lensOver(10, 20, 50, 30);
    select(original);
    const std::vector<LENS*> before = lensesOf(*picture_);
    PASTE_OP paste;
    paste.setDragSource(picture_.get(), LONG_POINT(100, 50));
    bred_->perform(&paste);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    const std::vector<LENS*> added = newLenses(before);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_NEAR(regionBox(added[0]).left, 100.0f, 1.0f);
    EXPECT_NEAR(regionBox(added[0]).top, 50.0f, 1.0f);
    EXPECT_EQ(regionBox(original).left, 20.0f);
    picture_->dropSelection(FALSE);
}

}  // namespace
