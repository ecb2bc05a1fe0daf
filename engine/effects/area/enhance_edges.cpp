// The effects of Enhance Edges and its operation (the rules are in the
// header).
#include "engine/effects/area/enhance_edges.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"

namespace {

// Sharpens edges over 3 x 3 neighbourhoods in two separate ways, each with a whole-tile road and a
// per-pixel one. In QD_EDGE_EFFECT, initEffect snapshots the stored parameters into pass_ and
// builds the weight tables. The tile road (_filterTile, _addRow) then uses only the tables, while
// the vector road (_windowResult) uses only pass_, so the seven parameters have no influence on
// the tile road. ENHANCE_EDGE_EFFECT instead relies on a fixed convolution kernel, which
// convolveTile spells out by hand. The operation's duplicate makes sure that a copy runs the same
// class of effect as its original.
constexpr const char* LOC_QD_DUPLICATE = "QD_EDGE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";
constexpr const char* LOC_ENHANCE_DUPLICATE = "ENHANCE_EDGE_EFFECT::duplicate( EFFECT **effect_ptr_ptr )";

using u8 = std::uint8_t;

// The weighted Laplacian of one pixel of the whole-area road: nw the
// neighbourhood's top-left pixel in the window (stride bytes a row, n bytes
// a pixel), out the output pixel holding a copy of the centre. The sums are
// exact in double precision (every term a float or a small integer), so
// they are the extended-precision sums; so are the product and the
// quotient's truncation (the quotient of a float by a 33-bit product lies
// further from a whole number than double precision's rounding).
inline void laplacePixel(const u8* nw, std::ptrdiff_t stride, std::int32_t n, const float* diagonal,
                         const float* centre, u8* out) noexcept {
    // From here w and sw are the left pixels of the middle and bottom rows, so the centre pixel
    // starts at w + n and its alpha is w[n].
    const u8* w = nw + stride;
    const u8* sw = w + stride;
    const std::int32_t a = w[n];
    // Leaving early is a valid result only because out already holds the centre pixel; the same
    // goes for the exit at the 500 limit below.
    if (a == 0 || n < 2) return;
    // Indexed by byte position within the pixel, so it has room for pixels of up to 8 bytes; slot
    // 0, the alpha, stays unused.
    float d[8];
    double sigma = 0.0;
    for (std::int32_t k = 1; k < n; ++k) {
        const std::int32_t cross = nw[n + k] + w[k] + w[2 * n + k] + sw[n + k];
        const double corners = (static_cast<double>(diagonal[nw[k]]) + diagonal[nw[2 * n + k]]) +
                               static_cast<double>(diagonal[sw[k]]) + diagonal[sw[2 * n + k]];
        // The weights add up to zero, so a flat neighbourhood gives a difference of about 0 and
        // only local contrast counts.
        d[k] = static_cast<float>(static_cast<double>(centre[w[n + k]]) - cross - corners);
        sigma += std::fabs(static_cast<double>(d[k]));
    }
    // One decision for the whole pixel, taken on the sum over its colours: three differences of
    // 200 (600) sharpen all three, three of 160 (480) change none.
    if (!(sigma > 500.0)) return;
    for (std::int32_t k = 1; k < n; ++k) {
        const std::int32_t c = w[n + k];
        // The divisor shrinks as the colour gets brighter, so the same difference moves a bright
        // value further. For c = 100 and a difference of 320 it is about 15.6, and 320 / 15.6
        // truncates to 20, giving 120. As c is at most 255, the factor 256 - c is at least 1 and
        // the divisor cannot be 0.
        const double divisor = static_cast<double>(256 - c) * static_cast<double>(0.1f);
        const std::int32_t v = c + static_cast<std::int32_t>(static_cast<double>(d[k]) / divisor);
        // Holding the colour to the alpha a keeps the pixel valid as premultiplied data; the alpha
        // byte itself is never written here.
        out[k] = static_cast<u8>(v < 0 ? 0 : v > a ? a : v);
    }
}

// Different signs: exactly one of the two below 0.
inline bool signsDiffer(long x, long y) noexcept { return (x < 0) != (y < 0); }

}  // namespace

