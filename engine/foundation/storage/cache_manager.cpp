/*
 * Hands out page caches by file key and counts their holders, on top of one page pool that the
 * caches are built with. A fetch, by file or by key, ends in fetchByKey, which asks the list for a
 * match and then shares it, replaces it or makes a new cache; release lowers the count but leaves
 * the cache listed for a later fetch. The list keeps a hash index beside its nodes, and both have
 * to change together. Failures travel in a shared status, so a step that can fail is mostly
 * followed by a statusFailed() test before its results are used.
 */
#include "engine/foundation/storage/cache_manager.h"

#include <cctype>
#include <cstdlib>
#include <functional>
#include <new>
#include <string_view>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/storage/page_cache.h"
#include "engine/foundation/storage/q418_file.h"
#include "platform/process_info.h"

namespace {

constexpr const char* LOC_CONSTRUCTOR = "CACHE_MANAGER::CACHE_MANAGER()";
constexpr const char* LOC_FETCH = "CACHE_MANAGER::fetch( )";
constexpr const char* LOC_SET_PATH = "Q418_FILE_KEY::setPath( VL_PATH * )";
constexpr const char* MSG_NO_SESSION = "session is not initialized";

// Equal keys (operator==) hash alike: a null path hashes as the empty one.
std::size_t keyHash(const Q418_FILE_KEY& key) noexcept {
    std::size_t hash = std::hash<std::string_view>{}(key.path ? key.path->viewString() : "");
    // Both numbers pass through uint32_t so that a negative file id is not sign-extended over the
    // time: id -1 fills the low 32 bits and no more.
    const std::uint64_t numbers = (std::uint64_t{static_cast<std::uint32_t>(key.creation_time)} << 32) |
                                  static_cast<std::uint32_t>(key.file_id);
    hash ^= std::hash<std::uint64_t>{}(numbers) + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    return hash;
}

// The result stays null when the cache reports no key, and callers test for that.
const Q418_FILE_KEY* keyOf(const PAGE_CACHE* cache) noexcept {
    Q418_FILE_KEY* key = nullptr;
    cache->viewKey(&key);
    return key;
}

}  // namespace

// ---------------------------------------------------------------------------
// Memory budget

bool parseByteSize(const char* text, std::int64_t* bytes) {
    // getenv gives null for an unset variable, which ends here and lets defaultMemoryBudget use
    // its fallback.
    if (!text) return false;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // At least one digit must come first, so an empty text or a sign such as in "-5" is refused.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    std::int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        // Tested before the multiplication, because signed overflow is undefined. The largest
        // value let through, 922337203685477579, still fits after another digit 9.
        if (value > (INT64_MAX - 9) / 10) return false;
        value = value * 10 + (*p - '0');
    }
    int shift = 0;
    switch (std::toupper(static_cast<unsigned char>(*p))) {
        case 'K': shift = 10; ++p; break;
        case 'M': shift = 20; ++p; break;
        case 'G': shift = 30; ++p; break;
        case 'T': shift = 40; ++p; break;
        default: break;
    }
    // The B is accepted with or without a unit letter: "64KB" equals "64K" and "1536B" equals
    // "1536".
    if (std::toupper(static_cast<unsigned char>(*p)) == 'B') ++p;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // The limit is shifted down rather than the value up, so the test itself cannot overflow. "2G"
    // gives 2 << 30 = 2147483648, while "8589934592G" is refused because the limit for G is
    // 8589934591. The output is written only after this test.
    if (*p != '\0' || value <= 0 || value > (INT64_MAX >> shift)) return false;
    *bytes = value << shift;
    return true;
}

std::int64_t defaultMemoryBudget() {
    std::int64_t bytes = 0;
    // An unset variable and an unreadable size are treated alike: both fall through to the share
    // of physical memory.
    if (parseByteSize(std::getenv(MEMORY_BUDGET_VARIABLE), &bytes)) return bytes;
    const std::int64_t quarter = platform::physicalMemoryBytes() / 4;
    // With 8 GiB of memory the quarter, 2 GiB, is returned; with 512 MiB the quarter is 128 MiB
    // and the floor of 256 MiB is returned.
    return quarter > MEMORY_BUDGET_FLOOR ? quarter : MEMORY_BUDGET_FLOOR;
}

