/*
 * Wraps the system's file calls so that transfers carry on after signals and partial results, and
 * failures come back as false or -1 with an errno value for callers that want it. Operations that
 * change files also report to test hooks: a counter that can end the process or fail a chosen
 * write, and, when armed, a power-loss record told before and after a change. Moves across file
 * systems and whole-file replacement build on the smaller steps here, in a fixed order: new
 * content written, synced, put under its name, the folder synced, and only then the old file
 * removed where one remains.
 */
#include "platform/file_io.h"
#include "platform/file_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <algorithm>
#include <random>

namespace platform {

namespace {

// State of the test hooks, one set for the whole process; 0 in a countdown means it is off.
int crash_countdown = 0;
int writes_counted = 0;
int failing_write = 0;

// Counts one write that has been done; ends the process when the crash hook
// asks for it.
void noteWrite() {
    ++writes_counted;
    // With a count of 3 the third write is complete when the process ends here. _exit runs no
    // destructors and flushes no stdio buffers, so nothing tidies up behind that write.
    if (crash_countdown > 0 && --crash_countdown == 0) ::_exit(CRASH_EXIT_CODE);
}

// Callers may pass a null error when the cause does not matter. The result is always false, so a
// failure can be noted and returned in one statement.
bool fail(int* error, int code) {
    if (error) *error = code;
    return false;
}

// Reads errno at once; where another call comes between, the callers save errno first and use
// fail.
bool failErrno(int* error) { return fail(error, errno); }

EntryKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::File;
    if (S_ISDIR(mode)) return EntryKind::Directory;
    if (S_ISLNK(mode)) return EntryKind::Symlink;
    return EntryKind::Other;
}

// Writes all bytes at the descriptor's position.
bool writeAll(int fd, const void* data, std::size_t length, int* error) {
    // The loop moves the descriptor's position, so the record's starting offset has to be taken
    // before it.
    const off_t at = power_loss::armed ? ::lseek(fd, 0, SEEK_CUR) : 0;
    if (power_loss::armed) power_loss::beforeFileChange(fd);
    const char* p = static_cast<const char*>(data);
    for (std::size_t left = length; left > 0;) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failErrno(error);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (power_loss::armed) power_loss::noteWrite(fd, at, data, length);
    return true;
}

// The folder part of a path ("." when it has none, "/" for a file in the root).
// open(2) again after an interruption by a signal; -1 with the error noted
// when it fails.
int openRetrying(const char* path, int flags, int* error) {
    // The mode 0666 matters only when flags has O_CREAT, and the process's umask still takes bits
    // away from it.
    int fd;
    do {
        fd = ::open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) failErrno(error);
    return fd;
}

// "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Syncing a file does not by itself make its name lasting on Linux; the folder needs its own
// fsync. A folder that cannot be opened or synced is passed over silently, so callers cannot learn
// of it.
void syncFolderText(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (power_loss::armed) power_loss::beforeFolderSync(folder);
    // Only a sync that succeeded goes into the record, as nothing else is known to have reached
    // the device.
    if (::fsync(fd) == 0 && power_loss::armed) power_loss::noteFolderSync(folder);
    ::close(fd);
}

// A file made at path when none was there (for the power-loss record).
bool pathIsFree(const char* path) { return linkKind(path) == EntryKind::None; }

}  // namespace

