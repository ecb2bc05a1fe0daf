// OP_RASTER_MGR: the raster manager of an operation list or of a copy made for
// another file. It keeps the object file for which it was made: the duplicate
// operations of persistent classes load shared copies from that file, and
// stores made for the manager's objects keep their file-backed copies there.
//
// A manager made over a folder also names scratch files in it:
// genScratchPathName hands out "store_" followed by a process-wide counter in
// five digits, skipping names that are taken. The file is created (empty) in
// the same step, so that no other user can take the same name.
#pragma once

#include <cstdint>

#include "engine/foundation/core/vl_path.h"

class PERS_OBJECT_FILE;

class OP_RASTER_MGR {
public:
    // A manager without a folder for the given object file (null allowed).
    explicit OP_RASTER_MGR(PERS_OBJECT_FILE* file) noexcept : file_(file) {}
    // A namer of files in a folder (the path is copied; it ends with '/') for
    // an object file (null allowed). Out of memory: 1, no folder.
    OP_RASTER_MGR(vfsPath* folder, PERS_OBJECT_FILE* file);
    virtual ~OP_RASTER_MGR();
    OP_RASTER_MGR(const OP_RASTER_MGR&) = delete;
    OP_RASTER_MGR& operator=(const OP_RASTER_MGR&) = delete;

    // The object file the manager was made for (null when none).
    PERS_OBJECT_FILE* viewObjectFile() const noexcept { return file_; }
    // The folder (null for a manager without one).
    VL_PATH* viewFolder() const noexcept { return folder_; }

    // Makes the folder when it is missing (errors ignored) and hands out a new
    // scratch path in it; the path belongs to the manager and is replaced by
    // the next call, so callers copy it. Without a folder: null.
    void genScratchPathName(vfsPath** path);

private:
    PERS_OBJECT_FILE* file_;
    VL_PATH* folder_ = nullptr;
    VL_PATH* last_name_ = nullptr;
};
