// Find Edges: the gradient effect, its operation and the edge convolution
// (the rules are in the header).
#include "engine/effects/area/find_edges.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/effects/area/despeckle.h"
#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"

namespace {

using u8 = std::uint8_t;

constexpr const char* LOC_GRADIENT_DUPLICATE = "GRADIENT_EFFECT::duplicate( EFFECT **effect_ptr_ptr )";
constexpr const char* LOC_OP_NEW = "EDGE_OP::EDGE_OP()";
constexpr const char* LOC_OP_EDGE_TYPE = "EDGE_OP::EDGE_OP( int edge_type )";
constexpr const char* LOC_OP_DUPLICATE = "EDGE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
constexpr const char* LOC_EDGE_DUPLICATE = "EDGE_EFFECT::duplicate( EFFECT **effect_ptr_ptr )";

// The hotspot counts from zero, so (1, 1) is the middle of the 3 x 3 matrix. The constructor of
// EDGE_EFFECT and its initEffect both set it.
const LONG_POINT HOTSPOT_3X3(1, 1);

// The output pixels of one row from the inverted gradient bytes: each
// pixel's alpha the middle row's, each colour held to it.
template <int N>
void gradientPixels(const u8* __restrict middle, const u8* __restrict values, u8* __restrict out,
                    std::int32_t columns) {
    // Row pointer middle starts one pixel to the left of the first output pixel, because the
    // window has a border pixel on each side; values and out start at the output pixel itself.
    // Hence the c + 1: with four bytes per pixel, output pixel 0 takes its alpha from middle[4].
    // Byte 0 of values is never used. An alpha of 128 turns a value of 255 into 128 and leaves a
    // value of 40 alone.
    for (std::int32_t c = 0; c < columns; ++c, out += N, values += N) {
        const u8 a = middle[(c + 1) * N];
        out[0] = a;
        for (int i = 1; i < N; ++i) out[i] = std::min(values[i], a);
    }
}

// The duplicate slot of the two edge effects, run within the caller's
// routine: a new T given the caller's settings by fill(made). A failure of
// the constructor or of fill deletes the new effect (its clean-up on a level
// of its own) and leaves *copy as it was; out of memory is reported at
// location.
template <class T, class FILL>
void duplicateFilled(EFFECT** copy, const char* location, FILL fill) {
    // The nothrow form gives null instead of throwing, and a constructor can tell of its failure
    // only through the status. So made is tested together with the status first, and a null
    // pointer falls through to the report below.
    auto* made = new (std::nothrow) T;
    if (made && statusFailed()) {
        openLevel();
        delete made;
        return;
    }
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    fill(made);
    if (statusFailed()) {
        ENGINE_ROUTINE;
        openLevel();
        delete made;
        return;
    }
    if (copy) *copy = made;
}

}  // namespace

// ---------------------------------------------------------------------------
// GRADIENT_EFFECT

GRADIENT_EFFECT::GRADIENT_EFFECT(const ImplConstr& ic) : NEIGHBOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // The size and the word live in the body, so without one there is nothing to set.
    if (statusFailed() || !viewBody()) return;
    setSize(FIXED_SIZE);
    setWord(FIXED_WORD);
    // The gradient code below accepts a 3 x 3 neighbourhood alone; a size that grew with the scale
    // would turn the effect into a plain copy of the source.
    setSizeFollowsScale(FALSE);
    setWholeTileMode(TRUE);
}

// The three scratch rows are dropped at the start of a pass and again in releaseBuffers. Nothing
// in them outlives a tile: _processTile asks for the length it needs with atLeast and fills them
// anew for each row.
void GRADIENT_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    NEIGHBOR_EFFECT::initEffect(store, type);
    sums_.reset();
    differences_.reset();
    values_.reset();
}

void GRADIENT_EFFECT::releaseBuffers() {
    sums_.reset();
    differences_.reset();
    values_.reset();
    NEIGHBOR_EFFECT::releaseBuffers();
}

// The new effect first has the constructor's size 3 and word 50. The parameter copy brings the
// size over but not the word, so copyWordAndSize must follow, or a word changed by setWord would
// be lost in the copy.
void GRADIENT_EFFECT::duplicate(EFFECT** copy) {
    ENGINE_ROUTINE;
    duplicateFilled<GRADIENT_EFFECT>(copy, LOC_GRADIENT_DUPLICATE, [this](GRADIENT_EFFECT* made) {
        copyParametersTo(made);
        if (!statusFailed()) DESPECKLE_EFFECT::copyWordAndSize(this, made);
    });
}

// The cast gives null for a null argument as well as for an effect of another class, and both
// answer FALSE. The class id is compared too, so that a derived class with an id of its own does
// not count as equal.
Boolean GRADIENT_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const GRADIENT_EFFECT*>(other);
    return o && o->viewClassId() == CLASS_ID && o->viewSize() == viewSize() && o->viewWord() == viewWord() ? TRUE
                                                                                                            : FALSE;
}

