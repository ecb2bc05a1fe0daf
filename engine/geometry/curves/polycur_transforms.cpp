// POLYCUR: moves and maps that carry the control handles with the knots,
// reversal with the vertex bits, and the outline hit test of the knot tool.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/geometry/curves/bezier_cntrl_line.h"
#include "engine/geometry/curves/curve_line.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/straight_line.h"

namespace {

constexpr const char* LOC_BILINEAR =
    "POLYCUR::bilinear( const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT& )";
// _transformVertices and copyVerticesFrom below report their errors under the base class's name,
// not under POLYCUR.
constexpr const char* LOC_PERSPECTIVE = "ANALYTIC_SHAPE::_perspective( float[3][3] )";
constexpr const char* LOC_COPY_FROM = "ANALYTIC_SHAPE::copyVerticesFrom( const ANALYTIC_SHAPE* )";

// Below this a point's homogeneous weight sends it to infinity.
constexpr float MIN_WEIGHT = 1e-6f;

// A missing array counts as having no points, so loops bounded by this count skip it without a
// test of their own.
std::int32_t countOf(const FLOAT_POINT_ARRAY* a) { return a ? a->viewCount() : 0; }

// The flag word comes back with the coordinates; transform relies on that to put it back on each
// mapped handle.
FLOAT_POINT pointAt(const FLOAT_POINT_ARRAY* a, std::int32_t i) {
    FLOAT_POINT p;
    a->viewPointAt(i, p);
    return p;
}

// Every point of the array through f (which gets and returns a point).
template <typename F>
void mapArray(FLOAT_POINT_ARRAY* a, F&& f) {
    // The loop stops at the first error: points before it stay mapped, those after it keep their
    // old values. Callers therefore test the status before they refresh anything derived from the
    // points.
    const std::int32_t n = countOf(a);
    for (std::int32_t i = 0; i < n && !statusFailed(); ++i) a->setPointAt(i, f(pointAt(a, i)));
}

// The third matrix row applied to (x, y, 1), which is the divisor of the perspective map. With a
// last row of (0, 0, 1) it is 1 everywhere; with (0.01, 0, 1) it falls to 0 at x = -100.
float weightOf(const float m[3][3], const FLOAT_POINT& p) { return m[2][0] * p.x + m[2][1] * p.y + m[2][2]; }

// One coordinate is mapped from itself alone, the other from both, with c[4] as the factor of the
// x*y term. The old x and y are saved first because the second formula needs the unmoved values.
// With x_linear and c = {1, 0, 1, 0, 0, 0.5}, the point (4, 2) goes to (4, 2 + 4 * 0.5) = (4, 4).
// The flag word passes through unchanged.
FLOAT_POINT bilinearPoint(Boolean x_linear, const float c[6], FLOAT_POINT p) {
    const float x = p.x, y = p.y;
    if (x_linear) {
        p.x = c[0] * x + c[1];
        p.y = c[2] * y + c[3] + x * (c[4] * y + c[5]);
    } else {
        p.y = c[0] * y + c[1];
        p.x = c[2] * x + c[3] + y * (c[4] * x + c[5]);
    }
    return p;
}

}  // namespace

// True when both handle arrays exist and each holds at least one entry per knot; longer arrays are
// accepted. Code that indexes the handles by knot number depends on this.
Boolean POLYCUR::hasHandleArrays() const noexcept {
    const std::int32_t n = countOf(viewVertices());
    return viewInCntrlPts() && viewOutCntrlPts() && countOf(viewInCntrlPts()) >= n && countOf(viewOutCntrlPts()) >= n
               ? TRUE
               : FALSE;
}

