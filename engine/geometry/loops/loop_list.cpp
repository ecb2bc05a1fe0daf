// LOOP_LIST: appending, nesting, the whole-set steps and the rubber band.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_array.h"

namespace {

// Loops whose absolute area is below this are passed over by reverseWhere, whatever the sign, so
// -0.05 stays as it is while -0.1 can be reversed.
constexpr float SMALLEST_AREA = 0.1f;

constexpr const char* LOC_ADD_COPY = "LOOP_LIST::_addAtEnd( LOOP& a_loop )";
constexpr const char* LOC_ADD_POINTS = "LOOP_LIST::_addAtEnd(  )";
constexpr const char* LOC_ADD_SEGS = "LOOP_LIST::addAtEnd( const long num_segs, const FLOAT_POINT *bez_pt_ptr )";
constexpr const char* LOC_SUB_LOOPS = "LOOP_LIST::findSubLoopList( LOOP_LIST ** loop_list_ptr_ptr)const";
constexpr const char* LOC_WITH_DEPTH = "LOOP_LIST::viewLoopsWithDepth(const Ordinal, LOOP_LIST**, Boolean)";
constexpr const char* LOC_POLY =
    "LOOP_LIST::generatePolyStr(LOOP_LIST **loop_list_ptr_ptr, const float& rband_scale_factor)";

// Boxes meet unless their intersection is upside down.
bool boxesMeet(const FLOAT_BBOX& a, const FLOAT_BBOX& b) {
    // The intersection runs from the larger top and left to the smaller bottom and right, with top
    // the smaller y value. Boxes that only share an edge still meet: x ranges 0 to 10 and 10 to 20
    // give left 10 and right 10, which is not upside down.
    const float top = std::max(a.top, b.top), left = std::max(a.left, b.left);
    const float right = std::min(a.right, b.right), bottom = std::min(a.bottom, b.bottom);
    return !(top > bottom || left > right);
}

// A new empty list stored through out; false (reported) when memory runs out.
bool newList(LOOP_LIST** out, const char* location) {
    *out = new (std::nothrow) LOOP_LIST;
    if (!*out) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return *out != nullptr;
}

// Deletes a list built by a failed or empty operation and nulls the pointer.
void dropList(LOOP_LIST** out) {
    delete *out;
    *out = nullptr;
}

}  // namespace

LOOP_LIST::~LOOP_LIST() { deleteAll(); }

// Returns a snapshot of the members, so callers can unlink or delete loops while walking the
// vector. The cursor is pushed and popped around the walk to keep an outer traversal at its own
// position.
std::vector<LOOP*> LOOP_LIST::loops() {
    std::vector<LOOP*> out;
    out.reserve(static_cast<std::size_t>(viewCount()));
    LL_Member member = nullptr;
    Boolean found = FALSE;
    pushCursor();
    for (viewFirst(&member, &found); found; viewNext(&member, &found)) out.push_back(static_cast<LOOP*>(member));
    popCursor();
    return out;
}

// Unlinks before deleting, so the list doesn't hold a dangling member. The rubber band's resume
// point is cleared too, as it would otherwise keep the address of a freed loop.
void LOOP_LIST::dropLoop(LOOP* loop) {
    removeMember(loop);
    if (loop == rband_stop_) rband_stop_ = nullptr;
    delete loop;
}

void LOOP_LIST::relinkLoops(const std::vector<LOOP*>& order) {
    // Only the links go here; the loops themselves must survive, because the same pointers are
    // appended again in the new order.
    removeAll();
    for (LOOP* l : order) {
        LINKED_LIST::addAtEnd(l);
        if (statusFailed()) return;
    }
}

template <class Drop>
void LOOP_LIST::removeLoopsWhere(Drop drop) {
    // After each removal the walk restarts on a fresh snapshot, so drop can be called again on
    // loops it has already kept. With A, B, C and B dropped, the calls are A, B, A, C. A predicate
    // that alters its loop must tolerate that. The restarts end because each one follows a removal
    // that shortened the list.
    bool again = true;
    while (again && !statusFailed()) {
        again = false;
        for (LOOP* l : loops()) {
            const bool gone = drop(l);
            if (statusFailed()) return;
            if (gone) {
                dropLoop(l);
                again = true;
                break;
            }
        }
    }
}

