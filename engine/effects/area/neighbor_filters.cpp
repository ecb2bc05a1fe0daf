// The average, maximum, minimum and median filters and their operations
// (the rules are in the header).
#include "engine/effects/area/neighbor_filters.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"

namespace {

// Computes average, maximum, minimum and median pictures by several routes that share the base's
// neighbourhood geometry. initEffect sizes each filter's ring or histogram buffers once the base
// has set that geometry. Average and the extremes first offer a whole-tile walk (_filterTile);
// when it answers false, _startColumn and _addRow slide down each column with a ring of per-row
// results. The median works from a sliding histogram in _processTile. The pixel-vector pass goes
// through _windowResult instead and leaves its result in the accumulator.
constexpr const char* LOC_AVERAGE_INIT = "AVERAGE_EFFECT::initEffect( PIX_STORE *, Otype )";
constexpr const char* LOC_MAXIMUM_INIT = "MAXIMUM_EFFECT::initEffect( PIX_STORE *, Otype )";
constexpr const char* LOC_MINIMUM_INIT = "MINIMUM_EFFECT::initEffect( PIX_STORE *, Otype )";
constexpr const char* LOC_MEDIAN_INIT = "MEDIAN_EFFECT::initEffect( PIX_STORE *, Otype )";

// A work vector sized or an out-of-memory report (and the vector left empty).
template <class T>
bool sized(std::unique_ptr<T[]>& v, std::size_t n, const char* location) {
    // The parentheses zero the elements, so rings and histograms start from 0. A request for none
    // still allocates one element, which keeps a null pointer meaning failure only.
    v.reset(new (std::nothrow) T[std::max<std::size_t>(n, 1)]());
    if (v) return true;
    reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return false;
}

using u8 = std::uint8_t;

// ----- The average's whole-tile walk. Column sums over the h rows of the
// neighbourhood are kept per window column (an entering row added, the
// leaving one taken off), and the sums of w of them along the row give
// each output pixel's: the same integer sums as the rings, so the same
// truncated quotients.

// Adds (sign 1) or takes off (sign -1) one window row's non-clear bytes and
// clear pixels.
template <int N>
inline void averageRowInto(const u8* __restrict row, std::int32_t span, std::int32_t* __restrict sums,
                           std::int32_t* __restrict clear, std::int32_t sign) noexcept {
    for (std::int32_t x = 0; x < span; ++x, row += N, sums += N) {
        // All bits set for a non-clear pixel, 0 for a clear one: the mask drops a clear pixel's
        // bytes without a branch, and 1 + keep below is 0 or 1 for the clear count.
        const std::int32_t keep = -static_cast<std::int32_t>(row[0] != 0);
        for (int i = 0; i < N; ++i) sums[i] += sign * (row[i] & keep);
        clear[x] += sign * (1 + keep);
    }
}

// The scratch of the average's walk, each of span elements (times N where
// marked).
struct AVERAGE_SCRATCH {
    std::int32_t* sums;     // x N: per window column, its rows' sums
    std::int32_t* clear;    // per window column, its clear pixels
    std::int32_t* along;    // x N: per output pixel, the neighbourhood's sums
    std::int32_t* counts;   // per output pixel, its non-clear pixels
    float* factors;         // x N: per output byte, 1 / its pixel's count
};

// Slides a band of h window rows down the tile: sums and clear describe that band per window
// column, and each output row then adds w neighbouring columns. The window must hold rows + h - 1
// rows of at least span pixels, and the scratch blocks must not overlap, since they are read
// through restrict pointers.
template <int N>
void averageTile(const u8* window, std::ptrdiff_t stride, std::ptrdiff_t centre, u8* out, std::int32_t rows,
                 std::int32_t columns, std::int32_t w, std::int32_t h, const AVERAGE_SCRATCH& m,
                 const float* reciprocals) noexcept {
    // Window columns that the output row touches: 64 output columns with a side of 5 need 68.
    const std::int32_t span = columns + w - 1;
    const std::int32_t all = w * h;
    const std::ptrdiff_t bytes = static_cast<std::ptrdiff_t>(columns) * N;
    std::int32_t* __restrict sums = m.sums;
    std::int32_t* __restrict clear = m.clear;
    std::int32_t* __restrict along = m.along;
    std::int32_t* __restrict counts = m.counts;
    float* __restrict factors = m.factors;
    std::fill(sums, sums + static_cast<std::ptrdiff_t>(span) * N, 0);
    std::fill(clear, clear + span, 0);
    for (std::int32_t y = 0; y < h; ++y) averageRowInto<N>(window + y * stride, span, sums, clear, 1);
    for (std::int32_t r = 0; r < rows; ++r) {
        // The first band was summed before the loop, so only later rows slide it. With h = 3, row
        // 1 adds window row 3 and takes off row 0.
        if (r > 0) {
            averageRowInto<N>(window + (r + h - 1) * stride, span, sums, clear, 1);
            averageRowInto<N>(window + (r - 1) * stride, span, sums, clear, -1);
        }
        // The sums of w window columns a pixel apart: added up directly
        // for a narrow neighbourhood (every byte alike, in vector code),
        // else run along the row (the entering column added, the leaving
        // one taken off).
        if (w <= 8) {
            std::copy(sums, sums + bytes, along);
            for (std::int32_t k = 1; k < w; ++k) {
                const std::int32_t* __restrict from = sums + static_cast<std::ptrdiff_t>(k) * N;
                for (std::ptrdiff_t j = 0; j < bytes; ++j) along[j] += from[j];
            }
        } else {
            // Starts one column short, because each step adds its entering column before storing.
            // With w = 10 it holds columns 0 to 8; x = 0 adds column 9, stores, then takes off
            // column 0 ready for x = 1.
            std::int32_t s[N] = {};
            for (std::int32_t k = 0; k + 1 < w; ++k)
                for (int i = 0; i < N; ++i) s[i] += sums[k * N + i];
            for (std::int32_t x = 0; x < columns; ++x) {
                const std::int32_t* entering = sums + static_cast<std::ptrdiff_t>(x + w - 1) * N;
                const std::int32_t* leaving = sums + static_cast<std::ptrdiff_t>(x) * N;
                for (int i = 0; i < N; ++i) {
                    s[i] += entering[i];
                    along[x * N + i] = s[i];
                    s[i] -= leaving[i];
                }
            }
        }
        u8* __restrict o = out + static_cast<std::ptrdiff_t>(r) * bytes;
        // Clear pixels are counted over the whole span, not per output pixel: one clear pixel
        // anywhere in the band sends the row down the slower path, where each output pixel has its
        // own count.
        std::int32_t clear_in_span = 0;
        for (std::int32_t x = 0; x < span; ++x) clear_in_span += clear[x];
        if (clear_in_span == 0 && reciprocals) {
            // No clear pixel under the row's neighbourhoods: one count.
            const float f = reciprocals[all];
            // The added 0.5 keeps an exact quotient from falling just below its whole number. For
            // a 3 x 3 sum of 100, 100.5 / 9 is about 11.17 and gives 11, the same as 100 / 9.
            for (std::ptrdiff_t j = 0; j < bytes; ++j)
                o[j] = static_cast<u8>(static_cast<std::int32_t>((static_cast<float>(along[j]) + 0.5f) * f));
            continue;
        }
        // The same running scheme as for the sums: w - 1 columns beforehand, then one enters and
        // one leaves for each output pixel.
        std::int32_t cleared = 0;
        for (std::int32_t k = 0; k + 1 < w; ++k) cleared += clear[k];
        bool any_empty = false;
        for (std::int32_t x = 0; x < columns; ++x) {
            cleared += clear[x + w - 1];
            counts[x] = all - cleared;
            any_empty |= counts[x] <= 0;
            cleared -= clear[x];
        }
        if (reciprocals) {
            // (s + 0.5) / count in single precision truncates to the integer
            // quotient for counts below 2^14: the rounding error stays under
            // the 0.5 / count that parts it from the next whole number.
            for (std::int32_t x = 0; x < columns; ++x) {
                // An empty neighbourhood picks entry 0, whose factor is 0, so no division by zero
                // arises; the bytes written for it are replaced by the hotspot pixel further down.
                const float f = reciprocals[std::max(counts[x], 0)];
                for (int i = 0; i < N; ++i) factors[x * N + i] = f;
            }
            for (std::ptrdiff_t j = 0; j < bytes; ++j)
                o[j] = static_cast<u8>(static_cast<std::int32_t>((static_cast<float>(along[j]) + 0.5f) * factors[j]));
        } else {
            // Integer division for neighbourhoods too large for the float table. Empty ones are
            // passed over here and filled by the step below.
            for (std::int32_t x = 0; x < columns; ++x)
                if (counts[x] > 0)
                    for (int i = 0; i < N; ++i) o[x * N + i] = static_cast<u8>(along[x * N + i] / counts[x]);
        }
        if (any_empty) {
            // No non-clear pixel: the hotspot pixel stays.
            const u8* hot = window + centre + r * stride;
            for (std::int32_t x = 0; x < columns; ++x)
                if (counts[x] <= 0)
                    for (int i = 0; i < N; ++i) o[x * N + i] = hot[x * N + i];
        }
    }
}

// ----- The extremes' whole-tile walk: for each output row the extremes of
// every window byte over the h rows of its neighbourhoods, then along the
// row the extreme of w of them a pixel apart; every byte alike, clear
// pixels included, as the rings take them.
template <bool LARGER>
inline u8 extremeOf(u8 a, u8 b) noexcept {
    if constexpr (LARGER) return a > b ? a : b;
    else return a < b ? a : b;
}

// Splits the square into a vertical and a horizontal pass, so a byte costs about h + w comparisons
// instead of h x w. n is a run-time value because bytes are compared without regard to which
// channel they belong to. column must hold span bytes and is rebuilt for every output row.
template <bool LARGER>
void extremeTile(const u8* window, std::ptrdiff_t stride, u8* out, std::int32_t rows, std::int32_t columns,
                 std::int32_t n, std::int32_t w, std::int32_t h, u8* __restrict column) noexcept {
    const std::size_t span = static_cast<std::size_t>(columns + w - 1) * n;
    const std::size_t bytes = static_cast<std::size_t>(columns) * n;
    for (std::int32_t r = 0; r < rows; ++r) {
        const u8* top = window + r * stride;
        std::memcpy(column, top, span);
        for (std::int32_t y = 1; y < h; ++y) {
            const u8* __restrict line = top + y * stride;
            for (std::size_t j = 0; j < span; ++j) column[j] = extremeOf<LARGER>(column[j], line[j]);
        }
        u8* __restrict o = out + static_cast<std::ptrdiff_t>(r) * static_cast<std::ptrdiff_t>(bytes);
        std::memcpy(o, column, bytes);
        // A shift of k x n bytes lines up the same channel of the pixel k places to the right.
        // Starting from k = 0 (the copy) and going to w - 1 covers exactly the neighbourhood's
        // columns.
        for (std::int32_t k = 1; k < w; ++k) {
            const u8* __restrict from = column + static_cast<std::ptrdiff_t>(k) * n;
            for (std::size_t j = 0; j < bytes; ++j) o[j] = extremeOf<LARGER>(o[j], from[j]);
        }
    }
}

// The median's pass over a tile, n = N bytes a pixel. Each byte's answer is
// found by walking from the previous one: v is the last answer and below
// the count of values under it, kept as the pixels enter and leave.
template <int N>
void medianTile(const u8* window, std::ptrdiff_t stride, u8* out, std::int32_t rows, std::int32_t columns,
                std::int32_t w, std::int32_t h, std::int32_t* hist) noexcept {
    // Alpha is ranked over every pixel of the neighbourhood, clear ones included, so its target is
    // fixed. A 3 x 3 square gives 4: the fourth smallest of the nine alphas.
    const std::int32_t alpha_target = (w * h) / 2;
    std::int32_t v[N] = {}, below[N] = {};
    std::int32_t count = 0;
    // Adds (step 1) or removes (step -1) one pixel. below must be adjusted against the current v
    // in the same call as the histogram, or the next walk would start from a wrong count. A clear
    // pixel counts as alpha 0 only and its colours stay out of the histograms, so count is the
    // number of colour samples.
    const auto enter = [&](const u8* p, std::int32_t step) {
        if (p[0] == 0) {
            hist[0] += step;
            below[0] += step * static_cast<std::int32_t>(v[0] > 0);
            return;
        }
        count += step;
        for (int i = 0; i < N; ++i) {
            hist[i * 256 + p[i]] += step;
            below[i] += step * static_cast<std::int32_t>(p[i] < v[i]);
        }
    };
    // The smallest value whose cumulative count reaches target (the
    // histogram holds at least target values).
    const auto walk = [&](int i, std::int32_t target) {
        // Walks up while the values through at fall short of target, then down while those under
        // it already suffice. For samples 10, 20, 30, 40 and target 2, starting at 0, it stops at
        // 20 with one value below. Neighbouring pixels tend to have close medians, so the walk is
        // usually short. Without at least target samples the upward loop would run past the 256
        // bins.
        const std::int32_t* hi = hist + i * 256;
        std::int32_t at = v[i], under = below[i];
        while (under + hi[at] < target) under += hi[at++];
        while (at > 0 && under >= target) under -= hi[--at];
        v[i] = at;
        below[i] = under;
        return static_cast<u8>(at);
    };
    // Colours use the non-clear count, which changes as the window slides: 7 such pixels give
    // target 3. With target 0 the walk is skipped, and v and below stay valid because enter keeps
    // them in step.
    const auto result = [&](u8* o) {
        o[0] = walk(0, alpha_target);
        // A colour byte of a single non-clear pixel is its value (the
        // smallest value reaching 1); with none it is 0.
        const std::int32_t target = count == 1 ? 1 : count / 2;
        for (int i = 1; i < N; ++i) o[i] = target == 0 ? 0 : walk(i, target);
    };
    for (std::int32_t r = 0; r < rows; ++r) {
        // Each output row starts afresh at its left end, so histogram, last answers and counts
        // must all be cleared together. This also means the caller need not clear the histogram.
        std::fill(hist, hist + N * 256, 0);
        std::fill(v, v + N, 0);
        std::fill(below, below + N, 0);
        count = 0;
        const u8* top = window + r * stride;
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) enter(top + y * stride + x * N, 1);
        u8* row_out = out + static_cast<std::ptrdiff_t>(r) * columns * N;
        result(row_out);
        for (std::int32_t c = 1; c < columns; ++c) {
            // One step right brings in the column at c + w - 1 and drops the one at c - 1, so a
            // pixel costs 2h updates, not w x h. No walk runs in between, so both use the same v.
            for (std::int32_t y = 0; y < h; ++y) {
                const u8* line = top + y * stride;
                enter(line + static_cast<std::ptrdiff_t>(c + w - 1) * N, 1);
                enter(line + static_cast<std::ptrdiff_t>(c - 1) * N, -1);
            }
            result(row_out + static_cast<std::ptrdiff_t>(c) * N);
        }
    }
}