// Runs the base class's move, then gives the handles, the interior shape and the control line the
// same offset, so that they stay in place relative to the knots. Frozen or missing vertices end
// the work after the base call.
void POLYCUR::_moveBy(const FLOAT_POINT& offset) {
    ENGINE_ROUTINE;
    ANALYTIC_SHAPE::_moveBy(offset);
    if (statusFailed() || isVerticesFrozen() || !viewVertices()) return;
    if (viewInCntrlPts() && viewOutCntrlPts()) {
        // A moved handle loses its flag word: it is set to 0, not kept.
        auto shift = [&](FLOAT_POINT p) {
            p.flag = 0;
            p.x += offset.x;
            p.y += offset.y;
            return p;
        };
        mapArray(viewInCntrlPts(), shift);
        mapArray(viewOutCntrlPts(), shift);
        if (statusFailed()) return;
        dropCachedLoops(FALSE);
    }
    // These two move even when the curve has no handle arrays, but not after an error in shifting
    // the handles.
    if (GEOM_COMP* interior = viewInteriorShape()) interior->moveBy(offset);
    if (!statusFailed() && cntrl_line) cntrl_line->moveBy(offset);
}

void POLYCUR::_transformVertices(const float m[3][3]) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v) return;
    // A map that sends a knot or a handle to infinity would leave the curve
    // without a shape: refused before anything moves.
    const Boolean handles = isBezierCurve() && hasHandleArrays();
    // A null entry in this list counts zero points, so absent handles are simply passed over. The
    // comparison is negated on purpose: a weight that is not a number fails the >= test and is
    // refused too, which a plain "less than" would let through.
    for (FLOAT_POINT_ARRAY* a : {v, handles ? viewInCntrlPts() : nullptr, handles ? viewOutCntrlPts() : nullptr})
        for (std::int32_t i = 0; i < countOf(a); ++i)
            if (!(std::fabs(weightOf(m, pointAt(a, i))) >= MIN_WEIGHT)) {
                reportError(POLYCUR_POINT_AT_INFINITY, MSG_POLYCUR_POINT_AT_INFINITY, LOC_PERSPECTIVE);
                return;
            }
    // The weight check above covers these curves as well; only the mapping itself is left to the
    // base class, since there are no Bezier handles to carry along.
    if (!isBezierCurve()) {
        ANALYTIC_SHAPE::_transformVertices(m);
        return;
    }
    // The rubber band is redrawn once with the old points and once more after the change. If this
    // first call returns FALSE, nothing has been moved yet.
    if (!_redrawRubberBand()) return;
    auto map = [&](const FLOAT_POINT& p) {
        FLOAT_POINT q = perspectiveMapPoint(m, p);
        q.flag = 0;
        return q;
    };
    mapArray(v, map);
    if (handles) {
        mapArray(viewInCntrlPts(), map);
        mapArray(viewOutCntrlPts(), map);
    }
    if (statusFailed()) return;
    // The intersection data, the box and the cached loops belong to the old points, so they are
    // renewed before the second redraw.
    releaseIntersection();
    _updateBBox();
    dropCachedLoops(FALSE);
    _redrawRubberBand();
}

// Maps each knot together with its two handles from ready coefficients. A handle array that is
// missing or too short is skipped for that knot, where _transformVertices would leave out both
// arrays.
void POLYCUR::bilinear(Boolean x_linear, float c[6]) {
    ENGINE_ROUTINE;
    if (!isBezierCurve()) {
        ANALYTIC_SHAPE::bilinear(x_linear, c);
        return;
    }
    FLOAT_POINT_ARRAY* v = viewVertices();
    FLOAT_POINT_ARRAY* in = viewInCntrlPts();
    FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
    const std::int32_t n = countOf(v);
    for (std::int32_t i = 0; i < n && !statusFailed(); ++i) {
        v->setPointAt(i, bilinearPoint(x_linear, c, pointAt(v, i)));
        if (in && i < countOf(in)) in->setPointAt(i, bilinearPoint(x_linear, c, pointAt(in, i)));
        if (out && i < countOf(out)) out->setPointAt(i, bilinearPoint(x_linear, c, pointAt(out, i)));
    }
    if (statusFailed()) return;
    releaseIntersection();
    _updateBBox();
    dropCachedLoops(FALSE);
}

