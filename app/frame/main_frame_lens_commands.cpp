// CMainFrame: the lens, layer and tool commands, and what the Operation List
// palette and its tree send to the frame.
//
// Every call into the lens editor or the engine on these paths is followed by
// the error display rule (app/shell/message_services.h): a pending failure is
// shown and cleared and the handler ends.
//
// The frame keeps two small values about the last selection action:
//   visibility state: 0 after a tree selection, 1 Hide Selection, 2 Show
//     Selection, 3 Hide All, 4 Show All, 5 a finished drop, 6 a skip toggle
//     in the tree. Hide, Show, Show All and Hide All do nothing while the
//     state already says they were the last action.
//   tree context: 7 at first, after Hide All and after a click on the tree's
//     empty area; 8 after a tree selection. Skip and Unskip act only in 8.
//
// Commands (ids): 34771 New Layer, 34772 Delete Layer (enabled unless the
// current layer is the first of its list), 34774 Suspend, 34775 Resume,
// 34782 Fast Mode, 34781 Real Mode, 34784 Hide Selection, 34785 Show
// Selection, 34786 Show All, 33842 Hide All, 33856 Exportable, 33855 Not
// exportable, 34790 Invert Selection and 34791 Magnet (the Lens menu's
// items for the palette's hidden buttons, run as its codes 1000 and 1001;
// Magnet enabled while the shown palette has an item selected), 34778 Save
// Library, 34777 (nothing), 57700-58000 the layers of
// the layer popup, 33820-33823 the Rotate (169), Scale (170), Magnify (156)
// and Select/Scale (171) tools, 33827 the animation preview, 33836
// Suspend/Update, 33850 Global Source Images. The palette's Show/Hide
// menu reaches the frame as MESSAGE_CONTROL_COMMAND (command, 0), routed as
// the command.
#include <QCoreApplication>
#include <QMdiArea>
#include <QMenu>
#include <QStandardItem>
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/dialogs/libraries/default_texture.h"
#include "app/dialogs/libraries/global_source_list_dlg.h"
#include "app/dialogs/libraries/texture_dlg.h"
#include "app/dialogs/replace_text_dlg.h"
#include "app/dialogs/single_channel_dlg.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/lens_props_dlg.h"
#include "app/lenses/op_list_dlg.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bezier_tool_op.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/clip_op.h"
#include "engine/text/text_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "platform/key_state.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::frame {

