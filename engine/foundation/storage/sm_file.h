// SM_FILE: the versioned entity store under every object file.
//
// The store lives inside one Q418 container: its 76-byte header is the first
// part of the container's application header (file offset 66 of a container
// of its own), and everything else lies in the container's 16384-byte pages
// (4096 32-bit words). All integers are little-endian, written field by field.
//
// Store header:
//   offset size
//    0      6  magic "SMFILE" (no terminating zero)
//    6      2  zero
//    8      4  format version: 1
//   12      2  latest version (the open version's number)
//   14      1  clean flag: a checkpoint began the open version and no commit
//              has written changes since
//   15     36  name of the open version: "Open Version"
//   51      1  zero
//   52      4  next entity id (ids handed out so far)
//   56      4  first free entity id, 0 when none
//   60      2  page of the first free version record, 0 when none
//   62      2  version-record page being filled, 0 when none
//   64      2  slot of the first free version record
//   66      2  slots used in the page being filled
//   68      2  newest version-record page, 0 when none
//   70      2  lowest non-empty split class
//   72      2  highest non-empty split class
//   74      2  number of non-empty split classes
//
// Pages: 0 the split table of free space, 1 the exact-size free lists, 2 the
// entity index (8192 16-bit page numbers, each naming the page of 2048 8-byte
// entity headers). A reference is 32 bits: the page in the low 16 bits (0 for
// none) and a slot (records: 40 bytes each, 409 to a page) or a word offset
// (data areas) in the high 16 bits. Page numbers are read as signed 16-bit
// values, so the store addresses pages 0 to 32767.
//
// Version record (40 bytes): version (16), zero (16), older record, next record
// of the same version's list, data reference, body length, link count, newer
// record (or the entity id in the newest record), element count, element size
// (16), zero (16), flags (1 chained area, 2 newest record, 4 deleted, 8 created
// while an older version was viewed).
//
// Data area: links (one word each), then the body rounded up to whole words;
// one block up to 4096 words, otherwise a chain of whole pages (word 0 leads
// on, words 1..4095 hold data) and a last block of the rest plus one spare
// word; an area whose body length is below its element count is a run of
// whole consecutive pages.
//
// Versions are numbered from 1; the newest, the open version, is named "Open
// Version"; older versions may be named checkpoints of at most 35 characters.
// Entity 0 is the version list: its record at each version (the version
// entry) holds one link (the root entity id) and a 48-byte body (stamp,
// value, name, sound index).
//
// A store is closed (no header in memory), open for browsing (opens counted,
// the container open for reading) or open for editing (edit opens counted as
// well, the container acquired). While open it views one version: the open
// version, or a checkpoint it was shifted to; entity reads and writes go
// there.
//
// Every reference read from the file is checked against the container before
// it is followed and every walk along a chain is bounded by the records the
// file can hold: a damaged file reports SM_FILE_CORRUPT and never leads the
// store outside its pages or into an endless walk.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/storage/entity_id_map.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/record_ref_table.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"

inline constexpr Status_Code SM_FILE_INVALID = -300;
inline constexpr Status_Code SM_FILE_EXISTS = 301;
inline constexpr Status_Code SM_FILE_NOT_OPEN = -304;
inline constexpr Status_Code SM_FILE_NO_SUCH_VERSION = -307;
inline constexpr Status_Code SM_FILE_ENTITY_LIMIT = -308;
inline constexpr Status_Code SM_FILE_NO_SUCH_CHECKPOINT = -309;
inline constexpr Status_Code SM_FILE_INVALID_VERSION_NAME = -312;
// An entity id that is not in use, or that has no state at the version asked.
inline constexpr Status_Code SM_FILE_NO_SUCH_ENTITY = -313;
inline constexpr Status_Code SM_FILE_PATH_TOO_LONG = -314;
// A reference, count or chain of the file that does not fit the file.
inline constexpr Status_Code SM_FILE_CORRUPT = -315;
// A page number or version number past what the format can hold.
inline constexpr Status_Code SM_FILE_FULL = -316;
// A checkpoint name longer than SM_MAX_NAME characters.
inline constexpr Status_Code SM_FILE_NAME_TOO_LONG = -317;

