// PERS_OBJECT_FILE: the links of an entity read at once.
#include "engine/foundation/objects/pers_object_file.h"

#include "engine/foundation/storage/sm_file.h"

void PERS_OBJECT_FILE::viewLinks(std::int32_t id, std::int32_t first, std::int32_t count, std::int32_t* links_ptr) {
    ENGINE_ROUTINE;
    if (store_) {
        store_->viewLinks(id, version_, first, count, links_ptr);
        return;
    }
    for (std::int32_t k = 0; k < count && !statusFailed(); ++k) viewLink(id, first + k, &links_ptr[k]);
}
