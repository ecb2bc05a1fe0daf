// CLensEditor: moving graphics and operations (drops in the Operation List,
// Send Backward and Jump Forward).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/lenses/lens_editor.h"
#include "app/lenses/lens_editor_lists.h"
#include "app/lenses/op_list_dlg.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/copy_op.h"
#include "engine/model/ops/paste_op_op.h"
#include "engine/model/ops/transfer_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "platform/ui/command_routing.h"

namespace app::lenses {

namespace {

constexpr int POSITION_AFTER = 0;
constexpr int POSITION_BEFORE = 1;
constexpr int POSITION_INTO = 2;

// The layer an object lies in: a layer its own, a graphic its parent, an
// operation its graphic's parent.
INT_OBJECT* layerOf(INT_OBJECT* object) {
    if (!object) return nullptr;
    if (object->isOpLayer()) return object;
    if (object->isOp()) {
        INT_OBJECT* graphic = object->viewParent();
        return graphic ? graphic->viewParent() : nullptr;
    }
    return object->viewParent();
}

// Whether moved already stands where a move next to target would put it:
// the neighbour before it is the target with position 0, or the one after
// it with position 1.
template <class MEMBER>
bool standsThere(const std::vector<MEMBER*>& members, INT_OBJECT* moved, INT_OBJECT* target, int position) {
    std::size_t p = 0;
    while (p < members.size() && members[p] != moved) ++p;
    if (p == members.size()) return false;
    const INT_OBJECT* before = members[p == 0 ? 0 : p - 1];
    const INT_OBJECT* after = members[p + 1 < members.size() ? p + 1 : p];
    return (before == target && position == POSITION_AFTER) || (after == target && position == POSITION_BEFORE);
}

// The op clipboard's operations taken out (kept in order with its origin)
// and put back; what the move left there goes. The put-back happens on every
// road: the holder puts them back when it goes.
class ClipboardKeeper {
public:
    ClipboardKeeper() {
        if (!theSession) return;
        theSession->viewOpClipboard(&clipboard_);
        BRED_OP_LIST* list = nullptr;
        if (clipboard_) clipboard_->viewOpList(&list);
        if (!list) return;
        origin_ = clipboard_->origin;
        saved_ = membersOf<BRED_OP>(list);
        // Taken out without deleting: the clipboard forgets them.
        for (BRED_OP* op : saved_) list->removeMember(op);
    }
    ~ClipboardKeeper() {
        ENGINE_ROUTINE;
        if (!clipboard_) return;
        const Status_Code code = statusCode();
        const std::string message = statusMessage();
        const std::string location = statusLocation();
        clearError();
        clipboard_->clear();
        BRED_OP_LIST* list = nullptr;
        clipboard_->viewOpList(&list);
        for (BRED_OP* op : saved_) {
            if (list) list->addAtEnd(op);
            else delete op;
        }
        clipboard_->origin = origin_;
        clearError();
        if (code != 0) reportError(code, message.c_str(), location.c_str());
    }
    ClipboardKeeper(const ClipboardKeeper&) = delete;
    ClipboardKeeper& operator=(const ClipboardKeeper&) = delete;

private:
    OP_CLIPBOARD* clipboard_ = nullptr;
    std::vector<BRED_OP*> saved_;
    LONG_POINT origin_;
};

// The cut (or copy) and the paste of a move of operations, performed as one
// step: nested in it, they take no undo checkpoint of their own, so that
// the picture's Undo takes the whole move back.
class OperationsMoveStep : public BRED_OP {
public:
    explicit OperationsMoveStep(std::function<void(BRED*)> steps)
        : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)), steps_(std::move(steps)) {}
    Boolean modifiesPicture() override { return TRUE; }
    void performOn(BRED* bred) override {
        if (steps_ && bred) steps_(bred);
    }

private:
    std::function<void(BRED*)> steps_;
};

// The application told that the picture changed when the move ends, on
// every road.
class MoveNotice {
public:
    MoveNotice() = default;
    ~MoveNotice() {
        if (theSession) theSession->notifyApp();
    }
    MoveNotice(const MoveNotice&) = delete;
    MoveNotice& operator=(const MoveNotice&) = delete;
};

}  // namespace