// Any neighbourhood filter passes the cast, so the class id is compared too: an average and a
// median of equal size are not equivalent. A null other fails the cast and gives false.
bool sameSize(const NEIGHBOR_EFFECT* self, const EFFECT* other, Otype class_id) {
    const auto* o = dynamic_cast<const NEIGHBOR_EFFECT*>(other);
    return o && o->viewClassId() == class_id && o->viewSize() == self->viewSize();
}

}  // namespace

// ---------------------------------------------------------------------------
// AVERAGE_EFFECT

AVERAGE_EFFECT::AVERAGE_EFFECT(const ImplConstr& ic) : NEIGHBOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// The base runs first, because the buffer sizes depend on the matrix height and bytes per pixel
// read after it.
void AVERAGE_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    NEIGHBOR_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    const auto h = static_cast<std::size_t>(viewMatrixHeight());
    const auto n = static_cast<std::size_t>(viewBytesPerPixel());
    // If either ring cannot be had, both are dropped; _addRow tests for them and then does
    // nothing.
    if (!sized(sums_, n * h, LOC_AVERAGE_INIT) || !sized(clear_, h, LOC_AVERAGE_INIT)) {
        sums_.reset();
        clear_.reset();
    }
    position_ = 0;
    // The tile buffers are made again on demand. The reciprocals have to go: they are filled only
    // when absent, so a table left from a smaller neighbourhood would be indexed past its end.
    column_sums_.reset();
    row_factors_.reset();
    reciprocals_.reset();
}