// Returns a descriptor the caller must close, or -1. CreateNew fails when the name is taken, even
// by a dangling link, while Create empties the file already there.
int openFile(const char* path, OpenMode mode, int* error, bool no_follow) {
    int flags = O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0);
    switch (mode) {
        case OpenMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        case OpenMode::Read: flags |= O_RDONLY; break;
        case OpenMode::Update: flags |= O_RDWR; break;
        case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    }
    const bool makes = mode == OpenMode::Create || mode == OpenMode::CreateNew;
    // This has to be asked before the open, which makes the name.
    const bool was_free = power_loss::armed && makes && pathIsFree(path);
    if (power_loss::armed && makes) power_loss::beforeNameChange(path);
    const int fd = openRetrying(path, flags, error);
    if (fd < 0) return -1;
    if (power_loss::armed && makes) {
        // The record treats the two outcomes of Create apart: a name that is new, or an existing
        // file cut to length 0.
        if (was_free) {
            power_loss::noteCreated(path);
        } else {
            power_loss::noteTruncate(fd, 0);
        }
    }
    struct stat st;
    // Opening a folder for reading succeeds on Linux, so it is only noticed here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {  // a folder is no disk file
        ::close(fd);
        fail(error, EISDIR);
        return -1;
    }
    return fd;
}

bool closeFile(int fd, int* error) {
    // Linux releases the descriptor even when close reports a failure; it is
    // never retried.
    if (::close(fd) != 0 && errno != EINTR) return failErrno(error);
    return true;
}

// Reads without moving the descriptor's position. Reaching the end of the file is a success with
// fewer bytes: 100 bytes asked at offset 950 of a 1,000-byte file answer true with got at 50.
// Callers that need all bytes must compare got.
bool readAt(int fd, void* buffer, std::size_t length, std::int64_t offset, std::size_t* got, int* error) {
    char* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    if (got) *got = 0;
    if (offset < 0) return fail(error, EINVAL);
    while (done < length) {
        const ssize_t n = ::pread(fd, p + done, length - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (got) *got = done;
            return failErrno(error);
        }
        if (n == 0) break;  // end of file
        done += static_cast<std::size_t>(n);
    }
    if (got) *got = done;
    return true;
}

// Writes all of data at offset, without using the descriptor's position. However many system calls
// it takes, it counts as one write for the hooks. After a failure part of the data may already be
// in the file.
bool writeAt(int fd, const void* data, std::size_t length, std::int64_t offset, int* error) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    if (offset < 0) return fail(error, EINVAL);
    // Fails before any byte is written. Set to 2, the first write passes, the second answers
    // ENOSPC, and the hook is then off.
    if (failing_write > 0 && --failing_write == 0) return fail(error, ENOSPC);
    if (power_loss::armed) power_loss::beforeFileChange(fd);
    while (done < length) {
        const ssize_t n = ::pwrite(fd, p + done, length - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return failErrno(error);
        }
        // Going on after a call that moved nothing could loop for ever.
        if (n == 0) return fail(error, EIO);
        done += static_cast<std::size_t>(n);
    }
    if (power_loss::armed) power_loss::noteWrite(fd, offset, data, length);
    noteWrite();
    return true;
}

namespace {

// Where a vectored transfer over pieces stands: the first piece not wholly
// moved and the bytes of it already moved.
template <class PIECE>
struct PIECE_CURSOR {
    // Bounds the array of vectors on the caller's stack; pieces beyond it go in the next round of
    // the loop.
    static constexpr std::size_t MAX_PIECES = 1024;  // IOV_MAX on Linux
    const PIECE* pieces;
    std::size_t count;
    std::size_t next = 0;
    // Belongs to pieces[next] alone and goes back to 0 whenever next moves on.
    std::size_t skipped = 0;

    bool finished() const noexcept { return next >= count; }
    // The vectors of the pieces still to move, MAX_PIECES at most; their count.
    int vectors(iovec* out) const noexcept {
        std::size_t n = 0;
        // Only the first vector starts inside its piece; the others cover theirs whole.
        for (std::size_t i = next; i < count && n < MAX_PIECES; ++i, ++n) {
            const std::size_t skip = i == next ? skipped : 0;
            // iovec has one non-const pointer type for both directions; a gathering write only
            // reads through it.
            out[n].iov_base = const_cast<char*>(static_cast<const char*>(pieces[i].data) + skip);
            out[n].iov_len = pieces[i].length - skip;
        }
        return static_cast<int>(n);
    }
    // Steps over bytes moved.
    void advance(std::size_t moved) noexcept {
        // With pieces of 10, 20 and 30 bytes and 15 moved, next becomes 1 and skipped 5, so the
        // next vector covers the last 15 bytes of the second piece. Empty pieces that follow are
        // stepped over as well; otherwise trailing ones would cause one more transfer, of no
        // bytes.
        while (moved > 0 && next < count) {
            const std::size_t rest = pieces[next].length - skipped;
            if (moved < rest) {
                skipped += moved;
                moved = 0;
            } else {
                moved -= rest;
                ++next;
                skipped = 0;
            }
        }
        while (next < count && pieces[next].length == 0) ++next;
    }
};

}  // namespace

