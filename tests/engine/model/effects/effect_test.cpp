// The effect base and the picture applying effects: the base's answers, the
// build-up stand-in, a store running an effect on both of its roads, and
// PICTURE::applyEffect painting an effect through the regions the region
// layer shows (hard and soft-edged), a feathered grey mask, the opacity and
// the turned-around area, tile by tile and on the whole-area road, compared
// with the composite s + (e - s) c / 255 typed here within 3 (the kernels'
// own rounding; their exact results are pinned by the picture's tile-size
// tables); and a replay painting only inside the replayed lens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/mask.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/effects/effect.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "support/factory_objects.h"
#include "support/golden_image.h"
#include "support/graphic_test.h"
#include "support/grey_mask_store.h"
#include "support/picture_effect_support.h"
#include "support/memory_pix_store.h"
#include "support/random_bytes.h"

namespace {

using u8 = std::uint8_t;

// Every byte of a pixel becomes 255 - byte. On the vector road through
// loadPixelData; with whole_area, by _perform over the attribute box, its
// rows handed to writeResult.
class COMPLEMENT_EFFECT : public EFFECT {
public:
    explicit COMPLEMENT_EFFECT(bool whole_area = false)
        : EFFECT(ImplConstr::detached(313, 4, 4)), whole_area_(whole_area) {}
    Boolean performsWholeArea(Otype) override { return whole_area_ ? TRUE : FALSE; }
    void loadPixelData(PIX_VEC_LIST* list) override {
        loadSourcePixels(list);
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&v, &found); found; list->viewNext(&v, &found)) {
            for (std::int32_t i = 0; i < v->viewCount() * viewBytesPerPixel(); ++i)
                v->viewDataPtr()[i] = static_cast<u8>(255 - v->viewDataPtr()[i]);
        }
    }
    void _perform() override {
        const BBOX& box = viewAttributeBox();
        std::vector<u8> rows(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * viewBytesPerPixel());
        viewSourceStore()->copyToPixelBuffer(viewPixelType(), box, reinterpret_cast<char*>(rows.data()), FALSE);
        for (u8& b : rows) b = static_cast<u8>(255 - b);
        writeResult(reinterpret_cast<char*>(rows.data()), box, write_mode);
        ++performed;
    }
    void releaseBuffers() override { ++released; }
    int performed = 0;
    int released = 0;
    int write_mode = EFFECT_WRITE_COPY;

private:
    bool whole_area_;
};

// An op that applies an effect without a shape when it replays.
class EffectOp : public TestOp {
    FILL_INTERP fill_;

public:
    EffectOp(EFFECT* effect, Boolean fail_after) : effect_(effect), fail_after_(fail_after) {
        settings.cacheable = FALSE;
    }
    void replayOn(PICTURE* picture) override {
        seen_replay_graphic = picture->viewReplayGraphic();
        picture->applyEffect(&fill_, nullptr, FALSE, 0, effect_, 1.0f, 0, 0, nullptr);
        if (!statusFailed() && fail_after_) reportError(-1, "replay failed", "EffectOp::replayOn");
    }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        Boolean made = FALSE;
        EffectOp* copy = _duplicateWith<EffectOp>(mgr, &made, "EffectOp::duplicate", [this] {
            return new (std::nothrow) EffectOp(effect_, fail_after_);
        });
        if (copy && made) INT_OBJECT::_copyTo(copy);
        *out = copy;
        if (is_new) *is_new = made;
    }
    static inline GRAPHIC* seen_replay_graphic = nullptr;

private:
    EFFECT* effect_;
    Boolean fail_after_;
};

struct StoreCase {
    Otype type;
    std::uint32_t tile_w, tile_h;
};

const StoreCase STORE_CASES[] = {{RGBA8, 128, 96}, {RGBA8, 16, 24}, {GRAY8, 64, 64}, {GRAY8, 40, 16}};
// The pictures' cases: the picture kernels composite premultiplied pixels
// with an alpha (none for GRAY8 onto GRAY8).
const StoreCase PICTURE_CASES[] = {{RGBA8, 128, 96}, {RGBA8, 16, 24}, {RGBA8, 40, 16}};
using effect_support::INVERT_EFFECT;

constexpr std::int32_t W = 128, H = 96;

