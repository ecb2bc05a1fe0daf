// Colour-model conversions: the fixed points stored pictures depend on, and the
// premultiplied handling of partially transparent pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_host.h"
#include "engine/pixels/color/color_convert.h"
#include "support/engine_test.h"
#include "support/test_host.h"

namespace {

using Px4 = std::array<std::uint8_t, 4>;
using Px5 = std::array<std::uint8_t, 5>;

// Bytes run alpha, C, M, Y, K here and alpha, R, G, B in Px4. Returning whole arrays lets one
// EXPECT_EQ check every byte, alpha included.
Px5 toCmyk(Px4 in) {
    Px5 out{};
    rgbaToCmyka(in.data(), out.data());
    return out;
}
Px4 toRgb(Px5 in) {
    Px4 out{};
    cmykaToRgba(in.data(), out.data());
    return out;
}

// Adds no set-up of its own; CmykToRgbConvertsWithoutAHost relies on the base fixture leaving no
// engine host installed.
class ColorConvertTest : public EngineTest {};

TEST_F(ColorConvertTest, BlackGenerationFixedPoints) {
    // Full ink is 255 on each plate. Black takes 254 of it and the three inks keep the remainder,
    // 255 - 254 = 1.
    EXPECT_EQ(toCmyk({255, 0, 0, 0}), (Px5{255, 1, 1, 1, 254}));
    EXPECT_EQ(toCmyk({255, 255, 255, 255}), (Px5{255, 0, 0, 0, 0}));
    // Common ink is 255 - 191 = 64, the last level that generates no black; one step darker gives
    // 65 and K = 1.
    EXPECT_EQ(toCmyk({255, 191, 191, 191}), (Px5{255, 64, 64, 64, 0}));
    // Black depends on the smallest of the three inks, here 255 - 192 = 63, so the heavy 191 of
    // yellow does not trigger it.
    EXPECT_EQ(toCmyk({255, 192, 128, 64}), (Px5{255, 63, 127, 191, 0}));
    // K starts at a common ink of 65 and reaches 254 at full ink.
    EXPECT_EQ(toCmyk({255, 190, 190, 190})[4], 1);
}

TEST_F(ColorConvertTest, CorrectionCubeCorners) {
    EXPECT_EQ(toRgb({255, 0, 0, 0, 0}), (Px4{255, 254, 254, 254}));  // paper comes one below white
    EXPECT_EQ(toRgb({255, 255, 0, 0, 0}), (Px4{255, 0, 160, 221}));
    EXPECT_EQ(toRgb({255, 0, 0, 255, 0}), (Px4{255, 254, 225, 0}));
    // K of 255 with no ink and the round trip's 1 + 254 both amount to 255 on each plate, so they
    // reach the same corner.
    EXPECT_EQ(toRgb({255, 0, 0, 0, 255}), (Px4{255, 33, 24, 15}));  // black goes back into the three inks
    // Black to ink and back lands on the cube's three-ink corner.
    EXPECT_EQ(toRgb(toCmyk({255, 0, 0, 0})), (Px4{255, 33, 24, 15}));
}

TEST_F(ColorConvertTest, CmykToRgbConvertsWithoutAHost) {
    // Must come before TEST_HOST is constructed below, or the first conversion would no longer run
    // without a host.
    ASSERT_EQ(engineHost(), nullptr);
    // Filled with 9 because the expected red is 0: a byte left unwritten would otherwise pass
    // unnoticed.
    Px4 out{9, 9, 9, 9};
    const Px5 cyan{255, 255, 0, 0, 0};
    cmykaToRgba(cyan.data(), out.data());
    EXPECT_EQ(out, (Px4{255, 0, 160, 221}));
    TEST_HOST host;
    EXPECT_EQ(toRgb(cyan), out);
    EXPECT_NO_FAILURE();
}

TEST_F(ColorConvertTest, LuminanceLevelsThatComeOutOneLower) {
    // For equal channels the weighted sum should equal the level itself, but at these levels the
    // result is one lower, such as 22 for 23. Stored pictures depend on this, so rounding to
    // nearest would break the test.
    const std::set<int> lower = {23,  41,  46,  55,  63,  82,  92,  97,  101, 110, 111, 126, 159,
                                 164, 184, 189, 194, 197, 202, 209, 220, 222, 237, 245, 247, 252};
    for (int v = 0; v < 256; ++v) {
        // Alpha stays at 200 while the expected grey climbs to 255, so the result is neither
        // scaled by alpha nor limited to it.
        const std::uint8_t px[4] = {200, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v),
                                    static_cast<std::uint8_t>(v)};
        std::uint8_t g = 0;
        rgbaToGray(px, &g);
        EXPECT_EQ(g, lower.count(v) ? v - 1 : v) << v;
        EXPECT_EQ(pixelLuminance(px), g);
    }
    std::uint8_t g = 0;
    const std::uint8_t red[4] = {255, 255, 0, 0};
    rgbaToGray(red, &g);
    // 0.3 * 255 is 76.5, and the fraction is dropped.
    EXPECT_EQ(g, 76);
}

