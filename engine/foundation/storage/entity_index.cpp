// Entities of the store: the entity index and headers, version records and
// their chains, the version lists, copy on write, and the entity operations.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/storage/sm_file.h"

namespace {

constexpr const char* LOC_RECORD = "SM_FILE::readRecord( )";
constexpr const char* LOC_CREATE_HDR = "SM_FILE::createEntityHdr( )";
constexpr const char* LOC_FIND = "SM_FILE::findVisible( )";
constexpr const char* LOC_FIND_VERSION = "SM_FILE::findVersionEntry( )";
constexpr const char* LOC_NEW_RECORD = "SM_FILE::newVersionRecord( )";

// A record's area is a run of pages when its body is shorter than its elements.
inline bool isRun(const SM_VERSION_RECORD& r) { return r.body_length < r.element_count; }

}  // namespace

// ===== Records

bool SM_FILE::recordRefValid(std::uint32_t ref) const noexcept {
    return pageUsable(refPage(ref)) && refSlot(ref) < SM_RECORDS_PER_PAGE;
}

// No chain of the file can have more members than the file has record slots.
std::int64_t SM_FILE::walkLimit() const noexcept {
    // A walk that takes more steps than this has met a loop, and listRemove reports it as
    // corruption. The page count is widened to 64 bits before the multiplication so that the
    // product cannot overflow 32 bits.
    return static_cast<std::int64_t>(container_->viewPageCount()) * SM_RECORDS_PER_PAGE + 1;
}

// Decodes the record into a local and copies it to rec once its counts and its data reference have
// passed the checks. On failure rec keeps what it held, so a caller must test the status before
// using it.
void SM_FILE::readRecord(std::uint32_t ref, SM_VERSION_RECORD* rec) {
    ENGINE_ROUTINE;
    if (!recordRefValid(ref)) {
        reportCorrupt(LOC_RECORD);
        return;
    }
    unsigned char b[SM_RECORD_SIZE];
    readBytes(refPage(ref), SM_RECORD_SIZE * refSlot(ref), SM_RECORD_SIZE, b);
    if (statusFailed()) return;
    SM_VERSION_RECORD r;
    r.version = getI16(b);
    r.older = getU32(b + 4);
    r.list = getU32(b + 8);
    r.data = getU32(b + 12);
    r.body_length = static_cast<std::int32_t>(getU32(b + 16));
    r.link_count = static_cast<std::int32_t>(getU32(b + 20));
    r.newer = getU32(b + 24);
    r.element_count = static_cast<std::int32_t>(getU32(b + 28));
    r.element_size = getI16(b + 32);
    r.flags = getU32(b + 36);
    // Counts must describe an area the file can hold.
    const std::int64_t words = static_cast<std::int64_t>(wordsOf(r.body_length)) + r.link_count;
    // Later code sizes its reads, copies and frees by these counts, so a bad record is stopped
    // here. The links and the body of a run must fit one page together, because a run keeps them
    // in a single block; its elements are not part of this sum.
    if (r.version < 1 || r.body_length < 0 || r.link_count < 0 ||
        words > static_cast<std::int64_t>(container_->viewPageCount()) * 4095 ||
        (isRun(r) && words > SM_PAGE_WORDS) || (r.data != 0 && !pageUsable(refPage(r.data)))) {
        reportCorrupt(LOC_RECORD);
        return;
    }
    *rec = r;
}

// The byte offsets here mirror those in readRecord and must change together with them. Callers of
// setRecordField also pass some of them as plain numbers: 0 for the version, 4 for older and 8 for
// list.
void SM_FILE::writeRecord(std::uint32_t ref, const SM_VERSION_RECORD& r) {
    ENGINE_ROUTINE;
    if (!recordRefValid(ref)) {
        reportCorrupt(LOC_RECORD);
        return;
    }
    // Bytes that no field covers, such as 2 and 3 after the version, go out as zeros.
    unsigned char b[SM_RECORD_SIZE] = {};
    putU16(b, r.version);
    putU32(b + 4, r.older);
    putU32(b + 8, r.list);
    putU32(b + 12, r.data);
    putU32(b + 16, static_cast<std::uint32_t>(r.body_length));
    putU32(b + 20, static_cast<std::uint32_t>(r.link_count));
    putU32(b + 24, r.newer);
    putU32(b + 28, static_cast<std::uint32_t>(r.element_count));
    putU16(b + 32, r.element_size);
    putU32(b + 36, r.flags);
    writeBytes(refPage(ref), SM_RECORD_SIZE * refSlot(ref), SM_RECORD_SIZE, b);
}

// Overwrites one 32-bit word of a stored record without reading the rest, so a copy of the record
// that a caller has already read does not show the change. Writing such a copy back with
// writeRecord would undo it.
void SM_FILE::setRecordField(std::uint32_t ref, std::int32_t offset, std::uint32_t value) {
    ENGINE_ROUTINE;
    if (!recordRefValid(ref)) {
        reportCorrupt(LOC_RECORD);
        return;
    }
    write32(refPage(ref), SM_RECORD_SIZE * refSlot(ref) + offset, value);
}

void SM_FILE::newerVersionOf(const SM_VERSION_RECORD& rec, std::int32_t* version) {
    ENGINE_ROUTINE;
    // The flag must be tested before newer is followed: in the newest record of a chain
    // linkBetween stores the entity's id in that field, not a record reference.
    if (rec.flags & SM_NEWEST) {
        *version = 0;
        return;
    }
    SM_VERSION_RECORD n;
    readRecord(rec.newer, &n);
    if (statusFailed()) return;
    *version = n.version;
}

// Takes a slot and fills it with a record that belongs to no chain and no version list yet; the
// caller has to link it. The slot is handed out through ref once the record has been written.
void SM_FILE::newVersionRecord(std::int32_t version, std::uint32_t data, std::int32_t body_length,
                               std::int32_t link_count, std::int32_t element_count, std::int32_t element_size,
                               Boolean chained, std::uint32_t* ref) {
    ENGINE_ROUTINE;
    std::uint32_t slot = 0;
    takeRecordSlot(&slot);
    if (statusFailed()) return;
    writeRecord(slot, versionRecord(version, data, body_length, link_count, element_count, element_size, chained));
    if (statusFailed()) return;
    *ref = slot;
}

// The result carries at most SM_CHAINED. SM_NEWEST is set by linkBetween, SM_DELETED by the delete
// operations and SM_CREATED_IN_OLDER by createEntity, each after the record has been stored.
SM_VERSION_RECORD SM_FILE::versionRecord(std::int32_t version, std::uint32_t data, std::int32_t body_length,
                                         std::int32_t link_count, std::int32_t element_count,
                                         std::int32_t element_size, Boolean chained) noexcept {
    SM_VERSION_RECORD r;
    r.version = static_cast<std::int16_t>(version);
    r.data = data;
    r.body_length = body_length;
    r.link_count = link_count;
    r.element_count = element_count;
    r.element_size = static_cast<std::int16_t>(element_size);
    r.flags = chained ? SM_CHAINED : 0;
    return r;
}