void AVERAGE_EFFECT::releaseBuffers() {
    sums_.reset();
    clear_.reset();
    column_sums_.reset();
    row_factors_.reset();
    reciprocals_.reset();
    NEIGHBOR_EFFECT::releaseBuffers();
}

// Answers false, before touching out, whenever the tile does not suit this walk or scratch memory
// is lacking; the base then falls back to the column walk. A missing reciprocal table is no reason
// to refuse, since averageTile divides instead.
bool AVERAGE_EFFECT::_filterTile(const std::uint8_t* window, std::uint8_t* out, std::int32_t rows,
                                 std::int32_t columns) {
    const std::int32_t n = viewBytesPerPixel(), w = viewMatrixWidth(), h = viewMatrixHeight();
    const std::int32_t span = viewWindowBox().isEmpty() ? 0 : viewWindowBox().viewWidth();
    if (n < 1 || n > 5 || rows <= 0 || columns <= 0 || columns + w - 1 > span) return false;
    const std::int64_t all = static_cast<std::int64_t>(w) * h;
    // Keeps the 32-bit sums in range: 255 x 2^22 is 1,069,547,520, still below 2^31.
    if (all > (1 << 22)) return false;
    // Five blocks of span elements, three of them N to an element.
    const std::size_t block = static_cast<std::size_t>(span);
    std::int32_t* ints = column_sums_.atLeast(block * (2 * static_cast<std::size_t>(n) + 2));
    float* factors = row_factors_.atLeast(block * static_cast<std::size_t>(n));
    if (!ints || !factors) return false;
    // The integer blocks lie in the order sums, clear, along, counts. For n = 4 that is blocks 0
    // to 3, 4, 5 to 8 and 9, which makes the 2n + 2 = 10 asked for.
    const AVERAGE_SCRATCH m{ints, ints + block * n, ints + block * (n + 1), ints + block * (2 * n + 1), factors};
    // Single precision serves counts below 2^14; larger ones divide.
    const float* reciprocals = nullptr;
    // Below this bound a sum is at most 255 x 16383 = 4,177,665, under 2^22, so a float holds it
    // exactly even with the 0.5 added.
    if (all < (1 << 14)) {
        // Filled once a pass (the neighbourhood is fixed by initEffect).
        if (!reciprocals_.get()) {
            if (float* r = reciprocals_.atLeast(static_cast<std::size_t>(all) + 1)) {
                r[0] = 0.0f;
                for (std::int64_t d = 1; d <= all; ++d) r[d] = 1.0f / static_cast<float>(d);
            }
        }
        reciprocals = reciprocals_.get();
    }
    const std::ptrdiff_t stride = viewWindowStride(), centre = viewCentreOffset();
    switch (n) {
    case 1: averageTile<1>(window, stride, centre, out, rows, columns, w, h, m, reciprocals); break;
    case 2: averageTile<2>(window, stride, centre, out, rows, columns, w, h, m, reciprocals); break;
    case 3: averageTile<3>(window, stride, centre, out, rows, columns, w, h, m, reciprocals); break;
    case 4: averageTile<4>(window, stride, centre, out, rows, columns, w, h, m, reciprocals); break;
    default: averageTile<5>(window, stride, centre, out, rows, columns, w, h, m, reciprocals); break;
    }
    return true;
}

