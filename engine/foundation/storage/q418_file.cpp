#include "engine/foundation/storage/q418_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <type_traits>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/storage/packed_pixels.h"
#include "engine/foundation/core/engine_host.h"
#include "platform/file_io.h"

namespace {

constexpr const char* LOC_INIT = "Q418_FILE::_init( )";
constexpr const char* LOC_DESTRUCTOR = "Q418_FILE::~Q418_FILE( )";
constexpr const char* LOC_CREATE = "Q418_FILE::create( int, int, int, int, char *)";
constexpr const char* LOC_CREATE_FROM = "Q418_FILE::createFrom( Q418_FILE * )";
constexpr const char* LOC_VALIDATE = "Q418_FILE::_validate( )";
constexpr const char* LOC_OPEN = "Q418_FILE::open( )";
constexpr const char* LOC_ACQUIRE = "Q418_FILE::acquire( )";
constexpr const char* LOC_SOFT_ACQUIRE = "Q418_FILE::softAcquire( int )";
constexpr const char* LOC_CLOSE = "Q418_FILE::close( )";
constexpr const char* LOC_REMOVE = "Q418_FILE::remove(  )";
constexpr const char* LOC_DESTROY = "Q418_FILE::destroy(  )";
constexpr const char* LOC_CREATE_HEADER = "Q418_FILE::createHeader( )";
constexpr const char* LOC_READ_LINK = "Q418_FILE::readLinkInfo( )";
constexpr const char* LOC_CHECK_HEADER = "Q418_FILE::_checkHeader( )";
constexpr const char* LOC_VIEW_PAGE = "Q418_FILE::viewPage( long, PAGE** )";
constexpr const char* LOC_READ_PAGE = "Q418_FILE::readPage( PAGE * )";
constexpr const char* LOC_APPL_ARR = "Q418_FILE::_createApplHeaderArr( long )";
constexpr const char* LOC_READ_APPL = "Q418_FILE::readApplHeader( long, long, char * )";
constexpr const char* LOC_WRITE_APPL = "Q418_FILE::writeApplHeader( long, long, char *, Boolean )";
constexpr const char* LOC_COMMIT = "Q418_FILE::commit( )";
constexpr const char* LOC_TRANSFER = "Q418_FILE::transferModifiedPages( PAGES * )";
constexpr const char* LOC_ALLOCATE_PAGES = "Q418_FILE::allocatePages( long, long * )";
constexpr const char* LOC_NOT_OPEN = "Q418_FILE::_requireCache( )";
constexpr const char* LOC_WRITE_BACK = "Q418_FILE::writeModifiedPages( PAGES * )";

// A reader waiting for another process's update looks again this often.
constexpr int BUSY_STEP_MS = 20;
// The most pages one read brings in when pages are viewed in order (1 MiB
// of 16 KiB pages).
constexpr std::int32_t READ_AHEAD_MAX = 64;
// Pages a read in order keeps behind it (viewed once) when it loads its next
// run; with the run, they are what the read keeps in turn.
constexpr std::int32_t PASSED_KEPT = 16;

constexpr char MAGIC[8] = {'Q', '4', '1', '8', 'F', 'I', 'L', 'E'};

std::string pathTextOf(const OS_FILE* file) {
    return file && file->viewPath() ? std::string(file->viewPath()->viewString()) : std::string();
}

void beachBall() {
    if (ENGINE_HOST* host = engineHost()) host->updateBeachBall();
}

void reportUnsupported(const char* location) {
    if (ENGINE_HOST* host = engineHost()) host->showMessageBox(STR_UNSUPPORTED_FILE, -1, 0);
    reportError(STATUS_SILENT, "", location);
}

void reportCompressed(const OS_FILE* file, const char* location) {
    reportError(Q418_FILE_COMPRESSED,
                ("The file " + pathTextOf(file) + " is compressed; it can be read but not changed").c_str(), location);
}

void waitAMoment() { std::this_thread::sleep_for(std::chrono::milliseconds(BUSY_STEP_MS)); }

bool journalExists(const OS_FILE* file) {
    VL_PATH journal;
    Q418_FILE::journalPathOf(file->viewPath(), &journal);
    return platform::linkKind(journal.viewString()) != platform::EntryKind::None;
}

}  // namespace

std::int32_t q418ProcessorWord() noexcept {
#if defined(__x86_64__) || defined(_M_X64)
    return 9;
#elif defined(__aarch64__)
    return 12;
#elif defined(__i386__)
    return 0;
#elif defined(__arm__)
    return 5;
#else
    return 0xFFFF;
#endif
}

// ---------------------------------------------------------------------------
// Construction

Q418_FILE::Q418_FILE(VL_PATH* path, std::int16_t file_id) {
    ENGINE_ROUTINE;
    if (ENGINE_HOST* host = engineHost()) host->viewCacheManager(&cache_manager_);
    _init();
    if (statusFailed()) return;
    disk_file_ = new (std::nothrow) OS_FILE(path);
    if (!disk_file_ || statusFailed()) {
        if (statusFailed()) clearError();
        delete disk_file_;
        disk_file_ = nullptr;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT);
        return;
    }
    owns_disk_file_ = TRUE;
    file_id_ = file_id;
}

Q418_FILE::Q418_FILE(Q418_FILE* other, std::int16_t file_id) {
    ENGINE_ROUTINE;
    if (ENGINE_HOST* host = engineHost()) host->viewCacheManager(&cache_manager_);
    _init();
    if (statusFailed()) return;
    disk_file_ = other ? other->disk_file_ : nullptr;
    owns_disk_file_ = FALSE;
    file_id_ = file_id;
}

void Q418_FILE::_init() {
    ENGINE_ROUTINE;
    page_cache_ = nullptr;
    page_size_ = -1;
    level_type_ = 1;
    editing_ = soft_ = dirty_ = locked_ = FALSE;
    open_count_ = 0;
    last_ = 1;
    base_ = 0;
    length_ = 0;
    fixed_flag_ = FALSE;
    source_ = nullptr;
    packed_ = nullptr;
    const std::int32_t undo_levels = cache_manager_ ? cache_manager_->viewDefaultUndoLevels() : 1;
    level_array_size_ = std::max(undo_levels, 1) + 4;
    level_counts_ = new (std::nothrow) std::int32_t[static_cast<std::size_t>(level_array_size_)]();
    if (level_counts_) header_copies_ = new (std::nothrow) char*[static_cast<std::size_t>(level_array_size_)]();
    if (!level_counts_ || !header_copies_) {
        delete[] level_counts_;
        level_counts_ = nullptr;
        level_array_size_ = 0;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT);
    }
}

void Q418_FILE::freeLevelArrays() noexcept {
    if (header_copies_) {
        for (std::int32_t i = 0; i < level_array_size_; ++i) delete[] header_copies_[i];
    }
    delete[] header_copies_;
    header_copies_ = nullptr;
    delete[] level_counts_;
    level_counts_ = nullptr;
    level_array_size_ = 0;
    copies_length_ = 0;
}

Q418_FILE::~Q418_FILE() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    if (source_) detachSource();
    if (open_count_ > 0) {
        printWarning(LOC_DESTRUCTOR, ("The file " + pathTextOf(disk_file_) + " is open").c_str());
        releasePageCache();
    }
    freeLevelArrays();
    destroyHeader();
    if (disk_file_ && open_count_ > 0) disk_file_->close();
    if (statusFailed()) clearError();
    dropLock();
    if (owns_disk_file_ && disk_file_ && disk_file_->viewOpenCount() == 0) delete disk_file_;
    disk_file_ = nullptr;
    delete[] early_marks_;
}

// ---------------------------------------------------------------------------
// The page cache and the lock

void Q418_FILE::noteCacheHolder() noexcept {
    if (page_cache_) page_cache_->setContainer(this);
}

void Q418_FILE::fetchPageCache(std::int32_t no_levels) {
    ENGINE_ROUTINE;
    if (!cache_manager_) {
        reportError(CACHE_MANAGER_NO_SESSION, "session is not initialized", LOC_OPEN);
        return;
    }
    PAGE_CACHE* cache = nullptr;
    Boolean is_new = FALSE;
    cache_manager_->fetch(this, page_size_, no_levels, &cache, &is_new);
    if (statusFailed()) return;
    page_cache_ = cache;
    noteCacheHolder();
}

void Q418_FILE::noteFileCounter() noexcept {
    if (page_cache_ && counters_) page_cache_->setFileCounter(counters_[1]);
}

void Q418_FILE::releasePageCache() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!page_cache_) return;
    PAGE_CACHE* cache = page_cache_;
    page_cache_ = nullptr;
    if (cache->viewContainer() == this) cache->setContainer(nullptr);
    CACHE_MANAGER::release(cache);
    if (cache->viewReferenceCount() == 0 && cache_manager_) cache_manager_->remove(cache);
}

bool Q418_FILE::requireCache(const char* location) {
    if (page_cache_) return true;
    ENGINE_ROUTINE;
    reportError(OS_FILE_NOT_OPEN, "File is not open", location ? location : LOC_NOT_OPEN);
    return false;
}

void Q418_FILE::takeLock(const char* location, Boolean create) {
    ENGINE_ROUTINE;
    if (locked_ || !disk_file_) return;
    Boolean in_use = FALSE;
    locked_ = disk_file_->lockForEditing(create, &in_use);
    if (!in_use) return;
    if (create) {
        // A creation over a container someone edits.
        reportError(Q418_FILE_IN_USE, ("The file " + pathTextOf(disk_file_) + " is open").c_str(), location);
        return;
    }
    // Another editor works on the file: the answer of a file in use.
    if (ENGINE_HOST* host = engineHost()) host->showMessageBox(STR_FILE_ALREADY_OPEN, -1, 0);
    reportError(STATUS_SILENT, "", location);
}

void Q418_FILE::dropLock() noexcept {
    if (!locked_) return;
    locked_ = FALSE;
    if (disk_file_) disk_file_->unlockForEditing();
}

void Q418_FILE::checkMarker(const char* location) {
    ENGINE_ROUTINE;
    std::uint8_t marker[Q418_MARKER_SIZE];
    disk_file_->read(base_ + Q418_OFF_MARKER, Q418_MARKER_SIZE, reinterpret_cast<char*>(marker));
    if (statusFailed()) return;
    if (marker[0] != Q418_WRITING) return;
    reportHalfWritten(location);
}

void Q418_FILE::readFileState(FILE_STATE* state) {
    ENGINE_ROUTINE;
    std::uint8_t bytes[Q418_COUNTERS_SIZE + Q418_MARKER_SIZE];
    disk_file_->read(base_ + Q418_OFF_COUNTERS, sizeof bytes, reinterpret_cast<char*>(bytes));
    if (statusFailed()) return;
    state->page_count = getI32(bytes);
    state->counter = getI32(bytes + 4);
    state->marked = bytes[Q418_COUNTERS_SIZE] == Q418_WRITING;
}

bool Q418_FILE::editorAtWork() {
    Boolean in_use = FALSE;
    if (disk_file_->lockForEditing(FALSE, &in_use)) disk_file_->unlockForEditing();
    return in_use != FALSE;
}

// ---------------------------------------------------------------------------
// Header records

void Q418_FILE::createHeader() {
    ENGINE_ROUTINE;
    if (!fixed_) fixed_ = new (std::nothrow) std::uint8_t[Q418_FIXED_SIZE]();
    if (!counters_) counters_ = new (std::nothrow) std::int32_t[2]();
    if (!fixed_ || !counters_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE_HEADER);
}

