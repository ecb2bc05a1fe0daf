// End Points: the tables of the worked ranges (identity, a hard step, a
// narrowed output, falling and crossed ranges, fractions past 0..1 held),
// every alpha and level of the pixel rule against the division typed again
// here, both roads through pictures and a store against that rule, the same
// bytes at every thread count and tile size, the body through a real object
// file (fields at their offsets, an older shorter body read with zeros),
// key frames, and the operation's record.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/tonal/end_points.h"
#include "engine/effects/tonal/tonal_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"
#include "support/object_round_trip.h"
#include "support/effect_roads.h"
#include "support/stored_bytes.h"
#include "support/tonal_reference.h"

namespace {

using u8 = std::uint8_t;
using Table = std::vector<std::int32_t>;
using EndPointsTables = std::array<std::array<std::int32_t, 256>, 4>;

END_POINTS_PARAMS endPointsRecord(float out_lo, float out_hi, float in_lo, float in_hi) {
    END_POINTS_PARAMS p;
    p.output_low = out_lo;
    p.output_high = out_hi;
    for (auto& range : p.input) range = {in_lo, in_hi};
    return p;
}

Table endPointsTable(const END_POINTS_EFFECT& effect, int k) {
    const std::int32_t* t = effect.viewTable(k);
    return t ? Table(t, t + 256) : Table();
}

// The rules typed again (support/tonal_reference.h).
using tonal_reference::endPointsRule;

EndPointsTables tablesOf(const END_POINTS_EFFECT& effect) {
    EndPointsTables t{};
    for (int k = 0; k < 4; ++k) std::memcpy(t[k].data(), effect.viewTable(k), 256 * sizeof(std::int32_t));
    return t;
}

class EndPointsTest : public point_roads::PointEffectRoadsTest {};

// ---------------------------------------------------------------------------
// Tables

TEST_F(EndPointsTest, TheTablesOfTheWorkedRanges) {
    Table identity(256), step(256), narrowed(256), falling(256), crossed(256);
    for (int i = 0; i < 256; ++i) {
        identity[i] = i;
        step[i] = i < 127 ? 0 : 255;
        narrowed[i] = i == 0 ? 51 : static_cast<std::int32_t>(51.0f + static_cast<float>(i) * (153.0f / 255.0f));
        falling[i] = i == 0 ? 255 : static_cast<std::int32_t>(255.0f + static_cast<float>(i) * (-255.0f / 255.0f));
        // in_lo 0.6 (153) above in_hi 0.2 (51): L up to 153, H after.
        crossed[i] = i <= 153 ? 0 : 255;
    }
    Table flat(256, 127), quarter(256);
    // Input 0.25..0.75 (63..191): L up to 63, then trunc((i - 63) x 255 /
    // 128), H from 192 on.
    for (int i = 0; i < 256; ++i)
        quarter[i] = i <= 63 ? 0 : i <= 191 ? static_cast<std::int32_t>(static_cast<float>(i - 63) * (255.0f / 128.0f)) : 255;
    struct CASE {
        const char* what;
        float out_lo, out_hi, in_lo, in_hi;
        const Table& want;
    } const CASES[] = {
        {"new parameters: identity", 0.0f, 1.0f, 0.0f, 1.0f, identity},
        {"input 0.5 to 0.5: a hard step at 127", 0.0f, 1.0f, 0.5f, 0.5f, step},
        {"output 0.2 to 0.8", 0.2f, 0.8f, 0.0f, 1.0f, narrowed},
        {"a falling output", 1.0f, 0.0f, 0.0f, 1.0f, falling},
        {"input low above input high", 0.0f, 1.0f, 0.6f, 0.2f, crossed},
        {"one output level", 0.5f, 0.5f, 0.1f, 0.9f, flat},
        {"input 0.25 to 0.75", 0.0f, 1.0f, 0.25f, 0.75f, quarter},
        {"fractions past 0..1 held: identity", -0.5f, 3.0f, -2.0f, 1.5f, identity},
        {"NaN held to 0: a hard step at 0", 0.0f, 1.0f, 0.0f, std::nanf(""), Table(256, 255)},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        END_POINTS_EFFECT effect;
        const END_POINTS_PARAMS p = endPointsRecord(c.out_lo, c.out_hi, c.in_lo, c.in_hi);
        effect.setParams(&p);
        effect.initEffect(nullptr, RGBA8);
        ASSERT_NO_FAILURE();
        for (int k = 0; k < END_POINTS_EFFECT::COMPONENTS; ++k) EXPECT_EQ(endPointsTable(effect, k), c.want) << k;
    }
    // The narrowed output: 51 at 0, 204 = 51 + trunc(0.6 x 255) at 255,
    // never falling between.
    EXPECT_EQ(narrowed[0], 51);
    EXPECT_EQ(narrowed[255], 204);
    for (int i = 1; i < 256; ++i) EXPECT_GE(narrowed[i], narrowed[i - 1]);
    // Each component its own input range.
    END_POINTS_EFFECT effect;
    END_POINTS_PARAMS p;
    p.input[1] = {0.5f, 0.5f};
    p.input[3] = {0.2f, 0.2f};
    effect.setParams(&p);
    effect.initEffect(nullptr, CMYKA8);
    EXPECT_EQ(endPointsTable(effect, 0), identity);
    EXPECT_EQ(endPointsTable(effect, 1), step);
    EXPECT_EQ(endPointsTable(effect, 2), identity);
    EXPECT_EQ(endPointsTable(effect, 3)[50], 0);
    EXPECT_EQ(endPointsTable(effect, 3)[51], 255);
    EXPECT_EQ(effect.viewTable(4), nullptr);
}

// ---------------------------------------------------------------------------
// Pixels

// Worked pixels (alpha first) through an output of 0.2 to 0.8.
TEST_F(EndPointsTest, WorkedPixels) {
    struct CASE {
        const char* what;
        Otype type;
        std::vector<u8> in, out;
    } const CASES[] = {
        // Opaque: table[v] without division: 51 + trunc(v x 0.6).
        {"opaque", RGBA8, {255, 0, 100, 255}, {255, 51, 111, 204}},
        // Clear: unchanged (even with colours, which a clear pixel never
        // has).
        {"clear", RGBA8, {0, 0, 0, 0}, {0, 0, 0, 0}},
        // Alpha 128: 64 -> level 127 -> 127 x 0.6 + 51 = 127 -> 127 x 128 /
        // 255 = 63; 0 -> 51 -> 25; 128 -> 255 -> 204 -> 102.
        {"half", RGBA8, {128, 64, 0, 128}, {128, 63, 25, 102}},
        // A colour above its alpha is held to level 255.
        {"colour above alpha", RGBA8, {100, 200, 100, 1}, {100, 80, 80, 20}},
        {"grey with alpha", GRAYA8, {255, 10}, {255, 57}},
        {"CMYK", CMYKA8, {255, 0, 10, 20, 255}, {255, 51, 57, 63, 204}},
        {"grey without alpha", GRAY8, {77}, {77}},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        END_POINTS_EFFECT effect;
        const END_POINTS_PARAMS p = endPointsRecord(0.2f, 0.8f, 0.0f, 1.0f);
        effect.setParams(&p);
        effect.initEffect(nullptr, c.type);
        std::vector<u8> px = c.in;
        effect.applyToPixels(px.data(), 1);
        EXPECT_EQ(px, c.out);
    }
}

// Every alpha and colour byte through both rules, for several ranges,
// against the division typed again.
TEST_F(EndPointsTest, EveryAlphaAndLevelFollowsTheDivision) {
    const END_POINTS_PARAMS RECORDS[] = {endPointsRecord(0.2f, 0.8f, 0.1f, 0.7f),
                                         endPointsRecord(0.9f, 0.05f, 0.3f, 0.35f),
                                         endPointsRecord(0.0f, 1.0f, 0.5f, 0.5f)};
    // The whole-area rule reads the store's type.
    StorePtr source = storeOf(4, 4, RGBA8, std::vector<u8>(64, 0));
    for (const END_POINTS_PARAMS& p : RECORDS) {
        END_POINTS_EFFECT effect;
        effect.setParams(&p);
        effect.initEffect(source.get(), RGBA8);
        ASSERT_NO_FAILURE();
        const EndPointsTables tables = tablesOf(effect);
        // Every (a, v) as one RGBA8 pixel with v in all three colours.
        std::vector<u8> in(256 * 256 * 4), want(in.size(), 0);
        for (int a = 0; a < 256; ++a)
            for (int v = 0; v < 256; ++v) {
                u8* px = &in[(static_cast<std::size_t>(a) * 256 + v) * 4];
                px[0] = static_cast<u8>(a);
                px[1] = px[2] = px[3] = static_cast<u8>(v);
            }
        for (std::size_t i = 0; i < in.size(); i += 4) endPointsRule(tables, &in[i], &want[i], 4);
        // The whole-area rule into a cleared block; the vector rule in place
        // (a clear pixel unchanged there).
        std::vector<u8> block(in.size(), 0);
        effect._updatePixels(in.data(), block.data(), 256 * 4, BBOX(0, 0, 255, 255));
        EXPECT_EQ(block, want);
        std::vector<u8> vector = in;
        effect.applyToPixels(vector.data(), 256 * 256);
        std::vector<u8> want_vector = want;
        std::memcpy(want_vector.data(), in.data(), 256 * 4);  // the clear row kept
        EXPECT_EQ(vector, want_vector);
    }
}

// Both roads through the opaque and the cut-out picture and over a store,
// against the rule on the same roads (and applied directly where nothing is
// composited); the same bytes at every thread count and tile size.
TEST_F(EndPointsTest, BothRoadsFollowTheRuleAtEveryThreadCountAndTileSize) {
    END_POINTS_PARAMS p = endPointsRecord(0.1f, 0.9f, 0.15f, 0.8f);
    p.input[1] = {0.3f, 0.6f};
    p.input[2] = {0.7f, 0.2f};
    const auto make = [p]() -> std::unique_ptr<EFFECT> {
        auto effect = std::make_unique<END_POINTS_EFFECT>();
        effect->setParams(&p);
        return effect;
    };
    END_POINTS_EFFECT built;
    built.setParams(&p);
    built.initEffect(nullptr, RGBA8);
    const EndPointsTables tables = tablesOf(built);
    const point_roads::PixelRule rule = [tables](const u8* in, u8* out, int b, bool) {
        endPointsRule(tables, in, out, b);
    };
    expectRoadsMatchRule(make, rule, "end_points");
    expectThreadAndTileIdentity(make, "end_points");
}

// ---------------------------------------------------------------------------
// The body, the copy and key frames

class EndPointsFileTest : public ObjectRoundTripTest {};

// The record at its offsets in the stored body (byte i is body byte i + 4).
StoredBytes endPointsStored(const END_POINTS_PARAMS& p, float f, std::int32_t word) {
    StoredBytes s(52);
    s.f32(0, f).i32(4, word).f32(8, p.output_low).f32(12, p.output_high);
    for (int k = 0; k < 4; ++k) s.f32(20 + 8 * k, p.input[k].low).f32(24 + 8 * k, p.input[k].high);
    return s;
}

TEST_F(EndPointsFileTest, TheBodyIsStoredFieldByFieldAndReadBack) {
    END_POINTS_EFFECT fresh;
    EXPECT_EQ(fresh.viewBodyLength() + 4, 56);
    EXPECT_EQ(fresh.viewLinkSlotCount(), 0);
    std::vector<u8> golden = endPointsStored(END_POINTS_PARAMS{}, 1.0f, 0).bytes();
    golden[16] = 1;  // the picker: the white point
    EXPECT_EQ(storedBody(&fresh), golden) << "a new effect";

    auto* effect = new END_POINTS_EFFECT;
    END_POINTS_PARAMS p = endPointsRecord(0.125f, 0.75f, 0.0625f, 0.5f);
    p.picker = 0;
    p.padding[1] = 0x5A;
    p.input[3] = {0.25f, 1.0f};
    effect->setParams(&p);
    effect->setFloat(2.5f);
    effect->setInteger(-9);
    const std::vector<std::int32_t> ids = writeObjects("end_points.q418", {effect});
    auto* loaded = readBack<END_POINTS_EFFECT>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 240);
    golden = endPointsStored(p, 2.5f, -9).bytes();
    golden[18] = 0x5A;
    EXPECT_EQ(storedBody(loaded), golden);
    // The hand-laid bytes of one field: output high 0.75 at body 16.
    EXPECT_EQ(std::vector<u8>(golden.begin() + 12, golden.begin() + 16), (std::vector<u8>{0x00, 0x00, 0x40, 0x3F}));
    END_POINTS_PARAMS back;
    loaded->viewParams(&back);
    EXPECT_EQ(std::memcmp(&back.input, &p.input, sizeof p.input), 0);
    EXPECT_EQ(back.picker, 0);
    EXPECT_EQ(back.padding[1], 0x5A);
    END_POINTS_EFFECT twin;
    twin.setParams(&p);
    twin.setFloat(2.5f);
    twin.setInteger(-9);
    EXPECT_TRUE(loaded->isEquivalent(&twin));
}

