/*
 * Reads, writes, locks and copies disk files through one data descriptor per object, and handles
 * paths, folders and a zlib-compressed file form. Opens are counted: the acquire methods and
 * create raise the count, close lowers it, and the last close gives up descriptor and image. Reads
 * and writes may also open the descriptor uncounted. A file acquired for reading in a compressed
 * mode is expanded into memory; reads then come from that image and writes are refused. Failures
 * stay pending on the status stack, so callers test statusFailed and call openLevel before
 * cleaning up.
 */
#include "engine/foundation/core/os_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/engine_host.h"
#include "platform/file_io.h"
#include "platform/file_copy.h"

namespace {

// Texts handed to reportError to say which routine failed. Some serve two methods: createNew
// reports LOC_CREATE, and moveOver reports LOC_RENAME.
constexpr const char* LOC_CONSTRUCTOR = "OS_FILE::OS_FILE( const VL_PATH* path_ptr )";
constexpr const char* LOC_CREATE = "OS_FILE::create( )";
constexpr const char* LOC_ACCESS = "OS_FILE::accessDiskFile( )";
constexpr const char* LOC_RELEASE = "OS_FILE::release( )";
constexpr const char* LOC_CLOSE = "OS_FILE::close( )";
constexpr const char* LOC_READ = "OS_FILE::readWithOrWithoutFeedBack( int , int , char *, Boolean)";
constexpr const char* LOC_WRITE = "OS_FILE::write( int, int, char * )";
constexpr const char* LOC_SET_LENGTH = "OS_FILE::SetLength(long aLength )";
constexpr const char* LOC_TRUNCATE = "OS_FILE::truncate( long length )";
constexpr const char* LOC_SYNC = "OS_FILE::sync( )";
constexpr const char* LOC_FILE_OFFSET = "OS_FILE::fileOffsetWithOrWithoutFeedBack( int file_id, Boolean feedBack)";
constexpr const char* LOC_COPY_TWO =
    "OS_FILE::copyBlock( OS_FILE *src_file_ptr, OS_FILE *dest_file_ptr,\t\t\t\t\t\t\t\tlong src_offset, long "
    "dest_offset, long block_size )";
constexpr const char* LOC_COPY_ONE =
    "OS_FILE::copyBlock( OS_FILE *file_ptr\t\t\t\t\t\t\t\tlong src_offset, long dest_offset, long block_size )";
constexpr const char* LOC_CHANGE_PATH = "OS_FILE::changePath( VL_PATH *new_path, Boolean delete_old )";
constexpr const char* LOC_RENAME = "OS_FILE::renameTo( VL_PATH *new_path )";
constexpr const char* LOC_VIEW_SIZE = "OS_FILE::viewSize( )";
constexpr const char* LOC_CREATE_DIRECTORY = "OS_FILE::createDirectory( VL_PATH *, Boolean * )";
constexpr const char* LOC_REMOVE_DIR_CONTENT = "OS_FILE::_removeDirContent(VL_PATH* dir_path_ptr)";
constexpr const char* LOC_REMOVE_DIRECTORY = "OS_FILE::removeDirectory(VL_PATH * )";
constexpr const char* LOC_COPY_DIRECTORY = "OS_FILE::copyDirectory(  VL_PATH *,  VL_PATH * )";
constexpr const char* LOC_UNIQUE_NAME = "OS_FILE::genUniqueName( VL_PATH *, char *, const char * )";
constexpr const char* LOC_COMPRESS = "OS_FILE::compressbyLZ77()";
constexpr const char* LOC_UNCOMPRESS = "UncompressbyLZ77()";

constexpr const char* MSG_ALREADY_OPEN = "File is already open";
constexpr const char* MSG_INVALID_ACCESS = "Invalid value for access_flag";
constexpr const char* MSG_NOT_OPEN = "File is not open";
constexpr const char* MSG_FILE_ERROR = "File error";
constexpr const char* MSG_DELETE_ERROR = "Delete file error";
constexpr const char* MSG_COPY_ERROR = "Copy file error";
constexpr const char* MSG_RENAME_ERROR = "Rename file error";
constexpr const char* MSG_DIRECTORY_ERROR = "Create directory error";
constexpr const char* MSG_DAMAGED_ENVELOPE = "The compressed file is damaged";
constexpr const char* MSG_NOT_COMPRESSED = "The file could not be compressed";
constexpr const char* MSG_ENVELOPE_READ_ONLY = "A compressed file can only be read";

// The creation of a new file (createNew), besides the modes of accessDiskFile.
constexpr std::int32_t MODE_CREATE_NEW = 4;

// Eight bytes without a terminating zero, so they are compared with memcmp and never as strings.
// compressbyLZ77 writes LZ77_TAG only; reading accepts LZ77_OLD_TAG as well.
constexpr char Q418_MAGIC[8] = {'Q', '4', '1', '8', 'F', 'I', 'L', 'E'};
constexpr char LZ77_TAG[8] = {'L', 'Z', '7', '7', 'V', '1', '0', '0'};
constexpr char LZ77_OLD_TAG[8] = {'M', 'O', 'S', 'K', 'A', 'V', 'E', 'L'};

// Unique names are tried this many times before giving up.
constexpr int UNIQUE_NAME_ATTEMPTS = 1000;

void showDiskMessage(OS_FILE_STEP step, int error_number) {
    // Only shows the message; the caller reports the failure itself, as STATUS_SILENT with an
    // empty text. Without a host nothing is shown and the failure still stands.
    if (ENGINE_HOST* host = engineHost()) host->showMessageBox(osFileMessageId(step, error_number), -1, 0);
}

// Reports 10000 with an empty message, replacing a failure pending on the
// level (the copies report their own location instead of their callee's).
void reportSilentAt(const char* location) {
    clearError();
    reportError(STATUS_SILENT, "", location);
}

platform::OpenMode openModeOf(std::int32_t mode) {
    switch (mode) {
        case OS_FILE_MODE_CREATE: return platform::OpenMode::Create;
        case MODE_CREATE_NEW: return platform::OpenMode::CreateNew;
        case OS_FILE_MODE_READ: return platform::OpenMode::Read;
        default: return platform::OpenMode::Update;
    }
}

OS_FILE_STEP openStepOf(std::int32_t mode) {
    switch (mode) {
        case OS_FILE_MODE_CREATE:
        case MODE_CREATE_NEW: return OS_FILE_STEP::Create;
        case OS_FILE_MODE_READ: return OS_FILE_STEP::OpenRead;
        default: return OS_FILE_STEP::OpenUpdate;
    }
}

// Folder text joined with an entry name ('/' added when missing).
std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Hands the progress display (done, total) within 32 bits.
void reportProgress(std::int64_t done, std::int64_t total) {
    ENGINE_HOST* host = engineHost();
    if (!host) return;
    // Both numbers are halved together, so their ratio holds. A total of 6442450944 needs two
    // halvings to reach 1610612736, and a done count of 3221225472 becomes 805306368, still one
    // half.
    while (total > INT32_MAX) {
        total >>= 1;
        done >>= 1;
    }
    host->progressReportCount(static_cast<std::int32_t>(done), static_cast<std::int32_t>(total));
}

// Opens the progress stretch of a copy: the host that holds it, or null
// (no host, or the user stopped at once: that failure is pending).
ENGINE_HOST* beginCopyProgress() {
    ENGINE_ROUTINE;
    ENGINE_HOST* host = engineHost();
    if (!host) return nullptr;
    host->progressBegin();
    // Null after a failed begin keeps endCopyProgress from ending a stretch that never started.
    return statusFailed() ? nullptr : host;
}

// The block copies are done by the system (platform::copyRange) when both
// files are plain and open (no compressed image) and the ranges do not
// overlap.
bool copiesBySystem(int from_fd, bool from_image, std::int64_t src_offset, int to_fd, bool to_image,
                    std::int64_t dest_offset, std::int64_t block_size) noexcept {
    // Negative offsets go to the chunked copy, whose read or write reports them as failures.
    if (from_image || to_image || from_fd < 0 || to_fd < 0 || src_offset < 0 || dest_offset < 0) return false;
    // Ranges that only touch do not overlap: with one descriptor, source 0, destination 100 and
    // size 100 pass, while destination 50 does not.
    return from_fd != to_fd || src_offset + block_size <= dest_offset || dest_offset + block_size <= src_offset;
}

// Such a copy: the progress is reported chunk by chunk as the chunked copy
// reports it, and the chunks reported are copied together, up to COPY_STEP
// bytes at once. A stop leaves the chunks before the one it was reported for
// copied, as the chunked copy does.
void copyBySystem(int from_fd, std::int64_t src_offset, int to_fd, std::int64_t dest_offset,
                  std::int64_t block_size, const char* location) {
    ENGINE_ROUTINE;
    constexpr std::int64_t COPY_STEP = std::int64_t{8} << 20;
    std::int64_t done = 0;
    while (!statusFailed() && done < block_size) {
        std::int64_t step = 0;
        // Collects whole chunks into one system copy. Each chunk is reported before it is added,
        // so a stop leaves the chunk it was reported for out of step, while the earlier ones are
        // still copied below.
        while (done + step < block_size && step < COPY_STEP) {
            reportProgress(done + step, block_size);
            if (statusFailed()) break;  // the user stopped the copy
            step += std::min(block_size - done - step, OS_FILE_COPY_CHUNK);
        }
        // Noted before the copy, so that a failing copyRange does not replace the user's stop with
        // a silent error. With a stop pending, the outer loop ends after this round.
        const bool stopped = statusFailed();
        int error = 0;
        if (step > 0 && !platform::copyRange(from_fd, src_offset + done, to_fd, dest_offset + done, step, &error)) {
            if (!stopped) reportSilentAt(location);
            return;
        }
        done += step;
    }
}

// The end of a copy, before its files are closed: the copy's progress stretch
// (when stretch holds one) ends, and a clean-up level is opened when the copy
// failed or the user stopped it at the end. It runs as a part of its caller
// (no entry step of its own), so the level it opens is the caller's. A stop at
// the end of a copy that failed already adds nothing.
void endCopyProgress(ENGINE_HOST* stretch) {
    // Read before openLevel, because the later branches need to know how the copy itself ended,
    // not what the newly opened level holds.
    const bool failed = statusFailed();
    if (failed) openLevel();
    if (!stretch) return;
    stretch->progressEnd();
    if (failed) {
        // Drops whatever progressEnd reported on the clean-up level; the copy's own failure is the
        // one to keep.
        clearError();
    } else if (statusFailed()) {
        openLevel();
    }
}

}  // namespace

