// CLensEditor: the program's one lens editor. It stands between the
// Operation List palette (app/lenses/op_list_dlg.h), the main frame's layer
// and visibility commands, the image view and the engine: it names the
// objects of the picture tree, fills the palette's tree from the current
// picture, and carries out what the palette and the frame ask of the
// layers, lenses and operations. It draws nothing.
//
// Conventions of every operation:
//  1. The picture worked on is the session's current picture
//     (theSession->viewCurrentPicture); without one an operation does
//     nothing.
//  2. Changes to graphics and operations are engine operations performed
//     through the session; the editor records no undo step of its own.
//  3. Operations the main frame calls leave a failure on the status stack
//     for the frame to show. Those that fill the palette show it themselves
//     (unless error display is suppressed or the code is 10000, location and
//     message joined by "%s\n%s" go to SESSION::showMessage), clear it and
//     end with platform::ui::UserException.
//  4. A message box of the editor is a string-table message.
//
// Display names: an object's display name is its stored name when the
// object is valid and the name is not empty, else the composed one
// (GetObjectName):
//   lens: a text region's text (fewer than 9 characters whole, else its
//     first 9 and "..."), else its first operation's kind name and " %d"
//     with the operation count, else "Lens" (5475);
//   op layer: by its position in the current op-layer list: 0 (or not
//     found) "Background" (5402); later ones "Overlay" (5401) in a picture
//     with an overlay, else "Layer %d" (5400) with the position;
//   other graphic: its first operation's kind name (empty without one);
//   operation: its kind name; anything else: empty.
// Names are cut to 31 characters (the 32-byte name buffer).
//
// The commands the frame and the view call can be traced: from the first
// reset() on (the program never calls it), each call is appended to calls()
// as one line (its name, then its arguments; objects as "obj"/"none", their
// pointers kept in callObjects()) before it runs. failAt makes a call report
// FAILURE instead of running.
//
// Re-editing (lens_editor_edits.cpp): a recorded operation opens the editor
// of its kind code, built on the operation itself with the main window as
// parent and Apply allowed; the effect dialogs re-apply it themselves (their
// MODIFY_OP), the brush and tool options through ReapplyOperation. Every
// dialog built is traced as one line "build" with its class and arguments
// (the operation "op", the editor's current stroke operation "stroke", the
// graphic "graphic", the main window "main", null "none", numbers as they
// are; the objects the operation given, then the stroke operation or the
// graphic); with build_dialogs cleared the dialog is traced only, neither made
// nor run (a run answering Cancel).
//
// The one instance is reached through instance(); it serves the session as
// its LensEditorService once the program installs it.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/session/lens_editor_services.h"

namespace app::dialogs::toolpanes {
class CToolOptionsDlg;
}

class BRED;
class BRED_OP;
class COPY_OP_OP;
class CUT_OP_OP;
class GRAPHIC;
class INT_OBJECT;
class LENS;
class MASK_SCENE;
class PASTE_OP_OP;
class PICTURE;
class QMenu;

namespace app::lenses {

class COpListDlg;

// The editor's string-table messages.
inline constexpr int STR_DELETE_ALL_ITEMS = 3011;
inline constexpr int STR_DELETE_LAYER = 3012;
inline constexpr int STR_MODE_CHANGE = 3026;
inline constexpr int STR_MASK_SELECTION = 4036;
inline constexpr int STR_FAST_MODE_REFUSED = 4095;
inline constexpr int STR_MASK_BUCKET = 4096;
inline constexpr int STR_REDRAWING_IMAGE = 10025;
void registerLensEditorStrings();

// The layer popup's commands: New Layer, Delete Layer, then one item per
// layer from 57700 on.
inline constexpr int CMD_NEW_LAYER = 34771;
inline constexpr int CMD_DELETE_LAYER = 34772;
inline constexpr int CMD_FIRST_LAYER_ITEM = 57700;

// Size of the editor's name buffer (31 characters and the terminator).
inline constexpr std::size_t OBJECT_NAME_SIZE = 32;

// The display name of an operation's kind (string table 5403..5536): for a
// stroke-effect operation (56) the kind of the effect it carries; 48 the
// plug-in's name; 6, 7 and 39 after the operation's geometry interpreter
// (the fill interpreter, 800, or not; for a stroke-effect operation its own
// interpreter). Empty for 0, codes above 109 and null.
std::string OperationKindName(BRED_OP* operation);

class CLensEditor : public LensEditorService {
public:
    static constexpr std::int32_t FAILURE = -20001;