inline constexpr std::int32_t SM_HEADER_SIZE = 76;
inline constexpr std::int32_t SM_PAGE_SIZE = 16384;
inline constexpr std::int32_t SM_PAGE_WORDS = 4096;
inline constexpr std::int32_t SM_MAX_PAGES = 32768;
inline constexpr std::int32_t SM_RECORD_SIZE = 40;
inline constexpr std::int32_t SM_RECORDS_PER_PAGE = 409;
inline constexpr std::int32_t SM_RECORD_PAGE_LINK = 16380;
inline constexpr std::int32_t SM_IDS_PER_PAGE = 2048;
inline constexpr std::int32_t SM_INDEX_ENTRIES = 8192;
inline constexpr std::int32_t SM_MAX_ENTITY_ID = SM_IDS_PER_PAGE * SM_INDEX_ENTRIES - 1;  // 16,777,215
inline constexpr std::int32_t SM_MAX_NAME = 35;
inline constexpr std::int32_t SM_NAME_FIELD = 36;
inline constexpr std::int32_t SM_ENTRY_BODY = 48;
inline constexpr const char* SM_OPEN_VERSION = "Open Version";

// Reserved pages.
inline constexpr std::int32_t SM_SPLIT_PAGE = 0;
inline constexpr std::int32_t SM_EXACT_PAGE = 1;
inline constexpr std::int32_t SM_INDEX_PAGE = 2;
inline constexpr std::int32_t SM_FIRST_FREE_PAGE = 3;

// Record flags.
inline constexpr std::uint32_t SM_CHAINED = 1;
inline constexpr std::uint32_t SM_NEWEST = 2;
inline constexpr std::uint32_t SM_DELETED = 4;
inline constexpr std::uint32_t SM_CREATED_IN_OLDER = 8;

// Offsets in the store header.
inline constexpr std::int32_t SM_HDR_FORMAT = 8;
inline constexpr std::int32_t SM_HDR_LATEST = 12;
inline constexpr std::int32_t SM_HDR_CLEAN = 14;
inline constexpr std::int32_t SM_HDR_NAME = 15;
inline constexpr std::int32_t SM_HDR_NEXT_ID = 52;
inline constexpr std::int32_t SM_HDR_FIRST_FREE_ID = 56;
inline constexpr std::int32_t SM_HDR_FREE_RECORD_PAGE = 60;
inline constexpr std::int32_t SM_HDR_FILL_PAGE = 62;
inline constexpr std::int32_t SM_HDR_FREE_RECORD_SLOT = 64;
inline constexpr std::int32_t SM_HDR_SLOTS_USED = 66;
inline constexpr std::int32_t SM_HDR_NEWEST_RECORD_PAGE = 68;
inline constexpr std::int32_t SM_HDR_SPLIT_LOW = 70;
inline constexpr std::int32_t SM_HDR_SPLIT_HIGH = 72;
inline constexpr std::int32_t SM_HDR_SPLIT_COUNT = 74;

// A version record as read from its slot.
struct SM_VERSION_RECORD {
    std::int16_t version = 0;
    std::uint32_t older = 0;
    std::uint32_t list = 0;
    std::uint32_t data = 0;
    std::int32_t body_length = 0;
    std::int32_t link_count = 0;
    std::uint32_t newer = 0;
    std::int32_t element_count = 0;
    std::int16_t element_size = 0;
    std::uint32_t flags = 0;
};

class SM_FILE {
public:
    // The store object for a path; the container object is made, not the
    // disk file. A file name of 256 characters or more: -314 "The path name
    // <name> is too long"; out of memory: 1. Either leaves no container, and
    // every later call but the destructor then reports -3.
    explicit SM_FILE(VL_PATH* path);
    // Frees the header and the names list and deletes the container (which
    // closes what is still open, with its warning).
    virtual ~SM_FILE();
    SM_FILE(const SM_FILE&) = delete;
    SM_FILE& operator=(const SM_FILE&) = delete;

    // ----- Transactions (virtual, in this order). Open; the container's
    // codes pass through.

    // Writes changes crash-safely: when the container holds any, the header
    // (clean flag cleared, name "Open Version") goes in and the container
    // commits. Nothing changed, or no header: nothing at all. A failed commit
    // puts the header and the viewed name back.
    virtual void commit();
    // Begins an undo step: the header into the container's current level,
    // then the container's softCommit (next level, header copies carried).
    virtual void softCommit();
    // One step back that is then forgotten; the header is read back from it.
    virtual void softRollback();
    // Open for editing only (otherwise nothing): drops uncommitted changes
    // and reads the header back; the viewed version becomes the newest.
    virtual void rollback();
    // The container's undo and redo, the header kept in step; done (may be
    // null) := whether a level was taken. undoAll and redoAll go to the
    // unchanged file and back to the newest state.
    virtual void undo(Boolean* done);
    virtual void redo(Boolean* done);
    // undo (back) or redo, and unchanged := whether every entity reads as it
    // did before the step (the container shows the same pages and header).
    void stepLevel(bool back, Boolean* done, Boolean* unchanged);
    virtual void undoAll();
    virtual void redoAll();
    // Counts one open for editing; the first acquires the container (another
    // editor: 4014 and 10000) and, when nothing was open, reads the header.
    // A damaged header: as open; the container is closed again.
    virtual void acquire();
    // Drops one open for editing; the last releases the container (its
    // changes dropped, it stays open for reading). Opens stay counted.
    virtual void release();

