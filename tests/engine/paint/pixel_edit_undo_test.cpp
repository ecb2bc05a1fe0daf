// Undo and redo over the picture's pixel edits, compared on the picture's
// file itself: random runs of effects (the negative and noise, performed on
// a new region, which becomes a lens, or on a lens made earlier), colour
// fills and raster strokes through the edit controller, with undo and redo
// at random points. Each undo gives back the object file's pages (its
// header copy, page count and every page) byte for byte as they stood
// before the step undone, each redo those after it; over display stores of
// several tile sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "support/bred_drive.h"
#include "support/object_file_pages.h"
#include "support/random_display_test.h"
#include "support/undo_walk.h"

namespace {

std::string describePages(const PageBytes& expected, const PageBytes& got) { return pageDifferences(expected, got); }

PageBytes pagesOf(PICTURE& picture) { return objectFilePages(picture); }

class PixelEditUndoTest : public RandomDisplayTest<VersionedPixStore> {
protected:
    // The target of an edit selected: a new region (roll even, or no lens
    // yet) or a lens made earlier. Answers its name.
    template <class BELOW>
    std::string selectTarget(BELOW& below) {
        picture_->dropSelection(FALSE);
        const std::vector<LENS*> lenses = lensesOf(*picture_);
        if (lenses.empty() || below(2) == 0) {
            const std::int32_t left = static_cast<std::int32_t>(below(90));
            const std::int32_t top = static_cast<std::int32_t>(below(90));
            picture_->viewSelection()->setRegion(ownRegion(top, left, left + 6 + static_cast<std::int32_t>(below(30)),
                                                           top + 6 + static_cast<std::int32_t>(below(30))));
            return "region";
        }
        const std::size_t at = below(lenses.size());
        picture_->viewSelection()->addLens(lenses[at], TRUE);
        return "lens(" + std::to_string(at) + ")";
    }

    // One edit for the roll: the negative (4, 5), noise (6), a colour fill
    // through a rectangle (7, 8), else a raster stroke.
    template <class BELOW>
    void edit(std::size_t roll, BELOW& below, UndoWalk& walk) {
        std::string name = selectTarget(below);
        // The checkpoint the edit takes stores the selection it is performed
        // on into the level before it (an undo brings that selection back):
        // that is the state an undo of the edit returns to.
        stored(walk);
        if (roll == 4 || roll == 5) {
            name.insert(0, "negative ");
            NEGATIVE_OP negative;
            bred_->perform(&negative);
        } else if (roll == 6) {
            name.insert(0, "noise ");
            ADD_NOISE_OP noise;
            noise.setAmount(1 + static_cast<std::int32_t>(below(40)));
            bred_->perform(&noise);
        } else if (roll == 7 || roll == 8) {
            name.insert(0, "fill ");
            RGB_COLOR colour;
            colour.setRGB(static_cast<float>(below(256)) / 255.0f, static_cast<float>(below(256)) / 255.0f,
                          static_cast<float>(below(256)) / 255.0f);
            const std::int32_t left = static_cast<std::int32_t>(below(100));
            const std::int32_t top = static_cast<std::int32_t>(below(100));
            std::unique_ptr<RECTANGLE> shape(rectangle(left, top, left + 4 + static_cast<std::int32_t>(below(24)),
                                                       top + 4 + static_cast<std::int32_t>(below(24))));
            FILL_INTERP fill;
            PAINT_OP paint;
            paint.setSource(&colour);
            paint.setOpacity(below(2) == 0 ? 1.0f : 0.5f);
            paint.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, shape.get());
            paint.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill);
            bred_->perform(&paint);
            paint.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, nullptr);
            paint.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
            paint.setSource(nullptr);
        } else {
            name.insert(0, "stroke ");
            TestRasterOp stroke;
            stroke.source = display_.get();
            stroke.offset = LONG_POINT(static_cast<std::int32_t>(below(9)) - 4, static_cast<std::int32_t>(below(9)) - 4);
            stroke.limit = BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1);
            stroke.setModeByte(1, 1);  // paint what is captured
            bred_->perform(&stroke);
        }
        ASSERT_TRUE(walk.editDone(name));
        // The same for the selection dropped after the edit: the next
        // checkpoint, or the undo, stores it into the edit's level.
        stored(walk);
    }
    // The selections stored, as every checkpoint stores them before its
    // level ends, and the state the picture is at taken again.
    void stored(UndoWalk& walk) {
        picture_->storeSelections();
        ASSERT_NO_FAILURE();
        walk.restate();
    }

};

// For each tile size and seed, 24 rolls: undo (0, 1), redo (2, 3) when the
// levels allow, else the edits above; then back to the oldest state the
// undo levels reach and forward to the end.
TEST_F(PixelEditUndoTest, UndoAndRedoGiveBackTheFilesPagesOfPixelEdits) {
    for (const std::uint32_t tile : {64u, 96u, 128u, 256u}) {
        for (const std::uint32_t seed : {1u, 7u}) {
            SCOPED_TRACE("tile " + std::to_string(tile) + ", seed " + std::to_string(seed));
            startPicture(seed, tile);
            std::mt19937 random(seed * 31 + tile);
            auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
            UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()), pagesOf,
                          describePages);
            for (int step = 0; step < 24; ++step) {
                const std::size_t roll = below(11);
                if (walk.undoOrRedoOn(roll)) continue;
                ASSERT_NO_FATAL_FAILURE(edit(roll, below, walk));
            }
            walk.backToTheOldestAndForwardToTheEnd();
        }
    }
}

}  // namespace
