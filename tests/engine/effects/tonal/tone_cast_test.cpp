// Tone Cast: the tables of the worked curves (new parameters, an inverting
// master, a red curve added to it, a smooth curve of 256 rendered points
// and one of fewer), the failures of a curve and what they leave, points
// past 0..1 held, both pixel rules for every alpha and level against the
// rules typed again here, both roads through pictures and a store at every
// thread count and tile size, the 696-byte body through a real object file,
// the record copy, key frames, and the operation.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/tonal/tonal_effects.h"
#include "engine/effects/tonal/tone_cast.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"
#include "support/object_round_trip.h"
#include "support/effect_roads.h"
#include "support/stored_bytes.h"
#include "support/tonal_reference.h"

namespace {

using u8 = std::uint8_t;
using CastTable = std::vector<std::int32_t>;
using CastTables = std::array<std::array<std::int32_t, 256>, 5>;

CastTable castTable(const TONE_CAST_EFFECT& effect, int k) {
    const std::int32_t* t = effect.viewTable(k);
    return t ? CastTable(t, t + 256) : CastTable();
}

CastTables castTablesOf(const TONE_CAST_EFFECT& effect) {
    CastTables t{};
    for (int k = 1; k < 5; ++k) std::memcpy(t[k].data(), effect.viewTable(k), 256 * sizeof(std::int32_t));
    return t;
}

// The rules typed again (support/tonal_reference.h).
using tonal_reference::castCurve;
using tonal_reference::identityTable;
using tonal_reference::straightTable;
using tonal_reference::toneCastRule;

TONE_CAST_PARAMS castRecord(const ToneCastChannelSpec& master) {
    TONE_CAST_PARAMS p = TONE_CAST_EFFECT::defaultParams();
    p.channel_curve[0] = master;
    return p;
}

class ToneCastTest : public point_roads::PointEffectRoadsTest {};

// ---------------------------------------------------------------------------
// Tables

TEST_F(ToneCastTest, TheTablesOfTheWorkedCurves) {
    CastTable inverted(256), red(256);
    for (int i = 0; i < 256; ++i) {
        inverted[i] = 255 - i;
        red[i] = std::clamp(255 - i + 127 - i, 0, 255);
    }
    const ToneCastChannelSpec inverting = castCurve({{0.0f, 1.0f}, {1.0f, 0.0f}});
    struct CASE {
        const char* what;
        TONE_CAST_PARAMS record;
        CastTable want[4];
    };
    TONE_CAST_PARAMS with_red = castRecord(inverting);
    with_red.channel_curve[1] = castCurve({{0.0f, 0.5f}, {1.0f, 0.5f}});
    // The mend: a stored point past 1 (and one below 0, a level above 1)
    // held to 0..1 before rendering: in-range tables.
    TONE_CAST_PARAMS outside = TONE_CAST_EFFECT::defaultParams();
    outside.channel_curve[0] = castCurve({{-0.3f, 0.0f}, {0.5f, 0.5f}, {1.5f, 1.0f}});
    outside.channel_curve[2] = castCurve({{0.0f, 0.0f}, {1.5f, 2.0f}});
    const CASE CASES[] = {
        {"new parameters", TONE_CAST_EFFECT::defaultParams(),
         {identityTable(), identityTable(), identityTable(), identityTable()}},
        {"an inverting master", castRecord(inverting), {inverted, inverted, inverted, inverted}},
        {"a red curve added", with_red, {red, inverted, inverted, inverted}},
        {"points past 0..1 held", outside, {identityTable(), identityTable(), identityTable(), identityTable()}},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        TONE_CAST_EFFECT effect;
        effect.setParams(&c.record);
        effect.initEffect(nullptr, CMYKA8);
        ASSERT_NO_FAILURE();
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(castTable(effect, k), c.want[k - 1]) << "table " << k;
    }
    TONE_CAST_EFFECT effect;
    EXPECT_EQ(effect.viewTable(0), nullptr) << "table 0 is never used";
    EXPECT_EQ(effect.viewTable(5), nullptr);
}

// A smooth curve rendering 256 points takes its table from the rendered y
// directly; a smooth curve rendering fewer is tabled by straight segments
// between the rendered points; as a master and as a component curve.
TEST_F(ToneCastTest, SmoothCurvesOfAllLevelsAndOfFewer) {
    const ToneCastChannelSpec full = castCurve({{0.0f, 0.0f}, {0.3f, 0.6f}, {0.7f, 0.75f}, {1.0f, 1.0f}}, 1);
    const ToneCastChannelSpec part = castCurve({{0.2f, 0.1f}, {0.5f, 0.6f}, {0.8f, 0.9f}}, 1);
    ToneCastCurve full_curve, part_curve;
    TONE_CAST_EFFECT::renderCurve(full, full_curve);
    TONE_CAST_EFFECT::renderCurve(part, part_curve);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(full_curve.count, 256);
    ASSERT_LT(part_curve.count, 256);
    ASSERT_GT(part_curve.count, 100);
    CastTable direct(256), direct_component(256);
    for (int i = 0; i < 256; ++i) {
        direct[i] = static_cast<std::int32_t>(full_curve.y[i] * 255.0f);
        direct_component[i] = std::clamp(i + static_cast<std::int32_t>(255.0f * full_curve.y[i]) - i, 0, 255);
    }
    // The straight path reads the last level from the segment before it:
    // the direct path must not (the curve's last y is 1, its level 255).
    EXPECT_EQ(direct[255], 255);
    const CastTable segments = straightTable(part_curve, CastTable(256, 0), false);
    const CastTable segments_component = straightTable(part_curve, identityTable(), true);
    struct CASE {
        const char* what;
        ToneCastChannelSpec master, red;
        CastTable want_red;
    } const CASES[] = {
        {"256 points, master", full, castCurve({{0.0f, 0.0f}, {1.0f, 1.0f}}), direct},
        {"256 points, component", castCurve({{0.0f, 0.0f}, {1.0f, 1.0f}}), full, direct_component},
        {"fewer points, master", part, castCurve({{0.0f, 0.0f}, {1.0f, 1.0f}}),
         [&] {
             CastTable t = segments;
             for (std::int32_t& v : t) v = std::clamp(v, 0, 255);
             return t;
         }()},
        {"fewer points, component", castCurve({{0.0f, 0.0f}, {1.0f, 1.0f}}), part, segments_component},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        TONE_CAST_PARAMS p = castRecord(c.master);
        p.channel_curve[1] = c.red;
        TONE_CAST_EFFECT effect;
        effect.setParams(&p);
        effect.initEffect(nullptr, RGBA8);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(castTable(effect, 1), c.want_red);
    }
    // The master table alone is not held to 0..255: a master over 255
    // would show; the straight segments of the partial curve as tabled.
    CastTable map(256, -7);
    TONE_CAST_EFFECT::_setMapArray(map.data(), part);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(map, segments);
}

// A curve whose x do not rise is refused by the renderer before any entry of
// its table is written; the tables built before keep theirs, the next pass
// builds all four again. A stored count outside 2..16 is refused too.
TEST_F(ToneCastTest, ARefusedCurveStopsThePassAndTheNextPassBuildsAgain) {
    const ToneCastChannelSpec inverting = castCurve({{0.0f, 1.0f}, {1.0f, 0.0f}});
    TONE_CAST_PARAMS p = castRecord(inverting);
    p.channel_curve[1] = castCurve({{0.0f, 0.5f}, {1.0f, 0.5f}});
    p.channel_curve[2] = castCurve({{0.0f, 0.0f}, {0.5f, 0.2f}, {0.4f, 1.0f}});
    TONE_CAST_EFFECT effect;
    effect.setParams(&p);
    effect.initEffect(nullptr, RGBA8);
    EXPECT_EQ(statusCode(), -38003);
    EXPECT_STREQ(statusMessage(), "x should be in increasing order");
    clearError();
    CastTable inverted(256), red(256);
    for (int i = 0; i < 256; ++i) {
        inverted[i] = 255 - i;
        red[i] = std::clamp(382 - 2 * i, 0, 255);
    }
    EXPECT_EQ(castTable(effect, 1), red) << "built before the refused curve";
    EXPECT_EQ(castTable(effect, 2), inverted) << "the master only: nothing of the refused curve";
    EXPECT_EQ(castTable(effect, 3), inverted);
    // Mended, the next pass builds every table whole.
    p.channel_curve[2] = castCurve({{0.0f, 1.0f}, {1.0f, 1.0f}});
    effect.setParams(&p);
    effect.initEffect(nullptr, RGBA8);
    ASSERT_NO_FAILURE();
    CastTable lifted(256);
    for (int i = 0; i < 256; ++i) lifted[i] = std::clamp(255 - i + 255 - i, 0, 255);
    EXPECT_EQ(castTable(effect, 1), red);
    EXPECT_EQ(castTable(effect, 2), lifted);
    EXPECT_EQ(castTable(effect, 3), inverted);

    // Stored counts the renderer refuses: none and seventeen.
    for (const std::int32_t count : {0, 17}) {
        SCOPED_TRACE(count);
        TONE_CAST_EFFECT stored;
        stored.setBodyInt32(TONE_CAST_EFFECT::PARAMS_OFFSET + 4 + TONE_CAST_EFFECT::SPEC_BYTES * 3 + 4, count);
        stored.initEffect(nullptr, RGBA8);
        EXPECT_EQ(statusCode(), -38002);
        EXPECT_STREQ(statusMessage(), "src_chan.num_pts out of range");
        clearError();
    }
}

// ---------------------------------------------------------------------------
// Pixels

TEST_F(ToneCastTest, WorkedPixelsOfBothRules) {
    // The inverting master; alpha first.
    struct CASE {
        const char* what;
        std::vector<u8> in, vector_out, block_out;
    } const CASES[] = {
        {"opaque", {255, 0, 100, 255}, {255, 255, 155, 0}, {255, 255, 155, 0}},
        // The vector rule looks the premultiplied byte up (64 -> 191); the
        // block rule un-premultiplies (64 -> 127 -> 128 -> 64).
        {"half", {128, 64, 0, 128}, {128, 191, 255, 127}, {128, 64, 128, 0}},
        // A clear pixel: unchanged on the vector road, its colours left
        // cleared on the whole-area road.
        {"clear", {0, 9, 9, 9}, {0, 9, 9, 9}, {0, 0, 0, 0}},
        // A colour above its alpha: level 255 on the whole-area road.
        {"colour above alpha", {100, 200, 50, 0}, {100, 55, 205, 255}, {100, 0, 50, 100}},
    };
    StorePtr source = storeOf(4, 4, RGBA8, std::vector<u8>(64, 0));
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        TONE_CAST_EFFECT effect;
        const TONE_CAST_PARAMS p = castRecord(castCurve({{0.0f, 1.0f}, {1.0f, 0.0f}}));
        effect.setParams(&p);
        effect.initEffect(source.get(), RGBA8);
        ASSERT_NO_FAILURE();
        std::vector<u8> vector = c.in;
        effect.applyToPixels(vector.data(), 1);
        EXPECT_EQ(vector, c.vector_out);
        std::vector<u8> block(4, 0);
        effect._updatePixels(const_cast<u8*>(c.in.data()), block.data(), 4, BBOX(0, 0, 0, 0));
        EXPECT_EQ(block, c.block_out);
    }
    // New parameters keep a semi-transparent pixel on the whole-area road:
    // (2, 1) goes to level 127 and back to 1 (truncating twice would give
    // 0), (200, 150) to level 191 and back to 150 (not 149).
    TONE_CAST_EFFECT fresh;
    fresh.initEffect(source.get(), RGBA8);
    std::vector<u8> kept = {2, 1, 0, 2, 200, 150, 3, 199};
    std::vector<u8> block(8, 0);
    fresh._updatePixels(kept.data(), block.data(), 8, BBOX(0, 0, 1, 0));
    EXPECT_EQ(block, kept);
}

