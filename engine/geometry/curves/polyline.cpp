/*
 * Keeps and edits an outline of straight edges made of one or more vertex loops, and answers hit
 * tests and ray intersections on it. The rubber band and the point path are delivered in pieces:
 * an init call resets the state, and each load call resumes where a full array stopped the one
 * before. initForIntersection has to run before viewIntersection, since it chooses between the box
 * and the angle table. Knot insertions and deletions go through editLocally, which can rehearse a
 * change on a small array of neighbouring vertices, for redrawing, before making it on the real
 * ones.
 */
#include "engine/geometry/curves/polyline.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/geometry/shapes/constrained_shape.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_path_iterator.h"
#include "engine/geometry/shapes/postscript_path.h"

namespace {

ImplConstr detached(Otype id, std::uint32_t body, std::uint32_t links) { return ImplConstr::detached(id, body, links); }

// A new constrained shape T whose template (and, for a polyline, vertices)
// is a copy of the source's vertices, with the source's constrained and
// from-centre flags; knots allowed := knots.
template <class T>
void constrainedCopy(ANALYTIC_SHAPE& source, GEOM_COMP** out, Boolean knots, const char* location) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY empty(0, ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
    if (statusFailed()) return;
    // A source without vertices is represented by the empty array, so T's constructor gets a valid
    // pointer either way.
    FLOAT_POINT_ARRAY* points = source.viewVertices() ? source.viewVertices() : &empty;
    auto* copy = new (std::nothrow) T(source.isClosed(), points, detached(T::CLASS_ID, T::BODY_SIZE, T::LINK_SIZE));
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    // A constructor reports failure through the status, so the object exists and has to be deleted
    // here. The caller's pointer is written only on success.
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
// POLYSTR: construction

namespace {

constexpr const char* LOC_INTERSECTION =
    "POLYSTR::viewIntersection( const LONG_POINT& start_pt, const LONG_POINT& end_pt, FLOAT_POINT& "
    "intersection_pt, Boolean& is_intersecting )";
constexpr const char* LOC_POINT_PATH = "POLYSTR::loadPointPath(POINT_ARRAY*, Boolean*)";
constexpr const char* LOC_RUBBER_BAND =
    "POLYSTR::loadRubberBand( POINT_ARRAY *point_array_ptr, Boolean *is_interconected_ptr, Boolean "
    "*is_complete_ptr )";
constexpr const char* LOC_EDITING = "POLYSTR::_initForEditing( )";

constexpr float PI_F = 3.14159265358979f;

std::int32_t truncated(float v) noexcept { return truncateToInt32(v); }

}  // namespace

// Turns a direction into an integer that grows with the angle, without trigonometry: a quarter
// turn is 90000. (1, 0) gives 0, (1, 1) gives 45000, (0, 1) gives 90000, (-1, 0) gives 180000 and
// (0, -1) gives 270000. The spacing within a quarter is not proportional to the angle, so keys
// serve for comparing with each other, not for measuring. The zero vector is caught first, as it
// would divide by zero, and shares key 0 with (1, 0).
std::int32_t polystrDirectionKey(float dx, float dy) noexcept {
    if (dx == 0.0f && dy == 0.0f) return 0;
    float q = dy / (std::fabs(dx) + std::fabs(dy));
    // This branch covers both quarters with negative dx: for (-1, -1), q is -0.5 and becomes 2.5,
    // which is key 225000.
    if (dx < 0.0f) {
        q = 2.0f - q;
    } else if (dy < 0.0f) {
        q = q + 4.0f;
    }
    return truncateToInt32(q * 90000.0f);
}

// The other constructors delegate to this one, so the kind is set before any vertices are stored.
// They skip setVertices if the status already shows an error, and the creator has to check the
// status afterwards.
POLYSTR::POLYSTR(const ImplConstr& ic) : ANALYTIC_SHAPE(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    kind_ = GEOM_KIND_POLYSTR;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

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

POLYSTR::~POLYSTR() {
    releaseInterior();
    delete edit_array_;
}

// Returns a complete shape or null: a shape whose construction failed is deleted here and not
// handed out. The caller owns the result.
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

// A failed read shows only in the status, so callers test that before they use the point.
FLOAT_POINT POLYSTR::vertexOf(std::int32_t index) const {
    FLOAT_POINT p;
    viewVertexAt(index, p);
    return p;
}

// The loops lie one after another in the vertex array, so a loop starts at the sum of the counts
// before it. With loops of 3 and 4 vertices, loop 1 gives first 3 and count 4. The loop number is
// not checked.
void POLYSTR::loopRange(std::int32_t loop, std::int32_t* first, std::int32_t* count) const noexcept {
    std::int32_t at = 0;
    for (std::int32_t l = 0; l < loop; ++l) at += viewNumPtsOfLoop(l);
    *first = at;
    *count = viewNumPtsOfLoop(loop);
}

// The successor wraps within its own loop: with loops of 3 and 4 vertices, 2 is followed by 0 and
// 6 by 3.
std::int32_t POLYSTR::nextInLoop(std::int32_t index) const noexcept {
    const std::int32_t loop = loopOfIndex(index);
    std::int32_t first = 0, count = 0;
    loopRange(loop, &first, &count);
    return index + 1 < first + count ? index + 1 : first;
}

// The box is recomputed before it is read, so the caller gets the bounds of the vertices installed
// at this moment.
void POLYSTR::boundsNow(BBOX& box) {
    _updateBBox();
    viewBBox(box);
}

// ---------------------------------------------------------------------------
// Shape queries and the canvas tools

Boolean POLYSTR::isRectilinear() {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v) return FALSE;
    const std::int32_t n = viewNumVertices();
    if (n <= 3) return FALSE;
    FLOAT_POINT prev = vertexOf(0);
    // Runs one step past the last vertex so that the edge back to vertex 0 is tested too, for open
    // shapes as well.
    for (std::int32_t i = 1; i <= n; ++i) {
        const FLOAT_POINT p = vertexOf(i % n);
        if (statusFailed()) return FALSE;
        // The absolute angle lies between 0 and 180 degrees, so edges running left and up need no
        // separate cases: (0, -5) gives -90 and counts as 90. Each of 0, 90 and 180 is accepted
        // within 0.1 degree.
        const float a = std::fabs(std::atan2(p.y - prev.y, p.x - prev.x)) * 180.0f / PI_F;
        if (a > 0.1f && std::fabs(a - 90.0f) > 0.1f && std::fabs(a - 180.0f) > 0.1f) return FALSE;
        prev = p;
    }
    return TRUE;
}

void POLYSTR::initForIntersection(const LONG_POINT& anchor_pt) {
    ENGINE_ROUTINE;
    ANALYTIC_SHAPE::initForIntersection(anchor_pt);
    if (statusFailed()) return;
    // Cleared first so that the result for an earlier outline can't survive. It stays FALSE when
    // the box is empty, and viewIntersection then uses the angle table.
    rectilinear_ = FALSE;
    if (isRectilinear()) {
        BBOX box;
        viewBBox(box);
        rect_top_left_ = LONG_POINT(box.left, box.top);
        rect_bottom_right_ = LONG_POINT(box.right, box.bottom);
        if (!box.isEmpty()) {
            rectilinear_ = TRUE;
            // Height divided by width, the slope of the box's diagonal; viewIntersection compares
            // the ray's slope with it.
            aspect_ = std::fabs(static_cast<float>(box.top - box.bottom) / static_cast<float>(box.left - box.right));
            return;
        }
    }
    angle_table_size_ = viewNumVertices() + 2;
}

void POLYSTR::viewIntersection(const LONG_POINT& start_pt, const LONG_POINT& end_pt, FLOAT_POINT& intersection_pt,
                               Boolean& is_intersecting) {
    ENGINE_ROUTINE;
    is_intersecting = FALSE;
    // Widened to 64 bits before subtracting, so that points far apart don't overflow 32 bits.
    const std::int64_t dx = std::int64_t{end_pt.x} - start_pt.x;
    const std::int64_t dy = std::int64_t{end_pt.y} - start_pt.y;
    if (rectilinear_) {
        const std::int64_t left = rect_top_left_.x, top = rect_top_left_.y;
        const std::int64_t right = rect_bottom_right_.x, bottom = rect_bottom_right_.y;
        if (dy == 0) {
            intersection_pt.x = static_cast<float>((right - left + 1) / 2);
            return;
        }
        if (dx == 0) {
            intersection_pt.x = static_cast<float>((bottom - top + 1) / 2);
            return;
        }
        // A ray steeper than the diagonal leaves through the top or bottom, any other through a
        // side; this presumes a start at the centre of the box. For a box of 100 by 50 at the
        // origin, the aspect is 0.5. A ray from (50, 25) towards (70, 45) has slope 1, so it meets
        // the bottom at y = 50 and x = 25 * 20 / 20 + 50 = 75.
        const float g = std::fabs(static_cast<float>(dy) / static_cast<float>(dx));
        const bool steep = g > aspect_;
        const bool top_left = (steep && dy < 0) || (!steep && dx < 0);
        if (steep) {
            const std::int64_t y = top_left ? top : bottom;
            // The product is formed before the integer division, so the fraction is lost only
            // once, at the end. dy can't be zero here, as that case has returned above.
            intersection_pt.x = static_cast<float>((y - start_pt.y) * dx / dy + start_pt.x);
            intersection_pt.y = static_cast<float>(y);
        } else {
            const std::int64_t x = top_left ? left : right;
            intersection_pt.x = static_cast<float>(x);
            intersection_pt.y = static_cast<float>((x - start_pt.x) * dy / dx + start_pt.y);
        }
        is_intersecting = TRUE;
        return;
    }
    const std::int32_t key = polystrDirectionKey(static_cast<float>(dx), static_cast<float>(dy));
    const std::int32_t* table = viewIntersectionTable();
    // Without a table the size is 0, so the search finds nothing and the error below is reported.
    const std::int32_t size = table ? viewIntersectionTableSize() : 0;
    const bool ascending = viewIntersectionOrientation() != 0;
    // The first entry the ray's key reaches, in the table's order.
    std::int32_t found = 0;
    while (found < size && (ascending ? table[2 * found + 1] < key : table[2 * found + 1] > key)) ++found;
    if (found >= size) {
        reportError(POLYSTR_NO_INTERSECTING_LINE, MSG_POLYSTR_NO_INTERSECTING_LINE, LOC_INTERSECTION);
        return;
    }
    // Entries are pairs of vertex index and key. The edge that the ray crosses starts at the entry
    // before the one found, or at entry 0 if the first one matched. With ascending keys 0, 90000
    // and 180000, a ray key of 100000 stops at entry 2, so the edge starts at the vertex of entry
    // 1.
    const std::int32_t from = table[2 * (found > 0 ? found - 1 : 0)];
    const std::int32_t n = viewNumVertices();
    const FLOAT_POINT a = vertexOf(from);
    const FLOAT_POINT b = vertexOf((from + 1) % n);
    if (statusFailed()) return;
    STRLINE edge;
    edge.setEnds(LONG_POINT(truncated(a.x), truncated(a.y)), LONG_POINT(truncated(b.x), truncated(b.y)));
    edge.viewIntersection(start_pt, end_pt, intersection_pt, is_intersecting);
}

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
        // An open shape leaves out the edge from the last vertex back to the first in each of its
        // loops.
        const std::int32_t segments = isClosed() ? n : n - 1;
        for (std::int32_t i = 0; i < segments; ++i) {
            FLOAT_POINT a, b;
            viewVertexAt(first + i, a);
            viewVertexAt(first + (i + 1) % n, b);
            auto* elmt = new (std::nothrow) SHAPE_ELMT(a, b);
            // A failed allocation falls through to the common clean-up below, where deleting a
            // null element does nothing.
            if (!elmt) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "POLYSTR::appendLoopsTo( LOOP_LIST* )");
            if (!statusFailed()) loop->addAShapeElmt(&elmt);
            if (statusFailed()) {
                delete elmt;
                delete loop;
                return;
            }
        }
        // Up to this call the loop belongs to this method, which deletes it on any error. Loops
        // added earlier stay in the list even if a later one fails.
        list->addLoop(loop);
        if (statusFailed()) {
            delete loop;
            return;
        }
        first += n;
    }
}

