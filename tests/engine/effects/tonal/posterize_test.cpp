// Posterize: the level tables of the three models, the worked pixels, both
// roads against the rules typed here (every (alpha, byte) of an ARGB and a
// CMYK store; a photograph-like and a cut-out picture, the vector road
// through a feathered region) in the three models, the same bytes at every
// thread count and tile size, two effects each with its own levels, counts
// below 1, a bad model; the effect and its operation through an object
// file, an older shorter body, key frames, kinds and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/tonal/grayscale.h"
#include "engine/effects/tonal/posterize.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/color_convert.h"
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
using PsBytes = std::vector<u8>;

// ---------------------------------------------------------------------------
// The rules typed again (support/tonal_reference.h).
using tonal_reference::PsLevels;
using tonal_reference::psModelType;
using tonal_reference::psOutType;
using tonal_reference::psPicture;
using tonal_reference::psPixel;
using tonal_reference::psTable;

// Passes the PsLevels that the typed rules read to the effect, so both sides of a comparison work
// from one set of numbers. The counts are indexed from 0 here, while the effect numbers its
// components from 1.
void psSet(POSTERIZE_EFFECT& effect, const PsLevels& levels) {
    effect.setColorLevels(levels.model, levels.counts[0], levels.counts[1], levels.counts[2]);
}

class PosterizeTest : public effect_roads::EffectRoadsTest {};

// ---------------------------------------------------------------------------
// Levels and pixels

TEST_F(PosterizeTest, TheLevelTablesOfTheThreeModels) {
    // k is the effect's component number, counted from 1. table lists the output levels in the
    // component's own units, and step is the width of input that shares one level, in the same
    // units.
    struct CASE {
        const char* what;
        PsLevels levels;
        int k;
        std::vector<std::int32_t> table;
        float step;
    };
    // An input divided by the step gives the table index. With 4 levels on bytes the step is 256 /
    // 4 = 64 and the outputs lie 255 / 3 = 85 apart. HSV components use their own ranges and carry
    // one extra entry: the value 100 divided by 25 gives index 4, one past the four levels, so the
    // table must have an entry there.
    const CASE CASES[] = {
        {"defaults", {1, {4, 4, 4}}, 1, {0, 85, 170, 255}, 64.0f},
        {"three levels: the step 127.5 truncated per entry", {1, {3, 3, 3}}, 2, {0, 127, 255}, 256.0f / 3.0f},
        {"two levels", {12, {2, 2, 2}}, 3, {0, 255}, 128.0f},
        {"one level", {1, {1, 1, 1}}, 1, {0}, 256.0f},
        {"a count below 1 acts as 1", {1, {0, -5, 4}}, 2, {0}, 256.0f},
        // The float step 33.333332 sums to just under 100; entry 4 is 100.
        {"HSV value", {14, {6, 2, 4}}, 3, {0, 33, 66, 99, 100}, 25.0f},
        {"HSV hue", {14, {4, 2, 4}}, 1, {0, 119, 239, 358, 360}, 90.0f},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        POSTERIZE_EFFECT effect;
        psSet(effect, c.levels);
        // The level tables are built here from the stored counts, so this call has to come after
        // the levels are set and before the table, the step or a mapped byte is read.
        effect.initEffect(nullptr, RGBA8);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(effect.viewLevelTable(c.k), c.table);
        EXPECT_EQ(effect.viewInputStep(c.k), c.step);
        // Walks the whole byte range against the typed rule, which takes the component from 0,
        // hence k - 1. The assertion ends the test at the first wrong byte instead of reporting up
        // to 256 of them.
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(effect.posterizeByte(c.k, static_cast<u8>(v)), c.levels.map(c.k - 1, v)) << v;
    }
    // The defaults: 0..63 give 0, 64..127 85, 128..191 170, 192..255 255;
    // HSV: only 100 percent of value gives 100, and the hue 360 (byte 255)
    // stays 360.
    POSTERIZE_EFFECT defaults;
    // No levels were set on this object, so the loop below also pins the constructor's defaults,
    // model 1 with three counts of 4.
    defaults.initEffect(nullptr, RGBA8);
    const std::array<int, 4> quarters = {0, 85, 170, 255};
    for (int v = 0; v < 256; ++v) EXPECT_EQ(defaults.posterizeByte(1, static_cast<u8>(v)), quarters[v / 64]) << v;
    POSTERIZE_EFFECT hsv;
    hsv.setColorLevels(14, 4, 2, 4);
    hsv.initEffect(nullptr, RGBA8);
    EXPECT_EQ(hsv.posterizeByte(3, 255), 255);
    // Byte 254 is just under 100 percent, so it falls in the fourth level, 99, and comes back as
    // 99 * 255 / 100 = 252. The hue behaves alike: 254 is just under 360 degrees, takes level 358
    // and returns as 253.
    EXPECT_EQ(hsv.posterizeByte(3, 254), 99 * 255 / 100);
    EXPECT_EQ(hsv.posterizeByte(1, 255), 255);
    EXPECT_EQ(hsv.posterizeByte(1, 254), 358 * 255 / 360);
}