    // ----- Life cycle

    // Closed -> open for editing (one open of each kind): a container with an
    // application header of applHdrLen + 76 bytes and 16384-byte pages, the
    // header ("SMFILE", version 1, latest version 1, "Open Version"), the
    // free-space and index pages and entity 0, committed at once. Over a
    // container in use (3500): a store file there is refused with 301 "The
    // file <path> already exists", any other file is deleted and the creation
    // tried again. Any other failure deletes the file begun.
    void create(std::int32_t applHdrLen);
    // Counts one open; the first opens the container (for browsing: for
    // reading; otherwise for editing) and reads the header; the viewed
    // version becomes the newest. A further open for editing acquires a
    // container opened for browsing. A header that is not a store's: -300
    // "The file  is not a valid sm file"; counts that do not fit the file:
    // -315. The container's codes pass through; on failure it is closed.
    void open(Boolean for_browsing_only);
    // Counts one close down (of editing too unless for_browsing_only); the
    // last closes the container, the last for editing releases it. Not open:
    // the warning "The file is not open".
    void close(Boolean for_browsing_only);
    // Deletes the disk file (and journal) and forgets the open state, header
    // and names. remove expects the store closed (the warning "The file is
    // open"), destroy open (the warning "The file is not open").
    void remove();
    void destroy();
    // Reads the 76 header bytes from the container's current level and checks
    // them (_validate, then every count against the container: -315). On
    // failure the store has no header. Out of memory: 1.
    void readHeader();
    // -300 "The file  is not a valid sm file" unless the header begins
    // "SMFILE" (the format version is not checked).
    void _validate(const char* header);
    // What create does over a container in use: 301 when the file on disk is
    // a store, otherwise the file is deleted.
    void __validate();
    // TRUE for a container file whose application header begins "SMFILE". A
    // failed read is left reported.
    static Boolean isSmFile(VL_PATH* path);

    // ----- The client's part of the application header (from offset 76)

    // Bytes at 76 + offset of the container's current level (memory only for
    // the write; the next commit writes them). Outside the header: -3.
    void readApplHeader(std::int32_t offset, std::int32_t length, void* buffer);
    void writeApplHeader(std::int32_t offset, std::int32_t length, const void* buffer);
    // Reads at an absolute offset of a file that is not open.
    static void readApplHeaderOfPath(std::int32_t offset, std::int32_t length, void* buffer, VL_PATH* path);

    // ----- Levels (FALSE while the container has no page cache)

    // A step can be undone / the working level is open / a step can be
    // redone / everything is undone: the page cache's tests.
    Boolean canUndo() const noexcept;
    Boolean hasWorkingLevel() const noexcept;
    Boolean canRedo() const noexcept;
    Boolean isAllUndone() const noexcept;
    // The container's merge (levels folded into the working level) and mark
    // (the working level becomes the marked level).
    void merge();
    void mark();
    // TRUE while the container holds changes not committed (pages or the
    // application header).
    void isModified(Boolean* modified);

    // ----- Versions and checkpoints (open; otherwise -304 with the path as
    // its message)

    // Names the open version and begins a new one: a version entry named
    // name, header latest + 1, viewed version the new one, clean flag set,
    // committed with the pages. While the clean flag is set no checkpoint is
    // made: out_name := the header's name, created := FALSE. A name over 35
    // characters: -317; a name in use, or an older version viewed: 10000;
    // 32767 versions: -316. A failure puts header and viewed state back.
    void checkpoint(const char* name, char* out_name, Boolean* created);
    // The viewed version := the named checkpoint's ("Open Version": the
    // newest). An unknown name: -307 "The version name <name> does not
    // exist". Entity reads and writes then go to that version.
    void shiftToCkpt(const char* name);
    void shiftToLatestCkpt();
    // shiftToCkpt without the open check.
    void _shiftToCkpt(const char* name);
    // The names list made anew from the version entries, newest first,
    // without "Open Version". Out of memory: 1.
    void _generateCkptList();
    // Merges the named version into the next newer one (with none, its
    // changes are dropped); the only version stays. An unknown name: -309
    // ("Open Version" is no failure).
    void _deleteCkpt(const char* name);
    // Deletes every checkpoint newer than the viewed one, sets the clean flag
    // and commits.
    void deleteNewerCkpts();
    // Drops the open version's changes and every checkpoint newer than the
    // viewed one; a new open version follows the viewed checkpoint;
    // committed. The viewed name unknown: -309.
    void revertToViewedCkpt();
    // Deletes the checkpoints strictly between from and to in the names list
    // (newest first), keeping the viewed one; commits when any went.
    void deleteCkptsBetween(const char* from, const char* to);
    // The version number, value (-1 until set) and sound index (0 in entries
    // without one) kept with a named checkpoint, and the setters of the
    // latter two (written in place into the entry, in memory until the next
    // commit). An unknown name: -312 "Invalid version name".
    void viewCkptVersion(const char* name, std::int32_t* version);
    void viewCkptValue(const char* name, std::int32_t* value);
    void setCkptValue(const char* name, std::int32_t value);
    void viewSoundIndex(const char* name, std::int32_t* index);
    void setSoundIndex(const char* name, std::int32_t index);

