// CMainFrame: the editor's main window. Its centre is an MDI area whose
// sub-windows are the child frames (child_frame.h), one per picture window;
// it carries the frame menu, the accelerators, the main toolbar and the
// status bar, routes commands, switches a full-screen mode and writes its
// placement when it closes. Closing it ends the program.
//
// 1. Creation (create): the start menu with its item bitmaps and the
//    accelerator table of the same number (shortcuts on the whole window),
//    the title of its mode, the main toolbar (id 59392) and the status bar (id 59393: a message pane and
//    "CAP", "NUM", "SCRL" with ids 59137, 59138, 59139); then the ten global
//    source images are read from the profile ("General", "SourceImage<n>" and
//    "SrcUpdateMethod<n>"). A missing menu answers false; an engine failure
//    while reading is shown and answers false. Destruction writes the ten
//    source images back.
// 2. Routing: the frame owns the command router. A command goes to the
//    active child frame's view, its document, the child frame, then the
//    frame and the application (the router's order); activating a sub-
//    window makes its view, document and frame the active ones.
// 3. Command states kept here: 59392 and 59393 toggle the toolbar and the
//    status bar (checked while shown); 57603, 57604, 57605, 57607, 57609 and
//    32906 are enabled only while the session has a current picture,
//    whatever the active window; 1014, 1015, 1016, 34778, 34784, 34785,
//    33855 and 33856 are always enabled.
// 4. Full screen (32906, toggleFullScreen): needs an active child frame with
//    a view; in lens-mask edit mode (view mode 1) message 4233 is shown and
//    nothing changes. Entering hides the bars and the menu, removes the
//    frame's and the child's captions and maximizes both; leaving shows the
//    bars again, loads menu 359 (the full editor menu) as the frame's menu
//    and puts the captions back, restoring the maximized states.
// 5. Closing (the close box, command 33831): every modified document of the
//    document manager asks whether to save its changes (saveAllModified); a
//    refusal ends the close with nothing changed. Then the placement goes to
//    "Apps"
//    ("WPLength", "WPFlags", "WPShowCmd", "WPptMinPositionX",
//    "WPptMinPositionY", "WPptMaxPositionX", "WPptMaxPositionY",
//    "WPrcNormalPositionT", "WPrcNormalPositionB", "WPrcNormalPositionL",
//    "WPrcNormalPositionR", in this order), the palette state is recorded,
//    the engine's private clipboard data is dropped, the movie maker writes
//    its preferences (the close hook), then the window closes.
// 6. Modes: two menus, each with the accelerator table and the title of its
//    number. Menu 6344 (title string 57346, "... (Advanced Editing)") is the
//    editor entered from the movie maker's effects gallery: its File menu
//    saves a library and returns to the gallery. Menu 359 (title string
//    57347, "... (Image Editor)") is the full editor: File New, Open, Save,
//    Print, the Effects menu, full screen. Loading a menu switches the table
//    and the title with it, so the shortcuts are always the ones its texts
//    show (Ctrl+O: Actual Size under 6344, Open under 359). A shortcut whose
//    command is disabled (its update says so) does nothing.
//
// GUI thread only.
#pragma once

#include <QPointer>

#include <QImage>
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/document_list.h"
#include "app/frame/palette_windows.h"
#include "platform/ui/command_routing.h"

class QDragEnterEvent;
class QDropEvent;
class QMenu;
class QMdiArea;
class QMenuBar;
class QShortcut;
class QStatusBar;
class QToolBar;
class BRED;
class BRED_OP;
class INT_OBJECT;
class PICTURE;
class PIX_STORE;
class PIX_STORE_LIST;
class QStandardItem;
class SESSION;
class SRC_PICTURE;
class PLUG_IN_MENU;
class PLUG_IN_HOST_SERVICES;

namespace platform {
class Profile;
}
namespace platform::ui {
class Document;
class DocumentManager;
class View;
}  // namespace platform::ui

namespace app::lenses {
class COpListDlg;
class CPatternPage;
}
namespace app::dialogs {
class CKeyframeEditDlg;
}
namespace app::animation {
class CAnimFileDialog;
struct AnimExportParams;
}