// Hands out the slot freed last, if there is one, and otherwise the next unused slot of the page
// being filled. The contents of the slot are left as they are, so the caller must write a whole
// record into it.
void SM_FILE::takeRecordSlot(std::uint32_t* out) {
    ENGINE_ROUTINE;
    if (!header_) {
        reportNotOpen(LOC_NEW_RECORD);
        return;
    }
    std::uint32_t slot = 0;
    const std::int32_t free_page = hdr16(SM_HDR_FREE_RECORD_PAGE);
    if (free_page != 0) {
        slot = makeRef(free_page, hdr16(SM_HDR_FREE_RECORD_SLOT));
        if (!recordRefValid(slot)) {
            reportCorrupt(LOC_NEW_RECORD);
            return;
        }
        // The first word of a free slot refers to the next free slot, as freeVersionRecord wrote
        // it. It is checked before it becomes the new head, so that a damaged link is not carried
        // into the file header.
        const std::uint32_t next = read32(free_page, SM_RECORD_SIZE * refSlot(slot));
        if (statusFailed()) return;
        if (next != 0 && !recordRefValid(next)) {
            reportCorrupt(LOC_NEW_RECORD);
            return;
        }
        setHdr16(SM_HDR_FREE_RECORD_PAGE, refPage(next));
        setHdr16(SM_HDR_FREE_RECORD_SLOT, refSlot(next));
        // The next call will read this slot to find its own successor, so its bytes are asked for
        // early.
        if (next != 0) prefetchBytes(refPage(next), SM_RECORD_SIZE * refSlot(next));
    } else {
        std::int32_t fill = hdr16(SM_HDR_FILL_PAGE);
        // No page is being filled, so a new one is taken. It is linked to the record page that was
        // newest before, which chains the record pages from newest to oldest, and the header moves
        // to it after that link has been written.
        if (fill == 0) {
            takeNewPage(&fill);
            if (statusFailed()) return;
            const std::int32_t newest = hdr16(SM_HDR_NEWEST_RECORD_PAGE);
            if (newest != 0) {
                write32(fill, SM_RECORD_PAGE_LINK, static_cast<std::uint32_t>(newest));
                if (statusFailed()) return;
            }
            setHdr16(SM_HDR_NEWEST_RECORD_PAGE, fill);
            setHdr16(SM_HDR_FILL_PAGE, fill);
            setHdr16(SM_HDR_SLOTS_USED, 0);
        }
        const std::int32_t used = hdr16(SM_HDR_SLOTS_USED);
        // Both values come from the file header, so they are checked before a reference is built
        // from them.
        if (!pageUsable(fill) || used >= SM_RECORDS_PER_PAGE) {
            reportCorrupt(LOC_NEW_RECORD);
            return;
        }
        slot = makeRef(fill, used);
        setHdr16(SM_HDR_SLOTS_USED, used + 1);
        // A full page gives up its role as fill page, so that the next call takes a new one. If it
        // stayed, that call would find the used count at its limit and report corruption.
        if (used + 1 == SM_RECORDS_PER_PAGE) setHdr16(SM_HDR_FILL_PAGE, 0);
    }
    *out = slot;
}

// Puts the slot at the head of the free list. It touches neither the entity's chain nor the
// version list, so the caller must take the record off its list first and then clear whatever
// still leads to it in the chain.
void SM_FILE::freeVersionRecord(std::uint32_t ref) {
    ENGINE_ROUTINE;
    if (!recordRefValid(ref)) {
        reportCorrupt(LOC_RECORD);
        return;
    }
    // The whole slot is cleared, not just its first word: listRemove looks at the list link of
    // neighbouring slots and relies on a free slot holding 0 there.
    unsigned char b[SM_RECORD_SIZE] = {};
    putU32(b, makeRef(hdr16(SM_HDR_FREE_RECORD_PAGE), hdr16(SM_HDR_FREE_RECORD_SLOT)));
    writeBytes(refPage(ref), SM_RECORD_SIZE * refSlot(ref), SM_RECORD_SIZE, b);
    if (statusFailed()) return;
    // The head moves after the slot has been written, so a failed write leaves the old free list
    // in use.
    setHdr16(SM_HDR_FREE_RECORD_PAGE, refPage(ref));
    setHdr16(SM_HDR_FREE_RECORD_SLOT, refSlot(ref));
}

// ===== Entity index and headers

void SM_FILE::entityHeaderPlace(std::int32_t id, std::int32_t* page, const char* location) {
    ENGINE_ROUTINE;
    if (!header_) {
        reportNotOpen(location);
        return;
    }
    // This catches ids that were never handed out. A freed id still lies below the limit and
    // passes; entityNewest recognises it by the mark in its header.
    if (id < 0 || id >= hdr32(SM_HDR_NEXT_ID)) {
        const std::string message = "The entity " + std::to_string(id) + " does not exist";
        reportError(SM_FILE_NO_SUCH_ENTITY, message.c_str(), location);
        return;
    }
    // The index must be in memory before entity_index_ is read. createEntityHdr also relies on
    // this when it uses the table directly after a successful call.
    if (!knowEntityIndex()) return;
    const std::int32_t p = getU16(entity_index_.get() + 2 * (id / SM_IDS_PER_PAGE));
    if (!pageUsable(p)) {
        reportCorrupt(location);
        return;
    }
    *page = p;
}

// Yields the head of the entity's chain. A result of 0 is a success and means that the header
// exists but has no record, as after createEntityHdr or once deleteInLatest has removed the last
// one; callers have to allow for it.
void SM_FILE::entityNewest(std::int32_t id, std::uint32_t* ref) {
    ENGINE_ROUTINE;
    std::int32_t page = 0;
    entityHeaderPlace(id, &page, LOC_FIND);
    if (statusFailed()) return;
    unsigned char h[8] = {};
    readBytes(page, 8 * (id % SM_IDS_PER_PAGE), 8, h);
    if (statusFailed()) return;
    // This test must come before the first word is used as a reference, because in a free header
    // that word is the next free id.
    if (h[6] == 0xFF && h[7] == 0xFF) {
        const std::string message = "The entity " + std::to_string(id) + " does not exist";
        reportError(SM_FILE_NO_SUCH_ENTITY, message.c_str(), LOC_FIND);
        return;
    }
    const std::uint32_t r = getU32(h);
    if (r != 0 && !recordRefValid(r)) {
        reportCorrupt(LOC_FIND);
        return;
    }
    *ref = r;
}

void SM_FILE::setEntityNewest(std::int32_t id, std::uint32_t ref) {
    ENGINE_ROUTINE;
    std::int32_t page = 0;
    entityHeaderPlace(id, &page, LOC_FIND);
    if (statusFailed()) return;
    // Just the first four bytes of the header are replaced; the record id in bytes 4 and 5 and the
    // free mark in bytes 6 and 7 stay.
    write32(page, 8 * (id % SM_IDS_PER_PAGE), ref);
}

