// BEZIER_CNTRL_LINE: the three-point handle line of one Bezier knot, shown by
// the rubber-band layer while the knot is worked on: point 0 one handle,
// point 1 the knot, point 2 the other handle, drawn as an open polyline from
// point 0 through the knot to point 2, with a mark at each handle that does
// not lie on the knot. It is a CONSTRAINED_STR (class id 13, body 72, links
// 16) that is never stored; it owns its three-point array, which is also its
// vertex array.
//
// The setters keep the handles mirrored about the knot when asked, and
// record the last edit (viewLastEdit):
//   0  point 0 set alone;  2  point 2 set alone;
//   1  the knot moved with both handles, or point 2 set with point 0 mirrored;
//   3  point 0 set with point 2 mirrored;
//  -1  nothing yet (the mirrored flag then 1).
// The mirrored flag is 1 when the last edit changed both handles, 0 after a
// single-handle set.
//
// Display: the setters always change the points; inside a rubber-band layer
// they first erase the line with its handle marks (inverting drawing), then
// draw it again with the new points.
//
// Failures: 1 "The process has run out of virtual memory" when the array
// cannot be made (the line is then left without vertices).
#pragma once

#include <cstdint>

#include "engine/geometry/shapes/constrained_shape.h"

class BEZIER_CNTRL_LINE : public CONSTRAINED_STR {
public:
    // The line through (handle, knot, handle); knots allowed, mirrored flag
    // 1, last edit -1.
    BEZIER_CNTRL_LINE(FLOAT_POINT p0, FLOAT_POINT p1, FLOAT_POINT p2);
    ~BEZIER_CNTRL_LINE() override;

    // The three points become the line's vertices (an open polyline).
    void setPoints(const FLOAT_POINT& p0, const FLOAT_POINT& p1, const FLOAT_POINT& p2);
    // Point index (0 to 2) with its leading word; other indices leave out.
    void viewPoint(FLOAT_POINT& out, std::int32_t index) const;
    // Index 0 or 2: that handle := p (mirrored 0, last edit index). Index 1:
    // the knot := p and both handles move by the same offset (mirrored 1,
    // last edit 1). Other indices change nothing.
    void setPoint(const FLOAT_POINT& p, std::int32_t index);
    // Code 0 or 2: as setPoint. Code 5: point 2 := p, point 0 := 2 k - p
    // (last edit 1). Codes 1, 3, 4: point 0 := p, point 2 := 2 k - p (last
    // edit 3). Mirrored 1 for codes 1, 3, 4, 5. Other codes do nothing.
    void setPointMirrored(const FLOAT_POINT& p, std::int32_t code);
    // The last edit and the mirrored flag; a last edit of 0 answers 1 and
    // leaves *mirrored as it was (the knot editor reads a single-handle set
    // of point 0 this way).
    void viewLastEdit(std::uint32_t* last_edit, std::uint8_t* mirrored) const noexcept;
    // The handle marks: empties the array; when the knots are shown and the
    // knot box is not empty, each handle whose scaled position differs from
    // the scaled knot (after flooring) and lies in the knot box, truncated,
    // while the array has room. Always complete.
    void loadKnots(POINT_ARRAY* points, Boolean* is_complete) override;

private:
    // Inside a layer: erase the line with its marks (or draw it again).
    void toggleDisplay();
    // The vertices := the array, then the bounds.
    void apply();

    FLOAT_POINT_ARRAY* point_array_ = nullptr;  // owned: the vertices
    std::uint8_t mirrored_ = 1;
    std::int32_t last_edit_ = -1;
};
