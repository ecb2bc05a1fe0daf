/*
 * Keeps track of the objects in memory through chains threaded through a hook inside each object,
 * so linking and unlinking need no memory. all_ holds them in load order, save_notes_ those that
 * want save notes, and changed_ and kept_ share one pair of links, so an object is on one of these
 * two at most. index_ answers one object per entity id, and shadowed_ counts the objects hidden
 * behind another of the same id. A write pass calls beginPass, then takeChanged and endWrite
 * object by object, then endPass.
 */
#include "engine/foundation/objects/loaded_objects.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/objects/pers_object.h"

namespace {
constexpr const char* LOC_ADD = "LOADED_OBJECTS::addAtEnd( )";
}  // namespace

LOADED_OBJECTS::HOOK& LOADED_OBJECTS::hookOf(PERS_OBJECT* object_ptr) noexcept { return object_ptr->loaded_hook_; }

const LOADED_OBJECTS::HOOK& LOADED_OBJECTS::hookOf(const PERS_OBJECT* object_ptr) noexcept {
    return object_ptr->loaded_hook_;
}

// The objects are only unhooked, not deleted; each is left with an empty hook and can join another
// set.
LOADED_OBJECTS::~LOADED_OBJECTS() {
    while (PERS_OBJECT* object = all_.first) removeObject(object);
    delete[] sort_buffer_;
}

// The member pointer chooses which links of the hook are used, so one routine serves all chains.
// An object already linked keeps its place and is not counted twice.
void LOADED_OBJECTS::append(CHAIN& chain, PERS_OBJECT* object_ptr, LINKS HOOK::*links) noexcept {
    LINKS& l = hookOf(object_ptr).*links;
    if (l.linked) return;
    l.prev = chain.last;
    l.next = nullptr;
    l.linked = true;
    if (chain.last) {
        (hookOf(chain.last).*links).next = object_ptr;
    } else {
        chain.first = object_ptr;
    }
    chain.last = object_ptr;
    ++chain.count;
}

void LOADED_OBJECTS::appendChanged(PERS_OBJECT* object_ptr) noexcept {
    const HOOK& hook = hookOf(object_ptr);
    // Also true while the object waits on kept_, which uses the same links.
    if (hook.changed.linked) return;
    // An empty chain is in order; an object loaded before the last one is not.
    if (changed_.count == 0) {
        changed_in_order_ = true;
    } else if (hookOf(changed_.last).order > hook.order) {
        // Orders 3, 7, 5 clear the flag when 5 arrives after 7. It then stays false until the
        // chain is sorted or starts again from empty.
        changed_in_order_ = false;
    }
    append(changed_, object_ptr, &HOOK::changed);
}

void LOADED_OBJECTS::unlink(CHAIN& chain, PERS_OBJECT* object_ptr, LINKS HOOK::*links) noexcept {
    LINKS& l = hookOf(object_ptr).*links;
    if (!l.linked) return;
    if (l.prev) {
        (hookOf(l.prev).*links).next = l.next;
    } else {
        chain.first = l.next;
    }
    if (l.next) {
        (hookOf(l.next).*links).prev = l.prev;
    } else {
        chain.last = l.prev;
    }
    // Clearing linked is what lets the object be appended again.
    l = LINKS{};
    --chain.count;
}

void LOADED_OBJECTS::addAtEnd(PERS_OBJECT* object_ptr) {
    ENGINE_THREAD_ONLY("LOADED_OBJECTS::addAtEnd");
    ENGINE_ROUTINE;
    HOOK& hook = hookOf(object_ptr);
    // An object belongs to one set at a time; it must be removed from its set before another will
    // take it.
    if (hook.set) return;
    // Room in the index for every object of the set, so that a later change
    // of an entity id never needs memory.
    if (!reserveOneMore()) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD);
        return;
    }
    hook.set = this;
    // Numbers only grow and are not handed back on removal, so no two objects of the set share
    // one.
    hook.order = next_order_++;
    append(all_, object_ptr, &HOOK::loaded);
    indexObject(object_ptr);
    // The object may have been changed before it joined, when noteChanged had no effect.
    if (object_ptr->changed_) appendChanged(object_ptr);
    if (object_ptr->wants_save_notes_) append(save_notes_, object_ptr, &HOOK::save_notes);
}

