/*
 * Records, nests and finally drains the failures pending on a thread. reportError fills the slots
 * of the current level, openLevel pushes a level with a zero code above it, and
 * takeFailureForDisplay turns the current level's failure into UI text and then clears it. All of
 * them work on the calling thread's own statusStack, so no lock is taken.
 */
#include "engine/foundation/core/status_stack.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/foundation/core/engine_host.h"

thread_local constinit STATUS_STACK statusStack{};

namespace {

// Size must be at least 1, because the terminator takes one byte: with size 128, a 300-character
// text keeps its first 127. A null text gives an empty slot.
void copyCut(char* slot, std::size_t size, const char* text) {
    if (!text) text = "";
    std::size_t n = std::strlen(text);
    if (n >= size) n = size - 1;
    std::memcpy(slot, text, n);
    slot[n] = '\0';
}

}  // namespace

Status_Code reportError(Status_Code code, const char* message, const char* location) {
    STATUS_STACK& s = statusStack;
    const int level = s.current_level;
    if (s.codes[level] != 0) {
        std::fputs("\nPANIC! Cannot recover properly from system errors.", stdout);
        std::fputs("\n       Please exit from the application.", stdout);
        std::fflush(stdout);
    }
    s.codes[level] = code;
    copyCut(s.messages[level], STATUS_MESSAGE_SIZE, message);
    copyCut(s.locations[level], STATUS_LOCATION_SIZE, location);
    return code;
}

void openLevel() {
    STATUS_STACK& s = statusStack;
    if (s.current_level >= STATUS_LEVELS - 1) {
        printWarning("STATUS_STACK::openLevel(  )",
                     "too many nested clean-up levels; the failure stays on the deepest level");
        return;
    }
    ++s.top_mark;
    // There is no ENGINE_ROUTINE here, so call_depth is still the caller's. A caller at depth 3
    // leaves mark 3, and its own statusExit finds 3 again and drops the level; a guard here would
    // drop it on return.
    s.marks[s.top_mark] = s.call_depth;
    ++s.current_level;
    s.codes[s.current_level] = 0;
}

void clearError() noexcept { statusStack.codes[statusStack.current_level] = 0; }

void reportInvalidInvocation(const char* location) {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
}

void printWarning(const char* location, const char* text) {
    std::printf("Warning : %s  : %s\n", location ? location : "", text ? text : "");
    std::fflush(stdout);
}

bool takeFailureForDisplay() {
    STATUS_STACK& s = statusStack;
    const Status_Code code = s.codes[s.current_level];
    if (code == 0) return false;
    ENGINE_HOST* host = engineHost();
    const bool suppressed = host && host->isErrorDisplaySuppressed();
    // Suppression skips only the display: the failure is still cleared and the result is still
    // true.
    if (!suppressed && code != STATUS_SILENT) {
        // The composed text always begins with the location; it is cut to the
        // 127 characters the UI text holds.
        const std::string composed = std::string(s.locations[s.current_level]) + "\n" +
                                     s.messages[s.current_level];
        copyCut(s.ui_text, STATUS_UI_TEXT_SIZE, composed.c_str());
        if (host) {
            host->showMessage(s.ui_text);
        } else {
            std::fprintf(stderr, "%s\n", s.ui_text);  // no host to show it yet
        }
    }
    clearError();
    std::memset(s.ui_text, 0, sizeof s.ui_text);
    return true;
}
