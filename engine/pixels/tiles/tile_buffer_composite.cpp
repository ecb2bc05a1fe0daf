// Buffer compositing: a caller's buffer laid out over a box copied, blended
// or composited into a tile (whole pixels, colour bytes alone or one channel,
// through a mask tile and an opacity), a tile's first bytes scaled by a
// buffer, one channel copied out, and one channel blended in through the
// coverage of a pixel-vector list.
#include <algorithm>
#include <cstring>

#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/tiles/tile.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define TILE_BUFFER_SIMD 1
#include <immintrin.h>

#include "engine/pixels/kernels/kernel_walk.h"
#else
#define TILE_BUFFER_SIMD 0
#endif

namespace {

using u8 = std::uint8_t;

constexpr const char* LOC_COPY_BUFFER = "TILE::copyBuffer( char*, TILE *, const BBOX&, long, Boolean, int, int )";
constexpr const char* LOC_COMPOSITE_BUFFER =
    "TILE::compositeBuffer( char*, TILE *, const BBOX&, long, Boolean, int, int )";
constexpr const char* LOC_SCALE_FIRST = "TILE::scaleFirstChanByBuffer( u_char*, const BBOX&, u_short, u_char )";
constexpr const char* LOC_CHAN_TO_BUFFER = "TILE::copyChanToBuffer( u_char*, const BBOX&, long, long, long )";
constexpr const char* LOC_CHAN_WITHIN =
    "TILE::copyChanToBufferWithin( u_char*, const BBOX&, const BBOX&, long, long, long )";
constexpr const char* LOC_CHAN_FROM_BUFFER =
    "TILE::compositeChanFromBuffer( PIX_VEC_LIST*, long, long, long, u_long, u_char*, const BBOX&, long, long, "
    "long )";

// Converted pixels go through a run on the stack.
constexpr std::int32_t RUN = 256;

enum LAYOUT { WHOLE, COLOUR_ONLY, ONE_BYTE };

// What one call writes: the routine, the buffer's layout, the opacity, the
// pixel size and the channel byte.
struct WRITE {
    bool composite;
    LAYOUT layout;
    std::uint32_t o;
    bool invert;
    std::int32_t bpp;
    std::int32_t channel;
};

// One row: n tile pixels from d on, the buffer elements v_step bytes apart,
// the mask bytes m_step apart (m null without a mask).
struct ROW {
    u8* d;
    const u8* v;
    std::ptrdiff_t v_step;
    const u8* m;
    std::ptrdiff_t m_step;
    std::int32_t n;
};

// The whole-pixel composite through a mask, one pixel: the alpha kept.
inline void compositeMasked(u8* d, const u8* v, std::uint64_t W, std::int32_t bpp) {
    const std::uint64_t a = v[0];
    if (a == 0 || W == 0) return;
    const std::uint64_t keep = 16581375u - a * W;
    for (std::int32_t i = 1; i < bpp; ++i) d[i] = static_cast<u8>((v[i] * W * 255u + d[i] * keep) / 16581375u);
}

void writeRowPlain(const WRITE& w, const ROW& r, std::int32_t from) {
    const std::uint32_t o = w.o;
    for (std::int32_t i = from; i < r.n; ++i) {
        u8* d = r.d + std::ptrdiff_t{i} * w.bpp;
        const u8* v = r.v + i * r.v_step;
        std::uint32_t W = 0;
        if (r.m) {
            const std::uint32_t m = w.invert ? 255u - r.m[i * r.m_step] : r.m[i * r.m_step];
            if (m == 0) continue;
            W = o * m;
        }
        if (w.layout != WHOLE) {
            // One channel, or the colour bytes from a colour-only element.
            u8* to = w.layout == ONE_BYTE ? d + w.channel : d + 1;
            const std::int32_t bytes = w.layout == ONE_BYTE ? 1 : w.bpp - 1;
            for (std::int32_t k = 0; k < bytes; ++k) {
                to[k] = static_cast<u8>(r.m ? (v[k] * W + to[k] * (65025u - W)) / 65025u
                                            : (to[k] * (255u - o) + v[k] * o) / 255u);
            }
            continue;
        }
        if (!w.composite) {
            for (std::int32_t k = 0; k < w.bpp; ++k) {
                d[k] = static_cast<u8>(r.m ? (v[k] * W + d[k] * (65025u - W)) / 65025u
                                           : (v[k] * o + d[k] * (255u - o)) / 255u);
            }
        } else if (r.m) {
            compositeMasked(d, v, W, w.bpp);
        } else {
            const std::uint32_t a = v[0];
            if (a == 0) continue;
            for (std::int32_t k = 0; k < w.bpp; ++k) d[k] = static_cast<u8>((v[k] * o * 255u + d[k] * (65025u - a * o)) / 65025u);
        }
    }
}

#if TILE_BUFFER_SIMD
// The masked whole-pixel composite of RGBA8 rows, eight pixels at a time in
// 32-bit lanes, one lane per pixel and one vector per channel. The numerator
// N = v W 255 + d (16581375 - a W) is d x 16581375 + W X with X = 255 v - a d,
// so the quotient is d + floor(W X / 16581375); that floor is estimated in
// single precision (never more than one off) and set right with exact 32-bit
// arithmetic (the remainder lies within +-2^31 whatever the bytes). Groups
// the mask leaves out are skipped; groups of opaque pixels under a full mask
// reduce to (v o + d (255 - o)) / 255 on 16-bit lanes. The pixels after the
// last group take the plain loop.
__attribute__((target("avx2"))) inline __m256i div255Wide(__m256i x) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
}

