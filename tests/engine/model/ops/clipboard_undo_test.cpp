// Undo and redo over the clipboard ops: random pictures of lenses (some
// with raster ops) go through random copies, cuts, lens-editor copies and
// cuts of ops and op pastes, with undo and redo at random points. Each undo
// gives back the picture's stored tree as it was before the edit, each redo
// the tree after it; a copy changes nothing; the ops a paste adds equal the
// clipboard's byte for byte but for what the move between the lenses
// changes (a raster op's limit box and alpha-stale flag).
//
// Then the mixed walk over the object edits: copies, cuts, pastes of the
// object clipboard (at the end, the front or beside a selected lens or
// group, with and without paste masks), drops of another picture's
// selection, duplicates, groups, ungroups, deletes, Delete All and moves in
// the stacking order, with undo and redo at random points. The tree there
// holds the groups and the graphics' ids as well; the copies a copy, cut,
// paste, drop or duplicate makes carry the ops of what they were made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/model/ops/copy_op.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/ops/paste_op.h"
#include "engine/model/ops/paste_op_op.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/ops/structure_ops.h"
#include "support/clipboard_test.h"

namespace {

class ClipboardUndoTest : public ClipboardTest {
protected:
    template <class BELOW>
    void startPicture(BELOW& below) {
        startNewPicture();
        picture_->setDisplayStore(display_.get());
        const std::int32_t count = 3 + static_cast<std::int32_t>(below(4));
        for (std::int32_t i = 0; i < count; ++i) {
            const float left = 10.0f + static_cast<float>(below(80)), top = 10.0f + static_cast<float>(below(80));
            LENS* lens = lensOver(top, left, left + 10.0f + static_cast<float>(below(30)),
                                  top + 10.0f + static_cast<float>(below(30)));
            ASSERT_NE(lens, nullptr);
            const std::size_t ops = 1 + below(2);
            for (std::size_t k = 0; k < ops; ++k) ASSERT_NE(addRasterOp(lens), nullptr);
        }
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }

    // A random non-empty set of the picture's lenses selected (none when
    // the picture has none); their numbers go into the name.
    template <class BELOW>
    bool selectSome(BELOW& below, std::string& name) {
        const std::vector<LENS*> lenses = lensesOf(*picture_);
        if (lenses.empty()) return false;
        bool any = false;
        for (std::size_t i = 0; i < lenses.size(); ++i)
            if (below(2) == 0 || (!any && i + 1 == lenses.size())) {
                select(lenses[i]);
                name += std::to_string(i);
                any = true;
            }
        return true;
    }

    // A lens with ops picked at random (null: none has any).
    template <class BELOW>
    LENS* lensWithOps(BELOW& below) {
        std::vector<LENS*> with;
        for (LENS* lens : lensesOf(*picture_))
            if (!lens->viewOps().empty()) with.push_back(lens);
        return with.empty() ? nullptr : with[below(with.size())];
    }

    // The selected ops: a random non-empty part of the lens's ops, in order.
    template <class BELOW>
    std::unique_ptr<BRED_OP_LIST> someOps(BELOW& below, LENS* lens, std::string& name) {
        std::unique_ptr<BRED_OP_LIST> selected(BRED_OP_LIST::create("test"));
        const std::vector<BRED_OP*> ops = lens->viewOps();
        for (std::size_t i = 0; i < ops.size(); ++i)
            if (below(2) == 0 || (selected->viewCount() == 0 && i + 1 == ops.size())) {
                selected->addAtEnd(ops[i]);
                name += std::to_string(i);
            }
        return selected;
    }