namespace {

using app::lenses::CLensEditor;
using app::lenses::COpListDlg;

constexpr int CMD_NEW_LAYER = 34771;
constexpr int CMD_DELETE_LAYER = 34772;
constexpr int CMD_SUSPEND = 34774;
constexpr int CMD_RESUME = 34775;
constexpr int CMD_REAL_MODE = 34781;
constexpr int CMD_FAST_MODE = 34782;
constexpr int CMD_SKIP_SELECTION = 34784;
constexpr int CMD_UNSKIP_SELECTION = 34785;
constexpr int CMD_SHOW_ALL = 34786;
constexpr int CMD_HIDE_ALL = 33842;
constexpr int CMD_EXPORTABLE = 33856;
constexpr int CMD_NOT_EXPORTABLE = 33855;
constexpr int CMD_SAVE_LIBRARY = 34778;
constexpr int CMD_APPEND_LIBRARY = 34777;
constexpr int CMD_FIRST_LAYER = 57700;
constexpr int CMD_LAST_LAYER = 58000;
constexpr int CMD_ANIMATION_PREVIEW = 33827;
constexpr int CMD_TOGGLE_UPDATE = 33836;
constexpr int CMD_GLOBAL_SOURCES = 33850;
constexpr int MSG_ANIMATION_SAVE = app::lenses::WM_USER_MESSAGE + 123;

// The tool buttons: command, tool code, and the kinds of the current tool op
// that check the button.
struct ToolCommand {
    int command;
    int tool;
    std::vector<int> kinds;
};
const std::vector<ToolCommand>& toolCommands() {
    static const std::vector<ToolCommand> table = {
        {33820, 169, {71}},          // Rotate
        {33821, 170, {72, 79}},      // Scale
        {33822, 156, {76, 77}},      // Magnify
        {33823, 171, {65, 73, 91}},  // Select/Scale
    };
    return table;
}

constexpr int STR_COMPLETE_LENS = 3033;
constexpr int STR_FLATTEN_LENS = 3036;
constexpr int STR_FLATTEN_SELECTION = 4220;
constexpr int STR_DRAG_AND_DROP = 5530;

constexpr platform::ui::StringEntry LENS_COMMAND_STRINGS[] = {
    {STR_COMPLETE_LENS, MSG_COMPLETE_LENS},
    {STR_FLATTEN_LENS,
     "Flatten Lens\nObjects inside lens will be lost.\nDo you still want to flatten the lens?\nOK\tCancel\t"},
    {STR_FLATTEN_SELECTION,
     "Flatten\nThe operation does not support current selection. Please select a single lens.\nOK\t"},
    {STR_DRAG_AND_DROP, "Drag  and Drop"},
};

// The error display rule after an engine or lens-editor call.
void check() { endCommandIfEngineFailed(); }

// A message handler whose command ended after its failure was shown answers
// 0 to the sender.
platform::ui::MessageTable::Handler absorbing(platform::ui::MessageTable::Handler handler) {
    return [handler = std::move(handler)](std::intptr_t first, std::intptr_t second) {
        std::intptr_t answer = 0;
        platform::ui::runAbsorbingUserException([&] { answer = handler(first, second); });
        return answer;
    };
}

// The layer (op layer or group) that holds object: a layer is its own; a
// lens or another graphic is held by its parent; an op by its parent's
// parent; anything else by none.
INT_OBJECT* holderOf(INT_OBJECT* object) {
    if (!object) return nullptr;
    if (object->isOpLayer() || object->isGroup()) return object;
    if (object->isLens() || object->isGraphic()) return object->viewParent();
    if (object->isOp()) {
        INT_OBJECT* parent = object->viewParent();
        return parent ? parent->viewParent() : nullptr;
    }
    return nullptr;
}

// The graphic the picture selects for a tree item's object: the lens, RTOP
// or group that holds it (an op layer is never selected in the picture).
INT_OBJECT* parentGraphicOf(INT_OBJECT* object) {
    INT_OBJECT* parent = object ? object->viewParent() : nullptr;
    if (!parent || !parent->isGraphic() || parent->isOpLayer()) return nullptr;
    return parent;
}

// The objects of a selection list, in order.
std::vector<INT_OBJECT*> membersOf(LINKED_LIST* list) {
    std::vector<INT_OBJECT*> out;
    if (!list) return out;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) {
        out.push_back(static_cast<INT_OBJECT*>(member));
    }
    return out;
}

}  // namespace

COpListDlg* CMainFrame::opListDlg() {
    if (!op_list_) {
        op_list_ = new COpListDlg(this, session_, this, profile_);
        // It first opens beside the main window's right edge.
        op_list_->setMainWindow(this);
        CLensEditor& editor = CLensEditor::instance();
        editor.setOpList(op_list_);
        editor.layer_menu = [this]() -> QMenu* { return op_list_ ? op_list_->layerMenu() : nullptr; };
        editor.main_window_visible = [this] { return isVisible(); };
        editor.show_box = [this](int top, int left, int right, int bottom) {
            CChildFrame* child = activeChildFrame();
            QWidget* shown = child ? child->view() : nullptr;
            auto* view = dynamic_cast<app::view::CVitrelView*>(shown);
            if (!view && shown) view = shown->findChild<app::view::CVitrelView*>();
            if (view) view->ShowBox(top, left, right, bottom);
        };
        // What the user's edits add or remove shows after the events that
        // made them.
        router_.addIdleHandler([this] { listActivePicture(false); });
        // The Window menu's Operation List is this palette.
        setPaletteWindow(PaletteKind::OperationList, op_list_);
        op_list_->setSelectionHandler([this](INT_OBJECT* object) {
            platform::ui::runAbsorbingUserException([&] { OnTreeSelection(object); });
        });
        op_list_->setLabelHandler([](INT_OBJECT* object, const std::string& text) {
            platform::ui::runAbsorbingUserException([&] {
                CLensEditor::instance().RenameObject(object, text);
                check();
            });
        });
    }
    return op_list_;
}

