// ANIM_LIBRARY_FILE: construction, opening for browsing and the root's lists.
#include "engine/model/picture/anim_library_file.h"

#include <new>
#include <string>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/pixels/store/picture_file_layout.h"

namespace {

// Opens a picture file by path for reading and answers questions about its root. The constructor
// selects the object store's part of the file and makes the raster manager. acquire() then opens
// the file and accepts it if the root is a PICTURE_ROOT. The view methods go through
// viewPictureRoot() to reach the root's lists and size. Failures are left on the status stack, so
// a caller checks statusFailed() after a call.
constexpr const char* LOC_CONSTRUCTOR = "ANIM_LIBRARY_FILE::ANIM_LIBRARY_FILE( VL_PATH* )";
constexpr const char* LOC_ACQUIRE = "ANIM_LIBRARY_FILE::acquire( Boolean )";
constexpr const char* LOC_INTER_FRAME = "ANIM_LIBRARY_FILE::viewInterFrameNumArray( int **, int * )";

}  // namespace

ANIM_LIBRARY_FILE::ANIM_LIBRARY_FILE(VL_PATH* path) : PERS_OBJECT_FILE(path) {
    ENGINE_ROUTINE;
    // Entry i holds i + 1, so the table runs from 1 to 500.
    for (std::int32_t i = 0; i < RECORD_ID_COUNT; ++i) record_ids_[i] = i + 1;
    if (statusFailed()) return;
    // The container must know its part of the file before acquire() opens it.
    if (SM_FILE* store = viewStore(); store && store->viewContainer())
        store->viewContainer()->setFileId(PICTURE_OBJECT_STORE_ID);
    mgr_.reset(new (std::nothrow) OP_RASTER_MGR(this));
    if (!mgr_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        return;
    }
    setRecordIdTable(RECORD_ID_COUNT, record_ids_);
}

ANIM_LIBRARY_FILE::~ANIM_LIBRARY_FILE() {
    ENGINE_ROUTINE;
    // The objects go while the raster manager still lives.
    if (statusFailed()) openLevel();
    // Unloading cannot wait for the base destructor: by then mgr_ is destroyed and
    // viewOpRasterMgr() no longer reaches this class's override.
    unloadObjects();
    if (statusFailed()) clearError();
    mgr_.reset();
}

void ANIM_LIBRARY_FILE::acquire(Boolean for_browsing_only) {
    ENGINE_ROUTINE;
    open(for_browsing_only);
    if (statusFailed()) return;
    const PICTURE_ROOT* root = viewPictureRoot();
    if (root && !statusFailed()) return;
    // A root that could not be read, or that is no picture's: the file is
    // closed again and the failure stays.
    if (!statusFailed()) reportError(OP_LIST_FILE_DAMAGED, MSG_OP_LIST_FILE_DAMAGED, LOC_ACQUIRE);
    // The new level lets close() run while the failure is pending; clearError() then drops what
    // close() itself reported.
    openLevel();
    close(for_browsing_only);
    clearError();
}

void ANIM_LIBRARY_FILE::release(Boolean for_browsing_only) { close(for_browsing_only); }

void ANIM_LIBRARY_FILE::viewOpRasterMgr(OP_RASTER_MGR** mgr_ptr) { *mgr_ptr = mgr_.get(); }

// Null with statusFailed() set means the root could not be read. Null without it means there is no
// root, or one of another class. acquire() relies on this difference.
PICTURE_ROOT* ANIM_LIBRARY_FILE::viewPictureRoot() {
    PERS_OBJECT* root = nullptr;
    viewRoot(&root);
    if (statusFailed() || !root) return nullptr;
    return root->viewClassId() == PICTURE_ROOT::CLASS_ID ? static_cast<PICTURE_ROOT*>(root) : nullptr;
}

void ANIM_LIBRARY_FILE::viewRootList(GROUP_LIST** groups) {
    PICTURE_ROOT* root = viewPictureRoot();
    *groups = root ? root->viewGroupList() : nullptr;
}

void ANIM_LIBRARY_FILE::viewCurrentLayers(OP_LAYER_LIST** layers) {
    *layers = nullptr;
    if (PICTURE_ROOT* root = viewPictureRoot()) root->viewCurrentOpLayerList(layers);
}

void ANIM_LIBRARY_FILE::viewSnapshots(SNAPSHOT_LIST** list) {
    PICTURE_ROOT* root = viewPictureRoot();
    *list = root ? root->viewSnapshotList() : nullptr;
}

void ANIM_LIBRARY_FILE::viewStoredSize(std::int32_t* width, std::int32_t* height) {
    *width = 0;
    *height = 0;
    PICTURE_ROOT* root = viewPictureRoot();
    if (!root) return;
    // The root hands the size over in signed 16-bit fields. Going through uint16_t keeps large
    // sizes positive: 40000 arrives as -25536 and is read as 40000.
    std::int16_t w = 0, h = 0;
    root->viewSize(&w, &h);
    *width = static_cast<std::uint16_t>(w);
    *height = static_cast<std::uint16_t>(h);
}

void ANIM_LIBRARY_FILE::viewInterFrameNumArray(std::int32_t** numbers, std::int32_t* count) {
    ENGINE_ROUTINE;
    SNAPSHOT_LIST* list = nullptr;
    viewSnapshots(&list);
    if (statusFailed() || !list) return;
    // Five records are four frames and "Current", which leaves three numbers; one record gives 0
    // rather than a negative size.
    const std::int32_t n = list->viewCount() >= 2 ? list->viewCount() - 2 : 0;
    std::int32_t* array = nullptr;
    if (n > 0) {
        array = new (std::nothrow) std::int32_t[static_cast<std::size_t>(n)];
        if (!array) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INTER_FRAME);
            return;
        }
    }
    std::int32_t written = 0;
    // The caller may be walking the same list, so its cursor is saved. A failure in the loop
    // breaks out rather than returns, so that popCursor() still runs.
    list->pushCursor();
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed() && written < n; list->viewNext(&member, &found)) {
        const std::string name(static_cast<SNAPSHOT*>(member)->viewName());
        std::int32_t value = -1;
        viewStore()->viewCkptValue(name.c_str(), &value);
        if (statusFailed()) break;
        array[written++] = value == -1 ? UNSET_INTER_FRAME_NUMBER : value;
    }
    list->popCursor();
    if (statusFailed()) {
        delete[] array;
        return;
    }
    *numbers = array;
    *count = written;
}

// An empty vector can also mean a file without frames to number, so check statusFailed() to tell a
// failure apart.
std::vector<std::int32_t> ANIM_LIBRARY_FILE::viewInterFrameNumbers() {
    std::int32_t* array = nullptr;
    std::int32_t count = 0;
    viewInterFrameNumArray(&array, &count);
    std::vector<std::int32_t> out;
    if (array) out.assign(array, array + count);
    delete[] array;
    return out;
}
