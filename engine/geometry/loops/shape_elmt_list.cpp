/*
 * Keeps the ordered segments of a closed outline in a linked list that owns them, and rebuilds,
 * scales, thins and combines such lists. New elements pass through link(), which either hands them
 * to the list or frees them, so a failed append leaks nothing. Walks move the list's single point
 * of reference; several methods bracket theirs with pushCursor and popCursor, and code that
 * deletes during a walk finds its place again before going on. The outline is treated as closed:
 * the last element is the neighbour of the first when testing adjacency, scaling, building curves
 * and reading knots. The knot walk keeps its own place in knot_elmt_ and knot_prev_ between calls.
 */
#include "engine/geometry/loops/shape_elmt_list.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"

namespace {

// Handle factor of the segments rebuilt from flattened curves.
constexpr float HANDLE_FACTOR = 0.15f;

constexpr const char* LOC_ADD_COPY = "SHAPE_ELMT_LIST::_addAtEnd( SHAPE_ELMT& shape_elmt )";
constexpr const char* LOC_ADD_LINE = "SHAPE_ELMT_LIST::_addAtEnd( const FLOAT_POINT& start_pt, const FLOAT_POINT& end_pt )";
constexpr const char* LOC_ADD_CURVE =
    "SHAPE_ELMT_LIST::_addAtEnd( const u_short elmt_type,  \t            const PARAMETER start_para, const PARAMETER "
    "end_para,  \t            const CONTROL_PT *bezcur_cntrl_pt_ptr,  const short segment_flag )";
constexpr const char* LOC_AFTER_LINE =
    "SHAPE_ELMT_LIST::addAfter ( const FLOAT_POINT& start_pt, const FLOAT_POINT& end_pt )";
constexpr const char* LOC_AFTER_CURVE =
    "SHAPE_ELMT_LIST::addAfter ( const u_short elmt_type,  \t            const PARAMETER start_para, const PARAMETER "
    "end_para,  \t            const CONTROL_PT *bezcur_cntrl_pt_ptr,  const short segment_flag )";
constexpr const char* LOC_TO_BEZIER = "SHAPE_ELMT_LIST::converToBezier(SHAPE_ELMT_LIST ** new_shape_elmt_list_ptr)";
constexpr const char* LOC_XOR =
    "Status_Code SHAPE_ELMT_LIST::XOR(SHAPE_ELMT_LIST* elmt_list_ptr, SHAPE_ELMT_LIST** new_elmt_list_ptr)";
constexpr const char* LOC_START = "SHAPE_ELMT_LIST::viewStartPt( FLOAT_POINT& )";

FLOAT_POINT midpoint(const FLOAT_POINT& a, const FLOAT_POINT& b) {
    return FLOAT_POINT((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f);
}

// a + 0.15 (a - b), leading word 0.
FLOAT_POINT handle(const FLOAT_POINT& a, const FLOAT_POINT& b) {
    return FLOAT_POINT(a.x + HANDLE_FACTOR * (a.x - b.x), a.y + HANDLE_FACTOR * (a.y - b.y));
}

}  // namespace

SHAPE_ELMT_LIST::~SHAPE_ELMT_LIST() { deleteAllElmts(); }

// Takes ownership of elmt whatever happens. A null elmt means the nothrow allocation failed and is
// reported under the caller's location. An element whose constructor reported an error is freed
// instead of linked, as is one arriving while an earlier failure still stands.
void SHAPE_ELMT_LIST::link(SHAPE_ELMT* elmt, bool after, const char* location) {
    if (!elmt) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    if (statusFailed()) {
        delete elmt;
        return;
    }
    if (after)
        LINKED_LIST::addAfter(elmt);
    else
        addAtEnd(elmt);
    // A refused element is held by nobody else, so it is freed here.
    if (statusFailed()) delete elmt;
}

// The list gets a copy with its own body but without owner loop or crossing records; the caller
// keeps shape_elmt.
void SHAPE_ELMT_LIST::_addAtEnd(const SHAPE_ELMT& shape_elmt) {
    ENGINE_ROUTINE;
    link(new (std::nothrow) SHAPE_ELMT(shape_elmt), false, LOC_ADD_COPY);
}

void SHAPE_ELMT_LIST::_addAtEnd(const FLOAT_POINT& start_pt, const FLOAT_POINT& end_pt) {
    ENGINE_ROUTINE;
    link(new (std::nothrow) SHAPE_ELMT(start_pt, end_pt), false, LOC_ADD_LINE);
}

// Any elmt_type but 5 makes the constructor fail with -3; link() then frees the bodiless element
// and the list stays as it was.
void SHAPE_ELMT_LIST::_addAtEnd(const std::uint16_t elmt_type, const PARAMETER start_para, const PARAMETER end_para,
                                const CONTROL_PT* bezcur_cntrl_pt_ptr, const std::int16_t segment_flag) {
    ENGINE_ROUTINE;
    link(new (std::nothrow) SHAPE_ELMT(elmt_type, start_para, end_para, bezcur_cntrl_pt_ptr, segment_flag), false,
         LOC_ADD_CURVE);
}

// The caller's pointer is nulled only on success, so a pointer that is still set afterwards means
// the caller still owns the element. XOR relies on this.
void SHAPE_ELMT_LIST::adoptAtEnd(SHAPE_ELMT** elmt_ptr) {
    ENGINE_ROUTINE;
    if (!*elmt_ptr) return;
    addAtEnd(*elmt_ptr);
    if (!statusFailed()) *elmt_ptr = nullptr;
}

// No position is passed, so the place is the list's current point of reference; set it by a walk
// or a find first.
void SHAPE_ELMT_LIST::addAfter(const FLOAT_POINT& start_pt, const FLOAT_POINT& end_pt) {
    ENGINE_ROUTINE;
    link(new (std::nothrow) SHAPE_ELMT(start_pt, end_pt), true, LOC_AFTER_LINE);
}

void SHAPE_ELMT_LIST::addAfter(const std::uint16_t elmt_type, const PARAMETER start_para, const PARAMETER end_para,
                               const CONTROL_PT* bezcur_cntrl_pt_ptr, const std::int16_t segment_flag) {
    ENGINE_ROUTINE;
    link(new (std::nothrow) SHAPE_ELMT(elmt_type, start_para, end_para, bezcur_cntrl_pt_ptr, segment_flag), true,
         LOC_AFTER_CURVE);
}

SHAPE_ELMT* SHAPE_ELMT_LIST::viewFirstElmt() {
    LL_Member member = nullptr;
    Boolean found = FALSE;
    viewFirst(&member, &found);
    return found ? static_cast<SHAPE_ELMT*>(member) : nullptr;
}

// Returns null at the end and also when there is no point of reference, so a walk ends quietly
// instead of raising a list error.
SHAPE_ELMT* SHAPE_ELMT_LIST::viewNextElmt() {
    LL_Member member = nullptr;
    Boolean found = FALSE;
    if (!hasPointOfReference()) return nullptr;
    viewNext(&member, &found);
    return found ? static_cast<SHAPE_ELMT*>(member) : nullptr;
}

// A snapshot in list order, for callers that change the list while going through it. The pointers
// are still owned by the list.
std::vector<SHAPE_ELMT*> SHAPE_ELMT_LIST::elements() {
    std::vector<SHAPE_ELMT*> out;
    out.reserve(static_cast<std::size_t>(viewCount()));
    pushCursor();
    for (SHAPE_ELMT* e = viewFirstElmt(); e; e = viewNextElmt()) out.push_back(e);
    popCursor();
    return out;
}

SHAPE_ELMT* SHAPE_ELMT_LIST::viewLastElmt() {
    LL_Member member = nullptr;
    Boolean found = FALSE;
    viewLast(&member, &found);
    return found ? static_cast<SHAPE_ELMT*>(member) : nullptr;
}

SHAPE_ELMT* SHAPE_ELMT_LIST::viewElmtAt(std::int32_t i) {
    if (i < 0 || i >= viewCount()) return nullptr;
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    viewAt(static_cast<Ordinal>(i), &member);
    return static_cast<SHAPE_ELMT*>(member);
}

// Elements are freed first and the list is emptied afterwards, so in between it holds freed
// pointers and the walk must not look into them. The remembered knot element goes too, since
// viewNextKnot would otherwise search for a freed one.
void SHAPE_ELMT_LIST::deleteAllElmts() {
    ENGINE_ROUTINE;
    for (SHAPE_ELMT* e = viewFirstElmt(); e; e = viewNextElmt()) delete e;
    removeAll();
    knot_elmt_ = nullptr;
}

// An element that is not in this list is left alone and not freed. The point of reference should
// not be relied on afterwards: the callers here restart at the first element or find a known one.
void SHAPE_ELMT_LIST::deleteElmt(SHAPE_ELMT* elmt) {
    ENGINE_ROUTINE;
    Boolean found = FALSE;
    find(elmt, &found);
    if (!found) return;
    removeMember(elmt);
    if (knot_elmt_ == elmt) knot_elmt_ = nullptr;
    delete elmt;
}

// When both pointers are the same nothing is done and *found stays FALSE, even if the element is
// in the list.
void SHAPE_ELMT_LIST::replace(SHAPE_ELMT* old_elmt, SHAPE_ELMT* new_elmt, Boolean* found) {
    ENGINE_ROUTINE;
    if (found) *found = FALSE;
    if (old_elmt != new_elmt) LINKED_LIST::replace(old_elmt, new_elmt, found);
}

// The wrap-around pair is settled first. Otherwise the walk stops at whichever of the two comes
// first, and only its successor decides: in e0, e1, e2, e3 the pair e0, e2 stops at e0, sees e1
// and gives FALSE. An element counts as adjacent to itself without a check that it is in the list.
void SHAPE_ELMT_LIST::areAdjacent(const SHAPE_ELMT* a, const SHAPE_ELMT* b, Boolean* adjacent) {
    ENGINE_ROUTINE;
    *adjacent = FALSE;
    if (a == b) {
        *adjacent = TRUE;
        return;
    }
    pushCursor();
    const SHAPE_ELMT* first = viewFirstElmt();
    const SHAPE_ELMT* last = viewLastElmt();
    if ((a == first && b == last) || (a == last && b == first)) {
        *adjacent = TRUE;
    } else {
        for (const SHAPE_ELMT* e = viewFirstElmt(); e; e = viewNextElmt()) {
            if (e != a && e != b) continue;
            const SHAPE_ELMT* next = viewNextElmt();
            if (next && (next == a || next == b)) *adjacent = TRUE;
            break;
        }
    }
    popCursor();
}

void SHAPE_ELMT_LIST::deleteXPoints() {
    ENGINE_ROUTINE;
    pushCursor();
    for (SHAPE_ELMT* e = viewFirstElmt(); e; e = viewNextElmt()) e->deleteXPoints();
    popCursor();
}

void SHAPE_ELMT_LIST::releaseCachedLoops() {
    ENGINE_ROUTINE;
    pushCursor();
    for (SHAPE_ELMT* e = viewFirstElmt(); e && !statusFailed(); e = viewNextElmt()) e->releaseCachedLoop();
    popCursor();
}

// Works from the last element to the first, so that each end point is set to the already scaled
// start of its successor and the joints stay exactly closed despite rounding. A scaled copy of the
// first element supplies the end of the last one. For the triangle (0, 0), (1, 0), (0, 1) and
// factor 2, the last element ends at (0, 0) and starts at (0, 2), which becomes the end of the
// middle one. A failure part way leaves the later elements scaled and the earlier ones not.
void SHAPE_ELMT_LIST::scale(float factor) {
    ENGINE_ROUTINE;
    SHAPE_ELMT* first = viewFirstElmt();
    if (!first) return;
    FLOAT_POINT s;
    {
        SHAPE_ELMT copy(*first);
        if (statusFailed()) return;
        copy.scale(factor, nullptr);
        if (statusFailed()) return;
        copy.viewPointOnCur(0.0f, s);
    }
    // The list is walked forwards only, so the order is collected here to be run through
    // backwards.
    std::vector<SHAPE_ELMT*> order;
    order.reserve(static_cast<std::size_t>(viewCount()));
    for (SHAPE_ELMT* e = first; e; e = viewNextElmt()) order.push_back(e);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        SHAPE_ELMT* e = *it;
        const FLOAT_POINT end = s;
        e->scale(factor, &end);
        if (statusFailed()) return;
        e->viewPointOnCur(0.0f, s);
    }
}

