// Folding and flattening on a picture on its own file with three
// overlapping inverting lenses: the pixels are compared exactly with a plain
// reference, and a random run of edits, folds, unfolds and snapshots gives
// back the picture file byte for byte on every undo.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/snapshot.h"
#include "picture_on_file_test.h"
#include "support/bred_drive.h"
#include "support/object_file_pages.h"
#include "support/replay_ops.h"
#include "stored_invert_op.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

// The order here is the order in which the tests add the lenses, so BOXES[0] ends up lowest in the
// list. Because the boxes overlap, the number of inversions matters where they meet: a pixel under
// two of them is inverted twice and has its first value again, so a lens left out or applied twice
// changes the result.
const BBOX BOXES[3] = {BBOX(5, 4, 40, 30), BBOX(10, 20, 60, 45), BBOX(0, 30, 69, 12)};

// Keeps two stores apart: fullPixels reads the full store, where a fold leaves the result of the
// folded graphics, and pixels reads the current store, which holds what is shown. Both are
// measured against reference(n). With two of three lenses folded, the full store must equal
// reference(2) and the current store, once replayed, reference(3).
class PictureFoldingTest : public StoredInvertPictureTest {
protected:
    // The whole picture replayed from its base store into the current store.
    static void replayWhole(PICTURE& picture) {
        // The assertion below ends only this helper when the picture has no graphics; the calling
        // test goes on, so its own pixel comparison still runs.
        std::vector<GRAPHIC*> graphics = graphicsOf(picture);
        ASSERT_FALSE(graphics.empty());
        BBOX changed, replay;
        // The change is reported for the lowest graphic and over the whole picture, so nothing
        // above it or beside it is left out. This call fills both boxes and has to come before
        // updateArea, which takes them. Graphics that are folded are still not run again: with two
        // of three folded, one operation is replayed.
        picture.noteGraphicChange(graphics.front(), static_cast<BRED_OP*>(nullptr), whole(), &changed, &replay,
                                  TRUE);
        picture.updateArea(&changed, &replay);
        EXPECT_NO_FAILURE();
    }

    // Random pixels with the first n lens boxes inverted.
    static Pixels reference(std::size_t n) {
        // The 5 is the same value that createFromRandom gets when the reopening test makes its
        // picture, so the reference and the picture start from equal pixels. The size is
        // multiplied as std::size_t.
        Pixels pixels = opaquePixels(std::size_t{W} * H, 5);
        // Takes the boxes from the bottom up: n = 0 gives the untouched start pixels and n = 3 all
        // the lenses. An n above 3 would read past BOXES.
        for (std::size_t i = 0; i < n; ++i) invertReference(pixels, BOXES[i]);
        return pixels;
    }

    // The golden comparison with its message (first differing pixel, count).
    static ::testing::AssertionResult same(const Pixels& got, const Pixels& expected, const std::string& name) {
        return imagesMatch(GOLDEN_VIEW::of(got.data(), W, H, 4, 0, true),
                           GOLDEN_VIEW::of(expected.data(), W, H, 4, 0, true), 0, name);
    }

    static Pixels fullPixels(PICTURE& picture) { return pixelsOf(picture.viewFullStore(), RGBA8, whole()); }

    // One mark for each graphic, in list order, so a fold up to the second of three lenses reads
    // true, true, false.
    static std::vector<bool> foldMarks(PICTURE& picture) {
        std::vector<bool> out;
        for (GRAPHIC* graphic : graphicsOf(picture)) out.push_back(graphic->isFolded() != FALSE);
        return out;
    }

    // Looks at the layer with index 0 only, the one these tests draw in. The result is null both
    // without such a layer and without a fold point.
    static GRAPHIC* foldPoint(PICTURE& picture) {
        OP_LAYER* layer = nullptr;
        picture.viewOpLayerAt(0, &layer);
        GRAPHIC* point = nullptr;
        if (layer) layer->viewFoldPoint(&point);
        return point;
    }
};

