// The entity store: header, life cycle, transactions, versions and
// checkpoints, and the page access every other part of the store goes through.
#include "engine/foundation/storage/sm_file.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/byte_order.h"

namespace {

// Version entry body.
constexpr std::int32_t ENTRY_STAMP = 0;
// The body's fields lie end to end: two bytes of stamp at 0, two bytes of value here, the name
// field at 4 (35 characters and the NUL) and two bytes of sound index at 40. Some stored bodies
// end with the name field, so anything reading or writing at 40 must check body_length first.
constexpr std::int32_t ENTRY_VALUE = 2;
constexpr std::int32_t ENTRY_NAME = 4;
constexpr std::int32_t ENTRY_SOUND = 40;

// These names are handed to the reports as the place of the failure; several methods share one, so
// LOC_PAGE stands for reads and writes alike.
constexpr const char* LOC_CONSTRUCT = "SM_FILE::SM_FILE()";
constexpr const char* LOC_CREATE = "SM_FILE::create( )";
constexpr const char* LOC_READ_HEADER = "SM_FILE::readHeader( )";
constexpr const char* LOC_VALIDATE = "SM_FILE::_validate( )";
constexpr const char* LOC_VALIDATE_EXISTING = "SM_FILE::__validate( )";
constexpr const char* LOC_CHECKPOINT = "SM_FILE::checkpoint( char*, char*, Boolean* )";
constexpr const char* LOC_GENERATE = "SM_FILE::_generateCkptList( )";
constexpr const char* LOC_PAGE = "SM_FILE::readData( )";
constexpr const char* LOC_NEW_PAGE = "SM_FILE::newPage( )";

// A name field's text: at most the field's characters, NUL or not.
std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

// ===== Header fields and reports

std::int32_t SM_FILE::hdr16(std::int32_t offset) const noexcept { return getU16(header_ + offset); }

std::int32_t SM_FILE::hdr32(std::int32_t offset) const noexcept { return getI32(header_ + offset); }

void SM_FILE::setHdr16(std::int32_t offset, std::int32_t value) noexcept { putU16(header_ + offset, value); }

void SM_FILE::setHdr32(std::int32_t offset, std::int32_t value) noexcept { putU32(header_ + offset, value); }

// Read as a signed 16-bit number, unlike hdr16, which is why checkpoint refuses to go past 32767.
// Without a header the answer is 0, which no valid store has: readHeader demands at least 1.
std::int32_t SM_FILE::viewLatestVersion() const noexcept { return header_ ? getI16(header_ + SM_HDR_LATEST) : 0; }

// The whole field is cleared first, so no tail of a longer earlier name stays in the file. At most
// SM_MAX_NAME characters are copied; the header must be in memory.
void SM_FILE::setHeaderName(const char* name) noexcept {
    std::memset(header_ + SM_HDR_NAME, 0, SM_NAME_FIELD);
    std::strncpy(header_ + SM_HDR_NAME, name, SM_MAX_NAME);
}

void SM_FILE::setViewedName(const char* name) noexcept {
    std::memset(viewed_name_, 0, sizeof viewed_name_);
    std::strncpy(viewed_name_, name, sizeof viewed_name_ - 1);
}

// Puts the copy of the header in memory into the container, where the next commit or soft commit
// takes it up. Changes made through setHdr16, setHdr32 or setHeaderName reach the file by this
// call alone. It goes through levels(), so held pages are let go first. With no header it does
// nothing and reports nothing.
void SM_FILE::writeHeader() {
    ENGINE_ROUTINE;
    if (!header_) return;
    levels()->writeApplHeader(0, SM_HEADER_SIZE, header_, FALSE);
}

void SM_FILE::reportNotOpen(const char* location) {
    VL_PATH* path = viewPath();
    reportError(SM_FILE_NOT_OPEN, path ? path->viewString() : "?", location);
}

void SM_FILE::reportCorrupt(const char* location) {
    VL_PATH* path = viewPath();
    const std::string message = std::string("The file ") + (path ? path->viewString() : "?") + " is corrupt";
    reportError(SM_FILE_CORRUPT, message.c_str(), location);
}

void SM_FILE::reportFull(const char* location) {
    VL_PATH* path = viewPath();
    const std::string message = std::string("The file ") + (path ? path->viewString() : "?") + " is full";
    reportError(SM_FILE_FULL, message.c_str(), location);
}

// A store whose construction failed has no container and may only be deleted.
bool SM_FILE::requireContainer(const char* location) {
    if (container_) return true;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
    return false;
}

// ===== Page access

bool SM_FILE::pageUsable(std::int32_t page) const noexcept {
    // Stricter than pageRangeUsable: the fixed pages below SM_FIRST_FREE_PAGE are refused as well,
    // and a bad number gives false without a report.
    return page >= SM_FIRST_FREE_PAGE && page < SM_MAX_PAGES && container_ && page < container_->viewPageCount();
}

// Hands out a page for reading or editing, from the table of held pages when it can. The held
// answer says who gives the page back: true means the table keeps it, false means the caller's
// donePage must release it. On failure the result is null with held false, and there is nothing to
// release.
PAGE* SM_FILE::pageFor(std::int32_t page, bool edit, bool* held) {
    ENGINE_ROUTINE;
    *held = true;
    if (held_count_ > 0) {
        checkHeldPages();
        // Tested again because checkHeldPages may just have emptied the table.
        if (held_count_ > 0) {
            HELD_PAGE& h = held_[heldSlot(page)];
            // A page held for editing serves reads too, but one held for reading cannot serve an
            // edit: editPage may answer with a different copy of the page.
            if (h.number == page && (h.editable || !edit)) {
                if (!edit || !container_->takesEarly(h.page)) return h.page;
                // A new page that goes to the file early once given back:
                // this change is its last, the caller gives it back.
                PAGE* p = h.page;
                // The slot is emptied without a releasePage, because the table's hold on the page
                // passes to the caller, whose donePage then gives it back.
                h = HELD_PAGE{};
                --held_count_;
                *held = false;
                return p;
            }
        }
    }
    *held = false;
    PAGE* p = nullptr;
    if (edit) {
        container_->editPage(page, &p);
    } else {
        container_->viewPage(page, &p);
    }
    if (statusFailed()) return nullptr;
    // Pages are kept only inside a hold (hold_depth_ above 0). An edited page that the container
    // takes early is left out, since keeping it would put off the release that sends it on. When
    // keepPage cannot get its table it answers false and the caller releases the page as usual.
    if (hold_depth_ > 0 && !(edit && container_->takesEarly(p))) {
        *held = keepPage(page, p, edit);
    } else if (edit && held_count_ > 0) {
        // The page edited may be a new copy: a held view of the number is
        // no longer the page a look-up finds.
        HELD_PAGE& h = held_[heldSlot(page)];
        if (h.number == page) {
            container_->releasePage(h.page);
            h = HELD_PAGE{};
            --held_count_;
        }
    }
    return p;
}

// A hint for a write that is about to come. It looks in the held table alone and fetches nothing
// from the container, so a page that is not held, or an offset outside the page, simply does
// nothing.
void SM_FILE::prefetchBytes(std::int32_t page, std::int32_t offset) const noexcept {
    if (held_count_ == 0 || page < 0 || offset < 0 || offset >= SM_PAGE_SIZE) return;
    const HELD_PAGE& h = held_[heldSlot(page)];
    if (h.number == page && h.page) __builtin_prefetch(h.page->viewBuffer() + offset, 1);
}

// Finds an entity's 8-byte entry through the copy of the index page, which has a 2-byte page
// number for each run of SM_IDS_PER_PAGE ids. For id SM_IDS_PER_PAGE + 3 the page number is read
// at byte 2 of the index and the entry lies at byte 24 of that page. If the index is not in memory
// yet, it is not read for the sake of a hint.
void SM_FILE::prefetchEntity(std::int32_t id) const noexcept {
    if (held_count_ == 0 || !entity_index_known_ || !header_ || id < 0 || id >= hdr32(SM_HDR_NEXT_ID)) return;
    prefetchBytes(getU16(entity_index_.get() + 2 * (id / SM_IDS_PER_PAGE)), 8 * (id % SM_IDS_PER_PAGE));
}

// The other half of pageFor: pass back the same held answer. Releasing a held page here would take
// away the hold its table slot still counts on.
void SM_FILE::donePage(PAGE* page, bool held) {
    if (!held) container_->releasePage(page);
}

// Stores the page in the one slot its number maps to and takes over the caller's hold on it. True
// means the caller must not release the page; false means it still must.
bool SM_FILE::keepPage(std::int32_t number, PAGE* page, bool editable) {
    if (!held_) {
        // Without the table the page is simply not kept.
        held_.reset(new (std::nothrow) HELD_PAGE[HELD_PAGES]);
        if (!held_) return false;
    }
    // The first page kept records which cache it came from and that cache's hand-out count.
    // checkHeldPages and endHold compare against this record, so it must be taken while the table
    // is empty and not renewed while pages are held.
    if (held_count_ == 0) {
        held_cache_ = container_->viewPageCache();
        held_hand_outs_ = held_cache_ ? held_cache_->viewHandOuts() : 0;
    }
    HELD_PAGE& slot = held_[heldSlot(number)];
    // Two page numbers can share a slot, and the newcomer wins: the page there before is released.
    // The same happens when an editable copy replaces a held view of the same number. The count
    // rises only when the slot was empty, so it stays equal to the number of filled slots.
    if (slot.page) {
        container_->releasePage(slot.page);
    } else {
        ++held_count_;
    }
    slot = HELD_PAGE{number, page, editable};
    return true;
}

// Releases what the table holds and forgets the cache it came from. The loop ends as soon as the
// count reaches zero, so a nearly empty table is not searched to its end. Calling it with nothing
// held costs one test.
void SM_FILE::letPagesGo() noexcept {
    if (held_count_ == 0) return;
    for (std::int32_t i = 0; i < HELD_PAGES && held_count_ > 0; ++i) {
        HELD_PAGE& h = held_[i];
        if (!h.page) continue;
        if (container_) container_->releasePage(h.page);
        h = HELD_PAGE{};
        --held_count_;
    }
    held_count_ = 0;
    held_cache_ = nullptr;
}

// The end of a hold does not by itself empty the table. The pages stay for the next look-up as
// long as the container still has the same cache and that cache has a single reference; a cache
// that was replaced or is shared gets its pages back now.
void SM_FILE::endHold() noexcept {
    const PAGE_CACHE* cache = container_ ? container_->viewPageCache() : nullptr;
    if (!cache || cache != held_cache_ || cache->viewReferenceCount() != 1) letPagesGo();
}

// Called before a held page is used. If the container's cache is another one, or its hand-out
// count has moved since the first page was kept, a held pointer may no longer be the page a fresh
// look-up would give, so the whole table is dropped.
void SM_FILE::checkHeldPages() noexcept {
    const PAGE_CACHE* cache = container_ ? container_->viewPageCache() : nullptr;
    if (!cache || cache != held_cache_ || cache->viewHandOuts() != held_hand_outs_) letPagesGo();
}

// The way to the container for calls that may change its levels, pages or open state: held pages
// are given back before the call is made. Plain queries and page reads use container_ directly and
// leave the table filled. A new call that commits, steps levels or closes belongs on this path.
Q418_FILE* SM_FILE::levels() noexcept {
    letPagesGo();
    return container_;
}

// Checks that the bytes lie inside one page that exists. Pages 0 to 2 are allowed here, since the
// free-space pages and the index are read and written through the same calls. Page numbers mostly
// come from the store's own data, so a bad one is reported as a corrupt file.
bool SM_FILE::pageRangeUsable(std::int32_t page, std::int32_t offset, std::int32_t length) {
    if (!requireContainer(LOC_PAGE)) return false;
    if (page < 0 || page >= container_->viewPageCount() || offset < 0 || length < 0 ||
        offset + length > SM_PAGE_SIZE) {
        reportCorrupt(LOC_PAGE);
        return false;
    }
    return true;
}

// Copies bytes out of one page. On failure the buffer is left as it was, which read32 relies on to
// answer 0.
void SM_FILE::readBytes(std::int32_t page, std::int32_t offset, std::int32_t length, void* buffer) {
    ENGINE_ROUTINE;
    if (!pageRangeUsable(page, offset, length)) return;
    bool held = false;
    PAGE* p = pageFor(page, false, &held);
    if (!p) return;
    std::memcpy(buffer, p->viewBuffer() + offset, static_cast<std::size_t>(length));
    donePage(p, held);
}

// Copies bytes into one page and keeps the copy of the entity index in step when that page is the
// index page. Nothing is committed; the change belongs to the container's current level.
void SM_FILE::writeBytes(std::int32_t page, std::int32_t offset, std::int32_t length, const void* buffer) {
    ENGINE_ROUTINE;
    if (!pageRangeUsable(page, offset, length)) return;
    bool held = false;
    PAGE* p = pageFor(page, true, &held);
    if (!p) return;
    // Counted once the page is in hand, so an edit that could not start does not count as a
    // change.
    ++page_changes_;
    std::memcpy(p->viewBuffer() + offset, buffer, static_cast<std::size_t>(length));
    donePage(p, held);
    // Without this the copy in entity_index_ would go on naming old pages after the index page
    // itself had changed. zeroBytes does the same with a null pointer, which stands for zeros.
    if (page == SM_INDEX_PAGE) noteIndexPageWrite(offset, length, buffer);
}

void SM_FILE::zeroBytes(std::int32_t page, std::int32_t offset, std::int32_t length) {
    ENGINE_ROUTINE;
    if (!pageRangeUsable(page, offset, length)) return;
    bool held = false;
    PAGE* p = pageFor(page, true, &held);
    if (!p) return;
    ++page_changes_;
    std::memset(p->viewBuffer() + offset, 0, static_cast<std::size_t>(length));
    donePage(p, held);
    if (page == SM_INDEX_PAGE) noteIndexPageWrite(offset, length, nullptr);
}

// Makes the copy of the index page on first need. Later writes to that page are mirrored by
// noteIndexPageWrite, so one read serves until the copy is forgotten.
bool SM_FILE::knowEntityIndex() {
    ENGINE_ROUTINE;
    if (entity_index_known_) return true;
    if (!entity_index_) {
        entity_index_.reset(new (std::nothrow) unsigned char[SM_PAGE_SIZE]);
        if (!entity_index_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PAGE);
            return false;
        }
    }
    readBytes(SM_INDEX_PAGE, 0, SM_PAGE_SIZE, entity_index_.get());
    // The known flag is set after a good read only. A failed read leaves the buffer allocated but
    // unknown, and the next call reads again.
    if (statusFailed()) return false;
    entity_index_known_ = true;
    return true;
}

