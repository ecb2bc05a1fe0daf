// Contrast: the factor of the worked amounts and the amounts past -1..1,
// the worked pixels, every alpha and colour byte of both rules against the
// rule typed again here (the whole-area road in double precision, the
// pixel-vector road with the factor rounded to a float), both roads through
// pictures and a store at every thread count and tile size, amount 0 and a
// grey store without alpha left as they are, the body through a real object
// file, key frames, and the operation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/tonal/contrast.h"
#include "engine/effects/tonal/tonal_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"
#include "support/effect_roads.h"
#include "support/stored_bytes.h"
#include "support/tonal_reference.h"

namespace {

using u8 = std::uint8_t;

// The rules typed again (support/tonal_reference.h).
using tonal_reference::contrastFactorOf;
using tonal_reference::contrastRule;

std::vector<u8> everyAlphaAndLevel() {
    std::vector<u8> in(256 * 256 * 4);
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            u8* px = &in[(static_cast<std::size_t>(a) * 256 + v) * 4];
            px[0] = static_cast<u8>(a);
            px[1] = static_cast<u8>(v);
            px[2] = static_cast<u8>(255 - v);
            px[3] = static_cast<u8>(v / 2);
        }
    return in;
}

class ContrastTest : public point_roads::PointEffectRoadsTest {
protected:
    // Both rules of the effect over the pixels: (block, vector).
    std::pair<std::vector<u8>, std::vector<u8>> bothRules(float amount, const std::vector<u8>& in) {
        StorePtr source = storeOf(4, 4, RGBA8, std::vector<u8>(64, 0));
        CONTRAST_EFFECT effect;
        effect.setContrast(amount);
        effect.initEffect(source.get(), RGBA8);
        EXPECT_NO_FAILURE();
        const std::int32_t n = static_cast<std::int32_t>(in.size() / 4);
        std::vector<u8> block(in.size(), 0), vector = in;
        effect._updatePixels(const_cast<u8*>(in.data()), block.data(), static_cast<std::uint32_t>(in.size()),
                             BBOX(0, 0, n - 1, 0));
        effect.applyToPixels(vector.data(), n);
        return {block, vector};
    }
};

// ---------------------------------------------------------------------------
// The factor and the pixels

TEST_F(ContrastTest, TheFactorOfTheWorkedAmounts) {
    struct CASE {
        float amount;
        double factor;
    } const CASES[] = {
        {0.0f, 1.0},         {1.0f, 128.0},        {2.0f, 128.0},   {-1.0f, 1.0 / 128.0},
        {-3.0f, 1.0 / 128.0}, {0.5f, 128.0 / 64.5}, {-0.5f, 64.5 / 128.0}, {std::nanf(""), 1.0},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(CONTRAST_EFFECT::factorOf(c.amount), c.factor);
    }
}

TEST_F(ContrastTest, WorkedPixels) {
    // Amount 1 (factor 128), alpha 255: 0..126 to 0, 127 kept, 128..255 to
    // 255, on both roads.
    std::vector<u8> opaque;
    for (int c = 0; c < 256; ++c) opaque.insert(opaque.end(), {255, static_cast<u8>(c), static_cast<u8>(c), 0});
    for (const float amount : {1.0f, 2.0f}) {
        SCOPED_TRACE(amount);
        const auto [block, vector] = bothRules(amount, opaque);
        for (int c = 0; c < 256; ++c) {
            const int want = c < 127 ? 0 : c == 127 ? 127 : 255;
            EXPECT_EQ(block[c * 4], 255);
            EXPECT_EQ(block[c * 4 + 1], want) << c;
            EXPECT_EQ(vector[c * 4 + 2], want) << c;
            EXPECT_EQ(block[c * 4 + 3], 0);
        }
    }
    // Amount -1 (factor 1/128): 0 to 126, 255 to 128; -3 the same.
    for (const float amount : {-1.0f, -3.0f}) {
        SCOPED_TRACE(amount);
        const auto [block, vector] = bothRules(amount, {255, 0, 255, 127});
        EXPECT_EQ(block, (std::vector<u8>{255, 126, 128, 127}));
        EXPECT_EQ(vector, block);
    }
    // Alpha 0: every colour 0 whatever it held; alpha 128 pivots about 64
    // and stays within 0..128.
    const auto [clear_block, clear_vector] = bothRules(0.7f, {0, 50, 100, 200, 128, 10, 64, 120});
    EXPECT_EQ(clear_block, (std::vector<u8>{0, 0, 0, 0, 128, 0, 64, 128}));
    EXPECT_EQ(clear_vector, clear_block);
    // Amount 0 keeps every pixel.
    const std::vector<u8> kept = {255, 1, 127, 254, 9, 3, 4, 9, 0, 0, 0, 0};
    const auto [same_block, same_vector] = bothRules(0.0f, kept);
    EXPECT_EQ(same_block, kept);
    EXPECT_EQ(same_vector, kept);
}

