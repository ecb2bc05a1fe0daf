// GRAPH_LINE: an editable tone curve in a small graph box: a row of control
// points in the box's pixel coordinates (y growing downwards, x increasing),
// joined by straight segments or by a smooth curve. Asked for the output of
// an input level x in 0..1, it finds where the vertical line through x's
// column crosses the curve and answers the crossing's height in the box as
// a fraction. The picture's and the colour corrections' GRAPH_LINE_LISTs
// (engine/model/picture/root_lists.h) hold and own the lines.
//
// Stored body (class id 43, 28 bytes, little-endian, offsets in the body):
//   0  4  the in-memory header (never written by the line)
//   4  1  enabled: 1 the curve maps levels, 0 levels pass unchanged
//   5  1  curve mode: 0 straight segments, any other value the smooth curve
//   6  2  padding
//   8 16  the graph box (top, left, right, bottom; int32 each)
//  24  4  colour 0x00BBGGRR: red, green and blue x 255 each truncated, red in
//         the low byte
// Links (8 bytes): link 1 the control points, a FLOAT_POINT_ARRAY (class id
// 22) owned by the line.
//
// In memory only: the drawing width (1), the display flag (TRUE: the knots
// are drawn) and two shapes that show the points, a POLYSTR for straight mode
// and a POLYCUR for curve mode; the active one (by curve mode) takes the
// line's point array as its vertices (link 2) when the line draws, the other
// none. The line owns both shapes and its array (a linked array in a file
// belongs to the file once the file unloads it).
//
// A new line of n >= 2 points in a box of width w and height h (right - left
// + 1, bottom - top + 1): s := (min(w, h) - 1) / (n - 1) in single precision;
// x_i := left + i s, y_i := top + i s (by repeated addition of s); then y_i
// := bottom - trunc(y_i - top). Point 0 lies at (left, bottom), the last at
// (left + min(w, h) - 1, bottom - (min(w, h) - 1)): in the box (0, 0, 128,
// 128) with 7 points x = 0, 21.33, 42.67, 64, 85.33, 106.67, 128 and y =
// 128, 107, 86, 64, 43, 22, 0. A new line is enabled, in straight mode.
//
// Evaluation (x in 0..1):
//  1. not enabled: y := x, found TRUE;
//  2. m := trunc((right - left) x + left);
//  3. P_0.x = m: the crossing is P_0;
//  4. else the first segment with P_i.x < m <= P_(i+1).x is intersected with
//     the vertical segment (m, top)-(m, bottom): in straight mode the straight
//     segment (STRLINE), in curve mode the Catmull-Rom cubic through P_(i-1),
//     P_i, P_(i+1), P_(i+2) (CURLINE; P_0 stands for P_(i-1) on the first
//     segment, P_(n-1) for P_(i+2) on the last);
//  5. a column outside the points' span (m below P_0.x or past P_(n-1).x)
//     crosses the nearest end point;
//  6. with a crossing: t := (bottom - crossing y) / (bottom - top), held to
//     0..1 (0 when not a number), y := 1 - t. Without one (found FALSE) y
//     keeps what it held.
// A line whose points run from (left, bottom) to (right, top), as a new
// line's do, maps x to 1 - x. The evaluation keeps its working lines on the
// call's stack, so evaluations may run on several threads at once.
//
// Failures: 1 "The process has run out of virtual memory" at
// "GRAPH_LINE::GRAPH_LINE( const BBOX&, const COLOR&, long, ImplConstr )"
// (the point array; the line is then left without one), "GRAPH_LINE::
// _initializeGeom( )" (either shape; both are then deleted and left empty),
// "GRAPH_LINE::duplicate( GRAPH_LINE **g_line_ptr_ptr )" and
// "GRAPH_LINE::_copyTo( GRAPH_LINE *graph_line_ptr )". Evaluation reports
// nothing.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/objects/pers_object.h"

class FLOAT_POINT_ARRAY;
class POINT_ARRAY;
class POLYCUR;
class POLYSTR;