void CMainFrame::addLensCommands() {
    platform::ui::addStrings(LENS_COMMAND_STRINGS);
    CLensEditor& editor = CLensEditor::instance();
    setPaletteFactory(PaletteKind::OperationList, [this](QWidget*) -> QWidget* { return opListDlg(); });
    setOperationListHooks([&editor](bool shown) { editor.op_list_shown = shown; },
                          [this](bool keep_items) { opListDlg()->Refresh(keep_items); },
                          [this] { opListDlg()->ClearTree(); });

    // ----- Layers
    addCommand(CMD_NEW_LAYER, [this, &editor] {
        editor.NewLayer();
        check();
        if (session_) session_->broadcastChange(CHANGE_PICTURE);
    });
    addCommand(CMD_DELETE_LAYER, [this, &editor] {
        editor.DeleteLayer();
        check();
        if (session_) session_->broadcastChange(CHANGE_PICTURE);
    });
    addUpdate(CMD_DELETE_LAYER, [this, &editor](platform::ui::CommandState& state) {
        state.enable(false);
        platform::ui::runAbsorbingUserException([&] {
            editor.BuildLayerMenu();
            check();
            PICTURE* picture = nullptr;
            if (session_) session_->viewCurrentPicture(&picture);
            if (!picture) return;
            OP_LAYER* current = picture->viewCurrentOpLayer();
            OP_LAYER_LIST* layers = nullptr;
            if (PICTURE_ROOT* root = picture->viewPictureRoot()) root->viewCurrentOpLayerList(&layers);
            check();
            PERS_OBJECT* first = nullptr;
            if (layers && layers->viewCount() > 0) layers->viewAt(0, &first);
            check();
            state.enable(first != current);
        });
    });
    addCommandRange(CMD_FIRST_LAYER, CMD_LAST_LAYER, [this](int id) { SelectLayer(id - CMD_FIRST_LAYER); });

    // ----- Update modes
    const struct {
        int command;
        int mode;
    } modes[] = {{CMD_SUSPEND, 0}, {CMD_RESUME, 1}, {CMD_FAST_MODE, 2}, {CMD_REAL_MODE, 3}};
    for (const auto& entry : modes) {
        const int mode = entry.mode;
        addCommand(entry.command, [&editor, mode] {
            editor.SetOperationMode(mode);
            check();
        });
        addUpdate(entry.command, [this, mode](platform::ui::CommandState& state) {
            PICTURE* picture = nullptr;
            if (session_) session_->viewCurrentPicture(&picture);
            state.enable(picture != nullptr);
            if (!picture) return;
            const bool suspended = picture->isUpdatesSuspended() != FALSE;
            const bool fast = picture->isFastMode() != FALSE;
            state.setCheck(mode == 0 ? suspended : mode == 1 ? !suspended : mode == 2 ? fast : !fast);
        });
    }

    // ----- The palette's hidden buttons, offered in the Lens menu
    addCommand(CMD_INVERT_SELECTION, [this] { OnOpListButton(1000, 0); });
    addUpdate(CMD_INVERT_SELECTION, [this](platform::ui::CommandState& state) {
        PICTURE* picture = nullptr;
        if (session_) session_->viewCurrentPicture(&picture);
        state.enable(picture != nullptr);
    });
    addCommand(CMD_MAGNET, [this] { OnOpListButton(1001, 0); });
    addUpdate(CMD_MAGNET, [this](platform::ui::CommandState& state) {
        state.enable(op_list_ && op_list_->isVisible() && op_list_->GetSelectedObject() != nullptr);
    });

    // ----- Visibility and export marks
    addCommand(CMD_SKIP_SELECTION, [this, &editor] {
        if (visibility_state_ == 1 || tree_context_ != 8) return;
        editor.SkipSelection(1);
        check();
        opListDlg()->UpdateTree();
        visibility_state_ = 1;
    });
    addCommand(CMD_UNSKIP_SELECTION, [this, &editor] {
        if (visibility_state_ == 2 || tree_context_ != 8) return;
        editor.SkipSelection(0);
        check();
        opListDlg()->UpdateTree();
        visibility_state_ = 2;
    });
    addCommand(CMD_SHOW_ALL, [this, &editor] {
        if (visibility_state_ == 4) return;
        editor.ShowAll();
        check();
        opListDlg()->tree()->viewport()->update();
        visibility_state_ = 4;
    });
    addCommand(CMD_HIDE_ALL, [this, &editor] {
        if (visibility_state_ == 3) return;
        editor.HideAll();
        check();
        opListDlg()->tree()->viewport()->update();
        visibility_state_ = 3;
        tree_context_ = 7;
    });
    for (const auto& [command, flag] : {std::pair{CMD_EXPORTABLE, 0}, std::pair{CMD_NOT_EXPORTABLE, 1}}) {
        addCommand(command, [&editor, flag = flag] {
            editor.SetSelectionExportable(flag);
            check();
        });
    }

    // ----- Libraries
    addCommand(CMD_SAVE_LIBRARY, [this] { SaveLibrary(); });
    addCommand(CMD_APPEND_LIBRARY, [] {});
    addCommand(CMD_GLOBAL_SOURCES, [this] {
        if (global_sources_) global_sources_();
    });
    setGlobalSourceImagesDialog(
        [] {
            app::dialogs::libraries::CGlobalSourceListDlg dialog(0, nullptr);
            dialog.DoModal();
        },
        // Enabled by the automation object, which exists while the editor
        // runs on the movie maker's road (its frame menu); its source-image
        // flag is taken as set.
        [this] { return theSession != nullptr && currentMenuId() == MENU_FRAME; });
    addUpdate(CMD_GLOBAL_SOURCES, [this](platform::ui::CommandState& state) {
        state.enable(global_sources_enabled_ && global_sources_enabled_());
    });

    // ----- Tools
    for (const ToolCommand& tool : toolCommands()) {
        addCommand(tool.command, [this, code = tool.tool] {
            optionPaneHolder()->setPaneShown(false);
            if (tool_selector_) {
                tool_selector_(code);
            } else if (TOOL_MANAGER* tools = session_ ? session_->viewToolManager() : nullptr) {
                tools->selectTool(code);
            }
            check();
        });
        addUpdate(tool.command, [this, kinds = tool.kinds](platform::ui::CommandState& state) {
            CChildFrame* child = activeChildFrame();
            if (child && !child->isVisible()) {
                state.enable(false);
                return;
            }
            state.enable(true);
            TOOL_MANAGER* tools = session_ ? session_->viewToolManager() : nullptr;
            BRED_OP* op = tools ? tools->viewCurrentOp() : nullptr;
            const int kind = op ? op->viewKind() : -1;
            state.setCheck(std::find(kinds.begin(), kinds.end(), kind) != kinds.end());
        });
    }
    addCommand(CMD_ANIMATION_PREVIEW, [this] { RunAnimationPreview(); });
    addUpdate(CMD_ANIMATION_PREVIEW,
              [this](platform::ui::CommandState& state) { state.enable(animation_library_mode_); });
    addCommand(CMD_TOGGLE_UPDATE, [this] { ToggleUpdate(); });
    addUpdate(CMD_TOGGLE_UPDATE, [this](platform::ui::CommandState& state) {
        CChildFrame* child = activeChildFrame();
        PICTURE* picture = nullptr;
        if (session_) session_->viewCurrentPicture(&picture);
        if ((child && !child->isVisible()) || !picture) {
            state.enable(false);
            return;
        }
        state.enable(true);
        state.setCheck(picture->isUpdatesSuspended() != FALSE);
    });

    // ----- What the palette and its tree send
    platform::ui::MessageTable* table = platform::ui::MessageTable::of(this);
    if (!table) table = new platform::ui::MessageTable(this);
    table->add(app::lenses::MSG_OP_LIST_BUTTON, absorbing([this](std::intptr_t code, std::intptr_t value) {
                   return OnOpListButton(static_cast<int>(code), value);
               }));
    table->add(app::lenses::MSG_TREE_SKIP, absorbing([this, &editor](std::intptr_t object, std::intptr_t skip) {
                   visibility_state_ = 6;
                   editor.SetObjectSkipped(reinterpret_cast<INT_OBJECT*>(object), static_cast<int>(skip));
                   check();
                   return std::intptr_t{0};
               }));
    table->add(app::lenses::MSG_TREE_DROP, absorbing([this](std::intptr_t address, std::intptr_t upper) {
                   const auto* drop = reinterpret_cast<const app::lenses::TreeDrop*>(address);
                   if (drop) OnTreeDrop(drop->target, drop->dragged, static_cast<int>(upper));
                   return std::intptr_t{0};
               }));
    table->add(app::lenses::MSG_TREE_CLEARED, absorbing([this, &editor](std::intptr_t, std::intptr_t) {
                   tree_context_ = 7;
                   editor.SelectObject(nullptr, 0, 0);
                   check();
                   return std::intptr_t{0};
               }));
    table->add(app::lenses::MSG_TREE_CURTAIN, absorbing([&editor](std::intptr_t object, std::intptr_t flag) {
                   editor.MoveCurtain(reinterpret_cast<INT_OBJECT*>(object), static_cast<int>(flag));
                   check();
                   return std::intptr_t{0};
               }));
    table->add(app::lenses::MSG_TREE_EDIT, absorbing([&editor](std::intptr_t object, std::intptr_t) {
                   editor.EditObject(reinterpret_cast<INT_OBJECT*>(object));
                   check();
                   return std::intptr_t{0};
               }));
    // The palette's Show/Hide menu: its commands as the frame's own.
    table->add(app::controls::MESSAGE_CONTROL_COMMAND, [this](std::intptr_t command, std::intptr_t) {
        return std::intptr_t{router_.route(static_cast<int>(command)) ? 1 : 0};
    });
}