// Every alpha and colour byte through both rules against the rule typed
// again; 2.0 acts as 1.0 and -3.0 as -1.0 everywhere. The vector road rounds
// the factor to a float: an amount where the two roads part.
TEST_F(ContrastTest, EveryAlphaAndLevelFollowsTheRuleOfItsRoad) {
    const std::vector<u8> in = everyAlphaAndLevel();
    const float PARTING = -97613.0f * 0.00001f;
    for (const float amount : {0.2f, -0.5f, 0.9f, 1.0f, -1.0f, 0.73f, PARTING}) {
        SCOPED_TRACE(amount);
        std::vector<u8> want_block(in.size()), want_vector(in.size());
        for (std::size_t i = 0; i < in.size(); i += 4) {
            contrastRule(amount, &in[i], &want_block[i], 4, true);
            contrastRule(amount, &in[i], &want_vector[i], 4, false);
        }
        const auto [block, vector] = bothRules(amount, in);
        EXPECT_EQ(block, want_block);
        EXPECT_EQ(vector, want_vector);
    }
    const auto [one_block, one_vector] = bothRules(1.0f, in);
    const auto [two_block, two_vector] = bothRules(2.0f, in);
    EXPECT_EQ(two_block, one_block);
    EXPECT_EQ(two_vector, one_vector);
    const auto [minus_block, minus_vector] = bothRules(-1.0f, in);
    const auto [minus3_block, minus3_vector] = bothRules(-3.0f, in);
    EXPECT_EQ(minus3_block, minus_block);
    EXPECT_EQ(minus3_vector, minus_vector);
    // The parting amount: opaque black is 122 on the whole-area road, 123 on
    // the vector road.
    const auto [parting_block, parting_vector] = bothRules(PARTING, {255, 0, 0, 0});
    EXPECT_EQ(parting_block[1], 122);
    EXPECT_EQ(parting_vector[1], 123);
}

// A grey store without alpha is left as it is, on the store's road and
// with the vector rule.
TEST_F(ContrastTest, GreyWithoutAlphaIsUnchanged) {
    std::vector<u8> grey(64 * 48);
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<u8>(i * 7);
    auto store = std::make_unique<MEMORY_PIX_STORE>();
    store->_create(64, 48, GRAY8, 24, 16, 72.0f, nullptr, 1, FALSE, 255);
    store->putPixelBuffer(GRAY8, BBOX(0, 0, 63, 47), reinterpret_cast<char*>(grey.data()), FALSE);
    ASSERT_NO_FAILURE();
    CONTRAST_EFFECT effect;
    effect.setContrast(0.8f);
    store->effect(BBOX(0, 0, 63, 47), &effect, 255);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixelsOf(store.get(), GRAY8, BBOX(0, 0, 63, 47)), grey);
    effect.initEffect(nullptr, GRAY8);
    std::vector<u8> px = {0, 100, 255};
    effect.applyToPixels(px.data(), 3);
    EXPECT_EQ(px, (std::vector<u8>{0, 100, 255}));
}