void POLYSTR::_viewLoopListPtr(LOOP_LIST* loop_list) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = viewVertices();
    // Two vertices or fewer enclose nothing, so the list is left as it was. Otherwise each loop is
    // passed as a range of the vertex array, with no elements built as in appendLoopsTo.
    if (!v || viewNumVertices() <= 2) return;
    for (std::int32_t l = 0; l < viewLoopCount(); ++l) {
        std::int32_t first = 0, count = 0;
        loopRange(l, &first, &count);
        loop_list->_addAtEnd(first, count, v);
        if (statusFailed()) return;
    }
}

// ---------------------------------------------------------------------------
// Resumable deliveries

void POLYSTR::initForLoadRubberBand(float scale) {
    ANALYTIC_SHAPE::initForLoadRubberBand(scale);
    // Both flags have to be cleared: after a finished outline both remain set, and loadRubberBand
    // then answers every further call with an error.
    rband_in_progress_ = FALSE;
    rband_done_ = FALSE;
}

void POLYSTR::initForLoadPointPath() {
    ANALYTIC_SHAPE::initForLoadPointPath();
    path_in_progress_ = FALSE;
    path_done_ = FALSE;
}

void POLYSTR::loadRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete) {
    ENGINE_ROUTINE;
    points->setPointCount(0);
    points->setAuxWord(0);
    *is_complete = TRUE;
    // Nothing to draw counts as a complete delivery of zero points, not as an error.
    if (!viewVertices() || !rband_enabled) return;
    const std::int32_t n = viewNumVertices();
    if (!rband_in_progress_) {
        if (n == 0) return;
        rband_in_progress_ = TRUE;
        rband_done_ = FALSE;
        rband_cursor_ = 0;
    } else if (rband_done_) {
        reportError(POLYSTR_RUBBER_BAND_NOT_READY, MSG_POLYSTR_RUBBER_BAND_NOT_READY, LOC_RUBBER_BAND);
        return;
    }
    *is_interconnected = TRUE;
    const float scale = viewRubberBandScale();
    // Vertex n stands for vertex 0 again, closing the outline.
    const std::int32_t end = isClosed() && n > 2 ? n + 1 : n;
    // The cursor moves on only after the array has taken the point, so a refused point is the
    // first one of the next call. A closed outline of four vertices has end 5: with room for three
    // points per call, the first call sends 0, 1, 2 and the second 3 and 0.
    while (rband_cursor_ < end) {
        FLOAT_POINT p;
        viewVertexAt(rband_cursor_ % n, p);  // with its flag word
        if (statusFailed()) return;
        LONG_POINT q(truncated(p.x * scale), truncated(p.y * scale));
        q.flag = p.flag;
        Boolean added = FALSE;
        points->_addAtEnd(q, &added);
        if (!added) {
            *is_complete = FALSE;
            return;
        }
        ++rband_cursor_;
    }
    rband_done_ = TRUE;
}