void SM_FILE::noteIndexPageWrite(std::int32_t offset, std::int32_t length, const void* bytes) noexcept {
    if (!entity_index_known_) return;  // read from page 2 when next needed
    if (bytes) {
        std::memcpy(entity_index_.get() + offset, bytes, static_cast<std::size_t>(length));
    } else {
        std::memset(entity_index_.get() + offset, 0, static_cast<std::size_t>(length));
    }
}

// A failure answers 0, the same as a stored 0, so a caller for whom the difference matters must
// test the status.
std::uint32_t SM_FILE::read32(std::int32_t page, std::int32_t offset) {
    ENGINE_ROUTINE;
    unsigned char b[4] = {};
    readBytes(page, offset, 4, b);
    return getU32(b);
}

void SM_FILE::write32(std::int32_t page, std::int32_t offset, std::uint32_t value) {
    ENGINE_ROUTINE;
    unsigned char b[4];
    putU32(b, value);
    writeBytes(page, offset, 4, b);
}

// A new zero page; a page number past the 16-bit limit reports a full file
// instead of wrapping round to a page in use.
void SM_FILE::takeNewPage(std::int32_t* page) {
    ENGINE_ROUTINE;
    if (!requireContainer(LOC_NEW_PAGE)) return;
    if (container_->viewPageCount() >= SM_MAX_PAGES) {
        reportFull(LOC_NEW_PAGE);
        return;
    }
    // The page is released again at once and the caller gets only its number; the contents are
    // reached later through readBytes and writeBytes. On failure the caller's number is left
    // untouched.
    PAGE* p = nullptr;
    ++page_changes_;
    levels()->newPage(&p);
    if (statusFailed()) return;
    const std::int32_t n = p->viewPageNumber();  // newPage hands out zeros
    container_->releasePage(p);
    *page = n;
}

