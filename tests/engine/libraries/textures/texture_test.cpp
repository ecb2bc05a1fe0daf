// The texture attenuator as the operations see it until the texture
// libraries land: kind 1, loadable from an object file with its body, copied
// with its body and pixels, letting every value through without a store and
// attenuating by its repeated texels with one, not following the
// operation's moves and resizes; and its relief (the emboss of a grey copy
// trimmed by the depth) against the relief typed again.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/effects/area/emboss.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/formats/compressed_raster.h"
#include "engine/libraries/textures/texture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/tiles/tile.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/relief_edges_reference.h"

namespace {

class TextureTest : public ObjectRoundTripTest {};

TEST_F(TextureTest, ItIsAKindOneAttenuatorStoredAndCopiedWithItsBody) {
    auto* texture = new TEXTURE;
    EXPECT_EQ(texture->viewKind(), ATTENUATOR::KIND_TEXTURE);
    for (std::uint32_t i = 0; i < TEXTURE::BODY_SIZE; ++i) texture->viewBody()[4 + i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> body = storedBody(texture);
    const std::vector<std::int32_t> ids = writeObjects("texture.q418", {texture});
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<TEXTURE*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewKind(), ATTENUATOR::KIND_TEXTURE);
    EXPECT_EQ(storedBody(loaded), body);

    ATTENUATOR* copy = nullptr;
    Boolean created = FALSE;
    loaded->duplicate(nullptr, &copy, &created);
    ASSERT_NO_FAILURE();
    std::unique_ptr<ATTENUATOR> owned(copy);
    ASSERT_NE(dynamic_cast<TEXTURE*>(copy), nullptr);
    EXPECT_NE(copy, loaded);
    EXPECT_TRUE(created);
    EXPECT_EQ(copy->viewKind(), ATTENUATOR::KIND_TEXTURE);
    EXPECT_EQ(storedBody(copy), body);
}

TEST_F(TextureTest, WithoutAStoreEveryValueGoesThroughAndMovesAreIgnored) {
    TEXTURE texture;
    texture.moveBy(3.5f, -2.0f);
    texture.resizeBy(2.0f, 0.5f, nullptr);
    ASSERT_NO_FAILURE();
    // The geometry it has no part in stays the base's.
    texture.rotate(0.5f, LONG_POINT(0, 0), nullptr);
    EXPECT_EQ(statusCode(), ATTENUATOR_INVALID_CALL);
    clearError();

    PIX_VEC_LIST list(64, GRAY8);
    PIX_ROW* row = nullptr;
    Boolean full = FALSE;
    list.addPixRow(2, 5, 9, &row, full);
    ASSERT_NE(row, nullptr);
    row->initAlpha(17);
    texture.loadPixelData(&list);
    ASSERT_NO_FAILURE();
    for (std::int32_t i = 0; i < 9; ++i) {
        std::int32_t alpha = -1;
        row->viewAlpha(i, &alpha);
        EXPECT_EQ(alpha, 17) << i;
    }
}

// A grey store of w x h texels the texture owns.
PIX_STORE* greyStore(std::int32_t w, std::int32_t h, const std::vector<std::uint8_t>& texels) {
    StorePtr store = storeOf(w, h, GRAY8, texels);
    store->commit();
    return store.release();
}

// v x (255 - t) / 255 from the origin on, the texels repeated.
std::int32_t attenuatedByHand(std::int32_t v, std::int32_t x, std::int32_t y, const std::vector<std::uint8_t>& t,
                              std::int32_t w, std::int32_t h, std::int32_t ox, std::int32_t oy) {
    if (x < ox || y < oy) return v;
    return v * (255 - t[static_cast<std::size_t>(((y - oy) % h) * w + (x - ox) % w)]) / 255;
}

// With a store, both load forms scale each value by its texel, the texels
// repeated right and down from the origin of the area; values left of or
// above the origin, and a tile's pixels outside the box, are left.
TEST_F(TextureTest, TheStoreAttenuatesFromTheOriginAndRepeats) {
    constexpr std::int32_t TW = 3, TH = 2, OX = 5, OY = 4;
    const std::vector<std::uint8_t> texels = {0, 255, 128, 10, 200, 64};
    TEXTURE texture;
    texture.setPixStore(greyStore(TW, TH, texels));
    ASSERT_NO_FAILURE();
    texture.setArea(BBOX(OY, OX, 30, 30));  // top, left, right, bottom
    texture.initForLoad(GRAY8);
    texture.beginLoad();
    ASSERT_NO_FAILURE();

    PIX_VEC_LIST list(256, GRAY8);
    std::vector<PIX_ROW*> rows;
    for (std::int32_t y = 2; y < 9; ++y) {
        PIX_ROW* row = nullptr;
        Boolean full = FALSE;
        list.addPixRow(1, y, 14, &row, full);
        ASSERT_NE(row, nullptr);
        row->initAlpha(200);
        rows.push_back(row);
    }
    texture.loadPixelData(&list);
    ASSERT_NO_FAILURE();
    for (std::int32_t y = 2; y < 9; ++y) {
        for (std::int32_t i = 0; i < 14; ++i) {
            std::int32_t alpha = -1;
            rows[static_cast<std::size_t>(y - 2)]->viewAlpha(i, &alpha);
            EXPECT_EQ(alpha, attenuatedByHand(200, 1 + i, y, texels, TW, TH, OX, OY)) << 1 + i << "," << y;
        }
    }

    // The tile form over a part of a tile at x 16, y 12.
    const BBOX tile_box(12, 16, 31, 23), part(13, 18, 29, 21);
    std::vector<std::uint8_t> bytes(16 * 12, 255);
    TILE tile(bytes.data(), tile_box, GRAY8, 1, 1, 1);
    texture.loadPixelData(&tile, part);
    ASSERT_NO_FAILURE();
    for (std::int32_t y = tile_box.top; y <= tile_box.bottom; ++y) {
        for (std::int32_t x = tile_box.left; x <= tile_box.right; ++x) {
            const bool inside = x >= part.left && x <= part.right && y >= part.top && y <= part.bottom;
            EXPECT_EQ(bytes[static_cast<std::size_t>((y - tile_box.top) * 16 + x - tile_box.left)],
                      inside ? attenuatedByHand(255, x, y, texels, TW, TH, OX, OY) : 255)
                << x << "," << y;
        }
    }
    texture.endLoad();
}

// A duplicate has pixels of its own, equal to the texture's.
TEST_F(TextureTest, ADuplicateHasACopyOfTheStore) {
    const std::vector<std::uint8_t> texels = randomBytes(9 * 7, 31);
    TEXTURE texture;
    texture.setPixStore(greyStore(9, 7, texels));
    ATTENUATOR* copy = nullptr;
    Boolean created = FALSE;
    texture.duplicate(nullptr, &copy, &created);
    ASSERT_NO_FAILURE();
    std::unique_ptr<ATTENUATOR> owned(copy);
    auto* twin = dynamic_cast<TEXTURE*>(copy);
    ASSERT_NE(twin, nullptr);
    ASSERT_NE(twin->viewPixStore(), nullptr);
    EXPECT_NE(twin->viewPixStore(), texture.viewPixStore());
    // Without a current picture (so no import running) the copy is packed.
    EXPECT_NE(dynamic_cast<COMPRESSED_RASTER*>(twin->viewPixStore()), nullptr);
    EXPECT_EQ(pixelsOf(twin->viewPixStore(), GRAY8, BBOX(0, 0, 8, 6)), texels);
}

// The relief: the grey texels as opaque ARGB pixels embossed (the emboss
// typed again, edges repeated) at full highlight, the box trimmed by the
// depth in each direction where twice the depth is less than its side, back
// in grey. The texture paints through the relief (a copy the caller owns)
// until its own store is pointed at again, which stays as it was.
TEST_F(TextureTest, TheReliefIsTheEmbossOfAGreyCopyTrimmedByTheDepth) {
    const struct {
        std::int32_t w, h, depth, angle, intensity;
        std::int32_t kept_w, kept_h;
    } rows[] = {
        {13, 11, 3, 135, 300, 7, 5},  // both sides trimmed
        {6, 11, 3, 135, 300, 6, 5},   // 6 is not more than twice 3: the width stays
        {5, 6, 3, 90, 300, 5, 6},     // nor is 5, nor 6 in height
        {7, 5, 3, 45, 200, 1, 5},     // a 7-wide store trimmed to 1, the height kept
        {20, 9, 1, -90, 800, 18, 7},
    };
    unsigned seed = 70;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.w << " x " << row.h << " depth " << row.depth);
        const std::vector<std::uint8_t> texels = randomBytes(static_cast<std::size_t>(row.w) * row.h, ++seed);
        TEXTURE texture;
        PIX_STORE* own = greyStore(row.w, row.h, texels);
        texture.setPixStore(own);
        EMBOSS_EFFECT emboss;
        emboss.setParameters(row.angle, row.depth, row.intensity, 1);
        PIX_STORE* relief = nullptr;
        texture.applyEffect(&emboss, TRUE, &relief, row.depth, 1.0f);
        ASSERT_NO_FAILURE();
        ASSERT_NE(relief, nullptr);
        EXPECT_NE(relief, own);
        EXPECT_EQ(texture.viewPixStore(), relief);
        EXPECT_EQ(texture.viewTexelWidth(), row.kept_w);
        EXPECT_EQ(texture.viewTexelHeight(), row.kept_h);

