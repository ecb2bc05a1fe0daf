// The tonal effects: the seeded generator, the negative and add-noise
// effects run over stores of several types and tile sizes (the negative on
// both of its roads) against references typed here, the negative's worked
// pixels, the noise's documented edge cases, and both bodies through a real
// object file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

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

TEST_F(TonalEffectsTest, TheGeneratorRepeatsFromANonPositiveSeedAndStaysInRange) {
    std::int32_t word = 0;
    RANDOM::setSeed(&word, -1);
    EXPECT_EQ(word, -1);
    std::vector<std::int32_t> first;
    for (int i = 0; i < 200; ++i) first.push_back(RANDOM::next());
    // Draws in between do not matter; 0 starts like -1.
    for (std::int32_t seed : {-1, 0}) {
        for (int i = 0; i < 17; ++i) RANDOM::next();
        RANDOM::setSeed(&word, seed);
        std::vector<std::int32_t> again;
        for (int i = 0; i < 200; ++i) again.push_back(RANDOM::next());
        EXPECT_EQ(again, first) << "seed " << seed;
    }
    for (std::int32_t v : first) {
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 2147483646);
    }
    // The sequence from 1 (16807, 282475249, ...): the table holds values 9
    // to 40 (entry j the value 40 - j), the output word value 40, which picks
    // the entry of the first draw. Park and Miller's 10000th value from 1
    // checks the step.
    std::vector<std::int64_t> seq(1, 1);
    for (int i = 0; i < 10000; ++i) seq.push_back(seq.back() * 16807 % 2147483647);
    EXPECT_EQ(seq[10000], 1043618065);
    EXPECT_EQ(first[0], seq[40 - seq[40] / 67108864]);
    // Another seed gives another sequence.
    RANDOM::setSeed(&word, -12345);
    EXPECT_NE(RANDOM::next(), first[0]);
}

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

TEST_F(TonalEffectsTest, NoiseOverStoresMatchesTheTypedReferenceAndRepeats) {
    for (const StoreCase& c : STORE_CASES) {
        for (std::int32_t amount : {1, 2, 3, 40}) {
            SCOPED_TRACE(std::to_string(c.type) + " tile " + std::to_string(c.tile_w) + " amount " +
                         std::to_string(amount));
            const std::int32_t b = pixBytesPerPixel[c.type];
            std::vector<u8> bytes = premultiplied(b, 8);
            auto s = store(c, bytes);
            ADD_NOISE_EFFECT noise;
            noise.setAmount(amount);
            const BBOX box(0, 2, 61, 47);
            s->effect(box, &noise, 255);
            ASSERT_NO_FAILURE();
            // The reference: each colour byte's draw taken from the seed and
            // the pixel's place, whatever the tiles.
            const std::int32_t seed = noise.viewSeed();
            std::vector<u8> want = bytes;
            std::set<int> deltas;
            for (std::int32_t y = box.top; y <= box.bottom; ++y) {
                for (std::int32_t x = box.left; x <= box.right; ++x) {
                    u8* p = &want[(static_cast<std::size_t>(y) * PIC_W + x) * b];
                    const auto draw = [&](std::int32_t k) {
                        const int n = ADD_NOISE_EFFECT::drawAt(seed, amount, x, y, k);
                        deltas.insert(n);
                        return n;
                    };
                    if (b == 1) {
                        p[0] = static_cast<u8>(std::clamp(p[0] + draw(1), 0, 255));
                        continue;
                    }
                    const int a = p[0];
                    if (a == 0) continue;
                    for (std::int32_t k = 1; k < b; ++k) {
                        const int n = draw(k);
                        if (a == 255) {
                            p[k] = static_cast<u8>(std::clamp(p[k] + n, 0, 255));
                        } else {
                            const int v = std::clamp(p[k] * 255 / a + n, 0, 255);
                            p[k] = static_cast<u8>(static_cast<int>(static_cast<float>(v * a) * 0.003921569f));
                        }
                    }
                }
            }
            const std::vector<u8> got = pixels(s.get(), c.type);
            EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), PIC_W, PIC_H, b, 0, b > 1),
                                    GOLDEN_VIEW::of(want.data(), PIC_W, PIC_H, b, 0, b > 1), 0, "noise"));
            // The draws the amount allows: A, A - 2, ..., -A + 2.
            std::set<int> allowed;
            for (int n = amount; n > -amount; n -= 2) allowed.insert(n);
            EXPECT_TRUE(std::includes(allowed.begin(), allowed.end(), deltas.begin(), deltas.end()));
            if (amount <= 3) {
                EXPECT_EQ(deltas, allowed) << "every draw occurs";
            }
            // A second pass of the same effect over the same pixels: the same
            // noise.
            auto again = store(c, bytes);
            again->effect(box, &noise, 255);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(pixels(again.get(), c.type), got);
        }
    }
}