bool CMainFrame::CompleteLensInProgress(bool ask) {
    TOOL_MANAGER* tools = session_ ? session_->viewToolManager() : nullptr;
    BRED_OP* op = tools ? tools->viewCurrentOp() : nullptr;
    if (!op) return true;
    const std::int32_t state = op->hasPendingConstruction();
    if (state == 2) return false;  // cannot be completed: not idle
    if (state != 0 && ask) {
        // A lens is being designed: Complete goes on, Cancel leaves it.
        const char* text = platform::ui::findString(STR_COMPLETE_LENS);
        if (!session_->viewMessageService()->askMessage(text ? text : "")) return op->hasPendingConstruction() == 0;
    }
    op->completeConstruction();
    check();
    return op->hasPendingConstruction() == 0;
}

void CMainFrame::SaveLibrary() {
    if (animation_library_mode_) {
        platform::ui::sendMessage(this, MSG_ANIMATION_SAVE);
        opListDlg()->Refresh(false);
        return;
    }
    if (!CompleteLensInProgress(true)) return;
    CUSTOM_FILE_SELECT select;
    VL_PATH chosen;
    const Boolean saved = select.saveOpListFile(&chosen);
    check();
    if (saved && automation_event_) automation_event_(0, 1, chosen.viewString());
}

