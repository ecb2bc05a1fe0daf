// Despeckle: the effect and its operation (the rules are in the header).
#include "engine/effects/area/despeckle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"

namespace {

// Smooths flat areas by comparing each pixel with the three below it and averaging its 3 x 3
// neighbourhood when the differences stay under the threshold. The same result is reached on three
// roads: _filterTile walks a tile with despeckleRow, _startColumn and _addRow slide down a column
// with rings of row sums, and _windowResult works on pixel vectors with a test of its own.
// initEffect has to run before the column hooks, since it allocates the rings they share.
// DESPECKLE_OP reaches the effect through a checked cast and passes the threshold on to it.
constexpr const char* LOC_INIT = "DESPECKLE_EFFECT::initEffect( PIX_STORE *, Otype )";
constexpr const char* LOC_DUPLICATE = "DESPECKLE_EFFECT::duplicate( EFFECT **effect_ptr_ptr )";

using u8 = std::uint8_t;

// The colour bytes the smoothing test reads: the first three at most.
constexpr std::int32_t testedBytes(std::int32_t n) noexcept { return n - 1 < 3 ? n - 1 : 3; }

// One output row of the whole-tile walk: top, middle and bottom the three
// window rows (columns + 2 pixels each), sums the per-byte column sums of
// the three rows (filled here), out the row's output pixels.
template <int N>
void despeckleRow(const u8* __restrict top, const u8* __restrict middle, const u8* __restrict bottom,
                  std::int32_t* __restrict sums, u8* __restrict out, std::int32_t columns, std::int32_t threshold) {
    constexpr int T = N - 1 < 3 ? N - 1 : 3;
    const std::int32_t span = (columns + 2) * N;
    // Summing each column of the three rows once lets a pixel's nine-pixel sum come from three
    // additions below. Neighbouring pixels share these sums: the right column of pixel c is the
    // middle column of pixel c + 1.
    for (std::int32_t j = 0; j < span; ++j) sums[j] = top[j] + middle[j] + bottom[j];
    for (std::int32_t c = 0; c < columns; ++c, out += N) {
        // The window has one extra pixel on each side, so output column c has its middle pixel at
        // c + 1, while b starts at the lower left neighbour in column c.
        const u8* m = middle + (c + 1) * N;
        const u8* b = bottom + c * N;
        bool smooth = true;
        for (int i = 1; i <= T; ++i) {
            const std::int32_t v = m[i];
            // The weights 3, 2 and 3 add up to 8, so d is at most 8 * 255 = 2040. With v = 100 and
            // 104, 98, 101 below it, d is 12 + 4 + 3 = 19, which passes a threshold of 50.
            const std::int32_t d = 3 * std::abs(v - b[i]) + 2 * std::abs(v - b[N + i]) + 3 * std::abs(v - b[2 * N + i]);
            smooth = smooth && d < threshold;
        }
        out[0] = m[0];
        if (smooth) {
            const std::int32_t* s = sums + c * N;
            // Nine bytes add up to at most 2295, and 2295 / 9 = 255, so the cast cannot overflow.
            // The sum is never negative, which allows the unsigned division.
            for (int i = 1; i < N; ++i) out[i] = static_cast<u8>(static_cast<std::uint32_t>(s[i] + s[N + i] + s[2 * N + i]) / 9u);
        } else {
            for (int i = 1; i < N; ++i) out[i] = m[i];
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// DESPECKLE_EFFECT

DESPECKLE_EFFECT::DESPECKLE_EFFECT(const ImplConstr& ic) : NEIGHBOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    setSizeFollowsScale(FALSE);
    if (isAttached() || !viewBody()) return;
    setSize(NEW_SIZE);
    setThreshold(NEW_THRESHOLD);
}

DESPECKLE_EFFECT::~DESPECKLE_EFFECT() = default;

void DESPECKLE_EFFECT::copyWordAndSize(const NEIGHBOR_EFFECT* from, NEIGHBOR_EFFECT* to) {
    if (!from || !to || from == to || !from->viewBody() || !to->viewBody()) return;
    // An effect whose body is too short for the threshold word still receives the size; just the
    // word is left out.
    if (from->viewBodyLength() >= static_cast<std::int32_t>(BODY_SIZE) - 4 &&
        to->viewBodyLength() >= static_cast<std::int32_t>(BODY_SIZE) - 4)
        to->setBodyInt32(THRESHOLD_OFFSET, from->viewBodyInt32(THRESHOLD_OFFSET));
    to->setSize(from->viewSize());
}

void DESPECKLE_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    NEIGHBOR_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    // Rings and column sums of an earlier pass are dropped first, because the pixel size, and with
    // it their length, may have changed.
    rings_.reset();
    column_sums_.reset();
    position_ = 0;
    const std::int32_t colours = viewBytesPerPixel() - 1;
    // Without colour bytes the rings stay null, and _startColumn and _addRow both test for that.
    if (colours <= 0) return;
    // Three slots for each colour byte, so a four-byte pixel needs 9 longs. The nothrow form
    // returns null on failure, which the next line turns into a status error.
    rings_.reset(new (std::nothrow) long[static_cast<std::size_t>(colours) * 3]());
    if (!rings_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT);
}

void DESPECKLE_EFFECT::releaseBuffers() {
    rings_.reset();
    column_sums_.reset();
    NEIGHBOR_EFFECT::releaseBuffers();
}

void DESPECKLE_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<DESPECKLE_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean DESPECKLE_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const DESPECKLE_EFFECT*>(other);
    // The cast also accepts a derived class, so the class id is compared as well.
    return o && o->viewClassId() == CLASS_ID && o->viewSize() == viewSize() && o->viewThreshold() == viewThreshold()
               ? TRUE
               : FALSE;
}

void DESPECKLE_EFFECT::copyParametersTo(EFFECT* other) {
    // Any neighbourhood effect is accepted as the target, not just another despeckle effect;
    // copyWordAndSize checks the body lengths.
    auto* o = dynamic_cast<NEIGHBOR_EFFECT*>(other);
    if (!o || o == this) return;
    copyWordAndSize(this, o);
    NEIGHBOR_EFFECT::copyParametersTo(other);
}

Boolean DESPECKLE_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const DESPECKLE_EFFECT* a = nullptr;
    const DESPECKLE_EFFECT* b = nullptr;
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    const std::int32_t from = a->viewThreshold(), to = b->viewThreshold();
    // From 50 to 80 at t = 0.5 this gives 30 * 0.5 + 50 = 65. The fraction is cut off, and t is
    // not clamped here, so a t outside 0 to 1 extrapolates.
    setThreshold(static_cast<long>(static_cast<float>(to - from) * t + static_cast<float>(from)));
    return TRUE;
}