// A body stored by an older, shorter layout reads zeros past its end.
TEST_F(EndPointsFileTest, AShorterStoredBodyWidensWithZeros) {
    struct OLDER {
        const char* name;
        std::uint16_t end_points_size;
        std::int32_t stored_length;
    } const CASES[] = {{"the point effect only", 12, 8}, {"the output range only", 20, 16}};
    for (const OLDER& c : CASES) {
        SCOPED_TRACE(c.name);
        std::int32_t schema_id = 0, id = 0;
        VL_PATH path = pathOf(std::string(c.name) + ".pof");
        {
            PERS_OBJECT_FILE file(&path);
            file.create(0);
            auto* schema =
                new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
            schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (END_POINTS_EFFECT::CLASS_ID - 1),
                                  c.end_points_size);
            file.addObject(schema);
            ENTITY_DATA_REF ref;
            file.createEntity(END_POINTS_EFFECT::CLASS_ID, c.stored_length, 0, -1, -1, &id, &ref);
            // float 0.5, word 3, output 0.25 to 0.75.
            const std::vector<u8> bytes = StoredBytes(16).f32(0, 0.5f).i32(4, 3).f32(8, 0.25f).f32(12, 0.75f).bytes();
            file.viewStore()->setStamp(id, bytes.data());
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
        auto* older = dynamic_cast<END_POINTS_EFFECT*>(object);
        ASSERT_NE(older, nullptr);
        EXPECT_EQ(older->viewFloat(), 0.5f);
        EXPECT_EQ(older->viewInteger(), 3);
        END_POINTS_PARAMS p;
        older->viewParams(&p);
        const bool range = c.stored_length > 8;
        EXPECT_EQ(p.output_low, range ? 0.25f : 0.0f);
        EXPECT_EQ(p.output_high, range ? 0.75f : 0.0f);
        EXPECT_EQ(p.picker, 0);
        for (const auto& r : p.input) {
            EXPECT_EQ(r.low, 0.0f);
            EXPECT_EQ(r.high, 0.0f);
        }
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
}

// Equivalence bit for bit (padding included), copies into its own class
// only, duplicates.
TEST_F(EndPointsFileTest, EquivalenceCopyAndDuplicate) {
    END_POINTS_EFFECT a, b;
    EXPECT_TRUE(a.isEquivalent(&b));
    END_POINTS_PARAMS p;
    p.padding[2] = 1;
    b.setParams(&p);
    EXPECT_FALSE(a.isEquivalent(&b)) << "the padding is compared";
    p = endPointsRecord(0.0f, 1.0f, -0.0f, 1.0f);
    b.setParams(&p);
    EXPECT_FALSE(a.isEquivalent(&b)) << "-0.0 is another bit pattern";
    p = endPointsRecord(0.3f, 0.6f, 0.1f, 0.2f);
    b.setParams(&p);
    b.setInteger(4);
    b.copyParametersTo(&a);
    EXPECT_TRUE(a.isEquivalent(&b));
    EXPECT_EQ(a.viewInteger(), 4);
    EFFECT* copy = nullptr;
    b.duplicate(&copy);
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<EFFECT> own(copy);
    EXPECT_EQ(copy->viewClassId(), 240);
    EXPECT_TRUE(copy->isEquivalent(&b));
    NEGATIVE_EFFECT negative;
    EXPECT_FALSE(a.isEquivalent(&negative));
    EXPECT_FALSE(a.isEquivalent(nullptr));
    a.copyParametersTo(&negative);
    EXPECT_EQ(negative.viewInteger(), 0) << "another class: left";
}

// Key frames: every float between the two versions, the picker flag A's;
// an effect missing from a file, or not newer there, stays.
TEST_F(EndPointsFileTest, KeyFramesInterpolateEveryFloatAndTakeAsFlag) {
    const END_POINTS_PARAMS pa = endPointsRecord(0.0f, 1.0f, 0.2f, 0.6f);
    END_POINTS_PARAMS pb = endPointsRecord(0.4f, 0.5f, 0.6f, 1.0f);
    pb.picker = 0;
    pb.input[2] = {0.0f, 0.0f};
    checkKeyFrames<END_POINTS_EFFECT>(
        [&](PERS_OBJECT_FILE*) {
            auto* effect = new END_POINTS_EFFECT;
            effect->setParams(&pa);
            return effect;
        },
        [&](PERS_OBJECT* object) { static_cast<END_POINTS_EFFECT*>(object)->setParams(&pb); },
        [&](END_POINTS_EFFECT* effect, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to, PERS_OBJECT_FILE& empty) {
            EXPECT_FALSE(effect->interpolateObjects(&from, &empty, 0.25f));
            EXPECT_FALSE(effect->interpolateObjects(&to, &from, 0.25f)) << "the second version is older";
            END_POINTS_PARAMS got;
            effect->viewParams(&got);
            EXPECT_EQ(got.output_low, 0.0f);
            EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.25f));
            ASSERT_NO_FAILURE();
            effect->viewParams(&got);
            const auto mid = [](float x, float y) { return x + (y - x) * 0.25f; };
            EXPECT_EQ(got.output_low, mid(0.0f, 0.4f));
            EXPECT_EQ(got.output_high, mid(1.0f, 0.5f));
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(got.input[k].low, mid(pa.input[k].low, pb.input[k].low)) << k;
                EXPECT_EQ(got.input[k].high, mid(pa.input[k].high, pb.input[k].high)) << k;
            }
            EXPECT_EQ(got.picker, 1) << "A's flag";
        });
}

