// Objects made by the class factory's maker of their class id, as the
// session and the object files make them: for tests of a lower layer that
// need an object of a class built in a higher one (the build-up effect of
// painting, a region's shadow).
#pragma once

#include <memory>

#include "engine/foundation/objects/class_factory.h"
#include "engine/model/effects/effect.h"

namespace factory_objects {

// A new object of the class (no object file), null when no maker is
// registered.
inline PERS_OBJECT* makeNew(Otype class_id) {
    const PERS_LOAD_CONSTRUCTOR make = PERS_CLASS_FACTORY::viewLoadConstructor(class_id);
    return make ? make(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, class_id), -1, -1) : nullptr;
}

// The same, typed; null (and the object deleted) when it is not a T.
template <class T>
std::unique_ptr<T> makeNewAs(Otype class_id) {
    PERS_OBJECT* made = makeNew(class_id);
    T* typed = dynamic_cast<T*>(made);
    if (!typed) delete made;
    return std::unique_ptr<T>(typed);
}

// A new build-up effect (class id 170).
inline std::unique_ptr<EFFECT> newBuildUpEffect() { return makeNewAs<EFFECT>(170); }

}  // namespace factory_objects
