// Tile to tile: compositing one tile over another, copying between tiles,
// painting a spot colour through a coverage tile, keying a colour out, and a
// tile acting as a mask on another tile or on a pixel-vector list.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/pixels/color/color.h"
#include "engine/pixels/color/color_access.h"
#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/source.h"
#include "engine/pixels/tiles/tile.h"

namespace {

using u8 = std::uint8_t;

// These strings are passed to reportError as the place of a failure. They are plain text, so
// nothing ties them to the parameter lists below. composeTileOver has none of its own and passes
// LOC_COMPOSITE to overlapWith.
constexpr const char* LOC_COMPOSITE = "TILE::compositeTile(TILE *, const BBOX&, const LONG_POINT, Boolean )";
constexpr const char* LOC_COMPOSITE_OVER =
    "TILE::compositeOverTile( TILE *, const BBOX&, const LONG_POINT, long )";
constexpr const char* LOC_COMPOSITE_INSTALLED = "TILE::_compositeTile( TILE *src_tile_ptr, const BBOX& roi_bbox )";
constexpr const char* LOC_REPLACE = "TILE::replacePixels( TILE *, const BBOX& )";
constexpr const char* LOC_SPOT = "TILE::compositeTileWithSpotColor( TILE *, const BBOX&, COLOR * )";
constexpr const char* LOC_KEY = "TILE::setAlphasByColor( SOURCE *, Boolean )";
constexpr const char* LOC_ATTENUATE =
    "TILE::attenuateTile( TILE *, const BBOX&, const LONG_POINT&, Boolean, Boolean )";

// x / 255 truncated, for 0 <= x <= 65025, within 16-bit lanes.
PIXKERN_INLINE std::uint16_t div255(std::uint16_t x) {
    // Adding 1 and x / 256 before the shift makes up for dividing by 256 instead of 255: 254 gives
    // 255 >> 8 = 0, and 255 gives 256 >> 8 = 1. At the top of the range 65025 + 1 + 254 = 65280,
    // which still fits 16 bits and gives 255; a larger x could wrap.
    return static_cast<std::uint16_t>((x + 1u + (x >> 8)) >> 8);
}

// ---- the compositing policies of compositeTile, one per mode ------------------------
//
// Each keeps a pixel whose weight is 0 exactly as it was, without a branch:
// the weight 0 turns every formula into d x 255 / 255 = d.

// Premultiplied, opacity 255: d = d x (255 - a) / 255 + v.
template <int N>
struct PremultipliedOver {
    static constexpr int SB = N, DB = N;
    static constexpr bool COLOR = false;
    // The unnamed parameters are the opacity and a pointer this policy does not need; they keep px
    // callable in the same way for all three policies.
    static PIXKERN_INLINE void px(const u8* S, u8* D, std::int32_t, const u8*) {
        const std::uint16_t a = S[0];
        const std::uint16_t inv = static_cast<std::uint16_t>(a == 0 ? 255 : 255 - a);
        // A pixel with alpha 0 may still carry colour bytes. The mask drops them, since adding
        // them would change a destination pixel that has to stay as it is.
        const u8 take = a == 0 ? 0 : 0xFF;
        // The sum is cut to its low eight bits. It stays within 255 as long as no source byte
        // exceeds its alpha, which premultiplied pixels guarantee: v is at most a, and the kept
        // part at most 255 - a.
        for (int i = 0; i < N; ++i) D[i] = static_cast<u8>((S[i] & take) + div255(static_cast<std::uint16_t>(D[i] * inv)));
    }
};

// Premultiplied with an opacity o below 255: source bytes and alpha scaled by
// o first, v' = v x o / 255, a' = a x o / 255.
template <int N>
struct PremultipliedOverOpacity {
    static constexpr int SB = N, DB = N;
    static constexpr bool COLOR = false;
    static PIXKERN_INLINE void px(const u8* S, u8* D, std::int32_t o, const u8*) {
        const std::uint16_t o16 = static_cast<std::uint16_t>(o);
        // Worked through with o = 128: alpha 200 becomes 25600 / 255 = 100 and a colour byte 100
        // becomes 50. A destination byte 200 keeps 200 x 155 / 255 = 121, so the result is 171.
        const std::uint16_t a = div255(static_cast<std::uint16_t>(S[0] * o16));
        const std::uint16_t inv = static_cast<std::uint16_t>(255 - a);
        // The test is on the scaled alpha, not on S[0]: alpha 1 at opacity 128 truncates to 0, and
        // the pixel's colour has to vanish with it.
        const std::uint16_t take = a == 0 ? 0 : 0xFF;
        for (int i = 0; i < N; ++i) {
            const std::uint16_t v = div255(static_cast<std::uint16_t>(S[i] * o16)) & take;
            D[i] = static_cast<u8>(v + div255(static_cast<std::uint16_t>(D[i] * inv)));
        }
    }
};

// Straight: a' = a x o / 255, d = (v x a' + d x (255 - a')) / 255.
template <int N>
struct StraightOver {
    static constexpr int SB = N, DB = N;
    static constexpr bool COLOR = false;
    static PIXKERN_INLINE void px(const u8* S, u8* D, std::int32_t o, const u8*) {
        const std::uint16_t w = div255(static_cast<std::uint16_t>(S[0] * static_cast<std::uint16_t>(o)));
        const std::uint16_t inv = static_cast<std::uint16_t>(255 - w);
        // The two products are added before the single division. As w and inv sum to 255, the
        // total is at most 255 x 255 = 65025, the upper limit of div255, and no mask or clamp is
        // needed.
        for (int i = 0; i < N; ++i) D[i] = static_cast<u8>(div255(static_cast<std::uint16_t>(S[i] * w + D[i] * inv)));
    }
};

enum COMPOSITE_MODE { PREMULTIPLIED, PREMULTIPLIED_OPACITY, STRAIGHT };

// Turns the run-time pixel size into a compile-time one, so the byte loops of px have a fixed
// length. A size without a case gives null, which the caller has to test; compositeRows then
// leaves the destination alone.
template <template <int> class POLICY>
BlockKernel kernelOfSize(std::int32_t pixel_bytes) {
    switch (pixel_bytes) {
        case 1: return &pixkern::blockKernel<POLICY<1>>;
        case 2: return &pixkern::blockKernel<POLICY<2>>;
        case 4: return &pixkern::blockKernel<POLICY<4>>;
        case 5: return &pixkern::blockKernel<POLICY<5>>;
        default: return nullptr;
    }
}

// STRAIGHT is served by the default branch, so a value added to COMPOSITE_MODE without its own
// case here and in rgbaRowOf would be composited as straight alpha.
BlockKernel compositeKernel(COMPOSITE_MODE mode, std::int32_t pixel_bytes) {
    switch (mode) {
        case PREMULTIPLIED: return kernelOfSize<PremultipliedOver>(pixel_bytes);
        case PREMULTIPLIED_OPACITY: return kernelOfSize<PremultipliedOverOpacity>(pixel_bytes);
        default: return kernelOfSize<StraightOver>(pixel_bytes);
    }
}

// ---- RGBA8 rows, eight (or four) pixels at a time ------------------------------------
//
// The same three formulas on 16-bit lanes, the alpha of each pixel broadcast
// over its four bytes. A group whose source pixels are all clear is left
// untouched (nothing read from or written to the destination); a group of
// opaque source pixels at full opacity is the source itself. The pixels after
// the last whole group go through the policies above.

#if defined(__x86_64__) && defined(__GNUC__)
#define TILE_COMPOSITE_SIMD 1
#include <immintrin.h>

// x / 255 truncated on 16-bit lanes (0 <= x <= 65025), and each pixel's alpha
// over its four lanes.
__attribute__((target("avx2"))) inline __m256i div255Wide(__m256i x) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
}
// Expects bytes already widened to 16 bits, so each 128-bit half holds two pixels of four lanes.
// The low shuffle repeats lane 0 over the first pixel and the high shuffle lane 4 over the second;
// both are alpha because alpha is byte 0 of a pixel.
__attribute__((target("avx2"))) inline __m256i alphaWide(__m256i x) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, 0), 0);
}
// The 128-bit forms need only SSE2, which every x86-64 processor has, so they carry no target
// attribute.
inline __m128i div255Narrow(__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}
inline __m128i alphaNarrow(__m128i x) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0), 0); }

