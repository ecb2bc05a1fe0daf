// GEOM_COMP: booleans, complement, polyline versions and border bands of the
// vector shapes, all through the shape's loops and the set calculator; when
// the other operand is a mask the work is handed to a temporary mask.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/polypoint.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/geometry/loops/shape_set_cal.h"

namespace {

constexpr const char* LOC_LOOPS = "GEOM_COMP::viewLoopListPtr ()const";
constexpr const char* LOC_ASSIGN = "GEOM_COMP&  GEOM_COMP::operator = (const GEOM_COMP& other_shape)";
// Routine names handed to the error reports. Some helpers serve several routines, so the caller's
// label travels down to them as a parameter.
constexpr const char* LOC_INVERT =
    "GEOM_COMP::invertDuplicateIntoGeomCompByBBox **out_a_shape_ptr, const Bbox & picture_bbox)";
constexpr const char* LOC_POLY = "GEOM_COMP::generatePolyStr(GEOM_COMP **out_a_shape_ptr, const float& zoom_factor)";
constexpr const char* LOC_BORDER_LIST =
    "GEOM_COMP::viewBorderShape( SHAPE_LIST*, float, float, SHAPE_LIST*, float )";
constexpr const char* LOC_BORDER =
    "GEOM_COMP::_viewBorderShape(GEOM_COMP **out_a_shape_ptr,const float iner_width, const float outer_width)";

// The shapes are handed in as const references but export their loops and
// answer their kind through non-const operations.
GEOM_COMP& mutableShape(const GEOM_COMP& shape) { return const_cast<GEOM_COMP&>(shape); }

// A new list filled with the shape's loops; null (reported) on failure.
LOOP_LIST* newLoopsOf(GEOM_COMP& shape, const char* location) {
    ENGINE_ROUTINE;
    auto* list = new (std::nothrow) LOOP_LIST;
    if (!list) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    shape.appendLoopsTo(list);
    // appendLoopsTo returns nothing, so failure shows in the engine status alone. A partly filled
    // list is dropped here, and callers see either a complete list or null.
    if (statusFailed()) {
        delete list;
        return nullptr;
    }
    return list;
}

// A calculator adopting the list (deleted with the calculator); null
// (reported) on failure, the list then deleted.
SHAPE_SET_CAL* newCalculator(LOOP_LIST* list, const char* location) {
    ENGINE_ROUTINE;
    // The list goes in by address so that the constructor can take it and clear the pointer. If
    // the allocation fails no constructor runs, the pointer stays set, and the next line frees the
    // list.
    auto* cal = new (std::nothrow) SHAPE_SET_CAL(&list);
    delete list;  // null once adopted
    if (!cal) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    // Callers nest newLoopsOf in the argument and pass its null on unchecked; this test turns that
    // earlier failure into a null calculator as well.
    if (statusFailed()) {
        delete cal;
        return nullptr;
    }
    return cal;
}

// The loop count the border check compares: a vertex shape's own count of
// loops, any other shape the loops it exports.
std::int32_t loopCountOf(GEOM_COMP& shape) {
    ENGINE_ROUTINE;
    if (auto* vertex_shape = dynamic_cast<ANALYTIC_SHAPE*>(&shape)) return vertex_shape->viewLoopCount();
    // This list is the shape's own cache, so it is not deleted here. Null, meaning the loops could
    // not be built, counts as zero.
    LOOP_LIST* loops = shape.viewLoopListPtr();
    return loops ? loops->viewNumLoops() : 0;
}

// The cases are the numeric values of SET_OPERATION as combine and combineByLoops pass them; a
// change in the order of that enumeration has to be followed here.
const char* location(int operation) {
    switch (operation) {
        case 0: return "GEOM_COMP::plus( const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr ) const";
        case 1: return "GEOM_COMP::minus( const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr ) const";
        default: return "GEOM_COMP::intersect( const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr ) const";
    }
}

}  // namespace

