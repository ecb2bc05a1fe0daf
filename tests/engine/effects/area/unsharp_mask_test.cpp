// The unsharp mask: its correction table (the worked differences, threshold
// 0, sharpness 200), the combination of a block (an opaque 255 over 200
// stays 255, alpha never above the blurred alpha), the whole pass against
// the pass typed again at every tile size and thread count (also with
// values outside the ranges, which workers' copies keep), copies refusing
// values out of range but taking the gaussian radius, equivalence, the
// operation's scale, and the stored body.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "area_stores.h"
#include "engine/effects/area/unsharp_mask.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/area_reference.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using area_reference::Picture;
using area_stores::Bytes;
using area_stores::committedStore;

class UnsharpMaskTest : public SessionScratchTest {
protected:
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        SessionScratchTest::TearDown();
    }
};

// The table of the defaults and of the named cases, entry by entry against
// the rule typed again.
TEST_F(UnsharpMaskTest, TheCorrectionTable) {
    struct Case {
        const char* name;
        float threshold, sharpness;
        std::vector<std::pair<int, int>> worked;  // difference, entry
    };
    const Case CASES[] = {
        {"defaults: m = 0.7977", 25.0f, 100.0f, {{26, 21}, {25, 0}, {30, 24}, {-26, -21}, {0, 0}, {255, 203}}},
        {"threshold 0: every difference itself", 0.0f, 100.0f, {{1, 1}, {-1, -1}, {100, 100}, {255, 255}}},
        {"sharpness 200 counts above 12.5", 25.0f, 200.0f, {{13, 21}, {12, 0}, {-13, -21}}},
        {"threshold 255, sharpness 1024", 255.0f, 1024.0f, {{24, 0}, {25, 26}}},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        std::int32_t table[511];
        USM_EFFECT::buildCorrections(c.threshold, c.sharpness, table);
        for (int d = -255; d <= 255; ++d)
            ASSERT_EQ(table[d + 255], area_reference::usmCorrection(c.threshold, c.sharpness, d)) << d;
        for (const auto& [d, want] : c.worked) EXPECT_EQ(table[d + 255], want) << d;
    }
    // m of the defaults.
    const double m = 1.0 * std::pow(10.0, static_cast<double>(25.0f * (-1.0f / 255.0f)));
    EXPECT_NEAR(m, 0.7977, 0.0005);
}

// Single pixels in a flat field at radius 1.5: the centre's bytes as the
// rule gives them; a flat field stays flat; an opaque 255 over 200 keeps
// 255; alpha never rises above the blurred alpha.
TEST_F(UnsharpMaskTest, TheCombinationOfWorkedPixels) {
    constexpr std::int32_t S = 9;
    struct Case {
        const char* name;
        std::uint8_t centre[4], around[4];
    };
    const Case CASES[] = {
        {"opaque 255 among 200", {255, 255, 255, 255}, {255, 200, 200, 200}},
        {"opaque 100 among 170", {255, 100, 100, 100}, {255, 170, 170, 170}},
        {"translucent spike", {200, 200, 10, 90}, {60, 30, 10, 60}},
        {"flat", {255, 80, 80, 80}, {255, 80, 80, 80}},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        Bytes px;
        for (std::int32_t i = 0; i < S * S; ++i) px.insert(px.end(), c.around, c.around + 4);
        std::memcpy(&px[(4 * S + 4) * 4], c.centre, 4);
        const Picture p{S, S, 4, px};
        const Bytes want = area_reference::unsharpMask(p, 25.0f, 100.0f, 1.5f);
        StorePtr store = committedStore(S, S, RGBA8, px, 16);
        USM_EFFECT usm;
        store->effect(BBOX(0, 0, S - 1, S - 1), &usm, 255);
        ASSERT_NO_FAILURE();
        const Bytes got = pixelsOf(store.get(), RGBA8, BBOX(0, 0, S - 1, S - 1));
        EXPECT_EQ(got, want);
        const std::uint8_t* centre = &got[(4 * S + 4) * 4];
        const Bytes blurred = area_reference::gaussianBlur(p, 1.5f, 1);
        EXPECT_LE(centre[0], blurred[(4 * S + 4) * 4]) << "alpha at most the blurred alpha";
        for (int k = 1; k < 4; ++k) EXPECT_LE(centre[k], centre[0]);
        if (c.centre[1] == 255) {
            EXPECT_EQ(centre[1], 255);
        }
        if (std::string(c.name) == "flat") {
            EXPECT_EQ(got, px);
        }
    }
}

