// The picture's change notes and batch updates: lenses added while updates
// are suspended change no pixel until the resume, which gives the pixels of
// the same lenses added one by one; a cancelled temporary resume rolls the
// picture back; a resume with nothing changed only redisplays; the edge
// cases of the change notes, the selection display and the replay mark; and
// a random walk of edits, batches and undos.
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
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/selection.h"
#include "picture_on_file_test.h"
#include "support/object_file_pages.h"
#include "support/replay_ops.h"
#include "support/undo_walk.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

// Ten overlapping lens boxes of the 70 x 50 picture (top, left, right,
// bottom).
std::vector<BBOX> tenBoxes() {
    std::vector<BBOX> boxes;
    for (std::int32_t i = 0; i < 10; ++i) boxes.emplace_back(2 + 3 * i, 4 + 5 * i, 30 + 3 * i, 20 + 2 * i);
    return boxes;
}

REGION* changedRegionOver(const BBOX& box) {
    return REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom)), "test");
}

// The colour bytes of every pixel of the box inverted (A, R, G, B).
void invertReference(Pixels& pixels, std::int32_t width, const BBOX& box) {
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x)
            for (std::size_t b = 1; b < 4; ++b) {
                std::uint8_t& byte = pixels[(static_cast<std::size_t>(y) * width + x) * 4 + b];
                byte = static_cast<std::uint8_t>(255 - byte);
            }
}

std::int32_t rootLensCount(PICTURE& picture) {
    PICTURE_ROOT* root = picture.viewPictureRoot();
    LENS_LIST* listed = root ? root->viewLensList() : nullptr;
    return listed ? listed->viewCount() : -1;
}

class PictureChangesTest : public PictureOnFileTest {
protected:
    void TearDown() override {
        session_->setProgressDisplay(nullptr);
        PictureOnFileTest::TearDown();
    }

    // A new picture on its own file in the folder, made from the same
    // random pixels every time.
    std::unique_ptr<PICTURE> newPicture(const std::string& name) {
        const std::string text = folder_ / name;
        VL_PATH path(text.c_str());
        auto picture = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*picture, TRUE, 5);
        EXPECT_NO_FAILURE();
        return picture;
    }

    // An inverting lens over the box, added and noted as an editing
    // operation does: noteLensAdded, the change note, updateArea.
    static LENS* addInvertingLens(PICTURE& picture, const BBOX& box) {
        LENS* lens = nullptr;
        picture.addLens(changedRegionOver(box), &lens);
        EXPECT_NO_FAILURE();
        if (!lens) return nullptr;
        InvertTestOp invert;
        BRED_OP* added = nullptr;
        lens->addOp(&invert, nullptr, &added, &picture);
        EXPECT_NO_FAILURE();
        picture.noteLensAdded(lens);
        BBOX rendered, changed, replay;
        lens->viewRenderedBox(&picture, &rendered);
        picture.noteGraphicChange(lens, static_cast<BRED_OP*>(nullptr), rendered, &changed, &replay, FALSE);
        picture.updateArea(&changed, &replay);
        EXPECT_NO_FAILURE();
        return lens;
    }
};

