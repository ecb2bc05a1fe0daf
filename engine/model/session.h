// SESSION: the engine's single top object, reached through one process-wide
// pointer that is null until a session exists.
//
// This holds what the lower layers call so far: the message display used by
// the status-stack contract, the undo level count and the program folder. The session's services
// (preferences, folders, scratch space, caches, progress) join it as their
// layers are built.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/foundation/vl_path.h"

class SESSION;

// The process-wide pointer: set by the constructor before anything else, null
// again once that session is destroyed.
extern SESSION* theSession;

class SESSION {
public:
    using MessageDisplay = std::function<void(const std::string& text)>;

    SESSION();
    virtual ~SESSION();
    SESSION(const SESSION&) = delete;
    SESSION& operator=(const SESSION&) = delete;

    // True while failures must not be shown to the user.
    bool isErrorDisplaySuppressed() const;

    // Shows a text in the program's message box and returns when it is closed;
    // a null text shows nothing. Without an installed display the text goes to
    // standard error.
    void showMessage(const char* text);

    // Where showMessage sends its text (the program installs its message box).
    void setMessageDisplay(MessageDisplay display) { message_display_ = std::move(display); }

    // The folder that holds the program (ending with '/'); the session's
    // folders are built from it. *out points into the session.
    void viewProgramDir(VL_PATH** out) { *out = &program_dir_; }

    // Undo depth handed to page caches: 1 by default, 1 to 25.
    std::int32_t undo_levels = 1;

private:
    VL_PATH program_dir_{true};
    MessageDisplay message_display_;
};