void POLYSTR::duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    _duplicateAs<POLYSTR>(out, mgr, is_new, "POLYSTR::duplicate( GEOM_COMP **polystr_ptr_ptr )");
}

void POLYSTR::loadPointPath(POINT_ARRAY* points, Boolean* is_complete) {
    ENGINE_ROUTINE;
    points->setPointCount(0);
    points->setAuxWord(0);
    *is_complete = TRUE;
    const BBOX& clip = viewLoaderBox(POINT_PATH_LOADER);
    if (!viewVertices() || clip.isEmpty()) return;
    GeometryState& state = geometryState();
    // While this is set, the numbering in sequence_ isn't restarted and the carry and source point
    // aren't advanced.
    const Boolean hold = state.construction_in_progress;
    // After an error the path no longer counts as in progress, so the next call starts from the
    // first segment instead of resuming.
    auto fail = [&] {
        path_in_progress_ = FALSE;
        return;
    };
    if (!path_in_progress_) {
        const std::int32_t n = viewNumVertices();
        if (!hold) sequence_ = 0;
        if (n == 0) return;
        path_in_progress_ = TRUE;
        path_done_ = FALSE;
        segment_index_ = 0;
        segment_started_ = FALSE;
        path_line_.emplace();
        // The index of the last segment: 3 for a closed outline of four vertices, 2 for an open
        // one. A closed shape of two vertices is walked once, from 0 to 1, not there and back. A
        // single vertex gives one segment from the vertex to itself.
        if (isClosed() && n >= 3) {
            last_segment_ = n - 1;
        } else if (!isClosed() && n >= 2) {
            last_segment_ = n - 2;
        } else {
            last_segment_ = 0;
        }
        // This puts the first vertex itself at the head of the path, with its flag word, if it
        // lies within the clip box, borders included.
        if (!isClosed() && !isStrokeMode()) {
            FLOAT_POINT p;
            viewVertexAt(0, p);  // with its flag word
            if (statusFailed()) return fail();
            LONG_POINT q(truncated(p.x), truncated(p.y));
            q.flag = p.flag;
            if (q.x >= clip.left && q.x <= clip.right && q.y >= clip.top && q.y <= clip.bottom) {
                Boolean added = FALSE;
                points->_addAtEnd(q, &added);
            }
        }
    } else if (path_done_) {
        reportError(POLYSTR_POINT_PATH_NOT_READY, MSG_POLYSTR_POINT_PATH_NOT_READY, LOC_POINT_PATH);
        return fail();
    }
    const std::int32_t spacing = truncated(viewFrequency());
    const std::int32_t n = viewNumVertices();
    for (; segment_index_ <= last_segment_; ++segment_index_) {
        if (!segment_started_) {
            // Each segment starts at its own vertex (a shape of several loops
            // goes on with the next loop's first vertex, not back at the end
            // of the loop just closed); the source point steps once per
            // segment, not again when a full array interrupted it.
            segment_start_ = vertexOf(segment_index_);
            segment_end_ = vertexOf(n == 1 ? 0 : (isClosed() ? nextInLoop(segment_index_) : segment_index_ + 1));
            if (statusFailed()) return fail();
            if (!hold) {
                // The carry gathers one step per segment and, on passing 1.001, drops its whole
                // part and moves the source point to this segment's start. With a step of 0.5 from
                // 0 it goes 0.5, 1.0, 1.5; the fourth segment finds 1.5, cuts it to 0.5 and moves
                // the point.
                if (state.path_carry >= 1.001f) {
                    state.path_carry -= std::floor(state.path_carry);
                    src_point_ = LONG_POINT(truncated(segment_start_.x), truncated(segment_start_.y));
                } else {
                    state.path_carry += state.path_step;
                }
            }
            segment_started_ = TRUE;
        }
        Boolean complete = TRUE;
        // The line object and sequence_ outlive the call. When the array fills up,
        // segment_started_ stays TRUE, so the next call goes on with the same end points.
        path_line_->loadSpacedPoints(segment_start_, segment_end_, clip, spacing, points, &complete, &sequence_);
        if (statusFailed()) return fail();
        if (!complete) {
            *is_complete = FALSE;
            return;
        }
        segment_started_ = FALSE;
    }
    path_done_ = TRUE;
}