// ---------------------------------------------------------------------------
// Q418_FILE_KEY

Q418_FILE_KEY::~Q418_FILE_KEY() { delete path; }

bool Q418_FILE_KEY::operator==(const Q418_FILE_KEY& other) const noexcept {
    if (creation_time != other.creation_time || file_id != other.file_id) return false;
    // Two keys without a path can be equal, but a missing path differs from a present one, even
    // one with empty text. Those two hash alike, so a hash match alone does not prove equality.
    if (!path || !other.path) return path == other.path;
    return *path == *other.path;
}

void Q418_FILE_KEY::setPath(const VL_PATH* new_path) {
    ENGINE_ROUTINE;
    // The old path goes before the new one is copied, so new_path must not be this key's own path.
    delete path;
    path = nullptr;
    if (!new_path) return;
    path = new (std::nothrow) VL_PATH(new_path);
    if (!path) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_PATH);
}

void Q418_FILE_KEY::copyFrom(const Q418_FILE_KEY* other) {
    ENGINE_ROUTINE;
    // Copying a key onto itself would make setPath delete the very path it is about to copy.
    if (!other || other == this) return;
    creation_time = other->creation_time;
    file_id = other->file_id;
    // When this copy fails, the time and file id are already the new ones and the path is null.
    setPath(other->path);
}

// ---------------------------------------------------------------------------
// PAGE_CACHE_LIST

void PAGE_CACHE_LIST::viewFirst(PAGE_CACHE** cache, Boolean* found) {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    // The walk's position is held by the list, not by the caller, so two walks over one list
    // cannot be interleaved. The caller's pointer is changed only when a member was found.
    LINKED_LIST::viewFirst(&member, found);
    if (!statusFailed() && *found) *cache = static_cast<PAGE_CACHE*>(member);
}

void PAGE_CACHE_LIST::viewNext(PAGE_CACHE** cache, Boolean* found) {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    LINKED_LIST::viewNext(&member, found);
    if (!statusFailed() && *found) *cache = static_cast<PAGE_CACHE*>(member);
}

// Looks among the index entries with the key's hash, and falls back to walking the list when no
// index can be built.
void PAGE_CACHE_LIST::find(Q418_FILE_KEY* key, PAGE_CACHE** cache, Boolean* found) {
    ENGINE_ROUTINE;
    if (!indexed_ && !buildIndex()) return findInList(key, cache, found);
    *found = FALSE;
    if (!key) return;
    PAGE_CACHE* first = nullptr;
    std::uint64_t first_order = 0;
    // The range can also hold caches whose different keys share this hash, so the keys themselves
    // are compared below.
    const auto [begin, end] = index_.equal_range(keyHash(*key));
    for (auto it = begin; it != end; ++it) {
        const Q418_FILE_KEY* member_key = keyOf(it->second.cache);
        if (!member_key || !(*member_key == *key)) continue;
        // The map does not promise list order within a range. The lowest order number stands for
        // the front-most node, so of matches with orders 3 and 7 the one with 3 wins.
        if (!first || it->second.order < first_order) {
            first = it->second.cache;
            first_order = it->second.order;
        }
    }
    if (!first) return;
    *cache = first;
    *found = TRUE;
}

// The plain search, for when the index cannot be had.
void PAGE_CACHE_LIST::findInList(Q418_FILE_KEY* key, PAGE_CACHE** cache, Boolean* found) {
    ENGINE_ROUTINE;
    PAGE_CACHE* member = nullptr;
    Boolean more = FALSE;
    viewFirst(&member, &more);
    while (!statusFailed() && more) {
        const Q418_FILE_KEY* member_key = keyOf(member);
        if (member_key && key && *member_key == *key) {
            *cache = member;
            *found = TRUE;
            return;
        }
        viewNext(&member, &more);
    }
    // After a failed walk the caller's flag is left as it was; the status tells of the failure.
    if (!statusFailed()) *found = FALSE;
}

