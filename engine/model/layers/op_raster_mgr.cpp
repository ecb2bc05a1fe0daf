#include "engine/model/layers/op_raster_mgr.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "platform/file_io.h"

namespace {

constexpr const char* LOC_CONSTRUCTOR = "OP_RASTER_MGR::OP_RASTER_MGR(vfsPath*, PERS_OBJECT_FILE*)";
constexpr const char* LOC_GEN_SCRATCH = "OP_RASTER_MGR::genScratchPathName( vfsPath** )";

// The process-wide counter of scratch names.
std::int32_t scratch_counter = 0;

// Names tried before handing out one that could not be claimed.
constexpr int SCRATCH_ATTEMPTS = 100000;

}  // namespace

OP_RASTER_MGR::OP_RASTER_MGR(vfsPath* folder, PERS_OBJECT_FILE* file) : file_(file) {
    ENGINE_ROUTINE;
    if (!folder) return;
    folder_ = new (std::nothrow) VL_PATH(folder);
    if (!folder_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
}

OP_RASTER_MGR::~OP_RASTER_MGR() {
    delete folder_;
    delete last_name_;
}

void OP_RASTER_MGR::genScratchPathName(vfsPath** path) {
    ENGINE_ROUTINE;
    if (!folder_) {
        *path = nullptr;
        return;
    }
    Boolean existed = FALSE;
    OS_FILE::createDirectory(folder_, &existed);
    if (statusFailed()) clearError();  // a later use of the name reports
    if (!last_name_) {
        last_name_ = new (std::nothrow) VL_PATH(folder_);
        if (!last_name_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GEN_SCRATCH);
            return;
        }
    }
    char name[32];
    for (int attempt = 0; attempt < SCRATCH_ATTEMPTS; ++attempt) {
        ++scratch_counter;
        std::snprintf(name, sizeof name, "%s%05d", "store_", static_cast<int>(scratch_counter));
        *last_name_ = *folder_;
        last_name_->append(name);
        int error = 0;
        if (platform::createNewFile(last_name_->viewString(), &error) || error != EEXIST) break;
    }
    *path = last_name_;
}
