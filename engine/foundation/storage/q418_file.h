// Q418_FILE: the engine's native paged container.
//
// A container is a 1024-byte header area (the 66-byte container header, then
// an application header of at most 958 bytes whose layout belongs to the
// container's user, then zeros) followed by pages of one fixed size. Several
// containers may follow one another in one disk file, each found by its file
// id along the chain of headers.
//
// States of a container object:
//   closed      open count 0, no page cache, no header records in memory.
//               create, createFrom and acquire lead to editing, open to
//               reading, softAcquire to soft editing.
//   reading     open count 1 or more, no lock: pages and the application
//               header are viewed. Each open counts; the last close lets the
//               page cache and the disk file go.
//   editing     open count 1, the editing lock held (flock): pages are
//               changed in the page cache's levels, undo steps begun with
//               softCommit. commit writes them, rollback and release drop
//               them. Soft editing is editing whose commit writes no pages.
//   committing  inside commit (one crash-safe update): journal written and
//               synced, marker set and synced, pages, counters and header
//               written and synced, marker cleared and synced. The journal
//               stays, open, for the next update while the file is edited,
//               and is deleted when its last editor lets go. A failure rolls
//               the file back to the previous commit and leaves the
//               container editing.
//   recovering  the first open or acquire after a crash, under the lock:
//               a leftover journal is applied or deleted (_recover) before
//               anything is read; then reading or editing.
// remove and destroy delete the disk file and leave the object closed.
//
// All integers are little-endian and written field by field:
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
// with 3500 "The file <path> is open". A container kept in the compressed
// envelope is read only: editing it is refused with -13306 before any byte is
// written (the envelope is written by exporters once a file is complete).
//
// Crash safety: every change of the container's bytes after its creation (a
// commit, writeApplHeader with to_disk, the write-back of unchanged pages, the
// copy of a source's data area) is one crash-safe update with a rollback
// journal beside the disk file ("<path>-journal") and the write marker as its
// commit point; q418_file_journal.cpp tells its steps and why each sync is
// there. The journal is made by the first update of an editing session and
// written over by the later ones of every container of the disk file; it is
// deleted when the last editor lets go or the file moves. After a crash or a power cut at any point of an update, the next
// opener (holding the lock) finds the container holding exactly its old or its
// new state. A marker left set with no usable journal (a creation cut short, a
// journal damaged or lost, a file written by other software) refuses reading
// and editing with -13302 and leaves every byte as it is.
//
// Early writes: an editor of a container that has its disk file to itself
// (base 0, the last container, no fixed length, plain pages, no source, not
// soft) writes a new page lying at least EARLY_WRITE_DISTANCE past the
// committed end to its place in the file when its last holder gives it back,
// once per page between two commits, and has the device start writing it
// back (q418_file_early.cpp). The commit skips such a page unless it was
// handed out for change again. Bytes past the committed end belong to no
// committed state: whenever they reach the device, a crash, a failed commit
// or a rollback leaves the old state, the file perhaps longer; such an editor
// reads nothing there but a page's own early bytes (reserved pages read as
// zeros). Under a hold (Q418_EARLY_HOLD), pages given back wait in memory,
// unwritten and unmarked, for their next giving back: a store made blank
// and filled at once goes to the file once, with its pixels.
//
// Readers take no lock: a reader that finds another process's update in
// progress waits for it a moment (Q418_BUSY_WAIT_MS) and then reports -13305
// (busy); a reader whose file was changed by another process since it opened
// it reports -13305 on its next page read instead of mixing the two states.
//
// Offsets are 64-bit in memory; the header's base offset and length fields are
// 32-bit, and a container that would lie beyond them is refused (-3).
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/storage/page_cache.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/core/bbox.h"

class CACHE_MANAGER;
class Q418_FILE_KEY;