// Writes the pieces one after another from offset on, as one run of bytes. Outside the simulation
// the whole call is a single write for the hooks; inside it writeAt counts each piece.
bool writeGatherAt(int fd, const WritePiece* pieces, std::size_t count, std::int64_t offset, int* error) {
    if (offset < 0) return fail(error, EINVAL);
    if (power_loss::armed) {
        // The simulation keeps each write apart.
        for (std::size_t i = 0; i < count; ++i) {
            if (!writeAt(fd, pieces[i].data, pieces[i].length, offset, error)) return false;
            offset += static_cast<std::int64_t>(pieces[i].length);
        }
        return true;
    }
    if (failing_write > 0 && --failing_write == 0) return fail(error, ENOSPC);
    PIECE_CURSOR<WritePiece> cursor{pieces, count};
    struct iovec vectors[PIECE_CURSOR<WritePiece>::MAX_PIECES];
    while (!cursor.finished()) {
        const int n = cursor.vectors(vectors);
        const ssize_t got = ::pwritev(fd, vectors, n, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return failErrno(error);
        }
        if (got == 0) return fail(error, EIO);
        // The cursor and the offset must move by the same amount, or the remaining pieces would
        // land in the wrong place.
        offset += got;
        cursor.advance(static_cast<std::size_t>(got));
    }
    noteWrite();
    return true;
}

namespace {

// copyRange through a buffer, one write of each piece.
bool copyThroughBuffer(int from_fd, std::int64_t from_offset, int to_fd, std::int64_t to_offset,
                       std::int64_t length, int* error) {
    constexpr std::int64_t PIECE = std::int64_t{1} << 20;
    // No more than the copy needs, up to 1 MiB; nothrow turns a lack of memory into ENOMEM for the
    // caller.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<std::size_t>(std::min(length, PIECE))]);
    if (!buffer) return fail(error, ENOMEM);
    for (std::int64_t done = 0; done < length;) {
        const std::int64_t n = std::min(length - done, PIECE);
        std::size_t got = 0;
        if (!readAt(from_fd, buffer.get(), static_cast<std::size_t>(n), from_offset + done, &got, error)) return false;
        // readAt calls an early end of file a success, so a source that is too short is caught
        // here.
        if (got != static_cast<std::size_t>(n)) return fail(error, EIO);
        if (!writeAt(to_fd, buffer.get(), static_cast<std::size_t>(n), to_offset + done, error)) return false;
        done += n;
    }
    return true;
}

}  // namespace

// The descriptors' own positions are left alone, since both ways of copying work with explicit
// offsets. After a failure the target may hold part of the bytes.
bool copyRange(int from_fd, std::int64_t from_offset, int to_fd, std::int64_t to_offset, std::int64_t length,
               int* error) {
    if (from_offset < 0 || to_offset < 0 || length < 0) return fail(error, EINVAL);
    if (length == 0) return true;
    // The ranges are half-open: 100 bytes from 0 to 50 overlap, from 0 to 100 they only touch.
    const bool overlap = from_fd == to_fd && from_offset < to_offset + length && to_offset < from_offset + length;
    if (power_loss::armed || overlap) return copyThroughBuffer(from_fd, from_offset, to_fd, to_offset, length, error);
    if (failing_write > 0 && --failing_write == 0) return fail(error, ENOSPC);
    std::int64_t done = 0;
    while (done < length) {
        // The call changes in and out itself, so they are made afresh from done in each round, and
        // done alone carries the progress.
        loff_t in = static_cast<loff_t>(from_offset + done), out = static_cast<loff_t>(to_offset + done);
        const ssize_t n = ::copy_file_range(from_fd, &in, to_fd, &out, static_cast<std::size_t>(length - done), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Only a refusal before the first byte means that this way is not available. Once
            // bytes have moved, the same codes are reported as failures.
            if (done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                // The system cannot copy these files itself.
                return copyThroughBuffer(from_fd, from_offset, to_fd, to_offset, length, error);
            }
            return failErrno(error);
        }
        if (n == 0) return fail(error, EIO);  // the source ended early
        done += n;
    }
    noteWrite();
    return true;
}

