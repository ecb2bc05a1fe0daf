#include "engine/model/picture/root_lists.h"

#include "engine/foundation/objects/class_factory.h"

LENS_REF_LIB::LENS_REF_LIB(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void registerRootListClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<LENS_REF_LIB>();
    PERS_CLASS_FACTORY::registerLoadOf<LENS_REF_LIST>();
    PERS_CLASS_FACTORY::registerLoadOf<LENS_REF>();
    PERS_CLASS_FACTORY::registerLoadOf<GRAPH_LINE_LIST>();
    PERS_CLASS_FACTORY::registerLoadOf<COLOR_LIST>();
}
