// LOOP: edited copies for knot and handle drags, and cutting element ranges
// out of a loop.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/loops/loop.h"

namespace {

constexpr const char* LOC_REAPPEAR = "LOOP::reappearOriginalLoop ( )";
constexpr const char* LOC_DELETE_BETWEEN =
    "LOOP::deleteBetween(SHAPE_ELMT * after_this_shp_elmt_ptr, SHAPE_ELMT * "
    "before_this_shp_elmt_ptr)";
// Used when a reference element is not in the loop; running out of memory in the same method
// reports LOC_DELETE_BETWEEN instead.
constexpr const char* LOC_RANGE = "LOOP::deleteBetween( )";

// Handles closer than this to their knot in x and in y lie on it.
constexpr float ON_KNOT = 0.001f;
// A segment flag for a whole curve made from a straight element.
constexpr std::int16_t WHOLE_SEGMENT = 10;

// The test is per axis, not by distance: offsets of (0.0009, 0.0009) count as the same point,
// while (0, 0.002) differs because one axis reaching 0.001 is enough.
bool differs(const FLOAT_POINT& a, const FLOAT_POINT& b) {
    return std::fabs(a.x - b.x) >= ON_KNOT || std::fabs(a.y - b.y) >= ON_KNOT;
}

void toControls(const FLOAT_POINT c[4], CONTROL_PT out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = {c[i].x, c[i].y};
}

// The element becomes the straight element from a to b.
void makeLine(SHAPE_ELMT* e, const FLOAT_POINT& a, const FLOAT_POINT& b) { e->setElement(SHAPE_LINE(a, b)); }

// The element becomes the curve with control points c: a curve keeps its
// body, a straight element is replaced by a new curve element in the list.
void makeCurve(SHAPE_ELMT_LIST* list, SHAPE_ELMT* e, const FLOAT_POINT c[4]) {
    CONTROL_PT cp[4];
    toControls(c, cp);
    // A curve is edited in place, so pointers to e stay valid. In the straight case below e is
    // deleted, so a caller must not use its element pointer after this call.
    if (BEZIER_CURVE* curve = e->viewCurve()) {
        curve->setControlPts(cp);
        return;
    }
    std::unique_ptr<SHAPE_ELMT> made(new (std::nothrow) SHAPE_ELMT(SHAPE_ELMT_CURVE, 0.0f, 1.0f, cp, WHOLE_SEGMENT));
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REAPPEAR);
        return;
    }
    // The constructor has no return value, so a failure inside it shows up in the status; the
    // half-made element is then freed and e stays in the list.
    if (statusFailed()) return;
    made->setOwner(e->viewOwner());
    Boolean found = FALSE;
    // The cursor is saved around the replacement so that a caller walking the list keeps its
    // place.
    list->pushCursor();
    list->replace(e, made.get(), &found);
    list->popCursor();
    if (statusFailed() || !found) return;
    // Ownership changes hands here: the list now links the new element, and e, no longer linked,
    // is deleted. On the failure path above it is the other way round, and the list still holds e.
    made.release();
    delete e;
}

// The element becomes the curve c when it is one, else the line c[0]-c[3].
void reshape(SHAPE_ELMT_LIST* list, SHAPE_ELMT* e, const FLOAT_POINT c[4]) {
    // For a straight element c[1] and c[2] are ignored, so callers can change one end in c and
    // pass it on without knowing the kind of element.
    if (e->viewCurve())
        makeCurve(list, e, c);
    else
        makeLine(e, c[0], c[3]);
}

// Inserts after element index the line from c[0] to c[3] (as_curve false)
// or the curve c.
void insertAfter(SHAPE_ELMT_LIST* list, std::int32_t index, bool as_curve, const FLOAT_POINT c[4]) {
    list->pushCursor();
    // Called for its effect on the cursor: addAfter inserts behind the element the cursor stands
    // on. The saved cursor is restored at the end.
    list->viewElmtAt(index);
    if (as_curve) {
        CONTROL_PT cp[4];
        toControls(c, cp);
        list->addAfter(SHAPE_ELMT_CURVE, 0.0f, 1.0f, cp, WHOLE_SEGMENT);
    } else {
        list->addAfter(c[0], c[3]);
    }
    list->popCursor();
}

