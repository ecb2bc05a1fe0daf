// Color Change: worked pixels of both roads (every channel off, -100 and
// +100, the hue turned, a new effect's 1.5, a clear pixel on the whole-area
// road); both roads over a photograph-like and a cut-out picture in the RGB
// and HSV models against the rules typed here; the same bytes at every
// thread count and tile size; a store without a converter to its model on
// the vector road; the effect and its operation through an object file,
// their copies, comparisons and the session's op.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/tonal/color_change.h"
#include "engine/effects/tonal/grayscale.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "support/effect_roads.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"
#include "support/smooth_picture.h"

namespace {

using u8 = std::uint8_t;
using CcBytes = std::vector<u8>;

// ---------------------------------------------------------------------------
// The rules typed again.

struct CcParams {
    int model = 1;
    int amounts[4] = {50, 0, 0, 0};
    bool enabled[4] = {true, false, false, false};
};

// A channel's factor: 1 + amount x 0.01 (single precision) when on.
float ccFactor(const CcParams& p, int k) {
    return p.enabled[k] ? 1.0f + static_cast<float>(p.amounts[k]) * 0.01f : 1.0f;
}

// One pixel of the model (alpha first) changed: the hue turned in whole
// degrees, every other channel scaled and held to 0 .. alpha.
void ccChange(const CcParams& p, u8* px) {
    const int channels = p.model == 12 ? 4 : p.model == 13 ? 1 : 3;
    for (int k = 1; k <= channels; ++k) {
        if (k == 1 && p.model == 14) {
            const int turn = p.enabled[0] ? p.amounts[0] : 0;
            if (turn == 0) continue;
            int d = px[1] * 359 / 255 + turn;
            if (d > 360) d -= 360;
            if (d < 0) d += 360;
            px[1] = static_cast<u8>(d * 255 / 360);
            continue;
        }
        const int v = static_cast<int>(static_cast<float>(px[k]) * ccFactor(p, k - 1));
        px[k] = static_cast<u8>(std::clamp(v, 0, static_cast<int>(px[0])));
    }
}

// An ARGB picture changed in model 1 or 14; the whole-area road leaves clear
// pixels as they are (converted), the vector road changes them too.
CcBytes ccPicture(const CcBytes& before, const CcParams& p, bool whole_area) {
    CcBytes out = before;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        u8* px = &out[i];
        if (whole_area && px[0] == 0) {
            if (p.model == 14) {
                u8 hsv[4] = {px[0], 0, 0, 0};
                rgba8ToHsva8(px, hsv);
                hsva8ToRgba8(hsv, px);
            }
            continue;
        }
        if (p.model == 14) {
            u8 hsv[4] = {px[0], 0, 0, 0};
            rgba8ToHsva8(px, hsv);
            ccChange(p, hsv);
            hsva8ToRgba8(hsv, px);
        } else {
            ccChange(p, px);
        }
    }
    return out;
}

std::unique_ptr<COLOR_BRUSH_EFFECT> ccEffect(const CcParams& p) {
    auto effect = std::make_unique<COLOR_BRUSH_EFFECT>();
    effect->setColorModel(static_cast<std::int16_t>(p.model));
    for (int k = 0; k < 4; ++k)
        effect->setChannel(k + 1, static_cast<std::int16_t>(p.amounts[k]), p.enabled[k] ? TRUE : FALSE);
    return effect;
}

// Color Change that asks for the whole-area road for every store type.
class CcWholeAreaAlways : public COLOR_BRUSH_EFFECT {
public:
    Boolean performsWholeArea(Otype) override { return TRUE; }
};

class ColorChangeTest : public effect_roads::EffectRoadsTest {
protected:
    // The store road over a row of pixels of the type (the whole-area road
    // where the type has its converters).
    CcBytes ccStoreRoad(EFFECT& effect, Otype type, const CcBytes& bytes) {
        return throughMemoryStore(effect, type, bytes, static_cast<std::int32_t>(bytes.size()) / pixBytesPerPixel[type], 1);
    }
};

