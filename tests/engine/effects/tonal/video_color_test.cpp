// Video color: the weight tables, the worked colours, every colour against
// the limiting typed here, the vector road over a photograph-like and a
// cut-out picture (over the whole picture and through a feathered region),
// the same bytes at every thread count and tile size, a work type that is
// not ARGB left as converted; the effect and its operation through an
// object file, their kinds and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/effects/tonal/grayscale.h"
#include "engine/effects/tonal/video_color.h"
#include "engine/foundation/core/status_stack.h"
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
using VcBytes = std::vector<u8>;

// ---------------------------------------------------------------------------
// The rules typed again (support/tonal_reference.h).
using tonal_reference::VcHsv;
using tonal_reference::vcLimit;
using tonal_reference::vcPicture;
using tonal_reference::vcToHsv;
using tonal_reference::vcToRgb;

class VideoColorTest : public effect_roads::EffectRoadsTest {};

// ---------------------------------------------------------------------------
// Colours

// The weights: first and last of each row of twenty, and the sums of the
// tables.
TEST_F(VideoColorTest, TheWeightTables) {
    const std::int32_t HUE_ENDS[][2] = {{50, 1167},   {1233, 2500}, {2453, 1666}, {1639, 1333}, {1326, 1500},
                                        {1506, 1666}, {1679, 2000}, {2020, 2500}, {2386, 144}};
    for (int row = 0; row < 9; ++row) {
        EXPECT_EQ(VIDEO_COLOR_EFFECT::HUE_WEIGHTS[row * 20], HUE_ENDS[row][0]) << "hue " << 21 + row * 20;
        EXPECT_EQ(VIDEO_COLOR_EFFECT::HUE_WEIGHTS[row * 20 + 19], HUE_ENDS[row][1]) << "hue " << 40 + row * 20;
    }
    const std::int32_t SATURATION_ENDS[][2] = {{144, 2205}, {2312, 4350}, {4469, 6410}, {6497, 8165}, {8258, 10000}};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(VIDEO_COLOR_EFFECT::SATURATION_WEIGHTS[row * 20], SATURATION_ENDS[row][0]);
        EXPECT_EQ(VIDEO_COLOR_EFFECT::SATURATION_WEIGHTS[row * 20 + 19], SATURATION_ENDS[row][1]);
    }
    EXPECT_EQ(std::accumulate(std::begin(VIDEO_COLOR_EFFECT::HUE_WEIGHTS), std::end(VIDEO_COLOR_EFFECT::HUE_WEIGHTS), 0),
              284592);
    EXPECT_EQ(std::accumulate(std::begin(VIDEO_COLOR_EFFECT::SATURATION_WEIGHTS),
                              std::end(VIDEO_COLOR_EFFECT::SATURATION_WEIGHTS), 0),
              531143);
}

