// LOADED_OBJECTS: the objects of an object file now in memory.
//
// Every persistent object of a file that is in memory belongs to its file's
// loaded objects, in the order in which it was loaded or added. Beside that
// order the set keeps:
//   - an index by entity id, so that a look-up by id costs the same however
//     many objects are loaded;
//   - the changed objects apart: an object that may differ from what its
//     entity holds (its body or a link was set, or it got a new entity) is
//     on the changed chain until it is written, so that a write pass visits
//     only those and a commit costs in proportion to what changed;
//   - the objects that asked to be told of each commit (noteSaved).
// The chains run through the objects themselves (PERS_OBJECT::HOOK), so that
// adding, removing and marking an object cost a few pointer moves and never
// fail; only the index may need memory when it grows (addAtEnd).
//
// The set neither owns nor deletes its objects. Several objects may stand for
// one entity id (a page that borrows another page's entity); the index then
// answers the one loaded first, as a walk in load order would.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/storage/entity_id_map.h"
#include "engine/foundation/core/status_stack.h"

class PERS_OBJECT;

class LOADED_OBJECTS {
public:
    // What an object carries for the set it is in.
    struct LINKS {
        PERS_OBJECT* prev = nullptr;
        PERS_OBJECT* next = nullptr;
        bool linked = false;
    };
    struct HOOK {
        LOADED_OBJECTS* set = nullptr;  // the set the object is in, null when none
        std::uint64_t order = 0;        // its place in load order
        LINKS loaded;                   // all objects, in load order
        LINKS changed;                  // the changed objects
        bool kept = false;              // changed, set aside for this pass
        LINKS save_notes;               // the objects told of each commit
    };
    struct CHAIN {
        PERS_OBJECT* first = nullptr;
        PERS_OBJECT* last = nullptr;
        std::int32_t count = 0;
    };

    LOADED_OBJECTS() = default;
    // Lets go of the objects still in the set (they are not deleted).
    ~LOADED_OBJECTS();
    LOADED_OBJECTS(const LOADED_OBJECTS&) = delete;
    LOADED_OBJECTS& operator=(const LOADED_OBJECTS&) = delete;

    std::int32_t viewCount() const noexcept { return all_.count; }
    // Appends the object (a changed one also joins the changed objects).
    // Reports 1 "The process has run out of virtual memory" when the index
    // cannot grow; the set is then unchanged. Nothing when the object is in
    // a set already.
    void addAtEnd(PERS_OBJECT* object_ptr);
    // Room in the index for one object more, so that the next addAtEnd of
    // an object not in the set cannot fail; false (the set unchanged) when
    // the index cannot grow.
    bool reserveOneMore() noexcept;
    // Takes the object out of the set, wherever it is; nothing when it is not
    // in this set.
    void removeObject(PERS_OBJECT* object_ptr) noexcept;
    // An unload of every object: from beginRemovingAll until endRemovingAll
    // objects only leave the set (removeObject), and the index is emptied
    // once at the start instead of entry by entry; look-ups by id meanwhile
    // walk the load order. endRemovingAll indexes what is still in the set.
    void beginRemovingAll() noexcept;
    void endRemovingAll() noexcept;
    // The first loaded object (in load order) with that entity id.
    void findById(std::int32_t id, PERS_OBJECT** object_ptr, Boolean* is_found_ptr) const noexcept;
    bool contains(const PERS_OBJECT* object_ptr) const noexcept;
    // Load order: the first object, the one after a given one; null at the end.
    PERS_OBJECT* viewFirst() const noexcept { return all_.first; }
    static PERS_OBJECT* viewNextOf(const PERS_OBJECT* object_ptr) noexcept;

    // Changed objects now waiting for a write.
    std::int32_t viewChangedCount() const noexcept { return changed_.count; }
    // Every loaded object counts as changed at the next write pass: an entity
    // id changed under objects that may link to it.
    void markAllChanged() noexcept { check_all_ = true; }
    // The write pass: write(object) for each changed object, in load order;
    // objects that the writes attach (appended) or change are written in the
    // same pass. An object stops counting as changed once written (or found
    // equal to its entity), except a page body, whose bytes its page writes
    // through a pointer of its own and which stays on the chain while loaded.
    // When write leaves a failure on the status stack the pass stops and the
    // object stays changed. Where assertions are on, a pass that ends without
    // failure checks that no loaded object is left modified.
    template <class WRITE>
    void writeChanged(WRITE write) {
        writeChanged(write, [](PERS_OBJECT*) noexcept {});
    }
    // The same, ahead(next) told of the object to be written next before
    // each write (a hint: it may fetch what that write will read); ahead must
    // not change the set.
    template <class WRITE, class AHEAD>
    void writeChanged(WRITE write, AHEAD ahead);