// Chooses a message from the failed step and the errno value. The same error can read differently:
// ENOENT on opening gives STR_FILE_NOT_READ, but on Create it gives STR_FILE_NOT_CREATED. Write
// falls back to STR_VOLUME_FULL and the open steps to STR_FILE_ALREADY_OPEN, so an error number of
// 0 also yields a message.
std::int32_t osFileMessageId(OS_FILE_STEP step, int error_number) {
    const bool full = error_number == ENOSPC || error_number == EDQUOT || error_number == EFBIG;
    const bool denied = error_number == EACCES || error_number == EPERM || error_number == EROFS ||
                        error_number == ETXTBSY || error_number == EBUSY;
    const bool missing = error_number == ENOENT || error_number == ENOTDIR;
    switch (step) {
        case OS_FILE_STEP::Create:
            if (full) return STR_VOLUME_FULL;
            if (denied) return STR_FILE_ALREADY_OPEN;
            return STR_FILE_NOT_CREATED;
        case OS_FILE_STEP::OpenRead:
        case OS_FILE_STEP::OpenUpdate:
            if (full) return STR_VOLUME_FULL;
            if (missing) return STR_FILE_NOT_READ;
            return STR_FILE_ALREADY_OPEN;
        case OS_FILE_STEP::Read:
            return STR_FILE_NOT_READ;
        case OS_FILE_STEP::Write:
            if (denied) return STR_FILE_ALREADY_OPEN;
            if (missing) return STR_FILE_NOT_READ;
            return STR_VOLUME_FULL;
        case OS_FILE_STEP::Close:
            if (full) return STR_VOLUME_FULL;
            return STR_FILE_NOT_CLOSED;
    }
    return STR_FILE_NOT_READ;
}

// ---------------------------------------------------------------------------
// Construction

OS_FILE::OS_FILE(const VL_PATH* path_ptr) {
    ENGINE_ROUTINE;
    if (!path_ptr) return;
    path_ = new (std::nothrow) VL_PATH(path_ptr);
    if (!path_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        return;
    }
    // Taken over from the path at construction; acquireForReading uses it to decide whether the
    // file is to be decompressed.
    compressionMode_ = path_ptr->viewCompressionMode();
}

OS_FILE::OS_FILE() = default;

OS_FILE::~OS_FILE() {
    ENGINE_ROUTINE;
    // One descriptor whatever the count: nothing may be left open.
    (void)closeStream(nullptr);
    // Runs while the editing lock is still held, in the same order as in unlockForEditing.
    dropKeptBeside(TRUE);
    platform::unlockFile(lock_fd_);
    lock_fd_ = -1;
    lock_count_ = 0;
    freeImage();
    openCount_ = 0;
    writtenCount_ = 0;
    updateMode_ = FALSE;
    delete path_;
    path_ = nullptr;
}

void OS_FILE::freeImage() noexcept {
    delete[] image_;
    // A null image_ is what sends reads back to the descriptor and allows writes again, so it must
    // be cleared together with the block.
    image_ = nullptr;
    imageLength_ = 0;
}

// ---------------------------------------------------------------------------
// The descriptor

bool OS_FILE::openStream(std::int32_t mode, const char* location, Boolean feedBack) {
    ENGINE_ROUTINE;
    // An object holds one data descriptor at most, so an open one is closed first, and if that
    // close fails nothing is opened. The open count is left alone here; callers that want a
    // counted open raise it themselves.
    if (fd_ >= 0 && !closeStream(location)) return false;
    int error = 0;
    fd_ = platform::openFile(pathText(), openModeOf(mode), &error, noFollow_ != FALSE);
    if (fd_ < 0) {
        if (feedBack) showDiskMessage(openStepOf(mode), error);
        reportError(STATUS_SILENT, "", location);
        return false;
    }
    // Creating modes also count as update mode, so a write that follows uses this descriptor
    // instead of opening another.
    updateMode_ = mode == OS_FILE_MODE_READ ? FALSE : TRUE;
    return true;
}

bool OS_FILE::closeStream(const char* location) {
    ENGINE_ROUTINE;
    // A null location asks for a quiet close: no message, no reported failure, and a true result
    // whatever the system answers. With a location, a failed close is shown, reported and returned
    // as false.
    if (fd_ < 0) return true;
    int error = 0;
    const bool ok = platform::closeFile(fd_, &error);
    // Cleared even when the close failed, so that the same descriptor number is never closed
    // twice.
    fd_ = -1;
    updateMode_ = FALSE;
    if (!ok && location) {
        showDiskMessage(OS_FILE_STEP::Close, error);
        reportError(STATUS_SILENT, "", location);
    }
    return ok || !location;
}

// ---------------------------------------------------------------------------
// Opening and closing