// Reuses the id freed last, or else extends the range of ids by one. The new header has no record
// yet: the caller adds the first one. Id 0 cannot be on the free list, since a list head of 0
// means that the list is empty.
void SM_FILE::createEntityHdr(std::int32_t record_id, std::int32_t* id) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    if (!header_) {
        reportNotOpen(LOC_CREATE_HDR);
        return;
    }
    std::int32_t made = hdr32(SM_HDR_FIRST_FREE_ID);
    std::int32_t page = 0;
    if (made != 0) {
        entityHeaderPlace(made, &page, LOC_CREATE_HDR);
        if (statusFailed()) return;
        const std::int32_t next = static_cast<std::int32_t>(read32(page, 8 * (made % SM_IDS_PER_PAGE)));
        if (statusFailed()) return;
        // A next id outside the range, or one equal to the id being taken, would make later calls
        // hand out ids without headers or the same id again and again.
        if (next < 0 || next >= hdr32(SM_HDR_NEXT_ID) || next == made) {
            reportCorrupt(LOC_CREATE_HDR);
            return;
        }
        setHdr32(SM_HDR_FIRST_FREE_ID, next);
        if (next != 0) {
            // The table can be read directly here: entityHeaderPlace has loaded it above, and next
            // has just been checked against the range of ids.
            const std::int32_t next_page = getU16(entity_index_.get() + 2 * (next / SM_IDS_PER_PAGE));
            prefetchBytes(next_page, 8 * (next % SM_IDS_PER_PAGE));
        }
    } else {
        made = hdr32(SM_HDR_NEXT_ID);
        if (made / SM_IDS_PER_PAGE >= SM_INDEX_ENTRIES) {
            char message[STATUS_MESSAGE_SIZE];
            std::snprintf(message, sizeof message,
                          "The entity page index %d (for entity %d) \t       exceeded the limit %d",
                          made / SM_IDS_PER_PAGE, made, SM_INDEX_ENTRIES);
            reportError(SM_FILE_ENTITY_LIMIT, message, LOC_CREATE_HDR);
            return;
        }
        unsigned char b[2] = {};
        // The index page is read directly because entityHeaderPlace would refuse this id, which is
        // not yet below SM_HDR_NEXT_ID.
        readBytes(SM_INDEX_PAGE, 2 * (made / SM_IDS_PER_PAGE), 2, b);
        if (statusFailed()) return;
        page = getU16(b);
        // An index entry of 0 means that this is the first id of its block, so a header page is
        // taken and entered in the index.
        if (page == 0) {
            takeNewPage(&page);
            if (statusFailed()) return;
            putU16(b, page);
            writeBytes(SM_INDEX_PAGE, 2 * (made / SM_IDS_PER_PAGE), 2, b);
            if (statusFailed()) return;
        } else if (!pageUsable(page)) {
            reportCorrupt(LOC_CREATE_HDR);
            return;
        }
        // The limit is raised after the index entry is known to name a page, because
        // entityHeaderPlace accepts ids by this limit alone.
        setHdr32(SM_HDR_NEXT_ID, made + 1);
    }
    // Writing all 8 bytes clears the next free id and the 0xFFFF mark that a reused header still
    // holds.
    unsigned char h[8] = {};
    putU16(h + 4, record_id);
    writeBytes(page, 8 * (made % SM_IDS_PER_PAGE), 8, h);
    if (statusFailed()) return;
    *id = made;
}

// Puts id at the head of the list that createEntityHdr takes from. When 7 and then 9 are freed,
// the header of 9 holds 7, and the next two creations get 9 and then 7.
void SM_FILE::freeEntityId(std::int32_t id) {
    ENGINE_ROUTINE;
    std::int32_t page = 0;
    entityHeaderPlace(id, &page, LOC_FIND);
    if (statusFailed()) return;
    // The header of a free id: the next free id, and 0xFFFF in its last two
    // bytes so that a read of the free id is told apart from an entity.
    unsigned char h[8] = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    putU32(h, static_cast<std::uint32_t>(hdr32(SM_HDR_FIRST_FREE_ID)));
    writeBytes(page, 8 * (id % SM_IDS_PER_PAGE), 8, h);
    if (statusFailed()) return;
    setHdr32(SM_HDR_FIRST_FREE_ID, id);
}

// ===== Chains

void SM_FILE::findVisible(std::int32_t id, std::int32_t v, std::uint32_t* ref, SM_VERSION_RECORD* rec,
                          Boolean* exact) {
    ENGINE_ROUTINE;
    // The first record at v or before decides: when it marks a deletion the
    // entity does not exist at v, whatever older records still hold.
    bool deleted = false;
    // walkChain goes from the newest record to the oldest until the function returns true, and
    // gives the reference of that record, or 0 when none was taken. With records at versions 9, 5
    // and 2, a look-up at 7 passes 9 and takes 5 with exact FALSE, one at 5 takes 5 with exact
    // TRUE, and one at 1 finds nothing.
    const std::uint32_t taken = walkChain(id, LOC_FIND, [&](std::uint32_t at, const SM_VERSION_RECORD& r) {
        if (r.version > v) return false;
        deleted = (r.flags & SM_DELETED) != 0;
        *ref = at;
        *rec = r;
        if (exact) *exact = r.version == v ? TRUE : FALSE;
        return true;
    });
    // When a deletion mark was met, ref, rec and exact have already been filled although an error
    // is reported next, so callers must go by the status.
    if (statusFailed() || (taken != 0 && !deleted)) return;
    const std::string message = "The entity " + std::to_string(id) + " does not exist at version " + std::to_string(v);
    reportError(SM_FILE_NO_SUCH_ENTITY, message.c_str(), LOC_FIND);
}

// Differs from findVisible in that a deletion mark counts as a hit. The callers need to see it:
// deleteInOlder to leave a deleted entity alone, and viewEntityVersion to tell when the deletion
// was made.
void SM_FILE::findAtOrBefore(std::int32_t id, std::int32_t v, std::uint32_t* ref, SM_VERSION_RECORD* rec) {
    ENGINE_ROUTINE;
    const std::uint32_t taken = walkChain(id, LOC_FIND, [&](std::uint32_t at, const SM_VERSION_RECORD& r) {
        if (r.version > v) return false;
        *ref = at;
        *rec = r;
        return true;
    });
    if (statusFailed() || taken != 0) return;
    const std::string message = "The entity " + std::to_string(id) + " does not exist at version " + std::to_string(v);
    reportError(SM_FILE_NO_SUCH_ENTITY, message.c_str(), LOC_FIND);
}

void SM_FILE::hasVersionEntry(std::int32_t v, Boolean* found) {
    ENGINE_ROUTINE;
    *found = FALSE;
    // The chain of entity 0 holds the version entries, newest first, so the walk can stop at the
    // first entry at v or before. A missing entry is an ordinary answer here, not an error.
    walkChain(0, LOC_FIND_VERSION, [&](std::uint32_t, const SM_VERSION_RECORD& r) {
        if (r.version == v) *found = TRUE;
        return r.version <= v;
    });
}

// For callers that need the entry of v to exist. If the search ends at an older entry the file is
// reported as corrupt, so ensureVersionEntry has to run first wherever v may not have one.
void SM_FILE::findVersionEntry(std::int32_t v, std::uint32_t* ref) {
    ENGINE_ROUTINE;
    std::uint32_t at = 0;
    SM_VERSION_RECORD r;
    findAtOrBefore(0, v, &at, &r);
    if (statusFailed()) return;
    if (r.version != v) {
        reportCorrupt(LOC_FIND_VERSION);
        return;
    }
    *ref = at;
}