bool PAGE_CACHE_LIST::buildIndex() noexcept {
    ENGINE_ROUTINE;
    dropIndex();
    // Set before the walk because indexCache does nothing while it is false. indexCache clears it
    // again when memory runs out, which also ends the loop.
    indexed_ = true;
    PAGE_CACHE* member = nullptr;
    Boolean more = FALSE;
    viewFirst(&member, &more);
    while (indexed_ && !statusFailed() && more) {
        // Numbers continue from next_order_ instead of restarting, since only their rising
        // sequence matters. They start at 1, which leaves 0 free to mean "no entry".
        indexCache(member, next_order_++);
        viewNext(&member, &more);
    }
    if (statusFailed()) {
        // The failure is cleared so that find can go on with the plain search, and the partial
        // index is dropped because it would hide listed caches.
        clearError();
        dropIndex();
    }
    return indexed_;
}

void PAGE_CACHE_LIST::dropIndex() noexcept {
    index_.clear();
    indexed_ = false;
}

void PAGE_CACHE_LIST::indexCache(PAGE_CACHE* cache, std::uint64_t order) noexcept {
    if (!indexed_) return;
    const Q418_FILE_KEY* key = keyOf(cache);
    if (!key) return;  // never found
    try {
        index_.emplace(keyHash(*key), INDEX_ENTRY{cache, order});
    } catch (const std::bad_alloc&) {
        // An index lacking one listed cache would give wrong answers, so the whole of it goes; the
        // next find tries to build it again.
        dropIndex();
    }
}

std::uint64_t PAGE_CACHE_LIST::unindexCache(PAGE_CACHE* cache) noexcept {
    if (!indexed_) return 0;
    auto first = index_.end();
    // Keeps the entry of this cache with the lowest order, the one that belongs to its front-most
    // node.
    auto keep_first = [&](KEY_INDEX::iterator begin, KEY_INDEX::iterator end) {
        for (auto it = begin; it != end; ++it) {
            if (it->second.cache == cache && (first == index_.end() || it->second.order < first->second.order)) {
                first = it;
            }
        }
    };
    if (const Q418_FILE_KEY* key = keyOf(cache)) {
        const auto [begin, end] = index_.equal_range(keyHash(*key));
        keep_first(begin, end);
    }
    // Not under its present key: its key was changed behind the list's back.
    if (first == index_.end()) keep_first(index_.begin(), index_.end());
    if (first == index_.end()) return 0;
    const std::uint64_t order = first->second.order;
    // Only one entry goes, just as removeMember takes off one node; a cache listed twice keeps its
    // later entry.
    index_.erase(first);
    return order;
}

void PAGE_CACHE_LIST::addAtEnd(PAGE_CACHE* cache) {
    ENGINE_ROUTINE;
    LINKED_LIST::addAtEnd(cache);
    // The order number is used up even while there is no index, which does no harm because
    // buildIndex numbers the members afresh.
    if (!statusFailed()) indexCache(cache, next_order_++);
}

void PAGE_CACHE_LIST::removeMember(PAGE_CACHE* cache) {
    ENGINE_ROUTINE;
    const std::int32_t before = viewCount();
    LINKED_LIST::removeMember(cache);
    // A drop in the count shows that a node really went. The entry is looked up through the
    // cache's key, so the cache must still exist here: take it off the list first, delete it
    // afterwards.
    if (!statusFailed() && viewCount() < before) unindexCache(cache);
}

void PAGE_CACHE_LIST::removeAll() {
    ENGINE_ROUTINE;
    LINKED_LIST::removeAll();
    dropIndex();
}

void PAGE_CACHE_LIST::setKey(PAGE_CACHE* cache, Q418_FILE_KEY* key) {
    ENGINE_ROUTINE;
    if (!cache) return;
    // The entry is taken off while the cache still has its old key, since that key's hash leads to
    // it.
    const std::uint64_t order = unindexCache(cache);
    cache->setKey(key);
    // Order 0 means the cache is not listed or there is no index; a later build reads the new key
    // by itself.
    if (order == 0) return;
    // Listed more than once: rebuilt at the next find.
    if (unindexCache(cache) != 0) return dropIndex();
    // The old order is given back, so the cache keeps its place among caches with equal keys.
    indexCache(cache, order);
}