// A straight element's end points, a curve's control points.
void controlsOf(const SHAPE_ELMT* e, FLOAT_POINT c[4]) { e->viewControlPts(c); }

// Whether the n cached vertices are the ends of the n elements in order (the
// polyline constructor's order) rather than their starts (getVertices).
bool listsEnds(SHAPE_ELMT_LIST* list, const FLOAT_POINT* vertices, std::int32_t n) {
    // For a triangle built from points A, B, C the elements run C-A, A-B, B-C, so the ends A, B, C
    // match the cache. A cache from getVertices would list C, A, B and fail at the first element.
    // The comparison is exact, so a cache that differs at all is treated as listing starts and
    // gets rebuilt.
    bool ends = true;
    list->pushCursor();
    std::int32_t i = 0;
    for (SHAPE_ELMT* e = list->viewFirstElmt(); e && ends; e = list->viewNextElmt(), ++i) {
        const FLOAT_POINT end = e->viewEndPt();
        ends = i < n && end.x == vertices[i].x && end.y == vertices[i].y;
    }
    list->popCursor();
    // The count must match too, otherwise a cache with more entries than elements would pass on
    // its first n.
    return ends && i == n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Edited copies

void LOOP::reappearOriginalLoop(std::int32_t edit_type, std::int32_t k, FLOAT_POINT pt, LOOP** new_loop) {
    ENGINE_ROUTINE;
    *new_loop = nullptr;
    if (!vertices_) getVertices();
    if (statusFailed()) return;
    const std::int32_t n = viewNumOfElmts();
    const bool insert = edit_type == 3;
    // An insertion accepts k == n (after the last vertex), a move stops at n - 1. When vertices
    // and elements are not one to one, as when a curve contributes several discrete points, k
    // cannot name a knot, and the arguments -1, -1 make editCopy report the ordinal error and
    // return null.
    std::unique_ptr<LOOP> copy(num_vertices_ == n ? editCopy(k, insert ? n : n - 1) : editCopy(-1, -1));
    if (!copy) return;
    // The knot is the end of element k. A cache listing ends has it as
    // vertex k and is edited in place; one listing starts (getVertices) is
    // rebuilt from the edited elements, in the same order.
    const bool ends = listsEnds(elmts_, vertices_, n);
    SHAPE_ELMT_LIST* list = copy->elmts_;
    FLOAT_POINT c[4];
    if (!insert) {
        SHAPE_ELMT* e = list->viewElmtAt(k);
        // The element after the last is element 0: with n = 4 and k = 3 the elements 3 and 0 meet
        // at the knot. Both must take pt, or the chain would no longer close there.
        SHAPE_ELMT* next = list->viewElmtAt(k + 1 == n ? 0 : k + 1);
        controlsOf(e, c);
        c[3] = pt;
        reshape(list, e, c);
        controlsOf(next, c);
        c[0] = pt;
        if (!statusFailed()) {
            reshape(list, next, c);
        }
        if (statusFailed()) return;
        if (ends) copy->vertices_[k] = pt;
    } else if (ends) {
        // The new array is filled from this loop's vertices with pt placed before vertex k: A, B,
        // C with k = 1 becomes A, pt, B, C.
        FLOAT_POINT* made = new (std::nothrow) FLOAT_POINT[static_cast<std::size_t>(n) + 1];
        if (!made) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REAPPEAR);
            return;
        }
        std::int32_t w = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            if (i == k) made[w++] = pt;
            made[w++] = vertices_[i];
        }
        // The loop above stops at n - 1, so an insertion at k == n is appended here, giving A, B,
        // C, pt.
        if (k == n) made[w++] = pt;
        delete[] copy->vertices_;
        copy->vertices_ = made;
        copy->num_vertices_ = n + 1;
    }
    if (insert) {
        // Inserting after the last vertex splits element 0, which starts at that vertex. With
        // elements C-A, A-B, B-C, element 0 becomes pt-A and C-pt is appended, so the ends read A,
        // B, C, pt, the same order as the vertex array made above.
        if (k == n) {
            SHAPE_ELMT* first = list->viewElmtAt(0);
            controlsOf(first, c);
            const FLOAT_POINT o = c[0];
            c[0] = pt;
            reshape(list, first, c);
            if (!statusFailed()) list->_addAtEnd(o, pt);
        } else {
            // Element k is cut short at pt, and a line from pt to its old end follows it. For A-B
            // with k = 1 this gives A-pt, pt-B, which again matches the vertex order.
            SHAPE_ELMT* e = list->viewElmtAt(k);
            controlsOf(e, c);
            const FLOAT_POINT o = c[3];
            c[3] = pt;
            reshape(list, e, c);
            // The bridge is inserted as a line, so the two middle points are not read.
            const FLOAT_POINT bridge[4] = {pt, pt, o, o};
            if (!statusFailed()) insertAfter(list, k, false, bridge);
        }
        if (statusFailed()) return;
    }
    *new_loop = copy->finishEdit(*this, !ends) ? copy.release() : nullptr;
}

