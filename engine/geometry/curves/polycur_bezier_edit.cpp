// POLYCUR: editing the Bezier form (conversion from the spline form, the
// control line of the current knot, handle and knot drags with their partial
// redraws and damage, knot deletion and insertion) and the spline form's
// knot insert that keeps the segment bits with their segments.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/geometry/curves/bezier_cntrl_line.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/curves/polyline.h"

namespace {

// Turns a curve into knots with in- and out-handles, shows a control line for the current knot,
// and alters the arrays as handles and knots are dragged, deleted or inserted. The three arrays
// share their indexes, so deletion and insertion build complete new arrays, link them in, and
// delete the old ones only after the last step that can send them back. knot_index carries the
// current knot between calls, and cntrl_line_box holds the box from before a change until the
// damage is put together. The spline form's insert moves per-segment bits along instead of
// handles.
constexpr const char* LOC_CHANGE = "POLYCUR::changeToBezierCurve()";
constexpr const char* LOC_CNTRL_LINE = "POLYCUR::getBesierCntrlPts(GEOM_COMP**, Boolean*)";
constexpr const char* LOC_NOTE = "POLYCUR::_noteBezierCurveChange(FLOAT_POINT curr_point)";
constexpr const char* LOC_DELETE = "POLYCUR::deleteBezierCurveKnot( const FLOAT_POINT&, BBOX&, const Boolean )";
constexpr const char* LOC_ADD =
    "POLYCUR::_addBezierKnotBetween( const LONG_POINT& , const LONG_POINT& , const LONG_POINT&, "
    "\t\t\t\t\t\t\t\tconst LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT& )";
constexpr const char* LOC_SPLINE_ADD =
    "POLYCUR::addKnotBetween( const FLOAT_POINT&, const FLOAT_POINT&, const FLOAT_POINT&, BBOX& )";

// A handle this close to its knot (on both ends of a segment) makes the
// segment straight for the knot insert.
constexpr float STRAIGHT_HANDLE_DISTANCE = 0.1f;

// Builds a new point from x and y alone, so the leading word of the stored point is left behind.
// Use storedPointAt where a knot is copied from array to array and has to keep that word.
FLOAT_POINT pointAt(const FLOAT_POINT_ARRAY* a, std::int32_t i) {
    FLOAT_POINT p;
    a->viewPointAt(i, p);
    return FLOAT_POINT(p.x, p.y);
}

// The point with its leading word.
FLOAT_POINT storedPointAt(const FLOAT_POINT_ARRAY* a, std::int32_t i) {
    FLOAT_POINT p;
    a->viewPointAt(i, p);
    return p;
}

// Exact comparison without tolerance: a knot is found only by coordinates taken unchanged from the
// arrays.
bool samePoint(const FLOAT_POINT& a, const FLOAT_POINT& b) { return a.x == b.x && a.y == b.y; }

// The union of two boxes: an empty first gives the second, an empty second
// keeps the first.
void unite(BBOX& into, const BBOX& other) {
    if (into.bottom < into.top || into.right < into.left) {
        into = other;
        return;
    }
    if (other.isEmpty()) return;
    into.top = std::min(into.top, other.top);
    into.left = std::min(into.left, other.left);
    into.right = std::max(into.right, other.right);
    into.bottom = std::max(into.bottom, other.bottom);
}

// An empty box stays empty; growing its edges could otherwise turn it into a small real box and
// add damage where nothing was drawn.
void widen(BBOX& box, std::int32_t by) {
    if (box.isEmpty()) return;
    box.top -= by;
    box.left -= by;
    box.right += by;
    box.bottom += by;
}

// Splitting and searching run in double precision; toFloat rounds once at the end, when the
// results go back into points.
struct DPOINT {
    double x, y;
};

DPOINT lerp(const DPOINT& a, const DPOINT& b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

// Evaluates by repeated interpolation, the same steps with which addBezierKnotBetween splits a
// segment, so the parameter found here fits the split made there.
DPOINT cubicAt(const DPOINT c[4], double t) {
    const DPOINT a = lerp(c[0], c[1], t), b = lerp(c[1], c[2], t), d = lerp(c[2], c[3], t);
    return lerp(lerp(a, b, t), lerp(b, d, t), t);
}

// The parameter of the cubic's point nearest p: the best of 64 samples, then
// a narrowing search around it.
double nearestParameter(const DPOINT c[4], const DPOINT& p) {
    auto dist2 = [&](double t) {
        const DPOINT q = cubicAt(c, t);
        return (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
    };
    constexpr int SAMPLES = 64;
    int best = 0;
    double best_d = dist2(0.0);
    // The coarse pass picks the right stretch of a curve that may approach p several times, which
    // the narrowing search alone could not tell apart. On equal distances the smaller parameter
    // stays.
    for (int i = 1; i <= SAMPLES; ++i) {
        const double d = dist2(static_cast<double>(i) / SAMPLES);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    // The search covers one sample step to each side of the best, cut to 0..1: best = 0 gives 0 to
    // 1/64, best = 32 gives 31/64 to 33/64.
    double lo = std::max(0.0, (best - 1.0) / SAMPLES), hi = std::min(1.0, (best + 1.0) / SAMPLES);
    // Each round keeps two thirds of the interval, so 60 rounds shrink a width of 2/64 to about
    // 1e-12, well below float precision.
    for (int i = 0; i < 60; ++i) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (dist2(m1) <= dist2(m2))
            hi = m2;
        else
            lo = m1;
    }
    return (lo + hi) / 2;
}

FLOAT_POINT toFloat(const DPOINT& p) { return FLOAT_POINT(static_cast<float>(p.x), static_cast<float>(p.y)); }

// Three arrays made together; deleted unless released.
struct ARRAY_TRIPLE {
    FLOAT_POINT_ARRAY* a[3] = {nullptr, nullptr, nullptr};
    ~ARRAY_TRIPLE() {
        for (FLOAT_POINT_ARRAY* p : a) delete p;
    }
    // Call this once the curve owns the arrays; otherwise the destructor deletes arrays that are
    // still linked into it.
    void release() noexcept { a[0] = a[1] = a[2] = nullptr; }
};

}  // namespace

// ---------------------------------------------------------------------------
// Conversion

void POLYCUR::changeToBezierCurve() {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    if (isBezierCurve() || !v) return;
    const std::int32_t n = v->viewCount();
    // Both handle arrays are made before the curve is touched, so a failed allocation leaves it in
    // its spline form.
    FLOAT_POINT_ARRAY* in = newPointArray(n, LOC_CHANGE);
    if (!in) return;
    FLOAT_POINT_ARRAY* out = newPointArray(n, LOC_CHANGE);
    if (!out) {
        delete in;
        return;
    }
    const Boolean closed = isClosed();
    // Every handle starts on its knot: one-knot loops, the closing pair of
    // an open curve and straight segments keep it there.
    for (std::int32_t i = 0; i < n; ++i) {
        const FLOAT_POINT p = pointAt(v, i);
        in->setPointAt(i, p);
        out->setPointAt(i, p);
    }
    const std::int32_t loops = viewLoopCount();
    std::int32_t first = 0;
    for (std::int32_t l = 0; l < loops && first < n; ++l) {
        // The stored loop count is cut to the knots that remain, so the indexes written below stay
        // inside arrays of n points.
        const std::int32_t count = loops <= 1 ? n : std::clamp(viewNumPtsOfLoop(l), 0, n - first);
        // An open loop has one segment fewer than knots, and a loop of fewer than two knots has
        // none.
        const std::int32_t segments = count < 2 ? 0 : closed ? count : count - 1;
        for (std::int32_t k = 0; k < segments; ++k) {
            // A straight or invisible segment keeps its handles on its knots.
            FLOAT_POINT p[4];
            loopSegment(first, count, closed, k, TRUE, p);
            out->setPointAt(first + k, p[1]);
            // The remainder wraps within the loop, not within the whole array: with first = 4 and
            // count = 3, segment k = 2 ends on 4 + 3 % 3 = 4, the loop's own first knot.
            in->setPointAt(first + (k + 1) % count, p[2]);
        }
        first += count;
    }
    for (auto [slot, array] : {std::pair{IN_CNTRL_LINK, in}, std::pair{OUT_CNTRL_LINK, out}}) {
        PERS_OBJECT* old = viewLinkSlot(slot).object;
        if (old != array) delete old;
        linkOwned(slot, array);
    }
    // The form flag changes only after both handle arrays are linked, because the box calculation
    // that follows already sees a Bezier curve.
    setBezierForm(TRUE);
    _calBBox();
}

// ---------------------------------------------------------------------------
// Control line

void POLYCUR::getBesierCntrlPts(GEOM_COMP** line_out, Boolean* is_bezier) {
    ENGINE_ROUTINE;
    *line_out = nullptr;
    if (!isBezierCurve()) {
        *is_bezier = FALSE;
        return;
    }
    const FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v || !hasControlPoints()) return;
    const std::int32_t k = knot_index;
    if (k < 0 || k >= v->viewCount()) return;
    // Only one line is shown at a time.
    removeBezierCntrlLine();
    // work_point keeps the knot's position, which is also the middle point of the new line,
    // between its in-handle and its out-handle.
    work_point = pointAt(v, k);
    auto* line = new (std::nothrow) BEZIER_CNTRL_LINE(pointAt(viewInCntrlPts(), k), work_point,
                                                      pointAt(viewOutCntrlPts(), k));
    if (!line) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CNTRL_LINE);
        return;
    }
    if (statusFailed()) {
        delete line;
        return;
    }
    // The member is set before the line is shown, so from here on each failure has to clear it
    // again along with deleting the line.
    cntrl_line = line;
    RBAND_REND_LAYER* layer = viewRbandRendLayer();
    GEOMETRY_HOST* host = geometryState().host;
    if (layer && host) host->addShape(layer, line, 1);
    if (!statusFailed()) line->showKnots();
    if (statusFailed()) {
        // The line's own layer tells whether it was really added. It has to leave that layer
        // before the delete, or the layer would be left with a dead shape.
        RBAND_REND_LAYER* shown_in = line->viewRbandRendLayer();
        if (shown_in && host) host->removeShape(shown_in, line, 1);
        delete line;
        cntrl_line = nullptr;
        return;
    }
    *is_bezier = TRUE;
    *line_out = line;
}

