// MOVE_OP (class id 11, kind 65): moves the selected items of a picture (the
// selection region, the selected lenses and the members of the selected
// groups with their ops, the selected RTOPs' ops) and the masks that go
// with lenses: the Select/Move tool's gesture and arrow-key nudges, "Return
// to &Position", and the Move dialog and raster replay with stored values.
// The session keeps one instance for the tool. Each op owns a MASK_MOVE_OP
// that it drives along for the move targets that take masks.
//
// Stored body: TRANSFORM_OP's 60 bytes, then the displacement as a
// FLOAT_POINT: 60 its leading word (0 when the op sets it), 62 padding, 64
// dx and 68 dy as 32-bit floats, picture pixels. Links: BRED_OP's.
//
// Move targets: 0 lenses and their masks, 1 lenses only, 2 masks only.
//
// The gesture. A press shows the outline of the selection (TRANSFORM_OP;
// targets 0 and 1) and the masks' outline (targets 0 and 2) and zeroes the
// displacement; without an outline (and target not 2) it completes at once.
// Each drag works out the displacement from the press by the transform
// mode: 403 free, 402 diagonal (Alt: the first key code -1), 400 and 401
// one axis (Shift, key code 16, either word: the axis switches only when
// the other distance exceeds it by more than 2 display pixels; the first
// drag takes the larger). While the masks of a lens move with it the move
// stays free. With snap to pixel (the session's switch) the first drag
// puts the outline's top-left corner on whole pixels, and later drags keep
// the fraction taken then (the remainder's x is 100.0 until that first
// drag). In fetch mode the outline cannot leave the picture. The release
// applies the whole displacement once and removes the outlines.
//
// Undo goes through the picture's checkpoints; the op is never recorded in
// an op list.
//
// Failures: message 4048 at a press without a selection (the gesture ends);
// 6800 "Please first select the item(s) that you want to move" at
// "MOVE_OP::performOn( BRED *curr_bred_ptr )"; -6800 "Cannot move with this
// selection mode" at "MOVE_OP::moveToOriginalPosition(  )"; message 4055 and
// 10000 (silent) at "MOVE_OP::moveRbandBy( long dx, long dy )" for a nudge
// without an outline; 1 "The process has run out of virtual memory" at the
// constructor's and the copy's locations. A failure in any step removes the
// outlines, clears the displacement and lets go of the controller.
#pragma once

#include <cstdint>

#include "engine/model/ops/transform_op.h"

class MASK_MOVE_OP;

inline constexpr Status_Code MOVE_BAD_SELECTION_MODE = -6800;
inline constexpr const char* MSG_MOVE_BAD_SELECTION_MODE = "Cannot move with this selection mode";
inline constexpr const char* LOC_MOVE_CONSTRUCT = "MOVE_OP::MOVE_OP( ImplConstr )";
inline constexpr const char* LOC_MOVE_PERFORM = "MOVE_OP::performOn( BRED *curr_bred_ptr )";
inline constexpr const char* LOC_MOVE_TO_ORIGINAL = "MOVE_OP::moveToOriginalPosition(  )";
inline constexpr const char* LOC_MOVE_NUDGE = "MOVE_OP::moveRbandBy( long dx, long dy )";
inline constexpr const char* LOC_MOVE_DUPLICATE = "MOVE_OP::duplicate( OP_RASTER_MGR *, BRED_OP **)";

// The messages of the gesture and the nudge.
inline constexpr std::int32_t STR_MOVE_NO_LENS = 4048;
inline constexpr const char* MSG_MOVE_NO_LENS =
    "Move\nPlease select a lens.\nThere is no lens selected to perform the operation.\nOK\t";
inline constexpr std::int32_t STR_MOVE_UNSUPPORTED = 4055;
inline constexpr const char* MSG_MOVE_UNSUPPORTED = "Move\nThis operation doesn't support current selection.\nOK\t";

// The transform modes of a move.
inline constexpr std::int32_t MOVE_MODE_HORIZONTAL = 400;
inline constexpr std::int32_t MOVE_MODE_VERTICAL = 401;
inline constexpr std::int32_t MOVE_MODE_DIAGONAL = 402;
inline constexpr std::int32_t MOVE_MODE_FREE = 403;

