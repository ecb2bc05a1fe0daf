// The blur and sharpen effects (the rules are in the header).
#include "engine/effects/area/blur_sharpen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"

namespace {

// Each string is handed to reportError as the place of an out-of-memory failure. The texts are the
// ones the header documents, so renaming a method here does not by itself change what is reported.
constexpr const char* LOC_BLUR_INIT = "BLUR_3X3_EFFECT::initEffect( PIX_STORE *, Otype )";
constexpr const char* LOC_BLUR_DUPLICATE = "BLUR_3X3_EFFECT::duplicate( EFFECT **effect_ptr_ptr )";
constexpr const char* LOC_SHARP_DUPLICATE = "SHARP_3X3_EFFECT::duplicate( EFFECT **effect_ptr_ptr )";
constexpr const char* LOC_BLUR5_DUPLICATE = "BLUR_5X5_EFFECT::duplicate( EFFECT **effect_ptr_ptr )";
constexpr const char* LOC_SHARP5_DUPLICATE = "SHARP_5X5_EFFECT::duplicate( EFFECT **effect_ptr_ptr )";

// The hotspot is the middle element of the matrix, x and y counted from its top-left element, so a
// window reaches one pixel (3 x 3) or two pixels (5 x 5) beyond the tile on every side.
const LONG_POINT HOTSPOT_3X3(1, 1);
const LONG_POINT HOTSPOT_5X5(2, 2);

// Nine weights of a 3 x 3 kernel from its corner, edge and centre weights.
void kernel3x3(float corner, float edge, float centre, float weights[9]) noexcept {
    // Row-major with four-way symmetry: four corners, four edges, one centre. A kernel keeps its
    // brightness when 4 x corner + 4 x edge + centre is 1, as with 4 x 0.125 + 0.5.
    const float k[9] = {corner, edge, corner, edge, centre, edge, corner, edge, corner};
    std::copy(k, k + 9, weights);
}

// A new effect of class T with the other's parameters into *copy; out of
// memory: 1 at location.
template <class T>
void duplicateAs(EFFECT* from, EFFECT** copy, const char* location) {
    ENGINE_ROUTINE;
    T* made = new (std::nothrow) T;
    // A constructor cannot return an error, it leaves one on the status stack. A non-null pointer
    // is therefore not enough, and an object whose construction failed is deleted and reported
    // like a failed allocation.
    if (!made || statusFailed()) {
        if (made) {
            openLevel();
            delete made;
        }
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    // The virtual call lets the source's own class decide what is copied. *copy is written only
    // after this has succeeded, so on any failure the caller's pointer keeps its earlier value.
    from->copyParametersTo(made);
    if (statusFailed()) {
        delete made;
        return;
    }
    *copy = made;
}

// The nine tap offsets of a 3 x 3 neighbourhood, row-major.
void tapsOf(std::ptrdiff_t b, std::ptrdiff_t s, std::ptrdiff_t taps[9]) noexcept {
    // With 4 bytes a pixel and a 40-byte window row, the centre taps[4] is 40 + 4 = 44, and the
    // edge neighbours taps[1], [3], [5] and [7] are 4, 40, 48 and 84. Offsets count from the
    // neighbourhood's top-left byte, not from the hotspot.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) taps[r * 3 + c] = r * s + c * b;
}

}  // namespace

// ---------------------------------------------------------------------------
// BLUR_3X3_EFFECT

BLUR_3X3_EFFECT::BLUR_3X3_EFFECT(const ImplConstr& ic) : CONVOLUTION(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setNeighborhood(HOTSPOT_3X3, 3, 3);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // The mode lives in the body, so there must be one to write to. An effect attached to a stored
    // body returns here and keeps the mode it was saved with.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setMode(1);
}

BLUR_3X3_EFFECT::~BLUR_3X3_EFFECT() = default;

void BLUR_3X3_EFFECT::viewKernelOf(std::int32_t mode, float weights[9]) noexcept {
    // Only 1 selects the light kernel. A loaded body may hold any integer, and all the others mean
    // the strong one, here and in every other test of the mode.
    if (mode == 1) {
        kernel3x3(0.0f, 0.125f, 0.5f, weights);
    } else {
        kernel3x3(0.08f, 0.13f, 0.16f, weights);
    }
}

void BLUR_3X3_EFFECT::freeTables() noexcept {
    table_a_.reset();
    table_b_.reset();
    table_c_.reset();
}

void BLUR_3X3_EFFECT::prepareIntegerKernel() {
    float weights[9];
    // The weights are derived from the mode at each call, so a setMode made between passes takes
    // effect without any kernel having to be invalidated.
    viewKernelOf(viewMode(), weights);
    setNeighborhood(HOTSPOT_3X3, 3, 3);
    setIntegerKernel(3, 3, weights);
}

void BLUR_3X3_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    // Without an own tile buffer the pass goes by pixel vectors and works from the kernel set
    // here. The tables and taps below serve the whole-area pass only, hence the early return.
    if (!viewOwnTileBuffer()) {
        float weights[9];
        viewKernelOf(viewMode(), weights);
        setKernel(3, 3, HOTSPOT_3X3, weights);
        if (statusFailed()) return;
        setNeighborhood(HOTSPOT_3X3, 3, 3);
        CONVOLUTION::initEffect(store, type);
        return;
    }
    // The base goes first: the scale factor, bytes per pixel and window stride read below must be
    // those of this pass.
    CONVOLUTION::initEffect(store, type);
    if (statusFailed()) return;
    // Tables of an earlier pass go first. The scale or the mode may have changed, and the single
    // null test of table C further down proves all three allocations only if C starts out null.
    freeTables();
    const std::int32_t scale = std::max(viewScaleFactor(), 1);
    if (viewMode() == 1) {
        // The fraction is dropped: scale 1 gives shift 3, scale 2 gives 4, and scale 3 gives
        // trunc(1.58 + 3) = 4.
        shift_ = static_cast<std::int32_t>(std::log2(static_cast<double>(scale)) + 3.0);
        // Centre and four neighbours weigh exactly 2^shift together: 4 + 4 = 8 at scale 1, 12 + 4
        // = 16 at scale 2. The result is thus a weighted mean that cannot pass 255 and needs no
        // clamp.
        centre_factor_ = (1 << shift_) - 4;
        table_a_.reset(new (std::nothrow) std::int32_t[256]);
        if (!table_a_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BLUR_INIT);
            return;
        }
        for (std::int32_t v = 0; v < 256; ++v) table_a_[v] = v * centre_factor_;
    } else {
        // k is 1 at full resolution and grows with the scale, so the neighbours weigh less on a
        // reduced picture. At scale 4, k is about 2.39 and the edge weight falls from 0.13 to
        // about 0.054.
        const float k = std::log(static_cast<float>(scale)) + 1.0f;
        edge_factor_ = 0.13f / k;
        corner_factor_ = 0.08f / k;
        // A and B are indexed by the sum of four bytes, at most 4 x 255 = 1020, while C is indexed
        // by a single byte.
        table_a_.reset(new (std::nothrow) std::int32_t[1024]);
        if (table_a_) table_b_.reset(new (std::nothrow) std::int32_t[1024]);
        if (table_b_) table_c_.reset(new (std::nothrow) std::int32_t[256]);
        // Each allocation is tried only if the one before it succeeded, so C is non-null only when
        // A and B are too.
        if (!table_c_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BLUR_INIT);
            return;
        }
        for (std::int32_t i = 0; i < 1024; ++i) {
            table_a_[i] = static_cast<std::int32_t>(static_cast<float>(i) * corner_factor_ * 1048576.0f);
            table_b_[i] = static_cast<std::int32_t>(static_cast<float>(i) * edge_factor_ * 1048576.0f);
        }
        // The centre takes what the truncated neighbour weights leave of 2^20. At scale 1, A[1] =
        // 83886 and B[1] = 136314, which gives 1048576 - 335544 - 545256 = 167776, about 0.16. A
        // flat area of 255 still shifts down to 255, so the cast to a byte needs no clamp.
        centre_factor_ = (1 << 20) - 4 * table_a_[1] - 4 * table_b_[1];
        for (std::int32_t v = 0; v < 256; ++v) table_c_[v] = v * centre_factor_;
        shift_ = 20;
    }
    // The offsets hold for this pass only, since both the pixel size and the window stride can
    // differ in the next one.
    tapsOf(viewBytesPerPixel(), viewWindowStride(), taps_);
}