// ===== Life cycle

SM_FILE::SM_FILE(VL_PATH* path) {
    ENGINE_ROUTINE;
    const char* name = path ? path->viewNamePtr() : "";
    // The longest name accepted has 255 characters. A refused name leaves container_ null, the
    // state requireContainer guards the other methods against.
    if (std::strlen(name) >= 256) {
        const std::string message = std::string("The path name ") + name + " is too long";
        reportError(SM_FILE_PATH_TOO_LONG, message.c_str(), LOC_CONSTRUCT);
        return;
    }
    container_ = new (std::nothrow) Q418_FILE(path, 0);
    if (!container_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCT);
}

SM_FILE::~SM_FILE() {
    // Must come before the container is deleted, because held pages are released through it.
    letPagesGo();
    delete[] header_;
    delete ckpt_names_;
    delete container_;
    delete[] copy_buffer_;
}

// Makes a new store and leaves it open for editing. The container's application header is made
// large enough for the store's own header followed by applHdrLen bytes for the application. Then
// come the header fields, the three fixed pages, entity 0 and its first version entry, and one
// commit that covers them together.
void SM_FILE::create(std::int32_t applHdrLen) {
    ENGINE_ROUTINE;
    if (!container_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_CREATE);
        return;
    }
    levels()->create(applHdrLen + SM_HEADER_SIZE, SM_PAGE_SIZE, 0, 0, nullptr);
    if (statusFailed()) {
        // A file already in the way is looked at by __validate. If it is an entity store the call
        // fails with SM_FILE_EXISTS; otherwise __validate removes it and create is tried once
        // more. Other failures are passed on as they are.
        if (statusCode() != Q418_FILE_IN_USE) return;
        clearError();
        __validate();
        if (statusFailed()) return;
        levels()->create(applHdrLen + SM_HEADER_SIZE, SM_PAGE_SIZE, 0, 0, nullptr);
        if (statusFailed()) return;
    }
    forgetPageSummaries();
    delete[] header_;
    header_ = new (std::nothrow) char[SM_HEADER_SIZE];
    if (!header_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
    } else {
        std::memset(header_, 0, SM_HEADER_SIZE);
        std::memcpy(header_, "SMFILE", 6);
        setHdr32(SM_HDR_FORMAT, 1);
        // A new store starts at version 1, still unnamed by a checkpoint and labelled
        // SM_OPEN_VERSION, and the view is set to that same version.
        setHdr16(SM_HDR_LATEST, 1);
        setHeaderName(SM_OPEN_VERSION);
        viewed_version_ = 1;
        setViewedName(SM_OPEN_VERSION);
        // checkpoint writes this number into the entry it names, so it must follow the container's
        // commit counter wherever a commit or an open changes it.
        commit_stamp_ = container_->viewCommitCounter();
        // The initial layout: the free-space pages and the entity index, then
        // entity 0 and its first version entry.
        for (int k = 0; k < 3 && !statusFailed(); ++k) {
            std::int32_t page = 0;
            takeNewPage(&page);
        }
        std::int32_t id = 0;
        // Entity 0 carries the version entries: its chain holds one record for each version, and
        // findNamedEntry and _generateCkptList walk it. It must therefore exist before any version
        // entry can be made.
        if (!statusFailed()) createEntityHdr(0, &id);
        std::uint32_t area = 0;
        if (!statusFailed()) createVersionWithBody(0, 1, SM_ENTRY_BODY, 1, -1, -1, &area);
        // The header goes in before the first commit, so that the new file is
        // readable at once.
        if (!statusFailed()) writeHeader();
        if (!statusFailed()) levels()->commit();
    }
    // Takes back whatever was made: the changes, the open container and the file itself. The error
    // of each step is cleared so that the next one still runs. The header is freed too, which
    // leaves the object as it was before an open, with its counts untouched.
    if (statusFailed()) {
        openLevel();
        levels()->rollback();
        clearError();
        levels()->close();
        clearError();
        levels()->remove();
        clearError();
        delete[] header_;
        header_ = nullptr;
        return;
    }
    // A created store counts as one edit open, to be matched by one close.
    ++edit_opens_;
    ++opens_;
}

// Called when create finds a file in its place. It peeks at the application header without opening
// the container. The mark SMFILE gives an error; a file without it is removed, so that create can
// try again.
void SM_FILE::__validate() {
    ENGINE_ROUTINE;
    char buffer[Q418_HEADER_AREA + SM_HEADER_SIZE] = {};
    char* header = nullptr;
    Boolean found = FALSE;
    container_->peekApplHeader(SM_HEADER_SIZE, &header, buffer, &found);
    if (statusFailed()) return;
    if (found && header && std::memcmp(header, "SMFILE", 6) == 0) {
        VL_PATH* path = viewPath();
        // The message names the file.
        const std::string message = std::string("The file ") + (path ? path->viewString() : "?") + " already exists";
        reportError(SM_FILE_EXISTS, message.c_str(), LOC_VALIDATE_EXISTING);
        return;
    }
    levels()->remove();
}

// Opens are counted. Only the first one opens the container and reads the header; later ones just
// raise the counts, so the viewed version is not moved under those who already have the store
// open.
void SM_FILE::open(Boolean for_browsing_only) {
    ENGINE_ROUTINE;
    if (!container_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "SM_FILE::open( Boolean )");
        return;
    }
    if (opens_ > 0) {
        // The store is open for browsing and this is the first caller who wants to edit, so the
        // right to edit is acquired on the open container.
        if (!for_browsing_only && edit_opens_ == 0) {
            levels()->acquire();
            if (statusFailed()) return;
        }
    } else {
        if (for_browsing_only) {
            levels()->open();
        } else {
            levels()->acquire();
        }
        if (statusFailed()) return;
        readHeader();
        // The container is open but its header is unusable. It is closed again, because the counts
        // still say that nothing is open.
        if (statusFailed()) {
            openLevel();
            levels()->close();
            return;
        }
        viewed_version_ = viewLatestVersion();
        setViewedName(fieldText(header_ + SM_HDR_NAME, SM_NAME_FIELD).c_str());
        commit_stamp_ = container_->viewCommitCounter();
    }
    ++opens_;
    if (!for_browsing_only) ++edit_opens_;
}

// Must be given the same argument as the open it matches. The last close closes the container.
// When the last editor leaves while browsers remain, the right to edit is released and the
// container stays open. For example, one edit open and one browsing open make counts 2 and 1;
// after the editor's close they are 1 and 0.
void SM_FILE::close(Boolean for_browsing_only) {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::close( )")) return;
    if (opens_ == 0) {
        printWarning("SM_FILE::close( Boolean for_browsing_only )", "The file is not open");
        return;
    }
    if (!for_browsing_only && edit_opens_ > 0) --edit_opens_;
    --opens_;
    if (opens_ == 0) {
        edit_opens_ = 0;
        levels()->close();
    } else if (edit_opens_ == 0 && !for_browsing_only) {
        levels()->release();
    }
}