// Folding: the folded graphics' result stands in the active store, replays
// start after them and give the pixels of the unfolded picture.
TEST_F(PictureFoldingTest, FoldedPixelsEqualTheUnfoldedReplay) {
    // The check gets a picture that already shows all three lenses, and the lenses from the bottom
    // up. It returns void, which the ASSERT macros inside it need; a failed one leaves that check
    // alone and the loop goes on to the next case.
    struct CASE {
        const char* name;
        std::function<void(PICTURE&, const std::vector<LENS*>&)> check;
    };
    const std::vector<CASE> cases = {
        {"folding up to the second lens renders the first two once",
         [](PICTURE& p, const std::vector<LENS*>& l) {
             // The counter has to be set back first, since adding the three lenses has already
             // replayed operations.
             replayedOps() = 0;
             p.foldUpTo(l[1]);
             ASSERT_NO_FAILURE();
             EXPECT_EQ(replayedOps(), 2);
             EXPECT_EQ(foldMarks(p), (std::vector<bool>{true, true, false}));
             EXPECT_EQ(foldPoint(p), l[1]);
             EXPECT_TRUE(p.hasFoldedGraphics());
             EXPECT_TRUE(same(fullPixels(p), reference(2), "fold_full"));
             replayedOps() = 0;
             replayWhole(p);
             // The replay starts from the two inversions frozen in the full store and adds only
             // the third lens: reference(2) plus one operation gives reference(3).
             EXPECT_EQ(replayedOps(), 1);
             EXPECT_TRUE(same(pixels(p), reference(3), "fold_replayed"));
         }},
        {"folding further renders only the graphics after the fold point",
         [](PICTURE& p, const std::vector<LENS*>& l) {
             p.foldUpTo(l[0]);
             // Set back after the first fold, so that only the second one is counted. Going from
             // l[0] to l[1] costs one operation; a fold that began again from the base would count
             // two.
             replayedOps() = 0;
             p.foldUpTo(l[1]);
             ASSERT_NO_FAILURE();
             EXPECT_EQ(replayedOps(), 1);
             EXPECT_EQ(foldPoint(p), l[1]);
             EXPECT_TRUE(same(fullPixels(p), reference(2), "fold_further_full"));
         }},
        {"undoing a fold releases the frozen pixels and redoing it folds them again",
         [](PICTURE& p, const std::vector<LENS*>& l) {
             // Closes the level holding the lens additions. Without it the undo below could take
             // the lenses back together with the fold, and the replay would have nothing to show.
             p.softCommit();
             p.foldUpTo(l[1]);
             ASSERT_NO_FAILURE();
             Boolean done = FALSE;
             p.undo(&done);
             ASSERT_NO_FAILURE();
             ASSERT_TRUE(done);
             EXPECT_FALSE(p.hasFoldedGraphics());
             // With the fold undone, the full store must be back at the start pixels. Were
             // reference(2) still in it, a replay of all three lenses would invert the first two
             // boxes a second time and leave only the third one visible.
             EXPECT_TRUE(same(fullPixels(p), reference(0), "undo_fold_full"));
             replayWhole(p);
             EXPECT_TRUE(same(pixels(p), reference(3), "undo_fold_replayed")) << "each lens applied once";
             p.redo(&done);
             ASSERT_NO_FAILURE();
             ASSERT_TRUE(done);
             EXPECT_TRUE(p.hasFoldedGraphics());
             EXPECT_TRUE(same(fullPixels(p), reference(2), "redo_fold_full"));
             replayWhole(p);
             EXPECT_TRUE(same(pixels(p), reference(3), "redo_fold_replayed"));
         }},
        {"a null graphic unfolds",
         [](PICTURE& p, const std::vector<LENS*>& l) {
             p.foldUpTo(l[1]);
             // Unlike an undo, this is a new step forward that clears the marks and the fold
             // point, and the full store goes back to reference(0).
             p.foldUpTo(nullptr);
             ASSERT_NO_FAILURE();
             EXPECT_EQ(foldMarks(p), (std::vector<bool>{false, false, false}));
             EXPECT_EQ(foldPoint(p), nullptr);
             EXPECT_FALSE(p.hasFoldedGraphics());
             EXPECT_TRUE(same(fullPixels(p), reference(0), "unfold_full"));
             replayWhole(p);
             EXPECT_TRUE(same(pixels(p), reference(3), "unfold_replayed"));
         }},
        {"folding to the last graphic again only refreshes the frozen level",
         [](PICTURE& p, const std::vector<LENS*>& l) {
             p.foldUpTo(l[2]);
             ASSERT_NO_FAILURE();
             EXPECT_TRUE(same(fullPixels(p), reference(3), "fold_last_full"));
             replayedOps() = 0;
             p.foldUpTo(l[2]);
             ASSERT_NO_FAILURE();
             // l[2] is already the fold point, so no graphic lies between the old point and the
             // new one, and no operation may run. Even one extra inversion would spoil the frozen
             // pixels compared below.
             EXPECT_EQ(replayedOps(), 0);
             EXPECT_EQ(foldMarks(p), (std::vector<bool>{true, true, true}));
             EXPECT_TRUE(same(fullPixels(p), reference(3), "fold_last_again_full"));
         }},
        {"folding to an already folded graphic unfolds first",
         [](PICTURE& p, const std::vector<LENS*>& l) {
             p.foldUpTo(l[1]);
             replayedOps() = 0;
             p.foldUpTo(l[0]);
             ASSERT_NO_FAILURE();
             // The frozen result of two lenses can't serve for a fold that ends at the first. The
             // fold starts over from the base and runs l[0] alone, hence one operation, and the
             // full store holds reference(1), not reference(2).
             EXPECT_EQ(replayedOps(), 1);
             EXPECT_EQ(foldMarks(p), (std::vector<bool>{true, false, false}));
             EXPECT_TRUE(same(fullPixels(p), reference(1), "refold_full"));
         }},
        {"flattening with folded graphics removes only those",
         [](PICTURE& p, const std::vector<LENS*>& l) {
             p.foldUpTo(l[1]);
             p.viewSelection()->addLens(l[0], FALSE);  // a graphic that goes
             p.flatten();
             ASSERT_NO_FAILURE();
             // The selection held l[0], which flattening takes out of the picture. It must be
             // emptied too, or it would still name a graphic that is no longer there.
             EXPECT_EQ(p.viewSelection()->viewMode(), SELECTION_NONE);
             EXPECT_EQ(graphicsOf(p), (std::vector<GRAPHIC*>{l[2]}));
             EXPECT_FALSE(p.hasFoldedGraphics());
             EXPECT_FALSE(l[2]->isFolded());
             // The two inversions now belong to the base pixels, with no graphics left to produce
             // them. The replay that follows adds only l[2], which has kept its place and is not
             // folded.
             EXPECT_TRUE(same(fullPixels(p), reference(2), "flatten_folded_full"));
             replayWhole(p);
             EXPECT_TRUE(same(pixels(p), reference(3), "flatten_folded_replayed"));
         }},
        {"flattening without folded graphics removes groups, lenses and keeps the pixels",
         [](PICTURE& p, const std::vector<LENS*>& l) {
             // Two lenses go into a group and the third stays on its own, so flattening has to
             // clear both kinds. With nothing folded it takes every graphic, and the full and the
             // current store end up with the same pixels.
             GROUP* group = GROUP::create();
             group->addMember(l[0]);
             group->addMember(l[1]);
             p.appendGroup(group);
             ASSERT_NO_FAILURE();
             p.flatten();
             ASSERT_NO_FAILURE();
             EXPECT_TRUE(graphicsOf(p).empty());
             EXPECT_EQ(p.viewGroupList()->viewCount(), 0);
             EXPECT_EQ(p._viewLensList()->viewCount(), 0);
             EXPECT_TRUE(same(fullPixels(p), reference(3), "flatten_all_full"));
             EXPECT_TRUE(same(pixels(p), reference(3), "flatten_all_current"));
         }},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a picture and a file of its own, fold0.vtl to fold7.vtl, so no fold or
        // undo level carries over from one case to the next.
        std::unique_ptr<PICTURE> picture = newPicture("fold" + std::to_string(n++) + ".vtl");
        std::vector<LENS*> lenses;
        for (const BBOX& box : BOXES) lenses.push_back(addInvertingLens(*picture, box));
        ASSERT_TRUE(same(pixels(*picture), reference(3), "fold_start"));
        c.check(*picture, lenses);
        EXPECT_NO_FAILURE();
        // Drops an error a failed check may have left behind, so that it isn't counted against the
        // next case.
        clearError();
    }
}

