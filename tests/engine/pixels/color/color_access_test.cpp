// The colour-access cells of the per-type tables: a census of the six
// colour-component tables (every cell filled, not implemented or empty, as
// their fill lists give it), every filled cell against a reference typed again
// from the cell descriptions on boundary, premultiplied and random pixels and
// numbers, and the cases worth pinning.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pixels/color/color_access.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"
#include "support/kernel_test_support.h"

namespace {

using u8 = std::uint8_t;
using i32 = std::int32_t;

// The nearest float to 1/255 lies slightly above the true quotient, and widening it to double
// keeps that excess. So 255 * 255 * R1 is about 255.000015 and truncates to 255; a factor even
// slightly too small would give 254.
const double R1 = static_cast<float>(1.0 / 255.0);
// Truncates toward zero, then keeps the low eight bits: 382.5 gives 126 and -1.0 gives 255. The
// 64-bit step matters, because converting a double outside the byte's range straight to a byte is
// undefined.
u8 t8(double x) { return static_cast<u8>(static_cast<std::int64_t>(x)); }
bool single(int t) { return t >= RED && t <= VALUE; }
bool rgbOne(int m) { return m >= RED && m <= BLUE; }
bool inkOne(int m) { return m >= CYAN && m <= YELLOW; }
bool hsvOne(int m) { return m >= HUE && m <= VALUE; }
// Byte position of a single component inside its three-component family, counted from 1 because
// byte 0 holds alpha. RED, CYAN and HUE give 1, while BLUE, YELLOW and VALUE give 3.
int chan(int t) { return (t - RED) % 3 + 1; }
int components(int m) { return m == 1 || m == 14 ? 3 : m == 12 ? 4 : 1; }

// ---- census -------------------------------------------------------------------------------

enum Class { NUL, FILLED, NI };

bool oneOfModels(int m, std::initializer_list<int> ms) {
    for (int x : ms)
        if (x == m) return true;
    return false;
}
// Accepts thirteen models, 1 and 3 to 14; 0 and 2 are left out. The expected totals of 13 per full
// row rest on this.
bool from3to14(int m) { return m == 1 || (m >= 3 && m <= 14); }
// Cells of the three writing tables that hold the not-implemented routine rather than nothing. The
// wanted classes consult this after their filled lists, so a cell named in both counts as filled.
bool writerNi(int t, int m) {
    return (t == 1 && m >= 6 && m <= 11) || (t == 12 && m >= 3 && m <= 5) || (t == 12 && m >= 9 && m <= 11) ||
           (t == 13 && m >= 3 && m <= 11);
}

// Filled here means non-null, not readable: [1][12], [1][13], [12][13] and [14][13] are in these
// lists, yet they write a pixel from floats. ReadingCells leaves them out and a separate test
// covers them.
Class wantPixToFloat(int t, int m) {
    if (t == 1 || t == 12) return from3to14(m) ? FILLED : NUL;
    if (t == 14) return oneOfModels(m, {1, 12, 13, 14}) ? FILLED : NUL;
    return NUL;
}
Class wantFloatToPix(int t, int m) {
    bool f = false;
    if (t == 1) f = oneOfModels(m, {1, 3, 4, 5, 12, 14});
    else if (single(t)) f = m == 1 || m == t;
    else if (t == 12) f = oneOfModels(m, {1, 6, 7, 8, 12, 14});
    else if (t == 13 || t == 14) f = oneOfModels(m, {1, 12, 13, 14});
    return f ? FILLED : writerNi(t, m) ? NI : NUL;
}
// Row 14 takes all thirteen models, including single RGB and ink components, which neither of the
// other writing tables accepts for that type.
Class wantIntToPix(int t, int m) {
    bool f = false;
    if (t == 1) f = oneOfModels(m, {1, 3, 4, 5, 12, 13, 14});
    else if (single(t)) f = oneOfModels(m, {1, t, 12, 13, 14});
    else if (t == 12) f = oneOfModels(m, {1, 6, 7, 8, 12, 13, 14});
    else if (t == 13) f = oneOfModels(m, {1, 12, 13, 14});
    else if (t == 14) f = from3to14(m);
    return f ? FILLED : writerNi(t, m) ? NI : NUL;
}
Class wantPixToInt(int t, int m) {
    if (t == 1 || t == 12 || t == 13 || t == 14) return from3to14(m) ? FILLED : NUL;
    return single(t) && m == t ? FILLED : NUL;
}
Class wantAlphaIntToPix(int t, int m) {
    bool f = false;
    if (t == 1) f = oneOfModels(m, {1, 3, 4, 5, 12, 13, 14});
    else if (single(t)) f = oneOfModels(m, {1, t, 12, 13, 14});
    else if (t == 12) f = oneOfModels(m, {1, 6, 7, 8, 12, 13, 14});
    else if (t == 13 || t == 14) f = oneOfModels(m, {1, 12, 13, 14});
    return f ? FILLED : writerNi(t, m) ? NI : NUL;
}
// Differs from the plain integer reader in row 14 alone, where the single-component models are
// empty.
Class wantPixToAlphaInt(int t, int m) {
    if (t == 1 || t == 12 || t == 13) return from3to14(m) ? FILLED : NUL;
    if (t == 14) return oneOfModels(m, {1, 12, 13, 14}) ? FILLED : NUL;
    return single(t) && m == t ? FILLED : NUL;
}

// The not-implemented routine of a table is the one routine the cells
// [13][3..11] share, so it is found there (or is absent from reading tables).
template <class Fn>
Class classOf(Fn fn, Fn ni) {
    // Null is tested first, so a reading table can pass a null ni and its empty cells still come
    // out as NUL, not NI.
    return fn == nullptr ? NUL : fn == ni ? NI : FILLED;
}

TEST(ColorAccessCensus, EveryCellOfTheSixTables) {
    const FloatToPixFn fni = floatToPixTable[13 * 15 + 5];
    const IntToPixFn ini = intToPixTable[13 * 15 + 5];
    const IntToPixFn aini = alphaIntToPixTable[13 * 15 + 5];
    ASSERT_NE(fni, nullptr);
    // Both integer tables must share one routine: WritingCells recognises unimplemented cells of
    // either table by the pointer taken from intToPixTable.
    ASSERT_EQ(ini, aini);
    int filled = 0;
    for (int t = 0; t < 15; ++t)
        for (int m = 0; m < 15; ++m) {
            const int i = t * 15 + m;
            SCOPED_TRACE("cell [" + std::to_string(t) + "][" + std::to_string(m) + "]");
            // The template argument is spelled out because a bare nullptr would make deduction of
            // Fn conflict. Reading tables have no NI class, so the wanted class is folded to empty
            // or filled.
            EXPECT_EQ(classOf<PixToFloatFn>(pixToFloatTable[i], nullptr), wantPixToFloat(t, m) == NUL ? NUL : FILLED);
            EXPECT_EQ(classOf(floatToPixTable[i], fni), wantFloatToPix(t, m));
            EXPECT_EQ(classOf(intToPixTable[i], ini), wantIntToPix(t, m));
            EXPECT_EQ(classOf<PixToIntFn>(pixToIntTable[i], nullptr), wantPixToInt(t, m) == NUL ? NUL : FILLED);
            EXPECT_EQ(classOf(alphaIntToPixTable[i], aini), wantAlphaIntToPix(t, m));
            EXPECT_EQ(classOf<PixToIntFn>(pixToAlphaIntTable[i], nullptr),
                      wantPixToAlphaInt(t, m) == NUL ? NUL : FILLED);
            filled += pixToIntTable[i] != nullptr;
        }
    // Four full rows (1, 12, 13 and 14) of thirteen models each, plus the own-model cell of nine
    // single-component types: 61.
    EXPECT_EQ(filled, 4 * 13 + 9);
}

// Empty or out-of-range cells are never handed out: the lookups give the
// not-implemented routine, which writes its message and changes nothing.
TEST(ColorAccessCensus, LookupsNeverGiveAnEmptyCell) {
    u8 p[5] = {255, 1, 2, 3, 4};
    i32 n[5] = {9, 9, 9, 9, 9};
    float f[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    testing::internal::CaptureStdout();
    // Seven lookups follow, each for a cell that is empty, outside the 15 by 15 grid or not
    // implemented. Row 15 would index 226 and row -1 would index -14, so the lookup has to check
    // its range before touching the table.
    pixToIntCell(GRAY8, RGBA8)(p, n);
    pixToAlphaIntCell(RED, GREEN)(p, n);
    intToPixCell(RGBA8, 0)(p, n);
    alphaIntToPixCell(15, 1)(p, n);
    floatToPixCell(-1, 1)(p, f);
    pixToFloatCell(GRAYA8, GRAYA8)(p, f);
    floatToPixCell(RGBA8, CYAN)(p, f);  // a not-implemented cell
    const std::string out = testing::internal::GetCapturedStdout();
    std::string want;
    // One message per call above; adding or dropping a lookup means changing this count.
    for (int i = 0; i < 7; ++i) want += MSG_NOT_IMPLEMENTED;
    EXPECT_EQ(out, want);
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(n[0], 9);
    EXPECT_EQ(f[0], 0.5f);
    // For a filled cell the lookup must hand back the table entry itself, not a wrapper.
    EXPECT_EQ(pixToIntCell(RGBA8, CMYKA8), pixToIntTable[RGBA8 * 15 + CMYKA8]);
    EXPECT_EQ(colorModelComponents(CMYKA8), 4);
    EXPECT_EQ(colorModelComponents(HUE), 1);
    EXPECT_EQ(colorModelComponents(GRAY8), 0);
}

// ---- reference ----------------------------------------------------------------------------
//
// A pixel seen in every model, by the engine's conversions; then the model's
// numbers are picked out.

struct Views {
    // Byte 0 of each array is the alpha slot, so components sit at the positions chan() gives.
    // Some branches leave that slot zero, as refRead takes nothing from it.
    u8 rgb[4], ink[5], hsv[4];
    int grey;
};

// Handles the four multi-component types; the last branch treats whatever remains as HSVA8, so
// single-component types must be answered before the call, as refRead does.
Views viewsOf(int t, const u8* p) {
    Views v{};
    if (t == RGBA8) {
        std::memcpy(v.rgb, p, 4);
        u8 cmy[4];
        // These are the three complements, with ink[4] left at zero. They serve the single-ink
        // models; refRead replaces them with the four generated inks when model 12 is asked for.
        rgbaToCmya(p, cmy);
        std::memcpy(v.ink, cmy, 4);
        rgba8ToHsva8(p, v.hsv);
        v.grey = pixelLuminance(p) & 255;
    } else if (t == CMYKA8) {
        cmykaToRgba(p, v.rgb);
        std::memcpy(v.ink, p, 5);
        rgba8ToHsva8(v.rgb, v.hsv);
        const int a = p[0];
        // Black is added to each ink and the sum capped at alpha, so what is left is premultiplied
        // light. For {200, 150, 50, 0, 80} the lights are 0, 70 and 120, and 13.2 + 41.3 + 0 =
        // 54.5 truncates to 54. The grouping of the sum is part of the reference, since a last-bit
        // difference can move a truncated result by one.
        auto ink = [&](int x) { return std::min(x + p[4], a); };
        v.grey = t8((0.11 * (a - ink(p[3])) + 0.59 * (a - ink(p[2]))) + 0.3 * (a - ink(p[1])));
    } else if (t == GRAYA8) {
        v.rgb[1] = v.rgb[2] = v.rgb[3] = p[1];
        // The grey is spread over three equal bytes because rgbaToCmyka takes a four-byte pixel,
        // while a GRAYA8 pixel has two.
        const u8 wide[4] = {p[0], p[1], p[1], p[1]};
        rgbaToCmyka(wide, v.ink);
        v.hsv[1] = 0;
        v.hsv[2] = 0;
        v.hsv[3] = p[1];
        v.grey = p[1];
    } else {  // HSVA8
        // Alpha is put in by hand because the ink and grey steps below take v.rgb as a whole
        // pixel.
        v.rgb[0] = p[0];
        hsva8ToRgba8(p, v.rgb);
        rgbaToCmyka(v.rgb, v.ink);
        std::memcpy(v.hsv, p, 4);
        v.grey = pixelLuminance(v.rgb) & 255;
    }
    return v;
}

// The numbers of model m read from a pixel of type t.
std::vector<int> refRead(int t, int m, const u8* p) {
    // The length of the returned vector matters as well as its values: ReadingCells takes it as
    // the number of slots a cell may write.
    if (single(t)) return {p[1]};
    Views v = viewsOf(t, p);
    if (t == RGBA8 && m == CMYKA8) rgbaToCmyka(p, v.ink);  // the full inks, not the complements
    if (m == 1) return {v.rgb[1], v.rgb[2], v.rgb[3]};
    if (rgbOne(m)) return {v.rgb[chan(m)]};
    if (inkOne(m)) return {v.ink[chan(m)]};
    if (hsvOne(m)) return {v.hsv[chan(m)]};
    if (m == 12) return {v.ink[1], v.ink[2], v.ink[3], v.ink[4]};
    if (m == 13) return {v.grey};
    return {v.hsv[1], v.hsv[2], v.hsv[3]};
}

// Colour numbers as a plain colour at alpha a, seen in the model of a type.
struct Colour {
    // Two sets of inks are kept. ink goes to four-ink pixels and complement to single-ink pixels;
    // for an RGB colour they come from different calculations.
    u8 rgb[4], ink[5], complement[4], hsv[4];
    int grey;
};

// Expects m to be 1, 12, 13 or 14, and anything else would fall into the last branch; the
// reference writers deal with single-component models first. Callers pass 255 for straight colours
// that they scale afterwards, or the real alpha when the numbers are already premultiplied.
Colour colourOf(int m, const int* n, int a) {
    Colour c{};
    const u8 A = u8(a);
    // Only the low eight bits of a number count: 300 becomes 44 and -1 becomes 255.
    auto b = [&](int i) { return u8(n[i]); };
    if (m == 1) {
        const u8 rgb[4] = {A, b(0), b(1), b(2)};
        std::memcpy(c.rgb, rgb, 4);
        // Plates: complements, and the black not taken out, on the plain colour.
        const int ua = A == 0 ? 0 : colorconv::unpremultiply(b(0), A), ub = A == 0 ? 0 : colorconv::unpremultiply(b(1), A),
                  uc = A == 0 ? 0 : colorconv::unpremultiply(b(2), A);
        const int cc = 255 - ua, mm = 255 - ub, yy = 255 - uc;
        const int k = std::min(cc, std::min(mm, yy));
        // Black starts above 64 and is truncated: a smallest complement of 128 gives 64 * 1.335 =
        // 85.44, so 85, and 255 gives 191 * 1.335 = 254.985, so 254. That is why solid black ends
        // with a black plate of 254.
        const int black = k <= 63 ? 0 : int((k - 64) * 1.335);
        const int plates[4] = {cc, mm, yy, black};
        // At full alpha the plates are copied as they are; otherwise they were computed on the
        // unpremultiplied colour and have to be scaled back.
        for (int i = 0; i < 4; ++i) c.ink[i + 1] = A == 255 ? u8(plates[i]) : colorconv::premultiply(u8(plates[i]), A);
        if (A == 0) c.ink[1] = c.ink[2] = c.ink[3] = c.ink[4] = 0;
        rgbaToCmya(rgb, c.complement);
        rgba8ToHsva8(rgb, c.hsv);
        c.grey = pixelLuminance(rgb) & 255;
    } else if (m == 12) {
        const u8 ink[5] = {A, b(0), b(1), b(2), b(3)};
        std::memcpy(c.ink, ink, 5);
        cmykaToRgba(ink, c.rgb);
        rgba8ToHsva8(c.rgb, c.hsv);
        auto on = [&](int x) { return std::min(x + ink[4], a); };
        c.grey = t8((0.11 * (a - on(ink[3])) + 0.59 * (a - on(ink[2]))) + 0.3 * (a - on(ink[1])));
    } else if (m == 13) {
        // Hue and saturation stay at the zero set by the initialiser, so a grey seen as HSV has
        // just a value.
        c.rgb[1] = c.rgb[2] = c.rgb[3] = b(0);
        const u8 grey[2] = {A, b(0)};
        grayToCmyka(grey, c.ink);
        c.hsv[3] = b(0);
        c.grey = b(0);
    } else {  // 14
        const u8 hsv[4] = {A, b(0), b(1), b(2)};
        std::memcpy(c.hsv, hsv, 4);
        hsva8ToRgba8(hsv, c.rgb);
        c.rgb[0] = A;
        rgbaToCmyka(c.rgb, c.ink);
        c.grey = pixelLuminance(c.rgb) & 255;
    }
    // Default for the single-ink bytes: the first three inks of the four-ink form. For RGB input
    // the block below replaces them with complements taken from the stored bytes, avoiding the
    // trip through unpremultiply and premultiply.
    std::memcpy(c.complement + 1, c.ink + 1, 3);
    if (m == 1) {
        const u8 rgb[4] = {A, b(0), b(1), b(2)};
        rgbaToCmya(rgb, c.complement);
    }
    return c;
}

// Scales by alpha and truncates. 255 at alpha 128 is 255 * 128 * R1, just over 128, and gives 128;
// 128 at alpha 128 is 64.25 and gives 64.
u8 pm(int x, int a) { return t8(double((x & 255) * a) * R1); }

// The bytes a pixel of type t takes from a colour of model m (before any
// premultiplying); own-model cells excepted.
void colourBytes(int t, int m, const Colour& c, u8* out) {
    // Fills bytes from 1 upward and leaves out[0] alone. Callers may pass an uninitialised buffer,
    // provided they read back no more than colourCount(t) bytes after the first.
    if (t == RGBA8) std::memcpy(out + 1, c.rgb + 1, 3);
    else if (rgbOne(t)) out[1] = c.rgb[chan(t)];
    else if (inkOne(t)) out[1] = c.complement[chan(t)];
    else if (hsvOne(t)) out[1] = c.hsv[chan(t)];
    else if (t == CMYKA8) std::memcpy(out + 1, c.ink + 1, 4);
    else if (t == GRAYA8) out[1] = u8(c.grey);
    else std::memcpy(out + 1, c.hsv + 1, 3);
    (void)m;
}

int colourCount(int t) { return t == RGBA8 || t == HSVA8 ? 3 : t == CMYKA8 ? 4 : 1; }

// intToPixTable: the expected pixel after writing numbers n into p.
void refIntToPix(int t, int m, u8* p, const int* n) {
    // The pixel's existing alpha drives the result. Numbers in the type's own model, or for one of
    // its own components, are copied unscaled; other models are converted as opaque colours and
    // then scaled by this alpha.
    const int A = p[0];
    auto copy = [&](int at, int x) { p[at] = u8(x); };
    if (m == t && (single(t) || t == GRAYA8)) return copy(1, n[0]);
    if (t == RGBA8 && m == 1) { for (int i = 0; i < 3; ++i) copy(i + 1, n[i]); return; }
    if (t == RGBA8 && rgbOne(m)) return copy(chan(m), n[0]);
    if (t == CMYKA8 && m == 12) { for (int i = 0; i < 4; ++i) copy(i + 1, n[i]); return; }
    if (t == CMYKA8 && inkOne(m)) return copy(chan(m), n[0]);
    if (t == HSVA8 && m == 14) { for (int i = 0; i < 3; ++i) copy(i + 1, n[i]); return; }
    if (t == HSVA8 && hsvOne(m)) return copy(chan(m), n[0]);
    // One RGB component of an HSV pixel can't be set in place: the pixel goes to RGB, one byte is
    // replaced and the result goes back, so hue, saturation and value may all change. The new
    // number isn't scaled by alpha.
    if (t == HSVA8 && rgbOne(m)) {
        u8 rgb[4] = {255, 0, 0, 0};
        hsva8ToRgba8(p, rgb);
        rgb[chan(m)] = u8(n[0]);
        rgba8ToHsva8(rgb, p);
        return;
    }
    // The same detour through four inks. The pixel is made opaque first, and the black generated
    // from the old colour is kept while one ink is replaced.
    if (t == HSVA8 && inkOne(m)) {
        u8 hsv[4] = {255, p[1], p[2], p[3]}, rgb[4] = {255, 0, 0, 0}, ink[5];
        hsva8ToRgba8(hsv, rgb);
        rgbaToCmyka(rgb, ink);
        ink[chan(m)] = u8(n[0]);
        u8 back[4];
        cmykaToRgba(ink, back);
        rgba8ToHsva8(back, p);
        return;
    }
    // Converting at alpha 255 keeps the conversion free of premultiplied rounding; the single
    // scaling by A comes in the last loop.
    const Colour c = colourOf(m, n, 255);
    u8 out[5];
    colourBytes(t, m, c, out);
    if (rgbOne(t) && m == 1) out[1] = u8(n[chan(t) - 1]);
    if (inkOne(t) && m == 12) out[1] = u8(n[chan(t) - 1]);
    if (hsvOne(t) && m == 14) out[1] = u8(n[chan(t) - 1]);
    for (int i = 1; i <= colourCount(t); ++i) p[i] = pm(out[i], A);
}

// alphaIntToPixTable: alpha and components stored as they are.
void refAlphaIntToPix(int t, int m, u8* p, const int* n) {
    // The first number replaces the pixel's alpha, reduced to eight bits, in every branch. The
    // components after it are taken as already premultiplied, so nothing here calls pm.
    const int a = n[0] & 255;
    const int* c = n + 1;
    p[0] = u8(a);
    if (m == t && single(t)) { p[1] = u8(c[0]); return; }
    // Replacing one component leaves the neighbouring bytes as they were, even though the alpha
    // beside them has just changed.
    if (t == RGBA8 && rgbOne(m)) { p[chan(m)] = u8(c[0]); return; }
    if (t == CMYKA8 && inkOne(m)) { p[chan(m)] = u8(c[0]); return; }
    // The new alpha is passed on, not 255, so that conversions treat the numbers as premultiplied
    // by it.
    const Colour col = colourOf(m, c, a);
    u8 out[5];
    colourBytes(t, m, col, out);
    if (rgbOne(t) && m == 1) out[1] = u8(c[chan(t) - 1]);
    if (inkOne(t) && m == 12) out[1] = u8(c[chan(t) - 1]);
    if (hsvOne(t) && m == 14) out[1] = u8(c[chan(t) - 1]);
    if (t == RGBA8 && m == 1) for (int i = 0; i < 3; ++i) out[i + 1] = u8(c[i]);
    if (t == CMYKA8 && m == 12) for (int i = 0; i < 4; ++i) out[i + 1] = u8(c[i]);
    if (t == HSVA8 && m == 14) for (int i = 0; i < 3; ++i) out[i + 1] = u8(c[i]);
    for (int i = 1; i <= colourCount(t); ++i) p[i] = out[i];
}

// Rounds to nearest, then wraps to eight bits instead of clamping: 0.5 gives 128 where truncOf
// gives 127, and 1.2 gives 306, which wraps to 50.
int roundedOf(float x) { return int(std::int64_t(double(x) * 255.0 + 0.5) & 255); }
int truncOf(float x) { return int(std::int64_t(double(x) * 255.0) & 255); }

// floatToPixTable: rounded or truncated numbers, then the integer path
// premultiplied (the own-model copies included), with the float greys.
void refFloatToPix(int t, int m, u8* p, const float* f) {
    const int A = p[0];
    int n[4] = {0, 0, 0, 0};
    const int k = components(m);
    // Rounding applies to own-model numbers except grey, to all HSV input, and to RGB going into
    // RGBA8 or a single RGB component. Every other pair truncates, so 0.5 is 128 in one cell and
    // 127 in another.
    const bool rounded = (m == t && t != GRAYA8) || m == 14 || (m == 1 && (t == RGBA8 || rgbOne(t)));
    for (int i = 0; i < k; ++i) n[i] = rounded ? roundedOf(f[i]) : truncOf(f[i]);
    // Unlike the integer writer, a single component is scaled by the pixel's alpha before it is
    // stored.
    if ((t == RGBA8 && rgbOne(m)) || (t == CMYKA8 && inkOne(m))) {
        p[chan(m)] = pm(n[0], A);
        return;
    }
    // Zeroed because the branch for grey into HSV fills the value byte alone and relies on hue and
    // saturation being 0.
    u8 out[5] = {0, 0, 0, 0, 0};
    if (m == t) {
        for (int i = 0; i < k; ++i) out[i + 1] = u8(n[i]);
    } else if (t == CMYKA8 && m == 1) {
        colorconv::u8 ink[4];
        rgbToCmykStraight(n[0], n[1], n[2], ink);
        std::memcpy(out + 1, ink, 4);
    } else if (t == GRAYA8 && m == 1) {
        // The weights are 0.11, 0.59 and 0.3 times 255, applied to the floats themselves. Going
        // through the truncated integers in n would lose fractions before the sum.
        out[1] = t8((28.05 * f[2] + 150.45 * f[1]) + 76.5 * f[0]);
    } else if (t == GRAYA8 && m == 12) {
        // The float form of the ink-to-grey rule: ink plus black is capped at 1, and the light
        // left over is weighted.
        auto on = [&](float x) { return std::min(x + f[3], 1.0f); };
        const float yc = 1 - on(f[2]), mc = 1 - on(f[1]), cc = 1 - on(f[0]);
        out[1] = t8((yc * 28.05 + mc * 150.45) + cc * 76.5);
    } else if (t == HSVA8 && m == 13) {
        out[3] = u8(n[0]);
    } else {
        const Colour c = colourOf(m, n, 255);
        colourBytes(t, m, c, out);
        if (rgbOne(t) && m == 1) out[1] = u8(n[chan(t) - 1]);
    }
    for (int i = 1; i <= colourCount(t); ++i) p[i] = pm(out[i], A);
}

// ---- inputs -------------------------------------------------------------------------------

const int BOUNDARY[7] = {0, 1, 2, 127, 128, 254, 255};

// Gives 686 boundary pixels and 4000 random ones. Both premultiplied pixels and pixels with
// components above alpha occur, since the cells must match the reference on either.
std::vector<std::array<u8, 5>> makePixels() {
    std::vector<std::array<u8, 5>> px;
    for (int a : BOUNDARY)
        for (int k = 0; k < 49; ++k) {
            std::array<u8, 5> raw{}, pre{};
            raw[0] = pre[0] = u8(a);
            for (int i = 1; i < 5; ++i) {
                raw[i] = u8(BOUNDARY[(k + (k / 7) * i + i) % 7]);
                // Scales the raw byte by alpha so that it can't exceed it: 254 at alpha 128 gives
                // 127.
                pre[i] = u8(raw[i] * a / 255);
            }
            px.push_back(raw);
            px.push_back(pre);
        }
    std::mt19937 rng(77);
    for (int i = 0; i < 4000; ++i) {
        std::array<u8, 5> p{};
        p[0] = u8(rng());
        // Odd entries are kept within alpha and even ones are free. The + 1 lets a component equal
        // alpha and avoids a remainder by zero when alpha is 0.
        for (int j = 1; j < 5; ++j) p[j] = u8(i & 1 ? rng() % (p[0] + 1) : rng());
        px.push_back(p);
    }
    return px;
}

std::vector<std::array<int, 5>> makeNumbers() {
    // 256, 300 and -1 check that cells keep the low eight bits rather than clamp.
    const int vals[] = {0, 1, 2, 63, 64, 127, 128, 191, 254, 255, 256, 300, -1};
    std::vector<std::array<int, 5>> out;
    for (int i = 0; i < 13; ++i)
        for (int j = 0; j < 13; ++j) out.push_back({vals[i], vals[j], vals[(i + j) % 13], vals[(i * 7 + j) % 13], vals[(j * 5 + 3) % 13]});
    std::mt19937 rng(5);
    // Five numbers cover the longest input, alpha and four inks. The first ranges up to 299, so an
    // alpha above 255 also turns up.
    for (int i = 0; i < 3000; ++i) out.push_back({int(rng() % 300), int(rng() & 255), int(rng() & 255), int(rng() & 255), int(rng() & 255)});
    return out;
}

std::vector<std::array<float, 4>> makeFloats() {
    // 0.4999 and 0.5 tell rounding from truncation: both truncate to 127, but they round to 127
    // and 128. The values 1.2 and -0.1 wrap to 50 and 231.
    const float vals[] = {0.0f, 0.001f, 0.25f, 0.4999f, 0.5f, 0.75f, 0.998f, 1.0f, 1.2f, -0.1f};
    std::vector<std::array<float, 4>> out;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) out.push_back({vals[i], vals[j], vals[(i + j) % 10], vals[(i * 3 + j) % 10]});
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int i = 0; i < 2000; ++i) out.push_back({u(rng), u(rng), u(rng), u(rng)});
    return out;
}

