// Build up: the worked colours, every pixel of photograph-like paint over a
// cut-out picture against the rule typed again (vectors longer than one
// buffer among them), the per-pixel branch of a one-channel work type, the
// divisor a pass starts from, the output buffer that cannot be grown, the
// body through an object file, copies and comparisons, and the one effect
// the session makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/tonal/build_up.h"
#include "engine/effects/tonal/grayscale.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color_access.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "support/failing_allocation.h"
#include "support/object_round_trip.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using u8 = std::uint8_t;
using BuBytes = std::vector<u8>;

// The effect prepared for a pass of the work type and run over one vector
// of paint over the pixels under it; answers the edit vector's pixels.
BuBytes buApply(BUILD_UP_EFFECT& effect, Otype work, const BuBytes& paint, Otype paint_type, const BuBytes& under) {
    const std::int32_t n = static_cast<std::int32_t>(under.size()) / pixBytesPerPixel[work];
    effect.initEffect(nullptr, work);
    BuBytes scan_bytes = paint;
    BuBytes edit_bytes = under;
    PIX_ROW scan(PIX_VEC_ROW, paint_type, n, scan_bytes.data());
    PIX_ROW edit(PIX_VEC_ROW, work, n, edit_bytes.data());
    effect._applyEffect(&scan, &edit, n);
    effect.releaseBuffers();
    return edit_bytes;
}

// ---------------------------------------------------------------------------
// The block branch typed again: one ARGB pixel of paint s over the pixel e,
// through the engine's HSV conversions and its alpha-multiplying load.
void buBlockPixel(const u8* s_argb, const u8* e_argb, float k, u8* out) {
    u8 s[4], e[4];
    rgba8ToHsva8(s_argb, s);
    s[0] = s_argb[0];
    rgba8ToHsva8(e_argb, e);
    e[0] = e_argb[0];
    if (e[0] == 0) {
        std::fill(out, out + 4, u8{0});
        return;
    }
    int hue = s[1], sat = s[2], val = s[3];
    if (s[0] == 0) {
        hue = e[1];
        sat = e[2];
        val = e[3];
    } else {
        int sv = std::min(s[3] * 255 / s[0], 255);
        const int ev = std::min(e[3] * 255 / e[0], 255);
        if (std::abs(s[1] - e[1]) < 50) sv = std::max(0, sv - static_cast<int>(static_cast<float>(ev * sv) / k));
        hue = e[1];
        sat = std::max<int>(s[2], e[2]);
        val = std::min(sv, ev);
    }
    const u8 hsv[4] = {255, static_cast<u8>(hue), static_cast<u8>(sat), static_cast<u8>(val)};
    u8 rgb[4] = {255, 0, 0, 0};
    hsva8ToRgba8(hsv, rgb);
    // The load into the edit pixel: colour x edit alpha / 255 rounded, the
    // alpha the edit alpha (the output is opaque).
    const int a = e_argb[0];
    out[0] = static_cast<u8>(a);
    for (int c = 1; c < 4; ++c) out[c] = static_cast<u8>((rgb[c] * a + 127) / 255);
}

BuBytes buBlockReference(const BuBytes& paint, const BuBytes& under, float k) {
    BuBytes out(under.size());
    for (std::size_t i = 0; i < under.size(); i += 4) buBlockPixel(&paint[i], &under[i], k, &out[i]);
    return out;
}

BuBytes buArgb(std::initializer_list<std::array<u8, 4>> pixels) {
    BuBytes bytes;
    for (const auto& p : pixels) bytes.insert(bytes.end(), p.begin(), p.end());
    return bytes;
}

class BuildUpTest : public SessionPoolTest {};