namespace app::frame {

class CChildFrame;

// Menus, tables and strings of the frame.
inline constexpr int MENU_FRAME = 6344;   // the gallery's editor menu (and its accelerator table)
inline constexpr int MENU_EDITOR = 359;   // the full editor menu (and its table), also after full screen
inline constexpr int STR_FRAME_TITLE = 57346;   // the title under menu 6344
inline constexpr int STR_EDITOR_TITLE = 57347;  // the title under menu 359
inline constexpr int STR_FULL_SCREEN_MASK_EDIT = 4233;

// Command ids the frame handles or keeps the state of.
inline constexpr int CMD_SAVE = 57603;
inline constexpr int CMD_SAVE_AS = 57604;
inline constexpr int CMD_PAGE_SETUP = 57605;
inline constexpr int CMD_PRINT = 57607;
inline constexpr int CMD_PRINT_PREVIEW = 57609;
inline constexpr int CMD_FULL_SCREEN = 32906;
inline constexpr int CMD_EXIT_TO_GALLERY = 33831;
inline constexpr int CMD_TOOLBAR = 59392;
inline constexpr int CMD_STATUS_BAR = 59393;
inline constexpr int CMD_HELP_TOPICS = 57667;
inline constexpr int CMD_HELP = 57670;
// The Lens menu's items for the Operation List's hidden buttons 1000 and
// 1001: the frame runs them as the palette's message 1132 with that code.
inline constexpr int CMD_INVERT_SELECTION = 34790;
inline constexpr int CMD_MAGNET = 34791;

// Control ids of the bars and the status bar's panes.
inline constexpr int ID_TOOLBAR = 59392;
inline constexpr int ID_STATUS_BAR = 59393;
inline constexpr int ID_PANE_CAPS = 59137;
inline constexpr int ID_PANE_NUM = 59138;
inline constexpr int ID_PANE_SCROLL = 59139;

// The view mode in which full screen is refused (lens-mask editing).
inline constexpr int VIEW_MODE_MASK_EDIT = 1;

// The name of frame number of a sequence: base + number + ext, the number
// in plain decimal for ext ".jpg" exactly (never cut), else "%05d".
std::string sequenceFileName(const std::string& base, const std::string& ext, int number);

// Registers the frame's menus (6344, 359), their accelerator tables, its
// strings and menu bitmaps (once; harmless twice).
void registerFrameResources();

class CMainFrame : public QMainWindow, public platform::ui::CommandTarget {
public:
    // The view of a new child frame for document (null: a frame without a
    // view). The application supplies the image view here.
    using ViewFactory = std::function<platform::ui::View*(platform::ui::Document& document)>;
    // The view's mode (0 normal, 1 lens-mask editing...); null: always 0.
    using ViewModeQuery = std::function<int(platform::ui::View* view)>;