TEST_F(ColorConvertTest, HsvBytes) {
    auto hsv = [](Px4 in) {
        // The 7 is a marker: it survives in the result because the conversion leaves the alpha
        // byte to its caller.
        Px4 out{7, 0, 0, 0};
        rgba8ToHsva8(in.data(), out.data());
        return out;
    };
    EXPECT_EQ(hsv({255, 255, 0, 0}), (Px4{7, 0, 255, 255}));  // the alpha byte is not written
    // Hue is scaled from degrees to a byte: 120 * 255 / 360 = 85.
    EXPECT_EQ(hsv({255, 0, 255, 0})[1], 85);
    // Saturation passes through a whole percentage first: 50 * 100 / 100 = 50, then 50 * 255 / 100
    // = 127 after truncation.
    EXPECT_EQ(hsv({255, 100, 50, 50}), (Px4{7, 0, 127, 100}));
    const Px4 in{0, 255, 255, 255};
    Px4 out{3, 0, 0, 0};
    hsva8ToRgba8(in.data(), out.data());
    // One degree short of the full turn leaves 1/60 of 255 in blue, truncated to 4. The 3 shows
    // that alpha is not copied from the input's 0.
    EXPECT_EQ(out, (Px4{3, 255, 0, 4}));  // sector 5 through 359 degrees
    // Grey has no hue or saturation.
    const std::uint8_t gray[2] = {90, 120};
    // Hue and saturation start at 1, so the zeros expected below have to be written by the
    // conversion.
    std::uint8_t w[4] = {0, 1, 1, 1};
    grayaToHsva8(gray, w);
    EXPECT_EQ(w[1], 0);
    EXPECT_EQ(w[2], 0);
    EXPECT_EQ(w[3], 120);
}

// The single-precision quotients of the HSV conversion are the integer
// divisions for every operand they meet, and the conversion is the plain
// formula for every colour.
TEST_F(ColorConvertTest, HsvQuotientsAreExact) {
    // The range covers the hue numerator, at most 255 * 60 = 15300 either way, and the saturation
    // numerator, at most 255 * 100 = 25500. Negative quotients must truncate toward zero as
    // integer division does. ASSERT stops at the first mismatch in some 33 million pairs.
    for (int d = 1; d < 256; ++d)
        for (int n = -65535; n <= 65535; ++n) ASSERT_EQ(colorconv::quotient(n, d), n / d) << n << " / " << d;
    // Red moves in steps of 3 to save time; 255 is a multiple of 3, so both ends are still
    // visited.
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const std::uint8_t px[4] = {255, std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
                std::uint8_t out[4] = {0, 0, 0, 0};
                rgba8ToHsva8(px, out);
                const int v = std::max(r, std::max(g, b)), dd = v - std::min(r, std::min(g, b));
                int h = 0, s = 0;
                // Guards both divisions: v is 0 for black and dd is 0 for any grey.
                if (v != 0 && dd != 0) {
                    s = dd * 100 / v;
                    // Hue is left at 0 when the saturation percentage truncates to 0, as for v =
                    // 255 and dd = 2. Red wins a tie for the maximum, then green. Adding 360
                    // before the remainder brings negative hues round: (200, 100, 150) gives -30,
                    // then 330.
                    if (s != 0) h = v == r ? ((g - b) * 60 / dd + 360) % 360
                                  : v == g ? (b - r) * 60 / dd + 120 : (r - g) * 60 / dd + 240;
                }
                // The largest hue, 359, gives 359 * 255 / 360 = 254, so this direction does not
                // produce a hue byte of 255.
                ASSERT_EQ(out[1], h * 255 / 360) << r << " " << g << " " << b;
                ASSERT_EQ(out[2], s * 255 / 100);
                ASSERT_EQ(out[3], v);
            }
}

