// Message maps and private messages.
//
// A message map is a table of (notification, control id, handler). Wiring it
// to a widget tree connects each entry to the Qt signal of the control that
// carries the id (platform/ui/control_ids.h); entries added after the wiring
// are connected at once. A handler that ends its command with a UserException
// (platform/ui/command_routing.h) is absorbed here: the error was shown already.
//
// Private messages keep their numbers: postMessage queues a MessageEvent
// (number, two integer parameters) to an object; a MessageTable installed on
// that object runs the handler registered for the number on the object's
// thread. Posting is safe from any thread; the object must outlive the post or
// be deleted on its own thread (Qt drops the events of a deleted object).
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class QWidget;

namespace platform::ui {

enum class Notification {
    Clicked,           // a button or a check or radio box was clicked (also its shortcut)
    TextChanged,       // an edit's text was changed by the user
    SelectionChanged,  // a combo or list box's selection was changed by the user
    DoubleClicked,     // a list box item was double-clicked
    FocusLost,         // an edit lost the keyboard focus
    ValueChanged,      // a slider was moved
};

class MessageMap {
public:
    using Handler = std::function<void()>;

    // Adds an entry; connected at once when the map is wired already.
    void add(Notification notification, int id, Handler handler);
    // Connects every entry to the controls of root (found by id). An entry
    // without its control stays unconnected. Wiring twice does nothing.
    void wire(QWidget* root);
    // True when an entry takes (notification, id).
    bool has(Notification notification, int id) const;
    // Runs the handlers of (notification, id) as the control would; false
    // when there is none.
    bool run(Notification notification, int id) const;

private:
    struct Entry {
        Notification notification;
        int id;
        Handler handler;
    };
    void connect(const Entry& entry);
    std::vector<Entry> entries_;
    QPointer<QWidget> root_;
};

// Runs a handler; a UserException it throws is absorbed (answers false).
bool runAbsorbingUserException(const std::function<void()>& handler);

// The event a private message travels in.
class MessageEvent : public QEvent {
public:
    MessageEvent(int number, std::intptr_t first, std::intptr_t second);
    static QEvent::Type eventType();
    int number() const { return number_; }
    std::intptr_t first() const { return first_; }
    std::intptr_t second() const { return second_; }

private:
    int number_;
    std::intptr_t first_;
    std::intptr_t second_;
};

// Queues message number to target (any thread).
void postMessage(QObject* target, int number, std::intptr_t first = 0, std::intptr_t second = 0);
// Delivers message number to target now and answers the handler's answer
// (0 without a handler); target's thread only.
std::intptr_t sendMessage(QObject* target, int number, std::intptr_t first = 0, std::intptr_t second = 0);

// The handlers of the private messages an object takes: installed on the
// object as an event filter (it is the object's child and goes with it).
class MessageTable : public QObject {
public:
    using Handler = std::function<std::intptr_t(std::intptr_t first, std::intptr_t second)>;

    explicit MessageTable(QObject* owner);
    void add(int number, Handler handler);
    // The table installed on object, or null.
    static MessageTable* of(QObject* object);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend std::intptr_t sendMessage(QObject*, int, std::intptr_t, std::intptr_t);
    std::map<int, Handler> handlers_;
    std::intptr_t last_answer_ = 0;
};

}  // namespace platform::ui
