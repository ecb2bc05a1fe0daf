// A picture whose current store is kept in a scratch store (as a picture too
// large for the file's offsets keeps it; here a small one told so), saved in
// place and reopened by a new session. Nothing of that store outlives the
// close, so the open replays the graphics: the reopened picture shows
// the saved pixels, a replay of its graphics over the full store, while the
// open writes only the pages of the current store that the graphics' boxes
// meet (the rest is read from the full store).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/storage/page_cache.h"
#include "engine/foundation/storage/page_list_manager.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/vl_raster_file.h"
#include "support/picture_pixels.h"
#include "support/replay_ops.h"
#include "stored_invert_op.h"

namespace {

constexpr std::int32_t REOPEN_W = 200;
constexpr std::int32_t REOPEN_H = 120;
const BBOX REOPEN_WHOLE(0, 0, REOPEN_W - 1, REOPEN_H - 1);

// The mean lens operation under a class id of the format that no object of
// these pictures carries otherwise, so that a reopened file holds it again
// (the paint operation below likewise).
constexpr Otype REOPEN_MEAN_OP_CLASS_ID = 134;

class ReopenMeanOp : public MeanTestOp {
public:
    ReopenMeanOp() : MeanTestOp(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, REOPEN_MEAN_OP_CLASS_ID)) {}
    explicit ReopenMeanOp(const ImplConstr& ic) : MeanTestOp(ic) {}
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<ReopenMeanOp>(mgr, out, is_new);
    }
};

// A lens operation that paints its region's box opaque in one colour (over
// the clear start of a second op layer it shows over the layer below).
constexpr Otype REOPEN_PAINT_OP_CLASS_ID = 135;
constexpr std::uint8_t REOPEN_PAINT[4] = {255, 200, 40, 90};

class ReopenPaintOp : public ReplayTestOp {
public:
    ReopenPaintOp() : ReplayTestOp(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, REOPEN_PAINT_OP_CLASS_ID)) {}
    explicit ReopenPaintOp(const ImplConstr& ic) : ReplayTestOp(ic) {}
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t*) override {
        box = BBOX();
        *border = 0;
        *margin = 0;
    }
    void replayOn(PICTURE* picture) override {
        PIX_STORE* store = picture->viewDisplayStore();
        const BBOX area = replayedPartOf(picture, store);
        if (area.isEmpty()) return;
        std::vector<std::uint8_t> pixels(std::size_t(area.viewWidth()) * area.viewHeight() * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], REOPEN_PAINT, 4);
        store->putPixelBuffer(RGBA8, area, reinterpret_cast<char*>(pixels.data()), FALSE);
    }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<ReopenPaintOp>(mgr, out, is_new);
    }
};

// The classes of the mean and the paint operations registered while it
// lives.
class ReopenOpClasses {
public:
    ReopenOpClasses() {
        previous_mean_ = PERS_CLASS_FACTORY::registerClass(
            REOPEN_MEAN_OP_CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                return new (std::nothrow) ReopenMeanOp(ic);
            });
        previous_paint_ = PERS_CLASS_FACTORY::registerClass(
            REOPEN_PAINT_OP_CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                return new (std::nothrow) ReopenPaintOp(ic);
            });
    }
    ~ReopenOpClasses() {
        PERS_CLASS_FACTORY::registerClass(REOPEN_PAINT_OP_CLASS_ID, previous_paint_);
        PERS_CLASS_FACTORY::registerClass(REOPEN_MEAN_OP_CLASS_ID, previous_mean_);
    }
    ReopenOpClasses(const ReopenOpClasses&) = delete;
    ReopenOpClasses& operator=(const ReopenOpClasses&) = delete;

private:
    PERS_LOAD_CONSTRUCTOR previous_mean_ = nullptr;
    PERS_LOAD_CONSTRUCTOR previous_paint_ = nullptr;
};

// The reference of the paint lens over box.
void paintReference(std::vector<std::uint8_t>& pixels, const BBOX& box) {
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x)
            std::memcpy(&pixels[(std::size_t(y) * REOPEN_W + std::size_t(x)) * 4], REOPEN_PAINT, 4);
}