TEST_F(ColorConvertTest, HsvPercent) {
    int h, s, v, r, g, b;
    rgbToHsvPercent(255, 0, 0, &h, &s, &v);
    EXPECT_EQ((std::array<int, 3>{h, s, v}), (std::array<int, 3>{0, 100, 100}));
    rgbToHsvPercent(0, 255, 0, &h, &s, &v);
    EXPECT_EQ((std::array<int, 3>{h, s, v}), (std::array<int, 3>{120, 100, 100}));
    rgbToHsvPercent(0, 0, 255, &h, &s, &v);
    EXPECT_EQ((std::array<int, 3>{h, s, v}), (std::array<int, 3>{240, 100, 100}));
    hsvPercentToRgb(0, 100, 100, &r, &g, &b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{255, 0, 0}));
    // A hue of a full turn or more goes round the circle instead of giving black.
    hsvPercentToRgb(360, 100, 100, &r, &g, &b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{255, 0, 0}));
    // 480 is one turn plus 120, so it must match the plain 120 computed next.
    hsvPercentToRgb(480, 100, 100, &r, &g, &b);
    int r2, g2, b2;
    hsvPercentToRgb(120, 100, 100, &r2, &g2, &b2);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{r2, g2, b2}));
    // The float form also wraps negative hues: -120 is the same angle as 240.
    hsvFloatsToRgb(-120.0f, 100.0f, 100.0f, &r, &g, &b);
    hsvPercentToRgb(240, 100, 100, &r2, &g2, &b2);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{r2, g2, b2}));
}

TEST_F(ColorConvertTest, ComplementsAndNumberForms) {
    const std::uint8_t px[4] = {255, 10, 20, 30};
    std::uint8_t out[4];
    rgbaToCmya(px, out);
    EXPECT_EQ((Px4{out[0], out[1], out[2], out[3]}), (Px4{255, 245, 235, 225}));
    std::uint8_t plates[5] = {77, 0, 0, 0, 0};
    // The plates keep their full complements of 255 beside K = 254; rgbaToCmyka would take the
    // black out and leave 1 on each. The 77 shows that byte 0 is left alone.
    rgbToCmykPlates(plates, 0, 0, 0);
    EXPECT_EQ((Px5{plates[0], plates[1], plates[2], plates[3], plates[4]}), (Px5{77, 255, 255, 255, 254}));
    std::uint8_t gv[5];
    // Unlike the plate form, this one writes byte 0 itself, as 0; the array has no initial value
    // to fall back on.
    grayValueToCmyka(gv, 0);
    EXPECT_EQ((Px5{gv[0], gv[1], gv[2], gv[3], gv[4]}), (Px5{0, 1, 1, 1, 254}));
    std::uint8_t rgb[4];
    cmykToRgba(rgb, 255, 0, 0, 0);
    EXPECT_EQ((Px4{rgb[0], rgb[1], rgb[2], rgb[3]}), (Px4{0, 0, 160, 221}));
    std::uint8_t g = 0;
    cmyIntsToGray(0, 0, 0, &g);
    EXPECT_EQ(g, 255);
    rgbFloatsToGray(1.0f, 1.0f, 1.0f, &g);
    EXPECT_EQ(g, 255);
    // Full cyan removes red, leaving 0.7 * 255 = 178.5, truncated to 178.
    cmyFloatsToGray(1.0f, 0.0f, 0.0f, &g);
    EXPECT_EQ(g, 178);
}

