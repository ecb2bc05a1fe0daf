// The framework's message box: a caption, a text and one OK button or the
// Yes and No buttons, modal over the active window.
//
//  1. The caption is the one given, else the application's display name.
//  2. A box made from a string number shows the text of that number in the
//     current module (resources.h: the current module's, else the
//     program's); a number without a text shows an empty box.
//  3. While a hook is installed (tests) it answers every box instead of
//     showing one: it is called once per box with what the box would show.
//
// GUI thread only.
#pragma once

#include <QString>

#include <functional>

namespace platform::ui {

enum class MessageButtons { Ok, YesNo };

// The answers: the button that ended the box (the close box and Escape
// give OK and No).
inline constexpr int MESSAGE_ANSWER_OK = 1;
inline constexpr int MESSAGE_ANSWER_YES = 6;
inline constexpr int MESSAGE_ANSWER_NO = 7;

struct MessageBoxCall {
    QString caption;
    QString text;
    MessageButtons buttons = MessageButtons::Ok;
    int module = 0;  // the module current when the box was asked for
};

// Shows the box (1, 3) and answers its button.
int messageBox(const QString& text, MessageButtons buttons = MessageButtons::Ok, const QString& caption = QString());
// The box of string id of the current module (2).
int messageBox(int string_id, MessageButtons buttons = MessageButtons::Ok);

using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
// Installs the hook that answers the boxes (3); an empty one shows them
// again. Answers the hook installed before.
MessageBoxHook setMessageBoxHook(MessageBoxHook hook);

}  // namespace platform::ui
