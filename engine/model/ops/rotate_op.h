// ROTATE_OP (class id 46, kind 71): turns the selected region or lenses
// (with their ops) about the transform centre, by a gesture of the Rotate
// tool or in one step from the Rotate Lens dialog (setAngleDegrees, then a
// perform). The session keeps one instance for the tool.
//
// Stored body: TRANSFORM_OP's 60 bytes, then at 60 the angle in radians as a
// 32-bit float (positive turns clockwise on the screen, y pointing down).
// Links: BRED_OP's.
//
// The gesture. A press shows the outline (TRANSFORM_OP) and a line from the
// centre to the press (the fixed radius line). Each drag works out the mouse
// angle about the centre against the press, in whole degrees rounded as
// trunc(deg + 0.5); the first drag that turns makes a second line (the
// moving radius line), and the outline and that line turn by the step from
// the angle shown so far. Shift snaps to multiples of 45 degrees. In fetch
// mode (an item held by the Fetch Image dialog) a step is shortened to the
// last whole degree at which the outline stays inside the picture, and the
// outline stays put until the mouse comes back past that angle. The release
// removes the outline and lines and applies the whole angle once.
//
// Failures: 13100 "Please first select the item(s) to be rotated" at the
// press without a selection; 1 "The process has run out of virtual memory"
// for the lines (at the press's and the drag's locations) and at
// "ROTATE_OP::duplicate( OP_RASTER_MGR *, BRED_OP **)"; the complete step's
// (transform_op.h).
#pragma once

#include <cstdint>

#include "engine/model/ops/transform_op.h"

class STRAIGHT_LINE;

inline constexpr Status_Code ROTATE_NO_SELECTION = 13100;
inline constexpr const char* MSG_ROTATE_NO_SELECTION = "Please first select the item(s) to be rotated";
inline constexpr const char* LOC_ROTATE_DOWN =
    "ROTATE_OP::handleEvent( DOWN_EVENT& down_event,\t\tBRED *curr_bred_ptr, Boolean *is_op_completed_ptr )";
inline constexpr const char* LOC_ROTATE_DRAG =
    "ROTATE_OP::handleEvent( DRAG_EVENT& drag_event,\t\t\t\t         Boolean *is_op_completed_ptr )";
inline constexpr const char* LOC_ROTATE_DUPLICATE = "ROTATE_OP::duplicate( OP_RASTER_MGR *, BRED_OP **)";

class ROTATE_OP : public TRANSFORM_OP {
public:
    static constexpr Otype CLASS_ID = 46;
    static constexpr std::uint32_t BODY_SIZE = 64;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t ANGLE_OFFSET = 60;

    // A new op in no file.
    ROTATE_OP();
    explicit ROTATE_OP(const ImplConstr& ic);
    // Deletes the fit copy and the lines.
    ~ROTATE_OP() override;

    std::int16_t viewKind() const override { return OP_KIND_ROTATE; }
    void performOn(BRED* bred) override;
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(VL_KEY_EVENT& event, Boolean* is_op_completed) override;
    using TRANSFORM_OP::handleEvent;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // The raster op turns itself by the angle about the centre.
    void replayRaster(RASTER_OP* raster_op) override;
    void __transformLens(LENS* lens) override;
    void __transformRegion(REGION* region) override;
    // The outline, then both radius lines.
    void _removeOutline() override;

    // The angle: a in degrees (a % 360, sign kept) or radians as given.
    void setAngleDegrees(std::int32_t degrees);
    void setAngleRadians(float radians);
    float viewAngle() const noexcept { return viewBodyFloat(ANGLE_OFFSET); }

    // The body angle := atan2 of p minus atan2 of q about the centre; the
    // answer in whole degrees, trunc(angle * 180 / pi + 0.5).
    std::int32_t _angleBetween(const FLOAT_POINT& p, const FLOAT_POINT& q);
    // The part of a step of c degrees that keeps the outline inside the
    // picture (see the top).
    std::int16_t _fitAngle(std::int16_t c);

    // ----- Gesture state, for tests and the view
    std::int32_t viewAppliedAngle() const noexcept { return applied_angle_; }
    Boolean isFirstDrag() const noexcept { return first_drag_; }
    // The Rotate Lens pane's constraint: 1 turns in 45-degree steps as Shift
    // does, 0 freely (the session's op only; not stored).
    void setConstraint(std::int32_t constraint) noexcept { constraint_ = constraint; }
    std::int32_t viewConstraint() const noexcept { return constraint_; }
    Boolean isBlocked() const noexcept { return blocked_; }
    STRAIGHT_LINE* viewFixedLine() const noexcept { return fixed_line_; }
    STRAIGHT_LINE* viewMovingLine() const noexcept { return moving_line_; }

private:
    // A line from the centre to the start point (both truncated), shown.
    STRAIGHT_LINE* makeRadiusLine(const char* location);
    // The fetch-mode limit of a step (f the mouse angle 0..359): FALSE when
    // the op is blocked; else the event angle and f shortened.
    Boolean limitStep(std::int32_t* f);
    // Turns a shape by the angle about its own centroid or about the
    // centre truncated to whole pixels.
    void turnShape(GEOM_COMP* shape, float angle);
    void clearFetchState() noexcept;
    void deleteFitCopy() noexcept;
    // The float centre as the ops and regions get it, and truncated.
    LONG_POINT wholeCentre() const noexcept;

    STRAIGHT_LINE* fixed_line_ = nullptr;   // owned
    STRAIGHT_LINE* moving_line_ = nullptr;  // owned
    Boolean first_drag_ = FALSE;
    std::int32_t constraint_ = 0;
    std::int32_t event_angle_ = 0;
    std::int32_t applied_angle_ = 0;
    GEOM_COMP* fit_copy_ = nullptr;  // owned
    std::int32_t fit_turn_ = 0;      // the degrees the fit copy is turned by now
    Boolean blocked_ = FALSE;
    std::int32_t fit_step_ = 0;
    std::int32_t last_raw_angle_ = 0;
};

// Registers the transform ops' load constructors.
void registerTransformOpClasses();