// Takes the right to edit and counts as an open as well. On a store that is not open it does the
// work of a first edit open, reading the header and viewing the latest version.
void SM_FILE::acquire() {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::acquire( )")) return;
    if (edit_opens_ > 0) {
        ++edit_opens_;
        ++opens_;
        return;
    }
    levels()->acquire();
    if (statusFailed()) return;
    if (opens_ == 0) {
        readHeader();
        if (statusFailed()) {
            openLevel();
            levels()->close();
            return;
        }
        commit_stamp_ = container_->viewCommitCounter();
        viewed_version_ = viewLatestVersion();
        setViewedName(fieldText(header_ + SM_HDR_NAME, SM_NAME_FIELD).c_str());
    }
    ++edit_opens_;
    ++opens_;
}

// Lowers the edit count but not the open count, so the open that acquire counted goes on as a
// browsing open. From nothing open, acquire gives 1 open and 1 edit, release gives 1 and 0, and a
// close is still needed to reach 0.
void SM_FILE::release() {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::release( )")) return;
    if (edit_opens_ <= 0) return;
    --edit_opens_;
    if (edit_opens_ == 0) levels()->release();
}

// After the container is gone: no opens, no header, no checkpoint names.
void SM_FILE::forgetOpenState() {
    // Summaries, stamp, counts, header and names describe a file that no longer exists, so they go
    // together. The container object itself stays.
    forgetPageSummaries();
    commit_stamp_ = -1;
    opens_ = edit_opens_ = 0;
    delete[] header_;
    header_ = nullptr;
    delete ckpt_names_;
    ckpt_names_ = nullptr;
}

// Being open draws a warning, not a refusal: the file is removed anyway and the counts are set to
// zero whatever they were.
void SM_FILE::remove() {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::remove( )")) return;
    if (opens_ != 0) printWarning("SM_FILE::remove( )", "The file is open");
    levels()->remove();
    forgetOpenState();
}

void SM_FILE::destroy() {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::destroy( )")) return;
    if (opens_ == 0) printWarning("SM_FILE::destroy( )", "The file is not open");
    levels()->destroy();
    forgetOpenState();
}

// Reads the header afresh and checks it. It is called after an open and after each step that may
// bring back older pages (rollback, soft rollback, undo, redo), and first drops what was known
// about pages. On any failure header_ ends null, so no caller goes on with a header that did not
// pass.
void SM_FILE::readHeader() {
    ENGINE_ROUTINE;
    forgetPageSummaries();
    if (!requireContainer("SM_FILE::readHeader( )")) return;
    if (!header_) {
        header_ = new (std::nothrow) char[SM_HEADER_SIZE];
        if (!header_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_READ_HEADER);
            return;
        }
    }
    std::memset(header_, 0, SM_HEADER_SIZE);
    // An application header shorter than the store's own cannot hold it, so nothing is read from
    // it.
    if (container_->viewApplHeaderLength() < SM_HEADER_SIZE) {
        reportError(SM_FILE_INVALID, "The file  is not a valid sm file", LOC_VALIDATE);
    } else {
        container_->readApplHeader(0, SM_HEADER_SIZE, header_);
        if (!statusFailed()) _validate(header_);
        // The counts of the header must fit the container before anything
        // follows them.
        if (!statusFailed()) {
            const std::int32_t pages = container_->viewPageCount();
            // A page number in the header may be 0 for none, or a page after the three fixed ones.
            // With 10 pages, 0 and 3 to 9 pass, while 1, 2 and 10 are refused.
            const auto pageOk = [pages](std::int32_t p) { return p == 0 || (p >= 3 && p < pages); };
            // Every page of the store is 16384 bytes; a container of another
            // page size would be read past its pages' ends.
            if (container_->viewPageSize() != SM_PAGE_SIZE || pages < 3 || getI16(header_ + SM_HDR_LATEST) < 1 ||
                hdr32(SM_HDR_NEXT_ID) < 1 ||
                hdr32(SM_HDR_NEXT_ID) > SM_MAX_ENTITY_ID + 1 || hdr32(56) < 0 || hdr32(56) >= hdr32(SM_HDR_NEXT_ID) ||
                !pageOk(hdr16(60)) || !pageOk(hdr16(SM_HDR_FILL_PAGE)) || !pageOk(hdr16(SM_HDR_NEWEST_RECORD_PAGE)) ||
                hdr16(64) >= SM_RECORDS_PER_PAGE || hdr16(SM_HDR_SLOTS_USED) > SM_RECORDS_PER_PAGE ||
                hdr16(70) > hdr16(72) || hdr16(72) >= SM_PAGE_WORDS || hdr16(74) > SM_PAGE_WORDS) {
                reportCorrupt(LOC_READ_HEADER);
            }
        }
    }
    if (statusFailed()) {
        delete[] header_;
        header_ = nullptr;
    }
}

void SM_FILE::_validate(const char* header) {
    ENGINE_ROUTINE;
    if (std::memcmp(header, "SMFILE", 6) != 0) {
        reportError(SM_FILE_INVALID, "The file  is not a valid sm file", LOC_VALIDATE);
    }
}

// Tells from the path alone, with no store object, whether the file is an entity store. The file
// must be a container and its application header must begin with SMFILE. A failed read answers
// FALSE and leaves its status set.
Boolean SM_FILE::isSmFile(VL_PATH* path) {
    ENGINE_ROUTINE;
    if (!Q418_FILE::isQ418File(path)) return FALSE;
    char header[SM_HEADER_SIZE] = {};
    readApplHeaderOfPath(static_cast<std::int32_t>(Q418_OFF_APPL_HEADER), SM_HEADER_SIZE, header, path);
    if (statusFailed()) return FALSE;
    return std::memcmp(header, "SMFILE", 6) == 0 ? TRUE : FALSE;
}

void SM_FILE::readApplHeader(std::int32_t offset, std::int32_t length, void* buffer) {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::readApplHeader( )")) return;
    // The application's bytes start after the store's header, so its offset 0 is byte
    // SM_HEADER_SIZE of the container's application header. writeApplHeader shifts in the same
    // way. readApplHeaderOfPath does not: its offset is handed on unchanged, and isSmFile passes
    // it the place of the whole application header.
    container_->readApplHeader(SM_HEADER_SIZE + offset, length, static_cast<char*>(buffer));
}

void SM_FILE::writeApplHeader(std::int32_t offset, std::int32_t length, const void* buffer) {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::writeApplHeader( )")) return;
    levels()->writeApplHeader(SM_HEADER_SIZE + offset, length, static_cast<const char*>(buffer), FALSE);
}

void SM_FILE::readApplHeaderOfPath(std::int32_t offset, std::int32_t length, void* buffer, VL_PATH* path) {
    ENGINE_ROUTINE;
    Q418_FILE::readApplHeaderOfPath(offset, length, static_cast<char*>(buffer), path);
}

// ===== Transactions

