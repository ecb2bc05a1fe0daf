/*
 * Combines one, two or three source pixels into a destination pixel, with a separate instantiation
 * of modify for each layout and mode, so that no mode test is left to run per pixel. fillRow
 * places the ten instantiations of a layout in its table row and modifyRoutineOf hands them out by
 * index. Whatever a channel needs from other bytes is read before the first write, so the
 * destination may be the same pixel as a source.
 */
#include "engine/pixels/kernels/pix_modify.h"

#include <cmath>
#include <cstdlib>

#include "engine/pixels/kernels/pix_arith.h"

namespace {

using u8 = std::uint8_t;

// Each value is also the pixel's byte count, which modify uses as its loop limit; byte 0, the
// alpha, is skipped.
enum MODEL { ARGB = 4, CMYK = 5, GREY = 2 };

// Truncation toward zero of any double, held within the 64-bit range (NaN 0),
// so that no quotient or sum can overflow the conversion.
std::int64_t truncated(double x) {
    // NaN must be caught first: it fails both comparisons below and would reach the cast, whose
    // result is then undefined.
    if (std::isnan(x)) return 0;
    if (x >= 9.0e18) return INT64_MAX;
    if (x <= -9.0e18) return INT64_MIN;
    return static_cast<std::int64_t>(x);
}

// Clamping happens at 64 bits, before the narrowing, so 256 becomes 255 and not 0.
u8 clamped(std::int64_t x) { return static_cast<u8>(x < 0 ? 0 : x > 255 ? 255 : x); }

// The weight of modes 5 and 9: the low byte of the truncated float.
int weightOf(const void* params) {
    // The mask wraps instead of clamping: 300.7 gives 44 and -1.0 gives 255.
    return static_cast<int>(truncated(static_cast<const MODIFY_PARAMETERS*>(params)->first) & 0xFF);
}

const MODIFY_PARAMETERS& parametersOf(const void* params) { return *static_cast<const MODIFY_PARAMETERS*>(params); }

template <MODEL M, int MODE>
void modify(const u8* s1, const u8* s2, const u8* s3, u8* d, std::intptr_t value, const void* params) {
    constexpr int N = M;
    if constexpr (MODE == 0 || MODE == 1 || MODE == 2 || MODE == 5 || MODE == 9) {
        if (params == nullptr) return;
    }
    if constexpr (MODE == 0) {
        const float divisor = parametersOf(params).first;
        for (int i = 1; i < N; ++i) {
            // Sources 200 and 100 with divisor 2 give 150; with divisor 1 the 300 is held at 255
            // on the next line.
            const std::int64_t x = truncated(static_cast<float>(s1[i] + s2[i]) / divisor);
            d[i] = x > 255 ? u8{255} : pixarith::lo(x);
        }
    } else if constexpr (MODE == 1) {
        const MODIFY_PARAMETERS& p = parametersOf(params);
        for (int i = 1; i < N; ++i) {
            // The offset is added before truncation: (50 - 100) / 2 + 10 is -15, stored as 0.
            d[i] = clamped(truncated(static_cast<float>(s1[i] - s2[i]) / p.first + static_cast<float>(p.offset)));
        }
    } else if constexpr (MODE == 2) {
        // Widened to 64 bits so that adding a channel to the largest 32-bit offset cannot
        // overflow.
        const std::int64_t o = parametersOf(params).offset;
        for (int i = 1; i < N; ++i) d[i] = clamped(s1[i] + o);
    } else if constexpr (MODE == 3) {
        for (int i = 1; i < N; ++i) d[i] = pixarith::tb(static_cast<double>(s1[i] * s2[i]) * (1.0 / 255.0));
    } else if constexpr (MODE == 4) {
        for (int i = 1; i < N; ++i) d[i] = static_cast<u8>(std::abs(s1[i] - s2[i]));
    } else if constexpr (MODE == 5 || MODE == 9) {
        const u8* other = MODE == 5 ? s2 : reinterpret_cast<const u8*>(value);
        if (other == nullptr) return;
        const int a = weightOf(params);
        for (int i = 1; i < N; ++i) {
            // With x1 = 200, a = 64 and 100 in the other pixel, (12800 + 19100) / 255 is 125.09,
            // stored as 125.
            d[i] = pixarith::tb(static_cast<double>(s1[i] * a) * pixarith::R1 +
                                static_cast<double>(other[i] * (255 - a)) * pixarith::R1);
        }
    } else if constexpr (MODE == 6) {
        // The weight is one byte for the whole pixel; in RGBA8 that is red, not a computed
        // brightness.
        const int g = s3[1];
        for (int i = 1; i < N; ++i) {
            d[i] = pixarith::tb(static_cast<double>(s2[i] * (255 - g)) * pixarith::R1 +
                                static_cast<double>(s1[i] * g) * pixarith::R1);
        }
    } else {
        // 7 lighter, 8 darker.
        constexpr bool LIGHTER = MODE == 7;
        bool first;
        if constexpr (M == GREY) {
            d[1] = LIGHTER ? std::max(s1[1], s2[1]) : std::min(s1[1], s2[1]);
            return;
        } else {
            // The division drops the remainder, so near colours can tie: (250, 0, 0) and (0, 128,
            // 0) both give 75, and a tie takes s2 in both modes.
            const int l1 = (30 * s1[1] + 59 * s1[2] + 11 * s1[3]) / 100;
            const int l2 = (30 * s2[1] + 59 * s2[2] + 11 * s2[3]) / 100;
            if constexpr (M == ARGB) first = LIGHTER ? l2 < l1 : l1 < l2;
            else first = LIGHTER ? l1 < l2 : l2 < l1;
        }
        const u8* from = first ? s1 : s2;
        for (int i = 1; i < N; ++i) d[i] = from[i];
    }
}

template <MODEL M>
constexpr void fillRow(std::array<ModifyRoutine, PIX_MODIFY_TYPES * PIX_MODIFY_MODES>& t, int type) {
    ModifyRoutine* row = &t[static_cast<std::size_t>(type * PIX_MODIFY_MODES)];
    row[0] = &modify<M, 0>;
    row[1] = &modify<M, 1>;
    row[2] = &modify<M, 2>;
    row[3] = &modify<M, 3>;
    row[4] = &modify<M, 4>;
    row[5] = &modify<M, 5>;
    row[6] = &modify<M, 6>;
    row[7] = &modify<M, 7>;
    row[8] = &modify<M, 8>;
    row[9] = &modify<M, 9>;
}

constexpr std::array<ModifyRoutine, PIX_MODIFY_TYPES * PIX_MODIFY_MODES> makeModifyTable() {
    // Value-initialised, so the rows not filled below stay null.
    std::array<ModifyRoutine, PIX_MODIFY_TYPES * PIX_MODIFY_MODES> t{};
    fillRow<ARGB>(t, RGBA8);
    fillRow<CMYK>(t, CMYKA8);
    fillRow<GREY>(t, GRAYA8);
    return t;
}

}  // namespace