    static CLensEditor& instance();

    // The palette the editor fills (null: none).
    void setOpList(COpListDlg* list) { op_list_ = list; }
    COpListDlg* opList() const { return op_list_; }

    // ----- Names
    // Composes the object's name into buffer (OBJECT_NAME_SIZE bytes) and
    // into the editor's name buffer.
    void GetObjectName(INT_OBJECT* object, char* buffer);
    // The stored name when set, else the composed one (see the top).
    std::string DisplayName(INT_OBJECT* object);
    // The name cut to the room of a tree level (0 layers: 13 characters, 1
    // graphics: 11, 2 operations: 9): longer than 13 - 2 x level, its first
    // 12 - 2 x level characters and "...". An empty source leaves
    // destination (at least 14 bytes) untouched.
    static void AbbreviateName(const char* source, char* destination, int level);
    static std::string AbbreviateName(const std::string& source, int level);
    // Stores text as the object's name when it differs from the name the
    // object shows and the object is valid (cut to 31 bytes at a character
    // boundary). No undo step, no redraw.
    void RenameObject(INT_OBJECT* object, const std::string& text);
    // Null without a current picture or object; a layer itself; else the
    // object's parent.
    INT_OBJECT* LayerOf(INT_OBJECT* object);
    // The object's parent (null for null).
    INT_OBJECT* ParentOf(INT_OBJECT* object);
    // Posts a mouse move to the GUI thread, so that idle processing (and the
    // update of command states) runs again at once.
    void WakeIdle();
    // The last composed name.
    const char* nameBuffer() const { return name_buffer_; }

    // ----- Filling the palette's tree
    // Rebuilds the tree from the current picture: layers, their graphics
    // (revealed when all_marked, else when marked), the operations of each
    // lens; labels cut by AbbreviateName; then the property rows, the
    // tree's update and, with several layers, DimOtherLayers.
    void FillOperationTree(bool all_marked);
    // The items of the current layer enabled, all others dimmed; the
    // current layer's item noted as the tree's current-layer item.
    void DimOtherLayers();
    // Forgets the item of every object of the current picture's layers.
    void ClearTreeItems();
    // The palette's property rows for the object that stands for the
    // picture's selection (by its mode); failures stay on the status stack.
    void SyncPropertyRows();
    // The object SyncPropertyRows shows the rows of (null: none).
    INT_OBJECT* propertyRowsObject(PICTURE* picture);