void POLYCUR::removeBezierCntrlLine() {
    ENGINE_ROUTINE;
    if (!cntrl_line) return;
    RBAND_REND_LAYER* layer = cntrl_line->viewRbandRendLayer();
    // A line that reports no layer of its own is looked for in the curve's layer, where
    // getBesierCntrlPts adds it.
    if (!layer) layer = viewRbandRendLayer();
    GEOMETRY_HOST* host = geometryState().host;
    if (layer && host) host->removeShape(layer, cntrl_line, 1);
    delete cntrl_line;
    cntrl_line = nullptr;
}

// ---------------------------------------------------------------------------
// Drags

void POLYCUR::moveBezierCntrlPts(const FLOAT_POINT& point, BBOX&, std::int32_t knot) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = viewVertices();
    FLOAT_POINT_ARRAY* in = viewInCntrlPts();
    FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
    if (!v || !in || !out || !cntrl_line || !hasControlPoints() || knot < 0 || knot >= v->viewCount()) return;
    // Only the first move of a drag stores the box, so cntrl_line_box keeps the extent from before
    // the drag however many moves follow. compBezierKnotMoveDamage sets the flag again for the
    // next drag.
    if (take_start_box) {
        _calBBox();
        if (statusFailed()) return;
        viewBBox(cntrl_line_box);
        take_start_box = FALSE;
    }
    setBBox(FLOAT_BBOX());
    const FLOAT_POINT old_knot = pointAt(v, knot);
    // A single-handle set of point 0 leaves the flag as given: start from
    // "not whole" so that an earlier whole move does not stand for it.
    std::uint32_t which = 0;
    std::uint8_t whole = 0;
    cntrl_line->viewLastEdit(&which, &whole);
    // The edit is copied into members because _noteBezierCurveChange chooses from them which
    // neighbours to draw.
    cntrl_line_word = static_cast<std::int32_t>(which);
    cntrl_line_flag = whole ? TRUE : FALSE;
    if (cntrl_line_flag) {
        // The curve around the knot is drawn once with the old points and once with the new ones.
        // This first call must come before the writes, since it finds the knot by its old
        // coordinates; the second call looks for the new ones.
        _noteBezierCurveChange(old_knot);
        if (statusFailed()) return;
        FLOAT_POINT p;
        // The control line numbers its points 0 for the in-handle, 1 for the knot and 2 for the
        // out-handle.
        cntrl_line->viewPoint(p, 0);
        in->setPointAt(knot, p);
        cntrl_line->viewPoint(p, 1);
        v->setPointAt(knot, p);
        cntrl_line->viewPoint(p, 2);
        out->setPointAt(knot, p);
        _calBBox();
        if (statusFailed()) return;
        _noteBezierCurveChange(pointAt(v, knot));
    } else if (which == 1 || which == 2) {
        _calBBox();
        if (statusFailed()) return;
        _noteBezierCurveChange(old_knot);
        if (statusFailed()) return;
        (which == 1 ? in : out)->setPointAt(knot, point);
        _calBBox();
        if (statusFailed()) return;
        // Only a handle has moved, so the knot is still found at its old position.
        _noteBezierCurveChange(old_knot);
    } else {
        _calBBox();  // nothing moved: the box emptied above comes back
    }
}