// Finds the coefficients that carry the corners of the current bounding box to the four given
// points, then lets the other overload move the knots and handles. The box is read before any
// point changes, as the coefficients are derived from it.
void POLYCUR::bilinear(const LONG_POINT& tl, const LONG_POINT& tr, const LONG_POINT& bl, const LONG_POINT& br) {
    ENGINE_ROUTINE;
    if (!isBezierCurve()) {
        ANALYTIC_SHAPE::bilinear(tl, tr, bl, br);
        return;
    }
    FLOAT_BBOX box;
    viewBBox(box);
    if (statusFailed() || !_redrawRubberBand()) return;
    const float top = box.top, left = box.left, right = box.right, bottom = box.bottom;
    float c[6];
    Boolean x_linear;
    // The tests on the box sides keep the divisors below from being zero: a box without width or
    // height is refused.
    if (tl.x == bl.x && tr.x == br.x && bl.y != br.y && right != left && top != bottom) {
        // Both sides vertical, the bottom edge slanted.
        x_linear = TRUE;
        const float d = (top - bottom) * (left - right);
        // Take a box from (0, 0) to (10, 10) with tl (0, 0), tr (20, 0), bl (0, 10) and br (20,
        // 30). Then d = 100, c[0] = 2, c[2] = 1, c[4] = 0.2 and the rest are 0. The corner (10,
        // 10) gets x = 20 and y = 10 + 10 * (0.2 * 10) = 30, which is br.
        c[0] = (br.x - bl.x) / (right - left);
        c[1] = (right * bl.x - left * br.x) / (right - left);
        c[2] = (left * (tr.y - br.y) + right * (bl.y - tl.y)) / d;
        c[3] = (right * (bottom * tl.y - top * bl.y) + left * (top * br.y - bottom * tr.y)) / d;
        c[4] = (br.y + tl.y - tr.y - bl.y) / d;
        c[5] = (top * (bl.y - br.y) + bottom * (tr.y - tl.y)) / d;
    } else if (tl.y == tr.y && bl.y == br.y && tl.x != bl.x && right != left && top != bottom) {
        // Top and bottom horizontal, the left edge slanted.
        x_linear = FALSE;
        const float d = (top - bottom) * (right - left);
        // The same box with tl (0, 0), tr (10, 0), bl (5, 20) and br (15, 20) gives d = -100, c[0]
        // = 2, c[2] = 1, c[5] = 0.5 and zeros elsewhere. The corner (10, 10) gets y = 20 and x =
        // 10 + 10 * 0.5 = 15.
        c[0] = (bl.y - tl.y) / (bottom - top);
        c[1] = (bottom * tl.y - top * bl.y) / (bottom - top);
        c[2] = (top * (br.x - bl.x) + bottom * (tl.x - tr.x)) / d;
        c[3] = (top * (right * bl.x - left * br.x) + bottom * (left * tr.x - right * tl.x)) / d;
        c[4] = (bl.x + tr.x - br.x - tl.x) / d;
        c[5] = (right * (tl.x - bl.x) + left * (br.x - tr.x)) / d;
    } else {
        // No point has moved on this path, but the rubber band was already redrawn once above, so
        // it is redrawn here too to keep the calls paired.
        if (ENGINE_HOST* host = engineHost()) host->showMessageBox(STR_INVALID_TRANSFORM, 0, 0);
        reportError(STATUS_SILENT, "", LOC_BILINEAR);
        openLevel();
        _redrawRubberBand();
        return;
    }
    bilinear(x_linear, c);
    if (!statusFailed()) _redrawRubberBand();
}

// Maps the handles through a local copy of the matrix and then runs the base class's transform.
// The handles go first, so an error there returns before the base class has started. Their flag
// words are kept, unlike in _transformVertices.
void POLYCUR::transform() {
    ENGINE_ROUTINE;
    const float(*m)[3] = viewTransformMatrix();
    float copy[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) copy[r][c] = m[r][c];
    auto map = [&](const FLOAT_POINT& p) {
        FLOAT_POINT q = perspectiveMapPoint(copy, p);
        q.flag = p.flag;
        return q;
    };
    if (viewInCntrlPts()) mapArray(viewInCntrlPts(), map);
    if (viewOutCntrlPts()) mapArray(viewOutCntrlPts(), map);
    if (statusFailed()) return;
    ANALYTIC_SHAPE::transform();
    dropCachedLoops(FALSE);
}