// ---------------------------------------------------------------------------
// QD_EDGE_EFFECT

QD_EDGE_EFFECT::QD_EDGE_EFFECT(const ImplConstr& ic) : NEIGHBOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    // Defaults go only into a detached object; an attached one keeps the values its body already
    // holds.
    if (!isAttached()) {
        setParams(PARAMS{});
        setSize(3);
    }
    // Both settings apply to attached objects too. The size has to stay 3 because laplacePixel
    // addresses exactly three rows and _windowResult refuses any matrix that is not 3 x 3.
    setSizeFollowsScale(FALSE);
    setBorderFilter(FALSE);
}

// Without a body every field comes back 0, not the PARAMS defaults; method 0 then makes
// _windowResult decline the pixel.
QD_EDGE_EFFECT::PARAMS QD_EDGE_EFFECT::viewParams() const noexcept {
    PARAMS p;
    p.edge_fill = word(EDGE_FILL_OFFSET);
    p.base_fill = word(BASE_FILL_OFFSET);
    p.method = word(METHOD_OFFSET);
    p.threshold = word(THRESHOLD_OFFSET);
    p.min_step = word(MIN_STEP_OFFSET);
    p.max_step = word(MAX_STEP_OFFSET);
    p.strength = word(STRENGTH_OFFSET);
    return p;
}

// Stores the values unchecked, and does nothing when there is no body. A pass already set up keeps
// its own copy in pass_, so a change takes effect at the next initEffect.
void QD_EDGE_EFFECT::setParams(const PARAMS& p) noexcept {
    if (!viewBody()) return;
    setBodyInt32(EDGE_FILL_OFFSET, p.edge_fill);
    setBodyInt32(BASE_FILL_OFFSET, p.base_fill);
    setBodyInt32(METHOD_OFFSET, p.method);
    setBodyInt32(THRESHOLD_OFFSET, p.threshold);
    setBodyInt32(MIN_STEP_OFFSET, p.min_step);
    setBodyInt32(MAX_STEP_OFFSET, p.max_step);
    setBodyInt32(STRENGTH_OFFSET, p.strength);
}

void QD_EDGE_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    NEIGHBOR_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    pass_ = viewParams();
    // A stored threshold below 1 would let a zero gradient divide by zero.
    if (pass_.threshold < 1) pass_.threshold = 1;
    // The tables depend on no parameter, so one build serves the object for life. The flag is
    // raised last, and the tile hooks do nothing until it is set.
    if (!tables_) {
        // k is 4 + 4 / sqrt 2, about 6.828, the combined weight of the eight neighbours. For a
        // flat 100 the centre entry is 682.84, and 400 for the sides plus 282.84 for the corners
        // cancel it.
        const long double k = (1.0L / std::sqrt(2.0L) + 1.0L) * 4.0L;
        const long double root = std::sqrt(2.0L);
        for (int v = 0; v < 256; ++v) {
            diagonal_[v] = static_cast<float>(static_cast<long double>(v) / root);
            centre_[v] = static_cast<float>(static_cast<long double>(v) * k);
        }
        tables_ = true;
    }
}

void QD_EDGE_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<QD_EDGE_EFFECT>(this, copy, LOC_QD_DUPLICATE); }

Boolean QD_EDGE_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const QD_EDGE_EFFECT*>(other);
    // The cast alone would let a derived class through; the class id demands an exact match. A
    // null argument fails the cast and also gives FALSE.
    if (!o || o->viewClassId() != CLASS_ID) return FALSE;
    // Compares the stored values, not those in pass_, so the answer does not depend on whether a
    // pass has been started.
    const PARAMS a = viewParams(), b = o->viewParams();
    return a.method == b.method && a.edge_fill == b.edge_fill && a.base_fill == b.base_fill &&
                   a.threshold == b.threshold && a.min_step == b.min_step && a.max_step == b.max_step &&
                   a.strength == b.strength && viewSize() == o->viewSize()
               ? TRUE
               : FALSE;
}