void OS_FILE::accessDiskFile(std::int32_t mode) {
    ENGINE_ROUTINE;
    if (mode < OS_FILE_MODE_CREATE || mode > OS_FILE_MODE_UPDATE) {
        reportError(OS_FILE_INVALID_ACCESS, MSG_INVALID_ACCESS, LOC_ACCESS);
        return;
    }
    // A descriptor already open in a fitting mode (left by an uncounted read
    // or write) is kept; the open is counted all the same, so that the close
    // answering it finds it.
    const bool fitting = fd_ >= 0 && ((mode == OS_FILE_MODE_READ && !updateMode_) ||
                                      (mode == OS_FILE_MODE_UPDATE && updateMode_));
    // Create mode never fits, so it always opens anew. A read request on an update descriptor does
    // not fit either and reopens the file for reading. Earlier counts are kept in both cases.
    if (!fitting) {
        openStream(mode, LOC_ACCESS, TRUE);
        if (statusFailed()) return;
    }
    ++openCount_;
}

void OS_FILE::create() {
    ENGINE_ROUTINE;
    // A nested create only adds to the count; the open file is not created again and keeps its
    // content.
    if (openCount_ > 0) {
        ++openCount_;
        return;
    }
    if (fd_ >= 0) {
        reportError(OS_FILE_ALREADY_OPEN, MSG_ALREADY_OPEN, LOC_CREATE);
        return;
    }
    accessDiskFile(OS_FILE_MODE_CREATE);
    if (statusFailed()) return;
    updateMode_ = TRUE;
}

void OS_FILE::createNew() {
    ENGINE_ROUTINE;
    // Unlike create, this does not nest: an open file is refused whether its open was counted or
    // not.
    if (openCount_ > 0 || fd_ >= 0) {
        reportError(OS_FILE_ALREADY_OPEN, MSG_ALREADY_OPEN, LOC_CREATE);
        return;
    }
    if (!openStream(MODE_CREATE_NEW, LOC_CREATE, TRUE)) return;
    ++openCount_;
}

void OS_FILE::acquireForReading() {
    ENGINE_ROUTINE;
    // A file open in either mode serves reads, so only the count changes. Decompression happens on
    // the first open alone, and nested readers share its image.
    if (openCount_ > 0) {
        ++openCount_;
        return;
    }
    accessDiskFile(OS_FILE_MODE_READ);
    if (statusFailed()) return;
    // UncompressbyLZ77 reads the file through an object of its own, set to mode 0, so this branch
    // is not entered again from there. An image that stays null without a failure means the file
    // has no envelope, and reads then go to the descriptor as usual.
    if (compressionMode_ == 1 || compressionMode_ == 2) {
        char* image = nullptr;
        std::uint32_t length = 0;
        UncompressbyLZ77(path_, &image, &length);
        if (statusFailed()) {
            // The open has already been counted, so close takes that count back; the new level
            // lets it run while the first failure is pending.
            openLevel();
            close();
            return;
        }
        if (image) {
            freeImage();
            image_ = image;
            imageLength_ = length;
        }
    }
}

void OS_FILE::acquireForUpdate() {
    ENGINE_ROUTINE;
    // A file open only for reading is reopened for update, and that open is counted on top of the
    // earlier ones. After acquireForReading and acquireForUpdate the count is 2, so it takes two
    // closes to give up the descriptor.
    if (openCount_ > 0 && updateMode_) {
        ++openCount_;
        return;
    }
    accessDiskFile(OS_FILE_MODE_UPDATE);
    if (statusFailed()) return;
    updateMode_ = TRUE;
}

void OS_FILE::release() {
    ENGINE_ROUTINE;
    // Turns an update open back into a read open without changing the caller's count: at 2, the
    // count drops to 1 and accessDiskFile raises it to 2 again. A descriptor opened without
    // counting is just closed.
    if (!updateMode_) return;
    closeStream(LOC_RELEASE);
    if (statusFailed()) return;
    if (openCount_ > 0) {
        --openCount_;
        accessDiskFile(OS_FILE_MODE_READ);  // counts the open back
        if (statusFailed()) return;
    }
    updateMode_ = FALSE;
}

void OS_FILE::close() {
    ENGINE_ROUTINE;
    if (openCount_ > 0) --openCount_;
    // Inner closes stop here, so the descriptor and the image live until the last one. A close at
    // count 0 goes on and gives up a descriptor that a read or write had opened uncounted.
    if (openCount_ > 0) return;
    freeImage();
    closeStream(LOC_CLOSE);
    updateMode_ = FALSE;
}

void OS_FILE::remove() {
    ENGINE_ROUTINE;
    // A counted open blocks the removal, so close must come first; an uncounted descriptor is
    // closed here. A failed deletion is not reported.
    if (openCount_ > 0 || !path_) return;
    (void)closeStream(nullptr);
    if (platform::linkKind(pathText()) != platform::EntryKind::None) {
        (void)platform::removeFile(pathText(), nullptr);
    }
}

void OS_FILE::changePath(const VL_PATH* new_path, Boolean delete_old) {
    ENGINE_ROUTINE;
    if (!new_path || (path_ && *path_ == *new_path)) return;
    // The content is not moved: the new path must already hold the file before
    // the old one may go.
    if (delete_old && !isExisting(new_path)) {
        reportError(OS_FILE_ERROR, MSG_FILE_ERROR, LOC_CHANGE_PATH);
        return;
    }
    // Copied before anything is closed or deleted, so running out of memory leaves the object on
    // its old path and still open.
    VL_PATH* copy = new (std::nothrow) VL_PATH(new_path);
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CHANGE_PATH);
        return;
    }
    // Both are noted now because closeStream clears updateMode_, and the reopening at the end
    // needs the old mode.
    const bool was_open = openCount_ > 0;
    const Boolean was_update = updateMode_;
    (void)closeStream(nullptr);
    // Makes room for accessDiskFile, which counts the reopened file again: a count of 2 goes to 1
    // and back to 2.
    if (was_open) --openCount_;
    dropKeptBeside(TRUE);  // it belongs beside the old path
    if (delete_old && path_ && platform::linkKind(pathText()) != platform::EntryKind::None) {
        (void)platform::removeFile(pathText(), nullptr);
    }
    delete path_;
    path_ = copy;
    if (lock_count_ > 0) {
        // The editor's lock follows the file to its new path.
        const std::int32_t takes = lock_count_;
        // The lock belongs to the file at the old path, so it is given up and taken anew.
        // lockForEditing starts again at 1; if there were 3 takes, the count is put back to 3 so
        // that the same number of unlocks still answers them.
        platform::unlockFile(lock_fd_);
        lock_fd_ = -1;
        lock_count_ = 0;
        Boolean in_use = FALSE;
        lockForEditing(FALSE, &in_use);
        if (in_use) {
            reportError(OS_FILE_ALREADY_OPEN, MSG_ALREADY_OPEN, LOC_CHANGE_PATH);
            return;
        }
        if (lock_count_ > 0) lock_count_ = takes;
    }
    if (was_open) {
        accessDiskFile(was_update ? OS_FILE_MODE_UPDATE : OS_FILE_MODE_READ);
        if (statusFailed()) return;
        updateMode_ = was_update;
    } else {
        updateMode_ = FALSE;
    }
}

void OS_FILE::renameTo(const VL_PATH* new_path) { move(new_path, false); }

void OS_FILE::moveOver(const VL_PATH* new_path) { move(new_path, true); }