void SM_FILE::commit() {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::commit( )")) return;
    if (!header_) return;
    // The header and the viewed name are changed before the commit, because the header has to be
    // part of it. These copies put both back if the commit fails.
    char copy[SM_HEADER_SIZE];
    std::memcpy(copy, header_, SM_HEADER_SIZE);
    char name[sizeof viewed_name_];
    std::memcpy(name, viewed_name_, sizeof name);
    Boolean modified = FALSE;
    container_->isModified(&modified);
    // With nothing modified the store keeps its clean mark, so a commit without changes does not
    // make the next checkpoint create a version.
    if (statusFailed() || !modified) return;
    // The open version now has changes of its own. With the mark cleared, the next checkpoint
    // makes a new version instead of answering that there is nothing to do.
    header_[SM_HDR_CLEAN] = 0;
    setHeaderName(SM_OPEN_VERSION);
    setViewedName(SM_OPEN_VERSION);
    writeHeader();
    if (!statusFailed()) levels()->commit();
    if (statusFailed()) {
        openLevel();
        std::memcpy(header_, copy, SM_HEADER_SIZE);
        std::memcpy(viewed_name_, name, sizeof name);
        return;
    }
    commit_stamp_ = container_->viewCommitCounter();
}

void SM_FILE::softCommit() {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::softCommit( )")) return;
    // The header goes in first so that it belongs to the level being soft committed; a later
    // softRollback reads it back from there. The clean mark and the viewed version are not
    // touched.
    writeHeader();
    if (statusFailed()) return;
    levels()->softCommit();
}

void SM_FILE::softRollback() {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::softRollback( )")) return;
    levels()->softRollback();
    if (statusFailed()) return;
    // The header in memory may hold counts from the work just taken back, so it is read again from
    // the container. The viewed version stays as it is, unlike after rollback.
    readHeader();
}

void SM_FILE::rollback() {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::rollback( )")) return;
    // Without the right to edit there is nothing to take back, and the call returns without a
    // report.
    if (edit_opens_ <= 0) return;
    levels()->rollback();
    if (statusFailed()) return;
    readHeader();
    if (statusFailed()) return;
    // The header just read may name an earlier latest version, so the view is moved to it instead
    // of staying on a version that the rollback removed.
    viewed_version_ = viewLatestVersion();
    setViewedName(fieldText(header_ + SM_HDR_NAME, SM_NAME_FIELD).c_str());
}

void SM_FILE::undo(Boolean* done) { stepLevel(true, done, nullptr); }

void SM_FILE::redo(Boolean* done) { stepLevel(false, done, nullptr); }

// One step back or forward through the container's levels. done is set when the step went through
// without failure and says whether there was a level to step to. unchanged, where asked for, says
// whether the store shows the same state as before the step.
void SM_FILE::stepLevel(bool back, Boolean* done, Boolean* unchanged) {
    ENGINE_ROUTINE;
    if (unchanged) *unchanged = FALSE;
    if (!requireContainer(back ? "SM_FILE::undo( )" : "SM_FILE::redo( )")) return;
    Boolean taken = FALSE;
    // The header of the level left goes into its copy first (an undo takes
    // the level's changes back with it).
    if (back) writeHeader();
    if (statusFailed()) return;
    // Marked after the header has been written, so that write does not itself count as a
    // difference.
    const Q418_FILE::STATE_MARK before = levels()->markState();
    back ? levels()->undo(&taken) : levels()->redo(&taken);
    if (statusFailed()) return;
    if (taken) readHeader();
    if (statusFailed()) return;
    if (done) *done = taken;
    // With no step taken the state is unchanged by definition; otherwise the container compares
    // the state now shown with the mark.
    if (unchanged) *unchanged = !taken || levels()->showsStateOf(before);
    // Only the comparison can have failed here; the step itself succeeded. Its error is dropped
    // and the answer is FALSE, which makes the caller treat the store as changed.
    if (statusFailed()) {
        clearError();
        if (unchanged) *unchanged = FALSE;
    }
}

void SM_FILE::undoAll() {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::undoAll( )")) return;
    Boolean done = FALSE;
    // As with a single undo, the header goes into the level being left, so that redoAll can bring
    // it back. It is read again afterwards whether or not a level was taken.
    writeHeader();
    if (statusFailed()) return;
    levels()->undoAll(&done);
    if (statusFailed()) return;
    readHeader();
}

void SM_FILE::redoAll() {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::redoAll( )")) return;
    Boolean done = FALSE;
    levels()->redoAll(&done);
    if (statusFailed()) return;
    readHeader();
}

Boolean SM_FILE::canUndo() const noexcept {
    // These four queries ask the page cache directly. They leave held pages alone, and answer
    // FALSE when there is no container or no cache.
    return container_ && container_->viewPageCache() ? container_->viewPageCache()->canUndo() : FALSE;
}
Boolean SM_FILE::hasWorkingLevel() const noexcept {
    return container_ && container_->viewPageCache() ? container_->viewPageCache()->hasWorkingLevel() : FALSE;
}
Boolean SM_FILE::canRedo() const noexcept {
    return container_ && container_->viewPageCache() ? container_->viewPageCache()->canRedo() : FALSE;
}
Boolean SM_FILE::isAllUndone() const noexcept {
    return container_ && container_->viewPageCache() ? container_->viewPageCache()->isAllUndone() : FALSE;
}

void SM_FILE::merge() {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::merge( )")) return;
    levels()->merge();
}

void SM_FILE::mark() {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::mark( )")) return;
    levels()->mark();
}

void SM_FILE::isModified(Boolean* modified) {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::isModified( )")) return;
    container_->isModified(modified);
}

// ===== Forwarded to the container

VL_PATH* SM_FILE::viewPath() const noexcept {
    // The reports above depend on the null answer: they print a question mark in place of the
    // path.
    if (!container_ || !container_->viewDiskFile()) return nullptr;
    return container_->viewDiskFile()->viewPath();
}

void SM_FILE::setFileType(std::int32_t type) noexcept {
    if (container_) levels()->setLevelType(type);
}

std::int32_t SM_FILE::viewFileType() const noexcept { return container_ ? container_->viewLevelType() : 0; }

void SM_FILE::renameTo(VL_PATH* path) {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::renameTo( )")) return;
    levels()->renameTo(path);
}

void SM_FILE::changeTo(VL_PATH* path, Boolean delete_old) {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::changeTo( )")) return;
    levels()->changeTo(path, delete_old);
}

void SM_FILE::verifyFile(Boolean* found, Boolean /*feedback*/) {
    ENGINE_ROUTINE;
    if (!requireContainer("SM_FILE::verifyFile( )")) return;
    levels()->verifyFile(found);
}

// The container keeps no pending data: the block is handed on and dropped.
void SM_FILE::writePendingData(const void* /*data*/) {}

void SM_FILE::writePendingDataIfUnversioned(const void* data) {
    ENGINE_ROUTINE;
    // The list is made afresh, so the test below does not rest on an old one. The open version is
    // not in it, so a count of 0 means that no checkpoint exists.
    _generateCkptList();
    if (statusFailed()) return;
    if (ckpt_names_->viewCount() == 0) writePendingData(data);
}

// ===== Versions and checkpoints

void SM_FILE::readEntryBody(const SM_VERSION_RECORD& rec, char* body) {
    ENGINE_ROUTINE;
    // The body is zeroed first, so an entry without data, or one that is shorter than the buffer,
    // reads as zeros past its end. For the sound index that means 0.
    std::memset(body, 0, SM_ENTRY_BODY);
    if (rec.data == 0 || rec.link_count < 0) return;
    const std::int32_t words = wordsOf(rec.body_length);
    const std::int32_t take = words < SM_ENTRY_BODY / 4 ? words : SM_ENTRY_BODY / 4;
    if (take <= 0) return;
    // A record's area holds its link words first and the body after them. The read therefore
    // starts at word link_count, and the area's total is body words plus links.
    accessWords(rec.data, static_cast<std::int64_t>(words) + rec.link_count, rec.link_count, take, body, false);
    // Reading goes by whole words, so the last one can bring bytes from beyond body_length; they
    // are cleared again.
    if (rec.body_length < SM_ENTRY_BODY) std::memset(body + rec.body_length, 0, SM_ENTRY_BODY - rec.body_length);
}