// Ten lenses added while suspended leave every pixel as it was until the
// resume; then the pixels are those of the ten lenses added one by one, and
// those of the plain reference. The lenses were listed and outlined under
// kind 2 meanwhile; the resume lets go of both and broadcasts 'SUSc'.
TEST_F(PictureChangesTest, TenLensesAddedWhileSuspendedShowAtTheResumeAsTenSequentialAdds) {
    std::unique_ptr<PICTURE> one_by_one = newPicture("sequential.vtl");
    ASSERT_TRUE(one_by_one);
    Pixels expected = pixels(*one_by_one);
    for (const BBOX& box : tenBoxes()) {
        LENS* lens = addInvertingLens(*one_by_one, box);
        ASSERT_NE(lens, nullptr);
        invertReference(expected, W, lens->viewRegionBox());
    }
    const Pixels sequential = pixels(*one_by_one);
    EXPECT_TRUE(same(sequential, expected, "sequential_vs_reference"));

    std::unique_ptr<PICTURE> batch = newPicture("batch.vtl");
    ASSERT_TRUE(batch);
    const Pixels before = pixels(*batch);
    session_->broadcast_changes.clear();
    batch->suspendUpdate();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(batch->isUpdatesSuspended());
    std::vector<LENS*> lenses;
    for (const BBOX& box : tenBoxes()) {
        lenses.push_back(addInvertingLens(*batch, box));
        ASSERT_NE(lenses.back(), nullptr);
        ASSERT_TRUE(same(pixels(*batch), before, "while_suspended")) << "lens " << lenses.size();
    }
    EXPECT_EQ(rootLensCount(*batch), 10);
    RBAND_REND_LAYER* rband = batch->viewRbandRendLayer();
    for (LENS* lens : lenses) EXPECT_TRUE(rband->isRegistered(lens->viewShape(), RBAND_KIND_LENS));

    batch->resumeUpdate(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(batch->isUpdatesSuspended());
    EXPECT_TRUE(same(pixels(*batch), sequential, "batch_vs_sequential"));
    EXPECT_EQ(rootLensCount(*batch), 0);
    EXPECT_EQ(rband->viewFirstShape(RBAND_KIND_LENS), nullptr);
    EXPECT_EQ(session_->broadcast_changes, (std::vector<std::uint32_t>{CHANGE_SUSPENDED, CHANGE_SUSPENDED}));
    for (LENS* lens : lenses) EXPECT_FALSE(lens->isMarked()) << "the suspension bit is cleared";
}

// A progress display that cancels during a temporary resume: 10000, the
// suspended state left, and the picture back at its state before the batch
// (its pixels and its stored tree), whichever report the cancel meets.
TEST_F(PictureChangesTest, ACancelledTemporaryResumeRollsThePictureBackToBeforeTheBatch) {
    for (const int cancel_at : {1, 3, 6}) {
        SCOPED_TRACE("cancel at report " + std::to_string(cancel_at));
        std::unique_ptr<PICTURE> picture = newPicture("cancel" + std::to_string(cancel_at) + ".vtl");
        ASSERT_TRUE(picture);
        // A lens without ops below the batch: the rollback loads it again
        // (the test op is no class the file can load).
        LENS* below = nullptr;
        picture->addLens(changedRegionOver(BBOX(5, 5, 40, 30)), &below);
        ASSERT_NE(below, nullptr);
        picture->softCommit();
        ASSERT_NO_FAILURE();
        const Pixels before = pixels(*picture);
        const auto tree = storedTree(*picture);

        picture->suspendUpdate();
        for (const BBOX& box : tenBoxes()) ASSERT_NE(addInvertingLens(*picture, box), nullptr);
        int reports = 0;
        session_->setProgressDisplay([&reports, cancel_at](double) { return ++reports < cancel_at; });
        picture->resumeUpdate(1, "Batch", TRUE);
        EXPECT_EQ(statusCode(), 10000);
        clearError();
        session_->setProgressDisplay(nullptr);

        EXPECT_FALSE(picture->isUpdatesSuspended());
        EXPECT_TRUE(same(pixels(*picture), before, "rolled_back"));
        EXPECT_EQ(storedTree(*picture), tree);
        EXPECT_EQ(picture->viewRbandRendLayer()->viewFirstShape(RBAND_KIND_LENS), nullptr);
    }
}

// A resume with nothing changed since the suspend only redisplays: no
// change is noted, no pixel changes, the kind-2 outlines go and 'SUSc' is
// broadcast.
TEST_F(PictureChangesTest, AResumeOfAnUnchangedFileOnlyRedisplays) {
    std::unique_ptr<PICTURE> picture = newPicture("unchanged.vtl");
    ASSERT_TRUE(picture);
    LENS* lens = addInvertingLens(*picture, BBOX(5, 5, 40, 30));
    ASSERT_NE(lens, nullptr);
    const Pixels before = pixels(*picture);
    picture->suspendUpdate();
    ASSERT_NO_FAILURE();
    picture->viewRbandRendLayer()->addShape(lens->viewShape(), RBAND_KIND_LENS, 0);
    const std::int32_t notes = picture->graphic_notes;
    session_->broadcast_changes.clear();
    picture->resumeUpdate(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture->graphic_notes, notes);
    EXPECT_TRUE(same(pixels(*picture), before, "unchanged"));
    EXPECT_EQ(picture->viewRbandRendLayer()->viewFirstShape(RBAND_KIND_LENS), nullptr);
    EXPECT_EQ(session_->broadcast_changes, std::vector<std::uint32_t>{CHANGE_SUSPENDED});
    EXPECT_FALSE(lens->isMarked());
}

// The edge cases of the change notes, the selection display and the mark,
// each on a new picture with two lenses.
TEST_F(PictureChangesTest, EdgeCases) {
    struct CASE {
        const char* name;
        std::function<void(PICTURE&, LENS*, LENS*)> check;
    };
    const CASE cases[] = {
        {"an empty changed box replays nothing and keeps the layer's boxes",
         [&](PICTURE& p, LENS*, LENS*) {
             OP_LAYER* layer = p.viewCurrentOpLayer();
             const BBOX render = layer->viewRenderBBox(), changed = layer->viewChangedBBox();
             const Pixels before = pixels(p);
             const std::int32_t replays = replayedOps();
             BBOX empty, replay(0, 0, 9, 9);
             p.updateArea(&empty, &replay);
             EXPECT_NO_FAILURE();
             EXPECT_EQ(layer->viewRenderBBox(), render);
             EXPECT_EQ(layer->viewChangedBBox(), changed);
             EXPECT_EQ(replayedOps(), replays);
             EXPECT_TRUE(same(pixels(p), before, "empty_box"));
         }},
        {"two boxes while suspended pend as their union and change no pixel",
         [&](PICTURE& p, LENS*, LENS*) {
             const Pixels before = pixels(p);
             p.suspendUpdate();
             BBOX a(2, 3, 10, 8), b(30, 40, 50, 45), none;
             p.updateArea(&a, &none);
             p.updateArea(&b, &none);
             EXPECT_NO_FAILURE();
             EXPECT_EQ(p.viewCurrentOpLayer()->viewChangedBBox(), BBOX(2, 3, 50, 45));
             EXPECT_TRUE(same(pixels(p), before, "pending"));
             p.resumeUpdate(TRUE);
         }},
        {"a lens noted twice while suspended is listed and outlined once; outside only counted",
         [&](PICTURE& p, LENS* lens, LENS*) {
             RBAND_REND_LAYER* rband = p.viewRbandRendLayer();
             const std::int32_t notes = p.lens_notes;
             p.noteLensAdded(lens);
             EXPECT_EQ(rootLensCount(p), 0);
             EXPECT_FALSE(rband->isRegistered(lens->viewShape(), RBAND_KIND_LENS));
             p.suspendUpdate();
             p.noteLensAdded(lens);
             const std::int32_t draws = rband->viewDrawCalls();
             p.noteLensAdded(lens);
             EXPECT_NO_FAILURE();
             EXPECT_EQ(rootLensCount(p), 1);
             EXPECT_EQ(rband->viewDrawCalls(), draws);
             EXPECT_TRUE(rband->isRegistered(lens->viewShape(), RBAND_KIND_LENS));
             EXPECT_EQ(p.lens_notes, notes + 3);
             p.resumeUpdate(TRUE);
             EXPECT_EQ(rootLensCount(p), 0);
         }},
        {"dropSelection in mode 0 touches neither layer but deselects the ops",
         [&](PICTURE& p, LENS* lens, LENS*) {
             BRED_OP* op = lens->viewOps().front();
             p.selectOp(op);
             RBAND_REND_LAYER* rband = p.viewRbandRendLayer();
             const std::int32_t draws = rband->viewDrawCalls();
             ASSERT_EQ(p.viewSelection()->viewMode(), SELECTION_NONE);
             p.dropSelection(TRUE);
             EXPECT_NO_FAILURE();
             EXPECT_EQ(rband->viewDrawCalls(), draws);
             EXPECT_TRUE(p.viewSelectedOps().empty());
             EXPECT_EQ(op->selected, 0);
         }},
        {"dropSelection in mode 2 clears the selection without notice",
         [&](PICTURE& p, LENS* lens, LENS*) {
             SELECTION* selection = p.viewSelection();
             selection->addLens(lens, FALSE);
             ASSERT_NE(theSession, nullptr);
             const std::int32_t notices = theSession->selection_change_notes;
             p.dropSelection(TRUE);
             EXPECT_NO_FAILURE();
             EXPECT_EQ(selection->viewMode(), SELECTION_NONE);
             EXPECT_EQ(theSession->selection_change_notes, notices);
         }},
        {"showSelectionShapes with a tool other than the knot and Bezier tools does nothing",
         [&](PICTURE& p, LENS* lens, LENS*) {
             p.viewSelection()->addLens(lens, FALSE);
             GEOM_COMP* shape = lens->viewShape();
             shape->setKnotsAllowed(TRUE);
             RBAND_REND_LAYER* rband = p.viewRbandRendLayer();
             const std::int32_t draws = rband->viewDrawCalls();
             p.showSelectionShapes();
             EXPECT_NO_FAILURE();
             EXPECT_FALSE(shape->isKnotsShown());
             EXPECT_EQ(rband->viewDrawCalls(), draws);
             p.dropSelection(FALSE);
         }},
        {"a checkpoint of an unchanged selection writes no page; a changed one does",
         [&](PICTURE& p, LENS* first, LENS* second) {
             p.viewSelection()->addLens(first, FALSE);
             p.viewSelection()->addLens(second, FALSE);
             p.softCommit();
             const PageBytes before = objectFilePages(p);
             p.softCommit();
             const PageBytes after = objectFilePages(p);
             EXPECT_NO_FAILURE();
             EXPECT_TRUE(after == before) << pageDifferences(before, after);
             p.viewSelection()->removeLens(second, FALSE);
             p.softCommit();
             EXPECT_FALSE(objectFilePages(p) == after);
             p.dropSelection(FALSE);
         }},
        {"resetRootMark while suspended keeps the mark",
         [&](PICTURE& p, LENS*, LENS*) {
             p.setRootMark(1);
             p.suspendUpdate();  // its own reset comes first: the mark is set again
             p.setRootMark(1);
             p.resetRootMark();
             EXPECT_TRUE(p.viewRootMark());
             EXPECT_EQ(p.viewPictureRoot()->viewMarkOrdinal(), 1);
             p.resumeUpdate(TRUE);
             p.resetRootMark();
             EXPECT_FALSE(p.viewRootMark());
             EXPECT_EQ(p.viewPictureRoot()->viewMarkOrdinal(), 0);
         }},
        {"mark ordinal 0 puts every graphic at or after the mark; 1 all but the first",
         [&](PICTURE& p, LENS* first, LENS* second) {
             for (const std::int32_t mark : {0, 1}) {
                 p.setRootMark(mark);
                 char at_first = 0, at_second = 0;
                 p.isAtOrAfterRootMark(first, &at_first);
                 p.isAtOrAfterRootMark(second, &at_second);
                 EXPECT_EQ(at_first, mark == 0 ? 1 : 0);
                 EXPECT_EQ(at_second, 1);
             }
             char outside = 1;
             p.isAtOrAfterRootMark(static_cast<GRAPHIC*>(nullptr), &outside);
             EXPECT_EQ(outside, 0);
         }},
        {"removeLens and removeGraphic of null do nothing; removeLens keeps the lens",
         [&](PICTURE& p, LENS* lens, LENS*) {
             p.removeLens(nullptr);
             p.removeGraphic(nullptr);
             EXPECT_NO_FAILURE();
             int ordinal = -2;
             p.viewGraphicOrdinal(lens, &ordinal);
             EXPECT_EQ(ordinal, 0);
             p.removeLens(lens);
             EXPECT_NO_FAILURE();
             p.viewGraphicOrdinal(lens, &ordinal);
             EXPECT_EQ(ordinal, -1);
             EXPECT_FALSE(p.viewCurrentOpLayer()->isRendered());
             deleteLensWithRegion(lens);
         }},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PICTURE> picture = newPicture("edge" + std::to_string(n++) + ".vtl");
        ASSERT_TRUE(picture);
        LENS* first = addInvertingLens(*picture, BBOX(5, 5, 40, 30));
        LENS* second = addInvertingLens(*picture, BBOX(20, 10, 60, 45));
        ASSERT_NE(second, nullptr);
        c.check(*picture, first, second);
        EXPECT_NO_FAILURE();
        clearError();
    }
}

// Random adds, removes, selections and suspended batches with an undo at
// random points: each undo gives back the stored tree of before the step
// undone and the file's pages byte for byte as the checkpoint before the
// step left them, and the session's selection keeps the copies put into it.
TEST_F(PictureChangesTest, RandomEditsBatchesAndUndosGiveBackTheTreeOfBefore) {
    std::mt19937 random(20261216);
    auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    PICTURE picture(W, H);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(picture.hasObjectFile());
    session_->setCurrentPicture(&picture);

    // Copies that belong to no picture, held by the session's selection.
    SELECTION* clipboard = session_->viewSelection();
    std::vector<GRAPHIC*> copies;
    for (int i = 0; i < 2; ++i) {
        auto* copy = new LENS(changedRegionOver(BBOX(i, i, 10 + i, 10 + i)),
                              ImplConstr::detached(LENS::CLASS_ID, LENS::BODY_SIZE, LENS::LINK_SIZE));
        ASSERT_NO_FAILURE();
        clipboard->addGraphic(copy, FALSE);
        clipboard->addLens(copy, FALSE);
        copies.push_back(copy);
    }

    auto randomBox = [&] {
        const std::int32_t left = static_cast<std::int32_t>(below(50)), top = static_cast<std::int32_t>(below(35));
        return BBOX(top, left, left + 5 + static_cast<std::int32_t>(below(15)),
                    top + 5 + static_cast<std::int32_t>(below(12)));
    };
    auto lenses = [&] { return lensesOf(picture); };
    auto addLens = [&] {
        LENS* lens = nullptr;
        picture.addLens(changedRegionOver(randomBox()), &lens);
        if (lens) picture.noteLensAdded(lens);
    };
    int undos = 0;
    for (int step = 0; step < 300; ++step) {
        const auto before = storedTreeWithGroups(picture);
        picture.softCommit();
        ASSERT_NO_FAILURE();
        const PageBytes pages_before = objectFilePages(picture);
        ASSERT_NO_FAILURE();
        ASSERT_GT(pages_before.size(), 2u);
        const std::size_t action = below(4);
        std::string name;
        if (action == 0) {
            name = "add";
            addLens();
        } else if (action == 1) {
            name = "remove";
            const std::vector<LENS*> all = lenses();
            if (!all.empty()) {
                LENS* lens = all[below(all.size())];
                picture.viewSelection()->removeLens(lens, FALSE);
                picture.removeLens(lens);
                deleteLensWithRegion(lens);
            }
        } else if (action == 2) {
            name = "select";
            const std::vector<LENS*> all = lenses();
            // The lens asked about is the one added: a lens added twice would
            // stay in the selection once it is deleted.
            LENS* lens = all.empty() ? nullptr : all[below(all.size())];
            if (lens && !picture.viewSelection()->isLensSelected(lens)) picture.viewSelection()->addLens(lens, TRUE);
        } else {
            name = "batch";
            picture.suspendUpdate();
            for (std::size_t k = 1 + below(3); k > 0; --k) addLens();
            const std::vector<LENS*> all = lenses();
            if (all.size() > 2 && below(2) == 0) {
                picture.viewSelection()->removeLens(all.front(), FALSE);
                picture.removeLens(all.front());
                deleteLensWithRegion(all.front());
            }
            picture.resumeUpdate(TRUE);
        }
        ASSERT_NO_FAILURE() << "step " << step << " " << name;
        if (below(3) != 0) continue;
        Boolean done = FALSE;
        picture.undo(&done);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(done) << "step " << step << " " << name;
        ++undos;
        ASSERT_EQ(storedTreeWithGroups(picture), before) << "step " << step << " " << name;
        const PageBytes pages_after = objectFilePages(picture);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(pages_after == pages_before)
            << "step " << step << " " << name << ":" << pageDifferences(pages_before, pages_after);
        ASSERT_EQ(clipboard->viewGraphics(), copies);
        for (GRAPHIC* copy : copies) EXPECT_FALSE(copy->viewRegionBox().isEmpty());
    }
    EXPECT_GT(undos, 50);
    session_->setCurrentPicture(nullptr);
}

}  // namespace