void POLYCUR::_noteBezierCurveChange(FLOAT_POINT curr_point) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v || !hasControlPoints()) return;
    FLOAT_POINT_ARRAY* in = viewInCntrlPts();
    FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
    // The previous local knots go first, so an early return below leaves no outdated edit window
    // behind.
    delete edit_window;
    edit_window = nullptr;
    const std::int32_t n = v->viewCount();
    std::int32_t i = 0;
    while (i < n && !samePoint(pointAt(v, i), curr_point)) ++i;
    // No knot has these coordinates, so there is nothing to draw. Among knots that share a
    // position the lowest index is taken.
    if (i == n) return;
    std::int32_t first = 0, end = 0;
    loopBounds(i, &first, &end);
    const std::int32_t last = end - 1;
    // Neighbours wrap inside the knot's own loop: in a loop of knots 4 to 6, knot 4 has prev = 6
    // and next = 5.
    const std::int32_t prev = i == first ? last : i - 1;
    const std::int32_t next = i == last ? first : i + 1;
    std::vector<std::int32_t> local;
    // A moved knot changes the segments on both sides. The in-handle shapes only the segment
    // arriving from prev, the out-handle only the one leaving for next, so two knots are enough
    // for those.
    if (cntrl_line_flag)
        local = {prev, i, next};
    else if (cntrl_line_word == 1)
        local = {prev, i};
    else if (cntrl_line_word == 2)
        local = {i, next};
    else
        return;  // nothing moved: nothing to draw
    const auto count = static_cast<std::int32_t>(local.size());
    ARRAY_TRIPLE made;
    for (FLOAT_POINT_ARRAY*& a : made.a) {
        a = newPointArray(count, LOC_NOTE);
        if (!a) return;
    }
    for (std::int32_t j = 0; j < count; ++j) {
        // Points are copied with their leading word, so the local curve carries the same data per
        // knot as the full one.
        made.a[0]->setPointAt(j, storedPointAt(v, local[static_cast<std::size_t>(j)]));
        made.a[1]->setPointAt(j, storedPointAt(in, local[static_cast<std::size_t>(j)]));
        made.a[2]->setPointAt(j, storedPointAt(out, local[static_cast<std::size_t>(j)]));
    }
    RBAND_REND_LAYER* layer = viewRbandRendLayer();
    GEOMETRY_HOST* host = geometryState().host;
    if (!layer || !host) return;

    // The local curve (one loop) stands in for the curve while the layer
    // draws it; the guard puts the curve's own arrays, loops, walk mode and box back
    // on every path, and keeps the local knots in the edit window only when
    // the redraw went through.
    struct SWAP_GUARD {
        POLYCUR& curve;
        ARRAY_TRIPLE& local;
        FLOAT_POINT_ARRAY* own[3];
        PERS_OBJECT* loop_counts;
        std::int32_t loops;
        FLOAT_BBOX box;
        ~SWAP_GUARD() {
            FLOAT_POINT_ARRAY* local_knots = curve._detachVertices();
            curve.linkOwned(VERTEX_LINK, own[0]);
            curve.linkOwned(IN_CNTRL_LINK, own[1]);
            curve.linkOwned(OUT_CNTRL_LINK, own[2]);
            curve.linkOwned(LOOP_COUNTS_LINK, loop_counts);
            curve.saved_vertices = nullptr;
            curve.setBodyInt32(NUM_LOOPS_OFFSET, loops);
            curve.seg_walk_mode = -1;
            curve.setBBox(box);
            if (statusFailed()) {
                delete local_knots;
            } else {
                curve.edit_window = local_knots;
            }
            local.a[0] = nullptr;  // deleted above or kept in the edit window
        }
    };
    // The guard is declared after `made` and so runs before it: the curve has its own arrays back
    // by the time `made` deletes the local handle arrays. It must also be built before the links
    // change, because it records the old loop counts and box.
    SWAP_GUARD guard{*this, made, {v, in, out}, viewLinkSlot(LOOP_COUNTS_LINK).object,
                     viewBodyInt32(NUM_LOOPS_OFFSET), FLOAT_BBOX()};
    viewBBox(guard.box);
    saved_vertices = _detachVertices();
    linkOwned(VERTEX_LINK, made.a[0]);
    linkOwned(IN_CNTRL_LINK, made.a[1]);
    linkOwned(OUT_CNTRL_LINK, made.a[2]);
    // The local curve is a single loop, so the loop counts of the full curve must not be applied
    // to its two or three knots.
    linkOwned(LOOP_COUNTS_LINK, nullptr);
    setBodyInt32(NUM_LOOPS_OFFSET, 1);
    // With this mode two local knots of an open curve give one segment; otherwise
    // viewNumBezierSegments would add a second one running back.
    seg_walk_mode = 3;
    host->redrawShape(layer, this, TRUE);
}

