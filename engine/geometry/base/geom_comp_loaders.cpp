// GEOM_COMP: the loader protocol (boxes, finished flags, scales), the
// multi-loop rubber-band adapter and the resumable-traversal helpers.
#include <new>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_array.h"

namespace {

constexpr const char* LOC_MULTI_LOOP =
    "GEOM_COMP::loadRubberBand( POINT_ARRAY *point_array_ptr, Boolean *is_interconnected_ptr, Boolean "
    "*is_complete_ptr, unsigned long& num_loops, unsigned long** num_pts_in_loop_ptr )";

// A box value times the scale, truncated toward zero.
std::int32_t scaled(std::int32_t v, float scale) { return truncateToInt32(static_cast<float>(v) * scale); }

}  // namespace

// ---------------------------------------------------------------------------
// Making loaders ready and ending them

LOADER_POSITION& GEOM_COMP::positionOf(LOADER which) const noexcept {
    GeometryState& state = geometryState();
    switch (which) {
        case POINT_PATH_LOADER:
            return state.point_path;
        case INTERIOR_LOADER:
            return state.interior;
        case RUBBER_BAND_LOADER:
            return state.rubber_band;
        case KNOT_LOADER:
        default:
            return state.knots;
    }
}

// Making a loader ready clears its flag and makes this shape's next call
// start its traversal afresh.
void GEOM_COMP::makeReady(LOADER which) noexcept {
    finished_[which] = FALSE;
    LOADER_POSITION& position = positionOf(which);
    // A slot owned by another shape is left alone, so making this shape ready does not disturb a
    // traversal still under way elsewhere. This shape starts afresh anyway, because
    // _beginTraversal sees a different owner.
    if (position.owner == this) position = LOADER_POSITION{};
}

void GEOM_COMP::setLoaderBox(LOADER which, const BBOX& box) {
    boxes_[which] = box;
    makeReady(which);
}

void GEOM_COMP::initForLoadPointPath() { makeReady(POINT_PATH_LOADER); }

// The argument is ignored here; only the flag and the traversal position are reset.
void GEOM_COMP::initForLoadInterior(int) { makeReady(INTERIOR_LOADER); }

void GEOM_COMP::initForLoadRubberBand(float scale) {
    rband_scale_ = scale;
    makeReady(RUBBER_BAND_LOADER);
}

void GEOM_COMP::initForLoadKnots(float scale) {
    knot_scale_ = scale;
    makeReady(KNOT_LOADER);
}

void GEOM_COMP::setPointPathBox(const BBOX& box) {
    ENGINE_ROUTINE;
    if (GEOMETRY_HOST* host = geometryState().host) {
        host->updateBeachBall();
        // A failure out of the host's progress call leaves the old box, the finished flag and the
        // traversal position as they were.
        if (statusFailed()) return;
    }
    setLoaderBox(POINT_PATH_LOADER, box);
}

void GEOM_COMP::setInteriorBox(const BBOX& box) {
    ENGINE_ROUTINE;
    if (GEOMETRY_HOST* host = geometryState().host) {
        host->updateBeachBall();
        if (statusFailed()) return;
    }
    setLoaderBox(INTERIOR_LOADER, box);
}

void GEOM_COMP::setKnotBox(const BBOX& box) { setLoaderBox(KNOT_LOADER, box); }

// Chooses between two ways of delivering the rubber band. A non-empty box, or any vertex-based
// shape, uses the rubber-band loader itself; otherwise the point path stands in. The empty box
// kept in boxes_ is what endLoadRubberBand and the multi-loop loadRubberBand test later to take
// the same branch.
void GEOM_COMP::setRubberBandBox(const BBOX& box) {
    ENGINE_ROUTINE;
    if (GEOMETRY_HOST* host = geometryState().host) {
        host->updateBeachBall();
        if (statusFailed()) return;
    }
    if (!box.isEmpty() || isVertexBased()) {
        setLoaderBox(RUBBER_BAND_LOADER, box);
        return;
    }
    // An empty box on a mask or composite: the rubber band is drawn through
    // the point path over the shape's box grown by 5.
    boxes_[RUBBER_BAND_LOADER] = BBOX();
    initForLoadPointPath();
    BBOX own;
    viewBBox(own);
    if (statusFailed()) return;
    // The arguments run top, left, right, bottom. A shape box of top 10, left 20, right 60, bottom
    // 40 gives a point path box of 5, 15, 65, 45.
    setPointPathBox(BBOX(own.top - 5, own.left - 5, own.right + 5, own.bottom + 5));
}

void GEOM_COMP::endLoadPointPath() { finished_[POINT_PATH_LOADER] = TRUE; }
void GEOM_COMP::endLoadInterior() { finished_[INTERIOR_LOADER] = TRUE; }
void GEOM_COMP::endLoadKnots() { finished_[KNOT_LOADER] = TRUE; }

// Undoes what setRubberBandBox set up. A vertex-based shape releases the polygon structure of its
// cached loops and drops the loops themselves only on request; any other shape with an empty band
// box also ends the point path that stood in for the band.
void GEOM_COMP::endLoadRubberBand(Boolean release_loops) {
    ENGINE_ROUTINE;
    finished_[RUBBER_BAND_LOADER] = TRUE;
    if (isVertexBased()) {
        if (!cached_loops_) return;
        cached_loops_->releasePolyStr();
        if (release_loops) deleteCachedLoops();
        return;
    }
    if (boxes_[RUBBER_BAND_LOADER].isEmpty()) endLoadPointPath();
}

// ---------------------------------------------------------------------------
// Resumable traversals