bool LOADED_OBJECTS::reserveOneMore() noexcept { return index_.reserveFor(std::int64_t{all_.count} + 1); }

void LOADED_OBJECTS::removeObject(PERS_OBJECT* object_ptr) noexcept {
    ENGINE_THREAD_ONLY("LOADED_OBJECTS::removeObject");
    HOOK& hook = hookOf(object_ptr);
    if (hook.set != this) return;
    unlink(all_, object_ptr, &HOOK::loaded);
    // kept tells which chain the shared links belong to. Unlinking from the wrong one would spoil
    // that chain's ends and count.
    unlink(hook.kept ? kept_ : changed_, object_ptr, &HOOK::changed);
    unlink(save_notes_, object_ptr, &HOOK::save_notes);
    unindexObject(object_ptr, object_ptr->viewId());
    hook = HOOK{};
}

// Dropping the index at once spares each following removeObject the index work and the search for
// a hidden object. Until endRemovingAll, findById walks all_ instead.
void LOADED_OBJECTS::beginRemovingAll() noexcept {
    index_.clear();
    shadowed_ = 0;
    removing_all_ = true;
}

void LOADED_OBJECTS::endRemovingAll() noexcept {
    if (!removing_all_) return;
    // Must be cleared before the loop, because indexObject does nothing while it is set. The loop
    // also counts shadowed_ anew from 0.
    removing_all_ = false;
    for (PERS_OBJECT* o = all_.first; o; o = hookOf(o).loaded.next) indexObject(o);
}

void LOADED_OBJECTS::indexObject(PERS_OBJECT* object_ptr) noexcept {
    const std::int32_t id = object_ptr->viewId();
    if (id < 0 || removing_all_) return;  // no entity: found only by a walk
    // The object already indexed keeps answering. With two objects of id 7, the second only raises
    // shadowed_ to 1.
    if (index_.find(id)) {
        ++shadowed_;
        return;
    }
    index_.insert(id, object_ptr);
}

void LOADED_OBJECTS::unindexObject(PERS_OBJECT* object_ptr, std::int32_t id) noexcept {
    if (id < 0 || removing_all_) return;
    PERS_OBJECT** entry = index_.find(id);
    if (!entry) return;
    // The object was itself hidden, so the entry belongs to another object and stays.
    if (*entry != object_ptr) {
        if (shadowed_ > 0) --shadowed_;
        return;
    }
    index_.erase(id);
    // With no hidden objects the walk can be skipped. Otherwise, removing the indexed object of id
    // 7 finds the second one, indexes it and brings shadowed_ back to 0.
    if (shadowed_ == 0) return;
    // Another object of that id now answers: the first in load order.
    for (PERS_OBJECT* other = all_.first; other; other = hookOf(other).loaded.next) {
        if (other != object_ptr && other->viewId() == id) {
            index_.insert(id, other);
            --shadowed_;
            return;
        }
    }
}

void LOADED_OBJECTS::findById(std::int32_t id, PERS_OBJECT** object_ptr, Boolean* is_found_ptr) const noexcept {
    ENGINE_THREAD_ONLY("LOADED_OBJECTS::findById");
    // The index is complete for ids from 0 up, so a miss there is final. When nothing is found,
    // *object_ptr is left untouched.
    if (id >= 0 && !removing_all_) {
        if (PERS_OBJECT* const* entry = index_.find(id)) {
            *object_ptr = *entry;
            *is_found_ptr = TRUE;
            return;
        }
    } else {
        for (PERS_OBJECT* other = all_.first; other; other = hookOf(other).loaded.next) {
            if (other->viewId() == id) {
                *object_ptr = other;
                *is_found_ptr = TRUE;
                return;
            }
        }
    }
    *is_found_ptr = FALSE;
}