void Q418_FILE::destroyHeader() {
    delete[] fixed_;
    fixed_ = nullptr;
    delete[] counters_;
    counters_ = nullptr;
}

void Q418_FILE::reset() {
    ENGINE_ROUTINE;
    if (page_cache_) {
        page_cache_->refreshCache();
        if (statusFailed()) return;
    }
    page_size_ = -1;
    open_count_ = 0;
    editing_ = soft_ = dirty_ = FALSE;
}

std::int32_t Q418_FILE::viewApplHeaderLength() const noexcept {
    return fixed_ ? getI32(fixed_ + Q418_OFF_APPL_LENGTH) : 0;
}

std::int32_t Q418_FILE::viewCreationTime() const noexcept { return fixed_ ? getI32(fixed_ + Q418_OFF_TIME) : 0; }

std::int64_t Q418_FILE::viewFileLength() const noexcept {
    if (length_ != 0) return length_;
    const std::int64_t size = fixed_ ? getI32(fixed_ + Q418_OFF_PAGE_SIZE) : page_size_;
    return size * viewPageCount() + Q418_HEADER_AREA;
}

void Q418_FILE::readFixed() {
    ENGINE_ROUTINE;
    disk_file_->read(base_, Q418_FIXED_SIZE, reinterpret_cast<char*>(fixed_));
}

void Q418_FILE::writeFixed() {
    ENGINE_ROUTINE;
    disk_file_->write(base_, Q418_FIXED_SIZE, reinterpret_cast<const char*>(fixed_));
}

void Q418_FILE::readCountersRecord() {
    ENGINE_ROUTINE;
    std::uint8_t bytes[Q418_COUNTERS_SIZE];
    disk_file_->read(base_ + Q418_OFF_COUNTERS, Q418_COUNTERS_SIZE, reinterpret_cast<char*>(bytes));
    if (statusFailed()) return;
    counters_[0] = getI32(bytes);
    counters_[1] = getI32(bytes + 4);
    setDiskPageCount(counters_[0]);
}

void Q418_FILE::writeCountersRecord() {
    ENGINE_ROUTINE;
    std::uint8_t bytes[Q418_COUNTERS_SIZE];
    putU32(bytes, counters_[0]);
    putU32(bytes + 4, counters_[1]);
    disk_file_->write(base_ + Q418_OFF_COUNTERS, Q418_COUNTERS_SIZE, reinterpret_cast<const char*>(bytes));
}

void Q418_FILE::readCounters(char* buffer) {
    ENGINE_ROUTINE;
    disk_file_->read(base_ + Q418_OFF_COUNTERS, Q418_COUNTERS_SIZE, buffer);
}

void Q418_FILE::markWriting() {
    ENGINE_ROUTINE;
    const char marker[Q418_MARKER_SIZE] = {static_cast<char>(Q418_WRITING), 0, 0, 0, 0, 0};
    disk_file_->write(base_ + Q418_OFF_MARKER, Q418_MARKER_SIZE, marker);
}

void Q418_FILE::clearWriting() {
    ENGINE_ROUTINE;
    const char marker[Q418_MARKER_SIZE] = {0, 0, 0, 0, 0, 0};
    disk_file_->write(base_ + Q418_OFF_MARKER, Q418_MARKER_SIZE, marker);
}

std::int64_t Q418_FILE::linkedBase(std::int64_t* content_length) {
    ENGINE_ROUTINE;
    const std::int64_t base = disk_file_->fileOffset(file_id_);
    if (statusFailed()) return -1;
    const std::int64_t content = base < 0 ? 0 : disk_file_->viewContentLength();
    if (content_length) *content_length = content;
    // The container must lie inside the disk file with its whole header area.
    if (base < 0 || base + Q418_HEADER_AREA > content) {
        reportUnsupported(LOC_READ_LINK);
        return -1;
    }
    return base;
}

void Q418_FILE::readLinkInfo() {
    ENGINE_ROUTINE;
    const std::int64_t base = linkedBase();
    if (statusFailed()) return;
    std::uint8_t link[Q418_LINK_SIZE];
    disk_file_->read(base + Q418_OFF_LINK, Q418_LINK_SIZE, reinterpret_cast<char*>(link));
    if (statusFailed()) return;
    base_ = base;
    last_ = getI16(link + 2);
    length_ = getI32(link + 8);
}

void Q418_FILE::writeLinkInfo() {
    ENGINE_ROUTINE;
    std::uint8_t link[Q418_LINK_SIZE];
    putU16(link, file_id_);
    putU16(link + 2, last_);
    putU32(link + 4, static_cast<std::int32_t>(base_));
    putU32(link + 8, length_);
    disk_file_->write(base_ + Q418_OFF_LINK, Q418_LINK_SIZE, reinterpret_cast<const char*>(link));
}

void Q418_FILE::_checkHeader(std::int64_t content_length) {
    ENGINE_ROUTINE;
    const std::int32_t page_size = getI32(fixed_ + Q418_OFF_PAGE_SIZE);
    const std::int32_t appl_length = getI32(fixed_ + Q418_OFF_APPL_LENGTH);
    const bool sound = std::memcmp(fixed_, MAGIC, sizeof MAGIC) == 0 &&
                       getI32(fixed_ + Q418_OFF_VERSION) == Q418_VERSION && page_size > 0 &&
                       page_size <= Q418_MAX_PAGE_SIZE && appl_length >= 0 &&
                       appl_length <= Q418_MAX_APPL_HEADER && counters_[0] >= 0 && counters_[1] >= 0 &&
                       length_ >= 0;
    if (!sound) {
        reportUnsupported(LOC_CHECK_HEADER);
        return;
    }
    const std::int64_t length =
        length_ != 0 ? length_ : static_cast<std::int64_t>(page_size) * counters_[0] + Q418_HEADER_AREA;
    if (length < Q418_HEADER_AREA ||
        base_ + length > (content_length >= 0 ? content_length : disk_file_->viewContentLength())) {
        reportUnsupported(LOC_CHECK_HEADER);
    }
}

// ---------------------------------------------------------------------------
// Per-level state

std::int32_t Q418_FILE::levelIndex() const noexcept {
    if (!page_cache_ || level_array_size_ <= 0) return 0;
    const std::int32_t index = page_cache_->viewLevelIndex();
    return std::clamp(index, 0, level_array_size_ - 1);
}

std::int32_t Q418_FILE::viewLevelPageCount(std::int32_t index) const noexcept {
    return level_counts_ && index >= 0 && index < level_array_size_ ? level_counts_[index] : 0;
}

const char* Q418_FILE::viewApplHeaderCopy(std::int32_t index) const noexcept {
    return header_copies_ && index >= 0 && index < level_array_size_ ? header_copies_[index] : nullptr;
}

void Q418_FILE::copyHeader(std::int32_t to, std::int32_t from) noexcept {
    if (!header_copies_ || to == from || to < 0 || from < 0 || to >= level_array_size_ ||
        from >= level_array_size_ || !header_copies_[to] || !header_copies_[from])
        return;
    std::memcpy(header_copies_[to], header_copies_[from], static_cast<std::size_t>(copies_length_) + 1);
}

void Q418_FILE::_createApplHeaderArr(std::int32_t length) {
    ENGINE_ROUTINE;
    if (!header_copies_) return;
    if (length < 0) length = 0;
    for (std::int32_t i = 0; i < level_array_size_; ++i) {
        if (header_copies_[i] && length != copies_length_) {
            delete[] header_copies_[i];
            header_copies_[i] = nullptr;
        }
    }
    copies_length_ = length;
    for (std::int32_t i = 0; i < level_array_size_; ++i) {
        if (header_copies_[i]) continue;
        header_copies_[i] = new (std::nothrow) char[static_cast<std::size_t>(length) + 1]();
        if (!header_copies_[i]) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_APPL_ARR);
            return;
        }
    }
}

void Q418_FILE::_setApplHeaderCopies(std::int32_t length, const char* header) {
    ENGINE_ROUTINE;
    if (header_copies_ && header) {
        char copy[Q418_MAX_APPL_HEADER + 1] = {};
        const std::int32_t n = std::clamp(std::min(length, copies_length_), 0, Q418_MAX_APPL_HEADER);
        std::memcpy(copy, header, static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < level_array_size_; ++i) {
            if (header_copies_[i]) std::memcpy(header_copies_[i], copy, static_cast<std::size_t>(n) + 1);
        }
    }
    if (page_cache_) page_cache_->rollback();
}

void Q418_FILE::readApplHeader(std::int32_t offset, std::int32_t length, char* buffer) {
    ENGINE_ROUTINE;
    if (offset < 0 || length < 0 || static_cast<std::int64_t>(offset) + length > copies_length_ || !header_copies_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_READ_APPL);
        return;
    }
    const char* copy = header_copies_[levelIndex()];
    if (copy && length > 0) std::memcpy(buffer, copy + offset, static_cast<std::size_t>(length));
}

void Q418_FILE::writeApplHeader(std::int32_t offset, std::int32_t length, const char* data, Boolean to_disk) {
    ENGINE_ROUTINE;
    if (offset < 0 || length < 0 || static_cast<std::int64_t>(offset) + length > copies_length_ || !header_copies_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_WRITE_APPL);
        return;
    }
    if (to_disk && length > 0) {
        UPDATE update;
        update.location = LOC_WRITE_APPL;
        update.header = data;
        update.header_offset = offset;
        update.header_length = length;
        writeCrashSafely(update);
        if (statusFailed()) return;
    }
    char* copy = header_copies_[levelIndex()];
    if (copy && length > 0) std::memcpy(copy + offset, data, static_cast<std::size_t>(length));
}

void Q418_FILE::isModified(Boolean* modified) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    Boolean open = FALSE;
    if (page_cache_) page_cache_->isLevelOpen(&open);
    if (open) {
        *modified = TRUE;
        return;
    }
    char on_disk[Q418_MAX_APPL_HEADER + 1] = {};
    if (copies_length_ > 0) {
        disk_file_->read(base_ + Q418_OFF_APPL_HEADER, copies_length_, on_disk);
        if (statusFailed()) return;
    }
    const char* copy = header_copies_ ? header_copies_[levelIndex()] : nullptr;
    *modified = copy && std::memcmp(on_disk, copy, static_cast<std::size_t>(copies_length_)) != 0 ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Creation

// The lock taken and the disk file made; on failure the lock is dropped again.
void Q418_FILE::beginNewFile() {
    ENGINE_ROUTINE;
    // A file that another editor holds is not written over.
    takeLock(LOC_VALIDATE, TRUE);
    if (statusFailed()) return;
    if (disk_file_->viewOpenCount() == 0) {
        // The disk file is made anew: a journal beside it belongs to the file
        // it replaces and must never be applied to the new one.
        removeJournal();
    } else {
        // Another container of the disk file is open: the file stays, and a
        // journal of one of its containers is dealt with as an opener would.
        _recover(LOC_CREATE);
    }
    if (!statusFailed()) disk_file_->create();
    if (statusFailed()) dropLock();
}

// After the disk file is gone: page cache and header dropped, nothing open,
// the lock released.
void Q418_FILE::dropOpenState() {
    ENGINE_ROUTINE;
    releasePageCache();
    destroyHeader();
    page_size_ = -1;
    open_count_ = 0;
    editing_ = soft_ = dirty_ = FALSE;
    dropLock();
}

