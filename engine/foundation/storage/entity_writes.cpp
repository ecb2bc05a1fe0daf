// Entities of the store made, written and read in rows: a new entity's first
// record written whole, the writes of one entity with its record found once,
// and its links read at once. Each leaves the pages exactly as the calls one
// by one would.
#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/storage/sm_file.h"

void SM_FILE::newRecordOfNewEntity(std::int32_t id, std::int32_t v, std::uint32_t data, std::int32_t body_length,
                                   std::int32_t link_count, std::int32_t element_count, std::int32_t element_size,
                                   Boolean chained) {
    ENGINE_ROUTINE;
    // What linkNewRecord would meet: the entity's chain (empty for a new
    // entity) and the newest version entry (v's, when v's entry exists and
    // v is the latest version).
    bool whole = v == viewLatestVersion();
    std::uint32_t head = 0;
    std::uint32_t entry = 0;
    SM_VERSION_RECORD e;
    if (whole) entityNewest(id, &head);
    if (statusFailed()) return;
    whole = whole && head == 0 && id != 0;
    if (whole) entityNewest(0, &entry);
    if (statusFailed()) return;
    whole = whole && entry != 0;
    if (whole) readRecord(entry, &e);
    if (statusFailed()) return;
    whole = whole && e.version == v;
    if (!whole) {
        std::uint32_t r = 0;
        newVersionRecord(v, data, body_length, link_count, element_count, element_size, chained, &r);
        if (statusFailed()) return;
        linkNewRecord(id, v, r);
        return;
    }
    // The record as newVersionRecord, linkBetween (the newest and only one
    // of its chain) and listInsert (at the head of v's list) leave it.
    std::uint32_t ref = 0;
    takeRecordSlot(&ref);
    if (statusFailed()) return;
    SM_VERSION_RECORD r = versionRecord(v, data, body_length, link_count, element_count, element_size, chained);
    r.older = 0;
    r.list = e.list;
    r.newer = static_cast<std::uint32_t>(id);
    r.flags |= SM_NEWEST;
    writeRecord(ref, r);
    if (statusFailed()) return;
    setEntityNewest(id, ref);
    if (statusFailed()) return;
    setRecordField(entry, 8, ref);
    if (statusFailed()) return;
    if (!list_walked_.find(static_cast<std::int32_t>(entry))) return;
    noteListPredecessor(ref, entry);
    if (e.list != 0) noteListPredecessor(e.list, ref);
}

void SM_FILE::prepareEntityWrite(ENTITY_WRITE& write, bool only_with_body) {
    ENGINE_ROUTINE;
    std::uint32_t ref = 0;
    SM_VERSION_RECORD r;
    findVisible(write.id, viewed_version_, &ref, &r, nullptr);
    if (statusFailed() || (only_with_body && r.body_length == 0)) return;
    std::uint32_t area = 0;
    std::int32_t words = 0;
    std::int32_t links = 0;
    prepareForWrite(write.id, viewed_version_, &area, &words, &links, &r);
    if (statusFailed()) return;
    write.prepared = true;
    write.area = area;
    write.body_words = words;
    write.link_count = links;
    write.body_length = r.body_length;
}

void SM_FILE::writeEntityLink(ENTITY_WRITE& write, std::int32_t i, std::int32_t link) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    if (!write.prepared) prepareEntityWrite(write);
    if (statusFailed()) return;
    writeLinkWord(write.area, write.body_words, write.link_count, i, link);
}

void SM_FILE::writeEntityStamp(ENTITY_WRITE& write, const void* body) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    // As setStamp: an entity stored without a body is not made writable.
    if (!write.prepared) prepareEntityWrite(write, true);
    if (statusFailed() || !write.prepared || write.body_length == 0) return;
    // The body's whole words go to the file from the body itself; the last
    // word, when the body ends inside it, through a copy padded with zeros.
    const std::int32_t words = write.body_words;
    const std::int32_t whole = write.body_length / 4;
    const std::int64_t total = static_cast<std::int64_t>(words) + write.link_count;
    char* from = const_cast<char*>(static_cast<const char*>(body));
    if (whole > 0) accessWords(write.area, total, write.link_count, whole, from, true);
    if (statusFailed() || whole >= words) return;
    char tail[8] = {};
    const std::size_t tail_bytes = static_cast<std::size_t>(write.body_length) - 4 * static_cast<std::size_t>(whole);
    std::memcpy(tail, from + 4 * static_cast<std::size_t>(whole), tail_bytes);
    accessWords(write.area, total, static_cast<std::int64_t>(write.link_count) + whole, words - whole, tail, true);
}

void SM_FILE::viewLinks(std::int32_t id, std::int32_t version, std::int32_t first, std::int32_t count,
                        std::int32_t* links) {
    ENGINE_ROUTINE;
    PAGE_HOLD hold(this);
    SM_VERSION_RECORD r;
    if (!recordForRead("SM_FILE::viewLink( )", id, version, &r) || count <= 0) return;
    if (first < 1 || static_cast<std::int64_t>(first) + count - 1 > r.link_count) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "SM_FILE::readLinkWord( )");
        return;
    }
    accessWords(r.data, static_cast<std::int64_t>(wordsOf(r.body_length)) + r.link_count, first - 1, count,
                reinterpret_cast<char*>(links), false);
    if (statusFailed()) return;
    for (std::int32_t k = 0; k < count; ++k) {
        links[k] = getI32(reinterpret_cast<const unsigned char*>(links + k));
    }
}
