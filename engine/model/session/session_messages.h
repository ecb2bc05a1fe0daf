// What the session shows the user that is not a picture: the message service
// the program injects (its message dialog, the system message box and the
// error log), a headless default, and the receiver of rendered frames.
//
// The message dialog's texts are string-table texts: the first line is the
// caption, the last line the button labels each ended by a tab, the lines
// between the message. A system box gets its caption and text apart.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The receiver of rendered frames and job progress (IRenderCallback).
#include "engine/model/session/render_callback.h"

// Styles of the system message box (those the engine passes; others are
// handed on as they are).
inline constexpr std::uint32_t MESSAGE_STYLE_OK_CANCEL = 0x0001;
inline constexpr std::uint32_t MESSAGE_STYLE_INFORMATION = 0x0040;
inline constexpr std::uint32_t MESSAGE_STYLE_SYSTEM_MODAL = 0x1000;

class MessageService {
public:
    virtual ~MessageService() = default;
    // The message dialog made from a text, shown modally.
    virtual void showMessage(const std::string& text) = 0;
    // The message dialog as a question: true when it ended with OK.
    virtual bool askMessage(const std::string& text) = 0;
    // The system message box: true when it ended with OK.
    virtual bool showSystemBox(const std::string& caption, const std::string& text, std::uint32_t style) = 0;
    // The texts of an error the session recovered from, in order.
    virtual void logError(const std::vector<std::string>& texts) = 0;
    // The warning beep (a search that found nothing to replace).
    virtual void beep() {}
};

// The service of a run without a user interface. Texts go to the display
// function when one is installed, else to standard error; a system box
// shows its caption, a newline and its text that way. Questions go to the
// prompt function when one is installed (true: OK), else they are shown
// and answered with the cancelling button. Errors are not logged.
class HeadlessMessageService : public MessageService {
public:
    using Display = std::function<void(const std::string& text)>;
    using Prompt = std::function<bool(const std::string& text)>;
    Display display;
    Prompt prompt;

    void showMessage(const std::string& text) override;
    bool askMessage(const std::string& text) override;
    bool showSystemBox(const std::string& caption, const std::string& text, std::uint32_t style) override;
    void logError(const std::vector<std::string>&) override {}
    // Counted; nothing sounds.
    void beep() override { ++beeps; }
    int beeps = 0;
};