TEST_F(ColorChangeTest, WorkedPixelsOfBothRoads) {
    CcParams off;
    off.enabled[0] = false;
    CcParams off_cmyk = off;
    off_cmyk.model = 12;
    CcParams off_grey = off;
    off_grey.model = 13;
    CcParams minus{1, {-100, -100, -100, 0}, {true, true, true, false}};
    CcParams plus{1, {100, 100, 100, 0}, {true, true, true, false}};
    CcParams cmyk_plus{12, {100, 0, 0, -100}, {true, false, false, true}};
    CcParams fresh;
    enum Road { AREA, VECTOR };
    struct CASE {
        const char* what;
        Road road;
        CcParams p;
        Otype type;
        CcBytes in, out;
    };
    const CASE CASES[] = {
        {"every channel off", AREA, off, RGBA8, {255, 200, 100, 50, 128, 100, 20, 0}, {255, 200, 100, 50, 128, 100, 20, 0}},
        {"every channel off, vectors", VECTOR, off, RGBA8, {255, 200, 100, 50, 9, 9, 3, 0}, {255, 200, 100, 50, 9, 9, 3, 0}},
        {"every channel off, CMYK", AREA, off_cmyk, CMYKA8, {255, 40, 100, 200, 30}, {255, 40, 100, 200, 30}},
        {"every channel off, grey", AREA, off_grey, GRAYA8, {128, 64, 255, 7}, {128, 64, 255, 7}},
        {"-100 gives 0", AREA, minus, RGBA8, {255, 200, 100, 50}, {255, 0, 0, 0}},
        {"-100 gives 0, vectors", VECTOR, minus, RGBA8, {128, 100, 20, 3}, {128, 0, 0, 0}},
        // 200 x 2 and 100 x 2 held to 255 and to the alpha 128.
        {"+100 doubles up to the alpha", AREA, plus, RGBA8, {255, 200, 100, 50, 128, 100, 20, 60},
         {255, 255, 200, 100, 128, 128, 40, 120}},
        {"+100 doubles up to the alpha, vectors", VECTOR, plus, RGBA8, {128, 100, 20, 60}, {128, 128, 40, 120}},
        {"cyan doubled, black taken away", AREA, cmyk_plus, CMYKA8, {255, 40, 100, 200, 30}, {255, 80, 100, 200, 0}},
        // 77 x 1.5 = 115.5, 3 x 1.5 = 4.5: truncated.
        {"a new effect: red times 1.5", AREA, fresh, RGBA8, {255, 77, 77, 77, 255, 3, 200, 9},
         {255, 115, 77, 77, 255, 4, 200, 9}},
        {"a new effect: red times 1.5, vectors", VECTOR, fresh, RGBA8, {255, 77, 77, 77}, {255, 115, 77, 77}},
        // The whole-area road changes no clear pixel: its bytes stay as the
        // model gave them; the vector road holds them to the alpha 0.
        {"a clear pixel keeps its values", AREA, plus, RGBA8, {0, 10, 20, 30}, {0, 10, 20, 30}},
        {"a clear pixel, vectors", VECTOR, plus, RGBA8, {0, 10, 20, 30}, {0, 0, 0, 0}},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<COLOR_BRUSH_EFFECT> effect = ccEffect(c.p);
        const CcBytes got = c.road == AREA ? ccStoreRoad(*effect, c.type, c.in) : rowThroughVectors(*effect, c.type, c.in);
        EXPECT_EQ(got, c.out);
    }
}

