#include "engine/pixels/kernels/pix_condition.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/pix_arith.h"

namespace {

using u8 = std::uint8_t;

// The three destination models, by their pixel sizes.
enum MODEL { ARGB = 4, CMYK = 5, GREY = 2 };

// The scratch pixels of one routine: the source's, the colour's, and the
// opaque grey a coverage source paints when no colour is given.
struct SCRATCH {
    u8 source[5];
    u8 colour[5];
    u8 own[5];
};

template <MODEL M>
SCRATCH& scratchOf() {
    static SCRATCH scratch{};
    return scratch;
}

// ---- brightness -----------------------------------------------------------------------

// Colour byte x of a pixel of alpha a divided by the alpha, x x 255 / a in
// integers (CMYK: trunc(x x (255 / a)) in double); 0 when a is 0.
template <MODEL M>
int divided(int x, int a) {
    if (a == 0) return 0;
    if constexpr (M == CMYK) return static_cast<int>(static_cast<double>(x) * (255.0 / a));
    return x * 255 / a;
}

int argbWeights1000(int r, int g, int b) { return (300 * r + 590 * g + 110 * b) / 1000; }
int argbWeights100(int r, int g, int b) { return (30 * r + 59 * g + 11 * b) / 100; }

// The low byte of the luminance of a CMYKA8 pixel converted to RGBA8.
int cmykLuminance(const u8* p) {
    u8 rgba[4];
    cmykaToRgba(p, rgba);
    return pixarith::lo(pixelLuminance(rgba));
}

// The paint's brightness P of modes 0 to 2 (divided by its alpha).
template <MODEL M>
int paintBrightness(const u8* p) {
    const int a = p[0];
    if constexpr (M == ARGB) return argbWeights1000(divided<M>(p[1], a), divided<M>(p[2], a), divided<M>(p[3], a));
    if constexpr (M == CMYK) {
        u8 grey;
        cmyIntsToGray(divided<M>(p[1], a), divided<M>(p[2], a), divided<M>(p[3], a), &grey);
        return grey;
    }
    return divided<M>(p[1], a);
}

// The reference's brightness Q of modes 0 to 2 (as stored).
template <MODEL M>
int referenceBrightness(const u8* p) {
    if constexpr (M == ARGB) return argbWeights1000(p[1], p[2], p[3]);
    if constexpr (M == CMYK) return cmykLuminance(p);
    return p[1];
}

// The brightness mode 3 measures the destination with (and, in its first
// step, the colour as stored).
template <MODEL M>
int storedBrightness(const u8* p) {
    if constexpr (M == ARGB) return argbWeights100(p[1], p[2], p[3]);
    if constexpr (M == CMYK) return cmykLuminance(p);
    return p[1];
}

bool passes(std::uint8_t c1, int P, int Q, std::uint32_t cword) {
    switch (c1) {
        case 1: return Q >= P;
        case 2: return P >= Q;
        case 3:
            return static_cast<int>(cword & 0xFF) <= P && P <= static_cast<int>(cword >> 8 & 0xFF) &&
                   static_cast<int>(cword >> 16 & 0xFF) <= Q && Q <= static_cast<int>(cword >> 24 & 0xFF);
        default: return true;
    }
}

// n x f / 255 in the weighting of the model (CMYK: trunc(f x (1/255) x n)).
template <MODEL M>
u8 weigh(int n, int f) {
    if constexpr (M == CMYK) return pixarith::tb(f * (1.0 / 255.0) * n);
    return pixarith::lo(n * f / 255);
}

// ---- hue, saturation and value --------------------------------------------------------

struct HSV {
    int h = 0, s = 0, v = 0;
};

// A colour byte for the conversions, at most 255 (a byte above its alpha is no
// premultiplied colour; the cap keeps the conversions within their range).
int capped(int x) { return std::min(x, 255); }

// HSV of the pixel's colour; divided by its alpha, x x 255 / a in integers,
// when divide is set.
template <MODEL M>
HSV hsvOf(const u8* p, bool divide) {
    const int a = p[0];
    auto channel = [&](int i) { return capped(!divide ? p[i] : a == 0 ? 0 : p[i] * 255 / a); };
    HSV out;
    if constexpr (M == CMYK) {
        u8 rgb[4];
        cmykToRgba(rgb, channel(1), channel(2), channel(3), 0);
        rgbToHsvPercent(rgb[1], rgb[2], rgb[3], &out.h, &out.s, &out.v);
    } else if constexpr (M == ARGB) {
        rgbToHsvPercent(channel(1), channel(2), channel(3), &out.h, &out.s, &out.v);
    } else {
        const int g = channel(1);
        rgbToHsvPercent(g, g, g, &out.h, &out.s, &out.v);
    }
    return out;
}

// ---- the routine ----------------------------------------------------------------------

// One call. source_colour is the pixel whose colour channels stand for the
// source (the source itself, or the opaque grey of a coverage source).
template <MODEL M>
void condition(const u8** source, const u8* source_colour, const u8* reference, const u8* destination, const u8** colour,
               bool colour_given, u8 c1, u8 c2, u8 c3, std::uint32_t cword) {
    constexpr int N = M;
    if (c2 > 3) return;
    SCRATCH& k = scratchOf<M>();
    const u8 source_alpha = (*source)[0];
    const u8* col = *colour;
    k.source[0] = source_alpha;
    k.colour[0] = col[0];
    const auto block = [&] {
        std::memset(k.source, 0, sizeof k.source);
        std::memset(k.colour, 0, sizeof k.colour);
        *source = k.source;
        *colour = k.colour;
    };

    if (c2 <= 2) {
        const u8* paint = colour_given ? col : source_colour;
        u8* own = colour_given ? k.colour : k.source;
        const u8** paint_pointer = colour_given ? colour : source;
        const int A = paint[0];
        if (A == 0) return block();
        const bool tested = !(M == GREY && c2 != 0);
        if (tested && !passes(c1, paintBrightness<M>(paint), referenceBrightness<M>(reference), cword)) {
            return block();
        }
        if (c2 == 0) {
            std::memcpy(own, paint, N);
        } else {
            own[0] = static_cast<u8>(A);
            for (int i = 1; i < N; ++i) {
                const int x = divided<M>(paint[i], A), r = reference[i];
                int n;
                if (c2 == 2) n = std::min(x + r, 255);
                else if constexpr (M == ARGB) n = std::max(r - x, 0);
                else n = std::abs(r - x);
                own[i] = weigh<M>(n, A);
            }
        }
        *paint_pointer = own;
        return;
    }

    // Mode 3, channel mix.
    const bool from_colour = (c3 & 0x38) != 0;
    if (source_alpha == 0 && (c3 & 0x07) != 0) {
        // The source has nothing to give: the reference's colour through the
        // colour's alpha where the colour passes.
        const bool pass = passes(c1, storedBrightness<M>(col), storedBrightness<M>(destination), cword);
        const int f = pass ? col[0] : 0;
        for (int i = 1; i < N; ++i) k.colour[i] = weigh<M>(reference[i], f);
        k.colour[0] = static_cast<u8>(from_colour ? f : pass ? 255 : 0);
        *colour = k.colour;
        return;
    }
    const HSV of_colour = hsvOf<M>(col, true);
    const HSV of_source = hsvOf<M>(source_colour, true);
    const HSV of_reference = hsvOf<M>(reference, M == ARGB);
    const auto pick = [&](int bit, int HSV::*part) {
        if (c3 & (8 << bit)) return of_colour.*part;
        if (c3 & (1 << bit)) return of_source.*part;
        return of_reference.*part;
    };
    const int h = pick(0, &HSV::h), s = pick(1, &HSV::s), v = pick(2, &HSV::v);
    int r = 0, g = 0, b = 0;
    int mixed[4] = {0, 0, 0, 0};
    int P = 0;
    if constexpr (M == CMYK) {
        hsvFloatsToRgb(static_cast<float>(h), static_cast<float>(s), static_cast<float>(v), &r, &g, &b);
        u8 ink[4];
        rgbToCmykStraight(r, g, b, ink);
        for (int i = 0; i < 4; ++i) mixed[i] = ink[i];
        P = pixarith::luminance(r, g, b);
    } else {
        hsvPercentToRgb(h, s, v, &r, &g, &b);
        P = argbWeights1000(r, g, b);
        if constexpr (M == ARGB) {
            mixed[0] = r;
            mixed[1] = g;
            mixed[2] = b;
        } else {
            mixed[0] = P;
        }
    }
    const bool pass = passes(c1, P, storedBrightness<M>(destination), cword);
    const int f = pass ? col[0] : 0;
    const int sa = pass ? source_alpha : 0;
    for (int i = 1; i < N; ++i) {
        k.colour[i] = weigh<M>(mixed[i - 1], f);
        k.source[i] = weigh<M>(mixed[i - 1], sa);
    }
    k.colour[0] = static_cast<u8>(from_colour ? f : pass ? 255 : 0);
    k.source[0] = static_cast<u8>(sa);
    *source = k.source;
    *colour = k.colour;
}

// A source in the destination's layout.
template <MODEL M>
void sameType(const u8** source, const u8* reference, const u8* destination, const u8** colour, u8 colour_given, u8 c1, u8 c2,
              u8 c3, std::uint32_t cword) {
    if (*colour == nullptr) {
        *colour = *source;
        colour_given = 0;
    }
    condition<M>(source, *source, reference, destination, colour, colour_given != 0, c1, c2, c3, cword);
}

// A one-byte coverage source: only its byte 0 is read; the paint is the
// colour operand, given or not (the walkers' alternative colour), or the
// source's own opaque grey when there is none.
template <MODEL M>
void coverage(const u8** source, const u8* reference, const u8* destination, const u8** colour, u8, u8 c1, u8 c2,
              u8 c3, std::uint32_t cword) {
    SCRATCH& k = scratchOf<M>();
    const u8 m = (*source)[0];
    u8 grey[5];
    grey[0] = 255;
    if constexpr (M == CMYK) {
        rgbToCmykStraight(m, m, m, grey + 1);
    } else {
        for (int i = 1; i < M; ++i) grey[i] = m;
    }
    if (*colour == nullptr || *colour == *source) {
        std::memcpy(k.own, grey, sizeof grey);
        *colour = k.own;
    }
    condition<M>(source, grey, reference, destination, colour, true, c1, c2, c3, cword);
}

}  // namespace

