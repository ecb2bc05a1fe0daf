// FLIP_OP (class id 78, kind 61): mirrors the selected region or lenses (with
// their ops) about an axis through the transform centre at an angle to the
// picture's x axis (0 mirrors top to bottom, pi/2 left to right): performed
// after setFlipAngle (the Flip Lens dialog), by a gesture, or replayed on a
// raster op by a low-resolution raster op that keeps it.
//
// Stored body: TRANSFORM_OP's 60 bytes, then at 60 the axis angle in radians
// as a 32-bit float. Links: BRED_OP's.
//
// The gesture. A press shows the outline (TRANSFORM_OP) and a horizontal
// axis line through the centre, about 9 pixels longer than the outline's
// diagonal. Each drag turns the axis by the mouse's turn about the centre
// since the last event, in whole degrees (trunc(deg + 0.5), not wrapped);
// with Shift the axis snaps to multiples of 90 degrees and then turns by a
// further quarter while the mouse stays within 45 degrees of it. The
// release removes the line and the outline and mirrors about the axis at
// the accumulated angle (also without any drag); an exit mirrors nothing.
//
// Failures: 14100 "Please first select the item(s) to be flipped" at the
// press without a selection; 1 "The process has run out of virtual memory"
// for the axis line and at "FLIP_OP::duplicate( OP_RASTER_MGR *, BRED_OP **)";
// the complete step's (transform_op.h).
#pragma once

#include <cstdint>

#include "engine/model/ops/transform_op.h"

class STRAIGHT_LINE;

inline constexpr Status_Code FLIP_NO_SELECTION = 14100;
inline constexpr const char* MSG_FLIP_NO_SELECTION = "Please first select the item(s) to be flipped";
inline constexpr const char* LOC_FLIP_DOWN =
    "FLIP_OP::handleEvent( DOWN_EVENT& down_event,\t\tBRED *curr_bred_ptr, Boolean *is_op_completed_ptr )";
inline constexpr const char* LOC_FLIP_BEGIN = "FLIP_OP::_noteFlipOpBegin( )";
inline constexpr const char* LOC_FLIP_DUPLICATE = "FLIP_OP::duplicate( OP_RASTER_MGR *, BRED_OP **)";

class FLIP_OP : public TRANSFORM_OP {
public:
    static constexpr Otype CLASS_ID = 78;
    static constexpr std::uint32_t BODY_SIZE = 64;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t ANGLE_OFFSET = 60;

    // A new op in no file.
    FLIP_OP();
    explicit FLIP_OP(const ImplConstr& ic);
    // Deletes the axis line.
    ~FLIP_OP() override;

    std::int16_t viewKind() const override { return OP_KIND_FLIP; }
    void performOn(BRED* bred) override;
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(EXIT_EVENT& event, Boolean* is_op_completed) override;
    using TRANSFORM_OP::handleEvent;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // The raster op mirrors itself about the axis through the centre
    // truncated to whole pixels.
    void replayRaster(RASTER_OP* raster_op) override;
    // The lens's shape and its ops are mirrored about the same centre, the
    // transform centre as it stands (the shape about its own centroid for
    // an own-copy outline).
    void __transformLens(LENS* lens) override;
    void __transformRegion(REGION* region) override;
    // The outline, then the axis line.
    void _removeOutline() override;

    // The angle: degrees (d % 360, sign kept) or radians as given.
    void setFlipAngle(std::int32_t degrees);
    void setFlipAngle(float radians);
    float viewFlipAngle() const noexcept { return viewBodyFloat(ANGLE_OFFSET); }

    // The press's outline and axis line; their removal.
    void _noteFlipOpBegin();
    void _noteFlipOpEnd() { _removeOutline(); }

    // ----- Gesture state, for tests and the view
    std::int32_t viewAccumulatedAngle() const noexcept { return accumulated_; }
    std::int32_t viewStepAngle() const noexcept { return step_; }
    STRAIGHT_LINE* viewAxisLine() const noexcept { return axis_line_; }

private:
    // The mouse's turn about the centre from one point to another, in whole
    // degrees, trunc(deg + 0.5).
    std::int32_t degreesBetween(const FLOAT_POINT& from, const FLOAT_POINT& to) const;
    LONG_POINT wholeCentre() const noexcept;

    STRAIGHT_LINE* axis_line_ = nullptr;  // owned
    std::int32_t accumulated_ = 0;
    std::int32_t step_ = 0;
};