void CLensEditor::MoveObject(INT_OBJECT* target, INT_OBJECT* moved, int position, int copy) {
    if (!trace("MoveObject " + labelOf(target) + " " + labelOf(moved) + " " + std::to_string(position) + " " +
                   std::to_string(copy),
               {target, moved}))
        return;
    PICTURE* picture = currentPicture();
    if (!picture || !target || !moved) return;

    // 1. The layers; the same place ends the move.
    INT_OBJECT* moved_layer = layerOf(moved);
    INT_OBJECT* target_layer = layerOf(target);
    if (moved->isOpLayer()) moved_layer = target_layer;
    // Only into a layer of this picture: a graphic moved anywhere else
    // would be lost with the picture's next save.
    OP_LAYER_LIST* layers = nullptr;
    if (PICTURE_ROOT* root = picture->viewPictureRoot()) root->viewCurrentOpLayerList(&layers);
    if (!layers || !target_layer || layers->viewPositionOf(target_layer) < 0) {
        clearError();
        return;
    }
    bool reveal = false;
    if (moved_layer == target_layer && position != POSITION_INTO) {
        if (moved->isOp()) {
            auto* graphic = dynamic_cast<GRAPHIC*>(moved->viewParent());
            const std::vector<BRED_OP*> ops = graphic ? membersOf<BRED_OP>(graphic->viewOpList())
                                                      : std::vector<BRED_OP*>{};
            if (statusFailed()) return;
            if (standsThere(ops, moved, target, position)) return;
        } else if (moved->isLens() || moved->isRtop()) {
            const std::vector<GRAPHIC*> graphics = membersOf<GRAPHIC>(picture->_viewGraphicList());
            if (statusFailed()) return;
            if (standsThere(graphics, moved, target, position)) return;
            reveal = op_list_ && op_list_->IsObjectExpanded(moved);
        }
    }

    // 2. The moved object alone selected, its item out of the tree.
    const bool traced = tracing_;
    tracing_ = false;
    SelectObject(moved, 0, 0);
    tracing_ = traced;
    if (statusFailed()) return;
    // The source and the operations moved, as the selection now stands
    // (the tree moves its own selection when the item goes).
    SELECTION* selection = picture->viewSelection();
    const std::vector<LENS*> lenses = selection ? selectedOf<LENS>(selection->viewLensList()) : std::vector<LENS*>{};
    GRAPHIC* source = lenses.empty() ? nullptr : lenses.front();
    if (!source && moved->isOp()) source = dynamic_cast<GRAPHIC*>(moved->viewParent());
    const std::vector<BRED_OP*> picked = picture->viewSelectedOps();
    const std::string name = DisplayName(moved);
    if (op_list_) op_list_->RemoveObject(moved);
    // A move that fails after the item went: the tree shows the picture
    // again (after the suspension and the clipboard are back).
    struct TreeMender {
        CLensEditor* editor;
        ~TreeMender() {
            if (!statusFailed()) return;
            const Status_Code code = statusCode();
            const std::string message = statusMessage();
            const std::string location = statusLocation();
            clearError();
            try {
                editor->FillOperationTree(false);
            } catch (const platform::ui::UserException&) {
            }
            clearError();
            reportError(code, message.c_str(), location.c_str());
        }
    } mender{this};

    // 3. The clipboard kept for the whole move. The move is not wrapped in
    // a suspension of the picture's updating: resuming re-notes every
    // graphic of every layer (a walk that grows with the square of the lens
    // count and a repaint of them all), where the cut, the paste and the
    // move of graphics each repaint exactly the areas they change.
    const ClipboardKeeper clipboard;
    const MoveNotice notice;

    auto* destination_layer = dynamic_cast<OP_LAYER*>(target_layer);
    if (!destination_layer) destination_layer = picture->viewCurrentOpLayer();

    if (source && !picked.empty()) {
        // Operations: cut (or copied) out of the source, pasted next to the
        // target operation or at the end of the target lens.
        std::unique_ptr<BRED_OP_LIST> ops(BRED_OP_LIST::create("CLensEditor::MoveObject( )"));
        if (!ops || statusFailed()) return;
        for (BRED_OP* op : picked) {
            ops->addAtEnd(op);
            if (statusFailed()) return;
        }
        GRAPHIC* destination = nullptr;
        BRED_OP* anchor = nullptr;
        if (target->isOp()) {
            destination = dynamic_cast<GRAPHIC*>(target->viewParent());
            anchor = static_cast<BRED_OP*>(target);
        } else {
            destination = dynamic_cast<GRAPHIC*>(target);
        }
        if (!destination || destination->isOpLayer()) return;
        BRED_OP* transfer = nullptr;
        if (copy) {
            if (!copy_op_) copy_op_ = std::make_unique<COPY_OP_OP>();
            copy_op_->setTarget(source, ops.get());
            transfer = copy_op_.get();
        } else {
            if (!cut_op_) cut_op_ = std::make_unique<CUT_OP_OP>();
            cut_op_->setTarget(source, ops.get());
            transfer = cut_op_.get();
        }
        if (!paste_op_) paste_op_ = std::make_unique<PASTE_OP_OP>();
        paste_op_->setTarget(destination, anchor && position != POSITION_BEFORE ? TRUE : FALSE, anchor);
        // The cut and the paste nested in one step: one undo takes the move
        // back.
        OperationsMoveStep step([&](BRED* bred) {
            // The destination layer made current within the step's level.
            const PICTURE::LAYER_LEVEL_HOLD hold(picture);
            bred->perform(transfer);
            if (statusFailed()) return;
            if (destination_layer != picture->viewCurrentOpLayer()) picture->setCurrentOpLayer(destination_layer, TRUE);
            if (statusFailed()) return;
            bred->perform(paste_op_.get());
        });
        theSession->performOnCurrentBred(&step);
        if (statusFailed()) return;
        // The pasted operation's place: before or after the anchor, or the
        // lens's last.
        const std::vector<BRED_OP*> now = membersOf<BRED_OP>(destination->viewOpList());
        if (statusFailed() || now.empty()) return;
        BRED_OP* pasted = now.back();
        if (anchor) {
            std::size_t at = 0;
            while (at < now.size() && now[at] != anchor) ++at;
            if (at < now.size()) {
                if (position == POSITION_BEFORE && at > 0) pasted = now[at - 1];
                else if (position != POSITION_BEFORE && at + 1 < now.size()) pasted = now[at + 1];
            }
        }
        if (op_list_) {
            op_list_->InsertObject(pasted, target, AbbreviateName(name, 2), position == POSITION_BEFORE,
                                   moved->isOp() != FALSE, false);
        }
        return;
    }

    // Graphics: next to the target in its layer, or into a layer.
    int where = position;
    if (target->isOpLayer()) where = POSITION_INTO;
    MoveSelectionToLayer(target, where, copy);
    if (statusFailed()) return;
    if (where != POSITION_INTO && op_list_) {
        op_list_->InsertObject(moved, target, AbbreviateName(name, 1), where == POSITION_BEFORE,
                               moved->isOp() != FALSE, reveal);
        // A lens takes its operations along.
        if (moved->isLens()) {
            for (BRED_OP* op : membersOf<BRED_OP>(static_cast<GRAPHIC*>(moved)->viewOpList()))
                op_list_->AddObject(op, AbbreviateName(DisplayName(op), 2), moved, false);
        }
    }
}

void CLensEditor::MoveSelectionToLayer(INT_OBJECT* target, int position, int copy) {
    (void)copy;  // every caller moves
    PICTURE* picture = currentPicture();
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    if (!selection || !target) return;
    std::vector<GRAPHIC*> objects;
    for (RTOP* rtop : selectedOf<RTOP>(selection->viewRtopList())) objects.push_back(rtop);
    if (objects.empty())
        for (LENS* lens : selectedOf<LENS>(selection->viewLensList())) objects.push_back(lens);
    if (objects.empty()) return;
    // The picture moves the selection next to the target (below it for
    // position 1, above it otherwise; to the end of a target layer),
    // keeping its order, and makes the target's layer current.
    picture->moveSelectionTo(target, objects.front(), position == POSITION_BEFORE ? TRUE : FALSE);
}

}  // namespace app::lenses