void conditionArgb8(const u8** source, const u8* reference, const u8* destination, const u8** colour, u8 colour_given, u8 c1,
                    u8 c2, u8 c3, std::uint32_t cword) {
    sameType<ARGB>(source, reference, destination, colour, colour_given, c1, c2, c3, cword);
}

void conditionCmyka8(const u8** source, const u8* reference, const u8* destination, const u8** colour, u8 colour_given, u8 c1,
                     u8 c2, u8 c3, std::uint32_t cword) {
    sameType<CMYK>(source, reference, destination, colour, colour_given, c1, c2, c3, cword);
}

void conditionGraya8(const u8** source, const u8* reference, const u8* destination, const u8** colour, u8 colour_given, u8 c1,
                     u8 c2, u8 c3, std::uint32_t cword) {
    sameType<GREY>(source, reference, destination, colour, colour_given, c1, c2, c3, cword);
}

void conditionArgb8Coverage(const u8** source, const u8* reference, const u8* destination, const u8** colour, u8 colour_given,
                            u8 c1, u8 c2, u8 c3, std::uint32_t cword) {
    coverage<ARGB>(source, reference, destination, colour, colour_given, c1, c2, c3, cword);
}

void conditionCmyka8Coverage(const u8** source, const u8* reference, const u8* destination, const u8** colour, u8 colour_given,
                             u8 c1, u8 c2, u8 c3, std::uint32_t cword) {
    coverage<CMYK>(source, reference, destination, colour, colour_given, c1, c2, c3, cword);
}

