// The persistent class families of the layers above the session's own
// (formats, effects, paint, text, libraries).
//
// The session registers the class families it can see (colours, shapes,
// stores, raster files, bit arrays) when it starts. The families above it
// are out of its sight, so the engine lists them in one table defined at the
// engine's top (engine/engine_classes.cpp), the one source that sees every
// layer; the session reads the table and runs each registration function
// once it has registered its own. A family that joins a layer above the model
// adds one entry to that table, and its classes then load from object files
// in the program and in every test that makes a session, without a call of
// their own.
#pragma once

#include <cstddef>

struct CLASS_FAMILY {
    const char* name;            // the family, as the tests list it
    void (*registerClasses)();   // registers its load constructors
};

extern const CLASS_FAMILY upperClassFamilies[];
extern const std::size_t upperClassFamilyCount;