using kerneltest::bytes;

// A single-channel pixel's second byte is its value; the rest of the five
// test bytes stay untouched by every cell.
TEST(ColorAccessReference, ReadingCells) {
    const auto pixels = makePixels();
    int cells = 0;
    for (int t = 1; t < 15; ++t)
        for (int m = 1; m < 15; ++m) {
            const int i = t * 15 + m;
            // Five float cells are skipped. Four of them write pixels instead of reading them, and
            // [12][12] gives three floats where the reference has four numbers; both kinds have
            // tests of their own further down.
            const bool readsFloat = pixToFloatTable[i] != nullptr &&
                                    !((t == 1 && (m == 12 || m == 13)) || (t == 12 && (m == 12 || m == 13)) ||
                                      (t == 14 && m == 13));
            if (!pixToIntTable[i] && !pixToAlphaIntTable[i] && !readsFloat) continue;
            ++cells;
            int bad = 0;
            for (const auto& px : pixels) {
                const std::vector<int> want = refRead(t, m, px.data());
                const int k = int(want.size());
                if (pixToIntTable[i]) {
                    // The -7 filler shows overruns: the slot just after the last expected number
                    // must still hold it.
                    i32 got[5] = {-7, -7, -7, -7, -7};
                    pixToIntTable[i](px.data(), got);
                    for (int j = 0; j < k; ++j) bad += got[j] != want[j];
                    bad += got[k] != -7;
                }
                if (pixToAlphaIntTable[i]) {
                    i32 got[6] = {-7, -7, -7, -7, -7, -7};
                    pixToAlphaIntTable[i](px.data(), got);
                    bad += got[0] != px[0];
                    for (int j = 0; j < k; ++j) bad += got[j + 1] != want[j];
                    bad += got[k + 1] != -7;
                }
                if (readsFloat) {
                    float got[5] = {-7, -7, -7, -7, -7};
                    // The float table's cells take a writable pixel, since some of them store into
                    // it, so each call gets a copy.
                    std::array<u8, 5> copy = px;
                    pixToFloatTable[i](copy.data(), got);
                    // Exact equality is intended: the product is formed in double with R1 and then
                    // narrowed once, and any other order of rounding could differ in the last bit.
                    for (int j = 0; j < k; ++j) bad += got[j] != static_cast<float>(want[j] * R1);
                    bad += got[k] != -7;
                }
                if (bad && bad < 3) ADD_FAILURE() << "read [" << t << "][" << m << "] of " << bytes(px.data(), 5);
            }
            EXPECT_EQ(bad, 0) << "[" << t << "][" << m << "]";
        }
    EXPECT_EQ(cells, 4 * 13 + 9);
}

