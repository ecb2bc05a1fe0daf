// POLYCUR: construction, the vertex bit sets, the segment walk and the
// constrained copy of the poly-curve.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/geometry/curves/bezier_cntrl_line.h"
#include "engine/geometry/shapes/constrained_shape.h"
#include "engine/geometry/curves/curve_line.h"
#include "engine/geometry/base/point_path_iterator.h"
#include "engine/geometry/curves/polyline.h"

namespace {

// These strings are passed along as the location of reported errors.
constexpr const char* LOC_CTOR = "POLYCUR::POLYCUR( ImplConstr )";
constexpr const char* LOC_POINTS_CTOR =
    "POLYCUR::POLYCUR( Boolean is_shape_closed, \t\t\t\t   LONG_POINT *point_ptr, int point_count )";
constexpr const char* LOC_CONSTRAINED = "POLYCUR::getConstrainedCopy( GEOM_COMP **, Boolean )";
constexpr const char* LOC_ELEMENTS = "POLYCUR::createElmtsData()";
constexpr const char* LOC_TAKE_LOOP = "POLYCUR::takeOutALoopFromShape ( )";
constexpr const char* LOC_POINT_PATH = "POLYCUR::loadPointPath(POINT_ARRAY*, Boolean*)";
constexpr const char* LOC_RUBBER_BAND =
    "POLYCUR::loadRubberBand( POINT_ARRAY *point_array_ptr, Boolean *is_interconnected_ptr, Boolean "
    "*is_complete_ptr )";
constexpr const char* LOC_SET_STRLINE = "POLYCUR::_setStrlineFlag( const long pt_index )";
constexpr const char* LOC_SET_INVISIBLE = "POLYCUR::_setInvisibleFlag( const long pt_index )";
constexpr const char* LOC_SET_BEZLINE = "POLYCUR::_setBezlineFlag( const long pt_index )";

// The most words a set can count (its count is a signed 16-bit field).
constexpr std::int32_t MAX_FLAG_WORDS = 0x7FFF;

// The set numbers are also distances: STRLINE_SET_LINK + set is the link slot and wordsOffset(set)
// the count field, so their order must agree with the slots and the body.
constexpr int STRLINE_SET = 0;
constexpr int INVISIBLE_SET = 1;
constexpr int BEZLINE_SET = 2;

// The word counts are neighbouring 16-bit fields, two bytes apart, so set 2 has its count 4 bytes
// after that of set 0.
std::size_t wordsOffset(int set) { return POLYCUR::STRLINE_WORDS_OFFSET + 2 * static_cast<std::size_t>(set); }

ImplConstr flagSetConstr() {
    return ImplConstr::detached(PERSD_ARRAY::CLASS_ID, PERSD_ARRAY::BODY_SIZE, PERSD_ARRAY::LINK_SIZE);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

// The walk of one point path or rubber band: the walker, the three segment
// generators (each keeps the segment it was last given and its progress),
// whether the last call stopped inside a segment and with which generator,
// and how the walk stands.
struct POLYCUR::WALK_STATE {
    SEGMENT_WALKER walker;
    CURLINE curline;
    BEZIER_LINE bezline;
    STRLINE strline;
    // loadRasterPoints is given its ends in every call, also when it resumes, so they have to
    // outlive the call that started the segment.
    FLOAT_POINT line_start;  // the straight segment under way
    FLOAT_POINT line_end;
    Boolean started = FALSE;      // the walk began after the last restart
    Boolean resume = FALSE;       // the last call stopped inside a segment
    SEGMENT_KIND generator = SEGMENT_SPLINE;  // the generator of that segment
    // loadRubberBand refuses to run again while this is set and the walk has not been restarted.
    Boolean last_result = FALSE;  // the walk ran to its end
};

POLYCUR::POLYCUR(const ImplConstr& ic) : ANALYTIC_SHAPE(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    initCurve(LOC_CTOR);
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

POLYCUR::POLYCUR(Boolean is_shape_closed, const LONG_POINT* point_ptr, int point_count, const ImplConstr& ic)
    : ANALYTIC_SHAPE(is_shape_closed, point_ptr, point_count, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    initCurve(LOC_POINTS_CTOR);
    if (statusFailed()) return;
    // Only a curve without a file gets its control arrays here, one entry per point.
    if (!viewFile()) {
        for (int slot : {IN_CNTRL_LINK, OUT_CNTRL_LINK}) {
            FLOAT_POINT_ARRAY* a = newPointArray(point_count, LOC_POINTS_CTOR);
            if (!a) {
                releaseOwnedLinks();  // nothing half made is left behind
                return;
            }
            linkOwned(slot, a);
        }
    }
    // Comes last because it reads the vertices, the flag sets and the control arrays.
    _calBBox();
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void POLYCUR::initCurve(const char* location) {
    ENGINE_ROUTINE;
    // Set before the early return, so that curves with a file or without a body have their kind as
    // well.
    kind_ = GEOM_KIND_POLYCUR;
    if (viewFile() || !viewBody()) return;
    // Only the straight set is made up front, with one word for vertices 0 to 31. The other two
    // come into being when setFlag first needs them.
    auto* set = _newObject<PERSD_ARRAY>(location, FLAG_SET_ELEMENT_SIZE, 1, flagSetConstr());
    if (!set) return;
    linkOwned(STRLINE_SET_LINK, set);
    setBodyInt16(STRLINE_WORDS_OFFSET, 1);
    setBodyFlag(BEZIER_FORM_OFFSET, FALSE);
}

POLYCUR::~POLYCUR() {
    delete edit_window;
    delete cntrl_line;
    releaseInteriorShape();
    releaseOwnedLinks();
}

// Walks the slots from STRLINE_SET_LINK to OUT_CNTRL_LINK, so all owned links must lie in that
// range.
void POLYCUR::releaseOwnedLinks() noexcept {
    for (int slot = STRLINE_SET_LINK; slot <= OUT_CNTRL_LINK; ++slot) {
        PERS_OBJECT* object = viewLinkSlot(slot).object;
        const bool fresh = (fresh_links_ >> slot) & 1u;
        // A loaded curve deletes whatever its slots hold. An unloaded one deletes only objects
        // marked fresh that have no file and are not unloaded themselves.
        if (!isUnloaded() || (fresh && object && !object->viewFile() && !object->isUnloaded())) delete object;
        // Clearing the slot makes a second call harmless, as happens when the constructor gives up
        // and the destructor runs later.
        setLinkAt(slot, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Vertex bit sets

PERSD_ARRAY* POLYCUR::viewFlagSet(int set) const noexcept {
    // The cast yields null for an empty slot and for an object of another class, and
    // usableFlagWords turns that into zero words.
    return dynamic_cast<PERSD_ARRAY*>(viewLinkSlot(STRLINE_SET_LINK + set).object);
}

// The gatekeeper for the flag accessors: they touch no word at or beyond this count. A missing
// body, array or element data gives 0, which makes all flags of the set read as clear.
std::int32_t POLYCUR::usableFlagWords(int set) const noexcept {
    if (!viewBody()) return 0;
    const std::int32_t words = viewBodyInt16(wordsOffset(set));
    const PERSD_ARRAY* a = viewFlagSet(set);
    if (words <= 0 || !a || !a->viewElements() || a->viewElementSize() <= 0 || a->viewElementCount() <= 0) return 0;
    // A set holds one word per element; a damaged file may count more words
    // than its array holds.
    const std::int64_t bytes = std::int64_t{a->viewElementSize()} * a->viewElementCount();
    // The smallest of three limits wins. A recorded count of 3 with 2 elements of 4 bytes gives
    // min(3, 2, 8 / 4) = 2.
    return static_cast<std::int32_t>(std::min<std::int64_t>({words, a->viewElementCount(), bytes / 4}));
}

Boolean POLYCUR::viewFlag(int set, std::int32_t index) const noexcept {
    // Vertices beyond the set read as clear, so a set need not reach up to the last vertex.
    if (index < 0 || index / 32 >= usableFlagWords(set)) return FALSE;
    const std::uint32_t word = getU32(viewFlagSet(set)->viewElements() + 4 * (index / 32));
    // Index 37 is bit 5 of word 1: 37 / 32 = 1 and 37 % 32 = 5.
    return (word >> (index % 32)) & 1u ? TRUE : FALSE;
}

// Grows the set when the index lies past its usable words, then sets the bit. A negative index or
// a missing body is ignored without an error.
void POLYCUR::setFlag(int set, std::int32_t index, const char* location) {
    ENGINE_ROUTINE;
    if (index < 0 || !viewBody()) return;
    const std::int32_t word = index / 32;
    if (word >= usableFlagWords(set)) {
        // Grows just far enough: index 70 lies in word 2, so the new set has 3 words.
        const std::int32_t words = word + 1;
        // The count must fit its signed 16-bit field, which makes 32767 * 32 - 1 = 1048543 the
        // highest index that can be flagged.
        if (words > MAX_FLAG_WORDS) {
            reportError(ANALYTIC_BAD_INDEX, MSG_ANALYTIC_BAD_INDEX, location);
            return;
        }
        auto* grown = _newObject<PERSD_ARRAY>(location, FLAG_SET_ELEMENT_SIZE, words, flagSetConstr());
        if (!grown) return;  // the old set stays
        std::uint8_t* to = grown->viewElements();
        // The words the old set did not have must read as clear, so the whole array is zeroed
        // before the old words are copied over its start.
        std::memset(to, 0, static_cast<std::size_t>(FLAG_SET_ELEMENT_SIZE) * static_cast<std::size_t>(words));
        const std::int32_t old_words = usableFlagWords(set);
        if (old_words > 0) std::memcpy(to, viewFlagSet(set)->viewElements(), 4 * static_cast<std::size_t>(old_words));
        // The old set may go only now that its words are copied. Link and count are then changed
        // together, since usableFlagWords reads both.
        delete viewFlagSet(set);
        linkOwned(STRLINE_SET_LINK + set, grown);
        setBodyInt16(wordsOffset(set), static_cast<std::int16_t>(words));
    }
    // Fetched again because growing may have replaced the array.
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
    // Clearing never grows the set: a bit beyond it already reads as clear.
    if (index < 0 || index / 32 >= usableFlagWords(STRLINE_SET)) return;
    PERSD_ARRAY* a = viewFlagSet(STRLINE_SET);
    std::uint8_t* at = a->viewElements() + 4 * (index / 32);
    putU32(at, getU32(at) & ~(1u << (index % 32)));
    a->markChanged();
}

void POLYCUR::_clearStrlineFlags() noexcept {
    const std::int32_t words = usableFlagWords(STRLINE_SET);
    if (words == 0) return;
    PERSD_ARRAY* a = viewFlagSet(STRLINE_SET);
    std::memset(a->viewElements(), 0, 4 * static_cast<std::size_t>(words));
    a->markChanged();
}

std::uint32_t POLYCUR::viewStrlineWord(std::int32_t word) const noexcept {
    if (word < 0 || word >= usableFlagWords(STRLINE_SET)) return 0;
    return getU32(viewFlagSet(STRLINE_SET)->viewElements() + 4 * word);
}

// Replaces the flags of 32 vertices at once, vertex 32 * word in the lowest bit. Words outside the
// set are ignored, not created.
void POLYCUR::setStrlineWord(std::int32_t word, std::uint32_t bits) noexcept {
    if (word < 0 || word >= usableFlagWords(STRLINE_SET)) return;
    PERSD_ARRAY* a = viewFlagSet(STRLINE_SET);
    // Writing equal bits would mark the array as changed for nothing.
    if (getU32(a->viewElements() + 4 * word) == bits) return;
    putU32(a->viewElements() + 4 * word, bits);
    a->markChanged();
}

// The order of the tests is the precedence: invisible, straight, bezline, then spline for a vertex
// without flags. With overrides, all_straight beats a vertex's own bezline bit, but nothing makes
// an invisible segment visible. A negative index has no flags of its own.
POLYCUR::SEGMENT_KIND POLYCUR::_segmentKind(std::int32_t index, Boolean with_overrides) const noexcept {
    if (_viewInvisibleFlag(index)) return SEGMENT_INVISIBLE;
    if (_viewStrlineFlag(index) || (with_overrides && all_straight)) return SEGMENT_STRAIGHT;
    if (_viewBezlineFlag(index) || (with_overrides && all_bezline)) return SEGMENT_BEZLINE;
    return SEGMENT_SPLINE;
}

// ---------------------------------------------------------------------------
// Segment walking

FLOAT_POINT POLYCUR::scaledVertex(const FLOAT_POINT_ARRAY* v, std::int32_t i, float scale) const {
    FLOAT_POINT p;
    v->viewPointAt(i, p);
    p.x *= scale;
    p.y *= scale;
    return p;
}

// Places the walker ahead of the first step. In the vertex walk, next_index is the vertex the next
// step loads as after; in the Bezier form it is the number of the next segment instead. A caller
// must know which of the two it runs.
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
    // A Bezier curve needs no neighbours: before and after hold the outgoing control point of
    // vertex 0 and the incoming one of vertex 1. next_index stays 0, so the segment loop begins
    // with segment 0.
    if (isBezierCurve() && hasControlPoints()) {
        const FLOAT_POINT_ARRAY* in = viewInCntrlPts();
        const FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
        if (n <= 1) return;
        walker->start = scaledVertex(v, 0, scale);
        walker->before = scaledVertex(out, 0, scale);
        walker->after = scaledVertex(in, 1, scale);
        walker->end = scaledVertex(v, 1, scale);
        walker->current_index = 0;
        walker->next_index = 0;
        return;
    }
    if (isClosed() && n > 1) {
        // A closed curve starts on the far side of vertex 0, so that the last vertex can act as
        // the neighbour before the first segment. With 4 vertices the window is v3, v3, v0, v1 and
        // the first step loads v2.
        walker->before = walker->start = scaledVertex(v, n - 1, scale);
        walker->end = scaledVertex(v, 0, scale);
        walker->after = scaledVertex(v, 1, scale);
        walker->current_index = n - 1;
        walker->next_index = 2;
        return;
    }
    // An open curve has no vertex before its first, so vertex 0 is repeated in its place.
    walker->before = walker->start = walker->end = scaledVertex(v, 0, scale);
    walker->current_index = -1;
    if (n > 2) {
        walker->after = scaledVertex(v, 1, scale);
        walker->next_index = 2;
    } else {
        // With one or two vertices after also begins as vertex 0, and the first step asks for
        // index 1.
        walker->after = walker->end;
        walker->next_index = 1;
    }
}

// Variant used for seg_walk_mode 1: it starts with vertex 0 as both before and start, closed or
// not, and never reaches round to the last vertex.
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
        // Outside the Bezier form next_index is again the vertex to load next. A Bezier curve
        // counts segments from 0, except an open one of two vertices, which starts at segment 1.
        walker->next_index = isClosed() && bezier ? 0 : 1;
    } else if (n == 3) {
        walker->after = walker->end;
        walker->next_index = bezier ? 0 : 2;
    } else {
        walker->after = scaledVertex(w, 2, scale);
        walker->next_index = bezier ? 0 : 3;
    }
}

// Moves the window on by one vertex and answers FALSE when the walk is over. The tail is the extra
// steps past the last vertex that close the curve or finish an open one. A closed curve of 4
// vertices takes four steps, loading v2, v3, v0 and v1; an open one takes three.
Boolean POLYCUR::_stepSegmentWalker(SEGMENT_WALKER* walker, float scale, Boolean with_tail) {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = walker->n;
    // walker->n is the count at the start of the walk. If vertices have been removed since, the
    // walk ends instead of reading past the array.
    if (!v || n <= 0 || v->viewCount() < n) return FALSE;
    const std::int32_t k = walker->next_index;
    if (k < n) {
        walker->advance();
        walker->after = scaledVertex(v, k, scale);
        walker->next_index = k + 1;
        return TRUE;
    }
    if (!with_tail) return FALSE;
    if (k == n) {
        walker->advance();
        // An open curve has no vertex to load here, so after keeps what advance() left in it.
        if (isClosed()) walker->after = scaledVertex(v, 0, scale);
        walker->next_index = n + 1;
        return TRUE;
    }
    // The second tail step needs more than two vertices: a closed pair ends after the first.
    if (k == n + 1 && isClosed() && n > 2) {
        walker->advance();
        walker->after = scaledVertex(v, 1, scale);
        walker->next_index = n + 2;
        return TRUE;
    }
    return FALSE;
}

// Each control point is its vertex moved by k times the vector between the two neighbours: cntrl1
// = start + k (end - before), cntrl2 = end + k (start - after). With before (0,0), start (1,0) and
// end (2,1), cntrl1 is (1 + 2k, k).
void POLYCUR::_splineCntrlPts(const FLOAT_POINT& before, const FLOAT_POINT& start, const FLOAT_POINT& end,
                              const FLOAT_POINT& after, FLOAT_POINT* out_start, FLOAT_POINT* cntrl1,
                              FLOAT_POINT* cntrl2, FLOAT_POINT* out_end) noexcept {
    const float k = SPLINE_K;
    *cntrl1 = FLOAT_POINT(end.x * k + start.x - before.x * k, end.y * k + start.y - before.y * k);
    *cntrl2 = FLOAT_POINT(end.x + start.x * k - after.x * k, end.y + start.y * k - after.y * k);
    *out_start = FLOAT_POINT(start.x, start.y);
    *out_end = FLOAT_POINT(end.x, end.y);
}

// Here before and after are not neighbours but the control points themselves; only the order
// changes, from walker order to curve order.
void POLYCUR::_bezlineCntrlPts(const FLOAT_POINT& before, const FLOAT_POINT& start, const FLOAT_POINT& end,
                               const FLOAT_POINT& after, FLOAT_POINT* out_start, FLOAT_POINT* cntrl1,
                               FLOAT_POINT* cntrl2, FLOAT_POINT* out_end) noexcept {
    *out_start = start;
    *cntrl1 = before;
    *cntrl2 = after;
    *out_end = end;
}

// Gives segment k of one loop as four cubic points. k counts within the loop, while flags and
// vertices are looked up at first + k. count must be at least 1, since it is a divisor and a
// clamping bound.
POLYCUR::SEGMENT_KIND POLYCUR::loopSegment(std::int32_t first, std::int32_t count, Boolean closed, std::int32_t k,
                                           Boolean by_bits, FLOAT_POINT pts[4]) const {
    const FLOAT_POINT_ARRAY* v = viewVertices();
    auto at = [&](std::int32_t i) {
        // C++ keeps the sign of a remainder, hence the added count: with 4 vertices, index -1
        // becomes (-1 + 4) % 4 = 3. An open loop repeats its end vertices instead.
        i = closed ? ((i % count) + count) % count : std::clamp(i, 0, count - 1);
        FLOAT_POINT p;
        v->viewPointAt(first + i, p);
        return FLOAT_POINT(p.x, p.y);
    };
    const FLOAT_POINT b = at(k - 1), s = at(k), e = at(k + 1), a = at(k + 2);
    const SEGMENT_KIND kind = by_bits ? _segmentKind(first + k, FALSE) : SEGMENT_SPLINE;
    switch (kind) {
        case SEGMENT_INVISIBLE:
        case SEGMENT_STRAIGHT:
            // A cubic whose control points coincide with its ends is a straight line. An invisible
            // segment gets points too, and only the returned kind tells it apart.
            pts[0] = pts[1] = s;
            pts[2] = pts[3] = e;
            break;
        case SEGMENT_BEZLINE: _bezlineCntrlPts(b, s, e, a, &pts[0], &pts[1], &pts[2], &pts[3]); break;
        case SEGMENT_SPLINE: _splineCntrlPts(b, s, e, a, &pts[0], &pts[1], &pts[2], &pts[3]); break;
    }
    return kind;
}

// ---------------------------------------------------------------------------
// Copies and the point-path iterator

POINT_PATH_ITERATOR* POLYCUR::createPointPathIterator(Boolean) {
    ENGINE_ROUTINE;
    // When memory runs out the error is reported and the caller gets null.
    auto* iterator = new (std::nothrow) RESTARTING_PATH_ITERATOR(this);
    if (!iterator)
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "POLYCUR::createPointPathIterator( Boolean )");
    return iterator;
}

// ---------------------------------------------------------------------------
// Bounds

bool POLYCUR::hasControlPoints() const noexcept {
    // Both arrays must reach at least as far as the vertices. If not, the callers here treat even
    // a curve in Bezier form by its vertices, so they can index the arrays freely once this is
    // true.
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const FLOAT_POINT_ARRAY* in = viewInCntrlPts();
    const FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
    return v && in && out && in->viewCount() >= v->viewCount() && out->viewCount() >= v->viewCount();
}

void POLYCUR::_updateBBox() { _calBBox(); }

void POLYCUR::_calBBox() {
    ENGINE_ROUTINE;
    // The interior shape is made from the present geometry and would be stale after a change, so
    // recalculating the box also ends an interior load under way.
    releaseInteriorShape();
    // Emptied first, so that a curve without vertices and a failed walk both leave an empty box.
    setBBox(FLOAT_BBOX());
    const FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v || v->viewCount() <= 0) return;
    const std::int32_t n = v->viewCount();
    FLOAT_BBOX box;
    if (isBezierCurve() && hasControlPoints()) {
        const FLOAT_POINT_ARRAY* in = viewInCntrlPts();
        const FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
        for (std::int32_t k = 0; k < n; ++k) {
            // The last segment returns to vertex 0, and this branch counts it for open curves as
            // well.
            const std::int32_t next = k + 1 < n ? k + 1 : 0;
            const FLOAT_POINT pts[4] = {scaledVertex(v, k, 1.0f), scaledVertex(out, k, 1.0f),
                                        scaledVertex(in, next, 1.0f), scaledVertex(v, next, 1.0f)};
            FLOAT_BBOX segment;
            // A cubic lies within the hull of its four points, so the box round them encloses the
            // segment, though it may be larger than the curve.
            for (const FLOAT_POINT& p : pts) {
                if (segment.isEmpty()) {
                    segment = FLOAT_BBOX(p.y, p.x, p.x, p.y);
                } else {
                    segment.top = std::min(segment.top, p.y);
                    segment.left = std::min(segment.left, p.x);
                    segment.right = std::max(segment.right, p.x);
                    segment.bottom = std::max(segment.bottom, p.y);
                }
            }
            box.expandToInclude(segment);
        }
    } else {
        SEGMENT_WALKER w;
        _initSegmentWalker(&w, 1.0f);
        // The tail is asked for whatever seg_walk_mode says, so the box covers the closing
        // segments even when a path walk leaves them out.
        while (_stepSegmentWalker(&w, 1.0f, TRUE)) {
            FLOAT_BBOX segment;
            // The overrides are left out, so all_straight and all_bezline do not alter the box.
            switch (_segmentKind(w.current_index, FALSE)) {
            case SEGMENT_INVISIBLE:
                // Goes on with the walk, not just out of the switch: an invisible segment adds
                // nothing to the box.
                continue;
            case SEGMENT_STRAIGHT: {
                STRLINE line;
                line.setEnds(w.start, w.end);
                line.viewBBox(segment);
                break;
            }
            case SEGMENT_BEZLINE: {
                BEZIER_LINE line;
                line.setPoints(w.before, w.start, w.end, w.after);
                line.viewBBox(segment);
                break;
            }
            case SEGMENT_SPLINE: {
                CURLINE line;
                line.setPoints(w.before, w.start, w.end, w.after);
                line.viewBBox(segment);
                break;
            }
            }
            box.expandToInclude(segment);
        }
        if (statusFailed()) return;
    }
    if (!box.isEmpty()) {
        // A purely vertical or horizontal curve still gets an extent: left and right both 5 become
        // 5 and 6.
        if (box.right - box.left == 0.0f) box.right += 1.0f;
        if (box.bottom - box.top == 0.0f) box.bottom += 1.0f;
    }
    setBBox(box);
}

// ---------------------------------------------------------------------------
// Copies, element data, loops

void POLYCUR::copyTo(GEOM_COMP* target) {
    ENGINE_ROUTINE;
    // The curve data is copied only into another POLYCUR. For other targets, and for this curve
    // itself, just the base class's copy runs.
    auto* t = target && target != this && target->viewKind() == GEOM_KIND_POLYCUR ? dynamic_cast<POLYCUR*>(target)
                                                                                  : nullptr;
    if (t) {
        OP_RASTER_MGR* mgr = nullptr;
        target->viewOpRasterMgr(&mgr);
        // A half copy would leave control points or bits that belong to no
        // vertex of the target: it keeps none of them.
        auto fail = [t] {
            openLevel();
            for (int slot = STRLINE_SET_LINK; slot <= OUT_CNTRL_LINK; ++slot) {
                PERS_OBJECT* old = t->viewLinkSlot(slot).object;
                // Objects with a file are only unlinked; those without one are deleted.
                if (old && !old->viewFile()) delete old;
                t->linkOwned(slot, nullptr);
            }
            for (int set = STRLINE_SET; set <= BEZLINE_SET; ++set) t->setBodyInt16(wordsOffset(set), 0);
        };
        auto install = [t](int slot, PERS_OBJECT* copy) {
            PERS_OBJECT* old = t->viewLinkSlot(slot).object;
            // Guards against deleting the object that is about to be linked, should the slot
            // already hold it.
            if (old && old != copy) delete old;
            t->linkOwned(slot, copy);
        };
        for (int slot : {IN_CNTRL_LINK, OUT_CNTRL_LINK}) {
            auto* mine = dynamic_cast<FLOAT_POINT_ARRAY*>(viewLinkSlot(slot).object);
            // A slot that is empty here is passed over, so the target keeps what it had in it.
            if (!mine) continue;
            FLOAT_POINT_ARRAY* copy = nullptr;
            Boolean is_new = FALSE;
            mine->duplicate(&copy, mgr, &is_new);
            if (statusFailed() || !copy) return fail();
            install(slot, copy);
        }
        for (int set = STRLINE_SET; set <= BEZLINE_SET; ++set) {
            PERSD_ARRAY* mine = viewFlagSet(set);
            // Sets without words are passed over in the same way, and the target's own set and
            // count stay.
            const std::int16_t words = viewBody() ? viewBodyInt16(wordsOffset(set)) : 0;
            if (!mine || words <= 0) continue;
            PERSD_ARRAY* copy = nullptr;
            Boolean is_new = FALSE;
            mine->duplicate(&copy, mgr, &is_new);
            if (statusFailed() || !copy) return fail();
            install(STRLINE_SET_LINK + set, copy);
            // The count goes over with its array, because usableFlagWords needs both to agree.
            t->setBodyInt16(wordsOffset(set), words);
        }
        t->setBezierForm(isBezierCurve());
    }
    ANALYTIC_SHAPE::copyTo(target);
    // Runs after the base class's copy because it works from the target's own vertices, flags and
    // control points.
    if (!statusFailed() && t) t->_calBBox();
}

void POLYCUR::getConstrainedCopy(GEOM_COMP** out, Boolean knots) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY empty(0, ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
    if (statusFailed()) return;
    // A curve without vertices hands over the empty array instead of null.
    FLOAT_POINT_ARRAY* points = viewVertices() ? viewVertices() : &empty;
    auto* copy = new (std::nothrow) CONSTRAINED_CUR(
        isClosed(), points,
        ImplConstr::detached(CONSTRAINED_CUR::CLASS_ID, CONSTRAINED_CUR::BODY_SIZE, CONSTRAINED_CUR::LINK_SIZE));
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRAINED);
        return;
    }
    // The constructor reports failure through the status, not by throwing, so a non-null copy may
    // still be unusable. It is deleted, and the caller's pointer is left unwritten.
    if (statusFailed()) {
        openLevel();
        delete copy;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRAINED);
        return;
    }
    copy->setConstrained(isConstrained());
    copy->setFromCenter(isFromCenter());
    copy->setKnotsAllowed(knots);
    *out = copy;
}