TEST_F(TonalEffectsTest, NoiseEdgeCases) {
    ADD_NOISE_EFFECT noise;
    EXPECT_EQ(noise.viewAmount(), 3);
    EXPECT_EQ(noise.viewFloat(), 1.0f);
    EXPECT_LE(noise.viewSeed(), 0);
    EXPECT_GE(noise.viewSeed(), -32767);
    noise.initEffect(nullptr, RGBA8);
    // Amount 1 adds 1 to every colour byte; 254 + 3 clamps at 255, 1 - 1
    // at 0 (amount 3 draws the first of its values for a seed found below).
    noise.setAmount(1);
    u8 px[8] = {255, 10, 254, 0, 0, 200, 100, 50};  // an opaque and a clear pixel
    noise.applyToPixels(px, 2);
    EXPECT_EQ(std::vector<u8>(px, px + 8), (std::vector<u8>{255, 11, 255, 1, 0, 200, 100, 50}))
        << "clamped at 255; the clear pixel untouched";
    // A pixel's noise depends on its place only: a clear pixel before it,
    // or a run starting elsewhere, changes nothing of it.
    noise.setAmount(40);
    u8 one[8] = {0, 9, 9, 9, 255, 100, 100, 100};
    noise.applyToRun(one, 2, 7, 3);
    u8 two[4] = {255, 100, 100, 100};
    noise.applyToRun(two, 1, 8, 3);
    EXPECT_EQ(std::vector<u8>(one + 4, one + 8), std::vector<u8>(two, two + 4));
    EXPECT_EQ(std::vector<u8>(one, one + 4), (std::vector<u8>{0, 9, 9, 9})) << "the clear pixel untouched";
    // Half-transparent: unpremultiplied, noised, premultiplied; alpha kept.
    noise.setAmount(1);
    u8 half[4] = {128, 64, 0, 128};
    noise.applyToPixels(half, 1);
    // 64 -> 127 + 1 = 128 -> trunc(128 x 128 / 255) = 64; 0 -> 1 -> 0;
    // 128 -> 255 + 1 clamps at 255 -> 128.
    EXPECT_EQ(std::vector<u8>(half, half + 4), (std::vector<u8>{128, 64, 0, 128}));
    u8 half2[4] = {100, 50, 99, 1};
    noise.applyToPixels(half2, 1);
    // 50 -> 127 + 1 -> trunc(128 x 100 / 255) = 50; 99 -> 252 + 1 -> 99;
    // 1 -> 2 + 1 -> trunc(3 x 100 / 255) = 1.
    EXPECT_EQ(std::vector<u8>(half2, half2 + 4), (std::vector<u8>{100, 50, 99, 1}));
    // An amount below 1 is taken as 1 (no division by 0).
    noise.setAmount(0);
    u8 grey_px[4] = {255, 5, 5, 5};
    noise.applyToPixels(grey_px, 1);
    EXPECT_EQ(grey_px[1], 6);

    // Copies, equivalence, interpolation without versions.
    ADD_NOISE_EFFECT other;
    other.setAmount(7);
    noise.setAmount(9);
    EXPECT_FALSE(noise.isEquivalent(&other));
    noise.copyParametersTo(&other);
    EXPECT_TRUE(noise.isEquivalent(&other));
    EXPECT_EQ(other.viewSeed(), noise.viewSeed());
    EFFECT* copy = nullptr;
    noise.duplicate(&copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(noise.isEquivalent(copy));
    delete copy;
    NEGATIVE_EFFECT negative;
    EXPECT_FALSE(noise.isEquivalent(&negative));
    EXPECT_FALSE(noise.interpolateObjects(nullptr, nullptr, 0.25f));
}

class NoiseFileTest : public ObjectRoundTripTest {};

// The body through a real object file: float, amount and seed at their
// offsets; the loaded effect keeps the recorded seed, so it replays the same
// noise.
TEST_F(NoiseFileTest, TheBodyRoundTripsWithItsSeed) {
    auto* noise = new ADD_NOISE_EFFECT;
    noise->setAmount(17);
    noise->setSeed(-4242);
    const std::vector<std::int32_t> ids = writeObjects("noise.q418", {noise});
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<ADD_NOISE_EFFECT*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 100);
    EXPECT_EQ(loaded->viewLinkSlotCount(), 0);
    EXPECT_EQ(storedBody(loaded), StoredBytes(12).f32(0, 1.0f).i32(4, 17).i32(8, -4242).bytes());
    const std::vector<u8> golden = {0x00, 0x00, 0x80, 0x3F, 0x11, 0x00, 0x00, 0x00, 0x6E, 0xEF, 0xFF, 0xFF};
    EXPECT_EQ(storedBody(loaded), golden);
    // Both draw the same noise.
    ADD_NOISE_EFFECT fresh;
    fresh.setAmount(17);
    fresh.setSeed(-4242);
    std::vector<u8> a(4 * 50, 255), b(4 * 50, 255);
    for (std::size_t i = 1; i < a.size(); i += 4) a[i] = b[i] = static_cast<u8>(i);
    loaded->initEffect(nullptr, RGBA8);
    loaded->applyToPixels(a.data(), 50);
    fresh.initEffect(nullptr, RGBA8);
    fresh.applyToPixels(b.data(), 50);
    EXPECT_EQ(a, b);
}

