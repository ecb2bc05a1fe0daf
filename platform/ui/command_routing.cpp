#include "platform/ui/command_routing.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>
#include <QVariant>

namespace platform::ui {

namespace {

constexpr const char* COMMAND_PROPERTY = "glimmoraCommandId";

}  // namespace

void CommandTarget::addCommandRange(int first, int last, std::function<void(int id)> handler) {
    for (int id = first; id <= last; ++id) commands_[id] = [handler, id] { handler(id); };
}

bool CommandTarget::runCommand(int id) const {
    auto it = commands_.find(id);
    if (it == commands_.end()) return false;
    const Handler handler = it->second;  // the handler may change the table
    handler();
    return true;
}

bool CommandTarget::runUpdate(CommandState& state) const {
    auto it = updates_.find(state.id);
    if (it == updates_.end()) return false;
    const UpdateHandler handler = it->second;
    handler(state);
    return true;
}

// Runs the idle updates once after each burst of events: the dispatcher's
// aboutToBlock (the queue has run dry) arms a zero timer when events were
// handled since the last update.
class CommandRouter::IdleWatcher : public QObject {
public:
    explicit IdleWatcher(CommandRouter* router) : router_(router) {
        timer_.setSingleShot(true);
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            router_->updateIdleActions();
            dirty_ = false;
        });
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { dirty_ = true; });
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                if (dirty_ && !timer_.isActive()) timer_.start();
            });
        }
    }

private:
    CommandRouter* router_;
    QTimer timer_;
    bool dirty_ = true;
};

CommandRouter::CommandRouter() = default;

CommandRouter::~CommandRouter() { delete idle_watcher_; }

std::vector<CommandTarget*> CommandRouter::chain() const {
    std::vector<CommandTarget*> out;
    for (CommandTarget* target : {view_, document_, child_frame_, main_frame_, application_}) {
        if (target) out.push_back(target);
    }
    return out;
}

bool CommandRouter::route(int id) {
    for (CommandTarget* target : chain()) {
        if (!target->hasCommand(id)) continue;
        try {
            target->runCommand(id);
        } catch (const UserException&) {
            // The failure was shown where it was met; the command just ends.
        }
        return true;
    }
    return false;
}

CommandState CommandRouter::update(int id) const {
    CommandState state;
    state.id = id;
    const std::vector<CommandTarget*> targets = chain();
    for (CommandTarget* target : targets) {
        if (target->hasUpdate(id)) {
            try {
                target->runUpdate(state);
            } catch (const UserException&) {
            }
            return state;
        }
    }
    state.enabled = false;
    for (CommandTarget* target : targets) {
        if (target->hasCommand(id)) state.enabled = true;
    }
    return state;
}

void CommandRouter::bindAction(QAction* action, int id) {
    if (!action) return;
    action->setProperty(COMMAND_PROPERTY, id);
    QObject::connect(action, &QAction::triggered, action, [this, id] { route(id); });
}

int CommandRouter::commandIdOf(const QAction* action) {
    if (!action) return 0;
    const QVariant value = action->property(COMMAND_PROPERTY);
    return value.isValid() ? value.toInt() : 0;
}

void CommandRouter::apply(const CommandState& state, QAction* action) {
    action->setEnabled(state.enabled);
    if (state.checkable) {
        action->setCheckable(true);
        action->setChecked(state.checked);
    } else if (action->isCheckable()) {
        action->setChecked(false);
    }
    if (state.text) action->setText(QString::fromUtf8(state.text->c_str()));
}

void CommandRouter::watchMenu(QMenu* menu) {
    if (!menu) return;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        for (QAction* action : menu->actions()) {
            if (QMenu* sub = action->menu()) {
                // A submenu is updated when it opens; watch it once.
                if (!sub->property("glimmoraWatched").toBool()) {
                    sub->setProperty("glimmoraWatched", true);
                    watchMenu(sub);
                }
                continue;
            }
            const int id = commandIdOf(action);
            if (id != 0) apply(update(id), action);
        }
    });
}

void CommandRouter::watchIdle(QAction* action) {
    if (!action) return;
    idle_actions_.emplace_back(action);
    if (!idle_watcher_) idle_watcher_ = new IdleWatcher(this);
}

void CommandRouter::updateIdleActions() {
    for (const QPointer<QAction>& action : idle_actions_) {
        if (!action) continue;
        const int id = commandIdOf(action);
        if (id != 0) apply(update(id), action);
    }
}

}  // namespace platform::ui