// Picks the flattening zoom and tolerance from the box size. The tests run in order and one side
// is enough to match, so a small side outranks a large one: 40 by 900 gives zoom 2.0 and tolerance
// 1.7, 900 by 300 gives 1.0 and 0.16, and 200 by 300 falls through to 1.2 and 0.7.
void GEOM_COMP::_borderZoom(float width, float height, float* zoom, float* tolerance) noexcept {
    constexpr float BASE = 0.2f;
    if (width < 50.0f || height < 50.0f) {
        *zoom = 2.0f;
        *tolerance = BASE + 1.5f;
    } else if (width < 100.0f || height < 100.0f) {
        *zoom = 1.5f;
        *tolerance = BASE + 1.25f;
    } else if (width > 800.0f || height > 800.0f) {
        *zoom = 1.0f;
        *tolerance = BASE * 0.8f;
    } else {
        *zoom = 1.2f;
        *tolerance = BASE + 0.5f;
    }
}

// Builds the loops on first use and keeps them in the shape, which stays their owner. A caller
// that wants to keep or delete the list must first clear cached_loops_, as
// invertDuplicateIntoGeomCompByBBox does. Null comes back if building failed.
LOOP_LIST* GEOM_COMP::viewLoopListPtr() const {
    ENGINE_ROUTINE;
    if (cached_loops_) return cached_loops_;
    GEOM_COMP& self = mutableShape(*this);
    // A failure drops the partial loops: a later call builds them afresh.
    self.cached_loops_ = newLoopsOf(self, LOC_LOOPS);
    return cached_loops_;
}

// The base shape exports nothing and reports no error, so a kind that doesn't override this yields
// an empty list rather than a failure.
void GEOM_COMP::appendLoopsTo(LOOP_LIST*) {}

// Chooses the method by the kind of the other operand alone: loops if it is vertex based, pixels
// if not. On a failure before the set operation starts, *result is left untouched, so callers
// should set it to null beforehand.
void GEOM_COMP::combine(const GEOM_COMP& other, SET_OPERATION operation, GEOM_COMP** result) const {
    ENGINE_ROUTINE;
    if (mutableShape(other).isVertexBased()) {
        combineByLoops(other, operation, result);
        return;
    }
    // The other is a mask (or another shape without vertices): the work is
    // done on pixels, by a temporary mask holding this shape.
    OP_RASTER_MGR* mgr = nullptr;
    mutableShape(*this).viewOpRasterMgr(&mgr);
    std::unique_ptr<PIX_MAP> mask(PIX_MAP::create(mgr, location(operation)));
    if (!mask) return;
    *mask = *this;
    // Assignment returns a reference and can't signal failure itself; without this check a
    // half-filled mask would be combined.
    if (statusFailed()) return;
    if (operation == SET_UNION) mask->plus(other, result);
    else if (operation == SET_DIFFERENCE) mask->minus(other, result);
    else mask->intersect(other, result);
}

// Turns both operands into calculators, combines them and converts the outcome back to a shape
// with this shape's display settings. The operands' cached loops are not used: the calculators
// adopt freshly built lists.
void GEOM_COMP::combineByLoops(const GEOM_COMP& other, SET_OPERATION operation, GEOM_COMP** result) const {
    ENGINE_ROUTINE;
    GEOM_COMP& self = mutableShape(*this);
    SHAPE_SET_CAL* a = newCalculator(newLoopsOf(self, location(operation)), location(operation));
    if (!a) return;
    SHAPE_SET_CAL* b = nullptr;
    SHAPE_SET_CAL* combined = nullptr;
    // The shape with itself: union and difference are the shape, and so is
    // its overlap with itself.
    if (&other != this) {
        b = newCalculator(newLoopsOf(mutableShape(other), location(operation)), location(operation));
        if (b) {
            // The operators hand back a separate calculator by pointer, which is why three of them
            // are deleted below.
            combined = operation == SET_UNION ? *a + *b : operation == SET_DIFFERENCE ? *a - *b : *a * *b;
        }
    }
    GEOM_COMP* made = nullptr;
    // If b could not be made the status has failed, so the conversion is skipped and control still
    // runs down to the shared clean-up.
    if (!statusFailed()) {
        SHAPE_SET_CAL* source = &other == this ? a : combined;
        if (source) source->makeIntoAShape(&made);
    }
    if (made && !statusFailed()) made->copyDisplaySettings(this);
    if (statusFailed()) {
        delete made;
        made = nullptr;
    }
    delete combined;
    delete b;
    delete a;
    // Written on success alone. It can still be null then, when the calculator produced no shape,
    // so callers test the pointer as well as the status.
    if (!statusFailed()) *result = made;
}