// ---------------------------------------------------------------------------
// Knot editing

void POLYSTR::getConstrainedCopy(GEOM_COMP** out, Boolean knots) {
    constrainedCopy<CONSTRAINED_STR>(*this, out, knots, "POLYSTR::getConstrainedCopy( GEOM_COMP **, Boolean )");
}

// Copies the current knot and its neighbours into the edit array. An end knot of an open shape has
// one neighbour, which makes two points; otherwise three are taken, or all of them when there are
// no more than two. The knot index is clamped, so a stale one can't read outside the vertices.
void POLYSTR::_initForEditing() {
    ENGINE_ROUTINE;
    const std::int32_t n = viewNumVertices();
    const std::int32_t k = std::clamp(viewKnotIndex(), 0, std::max(n - 1, 0));
    std::int32_t m = 3;
    if (n <= 2) {
        m = n;
    } else if (!isClosed() && (k == 0 || k == n - 1)) {
        m = 2;
    }
    // An array of the right size is reused and merely refilled; one of another size is replaced.
    if (edit_array_ && edit_array_->viewCount() != m) {
        delete edit_array_;
        edit_array_ = nullptr;
    }
    if (m == 0) return;
    if (!edit_array_) {
        edit_array_ = newPointArray(m, LOC_EDITING);
        if (!edit_array_) return;
    }
    std::int32_t take[3] = {0, 0, 0};
    if (m == 1) {
        take[0] = 0;
    } else if (m == 2) {
        // Covers both ends: knot 0 takes vertices 0 and 1, while the last knot of an open run of
        // five takes 3 and 4.
        take[0] = k > 0 ? k - 1 : 0;
        take[1] = k > 0 ? k : 1;
    } else {
        std::int32_t first = 0, count = 0;
        loopRange(loopOfIndex(k), &first, &count);
        // The neighbours wrap within the knot's own loop: in a closed loop of four, knot 0 takes
        // 3, 0 and 1.
        take[0] = k > first ? k - 1 : first + count - 1;
        take[1] = k;
        take[2] = nextInLoop(k);
    }
    for (std::int32_t i = 0; i < m; ++i) {
        work_point = vertexOf(take[i]);
        if (statusFailed()) return;
        edit_array_->setPointAt(i, work_point);
    }
}