void LOOP_LIST::deleteAll() {
    ENGINE_ROUTINE;
    for (LOOP* l : loops()) delete l;
    removeAll();
    rband_stop_ = nullptr;
}

void LOOP_LIST::deleteLoop(LOOP* loop) {
    ENGINE_ROUTINE;
    Boolean found = FALSE;
    pushCursor();
    find(loop, &found);
    popCursor();
    // A loop that isn't a member is neither unlinked nor deleted, so it stays with its owner.
    if (found) dropLoop(loop);
}

// ---------------------------------------------------------------------------
// Appending

void LOOP_LIST::_addAtEnd(LOOP& a_loop) {
    ENGINE_ROUTINE;
    // Without an element list, or with two or fewer elements, nothing is added and no error is
    // reported.
    if (!a_loop.viewElmtList() || a_loop.viewNumOfElmts() <= 2) return;
    std::unique_ptr<LOOP> copy(new (std::nothrow) LOOP(a_loop));
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD_COPY);
        return;
    }
    if (statusFailed()) return;
    if (copy->viewNumOfVertices() < 3 || statusFailed()) return;
    copy->_bindElmts();
    LINKED_LIST::addAtEnd(copy.get());
    // The list owns the copy only once linking has succeeded; until then the unique_ptr frees it
    // on every early return.
    if (!statusFailed()) copy.release();
}

void LOOP_LIST::_addAtEnd(const std::int32_t first, const std::int32_t count, FLOAT_POINT_ARRAY* points) {
    ENGINE_ROUTINE;
    std::unique_ptr<LOOP> loop(new (std::nothrow) LOOP(first, count, points));
    if (!loop) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD_POINTS);
        return;
    }
    // The first status test covers the constructor, the second the vertex count call. Degenerate
    // loops of two or fewer vertices are discarded without an error.
    if (statusFailed() || loop->viewNumOfVertices() <= 2 || statusFailed()) return;
    loop->_bindElmts();
    LINKED_LIST::addAtEnd(loop.get());
    if (!statusFailed()) loop.release();
}

void LOOP_LIST::addAtEnd(const std::int32_t num_segs, const FLOAT_POINT* bez_pt_ptr) {
    ENGINE_ROUTINE;
    std::unique_ptr<LOOP> loop(new (std::nothrow) LOOP(num_segs, bez_pt_ptr));
    if (!loop) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD_SEGS);
        return;
    }
    if (statusFailed() || loop->viewNumOfVertices() <= 2 || statusFailed()) return;
    LINKED_LIST::addAtEnd(loop.get());
    if (!statusFailed()) loop.release();
}

void LOOP_LIST::addLoopOrDelete(LOOP** loop) {
    // Takes over the caller's loop. The pointer comes back null when the loop was linked or was
    // too small and got deleted. If a step fails it stays set, and the caller still has to delete
    // the loop, as moveLoopsFrom and flattenInto do.
    ENGINE_ROUTINE;
    if (!*loop) return;
    const std::int32_t vertices = (*loop)->viewNumOfVertices();
    if (statusFailed()) return;
    if (vertices <= 2) {
        delete *loop;
        *loop = nullptr;
        return;
    }
    (*loop)->_resetXPoints();
    (*loop)->_bindElmts();
    LINKED_LIST::addAtEnd(*loop);
    if (statusFailed()) return;
    *loop = nullptr;
}

void LOOP_LIST::moveLoopsFrom(LOOP_LIST** other) {
    ENGINE_ROUTINE;
    if (!*other) return;
    // Each loop leaves the source before it is offered to this list, so it is not a member of
    // both. Loops of two or fewer vertices vanish in the move.
    for (LOOP* l : (*other)->loops()) {
        (*other)->removeMember(l);
        LOOP* moved = l;
        addLoopOrDelete(&moved);
        if (statusFailed()) {
            delete moved;
            break;
        }
    }
    // Reached after success and failure alike. After a failure, the loops not yet moved are
    // destroyed along with the source list.
    dropList(other);
}

// ---------------------------------------------------------------------------
// Counting and selection