// An empty list is an error here, and out is then left untouched.
void SHAPE_ELMT_LIST::viewStartPt(FLOAT_POINT& out) {
    ENGINE_ROUTINE;
    SHAPE_ELMT* first = viewFirstElmt();
    if (!first) {
        reportError(LL_NO_POINT_OF_REFERENCE, LL_MSG_NO_POINT_OF_REFERENCE, LOC_START);
        return;
    }
    first->viewPointOnCur(0.0f, out);
}

// Length means the chord, so a curve that ends near its start counts as short however long it is;
// a length equal to min_length is short too. Lists of three or fewer elements are left alone.
void SHAPE_ELMT_LIST::removeShortElements(float min_length) {
    ENGINE_ROUTINE;
    if (min_length < 0.0f || viewCount() <= 3) return;
    SHAPE_ELMT* prev = nullptr;
    SHAPE_ELMT* cur = viewFirstElmt();
    while (cur) {
        FLOAT_POINT s0, s1;
        cur->viewPointOnCur(0.0f, s0);
        cur->viewPointOnCur(1.0f, s1);
        if (D2_VECTOR(s0, s1).viewLength() > min_length) {
            prev = cur;
            Boolean found = FALSE;
            // Puts the point of reference on cur, so that the next element is taken from there.
            find(cur, &found);
            cur = viewNextElmt();
            continue;
        }
        if (!prev) {
            // A short first element: its successor starts where it started.
            deleteElmt(cur);
            cur = viewFirstElmt();
            if (!cur) return;
            // The successor takes over the removed start point and is then measured again, as its
            // length has changed. On a curve only the first control point moves; the handles stay.
            FLOAT_POINT ctrl[4];
            cur->viewControlPts(ctrl);
            if (cur->viewLine()) {
                cur->viewLine()->define(s0, cur->viewLine()->viewEndPoint());
            } else if (BEZIER_CURVE* curve = cur->viewCurve()) {
                CONTROL_PT c[4] = {{s0.x, s0.y}, {ctrl[1].x, ctrl[1].y}, {ctrl[2].x, ctrl[2].y}, {ctrl[3].x, ctrl[3].y}};
                curve->setControlPts(c);
                if (statusFailed()) return;
            }
            continue;
        }
        deleteElmt(cur);
        // Factor 1 keeps the other points and only moves the end to s1, closing the gap. With prev
        // from (0, 0) to (10, 0) and a removed element from (10, 0) to (10, 0.2), prev now ends at
        // (10, 0.2), where the next element starts.
        prev->scale(1.0f, &s1);
        if (statusFailed()) return;
        Boolean found = FALSE;
        find(prev, &found);
        cur = viewNextElmt();
    }
}

