/*
 * Keeps a loop as an ordered list of line and curve elements, and derives a vertex polygon, box,
 * signed area, kind and crossing count from it. Derived values are held in members and mostly
 * worked out on first request; a null array, an empty box or a count of -1 marks a value not yet
 * known. Flattening the elements into vertices feeds the area, the inside and outside tests and
 * the matching of straight-sided loops. Failures travel through the shared status, so a step that
 * can fail is followed by statusFailed() before its result is used. Walks over the elements use a
 * copied vector, which leaves the list free to change meanwhile.
 */
#include "engine/geometry/loops/loop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/loops/box_grid.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/base/point_geometry.h"
#include "engine/geometry/base/point_list.h"
#include "engine/geometry/loops/shape_set_cal.h"

namespace {

// Crossings closer than this in x and y are one (a crossing at a joint is
// found on both elements).
constexpr float SAME_CROSSING = 0.0007f;
// Room for the crossings of one element with a straight line.
constexpr std::uint16_t ELEMENT_CROSSINGS = 3;
// Loops of a smaller |area| are empty; a cached area is trusted above it.
constexpr float SMALLEST_AREA = 0.1f;
// Shortest chord kept by _deleteTinyElmts; collinearity of merged lines.
constexpr float TINY_CHORD = 0.01f;
// Compared with the cross product of two unit vectors, which is the sine of the angle between
// them, so 0.001 stands for about 0.06 degrees whatever the line lengths are.
constexpr float COLLINEAR = 0.001f;
// Box and vertex agreement of pairIfSame.
constexpr float SAME_PLACE = 0.001f;
// Elements farther apart than this leave a gap.
constexpr float GAP = 20.0f;
// A rubber band is loaded out of view above this scale.
constexpr float RBAND_ALWAYS_SCALE = 16.0f;
// Element boxes farther apart than this cannot cross (twice the box
// tolerance of the element intersections, so that rounding never rejects a
// pair they would accept).
constexpr double ELEMENT_BOX_SLACK = 0.002;

// Handle length for a smooth curve through points: the tangent is half the step between the two
// neighbours, and a cubic Bezier handle is a third of the tangent, so 1/2 * 1/3 = 1/6.
constexpr float ONE_SIXTH = 0.16666667f;

// These strings go to reportError() as the place of a failure and have no effect on the geometry.
constexpr const char* LOC_POLY_CTOR = "LOOP::LOOP ( )";
constexpr const char* LOC_THROUGH_CTOR = "LOOP::LOOP ()";
constexpr const char* LOC_SEGS_CTOR = "LOOP::LOOP (const long num_segs, const FLOAT_POINT *bez_pt_ptr)";
constexpr const char* LOC_COPY_CTOR = "LOOP::LOOP (const LOOP &other_loop)";
constexpr const char* LOC_ASSIGN = "LOOP::operator = (const LOOP &other_loop)";
constexpr const char* LOC_VERTICES = "LOOP::getVertices ()";
constexpr const char* LOC_ADD_LINE =
    "LOOP::addAShapeElmt (const FLOAT_POINT start_term,  \t                    const FLOAT_POINT end_term)";
constexpr const char* LOC_ADD_CURVE =
    "LOOP::addAShapeElmt (const u_short elmt_type,  \t                      const PARAMETER start_para, const "
    "PARAMETER end_para,  \t                      const CONTROL_PT *bezcur_cntrl_pt_ptr,  const short segment_flag)";
constexpr const char* LOC_ADD_COPY = "LOOP::addAShapeElmt (const SHAPE_ELMT &shape_elmt)";
constexpr const char* LOC_ADD_TAKE = "LOOP::addAShapeElmt ( SHAPE_ELMT ** shape_elmt_ptr_ptr)";
constexpr const char* LOC_XOR = "Status_Code LOOP::XOR(LOOP* pair_loop_ptr, LOOP ** new_loop_ptr)";
constexpr const char* LOC_LINE_CROSSINGS = "LOOP::intersectionWithALine ()";
constexpr const char* LOC_POLY = "LOOP::generatePolyStr(LOOP **  loop_ptr_ptr,const float& rband_scale_factor)";
constexpr const char* LOC_RBAND = "LOOP::loadRubberBand( POINT_ARRAY*, Boolean*, Boolean*, const float&, const BBOX& )";
constexpr const char* LOC_XPOINTS = "LOOP::_calXPointsWith( LOOP* other_loop_ptr, const short mode )";
constexpr const char* LOC_SELF_XPOINTS = "LOOP::findSelfXPoints( Boolean* found )";

bool finite(const FLOAT_POINT& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Signed area of the polygon, 0.5 sum cross(p[k-1] - p[0], p[k] - p[0]), in
// double.
float polygonArea(std::int32_t n, const FLOAT_POINT* p) {
    if (n <= 2) return 0.0f;
    // Measuring from p[0] keeps the products small for a polygon far from the origin, where float
    // rounding would swamp the area. For (0,0), (4,0), (4,3) the only term is 4*3 - 0*4 = 12,
    // giving 6; the opposite point order gives -6.
    double sum = 0.0;
    const double x0 = p[0].x, y0 = p[0].y;
    for (std::int32_t k = 2; k < n; ++k) {
        const double ax = p[k - 1].x - x0, ay = p[k - 1].y - y0, bx = p[k].x - x0, by = p[k].y - y0;
        sum += ax * by - ay * bx;
    }
    return static_cast<float>(0.5 * sum);
}

// Tests each axis on its own with a strict limit, so two points 0.0009 apart in both x and y still
// agree.
bool samePlace(const FLOAT_POINT& a, const FLOAT_POINT& b) {
    return std::fabs(a.x - b.x) < SAME_PLACE && std::fabs(a.y - b.y) < SAME_PLACE;
}

// The elements of a list in order (the list's cursor kept).
std::vector<SHAPE_ELMT*> elementsOf(SHAPE_ELMT_LIST* list) { return list ? list->elements() : std::vector<SHAPE_ELMT*>(); }

// Relinks the list's nodes in the given order (nodes go back to the pool and
// come straight out again).
void relink(SHAPE_ELMT_LIST* list, const std::vector<SHAPE_ELMT*>& order) {
    // The order vector has to be taken before this call, because from here until the loop below
    // the list no longer knows its elements.
    list->removeAll();
    for (SHAPE_ELMT* e : order) {
        list->addAtEnd(e);
        if (statusFailed()) return;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

LOOP::LOOP(const std::int32_t first, const std::int32_t count, FLOAT_POINT_ARRAY* points) {
    ENGINE_ROUTINE;
    kind_ = LOOP_KIND_POLYGON;
    // Leaves a loop with neither vertices nor elements and reports no error.
    if (count <= 0 || !points) return;
    vertices_ = new (std::nothrow) FLOAT_POINT[static_cast<std::size_t>(count)];
    elmts_ = vertices_ ? new (std::nothrow) SHAPE_ELMT_LIST : nullptr;
    // One test covers both allocations, since the list is only tried once the vertex array exists;
    // empty() then frees whichever was made.
    if (!elmts_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_POLY_CTOR);
        empty();
        return;
    }
    num_vertices_ = count;
    for (std::int32_t d = 0; d < count; ++d) {
        points->viewPointAt(first + d, vertices_[d]);
        if (statusFailed()) {
            empty();
            return;
        }
        // A NaN or infinity is turned away before elements are built; it would otherwise spread
        // into the box and area, and the comparison with SMALLEST_AREA is false for a NaN.
        if (!finite(vertices_[d])) {
            reportError(SHAPE_NOT_FINITE, MSG_SHAPE_NOT_FINITE, LOC_POLY_CTOR);
            empty();
            return;
        }
    }
    // Element d runs from vertex d-1 to vertex d, so the closing edge comes first: three vertices
    // give 2-0, 0-1, 1-2. Rebuilding the vertices with getVertices() therefore starts the same
    // cycle at the former last vertex.
    for (std::int32_t d = 0; d < count; ++d) {
        elmts_->_addAtEnd(vertices_[d == 0 ? count - 1 : d - 1], vertices_[d]);
        if (statusFailed()) {
            empty();
            return;
        }
    }
    _bindElmts();
    bbox_ = calPointsBBox(count, vertices_);
    area_ = polygonArea(count, vertices_);
    // A sliver or a polygon folded onto itself ends up without elements, the same state as a loop
    // given no points. Callers have to expect an empty loop here even though the status reports no
    // failure.
    if (std::fabs(area_) < SMALLEST_AREA) empty();
}

// Shared body of the two curve constructors. The callback fills the four control points of segment
// i, and each segment is added as a whole curve over the parameters 0 to 1. Vertices, box and area
// are not worked out here; the view functions do that on request.
template <class Controls>
void LOOP::buildCurves(std::int32_t n, const char* location, Controls controls) {
    kind_ = LOOP_KIND_CURVE;
    if (n <= 0) return;
    elmts_ = new (std::nothrow) SHAPE_ELMT_LIST;
    if (!elmts_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        CONTROL_PT c[4];
        controls(i, c);
        elmts_->_addAtEnd(SHAPE_ELMT_CURVE, 0.0f, 1.0f, c, BEZIER_SEGMENT_WHOLE);
        if (statusFailed()) {
            empty();
            return;
        }
    }
    _bindElmts();
    // Set directly because the segments went straight into the list, past appendElmt(), which
    // otherwise does the counting.
    num_curves_ = n;
}

// Builds a closed smooth curve through the points, one cubic per point, each ending where the next
// begins. The handles follow the line between a point's two neighbours, so the direction is
// continuous at the joints. With previous (0,6), point (0,0) and next (6,0), the first handle is
// (0,0) + (6,-6)/6 = (1,-1).
LOOP::LOOP(const FLOAT_POINT* pts, std::int32_t n) {
    ENGINE_ROUTINE;
    // The second modulo turns negative indices around, as C++ keeps the sign in %: for n = 5,
    // index -1 gives (-1 + 5) % 5 = 4, the last point. It is not reached for n <= 0, since
    // buildCurves() returns first.
    auto at = [pts, n](std::int32_t i) { return pts[((i % n) + n) % n]; };
    buildCurves(n, LOC_THROUGH_CTOR, [&](std::int32_t i, CONTROL_PT c[4]) {
        const FLOAT_POINT p = at(i), next = at(i + 1);
        const FLOAT_POINT h1 = p + (next - at(i - 1)) * ONE_SIXTH, h2 = next - (at(i + 2) - p) * ONE_SIXTH;
        c[0] = {p.x, p.y};
        c[1] = {h1.x, h1.y};
        c[2] = {h2.x, h2.y};
        c[3] = {next.x, next.y};
    });
}

LOOP::LOOP(const std::int32_t num_segs, const FLOAT_POINT* bez_pt_ptr) {
    ENGINE_ROUTINE;
    buildCurves(num_segs, LOC_SEGS_CTOR, [&](std::int32_t i, CONTROL_PT c[4]) {
        // Neighbouring segments share an end point, hence the stride of 3: segment 0 reads points
        // 0 to 3 and segment 1 reads 3 to 6. The caller must supply 3 * num_segs + 1 points, and
        // nothing here adds a closing segment.
        const FLOAT_POINT* p = bez_pt_ptr + 3 * static_cast<std::size_t>(i);
        for (int k = 0; k < 4; ++k) c[k] = {p[k].x, p[k].y};
    });
}

// Carries over only the box and the elements that have a body. Vertices, area, crossing count and
// the links to parent, owner and pair are not taken from the source, in contrast to the assignment
// operator, which copies more of the state.
LOOP::LOOP(const LOOP& other_loop) {
    ENGINE_ROUTINE;
    bbox_ = other_loop.bbox_;
    if (!other_loop.elmts_) return;
    elmts_ = new (std::nothrow) SHAPE_ELMT_LIST;
    if (!elmts_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COPY_CTOR);
        empty();
        return;
    }
    for (SHAPE_ELMT* e : elementsOf(other_loop.elmts_)) {
        if (!e->hasBody()) continue;
        elmts_->_addAtEnd(*e);
        if (statusFailed()) {
            empty();
            return;
        }
    }
}

LOOP& LOOP::operator=(const LOOP& other_loop) {
    ENGINE_ROUTINE;
    // Without this test, empty() below would free the very elements that are about to be copied.
    if (this == &other_loop) return *this;
    // The target keeps its own kind rather than taking the source's. Depth and pairing are not
    // copied either and stay as empty() sets them.
    const std::int16_t kind = kind_;
    empty();
    kind_ = kind;
    area_ = other_loop.area_;
    num_xpoints_ = other_loop.num_xpoints_;
    num_curves_ = other_loop.num_curves_;
    parent_ = other_loop.parent_;
    self_cross_mark_ = other_loop.self_cross_mark_;
    bbox_ = other_loop.bbox_;
    owner_ = other_loop.owner_;
    // Drops only the vertices and elements, so a failed assignment leaves no half-copied geometry;
    // the values copied before it stay.
    auto fail = [&] {
        delete[] vertices_;
        vertices_ = nullptr;
        num_vertices_ = 0;
        delete elmts_;
        elmts_ = nullptr;
    };
    if (other_loop.vertices_ && other_loop.num_vertices_ > 0) {
        // Each loop owns its own array and deletes it in the destructor, so the pointer itself
        // must not be shared.
        vertices_ = new (std::nothrow) FLOAT_POINT[static_cast<std::size_t>(other_loop.num_vertices_)];
        if (!vertices_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ASSIGN);
            fail();
            return *this;
        }
        num_vertices_ = other_loop.num_vertices_;
        for (std::int32_t k = 0; k < num_vertices_; ++k) vertices_[k] = other_loop.vertices_[k];
    }
    if (other_loop.elmts_) {
        elmts_ = new (std::nothrow) SHAPE_ELMT_LIST;
        if (!elmts_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ASSIGN);
            fail();
            return *this;
        }
        for (SHAPE_ELMT* e : elementsOf(other_loop.elmts_)) {
            elmts_->_addAtEnd(*e);
            if (statusFailed()) {
                fail();
                return *this;
            }
        }
    }
    return *this;
}

