/*
 * Settles which start of the program is the running one and carries a later start's arguments to
 * it. instanceFolder supplies a folder closed to other users, and InstanceLock holds a flock on a
 * path its caller chooses. Arguments travel either as a counted line of words in a file or as
 * length-prefixed messages of absolute paths; the messages are built and parsed here, while moving
 * their bytes is left to the caller. Each form has a writer and a reader that must change
 * together, and both writers leave out what isCommandSwitch accepts.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/folders.h"
#include "platform/profile.h"

namespace platform {

namespace {

// handOffText counts words by these characters and parseHandOffText splits at them; were the two
// to differ, the count would no longer fit the words.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The folder exists, is a folder of ours and nobody else may enter it.
bool isPrivateFolder(const std::string& path) {
    // lstat looks at the name itself, so a symbolic link fails the test even when it leads to a
    // folder.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != ::getuid()) return false;
    // Any permission bit for group or others fails: 0700 passes, 0750 does not.
    return (st.st_mode & 0077) == 0;
}

}  // namespace

bool isCommandSwitch(const std::string& argument) {
    if (argument.empty()) return false;
    if (argument[0] == '-') return true;
    if (argument[0] != '/') return false;
    std::string word = argument.substr(1);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 can be as plain char.
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char* const WORDS[] = {"embedding", "automation", "dde",        "p",         "pt",
                                        "regserver", "register",   "unregserver", "unregister"};
    for (const char* known : WORDS) {
        // The whole word must match: "/P" is a switch, "/p.txt" a path.
        if (word == known) return true;
    }
    return false;
}

std::string instanceFolder() {
    const char* runtime = ::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && runtime[0] == '/') {
        std::string base(runtime);
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        if (!makeDirectories(base, nullptr)) return std::string();
        // For the base "/" the prefix is dropped, which gives one leading slash instead of two.
        folder = (base == "/" ? std::string() : base) + "/" + PROGRAM_FOLDER_NAME;
    } else {
        folder = "/tmp/" + std::string(PROGRAM_FOLDER_NAME) + "-" + std::to_string(::getuid());
    }
    // mkdir leaves the mode of an existing folder alone, so the check below has to judge what was
    // already there.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    return isPrivateFolder(folder) ? folder : std::string();
}

InstanceLock::Result InstanceLock::acquire(const std::string& path, int* error) {
    // A second acquire gives up the lock held so far, even when the new one then fails.
    release();
    // O_CLOEXEC keeps the descriptor out of programs started from this one; an inherited copy
    // could hold the lock after this process has died.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) *error = errno;
        return Result::Failed;
    }
    int rc;
    do {
        // The lock belongs to this opening of the file, so a second InstanceLock in the same
        // process is refused too.
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, since close may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return Result::HeldElsewhere;
        if (error) *error = err;
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Acquired;
}

// Does nothing without a lock, so the destructor may follow an explicit release.
void InstanceLock::release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

// The arguments "a b", "-x" and "c" give "3 a b c": the switch is skipped and the first argument
// counts as two words.
std::string handOffText(const std::vector<std::string>& arguments) {
    std::string words;
    std::size_t count = 0;
    for (const std::string& argument : arguments) {
        if (isCommandSwitch(argument)) continue;
        words += ' ';
        words += argument;
        // An argument with spaces is read back as several words: each counts.
        bool in_word = false;
        for (char c : argument) {
            if (isSpace(c)) in_word = false;
            else if (!in_word) {
                in_word = true;
                ++count;
            }
        }
    }
    return std::to_string(count) + words;
}

std::vector<std::string> parseHandOffText(const char* text, std::size_t size) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < size && isSpace(text[at])) ++at;
    bool negative = false;
    if (at < size && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at >= size || text[at] < '0' || text[at] > '9') return words;
    std::int64_t count = 0;
    while (at < size && text[at] >= '0' && text[at] <= '9') {
        // The count stops growing once it reaches INT_MAX, so a long run of digits cannot overflow
        // it.
        if (count < INT_MAX) count = count * 10 + (text[at] - '0');
        ++at;
    }
    if (negative || count < 1) return words;
    // The count is an upper bound: "5 a b" gives two words, "1 a b" just "a".
    while (static_cast<std::int64_t>(words.size()) < count) {
        while (at < size && isSpace(text[at])) ++at;
        if (at >= size) break;
        const std::size_t start = at;
        while (at < size && !isSpace(text[at])) ++at;
        words.emplace_back(text + start, at - start);
    }
    return words;
}

std::vector<std::string> handOffMessages(const std::vector<std::string>& arguments,
                                         const std::string& working_folder) {
    // Starting with one empty body ensures a message even when no argument yields a path.
    std::vector<std::string> bodies(1);
    for (const std::string& argument : arguments) {
        if (argument.empty() || isCommandSwitch(argument)) continue;
        std::filesystem::path path(argument);
        if (path.is_relative()) path = std::filesystem::path(working_folder) / path;
        std::string absolute = path.lexically_normal().string();
        if (absolute.empty() || absolute[0] != '/' || absolute.find('\0') != std::string::npos) continue;
        // The added 1 is the closing zero byte, so the longest path that fits has 65535 bytes.
        if (absolute.size() + 1 > HAND_OFF_MESSAGE_MAX_BYTES) continue;
        // A path that passed the check above fits an empty body, so a body opened here is filled
        // at once.
        if (bodies.back().size() + absolute.size() + 1 > HAND_OFF_MESSAGE_MAX_BYTES) bodies.emplace_back();
        bodies.back() += absolute;
        bodies.back() += '\0';
    }
    std::vector<std::string> messages;
    for (const std::string& body : bodies) {
        std::string message(HAND_OFF_MESSAGE_MAGIC, 8);
        const auto length = static_cast<std::uint32_t>(body.size());
        // Shifting gives the same bytes on any machine: a length of 300 becomes 2C 01 00 00 in
        // hex.
        for (int i = 0; i < 4; ++i) message += static_cast<char>((length >> (8 * i)) & 0xFF);
        message += body;
        messages.push_back(std::move(message));
    }
    return messages;
}

HandOffMessageState parseHandOffMessage(const char* data, std::size_t size, std::vector<std::string>* paths,
                                        std::size_t* used) {
    *used = 0;
    if (size == 0) return HandOffMessageState::Incomplete;
    // The magic is checked as far as it has come.
    if (std::memcmp(data, HAND_OFF_MESSAGE_MAGIC, std::min<std::size_t>(size, 8)) != 0)
        return HandOffMessageState::Malformed;
    if (size < HAND_OFF_MESSAGE_HEADER_BYTES) return HandOffMessageState::Incomplete;
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[8 + i])) << (8 * i);
    // Judged before the body is waited for, so a caller need not collect bytes for a message that
    // will be refused.
    if (length > HAND_OFF_MESSAGE_MAX_BYTES) return HandOffMessageState::Malformed;
    if (size - HAND_OFF_MESSAGE_HEADER_BYTES < length) return HandOffMessageState::Incomplete;
    const char* body = data + HAND_OFF_MESSAGE_HEADER_BYTES;
    // The closing zero also guarantees that memchr below finds one for each path; otherwise it
    // could return null.
    if (length > 0 && body[length - 1] != '\0') return HandOffMessageState::Malformed;
    // Paths are gathered aside first, so a bad one later in the body leaves *paths untouched.
    std::vector<std::string> found;
    for (std::size_t at = 0; at < length;) {
        const std::size_t end = static_cast<std::size_t>(
            static_cast<const char*>(std::memchr(body + at, '\0', length - at)) - body);
        if (end == at || body[at] != '/') return HandOffMessageState::Malformed;
        found.emplace_back(body + at, end - at);
        at = end + 1;
    }
    for (std::string& path : found) paths->push_back(std::move(path));
    *used = HAND_OFF_MESSAGE_HEADER_BYTES + length;
    return HandOffMessageState::Complete;
}

bool writeHandOffFile(const std::string& path, const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    const std::string text = handOffText(arguments);
    // The temporary name lies in the target's folder, because rename replaces a file in one step
    // only within one file system.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        done += static_cast<std::size_t>(n);
    }
    // Some write errors show up only at close, so its result counts before the rename.
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

bool takeHandOffFile(const std::string& path, std::vector<std::string>* words) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    std::string text;
    char buffer[4096];
    while (text.size() < HAND_OFF_MAX_BYTES) {
        // Shrinks the last request so that the text ends at the limit exactly.
        const std::size_t want = std::min(sizeof buffer, HAND_OFF_MAX_BYTES - text.size());
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    ::unlink(path.c_str());
    std::vector<std::string> read = parseHandOffText(text.data(), text.size());
    for (std::string& word : read) words->push_back(std::move(word));
    // True means a file was taken, even when its text held no valid count and no words were added.
    return true;
}

}  // namespace platform
