// The op-layer stack of a picture on its own file: adding and removing
// layers, making a layer current, and the composition of a layer over the
// layers below it on the work store's layer levels, compared byte for byte
// with a plain reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/spot_color_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "support/failing_allocation.h"
#include "support/picture_pixels.h"
#include "support/replay_ops.h"
#include "picture_on_file_test.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

// A canvas layer that only counts the boxes the picture asks it to update.
class COUNTING_CANVAS_LAYER : public CANVAS_LAYER {
public:
    // The edits test relies on this constructor alone to attach the counter to a picture: it makes
    // no other call before it expects the picture's composing to raise the count.
    explicit COUNTING_CANVAS_LAYER(REND_LAYER* layer) : CANVAS_LAYER(nullptr, layer) {}
    // Both overrides raise the same counter, so a test can tell that a display update was asked
    // for, but not which way or for which box.
    void updateDisplay(const BBOX&, Boolean) override { ++updates; }
    void updatePixels(TILE*, PIX_VEC_LIST*) override { ++updates; }
    int updates = 0;
};

// Premultiplied pixels (every colour byte at most the alpha), some clear
// and some opaque.
Pixels premultipliedPixels(std::size_t count, unsigned seed) {
    // Four bytes a pixel: byte 0 is the alpha and bytes 1 to 3 are the colour, the layout that the
    // references below assume too.
    Pixels bytes = randomBytes(count * 4, seed);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = &bytes[i * 4];
        if (i % 7 == 0) p[0] = 0;
        // This comes after the clear case and wins where both apply, as for pixels 0 and 77. The
        // alpha must be final before the next line scales the colours by it.
        if (i % 11 == 0) p[0] = 255;
        // The division truncates, so a colour byte can't exceed its alpha: colour 200 with alpha
        // 128 gives 25600 / 255 = 100. With alpha 0 the colours become 0 as well.
        for (int b = 1; b < 4; ++b) p[b] = static_cast<std::uint8_t>(p[b] * p[0] / 255);
    }
    return bytes;
}

// Divides by 255 without a division, rounding down, for the range used here (0 to 255 * 255 =
// 65025). 254 gives 255 >> 8 = 0, 255 gives 256 >> 8 = 1, and 65025 gives 65280 >> 8 = 255. The
// references are compared with no tolerance, so another rounding here would fail the tests.
std::uint32_t div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// The layer's premultiplied pixels over the ones below.
Pixels over(const Pixels& top, Pixels below) {
    // The alpha byte goes through the same formula as the colours. The top is already
    // premultiplied, so its bytes are added unscaled: with alpha 128, a top byte of 100 over 200
    // gives 100 + div255(200 * 127) = 100 + 99 = 199. The sum can't pass 255, since the top byte
    // is at most a and the scaled one at most 255 - a. The parameter below is a copy, so the
    // caller's pixels stay as they were.
    for (std::size_t i = 0; i < below.size(); i += 4) {
        const std::uint32_t a = top[i];
        if (a == 0) continue;
        for (int b = 0; b < 4; ++b) below[i + b] = static_cast<std::uint8_t>(top[i + b] + div255(below[i + b] * (255 - a)));
    }
    return below;
}

// The colour painted through the coverage's first bytes, the alpha kept.
Pixels spotOver(const Pixels& coverage, Pixels below, const std::uint8_t colour[3]) {
    // Only byte 0 of each coverage pixel counts, as the weight between the spot colour and what
    // lies below. With f = 51, a colour byte of 255 over 100 gives (13005 + 20400) / 255 = 131.
    // The inner loop starts at 1 to leave the alpha alone, hence colour[b - 1] for a colour that
    // has no alpha entry.
    for (std::size_t i = 0; i < below.size(); i += 4) {
        const std::uint32_t f = coverage[i];
        if (f == 0) continue;
        for (int b = 1; b < 4; ++b) below[i + b] = static_cast<std::uint8_t>(div255(colour[b - 1] * f + below[i + b] * (255 - f)));
    }
    return below;
}

}  // namespace