bool LOADED_OBJECTS::contains(const PERS_OBJECT* object_ptr) const noexcept {
    // Reads the hook inside the object, so the pointer must be null or point to a living object.
    return object_ptr && hookOf(object_ptr).set == this;
}

PERS_OBJECT* LOADED_OBJECTS::viewNextOf(const PERS_OBJECT* object_ptr) noexcept {
    return hookOf(object_ptr).loaded.next;
}

void LOADED_OBJECTS::noteIdChanged(PERS_OBJECT* object_ptr, std::int32_t old_id) noexcept {
    if (hookOf(object_ptr).set != this) return;
    // Called once the object already has its new id: the old one is passed in to release its
    // entry, and indexObject reads the new one.
    unindexObject(object_ptr, old_id);
    indexObject(object_ptr);
}

void LOADED_OBJECTS::noteChanged(PERS_OBJECT* object_ptr) noexcept {
    HOOK& hook = hookOf(object_ptr);
    if (hook.set != this || hook.changed.linked) return;
    appendChanged(object_ptr);
}

void LOADED_OBJECTS::noteWantsSaveNotes(PERS_OBJECT* object_ptr) noexcept {
    if (hookOf(object_ptr).set != this) return;
    append(save_notes_, object_ptr, &HOOK::save_notes);
}

void LOADED_OBJECTS::noteWritten(PERS_OBJECT* object_ptr) noexcept {
    if (object_ptr->viewClassId() == PAGE_BODY_CLASS_ID) return;  // stays on the chain while loaded
    object_ptr->changed_ = FALSE;
    if (hookOf(object_ptr).set == this) unlink(changed_, object_ptr, &HOOK::changed);
}

// Merge sort of the changed chain by load order (bottom-up over the next
// links, then the back links are set again).
void LOADED_OBJECTS::sortChanged() noexcept {
    // Objects made and changed in turn are in order already.
    if (changed_.count < 2 || changed_in_order_) return;
    // May be set before sorting, since both ways of sorting finish the job.
    changed_in_order_ = true;
    // Answers a reference, so the same call reads a link and rewrites it.
    auto next = [](PERS_OBJECT* o) -> PERS_OBJECT*& { return hookOf(o).changed.next; };
    if (sortChangedInArray()) return;
    PERS_OBJECT* list = changed_.first;
    // Merges neighbouring runs of width objects and doubles the width each round. Orders 4 1 3 2
    // become 1 4 2 3 at width 1 and 1 2 3 4 at width 2.
    for (std::int32_t width = 1;; width *= 2) {
        PERS_OBJECT* head = nullptr;
        PERS_OBJECT** tail = &head;
        std::int32_t merges = 0;
        PERS_OBJECT* p = list;
        while (p) {
            ++merges;
            PERS_OBJECT* q = p;
            std::int32_t psize = 0;
            while (q && psize < width) {
                q = next(q);
                ++psize;
            }
            // An upper limit only: the last run may be shorter and then ends where q is null.
            std::int32_t qsize = width;
            while (psize > 0 || (qsize > 0 && q)) {
                PERS_OBJECT* e = nullptr;
                if (psize == 0) {
                    e = q;
                    q = next(q);
                    --qsize;
                } else if (qsize == 0 || !q || hookOf(p).order <= hookOf(q).order) {
                    e = p;
                    p = next(p);
                    --psize;
                } else {
                    e = q;
                    q = next(q);
                    --qsize;
                }
                *tail = e;
                // p or q has already moved past e, so overwriting e's link loses nothing.
                tail = &next(e);
            }
            p = q;
        }
        *tail = nullptr;
        list = head;
        // A round with a single merge has joined the whole chain.
        if (merges <= 1) break;
    }
    PERS_OBJECT* prev = nullptr;
    for (PERS_OBJECT* o = list; o; o = next(o)) {
        hookOf(o).changed.prev = prev;
        prev = o;
    }
    changed_.first = list;
    changed_.last = prev;
}

