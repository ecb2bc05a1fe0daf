// Emboss: the two samples the light's angle and the depth place in the
// neighbourhood, the worked pixels of the relief (flat, a step of 100 at
// two intensities, a step of -1, the middle row and column, a clear
// pixel), pictures of mixed alpha in the plain, grey and colour styles
// against the relief typed again on the whole-area road and the vector
// road, the operation's scale rules, and the body through an object file
// with the copy, the duplicate and the comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "area_stores.h"
#include "engine/effects/area/emboss.h"
#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/color/pix_types.h"
#include "support/area_reference.h"
#include "support/relief_edges_reference.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using EmBytes = std::vector<std::uint8_t>;
using area_stores::committedStore;
using area_stores::throughVectors;
using area_stores::VECTORS;
using relief_reference::EmParams;
using relief_reference::EmSamples;
using relief_reference::emReference;
using relief_reference::emSamplesOf;

std::unique_ptr<EMBOSS_EFFECT> embossOf(const EmParams& q) {
    auto effect = std::make_unique<EMBOSS_EFFECT>();
    effect->setParameters(q.angle, q.depth, q.intensity, q.style);
    return effect;
}

class EmbossTest : public SessionScratchTest {};

TEST_F(EmbossTest, TheAngleAndDepthPlaceTheTwoSamples) {
    struct Case {
        const char* what;
        int angle, depth;
        int k;
        LONG_POINT forward, backward;
    };
    const Case cases[] = {
        {"defaults: top-left towards the light", 135, 2, 3, LONG_POINT(0, 0), LONG_POINT(2, 2)},
        {"0 degrees: the middle row, forward at the right", 0, 2, 3, LONG_POINT(2, 1), LONG_POINT(0, 1)},
        {"90 degrees: the middle column, forward on top", 90, 2, 3, LONG_POINT(1, 0), LONG_POINT(1, 2)},
        {"180 degrees: the middle row, forward at the left", 180, 2, 3, LONG_POINT(0, 1), LONG_POINT(2, 1)},
        {"-90 degrees: forward below", -90, 2, 3, LONG_POINT(1, 2), LONG_POINT(1, 0)},
        {"45 degrees, depth 4: a 4 x 4 box in the 5 x 5", 45, 4, 5, LONG_POINT(4, 1), LONG_POINT(1, 4)},
        {"depth 1: a 2 x 2 neighbourhood", 135, 1, 2, LONG_POINT(0, 0), LONG_POINT(1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StorePtr store = committedStore(16, 16, RGBA8, EmBytes(16 * 16 * 4, 255), 16);
        auto effect = embossOf({c.angle, c.depth, 100, 0});
        effect->initEffect(store.get(), RGBA8);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(effect->viewMatrixWidth(), c.k);
        EXPECT_EQ(effect->viewSize(), c.depth + 1);
        EXPECT_EQ(effect->viewForwardSample().x, c.forward.x);
        EXPECT_EQ(effect->viewForwardSample().y, c.forward.y);
        EXPECT_EQ(effect->viewBackwardSample().x, c.backward.x);
        EXPECT_EQ(effect->viewBackwardSample().y, c.backward.y);
        const std::int32_t columns = effect->viewWindowBox().viewWidth();
        EXPECT_EQ(effect->viewForwardOffset(), 4 * (columns * c.forward.y + c.forward.x));
        EXPECT_EQ(effect->viewBackwardOffset(), 4 * (columns * c.backward.y + c.backward.x));
        const EmSamples typed = emSamplesOf(c.angle, c.k);
        EXPECT_EQ(typed.fx, c.forward.x) << "the reference's rule";
        EXPECT_EQ(typed.fy, c.forward.y) << "the reference's rule";
        effect->releaseBuffers();
    }
}

// A 3 x 3 picture whose centre is embossed: byte 1 of the nine pixels
// holds the values given (row by row), bytes 2 and 3 are 50, the alphas as
// given; the centre's four bytes come out.
TEST_F(EmbossTest, WorkedNeighbourhoods) {
    const std::vector<int> opaque(9, 255);
    std::vector<int> half = opaque;
    for (int& a : half) a = 128;
    std::vector<int> clear_centre = opaque;
    clear_centre[4] = 0;
    struct Case {
        const char* what;
        EmParams q;
        std::vector<int> alpha, value;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"a flat area: grey 127", {}, opaque, {80, 80, 80, 80, 80, 80, 80, 80, 80}, {255, 127, 127, 127}},
        {"a flat area of alpha 128: 127 scaled by it", {}, half, {80, 80, 80, 80, 80, 80, 80, 80, 80}, {128, 63, 63, 63}},
        {"forward 100 above backward", {}, opaque, {150, 0, 0, 0, 0, 0, 0, 0, 50}, {255, 227, 127, 127}},
        {"the same at intensity 1000: the alpha", {135, 2, 1000, 0}, opaque, {150, 0, 0, 0, 0, 0, 0, 0, 50},
         {255, 255, 127, 127}},
        {"the same at alpha 128 and intensity 1000: held to it", {135, 2, 1000, 0}, half,
         {150, 0, 0, 0, 0, 0, 0, 0, 50}, {128, 64, 63, 63}},
        {"a difference of -1: 126", {}, opaque, {49, 0, 0, 0, 0, 0, 0, 0, 50}, {255, 126, 127, 127}},
        {"forward 100 below backward at intensity 300: 0", {135, 2, 300, 0}, opaque, {0, 0, 0, 0, 0, 0, 0, 0, 100},
         {255, 0, 127, 127}},
        {"0 degrees: the middle row's right minus its left", {0, 2, 100, 0}, opaque, {200, 0, 0, 10, 0, 40, 200, 0, 0},
         {255, 157, 127, 127}},
        {"90 degrees: the middle column's top minus its bottom", {90, 2, 100, 0}, opaque,
         {0, 60, 0, 200, 0, 200, 0, 20, 0}, {255, 167, 127, 127}},
        {"a clear pixel: zeros", {}, clear_centre, {150, 0, 0, 0, 0, 0, 0, 0, 50}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmBytes pixels(9 * 4, 0);
        for (int i = 0; i < 9; ++i) {
            pixels[static_cast<std::size_t>(i) * 4] = static_cast<std::uint8_t>(c.alpha[static_cast<std::size_t>(i)]);
            pixels[static_cast<std::size_t>(i) * 4 + 1] = static_cast<std::uint8_t>(c.value[static_cast<std::size_t>(i)]);
            pixels[static_cast<std::size_t>(i) * 4 + 2] = 50;
            pixels[static_cast<std::size_t>(i) * 4 + 3] = 50;
        }
        StorePtr store = committedStore(3, 3, RGBA8, pixels, 16);
        auto effect = embossOf(c.q);
        store->effect(BBOX(1, 1, 1, 1), effect.get(), 255);
        ASSERT_NO_FAILURE();
        const EmBytes got = pixelsOf(store.get(), RGBA8, BBOX(1, 1, 1, 1));
        EXPECT_EQ(got, EmBytes(c.want.begin(), c.want.end()));
    }
}

// Pictures of mixed alpha (clear, opaque and partly covered pixels, some
// colours above their alpha) in each style, on the whole-area road over
// two tile sizes and on the vector road by rows, pixels and columns,
// against the relief typed again.
TEST_F(EmbossTest, PicturesOfMixedAlphaMatchTheReliefTypedAgain) {
    constexpr std::int32_t W = 47, H = 33;
    struct Row {
        Otype type;
        EmParams q;
    };
    const Row rows[] = {
        {RGBA8, {}},
        {RGBA8, {135, 2, 100, 1}},
        {RGBA8, {135, 2, 100, 2}},
        {RGBA8, {30, 4, 450, 0}},
        {RGBA8, {-120, 3, 800, 2}},
        {RGBA8, {200, 1, 60, 1}},
        {GRAYA8, {60, 2, 250, 1}},
        {CMYKA8, {315, 3, 150, 0}},
        {RED, {90, 2, 200, 2}},
        {GRAY8, {}},
    };
    unsigned seed = 40;
    for (const Row& row : rows) {
        const int b = pixBytesPerPixel[row.type];
        EmBytes px = smoothPicture(W, H, row.type, ++seed);
        // A few pixels clear and a few colours above their alpha.
        for (std::size_t i = 0; b > 1 && i < px.size(); i += static_cast<std::size_t>(b) * 37) {
            px[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : px[i]);
            if (i % 5 == 0) px[i + 1] = 255;
        }
        const area_reference::Picture p{W, H, b, px};
        SCOPED_TRACE(testing::Message() << "type " << row.type << " angle " << row.q.angle << " depth " << row.q.depth
                                        << " intensity " << row.q.intensity << " style " << row.q.style);
        auto effect = embossOf(row.q);
        StorePtr probe = committedStore(W, H, row.type, px, 16);
        effect->initEffect(probe.get(), row.type);
        ASSERT_NO_FAILURE();
        // The base: 127 in each colour byte, the inks of grey 127 on CMYK.
        std::uint8_t base[8] = {};
        for (int i = 1; i < b; ++i) base[i] = 127;
        if (row.type == CMYKA8) {
            const std::uint8_t grey[4] = {255, 127, 127, 127};
            std::uint8_t inks[5] = {};
            runConvertAlphaTable[RGBA8 * 15 + CMYKA8](grey, inks, 1);
            std::copy(inks + 1, inks + 5, base + 1);
        }
        EXPECT_EQ(EmBytes(effect->viewBasePixel() + 1, effect->viewBasePixel() + b), EmBytes(base + 1, base + b));
        effect->releaseBuffers();
        const EmBytes whole = emReference(p, row.q, base, false);
        for (const std::uint32_t tile : {16u, 64u}) {
            StorePtr store = committedStore(W, H, row.type, px, tile);
            store->effect(BBOX(0, 0, W - 1, H - 1), effect.get(), 255);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(pixelsOf(store.get(), row.type, BBOX(0, 0, W - 1, H - 1)), whole) << "whole area, tiles " << tile;
        }
        const EmBytes by_vectors = emReference(p, row.q, base, true);
        for (const VECTORS kind : {VECTORS::ROWS, VECTORS::PIXELS, VECTORS::COLUMNS}) {
            StorePtr store = committedStore(W, H, row.type, px, 16);
            const EmBytes got = throughVectors(*effect, store.get(), W, H, kind, true);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(got, by_vectors) << "vectors of kind " << static_cast<int>(kind);
        }
    }
}

TEST_F(EmbossTest, ScalingTheOperationScalesItsIntensityAndScaleByDoublesTheDepth) {
    struct Case {
        float factor;
        long intensity, want;
    };
    const Case cases[] = {{2.0f, 600, 1000}, {0.5f, 600, 300}, {1.5f, 100, 150}, {1.0005f, 600, 600}, {0.0f, 600, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.intensity << " by " << c.factor);
        EMBOSS_OP op;
        op.setParameters(40, 3, c.intensity, 2);
        op.scale(c.factor, c.factor, FLOAT_POINT(0.0f, 0.0f));
        ASSERT_NO_FAILURE();
        long angle = 0, depth = 0, intensity = 0, style = 0;
        op.viewParameters(nullptr, &angle, &depth, &intensity, &style);
        EXPECT_EQ(intensity, c.want);
        EXPECT_EQ(angle, 40);
        EXPECT_EQ(depth, 3);
        EXPECT_EQ(style, 2);
    }
    EMBOSS_OP op;
    EXPECT_EQ(op.viewKind(), 25);
    long angle = 0, depth = 0, intensity = 0, style = -1;
    op.viewParameters(nullptr, &angle, &depth, &intensity, &style);
    EXPECT_EQ(angle, 135);
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(intensity, 100);
    EXPECT_EQ(style, 0);
    op.setParameters(135, 9, 100, 0);
    BRED_OP* replacement = nullptr;
    op.scaleBy(nullptr, nullptr, BBOX(), 1.0f, 1.0f, LONG_POINT(0, 0), &replacement);
    ASSERT_NO_FAILURE();
    op.viewParameters(nullptr, &angle, &depth, &intensity, &style);
    EXPECT_EQ(depth, 18) << "doubled without a clamp";
    EXPECT_EQ(op.viewEmbossEffect()->viewSize(), 19);
}

class EmbossFileTest : public ObjectRoundTripTest {};

// The body field by field through an object file; the loaded effect keeps
// its stored base colour (which no pass reads) and its parameters, its
// size follows the depth; the copy, the duplicate and the comparison take
// every word.
TEST_F(EmbossFileTest, TheBodyIsStoredFieldByFieldAndCopiedWhole) {
    auto* op = new EMBOSS_OP;
    op->setParameters(-150, 4, 730, 1);
    EMBOSS_EFFECT* effect = op->viewEmbossEffect();
    ASSERT_NE(effect, nullptr);
    const std::vector<std::int32_t> ids = writeObjects("emboss_op.q418", {op});
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<EMBOSS_OP*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 114);
    EXPECT_EQ(storedBody(loaded).size(), 200u);
    EMBOSS_EFFECT* stored = loaded->viewEmbossEffect();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->viewClassId(), 90);
    const EmBytes golden = {5, 0, 0, 0,  127, 0, 0, 0, 127, 0, 0, 0, 127, 0, 0, 0, 0x6A, 0xFF, 0xFF, 0xFF,
                            4, 0, 0, 0,  0xDA, 2, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(storedBody(stored), golden);
    long angle = 0, depth = 0, intensity = 0, style = 0;
    stored->viewParameters(&angle, &depth, &intensity, &style);
    EXPECT_EQ(angle, -150);
    EXPECT_EQ(intensity, 730);

    // A stored base colour other than grey stays in the body and changes
    // nothing: the relief is centred on 127.
    EMBOSS_EFFECT other;
    stored->copyParametersTo(&other);
    EXPECT_TRUE(other.isEquivalent(stored));
    EFFECT* duplicated = nullptr;
    stored->duplicate(&duplicated);
    ASSERT_NO_FAILURE();
    std::unique_ptr<EFFECT> owned(duplicated);
    ASSERT_NE(duplicated, nullptr);
    EXPECT_EQ(storedBody(duplicated), golden);
    EXPECT_TRUE(duplicated->isEquivalent(stored));
    other.setBodyInt32(EMBOSS_EFFECT::BASE_RED_OFFSET, 200);
    EXPECT_FALSE(other.isEquivalent(stored)) << "the base colour is compared";
    constexpr std::int32_t W = 20, H = 14;
    const EmBytes px = smoothPicture(W, H, RGBA8, 3);
    StorePtr a = committedStore(W, H, RGBA8, px, 16), b = committedStore(W, H, RGBA8, px, 16);
    a->effect(BBOX(0, 0, W - 1, H - 1), stored, 255);
    b->effect(BBOX(0, 0, W - 1, H - 1), &other, 255);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixelsOf(a.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), pixelsOf(b.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)));
    EXPECT_NE(pixelsOf(a.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), px);
    // A new effect's parameters differ.
    EMBOSS_EFFECT fresh;
    EXPECT_FALSE(fresh.isEquivalent(stored));
}