// Each test starts from a picture with one op layer, the base. The tests put known bytes straight
// into the stores of added layers, have the picture compose them, and compare its current store
// with over() or spotOver() applied to base_.
class PictureOpLayersTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        path_ = std::make_unique<VL_PATH>((folder_ / "layers.vtl").c_str());
        picture_ = std::make_unique<PICTURE>(path_.get(), 0.0);
        createFromRandom(*picture_, TRUE, 5);
        ASSERT_NO_FAILURE();
        // Read before a layer is added, so base_ is the bottom of each reference and also what
        // must come back once the layers above are gone.
        base_ = pixels(*picture_);
        picture_->viewCurrentOpLayer(&base_layer_);
        ASSERT_NE(base_layer_, nullptr);
    }
    void TearDown() override {
        // The counting layer was built on the picture's render layer, so it goes while the picture
        // still exists. It is null in the tests that don't count, and the reset then does nothing.
        canvas_.reset();
        if (picture_) {
            picture_->close(FALSE);
            // Drops whatever error the close may have left, so that it isn't carried into the rest
            // of the teardown.
            clearError();
        }
        picture_.reset();
        PictureOnFileTest::TearDown();
    }

    // Passes no bounding box. It has to return a value, so it can only use EXPECT; callers check
    // the result for null before they use it. The pointer is borrowed: the tests take a layer out
    // with removeOpLayer and don't delete it.
    OP_LAYER* addLayer(const SPOT_COLOR* spot = nullptr) {
        OP_LAYER* layer = nullptr;
        picture_->addOpLayer(&layer, RGBA8, spot, nullptr);
        EXPECT_NO_FAILURE();
        return layer;
    }
    // Within this class the name hides the storeOf(W, H, ...) that the base fixture uses to build
    // a store from bytes, so a test here that needs such a store must make it another way, as the
    // tile-size test does.
    PIX_STORE* storeOf(OP_LAYER* layer) {
        PIX_STORE* store = nullptr;
        Boolean is_new = FALSE;
        layer->viewCurrPixStore(&store, 1, &is_new);
        EXPECT_NO_FAILURE();
        return store;
    }
    // The layer's own pixels set, the layer composed again over them.
    void composeWith(OP_LAYER* layer, const Pixels& own) {
        // The bytes go into the store behind the layer's back, so the box and the unrendered state
        // have to be set by hand before the replay. The layer is not marked as changed in content,
        // because that would make the replay render its graphics over these bytes. A failing
        // ASSERT leaves only this helper, and the calling test goes on.
        storeOf(layer)->putPixelBuffer(RGBA8, whole(), const_cast<char*>(reinterpret_cast<const char*>(own.data())),
                                       FALSE);
        ASSERT_NO_FAILURE();
        layer->setRenderBBox(whole());
        layer->markUnrendered();
        picture_->replayOpLayer(layer);
        ASSERT_NO_FAILURE();
    }
    std::int32_t layerCount() {
        std::int32_t n = 0;
        OP_LAYER* layer = nullptr;
        // The loop ends when an index past the top yields a null layer. With the base alone, index
        // 0 gives the base, index 1 gives null, and n is 1.
        for (picture_->viewOpLayerAt(0, &layer); layer; picture_->viewOpLayerAt(++n, &layer)) {
        }
        return n;
    }

    std::unique_ptr<VL_PATH> path_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<COUNTING_CANVAS_LAYER> canvas_;
    OP_LAYER* base_layer_ = nullptr;
    Pixels base_;
};

TEST_F(PictureOpLayersTest, AddingALayerMakesItCurrentWithALevelOfItsOwn) {
    OP_LAYER* layer = addLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(picture_->viewCurrentOpLayer(), layer);
    // A null argument asks for the index of the current layer; the base is 0, so the first layer
    // added is 1.
    EXPECT_EQ(picture_->viewOpLayerIndex(nullptr), 1);
    EXPECT_EQ(layer->viewBounderBBox(), whole()) << "the picture's box bounds a layer given none";
    EXPECT_GE(picture_->viewCurrentStore()->viewLayerLevelCount(), 2);
    EXPECT_EQ(picture_->viewCurrentStore()->viewCurrLayerLevel(), 0) << "the level below the current layer";
    PIX_STORE* edits = nullptr;
    picture_->viewCurrentLayerStore(&edits);
    // Checks that two routes, through the picture and through the layer, lead to the same store.
    EXPECT_EQ(edits, storeOf(layer)) << "edits of a higher layer go to its own store";
}