void BLUR_3X3_EFFECT::releaseBuffers() {
    // From here until the next whole-area initEffect, convolvePixel writes nothing and
    // convolveTile returns FALSE, because both test table A.
    freeTables();
    CONVOLUTION::releaseBuffers();
}

void BLUR_3X3_EFFECT::duplicate(EFFECT** copy) { duplicateAs<BLUR_3X3_EFFECT>(this, copy, LOC_BLUR_DUPLICATE); }

Boolean BLUR_3X3_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const BLUR_3X3_EFFECT*>(other);
    // The class id is compared as well as the cast, so an object of a class derived from this one
    // does not count as equal. A null argument fails the cast and gives FALSE.
    if (!o || o->viewClassId() != CLASS_ID || o->viewMode() != viewMode()) return FALSE;
    return CONVOLUTION::isEquivalent(other);
}

void BLUR_3X3_EFFECT::copyParametersTo(EFFECT* other) {
    ENGINE_ROUTINE;
    auto* o = dynamic_cast<BLUR_3X3_EFFECT*>(other);
    if (!o || o == this || o->viewClassId() != CLASS_ID) return;
    // Only parameters travel. The tables and taps belong to a pass, and the copy builds its own in
    // its initEffect.
    o->setMode(viewMode());
    _copyTo(o);
}