// The hue of model 14: 0 .. 255 for 0 .. 360 degrees, turned through 359
// and back through 360, one wrap each way.
TEST_F(ColorChangeTest, TheHueTurnsByWholeDegrees) {
    struct CASE {
        int hue, turn, enabled, want;
    };
    const CASE CASES[] = {
        {255, 10, 1, 6},     // 359 + 10 - 360 = 9; 9 x 255 / 360
        {100, 0, 1, 100},    // no turn: the byte as it is
        {100, 50, 0, 100},   // off
        {0, -10, 1, 247},    // -10 + 360 = 350; 350 x 255 / 360 = 247.9
        {128, 90, 1, 191},   // 180 + 90 = 270
        {255, 1, 1, 255},    // 360 is not past the circle
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(testing::Message() << c.hue << " turned " << c.turn);
        COLOR_BRUSH_PARAMS p;
        p.model = 14;
        p.amounts[0] = static_cast<std::int16_t>(c.turn);
        p.enabled[0] = c.enabled ? TRUE : FALSE;
        float factors[4];
        COLOR_BRUSH_EFFECT::factorsOf(p, factors);
        u8 px[4] = {255, static_cast<u8>(c.hue), 200, 150};
        COLOR_BRUSH_EFFECT::changePixel(14, factors, px);
        EXPECT_EQ(px[1], c.want);
        EXPECT_EQ(px[2], 200);
        EXPECT_EQ(px[3], 150);
    }
    // A new effect in model 14 turns by 50 degrees.
    COLOR_BRUSH_PARAMS fresh;
    fresh.model = 14;
    float factors[4];
    COLOR_BRUSH_EFFECT::factorsOf(fresh, factors);
    EXPECT_EQ(factors[0], 50.0f);
    EXPECT_EQ(factors[1], 1.0f);
}

// Both roads over an opaque and a cut-out picture in the RGB and HSV
// models: the whole picture by its whole-area road and through a feathered
// region by the vector road.
TEST_F(ColorChangeTest, BothRoadsOverPicturesMatchTheTypedRules) {
    constexpr std::int32_t W = 300, H = 200;
    CcBytes cutout = smoothPicture(W, H, RGBA8, 37);
    CcBytes opaque = cutout;
    for (std::size_t i = 0; i < opaque.size(); i += 4) opaque[i] = 255;
    const CcParams rgb{1, {-40, 60, 25, 0}, {true, true, true, false}};
    const CcParams hsv{14, {-75, 30, -20, 0}, {true, true, true, false}};
    for (const CcParams& p : {rgb, hsv}) {
        for (const CcBytes& before : {opaque, cutout}) {
            const std::string name = std::string(p.model == 14 ? "hsv_" : "rgb_") + (before == opaque ? "opaque" : "cutout");
            SCOPED_TRACE(name);
            makePicture(before, W, H, RGBA8, 96, 64);
            std::unique_ptr<COLOR_BRUSH_EFFECT> whole = ccEffect(p);
            applyWhole(whole.get());
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(imagesMatch(view(pixels()), view(ccPicture(before, p, true)), 0, "cc_area_" + name));
            refill(before);
            std::unique_ptr<COLOR_BRUSH_EFFECT> through = ccEffect(p);
            const CcBytes coverage = applyThroughFeatheredRegion(through.get());
            ASSERT_NO_FAILURE();
            expectComposite(pixels(), before, ccPicture(before, p, false), coverage, "cc_vectors_" + name);
        }
    }
}

TEST_F(ColorChangeTest, EveryThreadCountAndTileSizeGivesTheSameBytes) {
    const CcBytes before = smoothPicture(300, 200, RGBA8, 41);
    const CcParams hsv{14, {120, -30, 45, 0}, {true, true, true, false}};
    expectEveryTilingAlike(before, 300, 200, RGBA8, "cc_hsv_whole_area", [&] {
        std::unique_ptr<COLOR_BRUSH_EFFECT> effect = ccEffect(hsv);
        applyWhole(effect.get());
    });
}