Boolean AVERAGE_EFFECT::isEquivalent(const EFFECT* other) { return sameSize(this, other, CLASS_ID) ? TRUE : FALSE; }

// Begins a column by feeding all h rows through _addRow. The count starts as if no pixel were
// clear and the clear counts at 0, so the old column's rows give nothing back when their slots are
// reused.
void AVERAGE_EFFECT::_startColumn(const std::uint8_t* window, std::uint8_t* out) {
    const std::int32_t h = viewMatrixHeight();
    count_ = viewMatrixWidth() * h;
    position_ = 0;
    if (clear_) std::fill(clear_.get(), clear_.get() + h, std::int16_t{0});
    const std::ptrdiff_t stride = viewWindowStride();
    for (std::int32_t r = 0; r < h; ++r) _addRow(window + r * stride, out);
    // Until the last row is in, the ring still mixes in sums of the previous column, and those
    // passing results are written to out. When all pixels prove clear no final quotient replaces
    // them, so the hotspot pixel must be copied back.
    if (count_ <= 0) std::memcpy(out, window + viewCentreOffset(), static_cast<std::size_t>(viewBytesPerPixel()));
}

// Replaces the oldest row in the ring by the entering one and divides the new total. sums_ holds h
// slots for each byte of a pixel, one after the other, and position_ is the slot to replace. With
// no non-clear pixel left, out is not written and keeps the value it was preset to.
void AVERAGE_EFFECT::_addRow(const std::uint8_t* row, std::uint8_t* out) {
    const std::int32_t n = viewBytesPerPixel(), w = viewMatrixWidth(), h = viewMatrixHeight();
    if (!sums_ || !clear_) return;
    const std::size_t slot = static_cast<std::size_t>(position_);
    // Gives back the leaving row's clear pixels before the entering row takes off its own. In a 3
    // x 3 square, a row with two clear pixels lowers the count from 9 to 7 and restores it to 9 on
    // leaving.
    count_ += clear_[slot];
    clear_[slot] = 0;
    for (std::int32_t i = 0; i < n; ++i) sums_[static_cast<std::size_t>(i) * h + slot] = 0;
    for (std::int32_t x = 0; x < w; ++x, row += n) {
        if (row[0] == 0) {
            --count_;
            ++clear_[slot];
            continue;
        }
        for (std::int32_t i = 0; i < n; ++i) sums_[static_cast<std::size_t>(i) * h + slot] += row[i];
    }
    if (count_ > 0) {
        for (std::int32_t i = 0; i < n; ++i) {
            const long* ring = &sums_[static_cast<std::size_t>(i) * h];
            long sum = 0;
            for (std::int32_t s = 0; s < h; ++s) sum += ring[s];
            out[i] = static_cast<std::uint8_t>(sum / count_);
        }
    }
    position_ = static_cast<std::int16_t>(position_ + 1 == h ? 0 : position_ + 1);
}

