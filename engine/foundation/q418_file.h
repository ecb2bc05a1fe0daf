// Q418_FILE: the engine's native paged container.
//
// A container is a 1024-byte header area (the 66-byte container header, then
// an application header of at most 958 bytes whose layout belongs to the
// container's user, then zeros) followed by pages of one fixed size. Several
// containers may follow one another in one disk file, each found by its file
// id along the chain of headers. All integers are little-endian and written
// field by field:
//
//   offset size field
//    0      8  magic "Q418FILE" (no terminating zero)
//    8      4  version: 1
//   12      4  creation time: seconds since 1970-01-01 UTC
//   16      4  processor: the processor architecture of the creating machine
//   20      4  page size in bytes
//   24      4  application-header length in bytes
//   28     12  open record: three zero words
//   40      4  page count
//   44      4  commit counter: 0 at creation, +1 at every commit that writes pages
//   48      6  write marker: 99 and five zeros while a creation or a commit
//              writes the container, six zeros otherwise
//   54      2  file id
//   56      2  last flag: not 0 for the last container of the disk file
//   58      4  base offset of this container in the disk file
//   62      4  length in bytes; 0 means page size x page count + 1024
//   66      .  application header, then zeros up to 1023
//   1024 + n x page size: page n
//
// A packed container (a raster store's tiles without their alpha byte) keeps
// each tile's stored pixels at offsets its store gives (Q418_PACKED_STORE).
//
// The container reaches its pages through one PAGE_CACHE with undo levels
// that the CACHE_MANAGER shares among all users of the same container, and
// keeps a page count and a copy of the application header for every level
// index of that cache.
//
// Opening checks the header (magic, version 1, page size, application-header
// length, counters, and that the container lies inside the disk file); a
// damaged file is refused with message 4044 and status 10000.
//
// Editing (create, acquire, softAcquire) takes an advisory lock on the disk
// file (flock): a second editor, in this process or another, is refused with
// message 4014 (the file is in use), and a creation over a container in use
// with 3500 "The file <path> is open".
//
// Crash safety of commit: before the first byte of the container is
// overwritten, the old bytes of every range the commit writes (the header
// block and each page) and the old file length go into a rollback journal
// beside the disk file ("<path>-journal"), which is synced; then the marker
// is set, pages, counters and application header are written and synced, the
// marker is cleared and synced, and the journal is deleted. Whoever opens the
// container next (holding the lock) finds a leftover journal and either
// deletes it (the commit had completed: marker clear, counter advanced) or
// writes the old bytes back and restores the old length. So after a crash at
// any point of a commit the container holds exactly the previous commit or
// the new one. A marker found set without a journal (a creation cut short, or
// a file written by other software) refuses editing with -13302.
#pragma once

#include <cstdint>

#include "engine/foundation/engine_types.h"
#include "engine/foundation/os_file.h"
#include "engine/foundation/page.h"
#include "engine/foundation/page_cache.h"
#include "engine/foundation/status_stack.h"
#include "engine/foundation/vl_path.h"
#include "engine/geometry/bbox.h"

class CACHE_MANAGER;
class Q418_FILE_KEY;

inline constexpr Status_Code Q418_FILE_IN_USE = 3500;
inline constexpr Status_Code Q418_INTERRUPTED_WRITE = -13302;
inline constexpr Status_Code Q418_JOURNAL_ERROR = -13303;

inline constexpr std::int64_t Q418_HEADER_AREA = 1024;
inline constexpr std::int32_t Q418_MAX_APPL_HEADER = 958;
inline constexpr std::int32_t Q418_VERSION = 1;
// The largest page size a container may declare.
inline constexpr std::int32_t Q418_MAX_PAGE_SIZE = 64 << 20;