void LOOP::reappearOriginalLoop(std::int32_t k, FLOAT_POINT pt, std::int32_t side, LOOP** new_loop) {
    ENGINE_ROUTINE;
    *new_loop = nullptr;
    const std::int32_t n = viewNumOfElmts();
    // An empty loop gives last = -1, so every k is refused.
    std::unique_ptr<LOOP> copy(editCopy(k, n - 1));
    if (!copy) return;
    SHAPE_ELMT_LIST* list = copy->elmts_;
    if (side == 2 || side == 0) {
        const bool out = side == 2;
        // The outgoing handle of knot k belongs to element k, the incoming one to the element that
        // ends there. With n = 4, side 0 of knot 0 is therefore control point 2 of element 3.
        SHAPE_ELMT* d = list->viewElmtAt(out ? k : (k == 0 ? n - 1 : k - 1));
        FLOAT_POINT c[4];
        controlsOf(d, c);
        // The knot, the dragged handle and the other handle with its knot.
        const int knot = out ? 0 : 3, handle = out ? 1 : 2, other = out ? 2 : 1, other_knot = out ? 3 : 0;
        if (differs(pt, c[knot])) {
            c[handle] = pt;
            // A straight element has no handles of its own, so the handle not being dragged is put
            // on its own knot. Dragging the start handle of (0,0)-(9,0) to (3,3) gives the control
            // points (0,0), (3,3), (9,0), (9,0).
            if (!d->viewCurve()) c[other] = c[other_knot];
            makeCurve(list, d, c);
        } else if (!d->viewCurve()) {
            c[knot] = pt;
            makeLine(d, c[0], c[3]);
        } else if (!differs(c[other], c[other_knot])) {
            c[knot] = pt;
            makeLine(d, c[0], c[3]);
        } else {
            c[handle] = pt;
            makeCurve(list, d, c);
        }
        if (statusFailed()) return;
    }
    *new_loop = copy->finishEdit(*this, true) ? copy.release() : nullptr;
}