// Every alpha and colour byte through both rules against the rules typed
// again, for a curve set with every kind of curve.
TEST_F(ToneCastTest, EveryAlphaAndLevelFollowsBothRules) {
    TONE_CAST_PARAMS p = castRecord(castCurve({{0.0f, 0.1f}, {0.4f, 0.7f}, {1.0f, 0.9f}}));
    p.channel_curve[1] = castCurve({{0.0f, 0.0f}, {0.25f, 0.5f}, {0.6f, 0.55f}, {1.0f, 1.0f}}, 1);
    p.channel_curve[2] = castCurve({{0.1f, 0.9f}, {0.9f, 0.2f}});
    p.channel_curve[3] = castCurve({{0.2f, 0.1f}, {0.5f, 0.6f}, {0.8f, 0.9f}}, 1);
    StorePtr source = storeOf(4, 4, RGBA8, std::vector<u8>(64, 0));
    TONE_CAST_EFFECT effect;
    effect.setParams(&p);
    effect.initEffect(source.get(), RGBA8);
    ASSERT_NO_FAILURE();
    const CastTables tables = castTablesOf(effect);
    std::vector<u8> in(256 * 256 * 4);
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            u8* px = &in[(static_cast<std::size_t>(a) * 256 + v) * 4];
            px[0] = static_cast<u8>(a);
            px[1] = px[2] = px[3] = static_cast<u8>(v);
        }
    std::vector<u8> want_block(in.size(), 0), want_vector = in;
    for (std::size_t i = 0; i < in.size(); i += 4) {
        toneCastRule(tables, &in[i], &want_block[i], 4, true);
        toneCastRule(tables, &in[i], &want_vector[i], 4, false);
    }
    std::vector<u8> block(in.size(), 0);
    effect._updatePixels(in.data(), block.data(), 256 * 4, BBOX(0, 0, 255, 255));
    EXPECT_EQ(block, want_block);
    std::vector<u8> vector = in;
    effect.applyToPixels(vector.data(), 256 * 256);
    EXPECT_EQ(vector, want_vector);
}

