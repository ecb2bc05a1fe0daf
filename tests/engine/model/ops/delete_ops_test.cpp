// The delete and removal operations performed through the controller on a
// picture with its file: what each takes out, what it notes for rendering
// again and what it leaves alone; and for each, undo gives back the stored
// tree as it was before (graphics, ops, regions, shapes, lens masks,
// shadows, groups and their members) and redo the tree after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "support/shadow_stand_in.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/delete_ops.h"
#include "support/grey_mask_store.h"
#include "support/transform_test.h"
#include "support/undo_walk.h"

namespace {

using Tree = std::vector<std::vector<std::uint8_t>>;

class DeleteOpsTest : public TransformTest {
protected:
    void TearDown() override {
        shadow_.reset();
        TransformTest::TearDown();
    }

    // The stored tree with the graphics' ids, lens masks and the groups
    // (undo_walk.h).
    Tree treeOf() { return storedTreeWithGroups(*picture_); }
    // A group of the picture holding the graphics.
    GROUP* groupOf(std::initializer_list<GRAPHIC*> members) {
        GROUP* group = GROUP::create();
        for (GRAPHIC* member : members) group->addMember(member);
        picture_->appendGroup(group);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return group;
    }
    BBOX renderedBox(GRAPHIC* graphic) {
        BBOX box;
        graphic->viewRenderedBox(picture_.get(), &box);
        return box;
    }
    // The notes the picture took since the count given: (graphic, area).
    std::vector<std::pair<GRAPHIC*, BBOX>> notesSince(std::size_t from) {
        std::vector<std::pair<GRAPHIC*, BBOX>> out;
        for (std::size_t i = from; i < picture_->noted_changes.size(); ++i)
            out.emplace_back(picture_->noted_changes[i].graphic, picture_->noted_changes[i].area);
        return out;
    }
    std::vector<std::uint8_t> displayPixels() {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(DISPLAY_SIDE) * DISPLAY_SIDE * 4);
        display_->copyToPixelBuffer(RGBA8, BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1),
                                    reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    // A shadow op given to the lens's region (a copy; the region's).
    void giveShadow(LENS* lens) {
        if (!shadow_) shadow_.reset(SHADOW_STAND_IN::create("test"));
        ASSERT_NE(shadow_, nullptr);
        lens->viewRegion()->setShadowOp(shadow_.get());
        picture_->flushObjects();
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }
    // The region's lens mask at the region's corner: a 16 x 16 grey mask
    // whose pixels the picture's file keeps for a region of the file, a
    // blank one for a region in memory.
    void giveMask(REGION* region) {
        const FLOAT_POINT at(region->viewBBox().left, region->viewBBox().top);
        if (region->isAttached()) {
            OwnedGreyStore store = makeGreyStore(session_, 16, 16, [](std::int32_t x, std::int32_t y) {
                return static_cast<std::uint8_t>((x * 9 + y * 5) % 256);
            });
            ASSERT_TRUE(store);
            OP_RASTER_MGR* mgr = nullptr;
            picture_->viewOpRasterMgr(&mgr);
            region->addGrayMask(store.get(), mgr, &at);
        } else {
            region->addGrayMask(nullptr, nullptr, &at);
        }
        if (picture_->hasObjectFile()) picture_->flushObjects();
        ASSERT_FALSE(statusFailed()) << statusMessage();
        ASSERT_NE(region->viewLensMask(), nullptr);
    }
    // A list (the caller's) of some of the graphic's ops.
    std::unique_ptr<BRED_OP_LIST> opList(std::initializer_list<BRED_OP*> ops) {
        std::unique_ptr<BRED_OP_LIST> list(BRED_OP_LIST::create("test"));
        for (BRED_OP* op : ops) list->addAtEnd(op);
        return list;
    }

