// SNAPSHOT (class id 198) and SNAPSHOT_LIST (199): the named records of a
// picture file's snapshots, listed from link 17 of the file's root.
//
// A snapshot is a named checkpoint of the picture's entity store (the file's
// pages as they were when it was taken) and a record of this list holding
// the name and a copy of the thumbnail of that moment. The record of the
// working version is named "Current" and stays last: new records go in
// front of it, and "Current" stands for the store's "Open Version" whenever
// the picture moves to a snapshot by name.
//
// SNAPSHOT: stored body 68 bytes (body offsets, header included):
//     4  64  the name, NUL-terminated, at most 63 characters, NUL-padded
// Bytes 0 to 3 are the persistent header's. Link 1: the thumbnail copy (a
// pixel store of the same file), or none.
// In memory: whether the record borrows its thumbnail copy. A record made
// here borrows it (deleting the record leaves the copy); a loaded record
// owns it (deleting the record deletes the copy too, unless the record was
// unloaded by its file). PICTURE::snapshot hands the copy over to its record.
//
// SNAPSHOT_LIST: a PERS_LINKED_LIST of SNAPSHOT records (stored body 8 bytes,
// two links). Deleting the list takes its records off first; the records
// themselves stay.
//
// SNAPSHOT_SHIFT_HOOKS: the functions run, in the order they were added,
// each time a picture moves to a named snapshot (right after the file
// moved). The session keeps the one list of the running program.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/foundation/objects/pers_list.h"

class PICTURE;

// A snapshot asked of a picture whose file holds changes not committed.
inline constexpr Status_Code PICTURE_SNAPSHOT_MODIFIED = -5513;
inline constexpr const char* MSG_PICTURE_SNAPSHOT_MODIFIED =
    "Picture is modified...Please save or undo changes and retry";
// A snapshot name the record cannot hold (64 characters or more).
inline constexpr Status_Code PICTURE_SNAPSHOT_NAME_TOO_LONG = -5514;
inline constexpr const char* MSG_PICTURE_SNAPSHOT_NAME_TOO_LONG = "The snapshot name is too long";
// The name of the working version's record.
inline constexpr const char* SNAPSHOT_CURRENT_NAME = "Current";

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
    // A new record: the name (cut to 63 characters; callers refuse longer
    // names first; null reads as empty) and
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

class SNAPSHOT_SHIFT_HOOKS {
public:
    // The picture and a second argument, always 0.
    using HOOK = std::function<void(PICTURE*, std::int32_t)>;
    // Adds a hook at the end; answers its handle for remove.
    std::int32_t add(HOOK hook);
    void remove(std::int32_t handle);
    void clear() noexcept { hooks_.clear(); }
    std::size_t viewCount() const noexcept { return hooks_.size(); }
    // Every hook, in order, with the picture and 0; stops at a failure.
    void callAll(PICTURE* picture);

private:
    std::vector<std::pair<std::int32_t, HOOK>> hooks_;
    std::int32_t next_handle_ = 1;
};

// Registers the load constructors of SNAPSHOT and SNAPSHOT_LIST.
void registerSnapshotClasses();