TEST_F(PictureOpLayersTest, RemovingLayerOneMakesTheBaseCurrentAndDropsItsLevel) {
    OP_LAYER* layer = addLayer();
    ASSERT_NE(layer, nullptr);
    picture_->removeOpLayer(layer);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->viewCurrentOpLayer(), base_layer_);
    EXPECT_EQ(picture_->viewOpLayerIndex(nullptr), 0);
    EXPECT_EQ(layerCount(), 1);
    EXPECT_EQ(picture_->viewCurrentStore()->viewLayerLevelCount(), 1);
    // The level count alone would not show whether the work store still held something of the
    // removed layer, so the pixels are compared too.
    EXPECT_TRUE(same(pixels(*picture_), base_, "after_remove"));
}

TEST_F(PictureOpLayersTest, RemovingTheBaseLayerKeepsItEmptyAndReplaysThePictureWithoutIt) {
    LENS* lens = nullptr;
    const BBOX box(10, 12, 40, 30);
    picture_->addLens(
        REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom)), "t"),
        &lens);
    ASSERT_NO_FAILURE();
    InvertTestOp invert;
    BRED_OP* added = nullptr;
    lens->addOp(&invert, nullptr, &added, picture_.get());
    ASSERT_NO_FAILURE();
    base_layer_->replayOn(picture_.get());
    ASSERT_NO_FAILURE();
    // Makes sure the lens has really changed the picture; without that, the comparison with base_
    // at the end would pass even if the removal did nothing.
    ASSERT_NE(pixels(*picture_), base_) << "the lens inverts its box";

    picture_->removeOpLayer(base_layer_);
    ASSERT_NO_FAILURE();
    OP_LAYER* kept = nullptr;
    picture_->viewOpLayerAt(0, &kept);
    // Layer 0 is emptied, not replaced: the same object stays in the stack, so base_layer_ remains
    // valid after the removal.
    EXPECT_EQ(kept, base_layer_);
    EXPECT_EQ(layerCount(), 1);
    EXPECT_EQ(base_layer_->viewGraphicList()->viewCount(), 0);
    EXPECT_TRUE(same(pixels(*picture_), base_, "base_removed"));
}

TEST_F(PictureOpLayersTest, TwoLayersComposeAsLayerOneOverLayerZero) {
    OP_LAYER* layer = addLayer();
    ASSERT_NE(layer, nullptr);
    const Pixels own = premultipliedPixels(std::size_t{W} * H, 9);
    composeWith(layer, own);
    // The base is opaque, so the composed alpha should be 255 everywhere, however the layer's own
    // alpha varies.
    EXPECT_TRUE(same(pixels(*picture_), over(own, base_), "one_over_zero"));
}

// A layer unrendered because what lies below it changed composes its store
// as it is; one whose graphics changed (a graphic taken out, an animation
// step) renders them into its store again over the whole store, wherever
// they showed before: here none is left, so the store is clear and the base
// shows.
TEST_F(PictureOpLayersTest, ALayerWhoseGraphicsChangedRendersItsWholeStoreAgain) {
    OP_LAYER* layer = addLayer();
    ASSERT_NE(layer, nullptr);
    const Pixels own = premultipliedPixels(std::size_t{W} * H, 12);
    composeWith(layer, own);
    // Shows that the store really holds old pixels before the content is marked as changed, so the
    // clear store expected below must come from the replay.
    ASSERT_TRUE(same(pixels(*picture_), over(own, base_), "stale_store"));
    // A box of only 17 x 9 pixels, set on purpose: the replay must still clear the whole 70 x 50
    // store, not just this part.
    layer->setRenderBBox(BBOX(4, 6, 20, 14));
    layer->markContentChanged();
    picture_->replayOpLayer(layer);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(layer->hasContentChanged());
    EXPECT_EQ(pixelsOf(storeOf(layer), RGBA8, whole()), Pixels(own.size(), 0)) << "the store holds no graphic";
    EXPECT_TRUE(same(pixels(*picture_), base_, "content_changed"));
}