TEST(ColorAccessReference, WritingCells) {
    // Each filled cell and its reference start from the same pixel, and the results are compared
    // byte for byte.
    const auto pixels = makePixels();
    const auto numbers = makeNumbers();
    const auto floats = makeFloats();
    const FloatToPixFn fni = floatToPixTable[13 * 15 + 5];
    const IntToPixFn ini = intToPixTable[13 * 15 + 5];
    int cells = 0;
    for (int t = 1; t < 15; ++t)
        for (int m = 1; m < 15; ++m) {
            const int i = t * 15 + m;
            const int size = pixBytesPerPixel[t];
            int bad = 0;
            auto check = [&](const char* table, const std::array<u8, 5>& before, const u8* got, const u8* want) {
                // All five bytes are compared even for two-byte pixels, so a cell that writes past
                // its pixel fails. Mismatches go on being counted after the third, but are no
                // longer printed.
                if (std::memcmp(got, want, 5) != 0 && ++bad <= 3)
                    ADD_FAILURE() << table << " [" << t << "][" << m << "] into " << bytes(before.data(), size)
                                  << ": got " << bytes(got, 5) << ", want " << bytes(want, 5);
            };
            if (intToPixTable[i] && intToPixTable[i] != ini) {
                ++cells;
                for (std::size_t k = 0; k < numbers.size(); ++k) {
                    // The stride pairs each set of numbers with a different entry of the pixel
                    // list, and the other two tables use other strides to vary the pairing.
                    const auto& px = pixels[(k * 7) % pixels.size()];
                    std::array<u8, 5> got = px, want = px;
                    intToPixTable[i](got.data(), numbers[k].data());
                    refIntToPix(t, m, want.data(), numbers[k].data());
                    check("intToPixTable", px, got.data(), want.data());
                }
            }
            if (alphaIntToPixTable[i] && alphaIntToPixTable[i] != ini) {
                ++cells;
                for (std::size_t k = 0; k < numbers.size(); ++k) {
                    const auto& px = pixels[(k * 11) % pixels.size()];
                    std::array<u8, 5> got = px, want = px;
                    alphaIntToPixTable[i](got.data(), numbers[k].data());
                    refAlphaIntToPix(t, m, want.data(), numbers[k].data());
                    check("alphaIntToPixTable", px, got.data(), want.data());
                }
            }
            if (floatToPixTable[i] && floatToPixTable[i] != fni) {
                ++cells;
                for (std::size_t k = 0; k < floats.size(); ++k) {
                    const auto& px = pixels[(k * 13) % pixels.size()];
                    std::array<u8, 5> got = px, want = px;
                    floatToPixTable[i](got.data(), floats[k].data());
                    refFloatToPix(t, m, want.data(), floats[k].data());
                    check("floatToPixTable", px, got.data(), want.data());
                }
            }
            EXPECT_EQ(bad, 0);
        }
    // Filled cells per table. Integers: 7 + 9 * 5 + 7 + 4 + 13 = 76; with alpha: 7 + 45 + 7 + 4 +
    // 4 = 67; floats: 6 + 9 * 2 + 6 + 4 + 4 = 38. A cell that turns empty or unimplemented is
    // caught here, as the loop would just skip it.
    EXPECT_EQ(cells, 76 + 67 + 38);
}