    // ----- Forwarded to the container

    // The disk file's path; null without container or disk file.
    VL_PATH* viewPath() const noexcept;
    // The container's level type (which level its page views show).
    void setFileType(std::int32_t type) noexcept;
    std::int32_t viewFileType() const noexcept;
    // Q418_FILE::renameTo and changeTo( path, delete_old ).
    void renameTo(VL_PATH* path);
    void changeTo(VL_PATH* path, Boolean delete_old);
    // found := the container's file id is in its disk file's chain.
    void verifyFile(Boolean* found, Boolean feedback);
    // The container keeps no data pending: the block is dropped. The second
    // form does so only while the store has no checkpoint (open).
    void writePendingData(const void* data);
    void writePendingDataIfUnversioned(const void* data);

    // ----- Entities (open; a version number, or negative for the viewed
    // version). Unknown ids, or none at that version: -313 "The entity N does
    // not exist at version V"; a reference or count that does not fit the
    // file: -315; reads and creations while not open: -304.

    // A new entity header under record_id (a freed id first, else the next);
    // id := it. Past 16,777,215 ids: -308.
    void createEntityHdr(std::int32_t record_id, std::int32_t* id);
    // A new entity at the viewed version with its sizes and element values
    // (zero links and body); id and address of its data area handed out
    // (address may be null). No room: -316.
    void createEntity(std::int32_t record_id, std::int32_t body_length, std::int32_t link_count,
                      std::int32_t element_count, std::int32_t element_size, std::int32_t* id,
                      std::int32_t* address);
    // Deletes the entity at the viewed version (older versions keep it);
    // deleting a deleted one does nothing. Entity 0, or not open: -3.
    void deleteEntity(std::int32_t id);
    // Copies the body (body length bytes) of the entity at the version.
    void viewStamp(std::int32_t id, std::int32_t version, void* body);
    // Link i (from 1) of the entity at the version; i outside the links: -3.
    void viewLink(std::int32_t id, std::int32_t version, std::int32_t i, std::int32_t* link);
    // The root entity id of the viewed version (link 1 of entity 0).
    void viewRoot(std::int32_t* root);
    // The record id the entity was created under.
    void viewEntityType(std::int32_t id, std::int32_t* record_id);
    // Body length, link count and element values of the entity at the
    // version; the data reference; the element values alone.
    void viewEntityAttr(std::int32_t id, std::int32_t version, std::int32_t* body_length, std::int32_t* link_count,
                        std::int32_t* element_count, std::int16_t* element_size);
    void viewEntityRecordId(std::int32_t id, std::int32_t* address, std::int32_t version);
    void viewElementCount(std::int32_t id, std::int32_t version, std::int32_t* element_count,
                          std::int16_t* element_size);
    // written := the version of the entity's record at or before version;
    // answers FALSE when that record marks it deleted.
    Boolean viewEntityVersion(std::int32_t id, std::int32_t version, std::int32_t* written);
    // Writes at the viewed version (an older record is copied on write
    // first; viewing an older version keeps the newer ones as they were):
    // the root id, link i, the body (body length bytes).
    void setRoot(std::int32_t root);
    void setLink(std::int32_t id, std::int32_t i, std::int32_t link);
    void setStamp(std::int32_t id, const void* body);
    // Links first to first + count - 1 of the entity at the version, read at
    // once into links (as viewLink reads them one by one). A range outside
    // the links: -3.
    void viewLinks(std::int32_t id, std::int32_t version, std::int32_t first, std::int32_t count,
                   std::int32_t* links);
    // The writes of one entity in a row at the viewed version (the object
    // file's write of one object): each link and the body go where setLink
    // and setStamp would put them, in the same order and with the same copy
    // on write, but the entity's record is found and made writable once, at
    // the first write. Writes of other entities may come between (those of
    // entities the object links to); the entity itself must not change
    // otherwise until its last write.
    struct ENTITY_WRITE {
        std::int32_t id = 0;
        bool prepared = false;
        std::uint32_t area = 0;
        std::int32_t body_words = 0;
        std::int32_t link_count = 0;
        std::int32_t body_length = 0;
    };
    void writeEntityLink(ENTITY_WRITE& write, std::int32_t i, std::int32_t link);
    void writeEntityStamp(ENTITY_WRITE& write, const void* body);
    // A hint, nothing else: entity id is about to be read or written, so its
    // header is fetched into the processor's cache when its page is held.
    // Nothing is checked or reported.
    void prefetchEntity(std::int32_t id) const noexcept;
    // TRUE when the entity was created in the open version (and the open
    // version is viewed), or id is -1.
    Boolean isNewInOpenVersion(std::int32_t id);
    // Gives the entity, at the viewed version, a new body length, link count
    // and element values: the links and body bytes that fit are kept, the
    // rest is zero. A record of an older version is copied on write first, so
    // checkpoints keep the old layout; the record of the viewed version gets a
    // new data area and its old one goes to the free lists. Areas that are
    // runs of pages (body shorter than the element count) are not resized
    // (-3, as are negative sizes); too large: -316.
    void resizeEntity(std::int32_t id, std::int32_t body_length, std::int32_t link_count,
                      std::int32_t element_count, std::int32_t element_size);