// The same through an array of the changed objects' places: one pass over
// the objects, the sort itself over neighbouring memory. False when the
// array cannot be had (the chain is then sorted in place).
bool LOADED_OBJECTS::sortChangedInArray() noexcept {
    const auto count = static_cast<std::size_t>(changed_.count);
    if (count > sort_capacity_) {
        // The new array is had before the old one is released, so a failure leaves the old one
        // usable. The array is kept for later passes.
        auto* buffer = new (std::nothrow) SORT_ENTRY[count];
        if (!buffer) return false;
        delete[] sort_buffer_;
        sort_buffer_ = buffer;
        sort_capacity_ = count;
    }
    std::size_t n = 0;
    for (PERS_OBJECT* o = changed_.first; o && n < count; o = hookOf(o).changed.next) {
        sort_buffer_[n++] = SORT_ENTRY{hookOf(o).order, o};
    }
    // Load orders are unique, so it does not matter that std::sort may reorder equal entries.
    std::sort(sort_buffer_, sort_buffer_ + n,
              [](const SORT_ENTRY& a, const SORT_ENTRY& b) { return a.order < b.order; });
    PERS_OBJECT* prev = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        LINKS& l = hookOf(sort_buffer_[i].object).changed;
        l.prev = prev;
        l.next = i + 1 < n ? sort_buffer_[i + 1].object : nullptr;
        prev = sort_buffer_[i].object;
    }
    changed_.first = n ? sort_buffer_[0].object : nullptr;
    changed_.last = prev;
    return true;
}

void LOADED_OBJECTS::beginPass() noexcept {
    // A request for one pass only: every loaded object is marked and chained, whether or not it
    // was noted as changed.
    if (check_all_) {
        check_all_ = false;
        for (PERS_OBJECT* o = all_.first; o; o = hookOf(o).loaded.next) {
            o->changed_ = TRUE;
            appendChanged(o);
        }
    }
    sortChanged();
}

PERS_OBJECT* LOADED_OBJECTS::takeChanged() noexcept {
    PERS_OBJECT* object = changed_.first;
    // Taken off before it is written, so a change made during the writing can link it again.
    if (object) unlink(changed_, object, &HOOK::changed);
    return object;
}

void LOADED_OBJECTS::endWrite(PERS_OBJECT* object_ptr) noexcept {
    if (hookOf(object_ptr).set != this) return;
    if (object_ptr->viewClassId() == PAGE_BODY_CLASS_ID) {
        // Put back on changed_ at once, it would be taken again in the same pass without end.
        append(kept_, object_ptr, &HOOK::changed);
        hookOf(object_ptr).kept = true;
        return;
    }
    // Written, or found equal to its entity.
    if (!hookOf(object_ptr).changed.linked) object_ptr->changed_ = FALSE;
}

void LOADED_OBJECTS::endPass() noexcept {
    while (PERS_OBJECT* object = kept_.first) {
        // Unlinking comes first, because appendChanged skips a linked object. The object is then
        // ready for the next pass.
        unlink(kept_, object, &HOOK::changed);
        hookOf(object).kept = false;
        appendChanged(object);
    }
}

void LOADED_OBJECTS::checkNoneModified() noexcept {
#ifndef NDEBUG
    // Every way of changing an object marks it; one that did not would lose
    // its change here.
    for (PERS_OBJECT* o = all_.first; o; o = hookOf(o).loaded.next) {
        Boolean modified = FALSE;
        o->isModified(&modified);
        assert(!modified && "a loaded object was changed without being marked");
    }
#endif
}