// The pass on the store's tile-parallel road against the pass typed
// again, at every tile size and thread count: the defaults, a strong
// setting, and values outside the dialog's ranges (a radius of 300 and a
// negative threshold), which the workers' copies keep.
TEST_F(UnsharpMaskTest, ThePassIsThePassTypedAgainAtEveryTileSizeAndThreadCount) {
    constexpr std::int32_t W = 130, H = 90;
    Bytes px = smoothPicture(W, H, RGBA8, 5);
    for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 0; x < W; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * W + x) * 4];
            p[0] = static_cast<std::uint8_t>(x < 60 ? 255 : std::max(0, 255 - (x - 60) * 4));
            for (int k = 1; k < 4; ++k) p[k] = std::min(p[k], p[0]);
        }
    const Picture picture{W, H, 4, px};
    const USM_PARAMS SETTINGS[] = {{25.0f, 100.0f, 1.5f}, {4.0f, 300.0f, 6.0f}, {-10.0f, 50.0f, 300.0f}};
    for (const USM_PARAMS& s : SETTINGS) {
        const Bytes want = area_reference::unsharpMask(picture, s.threshold, s.sharpness, s.radius);
        ASSERT_NE(want, px);
        for (std::uint32_t side : {64u, 96u, 128u, 256u}) {
            for (std::int32_t threads : {1, 2, 8}) {
                SCOPED_TRACE(testing::Message() << s.threshold << "/" << s.sharpness << "/" << s.radius << " tiles "
                                                << side << " threads " << threads);
                ENGINE_THREADS::setThreadCount(threads);
                StorePtr store = committedStore(W, H, RGBA8, px, side);
                USM_EFFECT usm;
                usm.setParams(&s);
                store->effect(BBOX(0, 0, W - 1, H - 1), &usm, 255);
                ASSERT_NO_FAILURE();
                ASSERT_TRUE(imagesMatch(GOLDEN_VIEW::of(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)).data(), W,
                                                        H, 4, 0, true),
                                        GOLDEN_VIEW::of(want.data(), W, H, 4, 0, true), 0, "usm"));
            }
        }
    }
}

// A new effect holds 25, 100, 1.5 and blurs with 1.5; setParams writes the
// gaussian radius too; copies only into an unsharp mask, the three values
// only when in range (a radius of 300 leaves the target's three but still
// copies the gaussian radius); equivalence compares the three values.
TEST_F(UnsharpMaskTest, DefaultsCopiesAndEquivalence) {
    USM_EFFECT usm;
    USM_PARAMS p;
    usm.viewParams(&p);
    EXPECT_EQ(p.threshold, 25.0f);
    EXPECT_EQ(p.sharpness, 100.0f);
    EXPECT_EQ(p.radius, 1.5f);
    EXPECT_EQ(usm.viewRadius(), 1.5f) << "a new effect blurs with its own radius";
    EXPECT_EQ(usm.viewClassId(), 242);

    USM_EFFECT wild;
    const USM_PARAMS far{10.0f, 150.0f, 300.0f};
    wild.setParams(&far);
    EXPECT_EQ(wild.viewRadius(), 300.0f);
    USM_EFFECT target;
    const USM_PARAMS kept{7.0f, 80.0f, 2.0f};
    target.setParams(&kept);
    wild.copyParametersTo(&target);
    USM_PARAMS got;
    target.viewParams(&got);
    EXPECT_EQ(got.threshold, 7.0f);
    EXPECT_EQ(got.sharpness, 80.0f);
    EXPECT_EQ(got.radius, 2.0f);
    EXPECT_EQ(target.viewRadius(), 300.0f) << "the gaussian radius is copied";

    const struct {
        USM_PARAMS p;
        bool copied;
    } RANGES[] = {{{0.0f, 1.0f, 0.1f}, true},  {{255.0f, 1024.0f, 250.0f}, true}, {{-0.5f, 100.0f, 1.0f}, false},
                  {{25.0f, 0.5f, 1.0f}, false}, {{25.0f, 1025.0f, 1.0f}, false},  {{25.0f, 100.0f, 0.09f}, false}};
    for (const auto& r : RANGES) {
        SCOPED_TRACE(testing::Message() << r.p.threshold << "/" << r.p.sharpness << "/" << r.p.radius);
        USM_EFFECT from, to;
        from.setParams(&r.p);
        from.copyParametersTo(&to);
        EXPECT_EQ(to.isEquivalent(&from), r.copied ? TRUE : FALSE);
    }
    // Equivalence ignores the gaussian part.
    USM_EFFECT a, b;
    b.setRadius(9.0f);
    EXPECT_TRUE(a.isEquivalent(&b));
    const USM_PARAMS sharper{25.0f, 101.0f, 1.5f};
    b.setParams(&sharper);
    EXPECT_FALSE(a.isEquivalent(&b));
    GAUSSIAN_BLUR_EFFECT gaussian;
    EXPECT_FALSE(a.isEquivalent(&gaussian));
    // The duplicate is an unsharp mask with the values.
    EFFECT* made = nullptr;
    wild.duplicate(&made);
    ASSERT_NO_FAILURE();
    std::unique_ptr<EFFECT> copy(made);
    ASSERT_NE(dynamic_cast<USM_EFFECT*>(copy.get()), nullptr);
    EXPECT_EQ(static_cast<USM_EFFECT*>(copy.get())->viewRadius(), 300.0f);
}