// The version of the entry met just before v's in the newest-first walk of
// entity 0; 0 when v's entry is the newest.
void SM_FILE::nextNewerVersion(std::int32_t v, std::int32_t* newer) {
    ENGINE_ROUTINE;
    std::int32_t previous = 0;
    // With entries 9, 5 and 2, v = 5 gives 9 and v = 9 gives 0. v need not have an entry itself: v
    // = 3 gives 5.
    walkChain(0, LOC_FIND_VERSION, [&](std::uint32_t, const SM_VERSION_RECORD& r) {
        if (r.version <= v) return true;
        previous = r.version;
        return false;
    });
    if (statusFailed()) return;
    *newer = previous;
}

// Links ref in front of the newest record without comparing versions, so its version must not be
// below that of the present head. linkNewRecord uses it for the latest version alone.
void SM_FILE::insertAtHead(std::int32_t id, std::uint32_t ref) {
    ENGINE_ROUTINE;
    std::uint32_t head = 0;
    entityNewest(id, &head);
    if (statusFailed()) return;
    linkBetween(id, ref, head, 0);
}

void SM_FILE::insertByVersion(std::int32_t id, std::uint32_t ref, std::int32_t v) {
    ENGINE_ROUTINE;
    std::uint32_t n = 0;
    // The walk ends with p at the first record not newer than v and n at the last one passed
    // before it. In a chain of 9, 5 and 2, v = 7 gives p the record of 5 and n that of 9. At v = 1
    // nothing stops the walk, so p is 0 and n is the record of 2.
    const std::uint32_t p = walkChain(id, LOC_FIND, [&](std::uint32_t at, const SM_VERSION_RECORD& pr) {
        if (pr.version <= v) return true;
        n = at;
        return false;
    });
    if (statusFailed()) return;
    linkBetween(id, ref, p, n);
}

// Links record ref into entity id's chain between the records older and
// newer; 0 for older at the oldest end, 0 for newer at the newest end.
void SM_FILE::linkBetween(std::int32_t id, std::uint32_t ref, std::uint32_t older, std::uint32_t newer) {
    ENGINE_ROUTINE;
    // The link that makes ref reachable from the newest end, in the newer record or in the entity
    // header, is written last. By then the older link of ref is in place, so a walk cannot enter
    // ref and lose the rest of the chain.
    if (older != 0) {
        SM_VERSION_RECORD o;
        readRecord(older, &o);
        if (statusFailed()) return;
        o.newer = ref;
        o.flags &= ~SM_NEWEST;
        writeRecord(older, o);
        if (statusFailed()) return;
    }
    SM_VERSION_RECORD r;
    readRecord(ref, &r);
    if (statusFailed()) return;
    r.older = older;
    if (newer != 0) {
        r.newer = newer;
        r.flags &= ~SM_NEWEST;
        writeRecord(ref, r);
        if (statusFailed()) return;
        // Offset 4 is the older field of the newer record; its other fields need no change.
        setRecordField(newer, 4, ref);
    } else {
        // With no newer record to point to, the field keeps the entity's id, and SM_NEWEST tells
        // readers which of the two meanings holds.
        r.newer = static_cast<std::uint32_t>(id);
        r.flags |= SM_NEWEST;
        writeRecord(ref, r);
        if (statusFailed()) return;
        setEntityNewest(id, ref);
    }
}

void SM_FILE::noteListPredecessor(std::uint32_t ref, std::uint32_t before) noexcept {
    // A hint that cannot be kept for want of memory is simply not kept (an
    // older one of ref, if any, is still checked before it is trusted).
    list_predecessors_.set(ref, before);
}

// Puts ref directly behind the entry, so the list runs entry, ref, then what the entry led to
// before. When ref is the entry itself, as newVersionEntry passes it, the second write puts the
// old link back and the list stays as it was.
void SM_FILE::listInsert(std::uint32_t entry, std::uint32_t ref) {
    ENGINE_ROUTINE;
    SM_VERSION_RECORD e;
    readRecord(entry, &e);
    if (statusFailed()) return;
    const std::uint32_t old = e.list;
    setRecordField(entry, 8, ref);
    if (statusFailed()) return;
    setRecordField(ref, 8, old);
    if (statusFailed()) return;
    // Hints are noted here for lists that listRemove has already walked once. For other lists they
    // are not needed yet, because that first walk notes the members it meets.
    if (!list_walked_.find(static_cast<std::int32_t>(entry))) return;
    if (ref != entry) noteListPredecessor(ref, entry);
    if (old != 0) noteListPredecessor(old, ref);
}

// The list is linked in one direction, so removal needs the record before ref. It is sought in
// three steps of rising cost: the remembered predecessor, the next slots of the same page, and a
// walk of the whole list. Each step proves its answer by reading a link that equals ref.
void SM_FILE::listRemove(std::uint32_t entry, std::uint32_t ref) {
    ENGINE_ROUTINE;
    // The record that leads to ref, as last seen, if its link still does: a
    // record is in one list only, and a free record's link is 0.
    const auto predecessor = [this, ref](std::uint32_t* before) {
        // A hint may be out of date, so it serves as a place to look: the stored link at offset 8
        // decides.
        const std::uint32_t hint = list_predecessors_.get(ref);
        if (hint == 0 || !recordRefValid(hint)) return false;
        const std::uint32_t link = read32(refPage(hint), SM_RECORD_SIZE * refSlot(hint) + 8);
        *before = hint;
        return !statusFailed() && link == ref;
    };
    std::uint32_t before = 0;
    bool known = predecessor(&before);
    if (statusFailed()) return;
    // Records of one version made one after the other take neighbouring slots,
    // and a list holds its newest record first: the record before ref is most
    // often a few slots on in ref's page (a freed slot's link is 0).
    for (std::int32_t slot = refSlot(ref) + 1; !known && slot <= refSlot(ref) + 8 && slot < SM_RECORDS_PER_PAGE;
         ++slot) {
        // For a ref in slot 4 this tries slots 5 to 12, or fewer when the page ends before that.
        // The entry itself may be the record found.
        const std::uint32_t guess = makeRef(refPage(ref), slot);
        if (!recordRefValid(guess)) break;
        known = read32(refPage(ref), SM_RECORD_SIZE * slot + 8) == ref;
        if (statusFailed()) return;
        if (known) before = guess;
    }
    if (!known) {
        // Walk the list once from its entry, noting every record on it, so
        // that the next removals from it find their place at once.
        bool found = false;
        std::uint32_t at = entry;
        SM_VERSION_RECORD b;
        readRecord(entry, &b);
        if (statusFailed()) return;
        const std::int64_t limit = walkLimit();
        // At the start of each round b is the record stored at at, and b.list is its successor.
        // The loop goes on after ref has been found, so that the predecessors of the later members
        // are noted too.
        for (std::int64_t step = 0; b.list != 0; ++step) {
            if (step > limit) {
                reportCorrupt("SM_FILE::listRemove( )");
                return;
            }
            if (b.list == ref && !found) {
                before = at;
                found = true;
            }
            noteListPredecessor(b.list, at);
            at = b.list;
            readRecord(at, &b);
            if (statusFailed()) return;
        }
        // Room must be made before insert, which does not grow the map. Without memory the entry
        // simply stays unmarked, and listInsert then keeps no hints for its list.
        if (list_walked_.reserveFor(std::int64_t{list_walked_.viewCount()} + 1) &&
            !list_walked_.find(static_cast<std::int32_t>(entry))) {
            list_walked_.insert(static_cast<std::int32_t>(entry), true);
        }
        if (!found) return;  // not on the list: nothing changes
    }
    SM_VERSION_RECORD r;
    readRecord(ref, &r);
    if (statusFailed()) return;
    // The record before ref now leads past it. The list field of ref itself is left alone: the
    // callers then either free the record or pass it to listInsert, and both overwrite the field.
    setRecordField(before, 8, r.list);
    if (statusFailed()) return;
    // ref no longer has a predecessor, and the record behind it has a new one, so both hints are
    // brought up to date.
    list_predecessors_.set(ref, 0);
    if (r.list != 0) noteListPredecessor(r.list, before);
}