// Both roads through the opaque and the cut-out picture and over a store,
// against the rules on the same roads; the same bytes at every thread count
// and tile size. New parameters keep every pixel on every road.
TEST_F(ToneCastTest, BothRoadsFollowTheRulesAtEveryThreadCountAndTileSize) {
    TONE_CAST_PARAMS p = castRecord(castCurve({{0.0f, 1.0f}, {1.0f, 0.0f}}));
    p.channel_curve[1] = castCurve({{0.0f, 0.5f}, {1.0f, 0.5f}});
    p.channel_curve[3] = castCurve({{0.0f, 0.0f}, {0.3f, 0.6f}, {0.7f, 0.75f}, {1.0f, 1.0f}}, 1);
    const auto make = [p]() -> std::unique_ptr<EFFECT> {
        auto effect = std::make_unique<TONE_CAST_EFFECT>();
        effect->setParams(&p);
        return effect;
    };
    TONE_CAST_EFFECT built;
    built.setParams(&p);
    built.initEffect(nullptr, RGBA8);
    const CastTables tables = castTablesOf(built);
    expectRoadsMatchRule(
        make, [tables](const u8* in, u8* out, int b, bool block) { toneCastRule(tables, in, out, b, block); },
        "tone_cast");
    expectThreadAndTileIdentity(make, "tone_cast");

    expectFreshLeavesRoadsAlone<TONE_CAST_EFFECT>("new parameters");
}

