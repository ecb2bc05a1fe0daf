// Trace Contours (the rules are in the header).
#include "engine/effects/area/trace_contours.h"

#include <algorithm>
#include <cstring>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"

namespace {

// Reduces a picture to outlines, one colour channel at a time: a channel value on the traced side
// of a level, with one of its eight neighbours on the other side, becomes the contour value, and
// the others become the background value. Alpha is kept. The same test exists for a whole tile
// (_filterTile), for one pixel of bytes (_addRow) and for one window of integer vectors
// (_windowResult). initEffect has to run before the first two, because they read the two output
// values it stores; _windowResult works them out itself. The operation class at the end hands its
// parameters on to the effect.
constexpr const char* LOC_DUPLICATE = "TRACE_CONTOURS_EFFECT::duplicate( EFFECT **effect_ptr_ptr )";

using u8 = std::uint8_t;

// The whole-tile walk over a tile of N-byte pixels: the side masks of every
// window byte (0xFF: a colour byte of a non-clear pixel lying on the other
// side of the level), then for each output row their union over three rows
// and three pixels; a centre on its side with a neighbour on the other is
// contour. The centre's own mask is part of the union: it never holds
// where the centre lies on its side, so the union over nine is the union
// over the eight neighbours.
template <int N, bool ABOVE>
void traceTile(const u8* window, std::ptrdiff_t stride, u8* out, std::int32_t rows, std::int32_t columns, u8 level,
               u8 background, u8 contour, u8* __restrict sides, u8* __restrict column) noexcept {
    // The window holds one border pixel on each side of the tile, so a tile of 64 columns reads 66
    // pixels in each of rows + 2 lines.
    const std::int32_t span = columns + 2;
    const std::size_t span_bytes = static_cast<std::size_t>(span) * N;
    for (std::int32_t y = 0; y < rows + 2; ++y) {
        const u8* __restrict line = window + y * stride;
        u8* __restrict s = sides + static_cast<std::size_t>(y) * span_bytes;
        for (std::int32_t x = 0; x < span; ++x) {
            const u8* p = line + x * N;
            // Byte 0 is the alpha. A clear pixel counts for neither side, so the rim of a
            // transparent area draws no contour by itself.
            const u8 counted = static_cast<u8>(p[0] != 0 ? 0xFF : 0);
            s[x * N] = 0;
            for (int c = 1; c < N; ++c) {
                // Both comparisons are strict: a value equal to the level lies on neither side.
                // With level 128 traced above, a centre of 200 beside 100 is contour, but beside
                // 128 it is background.
                const bool other = ABOVE ? p[c] < level : p[c] > level;
                s[x * N + c] = static_cast<u8>((other ? 0xFF : 0) & counted);
            }
        }
    }
    const std::size_t bytes = static_cast<std::size_t>(columns) * N;
    for (std::int32_t r = 0; r < rows; ++r) {
        const u8* __restrict s0 = sides + static_cast<std::size_t>(r) * span_bytes;
        const u8* __restrict s1 = s0 + span_bytes;
        const u8* __restrict s2 = s1 + span_bytes;
        // The union down three rows is formed once per output row, so each output byte below
        // combines three values instead of nine.
        for (std::size_t j = 0; j < span_bytes; ++j) column[j] = static_cast<u8>(s0[j] | s1[j] | s2[j]);
        const u8* __restrict centre = window + (r + 1) * stride + N;
        u8* __restrict o = out + static_cast<std::size_t>(r) * bytes;
        for (std::size_t j = 0; j < bytes; ++j) {
            // Offsets 0, N and 2N are the same channel of the left, middle and right pixel. The
            // last read is at bytes - 1 + 2N, which is exactly the last byte of the column buffer.
            const u8 any = static_cast<u8>(column[j] | column[j + N] | column[j + 2 * N]);
            const u8 v = centre[j];
            const bool side = ABOVE ? v > level : v < level;
            // The alpha bytes pass through this loop too and receive the background value; the
            // pass below has to follow it to put them back.
            o[j] = side && any ? contour : background;
        }
        // The alpha stays; a clear pixel keeps its source.
        for (std::int32_t x = 0; x < columns; ++x) {
            const u8* c = centre + x * N;
            u8* p = o + x * N;
            p[0] = c[0];
            if (c[0] == 0) std::memcpy(p, c, N);
        }
    }
}

template <int N>
void traceTileOf(bool above, const u8* window, std::ptrdiff_t stride, u8* out, std::int32_t rows,
                 std::int32_t columns, u8 level, u8 background, u8 contour, u8* sides, u8* column) noexcept {
    // The direction is settled here once per tile and becomes a template argument, so the pixel
    // loops carry no test for it.
    if (above) {
        traceTile<N, true>(window, stride, out, rows, columns, level, background, contour, sides, column);
    } else {
        traceTile<N, false>(window, stride, out, rows, columns, level, background, contour, sides, column);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// TRACE_CONTOURS_EFFECT

TRACE_CONTOURS_EFFECT::TRACE_CONTOURS_EFFECT(const ImplConstr& ic) : NEIGHBOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed() || !viewBody()) return;
    // Only an unattached object takes the default level and direction; an attached one keeps what
    // its body already holds. The size of 3 is set for both, and _filterTile declines any other
    // matrix.
    if (!isAttached()) {
        setBodyInt32(LEVEL_OFFSET, static_cast<std::int32_t>(NEW_LEVEL));
        viewBody()[TRACE_ABOVE_OFFSET] = 1;
    }
    setSize(3);
    setSizeFollowsScale(FALSE);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

TRACE_CONTOURS_EFFECT::~TRACE_CONTOURS_EFFECT() = default;

// Stores the values without a range test. The filters compare the stored flag with 1, so any other
// value traces the side below the level.
void TRACE_CONTOURS_EFFECT::setParams(long level, Boolean trace_above) noexcept {
    setBodyInt32(LEVEL_OFFSET, static_cast<std::int32_t>(level));
    viewBody()[TRACE_ABOVE_OFFSET] = static_cast<std::uint8_t>(trace_above & 0xFF);
}

void TRACE_CONTOURS_EFFECT::viewParams(long* level, Boolean* trace_above) const noexcept {
    if (level) *level = viewLevel();
    if (trace_above) *trace_above = viewTraceAbove();
}

void TRACE_CONTOURS_EFFECT::duplicate(EFFECT** copy) {
    duplicateEffectAs<TRACE_CONTOURS_EFFECT>(this, copy, LOC_DUPLICATE);
}

Boolean TRACE_CONTOURS_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const TRACE_CONTOURS_EFFECT*>(other);
    // The class id is compared as well as the cast, so an object of a derived class with its own
    // id is not equal.
    if (!o || o->viewClassId() != CLASS_ID) return FALSE;
    return o->viewLevel() == viewLevel() && o->viewTraceAbove() == viewTraceAbove() && o->viewSize() == viewSize()
               ? TRUE
               : FALSE;
}

void TRACE_CONTOURS_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = dynamic_cast<TRACE_CONTOURS_EFFECT*>(other);
    // Copying onto itself or onto another class does nothing, and then the base's parameters are
    // not copied either.
    if (!o || o == this || o->viewClassId() != CLASS_ID) return;
    o->setBodyInt32(LEVEL_OFFSET, viewLevel());
    o->viewBody()[TRACE_ABOVE_OFFSET] = viewTraceAbove();
    NEIGHBOR_EFFECT::copyParametersTo(other);
}

