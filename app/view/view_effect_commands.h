// The picture view's commands of the "Effec&ts" menu and of most of the
// "&Lens" menu (view_effect_commands.cpp, view_lens_commands.cpp).
//
// Effect commands: the handler takes the effect's operation from the
// session's getter and runs the effect's dialog on it (app/effect_dialogs);
// the dialog applies it. The dialogs built on the shared effect dialog come
// from its table (app/effect_dialogs/effect_dialog_table.h), which gives
// their rows here the dialog class, template and caption. A getter that answers no operation (its class is
// not built yet, or memory ran out) leaves the command doing nothing.
// Fill commands work the same way. The lens commands act on the selection of
// the document's picture, through transient operations performed on the
// current edit window or through the engine directly; engine failures follow
// the error display rule (app/shell/message_services.h).
//
// What the commands need of the windows around the view comes through the
// EffectCommandHost installed for the process (SetEffectCommandHost); the
// plain host looks the menu items up in the main window's menu bar and asks
// the program's main frame for the rest.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BRED_OP;

namespace platform::ui {
class CommandTarget;
}

namespace app::view {

class CVitrelView;

// One plug-in filter run through the session's plug-in effect manager (the
// plug-in effect operation's steps). Failures are left on the status stack.
class PlugInEffectRun {
public:
    virtual ~PlugInEffectRun() = default;
    // The filter's name (at most 62 characters).
    virtual void setName(const char* name) = 0;
    virtual void beginPlugIn() = 0;
    // The plug-in's own parameter dialog; *cancelled true when the user
    // cancelled it.
    virtual void acquireParams(bool* cancelled) = 0;
    // The operation performed on the current edit window.
    virtual BRED_OP* viewOp() = 0;
    virtual void endPlugIn() = 0;
};

class EffectCommandHost {
public:
    virtual ~EffectCommandHost() = default;
    // The text of the main window's menu item with the command id ("" when
    // there is none).
    virtual std::string MenuString(int id);
    // The main window's menu item with the command id enabled.
    virtual void EnableMenuItem(int id);
    // A lens shape being designed is completed first (asking when ask is
    // true); false when the user declines. Plain: the main frame's answer
    // (true without a main frame).
    virtual bool CompleteLensInProgress(bool ask);
    // The framework's idle command-state update runs again (plain: the main
    // frame's router updates its idle actions).
    virtual void WakeIdle();
    // The Operation List palette's tree rebuilt (plain: the main frame's).
    virtual void UpdateOpListTree();
    // The operation of a plug-in command (plain: a new plug-in effect
    // operation, view_plug_in_run.cpp).
    virtual std::unique_ptr<PlugInEffectRun> MakePlugInRun();
};

// Null: the plain host.
void SetEffectCommandHost(EffectCommandHost* host) noexcept;
EffectCommandHost& EffectCommands();

// How an effect or fill command's dialog is chosen.
enum class EffectDialogKind {
    Generic,     // CEffectRecordDlg with the generic template and the caption string
    Own,         // the effect's own dialog class (operation, view, Apply allowed, no stroke op)
    Threshold,   // the histogram prepared first
    Wave,        // the fifth argument: a lens, group or several objects selected
    FetchImage,  // no operation; the image-clip dialog
    Fill,        // a fill dialog; see fill_release
};

// One row of the effect and fill command tables.
struct EffectCommandRow {
    int id;
    const char* getter;        // null: no operation
    std::int32_t class_id;     // of the getter's operation (0: none)
    const char* dialog;        // the dialog class
    int template_id;
    int caption_id;            // generic rows: the caption string (else 0)
    const char* caption;       // the dialog's caption
    EffectDialogKind kind;
    bool fill_release = false; // after the dialog: the border fill's cache released
};

const std::vector<EffectCommandRow>& effectCommandRows();
const std::vector<EffectCommandRow>& fillCommandRows();

// The plug-in commands' range.
inline constexpr int FIRST_PLUG_IN_COMMAND = 56000;
inline constexpr int LAST_PLUG_IN_COMMAND = 57000;
// The longest filter name taken from a menu item (its text read into 63
// bytes with the terminating zero).
inline constexpr std::size_t PLUG_IN_COMMAND_NAME_MAX = 62;

// Lens commands.
inline constexpr int CMD_RASTERIZE_CLIP = 33001;
inline constexpr int CMD_DUPLICATE_SHAPE = 33004;
inline constexpr int CMD_INVERSE = 33011;
inline constexpr int CMD_BRING_TO_TOP = 33012;
inline constexpr int CMD_JUMP_FORWARD = 33013;
inline constexpr int CMD_SEND_BACKWARD = 33014;
inline constexpr int CMD_SEND_TO_BOTTOM = 33015;
inline constexpr int CMD_GROUP = 32890;
inline constexpr int CMD_UNGROUP = 32891;
inline constexpr int CMD_REMEMBER_POSITION = 33771;
inline constexpr int CMD_RETURN_TO_POSITION = 33016;
inline constexpr int CMD_SHOW_LENS_SELECTION = 33017;
inline constexpr int CMD_REGISTER_STENCIL = 33018;

// Registers every command above on target (the view's routing target).
void AddEffectCommands(CVitrelView& view, platform::ui::CommandTarget& target);

// The handlers.
void OnEffectCommand(CVitrelView& view, int id);
void OnFillCommand(CVitrelView& view, int id);
void OnPlugInCommand(CVitrelView& view, int id);
void OnRasterizeClip(CVitrelView& view);
void OnDuplicateShape(CVitrelView& view);
void OnInverse(CVitrelView& view);
void OnBringToTop(CVitrelView& view);
void OnSendToBottom(CVitrelView& view);
void OnJumpForward(CVitrelView& view);
void OnSendBackward(CVitrelView& view);
void OnGroup(CVitrelView& view);
void OnUngroup(CVitrelView& view);
void OnRememberPosition(CVitrelView& view);
void OnReturnToPosition(CVitrelView& view);
void OnShowLensSelection(CVitrelView& view);
void OnRegisterStencil(CVitrelView& view);

}  // namespace app::view