void POLYCUR::compBezierKnotMoveDamage(const FLOAT_POINT&, BBOX& damage) {
    ENGINE_ROUTINE;
    const float s = viewKnotScale() > 0.0f ? viewKnotScale() : 1.0f;
    // The margin is 3 units divided by the scale, rounded up to whole units: scale 2 gives 2,
    // scale 0.5 gives 6. A scale of zero or less counts as 1.
    const auto margin = static_cast<std::int32_t>(std::ceil(3.0f / s));
    take_start_box = TRUE;
    // The damage starts from the box before the drag and then takes in the present one, so both
    // the place the curve left and the place it now fills are covered.
    damage = cntrl_line_box;
    _calBBox();
    if (statusFailed()) return;
    BBOX now;
    viewBBox(now);
    unite(damage, now);
    if (cntrl_line) {
        BBOX line_box;
        cntrl_line->viewBBox(line_box);
        widen(line_box, 1);
        unite(damage, line_box);
    }
    widen(damage, margin);
}

// ---------------------------------------------------------------------------
// Knot deletion and insertion

void POLYCUR::deleteBezierCurveKnot(const FLOAT_POINT&, BBOX& damage, const Boolean) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v || !hasControlPoints()) return;
    const std::int32_t n = v->viewCount();
    const std::int32_t k = knot_index;
    if (k < 0 || k >= n) return;
    _calBBox();
    if (statusFailed()) return;
    viewBBox(cntrl_line_box);
    damage = cntrl_line_box;
    // The rubber band is redrawn here with the old knots and again at the end with the new ones,
    // so this call has to precede the change of arrays.
    if (!_redrawRubberBand()) return;

    // The loop counts after the deletion (a loop left empty goes).
    const std::int32_t loops = viewLoopCount();
    const std::int32_t loop = loops > 1 ? loopOfIndex(k) : 0;
    std::vector<std::int32_t> counts;
    if (loops > 1) {
        for (std::int32_t l = 0; l < loops; ++l) {
            // Only the loop that holds the knot loses a point. With counts 3, 1, 4 and k = 3 the
            // middle loop becomes empty and is dropped, leaving 3, 4.
            const std::int32_t c = viewNumPtsOfLoop(l) - (l == loop ? 1 : 0);
            if (c > 0) counts.push_back(c);
        }
    }
    ARRAY_TRIPLE made;
    for (FLOAT_POINT_ARRAY*& a : made.a) {
        a = newPointArray(n - 1, LOC_DELETE);
        if (!a) return;
    }
    FLOAT_POINT_ARRAY* own[3] = {v, viewInCntrlPts(), viewOutCntrlPts()};
    for (std::int32_t i = 0, j = 0; i < n; ++i) {
        // Knots after k move down by one index in all three arrays, so every handle stays with its
        // knot.
        if (i == k) continue;
        for (int a = 0; a < 3; ++a) made.a[a]->setPointAt(j, storedPointAt(own[a], i));
        ++j;
    }
    // The new arrays go in; when the loop counts cannot follow, the old ones
    // come back.
    _detachVertices();
    linkOwned(VERTEX_LINK, made.a[0]);
    linkOwned(IN_CNTRL_LINK, made.a[1]);
    linkOwned(OUT_CNTRL_LINK, made.a[2]);
    if (loops > 1) setNumPtsOfLoops(counts.data(), static_cast<std::int32_t>(counts.size()));
    if (statusFailed()) {
        _detachVertices();
        linkOwned(VERTEX_LINK, own[0]);
        linkOwned(IN_CNTRL_LINK, own[1]);
        linkOwned(OUT_CNTRL_LINK, own[2]);
        return;  // `made` deletes the new arrays
    }
    // From here the new arrays belong to the curve, and the old ones can go because no later step
    // needs to bring them back.
    made.release();
    for (FLOAT_POINT_ARRAY* old : own) delete old;
    knot_loop = loop;
    _calBBox();
    if (statusFailed()) return;
    BBOX now;
    viewBBox(now);
    unite(damage, now);
    _redrawRubberBand();
}

