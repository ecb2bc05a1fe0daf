// Undo and redo over the clipboard ops: random pictures of lenses (some
// with raster ops) go through random copies, cuts, lens-editor copies and
// cuts of ops and op pastes, with undo and redo at random points. Each undo
// gives back the picture's stored tree as it was before the edit, each redo
// the tree after it; a copy changes nothing; the ops a paste adds equal the
// clipboard's byte for byte but for what the move between the lenses
// changes (a raster op's limit box and alpha-stale flag).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/model/ops/copy_op.h"
#include "engine/model/ops/paste_op_op.h"
#include "engine/model/ops/raster_op.h"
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

}  // namespace