void OS_FILE::move(const VL_PATH* new_path, bool replace) {
    ENGINE_ROUTINE;
    if (!new_path || (path_ && *path_ == *new_path)) return;
    // The new path is copied first: once the file has moved, this object
    // must follow it.
    VL_PATH* copy = new (std::nothrow) VL_PATH(new_path);
    // Tested before the move, since a file moved without a path to follow it would be lost to this
    // object.
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_RENAME);
        return;
    }
    int error = 0;
    const bool moved = replace ? platform::movePathOver(pathText(), new_path->viewString(), &error)
                               : platform::movePath(pathText(), new_path->viewString(), &error);
    // On failure the object keeps its old path and what is kept beside it. After a successful move
    // only the path changes: descriptor, open count and lock are not touched.
    if (!moved) {
        delete copy;
        reportError(OS_FILE_OPERATION_ERROR, MSG_RENAME_ERROR, LOC_RENAME);
        return;
    }
    dropKeptBeside(TRUE);  // it belongs beside the old path
    delete path_;
    path_ = copy;
}

// ---------------------------------------------------------------------------
// Reading and writing

void OS_FILE::read(std::int64_t offset, std::int64_t length, char* buffer) {
    ENGINE_ROUTINE;
    readWithOrWithoutFeedBack(offset, length, buffer, TRUE);
}

void OS_FILE::readWithOrWithoutFeedBack(std::int64_t offset, std::int64_t length, char* buffer, Boolean feedBack) {
    ENGINE_ROUTINE;
    if (image_) {
        // The length is compared with the bytes left after offset, which avoids adding two large
        // numbers. In an image of 100 bytes, offset 90 with length 20 fails because only 10
        // remain, while offset 100 with length 0 passes.
        if (offset < 0 || length < 0 || offset > imageLength_ || length > imageLength_ - offset) {
            if (feedBack) showDiskMessage(OS_FILE_STEP::Read, 0);
            reportError(STATUS_SILENT, "", LOC_READ);
            return;
        }
        if (length > 0) std::memcpy(buffer, image_ + offset, static_cast<std::size_t>(length));
        return;
    }
    if (fd_ < 0) {
        // This open is not counted, so the descriptor stays until a close, a reopening or the
        // destructor ends it.
        openStream(OS_FILE_MODE_READ, LOC_READ, feedBack);
        if (statusFailed()) return;
    }
    int error = 0;
    std::size_t got = 0;
    const bool ok = offset >= 0 && length >= 0 &&
                    platform::readAt(fd_, buffer, static_cast<std::size_t>(length), offset, &got, &error);
    // A short read is a failure too: 16 bytes asked of a 10-byte file bring 10, and the call fails
    // although the system reported no error.
    if (!ok || got != static_cast<std::size_t>(length)) {
        if (feedBack) showDiskMessage(OS_FILE_STEP::Read, error);
        reportError(STATUS_SILENT, "", LOC_READ);
    }
}

void OS_FILE::readScatter(std::int64_t offset, const platform::ReadPiece* pieces, std::size_t count) {
    ENGINE_ROUTINE;
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i) length += pieces[i].length;
    // The pieces are filled one after another from one unbroken range of the file. An image has no
    // descriptor to scatter from, so its pieces are read singly, with offset moving on by each
    // length: pieces of 16 and 100 bytes at offset 0 are read from 0 and 16.
    if (image_ || count == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            readWithOrWithoutFeedBack(offset, static_cast<std::int64_t>(pieces[i].length),
                                      static_cast<char*>(pieces[i].data), TRUE);
            if (statusFailed()) return;
            offset += static_cast<std::int64_t>(pieces[i].length);
        }
        return;
    }
    if (fd_ < 0) {
        openStream(OS_FILE_MODE_READ, LOC_READ, TRUE);
        if (statusFailed()) return;
    }
    int error = 0;
    std::size_t got = 0;
    const bool ok = offset >= 0 && platform::readScatterAt(fd_, pieces, count, offset, &got, &error);
    // The system call must fill all pieces; a total below the summed lengths means the file ended
    // early.
    if (!ok || got != length) {
        showDiskMessage(OS_FILE_STEP::Read, error);
        reportError(STATUS_SILENT, "", LOC_READ);
    }
}

bool OS_FILE::writeRaw(std::int64_t offset, std::int64_t length, const char* data, const char* location,
                       Boolean feedBack) {
    ENGINE_ROUTINE;
    // The image holds expanded bytes while the disk holds the packed form, so offsets in one mean
    // nothing in the other.
    if (image_) {
        reportError(OS_FILE_ENVELOPE_READ_ONLY, MSG_ENVELOPE_READ_ONLY, location);
        return false;
    }
    // Covers a closed file as well as one open for reading, whose descriptor openStream closes
    // first.
    if (!updateMode_) {
        openStream(OS_FILE_MODE_UPDATE, location, feedBack);  // not counted
        if (statusFailed()) return false;
    }
    // Preset so that a negative offset or length, which never reaches writeAt, still gives the
    // message an error number.
    int error = EINVAL;
    const bool ok = offset >= 0 && length >= 0 &&
                    platform::writeAt(fd_, data, static_cast<std::size_t>(length), offset, &error);
    if (!ok) {
        if (feedBack) showDiskMessage(OS_FILE_STEP::Write, error);
        reportError(STATUS_SILENT, "", location);
        return false;
    }
    return true;
}

void OS_FILE::write(std::int64_t offset, std::int64_t length, const char* data) {
    ENGINE_ROUTINE;
    if (!writeRaw(offset, length, data, LOC_WRITE, TRUE)) return;
    // Only bytes written through write and the gather calls are added up. SetLength and the block
    // copies use writeRaw directly and leave this total unchanged.
    writtenCount_ += length;
}

void OS_FILE::writeGather(std::int64_t offset, const platform::WritePiece* pieces, std::size_t count) {
    ENGINE_ROUTINE;
    if (image_) {
        reportError(OS_FILE_ENVELOPE_READ_ONLY, MSG_ENVELOPE_READ_ONLY, LOC_WRITE);
        return;
    }
    if (!updateMode_) {
        openStream(OS_FILE_MODE_UPDATE, LOC_WRITE, TRUE);
        if (statusFailed()) return;
    }
    int error = EINVAL;
    if (offset < 0 || !platform::writeGatherAt(fd_, pieces, count, offset, &error)) {
        showDiskMessage(OS_FILE_STEP::Write, error);
        reportError(STATUS_SILENT, "", LOC_WRITE);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) writtenCount_ += static_cast<std::int64_t>(pieces[i].length);
}

bool OS_FILE::writeGatherSilently(std::int64_t offset, const platform::WritePiece* pieces, std::size_t count) {
    ENGINE_ROUTINE;
    // This variant shows and reports nothing: false is the only sign of failure, and the caller
    // decides what follows.
    if (image_ || offset < 0) return false;
    if (!updateMode_) {
        openStream(OS_FILE_MODE_UPDATE, LOC_WRITE, FALSE);  // not counted
        if (statusFailed()) {
            // openStream has reported its failure on the status stack, so it is cleared to keep
            // the promise of silence.
            clearError();
            return false;
        }
    }
    int error = EINVAL;
    if (!platform::writeGatherAt(fd_, pieces, count, offset, &error)) return false;
    for (std::size_t i = 0; i < count; ++i) writtenCount_ += static_cast<std::int64_t>(pieces[i].length);
    return true;
}

void OS_FILE::SetLength(std::int64_t aLength) {
    ENGINE_ROUTINE;
    if (fd_ < 0 || aLength <= 0) return;
    // Only ever grows: a file already this long keeps its last byte.
    if (platform::fileSize(fd_, nullptr) >= aLength) return;
    const char zero = 0;
    // One zero byte at the last position is enough to extend the file. To reach 4096 bytes from
    // 100, it is written at offset 4095, and the gap between reads as zeros.
    writeRaw(aLength - 1, 1, &zero, LOC_SET_LENGTH, TRUE);
}

