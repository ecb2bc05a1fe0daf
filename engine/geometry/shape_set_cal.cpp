/*
 * Holds a set of closed loops built from a loop list, a shape, a box or a run of points, and
 * flattens it back into one polyline shape. The constructors fill an owned loop list, which
 * makeIntoAShape later walks to collect vertices and the destructor frees. Failures go to the
 * status stack, so a constructed object may have no list and callers must check the status. The
 * combining, bordering, inverting and scaling entry points report an invalid invocation and leave
 * the loops as they are.
 */
#include "engine/geometry/shape_set_cal.h"

#include <new>

#include "engine/geometry/geom_comp.h"
#include "engine/geometry/loop.h"
#include "engine/geometry/polyline.h"

bool SHAPE_SET_CAL::makeLoops(const char* location) {
    ENGINE_ROUTINE;
    // Overwrites loops_ without freeing it, so this is for constructors only, where it is still
    // null.
    loops_ = new (std::nothrow) LOOP_LIST;
    if (!loops_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return loops_ != nullptr;
}

// Needs loops_ to exist already. The new loop belongs to this function until addLoop succeeds; on
// any earlier failure it is deleted with the elements it holds.
void SHAPE_SET_CAL::addPolygon(const FLOAT_POINT* points, std::int32_t count, const char* location) {
    ENGINE_ROUTINE;
    auto* loop = new (std::nothrow) LOOP;
    if (!loop) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    for (std::int32_t i = 0; i < count && !statusFailed(); ++i) {
        // The modulo closes the outline: with 4 points the edges run 0-1, 1-2, 2-3 and 3-0. A
        // single point gives one element that starts and ends on it.
        auto* elmt = new (std::nothrow) SHAPE_ELMT(points[i], points[(i + 1) % count]);
        if (!elmt) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        if (!statusFailed()) loop->addAShapeElmt(&elmt);
        // Reached with a failed status when the allocation or the add failed. The delete relies on
        // addAShapeElmt either leaving the element with us or nulling the pointer.
        if (statusFailed()) delete elmt;
    }
    if (!statusFailed()) loops_->addLoop(loop);
    if (statusFailed()) delete loop;
}

SHAPE_SET_CAL::SHAPE_SET_CAL(LOOP_LIST** list_ptr) {
    ENGINE_ROUTINE;
    // Ownership moves before the check, so the caller has lost the list even when an empty one is
    // reported; the destructor frees it.
    loops_ = *list_ptr;
    *list_ptr = nullptr;
    if (!loops_ || loops_->viewNumLoops() == 0) reportError(STATUS_SILENT, "", "SHAPE_SET_CAL::SHAPE_SET_CAL( LOOP_LIST** )");
}

SHAPE_SET_CAL::SHAPE_SET_CAL(GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    if (!makeLoops("SHAPE_SET_CAL::SHAPE_SET_CAL( GEOM_COMP* )")) return;
    // The shape is dereferenced unchecked and must not be null.
    shape->appendLoopsTo(loops_);
}

SHAPE_SET_CAL::SHAPE_SET_CAL(const BBOX& box) {
    ENGINE_ROUTINE;
    constexpr const char* LOCATION = "SHAPE_SET_CAL::SHAPE_SET_CAL( Bbox& )";
    if (!makeLoops(LOCATION)) return;
    const float t = static_cast<float>(box.top), l = static_cast<float>(box.left);
    const float r = static_cast<float>(box.right), b = static_cast<float>(box.bottom);
    // Corners follow the perimeter, so neighbouring pairs are sides and the wrap in addPolygon
    // supplies the left one.
    const FLOAT_POINT corners[4] = {FLOAT_POINT(l, t), FLOAT_POINT(r, t), FLOAT_POINT(r, b), FLOAT_POINT(l, b)};
    addPolygon(corners, 4, LOCATION);
}

SHAPE_SET_CAL::SHAPE_SET_CAL(const FLOAT_POINT* points, const std::int32_t count, const float) {
    ENGINE_ROUTINE;
    constexpr const char* LOCATION = "SHAPE_SET_CAL::SHAPE_SET_CAL( const FLOAT_POINT*, const long, const float )";
    // A count below 1 leaves an empty list and no error.
    if (!makeLoops(LOCATION) || count < 1) return;
    addPolygon(points, count, LOCATION);
}

// loops_ stays null, which makeIntoAShape treats as no loops.
SHAPE_SET_CAL::SHAPE_SET_CAL(LENS*) { reportInvalidInvocation("SHAPE_SET_CAL::SHAPE_SET_CAL( LENS* )"); }

SHAPE_SET_CAL::~SHAPE_SET_CAL() { delete loops_; }

SHAPE_SET_CAL& SHAPE_SET_CAL::operator=(const SHAPE_SET_CAL&) {
    reportInvalidInvocation("SHAPE_SET_CAL::operator =( const SHAPE_SET_CAL& )");
    return *this;
}

void SHAPE_SET_CAL::makeIntoAShape(GEOM_COMP** out) {
    ENGINE_ROUTINE;
    constexpr const char* LOCATION = "SHAPE_SET_CAL::makeIntoAShape( GEOM_COMP** )";
    *out = nullptr;
    const std::int32_t loops = loops_ ? loops_->viewNumLoops() : 0;
    const std::int32_t total = loops ? loops_->viewTotalVertexCount() : 0;
    // An empty set is not an error: the caller gets null with nothing reported here.
    if (statusFailed() || loops == 0 || total == 0) return;
    auto* points = new (std::nothrow) FLOAT_POINT[static_cast<std::size_t>(total)];
    auto* counts = new (std::nothrow) std::int32_t[static_cast<std::size_t>(loops)];
    if (!points || !counts) {
        delete[] points;
        delete[] counts;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOCATION);
        return;
    }
    std::int32_t n = 0;
    // Vertices of all loops are packed end to end and counts records where to split them. Loops of
    // 4 and 3 elements give total 7, counts {4, 3}, and points 0-3 and 4-6. The counts must add up
    // to total, or points would be overrun.
    for (std::int32_t l = 0; l < loops; ++l) {
        LOOP* loop = loops_->viewLoopAt(l);
        counts[l] = loop ? loop->viewNumOfElmts() : 0;
        SHAPE_ELMT* elmt = counts[l] > 0 ? loop->viewElmtList()->viewFirstElmt() : nullptr;
        // The list keeps the walking position itself, so nothing else may step through it
        // meanwhile. Only start points are taken, since each element ends where the next begins.
        for (std::int32_t e = 0; e < counts[l]; ++e, elmt = loop->viewElmtList()->viewNextElmt())
            points[n++] = elmt->viewStartPt();
    }
    POLYSTR* shape = POLYSTR::create(TRUE, points, total);
    // Split counts are needed only for several loops; one loop uses all the points. If setting
    // them fails, the shape is dropped so that no half-built result gets out.
    if (shape && loops > 1) {
        shape->setNumPtsOfLoops(counts, loops);
        if (statusFailed()) {
            delete shape;
            shape = nullptr;
        }
    }
    // The buffers are freed here, so the shape must hold its own copies.
    delete[] points;
    delete[] counts;
    *out = shape;
}