// The buffer's and the mask's rows lie a whole buffer or mask row apart, too
// short for the processor to foresee: a later row's bytes are asked for while
// this one is worked on.
inline void prefetchRow(const u8* v, const u8* m, std::int32_t n) {
    const std::ptrdiff_t bytes = std::min<std::ptrdiff_t>(std::ptrdiff_t{n} * 4, 8192);
    for (std::ptrdiff_t at = 0; at < bytes; at += 64) __builtin_prefetch(v + at);
    for (std::ptrdiff_t at = 0; at < bytes / 4; at += 64) __builtin_prefetch(m + at);
}

__attribute__((target("avx2"))) void compositeMaskedRgbaRows(const WRITE& w, u8* d_first, std::ptrdiff_t d_row,
                                                             const u8* v_first, std::ptrdiff_t v_row,
                                                             const u8* m_first, std::ptrdiff_t m_row,
                                                             std::int32_t rows, std::int32_t n) {
    const __m256i bytes = _mm256_set1_epi32(0xFF);
    const __m256i D = _mm256_set1_epi32(16581375);
    const __m256i D_less_one = _mm256_set1_epi32(16581375 - 1);
    const __m256i o = _mm256_set1_epi32(static_cast<int>(w.o));
    const __m256i o16 = _mm256_set1_epi16(static_cast<std::int16_t>(w.o));
    const __m256i rest16 = _mm256_set1_epi16(static_cast<std::int16_t>(255 - w.o));
    const __m256i zero = _mm256_setzero_si256();
    const __m256 reciprocal = _mm256_set1_ps(1.0f / 16581375.0f);
    const std::uint64_t flip = w.invert ? ~std::uint64_t{0} : 0;
    const __m256i invert = _mm256_set1_epi32(w.invert ? 0xFF : 0);
    for (std::int32_t row = 0; row < rows; ++row) {
        u8* dr = d_first + row * d_row;
        const u8* vr = v_first + row * v_row;
        const u8* mr = m_first + row * m_row;
        if (row + 2 < rows) prefetchRow(vr + 2 * v_row, mr + 2 * m_row, n);
        std::int32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t m8;
            std::memcpy(&m8, mr + i, 8);
            m8 ^= flip;
            if (m8 == 0) continue;  // nothing covered
            const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(vr + 4 * i));
            u8* dp = dr + 4 * i;
            const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
            if (m8 == ~std::uint64_t{0} && _mm256_testc_si256(src, bytes)) {
                // Full coverage of opaque pixels: (v o + d (255 - o)) / 255.
                const __m256i lo = div255Wide(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(src, zero), o16),
                                                               _mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), rest16)));
                const __m256i hi = div255Wide(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(src, zero), o16),
                                                               _mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), rest16)));
                const __m256i mixed = _mm256_andnot_si256(bytes, _mm256_packus_epi16(lo, hi));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), _mm256_or_si256(mixed, _mm256_and_si256(dst, bytes)));
                continue;
            }
            const __m256i m = _mm256_xor_si256(
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mr + i))), invert);
            const __m256i a = _mm256_and_si256(src, bytes);
            // W = o m, at most 65025: exact in the lane's low half; 0 where the
            // buffer's alpha is 0, which leaves the pixel.
            const __m256i W = _mm256_andnot_si256(_mm256_cmpeq_epi32(a, zero), _mm256_mullo_epi16(m, o));
            if (_mm256_testz_si256(W, W)) continue;  // every pixel clear or uncovered
            const __m256 Wf = _mm256_cvtepi32_ps(W);
            __m256i out = _mm256_and_si256(dst, bytes);  // the alpha stays
            for (int c = 1; c <= 3; ++c) {
                const __m256i v = _mm256_and_si256(_mm256_srli_epi32(src, 8 * c), bytes);
                const __m256i d = _mm256_and_si256(_mm256_srli_epi32(dst, 8 * c), bytes);
                // N = d D + W X with X = 255 v - a d, so the quotient is d + q,
                // q = floor(W X / D): estimated, then set right exactly.
                const __m256i X = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_slli_epi32(v, 8), v), _mm256_mullo_epi16(a, d));
                __m256i q = _mm256_cvttps_epi32(
                    _mm256_floor_ps(_mm256_mul_ps(_mm256_mul_ps(Wf, _mm256_cvtepi32_ps(X)), reciprocal)));
                const __m256i left = _mm256_sub_epi32(_mm256_mullo_epi32(W, X), _mm256_mullo_epi32(q, D));
                q = _mm256_add_epi32(q, _mm256_srai_epi32(left, 31));           // one too many
                q = _mm256_sub_epi32(q, _mm256_cmpgt_epi32(left, D_less_one));  // one short
                out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_and_si256(_mm256_add_epi32(d, q), bytes), 8 * c));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), out);
        }
        writeRowPlain(w, ROW{dr, vr, 4, mr, 1, n}, i);
    }
}
#endif

