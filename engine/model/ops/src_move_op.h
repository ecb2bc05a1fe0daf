// SRC_MOVE_OP (class id 318, kind 99): drags the source side of a
// lens-transform op (LENS_TRANSFORM_EFFECT_OP, kind 99), the picture a lens
// shows through its matrix. The session keeps one instance (viewDragOp);
// the picture gives it the selected lens-transform op as its target.
//
// Stored body: TRANSFORM_OP's 60 bytes, nothing of its own. Links:
// BRED_OP's.
//
// The gesture. A press fetches the target's source shape (the source
// outline), shows it on the picture's rubber-band layer under kind 1 and
// shows the selection's outline as every transform op does. Each drag moves
// the source outline by the step since the last event. The release moves
// the target's source by release minus press (which moves M the other way),
// re-renders the changed area and broadcasts 'SELc' to the tool windows. A
// press and release at one point moves nothing and only broadcasts. Key,
// enter and exit events do nothing.
//
// Every end of a gesture, failures included, takes both outlines off the
// layer (_endDrag): the layer then shows what it showed before the press.
// The source outline moves with the mouse up to the release too, so that it
// has moved by release minus press in all, as M has; a release that fails
// moves it back to where it was at the press.
//
// Failures: the target's (viewSrcShape: 4058 and the silent 10000 without
// a lens; sourceMovedBy: 1); the complete step's (TRANSFORM_OP's
// collection of the changed area).
#pragma once

#include <cstdint>

#include "engine/model/session/change_codes.h"
#include "engine/model/ops/transform_op.h"

class LENS_TRANSFORM_EFFECT_OP;

// The change code the release broadcasts: 'SELc'.
inline constexpr std::uint32_t CHANGE_CODE_SELECTION = CHANGE_SELECTION;
inline constexpr const char* LOC_SRC_MOVE_CONSTRUCT = "SRC_MOVE_OP::SRC_MOVE_OP( ImplConstr )";
inline constexpr const char* LOC_SRC_MOVE_COMPLETE = "SRC_MOVE_OP::_noteTransformComplete( )";

class SRC_MOVE_OP : public TRANSFORM_OP {
public:
    static constexpr Otype CLASS_ID = 318;
    static constexpr std::uint32_t BODY_SIZE = 60;
    static constexpr std::uint32_t LINK_SIZE = 8;

    // A new op in no file.
    SRC_MOVE_OP();
    explicit SRC_MOVE_OP(const ImplConstr& ic);
    // Takes the outlines off the layer and deletes the source outline list
    // (not its shape, the target's).
    ~SRC_MOVE_OP() override;

    std::int16_t viewKind() const override { return OP_KIND_SRC_MOVE; }
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(VL_KEY_EVENT&, Boolean*) override {}
    void handleEvent(ENTER_EVENT&, Boolean*) override {}
    void handleEvent(EXIT_EVENT&, Boolean*) override {}
    using TRANSFORM_OP::handleEvent;
    // Re-renders the area the moved source changed, under a progress
    // display.
    void _noteTransformComplete() override;
    // The selection's outline and the source outline.
    void _removeOutline() override;

    // The op becomes the target when its kind is 99; another is ignored.
    void setTarget(BRED_OP* op);
    LENS_TRANSFORM_EFFECT_OP* viewTarget() const noexcept { return target_; }

    // The press's outlines; their removal with both lists emptied.
    void _beginDrag();
    void _endDrag();

    // ----- Gesture state, for tests and the view
    FLOAT_POINT viewMoveDelta() const noexcept { return move_delta_; }
    GEOM_COMP* viewSourceOutline() const noexcept { return source_outline_; }
    SHAPE_LIST* viewSourceOutlineList() const noexcept { return source_list_; }
    Boolean isDragging() const noexcept { return start_.x != -1.0f || start_.y != -1.0f; }

private:
    // Takes the source outline off the layer and forgets it.
    void dropSourceOutline();

    SHAPE_LIST* source_list_ = nullptr;             // owned; its shape is not
    FLOAT_POINT move_delta_;
    LENS_TRANSFORM_EFFECT_OP* target_ = nullptr;  // not owned
    GEOM_COMP* source_outline_ = nullptr;         // the target's
    RBAND_REND_LAYER* source_layer_ = nullptr;    // the layer it is shown on
};