// A picture kept as a scratch picture is: its lenses, in order (on the first
// op layer), whether a second op layer is added with a lens of its own
// (UPPER_LENS) and which layer is current at the save, and the boxes its
// reopening writes: each group of meeting lens boxes as one box, the
// lenses of several layers as one box.
enum class REOPEN_LAYERS { ONE, UPPER_CURRENT, FIRST_CURRENT };
struct REOPEN_CASE {
    const char* name;
    std::vector<ReferenceLens> lenses;
    REOPEN_LAYERS layers;
    std::vector<BBOX> written_over;
};
const BBOX UPPER_LENS(30, 150, 180, 100);

// The pages the current store has written since it was made (its working
// level).
std::int32_t writtenPages(PICTURE& picture) {
    auto* raster = dynamic_cast<VL_RASTER_FILE*>(picture.viewCurrentStore());
    if (!raster || !raster->viewContainer() || !raster->viewContainer()->viewPageCache()) return -1;
    return raster->viewContainer()->viewPageCache()->viewLevel(PAGE_CACHE::WORKING)->viewPageCount();
}

// The tiles of the store that the boxes meet, each counted once.
std::int32_t tilesMet(PIX_STORE* store, const std::vector<BBOX>& boxes) {
    std::uint32_t rows = 0, columns = 0;
    store->viewTileCounts(&rows, &columns);
    std::vector<bool> met(std::size_t(rows) * columns, false);
    for (const BBOX& box : boxes) {
        std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
        store->viewTileRange(box.clippedTo(REOPEN_WHOLE), &r0, &c0, &r1, &c1);
        for (std::int32_t r = r0; r <= r1; ++r)
            for (std::int32_t c = c0; c <= c1; ++c) met[std::size_t(r) * columns + std::size_t(c)] = true;
    }
    std::int32_t n = 0;
    for (bool m : met) n += m ? 1 : 0;
    return n;
}

}  // namespace

class PictureScratchReopenTest : public StoredInvertPictureTest {
protected:
    void TearDown() override {
        op_classes_.reset();
        invert_class_.reset();
        StoredInvertPictureTest::TearDown();
    }

    // A session of its own, as when the program starts again; the classes
    // of the lens operations registered again after it.
    void reopenSession() {
        op_classes_.reset();
        invert_class_.reset();
        newSession("5");
        invert_class_ = std::make_unique<StoredInvertOpClass>();
        op_classes_ = std::make_unique<ReopenOpClasses>();
    }

    static LENS* addLens(PICTURE& picture, const ReferenceLens& lens) {
        return lens.mean ? addInvertingLens<ReopenMeanOp>(picture, lens.box)
                         : addInvertingLens<StoredInvertOp>(picture, lens.box);
    }

    static std::vector<std::uint8_t> shown(PICTURE& picture) {
        return pixelsOf(picture.viewCurrentStore(), RGBA8, REOPEN_WHOLE);
    }

    static ::testing::AssertionResult sameImage(const std::vector<std::uint8_t>& got,
                                                const std::vector<std::uint8_t>& expected, const std::string& name) {
        return imagesMatch(GOLDEN_VIEW::of(got.data(), REOPEN_W, REOPEN_H, 4, 0, true),
                           GOLDEN_VIEW::of(expected.data(), REOPEN_W, REOPEN_H, 4, 0, true), 0, name);
    }

    // The case's picture made with its current store in a scratch store,
    // saved in place and closed: the pixels it showed at the save.
    std::vector<std::uint8_t> makeSaved(const std::string& text, const REOPEN_CASE& c) {
        reopenSession();
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.setCurrentStoreInFile(FALSE);
        base_ = opaquePixels(std::size_t{REOPEN_W} * REOPEN_H, 17);
        StorePtr source = storeOf(REOPEN_W, REOPEN_H, RGBA8, base_);
        picture._create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        EXPECT_NO_FAILURE();
        EXPECT_FALSE(picture.isCurrentStoreInFile());
        picture.softCommit();
        for (const ReferenceLens& lens : c.lenses) EXPECT_NE(addLens(picture, lens), nullptr);
        if (c.layers != REOPEN_LAYERS::ONE) {
            OP_LAYER* first = picture.viewCurrentOpLayer();
            OP_LAYER* layer = nullptr;
            picture.addOpLayer(&layer, RGBA8, nullptr, nullptr);
            EXPECT_NO_FAILURE();
            EXPECT_NE(addInvertingLens<ReopenPaintOp>(picture, UPPER_LENS), nullptr);
            if (c.layers == REOPEN_LAYERS::FIRST_CURRENT) picture.setCurrentOpLayer(first, TRUE);
            EXPECT_NO_FAILURE();
        }
        picture.revertToCurrent(TRUE);
        EXPECT_NO_FAILURE();
        const std::vector<std::uint8_t> saved = shown(picture);
        picture.close(FALSE);
        EXPECT_NO_FAILURE();
        return saved;
    }

