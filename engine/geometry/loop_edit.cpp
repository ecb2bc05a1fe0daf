// LOOP: edited copies for knot and handle drags, and cutting element ranges
// out of a loop.
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/status_stack.h"
#include "engine/geometry/loop.h"

namespace {

// Makes edited copies of a loop for knot moves, knot insertions and handle drags, and cuts
// elements out of a loop in place. Each reappearOriginalLoop overload copies the loop, reshapes
// one or two elements of the copy through makeLine, makeCurve or insertAfter, and lets finishEdit
// bring the derived values up to date. The copy is handed out only when no step has failed, so
// *new_loop stays null after an error. The deleting methods change the loop itself, then bind its
// elements again and drop its cached vertices. Errors travel through the status stack, which is
// why statusFailed() is checked between steps.
constexpr const char* LOC_REAPPEAR = "LOOP::reappearOriginalLoop ( )";
constexpr const char* LOC_DELETE_BETWEEN =
    "LOOP::deleteBetween(SHAPE_ELMT * after_this_shp_elmt_ptr, SHAPE_ELMT * "
    "before_this_shp_elmt_ptr)";
constexpr const char* LOC_RANGE = "LOOP::deleteBetween( )";

// Handles closer than this to their knot in x and in y lie on it.
constexpr float ON_KNOT = 0.001f;
// A segment flag for a whole curve made from a straight element.
constexpr std::int16_t WHOLE_SEGMENT = 10;

// One axis is enough: (5, 5) and (5, 5.002) differ, while (5, 5) and (5.0005, 5.0009) count as the
// same point.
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
    // A curve is changed in place, so e stays valid on this path. A straight element is swapped
    // for a new one and deleted, so a caller must not use e after this function has turned a line
    // into a curve.
    if (BEZIER_CURVE* curve = e->viewCurve()) {
        curve->setControlPts(cp);
        return;
    }
    std::unique_ptr<SHAPE_ELMT> made(new (std::nothrow) SHAPE_ELMT(SHAPE_ELMT_CURVE, 0.0f, 1.0f, cp, WHOLE_SEGMENT));
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REAPPEAR);
        return;
    }
    if (statusFailed()) return;
    // The new element takes over the owner of the one it replaces before it enters the list.
    made->setOwner(e->viewOwner());
    Boolean found = FALSE;
    list->pushCursor();
    list->replace(e, made.get(), &found);
    list->popCursor();
    // On failure e stays alive, and the unique_ptr frees the element that was not taken.
    if (statusFailed() || !found) return;
    // The list now holds the new element, so the unique_ptr has to let go of it before it would
    // delete it; the replaced element is deleted here.
    made.release();
    delete e;
}

// Inserts after element index the line from c[0] to c[3] (as_curve false)
// or the curve c.
void insertAfter(SHAPE_ELMT_LIST* list, std::int32_t index, bool as_curve, const FLOAT_POINT c[4]) {
    // The result of viewElmtAt is not used: the call sets the position that addAfter inserts
    // behind. The saved cursor gives the caller its own position back.
    list->pushCursor();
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

}  // namespace

// ---------------------------------------------------------------------------
// Edited copies

