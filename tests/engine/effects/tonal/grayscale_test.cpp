// Grayscale: the worked pixels of both roads; the whole-area road against
// its rules typed here for every (alpha, byte) of ARGB, alpha plus grey and
// alpha plus CMYK stores; both roads over a photograph-like and a cut-out
// picture (the vector road through a feathered region); the same bytes at
// every thread count and tile size; stores without a converter to grey left
// as they are (never cleared); the effect and its operation through an
// object file, their kinds, copies and duplicates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/tonal/grayscale.h"
#include "engine/effects/tonal/posterize.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "support/effect_roads.h"
#include "support/golden_image.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"
#include "support/smooth_picture.h"
#include "support/tonal_reference.h"

namespace {

using u8 = std::uint8_t;
using GsBytes = std::vector<u8>;

// ---------------------------------------------------------------------------
// The rules typed again (support/tonal_reference.h).
using tonal_reference::gsAreaPicture;
using tonal_reference::gsAreaPixel;
using tonal_reference::gsGreyOfInk;
using tonal_reference::gsGreyOfRgb;
using tonal_reference::gsPremultiplied;
using tonal_reference::gsUnpremultiplied;
using tonal_reference::gsVectorPicture;

// Grayscale that asks for the whole-area road for every store type.
class GsWholeAreaAlways : public CONVERT_TO_GRAY_EFFECT {
public:
    Boolean performsWholeArea(Otype) override { return TRUE; }
};

class GrayscaleTest : public effect_roads::EffectRoadsTest {};

// ---------------------------------------------------------------------------
// Pixels

TEST_F(GrayscaleTest, WorkedPixelsOfBothRoads) {
    enum Road { AREA, VECTOR };
    struct CASE {
        const char* what;
        Road road;
        Otype type;  // the store's, or the scan vector's
        GsBytes in, out;
        Otype work = 0;  // the vector road's work type (0: the scan's)
    };
    const CASE CASES[] = {
        {"opaque colour", AREA, RGBA8, {255, 200, 100, 50}, {255, 124, 124, 124}},
        {"opaque colour, vectors", VECTOR, RGBA8, {255, 200, 100, 50}, {255, 124, 124, 124}},
        {"red, green, blue", AREA, RGBA8, {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255},
         {255, 76, 76, 76, 255, 150, 150, 150, 255, 28, 28, 28}},
        {"red, green, blue, vectors", VECTOR, RGBA8, {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255},
         {255, 76, 76, 76, 255, 150, 150, 150, 255, 28, 28, 28}},
        // 64 x 255 / 128 + 0.5 = 128.0; 128 x 128 x 0.003921569 + 0.5 = 64.75.
        {"half alpha grey", AREA, RGBA8, {128, 64, 64, 64}, {128, 64, 64, 64}},
        // The roads differ: un-premultiplied (199, 40, 0) has grey 83, 42
        // again; the stored bytes have grey 41.
        {"half alpha colour", AREA, RGBA8, {128, 100, 20, 0}, {128, 42, 42, 42}},
        {"half alpha colour, vectors", VECTOR, RGBA8, {128, 100, 20, 0}, {128, 41, 41, 41}},
        {"clear", AREA, RGBA8, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"clear, vectors", VECTOR, RGBA8, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"a grey keeps its value", AREA, RGBA8, {255, 23, 23, 23}, {255, 23, 23, 23}},
        // CMYK: the grey (255000 - 12000 - 59000 - 22000) / 1000 = 162, its
        // inks 93 less the black (93 - 64) x 1.335 = 38.
        {"CMYK", AREA, CMYKA8, {255, 40, 100, 200, 0}, {255, 55, 55, 55, 38}},
        {"CMYK with black", AREA, CMYKA8, {255, 40, 100, 200, 30}, {255, 45, 45, 45, 78}},
        {"CMYK half alpha", AREA, CMYKA8, {128, 20, 50, 100, 0}, {128, 28, 28, 28, 19}},
        {"CMYK, vectors", VECTOR, CMYKA8, {255, 40, 100, 200, 0}, {255, 55, 55, 55, 38}},
        {"grey with alpha", AREA, GRAYA8, {128, 64, 7, 3}, {128, 64, 7, 3}},
        {"grey without alpha, vectors", VECTOR, GRAY8, {77, 0, 255}, {77, 0, 255}},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        CONVERT_TO_GRAY_EFFECT effect;
        const std::int32_t n = static_cast<std::int32_t>(c.in.size()) / pixBytesPerPixel[c.type];
        const GsBytes got = c.road == AREA ? throughMemoryStore(effect, c.type, c.in, n, 1)
                                           : rowThroughVectors(effect, c.type, c.in, c.work ? c.work : c.type);
        EXPECT_EQ(got, c.out);
    }
}

// The whole-area road over every (alpha, byte) of each type with a
// converter, the bytes above their alpha included: pixel (x, y) has alpha y
// and byte x, the other colour bytes spread from it.
TEST_F(GrayscaleTest, TheWholeAreaRoadFollowsItsRulesForEveryAlphaAndByte) {
    for (const Otype type : {RGBA8, GRAYA8, CMYKA8}) {
        SCOPED_TRACE(type);
        const std::int32_t b = pixBytesPerPixel[type];
        GsBytes before;
        for (int a = 0; a < 256; ++a)
            for (int c = 0; c < 256; ++c) {
                before.push_back(static_cast<u8>(a));
                for (int k = 1; k < b; ++k) before.push_back(static_cast<u8>(k == 1 ? c : (c * (2 * k + 5) + 40 * k) % 256));
            }
        CONVERT_TO_GRAY_EFFECT effect;
        EXPECT_TRUE(effect.performsWholeArea(type));
        const GsBytes got = throughMemoryStore(effect, type, before, 256, 256);
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), 256, 256, b), GOLDEN_VIEW::of(gsAreaPicture(before, type).data(), 256, 256, b),
                                0, "grey_every_alpha_" + std::to_string(type)));
    }
    // The grey of three bytes by a multiply and a shift, for every colour.
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int bl = 0; bl < 256; ++bl)
                if (CONVERT_TO_GRAY_EFFECT::greyOf(r, g, bl) != gsGreyOfRgb(r, g, bl))
                    FAIL() << r << ", " << g << ", " << bl;
}

