// Stepping all undo levels of a picture on its own file back and forth, in
// and out of fast mode: every level survives a round trip (undo all, redo
// all, again), the pixels are those of the reference edits, and a folded
// first op layer goes back to unfolded with the first level.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "picture_on_file_test.h"
#include "stored_invert_op.h"
#include "support/bred_drive.h"
#include "support/undo_walk.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

// Overlapping boxes, one lens each, each on a level of its own.
const BBOX STEP_BOXES[] = {BBOX(5, 4, 40, 30), BBOX(10, 20, 60, 45), BBOX(0, 0, 69, 10), BBOX(30, 15, 50, 49),
                      BBOX(2, 25, 60, 48)};

class PictureStepAllTest : public StoredInvertPictureTest {
protected:
    void SetUp() override {
        StoredInvertPictureTest::SetUp();
        // Room for every level of the longest case, the one entering fast
        // mode begins included.
        newSession("10");
        registerStoredInvertOpAgain();
    }
    void TearDown() override {
        session_->setCurrentBred(nullptr);
        StoredInvertPictureTest::TearDown();
    }

    // A new picture with `count` lenses, each after a soft commit.
    std::unique_ptr<PICTURE> editedPicture(const std::string& name, std::size_t count) {
        std::unique_ptr<PICTURE> picture = newPicture(name);
        for (std::size_t i = 0; i < count; ++i) {
            picture->softCommit();
            addInvertingLens(*picture, STEP_BOXES[i]);
        }
        EXPECT_NO_FAILURE();
        return picture;
    }

    // The whole picture replayed from its base store into the current store.
    static void replayWhole(PICTURE& picture) {
        std::vector<LENS*> lenses = lensesOf(picture);
        ASSERT_FALSE(lenses.empty());
        BBOX changed, replay;
        picture.noteGraphicChange(lenses.front(), static_cast<BRED_OP*>(nullptr), whole(), &changed, &replay, TRUE);
        picture.updateArea(&changed, &replay);
        EXPECT_NO_FAILURE();
    }

    // The created pixels with the first `count` lenses applied.
    static Pixels reference(std::size_t count) {
        Pixels out = opaquePixels(std::size_t{W} * H, 5);
        for (std::size_t i = 0; i < count; ++i) invertReference(out, STEP_BOXES[i]);
        return out;
    }
};

// Undo all then redo all, twice, with 1, 2 and 5 levels, outside and inside
// fast mode (where the window's factor is 2): the lenses of the level
// reached are there after every step, and the pixels, at full resolution
// (fast mode left at the end), are those of the reference.
TEST_F(PictureStepAllTest, EveryLevelSurvivesUndoAllAndRedoAll) {
    const Pixels created = reference(0);
    for (const bool fast : {false, true}) {
        for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
            const std::string name = std::string(fast ? "fast_" : "plain_") + std::to_string(count);
            SCOPED_TRACE(name);
            const Pixels edited = reference(count);
            std::unique_ptr<PICTURE> picture = editedPicture(name + ".vtl", count);
            BRED window(picture.get());
            Q418_CANVAS canvas(-1);
            window.setCanvas(&canvas);
            session_->setCurrentBred(&window);
            if (fast) {
                picture->enterFastMode();
                ASSERT_NO_FAILURE();
                ASSERT_EQ(picture->viewFastModeFactor(), 2);
            }
            for (int round = 0; round < 2; ++round) {
                for (const Boolean to_first : {TRUE, FALSE}) {
                    SCOPED_TRACE(std::string(to_first ? "all back, round " : "all forward, round ") +
                                 std::to_string(round));
                    picture->stepAll(to_first);
                    ASSERT_NO_FAILURE();
                    EXPECT_EQ(picture->isFastMode(), fast ? TRUE : FALSE);
                    EXPECT_EQ(lensesOf(*picture).size(), to_first ? 0u : count);
                    if (!fast) {
                        EXPECT_TRUE(same(pixels(*picture), to_first ? created : edited,
                                         name + (to_first ? "_back" : "_forward")));
                    }
                }
            }
            if (fast) {
                // Leaving fast mode replays the last level at full
                // resolution; outside it, all levels back still reach the
                // created pixels.
                picture->leaveFastMode();
                ASSERT_NO_FAILURE();
                EXPECT_TRUE(same(pixels(*picture), edited, name + "_left"));
                picture->stepAll(TRUE);
                ASSERT_NO_FAILURE();
                EXPECT_TRUE(same(pixels(*picture), created, name + "_left_back"));
            }
            session_->setCurrentBred(nullptr);
        }
    }
}

// A fold on the first level kept: all levels back reach it, and the first
// op layer's fold is cleared there; the pixels are still those of its
// lenses, replayed in full, and all levels forward bring the fold and the
// last lens back.
TEST_F(PictureStepAllTest, AllLevelsBackClearTheFirstLayersFold) {
    std::unique_ptr<PICTURE> picture = editedPicture("fold.vtl", 2);
    std::vector<LENS*> lenses = lensesOf(*picture);
    ASSERT_EQ(lenses.size(), 2u);
    picture->foldUpTo(lenses[1]);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(picture->hasFoldedGraphics());
    // Made permanent: the levels before go.
    picture->revertToCurrent(FALSE);
    picture->softCommit();
    addInvertingLens(*picture, STEP_BOXES[2]);
    ASSERT_NO_FAILURE();

    picture->stepAll(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(lensesOf(*picture).size(), 2u);
    EXPECT_FALSE(picture->hasFoldedGraphics());
    for (GRAPHIC* graphic : graphicsOf(*picture)) EXPECT_FALSE(graphic->isFolded());
    EXPECT_TRUE(same(pixels(*picture), reference(2), "fold_back"));
    // Nothing stands in for the first two lenses any more: the full store
    // holds the created pixels, and a replay applies each lens once.
    EXPECT_TRUE(same(pixelsOf(picture->viewFullStore(), RGBA8, whole()), reference(0), "fold_back_full"));

    picture->stepAll(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(lensesOf(*picture).size(), 3u) << "the clearing is written at no level";
    EXPECT_TRUE(picture->hasFoldedGraphics());
    EXPECT_TRUE(same(pixelsOf(picture->viewFullStore(), RGBA8, whole()), reference(2), "fold_forward_full"));
    EXPECT_TRUE(same(pixels(*picture), reference(3), "fold_forward"));
    picture->stepAll(TRUE);
    ASSERT_NO_FAILURE();
    replayWhole(*picture);
    EXPECT_TRUE(same(pixels(*picture), reference(2), "fold_back_replayed"));
}

}  // namespace