    template <class BELOW>
    void step(BELOW& below, UndoWalk& walk) {
        const auto tree_before = storedTree(*picture_);
        switch (below(8)) {
            case 0: {  // copy: nothing changes
                std::string name = "copy(";
                if (!selectSome(below, name)) return;
                COPY_OP op;
                bred_->perform(&op);
                ASSERT_FALSE(statusFailed()) << statusMessage() << walk.history() << " " << name;
                EXPECT_EQ(storedTree(*picture_), tree_before) << name;
                picture_->dropSelection(FALSE);
                return;
            }
            case 1: {  // cut
                std::string name = "cut(";
                if (!selectSome(below, name)) return;
                CUT_OP op;
                bred_->perform(&op);
                EXPECT_NE(storedTree(*picture_), tree_before) << name;
                ASSERT_TRUE(walk.editDone(name + ")"));
                return;
            }
            case 2:  // lens-editor copy: nothing changes
                ASSERT_NO_FATAL_FAILURE(lensEditorStep<COPY_OP_OP>(below, walk, "copy ops(", false));
                return;
            case 3:  // lens-editor cut
                ASSERT_NO_FATAL_FAILURE(lensEditorStep<CUT_OP_OP>(below, walk, "cut ops(", true));
                return;
            default: {  // op paste into a random lens, after a random op or at the end
                const std::vector<LENS*> lenses = lensesOf(*picture_);
                if (lenses.empty() || opClipboardOps().empty()) return;
                LENS* target = lenses[below(lenses.size())];
                const std::vector<BRED_OP*> ops = target->viewOps();
                BRED_OP* anchor = ops.empty() || below(2) == 0 ? nullptr : ops[below(ops.size())];
                const Boolean after = below(2) == 0 ? TRUE : FALSE;
                const std::string name = std::string("paste ops(") + (anchor ? "anchor" : "end") +
                                         (after ? " after)" : " before)");
                std::vector<std::vector<std::uint8_t>> held;
                for (BRED_OP* op : opClipboardOps()) held.push_back(comparableBody(op));
                PASTE_OP_OP op;
                op.setTarget(target, after, anchor);
                bred_->perform(&op);
                ASSERT_FALSE(statusFailed()) << statusMessage() << walk.history() << " " << name;
                // The copies are the ops the target did not hold before.
                std::vector<std::vector<std::uint8_t>> pasted;
                for (BRED_OP* now : target->viewOps())
                    if (std::find(ops.begin(), ops.end(), now) == ops.end()) pasted.push_back(comparableBody(now));
                if (!after) std::reverse(pasted.begin(), pasted.end());
                EXPECT_EQ(pasted, held) << name;
                ASSERT_TRUE(walk.editDone(name));
                return;
            }
        }
    }

    // The lens-editor copy or cut of some ops of a lens with ops; a copy
    // leaves the tree as it was, a cut is an edit.
    template <class OP, class BELOW>
    void lensEditorStep(BELOW& below, UndoWalk& walk, std::string name, bool edits) {
        LENS* lens = lensWithOps(below);
        if (!lens) return;
        const auto tree_before = storedTree(*picture_);
        auto selected = someOps(below, lens, name);
        OP op;
        op.setTarget(lens, selected.get());
        bred_->perform(&op);
        selected->removeAll();
        if (edits) {
            ASSERT_TRUE(walk.editDone(name + ")"));
            return;
        }
        ASSERT_FALSE(statusFailed()) << statusMessage() << walk.history() << " " << name;
        EXPECT_EQ(storedTree(*picture_), tree_before) << name;
    }

    // A stored op body with a raster op's limit box and alpha-stale flag
    // cleared (the stored body starts 4 bytes into the body).
    static std::vector<std::uint8_t> comparableBody(BRED_OP* op) {
        std::vector<std::uint8_t> body = storedBody(op);
        if (dynamic_cast<RASTER_OP*>(op) && body.size() > RASTER_OP::ALPHA_STALE_OFFSET - 4) {
            for (std::size_t k = RASTER_OP::LIMIT_BOX_OFFSET - 4; k < RASTER_OP::LIMIT_BOX_OFFSET + 12; ++k) body[k] = 0;
            body[RASTER_OP::ALPHA_STALE_OFFSET - 4] = 0;
        }
        return body;
    }
};

TEST_F(ClipboardUndoTest, UndoAndRedoOfCutsAndPastesRestoreTheStoredTree) {
    for (std::uint32_t seed : {3u, 8u, 15u, 21u, 42u, 57u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        ASSERT_NO_FATAL_FAILURE(startPicture(below));
        UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()));
        for (int s = 0; s < 24; ++s) {
            if (walk.undoOrRedoOn(below(7))) continue;
            ASSERT_NO_FATAL_FAILURE(step(below, walk));
        }
        walk.backToTheOldestAndForwardToTheEnd();
    }
}