// Turns runs of from_curve segments into curves, three segments to a curve, and copies the other
// elements. Each full curve ends in the middle of its third segment and the next begins there. For
// segments through (0, 0), (10, 0), (20, 10), (20, 20), the control points are (0, 0), (10, 0),
// (20, 8.5), (20, 15). On failure the partial list is freed and the result is null.
void SHAPE_ELMT_LIST::converToBezier(SHAPE_ELMT_LIST** new_shape_elmt_list_ptr) {
    ENGINE_ROUTINE;
    std::unique_ptr<SHAPE_ELMT_LIST> out(new (std::nothrow) SHAPE_ELMT_LIST);
    *new_shape_elmt_list_ptr = nullptr;
    if (!out) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_TO_BEZIER);
        return;
    }
    int group = 0;
    FLOAT_POINT c[4], pending_pt;
    bool pending = false;
    pushCursor();
    // If the outline ends in a flattened segment, the first element continues from that segment's
    // midpoint. That is why a midpoint still pending after the loop is not output: it is this same
    // point, already used as a start.
    if (SHAPE_ELMT* last = viewLastElmt(); last && last->from_curve) {
        pending_pt = midpoint(last->viewStartPt(), last->viewEndPt());
        pending = true;
    }
    auto appendLine = [&](const FLOAT_POINT& a, const FLOAT_POINT& b) {
        out->link(new (std::nothrow) SHAPE_ELMT(a, b), false, LOC_TO_BEZIER);
    };
    auto appendCurve = [&](const FLOAT_POINT* p, std::uint16_t method) {
        out->link(new (std::nothrow) SHAPE_ELMT(p, method), false, LOC_TO_BEZIER);
    };
    // A group left open by a straight element or the end of the list.
    auto closeGroup = [&] {
        // After one segment only c[0] and c[1] are set, after two c[0] to c[2], hence a line or a
        // quadratic.
        if (group == 1)
            appendLine(c[0], c[1]);
        else if (group == 2)
            appendCurve(c, BEZIER_FROM_QUADRATIC);
        group = 0;
    };
    for (SHAPE_ELMT* e = viewFirstElmt(); e && !statusFailed(); e = viewNextElmt()) {
        FLOAT_POINT s0, s1;
        e->viewPointOnCur(0.0f, s0);
        e->viewPointOnCur(1.0f, s1);
        if (e->from_curve) {
            if (group == 0) {
                if (pending) {
                    c[0] = pending_pt;
                    // The handle lies on the line of the segment shared with the previous curve,
                    // as that curve's last handle does, so the two join with a common tangent.
                    c[1] = handle(s0, pending_pt);
                    pending = false;
                } else {
                    c[0] = s0;
                    c[1] = s1;
                }
                group = 1;
            } else if (group == 1) {
                c[2] = s1;
                group = 2;
            } else {
                c[2] = handle(s0, s1);
                c[3] = midpoint(s0, s1);
                pending_pt = c[3];
                pending = true;
                appendCurve(c, BEZIER_FROM_CONTROL_PTS);
                group = 0;
            }
            continue;
        }
        // Bridges the unused second half of the last flattened segment. A pending midpoint and an
        // open group exclude each other, because a midpoint is set only when a group completes and
        // is used up when one opens, so at most one of this and closeGroup adds anything.
        if (pending) {
            appendLine(pending_pt, s0);
            pending = false;
        }
        if (statusFailed()) break;
        closeGroup();
        if (statusFailed()) break;
        out->link(new (std::nothrow) SHAPE_ELMT(*e), false, LOC_TO_BEZIER);
    }
    if (!statusFailed()) closeGroup();
    popCursor();
    if (statusFailed()) return;
    *new_shape_elmt_list_ptr = out.release();
}

