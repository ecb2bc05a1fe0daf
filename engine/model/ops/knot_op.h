// KNOT_OP (kind 64): the edit-knot tool (tool code 143). It edits the knots
// of the outline of the selected lens directly on the picture, in one of
// three modes chosen on its option pane: Move (drag a knot; on a poly-curve
// also its Bezier handles), Add (click on the outline to insert a knot) and
// Delete (click on a knot to remove it). Shift at a press adds, Alt deletes
// (or, on a handle of the selected curve knot, keeps the chosen mode); the
// mode falls back to the chosen one when the press is over. The op is
// transient (class id 0, the BRED_OP layout), never stored, never recorded;
// it modifies the picture, so the controller takes the undo checkpoint
// before each press.
//
// Tolerance: t = canvas zoom factor x 3 (three window pixels at every zoom).
// A press also sets the shape's knot display scale to 1 / zoom factor, so
// that the shape's own knot hit test works in window pixels too.
//
// The press (lenses only; selection mode 2, the first lens of the list):
//  1. Any other mode completes at once; groups (modes 3 and 4) first show
//     message 4047. A shape without knots shows 4045 and ends with the
//     silent code 10000.
//  2. Keys: Alt held with Shift untouched is Delete, unless the press is on
//     a handle of the selected curve knot (then the chosen mode); else Shift
//     in the event's codes (16) is Add; else the chosen mode.
//  3. Move: a knot under the press is grabbed (the drags move it, the
//     release works out the damage). On a poly-curve see knot_handles.cpp.
//     Add: the knot goes in where the outline is hit (a miss: silent 10000);
//     when Add came from Shift over Move, the same press goes on to grab the
//     new knot. Delete: the knot under the press goes, unless the shape is
//     vertex based and has three knots or fewer.
//  4. A press that completes at once restores the mode before it.
// Drags move the knot in Move mode only. An exit or an enter runs the drag
// step in Move mode and changes nothing in the others. The release rebuilds
// what depends on the outline (_notifyChange) when something changed.
//
// _notifyChange: a lens outline of two loops or more edited by a move or a
// delete is rebuilt through the shape calculus (loops that now cross are
// combined); then the knots shown, the region layer's damage, the lens's ops
// re-rendered and the picture's changed area updated. A shape left without
// knots deletes its lens through the controller's perform (the same undo
// step as the edit).
//
// The knot edited, the curve's control line and whether it is shown outlive
// the press, so that a curve knot stays selected with its handles. One
// process-wide flag tells whether a knot interaction is under way.
//
// Failures: 10000 (silent) at LOC_KNOT_PRESS after 4045 and for an Add that
// misses the outline; 1 at LOC_KNOT_NOTIFY when the calculus cannot be made.
// Any failure restores the dashed outline and leaves the op idle.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/select_op.h"

class BEZIER_CNTRL_LINE;
class POLYCUR;

inline constexpr std::int32_t TOOL_CODE_EDIT_KNOT = 143;
inline constexpr const char* KNOT_OPTION_PANE = "OptionPane_EditKnot";

inline constexpr std::int32_t KNOT_MODE_MOVE = 1;
inline constexpr std::int32_t KNOT_MODE_ADD = 2;
inline constexpr std::int32_t KNOT_MODE_DELETE = 3;

// What the pointer holds (read by the cursor choice).
inline constexpr std::int32_t KNOT_POINTER_FREE = 1;
inline constexpr std::int32_t KNOT_POINTER_KNOT = 2;
inline constexpr std::int32_t KNOT_POINTER_HANDLE = 3;

inline constexpr std::int32_t STR_KNOTS_NONE = 4045;
inline constexpr const char* MSG_KNOTS_NONE =
    "Knots\nThe selected object does not have knots.\nKnot operation is not supported for the selected "
    "object.\nOK\t";
inline constexpr std::int32_t STR_KNOTS_MULTIPLE = 4047;
inline constexpr const char* MSG_KNOTS_MULTIPLE =
    "Knots\nMultiple objects selected.\nThis operation cannot be done on multiple objects.\nOK\t";
inline constexpr const char* LOC_KNOT_PRESS = "KNOT_OP::handleEvent(DOWN_EVENT&,BRED*,Boolean*)";
inline constexpr const char* LOC_KNOT_NOTIFY = "KNOT_OP::_notifyChange( )";

