// The pictures handed to the session, the key-frame notes of the source
// slots and the release of a picture closed for good.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/brush_sources.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_SET_SLOT = "SESSION::setSrcSlotPicture( )";
constexpr const char* LOC_OPEN_SLOT = "SESSION::openSlotPicture( )";
constexpr const char* LOC_NOTE_FRAME = "SESSION::noteSlotsAtKeyFrame( )";

// Slots count from 1 while held_places_ counts from 0, so slot 1 is held_places_[0] and slot 0 is
// refused. Callers test with this before they subtract 1.
bool isSlotNumber(std::int32_t slot) noexcept { return slot >= 1 && slot <= SESSION::HELD_PICTURE_COUNT; }

}  // namespace

Boolean SESSION::isHeldPlaceEmpty(std::int32_t slot) const noexcept {
    // A place is judged by its name, not its picture, since a name may be set with a null picture.
    // A slot out of range also gives FALSE, so FALSE does not prove that something is held.
    return isSlotNumber(slot) && held_places_[slot - 1].name.empty() ? TRUE : FALSE;
}

std::int32_t SESSION::viewPictureCacheUsers(const PICTURE* picture) const noexcept {
    for (const CACHED_PICTURE& entry : picture_cache_) {
        if (entry.picture == picture) return entry.users;
    }
    // -1 means that the picture is not cached, as distinct from 0, which is a cached picture with
    // no users.
    return -1;
}

// Deletes the entry's picture and then its store, but leaves the entry in picture_cache_; the
// caller must erase it.
void SESSION::deleteCachedPicture(CACHED_PICTURE& entry) noexcept {
    ENGINE_ROUTINE;
    // With a failure already pending, a new status level is opened first, so that the clearing
    // below is aimed at what the deletion itself reports.
    if (statusFailed()) openLevel();
    // The current picture is a plain pointer and would dangle after the delete.
    if (current_picture_ == entry.picture) current_picture_ = nullptr;
    delete entry.picture;
    entry.picture = nullptr;
    // Cleared before the store is dealt with, so that a failure from the picture is not met there
    // as a pending one.
    if (statusFailed()) clearError();
    deleteScratchStore(entry.store);
    entry.store = nullptr;
}

PIX_STORE* SESSION::makeScratchStore(const char* location) {
    PIX_STORE* store = nullptr;
    newScratchStore(&store);
    if (statusFailed()) return nullptr;
    // A null store without a reported failure is turned into one, so a null result comes with a
    // failed status.
    if (!store) reportInvalidInvocation(location);
    return store;
}

void SESSION::deleteScratchStore(PIX_STORE* store) noexcept {
    if (!store) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    // The data goes first, then the session's registration of the store, and the object last, as
    // both earlier steps still use it.
    store->removeData();
    removeScratchStore(store);
    if (statusFailed()) clearError();
    delete store;
}

void SESSION::setSrcSlotPicture(std::int32_t slot, const char* name, PICTURE* picture, PIX_STORE* store) {
    ENGINE_ROUTINE;
    if (!isSlotNumber(slot)) {
        reportInvalidInvocation(LOC_SET_SLOT);
        return;
    }
    // Room for the new entry is made before anything changes. Running out of memory here leaves
    // the place and the cache as they were, and the push_back at the end needs no allocation.
    try {
        picture_cache_.reserve(picture_cache_.size() + 1);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_SLOT);
        return;
    }
    HELD_PLACE& record = held_places_[slot - 1];
    // The previous picture leaves the place; it goes now unless it has users.
    for (auto it = picture_cache_.begin(); it != picture_cache_.end(); ++it) {
        if (it->slot != slot) continue;
        // Slot 0 marks an entry that no place names. With 2 users it stays cached now; two calls
        // of releaseSlotPicture take it from 2 to 1 to 0, and the second deletes it.
        it->slot = 0;
        if (it->users == 0) {
            deleteCachedPicture(*it);
            picture_cache_.erase(it);
        }
        // The erase has invalidated the iterator, so the loop must not advance it.
        break;
    }
    record = HELD_PLACE{};
    if (!name || !*name) {
        // Nothing is kept for an empty slot: what was handed over goes.
        if (picture || store) {
            // A temporary entry lets the usual deletion run on what was handed over; either
            // pointer may be null.
            CACHED_PICTURE orphan{picture, store, 0, 0};
            deleteCachedPicture(orphan);
        }
        return;
    }
    record.name = name;
    record.picture = picture;
    // The entry starts without users, as its place alone keeps it. Each openSlotPicture adds one.
    if (picture) picture_cache_.push_back(CACHED_PICTURE{picture, store, 0, slot});
}

void SESSION::openSlotPicture(std::int32_t slot, Boolean keep, PICTURE** out) {
    ENGINE_ROUTINE;
    (void)keep;  // a place's picture stays with the place while it names it
    if (out) *out = nullptr;
    const HELD_PLACE* record = isSlotNumber(slot) ? &held_places_[slot - 1] : nullptr;
    // A place that has a name but no picture fails like a slot out of range. Where out was given,
    // it is null by now.
    if (!out || !record || !record->picture) {
        reportInvalidInvocation(LOC_OPEN_SLOT);
        return;
    }
    for (CACHED_PICTURE& entry : picture_cache_) {
        // Each successful open adds a user and must be matched by one releaseSlotPicture, or the
        // entry outlives its place.
        if (entry.picture == record->picture) ++entry.users;
    }
    *out = record->picture;
}