void BLUR_3X3_EFFECT::convolveRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n) const {
    const std::ptrdiff_t b = viewBytesPerPixel(), s = viewWindowStride();
    if (viewMode() == 1) {
        blurLightRow(window, out, n, b, s, centre_factor_, shift_);
    } else {
        // The row routine takes the two float factors and forms the products itself instead of
        // reading A and B. The centre factor must be the one derived from those tables, or rows
        // and single pixels would round differently.
        blurStrongRow(window, out, n, b, s, corner_factor_, centre_factor_, edge_factor_);
    }
}

void BLUR_3X3_EFFECT::convolvePixel(const std::uint8_t* window, std::uint8_t* pixel) {
    // With no tables the pixel is left as it was. The mode must also stay the same from initEffect
    // to the end of the pass, since A has 256 entries in mode 1 and 1024 otherwise.
    if (!table_a_) return;
    const std::int32_t bpp = viewBytesPerPixel();
    const std::ptrdiff_t* t = taps_;
    for (std::int32_t k = 0; k < bpp; ++k) {
        const std::uint8_t* p = window + k;
        if (viewMode() == 1) {
            // At scale 1 a centre of 100 among four edge neighbours of 20 gives (400 + 80) >> 3 =
            // 60.
            pixel[k] = static_cast<std::uint8_t>((table_a_[p[t[4]]] + p[t[1]] + p[t[3]] + p[t[5]] + p[t[7]]) >> shift_);
        } else {
            const std::int32_t corners = p[t[0]] + p[t[2]] + p[t[6]] + p[t[8]];
            const std::int32_t edges = p[t[1]] + p[t[3]] + p[t[5]] + p[t[7]];
            pixel[k] = static_cast<std::uint8_t>((table_a_[corners] + table_c_[p[t[4]]] + table_b_[edges]) >> 20);
        }
    }
}

Boolean BLUR_3X3_EFFECT::convolveTile(std::uint8_t* window, std::uint8_t* output, const BBOX& output_box) {
    // Table A serves as the sign that a whole-area initEffect has prepared the factors. The rows
    // themselves do not read it.
    if (!table_a_) return FALSE;
    const std::size_t n = static_cast<std::size_t>(output_box.viewWidth()) * viewBytesPerPixel();
    // Window and output advance by their own strides, because a window row also holds the pixels
    // beside the tile that the neighbourhood needs.
    for (std::int32_t r = 0; r < output_box.viewHeight(); ++r)
        convolveRow(window + static_cast<std::ptrdiff_t>(r) * viewWindowStride(),
                    output + static_cast<std::ptrdiff_t>(r) * viewTileStride(), n);
    return TRUE;
}

// ---------------------------------------------------------------------------
// SHARP_3X3_EFFECT

SHARP_3X3_EFFECT::SHARP_3X3_EFFECT(const ImplConstr& ic) : CONVOLUTION(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setNeighborhood(HOTSPOT_3X3, 3, 3);
    setBorderFilter(FALSE);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || isAttached() || !viewBody()) return;
    setMode(1);
}

SHARP_3X3_EFFECT::~SHARP_3X3_EFFECT() = default;

