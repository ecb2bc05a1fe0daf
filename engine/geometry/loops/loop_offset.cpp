// LOOP: the offset outline of a loop, cutting a self-crossing loop into
// simple sub-loops, and the crossings of two loops.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/loops/box_grid.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/loops/loop.h"

namespace {

// Location texts passed to reportError, one for each routine here that reports an error itself.
constexpr const char* LOC_EXPAND =
    "LOOP::expandDuplicateIntoALoopList( const float width,  LOOP_LIST **  loop_list_ptr_ptr )";
constexpr const char* LOC_SUB_LOOPS =
    "LOOP::findSubLoops(LOOP ** first_new_loop_ptr_ptr, LOOP ** second_new_loop_ptr_ptr,Boolean treat_only)const";
constexpr const char* LOC_SUB_LIST = "LOOP::findSubLoopList( LOOP_LIST ** loop_list_ptr_ptr,Boolean treat_only)";
constexpr const char* LOC_HALF = "LOOP::findHalfLoopList(LOOP * other_loop_ptr )const";

// Room for the crossings of two elements.
constexpr int PAIR_CROSSINGS = 9;
// A sub-loop that survives a cut alone is split again from this many
// elements on.
constexpr std::int32_t SPLIT_AGAIN = 55;
// Offset pieces and bridges shorter than this are not emitted.
constexpr float SHORTEST_PIECE = 1.0f;

float cross(const FLOAT_POINT& a, const FLOAT_POINT& b) { return a.x * b.y - a.y * b.x; }
float length(const FLOAT_POINT& a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// Both ends count as inside. A NaN parameter fails both comparisons and so counts as outside.
bool inUnit(float t) { return t >= 0.0f && t <= 1.0f; }

// The loop's elements in order (one walk of its list).
std::vector<SHAPE_ELMT*> elementsOf(LOOP& loop) {
    SHAPE_ELMT_LIST* list = loop.viewElmtList();
    return list ? list->elements() : std::vector<SHAPE_ELMT*>();
}

// How near two element boxes must come for a pair search to try the pair:
// the intersection routines give up on boxes more than 0.001 apart; a piece
// trimmed from an element may stand out of the element's box by rounding,
// which grows with the coordinates.
double pairMargin(const std::vector<FLOAT_BBOX>& boxes) {
    double largest = 0.0;
    for (const FLOAT_BBOX& b : boxes) {
        // An empty box has no extent to measure, so its coordinates must not widen the margin.
        if (b.isEmpty()) continue;
        for (const float v : {b.top, b.left, b.right, b.bottom}) largest = std::max(largest, std::fabs(double{v}));
    }
    // With a largest coordinate of 1000 the margin is 0.004 + 0.01 = 0.014.
    return 0.004 + 1e-5 * largest;
}

// The element's chord moved sideways by width (to the right of its
// direction with y up).
void offsetSegment(const SHAPE_ELMT& e, float width, FLOAT_POINT& from, FLOAT_POINT& to) {
    FLOAT_POINT p0, p1;
    e.viewPointOnCur(0.0f, p0);
    e.viewPointOnCur(1.0f, p1);
    // For a chord from (0, 0) to (10, 0) the unit normal is (0, -1), so a width of 2 moves both
    // ends to y = -2 and a width of -2 to y = 2. A curve counts by its two ends alone, so curve
    // loops have to be flattened before they come here.
    const D2_VECTOR n = D2_VECTOR(p1.y - p0.y, -(p1.x - p0.x)).normalize();
    const FLOAT_POINT shift(n.viewDx() * width, n.viewDy() * width);
    from = p0 + shift;
    to = p1 + shift;
}

// Moves p towards w by at most limit.
FLOAT_POINT towards(const FLOAT_POINT& p, const FLOAT_POINT& w, float limit) {
    const FLOAT_POINT d = w - p;
    const float len = length(d);
    // Besides stopping at w, this keeps the division below away from a zero length.
    if (len <= limit) return w;
    return p + d * (limit / len);
}

// The corner between the previous offset segment (v, u) and the current
// one (o, t); answers F (above 0 when a bridge from u to o is wanted).
float corner(FLOAT_POINT& v, FLOAT_POINT& u, FLOAT_POINT& o, FLOAT_POINT& t, float miter, bool closing) {
    // The infinite lines through both segments meet at v + (u - v) * s with s = f / g. With v (0,
    // 0), u (10, 0), o (8, -2) and t (8, 5), g is -70 and f is -56, so s is 0.8 and they meet at
    // (8, 0). g is 0 when the segments are parallel or one has no length.
    const float g = cross(u - v, o - t);
    float f = cross(o - v, o - t);
    if (g != 0.0f) {
        const float s = f / g;
        const FLOAT_POINT w = v + (u - v) * s;
        // The lines meet within the previous segment: both segments are cut back to that point,
        // and with u equal to o there is no gap to bridge.
        if (s > 0.0f && s <= 1.0f) {
            o = w;
            u = w;
        } else if (s > 1.0f) {
            // The lines meet past the end of the previous segment. u is extended to the meeting
            // point, but by no more than miter; o is moved the same way when it lies farther off
            // than that, which leaves a flat cut for the bridge.
            u = towards(u, w, miter);
            if (length(w - o) > miter)
                o = towards(o, w, miter);
            else if (closing)
                o = w;
        }
        return s;
    }
    if (f != 0.0f) {
        // Parallel but apart: the previous piece shrinks to nothing at v and the current one
        // starts there, so the chain stays joined.
        if (!closing) o = u = v;
        return 0.0f;
    }
    float s2 = 0.0f;
    bool divisor = true;
    // Collinear segments: s2 is where o lies along the previous one, as a ratio taken on x, or on
    // y when x hardly changes. For v (0, 0), u (5, 0) and o (5, 0) it is 1; outside the closing
    // corner o and u then become v, so a single piece runs on from v to t.
    if (std::fabs(u.x - v.x) >= 0.001f)
        s2 = (o.x - v.x) / (u.x - v.x);
    else if (std::fabs(u.y - v.y) >= 0.001f)
        s2 = (o.y - v.y) / (u.y - v.y);
    else
        divisor = false;
    if (s2 >= 0.0f && divisor) {
        if (closing)
            u = v + (u - v) * (s2 / 2.0f);
        else
            o = u = v;
    } else if (!closing) {
        o = t = u = v;
    }
    (void)f;
    return 0.0f;
}

// Builds the offset chain: pieces shorter than SHORTEST_PIECE are gathered
// with the following ones until the gathered stretch reaches it, so that a
// finely flattened outline keeps its border.
struct OffsetChain {
    // Borrowed: the caller owns the loop and must keep it alive as long as the chain.
    LOOP* loop;
    // While this is set, start holds the beginning of the gathered stretch; otherwise start is not
    // read.
    bool pending = false;
    FLOAT_POINT start;

    void add(const FLOAT_POINT& a, const FLOAT_POINT& b) { loop->addAShapeElmt(a, b); }
    // The piece from v to u, then the bridge from u to o when f > 0.
    void piece(const FLOAT_POINT& v, const FLOAT_POINT& u, const FLOAT_POINT& o, float f) {
        // The test takes the straight distance from the start of the stretch to u, not the sum of
        // the pieces. Three pieces of 0.4 in one line give 0.4, 0.8 and 1.2, so the third call
        // emits one element for all of them. A gathered piece emits no bridge either.
        const FLOAT_POINT from = pending ? start : v;
        if (length(u - from) < SHORTEST_PIECE) {
            if (!pending) start = v;
            pending = true;
            return;
        }
        pending = false;
        add(from, u);
        if (statusFailed()) return;
        bridge(u, o, f);
    }
    void bridge(const FLOAT_POINT& u, const FLOAT_POINT& o, float f) {
        if (f > 0.0f && length(o - u) >= SHORTEST_PIECE) add(u, o);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Offsetting

void LOOP::expandDuplicateIntoALoopList(const float width, LOOP_LIST** loop_list_ptr_ptr) {
    ENGINE_ROUTINE;
    auto fail = [&] {
        // Drops the whole list, including loops the caller had in it before this call, so no half
        // result stays behind.
        delete *loop_list_ptr_ptr;
        *loop_list_ptr_ptr = nullptr;
    };
    // Results are appended to a list that is already there; one is made only when the pointer is
    // null.
    auto ensure = [&] {
        if (*loop_list_ptr_ptr) return true;
        *loop_list_ptr_ptr = new (std::nothrow) LOOP_LIST;
        if (!*loop_list_ptr_ptr) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EXPAND);
        return *loop_list_ptr_ptr != nullptr;
    };
    // A width this small counts as no offset: 0.05, for example, puts the loop itself in the list
    // and skips the work below.
    if (width >= -0.1f && width <= 0.1f) {
        if (!ensure()) return;
        (*loop_list_ptr_ptr)->_addAtEnd(*this);
        if (statusFailed()) fail();
        return;
    }
    // A curve loop is offset through its polyline.
    std::unique_ptr<LOOP> flat;
    LOOP* source = this;
    if (viewKind() == LOOP_KIND_CURVE) {
        LOOP* made = nullptr;
        generatePolyStr(&made, 1.0f);
        // Owned before the status check, so that a polyline left by a failed call is freed as
        // well.
        flat.reset(made);
        if (statusFailed()) return fail();
        if (!flat) return;
        source = flat.get();
    }
    FLOAT_BBOX box;
    source->viewBBox(box);
    const float area = source->viewArea();
    if (statusFailed()) return fail();
    const float h = box.isEmpty() ? 0.0f : box.bottom - box.top;
    const float w = box.isEmpty() ? 0.0f : box.right - box.left;
    // A width whose sign is opposite to the area's yields nothing once it reaches half the height
    // or half the width of the box: in a box of 100 by 40, from 20 on. The list is then left as it
    // came in.
    if (area * width < 0.0f && (std::fabs(width) >= h / 2.0f || std::fabs(width) >= w / 2.0f)) return;

    const std::vector<SHAPE_ELMT*> order = elementsOf(*source);
    if (order.empty()) return;
    std::unique_ptr<LOOP> chain_loop(new (std::nothrow) LOOP);
    if (!chain_loop) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EXPAND);
        return fail();
    }
    // At a right-angle outer corner each segment has to grow by |width|, which is within this
    // limit. Turns sharper than about 127 degrees would need more than twice the width and are cut
    // off flat.
    const float miter = 2.0f * std::fabs(width);
    OffsetChain chain{chain_loop.get(), false, FLOAT_POINT()};
    FLOAT_POINT v, u, o, t;
    // The last element comes in as the predecessor of the first. At k == 0 this settles where the
    // first piece starts; the last element's own piece has to wait until its start is trimmed too.
    offsetSegment(*order.back(), width, v, u);
    for (std::size_t k = 0; k < order.size(); ++k) {
        offsetSegment(*order[k], width, o, t);
        const float f = corner(v, u, o, t, miter, false);
        if (k == 0)
            chain.bridge(u, o, f);
        else
            chain.piece(v, u, o, f);
        if (statusFailed()) return fail();
        // The trimmed start is carried on, not the raw offset, so the next call emits what the
        // corners at both ends have left.
        v = o;
        u = t;
    }
    // The first segment is offset afresh to trim the end of the last piece against it. By now the
    // start of the first piece is settled, which is what the closing flag tells corner.
    offsetSegment(*order.front(), width, o, t);
    const float f = corner(v, u, o, t, miter, true);
    chain.piece(v, u, o, f);
    if (statusFailed()) return fail();

    if (!ensure()) return;
    // FALSE lets the chain be cut at its own crossings; TRUE would only trim neighbouring
    // elements.
    chain_loop->findSubLoopList(loop_list_ptr_ptr, FALSE);
    if (statusFailed() || !*loop_list_ptr_ptr) return fail();
    chain_loop.reset();
    LOOP_LIST* list = *loop_list_ptr_ptr;
    if (list->viewCount() > 0) {
        const std::int16_t r = static_cast<std::int16_t>(depth_ % 2);
        float ref = 0.0f;
        // The reference is the negated area of this loop for a negative width at even depth or a
        // positive width at odd depth, and 0 otherwise.
        if ((width < 0.0f && r == 0) || (width > 0.0f && r != 0)) ref = -viewArea();
        list->removeSameSignLoops(ref);
        if (statusFailed()) return fail();
    }
    // A single loop goes through the gap test only when the list holds at most 3 elements.
    if (list->viewCount() >= 2 || (list->viewCount() == 1 && list->viewNumOfElmts() <= 3)) {
        list->deleteLoopsWithGaps();
        if (statusFailed()) return fail();
    }
    // When no loop is left the caller gets a null pointer, not an empty list.
    if (list->viewCount() == 0) fail();
}

void LOOP::expandBetween(float width1, float width2, LOOP_LIST** list1, LOOP_LIST** list2) {
    ENGINE_ROUTINE;
    // Also turns away equal widths and NaN; both lists then stay as they were.
    if (!(width1 < width2)) return;
    expandDuplicateIntoALoopList(width1, list1);
    if (!statusFailed()) expandDuplicateIntoALoopList(width2, list2);
    // The first outline's loops are turned to run against the direction they were made in. The
    // pointer can be null without a failure, when the offset left nothing.
    if (!statusFailed() && *list1) (*list1)->reverseAllLoops();
    // Both outlines or neither: a failure in the second also discards the first.
    if (statusFailed()) {
        delete *list1;
        *list1 = nullptr;
        delete *list2;
        *list2 = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Sub-loops

void LOOP::findSubLoops(LOOP** first_new_loop_ptr_ptr, LOOP** second_new_loop_ptr_ptr, Boolean treat_only) {
    ENGINE_ROUTINE;
    *first_new_loop_ptr_ptr = nullptr;
    *second_new_loop_ptr_ptr = nullptr;
    const std::vector<SHAPE_ELMT*> e = elementsOf(*this);
    if (e.size() < 3) return;
    // The index of the last element, not the count.
    const std::size_t n = e.size() - 1;
    // Only pairs whose boxes come near can cross: a grid over the boxes
    // lists them, in the order the scan below would meet them.
    BOX_GRID grid;
    std::vector<std::uint32_t> near;
    // Taken once, before any trimming. The grid keeps these boxes while elements are shortened
    // below, so the margin has to cover what rounding moves outside them.
    const std::vector<FLOAT_BBOX> boxes = elementBoxes(e);
    if (!grid.build(boxes, pairMargin(boxes))) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SUB_LOOPS);
        return;
    }
    std::size_t ci = 0, cj = 0;
    PARAMETER cut_j = 0.0f, cut_k = 0.0f;
    bool cut = false;
    for (std::size_t i = 0; i < n && !cut; ++i) {
        if (!grid.nearAfter(i, near)) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SUB_LOOPS);
            return;
        }
        for (std::size_t at = 0; at < near.size() && !cut; ++at) {
            const std::size_t j = near[at];
            std::uint16_t c = 0;
            std::int16_t code = 0;
            FLOAT_POINT pts[PAIR_CROSSINGS];
            PARAMETER ti[PAIR_CROSSINGS], tj[PAIR_CROSSINGS];
            e[i]->intersect(*e[j], &c, &code, pts, ti, tj);
            if (statusFailed()) return;
            // With two crossings only the first is range-checked here; the one chosen further down
            // is checked again there.
            if (c < 1 || !inUnit(ti[0]) || !inUnit(tj[0])) continue;
            if (c == 1) {
                const PARAMETER jj = ti[0], kk = tj[0];
                if (j == i + 1) {
                    // Neighbours crossing before their joint lose the ends beyond the crossing.
                    // With jj = 0.9 and kk = 0.2 the first keeps 0 to 0.9 and the second 0.2 to 1.
                    // At an ordinary joint, jj near 1 and kk near 0, neither is touched.
                    if (jj < 0.999f) e[i]->TrimBasedOnSegment(0.0f, jj);
                    if (!statusFailed() && kk > 0.001f) e[j]->TrimBasedOnSegment(kk, 1.0f);
                } else if (i == 0 && j == n) {
                    // The first and last elements are neighbours across the closing point, so here
                    // the first loses its beginning and the last its end.
                    if (jj > 0.001f) e[0]->TrimBasedOnSegment(jj, 1.0f);
                    if (!statusFailed() && kk < 0.999f) e[n]->TrimBasedOnSegment(0.0f, kk);
                } else if (!treat_only) {
                    cut = true;
                    ci = i;
                    cj = j;
                    cut_j = jj;
                    cut_k = kk;
                }
                if (statusFailed()) return;
                continue;
            }
            if (c == 2 && (e[i]->viewType() == SHAPE_ELMT_CURVE || e[j]->viewType() == SHAPE_ELMT_CURVE)) {
                // Of two crossings the one met first along e[i] is taken.
                int m = ti[1] < ti[0] ? 1 : 0;
                auto common = [&](int x) {
                    return (ti[x] >= 0.999f && tj[x] <= 0.001f) || (tj[x] >= 0.999f && ti[x] <= 0.001f);
                };
                // Neighbours share an end point, which is no place to cut, so the other crossing
                // is used instead.
                if (j == i + 1 && common(m)) m = 1 - m;
                if (inUnit(ti[m]) && inUnit(tj[m]) && !treat_only) {
                    cut = true;
                    ci = i;
                    cj = j;
                    cut_j = ti[m];
                    cut_k = tj[m];
                }
            }
        }
    }
    // Without a cut the loop keeps its elements, with the trims made above, and both results stay
    // null.
    if (!cut) return;

    // The parts of the two cut elements: [first, second].
    std::unique_ptr<SHAPE_ELMT> parts[2][2];
    // Copies the element into the part before the cut and the part after it. A cut at 0.4 gives 0
    // to 0.4 and 0.4 to 1; one within 0.001 of an end gives a single whole copy and leaves the
    // other part null, so no sliver arises.
    auto split = [&](SHAPE_ELMT* elmt, PARAMETER at, std::unique_ptr<SHAPE_ELMT>* out) {
        if (at >= 0.001f) {
            out[0].reset(new (std::nothrow) SHAPE_ELMT(*elmt));
            if (!out[0]) return false;
            if (at <= 0.999f) out[0]->TrimBasedOnSegment(0.0f, at);
        }
        if (at <= 0.999f) {
            out[1].reset(new (std::nothrow) SHAPE_ELMT(*elmt));
            if (!out[1]) return false;
            if (at >= 0.001f) out[1]->TrimBasedOnSegment(at, 1.0f);
        }
        return !statusFailed();
    };
    std::unique_ptr<LOOP> loops[2] = {std::unique_ptr<LOOP>(new (std::nothrow) LOOP),
                                      std::unique_ptr<LOOP>(new (std::nothrow) LOOP)};
    // All that can run out of memory for the parts is done before the element list is touched, so
    // the loop still has its elements on this return.
    if (!loops[0] || !loops[1] || !split(e[ci], cut_j, parts[0]) || !split(e[cj], cut_k, parts[1])) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SUB_LOOPS);
        return;
    }
    // From here on the vector e alone holds the elements: each must be given to a new loop or
    // deleted.
    elmts_->removeAll();
    bool ok = true;
    auto give = [&](int to, SHAPE_ELMT* elmt) {
        if (!elmt) return;
        // After one failure the remaining elements are still passed through here, so that they are
        // freed and not leaked.
        if (!ok) {
            delete elmt;
            return;
        }
        loops[to]->addAShapeElmt(&elmt);
        if (statusFailed()) {
            delete elmt;
            ok = false;
        }
    };
    // With ci = 2, cj = 5 and n = 7, the first loop gets 0, 1, the front of 2, the back of 5, 6
    // and 7; the second gets the back of 2, 3, 4 and the front of 5. Both keep the original order
    // and close at the crossing.
    for (std::size_t k = 0; k <= n; ++k) {
        if (k == ci) {
            give(0, parts[0][0].release());
            give(1, parts[0][1].release());
            delete e[k];
        } else if (k == cj) {
            give(1, parts[1][0].release());
            give(0, parts[1][1].release());
            delete e[k];
        } else {
            give(k > ci && k < cj ? 1 : 0, e[k]);
        }
    }
    empty();
    if (!ok) return;
    for (int w = 0; w < 2; ++w) {
        // A part with fewer than three elements is dropped, so the caller may get one loop, or
        // none, although a cut was made.
        if (loops[w]->viewNumOfElmts() < 3) {
            loops[w].reset();
            continue;
        }
        loops[w]->_bindElmts();
    }
    *first_new_loop_ptr_ptr = loops[0].release();
    *second_new_loop_ptr_ptr = loops[1].release();
}

