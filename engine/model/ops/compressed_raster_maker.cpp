/*
 * Looks up the load constructor registered for the compressed raster class, builds a new object
 * with it and returns that as a PIX_STORE.
 */
#include "engine/model/ops/compressed_raster_maker.h"

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/pixels/store/pix_store.h"

PIX_STORE* newCompressedRaster(const char* location) {
    ENGINE_ROUTINE;
    PERS_LOAD_CONSTRUCTOR make = PERS_CLASS_FACTORY::viewLoadConstructor(COMPRESSED_RASTER_CLASS_ID);
    PERS_OBJECT* made =
        make ? make(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, COMPRESSED_RASTER_CLASS_ID), 0, 0) : nullptr;
    auto* store = dynamic_cast<PIX_STORE*>(made);
    // An unregistered class, a failed build and an object that is no PIX_STORE share this exit and
    // its one report.
    if (!store || statusFailed()) {
        if (statusFailed()) openLevel();
        delete made;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    return store;
}
