/*
 * Passes outside calls on to the engine: one fills a source slot, the other opens an image just
 * long enough to read its measurements.
 */
#include "app/automation/movie_process.h"

#include "app/automation/interface.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/formats/library/cfile_io.h"

namespace app::automation {

bool CMovieProcess::SetSrcImage(std::int32_t slot, const std::string& path, std::int32_t start, std::int32_t end) {
    return setSourceSlot(slot, path, static_cast<double>(start), static_cast<double>(end));
}

bool CMovieProcess::GetFileInfo(const std::string& path, std::int32_t* width, std::int32_t* height,
                                std::int32_t* pages) {
    *width = *height = *pages = 0;
    bool readable = false;
    {
        CFileIO info(path.c_str(), width, height, 0, pages);
        readable = info.viewReadable() == TRUE;
    }
    // Asked only after the block has destroyed the reader, so a failure raised while it closes
    // counts as well.
    const bool failed = takeFailureForDisplay();
    if (!readable || failed) {
        *width = *height = *pages = 0;
        return false;
    }
    return true;
}

}  // namespace app::automation