// Both roads over a photograph-like picture and a cut-out one: the whole
// picture by its whole-area road, and through a feathered region by the
// vector road, against the rules typed here.
TEST_F(GrayscaleTest, BothRoadsOverPicturesMatchTheTypedRules) {
    constexpr std::int32_t W = 300, H = 200;
    const GsBytes cutout = smoothPicture(W, H, RGBA8, 29);
    for (const GsBytes& before : {opaqueArgb(cutout), cutout}) {
        const std::string name = before[0] == 255 ? "opaque" : "cutout";
        SCOPED_TRACE(name);
        makePicture(before, W, H, RGBA8, 96, 64);
        CONVERT_TO_GRAY_EFFECT whole;
        applyWhole(&whole);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(imagesMatch(view(pixels()), view(gsAreaPicture(before, RGBA8)), 0, "grey_area_" + name));

        refill(before);
        CONVERT_TO_GRAY_EFFECT through;
        const GsBytes coverage = applyThroughFeatheredRegion(&through);
        ASSERT_NO_FAILURE();
        expectComposite(pixels(), before, gsVectorPicture(before), coverage, "grey_vectors_" + name);
    }
}

TEST_F(GrayscaleTest, EveryThreadCountAndTileSizeGivesTheSameBytes) {
    const GsBytes before = smoothPicture(300, 200, RGBA8, 31);
    expectEveryTilingAlike(before, 300, 200, RGBA8, "grey_whole_area", [&] {
        CONVERT_TO_GRAY_EFFECT effect;
        applyWhole(&effect);
    });
    expectEveryTilingAlike(before, 300, 200, RGBA8, "grey_vectors_feathered", [&] {
        CONVERT_TO_GRAY_EFFECT effect;
        applyThroughFeatheredRegion(&effect);
    });
}

// A store type without a converter to grey takes the vector road, where a
// grey without alpha is grey already; the whole-area road, when a pass
// reaches it anyway, keeps such pixels too (nothing is cleared).
TEST_F(GrayscaleTest, StoresWithoutAConverterKeepTheirPixels) {
    CONVERT_TO_GRAY_EFFECT effect;
    for (const Otype type : {GRAY8, RED, VALUE, HSVA8}) EXPECT_FALSE(effect.performsWholeArea(type)) << type;
    EXPECT_TRUE(effect.performsWholeArea(0));
    const GsBytes grey = smoothPicture(300, 200, GRAY8, 3);
    EXPECT_EQ(throughMemoryStore(effect, GRAY8, grey, 300, 200), grey);
    GsWholeAreaAlways forced;
    EXPECT_EQ(throughMemoryStore(forced, GRAY8, grey, 300, 200), grey);
}

// One pixel read as alpha and grey (the branch of the types without a run
// converter to grey): the reader's double-precision weights sum to just
// under 1, so a neutral grey comes out one lower.
TEST_F(GrayscaleTest, APixelReadOneByOneCanComeOutOneLower) {
    struct CASE {
        GsBytes in, out;
    };
    const CASE CASES[] = {
        {{255, 23, 23, 23}, {255, 22, 22, 22}},
        {{255, 200, 100, 50}, {255, 124, 124, 124}},
        {{255, 0, 0, 0}, {255, 0, 0, 0}},
        {{255, 255, 255, 255}, {255, 255, 255, 255}},
    };
    for (const CASE& c : CASES) {
        GsBytes out(4, 0);
        CONVERT_TO_GRAY_EFFECT::greyOneByOne(RGBA8, c.in.data(), 1, RGBA8, out.data());
        EXPECT_EQ(out, c.out) << int(c.in[1]);
    }
}

