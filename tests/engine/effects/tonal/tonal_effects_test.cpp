// The negative effect run over stores of several types and tile sizes (on
// both of its roads) against a reference typed here, and its worked pixels.
// (The generator and Add Noise have tests of their own.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/effects/tonal/add_noise.h"
#include "engine/effects/tonal/tonal_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "support/golden_image.h"
#include "support/memory_pix_store.h"
#include "support/random_bytes.h"
#include "support/object_round_trip.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

struct StoreCase {
    Otype type;
    std::uint32_t tile_w, tile_h;
};
const StoreCase STORE_CASES[] = {{RGBA8, 64, 48}, {RGBA8, 16, 24}, {GRAY8, 64, 48}, {GRAY8, 24, 16}, {GRAYA8, 32, 32}};
constexpr std::int32_t PIC_W = 64, PIC_H = 48;

class TonalEffectsTest : public SessionScratchTest {
protected:
    // A PIC_W x PIC_H store of the case holding the bytes.
    std::unique_ptr<MEMORY_PIX_STORE> store(const StoreCase& c, std::vector<u8>& bytes) {
        auto s = std::make_unique<MEMORY_PIX_STORE>();
        s->_create(PIC_W, PIC_H, c.type, c.tile_w, c.tile_h, 72.0f, nullptr, 1, FALSE, 255);
        EXPECT_FALSE(statusFailed());
        s->putPixelBuffer(c.type, BBOX(0, 0, PIC_W - 1, PIC_H - 1), reinterpret_cast<char*>(bytes.data()), FALSE);
        return s;
    }
    static std::vector<u8> pixels(PIX_STORE* s, Otype type) {
        std::vector<u8> out(static_cast<std::size_t>(PIC_W) * PIC_H * pixBytesPerPixel[type]);
        s->copyToPixelBuffer(type, BBOX(0, 0, PIC_W - 1, PIC_H - 1), reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    // Pixels with an alpha byte: some opaque, some clear, the rest between,
    // colours premultiplied (at most the alpha).
    static std::vector<u8> premultiplied(std::int32_t b, unsigned seed) {
        std::vector<u8> out = randomBytes(static_cast<std::size_t>(PIC_W) * PIC_H * b, seed);
        if (b == 1) return out;
        for (std::size_t p = 0; p < out.size(); p += b) {
            const int pick = out[p] % 4;
            out[p] = pick == 0 ? 255 : pick == 1 ? 0 : out[p];
            for (std::int32_t k = 1; k < b; ++k) out[p + k] = static_cast<u8>(out[p] ? out[p + k] % (out[p] + 1) : 0);
        }
        return out;
    }
};

// Over a store (the whole-area road) and through a picture's tiles (the
// vector road): a one-byte grey pixel passes unchanged, every other colour
// byte c of a pixel with alpha a becomes a - c.
TEST_F(TonalEffectsTest, NegativeOverStoresMatchesTheTypedReference) {
    for (const StoreCase& c : STORE_CASES) {
        for (bool vectors : {false, true}) {
            // A picture's tiles are of its own type (RGBA8 here).
            if (vectors && c.type != RGBA8) continue;
            SCOPED_TRACE(std::to_string(c.type) + " tile " + std::to_string(c.tile_w) + "x" +
                         std::to_string(c.tile_h) + (vectors ? " vectors" : " whole area"));
            const std::int32_t b = pixBytesPerPixel[c.type];
            std::vector<u8> bytes = premultiplied(b, 4);
            auto s = store(c, bytes);
            // The vector road: a picture with nothing selected applies the
            // effect tile by tile over all of it.
            const BBOX box = vectors ? BBOX(0, 0, PIC_W - 1, PIC_H - 1) : BBOX(3, 5, 60, 40);
            NEGATIVE_EFFECT negative;
            if (vectors) {
                // Through a shape covering the picture, inside a region
                // covering it too: the tile walk at full coverage.
                PICTURE picture(PIC_W, PIC_H);
                picture.setDisplayStore(s.get());
                std::unique_ptr<RECTANGLE> all(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(PIC_W, PIC_H)));
                std::unique_ptr<RECTANGLE> region_shape(RECTANGLE::create(LONG_POINT(-1, -1), LONG_POINT(PIC_W + 1, PIC_H + 1)));
                std::unique_ptr<REGION> region(REGION::create(region_shape.get(), "test"));
                picture.viewRegionLayer()->addRegion(region.get(), TRUE);
                FILL_INTERP fill;
                picture.applyEffect(&fill, all.get(), FALSE, 0, &negative, 1.0f, 0, 0, nullptr);
                picture.viewRegionLayer()->removeAllRegions(FALSE);
                picture.setDisplayStore(nullptr);
            } else {
                s->effect(box, &negative, 255);
            }
            ASSERT_NO_FAILURE();
            std::vector<u8> want = bytes;
            for (std::int32_t y = box.top; y <= box.bottom; ++y)
                for (std::int32_t x = box.left; x <= box.right; ++x) {
                    u8* p = &want[(static_cast<std::size_t>(y) * PIC_W + x) * b];
                    for (std::int32_t k = 1; k < b; ++k) p[k] = static_cast<u8>(p[0] - p[k]);
                }
            EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(pixels(s.get(), c.type).data(), PIC_W, PIC_H, b, 0, b > 1),
                                    GOLDEN_VIEW::of(want.data(), PIC_W, PIC_H, b, 0, b > 1), 0, "negative"));
            EXPECT_EQ(s->pagesOut(), 0);
        }
    }
    NEGATIVE_EFFECT a, other;
    EXPECT_TRUE(a.isEquivalent(&other));
    other.setInteger(3);
    EXPECT_FALSE(a.isEquivalent(&other));
    other.copyParametersTo(&a);
    EXPECT_TRUE(a.isEquivalent(&other));
    EFFECT* copy = nullptr;
    a.duplicate(&copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isEquivalent(&a));
    EXPECT_EQ(copy->viewClassId(), 109);
    delete copy;
    ADD_NOISE_EFFECT noise;
    EXPECT_FALSE(a.isEquivalent(&noise));
    EXPECT_FALSE(a.isEquivalent(nullptr));
    a.copyParametersTo(&noise);  // another class: left alone
    EXPECT_EQ(noise.viewAmount(), 3);
    EXPECT_TRUE(a.performsWholeArea(RGBA8));
}

// The worked pixels, alpha first; applying the negative twice gives every
// pixel back.
TEST_F(TonalEffectsTest, NegativeWorkedPixels) {
    struct CASE {
        const char* what;
        Otype type;
        std::vector<u8> in, out;
    };
    const CASE CASES[] = {
        {"opaque", RGBA8, {255, 10, 200, 0}, {255, 245, 55, 255}},
        {"half transparent", RGBA8, {128, 128, 0, 64}, {128, 0, 128, 64}},
        {"clear", RGBA8, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"grey without alpha", GRAY8, {77}, {77}},
        {"grey with alpha", GRAYA8, {200, 50}, {200, 150}},
        {"CMYK with alpha", CMYKA8, {250, 0, 100, 250, 7}, {250, 250, 150, 0, 243}},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(static_cast<std::size_t>(pixBytesPerPixel[c.type]), c.in.size());
        NEGATIVE_EFFECT negative;
        negative.initEffect(nullptr, c.type);
        std::vector<u8> px = c.in;
        negative.applyToPixels(px.data(), 1);
        EXPECT_EQ(px, c.out);
        negative.applyToPixels(px.data(), 1);
        EXPECT_EQ(px, c.in) << "twice restores";
    }
}

}  // namespace