TEST_F(PosterizeTest, WorkedPixelsOfBothRoads) {
    enum Road { AREA, VECTOR };
    // in and out hold one pixel in store order, alpha first, then the colour bytes premultiplied
    // by it. The road picks the helper that runs the effect, and with it the variant of the typed
    // rules.
    struct CASE {
        const char* what;
        Road road;
        Otype type;
        PsLevels levels;
        PsBytes in, out;
    };
    // The three-level case sits on the edges of the step 85.33: 85 is still index 0, 86 is index 1
    // and gives 127, and 171 is index 2 and gives 255. In the CMYK cases each ink has its own
    // count, so counts applied to the wrong ink would show.
    const CASE CASES[] = {
        {"defaults", AREA, RGBA8, {1, {4, 4, 4}}, {255, 63, 64, 200}, {255, 0, 85, 255}},
        {"defaults, vectors", VECTOR, RGBA8, {1, {4, 4, 4}}, {255, 63, 64, 200}, {255, 0, 85, 255}},
        {"three levels", AREA, RGBA8, {1, {3, 3, 3}}, {255, 85, 86, 171}, {255, 0, 127, 255}},
        {"two levels", VECTOR, RGBA8, {1, {2, 2, 2}}, {255, 127, 128, 0}, {255, 0, 255, 0}},
        // Un-premultiplied 127, 63, 199: levels 85, 0, 255, premultiplied by
        // 128 again: 42, 0, 128.
        {"half alpha", AREA, RGBA8, {1, {4, 4, 4}}, {128, 64, 32, 100}, {128, 42, 0, 128}},
        {"half alpha, vectors", VECTOR, RGBA8, {1, {4, 4, 4}}, {128, 64, 32, 100}, {128, 42, 0, 128}},
        {"clear", AREA, RGBA8, {1, {4, 4, 4}}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"K passes, the alpha kept", AREA, CMYKA8, {12, {2, 3, 4}}, {255, 10, 100, 200, 77}, {255, 0, 127, 255, 77}},
        {"K passes, vectors", VECTOR, CMYKA8, {12, {2, 3, 4}}, {255, 10, 100, 200, 77}, {255, 0, 127, 255, 77}},
        {"a count below 1 acts as 1", AREA, RGBA8, {1, {0, 0, 0}}, {255, 255, 128, 3}, {255, 0, 0, 0}},
        // HSV: yellow (60 degrees, 100 %, 100 %) with 4 hue levels falls to
        // 0 degrees (red), full saturation and value stay.
        {"HSV", AREA, RGBA8, {14, {4, 4, 4}}, {255, 255, 255, 0}, {255, 255, 0, 0}},
        {"HSV, vectors", VECTOR, RGBA8, {14, {4, 4, 4}}, {255, 255, 255, 0}, {255, 255, 0, 0}},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        POSTERIZE_EFFECT effect;
        psSet(effect, c.levels);
        // The number of pixels follows from the byte count: 4 bytes of RGBA8 or 5 of CMYKA8 both
        // make one pixel, run as a picture of one row.
        const std::int32_t n = static_cast<std::int32_t>(c.in.size()) / pixBytesPerPixel[c.type];
        const PsBytes got = c.road == AREA ? throughMemoryStore(effect, c.type, c.in, n, 1) : rowThroughVectors(effect, c.type, c.in);
        EXPECT_EQ(got, c.out);
        // The same result is held against the hand-worked bytes and the typed rules, so a slip in
        // the reference code shows here, before the larger tests rely on it.
        EXPECT_EQ(got, psPicture(c.levels, c.type, c.in, c.road == AREA)) << "the typed rules";
    }
}