void CMainFrame::SelectLayer(int index) {
    PICTURE* picture = nullptr;
    if (session_) session_->viewCurrentPicture(&picture);
    if (picture) {
        OP_LAYER_LIST* layers = nullptr;
        if (PICTURE_ROOT* root = picture->viewPictureRoot()) root->viewCurrentOpLayerList(&layers);
        check();
        PERS_OBJECT* entry = nullptr;
        if (layers) layers->viewAt(index, &entry);
        check();
        if (auto* layer = dynamic_cast<OP_LAYER*>(entry)) {
            picture->setCurrentOpLayer(layer, TRUE);
            check();
            CLensEditor::instance().DimOtherLayers();
            // The chosen layer's row scrolled into the palette's view.
            if (op_list_) {
                if (QStandardItem* item = op_list_->tree()->itemOf(layer)) op_list_->tree()->scrollTo(item->index());
            }
        }
    }
    CLensEditor::instance().BuildLayerMenu();
    check();
}

std::intptr_t CMainFrame::OnOpListButton(int code, std::intptr_t) {
    CLensEditor& editor = CLensEditor::instance();
    COpListDlg* list = opListDlg();
    INT_OBJECT* item = list->GetSelectedObject();
    PICTURE* picture = nullptr;
    if (session_) session_->viewCurrentPicture(&picture);
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    const int kind = selection ? selection->viewMode() : 0;
    switch (code) {
        case 1000:
            editor.ToggleSelectionMask();
            check();
            if (session_) session_->broadcastChange(CHANGE_FRAME_REQUEST);
            break;
        case 1001:
            editor.ShowObject(item);
            check();
            break;
        case 1002:
            if (kind != 0) {
                editor.DeleteMarkedItems();
            } else {
                editor.DeleteAllItems();
            }
            check();
            break;
        case 1005: {
            if (!picture) break;
            if (kind != SELECTION_LENSES) {
                const char* text = platform::ui::findString(STR_FLATTEN_SELECTION);
                session_->viewMessageService()->showMessage(text ? text : "");
                break;
            }
            const std::vector<INT_OBJECT*> lenses = membersOf(selection->viewLensList());
            auto* lens = lenses.empty() ? nullptr : dynamic_cast<GRAPHIC*>(lenses.front());
            BRED_OP_LIST* ops = lens ? lens->viewOpList() : nullptr;
            if (ops && ops->viewCount() > 0) {
                const char* text = platform::ui::findString(STR_FLATTEN_LENS);
                if (!session_->viewMessageService()->askMessage(text ? text : "")) break;
            }
            CLIP_OP* clip = nullptr;
            session_->viewClipOp(&clip);
            check();
            clip->setColor(0, 255, 0, 255);
            session_->performOnCurrentBred(clip);
            check();
            session_->broadcastChange(CHANGE_FORCE_REFRESH);
            break;
        }
        case 2000:
            if (auto* lens = dynamic_cast<LENS*>(item)) {
                app::lenses::CLensPropsDlg dialog(lens, this);
                dialog.DoModal();
            }
            break;
        case 2004:
            // The selected text lens edited (mode 2), or the Replace Text
            // dialog over the selection's texts (modes 3 and 4).
            if (!picture) break;
            if (kind == 2) {
                if (MODIFY_TEXT_OP* op = viewSessionModifyTextOp()) op->editSelectedText();
                check();
            } else if (kind == 3 || kind == 4) {
                app::dialogs::CReplaceTextDlg dialog(this);
                if (dialog.CanOpen()) dialog.DoModal();
            }
            break;
        case 2001:
            OpenMaskWindow();
            break;
        case 2003: {
            // The selected operation's texture (an RTOP's first operation);
            // an operation masked already is refused.
            BRED_OP* operation = item && item->isOp() ? static_cast<BRED_OP*>(item) : nullptr;
            if (!operation && item && !item->isLens()) {
                if (auto* graphic = dynamic_cast<GRAPHIC*>(item)) {
                    PERS_OBJECT* first = nullptr;
                    if (graphic->viewOpList() && graphic->viewOpList()->viewCount() > 0)
                        graphic->viewOpList()->viewAt(0, &first);
                    check();
                    operation = dynamic_cast<BRED_OP*>(first);
                }
            }
            if (!operation || !session_) break;
            app::dialogs::libraries::installLibraryDialogResources();
            ATTENUATOR* attenuator = operation->attenuatorPtr();
            if (statusFailed()) {
                // Not a brush-driven operation: it takes no texture.
                clearError();
                break;
            }
            if (attenuator && attenuator->viewKind() == ATTENUATOR::KIND_MASK) {
                const char* text = platform::ui::findString(4012);
                session_->viewMessageService()->showMessage(text ? text : "");
                break;
            }
            app::dialogs::libraries::CTextureDlg dialog(operation, true, true, this);
            if (dialog.PrepareForOperation()) dialog.DoModal();
            break;
        }
        case 2002: {
            // The selected operation, or the first operation of a selected
            // lens; one that answers no channel is left alone.
            BRED_OP* operation = item && item->isOp() ? static_cast<BRED_OP*>(item) : nullptr;
            if (!operation && item && item->isLens()) {
                if (auto* lens = dynamic_cast<GRAPHIC*>(item); lens && lens->viewOpList() && lens->viewOpList()->viewCount() > 0) {
                    PERS_OBJECT* first = nullptr;
                    lens->viewOpList()->viewAt(0, &first);
                    check();
                    operation = dynamic_cast<BRED_OP*>(first);
                }
            }
            if (!operation || !picture) break;
            const Otype opened = operation->SCPixelType();
            if (statusFailed()) {
                clearError();
                break;
            }
            CSingleChannelDlg dialog(operation, this);
            if (dialog.DoModal() != platform::ui::ID_OK || dialog.channel() == opened) break;
            // One change of the picture: marked changed, committed once, the
            // channel set and the lens applied again.
            for (CChildFrame* child : childFrames()) {
                auto* document = dynamic_cast<app::document::CVitrelDoc*>(child->document());
                if (document && document->viewPicture() == picture) document->setModified(true);
            }
            picture->softCommit();
            check();
            operation->setSCPixelType(dialog.channel());
            check();
            editor.ReapplyObject(operation);
            check();
            break;
        }
        default:
            break;
    }
    return 1;
}

