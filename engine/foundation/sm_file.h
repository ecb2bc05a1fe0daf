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
// Every reference read from the file is checked against the container before
// it is followed and every walk along a chain is bounded by the records the
// file can hold: a damaged file reports SM_FILE_CORRUPT and never leads the
// store outside its pages or into an endless walk.
#pragma once

#include <cstdint>

#include "engine/foundation/engine_types.h"
#include "engine/foundation/linked_list.h"
#include "engine/foundation/q418_file.h"
#include "engine/foundation/status_stack.h"
#include "engine/foundation/vl_path.h"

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
    // The store object for a path; the container is made, not the disk file.
    explicit SM_FILE(VL_PATH* path);
    virtual ~SM_FILE();
    SM_FILE(const SM_FILE&) = delete;
    SM_FILE& operator=(const SM_FILE&) = delete;

    // ----- Transactions (virtual, in this order)
    virtual void commit();
    virtual void softCommit();
    virtual void softRollback();
    virtual void rollback();
    virtual void undo(Boolean* done);
    virtual void redo(Boolean* done);
    virtual void undoAll();
    virtual void redoAll();
    virtual void acquire();
    virtual void release();

    // ----- Life cycle
    void create(std::int32_t applHdrLen);
    void open(Boolean for_browsing_only);
    void close(Boolean for_browsing_only);
    void remove();
    void destroy();
    void readHeader();
    void _validate(const char* header);
    void __validate();
    static Boolean isSmFile(VL_PATH* path);

    // ----- The client's part of the application header (from offset 76)
    void readApplHeader(std::int32_t offset, std::int32_t length, void* buffer);
    void writeApplHeader(std::int32_t offset, std::int32_t length, const void* buffer);
    // Reads at an absolute offset of a file that is not open.
    static void readApplHeaderOfPath(std::int32_t offset, std::int32_t length, void* buffer, VL_PATH* path);

    // ----- Levels
    Boolean canUndo() const noexcept;
    Boolean hasWorkingLevel() const noexcept;
    Boolean canRedo() const noexcept;
    Boolean isAllUndone() const noexcept;
    void merge();
    void mark();
    void isModified(Boolean* modified);

    // ----- Versions and checkpoints
    void checkpoint(const char* name, char* out_name, Boolean* created);
    void shiftToCkpt(const char* name);
    void shiftToLatestCkpt();
    void _shiftToCkpt(const char* name);
    void _generateCkptList();
    void _deleteCkpt(const char* name);
    void deleteNewerCkpts();
    void revertToViewedCkpt();
    void deleteCkptsBetween(const char* from, const char* to);
    void viewCkptVersion(const char* name, std::int32_t* version);
    void viewCkptValue(const char* name, std::int32_t* value);
    void setCkptValue(const char* name, std::int32_t value);
    void viewSoundIndex(const char* name, std::int32_t* index);
    void setSoundIndex(const char* name, std::int32_t index);

    // ----- Forwarded to the container
    VL_PATH* viewPath() const noexcept;
    void setFileType(std::int32_t type) noexcept;
    std::int32_t viewFileType() const noexcept;
    void renameTo(VL_PATH* path);
    void changeTo(VL_PATH* path, Boolean delete_old);
    void verifyFile(Boolean* found, Boolean feedback);
    void writePendingData(const void* data);
    void writePendingDataIfUnversioned(const void* data);

    // ----- Entities (version: a number, or negative for the viewed version)
    void createEntityHdr(std::int32_t record_id, std::int32_t* id);
    void createEntity(std::int32_t record_id, std::int32_t body_length, std::int32_t link_count,
                      std::int32_t element_count, std::int32_t element_size, std::int32_t* id,
                      std::int32_t* address);
    void deleteEntity(std::int32_t id);
    // Copies the body (body length bytes) of the entity at the version.
    void viewStamp(std::int32_t id, std::int32_t version, void* body);
    void viewLink(std::int32_t id, std::int32_t version, std::int32_t i, std::int32_t* link);
    void viewRoot(std::int32_t* root);
    void viewEntityType(std::int32_t id, std::int32_t* record_id);
    void viewEntityAttr(std::int32_t id, std::int32_t version, std::int32_t* body_length, std::int32_t* link_count,
                        std::int32_t* element_count, std::int16_t* element_size);
    void viewEntityRecordId(std::int32_t id, std::int32_t* address, std::int32_t version);
    void viewElementCount(std::int32_t id, std::int32_t version, std::int32_t* element_count,
                          std::int16_t* element_size);
    Boolean viewEntityVersion(std::int32_t id, std::int32_t version, std::int32_t* written);
    void setRoot(std::int32_t root);
    void setLink(std::int32_t id, std::int32_t i, std::int32_t link);
    // Writes the body (body length bytes) of the entity at the viewed version.
    void setStamp(std::int32_t id, const void* body);
    Boolean isNewInOpenVersion(std::int32_t id);
    // Gives the entity, at the viewed version, a new body length, link count
    // and element values: the links and body bytes that fit are kept, the
    // rest is zero. A record of an older version is copied on write first, so
    // checkpoints keep the old layout; the record of the viewed version gets a
    // new data area and its old one goes to the free lists. Areas that are
    // runs of pages (body shorter than the element count) are not resized.
    void resizeEntity(std::int32_t id, std::int32_t body_length, std::int32_t link_count,
                      std::int32_t element_count, std::int32_t element_size);

    // ----- State
    Q418_FILE* viewContainer() const noexcept { return container_; }
    std::int32_t viewCommitStamp() const noexcept { return commit_stamp_; }
    std::int32_t viewOpenCount() const noexcept { return opens_; }
    std::int32_t viewEditOpenCount() const noexcept { return edit_opens_; }
    std::int32_t viewViewedVersion() const noexcept { return viewed_version_; }
    const char* viewViewedName() const noexcept { return viewed_name_; }
    std::int32_t viewLatestVersion() const noexcept;
    STRING_LIST* viewCkptNames() const noexcept { return ckpt_names_; }
    const char* viewHeader() const noexcept { return header_; }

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

    // ----- Page bytes (each access views or edits the page and gives it back)
    bool pageUsable(std::int32_t page) const noexcept;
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
    void prepareForWrite(std::int32_t id, std::int32_t v, std::uint32_t* area, std::int32_t* body_words,
                         std::int32_t* link_count);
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
    void copyBuffer(char** buffer);

    Q418_FILE* container_ = nullptr;
    std::int32_t commit_stamp_ = -1;
    std::int32_t edit_opens_ = 0;
    std::int32_t opens_ = 0;
    std::int32_t viewed_version_ = 0;
    char viewed_name_[39] = {};
    STRING_LIST* ckpt_names_ = nullptr;
    char* header_ = nullptr;
    char* copy_buffer_ = nullptr;  // the one 16384-byte buffer of copyArea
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
