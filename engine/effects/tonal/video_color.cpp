// Video color: the effect and its operation (the rules are in the header).
#include "engine/effects/tonal/video_color.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"

namespace {

using u8 = std::uint8_t;

// The text duplicate passes to duplicateEffectAs as its location.
constexpr const char* LOC_DUPLICATE = "VIDEO_COLOR_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

// The truncated quotient n / d for |n| < 2^24 and d >= 1, exactly (a
// quotient just below a whole number k lies at least 1/d below it, more
// than the single-precision division's rounding can cover).
inline int quotient(int n, int d) noexcept { return static_cast<int>(static_cast<float>(n) / static_cast<float>(d)); }

// One colour limited in place (p[0..2] = R, G, B).
inline void limitColour(u8* p) noexcept {
    // Works in whole numbers: hue 0..359, saturation and value 0..100. Only the value is lowered,
    // and only for hues 21..200, then the colour is rebuilt. Every step truncates, so no resulting
    // byte exceeds the largest of the three read here, though colours outside those hues can still
    // shift by a few levels.
    const int r = p[0], g = p[1], b = p[2];
    // Black stays black (the clear pixels of a cut-out among them).
    if ((r | g | b) == 0) return;
    const int mx = std::max(r, std::max(g, b));
    const int d = mx - std::min(r, std::min(g, b));
    int h = 0, s = 0;
    if (d != 0) {
        // A spread under one percent of the largest component truncates to 0, as for (200, 199,
        // 199). The hue then stays 0 and the colour is treated as a gray.
        s = quotient(d * 100, mx);
        if (s != 0) {
            if (mx == r) {
                // Red as the largest gives -60..60, and the negative half wraps to 300..359. Green
                // is centred on 120 and blue on 240. A tie between red and green gives 60 by
                // either formula, so the order of the tests does not matter there.
                h = quotient((g - b) * 60, d);
                if (h < 0) h += 360;
            } else if (mx == g) {
                h = quotient((2 * d + b - r) * 60, d);
            } else {
                h = quotient((4 * d + r - g) * 60, d);
            }
        }
    }
    // Truncation turns a largest component of 1 or 2 into value 0, so such a colour comes out
    // black.
    int v = mx * 100 / 255;
    // A gray has hue 0 and so skips the weights below; the 1 counts only in the conversion back.
    // Gray 200 has value 78 and becomes (198, 196, 196).
    if (s == 0) s = 1;
    if (h >= 21 && h <= 200) {
        // Both weights are ten-thousandths, so q is too, at most 2500: the value loses a quarter
        // at the most. Pure green has hue 120 and saturation 100, q = 1500 x 10000 / 10000 = 1500,
        // value 100 falls to 85 and the pixel becomes (0, 216, 0).
        const int q = VIDEO_COLOR_EFFECT::HUE_WEIGHTS[h - 21] * VIDEO_COLOR_EFFECT::SATURATION_WEIGHTS[s - 1] / 10000;
        v = (10000 - q) * v / 10000;
    }
    // Back from hue, saturation (1..100) and value; every product fits 32
    // bits (at most 100 x 6000 x 255).
    const int t = v * 255 / 100;
    // The smallest component, as t is the largest; the switch works out the middle one and places
    // all three.
    const int e = (100 - s) * v * 255 / 10000;
    int out_r = 0, out_g = 0, out_b = 0;
    // One case per 60 degrees of hue. The middle component rises towards t in cases 0, 2 and 4 and
    // falls from it in the others; the default is 300..359.
    switch (h / 60) {
        case 0: out_r = t; out_g = v * (s * (h - 60) + 6000) * 255 / 600000; out_b = e; break;
        case 1: out_r = (6000 - s * (h - 60)) * v * 255 / 600000; out_g = t; out_b = e; break;
        case 2: out_r = e; out_g = t; out_b = v * (s * (h - 180) + 6000) * 255 / 600000; break;
        case 3: out_r = e; out_g = (6000 - s * (h - 180)) * v * 255 / 600000; out_b = t; break;
        case 4: out_r = v * (s * (h - 300) + 6000) * 255 / 600000; out_g = e; out_b = t; break;
        default: out_r = t; out_g = e; out_b = (6000 - s * (h - 300)) * v * 255 / 600000; break;
    }
    // No clamp is needed: with v and s at most 100, each result lies in 0..255.
    p[0] = static_cast<u8>(out_r);
    p[1] = static_cast<u8>(out_g);
    p[2] = static_cast<u8>(out_b);
}

}  // namespace