// Gives one knot per call: incoming handle, anchor, outgoing handle. The anchor is the midpoint
// between the previous end and this start, which evens out a small gap. Between straight lines
// that meet exactly, all three points coincide. With three elements the third call fills the knot
// and sets *done to TRUE, and a fourth starts over.
void SHAPE_ELMT_LIST::viewNextKnot(FLOAT_POINT knot[3], Boolean* done) {
    ENGINE_ROUTINE;
    const SHAPE_ELMT* cur = nullptr;
    const SHAPE_ELMT* next = nullptr;
    pushCursor();
    if (!knot_elmt_) {
        const SHAPE_ELMT* last = viewLastElmt();
        cur = viewFirstElmt();
        if (cur) {
            // The outline is closed, so the handle arriving at the first knot comes from the last
            // element.
            last->viewControlPts(knot_prev_);
            next = viewNextElmt();
        }
    } else {
        Boolean found = FALSE;
        find(const_cast<SHAPE_ELMT*>(knot_elmt_), &found);
        if (found) {
            cur = viewNextElmt();
            if (cur) next = viewNextElmt();
        }
    }
    popCursor();
    // The list is empty, or the remembered element or its successor is gone: *done is TRUE and
    // knot is not written, unlike at the last regular knot.
    if (!cur) {
        knot_elmt_ = nullptr;
        *done = TRUE;
        return;
    }
    FLOAT_POINT ctrl[4];
    cur->viewControlPts(ctrl);
    knot[0] = knot_prev_[2];
    knot[1] = midpoint(knot_prev_[3], ctrl[0]);
    knot[2] = ctrl[1];
    for (int k = 0; k < 4; ++k) knot_prev_[k] = ctrl[k];
    // Null after the last knot, so that the next call starts again at the first element.
    knot_elmt_ = next ? cur : nullptr;
    *done = next ? FALSE : TRUE;
}