// Undoes a failed creation: the disk file removed, cache and header dropped,
// the lock released.
void Q418_FILE::abandonNewFile() {
    ENGINE_ROUTINE;
    disk_file_->close();
    disk_file_->remove();
    dropOpenState();
}

// A fresh header written over the header area: magic, version, time,
// processor, page size, application header length, then the counters. The
// file is left marked as being written.
void Q418_FILE::writeNewHeader(std::int32_t applHdrLen, std::int32_t pageSize, std::int32_t pageCount) {
    ENGINE_ROUTINE;
    if (fixed_) {
        reset();
        if (statusFailed()) return;
    }
    createHeader();
    if (statusFailed()) return;
    {
        const char zeros[Q418_HEADER_AREA] = {};
        disk_file_->write(base_, Q418_HEADER_AREA, zeros);
        if (statusFailed()) return;
    }
    std::memcpy(fixed_, MAGIC, sizeof MAGIC);
    putU32(fixed_ + Q418_OFF_VERSION, Q418_VERSION);
    putU32(fixed_ + Q418_OFF_TIME, static_cast<std::int32_t>(std::time(nullptr)));
    putU32(fixed_ + Q418_OFF_PROCESSOR, q418ProcessorWord());
    putU32(fixed_ + Q418_OFF_PAGE_SIZE, pageSize);
    putU32(fixed_ + Q418_OFF_APPL_LENGTH, applHdrLen);
    markWriting();
    if (statusFailed()) return;
    writeFixed();
    if (statusFailed()) return;
    counters_[0] = pageCount;
    counters_[1] = 0;
    setDiskPageCount(pageCount);
    writeCountersRecord();
}

// The writing mark cleared, the page cache and the empty application header
// copies made, and the new file open for editing.
void Q418_FILE::finishNewFile(std::int32_t applHdrLen, std::int32_t pageSize, std::int32_t pageCount) {
    ENGINE_ROUTINE;
    clearWriting();
    if (statusFailed()) return;
    page_size_ = pageSize;
    fetchPageCache(-1);
    if (statusFailed()) return;
    _createApplHeaderArr(applHdrLen);
    if (statusFailed()) return;
    for (std::int32_t i = 0; i < level_array_size_; ++i) {
        if (header_copies_[i]) std::memset(header_copies_[i], 0, static_cast<std::size_t>(applHdrLen) + 1);
    }
    editing_ = TRUE;
    open_count_ = 1;
    for (std::int32_t i = 0; i < std::min<std::int32_t>(4, level_array_size_); ++i) level_counts_[i] = pageCount;
    noteFileCounter();
}

void Q418_FILE::create(std::int32_t applHdrLen, std::int32_t pageSize, std::int32_t pageCount,
                       std::int32_t patternLen, char* pattern) {
    ENGINE_ROUTINE;
    const bool with_pattern = pattern != nullptr && patternLen > 0;
    // The header keeps the base offset in 32 bits: a container beyond that is
    // refused, never cut.
    const bool sound = disk_file_ && applHdrLen >= 0 && applHdrLen <= Q418_MAX_APPL_HEADER && pageSize > 0 &&
                       pageSize <= Q418_MAX_PAGE_SIZE && pageCount >= 0 && base_ >= 0 && base_ <= INT32_MAX &&
                       (!with_pattern || (packed_ ? patternLen >= 2 : pageSize % patternLen == 0));
    if (!sound) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_CREATE);
        return;
    }
    beginNewFile();
    if (statusFailed()) return;
    mirror_end_ = 0;  // a new data area: what was mirrored is no longer its bytes

    const auto fail = [&]() {
        openLevel();
        abandonNewFile();
        for (std::int32_t i = 0; level_counts_ && i < level_array_size_; ++i) level_counts_[i] = 0;
    };

    if (disk_file_->viewLength() < base_) {
        disk_file_->SetLength(base_);
        if (statusFailed()) return fail();
    }
    writeNewHeader(applHdrLen, pageSize, pageCount);
    if (statusFailed()) return fail();
    if (packed_) {
        const std::int64_t length = packed_->viewColorDataSize() + Q418_HEADER_AREA;
        if (length > INT32_MAX || length < Q418_HEADER_AREA) {
            reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_CREATE);
            return fail();
        }
        length_ = static_cast<std::int32_t>(length);
    }
    writeLinkInfo();
    if (statusFailed()) return fail();

    const std::int64_t total = length_ != 0 ? length_
                                            : static_cast<std::int64_t>(pageSize) * pageCount + Q418_HEADER_AREA;
    if (pageCount > 0) {
        if (with_pattern) {
            std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<std::size_t>(pageSize)]);
            if (!buffer) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
                return fail();
            }
            ENGINE_HOST* host = engineHost();
            if (host) {
                host->progressBegin();
                if (statusFailed()) return fail();  // stopped by the user
            }
            if (!packed_) {
                for (std::int32_t at = 0; at < pageSize; at += patternLen) {
                    std::memcpy(buffer.get() + at, pattern, static_cast<std::size_t>(patternLen));
                }
                for (std::int32_t n = 0; n < pageCount; ++n) {
                    if (host) {
                        host->progressReportCount(n, pageCount);
                        if (!statusFailed()) host->updateBeachBall();
                        if (statusFailed()) break;
                    }
                    disk_file_->write(base_ + Q418_HEADER_AREA + static_cast<std::int64_t>(n) * pageSize, pageSize,
                                      buffer.get());
                    if (statusFailed()) break;
                }
            } else {
                // Stored pixels lack their first byte.
                const std::int32_t pixel = patternLen - 1;
                const std::int32_t block = pageSize / pixel * pixel;
                for (std::int32_t at = 0; at + pixel <= block; at += pixel) {
                    std::memcpy(buffer.get() + at, pattern + 1, static_cast<std::size_t>(pixel));
                }
                const std::int64_t area = total - Q418_HEADER_AREA;
                const std::int64_t blocks = block > 0 ? (area + block - 1) / block : 0;
                for (std::int64_t b = 0; b < blocks; ++b) {
                    if (host) {
                        host->progressReportCount(static_cast<std::int32_t>(std::min<std::int64_t>(b, INT32_MAX)),
                                                  static_cast<std::int32_t>(std::min<std::int64_t>(blocks, INT32_MAX)));
                        if (!statusFailed()) host->updateBeachBall();
                        if (statusFailed()) break;
                    }
                    const std::int64_t count = std::min<std::int64_t>(block, area - b * block);
                    disk_file_->write(base_ + Q418_HEADER_AREA + b * block, count, buffer.get());
                    if (statusFailed()) break;
                }
            }
            if (host) {
                if (statusFailed()) {
                    fail();               // opens this routine's clean-up level
                    host->progressEnd();  // a stop there adds nothing
                    return;
                }
                host->progressEnd();
            }
            if (statusFailed()) return fail();
        } else if (disk_file_->viewLength() < base_ + total) {
            disk_file_->SetLength(base_ + total);
            if (statusFailed()) return fail();
        }
    }
    finishNewFile(applHdrLen, pageSize, pageCount);
    if (statusFailed()) return fail();
    area_as_made_ = !with_pattern;
}

void Q418_FILE::createFrom(Q418_FILE* source) {
    ENGINE_ROUTINE;
    if (!source || !source->fixed_ || !source->counters_ || !disk_file_ || base_ < 0 || base_ > INT32_MAX) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_CREATE_FROM);
        return;
    }
    const std::int32_t pageSize = source->page_size_ > 0 ? source->page_size_ : getI32(source->fixed_ + Q418_OFF_PAGE_SIZE);
    const std::int32_t applHdrLen = source->viewApplHeaderLength();
    const std::int32_t pageCount = source->viewPageCount();
    beginNewFile();
    if (statusFailed()) return;
    dropMirror();
    const auto fail = [&]() {
        openLevel();
        abandonNewFile();
    };
    writeNewHeader(applHdrLen, pageSize, pageCount);
    if (statusFailed()) return fail();
    writeLinkInfo();
    if (statusFailed()) return fail();
    OS_FILE::copyBlock(source->disk_file_, disk_file_, source->base_ + Q418_HEADER_AREA, base_ + Q418_HEADER_AREA,
                       static_cast<std::int64_t>(pageSize) * pageCount);
    if (statusFailed()) return fail();
    finishNewFile(applHdrLen, pageSize, pageCount);
    if (statusFailed()) return fail();
}

// ---------------------------------------------------------------------------
// Opening and closing

void Q418_FILE::readAndSetUp(std::int32_t no_levels, std::uint8_t* marker) {
    ENGINE_ROUTINE;
    createHeader();
    if (statusFailed()) return;
    // The whole header area in one read once the container's place is
    // known: the fixed part, counters, marker, link and application header.
    std::int64_t content_length = -1;
    std::uint8_t head[Q418_HEADER_AREA];
    std::int64_t base = -1;
    bool whole = false;
    if (disk_file_->isOpen()) {
        // The walk to the container reads its header area on the way.
        content_length = disk_file_->viewContentLength();
        OS_FILE::HEADER_AREA_READ area;
        area.bytes = head;
        area.size = Q418_HEADER_AREA;
        area.content = content_length;
        base = disk_file_->fileOffsetWithOrWithoutFeedBack(file_id_, TRUE, &area);
        if (statusFailed()) return;
        whole = area.whole;
        // The container must lie inside the disk file with its whole header
        // area.
        if (base < 0 || base + Q418_HEADER_AREA > content_length) {
            reportUnsupported(LOC_READ_LINK);
            return;
        }
    } else {
        base = linkedBase(&content_length);
        if (statusFailed()) return;
    }
    if (!whole) {
        disk_file_->read(base, Q418_HEADER_AREA, reinterpret_cast<char*>(head));
        if (statusFailed()) return;
    }
    base_ = base;
    last_ = getI16(head + Q418_OFF_LINK + 2);
    length_ = getI32(head + Q418_OFF_LINK + 8);
    std::memcpy(fixed_, head, Q418_FIXED_SIZE);
    counters_[0] = getI32(head + Q418_OFF_COUNTERS);
    counters_[1] = getI32(head + Q418_OFF_COUNTERS + 4);
    setDiskPageCount(counters_[0]);
    if (marker) std::memcpy(marker, head + Q418_OFF_MARKER, Q418_MARKER_SIZE);
    // The length read before the walk: only the header area was read since.
    _checkHeader(content_length);
    if (statusFailed()) return;
    page_size_ = getI32(fixed_ + Q418_OFF_PAGE_SIZE);
    fetchPageCache(no_levels);
    if (statusFailed()) return;
    const std::int32_t appl_length = viewApplHeaderLength();
    setUpApplHeaderCopies(appl_length, reinterpret_cast<const char*>(head + Q418_OFF_APPL_HEADER));
}

// The application header read from disk into every level's copy, and the
// page count into the level counts.
void Q418_FILE::readApplHeaderCopies() {
    ENGINE_ROUTINE;
    const std::int32_t appl_length = viewApplHeaderLength();
    char header[Q418_MAX_APPL_HEADER + 1] = {};
    if (appl_length > 0 && appl_length <= Q418_MAX_APPL_HEADER) {
        disk_file_->read(base_ + Q418_OFF_APPL_HEADER, appl_length, header);
        if (statusFailed()) return;
    }
    setUpApplHeaderCopies(appl_length, header);
}