// The vertex array and the element list are owned; parent_, owner_, pair_loop_ and rband_resume_
// only refer to objects and are not freed.
LOOP::~LOOP() {
    delete[] vertices_;
    delete elmts_;
}

// Returns the loop to the state of having no geometry, with -1 for a crossing count or depth not
// yet known. It reports nothing, so it can serve as clean-up once the status has already failed.
// kind_, self_cross_mark_ and select_mark_ are left as they are.
void LOOP::empty() noexcept {
    delete[] vertices_;
    vertices_ = nullptr;
    delete elmts_;
    elmts_ = nullptr;
    area_ = 0.0f;
    num_xpoints_ = -1;
    depth_ = -1;
    parent_ = nullptr;
    num_vertices_ = 0;
    paired_ = FALSE;
    pair_loop_ = nullptr;
    bbox_ = FLOAT_BBOX();
    owner_ = nullptr;
    num_curves_ = 0;
    rband_resume_ = nullptr;
    rband_pending_ = FALSE;
}

// ---------------------------------------------------------------------------
// Adding elements

bool LOOP::ensureList(const char* location) {
    // Element counts are 32-bit signed, so one more element past INT32_MAX would overflow the
    // count; the append is refused first.
    if (elmts_ && elmts_->viewCount() == INT32_MAX) {
        reportError(LL_ORDINAL_OUT_OF_BOUNDS, LL_MSG_ORDINAL_OUT_OF_BOUNDS, location);
        return false;
    }
    if (elmts_) return true;
    elmts_ = new (std::nothrow) SHAPE_ELMT_LIST;
    if (!elmts_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return elmts_ != nullptr;
}

// Common path of the addAShapeElmt() overloads. It makes the list if needed, runs the callback
// that appends and returns the new element, then sets the owner and counts curves. The box, area
// and vertices are not refreshed by it.
template <class Append>
void LOOP::appendElmt(const char* location, Append append) {
    const bool was_empty = viewNumOfElmts() == 0;
    if (!ensureList(location)) return;
    SHAPE_ELMT* elmt = append();
    if (statusFailed()) {
        // A failed first append takes the list away again, so the loop goes back to having no list
        // instead of holding an empty one. Existing elements stay when there were some.
        if (was_empty) {
            delete elmts_;
            elmts_ = nullptr;
        }
        return;
    }
    if (!elmt) return;
    elmt->setOwner(this);
    if (elmt->viewType() != SHAPE_ELMT_LINE) ++num_curves_;
}

void LOOP::addAShapeElmt(const FLOAT_POINT start_term, const FLOAT_POINT end_term) {
    ENGINE_ROUTINE;
    appendElmt(LOC_ADD_LINE, [&] {
        elmts_->_addAtEnd(start_term, end_term);
        return static_cast<SHAPE_ELMT*>(elmts_->peekLast());
    });
}

void LOOP::addAShapeElmt(const std::uint16_t elmt_type, const PARAMETER start_para, const PARAMETER end_para,
                         const CONTROL_PT* bezcur_cntrl_pt_ptr, const std::int16_t segment_flag) {
    ENGINE_ROUTINE;
    appendElmt(LOC_ADD_CURVE, [&] {
        elmts_->_addAtEnd(elmt_type, start_para, end_para, bezcur_cntrl_pt_ptr, segment_flag);
        return static_cast<SHAPE_ELMT*>(elmts_->peekLast());
    });
}

void LOOP::addAShapeElmt(const SHAPE_ELMT& shape_elmt) {
    ENGINE_ROUTINE;
    appendElmt(LOC_ADD_COPY, [&] {
        elmts_->_addAtEnd(shape_elmt);
        return static_cast<SHAPE_ELMT*>(elmts_->peekLast());
    });
}

void LOOP::addAShapeElmt(SHAPE_ELMT** shape_elmt_ptr_ptr) {
    ENGINE_ROUTINE;
    if (!shape_elmt_ptr_ptr || !*shape_elmt_ptr_ptr) return;
    appendElmt(LOC_ADD_TAKE, [&] {
        // Read before the call, because adoptAtEnd() is given the caller's own pointer and may
        // change it, while appendElmt() still needs the element.
        SHAPE_ELMT* elmt = *shape_elmt_ptr_ptr;
        elmts_->adoptAtEnd(shape_elmt_ptr_ptr);
        return elmt;
    });
}

void LOOP::addAShapeElmtAtStart(SHAPE_ELMT** shape_elmt_ptr_ptr) {
    ENGINE_ROUTINE;
    // Puts an element at the front using nothing but an append. With elements A B and a new N, the
    // steps give B' A', then B' A' N', and the last reversal gives N A B, where the mark means
    // reversed. N is reversed beforehand so that it ends up in its given direction.
    if (!shape_elmt_ptr_ptr || !*shape_elmt_ptr_ptr) return;
    (*shape_elmt_ptr_ptr)->reverse();
    if (statusFailed()) return;
    reverse();
    if (statusFailed()) return;
    addAShapeElmt(shape_elmt_ptr_ptr);
    if (statusFailed()) return;
    reverse();
}

void LOOP::addElmtsOf(LOOP* other) {
    ENGINE_ROUTINE;
    // A loop of one or two elements contributes nothing. Elements of larger loops are copied, so
    // the other loop keeps its own.
    if (other->viewNumOfElmts() <= 2) return;
    for (SHAPE_ELMT* e : elementsOf(other->elmts_)) {
        addAShapeElmt(*e);
        if (statusFailed()) return;
    }
    _bindElmts();
}

// ---------------------------------------------------------------------------
// Accessors

void LOOP::viewBBox(FLOAT_BBOX& out) {
    ENGINE_ROUTINE;
    // A box may be left over from elements that are gone, so it is cleared before it can be
    // returned. Otherwise a box that is not empty is taken as current, and code that moves
    // elements has to recompute it, as scale() does.
    if (viewNumOfElmts() == 0)
        bbox_ = FLOAT_BBOX();
    else if (bbox_.isEmpty())
        _calBBox();
    out = bbox_;
}

void LOOP::viewBBox(BBOX& out, float scale) {
    ENGINE_ROUTINE;
    FLOAT_BBOX box;
    viewBBox(box);
    if (statusFailed() || box.isEmpty()) {
        out = BBOX();
        return;
    }
    if (scale != 1.0f) box.scale(scale);
    // Scaling comes before rounding, so the rounding margin stays half a unit of the scaled space.
    // With positive edges, left 10.2 becomes 9.7 and then 9, while right 20.6 becomes 21.1 and
    // then 21.
    out = BBOX(truncateToInt32(box.top - 0.5f), truncateToInt32(box.left - 0.5f), truncateToInt32(box.right + 0.5f),
               truncateToInt32(box.bottom + 0.5f));
}

float LOOP::viewArea() {
    ENGINE_ROUTINE;
    if (viewNumOfElmts() == 0) return area_ = 0.0f;
    // The vertices vouch for the cached area: scale() drops them without touching area_, and the
    // missing array then forces a new calculation. Values of 0.1 or less are worked out again on
    // each call, since 0 also stands for an unknown area.
    if (vertices_ && std::fabs(area_) > SMALLEST_AREA) return area_;
    float out = 0.0f;
    _calArea(&out);
    return out;
}

std::int16_t LOOP::viewKind() {
    // Forgetting the kind of a loop without elements lets it be decided afresh once elements are
    // added.
    if (viewNumOfElmts() == 0) return kind_ = LOOP_KIND_UNKNOWN;
    if (kind_ != LOOP_KIND_UNKNOWN) return kind_;
    ENGINE_ROUTINE;
    kind_ = LOOP_KIND_POLYGON;
    // One curve is enough to make the loop a curve loop. The answer is stored, so later calls do
    // not look at the elements again.
    for (SHAPE_ELMT* e : elementsOf(elmts_)) {
        if (e->viewType() == SHAPE_ELMT_CURVE) {
            kind_ = LOOP_KIND_CURVE;
            break;
        }
    }
    return kind_;
}

std::int32_t LOOP::viewNumOfVertices() {
    ENGINE_ROUTINE;
    if (viewNumOfElmts() == 0) return 0;
    // Zero or less means not counted yet.
    if (num_vertices_ <= 0) _calNumOfVertices();
    return num_vertices_;
}

// The returned array still belongs to the loop and is valid only until the vertices are rebuilt or
// dropped, as by getVertices() or scale(). The result is null for a loop without elements and when
// flattening fails.
const FLOAT_POINT* LOOP::viewVertices() {
    ENGINE_ROUTINE;
    if (viewNumOfElmts() == 0) {
        delete[] vertices_;
        vertices_ = nullptr;
        num_vertices_ = 0;
        return nullptr;
    }
    if (!vertices_) getVertices();
    return vertices_;
}

std::int32_t LOOP::viewNumOfXPoints() {
    ENGINE_ROUTINE;
    if (viewNumOfElmts() == 0) return 0;
    // Only -1 triggers a count; 0 is a real result meaning no crossings.
    if (num_xpoints_ < 0) _calNumOfXPoints();
    return num_xpoints_;
}

void LOOP::viewStartPoint(FLOAT_POINT& out) {
    ENGINE_ROUTINE;
    if (!elmts_) {
        reportError(LL_NO_POINT_OF_REFERENCE, LL_MSG_NO_POINT_OF_REFERENCE, "LOOP::viewStartPoint( FLOAT_POINT& )");
        return;
    }
    elmts_->viewStartPt(out);
}

// ---------------------------------------------------------------------------
// Maintenance

void LOOP::_bindElmts() {
    // Elements added straight to the list or made by a conversion do not pass through
    // appendElmt(), so their link back to this loop is set here.
    for (SHAPE_ELMT* e : elementsOf(elmts_)) e->setOwner(this);
}

void LOOP::update(Boolean with_area) {
    ENGINE_ROUTINE;
    if (bbox_.isEmpty()) _calBBox();
    if (statusFailed()) return;
    // Called for its effect of storing kind_; the returned value is not needed.
    viewKind();
    if (with_area) _calArea(nullptr);
}

void LOOP::_calNumOfVertices() {
    ENGINE_ROUTINE;
    std::int64_t n = 0;
    for (SHAPE_ELMT* e : elementsOf(elmts_)) {
        if (BEZIER_CURVE* curve = e->viewCurve()) {
            const std::int32_t points = curve->viewNumDiscretePts();
            if (statusFailed()) return;
            // The last point of a curve is the first point of the next element, so it is left out.
            // Two lines and a curve of 9 points give 1 + 1 + 8 = 10 vertices.
            n += points - 1;
        } else {
            n += 1;
        }
    }
    // The sum is kept in 64 bits and capped, so a huge loop cannot wrap round to a negative count.
    num_vertices_ = static_cast<std::int32_t>(std::min<std::int64_t>(n, INT32_MAX));
}

void LOOP::getVertices() {
    ENGINE_ROUTINE;
    // A failure here drops the elements as well as the vertices, so the loop is left with no
    // geometry. Callers must not go on using element pointers taken before the call.
    auto fail = [&] {
        delete[] vertices_;
        vertices_ = nullptr;
        delete elmts_;
        elmts_ = nullptr;
        num_vertices_ = 0;
    };
    _calNumOfVertices();
    if (statusFailed()) return fail();
    delete[] vertices_;
    vertices_ = nullptr;
    if (num_vertices_ <= 0) return;
    vertices_ = new (std::nothrow) FLOAT_POINT[static_cast<std::size_t>(num_vertices_)];
    if (!vertices_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VERTICES);
        return fail();
    }
    std::int32_t k = 0;
    for (SHAPE_ELMT* e : elementsOf(elmts_)) {
        if (BEZIER_CURVE* curve = e->viewCurve()) {
            const std::int32_t n = curve->viewNumDiscretePts();
            const FLOAT_POINT* p = curve->viewDiscretePts();
            if (statusFailed() || !p) return fail();
            // Uses the same rule as _calNumOfVertices(): points 0 to n-2 of a curve, and the start
            // point of a line. The test on k keeps the writes inside the array should a curve
            // yield more points now than when it was counted.
            for (std::int32_t j = 0; j + 1 < n && k < num_vertices_; ++j) vertices_[k++] = p[j];
        } else if (k < num_vertices_) {
            vertices_[k++] = e->viewStartPt();
        }
    }
}