// The operation: kind 87; setParams forwarded; scale (2, 2) doubles the
// radius, (1.0005, 0.9995) keeps it, 200 by 3 gives 250, tiny factors
// 0.1; scaleBy leaves it.
TEST_F(UnsharpMaskTest, TheOperationsScale) {
    USM_OP op;
    EXPECT_EQ(op.viewKind(), 87);
    EXPECT_EQ(op.viewClassId(), 247);
    USM_PARAMS p;
    op.viewParams(nullptr, &p);
    EXPECT_EQ(p.radius, 1.5f);
    struct Case {
        float radius, sx, sy, want;
    };
    const Case CASES[] = {{3.0f, 2.0f, 2.0f, 6.0f},
                          {3.0f, 1.0005f, 0.9995f, 3.0f},
                          {200.0f, 3.0f, 3.0f, 250.0f},
                          {1.0f, 0.01f, 0.01f, 0.1f}};
    for (const Case& c : CASES) {
        SCOPED_TRACE(testing::Message() << c.radius << " by " << c.sx);
        const USM_PARAMS set{30.0f, 120.0f, c.radius};
        op.setParams(&set);
        op.scale(c.sx, c.sy, FLOAT_POINT(0.0f, 0.0f));
        ASSERT_NO_FAILURE();
        op.viewParams(nullptr, &p);
        EXPECT_EQ(p.radius, c.want);
        EXPECT_EQ(p.threshold, 30.0f);
        EXPECT_EQ(p.sharpness, 120.0f);
        EXPECT_EQ(op.viewUsmEffect()->viewRadius(), c.want) << "the gaussian radius follows";
    }
    const USM_PARAMS set{30.0f, 120.0f, 4.0f};
    op.setParams(&set);
    BRED_OP* replacement = nullptr;
    op.scaleBy(nullptr, nullptr, BBOX(), 1.0f, 1.0f, LONG_POINT(0, 0), &replacement);
    ASSERT_NO_FAILURE();
    op.viewParams(nullptr, &p);
    EXPECT_EQ(p.radius, 4.0f);
}

class UnsharpMaskFileTest : public ObjectRoundTripTest {};

// The stored body: threshold, sharpness and radius at 12, 16 and 20 after
// the gaussian's radius and size, read back as written.
TEST_F(UnsharpMaskFileTest, TheBodyIsStoredFieldByField) {
    auto* usm = new USM_EFFECT;
    const USM_PARAMS set{12.5f, 200.0f, 3.0f};
    usm->setParams(&set);
    const std::vector<std::int32_t> ids = writeObjects("usm.pof", {usm});
    ASSERT_EQ(ids.size(), 1u);
    reopen();
    auto* back = readBack<USM_EFFECT>(ids[0]);
    ASSERT_NE(back, nullptr);
    const std::vector<std::uint8_t> body = storedBody(back);
    // From offset 4: gaussian radius, kernel size, threshold, sharpness, radius.
    ASSERT_EQ(body.size(), 20u);
    const auto floatAt = [&](std::size_t at) {
        float f = 0.0f;
        std::memcpy(&f, &body[at], 4);
        return f;
    };
    EXPECT_EQ(floatAt(0), 3.0f);
    EXPECT_EQ(floatAt(8), 12.5f);
    EXPECT_EQ(floatAt(12), 200.0f);
    EXPECT_EQ(floatAt(16), 3.0f);
    USM_PARAMS p;
    back->viewParams(&p);
    EXPECT_EQ(p.sharpness, 200.0f);
}

}  // namespace