// ----- The column hooks

void DESPECKLE_EFFECT::_startColumn(const std::uint8_t* window, std::uint8_t* out) {
    position_ = 0;
    const std::ptrdiff_t stride = viewWindowStride();
    const std::int32_t n = viewBytesPerPixel();
    // The first two rows only fill their ring slots: the third call gives
    // the result (the middle pixel of the first two lies above the window).
    if (rings_) {
        // Rows 0 and 1 go into slots 0 and 1 and leave position_ at 2, so the _addRow call below
        // fills the last slot and the mean covers exactly the window's three rows.
        for (std::int32_t r = 0; r < 2; ++r) {
            const u8* row = window + r * stride;
            for (std::int32_t i = 1; i < n; ++i)
                rings_[static_cast<std::size_t>(i - 1) * 3 + static_cast<std::size_t>(position_)] =
                    row[i] + row[n + i] + row[2 * n + i];
            ++position_;
        }
    }
    _addRow(window + 2 * stride, out);
}

void DESPECKLE_EFFECT::_addRow(const std::uint8_t* row, std::uint8_t* out) {
    const std::int32_t n = viewBytesPerPixel();
    if (!rings_ || n < 2) return;
    // The row passed in is the bottom one of the window. The middle pixel is one stride up and one
    // pixel to the right, so the row above must still be in memory.
    const u8* m = row - viewWindowStride() + n;
    const long threshold = viewThreshold();
    bool smooth = true;
    for (std::int32_t i = 1; i < n; ++i) {
        out[i] = m[i];
        // position_ points at the oldest row's slot, which the new row replaces. This has to
        // happen before the mean is taken. out already holds the middle pixel's colours in case
        // the test fails; out[0] is not written here.
        rings_[static_cast<std::size_t>(i - 1) * 3 + static_cast<std::size_t>(position_)] = row[i] + row[n + i] + row[2 * n + i];
    }
    for (std::int32_t i = 1; i <= testedBytes(n); ++i) {
        const long d = 3L * std::abs(m[i] - row[i]) + 2L * std::abs(m[i] - row[n + i]) + 3L * std::abs(m[i] - row[2 * n + i]);
        if (!(d < threshold)) smooth = false;
    }
    if (smooth) {
        for (std::int32_t i = 1; i < n; ++i) {
            const long* ring = &rings_[static_cast<std::size_t>(i - 1) * 3];
            // The order of the slots does not matter, since all three are added; that is why the
            // ring never has to be shifted.
            out[i] = static_cast<u8>((ring[0] + ring[1] + ring[2]) / 9);
        }
    }
    // The slot moves on for kept pixels too. Otherwise the next row would overwrite the newest
    // sums instead of the oldest.
    position_ = static_cast<std::int16_t>(position_ + 1 == 3 ? 0 : position_ + 1);
}

