// Undo and redo over raster edits: random runs of raster ops captured and
// painted through the edit controller (over a selected region, which
// becomes a lens, or over a lens made earlier), recorded ops skipped and
// shown again, recorded ops moved, turned, scaled, sheared and flipped, with
// undo and redo at random points; each undo gives back
// the picture's stored tree (raster ops with their clip shapes and raster
// pixels) as it was before the step, each redo the tree after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/graphics/lens.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/ops/skip_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "support/bred_drive.h"
#include "support/random_display_test.h"
#include "support/test_raster_op.h"
#include "support/undo_walk.h"

namespace {

// A transient op that transforms one recorded raster op in an undo step of
// its own, as the transform ops do to a lens's ops at the end of a gesture.
class TransformRasterStep : public BRED_OP {
public:
    enum KIND { MOVE, ROTATE, SCALE, SHEAR, FLIP, KINDS };
    Boolean modifiesPicture() override { return TRUE; }
    void performOn(BRED* bred) override {
        FLOAT_BBOX box;
        target->viewClipShape()->viewBBox(box);
        const FLOAT_POINT centre((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        switch (kind) {
            case MOVE: target->moveBy(a, b); break;
            case ROTATE: target->rotate(a, centre); break;
            case SCALE: target->scale(a, b, centre); break;
            case SHEAR: target->shear(a, b, centre); break;
            default: target->flip(a, centre); break;
        }
        if (!statusFailed()) bred->viewPicture()->flushObjects();
    }
    static const char* nameOf(int kind) {
        static const char* const names[] = {"move", "rotate", "scale", "shear", "flip"};
        return names[kind];
    }
    RASTER_OP* target = nullptr;
    int kind = MOVE;
    float a = 0, b = 0;
};

// The edit controller's picture over a display store of random opaque
// pixels, the raster op's class loading as the test op.
class RasterUndoTest : public RandomDisplayTest<> {
protected:
    // The recorded ops of the picture's lenses that are (or are not)
    // skipped, with their lens.
    std::vector<std::pair<LENS*, BRED_OP*>> recordedOps(bool skipped) {
        std::vector<std::pair<LENS*, BRED_OP*>> out;
        for (GRAPHIC* graphic : graphicsOf(*picture_)) {
            auto* lens = dynamic_cast<LENS*>(graphic);
            if (!lens) continue;
            for (BRED_OP* op : opsOf(lens->viewOpList()))
                if ((op->isDisabled() != FALSE) == skipped) out.emplace_back(lens, op);
        }
        return out;
    }

    // One edit of a walk for the roll: a recorded op skipped (4, 5) or shown
    // (6), a raster op over a lens made earlier (7), a recorded op
    // transformed (10, 11), else a raster op over a new region.
    template <class BELOW>
    void edit(std::size_t roll, BELOW& below, UndoWalk& walk) {
        const std::vector<LENS*> lenses = lensesOf(*picture_);
        const std::vector<std::pair<LENS*, BRED_OP*>> shown = recordedOps(false);
        const std::vector<std::pair<LENS*, BRED_OP*>> skipped = recordedOps(true);
        std::string name;
        if ((roll == 4 || roll == 5) && !shown.empty()) {
            const std::size_t at = below(shown.size());
            name = "skip(" + std::to_string(at) + ")";
            SKIP_OP skip;
            skip.setTarget(shown[at].first, shown[at].second, TRUE);
            bred_->perform(&skip);
        } else if (roll == 6 && !skipped.empty()) {
            const std::size_t at = below(skipped.size());
            name = "show(" + std::to_string(at) + ")";
            SKIP_OP show;
            show.setTarget(skipped[at].first, skipped[at].second, FALSE);
            bred_->perform(&show);
        } else if ((roll == 10 || roll == 11) && !shown.empty()) {
            const std::size_t at = below(shown.size());
            TransformRasterStep step;
            step.target = dynamic_cast<RASTER_OP*>(shown[at].second);
            ASSERT_NE(step.target, nullptr);
            step.kind = static_cast<int>(below(TransformRasterStep::KINDS));
            // Moves of whole and half pixels, turns and flips of up to a
            // quarter turn either way, scales of 0.5 to 1.5, shears of
            // -0.4 to 0.4 (on either axis).
            const auto unit = [&]() { return static_cast<float>(below(201)) / 100.0f - 1.0f; };
            const float u = unit(), v = unit();
            switch (step.kind) {
                case TransformRasterStep::MOVE: step.a = 10 * u, step.b = 10 * v; break;
                case TransformRasterStep::SCALE: step.a = 1 + u / 2, step.b = 1 + v / 2; break;
                case TransformRasterStep::SHEAR: step.a = u < 0 ? 0.4f * v : 0.0f, step.b = 0.4f * v; break;
                default: step.a = u * 1.5707964f; break;
            }
            name = std::string(TransformRasterStep::nameOf(step.kind)) + "(" + std::to_string(at) + ")";
            bred_->perform(&step);
        } else {
            TestRasterOp op;
            op.source = display_.get();
            op.offset = LONG_POINT(static_cast<std::int32_t>(below(9)) - 4,
                                   static_cast<std::int32_t>(below(9)) - 4);
            op.limit = BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1);
            op.setModeByte(1, 1);  // paint what is captured
            // An undo brings back the selection of its level: the op's own
            // target alone is selected.
            picture_->dropSelection(FALSE);
            if (roll != 7 || lenses.empty()) {
                const std::int32_t left = static_cast<std::int32_t>(below(80));
                const std::int32_t top = static_cast<std::int32_t>(below(80));
                picture_->viewSelection()->setRegion(
                    ownRegion(top, left, left + 8 + static_cast<std::int32_t>(below(30)),
                              top + 8 + static_cast<std::int32_t>(below(30))));
                name = "region";
            } else {
                const std::size_t at = below(lenses.size());
                picture_->viewSelection()->addLens(lenses[at], TRUE);
                name = "lens(" + std::to_string(at) + ")";
            }
            bred_->perform(&op);
            // The recorded copy holds the captured pixels and its clip.
            const std::vector<std::pair<LENS*, BRED_OP*>> now = recordedOps(false);
            ASSERT_EQ(now.size(), shown.size() + 1) << walk.history() << " " << name;
            for (const auto& [lens, recorded] : now) {
                auto* raster_op = dynamic_cast<TestRasterOp*>(recorded);
                ASSERT_NE(raster_op, nullptr);
                EXPECT_NE(raster_op->viewRaster(), nullptr) << walk.history() << " " << name;
                EXPECT_NE(raster_op->viewClipShape(), nullptr) << walk.history() << " " << name;
            }
        }
        ASSERT_TRUE(walk.editDone(name));
    }

    // For each seed, a walk of the steps on a new picture: rolls below
    // `kinds` (0 to 3 undo and redo, the rest the edits above), then back to
    // the oldest state the undo levels reach and forward to the end.
    void walkRandomly(std::initializer_list<std::uint32_t> seeds, int steps, std::size_t kinds) {
        for (std::uint32_t seed : seeds) {
            SCOPED_TRACE(seed);
            startPicture(seed);
            std::mt19937 random(seed);
            auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
            UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()));
            for (int step = 0; step < steps; ++step) {
                const std::size_t roll = below(kinds);
                if (walk.undoOrRedoOn(roll)) continue;
                ASSERT_NO_FATAL_FAILURE(edit(roll, below, walk));
            }
            walk.backToTheOldestAndForwardToTheEnd();
        }
    }

};

// A run of 15 steps drawn at random: a raster op over a new region (it
// becomes a lens) or over a lens made earlier, a recorded op skipped, a
// skipped one shown, undo and redo. The seeds are chosen so that between
// them an undo and a redo follow each kind of edit (the session keeps one
// undo level).
TEST_F(RasterUndoTest, UndoAndRedoRestoreTheStoredTreeOfRasterEditsAndSkips) {
    walkRandomly({2u, 9u, 11u, 16u, 17u, 19u}, 15, 10);
}

// The same walk with recorded raster ops moved, turned, scaled, sheared and
// flipped among the edits: each undo gives back the clip shapes' matrices,
// the limit boxes and the stale flags stored before the transform, each
// redo those after it. The seeds are chosen so that an undo and a redo
// follow each kind of transform.
TEST_F(RasterUndoTest, UndoAndRedoRestoreTheStoredTreeOfTransformedRasterOps) {
    walkRandomly({3u, 5u, 13u, 40u, 101u, 217u}, 18, 12);
}

}  // namespace
