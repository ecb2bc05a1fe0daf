// PATTERN_LIBRARY and MEDIUM_LIBRARY: the library files of kinds
// "PATTERN_LIBRARY" and "MEDIUM_LIBRARY" (library_file.h has the layout).
// A pattern library always keeps a raster manager; a medium library none
// (its constructor's cache manager is ignored). create makes the file with
// its kind header and root (PATTERN_LIBRARY_ROOT with its list and empty
// raster file; MEDIA_LIB_ROOT with its MEDIA_LIST), commits it and leaves
// it open for editing; a failure destroys the half-made file.
#pragma once

#include "engine/libraries/files/library_file.h"

class CACHE_MANAGER;

inline constexpr char PATTERN_LIBRARY_KIND_NAME[] = "PATTERN_LIBRARY";
inline constexpr char MEDIUM_LIBRARY_KIND_NAME[] = "MEDIUM_LIBRARY";

class PATTERN_LIBRARY : public LIBRARY_FILE {
public:
    static constexpr std::int32_t KIND_HEADER_SIZE = 20;
    static constexpr std::int32_t KIND_NAME_WIDTH = 16;
    explicit PATTERN_LIBRARY(VL_PATH* path);
    void create();
};

class MEDIUM_LIBRARY : public LIBRARY_FILE {
public:
    static constexpr std::int32_t KIND_HEADER_SIZE = 20;
    static constexpr std::int32_t KIND_NAME_WIDTH = 16;
    explicit MEDIUM_LIBRARY(VL_PATH* path);
    MEDIUM_LIBRARY(VL_PATH* path, CACHE_MANAGER* ignored);
    void create();
};