    // The frame of session (may be null: no current picture, no source
    // images); nothing is built until create. Hidden until shown.
    explicit CMainFrame(SESSION* session, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Rule 1 with menu_id (MENU_FRAME or MENU_EDITOR, rule 6) as the start
    // menu; false: the frame is not usable (start-up fails).
    bool create(int menu_id = MENU_FRAME);

    SESSION* session() const { return session_; }
    // The profile of rules 1 and 5 (null: nothing read or written here).
    void setProfile(platform::Profile* profile) { profile_ = profile; }
    platform::ui::CommandRouter& router() { return router_; }
    QMdiArea* mdiArea() const { return mdi_area_; }
    QToolBar* mainToolBar() const { return tool_bar_; }
    QStatusBar* frameStatusBar() const { return status_bar_; }
    // The id of the menu the frame shows (6344, or 359 after full screen;
    // 0 while full screen removed it).
    int currentMenuId() const { return menu_id_; }

    void setViewFactory(ViewFactory factory) { view_factory_ = std::move(factory); }
    void setViewModeQuery(ViewModeQuery query) { view_mode_query_ = std::move(query); }

    // A new child frame on document with the factory's view, shown in the
    // MDI area and made active (full screen is left first).
    CChildFrame* openChildFrame(platform::ui::Document& document);
    // The active child frame; null when none.
    CChildFrame* activeChildFrame() const;
    // Every child frame, in creation order.
    std::vector<CChildFrame*> childFrames() const;

    // Rule 4.
    void toggleFullScreen();
    bool isFullScreen() const { return full_screen_; }
    // Leaves full screen (does nothing when it is off), then shows other (a
    // child frame, may be null) and brings the active child to the top.
    void leaveFullScreen(CChildFrame* other);

    // Animation-library mode (set by the automation object; the child
    // frames' close follows it).
    void setAnimationLibraryMode(bool on) { animation_library_mode_ = on; }
    bool animationLibraryMode() const { return animation_library_mode_; }

    // Enables or disables every palette window shown (none yet).
    void enablePalettes(bool enable);
    // Records which palettes are open into the "Palettes" value (see the
    // palettes block below).
    void recordPaletteState();
    // Closes the frame as rule 5 does but without the save questions (the
    // program's shut-down, when no answer could keep it running).
    void closeWithoutQuestions();
    // Run while closing, before the window goes (the movie maker's
    // preferences; null: none).
    void setCloseHook(std::function<void()> hook) { close_hook_ = std::move(hook); }
    // Files dropped on the frame (text/uri-list, local files only), in
    // order; the application opens them (null: drops are refused).
    void setFilesDropped(std::function<void(const std::vector<std::string>& paths)> hook);
    // The documents of the child frames (null: none). A child frame that
    // closes for good closes its document when no other child frame shows
    // it (without the save question).
    void setDocumentManager(platform::ui::DocumentManager* manager) { documents_ = manager; }
    platform::ui::DocumentManager* documentManager() const { return documents_; }
    // Moves the active child frame beside a floating palette that covers
    // the left of the MDI area: when the palette is shown and its right edge
    // lies less than 130 pixels right of the area's left edge (d, screen
    // coordinates), the child goes to (d - 2, 0) keeping its size.
    void avoidFloatingPalette(const QWidget* palette);

    // True while the session has a current picture (rule 3).
    bool hasCurrentPicture() const;

    // ----- Source image editing (main_frame_source_edit.cpp)
    // What the editing asks of the application and the palettes (null
    // members: nothing done).
    struct SourceEditCalls {
        std::function<void()> file_new;                    // the application's File New
        std::function<void(bool show)> show_hide_palettes; // Operation List and Keyframes
        std::function<void()> rebuild_operation_list;
        std::function<int()> current_tool;                 // the Tools palette's tool (0: none)
    };
    void setSourceEditCalls(SourceEditCalls calls) { source_edit_calls_ = std::move(calls); }
    const SourceEditCalls& sourceEditCalls() const { return source_edit_calls_; }
    // The calling effect dialog's picture and operation, and the mode.
    void SetSourceEditContext(PICTURE* picture, BRED_OP* operation, int mode);
    PICTURE* sourceEditPicture() const { return source_edit_picture_; }
    BRED_OP* sourceEditOperation() const { return source_edit_operation_; }
    int sourceEditMode() const { return source_edit_mode_; }
    // The calling dialog, resumed with the end code (OK 2126, Cancel 2) and
    // the context's operation when the editing ends (null: none).
    void SetSourceEditCaller(std::function<void(int end_code, BRED_OP* operation)> caller) {
        source_edit_caller_ = std::move(caller);
    }
    const std::function<void(int, BRED_OP*)>& sourceEditCaller() const { return source_edit_caller_; }
    // Opens the window that edits source (see main_frame_source_edit.cpp);
    // true when it is open.
    bool OpenSourceImageWindow(SRC_PICTURE* record, PICTURE* source, int mode);
    // Enables or greys every top-level menu item but Edit, Lens and Help.
    void EnableMenusForSourceEdit(bool enable);

    // ----- The mask editing window (main_frame_mask_window.cpp)
    // Palette action 2001: a captionless window over the first selected
    // lens for its mask scene, with the lens bar ("Update", "Cancel") along
    // its bottom and the "Mask" caption along its top; full screen left and
    // a maximised window restored (both come back on close), every other
    // document frame and the Keyframe Edit window disabled. Nothing without
    // an active window with a view, from a mask window, or without a
    // selected lens. A window whose bars cannot be made is closed again and
    // the failure shown. True when open.
    bool OpenMaskWindow();
    // Closes the mask window outright, enables the other windows, makes
    // the window it came from active again ('PICc') and brings full screen
    // or the maximised window back.
    void CloseMaskWindow();
    // The open mask window (null: none).
    CChildFrame* maskWindow() const;
    // Enables or disables the windows of every child frame (the editing
    // window is made after they are disabled).
    void EnableDocumentFrames(bool enable);
    // The Close command of a child frame greyed and refused (enable false)
    // or given back.
    void EnableCloseCommand(CChildFrame* child, bool enable);
    // The frame locked for a library page's size preview (lock true): the
    // status controls, the six menus, the palettes and the document frames
    // disabled, the active child frame kept usable with its Close refused
    // and recorded in *kept; unlocked (false): all given back, the recorded
    // child's Close too.
    void LockForLibraryPreview(bool lock, QPointer<CChildFrame>* kept);
    // The level of a zoom factor (factor n + 1 for level n >= 0, 1 / (1 - n)
    // below) and back.
    static std::int32_t zoomLevelOfFactor(float factor);
    static float zoomFactorOfLevel(std::int32_t level);

    // ----- Filter plug-ins (main_frame_plug_ins.cpp)
    // Rebuilds the "Plug-&ins" submenu of "Effec&ts" from the session's
    // plug-in host: the plug-ins sorted by name, the k-th of the list on
    // command 56000 + k, the submenu greyed when there is none (or no host).
    // The frame calls it when it loads a menu and when the Effects menu
    // opens after the session's plug-in folder changed; the General
    // Preferences dialog calls it after OK.
    void UpdatePlugInMenu();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class CChildFrame;
    // A child frame is going for good (from its destructor).
    void childFrameGone(CChildFrame* child);
    void activateSubWindow();
    // Rule 6: menu id with its table and title; false when id names no menu.
    bool loadMenu(int id);
    void writePlacement();
    void addCommands();
    // The plug-in host's menu and services while the frame exists.
    void installPlugInHost();
    void removePlugInHost();
    // The Effects menu of the menu bar rebuilds a stale Plug-ins submenu
    // when it opens.
    void watchPlugInMenu();
    std::unique_ptr<PLUG_IN_MENU> plug_in_menu_;
    std::unique_ptr<PLUG_IN_HOST_SERVICES> plug_in_services_;

    SESSION* session_;
    platform::Profile* profile_ = nullptr;
    platform::ui::CommandRouter router_;
    QMdiArea* mdi_area_ = nullptr;
    QToolBar* tool_bar_ = nullptr;
    QStatusBar* status_bar_ = nullptr;
    int menu_id_ = 0;
    std::vector<QShortcut*> shortcuts_;  // those of the menu's table
    bool created_ = false;
    bool full_screen_ = false;
    bool frame_was_maximized_ = false;
    bool child_was_maximized_ = false;
    bool toolbar_hidden_by_full_screen_ = false;
    bool status_hidden_by_full_screen_ = false;
    bool animation_library_mode_ = false;
    ViewFactory view_factory_;
    ViewModeQuery view_mode_query_;
    std::function<void()> close_hook_;
    std::function<void(const std::vector<std::string>&)> files_dropped_;
    platform::ui::DocumentManager* documents_ = nullptr;
    // Deletes every child frame of the work area, listed or pending deletion.
    void deleteChildFrames();
    // A shown Operation List lists the active window's picture: always, or
    // (on idle) only when the listing may no longer be the picture's tree:
    // another picture, an edit begun (its count of edits), a level stepped
    // back or forward (its objects unloaded), an edit gesture running on it
    // when it was listed, or the tree emptied since (forgetListing).
    void listActivePicture(bool always);
    // The tree was emptied: the next idle pass lists the picture again.
    void forgetListing() { listing_settled_ = false; }
    PICTURE* listed_picture_ = nullptr;
    std::int32_t listed_edits_ = 0;
    std::uint64_t listed_unloads_ = 0;
    bool listing_settled_ = false;
    bool destroying_ = false;
    bool ask_before_closing_ = true;
    // Source image editing.
    SourceEditCalls source_edit_calls_;
    PICTURE* source_edit_picture_ = nullptr;
    BRED_OP* source_edit_operation_ = nullptr;
    int source_edit_mode_ = 0;
    std::function<void(int, BRED_OP*)> source_edit_caller_;

    // ----- Lens, layer and tool commands (main_frame_lens_commands.cpp) -----
    // The Operation List's commands, messages and tree go to the lens editor
    // (app/lenses/lens_editor.h) and the current picture; see the top of
    // main_frame_lens_commands.cpp for the visibility state and tree context.
public:
    // The Operation List palette (made on first use; the frame's).
    app::lenses::COpListDlg* opListDlg();
    int visibilityState() const { return visibility_state_; }
    int treeContext() const { return tree_context_; }
    // Finishes what the current tool is drawing; true when the tool is idle
    // afterwards. ask: question 3033 while a lens is being designed.
    bool CompleteLensInProgress(bool ask);
    // 34778: the animation or the lens library saved.
    void SaveLibrary();
    // 57700 + index: layer index of the current picture made current.
    void SelectLayer(int index);
    // WM_USER+108 (code, value); answers 1 (0 after 2004 on kinds 3 or 4).
    std::intptr_t OnOpListButton(int code, std::intptr_t value);
    // The tree's selection changed at the notified item's object.
    void OnTreeSelection(INT_OBJECT* notified);
    // WM_USER+110: dragged dropped at target, before (position 1) or after.
    void OnTreeDrop(INT_OBJECT* target, INT_OBJECT* dragged, int position);
    // 33836: the current picture's updates suspended or resumed.
    void ToggleUpdate();
    // 33827: the Keyframe Edit dialog's fast preview with the frame hidden.
    void RunAnimationPreview();
    // The hooks of the animation side and the library dialogs (null: none).
    void setAnimationPreview(std::function<void()> preview) { animation_preview_ = std::move(preview); }
    void setGlobalSourceImagesDialog(std::function<void()> dialog, std::function<bool()> enabled) {
        global_sources_ = std::move(dialog);
        global_sources_enabled_ = std::move(enabled);
    }
    // Keyframe mode: an animation edited with the keyframe editor. Off until
    // the Keyframe Edit dialog sets it; the selected range is then (-1, -1).
    bool IsInKeyframeMode() const { return keyframe_mode_; }
    void KeyframeSelectedRange(int* first, int* last) const {
        *first = -1;
        *last = -1;
    }
    // The active child window and its view shown, the Operation List
    // refreshed, frame selected in the keyframe editor.
    void ShowKeyframe(int frame);
    // The automation client's event (code, value, path).
    void setAutomationEvent(std::function<void(int, int, const std::string&)> event) {
        automation_event_ = std::move(event);
    }
    // The toolbar's Suspend/Update button state (0 or 1).
    int updateButtonState() const { return update_button_state_; }

private:
    void addLensCommands();
    app::lenses::COpListDlg* op_list_ = nullptr;
    int visibility_state_ = 0;
    int tree_context_ = 7;
    int update_button_state_ = 0;
    std::function<void()> animation_preview_;
    std::function<void()> global_sources_;
    bool keyframe_mode_ = false;
    std::function<bool()> global_sources_enabled_;
    std::function<void(int, int, const std::string&)> automation_event_;
    // ----- end of lens, layer and tool commands -----

    // ----- Palettes and the Window menu (main_frame_palettes.cpp)
    // Commands 33019-33034, 33791, 33801-33804, 33025, 33028 show, hide and
    // remember the palettes (palette_windows.h); 33805-33815 are the
    // "&Documents" submenu of menu 359 (Window popup at position 5, submenu
    // at 16) over the two document lists (document_list.h). Private message
    // 1124 (tool selection, wParam the tool code, lParam non-zero: open its
    // option pane, code + 1000) answers 1. "Palettes" bits: 2 while the
    // Operation List exists and is visible, 128 while the Keyframe Edit
    // dialog is visible, recorded on close and when the editor hides.
    // The palette memory (what Hide Palettes closed) starts empty, so Show
    // Palettes is disabled until something was hidden.
public:
    using PaletteFactory = std::function<QWidget*(QWidget* parent)>;
    // The maker of a kind's window (null: the inert stand-in).
    void setPaletteFactory(PaletteKind kind, PaletteFactory factory);
    // The kind's window; null when it was not made (or is gone).
    QWidget* paletteWindow(PaletteKind kind) const;
    // Makes the kind's window when it has none (not the locator); the window.
    QWidget* ensurePalette(PaletteKind kind);
    // A window made elsewhere (the locator, a process-wide palette).
    void setPaletteWindow(PaletteKind kind, QWidget* window);
    // The application's "Palettes" value (null: nothing recorded).
    void setPalettesValue(std::int32_t* value) { palettes_value_ = value; }
    // The option-pane holder (null: the frame's own plain one).
    void setOptionPaneHolder(OptionPaneHolder* holder) { pane_holder_ = holder; }
    OptionPaneHolder* optionPaneHolder();
    // The lens editor told that the Operation List is shown or hidden; the
    // Operation List refreshed (keeping its items or not) and cleared.
    void setOperationListHooks(std::function<void(bool shown)> shown, std::function<void(bool keep_items)> refresh,
                               std::function<void()> clear);
    // The Operation List emptied (its items would point into a tree about
    // to be unloaded); the next idle pass lists the active picture again.
    void clearOperationList() {
        forgetListing();
        if (op_list_clear_) op_list_clear_();
    }
    // Selects a tool (null: the session's tool manager); refreshes the main
    // toolbar's zoom display (null: nothing).
    void setToolSelector(std::function<void(std::int32_t code)> selector) { tool_selector_ = std::move(selector); }
    void setZoomDisplayRefresh(std::function<void()> refresh) { zoom_display_refresh_ = std::move(refresh); }
    // The Windows dialog over the submenu: true and the chosen name on OK
    // (null: CWindowsDlg, app/dialogs/windows_dlg.h).
    using WindowsDialog = std::function<bool(QMenu* submenu, std::string* chosen)>;
    void setWindowsDialog(WindowsDialog dialog) { windows_dialog_ = std::move(dialog); }
    // The name a document is listed under (its picture name; a document
    // that is no picture document: its title).
    static std::string documentName(platform::ui::Document* document);

    void ShowHidePalettes();
    void ShowPalettesForMode(bool show);
    // The Pattern page (page 4 of the library sheet; null until Window >
    // Pattern made it) and its button state, brought up to date when it is
    // shown (the active view changed, or one closed).
    app::lenses::CPatternPage* patternPage() const;
    void updatePatternPage();
    bool paletteMemoryEmpty() const { return !memory_op_list_ && !memory_keyframes_; }

    void AddDocumentWindow(platform::ui::Document* document, bool add_to_open_list);
    void DocumentActivated(platform::ui::Document* document);
    void DocumentRenamed(platform::ui::Document* document, const std::string& name);
    void DocumentClosed(const std::string& name);
    void UpdateDocumentsMenu(QMenu* submenu);
    void OnDocumentsMenu(int id);
    const CDocumentLists& documentLists() const { return document_lists_; }
    // The "&Documents" submenu of the frame's menu (popup 5, item 16); null
    // when the menu has none.
    QMenu* documentsSubmenu() const;

private:
    void addPaletteCommands();
    void watchDocumentsMenu();
    void togglePalette(PaletteKind kind);
    void toggleOperationList();
    void showLibraryPage(int page);
    void showPatternPage();
    void relabelDocumentItems(QMenu* submenu, std::size_t count);
    std::intptr_t selectToolMessage(std::intptr_t code, std::intptr_t open_pane);

    PaletteFactory palette_factories_[PALETTE_KINDS];
    QPointer<QWidget> palettes_[PALETTE_KINDS];
    bool memory_op_list_ = false;
    bool memory_keyframes_ = false;
    std::int32_t* palettes_value_ = nullptr;
    CPlainOptionPaneHolder own_pane_holder_;
    OptionPaneHolder* pane_holder_ = nullptr;
    std::function<void(bool)> op_list_shown_;
    std::function<void(bool)> op_list_refresh_;
    std::function<void()> op_list_clear_;
    std::function<void(std::int32_t)> tool_selector_;
    std::function<void()> zoom_display_refresh_;
    WindowsDialog windows_dialog_;
    CDocumentLists document_lists_;
    QPointer<QWidget> pattern_page_;  // a CPatternPage
    // ----- end of palettes and the Window menu

    // ----- Keyframes (main_frame_keyframes.cpp)
    // The Effect Keyframe Edit dialog's strip lists the current picture's
    // snapshots; messages 1141-1152 change them (see the top of
    // main_frame_keyframes.cpp); 1155 and 1157 frame the preview.
public:
    // The dialog (made on first use; the frame's).
    app::dialogs::CKeyframeEditDlg* keyframeDlg();
    // Lists the current picture's keyframes; without force only when the
    // current edit window changed since the last listing.
    void RefreshKeyframes(bool force);
    // The next RefreshKeyframes lists again (the document's save).
    void forgetKeyframeBred() { keyframe_bred_ = nullptr; keyframe_listed_ = false; }
    BRED* keyframeBred() const { return keyframe_bred_; }
    // Enables or disables the window of every child frame.
    void EnableDocumentWindows(bool enable);
    // The file question of 1147 (null: the file dialog); true with the path
    // and whether the compressed kind was chosen.
    using LibraryFileQuestion = std::function<bool(std::string* path, bool* compressed)>;
    void setAnimationLibraryQuestion(LibraryFileQuestion question) { library_dialog_ = std::move(question); }
    // Set by the preview's rendering when it made frames (1155).
    bool previewing() const { return previewing_; }
    void setPreviewing(bool on) { previewing_ = on; }

    void OnAddKeyframe();
    void OnDeleteKeyframes();
    void OnEditKeyframe();
    void OnEndKeyframeEdit(bool stay);
    void OnCancelKeyframeEdit();
    void OnSaveAnimationLibrary();

private:
    void addKeyframeHandlers();
    void destroyKeyframes();
    PICTURE* keyframePicture() const;
    CChildFrame* frameOfBred(BRED* bred) const;
    void restoreKeyframeTitle();
    void OnSetCheckpointNumber(int index, std::int32_t value, bool sound);
    bool askAnimationLibraryPath(std::string* path, bool* compressed);
    QPointer<app::dialogs::CKeyframeEditDlg> keyframe_dlg_;
    BRED* keyframe_bred_ = nullptr;
    bool keyframe_listed_ = false;
    bool previewing_ = false;
    QString keyframe_title_;
    bool keyframe_title_kept_ = false;
    LibraryFileQuestion library_dialog_;
    // ----- end of keyframes

    // ----- Animation export (main_frame_animation.cpp)
    // The keyframes rendered into frames: preview images for the keyframe
    // dialog's player, or copies in frame lists for the save loop's exports
    // (1155 preview, 1156 the save loop, 1157 drop, 1158-1161 exports).
public:
    // Every rendered frame is handed here first when set (the automation
    // object's sink); with a sink and no frame list nothing is kept.
    using FrameSink = std::function<void(PIX_STORE* frame)>;
    void setFrameSink(FrameSink sink) { m_pfnFrameSink = std::move(sink); }
    // Runs the save dialog of one pass (null: exec); true for OK.
    using AnimDialogRunner = std::function<bool(app::animation::CAnimFileDialog& dialog)>;
    void setAnimDialogRunner(AnimDialogRunner runner) { anim_dialog_runner_ = std::move(runner); }

    void AddAnimationFrame(PIX_STORE* frame);
    // Renders every frame of the strip; false after a failure (shown, every
    // frame dropped).
    bool RenderAnimation(bool preview, bool composed);
    PIX_STORE_LIST* GetAnimationFrames(bool composed);
    void ClearAnimationFrames();
    int GetAnimationFrameCount() const;
    PICTURE* GetKeyframePicture() const { return keyframePicture(); }
    void RunSaveAnimationDialog();
    const std::vector<QImage>& previewFrames() const { return m_previewFrames; }

    void OnPreviewAnimation(int width, int height);
    void OnSaveAnimation(int* size);
    void OnExportAnimationFile(app::animation::AnimExportParams* params);
    void OnExportFrameSequence(app::animation::AnimExportParams* params);
    void OnExportRenderedSequence(app::animation::AnimExportParams* params);
    void OnExportKeyframes(app::animation::AnimExportParams* params);
    void ExportFlashMovie(app::animation::AnimExportParams* params, bool preview);
    void WriteAppletPage(app::animation::AnimExportParams* params, const std::string& base, const std::string& ext,
                         int image_count);

private:
    void addAnimationHandlers();
    std::vector<QImage> m_previewFrames;
    PIX_STORE_LIST* m_pRenderedFrames = nullptr;
    PIX_STORE_LIST* m_pComposedFrames = nullptr;
    FrameSink m_pfnFrameSink;
    AnimDialogRunner anim_dialog_runner_;
    // ----- end of animation export
};

// The process-wide state of source image editing: the window the editing
// started from and its full-screen and maximized states, the editing flag
// and the picture handed to the new window (File New takes it).
struct SourceEditState {
    CChildFrame* return_to = nullptr;
    bool was_full_screen = false;
    bool was_maximized = false;
    bool editing = false;
};
SourceEditState& sourceEditState();

}  // namespace app::frame
