/*
 * Applies shape operations to the members of a persistent list by walking its nodes in order, and
 * derives united boxes, masks, centroids, copies, merges and sorted orders from the same walk.
 * Most methods hand a lambda to forEachInRange, which saves the cursor, skips null members, stops
 * at a failure and restores the cursor. Operations that restructure the list first gather its
 * members in a local vector and change nodes only after that walk has ended. Members taken out are
 * deleted only if isInMemoryOnly accepts them. The resumable walks keep their place between calls
 * in two file-level pointers, so a caller repeats the call until it reports completion.
 */
#include "engine/geometry/shapes/shape_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/curves/polyline.h"

namespace {

// Exactly the identity (not within a tolerance: any other matrix moves
// points).
bool exactIdentity(const float m[3][3]) {
    // Negative zero compares equal to 0.0f and passes. A NaN compares unequal to everything, so a
    // matrix holding one is not the identity and the caller runs transform().
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    return true;
}

constexpr const char* LOC_CREATE = "SHAPE_LIST::SHAPE_LIST( )";
// Shared by viewFirst, viewNext and viewAt, so a wrong-class report with this location can come
// from any of the three.
constexpr const char* LOC_MEMBER = "SHAPE_LIST::viewNext( GEOM_COMP ** )";
constexpr const char* LOC_LOAD_INTERIOR = "SHAPE_LIST::loadInterior( Otype, char *, const BBOX&,const int&  )";
constexpr const char* LOC_DUPLICATE = "Status_Code duplicate(SHAPE_LIST ** duplicated_ptr_ptr)";
constexpr const char* LOC_MERGE_BY_DIRECTION = "SHAPE_LIST::mergeByDirection( )";
constexpr const char* LOC_MERGE_INTO_ONE = "SHAPE_LIST::mergeIntoOne( GEOM_COMP ** )";

// The resume members of the two resumable walks (process-wide).
GEOM_COMP* interior_resume = nullptr;
// Null makes the next call start at the first member. resumableStep returns it to null after the
// last member or a failure.
GEOM_COMP* point_path_resume = nullptr;

// A member that was never in a file belongs to the list's owner, who may
// delete it; one read from a file is left to its file.
bool isInMemoryOnly(const PERS_OBJECT* object) {
    // One failed test is enough to keep the object: deleteAllShapes, duplicateInto and
    // mergeByDirection then drop it from the list without deleting it.
    return !object->viewFile() && !object->isUnloaded() && object->viewId() == -1;
}

GEOM_COMP* asShape(PERS_OBJECT* member, const char* location) {
    // A null member passes through as null with no report, and forEachInRange skips it. Only a
    // non-null object of another class is an error.
    auto* shape = dynamic_cast<GEOM_COMP*>(member);
    if (member && !shape) reportError(PERS_UNEXPECTED_CLASS, MSG_PERS_UNEXPECTED_CLASS, location);
    return shape;
}

// The box the mask of a reduced interior covers: each edge times
// 1 / reduce_fact, truncated.
BBOX reducedBox(const BBOX& box, int reduce_fact) noexcept {
    // Truncation goes toward zero on both sides of the origin: with factor 4 the edges -6 and 6
    // become -1 and 1.
    if (box.isEmpty() || reduce_fact <= 1) return box;
    const float r = 1.0f / static_cast<float>(reduce_fact);
    auto s = [r](std::int32_t v) { return static_cast<std::int32_t>(static_cast<float>(v) * r); };
    // BBOX takes its edges in the order top, left, right, bottom.
    return BBOX(s(box.top), s(box.left), s(box.right), s(box.bottom));
}

template <class BOX>
void uniteBoxes(BOX& out, const BOX& b) noexcept {
    // The first non-empty box must replace out, not be folded in. Taking minima against an empty
    // (0, 0, -1, -1) would pull a box starting at (10, 10) back to the origin.
    if (out.isEmpty()) {
        out = b;
    } else if (!b.isEmpty()) {
        out.top = std::min(out.top, b.top);
        out.left = std::min(out.left, b.left);
        out.right = std::max(out.right, b.right);
        out.bottom = std::max(out.bottom, b.bottom);
    }
}

// A polyline member with its direction vector, or null after reporting -3.
POLYSTR* directedPolyline(GEOM_COMP* shape, const char* location) {
    // The kind is tested besides the cast because the cast also accepts derived classes. A null
    // shape fails the cast first, so viewKind is not reached. The vector test is what lets
    // mergeByDirection dereference the vectors of the members it collects.
    auto* polyline = dynamic_cast<POLYSTR*>(shape);
    if (!polyline || shape->viewKind() != GEOM_KIND_POLYSTR || !polyline->viewExtrusionDirection()) {
        reportInvalidInvocation(location);
        return nullptr;
    }
    return polyline;
}

// Signed distance of v from the directed line a -> b; 0 when a and b meet.
float signedDistance(const FLOAT_POINT& a, const FLOAT_POINT& b, const FLOAT_POINT& v) noexcept {
    const float ux = b.x - a.x;
    const float uy = b.y - a.y;
    const float length = std::sqrt(ux * ux + uy * uy);
    // Guards the division below: points this close give no usable direction.
    if (length <= 0.0001f) return 0.0f;
    // Cross product of the line's direction with the vector from a to v, over the line's length.
    // For a (0, 0), b (10, 0) and v (3, 4) it is (10 * 4 - 3 * 0) / 10 = 4; swapping a and b gives
    // -4.
    return (ux * (v.y - a.y) - (v.x - a.x) * uy) / length;
}

}  // namespace