// ===== Areas of records

// A copy of a record's area: a run stays a run, anything else is copied
// block by block.
void SM_FILE::copyRecordArea(const SM_VERSION_RECORD& rec, std::uint32_t* area, Boolean* chained) {
    ENGINE_ROUTINE;
    if (rec.data != 0 && isRun(rec)) {
        // The element count is measured like the body length: a body of 10 and an element count of
        // 100 make 3 + 25 = 28 words, with the links counted separately. freeRecordArea must
        // compute the same size for the same record.
        copyRun(wordsOf(rec.body_length) + wordsOf(rec.element_count), rec.link_count, area, rec.data);
        if (!statusFailed()) *chained = FALSE;
        return;
    }
    copyArea(wordsOf(rec.body_length), rec.link_count, area, rec.data, chained);
}

void SM_FILE::freeRecordArea(const SM_VERSION_RECORD& rec) {
    ENGINE_ROUTINE;
    // A deletion mark made by addDeletedRecord has no area, so there is nothing to free.
    if (rec.data == 0) return;
    if (isRun(rec)) {
        freeRun(rec.data, wordsOf(rec.body_length) + wordsOf(rec.element_count), rec.link_count);
    } else {
        freeChain(rec.data, wordsOf(rec.body_length), rec.link_count);
    }
}

// Makes the entry of version v when v has none yet.
void SM_FILE::ensureVersionEntry(std::int32_t v) {
    ENGINE_ROUTINE;
    Boolean has = FALSE;
    hasVersionEntry(v, &has);
    if (statusFailed()) return;
    if (!has) newVersionEntry(v);
}

// Lists record ref in the entry of version v.
void SM_FILE::listInVersionEntry(std::int32_t v, std::uint32_t ref) {
    ENGINE_ROUTINE;
    std::uint32_t entry = 0;
    findVersionEntry(v, &entry);
    if (statusFailed()) return;
    listInsert(entry, ref);
}

// Links a new record ref of entity id at version v into the entity's chain
// and into v's entry, making the entry when v has none.
void SM_FILE::linkNewRecord(std::int32_t id, std::int32_t v, std::uint32_t ref) {
    ENGINE_ROUTINE;
    // No record is newer than the latest version, so the new one goes to the head without a walk.
    // At an older version its place has to be found first.
    if (v == viewLatestVersion()) {
        insertAtHead(id, ref);
    } else {
        insertByVersion(id, ref, v);
    }
    if (statusFailed()) return;
    ensureVersionEntry(v);
    if (statusFailed()) return;
    listInVersionEntry(v, ref);
}

// A copy of rec's data as a new record of entity id at version v, put into
// the entity's chain by version (not yet listed in v's entry).
void SM_FILE::copyRecordAs(std::int32_t id, std::int32_t v, const SM_VERSION_RECORD& rec, std::uint32_t* copy,
                           std::uint32_t* made) {
    ENGINE_ROUTINE;
    Boolean chained = FALSE;
    copyRecordArea(rec, copy, &chained);
    if (statusFailed()) return;
    // The flags of the source are not carried over: the copy records how its own area was
    // allocated, and nothing of SM_CREATED_IN_OLDER or SM_DELETED.
    newVersionRecord(v, *copy, rec.body_length, rec.link_count, rec.element_count, rec.element_size, chained, made);
    if (statusFailed()) return;
    insertByVersion(id, *made, v);
}

// A record at v marking the entity deleted there.
void SM_FILE::addDeletedRecord(std::int32_t id, std::int32_t v, const SM_VERSION_RECORD& like) {
    ENGINE_ROUTINE;
    std::uint32_t t = 0;
    // The mark gets no area, but it keeps the counts of the record it follows.
    newVersionRecord(v, 0, like.body_length, like.link_count, like.element_count, like.element_size, FALSE, &t);
    if (statusFailed()) return;
    linkNewRecord(id, v, t);
    if (statusFailed()) return;
    SM_VERSION_RECORD r;
    // The record is read again because linking has changed its older, newer and list fields and
    // perhaps its SM_NEWEST flag. Writing back a copy made earlier would cut it out of the chain.
    readRecord(t, &r);
    if (statusFailed()) return;
    r.flags |= SM_DELETED;
    writeRecord(t, r);
}

// What a change to entity id at version v meets: the next newer version n
// (0 when v is the newest), the entity's record at or before v, and sv, the
// version of the entity's next newer record.
void SM_FILE::versionsAround(std::int32_t id, std::int32_t v, std::int32_t* n, std::uint32_t* ref,
                             SM_VERSION_RECORD* rec, std::int32_t* sv) {
    ENGINE_ROUTINE;
    // Callers compare n with sv to learn whether version n has a record of its own. With versions
    // 1, 2 and 3 and records of the entity at 1 and 3, v = 1 gives n = 2 and sv = 3: they differ,
    // so version 2 still reads the record of 1.
    nextNewerVersion(v, n);
    if (statusFailed()) return;
    findAtOrBefore(id, v, ref, rec);
    if (statusFailed()) return;
    newerVersionOf(*rec, sv);
}

// Yields an area that may be changed on behalf of version v. Versions before v keep their data
// because a record older than v is copied first. A caller that already has the visible record can
// pass it and save the look-up.
void SM_FILE::prepareForWrite(std::int32_t id, std::int32_t v, std::uint32_t* area, std::int32_t* body_words,
                              std::int32_t* link_count, const SM_VERSION_RECORD* visible) {
    ENGINE_ROUTINE;
    std::uint32_t rref = 0;
    SM_VERSION_RECORD r;
    if (visible) {
        r = *visible;
    } else {
        findVisible(id, v, &rref, &r, nullptr);
        if (statusFailed()) return;
    }
    // This step applies when an older version is changed. It is skipped for a record flagged
    // SM_CREATED_IN_OLDER and when write_through is set; a change at v may then be seen by later
    // versions too.
    if (v != viewLatestVersion() && !(r.flags & SM_CREATED_IN_OLDER) && !write_through) {
        // The state at v must not leak into the next version N.
        std::int32_t n = 0;
        std::uint32_t qref = 0;
        SM_VERSION_RECORD q;
        std::int32_t sv = 0;
        versionsAround(id, v, &n, &qref, &q, &sv);
        if (statusFailed()) return;
        // With versions 1, 2 and 3 and a single record at 1, a write at 1 has n = 2 and sv = 0.
        // The present state is copied to a record at 2, which versions 2 and 3 read from then on,
        // and the record at 1 can be changed in place.
        if (n != 0 && sv != n) {
            std::uint32_t copy = 0;
            std::uint32_t made = 0;
            copyRecordAs(id, n, r, &copy, &made);
            if (statusFailed()) return;
            // n was read from an existing version entry, so no entry has to be made. For v below
            // that is not certain, hence the call of ensureVersionEntry.
            listInVersionEntry(n, made);
            if (statusFailed()) return;
        }
    }
    std::uint32_t result = r.data;
    // With r at version 2 and v = 5, a new record at 5 receives the change, and versions 2 to 4 go
    // on reading the old area. When r already belongs to v its own area is returned.
    if (r.version != v) {
        // Copy on write.
        std::uint32_t copy = 0;
        std::uint32_t made = 0;
        copyRecordAs(id, v, r, &copy, &made);
        if (statusFailed()) return;
        ensureVersionEntry(v);
        if (statusFailed()) return;
        listInVersionEntry(v, made);
        if (statusFailed()) return;
        result = copy;
    }
    *area = result;
    *body_words = wordsOf(r.body_length);
    *link_count = r.link_count;
}

