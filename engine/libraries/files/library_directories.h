// The library folders seen as directories of ELEMENTs:
// TEXTURE_LIB_DIRECTORY (elements of type 112), PATTERN_LIB_DIRECTORY (111)
// and BRUSH_LIB_DIRECTORY (104). The session makes one of each over its
// data folder + "Texture Library/", "Pattern Library/", "Brush Library/"
// (made when missing).
//
// Scan (viewElements of the texture and pattern directories): the old
// elements deleted; when the path names a folder, its entries in the order
// the file system gives them, folders skipped, each file whose path
// isValidElement accepts appended as an element of its name (whole, never
// cut) and type; the journal of an open library ("<name>-journal" beside
// the file "<name>") is never an element. A missing folder or a path naming a file gives an empty
// list. isValidElement: texture, a texture library by its kind header;
// pattern, every file; brush, a brush library. The brush directory's scan
// is the base's: it lists nothing.
//
// createTextureLib / createPatternLib (name): the library file named
// exactly name in the folder (no extension), made through the session's
// cache, created and closed, its element appended; answered closed. A name
// whose file exists is refused with -46910 "A library of that name already
// exists" and the file left as it is, except "Default" for textures: the
// existing file is first kept beside itself under the first free numbered
// name ("Default.1", "Default.2", ...); a failed move is reported (-1519
// "Rename file error") and nothing is made.
//
// _remove (element): type 100 or 109, the base's; the directory's own type:
// the library through the element, and when the cache says it can go (it
// is not open) its file removed and its cache entry dropped; when it is
// open 46900 "Cannot remove texture library" (27300 pattern, 27400 brush)
// and nothing changes; any other type -46900 (-27300, -27400) "Invalid
// element type". A removed library's element stays listed until the next
// scan.
#pragma once

#include <cstdint>

#include "engine/foundation/core/os_directory.h"
#include "engine/foundation/core/status_stack.h"

class PATTERN_LIBRARY;
class TEXTURE_LIBRARY;

inline constexpr Status_Code TEXTURE_LIB_REMOVE_OPEN = 46900;
inline constexpr Status_Code PATTERN_LIB_REMOVE_OPEN = 27300;
inline constexpr Status_Code BRUSH_LIB_REMOVE_OPEN = 27400;
inline constexpr Status_Code LIBRARY_NAME_EXISTS = -46910;
inline constexpr const char* MSG_LIBRARY_NAME_EXISTS = "A library of that name already exists";
inline constexpr Status_Code LIBRARY_RENAME_FAILED = -1519;
inline constexpr const char* MSG_LIBRARY_RENAME_FAILED = "Rename file error";

// The folder names (string ids 5009, 1159, 5010), each ending with '/'.
inline constexpr const char* TEXTURE_LIBRARY_FOLDER = "Texture Library/";
inline constexpr const char* PATTERN_LIBRARY_FOLDER = "Pattern Library/";
inline constexpr const char* BRUSH_LIBRARY_FOLDER = "Brush Library/";
inline constexpr const char* DEFAULT_LIBRARY_NAME = "Default";  // string 5003

// The scan and removal the three directories share.
class LIBRARY_DIRECTORY : public OS_DIRECTORY {
public:
    LIBRARY_DIRECTORY(const VL_PATH* folder, std::int32_t type) : OS_DIRECTORY(folder), type_(type) {}
    std::int32_t viewElementType() const noexcept { return type_; }

protected:
    void scan(ELEMENT_LIST** list_ptr, const char* location);
    // The file for name in the folder.
    VL_PATH pathOf(const char* name) const;

private:
    std::int32_t type_;
};

class TEXTURE_LIB_DIRECTORY : public LIBRARY_DIRECTORY {
public:
    explicit TEXTURE_LIB_DIRECTORY(const VL_PATH* folder);
    void viewElements(ELEMENT_LIST** list_ptr) override;
    Boolean isValidElement(const VL_PATH* path, std::int32_t* type) override;
    void _remove(ELEMENT* elmt_ptr) override;
    void createTextureLib(const char* name, TEXTURE_LIBRARY** library);
};

class PATTERN_LIB_DIRECTORY : public LIBRARY_DIRECTORY {
public:
    explicit PATTERN_LIB_DIRECTORY(const VL_PATH* folder);
    void viewElements(ELEMENT_LIST** list_ptr) override;
    Boolean isValidElement(const VL_PATH* path, std::int32_t* type) override;
    void _remove(ELEMENT* elmt_ptr) override;
    void createPatternLib(const char* name, PATTERN_LIBRARY** library);
};

class BRUSH_LIB_DIRECTORY : public LIBRARY_DIRECTORY {
public:
    explicit BRUSH_LIB_DIRECTORY(const VL_PATH* folder);
    Boolean isValidElement(const VL_PATH* path, std::int32_t* type) override;
    void _remove(ELEMENT* elmt_ptr) override;
};
