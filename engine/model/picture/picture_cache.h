// PICTURE_CACHE: the open pictures by the path of their file, as a recorded
// op that keeps the path of another picture finds that picture again. A
// minimal form until pictures are read from their files: whoever opens a
// picture lists it under its path (and takes it off before it goes); a path
// no open picture has is not found (nothing is constructed yet).
//
// An offline picture (a reduced working copy) has the full picture's path
// with OFFLINE_SUFFIX; fullPicturePath gives the full picture's path of
// either.
#pragma once

#include <string>

#include "engine/foundation/core/engine_types.h"

class PICTURE;

inline constexpr const char* OFFLINE_SUFFIX = ".offline";

class PICTURE_CACHE {
public:
    // Lists the picture under the path (a picture listed before moves to
    // the new path). Out of memory: 1 at "PICTURE_CACHE::add( )".
    static void add(const std::string& path, PICTURE* picture);
    // Takes the picture off the list (nothing when not listed).
    static void remove(PICTURE* picture) noexcept;
    // The open picture of the path: *found FALSE and *out null when none.
    static void getByPath(const std::string& path, PICTURE** out, Boolean* found);
    // The path the picture is listed under (empty when not listed).
    static std::string viewPathOf(PICTURE* picture);
};

// The full picture's path for the path of an offline copy (the path without
// OFFLINE_SUFFIX); any other path as it is.
std::string fullPicturePath(const std::string& path);