void LOOP::_calBBox() {
    ENGINE_ROUTINE;
    // The curve count is rebuilt along with the box. It is changed at once, while bbox_ is
    // replaced only after all elements have succeeded, so a failure keeps the former box.
    num_curves_ = 0;
    FLOAT_BBOX box;
    bool first = true;
    for (SHAPE_ELMT* e : elementsOf(elmts_)) {
        if (e->viewType() != SHAPE_ELMT_LINE) ++num_curves_;
        const FLOAT_BBOX b = e->viewBBox();
        if (statusFailed()) return;
        // The first box is taken as it is, so the default box never takes part in the union.
        if (first)
            box = b;
        else
            box.expandToInclude(b);
        first = false;
    }
    bbox_ = box;
}

void LOOP::_calArea(float* out) {
    ENGINE_ROUTINE;
    area_ = 0.0f;
    if (out) *out = 0.0f;
    // Loops of one or two elements get area 0 whatever their shape, and no vertices are built for
    // them.
    if (viewNumOfElmts() <= 2) return;
    if (!vertices_) getVertices();
    if (statusFailed()) return;
    if (num_vertices_ > 2) {
        // Existing vertices are used as they stand; the elements are flattened again only when the
        // array is missing. The sign of the area tells the direction in which the loop runs.
        area_ = polygonArea(num_vertices_, vertices_);
        if (out) *out = area_;
    }
}