// The window reaches one pixel beyond the output box on each side, so output row r reads window
// rows r, r + 1 and r + 2. The output rows are packed, columns * n bytes apart, while the window
// keeps its own stride.
void GRADIENT_EFFECT::_processTile(const std::uint8_t* window, std::uint8_t* out, const BBOX& out_box) {
    const std::int32_t n = viewBytesPerPixel();
    if (out_box.isEmpty() || n < 1) return;
    const std::int32_t rows = out_box.viewHeight(), columns = out_box.viewWidth();
    const std::ptrdiff_t stride = viewWindowStride();
    const std::ptrdiff_t out_stride = static_cast<std::ptrdiff_t>(columns) * n;
    // Two more pixels than the output, for the left neighbour of the first pixel and the right
    // neighbour of the last: 100 columns of 4 bytes need 408 entries here and 400 in values.
    const std::int32_t span = (columns + 2) * n;
    // The limit of five bytes matches the largest gradientPixels instance below, and the width
    // test keeps the row loops inside the window. When a condition fails no scratch is asked for,
    // and the null pointers lead to the copying branch, as a null from atLeast does.
    const bool fits = viewMatrixWidth() == 3 && viewMatrixHeight() == 3 && n <= 5 &&
                      !viewWindowBox().isEmpty() && columns + 2 <= viewWindowBox().viewWidth();
    std::int16_t* sums = fits ? sums_.atLeast(static_cast<std::size_t>(span)) : nullptr;
    std::int16_t* differences = fits ? differences_.atLeast(static_cast<std::size_t>(span)) : nullptr;
    u8* values = fits ? values_.atLeast(static_cast<std::size_t>(columns) * n) : nullptr;
    if (!sums || !differences || !values || n == 1) {
        // No colour byte, or not the 3 x 3 neighbourhood: the middle pixels.
        const std::ptrdiff_t centre = viewCentreOffset();
        for (std::int32_t r = 0; r < rows; ++r)
            std::memcpy(out + r * out_stride, window + centre + r * stride, static_cast<std::size_t>(out_stride));
        return;
    }
    const bool inks = viewSourceType() == CMYKA8;
    const std::int32_t top_value = viewMaxValue();
    const std::int32_t bytes = columns * n;
    for (std::int32_t r = 0; r < rows; ++r) {
        const u8* __restrict w0 = window + r * stride;
        const u8* __restrict w1 = w0 + stride;
        const u8* __restrict w2 = w1 + stride;
        // Adding up each column of three once lets it serve as the left column of one pixel and
        // the right column of another. A sum is at most 3 * 255 = 765 and a difference lies within
        // -255 .. 255, so both fit 16 bits.
        for (std::int32_t j = 0; j < span; ++j) {
            sums[j] = static_cast<std::int16_t>(w0[j] + w1[j] + w2[j]);
            differences[j] = static_cast<std::int16_t>(w2[j] - w0[j]);
        }
        // Every byte of the row, the alpha bytes too (overwritten below).
        if (inks) {
            // In CMYK no ink is white, so the strength itself already leaves flat areas white and
            // needs no inversion. It can reach 1530 and is therefore held to 255 before it is
            // narrowed to a byte.
            for (std::int32_t q = 0; q < bytes; ++q) {
                const std::int32_t gx = sums[q + 2 * n] - sums[q];
                const std::int32_t gy = differences[q] + differences[q + n] + differences[q + 2 * n];
                values[q] = static_cast<u8>(std::min(std::abs(gx) + std::abs(gy), 255));
            }
        } else {
            // Index q is the same colour byte in the left column, q + n in the middle one and q +
            // 2 * n in the right one. With a left column of three 10s, a right column of three 20s
            // and no vertical change, gx is 30 and gy 0, giving 225 for a top value of 255.
            for (std::int32_t q = 0; q < bytes; ++q) {
                const std::int32_t gx = sums[q + 2 * n] - sums[q];
                const std::int32_t gy = differences[q] + differences[q + n] + differences[q + 2 * n];
                values[q] = static_cast<u8>(std::max(top_value - std::abs(gx) - std::abs(gy), 0));
            }
        }
        u8* o = out + r * out_stride;
        // The pixel size becomes a template constant so that the inner loop has a fixed length. A
        // size of 1 has left above and fits allows no more than 5, so the default case is exactly
        // 5.
        switch (n) {
            case 2: gradientPixels<2>(w1, values, o, columns); break;
            case 3: gradientPixels<3>(w1, values, o, columns); break;
            case 4: gradientPixels<4>(w1, values, o, columns); break;
            default: gradientPixels<5>(w1, values, o, columns); break;
        }
    }
}