    // noteSaved(file) for each object that asked to be told of commits, in
    // the order they asked; stops at a failure.
    template <class NOTE>
    void forEachSaveNote(NOTE note);

    // ----- Kept in step by PERS_OBJECT (no failure possible)

    // The object's entity id changed from old_id.
    void noteIdChanged(PERS_OBJECT* object_ptr, std::int32_t old_id) noexcept;
    // The object became changed, or wants save notes.
    void noteChanged(PERS_OBJECT* object_ptr) noexcept;
    void noteWantsSaveNotes(PERS_OBJECT* object_ptr) noexcept;
    // The object was written: off the changed chain (a page body stays).
    void noteWritten(PERS_OBJECT* object_ptr) noexcept;

private:
    static HOOK& hookOf(PERS_OBJECT* object_ptr) noexcept;
    static const HOOK& hookOf(const PERS_OBJECT* object_ptr) noexcept;
    static void append(CHAIN& chain, PERS_OBJECT* object_ptr, LINKS HOOK::*links) noexcept;
    static void unlink(CHAIN& chain, PERS_OBJECT* object_ptr, LINKS HOOK::*links) noexcept;
    // Appends to the changed chain, noting whether it stays in load order.
    void appendChanged(PERS_OBJECT* object_ptr) noexcept;
    void indexObject(PERS_OBJECT* object_ptr) noexcept;
    void unindexObject(PERS_OBJECT* object_ptr, std::int32_t id) noexcept;
    // Puts the changed chain in load order (objects changed since the last
    // pass are appended in the order they changed).
    void sortChanged() noexcept;
    bool sortChangedInArray() noexcept;
    // The start and the end of a write pass.
    void beginPass() noexcept;
    PERS_OBJECT* takeChanged() noexcept;
    void endWrite(PERS_OBJECT* object_ptr) noexcept;
    void endPass() noexcept;
    void checkNoneModified() noexcept;

    CHAIN all_;
    CHAIN changed_;
    CHAIN kept_;  // page bodies set aside during a pass
    CHAIN save_notes_;
    // The changed chain is in load order: every object on it was appended
    // after one loaded before it (taking objects off keeps the order), so a
    // write pass need not walk the chain to know it needs no sort.
    bool changed_in_order_ = true;
    ENTITY_ID_MAP<PERS_OBJECT*> index_;
    std::int32_t shadowed_ = 0;  // objects whose id the index answers with another
    bool removing_all_ = false;  // between beginRemovingAll and endRemovingAll: the index is empty
    std::uint64_t next_order_ = 1;
    bool check_all_ = false;
    struct SORT_ENTRY {
        std::uint64_t order;
        PERS_OBJECT* object;
    };
    SORT_ENTRY* sort_buffer_ = nullptr;  // kept from pass to pass
    std::size_t sort_capacity_ = 0;
};

template <class WRITE, class AHEAD>
void LOADED_OBJECTS::writeChanged(WRITE write, AHEAD ahead) {
    beginPass();
    while (PERS_OBJECT* object = takeChanged()) {
        if (PERS_OBJECT* next = changed_.first) {
            ahead(next);
            // The one after it (its first bytes and its place in the chains),
            // fetched while this one is written.
            if (PERS_OBJECT* after = hookOf(next).changed.next) {
                __builtin_prefetch(after);
                __builtin_prefetch(reinterpret_cast<const char*>(after) + 64);
                __builtin_prefetch(&hookOf(after).changed);
            }
        }
        write(object);
        if (statusFailed()) {
            noteChanged(object);
            endPass();
            return;
        }
        endWrite(object);
    }
    endPass();
    checkNoneModified();
}

template <class NOTE>
void LOADED_OBJECTS::forEachSaveNote(NOTE note) {
    for (PERS_OBJECT* object = save_notes_.first; object;) {
        PERS_OBJECT* next = hookOf(object).save_notes.next;
        note(object);
        if (statusFailed()) return;
        object = next;
    }
}
