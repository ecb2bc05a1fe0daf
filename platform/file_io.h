// Raw disk-file and folder calls of the engine's file layer. Toolkit-free:
// POSIX descriptors and std::filesystem.
//
// Every call answers success or failure and, on failure, leaves the system's
// error number (errno) in *error when error is not null; nothing is printed and
// nothing throws. Offsets and sizes are 64-bit. Paths are plain texts with '/'
// separators. Directory listings and the kinds they report never follow
// symbolic links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// How a disk file is opened.
enum class OpenMode {
    Create,     // read and write; created when missing, truncated when present
    Read,       // read only; the file must exist
    Update,     // read and write, not truncated; the file must exist
    CreateNew,  // read and write; made new, failing (EEXIST) when the name exists
};

// A descriptor (close-on-exec) or -1. With no_follow a symbolic link at the
// path is refused (ELOOP) instead of followed.
int openFile(const char* path, OpenMode mode, int* error, bool no_follow = false);

// Closes the descriptor; the descriptor is gone even when this fails.
bool closeFile(int fd, int* error);

// Reads up to length bytes at offset, retrying interrupted and partial reads.
// *got is the count read (less than length only at the end of the file).
bool readAt(int fd, void* buffer, std::size_t length, std::int64_t offset, std::size_t* got, int* error);

// Writes all length bytes at offset or fails.
bool writeAt(int fd, const void* data, std::size_t length, std::int64_t offset, int* error);

// One piece of a gathered write.
struct WritePiece {
    const void* data;
    std::size_t length;
};

// Writes the pieces one after the other from offset on, with as few system
// calls as the system allows (pwritev), or fails. Counts as one write for the
// crash hooks; under power-loss simulation each piece is a write of its own.
bool writeGatherAt(int fd, const WritePiece* pieces, std::size_t count, std::int64_t offset, int* error);

// One piece of a scattered read.
struct ReadPiece {
    void* data;
    std::size_t length;
};

// Reads into the pieces one after the other from offset on, with as few
// system calls as the system allows (preadv), retrying interrupted and
// partial reads. *got is the count read (less than the pieces hold only at
// the end of the file).
bool readScatterAt(int fd, const ReadPiece* pieces, std::size_t count, std::int64_t offset, std::size_t* got,
                   int* error);

// Flushes the file's data and size to the device.
bool syncFile(int fd, int* error);

// Asks the system to start writing the range's changed bytes to the device
// and returns without waiting (Linux sync_file_range, SYNC_FILE_RANGE_WRITE),
// so that a later syncFile finds less left to do. Makes nothing durable and
// is no sync for the crash hooks; a failure changes nothing and is ignored.
void startWriteBack(int fd, std::int64_t offset, std::int64_t length);

// The size of the open file, or -1.
std::int64_t fileSize(int fd, int* error);

enum class EntryKind { None, File, Directory, Symlink, Other };

// What the path names, following symbolic links (None when nothing).
EntryKind pathKind(const char* path);
// What the path itself is, a symbolic link not followed (None when nothing).
EntryKind linkKind(const char* path);
// TRUE when the path itself (a symbolic link not followed) names the regular
// file open on fd: the same device and inode.
bool namesOpenFile(const char* path, int fd);

// Size in bytes of what the path names (0 for a folder).
bool pathSize(const char* path, std::int64_t* size, int* error);

struct DirEntry {
    std::string name;
    EntryKind kind;  // of the entry itself: a symbolic link is Symlink
};

// The entries of a folder without "." and "..", in the order the file system
// gives them.
bool listDirectory(const char* dir, std::vector<DirEntry>* entries, int* error);

// One folder (its parent must exist).
bool makeDirectory(const char* path, int* error);

// Deletes a file or a symbolic link (never what a link points to).
bool removeFile(const char* path, int* error);

// Copies the file's bytes (and permission bits) to a new file; fails when the
// target exists.
bool copyFile(const char* from, const char* to, int* error);

// Moves a file to a new path, copying across file systems (moveByCopy);
// fails when the target exists. On success the move is durable: the folders
// of both names are synced, so a crash right after it keeps the file at its
// new name.
bool movePath(const char* from, const char* to, int* error);

// Moves a file within its file system onto the target path, replacing a file
// found there in one step (a crash leaves the old file or the moved one at the
// target, never neither); the folder is synced afterwards, so that a crash
// right after it keeps the moved file there.
bool movePathOver(const char* from, const char* to, int* error);

// What movePath does across file systems: the file copied to the new path,
// the copy and its folder synced, and only then the original deleted and its
// folder synced. A failure before the deletion leaves the original in place.
bool moveByCopy(const char* from, const char* to, int* error);

// Creates the file only when it does not exist yet, atomically (no other
// process can take the name in between). Fails with EEXIST when it exists.
bool createNewFile(const char* path, int* error);

