/*
 * Puts the engine's messages, questions and prompts on the screen and turns the way a box ended
 * into the answer the engine expects. Most go through CMessageDlg, which parses the text into
 * caption, texts and buttons; showSystemBox uses Qt's own box. installMessageServices connects all
 * this and should run before the engine needs a box or one of the shell's strings. Boxes live on
 * the stack and block until they are answered.
 */
#include "app/shell/message_services.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "app/shell/message_dlg.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/resources.h"

namespace {

// The placeholders of 4023 start at 2, so Parse gives '%2' the first value, '%3' the second and
// '%4' the third.
constexpr platform::ui::StringEntry SHELL_STRINGS[] = {
    {4023,
     "Number\nValue out of range.\nThe number must be between '%2' and '%3'. The closest value of '%4' will be "
     "used instead.\nOK\t"},
    {CMessageDlg::STR_OK, "OK"},
};

}  // namespace

void installShellStrings() {
    platform::ui::addStrings(SHELL_STRINGS);
    platform::ui::setStringFallback([](int id) { return SESSION::viewString(id); });
}

void MessageBoxService::showMessage(const std::string& text) {
    CMessageDlg box(text, parent_);
    box.DoModal();
}

bool MessageBoxService::askMessage(const std::string& text) {
    CMessageDlg box(0, nullptr, parent_);
    // The empty box of id 0 is filled here instead of through the text constructor, which would
    // replace the question's own buttons with a single OK. Id 0 also selects the exclamation icon.
    box.SetMessageText(0, text);
    return box.DoModal() == platform::ui::ID_OK;
}

void MessageBoxService::beep() {
    ++beeps;
    QApplication::beep();
}

bool MessageBoxService::showSystemBox(const std::string& caption, const std::string& text, std::uint32_t style) {
    QMessageBox box(parent_);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    box.setIcon(style & MESSAGE_STYLE_INFORMATION ? QMessageBox::Information : QMessageBox::NoIcon);
    box.setStandardButtons(style & MESSAGE_STYLE_OK_CANCEL ? QMessageBox::Ok | QMessageBox::Cancel
                                                           : QMessageBox::Ok);
    if (style & MESSAGE_STYLE_SYSTEM_MODAL) box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Ok;
}

void MessageBoxService::logError(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) std::fprintf(stderr, "%s\n", text.c_str());
}

USER_PROMPT_ANSWER MessageBoxPrompt::ask(std::int32_t message_id, const std::string& text,
                                         USER_PROMPT_BUTTONS buttons) {
    CMessageDlg box(0, nullptr, parent_);
    box.SetMessageText(message_id, text);
    const int answer = box.DoModal();
    // Must come before the switch: Escape also answers 2, which YesNoCancel would take for No.
    if (box.endedByEscape()) return cancellingAnswer(buttons);
    switch (buttons) {
        case USER_PROMPT_BUTTONS::Ok:
            return USER_PROMPT_ANSWER::Ok;
        case USER_PROMPT_BUTTONS::OkCancel:
            return answer == 1 ? USER_PROMPT_ANSWER::Ok : USER_PROMPT_ANSWER::Cancel;
        case USER_PROMPT_BUTTONS::YesNo:
            return answer == 1 ? USER_PROMPT_ANSWER::Yes : USER_PROMPT_ANSWER::No;
        case USER_PROMPT_BUTTONS::YesNoCancel:
            return answer == 1 ? USER_PROMPT_ANSWER::Yes
                   : answer == 2 ? USER_PROMPT_ANSWER::No
                                 : USER_PROMPT_ANSWER::Cancel;
    }
    return cancellingAnswer(buttons);
}

void installMessageServices(SESSION* session, MessageBoxService* service, MessageBoxPrompt* prompt) {
    installShellStrings();
    // A null session skips only this step; the strings and the prompt are installed regardless.
    if (session) session->setMessageService(service);
    setUserPrompt(prompt);
}

void endCommandIfEngineFailed() {
    // The exception leaves the running command, so nothing after this call in it is executed.
    if (takeFailureForDisplay()) throw platform::ui::UserException{};
}