SHAPE_LIST::SHAPE_LIST(const ImplConstr& ic) : PERS_LINKED_LIST(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

SHAPE_LIST* SHAPE_LIST::create(const char* location) {
    return newDetachedList<SHAPE_LIST>(location ? location : LOC_CREATE);
}

SHAPE_LIST::~SHAPE_LIST() = default;

void SHAPE_LIST::viewFirst(GEOM_COMP** shape, Boolean* is_found) {
    ENGINE_ROUTINE;
    PERS_OBJECT* member = nullptr;
    PERS_LINKED_LIST::viewFirst(&member, is_found);
    // When nothing is found or the base call fails, *shape keeps its old value. A node of the
    // wrong class leaves *is_found TRUE with a null *shape and a reported failure, so callers test
    // the status too.
    if (statusFailed() || !*is_found) return;
    *shape = asShape(member, LOC_MEMBER);
}

void SHAPE_LIST::viewNext(GEOM_COMP** shape, Boolean* is_found) {
    ENGINE_ROUTINE;
    PERS_OBJECT* member = nullptr;
    PERS_LINKED_LIST::viewNext(&member, is_found);
    if (statusFailed() || !*is_found) return;
    *shape = asShape(member, LOC_MEMBER);
}

void SHAPE_LIST::viewAt(std::int32_t ordinal, GEOM_COMP** shape) {
    ENGINE_ROUTINE;
    PERS_OBJECT* member = nullptr;
    PERS_LINKED_LIST::viewAt(ordinal, &member);
    if (statusFailed()) return;
    *shape = asShape(member, LOC_MEMBER);
}

template <class FN>
void SHAPE_LIST::forEachInRange(int first, int last, FN fn) {
    ENGINE_ROUTINE;
    // An empty list turns the default range into (0, -1) again, and the loop below then selects
    // nobody.
    if (first == 0 && last == -1) last = viewCount() - 1;
    pushCursor();
    // Returns before the pop, so that saving and restoring the cursor stay paired.
    if (statusFailed()) return;
    GEOM_COMP* shape = nullptr;
    Boolean found = FALSE;
    int i = 0;
    // The walk starts at the first node whatever first is, because i counts nodes from there. For
    // (2, 3), nodes 0 and 1 are passed over, fn gets 2 and 3, and the loop ends at i = 4. A
    // wrong-class node fails the status inside viewFirst or viewNext, so fn does not see it.
    for (viewFirst(&shape, &found); found && !statusFailed() && i <= last; viewNext(&shape, &found), ++i) {
        if (i < first || !shape) continue;
        fn(shape);
        if (statusFailed()) break;
    }
    // A failure is pending here, so a new status level is opened before the cursor is restored.
    // Callers test statusFailed() after the walk to learn how it ended.
    if (statusFailed()) openLevel();
    popCursor();
}

// ---------------------------------------------------------------------------
// Operations on the members in range

void SHAPE_LIST::moveBy(float dx, float dy, int first, int last) {
    // Small moves are dropped, not accumulated: ten calls with dx 0.0005 and dy 0 move nothing.
    // With dx 0.0005 and dy 2 both amounts are passed on.
    if (std::fabs(dx) < 0.001f && std::fabs(dy) < 0.001f) return;
    const FLOAT_POINT delta(dx, dy);
    forEachInRange(first, last, [&](GEOM_COMP* s) { s->moveBy(delta); });
}

void SHAPE_LIST::scale(float sx, float sy, const FLOAT_POINT& anchor, int first, int last) {
    forEachInRange(first, last, [&](GEOM_COMP* s) { s->scale(sx, sy, anchor); });
}

void SHAPE_LIST::scale(float sx, float sy, const LONG_POINT& anchor, int first, int last) {
    forEachInRange(first, last, [&](GEOM_COMP* s) { s->scale(sx, sy, anchor); });
}

void SHAPE_LIST::shear(float sx, float sy, const FLOAT_POINT& anchor, int first, int last) {
    forEachInRange(first, last, [&](GEOM_COMP* s) { s->shear(sx, sy, anchor); });
}

void SHAPE_LIST::shear(float sx, float sy, const LONG_POINT& anchor, int first, int last) {
    forEachInRange(first, last, [&](GEOM_COMP* s) { s->shear(sx, sy, anchor); });
}

void SHAPE_LIST::rotate(float angle, const FLOAT_POINT& anchor, int first, int last) {
    forEachInRange(first, last, [&](GEOM_COMP* s) { s->rotate(angle, anchor); });
}

void SHAPE_LIST::rotate(float angle, const LONG_POINT& anchor, int first, int last) {
    FLOAT_POINT f(static_cast<float>(anchor.x), static_cast<float>(anchor.y));
    f.flag = 0;
    // This is a virtual call, so an override of the FLOAT_POINT version also receives integer
    // anchors. scale, shear and flip instead hand the LONG_POINT straight to the member.
    rotate(angle, f, first, last);
}

void SHAPE_LIST::flip(float angle, const FLOAT_POINT& anchor, int first, int last) {
    forEachInRange(first, last, [&](GEOM_COMP* s) { s->flip(angle, anchor); });
}

void SHAPE_LIST::flip(float angle, const LONG_POINT& anchor, int first, int last) {
    forEachInRange(first, last, [&](GEOM_COMP* s) { s->flip(angle, anchor); });
}

void SHAPE_LIST::bilinear(Boolean flag, const float k[6], int first, int last) {
    forEachInRange(first, last, [&](GEOM_COMP* s) {
        // Each member gets its own array, so nothing it writes there can reach k or the next
        // member. The size is taken from copy because k, as a parameter, is only a pointer.
        float copy[6];
        std::memcpy(copy, k, sizeof copy);
        s->bilinear(flag, copy);
    });
}

void SHAPE_LIST::bilinear(const LONG_POINT& c0, const LONG_POINT& c1, const LONG_POINT& c2, const LONG_POINT& c3,
                          int first, int last) {
    forEachInRange(first, last, [&](GEOM_COMP* s) { s->bilinear(c0, c1, c2, c3); });
}

void SHAPE_LIST::perspective(const float m[3][3], LONG_POINT* c0, LONG_POINT* c1, LONG_POINT* c2, LONG_POINT* c3,
                             const BBOX& source, int first, int last) {
    forEachInRange(first, last, [&](GEOM_COMP* s) { s->perspective(m, c0, c1, c2, c3, source); });
}

void SHAPE_LIST::transform(int first, int last) {
    forEachInRange(first, last, [](GEOM_COMP* s) { s->transform(); });
}

void SHAPE_LIST::duplicate(SHAPE_LIST** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    SHAPE_LIST* copy = _duplicateWith<SHAPE_LIST>(mgr, &made, LOC_DUPLICATE, [] {
        return new (std::nothrow) SHAPE_LIST(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
    // No list was obtained, so neither *out nor *is_new is written.
    if (!copy) return;
    if (is_new) *is_new = made;
    forEach([&](GEOM_COMP* s) {
        GEOM_COMP* member_copy = nullptr;
        // Starts TRUE, so a member that does not set it counts as new. A copy reported as not new
        // is left out, which keeps it from being appended a second time.
        Boolean member_new = TRUE;
        s->duplicate(&member_copy, mgr, &member_new);
        if (statusFailed() || !member_copy || !member_new) return;
        copy->addAtEnd(member_copy);
        // The copy did not get into the list, so nobody else would delete it.
        if (statusFailed()) {
            openLevel();
            delete member_copy;
            return;
        }
        auto* from = dynamic_cast<POLYSTR*>(s);
        auto* to = dynamic_cast<POLYSTR*>(member_copy);
        if (from && to && s->viewKind() == GEOM_KIND_POLYSTR && member_copy->viewKind() == GEOM_KIND_POLYSTR)
            to->setExtrusionDirection(from->viewExtrusionDirection());
    });
    if (statusFailed()) {
        // Only a list made by this call is torn down; one that an earlier copy produced stays. Its
        // members go first because destroying a list leaves them alive.
        if (made && isInMemoryOnly(copy)) {
            openLevel();
            copy->deleteAllShapes();
            delete copy;
        }
        return;
    }
    *out = copy;
}

void SHAPE_LIST::matricesFrom(SHAPE_LIST* source, int first, int last, bool compose) {
    ENGINE_ROUTINE;
    if (!source) return;
    // The default range is measured on this list, not on source. An empty list gives last = -1 and
    // returns at the next test.
    if (first == 0 && last == -1) last = viewCount() - 1;
    if (first < 0 || last < 0 || last < first) return;
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    bool have_matrix = false;
    // forEachInRange saves only this list's cursor, so the source's is saved here and restored at
    // the end.
    source->pushCursor();
    if (statusFailed()) return;
    GEOM_COMP* from = nullptr;
    Boolean from_found = FALSE;
    source->viewFirst(&from, &from_found);
    int i = -1;
    // The walk covers the whole list even for a narrow range, because the source has to advance
    // one member for each member here to keep the indices matched.
    forEachInRange(0, viewCount() - 1, [&](GEOM_COMP* s) {
        ++i;
        // With five members, a two-member source and range (0, 4), members 0 and 1 take the source
        // matrices m0 and m1, and members 2 to 4 take m1 again. Once the source has run out the
        // range is no longer tested, so members after last take the matrix too. If it runs out
        // before first, no matrix was copied and nothing changes.
        if (from_found) {
            if (i >= first && i <= last && from) {
                std::memcpy(m, from->viewTransformMatrix(), sizeof m);
                have_matrix = true;
            }
            if (statusFailed()) return;
            source->viewNext(&from, &from_found);
            if (statusFailed()) return;
            if (i < first || i > last) return;
        } else if (!have_matrix) {
            return;  // nothing was copied before the source ran out
        }
        if (compose)
            s->composeTransformMatrix(m);
        else
            s->setTransformMatrix(m);
        if (statusFailed()) return;
        // The identity moves no point: the member's box and loops stand.
        if (!exactIdentity(m)) s->transform();
    });
    if (statusFailed()) openLevel();
    source->popCursor();
}

void SHAPE_LIST::copyMatrices(SHAPE_LIST* source, int first, int last) { matricesFrom(source, first, last, false); }

void SHAPE_LIST::composeMatrices(SHAPE_LIST* source, int first, int last) { matricesFrom(source, first, last, true); }

void SHAPE_LIST::copyDisplaySettings(const GEOM_COMP* source) {
    if (!source) return;
    forEach([&](GEOM_COMP* s) { s->copyDisplaySettings(source); });
}

Boolean SHAPE_LIST::interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean result = FALSE;
    forEach([&](GEOM_COMP* s) {
        // There is no early exit: a TRUE from one member does not keep the later ones from being
        // interpolated.
        if (s->interpolate(from, to, t)) result = TRUE;
    });
    return statusFailed() ? FALSE : result;
}

void SHAPE_LIST::setRecordingSuppressed(Boolean suppressed) {
    forEach([&](GEOM_COMP* s) { s->setRecordingSuppressed(suppressed); });
}

// ---------------------------------------------------------------------------
// Whole-list operations

void SHAPE_LIST::deleteAllShapes() {
    ENGINE_ROUTINE;
    // The members are gathered first and deleted after removeAll, so no node ever points at a
    // deleted shape. If gathering fails, the list keeps its members.
    std::vector<GEOM_COMP*> members;
    forEach([&](GEOM_COMP* s) { members.push_back(s); });
    if (statusFailed()) return;
    removeAll();
    for (GEOM_COMP* s : members)
        if (isInMemoryOnly(s)) delete s;
}

GEOM_KIND SHAPE_LIST::viewFirstKind() {
    ENGINE_ROUTINE;
    GEOM_KIND kind = 0;
    // Range (0, 0) visits just the first node; an empty list or a null first member leaves kind at
    // 0.
    forEachInRange(0, 0, [&](GEOM_COMP* s) { kind = s->viewKind(); });
    return kind;
}

void SHAPE_LIST::setPointPathBox(const BBOX& box) { forEach([&](GEOM_COMP* s) { s->setPointPathBox(box); }); }
void SHAPE_LIST::setInteriorBox(const BBOX& box) { forEach([&](GEOM_COMP* s) { s->setInteriorBox(box); }); }
void SHAPE_LIST::setKnotBox(const BBOX& box) { forEach([&](GEOM_COMP* s) { s->setKnotBox(box); }); }
void SHAPE_LIST::initForLoadPointPath() { forEach([](GEOM_COMP* s) { s->initForLoadPointPath(); }); }
void SHAPE_LIST::endLoadPointPath() { forEach([](GEOM_COMP* s) { s->endLoadPointPath(); }); }
void SHAPE_LIST::initForLoadInterior(int f) { forEach([&](GEOM_COMP* s) { s->initForLoadInterior(f); }); }
void SHAPE_LIST::endLoadInterior() { forEach([](GEOM_COMP* s) { s->endLoadInterior(); }); }
void SHAPE_LIST::initForLoadKnots(float k) { forEach([&](GEOM_COMP* s) { s->initForLoadKnots(k); }); }
void SHAPE_LIST::endLoadKnots() { forEach([](GEOM_COMP* s) { s->endLoadKnots(); }); }
void SHAPE_LIST::endLoadRubberBand(Boolean r) { forEach([&](GEOM_COMP* s) { s->endLoadRubberBand(r); }); }
void SHAPE_LIST::showKnots() { forEach([](GEOM_COMP* s) { s->showKnots(); }); }
void SHAPE_LIST::hideKnots() { forEach([](GEOM_COMP* s) { s->hideKnots(); }); }
void SHAPE_LIST::setAntiAliased(Boolean a) { forEach([&](GEOM_COMP* s) { s->setAntiAliased(a); }); }
void SHAPE_LIST::resetTransformMatrix() { forEach([](GEOM_COMP* s) { s->resetTransformMatrix(); }); }
void SHAPE_LIST::setVerticesFrozen(Boolean f) { forEach([&](GEOM_COMP* s) { s->setVerticesFrozen(f); }); }
void SHAPE_LIST::_updateBBox() { forEach([](GEOM_COMP* s) { s->_updateBBox(); }); }

template <class BOX, class VIEW>
BOX SHAPE_LIST::unitedBoxes(int first, int last, VIEW view) {
    // The default box counts as empty, so the first non-empty member box replaces it. Each member
    // also gets a fresh b, so one that leaves b alone adds nothing.
    BOX result;
    forEachInRange(first, last, [&](GEOM_COMP* s) {
        BOX b;
        view(s, b);
        uniteBoxes(result, b);
    });
    return result;
}

void SHAPE_LIST::viewBBox(FLOAT_BBOX& out, int first, int last) {
    // out is assigned even after a failure and then holds what was united up to that point, so the
    // status decides whether it can be used.
    out = unitedBoxes<FLOAT_BBOX>(first, last, [](GEOM_COMP* s, FLOAT_BBOX& b) { s->viewBBox(b); });
}

void SHAPE_LIST::viewBBox(BBOX& out, int first, int last) {
    out = unitedBoxes<BBOX>(first, last, [](GEOM_COMP* s, BBOX& b) { s->viewBBox(b); });
}

void SHAPE_LIST::_calPerspectiveBBox(const float m[3][3], FLOAT_BBOX& out, int first, int last) {
    out = unitedBoxes<FLOAT_BBOX>(first, last, [m](GEOM_COMP* s, FLOAT_BBOX& b) { s->_calPerspectiveBBox(m, b); });
}

Boolean SHAPE_LIST::isClosed() {
    ENGINE_ROUTINE;
    // Without this test an empty walk would leave closed at TRUE.
    if (viewCount() <= 0) return FALSE;
    Boolean closed = TRUE;
    forEach([&](GEOM_COMP* s) {
        // After the first open member the walk goes on, but no further member is asked.
        if (closed && !s->isClosed()) closed = FALSE;
    });
    return closed;
}

void SHAPE_LIST::loadInterior(Otype type, char* mask, const BBOX& box, const int& reduce_fact) {
    ENGINE_ROUTINE;
    // A factor of zero or less is treated as 1 when the buffer is sized.
    const BBOX scaled = reducedBox(box, std::max(1, reduce_fact));
    // The product is formed in 64 bits: 70000 x 70000 is 4.9 billion, beyond a 32-bit integer.
    const std::size_t len = static_cast<std::size_t>(std::int64_t{scaled.viewWidth()} * scaled.viewHeight());
    if (len == 0) return;
    std::memset(mask, 0, len);
    // Members write into this scratch buffer and are then ORed into mask, so a member that clears
    // pixels it does not cover cannot erase what earlier members left there.
    std::unique_ptr<char[]> work(new (std::nothrow) char[len]);
    if (!work) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_LOAD_INTERIOR);
        return;
    }
    std::memset(work.get(), 0, len);
    const int r = std::max(1, reduce_fact);
    const std::int32_t width = scaled.viewWidth();
    forEach([&](GEOM_COMP* s) {
        // Only the part of the buffer the member can cover is united: its
        // box (two pixels wider) within the buffer's. A composite of many
        // small members (a text's glyphs) would otherwise go over the whole
        // buffer once per member.
        BBOX part = scaled;
        FLOAT_BBOX member_box;
        s->viewBBox(member_box);
        if (statusFailed()) return;
        // A member with an empty box keeps part at the whole buffer: it is still asked, and its
        // result is united over the full area.
        if (!member_box.isEmpty()) {
            const BBOX around(static_cast<std::int32_t>(std::floor(member_box.top)) - 2,
                              static_cast<std::int32_t>(std::floor(member_box.left)) - 2,
                              static_cast<std::int32_t>(std::ceil(member_box.right)) + 2,
                              static_cast<std::int32_t>(std::ceil(member_box.bottom)) + 2);
            // For edges 10.3 and 19.2 at factor 4, around runs from 8 to 22 and truncates to 2 and
            // 5; the line after widens that to 1 and 6. The extra pixel covers what truncation cut
            // off.
            BBOX reduced = reducedBox(around, r);
            reduced = BBOX(reduced.top - 1, reduced.left - 1, reduced.right + 1, reduced.bottom + 1);
            reduced.intersect(scaled, part);
        }
        // The member lies outside the buffer, so it is not called at all.
        if (part.isEmpty()) return;
        // Only these rows are cleared because only they are read back below; the rest of work may
        // hold earlier members' pixels.
        for (std::int32_t y = part.top; y <= part.bottom; ++y)
            std::memset(work.get() + std::size_t(y - scaled.top) * width + (part.left - scaled.left), 0,
                        static_cast<std::size_t>(part.viewWidth()));
        // The member gets the full box, not part, so its rows land in work at the same offsets as
        // in mask.
        s->loadInterior(type, work.get(), box, reduce_fact);
        if (statusFailed()) return;
        for (std::int32_t y = part.top; y <= part.bottom; ++y) {
            // For a buffer 20 wide starting at row 5, column 10, a part starting at row 7, column
            // 13 begins at 2 * 20 + 3 = 43.
            const std::size_t row = std::size_t(y - scaled.top) * width + (part.left - scaled.left);
            for (std::int32_t x = 0; x < part.viewWidth(); ++x)
                mask[row + x] = static_cast<char>(mask[row + x] | work[row + x]);
        }
    });
}

namespace {

// One step of a resumable walk over the list's members (see the header).
template <class LOAD>
void resumableStep(SHAPE_LIST& list, GEOM_COMP*& resume, Boolean* is_complete, LOAD load) {
    // *is_complete serves twice: the member sets it to say whether it has finished, then the step
    // lowers it again if another member follows. For members A and B that each finish in one call,
    // the first call loads A, stores B and reports FALSE; the second loads B, clears resume and
    // reports TRUE.
    ENGINE_ROUTINE;
    *is_complete = TRUE;
    list.pushCursor();
    if (statusFailed()) return;
    GEOM_COMP* shape = nullptr;
    Boolean found = FALSE;
    // resume is only compared by address, never dereferenced here. If it is not in this list, the
    // search runs to the end, nothing is loaded, and the step reports completion with resume
    // cleared.
    list.viewFirst(&shape, &found);
    while (found && !statusFailed() && resume && shape != resume) list.viewNext(&shape, &found);
    if (found && shape && !statusFailed()) {
        load(shape);
        if (!statusFailed()) {
            if (*is_complete) {
                GEOM_COMP* next = nullptr;
                list.viewNext(&next, &found);
                if (!statusFailed() && found && next) {
                    resume = next;
                    *is_complete = FALSE;
                } else {
                    resume = nullptr;
                }
            } else {
                // The member has more to deliver, so the next call returns to it and not to its
                // successor.
                resume = shape;
            }
        }
    } else {
        resume = nullptr;
    }
    // After a failure the next call starts over at the first member.
    if (statusFailed()) {
        resume = nullptr;
        openLevel();
    }
    list.popCursor();
}

}  // namespace

void SHAPE_LIST::loadInterior(PIX_VEC_LIST* list, Boolean* is_complete) {
    resumableStep(*this, interior_resume, is_complete, [&](GEOM_COMP* s) { s->loadInterior(list, is_complete); });
}

void SHAPE_LIST::loadPointPath(POINT_ARRAY* points, Boolean* is_complete) {
    resumableStep(*this, point_path_resume, is_complete, [&](GEOM_COMP* s) { s->loadPointPath(points, is_complete); });
}

void SHAPE_LIST::loadInteriorWithSoftEdge(Otype type, char* buffer, const BBOX& box, std::int32_t soft_width,
                                          Boolean flag, int value, int first, int last) {
    forEachInRange(first, last,
                   [&](GEOM_COMP* s) { s->loadInteriorWithSoftEdge(type, buffer, box, soft_width, flag, value); });
}

void SHAPE_LIST::setFrequency(long interval, int first, int last) {
    // A float holds whole numbers exactly only up to 16777216; longer intervals may be rounded.
    forEachInRange(first, last, [&](GEOM_COMP* s) { s->setFrequency(static_cast<float>(interval)); });
}

void SHAPE_LIST::setSubsampleFactor(std::int16_t factor, int first, int last) {
    forEachInRange(first, last, [&](GEOM_COMP* s) { s->setSubsampleFactor(factor); });
}

Boolean SHAPE_LIST::viewBorderShape(SHAPE_LIST* out_list, float inner_width, float outer_width,
                                    SHAPE_LIST* reference_list, int first, int last, float fineness) {
    ENGINE_ROUTINE;
    Boolean degenerate = FALSE;
    forEachInRange(first, last, [&](GEOM_COMP* s) {
        if (s->viewBorderShape(out_list, inner_width, outer_width, reference_list, fineness)) degenerate = TRUE;
    });
    // Nothing here takes back shapes already appended to out_list, so after a failure it may hold
    // the borders of some members.
    if (statusFailed()) return TRUE;
    return degenerate;
}

void SHAPE_LIST::viewCentroid(FLOAT_POINT& out, int first, int last) {
    ENGINE_ROUTINE;
    // Every vertex weighs the same, so shapes with more vertices pull harder: one vertex at x = 0
    // and three at x = 4 give 12 / 4 = 3, not 2. The sums are doubles to limit rounding over many
    // vertices.
    double sx = 0.0, sy = 0.0;
    std::int64_t count = 0;
    forEachInRange(first, last, [&](GEOM_COMP* s) {
        auto* vs = dynamic_cast<ANALYTIC_SHAPE*>(s);
        const FLOAT_POINT_ARRAY* v = vs ? vs->viewVertices() : nullptr;
        if (!v) return;
        for (std::int32_t i = 0; i < v->viewCount(); ++i) {
            FLOAT_POINT p;
            v->viewPointAt(i, p);
            sx += p.x;
            sy += p.y;
            ++count;
        }
    });
    // A failed walk leaves out as it was.
    if (statusFailed()) return;
    FLOAT_POINT c(0.0f, 0.0f);
    if (count > 0) c = FLOAT_POINT(static_cast<float>(sx / count), static_cast<float>(sy / count));
    c.flag = 0;
    out = c;
}

void SHAPE_LIST::duplicateInto(SHAPE_LIST* target, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    if (!target) return;
    SHAPE_LIST* copies = nullptr;
    Boolean is_new = FALSE;
    {
        const ENTITY_TABLE_SUSPENSION suspended;  // the copies are new members
        duplicate(&copies, mgr, &is_new);
    }
    if (statusFailed()) return;
    // The copies move from the temporary list into this vector, which lets the list be deleted
    // while they live on. Until target takes them, this method has to delete them on failure.
    std::vector<GEOM_COMP*> fresh;
    copies->forEach([&](GEOM_COMP* s) { fresh.push_back(s); });
    copies->removeAll();
    delete copies;
    if (statusFailed()) {
        openLevel();
        for (GEOM_COMP* s : fresh) delete s;
        return;
    }
    // Counts the copies target has taken over; those from this index on still belong to this
    // method.
    std::size_t placed = 0;
    if (target->viewCount() == static_cast<std::int32_t>(fresh.size())) {
        std::vector<GEOM_COMP*> old;
        target->forEach([&](GEOM_COMP* s) { old.push_back(s); });
        for (; placed < fresh.size() && !statusFailed(); ++placed) {
            // The node is switched to the copy before the old member is deleted, so target never
            // refers to a deleted shape.
            target->replace(old[placed], fresh[placed], nullptr);
            if (statusFailed()) break;
            if (old[placed] != fresh[placed] && isInMemoryOnly(old[placed])) delete old[placed];
        }
    } else {
        target->deleteAllShapes();
        for (; placed < fresh.size() && !statusFailed(); ++placed) {
            target->addAtEnd(fresh[placed]);
            if (statusFailed()) break;
        }
    }
    if (statusFailed()) {
        openLevel();
        // If the third of four copies fails, the first two stay in target and the last two are
        // deleted here.
        for (std::size_t i = placed; i < fresh.size(); ++i) delete fresh[i];
    }
}

void SHAPE_LIST::setAllMatrices(const float m[3][3]) {
    forEach([&](GEOM_COMP* s) {
        s->setTransformMatrix(m);
        // Unlike matricesFrom, this runs transform() for the identity matrix too.
        if (!statusFailed()) s->transform();
    });
}

void SHAPE_LIST::mergeByDirection() {
    ENGINE_ROUTINE;
    // All members are checked before anything is merged, so one unsuitable member stops the
    // operation with the list unchanged.
    std::vector<POLYSTR*> members;
    forEach([&](GEOM_COMP* s) {
        if (POLYSTR* p = directedPolyline(s, LOC_MERGE_BY_DIRECTION)) members.push_back(p);
    });
    if (statusFailed()) return;
    // A scratch list that lets mergeIntoOne walk one group at a time. The members stay in this
    // list as well until every group is merged.
    SHAPE_LIST* group = create(LOC_MERGE_BY_DIRECTION);
    if (!group) return;
    std::vector<GEOM_COMP*> merged;
    std::vector<bool> taken(members.size(), false);
    for (std::size_t lead = 0; lead < members.size() && !statusFailed(); ++lead) {
        if (taken[lead]) continue;
        const D2_VECTOR& v = *members[lead]->viewExtrusionDirection();
        for (std::size_t j = lead; j < members.size(); ++j) {
            if (taken[j]) continue;
            const D2_VECTOR& w = *members[j]->viewExtrusionDirection();
            // Members are compared with the group's lead, not with each other. For dx values 0.00,
            // 0.04 and 0.08 with equal dy, the first two form a group and the third starts its
            // own, although it is only 0.04 from the second.
            if (j != lead && (std::fabs(w.viewDx() - v.viewDx()) > 0.05f || std::fabs(w.viewDy() - v.viewDy()) > 0.05f))
                continue;
            taken[j] = true;
            group->addAtEnd(members[j]);
            if (statusFailed()) break;
        }
        GEOM_COMP* one = nullptr;
        if (!statusFailed()) group->mergeIntoOne(&one);
        // Stored before the status test, so the failure path below can delete it with the others.
        if (one) merged.push_back(one);
        if (statusFailed()) break;
        group->removeAll();
    }
    // The original members have not been touched yet, so dropping the group and the merged shapes
    // leaves the list as it was.
    if (statusFailed()) {
        openLevel();
        group->removeAll();
        delete group;
        for (GEOM_COMP* s : merged) delete s;
        return;
    }
    delete group;
    // The old members leave the list only now that each group has its merged shape, and before
    // they are deleted. Those that belong to a file are left alive.
    removeAll();
    for (POLYSTR* p : members)
        if (isInMemoryOnly(p)) delete p;
    for (GEOM_COMP* s : merged) {
        addAtEnd(s);
        if (statusFailed()) return;
    }
}

void SHAPE_LIST::mergeIntoOne(GEOM_COMP** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    std::vector<FLOAT_POINT> points;
    std::vector<std::int32_t> loop_sizes;
    POLYSTR* first_member = nullptr;
    forEach([&](GEOM_COMP* s) {
        auto* shape = dynamic_cast<POLYSTR*>(s);
        if (!shape) {
            reportInvalidInvocation(LOC_MERGE_INTO_ONE);
            return;
        }
        if (!first_member) first_member = shape;
        const FLOAT_POINT_ARRAY* v = shape->viewVertices();
        const std::int32_t n = v ? v->viewCount() : 0;
        std::int32_t at = 0;
        for (std::int32_t loop = 0; loop < shape->viewLoopCount() && at < n; ++loop) {
            // The size is cut to the vertices that remain: loops of 4 and 4 over 6 vertices are
            // taken as 4 and 2, so no index passes the end of the array.
            const std::int32_t size = std::min(shape->viewNumPtsOfLoop(loop), n - at);
            for (std::int32_t i = 0; i < size; ++i) {
                FLOAT_POINT p;
                v->viewPointAt(at + i, p);
                points.push_back(p);
            }
            loop_sizes.push_back(size);
            at += size;
        }
    });
    // An empty list ends here with a null result and no failure reported.
    if (statusFailed() || !first_member) return;
    auto* merged = new (std::nothrow)
        CONTROLLED_STR(TRUE, points.data(), static_cast<int>(points.size()),
                       ImplConstr::detached(CONTROLLED_STR::CLASS_ID, CONTROLLED_STR::BODY_SIZE,
                                            CONTROLLED_STR::LINK_SIZE));
    if (!merged) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_MERGE_INTO_ONE);
        return;
    }
    // A single loop holds all the points, so only several loops need their sizes passed on.
    if (!statusFailed() && loop_sizes.size() > 1)
        merged->setNumPtsOfLoops(loop_sizes.data(), static_cast<std::int32_t>(loop_sizes.size()));
    // When mergeByDirection calls, the first member is the group's lead, so the result takes the
    // vector the others were compared with.
    if (!statusFailed()) merged->setExtrusionDirection(first_member->viewExtrusionDirection());
    if (!statusFailed()) merged->copyDisplaySettings(first_member);
    // The shape has not been handed out yet, so it is deleted here and *out stays null.
    if (statusFailed()) {
        openLevel();
        delete merged;
        return;
    }
    *out = merged;
}