bool DESPECKLE_EFFECT::_filterTile(const std::uint8_t* window, std::uint8_t* out, std::int32_t rows,
                                   std::int32_t columns) {
    const std::int32_t n = viewBytesPerPixel();
    const std::int32_t span = viewWindowBox().isEmpty() ? 0 : viewWindowBox().viewWidth();
    // despeckleRow exists for 2 to 5 bytes a pixel and reads columns + 2 pixels from each row, so
    // anything else is refused. False is returned before out is touched.
    if (n < 2 || n > 5 || rows <= 0 || columns <= 0 || columns + 2 > span || viewMatrixWidth() != 3 ||
        viewMatrixHeight() != 3)
        return false;
    // despeckleRow fills (columns + 2) * n sums, which fits because columns + 2 was checked
    // against span above.
    std::int32_t* sums = column_sums_.atLeast(static_cast<std::size_t>(span) * n);
    if (!sums) return false;
    const std::ptrdiff_t stride = viewWindowStride();
    const long stored = viewThreshold();
    // Every weighted difference lies in 0 .. 2040.
    const std::int32_t threshold = static_cast<std::int32_t>(std::clamp<long>(stored, -1, 4096));
    const std::ptrdiff_t out_stride = static_cast<std::ptrdiff_t>(columns) * n;
    for (std::int32_t r = 0; r < rows; ++r) {
        const u8* top = window + r * stride;
        u8* o = out + r * out_stride;
        // The pixel size is chosen once a row, so the loops inside despeckleRow run with a
        // constant N. The default case can only be 5 after the range check above.
        switch (n) {
            case 2: despeckleRow<2>(top, top + stride, top + 2 * stride, sums, o, columns, threshold); break;
            case 3: despeckleRow<3>(top, top + stride, top + 2 * stride, sums, o, columns, threshold); break;
            case 4: despeckleRow<4>(top, top + stride, top + 2 * stride, sums, o, columns, threshold); break;
            default: despeckleRow<5>(top, top + stride, top + 2 * stride, sums, o, columns, threshold); break;
        }
    }
    return true;
}

// ----- The pixel-vector road

void DESPECKLE_EFFECT::_windowResult() {
    VECTOR_VIEW view;
    if (!startAlphaKeptResult(&view)) return;
    const auto& [channels, acc, hot, window] = view;
    // The middle pixel's colours go in first, so the early return in the test below leaves the
    // pixel as it was.
    for (std::int32_t c = 1; c < channels; ++c) acc[c] = hot[c];
    const std::int32_t pixels = viewMatrixCount();
    const long threshold = viewThreshold();
    // The loop runs to 3 even for fewer colour bytes. A missing byte gives d = 0, which passes any
    // threshold above 0 but still fails one of 0 or less.
    for (std::int32_t i = 1; i <= 3; ++i) {
        long d = 0;
        if (i < channels) {
            // The middle pixel is part of the loop and adds 0. Eight neighbours that each differ
            // by 6 give 48 and pass a threshold of 50; at 7 each the sum is 56 and the pixel is
            // kept.
            for (std::int32_t p = 0; p < pixels; ++p) d += std::abs(hot[i] - window[static_cast<std::ptrdiff_t>(p) * channels + i]);
        }
        if (!(d < threshold)) return;
    }
    for (std::int32_t c = 1; c < channels; ++c) {
        long sum = 0;
        for (std::int32_t p = 0; p < pixels; ++p) sum += window[static_cast<std::ptrdiff_t>(p) * channels + c];
        // The divisor is fixed, so the mean is right only while the matrix holds nine pixels.
        acc[c] = sum / 9;
    }
}

// ---------------------------------------------------------------------------
// DESPECKLE_OP

DESPECKLE_EFFECT* DESPECKLE_OP::viewDespeckleEffect() const noexcept {
    // Gives null when the operation has no effect or one of another class; the callers here test
    // for it.
    return dynamic_cast<DESPECKLE_EFFECT*>(viewEffect());
}

void DESPECKLE_OP::viewParameters(GEOM_INTERP** brush, long* threshold) const {
    if (brush) *brush = viewBrush();
    if (!threshold) return;
    *threshold = 0;
    if (const DESPECKLE_EFFECT* effect = viewDespeckleEffect()) effect->viewThreshold(threshold);
}

void DESPECKLE_OP::setThreshold(long threshold) {
    if (DESPECKLE_EFFECT* effect = viewDespeckleEffect()) effect->setThreshold(threshold);
}

void DESPECKLE_OP::copyOpTo(EFFECT_OP* from, EFFECT_OP* to) {
    ENGINE_ROUTINE;
    if (!from || !to || from == to) return;
    const auto* mine = dynamic_cast<const NEIGHBOR_EFFECT*>(from->viewEffect());
    auto* theirs = dynamic_cast<NEIGHBOR_EFFECT*>(to->viewEffect());
    // The effect's values are copied only when both operations hold a neighbourhood effect, but
    // _copyTo runs either way.
    if (mine && theirs) DESPECKLE_EFFECT::copyWordAndSize(mine, theirs);
    from->_copyTo(to);
}

void DESPECKLE_OP::copyTo(BRED_OP* other) {
    auto* op = dynamic_cast<EFFECT_OP*>(other);
    // An operation of another kind is left unchanged, without an error.
    if (!op || op->viewKind() != KIND) return;
    copyOpTo(this, op);
}

// ---------------------------------------------------------------------------

void registerDespeckleClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<DESPECKLE_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<DESPECKLE_OP>();
    registerEffectPairOf<DESPECKLE_OP, DESPECKLE_EFFECT>();
    // The function is passed, not called, so no operation is built at registration.
    registerCachedObject("DespeckleOp", makeCachedObject<DESPECKLE_OP>);
}