// The reading counterpart of writeGatherAt: one run of the file spread over the pieces in order.
// As with readAt, the end of the file gives true with a smaller got, and the pieces past it are
// left untouched.
bool readScatterAt(int fd, const ReadPiece* pieces, std::size_t count, std::int64_t offset, std::size_t* got,
                   int* error) {
    if (got) *got = 0;
    if (offset < 0) return fail(error, EINVAL);
    PIECE_CURSOR<ReadPiece> cursor{pieces, count};
    struct iovec vectors[PIECE_CURSOR<ReadPiece>::MAX_PIECES];
    std::size_t done = 0;
    while (!cursor.finished()) {
        const int n = cursor.vectors(vectors);
        const ssize_t n_read = ::preadv(fd, vectors, n, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n_read < 0) {
            if (errno == EINTR) continue;
            if (got) *got = done;
            // got already holds the bytes that arrived before the failure.
            return failErrno(error);
        }
        if (n_read == 0) break;  // end of file
        done += static_cast<std::size_t>(n_read);
        cursor.advance(static_cast<std::size_t>(n_read));
    }
    if (got) *got = done;
    return true;
}

bool syncFile(int fd, int* error) {
    if (power_loss::armed) power_loss::beforeFileSync(fd);
    // fdatasync: the data and what is needed to read it back (the size, the
    // blocks) reach the device; times of access and change, which nothing
    // reads back, do not, so a write over bytes already there needs no
    // journal commit of the file system.
    int rc;
    do {
        rc = ::fdatasync(fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return failErrno(error);
    // Noted only after success; a failed sync promises nothing about the data.
    if (power_loss::armed) power_loss::noteFileSync(fd);
    return true;
}

// Only asks the system to begin writing the range to the device and gives no promise that it
// arrived; syncFile is still needed for that. It is a hint, so bad arguments and failures are
// ignored.
void startWriteBack(int fd, std::int64_t offset, std::int64_t length) {
    if (fd < 0 || offset < 0 || length <= 0) return;
    (void)::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
}

// A size is never negative, so -1 is free to mean failure.
std::int64_t fileSize(int fd, int* error) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        failErrno(error);
        return -1;
    }
    return static_cast<std::int64_t>(st.st_size);
}

// Follows symbolic links, so a dangling link is None. Any other failure of stat, such as a folder
// that may not be searched, is None too.
EntryKind pathKind(const char* path) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0) return EntryKind::None;
    return kindOf(st.st_mode);
}

// Looks at the name itself: a dangling link is a Symlink here, which is why this is the test for
// whether a name is taken.
EntryKind linkKind(const char* path) {
    struct stat st;
    if (!path || ::lstat(path, &st) != 0) return EntryKind::None;
    return kindOf(st.st_mode);
}