void SHAPE_SET_CAL::_bindLoops() { reportInvalidInvocation("SHAPE_SET_CAL::_bindLoops( )"); }
SHAPE_SET_CAL* SHAPE_SET_CAL::operator+(SHAPE_SET_CAL&) {
    reportInvalidInvocation("SHAPE_SET_CAL::operator +( SHAPE_SET_CAL& )");
    return nullptr;
}
SHAPE_SET_CAL* SHAPE_SET_CAL::operator-(SHAPE_SET_CAL&) {
    reportInvalidInvocation("SHAPE_SET_CAL::operator -( SHAPE_SET_CAL& )");
    return nullptr;
}
SHAPE_SET_CAL* SHAPE_SET_CAL::operator*(SHAPE_SET_CAL&) {
    reportInvalidInvocation("SHAPE_SET_CAL::operator *( SHAPE_SET_CAL& )");
    return nullptr;
}
void SHAPE_SET_CAL::invertDuplicateIntoGeomCompByBBox(GEOM_COMP**, const BBOX&) {
    reportInvalidInvocation("SHAPE_SET_CAL::invertDuplicateIntoGeomCompByBBox( GEOM_COMP **out_a_shape_ptr, const Bbox & picture_bbox )");
}
void SHAPE_SET_CAL::generatePolyStr(GEOM_COMP**, const float&) {
    reportInvalidInvocation("SHAPE_SET_CAL::generatePolyStr( GEOM_COMP **out_a_shape_ptr, const float& rband_scale_factor )");
}
Boolean SHAPE_SET_CAL::viewBorderShapeSetCal(SHAPE_SET_CAL**, const float, const float) {
    reportInvalidInvocation("SHAPE_SET_CAL::viewBorderShapeSetCal( SHAPE_SET_CAL **, const float, const float )");
    return FALSE;
}
void SHAPE_SET_CAL::scaleBy(float) { reportInvalidInvocation("SHAPE_SET_CAL::scaleBy( float )"); }
void SHAPE_SET_CAL::cleanUp(float) { reportInvalidInvocation("SHAPE_SET_CAL::cleanUp( float )"); }