// A store type without a converter to the model takes the vector road; a
// whole-area pass that gets there anyway changes each pixel one by one,
// never clearing the block.
TEST_F(ColorChangeTest, AStoreWithoutAConverterTakesTheVectorRoad) {
    COLOR_BRUSH_EFFECT effect;
    EXPECT_TRUE(effect.performsWholeArea(RGBA8));
    EXPECT_TRUE(effect.performsWholeArea(CMYKA8));
    EXPECT_TRUE(effect.performsWholeArea(GRAYA8));
    EXPECT_TRUE(effect.performsWholeArea(0));
    for (const Otype type : {GRAY8, RED, HSVA8}) EXPECT_FALSE(effect.performsWholeArea(type)) << type;
    effect.setColorModel(14);
    EXPECT_TRUE(effect.performsWholeArea(RGBA8));
    EXPECT_FALSE(effect.performsWholeArea(GRAY8));
    // A grey store without alpha in model 13: each grey read as an opaque
    // grey, doubled.
    const CcParams grey_double{13, {100, 0, 0, 0}, {true, false, false, false}};
    std::unique_ptr<COLOR_BRUSH_EFFECT> grey = ccEffect(grey_double);
    EXPECT_EQ(rowThroughVectors(*grey, GRAY8, {10, 100, 200}), (CcBytes{20, 200, 255}));
    EXPECT_EQ(ccStoreRoad(*grey, GRAY8, {10, 100, 200}), (CcBytes{20, 200, 255}));
    // A whole-area pass over such a store gives the same bytes, in the RGB
    // model too (the grey of the changed colour).
    const CcParams red_double{1, {100, 0, 0, 0}, {true, false, false, false}};
    for (const CcParams& p : {grey_double, red_double}) {
        std::unique_ptr<COLOR_BRUSH_EFFECT> vectors = ccEffect(p);
        CcWholeAreaAlways forced;
        ccEffect(p)->copyParametersTo(&forced);
        const CcBytes greys = smoothPicture(40, 1, GRAY8, 9);
        EXPECT_EQ(ccStoreRoad(forced, GRAY8, greys), ccStoreRoad(*vectors, GRAY8, greys)) << p.model;
    }
    // A model no pixel is read in keeps the pixels.
    std::unique_ptr<COLOR_BRUSH_EFFECT> odd = ccEffect(CcParams{0, {100, 0, 0, 0}, {true, false, false, false}});
    EXPECT_EQ(ccStoreRoad(*odd, RGBA8, {255, 10, 20, 30}), (CcBytes{255, 10, 20, 30}));
}

// ---------------------------------------------------------------------------
// The effect and its operation

class ColorChangeFileTest : public ObjectRoundTripTest {};

TEST_F(ColorChangeFileTest, TheEffectAndItsOpRoundTripByteExact) {
    auto* op = new COLOR_BRUSH_OP;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op->viewKind(), 53);
    EXPECT_EQ(op->viewPerformForm(), EFFECT_PERFORM_FORM::STANDARD);
    EXPECT_EQ(op->viewConstructorFlags(), EFFECT_OP_FLAGS::ONE);
    op->setLinksOwned(TRUE);
    // A new effect's body.
    EXPECT_EQ(storedBody(op->viewColorBrushEffect()),
              StoredBytes(24).f32(0, 1.0f).i16(8, 1).i16(10, 1).i16(12, 50).byte(20, 1).bytes());
    op->setColorModel(14);
    op->setMode(1);
    op->setChannel1(-90, TRUE);
    op->setChannel2(33, FALSE);
    op->setChannel3(-7, TRUE);
    op->setChannel4(100, TRUE);
    const std::vector<std::int32_t> ids = writeObjects("color_change_op.q418", {op});
    auto* loaded = readBack<COLOR_BRUSH_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 213);
    EXPECT_EQ(loaded->viewBodyLength() + 4, 204);
    EFFECT* back = loaded->viewEffect();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->viewClassId(), 214);
    EXPECT_EQ(storedBody(back), StoredBytes(24)
                                    .f32(0, 1.0f)
                                    .i16(8, 14)
                                    .i16(10, 1)
                                    .i16(12, -90)
                                    .i16(14, 33)
                                    .i16(16, -7)
                                    .i16(18, 100)
                                    .byte(20, 1)
                                    .byte(21, 0)
                                    .byte(22, 1)
                                    .byte(23, 1)
                                    .bytes());
    GEOM_INTERP* interp = reinterpret_cast<GEOM_INTERP*>(1);
    COLOR_BRUSH_PARAMS p;
    loaded->viewParams(&interp, &p);
    EXPECT_EQ(interp, loaded->viewBrush());
    EXPECT_EQ(p.model, 14);
    EXPECT_EQ(p.amounts[1], 33);
    EXPECT_FALSE(p.enabled[1]);
    EXPECT_TRUE(p.enabled[3]);
}