// The move targets.
inline constexpr std::int32_t MOVE_TARGET_LENSES_AND_MASKS = 0;
inline constexpr std::int32_t MOVE_TARGET_LENSES = 1;
inline constexpr std::int32_t MOVE_TARGET_MASKS = 2;

// The snap remainder's x until the first drag after a press.
inline constexpr float MOVE_NO_SNAP_REMAINDER = 100.0f;

class MOVE_OP : public TRANSFORM_OP {
public:
    static constexpr Otype CLASS_ID = 11;
    static constexpr std::uint32_t BODY_SIZE = 72;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t DISPLACEMENT_FLAG_OFFSET = 60;
    static constexpr std::size_t DISPLACEMENT_X_OFFSET = 64;
    static constexpr std::size_t DISPLACEMENT_Y_OFFSET = 68;

    // A new op in no file.
    MOVE_OP();
    explicit MOVE_OP(const ImplConstr& ic);
    // Removes the outlines, deletes the mask move op.
    ~MOVE_OP() override;

    std::int16_t viewKind() const override { return OP_KIND_MOVE; }
    void performOn(BRED* bred) override;
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;
    // Keeps the event's fetch flag.
    void handleEvent(VL_KEY_EVENT& event, Boolean* is_op_completed) override;
    using TRANSFORM_OP::handleEvent;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // The displacement scaled, then the centre as in TRANSFORM_OP; the form
    // with a float anchor leaves the displacement alone.
    void scale(float x_factor, float y_factor, const LONG_POINT& anchor_point) override;
    using TRANSFORM_OP::scale;
    // The raster op moves itself by the stored displacement.
    void replayRaster(RASTER_OP* raster_op) override;
    void _initTransformOp() override;
    void _noteTransformComplete() override;
    void __transformLens(LENS* lens) override;
    void __transformRegion(REGION* region) override;
    // The outline, then the mask move op's.
    void _removeOutline() override;

    // The Move dialog: (x, y) is the displacement, or with is_displacement
    // FALSE the place of the outline's top-left corner.
    void setMoveValues(std::int32_t x, std::int32_t y, Boolean is_displacement);
    // The outlines removed, the target kept, the displacement zeroed.
    void setMoveTarget(std::int32_t target);
    std::int32_t viewMoveTarget() const noexcept { return move_target_; }
    // The arrow-key nudge (see the top); nothing for (0, 0).
    void moveRbandBy(std::int32_t dx, std::int32_t dy);
    // "Return to &Position": the displacement that brings the centre of
    // the selected region's (mode 1) or the first selected lens's (mode 2)
    // box back to the remembered position; the session then performs it.
    void moveToOriginalPosition();

    // ----- Body fields
    FLOAT_POINT viewDisplacement() const noexcept;
    void setDisplacement(const FLOAT_POINT& d) noexcept;

    // ----- State, for the view and tests
    FLOAT_POINT viewMoveDelta() const noexcept { return move_delta_; }
    FLOAT_POINT viewSnapRemainder() const noexcept { return snap_remainder_; }
    float viewDisplayScale() const noexcept { return display_scale_; }
    std::int32_t viewSavedMode() const noexcept { return saved_mode_; }
    Boolean isDisplacementGiven() const noexcept { return displacement_given_; }
    MASK_MOVE_OP* viewMaskMoveOp() const noexcept { return mask_move_; }

private:
    // The displacement of this drag step (mode, snap, fetch limit) into
    // the body, and its change into the move delta.
    void _computeDisplacement();
    // Limits the move delta so that the outline stays in the picture.
    void _keepInPicture();
    // The op and its mask move op bound to the controller (or let go).
    void bindBoth(BRED* bred) noexcept;
    void unbindBoth() noexcept;
    // A failed step: outlines removed, displacement cleared, both unbound.
    void failMove();
    // A graphic's region and ops moved by the move delta.
    void moveGraphic(GRAPHIC* graphic);

    std::int32_t saved_mode_ = MOVE_MODE_FREE;
    Boolean displacement_given_ = TRUE;
    float display_scale_ = 1.0f;
    FLOAT_POINT move_delta_;
    FLOAT_POINT snap_remainder_;
    MASK_MOVE_OP* mask_move_ = nullptr;  // owned
    std::int32_t move_target_ = MOVE_TARGET_LENSES_AND_MASKS;
};