    // ----- Re-editing (see the top)
    // A lens: its Lens Setup (CLensPropsDlg) run modally; an operation:
    // EditOperation; another graphic: EditOperation with its first operation
    // (nothing without one). Failures stay on the status stack.
    void EditObject(INT_OBJECT* object);
    // The operation's editor by its kind code (a stroke-effect operation by
    // its carried effect, Smudge and Water strokes by the stroke itself; the
    // plug-in's own dialog for 48); graphic null: the current layer's graphic
    // holding the operation.
    void EditOperation(BRED_OP* operation, GRAPHIC* graphic);
    // The effect dialog of the kind built on the operation and run modally
    // (kinds without one: nothing).
    void EditEffect(int kind, BRED_OP* operation);
    // The brush or tool options dialog of the kind: the picture soft-
    // committed (a failure shown), the dialog handed the operation and graphic
    // and run; a user exception leaving it rebuilds the picture from its op
    // layers and goes on.
    void EditBrushOperation(int kind, BRED_OP* operation, GRAPHIC* graphic);
    // The changed operation re-rendered in its graphic (MODIFY_OP under a
    // progress display titled with its kind name); an operation that is not
    // recordable is performed afresh. Failures stay on the status stack.
    // Counted (every call with an operation).
    void ReapplyOperation(BRED_OP* operation, GRAPHIC* graphic);
    std::int32_t reapplies = 0;
    // An operation with its graphic, or the first operation of a graphic
    // that is not a lens, re-applied; a lens or anything else: nothing.
    void ReapplyObject(INT_OBJECT* object);
    // The operation re-rendered in the graphic that holds it (MODIFY_OP,
    // without a progress display of its own), so that the picture shows a
    // changed attenuator; not an operation or held by no graphic: nothing.
    // Failures stay on the status stack.
    void FitObjectInContainer(INT_OBJECT* object);
    // The operation taken out of its graphic (DELETE_OPS_OP, repainted); not
    // an operation: nothing. Code 1 at "CLensEditor::RemoveObject(
    // INT_OBJECT* )" when its list cannot be made.
    void RemoveObject(INT_OBJECT* operation);
    // The stroke operation an edited effect is carried by (null: none).
    BRED_OP* currentStrokeOperation() const { return current_stroke_op_; }
    // Whether re-editing builds and runs its dialogs (see the top).
    bool build_dialogs = true;
    // Runs a brush or tool options pane in place of its modal run (tests; null:
    // the pane runs modally). Answers the pane's result.
    std::function<int(app::dialogs::toolpanes::CToolOptionsDlg& pane)> pane_runner;

    // ----- Op layers and operation modes
    // A new layer after the others, made current, with its tree item (a
    // failure is shown by the session's recovery).
    void NewLayer();
    // Deletes the current layer (message 3012 first when it holds
    // graphics); the layer before it becomes current, its skip brought to
    // the picture when it is skipped.
    void DeleteLayer();
    // Rebuilds the layer popup (layer_menu): New Layer, Delete Layer, a
    // separator, one checkable item per layer (57700 + position, the
    // current one checked); empty without a picture.
    void BuildLayerMenu();
    // 0 suspend, 1 resume, 2 fast mode, 3 real mode (messages 3026 and
    // 4095); a mode already in force does nothing.
    void SetOperationMode(int mode);

    // ----- The list's commands
    // A tree selection: without extend (or object) the selection and the
    // operation selection are cleared first; a layer becomes current ('PICc');
    // any other object is selected, or deselected when toggle finds it
    // marked.
    void SelectObject(INT_OBJECT* object, int extend, int toggle);
    // The marked operations of the first lens of the current layer that has
    // any, else the marked graphics (the selection). Failures are shown; a
    // failed delete fills the tree from the picture again.
    void DeleteMarkedItems();
    // Every lens and operation of the picture, after message 3011 (asked
    // only while the main window is visible).
    void DeleteAllItems();
    // Shows or hides the selection mask (4036: not a region or lenses; 4096:
    // the bucket fill tool).
    void ToggleSelectionMask();
    // The curtain dragged: placed at the object (an operation's graphic)
    // when set, else removed.
    void MoveCurtain(INT_OBJECT* object, int set);
    // The not-exportable flag of the selected lenses, RTOPs or group
    // members; no operation, no repaint.
    void SetSelectionExportable(int not_exportable);
    // Skips (or shows) the picked operations, else the selected graphics.
    void SkipSelection(int skip);
    // Skips (or shows) one object: an operation in its graphic, a lens or
    // layer whole, another graphic by its first operation.
    void SetObjectSkipped(INT_OBJECT* object, int skip);
    // Clears every skip of the current layer (from the curtain on) under
    // "Redrawing Image...".
    void ShowAll();
    // Skips every lens and RTOP of the current layer (through the selection,
    // cleared after).
    void HideAll();
    // Scrolls the active view to the object's box scaled by the zoom
    // (show_box).
    void ShowObject(INT_OBJECT* object);

