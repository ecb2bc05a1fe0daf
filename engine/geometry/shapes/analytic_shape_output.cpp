// ANALYTIC_SHAPE: what a vertex shape hands to others: the multi-loop rubber
// band, the intersection table sorted by angle around an anchor, the element
// data of composites and exporters, the vertex list and the set-up of the
// point path.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_list.h"

namespace {

// Hands a vertex shape's data to its outside users. The rubber band goes either through a cached
// loop list or through the three-argument overload, and both ways end with one point count per
// loop in loop_counts_, which the shape owns and replaces on each call. The intersection table
// lists the vertices by angle around an anchor, and its memory is reused while the vertex count
// stays the same. The element and vertex exports read the vertices one by one through
// viewVertexAt. Errors travel through the shared status, which is tested with statusFailed() after
// the steps that can fail.
constexpr const char* LOC_RBAND =
    "ANALYTIC_SHAPE::loadRubberBand( POINT_ARRAY *point_array_ptr,                        Boolean "
    "*is_interconnected_ptr,                        Boolean *is_complete_ptr,                        unsigned "
    "long& num_loops,                        unsigned long * num_pts_in_loop_ptr )";
constexpr const char* LOC_RBAND3 =
    "ANALYTIC_SHAPE::loadRubberBand( POINT_ARRAY *pt_array_ptr,\t\t\t\t\tBoolean "
    "*is_interconnected_ptr,\t\t\t\t\tBoolean *is_complete_ptr )";
constexpr const char* LOC_INTERSECTION = "ANALYTIC_SHAPE::initForIntersection( const LONG_POINT& anchor_pt )";
constexpr const char* LOC_ELEMENTS = "ANALYTIC_SHAPE::createElmtsData()";

// The smallest coordinate difference that gives a direction.
constexpr float DIRECTION_EPSILON = 1.1920929e-7f;  // 2^-23

// The product is cut to an integer, not rounded: 7 at scale 0.5 gives 3. Values beyond 2^24 can
// lose low bits in the conversion to float.
std::int32_t scaled(std::int32_t v, float s) { return truncateToInt32(static_cast<float>(v) * s); }

}  // namespace

// ---------------------------------------------------------------------------
// Rubber band

void ANALYTIC_SHAPE::loadRubberBand(POINT_ARRAY* pt_array_ptr, Boolean* is_interconnected_ptr,
                                    Boolean* is_complete_ptr) {
    (void)pt_array_ptr;
    *is_interconnected_ptr = FALSE;
    *is_complete_ptr = FALSE;
    // The direct path of the overload below ends in this signature, so a shape that takes that
    // path needs its own version; this one can only report the call.
    reportInvalidInvocation(LOC_RBAND3);
}

// The caller gets loop_counts_ itself, not a copy. It must not delete the array, and the next call
// frees it.
void ANALYTIC_SHAPE::loadRubberBand(POINT_ARRAY* point_array_ptr, Boolean* is_interconnected_ptr,
                                    Boolean* is_complete_ptr, unsigned long& num_loops,
                                    unsigned long** num_pts_in_loop_ptr) {
    ENGINE_ROUTINE;
    Boolean complete = TRUE, interconnected = FALSE;
    point_array_ptr->setPointCount(0);
    point_array_ptr->setAuxWord(0);
    delete[] loop_counts_;
    loop_counts_ = nullptr;
    // After any error: no cached loops, one loop, no count array; the outputs
    // stay unset.
    auto failed = [this] {
        if (!statusFailed()) return false;
        GEOM_COMP::dropCachedLoops(TRUE);
        cached_loops_size_ = 1;
        delete[] loop_counts_;
        loop_counts_ = nullptr;
        return true;
    };

    // The loop path needs all three: a closed shape, rband_by_loops set and no construction
    // started. The loop list outlives the call, so appendLoopsTo runs only when no list is cached.
    if (isClosed() && rband_by_loops && !construction_started) {
        interconnected = TRUE;
        if (!cached_loops_) {
            cached_loops_ = new (std::nothrow) LOOP_LIST;
            if (!cached_loops_) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_RBAND);
                // Called for its clean-up alone; it acts only because the status has just been set
                // to an error.
                failed();
                return;
            }
            appendLoopsTo(cached_loops_);
            if (failed()) return;
        }
        // At least one slot, so a list without loops still has a count to read; the () below
        // starts every count at 0.
        cached_loops_size_ = std::max(cached_loops_->viewNumLoops(), 1);
        loop_counts_ = new (std::nothrow) unsigned long[static_cast<std::size_t>(cached_loops_size_)]();
        if (!loop_counts_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_RBAND);
            failed();
            return;
        }
        const float scale = viewRubberBandScale();
        const BBOX clip = viewLoaderBox(RUBBER_BAND_LOADER);
        unsigned long loops = 0;
        cached_loops_->loadRubberBand(point_array_ptr, &complete, scale, clip, loop_counts_, loops);
        if (failed()) return;
        num_loops = loops;
    } else {
        GEOM_COMP::dropCachedLoops(TRUE);
        bool load = true;
        // Culling: the vertex box is brought to the rubber band scale and cut with the loader box.
        // With no common area nothing is loaded, yet the call succeeds with one loop of 0 points
        // and complete still TRUE. An empty vertex box skips the test and is loaded.
        if (rband_by_loops) {
            BBOX b;
            viewBBox(b);
            if (failed()) return;
            if (!b.isEmpty()) {
                const float s = viewRubberBandScale();
                b = BBOX(scaled(b.top, s), scaled(b.left, s), scaled(b.right, s), scaled(b.bottom, s));
                BBOX inside;
                b.intersect(viewLoaderBox(RUBBER_BAND_LOADER), inside);
                load = !inside.isEmpty();
            }
        }
        std::int32_t delivered = 0;
        if (load) {
            loadRubberBand(point_array_ptr, &interconnected, &complete);
            if (failed()) return;
            delivered = point_array_ptr->viewPointCount();
        }
        loop_counts_ = new (std::nothrow) unsigned long[1];
        if (!loop_counts_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_RBAND);
            failed();
            return;
        }
        // Clamped before the cast, because a negative count would become a huge unsigned one.
        loop_counts_[0] = static_cast<unsigned long>(std::max(delivered, 0));
        num_loops = 1;
    }
    *is_complete_ptr = complete;
    *is_interconnected_ptr = interconnected;
    *num_pts_in_loop_ptr = loop_counts_;
}