std::int32_t LOOP_LIST::viewTotalVertexCount() {
    std::int32_t total = 0;
    // Adds up element counts, not the viewNumOfVertices figure that the append methods test.
    for (LOOP* l : loops()) total += l->viewNumOfElmts();
    return total;
}

LOOP* LOOP_LIST::viewLoopAt(std::int32_t i) {
    ENGINE_ROUTINE;
    // An index out of range gives null without an error, and negative values are stopped before
    // the cast to Ordinal.
    if (i < 0 || i >= viewCount()) return nullptr;
    LL_Member member = nullptr;
    viewAt(static_cast<Ordinal>(i), &member);
    return static_cast<LOOP*>(member);
}

void LOOP_LIST::viewLoopsWithDepth(const Ordinal depth, LOOP_LIST** out, Boolean halved) {
    ENGINE_ROUTINE;
    if (!newList(out, LOC_WITH_DEPTH)) return;
    for (LOOP* l : loops()) {
        const std::int16_t d = l->viewDepth();
        // Halved matching pairs neighbouring depths: depths 2 and 3 both shift to 1 and match a
        // depth of 1. Otherwise the depth must be equal.
        const bool match = halved ? (static_cast<std::uint16_t>(d) >> 1) == depth : d == static_cast<std::int32_t>(depth);
        if (!match) continue;
        LOOP* copy = new (std::nothrow) LOOP(*l);
        if (!copy) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WITH_DEPTH);
        if (statusFailed()) {
            delete copy;
            return dropList(out);
        }
        copy->setDepth(d);
        (*out)->addLoopOrDelete(&copy);
        if (statusFailed()) {
            delete copy;
            return dropList(out);
        }
    }
    // A null result with a good status means that no loop matched, so callers must test the
    // pointer before using it.
    if ((*out)->viewCount() == 0) dropList(out);
}

void LOOP_LIST::findSubLoopList(LOOP_LIST** out) const {
    ENGINE_ROUTINE;
    // The cast is needed because loops() moves the list cursor, which it restores before
    // returning.
    auto* self = const_cast<LOOP_LIST*>(this);
    if (viewCount() == 0) return;
    // An existing list is extended and a new one is made only for a null pointer. On a later
    // failure the list is deleted either way, including one the caller passed in.
    if (!*out && !newList(out, LOC_SUB_LOOPS)) return;
    for (LOOP* l : self->loops()) {
        l->findSubLoopList(out, FALSE);
        if (statusFailed()) return dropList(out);
    }
}

void LOOP_LIST::generatePolyStr(LOOP_LIST** out, const float& rband_scale_factor) {
    ENGINE_ROUTINE;
    flattenInto(out, rband_scale_factor, false);
}

void LOOP_LIST::generateFillPolyStr(LOOP_LIST** out, const float& zoom_factor) {
    ENGINE_ROUTINE;
    flattenInto(out, zoom_factor, true);
}

void LOOP_LIST::flattenInto(LOOP_LIST** out, float rband_scale_factor, bool for_fill) {
    // The pointer is overwritten without freeing its old value, so the caller must not pass in a
    // list it still needs.
    if (!newList(out, LOC_POLY)) return;
    for (LOOP* l : loops()) {
        LOOP* poly = nullptr;
        if (for_fill)
            l->generateFillPolyStr(&poly, rband_scale_factor);
        else
            l->generatePolyStr(&poly, rband_scale_factor);
        if (statusFailed()) {
            delete poly;
            return dropList(out);
        }
        // No polygon and no failure means this loop adds nothing to the result.
        if (!poly) continue;
        if (poly->viewNumOfElmts() < 2) {
            delete poly;
            continue;
        }
        (*out)->addLoopOrDelete(&poly);
        if (statusFailed()) {
            delete poly;
            return dropList(out);
        }
    }
    if ((*out)->viewCount() == 0) dropList(out);
}

// ---------------------------------------------------------------------------
// Orientation and nesting

void LOOP_LIST::calLoopDepths() {
    ENGINE_ROUTINE;
    const std::vector<LOOP*> all = loops();
    // Depths are cleared first so that values from an earlier nesting don't carry over.
    for (LOOP* l : all) l->setDepth(0);
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            // Each pair is visited once, as 0-1, 0-2, 1-2 for three loops, so this one call has to
            // settle nesting in both directions.
            all[i]->_noteNesting(all[j]);
            if (statusFailed()) return;
        }
    }
}