// Finds the version entry with this name by walking the chain of entity 0; the first match ends
// the walk. found is meaningful only when the status is good, so callers test the status first.
// ref and rec are set only on a match.
void SM_FILE::findNamedEntry(const char* name, Boolean* found, std::uint32_t* ref, SM_VERSION_RECORD* rec) {
    ENGINE_ROUTINE;
    *found = FALSE;
    walkChain(0, "SM_FILE::findVersionEntry( )", [&](std::uint32_t at, const SM_VERSION_RECORD& r) {
        char body[SM_ENTRY_BODY];
        readEntryBody(r, body);
        if (statusFailed() || fieldText(body + ENTRY_NAME, SM_NAME_FIELD) != name) return false;
        *found = TRUE;
        *ref = at;
        *rec = r;
        return true;
    });
}

// Gives the open version a name and starts a new open version after it. If 4 is the latest,
// version 4's entry takes the name, an entry for version 5 is made, and 5 becomes both latest and
// viewed. Pages and header go into one commit, so a failure leaves neither half behind.
void SM_FILE::checkpoint(const char* name, char* out_name, Boolean* created) {
    ENGINE_ROUTINE;
    if (!header_) {
        reportNotOpen(LOC_CHECKPOINT);
        return;
    }
    // The name field holds 35 characters and the NUL: a longer name is refused.
    if (std::strlen(name) > static_cast<std::size_t>(SM_MAX_NAME)) {
        const std::string message = std::string("The checkpoint name ") + name + " is longer than 35 characters";
        reportError(SM_FILE_NAME_TOO_LONG, message.c_str(), LOC_CHECKPOINT);
        return;
    }
    // Only the latest version can be named. Shown an older one, or given a name that is already
    // taken, the call fails with STATUS_SILENT and an empty text.
    if (viewed_version_ != viewLatestVersion()) {
        reportError(STATUS_SILENT, "", LOC_CHECKPOINT);
        return;
    }
    Boolean found = FALSE;
    std::uint32_t ref = 0;
    SM_VERSION_RECORD rec;
    findNamedEntry(name, &found, &ref, &rec);
    if (statusFailed()) return;
    if (found) {
        reportError(STATUS_SILENT, "", LOC_CHECKPOINT);
        return;
    }
    // Nothing was committed since the last checkpoint, so no version is made. out_name is written
    // on this path alone and must have room for a full name and its NUL. created is FALSE.
    if (header_[SM_HDR_CLEAN]) {
        if (out_name) std::strcpy(out_name, fieldText(header_ + SM_HDR_NAME, SM_NAME_FIELD).c_str());
        *created = FALSE;
        return;
    }
    // The version is kept in a signed 16-bit field; one more would turn negative and the store
    // would be refused at its next open.
    if (viewLatestVersion() >= 32767) {
        reportFull(LOC_CHECKPOINT);
        return;
    }
    char copy[SM_HEADER_SIZE];
    std::memcpy(copy, header_, SM_HEADER_SIZE);
    const std::int32_t old_viewed = viewed_version_;
    char old_name[sizeof viewed_name_];
    std::memcpy(old_name, viewed_name_, sizeof old_name);

    setHeaderName(SM_OPEN_VERSION);
    const std::int32_t latest = viewLatestVersion() + 1;
    setHdr16(SM_HDR_LATEST, latest);
    viewed_version_ = latest;
    setViewedName(SM_OPEN_VERSION);
    header_[SM_HDR_CLEAN] = 1;
    bool listed = false;
    // The list runs from newest to oldest, so the new name goes in at its head. deleteNewerCkpts
    // and revertToViewedCkpt depend on that order. If there is no list yet, none is made; it is
    // built when needed.
    if (ckpt_names_) {
        if (ckpt_names_->viewCount() > 0) {
            LL_Member head = nullptr;
            Boolean any = FALSE;
            ckpt_names_->viewFirst(&head, &any);
            ckpt_names_->insert(name);
        } else {
            ckpt_names_->add(name);
        }
        // Noted so that a later failure takes out the name this call put in, and nothing else.
        listed = !statusFailed();
    }
    std::uint32_t area = 0;
    std::int32_t body_words = 0;
    std::int32_t links = 0;
    // Makes the entry of the version being named writable and returns its area and sizes. latest
    // has already been raised, hence the minus one.
    if (!statusFailed()) prepareForWrite(0, latest - 1, &area, &body_words, &links);
    if (!statusFailed()) {
        char body[SM_ENTRY_BODY] = {};
        // The stamp keeps the low 16 bits of the commit counter: 70000 is stored as 4464. The
        // value starts at -1, and the sound index is 0 because the body begins as zeros.
        putU16(body + ENTRY_STAMP, commit_stamp_ & 0xFFFF);
        putU16(body + ENTRY_VALUE, -1);
        std::strncpy(body + ENTRY_NAME, name, SM_MAX_NAME);
        // The entry may have been stored with a shorter body than is written today, so no more
        // words go out than its area has.
        const std::int32_t words = body_words < SM_ENTRY_BODY / 4 ? body_words : SM_ENTRY_BODY / 4;
        accessWords(area, static_cast<std::int64_t>(body_words) + links, links, words, body, true);
    }
    if (!statusFailed()) newVersionEntry(latest);
    // The header goes into the same commit as the pages.
    if (!statusFailed()) writeHeader();
    if (!statusFailed()) levels()->commit();
    // Header, viewed version, viewed name and names list were changed before the pages and are put
    // back here, so that memory agrees with the file, which kept its last committed state.
    if (statusFailed()) {
        openLevel();
        std::memcpy(header_, copy, SM_HEADER_SIZE);
        viewed_version_ = old_viewed;
        std::memcpy(viewed_name_, old_name, sizeof old_name);
        if (listed) ckpt_names_->remove(name);
        return;
    }
    *created = TRUE;
}

void SM_FILE::_shiftToCkpt(const char* name) {
    ENGINE_ROUTINE;
    // The open version's name stands for the latest version and needs no search.
    if (std::strcmp(name, SM_OPEN_VERSION) == 0) {
        viewed_version_ = viewLatestVersion();
    } else {
        Boolean found = FALSE;
        std::uint32_t ref = 0;
        SM_VERSION_RECORD rec;
        findNamedEntry(name, &found, &ref, &rec);
        if (statusFailed()) return;
        if (!found) {
            const std::string message = std::string("The version name ") + name + " does not exist";
            reportError(SM_FILE_NO_SUCH_VERSION, message.c_str(), "SM_FILE::_shiftToCkpt( char * )");
            return;
        }
        // Reached only when the name was found. An unknown name has returned above with the view
        // left where it was.
        viewed_version_ = rec.version;
    }
    setViewedName(name);
}

void SM_FILE::shiftToCkpt(const char* name) {
    ENGINE_ROUTINE;
    if (opens_ <= 0) {
        reportNotOpen("SM_FILE::shiftToCkpt( char * )");
        return;
    }
    _shiftToCkpt(name);
}

void SM_FILE::shiftToLatestCkpt() {
    ENGINE_ROUTINE;
    if (opens_ <= 0) {
        reportNotOpen("SM_FILE::shiftToLatestCkpt( )");
        return;
    }
    _shiftToCkpt(SM_OPEN_VERSION);
}