// The worked colours of the block branch (ARGB paint over ARGB pixels).
TEST_F(BuildUpTest, TheWorkedColours) {
    struct Case {
        const char* what;
        std::array<u8, 4> paint, under, want;
    };
    const Case CASES[] = {
        // Hue 0, saturation 255, value 255 over the same: t = 255 x 255 /
        // 7650 = 8.5, truncated to 8.
        {"same hue and saturation at value 255", {255, 255, 0, 0}, {255, 255, 0, 0}, {255, 247, 0, 0}},
        // Blue (hue byte 170) over red (0): the pixel's hue, the larger
        // saturation, the smaller value, nothing darker.
        {"a hue 50 or more apart", {255, 0, 0, 200}, {255, 255, 0, 0}, {255, 200, 0, 0}},
        // A grey pixel (hue 0, saturation 0) under red paint of value 128:
        // t = 128 x 255 / 7650 = 4.26, so 124; the larger saturation (red's).
        {"over a grey of the same hue byte", {255, 128, 0, 0}, {255, 255, 255, 255}, {255, 124, 0, 0}},
        {"a clear edit pixel stays clear", {255, 10, 200, 30}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        // Clear paint: the pixel back through HSV (this one exactly).
        {"clear paint gives the pixel back", {0, 0, 0, 0}, {255, 255, 0, 0}, {255, 255, 0, 0}},
        // A half-covered pixel: the opaque result times its alpha.
        // A half-covered red pixel: value 255 once un-premultiplied, so 247;
        // the opaque result times its alpha, (247 x 128 + 127) / 255.
        {"the result takes the edit alpha", {255, 255, 0, 0}, {128, 128, 0, 0}, {128, 124, 0, 0}},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        BUILD_UP_EFFECT effect;
        const BuBytes got = buApply(effect, RGBA8, buArgb({c.paint}), RGBA8, buArgb({c.under}));
        ASSERT_NO_FAILURE();
        EXPECT_EQ(got, buArgb({c.want}));
        EXPECT_EQ(got, buBlockReference(buArgb({c.paint}), buArgb({c.under}), 7650.0f)) << "the rule typed again";
    }
    // Paint whose hue byte lies 49 from the red pixel's darkens it, 50
    // does not (yellow-greens (r, 255, 0) of value and saturation 255).
    for (int apart : {49, 50}) {
        SCOPED_TRACE(apart);
        u8 paint[4] = {255, 0, 255, 0};
        for (int r = 255; r >= 0; --r) {
            paint[1] = static_cast<u8>(r);
            u8 hsv[4];
            rgba8ToHsva8(paint, hsv);
            if (hsv[1] == apart) break;
        }
        u8 hsv[4];
        rgba8ToHsva8(paint, hsv);
        ASSERT_EQ(hsv[1], apart) << "a paint of that hue byte";
        ASSERT_EQ(hsv[2], 255);
        ASSERT_EQ(hsv[3], 255);
        BUILD_UP_EFFECT effect;
        const BuBytes got = buApply(effect, RGBA8, BuBytes(paint, paint + 4), RGBA8, buArgb({{255, 255, 0, 0}}));
        EXPECT_EQ(got, buArgb({{255, static_cast<u8>(apart < 50 ? 247 : 255), 0, 0}}));
    }
}

// Photograph-like paint over a cut-out picture (feathered alpha, clear
// areas) in vectors of one pixel, of a run and of more than one 1,500-byte
// buffer, in ARGB, alpha plus CMYK and alpha plus grey paint over ARGB
// pixels: every pixel as the rule gives it.
TEST_F(BuildUpTest, EveryPixelAsTheRuleGivesIt) {
    const std::int32_t W = 1000, H = 3;
    const BuBytes photo = smoothPicture(W, H, RGBA8, 3);
    const BuBytes cutout = smoothPicture(W, H, RGBA8, 11);
    for (std::int32_t n : {1, 375, 376, 1000}) {
        SCOPED_TRACE("vector of " + std::to_string(n));
        const BuBytes paint(photo.begin(), photo.begin() + n * 4);
        const BuBytes under(cutout.begin() + W * 4, cutout.begin() + W * 4 + n * 4);
        BUILD_UP_EFFECT effect;
        const BuBytes got = buApply(effect, RGBA8, paint, RGBA8, under);
        ASSERT_NO_FAILURE();
        const BuBytes want = buBlockReference(paint, under, 7650.0f);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); i += 4) {
            ASSERT_EQ(BuBytes(got.begin() + i, got.begin() + i + 4), BuBytes(want.begin() + i, want.begin() + i + 4))
                << "pixel " << i / 4;
        }
        EXPECT_GE(effect.viewOutputBufferSize(), 0);
    }
    // Paint of another type: converted to HSV from its own type. Grey paint
    // (hue 0, saturation 0) is the ARGB grey of the same value.
    BuBytes grey_paint, argb_paint;
    for (std::int32_t i = 0; i < 400; ++i) {
        const u8 a = static_cast<u8>(i % 3 == 0 ? 255 : i % 256), g = static_cast<u8>(a * ((i * 37) % 256) / 255);
        grey_paint.insert(grey_paint.end(), {a, g});
        argb_paint.insert(argb_paint.end(), {a, g, g, g});
    }
    const BuBytes under(cutout.begin(), cutout.begin() + 400 * 4);
    BUILD_UP_EFFECT from_grey, from_argb;
    EXPECT_EQ(buApply(from_grey, RGBA8, grey_paint, GRAYA8, under), buApply(from_argb, RGBA8, argb_paint, RGBA8, under));
    ASSERT_NO_FAILURE();
}