TEST_F(PictureOpLayersTest, AHiddenLayerIsNotComposed) {
    OP_LAYER* layer = addLayer();
    ASSERT_NE(layer, nullptr);
    const Pixels before = pixels(*picture_);
    // Hidden before composeWith, so the layer's store does get new pixels and a replay is
    // requested, but the picture must not change.
    layer->setShown(FALSE);
    composeWith(layer, premultipliedPixels(std::size_t{W} * H, 10));
    EXPECT_TRUE(same(pixels(*picture_), before, "hidden")) << "neither the layer nor the level below is copied";
}

TEST_F(PictureOpLayersTest, ASpotColourLayerComposesWithItsColour) {
    auto* spot = new SPOT_COLOR(nullptr, ImplConstr::detached(SPOT_COLOR::CLASS_ID, SPOT_COLOR::BODY_SIZE,
                                                              SPOT_COLOR::LINK_SIZE));
    spot->setName("Varnish");
    OP_LAYER* layer = addLayer(spot);
    // The caller's spot is deleted before the layer is composed, so the layer must manage without
    // this object from here on.
    delete spot;
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->isSpotColorLayer());
    const Pixels coverage = premultipliedPixels(std::size_t{W} * H, 11);
    composeWith(layer, coverage);
    // The test gives the spot a name but no colour, so the red expected here is not set by any
    // line of the test.
    const std::uint8_t red[3] = {255, 0, 0};
    EXPECT_TRUE(same(pixels(*picture_), spotOver(coverage, base_, red), "spot"));
}

TEST_F(PictureOpLayersTest, TheCurrentUpToDateLayerMadeCurrentAgainDoesNothing) {
    OP_LAYER* one = addLayer();
    OP_LAYER* two = addLayer();
    ASSERT_NE(two, nullptr);
    picture_->setCurrentOpLayer(one, TRUE);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(picture_->viewOpLayerIndex(nullptr), 1);
    // These three checks establish what "up to date" means for layer one: it is current at index
    // 1, the valid levels reach beyond 1, and it is rendered. If one of them did not hold,
    // setCurrentOpLayer would have real work to do.
    ASSERT_LT(1, picture_->viewValidLevelCount());
    ASSERT_TRUE(one->isRendered());
    // Attached only after the switch to layer one, so that the counter sees nothing but the
    // repeated calls, which must leave it at 0 with and without redisplay.
    canvas_ = std::make_unique<COUNTING_CANVAS_LAYER>(picture_.get());
    const std::int32_t count = picture_->viewValidLevelCount();
    const std::int32_t level = picture_->viewCurrentStore()->viewCurrLayerLevel();
    for (const Boolean redisplay : {FALSE, TRUE}) {
        picture_->setCurrentOpLayer(one, redisplay);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(canvas_->updates, 0);
        EXPECT_EQ(picture_->viewValidLevelCount(), count);
        EXPECT_EQ(picture_->viewCurrentStore()->viewCurrLayerLevel(), level);
    }
}