// Both roads through the opaque and the cut-out picture and over a store,
// against the rule of each road; the same bytes at every thread count and
// tile size; amount 0 keeps every pixel on every road.
TEST_F(ContrastTest, BothRoadsFollowTheRuleAtEveryThreadCountAndTileSize) {
    constexpr float AMOUNT = 0.6f;
    const auto make = []() -> std::unique_ptr<EFFECT> {
        auto effect = std::make_unique<CONTRAST_EFFECT>();
        effect->setContrast(AMOUNT);
        return effect;
    };
    expectRoadsMatchRule(
        make, [](const u8* in, u8* out, int b, bool block) { contrastRule(AMOUNT, in, out, b, block); }, "contrast");
    expectThreadAndTileIdentity(make, "contrast");
    expectFreshLeavesRoadsAlone<CONTRAST_EFFECT>("amount 0");
}

// ---------------------------------------------------------------------------
// The body, copies and key frames

class ContrastFileTest : public ObjectRoundTripTest {};

TEST_F(ContrastFileTest, TheBodyIsStoredAndReadBack) {
    CONTRAST_EFFECT fresh;
    EXPECT_EQ(fresh.viewBodyLength() + 4, 12);
    EXPECT_EQ(storedBody(&fresh), std::vector<u8>(8, 0)) << "amount 0.0, word 0";
    auto* effect = new CONTRAST_EFFECT;
    effect->setContrast(-0.375f);
    effect->setInteger(6);
    const std::vector<std::int32_t> ids = writeObjects("contrast.q418", {effect});
    auto* loaded = readBack<CONTRAST_EFFECT>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 118);
    EXPECT_EQ(loaded->viewLinkSlotCount(), 0);
    EXPECT_EQ(storedBody(loaded), (std::vector<u8>{0x00, 0x00, 0xC0, 0xBE, 0x06, 0x00, 0x00, 0x00}));
    float amount = 0;
    loaded->viewContrast(&amount);
    EXPECT_EQ(amount, -0.375f);
}

TEST_F(ContrastFileTest, AShorterStoredBodyWidensWithZeros) {
    struct OLDER {
        const char* name;
        std::uint16_t size;
        std::int32_t stored_length;
        float amount;
    } const CASES[] = {{"the amount only", 8, 4, 0.25f}, {"the effect word only", 4, 0, 0.0f}};
    for (const OLDER& c : CASES) {
        SCOPED_TRACE(c.name);
        std::int32_t schema_id = 0, id = 0;
        VL_PATH path = pathOf(std::string(c.name) + ".pof");
        {
            PERS_OBJECT_FILE file(&path);
            file.create(0);
            auto* schema =
                new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
            schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (POINT_EFFECT::CLASS_ID - 1), c.size);
            schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (CONTRAST_EFFECT::CLASS_ID - 1), c.size);
            file.addObject(schema);
            ENTITY_DATA_REF ref;
            file.createEntity(CONTRAST_EFFECT::CLASS_ID, c.stored_length, 0, -1, -1, &id, &ref);
            const std::vector<u8> bytes = StoredBytes(4).f32(0, 0.25f).bytes();
            if (c.stored_length) file.viewStore()->setStamp(id, bytes.data());
            file.commit();
            ASSERT_NO_FAILURE();
            schema_id = schema->viewId();
            file.close(FALSE);
        }
        PERS_OBJECT_FILE file(&path);
        file.open(FALSE);
        PERS_OBJECT* object = nullptr;
        file.viewObject(schema_id, &object);
        file.viewObject(id, &object);
        ASSERT_NO_FAILURE();
        auto* older = dynamic_cast<CONTRAST_EFFECT*>(object);
        ASSERT_NE(older, nullptr);
        float amount = -1;
        older->viewContrast(&amount);
        EXPECT_EQ(amount, c.amount);
        EXPECT_EQ(older->viewInteger(), 0);
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
}

