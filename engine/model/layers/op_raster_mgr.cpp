/*
 * Hands out unused file names in one folder and removes files from it. Both public name calls
 * refuse to run without a folder, then share one search that makes the folder, steps a
 * process-wide counter and leaves the text in a buffer of the manager. A raster name is that
 * buffer itself, while a scratch path is a separate object the manager keeps until the next one
 * replaces it. The removal calls do nothing when their folder or file is missing.
 */
#include "engine/model/layers/op_raster_mgr.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "platform/file_io.h"

namespace {

constexpr const char* LOC_CONSTRUCTOR = "OP_RASTER_MGR::OP_RASTER_MGR( vfsPath *, PERS_OBJECT_FILE * )";
constexpr const char* LOC_GEN = "OP_RASTER_MGR::_genRasterFileName( char * )";
constexpr const char* LOC_GEN_RASTER = "OP_RASTER_MGR::genRasterFileName( char ** )";
constexpr const char* LOC_GEN_SCRATCH = "OP_RASTER_MGR::genScratchPathName( vfsPath ** )";

// The process-wide counter of file names (both prefixes).
std::int32_t name_counter = 0;

// Names tried before giving up on a folder where every name seems taken (a
// folder that cannot be written answers "taken" to every claim).
constexpr int NAME_ATTEMPTS = 100000;

}  // namespace

OP_RASTER_MGR::OP_RASTER_MGR(vfsPath* folder, PERS_OBJECT_FILE* file) : file_(file) {
    ENGINE_ROUTINE;
    if (!folder) return;
    folder_ = new (std::nothrow) VL_PATH(folder);
    // The folder stays null here, so later name calls report an invalid invocation instead of
    // using it.
    if (!folder_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
}

OP_RASTER_MGR::~OP_RASTER_MGR() {
    delete folder_;
    delete last_name_;
}

// The folder must be set, since it is dereferenced without a test; both callers check it first.
void OP_RASTER_MGR::_genRasterFileName(const char* prefix, Boolean claim, VL_PATH** path_out) {
    ENGINE_ROUTINE;
    Boolean existed = FALSE;
    OS_FILE::createDirectory(folder_, &existed);
    if (statusFailed()) clearError();  // a later use of the name reports
    VL_PATH* path = new (std::nothrow) VL_PATH(folder_);
    if (!path) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GEN);
        return;
    }
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        const std::int32_t value = name_counter;
        // Wraps to 0 at the top, because stepping past INT32_MAX would overflow a signed integer.
        name_counter = value == INT32_MAX ? 0 : value + 1;
        // Five digits are a minimum: 7 gives "00007" and 123456 stays "123456".
        std::snprintf(name_, sizeof name_, "%s%05d", prefix, static_cast<int>(value));
        *path = *folder_;
        path->append(name_);
        if (claim) {
            int error = 0;
            // Only EEXIST moves on to the next number; success or another error ends the search.
            if (platform::createNewFile(path->viewString(), &error) || error != EEXIST) break;
        } else if (!OS_FILE::isExisting(path)) {
            break;
        }
    }
    // Ownership passes to a caller that asked for the path; otherwise it is freed here.
    if (path_out) *path_out = path;
    else delete path;
}

void OP_RASTER_MGR::genRasterFileName(char** name_out) {
    ENGINE_ROUTINE;
    *name_out = nullptr;
    if (!folder_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_GEN_RASTER);
        return;
    }
    _genRasterFileName("pic_", FALSE, nullptr);
    if (statusFailed()) return;
    *name_out = name_;
}

void OP_RASTER_MGR::genScratchPathName(vfsPath** path) {
    ENGINE_ROUTINE;
    *path = nullptr;
    if (!folder_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_GEN_SCRATCH);
        return;
    }
    VL_PATH* made = nullptr;
    _genRasterFileName("store_", TRUE, &made);
    if (statusFailed()) return;
    // The old path goes only once a new one exists, so a failed call leaves it in place.
    delete last_name_;
    last_name_ = made;
    *path = last_name_;
}

void OP_RASTER_MGR::removeDirectory() {
    ENGINE_ROUTINE;
    if (!folder_ || !OS_FILE::isExisting(folder_)) return;
    OS_FILE::removeDirectory(folder_);
}

void OP_RASTER_MGR::emptyDirectory() {
    ENGINE_ROUTINE;
    if (!folder_ || !OS_FILE::isExisting(folder_)) return;
    OS_FILE::_removeDirContent(folder_);
}

void OP_RASTER_MGR::removeFileIfExists(vfsPath* path) {
    ENGINE_ROUTINE;
    if (!path || !OS_FILE::isExisting(path)) return;
    path->removeFile();
}