// Returns the index of the segment's start knot, or -1. Both ends must match exactly and in this
// order, so a segment given from end to start is not found; of several equal ones the lowest index
// is returned.
std::int32_t POLYCUR::findBezierSegment(const FLOAT_POINT& start, const FLOAT_POINT& end) const {
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = v ? v->viewCount() : 0;
    const std::int32_t loops = viewLoopCount();
    for (std::int32_t j = 0; j < n; ++j) {
        std::int32_t next = j + 1;
        if (loops > 1) {
            std::int32_t first = 0, end_index = 0;
            loopBounds(j, &first, &end_index);
            // With several loops a loop's last knot is followed by that loop's first knot, not by
            // the next loop's.
            if (next >= end_index) next = first;
        } else if (next >= n) {
            // A single loop has a segment from the last knot to the first only when the closed
            // flag is set and there are at least two knots.
            if (!bodyFlag(CLOSED_OFFSET) || n < 2) break;
            next = 0;
        }
        if (samePoint(pointAt(v, j), start) && samePoint(pointAt(v, next), end)) return j;
    }
    return -1;
}

void POLYCUR::addBezierKnotBetween(const FLOAT_POINT& start_knot, const FLOAT_POINT& end_knot,
                                   const FLOAT_POINT& new_point, BBOX&) {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v || !hasControlPoints()) return;
    const std::int32_t j = findBezierSegment(start_knot, end_knot);
    if (j < 0) {
        // -1 tells the caller that no knot was inserted.
        knot_index = -1;
        return;
    }
    if (!_redrawRubberBand()) return;
    std::int32_t first = 0, end = 0;
    loopBounds(j, &first, &end);
    const std::int32_t next = j + 1 < end ? j + 1 : first;
    const FLOAT_POINT o = pointAt(viewOutCntrlPts(), j);
    const FLOAT_POINT i = pointAt(viewInCntrlPts(), next);
    // One handle at least 0.1 away from its knot is enough to treat the segment as curved.
    const bool curved = std::hypot(start_knot.x - o.x, start_knot.y - o.y) >= STRAIGHT_HANDLE_DISTANCE ||
                        std::hypot(end_knot.x - i.x, end_knot.y - i.y) >= STRAIGHT_HANDLE_DISTANCE;
    FLOAT_POINT start_out = o, new_in, knot, new_out, end_in = i;
    if (curved) {
        // De Casteljau at the curve's point nearest new_point: both halves
        // trace the old segment, the new knot lies on it.
        const DPOINT c[4] = {{start_knot.x, start_knot.y}, {o.x, o.y}, {i.x, i.y}, {end_knot.x, end_knot.y}};
        const double t = nearestParameter(c, {new_point.x, new_point.y});
        // Example with t = 0.5 and points (0,0), (0,4), (4,4), (4,0): a = (0,2), b = (2,4), d =
        // (4,2), then ab = (1,3) and bd = (3,3), and the new knot is (2,3). The outer handles
        // shorten to a and d.
        const DPOINT a = lerp(c[0], c[1], t), b = lerp(c[1], c[2], t), d = lerp(c[2], c[3], t);
        const DPOINT ab = lerp(a, b, t), bd = lerp(b, d, t);
        start_out = toFloat(a);
        new_in = toFloat(ab);
        knot = toFloat(lerp(ab, bd, t));
        new_out = toFloat(bd);
        end_in = toFloat(d);
    } else {
        FLOAT_POINT foot;
        float param = 0.0f;
        projectOnSegment(start_knot, end_knot, new_point, &foot, &param);
        // Both new handles sit on the new knot, so the two halves stay straight; the outer handles
        // keep their old values.
        knot = new_in = new_out = FLOAT_POINT(foot.x, foot.y);
    }
    _addBezierKnotBetween(start_knot, end_knot, knot, start_out, new_in, new_out, end_in);
    if (statusFailed()) return;
    _redrawRubberBand();
}