// Here knot k is the start of element k, whereas in the polygon form it is the end of element k.
// The two handle arguments are read only for an insertion; a move shifts the handles the loop
// already has.
void LOOP::reappearOriginalLoop(std::int32_t edit_type, std::int32_t k, FLOAT_POINT knot, FLOAT_POINT handle_in,
                                FLOAT_POINT handle_out, LOOP** new_loop) {
    ENGINE_ROUTINE;
    *new_loop = nullptr;
    const std::int32_t n = viewNumOfElmts();
    std::unique_ptr<LOOP> copy(editCopy(k, n - 1));
    if (!copy) return;
    SHAPE_ELMT_LIST* list = copy->elmts_;
    const std::int32_t before = k == 0 ? n - 1 : k - 1;
    FLOAT_POINT c[4];
    if (edit_type != 3) {
        SHAPE_ELMT* d = list->viewElmtAt(k);
        controlsOf(d, c);
        if (d->viewCurve()) {
            // The handle moves by the same offset as the knot, so the direction and length of the
            // handle are kept: moving the knot from (10,10) to (13,14) takes a handle at (12,10)
            // to (15,14).
            const FLOAT_POINT delta = knot - c[0];
            c[0] = knot;
            c[1] = c[1] + delta;
            makeCurve(list, d, c);
        } else {
            makeLine(d, knot, c[3]);
        }
        // The preceding element is fetched after the first edit, so in a loop of one element,
        // where both are the same, the second edit builds on the first.
        SHAPE_ELMT* prev = statusFailed() ? nullptr : list->viewElmtAt(before);
        if (prev) {
            controlsOf(prev, c);
            if (prev->viewCurve()) {
                const FLOAT_POINT delta = knot - c[3];
                c[3] = knot;
                c[2] = c[2] + delta;
                makeCurve(list, prev, c);
            } else {
                makeLine(prev, c[0], knot);
            }
        }
    } else {
        // The element ending at knot k is split in two at the new knot. For k = 0 that is the last
        // element, and the second half becomes the new end of the list.
        SHAPE_ELMT* d = list->viewElmtAt(before);
        controlsOf(d, c);
        const bool curve = d->viewCurve() != nullptr;
        // The halves are decided separately: one becomes a curve when the new knot's handle on its
        // side is off the knot, or when the original curve had a handle off its far knot.
        // Splitting a line with only handle_out pulled away gives a line followed by a curve.
        const bool first_curve = differs(handle_in, knot) || (curve && differs(c[1], c[0]));
        const bool second_curve = differs(handle_out, knot) || (curve && differs(c[2], c[3]));
        // For a straight element its end points stand in for the handles it lacks. Both halves are
        // set up before the element is changed.
        const FLOAT_POINT second[4] = {knot, handle_out, curve ? c[2] : c[3], c[3]};
        const FLOAT_POINT first[4] = {c[0], curve ? c[1] : c[0], handle_in, knot};
        if (first_curve) {
            makeCurve(list, d, first);
        } else {
            makeLine(d, c[0], knot);
        }
        // The position is passed as an index because makeCurve may have replaced and deleted d;
        // the replacement sits at the same index.
        if (!statusFailed()) insertAfter(list, before, second_curve, second);
    }
    if (statusFailed()) return;
    *new_loop = copy->finishEdit(*this, true) ? copy.release() : nullptr;
}

LOOP* LOOP::editCopy(std::int32_t k, std::int32_t last) {
    if (k < 0 || k > last) {
        reportError(LL_ORDINAL_OUT_OF_BOUNDS, LL_MSG_ORDINAL_OUT_OF_BOUNDS, LOC_REAPPEAR);
        return nullptr;
    }
    std::unique_ptr<LOOP> copy(new (std::nothrow) LOOP);
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REAPPEAR);
        return nullptr;
    }
    *copy = *this;
    // The assignment reports failures through the status, in which case the partial copy is freed
    // here. A successful copy still has an unknown kind and depth -1, which finishEdit fills in.
    return statusFailed() ? nullptr : copy.release();
}

bool LOOP::finishEdit(const LOOP& source, bool fresh_vertices) {
    ENGINE_ROUTINE;
    if (statusFailed()) return false;
    // Resetting the kind forces viewKind to look at the edited elements, since an edit can turn a
    // polygon into a curve loop or back.
    kind_ = LOOP_KIND_UNKNOWN;
    viewKind();
    if (fresh_vertices) getVertices();
    if (statusFailed()) return false;
    // The area copied from the source no longer fits the edited outline; it is worked out again
    // once the vertices are up to date.
    area_ = 0.0f;
    _calArea(nullptr);
    if (statusFailed()) return false;
    _calBBox();
    depth_ = source.depth_;
    return !statusFailed();
}

// ---------------------------------------------------------------------------
// Element ranges