class EffectTest : public GraphicTest {
protected:
    // A picture W x H with a display store of the case, random bytes.
    void makePicture(const StoreCase& c, unsigned seed) {
        picture_ = std::make_unique<PICTURE>(W, H);
        store_ = std::make_unique<MEMORY_PIX_STORE>();
        store_->_create(W, H, c.type, c.tile_w, c.tile_h, 72.0f, nullptr, 1, FALSE, 255);
        ASSERT_NO_FAILURE();
        bpp_ = pixBytesPerPixel[c.type];
        before_ = randomBytes(static_cast<std::size_t>(W) * H * bpp_, seed);
        if (c.type == RGBA8)
            for (std::size_t i = 0; i < before_.size(); i += 4) before_[i] = 255;
        store_->putPixelBuffer(c.type, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(before_.data()), FALSE);
        ASSERT_NO_FAILURE();
        picture_->setDisplayStore(store_.get());
        type_ = c.type;
    }
    void TearDown() override {
        picture_.reset();
        store_.reset();
        GraphicTest::TearDown();
    }
    std::vector<u8> pixels() {
        std::vector<u8> out(static_cast<std::size_t>(W) * H * bpp_);
        store_->copyToPixelBuffer(type_, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    // The region's alphas over the whole picture (its own alpha loading).
    static std::vector<u8> regionAlphas(REGION* r) {
        std::vector<u8> a(static_cast<std::size_t>(W) * H, 0);
        r->initForLoadAlphas(1);
        r->loadAlphas(reinterpret_cast<char*>(a.data()), BBOX(0, 0, W - 1, H - 1), BBOX(0, 0, W - 1, H - 1), 1);
        r->endLoadAlphas();
        return a;
    }
    // The composite of the invert over the source with the coverage c of
    // every pixel (the area's alpha, turned around when inverted, times the
    // mask's value and the opacity).
    std::vector<u8> reference(const std::vector<u8>& alpha, const std::vector<u8>* mask, float opacity,
                              bool inverted) const {
        const std::uint32_t o8 = static_cast<std::uint32_t>(opacity * 255.0f);
        std::vector<u8> out = before_;
        for (std::size_t p = 0; p < alpha.size(); ++p) {
            const std::uint32_t a = inverted ? 255u - alpha[p] : alpha[p];
            const std::uint32_t m = mask ? (*mask)[p] : 255u;
            const std::uint32_t c = (a * m / 255) * o8 / 255;
            u8 e[4] = {before_[p * 4], before_[p * 4 + 1], before_[p * 4 + 2], before_[p * 4 + 3]};
            INVERT_EFFECT::invert(e, 1);
            for (int k = 0; k < 4; ++k) {
                const std::int32_t s = before_[p * 4 + k];
                out[p * 4 + k] = static_cast<u8>(s + (e[k] - s) * static_cast<std::int32_t>(c) / 255);
            }
        }
        return out;
    }
    // The attenuator's own values over the picture, as it gives them to a
    // list of rows (255 where it leaves a pixel alone).
    static std::vector<u8> attenuatorValues(ATTENUATOR* attenuator) {
        std::vector<u8> values(static_cast<std::size_t>(W) * H, 255);
        PIX_VEC_LIST list(W, GRAY8);
        attenuator->setArea(BBOX(0, 0, W - 1, H - 1));
        attenuator->initForLoad(GRAY8);
        attenuator->beginLoad();
        for (std::int32_t y = 0; y < H; ++y) {
            list.clear();
            PIX_ROW* row = nullptr;
            Boolean full = FALSE;
            list.addPixRow(0, y, W, &row, full);
            std::memset(row->viewDataPtr(), 255, W);
            attenuator->loadPixelData(&list);
            std::memcpy(&values[static_cast<std::size_t>(y) * W], row->viewDataPtr(), W);
        }
        list.clear();
        attenuator->endLoad();
        return values;
    }
    GOLDEN_VIEW view(const std::vector<u8>& bytes) const {
        return GOLDEN_VIEW::of(bytes.data(), W, H, bpp_, 0, bpp_ > 1);
    }

    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<MEMORY_PIX_STORE> store_;
    std::vector<u8> before_;
    std::int32_t bpp_ = 0;
    Otype type_ = 0;
};

TEST_F(EffectTest, TheBaseAnswersAndTheBuildUpStandIn) {
    COMPLEMENT_EFFECT e;
    std::int16_t margin = 7;
    e.viewMargin(&margin);
    EXPECT_EQ(margin, 0);
    EXPECT_FALSE(e.isTransformEffect());
    EXPECT_FALSE(e.EFFECT::performsWholeArea(RGBA8));
    EXPECT_FALSE(e.interpolateObjects(nullptr, nullptr, 0.5f));
    CHANGE_RECORD record{0, 0x40000};
    EXPECT_FALSE(e.hasChanged(&record, nullptr, nullptr));
    EXPECT_EQ(record.change_bits, 0x40000u) << "the base leaves the record alone";
    // The entries only a subclass serves: -3, outputs kept.
    EFFECT* copy = &e;
    e.duplicate(&copy);
    EXPECT_EQ(statusCode(), EFFECT_INVALID_CALL);
    EXPECT_STREQ(statusMessage(), MSG_EFFECT_INVALID_CALL);
    EXPECT_EQ(copy, &e);
    clearError();
    EXPECT_FALSE(e.isEquivalent(&e));
    EXPECT_EQ(statusCode(), EFFECT_INVALID_CALL);
    clearError();
    e.EFFECT::loadPixelData(nullptr);
    EXPECT_EQ(statusCode(), EFFECT_INVALID_CALL);
    clearError();
    // initEffect remembers what the subclasses read.
    MEMORY_PIX_STORE store;
    store._create(40, 30, RGBA8, 16, 8, 72.0f, nullptr, 1, FALSE, 255);
    e.initEffect(&store, GRAY8);
    std::uint32_t tw = 0, th = 0;
    e.viewTileSize(&tw, &th);
    EXPECT_EQ(tw, 16u);
    EXPECT_EQ(th, 8u);
    EXPECT_EQ(e.viewSourceType(), RGBA8);
    EXPECT_EQ(e.viewPixelType(), GRAY8);
    EXPECT_EQ(e.viewBytesPerPixel(), 1);
    EXPECT_EQ(e.viewChannelCount(), 1);
    EXPECT_EQ(e.viewMaxValue(), 255);
    EXPECT_EQ(e.viewScaleFactor(), 1);

    // The build-up effect of painting, made by its class's maker.
    std::unique_ptr<EFFECT> build_up = factory_objects::newBuildUpEffect();
    ASSERT_NO_FAILURE();
    ASSERT_NE(build_up, nullptr);
    EXPECT_EQ(build_up->viewClassId(), 170);
    EXPECT_EQ(build_up->viewBodyLength(), 8) << "body 12 with its header";
}

// PIX_STORE::effect runs an effect on both roads; the vector road reads the
// previous version and the whole-area road writes through writeResult.
TEST_F(EffectTest, AStoreRunsTheEffectOnBothRoads) {
    for (const StoreCase& c : STORE_CASES) {
        for (bool whole : {false, true}) {
            SCOPED_TRACE(std::to_string(c.type) + " tile " + std::to_string(c.tile_w) + "x" +
                         std::to_string(c.tile_h) + (whole ? " whole area" : " vectors"));
            makePicture(c, 11);
            const BBOX box(5, 7, 100, 80);
            COMPLEMENT_EFFECT e(whole);
            store_->effect(box, &e, 255);
            ASSERT_NO_FAILURE();
            std::vector<u8> want = before_;
            for (std::int32_t y = box.top; y <= box.bottom; ++y)
                for (std::int32_t x = box.left; x <= box.right; ++x)
                    for (std::int32_t k = 0; k < bpp_; ++k) {
                        u8& b = want[(static_cast<std::size_t>(y) * W + x) * bpp_ + k];
                        b = static_cast<u8>(255 - b);
                    }
            EXPECT_TRUE(imagesMatch(view(pixels()), view(want), 0, "store_effect"));
            EXPECT_EQ(e.performed, whole ? 1 : 0);
            EXPECT_EQ(e.released, 1);
            EXPECT_EQ(store_->pagesOut(), 0);
        }
    }
}

// The kinds of area applyEffect is given.
enum class Area { Lens, SoftLens, MaskedLens, InvertedHalf, WholeAreaRoad, Nothing };

// The regions the region layer shows are the area; a mask attenuates it.
TEST_F(EffectTest, ApplyEffectCompositesThroughTheAreaMaskAndOpacity) {
    struct AreaCase {
        Area area;
        float opacity;
        const char* name;
    };
    const AreaCase AREAS[] = {
        {Area::Lens, 1.0f, "lens"},           {Area::SoftLens, 1.0f, "soft_lens"},
        {Area::MaskedLens, 1.0f, "masked"},   {Area::InvertedHalf, 0.5f, "inverted_half"},
        {Area::WholeAreaRoad, 0.8f, "whole"}, {Area::Nothing, 0.3f, "no_region"},
    };
    for (const StoreCase& c : PICTURE_CASES) {
        for (const AreaCase& a : AREAS) {
            SCOPED_TRACE(std::string(a.name) + " tile " + std::to_string(c.tile_w) + "x" + std::to_string(c.tile_h));
            makePicture(c, 3);
            // A 64 x 64 region from (20, 16), shown.
            REGION* r = region(16, 20, 84, 80);
            if (a.area == Area::SoftLens) r->setSoftEdge(12);
            ASSERT_NO_FAILURE();
            if (a.area != Area::Nothing) picture_->viewRegionLayer()->addRegion(r, TRUE);
            std::vector<u8> alpha = a.area == Area::Nothing ? std::vector<u8>(W * H, 255) : regionAlphas(r);
            ASSERT_NO_FAILURE();
            const auto partial = [](const std::vector<u8>& v) {
                return std::count_if(v.begin(), v.end(), [](u8 b) { return b != 0 && b != 255; });
            };
            if (a.area == Area::SoftLens) {
                EXPECT_GT(partial(alpha), 500) << "a soft edge has partial alphas";
            }
            // A feathered mask: 255 in the middle falling to 0 over 24
            // pixels, placed at (10, 8).
            std::unique_ptr<MASK> mask;
            OwnedGreyStore mask_store;
            std::vector<u8> mask_values;
            if (a.area == Area::MaskedLens) {
                mask_store = makeGreyStore(session_, 80, 70, [](std::int32_t x, std::int32_t y) {
                    const std::int32_t d = std::min(std::min(x, 79 - x), std::min(y, 69 - y));
                    return static_cast<u8>(std::min(255, d * 255 / 24));
                });
                mask.reset(MASK::create("test"));
                mask->create(mask_store.get(), BBOX(0, 0, 79, 69), LONG_POINT(10, 8), nullptr);
                ASSERT_NO_FAILURE();
                mask_values = attenuatorValues(mask.get());
                ASSERT_NO_FAILURE();
                EXPECT_GT(partial(mask_values), 1000) << "the mask is feathered";
            }
            const bool inverted = a.area == Area::InvertedHalf;
            INVERT_EFFECT e(a.area == Area::WholeAreaRoad);
            FILL_INTERP fill;
            picture_->applyEffect(&fill, nullptr, inverted ? TRUE : FALSE, 0, &e, a.opacity, 0, 0, mask.get());
            ASSERT_NO_FAILURE();
            const std::vector<u8> want = reference(alpha, mask ? &mask_values : nullptr, a.opacity, inverted);
            EXPECT_TRUE(imagesMatch(view(pixels()), view(want), 3, a.name));
            EXPECT_EQ(e.performed, a.area == Area::WholeAreaRoad ? 1 : 0);
            EXPECT_GE(e.released, 1);
            EXPECT_EQ(store_->pagesOut(), 0);
            // Exact where the coverage is whole: a plain region leaves the
            // outside and takes the effect inside.
            if (a.area == Area::Lens) {
                const std::vector<u8> now = pixels();
                EXPECT_EQ(now[1], before_[1]) << "outside the region";
                const std::size_t inside = (static_cast<std::size_t>(40) * W + 50) * bpp_;
                EXPECT_EQ(now[inside + 1], 255 - before_[inside + 1]) << "inside the region";
            }
            picture_->viewRegionLayer()->removeAllRegions(FALSE);
        }
    }
}

// With a shape the interpreter's footprint is the area: without a region
// shown the tile walk composites the effect's opaque pixels over the
// shape's box.
TEST_F(EffectTest, ApplyEffectWithAShapePaintsTheShapesInterior) {
    for (const StoreCase& c : PICTURE_CASES) {
        SCOPED_TRACE("tile " + std::to_string(c.tile_w));
        makePicture(c, 5);
        std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(30, 20), LONG_POINT(90, 50)));
        FILL_INTERP fill;
        INVERT_EFFECT e(false);
        picture_->applyEffect(&fill, shape.get(), FALSE, 0, &e, 1.0f, 0, 0, nullptr);
        ASSERT_NO_FAILURE();
        // The interpreter's own pixels of the shape (255 inside).
        std::vector<u8> alpha(static_cast<std::size_t>(W) * H, 0);
        PIX_VEC_LIST list(4096, GRAY8);
        fill.setShape(shape.get());
        fill.initForInterpreting(1);
        fill.setROI(BBOX(0, 0, W - 1, H - 1));
        for (Boolean done = FALSE; !done;) {
            list.clear();
            fill.interpretGeom(&list, &done, FALSE);
            ASSERT_NO_FAILURE();
            PIX_VEC* v = nullptr;
            Boolean found = FALSE;
            for (list.viewFirst(&v, &found); found; list.viewNext(&v, &found))
                for (std::int32_t i = 0; i < v->viewCount(); ++i)
                    alpha[static_cast<std::size_t>(v->viewY()) * W + v->viewX() + i] = *v->pixelAt(i);
        }
        list.clear();
        fill.endInterpreting();
        EXPECT_EQ(alpha[static_cast<std::size_t>(30) * W + 50], 255) << "the interior is covered";
        EXPECT_TRUE(imagesMatch(view(pixels()), view(reference(alpha, nullptr, 1.0f, false)), 0, "shape"));
    }
}