void POLYCUR::createElmtsData(std::int16_t& num_kinds, std::int16_t** kinds, std::int32_t kinds_capacity,
                              int& loop_pos, std::int32_t** loop_sizes, std::int32_t loops_capacity, int& coord_pos,
                              float** coords, std::int32_t coords_capacity) {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = v ? v->viewCount() : 0;
    if (n <= 0) return;
    unsigned long loops = 0;
    PERSD_ARRAY* counts = nullptr;
    viewNumPtsOfLoops(loops, &counts);
    if (statusFailed()) return;
    // A curve with no loop count or one loop is written as a single loop.
    const std::int32_t L = loops < 2 ? 1 : static_cast<std::int32_t>(loops);
    std::vector<std::int32_t> sizes;
    std::vector<float> data;
    try {
        sizes.resize(static_cast<std::size_t>(L));
        // Six floats for each vertex: x and y of the vertex, its incoming and its outgoing control
        // point. They lie in three blocks, so with 4 vertices the vertices take floats 0 to 7, the
        // incoming points 8 to 15 and the outgoing 16 to 23.
        data.resize(6 * static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ELEMENTS);
        return;
    }
    for (std::int32_t k = 0; k < L; ++k) sizes[k] = getI32(counts->viewElements() + 4 * static_cast<std::size_t>(k));
    auto put = [&](std::size_t at, const FLOAT_POINT& p) {
        data[2 * at] = p.x;
        data[2 * at + 1] = p.y;
    };
    const std::size_t un = static_cast<std::size_t>(n);
    for (std::int32_t i = 0; i < n; ++i) put(static_cast<std::size_t>(i), scaledVertex(v, i, 1.0f));
    const FLOAT_POINT_ARRAY* in = viewInCntrlPts();
    const FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
    // Stored control points are used whenever both arrays are long enough, whether or not the
    // curve is in Bezier form.
    if (in && out && in->viewCount() >= n && out->viewCount() >= n) {
        for (std::int32_t i = 0; i < n; ++i) {
            put(un + static_cast<std::size_t>(i), scaledVertex(in, i, 1.0f));
            put(2 * un + static_cast<std::size_t>(i), scaledVertex(out, i, 1.0f));
        }
    } else {
        // The spline rule round the vertices as if closed; indices taken
        // round n, so that a one-vertex curve reads only its vertex.
        auto at = [&](std::int32_t i) { return scaledVertex(v, ((i % n) + n) % n, 1.0f); };
        FLOAT_POINT before = at(n - 2), start = at(n - 1), end = at(0);
        // Each turn yields the outgoing point of start and the incoming point of end, so the ring
        // needs n + 1 turns. With 3 vertices: turn 1 fills in[0], turn 2 out[0] and in[1], turn 3
        // out[1] and in[2], turn 4 out[2].
        for (std::int32_t h = 1; h <= n + 1; ++h) {
            const FLOAT_POINT after = at(h);
            FLOAT_POINT s, c1, c2, e;
            _splineCntrlPts(before, start, end, after, &s, &c1, &c2, &e);
            // The first turn's outgoing point belongs to the last vertex and is left to the final
            // turn, whose incoming point in turn was written by the first.
            if (h > 1) put(2 * un + static_cast<std::size_t>(h - 2), c1);  // outgoing of start
            if (h <= n) put(un + static_cast<std::size_t>(h - 1), c2);      // incoming of end
            before = start;
            start = end;
            end = after;
        }
    }
    // All data is gathered in local buffers first, so a failure up to here has added nothing to
    // the caller's arrays.
    if (statusFailed()) return;
    _appendElmtsData(viewKind(), sizes.data(), L, data.data(), 6 * n, num_kinds, kinds, kinds_capacity, loop_pos,
                     loop_sizes, loops_capacity, coord_pos, coords, coords_capacity, LOC_ELEMENTS);
}