// Every level's copy := the application header as read (appl_length bytes
// at bytes, the rest zero), the page count into the level counts.
void Q418_FILE::setUpApplHeaderCopies(std::int32_t appl_length, const char* bytes) {
    ENGINE_ROUTINE;
    char header[Q418_MAX_APPL_HEADER + 1] = {};
    if (appl_length > 0 && appl_length <= Q418_MAX_APPL_HEADER)
        std::memcpy(header, bytes, static_cast<std::size_t>(appl_length));
    _createApplHeaderArr(appl_length);
    if (statusFailed()) return;
    _setApplHeaderCopies(appl_length, header);
    if (statusFailed()) return;
    for (std::int32_t i = 0; i < std::min<std::int32_t>(4, level_array_size_); ++i) level_counts_[i] = counters_[0];
}

// Undoes a failed readAndSetUp: header and page cache dropped, the disk file
// closed.
void Q418_FILE::undoSetUp() {
    ENGINE_ROUTINE;
    destroyHeader();
    disk_file_->close();
    releasePageCache();
    page_size_ = -1;
}

// The editor's way in: the lock taken, a leftover journal dealt with, the
// disk file opened for update, the header read and the file checked for an
// interrupted save. On failure all of it is undone and the lock dropped.
void Q418_FILE::lockAndSetUp(const char* location, std::int32_t no_levels) {
    ENGINE_ROUTINE;
    // Another container of this disk file holds the lock and the file open
    // for update: the file's head was looked at when that lock was taken and
    // nobody else has written it since (an image read from an envelope
    // still answers at once below).
    const bool head_known = !locked_ && disk_file_->isLockedForEditing() && disk_file_->isUpdateMode() &&
                            disk_file_->viewOpenCount() > 0 && !disk_file_->viewImage();
    takeLock(location, FALSE);
    if (statusFailed()) return;
    if (!head_known && disk_file_->carriesEnvelope()) {
        reportCompressed(disk_file_, location);
        dropLock();
        return;
    }
    _recover(location);
    if (statusFailed()) {
        dropLock();
        return;
    }
    disk_file_->acquireForUpdate();
    if (statusFailed()) {
        dropLock();
        return;
    }
    // The marker as the header area was read: the lock keeps every other
    // writer out since.
    std::uint8_t marker[Q418_MARKER_SIZE] = {};
    readAndSetUp(no_levels, marker);
    if (!statusFailed() && marker[0] == Q418_WRITING) reportHalfWritten(location);
    if (statusFailed()) {
        openLevel();
        undoSetUp();
        dropLock();
        return;
    }
    noteFileCounter();
}

void Q418_FILE::open() {
    ENGINE_ROUTINE;
    if (!disk_file_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_OPEN);
        return;
    }
    if (open_count_ == 0) {
        bool recovered = false;
        for (int waited = 0;; waited += BUSY_STEP_MS) {
            // A journal left by a crashed editor is dealt with first, unless
            // an editor is at work on the file right now.
            if (journalExists(disk_file_)) {
                Boolean in_use = FALSE;
                if (disk_file_->lockForEditing(FALSE, &in_use)) {
                    _recover(LOC_OPEN);
                    disk_file_->unlockForEditing();
                    if (statusFailed()) return;
                    recovered = true;
                }
            }
            disk_file_->acquireForReading();
            if (statusFailed()) return;
            readAndSetUp(-1);
            FILE_STATE state;
            if (!statusFailed()) readFileState(&state);
            if (statusFailed()) {
                openLevel();
                undoSetUp();
                return;
            }
            // What was read is one state of the file when no update was in
            // progress and none ended meanwhile.
            if (!state.marked && state.counter == counters_[1] && state.page_count == counters_[0]) {
                noteFileCounter();
                break;
            }
            undoSetUp();
            if (statusFailed()) return;
            if (state.marked && !editorAtWork()) {
                // Left marked by an editor that is gone: a journal found now
                // is dealt with once more; without one nothing can be done.
                if (journalExists(disk_file_) && !recovered) continue;
                reportHalfWritten(LOC_OPEN);
                return;
            }
            if (waited >= Q418_BUSY_WAIT_MS) {
                reportError(Q418_FILE_BUSY,
                            ("The file " + pathTextOf(disk_file_) +
                             " is being saved by another program; try again in a moment")
                                .c_str(),
                            LOC_OPEN);
                return;
            }
            waitAMoment();
        }
    }
    ++open_count_;
}

void Q418_FILE::acquire() {
    ENGINE_ROUTINE;
    if (!disk_file_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_ACQUIRE);
        return;
    }
    if (open_count_ == 0) {
        lockAndSetUp(LOC_ACQUIRE, -1);
        if (statusFailed()) return;
    } else if (!editing_) {
        // A reader becomes an editor: the file may have moved on meanwhile.
        if (refusesWrites(LOC_ACQUIRE)) return;
        takeLock(LOC_ACQUIRE, FALSE);
        if (statusFailed()) return;
        VL_PATH journal;
        journalPathOf(disk_file_->viewPath(), &journal);
        // (The journal the editors of the disk file keep is no leftover.)
        const bool had_journal = OS_FILE::isExisting(&journal) != FALSE && !keptJournal(journal);
        _recover(LOC_ACQUIRE);
        if (!statusFailed()) checkMarker(LOC_ACQUIRE);
        if (statusFailed()) {
            dropLock();
            return;
        }
        std::uint8_t counters[Q418_COUNTERS_SIZE];
        readCounters(reinterpret_cast<char*>(counters));
        if (statusFailed()) {
            dropLock();
            return;
        }
        if (had_journal || getI32(counters + 4) != counters_[1]) {
            if (page_cache_) page_cache_->refreshCache();
            counters_[0] = getI32(counters);
            counters_[1] = getI32(counters + 4);
            setDiskPageCount(counters_[0]);
            char header[Q418_MAX_APPL_HEADER + 1] = {};
            if (copies_length_ > 0) disk_file_->read(base_ + Q418_OFF_APPL_HEADER, copies_length_, header);
            if (!statusFailed()) _setApplHeaderCopies(copies_length_, header);
            for (std::int32_t i = 0; i < std::min<std::int32_t>(4, level_array_size_); ++i) {
                level_counts_[i] = counters_[0];
            }
            if (statusFailed()) {
                dropLock();
                return;
            }
            noteFileCounter();
        }
    }
    open_count_ = 1;
    editing_ = TRUE;
}

void Q418_FILE::softAcquire(std::int32_t levels) {
    ENGINE_ROUTINE;
    if (!disk_file_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_SOFT_ACQUIRE);
        return;
    }
    if (open_count_ > 0) {
        // Opened anew: what this container holds goes first.
        releasePageCache();
        disk_file_->close();
        if (statusFailed()) return;
        open_count_ = 0;
        editing_ = soft_ = FALSE;
    }
    lockAndSetUp(LOC_SOFT_ACQUIRE, levels);
    if (statusFailed()) return;
    page_cache_->setSoftMode(TRUE);
    open_count_ = 1;
    soft_ = TRUE;
}

void Q418_FILE::release() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (editing_) {
        if (page_cache_) {
            page_cache_->rollback();
            if (statusFailed()) return;
        }
        dirty_ = FALSE;
        editing_ = FALSE;
    }
    soft_ = FALSE;
    dropLock();
}

void Q418_FILE::close() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (source_) detachSource();
    area_as_made_ = false;
    if (dirty_) {
        if (page_cache_) {
            page_cache_->rollback();
            if (statusFailed()) return;
        }
        dirty_ = FALSE;
    }
    if (open_count_ <= 0) {
        printWarning(LOC_CLOSE, ("The file " + pathTextOf(disk_file_) + " is not open").c_str());
        return;
    }
    editing_ = FALSE;
    if (open_count_ == 1) {
        disk_file_->close();
        const bool failed = statusFailed();
        if (failed) openLevel();
        releasePageCache();
        if (failed) {
            --open_count_;
            soft_ = FALSE;
            dropLock();
            return;
        }
    }
    --open_count_;
    soft_ = FALSE;
    dropLock();
}

void Q418_FILE::remove() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (open_count_ > 0) {
        disk_file_->close();
        if (statusFailed()) clearError();
        printWarning(LOC_REMOVE, ("The file " + pathTextOf(disk_file_) + " is open").c_str());
    }
    disk_file_->remove();
    removeJournal();
    dropOpenState();
}

void Q418_FILE::destroy() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (open_count_ > 0) {
        disk_file_->close();
        if (statusFailed()) clearError();
    } else {
        printWarning(LOC_DESTROY, ("The file " + pathTextOf(disk_file_) + " is not open").c_str());
    }
    disk_file_->remove();
    removeJournal();
    dropOpenState();
}

// ---------------------------------------------------------------------------
// Identity and moving

void Q418_FILE::viewKey(Q418_FILE_KEY* key) {
    ENGINE_ROUTINE;
    key->creation_time = viewCreationTime();
    key->file_id = file_id_;
    key->setPath(disk_file_ ? disk_file_->viewPath() : nullptr);
}

void Q418_FILE::verifyFile(Boolean* found) {
    ENGINE_ROUTINE;
    const bool opened_here = !disk_file_->isOpen();
    if (opened_here) {
        disk_file_->acquireForReading();
        if (statusFailed()) return;
    }
    const std::int64_t offset = disk_file_->fileOffsetWithOrWithoutFeedBack(file_id_, TRUE);
    const bool failed = statusFailed();
    if (failed) openLevel();
    if (opened_here) disk_file_->close();
    if (failed) return;
    if (statusFailed()) return;
    *found = offset >= 0 ? TRUE : FALSE;
}

void Q418_FILE::peekApplHeader(std::int32_t length, char** header, char* buffer, Boolean* found) {
    ENGINE_ROUTINE;
    *found = FALSE;
    if (length < 0 || base_ < 0) return;
    char* data = nullptr;
    Boolean read_ok = FALSE;
    disk_file_->readHead(base_ + Q418_OFF_APPL_HEADER + length, &data, buffer, &read_ok);
    if (!read_ok) return;
    // This container's own header, at its base offset.
    const auto* head = reinterpret_cast<const std::uint8_t*>(buffer + base_);
    if (std::memcmp(head, MAGIC, sizeof MAGIC) != 0 || getI32(head + Q418_OFF_VERSION) != Q418_VERSION) return;
    *header = buffer + base_ + Q418_OFF_APPL_HEADER;
    *found = TRUE;
}

Boolean Q418_FILE::isQ418File(VL_PATH* path) {
    ENGINE_ROUTINE;
    char head[Q418_HEADER_SIZE];
    OS_FILE::readFromPath(0, Q418_HEADER_SIZE, head, path);
    if (statusFailed()) return FALSE;
    return std::memcmp(head, MAGIC, sizeof MAGIC) == 0 ? TRUE : FALSE;
}

void Q418_FILE::readApplHeaderOfPath(std::int32_t offset, std::int32_t length, char* buffer, VL_PATH* path) {
    ENGINE_ROUTINE;
    OS_FILE::readFromPath(offset, length, buffer, path);
}

void Q418_FILE::restamp() {
    ENGINE_ROUTINE;
    const bool opened_here = open_count_ == 0;
    if (opened_here) {
        disk_file_->acquireForUpdate();
        if (statusFailed()) return;
        createHeader();
    }
    if (!statusFailed()) readLinkInfo();
    if (!statusFailed()) readFixed();
    if (!statusFailed()) {
        putU32(fixed_ + Q418_OFF_TIME, static_cast<std::int32_t>(std::time(nullptr)));
        putU32(fixed_ + Q418_OFF_PROCESSOR, q418ProcessorWord());
        writeFixed();
    }
    if (opened_here) {
        const bool failed = statusFailed();
        if (failed) openLevel();
        disk_file_->close();
        if (failed) return;
    }
}