void LOOP::deleteBetween(SHAPE_ELMT* after_this_shp_elmt_ptr, SHAPE_ELMT* before_this_shp_elmt_ptr) {
    ENGINE_ROUTINE;
    const std::vector<SHAPE_ELMT*> elements = elmts_ ? elmts_->elements() : std::vector<SHAPE_ELMT*>();
    const auto n = static_cast<std::int32_t>(elements.size());
    // Positions of the first match of each element; -1 means not found.
    std::int32_t k = -1, l = -1;
    for (std::int32_t i = 0; i < n; ++i) {
        SHAPE_ELMT* e = elements[static_cast<std::size_t>(i)];
        if (e == after_this_shp_elmt_ptr && k < 0) k = i;
        if (e == before_this_shp_elmt_ptr && l < 0) l = i;
    }
    if (k < 0 || l < 0) {
        reportError(LL_NO_POINT_OF_REFERENCE, LL_MSG_NO_POINT_OF_REFERENCE, LOC_RANGE);
        return;
    }
    // Nothing lies between direct neighbours, so the list and all element pointers stay as they
    // are.
    if (l == k + 1) return;
    std::unique_ptr<SHAPE_ELMT_LIST> rebuilt(new (std::nothrow) SHAPE_ELMT_LIST);
    if (!rebuilt) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DELETE_BETWEEN);
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        // With five elements, k = 1 and l = 4, the elements 0, 1 and 4 are kept. When l <= k no
        // index satisfies the test, so nothing is removed, but the elements are still replaced by
        // copies.
        if (k < i && i < l) continue;
        rebuilt->_addAtEnd(*elements[static_cast<std::size_t>(i)]);
        if (statusFailed()) return;
    }
    // The loop is changed only after every copy has succeeded; a failure before this point leaves
    // it as it was. From here on the caller's element pointers, including both arguments, are
    // dangling.
    delete elmts_;
    elmts_ = rebuilt.release();
    _bindElmts();
    // Vertices and crossing count described the old elements, so both go back to not computed.
    delete[] vertices_;
    vertices_ = nullptr;
    num_vertices_ = 0;
    num_xpoints_ = -1;
}

void LOOP::deleteAfter(SHAPE_ELMT* elmt) {
    ENGINE_ROUTINE;
    trimEnds(elmt, true);
}

void LOOP::deleteBefore(SHAPE_ELMT* elmt) {
    ENGINE_ROUTINE;
    trimEnds(elmt, false);
}

void LOOP::trimEnds(SHAPE_ELMT* elmt, bool after) {
    if (!elmts_) return;
    Boolean found = FALSE;
    elmts_->pushCursor();
    elmts_->find(elmt, &found);
    elmts_->popCursor();
    // Without this check an element from elsewhere would never turn up at the end of the list, and
    // the loop below would delete everything.
    if (!found) return;
    // Deletes from the outside in until elmt itself is the end: for A, B, C, D and deleteAfter(B),
    // D goes first and then C.
    for (;;) {
        SHAPE_ELMT* end = after ? elmts_->viewLastElmt() : elmts_->viewFirstElmt();
        if (!end || end == elmt) break;
        elmts_->deleteElmt(end);
        if (statusFailed()) return;
    }
    _bindElmts();
    delete[] vertices_;
    vertices_ = nullptr;
    num_vertices_ = 0;
}

// ---------------------------------------------------------------------------
// Rebuilding the outer outline of a self-crossing loop

namespace {

constexpr const char* LOC_RECREATE = "LOOP::recreateLoop (LOOP **new_loop_ptr)";
// Most scan lines probed for a crossing inside two elements.
constexpr int MOST_PROBES = 32;
// Crossings with the scan line closer than this to a knot are refused.
constexpr float NEAR_KNOT = 0.001f;
// A straight line meets a cubic curve in at most three points unless it lies along it.
constexpr int LINE_CROSSINGS = 3;

// A scan-line hit: the point, its parameter, the element and its tangent.
struct HIT {
    FLOAT_POINT point;
    PARAMETER para = 0.0f;
    SHAPE_ELMT* elmt = nullptr;
};

// Walks a loop's elements and crossing records, appending the walked
// outline to a new loop.
class OUTLINE_TRACER {
public:
    // Takes a snapshot of the element order, so the loop's elements must not be added, removed or
    // replaced while the tracer is in use.
    explicit OUTLINE_TRACER(LOOP& loop) {
        if (SHAPE_ELMT_LIST* list = loop.viewElmtList()) order_ = list->elements();
        for (std::size_t i = 0; i < order_.size(); ++i) index_[order_[i]] = i;
    }