// The four writing cells of pixToFloatTable are those of floatToPixTable.
TEST(ColorAccessReference, WritingCellsOfTheReadingTable) {
    // The two tables name these cells the other way round: in the reading table the row is the
    // model of the numbers and the column is the type written.
    const struct {
        int row, col, type, model;
    } cells[] = {{1, 12, 12, 1}, {1, 13, 13, 1}, {12, 13, 13, 12}, {14, 13, 13, 14}};
    for (const auto& c : cells)
        for (const auto& f : makeFloats()) {
            std::array<float, 4> a = f, b = f;
            u8 p1[5] = {200, 1, 2, 3, 4}, p2[5] = {200, 1, 2, 3, 4};
            pixToFloatTable[c.row * 15 + c.col](p1, a.data());
            floatToPixTable[c.type * 15 + c.model](p2, b.data());
            ASSERT_EQ(std::memcmp(p1, p2, 5), 0) << c.row << " " << c.col;
            // The numbers are input here, so the cell must leave them unchanged.
            ASSERT_EQ(a, f);
        }
}

// ---- cases -------------------------------------------------------------------------------

TEST(ColorAccess, ReadingAnRgbPixelAsInk) {
    const u8 p[4] = {255, 10, 20, 30};
    i32 n[4] = {};
    pixToIntTable[RGBA8 * 15 + CYAN](p, n);
    EXPECT_EQ(n[0], 245);
    pixToIntTable[RGBA8 * 15 + CMYKA8](p, n);
    // The complements are 245, 235 and 225. The smallest gives black (225 - 64) * 1.335 = 214.9,
    // so 214, and taking that out leaves 31, 21 and 11.
    EXPECT_EQ((std::array<i32, 4>{n[0], n[1], n[2], n[3]}), (std::array<i32, 4>{31, 21, 11, 214}));
    // The grey of three equal bytes need not equal them.
    const u8 q[4] = {200, 41, 41, 41}, w[4] = {200, 255, 255, 255};
    i32 a[2] = {};
    pixToAlphaIntTable[RGBA8 * 15 + GRAYA8](q, a);
    EXPECT_EQ(a[0], 200);
    EXPECT_EQ(a[1], 40);
    pixToAlphaIntTable[RGBA8 * 15 + GRAYA8](w, a);
    EXPECT_EQ(a[1], 255);
}