void LOOP::reappearOriginalLoop(std::int32_t edit_type, std::int32_t k, FLOAT_POINT pt, LOOP** new_loop) {
    ENGINE_ROUTINE;
    *new_loop = nullptr;
    // Both edits below work on the vertex array as well as on the elements, so it has to be filled
    // before the loop is copied.
    if (!vertices_) getVertices();
    if (statusFailed()) return;
    const std::int32_t n = viewNumOfElmts();
    const bool insert = edit_type == 3;
    // Vertex k is the end point of element k here. A move needs an existing vertex, while an
    // insertion may also append: with n = 4 a move takes k from 0 to 3, an insertion from 0 to 4.
    if (k < 0 || k > n || (!insert && k == n) || num_vertices_ != n) {
        reportError(LL_ORDINAL_OUT_OF_BOUNDS, LL_MSG_ORDINAL_OUT_OF_BOUNDS, LOC_REAPPEAR);
        return;
    }
    std::unique_ptr<LOOP> copy(new (std::nothrow) LOOP);
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REAPPEAR);
        return;
    }
    *copy = *this;
    if (statusFailed()) return;
    SHAPE_ELMT_LIST* list = copy->elmts_;
    FLOAT_POINT c[4];
    if (!insert) {
        SHAPE_ELMT* e = list->viewElmtAt(k);
        // The moved vertex is shared by two elements, the end of element k and the start of the
        // next; after the last element that is element 0.
        SHAPE_ELMT* next = list->viewElmtAt(k + 1 == n ? 0 : k + 1);
        controlsOf(e, c);
        // Only the end point moves; the handles of a curve stay where they are, unlike in the
        // overload that takes both handles.
        c[3] = pt;
        if (e->viewCurve())
            makeCurve(list, e, c);
        else
            makeLine(e, c[0], c[3]);
        controlsOf(next, c);
        c[0] = pt;
        if (!statusFailed()) {
            if (next->viewCurve())
                makeCurve(list, next, c);
            else
                makeLine(next, c[0], c[3]);
        }
        if (statusFailed()) return;
        // One vertex changed, so it is patched here and finishEdit is told not to rebuild the
        // array.
        copy->vertices_[k] = pt;
    } else {
        FLOAT_POINT* made = new (std::nothrow) FLOAT_POINT[static_cast<std::size_t>(n) + 1];
        if (!made) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REAPPEAR);
            return;
        }
        std::int32_t w = 0;
        // The new point goes in front of old vertex k: A B C with k = 1 becomes A pt B C. With k =
        // 3 this loop never meets k, and the line after it appends pt.
        for (std::int32_t i = 0; i < n; ++i) {
            if (i == k) made[w++] = pt;
            made[w++] = vertices_[i];
        }
        if (k == n) made[w++] = pt;
        delete[] copy->vertices_;
        copy->vertices_ = made;
        copy->num_vertices_ = n + 1;
        // Appending splits the closing corner: element 0 now starts at pt, and a straight element
        // from its old start o to pt is added at the end, so the chain still closes.
        if (k == n) {
            SHAPE_ELMT* first = list->viewElmtAt(0);
            controlsOf(first, c);
            const FLOAT_POINT o = c[0];
            c[0] = pt;
            if (first->viewCurve())
                makeCurve(list, first, c);
            else
                makeLine(first, c[0], c[3]);
            if (!statusFailed()) list->_addAtEnd(o, pt);
        } else {
            SHAPE_ELMT* e = list->viewElmtAt(k);
            controlsOf(e, c);
            // Element k is shortened to end at pt, and a straight element from pt to the old end o
            // follows it. This matches the vertex order built above, with pt at k and the old
            // vertex at k + 1.
            const FLOAT_POINT o = c[3];
            c[3] = pt;
            if (e->viewCurve())
                makeCurve(list, e, c);
            else
                makeLine(e, c[0], c[3]);
            const FLOAT_POINT bridge[4] = {pt, pt, o, o};
            if (!statusFailed()) insertAfter(list, k, false, bridge);
        }
        if (statusFailed()) return;
    }
    copy->finishEdit(*this, false);
    if (statusFailed()) return;
    *new_loop = copy.release();
}

