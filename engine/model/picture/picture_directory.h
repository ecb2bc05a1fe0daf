// PICTURE_DIRECTORY: a disk folder of picture files seen as a directory of
// elements (OS_DIRECTORY), where new picture files are made. The session
// keeps one for its picture folder, the scratch manager one for the scratch
// folder.
//
//  1. A creating operation builds the new file's path from the folder and a
//     name, takes the picture for that path from the session's picture cache
//     (constructed there when the cache has none), creates the file and
//     appends an element (the name, type 101) to the directory's list. The
//     picture stays in the cache, open once, for the caller to use.
//  2. When a creation fails, a picture the call constructed is taken out of
//     the cache and deleted; the picture's own creation removes only the
//     file it wrote itself, so that a file already at the name is never
//     touched (it is refused: 301).
//  3. A picture element is removed with its file only when no cached
//     picture of that file is open: an open one gives 27100 "Cannot remove
//     picture" and leaves file, cache and list alone.
//  4. The whole-picture copies (resize, rotate, crop) write a new file of
//     the folder through the picture (PICTURE::createScaledCopy,
//     createRotatedCopy, createCroppedCopy), which makes it the session's
//     current picture, kept in the cache; they add no element. An empty
//     file at the name (the unique-name service's) is taken away first.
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

class COLOR;
struct LONG_POINT;
class ELEMENT;
class FOREIGN_RASTER_FILE;
class PICTURE;
class PIX_STORE;

// What the making of a picture from a file reads and writes of the file
// selection that asked for it: the import option byte it chose (stored in
// the picture), whether the pixels are deferred to the first supply (the
// picture then keeps its current store in a scratch file), and the continue
// flag, which the import clears when the user stops it.
struct PICTURE_IMPORT_STATE {
    std::uint8_t import_option = 0;
    Boolean deferred = FALSE;
    Boolean go_on = TRUE;
};

