// What the program's own controls tell their owners, and their beep.
//
// Notifications: a control sends MSG_CONTROL_NOTIFY to its parent through
// the private messages of platform/ui/message_map.h, first parameter its
// control id, second a pointer to a ControlNotify record (valid during the
// send only). A control that tells its owner it was released posts
// MSG_CONTROL_COMMAND, first parameter its control id, second the control.
// Owners register handlers for both with Dialog::onMessage (or a
// MessageTable of their own).
//
// The beep: every refused key or text beeps through controlBeep(), which
// rings the toolkit's bell; a test may watch the beeps instead.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

class QWidget;

namespace controls {

// A notification from a control to its parent (sent).
inline constexpr int MSG_CONTROL_NOTIFY = 0x004E;
// A control's release or command (posted).
inline constexpr int MSG_CONTROL_COMMAND = 0x0111;
// An edit's value after an accepted key (sent).
inline constexpr int MSG_EDIT_VALUE = 1166;

struct ControlNotify {
    QWidget* from = nullptr;  // the control
    int id = 0;               // its control id
    int code = 0;             // what happened
};

// Sends MSG_CONTROL_NOTIFY with (control, its id, code) to the control's
// parent; answers the handler's answer (0 without parent or handler).
std::intptr_t notifyParent(QWidget* control, int code);
// Posts MSG_CONTROL_COMMAND (id, control) to the control's parent.
void postCommandToParent(QWidget* control);

// Rings the bell, or calls the watcher when one is set.
void controlBeep();
// Sets (or with an empty function removes) the beep watcher.
void setBeepWatcher(std::function<void()> watcher);

}  // namespace controls