// Drags one handle of knot k, which is here the start of element k, not its end as in the overload
// above. Side 2 is the handle leaving the knot, in element k; side 0 is the one arriving, in the
// element before. Another side gives a copy with no element edited.
void LOOP::reappearOriginalLoop(std::int32_t k, FLOAT_POINT pt, std::int32_t side, LOOP** new_loop) {
    ENGINE_ROUTINE;
    *new_loop = nullptr;
    const std::int32_t n = viewNumOfElmts();
    if (k < 0 || k >= n) {
        reportError(LL_ORDINAL_OUT_OF_BOUNDS, LL_MSG_ORDINAL_OUT_OF_BOUNDS, LOC_REAPPEAR);
        return;
    }
    std::unique_ptr<LOOP> copy(new (std::nothrow) LOOP);
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REAPPEAR);
        return;
    }
    *copy = *this;
    if (statusFailed()) return;
    SHAPE_ELMT_LIST* list = copy->elmts_;
    if (side == 2 || side == 0) {
        const bool out = side == 2;
        // Knot 0 is also the end of the last element, so its arriving handle is found there.
        SHAPE_ELMT* d = list->viewElmtAt(out ? k : (k == 0 ? n - 1 : k - 1));
        FLOAT_POINT c[4];
        controlsOf(d, c);
        // The knot, the dragged handle and the other handle with its knot.
        const int knot = out ? 0 : 3, handle = out ? 1 : 2, other = out ? 2 : 1, other_knot = out ? 3 : 0;
        // A handle pulled off its knot always gives a curve. One dropped on its knot leaves a
        // straight element straight, turns a curve into a straight element if its other handle
        // lies on its own knot too, and otherwise keeps the curve.
        if (differs(pt, c[knot])) {
            c[handle] = pt;
            // A straight element brings no handle of its own for the far end, so that one is
            // placed on its knot.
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
    copy->finishEdit(*this, true);
    if (statusFailed()) return;
    *new_loop = copy.release();
}

// Knot k is the start of element k here too. Edit type 3 inserts a knot by splitting the element
// before k; other types move knot k, and then the two handle arguments are not used.
void LOOP::reappearOriginalLoop(std::int32_t edit_type, std::int32_t k, FLOAT_POINT knot, FLOAT_POINT handle_in,
                                FLOAT_POINT handle_out, LOOP** new_loop) {
    ENGINE_ROUTINE;
    *new_loop = nullptr;
    const std::int32_t n = viewNumOfElmts();
    if (k < 0 || k >= n) {
        reportError(LL_ORDINAL_OUT_OF_BOUNDS, LL_MSG_ORDINAL_OUT_OF_BOUNDS, LOC_REAPPEAR);
        return;
    }
    std::unique_ptr<LOOP> copy(new (std::nothrow) LOOP);
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REAPPEAR);
        return;
    }
    *copy = *this;
    if (statusFailed()) return;
    SHAPE_ELMT_LIST* list = copy->elmts_;
    const std::int32_t before = k == 0 ? n - 1 : k - 1;
    FLOAT_POINT c[4];
    if (edit_type != 3) {
        SHAPE_ELMT* d = list->viewElmtAt(k);
        controlsOf(d, c);
        if (d->viewCurve()) {
            // The handle next to the knot travels with it, which keeps the tangent there: a knot
            // going from (10, 10) to (13, 10) takes a handle at (12, 14) to (15, 14).
            const FLOAT_POINT delta = knot - c[0];
            c[0] = knot;
            c[1] = c[1] + delta;
            makeCurve(list, d, c);
        } else {
            makeLine(d, knot, c[3]);
        }
        // A failure in the first element leaves prev null, which skips the second one; the check
        // after the branches then returns.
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
        SHAPE_ELMT* d = list->viewElmtAt(before);
        controlsOf(d, c);
        const bool curve = d->viewCurve() != nullptr;
        // Each half becomes a curve if the new knot's handle on its side is off the knot, or if
        // the split curve had a handle off its knot at that half's outer end. Otherwise the half
        // is straight.
        const bool first_curve = differs(handle_in, knot) || (curve && differs(c[1], c[0]));
        const bool second_curve = differs(handle_out, knot) || (curve && differs(c[2], c[3]));
        // Both halves are worked out from the old control points before d is changed, because
        // makeCurve may delete d.
        const FLOAT_POINT second[4] = {knot, handle_out, curve ? c[2] : c[3], c[3]};
        const FLOAT_POINT first[4] = {c[0], curve ? c[1] : c[0], handle_in, knot};
        if (first_curve) {
            makeCurve(list, d, first);
        } else {
            makeLine(d, c[0], knot);
        }
        // The second half gets index before + 1. With k = 2 that is element 2, starting at the new
        // knot; with k = 0 and four elements, the last one is split and the new element becomes
        // number 4.
        if (!statusFailed()) insertAfter(list, before, second_curve, second);
    }
    if (statusFailed()) return;
    copy->finishEdit(*this, true);
    if (statusFailed()) return;
    *new_loop = copy.release();
}

