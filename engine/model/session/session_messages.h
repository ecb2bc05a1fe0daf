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

// The receiver of the frames of an animation render the host asked for: it
// names the depth it takes (24 or 32 bits per pixel) and is handed each frame
// as device-independent rows, top row first, blue, green, red (and alpha),
// each row padded to a multiple of 4 bytes. The buffer is the caller's and
// lives only for the call. The program's progress service also tells it the
// progress of the jobs it watches.
class IRenderCallback {
public:
    virtual ~IRenderCallback() = default;
    virtual std::int32_t viewBitsPerPixel() = 0;
    virtual void frame(const std::uint8_t* buffer, std::int32_t width, std::int32_t height,
                       std::int32_t bytes_per_pixel, std::int32_t frame_value) = 0;
    // The progress of the job the host watches: (0, 100) at its begin and
    // end, the engine's (position, 65535) on each shown report. An answer of
    // exactly 1 asks the engine to stop; any other goes on.
    virtual std::int32_t progress(float done, float total) {
        (void)done;
        (void)total;
        return 0;
    }
};
