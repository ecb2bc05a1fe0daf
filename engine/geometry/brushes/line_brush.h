// LINE_BRUSH (class id 193, body 12, no link, kind 803): the interpreter
// that draws a shape's outline as a line of a fixed width. The shape's
// vertices are taken as a polyline and every segment is covered by a filled
// rectangle as wide as the line, with square ends reaching half the width
// beyond each vertex; each rectangle's coverage comes from the interior
// loader of a four-cornered polygon, anti-aliased when the shape is. It
// serves the line tool; the session keeps one ("LineBrush").
//
// Body: 4 lineWidth (int32, 0 to 1000; new 1), 8 reserved.
// Margin m = 1 + trunc(trunc(lineWidth x 1.4142136) / 2) grows every box:
// 1 for widths 0 and 1, 2 for 2, 3 for 3, 8 for 10.
//
// A pass (the walk's state is the object's own):
//  1. initForInterpreting(n): the pass starts afresh; the anti-alias flag
//     is taken from the shape. setROI(roi): the grown region of interest
//     (roi grown by m) becomes the shape's point-path box; the pass starts
//     afresh too.
//  2. interpretGeom(list, complete): the list is emptied. A shape of fewer
//     than 2 vertices gives an empty, complete pass. Segments are delivered
//     in vertex order, each wholly before the next: from (x0, y0) to
//     (x1, y1), with (ux, uy) the unit direction, a = ux hw, b = uy hw (hw
//     half the width) the corners (x0 - a - b, y0 + a - b), (x0 - a + b,
//     y0 - a - b), (x1 + a + b, y1 - a + b), (x1 + a - b, y1 + a + b).
//     Repeated vertices make no segment; a segment whose corners' integer
//     box misses the grown region builds no polygon. A full list inside a
//     segment returns incomplete and the next call resumes that segment
//     where it stopped. A closed shape's line stops at its last vertex.
//  3. endInterpreting: the pass ends; an interpretGeom after it, or before
//     any initForInterpreting or setROI, reports -47603
//     "initForInterpreting( ) has not been called". A pass that completed
//     without endInterpreting draws the polyline again from its first
//     vertex on the next call.
// After a failure inside the walk the segment polygon goes and the next
// call starts the polyline again.
//
// Codes: -47600 "illegal line width" at "LINE_BRUSH::setLineWidth( long
// width )" (the width kept); 1 "The process has run out of virtual memory"
// at the walk's location or "LINE_BRUSH::duplicate( GEOM_INTERP
// **geom_interp_ptr_ptr )".
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"
#include "engine/geometry/brushes/brush.h"

class CONSTRAINED_STR;
class FLOAT_POINT_ARRAY;

inline constexpr Status_Code LINE_BRUSH_ILLEGAL_WIDTH = -47600;
inline constexpr const char* MSG_LINE_BRUSH_ILLEGAL_WIDTH = "illegal line width";
inline constexpr Status_Code LINE_BRUSH_NOT_INITIALIZED = -47603;
inline constexpr const char* MSG_LINE_BRUSH_NOT_INITIALIZED = "initForInterpreting( ) has not been called";

class LINE_BRUSH : public BRUSH_BASE {
public:
    static constexpr Otype CLASS_ID = 193;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t LINE_WIDTH_OFFSET = 4;
    static constexpr std::int32_t MAX_WIDTH = 1000;

    explicit LINE_BRUSH(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~LINE_BRUSH() override;

    // A width from 0 to 1000 is kept; any other reports -47600.
    void setLineWidth(long width);
    void viewLineWidth(long& width) const noexcept override { width = viewBodyInt32(LINE_WIDTH_OFFSET); }
    // The margin of the width.
    static std::int32_t marginOf(std::int32_t width) noexcept;
    std::int32_t viewMargin() const noexcept { return marginOf(viewBodyInt32(LINE_WIDTH_OFFSET)); }

    // setLineWidth(trunc(max(1, lineWidth x sx))); sy is not used.
    void resizeBy(const float sx, const float sy) override;
    void duplicate(GEOM_INTERP** out, OP_RASTER_MGR* mgr = nullptr, Boolean* created = nullptr) override;
    // The shape's integer box grown by m (empty without a shape).
    void viewOpBBox(BBOX& op_bbox) override;
    // The point's pixel grown by m.
    void viewAffectedBBox(const LONG_POINT& point, BBOX& box) const override;
    void initForInterpreting(long reduce_fact) override;
    void setROI(const BBOX& roi_bbox) override;
    void endInterpreting() override;
    void interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean one_plop_at_a_time = FALSE) override;
    // fadeFlag and lineWidth into another line brush.
    void copyParamsTo(GEOM_INTERP* target) override;
    // Another line brush of the same width.
    Boolean isEquivalent(const GEOM_INTERP* other) const override;
    // The width between the versions of this brush in a and b (when it is
    // in both and newer in b): trunc(A + (B - A) t + 0.5); FALSE otherwise.
    Boolean interpolateObjects(PERS_OBJECT_FILE* a, PERS_OBJECT_FILE* b, float t) override;

    // The walk's state, for the tests.
    Boolean isInStroke() const noexcept { return in_stroke_ ? TRUE : FALSE; }
    Boolean isStrokeDone() const noexcept { return stroke_done_ ? TRUE : FALSE; }
    Boolean isSegmentInProgress() const noexcept { return segment_in_progress_ ? TRUE : FALSE; }
    const BBOX& viewGrownROI() const noexcept { return grown_roi_; }

private:
    // The walk's clean-up after a failure: the polygon goes, the pass ends.
    void abandonWalk() noexcept;

    // Run-time state (not stored).
    Boolean anti_aliased_ = FALSE;
    bool segment_in_progress_ = false;
    std::int32_t vertex_count_ = 0;
    FLOAT_POINT p0_;
    FLOAT_POINT p1_;
    BBOX roi_;
    BBOX grown_roi_;
    std::unique_ptr<CONSTRAINED_STR> polygon_;  // the segment being delivered
    std::int32_t next_vertex_ = 0;
    bool in_stroke_ = true;
    bool stroke_done_ = true;
};

// Registers the line brush's load constructor.
void registerLineBrushClass();
