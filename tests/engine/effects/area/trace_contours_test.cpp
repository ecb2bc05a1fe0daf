// Trace Contours: worked pictures through the store's whole-area road
// (flat pictures, a step at the level, values equal to it, CMYK, clear
// neighbours, tracing below), a photograph-like picture of mixed alpha in
// every pixel size against the rule typed again (the whole-tile walk and
// the column hooks alike) in four- and five-byte pixels, the vector road, the parameters, copies and
// equivalence, key frames, and the operation saved and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/effects/area/trace_contours.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/area_reference.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"
#include "support/trace_motion_reference.h"
#include "area_stores.h"

namespace {

using TcBytes = std::vector<std::uint8_t>;

// A store of w x h pixels of the type in square tiles, committed.
StorePtr tcStore(std::int32_t w, std::int32_t h, Otype type, const TcBytes& bytes, std::uint32_t side = 16) {
    return area_stores::committedStore(w, h, type, bytes, side);
}

// The whole store through the effect on the whole-area road.
TcBytes tcTraced(EFFECT& effect, std::int32_t w, std::int32_t h, Otype type, const TcBytes& bytes,
                 std::uint32_t side = 16) {
    StorePtr store = tcStore(w, h, type, bytes, side);
    store->effect(BBOX(0, 0, w - 1, h - 1), &effect, 255);
    EXPECT_FALSE(statusFailed()) << statusMessage();
    return pixelsOf(store.get(), type, BBOX(0, 0, w - 1, h - 1));
}

// The effect with its whole-tile walk turned off: the column hooks run.
class TC_HOOKS_ONLY : public TRACE_CONTOURS_EFFECT {
public:
    bool _filterTile(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t) override { return false; }
};

class TraceContoursTest : public SessionScratchTest {};

// 6 x 3 pictures: byte 1 of each pixel from a row of six values (the same
// on every row), alpha from a row of six alphas, bytes 2.. at 100; the
// wanted byte 1 of each column.
TEST_F(TraceContoursTest, WorkedPicturesGiveContourAndBackground) {
    struct Case {
        const char* what;
        Otype type;
        long level;
        Boolean above;
        std::vector<int> alpha, value, want;
    };
    const std::vector<int> opaque(6, 255);
    const Case cases[] = {
        {"flat above the level", RGBA8, 30, TRUE, opaque, {40, 40, 40, 40, 40, 40}, {255, 255, 255, 255, 255, 255}},
        {"flat at the level", RGBA8, 30, TRUE, opaque, {30, 30, 30, 30, 30, 30}, {255, 255, 255, 255, 255, 255}},
        {"a step 20 to 40", RGBA8, 30, TRUE, opaque, {20, 20, 20, 40, 40, 40}, {255, 255, 255, 0, 255, 255}},
        {"a step 40 to 20", RGBA8, 30, TRUE, opaque, {40, 40, 20, 20, 20, 20}, {255, 0, 255, 255, 255, 255}},
        {"a centre at the level", RGBA8, 30, TRUE, opaque, {20, 20, 20, 30, 30, 30}, {255, 255, 255, 255, 255, 255}},
        {"a neighbour at the level", RGBA8, 30, TRUE, opaque, {30, 30, 30, 40, 40, 40}, {255, 255, 255, 255, 255, 255}},
        {"CMYK", CMYKA8, 30, TRUE, opaque, {20, 20, 20, 40, 40, 40}, {0, 0, 0, 255, 0, 0}},
        {"a clear neighbour", RGBA8, 30, TRUE, {255, 255, 0, 255, 255, 255}, {20, 20, 0, 40, 40, 40},
         {255, 255, 0, 255, 255, 255}},
        {"below the level", RGBA8, 30, FALSE, opaque, {20, 20, 20, 40, 40, 40}, {255, 255, 0, 255, 255, 255}},
        {"the low byte of the level", RGBA8, 256 + 30, TRUE, opaque, {20, 20, 20, 40, 40, 40},
         {255, 255, 255, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int b = pixBytesPerPixel[c.type];
        TcBytes pixels(static_cast<std::size_t>(6 * 3 * b), 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) {
                std::uint8_t* p = &pixels[static_cast<std::size_t>((y * 6 + x) * b)];
                p[0] = static_cast<std::uint8_t>(c.alpha[static_cast<std::size_t>(x)]);
                if (p[0] == 0) continue;
                p[1] = static_cast<std::uint8_t>(c.value[static_cast<std::size_t>(x)]);
                for (int k = 2; k < b; ++k) p[k] = 100;
            }
        for (bool hooks : {false, true}) {
            SCOPED_TRACE(hooks ? "column hooks" : "whole-tile walk");
            std::unique_ptr<TRACE_CONTOURS_EFFECT> effect =
                hooks ? std::make_unique<TC_HOOKS_ONLY>() : std::make_unique<TRACE_CONTOURS_EFFECT>();
            effect->setParams(c.level, c.above);
            const TcBytes got = tcTraced(*effect, 6, 3, c.type, pixels);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 6; ++x) {
                    const std::uint8_t* p = &got[static_cast<std::size_t>((y * 6 + x) * b)];
                    EXPECT_EQ(p[0], c.alpha[static_cast<std::size_t>(x)]) << x << "," << y;
                    EXPECT_EQ(p[1], c.want[static_cast<std::size_t>(x)]) << x << "," << y;
                    // The other colours flat at 100: background (0 on CMYK),
                    // a clear pixel all 0.
                    const int other = c.alpha[static_cast<std::size_t>(x)] == 0 ? 0 : c.type == CMYKA8 ? 0 : 255;
                    for (int k = 2; k < b; ++k) EXPECT_EQ(p[k], other) << x << "," << y << " byte " << k;
                }
        }
    }
}

// A smooth picture of mixed alpha at levels across its range, RGB and CMYK,
// tiles smaller than the picture: the rule typed again.
TEST_F(TraceContoursTest, APictureOfMixedAlphaFollowsTheRuleInBothPixelSizes) {
    constexpr std::int32_t w = 45, h = 33;
    for (Otype type : {RGBA8, CMYKA8}) {
        const int b = pixBytesPerPixel[type];
        TcBytes pixels = smoothPicture(w, h, type, 5);
        // Alphas: opaque, clear and between, colours held to them.
        for (std::size_t i = 0, k = 0; i < pixels.size(); i += static_cast<std::size_t>(b), ++k) {
            const int a = k % 7 == 0 ? 0 : k % 5 == 0 ? 128 : 255;
            pixels[i] = static_cast<std::uint8_t>(a);
            for (int c = 1; c < b; ++c) pixels[i + c] = static_cast<std::uint8_t>(std::min<int>(pixels[i + c], a));
        }
        for (int level : {30, 90, 200}) {
            for (bool above : {true, false}) {
                for (bool hooks : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "type " << type << " level " << level << " above " << above
                                                    << (hooks ? " hooks" : " walk"));
                    std::unique_ptr<TRACE_CONTOURS_EFFECT> effect =
                        hooks ? std::make_unique<TC_HOOKS_ONLY>() : std::make_unique<TRACE_CONTOURS_EFFECT>();
                    effect->setParams(level, above ? TRUE : FALSE);
                    const TcBytes got = tcTraced(*effect, w, h, type, pixels, 16);
                    const area_reference::Picture p{w, h, b, pixels};
                    const TcBytes want = trace_motion_reference::traceContours(p, level, above, type == CMYKA8);
                    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), w, h, b, 0, false),
                                            GOLDEN_VIEW::of(want.data(), w, h, b, 0, false), 0,
                                            "trace_contours_" + std::to_string(type) + "_" + std::to_string(level)));
                }
            }
        }
    }
}

