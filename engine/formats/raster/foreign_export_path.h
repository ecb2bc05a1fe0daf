// EXPORT_FILE_BESIDE: the file a format writer makes beside its target
// (PICTURE::makingPath), moved over the target only when the export
// succeeded. A failure, or an object dropped before finish, removes the
// file made and leaves the target as it was; the first failure stays
// reported.
#pragma once

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/vl_path.h"

class EXPORT_FILE_BESIDE {
public:
    // Makes the file (an old one of the same name goes first); a failure is
    // reported and file() stays closed.
    explicit EXPORT_FILE_BESIDE(const VL_PATH* target);
    ~EXPORT_FILE_BESIDE();
    EXPORT_FILE_BESIDE(const EXPORT_FILE_BESIDE&) = delete;
    EXPORT_FILE_BESIDE& operator=(const EXPORT_FILE_BESIDE&) = delete;

    OS_FILE* file() noexcept { return &file_; }
    // No failure pending: closed and moved over the target. Otherwise the
    // file made is removed.
    void finish();

private:
    void discard();

    VL_PATH target_;
    VL_PATH making_;
    OS_FILE file_;
    bool done_ = false;
};