// Replaces the file's content by head then body, so that a crash leaves either
// the old or the new content: written to a new file in the same folder (with
// the old file's permission bits), synced, renamed over the path, and the
// folder synced.
bool replaceFile(const char* path, const void* head, std::size_t head_length, const void* body,
                 std::size_t body_length, int* error);

// A number from the system's unpredictable random source.
std::uint32_t randomNumber();

// Cuts or grows the open file to length bytes.
bool truncateFile(int fd, std::int64_t length, int* error);

// Flushes the folder that holds the path (so that a file made, renamed or
// deleted there stays so after a crash). Failures are not reported.
void syncFolderOf(const char* path);

// Deletes an empty folder.
bool removeEmptyDirectory(const char* path, int* error);

// Makes a new folder readable only by this user: prefix followed by six
// random characters. *made receives its path (without a trailing '/').
bool makePrivateDirectory(const char* prefix, std::string* made, int* error);

// Advisory locks on whole files (flock). tryLockExclusive opens the path
// (creating the file when it is missing) on a descriptor of its own and takes
// an exclusive lock without waiting: the descriptor that holds the lock, or -1
// (error EWOULDBLOCK when another open file holds a lock on it, in this
// process or another). The lock lasts until unlockFile closes the descriptor
// (or the process ends).
int tryLockExclusive(const char* path, bool create, int* error);
void unlockFile(int fd);

// A fault-injection hook for crash tests: after `count` more writes (writeAt,
// truncateFile and removeFile count, each once it has been done) the process
// ends at once with _exit(CRASH_EXIT_CODE), as a crash would. 0 disarms it.
inline constexpr int CRASH_EXIT_CODE = 86;
void setCrashAfterWrites(int count);
// The writes counted since the hook was last set (for sizing crash tests).
int viewWritesCounted();
// A second hook for failure tests: the n-th write from now (writeAt, a
// gathered write, a range copy or a block of a file copy) fails once with
// ENOSPC (a full volume), writing nothing. 0 disarms it.
void setFailingWrite(int n);

// ----- Power-loss simulation (tests only; off unless a test arms it, and then
// every call above costs one test of a flag)
//
// A process that ends keeps what it wrote in the kernel's cache; a power cut
// does not. While armed for a folder, the layer remembers, for every file in
// that folder, each write and size change made since the file was last synced
// (syncFile), and for the folder each name made, renamed or deleted since the
// folder was last synced (syncFolderOf, replaceFile, movePath). Each of those
// calls, and each sync, is one event: the crash points of a test. A power cut
// then makes the folder hold what the device may hold after a cut at that
// moment: the synced state, plus some of the changes not yet synced.
enum class PowerCut {
    LoseAll,   // every change not yet synced is lost
    LoseSome,  // each file change is lost or kept at random (from the seed);
               // each folder keeps a random first part of its name changes
    TearLast,  // every change is kept except the last write, of which only the
               // part before a 512-byte boundary (chosen from the seed) lands
    KeepAll,   // the process killed, the power kept: every change lands, as
               // the system's cache holds them all
};
inline constexpr int POWER_CUT_EXIT_CODE = 87;
// Starts remembering changes in the folder; what is there now counts as
// synced. Events are counted from 0.
void armPowerLoss(const char* folder);
// Stops remembering; nothing on disk changes.
void disarmPowerLoss();
// Events since the layer was armed.
int viewPowerLossEvents();
// Changes in the folder not yet synced (file writes and size changes, name
// changes).
int viewPendingChanges();
// Once `events` events have happened, the next one does not: the power is cut
// (powerCut) and the process ends at once with _exit(POWER_CUT_EXIT_CODE).
void setPowerCutAt(int events, PowerCut kind, std::uint64_t seed);
// Cuts the power now: the folder is made what the device may hold (see
// PowerCut) and the layer is disarmed.
void powerCut(PowerCut kind, std::uint64_t seed);

namespace power_loss {
// The file layer's own hooks (nothing else calls them). Each before* call
// counts an event (and may cut the power there); each note* call records a
// change that was made. They do nothing unless armed.
extern bool armed;
void beforeFileChange(int fd);
void noteWrite(int fd, std::int64_t offset, const void* data, std::size_t length);
void noteTruncate(int fd, std::int64_t length);
void beforeFileSync(int fd);
void noteFileSync(int fd);
void beforeFolderSync(const std::string& folder);
void noteFolderSync(const std::string& folder);
// A name about to be made, deleted, renamed or renamed onto (the file there,
// when one is, is remembered as it is); a rename counts one event for its two
// names.
void beforeNameChange(const char* path, bool event = true);
void noteCreated(const char* path);
void noteRemoved(const char* path);
void noteRenamed(const char* from, const char* to);
}  // namespace power_loss

}  // namespace platform