void LOOP::findSubLoopList(LOOP_LIST** loop_list_ptr_ptr, Boolean treat_only) {
    ENGINE_ROUTINE;
    if (!*loop_list_ptr_ptr) {
        *loop_list_ptr_ptr = new (std::nothrow) LOOP_LIST;
        if (!*loop_list_ptr_ptr) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SUB_LIST);
            return;
        }
    }
    LOOP_LIST* list = *loop_list_ptr_ptr;
    // Loops still to split, the next one last; all but this loop owned.
    std::vector<LOOP*> work{this};
    // The stack holds raw pointers, so loops still waiting after an early exit must be freed here.
    auto cleanUp = [&] {
        for (LOOP* l : work)
            if (l != this) delete l;
        work.clear();
    };
    while (!work.empty()) {
        LOOP* current = work.back();
        work.pop_back();
        // Frees the loop at the end of each round, except this one, which belongs to the caller.
        std::unique_ptr<LOOP> owned(current == this ? nullptr : current);
        if (GEOMETRY_HOST* host = geometryState().host) host->updateBeachBall();
        LOOP* first = nullptr;
        LOOP* second = nullptr;
        if (!statusFailed()) current->findSubLoops(&first, &second, treat_only);
        std::unique_ptr<LOOP> a(first), b(second);
        if (statusFailed()) break;
        if (a && b) {
            // The cut emptied the loop, so its vertex array no longer matches and is dropped.
            delete[] current->vertices_;
            current->vertices_ = nullptr;
            current->num_vertices_ = 0;
            // The second part goes in first so that the first part is popped next.
            work.push_back(b.release());
            work.push_back(a.release());
            continue;
        }
        // Holds only when no cut was made, since a cut leaves the loop empty; loops of one or two
        // elements are passed over.
        if (current->viewNumOfElmts() >= 3) {
            list->_addAtEnd(*current);
            if (statusFailed()) break;
        }
        std::unique_ptr<LOOP>& single = a ? a : b;
        if (!single) continue;
        // A lone survivor of 54 elements goes straight to the list; one of 55 goes back on the
        // stack to be searched again.
        if (single->viewNumOfElmts() < SPLIT_AGAIN) {
            LOOP* given = single.release();
            list->addLoopOrDelete(&given);
            single.reset(given);
            if (statusFailed()) break;
        } else {
            work.push_back(single.release());
        }
    }
    cleanUp();
    // A failure also discards a list that the caller passed in.
    if (statusFailed()) {
        delete *loop_list_ptr_ptr;
        *loop_list_ptr_ptr = nullptr;
    }
}