    std::unique_ptr<SHADOW_STAND_IN> shadow_;
    std::vector<LENS*> lens_;
    RTOP* rtop_ = nullptr;
    GROUP* group_ = nullptr;
};

// A selected region (mode 1) loses its outline and itself; no graphic, no
// pixel and no area changes.
TEST_F(DeleteOpsTest, ARegionSelectionRemovesOnlyItsOutlineAndRegion) {
    LENS* lens = lensOver(20, 20, 60, 60);
    auto* box = RECTANGLE::create(LONG_POINT(30, 30), LONG_POINT(90, 80));
    REGION* region = REGION::create(box, "test");
    picture_->viewSelection()->setRegion(region);
    picture_->viewRbandRendLayer()->addShape(box, RBAND_KIND_SELECTION, 0);
    picture_->viewRegionLayer()->addRegion(region, TRUE);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    const std::vector<std::uint8_t> pixels = displayPixels();
    const Tree before = treeOf();
    const std::size_t notes = picture_->noted_changes.size();
    const std::size_t updates = picture_->updated_areas.size();

    DELETE_OP del;
    bred_->perform(&del);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_NONE);
    EXPECT_EQ(picture_->viewSelection()->viewRegion(), nullptr);
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewFirstShape(RBAND_KIND_SELECTION), nullptr);
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewDrawnCount(), 0);
    EXPECT_EQ(picture_->viewRegionLayer()->viewRegionCount(), 0);
    EXPECT_EQ(graphicsOf(*picture_), std::vector<GRAPHIC*>{lens});
    EXPECT_EQ(treeOf(), before);
    EXPECT_EQ(displayPixels(), pixels);
    EXPECT_EQ(picture_->noted_changes.size(), notes);
    EXPECT_EQ(picture_->updated_areas.size(), updates);
}

// A selected group goes with every member; each removed graphic is noted on
// the graphic that followed it, over its rendered box, and the area is
// updated once with the union. The lenses after them stay.
TEST_F(DeleteOpsTest, AGroupGoesWithItsMembersAndWhatFollowsRendersWhereTheyWere) {
    LENS* a = lensOver(10, 10, 30, 30);
    ASSERT_NE(addRasterOp(a), nullptr);
    LENS* b = lensOver(20, 25, 50, 45);
    LENS* c = lensOver(40, 40, 70, 70);
    LENS* d = lensOver(80, 80, 100, 110);
    GROUP* group = groupOf({a, b});
    picture_->viewSelection()->add(group, FALSE);
    ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_GROUPS);
    // The replay held at a member: the limit goes with it.
    picture_->viewCurrentOpLayer()->setReplayLimit(b, FALSE);
    const BBOX box_a = renderedBox(a), box_b = renderedBox(b);
    ASSERT_FALSE(box_a.isEmpty());
    const std::size_t notes = picture_->noted_changes.size();
    const std::int32_t commits = picture_->soft_commits;

    DELETE_OP del;
    bred_->perform(&del);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(picture_->soft_commits, commits + 1) << "one checkpoint";
    EXPECT_EQ(graphicsOf(*picture_), (std::vector<GRAPHIC*>{c, d}));
    EXPECT_EQ(picture_->_viewLensList()->viewCount(), 2);
    EXPECT_EQ(picture_->lens_count, 2);
    EXPECT_EQ(picture_->viewGroupList()->viewCount(), 0);
    EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_NONE);
    EXPECT_FALSE(picture_->hasReplayLimit());
    EXPECT_EQ(notesSince(notes), (std::vector<std::pair<GRAPHIC*, BBOX>>{{b, box_a}, {c, box_b}}));
    BBOX both = box_a;
    both.expandToInclude(box_b);
    ASSERT_FALSE(picture_->updated_areas.empty());
    EXPECT_EQ(picture_->updated_areas.back(), std::make_pair(both, both));
}

// Delete All empties the group list first (the members stay in the graphic
// list), then removes every graphic, former members and RTOPs alike, each
// noted on the one after it; the root mark and the replay limit go.
TEST_F(DeleteOpsTest, DeleteAllRemovesTheGroupsFirstThenEveryGraphic) {
    LENS* a = lensOver(10, 10, 30, 30);
    LENS* b = lensOver(20, 25, 50, 45);
    RTOP* rtop = nullptr;
    picture_->addRtop(&rtop);
    LENS* c = lensOver(40, 40, 70, 70);
    ASSERT_NE(rtop, nullptr);
    GROUP* outer = groupOf({a});
    groupOf({b, c});
    picture_->viewSelection()->add(outer, FALSE);
    picture_->setRootMark(1);
    picture_->viewCurrentOpLayer()->setReplayLimit(c, TRUE);
    ASSERT_TRUE(picture_->hasReplayLimit());
    const BBOX box_a = renderedBox(a), box_b = renderedBox(b), box_r = renderedBox(rtop), box_c = renderedBox(c);
    const std::size_t notes = picture_->noted_changes.size();

    DELETE_ALL_OP all;
    bred_->perform(&all);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_TRUE(graphicsOf(*picture_).empty());
    EXPECT_EQ(picture_->_viewLensList()->viewCount(), 0);
    EXPECT_EQ(picture_->lens_count, 0);
    EXPECT_EQ(picture_->viewGroupList()->viewCount(), 0);
    EXPECT_FALSE(picture_->viewRootMark());
    EXPECT_FALSE(picture_->hasReplayLimit());
    EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_NONE);
    EXPECT_EQ(notesSince(notes), (std::vector<std::pair<GRAPHIC*, BBOX>>{
                                     {b, box_a}, {rtop, box_b}, {c, box_r}, {nullptr, box_c}}));
    BBOX all_boxes = box_a;
    for (const BBOX& box : {box_b, box_r, box_c}) all_boxes.expandToInclude(box);
    EXPECT_EQ(picture_->updated_areas.back().first, all_boxes);
}