        // Typed again.
        area_reference::Picture argb{row.w, row.h, 4, {}};
        for (const std::uint8_t g : texels) argb.px.insert(argb.px.end(), {255, g, g, g});
        const std::uint8_t base[8] = {0, 127, 127, 127};
        const relief_reference::EmBytes embossed =
            relief_reference::emReference(argb, {row.angle, row.depth, row.intensity, 1}, base, false);
        const std::int32_t left = (row.w - row.kept_w) / 2, top = (row.h - row.kept_h) / 2;
        std::vector<std::uint8_t> want;
        for (std::int32_t y = top; y < top + row.kept_h; ++y)
            for (std::int32_t x = left; x < left + row.kept_w; ++x)
                want.push_back(embossed[(static_cast<std::size_t>(y) * row.w + x) * 4 + 1]);
        EXPECT_EQ(pixelsOf(relief, GRAY8, BBOX(0, 0, row.kept_w - 1, row.kept_h - 1)), want);
        EXPECT_EQ(pixelsOf(texture.viewPixStore(), GRAY8, BBOX(0, 0, row.kept_w - 1, row.kept_h - 1)), want);

        texture.setPixStore(own);
        StorePtr gone(relief);
        EXPECT_EQ(pixelsOf(texture.viewPixStore(), GRAY8, BBOX(0, 0, row.w - 1, row.h - 1)), texels)
            << "the texture's own store is untouched";
        EXPECT_EQ(texture.viewTexelWidth(), row.w);
    }
}

// Without an effect or a store there is no relief.
TEST_F(TextureTest, WithoutAnEffectOrAStoreNoReliefIsMade) {
    EMBOSS_EFFECT emboss;
    TEXTURE bare;
    PIX_STORE* relief = nullptr;
    bare.applyEffect(&emboss, TRUE, &relief, 3, 1.0f);
    EXPECT_EQ(relief, nullptr);
    EXPECT_EQ(bare.viewPixStore(), nullptr);
    TEXTURE texture;
    PIX_STORE* own = greyStore(8, 8, randomBytes(64, 5));
    texture.setPixStore(own);
    texture.applyEffect(nullptr, TRUE, &relief, 3, 1.0f);
    EXPECT_EQ(relief, nullptr);
    EXPECT_EQ(texture.viewPixStore(), own);
    EXPECT_NO_FAILURE();
}

}  // namespace
