// PERSPECTIVE_OP (class id 63, kind 78): distorts the selected region or
// lens (with its ops) by a projective transform the user draws with the
// Perspective tool: the selection's box is shown as a rubber-band rectangle
// with knots; a drag moves the corner nearest to the press, the other corner
// of the same edge moves the opposite way, and the release maps the box onto
// the resulting quadrilateral. The session keeps one instance for the tool.
//
// Stored body: TRANSFORM_OP's 60 bytes, then at 60 the projective matrix,
// nine 32-bit floats row-major (m00 m01 m02 m10 m11 m12 m20 m21 m22).
// Links: BRED_OP's.
//
// The gesture. The press shows the rectangle (corners 0 left-top, 1
// right-top, 2 right-bottom, 3 left-bottom). The first drag with motion (or
// with a key) fixes the axis mode, 400 (the partner is on the same vertical
// edge: Shift, or a mostly vertical motion) or 401 (the same horizontal
// edge: Alt, or a mostly horizontal motion), and picks the corner nearest to
// the press (the lower index on a tie). The pair then moves symmetrically;
// it meets on the box's centre line instead of crossing, and never passes
// the opposite side of the box. The shape is always an isosceles trapezoid.
// The release applies the matrix unless it is the identity within 0.001.
// The corners are kept as indices into the rectangle's vertices.
//
// Failures: message 4027 and 10000 (silent) at "PERSPECTIVE_OP::_initOp()"
// when several groups are selected; 1 "The process has run out of virtual
// memory" there and at "PERSPECTIVE_OP::duplicate( OP_RASTER_MGR *, BRED_OP
// **)"; -14610 at the release when the box has no width or height (nothing
// applied); the complete step's (transform_op.h). Each failure returns the
// op to idle with the rectangle off the layer.
#pragma once

#include <cstdint>

#include "engine/model/ops/transform_op.h"

class RECTANGLE;

inline constexpr std::int32_t STR_MULTIPLE_SELECTION = 4027;
inline constexpr const char* MSG_MULTIPLE_SELECTION =
    "Multiple Selection\nMultiple objects selected.\nThis operation cannot be done on multiple objects.\nOK\t";
inline constexpr const char* LOC_PERSPECTIVE_INIT = "PERSPECTIVE_OP::_initOp()";
inline constexpr const char* LOC_PERSPECTIVE_DUPLICATE = "PERSPECTIVE_OP::duplicate( OP_RASTER_MGR *, BRED_OP **)";

// The axis modes: the dragged corner's partner on the same vertical edge,
// or on the same horizontal edge.
inline constexpr std::int32_t PERSPECTIVE_MODE_VERTICAL_EDGE = 400;
inline constexpr std::int32_t PERSPECTIVE_MODE_HORIZONTAL_EDGE = 401;

class PERSPECTIVE_OP : public TRANSFORM_OP {
public:
    static constexpr Otype CLASS_ID = 63;
    static constexpr std::uint32_t BODY_SIZE = 96;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t MATRIX_OFFSET = 60;

    // A new op in no file.
    PERSPECTIVE_OP();
    explicit PERSPECTIVE_OP(const ImplConstr& ic);
    // Ends any interaction (the rectangle off the layer).
    ~PERSPECTIVE_OP() override;

    std::int16_t viewKind() const override { return OP_KIND_PERSPECTIVE; }
    void performOn(BRED* bred) override;
    // The press takes the session's current controller, not its argument.
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;
    using TRANSFORM_OP::handleEvent;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // The raster op's perspective with the body's matrix.
    void replayRaster(RASTER_OP* raster_op) override;
    void __transformLens(LENS* lens) override;
    void __transformRegion(REGION* region) override;
    // The outline and the rectangle.
    void _removeOutline() override;

    void setMatrix(const float m[3][3]);
    void viewMatrix(float m[3][3]) const;

    // ----- Gesture state, for tests and the view
    RECTANGLE* viewRectangle() const noexcept { return rectangle_; }
    // The dragged corner's and its partner's indices (-1 when none).
    std::int32_t viewDraggedCorner() const noexcept { return dragged_; }
    std::int32_t viewPartnerCorner() const noexcept { return partner_; }
    std::int32_t viewAxisMode() const noexcept { return axis_mode_; }
    Boolean isDragging() const noexcept { return dragging_; }
    Boolean isFirstDrag() const noexcept { return first_drag_; }
    // Rectangle vertex i (0 without a rectangle).
    FLOAT_POINT viewCorner(std::int32_t index) const;

private:
    void _initOp();
    void _endOp();
    void _pickCorner(std::int32_t corner);
    void _moveCorner();
    void _applyPerspective();
    void setCorner(std::int32_t index, const FLOAT_POINT& p);

    RECTANGLE* rectangle_ = nullptr;  // owned
    FLOAT_BBOX box_;
    FLOAT_BBOX pick_box_;
    std::int32_t dragged_ = -1;
    std::int32_t partner_ = -1;
    FLOAT_POINT picked_origin_;
    std::int32_t axis_mode_ = PERSPECTIVE_MODE_HORIZONTAL_EDGE;
    float centre_x_ = 0.0f;
    float centre_y_ = 0.0f;
    Boolean first_drag_ = TRUE;
    Boolean dragging_ = FALSE;
    // The quadrilateral of the last applied gesture (corners 0, 1, 3, 2)
    // and its box, recorded with the lens's shape; none after a perform.
    Boolean has_quad_ = FALSE;
    LONG_POINT quad_[4];
    BBOX quad_box_;
};
