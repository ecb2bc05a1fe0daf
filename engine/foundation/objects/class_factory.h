// The class-id factory and the built-in schema.
//
// Every persistent class that can stand in an object file has a class id from
// 1 to 327. When an object file must build an object that is not in memory it
// asks the factory (PERS_OBJECT_FILE::constructPersObject) to run the load
// constructor of the entity's class.
//
// The factory is a registry: each persistent class registers its load
// constructor in the source file where the class is built, inside the
// registration function of its family (registerPersListClasses in
// pers_list.cpp, ...). The factory calls every family's registration function
// once, before its first look-up, so registrations never depend on the order
// of static initialisation nor on which object files of the static engine
// library a program happens to link. A family that joins the engine declares
// its registration function below and adds the call to registerAllClasses in
// class_factory.cpp.
//
// The built-in schema is the stored layout of every class id: its body size
// (the 4-byte in-memory header included) and its link count. It is data, kept
// complete for all 327 ids whether or not their class is built yet; each class
// registers exactly these values with VERSION_CONTROL, and a new schema record
// receives them. A class whose stored layout grows changes its entry, so that
// files written before are widened on load.
#pragma once

#include <cstdint>
#include <new>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/core/status_stack.h"

// Class ids run from 1 to this.
inline constexpr Otype PERS_CLASS_ID_COUNT = 327;
// The id the factory answers with no object and no failure.
inline constexpr Otype PERS_NO_CLASS_ID = 205;

inline constexpr Status_Code PERS_UNKNOWN_CLASS = -5200;
inline constexpr const char* MSG_PERS_UNKNOWN_CLASS = "Object type not known";

// A load constructor: builds the object of an entity with the ImplConstr
// values the factory made (the file, the entity id, the class id and the
// built-in sizes) and the entity's two element values, which classes whose
// size depends on their content take in front of the ImplConstr. Allocates
// with new (std::nothrow) and returns null only when the allocation failed.
using PERS_LOAD_CONSTRUCTOR = PERS_OBJECT* (*)(const ImplConstr& ic, std::int32_t element_count,
                                               std::int16_t element_size);

class PERS_CLASS_FACTORY {
public:
    // Registers the load constructor of a class id that the factory builds
    // (one of the concrete class ids below); answers the constructor it
    // replaces (null when none). Any other id is refused: nothing is
    // registered and null is answered.
    static PERS_LOAD_CONSTRUCTOR registerClass(Otype class_id, PERS_LOAD_CONSTRUCTOR constructor);
    // The same for a class T whose load constructor takes the ImplConstr
    // alone, under T::CLASS_ID.
    template <class T>
    static void registerLoadOf() {
        registerClass(T::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) T(ic);
        });
    }
    // The registered load constructor of a class id, null when none.
    static PERS_LOAD_CONSTRUCTOR viewLoadConstructor(Otype class_id);

    // The name of the concrete class of a class id, null for an abstract base
    // or an id no class has.
    static const char* viewClassName(Otype class_id);
    // TRUE for the ids of the concrete classes the factory builds.
    static Boolean isConcreteClass(Otype class_id);

    // The built-in layout of a class id: body size (header included) and link
    // count; 0 and 0 outside 1 to 327.
    static std::uint16_t builtinBodySize(Otype class_id);
    static std::uint8_t builtinLinkCount(Otype class_id);
    // ImplConstr sizes: the body size and (link count + 1) x 4.
    static ImplConstr builtinConstr(PERS_OBJECT_FILE* file, std::int32_t id, Otype class_id);
};

// Registration functions of the families of persistent classes built so far;
// each is defined in its family's source file.
void registerPersListClasses();     // pers_list.cpp
void registerPageClasses();         // page.cpp
void registerPersObjectTable();     // pers_object_table.cpp