void QD_EDGE_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = dynamic_cast<QD_EDGE_EFFECT*>(other);
    if (!o || o == this || o->viewClassId() != CLASS_ID) return;
    PARAMS p = viewParams();
    // Only an exact 0 is raised here; a negative threshold is copied as it stands and raised to 1
    // by initEffect.
    if (p.threshold == 0) p.threshold = 1;
    o->setParams(p);
    NEIGHBOR_EFFECT::copyParametersTo(other);
}

void QD_EDGE_EFFECT::_addRow(const std::uint8_t* row, std::uint8_t* out) {
    if (!tables_) return;
    const std::ptrdiff_t stride = viewWindowStride();
    // row is the last of the three rows, so the neighbourhood's top-left pixel lies two strides
    // back. out must already hold the centre pixel, since laplacePixel may leave it untouched.
    laplacePixel(row - 2 * stride, stride, viewBytesPerPixel(), diagonal_, centre_, out);
}

bool QD_EDGE_EFFECT::_filterTile(const std::uint8_t* window, std::uint8_t* out, std::int32_t rows,
                                 std::int32_t columns) {
    if (!tables_) return false;
    const std::int32_t n = viewBytesPerPixel();
    const std::ptrdiff_t stride = viewWindowStride();
    const std::ptrdiff_t centre = viewCentreOffset();
    const std::size_t row_bytes = static_cast<std::size_t>(columns) * static_cast<std::size_t>(n);
    for (std::int32_t r = 0; r < rows; ++r) {
        // Window rows are viewWindowStride bytes apart, while output rows are packed with no
        // padding, hence the two different steps.
        const u8* top = window + r * stride;
        u8* o = out + r * static_cast<std::ptrdiff_t>(row_bytes);
        // Copies the row of centre pixels first, which gives laplacePixel the alpha and the
        // unchanged colours it counts on. Neighbours are read from the window, so a finished pixel
        // never feeds the next one.
        std::copy(top + centre, top + centre + row_bytes, o);
        if (n < 2) continue;
        for (std::int32_t c = 0; c < columns; ++c, o += n)
            laplacePixel(top + static_cast<std::ptrdiff_t>(c) * n, stride, n, diagonal_, centre_, o);
    }
    return true;
}

// Gives both the value of a channel where no step is taken and the starting point of a step, so
// base_fill 1 to 3 show the edges alone on a grey, black or white ground.
std::int32_t QD_EDGE_EFFECT::baseOf(std::int32_t c) const noexcept {
    switch (pass_.base_fill) {
    case 1: return 127;
    case 2: return 0;
    case 3: return 255;
    default: return c;
    }
}