LOADER_POSITION* GEOM_COMP::_beginTraversal(LOADER which, Boolean* fresh, const char* location) {
    ENGINE_ROUTINE;
    LOADER_POSITION& position = positionOf(which);
    if (finished_[which] || (position.owner == this && position.done)) {
        reportError(GEOM_LOADER_FINISHED, MSG_GEOM_LOADER_FINISHED, location);
        return nullptr;
    }
    *fresh = position.owner != this ? TRUE : FALSE;
    if (*fresh) {
        position = LOADER_POSITION{};
        position.owner = this;
    }
    return &position;
}

// After this, _beginTraversal refuses this shape until makeReady resets the slot or another shape
// takes it over.
void GEOM_COMP::_finishTraversal(LOADER which) noexcept {
    LOADER_POSITION& position = positionOf(which);
    if (position.owner == this) position.done = TRUE;
}

// ---------------------------------------------------------------------------
// Loaders of the base

void GEOM_COMP::loadKnots(POINT_ARRAY* points, Boolean* is_complete) {
    points->setPointCount(0);
    points->setAuxWord(0);
    *is_complete = TRUE;
}

void GEOM_COMP::loadRubberBand(POINT_ARRAY*, Boolean* is_interconnected_ptr, Boolean* is_complete_ptr) {
    *is_interconnected_ptr = FALSE;
    *is_complete_ptr = FALSE;
    reportInvalidInvocation("GEOM_COMP::loadRubberBand( POINT_ARRAY *pt_array_ptr, Boolean *is_interconnected_ptr, Boolean "
            "*is_complete_ptr )");
}

void GEOM_COMP::loadPointPath(POINT_ARRAY*, OPACITY_ARRAY*, Boolean* is_complete) {
    *is_complete = FALSE;
    reportInvalidInvocation("GEOM_COMP::loadPointPath( POINT_ARRAY*, OPACITY_ARRAY*, Boolean* )");
}

void GEOM_COMP::loadPointPath(POINT_ARRAY*, Boolean* is_complete) {
    *is_complete = FALSE;
    reportInvalidInvocation("GEOM_COMP::loadPointPath( POINT_ARRAY*, Boolean* )");
}

void GEOM_COMP::loadRubberBand(POINT_ARRAY* point_array_ptr, Boolean* is_interconnected_ptr, Boolean* is_complete_ptr,
                               unsigned long& num_loops, unsigned long** num_pts_in_loop_ptr) {
    ENGINE_ROUTINE;
    *is_complete_ptr = TRUE;
    *is_interconnected_ptr = FALSE;
    // The count array belongs to the shape and is replaced on each call, so a pointer handed out
    // by an earlier call is dead from here on.
    delete[] loop_counts_;
    loop_counts_ = new (std::nothrow) unsigned long[1];
    if (!loop_counts_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_MULTI_LOOP);
        return;
    }
    // An error of the loaders below frees the count array; the caller's
    // outputs are not set.
    auto failed = [this] {
        if (!statusFailed()) return false;
        delete[] loop_counts_;
        // Cleared so that the delete at the start of the next call does not free the same array
        // twice.
        loop_counts_ = nullptr;
        return true;
    };

    const BBOX& band = boxes_[RUBBER_BAND_LOADER];
    std::int32_t delivered = 0;
    if (!band.isEmpty()) {
        BBOX b;
        viewBBox(b);
        if (failed()) return;
        // The band box is compared in scaled coordinates, so the shape's box is scaled first. With
        // a scale of 0.5, an edge at -7 becomes -3, not -4, because the fraction is cut toward
        // zero.
        if (!b.isEmpty())
            b = BBOX(scaled(b.top, rband_scale_), scaled(b.left, rband_scale_), scaled(b.right, rband_scale_),
                     scaled(b.bottom, rband_scale_));
        BBOX inside;
        b.intersect(band, inside);
        // An empty shape box is not taken as lying outside: its intersection is empty too, but the
        // loader below still gets to decide what to deliver.
        if (inside.isEmpty() && !b.isEmpty()) {
            // The shape lies outside the box.
            point_array_ptr->setPointCount(0);
            point_array_ptr->setAuxWord(0);
            loop_counts_[0] = 0;
            *num_pts_in_loop_ptr = loop_counts_;
            num_loops = 0;
            return;
        }
        loadRubberBand(point_array_ptr, is_interconnected_ptr, is_complete_ptr);
        if (failed()) return;
        delivered = point_array_ptr->viewPointCount();
    } else {
        loadRubberBandByPointPath(point_array_ptr, is_complete_ptr, &delivered);
        if (failed()) return;
    }
    // The adapter reports one loop at most. Twelve points give a count of 12 and num_loops 1; no
    // points give 0 and 0.
    loop_counts_[0] = static_cast<unsigned long>(delivered < 0 ? 0 : delivered);
    *num_pts_in_loop_ptr = loop_counts_;
    num_loops = delivered > 0 ? 1 : 0;
}

// The point path as the rubber band, scaled by the rubber-band scale.
void GEOM_COMP::loadRubberBandByPointPath(POINT_ARRAY* points, Boolean* is_complete, std::int32_t* delivered) {
    ENGINE_ROUTINE;
    points->setPointCount(0);
    points->setAuxWord(0);
    loadPointPath(points, is_complete);
    if (statusFailed()) return;
    *delivered = points->viewPointCount();
    // The second bound keeps the loop within the members the array really holds, should the point
    // count be larger. With a scale of 0.5, the point (15, -7) becomes (7, -3).
    for (std::int32_t i = 0; i < *delivered && i < points->viewMemberCount(); ++i) {
        LONG_POINT p;
        points->viewPointAt(i, p);
        p.x = truncateToInt32(static_cast<float>(p.x) * rband_scale_);
        p.y = truncateToInt32(static_cast<float>(p.y) * rband_scale_);
        points->setPointAt(i, p);
    }
}