// Every (alpha, byte) of an ARGB store in RGB and a CMYK store in CMYK on
// both roads, the bytes above their alpha included (held to 255 when
// un-premultiplied).
TEST_F(PosterizeTest, BothRoadsFollowTheirRulesForEveryAlphaAndByte) {
    struct CASE {
        Otype type;
        PsLevels levels;
    };
    // RGBA8 appears in two models because HSV takes the colours through a conversion and back,
    // while RGB maps the bytes directly. GRAYA8 runs in model 1 with a single colour byte after
    // its alpha.
    for (const CASE& c : {CASE{RGBA8, {1, {4, 3, 7}}}, CASE{CMYKA8, {12, {5, 2, 9}}}, CASE{RGBA8, {14, {6, 3, 5}}},
                          CASE{GRAYA8, {1, {4, 3, 7}}}}) {
        SCOPED_TRACE(std::to_string(c.type) + " in model " + std::to_string(c.levels.model));
        const std::int32_t b = pixBytesPerPixel[c.type];
        // One row for each alpha and one column for each value of the first colour byte, 256 by
        // 256 pixels in all.
        PsBytes before;
        for (int a = 0; a < 256; ++a)
            for (int v = 0; v < 256; ++v) {
                before.push_back(static_cast<u8>(a));
                // The later colour bytes follow v with an odd factor, so each still takes all 256
                // values along a row, but in another order. At v = 10 the second is 90 + 80 = 170
                // and the third 110 + 120 = 230. An even factor would skip values.
                for (int k = 1; k < b; ++k) before.push_back(static_cast<u8>(k == 1 ? v : (v * (2 * k + 5) + 40 * k) % 256));
            }
        for (const bool area : {true, false}) {
            POSTERIZE_EFFECT effect;
            psSet(effect, c.levels);
            const PsBytes got = area ? throughMemoryStore(effect, c.type, before, 256, 256) : rowThroughVectors(effect, c.type, before);
            // The expected picture is a temporary that lives to the end of the full expression,
            // long enough for the comparison. The tolerance is 0, and the name needs both type and
            // model because RGBA8 occurs with two models.
            EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), 256, 256, b),
                                    GOLDEN_VIEW::of(psPicture(c.levels, c.type, before, area).data(), 256, 256, b), 0,
                                    std::string("posterize_every_alpha_") + (area ? "area_" : "vectors_") +
                                        std::to_string(c.type) + "_" + std::to_string(c.levels.model)));
        }
    }
}