void POLYCUR::_addBezierKnotBetween(const FLOAT_POINT& start, const FLOAT_POINT& end, const FLOAT_POINT& new_knot,
                                    const FLOAT_POINT& start_out, const FLOAT_POINT& new_in,
                                    const FLOAT_POINT& new_out, const FLOAT_POINT& end_in) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v || !hasControlPoints()) return;
    const std::int32_t n = v->viewCount();
    // The segment is looked up again by its end points, so this method depends on no index from
    // its caller.
    const std::int32_t j = findBezierSegment(start, end);
    if (j < 0) {
        knot_index = -1;
        return;
    }
    std::int32_t first = 0, loop_end = 0;
    loopBounds(j, &first, &loop_end);
    const std::int32_t next = j + 1 < loop_end ? j + 1 : first;
    ARRAY_TRIPLE made;
    for (FLOAT_POINT_ARRAY*& a : made.a) {
        a = newPointArray(n + 1, LOC_ADD);
        if (!a) return;
    }
    FLOAT_POINT_ARRAY* own[3] = {v, viewInCntrlPts(), viewOutCntrlPts()};
    for (std::int32_t i = 0, at = 0; i < n; ++i) {
        for (int a = 0; a < 3; ++a) made.a[a]->setPointAt(at, storedPointAt(own[a], i));
        ++at;
        // The new knot goes directly behind the segment's start knot, also for a closing segment,
        // where it becomes the last knot of its loop.
        if (i == j) {
            made.a[0]->setPointAt(at, FLOAT_POINT(new_knot.x, new_knot.y));
            made.a[1]->setPointAt(at, FLOAT_POINT(new_in.x, new_in.y));
            made.a[2]->setPointAt(at, FLOAT_POINT(new_out.x, new_out.y));
            ++at;
        }
    }
    // The split segment's outer handles, written now that it is found.
    made.a[2]->setPointAt(j, FLOAT_POINT(start_out.x, start_out.y));
    // The insert moves the end knot up by one unless it lies before the new knot. With 4 knots,
    // splitting 1 to 2 puts the end handle at index 3; splitting the closing segment 3 to 0 leaves
    // it at index 0.
    made.a[1]->setPointAt(next > j ? next + 1 : next, FLOAT_POINT(end_in.x, end_in.y));

    const std::int32_t loops = viewLoopCount();
    // The loop and its count are read before the swap, while index j and the loop counts still
    // describe the same knots.
    const std::int32_t loop = loops > 1 ? loopOfIndex(j) : 0;
    const std::int32_t loop_count = loops > 1 ? viewNumPtsOfLoop(loop) : 0;
    _detachVertices();
    linkOwned(VERTEX_LINK, made.a[0]);
    linkOwned(IN_CNTRL_LINK, made.a[1]);
    linkOwned(OUT_CNTRL_LINK, made.a[2]);
    if (loops > 1) setNumPtsOfLoop(loop, static_cast<unsigned long>(loop_count) + 1);
    // If the loop count could not be raised, the old arrays return and `made`, not released,
    // deletes the new ones.
    if (statusFailed()) {
        _detachVertices();
        linkOwned(VERTEX_LINK, own[0]);
        linkOwned(IN_CNTRL_LINK, own[1]);
        linkOwned(OUT_CNTRL_LINK, own[2]);
        return;
    }
    made.release();
    for (FLOAT_POINT_ARRAY* old : own) delete old;
    // The inserted knot becomes the current one.
    knot_index = j + 1;
    _calBBox();
}