// A line's colour: fractions 0..1 of red, green and blue.
struct GRAPH_LINE_COLOR {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

inline constexpr const char* LOC_GRAPH_LINE_NEW = "GRAPH_LINE::GRAPH_LINE( const BBOX&, const COLOR&, long, ImplConstr )";
inline constexpr const char* LOC_GRAPH_LINE_GEOM = "GRAPH_LINE::_initializeGeom( )";
inline constexpr const char* LOC_GRAPH_LINE_DUPLICATE = "GRAPH_LINE::duplicate( GRAPH_LINE **g_line_ptr_ptr )";
inline constexpr const char* LOC_GRAPH_LINE_COPY = "GRAPH_LINE::_copyTo( GRAPH_LINE *graph_line_ptr )";

class GRAPH_LINE : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 43;
    static constexpr std::uint32_t BODY_SIZE = 28;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr int POINTS_LINK = 1;
    static constexpr std::size_t ENABLED_OFFSET = 4;
    static constexpr std::size_t CURVE_MODE_OFFSET = 5;
    static constexpr std::size_t BOX_OFFSET = 8;
    static constexpr std::size_t COLOR_OFFSET = 24;

    // The line as the object factory loads it (or an empty new one): width
    // 1, display flag set, the two shapes made.
    explicit GRAPH_LINE(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // A new line of num_points points in the box (see the top), enabled, in
    // straight mode, of the colour and drawing width.
    GRAPH_LINE(const BBOX& box, const GRAPH_LINE_COLOR& color, std::int32_t num_points, std::int32_t width,
               const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // Empties both shapes' vertex links, deletes the shapes, then the point
    // array (unless the line's file unloads it).
    ~GRAPH_LINE() override;
    GRAPH_LINE(const GRAPH_LINE&) = delete;
    GRAPH_LINE& operator=(const GRAPH_LINE&) = delete;

    // The output level for the input level x (see the top).
    void evaluate(float x, float& y, Boolean& found) const;
    // A new line (the loading constructor) filled by _copyTo; on a failure
    // the new line goes and *out is untouched.
    void duplicate(GRAPH_LINE** out);
    // Into other, which has no point array yet: a copy of the points (link
    // 1), curve mode, box, enabled and colour (not the width, not the
    // display flag).
    void _copyTo(GRAPH_LINE* other);

    // ----- Drawing support (the colour correction's curve drawing)

    // The active shape's outline into points, in batches (width := the
    // line's); *done TRUE when there is nothing (more) to hand: a disabled
    // line or one without points hands nothing.
    void loadOutline(POINT_ARRAY* points, std::int32_t* width, Boolean* done);
    // The active shape's knots, in batches, while the display flag is set.
    void loadKnots(POINT_ARRAY* points, Boolean* done);
    // The active shape's rubber-band (knot) scale := 1 and its box := the
    // graph box.
    void prepareOutline();
    void prepareKnots();
    // The outline's or the knots' box marked for redrawing.
    void markOutlineDirty();
    void markKnotsDirty();
    // Makes both shapes (1 at "GRAPH_LINE::_initializeGeom( )"; both are
    // deleted and left empty when either cannot be made).
    void _initializeGeom();
    // The active shape takes the point array as its vertices, the other
    // none.
    void _linkPoints();

    // ----- Fields

    Boolean isEnabled() const noexcept { return viewBody() && viewBody()[ENABLED_OFFSET] ? TRUE : FALSE; }
    void setEnabled(Boolean enabled) noexcept;
    std::uint8_t viewCurveMode() const noexcept { return viewBody() ? viewBody()[CURVE_MODE_OFFSET] : 0; }
    void setCurveMode(std::uint8_t mode) noexcept;
    BBOX viewBox() const noexcept { return viewBodyBBox(BOX_OFFSET); }
    void setBox(const BBOX& box) noexcept { setBodyBBox(BOX_OFFSET, box); }
    std::uint32_t viewColor() const noexcept { return static_cast<std::uint32_t>(viewBodyInt32(COLOR_OFFSET)); }
    void setColor(const GRAPH_LINE_COLOR& color) noexcept;
    FLOAT_POINT_ARRAY* viewPoints() const noexcept;
    std::int32_t viewWidth() const noexcept { return width_; }
    Boolean isDisplayed() const noexcept { return displayed_; }
    void setDisplayed(Boolean displayed) noexcept { displayed_ = displayed; }
    POLYSTR* viewStraightShape() const noexcept { return straight_; }
    POLYCUR* viewCurveShape() const noexcept { return curve_; }

private:
    void deleteShapes() noexcept;

    std::int32_t width_ = 1;
    Boolean displayed_ = TRUE;
    POLYSTR* straight_ = nullptr;
    POLYCUR* curve_ = nullptr;
};

// Registers the line's load constructor.
void registerGraphLineClass();