// The number of points copied is this shape's own vertex count; a longer source is accepted and
// its surplus ignored. Handles are copied only between two POLYCURs that both have them, otherwise
// the base class's copy is all that happens. A null source gets the same index error as a short
// one.
void POLYCUR::copyVerticesFrom(const ANALYTIC_SHAPE* source) {
    ENGINE_ROUTINE;
    const std::int32_t n = countOf(viewVertices());
    const auto* other = dynamic_cast<const POLYCUR*>(source);
    const bool handles = other && viewInCntrlPts() && viewOutCntrlPts() && other->viewInCntrlPts() &&
                         other->viewOutCntrlPts();
    // Nothing is copied unless every array holds what is read and written.
    if (!source || n > countOf(source->viewVertices()) ||
        (handles && (countOf(viewInCntrlPts()) < n || countOf(viewOutCntrlPts()) < n ||
                     countOf(other->viewInCntrlPts()) < n || countOf(other->viewOutCntrlPts()) < n))) {
        reportError(ANALYTIC_BAD_INDEX, MSG_ANALYTIC_BAD_INDEX, LOC_COPY_FROM);
        return;
    }
    if (handles)
        for (std::int32_t i = 0; i < n && !statusFailed(); ++i) {
            viewInCntrlPts()->setPointAt(i, pointAt(other->viewInCntrlPts(), i));
            viewOutCntrlPts()->setPointAt(i, pointAt(other->viewOutCntrlPts(), i));
        }
    if (statusFailed()) return;
    ANALYTIC_SHAPE::copyVerticesFrom(source);
    dropCachedLoops(FALSE);
}

// Reverses in three steps: the handles here, then the per-vertex bits, then the base class's
// reversal. The bits are worked out from the loop layout as it stands before that last call.
void POLYCUR::reverseVertices() {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = countOf(v);
    if (isBezierCurve() && n > 0 && hasHandleArrays()) {
        // Reversed, each knot's incoming handle is its old outgoing one of
        // the mirrored knot, and the other way round.
        FLOAT_POINT_ARRAY* in = viewInCntrlPts();
        FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
        // The loop includes the middle, where i equals j: with three knots, knot 1 is its own
        // mirror and just exchanges its two handles. All four values are read before the first
        // write, as each write overwrites one of them.
        for (std::int32_t i = 0; i <= n - 1 - i && !statusFailed(); ++i) {
            const std::int32_t j = n - 1 - i;
            const FLOAT_POINT in_i = pointAt(in, i), out_i = pointAt(out, i);
            const FLOAT_POINT in_j = pointAt(in, j), out_j = pointAt(out, j);
            in->setPointAt(i, out_j);
            out->setPointAt(i, in_j);
            if (i != j) {
                in->setPointAt(j, out_i);
                out->setPointAt(j, in_i);
            }
        }
        if (statusFailed()) return;
    }
    // The bit of a vertex governs the segment that starts there: reversed,
    // the segment from local vertex k to k + 1 of a loop of m vertices starts
    // at local vertex m - 2 - k (modulo m) of the loop that now holds it.
    struct LOOP_SPAN {
        std::int32_t first, count;
    };
    std::vector<LOOP_SPAN> spans;
    for (std::int32_t l = 0, first = 0; l < viewLoopCount() && first < n; ++l) {
        const std::int32_t count = viewLoopCount() == 1 ? n : std::min(viewNumPtsOfLoop(l), n - first);
        // Stops before an empty loop, whose count would be the divisor of the modulo below.
        if (count <= 0) break;
        spans.push_back({first, count});
        first += count;
    }
    // A -1 marks a vertex that no loop holds; its bits are neither cleared nor moved.
    std::vector<std::int32_t> target(static_cast<std::size_t>(n), -1);
    std::int32_t new_first = n;
    // Reversing the whole array puts the last loop first, so new starts are counted down from n.
    // With loops of 3 and 4 vertices, the first loop moves to 4..6: the bit of vertex 0 goes to 5
    // and that of vertex 2, the closing segment, to 6.
    for (const LOOP_SPAN& s : spans) {
        new_first -= s.count;
        for (std::int32_t k = 0; k < s.count; ++k)
            target[static_cast<std::size_t>(s.first + k)] = new_first + (((s.count - 2 - k) % s.count) + s.count) % s.count;
    }
    for (int set = 0; set < 3 && !statusFailed(); ++set) {
        std::vector<std::int32_t> flagged;
        for (std::int32_t i = 0; i < n; ++i)
            if (viewFlag(set, i) && target[static_cast<std::size_t>(i)] >= 0) flagged.push_back(i);
        if (flagged.empty()) continue;
        PERSD_ARRAY* a = viewFlagSet(set);
        // All old bits are cleared before any new one is set. In a loop of four with vertices 0
        // and 2 flagged, the targets are 2 and 0; clearing and setting one vertex at a time would
        // wipe the bit just placed at 2.
        for (std::int32_t i : flagged) {
            // The bits are packed 32 to a four-byte word: vertex 37 is bit 5 of the word at byte
            // 4.
            std::uint8_t* at = a->viewElements() + 4 * (i / 32);
            putU32(at, getU32(at) & ~(1u << (i % 32)));
        }
        a->markChanged();
        static const char* const locations[3] = {"POLYCUR::_setStrlineFlag( const long pt_index )",
                                                 "POLYCUR::_setInvisibleFlag( const long pt_index )",
                                                 "POLYCUR::_setBezlineFlag( const long pt_index )"};
        for (std::int32_t i : flagged) setFlag(set, target[static_cast<std::size_t>(i)], locations[set]);
    }
    if (statusFailed()) return;
    ANALYTIC_SHAPE::reverseVertices();
    if (isBezierCurve()) _updateBBox();
}