Boolean POLYSTR::findOutlineSegment(const FLOAT_POINT& point, FLOAT_POINT& seg_start, FLOAT_POINT& seg_end,
                                    FLOAT_POINT& nearest) {
    ENGINE_ROUTINE;
    if (!isKnotsAllowed()) return FALSE;
    knot_moving_ = FALSE;
    knot_found = FALSE;
    const std::int32_t n = viewNumVertices();
    if (n == 0) return FALSE;
    // The tolerance is divided by the scale, so it covers the same distance on the scaled rubber
    // band: 1 unit at a scale of 2.
    const float tolerance = 2.0f / viewRubberBandScale();
    Boolean hit = FALSE;
    if (n == 1) {
        // A box of the tolerance around the vertex decides (not one that
        // also holds the tested point, which every point would pass).
        const FLOAT_POINT v = vertexOf(0);
        if (statusFailed()) return FALSE;
        seg_start = v;
        seg_end = v;
        // For a single vertex the nearest point returned is the tested point itself, not the
        // vertex.
        nearest.x = point.x;
        nearest.y = point.y;
        hit = std::fabs(point.x - v.x) <= 3.0f && std::fabs(point.y - v.y) <= 3.0f ? TRUE : FALSE;
        if (hit) knot_index = 0;
    } else {
        for (std::int32_t l = 0; l < viewLoopCount() && !hit; ++l) {
            std::int32_t first = 0, count = 0;
            loopRange(l, &first, &count);
            // In an open shape only the last loop lacks its closing edge; with loops of 3 and 4
            // vertices, three edges are tested in each.
            const std::int32_t edges = isClosed() ? count : (l == viewLoopCount() - 1 ? count - 1 : count);
            for (std::int32_t e = 0; e < edges; ++e) {
                const std::int32_t i = first + e;
                const FLOAT_POINT a = vertexOf(i);
                const FLOAT_POINT b = vertexOf(e + 1 < count ? i + 1 : first);
                if (statusFailed()) return FALSE;
                float left = std::min(a.x, b.x), right = std::max(a.x, b.x);
                float top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
                // A vertical or horizontal edge has a box without width or height, which the
                // half-open test below could never match. A level edge at y = 10 is therefore
                // tested from 9 up to 11.
                if (right - left < 1e-6f) left -= 1.0f, right += 1.0f;
                if (bottom - top < 1e-6f) top -= 1.0f, bottom += 1.0f;
                if (!(left <= point.x && point.x < right && top <= point.y && point.y < bottom)) continue;
                STRLINE line;
                line.setEnds(a, b);
                FLOAT_POINT near;
                // The first edge within the tolerance ends the search, even if a later one lies
                // nearer.
                if (line.findNearestPoint(point, near, tolerance)) {
                    seg_start = a;
                    seg_end = b;
                    nearest.x = near.x;
                    nearest.y = near.y;
                    knot_index = i;
                    hit = TRUE;
                    break;
                }
            }
        }
    }
    if (!hit) return FALSE;
    knot_found = TRUE;
    // The box at the moment of the hit is kept as the starting extent that compKnotMoveDamage
    // joins with later positions.
    boundsNow(start_box_);
    return TRUE;
}