    // ----- Held pages

    // While a PAGE_HOLD lives (they nest), the pages the store reads and
    // writes stay held after each access, in a table of HELD_PAGES entries
    // by page number (a page takes the entry of the page it shares it with),
    // so that the next access to one of them costs no page-cache look-up:
    // entities reused at random across the file touch the same few hundred
    // pages again and again. Every call
    // that changes the container's levels or pages other than through a page
    // access (commit, undo, a new page, closing ...) gives them back first,
    // so a held page is always the one a look-up would find. When the last
    // hold ends they stay held only while the container's page cache is the
    // store's alone; they are given back at the next access when the cache
    // was handed to anyone else since. The entity calls hold their pages for
    // their own duration; a client making many calls in a row (the object
    // file's write pass) may hold them across all of them.
    class PAGE_HOLD {
    public:
        explicit PAGE_HOLD(SM_FILE* store) noexcept : store_(store) {
            if (store_) ++store_->hold_depth_;
        }
        ~PAGE_HOLD() {
            if (store_ && --store_->hold_depth_ == 0) store_->endHold();
        }
        PAGE_HOLD(const PAGE_HOLD&) = delete;
        PAGE_HOLD& operator=(const PAGE_HOLD&) = delete;

    private:
        SM_FILE* store_;
    };
    static constexpr std::int32_t HELD_PAGES = 1024;  // a power of two

    // ----- State

    Q418_FILE* viewContainer() const noexcept { return container_; }
    // The container's commit counter at the last open or commit; -1 closed.
    std::int32_t viewCommitStamp() const noexcept { return commit_stamp_; }
    std::int32_t viewOpenCount() const noexcept { return opens_; }
    std::int32_t viewEditOpenCount() const noexcept { return edit_opens_; }
    std::int32_t viewViewedVersion() const noexcept { return viewed_version_; }
    const char* viewViewedName() const noexcept { return viewed_name_; }
    // The header's latest version (the open version's number); 0 closed.
    std::int32_t viewLatestVersion() const noexcept;
    // The names list once made (_generateCkptList); null before.
    STRING_LIST* viewCkptNames() const noexcept { return ckpt_names_; }
    const char* viewHeader() const noexcept { return header_; }

    // TRUE: a write at an older viewed version also shows in the newer
    // versions that share the entity's record (normally the next newer
    // version is given a copy of the record as it was first).
    Boolean write_through = FALSE;

private:
    // ----- Header fields
    std::int32_t hdr16(std::int32_t offset) const noexcept;   // unsigned
    std::int32_t hdr32(std::int32_t offset) const noexcept;
    void setHdr16(std::int32_t offset, std::int32_t value) noexcept;
    void setHdr32(std::int32_t offset, std::int32_t value) noexcept;
    void setHeaderName(const char* name) noexcept;
    void setViewedName(const char* name) noexcept;
    void writeHeader();
    bool requireContainer(const char* location);
    void reportNotOpen(const char* location);
    void reportCorrupt(const char* location);
    void reportFull(const char* location);