TEST_F(VideoColorTest, WorkedColours) {
    struct CASE {
        const char* what;
        VcBytes in, out;  // A, R, G, B
    };
    const CASE CASES[] = {
        // 60 degrees, 100 %, 100 %: q = 2500, v 75.
        {"yellow", {255, 255, 255, 0}, {255, 191, 191, 0}},
        {"cyan", {255, 0, 255, 255}, {255, 0, 191, 191}},
        {"green", {255, 0, 255, 0}, {255, 0, 216, 0}},
        {"red", {255, 255, 0, 0}, {255, 255, 0, 0}},
        {"blue", {255, 0, 0, 255}, {255, 0, 0, 255}},
        {"hue 20 is not limited", {255, 255, 85, 0}, {255, 255, 85, 0}},
        {"hue 21 is", {255, 255, 90, 0}, {255, 252, 88, 0}},
        {"hue 200 is", {255, 0, 170, 255}, {255, 0, 166, 249}},
        {"hue 201 is not", {255, 0, 165, 255}, {255, 0, 165, 255}},
        // Saturation 0 becomes 1.
        {"white", {255, 255, 255, 255}, {255, 255, 252, 252}},
        {"grey 200", {255, 200, 200, 200}, {255, 198, 196, 196}},
        {"black", {255, 0, 0, 0}, {255, 0, 0, 0}},
        // The stored bytes of a half-transparent yellow; the alpha is kept.
        {"half alpha", {128, 128, 128, 0}, {128, 94, 94, 0}},
        {"clear", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    VcBytes in, out, opaque_in, opaque_out;
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        VcBytes typed = c.in;
        vcLimit(&c.in[1], &typed[1]);
        EXPECT_EQ(typed, c.out) << "the typed limiting";
        VIDEO_COLOR_EFFECT effect;
        EXPECT_EQ(rowThroughVectors(effect, RGBA8, c.in), c.out);
        in.insert(in.end(), c.in.begin(), c.in.end());
        out.insert(out.end(), c.out.begin(), c.out.end());
        if (c.in[0] != 255) continue;
        opaque_in.insert(opaque_in.end(), c.in.begin(), c.in.end());
        opaque_out.insert(opaque_out.end(), c.out.begin(), c.out.end());
    }
    // All of them in one run, and the opaque ones through a picture's tiles
    // (a picture without a shown region composites the vector road's pixels
    // over its own).
    VIDEO_COLOR_EFFECT effect;
    EXPECT_EQ(rowThroughVectors(effect, RGBA8, in), out);
    const std::int32_t n = static_cast<std::int32_t>(opaque_in.size() / 4);
    makePicture(opaque_in, n, 1, RGBA8, 16, 16);
    VIDEO_COLOR_EFFECT whole;
    EXPECT_FALSE(whole.performsWholeArea(RGBA8)) << "the vector road only";
    applyWhole(&whole);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixels(), opaque_out);
}

// Every colour (the effect's single-precision quotients against the integer
// divisions typed here).
TEST_F(VideoColorTest, EveryColourFollowsTheTypedLimiting) {
    std::vector<u8> row(4 * 256 * 256);
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                u8* p = &row[4 * (g * 256 + b)];
                p[0] = 255;
                p[1] = static_cast<u8>(r);
                p[2] = static_cast<u8>(g);
                p[3] = static_cast<u8>(b);
            }
        const std::vector<u8> want = vcPicture(row);
        VIDEO_COLOR_EFFECT::limitPixels(row.data(), 256 * 256);
        ASSERT_EQ(row, want) << "red " << r;
    }
}

// The vector road over the whole of a photograph-like picture (opaque, as a
// picture's stores are), and through a feathered region over it and over a
// cut-out picture.
TEST_F(VideoColorTest, OverPicturesTheVectorRoadMatchesTheTypedLimiting) {
    constexpr std::int32_t W = 300, H = 200;
    const VcBytes cutout = smoothPicture(W, H, RGBA8, 47);
    for (const VcBytes& before : {opaqueArgb(cutout), cutout}) {
        const bool opaque = before[0] == 255;
        const std::string name = opaque ? "opaque" : "cutout";
        SCOPED_TRACE(name);
        makePicture(before, W, H, RGBA8, 128, 64);
        if (opaque) {
            VIDEO_COLOR_EFFECT whole;
            applyWhole(&whole);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(imagesMatch(view(pixels()), view(vcPicture(before)), 0, "video_colour_whole_" + name));
            refill(before);
        }
        VIDEO_COLOR_EFFECT through;
        const VcBytes coverage = applyThroughFeatheredRegion(&through);
        ASSERT_NO_FAILURE();
        expectComposite(pixels(), before, vcPicture(before), coverage, "video_colour_region_" + name);
    }
}

TEST_F(VideoColorTest, EveryThreadCountAndTileSizeGivesTheSameBytes) {
    const VcBytes before = smoothPicture(300, 200, RGBA8, 53);
    expectEveryTilingAlike(opaqueArgb(before), 300, 200, RGBA8, "video_colour_whole", [&] {
        VIDEO_COLOR_EFFECT effect;
        applyWhole(&effect);
    });
    expectEveryTilingAlike(before, 300, 200, RGBA8, "video_colour_feathered", [&] {
        VIDEO_COLOR_EFFECT effect;
        applyThroughFeatheredRegion(&effect);
    });
}