void LOOP::_calNumOfXPoints() {
    std::int32_t n = 0;
    for (SHAPE_ELMT* e : elementsOf(elmts_))
        if (e->isIntersected()) n += e->viewNumOfXPoints();
    num_xpoints_ = n;
}

void LOOP::reverse() {
    ENGINE_ROUTINE;
    if (!elmts_) return;
    std::vector<SHAPE_ELMT*> order = elementsOf(elmts_);
    std::reverse(order.begin(), order.end());
    relink(elmts_, order);
    if (statusFailed()) return;
    // Both steps are needed: reversing the list alone would leave each element pointing the old
    // way, so that ends no longer meet starts.
    for (SHAPE_ELMT* e : order) {
        e->reverse();
        if (statusFailed()) return;
    }
    area_ = -area_;
    // Reversing in place keeps the cycle but may start elsewhere than a rebuild. Vertices A B C
    // become C B A here, while the reversed elements AC, CB, BA would give A C B.
    if (vertices_) _reverseVertices();
}

void LOOP::_reverseVertices() {
    ENGINE_ROUTINE;
    if (!vertices_) getVertices();
    if (!vertices_) return;
    for (std::int32_t i = 0, j = num_vertices_ - 1; i < j; ++i, --j) {
        const FLOAT_POINT kept = vertices_[i];
        vertices_[i] = vertices_[j];
        vertices_[j] = kept;
    }
}

void LOOP::scale(float factor) {
    ENGINE_ROUTINE;
    if (elmts_) elmts_->scale(factor);
    if (statusFailed()) return;
    // The vertices belong to the old size and are rebuilt on the next request.
    delete[] vertices_;
    vertices_ = nullptr;
    num_vertices_ = 0;
    // Recomputed right away, because the old box is not empty and viewBBox() would hand it out as
    // current.
    _calBBox();
}