// Indexed by hue - 21, so its length must match the hue test in limitColour. The weight peaks at
// 2500 for hues 60 and 180, dips to 1300 at 105 between them, and tapers to small values at both
// ends, which keeps the step to unweighted hues small.
const std::int32_t VIDEO_COLOR_EFFECT::HUE_WEIGHTS[180] = {
    // 21 to 40
    50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 566, 633, 700, 766, 833, 900, 966, 1033, 1100, 1167,
    // 41 to 60
    1233, 1300, 1367, 1433, 1500, 1566, 1633, 1700, 1766, 1833, 1900, 1966, 2033, 2100, 2167, 2233, 2300, 2367, 2433,
    2500,
    // 61 to 80
    2453, 2406, 2359, 2313, 2266, 2219, 2173, 2126, 2079, 2033, 1986, 1939, 1892, 1846, 1800, 1773, 1746, 1719, 1693,
    1666,
    // 81 to 100
    1639, 1613, 1586, 1559, 1533, 1506, 1479, 1452, 1426, 1400, 1393, 1386, 1379, 1373, 1366, 1359, 1353, 1346, 1339,
    1333,
    // 101 to 120
    1326, 1319, 1312, 1306, 1300, 1313, 1326, 1339, 1353, 1366, 1379, 1393, 1406, 1419, 1433, 1446, 1459, 1472, 1486,
    1500,
    // 121 to 140
    1506, 1513, 1520, 1526, 1533, 1540, 1546, 1553, 1560, 1567, 1573, 1580, 1587, 1593, 1600, 1613, 1626, 1639, 1653,
    1666,
    // 141 to 160
    1679, 1693, 1706, 1719, 1733, 1746, 1759, 1772, 1786, 1800, 1820, 1840, 1860, 1879, 1900, 1920, 1940, 1960, 1979,
    2000,
    // 161 to 180
    2020, 2040, 2060, 2080, 2100, 2126, 2153, 2180, 2206, 2233, 2260, 2286, 2313, 2340, 2367, 2393, 2420, 2447, 2473,
    2500,
    // 181 to 200
    2386, 2273, 2160, 2046, 1933, 1820, 1706, 1593, 1480, 1367, 1253, 1140, 1027, 913, 800, 666, 533, 400, 266, 144,
};

// Indexed by saturation - 1. It rises steadily to 10000, so pale colours are darkened less than
// vivid ones of the same hue.
const std::int32_t VIDEO_COLOR_EFFECT::SATURATION_WEIGHTS[100] = {
    // 1 to 20
    144, 288, 432, 576, 719, 814, 910, 1004, 1100, 1195, 1289, 1385, 1480, 1575, 1670, 1777, 1884, 1990, 2098, 2205,
    // 21 to 40
    2312, 2419, 2526, 2633, 2740, 2864, 2988, 3112, 3236, 3360, 3459, 3558, 3657, 3755, 3854, 3953, 4053, 4152, 4251,
    4350,
    // 41 to 60
    4469, 4588, 4707, 4826, 4945, 5064, 5183, 5302, 5421, 5540, 5627, 5714, 5801, 5888, 5975, 6062, 6149, 6236, 6323,
    6410,
    // 61 to 80
    6497, 6584, 6671, 6758, 6850, 6935, 7020, 7105, 7190, 7275, 7360, 7445, 7530, 7615, 7700, 7792, 7885, 7978, 8071,
    8165,
    // 81 to 100
    8258, 8351, 8444, 8537, 8630, 8723, 8816, 8909, 9002, 9100, 9190, 9280, 9370, 9460, 9550, 9640, 9730, 9820, 9910,
    10000,
};

VIDEO_COLOR_EFFECT::VIDEO_COLOR_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    // With a failure already standing, the version check is not reached.
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void VIDEO_COLOR_EFFECT::limitPixels(std::uint8_t* pixels, std::int32_t count) noexcept {
    // The + 1 steps over the alpha byte, which is neither read nor changed. The index is widened
    // before use as a pointer offset.
    for (std::int32_t i = 0; i < count; ++i) limitColour(pixels + 4 * static_cast<std::ptrdiff_t>(i) + 1);
}

void VIDEO_COLOR_EFFECT::transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t, std::int32_t) {
    // Pixels of other types pass unchanged, since limitPixels assumes four bytes each with alpha
    // first.
    if (viewPixelType() == RGBA8) limitPixels(pixels, count);
}

void VIDEO_COLOR_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    // ARGB in and out, as the picture's vectors come: the run limited in
    // the edit vector itself, as the runs of the walker would leave it.
    if (scan && edit && count > 0 && viewPixelType() == RGBA8 && scan->viewPixelType() == RGBA8 &&
        edit->viewPixelType() == RGBA8 && scan->viewStride() == 4 && edit->viewStride() == 4) {
        // The strides of 4 tested above make the run one contiguous block. memmove allows scan and
        // edit to overlap or be the same memory.
        std::memmove(edit->pixelAt(0), scan->pixelAt(0), static_cast<std::size_t>(count) * 4);
        limitPixels(edit->pixelAt(0), count);
        return;
    }
    // Null vectors, an empty count and other layouts all take this road.
    applyByRuns(scan, edit, count);
}

void VIDEO_COLOR_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<VIDEO_COLOR_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean VIDEO_COLOR_EFFECT::isEquivalent(const EFFECT* other) {
    // Null or another class gives FALSE before the base comparison; beyond that, only what
    // POINT_EFFECT compares counts.
    return other && other->viewClassId() == CLASS_ID ? POINT_EFFECT::isEquivalent(other) : FALSE;
}

void VIDEO_COLOR_EFFECT::copyParametersTo(EFFECT* other) {
    // A null or foreign target is silently left as it was.
    if (other && other->viewClassId() == CLASS_ID) copyPointParametersTo(other);
}

void registerVideoColorClasses() {
    // The nothrow form makes a load constructor return null when memory runs out instead of
    // throwing.
    PERS_CLASS_FACTORY::registerClass(VIDEO_COLOR_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) VIDEO_COLOR_EFFECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(VIDEO_COLOR_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) VIDEO_COLOR_OP(ic);
                                      });
    registerEffectPairOf<VIDEO_COLOR_OP, VIDEO_COLOR_EFFECT>();
    // The session's op of the Video Color command.
    registerCachedObject("VideoColorOp", makeCachedObject<VIDEO_COLOR_OP>);
}