// Finds the segment nearest to the point, within a tolerance, and notes its start vertex in
// knot_index. A single vertex, a Bezier curve with handles and the general segment walk are
// handled separately, but share the same running best. The points handed back are rebuilt from x
// and y, without the vertices' flag words.
Boolean POLYCUR::findOutlineSegment(const FLOAT_POINT& point, FLOAT_POINT& start_knot, FLOAT_POINT& end_knot,
                                    FLOAT_POINT& nearest_pt) {
    ENGINE_ROUTINE;
    if (!isKnotsAllowed()) return FALSE;
    knot_found = FALSE;
    knot_moving = FALSE;
    const float scale = viewKnotScale() > 0.0f ? viewKnotScale() : 1.0f;
    // Serves as both the cut-off and the running minimum: at a scale of 4 a segment must be nearer
    // than 0.5. A scale of zero or less is taken as 1.
    double best = 2.0 / scale;
    FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = countOf(v);
    if (n == 0) return FALSE;
    std::int32_t best_index = -1;
    auto record = [&](const FLOAT_POINT& s, const FLOAT_POINT& e, const FLOAT_POINT& near, std::int32_t index) {
        start_knot = FLOAT_POINT(s.x, s.y);
        end_knot = FLOAT_POINT(e.x, e.y);
        nearest_pt = FLOAT_POINT(near.x, near.y);
        best_index = index;
    };
    // A curved segment: inside its box (half open), nearer than the best so
    // far by the axis distance of the curve's nearest crossing.
    auto tryCurve = [&](const CURLINE& line, FLOAT_BBOX box, const FLOAT_POINT& s, const FLOAT_POINT& e,
                        std::int32_t index) {
        if (!(box.left <= point.x && point.x < box.right && box.top <= point.y && point.y < box.bottom)) return;
        double distance = 0.0;
        FLOAT_POINT near;
        line.viewNearestPoint(point, &distance, &near);
        if (statusFailed()) return;
        // The comparison is strict, so of two segments equally near the earlier one wins.
        if (best > std::fabs(distance)) {
            best = std::fabs(distance);
            record(s, e, near, index);
        }
    };
    if (n == 1) {
        // The results are filled in before the test, so they hold the vertex even on a miss;
        // resetting best_index is what turns the miss into FALSE.
        const FLOAT_POINT k = pointAt(v, 0);
        record(k, k, k, 0);
        const bool hit = k.x - 3.5f <= point.x && point.x < k.x + 3.5f && k.y - 3.5f <= point.y && point.y < k.y + 3.5f;
        if (!hit) best_index = -1;
    } else if (isBezierCurve() && hasHandleArrays()) {
        const FLOAT_POINT_ARRAY* in = viewInCntrlPts();
        const FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
        auto near = [](float a, float b) { return std::fabs(a - b) < 0.001f; };
        for (std::int32_t l = 0, first = 0; l < viewLoopCount() && first < n; ++l) {
            const std::int32_t count = viewLoopCount() == 1 ? n : std::min(viewNumPtsOfLoop(l), n - first);
            for (std::int32_t k = first; k < first + count && !statusFailed(); ++k) {
                const std::int32_t succ = k + 1 < first + count ? k + 1 : first;
                const FLOAT_POINT s = pointAt(v, k), c1 = pointAt(out, k), c2 = pointAt(in, succ), e = pointAt(v, succ);
                BEZIER_LINE line;
                // The order is outgoing handle, start knot, end knot, incoming handle, matching
                // the before, start, end, after order of the walker's lines further down.
                line.setPoints(c1, s, e, c2);
                FLOAT_BBOX box;
                line.viewBBox(box);
                // A thin segment's box is widened so that points beside it
                // reach the distance test.
                const bool on_knots = near(c1.x, s.x) && near(c1.y, s.y) && near(c2.x, e.x) && near(c2.y, e.y);
                // With both handles on their knots the segment is a straight chord, and a height
                // under 0.5 counts as flat; otherwise all four y values must agree within 0.001.
                // Only one direction is widened, the vertical one being tried first.
                if (on_knots ? std::fabs(s.y - e.y) < 0.5f
                             : near(s.y, c1.y) && near(s.y, c2.y) && near(s.y, e.y)) {
                    box.top -= 0.75f;
                    box.bottom += 0.75f;
                } else if (on_knots ? std::fabs(s.x - e.x) < 0.5f
                                    : near(s.x, c1.x) && near(s.x, c2.x) && near(s.x, e.x)) {
                    box.left -= 0.75f;
                    box.right += 0.75f;
                }
                tryCurve(line, box, s, e, k);
            }
            first += count;
        }
    } else {
        // The whole-shape walk: its main run first, the closing segments of
        // its tail only when the main run found nothing.
        SEGMENT_WALKER walker;
        _initSegmentWalker(&walker, 1.0f);
        const float tolerance = 2.0f / scale;
        for (;;) {
            const bool tail = walker.next_index >= n;
            if (tail && best_index >= 0) break;
            if (!_stepSegmentWalker(&walker, 1.0f, TRUE)) break;
            const std::int32_t index = walker.current_index;
            // The segment's start vertex (the walk's index, -1 before the
            // first vertex of an open walk).
            const std::int32_t start_index = index < 0 ? 0 : index;
            // The flags are looked up with the walk's own index, which may be -1, while the
            // recorded knot index is start_index, which is never below 0.
            if (_viewStrlineFlag(index)) {
                STRLINE line;
                line.setEnds(walker.start, walker.end);
                FLOAT_POINT near;
                if (line.findNearestPoint(point, near, tolerance)) {
                    const double d = std::hypot(point.x - near.x, point.y - near.y);
                    if (best > d) {
                        best = d;
                        record(walker.start, walker.end, near, start_index);
                    }
                }
            } else if (_viewBezlineFlag(index)) {
                BEZIER_LINE line;
                line.setPoints(walker.before, walker.start, walker.end, walker.after);
                FLOAT_BBOX box;
                line.viewBBox(box);
                tryCurve(line, box, walker.start, walker.end, start_index);
            } else {
                CURLINE line;
                line.setPoints(walker.before, walker.start, walker.end, walker.after);
                FLOAT_BBOX box;
                line.viewBBox(box);
                tryCurve(line, box, walker.start, walker.end, start_index);
            }
            if (statusFailed()) return FALSE;
        }
    }
    // knot_index and knot_found are set only past this point, so a miss or an error leaves the
    // previous index alone and knot_found FALSE.
    if (best_index < 0 || statusFailed()) return FALSE;
    knot_index = best_index;
    knot_found = TRUE;
    return TRUE;
}