// The open file's page cache filed under the file's present key.
void Q418_FILE::rekeyPageCache() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (open_count_ > 0 && page_cache_ && cache_manager_) {
        Q418_FILE_KEY key;
        viewKey(&key);
        if (statusFailed()) return;
        cache_manager_->setKey(page_cache_, &key);
    }
}

void Q418_FILE::changeTo(VL_PATH* path, Boolean delete_old) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    restoreEarlyPages();  // the file at the new path holds none of them
    if (statusFailed()) return;
    disk_file_->changePath(path, delete_old);
    if (statusFailed()) return;
    restamp();
    if (statusFailed()) return;
    rekeyPageCache();
}

void Q418_FILE::changeTo(OS_FILE* disk_file) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!disk_file || disk_file == disk_file_) return;
    restoreEarlyPages();  // the new file holds none of them
    if (statusFailed()) return;
    const bool was_locked = locked_ != FALSE;
    if (open_count_ > 0) {
        disk_file_->close();
        if (statusFailed()) return;
    }
    dropLock();
    if (owns_disk_file_ && disk_file_->viewOpenCount() == 0) delete disk_file_;
    disk_file_ = disk_file;
    owns_disk_file_ = TRUE;
    if (was_locked) {
        takeLock(LOC_ACQUIRE, FALSE);
        if (statusFailed()) return;
    }
    if (open_count_ > 0) {
        disk_file_->acquireForUpdate();
        if (statusFailed()) return;
    }
    restamp();
    if (statusFailed()) return;
    rekeyPageCache();
}

void Q418_FILE::switchTo(VL_PATH* path) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    restoreEarlyPages();  // the file at the new path holds none of them
    if (statusFailed()) return;
    disk_file_->changePath(path, FALSE);
    if (statusFailed()) return;
    restamp();
    if (statusFailed()) return;
    if (open_count_ == 0) return;
    releasePageCache();
    readFixed();
    if (statusFailed()) return;
    page_size_ = getI32(fixed_ + Q418_OFF_PAGE_SIZE);
    fetchPageCache(-1);
    if (statusFailed()) return;
    readCountersRecord();
    if (statusFailed()) return;
    readApplHeaderCopies();
}

void Q418_FILE::renameTo(VL_PATH* path) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    // A provisional file is on the device whole before it takes the name.
    if (disk_file_->isProvisional()) {
        const bool opened_here = !disk_file_->isOpen();
        if (opened_here) disk_file_->accessDiskFile(OS_FILE_MODE_READ);
        if (!statusFailed()) disk_file_->sync();
        const bool failed = statusFailed();
        if (opened_here && disk_file_->isOpen()) {
            if (failed) openLevel();
            disk_file_->close();
            if (failed) clearError();
        }
        if (failed || statusFailed()) return;
        disk_file_->setProvisional(FALSE);
    }
    disk_file_->renameTo(path);
    if (statusFailed()) return;
    rekeyPageCache();
}

// ---------------------------------------------------------------------------
// Pages

bool Q418_FILE::needsLoad(const PAGE* page) const noexcept {
    return page->isBlank() || page->viewCommitStamp() < viewCommitCounter();
}

// Reads the page in when load is set; a page that cannot be read is handed
// back to the cache.
void Q418_FILE::loadIf(PAGE* page, bool load) {
    ENGINE_ROUTINE;
    if (!load) return;
    readPage(page);
    if (statusFailed()) {
        openLevel();
        page_cache_->freePage(page);
    }
}

// Before a page is edited at the base level the application header copies
// follow level 0's copy. The level index before the edit.
std::int32_t Q418_FILE::headerLevelBeforeEdit() {
    ENGINE_ROUTINE;
    const std::int32_t i = levelIndex();
    if (i == 0) _setApplHeaderCopies(copies_length_, viewApplHeaderCopy(0));
    return i;
}

// A level the edit opened starts with the header copy of level i.
void Q418_FILE::carryHeaderAfterEdit(std::int32_t i) noexcept {
    const std::int32_t j = levelIndex();
    if (j != i) copyHeader(j, i);
}

void Q418_FILE::pagePlace(std::int32_t page_number, std::int64_t* offset, std::int64_t* length) {
    ENGINE_ROUTINE;
    if (packed_) {
        std::int64_t o = 0;
        std::int32_t c = 0, r = 0, b = 0;
        BBOX box;
        packed_->viewPageGeometry(page_number, &o, &c, &r, &b, &box);
        if (statusFailed()) return;
        *offset = base_ + Q418_HEADER_AREA + o;
        *length = static_cast<std::int64_t>(c) * r * b;
        return;
    }
    *offset = base_ + Q418_HEADER_AREA + static_cast<std::int64_t>(page_number) * page_size_;
    *length = page_size_;
}

// Where a packed page is stored and how its pixels lie; a geometry whose
// pixels, expanded, the tile cannot hold is refused at location.
void Q418_FILE::packedPlace(std::int32_t page_number, const char* location, PACKED_PLACE* place) {
    ENGINE_ROUTINE;
    std::int64_t o = 0;
    std::int32_t c = 0, r = 0, b = 0;
    BBOX box;
    packed_->viewPageGeometry(page_number, &o, &c, &r, &b, &box);
    if (statusFailed()) return;
    const std::int64_t w = box.isEmpty() ? 0 : box.viewWidth();
    const std::int64_t stored = static_cast<std::int64_t>(c) * r * b;
    if (o < 0 || c < 0 || r < 0 || b < 0 || c > w || stored > page_size_ ||
        (r > 0 && (static_cast<std::int64_t>(r - 1) * w + c) * (b + 1) > page_size_)) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
        return;
    }
    *place = PACKED_PLACE{o, stored, w, c, r, b};
}

void Q418_FILE::readPage(PAGE* page) {
    ENGINE_ROUTINE;
    if (page) writeEarlyRunFor(page->viewPageNumber());
    if (source_) {
        source_->readPage(page);
        return;
    }
    if (!requireCache(LOC_READ_PAGE)) return;
    const std::int32_t number = page->viewPageNumber();
    if (number < 0 || page->viewPageSize() != page_size_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_READ_PAGE);
        return;
    }
    const bool had_buffer = page->viewBuffer() != nullptr;
    if (!had_buffer) {
        // Read over in full: a plain page with zeros past the end of the
        // file, a packed one with zeros past its stored part.
        cache_manager_->viewPool()->allocate(page, FALSE);
        if (statusFailed()) return;
    }
    readIntoBuffer(page);
    if (statusFailed()) {
        // No bytes of unknown content stay with a page that is still blank:
        // a blank page's buffer holds zeros.
        openLevel();
        if (!had_buffer) {
            cache_manager_->viewPool()->freeBuffer(page);
        } else if (page->isBlank() && page->viewBuffer()) {
            std::memset(page->viewBuffer(), 0, static_cast<std::size_t>(page_size_));
        }
        return;
    }
    page->setBlank(FALSE);
    page->setCommitStamp(viewCommitCounter());
    cache_manager_->viewPool()->noteReadIn(page, true);
}

void Q418_FILE::readIntoBuffers(PAGE* const* run, std::int32_t count) {
    ENGINE_ROUTINE;
    // A reader (no lock, no image) reads between two looks at the marker and
    // counters: a page read while another process's update was in progress
    // is read again once it is over.
    const bool watch = !locked_ && !disk_file_->viewImage();
    for (int waited = 0;; waited += BUSY_STEP_MS) {
        FILE_STATE before;
        if (watch) {
            checkReadersView(&before, waited);
            if (statusFailed()) return;
            if (before.marked) {
                waitAMoment();
                continue;
            }
        }
        readRunBytes(run, count);
        if (statusFailed() || !watch) break;
        FILE_STATE after;
        readFileState(&after);
        if (statusFailed()) return;
        if (!after.marked && after.counter == before.counter && after.page_count == before.page_count) break;
    }
}

// A reader's look at the file before a page read: the marker and counters,
// state handed out. Another process's update in progress for longer than
// the wait: -13305 (busy). The file changed by another process since this
// reader read it: -13305 too, since its pages would mix two states.
void Q418_FILE::checkReadersView(FILE_STATE* state, int waited) {
    ENGINE_ROUTINE;
    readFileState(state);
    if (statusFailed()) return;
    if (state->marked) {
        if (waited < Q418_BUSY_WAIT_MS) return;
        reportError(Q418_FILE_BUSY,
                    ("The file " + pathTextOf(disk_file_) + " is being saved by another program; try again in a moment")
                        .c_str(),
                    LOC_READ_PAGE);
        return;
    }
    // (A change made in this process through a container sharing the page
    // cache is known to the cache.)
    if (state->counter != viewCommitCounter() && state->counter != page_cache_->viewFileCounter()) {
        reportError(Q418_FILE_BUSY,
                    ("The file " + pathTextOf(disk_file_) + " was changed by another program; open it again").c_str(),
                    LOC_READ_PAGE);
    }
}

// The page's bytes from the file into its buffer.
void Q418_FILE::readPageBytes(PAGE* page) {
    ENGINE_ROUTINE;
    const std::int32_t number = page->viewPageNumber();
    char* buffer = page->viewBuffer();
    if (packed_) {
        readRunBytes(&page, 1);
        return;
    }
    // Bytes beyond the end of the disk file were never written: pages
    // reserved but not committed read as zeros.
    const std::int64_t offset = base_ + Q418_HEADER_AREA + static_cast<std::int64_t>(number) * page_size_;
    const std::int64_t on_disk = std::clamp<std::int64_t>(readableEnd(page) - offset, 0, page_size_);
    if (on_disk > 0) {
        disk_file_->read(offset, on_disk, buffer);
        if (statusFailed()) return;
    }
    if (on_disk < page_size_) std::memset(buffer + on_disk, 0, static_cast<std::size_t>(page_size_ - on_disk));
}

namespace {

// The stored bytes of a run of packed pages on their way to the pages: kept
// for the thread's next run (at least bytes long; null when out of memory).
// It starts on a boundary of the system's memory pages: off the cache
// lines (as the heap's large blocks are, 16 bytes past a page) the kernel's
// copy into it and the spread's reads from it take about a twentieth
// longer.
constexpr std::align_val_t PACKED_RUN_ALIGNMENT{4096};

struct PACKED_RUN_FREE {
    void operator()(char* bytes) const noexcept { ::operator delete[](bytes, PACKED_RUN_ALIGNMENT); }
};

char* packedRunBuffer(std::int64_t bytes) noexcept {
    thread_local std::unique_ptr<char[], PACKED_RUN_FREE> kept;
    thread_local std::int64_t kept_size = 0;
    if (bytes > kept_size) {
        kept.reset();
        kept.reset(static_cast<char*>(
            ::operator new[](static_cast<std::size_t>(bytes), PACKED_RUN_ALIGNMENT, std::nothrow)));
        kept_size = kept ? bytes : 0;
    }
    return kept.get();
}

}  // namespace

