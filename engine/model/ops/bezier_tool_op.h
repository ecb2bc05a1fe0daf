// BEZIER_TOOL_OP (kind 98): the operation of the Bezier drawing tool (tool
// codes 181 and 1181). A polygon tool whose prototype is the process-wide
// idle CONTROLLED_BEZIER_CUR: the first press of a drawing duplicates it as
// the working curve, every event goes to that curve (GEOM_OP's routing), and
// when the curve reports completion (double click, Enter) or the program
// asks the tool to complete it (completeConstruction), the construction-end
// step makes the closed curve the picture's selection: a new lens, or added
// to or cut out of the selected region or lens as the press's Shift and Alt
// ask (POLYGON_OP::noteConstructionEnd). The prompts call such a drawing the
// lens being designed.
//
// There is one instance, a function-local static: the tool manager, the
// windows and the session (viewBezierToolOp) all reach it through
// viewInstance. It is never stored.
//
// The document's Undo command while the Bezier tool is current and a picture
// is open: with a pending Bezier step (undo state 0 or 1) it toggles that
// step instead of the picture's undo, its menu text "&Undo\tCtrl+Z" in state
// 0 and "&Redo\tCtrl+Z" in state 1; in state 2 the picture's own undo works
// as usual (bezierUndoMenuText answers null then).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/foundation/core/points.h"
#include "engine/model/ops/bred_op.h"

class CONTROLLED_BEZIER_CUR;
class TOOL_MANAGER;

inline constexpr const char* MENU_TEXT_UNDO = "&Undo\tCtrl+Z";
inline constexpr const char* MENU_TEXT_REDO = "&Redo\tCtrl+Z";
inline constexpr const char* BEZIER_OPTION_PANE = "OptionPane_EditBezier";
// The question an edit command asks before it works on an unfinished lens.
inline constexpr const char* MSG_COMPLETE_LENS =
    "Lens\nDo you want to complete the lens?\nThis operation requieres the lens you are currently designing to be "
    "completed first.\nComplete\tCancel\t";

class BEZIER_TOOL_OP : public POLYGON_OP {
public:
    // The process-wide instance, made on first use (null when it cannot be
    // made).
    static BEZIER_TOOL_OP* viewInstance();
    // The idle prototype curve (closed flag 1, no knots), made on first use.
    static CONTROLLED_BEZIER_CUR* viewPrototype();

    std::int16_t viewKind() const override { return OP_KIND_BEZIER_TOOL; }
    BRED_OP* viewServingOp() override { return viewInstance(); }
    // 1 while the working curve is under construction, else 0.
    std::int32_t hasPendingConstruction() override;
    // With an edit window whose operation is in progress and a working
    // curve: terminates the drawing; when it was under way the
    // construction-end step runs and the cursors are updated; then the
    // session's event-handled flag is set, the window's completed flag takes
    // the answer and the window ends the operation (recording it when it
    // completed); a completed drawing leaves the tool without window, shape
    // and picture. Otherwise nothing.
    void completeConstruction() override;
    // After a failed event: a drawing under way is terminated first, which
    // erases its preview pairs, dots and control line, so that nothing of
    // it stays on the display; then the curve is dropped as any working
    // shape is (POLYGON_OP). The selection is not touched.
    void noteConstructionFailure() override;

    // The working curve's cursor id, undo state, and undo or redo; 256, 2
    // and nothing without a working curve.
    std::int32_t viewBezierCursorId(const FLOAT_POINT& point);
    std::int16_t viewBezierUndoState();
    void toggleBezierLastStep();
    // The working curve (null when none).
    CONTROLLED_BEZIER_CUR* viewWorkingCurve() const noexcept;
    // Drops a drawing without completing it (the working curve is taken out
    // of its layer and deleted; the window, shape and picture forgotten), as
    // when its picture closes.
    void abandonDesign();

private:
    BEZIER_TOOL_OP();
    ~BEZIER_TOOL_OP() override;
};

// The document's Undo command with the tool manager's current operation: the
// menu text it shows ("&Undo\tCtrl+Z" or "&Redo\tCtrl+Z" while a Bezier step
// is pending, null when the picture's own undo applies), and the command
// itself (TRUE when it undid or redid the Bezier step, FALSE when the
// picture's undo should run). picture_open: a picture is open.
const char* bezierUndoMenuText(TOOL_MANAGER* tools, bool picture_open);
Boolean performBezierUndo(TOOL_MANAGER* tools, bool picture_open);

// What an edit command that needs a finished lens does first, with the tool
// manager's current operation: while a lens is under design (1) it asks with
// MSG_COMPLETE_LENS when ask is set (confirm answers TRUE for Complete) or
// completes without asking; Complete runs completeConstruction and the command
// goes on only when no design is under way afterwards; Cancel stops it and
// leaves the drawing as it was. With no design under way the tool's
// completeConstruction is called and the command goes on. TRUE: go on.
Boolean completeLensForCommand(TOOL_MANAGER* tools, bool ask, const std::function<bool(const char* text)>& confirm);