// Finds each colour's strongest gradient direction, derives a step u from the three opposing pairs
// along it, and pushes the value away from the middle of the edge. Entries i and i + 3 of a trio
// row form a pair: direction 0 pairs NW with NE, W with E and SW with SE.
void QD_EDGE_EFFECT::compassResult(const std::int32_t* hood[9], long* acc, std::int32_t channels,
                                   std::int32_t* edges) const {
    // The positive and opposite trios of the four directions, as places of
    // the neighbourhood (0 NW, 1 N, 2 NE, 3 W, 4 C, 5 E, 6 SW, 7 S, 8 SE).
    static constexpr int TRIOS[4][6] = {
        {0, 3, 6, 2, 5, 8}, {3, 6, 7, 1, 2, 5}, {6, 7, 8, 0, 1, 2}, {7, 8, 5, 3, 0, 1}};
    const long alpha = hood[4][0];
    acc[0] = alpha;
    const long strength = pass_.strength;
    for (std::int32_t c = 1; c < channels; ++c) {
        long v[9];
        for (int i = 0; i < 9; ++i) v[i] = hood[i][c];
        int best = 0;
        long g = 0;
        for (int d = 0; d < 4; ++d) {
            const int* t = TRIOS[d];
            const long gd = (v[t[0]] + v[t[1]] + v[t[2]]) - (v[t[3]] + v[t[4]] + v[t[5]]);
            // Direction 0 seeds the search and a tie keeps the earlier direction. With a left
            // column of 200, a middle one of 150 and a right one of 100, direction 0 gives 300 and
            // direction 1 only 200.
            if (d == 0 || std::labs(gd) > std::labs(g)) {
                g = gd;
                best = d;
            }
        }
        const long base = baseOf(static_cast<std::int32_t>(v[4]));
        long value = base;
        // pass_.threshold is at least 1 after initEffect, so g is not 0 beyond this point and both
        // divisions below are defined.
        if (std::labs(g) >= pass_.threshold) {
            const int* t = TRIOS[best];
            const long ad = v[t[0]] - v[t[3]], be = v[t[1]] - v[t[4]], cf = v[t[2]] - v[t[5]];
            bool step = false;
            long u = 0;
            // Both formulas give u the sign of g, or 0. When the three differences all equal d,
            // both come to strength x d / 9: for d = 100 and strength 6 that is 66 after
            // truncation, cut to 60 by the default max_step. Method 1 needs all three pairs to
            // agree, whereas method 2 lets the outer two be judged by their sum.
            if (pass_.method == 1) {
                if (!signsDiffer(ad, g) && be * ad >= 0 && !signsDiffer(cf * be * ad, g)) {
                    u = static_cast<long>(static_cast<std::int32_t>(strength * ad * be * cf / (g * g)));
                    step = true;
                }
            } else if ((ad + cf) * be >= 0) {
                u = static_cast<long>(static_cast<std::int32_t>(strength * (ad + cf) * be / (6 * g)));
                step = true;
            }
            if (step) {
                // Tells which side of the edge the centre is on by comparing its distance from the
                // opposite trio with half the gradient. With 200 on the left, 100 on the right and
                // u = 60, g is 300 and h 150: a centre of 160 gives tt = 180 and rises to 220, one
                // of 140 gives tt = 120 and falls to 80.
                const long tt = 3 * v[4] - (v[t[3]] + v[t[4]] + v[t[5]]);
                const long h = g >> 1;
                if (u > 0) {
                    if (u >= pass_.min_step) {
                        u = std::min<long>(u, pass_.max_step);
                        value = tt >= h ? base + u : base - u;
                        // Counts steps over all colours of the pixel, so a single stepping channel
                        // is enough to trigger the edge fill in _windowResult.
                        ++*edges;
                    }
                } else if (u <= -static_cast<long>(pass_.min_step)) {
                    u = std::max<long>(u, -static_cast<long>(pass_.max_step));
                    value = tt <= h ? base + u : base - u;
                    ++*edges;
                }
            }
        }
        // Multiplies the alpha back in: a value of 200 under alpha 128 becomes 100.
        acc[c] = value * alpha / 255;
    }
}

// Adds a horizontal and a vertical edge measure into one strength r, then moves the channel away
// from the mean of its neighbours. Unlike compassResult it starts at channel 0, so the alpha is
// sharpened too.
void QD_EDGE_EFFECT::twoAxisResult(const std::int32_t* hood[9], long* acc, std::int32_t channels,
                                   std::int32_t* edges) const {
    const long strength = pass_.strength;
    const long max_value = viewMaxValue();
    for (std::int32_t c = 0; c < channels; ++c) {
        const long nw = hood[0][c], n = hood[1][c], ne = hood[2][c], w = hood[3][c], centre = hood[4][c],
                   e = hood[5][c], sw = hood[6][c], s = hood[7][c], se = hood[8][c];
        long r = 0;
        const long l = (nw + w + sw) - (ne + e + se);
        // Builds the product of the three row differences and drops it to 0 as soon as one of them
        // opposes the sign of l. Three differences of 100 give x = 1000000 and l = 300, so
        // strength 6 yields r = 66.
        long x = nw - ne;
        if (signsDiffer(x, l)) x = 0;
        x *= w - e;
        if (x < 0) x = 0;
        x *= sw - se;
        if (signsDiffer(x, l)) x = 0;
        // The comparison is strict and the threshold at least 1, so l is not 0 in the division.
        // Taking the absolute value lets the two axes add up instead of cancelling.
        if (std::labs(l) > pass_.threshold) r = std::labs(strength * x / (l * l));
        const long t = (nw + n + ne) - (sw + s + se);
        long y = ne - se;
        if (signsDiffer(y, t)) y = 0;
        y *= nw - sw;
        if (y < 0) y = 0;
        y *= n - s;
        if (signsDiffer(y, t)) y = 0;
        if (std::labs(t) > pass_.threshold) r += std::labs(strength * y / (t * t));
        const long base = baseOf(static_cast<std::int32_t>(centre));
        long value = base;
        if (r >= pass_.min_step) {
            r = std::min<long>(r, pass_.max_step);
            // Compares the centre with the mean of its eight neighbours without dividing: a centre
            // of 100 against a sum of 880 is darker, so r = 20 takes it from 100 to 80. Equality
            // counts as brighter and goes up.
            value = 8 * centre < nw + n + ne + w + e + sw + s + se ? base - r : base + r;
            value = std::clamp(value, 0L, max_value);
            ++*edges;
        }
        acc[c] = value;
    }
    // Weights the colours by the new alpha, not the source's; starting at 1 keeps the alpha from
    // being multiplied by itself.
    for (std::int32_t c = 1; c < channels; ++c) acc[c] = acc[c] * acc[0] / 255;
}