// ---------------------------------------------------------------------------
// The body, the record copy and key frames

class ToneCastFileTest : public ObjectRoundTripTest {};

// The record at its stored offsets (byte i is body byte i + 4): channel at
// 8, curve s at 12 + 136 s (smooth byte, three padding bytes, count, 16 x,
// 16 y).
StoredBytes toneCastStored(const TONE_CAST_PARAMS& p, float f, std::int32_t word) {
    StoredBytes s(692);
    s.f32(0, f).i32(4, word).i32(8, p.channel);
    for (int c = 0; c < 5; ++c) {
        const std::size_t at = 12 + 136 * static_cast<std::size_t>(c);
        s.i32(at + 4, static_cast<std::int32_t>(p.channel_curve[c].num_pts));
        for (std::size_t i = 0; i < 16; ++i) s.f32(at + 8 + 4 * i, p.channel_curve[c].x[i]).f32(at + 72 + 4 * i, p.channel_curve[c].y[i]);
    }
    return s;
}

TEST_F(ToneCastFileTest, TheBodyIsStoredFieldByFieldAndReadBack) {
    TONE_CAST_EFFECT fresh;
    EXPECT_EQ(fresh.viewBodyLength() + 4, 696);
    EXPECT_EQ(storedBody(&fresh), toneCastStored(TONE_CAST_EFFECT::defaultParams(), 1.0f, 0).bytes());

    auto* effect = new TONE_CAST_EFFECT;
    TONE_CAST_PARAMS p = castRecord(castCurve({{0.0f, 0.25f}, {0.5f, 0.5f}, {1.0f, 0.75f}}, 1));
    p.channel = 3;
    p.channel_curve[3] = castCurve({{0.0f, 1.0f}, {0.125f, 0.5f}, {0.25f, 0.0f}, {1.0f, 1.0f}});
    effect->setParams(&p);
    effect->setFloat(0.5f);
    effect->setInteger(11);
    const std::vector<std::int32_t> ids = writeObjects("tone_cast.q418", {effect});
    auto* loaded = readBack<TONE_CAST_EFFECT>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 241);
    EXPECT_EQ(loaded->viewLinkSlotCount(), 0);
    std::vector<u8> golden = toneCastStored(p, 0.5f, 11).bytes();
    golden[12] = 1;  // the master is smooth
    EXPECT_EQ(storedBody(loaded), golden);
    // Hand-laid bytes: curve 3's count 4 at stored 12 + 408 + 4, its second
    // y 0.5 at stored 12 + 408 + 76.
    EXPECT_EQ(std::vector<u8>(golden.begin() + 424, golden.begin() + 428), (std::vector<u8>{4, 0, 0, 0}));
    EXPECT_EQ(std::vector<u8>(golden.begin() + 496, golden.begin() + 500), (std::vector<u8>{0x00, 0x00, 0x00, 0x3F}));
    TONE_CAST_EFFECT twin;
    twin.setParams(&p);
    twin.setFloat(0.5f);
    twin.setInteger(11);
    EXPECT_TRUE(loaded->isEquivalent(&twin));
}

