// The session's source-picture slots and the picture cache under them.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/brush_sources.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_SET_SLOT = "SESSION::setSrcSlotPicture( )";
constexpr const char* LOC_OPEN_SLOT = "SRC_PICTURE::openSlotPicture( )";
constexpr const char* LOC_REGISTER_SHAPE = "SRC_PICTURE::registerSrcShape( )";
constexpr const char* LOC_NOTE_FRAME = "SRC_PICTURE::noteSlotsAtKeyFrame( )";

bool isSlotNumber(std::int32_t slot) noexcept { return slot >= 1 && slot <= SESSION::SRC_SLOT_COUNT; }

}  // namespace

SESSION::SRC_SLOT_RECORD* SESSION::viewSrcPicture(std::int32_t slot) noexcept {
    return isSlotNumber(slot) ? &src_pictures_[slot - 1] : nullptr;
}

Boolean SESSION::isSlotEmpty(std::int32_t slot) const noexcept {
    return isSlotNumber(slot) && src_pictures_[slot - 1].name.empty() ? TRUE : FALSE;
}

void SESSION::viewSlotSize(std::int32_t slot, std::int32_t* width, std::int32_t* height) const noexcept {
    std::int32_t w = 0, h = 0;
    if (slot == 0) {
        if (current_picture_) current_picture_->viewSize(&w, &h);
    } else if (isSlotNumber(slot)) {
        w = src_pictures_[slot - 1].width;
        h = src_pictures_[slot - 1].height;
    }
    if (width) *width = w;
    if (height) *height = h;
}

PICTURE* SESSION::viewSlotPicture(std::int32_t slot) const noexcept {
    return isSlotNumber(slot) ? src_pictures_[slot - 1].picture : nullptr;
}

std::int32_t SESSION::viewPictureCacheUsers(const PICTURE* picture) const noexcept {
    for (const CACHED_PICTURE& entry : picture_cache_) {
        if (entry.picture == picture) return entry.users;
    }
    return -1;
}

void SESSION::deleteCachedPicture(CACHED_PICTURE& entry) noexcept {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    if (current_picture_ == entry.picture) current_picture_ = nullptr;
    delete entry.picture;
    entry.picture = nullptr;
    if (statusFailed()) clearError();
    deleteScratchStore(entry.store);
    entry.store = nullptr;
}

PIX_STORE* SESSION::makeScratchStore(const char* location) {
    PIX_STORE* store = nullptr;
    newScratchStore(&store);
    if (statusFailed()) return nullptr;
    if (!store) reportInvalidInvocation(location);
    return store;
}

void SESSION::deleteScratchStore(PIX_STORE* store) noexcept {
    if (!store) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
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
    try {
        picture_cache_.reserve(picture_cache_.size() + 1);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_SLOT);
        return;
    }
    SRC_SLOT_RECORD& record = src_pictures_[slot - 1];
    // The previous picture leaves the slot; it goes now unless it has users.
    for (auto it = picture_cache_.begin(); it != picture_cache_.end(); ++it) {
        if (it->slot != slot) continue;
        it->slot = 0;
        if (it->users == 0) {
            deleteCachedPicture(*it);
            picture_cache_.erase(it);
        }
        break;
    }
    record = SRC_SLOT_RECORD{};
    if (!name || !*name) {
        // Nothing is kept for an empty slot: what was handed over goes.
        if (picture || store) {
            CACHED_PICTURE orphan{picture, store, 0, 0};
            deleteCachedPicture(orphan);
        }
        return;
    }
    record.name = name;
    record.picture = picture;
    ++slot_versions_[slot - 1];
    if (picture) {
        picture->viewSize(&record.width, &record.height);
        picture_cache_.push_back(CACHED_PICTURE{picture, store, 0, slot});
    }
}

void SESSION::openSlotPicture(std::int32_t slot, Boolean keep, PICTURE** out) {
    ENGINE_ROUTINE;
    (void)keep;  // a slot's picture stays with the slot while it names it
    if (out) *out = nullptr;
    if (!out || !isSlotNumber(slot)) {
        reportInvalidInvocation(LOC_OPEN_SLOT);
        return;
    }
    try {
        picture_cache_.reserve(picture_cache_.size() + 1);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_OPEN_SLOT);
        return;
    }
    SRC_SLOT_RECORD& record = src_pictures_[slot - 1];
    if (!record.name.empty()) {
        if (!record.picture) {
            reportInvalidInvocation(LOC_OPEN_SLOT);
            return;
        }
        for (CACHED_PICTURE& entry : picture_cache_) {
            if (entry.picture == record.picture) ++entry.users;
        }
        *out = record.picture;
        return;
    }
    // An empty slot: a default picture of the caller's alone.
    constexpr std::int32_t side = DEFAULT_SRC_PICTURE_SIDE;
    PIX_STORE* store = makeScratchStore(LOC_OPEN_SLOT);
    if (!store) return;
    CACHED_PICTURE entry{nullptr, store, 1, 0};
    const auto fail = [&] {
        ENGINE_ROUTINE;
        deleteCachedPicture(entry);
    };
    store->createBlank(side, side, RGBA8, 0, 0, 255);
    if (statusFailed()) return fail();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4);
    for (std::int32_t y = 0; y < side; ++y) {
        for (std::int32_t x = 0; x < side; ++x) {
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * side + x) * 4)];
            const bool light = ((x / DEFAULT_SRC_PICTURE_SQUARE + y / DEFAULT_SRC_PICTURE_SQUARE) & 1) == 0;
            p[0] = 255;
            p[1] = p[2] = p[3] = light ? 255 : 192;
        }
    }
    store->putPixelBuffer(RGBA8, BBOX(0, 0, side - 1, side - 1), reinterpret_cast<char*>(pixels.data()), FALSE);
    if (statusFailed()) return fail();
    entry.picture = new (std::nothrow) PICTURE(side, side);
    if (!entry.picture) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_OPEN_SLOT);
        return fail();
    }
    if (statusFailed()) return fail();
    entry.picture->setDisplayStore(store);
    picture_cache_.push_back(entry);
    *out = entry.picture;
}