// Averages the colours of the non-clear pixels but keeps the hotspot's alpha, where the byte walks
// average alpha as well. A clear hotspot ends early with an all-zero result.
void AVERAGE_EFFECT::_windowResult() {
    VECTOR_VIEW view;
    if (!startAlphaKeptResult(&view)) return;
    const auto& [channels, acc, hot, window] = view;
    const long a = hot[0];
    const std::int32_t pixels = viewMatrixCount();
    for (std::int32_t c = 1; c < channels; ++c) {
        long sum = 0, count = 0;
        for (std::int32_t p = 0; p < pixels; ++p) {
            const std::int32_t* px = window + static_cast<std::ptrdiff_t>(p) * channels;
            if (px[0] == 0) continue;
            sum += px[c];
            ++count;
        }
        // Works from left to right, truncating at each division, then premultiplies by the
        // hotspot's alpha. A sum of 500 over 3 pixels gives 166; at alpha 128, 166 x 128 / 255
        // gives 83.
        acc[c] = count > 0 ? sum / count * a / 255 : 0;
    }
}

// ---------------------------------------------------------------------------
// MAXIMUM_EFFECT and MINIMUM_EFFECT

EXTREME_EFFECT::EXTREME_EFFECT(const ImplConstr& ic, bool maximum, const char* init_location)
    : NEIGHBOR_EFFECT(ic), maximum_(maximum), init_location_(init_location) {}