// ---------------------------------------------------------------------------
// The spline form's knot insert

void POLYCUR::clearFlag(int set, std::int32_t index) noexcept {
    // A bit outside the usable words is ignored, so clearing never has to enlarge the set.
    if (index < 0 || index / 32 >= usableFlagWords(set)) return;
    PERSD_ARRAY* a = viewFlagSet(set);
    // 32 bits share a word of 4 bytes: index 37 lies in word 1, at byte offset 4, as bit 5.
    std::uint8_t* at = a->viewElements() + 4 * (index / 32);
    const std::uint32_t word = getU32(at);
    const std::uint32_t cleared = word & ~(1u << (index % 32));
    // An unchanged word is not written, and the array is not marked as changed without reason.
    if (cleared == word) return;
    putU32(at, cleared);
    a->markChanged();
}

void POLYCUR::addKnotBetween(const FLOAT_POINT& start, const FLOAT_POINT& end, const FLOAT_POINT& new_knot,
                             BBOX& damage) {
    ENGINE_ROUTINE;
    // Puts the closed flag and the walk mode back on every return, whatever the steps in between
    // do to them.
    struct RESTORE {
        POLYCUR& curve;
        Boolean closed;
        std::int16_t mode;
        ~RESTORE() {
            curve.setBodyFlag(CLOSED_OFFSET, closed);
            curve.seg_walk_mode = mode;
        }
    } restore{*this, bodyFlag(CLOSED_OFFSET), seg_walk_mode};
    knot_moving = FALSE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v) return;
    const std::int32_t n = v->viewCount() + 1;  // after the insert
    // Every bit set that exists holds a bit for each knot to come before the
    // knot goes in, so the bits can follow it without allocating.
    for (int set = 0; set < 3; ++set) {
        if (!viewFlagSet(set) || (n - 1) / 32 < usableFlagWords(set)) continue;
        // Setting the highest bit makes the set grow to the word it needs, and clearing it again
        // leaves only the room. Going from 32 to 33 knots needs bit 32, the first of word 1. A
        // failure here returns before the curve has changed.
        setFlag(set, n - 1, LOC_SPLINE_ADD);
        if (statusFailed()) return;
        clearFlag(set, n - 1);
    }
    if (!_redrawRubberBand()) return;
    ANALYTIC_SHAPE::_addKnotBetween(start, end, new_knot);
    if (statusFailed()) return;
    const std::int32_t c = knot_index;
    // Index c - 1 is read below, so a knot index of 0 or less moves no bits.
    if (c > 0) {
        for (int set = 0; set < 3; ++set) {
            if (!viewFlagSet(set)) continue;
            // Running downwards reads each bit before it is overwritten. With n = 5 and c = 2, bit
            // 4 takes bit 3 and bit 3 takes bit 2; bit 2 is then filled from bit 1, the segment
            // that was split.
            for (std::int32_t j = n - 1; j > c; --j) {
                if (viewFlag(set, j - 1))
                    setFlag(set, j, LOC_SPLINE_ADD);
                else
                    clearFlag(set, j);
            }
            // Both halves of the split segment are drawn as it was.
            if (viewFlag(set, c - 1))
                setFlag(set, c, LOC_SPLINE_ADD);
            else
                clearFlag(set, c);
        }
    }
    _calBBox();
    if (statusFailed()) return;
    viewBBox(damage);
    _redrawRubberBand();
}
