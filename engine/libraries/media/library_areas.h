// LIBRARY_AREAS: the area each library file was made on, as the layout op
// reads it through the session (LibraryAreaService): kind 1, an animation
// library file, answers the box (0, 0, width, height) of its picture size
// (two 16-bit values as the file keeps them); kind 0, an operation-list
// (lens) file, answers its stored box (top, left, right, bottom, right and
// bottom as stored).
//
// A minimal form until the animation library and operation-list files land:
// the areas are registered by path (by the library pages that list the
// files) instead of being read from the files, and the last registration of
// a path wins. A path not registered under the kind asked for is a file that
// cannot be read: -27010 "The library file cannot be read" at
// "LIBRARY_AREAS::viewLibraryArea( )", *area unchanged.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/layout_services.h"

inline constexpr Status_Code LIBRARY_AREAS_UNREADABLE = -27010;
inline constexpr const char* MSG_LIBRARY_AREAS_UNREADABLE = "The library file cannot be read";

class LIBRARY_AREAS : public LibraryAreaService {
public:
    void setAnimationSize(const char* path, std::int16_t width, std::int16_t height);
    void setLensFileBox(const char* path, const BBOX& box);
    // Forgets the path (both kinds).
    void forget(const char* path);

    void viewLibraryArea(const char* path, std::int16_t kind, FLOAT_BBOX* area) override;

private:
    std::map<std::pair<std::string, std::int16_t>, FLOAT_BBOX> areas_;
};