    // ----- Page bytes (each access views or edits the page and gives it back,
    // or keeps it while a PAGE_HOLD lives)
    bool pageUsable(std::int32_t page) const noexcept;
    bool pageRangeUsable(std::int32_t page, std::int32_t offset, std::int32_t length);
    // The page to read (edit false) or to change: a held one when it may
    // serve, else looked up (and kept while a hold lives); held := whether it
    // stays held. donePage gives back a page not held.
    PAGE* pageFor(std::int32_t page, bool edit, bool* held);
    void donePage(PAGE* page, bool held);
    // Holds the page in its entry (the page there before is given back);
    // false when the table cannot be had (the page is then not held).
    bool keepPage(std::int32_t number, PAGE* page, bool editable);
    static constexpr std::int32_t heldSlot(std::int32_t page) noexcept { return page & (HELD_PAGES - 1); }
    // Asks the processor for the bytes at offset of a held page (nothing when
    // the page is not held): the head of a free list, which the next
    // allocation reads, is fetched while the caller goes on.
    void prefetchBytes(std::int32_t page, std::int32_t offset) const noexcept;
    void letPagesGo() noexcept;
    // The last hold ended: the pages go unless the cache is the store's alone.
    void endHold() noexcept;
    // Held pages from a cache that changed hands since go.
    void checkHeldPages() noexcept;
    // The container for a call other than a page access: held pages go first.
    Q418_FILE* levels() noexcept;
    void readBytes(std::int32_t page, std::int32_t offset, std::int32_t length, void* buffer);
    void writeBytes(std::int32_t page, std::int32_t offset, std::int32_t length, const void* buffer);
    void zeroBytes(std::int32_t page, std::int32_t offset, std::int32_t length);
    void takeNewPage(std::int32_t* page);
    std::uint32_t read32(std::int32_t page, std::int32_t offset);
    void write32(std::int32_t page, std::int32_t offset, std::uint32_t value);