// A body stored by an older, shorter layout reads zeros past its end.
TEST_F(ToneCastFileTest, AShorterStoredBodyWidensWithZeros) {
    std::int32_t schema_id = 0, id = 0;
    VL_PATH path = pathOf("older.pof");
    {
        PERS_OBJECT_FILE file(&path);
        file.create(0);
        auto* schema =
            new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
        // Up to the master curve's count.
        schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (TONE_CAST_EFFECT::CLASS_ID - 1), 24);
        file.addObject(schema);
        ENTITY_DATA_REF ref;
        file.createEntity(TONE_CAST_EFFECT::CLASS_ID, 20, 0, -1, -1, &id, &ref);
        std::vector<u8> bytes = StoredBytes(20).f32(0, 1.0f).i32(8, 2).i32(16, 2).bytes();
        bytes[12] = 1;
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
    auto* older = dynamic_cast<TONE_CAST_EFFECT*>(object);
    ASSERT_NE(older, nullptr);
    std::vector<u8> want = StoredBytes(692).f32(0, 1.0f).i32(8, 2).i32(16, 2).bytes();
    want[12] = 1;
    EXPECT_EQ(storedBody(older), want);
    file.close(FALSE);
    ASSERT_NO_FAILURE();
}

// The record copy: a curve whose count is not 1..16 leaves the receiving
// curve as it was; only the first num_pts points and the smooth flag go
// (the padding stays); viewParams alike. Equivalence compares every point,
// also past the count.
TEST_F(ToneCastFileTest, TheRecordCopyAndEquivalence) {
    TONE_CAST_EFFECT target;
    TONE_CAST_PARAMS p = castRecord(castCurve({{0.0f, 1.0f}, {1.0f, 0.0f}}));
    p.channel = 2;
    p.channel_curve[1] = castCurve({{0.0f, 0.5f}, {1.0f, 0.5f}});
    target.setParams(&p);
    const std::vector<u8> before = storedBody(&target);
    TONE_CAST_PARAMS next = p;
    next.channel = 4;
    next.channel_curve[1].num_pts = 0;
    next.channel_curve[1].x[0] = 0.9f;
    next.channel_curve[2] = castCurve({{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}}, 7);
    next.channel_curve[2].x[5] = 0.77f;  // past the count: not copied
    target.setParams(&next);
    const std::vector<u8> after = storedBody(&target);
    const std::size_t spec1 = 12 + 136, spec2 = 12 + 272;
    EXPECT_EQ(std::vector<u8>(after.begin() + spec1, after.begin() + spec1 + 136),
              std::vector<u8>(before.begin() + spec1, before.begin() + spec1 + 136))
        << "a count of 0 keeps the receiving curve";
    EXPECT_EQ(after[spec2], 7) << "the smooth flag";
    EXPECT_EQ(after[8], 4) << "the channel";
    TONE_CAST_PARAMS back = TONE_CAST_EFFECT::defaultParams();
    back.channel_curve[2].x[5] = 0.5f;
    target.viewParams(&back);
    EXPECT_EQ(back.channel, 4);
    EXPECT_EQ(back.channel_curve[2].num_pts, 3u);
    EXPECT_EQ(back.channel_curve[2].mode, 7);
    EXPECT_EQ(back.channel_curve[2].x[2], 0.5f);
    EXPECT_EQ(back.channel_curve[2].x[5], 0.5f) << "past the count: the receiving record's";
    EXPECT_EQ(back.channel_curve[1].y[0], 0.5f);

    // Equivalence: every x and y, also past the count.
    TONE_CAST_EFFECT a, b;
    EXPECT_TRUE(a.isEquivalent(&b));
    b.setBodyFloat(TONE_CAST_EFFECT::PARAMS_OFFSET + 4 + 136 * 4 + 8 + 4 * 9, 0.25f);
    EXPECT_FALSE(a.isEquivalent(&b)) << "a point past the count";
    b.copyParametersTo(&a);
    EXPECT_FALSE(a.isEquivalent(&b)) << "the copy takes the counted points only";
    TONE_CAST_EFFECT c;
    c.setInteger(3);
    EXPECT_FALSE(a.isEquivalent(&c));
    c.copyParametersTo(&a);
    EXPECT_EQ(a.viewInteger(), 3);
    EFFECT* copy = nullptr;
    c.duplicate(&copy);
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<EFFECT> own(copy);
    EXPECT_EQ(copy->viewClassId(), 241);
    EXPECT_TRUE(copy->isEquivalent(&c));
    NEGATIVE_EFFECT negative;
    EXPECT_FALSE(c.isEquivalent(&negative));
    c.copyParametersTo(&negative);
    EXPECT_EQ(negative.viewInteger(), 0);
}