// One row through the arithmetic of the call. A copy of whole pixels at
// full opacity without a mask is the buffer's bytes as they are ((v 255 + d
// 0) / 255 = v): copied as a block.
void writeRow(const WRITE& w, const ROW& r) {
    if (!w.composite && !r.m && w.o == 255 && w.layout == WHOLE && r.v_step == w.bpp) {
        std::memcpy(r.d, r.v, static_cast<std::size_t>(r.n) * static_cast<std::size_t>(w.bpp));
        return;
    }
    writeRowPlain(w, r, 0);
}

// Whether the rows go through the wide loop of the masked RGBA8 composite.
bool wideMaskedComposite(const WRITE& w, std::int32_t buffer_step, std::int32_t mask_step) {
#if TILE_BUFFER_SIMD
    return w.composite && w.layout == WHOLE && w.bpp == 4 && buffer_step == 4 && mask_step == 1 &&
           pixkern::useWideVectors;
#else
    (void)w;
    (void)buffer_step;
    (void)mask_step;
    return false;
#endif
}

}  // namespace

void TILE::copyBuffer(const u8* buffer, Otype buffer_type, TILE* mask, const BBOX& box, std::int32_t opacity,
                      Boolean invert, int noAlpha, int channel) {
    writeBuffer(false, buffer, buffer_type, mask, box, opacity, invert, noAlpha, channel, LOC_COPY_BUFFER);
}

void TILE::compositeBuffer(const u8* buffer, Otype buffer_type, TILE* mask, const BBOX& box, std::int32_t opacity,
                           Boolean invert, int noAlpha, int channel) {
    writeBuffer(true, buffer, buffer_type, mask, box, opacity, invert, noAlpha, channel, LOC_COMPOSITE_BUFFER);
}