// Removing a picture element whose picture is open, and an element of a type
// the directory does not remove: the two codes differ only in sign.
inline constexpr Status_Code PICTURE_DIRECTORY_CANNOT_REMOVE = 27100;
inline constexpr const char* MSG_PICTURE_DIRECTORY_CANNOT_REMOVE = "Cannot remove picture";
inline constexpr Status_Code PICTURE_DIRECTORY_INVALID_TYPE = -27100;
inline constexpr const char* MSG_PICTURE_DIRECTORY_INVALID_TYPE = "Invalid element type";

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

    // A blank picture file at the name: width x height pixels of pix_type,
    // the resolution (dots per inch, handed on as a float), filled with the
    // colour (null: black, opaque); in_file says whether the picture keeps
    // its current store in its file. *out the cached picture, open once.
    // Failures: a bad name (-27101), those of the cache and of
    // PICTURE::create (an existing file at the name: 301); out of memory
    // for the element: 1 at "PICTURE_DIRECTORY:createPicture( char *, u_int,
    // u_int, u_int, COLOR* ,PICTURE ** )". *out untouched after a failure.
    void createPicture(const char* name, std::uint32_t width, std::uint32_t height, std::uint32_t resolution,
                       COLOR* colour, PICTURE** out, Otype pix_type, Boolean in_file);
    // A picture file at the name from an image: with a foreign file its
    // import (PICTURE::create with the file, deferred when mode is not 0,
    // the state's continue flag set first), else the raster file's pixels
    // converted to the pixel type mode (0: the raster's own type); any
    // pixel store serves as the raster file. (a, b) are the words of the
    // import parameter (PICTURE_CACHE::getByPath). The picture gets the state's import option and keeps its current store in
    // its file unless the state defers (no state: in the file, option 0),
    // and becomes the session's current picture. When the user stops the
    // import (the continue flag left cleared) nothing is reported, *out is
    // null, a picture this call constructed leaves the cache and the former
    // current picture is current again, as after a failure. Otherwise as
    // createPicture.
    void createPicture(const char* name, PIX_STORE* raster, PICTURE** out, FOREIGN_RASTER_FILE* foreign,
                       std::uint8_t mode, PICTURE_IMPORT_STATE* state, std::uint32_t a, std::uint32_t b);
    // A width x height picture file at the name with the pattern repeated
    // over it (its pixel type, 72 dots per inch), made the session's current
    // picture. As createPicture otherwise.
    void createPatternPicture(const char* name, PIX_STORE* pattern, std::uint32_t width, std::uint32_t height,
                              PICTURE** out);
    // A mask scene (engine/model/picture/mask_scene.h) on a new file of the
    // folder at the name, for the lens the editor edits, in pixel type 13.
    // The scene enters neither the picture cache nor the element list; it
    // is open once and the caller's. *result is set only on success; a
    // scene that fails is deleted with the file it wrote. A bad name:
    // -27101; out of memory: 1 at "PICTURE_DIRECTORY:createMaskScene( char
    // *,MASK_SCENE*,PICTURE **,LENS * )".
    void createMaskScene(const char* name, class MASK_SCENE** result, class LensEditorService* editor,
                         class LENS* lens);

    // The picture file saved from one snapshot of a picture: a fresh cached
    // picture at the target path made with PICTURE::create( PICTURE *, char
    // * ), reverted (TRUE) and closed; an element (the target's last
    // component, 101) appended; *out the new picture (closed). Closed cached
    // pictures of the target are dropped first. The source's own path, or
    // the path of an open cached picture: -1501 "File is already open" and
    // nothing written; a file at the target: 301 from the creation. A
    // failure leaves no file this call made and no picture it constructed;
    // *out untouched. Out of memory for the element: 1 at
    // "PICTURE_DIRECTORY::convertSnapshotToPicture( )".
    void convertSnapshotToPicture(const VL_PATH* target, PICTURE* source, const char* snapshot_name,
                                  PICTURE** out);

    // *type := 101; TRUE when the file at the path is a picture file (an
    // entity store whose kind is "PICTURE"); a null path, a missing or
    // unreadable file: FALSE, nothing reported. Out of memory: 1 at
    // "PICTURE_DIRECTORY::_validate( char *, int * )".
    Boolean isValidElement(const VL_PATH* path, std::int32_t* type) override;
    // The same for a path given as text: *type 101 for a picture file, else 0.
    void _validate(char* text, std::int32_t* type) override;
    // By the element's type: 100 and 109 as the base removes them; 101 the
    // element's picture (fetched through the cache) when it is not open:
    // its file removed, the picture taken out of the cache and deleted, the
    // element taken out of the list (the caller owns it then); an open one
    // gives 27100 "Cannot remove picture"; any other type -27100 "Invalid
    // element type". Both at "PICTURE_DIRECTORY::_remove( ELEMENT *elmt_ptr
    // )".
    void _remove(ELEMENT* elmt_ptr) override;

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
    // A new canvas of width x height pixels (the session's background colour)
    // in a new file of the folder named name, made current, with the picture
    // laid on it so that the canvas's top-left corner lies at position in the
    // picture's pixels (negative where the canvas grows left or up). A width
    // or height below 1 is refused before anything is written
    // (PICTURE_BAD_NEW_SIZE), as are a bad name and a null position.
    void resizeCanvas(PICTURE* picture, long width, long height, const LONG_POINT* position, const char* name);
    // The picture converted to pix_type in a new file of the folder named
    // name (PICTURE::convertColorMode), made current; a bad name is refused
    // before anything is written (picture_directory_convert.cpp).
    void convertColorMode(PICTURE* picture, const char* name, Otype pix_type);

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

private:
    // The creation steps shared by the creating operations (see the top):
    // make(picture) writes the picture's file and answers FALSE when the
    // user stopped it (the picture is then withdrawn as after a failure,
    // nothing reported). (a, b): the words of the import parameter.
    template <class MAKE>
    void createCached(const char* name, PICTURE** out, const char* location, MAKE&& make, std::uint32_t a = 0,
                      std::uint32_t b = 0);
    // The element (name, 101) appended; out of memory: 1 at location.
    void appendPictureElement(const char* name, const char* location);
};