void LOOP::removeShortElmts(float min_length) {
    ENGINE_ROUTINE;
    if (min_length < 0.0f || !elmts_) return;
    elmts_->removeShortElements(min_length);
    if (statusFailed()) return;
    _calNumOfVertices();
}

void LOOP::converToBezier() {
    ENGINE_ROUTINE;
    if (!elmts_) return;
    SHAPE_ELMT_LIST* converted = nullptr;
    elmts_->converToBezier(&converted);
    if (statusFailed()) return;
    // The old list goes only after the conversion has succeeded, so a failure leaves the loop as
    // it was.
    delete elmts_;
    elmts_ = converted;
    _bindElmts();
}

void LOOP::releaseCachedLoops() {
    ENGINE_ROUTINE;
    if (elmts_) elmts_->releaseCachedLoops();
}

void LOOP::viewNextKnot(FLOAT_POINT knot[3], Boolean* done) {
    ENGINE_ROUTINE;
    if (!elmts_) {
        *done = TRUE;
        return;
    }
    elmts_->viewNextKnot(knot, done);
}

void LOOP::_deleteTinyElmts() {
    ENGINE_ROUTINE;
    // The copied vector makes it possible to delete from the list during the walk.
    for (SHAPE_ELMT* e : elementsOf(elmts_)) {
        if (e->viewChordLength() >= TINY_CHORD) continue;
        elmts_->deleteElmt(e);
        if (statusFailed()) return;
    }
}

void LOOP::_mergeCollinearLines() {
    ENGINE_ROUTINE;
    if (viewNumOfElmts() <= 2) return;
    std::vector<SHAPE_ELMT*> order = elementsOf(elmts_);
    std::vector<bool> gone(order.size(), false);
    // Starting with the last element as the predecessor includes the joint where the loop closes.
    std::size_t prev = order.size() - 1;
    // Only the last element can be found gone here: it is removed in the first round if it merges
    // into element 0, and the walk then ends before reaching it.
    for (std::size_t cur = 0; cur < order.size() && !gone[cur]; ++cur) {
        SHAPE_LINE* a = order[prev]->viewLine();
        SHAPE_LINE* b = order[cur]->viewLine();
        if (a && b) {
            const D2_VECTOR d1 = D2_VECTOR(a->viewStartPoint(), a->viewEndPoint()).normalize();
            const D2_VECTOR d2 = D2_VECTOR(b->viewStartPoint(), b->viewEndPoint()).normalize();
            // The limit applies to the size of the cross product, so a line that turns straight
            // back is merged like one that runs on.
            if (std::fabs(d1.cross(d2)) < COLLINEAR) {
                // The later line is stretched back to the start of the earlier one, which is then
                // deleted. (0,0)-(1,0) followed by (1,0)-(2,0) becomes (0,0)-(2,0), and this line
                // serves as the predecessor in the next round, so a whole run folds into one.
                b->define(a->viewStartPoint(), b->viewEndPoint());
                elmts_->deleteElmt(order[prev]);
                if (statusFailed()) return;
                gone[prev] = true;
            }
        }
        prev = cur;
    }
}

// ---------------------------------------------------------------------------
// Crossings

std::vector<FLOAT_BBOX> LOOP::elementBoxes(const std::vector<SHAPE_ELMT*>& elements) {
    // Box k belongs to element k, so an index returned by the grid can be used directly in the
    // element vector.
    std::vector<FLOAT_BBOX> boxes(elements.size());
    for (std::size_t k = 0; k < elements.size(); ++k) boxes[k] = elements[k]->viewBBox();
    return boxes;
}

void LOOP::_calXPointsWith(LOOP* other, std::int16_t mode) {
    ENGINE_ROUTINE;
    if (bbox_.isEmpty()) _calBBox();
    if (other->bbox_.isEmpty()) other->_calBBox();
    if (statusFailed()) return;
    if (!bboxesOverlap(bbox_, other->bbox_)) return;
    // The -1 for an unknown count has to become 0 before anything is added, or the total would be
    // one short. Loops whose boxes lie apart return above and keep their -1.
    if (num_xpoints_ < 0) num_xpoints_ = 0;
    if (other->num_xpoints_ < 0) other->num_xpoints_ = 0;

    // Each element of this loop meets only the other's elements whose boxes
    // come near its own (a grid over their boxes). The test is wider than
    // every element pair's own box test, so the pairs passed over are pairs
    // the intersection would reject, and the pairs met are met in index
    // order, as an all-pairs loop meets them.
    const std::vector<SHAPE_ELMT*> theirs = elementsOf(other->elmts_);
    BOX_GRID grid;
    std::vector<std::uint32_t> met;
    if (!grid.build(elementBoxes(theirs), ELEMENT_BOX_SLACK)) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_XPOINTS);
        return;
    }
    for (SHAPE_ELMT* e : elementsOf(elmts_)) {
        const FLOAT_BBOX box = e->viewBBox();
        if (!bboxesOverlap(box, other->bbox_)) continue;
        if (!grid.nearTo(box, met)) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_XPOINTS);
            return;
        }
        for (std::uint32_t k : met) {
            std::uint16_t count = 0;
            e->intersectAndRecord(mode, TRUE, *theirs[k], &count);
            if (statusFailed()) return;
            // A crossing counts for both loops, so each total includes the crossings recorded with
            // other loops before this call.
            num_xpoints_ += count;
            other->num_xpoints_ += count;
        }
    }
}

void LOOP::findSelfXPoints(Boolean* found) {
    ENGINE_ROUTINE;
    // *found is not written in this case, so the caller has to set it beforehand.
    if (!self_cross_mark_) return;
    *found = FALSE;
    // The mark is cleared first and set again only when a crossing turns up. A loop found free of
    // crossings is therefore skipped at the next call.
    self_cross_mark_ = FALSE;
    const std::vector<SHAPE_ELMT*> e = elementsOf(elmts_);
    // This is the index of the last element, not the count: the outer loop needs a later partner
    // for e[i]. With no elements it is -1 and the loop does not run.
    const std::int64_t n = static_cast<std::int64_t>(e.size()) - 1;
    // Only pairs whose boxes come near can cross (a grid over the boxes
    // lists them in the order an all-pairs scan meets them).
    BOX_GRID grid;
    std::vector<std::uint32_t> near;
    if (!grid.build(elementBoxes(e), ELEMENT_BOX_SLACK)) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SELF_XPOINTS);
        return;
    }
    for (std::int64_t i = 0; i < n; ++i) {
        if (!grid.nearAfter(static_cast<std::size_t>(i), near)) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SELF_XPOINTS);
            return;
        }
        // Two straight neighbours cross only at their shared end.
        const std::int64_t first = e[i]->viewLine() && e[i + 1]->viewLine() ? i + 2 : i + 1;
        for (const std::uint32_t near_j : near) {
            const std::int64_t j = near_j;
            if (j < first) continue;
            // The first and last elements are neighbours too, across the closing joint, so two
            // lines there meet only at their shared end.
            if (i == 0 && j == n && e[i]->viewLine() && e[j]->viewLine()) continue;
            std::uint16_t count = 0;
            // The list's cursor is saved around the intersection, so a caller's own walk through
            // the list is not disturbed.
            elmts_->pushCursor();
            e[i]->intersectAndRecord(SHAPE_X_KIND_SELF, TRUE, *e[j], &count);
            elmts_->popCursor();
            if (statusFailed()) return;
            if (count > 0) {
                if (num_xpoints_ < 0) num_xpoints_ = 0;
                num_xpoints_ += count;
                *found = TRUE;
                self_cross_mark_ = TRUE;
            }
        }
    }
}