// Copies one loop into three new arrays and leaves the curve as it is, despite the name. Nothing
// here keeps the new arrays, so releasing them falls to the caller.
void POLYCUR::takeOutALoopFromShape(std::int32_t loop_index, FLOAT_POINT_ARRAY** vertices,
                                    FLOAT_POINT_ARRAY** in_cntrl, FLOAT_POINT_ARRAY** out_cntrl) {
    ENGINE_ROUTINE;
    *vertices = *in_cntrl = *out_cntrl = nullptr;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const FLOAT_POINT_ARRAY* in = viewInCntrlPts();
    const FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
    // A missing array is no error: the caller gets three null pointers.
    if (!v || !in || !out) return;
    std::int32_t first = 0, count = v->viewCount();
    // With a single loop loop_index is not looked at, and the whole curve is copied.
    if (viewLoopCount() > 1) {
        if (loop_index < 0 || loop_index >= viewLoopCount()) {
            reportError(ANALYTIC_BAD_INDEX, MSG_ANALYTIC_BAD_INDEX, LOC_TAKE_LOOP);
            return;
        }
        // The loops lie one after the other in the arrays. With sizes 4, 3 and 5, loop 2 starts at
        // 4 + 3 = 7 and ends before 12.
        for (std::int32_t l = 0; l < loop_index; ++l) first += viewNumPtsOfLoop(l);
        count = viewNumPtsOfLoop(loop_index);
    }
    const std::int32_t end = first + count;
    // Loop counts and arrays are stored apart, so all three arrays are checked to reach the end of
    // the loop before anything is read.
    if (end > v->viewCount() || end > in->viewCount() || end > out->viewCount()) {
        reportError(ANALYTIC_BAD_INDEX, MSG_ANALYTIC_BAD_INDEX, LOC_TAKE_LOOP);
        return;
    }
    FLOAT_POINT_ARRAY* made[3] = {nullptr, nullptr, nullptr};
    const FLOAT_POINT_ARRAY* from[3] = {v, in, out};
    for (int a = 0; a < 3; ++a) {
        made[a] = newPointArray(count, LOC_TAKE_LOOP);
        if (!made[a]) {
            // All or nothing: the arrays made so far are deleted, the entries not yet made are
            // null, and the outputs stay null.
            for (FLOAT_POINT_ARRAY* m : made) delete m;
            return;
        }
        for (std::int32_t i = 0; i < count; ++i) {
            FLOAT_POINT p;
            from[a]->viewPointAt(first + i, p);
            made[a]->setPointAt(i, p);
        }
    }
    *vertices = made[0];
    *in_cntrl = made[1];
    *out_cntrl = made[2];
}

