// The undo-history and auxiliary operations, built by their callers and
// performed through a controller (BRED::perform). None is recordable; all
// are transient (class id 0, the base layout) of kind 0.
//
// REDO_OP and REVERT_OP move the picture through the levels of its file
// (the checkpoint each modifying op takes, PICTURE::softCommit); they do
// nothing when the levels do not allow them, and do not modify the picture
// themselves (no checkpoint of their own).
//  - REDO_OP: one level forward when the file can redo.
//  - REVERT_OP: with edits since the picture was opened, the changed objects
//    are written and every level undone (the opened version); else, when
//    everything is undone, every level redone (the latest version). So the
//    command toggles between the two.
//
// ADD_OP_OP gives a lens's region a copy of a shadow op (the region's
// previous shadow goes), tells the lens its region changed and redraws the
// shadow's box. It changes stored objects, so it answers modifiesPicture
// TRUE: the controller takes an undo checkpoint before it and a browse-only
// window refuses it. The caller keeps its shadow op.
#pragma once

#include "engine/model/ops/bred_op.h"

class REGION_SHADOW;

class REDO_OP : public BRED_OP {
public:
    REDO_OP();
    void performOn(BRED* bred) override;
};

class REVERT_OP : public BRED_OP {
public:
    REVERT_OP();
    void performOn(BRED* bred) override;
};

class ADD_OP_OP : public BRED_OP {
public:
    ADD_OP_OP();
    Boolean modifiesPicture() override { return TRUE; }
    // The lens (with its region) and the shadow op to attach (the caller's).
    void setTarget(LENS* lens, REGION_SHADOW* op);
    // Stops at the first failure (the steps done stay done); the targets are
    // cleared after a perform that succeeded.
    void performOn(BRED* bred) override;

    LENS* viewLens() const noexcept { return lens_; }

private:
    LENS* lens_ = nullptr;
    REGION* region_ = nullptr;
    REGION_SHADOW* shadow_ = nullptr;
};
