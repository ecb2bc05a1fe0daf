// POLYCUR: construction, the vertex bit sets, the segment walk and the
// constrained copy of the poly-curve.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/byte_order.h"
#include "engine/geometry/bezier_cntrl_line.h"
#include "engine/geometry/constrained_shape.h"
#include "engine/geometry/point_path_iterator.h"
#include "engine/geometry/polyline.h"

namespace {

constexpr const char* LOC_CTOR = "POLYCUR::POLYCUR( ImplConstr )";
constexpr const char* LOC_SET_STRLINE = "POLYCUR::_setStrlineFlag( const long pt_index )";
constexpr const char* LOC_SET_INVISIBLE = "POLYCUR::_setInvisibleFlag( const long pt_index )";
constexpr const char* LOC_SET_BEZLINE = "POLYCUR::_setBezlineFlag( const long pt_index )";

// The most words a set can count (its count is a signed 16-bit field).
constexpr std::int32_t MAX_FLAG_WORDS = 0x7FFF;

// These numbers are also offsets: set k uses link slot STRLINE_SET_LINK + k and the k-th count
// field, so their order is tied to the body and link layout.
constexpr int STRLINE_SET = 0;
constexpr int INVISIBLE_SET = 1;
constexpr int BEZLINE_SET = 2;

// The count fields are 16 bits wide and adjacent, so set 2 has its count 4 bytes after that of set
// 0.
std::size_t wordsOffset(int set) { return POLYCUR::STRLINE_WORDS_OFFSET + 2 * static_cast<std::size_t>(set); }

ImplConstr flagSetConstr() {
    return ImplConstr::detached(PERSD_ARRAY::CLASS_ID, PERSD_ARRAY::BODY_SIZE, PERSD_ARRAY::LINK_SIZE);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

POLYCUR::POLYCUR(const ImplConstr& ic) : ANALYTIC_SHAPE(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    kind_ = GEOM_KIND_POLYCUR;
    // Only an object with a body and no file gets a new straight-line set here. The other two sets
    // are not made until setFlag first needs them.
    if (!viewFile() && viewBody()) {
        auto* set = _newObject<PERSD_ARRAY>(LOC_CTOR, FLAG_SET_ELEMENT_SIZE, 1, flagSetConstr());
        if (!set) return;
        linkOwned(STRLINE_SET_LINK, set);
        // One word holds the flags of vertices 0 to 31.
        setBodyInt16(STRLINE_WORDS_OFFSET, 1);
        setBodyFlag(BEZIER_FORM_OFFSET, FALSE);
    }
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

POLYCUR::~POLYCUR() {
    delete edit_window;
    delete cntrl_line;
    releaseOwnedLinks();
}

// Walks the slots from STRLINE_SET_LINK to OUT_CNTRL_LINK, which must therefore stay consecutive
// and hold only owned objects.
void POLYCUR::releaseOwnedLinks() noexcept {
    for (int slot = STRLINE_SET_LINK; slot <= OUT_CNTRL_LINK; ++slot) {
        PERS_OBJECT* object = viewLinkSlot(slot).object;
        const bool fresh = (fresh_links_ >> slot) & 1u;
        // When this curve is not unloaded, it deletes what each slot holds. When it is, only an
        // object marked in fresh_links_ that has no file and is not itself unloaded is deleted;
        // the others are just unlinked.
        if (!isUnloaded() || (fresh && object && !object->viewFile() && !object->isUnloaded())) delete object;
        setLinkAt(slot, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Vertex bit sets

PERSD_ARRAY* POLYCUR::viewFlagSet(int set) const noexcept {
    // Null when the slot is empty or holds another type. The flag methods call usableFlagWords
    // first, and a nonzero answer from it guarantees a set with elements.
    return dynamic_cast<PERSD_ARRAY*>(viewLinkSlot(STRLINE_SET_LINK + set).object);
}

std::int32_t POLYCUR::usableFlagWords(int set) const noexcept {
    if (!viewBody()) return 0;
    const std::int32_t words = viewBodyInt16(wordsOffset(set));
    const PERSD_ARRAY* a = viewFlagSet(set);
    if (words <= 0 || !a || !a->viewElements() || a->viewElementSize() <= 0 || a->viewElementCount() <= 0) return 0;
    // A set holds one word per element; a damaged file may count more words
    // than its array holds.
    const std::int64_t bytes = std::int64_t{a->viewElementSize()} * a->viewElementCount();
    // The smallest of the three limits wins: a count of 5 over 3 elements of 4 bytes gives 3, and
    // over 3 elements of 2 bytes gives 6 / 4 = 1. The product is taken in 64 bits so that it
    // cannot overflow.
    return static_cast<std::int32_t>(std::min<std::int64_t>({words, a->viewElementCount(), bytes / 4}));
}

Boolean POLYCUR::viewFlag(int set, std::int32_t index) const noexcept {
    // A flag beyond the stored words reads as FALSE, so a set need only reach as far as its
    // highest flag set so far.
    if (index < 0 || index / 32 >= usableFlagWords(set)) return FALSE;
    // Index 37 is word 1, at byte 4, bit 5.
    const std::uint32_t word = getU32(viewFlagSet(set)->viewElements() + 4 * (index / 32));
    return (word >> (index % 32)) & 1u ? TRUE : FALSE;
}

// Sets one bit, first replacing the set by a larger one when the word is not there yet. A negative
// index or an absent body is passed over without an error.
void POLYCUR::setFlag(int set, std::int32_t index, const char* location) {
    ENGINE_ROUTINE;
    if (index < 0 || !viewBody()) return;
    const std::int32_t word = index / 32;
    // The set grows just far enough: index 70 needs word 2, so a set of one word becomes one of
    // three, with word 0 copied and words 1 and 2 zero.
    if (word >= usableFlagWords(set)) {
        const std::int32_t words = word + 1;
        // The largest index that can be stored is 32767 * 32 - 1 = 1048543.
        if (words > MAX_FLAG_WORDS) {
            reportError(ANALYTIC_BAD_INDEX, MSG_ANALYTIC_BAD_INDEX, location);
            return;
        }
        auto* grown = _newObject<PERSD_ARRAY>(location, FLAG_SET_ELEMENT_SIZE, words, flagSetConstr());
        if (!grown) return;  // the old set stays
        std::uint8_t* to = grown->viewElements();
        std::memset(to, 0, static_cast<std::size_t>(FLAG_SET_ELEMENT_SIZE) * static_cast<std::size_t>(words));
        // Must be read before the old set is deleted and the count field rewritten, since it
        // depends on both.
        const std::int32_t old_words = usableFlagWords(set);
        if (old_words > 0) std::memcpy(to, viewFlagSet(set)->viewElements(), 4 * static_cast<std::size_t>(old_words));
        // The old set goes only after its words are copied. Link and count then change together,
        // so that usableFlagWords matches the new array.
        delete viewFlagSet(set);
        linkOwned(STRLINE_SET_LINK + set, grown);
        setBodyInt16(wordsOffset(set), static_cast<std::int16_t>(words));
    }
    // Fetched again, because the growth above may have put another array in the slot.
    PERSD_ARRAY* a = viewFlagSet(set);
    std::uint8_t* at = a->viewElements() + 4 * word;
    putU32(at, getU32(at) | (1u << (index % 32)));
    a->markChanged();
}

Boolean POLYCUR::_viewStrlineFlag(std::int32_t index) const noexcept { return viewFlag(STRLINE_SET, index); }
Boolean POLYCUR::_viewInvisibleFlag(std::int32_t index) const noexcept { return viewFlag(INVISIBLE_SET, index); }
Boolean POLYCUR::_viewBezlineFlag(std::int32_t index) const noexcept { return viewFlag(BEZLINE_SET, index); }

void POLYCUR::_setStrlineFlag(const std::int32_t pt_index) { setFlag(STRLINE_SET, pt_index, LOC_SET_STRLINE); }
void POLYCUR::_setInvisibleFlag(const std::int32_t pt_index) { setFlag(INVISIBLE_SET, pt_index, LOC_SET_INVISIBLE); }
void POLYCUR::_setBezlineFlag(const std::int32_t pt_index) { setFlag(BEZLINE_SET, pt_index, LOC_SET_BEZLINE); }

void POLYCUR::_clearStrlineFlag(std::int32_t index) noexcept {
    // A bit outside the stored words already reads as FALSE, so clearing it needs no growth.
    if (index < 0 || index / 32 >= usableFlagWords(STRLINE_SET)) return;
    PERSD_ARRAY* a = viewFlagSet(STRLINE_SET);
    std::uint8_t* at = a->viewElements() + 4 * (index / 32);
    putU32(at, getU32(at) & ~(1u << (index % 32)));
    a->markChanged();
}

// Zeroes the words but keeps the array and its count, so flags can be set again without a new
// allocation.
void POLYCUR::_clearStrlineFlags() noexcept {
    const std::int32_t words = usableFlagWords(STRLINE_SET);
    if (words == 0) return;
    PERSD_ARRAY* a = viewFlagSet(STRLINE_SET);
    std::memset(a->viewElements(), 0, 4 * static_cast<std::size_t>(words));
    a->markChanged();
}

// Gives 32 flags at once, bit b of word w standing for vertex 32 w + b; a word that is not stored
// reads as 0.
std::uint32_t POLYCUR::viewStrlineWord(std::int32_t word) const noexcept {
    if (word < 0 || word >= usableFlagWords(STRLINE_SET)) return 0;
    return getU32(viewFlagSet(STRLINE_SET)->viewElements() + 4 * word);
}

// Unlike setFlag this does not grow the set: bits for a word that is not stored are dropped.
void POLYCUR::setStrlineWord(std::int32_t word, std::uint32_t bits) noexcept {
    if (word < 0 || word >= usableFlagWords(STRLINE_SET)) return;
    PERSD_ARRAY* a = viewFlagSet(STRLINE_SET);
    // An equal word is left alone, so the array is not marked changed for nothing.
    if (getU32(a->viewElements() + 4 * word) == bits) return;
    putU32(a->viewElements() + 4 * word, bits);
    a->markChanged();
}

// The order of the tests is the precedence: invisible beats straight, and straight beats bezline.
// With overrides, all_straight therefore wins over a vertex's bezline flag, but neither override
// makes an invisible segment visible.
POLYCUR::SEGMENT_KIND POLYCUR::_segmentKind(std::int32_t index, Boolean with_overrides) const noexcept {
    if (_viewInvisibleFlag(index)) return SEGMENT_INVISIBLE;
    if (_viewStrlineFlag(index) || (with_overrides && all_straight)) return SEGMENT_STRAIGHT;
    if (_viewBezlineFlag(index) || (with_overrides && all_bezline)) return SEGMENT_BEZLINE;
    return SEGMENT_SPLINE;
}

// ---------------------------------------------------------------------------
// Segment walking

FLOAT_POINT POLYCUR::scaledVertex(const FLOAT_POINT_ARRAY* v, std::int32_t i, float scale) const {
    // The scale is applied to a local copy, so the stored vertices stay unscaled.
    FLOAT_POINT p;
    v->viewPointAt(i, p);
    p.x *= scale;
    p.y *= scale;
    return p;
}

void POLYCUR::_initSegmentWalker(SEGMENT_WALKER* walker, float scale) {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v) {
        walker->reset();
        return;
    }
    const std::int32_t n = v->viewCount();
    walker->n = n;
    if (n <= 0) {
        walker->reset();
        return;
    }
    if (isBezierCurve()) {
        const FLOAT_POINT_ARRAY* in = viewInCntrlPts();
        const FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
        if (n <= 1 || !in || !out || in->viewCount() < n || out->viewCount() < n) return;
        // In Bezier form the walker stands on the curve from vertex 0 to vertex 1 at once, and
        // before and after carry its two control points instead of neighbouring vertices.
        walker->start = scaledVertex(v, 0, scale);
        walker->before = scaledVertex(out, 0, scale);
        walker->after = scaledVertex(in, 1, scale);
        walker->end = scaledVertex(v, 1, scale);
        walker->current_index = 0;
        walker->next_index = 0;
        return;
    }
    // A closed curve is primed on its closing segment, from vertex n - 1 to vertex 0, with vertex
    // 1 loaded ahead. That is why the first step fetches vertex 2.
    if (isClosed() && n > 1) {
        walker->before = walker->start = scaledVertex(v, n - 1, scale);
        walker->end = scaledVertex(v, 0, scale);
        walker->after = scaledVertex(v, 1, scale);
        walker->current_index = n - 1;
        walker->next_index = 2;
        return;
    }
    // An open curve has no segment before vertex 0, so start and end both hold it and
    // current_index is -1 until the first step.
    walker->before = walker->start = walker->end = scaledVertex(v, 0, scale);
    walker->current_index = -1;
    if (n > 2) {
        walker->after = scaledVertex(v, 1, scale);
        walker->next_index = 2;
    } else {
        walker->after = walker->end;
        walker->next_index = 1;
    }
}

// Unlike _initSegmentWalker, this places the walker on the segment from vertex 0 to vertex 1 when
// there are at least two vertices, so that segment is available before any step.
void POLYCUR::_initEditSegmentWalker(SEGMENT_WALKER* walker, float scale) {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* w = viewVertices();
    const std::int32_t n = w ? w->viewCount() : 0;
    if (n <= 0) {
        walker->reset();
        return;
    }
    const Boolean bezier = isBezierCurve();
    walker->n = n;
    // No vertex comes before the first, so the start stands in for its neighbour.
    walker->before = walker->start = scaledVertex(w, 0, scale);
    walker->current_index = 0;
    if (n == 1) {
        walker->end = walker->after = walker->start;
        walker->next_index = 0;
        if (!bezier) walker->current_index = -1;
        return;
    }
    walker->end = scaledVertex(w, 1, scale);
    if (n == 2) {
        walker->after = walker->end;
        walker->next_index = isClosed() && bezier ? 0 : 1;
    } else if (n == 3) {
        walker->after = walker->end;
        walker->next_index = bezier ? 0 : 2;
    } else {
        // Vertex 2 is already loaded as after, so outside the Bezier form the next one to fetch is
        // 3.
        walker->after = scaledVertex(w, 2, scale);
        walker->next_index = bezier ? 0 : 3;
    }
}

Boolean POLYCUR::_stepSegmentWalker(SEGMENT_WALKER* walker, float scale, Boolean with_tail) {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = walker->n;
    // n was noted when the walker was set up; if the array has shrunk since, the walk stops
    // instead of reading past its end.
    if (!v || n <= 0 || v->viewCount() < n) return FALSE;
    const std::int32_t k = walker->next_index;
    // next_index is the vertex to load as after, one ahead of the segment's end. Values from n
    // upwards stand for the tail steps below.
    if (k < n) {
        walker->advance();
        walker->after = scaledVertex(v, k, scale);
        walker->next_index = k + 1;
        return TRUE;
    }
    // Without the tail the walk stops once the last vertex has been loaded as after.
    if (!with_tail) return FALSE;
    if (k == n) {
        walker->advance();
        // There is no vertex n: a closed curve wraps round to vertex 0, while an open one keeps
        // what advance() leaves in after.
        if (isClosed()) walker->after = scaledVertex(v, 0, scale);
        walker->next_index = n + 1;
        return TRUE;
    }
    // The closing segment of a closed curve. With five vertices and the tail, next_index runs from
    // 2 to 6 and gives five steps, against four for an open curve. A closed pair is kept out, so
    // its one segment is not walked back.
    if (k == n + 1 && isClosed() && n > 2) {
        walker->advance();
        walker->after = scaledVertex(v, 1, scale);
        walker->next_index = n + 2;
        return TRUE;
    }
    return FALSE;
}

// The control points are start + k (end - before) and end - k (after - start). The next segment
// computes end + k (after - start) at the same vertex, so the two handles mirror each other and
// the curve passes through without a corner. For (0,0), (10,0), (10,10), (0,10) they are (10 +
// 10k, 10k) and (10 + 10k, 10 - 10k).
void POLYCUR::_splineCntrlPts(const FLOAT_POINT& before, const FLOAT_POINT& start, const FLOAT_POINT& end,
                              const FLOAT_POINT& after, FLOAT_POINT* out_start, FLOAT_POINT* cntrl1,
                              FLOAT_POINT* cntrl2, FLOAT_POINT* out_end) noexcept {
    const float k = SPLINE_K;
    *cntrl1 = FLOAT_POINT(end.x * k + start.x - before.x * k, end.y * k + start.y - before.y * k);
    *cntrl2 = FLOAT_POINT(end.x + start.x * k - after.x * k, end.y + start.y * k - after.y * k);
    *out_start = FLOAT_POINT(start.x, start.y);
    *out_end = FLOAT_POINT(end.x, end.y);
}

// Takes before and after as finished control points, with no SPLINE_K, which fits the way
// _initSegmentWalker fills them in Bezier form.
void POLYCUR::_bezlineCntrlPts(const FLOAT_POINT& before, const FLOAT_POINT& start, const FLOAT_POINT& end,
                               const FLOAT_POINT& after, FLOAT_POINT* out_start, FLOAT_POINT* cntrl1,
                               FLOAT_POINT* cntrl2, FLOAT_POINT* out_end) noexcept {
    *out_start = start;
    *cntrl1 = before;
    *cntrl2 = after;
    *out_end = end;
}

// ---------------------------------------------------------------------------
// Copies and the point-path iterator

void POLYCUR::getConstrainedCopy(GEOM_COMP** out, Boolean knots) {
    ENGINE_ROUTINE;
    constexpr const char* location = "POLYCUR::getConstrainedCopy( GEOM_COMP **, Boolean )";
    FLOAT_POINT_ARRAY empty(0, ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
    if (statusFailed()) return;
    // A curve without vertices is copied from the empty array, so the constructor gets a valid
    // pointer either way.
    FLOAT_POINT_ARRAY* points = viewVertices() ? viewVertices() : &empty;
    auto* copy = new (std::nothrow) CONSTRAINED_CUR(
        isClosed(), points,
        ImplConstr::detached(CONSTRAINED_CUR::CLASS_ID, CONSTRAINED_CUR::BODY_SIZE, CONSTRAINED_CUR::LINK_SIZE));
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    // The object may exist although its construction failed; it is then deleted and *out is left
    // untouched, so a caller must check the status before using *out.
    if (statusFailed()) {
        openLevel();
        delete copy;
        return;
    }
    // The constrained and from-center settings come from this curve, while the knots setting is
    // the caller's.
    copy->setConstrained(isConstrained());
    copy->setFromCenter(isFromCenter());
    copy->setKnotsAllowed(knots);
    *out = copy;
}

POINT_PATH_ITERATOR* POLYCUR::createPointPathIterator(Boolean) {
    ENGINE_ROUTINE;
    // The Boolean argument has no effect here. The result is null when memory runs out, with the
    // error reported.
    auto* iterator = new (std::nothrow) RESTARTING_PATH_ITERATOR(this);
    if (!iterator)
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "POLYCUR::createPointPathIterator( Boolean )");
    return iterator;
}

// Switches the form only through setBezierForm; _initSegmentWalker tests both control arrays for
// itself before reading them.
void POLYCUR::changeToBezierCurve() { setBezierForm(TRUE); }

// Not a valid call on this class: found, when given, is set to FALSE before the error is reported,
// and the shape pointer is not written.
void POLYCUR::getBesierCntrlPts(GEOM_COMP**, Boolean* found) {
    if (found) *found = FALSE;
    reportInvalidInvocation("POLYCUR::getBesierCntrlPts(GEOM_COMP**, Boolean*)");
}

