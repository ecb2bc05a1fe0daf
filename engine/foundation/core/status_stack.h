// The engine's error model: one record of pending failures for each thread.
//
// Engine routines never throw and never return error values. A routine that
// fails writes a code, a message and a location ("CLASS::method( args )") onto
// the current level of the status stack and returns with its outputs untouched;
// every caller tests the stack after each call that can fail and returns at
// once. Clean-up after a failure opens a fresh level so that the routines it
// calls find a clean record; the level is dropped again when the routine that
// opened it exits, leaving the original failure waiting for the caller.
//
// Typical routine:
//
//   void LINKED_LIST::addAtEnd(LL_Member member) {
//       ENGINE_ROUTINE;                        // entry step, exit step on every return
//       LL_Node* node = pool->allocate();
//       if (statusFailed()) return;            // failure test
//       ...
//   }
#pragma once

#include <cstdint>

using Status_Code = std::int32_t;

// Codes shared by every class.
inline constexpr Status_Code STATUS_OK = 0;
inline constexpr Status_Code STATUS_OUT_OF_MEMORY = 1;
inline constexpr Status_Code STATUS_INVALID_INVOCATION = -3;
inline constexpr Status_Code STATUS_SILENT = 10000;

inline constexpr const char* MSG_OUT_OF_MEMORY = "The process has run out of virtual memory";
inline constexpr const char* MSG_INVALID_INVOCATION = "Invalid invocation of the method";

inline constexpr int STATUS_LEVELS = 6;
inline constexpr int STATUS_MESSAGE_SIZE = 256;
inline constexpr int STATUS_LOCATION_SIZE = 512;
inline constexpr int STATUS_UI_TEXT_SIZE = 128;

struct STATUS_STACK {
    Status_Code codes[STATUS_LEVELS];
    std::int32_t call_depth;
    std::int32_t marks[STATUS_LEVELS];    // mark n: call depth of the routine that opened level n
    std::int32_t current_level;           // 0..5
    std::int32_t top_mark;                // always equals current_level
    char ui_text[STATUS_UI_TEXT_SIZE];
    char messages[STATUS_LEVELS][STATUS_MESSAGE_SIZE];
    char locations[STATUS_LEVELS][STATUS_LOCATION_SIZE];
};

// The calling thread's record; zero when the thread starts. The engine's
// thread keeps its failures here; a worker of a tile-parallel pass runs each
// task on a clean record of its own, and the pass reports the first failure
// in tile order on the engine thread's (ENGINE_THREADS). Constant-initialised,
// so that reaching it costs one thread-pointer offset and no call.
extern thread_local constinit STATUS_STACK statusStack;

// Entry step: run first by every engine routine that calls another engine
// routine or reports.
inline void statusEnter() noexcept { ++statusStack.call_depth; }

// Exit step: drops the top level when this invocation opened it.
inline void statusExit() noexcept {
    STATUS_STACK& s = statusStack;
    if (s.marks[s.top_mark] == s.call_depth && s.top_mark > 0) {
        s.marks[s.top_mark] = 0;
        --s.top_mark;
        --s.current_level;
    }
    --s.call_depth;
}

// Failure test: true while the current level holds a failure.
inline bool statusFailed() noexcept { return statusStack.codes[statusStack.current_level] != 0; }

// Code, message and location pending on the current level.
inline Status_Code statusCode() noexcept { return statusStack.codes[statusStack.current_level]; }
inline const char* statusMessage() noexcept { return statusStack.messages[statusStack.current_level]; }
inline const char* statusLocation() noexcept { return statusStack.locations[statusStack.current_level]; }

// Records a failure on the current level. A failure still pending there is
// replaced, after the PANIC lines are written to standard output. Texts longer
// than their slots (255 and 511 characters) are cut.
Status_Code reportError(Status_Code code, const char* message, const char* location);

// Reports -3 "Invalid invocation of the method" at location: the answer of
// an operation only a subclass provides (or one not built yet).
void reportInvalidInvocation(const char* location);
// Opens a fresh level for the clean-up of the running routine (once per
// invocation, only after a failure). With all six levels in use nothing is
// opened: a warning is printed and the failures below stay as they are.
void openLevel();

// Clears the failure of the current level; its texts stay until overwritten.
void clearError() noexcept;

// Prints a recoverable-misuse warning to standard output:
// "Warning : <location>  : <text>".
void printWarning(const char* location, const char* text);

// Entry and exit steps as a scope guard, so no way out of a routine can skip
// the exit step. Costs two increments; nothing is called.
class STATUS_ROUTINE {
public:
    STATUS_ROUTINE() noexcept { statusEnter(); }
    ~STATUS_ROUTINE() { statusExit(); }
    STATUS_ROUTINE(const STATUS_ROUTINE&) = delete;
    STATUS_ROUTINE& operator=(const STATUS_ROUTINE&) = delete;
};

#define ENGINE_ROUTINE STATUS_ROUTINE status_routine_guard_

// The user-interface side of the contract, run after each call into the engine
// at depth 0. When the base level holds a failure: unless the code is 10000 or
// the engine's host suppresses error display, composes "<location>\n<message>"
// into the UI text and hands it to the host's showMessage (standard error
// without a host); then clears the failure and zeroes the UI text. Returns
// true when there was a failure, so the caller abandons its command.
bool takeFailureForDisplay();
