// Commands and their routing.
//
// A command is a number (a menu item, a toolbar button, an accelerator). A
// CommandTarget holds handlers for the commands it takes and update handlers
// that say whether a command is enabled, checked and what its text is.
//
// The router offers a command to its targets in this order: the active view,
// the active document, the active child frame, the main frame, the application
// (absent ones are skipped). The first target with a handler runs it.
//
// Update: the first target in the same order with an update handler for the
// command fills a CommandState (enabled, checked, text). Without one, the
// command is enabled when some target has a handler for it and disabled
// otherwise. Updates run when a watched menu is about to open
// (watchMenu) and on idle (watchIdle, for the actions of toolbars and other
// always-visible controls).
//
// Idle: an idle pass brings every idle-watched action up to date. One pass
// is posted (at low priority, so it runs after the events already queued)
// when something may have changed a command's state: an input or window
// event (keys, mouse buttons and moves, the wheel, drops, showing, hiding,
// activation, focus), a routed command, a change of the chain's targets, a
// change of the desktop's clipboard, or requestIdleUpdate. Whatever arrives
// while a pass is pending joins it. Nothing else wakes the program: with no
// event there is no pass and no timer. A loop pumped from inside a handler
// (a long edit showing its progress) is no idle time: while an IdleHold
// lives, a pass that comes waits, and it is posted again when the last hold
// ends, so that it sees what the handler did after its pumping.
//
// Menus, toolbars and accelerators run a command through invoke: the
// command's update is asked first, and a command it disables does nothing
// (its state is then applied to the action that asked, so a stale button
// greys). route runs a command unasked, for callers that decided already.
//
// The user exception: a handler that meets an engine failure which has been
// shown already ends its command by throwing UserException; the router
// absorbs it without another message.
#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QObject;

namespace platform::ui {

// Ends the running command; the router (and the message maps) absorb it.
struct UserException {};

struct CommandState {
    int id = 0;
    bool enabled = true;
    bool checked = false;
    bool checkable = false;          // set by a handler that calls setCheck
    std::optional<std::string> text; // set by a handler that renames the command

    void enable(bool on) { enabled = on; }
    void setCheck(bool on) {
        checkable = true;
        checked = on;
    }
    void setText(std::string value) { text = std::move(value); }
};

class CommandTarget {
public:
    using Handler = std::function<void()>;
    using UpdateHandler = std::function<void(CommandState&)>;

    virtual ~CommandTarget() = default;

    void addCommand(int id, Handler handler) { commands_[id] = std::move(handler); }
    // The same handler for every id in [first, last].
    void addCommandRange(int first, int last, std::function<void(int id)> handler);
    void addUpdate(int id, UpdateHandler handler) { updates_[id] = std::move(handler); }

    bool hasCommand(int id) const { return commands_.count(id) != 0; }
    bool hasUpdate(int id) const { return updates_.count(id) != 0; }
    // Runs the handler of id (the user exception passes through); false
    // when there is none.
    bool runCommand(int id) const;
    // Runs the update handler of id; false when there is none.
    bool runUpdate(CommandState& state) const;

private:
    std::map<int, Handler> commands_;
    std::map<int, UpdateHandler> updates_;
};

// Holds every router's idle passes while it lives (see the top); holds
// nest. GUI thread only.
class IdleHold {
public:
    IdleHold();
    ~IdleHold();
    IdleHold(const IdleHold&) = delete;
    IdleHold& operator=(const IdleHold&) = delete;
};

class CommandRouter {
public:
    CommandRouter();
    ~CommandRouter();
    CommandRouter(const CommandRouter&) = delete;
    CommandRouter& operator=(const CommandRouter&) = delete;

    void setActiveView(CommandTarget* view) { setTarget(view_, view); }
    void setActiveDocument(CommandTarget* document) { setTarget(document_, document); }
    void setActiveChildFrame(CommandTarget* frame) { setTarget(child_frame_, frame); }
    void setMainFrame(CommandTarget* frame) { setTarget(main_frame_, frame); }
    void setApplication(CommandTarget* application) { setTarget(application_, application); }
    // The targets in routing order, absent ones left out.
    std::vector<CommandTarget*> chain() const;

    // Offers the command along the chain; true when a handler ran (also when
    // it ended with the user exception, which is absorbed here).
    bool route(int id);
    // What a menu item, a toolbar button or an accelerator runs: the command's
    // update first, then, when it is enabled, route. True when a handler ran;
    // state (when given) receives the update's answer.
    bool invoke(int id, CommandState* state = nullptr);
    // The command's state from the chain (see the top of this header).
    CommandState update(int id) const;

    // Gives an action its command id: triggering it routes the command.
    void bindAction(QAction* action, int id);
    // The id an action was bound to; 0 when none.
    static int commandIdOf(const QAction* action);
    // Applies the state of each bound action of menu (its submenus too) each
    // time it is about to show.
    void watchMenu(QMenu* menu);
    // Runs the updates of the actions on idle (see above).
    void watchIdle(QAction* action);
    // Applies the state to the action (enabled, checked, text).
    static void apply(const CommandState& state, QAction* action);
    // Runs the updates of every idle-watched action now, then the idle
    // handlers in the order added.
    void updateIdleActions();
    // A routine each idle pass runs after the actions' updates (a palette
    // following the picture's edits); it must be cheap when nothing changed.
    void addIdleHandler(std::function<void()> handler);
    // Posts an idle pass unless one is pending (without idle-watched
    // actions: nothing).
    void requestIdleUpdate();
    // The idle passes run so far (posted ones and updateIdleActions calls).
    std::uint64_t idlePasses() const { return idle_passes_; }

private:
    class IdleWatcher;
    void setTarget(CommandTarget*& slot, CommandTarget* target);
    CommandTarget* view_ = nullptr;
    CommandTarget* document_ = nullptr;
    CommandTarget* child_frame_ = nullptr;
    CommandTarget* main_frame_ = nullptr;
    CommandTarget* application_ = nullptr;
    std::vector<QPointer<QAction>> idle_actions_;
    std::vector<std::function<void()>> idle_handlers_;
    IdleWatcher* idle_watcher_ = nullptr;
    std::uint64_t idle_passes_ = 0;
};

}  // namespace platform::ui