// Tells whether path still leads to the file open as fd, for instance after someone renamed
// another file over it. Device and inode together identify a file. A symbolic link to the file
// does not count, since lstat sees the link.
bool namesOpenFile(const char* path, int fd) {
    struct stat named, open;
    if (!path || fd < 0 || ::lstat(path, &named) != 0 || ::fstat(fd, &open) != 0) return false;
    return S_ISREG(named.st_mode) && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Follows links, and answers 0 for a folder, whose st_size is no content length.
bool pathSize(const char* path, std::int64_t* size, int* error) {
    struct stat st;
    if (::stat(path, &st) != 0) return failErrno(error);
    *size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
    return true;
}

// The entries come in the order the file system gives, without "." and "..". After a failure the
// list keeps those read before it.
bool listDirectory(const char* dir, std::vector<DirEntry>* entries, int* error) {
    entries->clear();
    DIR* d = ::opendir(dir);
    if (!d) return failErrno(error);
    const int dfd = ::dirfd(d);
    for (;;) {
        // readdir answers null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const struct dirent* e = ::readdir(d);
        if (!e) {
            // Kept before closedir, which may change errno.
            const int saved = errno;
            ::closedir(d);
            return saved == 0 ? true : fail(error, saved);
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        EntryKind kind;
        switch (e->d_type) {
            case DT_REG: kind = EntryKind::File; break;
            case DT_DIR: kind = EntryKind::Directory; break;
            case DT_LNK: kind = EntryKind::Symlink; break;
            // Some file systems do not give the type with the name, so it costs a call of its own.
            // An entry that is gone by then becomes None and is left out.
            case DT_UNKNOWN: {
                struct stat st;
                kind = ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? kindOf(st.st_mode)
                                                                                  : EntryKind::None;
                break;
            }
            default: kind = EntryKind::Other; break;
        }
        if (kind != EntryKind::None) entries->push_back({e->d_name, kind});
    }
}

// Makes one level only: a missing parent or a name already taken is a failure.
bool makeDirectory(const char* path, int* error) {
    if (::mkdir(path, 0777) != 0) return failErrno(error);
    return true;
}

// Counts as a write, so the crash hook can stop the process right after a removal. The folder is
// not synced here; callers that need the removal to last do it.
bool removeFile(const char* path, int* error) {
    if (power_loss::armed) power_loss::beforeNameChange(path);
    if (::unlink(path) != 0) return failErrno(error);
    if (power_loss::armed) power_loss::noteRemoved(path);
    noteWrite();
    return true;
}

namespace {

// Copies the file's bytes and permission bits to a new file; with durable the
// copy is synced before it is closed.
bool copyInto(const char* from, const char* to, bool durable, int* error) {
    const int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return failErrno(error);
    struct stat st;
    int cause = 0;
    // Only regular files are copied; reading a pipe or a device might never end.
    if (::fstat(in, &st) != 0) cause = errno;
    else if (!S_ISREG(st.st_mode)) cause = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (cause != 0) {
        ::close(in);
        return fail(error, cause);
    }
    if (power_loss::armed) power_loss::beforeNameChange(to);
    // O_EXCL makes sure that the target is a file made by this call. The removal after a failure
    // further down relies on it: a file that was there before is never deleted.
    const int out = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        const int saved = errno;
        ::close(in);
        return fail(error, saved);
    }
    if (power_loss::armed) power_loss::noteCreated(to);
    char buffer[65536];
    int saved = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            saved = errno;
            break;
        }
        if (n == 0) break;
        // The copy's writes count for the failing-write hook too.
        if (failing_write > 0 && --failing_write == 0) {
            saved = ENOSPC;
            break;
        }
        if (!writeAll(out, buffer, static_cast<std::size_t>(n), &saved)) break;
    }
    ::close(in);
    // The sync is skipped once something has failed, as the copy is removed anyway. EIO stands in
    // when a failed sync left no code, so that saved never stays 0 after a failure.
    if (durable && saved == 0 && !syncFile(out, &saved) && saved == 0) saved = EIO;
    if (::close(out) != 0 && saved == 0 && errno != EINTR) saved = errno;
    if (saved != 0) {
        // No half copy stays behind. The null error keeps the result of the removal from replacing
        // the real cause.
        removeFile(to, nullptr);
        return fail(error, saved);
    }
    return true;
}

}  // namespace