void SHAPE_LIST::sortByDistance(FLOAT_POINT a, FLOAT_POINT b) {
    ENGINE_ROUTINE;
    struct KEYED {
        GEOM_COMP* shape;
        float lo;
        float hi;
    };
    std::vector<KEYED> keyed;
    forEach([&](GEOM_COMP* s) {
        // Shapes with fewer than two vertices keep the keys 0 and 0 and sort as if they lay on the
        // line.
        KEYED k{s, 0.0f, 0.0f};
        auto* vs = dynamic_cast<ANALYTIC_SHAPE*>(s);
        const FLOAT_POINT_ARRAY* v = vs ? vs->viewVertices() : nullptr;
        if (v && v->viewCount() >= 2) {
            FLOAT_POINT f, g;
            v->viewPointAt(0, f);
            v->viewPointAt(1, g);
            const float d0 = signedDistance(a, b, f);
            const float d1 = signedDistance(a, b, g);
            // Ordering the two distances makes the key independent of which vertex comes first.
            // For distances (4, 2), (7, 2) and a shape without vertices, the keys are (2, 4), (2,
            // 7) and (0, 0), so the second shape comes first and the last stays last.
            k.lo = std::min(d0, d1);
            k.hi = std::max(d0, d1);
        }
        keyed.push_back(k);
    });
    if (statusFailed()) return;
    // The comparison is exact because a tolerance would not give the consistent order a sort
    // requires. When a and b meet, every key is 0 and the stable sort leaves the order unchanged.
    std::stable_sort(keyed.begin(), keyed.end(), [](const KEYED& p, const KEYED& q) {
        if (p.lo != q.lo) return p.lo > q.lo;
        return p.hi > q.hi;
    });
    // Only the nodes are rebuilt; the same member objects are appended again in sorted order.
    removeAll();
    for (const KEYED& k : keyed) {
        addAtEnd(k.shape);
        if (statusFailed()) return;
    }
}

void registerShapeListClass() {
    // The factory's two numeric arguments are ignored, since the constructor takes what it needs
    // from ic. When memory runs out the function returns null instead of throwing.
    PERS_CLASS_FACTORY::registerClass(SHAPE_LIST::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) SHAPE_LIST(ic);
                                      });
}
