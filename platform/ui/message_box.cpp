/*
 * Describes the box in a MessageBoxCall, then either hands that to the installed hook or runs a
 * modal QMessageBox and turns its clicked button into a MESSAGE_ANSWER number. The string-number
 * overload goes through the text overload, so a hook answers both.
 */
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/resources.h"

namespace platform::ui {

namespace {

MessageBoxHook& hook() {
    static MessageBoxHook installed;
    return installed;
}

}  // namespace

int messageBox(const QString& text, MessageButtons buttons, const QString& caption) {
    MessageBoxCall call;
    call.caption = caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;
    call.text = text;
    call.buttons = buttons;
    call.module = currentModule();
    // The hook's number is returned as it is, with no check that it fits the buttons.
    if (hook()) return hook()(call);
    QMessageBox box(QMessageBox::NoIcon, call.caption, call.text, QMessageBox::NoButton, QApplication::activeWindow());
    if (buttons == MessageButtons::YesNo) {
        QPushButton* yes = box.addButton(QMessageBox::Yes);
        box.addButton(QMessageBox::No);
        box.setDefaultButton(yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setDefaultButton(box.addButton(QMessageBox::Ok));
        box.setEscapeButton(QMessageBox::Ok);
    }
    box.exec();
    // With a single button there is only one answer, however the box was closed.
    if (buttons == MessageButtons::Ok) return MESSAGE_ANSWER_OK;
    return box.clickedButton() == box.button(QMessageBox::Yes) ? MESSAGE_ANSWER_YES : MESSAGE_ANSWER_NO;
}

int messageBox(int string_id, MessageButtons buttons) { return messageBox(loadString(string_id), buttons); }

MessageBoxHook setMessageBoxHook(MessageBoxHook installed) {
    // A moved-from std::function has no specified content, so the assignment on the next line must
    // follow.
    MessageBoxHook previous = std::move(hook());
    hook() = std::move(installed);
    return previous;
}

}  // namespace platform::ui