// ---------------------------------------------------------------------------
// Interior

void POLYCUR::releaseInteriorShape() noexcept {
    delete interior_shape_;
    interior_shape_ = nullptr;
}

// Interior loading is handed to a second shape that generatePolyStr makes from the curve. It is
// made once and then serves until endLoadInterior or a new bounding box drops it.
void POLYCUR::initForLoadInterior(int reduce_fact) {
    ENGINE_ROUTINE;
    GEOM_COMP::initForLoadInterior(reduce_fact);
    if (!interior_shape_) {
        GEOM_COMP* made = nullptr;
        generatePolyStr(&made, 1.0f);
        if (statusFailed()) {
            delete made;
            return;
        }
        interior_shape_ = made;
    }
    // No shape and no error is a possible outcome; loadInterior then reports completion at once.
    if (!interior_shape_) return;
    interior_shape_->copyDisplaySettings(this);
    if (!statusFailed()) interior_shape_->setSubsampleFactor(static_cast<std::int16_t>(viewSubsampleFactor() * 4));
    if (!statusFailed()) interior_shape_->initForLoadInterior(reduce_fact);
    // A half prepared shape must not be drawn from, so any failure above drops it and the loading
    // calls find nothing to do.
    if (statusFailed()) releaseInteriorShape();
}

