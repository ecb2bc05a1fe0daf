// MASK_MOVE_OP (class id 319, kind 90): moves masks by a gesture: the MASK
// attenuators of the picture's selected operations, or the lens masks of
// the selected lenses. The picture makes it the temporary tool while an op
// with a mask is selected; every MOVE_OP owns one and drives it for the
// move targets that take masks along (see move_op.h).
//
// Stored body: TRANSFORM_OP's 60 bytes, nothing added. Links: BRED_OP's.
//
// The gesture. A press gathers the outlines of the masks concerned into the
// mask outline list (mask mode 1: the masks of the picture's selected ops;
// mask mode 2, with no op selected: the lens masks of the selected lenses
// and of the members of the selected groups) and shows one dashed outline
// that stands for them on the rubber-band layer (kind 1): a copy of the one
// outline, or a rectangle round all of them. Drags move that outline only;
// the release moves the masks by release minus press and removes it.
//  - Mask mode 1: each gathered outline is moved, then every selected lens
//    has its selected brush ops set their masks' offsets from them.
//  - Mask mode 2: each selected lens moves its lens mask (outline and
//    pixels) once. Group members contribute their masks to the outline but
//    are not moved.
// The start point (-1, -1) marks that no gesture is under way: a release
// without a press only removes the outline.
//
// Failures: 1 "The process has run out of virtual memory" at
// "MASK_MOVE_OP::_initTransformOp( )" when the outline cannot be made; 6800
// "Please first select the item(s) that you want to move" at the perform
// without a selection. A failure in the complete step leaves the masks
// moved so far, zeroes the delta, removes the outline and closes the
// progress display; the release then returns with it (not completed, the
// start point kept).
#pragma once

#include <cstdint>

#include "engine/model/ops/transform_op.h"

inline constexpr Status_Code MOVE_NO_SELECTION = 6800;
inline constexpr const char* MSG_MOVE_NO_SELECTION = "Please first select the item(s) that you want to move";
inline constexpr const char* LOC_MASK_MOVE_INIT = "MASK_MOVE_OP::_initTransformOp( )";
inline constexpr const char* LOC_MASK_MOVE_PERFORM = "MASK_MOVE_OP::performOn( BRED *curr_bred_ptr )";

// What the gathered outlines belong to.
inline constexpr std::int32_t MASK_MODE_NONE = 0;
inline constexpr std::int32_t MASK_MODE_OP_MASKS = 1;
inline constexpr std::int32_t MASK_MODE_LENS_MASKS = 2;

class MASK_MOVE_OP : public TRANSFORM_OP {
public:
    static constexpr Otype CLASS_ID = 319;
    static constexpr std::uint32_t BODY_SIZE = 60;
    static constexpr std::uint32_t LINK_SIZE = 8;

    // A new op in no file.
    MASK_MOVE_OP();
    explicit MASK_MOVE_OP(const ImplConstr& ic);
    // Empties the mask outline list and removes the outline.
    ~MASK_MOVE_OP() override;

    std::int16_t viewKind() const override { return OP_KIND_MASK_MOVE; }
    void performOn(BRED* bred) override;
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;
    // Key and exit events: nothing (the completed flag is not touched).
    void handleEvent(VL_KEY_EVENT&, Boolean*) override {}
    void handleEvent(EXIT_EVENT&, Boolean*) override {}
    using TRANSFORM_OP::handleEvent;
    void _initTransformOp() override;
    void _noteTransformComplete() override;
    void __transformLens(LENS* lens) override;
    // The mask outline list emptied, then the outline removed.
    void _removeOutline() override;

    // The arrow-key nudge: the outline shown (gathered when needed) moved
    // by (dx, dy), which is added to the move delta. Nothing for (0, 0).
    void moveRbandBy(std::int32_t dx, std::int32_t dy);
    // The move delta := (word, dx, dy), then the complete step.
    void completeMove(std::int16_t word, float dx, float dy);
    // A mask's outline that is going away (its op deselected or deleted):
    // taken off the rubber-band layer, and the op reset.
    void dropMaskOutline(GEOM_COMP* outline);
    // The image view asks while the mouse moves.
    Boolean canMove() const noexcept { return TRUE; }
    // For the owning MOVE_OP.
    void initMaskOutline() { _initTransformOp(); }
    void removeMaskOutline() { _removeOutline(); }
    // Binds to the controller and picture of the owner (or lets go).
    void bindTo(BRED* bred, PICTURE* picture) noexcept {
        controller_ = bred;
        picture_ = picture;
    }

    // ----- State, for the owner and tests
    std::int32_t viewMaskMode() const noexcept { return mask_mode_; }
    FLOAT_POINT viewMoveDelta() const noexcept { return move_delta_; }
    SHAPE_LIST* viewMaskOutlineList() const noexcept { return mask_outlines_; }
    std::int32_t viewMaskOutlineCount() const;
    FLOAT_POINT viewStartPoint() const noexcept { return start_; }

private:
    static bool isIdle(const FLOAT_POINT& p) noexcept { return p.x == -1.0f && p.y == -1.0f; }
    // The failure path of the complete step (the failure kept).
    void failComplete(Boolean display_open);

    SHAPE_LIST* mask_outlines_ = nullptr;  // owned; its shapes are the masks'
    FLOAT_POINT move_delta_;
    std::int32_t mask_mode_ = MASK_MODE_NONE;
};
