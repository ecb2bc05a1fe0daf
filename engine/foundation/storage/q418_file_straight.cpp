// Straight writes of Q418_FILE: the stored bytes of a packed container's
// pages written at their places while the container is being made.
//
// A raster store made from another store fills every page once, in order,
// and commits. Through the page cache that meant a buffer of page size for
// every page, all of them held until the commit, then read again to be
// packed and written: the picture's colour bytes passed through memory three
// times. A packed container made in a file still being made takes its pages'
// stored bytes straight instead: the maker converts each page into one
// buffer of its own, packs it and hands the bytes over, and the cache never
// holds the pages (they are read from the file when wanted).
//
// Why this keeps every state whole:
//   - only a file still being made (OS_FILE::isProvisional) takes them: no
//     reader opens it, it is synced whole before it takes its name, and a
//     failed making removes it. A packed container's data area is its own
//     (fixed in size at creation), so the bytes land nowhere else;
//   - only while the container's cache holds no page at any level and no
//     source is tied: no page in memory says otherwise than the file, and
//     no commit copies a source's data area over the bytes;
//   - the next commit counts the bytes as pages written (the commit counter
//     goes one further, as a commit of those pages would have taken it), so
//     the file's bytes are those a commit of the same pages writes.
//
// The picture file keeps the colour bytes twice: the current store, made
// after the full one and tied to it, copies the full store's data area in its
// first commit. A container told where that store will lie
// (mirrorStraightTo) writes each run of stored bytes there too, while the
// bytes are at hand, and the copy is left out: the tied container's commit
// takes its source's bytes as in place (sourceInPlace) only while
//   - the mirror covers the source's whole data area, written in order from
//     its start, and nothing but straight writes changed that area since
//     (any page, source or zero written there drops the mirror);
//   - the mirror lies at this container's own place in the same disk file,
//     and this container's data area was left as it was made (reserved, not
//     filled) and never written since, its own straight writes included.
// Either way the file's bytes are those the copy writes.
#include <cstdint>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/storage/page_cache.h"
#include "engine/foundation/storage/page_list_manager.h"
#include "engine/foundation/storage/q418_file.h"

namespace {

constexpr const char* LOC_WRITE_STRAIGHT = "Q418_FILE::writeStraight( long, long, const char * )";

bool levelEmpty(const PAGE_LIST_MGR* level) noexcept { return !level || level->viewPageCount() == 0; }

}  // namespace

bool Q418_FILE::writesStraight() const noexcept {
    if (!packed_ || !disk_file_ || !disk_file_->isProvisional() || disk_file_->viewImage() || !editing_ || soft_ ||
        source_ || !counters_ || !page_cache_ || page_cache_->isSoftMode() || length_ <= Q418_HEADER_AREA) {
        return false;
    }
    for (std::int32_t level = 0; level < page_cache_->viewLevelCount(); ++level) {
        if (!levelEmpty(page_cache_->viewLevel(level))) return false;
    }
    if (!levelEmpty(page_cache_->viewBuiltLevel())) return false;
    for (std::int32_t level = 0; page_cache_->viewLayerLevel(level); ++level) {
        if (!levelEmpty(page_cache_->viewLayerLevel(level))) return false;
    }
    return true;
}

void Q418_FILE::writeStraight(std::int64_t offset, std::int64_t length, const char* bytes) {
    ENGINE_ROUTINE;
    if (!writesStraight() || offset < 0 || length < 0 || !bytes ||
        length > static_cast<std::int64_t>(length_) - Q418_HEADER_AREA - offset) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_WRITE_STRAIGHT);
        return;
    }
    if (length == 0) return;
    // Counted before the write: a failed write may have left bytes there.
    // The data area is no longer as made: bytes another container mirrored
    // here are written over.
    straight_written_ = true;
    area_as_made_ = false;
    disk_file_->write(base_ + Q418_HEADER_AREA + offset, length, bytes);
    if (mirror_base_ < 0 || statusFailed()) return;
    // Out of order (the mirror would have holes) or over this container's
    // own bytes: no mirror.
    const std::int64_t own = length_;
    if (offset != mirror_end_ || !(mirror_base_ >= base_ + own || mirror_base_ + own <= base_)) {
        mirror_base_ = -1;
        return;
    }
    disk_file_->write(mirror_base_ + Q418_HEADER_AREA + offset, length, bytes);
    mirror_end_ += length;
    if (statusFailed()) mirror_base_ = -1;
}

void Q418_FILE::mirrorStraightTo(std::int64_t base) noexcept {
    mirror_base_ = base >= 0 ? base : -1;
    mirror_end_ = 0;
}

bool Q418_FILE::sourceInPlace() {
    if (!source_ || !area_as_made_ || soft_ || source_->disk_file_ != disk_file_ || source_->mirror_base_ != base_ ||
        source_->mirror_base_ < 0) {
        return false;
    }
    const std::int64_t bytes = sourceBytes();
    return bytes > 0 && source_->mirror_end_ == bytes && length_ - Q418_HEADER_AREA >= bytes;
}