void LOOP::_sortXPoints() {
    ENGINE_ROUTINE;
    for (SHAPE_ELMT* e : elementsOf(elmts_)) {
        if (!e->isIntersected()) continue;
        e->sortXPoints();
        if (statusFailed()) return;
    }
}

void LOOP::_removeTouchingXPoints() {
    ENGINE_ROUTINE;
    if (num_xpoints_ <= 1) return;
    for (SHAPE_ELMT* e : elementsOf(elmts_)) {
        e->removeTouchingXPoints();
        if (statusFailed()) return;
        // A count that has dropped below one goes back to -1, so viewNumOfXPoints() counts afresh
        // from the elements.
        if (num_xpoints_ < 1) num_xpoints_ = -1;
    }
    getVertices();
}

void LOOP::_clearXPoints() {
    if (elmts_) elmts_->deleteXPoints();
    num_xpoints_ = -1;
}

void LOOP::_resetXPoints() {
    num_xpoints_ = -1;
    // This is what sets it apart from _clearXPoints(), which leaves select_mark_ alone.
    select_mark_ = -1;
    if (elmts_) elmts_->deleteXPoints();
}

// ---------------------------------------------------------------------------
// Queries between loops

bool LOOP::bothVertices(LOOP* other) {
    // Returns false only when the status has failed. A loop without elements still gives true with
    // zero vertices, so callers have to cope with an empty polygon.
    if (!vertices_) getVertices();
    if (statusFailed()) return false;
    if (!other->vertices_) other->getVertices();
    return !statusFailed();
}

void LOOP::isLoopInside(LOOP* other, Boolean* is_inside) {
    ENGINE_ROUTINE;
    if (!bothVertices(other)) return;
    *is_inside = FALSE;
    // Fewer than three vertices enclose nothing, so the answer stays FALSE.
    if (num_vertices_ <= 2) return;
    // The first vertex that is not undecided (0) settles the answer for the whole loop, which
    // holds only if the two loops do not cross. If the first vertex gives 0 and the second -1, the
    // result is TRUE; if none decides, it stays FALSE.
    for (std::int32_t k = 0; k < other->num_vertices_; ++k) {
        const std::int16_t where = pointInPolygon(other->vertices_[k], num_vertices_, vertices_, &bbox_);
        if (where == 0) continue;
        *is_inside = where == -1 ? TRUE : FALSE;
        return;
    }
}

void LOOP::isLoopOutside(LOOP* other, Boolean* is_outside) {
    ENGINE_ROUTINE;
    if (!bothVertices(other)) return;
    *is_outside = TRUE;
    // The same walk as in isLoopInside(), but a loop whose vertices all come out as 0 counts as
    // outside, so here the undecided case gives TRUE.
    for (std::int32_t k = 0; k < other->num_vertices_; ++k) {
        const std::int16_t where = pointInPolygon(other->vertices_[k], num_vertices_, vertices_, &bbox_);
        if (where == 0) continue;
        *is_outside = where == 1 ? TRUE : FALSE;
        return;
    }
}

void LOOP::viewPosition(LOOP* other, std::int16_t* position) {
    ENGINE_ROUTINE;
    if (!bothVertices(other)) return;
    // The roles are turned round here: the vertices of this loop are tested against the other
    // polygon. *position ends as 0 when no vertex decides, and it is not written at all if this
    // loop has no vertices.
    for (std::int32_t k = 0; k < num_vertices_; ++k) {
        *position = pointInPolygon(vertices_[k], other->num_vertices_, other->vertices_, &other->bbox_);
        if (*position != 0) return;
    }
}

void LOOP::_noteNesting(LOOP* other) {
    ENGINE_ROUTINE;
    if (!bothVertices(other)) return;
    // depth_ counts the loops found around this one, and parent_ is the one of them with the
    // smallest area. Inside loops of area 400 and 100, the depth becomes 2 and the parent is the
    // loop of 100, in whatever order they are met. Each pair may be passed only once, or the depth
    // is counted twice, and area_ has to be current, as it is read directly.
    if (depth_ < 0) depth_ = 0;
    if (other->depth_ < 0) other->depth_ = 0;
    FLOAT_BBOX mine, theirs;
    // Besides fetching the box this fills bbox_, which the inside tests below hand to
    // pointInPolygon().
    viewBBox(mine);
    other->viewBBox(theirs);
    if (statusFailed() || !bboxesOverlap(mine, theirs)) return;
    Boolean inside = FALSE;
    other->isLoopInside(this, &inside);
    if (statusFailed()) return;
    if (inside) {
        if (!parent_ || std::fabs(parent_->area_) > std::fabs(other->area_)) parent_ = other;
        ++depth_;
        return;
    }
    // Reached only when this loop is not inside the other, so one call deepens at most one of the
    // two.
    isLoopInside(other, &inside);
    if (statusFailed() || !inside) return;
    if (!other->parent_ || std::fabs(other->parent_->area_) > std::fabs(area_)) other->parent_ = this;
    ++other->depth_;
}

void LOOP::isParentOfPreceding(LOOP* loop, Boolean* result) {
    ENGINE_ROUTINE;
    *result = FALSE;
    // A loop of depth 0 has no loop around it, and an order between the two exists only within the
    // list of a common owner.
    if (loop->depth_ == 0 || !owner_ || !loop->owner_ || owner_ != loop->owner_) return;
    LOOP_LIST* list = owner_->viewLoops();
    if (!list) return;
    list->pushCursor();
    Boolean found = FALSE;
    list->find(loop, &found);
    LOOP* candidate = loop->parent_;
    // Walks back through the list and compares parents on the way. In a list A, B, loop, the
    // parent of loop is tested once B is reached and the parent of B once A is reached; the walk
    // then ends.
    while (found && !statusFailed()) {
        LL_Member member = nullptr;
        list->viewPrev(&member, &found);
        if (!found) break;
        if (candidate == this) {
            *result = TRUE;
            break;
        }
        candidate = static_cast<LOOP*>(member)->parent_;
    }
    list->popCursor();
}