    // The leftmost crossing of the horizontal segment from a to b and
    // whether it and the rightmost lie inside their elements.
    bool probe(const FLOAT_POINT& a, const FLOAT_POINT& b, HIT& left) {
        HIT right;
        // Infinite sentinels: any crossing, however far out, replaces them.
        left.point = FLOAT_POINT(std::numeric_limits<float>::infinity(), 0.0f);
        right.point = FLOAT_POINT(-std::numeric_limits<float>::infinity(), 0.0f);
        std::int32_t hits = 0;
        SHAPE_LINE segment(a, b);
        for (SHAPE_ELMT* e : order_) {
            std::uint16_t count = 0;
            FLOAT_POINT pts[LINE_CROSSINGS];
            float own[LINE_CROSSINGS], along[LINE_CROSSINGS];
            if (BEZIER_CURVE* curve = e->viewCurve()) {
                std::int16_t status = 0;
                curve->viewIntersectionWithLine(a, b, &status, &count, pts, own, along, LINE_CROSSINGS);
            } else if (SHAPE_LINE* line = e->viewLine()) {
                std::int16_t found = 0;
                line->intersect(segment, &found, pts, own, along);
                // A negative count is raised to 0 first; cast directly to the unsigned type, -1
                // would become 65535.
                count = static_cast<std::uint16_t>(std::max<std::int16_t>(found, 0));
            }
            if (statusFailed()) return false;
            // Bounded by the array size as well, in case the count exceeds the points that were
            // stored.
            for (std::uint16_t k = 0; k < count && k < LINE_CROSSINGS; ++k) {
                if (pts[k].x < left.point.x) left = HIT{pts[k], own[k], e};
                if (pts[k].x > right.point.x) right = HIT{pts[k], own[k], e};
            }
            hits += count;
        }
        // A hit at a parameter within 0.001 of 0 or 1 is at a knot, where it is ambiguous which of
        // two elements was met, so another scan line is needed.
        auto inside = [](PARAMETER t) { return t > NEAR_KNOT && std::fabs(1.0f - t) > NEAR_KNOT; };
        return hits > 0 && inside(left.para) && inside(right.para);
    }

    // The records met just before and just after the hit along the loop.
    void bracket(const HIT& hit, X_POINT** before, X_POINT** after) {
        *before = *after = nullptr;
        SHAPE_ELMT* e = hit.elmt;
        // The records must be in ascending parameter order. With records at 0.2 and 0.7, a hit at
        // 0.5 lies between them and both answers are found here. A hit at 0.1 yields just the
        // record after it, and the one before comes from the search through the preceding
        // elements.
        if (e->isIntersected()) {
            const std::int32_t c = e->viewNumOfXPoints();
            std::int32_t k = 0;
            while (k < c && record(e, k)->para_value < hit.para) ++k;
            if (k == 0) *after = record(e, 0);
            if (k >= c) *before = record(e, c - 1);
            if (c != 1 && k > 0 && k < c) {
                *before = record(e, k - 1);
                *after = record(e, k);
                return;
            }
        }
        if (!*after) {
            // The search wraps round the loop and may come back to e itself, whose first record is
            // then the next one met.
            SHAPE_ELMT* d = next(e);
            while (d != e && !d->isIntersected()) d = next(d);
            if (d->isIntersected()) *after = record(d, 0);
        }
        if (!*before) {
            SHAPE_ELMT* d = prev(e);
            while (d != e && !d->isIntersected()) d = prev(d);
            if (d->isIntersected()) *before = record(d, d->viewNumOfXPoints() - 1);
        }
    }