void POLYCUR::loadInterior(PIX_VEC_LIST* pix_vec_list_ptr, Boolean* is_complete_ptr) {
    ENGINE_ROUTINE;
    if (!interior_shape_) {
        *is_complete_ptr = TRUE;
        return;
    }
    interior_shape_->loadInterior(pix_vec_list_ptr, is_complete_ptr);
}

void POLYCUR::loadInterior(Otype type, char* buffer, const BBOX& box, const int& scale) {
    ENGINE_ROUTINE;
    if (interior_shape_) interior_shape_->loadInterior(type, buffer, box, scale);
}

void POLYCUR::setInteriorBox(const BBOX& box) {
    ENGINE_ROUTINE;
    GEOM_COMP::setInteriorBox(box);
    if (interior_shape_ && !statusFailed()) interior_shape_->setInteriorBox(box);
}

// The order matters: the shape ends its own load before it is deleted, and the base class finishes
// last.
void POLYCUR::endLoadInterior() {
    ENGINE_ROUTINE;
    if (interior_shape_) interior_shape_->endLoadInterior();
    releaseInteriorShape();
    GEOM_COMP::endLoadInterior();
}

// ---------------------------------------------------------------------------
// Point path and rubber band

POLYCUR::WALK_STATE* POLYCUR::walkState(std::unique_ptr<WALK_STATE>& state, const char* location) {
    // The state is allocated on first use and then kept for later walks, one for the point path
    // and one for the rubber band, so the two can be under way independently.
    if (!state) {
        state.reset(new (std::nothrow) WALK_STATE);
        if (!state) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    }
    return state.get();
}

