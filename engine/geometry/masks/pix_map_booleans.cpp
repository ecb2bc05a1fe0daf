// PIX_MAP: union, difference, overlap and assignment with any shape, the
// border band, and the element data by which a mask describes itself.
//
// Everything is done on pixels: copies of masks, and add and remove of a
// whole shape's interior through a fill interpreter (for a mask, its set
// pixels; for a vector shape, the pixels whose centres it covers).
#include <memory>
#include <new>

#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/masks/pix_map_bits.h"

namespace {

// Location texts handed to reportError and PIX_MAP::create, so that a failure names the operation
// that ran into it. LOC_MINUS also serves _viewBorderShape, which subtracts one mask from another.
constexpr const char* LOC_PLUS = "Status_Code PIX_MAP::plus(const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr)";
constexpr const char* LOC_MINUS =
    "Status_Code PIX_MAP::minus(const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr)";
constexpr const char* LOC_INTERSECT =
    "Status_Code PIX_MAP::intersect(const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr)";
constexpr const char* LOC_ASSIGN = "GEOM_COMP&  PIX_MAP::operator = (const GEOM_COMP& other_shape)";
constexpr const char* LOC_ELEMENTS = "PIX_MAP::createElmtsData()";

// Drops const because add and remove take a non-const shape pointer.
GEOM_COMP* mutableShape(const GEOM_COMP& shape) { return const_cast<GEOM_COMP*>(&shape); }

// Null means the allocation failed and the error is already reported, so callers just return. The
// nothrow form of new is what makes the null test meaningful; plain new would throw instead.
std::unique_ptr<FILL_INTERP> newFill(const char* location) {
    ENGINE_ROUTINE;
    std::unique_ptr<FILL_INTERP> fill(new (std::nothrow) FILL_INTERP);
    if (!fill) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return fill;
}

// A full copy of the mask (matrix and records included) without a raster
// manager; null after a failure.
std::unique_ptr<PIX_MAP> duplicateOf(const PIX_MAP& mask) {
    ENGINE_ROUTINE;
    GEOM_COMP* copy = nullptr;
    const_cast<PIX_MAP&>(mask).duplicate(&copy, nullptr, nullptr);
    // A failed duplicate may still have handed back an object, which is deleted here because no
    // smart pointer holds it yet.
    if (statusFailed()) {
        delete copy;
        return nullptr;
    }
    return std::unique_ptr<PIX_MAP>(static_cast<PIX_MAP*>(copy));
}

// The mask grown by n pixels (n > 0) or shrunk by -n (n < 0).
void growBy(PIX_MAP& mask, std::int32_t n) {
    // Zero leaves the mask untouched; -2 becomes shrinkBy(2), since the shrink distance is passed
    // as a positive number.
    if (n > 0) mask.expandBy(n);
    else if (n < 0) mask.shrinkBy(-n);
}

}  // namespace

// Sets or clears in this mask the pixels set in other_mask, row by row within the other's bounding
// box. An empty other mask, or one without rows, changes nothing.
void PIX_MAP::_combineMask(const PIX_MAP& other_mask, bool set) {
    ENGINE_ROUTINE;
    PIX_MAP& other = const_cast<PIX_MAP&>(other_mask);
    // The stored box may be marked inexact after an earlier clear, so it is brought up to date
    // before it bounds the loop below.
    other._updateBBox();
    if (statusFailed()) return;
    const BBOX source = other.viewStoredBBox();
    if (source.isEmpty() || !other.viewRows()) return;
    // Only setting can need new room; clearing pixels outside this mask's rows has no effect.
    if (set) _expandToInclude(source);
    if (statusFailed() || !viewRows()) return;
    // Read after _expandToInclude, which can move the row box. Its left edge is the pixel column
    // of bit 0: with area.left 10 and row boxes starting at 8 and 0, the source bit is 2 and the
    // target bit 10.
    const BBOX row_box = viewRowBBox(), other_row_box = other.viewRowBBox();
    BBOX area = source;
    if (!set) {
        source.intersect(row_box, area);
        if (area.isEmpty()) return;
    }
    _redraw();
    if (statusFailed()) return;
    // Both edges are inclusive, so columns 3 to 10 are 8 pixels.
    const std::int32_t width = area.right - area.left + 1;
    for (std::int32_t y = area.top; y <= area.bottom; ++y) {
        PERS_BIT_ARRAY* from = other.viewRowAt(y);
        // A row missing on either side is skipped, unless the lookup failed, which ends the loop.
        PERS_BIT_ARRAY* to = from ? viewRowAt(y) : nullptr;
        if (!to) {
            if (statusFailed()) return;
            continue;
        }
        pixmapbits::combineBits(from->viewWords(), from->viewWordCount(), area.left - other_row_box.left,
                                to->viewWords(), area.left - row_box.left, width, set);
    }
    // Clearing may remove pixels on the edge of the box, so the box can no longer be taken as
    // tight. Setting keeps an exact box exact, because the union of two tight boxes is tight.
    if (!set) {
        _setBBoxExact(FALSE);
    } else if (isBBoxExact()) {
        BBOX box = viewStoredBBox();
        box.expandToInclude(source);
        setBodyBBox(SHAPE_BBOX_OFFSET, box);
    }
    _redraw();
}

