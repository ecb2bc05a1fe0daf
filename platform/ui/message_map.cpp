/*
 * Turns control signals, lost focus and numbered messages into calls of registered handlers.
 * MessageMap stores its entries and, from the moment a root is wired, connects them to the
 * controls; run calls the same handlers without a signal. A posted message waits in Qt's event
 * queue until the MessageTable filtering the target's events takes it, while a sent one looks up
 * the same table and calls the handler directly.
 */
#include "platform/ui/message_map.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QWidget>

#include "platform/ui/command_routing.h"
#include "platform/ui/control_ids.h"

namespace platform::ui {

// Only UserException stops here; an exception of another type passes on to the caller.
bool runAbsorbingUserException(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const UserException&) {
        return false;
    }
}

void MessageMap::add(Notification notification, int id, Handler handler) {
    entries_.push_back(Entry{notification, id, std::move(handler)});
    // The handler has been moved into the stored entry, so that entry is what gets connected.
    // root_ is a QPointer: once the root is deleted it reads null, and add only stores again.
    if (root_) connect(entries_.back());
}

void MessageMap::wire(QWidget* root) {
    if (root_ || !root) return;
    root_ = root;
    for (const Entry& entry : entries_) connect(entry);
}

bool MessageMap::has(Notification notification, int id) const {
    for (const Entry& entry : entries_) {
        if (entry.notification == notification && entry.id == id) return true;
    }
    return false;
}

bool MessageMap::run(Notification notification, int id) const {
    // The handlers are copied before the first one runs, because a handler may add entries and so
    // reallocate entries_. They run in the order added, and one that ends with a UserException
    // does not stop the next; the answer is still true.
    std::vector<Handler> handlers;
    for (const Entry& entry : entries_) {
        if (entry.notification == notification && entry.id == id) handlers.push_back(entry.handler);
    }
    for (const Handler& handler : handlers) runAbsorbingUserException(handler);
    return !handlers.empty();
}

namespace {

// A lost focus is seen through an event filter on the edit.
class FocusLostFilter : public QObject {
public:
    FocusLostFilter(QObject* parent, std::function<void()> handler) : QObject(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) runAbsorbingUserException(handler_);
        // False lets the edit handle the event itself, after the handler has run.
        return false;
    }

private:
    std::function<void()> handler_;
};

}  // namespace

void MessageMap::connect(const Entry& entry) {
    // The control is looked up once, here: one created later under this id is not picked up.
    QWidget* control = findControl(root_, entry.id);
    if (!control) return;
    // The connection keeps its own copy of the handler, since a reference into entries_ would
    // dangle when the vector grows.
    const Handler handler = entry.handler;
    auto run = [handler] { runAbsorbingUserException(handler); };
    switch (entry.notification) {
        case Notification::Clicked:
            if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                // Passing the control as context ends the connection when the control is deleted.
                QObject::connect(button, &QAbstractButton::clicked, control, run);
            }
            break;
        case Notification::TextChanged:
            if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                // textEdited stays silent on setText, so filling the field from code does not run
                // the handler.
                QObject::connect(edit, &QLineEdit::textEdited, control, run);
            } else if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
                QObject::connect(text, &QPlainTextEdit::textChanged, control, run);
            } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
                QObject::connect(combo, &QComboBox::editTextChanged, control, run);
            }
            break;
        case Notification::SelectionChanged:
            if (auto* combo = qobject_cast<QComboBox*>(control)) {
                // activated follows the user's choice, also when the same item is chosen again,
                // and not setCurrentIndex.
                QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), control, run);
            } else if (auto* list = qobject_cast<QListWidget*>(control)) {
                QObject::connect(list, &QListWidget::itemSelectionChanged, control, run);
            }
            break;
        case Notification::DoubleClicked:
            if (auto* list = qobject_cast<QListWidget*>(control)) {
                QObject::connect(list, &QListWidget::itemDoubleClicked, control, run);
            }
            break;
        case Notification::FocusLost:
            // The filter is the control's child and is deleted with it. Each entry installs its
            // own, and Qt asks the filter installed last first, so several entries for one control
            // run in reverse order.
            control->installEventFilter(new FocusLostFilter(control, handler));
            break;
        case Notification::ValueChanged:
            if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
                QObject::connect(slider, &QAbstractSlider::valueChanged, control, run);
            }
            break;
    }
}

MessageEvent::MessageEvent(int number, std::intptr_t first, std::intptr_t second)
    : QEvent(eventType()), number_(number), first_(first), second_(second) {}

QEvent::Type MessageEvent::eventType() {
    // The type is registered once, on first use; initialising a local static is thread-safe, which
    // matters because posting is allowed from any thread.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void postMessage(QObject* target, int number, std::intptr_t first, std::intptr_t second) {
    if (!target) return;
    // postEvent takes ownership, so the event must come from new and must not be touched
    // afterwards.
    QCoreApplication::postEvent(target, new MessageEvent(number, first, second));
}

std::intptr_t sendMessage(QObject* target, int number, std::intptr_t first, std::intptr_t second) {
    MessageTable* table = MessageTable::of(target);
    if (!table) return 0;
    auto it = table->handlers_.find(number);
    // The handler runs directly here, so a UserException it throws reaches the sender.
    return it == table->handlers_.end() ? 0 : it->second(first, second);
}

MessageTable::MessageTable(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("glimmoraMessageTable"));
    // owner must not be null. The object name set above is what of() searches for.
    owner->installEventFilter(this);
}

// A number has one handler: adding it again replaces the first, unlike in MessageMap.
void MessageTable::add(int number, Handler handler) { handlers_[number] = std::move(handler); }

MessageTable* MessageTable::of(QObject* object) {
    if (!object) return nullptr;
    // Only direct children count, so a table belonging to a child object is not taken for this
    // object's own.
    return object->findChild<MessageTable*>(QStringLiteral("glimmoraMessageTable"), Qt::FindDirectChildrenOnly);
}

bool MessageTable::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != MessageEvent::eventType() || watched != parent()) return false;
    const auto* message = static_cast<const MessageEvent*>(event);
    auto it = handlers_.find(message->number());
    if (it != handlers_.end()) {
        // The copy keeps the callable alive if the handler replaces itself through add while it
        // runs.
        const Handler handler = it->second;
        runAbsorbingUserException([&] { last_answer_ = handler(message->first(), message->second()); });
    }
    // A private message is consumed even when its number has no handler, so the object's own
    // event() does not see it.
    return true;
}

}  // namespace platform::ui