// Moves the current knot, redrawing the rubber band before and after. The old position has to be
// read first, because replaceVertex is given the old point, not an index.
void POLYSTR::moveKnotTo(const FLOAT_POINT& position, BBOX& damage) {
    ENGINE_ROUTINE;
    knot_moving_ = TRUE;
    const FLOAT_POINT old = vertexOf(std::clamp(viewKnotIndex(), 0, std::max(viewNumVertices() - 1, 0)));
    if (statusFailed()) return;
    // The first move after a pick renews the edit array and the starting box; clearing the flag
    // lets the following moves keep them.
    if (knot_picked) {
        _initForEditing();
        if (statusFailed()) return;
        knot_picked = FALSE;
        boundsNow(start_box_);
    }
    // The damage handed back is the box before this move; if the redraw then refuses, the vertex
    // stays where it was.
    boundsNow(damage);
    if (!_redrawRubberBand()) return;
    replaceVertex(old, position);
    if (statusFailed()) return;
    _updateBBox();
    _redrawRubberBand();
}

void POLYSTR::compKnotMoveDamage(const FLOAT_POINT&, BBOX& damage) {
    ENGINE_ROUTINE;
    // Without a move in progress or an edit array, the caller's box is left untouched.
    if (!knot_moving_ || !edit_array_) return;
    BBOX now;
    boundsNow(now);
    BBOX out = start_box_;
    if (out.isEmpty()) {
        out = now;
    } else if (!now.isEmpty()) {
        out = BBOX(std::min(out.top, now.top), std::min(out.left, now.left), std::max(out.right, now.right),
                   std::max(out.bottom, now.bottom));
    }
    // The margin is 3 divided by the scale, rounded up so that it never falls short: at a scale of
    // 2 it is 2. A starting box spanning 10 to 20 and a current one spanning 15 to 30 then give 8
    // to 32.
    const std::int32_t grow = static_cast<std::int32_t>(std::ceil(3.0f / viewRubberBandScale()));
    damage = BBOX(out.top - grow, out.left - grow, out.right + grow, out.bottom + grow);
    // Makes the next moveKnotTo take a new starting box, so damage is measured from there on.
    knot_picked = TRUE;
}