// Selected RTOPs (mode 5) are removed; the lenses stay. With nothing
// selected the delete removes nothing.
TEST_F(DeleteOpsTest, SelectedRtopsGoAndNothingSelectedRemovesNothing) {
    LENS* lens = lensOver(10, 10, 30, 30);
    RTOP* rtop = nullptr;
    picture_->addRtop(&rtop);
    ASSERT_NE(rtop, nullptr);
    DELETE_OP del;
    const Tree before = treeOf();
    bred_->perform(&del);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(treeOf(), before) << "mode 0";
    picture_->viewSelection()->addRtop(rtop, FALSE);
    ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_RTOPS);
    bred_->perform(&del);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(graphicsOf(*picture_), std::vector<GRAPHIC*>{lens});
    EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_NONE);
}

// The ops of the given list leave the graphic (the others stay, in order);
// the area they affected is noted on the graphic and updated once. An
// empty list changes and reports nothing.
TEST_F(DeleteOpsTest, DeleteOpsTakesTheListedOpsOutOfTheGraphic) {
    LENS* lens = lensOver(10, 10, 60, 60);
    RASTER_OP* first = addRasterOp(lens);
    RASTER_OP* second = addRasterOp(lens);
    RASTER_OP* third = addRasterOp(lens);
    ASSERT_NE(third, nullptr);
    BBOX affected, box;
    for (RASTER_OP* op : {first, third}) {
        lens->viewOpAffectedBBox(picture_.get(), op, &box);
        affected.expandToInclude(box);
    }
    ASSERT_FALSE(affected.isEmpty());
    const std::size_t notes = picture_->noted_changes.size();
    const std::size_t updates = picture_->updated_areas.size();

    auto empty = opList({});
    DELETE_OPS_OP del;
    del.setTarget(lens, empty.get());
    bred_->perform(&del);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(opsOf(lens->viewOpList()).size(), 3u);
    EXPECT_EQ(picture_->noted_changes.size(), notes);
    EXPECT_EQ(picture_->updated_areas.size(), updates);

    auto list = opList({first, third});
    del.setTarget(lens, list.get());
    bred_->perform(&del);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(opsOf(lens->viewOpList()), std::vector<BRED_OP*>{second});
    EXPECT_EQ(list->viewCount(), 0);
    EXPECT_EQ(notesSince(notes), (std::vector<std::pair<GRAPHIC*, BBOX>>{{lens, affected}}));
    EXPECT_EQ(picture_->updated_areas.size(), updates + 1);
}

// Remove Mask takes the lens masks of the selected lenses and of the
// members of selected groups; items without one keep everything, and a
// selection without masks redraws nothing. A selected region loses its own.
TEST_F(DeleteOpsTest, RemoveMaskTakesTheMasksOfTheSelectedItemsOnly) {
    LENS* masked = lensOver(10, 10, 30, 30);
    LENS* plain = lensOver(40, 40, 60, 60);
    LENS* member = lensOver(70, 70, 90, 90);
    LENS* unselected = lensOver(95, 95, 120, 120);
    for (LENS* lens : {masked, member, unselected}) ASSERT_NO_FATAL_FAILURE(giveMask(lens->viewRegion()));
    GROUP* group = groupOf({member});
    const std::size_t updates = picture_->updated_areas.size();
    REMOVE_MASK_OP remove;

    // No masks among the selected items: nothing redrawn.
    picture_->viewSelection()->addLens(plain, FALSE);
    bred_->perform(&remove);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(picture_->updated_areas.size(), updates);

    picture_->viewSelection()->addLens(masked, FALSE);
    picture_->viewSelection()->add(group, FALSE);
    const BBOX masked_box = renderedBox(masked), plain_box = renderedBox(plain), member_box = renderedBox(member);
    bred_->perform(&remove);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(masked->viewRegion()->viewLensMask(), nullptr);
    EXPECT_EQ(member->viewRegion()->viewLensMask(), nullptr);
    EXPECT_NE(unselected->viewRegion()->viewLensMask(), nullptr);
    ASSERT_EQ(picture_->updated_areas.size(), updates + 1);
    BBOX all = masked_box;
    all.expandToInclude(plain_box);
    all.expandToInclude(member_box);
    EXPECT_EQ(picture_->updated_areas.back().first, all);

    // A region (mode 1) loses its own mask; mode 5 does nothing.
    picture_->dropSelection(FALSE);
    REGION* region = REGION::create(RECTANGLE::create(LONG_POINT(5, 5), LONG_POINT(20, 20)), "test");
    ASSERT_NO_FATAL_FAILURE(giveMask(region));
    picture_->viewSelection()->setRegion(region);
    bred_->perform(&remove);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(region->viewLensMask(), nullptr);
    picture_->dropSelection(FALSE);
    RTOP* rtop = nullptr;
    picture_->addRtop(&rtop);
    picture_->viewSelection()->addRtop(rtop, FALSE);
    const Tree before = treeOf();
    bred_->perform(&remove);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(treeOf(), before);
    EXPECT_NE(unselected->viewRegion()->viewLensMask(), nullptr);
}