TEST_F(PosterizeTest, BothRoadsOverPicturesMatchTheTypedRules) {
    constexpr std::int32_t W = 300, H = 200;
    const PsBytes cutout = smoothPicture(W, H, RGBA8, 37);
    const PsLevels MODELS[] = {{1, {4, 3, 7}}, {14, {6, 3, 5}}, {12, {3, 4, 2}}};
    for (const PsLevels& levels : MODELS) {
        // The opaque copy leaves the alpha arithmetic without effect, so a failure in the cutout
        // run alone points to un-premultiplying or premultiplying again.
        for (const PsBytes& before : {opaqueArgb(cutout), cutout}) {
            const std::string name = std::string(before[0] == 255 ? "opaque" : "cutout") + "_model_" +
                                     std::to_string(levels.model);
            SCOPED_TRACE(name);
            makePicture(before, W, H, RGBA8, 64, 96);
            POSTERIZE_EFFECT whole;
            psSet(whole, levels);
            applyWhole(&whole);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(imagesMatch(view(pixels()), view(psPicture(levels, RGBA8, before, true)), 0,
                                    "posterize_area_" + name));
            // The first effect has overwritten the picture, so the source bytes go back in before
            // the second road runs. Without this the vectors would posterize an already posterized
            // image.
            refill(before);
            POSTERIZE_EFFECT through;
            psSet(through, levels);
            const PsBytes coverage = applyThroughFeatheredRegion(&through);
            ASSERT_NO_FAILURE();
            // Where the region is feathered, the result is a mix of the old and the posterized
            // pixel by the coverage returned above. The typed rules therefore supply only the
            // full-strength picture, in their vector variant.
            expectComposite(pixels(), before, psPicture(levels, RGBA8, before, false), coverage,
                            "posterize_vectors_" + name);
        }
    }
}

TEST_F(PosterizeTest, EveryThreadCountAndTileSizeGivesTheSameBytes) {
    const PsBytes before = smoothPicture(300, 200, RGBA8, 41);
    // The effect is built inside the lambda, so each run starts from a new object and no tables
    // carry over from a run with other threads or tiles. These three checks compare runs with each
    // other; the values themselves are checked by the tests above.
    expectEveryTilingAlike(before, 300, 200, RGBA8, "posterize_whole_area", [&] {
        POSTERIZE_EFFECT effect;
        effect.setColorLevels(1, 5, 3, 6);
        applyWhole(&effect);
    });
    expectEveryTilingAlike(before, 300, 200, RGBA8, "posterize_hsv_whole_area", [&] {
        POSTERIZE_EFFECT effect;
        effect.setColorLevels(14, 7, 4, 3);
        applyWhole(&effect);
    });
    // The CMYK model is applied to an RGB store here, so the colour conversion on the vector road
    // is also covered by the comparison.
    expectEveryTilingAlike(before, 300, 200, RGBA8, "posterize_vectors_feathered", [&] {
        POSTERIZE_EFFECT effect;
        effect.setColorLevels(12, 3, 3, 5);
        applyThroughFeatheredRegion(&effect);
    });
}

// Two effects prepared one after the other each run with their own levels.
TEST_F(PosterizeTest, TwoEffectsKeepTheirOwnLevels) {
    constexpr std::int32_t W = 300, H = 200;
    const PsBytes before = opaqueArgb(smoothPicture(W, H, RGBA8, 43));
    POSTERIZE_EFFECT two, five;
    two.setColorLevels(1, 2, 2, 2);
    five.setColorLevels(1, 5, 5, 5);
    // Both are prepared before either runs. Were the tables shared between objects, the second
    // call would replace the two levels of the first with five, and the table check that follows
    // would fail.
    two.initEffect(nullptr, RGBA8);
    five.initEffect(nullptr, RGBA8);
    EXPECT_EQ(two.viewLevelTable(1), (std::vector<std::int32_t>{0, 255}));
    makePicture(before, W, H, RGBA8, 128, 128);
    applyWhole(&two);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixels(), psPicture({1, {2, 2, 2}}, RGBA8, before, true));
    refill(before);
    applyWhole(&five);
    EXPECT_EQ(pixels(), psPicture({1, {5, 5, 5}}, RGBA8, before, true));
    // Read again after the other effect has run over a picture, because a pass could also disturb
    // the tables, not only the preparation.
    EXPECT_EQ(two.viewLevelTable(1), (std::vector<std::int32_t>{0, 255}));
}