// Brings an edited copy's derived values in line with its elements. Pass fresh_vertices as true
// when only elements were edited, and false when the caller has already updated vertices_. The
// depth is carried over from the source, not computed.
void LOOP::finishEdit(const LOOP& source, bool fresh_vertices) {
    ENGINE_ROUTINE;
    kind_ = LOOP_KIND_UNKNOWN;
    viewKind();
    if (fresh_vertices) getVertices();
    if (statusFailed()) return;
    area_ = 0.0f;
    _calArea(nullptr);
    if (statusFailed()) return;
    _calBBox();
    depth_ = source.depth_;
}

// ---------------------------------------------------------------------------
// Element ranges

void LOOP::deleteBetween(SHAPE_ELMT* after_this_shp_elmt_ptr, SHAPE_ELMT* before_this_shp_elmt_ptr) {
    ENGINE_ROUTINE;
    const std::int32_t n = viewNumOfElmts();
    std::int32_t k = -1, l = -1;
    for (std::int32_t i = 0; i < n; ++i) {
        SHAPE_ELMT* e = elmts_->viewElmtAt(i);
        if (e == after_this_shp_elmt_ptr && k < 0) k = i;
        if (e == before_this_shp_elmt_ptr && l < 0) l = i;
    }
    // Both elements must belong to this loop; they are matched by address, not by shape.
    if (k < 0 || l < 0) {
        reportError(LL_NO_POINT_OF_REFERENCE, LL_MSG_NO_POINT_OF_REFERENCE, LOC_RANGE);
        return;
    }
    // Neighbours have nothing between them, so the loop and its cached vertices stay untouched.
    if (l == k + 1) return;
    std::unique_ptr<SHAPE_ELMT_LIST> rebuilt(new (std::nothrow) SHAPE_ELMT_LIST);
    if (!rebuilt) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DELETE_BETWEEN);
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        // Both limits are kept: with k = 1, l = 3 and five elements, only element 2 goes. The
        // range does not wrap past the end of the list.
        if (k < i && i < l) continue;
        rebuilt->_addAtEnd(*elmts_->viewElmtAt(i));
        if (statusFailed()) return;
    }
    // The old list is given up only once the new one is complete, so a failure while building
    // leaves the loop as it was. Element pointers taken from the old list must not be used after
    // this.
    delete elmts_;
    elmts_ = rebuilt.release();
    _bindElmts();
    // The cached vertices describe the old chain. The null pointer makes the next vertex edit call
    // getVertices again.
    delete[] vertices_;
    vertices_ = nullptr;
    num_vertices_ = 0;
    num_xpoints_ = -1;
}

// Removes the elements from behind elmt to the end of the list; elmt itself stays.
void LOOP::deleteAfter(SHAPE_ELMT* elmt) {
    ENGINE_ROUTINE;
    trimEnds(elmt, true);
}

// Removes the elements from the start of the list up to elmt; elmt itself stays.
void LOOP::deleteBefore(SHAPE_ELMT* elmt) {
    ENGINE_ROUTINE;
    trimEnds(elmt, false);
}

// Deletes elements from one end of the list until elmt is the outermost there. For A B C D and
// elmt B, trimming after it deletes D, then C; trimming before it deletes A.
void LOOP::trimEnds(SHAPE_ELMT* elmt, bool after) {
    if (!elmts_) return;
    Boolean found = FALSE;
    elmts_->pushCursor();
    elmts_->find(elmt, &found);
    elmts_->popCursor();
    // Without this check an element from elsewhere would never be met at the end, and the loop
    // below would empty the whole list.
    if (!found) return;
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