void QD_EDGE_EFFECT::_windowResult() {
    long* acc = viewAccumulator();
    const std::int32_t channels = viewVectorChannels();
    // Declining through setWindowResultMade leaves the accumulator unwritten; the 3 x 3 check also
    // protects the nine fixed places read below.
    if (!acc || channels < 1 || viewMatrixWidth() != 3 || viewMatrixHeight() != 3 ||
        (pass_.method != 1 && pass_.method != 2 && pass_.method != 3)) {
        setWindowResultMade(false);
        return;
    }
    const std::int32_t* hood[9];
    // Column i % 3 and row i / 3 give the row-by-row order that TRIOS and twoAxisResult expect: i
    // = 5 is column 2, row 1, the east neighbour.
    for (int i = 0; i < 9; ++i) hood[i] = viewVectorPixel(i % 3, i / 3);
    std::int32_t edges = 0;
    if (pass_.method == 3) {
        twoAxisResult(hood, acc, channels, &edges);
    } else {
        compassResult(hood, acc, channels, &edges);
    }
    // Runs after the channel results because it needs the step count; it overwrites every colour
    // but leaves the alpha that the method produced.
    if (pass_.edge_fill != 0 && edges != 0) {
        const long fill = pass_.edge_fill == 1 ? 127 : pass_.edge_fill == 3 ? 255 : 0;
        for (std::int32_t c = 1; c < channels; ++c) acc[c] = fill;
    }
}

// ---------------------------------------------------------------------------
// ENHANCE_EDGE_EFFECT