// A model other than RGB, CMYK or HSV stops the pass before anything is
// written; reading the levels reports it too.
TEST_F(PosterizeTest, ABadModelIsReported) {
    const PsBytes before = opaqueArgb(smoothPicture(64, 48, RGBA8, 5));
    POSTERIZE_EFFECT effect;
    // 13 lies between the accepted models 12 and 14, so a plain range test on the model would let
    // it through. The setter stores it without complaint, and the error appears only when the
    // model is used.
    effect.setColorLevels(13, 4, 4, 4);
    auto store = std::make_unique<MEMORY_PIX_STORE>();
    store->_create(64, 48, RGBA8, 64, 64, 72.0f, nullptr, 1, FALSE, 255);
    // The box includes its last row and column, so 63 and 47 cover all of the 64 by 48 picture.
    const BBOX box(0, 0, 63, 47);
    store->putPixelBuffer(RGBA8, box, const_cast<char*>(reinterpret_cast<const char*>(before.data())), FALSE);
    store->effect(box, &effect, 255);
    EXPECT_EQ(statusCode(), -22501);
    EXPECT_STREQ(statusMessage(), "Color Model not set");
    EXPECT_STREQ(statusLocation(), "POSTERIZE_EFFECT::initEffect( PIX_STORE *, Otype )");
    // The status has to be cleared before the next call. Otherwise the code left by the pass could
    // satisfy the check meant for viewColorLevels.
    clearError();
    EXPECT_EQ(pixelsOf(store.get(), RGBA8, box), before);
    // The outputs start at -1, which is no model, so the later check can tell that the failing
    // call left the model output unwritten.
    std::int32_t model = -1, l1 = -1, l2 = -1, l3 = -1;
    effect.viewColorLevels(&model, &l1, &l2, &l3);
    EXPECT_EQ(statusCode(), -22501);
    // The location is compared character for character, including the run of tabs inside it, so
    // the text must not be tidied.
    EXPECT_STREQ(statusLocation(), "POSTERIZE_EFFECT::viewColorLevels( int *mdl_type_ptr, \t\t\t\t\t\tlong *, long *, long *)");
    clearError();
    EXPECT_EQ(model, -1);
    effect.setColorLevels(14, 3, 200, 50);
    effect.viewColorLevels(&model, &l1, &l2, &l3);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(model, 14);
    EXPECT_EQ(l2, 200) << "stored without a check";
}

// ---------------------------------------------------------------------------
// The effect and its operation

class PosterizeFileTest : public ObjectRoundTripTest {};

TEST_F(PosterizeFileTest, TheEffectAndItsOpRoundTripByteExact) {
    POSTERIZE_EFFECT fresh;
    // The stored body is 24 bytes: the float at 0, the integer at 4, the model at 8 and the three
    // counts at 12, 16 and 20. A new effect writes 1.0 and its default levels, and this byte order
    // is what existing files depend on.
    EXPECT_EQ(storedBody(&fresh), StoredBytes(24).f32(0, 1.0f).i32(8, 1).i32(12, 4).i32(16, 4).i32(20, 4).bytes());
    auto* op = new POSTERIZE_OP;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op->viewKind(), 9);
    EXPECT_STREQ(op->viewOpName(), "Posterize");
    EXPECT_EQ(op->viewPerformForm(), EFFECT_PERFORM_FORM::STANDARD);
    EXPECT_EQ(op->viewConstructorFlags(), EFFECT_OP_FLAGS::ONE);
    EXPECT_EQ(op->viewAlternateOp(), op);
    op->setLinksOwned(TRUE);
    // The values differ from the defaults and from each other, so swapped fields would be noticed.
    // The count of -3 must survive storage as it is, since raising it to 1 belongs to the table
    // building and not to the setter.
    op->setColorLevels(14, 12, 7, -3);
    // The operation hands out the effect it holds, so these two changes become part of what is
    // written with the operation.
    op->viewPosterizeEffect()->setFloat(0.75f);
    op->viewPosterizeEffect()->setInteger(9);
    const std::vector<std::int32_t> ids = writeObjects("posterize_op.q418", {op});
    auto* loaded = readBack<POSTERIZE_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 83);
    POSTERIZE_EFFECT* effect = loaded->viewPosterizeEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->viewClassId(), 56);
    EXPECT_EQ(storedBody(effect), StoredBytes(24).f32(0, 0.75f).i32(4, 9).i32(8, 14).i32(12, 12).i32(16, 7).i32(20, -3).bytes());
    // A pointer value that no real object has. If the call forgot to write the brush, this would
    // remain and fail the comparison, even when the operation's brush is null.
    GEOM_INTERP* interp = reinterpret_cast<GEOM_INTERP*>(1);
    std::int32_t model = 0, l1 = 0, l2 = 0, l3 = 0;
    loaded->viewColorLevels(&interp, &model, &l1, &l2, &l3);
    EXPECT_EQ(interp, loaded->viewBrush());
    EXPECT_EQ(model, 14);
    EXPECT_EQ(l1, 12);
    EXPECT_EQ(l2, 7);
    EXPECT_EQ(l3, -3);
}

