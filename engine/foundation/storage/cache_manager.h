// CACHE_MANAGER: the engine's one page pool and the page caches of the open
// paged files, one cache per file, shared by everything that opens the file
// and counted by its holders.
//
// A file is identified by a Q418_FILE_KEY: the container's creation time, its
// disk file's path and its file id. The engine's host (the session) makes the
// one manager at start-up and hands it out (ENGINE_HOST::viewCacheManager).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"

class PAGE_CACHE;
class Q418_FILE;

inline constexpr Status_Code CACHE_MANAGER_NO_SESSION = -19800;
// The least default memory budget for page bytes.
inline constexpr std::int64_t MEMORY_BUDGET_FLOOR = std::int64_t{256} << 20;
// The environment variable that sets the memory budget ("512M", "2G", bytes).
inline constexpr const char* MEMORY_BUDGET_VARIABLE = "GLIMMORA_MEMORY_BUDGET";

// A size as "1536", "64K", "512M", "2G" (binary units, case ignored, an
// optional trailing "B"); false for anything else or a size not above 0.
bool parseByteSize(const char* text, std::int64_t* bytes);
// The memory budget for page bytes: GLIMMORA_MEMORY_BUDGET when it holds a
// size, else a quarter of physical memory and at least MEMORY_BUDGET_FLOOR.
std::int64_t defaultMemoryBudget();

class Q418_FILE_KEY {
public:
    Q418_FILE_KEY() = default;
    virtual ~Q418_FILE_KEY();
    Q418_FILE_KEY(const Q418_FILE_KEY&) = delete;
    Q418_FILE_KEY& operator=(const Q418_FILE_KEY&) = delete;

    // Equal creation times, equal path texts and equal file ids.
    bool operator==(const Q418_FILE_KEY& other) const noexcept;

    // Replaces the owned copy of the path by a copy of the given one (null:
    // none). Out of memory: 1 and no path.
    void setPath(const VL_PATH* path);
    // Copies time, path and file id of other.
    void copyFrom(const Q418_FILE_KEY* other);

    std::int32_t creation_time = 0;
    VL_PATH* path = nullptr;
    std::int32_t file_id = 0;
};

// The caches of the open files (not owned by the list), in the order they
// were added.
//
// find goes through an index by key, built at the first find and kept in step
// by addAtEnd, removeMember, removeAll and setKey from then on; a cache's key
// therefore changes only through setKey while the cache is listed. Without
// memory for the index the list is searched from the front, as before.
class PAGE_CACHE_LIST : public LINKED_LIST {
public:
    PAGE_CACHE_LIST() = default;
    ~PAGE_CACHE_LIST() override = default;

    // The first listed cache whose key equals key (none for a null key).
    void find(Q418_FILE_KEY* key, PAGE_CACHE** cache, Boolean* found);
    void findById(std::int32_t id, PAGE_CACHE** cache, Boolean* found);
    void viewFirst(PAGE_CACHE** cache, Boolean* found);
    void viewNext(PAGE_CACHE** cache, Boolean* found);
    // Appends the cache (1 when no node can be had).
    void addAtEnd(PAGE_CACHE* cache);
    // Takes off the first node holding the cache (nothing when missing).
    void removeMember(PAGE_CACHE* cache);
    void removeAll();
    void removeCache(PAGE_CACHE* cache);
    // Gives the cache a copy of key.
    void setKey(PAGE_CACHE* cache, Q418_FILE_KEY* key);
    void undoEach();
    void undoAllEach();
    void redoEach();
    void redoAllEach();
    // Takes each cache off the list and releases it through the host's cache
    // manager.
    void releaseEach();

private:
    // Insertion in the middle would break the index's order.
    using LINKED_LIST::addAfter;
    using LINKED_LIST::addBefore;
    using LINKED_LIST::remove;
    using LINKED_LIST::replace;

    struct INDEX_ENTRY {
        PAGE_CACHE* cache;
        std::uint64_t order;  // rises along the list
    };
    using KEY_INDEX = std::unordered_multimap<std::size_t, INDEX_ENTRY>;

    // Builds the index from the list; false (and no index) without memory.
    bool buildIndex() noexcept;
    void dropIndex() noexcept;
    // Adds the cache under its present key; drops the index without memory.
    void indexCache(PAGE_CACHE* cache, std::uint64_t order) noexcept;
    // Takes the cache's first entry off the index; its order (0 when missing).
    std::uint64_t unindexCache(PAGE_CACHE* cache) noexcept;
    void findInList(Q418_FILE_KEY* key, PAGE_CACHE** cache, Boolean* found);

    KEY_INDEX index_;
    bool indexed_ = false;
    std::uint64_t next_order_ = 1;
};

class CACHE_MANAGER {
public:
    // Takes the host's undo level count as its default. Needs a registered
    // host (engine_host.h): -19800 "session is not initialized" without one.
    CACHE_MANAGER();
    virtual ~CACHE_MANAGER();
    CACHE_MANAGER(const CACHE_MANAGER&) = delete;
    CACHE_MANAGER& operator=(const CACHE_MANAGER&) = delete;

    // The cache of a file (made on first use), its reference count raised.
    // no_levels -1: the default undo levels.
    void fetch(Q418_FILE* file, std::int32_t page_size, std::int32_t no_levels, PAGE_CACHE** cache,
               Boolean* is_new);
    void fetch(Q418_FILE_KEY* key, std::int32_t page_size, std::int32_t no_levels, PAGE_CACHE** cache,
               Boolean* is_new);
    // One holder less; the last one empties the cache (it stays listed).
    static void release(PAGE_CACHE* cache);
    // Empties the cache, takes it off the list and deletes it.
    void remove(PAGE_CACHE* cache);
    void setKey(PAGE_CACHE* cache, Q418_FILE_KEY* key);

    PAGE_POOL* viewPool() const noexcept { return pool_; }
    // The memory budget for page bytes (the pool's byte limit; 0: none).
    void setMemoryBudget(std::int64_t bytes);
    std::int64_t viewMemoryBudget() const noexcept { return pool_ ? pool_->viewLimit() : 0; }
    PAGE_CACHE_LIST* viewCaches() noexcept { return &caches_; }
    std::int32_t viewDefaultUndoLevels() const noexcept { return default_undo_levels_; }

private:
    void fetchByKey(Q418_FILE_KEY* key, Q418_FILE* file, std::int32_t page_size, std::int32_t no_levels,
                    PAGE_CACHE** cache, Boolean* is_new);

    PAGE_POOL* pool_ = nullptr;
    PAGE_CACHE_LIST caches_;
    std::int32_t default_undo_levels_ = 1;
};