// Key frames: the amount between the effect's versions in two files (10
// and 20 at 0.25 give 12); the seed stays; an effect missing from a file
// does not change.
TEST_F(NoiseFileTest, KeyFrameInterpolationOfTheAmount) {
    VL_PATH later_path = pathOf("later.pof");
    VL_PATH first_path = pathOf("first.pof");
    VL_PATH empty_path = pathOf("empty.pof");
    const std::int32_t id = writeKeyFramePair(
        first_path, later_path,
        [](PERS_OBJECT_FILE*) {
            auto* noise = new ADD_NOISE_EFFECT;
            noise->setAmount(10);
            noise->setSeed(-77);
            return noise;
        },
        [](PERS_OBJECT* object) { static_cast<ADD_NOISE_EFFECT*>(object)->setAmount(20); });
    ASSERT_NE(id, 0);
    ASSERT_NO_FAILURE();
    writeEmptyObjectFile(empty_path);
    PERS_OBJECT_FILE from(&first_path), to(&later_path), empty(&empty_path);
    openKeyFrameFiles(from, to, empty);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    from.viewObject(id, &object);
    auto* noise = dynamic_cast<ADD_NOISE_EFFECT*>(object);
    ASSERT_NE(noise, nullptr);
    EXPECT_FALSE(noise->interpolateObjects(&from, &empty, 0.25f));
    EXPECT_EQ(noise->viewAmount(), 10);
    EXPECT_TRUE(noise->interpolateObjects(&from, &to, 0.25f));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(noise->viewAmount(), 12);
    EXPECT_EQ(noise->viewSeed(), -77);
    closeKeyFrameFiles(empty, to, from);
}

}  // namespace
