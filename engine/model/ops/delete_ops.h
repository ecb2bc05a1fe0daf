// The operations that remove things from a picture. Each is transient (class
// id 0, the base layout, kind 0), built by its caller, given its target
// where it has one and performed through a controller (BRED::perform), which
// brings the progress display, the undo checkpoint and the browse-only
// refusal. None is recordable.
//
// Every one answers modifiesPicture TRUE: the checkpoint taken before it is
// what brings back what it removed (an undo of the picture's file), so a
// removal without one could never be taken back.
//
// Removing one graphic G from the picture P (DELETE_ALL_OP, DELETE_OP):
//  1. N := the graphic after G in the current graphic list (maybe none) and
//     B := G's rendered box, both taken before G goes;
//  2. G leaves the picture (PICTURE::removeLens or removeRtop) and its cache
//     is released;
//  3. the change is noted on N over B (PICTURE::noteGraphicChange), so that
//     what follows G is rendered again where G was; the two boxes it answers
//     grow the op's totals R (to render) and S (to redisplay);
//  4. G is deleted, a lens with its region and the region's shape.
// The op ends with one PICTURE::updateArea(R, S).
//
// Failures: each step returns at once when a call leaves a failure; the
// controller then rebuilds the picture from its op layers. What was removed
// before the failure stays removed until that rebuild or an undo.
#pragma once

#include "engine/foundation/core/bbox.h"
#include "engine/model/ops/bred_op.h"

class GRAPHIC;
class GROUP;
class LENS;
class PERS_LINKED_LIST;
class REGION;

// Empties the picture: the selection outline and the shown regions go and
// the selection is cleared (notified) before anything it holds is deleted;
// then every group goes (the members stay in the graphic list), then every
// graphic of the current layer as above; a replay limit of the current
// layer is cleared.
class DELETE_ALL_OP : public BRED_OP {
public:
    DELETE_ALL_OP();
    Boolean modifiesPicture() override { return TRUE; }
    void performOn(BRED* bred) override;
};

// Deletes what the selection holds, by its mode:
//  - 1 (a region): the selection's region and its shape; no graphic and no
//    pixel changes;
//  - 2, 3, 4: every selected lens, then every selected group with all its
//    members (a member group with its own members);
//  - 5: every selected RTOP;
//  - 0 and any other: nothing.
// Each item leaves the selection (notified) before it goes. In every mode
// the region layer shows its pending boxes and the selections are stored.
class DELETE_OP : public BRED_OP {
public:
    DELETE_OP();
    Boolean modifiesPicture() override { return TRUE; }
    void performOn(BRED* bred) override;
};

// Deletes the given ops from one graphic's op list. The caller's list holds
// the ops (members of the graphic's list); it is emptied. The area they
// affected is noted on the graphic and updated once; an empty list changes
// and reports nothing. Each op leaves the picture's selected ops before it
// goes. The targets are cleared after the perform.
class DELETE_OPS_OP : public BRED_OP {
public:
    DELETE_OPS_OP();
    Boolean modifiesPicture() override { return TRUE; }
    void setTarget(GRAPHIC* graphic, PERS_LINKED_LIST* ops) noexcept {
        graphic_ = graphic;
        ops_ = ops;
    }
    void performOn(BRED* bred) override;

private:
    GRAPHIC* graphic_ = nullptr;
    PERS_LINKED_LIST* ops_ = nullptr;
};

// Removes the lens masks of the selected items: mode 1 the selection's
// region's (its region redrawn on the region layer at once); modes 2 to 4
// those of every selected lens and every member of every selected group,
// the items' rendered boxes noted before and after and the area updated
// once, only when some mask went. Modes 0 and 5: nothing.
class REMOVE_MASK_OP : public BRED_OP {
public:
    REMOVE_MASK_OP();
    Boolean modifiesPicture() override { return TRUE; }
    void performOn(BRED* bred) override;
};

// Removes the drop shadow of one lens: the shadow's box is noted on the
// lens and updated. Nothing without a target or a shadow. The target is
// cleared after the perform.
class REMOVE_SHADOW_OP : public BRED_OP {
public:
    REMOVE_SHADOW_OP();
    Boolean modifiesPicture() override { return TRUE; }
    // The lens and its region.
    void setTarget(LENS* lens) noexcept;
    void performOn(BRED* bred) override;

private:
    LENS* lens_ = nullptr;
    REGION* region_ = nullptr;
};