// Key frames of the four parameters, each rounded (p1 + (p2 - p1) t + 0.5
// truncated), the size following the depth.
TEST_F(EmbossFileTest, KeyFramesRoundEveryParameter) {
    checkKeyFrames<EMBOSS_EFFECT>(
        [](PERS_OBJECT_FILE*) {
            auto* effect = new EMBOSS_EFFECT;
            effect->setParameters(10, 2, 100, 0);
            return effect;
        },
        [](PERS_OBJECT* object) { static_cast<EMBOSS_EFFECT*>(object)->setParameters(41, 5, 301, 2); },
        [&](EMBOSS_EFFECT* effect, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            struct Case {
                float t;
                long angle, depth, intensity, style;
            };
            // One blend (the effect read from the first file is the one that
            // changes): truncating would give 37, 4, 280 and 1.
            const Case cases[] = {{0.9f, 38, 5, 281, 2}};
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "t " << c.t);
                EXPECT_TRUE(effect->interpolateObjects(&from, &to, c.t));
                long angle = 0, depth = 0, intensity = 0, style = 0;
                effect->viewParameters(&angle, &depth, &intensity, &style);
                EXPECT_EQ(angle, c.angle);
                EXPECT_EQ(depth, c.depth);
                EXPECT_EQ(intensity, c.intensity);
                EXPECT_EQ(style, c.style);
                EXPECT_EQ(effect->viewSize(), c.depth + 1);
            }
        });
}

}  // namespace