// ---------------------------------------------------------------------------
// The operation

TEST_F(EndPointsFileTest, TheOpHandsTheRecordToItsEffect) {
    END_POINTS_OP op;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewKind(), 85);
    EXPECT_EQ(op.viewClassId(), 245);
    EXPECT_STREQ(op.viewOpName(), "End Points");
    EXPECT_TRUE(op.viewSharedFill());
    EXPECT_EQ(op.viewPerformForm(), EFFECT_PERFORM_FORM::NO_SHAPE);
    const END_POINTS_PARAMS p = endPointsRecord(0.1f, 0.2f, 0.3f, 0.4f);
    op.setParams(&p);
    GEOM_INTERP* interp = reinterpret_cast<GEOM_INTERP*>(&op);
    END_POINTS_PARAMS back;
    op.viewParams(&interp, &back);
    EXPECT_EQ(interp, op.viewBrush());
    EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
    END_POINTS_OP other;
    op.copyTo(&other);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(other.isEquivalent(&op));
    other.viewParams(nullptr, &back);
    EXPECT_EQ(back.output_high, 0.2f);
    // The catalogue's row is built; the session hands out an op of it.
    const EFFECT_PAIR_MAKERS makers = viewEffectPairMakers(245);
    EXPECT_NE(makers.make_op, nullptr);
    EXPECT_NE(makers.make_effect, nullptr);
    EXPECT_NE(dynamic_cast<END_POINTS_OP*>(viewCachedObject("EndPointsOp")), nullptr);
}

}  // namespace