bool copyFile(const char* from, const char* to, int* error) { return copyInto(from, to, false, error); }

namespace {

// After a rename: both folders synced, so that neither the new name nor the
// removal of the old one can be lost.
void syncFoldersOfMove(const char* from, const char* to) {
    // The target folder goes first, so the new name is synced before the removal of the old one.
    // Within one folder a single sync covers both. The comparison is of text, and two spellings of
    // one folder only cost a second sync.
    const std::string source = folderOf(from);
    const std::string target = folderOf(to);
    syncFolderText(target);
    if (source != target) syncFolderText(source);
}

}  // namespace

// Never meant to replace: a name already taken is EEXIST. Tries a rename first, and copies only
// when the two paths are on different file systems.
bool movePath(const char* from, const char* to, int* error) {
    if (power_loss::armed) {
        power_loss::beforeNameChange(to);
        power_loss::beforeNameChange(from, false);
    }
    // With this flag the system tests the name and renames in one step.
    bool moved = ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;
    int cause = moved ? 0 : errno;
    if (!moved && (cause == EINVAL || cause == ENOSYS)) {
        // The file system cannot refuse to replace: test first.
        if (linkKind(to) != EntryKind::None) return fail(error, EEXIST);
        moved = ::rename(from, to) == 0;
        cause = moved ? 0 : errno;
    }
    if (moved) {
        if (power_loss::armed) power_loss::noteRenamed(from, to);
        syncFoldersOfMove(from, to);
        return true;
    }
    // EXDEV is the one cause a copy can get round; the others go to the caller.
    if (cause != EXDEV) return fail(error, cause);
    return moveByCopy(from, to, error);
}

// Like movePath, but a file already at the target is replaced in one step, and there is no copy
// for another file system: that case fails with EXDEV.
bool movePathOver(const char* from, const char* to, int* error) {
    if (power_loss::armed) {
        power_loss::beforeNameChange(to);
        power_loss::beforeNameChange(from, false);
    }
    if (::rename(from, to) != 0) return failErrno(error);
    if (power_loss::armed) power_loss::noteRenamed(from, to);
    syncFoldersOfMove(from, to);
    return true;
}

bool moveByCopy(const char* from, const char* to, int* error) {
    // The copy is complete on the device, under its name, before the original
    // goes; a failure before that leaves the original in place.
    if (!copyInto(from, to, true, error)) return false;
    // The name of the copy has to be on the device before the original is removed, or a power cut
    // could lose both.
    syncFolderText(folderOf(to));
    // An original that cannot be removed would leave two files, so the copy is taken back and the
    // move fails as a whole.
    if (!removeFile(from, error)) {
        const int saved = error ? *error : 0;
        removeFile(to, nullptr);
        syncFolderText(folderOf(to));
        return fail(error, saved);
    }
    syncFolderText(folderOf(from));
    return true;
}

// Makes an empty file and fails with EEXIST when the name is taken. The new name is not synced;
// syncFolderOf does that.
bool createNewFile(const char* path, int* error) {
    if (power_loss::armed) power_loss::beforeNameChange(path);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return failErrno(error);
    if (power_loss::armed) power_loss::noteCreated(path);
    ::close(fd);
    return true;
}

