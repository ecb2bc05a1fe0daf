// OS_FILE: the engine's handle on one disk file, and the file layer's
// operations on paths.
//
// One descriptor per object, in one of three states: closed, open read-only,
// or open for update (read and write). Opens nest and are counted
// (`openCount`): the first open opens the descriptor, further ones only count,
// and the close that brings the count back to zero closes it. `read` and
// `write` open the descriptor themselves when needed without counting; such a
// descriptor is closed by the next close that reaches zero, by `remove` or by
// the destructor.
//
// Reads and writes are positioned (offset, length) and all-or-nothing: a short
// read is a failed read. Offsets and lengths are 64-bit.
//
// A file whose path carries compression mode 1 or 2 and whose content is
// wrapped in the 12-byte compression envelope (a uint32 length, the tag
// "LZ77V100" or "MOSKAVEL", one zlib stream) is decompressed into memory when
// it is opened for reading; while that image is held every read is served from
// it, and writes are refused (-1532 "A compressed file can only be read"):
// they would land among the compressed bytes.
//
// Failures of the disk itself (open, close, read, write) show a string-table
// text through the host's message box (engine_host.h), chosen by the cause (a full volume,
// no permission, a missing file), and are then reported as status 10000 with
// an empty message, which callers pass up without showing anything more.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "platform/file_io.h"

inline constexpr Status_Code OS_FILE_ALREADY_OPEN = -1501;       // "File is already open"
inline constexpr Status_Code OS_FILE_INVALID_ACCESS = -1502;     // "Invalid value for access_flag"
inline constexpr Status_Code OS_FILE_NOT_OPEN = -1506;           // "File is not open"
inline constexpr Status_Code OS_FILE_ERROR = -1512;              // "File error"
inline constexpr Status_Code OS_FILE_OPERATION_ERROR = -1519;    // "Delete file error", "Copy file error", "Rename file error"
inline constexpr Status_Code OS_FILE_DIRECTORY_ERROR = -1520;    // "Create directory error"
inline constexpr Status_Code OS_FILE_DAMAGED_ENVELOPE = -1530;   // "The compressed file is damaged"
inline constexpr Status_Code OS_FILE_NOT_COMPRESSED = -1531;     // "The file could not be compressed"
inline constexpr Status_Code OS_FILE_ENVELOPE_READ_ONLY = -1532;  // "A compressed file can only be read"

// Open modes of accessDiskFile.
inline constexpr std::int32_t OS_FILE_MODE_CREATE = 1;  // read and write, truncated
inline constexpr std::int32_t OS_FILE_MODE_READ = 2;    // read only
inline constexpr std::int32_t OS_FILE_MODE_UPDATE = 3;  // read and write, the file must exist

// Block copies move this many bytes per read and write.
inline constexpr std::int64_t OS_FILE_COPY_CHUNK = 16384;

// The container header that begins every Q418 container of a disk file.
inline constexpr std::int64_t Q418_HEADER_SIZE = 66;

// The compression envelope.
inline constexpr std::int64_t LZ77_ENVELOPE_SIZE = 12;
// The largest uncompressed length accepted or produced (1 GiB).
inline constexpr std::int64_t LZ77_MAX_LENGTH = std::int64_t{1} << 30;
// zlib cannot expand a stream by more than this factor.
inline constexpr std::int64_t LZ77_MAX_RATIO = 1032;

// Room for the digits of genRandomDigits (ten digits and the NUL).
inline constexpr std::size_t OS_FILE_DIGITS_SIZE = 11;

// The step of the file layer that failed, for choosing the text shown.
enum class OS_FILE_STEP { Create, OpenRead, OpenUpdate, Read, Write, Close };

// The string id shown for a failed step with the system's error number:
// a full volume (ENOSPC, EDQUOT, EFBIG) "The volume is full."; no permission
// (EACCES, EPERM, EROFS, ETXTBSY, EBUSY) "Write permission has not been
// granted..."; a missing file (ENOENT, ENOTDIR) "The file could not be read."
// when opening, "The file has not been created." when creating; otherwise the
// step's own text (create 4071, open 4014, read 4070, write 4068, close 4069).
std::int32_t osFileMessageId(OS_FILE_STEP step, int error_number);

class OS_FILE {
public:
    // Copies the path (null: no path) and takes its compression mode; closed,
    // all counts 0, no image. Out of memory for the copy: 1, no path.
    explicit OS_FILE(const VL_PATH* path_ptr);
    // No path, compression mode 1.
    OS_FILE();
    // Closes the descriptor when it is open (whatever the count), frees the
    // image and the path.
    virtual ~OS_FILE();
    OS_FILE(const OS_FILE&) = delete;
    OS_FILE& operator=(const OS_FILE&) = delete;