// The composition of two or three layers does not depend on how the stores
// are cut in tiles: every tile size, and one tile over the whole picture,
// gives the pixels of the plain reference.
TEST_F(PictureOpLayersTest, CompositionIsTheSameForEveryTileSize) {
    // Larger than the fixture's picture so that the small tiles give several rows and columns with
    // partial ones at the edges: 64 makes 5 x 4 tiles, while 300 covers everything with one.
    constexpr std::int32_t w = 300, h = 200;
    const BBOX all(0, 0, w - 1, h - 1);
    const Pixels base = opaquePixels(std::size_t{w} * h, 21);
    const std::vector<Pixels> own = {premultipliedPixels(std::size_t{w} * h, 22),
                                     premultipliedPixels(std::size_t{w} * h, 23)};
    for (const std::uint32_t tile : {64u, 96u, 128u, 256u, 300u}) {
        // The count includes the base, so 2 adds one layer and 3 adds two.
        for (const std::size_t layers : {std::size_t{2}, std::size_t{3}}) {
            SCOPED_TRACE("tile " + std::to_string(tile) + ", layers " + std::to_string(layers));
            const std::string name = "tiles_" + std::to_string(tile) + "_" + std::to_string(layers) + ".vtl";
            VL_PATH path((folder_ / name).c_str());
            PICTURE picture(&path, 0.0);
            StorePtr source(FAST_RASTER::make("test"));
            source->createBlank(w, h, RGBA8, tile, tile, 0);
            source->putPixelBuffer(RGBA8, all, const_cast<char*>(reinterpret_cast<const char*>(base.data())), FALSE);
            picture._create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
            ASSERT_NO_FAILURE();
            std::uint32_t tw = 0, th = 0;
            picture.viewCurrentStore()->viewTileSize(&tw, &th);
            // The picture must take over the tile size of its source, or the loop would test the
            // same tiling again and again.
            EXPECT_EQ(tw, tile);
            std::vector<OP_LAYER*> added;
            for (std::size_t k = 1; k < layers; ++k) {
                OP_LAYER* layer = nullptr;
                picture.addOpLayer(&layer, RGBA8, nullptr, nullptr);
                ASSERT_NO_FAILURE();
                added.push_back(layer);
            }
            Pixels expected = base;
            for (std::size_t k = 0; k < added.size(); ++k) {
                PIX_STORE* store = nullptr;
                Boolean is_new = FALSE;
                added[k]->viewCurrPixStore(&store, 1, &is_new);
                store->putPixelBuffer(RGBA8, all, const_cast<char*>(reinterpret_cast<const char*>(own[k].data())),
                                      FALSE);
                added[k]->setRenderBBox(all);
                added[k]->markUnrendered();
                // Built from the bottom up: own[0] goes over the base, then own[1] over that
                // result.
                expected = over(own[k], expected);
            }
            // Only the top layer is replayed though each added layer was marked unrendered, so
            // this one call has to bring the layers below up to date as well.
            picture.replayOpLayer(added.back());
            ASSERT_NO_FAILURE();
            const Pixels got = pixelsOf(picture.viewCurrentStore(), RGBA8, all);
            EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), w, h, 4, 0, true),
                                    GOLDEN_VIEW::of(expected.data(), w, h, 4, 0, true), 0, "tiles"));
            picture.close(FALSE);
            ASSERT_NO_FAILURE();
        }
    }
}