// A body stored by an older layout that ended after the model reads level
// counts of 0, which act as 1.
TEST_F(PosterizeFileTest, AShorterStoredBodyWidensWithZeros) {
    std::int32_t schema_id = 0, id = 0;
    VL_PATH path = pathOf("posterize_older.pof");
    {
        PERS_OBJECT_FILE file(&path);
        file.create(0);
        auto* schema = new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
        // Body sizes with the 4-byte header: the point effect's 12, this
        // layout's 16 (up to the model).
        schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (POINT_EFFECT::CLASS_ID - 1), 12);
        // The size table has two bytes for each class, indexed by class id minus 1. The 16 entered
        // here less the 4-byte header gives the 12 bytes passed to createEntity below, and the two
        // have to agree.
        schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (POSTERIZE_EFFECT::CLASS_ID - 1), 16);
        file.addObject(schema);
        ENTITY_DATA_REF ref;
        file.createEntity(POSTERIZE_EFFECT::CLASS_ID, 12, 0, -1, -1, &id, &ref);
        const std::vector<u8> bytes = StoredBytes(12).f32(0, 0.5f).i32(4, 7).i32(8, 12).bytes();
        file.viewStore()->setStamp(id, bytes.data());
        file.commit();
        ASSERT_NO_FAILURE();
        // The id is kept outside the block because the file object ends with it, and the second
        // opening can find the table only by its id.
        schema_id = schema->viewId();
        file.close(FALSE);
    }
    PERS_OBJECT_FILE file(&path);
    file.open(FALSE);
    PERS_OBJECT* object = nullptr;
    // The table with the older sizes is fetched before the effect. Both calls fill the same
    // pointer, so the cast below sees the effect.
    file.viewObject(schema_id, &object);
    file.viewObject(id, &object);
    ASSERT_NO_FAILURE();
    auto* older = dynamic_cast<POSTERIZE_EFFECT*>(object);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->viewFloat(), 0.5f);
    EXPECT_EQ(older->viewInteger(), 7);
    EXPECT_EQ(older->viewModel(), 12);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(older->viewLevelCount(k), 0);
    // The missing counts stay 0 in the object, and only the prepared table treats them as 1, which
    // leaves the single level 0.
    older->initEffect(nullptr, CMYKA8);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(older->viewLevelTable(2), std::vector<std::int32_t>{0});
    file.close(FALSE);
}

// Level counts between two key frames: 4 and 9 at 0.5 give 7 (6.5 + 0.5
// truncated); the model is the first frame's; nothing when the second
// version is not newer.
TEST_F(PosterizeFileTest, KeyFramesInterpolateTheLevelCounts) {
    // The first function makes the object for the first key frame, the second changes it for the
    // next, and the third receives the effect with both files for the checks.
    checkKeyFrames<POSTERIZE_EFFECT>(
        [](PERS_OBJECT_FILE*) {
            auto* effect = new POSTERIZE_EFFECT;
            effect->setColorLevels(1, 4, 2, 10);
            return effect;
        },
        [](PERS_OBJECT* object) { static_cast<POSTERIZE_EFFECT*>(object)->setColorLevels(14, 9, 3, 4); },
        [&](POSTERIZE_EFFECT* effect, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            // With the files swapped the call must report that it did nothing. This runs first,
            // while the count is still 4, so the next line can prove that nothing was altered.
            EXPECT_FALSE(effect->interpolateObjects(&to, &from, 0.5f)) << "the second is older";
            EXPECT_EQ(effect->viewLevelCount(1), 4);
            EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.5f));
            ASSERT_NO_FAILURE();
            EXPECT_EQ(effect->viewModel(), 1);
            EXPECT_EQ(effect->viewLevelCount(1), 7);
            EXPECT_EQ(effect->viewLevelCount(2), 3);   // 2.5 + 0.5
            // The count falls from 10 to 4, so half way is 10 - 3 = 7, and 7.5 after adding the
            // half, which truncates to 7. This covers a negative difference beside the two rising
            // ones.
            EXPECT_EQ(effect->viewLevelCount(3), 7);   // -3 + 10 + 0.5
        });
}