// ---------------------------------------------------------------------------
// Intersection table

float ANALYTIC_SHAPE::pseudoAngle(const FLOAT_POINT& from, const FLOAT_POINT& to) noexcept {
    // Gives a value from 0 to 360 that grows with the true angle but needs no trigonometry: dy /
    // (|dx| + |dy|) runs from -1 to 1 and is unfolded by quadrant. (1, 0) gives 0, (0, 1) gives
    // 90, (-1, 0) gives 180 and (0, -1) gives 270. Between the axes it is only good for ordering:
    // (3, 1) gives 22.5, not 18.4.
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    float r = 0.0f;
    // Skipped when both differences are tiny, which avoids 0 / 0 for a vertex on the anchor.
    if (std::fabs(dx) >= DIRECTION_EPSILON || std::fabs(dy) >= DIRECTION_EPSILON) r = dy / (std::fabs(dx) + std::fabs(dy));
    if (dx < 0.0f) {
        r = 2.0f - r;
    } else if (dy < 0.0f) {
        r = r + 4.0f;
    }
    return r * 90.0f;
}

// Builds n + 2 pairs of vertex index and angle in thousandths of a degree: one per vertex in
// sorted order, with a guard pair at each end. A square seen from its middle gives (3, 0), (0,
// 45000), (1, 135000), (2, 225000), (3, 315000), (3, 360000).
void ANALYTIC_SHAPE::initForIntersection(const LONG_POINT& anchor_pt) {
    ENGINE_ROUTINE;
    const FLOAT_POINT a(anchor_pt);
    const std::int32_t n = viewNumVertices();
    if (!intersection_table || intersection_table_size != n + 2) {
        releaseIntersection();
        intersection_table = new (std::nothrow) std::int32_t[2 * static_cast<std::size_t>(n + 2)]();
        if (!intersection_table) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INTERSECTION);
            return;
        }
        intersection_table_size = n + 2;
    }
    struct ENTRY {
        std::int32_t index;
        std::int32_t angle;
    };
    std::vector<ENTRY> entries(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        FLOAT_POINT v;
        viewVertexAt(i, v);
        entries[static_cast<std::size_t>(i)] = ENTRY{i, truncateToInt32(pseudoAngle(a, v) * 1000.0f)};
    }
    // 1 when the angle grows (modulo 360 degrees) from the first vertex to
    // the next one in another direction.
    std::int32_t b = n > 0 ? entries[0].angle : 0, c = b;
    // A single vertex has no second direction and is compared with angle 0.
    if (n <= 1) c = 0;
    for (std::int32_t i = 1; i < n; ++i)
        if (entries[static_cast<std::size_t>(i)].angle != b) {
            c = entries[static_cast<std::size_t>(i)].angle;
            break;
        }
    // The shorter way round decides. From 350000 to 10000 the difference is 340000, more than half
    // a turn, so the angle grows through 0. If all angles are equal the order is descending.
    const bool ascending = (b >= c && b - c > 180000) || (b < c && c - b <= 180000);
    intersection_orientation = ascending ? 1 : 0;
    if (ascending) {
        // The sort is stable, so vertices at the same angle keep their vertex order.
        std::stable_sort(entries.begin(), entries.end(), [](const ENTRY& x, const ENTRY& y) { return x.angle < y.angle; });
    } else {
        std::stable_sort(entries.begin(), entries.end(), [](const ENTRY& x, const ENTRY& y) { return x.angle > y.angle; });
    }
    for (std::int32_t i = 0; i < n; ++i) {
        intersection_table[2 * (i + 1)] = entries[static_cast<std::size_t>(i)].index;
        intersection_table[2 * (i + 1) + 1] = entries[static_cast<std::size_t>(i)].angle;
    }
    const std::int32_t last = n > 0 ? entries[static_cast<std::size_t>(n - 1)].index : 0;
    // The guard pairs close the range at 0 and 360000, in the direction of the sort. Both carry
    // the index of the last sorted vertex, or 0 when there are no vertices.
    intersection_table[0] = last;
    intersection_table[1] = ascending ? 0 : 360000;
    intersection_table[2 * (n + 1)] = last;
    intersection_table[2 * (n + 1) + 1] = ascending ? 360000 : 0;
}