void LOOP::pairIfSame(LOOP* other) {
    ENGINE_ROUTINE;
    if (num_curves_ != other->num_curves_ || viewNumOfElmts() != other->viewNumOfElmts()) return;
    // The areas are compared without sign, so a loop running the other way can still match. area_,
    // bbox_ and num_curves_ are read as stored and must be current before the call.
    if (std::fabs(std::fabs(area_) - std::fabs(other->area_)) > SMALLEST_AREA) return;
    const FLOAT_BBOX &a = bbox_, &b = other->bbox_;
    if (!(std::fabs(a.top - b.top) < SAME_PLACE && std::fabs(a.left - b.left) < SAME_PLACE &&
          std::fabs(a.right - b.right) < SAME_PLACE && std::fabs(a.bottom - b.bottom) < SAME_PLACE))
        return;

    bool same = false;
    if (num_curves_ != 0) {
        const std::vector<SHAPE_ELMT*> x = elementsOf(elmts_), y = elementsOf(other->elmts_);
        const std::int64_t n = static_cast<std::int64_t>(x.size());
        if (n == 0) return;
        // The reversed flag is ignored, as an element traced backwards covers the same path.
        auto match = [](const SHAPE_ELMT* p, const SHAPE_ELMT* q) {
            Boolean is_same = FALSE, reversed = FALSE;
            p->compare(*q, &is_same, &reversed);
            return is_same == TRUE;
        };
        // The loops may start at different elements and run in opposite directions. Once x[0]
        // matches y[j], x[1] shows the direction. With n = 4, j = 0 and dir = -1, the elements 2
        // and 3 are compared with y[2] and y[1].
        auto mod = [n](std::int64_t i) { return ((i % n) + n) % n; };
        std::int64_t j = 0;
        while (j < n && !match(x[0], y[static_cast<std::size_t>(j)])) ++j;
        if (j == n) return;
        if (n == 1) {
            same = true;
        } else {
            const SHAPE_ELMT* second = x[1];
            int dir = 0;
            if (match(second, y[static_cast<std::size_t>(mod(j + 1))]))
                dir = 1;
            else if (match(second, y[static_cast<std::size_t>(mod(j - 1))]))
                dir = -1;
            if (dir != 0) {
                same = true;
                for (std::int64_t k = 2; k < n && same; ++k)
                    same = match(x[static_cast<std::size_t>(k)], y[static_cast<std::size_t>(mod(j + dir * k))]);
            }
        }
    } else {
        if (!bothVertices(other)) return;
        const std::int64_t n = num_vertices_;
        if (n == 0 || n != other->num_vertices_) return;
        const FLOAT_POINT *p = vertices_, *q = other->vertices_;
        auto mod = [n](std::int64_t i) { return static_cast<std::size_t>(((i % n) + n) % n); };
        std::int64_t l = 0, j = 0;
        bool start = false;
        for (l = 0; l < n && !start; ++l)
            for (j = 0; j < n && !start; ++j) start = samePlace(p[l], q[j]);
        if (!start) return;
        // Both loops step once more after the match before they test start, so the counters are
        // one too high. A match at l = 0, j = 2 leaves 1 and 3.
        --l;
        --j;
        int dir = 0;
        if (samePlace(p[mod(l + 1)], q[mod(j + 1)]))
            dir = 1;
        else if (samePlace(p[mod(l + 1)], q[mod(j - 1)]))
            dir = -1;
        if (dir == 0) return;
        same = true;
        // Vertices 0 and 1 after the match are already confirmed, one by the search and one by the
        // choice of direction, so the comparison goes on from 2.
        for (std::int64_t k = 2; k < n && same; ++k) same = samePlace(p[mod(l + k)], q[mod(j + dir * k)]);
    }
    if (!same) return;
    paired_ = TRUE;
    other->paired_ = TRUE;
    pair_loop_ = other;
    other->pair_loop_ = this;
}

Status_Code LOOP::XOR(LOOP* pair_loop_ptr, LOOP** new_loop_ptr) {
    ENGINE_ROUTINE;
    // Stands in for a missing list, so that XOR() always has two lists to work with; it is
    // discarded on return.
    SHAPE_ELMT_LIST none;
    SHAPE_ELMT_LIST* mine = elmts_ ? elmts_ : &none;
    SHAPE_ELMT_LIST* theirs = pair_loop_ptr->elmts_ ? pair_loop_ptr->elmts_ : &none;
    SHAPE_ELMT_LIST* result = nullptr;
    const Status_Code code = mine->XOR(theirs, &result);
    if (statusFailed()) {
        delete result;
        return code;
    }
    // No result counts as success and leaves *new_loop_ptr untouched, so the caller should set it
    // to null beforehand.
    if (!result) return STATUS_OK;
    auto* loop = new (std::nothrow) LOOP;
    if (!loop) {
        delete result;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_XOR);
        return statusCode();
    }
    // The new loop takes over the list and frees it in its destructor.
    loop->elmts_ = result;
    *new_loop_ptr = loop;
    return STATUS_OK;
}

void LOOP::intersectionWithALine(FLOAT_POINT start, FLOAT_POINT end, X_POINT_LIST** list) {
    ENGINE_ROUTINE;
    // A list passed in is emptied and used again; otherwise one is made at the first crossing. A
    // pointer that is still null after success means there was no crossing.
    if (*list) (*list)->deleteAll();
    bool created = false;
    // On failure a list made here is emptied but stays with the caller, who has to free it. A list
    // that was passed in keeps the crossings found so far.
    auto fail = [&] {
        if (!created) return;
        openLevel();
        (*list)->deleteAll();
    };
    SHAPE_LINE segment(start, end);
    for (SHAPE_ELMT* elmt : elementsOf(elmts_)) {
        std::int16_t status = 0;
        std::uint16_t count = 0;
        // A cubic meets a straight line in at most three points unless it lies along it.
        FLOAT_POINT points[ELEMENT_CROSSINGS];
        float own_params[ELEMENT_CROSSINGS], segment_params[ELEMENT_CROSSINGS];
        if (BEZIER_CURVE* curve = elmt->viewCurve()) {
            curve->viewIntersectionWithLine(start, end, &status, &count, points, own_params, segment_params,
                                            ELEMENT_CROSSINGS);
        } else if (SHAPE_LINE* line = elmt->viewLine()) {
            std::int16_t found = 0;
            line->intersect(segment, &found, points, own_params, segment_params);
            count = static_cast<std::uint16_t>(found);
        }
        if (statusFailed()) return fail();
        for (std::uint16_t k = 0; k < count; ++k) {
            if (!*list) {
                *list = new (std::nothrow) X_POINT_LIST;
                if (!*list) {
                    reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_LINE_CROSSINGS);
                    return;
                }
                created = true;
                if (statusFailed()) return fail();  // the list's own set-up
            }
            bool known = false;
            LL_Member member = nullptr;
            Boolean found = FALSE;
            for ((*list)->viewFirst(&member, &found); found && !known; (*list)->viewNext(&member, &found)) {
                const FLOAT_POINT& q = static_cast<X_POINT*>(member)->coordinate;
                // A new point is compared with the crossings already kept, so a joint at (5,5)
                // found on both of its elements is recorded once. Values of 5.0000 and 5.0005
                // agree, as 0.0005 is below the limit of 0.0007.
                known = std::fabs(q.x - points[k].x) < SAME_CROSSING && std::fabs(q.y - points[k].y) < SAME_CROSSING;
            }
            if (known) continue;
            X_POINT record;
            record.coordinate = points[k];
            (*list)->_addAtEnd(record);
            if (statusFailed()) return fail();
        }
    }
}

void LOOP::generatePolyStr(LOOP** loop_ptr_ptr, const float& rband_scale_factor) {
    ENGINE_ROUTINE;
    flattenInto(loop_ptr_ptr, rband_scale_factor, false);
}

void LOOP::generateFillPolyStr(LOOP** loop_ptr_ptr, const float& zoom_factor) {
    ENGINE_ROUTINE;
    flattenInto(loop_ptr_ptr, zoom_factor, true);
}

