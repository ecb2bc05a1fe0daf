// CUSTOM_FILE_SELECT: which kind of image file a path names, and the class
// that reads or writes that kind. One process-wide instance
// (theCustomFileSelect) carries the state of the current open: the path,
// the kind, the options the format's open prompts chose, the picture made.
//
// Kinds (1): 27 kinds, 0 to 26, each with a Mac type and an extension
// (FILE_KIND_MAC_TYPES, FILE_KIND_EXTENSIONS; an empty entry never matches):
//   0 unknown, 1 picture file (".VTL"), 2 TIFF, 3 PICT, 4 Photoshop 3,
//   5 Photoshop 2, 6 EPS, 7 Scitex CT, 8 Scitex LW, 9 Photo CD, 10 BMP,
//   11 MacPaint, 12 Targa, 13 Sun raster, 14 JPEG (".JPG"), 15 GIF, 16 raw,
//   17 PICT variant, 18 operation list, 19 PNG, 20 AVI, 21 ASF, 22 MPEG
//   (".MPG"), 23 QuickTime (".MOV"), 24 "MPE", 25 "MPEG", 26 "QT".
// The entries of 24 to 26 carry no dot: any name ending in those letters
// matches them.
//
// Kind from the name (2): the last four characters of the name upper-cased;
// the first kind whose extension equals the same number of last
// characters. Names of three characters or fewer, and names matching
// nothing, give 0 (".jpeg" and ".tiff" among them).
//
// Detection (3, detectFileKind): the record's Mac type (empty for every
// open here), then the name, then the file's own first 128 bytes: "MM\0*"
// or "II*\0" 2; "BM" with bytes 6 to 9 zero 10; "GIF87a" or "GIF89a" 15;
// "8BPS" 4; "8BIM" 5; "%!PS-Adobe-" 6; "CT" at 80 7, "LW" at 80 8; FF D8 FF
// E0 14; "Q418FILE" 1. A test decides only on bytes the file has;
// otherwise 0.
//
// Readers (4, getForeignFile): kind 6 none; 2 TIFF_RASTER_FILE; 3
// PICT_RASTER_FILE; 4 PS30_RASTER_FILE; 5 PS20_RASTER_FILE; 7
// SCITEX_CT_RASTER_FILE; 8 SCITEX_LW_RASTER_FILE; 9 the Photo CD reader (the
// generic reader on the resolution chosen); 10 BMP_RASTER_FILE; 11
// MACPAINT_RASTER_FILE; 12 TGA_RASTER_FILE; 15 GIF_RASTER_FILE; 16
// RAW_RASTER_FILE (given the raw prompt's values); 17
// PICT_VARIANT_RASTER_FILE; 19 PNG_RASTER_FILE; every other kind a movie
// reader (MPEG_RASTER_FILE) when the session's frame reader reads the file,
// else the generic reader with the fit box.
//
// Writers (5, exportFile): 2 TIFF, 4 Photoshop 3.0, 6 EPS
// (ENCAP_POSTSCRIPT_FILE::exportPicture with the picture), 7 Scitex CT, 10
// BMP, 12 Targa, 14 JPEG, 15 GIF, 16 raw, 19 PNG, 20 AVI (writes nothing), 21
// to 26 the movie writer (writes nothing); 3 PICT, 5 Photoshop 2.0 and 11
// MacPaint have writers without a codec, which report -5800 as below and
// touch no file; every other kind,
// the kinds whose writers come later among them: -5800 "Unsupported export
// format." at "CUSTOM_FILE_SELECT::export( VL_PATH *, int, PICTURE * )".
//
// Open (6): reset the record; the reader of the detected kind (rule 3: the
// name, else the file's signature, so that a file one of our own readers
// knows by its bytes opens through that reader whatever its name), after
// the Photo CD or raw prompt (the session's FileFormatPrompts; a cancel
// ends the open without a picture and without a message); then the
// picture: kind 1 from the picture cache; kind 6 message 4084; any other
// kind a new picture file of the scratch folder made from the reader (it
// joins the picture cache and becomes the session's current picture only
// when it was made whole). A file no reader takes: message 4044 from the
// reader, no picture. After a message the silent code 10000 ends the open.
// Failures of the readers (-3706 "Image too large", -3707 "The image data
// is damaged", ...) stay on the status stack; no picture is left behind.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/file_kinds.h"  // the extension table and fileKindFromName (rule 2)
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/src_picture.h"

class EXPORT_OPTIONS;
class FOREIGN_RASTER_FILE;
class PICTURE;
class VL_PATH;

inline constexpr std::int16_t FILE_KIND_UNKNOWN = 0;
inline constexpr std::int16_t FILE_KIND_PICTURE = 1;
inline constexpr std::int16_t FILE_KIND_TIFF = 2;
inline constexpr std::int16_t FILE_KIND_EPS = 6;
inline constexpr std::int16_t FILE_KIND_PHOTO_CD = 9;
inline constexpr std::int16_t FILE_KIND_BMP = 10;
inline constexpr std::int16_t FILE_KIND_JPEG = 14;
inline constexpr std::int16_t FILE_KIND_RAW = 16;
inline constexpr std::int16_t FILE_KIND_PNG = 19;
inline constexpr std::int16_t FILE_KIND_AVI = 20;

