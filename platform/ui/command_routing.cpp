#include "platform/ui/command_routing.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QVariant>

#include <algorithm>

namespace platform::ui {

namespace {

constexpr const char* COMMAND_PROPERTY = "glimmoraCommandId";

// The event type of an idle pass, posted to a router's watcher.
QEvent::Type idlePassEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// The holds open (IdleHold) and the watchers whose pass came meanwhile.
int idle_holds = 0;
std::vector<QPointer<QObject>>& heldPasses() {
    static std::vector<QPointer<QObject>> held;
    return held;
}

}  // namespace

IdleHold::IdleHold() { ++idle_holds; }

IdleHold::~IdleHold() {
    if (--idle_holds > 0) return;
    // Each held pass is posted again (its watcher still pending, so what
    // came meanwhile joins it).
    std::vector<QPointer<QObject>> held;
    held.swap(heldPasses());
    for (const QPointer<QObject>& watcher : held) {
        if (watcher) QCoreApplication::postEvent(watcher, new QEvent(idlePassEventType()), Qt::LowEventPriority);
    }
}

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

// Posts one idle pass after the events that may change a command's state
// (see the header). It watches the application's events through an event
// filter, which only looks at each event's type, and the clipboard's
// change signal; it owns no timer.
class CommandRouter::IdleWatcher : public QObject {
public:
    explicit IdleWatcher(CommandRouter* router) : router_(router) {
        if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                QObject::connect(clipboard, &QClipboard::dataChanged, this, [this] { request(); });
        }
        request();  // the first pass after start-up
    }
    ~IdleWatcher() override {
        if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
    }

    void request() {
        if (pending_ || !QCoreApplication::instance()) return;
        pending_ = true;
        QCoreApplication::postEvent(this, new QEvent(idlePassEventType()), Qt::LowEventPriority);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!pending_ && changesCommandState(event->type())) request();
        return false;
    }
    bool event(QEvent* event) override {
        if (event->type() != idlePassEventType()) return QObject::event(event);
        // Inside a hold the pass waits, still pending, for the last hold to
        // end.
        if (idle_holds > 0) {
            std::vector<QPointer<QObject>>& held = heldPasses();
            if (std::find(held.begin(), held.end(), this) == held.end()) held.emplace_back(this);
            return true;
        }
        // What the pass itself sets off (a focused button greyed hands its
        // focus on) joins it instead of asking for the next one.
        struct Done {
            bool& pending;
            ~Done() { pending = false; }
        } done{pending_};
        router_->updateIdleActions();
        return true;
    }

private:
    // Input and window events: what a person does and what the windows go
    // through. Timers, paints, layouts and posted calls are left out: they
    // come and go without the user and would keep the loop awake.
    static bool changesCommandState(QEvent::Type type) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::TouchBegin:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::ContextMenu:
        case QEvent::Drop:
        case QEvent::FileOpen:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Close:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::WindowStateChange:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::ApplicationStateChange:
            return true;
        default:
            return false;
        }
    }

    CommandRouter* router_;
    bool pending_ = false;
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

void CommandRouter::setTarget(CommandTarget*& slot, CommandTarget* target) {
    if (slot == target) return;
    slot = target;
    requestIdleUpdate();
}

bool CommandRouter::route(int id) {
    for (CommandTarget* target : chain()) {
        if (!target->hasCommand(id)) continue;
        try {
            target->runCommand(id);
        } catch (const UserException&) {
            // The failure was shown where it was met; the command just ends.
        }
        requestIdleUpdate();  // what the command changed shows on the bars
        return true;
    }
    return false;
}

bool CommandRouter::invoke(int id, CommandState* state) {
    // The state now, not the one the last idle pass or menu opening left on
    // the action: the selection may have gone since.
    const CommandState now = update(id);
    if (state) *state = now;
    if (!now.enabled) return false;
    return route(id);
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
    QObject::connect(action, &QAction::triggered, action, [this, action, id] {
        CommandState state;
        if (!invoke(id, &state) && !state.enabled) apply(state, action);
    });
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

void CommandRouter::requestIdleUpdate() {
    if (idle_watcher_) idle_watcher_->request();
}

void CommandRouter::updateIdleActions() {
    ++idle_passes_;
    for (const QPointer<QAction>& action : idle_actions_) {
        if (!action) continue;
        const int id = commandIdOf(action);
        if (id != 0) apply(update(id), action);
    }
    for (const std::function<void()>& handler : idle_handlers_) handler();
}

void CommandRouter::addIdleHandler(std::function<void()> handler) {
    if (!handler) return;
    idle_handlers_.push_back(std::move(handler));
    if (!idle_watcher_) idle_watcher_ = new IdleWatcher(this);
}

}  // namespace platform::ui