    // --- state ---------------------------------------------------------------
    Boolean isOpen() const noexcept { return fd_ >= 0 ? TRUE : FALSE; }
    VL_PATH* viewPath() const noexcept { return path_; }
    void viewPath(VL_PATH** path_out) const noexcept { *path_out = path_; }
    Boolean isUpdateMode() const noexcept { return updateMode_; }
    std::int32_t viewOpenCount() const noexcept { return openCount_; }
    std::int64_t viewWrittenCount() const noexcept { return writtenCount_; }
    void setWrittenCount(std::int64_t count) noexcept { writtenCount_ = count; }
    std::int32_t viewCompressionMode() const noexcept { return compressionMode_; }
    // How the file is read from now on (0: always as it stands, never as an
    // envelope). Files of raw bytes, such as scratch files, use 0.
    void setCompressionMode(std::int32_t mode) noexcept { compressionMode_ = mode; }
    // The decompressed content while one is held (null and 0 otherwise).
    const char* viewImage() const noexcept { return image_; }
    std::uint32_t viewImageLength() const noexcept { return imageLength_; }

    // --- opening and closing ---------------------------------------------------
    // Opens for creation (truncating); with opens already counted only counts.
    // No opens but the descriptor open: -1501 "File is already open".
    void create();
    // Opens a file made new, counting one open: a name already there (a file
    // or a symbolic link) fails as a failed creation does (text 4071 and
    // 10000). The file must not be open.
    void createNew();
    // With TRUE every later open refuses a symbolic link at the path instead
    // of following it (the open fails as a missing file does).
    void setNoFollow(Boolean no_follow) noexcept { noFollow_ = no_follow; }
    // Opens read-only (only counts when already open in any mode); with
    // compression mode 1 or 2 an enveloped file is decompressed into the image.
    // A failure leaves the file as it was before the call.
    void acquireForReading();
    // Opens for update; only counts when already open for update. A read-only
    // descriptor with opens is reopened for update, its opens keep counting.
    void acquireForUpdate();
    // Back from update to read-only, the count unchanged; nothing when
    // read-only.
    void release();
    // Drops one open; the close that reaches zero closes the descriptor and
    // frees the image. A close without an open leaves the count at zero.
    void close();
    // The open step itself (OS_FILE_MODE_*), counting one open. Any other mode:
    // -1502 "Invalid value for access_flag".
    void accessDiskFile(std::int32_t mode);
    // Deletes the disk file when it has no opens (an uncounted descriptor is
    // closed first). Reports nothing.
    void remove();
    // Takes a new path for a file that is already there: the same text does
    // nothing; a counted open is closed and reopened at the new path in its
    // mode. With delete_old the file at the old path is deleted, but only after
    // the new one was found (otherwise -1512 "File error" and nothing changes).
    void changePath(const VL_PATH* new_path, Boolean delete_old);
    // Moves the disk file to the new path (copying across file systems; an
    // existing target is not replaced) and takes the new path. A failed move
    // reports -1519 "Rename file error" and the old path stays.
    void renameTo(const VL_PATH* new_path);
    // Moves the disk file onto the new path in the same file system,
    // replacing a file found there in one step, the folder synced, and takes
    // the new path. A failed move reports -1519 "Rename file error" and the
    // old path stays.
    void moveOver(const VL_PATH* new_path);

    // --- reading and writing ---------------------------------------------------
    // Reads length bytes at offset into buffer (from the image when one is
    // held). Failure: text 4070 (when feedBack) and 10000.
    void read(std::int64_t offset, std::int64_t length, char* buffer);
    void readWithOrWithoutFeedBack(std::int64_t offset, std::int64_t length, char* buffer, Boolean feedBack);
    // Writes length bytes at offset, reopening the file for update (uncounted)
    // when it is not in update mode; adds length to the written count.
    void write(std::int64_t offset, std::int64_t length, const char* data);
    // The pieces written one after the other from offset on, in as few
    // system calls as the system allows.
    void writeGather(std::int64_t offset, const platform::WritePiece* pieces, std::size_t count);
    // Reads the pieces one after the other from offset on (all of their
    // bytes, or a failure as read reports it).
    void readScatter(std::int64_t offset, const platform::ReadPiece* pieces, std::size_t count);
    // writeGather without any message: FALSE, and nothing reported or
    // counted, when it fails. For bytes that a later step writes again when
    // they are needed.
    bool writeGatherSilently(std::int64_t offset, const platform::WritePiece* pieces, std::size_t count);
    // Starts the device's write-back of the range and returns at once; makes
    // nothing durable (see platform::startWriteBack).
    void startWriteBack(std::int64_t offset, std::int64_t length) noexcept {
        if (fd_ >= 0 && !image_) platform::startWriteBack(fd_, offset, length);
    }
    // Grows an open file to aLength bytes (never shortens it).
    void SetLength(std::int64_t aLength);
    // Length of the disk file while open, else 0.
    std::int64_t viewLength();
    // The length reads see: the decompressed content while one is held, else
    // the disk file's length.
    std::int64_t viewContentLength() { return image_ ? static_cast<std::int64_t>(imageLength_) : viewLength(); }
    // Cuts (or grows) the disk file to length bytes, opening it for update
    // (uncounted) when needed. Failure: text 4068 and 10000.
    void truncate(std::int64_t length);
    // Flushes what was written to the device. Failure: text 4068 and 10000.
    void sync();
    // A file being made under a name that no reader opens as a document, which
    // takes its real name only after one sync of the whole file (a crash
    // before that leaves the made-up name alone, and the next maker truncates
    // it): the writers of its content need no journal and no syncs of their
    // own until then. Q418_FILE::renameTo does that sync and clears the flag.
    void setProvisional(Boolean provisional) noexcept { provisional_ = provisional; }
    Boolean isProvisional() const noexcept { return provisional_; }