void Q418_FILE::readRunBytes(PAGE* const* run, std::int32_t count) {
    ENGINE_ROUTINE;
    if (packed_) {
        // The stored bytes of pages that follow each other in the file come
        // in with one read, and are spread from there into the pages'
        // buffers (one more byte a pixel, 255 first).
        PACKED_PLACE places[READ_AHEAD_MAX];
        for (std::int32_t i = 0; i < count && i < READ_AHEAD_MAX; ++i) {
            packedPlace(run[i]->viewPageNumber(), LOC_READ_PAGE, &places[i]);
            if (statusFailed()) return;
        }
        for (std::int32_t first = 0; first < count;) {
            std::int32_t end = first + 1;
            std::int64_t bytes = places[first].stored;
            while (end < count && places[end].offset == places[end - 1].offset + places[end - 1].stored) {
                bytes += places[end++].stored;
            }
            char* stored = packedRunBuffer(std::max<std::int64_t>(bytes, 1));
            if (!stored) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_READ_PAGE);
                return;
            }
            if (bytes > 0) {
                disk_file_->read(base_ + Q418_HEADER_AREA + places[first].offset, bytes, stored);
                if (statusFailed()) return;
            }
            const auto* in = reinterpret_cast<const std::uint8_t*>(stored);
            for (std::int32_t i = first; i < end; ++i) {
                const PACKED_PLACE& at = places[i];
                spreadPackedPage(at.columns, at.rows, at.bytes, at.width, in,
                                 reinterpret_cast<std::uint8_t*>(run[i]->viewBuffer()), page_size_);
                in += at.stored;
            }
            first = end;
        }
        return;
    }
    if (count == 1) {
        readPageBytes(run[0]);
        return;
    }
    platform::ReadPiece pieces[READ_AHEAD_MAX];
    for (std::int32_t i = 0; i < count; ++i) {
        pieces[i] = platform::ReadPiece{run[i]->viewBuffer(), static_cast<std::size_t>(page_size_)};
    }
    disk_file_->readScatter(base_ + Q418_HEADER_AREA + static_cast<std::int64_t>(run[0]->viewPageNumber()) * page_size_,
                            pieces, static_cast<std::size_t>(count));
}

void Q418_FILE::loadRun(PAGE* page, std::int32_t window) {
    ENGINE_ROUTINE;
    const std::int32_t first = page->viewPageNumber();
    if (source_ || window <= 1 || first < 0 || page->viewPageSize() != page_size_) {
        loadIf(page, true);
        return;
    }
    // Only neighbours wholly on disk, within the pages the file has (packed
    // pages are all in the file from its creation).
    const std::int64_t start = base_ + Q418_HEADER_AREA + static_cast<std::int64_t>(first) * page_size_;
    const std::int64_t on_disk = packed_ ? READ_AHEAD_MAX : (readableEnd(nullptr) - start) / page_size_;
    const std::int32_t limit = static_cast<std::int32_t>(std::min<std::int64_t>(
        {window, READ_AHEAD_MAX, on_disk, static_cast<std::int64_t>(viewPageCount()) - first}));
    PAGE_POOL* pool = cache_manager_->viewPool();
    PAGE* run[READ_AHEAD_MAX];
    bool had_buffer[READ_AHEAD_MAX];
    std::int32_t count = 0;
    for (; count < limit; ++count) {
        PAGE* next = page;
        if (count > 0) {
            page_cache_->viewPage(first + count, &next);
            if (statusFailed()) {
                clearError();  // the neighbour stays for a later look
                break;
            }
            if (next->viewPageNumber() != first + count || next->viewPageSize() != page_size_ || !needsLoad(next)) {
                page_cache_->freePage(next);
                break;
            }
        }
        had_buffer[count] = next->viewBuffer() != nullptr;
        if (!had_buffer[count]) {
            // Read over in full: no zeros first.
            pool->allocate(next, FALSE);
            if (statusFailed()) {
                clearError();
                if (count > 0) page_cache_->freePage(next);
                break;
            }
        }
        run[count] = next;
    }
    const auto giveBack = [&](bool loaded) {
        for (std::int32_t i = 0; i < count; ++i) {
            if (loaded) {
                run[i]->setBlank(FALSE);
                run[i]->setCommitStamp(viewCommitCounter());
                pool->noteReadIn(run[i], i == 0);
            } else if (!had_buffer[i]) {
                pool->freeBuffer(run[i]);
            } else if (run[i]->isBlank()) {
                std::memset(run[i]->viewBuffer(), 0, static_cast<std::size_t>(page_size_));
            }
            if (i > 0) page_cache_->freePage(run[i]);
        }
    };
    if (count == 0) {
        // Not wholly on disk, or no buffer: the page alone, as any load.
        loadIf(page, true);
        return;
    }
    readIntoBuffers(run, count);
    if (statusFailed()) {
        openLevel();
        giveBack(false);
        page_cache_->freePage(page);
        return;
    }
    giveBack(true);
}

void Q418_FILE::viewPage(std::int32_t page_number, PAGE** page) {
    ENGINE_THREAD_ONLY("Q418_FILE::viewPage");
    ENGINE_ROUTINE;
    writeEarlyRunFor(page_number);
    if (level_type_ == 3) {
        editPage(page_number, page);
        return;
    }
    if (level_type_ < 1 || level_type_ > 6) {
        printWarning(LOC_VIEW_PAGE, "Invalid level type");
        return;
    }
    if (!requireCache(LOC_VIEW_PAGE)) return;
    PAGE* hit = nullptr;
    switch (level_type_) {
        case 4: page_cache_->viewUnmodPage(page_number, &hit); break;
        case 5: page_cache_->viewPreviousPage(page_number, &hit); break;
        case 6: page_cache_->viewMarkedPage(page_number, &hit); break;
        default: page_cache_->viewPage(page_number, &hit); break;
    }
    if (statusFailed()) return;
    const bool in_sequence = page_number == next_in_sequence_;
    if (!in_sequence) passed_from_ = page_number;
    if (level_type_ <= 2 && needsLoad(hit)) {
        // Pages viewed one after the other are read in growing runs.
        read_ahead_ = in_sequence ? std::min(read_ahead_ * 2, READ_AHEAD_MAX) : 1;
        // Within an announced run: the rest of it, and nothing beyond.
        if (page_number >= run_first_ && page_number < run_end_) {
            read_ahead_ = std::min(run_end_ - page_number, READ_AHEAD_MAX);
        }
        // Room for the run first: pages the sequence has passed (once the
        // pages read in fill the read limit), and pages read in before and
        // not wanted since, leave the unchanged level, so that their buffers
        // (still in the processor's cache when the sequence passed them),
        // page objects and list places serve the run. Nothing of the level
        // is in use here but the page handed out.
        PAGE_POOL* pool = cache_manager_->viewPool();
        PAGE_LIST_MGR* unchanged = page_cache_->viewLevel(PAGE_CACHE::UNCHANGED);
        const std::int64_t room = static_cast<std::int64_t>(read_ahead_) * page_size_;
        if (in_sequence && page_number - PASSED_KEPT > passed_from_) {
            pool->dropPassed(unchanged, passed_from_, page_number - PASSED_KEPT, room);
            passed_from_ = page_number - PASSED_KEPT;
        }
        pool->makeReadRoom(unchanged, room);
        loadRun(hit, read_ahead_);
    } else {
        const bool load = level_type_ > 2 && hit->isBlank();
        if (!load) cache_manager_->viewPool()->noteWantedAgain(hit);
        loadIf(hit, load);
    }
    if (statusFailed()) return;
    next_in_sequence_ = page_number + 1;
    *page = hit;
}

void Q418_FILE::viewBuiltPage(std::int32_t page_number, PAGE** page) {
    ENGINE_ROUTINE;
    writeEarlyRunFor(page_number);
    if (!requireCache(LOC_VIEW_PAGE)) return;
    PAGE* hit = nullptr;
    page_cache_->viewBuiltPage(page_number, &hit);
    if (statusFailed()) return;
    loadIf(hit, hit->isBlank() != FALSE);
    if (statusFailed()) return;
    *page = hit;
}

void Q418_FILE::editPage(std::int32_t page_number, PAGE** page) {
    ENGINE_THREAD_ONLY("Q418_FILE::editPage");
    ENGINE_ROUTINE;
    writeEarlyRunFor(page_number);
    if (!requireCache(LOC_VIEW_PAGE)) return;
    const std::int32_t i = headerLevelBeforeEdit();
    if (statusFailed()) return;
    PAGE* hit = nullptr;
    page_cache_->editPage(page_number, &hit);
    if (statusFailed()) return;
    carryHeaderAfterEdit(i);
    if (whole_writes_ && needsLoad(hit)) {
        // Written whole by the caller: loaded as if read, without the read.
        if (!hit->viewBuffer()) cache_manager_->viewPool()->allocate(hit, FALSE);
        if (statusFailed()) {
            openLevel();
            page_cache_->freePage(hit);
            return;
        }
        hit->setBlank(FALSE);
        hit->setCommitStamp(viewCommitCounter());
    } else {
        loadIf(hit, needsLoad(hit));
    }
    if (statusFailed()) return;
    hit->setEarlyWrite(0);  // handed out for change (read first: a page written early reads its early bytes)
    dirty_ = TRUE;
    *page = hit;
}

void Q418_FILE::editPageIfCached(std::int32_t page_number, PAGE** page, Boolean* found) {
    ENGINE_ROUTINE;
    writeEarlyRunFor(page_number);
    if (!requireCache(LOC_VIEW_PAGE)) return;
    if (page_cache_->needsCollapse()) {
        page_cache_->collapse();
        if (statusFailed()) return;
        counters_[0] = level_counts_[levelIndex()];
        dirty_ = FALSE;
    }
    const std::int32_t i = headerLevelBeforeEdit();
    if (statusFailed()) return;
    PAGE* hit = nullptr;
    Boolean is_found = FALSE;
    page_cache_->editPageIfCached(page_number, &hit, &is_found);
    if (statusFailed()) return;
    carryHeaderAfterEdit(i);
    if (is_found) {
        loadIf(hit, hit->viewCommitStamp() < viewCommitCounter());
        if (statusFailed()) return;
        hit->setEarlyWrite(0);  // handed out for change
        *page = hit;
        dirty_ = TRUE;
    }
    *found = is_found;
}

void Q418_FILE::createPage(std::int32_t page_number, PAGE** page) {
    ENGINE_ROUTINE;
    writeEarlyRunFor(page_number);
    if (!requireCache(LOC_VIEW_PAGE)) return;
    const std::int32_t i = headerLevelBeforeEdit();
    if (statusFailed()) return;
    PAGE* hit = nullptr;
    page_cache_->createPage(page_number, &hit);
    if (statusFailed()) return;
    carryHeaderAfterEdit(i);
    hit->setEarlyWrite(0);  // to be written whole
    hit->setBlank(FALSE);
    hit->setPageModified(TRUE);
    hit->setDirty(TRUE);
    dirty_ = TRUE;
    *page = hit;
}

void Q418_FILE::newPage(PAGE** page) {
    ENGINE_ROUTINE;
    if (!requireCache(LOC_VIEW_PAGE)) return;
    if (viewPageCount() == INT32_MAX) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_ALLOCATE_PAGES);
        return;
    }
    const std::int32_t i = headerLevelBeforeEdit();
    if (statusFailed()) return;
    PAGE* hit = nullptr;
    page_cache_->editPage(viewPageCount(), &hit);
    if (statusFailed()) return;
    carryHeaderAfterEdit(i);
    if (hit->viewBuffer()) std::memset(hit->viewBuffer(), 0, static_cast<std::size_t>(page_size_));
    hit->setEarlyWrite(0);
    hit->setCommitStamp(viewCommitCounter());
    hit->setBlank(FALSE);
    counters_[0] += 1;
    dirty_ = TRUE;
    *page = hit;
}

