#include "engine/libraries/textures/texture_library.h"

#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/model/layers/op_raster_mgr.h"

namespace {
constexpr const char* LOC_CONSTRUCTOR = "TEXTURE_LIBRARY::TEXTURE_LIBRARY( VL_PATH *, CACHE_MANAGER * )";
}

TEXTURE_LIBRARY::TEXTURE_LIBRARY(VL_PATH* path, CACHE_MANAGER* cache) : PERS_OBJECT_FILE(path), cache_(cache) {
    ENGINE_ROUTINE;
    for (std::int32_t i = 0; i < RECORD_ID_COUNT; ++i) record_ids_[i] = i + 1;
    if (statusFailed()) return;
    mgr_.reset(new (std::nothrow) OP_RASTER_MGR(this));
    if (!mgr_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        return;
    }
    setRecordIdTable(RECORD_ID_COUNT, record_ids_);
}

TEXTURE_LIBRARY::~TEXTURE_LIBRARY() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    unloadObjects();
    if (statusFailed()) clearError();
    mgr_.reset();
}

void TEXTURE_LIBRARY::viewOpRasterMgr(OP_RASTER_MGR** mgr_ptr) { *mgr_ptr = mgr_.get(); }

void TEXTURE_LIBRARY::viewList(PERS_LINKED_LIST** list) {
    ENGINE_ROUTINE;
    *list = nullptr;
    PERS_OBJECT* root = nullptr;
    viewRoot(&root);
    if (statusFailed() || !root || root->viewLinkSlotCount() < 1) return;
    *list = dynamic_cast<PERS_LINKED_LIST*>(root->viewLinkSlot(1).object);
}