void LOOP::findHalfLoopList(LOOP* other_loop_ptr, XPT_PAIR_LIST* records) {
    ENGINE_ROUTINE;
    const std::vector<SHAPE_ELMT*> mine = elementsOf(*this);
    const std::vector<SHAPE_ELMT*> theirs = elementsOf(*other_loop_ptr);
    // Each of mine meets only those of theirs whose boxes come near its own,
    // in their order.
    BOX_GRID grid;
    std::vector<std::uint32_t> near;
    const std::vector<FLOAT_BBOX> boxes = elementBoxes(theirs);
    if (!grid.build(boxes, pairMargin(boxes))) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_HALF);
        return;
    }
    for (SHAPE_ELMT* a : mine) {
        if (!grid.nearTo(a->viewBBox(), near)) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_HALF);
            return;
        }
        for (const std::uint32_t k : near) {
            SHAPE_ELMT* b = theirs[k];
            std::uint16_t c = 0;
            std::int16_t code = 0;
            FLOAT_POINT pts[PAIR_CROSSINGS];
            PARAMETER ta[PAIR_CROSSINGS], tb[PAIR_CROSSINGS];
            a->intersect(*b, &c, &code, pts, ta, tb);
            if (statusFailed()) return;
            // Pairs with more than two crossings are passed over whole.
            if (c < 1 || c > 2 || !inUnit(ta[0]) || !inUnit(tb[0])) continue;
            // The crossings are recorded in order along the element of this loop: parameters 0.7
            // and 0.3 are stored as 0.3, then 0.7.
            const int first = c == 2 && ta[1] < ta[0] ? 1 : 0;
            for (int k = 0; k < c; ++k) {
                const int x = k == 0 ? first : 1 - first;
                XPT_PAIR* pair = new (std::nothrow) XPT_PAIR(a, ta[x], b, tb[x]);
                if (!pair) {
                    reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_HALF);
                    return;
                }
                // Sets pair to null once the list has it, so the delete below can only hit a pair
                // that was not taken. Pairs stored earlier stay in records.
                records->adoptAtEnd(&pair);
                if (statusFailed()) {
                    delete pair;
                    return;
                }
            }
        }
    }
}