    // Traces the loop from start; false when the walk does not close within
    // its bound.
    bool trace(X_POINT* start, bool switch_rule, bool direction, LOOP* out, std::int32_t bound) {
        // p is true while walking against the element order. Every step walks to the next record,
        // crosses over to its partner on the other element and may turn round there.
        bool p = direction;
        X_POINT* r = start;
        for (std::int32_t step = 0; step < bound; ++step) {
            X_POINT* x = walkToNext(p, r, out);
            if (statusFailed() || !x || !x->partner) return false;
            r = x->partner;
            const float c = x->tangent.cross(r->tangent);
            // The sign of the cross product tells to which side the other strand leaves, and so
            // whether following the outline means going with or against its elements. switch_rule
            // selects which sign turns the walk round.
            if (switch_rule ? c > 0.0f : c < 0.0f) p = !p;
            // Coming back to the starting crossing closes the outline only when the walk also
            // heads the way it set out; otherwise it is merely passing through.
            if ((start == x || start == r) && p == direction) return true;
        }
        return false;
    }

private:
    static X_POINT* record(SHAPE_ELMT* e, std::int32_t k) {
        return e->viewXPointList()->viewXPointAt(static_cast<Ordinal>(k));
    }
    static std::int32_t recordIndex(SHAPE_ELMT* e, X_POINT* x) {
        for (std::int32_t k = 0; k < e->viewNumOfXPoints(); ++k)
            if (record(e, k) == x) return k;
        return -1;
    }
    SHAPE_ELMT* next(SHAPE_ELMT* e) { return order_[(index_[e] + 1) % order_.size()]; }
    // Adding size - 1 instead of subtracting 1 keeps the unsigned index from wrapping: position 0
    // of 5 gives 4.
    SHAPE_ELMT* prev(SHAPE_ELMT* e) { return order_[(index_[e] + order_.size() - 1) % order_.size()]; }

    // Appends the part of e between the parameters t0 < t1 (points a and b
    // for a straight element), reversed when walking against the elements.
    static void part(LOOP* out, SHAPE_ELMT* e, PARAMETER t0, PARAMETER t1, bool reversed) {
        if (BEZIER_CURVE* curve = e->viewCurve()) {
            FLOAT_POINT c[4];
            curve->viewControlPts(c);
            CONTROL_PT cp[4];
            toControls(c, cp);
            // A piece from 0 to 0.4 gets -1, from 0.4 to 1 gets 1 and from 0.2 to 0.6 gets 0; a
            // whole element gets -1 because the start is tested first.
            const std::int16_t flag = t0 <= 0.0f ? -1 : (t1 >= 1.0f ? 1 : 0);
            out->addAShapeElmt(e->viewType(), t0, t1, cp, flag);
            // The piece is appended with ascending parameters and then turned round in place, so
            // that it joins the piece walked before it.
            if (reversed && !statusFailed()) out->viewElmtList()->viewLastElmt()->reverse();
            return;
        }
        FLOAT_POINT a, b;
        e->viewPointOnCur(t0, a);
        e->viewPointOnCur(t1, b);
        if (reversed)
            out->addAShapeElmt(b, a);
        else
            out->addAShapeElmt(a, b);
    }

    X_POINT* walkToNext(bool p, X_POINT* r, LOOP* out) {
        SHAPE_ELMT* e = r->owner_elmt_ptr;
        const std::int32_t k = recordIndex(e, r);
        const std::int32_t c = e->viewNumOfXPoints();
        if (k < 0) return nullptr;
        if (p) {
            // No record is left on this element in the walking direction, so the rest of the
            // element is appended and the walk moves on to its neighbour. A rest within 0.001 of
            // the knot is left out, as it would be a sliver.
            if (k == 0) {
                if (r->para_value > NEAR_KNOT) part(out, e, 0.0f, r->para_value, true);
                return statusFailed() ? nullptr : walkWhole(true, prev(e), out);
            }
            // With records at 0.2 and 0.7, walking back from 0.7 appends the part between them
            // reversed and stops at the record at 0.2.
            X_POINT* x = record(e, k - 1);
            part(out, e, x->para_value, r->para_value, true);
            return x;
        }
        if (k == c - 1) {
            if (1.0f - r->para_value > NEAR_KNOT) part(out, e, r->para_value, 1.0f, false);
            return statusFailed() ? nullptr : walkWhole(false, next(e), out);
        }
        X_POINT* x = record(e, k + 1);
        part(out, e, r->para_value, x->para_value, false);
        return x;
    }