void LOOP_LIST::sortByDepth() {
    ENGINE_ROUTINE;
    // Orders by the stored depths, so they must be current. Loops of equal depth may change
    // places: depths 2a, 2b, 1 become 1, 2b, 2a, because the swap moves 2a to the end.
    std::vector<LOOP*> order = loops();
    for (std::size_t i = 0; i < order.size(); ++i)
        for (std::size_t j = i + 1; j < order.size(); ++j)
            if (order[j]->viewDepth() < order[i]->viewDepth()) std::swap(order[i], order[j]);
    relinkLoops(order);
}

namespace {

template <class Pick>
void reverseWhere(const std::vector<LOOP*>& all, Pick pick) {
    for (LOOP* l : all) {
        if (l->viewNumOfElmts() <= 1) continue;
        const float area = l->viewArea();
        if (statusFailed()) return;
        // The area test comes first, so pick isn't asked about tiny loops, and even
        // reverseAllLoops leaves them alone.
        if (std::fabs(area) < SMALLEST_AREA || !pick(l, area)) continue;
        l->reverse();
        if (statusFailed()) return;
    }
}

}  // namespace

void LOOP_LIST::makeLoopsPositive() {
    ENGINE_ROUTINE;
    reverseWhere(loops(), [](LOOP*, float area) { return area < 0.0f; });
}

void LOOP_LIST::reverseLoopsOfParity(std::int16_t parity) {
    ENGINE_ROUTINE;
    reverseWhere(loops(), [parity](LOOP* l, float) { return l->viewDepthParity() == parity; });
}

void LOOP_LIST::reverseAllLoops() {
    ENGINE_ROUTINE;
    reverseWhere(loops(), [](LOOP*, float) { return true; });
}

// ---------------------------------------------------------------------------
// Whole-set steps

void LOOP_LIST::resolveSelfCrossings() {
    ENGINE_ROUTINE;
    // The walk covers the loops present at the start; rebuilt loops that replace them are not
    // examined again in this pass.
    for (LOOP* l : loops()) {
        Boolean found = FALSE;
        l->findSelfXPoints(&found);
        if (statusFailed()) return;
        if (!l->viewSelfCrossMark()) continue;
        l->_sortXPoints();
        if (!statusFailed()) l->_removeTouchingXPoints();
        if (statusFailed()) return;
        // The count is refreshed after touching crossings are removed, so a loop left with none
        // keeps its original form.
        l->_calNumOfXPoints();
        if (l->viewNumOfXPoints() < 1) continue;
        LOOP* rebuilt = nullptr;
        l->recreateLoop(&rebuilt);
        if (statusFailed()) return;
        if (!rebuilt) continue;
        Boolean replaced = FALSE;
        pushCursor();
        // The rebuilt loop takes the old one's place in the list, which preserves the order. If
        // that fails, it isn't a member and must be freed here.
        replace(l, rebuilt, &replaced);
        popCursor();
        if (statusFailed() || !replaced) {
            delete rebuilt;
            return;
        }
        rebuilt->_bindElmts();
        if (l == rband_stop_) rband_stop_ = nullptr;
        delete l;
    }
}

void LOOP_LIST::dropTouchingCrossings() {
    ENGINE_ROUTINE;
    removeLoopsWhere([](LOOP* l) {
        l->_removeTouchingXPoints();
        return !statusFailed() && l->viewNumOfVertices() <= 2;
    });
}

void LOOP_LIST::resetXPoints() {
    for (LOOP* l : loops()) l->_resetXPoints();
}

void LOOP_LIST::scale(float factor) {
    ENGINE_ROUTINE;
    for (LOOP* l : loops()) {
        l->scale(factor);
        if (statusFailed()) return;
    }
}

void LOOP_LIST::removeShortElements(float min_length) {
    ENGINE_ROUTINE;
    if (min_length < 0.0f) return;
    removeLoopsWhere([min_length](LOOP* l) {
        // Shortening comes first, then the test: a loop left with two or fewer vertices is
        // dropped.
        l->removeShortElmts(min_length);
        return !statusFailed() && l->viewNumOfVertices() <= 2;
    });
}