const std::array<ModifyRoutine, PIX_MODIFY_TYPES * PIX_MODIFY_MODES> pixModifyTable = makeModifyTable();

const char* const MODIFY_MODE_LABELS[PIX_MODIFY_MODES] = {
    "(Source1 + Source2) * Scale",
    "(Source1 - Source2) * Scale",
    "Source1 + Intensity",
    "(Source1 * Source2) / 255",
    "Absolute( Source1 - Source2 )",
    "Source1 * Amount + Source2 * ( 1 - Amount )",
    "Source1 * Gray(Source3) + Source2 * ( 1 - Gray(Source3))",
    "Lighter( Source1, Source2 )",
    "Darker( Source1, Source2 )",
    "Source1 * Amount + Color * ( 1 - Amount )",
};

ModifyRoutine modifyRoutineOf(Otype type, std::int32_t mode) noexcept {
    // Both bounds are needed before indexing: mode 10 of one type would otherwise land on mode 0
    // of the next.
    if (type < 0 || type >= PIX_MODIFY_TYPES || mode < 0 || mode >= PIX_MODIFY_MODES) return nullptr;
    return pixModifyTable[static_cast<std::size_t>(type * PIX_MODIFY_MODES + mode)];
}

std::int32_t modifySourcesOf(std::int32_t mode) noexcept {
    // Mode 9's colour arrives through value and is not counted as a source; a mode outside 0 to 9
    // also answers 2.
    switch (mode) {
        case 2:
        case 9: return 1;
        case 6: return 3;
        default: return 2;
    }
}