// ---------------------------------------------------------------------------
// The mixed walk

class ClipboardWalkTest : public ClipboardUndoTest {
protected:
    using Tree = std::vector<std::vector<std::uint8_t>>;
    // The ops of each graphic as comparable bodies.
    using Bodies = std::vector<std::vector<std::vector<std::uint8_t>>>;

    void TearDown() override {
        source_.reset();
        ClipboardUndoTest::TearDown();
    }

    // Another picture whose selection a drop pastes: copies of this
    // picture's lenses with their ops, the first two grouped.
    void makeSource() {
        source_ = std::make_unique<PICTURE>(DISPLAY_SIDE, DISPLAY_SIDE);
        OP_RASTER_MGR* mgr = nullptr;
        source_->viewOpRasterMgr(&mgr);
        for (LENS* lens : lensesOf(*picture_)) {
            GRAPHIC* copy = nullptr;
            lens->duplicate(mgr, &copy, nullptr);
            ASSERT_NE(copy, nullptr);
            source_->insertGraphicLast(copy);
        }
        const std::vector<LENS*> lenses = lensesOf(*source_);
        ASSERT_GE(lenses.size(), 2u);
        GROUP* group = GROUP::create();
        group->addMember(lenses[0]);
        group->addMember(lenses[1]);
        source_->appendGroup(group);
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }

    static std::vector<GROUP*> groupsOf(PICTURE& picture) { return membersAs<GROUP>(picture.viewGroupList()); }

    // A random set of the picture's groups and of its lenses outside groups
    // selected as the selection tool selects them; g and l go into the name.
    template <class BELOW>
    void selectSomeOf(BELOW& below, PICTURE& picture, std::string& name) {
        SELECTION* s = picture.viewSelection();
        for (GROUP* group : groupsOf(picture))
            if (below(2) == 0) {
                if (!s->isGroupSelected(group)) s->add(group, FALSE);
                name += "g";
            }
        for (LENS* lens : lensesOf(picture)) {
            if (lens->viewGroup() || below(2) != 0 || s->isLensSelected(lens)) continue;
            s->addLens(lens, FALSE);
            picture.viewRbandRendLayer()->addShape(lens->viewRegion()->viewShape(), RBAND_KIND_SELECTION, FALSE);
            name += "l";
        }
    }

    // The selected graphics of a picture in stacking order.
    static std::vector<GRAPHIC*> selectedOf(PICTURE& picture) {
        std::vector<GRAPHIC*> out;
        for (GRAPHIC* graphic : graphicsOf(picture))
            if (picture.viewSelection()->isSelected(graphic)) out.push_back(graphic);
        return out;
    }

    static Bodies bodiesOf(const std::vector<GRAPHIC*>& graphics) {
        Bodies out;
        for (GRAPHIC* graphic : graphics) {
            std::vector<std::vector<std::uint8_t>> ops;
            for (BRED_OP* op : opsOf(graphic->viewOpList())) ops.push_back(comparableBody(op));
            out.push_back(ops);
        }
        return out;
    }

    // The picture's graphics that are not among before, in stacking order.
    std::vector<GRAPHIC*> addedSince(const std::vector<GRAPHIC*>& before) {
        std::vector<GRAPHIC*> out;
        for (GRAPHIC* graphic : graphicsOf(*picture_))
            if (std::find(before.begin(), before.end(), graphic) == before.end()) out.push_back(graphic);
        return out;
    }

    // Performs an edit that must leave no failure and records it.
    void edit(UndoWalk& walk, BRED_OP& op, const std::string& name) {
        bred_->perform(&op);
        ASSERT_TRUE(walk.editDone(name));
    }