// Settles the direction of comparison for the pass from the source type, so it has to run before
// any tile or row is filtered. A failed ring allocation is reported by sized and leaves rings_
// empty, which _addRow checks.
void EXTREME_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    NEIGHBOR_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    // On alpha + CMYK the inks turn the extreme around.
    larger_ = viewSourceType() == CMYKA8 ? !maximum_ : maximum_;
    sized(rings_, static_cast<std::size_t>(viewBytesPerPixel()) * viewMatrixHeight(), init_location_);
    position_ = 0;
    column_extremes_.reset();
}

void EXTREME_EFFECT::releaseBuffers() {
    rings_.reset();
    column_extremes_.reset();
    NEIGHBOR_EFFECT::releaseBuffers();
}

// Needs a single scratch row as wide as the window and sets no upper limit on bytes per pixel. It
// answers false without writing to out when the tile does not fit the window or the scratch is
// missing.
bool EXTREME_EFFECT::_filterTile(const std::uint8_t* window, std::uint8_t* out, std::int32_t rows,
                                 std::int32_t columns) {
    const std::int32_t n = viewBytesPerPixel(), w = viewMatrixWidth(), h = viewMatrixHeight();
    const std::int32_t span = viewWindowBox().isEmpty() ? 0 : viewWindowBox().viewWidth();
    if (n < 1 || rows <= 0 || columns <= 0 || columns + w - 1 > span) return false;
    std::uint8_t* column = column_extremes_.atLeast(static_cast<std::size_t>(span) * n);
    if (!column) return false;
    const std::ptrdiff_t stride = viewWindowStride();
    if (larger_) {
        extremeTile<true>(window, stride, out, rows, columns, n, w, h, column);
    } else {
        extremeTile<false>(window, stride, out, rows, columns, n, w, h, column);
    }
    return true;
}

