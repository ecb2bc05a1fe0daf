// OPACITY_SPREAD_OP (transient: class id 0, body 44, links 8; kind 66
// "Opacity Spread"): gives lenses a graded opacity. It builds an opacity
// spread of one of seven types (700 Uniform, 701 Linear, 702 Circular, 703
// Elliptical, 704 Rectangular, 705 Square, 706 Contour Fitted) with an inside
// (start) and an outside (end) opacity and attaches it to the selection's
// region or to the region of every selected lens and every member of every
// selected group. It writes no pixel: the lens renderer applies the region's
// spread; the op invalidates the lenses and has the picture redraw the
// union of their areas before and after. Never stored, never recorded
// (undo goes through the picture's checkpoints).
//
// Roads:
//  1. The tool: the press (noteConstructionBegin) makes the shape of the
//     type on the rubber-band layer (with nothing selected or RTOPs message
//     4049 and a silent 10000; 706 -31703; 700 has no shape: the uniform
//     spread is attached at once and no drag starts); the end resets the
//     angle to 0 (the dragged direction is used) and performs.
//  2. The lens panel: performOn fits the shape of the type to the box of
//     the selection (a kept line is used unchanged) and performs.
//  3. _perform: the spread made of the type with the two opacities, kind
//     word the type, angle word the angle; each region gets it (Contour
//     Fitted: the region's own outline, or its kept contour when it holds a
//     contour-fitted spread already).
//
// Failures: -31700 "Invalid spread type" at "OPACITY_SPREAD_OP::setType( int )"
// and "Invalid Spread Type" at "OPACITY_SPREAD_OP::_perform( )"; -31701
// "Invalid inside_opacity value" / "Invalid outside_opacity value" at
// "OPACITY_SPREAD_OP::setOpacities( float, float )"; -31702 "Negative spread
// depth value" at "OPACITY_SPREAD_OP::setDepth( long )"; -31703 "Cannot
// construct a contour fitted spread shape" at the press; 1 out of memory at
// the press, performOn and _perform.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/model/ops/bred_op.h"

class GEOM_COMP;
class GRAPHIC;
class OPACITY_SPREAD;
class RBAND_REND_LAYER;
class REGION;
class SELECTION;

inline constexpr Status_Code OPACITY_SPREAD_INVALID_TYPE = -31700;
inline constexpr Status_Code OPACITY_SPREAD_INVALID_OPACITY = -31701;
inline constexpr Status_Code OPACITY_SPREAD_NEGATIVE_DEPTH = -31702;
inline constexpr Status_Code OPACITY_SPREAD_NO_CONTOUR_SHAPE = -31703;
inline constexpr std::int32_t STR_OPACITY_SPREAD_SELECTION = 4049;

class OPACITY_SPREAD_OP : public GEOM_OP {
public:
    static constexpr std::int16_t KIND = 66;
    static constexpr std::int32_t UNIFORM = 700;
    static constexpr std::int32_t LINEAR = 701;
    static constexpr std::int32_t CIRCULAR = 702;
    static constexpr std::int32_t ELLIPTICAL = 703;
    static constexpr std::int32_t RECTANGULAR = 704;
    static constexpr std::int32_t SQUARE_TYPE = 705;
    static constexpr std::int32_t CONTOUR_FITTED = 706;

    OPACITY_SPREAD_OP();
    ~OPACITY_SPREAD_OP() override;

    std::int16_t viewKind() const override { return KIND; }
    Boolean modifiesPicture() override { return TRUE; }

    void setType(int type);
    void setOpacities(float inside, float outside);
    void setDepth(long depth);
    void setAngle(int angle) noexcept { angle_ = angle % 360; }
    void viewParameters(int* type, int* parameter, float* inside, float* outside) const;
    std::int32_t viewType() const noexcept { return type_; }
    std::int32_t viewAngle() const noexcept { return angle_; }
    std::int32_t viewDepth() const noexcept { return depth_; }
    GEOM_COMP* viewSpreadShape() const noexcept { return spread_shape_; }
    // Deletes the spread shape (the argument is not used).
    void releaseShape(GEOM_COMP* ignored);
    // The selection the op works on (set by performOn and the press).
    void setSelection(SELECTION* selection) noexcept { selection_ = selection; }

    void performOn(BRED* bred) override;
    void noteConstructionBegin(const LONG_POINT& point, GEOM_COMP** shape_ptr) override;
    void noteConstructionStep() override {}
    void noteConstructionEnd() override;
    void noteConstructionFailure() override;
    void _perform();
    // The rendered boxes of every selected lens and group member noted as
    // changed on the picture, united into the two boxes.
    void noteAffectedAreas(BBOX* first, BBOX* second);

private:
    void dropSpreadShape() noexcept;
    void giveSpreadTo(REGION* region);

    float inside_ = 0.01f;
    float outside_ = 1.0f;
    std::int32_t angle_ = 0;
    std::int32_t type_ = LINEAR;
    std::int32_t depth_ = 0;
    GEOM_COMP* spread_shape_ = nullptr;  // owned
    RBAND_REND_LAYER* rband_layer_ = nullptr;
    OPACITY_SPREAD* spread_ = nullptr;  // owned during _perform
    SELECTION* selection_ = nullptr;
};

// Registers the session's cached op "OpacitySpreadOp" (inside 1.0,
// outside 0.0, as the session sets it at start).
void registerOpacitySpreadOpClass();