void SHARP_3X3_EFFECT::viewKernelOf(std::int32_t mode, float weights[9]) noexcept {
    if (mode == 1) {
        kernel3x3(0.0f, -0.25f, 2.0f, weights);
    } else {
        kernel3x3(-0.25f, -0.25f, 3.0f, weights);
    }
}

void SHARP_3X3_EFFECT::prepareIntegerKernel() {
    float weights[9];
    viewKernelOf(viewMode(), weights);
    setNeighborhood(HOTSPOT_3X3, 3, 3);
    setIntegerKernel(3, 3, weights);
}

void SHARP_3X3_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    if (!viewOwnTileBuffer()) {
        float weights[9];
        viewKernelOf(viewMode(), weights);
        setKernel(3, 3, HOTSPOT_3X3, weights);
        if (statusFailed()) return;
        setNeighborhood(HOTSPOT_3X3, 3, 3);
        CONVOLUTION::initEffect(store, type);
        return;
    }
    CONVOLUTION::initEffect(store, type);
    // No tables are needed, the weights being small integers and quarters. The taps are all that
    // convolvePixel requires, and they stay zero until a whole-area pass sets them.
    if (statusFailed()) return;
    tapsOf(viewBytesPerPixel(), viewWindowStride(), taps_);
}

void SHARP_3X3_EFFECT::duplicate(EFFECT** copy) { duplicateAs<SHARP_3X3_EFFECT>(this, copy, LOC_SHARP_DUPLICATE); }

Boolean SHARP_3X3_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const SHARP_3X3_EFFECT*>(other);
    if (!o || o->viewClassId() != CLASS_ID || o->viewMode() != viewMode()) return FALSE;
    return CONVOLUTION::isEquivalent(other);
}

void SHARP_3X3_EFFECT::copyParametersTo(EFFECT* other) {
    ENGINE_ROUTINE;
    auto* o = dynamic_cast<SHARP_3X3_EFFECT*>(other);
    if (!o || o == this || o->viewClassId() != CLASS_ID) return;
    o->setMode(viewMode());
    _copyTo(o);
}

void SHARP_3X3_EFFECT::convolveRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n) const {
    sharpenRow(window, out, n, viewBytesPerPixel(), viewWindowStride(), viewMode() != 1);
}

void SHARP_3X3_EFFECT::convolvePixel(const std::uint8_t* window, std::uint8_t* pixel) {
    const std::int32_t bpp = viewBytesPerPixel();
    const std::ptrdiff_t* t = taps_;
    for (std::int32_t k = 0; k < bpp; ++k) {
        const std::uint8_t* p = window + k;
        std::int32_t v = 0;
        if (viewMode() == 1) {
            // The neighbours' sum is quartered, rounding down, before it is subtracted: centre 100
            // with neighbours adding up to 361 gives 200 - 90 = 110. Shifting the whole difference
            // instead would round other values.
            v = 2 * p[t[4]] - ((p[t[1]] + p[t[3]] + p[t[5]] + p[t[7]]) >> 2);
        } else {
            const std::int32_t around = p[t[0]] + p[t[1]] + p[t[2]] + p[t[3]] + p[t[5]] + p[t[6]] + p[t[7]] + p[t[8]];
            v = 3 * p[t[4]] - (around >> 2);
        }
        // The value can run from -255 to 510 in mode 1 and from -510 to 765 otherwise, so it must
        // be clamped before the cast, which would wrap it.
        pixel[k] = static_cast<std::uint8_t>(v < 1 ? 0 : v > 254 ? 255 : v);
    }
}

Boolean SHARP_3X3_EFFECT::convolveTile(std::uint8_t* window, std::uint8_t* output, const BBOX& output_box) {
    const std::size_t n = static_cast<std::size_t>(output_box.viewWidth()) * viewBytesPerPixel();
    for (std::int32_t r = 0; r < output_box.viewHeight(); ++r)
        convolveRow(window + static_cast<std::ptrdiff_t>(r) * viewWindowStride(),
                    output + static_cast<std::ptrdiff_t>(r) * viewTileStride(), n);
    return TRUE;
}

// ---------------------------------------------------------------------------
// The 5 x 5 effects

CONVOLUTION_5X5::CONVOLUTION_5X5(const ImplConstr& ic, float centre, float inner, float outer)
    : CONVOLUTION(ic), centre_(centre), inner_(inner), outer_(outer) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setNeighborhood(HOTSPOT_5X5, 5, 5);
    // Set before setKernels so that the integer kernel made there outlives releaseBuffers and is
    // not rebuilt for every pass.
    keepIntegerKernel(true);
    // The weights never change after construction, so the integer form is worked out once. A FALSE
    // result sends convolveTile down its per-pixel loop.
    exact_rings_ = ringWeightsOf(centre, inner, outer, &ring_weights_);
    setKernels();
}