void GEOM_COMP::plus(const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr) const {
    combine(other_shape, SET_UNION, result_shp_ptr_ptr);
}
void GEOM_COMP::minus(const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr) const {
    combine(other_shape, SET_DIFFERENCE, result_shp_ptr_ptr);
}
void GEOM_COMP::intersect(const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr) const {
    combine(other_shape, SET_OVERLAP, result_shp_ptr_ptr);
}

// Copies geometry by way of loops, so the two shapes may be of different kinds. The new outline is
// completed in a separate object first; a failure up to that point leaves this shape as it was.
GEOM_COMP& GEOM_COMP::operator=(const GEOM_COMP& other_shape) {
    ENGINE_ROUTINE;
    if (&other_shape == this) return *this;
    SHAPE_SET_CAL* cal = newCalculator(newLoopsOf(mutableShape(other_shape), LOC_ASSIGN), LOC_ASSIGN);
    if (!cal) return *this;
    GEOM_COMP* made = nullptr;
    cal->makeIntoAShape(&made);
    delete cal;
    if (statusFailed()) return *this;
    // With no shape made and no error, the geometry stays and the display settings alone are taken
    // over.
    if (made) {
        made->copyTo(this);
        delete made;
        if (statusFailed()) return *this;
    }
    copyDisplaySettings(&other_shape);
    return *this;
}

void GEOM_COMP::combineInPlace(const GEOM_COMP& other, SET_OPERATION operation) {
    ENGINE_ROUTINE;
    if (&other == this) return;
    GEOM_COMP* result = nullptr;
    if (operation == SET_UNION) plus(other, &result);
    else if (operation == SET_DIFFERENCE) minus(other, &result);
    else intersect(other, &result);
    // A null result without an error leaves this shape unchanged. The result is copied from, not
    // adopted, so it is deleted below in either case.
    if (result && !statusFailed()) _takeCombined(*result);
    delete result;
}

void GEOM_COMP::_takeCombined(GEOM_COMP& result) { result.copyTo(this); }

void GEOM_COMP::plusInPlace(const GEOM_COMP& other_shape) { combineInPlace(other_shape, SET_UNION); }
void GEOM_COMP::minusInPlace(const GEOM_COMP& other_shape) { combineInPlace(other_shape, SET_DIFFERENCE); }
void GEOM_COMP::intersectInPlace(const GEOM_COMP& other_shape) { combineInPlace(other_shape, SET_OVERLAP); }