// With a rendering layer the change runs twice: first inside redrawLocally on the edit array, then
// here on the real vertices. It must therefore work on whatever vertices are installed and must
// not keep results from the first run. An error in the rehearsal leaves the real vertices
// unedited.
template <class CHANGE>
void POLYSTR::editLocally(bool insertion, BBOX& damage, CHANGE change) {
    ENGINE_ROUTINE;
    knot_moving_ = FALSE;
    if (viewRbandRendLayer()) {
        redrawLocally(insertion, damage, change);
        if (statusFailed()) return;
    }
    change();
}

// Lets the edit array stand in for the vertices while the change is drawn, then puts the real ones
// back. Only the neighbourhood of the knot is redrawn this way, not the whole outline.
template <class CHANGE>
void POLYSTR::redrawLocally(bool insertion, BBOX& damage, CHANGE change) {
    ENGINE_ROUTINE;
    if (insertion) knot_picked = TRUE;
    _initForEditing();
    if (statusFailed() || !edit_array_) return;
    const std::int32_t n = viewNumVertices();
    const Boolean closed = isClosed();
    // The loops are set aside while the edit array stands in for the vertices.
    const std::int32_t stored_loops = viewBodyInt32(NUM_LOOPS_OFFSET);
    PERSD_ARRAY* loop_counts = viewLoopCounts();
    // The local part is normally an open run, so its ends must not be joined. A triangle about to
    // lose a knot keeps its flag, since the edit array then holds the entire outline.
    if ((insertion && n > 2) || (!insertion && n > 3)) setBodyFlag(CLOSED_OFFSET, FALSE);
    if (loop_counts) linkOwned(LOOP_COUNTS_LINK, nullptr);
    // The bits for both links are saved before the swaps and written back by RESTORE, whatever the
    // linking calls did to them in between.
    const std::uint16_t fresh_counts = fresh_links_ & static_cast<std::uint16_t>(1u << LOOP_COUNTS_LINK);
    setBodyInt32(NUM_LOOPS_OFFSET, 0);
    const std::uint16_t fresh_vertices = fresh_links_ & static_cast<std::uint16_t>(1u << VERTEX_LINK);
    // From here the real vertices are held only by this local pointer until RESTORE links them
    // again. edit_array_ is set to null because the shape now holds that array as its vertices;
    // otherwise it would have two owners.
    FLOAT_POINT_ARRAY* real = _detachVertices();
    _installVertices(edit_array_);
    edit_array_ = nullptr;
    // Whatever happens below, the real vertices, closed flag and loops come
    // back; the changed local part becomes the edit array.
    struct RESTORE {
        POLYSTR& shape;
        FLOAT_POINT_ARRAY* real;
        Boolean closed;
        PERSD_ARRAY* loop_counts;
        std::int32_t stored_loops;
        std::uint16_t fresh;
        ~RESTORE() {
            shape.edit_array_ = shape._detachVertices();
            shape.linkOwned(VERTEX_LINK, real);
            if (loop_counts) shape.linkOwned(LOOP_COUNTS_LINK, loop_counts);
            shape.fresh_links_ = static_cast<std::uint16_t>(
                (shape.fresh_links_ & ~((1u << VERTEX_LINK) | (1u << LOOP_COUNTS_LINK))) | fresh);
            shape.setBodyInt32(NUM_LOOPS_OFFSET, stored_loops);
            shape.setBodyFlag(CLOSED_OFFSET, closed);
            shape._updateBBox();
        }
    } restore{*this, real, closed, loop_counts, stored_loops, static_cast<std::uint16_t>(fresh_vertices | fresh_counts)};
    // Both boxes cover just the local part before the change, since the edit array is installed at
    // this point.
    boundsNow(damage);
    start_box_ = damage;
    if (!_redrawRubberBand()) return;
    change();
    if (statusFailed()) return;
    _redrawRubberBand();
}