void CONVOLUTION_5X5::viewKernel(float weights[25]) const noexcept {
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
            // The ring is the larger of the row and column distances from the centre: element (1,
            // 3) is in ring 1, element (0, 3) in ring 2. That makes 1 centre, 8 inner and 16 outer
            // weights.
            const int ring = std::max(std::abs(r - 2), std::abs(c - 2));
            weights[r * 5 + c] = ring == 0 ? centre_ : ring == 1 ? inner_ : outer_;
        }
    }
}

void CONVOLUTION_5X5::setKernels() {
    ENGINE_ROUTINE;
    float weights[25];
    viewKernel(weights);
    setFloatKernel(weights, 25);
    // The float kernel is set at every call, the integer one only when there is none yet.
    if (statusFailed() || viewIntegerKernel()) return;
    setIntegerKernel(5, 5, weights);
}

void CONVOLUTION_5X5::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    setNeighborhood(HOTSPOT_5X5, 5, 5);
    setKernels();
    if (statusFailed()) return;
    CONVOLUTION::initEffect(store, type);
}

Boolean CONVOLUTION_5X5::convolveTile(std::uint8_t* window, std::uint8_t* output, const BBOX& output_box) {
    const std::int32_t bpp = viewBytesPerPixel();
    const std::ptrdiff_t ws = viewWindowStride(), ts = viewTileStride();
    // Byte offset from a window's top-left byte to the source pixel under the hotspot, two rows
    // down and two pixels right.
    const std::ptrdiff_t hotspot = 2 * ws + 2 * bpp;
    if (exact_rings_) {
        // Every byte from the ring sums, then each pixel's alpha put back
        // and its colours held to it.
        const std::int32_t columns = output_box.viewWidth();
        const std::size_t n = static_cast<std::size_t>(columns) * static_cast<std::size_t>(bpp);
        for (std::int32_t r = 0; r < output_box.viewHeight(); ++r) {
            const std::uint8_t* w = window + r * ws;
            std::uint8_t* p = output + r * ts;
            ringRow(w, p, n, bpp, ws, ring_weights_);
            // A one-byte pixel has no alpha. Its channel 0 is the grey itself, so the filtered
            // value must stand and not be overwritten by the source.
            if (bpp == 1) continue;
            const std::uint8_t* a = w + hotspot;
            for (std::int32_t c = 0; c < columns; ++c, p += bpp, a += bpp) {
                // The filtered alpha is replaced before the colours are limited, because the limit
                // is the source alpha: with alpha 128 a filtered colour of 200 becomes 128.
                p[0] = a[0];
                for (std::int32_t k = 1; k < bpp; ++k) p[k] = std::min(p[k], p[0]);
            }
        }
        return TRUE;
    }
    for (std::int32_t r = 0; r < output_box.viewHeight(); ++r) {
        for (std::int32_t c = 0; c < output_box.viewWidth(); ++c) {
            const std::uint8_t* w = window + r * ws + c * bpp;
            std::uint8_t* p = output + r * ts + c * bpp;
            if (bpp == 1) {
                // Grey without alpha: the grey is the colour.
                const float* kernel = viewFloatKernel();
                // The kernel does not change within the loop, so a missing or short one is found
                // at the first pixel, before any output is written.
                if (!kernel || viewFloatKernelCount() < 25) return FALSE;
                long double sum = 0.0L;
                for (int kr = 0; kr < 5; ++kr)
                    for (int kc = 0; kc < 5; ++kc) sum += static_cast<long double>(w[kr * ws + kc]) * kernel[kr * 5 + kc];
                // The cast drops the fraction, 99.9 becoming 99, to agree with the truncated
                // integer sum of the ring rows.
                p[0] = sum < 0.0L ? 0 : sum > 255.0L ? 255 : static_cast<std::uint8_t>(sum);
                continue;
            }
            p[0] = w[hotspot];
            convolvePixel(w, p);
            for (std::int32_t k = 1; k < bpp; ++k) p[k] = std::min(p[k], p[0]);
        }
    }
    return TRUE;
}

