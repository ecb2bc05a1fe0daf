// One running program per user: a lock file held with flock for the
// program's life, and the hand-off file through which a later start passes
// its command line to the running program.
//
// 1. The private folder is $XDG_RUNTIME_DIR/Tallowin (made with mode 0700;
//    without $XDG_RUNTIME_DIR: /tmp/Tallowin-<uid>, which must then be ours
//    and private). The lock file, the hand-off file "Tem.txt" and the
//    running program's local socket all live there.
// 2. The lock is an exclusive, non-blocking flock on the lock file. The
//    system drops it when the holder ends, however it ends, so a crash never
//    leaves the next start locked out. The file itself stays.
// 3. The hand-off file is one line without a line break: the number of
//    words that follow ("%d"; an argument holding spaces counts as the
//    words it is read back as), then for each argument whose first
//    that is not a switch one space and the argument as it
//    stands (switches: isCommandSwitch). It is written under a temporary name and renamed over the
//    target, so a reader never sees half a file. Reading takes the count and
//    then up to that many whitespace-separated words, whole whatever their
//    length, stopping at the end of the text; a file over HAND_OFF_MAX_BYTES
//    is read only that far.
// 4. While the running program's main frame exists it listens on its local
//    socket; a later start that reaches it sends its file arguments there
//    instead and ends. A message is the 8 bytes "MERIDEL1", the length of
//    the body (4 bytes, little-endian, at most HAND_OFF_MESSAGE_MAX_BYTES),
//    then the body: each argument that is not a switch, made absolute
//    against the later start's working folder and lexically normalised,
//    followed by one zero byte. A path travels whole (spaces, line breaks).
//    Arguments that do not fit one message go in the next; a message
//    without paths asks the running program only to come forward.
//    A reader refuses (Malformed) another magic, a longer body, a body not
//    ending in a zero byte, and an empty or relative path.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The lock file's and the hand-off file's names in the private folder.
inline constexpr const char* INSTANCE_LOCK_NAME = "Kandor: Glimmora TW (Advanced Editing).lock";
inline constexpr const char* HAND_OFF_FILE_NAME = "Tem.txt";
inline constexpr std::size_t HAND_OFF_MAX_BYTES = 1u << 20;
// The socket message of (4).
inline constexpr char HAND_OFF_MESSAGE_MAGIC[] = "MERIDEL1";
inline constexpr std::size_t HAND_OFF_MESSAGE_HEADER_BYTES = 12;
inline constexpr std::size_t HAND_OFF_MESSAGE_MAX_BYTES = 64u * 1024u;

// The private folder (1), made when missing; "" when it cannot be made or
// is not private to the user (a folder of someone else's, or one others may
// write to).
std::string instanceFolder();

// The exclusive lock of (2).
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock() { release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Result { Acquired, HeldElsewhere, Failed };
    // Takes the lock on path (made when missing, mode 0600). HeldElsewhere:
    // another process holds it; Failed: the file cannot be opened or locked
    // (errno in *error when given).
    Result acquire(const std::string& path, int* error = nullptr);
    void release();
    bool held() const noexcept { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A switch of the command line: an argument starting with '-', or '/'
// followed by one of the program's switch words ("Embedding", "Automation",
// "dde", "p", "pt", "RegServer", "Register", "UnregServer", "Unregister",
// any case). Any other argument starting with '/' is an absolute path.
bool isCommandSwitch(const std::string& argument);

// The hand-off text of (3) for the arguments (the program's name not
// among them).
std::string handOffText(const std::vector<std::string>& arguments);
// The words of a hand-off text (3); none when the count is missing, no
// number or below 1.
std::vector<std::string> parseHandOffText(const char* text, std::size_t size);

// The messages of (4) for the arguments (the program's name not among
// them), paths made absolute against working_folder (itself absolute).
// Always at least one message; an argument longer than a message allows is
// left out.
std::vector<std::string> handOffMessages(const std::vector<std::string>& arguments,
                                         const std::string& working_folder);

// Reading a message of (4) from the bytes received so far.
enum class HandOffMessageState { Incomplete, Complete, Malformed };
// Incomplete: more bytes are needed (nothing found wrong so far);
// Complete: the first message's paths appended to *paths and its length in
// *used (further bytes may follow); Malformed: the bytes are no message,
// nothing appended.
HandOffMessageState parseHandOffMessage(const char* data, std::size_t size, std::vector<std::string>* paths,
                                        std::size_t* used);

// Writes the hand-off file at path (3); nothing is written without
// arguments. False when it could not be written.
bool writeHandOffFile(const std::string& path, const std::vector<std::string>& arguments);
// Reads the hand-off file at path and removes it: its words appended to
// *words. False (nothing appended, nothing removed) when there is no file
// or it cannot be opened.
bool takeHandOffFile(const std::string& path, std::vector<std::string>* words);

}  // namespace platform
