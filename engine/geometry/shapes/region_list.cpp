/*
 * Makes the region list a persistent class: the constructor runs the version check, create returns
 * a detached list, and registration gives the class factory a way to build one by class id.
 */
#include "engine/geometry/shapes/region_list.h"

#include <new>

#include "engine/foundation/objects/class_factory.h"

REGION_LIST::REGION_LIST(const ImplConstr& ic) : PERS_LINKED_LIST(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

REGION_LIST* REGION_LIST::create(const char* location) { return newDetachedList<REGION_LIST>(location); }

void registerRegionListClass() {
    PERS_CLASS_FACTORY::registerClass(REGION_LIST::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // The non-throwing new yields null when memory runs out,
                                          // and the factory receives that null.
                                          return new (std::nothrow) REGION_LIST(ic);
                                      });
}