// Cursor resources answered by KNOT_OP::viewCursor. The three Caps Lock
// cursors (a plain cross with a small mark) are images of our own.
inline constexpr std::int16_t KNOT_CURSOR_RESET = 1020;
inline constexpr std::int16_t KNOT_CURSOR_DEFAULT = 277;
inline constexpr std::int16_t KNOT_CURSOR_BEZIER = 256;
inline constexpr std::int16_t KNOT_CURSOR_BEZIER_ADD = 270;
inline constexpr std::int16_t KNOT_CURSOR_BEZIER_DELETE_MODE = 271;
inline constexpr std::int16_t KNOT_CURSOR_BEZIER_DELETE = 272;
inline constexpr std::int16_t KNOT_CURSOR_SHIFT_ALT_HANDLE = 273;
inline constexpr std::int16_t KNOT_CURSOR_HANDLE = 274;
inline constexpr std::int16_t KNOT_CURSOR_BOTH_HANDLES = 276;
inline constexpr std::int16_t KNOT_CURSOR_KNOT = 278;
inline constexpr std::int16_t KNOT_CURSOR_ADD = 279;
inline constexpr std::int16_t KNOT_CURSOR_ADD_VERTEX = 280;
inline constexpr std::int16_t KNOT_CURSOR_DELETE_OFF = 281;
inline constexpr std::int16_t KNOT_CURSOR_DELETE = 282;
inline constexpr std::int16_t KNOT_CURSOR_SHIFT_ALT_KNOT = 283;
inline constexpr std::int16_t KNOT_CURSOR_FOLLOW = 284;
inline constexpr std::int16_t KNOT_CURSOR_CAPS_PLAIN = 285;
inline constexpr std::int16_t KNOT_CURSOR_CAPS_ADD_OFF = 286;
inline constexpr std::int16_t KNOT_CURSOR_CAPS_DELETE_OFF = 287;
inline constexpr std::int16_t KNOT_CURSOR_BEZIER_OFF = 300;
inline constexpr std::int16_t KNOT_CURSOR_CAPS_MOVE = 1031;
inline constexpr std::int16_t KNOT_CURSOR_CAPS_ADD = 1033;
inline constexpr std::int16_t KNOT_CURSOR_CAPS_DELETE = 1035;

class KNOT_OP : public BRED_OP {
public:
    // Class id 0 with the BRED_OP layout; Move mode, nothing grabbed.
    KNOT_OP();
    ~KNOT_OP() override;
    // The process-wide op of the edit-knot tool (made on first use; null
    // with 1 reported when it cannot be made).
    static KNOT_OP* viewInstance();

    std::int16_t viewKind() const override { return OP_KIND_KNOT_EDIT; }
    Boolean modifiesPicture() override { return TRUE; }
    // The tool is released or its gesture reset: resetKnotState.
    void releaseHook() override { resetKnotState(); }