Boolean TRACE_CONTOURS_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const TRACE_CONTOURS_EFFECT* a = nullptr;
    const TRACE_CONTOURS_EFFECT* b = nullptr;
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    const long double l1 = a->viewLevel(), l2 = b->viewLevel();
    // The cast cuts towards zero: levels 100 and 201 at t 0.5 give 150.5, stored as 150. The
    // direction can't be blended and comes from the first key frame.
    setBodyInt32(LEVEL_OFFSET, static_cast<std::int32_t>((l2 - l1) * static_cast<long double>(t) + l1));
    viewBody()[TRACE_ABOVE_OFFSET] = a->viewTraceAbove();
    return TRUE;
}

void TRACE_CONTOURS_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    NEIGHBOR_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    const auto maximum = static_cast<std::uint8_t>(std::clamp(viewMaxValue(), 0, 255));
    // In CMYK a zero means no ink, so the two values swap: the background stays light and the
    // contour dark in either colour model.
    const bool cmyk = viewSourceType() == CMYKA8;
    background_ = cmyk ? 0 : maximum;
    contour_ = cmyk ? maximum : 0;
}

void TRACE_CONTOURS_EFFECT::releaseBuffers() {
    sides_.reset();
    columns_.reset();
    NEIGHBOR_EFFECT::releaseBuffers();
}

void TRACE_CONTOURS_EFFECT::_addRow(const std::uint8_t* row, std::uint8_t* out) {
    const std::int32_t n = viewBytesPerPixel();
    // The alpha must already be in out[0] on entry. With a clear pixel, or one without colour
    // bytes, out is left as it stands.
    if (n <= 1 || out[0] == 0) return;
    const std::ptrdiff_t stride = viewWindowStride();
    // row points at the last of the three window rows, so the window starts two strides earlier
    // and its centre lies one row and one pixel further on.
    const std::uint8_t* top = row - 2 * stride;
    const std::uint8_t* centre = top + stride + n;
    const auto level = static_cast<std::uint8_t>(viewLevel() & 0xFF);
    const bool above = viewTraceAbove() == 1;
    for (std::int32_t c = 1; c < n; ++c) {
        const std::uint8_t v = centre[c];
        bool contour = false;
        if (above ? v > level : v < level) {
            for (std::int32_t y = 0; y < 3 && !contour; ++y) {
                for (std::int32_t x = 0; x < 3; ++x) {
                    if (y == 1 && x == 1) continue;
                    const std::uint8_t* p = top + y * stride + x * n;
                    if (p[0] != 0 && (above ? p[c] < level : p[c] > level)) {
                        contour = true;
                        break;
                    }
                }
            }
        }
        out[c] = contour ? contour_ : background_;
    }
}

