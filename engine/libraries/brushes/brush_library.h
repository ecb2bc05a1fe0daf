// BRUSH_LIBRARY: the library file of kind "BRUSH_LIBRARY" that keeps the
// painting tools' brush tips (the layout is library_file.h's: at 162 the
// kind header of 20 bytes, "BRUSH_LIBRARY" padded with NULs to 16 bytes,
// then the int32 1; the root a BRUSH_LIBRARY_ROOT, class id 74, whose link
// 1 is the BRUSH_LIST, class id 76, of the tips in order).
//
// Made on a path alone it keeps no raster manager; made with a cache
// manager it keeps one made on itself (the tips' alpha stores go through
// it). create makes a new file with its header, root and empty list, and
// commits it; any failure discards the file (nothing half made stays on
// disk) and stays reported. openChecked opens an existing file and checks
// its kind header and its list (-27140 "The brush library is damaged" and
// the file closed again when they are not a brush library's).
#pragma once

#include <cstdint>

#include "engine/libraries/files/library_file.h"

class CACHE_MANAGER;

inline constexpr Status_Code BRUSH_LIBRARY_DAMAGED = -27140;
inline constexpr const char* MSG_BRUSH_LIBRARY_DAMAGED = "The brush library is damaged";

inline constexpr char BRUSH_LIBRARY_KIND_NAME[16] = "BRUSH_LIBRARY";
inline constexpr std::int32_t BRUSH_LIBRARY_KIND_VERSION = 1;
inline constexpr std::int32_t BRUSH_LIBRARY_KIND_HEADER_SIZE = 20;

class BRUSH_LIBRARY : public LIBRARY_FILE {
public:
    explicit BRUSH_LIBRARY(VL_PATH* path);
    BRUSH_LIBRARY(VL_PATH* path, CACHE_MANAGER* cache);

    // A new file: kind header, root and empty list, committed; open for
    // editing afterwards. Failure: the file destroyed, the failure left.
    void create();
    // Opened for editing (browsing: for_browsing_only) and checked.
    void openChecked(Boolean for_browsing_only);
    // TRUE when the file at path is an object file whose kind header (20
    // bytes read) begins with the 13 bytes "BRUSH_LIBRARY".
    static Boolean isBrushLibrary(VL_PATH* path);
    CACHE_MANAGER* viewCacheManager() const noexcept { return cache_; }

private:
    CACHE_MANAGER* cache_ = nullptr;
};

// Registers the load constructors of the library roots and lists.
void registerBrushLibraryClasses();