void SESSION::releaseSlotPicture(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (!picture) return;
    for (auto it = picture_cache_.begin(); it != picture_cache_.end(); ++it) {
        if (it->picture != picture) continue;
        if (it->users > 0) --it->users;
        if (it->users == 0 && it->slot == 0) {
            deleteCachedPicture(*it);
            picture_cache_.erase(it);
        }
        return;
    }
}

void SESSION::releaseSrcPictures() noexcept {
    releaseSrcSlots();
    for (SRC_SLOT_RECORD& record : src_pictures_) record = SRC_SLOT_RECORD{};
    while (!picture_cache_.empty()) {
        deleteCachedPicture(picture_cache_.back());
        picture_cache_.pop_back();
    }
}

// ---------------------------------------------------------------------------
// A new source shape in a slot

void SESSION::registerSrcShape(std::int32_t slot, GEOM_COMP* shape, std::int32_t* width, std::int32_t* height) {
    ENGINE_ROUTINE;
    std::int32_t w = 0, h = 0;
    if (isSlotNumber(slot) && shape) {
        if (isSlotEmpty(slot)) {
            w = h = DEFAULT_SRC_PICTURE_SIDE;
        } else {
            viewSlotSize(slot, &w, &h);
        }
    }
    if (width) *width = w;
    if (height) *height = h;
    if (w <= 0 || h <= 0) {
        reportInvalidInvocation(LOC_REGISTER_SHAPE);
        return;
    }
    ++slot_shapes_[slot - 1];
}

std::int32_t SESSION::viewSrcShapeCount(std::int32_t slot) const noexcept {
    return isSlotNumber(slot) ? slot_shapes_[slot - 1] : 0;
}

void SESSION::fitSrcShape(GEOM_COMP* shape, std::int32_t width, std::int32_t height, Boolean* placed) {
    ENGINE_ROUTINE;
    if (placed) *placed = FALSE;
    if (!shape || width <= 0 || height <= 0) return;
    FLOAT_BBOX box;
    shape->viewBBox(box);
    if (statusFailed()) return;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    if (box.left >= 0.0f && box.top >= 0.0f && box.right <= w && box.bottom <= h) return;
    const float bw = box.right - box.left, bh = box.bottom - box.top;
    float u = 1.0f;
    if (bw > w) u = w / bw;
    if (bh > h) u = std::min(u, h / bh);
    if (u < 1.0f) {
        shape->scale(u, u, FLOAT_POINT(0.0f, 0.0f));
        if (statusFailed()) return;
    }
    const float tx = (w - bw * u) / 2.0f - box.left * u;
    const float ty = (h - bh * u) / 2.0f - box.top * u;
    shape->moveBy(FLOAT_POINT(tx, ty));
    if (statusFailed()) return;
    if (placed) *placed = TRUE;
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
        for (std::int32_t i = 0; i < SRC_SLOT_COUNT; ++i) {
            note.slots[i].name = src_pictures_[i].name;
            note.slots[i].version = slot_versions_[i];
        }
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
    if (!a || !b) return FALSE;
    const SLOT_STATE& x = a->slots[slot - 1];
    const SLOT_STATE& y = b->slots[slot - 1];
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
    for (std::int32_t i = 0; i < SRC_SLOT_COUNT; ++i) {
        if (src_pictures_[i].picture == picture) src_pictures_[i] = SRC_SLOT_RECORD{};
    }
    for (CACHED_PICTURE& entry : picture_cache_) {
        if (entry.picture == picture) entry.slot = 0;
    }
}

Boolean SESSION::takeCachedPicture(PICTURE* picture, PIX_STORE** store) {
    if (!store) return FALSE;
    *store = nullptr;
    if (!picture) return FALSE;
    for (auto it = picture_cache_.begin(); it != picture_cache_.end(); ++it) {
        if (it->picture != picture) continue;
        if (it->users > 0) return FALSE;
        if (it->slot != 0) src_pictures_[it->slot - 1] = SRC_SLOT_RECORD{};
        if (current_picture_ == picture) current_picture_ = nullptr;
        *store = it->store;
        picture_cache_.erase(it);
        return TRUE;
    }
    return FALSE;
}

Boolean SESSION::disownPicture(PICTURE* picture) noexcept {
    const auto it = std::find(adopted_pictures_.begin(), adopted_pictures_.end(), picture);
    if (!picture || it == adopted_pictures_.end()) return FALSE;
    adopted_pictures_.erase(it);
    if (current_picture_ == picture) current_picture_ = nullptr;
    return TRUE;
}