// Byte offsets of the container header.
inline constexpr std::int64_t Q418_OFF_VERSION = 8;
inline constexpr std::int64_t Q418_OFF_TIME = 12;
inline constexpr std::int64_t Q418_OFF_PROCESSOR = 16;
inline constexpr std::int64_t Q418_OFF_PAGE_SIZE = 20;
inline constexpr std::int64_t Q418_OFF_APPL_LENGTH = 24;
inline constexpr std::int64_t Q418_OFF_COUNTERS = 40;
inline constexpr std::int64_t Q418_OFF_MARKER = 48;
inline constexpr std::int64_t Q418_OFF_LINK = 54;
inline constexpr std::int64_t Q418_OFF_APPL_HEADER = 66;
inline constexpr std::int64_t Q418_FIXED_SIZE = 28;
inline constexpr std::int64_t Q418_COUNTERS_SIZE = 8;
inline constexpr std::int64_t Q418_MARKER_SIZE = 6;
inline constexpr std::int64_t Q418_LINK_SIZE = 12;
inline constexpr std::uint8_t Q418_WRITING = 99;

// The processor word this machine writes into new containers (0 x86, 5 ARM,
// 9 x86-64, 12 ARM64, 0xFFFF other).
std::int32_t q418ProcessorWord() noexcept;

// What a packed container asks of its raster store.
class Q418_PACKED_STORE {
public:
    virtual ~Q418_PACKED_STORE() = default;
    // For page n: the offset of its stored bytes in the data area (which
    // begins at base + 1024), the stored pixels per row c, the rows r, the
    // stored bytes per pixel b (a pixel has b + 1 bytes in memory), and the
    // tile box, whose width w is the number of pixels per row in memory.
    virtual void viewPageGeometry(std::int32_t page_number, std::int64_t* offset, std::int32_t* columns,
                                  std::int32_t* rows, std::int32_t* bytes_per_pixel, BBOX* box) = 0;
    // Bytes of the packed data area.
    virtual std::int64_t viewColorDataSize() = 0;
};

class Q418_FILE {
public:
    // A container of its own disk file at the path.
    Q418_FILE(VL_PATH* path, std::int16_t file_id);
    // A container in the disk file of other (which keeps owning it).
    Q418_FILE(Q418_FILE* other, std::int16_t file_id);
    virtual ~Q418_FILE();
    Q418_FILE(const Q418_FILE&) = delete;
    Q418_FILE& operator=(const Q418_FILE&) = delete;

    // ----- Creating, opening and closing
    void create(std::int32_t applHdrLen, std::int32_t pageSize, std::int32_t pageCount, std::int32_t patternLen,
                char* pattern);
    void createFrom(Q418_FILE* source);
    void open();
    void acquire();
    void softAcquire(std::int32_t levels);
    void release();
    void close();
    void remove();
    void destroy();
    void createHeader();
    void destroyHeader();
    void reset();
    void readLinkInfo();
    void writeLinkInfo();

    // ----- Header
    std::int32_t viewPageCount() const noexcept { return counters_ ? counters_[0] : 0; }
    std::int32_t viewPageSize() const noexcept { return page_size_; }
    std::int32_t viewCommitCounter() const noexcept { return counters_ ? counters_[1] : 0; }
    std::int32_t viewApplHeaderLength() const noexcept;
    std::int32_t viewCreationTime() const noexcept;
    // Reads the 8 counter bytes of the disk file into buffer.
    void readCounters(char* buffer);
    std::int64_t viewFileLength() const noexcept;
    void viewKey(Q418_FILE_KEY* key);
    void verifyFile(Boolean* found);
    // Reads the head of the disk file up to this container's application
    // header; found when it holds a container of version 1 there, and then
    // header points at its application header inside buffer (which holds
    // base + 66 + length bytes).
    void peekApplHeader(std::int32_t length, char** header, char* buffer, Boolean* found);
    static Boolean isQ418File(VL_PATH* path);
    static void readApplHeaderOfPath(std::int32_t offset, std::int32_t length, char* buffer, VL_PATH* path);

    // ----- Moving
    void changeTo(VL_PATH* path, Boolean delete_old);
    void changeTo(OS_FILE* disk_file);
    void switchTo(VL_PATH* path);
    void renameTo(VL_PATH* path);

