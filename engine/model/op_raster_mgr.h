// OP_RASTER_MGR: the raster manager of an operation list or of a copy made for
// another file. It keeps the object file for which it was made: the duplicate
// operations of persistent classes load shared copies from that file, and
// stores made for the manager's objects keep their file-backed copies there.
//
// Only the part that persistent objects use is here so far; the folder of
// scratch stores and its naming come with the operation-list file.
#pragma once

class PERS_OBJECT_FILE;

class OP_RASTER_MGR {
public:
    // A manager without a folder for the given object file (null allowed).
    explicit OP_RASTER_MGR(PERS_OBJECT_FILE* file) noexcept : file_(file) {}
    virtual ~OP_RASTER_MGR() = default;
    OP_RASTER_MGR(const OP_RASTER_MGR&) = delete;
    OP_RASTER_MGR& operator=(const OP_RASTER_MGR&) = delete;

    // The object file the manager was made for (null when none).
    PERS_OBJECT_FILE* viewObjectFile() const noexcept { return file_; }

private:
    PERS_OBJECT_FILE* file_;
};