// During a replay the region layer shows the replayed lens's region (the
// replay puts it there); the picture forgets the graphic after the replay,
// also after a failure.
TEST_F(EffectTest, AReplayPaintsOnlyInsideTheReplayedLens) {
    for (const StoreCase& c : PICTURE_CASES) {
        for (Boolean fail : {FALSE, TRUE}) {
            SCOPED_TRACE(std::to_string(c.tile_w) + (fail ? " failing" : ""));
            makePicture(c, 9);
            REGION* r = region(10, 30, 94, 74);
            LENS* l = lens(r);
            picture_->viewRegionLayer()->addRegion(r, TRUE);
            INVERT_EFFECT e(false);
            EffectOp op(&e, fail);
            BRED_OP* added = nullptr;
            l->addOp(&op, nullptr, &added, nullptr);
            ASSERT_NO_FAILURE();
            EffectOp::seen_replay_graphic = nullptr;
            l->replayOn(picture_.get());
            EXPECT_EQ(statusFailed(), fail != FALSE);
            clearError();
            EXPECT_EQ(EffectOp::seen_replay_graphic, l);
            EXPECT_EQ(picture_->viewReplayGraphic(), nullptr) << "put back after the replay";
            EXPECT_TRUE(imagesMatch(view(pixels()), view(reference(regionAlphas(r), nullptr, 1.0f, false)), 3,
                                    "replay"));
            picture_->viewRegionLayer()->removeAllRegions(FALSE);
        }
    }
}

