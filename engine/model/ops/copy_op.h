// The Copy and Cut commands of a picture (Ctrl+C, Ctrl+X): four transient ops
// (class id 0, never stored, kind 0, not recordable) built on the stack and
// performed on the current edit controller.
//
// COPY_OP and CUT_OP fill the object clipboard (the session's SELECTION,
// engine/model/ops/transfer_op.h) with copies of what the picture's selection
// holds; COPY_OP_OP and CUT_OP_OP, used while ops of a lens are selected
// (the lens-editor mode), fill the op clipboard with copies of those ops. All
// four first put an image of the affected box on the system clipboard
// (SESSION::exportBoxToClipboard). Copies are made with the session's
// scratch raster manager, so that they outlive the picture; a picture that
// is a reduced working copy gives clipboard contents scaled up by its
// reduction factor about (0, 0).
//
// COPY_OP (modifies nothing): the object clipboard is emptied (its copies
// deleted) and the export runs over the selection's box before anything
// else, so that with nothing selected the clipboard ends empty and the empty
// box exports nothing; then mode 1 copies the region, mode 5 the RTOPs in
// stacking order, modes 2 to 4 every selected lens and group member in
// stacking order into the graphic list, the selected lenses' copies into the
// lens list and, per selected group, a new group of its members' copies. Any
// object copy empties the op clipboard. Other modes: -45300 "Invalid
// Selection Mode".
//
// CUT_OP (modifies the picture): copies as COPY_OP does and takes each item
// out of the picture in the same pass (lenses and RTOPs leave the current
// layer, a group leaves the group list with its members); the picture keeps
// what it took out for its undo levels. Each item that is not disabled notes
// its rendered box as damage on the graphic that followed it, and the
// display is updated once at the end; a disabled item updates nothing. With
// nothing selected nothing is cut and no message is given.
//
// COPY_OP_OP / CUT_OP_OP: the op clipboard is emptied, each selected op is
// copied into it in the given order and its origin becomes the top-left
// corner of the lens's region box. The cut takes each op out of the lens
// (the op's box, unless the op is disabled, becomes damage) and updates the
// display once. Target and op list are cleared after a perform.
//
// Every op stops at the first error a call leaves on the status stack; what
// was done stays done.
#pragma once

#include <cstdint>

#include "engine/model/ops/transfer_op.h"

inline constexpr Status_Code COPY_INVALID_SELECTION_MODE = -45300;
inline constexpr const char* MSG_COPY_INVALID_SELECTION_MODE = "Invalid Selection Mode";
inline constexpr const char* LOC_COPY_PERFORM = "COPY_OP::performOn( BRED *curr_bred_ptr )";

class COPY_OP : public TRANSFER_OP {
public:
    COPY_OP() = default;
    Boolean modifiesPicture() override { return FALSE; }
    void performOn(BRED* curr_bred_ptr) override;
};

class CUT_OP : public TRANSFER_OP {
public:
    CUT_OP() = default;
    Boolean modifiesPicture() override { return TRUE; }
    void performOn(BRED* curr_bred_ptr) override;
};

// The lens-editor pair's shared members: the lens and the selected ops (in
// the document's order; not owned).
class OP_TRANSFER_BASE : public BRED_OP {
public:
    OP_TRANSFER_BASE() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}
    void setTarget(GRAPHIC* target, PERS_LINKED_LIST* ops) noexcept {
        target_ = target;
        ops_ = ops;
    }
    GRAPHIC* viewTarget() const noexcept { return target_; }
    PERS_LINKED_LIST* viewOps() const noexcept { return ops_; }

protected:
    // The shared steps: controller and picture set, the export of the
    // lens's region box, the op clipboard emptied; FALSE when the op cannot
    // run (reported).
    bool begin(BRED* bred, OP_CLIPBOARD** clipboard, BBOX* box, const char* location);
    void end() noexcept {
        target_ = nullptr;
        ops_ = nullptr;
    }

    GRAPHIC* target_ = nullptr;
    PERS_LINKED_LIST* ops_ = nullptr;
};

class COPY_OP_OP : public OP_TRANSFER_BASE {
public:
    void performOn(BRED* bred) override;
};

class CUT_OP_OP : public OP_TRANSFER_BASE {
public:
    Boolean modifiesPicture() override { return TRUE; }
    void performOn(BRED* bred) override;
};