    // ----- Records and entity headers
    bool recordRefValid(std::uint32_t ref) const noexcept;
    // A reference: the page in the low 16 bits, the slot of a record or the
    // word of a data block within the page in the high 16.
    static constexpr std::int32_t refPage(std::uint32_t ref) noexcept {
        return static_cast<std::int32_t>(ref & 0xFFFF);
    }
    static constexpr std::int32_t refSlot(std::uint32_t ref) noexcept { return static_cast<std::int32_t>(ref >> 16); }
    static constexpr std::int32_t refWord(std::uint32_t ref) noexcept { return refSlot(ref); }
    static constexpr std::uint32_t makeRef(std::int32_t page, std::int32_t at) noexcept {
        return static_cast<std::uint32_t>(page) | static_cast<std::uint32_t>(at) << 16;
    }
    // The words a body of that many bytes takes.
    static constexpr std::int32_t wordsOf(std::int32_t bytes) noexcept {
        return static_cast<std::int32_t>((static_cast<std::int64_t>(bytes) + 3) / 4);
    }
    std::int64_t walkLimit() const noexcept;
    template <class Visit>
    std::uint32_t walkChain(std::int32_t id, const char* location, Visit visit);
    void readRecord(std::uint32_t ref, SM_VERSION_RECORD* rec);
    void writeRecord(std::uint32_t ref, const SM_VERSION_RECORD& rec);
    void setRecordField(std::uint32_t ref, std::int32_t offset, std::uint32_t value);
    void entityHeaderPlace(std::int32_t id, std::int32_t* page, const char* location);
    void entityNewest(std::int32_t id, std::uint32_t* ref);
    void setEntityNewest(std::int32_t id, std::uint32_t ref);
    void findVisible(std::int32_t id, std::int32_t v, std::uint32_t* ref, SM_VERSION_RECORD* rec,
                     Boolean* exact);
    void findAtOrBefore(std::int32_t id, std::int32_t v, std::uint32_t* ref, SM_VERSION_RECORD* rec);
    void findVersionEntry(std::int32_t v, std::uint32_t* ref);
    void hasVersionEntry(std::int32_t v, Boolean* found);
    void nextNewerVersion(std::int32_t v, std::int32_t* newer);
    void newerVersionOf(const SM_VERSION_RECORD& rec, std::int32_t* version);
    void versionsAround(std::int32_t id, std::int32_t v, std::int32_t* n, std::uint32_t* ref, SM_VERSION_RECORD* rec,
                        std::int32_t* sv);
    // The slot of a new version record: a freed one first, else the next of
    // the page being filled (a new page when none is).
    void takeRecordSlot(std::uint32_t* slot);
    // A new entity's first record at the latest version v, linked as
    // linkNewRecord links it, written whole at once when the entity has no
    // record yet and v's entry is the newest entry (as when entities are
    // made in the open version); otherwise newVersionRecord and
    // linkNewRecord.
    void newRecordOfNewEntity(std::int32_t id, std::int32_t v, std::uint32_t data, std::int32_t body_length,
                              std::int32_t link_count, std::int32_t element_count, std::int32_t element_size,
                              Boolean chained);
    // The record found and made writable for the first of a row of writes;
    // with only_with_body, an entity stored without a body is left as it is
    // (write.prepared stays false).
    void prepareEntityWrite(ENTITY_WRITE& write, bool only_with_body = false);
    // A version record of a new area, linked to nothing yet.
    static SM_VERSION_RECORD versionRecord(std::int32_t version, std::uint32_t data, std::int32_t body_length,
                                           std::int32_t link_count, std::int32_t element_count,
                                           std::int32_t element_size, Boolean chained) noexcept;
    void newVersionRecord(std::int32_t version, std::uint32_t data, std::int32_t body_length,
                          std::int32_t link_count, std::int32_t element_count, std::int32_t element_size,
                          Boolean chained, std::uint32_t* ref);
    void freeVersionRecord(std::uint32_t ref);
    void freeEntityId(std::int32_t id);
    void insertAtHead(std::int32_t id, std::uint32_t ref);
    void insertByVersion(std::int32_t id, std::uint32_t ref, std::int32_t v);
    void linkBetween(std::int32_t id, std::uint32_t ref, std::uint32_t older, std::uint32_t newer);
    void listInsert(std::uint32_t entry, std::uint32_t ref);
    void listRemove(std::uint32_t entry, std::uint32_t ref);
    // Where each record of a version list was last seen: the record (or the
    // entry) whose list link leads to it. A hint, in memory only: listRemove
    // trusts it only when that record's list link still leads there, and
    // otherwise walks the list from its entry as before, noting every record
    // it passes. Without it a removal walks the whole version list, and a
    // version in which many entities were made is a long list. Lists are
    // noted once walked (list_walked_); until then an insertion notes nothing.
    void noteListPredecessor(std::uint32_t ref, std::uint32_t before) noexcept;
    // visible: the record findVisible(id, v) answers, when the caller has it.
    void prepareForWrite(std::int32_t id, std::int32_t v, std::uint32_t* area, std::int32_t* body_words,
                         std::int32_t* link_count, const SM_VERSION_RECORD* visible = nullptr);
    void createVersionWithBody(std::int32_t id, std::int32_t v, std::int32_t body_length, std::int32_t link_count,
                               std::int32_t element_count, std::int32_t element_size, std::uint32_t* area);
    void newVersionEntry(std::int32_t v);
    void deleteInLatest(std::int32_t id, std::int32_t v);
    void deleteInOlder(std::int32_t id, std::int32_t v);
    void copyRecordArea(const SM_VERSION_RECORD& rec, std::uint32_t* area, Boolean* chained);
    void freeRecordArea(const SM_VERSION_RECORD& rec);
    void addDeletedRecord(std::int32_t id, std::int32_t v, const SM_VERSION_RECORD& like);
    void ensureVersionEntry(std::int32_t v);
    void listInVersionEntry(std::int32_t v, std::uint32_t ref);
    void linkNewRecord(std::int32_t id, std::int32_t v, std::uint32_t ref);
    void copyRecordAs(std::int32_t id, std::int32_t v, const SM_VERSION_RECORD& rec, std::uint32_t* copy,
                      std::uint32_t* made);
    void readEntryBody(const SM_VERSION_RECORD& rec, char* body);
    void findNamedEntry(const char* name, Boolean* found, std::uint32_t* ref, SM_VERSION_RECORD* rec);
    bool findNamedEntryOrReport(const char* name, const char* location, SM_VERSION_RECORD* rec);
    bool readNamedEntryOrReport(const char* name, const char* location, SM_VERSION_RECORD* rec, char* body);
    void writeEntryBodyWord(const SM_VERSION_RECORD& rec, char* body, std::int32_t offset);
    void checkOpenForRead(const char* location, bool* ok);
    bool recordForRead(const char* location, std::int32_t id, std::int32_t version, SM_VERSION_RECORD* rec);
    void forgetOpenState();