TEST_F(PosterizeFileTest, CopiesDuplicatesAndComparisonsStayWithinTheKind) {
    POSTERIZE_OP posterize, other;
    CONVERT_TO_GRAY_OP grey;
    posterize.setColorLevels(12, 3, 5, 7);
    posterize.setOpacity(0.5f);
    // The target is an operation of another kind. Opacity is a setting both kinds have, so its
    // staying at 1.0 shows that not even the common part is copied.
    posterize.copyTo(&grey);
    float opacity = 0;
    grey.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 1.0f) << "another kind: left alone";
    EXPECT_FALSE(posterize.isEquivalent(&grey));
    EXPECT_FALSE(posterize.isEquivalent(&other));
    posterize.copyTo(&other);
    EXPECT_TRUE(other.isEquivalent(&posterize));
    std::int32_t model = 0, l1 = 0, l2 = 0, l3 = 0;
    // The brush output is passed as null, so a caller that wants only the levels can leave it out.
    other.viewColorLevels(nullptr, &model, &l1, &l2, &l3);
    EXPECT_EQ(model, 12);
    EXPECT_EQ(l3, 7);

    POSTERIZE_EFFECT a, b;
    EXPECT_TRUE(a.isEquivalent(&b));
    // Each function changes one setting from the defaults that a keeps: the model, the last count,
    // the float, the integer. A comparison that skipped one of these would call the two effects
    // equal.
    for (const auto& change : std::vector<std::function<void(POSTERIZE_EFFECT&)>>{
             [](POSTERIZE_EFFECT& e) { e.setColorLevels(14, 4, 4, 4); },
             [](POSTERIZE_EFFECT& e) { e.setColorLevels(1, 4, 4, 5); },
             [](POSTERIZE_EFFECT& e) { e.setFloat(0.5f); },
             [](POSTERIZE_EFFECT& e) { e.setInteger(1); }}) {
        POSTERIZE_EFFECT changed;
        change(changed);
        EXPECT_FALSE(a.isEquivalent(&changed));
        // b still carries the settings of the previous round, so the copy has to write those that
        // are back at their defaults too. In the second round, for example, the model must return
        // from 14 to 1.
        changed.copyParametersTo(&b);
        EXPECT_TRUE(b.isEquivalent(&changed));
        EFFECT* copy = nullptr;
        changed.duplicate(&copy);
        ASSERT_NE(copy, nullptr);
        // The duplicate is a new object that belongs to the caller, so it is put under an owner
        // before the checks that follow.
        std::unique_ptr<EFFECT> own(copy);
        EXPECT_TRUE(copy->isEquivalent(&changed));
        EXPECT_EQ(copy->viewClassId(), 56);
    }
    EXPECT_FALSE(a.isEquivalent(grey.viewEffect()));
    a.copyParametersTo(grey.viewEffect());
    EXPECT_TRUE(grey.viewEffect()->isEquivalent(other.viewEffect()) == FALSE);
    // The cast gives null both for a missing cache entry and for an object of another class, so
    // one check covers the name and the type.
    EXPECT_NE(dynamic_cast<POSTERIZE_OP*>(viewCachedObject("PosterizeOp")), nullptr);
}

}  // namespace
