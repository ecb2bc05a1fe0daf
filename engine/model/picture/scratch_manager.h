// SCRATCH_MANAGER: owner of the engine's scratch folder, the one folder in
// which temporary stores, the scratch files of page-cache levels and
// temporary pictures are made.
//
// The folder is private to this process: "glimmora-scratch-" and six random
// characters under its parent (the "ScratchDir" preference when it lands,
// else $XDG_RUNTIME_DIR or the system's temporary folder), mode 0700. The
// manager holds an exclusive flock on the folder for its whole life and,
// once it holds it, writes the owner mark (a file ".glimmora-owner" with the
// process id) into the folder; so that:
//  1. cleanFolder empties only this folder (the mark is written again);
//     nothing else in the parent is touched;
//  2. at start-up a sibling "glimmora-scratch-*" folder is removed only when
//     it carries the owner mark and its lock is free: its process has ended
//     (a folder without the mark is still being set up, or is not ours);
//  3. two running processes never remove each other's files.
//
// Scratch names come from the manager's raster manager ("store_" and five
// digits, the file made empty in the same step). The stores handed out are
// kept in two lists so that the manager's end can delete those still there.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/vl_path.h"

class OP_RASTER_MGR;
class PICTURE_DIRECTORY;
class PIX_STORE;
class PIX_STORE_LIST;

inline constexpr const char* SCRATCH_FOLDER_PREFIX = "glimmora-scratch-";
inline constexpr const char* SCRATCH_OWNER_MARK = ".glimmora-owner";

class SCRATCH_MANAGER {
public:
    // Over a folder (ending with '/'): made when missing (errors ignored) and
    // locked; then the raster manager, the two store lists and the picture
    // directory. Out of memory:
    // 1 at "SCRATCH_MANAGER::SCRATCH_MANAGER( SCRATCH_PATH * )", the parts
    // made are deleted.
    explicit SCRATCH_MANAGER(SCRATCH_PATH* path);
    // Deletes the stores still listed (simple ones first; each gives its
    // data up first, so a store still open closes its file), empties the
    // folder, then the raster manager, and lets the lock go. The folder
    // itself stays (its maker removes it).
    virtual ~SCRATCH_MANAGER();
    SCRATCH_MANAGER(const SCRATCH_MANAGER&) = delete;
    SCRATCH_MANAGER& operator=(const SCRATCH_MANAGER&) = delete;

    // Makes a new private folder under parent (ending with '/'), sweeps the
    // stale siblings, and answers the folder's path with '/' (empty when it
    // could not be made).
    static std::string makePrivateFolder(const std::string& parent);
    // Removes every "glimmora-scratch-*" folder of parent that carries the
    // owner mark and whose lock is free, except keep.
    static void sweepStaleFolders(const std::string& parent, const std::string& keep);

    VL_PATH* viewFolder() const noexcept { return folder_; }
    OP_RASTER_MGR* viewRasterMgr() const noexcept { return raster_mgr_; }
    // The scratch folder seen as a picture directory (made with the manager;
    // its pictures are those of the session's picture cache).
    PICTURE_DIRECTORY* viewPictureDirectory() const noexcept { return picture_directory_; }
    Boolean isLocked() const noexcept { return lock_fd_ >= 0 ? TRUE : FALSE; }

    // A new native raster file on a new scratch path, listed, not created;
    // the caller owns it. With current TRUE a CURR_PIX_STORE whose container
    // is sub-file 2 (the picture's temporary current store). Out of memory:
    // 1 at "SCRATCH_MANAGER::viewTmpStore( PIX_STORE **, Boolean )".
    void viewTmpStore(PIX_STORE** store, Boolean current);
    // A new SIMPLE_RASTER on a new scratch path, listed; the caller owns it.
    void viewSimpleStore(PIX_STORE** store);
    // Take a store off its list (not deleted); nothing when not listed.
    void removeTmpStore(PIX_STORE* store);
    void removeSimpleStore(PIX_STORE* store);
    // old off the temporary list (when there), new appended.
    void replaceTmpStore(PIX_STORE* old_store, PIX_STORE* new_store);
    // Empties the folder (only this folder).
    void cleanFolder();

    PIX_STORE_LIST* viewTmpStores() const noexcept { return tmp_stores_; }
    PIX_STORE_LIST* viewSimpleStores() const noexcept { return simple_stores_; }

private:
    void writeOwnerMark();
    // made onto the list and into *store; null made: out of memory at
    // location. A failure deletes made and leaves *store null.
    void listNew(PIX_STORE* made, PIX_STORE_LIST* list, PIX_STORE** store, const char* location);
    void deleteListed(PIX_STORE_LIST* list);

    VL_PATH* folder_ = nullptr;
    PICTURE_DIRECTORY* picture_directory_ = nullptr;
    OP_RASTER_MGR* raster_mgr_ = nullptr;
    PIX_STORE_LIST* tmp_stores_ = nullptr;
    PIX_STORE_LIST* simple_stores_ = nullptr;
    int lock_fd_ = -1;
};