void CMainFrame::OnTreeSelection(INT_OBJECT* notified) {
    visibility_state_ = 0;
    tree_context_ = 8;
    CLensEditor& editor = CLensEditor::instance();
    COpListDlg* list = opListDlg();
    const platform::KeyState& keys = platform::keyState();
    PICTURE* picture = nullptr;
    if (session_) session_->viewCurrentPicture(&picture);
    // An operation's lens is selected in the picture too.
    const auto select_lens_of = [&](INT_OBJECT* object) {
        if (!picture || !object || !object->isOp()) return;
        if (INT_OBJECT* lens = parentGraphicOf(object)) {
            picture->selectGraphic(lens, TRUE);
            check();
        }
    };

    if (keys.isControlDown()) {
        editor.SelectObject(notified, 1, 1);
        check();
        if (notified && notified->isOp()) {
            select_lens_of(notified);
            list->UpdateRows(notified);
        }
        return;
    }

    std::vector<INT_OBJECT*> objects;
    if (notified) {
        objects.push_back(notified);
        for (INT_OBJECT* at = list->GetNextSelectedObject(notified, true); at;
             at = list->GetNextSelectedObject(at, true))
            objects.push_back(at);
        if (objects.size() == 1) {
            for (INT_OBJECT* at = list->GetNextSelectedObject(notified, false); at;
                 at = list->GetNextSelectedObject(at, false))
                objects.push_back(at);
        }
    }
    const int shift = keys.isShiftDown() ? 1 : 0;
    if (objects.size() > 1) {
        editor.refresh_while_selecting = false;
        try {
            if (picture) {
                picture->deselectAllOperations(FALSE);
                check();
            }
            for (std::size_t i = 0; i < objects.size(); ++i) {
                editor.SelectObject(objects[i], i > 0 ? 1 : shift, 0);
                check();
                if (i == 0) select_lens_of(objects[i]);
            }
        } catch (...) {
            editor.refresh_while_selecting = true;
            throw;
        }
        editor.refresh_while_selecting = true;
        list->UpdateRows(nullptr);
    } else if (objects.size() == 1) {
        editor.SelectObject(notified, shift, 0);
        check();
        if (notified->isOp()) {
            select_lens_of(notified);
            list->UpdateRows(notified);
        }
    }
}