void SM_FILE::createVersionWithBody(std::int32_t id, std::int32_t v, std::int32_t body_length,
                                    std::int32_t link_count, std::int32_t element_count, std::int32_t element_size,
                                    std::uint32_t* area) {
    ENGINE_ROUTINE;
    if (body_length < 0 || link_count < 0) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "SM_FILE::createEntity( )");
        return;
    }
    std::uint32_t made_area = 0;
    Boolean chained = FALSE;
    // The choice must agree with isRun, because the stored record is later copied and freed by
    // that test.
    if (body_length < element_count) {
        // The links and the body of a run are one block.
        if (static_cast<std::int64_t>(wordsOf(body_length)) + link_count > SM_PAGE_WORDS) {
            reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "SM_FILE::createEntity( )");
            return;
        }
        allocRun(wordsOf(body_length) + wordsOf(element_count), link_count, &made_area, &chained);
    } else {
        allocChain(wordsOf(body_length), link_count, &made_area, &chained);
    }
    if (statusFailed()) return;
    newRecordOfNewEntity(id, v, made_area, body_length, link_count, element_count, element_size, chained);
    if (statusFailed()) return;
    *area = made_area;
}

void SM_FILE::newVersionEntry(std::int32_t v) {
    ENGINE_ROUTINE;
    std::uint32_t newest = 0;
    entityNewest(0, &newest);
    if (statusFailed()) return;
    // The area of a version entry is one link word, the root, followed by the body. The buffer
    // starts as zeros, so whatever is not filled in below is stored as 0.
    unsigned char words[4 + SM_ENTRY_BODY] = {};
    if (newest != 0) {
        SM_VERSION_RECORD e;
        readRecord(newest, &e);
        if (statusFailed()) return;
        // The new entry takes over the root link of the newest entry there is; for the very first
        // entry the root stays 0.
        if (e.data != 0 && e.link_count >= 1) {
            std::int32_t root = 0;
            readLinkWord(e.data, wordsOf(e.body_length), e.link_count, 1, &root);
            if (statusFailed()) return;
            putU32(words, static_cast<std::uint32_t>(root));
        }
    }
    std::uint32_t copy = 0;
    Boolean chained = FALSE;
    allocChain(SM_ENTRY_BODY / 4, 1, &copy, &chained);
    if (statusFailed()) return;
    unsigned char* body = words + 4;
    // The low 16 bits of the commit counter are kept, so a counter of 65537 is stored as 1.
    putU16(body, container_->viewCommitCounter() & 0xFFFF);
    putU16(body + 2, -1);
    // An entry made for an older version keeps zeros in place of the name.
    if (v >= viewLatestVersion()) {
        std::memcpy(body + 4, header_ + SM_HDR_NAME, SM_MAX_NAME);
    }
    // With a link count of 0 the link and the body are written as one stretch, which is why one
    // word is added to the size of the body.
    writeData(copy, SM_ENTRY_BODY / 4 + 1, 0, words);
    if (statusFailed()) return;
    std::uint32_t r = 0;
    // This must precede insertByVersion, which can link a record only once it is stored. The
    // element count of -1 keeps the area from being treated as a run.
    newVersionRecord(v, copy, SM_ENTRY_BODY, 1, -1, -1, chained, &r);
    if (statusFailed()) return;
    insertByVersion(0, r, v);
    if (statusFailed()) return;
    listInsert(r, r);
}

// What happens depends on the newest record. One from an earlier version is kept and a deletion
// mark is added at v; one made at v itself loses its area and becomes the mark, or disappears when
// nothing older stands behind it.
void SM_FILE::deleteInLatest(std::int32_t id, std::int32_t v) {
    ENGINE_ROUTINE;
    std::uint32_t h = 0;
    entityNewest(id, &h);
    if (statusFailed()) return;
    if (h == 0) {
        const std::string message = "The entity " + std::to_string(id) + " does not exist";
        reportError(SM_FILE_NO_SUCH_ENTITY, message.c_str(), "SM_FILE::deleteEntity( )");
        return;
    }
    SM_VERSION_RECORD hr;
    readRecord(h, &hr);
    if (statusFailed()) return;
    if (hr.flags & SM_DELETED) return;  // already deleted at this version
    if (hr.version == v) {
        freeRecordArea(hr);
        if (statusFailed()) return;
        // The record has to stay as a mark while older ones exist. Without it a look-up at v would
        // pass on to the older record and the entity would reappear.
        if (hr.older != 0) {
            hr.flags |= SM_DELETED;
            writeRecord(h, hr);
        } else {
            std::uint32_t entry = 0;
            findVersionEntry(v, &entry);
            if (statusFailed()) return;
            // The record leaves the list before its slot is freed, because freeing clears the link
            // that listRemove needs to join the two sides.
            listRemove(entry, h);
            if (statusFailed()) return;
            freeVersionRecord(h);
            if (statusFailed()) return;
            // Nothing refers to the entity any more.
            setEntityNewest(id, 0);
        }
        return;
    }
    addDeletedRecord(id, v, hr);
}