// Premultiplied pixels: at alpha 255 every conversion is the straight formula;
// below it no converted colour byte exceeds the alpha, and a transparent pixel
// converts to a transparent pixel.
TEST_F(ColorConvertTest, PremultipliedPixelsStayPremultiplied) {
    // A fixed seed repeats the same pixels on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int n = 0; n < 20000; ++n) {
        // The first 256 rounds visit each alpha once, which guarantees that 0 and 255 are both
        // tested; later rounds draw it at random.
        const std::uint8_t a = static_cast<std::uint8_t>(n < 256 ? n : rng() & 255);
        // Draws from 0 to a inclusive, since a premultiplied colour byte may not exceed its alpha.
        auto colour = [&] { return static_cast<std::uint8_t>(a == 0 ? 0 : rng() % (a + 1)); };
        const Px4 rgba{a, colour(), colour(), colour()};
        const Px5 cmyk = toCmyk(rgba);
        const Px4 back = toRgb(cmyk);
        Px4 cmya{};
        rgbaToCmya(rgba.data(), cmya.data());
        for (int i = 1; i < 5; ++i) EXPECT_LE(cmyk[i], a);
        for (int i = 1; i < 4; ++i) {
            EXPECT_LE(back[i], a);
            EXPECT_LE(cmya[i], a);
        }
        // The four inks are drawn independently, so an ink plus K can exceed the alpha; the grey
        // must stay within it even then.
        const Px5 ink{a, colour(), colour(), colour(), colour()};
        EXPECT_LE(cmykaGrayOf(ink.data()), a);
        if (a == 255) {
            Px5 straight{};
            rgbaToCmykaStraight(rgba.data(), straight.data());
            EXPECT_EQ(cmyk, straight);
            Px4 straightBack{};
            cmykaToRgbaStraight(cmyk.data(), straightBack.data());
            EXPECT_EQ(back, straightBack);
            std::uint8_t g1, g2;
            // With K at 0 the two grey formulas must agree; GreyOfCmykCountsTheBlack covers where
            // they part.
            const Px5 noBlack{255, ink[1], ink[2], ink[3], 0};
            cmyToGray(noBlack.data(), &g1);
            cmykaToGray(noBlack.data(), &g2);
            EXPECT_EQ(g1, g2);
        }
    }
    EXPECT_EQ(toCmyk({0, 0, 0, 0}), (Px5{0, 0, 0, 0, 0}));
    // Opaque paper gives 254, but with alpha 0 the colour bytes must drop to 0 as well.
    EXPECT_EQ(toRgb({0, 0, 0, 0, 0}), (Px4{0, 0, 0, 0}));
    // Half-transparent black: the ink of black at half strength.
    EXPECT_EQ(toCmyk({128, 0, 0, 0}), (Px5{128, 1, 1, 1, 127}));
}

TEST_F(ColorConvertTest, GreyOfCmykCountsTheBlack) {
    const std::uint8_t black[5] = {255, 0, 0, 0, 255};
    const std::uint8_t paper[5] = {255, 0, 0, 0, 0};
    // Starts at 99, which matches neither expected grey, so a call that writes nothing is caught.
    std::uint8_t g = 99;
    cmykaToGray(black, &g);
    EXPECT_EQ(g, 0);
    cmykaToGray(paper, &g);
    EXPECT_EQ(g, 255);
    cmyToGray(black, &g);  // the CMY grey keeps ignoring K
    EXPECT_EQ(g, 255);
}

