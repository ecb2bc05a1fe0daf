// PICTURE: the small read-only questions other parts ask of a picture and
// its file (see the block "Questions asked of the picture" in picture.h).
#include <cstdint>
#include <cstring>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"

namespace {

// The kind header at the start of the kind area, and the part of it that
// names a picture file.
constexpr std::int32_t KIND_HEADER_SIZE = 12;
constexpr const char PICTURE_KIND[] = "PICTURE";
constexpr std::size_t PICTURE_KIND_LENGTH = 7;

// The offline block of the kind area and its bytes answered here.
constexpr std::int32_t OFFLINE_BLOCK_OFFSET = 12;
constexpr std::int32_t OFFLINE_BLOCK_SIZE = 260;
constexpr std::size_t OFFLINE_COPY_BYTE = 0;
constexpr std::size_t OFFLINE_FACTOR_BYTE = 2;

// The container of an object file on disk (null when it has none).
Q418_FILE* containerOf(PERS_OBJECT_FILE* file) {
    SM_FILE* store = file ? file->viewStore() : nullptr;
    return store ? store->viewContainer() : nullptr;
}

}  // namespace

Boolean PICTURE::isPictureFile(PERS_OBJECT_FILE* file) {
    ENGINE_ROUTINE;
    if (!file) return FALSE;
    const bool was_open = file->isOpen() != FALSE;
    if (!was_open) {
        // A file that is not there (or not this container's) is simply no
        // picture file: the check's failure is the answer.
        Q418_FILE* container = containerOf(file);
        if (!container) return FALSE;
        const VL_PATH* path = file->viewStore()->viewPath();
        if (!path || !OS_FILE::isExisting(path)) return FALSE;
        Boolean found = FALSE;
        container->verifyFile(&found);
        if (statusFailed()) {
            clearError();
            return FALSE;
        }
        if (!found) return FALSE;
        file->open(TRUE);
        if (statusFailed()) return FALSE;
    }
    char kind[KIND_HEADER_SIZE] = {};
    file->readApplHeader(0, KIND_HEADER_SIZE, kind);
    const bool failed = statusFailed() != FALSE;
    const Boolean answer = !failed && std::memcmp(kind, PICTURE_KIND, PICTURE_KIND_LENGTH) == 0 ? TRUE : FALSE;
    if (!was_open) {
        // Closed again on every way out; a failure of the read stays.
        if (failed) openLevel();
        file->close(TRUE);
        if (failed && statusFailed()) clearError();
    }
    return answer;
}

void PICTURE::viewLensRefLib(LENS_REF_LIB** out) {
    ENGINE_ROUTINE;
    if (!root_) {
        reportInvalidInvocation("PICTURE::viewLensRefLib( LENS_REF_LIB ** )");
        return;
    }
    *out = root_->viewLensRefLib();
}

void PICTURE::countBaseGraphics(std::int32_t* count) {
    ENGINE_ROUTINE;
    if (!root_) {
        reportInvalidInvocation("PICTURE::countBaseGraphics( long * )");
        return;
    }
    GRAPHIC_LIST* graphics = nullptr;
    root_->viewFirstLayerGraphicList(&graphics);
    if (statusFailed()) return;
    *count = graphics ? graphics->viewCount() : 0;
}

void PICTURE::countLenses(std::int32_t* count) {
    LENS_LIST* lenses = _viewLensList();
    *count = lenses ? lenses->viewCount() : 0;
}

void PICTURE::viewOfflineBlockByte(std::size_t at, std::uint8_t* out) {
    ENGINE_ROUTINE;
    std::uint8_t block[OFFLINE_BLOCK_SIZE] = {};
    readApplHeader(OFFLINE_BLOCK_OFFSET, OFFLINE_BLOCK_SIZE, block);
    if (statusFailed()) return;
    *out = block[at];
}

void PICTURE::hasOfflineCopy(std::uint8_t* out) { viewOfflineBlockByte(OFFLINE_COPY_BYTE, out); }

void PICTURE::viewOfflineFactor(std::int32_t* out) {
    std::uint8_t factor = 0;
    viewOfflineBlockByte(OFFLINE_FACTOR_BYTE, &factor);
    if (!statusFailed()) *out = factor;
}

void PICTURE::commitObjectFile() { PERS_OBJECT_FILE::softCommit(); }
