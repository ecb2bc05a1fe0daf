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
class MEDIA;
class PATTERN_ELMT;
class PIX_STORE;
struct BBOX;

inline constexpr char PATTERN_LIBRARY_KIND_NAME[] = "PATTERN_LIBRARY";
inline constexpr char MEDIUM_LIBRARY_KIND_NAME[] = "MEDIUM_LIBRARY";

class PATTERN_LIBRARY : public LIBRARY_FILE {
public:
    static constexpr std::int32_t KIND_HEADER_SIZE = 20;
    static constexpr std::int32_t KIND_NAME_WIDTH = 16;
    explicit PATTERN_LIBRARY(VL_PATH* path);
    void create();
    // (patterns/pattern_elmt.cpp) A new PATTERN_ELMT made from the box of
    // the source and the thumbnail box of the thumbnail through the
    // library's raster manager, appended to the list; not committed (the
    // caller commits). A failure deletes the element and stays reported.
    void addPattern(PIX_STORE* source, const BBOX& box, const char* name, PIX_STORE* thumbnail,
                    const BBOX& thumbnail_box);
    // The element at the zero-based position; null past the end.
    void viewElementAt(std::int32_t position, PATTERN_ELMT** element);
    // The number of elements (0 without a list).
    std::int32_t viewElementCount();
    // The element taken out of the list and deleted.
    void removePattern(PATTERN_ELMT* element);
};

class MEDIUM_LIBRARY : public LIBRARY_FILE {
public:
    static constexpr std::int32_t KIND_HEADER_SIZE = 20;
    static constexpr std::int32_t KIND_NAME_WIDTH = 16;
    explicit MEDIUM_LIBRARY(VL_PATH* path);
    MEDIUM_LIBRARY(VL_PATH* path, CACHE_MANAGER* ignored);
    void create();
    // (media/media.cpp) The media appended to the library's MEDIA_LIST.
    void addMedia(MEDIA* media);
    // The first media whose name equals name byte for byte (letter case
    // counts); *media written only when found.
    void findMedia(const char* name, MEDIA** media, Boolean* found);
};