void Q418_FILE::allocatePages(std::int32_t count, std::int32_t* first) {
    ENGINE_ROUTINE;
    if (!counters_ || count < 0 || count > INT32_MAX - viewPageCount()) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_ALLOCATE_PAGES);
        return;
    }
    *first = counters_[0];
    counters_[0] += count;
}

void Q418_FILE::releasePage(PAGE* page) {
    if (!page_cache_ || !page) return;
    // The last holder gives a new page back: its bytes go to the file now,
    // and its buffer back to the pool, so that the next new page takes it
    // warm (the page reads its bytes back from the file when wanted again).
    // A new page waits with its neighbours for one gathered write.
    if (page->viewReferenceCount() == 1 && writesEarly() && queueEarly(page)) return;
    page_cache_->freePage(page);
}

void Q418_FILE::viewModifiedPages(PAGES** pages) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_VIEW_PAGE)) return;
    page_cache_->commit(pages);
}

void Q418_FILE::viewLatestModifiedPages(PAGES** pages) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_VIEW_PAGE)) return;
    Boolean found = FALSE;
    page_cache_->viewLatestModifiedPages(pages, &found);
    if (!found) *pages = nullptr;
}

void Q418_FILE::transferModifiedPages(PAGES* /*pages*/) {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_TRANSFER);
}

void Q418_FILE::writeModifiedPages(PAGES* pages) {
    ENGINE_ROUTINE;
    // The run of early writes waits (its pages are held ones, which this
    // leaves alone): the pool asks for this in the middle of page work.
    if (!pages || !cache_manager_) return;
    // The changed pages in memory that nobody holds are written, as one
    // crash-safe update.
    bool any = false;
    PAGE* page = nullptr;
    Boolean found = FALSE;
    for (pages->viewFirst(&page, &found); !statusFailed() && found && !any; pages->viewNext(&page, &found)) {
        any = writesPage(page, PAGE_CHOICE::ModifiedUnheld);
    }
    if (statusFailed()) return;
    if (any) {
        UPDATE update;
        update.location = LOC_WRITE_BACK;
        update.pages = pages;
        update.choice = PAGE_CHOICE::ModifiedUnheld;
        writeCrashSafely(update);
        if (statusFailed()) return;
        for (pages->viewFirst(&page, &found); !statusFailed() && found; pages->viewNext(&page, &found)) {
            if (writesPage(page, PAGE_CHOICE::ModifiedUnheld)) page->setPageModified(FALSE);
        }
        if (statusFailed()) return;
    }
    // Then every page nobody holds leaves the list, its buffer back to the
    // pool.
    pages->viewFirst(&page, &found);
    while (!statusFailed() && found) {
        beachBall();
        if (statusFailed()) return;
        if (page->viewReferenceCount() == 0) {
            pages->remove();
            if (statusFailed()) return;
            cache_manager_->viewPool()->freeBuffer(page);
            PAGE::discard(page);
        }
        pages->viewNext(&page, &found);
    }
    if (statusFailed()) return;
    if (pages->viewCount() == 0 && pages->viewOwner()) pages->viewOwner()->resetFile();
}

// ---------------------------------------------------------------------------
// Transactions

// The commit: one crash-safe update (writeCrashSafely, whose steps and syncs
// are told at the top of q418_file_journal.cpp) writes the source's data area,
// the modified pages, the counters and the header copy; the bookkeeping of
// the levels follows it.
void Q418_FILE::commit() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_COMMIT)) return;
    if (!soft_ && refusesWrites(LOC_COMMIT)) return;
    const std::int32_t i = levelIndex();
    // A source writes back what it changed in its unchanged pages first (an
    // update of its own file), so that its data area is whole.
    if (source_) {
        source_->noteCacheHolder();
        if (source_->page_cache_) {
            source_->page_cache_->flushUnmodPages(100, nullptr);
            if (statusFailed()) return;
        }
    }
    // The page cache folds its levels into the working level and hands out
    // its pages; the list's cursor is kept through the walks.
    PAGES* pages = nullptr;
    page_cache_->commit(&pages);
    if (statusFailed()) return;
    pages->pushCursor();
    if (statusFailed()) return;
    const bool any_pages = pages->viewCount() > 0;
    // Pages taken without being written (allocatePages) change the count
    // alone: the count still goes to the file, and the file grows to hold
    // them (zeros where stale bytes lay past the old end).
    const bool count_grew = counters_[0] > disk_page_count_;
    // Stored bytes written straight are pages written (q418_file_straight.cpp).
    const bool straight = straight_written_ && !soft_;
    // A source whose bytes the data area holds already is not copied.
    const bool in_place = source_ && sourceInPlace();
    const std::int64_t source_bytes = source_ ? sourceBytes() : 0;

    // What the update writes: the source's data area always; unless soft,
    // the pages with the counters one commit further, and the header copy.
    UPDATE update;
    update.location = LOC_COMMIT;
    update.source = in_place ? nullptr : source_;
    if (update.source) update.source_bytes = source_bytes;
    const char* header = viewApplHeaderCopy(i);
    if (!soft_) {
        update.pages = any_pages || count_grew || straight ? pages : nullptr;
        update.advance_counter = any_pages || count_grew || straight;
        if (header && copies_length_ > 0) {
            update.header = header;
            update.header_length = copies_length_;
        }
    }
    // A header alone that the file already holds is not written again.
    bool writes = update.pages || update.source;
    if (!writes && update.header) {
        char on_disk[Q418_MAX_APPL_HEADER + 1] = {};
        disk_file_->read(base_ + Q418_OFF_APPL_HEADER, copies_length_, on_disk);
        if (statusFailed()) clearError();
        writes = std::memcmp(on_disk, header, static_cast<std::size_t>(copies_length_)) != 0;
    }
    if (writes) {
        writeCrashSafely(update);
        if (statusFailed()) {
            // The file holds the previous commit again; the pages stay
            // modified, so the commit can be tried again.
            openLevel();
            pages->popCursor();
            if (statusFailed()) clearError();
            // The folded state keeps this commit's header and count.
            copyHeader(levelIndex(), i);
            level_counts_[levelIndex()] = counters_[0];
            return;
        }
        if (update.advance_counter) {
            counters_[1] += 1;
            setDiskPageCount(counters_[0]);  // every page in the file: early writes start anew
            straight_written_ = false;
        }
    }
    // Copied, or found in place (a tied source is always one or the other
    // here): the source's bytes are this area's now.
    if (source_) {
        if (in_place) {
            source_->dropMirror();
            area_as_made_ = false;
        }
        detachSource();
        // The pages this session read before the tie are no longer the
        // file's: the working pages settled below replace theirs, the rest
        // are read anew.
        forgetReplacedPages(source_bytes);
    }
    std::int32_t stamp = 0;
    if (update.pages) {
        // Every page is in the file now.
        PAGE* page = nullptr;
        Boolean found = FALSE;
        for (pages->viewFirst(&page, &found); !statusFailed() && found; pages->viewNext(&page, &found)) {
            page->setPageModified(FALSE);
        }
        for (std::int32_t k = 0; k <= i && k < level_array_size_; ++k) level_counts_[k] = counters_[0];
        stamp = counters_[1];
        noteFileCounter();
    }
    const bool failed = statusFailed();
    if (failed) openLevel();
    pages->popCursor();
    if (failed || statusFailed()) return;
    // The working pages become the unchanged level (stamped when written).
    if (any_pages) {
        page_cache_->settleCommitted(stamp);
        if (statusFailed()) return;
    }
    _setApplHeaderCopies(copies_length_, viewApplHeaderCopy(i));
    if (statusFailed()) return;
    dirty_ = FALSE;
}

void Q418_FILE::rollback() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (dirty_ && counters_) {
        readCountersRecord();
        if (statusFailed()) return;
        dirty_ = FALSE;
    }
    _setApplHeaderCopies(copies_length_, viewApplHeaderCopy(0));
}

void Q418_FILE::shallowRollback() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (page_cache_ && page_cache_->hasFrozenPages()) {
        page_cache_->shallowRollback();
        return;
    }
    rollback();
}

void Q418_FILE::softCommit() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_COMMIT)) return;
    if (page_cache_->viewLevelCount() < 4) return;
    if (page_cache_->needsCollapse()) {
        page_cache_->collapse();
        if (statusFailed()) return;
    }
    const std::int32_t index = levelIndex();
    level_counts_[index] = counters_[0];
    if (index == 0) {
        _setApplHeaderCopies(copies_length_, viewApplHeaderCopy(0));
        if (statusFailed()) return;
        for (std::int32_t k = 1; k <= 3 && k < level_array_size_; ++k) level_counts_[k] = level_counts_[0];
    }
    Boolean full = FALSE;
    page_cache_->softCommit(&full);
    if (statusFailed()) return;
    if (full) {
        page_cache_->dropOldestLevel();
        if (statusFailed()) return;
        page_cache_->softCommit(&full);
        if (statusFailed()) return;
        const std::int32_t n = std::min(page_cache_->viewLevelCount(), level_array_size_);
        if (n >= 3) {
            char* recycled = header_copies_[2];
            for (std::int32_t k = 2; k <= n - 2; ++k) {
                level_counts_[k] = level_counts_[k + 1];
                header_copies_[k] = header_copies_[k + 1];
            }
            level_counts_[n - 1] = counters_[0];
            header_copies_[n - 1] = recycled;
        }
    }
    const std::int32_t now = levelIndex();
    if (now > 0) copyHeader(now, now - 1);
}

void Q418_FILE::merge() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_COMMIT)) return;
    const std::int32_t i = levelIndex();
    page_cache_->commit(nullptr);
    if (statusFailed()) return;
    const std::int32_t j = levelIndex();
    const std::int32_t n = std::min(page_cache_->viewLevelCount(), level_array_size_);
    level_counts_[j] = level_counts_[i];
    for (std::int32_t k = j; k < n; ++k) copyHeader(k, i);
    for (std::int32_t k = j + 1; k < n; ++k) level_counts_[k] = level_counts_[j];
    level_counts_[levelIndex()] = counters_[0];
}

void Q418_FILE::switchToLayer(std::int32_t level, Boolean* updated) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_COMMIT)) return;
    const std::int32_t i = levelIndex();
    page_cache_->switchToLayer(level, updated);
    if (statusFailed()) return;
    const std::int32_t j = levelIndex();
    const std::int32_t n = std::min(page_cache_->viewLevelCount(), level_array_size_);
    level_counts_[j] = level_counts_[i];
    for (std::int32_t k = j; k < n; ++k) copyHeader(k, i);
    for (std::int32_t k = j + 1; k < n; ++k) level_counts_[k] = level_counts_[j];
    level_counts_[levelIndex()] = counters_[0];
}

void Q418_FILE::mark() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_COMMIT)) return;
    const std::int32_t i = levelIndex();
    page_cache_->mark();
    if (statusFailed()) return;
    const std::int32_t j = levelIndex();
    const std::int32_t n = std::min(page_cache_->viewLevelCount(), level_array_size_);
    if (i >= 1) {
        level_counts_[1] = level_counts_[i - 1];
        copyHeader(1, i - 1);
        if (i > 2) {
            level_counts_[2] = level_counts_[i - 1];
            copyHeader(2, i - 1);
        }
    }
    for (std::int32_t k = j; k < n; ++k) {
        if (k == i) continue;
        level_counts_[k] = level_counts_[i];
        copyHeader(k, i);
    }
}