void conditionGraya8Coverage(const u8** source, const u8* reference, const u8* destination, const u8** colour, u8 colour_given,
                             u8 c1, u8 c2, u8 c3, std::uint32_t cword) {
    coverage<GREY>(source, reference, destination, colour, colour_given, c1, c2, c3, cword);
}

namespace {
constexpr std::array<ConditionRoutine, PIX_CONDITION_TYPES * PIX_CONDITION_TYPES> makeConditionTable() {
    std::array<ConditionRoutine, PIX_CONDITION_TYPES * PIX_CONDITION_TYPES> t{};
    const auto at = [](int s, int d) { return static_cast<std::size_t>(s * PIX_CONDITION_TYPES + d); };
    t[at(RGBA8, RGBA8)] = &conditionArgb8;
    t[at(GRAY8, RGBA8)] = &conditionArgb8Coverage;
    t[at(CMYKA8, CMYKA8)] = &conditionCmyka8;
    t[at(GRAY8, CMYKA8)] = &conditionCmyka8Coverage;
    t[at(GRAYA8, GRAYA8)] = &conditionGraya8;
    t[at(GRAY8, GRAYA8)] = &conditionGraya8Coverage;
    return t;
}
}  // namespace

const std::array<ConditionRoutine, PIX_CONDITION_TYPES * PIX_CONDITION_TYPES> pixConditionTable =
    makeConditionTable();

ConditionRoutine conditionRoutineOf(Otype source, Otype destination) noexcept {
    if (source < 0 || source >= PIX_CONDITION_TYPES || destination < 0 || destination >= PIX_CONDITION_TYPES) {
        return nullptr;
    }
    return pixConditionTable[static_cast<std::size_t>(source * PIX_CONDITION_TYPES + destination)];
}
