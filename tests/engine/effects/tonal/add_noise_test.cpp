// Add Noise: the draws of each amount and the pixel rule for every alpha
// against the rule typed again with the tile's generator, clear pixels that
// stay (their draws passed over), the per-pixel branch that keeps alpha, the unknown vector
// kind, a pass over several tiles (each from its own seed) repeated, the
// body through a real object file with its seed kept, key frames, and the
// operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/tonal/add_noise.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/store/pix_store.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"
#include "support/random_bytes.h"
#include "support/session_test.h"
#include "support/stored_bytes.h"

namespace {

using u8 = std::uint8_t;
using NoiseBytes = std::vector<u8>;

// The rule typed again: ARGB pixels noised in order from a generator state,
// each pixel taking three draws (a clear pixel's passed over).
NoiseBytes noisedByRule(NoiseBytes px, std::int32_t amount, RANDOM_STATE& draws, std::set<int>* deltas = nullptr) {
    const std::int32_t a_amount = std::max(amount, 1);
    for (std::size_t p = 0; p < px.size(); p += 4) {
        const int a = px[p];
        for (std::size_t k = 1; k < 4; ++k) {
            const int n = a_amount - 2 * (draws.next() % a_amount);
            if (a == 0) continue;
            if (deltas) deltas->insert(n);
            if (a == 255) {
                px[p + k] = static_cast<u8>(std::clamp(px[p + k] + n, 0, 255));
            } else {
                const int v = std::clamp(px[p + k] * 255 / a + n, 0, 255);
                px[p + k] = static_cast<u8>(static_cast<int>(static_cast<float>(v * a) * 0.003921569f));
            }
        }
    }
    return px;
}

// Premultiplied ARGB pixels: opaque, clear and between.
NoiseBytes noisePixels(std::size_t count, unsigned seed) {
    NoiseBytes out = randomBytes(count * 4, seed);
    for (std::size_t p = 0; p < out.size(); p += 4) {
        const int pick = out[p] % 4;
        out[p] = pick == 0 ? 255 : pick == 1 ? 0 : out[p];
        for (std::size_t k = 1; k < 4; ++k) out[p + k] = static_cast<u8>(out[p] ? out[p + k] % (out[p] + 1) : 0);
    }
    return out;
}

class AddNoiseTest : public SessionScratchTest {};

// Amount 3 adds +3, +1 or -1, amount 2 +2 or 0, amount 1 +1 (every value
// occurring); 254 + 3 and 254 + 1 give 255 and 1 - 1 gives 0 (clamped, no
// wrap); half-transparent pixels are unpremultiplied and premultiplied
// again, their alpha kept; clear pixels stay: every byte as the rule typed
// again gives it with a generator seeded as the effect's.
TEST_F(AddNoiseTest, TheDrawsOfEachAmountAndThePixelRule) {
    struct CASE {
        std::int32_t amount;
        std::set<int> deltas;
    } const CASES[] = {{1, {1}}, {2, {2, 0}}, {3, {3, 1, -1}}, {40, {}}, {0, {1}}};
    for (const CASE& c : CASES) {
        SCOPED_TRACE("amount " + std::to_string(c.amount));
        ADD_NOISE_EFFECT noise;
        noise.setAmount(c.amount);
        noise.initEffect(nullptr, RGBA8);
        ASSERT_NO_FAILURE();
        NoiseBytes px = noisePixels(300, 5);
        // Opaque pixels at the edges of the range.
        for (u8 edge : {u8{254}, u8{1}}) px.insert(px.end(), {255, edge, edge, edge});
        RANDOM_STATE draws;
        draws.seed(noise.viewSeed());
        std::set<int> deltas;
        const NoiseBytes want = noisedByRule(px, c.amount, draws, &deltas);
        noise.applyToPixels(px.data(), static_cast<std::int32_t>(px.size() / 4));
        EXPECT_EQ(px, want);
        if (!c.deltas.empty()) {
            EXPECT_EQ(deltas, c.deltas);
        }
        for (int d : deltas) {
            EXPECT_LE(d, std::max(c.amount, 1));
            EXPECT_GT(d, -std::max(c.amount, 1));
        }
    }
    // Worked pixels at amount 1 (+1 every time): 254 to 255 and 255 stays
    // 255; a half-transparent pixel: 64 of 128 -> 127 + 1 -> trunc(128 x 128
    // x 0.003921569) = 64, 0 -> 1 -> 0, 128 -> 255 + 1 -> 255 -> 128; a
    // clear pixel untouched.
    ADD_NOISE_EFFECT one;
    one.setAmount(1);
    one.initEffect(nullptr, RGBA8);
    NoiseBytes worked = {255, 254, 255, 10, 128, 64, 0, 128, 0, 9, 9, 9};
    one.applyToPixels(worked.data(), 3);
    EXPECT_EQ(worked, (NoiseBytes{255, 255, 255, 11, 128, 64, 0, 128, 0, 9, 9, 9}));
}

// A clear pixel stays and its draws are passed over: the pixel after it
// gets the noise of its own place whether the pixel before it is clear or
// not; a run starting later in the tile draws from that place.
TEST_F(AddNoiseTest, AClearPixelStaysAndEachPlaceKeepsItsDraws) {
    ADD_NOISE_EFFECT noise;
    noise.setAmount(40);
    noise.initEffect(nullptr, RGBA8);
    NoiseBytes with_clear = {0, 0, 0, 0, 255, 100, 100, 100};
    noise.applyToPixels(with_clear.data(), 2);
    NoiseBytes both_opaque = {255, 100, 100, 100, 255, 100, 100, 100};
    noise.applyToPixels(both_opaque.data(), 2);
    EXPECT_EQ(NoiseBytes(with_clear.begin(), with_clear.begin() + 4), (NoiseBytes{0, 0, 0, 0}));
    EXPECT_EQ(NoiseBytes(with_clear.begin() + 4, with_clear.end()),
              NoiseBytes(both_opaque.begin() + 4, both_opaque.end()));
    EXPECT_NE(NoiseBytes(both_opaque.begin(), both_opaque.begin() + 4),
              NoiseBytes(both_opaque.begin() + 4, both_opaque.end()))
        << "two places, two draws";
}

// The per-pixel branch (grey with alpha into a work type it has no block
// converter to) gives what the block branch gives for the same grey: the
// alpha kept, a half-transparent pixel unpremultiplied, a clear pixel left
// and drawing nothing (it does not come out as opaque noise).
TEST_F(AddNoiseTest, ThePerPixelBranchKeepsAlphaAndClearPixels) {
    ASSERT_FALSE(POINT_EFFECT::convertsRun(GRAYA8, RED));
    ASSERT_TRUE(POINT_EFFECT::convertsRun(RGBA8, RED));
    u8 grey[8] = {255, 40, 0, 0, 128, 100, 255, 7};
    u8 argb[16] = {255, 40, 40, 40, 0, 0, 0, 0, 128, 100, 100, 100, 255, 7, 7, 7};
    u8 out_grey[8] = {}, out_argb[8] = {};
    PIX_ROW scan_grey(PIX_VEC_ROW, GRAYA8, 4, grey), scan_argb(PIX_VEC_ROW, RGBA8, 4, argb);
    PIX_ROW edit_grey(PIX_VEC_ROW, RED, 4, out_grey), edit_argb(PIX_VEC_ROW, RED, 4, out_argb);
    ADD_NOISE_EFFECT noise;
    noise.setAmount(30);
    noise.initEffect(nullptr, RED);
    noise._applyEffect(&scan_grey, &edit_grey, 4);
    noise.initEffect(nullptr, RED);
    noise._applyEffect(&scan_argb, &edit_argb, 4);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(std::vector<u8>(out_grey, out_grey + 8), std::vector<u8>(out_argb, out_argb + 8));
    EXPECT_EQ(out_grey[0], 255);
    EXPECT_EQ(out_grey[2], 0) << "the clear pixel keeps its alpha";
    EXPECT_EQ(out_grey[3], 0);
    EXPECT_EQ(out_grey[4], 128);
    EXPECT_LE(out_grey[5], 128) << "premultiplied again";
}

// A scan vector that is neither pixel nor row stops with -33900.
TEST_F(AddNoiseTest, AnUnknownVectorKindIsRefused) {
    ADD_NOISE_EFFECT noise;
    noise.initEffect(nullptr, RGBA8);
    u8 in[8] = {255, 1, 2, 3, 255, 4, 5, 6};
    u8 out[8] = {};
    for (Otype kind : {Otype{PIX_VEC_PLAIN}, Otype{PIX_VEC_COLUMN}}) {
        SCOPED_TRACE(kind);
        PIX_VEC scan(kind, RGBA8, 2, in), edit(PIX_VEC_ROW, RGBA8, 2, out);
        noise._applyEffect(&scan, &edit, 2);
        EXPECT_EQ(statusCode(), -33900);
        EXPECT_STREQ(statusMessage(), "UnknownPixVecType");
        EXPECT_STREQ(statusLocation(), "ADD_NOISE_EFFECT::_applyEffect( \t\tPIX_VEC *, PIX_VEC *, long )");
        clearError();
        EXPECT_EQ(std::vector<u8>(out, out + 8), std::vector<u8>(8, 0)) << "nothing written";
    }
}

// Over a store of four tiles: each tile's pixels draw in row order from the
// tile's own seed (the stored seed for tile (0, 0)); two passes of one
// effect give the same bytes, and so does a pass over part of the tiles;
// another seed gives other noise.
TEST_F(AddNoiseTest, EachTileDrawsFromItsOwnSeedAndAPassRepeats) {
    constexpr std::int32_t W = 40, H = 30, TW = 20, TH = 15;
    const NoiseBytes before = noisePixels(static_cast<std::size_t>(W) * H, 9);
    const BBOX all(0, 0, W - 1, H - 1);
    const auto run = [&](ADD_NOISE_EFFECT& effect) {
        auto store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(W, H, RGBA8, TW, TH, 72.0f, nullptr, 1, FALSE, 255);
        store->putPixelBuffer(RGBA8, all, const_cast<char*>(reinterpret_cast<const char*>(before.data())), FALSE);
        store->effect(all, &effect, 255);
        EXPECT_NO_FAILURE();
        NoiseBytes out(before.size());
        store->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    };
    ADD_NOISE_EFFECT noise;
    noise.setAmount(11);
    noise.setSeed(-321);
    const NoiseBytes got = run(noise);
    NoiseBytes want = before;
    for (std::int32_t row = 0; row < 2; ++row) {
        for (std::int32_t column = 0; column < 2; ++column) {
            RANDOM_STATE draws;
            const std::int32_t seed = ADD_NOISE_EFFECT::tileSeed(-321, row, column);
            if (row == 0 && column == 0) {
                EXPECT_EQ(seed, -321);
            } else {
                EXPECT_LE(seed, -1);
            }
            draws.seed(seed);
            for (std::int32_t y = row * TH; y < (row + 1) * TH; ++y) {
                const std::size_t at = (static_cast<std::size_t>(y) * W + column * TW) * 4;
                const NoiseBytes part(want.begin() + static_cast<std::ptrdiff_t>(at),
                                      want.begin() + static_cast<std::ptrdiff_t>(at + TW * 4));
                const NoiseBytes noised = noisedByRule(part, 11, draws);
                std::copy(noised.begin(), noised.end(), want.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(run(noise), got) << "a second pass of the same effect";
    // A pass over a box that starts inside the tiles (a replay of part of
    // the picture) gives its pixels the noise the whole pass gave them.
    {
        const BBOX part(7, 5, 33, 24);
        auto store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(W, H, RGBA8, TW, TH, 72.0f, nullptr, 1, FALSE, 255);
        store->putPixelBuffer(RGBA8, all, const_cast<char*>(reinterpret_cast<const char*>(before.data())), FALSE);
        store->effect(part, &noise, 255);
        ASSERT_NO_FAILURE();
        NoiseBytes out(before.size());
        store->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(out.data()), TRUE);
        NoiseBytes expected = before;
        for (std::int32_t y = part.top; y <= part.bottom; ++y)
            for (std::int32_t x = part.left; x <= part.right; ++x)
                for (std::size_t k = 0; k < 4; ++k) {
                    const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 4 + k;
                    expected[i] = got[i];
                }
        EXPECT_EQ(out, expected);
    }
    ADD_NOISE_EFFECT other;
    other.setAmount(11);
    other.setSeed(-322);
    EXPECT_NE(run(other), got);
    std::set<std::int32_t> seeds;
    for (std::int32_t r = 0; r < 8; ++r)
        for (std::int32_t c = 0; c < 8; ++c) seeds.insert(ADD_NOISE_EFFECT::tileSeed(-321, r, c));
    EXPECT_EQ(seeds.size(), 64u) << "every tile a start of its own";
}

// Parameters: a new effect's amount 3, float 1 and a seed of its own;
// copies, equivalence, duplicates.
TEST_F(AddNoiseTest, NewEffectsCopiesAndEquivalence) {
    ADD_NOISE_EFFECT noise;
    EXPECT_EQ(noise.viewAmount(), 3);
    EXPECT_EQ(noise.viewFloat(), 1.0f);
    EXPECT_LE(noise.viewSeed(), 0);
    EXPECT_GE(noise.viewSeed(), -32767);
    EXPECT_FALSE(noise.performsWholeArea(RGBA8));
    ADD_NOISE_EFFECT other;
    other.setAmount(7);
    other.setSeed(noise.viewSeed() - 1);
    noise.setAmount(9);
    EXPECT_FALSE(noise.isEquivalent(&other));
    noise.copyParametersTo(&other);
    EXPECT_TRUE(noise.isEquivalent(&other));
    EXPECT_EQ(other.viewSeed(), noise.viewSeed());
    EXPECT_EQ(other.viewAmount(), 9);
    other.setFloat(0.5f);
    EXPECT_FALSE(noise.isEquivalent(&other)) << "the float is compared";
    EFFECT* copy = nullptr;
    noise.duplicate(&copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(noise.isEquivalent(copy));
    delete copy;
    EXPECT_FALSE(noise.isEquivalent(nullptr));
    EXPECT_FALSE(noise.interpolateObjects(nullptr, nullptr, 0.25f));
}

class AddNoiseFileTest : public ObjectRoundTripTest {};

// The body through a real object file: float, amount and seed at their
// offsets; the loaded effect keeps the recorded seed, so it draws the noise
// the recorded effect drew.
TEST_F(AddNoiseFileTest, TheBodyRoundTripsWithItsSeed) {
    auto* noise = new ADD_NOISE_EFFECT;
    noise->setAmount(17);
    noise->setSeed(-4242);
    const std::vector<std::int32_t> ids = writeObjects("noise.q418", {noise});
    auto* loaded = readBack<ADD_NOISE_EFFECT>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 100);
    EXPECT_EQ(loaded->viewLinkSlotCount(), 0);
    EXPECT_EQ(storedBody(loaded), StoredBytes(12).f32(0, 1.0f).i32(4, 17).i32(8, -4242).bytes());
    const std::vector<u8> golden = {0x00, 0x00, 0x80, 0x3F, 0x11, 0x00, 0x00, 0x00, 0x6E, 0xEF, 0xFF, 0xFF};
    EXPECT_EQ(storedBody(loaded), golden);
    ADD_NOISE_EFFECT fresh;
    fresh.setAmount(17);
    fresh.setSeed(-4242);
    NoiseBytes a = noisePixels(50, 3), b = a;
    loaded->initEffect(nullptr, RGBA8);
    loaded->applyToPixels(a.data(), 50);
    fresh.initEffect(nullptr, RGBA8);
    fresh.applyToPixels(b.data(), 50);
    EXPECT_EQ(a, b);
}

// Key frames: the amount between the effect's versions in two files (10
// and 20 at 0.25 give 12); the seed stays; an effect missing from a file
// does not change.
TEST_F(AddNoiseFileTest, KeyFrameInterpolationOfTheAmount) {
    checkKeyFrames<ADD_NOISE_EFFECT>(
        [](PERS_OBJECT_FILE*) {
            auto* noise = new ADD_NOISE_EFFECT;
            noise->setAmount(10);
            noise->setSeed(-77);
            return noise;
        },
        [](PERS_OBJECT* object) { static_cast<ADD_NOISE_EFFECT*>(object)->setAmount(20); },
        [&](ADD_NOISE_EFFECT* noise, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to, PERS_OBJECT_FILE& empty) {
            EXPECT_FALSE(noise->interpolateObjects(&from, &empty, 0.25f));
            EXPECT_EQ(noise->viewAmount(), 10);
            EXPECT_TRUE(noise->interpolateObjects(&from, &to, 0.25f));
            ASSERT_NO_FAILURE();
            EXPECT_EQ(noise->viewAmount(), 12);
            EXPECT_EQ(noise->viewSeed(), -77);
        });
}

// The operation: kind 16, its amount reaching the effect unclamped, the
// catalogue pair built and the session's op.
TEST_F(AddNoiseFileTest, TheOpSetsTheAmount) {
    ADD_NOISE_OP op;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewKind(), 16);
    EXPECT_EQ(op.viewClassId(), 99);
    EXPECT_STREQ(op.viewOpName(), "Add Noise");
    op.setAmount(300);
    EXPECT_EQ(op.viewAmount(), 300);
    EXPECT_EQ(op.viewNoiseEffect()->viewAmount(), 300);
    ADD_NOISE_OP other;
    op.copyTo(&other);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(other.isEquivalent(&op));
    EXPECT_NE(viewEffectPairMakers(99).make_op, nullptr);
    EXPECT_NE(dynamic_cast<ADD_NOISE_OP*>(viewCachedObject("AddNoiseOp")), nullptr);
}

}  // namespace