    // previous := current mode; chosen := current := mode; the edited
    // objects fetched again from the controller (the gesture's, else the
    // session's current one) and its picture's selection: mode 1 the
    // selection's region, mode 2 the first lens's region; modes 3 and 4
    // none; modes 0 and 5 none unless the previous mode was Delete. A mode
    // other than Move takes a shown control line off the curve.
    void setKnotMode(std::int32_t mode);
    // The shape a knot edit would work on (selection mode 1: the region's;
    // mode 2: the first lens's), null otherwise.
    void viewShape(GEOM_COMP** shape_out);
    // The shown control line taken off the first selected lens's curve; the
    // knot, handle and grab state cleared; last cursor 1020; no interaction.
    void resetKnotState();
    // The cursor a press at the view point (picture pixels / zoom factor)
    // would call for; also kept as the last cursor. A failure on the way
    // answers the last cursor.
    std::int16_t viewCursor(const FLOAT_POINT* view_point);

    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(EXIT_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(ENTER_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;
    using BRED_OP::handleEvent;

    // Propagates an edit of the outline (see the top).
    void _notifyChange();
    // Whether p (picture pixels) lies within the tolerance of handle 0 and
    // of handle 2 of the control line.
    void _hitHandles(const FLOAT_POINT& p, Boolean* hit0, Boolean* hit2);

    // ----- State, for the option pane, the view and tests
    std::int32_t viewRequestedMode() const noexcept { return requested_mode_; }
    std::int32_t viewCurrentMode() const noexcept { return current_mode_; }
    std::int32_t viewCurrentKnot() const noexcept { return current_knot_; }
    std::int32_t viewGrabbedHandle() const noexcept { return grabbed_handle_; }
    std::int32_t viewPointerState() const noexcept { return pointer_state_; }
    std::int16_t viewLastCursor() const noexcept { return last_cursor_; }
    Boolean areHandlesShown() const noexcept { return handles_shown_; }
    Boolean isHandleGrab() const noexcept { return handle_grab_; }
    Boolean isHandleSticky() const noexcept { return handle_sticky_; }
    BEZIER_CNTRL_LINE* viewControlLine() const noexcept { return cntrl_line_; }
    // A knot interaction is under way (process-wide).
    static Boolean isInteractionActive() noexcept { return interaction_active_; }

private:
    // The tolerance t in picture pixels.
    float tolerance() const;
    // The edited objects of a selection (see setKnotMode).
    void fetchEdited(BRED* bred, std::int32_t previous_mode);
    // Forgets the picture, selection, lens, region and shape.
    void forgetEdited() noexcept;
    // The dashed outline given back when the edit made it solid.
    void restoreDashed();
    // The end of a press (step 4 of the top): completed, the references
    // forgotten and the mode before the press restored; else the outline
    // made solid and the interaction active.
    void endPress(Boolean* is_op_completed);
    // A failure anywhere in a press or a release: dashed, idle, mode back.
    void failPress(Boolean* is_op_completed);
    // The drag step (Move mode).
    void dragStep(const FLOAT_POINT& position, Boolean* is_op_completed);
    // The Move-mode press on a shape that is not a poly-curve.
    void pressMoveKnot(Boolean* is_op_completed);
    void pressAdd(Boolean* is_op_completed);
    void pressDelete(Boolean* is_op_completed);
    // The shape calculus step of _notifyChange for a lens of several loops.
    void rebuildAcrossLoops();
    // A shape left without knots: its lens deleted through the controller.
    void deleteEmptyLens();

    // ----- Bezier handles of a poly-curve (knot_handles.cpp)
    POLYCUR* viewCurve() const noexcept;
    // The Move-mode press on a curve.
    void pressMoveCurve(Boolean* is_op_completed);
    // The knot under the current point selected with its control line.
    void selectKnot(std::int32_t index, Boolean* is_op_completed, Boolean alt_shift);
    void forgetKnot(Boolean* is_op_completed);
    void removeControlLine();
    // Collapse (knot) or mirror (handle 0 or 2) at the press, then step J.
    void setHandlesAtPress(const FLOAT_POINT& point, std::int32_t mode);
    // Step J: the curve takes the knot and handles from the control line.
    void applyHandles();
    // The drag of a grabbed handle.
    void dragHandle(const FLOAT_POINT& p);
    // Whether a knot hit test at the current point finds one (its index).
    Boolean hitKnot(std::int32_t* index);

    FLOAT_POINT current_point_;
    FLOAT_POINT knot_start_;
    BBOX damage_;
    BBOX old_lens_box_;
    std::int32_t requested_mode_ = KNOT_MODE_MOVE;
    std::int32_t current_mode_ = KNOT_MODE_MOVE;
    std::int32_t previous_mode_ = KNOT_MODE_MOVE;
    // The chosen mode when the press came (given back after a Shift or Alt
    // press however it ends).
    std::int32_t mode_before_press_ = KNOT_MODE_MOVE;
    Boolean outline_was_dashed_ = FALSE;
    GEOM_COMP* shape_ = nullptr;  // borrowed
    LENS* lens_ = nullptr;        // borrowed
    REGION* region_ = nullptr;    // borrowed
    SELECTION* selection_ = nullptr;
    BEZIER_CNTRL_LINE* cntrl_line_ = nullptr;  // the curve's
    Boolean handle_grab_ = FALSE;
    Boolean handle_toggle_ = FALSE;
    Boolean handle_sticky_ = FALSE;
    std::int32_t current_knot_ = -1;
    std::int32_t grabbed_handle_ = -1;
    Boolean handles_shown_ = FALSE;
    Boolean knot_moved_ = FALSE;
    std::int32_t pointer_state_ = KNOT_POINTER_FREE;
    std::int16_t last_cursor_ = KNOT_CURSOR_RESET;

    static Boolean interaction_active_;
};