TEST_F(ColorChangeFileTest, CopiesDuplicatesAndComparisonsStayWithinTheKind) {
    COLOR_BRUSH_OP change, other;
    CONVERT_TO_GRAY_OP grey;
    change.setChannel2(-20, TRUE);
    change.setOpacity(0.25f);
    change.copyTo(&grey);
    float opacity = 0;
    grey.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 1.0f) << "another kind: left alone";
    EXPECT_FALSE(change.isEquivalent(&grey));
    EXPECT_FALSE(change.isEquivalent(&other));
    change.copyTo(&other);
    other.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.25f);
    EXPECT_TRUE(other.isEquivalent(&change));
    EXPECT_EQ(other.viewColorBrushEffect()->viewParams().amounts[1], -20);

    COLOR_BRUSH_EFFECT a, b;
    EXPECT_TRUE(a.isEquivalent(&b));
    for (int k = 0; k < 6; ++k) {
        COLOR_BRUSH_EFFECT c;
        if (k == 0) c.setColorModel(12);
        if (k == 1) c.setMode(2);
        if (k == 2) c.setChannel3(0, TRUE);
        if (k == 3) c.setChannel1(51, TRUE);
        if (k == 4) c.setFloat(0.5f);
        if (k == 5) c.setInteger(1);
        EXPECT_FALSE(a.isEquivalent(&c)) << k;
        c.copyParametersTo(&b);
        EXPECT_TRUE(b.isEquivalent(&c)) << k;
    }
    EXPECT_FALSE(a.isEquivalent(grey.viewEffect()));
    EXPECT_FALSE(a.isEquivalent(nullptr));
    EFFECT* copy = nullptr;
    b.duplicate(&copy);
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<EFFECT> own(copy);
    EXPECT_EQ(copy->viewClassId(), 214);
    EXPECT_TRUE(copy->isEquivalent(&b));
    EXPECT_NE(dynamic_cast<COLOR_BRUSH_OP*>(viewCachedObject("ColorBrushOp")), nullptr);
}

// Key frames: the model from the first version, each flag on when either's
// is, each amount trunc(a1 + (a2 - a1) t + 0.5); the mode word stays.
TEST_F(ColorChangeFileTest, KeyFramesTakeTheFirstModelAndRoundTheAmounts) {
    checkKeyFrames<COLOR_BRUSH_EFFECT>(
        [](PERS_OBJECT_FILE*) {
            auto* effect = new COLOR_BRUSH_EFFECT;
            effect->setChannel1(10, TRUE);
            effect->setChannel2(-20, FALSE);
            return effect;
        },
        [](PERS_OBJECT* object) {
            auto* effect = static_cast<COLOR_BRUSH_EFFECT*>(object);
            effect->setColorModel(14);
            effect->setMode(7);
            effect->setChannel1(30, FALSE);
            effect->setChannel2(40, TRUE);
            effect->setChannel3(-100, FALSE);
            effect->setChannel4(5, FALSE);
        },
        [&](COLOR_BRUSH_EFFECT* effect, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.5f));
            const COLOR_BRUSH_PARAMS p = effect->viewParams();
            EXPECT_EQ(p.model, 1);
            EXPECT_EQ(p.mode, 1);
            // 20.5, 10.5, -49.5 and 3.0, truncated.
            EXPECT_EQ(p.amounts[0], 20);
            EXPECT_EQ(p.amounts[1], 10);
            EXPECT_EQ(p.amounts[2], -49);
            EXPECT_EQ(p.amounts[3], 3);
            EXPECT_TRUE(p.enabled[0]);
            EXPECT_TRUE(p.enabled[1]);
            EXPECT_FALSE(p.enabled[2]);
            EXPECT_FALSE(p.enabled[3]);
        });
}

}  // namespace