// The degree forms against the formulas typed again (every division
// truncated) over a grid of colours, and the six sectors back.
TEST_F(ColorConvertTest, HsvDegreesFollowTheirFormulas) {
    // Steps of 17, 15 and 51 all divide 255, so each channel reaches both 0 and 255.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 51) {
                const int mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b)), d = mx - mn;
                const int s = mx == 0 || d == 0 ? 0 : d * 100 / mx;
                int h = 0;
                if (s != 0) {
                    // The sector offsets are added before the division, unlike in
                    // HsvQuotientsAreExact, and the two can differ by a degree. For (1, 255, 0)
                    // this form gives 509 * 60 / 255 = 119, while the byte form gives -60 / 255 +
                    // 120 = 120. Don't merge the formulas. For red, 360 is added after truncation:
                    // (255, 45, 51) gives -1, then 359.
                    if (r == mx) h = (g - b) * 60 / d + ((g - b) * 60 / d < 0 ? 360 : 0);
                    else if (g == mx) h = (2 * d + b - r) * 60 / d;
                    else h = (4 * d + r - g) * 60 / d;
                }
                int hh, ss, vv;
                rgbToHsvDegrees(r, g, b, &hh, &ss, &vv);
                ASSERT_EQ((std::array<int, 3>{hh, ss, vv}), (std::array<int, 3>{h, s, mx * 100 / 255}))
                    << r << " " << g << " " << b;
            }
    for (int h = 0; h < 360; h += 7)
        for (int s : {0, 1, 37, 100})
            for (int v : {0, 50, 100}) {
                // d is the largest channel and e the smallest; for s = 37 and v = 50 they are 127
                // and 80.
                const int d = v * 255 / 100, e = (100 - s) * v * 255 / 10000;
                // Each offset is measured from the boundary shared by a pair of sectors, at 60,
                // 180 or 300 degrees. The middle channel rises up to that boundary and falls after
                // it. At h = 35 with s and v at 100, bb is -2500 and green is 100 * 3500 * 255 /
                // 600000 = 148.
                const int bb = s * (h - 60), gg = s * (h - 180), ff = s * (h - 300);
                std::array<int, 3> want{d, d, d};
                if (s != 0) {
                    switch (h / 60) {
                        case 0: want = {d, v * (bb + 6000) * 255 / 600000, e}; break;
                        case 1: want = {(6000 - bb) * v * 255 / 600000, d, e}; break;
                        case 2: want = {e, d, v * (gg + 6000) * 255 / 600000}; break;
                        case 3: want = {e, (6000 - gg) * v * 255 / 600000, d}; break;
                        case 4: want = {v * (ff + 6000) * 255 / 600000, e, d}; break;
                        // Takes sector 5, as h stays below 360.
                        default: want = {d, e, (6000 - ff) * v * 255 / 600000}; break;
                    }
                }
                int r, g, b;
                hsvDegreesToRgb(h, s, v, &r, &g, &b);
                ASSERT_EQ((std::array<int, 3>{r, g, b}), want) << h << " " << s << " " << v;
            }
}

