/*
 * Keeps the process-wide session pointer in step with the session's lifetime and carries the
 * engine's texts and progress out to the user. A text id is looked up in a fixed table, given a
 * caption on request and handed to showMessage, which picks the installed display or standard
 * error. Progress counts go to their own display, whose refusal becomes a silent status on the
 * status stack.
 */
#include "engine/model/session.h"

#include <cstdio>
#include <string>

#include "engine/foundation/status_stack.h"

SESSION* theSession = nullptr;

SESSION::SESSION() {
    ENGINE_ROUTINE;
    theSession = this;
}

SESSION::~SESSION() {
    ENGINE_ROUTINE;
    // A session built later has taken the pointer over, so the older one must leave it alone.
    if (theSession == this) theSession = nullptr;
}

bool SESSION::isErrorDisplaySuppressed() const { return false; }

void SESSION::showMessage(const char* text) {
    if (!text) return;
    if (message_display_) {
        message_display_(text);
    } else {
        std::fprintf(stderr, "%s\n", text);
    }
}

namespace {

struct STRING_ENTRY {
    std::int32_t id;
    const char* text;
};

// The texts shown by string id; the first line is the caption, the last the
// buttons of the message dialog.
constexpr STRING_ENTRY STRING_TABLE[] = {
    {STR_FILE_ALREADY_OPEN,
     "Error\nThis file is already open.\nWrite permission has not been granted. Meridel or another "
     "application is currently working on this file.\nOK\t"},
    {STR_VOLUME_FULL, "Operating System Error\nThe volume is full.\nOK\t"},
    {STR_FILE_NOT_CLOSED,
     "Operating System Error\nThe file could not be closed.\nIt appears that the former operations have "
     "been performed properly, but the file could not be closed.\nOK\t"},
    {STR_FILE_NOT_READ, "Operating System Error\nThe file could not be read.\nOK\t"},
    {STR_FILE_NOT_CREATED, "Operating System Error\nThe file has not been created.\nOK\t"},
    {STR_VOLUME_GETTING_FULL,
     "Caution\nThe volume is getting full.\nThe operation might not complete. Please save your current "
     "documents.\nOK\t"},
};

}  // namespace

const char* SESSION::viewString(std::int32_t text_id) {
    for (const STRING_ENTRY& entry : STRING_TABLE) {
        if (entry.id == text_id) return entry.text;
    }
    return nullptr;
}

void SESSION::showMessageBox(std::int32_t text_id, std::int32_t caption_id, std::uint32_t style) {
    const char* text = viewString(text_id);
    if (!text) return;
    // Both conditions are needed: caption id -1 with any style, or a caption id with style 0,
    // sends the text alone. A caption id the table lacks still puts an empty line in front.
    if (caption_id > 0 && style != 0) {
        const char* caption = viewString(caption_id);
        showMessage((std::string(caption ? caption : "") + "\n" + text).c_str());
        return;
    }
    showMessage(text);
}

void SESSION::progressBegin() { ++progress_depth_; }

void SESSION::progressEnd() {
    // An end without a begin leaves the depth at 0, so the next begin still brings it to 1.
    if (progress_depth_ > 0) --progress_depth_;
}

void SESSION::progressReportCount(std::int32_t done, std::int32_t total) {
    ENGINE_ROUTINE;
    if (progress_display_ && !progress_display_(done, total)) {
        reportError(STATUS_SILENT, "", "SESSION::progressReportCount( int, int )");
    }
}