    X_POINT* walkWhole(bool p, SHAPE_ELMT* d, LOOP* out) {
        // Elements without crossings belong to the outline whole. The guard ends the walk after
        // one round when no element has a record.
        for (std::size_t guard = 0; !d->isIntersected() && guard < order_.size(); ++guard) {
            part(out, d, 0.0f, 1.0f, p);
            if (statusFailed()) return nullptr;
            d = p ? prev(d) : next(d);
        }
        if (!d->isIntersected()) return nullptr;
        // Walking backwards enters the element at its end, so its last record is met first;
        // walking forwards it is the first record.
        if (p) {
            X_POINT* x = record(d, d->viewNumOfXPoints() - 1);
            if (1.0f - x->para_value > NEAR_KNOT) part(out, d, x->para_value, 1.0f, true);
            return x;
        }
        X_POINT* x = record(d, 0);
        if (x->para_value > NEAR_KNOT) part(out, d, 0.0f, x->para_value, false);
        return x;
    }

    // Neighbours are found by position: index_ maps an element to its place in order_.
    std::vector<SHAPE_ELMT*> order_;
    std::unordered_map<SHAPE_ELMT*, std::size_t> index_;
};

}  // namespace

void LOOP::recreateLoop(LOOP** new_loop_ptr) {
    ENGINE_ROUTINE;
    *new_loop_ptr = nullptr;
    if (viewNumOfElmts() < 2) return;
    if (bbox_.isEmpty()) _calBBox();
    // bracket and the walk between records both rely on ascending parameters along the element.
    _sortXPoints();
    if (statusFailed()) return;
    OUTLINE_TRACER tracer(*this);
    // The scan line reaches 10 units past the box on both sides, so it starts and ends outside the
    // loop.
    const float xl = bbox_.left - 10.0f, xr = bbox_.right + 10.0f;
    float h = bbox_.bottom - bbox_.top;
    HIT hit;
    bool found = false;
    for (int probe = 0; probe < MOST_PROBES && !found; ++probe) {
        // The line moves towards the top side by halves: for a box from 0 to 80 it is tried at 40,
        // 20, 10 and so on, until both outermost hits lie inside elements.
        h /= 2.0f;
        const float y = bbox_.top + h;
        found = tracer.probe(FLOAT_POINT(xl, y), FLOAT_POINT(xr, y), hit);
        if (statusFailed()) return;
    }
    X_POINT* before = nullptr;
    X_POINT* after = nullptr;
    if (found) tracer.bracket(hit, &before, &after);
    if (!found || !before || !after) {
        reportInvalidInvocation(LOC_RECREATE);
        return;
    }
    std::unique_ptr<LOOP> traced[2] = {std::unique_ptr<LOOP>(new (std::nothrow) LOOP),
                                       std::unique_ptr<LOOP>(new (std::nothrow) LOOP)};
    if (!traced[0] || !traced[1]) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_RECREATE);
        return;
    }
    const std::int32_t bound = 2 * std::max(viewNumOfElmts(), viewNumOfXPoints());
    // The leftmost hit is on the outer outline. The first trace sets out forwards from the record
    // before it, the second backwards from the record after it, so both begin with the piece
    // holding the hit, in opposite directions.
    X_POINT* starts[2] = {before, after};
    for (int w = 0; w < 2; ++w) {
        if (!tracer.trace(starts[w], true, w == 1, traced[w].get(), bound)) {
            if (!statusFailed()) reportInvalidInvocation(LOC_RECREATE);
            return;
        }
        LOOP& l = *traced[w];
        // Tiny elements go first so that their unreliable directions do not block merging;
        // vertices, box and area are then taken from the cleaned elements.
        l._deleteTinyElmts();
        if (!statusFailed()) l._mergeCollinearLines();
        if (!statusFailed()) l.getVertices();
        if (!statusFailed()) l._calBBox();
        if (!statusFailed()) l._calArea(nullptr);
        if (statusFailed()) return;
    }
    // The trace enclosing the larger area is kept, whichever way it runs; on a tie it is the
    // second.
    const int keep = std::fabs(traced[0]->area_) > std::fabs(traced[1]->area_) ? 0 : 1;
    *new_loop_ptr = traced[keep].release();
    // Reached only when both traces succeeded, so every earlier return leaves the mark and the
    // records in place.
    self_cross_mark_ = FALSE;
    _clearXPoints();
}