bool ringWeightsOf(float centre, float inner, float outer, RING_WEIGHTS* weights) noexcept {
    // The last bit of the finest weight (24 significant bits) sets the
    // power of two, at least 2^16.
    int finest = 0;
    bool any = false;
    const float w[3] = {centre, inner, outer};
    for (const float v : w) {
        // frexp gives exponent 0 for zero, which would count as a real weight in the minimum
        // although zero is exact at any power.
        if (v == 0.0f) continue;
        int e = 0;
        (void)std::frexp(v, &e);
        // frexp puts the magnitude in 0.5 up to 1, so the last of a float's 24 significant bits is
        // worth 2^(e - 24). For 0.2f, e is -2 and that bit is 2^-26.
        finest = any ? std::min(finest, e - 24) : e - 24;
        any = true;
    }
    // The finest weight decides for all three. The blur's 0.025f has its last bit at 2^-29, so
    // power is 29. The floor of 16 keeps the shift below from going negative and also serves when
    // all weights are zero.
    const int power = std::max(any ? -finest : 16, 16);
    RING_WEIGHTS out;
    for (int k = 0; k < 3; ++k) {
        const double scaled = std::ldexp(static_cast<double>(w[k]), power);
        // Written as a negated comparison so that a NaN is refused together with values too large
        // for 32 bits.
        if (!(std::fabs(scaled) < 2147483648.0)) return false;
        const auto whole = static_cast<std::int32_t>(scaled);
        out.high[k] = whole >> 16;  // arithmetic: low stays 0 .. 65535
        // Rounding the high part down keeps high x 65536 + low exact for negative weights too:
        // -0.05f at power 28 is -13421773, which splits into -205 and 13107.
        out.low[k] = whole & 0xFFFF;
    }
    out.shift = power - 16;
    // Very fine weights would need a shift too wide for 32-bit integers. The caller's weights are
    // written only after this last test, so a refusal leaves them untouched.
    if (out.shift > 30) return false;
    *weights = out;
    return true;
}

// Centre, inner and outer weights over their 1, 8 and 16 elements: 0.2 + 0.4 + 0.4 = 1.
BLUR_5X5_EFFECT::BLUR_5X5_EFFECT(const ImplConstr& ic) : CONVOLUTION_5X5(ic, 0.2f, 0.05f, 0.025f) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void BLUR_5X5_EFFECT::duplicate(EFFECT** copy) { duplicateAs<BLUR_5X5_EFFECT>(this, copy, LOC_BLUR5_DUPLICATE); }

Boolean BLUR_5X5_EFFECT::isEquivalent(const EFFECT* other) {
    // The kernel is fixed by the class, so the same class id already means the same weights, and
    // the rest is the base's comparison.
    return other && other->viewClassId() == CLASS_ID ? CONVOLUTION::isEquivalent(other) : FALSE;
}

void BLUR_5X5_EFFECT::copyParametersTo(EFFECT* other) {
    if (other && other->viewClassId() == CLASS_ID) CONVOLUTION::copyParametersTo(other);
}

// 2.6 - 0.8 - 0.8 = 1, so flat areas keep their value while differences from the surroundings are
// amplified.
SHARP_5X5_EFFECT::SHARP_5X5_EFFECT(const ImplConstr& ic) : CONVOLUTION_5X5(ic, 2.6f, -0.1f, -0.05f) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setBorderFilter(FALSE);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void SHARP_5X5_EFFECT::duplicate(EFFECT** copy) { duplicateAs<SHARP_5X5_EFFECT>(this, copy, LOC_SHARP5_DUPLICATE); }

Boolean SHARP_5X5_EFFECT::isEquivalent(const EFFECT* other) {
    return other && other->viewClassId() == CLASS_ID ? CONVOLUTION::isEquivalent(other) : FALSE;
}

void SHARP_5X5_EFFECT::copyParametersTo(EFFECT* other) {
    if (other && other->viewClassId() == CLASS_ID) CONVOLUTION::copyParametersTo(other);
}

// CONVOLUTION_5X5 is not registered: it has no class id of its own and only carries the code the
// two 5 x 5 effects share.
void registerBlurSharpenClasses() {
    registerConvolutionClass();
    PERS_CLASS_FACTORY::registerLoadOf<BLUR_3X3_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<SHARP_3X3_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<BLUR_5X5_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<SHARP_5X5_EFFECT>();
}