// The alpha-plus-HSV conversions and the one-pixel table of the plug-in
// host: each entry is its composition of the engine's conversions, alpha
// first; other pairs have none.
TEST_F(ColorConvertTest, OnePixelConversionsOfThePlugInHost) {
    const std::uint8_t hsv[4] = {200, 40, 180, 150};
    // Alpha is preset to that of hsv because hsva8ToRgba8 does not write it, and rgbaToCmyka below
    // needs it.
    std::uint8_t rgb[4] = {200, 0, 0, 0};
    hsva8ToRgba8(hsv, rgb);
    std::uint8_t cmyk[5] = {}, want_cmyk[5] = {};
    hsva8ToCmyka8(hsv, cmyk);
    rgbaToCmyka(rgb, want_cmyk);
    EXPECT_EQ(std::vector<std::uint8_t>(cmyk, cmyk + 5), std::vector<std::uint8_t>(want_cmyk, want_cmyk + 5));
    std::uint8_t grey = 0;
    hsva8ToGreya8(hsv, &grey);
    // Keep the grouping of this sum: the result is truncated, so a different order of
    // floating-point additions could change the byte.
    EXPECT_EQ(grey, static_cast<std::uint8_t>(static_cast<int>((0.11 * rgb[3] + 0.59 * rgb[2]) + 0.3 * rgb[1])));
    std::uint8_t ink[5] = {9, 0, 0, 0, 0};
    rgbToCmykPixel(ink, 10, 20, 30);
    std::uint8_t straight[4];
    // The straight form returns four inks with no alpha slot, hence the comparison from ink + 1.
    rgbToCmykStraight(10, 20, 30, straight);
    EXPECT_EQ(ink[0], 9) << "the alpha byte is not written";
    EXPECT_EQ(std::vector<std::uint8_t>(ink + 1, ink + 5), std::vector<std::uint8_t>(straight, straight + 4));

    struct CASE {
        std::int32_t from, to;
        // One source pixel, alpha first: five bytes for model 12, four for 1 and 14, two for 13.
        std::vector<std::uint8_t> in;
    } const CASES[] = {
        {12, 1, {255, 30, 60, 90, 20}}, {1, 12, {255, 30, 60, 90}}, {1, 2, {255, 30, 60, 90}},
        {12, 2, {200, 30, 60, 90, 20}}, {12, 14, {255, 30, 60, 90, 20}}, {14, 12, {255, 10, 200, 220}},
        {14, 2, {255, 10, 200, 220}},   {13, 14, {180, 100}},            {13, 12, {180, 100}},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        const OnePixelConversion convert = onePixelConversion(c.from, c.to);
        ASSERT_NE(convert, nullptr);
        // Both buffers hold the widest pixel and start at zero. Comparing all five bytes also
        // catches a conversion that writes stray values past a shorter result.
        std::uint8_t got[5] = {}, want[5] = {};
        convert(c.in.data(), got);
        const std::uint8_t* p = c.in.data();
        if (c.from == 12 && c.to == 1) cmykaToRgba(p, want);
        if (c.from == 1 && c.to == 12) rgbaToCmyka(p, want);
        if (c.from == 1 && c.to == 2) want[0] = static_cast<std::uint8_t>(pixelLuminance(p));
        if (c.from == 12 && c.to == 2) want[0] = cmykaGrayOf(p);
        if (c.from == 12 && c.to == 14) {
            std::uint8_t argb[4];
            cmykaToRgba(p, argb);
            rgba8ToHsva8(argb, want);
            // rgba8ToHsva8 leaves alpha unwritten, so the composition has to carry it over from
            // the source.
            want[0] = p[0];
        }
        if (c.from == 14 && c.to == 12) hsva8ToCmyka8(p, want);
        if (c.from == 14 && c.to == 2) hsva8ToGray(p, want);
        if (c.from == 13 && c.to == 14) {
            // Grey is repeated into all three colour channels so that the four-byte conversions
            // can take it.
            const std::uint8_t widened[4] = {p[0], p[1], p[1], p[1]};
            rgba8ToHsva8(widened, want);
            want[0] = p[0];
        }
        if (c.from == 13 && c.to == 12) {
            const std::uint8_t widened[4] = {p[0], p[1], p[1], p[1]};
            rgbaToCmyka(widened, want);
        }
        EXPECT_EQ(std::vector<std::uint8_t>(got, got + 5), std::vector<std::uint8_t>(want, want + 5));
    }
    EXPECT_EQ(onePixelConversion(1, 13), nullptr);
    // Direction matters: 1 to 2 has an entry above, 2 to 1 has none. Callers must test for null
    // before calling the result.
    EXPECT_EQ(onePixelConversion(2, 1), nullptr);
}

}  // namespace