void LOOP_LIST::releaseCachedLoops() {
    ENGINE_ROUTINE;
    for (LOOP* l : loops()) {
        l->releaseCachedLoops();
        if (statusFailed()) return;
    }
}

void LOOP_LIST::removeSameSignLoops(float& ref_area) {
    ENGINE_ROUTINE;
    LOOP* reference = nullptr;
    float ref = ref_area;
    FLOAT_BBOX box;
    // A nonzero ref_area supplies only a sign, and all loops are compared with it. With zero, the
    // loop of largest absolute area becomes the reference, and only loops whose boxes meet its box
    // can be removed.
    if (ref_area == 0.0f) {
        // Starting below zero lets even a loop of zero area become the reference.
        float largest = -1.0f;
        for (LOOP* l : loops()) {
            const float a = l->viewArea();
            if (statusFailed()) return;
            if (std::fabs(a) > largest) {
                largest = std::fabs(a);
                reference = l;
            }
        }
        if (!reference) return;
        ref = reference->viewArea();
        reference->viewBBox(box);
        reference->scale(1.0f);
        if (statusFailed()) return;
    }
    removeLoopsWhere([&](LOOP* l) {
        if (reference) {
            FLOAT_BBOX b;
            l->viewBBox(b);
            if (statusFailed()) return false;
            if (!boxesMeet(b, box)) {
                l->scale(1.0f);
                return false;
            }
        }
        const float a = l->viewArea();
        // A positive product means equal signs. With a reference of 100 and overlapping loops of
        // 20 and -5, the 20 goes and the -5 stays. The reference itself is kept.
        return !statusFailed() && a * ref > 0.0f && l != reference;
    });
}

void LOOP_LIST::deleteLoopsWithGaps() {
    ENGINE_ROUTINE;
    removeLoopsWhere([](LOOP* l) {
        Boolean gap = FALSE;
        l->hasGap(&gap);
        return !statusFailed() && gap;
    });
}

// ---------------------------------------------------------------------------
// Rubber band

void LOOP_LIST::loadRubberBand(POINT_ARRAY* pt_array_ptr, Boolean* is_complete_ptr, const float& rband_scale_factor,
                               const BBOX& rband_bbox, unsigned long* num_pts_in_loop_ptr, unsigned long& num_loops) {
    ENGINE_ROUTINE;
    *is_complete_ptr = TRUE;
    // Each call refills the array from the start, so the caller must use the points before calling
    // again for the rest.
    pt_array_ptr->setPointCount(0);
    pt_array_ptr->setAuxWord(0);
    num_loops = 0;
    std::vector<LOOP*> all = loops();
    std::size_t from = 0;
    if (rband_stop_) {
        // Resumes at the loop where the last call stopped, found by address because the list may
        // have changed in between.
        for (from = 0; from < all.size() && all[from] != rband_stop_; ++from) {
        }
        if (from == all.size()) from = 0;  // the loop has left the list: start over
        rband_stop_ = nullptr;
    }
    Boolean each_complete = TRUE;
    unsigned long visited = 0;
    for (std::size_t k = from; k < all.size(); ++k, ++visited) {
        *is_complete_ptr = TRUE;
        const std::int32_t before = pt_array_ptr->viewPointCount();
        all[k]->loadRubberBand(pt_array_ptr, &each_complete, is_complete_ptr, rband_scale_factor, rband_bbox);
        if (statusFailed()) return;
        // Counts are indexed from this call's first loop, so the caller's array needs room for up
        // to one entry per loop in the list. A point count going from 40 to 52 records 12.
        num_pts_in_loop_ptr[visited] = static_cast<unsigned long>(pt_array_ptr->viewPointCount() - before);
        if (!*is_complete_ptr) {
            // The unfinished loop itself is remembered, not its successor, and is included in the
            // count. Stopping on the third of five loops gives num_loops 3, and the next call
            // begins with that third loop as entry 0.
            rband_stop_ = all[k];
            num_loops = visited + 1;
            return;
        }
    }
    *is_complete_ptr = TRUE;
    // Covers this call alone: resuming at the third of five loops and finishing gives 3.
    num_loops = visited;
}