// interp is used only for shapes that are not masks.
void PIX_MAP::_applyShape(GEOM_INTERP* interp, const GEOM_COMP& shape, bool set) {
    // A mask is combined word by word; any other shape through the
    // interpreter's pixel rows. Both set exactly the shape's pixels.
    if (const auto* mask = dynamic_cast<const PIX_MAP*>(&shape)) _combineMask(*mask, set);
    else if (set) add(interp, mutableShape(shape));
    else remove(interp, mutableShape(shape));
}

// Unlike duplicateOf, the copy gets this mask's raster manager. The caller owns the result; null
// means failure.
PIX_MAP* PIX_MAP::_copyMask(const char* location) const {
    ENGINE_ROUTINE;
    auto& self = const_cast<PIX_MAP&>(*this);
    OP_RASTER_MGR* mgr = nullptr;
    self.viewOpRasterMgr(&mgr);
    std::unique_ptr<PIX_MAP> copy(PIX_MAP::create(mgr, location));
    if (!copy) return nullptr;
    BIT_ROW_ARRAY* rows = self.viewRows();
    BIT_ROW_ARRAY* rows_copy = nullptr;
    // A mask without rows skips this and yields a copy without rows.
    if (rows && !statusFailed()) rows->duplicate(nullptr, &rows_copy);
    // Until _setRows takes them over, the duplicated rows belong to this function and must be
    // deleted on failure.
    if (statusFailed()) {
        delete rows_copy;
        return nullptr;
    }
    copy->_setRows(rows_copy, viewRowBBox(), viewStoredBBox(), isBBoxExact());
    if (!statusFailed()) copy->copyDisplaySettings(this);
    if (statusFailed()) return nullptr;
    return copy.release();
}

// The result pointer is written only on success, and the caller then owns the new mask. A union
// with itself is just the copy.
void PIX_MAP::plus(const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr) const {
    ENGINE_ROUTINE;
    std::unique_ptr<PIX_MAP> result(_copyMask(LOC_PLUS));
    if (!result) return;
    if (&other_shape != this) {
        std::unique_ptr<FILL_INTERP> fill = newFill(LOC_PLUS);
        if (!fill) return;
        result->_applyShape(fill.get(), other_shape, true);
        if (statusFailed()) return;
    }
    *result_shp_ptr_ptr = result.release();
}

void PIX_MAP::minus(const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr) const {
    ENGINE_ROUTINE;
    std::unique_ptr<PIX_MAP> result = duplicateOf(*this);
    if (!result) return;
    // The mask less itself is a copy of the mask, not an empty mask.
    if (&other_shape != this) {
        std::unique_ptr<FILL_INTERP> fill = newFill(LOC_MINUS);
        if (!fill) return;
        result->_applyShape(fill.get(), other_shape, false);
        if (statusFailed()) return;
    }
    *result_shp_ptr_ptr = result.release();
}

void PIX_MAP::intersect(const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr) const {
    ENGINE_ROUTINE;
    // The mask's overlap with itself is the mask (not a lost shape).
    if (&other_shape == this) {
        PIX_MAP* copy = _copyMask(LOC_INTERSECT);
        if (copy) *result_shp_ptr_ptr = copy;
        return;
    }
    // One interpreter serves both subtractions. With this covering pixels 1 to 5 of a row and
    // other 4 to 8, outside keeps 1 to 3 and result keeps 4 and 5.
    std::unique_ptr<FILL_INTERP> fill = newFill(LOC_INTERSECT);
    if (!fill) return;
    // outside := this less other; result := this less outside.
    std::unique_ptr<PIX_MAP> outside(_copyMask(LOC_INTERSECT));
    if (!outside) return;
    outside->_applyShape(fill.get(), other_shape, false);
    if (statusFailed()) return;
    std::unique_ptr<PIX_MAP> result(_copyMask(LOC_INTERSECT));
    if (!result) return;
    result->_applyShape(fill.get(), *outside, false);
    if (statusFailed()) return;
    *result_shp_ptr_ptr = result.release();
}