// A work type with no HSV run converter takes the per-pixel branch when the
// paint is of that type: alpha plus HSV itself, the rule typed again over
// a spread of pixels (both hue cases, both saturation cases, values held to
// the alpha). A type of one channel, which the engine reads as no HSV, is
// left as it is.
TEST_F(BuildUpTest, TheWorkTypeOfHsvGoesPixelByPixel) {
    ASSERT_EQ(runConvertAlphaTable[HSVA8 * 15 + HSVA8], nullptr) << "no block converter";
    BuBytes paint, under;
    for (int a = 0; a < 256; a += 51) {
        for (int h : {0, 1, 2, 200}) {
            for (int sat : {0, 90, 255}) {
                for (int v : {0, 60, 255}) {
                    paint.insert(paint.end(), {static_cast<u8>(a), static_cast<u8>(h), static_cast<u8>(sat),
                                               static_cast<u8>(v)});
                    under.insert(under.end(), {static_cast<u8>(255 - a / 3), 1, static_cast<u8>((sat * 7) % 256),
                                               static_cast<u8>(255 - v / 2)});
                }
            }
        }
    }
    BUILD_UP_EFFECT effect;
    const BuBytes got = buApply(effect, HSVA8, paint, HSVA8, under);
    ASSERT_NO_FAILURE();
    for (std::size_t i = 0; i < paint.size(); i += 4) {
        int s[4] = {paint[i], paint[i + 1], paint[i + 2], paint[i + 3]};
        const int e[4] = {under[i], under[i + 1], under[i + 2], under[i + 3]};
        const int own_hue = s[1], s0 = s[2];
        s[1] = e[1];
        s[2] = e[2];
        if (std::abs(own_hue - e[1]) < 2) {
            if (s0 > 0) {
                const float darker = static_cast<float>(s[3]) - static_cast<float>(s[3]) * (static_cast<float>(e[3]) / 7650.0f);
                s[3] = std::clamp(static_cast<int>(darker), 0, s[0]);
            } else {
                const float richer = static_cast<float>(s0) + static_cast<float>(s0) * (static_cast<float>(e[2]) / 7650.0f);
                s[2] = std::clamp(static_cast<int>(richer), 0, s[0]);
            }
        }
        s[3] = std::min(s[3], e[3]);
        s[2] = std::max(s[2], e[2]);
        u8 packed[4] = {static_cast<u8>(s[0]), static_cast<u8>(s[1]), static_cast<u8>(s[2]), static_cast<u8>(s[3])};
        u8 want[4] = {under[i], under[i + 1], under[i + 2], under[i + 3]};
        PIX_ROW one(PIX_VEC_ROW, HSVA8, 1, want);
        one.storePixelFrom(0, HSVA8, packed);
        EXPECT_EQ(BuBytes(got.begin() + i, got.begin() + i + 4), BuBytes(want, want + 4)) << "pixel " << i / 4;
    }
    // One channel with alpha: no HSV of it, nothing written; paint of
    // another type: nothing done.
    BUILD_UP_EFFECT other;
    const BuBytes grey_under = {255, 30, 128, 200, 0, 0, 77, 77};
    EXPECT_EQ(buApply(other, 3, {255, 90, 10, 10, 255, 255, 40, 40}, 3, grey_under), grey_under);
    EXPECT_EQ(buApply(other, 3, BuBytes(16, 200), RGBA8, grey_under), grey_under);
    ASSERT_NO_FAILURE();
}

// K: 1020.0 in a new effect, 7650.0 written by every initEffect whatever
// was there; a stored body reads back byte for byte and a loaded K is
// replaced at the next pass.
class BuildUpFileTest : public ObjectRoundTripTest {};

TEST_F(BuildUpFileTest, TheBodyAndTheDivisorAPassStartsFrom) {
    BUILD_UP_EFFECT fresh;
    EXPECT_EQ(fresh.viewClassId(), 170);
    EXPECT_EQ(storedBody(&fresh), StoredBytes(8).f32(0, 1020.0f).bytes());
    auto* stored = new BUILD_UP_EFFECT;
    stored->setFloat(3.0f);
    stored->setInteger(-7);
    const std::vector<std::int32_t> ids = writeObjects("build_up.q418", {stored});
    auto* loaded = readBack<BUILD_UP_EFFECT>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(storedBody(loaded), StoredBytes(8).f32(0, 3.0f).i32(4, -7).bytes());
    // A pass with the stored K of 3.0 would blacken the red; it darkens by 8.
    const BuBytes got = buApply(*loaded, RGBA8, buArgb({{255, 255, 0, 0}}), RGBA8, buArgb({{255, 255, 0, 0}}));
    EXPECT_EQ(got, buArgb({{255, 247, 0, 0}}));
    EXPECT_EQ(loaded->viewK(), 7650.0f);
    EXPECT_EQ(storedBody(loaded), StoredBytes(8).f32(0, 7650.0f).i32(4, -7).bytes());
    ASSERT_NO_FAILURE();
}

