/*
 * Builds, copies and exports two vertex shapes, one of straight segments and one whose segments
 * are spline curves or flagged straight lines. Failures travel through the engine status and not
 * through exceptions, so allocations use the non-throwing new and steps are followed by status
 * checks. Vertices leave either as integer points in resumable portions, or as PostScript text one
 * line per call. For the text, the First call resets a cursor in the shared geometry state and the
 * Next calls advance it until more is 0, so two paths of the same shape type must not be
 * interleaved. Straight-line flags set on a curve decide which of its segments become plain lines.
 */
#include "engine/geometry/polyline.h"

#include <algorithm>
#include <new>

#include "engine/geometry/constrained_shape.h"
#include "engine/geometry/loop.h"
#include "engine/geometry/point_path_iterator.h"
#include "engine/geometry/postscript_path.h"

namespace {

// The spline rule's weight of the outer points.
constexpr float SPLINE_K = 0.16666667f;

ImplConstr detached(Otype id, std::uint32_t body, std::uint32_t links) { return ImplConstr::detached(id, body, links); }

// A new constrained shape T whose template (and, for a polyline, vertices)
// is a copy of the source's vertices, with the source's constrained and
// from-centre flags; knots allowed := knots.
template <class T>
void constrainedCopy(ANALYTIC_SHAPE& source, GEOM_COMP** out, Boolean knots, const char* location) {
    ENGINE_ROUTINE;
    // Stands in for a missing vertex array, so T's constructor is handed a valid array even when
    // the source has no vertices. It is built before the status check, which therefore also
    // catches a failure in making it.
    FLOAT_POINT_ARRAY empty(0, ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
    if (statusFailed()) return;
    FLOAT_POINT_ARRAY* points = source.viewVertices() ? source.viewVertices() : &empty;
    auto* copy = new (std::nothrow) T(source.isClosed(), points, detached(T::CLASS_ID, T::BODY_SIZE, T::LINK_SIZE));
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    // The constructor can fail without throwing, so a non-null pointer is not yet a usable shape.
    // On this path, as on the earlier returns, *out keeps its old value; it is written only once
    // the flags are set.
    if (statusFailed()) {
        openLevel();
        delete copy;
        return;
    }
    copy->setConstrained(source.isConstrained());
    copy->setFromCenter(source.isFromCenter());
    copy->setKnotsAllowed(knots);
    *out = copy;
}

}  // namespace

// ---------------------------------------------------------------------------
// POLYSTR

POLYSTR::POLYSTR(const ImplConstr& ic) : ANALYTIC_SHAPE(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    kind_ = GEOM_KIND_POLYSTR;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// The delegated constructor sets up the record first; vertices are stored only if that succeeded.
// A failure shows only in the status, which is why create() checks it after new.
POLYSTR::POLYSTR(Boolean closed, const LONG_POINT* points, std::int32_t count, const ImplConstr& ic) : POLYSTR(ic) {
    if (!statusFailed()) setVertices(points, count, closed);
}

POLYSTR::POLYSTR(Boolean closed, const FLOAT_POINT* points, std::int32_t count, const ImplConstr& ic)
    : POLYSTR(ic) {
    if (!statusFailed()) setVertices(points, count, closed);
}

POLYSTR::POLYSTR(Boolean closed, FLOAT_POINT** points, std::int32_t count, const ImplConstr& ic) : POLYSTR(ic) {
    if (!statusFailed()) setVertices(points, count, closed);
}

POLYSTR* POLYSTR::create(Boolean closed, const FLOAT_POINT* points, std::int32_t count) {
    ENGINE_ROUTINE;
    auto* shape = new (std::nothrow) POLYSTR(closed, points, count, detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    if (!shape) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "POLYSTR::POLYSTR( Boolean, FLOAT_POINT*, long )");
        return nullptr;
    }
    if (statusFailed()) {
        delete shape;
        return nullptr;
    }
    return shape;
}

// Walks the vertex array loop by loop, with first as the index where the current loop begins. On a
// failure the loops already added stay in the list, so the caller can be left with a partial
// result.
void POLYSTR::appendLoopsTo(LOOP_LIST* list) {
    ENGINE_ROUTINE;
    std::int32_t first = 0;
    for (std::int32_t l = 0; l < viewLoopCount(); ++l) {
        const std::int32_t n = viewNumPtsOfLoop(l);
        auto* loop = new (std::nothrow) LOOP;
        if (!loop) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "POLYSTR::appendLoopsTo( LOOP_LIST* )");
            return;
        }
        // A closed loop has as many segments as vertices, an open one has one fewer.
        const std::int32_t segments = isClosed() ? n : n - 1;
        for (std::int32_t i = 0; i < segments; ++i) {
            FLOAT_POINT a, b;
            viewVertexAt(first + i, a);
            // The modulo wraps inside the loop and not over the whole array. With first = 3 and n
            // = 4 the closed loop's segments are 3-4, 4-5, 5-6 and 6-3.
            viewVertexAt(first + (i + 1) % n, b);
            auto* elmt = new (std::nothrow) SHAPE_ELMT(a, b);
            if (!elmt) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "POLYSTR::appendLoopsTo( LOOP_LIST* )");
            if (!statusFailed()) loop->addAShapeElmt(&elmt);
            if (statusFailed()) {
                delete elmt;
                delete loop;
                return;
            }
        }
        list->addLoop(loop);
        if (statusFailed()) {
            delete loop;
            return;
        }
        first += n;
    }
}