// Each row composes the source over the pixels of below into d: below is d
// itself for a composite in place, or the row of another tile, which a clear
// group then copies and every other group reads instead of d (the bytes of a
// copy followed by the composite in place, in one pass).
template <COMPOSITE_MODE MODE>
__attribute__((target("avx2"))) void rgbaRowWide(const u8* s, const u8* below, u8* d, std::int32_t o, std::int32_t n) {
    // The address comparison alone tells the two uses apart, so below has to be exactly d or a row
    // that does not overlap it. In place, a clear group needs no store at all.
    const bool copies_below = below != d;
    const __m256i zero = _mm256_setzero_si256();
    // The mask selects the lowest byte of each 32-bit pixel, which on this little-endian platform
    // is the first byte in memory, the alpha.
    const __m256i alpha_bytes = _mm256_set1_epi32(0xFF);
    const __m256i low_bytes = _mm256_set1_epi16(0xFF);
    const __m256i opacity = _mm256_set1_epi16(static_cast<std::int16_t>(o));
    // An opaque pixel replaces the destination only if the opacity leaves its weight at 255.
    // PREMULTIPLIED ignores o, STRAIGHT needs o == 255, and PREMULTIPLIED_OPACITY takes no
    // shortcut because its source bytes still have to be scaled.
    const bool copies_opaque = MODE == STRAIGHT ? o == 255 : MODE == PREMULTIPLIED;
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Sixteen pixels of four bytes are 64 bytes, one cache line, so every second group asks
        // for the next line. A prefetch past the end of the row does no harm, as the instruction
        // does not fault.
        if (copies_below && (i & 15) == 0) {
            // Three streams out of the cache: each line asked for a kilobyte
            // ahead, which the processor's own prefetching does not reach in
            // time within a tile's short rows.
            __builtin_prefetch(s + 4 * i + 1024);
            __builtin_prefetch(below + 4 * i + 1024);
            __builtin_prefetch(d + 4 * i + 1024, 1);
        }
        const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
        if (_mm256_testz_si256(src, alpha_bytes)) {  // all clear
            if (copies_below) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + 4 * i)));
            }
            continue;
        }
        // testc is true when no alpha bit is missing from src, so all eight alphas are 255. One
        // translucent pixel sends the whole group through the arithmetic, which gives the same
        // bytes for its opaque neighbours.
        if (copies_opaque && _mm256_testc_si256(src, alpha_bytes)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), src);
            continue;
        }
        const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + 4 * i));
        __m256i half[2];
        // The unpacks split each 128-bit half separately, so half[0] holds pixels 0, 1, 4, 5 and
        // half[1] pixels 2, 3, 6, 7. packus works on the same halves and restores the order, so no
        // permute is needed.
        for (int h = 0; h < 2; ++h) {
            const __m256i sv = h == 0 ? _mm256_unpacklo_epi8(src, zero) : _mm256_unpackhi_epi8(src, zero);
            const __m256i dv = h == 0 ? _mm256_unpacklo_epi8(dst, zero) : _mm256_unpackhi_epi8(dst, zero);
            const __m256i a = alphaWide(sv);
            if constexpr (MODE == STRAIGHT) {
                const __m256i w = div255Wide(_mm256_mullo_epi16(a, opacity));
                const __m256i inv = _mm256_sub_epi16(low_bytes, w);
                half[h] = div255Wide(_mm256_add_epi16(_mm256_mullo_epi16(sv, w), _mm256_mullo_epi16(dv, inv)));
            } else {
                const __m256i w = MODE == PREMULTIPLIED ? a : div255Wide(_mm256_mullo_epi16(a, opacity));
                const __m256i v = MODE == PREMULTIPLIED ? sv : div255Wide(_mm256_mullo_epi16(sv, opacity));
                // Clears the source lanes of pixels whose weight is 0, as the take mask of the
                // scalar policies does. It is needed per pixel because the early exit above covers
                // only groups that are clear throughout.
                const __m256i take = _mm256_andnot_si256(_mm256_cmpeq_epi16(w, zero), v);
                const __m256i kept = div255Wide(_mm256_mullo_epi16(dv, _mm256_sub_epi16(low_bytes, w)));
                // packus saturates while the scalar policies wrap, so the mask comes first: a sum
                // of 355 becomes 99 in both. Without it a pixel's bytes could depend on whether it
                // fell in a group or in the tail.
                half[h] = _mm256_and_si256(_mm256_add_epi16(kept, take), low_bytes);  // the low eight bits
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), _mm256_packus_epi16(half[0], half[1]));
    }
    // The tail kernel composites in place and knows nothing of below, so the remaining pixels have
    // to be copied into d before it runs.
    if (copies_below && i < n) std::memcpy(d + 4 * i, below + 4 * i, std::size_t(n - i) * 4);
    const BlockKernel tail = compositeKernel(MODE, 4);
    // One row of n - i pixels, so both row steps are 0 and both pixel steps are 4. The count is 0
    // when n is a multiple of eight.
    tail(s + 4 * i, d + 4 * i, o, nullptr, 1, n - i, 0, 4, 0, 4, 0);
}

