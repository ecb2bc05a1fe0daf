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
// (watchMenu) and on idle (watchIdle: once after each burst of events, for the
// actions of toolbars and other always-visible controls).
//
// The user exception: a handler that meets an engine failure which has been
// shown already ends its command by throwing UserException; the router
// absorbs it without another message.
#pragma once

#include <QPointer>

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

class CommandRouter {
public:
    CommandRouter();
    ~CommandRouter();
    CommandRouter(const CommandRouter&) = delete;
    CommandRouter& operator=(const CommandRouter&) = delete;

    void setActiveView(CommandTarget* view) { view_ = view; }
    void setActiveDocument(CommandTarget* document) { document_ = document; }
    void setActiveChildFrame(CommandTarget* frame) { child_frame_ = frame; }
    void setMainFrame(CommandTarget* frame) { main_frame_ = frame; }
    void setApplication(CommandTarget* application) { application_ = application; }
    // The targets in routing order, absent ones left out.
    std::vector<CommandTarget*> chain() const;

    // Offers the command along the chain; true when a handler ran (also when
    // it ended with the user exception, which is absorbed here).
    bool route(int id);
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
    // Runs the updates of every idle-watched action now.
    void updateIdleActions();

private:
    class IdleWatcher;
    CommandTarget* view_ = nullptr;
    CommandTarget* document_ = nullptr;
    CommandTarget* child_frame_ = nullptr;
    CommandTarget* main_frame_ = nullptr;
    CommandTarget* application_ = nullptr;
    std::vector<QPointer<QAction>> idle_actions_;
    IdleWatcher* idle_watcher_ = nullptr;
};

}  // namespace platform::ui
