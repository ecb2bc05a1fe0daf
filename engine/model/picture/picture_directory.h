// PICTURE_DIRECTORY: a disk folder of picture files, where the whole-picture
// commands (resize, rotate) put the pictures they make.
//
// A minimal interface until the picture model lands: the folder builds the
// path of a new file inside itself and hands the pixel work to the picture
// (PICTURE::resizeInto, rotateInto, cropInto), which writes the new file and
// makes it the session's current picture. The picture cache and the element
// list of the folder (which the picture model fills) are not kept yet.
//
// A name is a file name inside the folder: a name holding a path separator
// ('/' or '\'), the name ".." or "." or an empty name is refused, so that no
// command writes outside the folder. When a copy fails, an empty file at
// the name (the one OS_FILE::genUniqueName creates to hold the name) is
// removed; the failure stays reported.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/os_directory.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"

class PICTURE;

// A name that is not a plain file name inside the folder.
inline constexpr Status_Code PICTURE_DIRECTORY_BAD_NAME = -27101;
inline constexpr const char* MSG_PICTURE_DIRECTORY_BAD_NAME =
    "The picture name must be a file name inside the picture folder";

// A new picture size below 1 x 1.
inline constexpr Status_Code PICTURE_BAD_NEW_SIZE = -27102;
inline constexpr const char* MSG_PICTURE_BAD_NEW_SIZE = "The new picture must be at least one pixel wide and high";

// TRUE for a width and height of at least 1; otherwise FALSE with -27102
// reported at location.
Boolean checkNewPictureSize(long width, long height, const char* location);

class PICTURE_DIRECTORY : public OS_DIRECTORY {
public:
    // The folder (its path ends with '/'; its compression mode goes with the
    // paths built in it).
    explicit PICTURE_DIRECTORY(const VL_PATH* folder);
    ~PICTURE_DIRECTORY() override;

    // The picture resized to width x height pixels with the resolution (dots
    // per inch, handed on as a float) in a new file of the folder named name;
    // the new picture becomes the session's current picture. A width or
    // height below 1 is refused before anything is written
    // (PICTURE_BAD_NEW_SIZE), as is a bad name.
    void resizePicture(PICTURE* picture, long width, long height, long resolution, const char* name);
    // The picture rotated counterclockwise by degrees in a new file of the
    // folder named name, made current. The angle is taken modulo 360 with
    // the sign of C++ (-90 stays -90, a clockwise quarter turn; 450 is 90).
    void rotatePicture(PICTURE* picture, long degrees, const char* name);
    // The pixels of the box (clipped to the picture) in a new file of the
    // folder named name, made current; a box outside the picture is refused
    // before anything is written (PICTURE_BAD_NEW_SIZE).
    void cropPicture(PICTURE* picture, const BBOX& box, const char* name);

    // The angle rotatePicture hands on: (degrees % 360) x pi x 1/180.
    static float rotationRadians(long degrees) noexcept;
    // path := the folder's path with the name as its last component. FALSE,
    // with -27101 reported at location, for a name that is not a plain file
    // name (null, empty, ".", "..", or holding '/' or '\').
    Boolean buildPath(const char* name, VL_PATH* path, const char* location) const;
    // After a failed copy: an empty file at the path (the one the
    // unique-name service made to hold a name) is not a picture and goes; a
    // file with content stays. The failure stays reported.
    static void dropEmptyFile(const VL_PATH& path);
};
