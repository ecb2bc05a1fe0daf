// PICTURE on a picture file of its own: construction on the path.
#include <new>

#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/picture_file_layout.h"

namespace {

// Builds a PICTURE on a path in a fixed order: plain fields, the object store's id, the session's
// scratch manager, the overlay layers, the raster manager and last the record id table. A failure
// on the way returns early, so the caller has to check the status before using the object.
constexpr const char* LOC_PATH_CONSTRUCTOR = "PICTURE::PICTURE( VL_PATH * )";

}  // namespace

PICTURE::PICTURE(VL_PATH* path, double import_parameter)
    : REND_LAYER(path), width_(0), height_(0), mgr_(nullptr) {
    ENGINE_ROUTINE;
    import_parameter_ = import_parameter;
    on_own_file_ = TRUE;
    pixel_type_ = 0;
    // Ids start at 1, not 0: slot 0 holds 1 and the last slot holds RECORD_ID_COUNT.
    for (std::int32_t i = 0; i < RECORD_ID_COUNT; ++i) record_ids_[i] = i + 1;
    // The object store is the third part of a picture file.
    if (SM_FILE* store = viewStore(); store && store->viewContainer())
        store->viewContainer()->setFileId(PICTURE_OBJECT_STORE_ID);
    if (statusFailed()) return;
    if (theSession) {
        theSession->viewScratchManager(&scratch_);
        if (statusFailed()) return;
    }
    makeOverlayLayers(viewStore() ? viewStore()->viewPath() : nullptr, LOC_PATH_CONSTRUCTOR);
    if (statusFailed()) return;
    own_mgr_.reset(new (std::nothrow) OP_RASTER_MGR(this));
    if (!own_mgr_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PATH_CONSTRUCTOR);
        // The overlay layers already exist at this point, so this way out has to delete them.
        deleteOverlayLayers();
        return;
    }
    setRecordIdTable(RECORD_ID_COUNT, record_ids_);
}