// Makes the area of the picture box outside this shape into a new shape owned by the caller. The
// box is in-out: it is widened to hold the shape, so a picture spanning 0 to 100 across and a
// shape spanning 90 to 120 leave it at 0 to 120. The output stays null on failure.
void GEOM_COMP::invertDuplicateIntoGeomCompByBBox(GEOM_COMP** out_a_shape_ptr, BBOX& picture_bbox) {
    ENGINE_ROUTINE;
    *out_a_shape_ptr = nullptr;
    BBOX own;
    viewBBox(own);
    if (statusFailed()) return;
    if (picture_bbox.isEmpty()) picture_bbox = own;
    else if (!own.isEmpty()) picture_bbox.expandToInclude(own);

    // The loops leave the cache: the calculator takes them over.
    LOOP_LIST* loops = viewLoopListPtr();
    if (statusFailed()) return;
    // Clearing the member moves ownership to this routine. Otherwise the shape would keep a
    // pointer to loops that are deleted or adopted below; the next viewLoopListPtr call builds new
    // ones.
    cached_loops_ = nullptr;
    // A single loop is replaced by the list of its sub-loops. That search may yield null, which
    // the test below sends to the branch without an outline.
    if (loops->viewNumLoops() == 1) {
        LOOP_LIST* sub_loops = nullptr;
        loops->findSubLoopList(&sub_loops);
        delete loops;
        if (statusFailed()) {
            delete sub_loops;
            return;
        }
        loops = sub_loops;
    }
    GEOM_COMP* made = nullptr;
    SHAPE_SET_CAL* cal = nullptr;
    // Fewer than three vertices can't enclose an area, so there would be nothing to cut out of the
    // picture.
    if (loops && loops->viewTotalVertexCount() > 2) {
        cal = new (std::nothrow) SHAPE_SET_CAL(&loops);
        if (cal && !statusFailed()) cal->invertDuplicateIntoGeomCompByBBox(&made, picture_bbox);
    } else {
        // No usable outline: the whole picture, one pixel beyond it.
        BBOX grown(picture_bbox.top - 1, picture_bbox.left - 1, picture_bbox.right + 1, picture_bbox.bottom + 1);
        cal = new (std::nothrow) SHAPE_SET_CAL(grown);
        if (cal && !statusFailed()) cal->makeIntoAShape(&made);
    }
    if (!cal) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INVERT);
    // Frees the list when no calculator adopted it; after adoption the pointer is null and this
    // does nothing.
    delete loops;
    delete cal;
    if (made && !statusFailed()) made->copyDisplaySettings(this);
    if (statusFailed()) {
        delete made;
        return;
    }
    *out_a_shape_ptr = made;
}

// Makes a polyline version owned by the caller. A shape that already is one, at zoom exactly 1, is
// simply duplicated; anything else is flattened by the calculator. A null output without an error
// means that too few vertices were left.
void GEOM_COMP::generatePolyStr(GEOM_COMP** out_a_shape_ptr, const float& zoom_factor) {
    ENGINE_ROUTINE;
    *out_a_shape_ptr = nullptr;
    if (viewKind() == GEOM_KIND_POLYSTR && zoom_factor == 1.0f) {
        // Always a fresh object, even inside a graph copy.
        ENTITY_TABLE* table = ENTITY_TABLE::viewCurrent();
        ENTITY_TABLE::setCurrent(nullptr);
        OP_RASTER_MGR* mgr = nullptr;
        viewOpRasterMgr(&mgr);
        Boolean is_new = FALSE;
        duplicate(out_a_shape_ptr, mgr, &is_new);
        // No return may be placed between clearing the table and this line, or an enclosing graph
        // copy would go on without its table.
        ENTITY_TABLE::setCurrent(table);
        return;
    }
    auto* cal = new (std::nothrow) SHAPE_SET_CAL(this);
    if (!cal) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_POLY);
        return;
    }
    GEOM_COMP* made = nullptr;
    if (!statusFailed()) cal->generatePolyStr(&made, zoom_factor);
    delete cal;
    if (!made || statusFailed()) {
        delete made;
        return;
    }
    // Two vertices or fewer give no area, so such a result is dropped without an error.
    if (made->viewNumVertices() > 2) {
        made->copyDisplaySettings(this);
        if (!statusFailed()) {
            *out_a_shape_ptr = made;
            return;
        }
    }
    delete made;
}

