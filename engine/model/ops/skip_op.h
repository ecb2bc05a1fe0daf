// SKIP_OP: skips or shows again objects of a picture (lenses, RTOPs, group
// members, op layers) and single ops of a graphic, and repaints exactly the
// area that changes. A skipped object keeps its place in the picture but is
// not replayed: its INT_OBJECT disabled bit (flags word bit 1, value 2) is
// set. The Operation List palette offers it as Hide Selection (34784), Show
// Selection (34785), Hide All (33842) and Show All (34786); the engine side
// of those commands is below.
//
// The op is transient (class id 0, the BRED_OP layout: body 44, links 8),
// kind 0, modifies the picture (the controller takes its undo checkpoint and
// a browse-only window refuses it), is not recordable and not a
// whole-picture op. It lives for one command: set up with setTarget or
// setOpList, performed once through the controller (BRED::perform), and its
// members are cleared afterwards. The skip state it changes is stored with
// the objects; no op list gets an entry.
//
// Two roads:
//  - A target (setTarget with an object): an op layer is recomputed
//    (OP_LAYER::updateBBox) and repainted over its two update boxes (a layer
//    being skipped first lets the picture bring its stores in step,
//    PICTURE::prepareOpLayerSkip). For a lens with a target op, the op is
//    skipped and the op's box in the lens repainted; otherwise the object
//    itself is skipped and its rendered box repainted (the picture's replay
//    box for a bucket fill, kind 55, of a graphic that is not a lens). Each
//    box is measured while the item is enabled, so it covers what the item
//    paints. An item already in the asked state is left alone and nothing
//    is repainted.
//  - The selection (no target object): the first graphic of the current
//    layer that the picture's selection holds is the graphic noted with the
//    change. With an op list, every op of the list whose state differs is
//    changed; without one, every selected RTOP, lens and member of a selected
//    group. The boxes of the items changed are united and repainted in one
//    update; nothing changed, nothing repainted.
// Every op shown again runs its applyDeferredTransform before it is painted
// (a raster op re-applies a transform it deferred while skipped).
//
// showAll shows every skipped graphic and op of the current op layer after
// its replay limit (from its first graphic without one; from the layer's
// curtain when that stands later) in one update,
// after the picture's soft commit; when a step fails the picture is rebuilt
// from its op layers.
//
// Failures stop at once and stay on the status stack (the members are left
// set then).
#pragma once

#include <functional>

#include "engine/foundation/core/bbox.h"
#include "engine/model/ops/bred_op.h"

class GRAPHIC;
class INT_OBJECT;
class OP_LAYER;
class PERS_LINKED_LIST;

// The title of the progress display of Show All.
inline constexpr const char* REDRAWING_IMAGE_TEXT = "Redrawing Image...";
// The palette's command codes.
inline constexpr std::int32_t CMD_HIDE_SELECTION = 34784;
inline constexpr std::int32_t CMD_SHOW_SELECTION = 34785;
inline constexpr std::int32_t CMD_HIDE_ALL = 33842;
inline constexpr std::int32_t CMD_SHOW_ALL = 34786;

class SKIP_OP : public BRED_OP {
public:
    SKIP_OP();
    ~SKIP_OP() override = default;

    Boolean modifiesPicture() override { return TRUE; }

    // The object to change (a lens, an RTOP, a group member, an op layer)
    // and, for a lens, one of its ops to change instead; skip TRUE sets the
    // disabled bit, FALSE clears it. A null object takes the selection road.
    void setTarget(INT_OBJECT* object, BRED_OP* op, Boolean skip);
    // The ops to change on the selection road (borrowed; null: the selected
    // graphics themselves).
    void setOpList(PERS_LINKED_LIST* ops, Boolean skip);
    // Changes the target, else the selection, of the controller's picture.
    void performOn(BRED* bred) override;
    // Shows every skipped graphic and op of the current op layer after its
    // replay limit; nothing without a picture.
    void showAll(BRED* bred);

    INT_OBJECT* viewTargetObject() const noexcept { return target_object_; }
    BRED_OP* viewTargetOp() const noexcept { return target_op_; }
    PERS_LINKED_LIST* viewOpList() const noexcept { return op_list_; }
    Boolean viewSkip() const noexcept { return skip_ ? TRUE : FALSE; }

    void _performOnTarget();
    void _performOnSelection();
    // Changes every item whose state differs from the skip value; with
    // collect, unites the box of each item changed into area.
    void _applySkip(Boolean collect, BBOX& area);

private:
    // The op layer road of _performOnTarget.
    void skipOpLayer(OP_LAYER* layer);
    // One op of a graphic, or one graphic, set to the skip value (measured
    // into area when collect, by measure).
    void applyToItem(INT_OBJECT* item, GRAPHIC* graphic, Boolean collect, BBOX& area,
                     const std::function<void(BBOX*)>& measure);
    void applyToOp(GRAPHIC* graphic, BRED_OP* op, Boolean collect, BBOX& area);
    void applyToGraphic(GRAPHIC* graphic, Boolean collect, BBOX& area);
    // Clears the target members (the op list stays).
    void clearTarget() noexcept {
        target_object_ = nullptr;
        target_op_ = nullptr;
    }

    INT_OBJECT* target_object_ = nullptr;  // not owned
    BRED_OP* target_op_ = nullptr;         // not owned
    PERS_LINKED_LIST* op_list_ = nullptr;  // not owned
    std::uint8_t skip_ = 0;
};

// ----- The palette's commands on the session's current controller. The
// chosen ops are the ops picked in the lens editor (null or empty: none);
// failures stay on the status stack.

// Hide Selection (skip TRUE) and Show Selection (FALSE): with chosen ops,
// those ops (copied into a list of the command's own); otherwise the
// selected graphics. Performed through the session's current controller.
void skipSelectionCommand(Boolean skip, PERS_LINKED_LIST* chosen_ops);
// Hide All: every lens and RTOP of the current op layer joins the selection,
// the selection is skipped as Hide Selection does, and the selection is
// emptied.
void hideAllCommand(PERS_LINKED_LIST* chosen_ops);
// Show All: showAll on the current controller under the progress display
// "Redrawing Image...".
void showAllCommand();