// Remove Shadow takes the shadow op off the lens's region and notes the
// shadow's box on the lens; a lens without a shadow changes nothing.
TEST_F(DeleteOpsTest, RemoveShadowTakesTheShadowAndRedrawsItsBox) {
    LENS* lens = lensOver(20, 20, 50, 60);
    ASSERT_NO_FATAL_FAILURE(giveShadow(lens));
    BBOX shadow_box;
    lens->viewRegion()->viewShadowOp()->viewShadowBBox(lens->viewRegion(), &shadow_box);
    ASSERT_FALSE(shadow_box.isEmpty());
    const std::size_t notes = picture_->noted_changes.size();
    REMOVE_SHADOW_OP remove;
    remove.setTarget(lens);
    bred_->perform(&remove);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(lens->viewRegion()->viewShadowOp(), nullptr);
    EXPECT_EQ(notesSince(notes), (std::vector<std::pair<GRAPHIC*, BBOX>>{{lens, shadow_box}}));
    EXPECT_EQ(picture_->updated_areas.back(), std::make_pair(shadow_box, shadow_box));

    const std::size_t updates = picture_->updated_areas.size();
    remove.setTarget(lens);
    bred_->perform(&remove);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(picture_->updated_areas.size(), updates);
}

// Every removal takes a checkpoint and a browse-only window refuses it.
TEST_F(DeleteOpsTest, EveryRemovalModifiesThePicture) {
    DELETE_ALL_OP all;
    DELETE_OP del;
    DELETE_OPS_OP ops;
    REMOVE_MASK_OP mask;
    REMOVE_SHADOW_OP shadow;
    for (BRED_OP* op : std::initializer_list<BRED_OP*>{&all, &del, &ops, &mask, &shadow}) {
        EXPECT_TRUE(op->modifiesPicture());
        EXPECT_FALSE(op->isRecordable());
        EXPECT_EQ(op->viewKind(), 0);
        EXPECT_EQ(op->viewClassId(), 0);
    }
    LENS* lens = lensOver(10, 10, 30, 30);
    picture_->viewSelection()->addLens(lens, FALSE);
    BRED browser(picture_.get(), TRUE);
    browser.perform(&del);
    EXPECT_EQ(statusCode(), BRED_BROWSE_ONLY);
    clearError();
    EXPECT_EQ(graphicsOf(*picture_), std::vector<GRAPHIC*>{lens});
}