// Appends one entry to the list on success: the border band, or a one-point shape where there is
// none. TRUE means degenerate or failed, so callers must look at the status to tell the two apart.
Boolean GEOM_COMP::viewBorderShape(SHAPE_LIST* out_list, float inner_width, float outer_width,
                                   SHAPE_LIST* reference_list, float fineness) {
    ENGINE_ROUTINE;
    if (!out_list) {
        reportInvalidInvocation(LOC_BORDER_LIST);
        return TRUE;
    }
    // The reference shape at the list's next position (or the last one).
    GEOM_COMP* reference = nullptr;
    if (reference_list && reference_list->viewCount() > 0) {
        // The list's current length serves as the position, so repeated calls with the same list
        // walk through the references. With five references, a list of two entries picks index 2
        // and one of seven picks index 4, the last.
        reference_list->viewAt(std::min(out_list->viewCount(), reference_list->viewCount() - 1), &reference);
        if (statusFailed()) return TRUE;
    }
    GEOM_COMP* border = nullptr;
    Boolean degenerate = TRUE;
    if (reference && !isIdentity3x3(reference->viewTransformMatrix())) {
        // Measured in the reference's untransformed frame: a copy of this
        // shape is put through the adjugate of the reference's matrix (this
        // shape, its cached loops and its layer stay as they are).
        ENTITY_TABLE* table = ENTITY_TABLE::viewCurrent();
        ENTITY_TABLE::setCurrent(nullptr);
        GEOM_COMP* copy = nullptr;
        OP_RASTER_MGR* mgr = nullptr;
        viewOpRasterMgr(&mgr);
        Boolean is_new = FALSE;
        duplicate(&copy, mgr, &is_new);
        // Restored before the checks that may return, so that an early exit can't leave the
        // current table cleared.
        ENTITY_TABLE::setCurrent(table);
        std::unique_ptr<GEOM_COMP> owned(copy);
        if (statusFailed() || !copy) return TRUE;
        copy->setRecordingSuppressed(TRUE);
        float undo[3][3];
        // The adjugate is the inverse times the determinant. In a perspective mapping that common
        // factor cancels in the division by the third coordinate, so it undoes an invertible
        // matrix without dividing by the determinant.
        adjoint3x3(reference->viewTransformMatrix(), undo);
        copy->perspective(undo, nullptr, nullptr, nullptr, nullptr, BBOX());
        if (statusFailed()) return TRUE;
        degenerate = copy->_viewBorderShape(&border, inner_width, outer_width, fineness);
    } else {
        degenerate = _viewBorderShape(&border, inner_width, outer_width, fineness);
    }
    std::unique_ptr<GEOM_COMP> made(border);
    if (statusFailed()) return TRUE;
    if (!made) {
        // No band: the shape stands in the list as its centroid.
        LONG_POINT c;
        viewCentroid(c);
        if (statusFailed()) return TRUE;
        const FLOAT_POINT point(static_cast<float>(c.x), static_cast<float>(c.y));
        made.reset(POLYPOINT::create(&point, 1));
        if (!made) return TRUE;
        degenerate = TRUE;
    }
    out_list->addAtEnd(made.get());
    if (statusFailed()) return TRUE;
    // The list takes over the entry once adding has succeeded. Releasing earlier would leak it on
    // failure; not releasing would delete a shape the list still holds.
    made.release();
    return degenerate;
}