inline constexpr Status_Code Q418_FILE_IN_USE = 3500;
inline constexpr Status_Code Q418_INTERRUPTED_WRITE = -13302;
inline constexpr Status_Code Q418_JOURNAL_ERROR = -13303;
// Another process is writing the file, or wrote it since this reader opened it.
inline constexpr Status_Code Q418_FILE_BUSY = -13305;
// The file is kept in the compressed envelope: read only.
inline constexpr Status_Code Q418_FILE_COMPRESSED = -13306;
// How long a reader waits for another process's update to end.
inline constexpr int Q418_BUSY_WAIT_MS = 2000;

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
    // A closed container of its own disk file at path (the path is copied;
    // the file is not touched). Its per-level arrays are sized by the host's
    // default undo level count. Out of memory: 1 at "Q418_FILE::_init( )".
    Q418_FILE(VL_PATH* path, std::int16_t file_id);
    // A closed container in the disk file of other, which keeps owning it
    // and must outlive this one. Out of memory: 1.
    Q418_FILE(Q418_FILE* other, std::int16_t file_id);
    // Still open: the warning "The file <path> is open", then the page cache
    // and the disk file are let go. The lock is dropped; an owned disk file
    // without opens is deleted. Nothing is written.
    virtual ~Q418_FILE();
    Q418_FILE(const Q418_FILE&) = delete;
    Q418_FILE& operator=(const Q418_FILE&) = delete;

    // ----- Creating, opening and closing

    // Closed -> editing. Takes the lock, makes (truncates) the disk file,
    // writes the header marked as being written, reserves pageCount pages (a
    // pattern given fills them, with progress reports), clears the marker
    // and opens the page cache; every level's application header is zeros.
    // Arguments out of range (header above 958, page size outside 1..64 MiB,
    // a pattern that does not divide the page size, or under 2 bytes for a
    // packed container, a base offset or length beyond the header's 32-bit
    // fields): -3. Another editor holds the file: 3500 "The file <path> is
    // open". A journal left beside a file that the creation makes anew is
    // deleted first (it belongs to the file replaced). Any failure, also the
    // user's stop (10000), deletes the file begun.
    void create(std::int32_t applHdrLen, std::int32_t pageSize, std::int32_t pageCount, std::int32_t patternLen,
                char* pattern);
    // As create, with the source's page size, header length and page count,
    // and the source's page bytes copied in (the header copies are zeros). A
    // source without header records: -3.
    void createFrom(Q418_FILE* source);
    // Closed -> reading; an open container only counts one open more. The
    // first open deals with a journal left by a crashed editor (unless an
    // editor holds the lock), reads and checks the header and fetches the
    // page cache. Damaged or missing container: 4044 and 10000; left
    // half-written with no usable journal: -13302; another process's update
    // in progress past Q418_BUSY_WAIT_MS: -13305. No disk file: -3.
    void open();
    // Closed or reading -> editing, open count 1. Takes the lock (another
    // editor: 4014 and 10000), recovers from a leftover journal (one that
    // cannot be read: -13303), refuses a file left half-written with no
    // usable journal (-13302) and a compressed one (-13306). A reader that
    // becomes an editor re-reads counters and header when the file moved on
    // meanwhile. The reads fail as open does.
    void acquire();
    // Any state -> soft editing with that many undo levels: what is open is
    // closed first, then as acquire; the page cache's commit writes no pages.
    void softAcquire(std::int32_t levels);
    // Editing -> reading: the page cache's changes are dropped and the lock
    // is released; the disk file stays open. Otherwise only the lock goes.
    void release();
    // Counts one open down; a source is detached and uncommitted changes are
    // dropped first. The last close lets the page cache, the disk file and
    // the lock go. Not open: the warning "The file <path> is not open".
    void close();
    // Deletes the disk file and its journal; the container is closed after.
    // Open: the warning "The file <path> is open" (then done all the same).
    void remove();
    // As remove, for a container that is open (otherwise the warning "The
    // file <path> is not open"); a kind's failed creation calls it.
    void destroy();
    // The header records (fixed part and counters), made when missing. Out
    // of memory: 1 at "Q418_FILE::createHeader( )". destroyHeader frees them.
    void createHeader();
    void destroyHeader();
    // Empties every level of the page cache and marks the container not open
    // and not editing (the header records stay).
    void reset();
    // Finds this container's base offset by file id along the chain of
    // container headers and reads its link fields (last flag, length). The
    // disk file must be open. Not found, or not inside the file: 4044, 10000.
    void readLinkInfo();
    // Writes file id, last flag, base offset and length at base + 54.
    void writeLinkInfo();

    // ----- Header (0, or -1 for the page size, while closed)

    std::int32_t viewPageCount() const noexcept { return counters_ ? counters_[0] : 0; }
    std::int32_t viewPageSize() const noexcept { return page_size_; }
    std::int32_t viewCommitCounter() const noexcept { return counters_ ? counters_[1] : 0; }
    std::int32_t viewApplHeaderLength() const noexcept;
    std::int32_t viewCreationTime() const noexcept;
    // Reads the 8 counter bytes of the disk file into buffer (open).
    void readCounters(char* buffer);
    // The length field, or page size x page count + 1024 when it is 0.
    std::int64_t viewFileLength() const noexcept;
    // Creation time, path and file id: what the cache manager files the
    // container's page cache under.
    void viewKey(Q418_FILE_KEY* key);
    // found := the chain of the disk file holds this file id. A closed disk
    // file is opened for the check and closed again.
    void verifyFile(Boolean* found);
    // Reads the head of the disk file up to this container's application
    // header; found when it holds a container of version 1 there, and then
    // header points at its application header inside buffer (which holds
    // base + 66 + length bytes). Never reports.
    void peekApplHeader(std::int32_t length, char** header, char* buffer, Boolean* found);
    // TRUE when the file at path begins "Q418FILE". A file shorter than the
    // 66-byte header reports its failed read and answers FALSE.
    static Boolean isQ418File(VL_PATH* path);
    // Bytes at an absolute offset of a file that is not open; a failed read
    // as OS_FILE reports it.
    static void readApplHeaderOfPath(std::int32_t offset, std::int32_t length, char* buffer, VL_PATH* path);

    // ----- Moving

    // The disk file takes the new path (OS_FILE::changePath: with delete_old
    // the old file goes, -1512 when the new one is missing); the header gets
    // this moment and this machine (re-stamp) and an open page cache the new
    // key.
    void changeTo(VL_PATH* path, Boolean delete_old);
    // The given disk file (owned from now on) replaces the current one; it is
    // opened and locked as the old one was, then re-stamp and new key.
    void changeTo(OS_FILE* disk_file);
    // changeTo( path, FALSE ) without the new key; an open container then
    // reads itself anew from the new file.
    void switchTo(VL_PATH* path);
    // Moves the disk file (a failed move: -1519, the old path stays) and
    // gives an open page cache the new key. A provisional disk file is synced
    // whole first and is provisional no more (a failed sync: no move).
    void renameTo(VL_PATH* path);

    // ----- State

    OS_FILE* viewDiskFile() const noexcept { return disk_file_; }
    PAGE_CACHE* viewPageCache() const noexcept { return page_cache_; }
    std::int32_t viewOpenCount() const noexcept { return open_count_; }
    Boolean isEditing() const noexcept { return editing_; }
    Boolean isSoft() const noexcept { return soft_; }
    // Pages or the page count changed since the last commit or rollback.
    Boolean isDirty() const noexcept { return dirty_; }
    // Which level viewPage shows: 1 or 2 the current state, 3 as editPage,
    // 4 the unchanged level, 5 the previous state, 6 the marked level.
    std::int32_t viewLevelType() const noexcept { return level_type_; }
    void setLevelType(std::int32_t type) noexcept { level_type_ = type; }
    std::int16_t viewFileId() const noexcept { return file_id_; }
    std::int64_t viewBaseOffset() const noexcept { return base_; }
    // Link fields, set by the owner before creating or opening an embedded
    // container.
    void setBaseOffset(std::int64_t base) noexcept { base_ = base; }
    void setFileId(std::int16_t file_id) noexcept { file_id_ = file_id; }
    void setLastFlag(std::int16_t last) noexcept { last_ = last; }
    void setLength(std::int32_t length) noexcept { length_ = length; }
    void setFixed(Boolean fixed) noexcept {
        fixed_flag_ = fixed;
        last_ = fixed ? 0 : 1;
    }
    std::int16_t viewLastFlag() const noexcept { return last_; }
    // The raster store whose tiles a packed container holds (set before
    // create or open; null for plain pages).
    void setPackedStore(Q418_PACKED_STORE* store) noexcept { packed_ = store; }
    // ----- Straight writes of a packed container's data area (q418_file_straight.cpp)
    // TRUE while the stored bytes of this container's pages may go straight
    // to their places: a packed container open for editing, in a file still
    // being made (OS_FILE::isProvisional, synced whole and removed on a
    // failure), holding no page in its cache and tied to no source.
    bool writesStraight() const noexcept;
    // length stored bytes written at offset from the data area's start
    // (writesStraight; otherwise nothing is written, failure -3). The next
    // commit counts them as pages written.
    void writeStraight(std::int64_t offset, std::int64_t length, const char* bytes);
    // The stored bytes written straight also go to the data area of the
    // container to be made at base in the same file (one of the same data
    // area, later tied to this one as its source), in order from its start.
    // Once they cover this data area and nothing else wrote to it since, that
    // container's commit finds its source's bytes in place and copies none
    // (sourceInPlace). A negative base stops it.
    void mirrorStraightTo(std::int64_t base) noexcept;
    // TRUE when this container's data area holds its source's data area,
    // byte for byte, through the source's mirrored straight writes.
    bool sourceInPlace();

    // The page count and header copy kept for a level index.
    std::int32_t viewLevelPageCount(std::int32_t index) const noexcept;
    const char* viewApplHeaderCopy(std::int32_t index) const noexcept;

    // ----- Pages (open; otherwise -1506 "File is not open"). A page handed
    // out is given back with releasePage. A page that must be read and cannot
    // be fails with the read's status and is not handed out.

    // The page as the level type shows it, read from the file when it is
    // blank or older than the last commit. A level type outside 1..6: the
    // warning "Invalid level type" and no page. Pages viewed in order are
    // read in growing runs (up to 64 pages, one scattered read each, never
    // past the last page nor across a page in memory that needs no read);
    // once the pages read in fill the pool's read limit, the sequence drops
    // the unchanged pages it passed more than 16 pages ago and viewed once.
    void viewPage(std::int32_t page_number, PAGE** page);
    // The pages first .. end - 1 are about to be viewed one after the other
    // (end <= first: no such run any more). A load of one of them reads the
    // rest of the run with it at once (within the limits above) and never
    // reads ahead past it, so a reader that wants a few pages of each row
    // reads those and no more; pages outside the run are read as before.
    void expectPageRun(std::int32_t first, std::int32_t end) noexcept {
        run_first_ = first;
        run_end_ = end;
    }
    // While set, the caller writes every byte of each page editPage hands
    // out before anything reads it: a page that would be read from the file
    // gets a buffer of unknown bytes instead, and no read.
    void expectWholePageWrites(Boolean whole) noexcept { whole_writes_ = whole != FALSE; }
    // The page of the built level (read only when blank).
    void viewBuiltPage(std::int32_t page_number, PAGE** page);
    // The page to change at the current level (the working level is opened
    // when none is), read when needed; the container is dirty.
    void editPage(std::int32_t page_number, PAGE** page);
    // editPage, but only for a page some level holds: found FALSE and no
    // page otherwise.
    void editPageIfCached(std::int32_t page_number, PAGE** page, Boolean* found);
    // A page to write whole at the current level, never read from the file.
    void createPage(std::int32_t page_number, PAGE** page);
    // A page of zeros after the last one; the page count grows by one. At
    // the page count's limit: -3.
    void newPage(PAGE** page);
    // first := the page count; the count grows by count (nothing is
    // written). A negative count or one past the limit: -3.
    void allocatePages(std::int32_t count, std::int32_t* first);
    void releasePage(PAGE* page);
    // Reads the page's bytes from the file (from the source container while
    // one is attached); packed pixels get their first byte back as 255.
    // The page is then not blank and stamped with the commit counter. A page
    // of another size or a negative number: -3.
    void readPage(PAGE* page);
    // The page cache folds its levels into the working level and hands out
    // that level's pages.
    void viewModifiedPages(PAGES** pages);
    // The pages of the latest undo step; null when there are none.
    void viewLatestModifiedPages(PAGES** pages);
    // Not offered by this container: -3.
    void transferModifiedPages(PAGES* pages);
    // The file holds exactly the page's bytes at its place: its early write
    // (see the top) is the one made for its number since the last commit,
    // and nothing wrote there since. Such a page of the working level may
    // drop its bytes; it reads them back from the file.
    bool holdsEarlyBytes(const PAGE* page) const noexcept;
    // Writes the modified pages of the list that nobody holds (one crash-safe
    // update) and takes every page nobody holds off it (the page cache's
    // flush of unchanged pages).
    void writeModifiedPages(PAGES* pages);

    // ----- Application header (the copy of the current level index)

    // Every level's copy made length bytes long (zeros where new). Out of
    // memory: 1 at "Q418_FILE::_createApplHeaderArr( long )".
    void _createApplHeaderArr(std::int32_t length);
    // Every level's copy := header, and the page cache's levels above the
    // unchanged one are emptied.
    void _setApplHeaderCopies(std::int32_t length, const char* header);
    // Bytes of the current copy. A range outside the header: -3.
    void readApplHeader(std::int32_t offset, std::int32_t length, char* buffer);
    // Into the current copy; with to_disk also into the file at once (one
    // crash-safe update). A range outside the header: -3.
    void writeApplHeader(std::int32_t offset, std::int32_t length, const char* data, Boolean to_disk);
    // TRUE while the page cache has a level open or the current copy differs
    // from the header in the file.
    void isModified(Boolean* modified);

    // ----- Transactions (open; otherwise -1506 "File is not open")

    // Editing -> committing -> editing. A source is copied in first. Every
    // modified page, the counters (commit counter + 1) and the current
    // header copy are written crash-safely (see the top); without modified
    // pages only the header is written; soft editing writes nothing. After a
    // failed commit the container holds the previous commit again and the
    // pages stay modified, so it can be retried. Out of memory: 1.
    void commit();
    // Drops uncommitted changes of page count and header: the counters are
    // read again when dirty, every copy := level 0's, the page cache's
    // levels above the unchanged one are emptied.
    void rollback();
    // With frozen pages the page cache's shallow rollback (the frozen level
    // stays); otherwise rollback.
    void shallowRollback();
    // Begins an undo step (only with at least 4 page-cache levels): the next
    // page-cache level opens with the current header copy and page count;
    // when every level is in use the oldest step is dropped.
    void softCommit();
    // The page cache folds its levels into the working level; counts and
    // copies of the levels follow.
    void merge();
    // The working level becomes the marked level (the page cache's mark).
    void mark();
    // One step back, one step forward, back to the unchanged file, forward
    // to the newest state; done := whether the level moved. The page count
    // follows the level.
    void undo(Boolean* done);
    void redo(Boolean* done);
    void undoAll(Boolean* done);
    void redoAll(Boolean* done);
    // The state seen now, marked before an undo or redo, and whether the
    // state seen after it is the same: the same page versions, page count
    // and application header copy. FALSE whenever that cannot be told from
    // the levels alone (a level below the working one, no page cache).
    struct STATE_MARK {
        std::int32_t level = -1;
        std::int32_t page_count = 0;
    };
    STATE_MARK markState() const noexcept;
    Boolean showsStateOf(const STATE_MARK& mark);
    // One step back that is then forgotten (the page cache collapses there).
    void softRollback();
    // Forwarded to the page cache, with counts and copies following the
    // level: the working level becomes layer level + 1 (updated: upper
    // layers were dropped).
    void switchToLayer(std::int32_t level, Boolean* updated);
    // The current state gathered into the built level, then shallowRollback.
    void build();
    // Forwarded to the page cache: empty the built level; freeze the working
    // level into the frozen level; empty the frozen level.
    void unBuild();
    void freeze();
    void defrozen();
    // Pages nobody holds go to the levels' scratch files (the unchanged level
    // is written to the file instead, as one crash-safe update).
    void cleanup(std::int32_t priority);
    // Empties every level of the page cache.
    void refreshCache();
    // The frozen level takes other's changed pages (the page cache's form).
    void updateFrozenLevelFrom(Q418_FILE* other);
    // A source is copied in (one crash-safe update) and detached; the
    // unchanged pages move to the frozen level (none read before the tie).
    void commitFrozenLevel();

    // ----- Layers (forwarded to the page cache; open)

    void adjustLayerLevels(std::int32_t levels);
    void setCurrLayerLevel(std::int32_t level);
    void flushCurrLayer(Boolean all_above);
    void viewCachedPageMinMax(std::int32_t rows, std::int32_t cols, BBOX* box);
    void updateCurrentLayer();
    // -1 while closed.
    std::int32_t viewCurrLayerLevel() const noexcept;
    std::int32_t viewLayerLevelCount() const noexcept;
    // The page as the layer levels show it, read when new or older than the
    // last commit.
    void viewLayerPage(std::int32_t page_number, PAGE** page);
    // The page to change in the current layer level (editPage when there is
    // none); checkinLayerPage gives it back.
    void checkoutLayerPage(std::int32_t page_number, PAGE** page);
    void checkinLayerPage(PAGE* page);
    // The layer view of the page copied into the layer level above.
    void ensureUpperLayer(std::int32_t page_number);
    // The page to change, filled with the bytes and stamp of the layer view
    // of layer_page's number.
    void editPageWithLayerStamp(PAGE* layer_page, PAGE** page);

    // ----- Source container

    // Until the commit (or detachSource) pages not yet changed are read from
    // source, whose unchanged level this page cache shares; the commit copies
    // source's page area in (or finds it in place), and from then on the
    // session reads that area as the file holds it: pages it read before the
    // tie are read again, and no journal takes them for old bytes.
    void setSource(Q418_FILE* source);
    void detachSource();
    Q418_FILE* viewSource() const noexcept { return source_; }

    // The rollback journal's path for a disk file path: "<path>-journal".
    static void journalPathOf(const VL_PATH* path, VL_PATH* journal);

    // Pages are written early (see the top) only from this many bytes past
    // the committed end on: a few new pages cost the commit nothing to write,
    // and a crash or a failed commit leaves the file as it was. For every
    // container of the process (tests set it low); 0 or less: from the end.
    static constexpr std::int64_t EARLY_WRITE_DISTANCE = std::int64_t{4} << 20;
    static void setEarlyWriteDistance(std::int64_t bytes) noexcept { early_write_distance_ = bytes; }
    static std::int64_t viewEarlyWriteDistance() noexcept { return early_write_distance_; }
    // The longest run of pages written early together (1 .. EARLY_RUN_PAGES;
    // for every container of the process: tests and the benchmark set it).
    static constexpr std::int32_t EARLY_RUN_PAGES = 32;
    static void setEarlyRunLength(std::int32_t pages) noexcept {
        early_run_length_ = pages < 1 ? 1 : pages > EARLY_RUN_PAGES ? EARLY_RUN_PAGES : pages;
    }
    static std::int32_t viewEarlyRunLength() noexcept { return early_run_length_; }
    // The count of pages given back that wait for their early write.
    std::int32_t viewPendingEarlyPages() const noexcept { return early_run_count_; }
    // While held (holds nest), pages given back stay out of the early-write
    // run and unmarked, changed in memory: for pages about to be written
    // again at once (a blank store's pages, whose pixels are copied in
    // next), which would otherwise go to the file twice, once early and once
    // in the commit. Given back again after the hold, they are written early
    // as any new page; never given back again, the commit writes them. Once
    // the pool's page bytes pass its budget, pages go early all the same
    // (the file is a better place for them than a scratch file).
    void holdEarlyWrites() noexcept { ++early_holds_; }
    void endEarlyHold() noexcept {
        if (early_holds_ > 0) --early_holds_;
    }
    bool holdsEarlyWrites() const noexcept { return early_holds_ > 0; }
    // TRUE when the page, handed out for change, goes to the file early once
    // given back by its last holder (a new page of the working level past the
    // distance, not written early since the commit, no hold keeping it back):
    // a holder of many pages gives such a page back at once instead of
    // keeping it.
    bool takesEarly(const PAGE* page) const noexcept;
    // Writes the run of pages waiting for their early write (one gathered
    // write) and gives each page back: marked and without its bytes when the
    // write worked; else changed in memory and unmarked (the commit writes
    // it), without any report. Every entry point that could see, hand out,
    // change, commit, roll back, copy, rekey or close the run's pages calls
    // it first.
    void writeEarlyRun();