void OS_FILE::truncate(std::int64_t length) {
    ENGINE_ROUTINE;
    if (image_) {
        reportError(OS_FILE_ENVELOPE_READ_ONLY, MSG_ENVELOPE_READ_ONLY, LOC_TRUNCATE);
        return;
    }
    // Unlike SetLength, this opens the file itself when needed, and it can shorten the file.
    if (!updateMode_) {
        openStream(OS_FILE_MODE_UPDATE, LOC_TRUNCATE, TRUE);  // not counted
        if (statusFailed()) return;
    }
    int error = 0;
    if (!platform::truncateFile(fd_, length, &error)) {
        showDiskMessage(OS_FILE_STEP::Write, error);
        reportError(STATUS_SILENT, "", LOC_TRUNCATE);
    }
}

void OS_FILE::sync() {
    ENGINE_ROUTINE;
    if (fd_ < 0) return;
    int error = 0;
    if (!platform::syncFile(fd_, &error)) {
        showDiskMessage(OS_FILE_STEP::Write, error);
        reportError(STATUS_SILENT, "", LOC_SYNC);
    }
}

Boolean OS_FILE::lockForEditing(Boolean create, Boolean* in_use) {
    *in_use = FALSE;
    // Takes are counted, and each needs its own unlockForEditing. Only the first one asks the
    // system.
    if (lock_count_ > 0) {
        ++lock_count_;
        return TRUE;
    }
    if (!path_) return FALSE;
    int error = 0;
    const int fd = platform::tryLockExclusive(pathText(), create != FALSE, &error);
    if (fd < 0) {
        // Separates a lock held elsewhere from other failures: both return FALSE, but only the
        // first sets in_use. Nothing is reported on the status stack.
        if (error == EWOULDBLOCK) *in_use = TRUE;
        return FALSE;
    }
    lock_fd_ = fd;
    lock_count_ = 1;
    return TRUE;
}

void OS_FILE::unlockForEditing() {
    if (lock_count_ <= 0) return;
    if (--lock_count_ > 0) return;
    // Must come before the unlock, while no other holder can have taken the lock yet.
    dropKeptBeside(TRUE);
    platform::unlockFile(lock_fd_);
    lock_fd_ = -1;
}

std::int64_t OS_FILE::viewLength() {
    // The size comes from the descriptor, so a closed file answers 0, and while an image is held
    // this is still the packed size on disk.
    if (fd_ < 0) return 0;
    const std::int64_t length = platform::fileSize(fd_, nullptr);
    return length < 0 ? 0 : length;
}

void OS_FILE::readHead(std::int64_t length, char** data_out, char* buffer, Boolean* read_ok) {
    ENGINE_ROUTINE;
    *read_ok = FALSE;
    if (length < 0) return;
    // Reads from the descriptor, not from an image, and stays quiet: read_ok alone tells the
    // outcome, and data_out is set only on success.
    const bool opened_here = fd_ < 0;
    if (opened_here) {
        fd_ = platform::openFile(pathText(), platform::OpenMode::Read, nullptr);
        if (fd_ < 0) return;
        updateMode_ = FALSE;
    }
    std::size_t got = 0;
    const bool ok = platform::readAt(fd_, buffer, static_cast<std::size_t>(length), 0, &got, nullptr) &&
                    got == static_cast<std::size_t>(length);
    // A counted open is left to its owner. An uncounted descriptor that was already open is closed
    // after a good read but kept after a failed one; one opened here is closed either way.
    if (openCount_ == 0 && (ok || opened_here)) (void)closeStream(nullptr);
    if (!ok) return;
    *data_out = buffer;
    *read_ok = TRUE;
}

std::int64_t OS_FILE::fileOffset(std::int32_t file_id) {
    ENGINE_ROUTINE;
    return fileOffsetWithOrWithoutFeedBack(file_id, TRUE);
}

// Walks a chain of headers from the start of the file until one carries file_id, and returns the
// offset stored in it. A result of -1 has two meanings: with a failure pending, the file was not
// open or a read failed; without one, the id was not found or the chain was broken.
std::int64_t OS_FILE::fileOffsetWithOrWithoutFeedBack(std::int32_t file_id, Boolean feedBack,
                                                       HEADER_AREA_READ* area) {
    ENGINE_ROUTINE;
    if (fd_ < 0) {
        reportError(OS_FILE_NOT_OPEN, MSG_NOT_OPEN, LOC_FILE_OFFSET);
        return -1;
    }
    if (area) area->whole = false;
    unsigned char own[Q418_HEADER_SIZE];
    // A missing or too small area falls back to the local buffer, and area->whole then stays
    // false.
    const bool into_area = area && area->bytes && area->size >= Q418_HEADER_SIZE;
    unsigned char* header = into_area ? area->bytes : own;
    std::int64_t position = 0;
    for (;;) {
        // With an area, the bytes after the header are read along with it, limited to what content
        // leaves but never less than a header. With size 4096, content 10000 and position 8000,
        // the limit is 2000.
        const std::int64_t count =
            into_area ? std::max(Q418_HEADER_SIZE, std::min(area->size, area->content - position)) : Q418_HEADER_SIZE;
        readWithOrWithoutFeedBack(position, count, reinterpret_cast<char*>(header), feedBack);
        if (statusFailed()) return -1;
        if (std::memcmp(header, Q418_MAGIC, sizeof Q418_MAGIC) != 0) return -1;
        const std::int64_t offset = getI32(header + 58);
        std::int64_t length = getI32(header + 62);
        if (length == 0) {
            // A length field of 0 means the length is worked out from two other fields: values of
            // 100 and 512 give 51200 + 1024 = 52224. The cast comes before the product so that it
            // is formed in 64 bits.
            length = static_cast<std::int64_t>(getI32(header + 20)) * getI32(header + 40) + 1024;
        }
        if (getI16(header + 54) == file_id) {
            // The area holds the complete block only if the block starts at its own header and the
            // read was not cut short by content.
            if (into_area) area->whole = offset == position && count == area->size;
            return offset;
        }
        // Tested after the id, so the last header of the chain can still match.
        if (getI16(header + 56) != 0) return -1;
        // The next header must lie beyond this one; a chain that points back
        // (a damaged or hostile file) ends here instead of looping.
        const std::int64_t next = offset + length;
        // With offset 0 and length 4096, the next header is read at 4096. Each step must move
        // forward, so the walk is bound to end.
        if (offset < 0 || length <= 0 || next <= position) return -1;
        position = next;
    }
}

// ---------------------------------------------------------------------------
// Block copies

void OS_FILE::copyBlock(OS_FILE* src_file_ptr, OS_FILE* dest_file_ptr, std::int64_t src_offset,
                        std::int64_t dest_offset, std::int64_t block_size) {
    ENGINE_ROUTINE;
    if (block_size == 0) return;
    if (src_file_ptr == dest_file_ptr) {
        copyBlock(src_file_ptr, src_offset, dest_offset, block_size);
        return;
    }
    // Both files are opened through the counts, so files the caller already holds open stay open
    // afterwards. The source comes first and is closed again if the destination cannot be opened.
    src_file_ptr->acquireForReading();
    if (statusFailed()) return;
    dest_file_ptr->acquireForUpdate();
    if (statusFailed()) {
        openLevel();
        src_file_ptr->close();
        return;
    }
    std::unique_ptr<char[]> buffer;
    ENGINE_HOST* stretch = nullptr;
    // Decided after both opens, because only then are the descriptors and a possible image known.
    if (copiesBySystem(src_file_ptr->fd_, src_file_ptr->image_, src_offset, dest_file_ptr->fd_,
                       dest_file_ptr->image_, dest_offset, block_size)) {
        stretch = beginCopyProgress();
        copyBySystem(src_file_ptr->fd_, src_offset, dest_file_ptr->fd_, dest_offset, block_size, LOC_COPY_TWO);
    } else if (buffer.reset(new (std::nothrow) char[OS_FILE_COPY_CHUNK]); !buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COPY_TWO);
    } else {
        stretch = beginCopyProgress();
        std::int64_t done = 0;
        while (!statusFailed() && done < block_size) {
            reportProgress(done, block_size);
            if (statusFailed()) break;  // the user stopped the copy
            const std::int64_t count = std::min(block_size - done, OS_FILE_COPY_CHUNK);
            src_file_ptr->readWithOrWithoutFeedBack(src_offset + done, count, buffer.get(), FALSE);
            if (statusFailed()) {
                // The read was made without a message, and its own location is replaced by that of
                // the copy.
                reportSilentAt(LOC_COPY_TWO);
                break;
            }
            if (!dest_file_ptr->writeRaw(dest_offset + done, count, buffer.get(), LOC_COPY_TWO, FALSE)) break;
            done += count;
        }
    }
    endCopyProgress(stretch);
    buffer.reset();
    // If the copy failed, endCopyProgress has opened a level for these closes, so they must come
    // after it.
    src_file_ptr->close();
    dest_file_ptr->close();
}

