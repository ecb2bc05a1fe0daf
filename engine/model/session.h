// SESSION: the engine's single top object, reached through one process-wide
// pointer that is null until a session exists.
//
// This holds what the lower layers call so far: the message display used by
// the status-stack contract and by the texts shown by string id, the progress
// reports of long file operations, the undo level count and the program
// folder. The session's services (preferences, folders, scratch space, caches)
// join it as their layers are built.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/foundation/vl_path.h"

class SESSION;

// Ids of the string-table texts the engine shows through showMessageBox.
inline constexpr std::int32_t STR_FILE_ALREADY_OPEN = 4014;    // open refused, no write permission
inline constexpr std::int32_t STR_VOLUME_FULL = 4068;          // the volume is full
inline constexpr std::int32_t STR_FILE_NOT_CLOSED = 4069;      // the file could not be closed
inline constexpr std::int32_t STR_FILE_NOT_READ = 4070;        // the file could not be read
inline constexpr std::int32_t STR_FILE_NOT_CREATED = 4071;     // the file has not been created
inline constexpr std::int32_t STR_VOLUME_GETTING_FULL = 4073;  // caution before a large store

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

    // The string-table text of an id, or null when the table has none.
    static const char* viewString(std::int32_t text_id);

    // Shows a string-table text. With caption_id -1 (the form the file layer
    // uses: text id, -1, 0) the text goes to showMessage as it stands; with a
    // caption id above 0 and a style, the caption text, a newline and the text.
    // An id without a text shows nothing. Reports nothing.
    void showMessageBox(std::int32_t text_id, std::int32_t caption_id, std::uint32_t style);

    // Progress of long operations. A progress display, when installed, gets
    // every report as (done, total) and answers false when the user stopped
    // the operation; the report is then status 10000 with an empty message.
    // Without a display the reports do nothing.
    using ProgressDisplay = std::function<bool(std::int32_t done, std::int32_t total)>;
    void setProgressDisplay(ProgressDisplay display) { progress_display_ = std::move(display); }
    void progressBegin();
    void progressEnd();
    void progressReportCount(std::int32_t done, std::int32_t total);

    // The folder that holds the program (ending with '/'); the session's
    // folders are built from it. *out points into the session.
    void viewProgramDir(VL_PATH** out) { *out = &program_dir_; }

    // Undo depth handed to page caches: 1 by default, 1 to 25.
    std::int32_t undo_levels = 1;

private:
    VL_PATH program_dir_{true};
    MessageDisplay message_display_;
    ProgressDisplay progress_display_;
    std::int32_t progress_depth_ = 0;
};