    // --- the advisory lock of an editor ------------------------------------------
    // Takes an exclusive advisory lock (flock) on the disk file, on a
    // descriptor of its own, without waiting; nested takes are counted. When
    // another open file holds the lock (in this process or another) *in_use
    // answers TRUE and nothing is taken. Any other obstacle (no path, no
    // permission to open) takes nothing and answers FALSE: the opening that
    // follows reports its own failure. With create a missing file is made.
    // Answers TRUE when a take was counted.
    Boolean lockForEditing(Boolean create, Boolean* in_use);
    // Drops one take; the last one releases the lock.
    void unlockForEditing();
    Boolean isLockedForEditing() const noexcept { return lock_fd_ >= 0 ? TRUE : FALSE; }

    // --- a file kept beside it for as long as an editor holds the lock -----------
    // Takes over kept (an open file beside this one, at the path it was made
    // at) while the editing lock is held: the last unlockForEditing, a new
    // path (changePath, renameTo, moveOver) and the destructor let it go as
    // dropKeptBeside(TRUE) does. Without the lock nothing is taken: FALSE,
    // and kept stays the caller's.
    Boolean keepBeside(OS_FILE* kept) noexcept;
    OS_FILE* viewKeptBeside() const noexcept { return kept_; }
    // Closes and frees the kept file (none: nothing). With remove its file is
    // deleted too when its path still names it, and the folder synced, so
    // that the deletion is on the device. Reports nothing.
    void dropKeptBeside(Boolean remove) noexcept;
    // TRUE while the path (a symbolic link not followed) names the file open
    // on this object's descriptor.
    Boolean isAtItsPath() const noexcept;
    // Reads the first length bytes of the disk file into buffer; read_ok tells
    // whether it worked. Never reports; a descriptor it opened is closed again.
    void readHead(std::int64_t length, char** data_out, char* buffer, Boolean* read_ok);
    // Offset of the container with this file id in the chain of container
    // headers that begins at offset 0; -1 when the chain holds none (no error).
    // Not open: -1506 "File is not open" and -1.
    std::int64_t fileOffset(std::int32_t file_id);
    // With area, each step of the walk reads up to area->size bytes (no more
    // than area->content, the file's content length, allows; at least the
    // container header) into area->bytes, and area->whole tells whether the
    // found container's first area->size bytes are there.
    struct HEADER_AREA_READ {
        std::uint8_t* bytes = nullptr;
        std::int64_t size = 0;
        std::int64_t content = 0;
        bool whole = false;
    };
    std::int64_t fileOffsetWithOrWithoutFeedBack(std::int32_t file_id, Boolean feedBack,
                                                 HEADER_AREA_READ* area = nullptr);

    // Copies block_size bytes from the source at src_offset to the destination
    // at dest_offset in chunks of 16384, with a progress report per chunk. A
    // failed read or write: 10000 without a message box. Both files are opened
    // (and closed again) for the copy. The same file twice: the one-file form.
    static void copyBlock(OS_FILE* src_file_ptr, OS_FILE* dest_file_ptr, std::int64_t src_offset,
                          std::int64_t dest_offset, std::int64_t block_size);
    // Within one file; overlapping ranges copy as the source was before.
    static void copyBlock(OS_FILE* file_ptr, std::int64_t src_offset, std::int64_t dest_offset,
                          std::int64_t block_size);