void OS_FILE::copyBlock(OS_FILE* file_ptr, std::int64_t src_offset, std::int64_t dest_offset,
                        std::int64_t block_size) {
    ENGINE_ROUTINE;
    if (block_size == 0) return;
    // A file already in update mode is used as it is and stays open; only an open made here is
    // answered by a close.
    const bool opened_here = !file_ptr->updateMode_;
    if (opened_here) {
        file_ptr->acquireForUpdate();
        if (statusFailed()) return;
    }
    std::unique_ptr<char[]> buffer;
    ENGINE_HOST* stretch = nullptr;
    if (copiesBySystem(file_ptr->fd_, file_ptr->image_, src_offset, file_ptr->fd_, file_ptr->image_, dest_offset,
                       block_size)) {
        stretch = beginCopyProgress();
        copyBySystem(file_ptr->fd_, src_offset, file_ptr->fd_, dest_offset, block_size, LOC_COPY_ONE);
    } else if (buffer.reset(new (std::nothrow) char[OS_FILE_COPY_CHUNK]); !buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COPY_ONE);
    } else {
        // A destination that overlaps the source from above is copied from
        // the end, so every chunk is read before it is overwritten.
        const bool backwards = dest_offset > src_offset && dest_offset < src_offset + block_size;
        stretch = beginCopyProgress();
        std::int64_t done = 0;
        while (!statusFailed() && done < block_size) {
            reportProgress(done, block_size);
            if (statusFailed()) break;
            const std::int64_t count = std::min(block_size - done, OS_FILE_COPY_CHUNK);
            // For example, with source 0, destination 10, size 25 and chunks of 10, the backward
            // copy takes offsets 15, 5 and then 0 with the last 5 bytes. Forwards, the first chunk
            // would overwrite bytes 10 to 19 before they were read.
            const std::int64_t at = backwards ? block_size - done - count : done;
            file_ptr->readWithOrWithoutFeedBack(src_offset + at, count, buffer.get(), FALSE);
            if (statusFailed()) {
                reportSilentAt(LOC_COPY_ONE);
                break;
            }
            if (!file_ptr->writeRaw(dest_offset + at, count, buffer.get(), LOC_COPY_ONE, FALSE)) break;
            done += count;
        }
    }
    endCopyProgress(stretch);
    if (opened_here) file_ptr->close();
}

// ---------------------------------------------------------------------------
// Operations on paths

Boolean OS_FILE::isExisting(const VL_PATH* path) {
    return path && platform::pathKind(path->viewString()) != platform::EntryKind::None ? TRUE : FALSE;
}

void OS_FILE::exists(const VL_PATH* path, Boolean* found) { *found = isExisting(path); }

void OS_FILE::viewSize(const VL_PATH* path, std::int64_t* size) {
    ENGINE_ROUTINE;
    std::int64_t bytes = 0;
    // On failure the caller's size is left as it was.
    if (!path || !platform::pathSize(path->viewString(), &bytes, nullptr)) {
        reportError(OS_FILE_ERROR, MSG_FILE_ERROR, LOC_VIEW_SIZE);
        return;
    }
    *size = bytes;
}

void OS_FILE::createDirectory(const VL_PATH* path, Boolean* existed) {
    ENGINE_ROUTINE;
    *existed = isExisting(path);
    // An entry of whatever kind at the path counts as existing and is no failure. A null path
    // passes this test as not existing and is reported below.
    if (*existed) return;
    if (!path || !platform::makeDirectory(path->viewString(), nullptr)) {
        reportError(OS_FILE_DIRECTORY_ERROR, MSG_DIRECTORY_ERROR, LOC_CREATE_DIRECTORY);
    }
}

void OS_FILE::removeDirContent(const VL_PATH* dir_path_ptr) {
    ENGINE_ROUTINE;
    _removeDirContent(dir_path_ptr);
}

void OS_FILE::_removeDirContent(const VL_PATH* dir_path_ptr) {
    ENGINE_ROUTINE;
    if (!dir_path_ptr) return;
    const std::string top = dir_path_ptr->viewString();
    const platform::EntryKind kind = platform::pathKind(top.c_str());
    if (kind == platform::EntryKind::None) return;
    // A path that names a file is deleted itself, and a missing path is no failure.
    if (kind != platform::EntryKind::Directory) {
        if (!platform::removeFile(top.c_str(), nullptr)) {
            reportError(OS_FILE_OPERATION_ERROR, MSG_DELETE_ERROR, LOC_REMOVE_DIR_CONTENT);
        }
        return;
    }
    std::vector<platform::DirEntry> entries;
    // Only this one level is handled, and the first entry that cannot be deleted ends the work.
    if (!platform::listDirectory(top.c_str(), &entries, nullptr)) return;
    for (const platform::DirEntry& entry : entries) {
        // Files and links (the link itself); subfolders stay.
        if (entry.kind != platform::EntryKind::File && entry.kind != platform::EntryKind::Symlink) continue;
        if (!platform::removeFile(joined(top, entry.name).c_str(), nullptr)) {
            reportError(OS_FILE_OPERATION_ERROR, MSG_DELETE_ERROR, LOC_REMOVE_DIR_CONTENT);
            return;
        }
    }
}

namespace {

// Deletes the regular files below folder; false after reporting a failure.
bool removeTree(const std::string& folder) {
    ENGINE_ROUTINE;
    std::vector<platform::DirEntry> entries;
    // A folder that cannot be listed counts as done. Subfolders are entered, but no folder is
    // deleted, so the empty tree remains.
    if (!platform::listDirectory(folder.c_str(), &entries, nullptr)) return true;
    for (const platform::DirEntry& entry : entries) {
        const std::string path = joined(folder, entry.name);
        if (entry.kind == platform::EntryKind::Directory) {
            if (!removeTree(path)) return false;
        } else if (entry.kind == platform::EntryKind::File) {
            if (!platform::removeFile(path.c_str(), nullptr)) {
                reportError(OS_FILE_OPERATION_ERROR, MSG_DELETE_ERROR, LOC_REMOVE_DIRECTORY);
                return false;
            }
        }
        // Symbolic links and special files stay; a link is never followed.
    }
    return true;
}

// Copies the folders and regular files below src into dest; false after
// reporting a failure.
bool copyTree(const std::string& src, const std::string& dest) {
    ENGINE_ROUTINE;
    const VL_PATH dest_path(dest.c_str());
    Boolean existed = FALSE;
    // The folder is made before its entries, so each file and subfolder finds its parent. A folder
    // already there is accepted, and the copy then adds to it.
    OS_FILE::createDirectory(&dest_path, &existed);
    if (statusFailed()) return false;
    std::vector<platform::DirEntry> entries;
    if (!platform::listDirectory(src.c_str(), &entries, nullptr)) return true;
    for (const platform::DirEntry& entry : entries) {
        const std::string from = joined(src, entry.name);
        const std::string to = joined(dest, entry.name);
        if (entry.kind == platform::EntryKind::Directory) {
            if (!copyTree(from, to)) return false;
        } else if (entry.kind == platform::EntryKind::File) {
            if (!platform::copyFile(from.c_str(), to.c_str(), nullptr)) {
                reportError(OS_FILE_OPERATION_ERROR, MSG_COPY_ERROR, LOC_COPY_DIRECTORY);
                return false;
            }
        }
    }
    return true;
}

// True when the folder b lies inside the folder a (or is a).
bool isInside(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec1, ec2;
    // weakly_canonical also works when the last parts of a path do not exist yet, as with a
    // destination still to be made. It resolves links and dots, so two spellings of one folder
    // compare equal.
    const fs::path pa = fs::weakly_canonical(fs::path(a), ec1);
    const fs::path pb = fs::weakly_canonical(fs::path(b), ec2);
    if (ec1 || ec2) return false;
    std::string sa = pa.string(), sb = pb.string();
    // The closing slash makes the comparison stop at whole names: "/data/pic/" is not a prefix of
    // "/data/picture/", although "/data/pic" is one of "/data/picture".
    if (sa.empty() || sa.back() != '/') sa += '/';
    if (sb.empty() || sb.back() != '/') sb += '/';
    return sb.compare(0, sa.size(), sa) == 0;
}

}  // namespace