// Builds the band in a centred, zoomed frame: move a copy to the origin, scale, flatten, clean up,
// compute the band, then undo the zoom and the move. TRUE with a null output and no error means no
// band could be made; viewBorderShape then puts the centroid in its place.
Boolean GEOM_COMP::_viewBorderShape(GEOM_COMP** out_a_shape_ptr, const float iner_width, const float outer_width,
                                    float fineness) {
    ENGINE_ROUTINE;
    *out_a_shape_ptr = nullptr;
    FLOAT_POINT centre;
    viewCentroid(centre);
    if (statusFailed()) return TRUE;

    // The loops are flattened about the centroid at a zoom that suits the
    // shape's size. They come from a copy moved there, so that the shape
    // itself neither moves nor records anything (moving it there and back
    // would let its vertices drift).
    GEOM_COMP* moved = nullptr;
    duplicate(&moved, nullptr, nullptr);
    if (statusFailed()) return TRUE;
    moved->setRecordingSuppressed(TRUE);
    moved->moveBy(FLOAT_POINT(-centre.x, -centre.y));
    LOOP_LIST* loops = statusFailed() ? nullptr : newLoopsOf(*moved, LOC_BORDER);
    delete moved;
    if (!loops) return TRUE;
    FLOAT_BBOX box;
    // Taken from the unmoved shape, which serves because only width and height are used and a move
    // changes neither.
    viewBBox(box);
    const float w = box.isEmpty() ? 0.0f : box.right - box.left;
    const float h = box.isEmpty() ? 0.0f : box.bottom - box.top;
    float zoom = 1.2f, tolerance = 0.2f;
    _borderZoom(w, h, &zoom, &tolerance);
    // A higher fineness flattens more closely and its sign is ignored: 0 keeps the tolerance, 1
    // halves it, so 0.7 becomes 0.35. Adding one also rules out a division by zero.
    tolerance /= std::fabs(fineness) + 1.0f;
    LOOP_LIST* polylines = nullptr;
    // Scaling comes before flattening, so the tolerance applies to enlarged loops: at zoom 2 a
    // tolerance of 1.7 amounts to 0.85 in the shape's own units.
    loops->scale(zoom);
    if (!statusFailed()) loops->generatePolyStr(&polylines, tolerance);
    delete loops;
    if (statusFailed() || !polylines || polylines->viewTotalVertexCount() < 3) {
        delete polylines;
        return TRUE;
    }

    // From here the polylines belong to the calculator, or are already deleted if it could not be
    // made, so the early return leaks nothing.
    SHAPE_SET_CAL* cal = newCalculator(polylines, LOC_BORDER);
    if (!cal) return TRUE;
    SHAPE_SET_CAL* border = nullptr;
    Boolean degenerate = FALSE;
    cal->cleanUp(0.5f);
    // The widths are zoomed to match the loops and the result is scaled back below: at zoom 2 a
    // width of 3 is applied as 6 and returns to 3.
    if (!statusFailed()) degenerate = cal->viewBorderShapeSetCal(&border, zoom * iner_width, zoom * outer_width);
    GEOM_COMP* made = nullptr;
    if (border && !statusFailed()) {
        border->scaleBy(1.0f / zoom);
        if (!statusFailed()) border->makeIntoAShape(&made);
        if (made && !statusFailed()) made->copyDisplaySettings(this);
    }
    delete border;
    if (!statusFailed() && !degenerate) {
        if (!made) degenerate = TRUE;
        else if (iner_width == outer_width) {
            const std::int32_t n = loopCountOf(*made);
            const std::int32_t l = loopCountOf(*this);
            if (!(l <= n && n <= l + 1)) degenerate = TRUE;
        }
    }
    if (made && !statusFailed()) {
        // Undoes the centring of the copy. It has to follow the scaling back, since the centroid
        // is in unzoomed units.
        made->moveBy(centre);
        if (!statusFailed()) made->resetTransformMatrix();
    }
    delete cal;
    if (statusFailed()) {
        delete made;
        return TRUE;
    }
    *out_a_shape_ptr = made;
    return degenerate;
}

// The base shape has no element data to count: the call is reported as invalid and the counts are
// left as they were.
void GEOM_COMP::viewElmtCounts(int&, int&, int&, int&) {
    reportInvalidInvocation("GEOM_COMP::viewElmtCounts( int&, int&, int&, int& )");
}
void GEOM_COMP::createElmtsData(std::int16_t&, std::int16_t**, std::int32_t, int&, std::int32_t**, std::int32_t, int&,
                                float**, std::int32_t) {
    reportInvalidInvocation("GEOM_COMP::createElmtsData( short&, short**, int&, unsigned long**, int&, float** )");
}