// Builds the list of checkpoint names from the version entries. It is put together aside and
// replaces the old list only once complete, so a failed walk leaves the old one in use.
void SM_FILE::_generateCkptList() {
    ENGINE_ROUTINE;
    if (opens_ <= 0) {
        reportNotOpen(LOC_GENERATE);
        return;
    }
    STRING_LIST* list = new (std::nothrow) STRING_LIST();
    if (!list) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GENERATE);
        return;
    }
    walkChain(0, LOC_GENERATE, [&](std::uint32_t, const SM_VERSION_RECORD& r) {
        char body[SM_ENTRY_BODY];
        readEntryBody(r, body);
        // Answering true ends the walk. After a failed read the body cannot be trusted to hold a
        // name, so nothing from it is added.
        if (statusFailed()) return true;
        const std::string text = fieldText(body + ENTRY_NAME, SM_NAME_FIELD);
        if (!text.empty()) list->add(text.c_str());
        return false;
    });
    if (statusFailed()) {
        delete list;
        return;
    }
    LL_Member head = nullptr;
    Boolean any = FALSE;
    list->viewFirst(&head, &any);
    // The open version's entry is the newest, so its label can stand at the head. It is no
    // checkpoint and is taken out.
    if (any && head && std::strcmp(static_cast<const char*>(head), SM_OPEN_VERSION) == 0) list->remove(SM_OPEN_VERSION);
    delete ckpt_names_;
    ckpt_names_ = list;
}

// Merges version V (the named entry's) into the next newer version N; with
// no newer version, V's changes are dropped.
void SM_FILE::_deleteCkpt(const char* name) {
    // Say versions 3 and 5 exist and 3 is deleted. An entity with records at both loses the one at
    // 3, and its record at 5 is linked to the next older one. An entity with a record at 3 alone
    // keeps it, relabelled 5 and moved to version 5's list. Nothing is committed here; the callers
    // do that once their deletions are done.
    ENGINE_ROUTINE;
    Boolean found = FALSE;
    std::uint32_t entry = 0;
    SM_VERSION_RECORD entry_rec;
    findNamedEntry(name, &found, &entry, &entry_rec);
    if (statusFailed()) return;
    if (!found) {
        // The open version's entry need not carry a name, so not finding it is no error.
        // revertToViewedCkpt relies on this.
        if (std::strcmp(name, SM_OPEN_VERSION) == 0) return;
        const std::string message = std::string("The version name ") + name + " does not exist";
        reportError(SM_FILE_NO_SUCH_CHECKPOINT, message.c_str(), "SM_FILE::_deleteCkpt( )");
        return;
    }
    const std::int32_t v = entry_rec.version;
    std::int32_t n = 0;
    nextNewerVersion(v, &n);
    if (statusFailed()) return;
    // The only version there is stays.
    if (n == 0 && entry_rec.older == 0) return;
    std::uint32_t entry_n = 0;
    if (n != 0) {
        findVersionEntry(n, &entry_n);
        if (statusFailed()) return;
    }
    // The list is followed through links stored in the file. Damaged links could form a ring, so
    // more steps than the store can have records are reported as corruption.
    const std::int64_t limit = walkLimit();
    // The version's own entry is the first record of its list and is treated like the others. It
    // is a record of entity 0, which has a record at the next version too, so it is unlinked and
    // freed.
    std::uint32_t r = entry;
    for (std::int64_t step = 0; r != 0; ++step) {
        if (step > limit) {
            reportCorrupt("SM_FILE::_deleteCkpt( )");
            return;
        }
        SM_VERSION_RECORD rec;
        readRecord(r, &rec);
        if (statusFailed()) return;
        // Read before anything else, because listInsert and freeVersionRecord below can change the
        // record that holds this link.
        const std::uint32_t successor = rec.list;
        if (n != 0) {
            // The version of the entity's next newer record decides the case: if it is n, the
            // record here is hidden at n and can go; otherwise it is what n sees and must be kept.
            std::int32_t sv = 0;
            newerVersionOf(rec, &sv);
            if (statusFailed()) return;
            if (sv != n) {
                // The entity has no record of its own at N: r is what N sees.
                rec.version = static_cast<std::int16_t>(n);
                writeRecord(r, rec);
                if (statusFailed()) return;
                listInsert(entry_n, r);
                if (statusFailed()) return;
            } else {
                // Takes r out of the entity's chain from both sides: the newer record gets r's
                // older link, and the older record points back to the newer one. Only after that
                // are r's area and r itself freed, so no link leads to a freed record in between.
                const std::uint32_t s = rec.newer;
                setRecordField(s, 4, rec.older);
                if (statusFailed()) return;
                if (rec.older != 0) {
                    SM_VERSION_RECORD o;
                    readRecord(rec.older, &o);
                    if (statusFailed()) return;
                    o.newer = s;
                    // The older record's newer link names a record, not an entity, so the flag
                    // that would say otherwise must be off.
                    o.flags &= ~SM_NEWEST;
                    writeRecord(rec.older, o);
                    if (statusFailed()) return;
                }
                // A record flagged SM_DELETED marks the entity as gone at that version; its area
                // is not given to freeRecordArea.
                if (!(rec.flags & SM_DELETED)) freeRecordArea(rec);
                if (statusFailed()) return;
                freeVersionRecord(r);
                if (statusFailed()) return;
            }
        } else {
            // With no newer version, each record in this list must be the newest of its entity.
            // Its newer field then holds the entity's id instead of a record reference, and
            // without the flag that field could not be read as an id.
            if (!(rec.flags & SM_NEWEST)) {
                reportCorrupt("SM_FILE::_deleteCkpt( )");
                return;
            }
            const std::int32_t id = static_cast<std::int32_t>(rec.newer);
            // The entity goes back to its state one version earlier: the older record becomes the
            // newest, takes over the id and is entered in the entity index. With no older record
            // the entity first appeared in this version, so its id is given back.
            if (rec.older != 0) {
                SM_VERSION_RECORD o;
                readRecord(rec.older, &o);
                if (statusFailed()) return;
                o.newer = static_cast<std::uint32_t>(id);
                o.flags |= SM_NEWEST;
                writeRecord(rec.older, o);
                if (statusFailed()) return;
                setEntityNewest(id, rec.older);
            } else {
                setEntityNewest(id, 0);
                if (!statusFailed()) freeEntityId(id);
            }
            if (statusFailed()) return;
            if (!(rec.flags & SM_DELETED)) freeRecordArea(rec);
            if (statusFailed()) return;
            freeVersionRecord(r);
            if (statusFailed()) return;
        }
        r = successor;
    }
    // The names list stays in step.
    if (ckpt_names_) ckpt_names_->remove(name);
}

void SM_FILE::deleteNewerCkpts() {
    ENGINE_ROUTINE;
    if (!ckpt_names_) {
        _generateCkptList();
        if (statusFailed()) return;
    }
    // Takes names from the head, the newest, until it meets the viewed one. The deleted versions
    // merge into the next newer version, so the open version still shows the same data. The count
    // taken at the start bounds the loop, in case a name cannot be removed and stays at the head.
    // One commit covers the whole run.
    for (std::int32_t guard = ckpt_names_->viewCount(); guard > 0; --guard) {
        LL_Member head = nullptr;
        Boolean any = FALSE;
        ckpt_names_->viewFirst(&head, &any);
        if (!any || !head) break;
        const std::string name = static_cast<const char*>(head);
        if (name == viewed_name_) break;
        _deleteCkpt(name.c_str());
        if (statusFailed()) return;
        ckpt_names_->remove(name.c_str());
    }
    header_[SM_HDR_CLEAN] = 1;
    writeHeader();
    if (statusFailed()) return;
    levels()->commit();
}

