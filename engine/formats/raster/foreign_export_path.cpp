// EXPORT_FILE_BESIDE.
#include "engine/formats/raster/foreign_export_path.h"

#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"

// Gives an export a making file, named from the target's path, to write into. finish() closes it
// and moves it over the target; if that fails, or the object ends without finish(), the making
// file is discarded.
EXPORT_FILE_BESIDE::EXPORT_FILE_BESIDE(const VL_PATH* target)
    : target_(*target), making_(PICTURE::makingPath(target)), file_(&making_) {
    ENGINE_ROUTINE;
    file_.setCompressionMode(0);
    file_.setNoFollow(TRUE);
    file_.remove();
    if (statusFailed()) return;
    file_.createNew();
}

EXPORT_FILE_BESIDE::~EXPORT_FILE_BESIDE() {
    if (!done_) {
        ENGINE_ROUTINE;
        const bool failed = statusFailed();
        if (failed) openLevel();
        discard();
    }
}

void EXPORT_FILE_BESIDE::discard() {
    // The file is closed before its removal, and an error from closing is cleared so that it does
    // not carry into the removal.
    file_.close();
    clearError();
    file_.remove();
    clearError();
    done_ = true;
}

void EXPORT_FILE_BESIDE::finish() {
    ENGINE_ROUTINE;
    if (!statusFailed()) file_.close();
    if (!statusFailed()) file_.moveOver(&target_);
    if (!statusFailed()) {
        done_ = true;
        return;
    }
    openLevel();
    discard();
}