    // ----- Data areas and free space
    void allocWords(std::int32_t n, std::uint32_t* block);
    void allocChain(std::int32_t body_words, std::int32_t link_count, std::uint32_t* area, Boolean* chained);
    void allocRun(std::int32_t words, std::int32_t link_count, std::uint32_t* area, Boolean* chained);
    void copyArea(std::int32_t body_words, std::int32_t link_count, std::uint32_t* new_area, std::uint32_t old_area,
                  Boolean* chained);
    void copyRun(std::int32_t words, std::int32_t link_count, std::uint32_t* new_area, std::uint32_t old_area);
    void freeChain(std::uint32_t area, std::int32_t body_words, std::int32_t link_count);
    void freeRun(std::uint32_t area, std::int32_t words, std::int32_t link_count);
    void readData(std::uint32_t area, std::int32_t count, std::int32_t skip, void* buffer);
    void writeData(std::uint32_t area, std::int32_t count, std::int32_t skip, const void* buffer);
    void readLinkWord(std::uint32_t area, std::int32_t body_words, std::int32_t link_count, std::int32_t i,
                      std::int32_t* link);
    void writeLinkWord(std::uint32_t area, std::int32_t body_words, std::int32_t link_count, std::int32_t i,
                       std::int32_t link);
    // Reads or writes count words from word start of an area of total words.
    void accessWords(std::uint32_t area, std::int64_t total, std::int64_t start, std::int64_t count, char* buffer,
                     bool write);
    bool blockValid(std::uint32_t ref, std::int32_t words) const noexcept;
    void pushSplit(std::uint32_t block, std::int32_t words);
    void nextNonEmptySplit(std::int32_t from, std::int32_t step, std::int32_t* index);
    // Which split classes hold blocks, in memory: bit i stands for class index
    // i (entry i of page 0 not 0). Read from page 0 at its first use and kept
    // in step with every change of an entry of page 0, so that a search for a
    // non-empty class costs a scan of 64 words instead of a page read per
    // class. Forgotten whenever the pages may have changed under it: the
    // header is read again (an open, a rollback, an undo or redo) or the file
    // is made or goes (forgetPageSummaries, with the list hints below).
    bool knowSplitClasses();
    void noteSplitClass(std::int32_t index, bool holds_blocks) noexcept;
    void forgetPageSummaries() noexcept {
        split_classes_known_ = false;
        entity_index_known_ = false;
        list_predecessors_.clear();
        list_walked_.clear();
        ++page_changes_;
    }
    void copyBuffer(char** buffer);
    // The entity index (page 2) in memory: read at its first use and kept in
    // step with every write to page 2, so that finding an entity's header
    // page costs no page look-up; forgotten with the summaries above.
    bool knowEntityIndex();
    void noteIndexPageWrite(std::int32_t offset, std::int32_t length, const void* bytes) noexcept;

    Q418_FILE* container_ = nullptr;
    std::int32_t commit_stamp_ = -1;
    std::int32_t edit_opens_ = 0;
    std::int32_t opens_ = 0;
    std::int32_t viewed_version_ = 0;
    char viewed_name_[39] = {};
    STRING_LIST* ckpt_names_ = nullptr;
    char* header_ = nullptr;
    char* copy_buffer_ = nullptr;  // the one 16384-byte buffer of copyArea
    std::uint64_t split_classes_[SM_PAGE_WORDS / 64] = {};
    bool split_classes_known_ = false;
    std::unique_ptr<unsigned char[]> entity_index_;  // the bytes of page 2
    bool entity_index_known_ = false;
    RECORD_REF_TABLE list_predecessors_;  // by record reference
    ENTITY_ID_MAP<bool> list_walked_;                 // by the list's entry
    // Counts every change of a page (and every re-read of the header), so
    // that what was read before can be known to be still as read.
    std::uint64_t page_changes_ = 1;
    // The record the last read found: an object is read through several
    // look-ups of one entity (its sizes, then its body); good while no page
    // changed since.
    struct READ_MEMO {
        std::uint64_t page_changes = 0;
        std::int32_t id = 0;
        std::int32_t version = 0;
        SM_VERSION_RECORD record{};
    };
    READ_MEMO read_memo_;
    // The held pages: page number (-1 none), the page with its reference,
    // and whether it was had for editing in the container's current level.
    struct HELD_PAGE {
        std::int32_t number = -1;
        PAGE* page = nullptr;
        bool editable = false;
    };
    std::unique_ptr<HELD_PAGE[]> held_;  // HELD_PAGES entries, made at the first hold
    std::int32_t held_count_ = 0;
    // The cache the held pages came from and its hand-out count then.
    const PAGE_CACHE* held_cache_ = nullptr;
    std::uint64_t held_hand_outs_ = 0;
    std::int32_t hold_depth_ = 0;
};

// Walks entity id's chain from its newest record to older ones, handing each
// record to visit(ref, record) until visit returns true or a failure is
// pending; a walk longer than the file can hold is reported corrupt at
// location. The ref the walk stopped at; 0 when it ran off the end or failed.
template <class Visit>
std::uint32_t SM_FILE::walkChain(std::int32_t id, const char* location, Visit visit) {
    ENGINE_ROUTINE;
    std::uint32_t at = 0;
    entityNewest(id, &at);
    if (statusFailed()) return 0;
    const std::int64_t limit = walkLimit();
    for (std::int64_t step = 0; at != 0; ++step) {
        if (step > limit) {
            reportCorrupt(location);
            return 0;
        }
        SM_VERSION_RECORD r;
        readRecord(at, &r);
        if (statusFailed()) return 0;
        if (visit(at, static_cast<const SM_VERSION_RECORD&>(r)) || statusFailed()) return at;
        at = r.older;
    }
    return 0;
}