// Random lens additions, folds, unfolds and snapshots, each followed by Edit
// Undo: the picture file is byte for byte what it was before the step, the
// fold marks included.
TEST_F(PictureFoldingTest, UndoGivesBackTheFileAcrossFoldsAndSnapshots) {
    // The seed is fixed, and the standard lays down the numbers mt19937 gives. Taking them modulo
    // n, not through a library distribution, keeps the walk the same on every platform, so a
    // failing step number can be reproduced. n must not be 0.
    std::mt19937 random(20261216);
    auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::unique_ptr<PICTURE> picture = newPicture("walk.vtl");
    BRED bred(picture.get());
    UNDO_OP undo;
    for (const BBOX& box : BOXES) addInvertingLens(*picture, box);
    int undone = 0, snapshots = 0;
    for (int step = 0; step < 40; ++step) {
        const std::size_t action = below(4);
        // Gives the coming step a level of its own, so that one undo takes back that step and
        // nothing before it.
        picture->softCommit();
        // A snapshot needs a saved file.
        if (action == 3) picture->revertToCurrent(TRUE);
        ASSERT_NO_FAILURE();
        // Taken only after the commit and, for a snapshot, the save above, because both may write
        // to the file. The undo is expected to lead back to this state, not to the one before
        // them.
        const PageBytes before = objectFilePages(*picture);
        const std::vector<bool> marks = foldMarks(*picture);
        std::vector<GRAPHIC*> graphics = graphicsOf(*picture);
        std::string name;
        if (action == 0) {
            name = "add";
            addInvertingLens(*picture, BOXES[below(3)]);
        } else if (action == 1) {
            name = "fold";
            // The graphic may lie above the fold point, be the fold point or be folded already, so
            // the walk also meets folds that go further, repeat or start over.
            picture->foldUpTo(graphics[below(graphics.size())]);
        } else if (action == 2) {
            name = "unfold";
            picture->foldUpTo(nullptr);
        } else {
            name = "snapshot";
            // The number goes up even though the snapshot is undone afterwards, so no name is used
            // twice.
            picture->snapshot(("S" + std::to_string(snapshots++)).c_str());
        }
        ASSERT_NO_FAILURE() << "step " << step << " " << name;
        // A step that leaves nothing to undo is not compared. Its effect stays, and the next step
        // starts from there.
        if (!picture->viewStore()->canUndo()) continue;
        undo.performOn(&bred);
        ASSERT_NO_FAILURE();
        ++undone;
        const PageBytes after = objectFilePages(*picture);
        ASSERT_TRUE(after == before) << "step " << step << " " << name << ":" << pageDifferences(before, after);
        ASSERT_EQ(foldMarks(*picture), marks) << "step " << step << " " << name;
    }
    // Guards against a walk that skips its comparisons: more than half of the 40 steps must really
    // have been undone.
    EXPECT_GT(undone, 20);
}

}  // namespace

