// IUserPrompt: the questions the engine asks the user.
//
// A question is a string-table message and the answers its buttons give:
//  - text: the message as the string table holds it, its placeholders (%1 to
//    %9) filled in: the first line is the caption, the last line the button
//    labels, each ended by a tab; the lines between are the message. A dialog
//    shows the labels it finds there ("Proceed", "Complete" ...): buttons says
//    only which answer each label gives, first button first.
//  - buttons: Ok (one button, answered Ok), OkCancel (Ok, Cancel), YesNo (Yes,
//    No), YesNoCancel (Yes, No, Cancel).
//
// Protocol:
//  1. The engine asks through userPrompt(), which is never null. Until the
//     program installs its own prompt (the user interface's message dialog),
//     the default answers as a run with nobody to ask must: with the button
//     that leaves things as they are (Cancel; No for YesNo; Ok for Ok alone),
//     after writing the message and the answer taken to standard error.
//  2. An installed prompt stays the program's (not owned) until another one
//     or null (the default again) is installed; whoever installs one removes
//     it before it goes away.
//  3. An answer that the buttons do not offer counts as the cancelling one
//     (askUser makes sure of it).
//
// Engine thread only: a question is asked, installed and removed there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class USER_PROMPT_ANSWER { Ok, Cancel, Yes, No };
enum class USER_PROMPT_BUTTONS { Ok, OkCancel, YesNo, YesNoCancel };

class IUserPrompt {
public:
    virtual ~IUserPrompt() = default;
    // Shows the message (string id message_id, text as above) and answers
    // with the button the user took.
    virtual USER_PROMPT_ANSWER ask(std::int32_t message_id, const std::string& text, USER_PROMPT_BUTTONS buttons) = 0;
};

// The prompt questions go to: the one installed, else the default.
IUserPrompt* userPrompt() noexcept;
// Installs a prompt (null: the default again) and answers the one installed
// before (null for the default).
IUserPrompt* setUserPrompt(IUserPrompt* prompt) noexcept;
// The default prompt of a run without a user (protocol 1).
IUserPrompt* defaultUserPrompt() noexcept;

// The answer that changes nothing for a set of buttons.
USER_PROMPT_ANSWER cancellingAnswer(USER_PROMPT_BUTTONS buttons) noexcept;
// TRUE when the buttons offer answer.
bool isOffered(USER_PROMPT_BUTTONS buttons, USER_PROMPT_ANSWER answer) noexcept;
// Asks through the current prompt; an answer the buttons do not offer
// becomes the cancelling one.
USER_PROMPT_ANSWER askUser(std::int32_t message_id, const std::string& text, USER_PROMPT_BUTTONS buttons);

// A string-table text with %1 ... %9 replaced by the arguments in order (a
// placeholder without an argument stays as it is; "%%" stays too). A null text
// gives an empty string.
std::string fillMessageText(const char* text, const std::vector<std::string_view>& arguments);
