/*
 * Routes the engine's questions to a prompt and fills the placeholders of message texts. askUser
 * gets the prompt from userPrompt, tests its answer with isOffered and falls back on
 * cancellingAnswer, which also supplies the default prompt's replies.
 */
#include "engine/foundation/core/user_prompt.h"

#include <cstdio>
#include <vector>

namespace {

const char* answerName(USER_PROMPT_ANSWER answer) {
    switch (answer) {
    case USER_PROMPT_ANSWER::Ok: return "OK";
    case USER_PROMPT_ANSWER::Cancel: return "Cancel";
    case USER_PROMPT_ANSWER::Yes: return "Yes";
    case USER_PROMPT_ANSWER::No: return "No";
    }
    return "Cancel";
}

// Nobody to ask: the answer that changes nothing, written down where a batch
// run's log goes.
class NON_INTERACTIVE_PROMPT final : public IUserPrompt {
public:
    USER_PROMPT_ANSWER ask(std::int32_t message_id, const std::string& text, USER_PROMPT_BUTTONS buttons) override {
        const USER_PROMPT_ANSWER answer = cancellingAnswer(buttons);
        std::fprintf(stderr, "Question %d (no user to ask, answered %s):\n%s\n", static_cast<int>(message_id),
                     answerName(answer), text.c_str());
        return answer;
    }
};

NON_INTERACTIVE_PROMPT default_prompt;
// Null stands for the default prompt. setUserPrompt therefore returns null, not the default's
// address, when nothing was installed, and passing its result back restores the earlier state.
IUserPrompt* installed_prompt = nullptr;

}  // namespace

IUserPrompt* defaultUserPrompt() noexcept { return &default_prompt; }

IUserPrompt* userPrompt() noexcept { return installed_prompt ? installed_prompt : &default_prompt; }

IUserPrompt* setUserPrompt(IUserPrompt* prompt) noexcept {
    IUserPrompt* previous = installed_prompt;
    installed_prompt = prompt;
    return previous;
}

USER_PROMPT_ANSWER cancellingAnswer(USER_PROMPT_BUTTONS buttons) noexcept {
    switch (buttons) {
    case USER_PROMPT_BUTTONS::Ok: return USER_PROMPT_ANSWER::Ok;
    case USER_PROMPT_BUTTONS::YesNo: return USER_PROMPT_ANSWER::No;
    case USER_PROMPT_BUTTONS::OkCancel:
    case USER_PROMPT_BUTTONS::YesNoCancel: return USER_PROMPT_ANSWER::Cancel;
    }
    // Reached only by a value outside the enumerators, as the switch covers all four.
    return USER_PROMPT_ANSWER::Cancel;
}

bool isOffered(USER_PROMPT_BUTTONS buttons, USER_PROMPT_ANSWER answer) noexcept {
    switch (buttons) {
    case USER_PROMPT_BUTTONS::Ok: return answer == USER_PROMPT_ANSWER::Ok;
    case USER_PROMPT_BUTTONS::OkCancel: return answer == USER_PROMPT_ANSWER::Ok || answer == USER_PROMPT_ANSWER::Cancel;
    case USER_PROMPT_BUTTONS::YesNo: return answer == USER_PROMPT_ANSWER::Yes || answer == USER_PROMPT_ANSWER::No;
    // Ok is the one answer of the four missing here; an answer added to the enum would be accepted
    // by this test.
    case USER_PROMPT_BUTTONS::YesNoCancel: return answer != USER_PROMPT_ANSWER::Ok;
    }
    return false;
}

USER_PROMPT_ANSWER askUser(std::int32_t message_id, const std::string& text, USER_PROMPT_BUTTONS buttons) {
    const USER_PROMPT_ANSWER answer = userPrompt()->ask(message_id, text, buttons);
    // A prompt that returns Cancel to a YesNo question, for example, yields No, so callers need
    // handle only the answers they offered.
    return isOffered(buttons, answer) ? answer : cancellingAnswer(buttons);
}

std::string fillMessageText(const char* text, const std::vector<std::string_view>& arguments) {
    std::string out;
    if (!text) return out;
    const std::vector<std::string_view>& args = arguments;
    for (const char* p = text; *p; ++p) {
        // One digit is read, so "%12" is argument 1 followed by a literal 2.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
            const std::size_t index = static_cast<std::size_t>(p[1] - '1');
            if (index < args.size()) {
                // The argument goes straight to the output and is not scanned again: a "%2" inside
                // it stays as text.
                out.append(args[index]);
                ++p;
                continue;
            }
        } else if (p[0] == '%' && p[1] == '%') {
            // Both signs are consumed together, so that the second cannot start a placeholder:
            // "%%1" stays "%%1" even when a first argument exists.
            out.append("%%");
            ++p;
            continue;
        }
        out.push_back(*p);
    }
    return out;
}