    // ----- Moving
    // Moves moved next to target (position 0 after, 1 before, 2 into a
    // layer or lens); nothing when it already stands there. Operations go
    // by a cut and a paste nested in one step (one Undo takes the move
    // back), graphics by MoveSelectionToLayer, each repainting the areas it
    // changes (no suspension of the picture's updating around them); the
    // application hears 'NOTc' after. The clipboard's content is
    // put back on every road. copy is kept for the callers; every one
    // moves.
    void MoveObject(INT_OBJECT* target, INT_OBJECT* moved, int position, int copy);
    // The selected RTOPs, else the selected lenses, next to (or into) the
    // target in its layer, keeping their order; that layer becomes current.
    void MoveSelectionToLayer(INT_OBJECT* target, int position, int copy);

    // What the editor reaches of the windows (set by the main frame; unset:
    // nothing): the active view scrolled to a zoomed box (top, left, right,
    // bottom); whether the main window is visible; the layer popup to fill.
    std::function<void(int, int, int, int)> show_box;
    std::function<bool()> main_window_visible;
    std::function<QMenu*()> layer_menu;

    // ----- The mask editing window
    // A mask scene for the lens, edited through bred, under a progress
    // display (seven tenths reported before the scene is made, all of it
    // after); once it is made every window gets the plain cursor again.
    // Null after a failure, which is shown.
    MASK_SCENE* CreateMaskScene(BRED* bred, LENS* lens);

    // LensEditorService: the operation's item leaves the tree and the
    // operation its graphic.
    void removeObject(BRED_OP* op) override;
    // The picture whose lens mask is edited and its window (those of the
    // last CreateMaskScene).
    PICTURE* viewEditedPicture() override { return edited_picture_; }
    BRED* viewEditorBred() override { return editor_bred_; }

    // Flags the frame and the view read and write: the palette is shown;
    // refreshes while a multiple selection is made in turn (cleared
    // meanwhile); updates (cleared by the view while a tool's button is
    // held).
    bool op_list_shown = false;
    bool refresh_while_selecting = true;
    bool update = true;

    // ----- The trace
    const std::vector<std::string>& calls() const { return calls_; }
    const std::vector<std::vector<INT_OBJECT*>>& callObjects() const { return call_objects_; }
    int count(const std::string& name) const;
    // The n-th recorded call from now on fails (1: the next one; 0: none).
    void failAt(int n) { fail_at_ = n; }
    // Forgets the trace (and keeps one from now on) and puts the flags back.
    void reset();

private:
    // Traces a command (see the top); false when it is to fail instead.
    bool trace(const std::string& line, std::vector<INT_OBJECT*> objects = {});
    static std::string labelOf(const INT_OBJECT* object) { return object ? "obj" : "none"; }
    // A dialog built by re-editing traced (see the top).
    void traceBuild(const std::string& line, std::vector<INT_OBJECT*> objects);
    // The plug-in's own dialog for a recorded plug-in operation.
    void EditPlugIn(BRED_OP* operation, GRAPHIC* graphic);
    BRED_OP* current_stroke_op_ = nullptr;

    COpListDlg* op_list_ = nullptr;
    // The fill's walk lists, kept between fills (no allocation once grown;
    // taken while in use, so a nested fill makes its own).
    std::vector<GRAPHIC*> fill_graphics_;
    std::vector<BRED_OP*> fill_ops_;
    char name_buffer_[OBJECT_NAME_SIZE] = {};
    std::vector<std::string> calls_;
    std::vector<std::vector<INT_OBJECT*>> call_objects_;
    int fail_at_ = 0;
    PICTURE* edited_picture_ = nullptr;
    BRED* editor_bred_ = nullptr;
    // The trace is kept (after a reset); nested commands (HideAll's skip, a
    // move's selection) are not traced.
    bool trace_kept_ = false;
    bool tracing_ = true;
    // The transient operations of the moves, made on first use.
    std::unique_ptr<CUT_OP_OP> cut_op_;
    std::unique_ptr<COPY_OP_OP> copy_op_;
    std::unique_ptr<PASTE_OP_OP> paste_op_;

    CLensEditor();
    ~CLensEditor() override;
};

}  // namespace app::lenses