// An edit of the current layer's own store reaches the work store composed
// over the level below, for an area and for one written tile; nothing is
// composed while the picture accumulates a replay.
TEST_F(PictureOpLayersTest, EditsOfTheCurrentLayerAreComposedForTheDisplay) {
    OP_LAYER* layer = addLayer();
    ASSERT_NE(layer, nullptr);
    const Pixels own = premultipliedPixels(std::size_t{W} * H, 31);
    composeWith(layer, own);
    const Pixels composed = pixels(*picture_);
    const BBOX box(8, 5, 40, 33);
    const Pixels edit = premultipliedPixels(std::size_t(box.viewWidth()) * box.viewHeight(), 32);
    PIX_STORE* store = nullptr;
    picture_->viewCurrentLayerStore(&store);
    ASSERT_EQ(store, storeOf(layer));
    store->putPixelBuffer(RGBA8, box, const_cast<char*>(reinterpret_cast<const char*>(edit.data())), FALSE);
    ASSERT_NO_FAILURE();
    // The expected picture: the edited layer over the base inside the box.
    Pixels layer_now = own;
    // Copies the edit row by row into the layer's full image. The edit is packed at the width of
    // the box (33 pixels) and the image at W, so its first row lands at byte (5 * 70 + 8) * 4 =
    // 1432.
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        std::memcpy(&layer_now[(std::size_t(y) * W + box.left) * 4],
                    &edit[std::size_t(y - box.top) * box.viewWidth() * 4], std::size_t(box.viewWidth()) * 4);
    Pixels expected = composed;
    const Pixels full = over(layer_now, base_);
    // Only the rows inside the box come from the new composition; outside it the picture must keep
    // the pixels it had.
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        std::memcpy(&expected[(std::size_t(y) * W + box.left) * 4], &full[(std::size_t(y) * W + box.left) * 4],
                    std::size_t(box.viewWidth()) * 4);

    canvas_ = std::make_unique<COUNTING_CANVAS_LAYER>(picture_.get());
    // The store already holds the edit here, so unchanged pixels and a count of 0 show that the
    // composing was held back, not that there was nothing to compose.
    picture_->setAccumulating(TRUE);
    // A copy, because the call takes a pointer to a box it may write to, and box is still needed
    // unchanged below.
    BBOX area = box;
    picture_->composeAreaForDisplay(&area);
    picture_->setAccumulating(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(canvas_->updates, 0);
    EXPECT_TRUE(same(pixels(*picture_), composed, "accumulating"));

    layer->markUnrendered();
    picture_->composeAreaForDisplay(&area);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(same(pixels(*picture_), expected, "area"));
    EXPECT_GT(canvas_->updates, 0);
    EXPECT_TRUE(layer->isRendered());

    // One tile of the layer's store: the same pixels inside the tile.
    composeWith(layer, own);
    ASSERT_TRUE(same(pixels(*picture_), composed, "again"));
    store->putPixelBuffer(RGBA8, box, const_cast<char*>(reinterpret_cast<const char*>(edit.data())), FALSE);
    // The earlier composing has already raised the counter, so it starts again from 0 for the tile
    // alone.
    canvas_->updates = 0;
    TILE* tile = nullptr;
    store->viewTile(0, 0, &tile);
    ASSERT_NO_FAILURE();
    picture_->composeTileForDisplay(tile, box);
    // The tile is held from viewTile until the composing is done and then given back, before the
    // checks.
    store->releaseTile(tile);
    ASSERT_NO_FAILURE();
    EXPECT_GT(canvas_->updates, 0);
    BBOX tile_box;
    store->viewTileBBox(0, 0, &tile_box);
    // Only tile (0, 0) was handed over, so only the part of the box inside it is compared; the
    // rest of the edit is not checked here. Comparing by row lets a failure name the row.
    const BBOX part = box.clippedTo(tile_box);
    const Pixels got = pixels(*picture_);
    for (std::int32_t y = part.top; y <= part.bottom; ++y)
        EXPECT_EQ(std::memcmp(&got[(std::size_t(y) * W + part.left) * 4], &full[(std::size_t(y) * W + part.left) * 4],
                              std::size_t(part.viewWidth()) * 4),
                  0)
            << "row " << y;
}

TEST_F(PictureOpLayersTest, ALayerThatCannotBeMadeIsReportedAtAddOpLayer) {
    // Starts as a non-null value that is never dereferenced, so that the null expected at the end
    // proves the call itself reset the pointer.
    OP_LAYER* layer = reinterpret_cast<OP_LAYER*>(this);
    failAllocationIn(1);
    picture_->addOpLayer(&layer, RGBA8, nullptr, nullptr);
    // Set back before the checks, so that memory they allocate themselves is not affected by the
    // forced failure.
    failAllocationIn(0);
    ASSERT_TRUE(statusFailed());
    EXPECT_EQ(statusCode(), STATUS_OUT_OF_MEMORY);
    // The location is compared as a whole string, runs of spaces included, so reformatting that
    // text in the picture's code breaks this test.
    EXPECT_STREQ(statusLocation(),
                 "PICTURE::addOpLayer( OP_LAYER **op_layer_ptr_ptr, Otype pix_type,                                "
                 "const SPOT_COLOR*  spot_color_ptr, const BBOX* bound_bbox_ptr ) ");
    clearError();
    EXPECT_EQ(layer, nullptr);
    // A failed add must leave the stack as it was: one layer, with the base still current.
    EXPECT_EQ(layerCount(), 1);
    EXPECT_EQ(picture_->viewCurrentOpLayer(), base_layer_);
}
