// Undo, redo and stepping all levels of a picture on its own file: the
// graphics keep their caches across the reload of the objects (pixels
// compared exactly with a plain reference), and an overlay stays through
// every level.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/model/graphics/graphic_cache.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "picture_on_file_test.h"
#include "stored_invert_op.h"
#include "support/bred_drive.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

const BBOX UNDO_FIRST_LENS(5, 4, 40, 30), UNDO_SECOND_LENS(10, 20, 60, 45);

Pixels inverted(Pixels pixels, const BBOX& box) {
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x)
            for (std::size_t b = 1; b < 4; ++b) {
                std::uint8_t& byte = pixels[(static_cast<std::size_t>(y) * 70 + x) * 4 + b];
                byte = static_cast<std::uint8_t>(255 - byte);
            }
    return pixels;
}

// The stored inverting op with a cache: a lens recording it keeps the
// pixels it makes. Loaded under the same class id while the test runs.
class CachedInvertOp : public StoredInvertOp {
public:
    CachedInvertOp() = default;
    explicit CachedInvertOp(const ImplConstr& ic) : StoredInvertOp(ic) {}
    Boolean isCacheable() override { return TRUE; }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<CachedInvertOp>(mgr, out, is_new);
    }
};

class PictureUndoStepsTest : public StoredInvertPictureTest {
protected:
    void SetUp() override {
        StoredInvertPictureTest::SetUp();
        previous_ = PERS_CLASS_FACTORY::registerClass(
            STORED_INVERT_OP_CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                return new (std::nothrow) CachedInvertOp(ic);
            });
    }
    void TearDown() override {
        PERS_CLASS_FACTORY::registerClass(STORED_INVERT_OP_CLASS_ID, previous_);
        StoredInvertPictureTest::TearDown();
    }

    static void addCachedLens(PICTURE& picture, const BBOX& box) {
        ASSERT_NE(addInvertingLens<CachedInvertOp>(picture, box), nullptr);
    }

private:
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};

// A lens cached on one level, a second lens on the next: undo and redo
// reload the objects, and the first lens holds its cache again each time,
// with the pixels of the level reached; a soft rollback does the same.
TEST_F(PictureUndoStepsTest, GraphicsKeepTheirCachesAcrossUndoAndRedo) {
    std::unique_ptr<PICTURE> picture = newPicture("caches.vtl");
    const Pixels created = opaquePixels(std::size_t{W} * H, 5);
    const Pixels one = inverted(created, UNDO_FIRST_LENS);
    const Pixels two = inverted(one, UNDO_SECOND_LENS);
    picture->softCommit();
    addCachedLens(*picture, UNDO_FIRST_LENS);
    picture->softCommit();
    ASSERT_NO_FAILURE();
    ASSERT_EQ(graphicsOf(*picture).size(), 1u);
    ASSERT_NE(graphicsOf(*picture)[0]->viewCache(), nullptr);
    addCachedLens(*picture, UNDO_SECOND_LENS);
    ASSERT_NO_FAILURE();

    struct STEP {
        const char* what;
        bool back;
        std::size_t graphics;
        const Pixels* expected;
    };
    const STEP steps[] = {{"undo", true, 1, &one}, {"redo", false, 2, &two}, {"undo again", true, 1, &one}};
    for (const STEP& step : steps) {
        SCOPED_TRACE(step.what);
        Boolean done = FALSE;
        if (step.back) picture->undo(&done);
        else picture->redo(&done);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(done);
        const std::vector<GRAPHIC*> graphics = graphicsOf(*picture);
        ASSERT_EQ(graphics.size(), step.graphics);
        EXPECT_NE(graphics[0]->viewCache(), nullptr);
        EXPECT_TRUE(same(pixels(*picture), *step.expected, std::string("caches_") + step.what));
    }
    picture->softCommit();
    addCachedLens(*picture, UNDO_SECOND_LENS);
    picture->softRollback();
    ASSERT_NO_FAILURE();
    ASSERT_EQ(graphicsOf(*picture).size(), 1u);
    EXPECT_NE(graphicsOf(*picture)[0]->viewCache(), nullptr);
    EXPECT_TRUE(same(pixels(*picture), one, "caches_soft_rollback"));
    // A replay over the kept cache still gives the same pixels.
    addCachedLens(*picture, UNDO_SECOND_LENS);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(same(pixels(*picture), two, "caches_replayed"));
}

// An overlay set after the first level: stepping all levels back reaches a
// root without it (one empty layer), which gets it again; forward it is
// still there.
TEST_F(PictureUndoStepsTest, AnOverlayStaysThroughStepAll) {
    std::unique_ptr<PICTURE> picture = newPicture("overlay.vtl");
    picture->softCommit();
    picture->setOverlay(TRUE);
    ASSERT_NO_FAILURE();
    addInvertingLens(*picture, UNDO_FIRST_LENS);
    picture->softCommit();
    addInvertingLens(*picture, UNDO_SECOND_LENS);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(picture->hasOverlay());
    for (Boolean to_first : {TRUE, FALSE, TRUE}) {
        SCOPED_TRACE(to_first ? "back" : "forward");
        picture->stepAll(to_first);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(picture->hasOverlay());
        EXPECT_TRUE(picture->hasOverlayLayer());
        EXPECT_TRUE(picture->viewPictureRoot()->hasOverlay());
    }
}

}  // namespace