// Fills points from the position kept for this loader, so a delivery that runs out of room resumes
// on the next call. The caller must consume the points between calls, since each portion replaces
// the last. A shape without vertices completes at once with an empty array.
void POLYSTR::deliverVertices(LOADER which, POINT_ARRAY* points, Boolean* is_complete, float scale,
                              const char* location) {
    ENGINE_ROUTINE;
    *is_complete = FALSE;
    Boolean fresh = FALSE;
    LOADER_POSITION* at = _beginTraversal(which, &fresh, location);
    if (!at) return;
    points->setPointCount(0);
    points->setAuxWord(0);
    const std::int32_t n = viewNumVertices();
    while (at->index < n) {
        FLOAT_POINT p;
        viewVertexAt(at->index, p);
        if (statusFailed()) return;
        Boolean added = FALSE;
        // Scaling comes before truncation: 2.75 at scale 2 gives 5, where truncating first would
        // give 4.
        points->_addAtEnd(LONG_POINT(truncateToInt32(p.x * scale), truncateToInt32(p.y * scale)), &added);
        // The index has not moved yet, so the vertex that did not fit is the first one of the next
        // portion.
        if (!added) return;
        ++at->index;
    }
    *is_complete = TRUE;
    _finishTraversal(which);
}

void POLYSTR::loadPointPath(POINT_ARRAY* points, Boolean* is_complete) {
    deliverVertices(POINT_PATH_LOADER, points, is_complete, 1.0f, "POLYSTR::loadPointPath( POINT_ARRAY*, Boolean* )");
}

void POLYSTR::loadRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete) {
    *is_interconnected = FALSE;
    deliverVertices(RUBBER_BAND_LOADER, points, is_complete, viewRubberBandScale(),
                    "POLYSTR::loadRubberBand( POINT_ARRAY*, Boolean*, Boolean* )");
}

// Writes the moveto for vertex 0 and leaves the shared index at 1, the vertex the next call draws
// to. If reading the vertex fails, text and more are left unchanged.
void POLYSTR::viewFirstPathLine(std::string& text, int* more) {
    ENGINE_ROUTINE;
    std::int32_t& next = geometryState().polyline_path_index;
    if (viewNumVertices() < 1) {
        *more = 0;
        next = 0;
        return;
    }
    FLOAT_POINT p;
    viewVertexAt(0, p);
    if (statusFailed()) return;
    text.clear();
    appendPathMoveTo(text, p.x, p.y);
    *more = 1;
    next = 1;
}

void POLYSTR::viewNextPathLine(std::string& text, int* more) {
    ENGINE_ROUTINE;
    std::int32_t& next = geometryState().polyline_path_index;
    const std::int32_t n = viewNumVertices();
    // Indexes 1 to n - 1 give lines, and index n gives the closing operator on a closed shape. A
    // closed triangle yields moveto, lineto, lineto, closepath, and the call after that sets more
    // to 0.
    if (next < n) {
        FLOAT_POINT p;
        viewVertexAt(next, p);
        if (statusFailed()) return;
        text.clear();
        appendPathLineTo(text, p.x, p.y);
    } else if (next == n && isClosed()) {
        text.clear();
        appendPathClose(text);
    } else {
        *more = 0;
        return;
    }
    *more = 1;
    ++next;
}