TEST(ColorAccess, WritingFloatsRoundsOrTruncates) {
    const float f[3] = {1.0f, 0.5f, 0.0f};
    u8 rgb[4] = {255, 9, 9, 9};
    floatToPixTable[RGBA8 * 15 + RGBA8](rgb, f);
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[2], 128);
    EXPECT_EQ(rgb[3], 0);
    u8 cyan[2] = {255, 9};
    floatToPixTable[CYAN * 15 + RGBA8](cyan, f);
    // Red at 1.0 becomes 255, whose complement is 0.
    EXPECT_EQ(cyan[1], 0);
    // Premultiplied by the pixel's own alpha, which stays.
    u8 half[4] = {128, 0, 0, 0};
    floatToPixTable[RGBA8 * 15 + RGBA8](half, f);
    EXPECT_EQ(half[0], 128);
    EXPECT_EQ(half[1], 128);
    EXPECT_EQ(half[2], 64);
    // Only the low eight bits: 1.5 x 255 = 382 truncated gives 126.
    const float big[1] = {1.5f};
    u8 grey[2] = {255, 0};
    floatToPixTable[GRAYA8 * 15 + GRAYA8](grey, big);
    EXPECT_EQ(grey[1], 126);
}

TEST(ColorAccess, AlphaZeroAndCopiedCells) {
    const i32 n[4] = {10, 20, 30, 40};
    u8 clear[4] = {0, 7, 7, 7};
    // A grey isn't RGBA8's own model, so it is scaled by the pixel's alpha, and alpha 0 clears all
    // three colour bytes.
    intToPixTable[RGBA8 * 15 + GRAYA8](clear, n);
    EXPECT_EQ((std::array<u8, 4>{clear[0], clear[1], clear[2], clear[3]}), (std::array<u8, 4>{0, 0, 0, 0}));
    intToPixTable[RGBA8 * 15 + RGBA8](clear, n);  // copied whatever the alpha
    EXPECT_EQ((std::array<u8, 4>{clear[0], clear[1], clear[2], clear[3]}), (std::array<u8, 4>{0, 10, 20, 30}));
    u8 ink[5] = {255, 0, 0, 0, 0};
    const i32 black[3] = {0, 0, 0};
    intToPixTable[CMYKA8 * 15 + RGBA8](ink, black);
    EXPECT_EQ((std::array<u8, 5>{ink[0], ink[1], ink[2], ink[3], ink[4]}), (std::array<u8, 5>{255, 255, 255, 255, 254}));
    u8 generated[5];
    const u8 blackPixel[4] = {255, 0, 0, 0};
    rgbaToCmyka(blackPixel, generated);
    EXPECT_EQ(generated[1], 1);  // the black generation takes K out, the plates do not
}