// Does for one pixel what _processTile does for a tile. It writes the channels from 1 on; channel
// 0 stays as startAlphaKeptResult left it, and when that returns false nothing more is written.
void GRADIENT_EFFECT::_windowResult() {
    VECTOR_VIEW view;
    if (!startAlphaKeptResult(&view)) return;
    const auto& [channels, acc, hot, window] = view;
    const long a = hot[0];
    if (viewMatrixWidth() != 3 || viewMatrixHeight() != 3) {
        for (std::int32_t c = 1; c < channels; ++c) acc[c] = hot[c];
        return;
    }
    // The vector window holds three lines of three pixels, kept as a ring:
    // the line of the hotspot is the middle one, the line before it (round
    // the ring) the first. Along a row the lines are the columns and along
    // a column (or for a single pixel) the rows; the gradient's two axes
    // change places between the two, and |Gx| + |Gy| does not.
    const std::ptrdiff_t line = 3 * static_cast<std::ptrdiff_t>(channels);
    const std::ptrdiff_t middle = (hot - window) / line;
    const std::int32_t* lines[3];
    for (std::ptrdiff_t k = 0; k < 3; ++k) lines[k] = window + ((middle + 2 + k) % 3) * line;
    for (std::int32_t i = 1; i < channels; ++i) {
        // The first sum is last line minus first line, the second is last pixel minus first pixel
        // within the lines.
        long across = 0, along = 0;
        for (std::int32_t j = 0; j < 3; ++j) {
            across += lines[2][j * channels + i] - lines[0][j * channels + i];
            along += lines[j][2 * channels + i] - lines[j][i];
        }
        // The result can fall to -1275, so it is computed as a long and then held. Sums of 30 and
        // -20 give 205, which an alpha of 128 cuts to 128.
        const long v = 255 - std::labs(across) - std::labs(along);
        acc[i] = std::clamp(v, 0L, a);
    }
}

// ---------------------------------------------------------------------------
// EDGE_OP

EDGE_OP::EDGE_OP(const ImplConstr& ic) : EFFECT_OP(TRUE, ic) { makeOwnEffect(1, LOC_OP_NEW); }

EDGE_OP::EDGE_OP(long edge_type, const ImplConstr& ic) : EFFECT_OP(TRUE, ic) {
    makeOwnEffect(edge_type, LOC_OP_EDGE_TYPE);
}

// The operation owns the effect that makeOwnEffect made, so it goes with it.
EDGE_OP::~EDGE_OP() { deleteEffect(); }

// Shared by both constructors. The class layout is registered before the edge type is looked at,
// so an operation of another type has it too, though it gets no effect. An attached operation is
// left as it is.
void EDGE_OP::makeOwnEffect(long edge_type, const char* location) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || isAttached() || !viewBody() || edge_type != 1) return;
    makeEffect<GRADIENT_EFFECT>(location);
    if (statusFailed()) return;
    // Written after the effect exists, so a failure in makeEffect leaves the type unset.
    setBodyInt32(EDGE_TYPE_OFFSET, 1);
}

// Null when there is no effect and also when the effect is of another class, so callers must test
// the result.
GRADIENT_EFFECT* EDGE_OP::viewGradientEffect() const noexcept {
    return dynamic_cast<GRADIENT_EFFECT*>(viewEffect());
}