// ---------------------------------------------------------------------------
// Element data and vertices

void ANALYTIC_SHAPE::viewElmtCounts(int& num_shapes, int& num_loops, int& num_points, int& num_coords) {
    num_shapes = 1;
    num_loops = viewLoopCount();
    num_points = viewNumVertices();
    // A curve counts three coordinates per vertex: 4 vertices give 12, where other kinds give 4.
    num_coords = viewKind() == GEOM_KIND_POLYCUR ? 3 * num_points : num_points;
}

void ANALYTIC_SHAPE::createElmtsData(std::int16_t& num_kinds, std::int16_t** kinds, std::int32_t kinds_capacity,
                                     int& loop_pos, std::int32_t** loop_sizes, std::int32_t loops_capacity,
                                     int& coord_pos, float** coords, std::int32_t coords_capacity) {
    ENGINE_ROUTINE;
    unsigned long loops = 0;
    PERSD_ARRAY* counts = nullptr;
    viewNumPtsOfLoops(loops, &counts);
    if (statusFailed()) return;
    // No loops and one loop both give one size entry.
    const std::int32_t L = loops < 2 ? 1 : static_cast<std::int32_t>(loops);
    const std::int32_t n = viewNumVertices();
    std::unique_ptr<std::int32_t[]> sizes(new (std::nothrow) std::int32_t[static_cast<std::size_t>(L)]);
    // The extra float keeps the request above zero for a shape without vertices.
    std::unique_ptr<float[]> points(new (std::nothrow) float[2 * static_cast<std::size_t>(n) + 1]);
    if (!sizes || !points) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ELEMENTS);
        return;
    }
    for (std::int32_t k = 0; k < L; ++k) sizes[k] = getI32(counts->viewElements() + 4 * static_cast<std::size_t>(k));
    for (std::int32_t i = 0; i < n; ++i) {
        FLOAT_POINT p;
        viewVertexAt(i, p);
        points[2 * i] = p.x;
        points[2 * i + 1] = p.y;
    }
    // Both scratch arrays are freed when this method returns, so nothing may hold on to their
    // addresses. The coordinates lie as x, y pairs, hence 2 * n values.
    _appendElmtsData(viewKind(), sizes.get(), L, points.get(), 2 * n, num_kinds, kinds, kinds_capacity, loop_pos,
                     loop_sizes, loops_capacity, coord_pos, coords, coords_capacity, LOC_ELEMENTS);
}

void ANALYTIC_SHAPE::loadVertices(POINT_LIST* list) {
    ENGINE_ROUTINE;
    const std::int32_t n = viewNumVertices();
    for (std::int32_t i = 0; i < n; ++i) {
        FLOAT_POINT p;
        viewVertexAt(i, p);
        list->_addAtEnd(p);
        // Stops at the first failure; points added before it stay in the list.
        if (statusFailed()) return;
    }
}

void ANALYTIC_SHAPE::initForLoadPointPath() {
    GEOM_COMP::initForLoadPointPath();
    GeometryState& state = geometryState();
    // While a shape is being constructed, the step and carry are left as they are.
    if (state.construction_in_progress) return;
    // Percent to fraction: 25 becomes 0.25. The carry restarts at 0, so nothing is left over from
    // an earlier path.
    state.path_step = static_cast<float>(viewStepPercent()) * 0.01f;
    state.path_carry = 0.0f;
}

void ANALYTIC_SHAPE::initForLoadRubberBand(float scale) { GEOM_COMP::initForLoadRubberBand(scale); }