TEST(ColorAccess, AlphaCellsStoreAsTheyAre) {
    u8 p[4] = {1, 2, 3, 4};
    const i32 red[2] = {200, 99};
    alphaIntToPixTable[RGBA8 * 15 + RED](p, red);
    // Alpha and red are replaced; 3 and 4 stay, with no rescaling to the new alpha.
    EXPECT_EQ((std::array<u8, 4>{p[0], p[1], p[2], p[3]}), (std::array<u8, 4>{200, 99, 3, 4}));
    const i32 wide[4] = {300, 10, 20, 30};
    alphaIntToPixTable[RGBA8 * 15 + RGBA8](p, wide);
    EXPECT_EQ((std::array<u8, 4>{p[0], p[1], p[2], p[3]}), (std::array<u8, 4>{44, 10, 20, 30}));
    u8 ink[5] = {0, 0, 0, 0, 0};
    const i32 black[4] = {255, 0, 0, 0};
    alphaIntToPixTable[CMYKA8 * 15 + RGBA8](ink, black);
    EXPECT_EQ((std::array<u8, 5>{ink[0], ink[1], ink[2], ink[3], ink[4]}), (std::array<u8, 5>{255, 255, 255, 255, 254}));
}

// Alpha and components read in any model the pixel's own type holds, and
// written back through the same model, give the pixel back; read in another
// model and written back, a premultiplied pixel stays premultiplied.
TEST(ColorAccess, AlphaComponentsRoundTrip) {
    std::mt19937 rng(3);
    for (int n = 0; n < 20000; ++n) {
        u8 px[5];
        px[0] = u8(rng());
        // Keeps each component within alpha, which the final inequality depends on.
        for (int i = 1; i < 5; ++i) px[i] = u8(rng() % (px[0] + 1));
        for (int t : {RGBA8, CMYKA8, GRAYA8}) {
            const int own = t;
            i32 numbers[5];
            u8 back[5] = {0, 0, 0, 0, 0};
            pixToAlphaIntTable[t * 15 + own](px, numbers);
            alphaIntToPixTable[t * 15 + own](back, numbers);
            // Own-model numbers must come back exactly, and the comparison covers just the bytes
            // this type has.
            ASSERT_EQ(std::memcmp(back, px, pixBytesPerPixel[t]), 0) << t;
            for (int m : {1, 12, 13, 14}) {
                pixToAlphaIntTable[t * 15 + m](px, numbers);
                alphaIntToPixTable[t * 15 + m](back, numbers);
                // The conversions may round, so equality isn't asked for, only that no component
                // ends up above alpha.
                for (int i = 1; i < pixBytesPerPixel[t]; ++i) ASSERT_LE(back[i], back[0]) << t << " " << m;
            }
        }
    }
}

