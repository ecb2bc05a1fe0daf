// The picture view's arrange, group and lens commands: stacking order,
// group and ungroup, duplicate and invert the selected lens, remember and
// return to a position, the selection outlines, the registered stencil and
// the image-clip dialog.
#include <initializer_list>
#include <vector>

#include "app/document/picture_doc.h"
#include "app/lenses/lens_editor.h"
#include "app/dialogs/libraries/image_clip_dlg.h"
#include "app/shell/message_services.h"
#include "app/view/view_effect_commands.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/invert_lens_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/structure_ops.h"
#include "engine/model/picture/mask_scene.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"

namespace app::view {

namespace {

// Selection modes.
constexpr std::int16_t MODE_REGION = 1;
// Compared with SELECTION::viewMode(). modeOf() gives 0 for a null selection, which matches none
// of these modes, so the mode tests also serve as null checks.
constexpr std::int16_t MODE_LENS = 2;
constexpr std::int16_t MODE_GROUP = 3;
constexpr std::int16_t MODE_SEVERAL = 4;

PICTURE* pictureOf(CVitrelView& view) {
    app::document::CVitrelDoc* document = view.GetDocument();
    return document ? document->m_pPicture : nullptr;
}

// The selection of the document's picture (null: no picture); an engine
// failure ends the command.
SELECTION* selectionOf(CVitrelView& view) {
    PICTURE* picture = pictureOf(view);
    if (!picture) return nullptr;
    SELECTION* selection = picture->viewSelection();
    // On an engine failure this leaves through a user exception, so code after such a call runs
    // only on success.
    endCommandIfEngineFailed();
    return selection;
}

std::int16_t modeOf(SELECTION* selection) { return selection ? selection->viewMode() : 0; }

// The first lens of the selection's lens list, its cursors kept.
LENS* firstSelectedLens(SELECTION* selection) {
    // Reading the first lens moves the list's cursors; the push and pop must stay paired so that a
    // walk in progress elsewhere keeps its place.
    selection->pushCursors();
    LENS* lens = selection->viewFirstLens();
    selection->popCursors();
    return lens;
}

// Performs op on the current edit window; an engine failure ends the
// command.
void perform(BRED_OP* op) {
    // Without a session nothing is performed. The operation remains the caller's, and callers here
    // pass locals that end with the handler.
    if (theSession) theSession->performOnCurrentBred(op);
    endCommandIfEngineFailed();
}

void enableItems(std::initializer_list<int> ids) {
    for (int id : ids) EffectCommands().EnableMenuItem(id);
}

// Send Backward (before) and Jump Forward: the selected lens moved past its
// neighbour in the current op layer's graphic list.
void moveByOne(CVitrelView& view, bool backward) {
    SELECTION* selection = selectionOf(view);
    if (modeOf(selection) != MODE_LENS) return;
    LENS* lens = selection->viewFirstLens();
    PICTURE* picture = pictureOf(view);
    GRAPHIC_LIST* list = picture ? picture->_viewGraphicList() : nullptr;
    if (!lens || !list) return;
    std::vector<GRAPHIC*> members;
    GRAPHIC* member = nullptr;
    Boolean found = FALSE;
    // The list is copied into a vector so that both neighbours can be reached by index, and so
    // that the walk is over before MoveObject changes the order.
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) members.push_back(member);
    std::size_t index = 0;
    while (index < members.size() && members[index] != static_cast<GRAPHIC*>(lens)) ++index;
    // The selected lens is not in this layer's list, so it has no neighbour to pass.
    if (index == members.size()) return;
    GRAPHIC* target = nullptr;
    if (backward) {
        // Already first in the list: the command ends without refreshing the tree or the menu. The
        // forward case does the same for the last member.
        if (index == 0) return;
        target = members[index - 1];
    } else {
        if (index + 1 >= members.size()) return;
        target = members[index + 1];
    }
    if (target != static_cast<GRAPHIC*>(lens)) {
        // The third argument places the lens before (1) or after (0) the target. With A, B, C and
        // B selected, backward targets A and gives B, A, C; forward targets C and gives A, C, B.
        app::lenses::CLensEditor::instance().MoveObject(target, lens, backward ? 1 : 0, 0);
        endCommandIfEngineFailed();
    }
    // Reached only after a move that did not fail, so the palette's tree is rebuilt from the new
    // order.
    EffectCommands().UpdateOpListTree();
    EffectCommands().WakeIdle();
    enableItems({CMD_BRING_TO_TOP, CMD_SEND_TO_BOTTOM, CMD_SEND_BACKWARD, CMD_JUMP_FORWARD});
}

}  // namespace

// Runs the dialog modally without looking at the view, its picture or the selection.
void OnRasterizeClip(CVitrelView& view) {
    (void)view;
    app::dialogs::libraries::CRasterizeClipDlg dialog(nullptr, 0, false, nullptr);
    dialog.DoModal();
}