// A work type other than ARGB is left as converted: a CMYK store comes back
// as it was.
TEST_F(VideoColorTest, AnotherWorkTypeIsLeftAsConverted) {
    VcBytes cmyk;
    for (int i = 0; i < 64; ++i) cmyk.insert(cmyk.end(), {255, static_cast<u8>(i * 4), static_cast<u8>(255 - i), 30, static_cast<u8>(i)});
    VIDEO_COLOR_EFFECT effect;
    EXPECT_EQ(rowThroughVectors(effect, CMYKA8, cmyk), cmyk);
    auto store = std::make_unique<MEMORY_PIX_STORE>();
    store->_create(64, 1, CMYKA8, 64, 64, 72.0f, nullptr, 1, FALSE, 255);
    const BBOX box(0, 0, 63, 0);
    store->putPixelBuffer(CMYKA8, box, reinterpret_cast<char*>(cmyk.data()), FALSE);
    store->effect(box, &effect, 255);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixelsOf(store.get(), CMYKA8, box), cmyk);
}

// ---------------------------------------------------------------------------
// The effect and its operation

class VideoColorFileTest : public ObjectRoundTripTest {};

TEST_F(VideoColorFileTest, TheEffectAndItsOpRoundTripByteExact) {
    VIDEO_COLOR_EFFECT fresh;
    EXPECT_EQ(storedBody(&fresh), StoredBytes(8).f32(0, 1.0f).bytes());
    auto* op = new VIDEO_COLOR_OP;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op->viewKind(), 51);
    EXPECT_STREQ(op->viewOpName(), "Video Color");
    EXPECT_EQ(op->viewPerformForm(), EFFECT_PERFORM_FORM::STANDARD);
    EXPECT_EQ(op->viewConstructorFlags(), EFFECT_OP_FLAGS::ONE);
    EXPECT_EQ(op->viewAlternateOp(), op);
    op->setLinksOwned(TRUE);
    auto* effect = dynamic_cast<VIDEO_COLOR_EFFECT*>(op->viewEffect());
    ASSERT_NE(effect, nullptr);
    effect->setFloat(-2.5f);
    effect->setInteger(65536);
    const std::vector<std::int32_t> ids = writeObjects("video_colour_op.q418", {op});
    auto* loaded = readBack<VIDEO_COLOR_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 209);
    ASSERT_NE(loaded->viewEffect(), nullptr);
    EXPECT_EQ(loaded->viewEffect()->viewClassId(), 210);
    EXPECT_EQ(storedBody(loaded->viewEffect()), StoredBytes(8).f32(0, -2.5f).i32(4, 65536).bytes());
}

TEST_F(VideoColorFileTest, CopiesDuplicatesAndComparisonsStayWithinTheKind) {
    VIDEO_COLOR_OP video, other;
    CONVERT_TO_GRAY_OP grey;
    video.setOpacity(0.4f);
    video.copyTo(&grey);
    float opacity = 0;
    grey.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 1.0f) << "another kind: left alone";
    EXPECT_FALSE(video.isEquivalent(&grey));
    video.copyTo(&other);
    EXPECT_TRUE(other.isEquivalent(&video));

    VIDEO_COLOR_EFFECT a, b;
    EXPECT_TRUE(a.isEquivalent(&b));
    b.setFloat(0.5f);
    EXPECT_FALSE(a.isEquivalent(&b));
    b.copyParametersTo(&a);
    EXPECT_TRUE(a.isEquivalent(&b));
    EXPECT_FALSE(a.isEquivalent(grey.viewEffect()));
    a.copyParametersTo(grey.viewEffect());
    EXPECT_EQ(static_cast<POINT_EFFECT*>(grey.viewEffect())->viewFloat(), 1.0f);
    EFFECT* copy = nullptr;
    a.duplicate(&copy);
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<EFFECT> own(copy);
    EXPECT_EQ(copy->viewClassId(), 210);
    EXPECT_TRUE(copy->isEquivalent(&a));
    EXPECT_NE(dynamic_cast<VIDEO_COLOR_OP*>(viewCachedObject("VideoColorOp")), nullptr);
}

}  // namespace