// The four-pixel counterpart of rgbaRowWide for processors without AVX2. Both have to give the
// same bytes, so a change to the arithmetic or to the shortcuts belongs in both, and in the scalar
// policies that finish their rows.
template <COMPOSITE_MODE MODE>
void rgbaRow(const u8* s, const u8* below, u8* d, std::int32_t o, std::int32_t n) {
    const bool copies_below = below != d;
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha_bytes = _mm_set1_epi32(0xFF);
    const __m128i low_bytes = _mm_set1_epi16(0xFF);
    const __m128i opacity = _mm_set1_epi16(static_cast<std::int16_t>(o));
    const bool copies_opaque = MODE == STRAIGHT ? o == 255 : MODE == PREMULTIPLIED;
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        // SSE2 has no whole-register bit test, so the alphas are isolated and compared per pixel.
        // A movemask of 0xFFFF means that all sixteen bytes, hence all four pixels, matched.
        const __m128i alphas = _mm_and_si128(src, alpha_bytes);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xFFFF) {  // all clear
            if (copies_below) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + 4 * i)));
            }
            continue;
        }
        if (copies_opaque && _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alpha_bytes)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), src);
            continue;
        }
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + 4 * i));
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i sv = h == 0 ? _mm_unpacklo_epi8(src, zero) : _mm_unpackhi_epi8(src, zero);
            const __m128i dv = h == 0 ? _mm_unpacklo_epi8(dst, zero) : _mm_unpackhi_epi8(dst, zero);
            const __m128i a = alphaNarrow(sv);
            if constexpr (MODE == STRAIGHT) {
                const __m128i w = div255Narrow(_mm_mullo_epi16(a, opacity));
                const __m128i inv = _mm_sub_epi16(low_bytes, w);
                half[h] = div255Narrow(_mm_add_epi16(_mm_mullo_epi16(sv, w), _mm_mullo_epi16(dv, inv)));
            } else {
                const __m128i w = MODE == PREMULTIPLIED ? a : div255Narrow(_mm_mullo_epi16(a, opacity));
                const __m128i v = MODE == PREMULTIPLIED ? sv : div255Narrow(_mm_mullo_epi16(sv, opacity));
                const __m128i take = _mm_andnot_si128(_mm_cmpeq_epi16(w, zero), v);
                const __m128i kept = div255Narrow(_mm_mullo_epi16(dv, _mm_sub_epi16(low_bytes, w)));
                // As in the wide row, the wrap to eight bits has to come before the saturating
                // pack.
                half[h] = _mm_and_si128(_mm_add_epi16(kept, take), low_bytes);
            }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_packus_epi16(half[0], half[1]));
    }
    if (copies_below && i < n) std::memcpy(d + 4 * i, below + 4 * i, std::size_t(n - i) * 4);
    const BlockKernel tail = compositeKernel(MODE, 4);
    tail(s + 4 * i, d + 4 * i, o, nullptr, 1, n - i, 0, 4, 0, 4, 0);
}

