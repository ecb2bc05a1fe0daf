/*
 * Maps getter names to shared operation objects made on demand. Registration appends an entry to a
 * table and records its position in a name index; lookups go through the index, and the first
 * request runs the maker, then the start function. Entries are not removed, so recorded positions
 * stay right even after the objects are released.
 */
#include "engine/model/session/cached_objects.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <unordered_map>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_object.h"

namespace {

std::vector<CACHED_OBJECT_GETTER>& table() noexcept {
    static std::vector<CACHED_OBJECT_GETTER> getters;
    return getters;
}

// The table's positions by name: the getters are asked for on every
// selection change, among others, and the table holds every op class.
struct NameHash {
    using is_transparent = void;
    // Hashing a string_view lets find look a name up without building a std::string.
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};
using NameIndex = std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>>;

NameIndex& index() noexcept {
    static NameIndex positions;
    return positions;
}

// The result points into the vector, so a registration that grows the table invalidates it.
CACHED_OBJECT_GETTER* find(const char* getter) noexcept {
    if (!getter) return nullptr;
    const NameIndex& positions = index();
    const auto at = positions.find(std::string_view(getter));
    return at == positions.end() ? nullptr : &table()[at->second];
}

}  // namespace

void registerCachedObject(const char* getter, CachedObjectMaker make, CachedObjectStart start) {
    if (!getter) return;
    if (CACHED_OBJECT_GETTER* entry = find(getter)) {
        entry->make = make;
        entry->start = start;
        return;
    }
    try {
        // The name goes in first, with the position its entry is about to get: 0 in an empty
        // table, 5 after five entries.
        index().emplace(getter, table().size());
    } catch (const std::bad_alloc&) {
        return;
    }
    try {
        table().push_back(CACHED_OBJECT_GETTER{getter, make, start, nullptr});
    } catch (const std::bad_alloc&) {
        // Without its entry the name would index past the table's end, so it is taken back.
        const auto at = index().find(std::string_view(getter));
        if (at != index().end()) index().erase(at);
    }
}

PERS_OBJECT* viewCachedObject(const char* getter) {
    CACHED_OBJECT_GETTER* entry = find(getter);
    if (!entry) return nullptr;
    if (!entry->object && entry->make) {
        entry->object = entry->make();
        // Start values are given only at making, so parameters set later survive further requests.
        // After a failed make the pointer is still null and the next request tries again.
        if (entry->object && entry->start) entry->start(entry->object);
    }
    return entry->object;
}

PERS_OBJECT* viewMadeCachedObject(const char* getter) noexcept {
    const CACHED_OBJECT_GETTER* entry = find(getter);
    return entry ? entry->object : nullptr;
}

void viewCachedObjectFor(const char* getter, PERS_OBJECT** out, const char* location) {
    ENGINE_ROUTINE;
    *out = viewCachedObject(getter);
    if (!*out) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
}

void startCachedObjects() {
    // A failure one of them reports ends the start: nothing more is made
    // while it is pending.
    for (std::size_t i = 0; i < table().size() && !statusFailed(); ++i) {
        CACHED_OBJECT_GETTER& entry = table()[i];
        if (entry.start && !entry.object && entry.make) {
            entry.object = entry.make();
            if (entry.object) entry.start(entry.object);
        }
    }
}

const std::vector<CACHED_OBJECT_GETTER>& viewCachedObjectTable() noexcept { return table(); }

void releaseCachedObjects() noexcept {
    for (CACHED_OBJECT_GETTER& entry : table()) {
        delete entry.object;
        // The null lets a later request make the object anew instead of returning a deleted one.
        entry.object = nullptr;
    }
}