    // ----- State
    OS_FILE* viewDiskFile() const noexcept { return disk_file_; }
    PAGE_CACHE* viewPageCache() const noexcept { return page_cache_; }
    std::int32_t viewOpenCount() const noexcept { return open_count_; }
    Boolean isEditing() const noexcept { return editing_; }
    Boolean isSoft() const noexcept { return soft_; }
    Boolean isDirty() const noexcept { return dirty_; }
    std::int32_t viewLevelType() const noexcept { return level_type_; }
    void setLevelType(std::int32_t type) noexcept { level_type_ = type; }
    std::int16_t viewFileId() const noexcept { return file_id_; }
    std::int64_t viewBaseOffset() const noexcept { return base_; }
    // Link fields, set by the owner before creating or opening an embedded
    // container.
    void setBaseOffset(std::int64_t base) noexcept { base_ = base; }
    void setLastFlag(std::int16_t last) noexcept { last_ = last; }
    void setLength(std::int32_t length) noexcept { length_ = length; }
    void setFixed(Boolean fixed) noexcept {
        fixed_flag_ = fixed;
        last_ = fixed ? 0 : 1;
    }
    std::int16_t viewLastFlag() const noexcept { return last_; }
    void setPackedStore(Q418_PACKED_STORE* store) noexcept { packed_ = store; }
    // The page count and header copy kept for a level index.
    std::int32_t viewLevelPageCount(std::int32_t index) const noexcept;
    const char* viewApplHeaderCopy(std::int32_t index) const noexcept;

    // ----- Pages
    void viewPage(std::int32_t page_number, PAGE** page);
    void viewBuiltPage(std::int32_t page_number, PAGE** page);
    void editPage(std::int32_t page_number, PAGE** page);
    void editPageIfCached(std::int32_t page_number, PAGE** page, Boolean* found);
    void createPage(std::int32_t page_number, PAGE** page);
    void newPage(PAGE** page);
    void allocatePages(std::int32_t count, std::int32_t* first);
    void releasePage(PAGE* page);
    void readPage(PAGE* page);
    void viewModifiedPages(PAGES** pages);
    void viewLatestModifiedPages(PAGES** pages);
    void transferModifiedPages(PAGES* pages);
    void writeModifiedPages(PAGES* pages);

    // ----- Application header
    void _createApplHeaderArr(std::int32_t length);
    void _setApplHeaderCopies(std::int32_t length, const char* header);
    void readApplHeader(std::int32_t offset, std::int32_t length, char* buffer);
    void writeApplHeader(std::int32_t offset, std::int32_t length, const char* data, Boolean to_disk);
    void isModified(Boolean* modified);

    // ----- Transactions
    void commit();
    void rollback();
    void shallowRollback();
    void softCommit();
    void merge();
    void mark();
    void undo(Boolean* done);
    void redo(Boolean* done);
    void undoAll(Boolean* done);
    void redoAll(Boolean* done);
    void softRollback();
    void switchToLayer(std::int32_t level, Boolean* updated);
    void build();
    void unBuild();
    void freeze();
    void defrozen();
    void cleanup(std::int32_t priority);
    void refreshCache();
    void updateFrozenLevelFrom(Q418_FILE* other);
    void commitFrozenLevel();

    // ----- Layers
    void adjustLayerLevels(std::int32_t levels);
    void setCurrLayerLevel(std::int32_t level);
    void flushCurrLayer(Boolean all_above);
    void viewCachedPageMinMax(std::int32_t rows, std::int32_t cols, BBOX* box);
    void updateCurrentLayer();
    std::int32_t viewCurrLayerLevel() const noexcept;
    std::int32_t viewLayerLevelCount() const noexcept;
    void viewLayerPage(std::int32_t page_number, PAGE** page);
    void checkoutLayerPage(std::int32_t page_number, PAGE** page);
    void checkinLayerPage(PAGE* page);
    void ensureUpperLayer(std::int32_t page_number);
    void editPageWithLayerStamp(PAGE* layer_page, PAGE** page);