// The premultiplied composite at full opacity over the row of another tile
// into d, sixteen pixels at a time (AVX-512 BW): the bytes of rgbaRowWide.
__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))) void rgbaOverRowWidest(const u8* s, const u8* below, u8* d,
                                                                               std::int32_t n) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i alpha_bytes = _mm512_set1_epi32(0xFF);
    const __m512i low_bytes = _mm512_set1_epi16(0xFF);
    const __m512i one = _mm512_set1_epi16(1);
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        // A group here is a full 64-byte line, so each turn prefetches, without the test on i that
        // the eight-pixel loop needs.
        __builtin_prefetch(s + 4 * i + 1024);
        __builtin_prefetch(below + 4 * i + 1024);
        __builtin_prefetch(d + 4 * i + 1024, 1);
        const __m512i src = _mm512_loadu_si512(s + 4 * i);
        if (_mm512_test_epi32_mask(src, alpha_bytes) == 0) {  // all clear
            _mm512_storeu_si512(d + 4 * i, _mm512_loadu_si512(below + 4 * i));
            continue;
        }
        if (_mm512_cmpeq_epi32_mask(_mm512_and_si512(src, alpha_bytes), alpha_bytes) == 0xFFFF) {  // all opaque
            _mm512_storeu_si512(d + 4 * i, src);
            continue;
        }
        const __m512i dst = _mm512_loadu_si512(below + 4 * i);
        __m512i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m512i sv = h == 0 ? _mm512_unpacklo_epi8(src, zero) : _mm512_unpackhi_epi8(src, zero);
            const __m512i dv = h == 0 ? _mm512_unpacklo_epi8(dst, zero) : _mm512_unpackhi_epi8(dst, zero);
            const __m512i a = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(sv, 0), 0);
            // The mask has a bit for each lane with a nonzero alpha, and the zeroing move clears
            // the others, so colour left under alpha 0 is not added.
            const __m512i take = _mm512_maskz_mov_epi16(_mm512_test_epi16_mask(a, a), sv);
            const __m512i x = _mm512_mullo_epi16(dv, _mm512_sub_epi16(low_bytes, a));
            const __m512i kept = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(x, one), _mm512_srli_epi16(x, 8)), 8);
            half[h] = _mm512_and_si512(_mm512_add_epi16(kept, take), low_bytes);
        }
        _mm512_storeu_si512(d + 4 * i, _mm512_packus_epi16(half[0], half[1]));
    }
    // Up to fifteen pixels remain: rgbaRowWide takes eight of them as a group if it can and leaves
    // the rest to the scalar kernel. The 255 only fills the opacity parameter, which PREMULTIPLIED
    // does not use.
    if (i < n) rgbaRowWide<PREMULTIPLIED>(s + 4 * i, below + 4 * i, d + 4 * i, 255, n - i);
}

using RGBA_ROW = void (*)(const u8*, const u8*, u8*, std::int32_t, std::int32_t);

// The flag is read at run time because the AVX2 rows are compiled in regardless of the processor,
// and running one without AVX2 would stop on an illegal instruction.
RGBA_ROW rgbaRowOf(COMPOSITE_MODE mode) {
    const bool wide = pixkern::useWideVectors;
    switch (mode) {
        case PREMULTIPLIED: return wide ? &rgbaRowWide<PREMULTIPLIED> : &rgbaRow<PREMULTIPLIED>;
        case PREMULTIPLIED_OPACITY:
            return wide ? &rgbaRowWide<PREMULTIPLIED_OPACITY> : &rgbaRow<PREMULTIPLIED_OPACITY>;
        default: return wide ? &rgbaRowWide<STRAIGHT> : &rgbaRow<STRAIGHT>;
    }
}
#else
#define TILE_COMPOSITE_SIMD 0
#endif

// The composite over rows x columns pixels of the given size, rows row_step
// bytes apart in each.
void compositeRows(COMPOSITE_MODE mode, std::int32_t pixel_bytes, const u8* s, u8* d, std::int32_t o,
                   std::int32_t rows, std::int32_t columns, std::ptrdiff_t d_row, std::ptrdiff_t s_row) {
#if TILE_COMPOSITE_SIMD
    // The byte formulas do not depend on what the channels mean, so the size alone selects the
    // fast rows.
    if (pixel_bytes == 4) {
        const RGBA_ROW row = rgbaRowOf(mode);
        // Passing d as both below and destination selects the in-place form, in which clear groups
        // are skipped without touching memory.
        for (std::int32_t r = 0; r < rows; ++r) row(s + r * s_row, d + r * d_row, d + r * d_row, o, columns);
        return;
    }
#endif
    // A null kernel means a pixel size with no policy; the rows are then left unchanged and no
    // error is reported.
    if (const BlockKernel kernel = compositeKernel(mode, pixel_bytes)) {
        kernel(s, d, o, nullptr, rows, columns, d_row, pixel_bytes, s_row, pixel_bytes, 0);
    }
}

// The premultiplied composite at full opacity of RGBA8 rows over the rows of
// below into d, in one pass; false where this processor has no row for it.
bool composeRowsOver(const u8* s, const u8* below, u8* d, std::int32_t rows, std::int32_t columns,
                     std::ptrdiff_t s_row, std::ptrdiff_t below_row, std::ptrdiff_t d_row) {
#if TILE_COMPOSITE_SIMD
    // Both flags are required, since the sixteen-pixel row hands its remainder to the AVX2 row.
    if (pixkern::useWideVectors && pixkern::useWidestVectors) {
        for (std::int32_t r = 0; r < rows; ++r) rgbaOverRowWidest(s + r * s_row, below + r * below_row, d + r * d_row, columns);
        return true;
    }
    const RGBA_ROW row = rgbaRowOf(PREMULTIPLIED);
    for (std::int32_t r = 0; r < rows; ++r) row(s + r * s_row, below + r * below_row, d + r * d_row, 255, columns);
    return true;
#else
    (void)s, (void)below, (void)d, (void)rows, (void)columns, (void)s_row, (void)below_row, (void)d_row;
    // Nothing has been written to d at this point, so the caller has to do the copy and the
    // composite itself.
    return false;
#endif
}