TEST_F(ContrastFileTest, EquivalenceCopyAndDuplicate) {
    CONTRAST_EFFECT a, b;
    EXPECT_TRUE(a.isEquivalent(&b));
    b.setContrast(0.5f);
    EXPECT_FALSE(a.isEquivalent(&b));
    b.setInteger(2);
    b.copyParametersTo(&a);
    EXPECT_TRUE(a.isEquivalent(&b));
    EXPECT_EQ(a.viewInteger(), 2);
    EFFECT* copy = nullptr;
    b.duplicate(&copy);
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<EFFECT> own(copy);
    EXPECT_EQ(copy->viewClassId(), 118);
    EXPECT_TRUE(copy->isEquivalent(&b));
    NEGATIVE_EFFECT negative;
    negative.setFloat(0.5f);
    negative.setInteger(2);
    EXPECT_FALSE(a.isEquivalent(&negative)) << "another class with equal parameters";
    NEGATIVE_EFFECT untouched;
    a.copyParametersTo(&untouched);
    EXPECT_EQ(untouched.viewFloat(), 1.0f);
}

// Key frames: 0.2 and 0.6 at 0.5 give 0.4; nothing changes when the second
// version is not newer or the effect is missing from a file.
TEST_F(ContrastFileTest, KeyFramesBlendTheAmount) {
    checkKeyFrames<CONTRAST_EFFECT>(
        [](PERS_OBJECT_FILE*) {
            auto* effect = new CONTRAST_EFFECT;
            effect->setContrast(0.2f);
            return effect;
        },
        [](PERS_OBJECT* object) { static_cast<CONTRAST_EFFECT*>(object)->setContrast(0.6f); },
        [&](CONTRAST_EFFECT* effect, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to, PERS_OBJECT_FILE& empty) {
            float amount = 0;
            EXPECT_FALSE(effect->interpolateObjects(&to, &from, 0.5f)) << "the second version is not newer";
            EXPECT_FALSE(effect->interpolateObjects(&from, &empty, 0.5f));
            effect->viewContrast(&amount);
            EXPECT_EQ(amount, 0.2f);
            EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.5f));
            ASSERT_NO_FAILURE();
            effect->viewContrast(&amount);
            EXPECT_FLOAT_EQ(amount, 0.4f);
            EXPECT_EQ(amount, 0.2f + (0.6f - 0.2f) * 0.5f);
        });
}

// ---------------------------------------------------------------------------
// The operation

TEST_F(ContrastFileTest, TheOpReadsAndWritesTheAmount) {
    CONTRAST_OP op;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewKind(), 23);
    EXPECT_EQ(op.viewClassId(), 119);
    EXPECT_STREQ(op.viewOpName(), "Contrast");
    EXPECT_FALSE(op.viewSharedFill());
    EXPECT_EQ(op.viewPerformForm(), EFFECT_PERFORM_FORM::STANDARD);
    GEOM_INTERP* interp = reinterpret_cast<GEOM_INTERP*>(&op);
    float amount = 9;
    op.viewContrast(&interp, &amount);
    EXPECT_EQ(interp, op.viewBrush());
    EXPECT_EQ(amount, 0.0f);
    op.setContrast(-4.5f);  // stored as given
    op.viewContrast(nullptr, &amount);
    EXPECT_EQ(amount, -4.5f);
    CONTRAST_OP other;
    op.copyTo(&other);
    ASSERT_NO_FAILURE();
    other.viewContrast(nullptr, &amount);
    EXPECT_EQ(amount, -4.5f);
    EXPECT_TRUE(other.isEquivalent(&op));
    EXPECT_NE(viewEffectPairMakers(119).make_op, nullptr);
    EXPECT_NE(dynamic_cast<CONTRAST_OP*>(viewCachedObject("ContrastOp")), nullptr);
}

}  // namespace
