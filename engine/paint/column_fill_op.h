// COLUMN_FILL_OP (class id 327, body 224, links 36, kind 109): a lens made
// the top face of a column: its outline swept `distance` pixels along the
// column angle, the side walls this sweep makes painted first in the side
// colour, each shaded by the light angle, then the lens area (the top)
// painted with the fill colour at the op's opacity.
//
// Body: BORDER_FILL_OP's 220 bytes with other meanings: 204 the column
// angle, 208 the light angle (degrees; new 135 each), 212 the distance
// (pixels, new 5), 216 the soft edge of the wall and top regions, 218 the
// fill style (2 in every op); then 220 the side opacity (float, 0..1, new
// 1.0). Link 8: the side colour (a COLOR; owned by a recorded copy, lent to
// a live op; none in a new op). The anchor-transform flag is 0.
//
//  1. Walls (_setTempShapeIfNeed): the band at zero widths, the lens's own
//     contours (the three floats stored whole); each polygon contour swept
//     by -distance along (cos A, -sin A), A = column angle + 180 degrees
//     (POLYSTR::generateExtrusionFaces), its faces the band shape's wall
//     list and, all of them, the walls list, sorted by their distances
//     across the column direction (SHAPE_LIST::sortByDistance). Walls are
//     built again whenever the column angle or the distance differs from
//     the one they were built for, whatever the two sums say; the light
//     angle and the side settings only repaint. A lens shape that is not
//     vertex based has no walls.
//  2. Painting: with a side opacity above 0 and a side colour, every wall
//     in the sorted list at the side opacity, the side colour times u = n.x
//     sin L + n.y cos L (held to 0..1; 1 without a vector) for the wall's
//     vector n; then, with a top opacity above 0, each band shape at the
//     top opacity in the fill colour. Colour, opacity and links come back
//     afterwards, also after a failure.
//  3. setAngles(light, column, distance): the angles mod 360 made 0..359,
//     stored with the op's own soft edge and fill style. viewAngles: the
//     stored light and column angles truncated and made 0..359, the
//     distance truncated.
//  4. The float forms of scale, shear, rotate and flip and the matrix
//     transform only drop the walls (built again from the moved lens).
//
// The records of the content search and replace: fill_info_lists.h.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/paint/border_fill_op.h"
#include "engine/paint/fill_info_lists.h"

class COLUMN_FILL_OP : public BORDER_FILL_OP {
public:
    static constexpr Otype CLASS_ID = 327;
    static constexpr std::uint32_t BODY_SIZE = 224;
    static constexpr std::uint32_t LINK_SIZE = 36;
    static constexpr std::int16_t KIND = 109;
    static constexpr std::size_t SIDE_OPACITY_OFFSET = 220;
    static constexpr int SIDE_COLOR_LINK = 8;

    explicit COLUMN_FILL_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~COLUMN_FILL_OP() override;

    std::int16_t viewKind() const override { return KIND; }
    float viewColumnAngle() const noexcept { return viewInnerWidth(); }
    float viewLightAngle() const noexcept { return viewOuterWidth(); }
    float viewDistance() const noexcept { return viewCenterOffset(); }
    void viewSideColor(COLOR** out) const noexcept;
    COLOR* viewSideColor() const noexcept;
    void setSideColor(COLOR* colour);
    void viewSideOpacity(float* out) const noexcept { *out = viewBodyFloat(SIDE_OPACITY_OFFSET); }
    // TRUE when the value changed.
    Boolean setSideOpacity(float opacity) noexcept;
    void setAngles(int light, int column, int distance);
    void viewAngles(int* light, int* column, int* distance) const noexcept;
    // The walls of band shape i, and all of them in painting order.
    SHAPE_LIST* viewWalls(int i) const noexcept;
    SHAPE_LIST* viewAllWalls() const noexcept { return all_walls_; }

    void copyParametersTo(BORDER_FILL_OP* other) override;
    void _setTempShapeIfNeed() override;
    void _paintBorder(LENS* lens) override;
    void _freeTempShape() override;
    void _paintColumnBorder(LENS* lens, int gc_idx);

    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    Boolean isEquivalent(const BRED_OP* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;

    using BORDER_FILL_OP::flip;
    using BORDER_FILL_OP::perspective;
    using BORDER_FILL_OP::rotate;
    using BORDER_FILL_OP::scale;
    using BORDER_FILL_OP::shear;
    void scale(float, float, const FLOAT_POINT&) override { _invalidateTempShape(); }
    void shear(float, float, const FLOAT_POINT&) override { _invalidateTempShape(); }
    void rotate(float, const FLOAT_POINT&) override { _invalidateTempShape(); }
    void flip(float, const FLOAT_POINT&) override { _invalidateTempShape(); }
    void perspective(const float[3][3]) override { _invalidateTempShape(); }

private:
    SHAPE_LIST* all_walls_ = nullptr;  // owned; the members are the wall lists'
    int built_column_ = 0;
    int built_distance_ = 0;
};

// Registers the column fill's load constructor and its session getter.
void registerColumnFillOpClass();