// Rounds toward minus infinity for a positive d, where plain division rounds toward zero:
// floorDiv(-5, 4) is -((5 + 3) / 4) = -2, not -1. Cells left of or above the origin thus keep the
// same size as the others.
std::int64_t floorDiv(std::int64_t n, std::int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// x / 255 truncated, for the plain loops.
inline u8 weighted(std::uint32_t x) { return static_cast<u8>(x / 255u); }

}  // namespace

// Rule 4: the byte offset of the clip's first pixel in this tile's memory.
std::ptrdiff_t TILE::clipOffset(std::int32_t top, std::int32_t left, std::int32_t scale) const noexcept {
    // Boxes include their right and bottom edges, hence the + s before dividing. For a box from 0
    // to 255 at scale 2 a row has 257 / 2 = 128 pixels, and a clip at top 4, left 6 with four-byte
    // pixels starts at 4 x (128 x 2 + 3) = 1036. The point has to lie inside bbox_, and the rows
    // have to be packed, since row_bytes_ is not consulted.
    const std::int64_t s = scale;
    const std::int64_t row_pixels = (std::int64_t{bbox_.right} - bbox_.left + s) / s;
    return static_cast<std::ptrdiff_t>(pixel_bytes_ * (row_pixels * ((std::int64_t{top} - bbox_.top) / s) +
                                                       (std::int64_t{left} - bbox_.left) / s));
}

// Shared start of the composites: checks the tiles, clips, and fills overlap with the first pixel
// of each side and the size in pixels. False means either a reported error or simply nothing to
// do, and overlap is then not filled in.
bool TILE::overlapWith(TILE* src_tile, const BBOX& box, const LONG_POINT& offset, const char* location,
                       OVERLAP* overlap) {
    if (!editable_) {
        reportError(TILE_NOT_EDITABLE, MSG_TILE_NOT_EDITABLE, location);
        return false;
    }
    // The source is addressed with this tile's pixel size and scale.
    if (src_tile->pixel_type_ != pixel_type_) {
        reportError(TILE_TYPES_DIFFER, MSG_TILE_TYPES_DIFFER, location);
        return false;
    }
    if (src_tile->scale_ != scale_) {
        reportError(TILE_GEOMETRIES_DIFFER, MSG_TILE_GEOMETRIES_DIFFER, location);
        return false;
    }
    const BBOX& s_box = src_tile->bbox_;
    // A point p of this tile corresponds to p + offset in the source, so the source box is moved
    // back by the offset before clipping. A source from 100 to 199 with offset 100 covers 0 to 99
    // here. The subtraction is done in 64 bits so that it cannot overflow.
    const BBOX moved(static_cast<std::int32_t>(std::int64_t{s_box.top} - offset.y),
                     static_cast<std::int32_t>(std::int64_t{s_box.left} - offset.x),
                     static_cast<std::int32_t>(std::int64_t{s_box.right} - offset.x),
                     static_cast<std::int32_t>(std::int64_t{s_box.bottom} - offset.y));
    BBOX clip;
    moved.intersect(box, clip);
    clip.intersect(bbox_, clip);
    // An empty overlap or a tile without pixels is not an error; the caller just returns.
    if (clip.isEmpty() || !pixels_ || !src_tile->pixels_) return false;
    const std::int32_t s = scale_;
    overlap->rows = static_cast<std::int32_t>((std::int64_t{clip.bottom} - clip.top + s) / s);
    overlap->columns = static_cast<std::int32_t>((std::int64_t{clip.right} - clip.left + s) / s);
    overlap->mine = pixels_ + clipOffset(clip.top, clip.left, s);
    // The offset is added back here to return to source coordinates: with offset 100, a clip
    // starting at 10 reads the source from 110.
    overlap->theirs = src_tile->pixels_ + src_tile->clipOffset(clip.top + offset.y, clip.left + offset.x, s);
    return true;
}

void TILE::compositeTile(TILE* src_tile, const BBOX& box, LONG_POINT offset, float opacity, Boolean premultiplied) {
    ENGINE_ROUTINE;
    OVERLAP at;
    if (!overlapWith(src_tile, box, offset, LOC_COMPOSITE, &at)) return;
    const double scaled = static_cast<double>(opacity) * 255.0;
    // Truncates, so 0.5 gives 127, and limits the result to 0..255, the range the 16-bit
    // arithmetic relies on. A NaN fails both comparisons and ends as 0, which leaves the pixels
    // unchanged.
    const std::int32_t o = scaled >= 255.0 ? 255 : scaled > 0.0 ? static_cast<std::int32_t>(scaled) : 0;
    // Full opacity gets its own premultiplied mode, which skips the scaling and can copy opaque
    // groups. Straight alpha has one policy for every opacity.
    const COMPOSITE_MODE mode = !premultiplied ? STRAIGHT : o == 255 ? PREMULTIPLIED : PREMULTIPLIED_OPACITY;
    compositeRows(mode, pixel_bytes_, at.theirs, at.mine, o, at.rows, at.columns, row_bytes_, src_tile->row_bytes_);
}

