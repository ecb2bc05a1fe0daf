// Fakes of the session's injected user-interface services: a message service
// and a progress service that record every call, in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/ops/bred_op.h"
#include "engine/model/session/progress_bar.h"
#include "engine/model/session/session_messages.h"

class FakeMessageService : public MessageService {
public:
    struct Box {
        std::string caption;
        std::string text;
        std::uint32_t style;
        bool operator==(const Box&) const = default;
    };

    void showMessage(const std::string& text) override { shown.push_back(text); }
    bool askMessage(const std::string& text) override {
        asked.push_back(text);
        return answer;
    }
    bool showSystemBox(const std::string& caption, const std::string& text, std::uint32_t style) override {
        boxes.push_back({caption, text, style});
        return answer;
    }
    void logError(const std::vector<std::string>& texts) override { logged.push_back(texts); }

    std::vector<std::string> shown;
    std::vector<std::string> asked;
    std::vector<Box> boxes;
    std::vector<std::vector<std::string>> logged;
    bool answer = true;  // the answer of every question: OK
};

// Records "begin kind title", "report done total", "end", "busy",
// "count a b", "text t" and "op name". With cancel_after = k the (k + 1)th
// report answers false (the user pressed Cancel), and from then on every
// call that answers does so with false.
class FakeProgressService : public ProgressService {
public:
    void begin(std::int32_t kind, const char* title) override {
        log.push_back("begin " + std::to_string(kind) + " " + (title ? title : ""));
    }
    bool report(double done, double total) override {
        log.push_back("report " + std::to_string(static_cast<long>(done)) + " " +
                      std::to_string(static_cast<long>(total)));
        ++reports;
        if (cancel_after >= 0 && reports > cancel_after) cancelled = true;
        return !cancelled;
    }
    void end() override { log.push_back("end"); }
    bool busyTick() override {
        log.push_back("busy");
        return !cancelled;
    }
    bool setCount(std::int32_t a, std::int32_t b) override {
        log.push_back("count " + std::to_string(a) + " " + std::to_string(b));
        return !cancelled;
    }
    bool setText(const char* text) override {
        log.push_back(std::string("text ") + (text ? text : ""));
        return !cancelled;
    }
    bool setTextFromOp(BRED_OP* op) override {
        log.push_back(std::string("op ") + (op ? op->viewOpName() : ""));
        return !cancelled;
    }

    std::vector<std::string> log;
    std::int32_t reports = 0;
    std::int32_t cancel_after = -1;  // -1: never
    bool cancelled = false;
};
