// The program's message services over its message box (CMessageDlg): the
// session's MessageService, the engine's IUserPrompt, the shell's string-table
// entries, and the error display rule.
//
// Error display rule: after every call into the engine a user-interface
// routine calls endCommandIfEngineFailed(). When the status stack holds a
// failure it is shown once as "location\nmessage" (the location as the box's
// caption, the message as its text, one OK button) unless the session
// suppresses error display or the code is 10000 (the silent code: a stop
// through the progress service, or a failure reported already); the failure
// is cleared either way, and the command ends with the user exception, which
// the command router and the message maps absorb without another message.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/core/user_prompt.h"
#include "engine/model/session/session_messages.h"

class QWidget;
class SESSION;

// The shell's strings (the message box's and those of the questions it asks),
// with the engine's compiled-in table behind them. Adding them twice is
// harmless.
void installShellStrings();

class MessageBoxService : public MessageService {
public:
    // Boxes are made with parent (may be null; not owned).
    explicit MessageBoxService(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    // A message box made from the text (its labels replaced by one OK).
    void showMessage(const std::string& text) override;
    // A message box with the text's own labels: true when it ended with the
    // first button.
    bool askMessage(const std::string& text) override;
    // The window system's message box: OK (and Cancel with the OK/Cancel
    // style); true for OK.
    bool showSystemBox(const std::string& caption, const std::string& text, std::uint32_t style) override;
    // The texts go to standard error, one line each.
    void logError(const std::vector<std::string>& texts) override;
    // The desktop's beep (QApplication::beep); counted.
    void beep() override;
    int beeps = 0;

private:
    QWidget* parent_;
};

// The engine's questions in the message box. Answers by the button that ended
// it: the first button gives Ok or Yes, the second Cancel or No, the third
// Cancel (YesNoCancel). Escape and the close box always give the cancelling
// answer (with Yes/No/Cancel the box's 2 would otherwise read as No).
class MessageBoxPrompt : public IUserPrompt {
public:
    explicit MessageBoxPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    USER_PROMPT_ANSWER ask(std::int32_t message_id, const std::string& text, USER_PROMPT_BUTTONS buttons) override;

private:
    QWidget* parent_;
};

// Installs the strings, service and prompt for session (the caller keeps the
// service and prompt alive while installed; null session: the prompt and
// strings only).
void installMessageServices(SESSION* session, MessageBoxService* service, MessageBoxPrompt* prompt);

// The error display rule (see the top); returns when the stack holds no failure.
void endCommandIfEngineFailed();