// Leaves in box the pixels of below with src_tile composited over them, premultiplied and at full
// opacity. The one-pass route reads below directly; the other copies it first and then composites
// in place.
void TILE::composeTileOver(TILE* src_tile, TILE* below, const BBOX& box) {
    ENGINE_ROUTINE;
    // One pass where the three tiles hold pixels of one type over one box at
    // full scale, laid out alike (the copy and the composite then cover the
    // same pixels).
    const bool one_pass = editable_ && pixels_ && pixel_bytes_ == 4 && scale_ == 1 && below != this && src_tile != this &&
                          below->bbox_ == bbox_ && below->pixel_type_ == pixel_type_ && below->scale_ == 1 &&
                          below->row_bytes_ == row_bytes_ && below->pixels_ && src_tile->bbox_ == bbox_ &&
                          src_tile->pixel_type_ == pixel_type_ && src_tile->scale_ == 1 && src_tile->pixels_;
    OVERLAP at;
    if (!one_pass) {
        copyFrom(below, LONG_POINT(0, 0), &box);
        // A failed copy leaves no valid ground to composite over, so the status is checked first.
        if (!statusFailed()) compositeTile(src_tile, box, LONG_POINT(0, 0), 1.0f, TRUE);
        return;
    }
    if (!overlapWith(src_tile, box, LONG_POINT(0, 0), LOC_COMPOSITE, &at)) return;
    // Both tiles share box, scale and row step, so the byte distance from the start of the pixels
    // is the same in each.
    const u8* from_below = below->pixels_ + (at.mine - pixels_);
    if (!composeRowsOver(at.theirs, from_below, at.mine, at.rows, at.columns, src_tile->row_bytes_, row_bytes_,
                         row_bytes_)) {
        // Without a vector row the same result takes two steps: the rows of below are copied in,
        // then the source is composited over them in place.
        for (std::int32_t r = 0; r < at.rows; ++r) {
            std::memcpy(at.mine + r * row_bytes_, from_below + r * row_bytes_, std::size_t(at.columns) * 4);
        }
        compositeRows(PREMULTIPLIED, 4, at.theirs, at.mine, 255, at.rows, at.columns, row_bytes_,
                      src_tile->row_bytes_);
    }
}

namespace {

// One row of compositeOverTile: the weight of each pixel once, then its
// bytes; clear source pixels are skipped, opaque ones at full weight copied.
template <int N>
void overRow(const u8* s, u8* d, std::uint32_t o, std::int32_t n, std::int32_t bytes) {
    // With N above 0 the byte count is a compile-time constant; overRow<0> takes it from bytes at
    // run time.
    const std::int32_t nb = N > 0 ? N : bytes;
    for (std::int32_t i = 0; i < n; ++i, s += nb, d += nb) {
        const std::uint32_t k = pixarith::div255r(s[0] * o);
        if (k == 0) continue;
        if (k == 255) {
            for (std::int32_t b = 0; b < nb; ++b) d[b] = s[b];
            continue;
        }
        const std::uint32_t keep = 255 - k;
        // The weight k already contains the source alpha, so the alpha byte is blended toward 255
        // rather than toward s[0]. On a clear destination k = 128 gives 255 x 128 / 255 = 128, and
        // an opaque destination stays at 255.
        d[0] = static_cast<u8>(pixarith::div255r(255 * k + d[0] * keep));
        for (std::int32_t b = 1; b < nb; ++b) d[b] = static_cast<u8>(pixarith::div255r(s[b] * k + d[b] * keep));
    }
}

}  // namespace

void TILE::compositeOverTile(TILE* src_tile, const BBOX& box, LONG_POINT offset, std::int32_t o) {
    ENGINE_ROUTINE;
    const std::uint32_t weight = static_cast<std::uint32_t>(std::clamp(o, 0, 255));
    OVERLAP at;
    // The weight is tested after overlapWith, so a call with weight 0 still reports a tile that is
    // not editable or does not match.
    if (!overlapWith(src_tile, box, offset, LOC_COMPOSITE_OVER, &at) || weight == 0) return;
    u8* d = at.mine;
    const u8* from = at.theirs;
    for (std::int32_t r = 0; r < at.rows; ++r, d += row_bytes_, from += src_tile->row_bytes_) {
        if (pixel_bytes_ == 4) overRow<4>(from, d, weight, at.columns, 4);
        else overRow<0>(from, d, weight, at.columns, pixel_bytes_);
    }
}

// Runs whatever kernel pair is held in kernels_, so that pair has to be set first and has to suit
// the pixel types of both tiles; no type is checked here. replacePixels shows the order.
void TILE::_compositeTile(TILE* src_tile, const BBOX& roi_bbox) {
    ENGINE_ROUTINE;
    if (!editable_) {
        reportError(TILE_NOT_EDITABLE, MSG_TILE_NOT_EDITABLE, LOC_COMPOSITE_INSTALLED);
        return;
    }
    // The source covers the same box at the same scale.
    if (src_tile->bbox_ != bbox_ || src_tile->scale_ != scale_) {
        reportError(TILE_GEOMETRIES_DIFFER, MSG_TILE_GEOMETRIES_DIFFER, LOC_COMPOSITE_INSTALLED);
        return;
    }
    BBOX clip;
    roi_bbox.intersect(bbox_, clip);
    if (clip.isEmpty() || !pixels_ || !src_tile->pixels_) return;
    const std::int64_t s = scale_;
    // Positions are counted in cells of the scale grid, not from the edge of the box. At scale 4
    // with the box starting at -6 and the clip at -1, the cells are -2 and -1, so the first column
    // is 1.
    const std::int64_t first_row = floorDiv(clip.top, s) - floorDiv(bbox_.top, s);
    const std::int64_t first_column = floorDiv(clip.left, s) - floorDiv(bbox_.left, s);
    // Counts the cells the clip touches: rows 3 to 4 at scale 4 lie in cells 0 and 1, so two rows
    // are processed although the span is shorter than one cell. The minimum keeps the count within
    // the tile.
    const std::int64_t rows = std::min<std::int64_t>(floorDiv(clip.bottom, s) - floorDiv(clip.top, s) + 1,
                                                     height_ - first_row);
    const std::int64_t columns = std::min<std::int64_t>(floorDiv(clip.right, s) - floorDiv(clip.left, s) + 1,
                                                        width_ - first_column);
    // One pixel index serves both tiles because their boxes and scales are equal. Each multiplies
    // it by its own pixel size, which may differ when the kernels convert between types.
    const std::int64_t index = first_row * width_ + first_column;
    runKernelPair(kernels_, src_tile->pixels_ + index * src_tile->pixel_bytes_, pixels_ + index * pixel_bytes_, 0,
                  nullptr, static_cast<std::int32_t>(rows), static_cast<std::int32_t>(columns), row_bytes_,
                  pixel_bytes_, src_tile->row_bytes_, src_tile->pixel_bytes_);
}