    // --- operations on paths -----------------------------------------------------
    // The path names an existing file or folder.
    static Boolean isExisting(const VL_PATH* path);
    static void exists(const VL_PATH* path, Boolean* found);
    // Size in bytes of the file (0 for a folder). Nothing there: -1512 "File error".
    static void viewSize(const VL_PATH* path, std::int64_t* size);
    // existed := the path exists; when not, creates the folder (its parent must
    // exist). A failed creation: -1520 "Create directory error".
    static void createDirectory(const VL_PATH* path, Boolean* existed);
    // Deletes the files (and symbolic links) directly in a folder, or the file
    // the path names; subfolders stay. -1519 "Delete file error" stops it.
    static void removeDirContent(const VL_PATH* dir_path_ptr);
    static void _removeDirContent(const VL_PATH* dir_path_ptr);
    // Deletes the regular files of a folder tree (or the one file the path
    // names); folders and symbolic links stay, links are never followed.
    static void removeDirectory(const VL_PATH* path);
    // Copies one file, or a folder tree's folders and regular files, never
    // replacing an existing file (-1519 "Copy file error" stops it).
    static void copyDirectory(const VL_PATH* src_path, const VL_PATH* dest_path);
    // Copies size bytes of one file into a new (truncated) file; after a
    // failure the new file is deleted.
    static void copyFileBlock(const VL_PATH* src_path, std::int64_t src_offset, const VL_PATH* dest_path,
                              std::int64_t dest_offset, std::int64_t size);
    // Opens the path for reading (decompressing as its mode asks), reads, closes.
    static void readFromPath(std::int64_t offset, std::int64_t length, char* buffer, const VL_PATH* path);
    // Moves the file at path to the path given by the text.
    static void renamePath(const VL_PATH* path, const char* new_name);
    // Makes name a file name that did not exist in the folder: digits followed
    // by name and suffix. The file is created (empty) in the same step, so no
    // other process can take the name. name holds name_size bytes. Failure:
    // -1512 "File error", name unchanged.
    static void genUniqueName(const VL_PATH* dir_path, char* name, std::size_t name_size, const char* suffix);
    // The decimal digits of an unpredictable number, least significant first;
    // digits holds OS_FILE_DIGITS_SIZE bytes.
    static void genRandomDigits(char* digits);
    // The decimal digits of number least significant first (507 gives "705",
    // 0 the empty text).
    static void reversedDigits(std::uint32_t number, char* digits);

    // --- the compression envelope ------------------------------------------------
    // Rewrites the file at the path in the envelope; the path's compression
    // mode becomes 0. The new content replaces the old in one step, so a
    // failure or a crash leaves the original file.
    static void compressbyLZ77(VL_PATH* path);
    // When the file at the path carries the envelope, hands out its
    // decompressed content (new[]-allocated; the caller delete[]s it) and its
    // length; otherwise both outputs stay untouched. A declared length above
    // 1 GiB or beyond what the stream can hold, a damaged stream, or a
    // decoded length other than the declared one: -1530.
    static void UncompressbyLZ77(const VL_PATH* path, char** image_out, std::uint32_t* length_out);
    // TRUE when the file at the path begins with the envelope (its tag at 4);
    // a file that cannot be read answers FALSE. Never reports.
    static Boolean carriesEnvelope(const VL_PATH* path);
    // The same answer for this file: read through its open descriptor (or
    // its lock's) when it has one, else at its path.
    Boolean carriesEnvelope() const;

private:
    const char* pathText() const noexcept { return path_ ? path_->viewString() : ""; }
    // renameTo (never replacing) and moveOver (replacing).
    void move(const VL_PATH* new_path, bool replace);
    // Opens the descriptor in a mode (closing one open first), not counted.
    bool openStream(std::int32_t mode, const char* location, Boolean feedBack);
    // Closes the descriptor; with a location a failure shows its text and
    // reports 10000 there, without one it is silent.
    bool closeStream(const char* location);
    // The positioned write behind write, SetLength and the block copies.
    bool writeRaw(std::int64_t offset, std::int64_t length, const char* data, const char* location,
                  Boolean feedBack);
    void freeImage() noexcept;

    VL_PATH* path_ = nullptr;
    Boolean updateMode_ = FALSE;
    std::int32_t openCount_ = 0;
    std::int64_t writtenCount_ = 0;
    std::int32_t compressionMode_ = 1;
    char* image_ = nullptr;
    std::uint32_t imageLength_ = 0;
    Boolean noFollow_ = FALSE;
    Boolean provisional_ = FALSE;
    int fd_ = -1;
    int lock_fd_ = -1;
    std::int32_t lock_count_ = 0;
    OS_FILE* kept_ = nullptr;  // see keepBeside
};
