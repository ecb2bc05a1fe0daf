// SNAPSHOT (class id 198) and SNAPSHOT_LIST (199): the named records of a
// picture file's snapshots, listed from link 17 of the file's root.
//
// This is the least a picture file needs of them: records are made, stored,
// loaded, found by name and deleted. Taking, shifting to and removing
// snapshots (and the thumbnail copies they name) come with the picture's
// snapshot operations later.
//
// SNAPSHOT: stored body 64 bytes (body offsets, header included):
//     4  64  the name, NUL-terminated, at most 63 characters, NUL-padded
// Link 1: the thumbnail copy (a pixel store of the same file), or none.
// In memory: whether the record borrows its thumbnail copy. A record made
// here borrows it (deleting the record leaves the copy); a loaded record
// owns it (deleting the record deletes the copy too, unless the record was
// unloaded by its file).
//
// SNAPSHOT_LIST: a PERS_LINKED_LIST of SNAPSHOT records (stored body 4 bytes,
// two links). Deleting the list takes its records off first; the records
// themselves stay.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/foundation/objects/pers_list.h"

class SNAPSHOT : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 198;
    static constexpr std::uint32_t BODY_SIZE = 68;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t NAME_OFFSET = 4;
    static constexpr std::size_t NAME_CAPACITY = 64;  // the NUL included
    static constexpr int THUMBNAIL_LINK = 1;

    // The loading form: registers the layout; the record owns its copy.
    explicit SNAPSHOT(const ImplConstr& ic);
    // A new record: the name (cut to 63 characters; null reads as empty) and
    // the thumbnail copy (may be null), which the record borrows.
    SNAPSHOT(PERS_OBJECT* thumbnail, const char* name, const ImplConstr& ic);
    ~SNAPSHOT() override;

    // The name as stored, up to its NUL (a damaged record without one: the
    // 64 bytes).
    std::string_view viewName() const noexcept;
    PERS_OBJECT* viewThumbnail() const noexcept { return viewLinkSlot(THUMBNAIL_LINK).object; }
    Boolean borrowsThumbnail() const noexcept { return borrows_thumbnail_; }
    void setBorrowsThumbnail(Boolean borrows) noexcept { borrows_thumbnail_ = borrows; }

private:
    Boolean borrows_thumbnail_ = FALSE;
};

class SNAPSHOT_LIST : public PERS_LINKED_LIST {
public:
    static constexpr Otype CLASS_ID = 199;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 12;

    explicit SNAPSHOT_LIST(const ImplConstr& ic);
    ~SNAPSHOT_LIST() override;

    // The first record, from the front, whose name equals name byte for
    // byte; null when none does or name is null. The cursor is kept.
    void find(const char* name, SNAPSHOT** out);
};

// Registers the load constructors of SNAPSHOT and SNAPSHOT_LIST.
void registerSnapshotClasses();
