/*
 * Carries notices from controls to their parent widgets, either sent for an immediate answer or
 * posted without one, and passes beeps to a replaceable watcher or the application's bell.
 */
#include "app/controls/control_messages.h"

#include <QApplication>
#include <QWidget>

#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

namespace controls {

namespace {

// The function-local static is built at first use, so it does not depend on initialisation order;
// the returned reference lets setBeepWatcher replace it.
std::function<void()>& beepWatcher() {
    static std::function<void()> watcher;
    return watcher;
}

}  // namespace

std::intptr_t notifyParent(QWidget* control, int code) {
    QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent) return 0;
    // The record lives on this stack frame, so a handler must copy what it keeps.
    ControlNotify record{control, platform::ui::controlId(control), code};
    return platform::ui::sendMessage(parent, MSG_CONTROL_NOTIFY, record.id, reinterpret_cast<std::intptr_t>(&record));
}

void postCommandToParent(QWidget* control) {
    QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent) return;
    platform::ui::postMessage(parent, MSG_CONTROL_COMMAND, platform::ui::controlId(control),
                              reinterpret_cast<std::intptr_t>(control));
}

void controlBeep() {
    if (beepWatcher()) {
        beepWatcher()();
    } else {
        QApplication::beep();
    }
}

void setBeepWatcher(std::function<void()> watcher) { beepWatcher() = std::move(watcher); }

}  // namespace controls