void OS_FILE::removeDirectory(const VL_PATH* path) {
    ENGINE_ROUTINE;
    if (!path) return;
    const std::string top = path->viewString();
    const platform::EntryKind kind = platform::pathKind(top.c_str());
    if (kind == platform::EntryKind::None) return;
    // A path that names a file is deleted directly; a folder goes to removeTree, which reports its
    // own failures.
    if (kind != platform::EntryKind::Directory) {
        if (!platform::removeFile(top.c_str(), nullptr)) {
            reportError(OS_FILE_OPERATION_ERROR, MSG_DELETE_ERROR, LOC_REMOVE_DIRECTORY);
        }
        return;
    }
    (void)removeTree(top);
}

void OS_FILE::copyDirectory(const VL_PATH* src_path, const VL_PATH* dest_path) {
    ENGINE_ROUTINE;
    if (!src_path || !dest_path) return;
    const std::string src = src_path->viewString();
    const std::string dest = dest_path->viewString();
    const platform::EntryKind kind = platform::pathKind(src.c_str());
    if (kind == platform::EntryKind::None) return;
    if (kind != platform::EntryKind::Directory) {
        if (!platform::copyFile(src.c_str(), dest.c_str(), nullptr)) {
            reportError(OS_FILE_OPERATION_ERROR, MSG_COPY_ERROR, LOC_COPY_DIRECTORY);
        }
        return;
    }
    // A folder copied into itself would grow without end.
    if (isInside(src, dest)) {
        reportError(OS_FILE_OPERATION_ERROR, MSG_COPY_ERROR, LOC_COPY_DIRECTORY);
        return;
    }
    (void)copyTree(src, dest);
}

void OS_FILE::copyFileBlock(const VL_PATH* src_path, std::int64_t src_offset, const VL_PATH* dest_path,
                            std::int64_t dest_offset, std::int64_t size) {
    ENGINE_ROUTINE;
    if (size == 0) return;
    OS_FILE src(src_path);
    if (statusFailed()) return;
    OS_FILE dest(dest_path);
    if (statusFailed()) return;
    // The source is opened before the destination is created, so a source that cannot be read
    // leaves the destination untouched.
    src.acquireForReading();
    if (statusFailed()) return;
    dest.create();
    // Both files are already open, so copyBlock only raises their counts to 2 and lowers them
    // again; the closes below are still needed.
    if (!statusFailed()) copyBlock(&src, &dest, src_offset, dest_offset, size);
    if (statusFailed()) {
        openLevel();
        src.close();
        dest.close();
        // remove does nothing while an open is counted, so it follows close. A partly written
        // destination is not left behind.
        dest.remove();
        return;
    }
    src.close();
    // A failure in either close also costs the destination, since the copy is then not reported as
    // complete.
    if (statusFailed()) {
        openLevel();
        dest.close();
        dest.remove();
        return;
    }
    dest.close();
    if (statusFailed()) {
        openLevel();
        dest.remove();
    }
}

void OS_FILE::readFromPath(std::int64_t offset, std::int64_t length, char* buffer, const VL_PATH* path) {
    ENGINE_ROUTINE;
    OS_FILE file(path);
    if (statusFailed()) return;
    file.acquireForReading();
    if (statusFailed()) return;
    file.read(offset, length, buffer);
    // The file is closed even after a failed read; the new level keeps that failure apart from the
    // close.
    if (statusFailed()) openLevel();
    file.close();
}

void OS_FILE::renamePath(const VL_PATH* path, const char* new_name) {
    ENGINE_ROUTINE;
    OS_FILE file(path);
    if (statusFailed()) return;
    // The text is used as a complete path; the folder of the old path is not added to it.
    const VL_PATH new_path(new_name);
    file.renameTo(&new_path);
}

void OS_FILE::reversedDigits(std::uint32_t number, char* digits) {
    char* p = digits;
    // The lowest digit comes out first, so 120 gives "021", and 0 gives an empty text. The largest
    // 32-bit number has 10 digits, so the buffer needs 11 bytes.
    while (number > 0) {
        *p++ = static_cast<char>('0' + number % 10);
        number /= 10;
    }
    *p = '\0';
}

void OS_FILE::genRandomDigits(char* digits) { reversedDigits(platform::randomNumber(), digits); }

void OS_FILE::genUniqueName(const VL_PATH* dir_path, char* name, std::size_t name_size, const char* suffix) {
    ENGINE_ROUTINE;
    // name is both input and output: it brings the ending and receives the finished name. With
    // "abc", the suffix ".tmp" and the digits "021", the result is "021abc.tmp".
    std::string tail = name ? name : "";
    if (suffix) tail += suffix;
    // Reserves the full digit buffer, so the later copy into name fits however many digits are
    // drawn.
    if (!dir_path || !name || tail.size() + OS_FILE_DIGITS_SIZE > name_size) {
        reportError(OS_FILE_ERROR, MSG_FILE_ERROR, LOC_UNIQUE_NAME);
        return;
    }
    // The candidate is appended directly to this text, so the folder path must already end with
    // '/'.
    const std::string folder = dir_path->viewString();
    for (int attempt = 0; attempt < UNIQUE_NAME_ATTEMPTS; ++attempt) {
        char digits[OS_FILE_DIGITS_SIZE];
        genRandomDigits(digits);
        const std::string candidate = std::string(digits) + tail;
        int error = 0;
        // Creating the file is the test: a name another process holds fails
        // with EEXIST and the next digits are tried.
        if (platform::createNewFile((folder + candidate).c_str(), &error)) {
            // The length plus one takes the terminating zero along. The empty file just created
            // stays on disk and holds the name for the caller.
            std::memcpy(name, candidate.c_str(), candidate.size() + 1);
            return;
        }
        // Other errors, such as a folder that cannot be written, would come back on each attempt.
        if (error != EEXIST) break;
    }
    reportError(OS_FILE_ERROR, MSG_FILE_ERROR, LOC_UNIQUE_NAME);
}

// ---------------------------------------------------------------------------
// The compression envelope