// Stores the entering row's extreme over the oldest one, then takes the extreme of the ring, since
// an extreme cannot be undone the way a sum can. Any h calls in a row overwrite all h slots, so a
// new column needs no clearing: its h-th result depends on its own rows alone.
void EXTREME_EFFECT::_addRow(const std::uint8_t* row, std::uint8_t* out) {
    const std::int32_t n = viewBytesPerPixel(), w = viewMatrixWidth(), h = viewMatrixHeight();
    if (!rings_) return;
    const std::size_t slot = static_cast<std::size_t>(position_);
    // The neutral value of the comparison: any byte replaces it or equals it.
    const std::uint8_t start = larger_ ? 0 : 255;
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint8_t e = start;
        const std::uint8_t* p = row + i;
        if (larger_) {
            for (std::int32_t x = 0; x < w; ++x, p += n) e = std::max(e, *p);
        } else {
            for (std::int32_t x = 0; x < w; ++x, p += n) e = std::min(e, *p);
        }
        std::uint8_t* ring = &rings_[static_cast<std::size_t>(i) * h];
        ring[slot] = e;
        std::uint8_t r = start;
        if (larger_) {
            for (std::int32_t s = 0; s < h; ++s) r = std::max(r, ring[s]);
        } else {
            for (std::int32_t s = 0; s < h; ++s) r = std::min(r, ring[s]);
        }
        out[i] = r;
    }
    position_ = static_cast<std::int16_t>(position_ + 1 == h ? 0 : position_ + 1);
}

// Clear pixels are left out here, whereas the byte walks compare their bytes like any others.
// Alpha is the hotspot's own.
void EXTREME_EFFECT::_windowResult() {
    VECTOR_VIEW view;
    if (!startAlphaKeptResult(&view)) return;
    const auto& [channels, acc, hot, window] = view;
    const long a = hot[0];
    const std::int32_t pixels = viewMatrixCount();
    for (std::int32_t c = 1; c < channels; ++c) {
        long e = larger_ ? 0 : viewMaxValue();
        for (std::int32_t p = 0; p < pixels; ++p) {
            const std::int32_t* px = window + static_cast<std::ptrdiff_t>(p) * channels;
            if (px[0] == 0) continue;
            e = larger_ ? std::max<long>(e, px[c]) : std::min<long>(e, px[c]);
        }
        // The premultiplying arithmetic follows the filter's class (maximum_), not the direction
        // of comparison (larger_), so CMYK does not switch it.
        acc[c] = maximum_ ? e * a / 255 : static_cast<long>(static_cast<double>(e * a) * (1.0 / 255.0));
    }
}