ENHANCE_EDGE_EFFECT::ENHANCE_EDGE_EFFECT(const ImplConstr& ic) : CONVOLUTION(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    keepIntegerKernel(true);
    setKernels();
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Sets the same constant kernel on every call. The weights add up to 1, so flat areas keep their
// value. The integer kernel is set explicitly only when setFloatKernel has left none.
void ENHANCE_EDGE_EFFECT::setKernels() {
    ENGINE_ROUTINE;
    float weights[9] = {-1.0f, -1.0f, -1.0f, -1.0f, 9.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    setNeighborhood(LONG_POINT(1, 1), 3, 3);
    setFloatKernel(weights, 9);
    if (statusFailed() || viewIntegerKernel()) return;
    setIntegerKernel(3, 3, weights);
}

void ENHANCE_EDGE_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    // Set again before each pass, so the pass runs with these weights whatever kernel the object
    // held before.
    setKernels();
    if (statusFailed()) return;
    CONVOLUTION::initEffect(store, type);
}

void ENHANCE_EDGE_EFFECT::duplicate(EFFECT** copy) {
    duplicateEffectAs<ENHANCE_EDGE_EFFECT>(this, copy, LOC_ENHANCE_DUPLICATE);
}

Boolean ENHANCE_EDGE_EFFECT::isEquivalent(const EFFECT* other) {
    // The class check comes first so that a plain convolution that happens to hold the same kernel
    // does not count as equivalent.
    return other && other->viewClassId() == CLASS_ID ? CONVOLUTION::isEquivalent(other) : FALSE;
}

void ENHANCE_EDGE_EFFECT::copyParametersTo(EFFECT* other) {
    if (other && other->viewClassId() == CLASS_ID) CONVOLUTION::copyParametersTo(other);
}

// Applies the kernel directly in integers: a flat 100 stays 900 - 800 = 100, while a centre of 110
// among neighbours of 100 becomes 990 - 800 = 190. The neighbours come from the window and the
// results go to output, so finished pixels do not affect later ones.
Boolean ENHANCE_EDGE_EFFECT::convolveTile(std::uint8_t* window, std::uint8_t* output, const BBOX& output_box) {
    const std::int32_t n = viewBytesPerPixel();
    const std::ptrdiff_t ws = viewWindowStride(), ts = viewTileStride();
    const std::int32_t columns = output_box.viewWidth();
    for (std::int32_t r = 0; r < output_box.viewHeight(); ++r) {
        const u8* top = window + r * ws;
        u8* p = output + r * ts;
        for (std::int32_t c = 0; c < columns; ++c, p += n) {
            const u8* nw = top + static_cast<std::ptrdiff_t>(c) * n;
            const u8* w = nw + ws;
            const u8* sw = w + ws;
            // The grey of a one-byte pixel is its colour; otherwise the
            // alpha is the source's and the colours are held to it.
            const std::int32_t first = n == 1 ? 0 : 1;
            // Must be written before the colour loop, which reads p[0] back as the upper limit of
            // each colour.
            if (n > 1) p[0] = w[n];
            for (std::int32_t k = first; k < n; ++k) {
                const std::int32_t ring = nw[k] + nw[n + k] + nw[2 * n + k] + w[k] + w[2 * n + k] + sw[k] +
                                          sw[n + k] + sw[2 * n + k];
                const std::int32_t v = std::clamp(9 * w[n + k] - ring, 0, 255);
                p[k] = static_cast<u8>(n > 1 ? std::min(v, static_cast<std::int32_t>(p[0])) : v);
            }
        }
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// ENHANCE_EDGE_OP

void ENHANCE_EDGE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    BRED_OP* copy = nullptr;
    EFFECT_OP_OF::duplicate(mgr, &copy, &made);
    // The results are handed out before any check, so the caller receives the copy even if
    // duplicating the effect fails below.
    if (out) *out = copy;
    if (is_new) *is_new = made;
    // A copy that was not newly made is left alone; its effect must not be swapped.
    if (statusFailed() || !made || !copy) return;
    auto* op = dynamic_cast<ENHANCE_EDGE_OP*>(copy);
    EFFECT* mine = viewEffect();
    if (!op || !mine || mine->viewClassId() == QD_EDGE_EFFECT::CLASS_ID) return;
    // An older file's effect: the copy runs a duplicate of it.
    EFFECT* effect = nullptr;
    mine->duplicate(&effect);
    // On failure the copy keeps the effect that the common duplicate gave it.
    if (statusFailed() || !effect) return;
    // The old effect is fetched before the link is changed and deleted only afterwards, so the
    // operation never points at a freed object.
    EFFECT* replaced = op->viewEffect();
    op->setEffectLink(effect);
    delete replaced;
}

// All three classes can be loaded, but only QD_EDGE_EFFECT is paired with the operation in the
// catalogue; ENHANCE_EDGE_EFFECT is registered for loading alone.
void registerEnhanceEdgeClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<QD_EDGE_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<ENHANCE_EDGE_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<ENHANCE_EDGE_OP>();
    registerEffectPairOf<ENHANCE_EDGE_OP, QD_EDGE_EFFECT>();
    registerCachedObject("EnhanceEdgeOp", makeCachedObject<ENHANCE_EDGE_OP>);
}
