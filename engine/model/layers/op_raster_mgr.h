// OP_RASTER_MGR: the raster manager of a picture, an operation list or a copy
// made for another file. It keeps the object file for which it was made: the
// duplicate operations of persistent classes load shared copies from that
// file, and stores made for the manager's objects keep their file-backed
// copies there.
//
// A manager made over a folder also names files in it: genRasterFileName
// hands out "pic_" and genScratchPathName "store_", each followed by the
// value of one process-wide counter in at least five digits ("%s%05d"). The
// counter is read and then stepped on, so the first name ever is ..._00000; a
// value tried for a name that is taken is not used again, and both prefixes
// share the sequence, so two managers never hand out the same number in one
// process. A scratch path's file is created (empty) in the same step, so that
// no other user can take the name; a raster name is only tested for
// existence. Without a folder both report -3 and give no name (never a name
// in the working folder).
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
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
    // raster file name ("pic_" and the counter) that no file in the folder
    // has. The text is the manager's and is overwritten by the next name, so
    // callers copy it. Without a folder: null and -3.
    void genRasterFileName(char** name_out);
    // Makes the folder when it is missing (errors ignored) and hands out a new
    // scratch path in it ("store_" and the counter), its file created empty;
    // the path belongs to the manager and is replaced (the old one deleted) by
    // the next call, so callers copy it. Without a folder: null and -3.
    void genScratchPathName(vfsPath** path);

    // Deletes the files of the folder and of its subfolders when the folder
    // is set and exists; nothing otherwise.
    void removeDirectory();
    // Deletes the files directly in the folder when it is set and exists.
    void emptyDirectory();
    // Deletes the file when the path is not null and the file exists.
    static void removeFileIfExists(vfsPath* path);

    // The last name handed out (empty before the first).
    const char* viewName() const noexcept { return name_; }

private:
    // The search shared by both names: the counter's value is taken and
    // stepped on until the name is free; with claim the file is created in
    // the same step. The name lands in name_; path_out (may be null) gets a
    // new path of the folder and the name.
    void _genRasterFileName(const char* prefix, Boolean claim, VL_PATH** path_out);

    PERS_OBJECT_FILE* file_;
    VL_PATH* folder_ = nullptr;
    VL_PATH* last_name_ = nullptr;
    char name_[64] = {};
};
