// OS_FILE: a file kept beside the disk file while an editor holds its lock.
#include "engine/foundation/core/os_file.h"

#include <string>

#include "platform/file_io.h"

Boolean OS_FILE::keepBeside(OS_FILE* kept) noexcept {
    if (!kept || kept == kept_ || lock_count_ <= 0) return kept && kept == kept_ ? TRUE : FALSE;
    dropKeptBeside(TRUE);
    kept_ = kept;
    return TRUE;
}

void OS_FILE::dropKeptBeside(Boolean remove) noexcept {
    OS_FILE* kept = kept_;
    if (!kept) return;
    kept_ = nullptr;
    // Deleted only while its path still names the file written: a name that
    // now holds another file (or a link) is not this file's to delete.
    const bool removing = remove && kept->isAtItsPath();
    const std::string path = kept->path_ ? std::string(kept->pathText()) : std::string();
    delete kept;  // closes the descriptor, reporting nothing
    if (!removing || path.empty()) return;
    (void)platform::removeFile(path.c_str(), nullptr);
    platform::syncFolderOf(path.c_str());
}

Boolean OS_FILE::isAtItsPath() const noexcept {
    return fd_ >= 0 && path_ && platform::namesOpenFile(pathText(), fd_) ? TRUE : FALSE;
}
