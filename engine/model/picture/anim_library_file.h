// ANIM_LIBRARY_FILE: a picture file opened by path as an animation, without
// making it a document. Its frames are the picture's named checkpoints,
// listed in frame order by the root's snapshot list; the list's last record
// ("Current") stands for the open version and is no frame.
//
// Protocol:
//  1. Construct on the path (nothing on disk is touched; the object store is
//     the picture file's third part; class ids are stored as themselves).
//  2. acquire(TRUE) opens the file for browsing (the editing-open count
//     stays 0, so isOpenForEditing is FALSE; the container is always opened
//     for update, the mode the original set before opening); a file whose root is not a picture root is closed again and
//     refused with -27130.
//  3. Read: the root's group list (viewRootList), the current op-layer list,
//     the snapshot list; move between frames with unloadObjects and
//     shiftToCkpt, back with shiftToLatestCkpt.
//  4. release(TRUE), then delete.
//
// Inter-frame numbers: the checkpoint value of each frame but the last; a
// value never set (-1) reads as 10.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/objects/pers_object_file.h"

class GROUP_LIST;
class OP_LAYER_LIST;
class OP_RASTER_MGR;
class PICTURE_ROOT;
class SNAPSHOT_LIST;
class VL_PATH;

class ANIM_LIBRARY_FILE : public PERS_OBJECT_FILE {
public:
    static constexpr std::int32_t RECORD_ID_COUNT = 500;
    static constexpr std::int32_t UNSET_INTER_FRAME_NUMBER = 10;

    explicit ANIM_LIBRARY_FILE(VL_PATH* path);
    ~ANIM_LIBRARY_FILE() override;

    void acquire(Boolean for_browsing_only);
    void release(Boolean for_browsing_only);

    void viewOpRasterMgr(OP_RASTER_MGR** mgr_ptr) override;

    // The root (null when the file has none or it is no PICTURE_ROOT).
    PICTURE_ROOT* viewPictureRoot();
    // Root link 8 (null without a root).
    void viewRootList(GROUP_LIST** groups);
    // The last member of root link 2 (null when there is none).
    void viewCurrentLayers(OP_LAYER_LIST** layers);
    // Root link 17 (null without a root).
    void viewSnapshots(SNAPSHOT_LIST** list);
    // The size the root stores (0 and 0 without a root).
    void viewStoredSize(std::int32_t* width, std::int32_t* height);
    // The inter-frame numbers: an array of (snapshot count - 2) entries,
    // none for fewer than 2 records, entry k the checkpoint value of the
    // k-th snapshot's name, -1 read as 10. The caller frees it with
    // delete[] (null for none). A failure of the checkpoint store (-312
    // "Invalid version name") stays reported, the array freed and both
    // outputs untouched.
    void viewInterFrameNumArray(std::int32_t** numbers, std::int32_t* count);
    // The same as a vector (empty after a failure).
    std::vector<std::int32_t> viewInterFrameNumbers();

private:
    std::unique_ptr<OP_RASTER_MGR> mgr_;
    std::int32_t record_ids_[RECORD_ID_COUNT] = {};
};
