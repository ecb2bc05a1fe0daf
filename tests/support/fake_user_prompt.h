// A user prompt for tests: installed while it lives, it records every question
// and answers from a script (then with a fixed answer, Ok unless set).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/foundation/core/user_prompt.h"

class FakeUserPrompt : public IUserPrompt {
public:
    struct Question {
        std::int32_t id;
        std::string text;
        USER_PROMPT_BUTTONS buttons;
    };

    FakeUserPrompt() : previous_(setUserPrompt(this)) {}
    explicit FakeUserPrompt(USER_PROMPT_ANSWER answer) : FakeUserPrompt() { otherwise = answer; }
    ~FakeUserPrompt() override { setUserPrompt(previous_); }
    FakeUserPrompt(const FakeUserPrompt&) = delete;
    FakeUserPrompt& operator=(const FakeUserPrompt&) = delete;

    USER_PROMPT_ANSWER ask(std::int32_t message_id, const std::string& text, USER_PROMPT_BUTTONS buttons) override {
        asked.push_back({message_id, text, buttons});
        if (script.empty()) return otherwise;
        const USER_PROMPT_ANSWER answer = script.front();
        script.pop_front();
        return answer;
    }

    std::vector<Question> asked;
    std::deque<USER_PROMPT_ANSWER> script;  // answers in turn
    USER_PROMPT_ANSWER otherwise = USER_PROMPT_ANSWER::Ok;

private:
    IUserPrompt* previous_;
};