// A memory store whose soft commit keeps the present bytes as the previous
// version.
class VERSIONED_STORE : public MEMORY_PIX_STORE {
public:
    void softCommit() override {
        keepPreviousVersion();
        ++commits;
    }
    int commits = 0;
};

// The active store is soft-committed; the tile walk reads the previous
// version, so pixels written after the commit are replaced by the composite
// of the committed ones. Without a store nothing is applied.
TEST_F(EffectTest, TheSoftCommittedVersionIsTheSource) {
    for (const StoreCase& c : PICTURE_CASES) {
        SCOPED_TRACE("tile " + std::to_string(c.tile_w));
        PICTURE picture(W, H);
        VERSIONED_STORE store;
        store._create(W, H, c.type, c.tile_w, c.tile_h, 72.0f, nullptr, 1, FALSE, 255);
        const BBOX all(0, 0, W - 1, H - 1);
        std::vector<u8> committed = randomBytes(static_cast<std::size_t>(W) * H * 4, 21);
        for (std::size_t i = 0; i < committed.size(); i += 4) committed[i] = 255;
        store.putPixelBuffer(c.type, all, reinterpret_cast<char*>(committed.data()), FALSE);
        picture.setDisplayStore(&store);
        picture.softCommitActiveStore();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picture.active_store_commits, 1);
        EXPECT_EQ(store.commits, 1);
        std::vector<u8> later(committed.size(), 7);
        store.putPixelBuffer(c.type, all, reinterpret_cast<char*>(later.data()), FALSE);
        INVERT_EFFECT e(false);
        FILL_INTERP fill;
        picture.applyEffect(&fill, nullptr, FALSE, 0, &e, 1.0f, 0, 0, nullptr);
        ASSERT_NO_FAILURE();
        std::vector<u8> now(committed.size());
        store.copyToPixelBuffer(c.type, all, reinterpret_cast<char*>(now.data()), TRUE);
        INVERT_EFFECT::invert(committed.data(), W * H);
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(now.data(), W, H, 4), GOLDEN_VIEW::of(committed.data(), W, H, 4), 0,
                                "committed"));
        picture.setDisplayStore(nullptr);
    }
    PICTURE bare(10, 10);
    bare.softCommitActiveStore();
    EXPECT_NO_FAILURE();
    INVERT_EFFECT e(true);
    FILL_INTERP fill;
    bare.applyEffect(&fill, nullptr, FALSE, 0, &e, 1.0f, 0, 0, nullptr);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(e.performed + e.released, 0);
}

}  // namespace