void POLYCUR::initForLoadPointPath() {
    ANALYTIC_SHAPE::initForLoadPointPath();
    // Only marks the walk for a restart; the next load call sets the walker up again. Without a
    // state there is nothing to restart.
    if (path_walk_) path_walk_->started = FALSE;
}

void POLYCUR::setPointPathBox(const BBOX& box) {
    ANALYTIC_SHAPE::setPointPathBox(box);
    // A new box also restarts the walk, since the points already delivered were clipped to the old
    // one.
    if (path_walk_) path_walk_->started = FALSE;
}

void POLYCUR::initForLoadRubberBand(float scale) {
    ANALYTIC_SHAPE::initForLoadRubberBand(scale);
    if (rband_walk_) rband_walk_->started = FALSE;
}

void POLYCUR::setRubberBandBox(const BBOX& box) {
    ANALYTIC_SHAPE::setRubberBandBox(box);
    if (rband_walk_) rband_walk_->started = FALSE;
}

// Gives the loop that holds vertex k as the half-open range first to end. With loops of 4 and 3
// vertices, k = 5 gives 4 and 7. A k beyond the loops gets the whole curve.
void POLYCUR::loopBounds(std::int32_t k, std::int32_t* first, std::int32_t* end) const noexcept {
    const std::int32_t n = viewVertices() ? viewVertices()->viewCount() : 0;
    *first = 0;
    *end = n;
    if (viewLoopCount() <= 1) return;
    std::int32_t at = 0;
    for (std::int32_t l = 0; l < viewLoopCount(); ++l) {
        const std::int32_t count = viewNumPtsOfLoop(l);
        if (k < at + count) {
            *first = at;
            *end = at + count;
            return;
        }
        at += count;
    }
}

// Segment k runs from vertex k, so the last one of each loop is the one that closes it. An open
// curve with loops of 4 and 3 skips segments 3 and 6. Mode 3 drops the curve's very last segment
// even when the curve is closed.
bool POLYCUR::skipsBezierSegment(std::int32_t k, std::int32_t n) const noexcept {
    if (seg_walk_mode == 3 && k == n - 1) return true;
    std::int32_t first = 0, end = 0;
    loopBounds(k, &first, &end);
    // An open curve has no closing segments, except on a loop of two knots
    // (drawn both ways, as the interactive curve's preview pairs are).
    return !bodyFlag(CLOSED_OFFSET) && k == end - 1 && end - first > 2;
}