// ---------------------------------------------------------------------------
// The effect and its operation

class GrayscaleFileTest : public ObjectRoundTripTest {};

TEST_F(GrayscaleFileTest, TheEffectAndItsOpRoundTripByteExact) {
    auto* op = new CONVERT_TO_GRAY_OP;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op->viewKind(), 32);
    EXPECT_STREQ(op->viewOpName(), "Gray Convert");
    EXPECT_EQ(op->viewPerformForm(), EFFECT_PERFORM_FORM::STANDARD);
    EXPECT_EQ(op->viewConstructorFlags(), EFFECT_OP_FLAGS::ONE);
    EXPECT_EQ(op->viewAlternateOp(), op) << "its own partner";
    op->setLinksOwned(TRUE);
    auto* effect = dynamic_cast<CONVERT_TO_GRAY_EFFECT*>(op->viewEffect());
    ASSERT_NE(effect, nullptr);
    effect->setFloat(0.5f);
    effect->setInteger(-7);
    const std::vector<std::int32_t> ids = writeObjects("grey_op.q418", {op});
    auto* loaded = readBack<CONVERT_TO_GRAY_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 140);
    EXPECT_EQ(loaded->viewBodyLength() + 4, 204);
    EFFECT* back = loaded->viewEffect();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->viewClassId(), 139);
    EXPECT_EQ(storedBody(back), StoredBytes(8).f32(0, 0.5f).i32(4, -7).bytes());
    // A new effect's body: 1.0 and 0.
    CONVERT_TO_GRAY_EFFECT fresh;
    EXPECT_EQ(storedBody(&fresh), StoredBytes(8).f32(0, 1.0f).bytes());
}

// A body stored by an older, shorter layout reads zeros where it ended.
TEST_F(GrayscaleFileTest, AShorterStoredBodyWidensWithZeros) {
    std::int32_t schema_id = 0, id = 0;
    VL_PATH path = pathOf("grey_older.pof");
    {
        PERS_OBJECT_FILE file(&path);
        file.create(0);
        auto* schema = new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
        schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (POINT_EFFECT::CLASS_ID - 1), 8);
        schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (CONVERT_TO_GRAY_EFFECT::CLASS_ID - 1), 8);
        file.addObject(schema);
        ENTITY_DATA_REF ref;
        file.createEntity(CONVERT_TO_GRAY_EFFECT::CLASS_ID, 4, 0, -1, -1, &id, &ref);
        const u8 bytes[4] = {0x00, 0x00, 0x00, 0x3F};  // 0.5f
        file.viewStore()->setStamp(id, bytes);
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
    auto* older = dynamic_cast<CONVERT_TO_GRAY_EFFECT*>(object);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->viewFloat(), 0.5f);
    EXPECT_EQ(older->viewInteger(), 0);
    file.close(FALSE);
}

TEST_F(GrayscaleFileTest, CopiesDuplicatesAndComparisonsStayWithinTheKind) {
    CONVERT_TO_GRAY_OP grey, other;
    POSTERIZE_OP posterize;
    grey.setOpacity(0.25f);
    grey.viewEffect()->copyParametersTo(posterize.viewEffect());
    grey.copyTo(&posterize);
    float opacity = 0;
    posterize.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 1.0f) << "another kind: left alone";
    EXPECT_FALSE(grey.isEquivalent(&posterize));
    grey.copyTo(&other);
    other.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.25f);
    EXPECT_TRUE(other.isEquivalent(&grey));

    CONVERT_TO_GRAY_EFFECT a, b;
    EXPECT_TRUE(a.isEquivalent(&b));
    b.setInteger(3);
    EXPECT_FALSE(a.isEquivalent(&b));
    b.copyParametersTo(&a);
    EXPECT_TRUE(a.isEquivalent(&b));
    EXPECT_FALSE(a.isEquivalent(posterize.viewEffect()));
    EXPECT_FALSE(a.isEquivalent(nullptr));
    EFFECT* copy = nullptr;
    a.duplicate(&copy);
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<EFFECT> own(copy);
    EXPECT_EQ(copy->viewClassId(), 139);
    EXPECT_TRUE(copy->isEquivalent(&a));
    // The session's op of the Grayscale command.
    EXPECT_NE(dynamic_cast<CONVERT_TO_GRAY_OP*>(viewCachedObject("ConvertToGrayOp")), nullptr);
}

}  // namespace
