// BRUSH_LIBRARY: the object file of kind "BRUSH_LIBRARY" that keeps the
// painting tools' brush tips, in its least form.
//
// Layout (absolute offsets, little-endian): the object file's headers, then
// at 162 the kind header of 20 bytes: "BRUSH_LIBRARY" padded with NULs to 16
// bytes, then the int32 version 1. The root is a BRUSH_LIBRARY_ROOT (class
// id 74, body 4, one link) whose link 1 is the BRUSH_LIST (class id 76, a
// PERS_LINKED_LIST) of the tips, in order.
//
// create makes a new file with its header, root and empty list, and commits
// it; any failure discards the file (nothing half made stays on disk) and
// stays reported. openChecked opens an existing file and checks its kind
// header and its list (-27140 "The brush library is damaged" and the file
// closed again when they are not a brush library's).
#pragma once

#include <cstdint>

#include "engine/foundation/objects/pers_list.h"
#include "engine/libraries/textures/texture_library.h"

inline constexpr Status_Code BRUSH_LIBRARY_DAMAGED = -27140;
inline constexpr const char* MSG_BRUSH_LIBRARY_DAMAGED = "The brush library is damaged";

inline constexpr char BRUSH_LIBRARY_KIND_NAME[16] = "BRUSH_LIBRARY";
inline constexpr std::int32_t BRUSH_LIBRARY_KIND_VERSION = 1;
inline constexpr std::int32_t BRUSH_LIBRARY_KIND_HEADER_SIZE = 20;

class BRUSH_LIBRARY_ROOT : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 74;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 8;

    explicit BRUSH_LIBRARY_ROOT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
};

class BRUSH_LIST : public PERS_LINKED_LIST {
public:
    static constexpr Otype CLASS_ID = 76;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 12;

    explicit BRUSH_LIST(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
};

class BRUSH_LIBRARY : public TEXTURE_LIBRARY {
public:
    BRUSH_LIBRARY(VL_PATH* path, CACHE_MANAGER* cache);

    // A new file: kind header, root and empty list, committed; open for
    // editing afterwards. Failure: the file destroyed, the failure left.
    void create();
    // Opened for editing (browsing: for_browsing_only) and checked.
    void openChecked(Boolean for_browsing_only);
    // TRUE when the file at path is an object file whose kind header names
    // a brush library.
    static Boolean isBrushLibrary(VL_PATH* path);
};

// Registers the load constructors of the root and the list.
void registerBrushLibraryClasses();