// Four bytes each ("" empty; three-character types end with their zero).
extern const char FILE_KIND_MAC_TYPES[FILE_KIND_COUNT][5];

inline constexpr Status_Code CUSTOM_FILE_SELECT_UNSUPPORTED_EXPORT = -5800;
inline constexpr const char* MSG_CUSTOM_FILE_SELECT_UNSUPPORTED_EXPORT = "Unsupported export format.";

// The kind the signature tests give for a file's first bytes (rule 3).
std::int16_t fileKindFromHeader(const std::uint8_t* bytes, std::size_t size) noexcept;

class CUSTOM_FILE_SELECT {
public:
    CUSTOM_FILE_SELECT() = default;
    CUSTOM_FILE_SELECT(const CUSTOM_FILE_SELECT&) = delete;
    CUSTOM_FILE_SELECT& operator=(const CUSTOM_FILE_SELECT&) = delete;

    // The picture made from the file at path (*picture null when none; see
    // Open above). deferred: the pixels are read on the picture's first use
    // (the picture keeps the reader meanwhile). A fit box above 0 scales the
    // image into it (source pictures); frame_time is a movie's position.
    void open(const char* path, PICTURE** picture, double frame_time, Boolean deferred, std::int32_t fit_width,
              std::int32_t fit_height);
    // Detects the kind and makes the picture into the record (only while
    // proceed is 1); takes *reader (the caller's holder is emptied).
    void UpdateCustomSelectData(Boolean foreign_file_create_deferred, FOREIGN_RASTER_FILE** reader,
                                double frame_time);
    // The reader for the kind (rule 4) into *out, unless *out already holds
    // one; null for kind 6. Out of memory: 1 at "CUSTOM_FILE_SELECT::
    // getForeignFile( VL_PATH*, int, FOREIGN_RASTER_FILE**, short, short )".
    void getForeignFile(VL_PATH* path, std::int32_t kind, FOREIGN_RASTER_FILE** out, std::int16_t a,
                        std::int16_t b, double frame_time = 0.0, std::int32_t fit_width = 0,
                        std::int32_t fit_height = 0);
    // The kind of the record's path (rule 3).
    std::int16_t detectFileKind();
    // Writes the picture to a file of the kind (rule 5): the animation
    // settings' replacement store when there is one; for kind 12 with the
    // Targa option "Overlay Only" (targa_background 0) the picture's display
    // store (its current store while it has none); else the picture's
    // current store; the writer's create, postCreate (kinds 3, 5, 7, 10, 11,
    // 12, 15 and 19), finish and close. A failure stays reported. Settings
    // null: the defaults.
    void exportFile(VL_PATH* path, std::int32_t kind, PICTURE* picture, EXPORT_OPTIONS* settings);
    // Path, kind and open-mode option into the record, proceed 1 (the
    // document's Save).
    void setFile(const char* path, std::int16_t kind, std::uint8_t open_mode_option);
    // Asks a name for an operation-list file (the session's prompts; none:
    // the chosen path as given) and writes the current picture's operation
    // lists to it: TRUE when done (also without a current picture, nothing
    // written). The picture's own file: message 4002, FALSE; an export
    // failure is cleared, FALSE. chosen (may be null) takes the path.
    Boolean saveOpListFile(VL_PATH* chosen);
    // Proceed 0, the two values 1 and 1, no picture.
    void reset() noexcept;

    // ----- The record
    std::uint8_t proceed = 0;
    char mac_type[4] = {0, 0, 0, 0};
    std::string path;
    std::int16_t kind = 0;
    std::uint8_t open_mode_option = 0;
    std::int16_t value_a = 1, value_b = 1;
    PICTURE* picture = nullptr;
    // Raw import: image width and height; Photo CD: the resolution index
    // chosen (width) and 0.
    std::int32_t width = 0, height = 0;
    std::int16_t channels = 0;
    std::int16_t header_size = 0;
    std::uint8_t interleaved = 0;

private:
    // Kind 1: the picture of the path from the session's picture cache.
    void openPictureFile();
    void createForeignPicture(Boolean deferred, FOREIGN_RASTER_FILE** reader, double frame_time);
};

// The process-wide record.
CUSTOM_FILE_SELECT& theCustomFileSelect();
// The picture the open dialog's preview last opened (null: none).
PICTURE*& previewPicture();

// The session's opener of the files source pictures name: the dispatch's
// open, not deferred, with the movie time and the two open values as the
// fit box; a picture file of the cache is opened for the caller.
class DISPATCH_FILE_OPENER : public PictureFileOpener {
public:
    PICTURE* openPictureFile(const char* name, double time, std::int32_t open_value_1,
                             std::int32_t open_value_2) override;
};