// Makes a new loop that the caller owns. A polygon is copied without applying the scale factor;
// otherwise the elements append their own flattened form to the new loop. If the host update
// fails, *loop_ptr_ptr is left unchanged, while later failures set it to null.
void LOOP::flattenInto(LOOP** loop_ptr_ptr, float rband_scale_factor, bool for_fill) {
    if (GEOMETRY_HOST* host = geometryState().host) {
        host->updateBeachBall();
        if (statusFailed()) return;
    }
    // Holds the new loop until it is complete, so a failure part way frees it.
    std::unique_ptr<LOOP> made;
    if (viewKind() == LOOP_KIND_POLYGON) {
        made.reset(new (std::nothrow) LOOP(*this));
        if (!made) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_POLY);
    } else {
        made.reset(new (std::nothrow) LOOP);
        if (!made) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_POLY);
        LOOP* target = made.get();
        for (SHAPE_ELMT* e : elementsOf(elmts_)) {
            // Also catches the failed allocation above, before the null target could be handed to
            // an element.
            if (statusFailed()) break;
            if (for_fill)
                e->generateFillPolyStr(&target, rband_scale_factor);
            else
                e->generatePolyStr(&target, rband_scale_factor);
        }
    }
    if (statusFailed()) {
        *loop_ptr_ptr = nullptr;
        return;
    }
    *loop_ptr_ptr = made.release();
}

void LOOP::loadRubberBand(POINT_ARRAY* pt_array_ptr, Boolean* is_complete, Boolean* done,
                          const float& rband_scale_factor, const BBOX& rband_bbox) {
    // Delivers the outline in batches. While *done comes back FALSE, the caller draws what it has,
    // makes room in the array and calls again. The position is kept in rband_resume_, or in
    // rband_pending_ when only the final point is left, so the elements must not change between
    // batches.
    ENGINE_ROUTINE;
    *done = TRUE;
    *is_complete = TRUE;
    auto reset = [&] {
        rband_resume_ = nullptr;
        rband_pending_ = FALSE;
    };
    auto append = [&](const LONG_POINT& p) {
        Boolean added = FALSE;
        pt_array_ptr->_addAtEnd(p, &added);
        return added == TRUE;
    };
    auto lastInArray = [&] {
        LONG_POINT p;
        const std::int32_t n = pt_array_ptr->viewPointCount();
        if (n > 0) pt_array_ptr->viewPointAt(n - 1, p);
        return p;
    };
    if (viewNumOfElmts() == 0) return reset();
    BBOX view;
    viewBBox(view, rband_scale_factor);
    if (statusFailed()) return reset();
    view.intersect(rband_bbox, view);
    if (view.isEmpty() && !(rband_scale_factor > RBAND_ALWAYS_SCALE)) return reset();

    // All elements were loaded last time and only the end point had no room. The last stored point
    // is repeated first, so the closing stroke joins on to the previous batch.
    if (rband_pending_) {
        append(rband_first_);
        append(toLongPoint(rband_end_));
        rband_pending_ = FALSE;
        return;
    }
    const std::int32_t batch_start = pt_array_ptr->viewPointCount();
    const std::vector<SHAPE_ELMT*> order = elementsOf(elmts_);
    std::size_t from = 0;
    if (rband_resume_) {
        // Starts the new batch at the point where the previous one ended; without it, the line
        // between the two batches would be missing.
        append(rband_first_);
        const auto at = std::find(order.begin(), order.end(), rband_resume_);
        // If the remembered element is no longer in the list, loading starts again from the first
        // one.
        from = at == order.end() ? 0 : static_cast<std::size_t>(at - order.begin());
    }
    // Lies above batch_start only if the repeated point went in. Comparing the two below tells an
    // array with no room for progress from a batch that is merely full.
    const std::int32_t own_start = pt_array_ptr->viewPointCount();
    for (std::size_t k = from; k < order.size(); ++k) {
        order[k]->loadRubberBand(pt_array_ptr, is_complete, done, rband_scale_factor, rband_bbox);
        if (statusFailed()) return reset();
        if (*done) continue;
        if (pt_array_ptr->viewPointCount() == own_start && own_start > batch_start) {
            // Nothing but the repeated point fits: the caller's array is
            // too small to make progress.
            reset();
            reportError(POINT_ARRAY_TOO_SHORT, MSG_POINT_ARRAY_TOO_SHORT, LOC_RBAND);
            return;
        }
        // The element that ran out of room is itself called again next time, not its successor.
        rband_resume_ = order[k];
        rband_first_ = lastInArray();
        return;
    }
    FLOAT_POINT end;
    order.back()->viewPointOnCur(1.0f, end);
    // Kept already scaled, so a pending end point can be added later without computing it again.
    rband_end_ = FLOAT_POINT(end.x * rband_scale_factor, end.y * rband_scale_factor);
    rband_resume_ = nullptr;
    // No room for the end point: the next call takes the pending branch and finishes with two
    // points.
    if (!append(toLongPoint(rband_end_))) {
        rband_first_ = lastInArray();
        rband_pending_ = TRUE;
        *done = FALSE;
    }
}

void LOOP::hasGap(Boolean* gap) {
    ENGINE_ROUTINE;
    *gap = TRUE;
    // Fewer than three elements are reported as a gap without looking at their ends.
    if (viewNumOfElmts() < 3) return;
    *gap = FALSE;
    const std::vector<SHAPE_ELMT*> order = elementsOf(elmts_);
    FLOAT_POINT e;
    // Beginning with the end of the last element means that the closing joint is tested first;
    // after that, e carries each element's end to the next one's start.
    order.back()->viewPointOnCur(1.0f, e);
    for (SHAPE_ELMT* elmt : order) {
        FLOAT_POINT s;
        elmt->viewPointOnCur(0.0f, s);
        // Each axis is judged alone. An offset of (19, 19) is no gap, while (20, 0) is one.
        if (std::fabs(s.x - e.x) >= GAP || std::fabs(s.y - e.y) >= GAP) {
            *gap = TRUE;
            return;
        }
        elmt->viewPointOnCur(1.0f, e);
    }
}

// Writes the outline as points with a code of 1, 2 or 3. The start of a line has code 1, and its
// end is written only before a curve or at the end of the loop. For a line A-B followed by a final
// curve with controls B, P, Q, D, the records are A1, B2, P2, B3, D2, Q2, D2. The first put() that
// fails ends the work and leaves the earlier records in the list.
void LOOP::loadOutlinePoints(POINT_LIST* list) {
    ENGINE_ROUTINE;
    const std::vector<SHAPE_ELMT*> order = elementsOf(elmts_);
    auto put = [&](const FLOAT_POINT& p, std::int32_t code) {
        OUTLINE_POINT record(p, code);
        list->_addAtEnd(record);
        return !statusFailed();
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
        const bool last = i + 1 == order.size();
        FLOAT_POINT c[4];
        order[i]->viewControlPts(c);
        if (order[i]->viewLine()) {
            if (!put(c[0], 1)) return;
            if (last) {
                // A closing line writes its end point twice.
                if (!put(c[3], 2) || !put(c[3], 2)) return;
            } else if (!order[i + 1]->viewLine()) {
                if (!put(c[3], 2)) return;
            }
            continue;
        }
        // Only a curve at the very beginning writes its own start here; after a line or another
        // curve, that point has already been written as the end of the element before.
        if (i == 0 && !put(c[0], 2)) return;
        // The order is not that of the curve: the first handle is followed by the start point with
        // code 3, and the end point comes before its handle. A reader of the list depends on this
        // sequence.
        if (!put(c[1], 2) || !put(c[0], 3) || !put(c[3], 2) || !put(c[2], 2)) return;
        if (last && !put(c[3], 2)) return;
    }
}
