// TEXTURE_LIBRARY: the library file of kind "TEXTURE_LIBRARY" (layout in
// engine/libraries/files/library_file.h: at 162 the kind header of 24 bytes,
// the name NUL-padded to 20 bytes and the int32 1; the root a
// TEXTURE_LIB_ROOT, class id 185, whose link 1 is the TEXTURE_LIST, class id
// 184, of its TEXTUREs in the order they were added). It always keeps a
// raster manager made on itself; that manager names no folder, so
// viewOpRasterDirName answers null.
//
// Element readers and writers open the library for editing (open(FALSE))
// and close it the same way; addTexture and removeTexture change the list
// of an open library, commit writes it.
#pragma once

#include <cstdint>

#include "engine/libraries/files/library_file.h"

struct BBOX;
class PIX_STORE;
class TEXTURE;

inline constexpr char TEXTURE_LIBRARY_KIND_NAME[] = "TEXTURE_LIBRARY";

class TEXTURE_LIBRARY : public LIBRARY_FILE {
public:
    static constexpr std::int32_t KIND_HEADER_SIZE = 24;
    static constexpr std::int32_t KIND_NAME_WIDTH = 20;

    // The library at path (made, not opened). Out of memory: 1 at
    // "TEXTURE_LIBRARY::TEXTURE_LIBRARY( vfsPath * )".
    explicit TEXTURE_LIBRARY(VL_PATH* path);

    // A new file with its kind header, root and empty list, committed and
    // open for editing; a failure destroys the file.
    void create();
    // TRUE when path is an object file whose kind header (24 bytes read at
    // 162) begins with the 15 bytes "TEXTURE_LIBRARY"; the file not opened.
    static Boolean isTextureLibrary(VL_PATH* path);
    void viewOpRasterDirName(VL_PATH** path_ptr) override { *path_ptr = nullptr; }

    // A new texture made from the box of the source store (grey), named
    // name, with the library file's name as its second name, appended to
    // the list; *texture_ptr the texture (null on failure, the texture then
    // deleted). The second form takes two more arguments it does not use.
    void addTexture(PIX_STORE* source, const BBOX& box, const char* name, TEXTURE** texture_ptr = nullptr);
    void addTexture(PIX_STORE* source, const BBOX& box, const char* name, PIX_STORE* unused_store,
                    std::int32_t unused_value, TEXTURE** texture_ptr = nullptr);
    // Takes the texture out of the list and deletes it.
    void removeTexture(TEXTURE* texture);
    // The first texture whose name equals name exactly, else null.
    void findTexture(const char* name, TEXTURE** texture_ptr);
};