void TILE::writeBuffer(bool composite, const u8* buffer, Otype buffer_type, TILE* mask, const BBOX& box,
                       std::int32_t opacity, Boolean invert, int noAlpha, int channel, const char* location) {
    ENGINE_ROUTINE;
    if (!checkEditable(location)) return;
    if (channel < 0 || channel >= pixel_bytes_) {
        reportError(TILE_OUTSIDE, MSG_TILE_CHANNEL_OUTSIDE, location);
        return;
    }
    if (mask && (mask->bbox_ != bbox_ || mask->scale_ != scale_ || !mask->pixels_)) {
        reportError(TILE_GEOMETRIES_DIFFER, MSG_TILE_GEOMETRIES_DIFFER, location);
        return;
    }
    const std::int32_t buffer_bytes = buffer_type >= RGBA8 && buffer_type <= GRAYA8 ? pixBytesPerPixel[buffer_type] : 0;
    const bool converted = channel == 0 && buffer_type != pixel_type_;
    if (!buffer || (channel == 0 && buffer_bytes == 0) || (noAlpha && channel == 0 && buffer_bytes < 2)) return;
    SPAN span;
    BUFFER_PLACE place;
    if (!bufferSpanOf(box, MEASURED, &span, &place)) return;
    const LAYOUT layout = channel ? ONE_BYTE : noAlpha ? COLOUR_ONLY : WHOLE;
    const WRITE w{composite, layout, static_cast<std::uint32_t>(std::clamp(opacity, 0, 255)), invert != 0,
                  pixel_bytes_, channel};
    // The buffer's element step.
    const std::int32_t step = channel ? 1 : noAlpha ? buffer_bytes - 1 : buffer_bytes;
    const KERNEL_PAIR convert = converted ? kernelPairOf(buffer_type, pixel_type_, OP_COPY) : KERNEL_PAIR{};
#if TILE_BUFFER_SIMD
    if (!converted && mask && wideMaskedComposite(w, step, mask->pixel_bytes_)) {
        compositeMaskedRgbaRows(w, span.first, row_bytes_, buffer + place.first * step,
                                std::ptrdiff_t{place.row_pixels} * step,
                                mask->pixels_ + span.row * mask->row_bytes_ + span.column, mask->row_bytes_, span.rows,
                                span.columns);
        return;
    }
#endif
    u8 whole[RUN * 5];
    u8 run[RUN * 5];
    for (std::int32_t r = 0; r < span.rows; ++r) {
        u8* d = span.first + r * row_bytes_;
        const u8* v = buffer + (place.first + std::ptrdiff_t{r} * place.row_pixels) * step;
        const u8* m = mask ? mask->pixels_ + (span.row + r) * mask->row_bytes_ + std::ptrdiff_t{span.column} * mask->pixel_bytes_
                           : nullptr;
        if (!converted) {
            writeRow(w, ROW{d, v, step, m, mask ? mask->pixel_bytes_ : 0, span.columns});
            continue;
        }
        // Another type: the row converted into this type first, RUN at a time.
        for (std::int32_t done = 0; done < span.columns; done += RUN) {
            const std::int32_t n = std::min(RUN, span.columns - done);
            const u8* from = v + std::ptrdiff_t{done} * step;
            if (noAlpha) {
                for (std::int32_t i = 0; i < n; ++i) {
                    whole[i * buffer_bytes] = 255;
                    std::memcpy(whole + i * buffer_bytes + 1, from + i * step, static_cast<std::size_t>(step));
                }
                from = whole;
            }
            std::memset(run, 0, static_cast<std::size_t>(n) * static_cast<std::size_t>(pixel_bytes_));
            runKernelPair(convert, from, run, 0, nullptr, 1, n, 0, pixel_bytes_, 0, buffer_bytes);
            const u8* mm = m ? m + std::ptrdiff_t{done} * mask->pixel_bytes_ : nullptr;
            writeRow(w, ROW{d + std::ptrdiff_t{done} * pixel_bytes_, noAlpha ? run + 1 : run, pixel_bytes_, mm,
                            mask ? mask->pixel_bytes_ : 0, n});
        }
    }
}

void TILE::scaleFirstChanByBuffer(const u8* buffer, const BBOX& box, std::int32_t step, u8 fill) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_SCALE_FIRST)) return;
    SPAN span;
    BUFFER_PLACE place;
    if (!buffer || step < 1 || !bufferSpanOf(box, MEASURED, &span, &place)) return;
    for (std::int32_t r = 0; r < span.rows; ++r) {
        u8* t = span.first + r * row_bytes_;
        const u8* b = buffer + (place.first + std::ptrdiff_t{r} * place.row_pixels) * step;
        for (std::int32_t i = 0; i < span.columns; ++i, t += pixel_bytes_, b += step) {
            t[0] = *b == 0 ? fill : static_cast<u8>(t[0] * *b / 255);
        }
    }
}

void TILE::copyChanInto(u8* buffer, const BBOX& clip, std::ptrdiff_t first, std::int32_t row_pixels,
                        std::int32_t rows, std::int32_t columns, std::int32_t tile_byte, std::int32_t buffer_byte,
                        std::int32_t step) {
    SPAN span;
    if (!spanOf(clip, MEASURED, &span)) return;
    rows = std::min(rows, span.rows);
    columns = std::min(columns, span.columns);
    for (std::int32_t r = 0; r < rows; ++r) {
        const u8* t = span.first + r * row_bytes_ + tile_byte;
        u8* b = buffer + (first + std::ptrdiff_t{r} * row_pixels) * step + buffer_byte;
        for (std::int32_t i = 0; i < columns; ++i) b[std::ptrdiff_t{i} * step] = t[std::ptrdiff_t{i} * pixel_bytes_];
    }
}