void Q418_FILE::undo(Boolean* done) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_COMMIT)) return;
    level_counts_[levelIndex()] = counters_[0];
    page_cache_->undo(done);
    counters_[0] = level_counts_[levelIndex()];
}

Q418_FILE::STATE_MARK Q418_FILE::markState() const noexcept {
    STATE_MARK mark;
    if (page_cache_) mark.level = page_cache_->viewCurrentLevel();
    mark.page_count = viewPageCount();
    return mark;
}

Boolean Q418_FILE::showsStateOf(const STATE_MARK& mark) {
    ENGINE_ROUTINE;
    if (!page_cache_ || mark.level < 0 || mark.page_count != viewPageCount()) return FALSE;
    const std::int32_t now = page_cache_->viewCurrentLevel();
    if (now == mark.level) return TRUE;
    // The header copies of both levels, compared where each is kept.
    const std::int32_t a = page_cache_->levelIndexOf(mark.level), b = page_cache_->viewLevelIndex();
    if (a < 0 || b < 0 || a >= level_array_size_ || b >= level_array_size_) return FALSE;
    const char* copy_a = viewApplHeaderCopy(a);
    const char* copy_b = viewApplHeaderCopy(b);
    if (copies_length_ > 0 &&
        (!copy_a || !copy_b || std::memcmp(copy_a, copy_b, static_cast<std::size_t>(copies_length_)) != 0))
        return FALSE;
    return page_cache_->showsSamePages(mark.level, now);
}

void Q418_FILE::undoAll(Boolean* done) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_COMMIT)) return;
    level_counts_[levelIndex()] = counters_[0];
    page_cache_->undoAll(done);
    if (statusFailed()) return;
    counters_[0] = level_counts_[levelIndex()];
}

void Q418_FILE::redo(Boolean* done) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_COMMIT)) return;
    page_cache_->redo(done);
    counters_[0] = level_counts_[levelIndex()];
}

void Q418_FILE::redoAll(Boolean* done) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_COMMIT)) return;
    page_cache_->redoAll(done);
    counters_[0] = level_counts_[levelIndex()];
}

void Q418_FILE::softRollback() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_COMMIT)) return;
    level_counts_[levelIndex()] = counters_[0];
    Boolean moved = FALSE;
    page_cache_->undo(&moved);
    if (!moved) return;
    counters_[0] = level_counts_[levelIndex()];
    page_cache_->collapse();
}

void Q418_FILE::build() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_COMMIT)) return;
    // The built level outlives commits, which take the early bytes' places.
    restoreEarlyPages();
    if (statusFailed()) return;
    page_cache_->build();
    if (statusFailed()) return;
    shallowRollback();
}

void Q418_FILE::unBuild() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (requireCache(LOC_COMMIT)) page_cache_->unBuild();
}

void Q418_FILE::freeze() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (requireCache(LOC_COMMIT)) page_cache_->freeze();
}

void Q418_FILE::defrozen() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (requireCache(LOC_COMMIT)) page_cache_->defrozen();
}

void Q418_FILE::cleanup(std::int32_t priority) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_COMMIT)) return;
    noteCacheHolder();
    page_cache_->cleanup(priority);
}

void Q418_FILE::refreshCache() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (requireCache(LOC_COMMIT)) page_cache_->refreshCache();
}

void Q418_FILE::updateFrozenLevelFrom(Q418_FILE* other) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_COMMIT) || !other || !other->page_cache_) return;
    page_cache_->updateFrozenLevelFrom(other->page_cache_);
}

// The bytes of the data area a source's copy fills: the packed store's colour
// data, or every page.
std::int64_t Q418_FILE::sourceBytes() {
    return packed_ ? packed_->viewColorDataSize() : static_cast<std::int64_t>(page_size_) * viewPageCount();
}

void Q418_FILE::forgetReplacedPages(std::int64_t bytes) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    PAGE_LIST_MGR* unchanged = page_cache_ ? page_cache_->viewLevel(PAGE_CACHE::UNCHANGED) : nullptr;
    PAGES* pages = unchanged ? unchanged->viewPages() : nullptr;
    if (!pages || bytes <= 0 || page_size_ <= 0 || pages->viewCount() == 0) return;
    // Every packed page lies in the colour data area; plain pages up to its
    // end.
    const std::int64_t end = packed_ ? std::int64_t{INT32_MAX} + 1 : (bytes + page_size_ - 1) / page_size_;
    // A held page that cannot be read now: zeros, to be read when next
    // viewed, never taken for the file's bytes.
    const auto markUnread = [&](PAGE* page) {
        if (page->viewBuffer()) std::memset(page->viewBuffer(), 0, static_cast<std::size_t>(page_size_));
        page->setBlank(TRUE);
        page->setCommitStamp(-1);
    };
    // Held pages are read after the walk (a read may make the pool drop
    // pages of this level), each kept by a reference of its own meanwhile.
    std::int32_t held_count = 0;
    std::unique_ptr<PAGE*[]> held(new (std::nothrow) PAGE*[static_cast<std::size_t>(pages->viewCount())]);
    PAGE_POOL* pool = cache_manager_->viewPool();
    pages->pushCursor();
    if (statusFailed()) {
        clearError();
        return;
    }
    PAGE* page = nullptr;
    Boolean found = FALSE;
    for (pages->viewFirst(&page, &found); !statusFailed() && found; pages->viewNext(&page, &found)) {
        if (page->viewPageNumber() < 0 || page->viewPageNumber() >= end || page->isPageModified()) continue;
        if (page->viewReferenceCount() == 0) {
            pages->remove();
            if (statusFailed()) break;
            pool->freeBuffer(page);
            PAGE::discard(page);
        } else if (held) {
            page->addReference();
            held[held_count++] = page;
        } else {
            markUnread(page);
        }
    }
    // The commit stands: a failure here leaves pages to be read again, no
    // report.
    if (statusFailed()) clearError();
    pages->popCursor();
    if (statusFailed()) clearError();
    for (std::int32_t k = 0; k < held_count; ++k) {
        readPage(held[k]);
        if (statusFailed()) {
            clearError();
            markUnread(held[k]);
        }
        page_cache_->freePage(held[k]);
    }
}

void Q418_FILE::commitFrozenLevel() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_COMMIT)) return;
    if (source_) {
        if (source_->page_cache_) {
            source_->page_cache_->moveUnmodToFrozen();
            if (statusFailed()) return;
        }
        // The data area copied in as one crash-safe update (unless it holds
        // the source's bytes already).
        const std::int64_t bytes = sourceBytes();
        if (sourceInPlace()) {
            area_as_made_ = false;
            source_->dropMirror();
        } else {
            UPDATE update;
            update.location = LOC_COMMIT;
            update.source = source_;
            update.source_bytes = bytes;
            writeCrashSafely(update);
            if (statusFailed()) return;
        }
        detachSource();
        // Pages read before the tie do not move to the frozen level.
        forgetReplacedPages(bytes);
        if (statusFailed()) return;
    }
    page_cache_->moveUnmodToFrozen();
}

// ---------------------------------------------------------------------------
// Layers

void Q418_FILE::adjustLayerLevels(std::int32_t levels) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (requireCache(LOC_COMMIT)) page_cache_->adjustLayerLevels(levels);
}

void Q418_FILE::setCurrLayerLevel(std::int32_t level) {
    writeEarlyRun();
    if (page_cache_) page_cache_->setCurrLayerLevel(level);
}

void Q418_FILE::flushCurrLayer(Boolean all_above) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (requireCache(LOC_COMMIT)) page_cache_->flushCurrLayer(all_above);
}

void Q418_FILE::viewCachedPageMinMax(std::int32_t rows, std::int32_t cols, BBOX* box) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (requireCache(LOC_COMMIT)) page_cache_->viewCachedPageMinMax(rows, cols, box);
}

void Q418_FILE::updateCurrentLayer() {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (requireCache(LOC_COMMIT)) page_cache_->updateCurrentLayer();
}

std::int32_t Q418_FILE::viewCurrLayerLevel() const noexcept {
    return page_cache_ ? page_cache_->viewCurrLayerLevel() : -1;
}

std::int32_t Q418_FILE::viewLayerLevelCount() const noexcept {
    return page_cache_ ? page_cache_->viewLayerLevelCount() : -1;
}

void Q418_FILE::viewLayerPage(std::int32_t page_number, PAGE** page) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_VIEW_PAGE)) return;
    PAGE* hit = nullptr;
    Boolean is_new = FALSE;
    page_cache_->viewLayerPage(page_number, &hit, &is_new);
    if (statusFailed()) return;
    loadIf(hit, is_new || hit->viewCommitStamp() < viewCommitCounter());
    if (statusFailed()) return;
    *page = hit;
}

void Q418_FILE::checkoutLayerPage(std::int32_t page_number, PAGE** page) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_VIEW_PAGE)) return;
    if (page_cache_->viewCurrLayerLevel() >= page_cache_->viewLayerLevelCount() ||
        page_cache_->viewCurrLayerLevel() < 0) {
        editPage(page_number, page);
        return;
    }
    PAGE* hit = nullptr;
    Boolean is_new = FALSE;
    page_cache_->checkoutLayerPage(page_number, &hit, &is_new);
    if (statusFailed()) return;
    loadIf(hit, is_new || hit->viewCommitStamp() < viewCommitCounter());
    if (statusFailed()) return;
    hit->setEarlyWrite(0);  // handed out for change
    *page = hit;
}

void Q418_FILE::checkinLayerPage(PAGE* page) {
    writeEarlyRun();
    if (page_cache_) page_cache_->freePage(page);
}

void Q418_FILE::ensureUpperLayer(std::int32_t page_number) {
    ENGINE_ROUTINE;
    PAGE* page = nullptr;
    viewLayerPage(page_number, &page);
    if (statusFailed()) return;
    page_cache_->copyToUpperLayer(page_number, page);
    const bool failed = statusFailed();
    if (failed) openLevel();
    releasePage(page);
}

void Q418_FILE::editPageWithLayerStamp(PAGE* layer_page, PAGE** page) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!requireCache(LOC_VIEW_PAGE) || !layer_page) return;
    const std::int32_t number = layer_page->viewPageNumber();
    PAGE* viewed = nullptr;
    viewLayerPage(number, &viewed);
    if (statusFailed()) return;
    const std::int32_t i = headerLevelBeforeEdit();
    if (statusFailed()) {
        openLevel();
        page_cache_->freePage(viewed);
        return;
    }
    PAGE* edited = nullptr;
    page_cache_->editPage(number, &edited);
    if (statusFailed()) {
        openLevel();
        page_cache_->freePage(viewed);
        return;
    }
    edited->copyFrom(viewed);
    edited->setCommitStamp(viewed->viewCommitStamp());
    page_cache_->freePage(viewed);
    carryHeaderAfterEdit(i);
    dirty_ = TRUE;
    *page = edited;
}

// ---------------------------------------------------------------------------
// Source container

void Q418_FILE::setSource(Q418_FILE* source) {
    ENGINE_ROUTINE;
    writeEarlyRun();
    if (!source || !requireCache(LOC_COMMIT)) return;
    // The commit copies the source's data area over every early byte.
    restoreEarlyPages();
    if (statusFailed()) return;
    if (source->page_cache_) page_cache_->shareUnmodLevel(source->page_cache_);
    source_ = source;
}

void Q418_FILE::detachSource() {
    writeEarlyRun();
    if (page_cache_) page_cache_->restoreUnmodLevel();
    source_ = nullptr;
}