MAXIMUM_EFFECT::MAXIMUM_EFFECT(const ImplConstr& ic) : EXTREME_EFFECT(ic, true, LOC_MAXIMUM_INIT) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

Boolean MAXIMUM_EFFECT::isEquivalent(const EFFECT* other) { return sameSize(this, other, CLASS_ID) ? TRUE : FALSE; }

MINIMUM_EFFECT::MINIMUM_EFFECT(const ImplConstr& ic) : EXTREME_EFFECT(ic, false, LOC_MINIMUM_INIT) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

Boolean MINIMUM_EFFECT::isEquivalent(const EFFECT* other) { return sameSize(this, other, CLASS_ID) ? TRUE : FALSE; }

// ---------------------------------------------------------------------------
// MEDIAN_EFFECT

MEDIAN_EFFECT::MEDIAN_EFFECT(const ImplConstr& ic) : NEIGHBOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // Sends the whole-area pass to _processTile instead of the column hooks.
    setWholeTileMode(TRUE);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Allocates 256 counters for each byte of a pixel, one bin per byte value; medianTile finds byte
// i's bins at i x 256.
void MEDIAN_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    NEIGHBOR_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    sized(histograms_, static_cast<std::size_t>(viewBytesPerPixel()) * 256, LOC_MEDIAN_INIT);
}

void MEDIAN_EFFECT::releaseBuffers() {
    histograms_.reset();
    NEIGHBOR_EFFECT::releaseBuffers();
}

Boolean MEDIAN_EFFECT::isEquivalent(const EFFECT* other) { return sameSize(this, other, CLASS_ID) ? TRUE : FALSE; }

// Without a histogram, or for an empty box or an unsupported pixel size, it returns with out
// untouched. The window must reach w - 1 columns and h - 1 rows beyond the size of out_box.
void MEDIAN_EFFECT::_processTile(const std::uint8_t* window, std::uint8_t* out, const BBOX& out_box) {
    const std::int32_t n = viewBytesPerPixel(), w = viewMatrixWidth(), h = viewMatrixHeight();
    if (!histograms_ || out_box.isEmpty() || n < 1 || n > 5) return;
    const std::ptrdiff_t stride = viewWindowStride();
    const std::int32_t columns = out_box.viewWidth(), rows = out_box.viewHeight();
    std::int32_t* hist = histograms_.get();
    // The pixel size becomes a template argument so that the per-byte loops have a fixed length.
    // The guard above leaves only 5 for the default case.
    switch (n) {
    case 1: medianTile<1>(window, stride, out, rows, columns, w, h, hist); break;
    case 2: medianTile<2>(window, stride, out, rows, columns, w, h, hist); break;
    case 3: medianTile<3>(window, stride, out, rows, columns, w, h, hist); break;
    case 4: medianTile<4>(window, stride, out, rows, columns, w, h, hist); break;
    default: medianTile<5>(window, stride, out, rows, columns, w, h, hist); break;
    }
}

// ---------------------------------------------------------------------------

void registerNeighborFilterClasses() {
    // The base class is registered along with its filters. Each filter then needs its effect and
    // its operation made loadable, the two paired, and a cached operation under its name; a new
    // filter takes an entry in each group.
    registerNeighborEffectClass();
    PERS_CLASS_FACTORY::registerLoadOf<AVERAGE_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<MAXIMUM_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<MINIMUM_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<MEDIAN_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<AVERAGE_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<MAXIMUM_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<MINIMUM_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<MEDIAN_OP>();
    registerEffectPairOf<AVERAGE_OP, AVERAGE_EFFECT>();
    registerEffectPairOf<MAXIMUM_OP, MAXIMUM_EFFECT>();
    registerEffectPairOf<MINIMUM_OP, MINIMUM_EFFECT>();
    registerEffectPairOf<MEDIAN_OP, MEDIAN_EFFECT>();
    registerCachedObject("AverageOp", makeCachedObject<AVERAGE_OP>);
    registerCachedObject("MaximumOp", makeCachedObject<MAXIMUM_OP>);
    registerCachedObject("MinimumOp", makeCachedObject<MINIMUM_OP>);
    registerCachedObject("MedianOp", makeCachedObject<MEDIAN_OP>);
}