// A folded picture saved in place, closed and opened again: a full replay
// shows what the picture showed before the save, byte for byte. The fold
// is a shortcut of the session only (its frozen pixels are not in the
// file): the reopened picture has no folded graphics and replays every
// lens, for one and two folded lenses, with and without an unfolded lens
// above them, and for both places of the current store.
TEST_F(PictureFoldingTest, AFoldedPictureReopenedReplaysWhatItShowed) {
    // fold_to is an index into the lenses and must be below their count. With 3 lenses and fold_to
    // 1, the first two are folded and the third is replayed over them.
    struct REOPEN_CASE {
        const char* name;
        std::size_t lenses;
        std::size_t fold_to;
    };
    const REOPEN_CASE cases[] = {
        {"one lens, folded", 1, 0},
        {"two lenses, both folded", 2, 1},
        {"one folded lens under an unfolded one", 2, 0},
        {"two folded lenses under an unfolded one", 3, 1},
    };
    int n = 0;
    for (const Boolean in_file : {TRUE, FALSE})
        for (const REOPEN_CASE& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (in_file ? ", current store in the file" : ", scratch current store"));
            const std::string text = folder_ / ("reopen" + std::to_string(n++) + ".vtl");
            Pixels shown;
            {
                // The block ends the first picture's life before the same file is opened again, so
                // what is seen later comes from the file and not from this object.
                VL_PATH path(text.c_str());
                PICTURE picture(&path, 0.0);
                createFromRandom(picture, in_file, 5);
                ASSERT_NO_FAILURE();
                // These pointers are good only for this picture. After the reopening the graphic
                // to fold is looked up again in the new picture's own list.
                std::vector<LENS*> lenses;
                for (std::size_t i = 0; i < c.lenses; ++i) lenses.push_back(addInvertingLens(picture, BOXES[i]));
                picture.softCommit();
                picture.foldUpTo(lenses[c.fold_to]);
                ASSERT_NO_FAILURE();
                ASSERT_TRUE(picture.hasFoldedGraphics());
                replayWhole(picture);
                shown = pixels(picture);
                ASSERT_TRUE(same(shown, reference(c.lenses), "folded_shown"));
                // The save happens while the lenses are still folded, which is the state under
                // test; closing comes after it.
                picture.revertToCurrent(TRUE);
                ASSERT_NO_FAILURE();
                picture.close(FALSE);
                ASSERT_NO_FAILURE();
            }
            VL_PATH path(text.c_str());
            PICTURE picture(&path, 0.0);
            picture.open(FALSE, FALSE);
            ASSERT_NO_FAILURE();
            EXPECT_FALSE(picture.hasFoldedGraphics());
            EXPECT_EQ(foldPoint(picture), nullptr);
            // Every mark has to be clear. A lens that came back marked as folded would be passed
            // over by the replay, while its frozen pixels are not there to stand in for it.
            EXPECT_EQ(foldMarks(picture), std::vector<bool>(c.lenses, false));
            replayWhole(picture);
            EXPECT_TRUE(same(pixels(picture), shown, "reopened_replayed"));
            // Folded again in the reopened picture, it still shows the same.
            picture.foldUpTo(graphicsOf(picture)[c.fold_to]);
            ASSERT_NO_FAILURE();
            replayWhole(picture);
            EXPECT_TRUE(same(pixels(picture), shown, "reopened_refolded"));
            picture.close(FALSE);
            ASSERT_NO_FAILURE();
        }
}