void POLYSTR::duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    _duplicateAs<POLYSTR>(out, mgr, is_new, "POLYSTR::duplicate( GEOM_COMP **polystr_ptr_ptr )");
}

POLYSTR& POLYSTR::operator=(const POLYSTR& other) {
    ANALYTIC_SHAPE::operator=(other);
    // The base assignment has already run at this point, so it must cope with self-assignment
    // itself.
    if (this == &other) return *this;
    rband_shown = other.rband_shown;
    redraw = other.redraw;
    point_path_state = other.point_path_state;
    display_word = other.display_word;
    setDirectionVector(other.viewDirectionVector());
    return *this;
}

// Keeps a private copy, so the caller's vector may go away afterwards. Null drops the copy, and an
// existing one is overwritten in place, which needs no allocation.
void POLYSTR::setDirectionVector(const D2_VECTOR* vector) {
    if (!vector) {
        direction_.reset();
        return;
    }
    if (direction_) {
        *direction_ = *vector;
        return;
    }
    direction_.reset(new (std::nothrow) D2_VECTOR(*vector));
    if (!direction_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "POLYSTR::setDirectionVector( D2_VECTOR * )");
}

void POLYSTR::getConstrainedCopy(GEOM_COMP** out, Boolean knots) {
    constrainedCopy<CONSTRAINED_STR>(*this, out, knots, "POLYSTR::getConstrainedCopy( GEOM_COMP **, Boolean )");
}

// ---------------------------------------------------------------------------
// POLYCUR

POLYCUR::POLYCUR(const ImplConstr& ic) : ANALYTIC_SHAPE(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    kind_ = GEOM_KIND_POLYCUR;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

POLYCUR::~POLYCUR() { delete[] strline_flags_; }

// A negative index is ignored. Index 37 lands in word 1, bit 5, so the array grows to two words if
// it was shorter.
void POLYCUR::_setStrlineFlag(const std::int32_t pt_index) {
    ENGINE_ROUTINE;
    if (pt_index < 0) return;
    const std::int32_t word = pt_index / 32;
    if (word >= strline_words_) {
        const std::int32_t words = word + 1;
        // The trailing parentheses zero the new words, so vertices not flagged before read as
        // curved. The old array is released only after the copy, which leaves the flags intact if
        // this allocation fails.
        auto* grown = new (std::nothrow) std::uint32_t[static_cast<std::size_t>(words)]();
        if (!grown) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "POLYCUR::_setStrlineFlag( const long pt_index )");
            return;
        }
        for (std::int32_t i = 0; i < strline_words_; ++i) grown[i] = strline_flags_[i];
        delete[] strline_flags_;
        strline_flags_ = grown;
        strline_words_ = words;
    }
    strline_flags_[word] |= 1u << (pt_index % 32);
}

// Clears the bits but keeps the words allocated for reuse.
void POLYCUR::clearStrlineFlags() noexcept {
    for (std::int32_t i = 0; i < strline_words_; ++i) strline_flags_[i] = 0;
}

Boolean POLYCUR::isStrlineFlagged(std::int32_t pt_index) const noexcept {
    // An index beyond the stored words counts as not flagged, so reading never needs to grow the
    // array.
    if (pt_index < 0 || pt_index / 32 >= strline_words_) return FALSE;
    return (strline_flags_[pt_index / 32] >> (pt_index % 32)) & 1u ? TRUE : FALSE;
}

void POLYCUR::getConstrainedCopy(GEOM_COMP** out, Boolean knots) {
    constrainedCopy<CONSTRAINED_CUR>(*this, out, knots, "POLYCUR::getConstrainedCopy( GEOM_COMP **, Boolean )");
}

POINT_PATH_ITERATOR* POLYCUR::createPointPathIterator(Boolean) {
    ENGINE_ROUTINE;
    auto* iterator = new (std::nothrow) RESTARTING_PATH_ITERATOR(this);
    if (!iterator)
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "POLYCUR::createPointPathIterator( Boolean )");
    return iterator;
}

void POLYCUR::changeToBezierCurve() { bezier_form = TRUE; }

void POLYCUR::getBesierCntrlPts(GEOM_COMP**, Boolean* found) {
    if (found) *found = FALSE;
    reportInvalidInvocation("POLYCUR::getBesierCntrlPts(GEOM_COMP**, Boolean*)");
}