void PAGE_CACHE_LIST::findById(std::int32_t id, PAGE_CACHE** cache, Boolean* found) {
    ENGINE_ROUTINE;
    PAGE_CACHE* member = nullptr;
    Boolean more = FALSE;
    viewFirst(&member, &more);
    while (!statusFailed() && more) {
        // Ids are not indexed, so this walks from the front and the first match wins.
        if (member->viewOwnerId() == id) {
            *cache = member;
            *found = TRUE;
            return;
        }
        viewNext(&member, &more);
    }
    if (!statusFailed()) *found = FALSE;
}

void PAGE_CACHE_LIST::removeCache(PAGE_CACHE* cache) {
    ENGINE_ROUTINE;
    if (cache) removeMember(cache);
}

namespace {

template <typename STEP>
void forEachCache(PAGE_CACHE_LIST* list, STEP step) {
    ENGINE_ROUTINE;
    PAGE_CACHE* cache = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&cache, &found);
    while (!statusFailed() && found) {
        Boolean done = FALSE;
        step(cache, &done);
        // The first failing step ends the walk, and the caches behind it are not touched.
        if (statusFailed()) return;
        list->viewNext(&cache, &found);
    }
}

}  // namespace

void PAGE_CACHE_LIST::undoEach() {
    forEachCache(this, [](PAGE_CACHE* c, Boolean* d) { c->undo(d); });
}

void PAGE_CACHE_LIST::undoAllEach() {
    forEachCache(this, [](PAGE_CACHE* c, Boolean* d) { c->undoAll(d); });
}

void PAGE_CACHE_LIST::redoEach() {
    forEachCache(this, [](PAGE_CACHE* c, Boolean* d) { c->redo(d); });
}

void PAGE_CACHE_LIST::redoAllEach() {
    forEachCache(this, [](PAGE_CACHE* c, Boolean* d) { c->redoAll(d); });
}

void PAGE_CACHE_LIST::releaseEach() {
    ENGINE_ROUTINE;
    PAGE_CACHE* cache = nullptr;
    Boolean found = FALSE;
    viewFirst(&cache, &found);
    while (!statusFailed() && found) {
        // Each round takes the front member off and starts again from the front, so the walk does
        // not depend on a node that has gone. A cache listed twice is released twice.
        removeMember(cache);
        if (statusFailed()) return;
        CACHE_MANAGER::release(cache);
        if (statusFailed()) return;
        viewFirst(&cache, &found);
    }
}

// ---------------------------------------------------------------------------
// CACHE_MANAGER

CACHE_MANAGER::CACHE_MANAGER() {
    ENGINE_ROUTINE;
    ENGINE_HOST* host = engineHost();
    if (!host) {
        reportError(CACHE_MANAGER_NO_SESSION, MSG_NO_SESSION, LOC_CONSTRUCTOR);
        // The pool stays null here, which is why setMemoryBudget and viewMemoryBudget test for it.
        return;
    }
    default_undo_levels_ = host->viewUndoLevels();
    // The pool's byte limit is the memory budget for page bytes.
    pool_ = new (std::nothrow) PAGE_POOL(this, defaultMemoryBudget());
    if (!pool_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
}

void CACHE_MANAGER::setMemoryBudget(std::int64_t bytes) {
    ENGINE_ROUTINE;
    if (!pool_) return;
    pool_->setLimit(bytes);
    // Follows setLimit so that the pool is balanced against the new limit, not the old one.
    pool_->balance();
}

CACHE_MANAGER::~CACHE_MANAGER() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    PAGE_CACHE* cache = nullptr;
    Boolean found = FALSE;
    caches_.viewFirst(&cache, &found);
    while (found) {
        // Taken off before the delete, because dropping its index entry reads the cache's key.
        caches_.removeMember(cache);
        cache->refreshCache();
        delete cache;
        // viewFirst leaves the pointer unchanged while a failure is pending, so without this the
        // loop could go on with the cache just deleted.
        if (statusFailed()) clearError();
        caches_.viewFirst(&cache, &found);
    }
    // Last, because the caches were constructed with this pool.
    delete pool_;
    pool_ = nullptr;
}