    std::vector<std::uint8_t> base_;
    std::unique_ptr<StoredInvertOpClass> invert_class_;
    std::unique_ptr<ReopenOpClasses> op_classes_;
};

// A lens, lenses apart, a lens reading around it over another, and a second
// op layer (current or not): each picture reopened shows a full replay of
// its graphics over the full store, the pixels it was saved with. The open
// writes the pages that the boxes of its lenses meet, never all of them.
TEST_F(PictureScratchReopenTest, AReopenedScratchPictureShowsItsSavedPixelsAndWritesOnlyItsLensPages) {
    // Boxes: top, left, right, bottom.
    const std::vector<REOPEN_CASE> cases = {
        {"one lens", {{BBOX(20, 24, 60, 50), false}}, REOPEN_LAYERS::ONE, {BBOX(20, 24, 60, 50)}},
        {"two lenses apart",
         {{BBOX(3, 5, 20, 14), false}, {BBOX(90, 170, 195, 115), false}},
         REOPEN_LAYERS::ONE,
         {BBOX(3, 5, 20, 14), BBOX(90, 170, 195, 115)}},
        {"a mean over an inverted box, a lens apart",
         {{BBOX(40, 40, 90, 70), false}, {BBOX(60, 80, 130, 100), true}, {BBOX(2, 180, 196, 10), false}},
         REOPEN_LAYERS::ONE,
         {BBOX(40, 40, 130, 100), BBOX(2, 180, 196, 10)}},
        {"a lens on a second layer, current",
         {{BBOX(20, 24, 60, 50), false}},
         REOPEN_LAYERS::UPPER_CURRENT,
         {BBOX(20, 24, 180, 100)}},
        {"a lens on a second layer, the first current",
         {{BBOX(20, 24, 60, 50), false}},
         REOPEN_LAYERS::FIRST_CURRENT,
         {BBOX(20, 24, 180, 100)}},
    };
    int n = 0;
    for (const REOPEN_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = folder_ / ("scratch" + std::to_string(n++) + ".vtl");
        const std::vector<std::uint8_t> saved = makeSaved(text, c);
        ASSERT_NO_FAILURE();
        // A full replay of the graphics: the first layer's lenses over the
        // full store, the paint composed over them when its layer is the
        // current one (the levels shown go up to the current layer).
        std::vector<std::uint8_t> replayed = base_;
        for (const ReferenceLens& lens : c.lenses) applyReference(replayed, REOPEN_W, REOPEN_H, lens);
        if (c.layers == REOPEN_LAYERS::UPPER_CURRENT) paintReference(replayed, UPPER_LENS);
        // Live, this fixture's addition of a lens to the second layer
        // leaves the shown pixels those of the first layer (so saved there
        // is no full replay); the reopened picture replays every graphic.
        if (c.layers != REOPEN_LAYERS::UPPER_CURRENT) {
            EXPECT_TRUE(sameImage(saved, replayed, "saved"));
        }

        reopenSession();
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.open(FALSE, FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(picture.isCurrentStoreInFile());
        EXPECT_EQ(picture.viewCurrentLayerIndex(), c.layers == REOPEN_LAYERS::UPPER_CURRENT ? 1 : 0);
        EXPECT_TRUE(sameImage(shown(picture), replayed, "reopened"));

        PIX_STORE* current = picture.viewCurrentStore();
        const std::int32_t written = writtenPages(picture);
        EXPECT_EQ(written, tilesMet(current, c.written_over));
        EXPECT_LT(written, tilesMet(current, {REOPEN_WHOLE}));
        picture.close(FALSE);
        ASSERT_NO_FAILURE();
    }
}