// The vector road: the alpha stays, each colour the rule over all eight
// neighbours (the alpha not consulted) times the alpha / 255; inside the
// picture (pixels beyond its edges read as 0 there).
TEST_F(TraceContoursTest, TheVectorRoadScalesTheRuleByTheAlpha) {
    constexpr std::int32_t w = 20, h = 12;
    TcBytes pixels = smoothPicture(w, h, RGBA8, 3);
    for (std::size_t i = 0, k = 0; i < pixels.size(); i += 4, ++k) pixels[i] = static_cast<std::uint8_t>(k % 3 == 0 ? 128 : 255);
    for (auto kind : {area_stores::VECTORS::ROWS, area_stores::VECTORS::PIXELS, area_stores::VECTORS::COLUMNS}) {
        SCOPED_TRACE(static_cast<int>(kind));
        StorePtr store = tcStore(w, h, RGBA8, pixels, 8);
        TRACE_CONTOURS_EFFECT effect;
        effect.setParams(120, TRUE);
        effect.setPremultiplied(FALSE);
        const TcBytes got = area_stores::throughVectors(effect, store.get(), w, h, kind);
        ASSERT_NO_FAILURE();
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x) {
                const std::uint8_t* c = &pixels[static_cast<std::size_t>((y * w + x) * 4)];
                const std::uint8_t* g = &got[static_cast<std::size_t>((y * w + x) * 4)];
                EXPECT_EQ(g[0], c[0]);
                for (int k = 1; k < 4; ++k) {
                    bool traced = false;
                    if (c[k] > 120)
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx)
                                if (pixels[static_cast<std::size_t>(((y + dy) * w + x + dx) * 4 + k)] < 120) traced = true;
                    const int want = (traced ? 0 : 255) * c[0] / 255;
                    EXPECT_EQ(g[k], want) << x << "," << y << " byte " << k;
                }
            }
    }
}