// Appends one element, its kind, loop sizes and coordinates, to three parallel arrays and advances
// their positions. An array passed as null is allocated here and its capacity argument ignored;
// one that is supplied must have room. Arrays and positions change only after all checks have
// passed, so a failed call leaves them as they were.
void GEOM_COMP::_appendElmtsData(std::int16_t kind, const std::int32_t* sizes, std::int32_t size_count,
                                 const float* coordinates, std::int32_t coordinate_count, std::int16_t& num_kinds,
                                 std::int16_t** kinds, std::int32_t kinds_capacity, int& loop_pos,
                                 std::int32_t** loop_sizes, std::int32_t loops_capacity, int& coord_pos,
                                 float** coords, std::int32_t coords_capacity, const char* location) {
    ENGINE_ROUTINE;
    // The ends are computed in 64 bits because a position near the 32-bit limit plus a count would
    // overflow before it could be compared.
    const std::int64_t kinds_end = std::int64_t{num_kinds} + 1;
    const std::int64_t loops_end = std::int64_t{loop_pos} + size_count;
    const std::int64_t coords_end = std::int64_t{coord_pos} + coordinate_count;
    if (num_kinds < 0 || loop_pos < 0 || coord_pos < 0 || kinds_end > INT16_MAX || loops_end > INT32_MAX ||
        coords_end > INT32_MAX) {
        reportError(ANALYTIC_SMALL_BUFFER, MSG_ANALYTIC_SMALL_BUFFER, location);
        return;
    }
    std::unique_ptr<std::int16_t[]> made_kinds;
    std::unique_ptr<std::int32_t[]> made_loops;
    std::unique_ptr<float[]> made_coords;
    if (!*kinds) {
        made_kinds.reset(new (std::nothrow) std::int16_t[static_cast<std::size_t>(kinds_end)]());
        kinds_capacity = static_cast<std::int32_t>(kinds_end);
    }
    if (!*loop_sizes) {
        // Sized to the end position, not just the new entries: position 4 with 2 sizes gives six
        // elements, the first four zero. At least one element is requested, so that an empty
        // append still yields an array.
        made_loops.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(std::max<std::int64_t>(loops_end, 1))]());
        loops_capacity = static_cast<std::int32_t>(loops_end);
    }
    if (!*coords) {
        made_coords.reset(new (std::nothrow) float[static_cast<std::size_t>(std::max<std::int64_t>(coords_end, 1))]());
        coords_capacity = static_cast<std::int32_t>(coords_end);
    }
    // Checked for all three together; whichever arrays were obtained are freed by their owners on
    // return.
    if ((!*kinds && !made_kinds) || (!*loop_sizes && !made_loops) || (!*coords && !made_coords)) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    if (kinds_end > kinds_capacity || loops_end > loops_capacity || coords_end > coords_capacity) {
        reportError(ANALYTIC_SMALL_BUFFER, MSG_ANALYTIC_SMALL_BUFFER, location);
        return;
    }
    std::int16_t* k_out = made_kinds ? made_kinds.get() : *kinds;
    std::int32_t* l_out = made_loops ? made_loops.get() : *loop_sizes;
    float* c_out = made_coords ? made_coords.get() : *coords;
    k_out[num_kinds] = kind;
    for (std::int32_t k = 0; k < size_count; ++k) l_out[loop_pos + k] = sizes[k];
    for (std::int32_t i = 0; i < coordinate_count; ++i) c_out[coord_pos + i] = coordinates[i];
    // Ownership passes to the caller now that nothing further can fail. The arrays come from
    // new[], so they must be freed with delete[].
    if (made_kinds) *kinds = made_kinds.release();
    if (made_loops) *loop_sizes = made_loops.release();
    if (made_coords) *coords = made_coords.release();
    // The narrowing casts can't lose anything, as the ends were checked against these types'
    // limits above.
    num_kinds = static_cast<std::int16_t>(kinds_end);
    loop_pos = static_cast<int>(loops_end);
    coord_pos = static_cast<int>(coords_end);
}