void TILE::replacePixels(TILE* src_tile, const BBOX& box) {
    ENGINE_ROUTINE;
    if (!editable_) {
        reportError(TILE_NOT_EDITABLE, MSG_TILE_NOT_EDITABLE, LOC_REPLACE);
        return;
    }
    // The pair is chosen from the source type to this tile's type, and nothing here restores the
    // previous one. The editable test comes earlier so that a refused call does not replace the
    // installed pair.
    kernels_ = kernelPairOf(src_tile->pixel_type_, pixel_type_, OP_COPY);
    _compositeTile(src_tile, box);
}

// Uses only byte 0 of each coverage pixel, as the weight of the spot colour. The alpha of this
// tile is not changed, and the colour bytes of the coverage are ignored.
void TILE::compositeTileWithSpotColor(TILE* coverage, const BBOX& box, COLOR* colour) {
    ENGINE_ROUTINE;
    if (!editable_) {
        reportError(TILE_NOT_EDITABLE, MSG_TILE_NOT_EDITABLE, LOC_SPOT);
        return;
    }
    // The coverage is addressed with this tile's box, width and pixel size.
    if (coverage->pixel_type_ != pixel_type_) {
        reportError(TILE_TYPES_DIFFER, MSG_TILE_TYPES_DIFFER, LOC_SPOT);
        return;
    }
    if (coverage->bbox_ != bbox_ || coverage->scale_ != scale_) {
        reportError(TILE_GEOMETRIES_DIFFER, MSG_TILE_GEOMETRIES_DIFFER, LOC_SPOT);
        return;
    }
    BBOX clip;
    box.intersect(bbox_, clip);
    if (clip.isEmpty() || !pixels_ || !coverage->pixels_) return;
    // The colour is requested in the tile's own colour space, in the channel order of the pixel,
    // so component j belongs to byte j + 1. Types other than the three handled here are refused
    // before a pixel is written.
    float components[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (pixel_type_ == RGBA8) {
        colour->getRGB(&components[0], &components[1], &components[2]);
    } else if (pixel_type_ == CMYKA8) {
        colour->getCMYK(&components[0], &components[1], &components[2], &components[3], nullptr);
    } else if (pixel_type_ == GRAYA8) {
        colour->getGray(&components[0]);
    } else {
        reportError(TILE_COLOR_NOT_SUPPORTED, MSG_TILE_COLOR_NOT_SUPPORTED, LOC_SPOT);
        return;
    }
    // The conversion can fail, and the components must not be painted if it did.
    if (statusFailed()) return;
    const int n = pixColorChannelCount[pixel_type_];
    std::uint32_t c[4];
    for (int j = 0; j < n; ++j) c[j] = colorTruncatedByte(components[j]);
    const std::int32_t s = scale_;
    const std::int64_t rows = (std::int64_t{clip.bottom} - clip.top + s) / s;
    const std::int64_t columns = (std::int64_t{clip.right} - clip.left + s) / s;
    const std::ptrdiff_t first = clipOffset(clip.top, clip.left, s);
    for (std::int64_t r = 0; r < rows; ++r) {
        u8* d = pixels_ + first + r * row_bytes_;
        // The coverage is stepped with this tile's row_bytes_ and pixel_bytes_, which is why its
        // type, box and scale had to be equal.
        const u8* f = coverage->pixels_ + first + r * row_bytes_;
        for (std::int64_t i = 0; i < columns; ++i, d += pixel_bytes_, f += pixel_bytes_) {
            const std::uint32_t F = f[0];
            if (F == 0) continue;
            // For colour 200, coverage 128 and a destination byte of 100 this is (25600 + 12700) /
            // 255 = 150. Coverage 255 gives the colour itself.
            for (int j = 0; j < n; ++j) d[j + 1] = weighted(c[j] * F + d[j + 1] * (255u - F));
        }
    }
}

// Overwrites the alpha of every pixel in the tile, without a box to limit it: pixels equal to the
// colour get one extreme, all others the opposite one. The old alpha plays no part.
void TILE::setAlphasByColor(SOURCE* colour, Boolean matchOpaque) {
    ENGINE_ROUTINE;
    if (!editable_) {
        reportError(TILE_NOT_EDITABLE, MSG_TILE_NOT_EDITABLE, LOC_KEY);
        return;
    }
    std::uint8_t* value = nullptr;
    // The colour is fetched in this tile's pixel type so that it can be compared byte by byte.
    colour->viewValue(pixel_type_, &value);
    if (statusFailed() || !pixels_ || !value) return;
    const u8 on_match = matchOpaque ? 255 : 0;
    // The tile is walked as a single run of width x height pixels, which relies on rows following
    // one another without padding.
    const std::int64_t pixels = std::int64_t{width_} * height_;
    u8* p = pixels_;
    for (std::int64_t i = 0; i < pixels; ++i, p += pixel_bytes_) {
        bool match = true;
        // The comparison starts at byte 1, so alpha is left out on both sides. The match has to be
        // exact; there is no tolerance.
        for (int j = 1; j < pixel_bytes_; ++j) match = match && p[j] == value[j];
        p[0] = match ? on_match : static_cast<u8>(255 - on_match);
    }
}

// This tile is the mask and target is the one changed, so only target has to be editable. Their
// pixel types may differ, as each side is stepped with its own sizes and only byte 0 of the mask
// is read.
void TILE::attenuateTile(TILE* target, const BBOX& box, const LONG_POINT& offset, Boolean invert,
                         Boolean skipOpaque) {
    ENGINE_ROUTINE;
    if (!target->editable_) {
        reportError(TILE_NOT_EDITABLE, MSG_TILE_NOT_EDITABLE, LOC_ATTENUATE);
        return;
    }
    // The target is addressed with this tile's scale.
    if (target->scale_ != scale_) {
        reportError(TILE_GEOMETRIES_DIFFER, MSG_TILE_GEOMETRIES_DIFFER, LOC_ATTENUATE);
        return;
    }
    const BBOX& t_box = target->bbox_;
    // Here the offset leads from this tile to the target, so the target's box is moved back by it,
    // and the clip is expressed in the mask's coordinates.
    const BBOX moved(static_cast<std::int32_t>(std::int64_t{t_box.top} - offset.y),
                     static_cast<std::int32_t>(std::int64_t{t_box.left} - offset.x),
                     static_cast<std::int32_t>(std::int64_t{t_box.right} - offset.x),
                     static_cast<std::int32_t>(std::int64_t{t_box.bottom} - offset.y));
    BBOX clip;
    moved.intersect(box, clip);
    clip.intersect(bbox_, clip);
    if (clip.isEmpty() || !pixels_ || !target->pixels_) return;
    const std::int32_t s = scale_;
    const std::int64_t rows = (std::int64_t{clip.bottom} - clip.top + s) / s;
    const std::int64_t columns = (std::int64_t{clip.right} - clip.left + s) / s;
    const u8* mask = pixels_ + clipOffset(clip.top, clip.left, s);
    u8* t = target->pixels_ + target->clipOffset(clip.top + offset.y, clip.left + offset.x, s);
    // With both flags set only the target's byte 0, its alpha, is scaled. In every other
    // combination all bytes are scaled together, which keeps premultiplied pixels consistent.
    const int bytes = (invert && skipOpaque) ? 1 : target->pixel_bytes_;
    for (std::int64_t r = 0; r < rows; ++r) {
        const u8* m = mask + r * row_bytes_;
        u8* p = t + r * target->row_bytes_;
        for (std::int64_t i = 0; i < columns; ++i, m += pixel_bytes_, p += target->pixel_bytes_) {
            const std::uint32_t value = m[0];
            // A weight of 255 would give each byte back unchanged, so the skip saves work without
            // altering the result.
            if (skipOpaque && !invert && value == 255) continue;
            const std::uint32_t w = invert ? 255u - value : value;
            // With invert and a mask value of 64 the weight is 191, and a byte of 200 becomes
            // 38200 / 255 = 149.
            for (int j = 0; j < bytes; ++j) p[j] = weighted(p[j] * w);
        }
    }
}

// Scales every byte of the list's elements by this tile's alpha, or by its complement with invert.
// The tile is only read. A list point p corresponds to p - (x, y) in the tile.
void TILE::loadPixVecList(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, Boolean invert, Boolean clipToStore) {
    ENGINE_ROUTINE;
    const BBOX& l_box = list->viewBBox();
    const BBOX moved(static_cast<std::int32_t>(std::int64_t{l_box.top} - y),
                     static_cast<std::int32_t>(std::int64_t{l_box.left} - x),
                     static_cast<std::int32_t>(std::int64_t{l_box.right} - x),
                     static_cast<std::int32_t>(std::int64_t{l_box.bottom} - y));
    BBOX meet;
    moved.intersect(bbox_, meet);
    if (l_box.isEmpty() || meet.isEmpty() || !pixels_) return;
    // When the list is coarser than the tile, each element skips tile pixels: list scale 4 over
    // tile scale 1 reads every fourth one. The lower limit of 1 covers a list finer than the tile,
    // where the quotient would be 0.
    const std::int32_t step = std::max(list->viewScale() / scale_, 1);
    // With clipToStore: at most as many vectors as the list has rows inside
    // the store, each at most as long as the tile's part of the store.
    std::int64_t vectors_left = INT64_MAX, longest = INT64_MAX;
    // Without a store, or without the flag, both limits stay at INT64_MAX and restrict nothing. If
    // either intersection is empty its limit becomes 0, so no element is changed.
    if (clipToStore && pix_store_) {
        BBOX store, rows_in, valid;
        pix_store_->viewBBox(&store);
        store.intersect(moved, rows_in);
        store.intersect(bbox_, valid);
        vectors_left = rows_in.isEmpty() ? 0 : std::int64_t{rows_in.bottom} - rows_in.top + 1;
        longest = valid.isEmpty() ? 0 : valid.viewWidth();
    }
    Proc_Data record;
    for (TILE_VECTORS vectors(this, list, x, y, step, 0, vectors_left); vectors.next(&record);) {
        const std::int64_t count = std::min<std::int64_t>(record.count, longest);
        for (std::int64_t i = 0; i < count; ++i) {
            // The step is applied only to the tile's index; the list advances one element at a
            // time.
            const std::uint32_t m = record.tilePixel[i * record.tileStep * step];
            const std::uint32_t w = invert ? 255u - m : m;
            // A full weight keeps the element (e 255 / 255 is e): an opaque
            // source leaves its vectors as they are.
            if (w == 255u) continue;
            u8* element = record.vecPixel + i * record.vecStep;
            for (std::ptrdiff_t j = 0; j < record.vecStep; ++j) element[j] = weighted(element[j] * w);
        }
    }
}