void TILE::copyChanToBuffer(u8* buffer, const BBOX& buffer_box, std::int32_t tile_byte, std::int32_t buffer_byte,
                            std::int32_t step) {
    ENGINE_ROUTINE;
    kernels_.block = nullptr;
    if (tile_byte < 0 || tile_byte >= pixel_bytes_ || buffer_byte < 0 || buffer_byte >= step) {
        reportError(TILE_OUTSIDE, MSG_TILE_CHANNEL_OUTSIDE, LOC_CHAN_TO_BUFFER);
        return;
    }
    SPAN span;
    BUFFER_PLACE place;
    if (!buffer || !bufferSpanOf(buffer_box, MEASURED, &span, &place)) return;
    BBOX clip;
    buffer_box.intersect(bbox_, clip);
    copyChanInto(buffer, clip, place.first, place.row_pixels, span.rows, span.columns, tile_byte, buffer_byte, step);
}

void TILE::copyChanToBufferWithin(u8* buffer, const BBOX& buffer_box, const BBOX& region, std::int32_t tile_byte,
                                  std::int32_t buffer_byte, std::int32_t step) {
    ENGINE_ROUTINE;
    kernels_.block = nullptr;
    if (tile_byte < 0 || tile_byte >= pixel_bytes_ || buffer_byte < 0 || buffer_byte >= step) {
        reportError(TILE_OUTSIDE, MSG_TILE_CHANNEL_OUTSIDE, LOC_CHAN_WITHIN);
        return;
    }
    if (!buffer || buffer_box.isEmpty()) return;
    // The buffer starts at the region's top-left pixel with rows as long as
    // the buffer box is wide; it holds the region's rows.
    const std::int64_t s = scale_;
    const std::int64_t row_pixels = (std::int64_t{buffer_box.right} - buffer_box.left + s) / s;
    const BBOX laid(region.top, region.left, static_cast<std::int32_t>(region.left + row_pixels * s - 1),
                    region.bottom);
    BBOX clip;
    region.intersect(laid, clip);
    clip.intersect(bbox_, clip);
    if (clip.isEmpty() || row_pixels > INT32_MAX) return;
    const std::int64_t first = ((std::int64_t{clip.top} - region.top) / s) * row_pixels + (std::int64_t{clip.left} - region.left) / s;
    const std::int64_t columns = row_pixels - (std::int64_t{clip.left} - region.left) / s;
    copyChanInto(buffer, clip, static_cast<std::ptrdiff_t>(first), static_cast<std::int32_t>(row_pixels), INT32_MAX,
                 static_cast<std::int32_t>(std::min<std::int64_t>(columns, INT32_MAX)), tile_byte, buffer_byte, step);
}

void TILE::compositeChanFromBuffer(PIX_VEC_LIST* coverage, std::int32_t tile_byte, std::int32_t x, std::int32_t y,
                                   std::uint32_t opacity, const u8* buffer, const BBOX& buffer_box, std::int32_t,
                                   std::int32_t buffer_byte, std::int32_t step) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_CHAN_FROM_BUFFER)) return;
    if (tile_byte < 0 || tile_byte >= pixel_bytes_ || buffer_byte < 0 || buffer_byte >= step) {
        reportError(TILE_OUTSIDE, MSG_TILE_CHANNEL_OUTSIDE, LOC_CHAN_FROM_BUFFER);
        return;
    }
    if (!buffer || buffer_box.isEmpty()) return;
    const std::uint32_t o = std::min<std::uint32_t>(opacity, 255);
    // The buffer in store pixels: rows of its box's width.
    const std::int64_t length = buffer_box.viewWidth(), height = buffer_box.viewHeight();
    Proc_Data r;
    PIX_VEC* vector = nullptr;
    for (TILE_VECTORS vectors(this, coverage, x, y); vectors.next(&r, &vector);) {
        if (r.count <= 0 || r.vecStep <= 0) continue;
        const std::int64_t skipped = (r.vecPixel - vector->viewDataPtr()) / r.vecStep;
        const std::int64_t row = std::int64_t{vector->viewY()} - y - buffer_box.top;
        const std::int64_t column = std::int64_t{vector->viewX()} - x - buffer_box.left + skipped;
        if (row < 0 || row >= height) continue;
        const std::int64_t start = std::max<std::int64_t>(0, -column);
        const std::int64_t end = std::min<std::int64_t>(r.count, length - column);
        for (std::int64_t e = start; e < end; ++e) {
            const std::uint32_t c = r.vecPixel[e * r.vecStep];
            const std::uint32_t b = buffer[(row * length + column + e) * step + buffer_byte];
            u8* t = r.tilePixel + e * r.tileStep + tile_byte;
            *t = static_cast<u8>(((65025u - o * c) * *t + o * c * b) / 65025u);
        }
    }
}
