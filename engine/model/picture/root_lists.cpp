#include "engine/model/picture/root_lists.h"

#include <new>

#include "engine/foundation/objects/class_factory.h"

LENS_REF_LIB::LENS_REF_LIB(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

namespace {

template <class T>
void registerLoad() {
    PERS_CLASS_FACTORY::registerClass(T::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
        return new (std::nothrow) T(ic);
    });
}

}  // namespace

void registerRootListClasses() {
    registerLoad<LENS_REF_LIB>();
    registerLoad<GRAPH_LINE_LIST>();
    registerLoad<COLOR_LIST>();
}