void EDGE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    ENGINE_ROUTINE;
    const long edge_type = viewEdgeType();
    // A local flag, because is_new may be null and the answer is needed below in either case.
    Boolean made = FALSE;
    duplicateEffectOp<EDGE_OP>(mgr, out, &made, LOC_OP_DUPLICATE, [edge_type] {
        return new (std::nothrow) EDGE_OP(edge_type, ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
    if (is_new) *is_new = made;
    // Settings are copied into a newly made operation only; one that was handed back without being
    // made is not touched.
    if (statusFailed() || !made || !out || !*out) return;
    // The despeckle operation's copy of the effect: the word besides the
    // size.
    auto* copy = dynamic_cast<EDGE_OP*>(*out);
    const auto* mine = viewGradientEffect();
    // An edge type other than 1 gives a copy without an effect, so either side may be missing.
    if (copy && mine) {
        if (GRADIENT_EFFECT* theirs = copy->viewGradientEffect()) DESPECKLE_EFFECT::copyWordAndSize(mine, theirs);
    }
}

// The target is accepted by its kind, not by a cast to EDGE_OP. A null target, another kind or the
// operation itself is passed over without a report.
void EDGE_OP::copyTo(BRED_OP* other) {
    auto* op = dynamic_cast<EFFECT_OP*>(other);
    if (!op || op == this || op->viewKind() != KIND) return;
    DESPECKLE_OP::copyOpTo(this, op);
}

Boolean EDGE_OP::isEquivalent(const BRED_OP* other) {
    return other && other->viewClassId() == CLASS_ID ? EFFECT_OP::isEquivalent(other) : FALSE;
}

void EDGE_OP::_perform() {
    if (!viewEffect()) return;
    _performForm(EFFECT_PERFORM_FORM::STANDARD);
}

// ---------------------------------------------------------------------------
// EDGE_EFFECT

EDGE_EFFECT::EDGE_EFFECT(const ImplConstr& ic) : CONVOLUTION(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setNeighborhood(HOTSPOT_3X3, 3, 3);
    // Asked for before setKernels makes the integer weights.
    keepIntegerKernel(true);
    setKernels();
    if (statusFailed()) return;
    // The weights sum to 0, so a filtered alpha would come out as 0 wherever the alpha is even,
    // and opaque areas would vanish.
    setAlphaFilter(FALSE);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Called by the constructor and again by each initEffect. The float weights are set every time,
// the integer ones only while there are none.
void EDGE_EFFECT::setKernels() {
    ENGINE_ROUTINE;
    setFloatKernel(WEIGHTS, 9);
    if (statusFailed() || viewIntegerKernel()) return;
    prepareIntegerKernel();
}

void EDGE_EFFECT::prepareIntegerKernel() {
    float weights[9];
    // A local copy, so that setIntegerKernel never gets hold of the shared constant.
    std::copy(WEIGHTS, WEIGHTS + 9, weights);
    setIntegerKernel(3, 3, weights);
}

// The neighbourhood and the kernels go in before the base prepares the pass, so that it finds the
// 3 x 3 matrix in place.
void EDGE_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    setNeighborhood(HOTSPOT_3X3, 3, 3);
    setKernels();
    if (statusFailed()) return;
    CONVOLUTION::initEffect(store, type);
}

void EDGE_EFFECT::duplicate(EFFECT** copy) {
    ENGINE_ROUTINE;
    duplicateFilled<EDGE_EFFECT>(copy, LOC_EDGE_DUPLICATE, [this](EDGE_EFFECT* made) { _copyTo(made); });
}

Boolean EDGE_EFFECT::isEquivalent(const EFFECT* other) {
    return other && other->viewClassId() == CLASS_ID ? CONVOLUTION::isEquivalent(other) : FALSE;
}

void EDGE_EFFECT::copyParametersTo(EFFECT* other) {
    if (other && other->viewClassId() == CLASS_ID) CONVOLUTION::copyParametersTo(other);
}

// Returns FALSE with nothing written when the matrix is not 3 x 3 or a pixel has no bytes. Pointer
// w is the top left pixel of the neighbourhood, so the middle pixel is at w[ws + n].
Boolean EDGE_EFFECT::convolveTile(std::uint8_t* window, std::uint8_t* output, const BBOX& output_box) {
    const std::int32_t n = viewBytesPerPixel();
    const std::ptrdiff_t ws = viewWindowStride(), ts = viewTileStride();
    if (viewMatrixWidth() != 3 || viewMatrixHeight() != 3 || n < 1) return FALSE;
    const std::int32_t first = n == 1 ? 0 : 1;
    for (std::int32_t r = 0; r < output_box.viewHeight(); ++r) {
        for (std::int32_t c = 0; c < output_box.viewWidth(); ++c) {
            const u8* w = window + r * ws + static_cast<std::ptrdiff_t>(c) * n;
            u8* p = output + r * ts + static_cast<std::ptrdiff_t>(c) * n;
            // The alpha must be stored before the colours, because the loop below reads p[0] as
            // their upper limit.
            if (n > 1) p[0] = w[ws + n];
            for (std::int32_t i = first; i < n; ++i) {
                const u8* t = w + i;
                const u8* m = t + ws;
                const u8* b = m + ws;
                // An even area gives 0, since the weights cancel. A middle of 100 among eight 90s
                // gives -720 + 360 + 400 = 40. The sum can run from -2040 to 2040, so it is held
                // before it becomes a byte.
                const std::int32_t sum = -2 * (t[0] + t[2 * n] + b[0] + b[2 * n]) + t[n] + m[0] + m[2 * n] + b[n] +
                                         4 * m[n];
                const std::int32_t v = std::clamp(sum, 0, 255);
                p[i] = static_cast<u8>(n > 1 ? std::min(v, static_cast<std::int32_t>(p[0])) : v);
            }
        }
    }
    return TRUE;
}

// ---------------------------------------------------------------------------

void registerFindEdgesClasses() {
    // Loading is registered for all three classes, but the catalogue pair and the cached object
    // concern the operation and its gradient alone.
    PERS_CLASS_FACTORY::registerLoadOf<GRADIENT_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<EDGE_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<EDGE_EFFECT>();
    registerEffectPairOf<EDGE_OP, GRADIENT_EFFECT>();
    registerCachedObject("EdgeOp", makeCachedObject<EDGE_OP>);
}