void CMainFrame::OnTreeDrop(INT_OBJECT* target, INT_OBJECT* dragged, int position) {
    // A drop needs both objects.
    if (!target || !dragged) return;
    PICTURE* picture = nullptr;
    if (session_) session_->viewCurrentPicture(&picture);
    const QString title = platform::ui::loadString(STR_DRAG_AND_DROP);
    if (session_) session_->beginProgressDisplay(1, title.toUtf8().constData());
    try {
        auto* dragged_graphic = dynamic_cast<GRAPHIC*>(dragged);
        const bool graphic = dragged_graphic && !dragged->isOpLayer();
        if (holderOf(dragged) != holderOf(target) || target->isOpLayer() || !graphic || !picture) {
            CLensEditor::instance().MoveObject(target, dragged, position, 0);
            check();
            // Into a layer the editor inserts no item: the tree follows
            // the picture.
            if (target->isOpLayer() && graphic) CLensEditor::instance().FillOperationTree(false);
        } else {
            for (CChildFrame* child : childFrames()) {
                auto* document = dynamic_cast<app::document::CVitrelDoc*>(child->document());
                if (document && document->viewPicture() == picture) document->setModified(true);
            }
            picture->moveSelectionTo(target, dragged_graphic, position != 0 ? TRUE : FALSE);
            check();
            // The tree follows the picture: the moved objects again, in the
            // selection's order, the first next to the target.
            SELECTION* selection = picture->viewSelection();
            std::vector<INT_OBJECT*> moved;
            if (selection) {
                moved = membersOf(selection->viewLensList());
                if (moved.empty()) {
                    for (INT_OBJECT* group : membersOf(selection->viewGroupList())) {
                        auto* members = static_cast<GROUP*>(group)->viewMemberList();
                        const std::int32_t count = members ? members->viewCount() : 0;
                        for (std::int32_t i = 0; i < count; ++i) {
                            PERS_OBJECT* member = nullptr;
                            members->viewAt(i, &member);
                            check();
                            if (auto* lens = dynamic_cast<INT_OBJECT*>(member); lens && lens->isLens())
                                moved.push_back(lens);
                        }
                    }
                }
                if (moved.empty()) moved = membersOf(selection->viewRtopList());
                if (moved.empty()) moved = membersOf(selection->viewGraphicList());
            }
            COpListDlg* list = opListDlg();
            CLensEditor& editor = CLensEditor::instance();
            INT_OBJECT* previous = nullptr;
            for (INT_OBJECT* object : moved) {
                if (object == target) continue;
                list->RemoveObject(object);
                const std::string label = CLensEditor::AbbreviateName(editor.DisplayName(object), 1);
                if (previous)
                    list->InsertObject(object, previous, label, false, false, true);
                else
                    list->InsertObject(object, target, label, position != 0, false, true);
                if (auto* lens = dynamic_cast<GRAPHIC*>(object); lens && lens->isLens()) {
                    BRED_OP_LIST* ops = lens->viewOpList();
                    const std::int32_t count = ops ? ops->viewCount() : 0;
                    for (std::int32_t i = 0; i < count; ++i) {
                        PERS_OBJECT* op = nullptr;
                        ops->viewAt(i, &op);
                        check();
                        if (auto* each = dynamic_cast<INT_OBJECT*>(op))
                            list->AddObject(each, CLensEditor::AbbreviateName(editor.DisplayName(each), 2), object,
                                            false);
                    }
                }
                previous = object;
            }
        }
    } catch (...) {
        if (session_) session_->endProgressDisplay();
        visibility_state_ = 5;
        throw;
    }
    if (session_) session_->endProgressDisplay();
    visibility_state_ = 5;
}

void CMainFrame::ToggleUpdate() {
    PICTURE* picture = nullptr;
    if (session_) session_->viewCurrentPicture(&picture);
    if (!picture) return;
    if (picture->isUpdatesSuspended()) {
        picture->resumeUpdate(FALSE);
        check();
        update_button_state_ = 0;
    } else {
        picture->suspendUpdate();
        check();
        update_button_state_ = 1;
    }
}

void CMainFrame::RunAnimationPreview() {
    hide();
    try {
        if (animation_preview_) animation_preview_();
    } catch (...) {
        show();
        throw;
    }
    show();
    // Clicks made while the preview ran are not for the frame.
    QCoreApplication::removePostedEvents(nullptr, QEvent::MouseButtonPress);
    QCoreApplication::removePostedEvents(nullptr, QEvent::MouseButtonDblClick);
}

}  // namespace app::frame