// Collects the elements found in only one of the lists: this list's are copied, the other's are
// moved. On success the other list ends empty, while this one keeps its elements. isSame compares
// start with start, so a segment and its reverse do not cancel. On failure the partial result
// stays with the caller through *new_elmt_list_ptr.
Status_Code SHAPE_ELMT_LIST::XOR(SHAPE_ELMT_LIST* elmt_list_ptr, SHAPE_ELMT_LIST** new_elmt_list_ptr) {
    ENGINE_ROUTINE;
    auto* out = new (std::nothrow) SHAPE_ELMT_LIST;
    *new_elmt_list_ptr = out;
    if (!out) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_XOR);
        return statusCode();
    }
    pushCursor();
    for (SHAPE_ELMT* a = viewFirstElmt(); a && !statusFailed(); a = viewNextElmt()) {
        bool deleted = false;
        for (SHAPE_ELMT* b = elmt_list_ptr->viewFirstElmt(); b;) {
            if (a->isSame(*b)) {
                elmt_list_ptr->deleteElmt(b);
                deleted = true;
                // The deletion removed the element the walk stood on, so it restarts. Going on
                // after a match also removes further duplicates of a from the other list.
                b = elmt_list_ptr->viewFirstElmt();
            } else {
                b = elmt_list_ptr->viewNextElmt();
            }
        }
        if (!deleted) out->link(new (std::nothrow) SHAPE_ELMT(*a), false, LOC_XOR);
    }
    popCursor();
    while (!statusFailed()) {
        SHAPE_ELMT* b = elmt_list_ptr->viewFirstElmt();
        if (!b) break;
        // Taken out before it is adopted, so that the two lists never own the same element.
        elmt_list_ptr->removeMember(b);
        out->adoptAtEnd(&b);
        if (b) {  // not taken: back where it was
            openLevel();
            elmt_list_ptr->addAtEnd(b);
            if (statusFailed()) delete b;
            break;
        }
    }
    if (statusFailed()) return statusCode();
    // Two elements or fewer are not kept as an outline; the caller gets null together with
    // STATUS_OK and must test for it.
    if (out->viewCount() <= 2) {
        delete out;
        *new_elmt_list_ptr = nullptr;
    }
    return STATUS_OK;
}