void OnBringToTop(CVitrelView& view) {
    (void)view;
    // Unlike moveByOne, there is no check of the selection mode here; the operation is performed
    // on the current edit window whatever is selected. The step count must be set before
    // perform(), and the menu items are enabled only if it succeeds.
    POP_OP op;
    op.setStepCount(-1);
    perform(&op);
    EffectCommands().WakeIdle();
    enableItems({CMD_BRING_TO_TOP, CMD_SEND_TO_BOTTOM, CMD_SEND_BACKWARD, CMD_JUMP_FORWARD});
}

void OnSendToBottom(CVitrelView& view) {
    (void)view;
    // Mirrors OnBringToTop with the opposite operation, including the absence of a mode check.
    PUSH_OP op;
    op.setStepCount(-1);
    perform(&op);
    EffectCommands().WakeIdle();
    enableItems({CMD_BRING_TO_TOP, CMD_SEND_TO_BOTTOM, CMD_SEND_BACKWARD, CMD_JUMP_FORWARD});
}

void OnSendBackward(CVitrelView& view) { moveByOne(view, true); }

void OnJumpForward(CVitrelView& view) { moveByOne(view, false); }

void OnGroup(CVitrelView& view) {
    // Grouping needs several selected objects; with a single lens, a group or no picture the
    // command does nothing.
    if (modeOf(selectionOf(view)) != MODE_SEVERAL) return;
    GROUP_OP op;
    perform(&op);
    enableItems({CMD_UNGROUP, CMD_GROUP});
}

void OnUngroup(CVitrelView& view) {
    const std::int16_t mode = modeOf(selectionOf(view));
    // Several selected objects are accepted as well as a single group.
    if (mode != MODE_GROUP && mode != MODE_SEVERAL) return;
    UNGROUP_OP op;
    perform(&op);
    enableItems({CMD_GROUP, CMD_UNGROUP});
}

void OnDuplicateShape(CVitrelView& view) {
    // Only a single selected lens is duplicated; groups and multiple selections are ignored.
    if (modeOf(selectionOf(view)) != MODE_LENS) return;
    EXTRACT_REGION_OP op;
    perform(&op);
}

void OnInverse(CVitrelView& view) {
    // The shape being designed is completed before the mode is read, since completing it can
    // change what is selected. If the user declines, nothing is inverted.
    if (!EffectCommands().CompleteLensInProgress(true)) return;
    INVERT_LENS_OP op;
    // Catches a failure from constructing the operation before the selection is examined.
    endCommandIfEngineFailed();
    if (modeOf(selectionOf(view)) != MODE_LENS) return;
    perform(&op);
}

void OnRememberPosition(CVitrelView& view) {
    SELECTION* selection = selectionOf(view);
    REGION* region = nullptr;
    // A region selection supplies its own region, a lens selection that of its first lens. For
    // other modes region stays null and no position is remembered.
    switch (modeOf(selection)) {
        case MODE_REGION:
            region = selection->viewRegion();
            break;
        case MODE_LENS:
            if (LENS* lens = firstSelectedLens(selection)) region = lens->viewRegion();
            break;
        default:
            break;
    }
    if (region) region->rememberPosition();
}

void OnReturnToPosition(CVitrelView& view) {
    (void)view;
    TOOL_MANAGER* tools = theSession ? theSession->viewToolManager() : nullptr;
    // Uses the tool manager's own move operation instead of a new one, so it must not be deleted
    // here. The cast gives null if the current object is of another type, and the command ends.
    auto* move = tools ? dynamic_cast<MOVE_OP*>(tools->viewMoveOp()) : nullptr;
    if (!move) return;
    move->moveToOriginalPosition();
    // A failure while preparing the move skips performing it but is still reported by the next
    // call. The session cannot be null here, because move was obtained through it.
    if (!statusFailed()) theSession->performOnCurrentBred(move);
    endCommandIfEngineFailed();
}

void OnShowLensSelection(CVitrelView& view) {
    (void)view;
    PICTURE* picture = nullptr;
    // Works on the session's current picture, not on the document of the view passed in.
    if (theSession) theSession->viewCurrentPicture(&picture);
    if (!picture) return;
    RBAND_REND_LAYER* layer = picture->viewRbandRendLayer();
    // Acts as a toggle: each call reverses the outline layer's present state.
    if (layer->isHidden()) layer->show();
    else layer->hide();
}

void OnRegisterStencil(CVitrelView& view) {
    PICTURE* picture = pictureOf(view);
    // With the mask bar on, the command ends in this branch even when the picture is not a mask
    // scene, so a stencil is never set from a lens there.
    if (view.m_bMaskBar == 1) {
        // The mask scene's window imports the source picture's stencil.
        if (auto* scene = dynamic_cast<MASK_SCENE*>(picture)) {
            scene->takeSelection();
            endCommandIfEngineFailed();
        }
        return;
    }
    if (!EffectCommands().CompleteLensInProgress(true)) return;
    SELECTION* selection = selectionOf(view);
    // selectionOf() returns null without a picture, so this test also covers the use of picture
    // below.
    if (!selection) return;
    LENS* lens = firstSelectedLens(selection);
    if (!lens) return;
    // The stencil is taken from the first selected lens only, even when several are selected.
    picture->setStencil(lens->viewRegion());
    endCommandIfEngineFailed();
}

}  // namespace app::view