// Deletes the entity at v while keeping what the next version n sees. If the entity has no record
// of its own at n, its state there comes from the record found here, so that state must be handed
// on before v is marked.
void SM_FILE::deleteInOlder(std::int32_t id, std::int32_t v) {
    ENGINE_ROUTINE;
    std::int32_t n = 0;
    std::uint32_t rref = 0;
    SM_VERSION_RECORD r;
    std::int32_t sv = 0;
    versionsAround(id, v, &n, &rref, &r, &sv);
    if (statusFailed()) return;
    if (r.flags & SM_DELETED) return;  // already deleted at this version
    const bool has_older = r.older != 0;
    if (r.version == v) {
        std::uint32_t entry_v = 0;
        findVersionEntry(v, &entry_v);
        if (statusFailed()) return;
        // Version n has its own record, so versions after v do not read this one and its area can
        // go.
        if (sv == n) {
            freeRecordArea(r);
            if (statusFailed()) return;
            if (has_older) {
                r.flags |= SM_DELETED;
                writeRecord(rref, r);
            } else {
                listRemove(entry_v, rref);
                if (statusFailed()) return;
                freeVersionRecord(rref);
                if (statusFailed()) return;
                // The record had nothing older, so its removal leaves the newer record as the
                // oldest, or the entity without records.
                if (r.flags & SM_NEWEST) {
                    setEntityNewest(id, 0);
                } else {
                    setRecordField(r.newer, 4, 0);
                }
            }
        } else {
            // Version n reads this record, so it is moved there instead of being copied: its
            // version becomes n and it changes from the list of v to that of n. With versions 1, 2
            // and 3 and records at 1 and 2, deleting at 2 turns the record of 2 into one at 3, and
            // a mark is added at 2.
            listRemove(entry_v, rref);
            if (statusFailed()) return;
            // The write covers four bytes, two more than the version has; the mask keeps those two
            // at 0.
            setRecordField(rref, 0, static_cast<std::uint32_t>(n & 0xFFFF));
            if (statusFailed()) return;
            listInVersionEntry(n, rref);
            if (statusFailed()) return;
            // Without older records no mark is needed, since a look-up at v then finds nothing at
            // all.
            if (has_older) addDeletedRecord(id, v, r);
        }
        return;
    }
    // The record belongs to a version before v and must stay for it. With versions 1, 2 and 3 and
    // one record at 1, deleting at 2 copies the state to 3 and then puts the mark at 2.
    if (sv != n) {
        std::uint32_t copy = 0;
        std::uint32_t made = 0;
        copyRecordAs(id, n, r, &copy, &made);
        if (statusFailed()) return;
        listInVersionEntry(n, made);
        if (statusFailed()) return;
    }
    addDeletedRecord(id, v, r);
}

// ===== Entity operations

void SM_FILE::checkOpenForRead(const char* location, bool* ok) {
    *ok = opens_ > 0 && header_;
    if (!*ok) reportNotOpen(location);
}

// The record of entity id a read sees at version (the viewed version when
// negative); a store not open is reported at location. True when found.
bool SM_FILE::recordForRead(const char* location, std::int32_t id, std::int32_t version, SM_VERSION_RECORD* rec) {
    ENGINE_ROUTINE;
    bool ok = false;
    checkOpenForRead(location, &ok);
    if (!ok) return false;
    const std::int32_t v = version < 0 ? viewed_version_ : version;
    // The record found last answers a repeated read, provided that page_changes_ still has the
    // value it had then; any other value makes the memo stale.
    if (read_memo_.page_changes == page_changes_ && read_memo_.id == id && read_memo_.version == v) {
        *rec = read_memo_.record;
        return true;
    }
    std::uint32_t ref = 0;
    findVisible(id, v, &ref, rec, nullptr);
    if (statusFailed()) return false;
    // The memo is filled after a successful look-up, so a failed one is searched and reported
    // again each time.
    read_memo_ = READ_MEMO{page_changes_, id, v, *rec};
    return true;
}

void SM_FILE::createEntity(std::int32_t record_id, std::int32_t body_length, std::int32_t link_count,
                           std::int32_t element_count, std::int32_t element_size, std::int32_t* id,
                           std::int32_t* address) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    if (!header_) {
        reportNotOpen("SM_FILE::createEntity( )");
        return;
    }
    std::int32_t made = 0;
    createEntityHdr(record_id, &made);
    if (statusFailed()) return;
    std::uint32_t area = 0;
    createVersionWithBody(made, viewed_version_, body_length, link_count, element_count, element_size, &area);
    if (statusFailed()) return;
    // The entity is new, so its newest record is the one just made. The flag tells prepareForWrite
    // not to set a separate copy aside for the next version when this record is changed at an
    // older one.
    if (viewed_version_ != viewLatestVersion()) {
        std::uint32_t newest = 0;
        entityNewest(made, &newest);
        if (statusFailed()) return;
        SM_VERSION_RECORD r;
        readRecord(newest, &r);
        if (statusFailed()) return;
        r.flags |= SM_CREATED_IN_OLDER;
        writeRecord(newest, r);
        if (statusFailed()) return;
    }
    *id = made;
    if (address) *address = static_cast<std::int32_t>(area);
}

void SM_FILE::deleteEntity(std::int32_t id) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    // Entity 0 carries the version entries and the root, so it cannot be deleted.
    if (!header_ || id == 0) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "SM_FILE::deleteEntity( )");
        return;
    }
    if (viewed_version_ == viewLatestVersion()) {
        deleteInLatest(id, viewed_version_);
    } else {
        deleteInOlder(id, viewed_version_);
    }
}

void SM_FILE::viewStamp(std::int32_t id, std::int32_t version, void* body) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    SM_VERSION_RECORD r;
    // With an empty body the caller's buffer is left untouched.
    if (!recordForRead("SM_FILE::viewStamp( )", id, version, &r) || r.body_length == 0) return;
    const std::int32_t words = wordsOf(r.body_length);
    // A body of whole words is read straight into the caller's buffer.
    if (r.body_length % 4 == 0) {
        readData(r.data, words, r.link_count, body);
        return;
    }
    // Whole words are read; the caller's buffer receives the body length.
    char* buffer = new (std::nothrow) char[4 * static_cast<std::size_t>(words)];
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SM_FILE::viewStamp( )");
        return;
    }
    readData(r.data, words, r.link_count, buffer);
    // A body of 10 bytes is read as 3 words, 12 bytes in all; copying 10 keeps the last two out of
    // a buffer that need not have room for them.
    if (!statusFailed()) std::memcpy(body, buffer, static_cast<std::size_t>(r.body_length));
    delete[] buffer;
}

void SM_FILE::viewLink(std::int32_t id, std::int32_t version, std::int32_t i, std::int32_t* link) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    SM_VERSION_RECORD r;
    if (!recordForRead("SM_FILE::viewLink( )", id, version, &r)) return;
    readLinkWord(r.data, wordsOf(r.body_length), r.link_count, i, link);
}

void SM_FILE::viewRoot(std::int32_t* root) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    SM_VERSION_RECORD r;
    // The root is link 1 of a version entry, and -1 selects the viewed version, so different
    // versions can have different roots.
    if (!recordForRead("SM_FILE::viewRoot( )", 0, -1, &r)) return;
    readLinkWord(r.data, wordsOf(r.body_length), r.link_count, 1, root);
}

void SM_FILE::viewEntityType(std::int32_t id, std::int32_t* record_id) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    bool ok = false;
    checkOpenForRead("SM_FILE::viewEntityType( )", &ok);
    if (!ok) return;
    std::int32_t page = 0;
    // The type is in the entity header and not in the version records, so it does not depend on a
    // version, and a deletion mark does not hide it.
    entityHeaderPlace(id, &page, "SM_FILE::viewEntityType( )");
    if (statusFailed()) return;
    unsigned char h[2] = {};
    readBytes(page, 8 * (id % SM_IDS_PER_PAGE) + 4, 2, h);
    if (statusFailed()) return;
    *record_id = getU16(h);
}

void SM_FILE::viewEntityAttr(std::int32_t id, std::int32_t version, std::int32_t* body_length,
                             std::int32_t* link_count, std::int32_t* element_count, std::int16_t* element_size) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    SM_VERSION_RECORD r;
    if (!recordForRead("SM_FILE::viewEntityAttr( )", id, version, &r)) return;
    *body_length = r.body_length;
    *link_count = r.link_count;
    *element_count = r.element_count;
    *element_size = r.element_size;
}