TEST(ColorAccess, OpaquePixelsFromFloats) {
    u8 p[5] = {1, 1, 1, 1, 1};
    floatsToOpaquePixTable[CMYKA8](0, 0, 0, p);
    // Black becomes pure black ink here, whereas the integer cells above give 255, 255, 255, 254
    // for the same colour.
    EXPECT_EQ((std::array<u8, 5>{p[0], p[1], p[2], p[3], p[4]}), (std::array<u8, 5>{255, 0, 0, 0, 255}));
    u8 c[2] = {1, 1};
    floatsToOpaquePixTable[CYAN](0, 0, 0, c);
    EXPECT_EQ(c[1], 255);
    floatsToOpaquePixTable[GREEN](0.2f, 0.6f, 1.0f, c);
    EXPECT_EQ(c[0], 255);
    // 0.6 * 255 = 153, taken from the second of the three floats; VALUE below takes the largest of
    // them, 1.0, hence 255.
    EXPECT_EQ(c[1], 153);
    floatsToOpaquePixTable[VALUE](0.2f, 0.6f, 1.0f, c);
    EXPECT_EQ(c[1], 255);
    u8 rgb[4] = {0, 0, 0, 0};
    floatsToOpaquePixTable[RGBA8](0.2f, 0.6f, 1.0f, rgb);
    EXPECT_EQ((std::array<u8, 4>{rgb[0], rgb[1], rgb[2], rgb[3]}), (std::array<u8, 4>{255, 51, 153, 255}));
    u8 g[2] = {0, 0};
    floatsToOpaquePixTable[GRAYA8](0.5f, 0, 0, g);
    // The first float is taken as the grey itself: 0.5 * 255 = 127.5 truncates to 127. Weighting
    // the three as RGB would give 38.
    EXPECT_EQ(g[1], 127);
    testing::internal::CaptureStdout();
    floatsToOpaquePixTable[GRAY8](0, 0, 0, g);
    floatsToOpaquePixTable[UNKNOWN](0, 0, 0, g);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(MSG_NOT_IMPLEMENTED) + MSG_NOT_IMPLEMENTED);
    EXPECT_EQ(g[1], 127);
}

TEST(ColorAccess, ReadingTableQuirks) {
    // [12][12] gives three floats of bytes 1..3 only.
    u8 ink[5] = {255, 51, 102, 153, 204};
    // Prefilled with -1 so that the last check can show the fourth float is left alone.
    float f[4] = {-1, -1, -1, -1};
    pixToFloatTable[CMYKA8 * 15 + CMYKA8](ink, f);
    EXPECT_EQ(f[0], static_cast<float>(51 * R1));
    EXPECT_EQ(f[2], static_cast<float>(153 * R1));
    EXPECT_EQ(f[3], -1.0f);
    // The spread painter's row: [1][12] writes the CMYKA8 pixel from R, G, B.
    float red[3] = {1.0f, 0.0f, 0.0f};
    u8 out[5] = {255, 0, 0, 0, 0};
    pixToFloatTable[RGBA8 * 15 + CMYKA8](out, red);
    // Red leaves complements 0, 255 and 255; the smallest is 0, so no black is generated.
    EXPECT_EQ((std::array<u8, 5>{out[0], out[1], out[2], out[3], out[4]}), (std::array<u8, 5>{255, 0, 255, 255, 0}));
}

}  // namespace