// Requires hasControlPoints(), because the arrays are read without a check. The segment leaves by
// the outgoing control point of k and arrives by the incoming one of the next vertex.
bool POLYCUR::setBezierSegment(WALK_STATE& walk, std::int32_t k, float scale) {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const FLOAT_POINT_ARRAY* in = viewInCntrlPts();
    const FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
    std::int32_t first = 0, end = 0;
    loopBounds(k, &first, &end);
    // The last segment of a loop returns to the loop's own first vertex.
    const std::int32_t next = k + 1 < end ? k + 1 : first;
    SEGMENT_WALKER& w = walk.walker;
    w.start = scaledVertex(v, k, scale);
    w.before = scaledVertex(out, k, scale);
    w.end = scaledVertex(v, next, scale);
    w.after = scaledVertex(in, next, scale);
    w.current_index = k;
    walk.bezline.setPoints(w.before, w.start, w.end, w.after);
    walk.generator = SEGMENT_BEZLINE;
    return !statusFailed();
}

// Starts or continues whatever segment the current generator holds. The resuming caller uses it
// directly, without setting the points again, so that the generator goes on from its own progress.
bool POLYCUR::runSegment(WALK_STATE& walk, POINT_ARRAY* points, const BBOX& clip, std::int32_t step,
                         std::int16_t& progress, Boolean* complete) {
    ENGINE_ROUTINE;
    *complete = TRUE;
    switch (walk.generator) {
    case SEGMENT_STRAIGHT:
        walk.strline.loadRasterPoints(walk.line_start, walk.line_end, clip, points, complete);
        break;
    case SEGMENT_BEZLINE:
        walk.bezline.loadPointPath(clip, step, points, complete, progress);
        break;
    case SEGMENT_SPLINE:
        walk.curline.loadPointPath(clip, step, points, complete, progress);
        break;
    case SEGMENT_INVISIBLE:
        // There is nothing to draw, so complete stays TRUE and the walk moves on.
        break;
    }
    return !statusFailed();
}

// Hands the walker's window to the generator of this kind and runs it. A straight segment takes
// only start and end and ignores the neighbours.
bool POLYCUR::startSegment(WALK_STATE& walk, SEGMENT_KIND kind, POINT_ARRAY* points, const BBOX& clip,
                           std::int32_t step, std::int16_t& progress, Boolean* complete) {
    const SEGMENT_WALKER& w = walk.walker;
    walk.generator = kind;
    if (kind == SEGMENT_STRAIGHT) {
        walk.line_start = w.start;
        walk.line_end = w.end;
    } else if (kind == SEGMENT_BEZLINE) {
        walk.bezline.setPoints(w.before, w.start, w.end, w.after);
    } else if (kind == SEGMENT_SPLINE) {
        walk.curline.setPoints(w.before, w.start, w.end, w.after);
    }
    return runSegment(walk, points, clip, step, progress, complete);
}

void POLYCUR::loadPointPath(POINT_ARRAY* points, Boolean* is_complete) {
    ENGINE_ROUTINE;
    // The array is emptied on every call, so the caller has to use the points of an incomplete
    // call before asking for more.
    points->setPointCount(0);
    points->setAuxWord(0);
    *is_complete = TRUE;
    WALK_STATE* state = walkState(path_walk_, LOC_POINT_PATH);
    if (!state) return;
    WALK_STATE& walk = *state;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const BBOX& clip = viewLoaderBox(POINT_PATH_LOADER);
    if (!v || clip.isEmpty() || v->viewCount() <= 0) return;
    const std::int32_t n = v->viewCount();
    SEGMENT_WALKER& w = walk.walker;
    // After an error the walk starts over next time, and is_complete is TRUE so that a caller
    // looping until completion does not spin.
    auto fail = [&] {
        walk.started = FALSE;
        *is_complete = TRUE;
    };
    const std::int32_t step = truncateToInt32(viewFrequency());
    Boolean complete = TRUE;
    if (!walk.started) {
        w.reset();
        w.n = n;
        // Modes -1, 2 and 3 share the normal walker and differ later: -1 adds the tail steps, and
        // 3 leaves out the last Bezier segment.
        if (seg_walk_mode == -1 || seg_walk_mode == 2 || seg_walk_mode == 3) {
            _initSegmentWalker(&w, 1.0f);
        } else if (seg_walk_mode == 1) {
            _initEditSegmentWalker(&w, 1.0f);
        } else {
            reportError(POLYCUR_NO_WALK_INIT, MSG_POLYCUR_NO_WALK_INIT, LOC_POINT_PATH);
            return fail();
        }
        if (statusFailed()) return fail();
        // An open curve gets its first vertex, truncated, ahead of any segment. This belongs to
        // the start of the walk, so a resumed call does not add it again.
        if (!isClosed() && seg_walk_mode != 1) {
            points->setPointCount(0);
            LONG_POINT first(truncateToInt32(w.start.x), truncateToInt32(w.start.y));
            Boolean added = FALSE;
            points->_addAtEnd(first, &added);
            if (statusFailed()) return fail();
        }
        walk.started = TRUE;
        walk.resume = FALSE;
        walk.last_result = FALSE;
    } else if (walk.resume) {
        // The segment cut short by a full array is finished before the walker moves; if the array
        // fills up once more, the walk stays in the same segment.
        if (!runSegment(walk, points, clip, step, progress_counter, &complete)) return fail();
        if (!complete) {
            *is_complete = FALSE;
            return;
        }
        walk.resume = FALSE;
    }
    const bool bezier = isBezierCurve() && hasControlPoints();
    if (bezier) {
        while (w.next_index < n) {
            // next_index counts segments here. It moves on before the segment is run, so a resumed
            // call finishes segment k through its generator and then takes k + 1.
            const std::int32_t k = w.next_index++;
            if (skipsBezierSegment(k, n)) continue;
            if (!setBezierSegment(walk, k, 1.0f)) return fail();
            if (!runSegment(walk, points, clip, step, progress_counter, &complete)) return fail();
            if (!complete) {
                walk.resume = TRUE;
                *is_complete = FALSE;
                return;
            }
        }
    } else {
        // Outside mode -1 the walk stops with the last vertex loaded as after, so the steps that
        // reach the curve's end or close it are left out.
        const Boolean with_tail = seg_walk_mode == -1 ? TRUE : FALSE;
        while (_stepSegmentWalker(&w, 1.0f, with_tail)) {
            const SEGMENT_KIND kind = _segmentKind(w.current_index, TRUE);
            if (kind == SEGMENT_INVISIBLE) continue;
            if (!startSegment(walk, kind, points, clip, step, progress_counter, &complete)) return fail();
            if (!complete) {
                walk.resume = TRUE;
                *is_complete = FALSE;
                return;
            }
        }
        if (statusFailed()) return fail();
    }
    // Reached only when no segment was left incomplete. started stays TRUE, so without a restart a
    // further call finds the walker at its end and delivers no points.
    walk.last_result = *is_complete;
}