TEST_F(TraceContoursTest, ParametersCopiesAndEquivalence) {
    TRACE_CONTOURS_EFFECT effect;
    long level = 0;
    Boolean above = FALSE;
    effect.viewParams(&level, &above);
    EXPECT_EQ(level, 30);
    EXPECT_EQ(above, 1);
    EXPECT_EQ(effect.viewSize(), 3);
    EXPECT_FALSE(effect.viewSizeFollowsScale()) << "3 x 3 at every scale";
    EXPECT_TRUE(effect.performsWholeArea(RGBA8));
    // On a store at scale 2 the neighbourhood stays 3 x 3.
    StorePtr store(FAST_RASTER::make("test"));
    store->_create(16, 16, RGBA8, 16, 16, 72.0f, nullptr, 2, FALSE, 0);
    effect.initEffect(store.get(), RGBA8);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(effect.viewMatrixWidth(), 3);
    EXPECT_EQ(effect.viewHotspot().x, 1);
    effect.releaseBuffers();

    effect.setParams(77, 2);
    effect.viewParams(&level, &above);
    EXPECT_EQ(level, 77);
    EXPECT_EQ(above, 2) << "any value kept: traces below";
    TRACE_CONTOURS_EFFECT other;
    EXPECT_FALSE(effect.isEquivalent(&other));
    effect.copyParametersTo(&other);
    EXPECT_TRUE(effect.isEquivalent(&other));
    other.setParams(77, TRUE);
    EXPECT_FALSE(effect.isEquivalent(&other));
    EFFECT* copy = nullptr;
    effect.duplicate(&copy);
    ASSERT_NO_FAILURE();
    std::unique_ptr<EFFECT> owned(copy);
    ASSERT_NE(dynamic_cast<TRACE_CONTOURS_EFFECT*>(copy), nullptr);
    EXPECT_TRUE(effect.isEquivalent(copy));

    TRACE_CONTOURS_OP op;
    GEOM_INTERP* interp = reinterpret_cast<GEOM_INTERP*>(1);
    op.viewParams(&interp, &level, &above);
    EXPECT_EQ(interp, nullptr);
    EXPECT_EQ(level, 30);
    EXPECT_EQ(above, 1);
    op.setParams(140, TRUE);
    op.viewParams(nullptr, &level, nullptr);
    EXPECT_EQ(level, 140);
    EXPECT_EQ(op.viewKind(), 37);
    std::int16_t margin = 0;
    op.viewMargin(&margin);
    EXPECT_EQ(margin, 2);
}

class TraceContoursFileTest : public ObjectRoundTripTest {};

TEST_F(TraceContoursFileTest, TheOperationIsStoredAtItsOffsetsAndReadBack) {
    auto* op = new TRACE_CONTOURS_OP;
    op->setParams(0x0102, FALSE);
    const std::vector<std::int32_t> ids = writeObjects("trace_contours_op.q418", {op});
    auto* loaded = readBack<TRACE_CONTOURS_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 144);
    EXPECT_EQ(storedBody(loaded).size(), 200u);
    TRACE_CONTOURS_EFFECT* effect = loaded->viewTraceContoursEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->viewClassId(), 143);
    const TcBytes golden = {3, 0, 0, 0, 0x02, 0x01, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(storedBody(effect), golden);
    // The loaded effect traces below the level 258 (low byte 2).
    TcBytes pixels(6 * 3 * 4, 255);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) pixels[static_cast<std::size_t>((y * 6 + x) * 4 + 1)] = x < 3 ? 1 : 9;
    const TcBytes got = tcTraced(*effect, 6, 3, RGBA8, pixels);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(got[static_cast<std::size_t>(6 * 4 + x * 4 + 1)], x == 2 ? 0 : 255) << x;
}

// Key frames: levels 30 and 200 give 115 at 0.5, the first copy's flag.
TEST_F(TraceContoursFileTest, KeyFramesBlendTheLevelAndKeepTheFirstFlag) {
    checkKeyFrames<TRACE_CONTOURS_EFFECT>(
        [](PERS_OBJECT_FILE*) { return new TRACE_CONTOURS_EFFECT; },
        [](PERS_OBJECT* object) { static_cast<TRACE_CONTOURS_EFFECT*>(object)->setParams(200, FALSE); },
        [&](TRACE_CONTOURS_EFFECT* effect, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.5f));
            long level = 0;
            Boolean above = FALSE;
            effect->viewParams(&level, &above);
            EXPECT_EQ(level, 115);
            EXPECT_EQ(above, 1);
            EXPECT_FALSE(effect->interpolateObjects(&to, &from, 0.5f)) << "the second version must be newer";
        });
}

}  // namespace
