// LIBRARY_AREAS: the area each library file was made on, as the layout op
// reads it through the session (LibraryAreaService), read from the file
// itself each time: kind 1, an animation library file, answers the box
// (0, 0, width, height) of the picture size its root stores (two 16-bit
// values); kind 0, an operation-list (lens) file, answers the box its root
// stores (top, left, right, bottom as stored). The file is opened for
// browsing and closed again.
//
// A file that cannot be opened as that kind (missing, damaged, of another
// kind, a null path, a kind other than 0 and 1): -27010 "The library file
// cannot be read" at "LIBRARY_AREAS::viewLibraryArea( )", the opening's own
// failure set aside, *area unchanged.
#pragma once

#include <cstdint>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/layout_services.h"

inline constexpr Status_Code LIBRARY_AREAS_UNREADABLE = -27010;
inline constexpr const char* MSG_LIBRARY_AREAS_UNREADABLE = "The library file cannot be read";

class LIBRARY_AREAS : public LibraryAreaService {
public:
    void viewLibraryArea(const char* path, std::int16_t kind, FLOAT_BBOX* area) override;
};