// The address is the reference of the record's area. It does not last: resizeEntity moves the data
// to a new area, and so does the first write at a version that still shares an older record.
void SM_FILE::viewEntityRecordId(std::int32_t id, std::int32_t* address, std::int32_t version) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    SM_VERSION_RECORD r;
    if (!recordForRead("SM_FILE::viewEntityRecordId( )", id, version, &r)) return;
    *address = static_cast<std::int32_t>(r.data);
}

void SM_FILE::viewElementCount(std::int32_t id, std::int32_t version, std::int32_t* element_count,
                               std::int16_t* element_size) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    SM_VERSION_RECORD r;
    if (!recordForRead("SM_FILE::viewElementCount( )", id, version, &r)) return;
    *element_count = r.element_count;
    *element_size = r.element_size;
}

// For a deleted entity the result is FALSE and written receives the version of the deletion. FALSE
// with a failed status means that no record was found, and written is then unchanged.
Boolean SM_FILE::viewEntityVersion(std::int32_t id, std::int32_t version, std::int32_t* written) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    std::uint32_t ref = 0;
    SM_VERSION_RECORD r;
    findAtOrBefore(id, version < 0 ? viewed_version_ : version, &ref, &r);
    if (statusFailed()) return FALSE;
    *written = r.version;
    return (r.flags & SM_DELETED) ? FALSE : TRUE;
}

void SM_FILE::setRoot(std::int32_t root) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    std::uint32_t area = 0;
    std::int32_t words = 0;
    std::int32_t links = 0;
    // The root is changed like any other link, with copy on write on the chain of entity 0, so the
    // roots of earlier versions stay.
    prepareForWrite(0, viewed_version_, &area, &words, &links);
    if (statusFailed()) return;
    writeLinkWord(area, words, links, 1, root);
}

void SM_FILE::setLink(std::int32_t id, std::int32_t i, std::int32_t link) {
    ENGINE_ROUTINE;
    ENTITY_WRITE write;
    write.id = id;
    writeEntityLink(write, i, link);
}

// The caller gives body length bytes; the last word is filled with zeros.
void SM_FILE::setStamp(std::int32_t id, const void* body) {
    ENGINE_ROUTINE;
    ENTITY_WRITE write;
    write.id = id;
    writeEntityStamp(write, body);
}

// TRUE when the entity's one and only record was made at the viewed version and that version is
// the latest. An entity changed there but made earlier has an older record and gives FALSE. The id
// -1 counts as new without a look-up.
Boolean SM_FILE::isNewInOpenVersion(std::int32_t id) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    if (id == -1) return TRUE;
    if (viewed_version_ != viewLatestVersion()) return FALSE;
    std::uint32_t newest = 0;
    entityNewest(id, &newest);
    if (statusFailed() || newest == 0) return FALSE;
    SM_VERSION_RECORD r;
    readRecord(newest, &r);
    if (statusFailed()) return FALSE;
    return r.version == viewed_version_ && r.older == 0 ? TRUE : FALSE;
}

// Gives the entity's record at the viewed version an area of the new size and carries over what
// fits. Runs are refused both as the present form and as the result, the latter by the test that
// the body is not shorter than the element count.
void SM_FILE::resizeEntity(std::int32_t id, std::int32_t body_length, std::int32_t link_count,
                           std::int32_t element_count, std::int32_t element_size) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    constexpr const char* location = "SM_FILE::resizeEntity( )";
    bool ok = false;
    checkOpenForRead(location, &ok);
    if (!ok) return;
    if (id <= 0 || body_length < 0 || link_count < 0 || body_length < element_count ||
        element_size < INT16_MIN || element_size > INT16_MAX) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
        return;
    }
    const std::int32_t v = viewed_version_;
    std::uint32_t ref = 0;
    SM_VERSION_RECORD r;
    findVisible(id, v, &ref, &r, nullptr);
    if (statusFailed()) return;
    if (isRun(r)) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
        return;
    }
    // The record of v, copied from an older one when needed.
    std::uint32_t area = 0;
    std::int32_t old_words = 0;
    std::int32_t old_links = 0;
    prepareForWrite(id, v, &area, &old_words, &old_links);
    if (statusFailed()) return;
    Boolean exact = FALSE;
    // The look-up is repeated because prepareForWrite may have made a new record at v, in which
    // case ref and r still describe the older one.
    findVisible(id, v, &ref, &r, &exact);
    if (statusFailed()) return;
    // The record is about to be rewritten and its area freed, so it must be exactly the one that
    // prepareForWrite prepared.
    if (!exact || r.data != area || wordsOf(r.body_length) != old_words || r.link_count != old_links) {
        reportCorrupt(location);
        return;
    }

    const std::int32_t new_words = wordsOf(body_length);
    const std::int64_t old_total = static_cast<std::int64_t>(old_words) + old_links;
    const std::int64_t new_total = static_cast<std::int64_t>(new_words) + link_count;
    if (new_total > static_cast<std::int64_t>(SM_MAX_PAGES) * 4095) {
        reportFull(location);
        return;
    }
    // Both buffers start as zeros, so the parts that the copies below do not reach are stored as
    // zeros.
    char* old_data = new (std::nothrow) char[4 * static_cast<std::size_t>(old_total) + 4]();
    char* new_data = new (std::nothrow) char[4 * static_cast<std::size_t>(new_total) + 4]();
    if (!old_data || !new_data) {
        delete[] old_data;
        delete[] new_data;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    // A link count of 0 with the total number of words reads the links and the body in one piece,
    // links first.
    if (old_total > 0) readData(area, static_cast<std::int32_t>(old_total), 0, old_data);
    std::uint32_t made = 0;
    Boolean chained = FALSE;
    if (!statusFailed()) {
        // Links first, then the body, each cut or zero-filled to the new size.
        std::memcpy(new_data, old_data, 4 * static_cast<std::size_t>(old_links < link_count ? old_links : link_count));
        // Going from 2 links and a body of 10 to 3 links and a body of 6, the two links fill bytes
        // 0 to 7 and bytes 8 to 11 stay zero. The body moves from offset 8 to offset 12, where its
        // first 6 bytes are kept, and bytes 18 and 19 pad the last word.
        std::memcpy(new_data + 4 * static_cast<std::size_t>(link_count),
                    old_data + 4 * static_cast<std::size_t>(old_links),
                    static_cast<std::size_t>(r.body_length < body_length ? r.body_length : body_length));
        allocChain(new_words, link_count, &made, &chained);
    }
    if (!statusFailed() && new_total > 0) writeData(made, static_cast<std::int32_t>(new_total), 0, new_data);
    delete[] old_data;
    delete[] new_data;
    if (statusFailed()) return;
    // The old area is freed after the new one has been filled, so an earlier failure leaves the
    // record with its data. r must still hold the old counts here, since they tell how much to
    // free.
    freeRecordArea(r);
    if (statusFailed()) return;
    r.data = made;
    r.body_length = body_length;
    r.link_count = link_count;
    r.element_count = element_count;
    r.element_size = static_cast<std::int16_t>(element_size);
    // Just the flag that describes the area is replaced. The other flags and the links were read
    // after prepareForWrite and go back unchanged.
    r.flags = chained ? (r.flags | SM_CHAINED) : (r.flags & ~SM_CHAINED);
    writeRecord(ref, r);
}