void SESSION::releaseSlotPicture(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (!picture) return;
    for (auto it = picture_cache_.begin(); it != picture_cache_.end(); ++it) {
        if (it->picture != picture) continue;
        if (it->users > 0) --it->users;
        // Both conditions are needed: a picture still named by a place stays cached at 0 users,
        // ready for the next open.
        if (it->users == 0 && it->slot == 0) {
            deleteCachedPicture(*it);
            picture_cache_.erase(it);
        }
        return;
    }
}

void SESSION::releaseSrcPictures() noexcept {
    releaseSrcSlots();
    // The places are blanked before the pictures are deleted, so none is left naming a deleted
    // picture.
    for (HELD_PLACE& record : held_places_) record = HELD_PLACE{};
    while (!picture_cache_.empty()) {
        // User counts are not looked at here: pointers handed out by openSlotPicture are invalid
        // afterwards.
        deleteCachedPicture(picture_cache_.back());
        picture_cache_.pop_back();
    }
}

// ---------------------------------------------------------------------------
// Key frames

void SESSION::noteSlotsAtKeyFrame(const PERS_OBJECT_FILE* frame) {
    ENGINE_ROUTINE;
    if (!frame) {
        reportInvalidInvocation(LOC_NOTE_FRAME);
        return;
    }
    try {
        KEY_FRAME_NOTE note;
        note.frame = frame;
        for (std::int16_t i = 0; i < SRC_SLOT_COUNT; ++i) {
            const SRC_PICTURE* slot = viewSrcSlot(i);
            // The note is built in full before the list is touched, so giving up here, or running
            // out of memory, leaves an earlier note of this frame intact.
            if (!slot) return;
            note.slots[i].name = slot->viewName() ? slot->viewName() : "";
            note.slots[i].version = slot->viewVersion();
        }
        // One note is kept for each frame; noting the same frame again replaces the old one.
        const auto it = std::find_if(key_frame_notes_.begin(), key_frame_notes_.end(),
                                     [&](const KEY_FRAME_NOTE& n) { return n.frame == frame; });
        if (it != key_frame_notes_.end()) {
            *it = std::move(note);
        } else {
            key_frame_notes_.push_back(std::move(note));
        }
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_NOTE_FRAME);
    }
}

void SESSION::forgetKeyFrame(const PERS_OBJECT_FILE* frame) noexcept {
    // Notes are matched by the frame's address. A note left behind would be taken for that of a
    // later frame placed at the same address.
    std::erase_if(key_frame_notes_, [&](const KEY_FRAME_NOTE& n) { return n.frame == frame; });
}

Boolean SESSION::isSlotChangedBetween(std::int32_t slot, const PERS_OBJECT_FILE* from,
                                      const PERS_OBJECT_FILE* to) const {
    if (!isSlotNumber(slot) || !from || !to) return FALSE;
    const KEY_FRAME_NOTE* a = nullptr;
    const KEY_FRAME_NOTE* b = nullptr;
    for (const KEY_FRAME_NOTE& note : key_frame_notes_) {
        if (note.frame == from) a = &note;
        if (note.frame == to) b = &note;
    }
    // A frame without a note gives FALSE, so FALSE means no known change rather than proof of
    // none.
    if (!a || !b) return FALSE;
    const SLOT_STATE& x = a->slots[slot - 1];
    const SLOT_STATE& y = b->slots[slot - 1];
    // Either difference is enough: the same name at version 4 and then at version 5 counts as
    // changed.
    return x.name != y.name || x.version != y.version ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// A picture closed for good

void SESSION::releaseSrcPicture(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (!picture) return;
    // Neither source may point at a picture closed for good.
    BRUSH_SOURCES* sources = viewBrushSources();
    if (sources->reveal.target == picture) sources->reveal.target = nullptr;
    if (sources->clone_source.picture == picture) sources->clone_source.picture = nullptr;
    for (HELD_PLACE& record : held_places_) {
        if (record.picture == picture) record = HELD_PLACE{};
    }
    SRC_PICTURE::forgetPicture(picture);
    // The entry is detached but neither deleted nor erased. It can still be taken by
    // takeCachedPicture, or deleted by releaseSlotPicture when no users remain.
    for (CACHED_PICTURE& entry : picture_cache_) {
        if (entry.picture == picture) entry.slot = 0;
    }
}

// Moves the picture and its store out of the cache without deleting them; from then on they are
// the caller's. The return value decides, since *store may be null on success too.
Boolean SESSION::takeCachedPicture(PICTURE* picture, PIX_STORE** store) {
    if (!store) return FALSE;
    *store = nullptr;
    if (!picture) return FALSE;
    for (auto it = picture_cache_.begin(); it != picture_cache_.end(); ++it) {
        if (it->picture != picture) continue;
        // Refused while someone has the picture open; the entry and its place stay unchanged.
        if (it->users > 0) return FALSE;
        // Slot 0 has no place to blank, and subtracting 1 from it would index before the array.
        if (it->slot != 0) held_places_[it->slot - 1] = HELD_PLACE{};
        if (current_picture_ == picture) current_picture_ = nullptr;
        *store = it->store;
        picture_cache_.erase(it);
        return TRUE;
    }
    return FALSE;
}

Boolean SESSION::disownPicture(PICTURE* picture) noexcept {
    const auto it = std::find(adopted_pictures_.begin(), adopted_pictures_.end(), picture);
    // Null is refused even if the list should contain it. On success the picture leaves the list
    // without being deleted.
    if (!picture || it == adopted_pictures_.end()) return FALSE;
    adopted_pictures_.erase(it);
    if (current_picture_ == picture) current_picture_ = nullptr;
    return TRUE;
}