PIX_MAP& PIX_MAP::operator=(const GEOM_COMP& other_shape) {
    ENGINE_ROUTINE;
    // Without this return, self-assignment would clear the very pixels it is about to read.
    if (&other_shape == this) return *this;
    OP_RASTER_MGR* mgr = nullptr;
    viewOpRasterMgr(&mgr);
    // Clearing works by subtracting a separate copy, so the rows being read are not the rows being
    // changed.
    std::unique_ptr<PIX_MAP> old(PIX_MAP::create(mgr, LOC_ASSIGN));
    if (!old) return *this;
    copyTo(old.get());
    if (statusFailed()) return *this;
    std::unique_ptr<FILL_INTERP> fill = newFill(LOC_ASSIGN);
    if (!fill) return *this;
    // Every pixel of the mask cleared (the rows stay), then the other's set.
    _applyShape(fill.get(), *old, false);
    if (!statusFailed()) _applyShape(fill.get(), other_shape, true);
    return *this;
}

// Goes through operator=, so this object stays in place and takes over the result's pixels; result
// itself is not released here.
void PIX_MAP::_takeCombined(GEOM_COMP& result) { *this = result; }

// Builds the band as the mask grown by outer_width less the mask grown by iner_width; negative
// widths shrink. Widths -1 and 2 give a band from one pixel inside the edge to two outside.
// Returns TRUE with a null shape on failure, FALSE on success.
Boolean PIX_MAP::_viewBorderShape(GEOM_COMP** out_a_shape_ptr, const float iner_width, const float outer_width,
                                  float) {
    ENGINE_ROUTINE;
    *out_a_shape_ptr = nullptr;
    std::unique_ptr<PIX_MAP> band = duplicateOf(*this);
    if (!band) return TRUE;
    // The cast cuts toward zero: 2.7 grows by 2, -1.5 shrinks by 1.
    growBy(*band, static_cast<std::int32_t>(outer_width));
    if (statusFailed()) return TRUE;
    // Equal widths skip the subtraction and return the whole resized mask rather than an empty
    // band.
    if (iner_width != outer_width) {
        std::unique_ptr<PIX_MAP> inner = duplicateOf(*this);
        if (!inner) return TRUE;
        growBy(*inner, static_cast<std::int32_t>(iner_width));
        if (statusFailed()) return TRUE;
        std::unique_ptr<FILL_INTERP> fill = newFill(LOC_MINUS);
        if (!fill) return TRUE;
        band->_applyShape(fill.get(), *inner, false);
        if (statusFailed()) return TRUE;
    }
    *out_a_shape_ptr = band.release();
    return FALSE;
}

// The counts do not depend on the pixels, because the mask describes itself by its bounding box,
// one loop of four corners.
void PIX_MAP::viewElmtCounts(int& num_shapes, int& num_loops, int& num_points, int& num_coords) {
    num_shapes = 1;
    num_loops = 1;
    num_points = 4;
    num_coords = 4;
}

void PIX_MAP::createElmtsData(std::int16_t& num_kinds, std::int16_t** kinds, std::int32_t kinds_capacity, int& loop_pos,
                              std::int32_t** loop_sizes, std::int32_t loops_capacity, int& coord_pos, float** coords,
                              std::int32_t coords_capacity) {
    ENGINE_ROUTINE;
    FLOAT_BBOX b;
    viewBBox(b);
    if (statusFailed()) return;
    const std::int32_t loop[1] = {4};
    // Four x, y pairs running left-top, left-bottom, right-bottom, right-top, hence 8 floats for
    // the loop size of 4.
    const float corners[8] = {b.left, b.top, b.left, b.bottom, b.right, b.bottom, b.right, b.top};
    _appendElmtsData(GEOM_KIND_POLYSTR, loop, 1, corners, 8, num_kinds, kinds, kinds_capacity, loop_pos, loop_sizes,
                     loops_capacity, coord_pos, coords, coords_capacity, LOC_ELEMENTS);
}