bool TRACE_CONTOURS_EFFECT::_filterTile(const std::uint8_t* window, std::uint8_t* out, std::int32_t rows,
                                        std::int32_t columns) {
    const std::int32_t n = viewBytesPerPixel();
    const std::int32_t span = viewWindowBox().isEmpty() ? 0 : viewWindowBox().viewWidth();
    // False means nothing was written to out. The window must be at least two pixels wider than
    // the tile, and a pixel has an alpha and at most four colour bytes.
    if (n < 1 || n > 5 || rows <= 0 || columns <= 0 || columns + 2 > span || viewMatrixWidth() != 3 ||
        viewMatrixHeight() != 3)
        return false;
    const std::size_t span_bytes = static_cast<std::size_t>(columns + 2) * n;
    // Needs no clearing: traceTile writes every byte of both buffers before reading it. A tile of
    // 64 by 64 with 4-byte pixels takes 264 x 66 = 17424 bytes here.
    u8* sides = sides_.atLeast(span_bytes * static_cast<std::size_t>(rows + 2));
    u8* column = columns_.atLeast(span_bytes);
    if (!sides || !column) return false;
    const std::ptrdiff_t stride = viewWindowStride();
    const auto level = static_cast<u8>(viewLevel() & 0xFF);
    const bool above = viewTraceAbove() == 1;
    switch (n) {
    case 1:
        // No colour byte: every pixel keeps its source.
        for (std::int32_t r = 0; r < rows; ++r)
            std::memcpy(out + static_cast<std::size_t>(r) * columns, window + (r + 1) * stride + 1,
                        static_cast<std::size_t>(columns));
        break;
    case 2: traceTileOf<2>(above, window, stride, out, rows, columns, level, background_, contour_, sides, column); break;
    case 3: traceTileOf<3>(above, window, stride, out, rows, columns, level, background_, contour_, sides, column); break;
    case 4: traceTileOf<4>(above, window, stride, out, rows, columns, level, background_, contour_, sides, column); break;
    default: traceTileOf<5>(above, window, stride, out, rows, columns, level, background_, contour_, sides, column); break;
    }
    return true;
}

void TRACE_CONTOURS_EFFECT::_windowResult() {
    const std::int32_t channels = viewVectorChannels();
    long* acc = viewAccumulator();
    const std::int32_t* hot = viewVectorHotspot();
    const std::int32_t* window = viewVectorWindow();
    if (!acc || !hot || !window || channels <= 0) return;
    acc[0] = hot[0];
    const std::int32_t level = viewLevel();
    const bool above = viewTraceAbove() == 1;
    const long maximum = viewMaxValue();
    const long background = viewSourceType() == CMYKA8 ? 0 : maximum;
    const long contour = viewSourceType() == CMYKA8 ? maximum : 0;
    const std::int32_t pixels = viewMatrixCount();
    for (std::int32_t c = 1; c < channels; ++c) {
        const std::int32_t v = hot[c];
        bool traced = false;
        if (above ? v > level : v < level) {
            // The centre itself never lies on the other side here: the
            // whole window stands for the eight neighbours.
            for (std::int32_t p = 0; p < pixels && !traced; ++p) {
                const std::int32_t w = window[static_cast<std::ptrdiff_t>(p) * channels + c];
                traced = above ? w < level : w > level;
            }
        }
        // The result is weighted by the alpha: a value of 255 at alpha 128 gives 128, and at alpha
        // 0 gives 0.
        acc[c] = (traced ? contour : background) * acc[0] / 255;
    }
}

// ---------------------------------------------------------------------------
// TRACE_CONTOURS_OP

void TRACE_CONTOURS_OP::setParams(long level, Boolean trace_above) {
    if (TRACE_CONTOURS_EFFECT* effect = viewTraceContoursEffect()) effect->setParams(level, trace_above);
}

void TRACE_CONTOURS_OP::viewParams(GEOM_INTERP** interp, long* level, Boolean* trace_above) const {
    if (interp) *interp = viewBrush();
    // The defaults go in first, so an operation without an effect still answers 0 and FALSE. Any
    // of the pointers may be null.
    if (level) *level = 0;
    if (trace_above) *trace_above = FALSE;
    if (const TRACE_CONTOURS_EFFECT* effect = viewTraceContoursEffect()) effect->viewParams(level, trace_above);
}

void TRACE_CONTOURS_OP::viewMargin(std::int16_t* margin) const {
    *margin = 0;
    // Without an effect the margin stays 0. Unlike the pointers of viewParams, margin must not be
    // null.
    if (TRACE_CONTOURS_EFFECT* effect = viewTraceContoursEffect()) effect->viewMargin(margin);
}

void registerTraceContoursClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<TRACE_CONTOURS_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<TRACE_CONTOURS_OP>();
    registerEffectPairOf<TRACE_CONTOURS_OP, TRACE_CONTOURS_EFFECT>();
    registerCachedObject("TraceContoursOp", makeCachedObject<TRACE_CONTOURS_OP>);
}