void OS_FILE::compressbyLZ77(VL_PATH* path) {
    ENGINE_ROUTINE;
    if (!path) return;
    // This changes the caller's path object, which keeps mode 0 afterwards.
    path->setCompressionMode(0);  // read the file raw, envelope or not
    std::unique_ptr<char[]> input;
    std::int64_t length = 0;
    {
        OS_FILE file(path);
        if (statusFailed()) return;
        file.acquireForReading();
        if (statusFailed()) return;
        length = file.viewLength();
        if (length > LZ77_MAX_LENGTH) {
            // No return here: the file is still open, and the common exit below closes it.
            reportError(OS_FILE_NOT_COMPRESSED, MSG_NOT_COMPRESSED, LOC_COMPRESS);
        } else {
            // One byte more than needed, so an empty file still asks for a block of at least one
            // byte.
            input.reset(new (std::nothrow) char[static_cast<std::size_t>(length) + 1]);
            if (!input) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COMPRESS);
            } else {
                file.read(0, length, input.get());
            }
        }
        // Noted before openLevel, so the test after close covers both a failure of the read and
        // one of the close itself.
        const bool failed = statusFailed();
        if (failed) openLevel();
        file.close();
        if (failed || statusFailed()) return;
    }

    // The output starts at the larger of two bounds; for 1000 bytes the second is 1000 + 125 + 12
    // = 1137. compress then overwrites packed_length with the size it really used.
    const uLong source_length = static_cast<uLong>(length);
    // Room for any stream compress can produce.
    uLongf packed_length = std::max<uLong>(compressBound(source_length), source_length + source_length / 8 + 12);
    std::unique_ptr<char[]> output(new (std::nothrow) char[packed_length]);
    if (!output) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COMPRESS);
        return;
    }
    const int result = compress(reinterpret_cast<Bytef*>(output.get()), &packed_length,
                                reinterpret_cast<const Bytef*>(input.get()), source_length);
    // The input is no longer needed, and dropping it now frees its memory before the file is
    // written.
    input.reset();
    if (result != Z_OK) {
        reportError(OS_FILE_NOT_COMPRESSED, MSG_NOT_COMPRESSED, LOC_COMPRESS);
        return;
    }

    unsigned char head[LZ77_ENVELOPE_SIZE];
    // The unpacked length takes the first four bytes and the tag follows at offset 4, where
    // envelopeAt and UncompressbyLZ77 look for it.
    putU32(head, static_cast<std::uint32_t>(length));
    std::memcpy(head + 4, LZ77_TAG, sizeof LZ77_TAG);
    // The original stays in place until the enveloped form is complete on disk.
    int error = 0;
    if (!platform::replaceFile(path->viewString(), head, sizeof head, output.get(), packed_length, &error)) {
        showDiskMessage(OS_FILE_STEP::Write, error);
        reportError(STATUS_SILENT, "", LOC_COMPRESS);
    }
}

namespace {

// The envelope's tag in the head read from fd, FALSE when it cannot be read.
bool envelopeAt(int fd) {
    unsigned char head[LZ77_ENVELOPE_SIZE];
    std::size_t got = 0;
    // A file shorter than the envelope gives a short read and so counts as carrying none.
    const bool read = platform::readAt(fd, head, sizeof head, 0, &got, nullptr) && got == sizeof head;
    return read && (std::memcmp(head + 4, LZ77_TAG, 8) == 0 || std::memcmp(head + 4, LZ77_OLD_TAG, 8) == 0);
}

}  // namespace

Boolean OS_FILE::carriesEnvelope(const VL_PATH* path) {
    if (!path) return FALSE;
    // Uses a descriptor of its own, so no open count is touched. A file that cannot be opened
    // answers FALSE without a report.
    const int fd = platform::openFile(path->viewString(), platform::OpenMode::Read, nullptr);
    if (fd < 0) return FALSE;
    const bool carries = envelopeAt(fd);
    platform::closeFile(fd, nullptr);
    return carries ? TRUE : FALSE;
}

Boolean OS_FILE::carriesEnvelope() const {
    // A decompressed image stands for a file that carries the envelope.
    if (image_) return TRUE;
    // An open descriptor, or failing that the lock's, is tested in place of the path, so the
    // answer concerns the file this object already holds.
    const int fd = fd_ >= 0 ? fd_ : lock_fd_;
    if (fd < 0) return carriesEnvelope(path_);
    return envelopeAt(fd) ? TRUE : FALSE;
}

void OS_FILE::UncompressbyLZ77(const VL_PATH* path, char** image_out, std::uint32_t* length_out) {
    ENGINE_ROUTINE;
    // Works on a copy set to mode 0; otherwise acquireForReading would call this method again for
    // the same file.
    VL_PATH raw(path);
    raw.setCompressionMode(0);
    OS_FILE file(&raw);
    if (statusFailed()) return;
    file.acquireForReading();
    if (statusFailed()) return;

    unsigned char head[LZ77_ENVELOPE_SIZE];
    file.read(0, LZ77_ENVELOPE_SIZE, reinterpret_cast<char*>(head));
    if (statusFailed()) {
        openLevel();
        file.close();
        return;
    }
    // Without a tag both outputs are left untouched, so the caller must preset the image to null
    // to recognise this case.
    if (std::memcmp(head + 4, LZ77_TAG, 8) != 0 && std::memcmp(head + 4, LZ77_OLD_TAG, 8) != 0) {
        file.close();  // no envelope: read as it stands
        return;
    }

    // The declared length is checked before anything is allocated: at most
    // 1 GiB, no more than the stream can expand to, and a stream no longer
    // than compress makes for that length.
    const std::int64_t declared = static_cast<std::uint32_t>(getI32(head));
    const std::int64_t packed = file.viewLength() - LZ77_ENVELOPE_SIZE;
    // The same bound as in compressbyLZ77: a declared length of 1000 allows at least 1137 packed
    // bytes. Limiting the argument of compressBound keeps an oversized length out of its
    // arithmetic until the test below refuses it.
    const std::int64_t packed_limit =
        std::max<std::int64_t>(compressBound(static_cast<uLong>(std::min(declared, LZ77_MAX_LENGTH))),
                               declared + declared / 8 + 12);
    if (declared > LZ77_MAX_LENGTH || declared > packed * LZ77_MAX_RATIO || packed > packed_limit) {
        // Closed before the failure is reported, so a failing close is seen on its own and
        // returned first.
        file.close();
        if (statusFailed()) return;
        reportError(OS_FILE_DAMAGED_ENVELOPE, MSG_DAMAGED_ENVELOPE, LOC_UNCOMPRESS);
        return;
    }

    std::unique_ptr<char[]> stream(new (std::nothrow) char[static_cast<std::size_t>(packed) + 1]);
    if (!stream) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UNCOMPRESS);
    } else {
        file.read(LZ77_ENVELOPE_SIZE, packed, stream.get());
    }
    const bool failed = statusFailed();
    if (failed) openLevel();
    file.close();
    if (failed || statusFailed()) return;

    // Allocated after the file is closed, so no failure from here on has a descriptor to clean up.
    // On success release hands the block to the caller, who must free it with delete[], as
    // freeImage does.
    std::unique_ptr<char[]> image(new (std::nothrow) char[static_cast<std::size_t>(declared) + 1]);
    if (!image) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UNCOMPRESS);
        return;
    }
    // Goes in as the room available and comes back as the number of bytes produced.
    uLongf decoded = static_cast<uLongf>(declared);
    const int result = uncompress(reinterpret_cast<Bytef*>(image.get()), &decoded,
                                  reinterpret_cast<const Bytef*>(stream.get()), static_cast<uLong>(packed));
    // A stream that ends cleanly but yields fewer bytes than declared is refused too, because
    // readers rely on the declared length as the image size.
    if (result != Z_OK || static_cast<std::int64_t>(decoded) != declared) {
        reportError(OS_FILE_DAMAGED_ENVELOPE, MSG_DAMAGED_ENVELOPE, LOC_UNCOMPRESS);
        return;
    }
    *image_out = image.release();
    *length_out = static_cast<std::uint32_t>(declared);
}