    // ----- Source container
    void setSource(Q418_FILE* source);
    void detachSource();
    Q418_FILE* viewSource() const noexcept { return source_; }

    // The rollback journal's path for a disk file path.
    static void journalPathOf(const VL_PATH* path, VL_PATH* journal);

private:
    void _init();
    void freeLevelArrays() noexcept;
    void fetchPageCache(std::int32_t no_levels);
    void releasePageCache();
    void rekeyPageCache();
    // The shared steps of create and createFrom.
    void beginNewFile();
    void abandonNewFile();
    void dropOpenState();
    void writeNewHeader(std::int32_t applHdrLen, std::int32_t pageSize, std::int32_t pageCount);
    void finishNewFile(std::int32_t applHdrLen, std::int32_t pageSize, std::int32_t pageCount);
    // The common reads of open, acquire and softAcquire (the disk file open).
    void readAndSetUp(std::int32_t no_levels);
    void readApplHeaderCopies();
    void undoSetUp();
    void lockAndSetUp(const char* location, std::int32_t no_levels);
    void _checkHeader();
    void readFixed();
    void writeFixed();
    void readCountersRecord();
    void writeCountersRecord();
    void markWriting();
    void clearWriting();
    void restamp();
    // The level index, never beyond the per-level arrays.
    std::int32_t levelIndex() const noexcept;
    std::int32_t arraySize() const noexcept { return level_array_size_; }
    void copyHeader(std::int32_t to, std::int32_t from) noexcept;
    // Load rules.
    bool needsLoad(const PAGE* page) const noexcept;
    void loadIf(PAGE* page, bool load);
    std::int32_t headerLevelBeforeEdit();
    void carryHeaderAfterEdit(std::int32_t i) noexcept;
    void writePage(PAGE* page, char* packed_buffer);
    void pagePlace(std::int32_t page_number, std::int64_t* offset, std::int64_t* length);
    // A packed page on disk: offset from the page area and bytes stored; in the
    // tile, width pixels a row; stored, columns by rows pixels of bytes each.
    struct PACKED_PLACE {
        std::int64_t offset = 0;
        std::int64_t stored = 0;
        std::int64_t width = 0;
        std::int32_t columns = 0;
        std::int32_t rows = 0;
        std::int32_t bytes = 0;
    };
    void packedPlace(std::int32_t page_number, const char* location, PACKED_PLACE* place);
    void takeLock(const char* location, Boolean create);
    void dropLock() noexcept;
    void checkMarker(const char* location);
    // Rolls back or deletes a leftover journal (the lock held).
    void _recover(const char* location);
    void writeJournal(PAGES* pages, std::int64_t old_length);
    void removeJournal();
    bool requireCache(const char* location);
    void noteCacheHolder() noexcept;

    OS_FILE* disk_file_ = nullptr;
    Boolean owns_disk_file_ = FALSE;
    CACHE_MANAGER* cache_manager_ = nullptr;
    PAGE_CACHE* page_cache_ = nullptr;
    std::uint8_t* fixed_ = nullptr;    // the 28 bytes from the magic to the header length
    std::int32_t* counters_ = nullptr; // page count, commit counter
    std::int32_t page_size_ = -1;
    std::int32_t level_type_ = 1;
    std::int32_t* level_counts_ = nullptr;
    char** header_copies_ = nullptr;
    std::int32_t level_array_size_ = 0;
    std::int32_t copies_length_ = 0;
    Boolean editing_ = FALSE;
    Boolean soft_ = FALSE;
    Boolean dirty_ = FALSE;
    Boolean locked_ = FALSE;
    std::int32_t open_count_ = 0;
    std::int16_t file_id_ = 0;
    std::int16_t last_ = 1;
    std::int64_t base_ = 0;
    std::int32_t length_ = 0;
    Boolean fixed_flag_ = FALSE;
    std::int32_t disk_page_count_ = 0;  // pages that exist on disk (the last commit's count)
    Q418_FILE* source_ = nullptr;
    Q418_PACKED_STORE* packed_ = nullptr;
};