    template <class BELOW>
    void step(BELOW& below, UndoWalk& walk) {
        std::string name;
        const Tree tree_before = storedTreeWithGroups(*picture_);
        const std::vector<GRAPHIC*> before = graphicsOf(*picture_);
        switch (below(13)) {
            case 0:
            case 1: {  // copy or cut: the clipboard's copies carry the ops of what was taken
                const bool cut = below(2) == 0;
                name = cut ? "cut(" : "copy(";
                selectSomeOf(below, *picture_, name);
                const std::vector<GRAPHIC*> selected = selectedOf(*picture_);
                if (selected.empty()) return;
                // A copy keeps the stacking order; a cut takes the lenses
                // first, then the members of each group.
                std::vector<GRAPHIC*> taken;
                for (GRAPHIC* graphic : selected)
                    if (!cut || !graphic->viewGroup()) taken.push_back(graphic);
                if (cut)
                    for (GROUP* group : picture_->viewSelection()->viewGroups())
                        for (GRAPHIC* graphic : selected)
                            if (graphic->viewGroup() == group) taken.push_back(graphic);
                const Bodies held = bodiesOf(taken);
                COPY_OP copy;
                CUT_OP cut_op;
                bred_->perform(cut ? static_cast<BRED_OP*>(&cut_op) : static_cast<BRED_OP*>(&copy));
                ASSERT_FALSE(statusFailed()) << statusMessage() << walk.history() << " " << name;
                EXPECT_EQ(bodiesOf(objectClipboard()->viewGraphics()), held) << walk.history() << " " << name;
                if (cut) {
                    ASSERT_TRUE(walk.editDone(name + ")"));
                    return;
                }
                EXPECT_EQ(storedTreeWithGroups(*picture_), tree_before) << name;
                picture_->dropSelection(FALSE);
                return;
            }
            case 2:
            case 3:
            case 4: {  // paste of the object clipboard
                const std::vector<GRAPHIC*> held = objectClipboard()->viewGraphics();
                if (held.empty()) return;
                std::int32_t insertion = static_cast<std::int32_t>(below(4));
                std::int32_t mask = below(4) == 0 ? static_cast<std::int32_t>(below(2)) : 2;
                const std::vector<LENS*> lenses = lensesOf(*picture_);
                const std::vector<GROUP*> groups = groupsOf(*picture_);
                // Beside an anchor or with masks: one lens (or for an anchor
                // one group) selected.
                if (insertion >= 2 || mask != 2) {
                    // Only that one: an undo may have brought back a larger
                    // selection.
                    picture_->dropSelection(FALSE);
                    if (!groups.empty() && mask == 2 && below(2) == 0) {
                        picture_->viewSelection()->add(groups[below(groups.size())], FALSE);
                    } else if (!lenses.empty()) {
                        select(lenses[below(lenses.size())]);
                    } else {
                        insertion = 1;
                        mask = 2;
                    }
                }
                name = "paste(" + std::to_string(insertion) + "," + std::to_string(mask) + ")";
                const Bodies bodies = bodiesOf(held);
                PASTE_OP paste;
                paste.setParams(insertion, mask, FALSE);
                bred_->perform(&paste);
                ASSERT_FALSE(statusFailed()) << statusMessage() << walk.history() << " " << name;
                EXPECT_EQ(bodiesOf(addedSince(before)), bodies) << walk.history() << " " << name;
                ASSERT_TRUE(walk.editDone(name));
                return;
            }
            case 5: {  // a drop of the other picture's selection
                name = "drop(";
                selectSomeOf(below, *source_, name);
                const std::vector<GRAPHIC*> dropped = selectedOf(*source_);
                if (dropped.empty()) return;
                const Bodies bodies = bodiesOf(dropped);
                const Tree source_tree = storedTreeWithGroups(*source_);
                const LONG_POINT where(static_cast<std::int32_t>(below(120)), static_cast<std::int32_t>(below(120)));
                PASTE_OP paste;
                paste.setDragSource(source_.get(), where);
                bred_->perform(&paste);
                ASSERT_FALSE(statusFailed()) << statusMessage() << walk.history() << " " << name;
                EXPECT_EQ(bodiesOf(addedSince(before)), bodies) << walk.history() << " " << name;
                source_->dropSelection(FALSE);
                EXPECT_EQ(storedTreeWithGroups(*source_), source_tree) << "the source keeps its items";
                ASSERT_TRUE(walk.editDone(name + ")"));
                return;
            }
            case 6: {  // duplicate: the copies carry the ops of the originals
                name = "duplicate(";
                selectSomeOf(below, *picture_, name);
                const std::vector<GRAPHIC*> selected = selectedOf(*picture_);
                if (selected.empty()) return;
                const Bodies bodies = bodiesOf(selected);
                DUPLICATE_OP op;
                bred_->perform(&op);
                ASSERT_FALSE(statusFailed()) << statusMessage() << walk.history() << " " << name;
                EXPECT_EQ(bodiesOf(addedSince(before)), bodies) << walk.history() << " " << name;
                ASSERT_TRUE(walk.editDone(name + ")"));
                return;
            }
            case 7:
            case 8: {  // group or ungroup
                const bool group = below(2) == 0;
                name = group ? "group(" : "ungroup(";
                selectSomeOf(below, *picture_, name);
                GROUP_OP group_op;
                UNGROUP_OP ungroup_op;
                BRED_OP& op = group ? static_cast<BRED_OP&>(group_op) : static_cast<BRED_OP&>(ungroup_op);
                ASSERT_NO_FATAL_FAILURE(edit(walk, op, name + ")"));
                return;
            }
            case 9: {  // delete, now and then Delete All
                const bool all = below(4) == 0;
                name = all ? "delete all(" : "delete(";
                selectSomeOf(below, *picture_, name);
                DELETE_OP del;
                DELETE_ALL_OP del_all;
                ASSERT_NO_FATAL_FAILURE(
                    edit(walk, all ? static_cast<BRED_OP&>(del_all) : static_cast<BRED_OP&>(del), name + ")"));
                return;
            }
            default: {  // pop or push: by one or two places, to the top or bottom (-1, 0)
                const bool pop = below(2) == 0;
                const auto steps = static_cast<std::int32_t>(below(4)) - 1;
                name = std::string(pop ? "pop" : "push") + std::to_string(steps) + "(";
                selectSomeOf(below, *picture_, name);
                if (picture_->viewSelection()->viewMode() == SELECTION_NONE) return;
                POP_OP pop_op;
                PUSH_OP push_op;
                pop_op.setStepCount(steps);
                push_op.setStepCount(steps);
                ASSERT_NO_FATAL_FAILURE(
                    edit(walk, pop ? static_cast<BRED_OP&>(pop_op) : static_cast<BRED_OP&>(push_op), name + ")"));
                return;
            }
        }
    }

    std::unique_ptr<PICTURE> source_;
};

TEST_F(ClipboardWalkTest, MixedObjectEditsUndoAndRedoToTheirTrees) {
    for (std::uint32_t seed : {4u, 11u, 26u, 39u, 50u, 73u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        session_->emptyObjectClipboard();
        ASSERT_NO_FATAL_FAILURE(startPicture(below));
        ASSERT_NO_FATAL_FAILURE(makeSource());
        // Two of the lenses in a group.
        const std::vector<LENS*> lenses = lensesOf(*picture_);
        groupOf({lenses[1], lenses[2]});
        UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()), storedTreeWithGroups);
        for (int s = 0; s < 30; ++s) {
            if (walk.undoOrRedoOn(below(7))) continue;
            ASSERT_NO_FATAL_FAILURE(step(below, walk));
            picture_->dropSelection(FALSE);
            source_->dropSelection(FALSE);
        }
        walk.backToTheOldestAndForwardToTheEnd();
        source_.reset();
    }
    session_->emptyObjectClipboard();
}

}  // namespace