TEST_F(BuildUpFileTest, CopiesAndComparisons) {
    BUILD_UP_EFFECT a;
    a.setFloat(2.5f);
    a.setInteger(9);
    EFFECT* made = nullptr;
    a.duplicate(&made);
    ASSERT_NO_FAILURE();
    std::unique_ptr<EFFECT> copy(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->viewClassId(), 170);
    EXPECT_EQ(storedBody(copy.get()), storedBody(&a));
    EXPECT_TRUE(a.isEquivalent(copy.get()));
    BUILD_UP_EFFECT b;
    EXPECT_FALSE(a.isEquivalent(&b)) << "another K";
    b.setFloat(2.5f);
    EXPECT_FALSE(a.isEquivalent(&b)) << "another word";
    b.setInteger(9);
    EXPECT_TRUE(a.isEquivalent(&b));
    CONVERT_TO_GRAY_EFFECT grey;
    grey.setFloat(2.5f);
    grey.setInteger(9);
    EXPECT_FALSE(a.isEquivalent(&grey)) << "another class with the same body";
    EXPECT_FALSE(a.isEquivalent(nullptr));
    EXPECT_FALSE(a.performsWholeArea(RGBA8)) << "the vector road only";
}

// The output buffer that cannot be grown: code 1 at the effect's location,
// reported once, nothing stored, the size back to 0; the next call grows it
// and works.
TEST_F(BuildUpTest, AnOutputBufferThatCannotBeGrown) {
    if (!allocationFailuresInjected()) GTEST_SKIP() << "no allocation can be made to fail in this build";
    const BuBytes paint = smoothPicture(50, 1, RGBA8, 3);
    const BuBytes under = smoothPicture(50, 1, RGBA8, 11);
    BUILD_UP_EFFECT effect;
    effect.initEffect(nullptr, RGBA8);
    ASSERT_NO_FAILURE();
    BuBytes scan_bytes = paint, edit_bytes = under;
    PIX_ROW scan(PIX_VEC_ROW, RGBA8, 50, scan_bytes.data());
    PIX_ROW edit(PIX_VEC_ROW, RGBA8, 50, edit_bytes.data());
    failAllocationIn(1);
    effect._applyEffect(&scan, &edit, 50);
    EXPECT_TRUE(allocationFailureReached());
    failAllocationIn(0);
    EXPECT_EQ(statusCode(), STATUS_OUT_OF_MEMORY);
    EXPECT_STREQ(statusMessage(), "The process has run out of virtual memory");
    EXPECT_STREQ(statusLocation(),
                 "BUILD_UP_EFFECT::_applyEffect( PIX_VEC *scan_pix_vec_ptr,\t\t\t\t\t PIX_VEC *edit_pix_vec_ptr,"
                 "\t\t\t\t\t long pix_count )");
    clearError();
    EXPECT_FALSE(statusFailed()) << "reported once";
    EXPECT_EQ(edit_bytes, under) << "nothing stored";
    EXPECT_EQ(effect.viewOutputBufferSize(), 0);
    effect._applyEffect(&scan, &edit, 50);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(effect.viewOutputBufferSize(), 200);
    EXPECT_EQ(edit_bytes, buBlockReference(paint, under, 7650.0f));
    // A shorter call reuses the buffer.
    edit_bytes = under;
    PIX_ROW shorter(PIX_VEC_ROW, RGBA8, 10, edit_bytes.data());
    effect._applyEffect(&scan, &shorter, 10);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(effect.viewOutputBufferSize(), 200);
    const BuBytes want = buBlockReference(BuBytes(paint.begin(), paint.begin() + 40), BuBytes(under.begin(), under.begin() + 40), 7650.0f);
    EXPECT_EQ(BuBytes(edit_bytes.begin(), edit_bytes.begin() + 40), want);
    EXPECT_EQ(BuBytes(edit_bytes.begin() + 40, edit_bytes.end()), BuBytes(under.begin() + 40, under.end()));
    effect.releaseBuffers();
}

// The session makes one build-up effect at start, new (K 1020.0, no file),
// and hands it to painting.
TEST_F(BuildUpTest, TheSessionMakesOne) {
    ASSERT_NE(theSession, nullptr);
    auto* effect = dynamic_cast<BUILD_UP_EFFECT*>(theSession->viewBuildUpEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->viewFile(), nullptr);
    EXPECT_EQ(effect->viewK(), 1020.0f);
}

}  // namespace