// Each removal, undone, gives back the stored tree it started from, and
// redone the tree it made; a second undo lands on the first tree again.
TEST_F(DeleteOpsTest, UndoAndRedoOfEachRemovalRestoreTheStoredTree) {
    struct ROW {
        const char* name;
        std::function<void()> run;
    };
    // The picture: lenses A (a raster op, a mask, a shadow), B (two raster
    // ops), C and D; an RTOP; a group of B and C.
    const ROW rows[] = {
        {"delete a lens", [this] {
             picture_->viewSelection()->addLens(lens_[0], FALSE);
             DELETE_OP op;
             bred_->perform(&op);
         }},
        {"delete a group", [this] {
             picture_->viewSelection()->add(group_, FALSE);
             DELETE_OP op;
             bred_->perform(&op);
         }},
        {"delete lenses and a group", [this] {
             picture_->viewSelection()->addLens(lens_[0], FALSE);
             picture_->viewSelection()->addLens(lens_[3], FALSE);
             picture_->viewSelection()->add(group_, FALSE);
             DELETE_OP op;
             bred_->perform(&op);
         }},
        {"delete an RTOP", [this] {
             picture_->viewSelection()->addRtop(rtop_, FALSE);
             DELETE_OP op;
             bred_->perform(&op);
         }},
        {"delete all", [this] {
             DELETE_ALL_OP op;
             bred_->perform(&op);
         }},
        {"delete ops", [this] {
             std::vector<BRED_OP*> ops = opsOf(lens_[1]->viewOpList());
             auto list = opList({ops[0]});
             DELETE_OPS_OP op;
             op.setTarget(lens_[1], list.get());
             bred_->perform(&op);
         }},
        {"remove masks", [this] {
             picture_->viewSelection()->addLens(lens_[0], FALSE);
             picture_->viewSelection()->addLens(lens_[3], FALSE);
             REMOVE_MASK_OP op;
             bred_->perform(&op);
         }},
        {"remove a shadow", [this] {
             REMOVE_SHADOW_OP op;
             op.setTarget(lens_[0]);
             bred_->perform(&op);
         }},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.name);
        startNewPicture();
        picture_->setDisplayStore(display_.get());
        lens_.clear();
        for (const BBOX& b : {BBOX(10, 10, 40, 40), BBOX(30, 20, 70, 60), BBOX(50, 50, 90, 80), BBOX(5, 90, 30, 120)})
            lens_.push_back(lensOver(static_cast<float>(b.top), static_cast<float>(b.left),
                                     static_cast<float>(b.right), static_cast<float>(b.bottom)));
        ASSERT_NE(addRasterOp(lens_[0]), nullptr);
        ASSERT_NE(addRasterOp(lens_[1]), nullptr);
        ASSERT_NE(addRasterOp(lens_[1]), nullptr);
        ASSERT_NO_FATAL_FAILURE(giveMask(lens_[0]->viewRegion()));
        ASSERT_NO_FATAL_FAILURE(giveMask(lens_[3]->viewRegion()));
        ASSERT_NO_FATAL_FAILURE(giveShadow(lens_[0]));
        rtop_ = nullptr;
        picture_->addRtop(&rtop_);
        group_ = groupOf({lens_[1], lens_[2]});
        char name[64] = {};
        Boolean created = FALSE;
        picture_->checkpoint("key", name, &created);
        ASSERT_FALSE(statusFailed()) << statusMessage();

        const Tree before = treeOf();
        row.run();
        ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
        const Tree after = treeOf();
        EXPECT_NE(after, before) << "the removal changed the tree";
        Boolean done = FALSE;
        for (int round = 0; round < 2; ++round) {
            picture_->undo(&done);
            ASSERT_TRUE(done);
            ASSERT_FALSE(statusFailed()) << statusMessage();
            EXPECT_EQ(treeOf(), before) << "undo " << round;
            picture_->redo(&done);
            ASSERT_TRUE(done);
            ASSERT_FALSE(statusFailed()) << statusMessage();
            EXPECT_EQ(treeOf(), after) << "redo " << round;
        }
    }
}

// Random runs of deletes among undo and redo steps over pictures of lenses
// with raster ops: each undo and redo lands on the tree it must.
TEST_F(DeleteOpsTest, RandomRunsOfDeletesUndoAndRedoToTheirTrees) {
    for (std::uint32_t seed : {3u, 8u, 21u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        startNewPicture();
        picture_->setDisplayStore(display_.get());
        for (int i = 0; i < 6; ++i) {
            const float top = static_cast<float>(5 + below(80)), left = static_cast<float>(5 + below(80));
            LENS* lens = lensOver(top, left, left + 10 + static_cast<float>(below(30)),
                                  top + 10 + static_cast<float>(below(30)));
            if (below(2) == 0) {
                ASSERT_NE(addRasterOp(lens), nullptr);
            }
        }
        UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()));
        for (int step = 0; step < 10; ++step) {
            if (walk.undoOrRedoOn(below(6))) continue;
            const std::vector<LENS*> lenses = lensesOf(*picture_);
            if (lenses.empty()) break;
            std::string name = "delete(";
            // An undo brings back the selection of its level: each delete
            // starts from its own choice.
            picture_->dropSelection(FALSE);
            for (std::size_t i = 0; i < lenses.size(); ++i)
                if (below(3) == 0 || (i + 1 == lenses.size() && name.back() == '(')) {
                    picture_->viewSelection()->addLens(lenses[i], FALSE);
                    name += std::to_string(i);
                }
            name += ")";
            DELETE_OP del;
            bred_->perform(&del);
            ASSERT_TRUE(walk.editDone(name));
        }
        walk.backToTheOldestAndForwardToTheEnd();
    }
}

}  // namespace