// An open curve of 4 vertices gives 3 segments, a closed one 4. Two vertices are the exception: 2
// segments when open, 1 when closed. viewWalkSegment relies on these counts for its bounds check
// and its two-vertex case.
std::int32_t POLYCUR::viewNumWalkSegments() {
    const std::int32_t n = viewNumVertices();
    if (n <= 1) return n;
    if (n == 2) return isClosed() ? 1 : 2;
    return isClosed() ? n : n - 1;
}

Boolean POLYCUR::viewWalkSegment(std::int32_t i, FLOAT_POINT* start, FLOAT_POINT* end, FLOAT_POINT* before,
                                 FLOAT_POINT* after, std::int32_t* flag_index) {
    ENGINE_ROUTINE;
    const std::int32_t n = viewNumVertices();
    // An empty curve has no segments and returns here, before the lambda could divide by n = 0.
    if (i < 0 || i >= viewNumWalkSegments()) return FALSE;
    // Vertex k, wrapping on a closed curve and held to the ends on an open one.
    auto at = [&](std::int32_t k, FLOAT_POINT* out) {
        // Adding n corrects the negative remainder C++ gives for k = -1: with n = 4 it becomes 3.
        // On an open curve -1 is held at 0 and 4 at 3.
        k = isClosed() ? ((k % n) + n) % n : std::clamp(k, 0, n - 1);
        viewVertexAt(k, *out);
    };
    std::int32_t s = i, e = i + 1;
    // The flag index stays i, so the second segment of an open pair starts at vertex 0 but takes
    // the flag of vertex 1.
    if (n == 2 && !isClosed()) s = 0, e = i;  // a degenerate segment at vertex 0, then 0 to 1
    at(s, start);
    at(e, end);
    if (n == 2) {
        // Two vertices: the outer points are the other ends.
        at(isClosed() ? 1 : 0, before);
        at(isClosed() ? 0 : 1, after);
    } else {
        at(s - 1, before);
        at(e + 1, after);
    }
    *flag_index = i;
    return statusFailed() ? FALSE : TRUE;
}

void POLYCUR::viewFirstPathLine(std::string& text, int* more) {
    ENGINE_ROUTINE;
    if (viewNumVertices() <= 1) {
        *more = 0;  // no path
        return;
    }
    GeometryState& state = geometryState();
    // Only the comment line is written now. The closed subpath state makes the first segment emit
    // its own moveto.
    state.polycurve_path_segment = 0;
    state.polycurve_subpath_open = FALSE;
    text.clear();
    appendPathComment(text);
    *more = 1;
}

void POLYCUR::viewNextPathLine(std::string& text, int* more) {
    ENGINE_ROUTINE;
    GeometryState& state = geometryState();
    FLOAT_POINT s, e, b, a;
    std::int32_t flag_index = 0;
    // A failure while reading vertices also returns FALSE, so more = 0 alone does not prove the
    // path is complete; check the status too.
    if (!viewWalkSegment(state.polycurve_path_segment, &s, &e, &b, &a, &flag_index)) {
        *more = 0;
        return;
    }
    text.clear();
    if (!state.polycurve_subpath_open) {
        appendPathMoveTo(text, s.x, s.y);
        state.polycurve_subpath_open = TRUE;
        state.polycurve_subpath_start[0] = s.x;
        state.polycurve_subpath_start[1] = s.y;
    }
    if (isStrlineFlagged(flag_index)) {
        appendPathLineTo(text, e.x, e.y);
    } else {
        // Each control point is offset from its end by a sixth of the chord between the
        // neighbouring points. With b, s, e, a at x = -6, 0, 6, 12 the controls fall at about 2
        // and 4, a third of the way in from either end.
        const float c1x = e.x * SPLINE_K + s.x - b.x * SPLINE_K, c1y = e.y * SPLINE_K + s.y - b.y * SPLINE_K;
        const float c2x = e.x + s.x * SPLINE_K - a.x * SPLINE_K, c2y = e.y + s.y * SPLINE_K - a.y * SPLINE_K;
        appendPathCurveTo(text, c1x, c1y, c2x, c2y, e.x, e.y);
    }
    // Exact comparison works for a closed curve because its last segment ends on the same stored
    // vertex 0 it began with. An earlier vertex with identical coordinates closes the subpath too,
    // and the next segment then opens a new one with a moveto.
    if (e.x == state.polycurve_subpath_start[0] && e.y == state.polycurve_subpath_start[1]) {
        appendPathClose(text);
        state.polycurve_subpath_open = FALSE;
    }
    ++state.polycurve_path_segment;
    *more = 1;
}