void CACHE_MANAGER::fetch(Q418_FILE* file, std::int32_t page_size, std::int32_t no_levels, PAGE_CACHE** cache,
                          Boolean* is_new) {
    ENGINE_ROUTINE;
    Q418_FILE_KEY key;
    // The key is a local copy that serves the lookup; when a new cache is needed, it is made from
    // the file itself.
    file->viewKey(&key);
    if (statusFailed()) return;
    fetchByKey(&key, file, page_size, no_levels, cache, is_new);
}

void CACHE_MANAGER::fetch(Q418_FILE_KEY* key, std::int32_t page_size, std::int32_t no_levels, PAGE_CACHE** cache,
                          Boolean* is_new) {
    ENGINE_ROUTINE;
    fetchByKey(key, nullptr, page_size, no_levels, cache, is_new);
}

void CACHE_MANAGER::fetchByKey(Q418_FILE_KEY* key, Q418_FILE* file, std::int32_t page_size,
                               std::int32_t no_levels, PAGE_CACHE** cache, Boolean* is_new) {
    ENGINE_ROUTINE;
    if (no_levels == -1) no_levels = default_undo_levels_;
    // Applied after the default, so 0, other negative counts and a default below 1 also end up as
    // one level.
    if (no_levels < 1) no_levels = 1;
    PAGE_CACHE* found_cache = nullptr;
    Boolean found = FALSE;
    caches_.find(key, &found_cache, &found);
    if (statusFailed()) return;
    if (found) {
        // The cache's own level count is compared less four: a request for 3 levels matches a
        // count of 7.
        if (found_cache->viewLevelCount() - 4 == no_levels) {
            *is_new = FALSE;
            found_cache->addReference();
            *cache = found_cache;
            return;
        }
        // A cache with holders cannot be replaced under them, so it is shared although its level
        // count differs.
        if (found_cache->viewReferenceCount() > 0) {
            found_cache->addReference();
            *cache = found_cache;
            return;
        }
        // Nobody holds this cache and its level count is wrong, so it is emptied and deleted, and
        // a new one is made below. The caller's key is read again there and must not belong to
        // this cache.
        caches_.removeMember(found_cache);
        if (statusFailed()) return;
        found_cache->refreshCache();
        delete found_cache;
        if (statusFailed()) return;
    }
    PAGE_CACHE* made = file ? new (std::nothrow) PAGE_CACHE(page_size, file, no_levels, pool_)
                            : new (std::nothrow) PAGE_CACHE(page_size, key, no_levels, pool_);
    if (!made || statusFailed()) {
        // Remembered before the status is touched: out of memory is reported only when the
        // constructor has not already reported a failure of its own.
        const bool reported = statusFailed();
        if (reported) openLevel();
        delete made;
        if (!reported) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FETCH);
        return;
    }
    caches_.addAtEnd(made);
    if (statusFailed()) {
        clearError();
        // An unlisted cache would have no owner, so it is deleted and the failure reported after
        // that.
        delete made;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FETCH);
        return;
    }
    *is_new = TRUE;
    // Like the paths that share a cache, this one raises the count, so every successful fetch
    // needs one release.
    made->addReference();
    *cache = made;
}

void CACHE_MANAGER::release(PAGE_CACHE* cache) {
    ENGINE_ROUTINE;
    if (!cache) return;
    // A count of 1 means the caller is the last holder. The cache is emptied while that holder is
    // still counted, and the count drops afterwards even if this failed.
    if (cache->viewReferenceCount() == 1) {
        cache->setSoftMode(FALSE);
        cache->refreshCache();
    }
    cache->dropReference();
}

// The reference count is not looked at: the caller must know that nobody else still uses the
// cache.
void CACHE_MANAGER::remove(PAGE_CACHE* cache) {
    ENGINE_ROUTINE;
    if (!cache) return;
    cache->refreshCache();
    // removeMember updates the index only while no failure is pending, and an entry left behind
    // would point at the deleted cache.
    if (statusFailed()) openLevel();
    caches_.removeMember(cache);
    delete cache;
}

void CACHE_MANAGER::setKey(PAGE_CACHE* cache, Q418_FILE_KEY* key) {
    ENGINE_ROUTINE;
    // Goes through the list, not straight to the cache, so that the index entry moves to the new
    // key's hash.
    caches_.setKey(cache, key);
}