// Key frames: only the channel's curve blends, sampled on the curve with
// more points; the other curves stay; an effect missing from a file or not
// newer there stays.
TEST_F(ToneCastFileTest, KeyFramesBlendTheChannelsCurve) {
    // A flat curve at 0.5 renders at level 127.
    const float FLAT = 127.0f * 0.003921569f;
    struct CASE {
        const char* what;
        ToneCastChannelSpec a, b;
        std::vector<float> x, y;  // the blended points at t = 0.5
    } const CASES[] = {
        // A identity with two points, B three: B's x, A sampled there.
        {"fewer points in A", castCurve({{0.0f, 0.0f}, {1.0f, 1.0f}}),
         castCurve({{0.0f, 0.2f}, {0.5f, 0.8f}, {1.0f, 1.0f}}, 1), {0.0f, 0.5f, 1.0f}, {0.1f, 0.65f, 1.0f}},
        // A three points, B a flat line at 0.5: A's x, B sampled there.
        {"fewer points in B", castCurve({{0.0f, 0.0f}, {0.5f, 0.9f}, {1.0f, 1.0f}}),
         castCurve({{0.0f, 0.5f}, {1.0f, 0.5f}}), {0.0f, 0.5f, 1.0f},
         {0.5f * FLAT, 0.9f + 0.5f * (FLAT - 0.9f), 1.0f + 0.5f * (FLAT - 1.0f)}},
    };
    int n = 0;
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        VL_PATH later_path = pathOf("later" + std::to_string(n) + ".pof");
        VL_PATH first_path = pathOf("first" + std::to_string(n) + ".pof");
        VL_PATH empty_path = pathOf("empty" + std::to_string(n) + ".pof");
        ++n;
        TONE_CAST_PARAMS pa = castRecord(castCurve({{0.0f, 1.0f}, {1.0f, 0.0f}}));
        pa.channel = 2;
        pa.channel_curve[2] = c.a;
        TONE_CAST_PARAMS pb = TONE_CAST_EFFECT::defaultParams();
        pb.channel = 1;
        pb.channel_curve[2] = c.b;
        const std::int32_t id = writeKeyFramePair(
            first_path, later_path,
            [&](PERS_OBJECT_FILE*) {
                auto* effect = new TONE_CAST_EFFECT;
                effect->setParams(&pa);
                return effect;
            },
            [&](PERS_OBJECT* object) { static_cast<TONE_CAST_EFFECT*>(object)->setParams(&pb); });
        ASSERT_NE(id, 0);
        ASSERT_NO_FAILURE();
        writeEmptyObjectFile(empty_path);
        PERS_OBJECT_FILE from(&first_path), to(&later_path), empty(&empty_path);
        openKeyFrameFiles(from, to, empty);
        ASSERT_NO_FAILURE();
        PERS_OBJECT* object = nullptr;
        from.viewObject(id, &object);
        auto* effect = dynamic_cast<TONE_CAST_EFFECT*>(object);
        ASSERT_NE(effect, nullptr);
        const std::vector<u8> before = storedBody(effect);
        EXPECT_FALSE(effect->interpolateObjects(&from, &empty, 0.5f));
        EXPECT_FALSE(effect->interpolateObjects(&to, &from, 0.5f));
        EXPECT_EQ(storedBody(effect), before);
        EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.5f));
        ASSERT_NO_FAILURE();
        TONE_CAST_PARAMS got = TONE_CAST_EFFECT::defaultParams();
        effect->viewParams(&got);
        EXPECT_EQ(got.channel, 2) << "A's channel";
        EXPECT_EQ(got.channel_curve[2].mode, c.a.mode) << "A's smooth flag";
        ASSERT_EQ(got.channel_curve[2].num_pts, c.x.size());
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            EXPECT_EQ(got.channel_curve[2].x[i], c.x[i]) << i;
            EXPECT_NEAR(got.channel_curve[2].y[i], c.y[i], 1e-5f) << i;
        }
        EXPECT_EQ(got.channel_curve[0].y[0], 1.0f) << "the master stays A's";
        closeKeyFrameFiles(empty, to, from);
    }
}