void SM_FILE::revertToViewedCkpt() {
    ENGINE_ROUTINE;
    if (!ckpt_names_) {
        _generateCkptList();
        if (statusFailed()) return;
    }
    Boolean found = FALSE;
    std::uint32_t ref = 0;
    SM_VERSION_RECORD rec;
    findNamedEntry(viewed_name_, &found, &ref, &rec);
    if (statusFailed()) return;
    if (!found) {
        const std::string message = std::string("The version name ") + viewed_name_ + " does not exist";
        reportError(SM_FILE_NO_SUCH_CHECKPOINT, message.c_str(), "SM_FILE::_deleteCkpt( )");
        return;
    }
    // The version is noted before the deletions, which rewrite and free records.
    const std::int32_t w = rec.version;
    // With checkpoints at versions 1, 2 and 3, open version 4 and the view on 2, this drops 4 and
    // the loop below drops 3. Going from the newest down matters: each one has no newer version
    // when its turn comes, so its changes are dropped instead of merged. Version 3 is then made
    // again as the open version.
    _deleteCkpt(SM_OPEN_VERSION);
    if (statusFailed()) return;
    // The names are copied first because _deleteCkpt removes them from the list while this method
    // would still be walking it.
    std::vector<std::string> names;
    LL_Member member = nullptr;
    Boolean any = FALSE;
    for (ckpt_names_->viewFirst(&member, &any); any && member; ckpt_names_->viewNext(&member, &any)) {
        names.emplace_back(static_cast<const char*>(member));
    }
    if (statusFailed()) return;
    for (const std::string& name : names) {
        if (name == viewed_name_) break;
        if (name == SM_OPEN_VERSION) continue;
        _deleteCkpt(name.c_str());
        if (statusFailed()) return;
    }
    // The list is dropped instead of corrected; the next method that needs it builds it from the
    // entries.
    delete ckpt_names_;
    ckpt_names_ = nullptr;
    viewed_version_ = w + 1;
    setViewedName(SM_OPEN_VERSION);
    setHeaderName(SM_OPEN_VERSION);
    // Version numbers go on from the checkpoint returned to. The new version's entry is made after
    // the old ones are gone, so the number is free again.
    setHdr16(SM_HDR_LATEST, w + 1);
    header_[SM_HDR_CLEAN] = 1;
    newVersionEntry(w + 1);
    if (statusFailed()) return;
    writeHeader();
    if (statusFailed()) return;
    levels()->commit();
}

// Deletes the checkpoints strictly between the two names, where from stands nearer the newest end.
// With the list D, C, B, A, from D and to A, the names C and B go. The viewed checkpoint is passed
// over. If from is not in the list nothing happens; if to is not found after it, the run goes on
// to the oldest name.
void SM_FILE::deleteCkptsBetween(const char* from, const char* to) {
    ENGINE_ROUTINE;
    if (!ckpt_names_) {
        _generateCkptList();
        if (statusFailed()) return;
    }
    // A copy again, since each deletion changes the list.
    std::vector<std::string> names;
    LL_Member member = nullptr;
    Boolean any = FALSE;
    for (ckpt_names_->viewFirst(&member, &any); any && member; ckpt_names_->viewNext(&member, &any)) {
        names.emplace_back(static_cast<const char*>(member));
    }
    if (statusFailed()) return;
    const bool first_was_to = !names.empty() && names.front() == to;
    std::size_t i = 0;
    while (i < names.size() && names[i] != from) ++i;
    if (i == names.size()) return;
    int deleted = 0;
    for (++i; i < names.size() && names[i] != to; ++i) {
        if (names[i] == viewed_name_) continue;
        _deleteCkpt(names[i].c_str());
        if (statusFailed()) return;
        ++deleted;
    }
    // Nothing was changed, so there is nothing to write or commit, and the list is still good.
    if (deleted == 0) return;
    delete ckpt_names_;
    ckpt_names_ = nullptr;
    if (first_was_to) header_[SM_HDR_CLEAN] = 0;
    writeHeader();
    if (statusFailed()) return;
    levels()->commit();
}

// The entry of a name for the value and sound index operations.
namespace {
// Used when a value or sound index is asked for under a name that no entry has.
constexpr const char* MSG_INVALID_NAME = "Invalid version name";
}

// The entry a name labels; a name no entry has is reported at location.
// True when the entry was found and nothing failed.
bool SM_FILE::findNamedEntryOrReport(const char* name, const char* location, SM_VERSION_RECORD* rec) {
    ENGINE_ROUTINE;
    Boolean found = FALSE;
    std::uint32_t ref = 0;
    findNamedEntry(name, &found, &ref, rec);
    if (statusFailed()) return false;
    if (!found) {
        reportError(SM_FILE_INVALID_VERSION_NAME, MSG_INVALID_NAME, location);
        return false;
    }
    return true;
}

// As findNamedEntryOrReport, and reads the entry's body as well.
bool SM_FILE::readNamedEntryOrReport(const char* name, const char* location, SM_VERSION_RECORD* rec, char* body) {
    ENGINE_ROUTINE;
    if (!findNamedEntryOrReport(name, location, rec)) return false;
    // The body is read only for an entry that was found, so on false the caller must use neither
    // rec nor body.
    readEntryBody(*rec, body);
    return !statusFailed();
}

// Writes back the body word that holds byte offset of an entry's body.
void SM_FILE::writeEntryBodyWord(const SM_VERSION_RECORD& rec, char* body, std::int32_t offset) {
    ENGINE_ROUTINE;
    // Writing goes by whole words, so the body must have been read before it is changed. The value
    // at byte 2 shares word 0 with the stamp, which is written back as it was; the sound index at
    // byte 40 is in word 10. The links stand before the body, hence link_count + word. The change
    // waits for the next commit.
    const std::int32_t words = wordsOf(rec.body_length);
    const std::int32_t word = offset / 4;
    accessWords(rec.data, static_cast<std::int64_t>(words) + rec.link_count, rec.link_count + word, 1,
                body + word * 4, true);
}

// The three view methods leave the caller's number untouched when the name is unknown or a read
// fails.
void SM_FILE::viewCkptVersion(const char* name, std::int32_t* version) {
    ENGINE_ROUTINE;
    SM_VERSION_RECORD rec;
    if (!findNamedEntryOrReport(name, "SM_FILE::viewCkptVersion( )", &rec)) return;
    *version = rec.version;
}

void SM_FILE::viewCkptValue(const char* name, std::int32_t* value) {
    ENGINE_ROUTINE;
    SM_VERSION_RECORD rec;
    char body[SM_ENTRY_BODY];
    if (!readNamedEntryOrReport(name, "SM_FILE::viewCkptValue( )", &rec, body)) return;
    *value = getI16(body + ENTRY_VALUE);
}

void SM_FILE::setCkptValue(const char* name, std::int32_t value) {
    ENGINE_ROUTINE;
    SM_VERSION_RECORD rec;
    char body[SM_ENTRY_BODY];
    if (!readNamedEntryOrReport(name, "SM_FILE::setCkptValue( )", &rec, body)) return;
    // Kept in 16 bits and read back as signed: -1 comes back as -1, but 40000 would come back as
    // -25536.
    putU16(body + ENTRY_VALUE, value & 0xFFFF);
    writeEntryBodyWord(rec, body, ENTRY_VALUE);
}

void SM_FILE::viewSoundIndex(const char* name, std::int32_t* index) {
    ENGINE_ROUTINE;
    SM_VERSION_RECORD rec;
    char body[SM_ENTRY_BODY];
    if (!readNamedEntryOrReport(name, "SM_FILE::viewSoundIndex( )", &rec, body)) return;
    *index = rec.body_length > 40 ? getI16(body + ENTRY_SOUND) : 0;
}

void SM_FILE::setSoundIndex(const char* name, std::int32_t index) {
    ENGINE_ROUTINE;
    SM_VERSION_RECORD rec;
    if (!findNamedEntryOrReport(name, "SM_FILE::setSoundIndex( )", &rec)) return;
    // A body of 40 bytes or fewer ends with the name and has no room for the index. The call then
    // returns without a report, and viewSoundIndex goes on answering 0 for that entry.
    if (rec.body_length <= 40) return;
    char body[SM_ENTRY_BODY];
    readEntryBody(rec, body);
    if (statusFailed()) return;
    putU16(body + ENTRY_SOUND, index & 0xFFFF);
    writeEntryBodyWord(rec, body, ENTRY_SOUND);
}