void POLYSTR::deleteKnot(const LONG_POINT& point, BBOX& damage, const Boolean flag) {
    deleteKnot(FLOAT_POINT(point), damage, flag);
}

// The Boolean has no effect. The lambda holds the point by reference, which is sound because
// editLocally finishes with it before returning.
void POLYSTR::deleteKnot(const FLOAT_POINT& point, BBOX& damage, const Boolean) {
    editLocally(false, damage, [&] { _deleteKnot(point); });
}

void POLYSTR::addKnotBetween(const FLOAT_POINT& start, const FLOAT_POINT& end, const FLOAT_POINT& new_knot,
                             BBOX& damage) {
    editLocally(true, damage, [&] { _addKnotBetween(start, end, new_knot); });
}

void POLYSTR::addKnotBetween(const LONG_POINT& start, const LONG_POINT& end, const LONG_POINT& new_knot,
                             BBOX& damage) {
    editLocally(true, damage, [&] { _addKnotBetween(start, end, new_knot); });
}

void POLYSTR::_transformVertices(const float m[3][3]) {
    ENGINE_ROUTINE;
    ANALYTIC_SHAPE::_transformVertices(m);
    if (statusFailed() || !extrusion_) return;
    // Maps one point through the matrix, including the division by its homogeneous weight.
    auto image = [&](float x, float y, float* ox, float* oy) {
        const float w = m[2][0] * x + m[2][1] * y + m[2][2];
        *ox = (m[0][0] * x + m[0][1] * y + m[0][2]) / w;
        *oy = (m[1][0] * x + m[1][1] * y + m[1][2]) / w;
    };
    float x0, y0, x1, y1;
    // A direction can't be mapped like a point, as the matrix's translation would be added to it.
    // So the origin and the vector's tip are both mapped and subtracted, then brought to unit
    // length: doubling the size turns (0.6, 0.8) into (1.2, 1.6), which normalizes back to (0.6,
    // 0.8).
    image(0.0f, 0.0f, &x0, &y0);
    image(extrusion_->viewDx(), extrusion_->viewDy(), &x1, &y1);
    *extrusion_ = D2_VECTOR(x1 - x0, y1 - y0).normalize();
}