// ---------------------------------------------------------------------------
// The operation

TEST_F(ToneCastFileTest, TheOpHandsTheRecordToItsEffect) {
    TONE_CAST_OP op;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewKind(), 86);
    EXPECT_EQ(op.viewClassId(), 246);
    EXPECT_STREQ(op.viewOpName(), "Tone Cast");
    EXPECT_TRUE(op.viewSharedFill());
    EXPECT_EQ(op.viewPerformForm(), EFFECT_PERFORM_FORM::NO_SHAPE);
    TONE_CAST_PARAMS p = castRecord(castCurve({{0.0f, 1.0f}, {0.5f, 0.2f}, {1.0f, 0.0f}}, 1));
    p.channel = 1;
    op.setParams(&p);
    GEOM_INTERP* interp = reinterpret_cast<GEOM_INTERP*>(&op);
    TONE_CAST_PARAMS back = TONE_CAST_EFFECT::defaultParams();
    op.viewParams(&interp, &back);
    EXPECT_EQ(interp, op.viewBrush());
    EXPECT_EQ(back.channel, 1);
    EXPECT_EQ(back.channel_curve[0].num_pts, 3u);
    EXPECT_EQ(back.channel_curve[0].y[1], 0.2f);
    TONE_CAST_OP other;
    op.copyTo(&other);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(other.isEquivalent(&op));
    EXPECT_NE(viewEffectPairMakers(246).make_op, nullptr);
    EXPECT_NE(dynamic_cast<TONE_CAST_OP*>(viewCachedObject("ToneCastOp")), nullptr);
}

}  // namespace