// Writes head and then body to a temporary file and renames it over path, so a reader opening path
// finds the old content or the new, never a part. On failure the old file stays as it was.
bool replaceFile(const char* path, const void* head, std::size_t head_length, const void* body,
                 std::size_t body_length, int* error) {
    const std::string target = path;
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // The temporary file lies in the same folder, since a rename cannot cross file systems.
    // "dir/a.txt" gives "dir/.a.txt." and six characters that mkostemp fills in.
    std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." +
                       name + ".XXXXXX";
    if (power_loss::armed) power_loss::beforeNameChange(path);  // the event of the new name
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return failErrno(error);
    if (power_loss::armed) power_loss::noteCreated(temp.c_str());

    int saved = 0;
    struct stat st;
    // mkostemp makes the file with mode 0600; the permission bits of the file to be replaced are
    // carried over when there is one.
    if (::stat(path, &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
    if (writeAll(fd, head, head_length, &saved) && writeAll(fd, body, body_length, &saved)) {
        // Synced before the rename; otherwise the name could reach the device ahead of the
        // content, and a power cut would leave path with an empty or partial file.
        if (!syncFile(fd, &saved) && saved == 0) saved = EIO;
    }
    if (::close(fd) != 0 && saved == 0 && errno != EINTR) saved = errno;
    // The new content goes in place with its folder synced (a folder that
    // cannot be synced changes nothing about that).
    if (saved == 0) movePathOver(temp.c_str(), path, &saved);
    if (saved != 0) {
        // The rename did not take place, so the temporary name is still there to remove.
        removeFile(temp.c_str(), nullptr);
        return fail(error, saved);
    }
    return true;
}

// Asks the kernel again only after a signal; any other failure goes on to the second source.
std::uint32_t randomNumber() {
    std::uint32_t value = 0;
    for (;;) {
        const ssize_t n = ::getrandom(&value, sizeof value, 0);
        if (n == static_cast<ssize_t>(sizeof value)) return value;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    std::random_device device;  // the system's source by another way
    return static_cast<std::uint32_t>(device());
}

// Also lengthens: bytes between the old end and the new one read as zero.
bool truncateFile(int fd, std::int64_t length, int* error) {
    if (length < 0) return fail(error, EINVAL);
    if (power_loss::armed) power_loss::beforeFileChange(fd);
    int rc;
    do {
        rc = ::ftruncate(fd, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return failErrno(error);
    if (power_loss::armed) power_loss::noteTruncate(fd, length);
    noteWrite();
    return true;
}

void syncFolderOf(const char* path) {
    if (!path) return;
    syncFolderText(folderOf(path));
}

bool removeEmptyDirectory(const char* path, int* error) {
    if (::rmdir(path) != 0) return failErrno(error);
    return true;
}

// mkdtemp replaces the six X with characters that make a free name and gives the folder mode 0700.
// The made path is stored only on success.
bool makePrivateDirectory(const char* prefix, std::string* made, int* error) {
    std::string pattern = std::string(prefix ? prefix : "") + "XXXXXX";
    if (!::mkdtemp(pattern.data())) return failErrno(error);
    *made = pattern;
    return true;
}

// Returns a descriptor that holds the lock, or -1 at once when another holder has it. The lock
// lives with that open file, so the caller must keep the descriptor until unlockFile. Read access
// is enough for flock.
int tryLockExclusive(const char* path, bool create, int* error) {
    const int flags = O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0);
    const bool was_free = power_loss::armed && create && pathIsFree(path);
    if (was_free) power_loss::beforeNameChange(path);
    const int fd = openRetrying(path, flags, error);
    if (fd < 0) return -1;
    if (was_free) power_loss::noteCreated(path);
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Both codes mean that the lock is held elsewhere; callers need to test for just one.
        const int saved = errno == EAGAIN ? EWOULDBLOCK : errno;
        ::close(fd);
        fail(error, saved);
        return -1;
    }
    return fd;
}

// Takes what tryLockExclusive returned, -1 included. The descriptor is closed and the lock file
// itself stays at its path.
void unlockFile(int fd) {
    if (fd < 0) return;
    (void)::flock(fd, LOCK_UN);
    ::close(fd);
}

// Also restarts the count of writes, so viewWritesCounted can measure an operation in a run with
// count 0 and the crash points can then be set from 1 up to that number.
void setCrashAfterWrites(int count) {
    crash_countdown = count > 0 ? count : 0;
    writes_counted = 0;
}

int viewWritesCounted() { return writes_counted; }

// Counts from the next write on: 1 fails the very next, and 0 or less turns the hook off.
void setFailingWrite(int n) { failing_write = n > 0 ? n : 0; }

}  // namespace platform
