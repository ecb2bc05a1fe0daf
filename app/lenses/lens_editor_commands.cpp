// CLensEditor: the operation list's commands (selecting, deleting, skipping,
// showing, export marks, the curtain, the selection mask, the magnet) and the
// op layers with the picture's operation modes.
#include <QAction>
#include <QMenu>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "app/lenses/lens_editor.h"
#include "app/lenses/lens_editor_lists.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_list_resources.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/ops/skip_op.h"
#include "engine/model/picture/mask_scene.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/resources.h"

namespace app::lenses {

namespace {

constexpr int KIND_BUCKET_FILL = 55;

constexpr platform::ui::StringEntry LENS_EDITOR_STRINGS[] = {
    {STR_DELETE_ALL_ITEMS,
     "Operations\nDelete All?\nWarning, you are about to delete all the lenses and operations of this "
     "picture.\nDelete\tCancel\t"},
    {STR_DELETE_LAYER,
     "Delete Layer\nYou are about to delete the selected layer.\nIt will be removed, along with all the lenses and "
     "operations it contains.\nDelete\tCancel\t"},
    {STR_MODE_CHANGE,
     "Operation Mode\nMode Change\nYou are about to make a change in operation mode.This may take some "
     "time.\nOK\tCancel\t"},
    {STR_MASK_SELECTION,
     "Mask In/Out\nThe operation doesn't support the current selection.\nSelect a single lens at a time.\nOK\t"},
    {STR_FAST_MODE_REFUSED,
     "Operation Mode\nCannot change Operation Mode.\nMultiple open document cannot be Fast mode.\nOK\t"},
    {STR_MASK_BUCKET,
     "Mask In/Out\nThe operation doesn't support the Bucket Fill tool.\nBucket Fill can only be performed inside a "
     "lens.\nOK\t"},
    {STR_REDRAWING_IMAGE, "Redrawing Image..."},
};

std::string stringOf(int id) {
    registerLensEditorStrings();
    const char* text = platform::ui::findString(id);
    return text ? text : "";
}

bool ask(int id) { return theSession && theSession->viewMessageService()->askMessage(stringOf(id)); }
void tell(int id) {
    if (theSession) theSession->viewMessageService()->showMessage(stringOf(id));
}

void perform(BRED_OP* op) {
    if (theSession) theSession->performOnCurrentBred(op);
}

// A list of the picture's own kind holding the given operations (not owned
// by it).
std::unique_ptr<BRED_OP_LIST> opListOf(const std::vector<BRED_OP*>& ops, const char* location) {
    std::unique_ptr<BRED_OP_LIST> list(BRED_OP_LIST::create(location));
    if (!list || statusFailed()) return nullptr;
    for (BRED_OP* op : ops) {
        list->addAtEnd(op);
        if (statusFailed()) return nullptr;
    }
    return list;
}

// Runs work with the pending failure set aside and put back after it (a
// failure of the work itself is shown by it or dropped).
template <class WORK>
void besideFailure(WORK work) {
    const Status_Code code = statusCode();
    const std::string message = statusMessage();
    const std::string location = statusLocation();
    clearError();
    try {
        work();
    } catch (const platform::ui::UserException&) {
    }
    clearError();
    if (code != 0) reportError(code, message.c_str(), location.c_str());
}

// The shape an operation draws with (null: none).
GEOM_COMP* shapeOf(BRED_OP* op) {
    if (auto* brush = dynamic_cast<GRAPHIST_GI_OP*>(op)) return brush->viewStrokeShape();
    if (auto* shaped = dynamic_cast<GEOM_OP*>(op)) return shaped->viewShape();
    return nullptr;
}

}  // namespace

void registerLensEditorStrings() {
    static const bool registered = [] {
        platform::ui::addStrings(LENS_EDITOR_STRINGS);
        return true;
    }();
    (void)registered;
}

// ----- Selecting

void CLensEditor::SelectObject(INT_OBJECT* object, int extend, int toggle) {
    if (!trace("SelectObject " + labelOf(object) + " " + std::to_string(extend) + " " + std::to_string(toggle),
               {object}))
        return;
    PICTURE* picture = currentPicture();
    if (!extend || !object) {
        SELECT_OP clear;
        clear.setSelectMode(SELECT_MODE_CLEAR);
        perform(&clear);
        if (statusFailed()) return;
        // The operations picked in the list go with the selection.
        if (picture) picture->clearOpSelection();
        if (!object || statusFailed()) return;
    }
    if (!picture) return;
    const Boolean select = toggle && object->isListMarked() ? FALSE : TRUE;
    if (object->isOpLayer()) {
        auto* layer = static_cast<OP_LAYER*>(object);
        if (layer == picture->viewCurrentOpLayer()) return;
        picture->setCurrentOpLayer(layer, TRUE);
        if (statusFailed()) return;
        if (theSession) theSession->broadcastChange(CHANGE_PICTURE);
        return;
    }
    picture->selectGraphic(object, select);
}

// ----- Deleting

void CLensEditor::DeleteMarkedItems() {
    if (!trace("DeleteMarkedItems")) return;
    PICTURE* picture = currentPicture();
    OP_LAYER* layer = picture ? picture->viewCurrentOpLayer() : nullptr;
    if (!layer) return;
    const std::vector<GRAPHIC*> graphics = membersOf<GRAPHIC>(layer->viewGraphicList());
    endCommandIfEngineFailed();
    // A failed delete after the items went: the tree shows the picture again.
    auto refill_on_failure = [this] {
        if (statusFailed()) besideFailure([this] { FillOperationTree(false); });
    };
    std::vector<GRAPHIC*> marked_graphics;
    for (GRAPHIC* graphic : graphics) {
        if (graphic->isLens()) {
            std::vector<BRED_OP*> marked;
            for (BRED_OP* op : membersOf<BRED_OP>(graphic->viewOpList()))
                if (op->isListMarked()) marked.push_back(op);
            endCommandIfEngineFailed();
            if (!marked.empty()) {
                for (BRED_OP* op : marked)
                    if (op_list_) op_list_->RemoveObject(op);
                std::unique_ptr<BRED_OP_LIST> list = opListOf(marked, "CLensEditor::DeleteMarkedItems( )");
                if (list) {
                    DELETE_OPS_OP remove;
                    remove.setTarget(graphic, list.get());
                    perform(&remove);
                }
                refill_on_failure();
                endCommandIfEngineFailed();
                return;
            }
        }
        if (graphic->isListMarked()) marked_graphics.push_back(graphic);
    }
    if (marked_graphics.empty()) return;
    for (GRAPHIC* graphic : marked_graphics)
        if (op_list_) op_list_->RemoveObject(graphic);
    DELETE_OP remove;
    perform(&remove);
    refill_on_failure();
    endCommandIfEngineFailed();
}

void CLensEditor::DeleteAllItems() {
    if (!trace("DeleteAllItems")) return;
    if (!op_list_ || !op_list_->HasNestedItems()) return;
    PICTURE* picture = currentPicture();
    if (!picture) return;
    if (main_window_visible && !main_window_visible()) {
        // Nothing is asked while the main window is hidden.
    } else if (!ask(STR_DELETE_ALL_ITEMS)) {
        return;
    }
    SELECT_OP clear;
    clear.setSelectMode(SELECT_MODE_CLEAR);
    perform(&clear);
    endCommandIfEngineFailed();
    OP_LAYER_LIST* layers = layerListOf(picture);
    if (!layers || layers->viewCount() <= 1) {
        op_list_->ClearTree();
    } else if (OP_LAYER* layer = picture->viewCurrentOpLayer()) {
        for (GRAPHIC* graphic : membersOf<GRAPHIC>(layer->viewGraphicList())) op_list_->RemoveObject(graphic);
        endCommandIfEngineFailed();
    }
    DELETE_ALL_OP remove;
    perform(&remove);
    if (statusFailed()) besideFailure([this] { FillOperationTree(false); });
    endCommandIfEngineFailed();
}

// ----- The selection mask

void CLensEditor::ToggleSelectionMask() {
    if (!trace("ToggleSelectionMask")) return;
    PICTURE* picture = currentPicture();
    if (!picture) return;
    Boolean shown = FALSE;
    picture->viewRegionLayerFlag(&shown);
    if (shown) {
        picture->showSelectionMask(FALSE);
        return;
    }
    SELECTION* selection = picture->viewSelection();
    const std::int16_t mode = selection ? selection->viewMode() : SELECTION_NONE;
    if (mode != SELECTION_REGION && mode != SELECTION_LENSES) {
        tell(STR_MASK_SELECTION);
        return;
    }
    BRED_OP* tool = theSession ? theSession->viewCurrentTool() : nullptr;
    if (tool && tool->viewKind() == KIND_BUCKET_FILL) {
        tell(STR_MASK_BUCKET);
        return;
    }
    picture->showSelectionMask(TRUE);
}

// ----- The curtain

void CLensEditor::MoveCurtain(INT_OBJECT* object, int set) {
    if (!trace("MoveCurtain " + labelOf(object) + " " + std::to_string(set), {object})) return;
    SELECT_OP clear;
    clear.setSelectMode(SELECT_MODE_CLEAR);
    perform(&clear);
    if (statusFailed()) return;
    PICTURE* picture = currentPicture();
    if (!picture) return;
    if (!object) {
        if (!set) picture->clearCurtain();
        return;
    }
    INT_OBJECT* at = object->isOp() ? object->viewParent() : object;
    auto* graphic = at && at->isGraphic() && !at->isOpLayer() ? static_cast<GRAPHIC*>(at) : nullptr;
    if (!set) {
        picture->clearCurtain();
    } else if (graphic) {
        picture->setCurtain(graphic);
    }
}

// ----- Export marks and skips

void CLensEditor::SetSelectionExportable(int not_exportable) {
    if (!trace("SetSelectionExportable " + std::to_string(not_exportable))) return;
    PICTURE* picture = currentPicture();
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    if (!selection) return;
    std::vector<INT_OBJECT*> objects;
    selection->pushCursors();
    switch (selection->viewMode()) {
        case SELECTION_GROUPS:
            for (GROUP* group : selectedOf<GROUP>(selection->viewGroupList()))
                for (GRAPHIC* member : membersOf<GRAPHIC>(group->viewMemberList())) objects.push_back(member);
            break;
        case SELECTION_RTOPS:
            for (RTOP* rtop : selectedOf<RTOP>(selection->viewRtopList())) objects.push_back(rtop);
            break;
        case SELECTION_LENSES:
        case SELECTION_MIXED:
            for (LENS* lens : selectedOf<LENS>(selection->viewLensList())) objects.push_back(lens);
            break;
        default:
            break;
    }
    selection->popCursors();
    endCommandIfEngineFailed();
    for (INT_OBJECT* object : objects) {
        object->setNotExportable(not_exportable ? TRUE : FALSE);
        if (op_list_) op_list_->UpdateExportLook(object);
    }
}

void CLensEditor::SkipSelection(int skip) {
    if (!trace("SkipSelection " + std::to_string(skip))) return;
    PICTURE* picture = currentPicture();
    std::unique_ptr<BRED_OP_LIST> ops;
    if (picture && !picture->viewSelectedOps().empty()) {
        ops = opListOf(picture->viewSelectedOps(), "CLensEditor::SkipSelection( Boolean )");
        if (!ops) return;
    }
    SKIP_OP op;
    if (ops) op.setOpList(ops.get(), skip ? TRUE : FALSE);
    else op.setTarget(nullptr, nullptr, skip ? TRUE : FALSE);
    perform(&op);
}

void CLensEditor::SetObjectSkipped(INT_OBJECT* object, int skip) {
    if (!trace("SetObjectSkipped " + labelOf(object) + " " + std::to_string(skip), {object})) return;
    if (!currentPicture() || !object) return;
    INT_OBJECT* target = object;
    BRED_OP* op = nullptr;
    if (object->isOp()) {
        target = object->viewParent();
        op = static_cast<BRED_OP*>(object);
    } else if (!object->isLens() && !object->isOpLayer()) {
        if (auto* graphic = dynamic_cast<GRAPHIC*>(object)) {
            const std::vector<BRED_OP*> ops = membersOf<BRED_OP>(graphic->viewOpList());
            if (statusFailed()) return;
            op = ops.empty() ? nullptr : ops.front();
        }
    }
    if (!target) return;
    SKIP_OP skipper;
    skipper.setTarget(target, op, skip ? TRUE : FALSE);
    perform(&skipper);
}

void CLensEditor::ShowAll() {
    if (!trace("ShowAll")) return;
    if (!theSession) return;
    BRED* bred = nullptr;
    theSession->viewCurrentBred(&bred);
    if (!bred) return;
    theSession->beginProgressDisplay(1, stringOf(STR_REDRAWING_IMAGE).c_str());
    if (statusFailed()) return;
    SKIP_OP op;
    op.showAll(bred);
    // The display ends also after a failure, which stays on the stack.
    besideFailure([] { theSession->endProgressDisplay(); });
}

void CLensEditor::HideAll() {
    if (!trace("HideAll")) return;
    PICTURE* picture = currentPicture();
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    OP_LAYER* layer = picture ? picture->viewCurrentOpLayer() : nullptr;
    if (!selection || !layer) return;
    selection->clear(TRUE);
    for (GRAPHIC* graphic : membersOf<GRAPHIC>(layer->viewGraphicList())) {
        if (auto* lens = dynamic_cast<LENS*>(graphic)) selection->addLens(lens, FALSE);
        else if (auto* rtop = dynamic_cast<RTOP*>(graphic)) selection->addRtop(rtop, FALSE);
        if (statusFailed()) break;
    }
    endCommandIfEngineFailed();
    const bool traced = tracing_;
    tracing_ = false;
    SkipSelection(1);
    tracing_ = traced;
    if (statusFailed()) {
        besideFailure([selection] { selection->clear(TRUE); });
        endCommandIfEngineFailed();
    }
    selection->clear(TRUE);
    endCommandIfEngineFailed();
}

// ----- The magnet

void CLensEditor::ShowObject(INT_OBJECT* object) {
    if (!trace("ShowObject " + labelOf(object), {object})) return;
    PICTURE* picture = currentPicture();
    if (!picture || !object || !theSession) return;
    BRED* bred = nullptr;
    theSession->viewCurrentBred(&bred);
    Q418_CANVAS* canvas = bred ? bred->viewCanvas() : nullptr;
    const int level = canvas ? canvas->viewZoomLevel() : 0;
    const double scale = level < 0 ? 1.0 / (1.0 - level) : level + 1.0;
    BBOX box;
    if (object->isLens()) {
        static_cast<LENS*>(object)->viewRegionBBox(&box);
    } else if (object->isOp()) {
        if (GEOM_COMP* shape = shapeOf(static_cast<BRED_OP*>(object))) shape->viewBBox(box);
        if (statusFailed()) return;
        if (box.isEmpty()) {
            INT_OBJECT* parent = object->viewParent();
            if (parent && parent->isLens()) static_cast<LENS*>(parent)->viewRegionBBox(&box);
        }
    } else if (auto* graphic = dynamic_cast<GRAPHIC*>(object)) {
        graphic->viewRenderedBox(picture, &box);
    }
    if (statusFailed() || box.isEmpty() || !show_box) return;
    auto scaled = [scale](std::int32_t v) { return static_cast<int>(v * scale); };
    show_box(scaled(box.top), scaled(box.left), scaled(box.right), scaled(box.bottom));
}

// ----- The mask editing window

MASK_SCENE* CLensEditor::CreateMaskScene(BRED* bred, LENS* lens) {
    if (!theSession || !bred || !lens) return nullptr;
    edited_picture_ = bred->viewPicture();
    editor_bred_ = bred;
    MASK_SCENE* scene = nullptr;
    theSession->beginProgressDisplay(1, "");
    endCommandIfEngineFailed();
    theSession->progressBegin();
    theSession->progressReport(0.7f);
    if (!statusFailed()) theSession->createMaskScene(this, lens, &scene);
    const bool made = !statusFailed() && scene;
    besideFailure([made] {
        if (made) {
            // The scene is there: a cancel this late changes nothing, and
            // every window gets the plain cursor again.
            theSession->progressReport(1.0f);
            clearError();
            theSession->updateCursors();
            clearError();
        }
        theSession->progressEnd();
        theSession->endProgressDisplay();
    });
    endCommandIfEngineFailed();
    return scene;
}

// ----- Op layers

void CLensEditor::NewLayer() {
    if (!trace("NewLayer")) return;
    PICTURE* picture = currentPicture();
    if (!picture) return;
    OP_LAYER* layer = nullptr;
    picture->addOpLayer(&layer, picture->viewPixelType(), nullptr, nullptr);
    if (statusFailed() || !layer) {
        if (theSession) theSession->recoverFromError();
        return;
    }
    if (op_list_) op_list_->AddObject(layer, AbbreviateName(DisplayName(layer), 0), nullptr, true);
}

void CLensEditor::DeleteLayer() {
    if (!trace("DeleteLayer")) return;
    // A label being edited in the tree is dropped first.
    if (op_list_ && op_list_->exists()) op_list_->tree()->cancelLabelEdit();
    PICTURE* picture = currentPicture();
    OP_LAYER* layer = picture ? picture->viewCurrentOpLayer() : nullptr;
    if (!layer) return;
    GRAPHIC_LIST* graphics = layer->viewGraphicList();
    if (graphics && graphics->viewCount() > 0 && !ask(STR_DELETE_LAYER)) return;
    if (op_list_) op_list_->RemoveObject(layer);
    picture->removeOpLayer(layer);
    if (statusFailed()) return;
    OP_LAYER* now = picture->viewCurrentOpLayer();
    if (now && now->isDisabled()) SetObjectSkipped(now, 1);
}

void CLensEditor::BuildLayerMenu() {
    if (!trace("BuildLayerMenu")) return;
    QMenu* menu = layer_menu ? layer_menu() : nullptr;
    if (!menu) return;
    menu->clear();
    PICTURE* picture = currentPicture();
    if (!picture) return;
    registerOpListResources();
    menu->addAction(QStringLiteral("New Layer"))->setData(CMD_NEW_LAYER);
    QAction* delete_layer = menu->addAction(QStringLiteral("Delete Layer"));
    delete_layer->setData(CMD_DELETE_LAYER);
    menu->addSeparator();
    OP_LAYER_LIST* layers = layerListOf(picture);
    if (!layers) return;
    const std::vector<OP_LAYER*> members = membersOf<OP_LAYER>(layers);
    if (statusFailed()) return;
    OP_LAYER* current = picture->viewCurrentOpLayer();
    // The first layer is never deleted.
    delete_layer->setEnabled(!members.empty() && members.front() != current);
    for (std::size_t position = 0; position < members.size(); ++position) {
        QAction* item = menu->addAction(QString::fromStdString(DisplayName(members[position])));
        item->setData(CMD_FIRST_LAYER_ITEM + static_cast<int>(position));
        item->setCheckable(true);
        item->setChecked(members[position] == current);
    }
}

// ----- Operation modes

void CLensEditor::SetOperationMode(int mode) {
    if (!trace("SetOperationMode " + std::to_string(mode))) return;
    PICTURE* picture = currentPicture();
    if (!picture) return;
    switch (mode) {
        case 0:
            if (!picture->isUpdatesSuspended()) picture->suspendUpdate();
            break;
        case 1:
            if (picture->isUpdatesSuspended()) picture->resumeUpdate(FALSE);
            break;
        case 2: {
            if (picture->isFastMode()) break;
            if (!ask(STR_MODE_CHANGE)) break;
            CANVAS_LAYER_LIST* canvases = nullptr;
            picture->viewCanvasLayerList(&canvases);
            if (canvases && canvases->viewCount() > 1) {
                tell(STR_FAST_MODE_REFUSED);
                break;
            }
            picture->enterFastMode();
            break;
        }
        case 3:
            if (!picture->isFastMode()) break;
            if (!ask(STR_MODE_CHANGE)) break;
            picture->leaveFastMode();
            break;
        default:
            break;
    }
}

}  // namespace app::lenses