private:
    void _init();
    void freeLevelArrays() noexcept;
    void fetchPageCache(std::int32_t no_levels);
    // The page cache learns the commit counter this container now knows the
    // file at.
    void noteFileCounter() noexcept;
    void releasePageCache();
    void rekeyPageCache();
    // The shared steps of create and createFrom.
    void beginNewFile();
    void abandonNewFile();
    void dropOpenState();
    void writeNewHeader(std::int32_t applHdrLen, std::int32_t pageSize, std::int32_t pageCount);
    void finishNewFile(std::int32_t applHdrLen, std::int32_t pageSize, std::int32_t pageCount);
    // The common reads of open, acquire and softAcquire (the disk file open):
    // the header area in one read; marker (when given) := its write marker.
    void readAndSetUp(std::int32_t no_levels, std::uint8_t* marker = nullptr);
    void readApplHeaderCopies();
    void setUpApplHeaderCopies(std::int32_t appl_length, const char* bytes);
    // The container's base in the disk file by the chain of links, checked to
    // hold a whole header area; -1 after a failure. content_length (when
    // given) := the disk file's content length it was checked against.
    std::int64_t linkedBase(std::int64_t* content_length = nullptr);
    void undoSetUp();
    void lockAndSetUp(const char* location, std::int32_t no_levels);
    // content_length: the disk file's content length when the caller has
    // just read it (-1: read it here).
    void _checkHeader(std::int64_t content_length = -1);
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
    // Takes the editing lock (once). Another editor holds it: for a creation
    // 3500 "The file <path> is open", otherwise message 4014 and 10000, both
    // at location.
    void takeLock(const char* location, Boolean create);
    void dropLock() noexcept;
    void checkMarker(const char* location);
    // -13302: the file was left half-written and cannot be recovered here.
    void reportHalfWritten(const char* location);
    // TRUE (after reporting -13306 at location) while the disk file is read
    // through the image of its compressed envelope.
    bool refusesWrites(const char* location);

    // ----- The crash-safe update (q418_file_journal.cpp)

    // Which pages of a list an update writes: every modified page, or only
    // the modified pages in memory that nobody holds (the write-back).
    enum class PAGE_CHOICE { Modified, ModifiedUnheld };
    struct UPDATE {
        const char* location = nullptr;
        PAGES* pages = nullptr;  // null: none
        PAGE_CHOICE choice = PAGE_CHOICE::Modified;
        Q418_FILE* source = nullptr;  // a source whose data area is copied in
        std::int64_t source_bytes = 0;
        const char* header = nullptr;  // application-header bytes to write
        std::int32_t header_offset = 0;
        std::int32_t header_length = 0;
        bool advance_counter = false;  // the counters written, the commit counter one more
    };
    // The steps of the top of q418_file_journal.cpp. After a failure the file
    // holds its old state again (or keeps the journal for the next opener).
    void writeCrashSafely(const UPDATE& update);
    std::int64_t sourceBytes();
    // After an update that brought a source's data area of that many bytes
    // in (copied, or found in place): the unchanged level's clean pages
    // whose places lie in it held the bytes that were there before. Those
    // nobody holds leave the level (read from the file when next wanted);
    // those held are read again at once. Changed ones (waiting for their
    // write-back) stay. The source detached first.
    void forgetReplacedPages(std::int64_t bytes);
    bool writesPage(PAGE* page, PAGE_CHOICE choice) const noexcept;
    void writeJournal(const UPDATE& update, std::int64_t old_length);
    // The bytes of a page that the unchanged level holds as the file holds
    // them, or null.
    const char* heldFileBytes(std::int64_t page_number);
    void writeUpdateBytes(const UPDATE& update);
    // The update's pages at their places, in file order.
    void writeUpdatePages(const UPDATE& update);
    // Rolls back or deletes a leftover journal (the lock held).
    void _recover(const char* location);
    void removeJournal();
    // The journal the disk file's editors keep at path, or null; one kept
    // beside another path or no longer at its own is let go first.
    OS_FILE* keptJournal(const VL_PATH& path);
    // Reader's checks: the marker and counters now; waiting while another
    // process's update is in progress.
    struct FILE_STATE {
        std::int32_t page_count = 0;
        std::int32_t counter = 0;
        bool marked = false;
    };
    void readFileState(FILE_STATE* state);
    bool editorAtWork();
    void checkReadersView(FILE_STATE* state, int waited);
    void readPageBytes(PAGE* page);
    // The bytes of count neighbouring pages from run[0]'s on, wholly on disk,
    // into their buffers with one scattered read.
    void readRunBytes(PAGE* const* run, std::int32_t count);
    // The bytes of the run into its pages' buffers, a reader watching for
    // updates of other processes (readPage's loop).
    void readIntoBuffers(PAGE* const* run, std::int32_t count);
    void readIntoBuffer(PAGE* page) { readIntoBuffers(&page, 1); }
    // Loads page, to be handed out, and up to window - 1 pages after it that
    // also need loading, with one read; the neighbours are given back to the
    // cache loaded.
    void loadRun(PAGE* page, std::int32_t window);
    bool requireCache(const char* location);
    void noteCacheHolder() noexcept;

    // ----- Early writes (q418_file_early.cpp)

    // The container has its disk file to itself and plain pages: bytes past
    // its committed end belong to nobody.
    bool earlyLayout() const noexcept;
    // Pages given back are written early now (earlyLayout, editing with the
    // lock, not soft, no source, a disk file of its own bytes).
    bool writesEarly() const noexcept;
    // Takes the page given back by its last holder into the run of pages
    // to write early (with the holder's reference) when it is a changed page
    // of the working level past the committed end not yet written early
    // since the commit; a page that does not extend the run writes the run
    // first, and a full run is written. Answers whether it took the page.
    bool queueEarly(PAGE* page);
    // The run's pages are still the working level's changed pages at their
    // places, held by the run alone, and the container still writes early.
    bool runStillDue() const noexcept;
    // A hold keeps pages given back out of the run (holdEarlyWrites).
    bool holdsBack() const noexcept;
    // A page of this number waits in the run: it is written first.
    void writeEarlyRunFor(std::int32_t page_number) {
        if (early_run_count_ > 0 && page_number >= early_run_[0]->viewPageNumber() &&
            page_number - early_run_[0]->viewPageNumber() < early_run_count_) {
            writeEarlyRun();
        }
    }
    // The page, given back after its early write, drops its bytes when
    // nobody holds it and the file still holds them.
    void dropEarlyBytes(PAGE* page);
    // The page count the file holds (its header's); early marks start anew.
    void setDiskPageCount(std::int32_t count) noexcept;
    // Early bytes overwritten: no page's mark is good any more for that
    // number (every number), and none is written early again before the
    // next commit.
    void spoilEarlyWrite(std::int32_t page_number) noexcept;
    void spoilEarlyWrites() noexcept;
    // Where reads of the page's bytes end in the disk file: an editor that
    // writes early stops at its committed end, except for a page's own early
    // bytes; others at the file's end.
    std::int64_t readableEnd(const PAGE* page);
    // A commit that takes pages past the committed end into the container
    // writes zeros at the places of those it neither writes nor holds early
    // bytes of, where the file (length_before long) has bytes: bytes left by
    // a crash, a rollback or an undone step never become a page's content.
    void clearStalePages(const UPDATE& update, std::int64_t length_before);
    // Pages of every level that dropped the bytes they wrote early read them
    // back; then every early mark is spoiled. Before anything that would take
    // those bytes away: a source's data area copied over them, another disk
    // file, the built level (which outlives commits).
    void restoreEarlyPages();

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
    // Pages viewed in order are read ahead: the page number that continues
    // the sequence (none before the first view), and how many pages the next
    // load reads at once.
    std::int32_t next_in_sequence_ = -1;
    std::int32_t read_ahead_ = 1;
    // The first page of the current sequence that it has not looked at for
    // dropping yet: pages viewed once more than PASSED_KEPT pages behind the
    // sequence leave the unchanged level when it loads its next run (once
    // the pages read in fill the read limit).
    std::int32_t passed_from_ = 0;
    // The run of pages announced by expectPageRun (empty: none).
    std::int32_t run_first_ = 0;
    std::int32_t run_end_ = 0;
    // expectWholePageWrites is set.
    bool whole_writes_ = false;
    // Early writes: per page number from disk_page_count_ on, the mark of the
    // early write whose bytes the file holds (0: none yet; EARLY_SPOILED:
    // overwritten since), the last mark given, and the range written early
    // whose write-back is not started yet.
    static inline std::int64_t early_write_distance_ = EARLY_WRITE_DISTANCE;
    std::uint64_t* early_marks_ = nullptr;
    std::int32_t early_capacity_ = 0;
    std::uint64_t early_last_mark_ = 0;
    std::int64_t unstarted_from_ = 0;
    std::int64_t unstarted_to_ = 0;
    // Bytes were written early (or an early write was tried) since the
    // container was last synced: the file may have grown on its way to the
    // device.
    bool early_unsynced_ = false;
    // The pages waiting for their early write: consecutive page numbers from
    // early_run_[0]'s on, each held by the reference its last holder gave.
    static inline std::int32_t early_run_length_ = EARLY_RUN_PAGES;
    PAGE* early_run_[EARLY_RUN_PAGES] = {};
    std::int32_t early_run_count_ = 0;
    std::int32_t early_holds_ = 0;  // holdEarlyWrites less endEarlyHold
    // Stored bytes were written straight since the last commit.
    bool straight_written_ = false;
    // Where the straight writes are mirrored (mirrorStraightTo; -1: nowhere)
    // and how far from the data area's start the mirror holds them.
    std::int64_t mirror_base_ = -1;
    std::int64_t mirror_end_ = 0;
    // Anything but a straight write changes the data area: the mirror no
    // longer holds it.
    // (For the container the mirror lands in: its data area was left as it
    // was when it was made, never written since.)
    bool area_as_made_ = false;
    void dropMirror() noexcept {
        mirror_base_ = -1;
        area_as_made_ = false;
    }
};

// Holds a container's early writes for a scope (holdEarlyWrites); a null
// container is left alone.
class Q418_EARLY_HOLD {
public:
    explicit Q418_EARLY_HOLD(Q418_FILE* container) noexcept : container_(container) {
        if (container_) container_->holdEarlyWrites();
    }
    ~Q418_EARLY_HOLD() {
        if (container_) container_->endEarlyHold();
    }
    Q418_EARLY_HOLD(const Q418_EARLY_HOLD&) = delete;
    Q418_EARLY_HOLD& operator=(const Q418_EARLY_HOLD&) = delete;

private:
    Q418_FILE* container_;
};