// Replaces a curve that only runs between two points by that pair. The answer TRUE means that the
// rubber band is finished and the caller must return without stepping on.
bool POLYCUR::rubberBandPair(WALK_STATE& walk, POINT_ARRAY* points, Boolean* is_interconnected,
                             Boolean* is_complete) {
    ENGINE_ROUTINE;
    const SEGMENT_WALKER& w = walk.walker;
    const std::int32_t n = viewVertices()->viewCount();
    FLOAT_POINT a, b;
    // The pair is taken either from a curve of just two vertices or from four that go to and fro,
    // as in A, B, A, B, where the window reads B, A, B, A.
    if (n == 2) {
        const float scale = viewRubberBandScale();
        a = scaledVertex(viewVertices(), 0, scale);
        b = scaledVertex(viewVertices(), 1, scale);
    } else if (n == 4 && w.start.x == w.after.x && w.start.y == w.after.y && w.end.x == w.before.x &&
               w.end.y == w.before.y) {
        a = w.start;
        b = w.end;
    } else {
        return false;
    }
    // Throws away what this call had gathered, such as the first vertex of an open curve, so that
    // the array holds exactly the pair.
    points->setPointCount(0);
    for (const FLOAT_POINT& p : {a, b}) {
        Boolean added = FALSE;
        points->_addAtEnd(LONG_POINT(truncateToInt32(p.x), truncateToInt32(p.y)), &added);
    }
    *is_complete = TRUE;
    *is_interconnected = TRUE;
    // Marks the walk as finished although the walker has not reached its end, so the next call
    // needs a restart first.
    walk.last_result = TRUE;
    return true;
}

void POLYCUR::loadRubberBand(POINT_ARRAY* point_array_ptr, Boolean* is_interconnected_ptr,
                             Boolean* is_complete_ptr) {
    ENGINE_ROUTINE;
    // The counter is local and begins at 0 in each call, while loadPointPath hands its segments
    // the member progress_counter.
    std::int16_t progress = 0;
    point_array_ptr->setPointCount(0);
    point_array_ptr->setAuxWord(0);
    *is_complete_ptr = TRUE;
    *is_interconnected_ptr = FALSE;
    WALK_STATE* state = walkState(rband_walk_, LOC_RUBBER_BAND);
    if (!state) return;
    WALK_STATE& walk = *state;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const BBOX& clip = viewLoaderBox(RUBBER_BAND_LOADER);
    if (!v || clip.isEmpty() || !rband_enabled || v->viewCount() <= 0) return;
    // Unlike the point path, a finished rubber band may not be asked again: initForLoadRubberBand
    // or setRubberBandBox has to restart it first.
    if (walk.started && walk.last_result) {
        reportError(POLYCUR_RUBBER_BAND_NOT_READY, MSG_POLYCUR_RUBBER_BAND_NOT_READY, LOC_RUBBER_BAND);
        return;
    }
    const std::int32_t n = v->viewCount();
    const float scale = viewRubberBandScale();
    SEGMENT_WALKER& w = walk.walker;
    auto fail = [&] {
        walk.started = FALSE;
        *is_complete_ptr = TRUE;
    };
    constexpr std::int32_t step = 1;
    Boolean complete = TRUE;
    const bool bezier = isBezierCurve() && hasControlPoints();
    if (!walk.started) {
        w.reset();
        w.n = n;
        if (seg_walk_mode == -1 || seg_walk_mode == 2 || seg_walk_mode == 3) {
            _initSegmentWalker(&w, scale);
        } else if (seg_walk_mode == 1) {
            _initEditSegmentWalker(&w, scale);
        } else {
            reportError(POLYCUR_NO_WALK_INIT, MSG_POLYCUR_NO_WALK_INIT, LOC_RUBBER_BAND);
            return fail();
        }
        if (statusFailed()) return fail();
        if (!isClosed() && seg_walk_mode != 1) {
            LONG_POINT first(truncateToInt32(w.start.x), truncateToInt32(w.start.y));
            Boolean added = FALSE;
            point_array_ptr->_addAtEnd(first, &added);
            if (statusFailed()) return fail();
        }
        walk.started = TRUE;
        walk.resume = FALSE;
        walk.last_result = FALSE;
    } else if (walk.resume) {
        // The flag was reset to FALSE at the top of this call, so it must be set again before the
        // early return of a segment that is still incomplete.
        if (bezier) *is_interconnected_ptr = TRUE;
        if (!runSegment(walk, point_array_ptr, clip, step, progress, &complete)) return fail();
        if (!complete) {
            *is_complete_ptr = FALSE;
            return;
        }
        walk.resume = FALSE;
    }
    if (bezier) {
        *is_interconnected_ptr = TRUE;
        while (w.next_index < n) {
            const std::int32_t k = w.next_index++;
            if (skipsBezierSegment(k, n)) continue;
            if (!setBezierSegment(walk, k, scale)) return fail();
            if (!runSegment(walk, point_array_ptr, clip, step, progress, &complete)) return fail();
            if (!complete) {
                walk.resume = TRUE;
                *is_complete_ptr = FALSE;
                return;
            }
        }
    } else {
        const Boolean with_tail = seg_walk_mode == -1 ? TRUE : FALSE;
        // The pair test comes at two places: before the tail on the segment just walked, and after
        // each step on the new one. Both apply to spline segments only.
        while (true) {
            // Before the tail: the pair test on the segment just walked.
            if (with_tail && w.next_index == n && _segmentKind(w.current_index, TRUE) == SEGMENT_SPLINE &&
                rubberBandPair(walk, point_array_ptr, is_interconnected_ptr, is_complete_ptr))
                return;
            if (!_stepSegmentWalker(&w, scale, with_tail)) break;
            const SEGMENT_KIND kind = _segmentKind(w.current_index, TRUE);
            if (kind == SEGMENT_INVISIBLE) continue;
            // Tested before the segment is started, so no curve points are generated for a pair.
            if (kind == SEGMENT_SPLINE && rubberBandPair(walk, point_array_ptr, is_interconnected_ptr, is_complete_ptr))
                return;
            if (!startSegment(walk, kind, point_array_ptr, clip, step, progress, &complete)) return fail();
            if (!complete) {
                walk.resume = TRUE;
                *is_complete_ptr = FALSE;
                return;
            }
        }
        if (statusFailed()) return fail();
    }
    // Reached once the walk has run to its end, and from here on the check at the top refuses
    // calls until a restart.
    walk.last_result = *is_complete_ptr;
}
